#include "consolefixture.h"

namespace {

// The console grows from its designed size: at that size every control is where it was designed;
// larger, the lists take the room gained, the buttons and status bars keep to the lists' ends and the
// bottom, and no status text is cut.
TEST_F(ConsoleTest, TheConsoleGrowsFromItsDesignedSizeWithNoTextCut) {
    TForm1& form = Form();
    QWidget* client = form.centralWidget();
    ASSERT_EQ(client->minimumSize(), QSize(536, 308));
    EXPECT_EQ(form.minimumSize().width() >= 536, true);
    const QRect runTesting = form.RunTesting->geometry();
    const QRect clientList = form.ClientList->geometry();
    const QRect testsList = form.TestsList->geometry();
    const struct {
        int width;
        int height;
    } sizes[] = {{0, 0}, {300, 200}, {1384, 700}};
    for (const auto& gained : sizes) {
        SCOPED_TRACE(gained.width);
        form.resize(form.minimumSizeHint().expandedTo(QSize(1, 1)));
        form.resize(form.width() - client->width() + 536 + gained.width,
                    form.height() - client->height() + 308 + gained.height);
        QCoreApplication::processEvents();
        ASSERT_EQ(client->size(), QSize(536 + gained.width, 308 + gained.height));
        EXPECT_EQ(form.RunTesting->geometry(), runTesting.translated(0, gained.height));
        EXPECT_EQ(form.ClientList->size(), clientList.size() + QSize(gained.width, gained.height));
        EXPECT_EQ(form.TestsList->height(), testsList.height() + gained.height);
        EXPECT_EQ(form.StatusSost->geometry().bottom(), client->height() - 1);
        EXPECT_EQ(form.StatusSost->width(), client->width());
        EXPECT_EQ(form.DisconnectClient->x(), form.ClientList->geometry().right() + 16);
        for (QLabel* panel : {form.StatusTestsPanels[0], form.StatusTestsPanels[3], form.StatusSostPanels[0],
                              form.StatusSostPanels[1]})
            EXPECT_GE(panel->width(), panel->sizeHint().width()) << panel->text().toStdString();
    }
}

} // namespace
