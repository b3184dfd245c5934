/*
 * Runs the examinee's station window: it builds designed controls, scales them with the window,
 * and turns StationDialogue steps into screens. Socket signals, button clicks and timers each call
 * into m_dialogue, and Apply takes the StationStep it returns: it shows the screen, sends any
 * line, sets the reply wait and may close the socket. A question's pictures are fetched first,
 * with dialogue lines held until PicturesFetched shows the question and starts its time. During an
 * outage the central widget is disabled and the question is covered, until a step leaves the
 * dialogue no longer suspended.
 */
#include "mainwindow.h"

#include "abouttext.h"
#include "cp1251.h"
#include "designlayout.h"
#include "dialoguesocket.h"
#include "messageseam.h"
#include "picturefetch.h"
#include "poolwidgets.h"
#include "questionview.h"
#include "serverchoice.h"
#include "serverfinder.h"
#include "serveroffers.h"
#include "stationalive.h"
#include "stationnotice.h"

#include <QApplication>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenuBar>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QStatusBar>
#include <QTimer>
#include <algorithm>
#include <cmath>

namespace client {

namespace {

// Titles of the window; the End screen switches to LocalTitle, and any later start or themes
// screen sets NetworkTitle again.
const char* const NetworkTitle = "Тестирующая система [клиент - сетевая версия]";
const char* const LocalTitle = "Тестирующая система [клиент - локальная версия]";
const char* const ConnectionLost = "К сожалению соединение с сервером утеряно!";
const char* const NoConnection = "Нет соединения";
const char* const TestingFinished = "Тестирование завершено";
const char* const RunStopping = "Тестирование завершается, новые участники не принимаются";
const char* const NoReply = "Сервер не отвечает";
const char* const Reconnecting = "Связь с сервером потеряна. Восстанавливаем соединение…";
const char* const ResumePending =
    "Экзаменатор решает, продолжить ли тестирование под этим именем. Подождите…";

// NextTest's right edge and top as designed; it grows to the left.
constexpr int NextTestRight = 785;
constexpr int NextTestTop = 480;
constexpr int StatusHeight = 19;
// Labels that grow with their text stop this far from the designed client area's edges.
constexpr int EdgeMargin = 15;
// GrowingLabel gives a label its width up to here; Label2 at x = 360 may grow to 785 - 360 = 425
// design pixels.
constexpr int RightEdge = 800 - EdgeMargin;
// Each Ctrl+plus or Ctrl+minus scales the question's and the answers' texts by this much.
constexpr double ZoomStep = 1.125;
// Starting from 1, the tenth Ctrl+plus would give about 3.25 and is held at 3. The sixth
// Ctrl+minus would give about 0.49 and is held at 0.5.
constexpr double ZoomMin = 0.5;
constexpr double ZoomMax = 3.0;

// The literals are UTF-8 source text; this only converts them and does not translate.
QString Tr(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// The input events that eventFilter swallows while input is blocked after a question's time runs
// out.
bool IsInputEvent(QEvent::Type type) {
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Wheel:
        return true;
    default:
        return false;
    }
}

/// A growing label at a designed corner, up to the right edge of the designed area.
QLabel* GrowingLabel(QWidget* parent, const char* name, const QString& text, QPoint at, const QFont& font) {
    return AutoLabel(parent, QLatin1String(name), text, at, RightEdge - at.x(), font);
}

} // namespace

// A null seam falls back to message boxes. The settings are read after every control exists, and
// any error they give is shown only when the window is first shown.
TMainWindow::TMainWindow(std::unique_ptr<MessageSeam> seam, const std::string& settingsPath, QWidget* parent)
    : QMainWindow(parent), m_seam(seam ? std::move(seam) : std::make_unique<BoxMessageSeam>()),
      m_fetch(new PictureFetch(this)) {
    setObjectName(QStringLiteral("MainWindow"));
    const QFont designFont = DesignFont(font());
    setFont(designFont);
    setWindowTitle(Tr(NetworkTitle));
    // The normal size is the designed 808 wide; the window then opens maximized, and Rescale fits
    // the design to whatever size results.
    resize(808, 580);
    setWindowState(Qt::WindowMaximized);

    auto* fileMenu = menuBar()->addMenu(Tr("Файл"));
    fileMenu->addSeparator();
    N3 = fileMenu->addAction(Tr("Выход"));
    N3->setObjectName(QStringLiteral("N3"));
    auto* helpMenu = menuBar()->addMenu(Tr("?"));
    N4 = helpMenu->addAction(Tr("О программе"));
    N4->setObjectName(QStringLiteral("N4"));
    connect(N3, &QAction::triggered, this, &TMainWindow::N3Click);
    connect(N4, &QAction::triggered, this, &TMainWindow::N4Click);
    // Ctrl with the = key zooms in as well as the standard ZoomIn keys.
    for (const QKeySequence& keys :
         {QKeySequence(QKeySequence::ZoomIn), QKeySequence(Qt::CTRL | Qt::Key_Equal)})
        connect(new QShortcut(keys, this), &QShortcut::activated, this, [this] { ZoomTexts(ZoomStep); });
    connect(new QShortcut(QKeySequence::ZoomOut, this), &QShortcut::activated, this,
            [this] { ZoomTexts(1 / ZoomStep); });

    // A label of our own holds the status text: the bar's temporary message is wiped by menu hovers.
    StatusBar1 = new QLabel(Tr(NoConnection));
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    statusBar()->addWidget(StatusBar1, 1);
    // This is the design height before any scaling; Rescale sets it again as 19 times the factor.
    statusBar()->setFixedHeight(StatusHeight);

    auto* c = new QWidget(this);
    SetDesignFont(c, designFont);
    setCentralWidget(c);
    // The filter on the central widget lets eventFilter rescale on each resize of the client area.
    c->installEventFilter(this);

    // Connect2Server, Button1 and Button3 share one designed box, and the screens show only one of
    // them at a time.
    Connect2Server = Place(new QPushButton(Tr("Начать тестирование"), c), "Connect2Server",
                           QRect(248, 440, 313, 25), true);
    Connect2Server->setAutoDefault(true); // Enter on it starts

    Label1 = GrowingLabel(c, "Label1", Tr("Введите ваше имя и фамилию"), QPoint(248, 328), designFont);
    ChoovakName = Place(new QLineEdit(c), "ChoovakName", QRect(248, 344, 313, 21), false);
    Button1 =
        Place(new QPushButton(Tr("Начать тестирование"), c), "Button1", QRect(248, 440, 313, 25), false);
    // The themes, centred and wrapped; a font too large for them all shrinks.
    Label10 =
        Place(new QLabel(c), "Label10", QRect(EdgeMargin, 48, DesignWidth - 2 * EdgeMargin, 272), false);
    Label10->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    Label10->setWordWrap(true);
    SetDesignFont(Label10, Sized(designFont, 19));

    Label2 = GrowingLabel(c, "Label2", Tr("Вопрос"), QPoint(360, 16), designFont);
    Question = new QuestionView(c);
    // The view covers the whole window: the window's own controls lie above it.
    Question->lower();
    // The question's controls go by their names in the window too.
    static_cast<QuestionControls&>(*this) = *Question;
    Button2 = Place(new QPushButton(Tr("Дальше"), c), "Button2", QRect(520, 472, 265, 33), false);
    // Over the question's text, answer controls, picture and buttons; its header and time stay in sight.
    PauseCover = Place(new QLabel(Tr("Пауза"), c), "PauseCover", QuestionArea, false);
    PauseCover->setAlignment(Qt::AlignCenter);
    PauseCover->setWordWrap(true);
    PauseCover->setFrameShape(QFrame::Box);
    SetDesignFont(PauseCover, Sized(designFont, 48, true));
    // The background is filled so the cover hides the controls beneath it, not just frames them.
    PauseCover->setAutoFillBackground(true);
    Notice = new StationNotice(c);
    TimeGroupBox = Place(new QGroupBox(Tr("Оставшееся время на вопрос"), c), "TimeGroupBox",
                         QRect(616, -1, 169, 30), false);
    SetDesignFont(TimeGroupBox, designFont);
    // The title is shrunk again in StartTestTime each time it changes between test and question.
    ShrinkToFit(TimeGroupBox);
    // Wider to the left than designed (69,14 42×13), so that the bold digits fit any face.
    TimeLeftLabel = Place(new QLabel(TimeGroupBox), "TimeLeftLabel", QRect(41, 14, 70, 13), true);
    // Its own font, bold: a title that shrinks leaves the time as large as designed.
    SetDesignFont(TimeLeftLabel, Sized(designFont, 11, true));
    TimeLeftLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    // The captions shrink to their boxes, and the name and result beside them grow from x = 264.
    Label3 = FittedLabel(c, "Label3", Tr("Тестировался : "), QRect(24, 40, 226, 37), Sized(designFont, 32));
    Label3->setWordWrap(true);
    Label5 = GrowingLabel(c, "Label5", QString(), QPoint(264, 40), Sized(designFont, 32, false, true));
    Label4 = FittedLabel(c, "Label4", Tr("Результат :"), QRect(78, 110, 163, 37), Sized(designFont, 32));
    Label6 = GrowingLabel(c, "Label6", QString(), QPoint(264, 110), Sized(designFont, 32, false, true));
    // Right-aligned: it grows to the left, up to the margin at the left edge.
    NextTest = AutoLabel(c, QStringLiteral("NextTest"), QString(), QPoint(713, NextTestTop),
                         NextTestRight - EdgeMargin, Sized(designFont, 16, true));
    // PlaceNextTest moves it so that its right edge, not its corner, sits at NextTestRight scaled.
    NextTest->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Button3 = Place(new QPushButton(Tr("OK"), c), "Button3", QRect(248, 440, 313, 25), false);

    connect(Connect2Server, &QPushButton::clicked, this, &TMainWindow::Connect2ServerClick);
    connect(Button1, &QPushButton::clicked, this, &TMainWindow::Button1Click);
    connect(ChoovakName, &QLineEdit::returnPressed, this, &TMainWindow::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TMainWindow::Button2Click);
    connect(Button3, &QPushButton::clicked, this, &TMainWindow::Button3Click);
    // Button2 follows whether the answer is complete; ShowPause also disables it while the
    // question is covered.
    connect(Pool, &AnswerPool::CompleteChanged, Button2, &QPushButton::setEnabled);
    // Focus moves to Button2 once an answer is filled, so Enter then sends it.
    connect(Pool, &AnswerPool::AnswerFilled, Button2, [this] { Button2->setFocus(); });

    ClientSocket = new DialogueSocket(this);
    // The window owns the StationAlive object as its Qt parent and keeps no pointer to it.
    new StationAlive(m_dialogue, *ClientSocket, this);
    ClientSocket->setObjectName(QStringLiteral("ClientSocket"));
    connect(ClientSocket, &DialogueSocket::Connecting, this, &TMainWindow::ClientSocketConnecting);
    connect(ClientSocket, &DialogueSocket::Connected, this, &TMainWindow::ClientSocketConnect);
    connect(ClientSocket, &DialogueSocket::LineReceived, this, &TMainWindow::ClientSocketRead);
    connect(ClientSocket, &DialogueSocket::Overflowed, this, [this] { Apply(m_dialogue.Overflowed()); });
    connect(ClientSocket, &DialogueSocket::Lost, this, [this] { ClientSocketDisconnect(); });
    // Lost and Unanswered both end in ClientSocketDisconnect; only Unanswered asks the dialogue
    // for its ServerSilent step.
    connect(ClientSocket, &DialogueSocket::Unanswered, this, [this] { ClientSocketDisconnect(true); });
    connect(ClientSocket, &DialogueSocket::ErrorOccurred, this, &TMainWindow::ClientSocketError);
    // Failed shows the socket's text and then applies the dialogue's connection-lost step.
    connect(ClientSocket, &DialogueSocket::Failed, this, [this](const QString& text) {
        ClientSocketError(text);
        Apply(m_dialogue.ConnectionLost());
    });
    connect(m_fetch, &PictureFetch::Finished, this, &TMainWindow::PicturesFetched);

    StationFinder = new ServerFinder(this);
    StationFinder->setObjectName(QStringLiteral("StationFinder"));
    connect(StationFinder, &ServerFinder::Found, this, &TMainWindow::ServersFound);
    connect(StationFinder, &ServerFinder::NoneFound, this, [this] {
        SetStatus(Tr("Сервер не найден. Продолжаем поиск…"));
        Notice->Tell(StationNotice::Reason::Search, StatusText());
    });

    TestTime = new QTimer(this);
    TestTime->setObjectName(QStringLiteral("TestTime"));
    // A tick of one second by default; SetTimings can change it.
    TestTime->setInterval(1000);
    connect(TestTime, &QTimer::timeout, this, &TMainWindow::TestTimeTimer);

    m_outageClock = new QTimer(this);
    // Ticks each second during an outage so the status shows the time since the loss.
    m_outageClock->setInterval(1000);
    connect(m_outageClock, &QTimer::timeout, this, &TMainWindow::ShowOutage);

    m_settings = ReadClientSettings(settingsPath, m_settingsError);
    // Whether Connect2ServerClick searches the network, or opens the configured host, follows from
    // the host in the settings; SetServer turns the search off.
    m_findServer = LooksForServer(m_settings.ServerHost);
    // MiB are turned into bytes in 64 bits: 5 gives 5 << 20 = 5242880.
    m_fetch->SetLimit(qint64{m_settings.PictureLimitMiB} << 20);
}

TMainWindow::~TMainWindow() {
    // SetInputBlocked may have left its application-wide filter installed.
    qApp->removeEventFilter(this);
}

const QFont& TMainWindow::TextFont() const {
    return Question->TextFont();
}

const QFont& TMainWindow::VarsFont() const {
    return Question->VarsFont();
}

void TMainWindow::SetServer(const QString& host, quint16 dialoguePort, quint16 picturePort) {
    m_findServer = false;
    m_settings.ServerHost = QStringToCp1251(host);
    m_settings.ServerPort = dialoguePort;
    m_settings.PicturePort = picturePort;
}

void TMainWindow::SetTimings(int tickMs, int expiryPauseMs, int pictureTimeoutMs) {
    TestTime->setInterval(tickMs);
    m_expiryPauseMs = expiryPauseMs;
    m_fetch->SetTimeout(pictureTimeoutMs);
}

void TMainWindow::SetSilenceLimit(int ms) {
    ClientSocket->SetReplyBound(ms);
}

QString TMainWindow::StatusText() const {
    return StatusBar1->text();
}

// The status gets the verdict on the previous answer appended, if the dialogue has one.
QString TMainWindow::WithVerdict(const QString& status) const {
    switch (m_dialogue.LastVerdict()) {
    case StationDialogue::Verdict::Right:
        return status + Tr(" — ответ на предыдущий вопрос верный");
    case StationDialogue::Verdict::Wrong:
        return status + Tr(" — ответ на предыдущий вопрос неверный");
    case StationDialogue::Verdict::None:
        break;
    }
    return status;
}

void TMainWindow::SetStatus(const QString& text) {
    StatusBar1->setText(text);
    Q_EMIT StatusChanged(text);
}

void TMainWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // FormShow runs only on the first show, since it sets m_poolBuilt.
    if (m_poolBuilt)
        return;
    FormShow();
    if (!m_settingsError.empty())
        m_seam->Inform(this, QMessageBox::Critical, Tr(NetworkTitle), QString::fromStdString(m_settingsError),
                       {});
}

void TMainWindow::FormShow() {
    m_poolBuilt = true;
    // The question's controls are built here, after the settings are read, rather than in the
    // constructor.
    Question->Build(m_settings);
    // Button4 belongs to the question's controls; Tab from it goes to Button2.
    setTabOrder(Button4, Button2);
    // Scaling once here places the new pool at the window's present size.
    Rescale();
    Connect2Server->setFocus();
}

void TMainWindow::Rescale() {
    // The designed client area and its status bar fill the window as far as one factor allows; width
    // left over is shared on both sides, height left over stays below, as in the designed window.
    const QSize area(centralWidget()->width(), centralWidget()->height() + statusBar()->height());
    // The factor is the smaller of the two ratios. With a client area of 1400 by 800 including the
    // bar, it is 800 / 527 ≈ 1.518, the bar becomes 29 high, and the origin's x is (1400 − 808 ×
    // 1.518) / 2 ≈ 86.
    const double factor = std::min(static_cast<double>(area.width()) / DesignWidth,
                                   static_cast<double>(area.height()) / (DesignHeight + StatusHeight));
    // A client area with no size yet gives a zero factor, and scaling waits for a later resize.
    if (factor <= 0)
        return;
    const int statusHeight = static_cast<int>(std::lround(StatusHeight * factor));
    statusBar()->setFixedHeight(statusHeight);
    // The status label lies outside the central widget, so ScaleDesign does not reach it and it is
    // scaled here.
    StatusBar1->setFont(ScaledFont(font(), factor));
    m_origin = QPoint(static_cast<int>((area.width() - DesignWidth * factor) / 2), 0);
    ScaleDesign(centralWidget(), factor, m_origin, m_textZoom);
    // Rewrap needs the new widths from ScaleDesign, and PlaceNextTest needs NextTest's scaled
    // width, so both come after it.
    Question->Rewrap();
    PlaceNextTest();
}

void TMainWindow::ZoomTexts(double step) {
    // The zoom is clamped before Rescale applies it to the zoomed fonts.
    m_textZoom = std::clamp(m_textZoom * step, ZoomMin, ZoomMax);
    Rescale();
}

// ---------------------------------------------------------------------------------------------
// Screens of the dialogue

void TMainWindow::Apply(const StationStep& step) {
    // Any change of screen ends a notice about waiting for the examiner, such as ResumePending's.
    if (step.Screen != StationScreen::Unchanged)
        Notice->End(StationNotice::Reason::Examiner);
    ShowScreen(step.Screen);
    // The outage ends here only once the step has left the dialogue no longer suspended, after its
    // screen is shown.
    if (!m_dialogue.Suspended())
        EndOutage();
    if (!step.Send.empty())
        ClientSocket->Send(step.Send);
    // Every step sets the reply wait anew on both the socket and the notice, so a step that owes
    // no reply clears it.
    ClientSocket->AwaitReply(m_dialogue.ReplyOwed());
    Notice->AwaitReply(m_dialogue.ReplyOwed());
    // Closing is the step's last act, after its line and the reply wait.
    if (step.Close)
        ClientSocket->Abort();
}

void TMainWindow::ShowScreen(StationScreen screen) {
    const auto hideResult = [this] {
        SetVisible({Button3, Label3, Label4, Label5, Label6, NextTest}, false);
    };
    switch (screen) {
    case StationScreen::Unchanged:
        break;
    case StationScreen::Start:
    // RunStopping shows the start screen; ClientSocketDisconnect gives it its own status.
    case StationScreen::RunStopping:
        OfferNewStart();
        break;
    case StationScreen::Restart:
        hideResult();
        setWindowTitle(Tr(NetworkTitle));
        ShowStartButton();
        break;
    case StationScreen::NameEntry:
        ShowThemes();
        break;
    case StationScreen::NameMissing:
        // Only a message: the name screen stays for another try.
        m_seam->Inform(this, QMessageBox::NoIcon, Tr(NetworkTitle),
                       Tr("Пожалуйста, введите ваше имя и фамилию"), {});
        break;
    case StationScreen::NameSent:
        SetVisible({Button1, Label1, ChoovakName, Label10}, false);
        ShowQuestionPanels(false);
        break;
    case StationScreen::ResumePending:
        // The screen stays as the name left it; the wait may take minutes and has no bound.
        SetStatus(Tr(ResumePending));
        Notice->Tell(StationNotice::Reason::Examiner, StatusText());
        break;
    case StationScreen::Question:
        // A resume may go on in another test than the one shown: the time's header follows each question.
        StartTestTime();
        // The last question's pictures are dropped before the new ones load; the question itself
        // is shown in PicturesFetched.
        FreePictures();
        SetStatus(Tr("Загружается вопрос ") + QString::number(m_dialogue.QuestionNo()));
        FetchPictures();
        break;
    case StationScreen::AnswerSent:
        ResetQuestion();
        break;
    case StationScreen::Result:
        FreePictures();
        TimeGroupBox->hide();
        ShowResults();
        break;
    case StationScreen::NextTestAsked:
        hideResult();
        break;
    case StationScreen::End:
        hideResult();
        ChoovakName->clear();
        setWindowTitle(Tr(LocalTitle));
        ShowStartButton();
        break;
    case StationScreen::ProtocolError:
        // The timer stops, input unblocks and any picture fetch is cancelled before the question
        // is cleared.
        SetStatus(Tr(ProtocolErrorText));
        StopInteraction();
        FreePictures();
        ResetQuestion();
        TimeGroupBox->hide();
        break;
    case StationScreen::ConnectionLost:
        m_seam->Inform(this, QMessageBox::NoIcon, Tr(NetworkTitle), Tr(ConnectionLost), {});
        ResetQuestion();
        TimeGroupBox->hide();
        ShowStartButton();
        break;
    case StationScreen::Reconnect:
        // Reconnect reopens at once; Reconnecting covers the question as an outage and reopens
        // later.
        ClientSocket->ReopenNow();
        break;
    case StationScreen::Reconnecting:
        BeginOutage();
        // Shown at once, so the status reads the outage time before the first clock tick.
        ShowOutage();
        ClientSocket->ReopenLater();
        break;
    case StationScreen::Resumed:
        // The status the screen had before the loss.
        if (m_dialogue.ResultShown()) {
            SetStatus(Tr("Результаты тестирования"));
            break;
        }
        SetStatus(Tr("Вопрос ") + QString::number(m_dialogue.QuestionNo()));
        // "Дальше" may have been pressed as the connection went: the question is open again, unless a
        // pause that began before the loss still covers it.
        ShowPause();
        StartQuestionTime();
        break;
    case StationScreen::Paused:
        // The tick stops for a pause; Continued starts it again only if the dialogue's time is
        // running.
        TestTime->stop();
        ShowPause();
        break;
    case StationScreen::Continued:
        ShowPause();
        // An answer typed in ContinueEdit gets the focus back after the pause.
        if (Pool->Typed->ContinueEdit->isVisible())
            Pool->Typed->ContinueEdit->setFocus();
        if (m_dialogue.Time().Running())
            TestTime->start();
        break;
    case StationScreen::MoreTime:
        ShowTimeLeft(m_dialogue.Time().SecondsLeft());
        break;
    case StationScreen::Finishing:
        // An expiry under way finds the question closed and sends nothing.
        TestTime->stop();
        ResetQuestion();
        break;
    }
}

void TMainWindow::StopInteraction() {
    // Called on every disconnect and on a protocol error, so no expiry or picture reply outlives
    // the connection.
    TestTime->stop();
    SetInputBlocked(false);
    m_fetch->Cancel();
}

void TMainWindow::OfferNewStart() {
    SetVisible({Label10, Label1, ChoovakName, Button1}, false);
    ShowStartButton();
}

void TMainWindow::ShowStartButton() {
    Connect2Server->show();
    Connect2Server->setFocus();
}

void TMainWindow::Connect2ServerClick() {
    // Any earlier connection is dropped before the dialogue starts anew.
    ClientSocket->Abort();
    Connect2Server->hide();
    m_dialogue.Start();
    if (!m_findServer) {
        OpenConnection();
        return;
    }
    // Each testing asks anew: the server of the last one may be gone, another one started.
    SetStatus(Tr("Поиск сервера в сети…"));
    // The search is given the dialogue port from the settings.
    StationFinder->Start(static_cast<quint16>(m_settings.ServerPort));
}

void TMainWindow::ServersFound(const std::vector<DiscoveryOffer>& offers) {
    Notice->End(StationNotice::Reason::Search);
    // A single offer is used at once; several open a chooser, and dismissing it returns to the
    // start button.
    if (offers.size() == 1) {
        UseServer(offers.front());
        return;
    }
    auto* choice = new ServerChoice(offers, this);
    // The chooser deletes itself once closed, chosen or not.
    choice->setAttribute(Qt::WA_DeleteOnClose);
    connect(choice, &ServerChoice::Chosen, this, &TMainWindow::UseServer);
    connect(choice, &QDialog::rejected, this, [this] {
        SetStatus(Tr(NoConnection));
        ShowStartButton();
    });
    choice->open();
}

void TMainWindow::UseServer(const DiscoveryOffer& offer) {
    // The chosen offer replaces the settings' host and ports, so the picture fetch later uses its
    // picture port.
    m_settings.ServerHost = offer.Address;
    m_settings.ServerPort = offer.DialoguePort;
    m_settings.PicturePort = offer.PicturePort;
    OpenConnection();
}

void TMainWindow::OpenConnection() {
    Notice->End(StationNotice::Reason::Search);
    ClientSocket->Open(Cp1251ToQString(m_settings.ServerHost), static_cast<quint16>(m_settings.ServerPort));
}

void TMainWindow::ClientSocketConnecting() {
    // During an outage its own status, with the time since the loss, stays.
    if (!m_outage.isValid())
        SetStatus(Tr("Пытаемся соединиться с сервером..."));
}

void TMainWindow::ClientSocketConnect() {
    if (!m_outage.isValid())
        SetStatus(Tr("Соединение установлено"));
    m_dialogue.Connected();
}

void TMainWindow::ClientSocketRead(const std::string& line) {
    Apply(m_dialogue.processmessage(line));
}

void TMainWindow::ClientSocketDisconnect(bool unanswered) {
    StopInteraction();
    // Unanswered means the server fell silent while a reply was owed; otherwise the connection was
    // lost.
    const StationStep step = unanswered ? m_dialogue.ServerSilent() : m_dialogue.ConnectionLost();
    Apply(step);
    // While suspended, ShowOutage keeps the status, and the lines below would overwrite it.
    if (m_dialogue.Suspended())
        return;
    // The close after the last result ends the testing; it is no fault of the connection.
    if (unanswered)
        SetStatus(Tr(NoReply));
    else if (step.Screen == StationScreen::RunStopping)
        SetStatus(Tr(RunStopping));
    else
        SetStatus(Tr(m_dialogue.TestingOver() ? TestingFinished : NoConnection));
}

// ---------------------------------------------------------------------------------------------
// Outage

void TMainWindow::BeginOutage() {
    // Only the first loss starts the timer, so repeated failed reopenings keep counting from the
    // first loss.
    if (m_outage.isValid())
        return;
    m_outage.start();
    // The input stops, and the question is covered as in a pause: the server counts an outage beyond
    // its grace, and an outage is no time to think the question over.
    centralWidget()->setEnabled(false);
    ShowPause();
    m_outageClock->start();
}

void TMainWindow::ShowOutage() {
    // Milliseconds are truncated to whole seconds: 65400 ms shows as 65 seconds.
    const auto seconds = static_cast<int32_t>(m_outage.elapsed() / 1000);
    SetStatus(Tr(Reconnecting) + QLatin1Char(' ') + QString::fromStdString(FormatTimeLeft(seconds)));
    Notice->Tell(StationNotice::Reason::Outage, StatusText());
}

void TMainWindow::EndOutage() {
    if (!m_outage.isValid())
        return;
    m_outage.invalidate();
    m_outageClock->stop();
    Notice->End(StationNotice::Reason::Outage);
    // Reopening attempts stop once the dialogue is back.
    ClientSocket->StopReopening();
    centralWidget()->setEnabled(true);
}

void TMainWindow::ClientSocketError(const QString& text) {
    SetStatus(text);
}

void TMainWindow::ShowThemes() {
    Button1->show();
    Label1->show();
    Label10->setText(Shown(m_dialogue.ThemesText()));
    // Shrinking follows the new text, since the font must fit this particular list of themes.
    ShrinkToFit(Label10);
    Label10->show();
    ChoovakName->clear();
    ChoovakName->show();
    ChoovakName->setFocus();
    setWindowTitle(Tr(NetworkTitle));
}

void TMainWindow::Button1Click() {
    // The name goes to the dialogue in Windows-1251, and the dialogue's step decides the screen,
    // NameMissing included.
    Apply(m_dialogue.NameEntered(QStringToCp1251(ChoovakName->text())));
}

void TMainWindow::ShowResults() {
    const QString name = Cp1251ToQString(m_dialogue.ExamineeName());
    SetStatus(WithVerdict(Tr("Результаты тестирования")));
    Question->ShowPanels(false);
    SetVisible({Label2, Button2, PauseCover}, false);
    setWindowTitle(Tr("Результаты тестирования ") + name);
    SetFittedText(Label5, name);
    Button3->show();
    Button3->setFocus();
    SetVisible({Label3, Label4, Label5, Label6, NextTest}, true);
    SetFittedText(Label6, Shown(ResultText(m_dialogue.Result())));
    SetFittedText(NextTest, Shown(m_dialogue.NextTestText()));
    // NextTest's width depends on its new text, so it is placed again after the text is set.
    PlaceNextTest();
}

void TMainWindow::PlaceNextTest() {
    const double factor = DesignScaleOf(NextTest);
    // With a factor of 1.5, an origin at x = 0 and a width of 300, the label goes to x =
    // lround(1177.5) − 300 = 878 and y = 720.
    NextTest->move(m_origin.x() + static_cast<int>(std::lround(NextTestRight * factor)) - NextTest->width(),
                   m_origin.y() + static_cast<int>(std::lround(NextTestTop * factor)));
}

void TMainWindow::Button3Click() {
    Apply(m_dialogue.ResultAcknowledged());
}

void TMainWindow::Button2Click() {
    // The dialogue refuses when the question is already closed, so a click, Enter and a time
    // expiry send at most one answer between them.
    if (!m_dialogue.CloseQuestion())
        return;
    TestTime->stop();
    Button2->setEnabled(false);
    // Input already queued still reaches the controls before the answer is read.
    QTimer::singleShot(0, this, [this] { Apply(m_dialogue.SendAnswer(Pool->AnswerBody())); });
}

void TMainWindow::N3Click() {
    // Outside a test the window closes at once; inside one the examinee must confirm.
    if (!m_dialogue.InTest()) {
        close();
        return;
    }
    // The reply may come after the window is gone, and the QPointer turns null in that case.
    QPointer<TMainWindow> self(this);
    m_seam->Ask(this, Tr("Внимание"), Tr("Вы хотите выйти и прервать прохождение теста ?"), [self](bool yes) {
        if (!self || !yes)
            return;
        self->Apply(self->m_dialogue.Leave());
        // The leave line is flushed before the window closes.
        self->ClientSocket->Flush();
        self->close();
    });
}

void TMainWindow::N4Click() {
    m_seam->Inform(this, QMessageBox::NoIcon, Tr(NetworkTitle), AboutText(Tr(NetworkTitle)), {});
}

// ---------------------------------------------------------------------------------------------
// Pictures and question presentation

void TMainWindow::FreePictures() {
    for (QImage& picture : m_pictures)
        picture = QImage();
}

void TMainWindow::FetchPictures() {
    const std::vector<std::string>& names = m_dialogue.PictureNames();
    // With no pictures, the question is shown at once through the same path, with empty lists.
    if (names.empty()) {
        PicturesFetched({}, {});
        return;
    }
    // Dialogue lines wait while the question's pictures load.
    ClientSocket->SetHeld(true);
    m_fetch->Start(Cp1251ToQString(m_settings.ServerHost), static_cast<quint16>(m_settings.PicturePort),
                   names);
}

void TMainWindow::PicturesFetched(const QList<QByteArray>& replies, const QList<bool>& complete) {
    QStringList missing;
    for (qsizetype i = 0; i < replies.size(); ++i) {
        // Pictures are numbered from 1, so reply i fills m_pictures[i + 1].
        QImage& picture = m_pictures[i + 1];
        // An incomplete reply, or one that does not decode, leaves a null image and its name is
        // listed as missing.
        picture = complete[i] ? DecodePicture(replies[i]) : QImage();
        if (picture.isNull()) {
            missing << Cp1251ToQString(m_dialogue.PictureNames()[i]);
        }
    }
    StartQuestion(m_dialogue.QuestionNo(), m_dialogue.QuestionTotal(), m_dialogue.ExamineeName());
    StartQuestionTime();
    // This status replaces the "Вопрос N" status that StartQuestion set.
    if (!missing.isEmpty())
        SetStatus(Tr("Не удалось загрузить рисунок ") + missing.join(QStringLiteral(", ")));
    // Held dialogue lines are released only after the question and its time are shown.
    ClientSocket->SetHeld(false);
}

void TMainWindow::StartQuestion(int32_t number, int32_t total, const std::string& name) {
    ShowQuestionPanels(true);
    SetStatus(WithVerdict(Tr("Вопрос ") + QString::number(number)));
    ShowQuestion(number, total, name);
    // ShowPause comes last, so a pause already in force covers the new question.
    m_dialogue.QuestionShown();
    ShowPause();
}

void TMainWindow::ShowQuestion(int32_t number, int32_t total, const std::string& name) {
    Button2->setEnabled(true);
    const QString header = Tr("Вопрос ") + QString::number(number) + Tr(" из ") + QString::number(total);
    SetFittedText(Label2, header);
    setWindowTitle(Tr("Тестируется ") + Cp1251ToQString(name) + QStringLiteral(": ") + header);
    Question->Show(m_dialogue.Question(), m_pictures);
}

void TMainWindow::ResetQuestion() {
    Question->Clear();
    ShowQuestionPanels(false);
}

void TMainWindow::ShowQuestionPanels(bool visible) {
    Question->ShowPanels(visible);
    SetVisible({Label2, Button2}, visible);
    Button2->setEnabled(visible);
    if (!visible)
        PauseCover->hide();
}

void TMainWindow::ShowPause() {
    // The answer built so far stays in the controls, out of reach while the question is covered.
    const bool away = m_dialogue.Suspended();
    // The cover shows only while the question's text is shown, so a pause or outage on another
    // screen leaves it hidden.
    const bool covered = (m_dialogue.Paused() || away) && !QuestionText->isHidden();
    if (covered)
        Pool->CancelDrag();
    PauseCover->setText(away ? Tr(Reconnecting) : Tr("Пауза"));
    PauseCover->setVisible(covered);
    GroupBox1->setEnabled(!covered);
    Button4->setEnabled(!covered);
    // Button2 stays off while covered, and otherwise follows whether the answer is complete.
    Button2->setEnabled(!covered && Pool->AnswerComplete());
}

// ---------------------------------------------------------------------------------------------
// Input blocking and layout

void TMainWindow::keyPressEvent(QKeyEvent* event) {
    // Enter that no control took: "Дальше" once the answer may go, "OK" on a result.
    const int key = event->key();
    if (key != Qt::Key_Return && key != Qt::Key_Enter) {
        QMainWindow::keyPressEvent(event);
        return;
    }
    // Button2 goes first; Button3 is tried only when Button2 is hidden or disabled.
    if (Button2->isVisible() && Button2->isEnabled())
        Button2Click();
    else if (Button3->isVisible())
        Button3Click();
}

bool TMainWindow::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    // While blocked, input to any widget of this window is dropped; widgets in other windows still
    // get it.
    if (m_inputBlocked && IsInputEvent(type)) {
        const auto* w = qobject_cast<QWidget*>(watched);
        if (w && w->window() == this)
            return true;
    }
    // Each resize of the client area rescales the whole design.
    if (watched == centralWidget() && type == QEvent::Resize)
        Rescale();
    return QMainWindow::eventFilter(watched, event);
}

void TMainWindow::SetInputBlocked(bool blocked) {
    if (blocked) {
        Pool->CancelDrag();
        // The application-wide filter sees events of every child widget, not just the central one.
        qApp->installEventFilter(this);
    } else {
        qApp->removeEventFilter(this);
    }
    m_inputBlocked = blocked;
}

// ---------------------------------------------------------------------------------------------
// Time limits

void TMainWindow::StartTestTime() {
    const TimeLimits& time = m_dialogue.Time();
    // The box shows only for a limited time; its title then names the test or the question.
    TimeGroupBox->setVisible(time.Limited());
    if (time.Limited()) {
        TimeGroupBox->setTitle(Tr("Оставшееся время на ") + (time.WholeTest() ? Tr("тест") : Tr("вопрос")));
        ShrinkToFit(TimeGroupBox);
    }
}

void TMainWindow::StartQuestionTime() {
    const TimeLimits& time = m_dialogue.Time();
    if (!time.Limited())
        return;
    // The time is shown even when it is not running, for a question shown during a pause.
    ShowTimeLeft(time.SecondsLeft());
    // A question shown while the examiner's pause holds shows its time standing.
    if (time.Running())
        TestTime->start();
}

void TMainWindow::TestTimeTimer() {
    const TimeExpiry expiry = m_dialogue.TimeTick();
    ShowTimeLeft(m_dialogue.Time().SecondsLeft());
    // The label is repainted at once instead of waiting for the event loop.
    TimeLeftLabel->repaint();
    if (expiry == TimeExpiry::None)
        return;
    TestTime->stop();
    // When a question's time runs out, input is blocked for m_expiryPauseMs and the answer is then
    // sent as it stands. When the whole test's time runs out, the answer is sent only after the
    // message is acknowledged.
    if (expiry == TimeExpiry::Question) {
        QApplication::beep();
        SetInputBlocked(true);
        QTimer::singleShot(m_expiryPauseMs, this, [this] {
            SetInputBlocked(false);
            Button2Click();
        });
        return;
    }
    QPointer<TMainWindow> self(this);
    m_seam->Inform(this, QMessageBox::Information, Tr(NetworkTitle), Tr("Время на тест истекло!"), [self] {
        if (self)
            self->Button2Click();
    });
}

void TMainWindow::ShowTimeLeft(int32_t seconds) {
    QPalette palette = TimeLeftLabel->palette();
    // The time turns red once it reaches zero or goes below, and is black otherwise.
    palette.setColor(QPalette::WindowText, seconds <= 0 ? QColor(255, 0, 0) : QColor(0, 0, 0));
    TimeLeftLabel->setPalette(palette);
    TimeLeftLabel->setText(QString::fromStdString(FormatTimeLeft(seconds)));
}

} // namespace client
