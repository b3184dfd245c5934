/*
 * Drives the whole station window against a FakeServer on loopback through the Station fixture.
 * Each test scripts the server's themes, tests and pictures, then walks the window through the
 * start screen, name entry, questions and results with clicks, keys and drags. It checks widgets,
 * status texts, the lines the server received and what the seam was told. Later tests cover the
 * resume extension (cuts, tokens, the examiner's decision), lines the server pushes (pause, time,
 * finish, verdict), time limits, malformed input and picture bounds. A few check how the designed
 * layout scales and how text wraps.
 */
#include "aboutbox.h"
#include "cp1251.h"
#include "dialoguesocket.h"
#include "fakeserver.h"
#include "mainwindow.h"
#include "poollayout.h"
#include "poolwidgets.h"
#include "recordingseam.h"
#include "stationfixture.h"
#include "storedpath.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTime>
#include <QTimer>
#include <algorithm>
#include <functional>

using namespace client;

namespace {

// A fresh station stands on the start screen with no connection, defaults the server host to
// loopback and has told the seam only about its missing settings.
TEST_F(Station, StartsOnTheStartScreenAndTellsOnceAboutMissingSettings) {
    EXPECT_TRUE(window->Connect2Server->isVisible());
    EXPECT_FALSE(window->GroupBox1->isVisible());
    EXPECT_EQ(window->StatusText(), U("Нет соединения"));
    EXPECT_EQ(window->windowTitle(), U("Тестирующая система [клиент - сетевая версия]"));
    EXPECT_EQ(seam->Informed, MissingSettings());
    EXPECT_EQ(window->Settings().ServerHost, "127.0.0.1");
    EXPECT_FALSE(window->InTest());
}

// findChild must find each control by its member name, array rows included as
// "ChoiceRows[3].Check". Tests that read controls by object name depend on these names.
TEST_F(Station, ControlsAreFoundByTheirMemberNames) {
    const AnswerPool* pool = window->Pool;
    const std::pair<const char*, const QObject*> controls[] = {
        {"Connect2Server", window->Connect2Server},
        {"StatusBar1", window->StatusBar1},
        {"ChoovakName", window->ChoovakName},
        {"Label10", window->Label10},
        {"GroupBox1", window->GroupBox1},
        {"TimeLeftLabel", window->TimeLeftLabel},
        {"NextTest", window->NextTest},
        {"Button3", window->Button3},
        {"N4", window->N4},
        {"TestTime", window->TestTime},
        {"ClientSocket", window->ClientSocket},
        {"Pool", pool},
        {"ContinueEdit", pool->Typed->ContinueEdit},
        {"PaintBox1", pool->Matching->PaintBox1},
        {"ChoiceRows[3].Check", pool->Rows.ChoiceRows[3].Check},
        {"ChoiceRows[11].Number", pool->Rows.ChoiceRows[11].Number},
        {"LeftRows[1].Button", pool->Matching->LeftRows[1].Button},
        {"RightRows[11].Text", pool->Matching->RightRows[11].Text},
        {"RightImages[2]", pool->Matching->RightImages[2]},
    };
    for (const auto& [name, control] : controls) {
        ASSERT_NE(control, nullptr) << name;
        EXPECT_EQ(window->findChild<QObject*>(QString::fromLatin1(name)), control) << name;
    }
}

// Opening a settings file that exists adds no message to the seam. Colours are read as BBGGRR hex:
// "0000FF" comes out as red and "00FFFF" as yellow. The VARS keys colour every variant label,
// those of both matching columns included.
TEST_F(Station, SettingsGiveColoursAndFonts) {
    const QString path = dir.filePath(QStringLiteral("colours.ini"));
    WriteFileBytes(NativeToStored(path.toStdString()),
                   "TEXTBGCOLOR=0000FF\r\nTEXTCOLOR=00FF00\r\nTEXTFONTSIZE=14\r\n"
                   "VARSBGCOLOR=FF0000\r\nVARSCOLOR=00FFFF\r\nVARSFONT=DejaVu Serif\r\nVARSFONTSIZE=9\r\n");
    Open(path);
    EXPECT_TRUE(seam->Informed.isEmpty());
    const QPalette question = window->QuestionText->palette();
    EXPECT_EQ(question.color(QPalette::Window), QColor(255, 0, 0));
    EXPECT_EQ(question.color(QPalette::WindowText), QColor(0, 255, 0));
    EXPECT_EQ(window->QuestionText->font().pointSize(), 14);
    for (QLabel* text :
         {static_cast<QLabel*>(window->Pool->Rows.ChoiceRows[1].Text),
          window->Pool->Matching->LeftRows[11].Text, window->Pool->Matching->RightRows[5].Text}) {
        EXPECT_EQ(text->palette().color(QPalette::Window), QColor(0, 0, 255));
        EXPECT_EQ(text->palette().color(QPalette::WindowText), QColor(255, 255, 0));
        EXPECT_EQ(text->font().family(), QStringLiteral("DejaVu Serif"));
        EXPECT_EQ(text->font().pointSize(), 9);
    }
    // The number beside a choice row stays bold whatever the variant font is.
    EXPECT_TRUE(window->Pool->Rows.ChoiceRows[1].Number->font().bold());
}

TEST_F(Station, NameEntryShowsThemesAndRefusesABlankName) {
    // An empty theme between two others still takes its own line in the list, as " *  * ".
    server.ThemesReply = W("Алгебра||Физика");
    server.Tests = {{"1|0|0|0", {"1|q|0|\\|1"}, "1|1|1|1|1|1"}};
    ASSERT_TRUE(ReachNameEntry());
    // Themes and the question count are asked for before the name is typed, so the name screen can
    // list the themes.
    EXPECT_EQ(server.Received, (std::vector<std::string>{"Get theme", "Get number of questions"}));
    EXPECT_EQ(window->Label10->text(),
              U("Вас ожидают тесты по темам :\n * Алгебра * \n *  * \n * Физика * "));
    EXPECT_TRUE(window->ChoovakName->hasFocus());

    // A name of blanks only is refused with a request for a name and surname, and the name screen
    // stays.
    Type(window->ChoovakName, QStringLiteral("   "));
    Click(window->Button1);
    EXPECT_EQ(seam->Informed.last(), U("Пожалуйста, введите ваше имя и фамилию"));
    EXPECT_TRUE(window->ChoovakName->isVisible());

    Type(window->ChoovakName, U("Иван Петров "));
    QTest::keyClick(window->ChoovakName, Qt::Key_Return);
    ASSERT_TRUE(WaitQuestion(1));
    // The name is sent without its trailing blank, and Return in the name field does the same as
    // Button1.
    EXPECT_EQ(server.Received[2], W("Иван Петров"));
    EXPECT_FALSE(window->ChoovakName->isVisible());
    EXPECT_EQ(window->windowTitle(), U("Тестируется Иван Петров: Вопрос 1 из 1"));
}

TEST_F(Station, ChoiceWithPicturesThenResultsAndTheNextTest) {
    const QImage big = Noise(300);
    // This picture is larger than 64 KiB, the bound the server puts on a dialogue line. Picture
    // replies are read from the other port, without that bound.
    server.Pictures["T\\q.png"] = EncodeImage(big, "PNG");
    server.Pictures["T\\two.gif"] = MakeGif(Picture(40, 20, Qt::green));
    ASSERT_GT(server.Pictures["T\\q.png"].size(), 64 * 1024);
    server.ThemesReply = W("Алгебра|Геометрия");
    // In this question message, a line count of 2 is followed by those two lines, a picture flag
    // and path, kind 0 and four variants; the flag 1 after "two.gif" makes variant 2 a picture.
    server.Tests = {
        {"1|0|0|0",
         {W("2|Выберите|чётные|1|T\\q.png|0|4|один|0|T\\two.gif|1|три|0|четыре|0")},
         "7|9|1|4|5|1"},
        {"1|0|0|0", {"1|Last|0|T\\|1"}, "0|0|0|1|5|1"},
    };
    ASSERT_TRUE(StartTesting());
    EXPECT_EQ(server.PictureRequests, (std::vector<std::string>{"T\\q.png", "T\\two.gif"}));
    EXPECT_EQ(window->Picture(1), big.convertToFormat(window->Picture(1).format()));
    EXPECT_EQ(window->Image1->Picture().size(), QSize(300, 300));
    EXPECT_EQ(window->Pool->Rows.ChoiceImages[2]->Picture().size(), QSize(40, 20));
    EXPECT_TRUE(window->Pool->Rows.ChoiceImages[2]->isVisible());
    // A picture variant shows its image in place of its text label.
    EXPECT_FALSE(window->Pool->Rows.ChoiceRows[2].Text->isVisible());
    EXPECT_EQ(window->Pool->Rows.ChoiceRows[4].Text->text(), U("четыре"));
    EXPECT_EQ(window->QuestionText->text(), U("Выберите\nчётные\n"));
    EXPECT_EQ(window->GroupBox1->title(), U("Укажите верные варианты"));
    EXPECT_EQ(window->StatusText(), U("Вопрос 1"));
    EXPECT_FALSE(window->Pool->Rows.ChoiceRows[5].Check->isVisible());

    // The check of row 2 is clicked, and a click on text 4 ticks that row as well. Two clicks on
    // text 1 cancel out. The echo lists the ticked rows "2 4 " and the body reads "0101".
    ClickCheck(window->Pool->Rows.ChoiceRows[2].Check);
    Click(window->Pool->Rows.ChoiceRows[4].Text);
    Click(window->Pool->Rows.ChoiceRows[1].Text);
    Click(window->Pool->Rows.ChoiceRows[1].Text);
    EXPECT_EQ(window->Label8->text(), QStringLiteral("2 4 "));
    EXPECT_EQ(window->Pool->AnswerBody(), "0101");
    ASSERT_TRUE(Answer("@0101"));

    ASSERT_TRUE(Wait([&] { return window->Button3->isVisible(); }));
    EXPECT_FALSE(window->GroupBox1->isVisible());
    EXPECT_EQ(window->Label5->text(), U("Иван Петров"));
    // The result "7|9|1|4|5|1" reads as points 7 of 9, 1 of 1 correct and mark 4 of 5. The percent
    // is 700/9 cut down to 77.
    EXPECT_EQ(window->Label6->text(),
              U("Верных ответов - 1 из 1\nБаллы - 7 из 9\nПроцент - 77%\nОценка - 4 из 5"));
    EXPECT_EQ(window->NextTest->text(), U("Следующий тест : Геометрия (осталось 1)"));
    EXPECT_EQ(window->windowTitle(), U("Результаты тестирования Иван Петров"));
    EXPECT_EQ(window->StatusText(), U("Результаты тестирования"));
    // NextTest ends where the picture's box ends, as designed, at any size of the window.
    window->resize(window->width() + 50, window->height() + 30);
    ASSERT_TRUE(Wait([&] {
        return window->NextTest->geometry().right() == window->GroupBox2->geometry().right() &&
               window->NextTest->y() > window->Button3->geometry().bottom() &&
               window->NextTest->geometry().bottom() < window->centralWidget()->height();
    }));

    // The next test asks for no name: the one entered goes again.
    Click(window->Button3);
    ASSERT_TRUE(WaitQuestion(1));
    // The next test asks for its count again and the station sends the name kept from the first
    // one without asking for it.
    EXPECT_EQ(server.Received[4], "Get number of questions");
    EXPECT_EQ(server.Received[5], W("Иван Петров"));
    EXPECT_FALSE(window->Pool->Rows.ChoiceRows[1].Text->isVisible());
    ASSERT_TRUE(Answer("@"));
    ASSERT_TRUE(Wait(
        [&] { return window->Button3->isVisible() && window->StatusText() == U("Тестирование завершено"); }));
    EXPECT_EQ(window->Label6->text(),
              U("Верных ответов - 0 из 1\nБаллы - 0 из 0\nПроцент - 0%\nОценка - 1 из 5"));
    EXPECT_EQ(window->NextTest->text(), U("Все тесты пройдены"));
    // The start button only comes back after Button3 is clicked on the results of the last test.
    EXPECT_FALSE(window->Connect2Server->isVisible());
    Click(window->Button3);
    EXPECT_TRUE(window->Connect2Server->isVisible());
    EXPECT_EQ(window->windowTitle(), U("Тестирующая система [клиент - локальная версия]"));
}

// Scales a designed rectangle, position and size alike, by a whole factor.
QRect Times(const QRect& r, int factor) {
    return QRect(r.topLeft() * factor, r.size() * factor);
}

TEST_F(Station, DesignedLayoutScalesWithTheWindowFontsAndPicturesIncluded) {
    server.Pictures["T\\q.gif"] = MakeGif(Picture(100, 100, Qt::red));
    server.Tests = {{"1|0|0|0", {"1|Pick|1|T\\q.gif|0|3|one|0|two|0|three|0"}, "1|1|1|1|1|1"}};
    ASSERT_TRUE(StartTesting());
    window->showNormal();
    // As designed at 808×580; twice as large at twice the size, where the width limits the factor.
    for (const int factor : {1, 2}) {
        // The 40 extra pixels per factor leave the height to spare, so the width alone sets the
        // factor: GroupBox1 is 481 wide at 1 and 962 at 2.
        window->resize(QSize(808, 580) * factor + QSize(0, 40 * factor));
        ASSERT_TRUE(Wait([&] { return window->GroupBox1->width() == 481 * factor; })) << factor;
        EXPECT_EQ(window->GroupBox1->geometry(), Times(QRect(16, 112, 481, 393), factor));
        EXPECT_EQ(window->Button2->geometry(), Times(QRect(520, 472, 265, 33), factor));
        EXPECT_EQ(window->TimeGroupBox->geometry(), Times(QRect(616, -1, 169, 30), factor));
        // The third choice row lies two row steps (RowHeight + RowGap) below the first, placed in
        // the 481-pixel-wide box.
        const ChoiceRowPlace third = PlaceChoiceRow(FirstRowTop + 2 * (RowHeight + RowGap), RowHeight, 481);
        EXPECT_EQ(window->Pool->Rows.ChoiceRows[3].Check->geometry(), Times(third.Check, factor));
        EXPECT_EQ(window->Pool->Rows.ChoiceRows[3].Text->geometry(), Times(third.Text, factor));
        EXPECT_EQ(window->Label2->pos(), QPoint(360, 16) * factor);
        EXPECT_EQ(window->Label2->font().pixelSize(), 11 * factor);
        EXPECT_EQ(window->Pool->Rows.ChoiceRows[1].Number->font().pixelSize(), 11 * factor);
        EXPECT_DOUBLE_EQ(window->QuestionText->font().pointSizeF(), window->TextFont().pointSizeF() * factor);
        EXPECT_DOUBLE_EQ(window->Pool->Rows.ChoiceRows[1].Text->font().pointSizeF(),
                         window->VarsFont().pointSizeF() * factor);
        // The header labels and the status bar scale by pixel size, the question and variant texts
        // by the point size of their configured fonts.
        EXPECT_EQ(window->statusBar()->height(), 19 * factor);
        // The 100-pixel picture is drawn at its own size in a box of any size: never grown.
        const QImage picture = window->Image1->grab().toImage();
        EXPECT_EQ(picture.pixelColor(99, 99), QColor(Qt::red)) << factor;
        EXPECT_NE(picture.pixelColor(101, 101), QColor(Qt::red)) << factor;
    }

    // Wider than the height's factor needs: the designed area stands in the middle.
    window->resize(1616 + 400, 1160);
    ASSERT_TRUE(Wait([&] { return window->GroupBox1->width() < 481 * 2.5; }));
    const double factor = window->GroupBox1->width() / 481.0;
    const double spare = window->centralWidget()->width() - 808 * factor;
    EXPECT_GT(spare, 100);
    EXPECT_NEAR(window->GroupBox1->x() - 16 * factor, spare / 2, 1.5);
}

TEST_F(Station, LongTextsShowWholeTheQuestionScrollingAndTheVariantsWrappedInRowsOfTheirHeight) {
    const QString path = dir.filePath(QStringLiteral("large.ini"));
    // Fonts of 20 points make twelve long question lines and a long variant overflow their
    // designed boxes.
    WriteFileBytes(NativeToStored(path.toStdString()), "TEXTFONTSIZE=20\r\nVARSFONTSIZE=20\r\n");
    Open(path);
    const std::string theme = W("Имена существительные и прилагательные в русском языке, их склонение");
    const std::string variant = W("Имя существительное женского рода первого склонения, которое оканчивается "
                                  "на -а или -я в именительном падеже единственного числа");
    std::string question = "12";
    for (int i = 1; i <= 12; ++i)
        question += W("|Строка вопроса номер ") + std::to_string(i) + W(", которая длиннее поля вопроса");
    server.ThemesReply = W("Алгебра|") + theme;
    server.Tests = {{"1|0|0|0", {question + "|0|\\|0|2|" + variant + "|0|b|0"}, "1|1|1|1|5|1"},
                    {"1|0|0|0", {"1|q|0|\\|1"}, "1|1|1|1|5|1"}};
    ASSERT_TRUE(StartTesting());

    // The question: every line, three boxes high and more, the last reached by scrolling.
    const QString text = window->QuestionText->text();
    // The question text is never cut short with "…": the whole text is laid out, at least three
    // viewports high, and reached by scrolling.
    EXPECT_FALSE(text.contains(QChar(0x2026)));
    EXPECT_TRUE(text.contains(U("Строка вопроса номер 12, которая длиннее поля вопроса")));
    QScrollBar* bar = window->QuestionScroll->verticalScrollBar();
    const int box = window->QuestionScroll->viewport()->height();
    EXPECT_TRUE(Wait([&] { return window->QuestionText->height() >= 3 * box; }));
    EXPECT_TRUE(bar->isVisible());
    EXPECT_EQ(bar->value(), 0);
    // Page Down scrolls it from the answer's controls, which keep the keyboard.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_PageDown);
    EXPECT_GT(bar->value(), 0);
    // Page Down scrolls the question while the keyboard focus stays on the first check box.
    EXPECT_EQ(QApplication::focusWidget(), window->Pool->Rows.ChoiceRows[1].Check);
    bar->setValue(bar->maximum());
    // Scrolled to the end, the text's last pixel row is the viewport's last one.
    EXPECT_EQ(window->QuestionText->geometry().bottom(), box - 1) << "the text's end is in sight";

    // The variant: whole, in a row as high as its lines, the next row below it.
    const QLabel* first = window->Pool->Rows.ChoiceRows[1].Text;
    QString shown = first->text();
    // Joined back with blanks, the wrapped lines give the variant exactly, so no word is lost by
    // the wrapping.
    EXPECT_EQ(shown.replace(QLatin1Char('\n'), QLatin1Char(' ')).simplified(), Cp1251ToQString(variant));
    const int lines = static_cast<int>(first->text().count(QLatin1Char('\n'))) + 1;
    EXPECT_GE(lines, 3);
    // The row grows to hold every line of its variant, pushing row 2 below it, and no tooltip is
    // needed for a text shown whole.
    EXPECT_GE(first->height(), lines * QFontMetrics(first->font()).lineSpacing());
    EXPECT_GT(window->Pool->Rows.ChoiceRows[2].Text->y(), first->geometry().bottom());
    EXPECT_TRUE(first->toolTip().isEmpty());

    ASSERT_TRUE(Answer("@00"));
    ASSERT_TRUE(Wait([&] { return window->NextTest->isVisible(); }));
    // The line of the next test is cut with "…" and shows whole in its tooltip, inside the window.
    const QLabel* next = window->NextTest;
    // The next-test line, unlike the question and the variants, is cut with "…" to fit the window.
    // Its whole text is kept in the tooltip.
    EXPECT_TRUE(next->text().contains(QChar(0x2026)));
    EXPECT_TRUE(
        next->toolTip().contains(U("Следующий тест : ") + Cp1251ToQString(theme) + U(" (осталось 1)")));
    EXPECT_GE(next->geometry().left(), 0);
    EXPECT_LT(next->geometry().right(), next->parentWidget()->width());
}

TEST_F(Station, CtrlPlusAndMinusScaleTheTextsOfTheQuestion) {
    server.Tests = {{"1|0|0|0", {"1|Pick|0|\\|0|2|one|0|two|0"}, "1|1|1|1|1|1"}};
    ASSERT_TRUE(StartTesting());
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    const double text = window->QuestionText->font().pointSizeF();
    const double variant = window->Pool->Rows.ChoiceRows[1].Text->font().pointSizeF();
    const QFont header = window->Label2->font();
    QTest::keyClick(window.get(), Qt::Key_Plus, Qt::ControlModifier);
    QTest::keyClick(window.get(), Qt::Key_Plus, Qt::ControlModifier);
    // Each Ctrl+Plus multiplies the question and variant fonts by 1.125, so two presses give
    // 1.265625 times the size and one Ctrl+Minus takes it back to 1.125.
    EXPECT_DOUBLE_EQ(window->QuestionText->font().pointSizeF(), text * 1.125 * 1.125);
    EXPECT_DOUBLE_EQ(window->Pool->Rows.ChoiceRows[1].Text->font().pointSizeF(), variant * 1.125 * 1.125);
    EXPECT_EQ(window->Label2->font(), header) << "the window's own texts keep their size";
    QTest::keyClick(window.get(), Qt::Key_Minus, Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(window->QuestionText->font().pointSizeF(), text * 1.125);
    // Twenty more Ctrl+Minus presses stop at half the starting size, however many are pressed.
    for (int i = 0; i < 20; ++i)
        QTest::keyClick(window.get(), Qt::Key_Minus, Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(window->QuestionText->font().pointSizeF(), text * 0.5);
}

TEST_F(Station, EveryKindOfAnswerIsGivenWithTheKeyboardAlone) {
    server.Tests = {{"4|0|0|0",
                     {"1|Pick|0|\\|0|3|a|0|b|0|c|0", "1|Continue|0|\\|1",
                      "1|Match|0|\\|2|L|R|3|a|0|b|0|c|0|3|x|0|y|0|z|0", "1|Order|0|\\|3|3|a|0|b|0|c|0"},
                     "1|1|1|1|1|1"}};
    ASSERT_TRUE(StartTesting());
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    const auto keys = [](std::initializer_list<Qt::Key> sequence) {
        for (Qt::Key key : sequence)
            QTest::keyClick(QApplication::focusWidget(), key);
    };
    const auto answered = [&](std::size_t count, const std::string& line) {
        return WaitReceived(count) && server.Received[count - 1] == line;
    };
    // Choice: the first check box has the focus; arrows move, Space ticks, Enter sends.
    EXPECT_EQ(QApplication::focusWidget(), window->Pool->Rows.ChoiceRows[1].Check);
    // Space ticks row 1, two Downs reach row 3 and Space ticks it, Up goes back to row 2, and
    // Return sends "@101".
    keys({Qt::Key_Space, Qt::Key_Down, Qt::Key_Down, Qt::Key_Space, Qt::Key_Up, Qt::Key_Return});
    ASSERT_TRUE(answered(4, "@101"));

    ASSERT_TRUE(WaitQuestion(2));
    Type(QApplication::focusWidget(), QStringLiteral("yes"));
    keys({Qt::Key_Return});
    ASSERT_TRUE(answered(5, "@yes"));

    // Matching: Enter (or Space) takes a left item, arrows choose its right item, Enter links; once
    // every left item is linked the focus is on "Дальше".
    ASSERT_TRUE(WaitQuestion(3));
    EXPECT_EQ(QApplication::focusWidget(), window->Pool->Matching->LeftRows[1].Button);
    // Return takes left item A, Down chooses right item 2 and Return links them: the echo reads
    // "A2 " and the focus moves on to left item B.
    keys({Qt::Key_Return, Qt::Key_Down, Qt::Key_Return});
    EXPECT_EQ(window->Label8->text(), QStringLiteral("A2 "));
    EXPECT_EQ(QApplication::focusWidget(), window->Pool->Matching->LeftRows[2].Button);
    keys({Qt::Key_Down, Qt::Key_Space, Qt::Key_Return, Qt::Key_Return, Qt::Key_Return});
    // A goes to 2, B to 3 and C to 1, so the body reads "BCA". With every left item linked, the
    // focus is on Button2 and Return sends the answer.
    EXPECT_EQ(window->Pool->AnswerBody(), "BCA");
    EXPECT_EQ(QApplication::focusWidget(), window->Button2);
    keys({Qt::Key_Return});
    ASSERT_TRUE(answered(6, "@BCA"));

    // Ordering: Enter or Space numbers the element in focus, the focus goes on to the next one left.
    ASSERT_TRUE(WaitQuestion(4));
    // Down goes to element 2 and Return gives it place 1. The focus moves to element 3, which
    // Space gives place 2, and Button2 stays disabled while element 1 has no place.
    keys({Qt::Key_Down, Qt::Key_Return, Qt::Key_Space});
    EXPECT_FALSE(window->Button2->isEnabled());
    keys({Qt::Key_Return});
    EXPECT_TRUE(window->Button2->isEnabled());
    keys({Qt::Key_Return});
    // Element 1 takes place 3, so each element's place as a letter reads "CAB".
    ASSERT_TRUE(answered(7, "@CAB"));

    ASSERT_TRUE(Wait([&] { return window->Button3->isVisible(); }));
    // Return on Button3 at the results goes back to the start screen.
    keys({Qt::Key_Return});
    EXPECT_TRUE(window->Connect2Server->isVisible());
}

// The most pictures a question can name: its own and eleven on each side of a matching question.
TEST_F(Station, MatchingOfElevenPicturesASideShowsAllTwentyThree) {
    // A matching question carries its own picture and eleven items on each side, 1 + 11 + 11 = 23
    // pictures in all.
    std::string question = "1|Match|1|T\\q.gif|2|Left|Right|11";
    server.Pictures["T\\q.gif"] = MakeGif(Picture(5, 5, Qt::black));
    for (const char side : {'l', 'r'}) {
        for (int i = 1; i <= 11; ++i) {
            const std::string name = std::string("T\\") + side + std::to_string(i) + ".gif";
            // Left picture i is i pixels wide and right picture i is 20+i wide, so the sizes show
            // which request filled which frame: left 11 is 11×8 and right 11 is 31×8.
            server.Pictures[name] = MakeGif(Picture(side == 'l' ? i : 20 + i, 8, Qt::red));
            question += "|" + name + "|" + std::to_string(i);
        }
        if (side == 'l')
            question += "|11";
    }
    server.Tests = {{"1|0|0|0", {question}, "0|0|0|1|1|1"}};
    ASSERT_TRUE(StartTesting());
    EXPECT_EQ(server.PictureRequests.size(), 23u);
    EXPECT_EQ(window->Pool->Matching->LeftImages[11]->Picture().size(), QSize(11, 8));
    EXPECT_EQ(window->Pool->Matching->RightImages[11]->Picture().size(), QSize(31, 8));
    EXPECT_TRUE(window->Pool->Matching->RightImages[11]->isVisible());
}

TEST_F(Station, TypedAnswerIsSentAsTyped) {
    server.Tests = {{"1|0|0|0", {"1|Continue|0|T\\|1"}, "1|1|1|1|1|1"}};
    ASSERT_TRUE(StartTesting());
    EXPECT_TRUE(window->Pool->Typed->ContinueEdit->isVisible());
    EXPECT_TRUE(window->Pool->Typed->ContinueEdit->hasFocus());
    // A typed answer keeps its blanks as typed, in the echo and in the line sent, as "@ ответ"
    // shows.
    Type(window->Pool->Typed->ContinueEdit, U("  да "));
    EXPECT_EQ(window->Label8->text(), U("  да "));
    // Button4 clears the typed answer and its echo.
    Click(window->Button4);
    EXPECT_EQ(window->Label8->text(), QString());
    Type(window->Pool->Typed->ContinueEdit, U(" ответ"));
    ASSERT_TRUE(Answer(W("@ ответ")));
    EXPECT_FALSE(window->Pool->Typed->ContinueEdit->isVisible());
}

// A matching question with three items on each side and a picture as right item 2, started before
// each test.
class Matching : public Station {
  protected:
    void SetUp() override {
        Station::SetUp();
        server.Pictures["T\\r2.gif"] = MakeGif(Picture(60, 32, Qt::red));
        server.Tests = {
            {"1|0|0|0", {"1|Match|0|T\\|2|Left|Right|3|a|0|b|0|c|0|3|x|0|T\\r2.gif|1|z|0"}, "1|1|1|1|1|1"}};
        ASSERT_TRUE(StartTesting());
    }

    QPushButton* LeftButton(int i) const { return window->Pool->Matching->LeftRows[i].Button; }
    QPushButton* RightButton(int i) const { return window->Pool->Matching->RightRows[i].Button; }

    // Press on a left button, move over a right one and release there; the release goes to the
    // right button, or to the left one as the pressed button's mouse grab delivers it.
    void Drag(int left, int right, bool releaseOnLeft = false) {
        QPushButton* from = LeftButton(left);
        QPushButton* to = RightButton(right);
        // The target is the centre of the right button, given in the left button's coordinates
        // because the mouse events go to the pressed button.
        const QPoint over = from->mapFromGlobal(to->mapToGlobal(to->rect().center()));
        QTest::mousePress(from, Qt::LeftButton, {}, from->rect().center());
        QTest::mouseMove(from, over);
        if (releaseOnLeft)
            QTest::mouseRelease(from, Qt::LeftButton, {}, over);
        else
            QTest::mouseRelease(to, Qt::LeftButton, {}, to->rect().center());
    }

    // A pixel of the link line between two buttons, or any other colour when there is none.
    bool LineShown(int left, int right) const {
        // The pool is grabbed as drawn, so only links that are painted count.
        const QImage image = window->Pool->grab().toImage();
        const QRect a = LeftButton(left)->geometry();
        const QRect b = RightButton(right)->geometry();
        // A quarter of the way, where no other line between these rows passes.
        const QPointF from(a.right() + 1, a.center().y());
        const QPointF to(b.left(), b.center().y());
        const QPoint probe = (from + (to - from) / 4).toPoint();
        // A pure blue pixel at the probe point, or one pixel above or below it, counts as the
        // line.
        for (int dy = -1; dy <= 1; ++dy)
            if (image.pixelColor(probe + QPoint(0, dy)) == QColor(0, 0, 255))
                return true;
        return false;
    }
};

TEST_F(Matching, LinksAreMadeByDraggingAndUndoneByClicking) {
    EXPECT_EQ(window->GroupBox1->title(), U("Установите соответствие"));
    EXPECT_EQ(window->Pool->Matching->Header1->text(), QStringLiteral("Left"));
    EXPECT_EQ(window->Pool->Matching->Header2->text(), QStringLiteral("Right"));
    EXPECT_TRUE(window->Pool->Matching->RightImages[2]->isVisible());
    EXPECT_EQ(window->Pool->Matching->LeftRows[3].Label->text(), QStringLiteral("C"));
    EXPECT_EQ(window->Pool->Matching->RightRows[3].Label->text(), QStringLiteral("3"));
    EXPECT_FALSE(LeftButton(4)->isVisible());

    Drag(1, 2);
    // The second drag is released over the left button, as a mouse grab delivers it, and still
    // links C to right item 1.
    Drag(3, 1, true);
    EXPECT_EQ(window->Label8->text(), QStringLiteral("A2 C1 "));
    EXPECT_EQ(window->Pool->AnswerBody(), "B0A");
    EXPECT_TRUE(LineShown(1, 2));
    EXPECT_TRUE(LineShown(3, 1));
    EXPECT_FALSE(LineShown(2, 3));

    // Right item 2 already belongs to A, so the drag from B makes no link. A release over no right
    // item makes none either.
    Drag(2, 2); // right item 2 is taken
    EXPECT_EQ(window->Pool->AnswerBody(), "B0A");
    QTest::mousePress(LeftButton(2), Qt::LeftButton);
    QTest::mouseRelease(window->GroupBox1, Qt::LeftButton, {}, QPoint(240, 300)); // dropped on nothing
    EXPECT_EQ(window->Pool->AnswerBody(), "B0A");

    // Dragging a linked left item to a free right item moves its link, and the old line is gone.
    Drag(1, 3); // moves the link of A
    EXPECT_EQ(window->Pool->AnswerBody(), "C0A");
    EXPECT_FALSE(LineShown(1, 2));
    EXPECT_TRUE(LineShown(1, 3));
    // The line survives a full repaint, so it is drawn from the links held and not left over from
    // a drag.
    window->GroupBox1->repaint();
    EXPECT_TRUE(LineShown(1, 3));

    // A click on a right item undoes its link: C is unlinked and only "A3 " remains.
    Click(RightButton(1));
    EXPECT_EQ(window->Pool->AnswerBody(), "C00");
    EXPECT_EQ(window->Label8->text(), QStringLiteral("A3 "));
    EXPECT_FALSE(LineShown(3, 1));

    Drag(2, 1);
    // Button4 clears every link and every line.
    Click(window->Button4);
    EXPECT_EQ(window->Pool->AnswerBody(), "000");
    EXPECT_EQ(window->Label8->text(), QString());
    EXPECT_FALSE(LineShown(1, 3));

    Drag(1, 2);
    Drag(3, 1);
    ASSERT_TRUE(Answer("@B0A"));
    EXPECT_FALSE(LeftButton(1)->isVisible());
}

TEST_F(Station, OrderingNumbersElementsByClicks) {
    server.Tests = {{"2|0|0|0",
                     {"1|Order|0|T\\|3|3|one|0|two|0|three|0", "1|Again|0|T\\|3|3|one|0|two|0|three|0"},
                     "1|1|1|1|1|1"}};
    ASSERT_TRUE(StartTesting());
    EXPECT_EQ(window->GroupBox1->title(), U("Расположите элементы в правильном порядке"));
    // An ordering question hides the check boxes and the number labels of its rows, and Button2
    // stays disabled until every element has its place.
    EXPECT_FALSE(window->Pool->Rows.ChoiceRows[1].Number->isVisible());
    EXPECT_FALSE(window->Pool->Rows.ChoiceRows[1].Check->isVisible());
    EXPECT_FALSE(window->Button2->isEnabled());
    Click(window->Pool->Rows.ChoiceRows[3].Text);
    // The first text clicked takes place 1: element 3 reads "A" and its number label shows "1".
    EXPECT_EQ(window->Pool->AnswerBody(), "**A");
    EXPECT_EQ(window->Pool->Rows.ChoiceRows[3].Number->text(), QStringLiteral("1"));
    // Clicking an element that already has its place does nothing, so element 1 gets place 2 and
    // the echo lists "three, one".
    Click(window->Pool->Rows.ChoiceRows[3].Text); // numbered once
    Click(window->Pool->Rows.ChoiceRows[1].Text);
    EXPECT_EQ(window->Pool->AnswerBody(), "B*A");
    EXPECT_EQ(window->Label8->text(), QStringLiteral("three, one"));
    EXPECT_FALSE(window->Button2->isEnabled());
    // Button4 takes every place back, and the echo goes empty.
    Click(window->Button4);
    EXPECT_EQ(window->Pool->AnswerBody(), "***");
    EXPECT_EQ(window->Label8->text(), QString());
    for (int i : {3, 1, 2})
        Click(window->Pool->Rows.ChoiceRows[i].Text);
    EXPECT_TRUE(window->Button2->isEnabled());
    EXPECT_EQ(window->Label8->text(), QStringLiteral("three, one, two"));
    ASSERT_TRUE(Answer("@BCA"));

    // The numbers of the last question are gone from the next one.
    ASSERT_TRUE(WaitQuestion(2));
    EXPECT_FALSE(window->Pool->Rows.ChoiceRows[3].Number->isVisible());
    EXPECT_EQ(window->Pool->Rows.ChoiceRows[1].Number->text(), QStringLiteral("1"));
    // The places given in the last question are gone from the next one.
    EXPECT_EQ(window->Pool->AnswerBody(), "***");
}

TEST_F(Station, LostConnectionDuringAQuestionOffersANewStart) {
    server.Tests = {{"2|0|0|0", {"1|q|0|\\|1", "1|q|0|\\|1"}, "1|1|1|1|1|1"}};
    ASSERT_TRUE(StartTesting());
    // With no token set, a cut cannot be resumed: the station tells the examinee that the
    // connection is lost and goes back to the start screen, out of the test.
    server.DropClient();
    ASSERT_TRUE(Wait([&] { return window->Connect2Server->isVisible(); }));
    EXPECT_EQ(seam->Informed.last(), U("К сожалению соединение с сервером утеряно!"));
    EXPECT_EQ(window->StatusText(), U("Нет соединения"));
    EXPECT_FALSE(window->GroupBox1->isVisible());
    EXPECT_FALSE(window->Pool->Typed->ContinueEdit->isVisible());
    EXPECT_FALSE(window->InTest());

    // Lost on the name entry: no message, and the start button comes back.
    seam->Informed.clear();
    ASSERT_TRUE(ReachNameEntry());
    server.DropClient();
    ASSERT_TRUE(Wait([&] { return window->Connect2Server->isVisible(); }));
    EXPECT_FALSE(window->ChoovakName->isVisible());
    EXPECT_TRUE(seam->Informed.isEmpty());
    EXPECT_EQ(server.Connections, 2);
}

TEST_F(Station, NetworkCutMidQuestionIsResumedWithTheBuiltAnswerAndTheTimeLeft) {
    const std::string token = "3F2A9C0E5B7D41A8906C2E4F1D3B5A70";
    // A tick of 200 ms per second shown makes the count reply "2|1|1|0" show a one-minute limit
    // going down within the test's wait.
    window->SetTimings(200, 1000, 10000);
    server.Token = token;
    server.Tests = {{"2|1|1|0", {"1|Continue|0|T\\|1", "1|q|0|\\|0|2|a|0|b|0"}, "1|1|1|1|1|1"}};
    ASSERT_TRUE(StartTesting());
    Type(window->Pool->Typed->ContinueEdit, U("ответ"));
    ASSERT_TRUE(Wait([&] { return window->TimeLeftLabel->text() == QStringLiteral("00:00:58"); }));

    server.DropClient();
    const QString outage = U("Связь с сервером потеряна. Восстанавливаем соединение…");
    // During the outage the status shows the outage text followed by a clock starting at 00:00:00.
    ASSERT_TRUE(Wait([&] { return window->StatusText().startsWith(outage); }));
    EXPECT_EQ(window->StatusText(), outage + QStringLiteral(" 00:00:00"));
    const QString cut = window->TimeLeftLabel->text();
    EXPECT_TRUE(window->Pool->Typed->ContinueEdit->isVisible());
    // The question stays on screen with its answer but takes no input until the connection is
    // back.
    EXPECT_FALSE(window->Pool->Typed->ContinueEdit->isEnabled()) << "the input waits for the connection";
    EXPECT_FALSE(window->Button2->isEnabled());
    EXPECT_TRUE(window->TimeGroupBox->isVisible());
    // Covered as in a pause: an outage is no time to think the question over.
    EXPECT_TRUE(window->PauseCover->isVisible());
    EXPECT_EQ(window->PauseCover->text(), outage);
    EXPECT_EQ(window->centralWidget()->childAt(window->QuestionText->geometry().center()),
              window->PauseCover);

    // The station connects again by itself, half a second on; meanwhile the time stands.
    ASSERT_TRUE(Wait([&] { return window->Button2->isEnabled(); }));
    EXPECT_FALSE(window->PauseCover->isVisible());
    EXPECT_EQ(server.Connections, 2);
    // Both connections open with the hello, and the second one adds the token it was given. The
    // station never showed "no connection" nor reported the loss.
    EXPECT_EQ(server.ResumeReceived,
              (std::vector<std::string>{"Resume hello|1", "Resume hello|1", "Resume|" + token}));
    EXPECT_FALSE(statuses.contains(U("Нет соединения")));
    EXPECT_FALSE(seam->Informed.contains(U("К сожалению соединение с сервером утеряно!")));
    const auto seconds = [](const QString& shown) { return QTime::fromString(shown, "hh:mm:ss").second(); };
    // The clock stood still during the outage, to within one second.
    EXPECT_LE(seconds(cut) - seconds(window->TimeLeftLabel->text()), 1) << "the outage is not counted";
    EXPECT_EQ(window->Pool->Typed->ContinueEdit->text(), U("ответ"));
    EXPECT_EQ(window->StatusText(), U("Вопрос 1"));

    // The kept answer is what goes, and the test goes on.
    ASSERT_TRUE(Answer(W("@ответ")));
    ASSERT_TRUE(WaitQuestion(2));
    ClickCheck(window->Pool->Rows.ChoiceRows[1].Check);
    ASSERT_TRUE(Answer("@10"));
    ASSERT_TRUE(Wait([&] { return window->Button3->isVisible(); }));
}

TEST_F(Station, AnswerPressedAsTheConnectionGoesCanBeSentAfterTheResume) {
    server.Token = "3F2A9C0E5B7D41A8906C2E4F1D3B5A70";
    server.Tests = {{"2|0|0|0", {"1|q1|0|\\|1", "1|q2|0|\\|1"}, "1|1|1|1|1|1"}};
    ASSERT_TRUE(StartTesting());
    Type(window->Pool->Typed->ContinueEdit, QStringLiteral("a"));
    // The answer is read from the controls a moment after the press: the connection is gone by then.
    Click(window->Button2);
    // The answer is pressed and the socket aborted right after, so the answer goes nowhere: the
    // server has only the themes, count and name lines. After the resume, the same answer is sent
    // again.
    window->ClientSocket->Abort();
    ASSERT_TRUE(Wait([&] { return server.Connections == 2 && window->Button2->isEnabled(); }));
    EXPECT_TRUE(server.Received.size() == 3) << "the answer did not go";
    ASSERT_TRUE(Answer("@a"));
    ASSERT_TRUE(WaitQuestion(2));
}

TEST_F(Station, ServerSilentAfterAnAnswerIsTakenForLost) {
    // A 300 ms bound on an owed reply makes a server that stays silent after the answer count as
    // lost.
    window->SetSilenceLimit(300);
    server.Token = "3F2A9C0E5B7D41A8906C2E4F1D3B5A70";
    server.Tests = {{"2|0|0|0", {"1|q1|0|\\|1", "1|q2|0|\\|1"}, "1|1|1|1|1|1"}};
    ASSERT_TRUE(StartTesting());
    server.Silent = true;
    ASSERT_TRUE(Answer("@"));
    const QString outage = U("Связь с сервером потеряна. Восстанавливаем соединение…");
    ASSERT_TRUE(Wait([&] { return window->StatusText().startsWith(outage); }));
    server.Silent = false;
    // The answer never reached the dialogue: the server asks question 1 again.
    ASSERT_TRUE(WaitQuestion(1));
    EXPECT_EQ(server.Connections, 2);
    EXPECT_TRUE(window->QuestionText->text().startsWith(QStringLiteral("q1")));
    ASSERT_TRUE(Answer("@"));
    ASSERT_TRUE(WaitQuestion(2));
}

TEST_F(Station, ServerWithoutATokenThatFallsSilentAfterAnAnswerIsGivenUp) {
    window->SetSilenceLimit(300);
    server.Tests = {{"2|0|0|0", {"1|q1|0|\\|1", "1|q2|0|\\|1"}, "1|1|1|1|1|1"}};
    ASSERT_TRUE(StartTesting());
    server.Silent = true;
    ASSERT_TRUE(Answer("@"));
    ASSERT_TRUE(Wait([&] { return window->Connect2Server->isVisible(); }));
    EXPECT_EQ(seam->Informed.last(), U("К сожалению соединение с сервером утеряно!"));
    // With no token there is nothing to resume: the silence ends the testing as a loss, with "the
    // server does not answer" in the status.
    EXPECT_EQ(window->StatusText(), U("Сервер не отвечает"));
    EXPECT_FALSE(window->GroupBox1->isVisible());
    EXPECT_EQ(server.Connections, 1) << "nothing to resume, so no new connection";
}

// Before the name the station owes the examinee no more than a new start: a server that owes the
// greeting or a reply and sends no whole line within the bound is given up, and the station says so.
TEST_F(Station, ServerThatSendsNoLineInTimeBeforeTheNameIsGivenUp) {
    window->SetSilenceLimit(300);
    const QString silent = U("Сервер не отвечает");
    QTcpServer mute;
    ASSERT_TRUE(mute.listen(QHostAddress::LocalHost, 0));
    QByteArray opening;
    QObject::connect(&mute, &QTcpServer::newConnection, [&] {
        while (QTcpSocket* socket = mute.nextPendingConnection())
            socket->write(opening);
    });
    // Neither an opening with no bytes nor a greeting without its line end counts as a line.
    // Either way the station gives up within the bound and adds no message.
    for (const QByteArray& bytes : {QByteArray(), QByteArray("Testing System by Otter")}) {
        opening = bytes;
        window->SetServer(QStringLiteral("127.0.0.1"), mute.serverPort(), server.PicturePort());
        Click(window->Connect2Server);
        ASSERT_TRUE(Wait([&] { return window->Connect2Server->isVisible(); })) << bytes.toStdString();
        EXPECT_EQ(window->StatusText(), silent) << bytes.toStdString();
        EXPECT_EQ(seam->Informed, MissingSettings()) << bytes.toStdString();
    }

    // The hello unanswered is no refusal of it: the next start offers the extension again.
    window->SetServer(QStringLiteral("127.0.0.1"), server.DialoguePort(), server.PicturePort());
    server.Silent = true;
    server.Tests = {{"1|0|0|0", {"1|q|0|\\|1"}, "1|1|1|1|1|1"}};
    Click(window->Connect2Server);
    ASSERT_TRUE(Wait([&] { return server.Connections == 1 && window->Connect2Server->isVisible(); }));
    EXPECT_EQ(window->StatusText(), silent);
    // While silent, the server records the hello in Received. The station had no answer to it, so
    // it sends the hello again on the next connection, which ResumeReceived then holds alone.
    EXPECT_EQ(server.Received, std::vector<std::string>{"Resume hello|1"});
    server.Silent = false;
    ASSERT_TRUE(StartTesting());
    EXPECT_EQ(server.Connections, 2);
    EXPECT_EQ(server.ResumeReceived, std::vector<std::string>{"Resume hello|1"});
}

TEST_F(Station, ServerThatClosesOnTheHelloGetsThePlainDialogue) {
    server.SpeaksResume = false;
    server.Tests = {{"1|0|0|0", {"1|q|0|\\|1"}, "1|1|1|1|1|1"}};
    ASSERT_TRUE(StartTesting());
    // The server closes on the hello, and the station connects a second time for the plain
    // dialogue, still without telling the examinee.
    EXPECT_EQ(server.Connections, 2);
    EXPECT_EQ(server.ResumeReceived, std::vector<std::string>{"Resume hello|1"});
    EXPECT_EQ(server.Received[0], "Get theme");
    EXPECT_EQ(seam->Informed, MissingSettings());
    ASSERT_TRUE(Answer("@"));
    ASSERT_TRUE(Wait([&] { return window->Button3->isVisible(); }));

    // The next examinee's testing starts without the hello.
    Click(window->Button3);
    ASSERT_TRUE(Wait([&] { return window->Connect2Server->isVisible(); }));
    ASSERT_TRUE(StartTesting());
    // The refusal is remembered: the next testing connects once, with no hello.
    EXPECT_EQ(server.Connections, 3);
    EXPECT_EQ(server.ResumeReceived.size(), 1u);
}

TEST_F(Station, ResumeRefusedEndsTheTestingAsALoss) {
    server.Token = "3F2A9C0E5B7D41A8906C2E4F1D3B5A70";
    server.Tests = {{"2|0|0|0", {"1|q|0|\\|1", "1|q|0|\\|1"}, "1|1|1|1|1|1"}};
    ASSERT_TRUE(StartTesting());
    // The server's token now differs from the one the station holds, so its Resume is refused and
    // the testing ends as a loss, with the window left enabled.
    server.Token = "00000000000000000000000000000000";
    server.DropClient();
    ASSERT_TRUE(Wait([&] { return window->Connect2Server->isVisible(); }));
    EXPECT_EQ(seam->Informed.last(), U("К сожалению соединение с сервером утеряно!"));
    EXPECT_EQ(window->StatusText(), U("Нет соединения"));
    EXPECT_FALSE(window->GroupBox1->isVisible());
    EXPECT_TRUE(window->centralWidget()->isEnabled());
    EXPECT_EQ(server.ResumeReceived.back(), "Resume|3F2A9C0E5B7D41A8906C2E4F1D3B5A70");
}

TEST_F(Station, ExaminerDecidingOnTheNameIsWaitedForWithoutBound) {
    window->SetSilenceLimit(300);
    server.Token = "3F2A9C0E5B7D41A8906C2E4F1D3B5A70";
    server.AsksExaminer = true;
    server.Tests = {{"2|0|0|0", {"1|q1|0|\\|1", "1|q2|0|\\|1"}, "1|1|1|1|1|1"}};
    ASSERT_TRUE(ReachNameEntry());
    Type(window->ChoovakName, U("Иван Петров"));
    Click(window->Button1);
    const QString pending = U("Экзаменатор решает, продолжить ли тестирование под этим именем. Подождите…");
    // After the name the server replies "Resume pending", and the station hides the name entry and
    // says the examiner is deciding.
    ASSERT_TRUE(Wait([&] { return window->StatusText() == pending; }));
    EXPECT_FALSE(window->ChoovakName->isVisible());
    EXPECT_FALSE(window->GroupBox1->isVisible());

    // Twice the bound on a reply owed goes by: the connection stays, and so does the text.
    QTest::qWait(600);
    EXPECT_TRUE(server.ClientConnected());
    EXPECT_EQ(server.Connections, 1);
    EXPECT_EQ(window->StatusText(), pending);
    EXPECT_EQ(seam->Informed, MissingSettings());

    // Refused: the testing starts afresh under the name.
    server.Decide(false);
    ASSERT_TRUE(WaitQuestion(1));
    EXPECT_EQ(window->Label2->text(), U("Вопрос 1 из 2"));
    EXPECT_EQ(window->StatusText(), U("Вопрос 1"));
    ASSERT_TRUE(Answer("@"));
    ASSERT_TRUE(WaitQuestion(2));
}

TEST_F(Station, ResumeByNameShowsTheServersPlaceWithItsHeaderAndTime) {
    const std::string token = "3F2A9C0E5B7D41A8906C2E4F1D3B5A70";
    // No tick while the time shown is looked at.
    window->SetTimings(600000, 1000, 10000);
    server.Token = token;
    server.ThemesReply = W("Алгебра|Геометрия");
    server.AsksExaminer = true;
    // The place is the second test (index 1), two questions sent, 75 seconds left.
    server.ByName = FakeServer::Place{1, 2, 75};
    server.Tests = {{"2|0|0|0", {"1|a1|0|\\|1", "1|a2|0|\\|1"}, "1|1|1|1|1|1"},
                    {"3|1|2|0", {"1|g1|0|\\|1", "1|g2|0|\\|1", "1|g3|0|\\|1"}, "2|3|1|3|5|3"}};
    ASSERT_TRUE(ReachNameEntry());
    Type(window->ChoovakName, U("Иван Петров"));
    Click(window->Button1);
    ASSERT_TRUE(Wait([&] { return window->StatusText().startsWith(U("Экзаменатор решает")); }));
    server.Decide(true);

    ASSERT_TRUE(WaitQuestion(2));
    EXPECT_EQ(window->Label2->text(), U("Вопрос 2 из 3"));
    EXPECT_EQ(window->windowTitle(), U("Тестируется Иван Петров: Вопрос 2 из 3"));
    EXPECT_TRUE(window->QuestionText->text().startsWith(QStringLiteral("g2")));
    EXPECT_TRUE(window->TimeGroupBox->isVisible());
    EXPECT_EQ(window->TimeGroupBox->title(), U("Оставшееся время на тест"));
    // The station shows the server's place: question 2 of the second test's 3, with the 75 seconds
    // shown as 00:01:15.
    EXPECT_EQ(window->TimeLeftLabel->text(), QStringLiteral("00:01:15"));
    // The resume lines go to ResumeReceived, so Received holds only the plain dialogue.
    EXPECT_EQ(server.Received,
              (std::vector<std::string>{"Get theme", "Get number of questions", W("Иван Петров")}));

    ASSERT_TRUE(Answer("@"));
    ASSERT_TRUE(WaitQuestion(3));
    EXPECT_EQ(window->Label2->text(), U("Вопрос 3 из 3"));

    // The token came with the place: a cut now resumes by it, at the question shown.
    server.DropClient();
    ASSERT_TRUE(Wait([&] { return server.Connections == 2 && window->Button2->isEnabled(); }));
    // The token came with the resumed place, so a later cut is resumed by it and keeps question 3
    // in sight.
    EXPECT_EQ(server.ResumeReceived.back(), "Resume|" + token);
    EXPECT_EQ(window->Label2->text(), U("Вопрос 3 из 3"));
    ASSERT_TRUE(Answer("@"));
    ASSERT_TRUE(Wait([&] { return window->Button3->isVisible(); }));
    EXPECT_EQ(window->Label6->text(),
              U("Верных ответов - 1 из 3\nБаллы - 2 из 3\nПроцент - 66%\nОценка - 3 из 5"));
    EXPECT_EQ(window->NextTest->text(), U("Все тесты пройдены"));
}

TEST_F(Station, ExaminersPauseCoversTheQuestionAndHoldsItsTime) {
    // A tick of 50 ms: a clock that went on while paused would move within a few of them.
    window->SetTimings(50, 1000, 10000);
    server.Token = "3F2A9C0E5B7D41A8906C2E4F1D3B5A70";
    server.Tests = {{"1|1|10|0", {"1|Continue|0|T\\|1"}, "1|2|1|5|5|2"}};
    ASSERT_TRUE(StartTesting());
    Type(window->Pool->Typed->ContinueEdit, U("отв"));
    ASSERT_TRUE(Wait([&] { return window->TimeLeftLabel->text() < QStringLiteral("00:09:59"); }));

    // "Control pause" covers both the question box and the question text, and disables every
    // answer control while keeping what was typed.
    server.SendRaw("Control pause\r\n");
    ASSERT_TRUE(Wait([&] { return window->PauseCover->isVisible(); }));
    EXPECT_EQ(window->PauseCover->text(), U("Пауза"));
    EXPECT_EQ(window->centralWidget()->childAt(window->GroupBox1->geometry().center()), window->PauseCover);
    EXPECT_EQ(window->centralWidget()->childAt(window->QuestionText->geometry().center()),
              window->PauseCover);
    EXPECT_FALSE(window->Pool->Typed->ContinueEdit->isEnabled());
    EXPECT_FALSE(window->Button2->isEnabled());
    EXPECT_FALSE(window->Button4->isEnabled());
    EXPECT_EQ(window->Pool->Typed->ContinueEdit->text(), U("отв")) << "the answer built so far stays";
    const QString held = window->TimeLeftLabel->text();
    QTest::qWait(300);
    // No tick changes the held time in 300 ms, six ticks of 50 ms.
    EXPECT_EQ(window->TimeLeftLabel->text(), held);
    // Button2 is disabled, so the click sends nothing and the server still has three lines.
    Click(window->Button2);
    QTest::qWait(20);
    EXPECT_EQ(server.Received.size(), 3u) << "no answer goes while paused";
    // More time than the test's whole limit, shown at once and held with the rest.
    server.SendRaw("Control time|900\r\n");
    ASSERT_TRUE(Wait([&] { return window->TimeLeftLabel->text() == QStringLiteral("00:15:00"); }));
    EXPECT_TRUE(window->PauseCover->isVisible());

    server.SendRaw("Control continue\r\n");
    ASSERT_TRUE(Wait([&] { return !window->PauseCover->isVisible(); }));
    EXPECT_TRUE(window->Pool->Typed->ContinueEdit->isEnabled());
    // "Control continue" removes the cover, enables the controls and gives the focus back to the
    // input, and the clock runs again.
    EXPECT_TRUE(window->Pool->Typed->ContinueEdit->hasFocus());
    EXPECT_TRUE(window->Button2->isEnabled());
    EXPECT_TRUE(window->Button4->isEnabled());
    ASSERT_TRUE(Wait([&] { return window->TimeLeftLabel->text() < QStringLiteral("00:15:00"); }));
    ASSERT_TRUE(Answer(W("@отв")));
    ASSERT_TRUE(Wait([&] { return window->Button3->isVisible(); }));
}

TEST_F(Station, ExaminersPauseWhileAnAnswerIsOnItsWayCoversTheNextQuestion) {
    window->SetTimings(50, 1000, 10000);
    server.Token = "3F2A9C0E5B7D41A8906C2E4F1D3B5A70";
    // "2|2|30|0" gives a limit of 30 seconds for each question.
    server.Tests = {{"2|2|30|0", {"1|q1|0|\\|1", "1|q2|0|\\|0|2|a|0|b|0"}, "1|2|1|5|5|2"}};
    ASSERT_TRUE(StartTesting());
    ASSERT_TRUE(Wait([&] { return window->TimeLeftLabel->text() < QStringLiteral("00:00:29"); }));
    // The server is driven by hand from here on: the pause comes before its reply to the answer.
    server.Silent = true;
    ASSERT_TRUE(Answer("@"));
    // The pause comes before question 2, so that question shows up already covered and disabled.
    server.SendRaw("Control pause\r\n1|q2|0|\\|0|2|a|0|b|0\r\n");
    ASSERT_TRUE(Wait([&] { return window->Label2->text() == U("Вопрос 2 из 2"); }));
    EXPECT_TRUE(window->PauseCover->isVisible());
    EXPECT_TRUE(window->Pool->Rows.ChoiceRows[1].Check->isVisible());
    EXPECT_FALSE(window->Pool->Rows.ChoiceRows[1].Check->isEnabled());
    EXPECT_FALSE(window->Button2->isEnabled());
    // The clock starts question 2 at its full 30 seconds and holds it there until the pause ends.
    EXPECT_EQ(window->TimeLeftLabel->text(), QStringLiteral("00:00:30"));
    QTest::qWait(300);
    EXPECT_EQ(window->TimeLeftLabel->text(), QStringLiteral("00:00:30"));

    server.SendRaw("Control continue\r\n");
    ASSERT_TRUE(WaitQuestion(2));
    EXPECT_FALSE(window->PauseCover->isVisible());
    ASSERT_TRUE(Wait([&] { return window->TimeLeftLabel->text() < QStringLiteral("00:00:30"); }));
    ClickCheck(window->Pool->Rows.ChoiceRows[1].Check);
    ASSERT_TRUE(Answer("@10"));
}

TEST_F(Station, SelfCheckVerdictShowsWithTheNextQuestionAndTheResult) {
    server.Token = "3F2A9C0E5B7D41A8906C2E4F1D3B5A70";
    // The last field of "2|0|0|1" set to 1 makes the server send a verdict line before its next
    // message.
    server.Tests = {{"2|0|0|1", {"1|q1|0|\\|1", "1|q2|0|\\|1"}, "1|2|1|1|1|2"}};
    ASSERT_TRUE(StartTesting());
    EXPECT_EQ(window->StatusText(), U("Вопрос 1"));
    // The server is driven by hand: its verdict comes before its next message.
    server.Silent = true;
    ASSERT_TRUE(Answer("@"));
    server.SendRaw("Verdict|1\r\n1|q2|0|\\|1\r\n");
    ASSERT_TRUE(WaitQuestion(2));
    // The verdict on the last answer is added to the status of the next question, or of the
    // results, after a dash.
    EXPECT_EQ(window->StatusText(), U("Вопрос 2 — ответ на предыдущий вопрос верный"));
    ASSERT_TRUE(Answer("@"));
    server.SendRaw("Verdict|0\r\n1|2|1|1|1|2\r\n");
    ASSERT_TRUE(Wait([&] { return window->Button3->isVisible(); }));
    EXPECT_EQ(window->StatusText(), U("Результаты тестирования — ответ на предыдущий вопрос неверный"));
}

TEST_F(Station, ExaminersFinishShowsTheResultAsTheLastAndIsNoLoss) {
    struct Case {
        const char* what;
        // The finish comes either while question 2 of the first test is shown or while that test's
        // result is shown.
        bool onResult; // the finish comes on the result of test 1, or on its question 2
    };
    const Case cases[] = {{"mid-question", false}, {"mid-result", true}};
    server.Token = "3F2A9C0E5B7D41A8906C2E4F1D3B5A70";
    server.ThemesReply = W("Алгебра|Геометрия");
    server.Tests = {{"2|0|0|0", {"1|a1|0|\\|1", "1|a2|0|\\|1"}, "1|1|1|1|1|2"},
                    {"1|0|0|0", {"1|g1|0|\\|1"}, "0|0|0|1|5|1"}};
    const QString outage = U("Связь с сервером потеряна. Восстанавливаем соединение…");
    for (const Case& c : cases) {
        statuses.clear();
        const int connections = server.Connections;
        ASSERT_TRUE(StartTesting()) << c.what;
        ASSERT_TRUE(Answer("@")) << c.what;
        ASSERT_TRUE(WaitQuestion(2)) << c.what;
        if (c.onResult) {
            ASSERT_TRUE(Answer("@")) << c.what;
            ASSERT_TRUE(Wait([&] { return window->Button3->isVisible(); })) << c.what;
            EXPECT_EQ(window->NextTest->text(), U("Следующий тест : Геометрия (осталось 1)"));
        }
        const std::size_t received = server.Received.size();

        // The finish result replaces whatever was shown and counts as the last result: no outage,
        // no loss message, no line sent back, and "all tests passed".
        server.Finish("3|9|1|2|5|2");
        ASSERT_TRUE(Wait([&] { return window->StatusText() == U("Тестирование завершено"); })) << c.what;
        EXPECT_TRUE(window->Button3->isVisible()) << c.what;
        EXPECT_FALSE(window->GroupBox1->isVisible()) << c.what;
        EXPECT_FALSE(window->TimeGroupBox->isVisible()) << c.what;
        EXPECT_EQ(window->Label6->text(),
                  U("Верных ответов - 1 из 2\nБаллы - 3 из 9\nПроцент - 33%\nОценка - 2 из 5"))
            << c.what;
        EXPECT_EQ(window->NextTest->text(), U("Все тесты пройдены")) << c.what;
        EXPECT_TRUE(window->centralWidget()->isEnabled()) << c.what;
        EXPECT_FALSE(std::any_of(statuses.begin(), statuses.end(), [&](const QString& s) {
            return s.startsWith(outage);
        })) << c.what;
        EXPECT_FALSE(seam->Informed.contains(U("К сожалению соединение с сервером утеряно!"))) << c.what;
        EXPECT_EQ(server.Received.size(), received) << c.what;

        Click(window->Button3);
        EXPECT_TRUE(window->Connect2Server->isVisible()) << c.what;
        EXPECT_EQ(window->windowTitle(), U("Тестирующая система [клиент - локальная версия]")) << c.what;
        // Each case's start adds exactly one connection, so the finish led to no attempt to
        // resume.
        EXPECT_EQ(server.Connections, connections + 1) << c.what;
    }
}

TEST_F(Station, ConnectionLostWhilePicturesLoadLeavesTheNextOneWorking) {
    // The picture this question asks for is never answered, so the cut comes while the station
    // still waits for it.
    server.Tests = {{"1|0|0|0", {"1|q|1|T\\unanswered.gif|1"}, "1|1|1|1|1|1"}};
    ASSERT_TRUE(ReachNameEntry());
    Type(window->ChoovakName, QStringLiteral("N"));
    Click(window->Button1);
    ASSERT_TRUE(Wait([&] { return !server.PictureRequests.empty(); }));
    server.DropClient();
    ASSERT_TRUE(Wait([&] { return window->Connect2Server->isVisible(); }));
    EXPECT_EQ(seam->Informed.last(), U("К сожалению соединение с сервером утеряно!"));

    server.Tests = {{"1|0|0|0", {"1|q|0|\\|1"}, "1|1|1|1|1|1"}};
    // A picture request left hanging from the lost testing does not stop the next testing from
    // starting.
    ASSERT_TRUE(StartTesting());
}

TEST_F(Station, RunBeingStoppedTurnsANewExamineeAwayAndSaysWhy) {
    // A run being stopped greets a new station and closes.
    QTcpServer stopping;
    ASSERT_TRUE(stopping.listen(QHostAddress::LocalHost));
    QObject::connect(&stopping, &QTcpServer::newConnection, [&] {
        QTcpSocket* socket = stopping.nextPendingConnection();
        socket->write("Testing System by Otter for KELVARIN\r\n");
        socket->disconnectFromHost();
    });
    window->SetServer(QStringLiteral("127.0.0.1"), stopping.serverPort(), server.PicturePort());
    Click(window->Connect2Server);
    ASSERT_TRUE(Wait([&] { return window->Connect2Server->isVisible(); }));
    EXPECT_EQ(window->StatusText(), U("Тестирование завершается, новые участники не принимаются"));
    EXPECT_FALSE(window->ChoovakName->isVisible());
    EXPECT_FALSE(seam->Informed.contains(U("К сожалению соединение с сервером утеряно!")));
}

TEST_F(Station, BadGreetingIsAProtocolError) {
    // One trailing blank on the greeting makes it a protocol error. "No connection" is the last
    // status after it, and the station sends nothing.
    server.Greeting = "Testing System by Otter for KELVARIN ";
    Click(window->Connect2Server);
    ASSERT_TRUE(Wait([&] { return statuses.contains(U("Нет соединения")); }));
    const qsizetype error = statuses.indexOf(U("Ошибка протокола"));
    ASSERT_GE(error, 0);
    EXPECT_EQ(statuses.indexOf(U("Нет соединения"), error), statuses.size() - 1);
    EXPECT_TRUE(window->Connect2Server->isVisible());
    QTest::qWait(50);
    EXPECT_TRUE(server.Received.empty());
}

TEST_F(Station, MalformedMessagesCloseTheConnection) {
    // The question messages break the protocol in turn: twelve variants, one more than the eleven
    // rows, a variant flag that is not a number, and a line count that is not a number.
    const std::vector<std::string> questions = {"1|q|0|\\|0|12", "1|q|0|\\|0|1|a|x", "one|q|0|\\|1"};
    for (const std::string& question : questions) {
        statuses.clear();
        server.Tests = {{"1|0|0|0", {question}, "1|1|1|1|1|1"}};
        ASSERT_TRUE(ReachNameEntry()) << question;
        Type(window->ChoovakName, QStringLiteral("N"));
        Click(window->Button1);
        ASSERT_TRUE(Wait([&] { return window->Connect2Server->isVisible(); })) << question;
        EXPECT_TRUE(statuses.contains(U("Ошибка протокола"))) << question;
        EXPECT_FALSE(window->GroupBox1->isVisible()) << question;
        EXPECT_TRUE(Wait([&] { return !server.ClientConnected(); })) << question;
    }
    // Each bad message is refused before any picture is asked for.
    EXPECT_TRUE(server.PictureRequests.empty());

    statuses.clear();
    // A count reply that is not a number is a protocol error as well.
    server.Tests = {{"x|0|0|0", {}, ""}};
    ASSERT_TRUE(Wait([&] { return window->Connect2Server->isVisible(); }));
    Click(window->Connect2Server);
    ASSERT_TRUE(Wait([&] { return statuses.contains(U("Ошибка протокола")); }));

    statuses.clear();
    server.Tests = {{"1|0|0|0", {}, ""}};
    ASSERT_TRUE(Wait([&] { return window->Connect2Server->isVisible(); }));
    Click(window->Connect2Server);
    ASSERT_TRUE(Wait([&] { return window->ChoovakName->isVisible(); }));
    // 70 KiB with no line end is taken as a protocol error, and the connection is closed.
    server.SendRaw(QByteArray(70 * 1024, 'x'));
    ASSERT_TRUE(Wait([&] { return statuses.contains(U("Ошибка протокола")); }));
    EXPECT_TRUE(Wait([&] { return !server.ClientConnected() && window->Connect2Server->isVisible(); }));
}

TEST_F(Station, PicturesThatFailLeaveAnEmptyFrame) {
    // The third timing is the picture timeout: the path the server never answers is given up after
    // 300 ms.
    window->SetTimings(1000, 1000, 300);
    server.Pictures["T\\empty.gif"] = QByteArray();
    server.Pictures["T\\text.gif"] = QByteArray("not a picture");
    server.Pictures["T\\ok.bmp"] = EncodeImage(Picture(10, 10, Qt::blue), "BMP");
    server.Tests = {
        {"1|0|0|0", {"1|q|1|T\\never.gif|0|3|T\\empty.gif|1|T\\text.gif|1|T\\ok.bmp|1"}, "1|1|1|1|1|1"}};
    ASSERT_TRUE(StartTesting());
    EXPECT_EQ(server.PictureRequests,
              (std::vector<std::string>{"T\\never.gif", "T\\empty.gif", "T\\text.gif", "T\\ok.bmp"}));
    EXPECT_TRUE(window->Image1->ShowsMissing());
    EXPECT_TRUE(window->Pool->Rows.ChoiceImages[1]->ShowsMissing());
    EXPECT_TRUE(window->Pool->Rows.ChoiceImages[2]->ShowsMissing());
    EXPECT_EQ(window->Pool->Rows.ChoiceImages[3]->Picture().size(), QSize(10, 10));
    // Every picture that failed is named in the status, in the order requested: no reply, no bytes
    // and bytes that are not an image alike.
    EXPECT_EQ(window->StatusText(),
              U("Не удалось загрузить рисунок ") + QStringLiteral("T\\never.gif, T\\empty.gif, T\\text.gif"));

    ASSERT_TRUE(Answer("@000"));
    // Once the picture port is closed, the connection to it is refused and the question's picture
    // shows the missing frame.
    server.StopPictures();
    server.Tests = {{"1|0|0|0", {"1|q|1|T\\ok.bmp|1"}, "1|1|1|1|1|1"}};
    ASSERT_TRUE(Wait([&] { return window->Button3->isVisible(); }));
    Click(window->Button3);
    ASSERT_TRUE(Wait([&] { return window->Connect2Server->isVisible(); }));
    ASSERT_TRUE(StartTesting());
    EXPECT_TRUE(window->Image1->ShowsMissing());
}

// client.ini's PICTURELIMIT bounds a picture reply: one of exactly that size is shown, a longer one is
// given up as soon as it passes the bound, whether the server closes after it or not.
TEST_F(Station, PictureRepliesBeyondTheLimitAreGivenUpAtOnce) {
    WriteFileBytes(NativeToStored(dir.filePath(QStringLiteral("client.ini")).toStdString()),
                   "PICTURELIMIT=1\r\n");
    Open(dir.filePath(QStringLiteral("client.ini")));
    // Far beyond the wait of this test: a picture given up early is not given up by the timeout.
    window->SetTimings(1000, 1000, 600000);
    const QByteArray gif = MakeGif(Picture(10, 10, Qt::red));
    constexpr qsizetype Limit = 1 << 20;
    server.Pictures["T\\fits.gif"] = gif + QByteArray(Limit - gif.size(), '\0');
    server.Pictures["T\\over.gif"] = gif + QByteArray(Limit + 1 - gif.size(), '\0');
    server.Pictures["T\\open.gif"] = gif + QByteArray(4 * Limit, '\0');
    server.PicturesLeftOpen.insert("T\\open.gif");
    server.Tests = {{"1|0|0|0", {"1|q|1|T\\fits.gif|0|2|T\\over.gif|1|T\\open.gif|1"}, "1|1|1|1|1|1"}};
    ASSERT_TRUE(StartTesting());
    EXPECT_FALSE(window->Image1->ShowsMissing());
    EXPECT_TRUE(window->Pool->Rows.ChoiceImages[1]->ShowsMissing());
    EXPECT_TRUE(window->Pool->Rows.ChoiceImages[2]->ShowsMissing());
    EXPECT_EQ(window->StatusText(),
              U("Не удалось загрузить рисунок ") + QStringLiteral("T\\over.gif, T\\open.gif"));
}

TEST_F(Station, PerQuestionLimitSendsTheAnswerAfterAPause) {
    // "2|2|2|0" gives a limit of 2 seconds for each question, counted down at 20 ms per tick.
    window->SetTimings(20, 1000, 10000);
    server.Tests = {{"2|2|2|0", {"1|q|0|\\|0|2|a|0|b|0", "1|q|0|\\|3|3|a|0|b|0|c|0"}, "1|1|1|1|1|1"}};
    ASSERT_TRUE(StartTesting());
    EXPECT_TRUE(window->TimeGroupBox->isVisible());
    EXPECT_EQ(window->TimeGroupBox->title(), U("Оставшееся время на вопрос"));
    ClickCheck(window->Pool->Rows.ChoiceRows[2].Check);

    // At 00:00:00 the station beeps and waits a second, deaf to input, before it sends.
    ASSERT_TRUE(Wait([&] { return window->TimeLeftLabel->text() == QStringLiteral("00:00:00"); }));
    // At 00:00:00 the clock turns red, and during the second that follows the click on check 1 is
    // ignored, so "@01" goes as it stood.
    EXPECT_EQ(window->TimeLeftLabel->palette().color(QPalette::WindowText), QColor(255, 0, 0));
    ClickCheck(window->Pool->Rows.ChoiceRows[1].Check);
    EXPECT_FALSE(window->Pool->Rows.ChoiceRows[1].Check->isChecked());
    ASSERT_TRUE(WaitReceived(4));
    EXPECT_EQ(Last(), "@01");

    // Every question gets the full limit; an ordering question goes out as it stands.
    ASSERT_TRUE(WaitQuestion(2));
    Click(window->Pool->Rows.ChoiceRows[3].Text);
    ASSERT_TRUE(WaitReceived(5));
    // With element 3 alone given place 1, "@**A" goes out as it stands.
    EXPECT_EQ(Last(), "@**A");
    ASSERT_TRUE(Wait([&] { return window->Button3->isVisible(); }));
    // The clock is hidden on the results.
    EXPECT_FALSE(window->TimeGroupBox->isVisible());
}

TEST_F(Station, WholeTestLimitEndsTheTestWithoutPrefix) {
    window->SetTimings(5, 1000, 10000);
    server.Tests = {{"3|1|1|0", {"1|q|0|\\|1", "1|q|0|\\|1", "1|q|0|\\|1"}, "0|3|0|1|2|3"}};
    ASSERT_TRUE(StartTesting());
    EXPECT_EQ(window->TimeGroupBox->title(), U("Оставшееся время на тест"));
    EXPECT_EQ(window->TimeLeftLabel->text(), QStringLiteral("00:01:00"));
    Type(window->Pool->Typed->ContinueEdit, QStringLiteral("first"));
    ASSERT_TRUE(Wait([&] { return window->TimeLeftLabel->text() <= QStringLiteral("00:00:50"); }));
    Click(window->Button2);
    // The clock is read at the moment of the click, to be compared while no question is shown.
    const QString stopped = window->TimeLeftLabel->text();
    ASSERT_TRUE(WaitReceived(4));
    EXPECT_EQ(Last(), "@first");
    // The count pauses while no question is shown and goes on from there.
    EXPECT_EQ(window->TimeLeftLabel->text(), stopped);
    ASSERT_TRUE(WaitQuestion(2));
    EXPECT_LE(window->TimeLeftLabel->text(), stopped);
    Type(window->Pool->Typed->ContinueEdit, QStringLiteral("late"));
    // When the whole test's minute runs out, the examinee is told so and the typed text goes
    // without '@'. The server then ends the test with its result at once.
    ASSERT_TRUE(Wait([&] { return seam->Informed.contains(U("Время на тест истекло!")); }));
    ASSERT_TRUE(WaitReceived(5));
    EXPECT_EQ(Last(), "late");
    ASSERT_TRUE(Wait([&] { return window->Button3->isVisible(); }));
    EXPECT_EQ(window->Label6->text(),
              U("Верных ответов - 0 из 3\nБаллы - 0 из 3\nПроцент - 0%\nОценка - не зачтено"));
}

TEST_F(Station, ExitAsksOnlyDuringATest) {
    server.Tests = {{"1|0|0|0", {"1|q|0|\\|1"}, "1|1|1|1|1|1"}};
    window->N4->trigger();
    // The station's box is the console's but for the caption.
    const AboutBoxView about = ReadAboutBox(seam->Informed.last());
    EXPECT_EQ(about.caption, U("Тестирующая система [клиент - сетевая версия]"));
    EXPECT_EQ(about.rows, QStringList({U("Авторы :|разработчики тестирующей системы"),
                                       U("Версия :|") + QLatin1String(TS_VERSION), U("Дата :|28.05.2003")}));

    ASSERT_TRUE(StartTesting());
    window->N3->trigger();
    // Exit during a test asks first, and the window stays open.
    EXPECT_EQ(seam->Asked, QStringList{U("Вы хотите выйти и прервать прохождение теста ?")});
    QTest::qWait(20);
    EXPECT_TRUE(window->isVisible());
    ASSERT_TRUE(Answer("@"));
    ASSERT_TRUE(Wait([&] { return window->Button3->isVisible(); }));
    window->N3->trigger();
    // After the results, exit asks nothing and the window closes.
    EXPECT_EQ(seam->Asked.size(), 1);
    EXPECT_FALSE(window->isVisible());
}

TEST(SetWrappedText, KeepsEveryLineEachFittingTheLabelAndTellsTheirHeight) {
    QLabel label;
    label.resize(120, 32);
    const QFontMetrics metrics(label.font());
    // The height returned is the label's lines times the font's line spacing plus 4: one line
    // gives lineSpacing + 4.
    EXPECT_EQ(SetWrappedText(&label, QStringLiteral("short")), metrics.lineSpacing() + 4);
    EXPECT_EQ(label.text(), QStringLiteral("short"));

    const QString text = QString(QStringLiteral("abcdefghij ")).repeated(20).trimmed();
    const int height = SetWrappedText(&label, text);
    const QStringList lines = label.text().split('\n');
    EXPECT_GT(lines.size(), 5) << "no line is dropped";
    EXPECT_EQ(height, static_cast<int>(lines.size()) * metrics.lineSpacing() + 4);
    EXPECT_EQ(lines.join(QLatin1Char(' ')), text);
    // Every line, plus the 4-pixel margin, fits the 120-pixel label, the text is broken only at
    // blanks, and no tooltip is set.
    for (const QString& line : lines)
        EXPECT_LE(metrics.horizontalAdvance(line) + 4, 120) << line.toStdString();
    EXPECT_TRUE(label.toolTip().isEmpty());
}

} // namespace
