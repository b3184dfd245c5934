/*
 * Drives the real save dialog that WidgetReportPrompts::saveFileName opens, once for each entry of
 * its two-type filter. The test finds the visible QFileDialog among the top-level widgets, steps
 * its type combo to the entry, types a bare name and accepts. It then checks that the callback got
 * the name with the chosen type's extension added, inside the directory the offered name came
 * from.
 */
#include "protoform.h"

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// The real save dialog of "Экспорт…": a name typed without an extension takes the type chosen.
TEST(SaveDialogTest, ANameTypedWithoutExtensionTakesTheChosenTypesExtension) {
    // Each case pairs an index in the type list with the file name expected. The indices follow
    // the order of the filter string: 0 is the xlsx entry, 1 the csv one.
    const struct {
        int type; // the entry of the type list
        const char* written;
    } cases[] = {{0, "urok.xlsx"}, {1, "urok.csv"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.written);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        WidgetReportPrompts prompts(nullptr);
        QString chosen;
        prompts.saveFileName(dir.filePath(QStringLiteral("pair")),
                             QString::fromUtf8("Книга Excel (*.xlsx);;Таблица CSV (*.csv)"),
                             QStringLiteral("xlsx"), [&](const QString& path) { chosen = path; });
        // saveFileName returns before the dialog is answered, so the dialog is looked up as a
        // visible top-level QFileDialog. If there are several, the last one found is used.
        QFileDialog* dialog = nullptr;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* found = qobject_cast<QFileDialog*>(widget); found && found->isVisible())
                dialog = found;
        }
        ASSERT_NE(dialog, nullptr);
        auto* types = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(types, nullptr);
        ASSERT_NE(name, nullptr);
        EXPECT_EQ(name->text(), QStringLiteral("pair")); // the name offered
        // Each Down key moves the combo one entry on from its current index. In case 0 the loop
        // presses nothing when the combo already stands on the first entry.
        while (types->currentIndex() < c.type)
            QTest::keyClick(types, Qt::Key_Down);
        name->setText(QStringLiteral("urok"));
        // The expected path lies in the temporary directory because the offered name "pair" was
        // given inside it.
        static_cast<QDialog*>(dialog)->accept(); // OK, as a click on it
        EXPECT_EQ(chosen, dir.filePath(QString::fromLatin1(c.written)));
    }
}

} // namespace
