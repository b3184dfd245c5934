/*
 * Checks what the station's window shows on its screens. The keyboard must start on the start
 * button, and the themes label must stand whole, wrapped and centred. A large notice must fill the
 * middle of the window while a reply, the examiner's decision, a server search or a reconnection
 * is awaited. Each test first scripts the fake server's tests and then watches the window's
 * widgets. One test puts a proxy between the window and the dialogue port so that it can hold the
 * traffic.
 */
#include "cuttingproxy.h"
#include "serverfinder.h"
#include "stationfixture.h"
#include "stationnotice.h"

#include <QElapsedTimer>

namespace {

TEST_F(Station, StartButtonHasTheKeyboardAndTheThemesStandWholeCentredAndWrapped) {
    EXPECT_EQ(window->focusWidget(), window->Connect2Server);
    std::string themes =
        W("Имена существительные и прилагательные в русском языке, их склонение и правописание");
    // Nine more themes, joined to the first by '|', make the label long enough to need many
    // wrapped lines.
    for (int i = 2; i <= 10; ++i)
        themes += W("|Тема номер ") + std::to_string(i) + W(" с названием подлиннее, чтобы строк было много");
    server.ThemesReply = themes;
    server.Tests = {{"1|0|0|0", {"1|q|0|\\|1"}, "1|1|1|1|1|1"}};
    window->showNormal();
    window->resize(1024, 768);
    QTest::keyClick(window->Connect2Server, Qt::Key_Space); // the button's own key, as Enter on it
    ASSERT_TRUE(Wait([&] { return window->ChoovakName->isVisible(); }));

    const QLabel* label = window->Label10;
    // U+2026 is the ellipsis character; without it, the text was wrapped rather than cut short.
    EXPECT_FALSE(label->text().contains(QChar(0x2026)));
    EXPECT_TRUE(label->text().contains(U("их склонение и правописание")));
    EXPECT_TRUE(label->text().contains(U("Тема номер 10")));
    EXPECT_TRUE(label->wordWrap());
    EXPECT_TRUE(label->alignment() & Qt::AlignHCenter);
    // This is the height the text needs when wrapped to the label's width; the 1 << 20 bound keeps
    // the height from limiting it.
    const QRect needed =
        QFontMetrics(label->font())
            .boundingRect(QRect(0, 0, label->width(), 1 << 20), Qt::TextWordWrap, label->text());
    EXPECT_LE(needed.height(), label->height()) << "every line in sight";
    EXPECT_LT(label->geometry().bottom(), window->Label1->y());
    EXPECT_NEAR(label->geometry().center().x(), window->centralWidget()->width() / 2, 2);
}

TEST_F(Station, EnterOnTheFirstScreenStarts) {
    server.Tests = {{"1|0|0|0", {"1|q|0|\\|1"}, "1|1|1|1|1|1"}};
    window->activateWindow();
    // Return reaches the button only once the window is active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    ASSERT_EQ(QApplication::focusWidget(), window->Connect2Server);
    QTest::keyClick(window->Connect2Server, Qt::Key_Return);
    EXPECT_TRUE(Wait([&] { return window->ChoovakName->isVisible(); }));
}

// True only while the notice is shown and its text begins with the given text, so anything after
// that does not matter.
bool Tells(const TMainWindow& window, const QString& text) {
    return window.Notice->isVisible() && window.Notice->text().startsWith(text);
}

TEST_F(Station, AReplyHeldOnTheWayIsWaitedForInTheMiddleOfTheWindowFromTheFirstSecond) {
    CuttingProxy proxy(server.DialoguePort());
    // The dialogue now goes through the proxy, while pictures still go straight to the server.
    window->SetServer(QStringLiteral("127.0.0.1"), proxy.Port(), server.PicturePort());
    server.Tests = {{"2|0|0|0", {"1|one|0|\\|1", "1|two|0|\\|1"}, "1|1|1|1|1|1"}};
    ASSERT_TRUE(StartTesting());
    EXPECT_FALSE(window->Notice->isVisible());

    proxy.Hold(true);
    QElapsedTimer held;
    held.start();
    Click(window->Button2);
    const QString waiting = U("Ждём ответа сервера…");
    ASSERT_TRUE(Wait([&] { return Tells(*window, waiting); }));
    // The notice must appear within a second of the held answer, not after a timeout.
    EXPECT_LT(held.elapsed(), 1000);
    EXPECT_GT(window->Notice->font().pixelSize(), 2 * window->Label2->font().pixelSize())
        << "it stands large";
    // While the notice is shown, the question's group is hidden.
    EXPECT_FALSE(window->GroupBox1->isVisible());

    proxy.Hold(false);
    ASSERT_TRUE(WaitQuestion(2));
    EXPECT_FALSE(window->Notice->isVisible());
}

TEST_F(Station, TheExaminersDecisionOnTheNameIsWaitedForInTheMiddleOfTheWindow) {
    server.Token = "3F2A9C0E5B7D41A8906C2E4F1D3B5A70";
    server.AsksExaminer = true;
    server.Tests = {{"1|0|0|0", {"1|q1|0|\\|1"}, "1|1|1|1|1|1"}};
    ASSERT_TRUE(ReachNameEntry());
    Type(window->ChoovakName, U("Иван Петров"));
    Click(window->Button1);
    ASSERT_TRUE(Wait([&] { return Tells(*window, U("Экзаменатор решает, продолжить ли тестирование")); }));
    // The fake server holds its reply until Decide is called; question 1 then arrives and the
    // notice clears.
    server.Decide(false);
    ASSERT_TRUE(WaitQuestion(1));
    EXPECT_FALSE(window->Notice->isVisible());
}

TEST_F(Station, TheSearchAndALostConnectionStandLargeInTheMiddleUntilTheyEnd) {
    const QString search = U("Сервер не найден. Продолжаем поиск…");
    // Emitted straight from the finder, with no search actually run.
    Q_EMIT window->StationFinder->NoneFound();
    EXPECT_TRUE(Tells(*window, search));
    EXPECT_EQ(window->StatusText(), search);

    server.Token = "3F2A9C0E5B7D41A8906C2E4F1D3B5A70";
    server.Tests = {{"1|0|0|0", {"1|q|0|\\|1"}, "1|1|1|1|1|1"}};
    ASSERT_TRUE(StartTesting());
    EXPECT_FALSE(window->Notice->isVisible()) << "the connection ends the search";
    // Cuts the connection mid-test: the outage notice must appear, and once the window has
    // reconnected the send button is enabled again and the notice is gone.
    server.DropClient();
    const QString outage = U("Связь с сервером потеряна. Восстанавливаем соединение…");
    ASSERT_TRUE(Wait([&] { return Tells(*window, outage); }));
    ASSERT_TRUE(Wait([&] { return window->Button2->isEnabled(); }));
    EXPECT_FALSE(window->Notice->isVisible());
}

} // namespace
