#pragma once

// The fixtures of the end-to-end tests: a run of two tests started by the real run controller in a
// temporary directory, the station's real window pointed at its ports, and a proxy between them that
// cuts connections as a pulled cable does.

#include "cuttingproxy.h"
#include "fakeserver.h"
#include "mainwindow.h"
#include "poolwidgets.h"
#include "recordingseam.h"
#include "runeventspy.h"
#include "testfilewriter.h"

#include "picturelibrary.h"
#include "runcontroller.h"
#include "serverconfig.h"
#include "teststore.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

// Failures show texts as text, not as UTF-16 units.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

inline constexpr int WaitMs = 10000;

inline QString U(const char* utf8) {
    return QString::fromUtf8(utf8);
}

inline bool Wait(const std::function<bool()>& condition) {
    return QTest::qWaitFor(condition, WaitMs);
}

// A picture with a frame of another colour, so that an image cut or shifted on the way differs.
inline QImage Framed(int width, int height, QColor fill, QColor frame) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(fill);
    QPainter painter(&image);
    painter.setPen(frame);
    painter.drawRect(0, 0, width - 1, height - 1);
    return image;
}

inline const QImage& FlagPicture() {
    static const QImage image = Framed(64, 48, Qt::red, Qt::white);
    return image;
}
inline const QImage& RedPicture() {
    static const QImage image = Framed(40, 30, Qt::red, Qt::black);
    return image;
}
inline const QImage& GreenPicture() {
    static const QImage image = Framed(40, 30, Qt::green, Qt::black);
    return image;
}
inline const QImage& TwoPicture() {
    static const QImage image = Framed(50, 32, Qt::blue, Qt::yellow);
    return image;
}

inline bool SamePicture(const QImage& shown, const QImage& source) {
    return !shown.isNull() && shown.convertToFormat(QImage::Format_RGB32) == source;
}

inline std::vector<std::string> Join(std::vector<std::string> lines, const std::vector<std::string>& more) {
    lines.insert(lines.end(), more.begin(), more.end());
    return lines;
}

// "Флаги": two setting blocks, the second chosen; a choice question with a picture of its own and
// two picture variants (weight 2), and a matching question (weight 3).
inline std::vector<std::string> FlagsTest() {
    return Join(
        {"PROGRAMVERSION=1", "TESTTHEME=Флаги",    "SCOUNT=2",   "SDEFAULT=1",    "[s]",
         "NAME=Пробная",     "EACHTYPE=1,1,1,1,1", "BALL=2",     "SIST=50",       "TIMETYPE=1",
         "TIMENUM=1",        "SHOWQRESULTS=0",     "[s]",        "NAME=Зачётная", "EACHTYPE=1,2,3,4,5",
         "BALL=5",           "SIST=40,60,75,90",   "TIMETYPE=0", "TIMENUM=0",     "SHOWQRESULTS=1",
         "PASSCHANGE=a",     "PASSQUIT=b",         "QUESTIONS=2"},
        {"[q]",
         "DIFFICULTY=1",
         "LINES=2",
         "T=Какие рисунки того же цвета,",
         "T=что и флаг?",
         "P=1",
         "F=flag.gif",
         "K=0",
         "N=4",
         "A=1red.gif",
         "A=0Синий",
         "A=1green.gif",
         "A=0Красный",
         "C=1",
         "C=0",
         "C=0",
         "C=1",
         "[q]",
         "DIFFICULTY=2",
         "LINES=1",
         "T=Сопоставьте страны и столицы",
         "P=0",
         "F=",
         "K=2",
         "L=Страна",
         "R=Столица",
         "N=3",
         "A=0Россия",
         "A=0Франция",
         "A=0Япония",
         "N=3",
         "A=0Токио",
         "A=0Москва",
         "A=0Париж",
         "M=2",
         "M=3",
         "M=1"});
}

// "Слова": a typed question (weight 1) and an ordering question with a picture element (weight 4);
// ten minutes for each question, three grades.
inline std::vector<std::string> WordsTest() {
    return Join({"PROGRAMVERSION=1", "TESTTHEME=Слова", "SCOUNT=1", "SDEFAULT=1", "[s]", "NAME=Основная",
                 "EACHTYPE=1,2,3,4,5", "BALL=3", "SIST=50,85", "TIMETYPE=2", "TIMENUM=600", "SHOWQRESULTS=0",
                 "PASSCHANGE=a", "PASSQUIT=b", "QUESTIONS=2"},
                {"[q]", "DIFFICULTY=0", "LINES=1", "T=Столица Франции", "P=0", "F=", "K=1", "A=Париж", "[q]",
                 "DIFFICULTY=3", "LINES=1", "T=Расположите по возрастанию", "P=0", "F=", "K=3", "N=3",
                 "A=0один", "A=1two.gif", "A=0три"});
}

class Testing : public ::testing::Test {
  protected:
    virtual std::vector<std::string> FirstTest() const { return FlagsTest(); }
    virtual int32_t FirstTestBlock() const { return 2; }
    /// Whether the run answers stations that look for it: not unless the test is about that, so that
    /// the network around the test hears nothing of it.
    virtual bool Discovers() const { return false; }

    void SetUp() override {
        ASSERT_TRUE(ws.isValid());
        m_previousDir = QDir::currentPath();
        ASSERT_TRUE(QDir(ws.path()).mkpath(QStringLiteral("Work")));
        ASSERT_TRUE(QDir(ws.path()).mkpath(QStringLiteral("Tests")));
        ASSERT_TRUE(QDir::setCurrent(ws.path()));
        WritePicture("Tests/flag.gif", FlagPicture());
        WritePicture("Tests/red.gif", RedPicture());
        WritePicture("Tests/green.gif", GreenPicture());
        WritePicture("Tests/two.gif", TwoPicture());
        (*store)[1].TestPath = WriteTestFile(ws, "Tests/flags.tst", FirstTest());
        (*store)[1].ChosenSetting = FirstTestBlock();
        (*store)[2].TestPath = WriteTestFile(ws, "Tests/words.tst", WordsTest());
        (*store)[2].ChosenSetting = 1;

        config.Key = FixtureKey();
        config.DialoguePort = 0;
        config.PicturePort = 0;
        config.Discovery = Discovers();
        controller = std::make_unique<RunController>(*store, pictures, config);
        // A run that answers stations looking for it does so on the loopback only: a test sends
        // nothing to the network the machine is on.
        controller->SetDiscoveryAddress(QHostAddress(QHostAddress::LocalHost));
        controller->SetTestingName(ToCp1251("Итоговая"));
        QObject::connect(controller.get(), &RunController::Happened, [](const RunEvent& event) {
            if (event.What == RunEvent::Kind::LoadFailed || event.What == RunEvent::Kind::Error)
                ADD_FAILURE() << event.Text;
        });
        controller->Start(2, true);
        ASSERT_TRUE(Wait([this] { return controller->State() == RunController::RunState::Running; }));

        // The station's own settings file points it at the ports the run has bound.
        WriteFileBytes("client.ini",
                       "; station of the end-to-end test\r\nSERVERHOST=127.0.0.1\r\nSERVERPORTS=" +
                           std::to_string(controller->DialoguePort()) + ", " +
                           std::to_string(controller->PicturePort()) + "\r\n");
        seam = new RecordingSeam;
        window = std::make_unique<client::TMainWindow>(std::unique_ptr<client::MessageSeam>(seam));
        window->show();
    }

    void TearDown() override {
        window.reset();
        controller.reset();
        QDir::setCurrent(m_previousDir);
    }

    void WritePicture(const char* name, const QImage& image) const {
        const QByteArray gif = MakeGif(image);
        WriteFileBytes(NativeToStored(ws.filePath(QString::fromUtf8(name)).toStdString()), gif.toStdString());
    }

    QByteArray ReadWorkFile(const QString& name) const {
        QFile file(ws.filePath(QStringLiteral("Work/") + name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

    static void Click(QWidget* widget, QPoint pos = QPoint()) {
        QTest::mouseClick(widget, Qt::LeftButton, {}, pos);
    }
    static void ClickCheck(QCheckBox* box) { Click(box, QPoint(6, box->height() / 2)); }

    // One key event per character: keyClicks cannot type Cyrillic.
    static void Type(QWidget* widget, const QString& text) {
        for (QChar ch : text) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
            QApplication::sendEvent(widget, &press);
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(ch));
            QApplication::sendEvent(widget, &release);
        }
    }

    // Links a left item to a right item the way a mouse does: press, move over, release there.
    void Link(int left, int right) const {
        QPushButton* from = window->Pool->Matching->LeftRows[left].Button;
        QPushButton* to = window->Pool->Matching->RightRows[right].Button;
        QTest::mousePress(from, Qt::LeftButton, {}, from->rect().center());
        QTest::mouseMove(from, from->mapFromGlobal(to->mapToGlobal(to->rect().center())));
        QTest::mouseRelease(to, Qt::LeftButton, {}, to->rect().center());
    }

    bool WaitQuestion(int number) const {
        return Wait([&] {
            return window->GroupBox1->isVisible() && window->Button4->isEnabled() &&
                   window->Label2->text().startsWith(U("Вопрос ") + QString::number(number) + ' ');
        });
    }

    bool WaitResult() const {
        return Wait([&] { return window->Button3->isVisible(); });
    }

    // The row of the item whose shown text is the given one, 0 when none is.
    static int RowOf(const std::array<client::MatchingPanel::TMatchRow, Limits::MaxItems + 1>& rows,
                     int count, const char* text) {
        for (int i = 1; i <= count; ++i)
            if (rows[i].Text->isVisible() && rows[i].Text->text() == U(text))
                return i;
        return 0;
    }

    bool ShownQuestionStarts(const char* text) const {
        return window->QuestionText->text().startsWith(U(text));
    }

    // The choice question, answered right: the red picture variant and the text "Красный".
    void AnswerColours() const {
        EXPECT_EQ(window->QuestionText->text(), U("Какие рисунки того же цвета,\nчто и флаг?\n"));
        EXPECT_EQ(window->GroupBox1->title(), U("Укажите верные варианты"));
        EXPECT_TRUE(SamePicture(window->Image1->Picture(), FlagPicture()));
        EXPECT_FALSE(window->Image1->ShowsMissing());
        EXPECT_TRUE(window->Pool->Rows.ChoiceImages[1]->isVisible());
        EXPECT_FALSE(window->Pool->Rows.ChoiceRows[1].Text->isVisible());
        EXPECT_TRUE(SamePicture(window->Pool->Rows.ChoiceImages[1]->Picture(), RedPicture()));
        EXPECT_TRUE(SamePicture(window->Pool->Rows.ChoiceImages[3]->Picture(), GreenPicture()));
        EXPECT_EQ(window->Pool->Rows.ChoiceRows[2].Text->text(), U("Синий"));
        EXPECT_EQ(window->Pool->Rows.ChoiceRows[4].Text->text(), U("Красный"));
        EXPECT_FALSE(window->Pool->Rows.ChoiceRows[5].Check->isVisible());
        Click(window->Pool->Rows.ChoiceImages[1]);
        ClickCheck(window->Pool->Rows.ChoiceRows[4].Check);
        EXPECT_EQ(window->Label8->text(), QStringLiteral("1 4 "));
    }

    // The matching question, answered wrong: Франция and Япония get each other's capitals.
    void AnswerCapitals() const {
        EXPECT_EQ(window->GroupBox1->title(), U("Установите соответствие"));
        EXPECT_EQ(window->Pool->Matching->Header1->text(), U("Страна"));
        EXPECT_EQ(window->Pool->Matching->Header2->text(), U("Столица"));
        const auto& left = window->Pool->Matching->LeftRows;
        const auto& right = window->Pool->Matching->RightRows;
        const std::pair<const char*, const char*> links[] = {
            {"Россия", "Москва"}, {"Франция", "Токио"}, {"Япония", "Париж"}};
        for (const auto& [country, capital] : links) {
            const int l = RowOf(left, 3, country);
            const int r = RowOf(right, 3, capital);
            ASSERT_TRUE(l > 0 && r > 0) << country << " " << capital;
            Link(l, r);
        }
        EXPECT_EQ(window->Label8->text(), QStringLiteral("A2 B1 C3 "));
    }

    // The typed question, answered wrong.
    void AnswerCapitalOfFrance() const {
        EXPECT_EQ(window->GroupBox1->title(), U("Впишите верное продолжение"));
        EXPECT_TRUE(window->Pool->Typed->ContinueEdit->hasFocus());
        Type(window->Pool->Typed->ContinueEdit, U("Лион"));
        EXPECT_EQ(window->Label8->text(), U("Лион"));
    }

    // The ordering question, answered right: один, the picture of two, три, whatever order they came in.
    void AnswerOrder() const {
        EXPECT_EQ(window->GroupBox1->title(), U("Расположите элементы в правильном порядке"));
        std::map<int, QWidget*> byPlace;
        for (int i = 1; i <= 3; ++i) {
            if (window->Pool->Rows.ChoiceImages[i]->isVisible()) {
                EXPECT_TRUE(SamePicture(window->Pool->Rows.ChoiceImages[i]->Picture(), TwoPicture()));
                byPlace[2] = window->Pool->Rows.ChoiceImages[i];
            } else if (window->Pool->Rows.ChoiceRows[i].Text->text() == U("один")) {
                byPlace[1] = window->Pool->Rows.ChoiceRows[i].Text;
            } else if (window->Pool->Rows.ChoiceRows[i].Text->text() == U("три")) {
                byPlace[3] = window->Pool->Rows.ChoiceRows[i].Text;
            }
        }
        ASSERT_EQ(byPlace.size(), 3u);
        EXPECT_FALSE(window->Pool->Rows.ChoiceRows[4].Text->isVisible());
        for (const auto& [place, element] : byPlace) {
            EXPECT_FALSE(window->Button2->isEnabled());
            Click(element);
        }
        EXPECT_TRUE(window->Button2->isEnabled());
    }

    // Both questions of a test, in the order the server asks them, then "Дальше" on each.
    void TakeTest(const std::function<void()>& first, const char* firstText,
                  const std::function<void()>& second) {
        for (int number = 1; number <= 2; ++number) {
            ASSERT_TRUE(WaitQuestion(number)) << number;
            EXPECT_EQ(window->Label2->text(), U("Вопрос ") + QString::number(number) + U(" из 2"));
            if (ShownQuestionStarts(firstText))
                first();
            else
                second();
            Click(window->Button2);
        }
    }

    QTemporaryDir ws;
    ServerConfig config;
    std::unique_ptr<TestStore> store = std::make_unique<TestStore>();
    PictureLibrary pictures;
    std::unique_ptr<RunController> controller;
    RecordingSeam* seam = nullptr;
    std::unique_ptr<client::TMainWindow> window;

  private:
    QString m_previousDir;
};
