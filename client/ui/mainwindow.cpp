#include "mainwindow.h"

#include "cp1251.h"
#include "designlayout.h"
#include "dialoguesocket.h"
#include "messageseam.h"
#include "picturefetch.h"
#include "poolwidgets.h"
#include "serverchoice.h"
#include "serverfinder.h"
#include "serveroffers.h"

#include <QApplication>
#include <QGroupBox>
#include <QLineEdit>
#include <QMenuBar>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>

namespace client {

namespace {

const char* const NetworkTitle = "Тестирующая система [клиент - сетевая версия]";
const char* const LocalTitle = "Тестирующая система [клиент - локальная версия]";
const char* const ConnectionLost = "К сожалению соединение с сервером утеряно!";
const char* const NoConnection = "Нет соединения";
const char* const Reconnecting = "Связь с сервером потеряна. Восстанавливаем соединение…";
const char* const ResumePending =
    "Экзаменатор решает, продолжить ли тестирование под этим именем. Подождите…";

// The client area of the window as designed, above the status bar; NextTest keeps its distance
// to the right and bottom edges of it.
constexpr int DesignWidth = 800;
constexpr int DesignHeight = 508;
constexpr int NextTestRight = 785;
constexpr int NextTestTop = 480;

QString Tr(const char* utf8) {
    return QString::fromUtf8(utf8);
}

/// Windows-1251 text for a widget; CR LF line ends become the widget's line breaks.
QString Shown(const std::string& cp1251) {
    QString text = Cp1251ToQString(cp1251);
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    return text;
}

QFont Sized(QFont font, int pixels, bool bold = false, bool italic = false) {
    font.setPixelSize(pixels);
    font.setBold(bold);
    font.setItalic(italic);
    return font;
}

/// A font of the settings: no style, the platform's face and height unless the settings name them.
QFont SettingsFont(const std::string& face, int32_t points) {
    QFont font;
    font.setBold(false);
    font.setItalic(false);
    font.setUnderline(false);
    font.setStrikeOut(false);
    if (!face.empty())
        font.setFamily(Cp1251ToQString(face));
    if (points > 0)
        font.setPointSize(points);
    return font;
}

/// The task that the answer group box names for a kind of question; empty for no question.
QString AnswerTask(int32_t kind) {
    switch (kind) {
    case QuestionKind::Choice:
        return Tr("Укажите верные варианты");
    case QuestionKind::Typed:
        return Tr("Впишите верное продолжение");
    case QuestionKind::Matching:
        return Tr("Установите соответствие");
    case QuestionKind::Ordering:
        return Tr("Расположите элементы в правильном порядке");
    default:
        return {};
    }
}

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

void SetVisible(std::initializer_list<QWidget*> widgets, bool visible) {
    for (QWidget* w : widgets)
        w->setVisible(visible);
}

/// A label with a fixed caption in its designed box; where the platform's face is wider than the
/// designed one, the font shrinks until the caption fits.
QLabel* FittedLabel(QWidget* parent, const char* name, const QString& text, const QRect& box, QFont font) {
    while (font.pixelSize() > 6 && QFontMetrics(font).horizontalAdvance(text.trimmed()) > box.width())
        font.setPixelSize(font.pixelSize() - 1);
    auto* label = Place(new QLabel(text, parent), name, box, false);
    label->setFont(font);
    return label;
}

} // namespace

TMainWindow::TMainWindow(std::unique_ptr<MessageSeam> seam, const std::string& settingsPath, QWidget* parent)
    : QMainWindow(parent), m_seam(seam ? std::move(seam) : std::make_unique<BoxMessageSeam>()),
      m_fetch(new PictureFetch(this)) {
    setObjectName(QStringLiteral("MainWindow"));
    QFont designFont = font();
    designFont.setFamilies({QStringLiteral("MS Sans Serif"), designFont.family()});
    designFont.setPixelSize(11);
    setFont(designFont);
    setWindowTitle(Tr(NetworkTitle));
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

    // A label of our own holds the status text: the bar's temporary message is wiped by menu hovers.
    StatusBar1 = new QLabel(Tr(NoConnection));
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    statusBar()->addWidget(StatusBar1, 1);
    statusBar()->setFixedHeight(19);

    auto* c = new QWidget(this);
    c->resize(DesignWidth, DesignHeight);
    setCentralWidget(c);
    c->installEventFilter(this);

    Connect2Server = Place(new QPushButton(Tr("Начать тестирование"), c), "Connect2Server",
                           QRect(248, 440, 313, 25), true);

    Label1 = AutoLabel(c, "Label1", Tr("Введите ваше имя и фамилию"), QPoint(248, 328), designFont);
    ChoovakName = Place(new QLineEdit(c), "ChoovakName", QRect(248, 344, 313, 21), false);
    Button1 =
        Place(new QPushButton(Tr("Начать тестирование"), c), "Button1", QRect(248, 440, 313, 25), false);
    Label10 = AutoLabel(c, "Label10", QString(), QPoint(270, 48), Sized(designFont, 19));
    Label10->setAlignment(Qt::AlignCenter);

    Label2 = AutoLabel(c, "Label2", Tr("Вопрос"), QPoint(360, 16), designFont);
    QuestionText = Place(new QLabel(c), "QuestionText", QRect(16, 34, 769, 73), false);
    QuestionText->setFrameShape(QFrame::Box);
    QuestionText->setWordWrap(true);
    QuestionText->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QuestionText->setFont(Sized(designFont, 13));
    SetColors(QuestionText, 0xFFFFFF, 0);
    GroupBox1 = Place(new QGroupBox(Tr("Варианты ответа"), c), "GroupBox1", QRect(16, 112, 481, 393), false);
    Pool = new AnswerPool(GroupBox1);
    GroupBox2 = Place(new QGroupBox(Tr("Рисунок"), c), "GroupBox2", QRect(520, 112, 265, 273), false);
    Image1 = Place(new PictureBox(0, GroupBox2), "Image1", QRect(10, 16, 250, 250), true);
    Label9 = FittedLabel(c, "Label9", Tr("Ваш ответ :"), QRect(528, 400, 73, 16), Sized(designFont, 13));
    Label8 = Place(new QLabel(c), "Label8", QRect(608, 402, 178, 13), true);
    Button4 = Place(new QPushButton(Tr("Сбросить ответ"), c), "Button4", QRect(520, 432, 265, 33), false);
    Button2 = Place(new QPushButton(Tr("Дальше"), c), "Button2", QRect(520, 472, 265, 33), false);
    // Over the question's text, answer controls, picture and buttons; its header and time stay in sight.
    PauseCover = Place(new QLabel(Tr("Пауза"), c), "PauseCover", QRect(16, 34, 769, 471), false);
    PauseCover->setAlignment(Qt::AlignCenter);
    PauseCover->setFrameShape(QFrame::Box);
    PauseCover->setFont(Sized(designFont, 48, true));
    PauseCover->setAutoFillBackground(true);
    TimeGroupBox = Place(new QGroupBox(Tr("Оставшееся время на вопрос"), c), "TimeGroupBox",
                         QRect(616, -1, 169, 30), false);
    // Wider to the left than designed (69,14 42×13), so that the bold digits fit any face.
    TimeLeftLabel = Place(new QLabel(TimeGroupBox), "TimeLeftLabel", QRect(41, 14, 70, 13), true);
    TimeLeftLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    Label3 = FittedLabel(c, "Label3", Tr("Тестировался : "), QRect(24, 40, 226, 37), Sized(designFont, 32));
    Label3->setWordWrap(true);
    Label5 = AutoLabel(c, "Label5", QString(), QPoint(264, 40), Sized(designFont, 32, false, true));
    Label4 = FittedLabel(c, "Label4", Tr("Результат :"), QRect(78, 110, 163, 37), Sized(designFont, 32));
    Label6 = AutoLabel(c, "Label6", QString(), QPoint(264, 110), Sized(designFont, 32, false, true));
    NextTest = AutoLabel(c, "NextTest", QString(), QPoint(713, 480), Sized(designFont, 16, true));
    NextTest->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Button3 = Place(new QPushButton(Tr("OK"), c), "Button3", QRect(248, 440, 313, 25), false);

    connect(Connect2Server, &QPushButton::clicked, this, &TMainWindow::Connect2ServerClick);
    connect(Button1, &QPushButton::clicked, this, &TMainWindow::Button1Click);
    connect(ChoovakName, &QLineEdit::returnPressed, this, &TMainWindow::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TMainWindow::Button2Click);
    connect(Button3, &QPushButton::clicked, this, &TMainWindow::Button3Click);
    connect(Button4, &QPushButton::clicked, Pool, &AnswerPool::Button4Click);
    connect(Pool, &AnswerPool::EchoChanged, Label8, &QLabel::setText);
    connect(Pool, &AnswerPool::OrderComplete, Button2, &QPushButton::setEnabled);

    ClientSocket = new DialogueSocket(this);
    ClientSocket->setObjectName(QStringLiteral("ClientSocket"));
    connect(ClientSocket, &DialogueSocket::Connecting, this, &TMainWindow::ClientSocketConnecting);
    connect(ClientSocket, &DialogueSocket::Connected, this, &TMainWindow::ClientSocketConnect);
    connect(ClientSocket, &DialogueSocket::LineReceived, this, &TMainWindow::ClientSocketRead);
    connect(ClientSocket, &DialogueSocket::Overflowed, this, [this] { Apply(m_dialogue.Overflowed()); });
    connect(ClientSocket, &DialogueSocket::Lost, this, &TMainWindow::ClientSocketDisconnect);
    connect(ClientSocket, &DialogueSocket::ErrorOccurred, this, &TMainWindow::ClientSocketError);
    connect(ClientSocket, &DialogueSocket::Failed, this, [this](const QString& text) {
        ClientSocketError(text);
        Apply(m_dialogue.ConnectionLost());
    });
    connect(m_fetch, &PictureFetch::Finished, this, &TMainWindow::PicturesFetched);

    StationFinder = new ServerFinder(this);
    StationFinder->setObjectName(QStringLiteral("StationFinder"));
    connect(StationFinder, &ServerFinder::Found, this, &TMainWindow::ServersFound);
    connect(StationFinder, &ServerFinder::NoneFound, this,
            [this] { SetStatus(Tr("Сервер не найден. Продолжаем поиск…")); });

    TestTime = new QTimer(this);
    TestTime->setObjectName(QStringLiteral("TestTime"));
    TestTime->setInterval(1000);
    connect(TestTime, &QTimer::timeout, this, &TMainWindow::TestTimeTimer);

    m_outageClock = new QTimer(this);
    m_outageClock->setInterval(1000);
    connect(m_outageClock, &QTimer::timeout, this, &TMainWindow::ShowOutage);

    m_settings = ReadClientSettings(settingsPath, m_settingsError);
    m_findServer = LooksForServer(m_settings.ServerHost);
    FormCreate();
}

TMainWindow::~TMainWindow() {
    qApp->removeEventFilter(this);
}

void TMainWindow::FormCreate() {
    m_textFont = SettingsFont(m_settings.TextFontName, m_settings.TextFontSize);
    m_varsFont = SettingsFont(m_settings.VarsFontName, m_settings.VarsFontSize);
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

void TMainWindow::SetStatus(const QString& text) {
    StatusBar1->setText(text);
    Q_EMIT StatusChanged(text);
}

void TMainWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (m_poolBuilt)
        return;
    FormShow();
    if (!m_settingsError.empty())
        m_seam->Inform(this, QMessageBox::Critical, Tr(NetworkTitle), QString::fromStdString(m_settingsError),
                       {});
}

void TMainWindow::FormShow() {
    m_poolBuilt = true;
    Pool->Build(m_varsFont, m_settings.VarsBgColor, m_settings.VarsColor);
    QuestionText->setFont(m_textFont);
    SetColors(QuestionText, m_settings.TextBgColor, m_settings.TextColor);
}

// ---------------------------------------------------------------------------------------------
// Screens of the dialogue

void TMainWindow::Apply(const StationStep& step) {
    ShowScreen(step.Screen);
    if (!m_dialogue.Suspended())
        EndOutage();
    if (!step.Send.empty()) {
        ClientSocket->Send(step.Send);
        if (m_dialogue.Resumable())
            ClientSocket->AwaitReply();
    }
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
        OfferNewStart();
        break;
    case StationScreen::Restart:
        hideResult();
        setWindowTitle(Tr(NetworkTitle));
        Connect2Server->show();
        break;
    case StationScreen::NameEntry:
        ShowThemes();
        break;
    case StationScreen::NameMissing:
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
        break;
    case StationScreen::Question:
        // A resume may go on in another test than the one shown: the time's header follows each question.
        StartTestTime();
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
        Connect2Server->show();
        break;
    case StationScreen::ProtocolError:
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
        Connect2Server->show();
        break;
    case StationScreen::Reconnect:
        ClientSocket->ReopenNow();
        break;
    case StationScreen::Reconnecting:
        BeginOutage();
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
        TestTime->stop();
        ShowPause();
        break;
    case StationScreen::Continued:
        ShowPause();
        if (Pool->ContinueEdit->isVisible())
            Pool->ContinueEdit->setFocus();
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
    TestTime->stop();
    SetInputBlocked(false);
    m_fetch->Cancel();
}

void TMainWindow::OfferNewStart() {
    SetVisible({Label10, Label1, ChoovakName, Button1}, false);
    Connect2Server->show();
}

void TMainWindow::Connect2ServerClick() {
    ClientSocket->Abort();
    Connect2Server->hide();
    m_dialogue.Start();
    if (!m_findServer) {
        OpenConnection();
        return;
    }
    // Each testing asks anew: the server of the last one may be gone, another one started.
    SetStatus(Tr("Поиск сервера в сети…"));
    StationFinder->Start(static_cast<quint16>(m_settings.ServerPort));
}

void TMainWindow::ServersFound(const std::vector<DiscoveryOffer>& offers) {
    if (offers.size() == 1) {
        UseServer(offers.front());
        return;
    }
    auto* choice = new ServerChoice(offers, this);
    choice->setAttribute(Qt::WA_DeleteOnClose);
    connect(choice, &ServerChoice::Chosen, this, &TMainWindow::UseServer);
    connect(choice, &QDialog::rejected, this, [this] {
        SetStatus(Tr(NoConnection));
        Connect2Server->show();
    });
    choice->open();
}

void TMainWindow::UseServer(const DiscoveryOffer& offer) {
    m_settings.ServerHost = offer.Address;
    m_settings.ServerPort = offer.DialoguePort;
    m_settings.PicturePort = offer.PicturePort;
    OpenConnection();
}

void TMainWindow::OpenConnection() {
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

void TMainWindow::ClientSocketDisconnect() {
    StopInteraction();
    Apply(m_dialogue.ConnectionLost());
    if (!m_dialogue.Suspended())
        SetStatus(Tr(NoConnection));
}

// ---------------------------------------------------------------------------------------------
// Outage

void TMainWindow::BeginOutage() {
    if (m_outage.isValid())
        return;
    m_outage.start();
    // The question and the answer built so far stay in sight; only the input stops.
    centralWidget()->setEnabled(false);
    m_outageClock->start();
}

void TMainWindow::ShowOutage() {
    const auto seconds = static_cast<int32_t>(m_outage.elapsed() / 1000);
    SetStatus(Tr(Reconnecting) + QLatin1Char(' ') + QString::fromStdString(FormatTimeLeft(seconds)));
}

void TMainWindow::EndOutage() {
    if (!m_outage.isValid())
        return;
    m_outage.invalidate();
    m_outageClock->stop();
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
    Label10->adjustSize();
    Label10->show();
    ChoovakName->clear();
    ChoovakName->show();
    ChoovakName->setFocus();
    setWindowTitle(Tr(NetworkTitle));
}

void TMainWindow::Button1Click() {
    Apply(m_dialogue.NameEntered(QStringToCp1251(ChoovakName->text())));
}

void TMainWindow::ShowResults() {
    const QString name = Cp1251ToQString(m_dialogue.ExamineeName());
    SetStatus(Tr("Результаты тестирования"));
    SetVisible({GroupBox1, GroupBox2, Label2, QuestionText, Button2, Button4, Label9, PauseCover}, false);
    setWindowTitle(Tr("Результаты тестирования ") + name);
    Label5->setText(name);
    Label5->adjustSize();
    Button3->show();
    Button3->setFocus();
    SetVisible({Label3, Label4, Label5, Label6, NextTest}, true);
    Label6->setText(Shown(ResultText(m_dialogue.Result())));
    Label6->adjustSize();
    NextTest->setText(Shown(m_dialogue.NextTestText()));
    NextTest->adjustSize();
    PlaceNextTest();
}

void TMainWindow::PlaceNextTest() {
    NextTest->move(centralWidget()->width() - (DesignWidth - NextTestRight) - NextTest->width(),
                   centralWidget()->height() - (DesignHeight - NextTestTop));
}

void TMainWindow::Button3Click() {
    Apply(m_dialogue.ResultAcknowledged());
}

void TMainWindow::Button2Click() {
    if (!m_dialogue.CloseQuestion())
        return;
    TestTime->stop();
    Button2->setEnabled(false);
    // Input already queued still reaches the controls before the answer is read.
    QTimer::singleShot(0, this, [this] { Apply(m_dialogue.SendAnswer(Pool->AnswerBody())); });
}

void TMainWindow::N3Click() {
    if (!m_dialogue.InTest()) {
        close();
        return;
    }
    QPointer<TMainWindow> self(this);
    m_seam->Ask(this, Tr("Внимание"), Tr("Вы хотите выйти и прервать прохождение теста ?"), [self](bool yes) {
        if (!self || !yes)
            return;
        self->Apply(self->m_dialogue.Leave());
        self->ClientSocket->Flush();
        self->close();
    });
}

void TMainWindow::N4Click() {
    const QString blanks(33, QLatin1Char(' '));
    const QString text = Tr(NetworkTitle) + '\n' + Tr("Автор : Otter") + '\n' + Tr("Версия :") + blanks +
                         QLatin1String(TS_VERSION) + '\n' + Tr("Дата     :") + blanks +
                         QStringLiteral("28.05.2003");
    m_seam->Inform(this, QMessageBox::NoIcon, Tr(NetworkTitle), text, {});
}

// ---------------------------------------------------------------------------------------------
// Pictures and question presentation

void TMainWindow::FreePictures() {
    for (QImage& picture : m_pictures)
        picture = QImage();
}

void TMainWindow::FetchPictures() {
    const std::vector<std::string>& names = m_dialogue.PictureNames();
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
        QImage& picture = m_pictures[i + 1];
        const bool decoded =
            complete[i] && (picture.loadFromData(replies[i], "GIF") || picture.loadFromData(replies[i]));
        if (!decoded) {
            picture = QImage();
            missing << Cp1251ToQString(m_dialogue.PictureNames()[i]);
        }
    }
    StartQuestion(m_dialogue.QuestionNo(), m_dialogue.QuestionTotal(), m_dialogue.ExamineeName());
    StartQuestionTime();
    if (!missing.isEmpty())
        SetStatus(Tr("Не удалось загрузить рисунок ") + missing.join(QStringLiteral(", ")));
    ClientSocket->SetHeld(false);
}

void TMainWindow::StartQuestion(int32_t number, int32_t total, const std::string& name) {
    ShowQuestionPanels(true);
    SetStatus(Tr("Вопрос ") + QString::number(number));
    ShowQuestion(number, total, name);
    m_dialogue.QuestionShown();
    ShowPause();
}

void TMainWindow::ShowQuestion(int32_t number, int32_t total, const std::string& name) {
    const TQuestion& q = m_dialogue.Question();
    Button4->setEnabled(true);
    Button4->show();
    QuestionText->clear();
    Button2->setEnabled(true);

    int picture = 0;
    if (q.HasPicture) {
        picture = 1;
        Image1->SetPicture(m_pictures[1]);
    }
    Label2->setText(Tr("Вопрос ") + QString::number(number) + Tr(" из ") + QString::number(total));
    Label2->adjustSize();
    setWindowTitle(Tr("Тестируется ") + Cp1251ToQString(name) + QStringLiteral(": ") + Label2->text());
    std::string lines;
    for (const std::string& line : q.TextLines)
        lines += line;
    QuestionText->setText(Shown(lines));
    const QString task = AnswerTask(q.Kind);
    if (!task.isEmpty())
        GroupBox1->setTitle(task);
    Pool->Show(q, m_pictures, picture);
}

void TMainWindow::ClearQuestion() {
    Image1->Clear();
    Label8->clear();
    Pool->Clear();
}

void TMainWindow::ResetQuestion() {
    ClearQuestion();
    ShowQuestionPanels(false);
}

void TMainWindow::ShowQuestionPanels(bool visible) {
    SetVisible({GroupBox1, GroupBox2, Label2, QuestionText, Button2, Button4, Label9}, visible);
    Button2->setEnabled(visible);
    if (!visible)
        PauseCover->hide();
}

void TMainWindow::ShowPause() {
    // The answer built so far stays in the controls, out of reach while the question is covered.
    const bool covered = m_dialogue.Paused() && !QuestionText->isHidden();
    if (covered)
        Pool->CancelDrag();
    PauseCover->setVisible(covered);
    GroupBox1->setEnabled(!covered);
    Button4->setEnabled(!covered);
    Button2->setEnabled(!covered && Pool->AnswerComplete());
}

// ---------------------------------------------------------------------------------------------
// Input blocking and layout

bool TMainWindow::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (m_inputBlocked && IsInputEvent(type)) {
        const auto* w = qobject_cast<QWidget*>(watched);
        if (w && w->window() == this)
            return true;
    }
    if (watched == centralWidget() && type == QEvent::Resize && !NextTest->text().isEmpty())
        PlaceNextTest();
    return QMainWindow::eventFilter(watched, event);
}

void TMainWindow::SetInputBlocked(bool blocked) {
    if (blocked) {
        Pool->CancelDrag();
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
    TimeGroupBox->setVisible(time.Limited());
    if (time.Limited())
        TimeGroupBox->setTitle(Tr("Оставшееся время на ") + (time.WholeTest() ? Tr("тест") : Tr("вопрос")));
}

void TMainWindow::StartQuestionTime() {
    const TimeLimits& time = m_dialogue.Time();
    if (!time.Limited())
        return;
    ShowTimeLeft(time.SecondsLeft());
    // A question shown while the examiner's pause holds shows its time standing.
    if (time.Running())
        TestTime->start();
}

void TMainWindow::TestTimeTimer() {
    const TimeExpiry expiry = m_dialogue.TimeTick();
    ShowTimeLeft(m_dialogue.Time().SecondsLeft());
    TimeLeftLabel->repaint();
    if (expiry == TimeExpiry::None)
        return;
    TestTime->stop();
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
    QFont bold = TimeLeftLabel->font();
    bold.setBold(true);
    TimeLeftLabel->setFont(bold);
    QPalette palette = TimeLeftLabel->palette();
    palette.setColor(QPalette::WindowText, seconds <= 0 ? QColor(255, 0, 0) : QColor(0, 0, 0));
    TimeLeftLabel->setPalette(palette);
    TimeLeftLabel->setText(QString::fromStdString(FormatTimeLeft(seconds)));
}

} // namespace client
