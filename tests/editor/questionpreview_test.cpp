#include "cipher.h"
#include "cp1251.h"
#include "fakeserver.h"
#include "mainwindow.h"
#include "poolwidgets.h"
#include "questionpreview.h"
#include "questionview.h"
#include "recordingseam.h"
#include "sentquestion.h"
#include "storedpath.h"
#include "testfile.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <numeric>

using client::QuestionView;

namespace {

QString U(const char* utf8) {
    return QString::fromUtf8(utf8);
}

const QString DemoTests = QStringLiteral(DEMO_DIR "/Tests");

std::unique_ptr<TestStore> Geography() {
    auto store = std::make_unique<TestStore>();
    const std::string path = NativeToStored((DemoTests + "/geography.tst").toStdString());
    LoadTest(*store, 1, path, TestReadContext{CipherKey::BuiltIn(), nullptr, {}, nullptr});
    (*store)[1].TestPath = path; // as a run's loader sets it
    return store;
}

QImage DemoPicture(const char* name) {
    QFile file(DemoTests + '/' + QLatin1String(name));
    return file.open(QIODevice::ReadOnly) ? client::DecodePicture(file.readAll()) : QImage();
}

QString PictureText(const client::PictureBox* box) {
    if (box->ShowsMissing())
        return QStringLiteral("missing");
    const QImage& picture = box->Picture();
    return QStringLiteral("%1x%2 %3")
        .arg(picture.width())
        .arg(picture.height())
        .arg(qHash(QByteArrayView(picture.constBits(), picture.sizeInBytes())));
}

/// What a question view shows: each control in sight, with its text, title or picture. The surface of
/// the matching links is left out: it draws nothing until a link is made.
std::vector<std::string> Drawn(const QuestionView* view) {
    std::vector<std::string> drawn;
    for (const QWidget* w : view->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(view) || w == view->Pool->Matching->PaintBox1)
            continue;
        QString shown;
        if (const auto* label = qobject_cast<const QLabel*>(w))
            shown = label->text();
        else if (const auto* box = qobject_cast<const QGroupBox*>(w))
            shown = box->title();
        else if (const auto* picture = qobject_cast<const client::PictureBox*>(w))
            shown = PictureText(picture);
        drawn.push_back((w->objectName() + QStringLiteral(": ") + shown).toStdString());
    }
    return drawn;
}

/// The preview at the designed size of the station's question area, where it is drawn unscaled.
std::unique_ptr<QuestionPreview> OpenPreview() {
    auto preview = std::make_unique<QuestionPreview>();
    preview->resize(client::QuestionArea.size());
    preview->show();
    return preview;
}

/// A station that has taken one question message from the scripted server, in a window of the designed
/// size, where it is drawn unscaled.
class StationShowing {
  public:
    StationShowing(const std::string& message, const std::map<std::string, QByteArray>& pictures) {
        m_server.Pictures = pictures;
        m_server.Tests = {{"1|0|0|0", {message}, "1|1|1|1|1|1"}};
        window = std::make_unique<client::TMainWindow>(
            std::make_unique<RecordingSeam>(), NativeToStored(m_dir.filePath("client.ini").toStdString()));
        window->SetServer(QStringLiteral("127.0.0.1"), m_server.DialoguePort(), m_server.PicturePort());
        window->show();
        window->showNormal();
        window->resize(808, 640);
        QTest::mouseClick(window->Connect2Server, Qt::LeftButton);
        if (!QTest::qWaitFor([&] { return window->ChoovakName->isVisible(); }, 5000))
            return;
        window->ChoovakName->setText(QStringLiteral("Teacher"));
        QTest::mouseClick(window->Button1, Qt::LeftButton);
        shown = QTest::qWaitFor(
            [&] {
                return window->GroupBox1->isVisible() && window->Button4->isEnabled() &&
                       window->GroupBox1->width() == 481;
            },
            5000);
    }

    std::unique_ptr<client::TMainWindow> window;
    bool shown = false;

  private:
    QTemporaryDir m_dir;
    FakeServer m_server;
};

struct KindCase {
    int question;
    const char* task;
    const char* control; // a control the kind shows, with its text or picture
    const char* text;
    const char* picture;
};

TEST(QuestionPreview, ShowsEachKindAsTheStationShowsTheSameMessage) {
    const auto store = Geography();
    const TestSlot& test = (*store)[1];
    const KindCase cases[] = {
        {1, "Укажите верные варианты", "ChoiceRows[2].Text", "Бразилия", nullptr},
        {2, "Укажите верные варианты", "ChoiceImages[3]", nullptr, "flag_italy.gif"},
        {5, "Впишите верное продолжение", "ContinueEdit", nullptr, nullptr},
        {10, "Установите соответствие", "LeftImages[1]", nullptr, "flag_germany.gif"},
        {10, "Установите соответствие", "RightRows[5].Text", "Нидерланды", nullptr},
        // The items in their stored order: the server's shuffle is no part of the preview.
        {11, "Расположите элементы в правильном порядке", "ChoiceRows[6].Text", "Австралия", nullptr},
    };
    const auto preview = OpenPreview();
    for (const KindCase& c : cases) {
        preview->Show(test, c.question);
        const QuestionView* view = preview->Question;
        EXPECT_EQ(view->GroupBox1->title(), U(c.task)) << c.question;
        const QWidget* control = view->findChild<QWidget*>(QLatin1String(c.control));
        ASSERT_NE(control, nullptr) << c.control;
        EXPECT_TRUE(control->isVisible()) << c.control;
        if (c.text) {
            EXPECT_EQ(static_cast<const QLabel*>(control)->text(), U(c.text)) << c.control;
        }
        if (c.picture) {
            EXPECT_EQ(static_cast<const client::PictureBox*>(control)->Picture(), DemoPicture(c.picture))
                << c.control;
        }

        TItemOrder naturalOrder;
        std::iota(naturalOrder.begin(), naturalOrder.end(), 0);
        std::string message = ComposeQuestionMessage(test, test.Questions[c.question], naturalOrder);
        message.resize(message.size() - 2);
        std::map<std::string, QByteArray> pictures;
        std::vector<std::string> names;
        client::TQuestion parsed;
        client::ParseQuestion(message, parsed, names);
        for (const std::string& name : names) {
            QFile file(DisplayPath(name));
            ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name;
            pictures[name] = file.readAll();
        }
        StationShowing station(message, pictures);
        ASSERT_TRUE(station.shown) << c.question;
        EXPECT_EQ(Drawn(view), Drawn(station.window->Question)) << c.question;
    }
}

TEST(QuestionPreview, PicturesComeFromThePictureDirectoryAndAMissingOneShowsTheFailedFrame) {
    const auto store = Geography();
    QTemporaryDir elsewhere;
    // Another flag under the question's name: the picture shown tells where it was read.
    ASSERT_TRUE(QFile::copy(DemoTests + "/flag_italy.gif", elsewhere.filePath("flag_brazil.gif")));
    const auto preview = OpenPreview();
    const client::PictureBox* questionPicture = preview->Question->Image1;
    const client::PictureBox* firstFlag = preview->Question->Pool->Matching->LeftImages[1];

    preview->SetPictureDirectory(elsewhere.path());
    preview->Show((*store)[1], 1);
    EXPECT_EQ(questionPicture->Picture(), DemoPicture("flag_italy.gif"));
    preview->Show((*store)[1], 10);
    EXPECT_TRUE(firstFlag->isVisible());
    EXPECT_TRUE(firstFlag->ShowsMissing());

    // Without a directory of their own, the pictures lie beside the test.
    preview->SetPictureDirectory(QString());
    preview->Show((*store)[1], 10);
    EXPECT_EQ(firstFlag->Picture(), DemoPicture("flag_germany.gif"));
}

TEST(QuestionPreview, AnswersAreBuiltAsAtTheStationAndShowReplacesTheQuestion) {
    const auto store = Geography();
    TestSlot& test = (*store)[1];
    const auto preview = OpenPreview();
    const QuestionView* view = preview->Question;
    const auto fresh = OpenPreview();

    preview->Show(test, 1);
    QCheckBox* second = view->Pool->Rows.ChoiceRows[2].Check;
    QTest::mouseClick(second, Qt::LeftButton, {}, QPoint(6, second->height() / 2));
    EXPECT_EQ(view->Label8->text(), QStringLiteral("2 "));
    EXPECT_EQ(view->Pool->AnswerBody(), "0100");

    // Each question shows as in a preview that showed nothing before: no picture, row or tick stays.
    for (const int question : {10, 11, 1, 5}) {
        preview->Show(test, question);
        fresh->Show(test, question);
        EXPECT_EQ(Drawn(view), Drawn(fresh->Question)) << question;
        EXPECT_EQ(view->Pool->AnswerBody(), fresh->Question->Pool->AnswerBody()) << question;
    }

    // A question beyond the test, and one that a station could not read, show none.
    test.Questions[2].TextLines = {ToCp1251("Флаг | какой страны?")};
    for (const int question : {13, 2}) {
        preview->Show(test, 1);
        preview->Show(test, question);
        EXPECT_FALSE(view->QuestionText->isVisible()) << question;
        EXPECT_FALSE(view->GroupBox1->isVisible()) << question;
    }
}

TEST(QuestionPreview, FocusStaysWhereTheTeacherHasIt) {
    const auto store = Geography();
    QWidget editor;
    auto* list = new QLineEdit(&editor);
    auto* preview = new QuestionPreview(&editor);
    preview->setGeometry(QRect(QPoint(0, 40), client::QuestionArea.size()));
    editor.resize(800, 520);
    editor.show();
    editor.activateWindow();
    list->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->hasFocus(); }, 5000));
    preview->Show((*store)[1], 5);
    EXPECT_TRUE(preview->Question->Pool->Typed->ContinueEdit->isVisible());
    EXPECT_TRUE(list->hasFocus());
}

} // namespace

namespace {

// A station of the designed size draws an 80×60 picture at its own size in the 250×250 box; a preview
// twice as large draws it as that station does, twice as large, not at 80×60 in a box of 500.
TEST(QuestionPreview, APictureTakesThePartOfItsBoxItTakesAtAStationOfTheDesignedSize) {
    QTemporaryDir dir;
    QImage small(80, 60, QImage::Format_RGB32);
    small.fill(Qt::red);
    QFile file(dir.filePath(QStringLiteral("small.gif")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(MakeGif(small));
    file.close();
    TestSlot test;
    test.TestPath = NativeToStored(dir.filePath(QStringLiteral("t.tst")).toStdString());
    test.QuestionCount = 1;
    test.Questions.resize(2);
    TQuestion& question = test.Questions[1];
    question.TextLines = {"Q"};
    question.HasPicture = 1;
    question.Picture = "small.gif";
    question.Kind = QuestionKind::Typed;

    QuestionPreview preview;
    preview.resize(client::QuestionArea.size() * 2);
    preview.show();
    preview.Show(test, 1);
    client::PictureBox* box = preview.Question->Image1;
    ASSERT_EQ(box->width(), 500);
    EXPECT_EQ(box->DrawnRect(box->size()).size(), QSize(160, 120));
    const QImage grab = box->grab().toImage();
    EXPECT_EQ(grab.pixelColor(150, 110), QColor(Qt::red));
    EXPECT_NE(grab.pixelColor(170, 130), QColor(Qt::red));
}

} // namespace
