// Writes screenshots of the station's screens against the scripted server:
//   QT_QPA_PLATFORM=offscreen client_screenshots <directory>
#include "cp1251.h"
#include "cuttingproxy.h"
#include "fakeserver.h"
#include "mainwindow.h"
#include "pictureview.h"
#include "poolwidgets.h"
#include "recordingseam.h"
#include "stationnotice.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTest>
#include <cstdio>
#include <functional>

using namespace client;

namespace {

// Server messages carry CP1251, so UTF-8 literals are converted before they go into replies.
std::string W(const char* utf8) {
    return ToCp1251(utf8);
}

// Draws a black-outlined shape, filled with colour, in the middle three quarters of a white image;
// for 240×200 the box is 180×150 at (30, 25).
QImage Drawing(int width, int height, QColor colour, bool circle) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setPen(QPen(Qt::black, 2));
    painter.setBrush(colour);
    const QRect box(width / 8, height / 8, width * 3 / 4, height * 3 / 4);
    if (circle)
        painter.drawEllipse(box);
    else
        painter.drawPolygon(
            QPolygon({QPoint(box.center().x(), box.top()), box.bottomRight(), box.bottomLeft()}));
    // The triangle's apex is at the top centre and its base along the bottom.
    return image;
}

// Polls up to five seconds; false means the screen never reached the condition and the caller
// gives up.
bool Wait(const std::function<bool()>& condition) {
    return QTest::qWaitFor(condition, 5000);
}

// Saves the window as out/client-NAME.png.
void Shoot(QWidget& window, const QDir& out, const char* name) {
    // The short wait lets pending layout and paint events run so the grab shows the current state.
    QTest::qWait(50);
    const QString path = out.filePath(QStringLiteral("client-%1.png").arg(QString::fromLatin1(name)));
    // A failed save is only reported, and the run goes on.
    if (!window.grab().save(path))
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
}

// Waits until question n is on the screen (and, when ready is asked for, "Дальше" can be pressed).
bool QuestionShown(TMainWindow& window, int n, bool ready) {
    // The trailing space after n keeps question 1 from matching "Вопрос 11".
    return Wait([&] {
        return window.GroupBox1->isVisible() && (!ready || window.Button4->isEnabled()) &&
               window.Label2->text().startsWith(QString::fromUtf8("Вопрос ") + QString::number(n) + ' ');
    });
}

// Each character goes in as its own key press carrying only text, so the widget sees typing rather
// than a set value.
void Type(QWidget* w, const QString& text) {
    for (QChar ch : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(w, &press);
    }
}

// The whole question at 1024×768: pictures fitted, one at its own size, a long text, eleven variants,
// a matching item taken by a click, and the wait for a reply held on its way.
bool WholeQuestions(const QDir& out) {
    // A server of its own, separate from main's, with pictures of very different sizes.
    FakeServer server;
    server.Pictures["Tests\\map.gif"] = MakeGif(Drawing(500, 200, QColor(0, 120, 220), false));
    server.Pictures["Tests\\tower.gif"] = MakeGif(Drawing(200, 400, QColor(160, 80, 0), false));
    server.Pictures["Tests\\coin.gif"] = MakeGif(Drawing(80, 60, QColor(230, 180, 0), true));
    // The leading 4 counts the four text lines appended below, each after a pipe.
    std::string text = "4";
    for (const char* line :
         {"Перед вами схема местности. Какие из предметов на рисунках справа и ниже отмечены на схеме?",
          "Схема составлена по описанию путешественника, который прошёл от реки до старой башни и дальше, "
          "к месту, где, по преданию, нашли клад. Рассмотрите схему целиком, от левого края до правого.",
          "Отметьте все верные варианты.", "Прочтите вопрос до конца, прокрутив его текст."})
        text += "|" + W(line);
    // Kind 0 with eleven answers, the most ParseQuestion accepts.
    std::string eleven = W("1|Выберите одиннадцатый вариант.|0|Tests\\|0|11");
    for (int i = 1; i <= 11; ++i)
        eleven += "|" + W("Вариант ") + std::to_string(i) + "|0";
    // The leading 4 of the header matches the four question messages that follow.
    server.Tests = {
        {"4|0|0|0",
         {text + "|1|Tests\\map.gif|0|3|Tests\\tower.gif|1|Tests\\coin.gif|1|" +
              W("Река, вдоль которой шёл путешественник до поворота к старой башне") + "|0",
          eleven,
          W("1|Соедините предметы с их названиями.|0|Tests\\|2|Предмет|Название|2|Tests\\tower.gif|1|"
            "Tests\\coin.gif|1|2|башня|0|монета|0"),
          W("1|Последний вопрос.|0|Tests\\|1")},
         "1|1|1|1|1|1"}};
    // Dialogue traffic passes through the proxy so its replies can be held later, while pictures
    // come straight from the picture port.
    CuttingProxy proxy(server.DialoguePort());
    TMainWindow window(std::make_unique<RecordingSeam>(), "client.ini");
    window.SetServer(QStringLiteral("127.0.0.1"), proxy.Port(), server.PicturePort());
    window.showNormal();
    window.resize(1024, 768);
    const auto shoot = [&](const char* name) { Shoot(window, out, name); };
    const auto question = [&](int n) { return QuestionShown(window, n, true); };
    QTest::mouseClick(window.Connect2Server, Qt::LeftButton);
    if (!Wait([&] { return window.ChoovakName->isVisible(); }))
        return false;
    window.ChoovakName->setText(QString::fromUtf8("Петрова Анна"));
    QTest::mouseClick(window.Button1, Qt::LeftButton);
    if (!question(1))
        return false;
    shoot("pictures");
    // Clicking the question picture opens FullPicture, and Escape closes it before moving on.
    QTest::mouseClick(window.Image1, Qt::LeftButton);
    shoot("picture-view");
    QTest::keyClick(window.FullPicture, Qt::Key_Escape);

    QTest::mouseClick(window.Button2, Qt::LeftButton);
    if (!question(2))
        return false;
    QTest::mouseClick(window.Pool->Rows.ChoiceRows[11].Check, Qt::LeftButton, {}, QPoint(6, 8));
    shoot("eleven");

    QTest::mouseClick(window.Button2, Qt::LeftButton);
    if (!question(3))
        return false;
    // Left 1 then right 1 makes a pair; left 2 is then only taken, so the shot shows an item
    // waiting for its partner.
    QTest::mouseClick(window.Pool->Matching->LeftRows[1].Button, Qt::LeftButton);
    QTest::mouseClick(window.Pool->Matching->RightRows[1].Button, Qt::LeftButton);
    QTest::mouseClick(window.Pool->Matching->LeftRows[2].Button, Qt::LeftButton);
    shoot("matching-click");

    // Holding the reply keeps Notice on screen long enough to shoot; releasing it lets question 4
    // arrive.
    proxy.Hold(true);
    QTest::mouseClick(window.Button2, Qt::LeftButton);
    if (!Wait([&] { return window.Notice->isVisible(); }))
        return false;
    shoot("waiting");
    proxy.Hold(false);
    return question(4);
}

} // namespace

// A wrong argument count exits with 2, and any step that times out exits with 1.
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: client_screenshots <directory>\n");
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));

    FakeServer server;
    server.Pictures["Tests\\sun.gif"] = MakeGif(Drawing(240, 200, QColor(255, 200, 0), true));
    server.Pictures["Tests\\tri.gif"] = MakeGif(Drawing(60, 32, QColor(0, 160, 0), false));
    server.Pictures["Tests\\disc.gif"] = MakeGif(Drawing(60, 32, QColor(200, 0, 0), true));
    server.ThemesReply = W("Астрономия|Геометрия|Русский язык");
    server.Tests = {
        {"4|2|90|0",
         {W("2|Какое из небесных тел изображено на рисунке?|Отметьте все верные "
            "варианты.|1|Tests\\sun.gif|0|4|"
            "Солнце|0|Звезда главной последовательности спектрального класса G, жёлтый карлик, вокруг "
            "которого обращаются восемь планет и множество малых тел|0|Tests\\tri.gif|1|Луна|0"),
          W("1|Продолжите фразу: «Земля вращается вокруг ...»|0|Tests\\|1"),
          W("1|Установите соответствие между фигурами и их "
            "названиями.|0|Tests\\|2|Название|Фигура|3|Треугольник|0|"
            "Круг|0|Квадрат|0|3|Tests\\disc.gif|1|Tests\\tri.gif|2|четыре равных стороны|0"),
          W("1|Расположите планеты по удалённости от "
            "Солнца.|0|Tests\\|3|4|Марс|0|Меркурий|0|Земля|0|Венера|0")},
         "7|9|3|4|5|4"},
        {"1|0|0|0", {"1|q|0|Tests\\|1"}, "1|1|1|1|1|1"},
        {"1|0|0|0", {"1|q|0|Tests\\|1"}, "1|1|1|1|1|1"},
    };

    auto* seam = new RecordingSeam;
    // The window takes ownership of the seam.
    TMainWindow window(std::unique_ptr<MessageSeam>(seam), "client.ini");
    window.SetServer(QStringLiteral("127.0.0.1"), server.DialoguePort(), server.PicturePort());
    // The designed size; one picture shows the layout scaled.
    window.showNormal();
    // Starts at the designed size; 368 grows it for the scaled shot, and 370 restores it before
    // going on.
    window.resize(808, 580);
    const auto shoot = [&](const char* name) { Shoot(window, out, name); };
    // Here only the question number is awaited, not an enabled "Дальше".
    const auto question = [&](int n) { return QuestionShown(window, n, false); };

    shoot("first-screen");
    QTest::mouseClick(window.Connect2Server, Qt::LeftButton);
    if (!Wait([&] { return window.ChoovakName->isVisible(); }))
        return 1;
    // Typed key by key so the name goes through the field's own input handling.
    Type(window.ChoovakName, QString::fromUtf8("Иванов Иван"));
    shoot("name-entry");

    QTest::mouseClick(window.Button1, Qt::LeftButton);
    if (!question(1))
        return 1;
    QTest::mouseClick(window.Pool->Rows.ChoiceRows[1].Check, Qt::LeftButton, {}, QPoint(6, 8));
    QTest::mouseClick(window.Pool->Rows.ChoiceRows[2].Check, Qt::LeftButton, {}, QPoint(6, 8));
    shoot("choice");
    window.resize(1212, 900);
    shoot("scaled");
    window.resize(808, 580);

    QTest::mouseClick(window.Button2, Qt::LeftButton);
    if (!question(2))
        return 1;
    Type(window.Pool->Typed->ContinueEdit, QString::fromUtf8("Солнца"));
    shoot("typed");

    QTest::mouseClick(window.Button2, Qt::LeftButton);
    if (!question(3))
        return 1;
    // Each pair is made by a drag. The press is on the left button, the move goes to the right
    // button's centre mapped into the left button's coordinates, and the release is on the right
    // button. This pairs left 1 with right 2 and left 2 with right 1.
    for (auto [l, r] : {std::pair{1, 2}, std::pair{2, 1}}) {
        QPushButton* from = window.Pool->Matching->LeftRows[l].Button;
        QPushButton* to = window.Pool->Matching->RightRows[r].Button;
        QTest::mousePress(from, Qt::LeftButton);
        QTest::mouseMove(from, from->mapFromGlobal(to->mapToGlobal(to->rect().center())));
        QTest::mouseRelease(to, Qt::LeftButton);
    }
    shoot("matching");

    QTest::mouseClick(window.Button2, Qt::LeftButton);
    if (!question(4))
        return 1;
    // Rows are picked by clicking their text: 2 and 4 here, 3 and 1 after the time-limit shot, so
    // all four are picked before the answer goes.
    for (int i : {2, 4})
        QTest::mouseClick(window.Pool->Rows.ChoiceRows[i].Text, Qt::LeftButton);
    shoot("ordering");

    // The 1.1-second wait outlasts the 1000 ms values set here, so the shot is taken after they
    // have run out.
    window.SetTimings(1000, 1000, 10000);
    QTest::qWait(1100);
    shoot("time-limit");

    for (int i : {3, 1})
        QTest::mouseClick(window.Pool->Rows.ChoiceRows[i].Text, Qt::LeftButton);
    QTest::mouseClick(window.Button2, Qt::LeftButton);
    // Button3 appearing marks the result screen.
    if (!Wait([&] { return window.Button3->isVisible(); }))
        return 1;
    shoot("result");
    // The exit code is 0 only if both this pass and the whole-question pass reach their last step.
    return WholeQuestions(out) ? 0 : 1;
}
