#include "mainwindow.h"

#include "answerbody.h"
#include "apperror.h"
#include "cp1251.h"
#include "messageseam.h"
#include "picturefetch.h"
#include "poollayout.h"
#include "poolwidgets.h"
#include "settingline.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
#include <algorithm>
#include <climits>

namespace client {

namespace {

const char* const NetworkTitle = "Тестирующая система [клиент - сетевая версия]";
const char* const LocalTitle = "Тестирующая система [клиент - локальная версия]";
const char* const ConnectionLost = "К сожалению соединение с сервером утеряно!";
const char* const NoConnection = "Нет соединения";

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

QColor ColorOfWord(int32_t word) {
    return QColor(word & 0xFF, (word >> 8) & 0xFF, (word >> 16) & 0xFF);
}

void SetColors(QWidget* w, int32_t background, int32_t text) {
    QPalette palette = w->palette();
    palette.setColor(QPalette::Window, ColorOfWord(background));
    palette.setColor(QPalette::WindowText, ColorOfWord(text));
    w->setPalette(palette);
    w->setAutoFillBackground(true);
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

QIcon Glyph(bool filled) {
    QPixmap pixmap(14, 14);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor blue(0, 0, 255);
    if (filled) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(blue);
        painter.drawEllipse(QRectF(1, 1, 12, 12));
    } else {
        painter.setPen(QPen(blue, 2));
        painter.drawEllipse(QRectF(2, 2, 10, 10));
    }
    return QIcon(pixmap);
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
QLabel* FittedLabel(QWidget* parent, const QString& text, const QRect& box, QFont font) {
    while (font.pixelSize() > 6 && QFontMetrics(font).horizontalAdvance(text.trimmed()) > box.width())
        font.setPixelSize(font.pixelSize() - 1);
    auto* label = new QLabel(text, parent);
    label->setFont(font);
    label->setGeometry(box);
    label->hide();
    return label;
}

template <typename T> T* Place(T* w, int x, int y, int width, int height, bool visible) {
    w->setGeometry(x, y, width, height);
    w->setVisible(visible);
    return w;
}

QLabel* AutoLabel(QWidget* parent, const QString& text, int x, int y, const QFont& font) {
    auto* label = new QLabel(text, parent);
    label->setFont(font);
    label->move(x, y);
    label->adjustSize();
    label->hide();
    return label;
}

} // namespace

TMainWindow::TMainWindow(std::unique_ptr<MessageSeam> seam, const std::string& settingsPath, QWidget* parent)
    : QMainWindow(parent), m_seam(seam ? std::move(seam) : std::make_unique<BoxMessageSeam>()),
      m_fetch(new PictureFetch(this)) {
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
    auto* helpMenu = menuBar()->addMenu(Tr("?"));
    N4 = helpMenu->addAction(Tr("О программе"));
    connect(N3, &QAction::triggered, this, &TMainWindow::N3Click);
    connect(N4, &QAction::triggered, this, &TMainWindow::N4Click);

    // A label of our own holds the status text: the bar's temporary message is wiped by menu hovers.
    StatusBar1 = new QLabel(Tr(NoConnection));
    statusBar()->addWidget(StatusBar1, 1);
    statusBar()->setFixedHeight(19);

    auto* c = new QWidget(this);
    c->resize(DesignWidth, DesignHeight);
    setCentralWidget(c);
    c->installEventFilter(this);

    Connect2Server = Place(new QPushButton(Tr("Начать тестирование"), c), 248, 440, 313, 25, true);
    Label1 = AutoLabel(c, Tr("Введите ваше имя и фамилию"), 248, 328, designFont);
    ChoovakName = Place(new QLineEdit(c), 248, 344, 313, 21, false);
    Button1 = Place(new QPushButton(Tr("Начать тестирование"), c), 248, 440, 313, 25, false);
    Label10 = AutoLabel(c, QString(), 270, 48, Sized(designFont, 19));
    Label10->setAlignment(Qt::AlignCenter);
    Label2 = AutoLabel(c, Tr("Вопрос"), 360, 16, designFont);
    QuestionText = Place(new QLabel(c), 16, 34, 769, 73, false);
    QuestionText->setFrameShape(QFrame::Box);
    QuestionText->setWordWrap(true);
    QuestionText->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QuestionText->setFont(Sized(designFont, 13));
    SetColors(QuestionText, 0xFFFFFF, 0);

    GroupBox1 = Place(new QGroupBox(Tr("Варианты ответа"), c), 16, 112, 481, 393, false);
    PaintBox1 = new PaintBox(GroupBox1);
    PaintBox1->setAttribute(Qt::WA_TransparentForMouseEvents);
    PaintBox1->OnPaint = [this](QPainter& painter) { PaintBox1Paint(painter); };
    QFont headerFont(QStringLiteral("Times New Roman"));
    headerFont.setPixelSize(13);
    headerFont.setBold(true);
    for (QLabel** header : {&Header1, &Header2}) {
        *header = Place(new QLabel(GroupBox1), header == &Header1 ? 25 : 290, 17, 176, 32, false);
        (*header)->setWordWrap(true);
        (*header)->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
        (*header)->setFont(headerFont);
    }
    ContinueEdit = Place(new QLineEdit(GroupBox1), 8, 40, 465, 21, false);
    connect(ContinueEdit, &QLineEdit::textChanged, this, &TMainWindow::ContinueEditChange);

    GroupBox2 = Place(new QGroupBox(Tr("Рисунок"), c), 520, 112, 265, 273, false);
    Image1 = Place(new PictureBox(0, GroupBox2), 10, 16, 250, 250, true);
    Label9 = FittedLabel(c, Tr("Ваш ответ :"), QRect(528, 400, 73, 16), Sized(designFont, 13));
    Label8 = Place(new QLabel(c), 608, 402, 178, 13, true);
    Button4 = Place(new QPushButton(Tr("Сбросить ответ"), c), 520, 432, 265, 33, false);
    Button2 = Place(new QPushButton(Tr("Дальше"), c), 520, 472, 265, 33, false);
    TimeGroupBox = Place(new QGroupBox(Tr("Оставшееся время на вопрос"), c), 616, -1, 169, 30, false);
    // Wider to the left than designed (69,14 42×13), so that the bold digits fit any face.
    TimeLeftLabel = Place(new QLabel(TimeGroupBox), 41, 14, 70, 13, true);
    TimeLeftLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    Label3 = FittedLabel(c, Tr("Тестировался : "), QRect(24, 40, 226, 37), Sized(designFont, 32));
    Label3->setWordWrap(true);
    Label5 = AutoLabel(c, QString(), 264, 40, Sized(designFont, 32, false, true));
    Label4 = FittedLabel(c, Tr("Результат :"), QRect(78, 110, 163, 37), Sized(designFont, 32));
    Label6 = AutoLabel(c, QString(), 264, 110, Sized(designFont, 32, false, true));
    NextTest = AutoLabel(c, QString(), 713, 480, Sized(designFont, 16, true));
    NextTest->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Button3 = Place(new QPushButton(Tr("OK"), c), 248, 440, 313, 25, false);

    connect(Connect2Server, &QPushButton::clicked, this, &TMainWindow::Connect2ServerClick);
    connect(Button1, &QPushButton::clicked, this, &TMainWindow::Button1Click);
    connect(ChoovakName, &QLineEdit::returnPressed, this, &TMainWindow::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TMainWindow::Button2Click);
    connect(Button3, &QPushButton::clicked, this, &TMainWindow::Button3Click);
    connect(Button4, &QPushButton::clicked, this, &TMainWindow::Button4Click);

    ClientSocket = new QTcpSocket(this);
    connect(ClientSocket, &QTcpSocket::stateChanged, this, &TMainWindow::ClientSocketConnecting);
    connect(ClientSocket, &QTcpSocket::connected, this, &TMainWindow::ClientSocketConnect);
    connect(ClientSocket, &QTcpSocket::readyRead, this, &TMainWindow::ClientSocketRead);
    connect(ClientSocket, &QTcpSocket::disconnected, this, &TMainWindow::ClientSocketDisconnect);
    connect(ClientSocket, &QTcpSocket::errorOccurred, this, &TMainWindow::ClientSocketError);
    connect(m_fetch, &PictureFetch::Finished, this, &TMainWindow::PicturesFetched);

    TestTime = new QTimer(this);
    TestTime->setInterval(1000);
    connect(TestTime, &QTimer::timeout, this, &TMainWindow::TestTimeTimer);

    m_settings = ReadClientSettings(settingsPath, m_settingsError);
    FormCreate();
}

TMainWindow::~TMainWindow() {
    // The socket must not report its own destruction into a half-destroyed window.
    ClientSocket->disconnect(this);
    if (m_appFilterInstalled)
        qApp->removeEventFilter(this);
}

void TMainWindow::FormCreate() {
    PaintBox1->setGeometry(0, 0, GroupBox1->width(), GroupBox1->height());
    m_question.Kind = QuestionKind::NoQuestion;
    m_textFont = SettingsFont(m_settings.TextFontName, m_settings.TextFontSize);
    m_varsFont = SettingsFont(m_settings.VarsFontName, m_settings.VarsFontSize);
}

void TMainWindow::SetServer(const QString& host, quint16 dialoguePort, quint16 picturePort) {
    m_settings.ServerHost = QStringToCp1251(host);
    m_settings.ServerPort = dialoguePort;
    m_settings.PicturePort = picturePort;
}

void TMainWindow::SetTimings(int tickMs, int expiryPauseMs, int pictureTimeoutMs) {
    TestTime->setInterval(tickMs);
    m_expiryPauseMs = expiryPauseMs;
    m_fetch->SetTimeout(pictureTimeoutMs);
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

// ---------------------------------------------------------------------------------------------
// The answer control pool

void TMainWindow::FormShow() {
    m_poolBuilt = true;
    for (int i = 1; i <= Limits::MaxItems; ++i)
        CreateChoiceRow(i);
    for (int i = 1; i <= Limits::MaxItems; ++i)
        CreateMatchRow(i, true);
    for (int i = 1; i <= Limits::MaxItems; ++i)
        CreateMatchRow(i, false);
    QFont boldLabel = font();
    boldLabel.setBold(true);
    for (int i = 1; i <= Limits::MaxItems; ++i) {
        for (QLabel* text : {static_cast<QLabel*>(ChoiceRows[i].Text), LeftRows[i].Text, RightRows[i].Text}) {
            text->setFont(m_varsFont);
            SetColors(text, m_settings.VarsBgColor, m_settings.VarsColor);
        }
        for (QLabel* label : {ChoiceRows[i].Number, LeftRows[i].Label, RightRows[i].Label}) {
            label->setFont(boldLabel);
            label->adjustSize();
        }
    }
    for (int i = 1; i <= Limits::MaxItems; ++i) {
        ChoiceImages[i] = Place(new PictureBox(i, GroupBox1), 0, 0, 0, 0, false);
        ChoiceImages[i]->setGeometry(ChoiceRows[i].Text->geometry());
        connect(ChoiceImages[i], &PictureBox::clicked, this, &TMainWindow::ImageOnClick);
    }
    for (int i = 1; i <= Limits::MaxItems; ++i) {
        LeftImages[i] = Place(new PictureBox(i, GroupBox1), 0, 0, 0, 0, false);
        LeftImages[i]->setGeometry(LeftRows[i].Text->geometry());
        RightImages[i] = Place(new PictureBox(i, GroupBox1), 0, 0, 0, 0, false);
        RightImages[i]->setGeometry(RightRows[i].Text->geometry());
    }
    QuestionText->setFont(m_textFont);
    SetColors(QuestionText, m_settings.TextBgColor, m_settings.TextColor);
    // The link lines lie beneath every answer control.
    PaintBox1->lower();
}

void TMainWindow::CreateChoiceRow(int i) {
    const ChoiceRowPlace place = PlaceChoiceRow(i, GroupBox1->width());
    TChoiceRow& row = ChoiceRows[i];
    row.Text = Place(new ClickLabel(i, GroupBox1), place.Text.x(), place.Text.y(), place.Text.width(),
                     place.Text.height(), false);
    row.Text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    connect(row.Text, &ClickLabel::clicked, this, &TMainWindow::edOnClick);
    row.Number = AutoLabel(GroupBox1, QString::number(i), place.Number.x(), place.Number.y(), font());
    row.Check = Place(new QCheckBox(GroupBox1), place.Check.x(), place.Check.y(), place.Check.width(),
                      place.Check.height(), false);
    connect(row.Check, &QCheckBox::toggled, this, &TMainWindow::cbOnClick);
}

void TMainWindow::CreateMatchRow(int i, bool left) {
    const MatchRowPlace place =
        PlaceMatchRow(i, GroupBox1->width(), left ? MatchSide::Left : MatchSide::Right);
    TMatchRow& row = left ? LeftRows[i] : RightRows[i];
    row.Text = Place(new QLabel(GroupBox1), place.Text.x(), place.Text.y(), place.Text.width(),
                     place.Text.height(), false);
    row.Text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    const QString caption = left ? QString(QChar('A' + i - 1)) : QString::number(i);
    row.Label = AutoLabel(GroupBox1, caption, place.Label.x(), place.Label.y(), font());
    row.Button = Place(new QPushButton(GroupBox1), place.Button.x(), place.Button.y(), place.Button.width(),
                       place.Button.height(), false);
    row.Button->setIcon(Glyph(left));
    row.Button->setIconSize(QSize(14, 14));
    row.Button->setFocusPolicy(Qt::NoFocus);
    if (left)
        row.Button->installEventFilter(this); // pressing it starts a drag
    else
        connect(row.Button, &QPushButton::clicked, this, [this, i] { bb1OnClick(i); });
}

// ---------------------------------------------------------------------------------------------
// Dialogue

void TMainWindow::Connect2ServerClick() {
    ClientSocket->abort();
    Connect2Server->hide();
    TestIndex = 1;
    ThemeCount = 0;
    m_closingOnPurpose = false;
    ClientSocket->connectToHost(Cp1251ToQString(m_settings.ServerHost),
                                static_cast<quint16>(m_settings.ServerPort));
}

void TMainWindow::ClientSocketConnecting(QAbstractSocket::SocketState state) {
    if (state == QAbstractSocket::HostLookupState || state == QAbstractSocket::ConnectingState)
        SetStatus(Tr("Пытаемся соединиться с сервером..."));
}

void TMainWindow::ClientSocketConnect() {
    SetStatus(Tr("Соединение установлено"));
    ReceiveBuffer = LineFramer(Limits::DialogueBufferLimit);
    ProtocolState = 0;
    m_connected = true;
}

void TMainWindow::ClientSocketRead() {
    const QByteArray data = ClientSocket->readAll();
    if (!ReceiveBuffer.Append(data.constData(), static_cast<std::size_t>(data.size()))) {
        ProtocolError();
        return;
    }
    ProcessPendingLines();
}

void TMainWindow::ProcessPendingLines() {
    std::string line;
    while (m_connected && !m_fetching && ReceiveBuffer.Next(line))
        processmessage(line);
}

void TMainWindow::processmessage(const std::string& line) {
    if (line.empty())
        return;
    switch (ProtocolState) {
    case 0:
        if (line != Wire::Greeting) {
            ProtocolError();
            return;
        }
        ProtocolState = 1;
        Send(Wire::ThemesRequest);
        break;
    case 1:
        ThemeCount = ParseThemesReply(line, m_themes);
        ProtocolState = 2;
        Send(Wire::CountRequest);
        break;
    case 2: {
        TCountReply reply;
        try {
            reply = ParseCountReply(line);
        } catch (const AppError&) {
            ProtocolError();
            return;
        }
        QuestionTotal = reply.QuestionTotal;
        TimeRule = reply.TimeRule;
        TimeLimit = reply.TimeLimit;
        TimeUp = false;
        ProtocolState = 3;
        QuestionNo = 0;
        if (TestIndex == 1)
            ShowThemes();
        else
            Send(ExamineeName);
        break;
    }
    default:
        if (QuestionNo == 0)
            StartTestTime();
        FreePictures();
        if (QuestionNo < QuestionTotal) {
            ++QuestionNo;
            SetStatus(Tr("Загружается вопрос ") + QString::number(QuestionNo));
            try {
                ParseQuestion(line, m_question, PictureNames);
            } catch (const AppError&) {
                ProtocolError();
                return;
            }
            FetchPictures();
        } else {
            TResult result;
            try {
                result = ParseResultMessage(line);
            } catch (const AppError&) {
                ProtocolError();
                return;
            }
            TimeGroupBox->hide();
            ++TestIndex;
            ShowResults(result);
            ProtocolState = 2;
        }
        break;
    }
}

void TMainWindow::ProtocolError() {
    SetStatus(Tr(ProtocolErrorText));
    TestTime->stop();
    SetInputBlocked(false);
    m_fetch->Cancel();
    m_fetching = false;
    if (m_question.Kind != QuestionKind::NoQuestion)
        ResetQuestion();
    m_question.Kind = QuestionKind::NoQuestion;
    TimeGroupBox->hide();
    m_closingOnPurpose = true;
    ClientSocket->abort();
}

void TMainWindow::ClientSocketDisconnect() {
    // Lines the server sent before it closed still belong to the dialogue (the last result).
    if (!m_closingOnPurpose && ClientSocket->bytesAvailable() > 0)
        ClientSocketRead();
    m_connected = false;
    m_closingOnPurpose = false;
    TestTime->stop();
    SetInputBlocked(false);
    m_fetch->Cancel();
    m_fetching = false;
    if (m_question.Kind != QuestionKind::NoQuestion) {
        m_seam->Inform(this, QMessageBox::NoIcon, Tr(NetworkTitle), Tr(ConnectionLost), {});
        ResetQuestion();
        m_question.Kind = QuestionKind::NoQuestion;
        TimeGroupBox->hide();
        Connect2Server->show();
    } else {
        OfferNewStart();
    }
    SetStatus(Tr(NoConnection));
}

void TMainWindow::ClientSocketError(QAbstractSocket::SocketError error) {
    // A close by the server is reported as an error too; the disconnect handles it.
    if (error == QAbstractSocket::RemoteHostClosedError)
        return;
    QString text = Tr("Ошибка ");
    if (!m_connected)
        text += Tr("соединения с сервером");
    else if (error == QAbstractSocket::UnknownSocketError)
        text = Tr("Общая сетевая ошибка");
    SetStatus(text);
    // A connection that was up reports its end to the disconnect handler.
    if (!m_connected)
        OfferNewStart();
}

void TMainWindow::OfferNewStart() {
    // The result screen keeps its "OK", which leads on from there.
    if (ResultScreenShown())
        return;
    SetVisible({Label10, Label1, ChoovakName, Button1}, false);
    Connect2Server->show();
}

bool TMainWindow::ResultScreenShown() const {
    return !Button3->isHidden();
}

void TMainWindow::Send(const std::string& line) {
    ClientSocket->write(QByteArray::fromStdString(line + "\r\n"));
}

void TMainWindow::ShowThemes() {
    Button1->show();
    Label1->show();
    Label10->setText(Shown(ThemesText(m_themes, ThemeCount)));
    Label10->adjustSize();
    Label10->show();
    ChoovakName->clear();
    ChoovakName->show();
    ChoovakName->setFocus();
    setWindowTitle(Tr(NetworkTitle));
}

void TMainWindow::Button1Click() {
    const std::string name = TrimBlanks(QStringToCp1251(ChoovakName->text()));
    if (name.empty()) {
        m_seam->Inform(this, QMessageBox::NoIcon, Tr(NetworkTitle),
                       Tr("Пожалуйста, введите ваше имя и фамилию"), {});
        return;
    }
    ExamineeName = name;
    SetVisible({Button1, Label1, ChoovakName, Label10}, false);
    ShowQuestionPanels(false);
    QuestionNo = 0;
    m_question.Kind = QuestionKind::NoQuestion;
    Send(ExamineeName);
}

void TMainWindow::ShowResults(const TResult& result) {
    SetStatus(Tr("Результаты тестирования"));
    SetVisible({GroupBox1, GroupBox2, Label2, QuestionText, Button2, Button4, Label9}, false);
    setWindowTitle(Tr("Результаты тестирования ") + Cp1251ToQString(ExamineeName));
    Label5->setText(Cp1251ToQString(ExamineeName));
    Label5->adjustSize();
    Button3->show();
    Button3->setFocus();
    SetVisible({Label3, Label4, Label5, Label6, NextTest}, true);
    m_question.Kind = QuestionKind::NoQuestion;
    Label6->setText(Shown(ResultText(result)));
    Label6->adjustSize();
    NextTest->setText(Shown(NextTestText(m_themes, ThemeCount, TestIndex)));
    NextTest->adjustSize();
    NextTest->move(centralWidget()->width() - (DesignWidth - NextTestRight) - NextTest->width(),
                   centralWidget()->height() - (DesignHeight - NextTestTop));
}

void TMainWindow::Button3Click() {
    SetVisible({Button3, Label3, Label4, Label5, Label6, NextTest}, false);
    if (TestIndex > ThemeCount) {
        ChoovakName->clear();
        setWindowTitle(Tr(LocalTitle));
        Connect2Server->show();
    } else if (!m_connected) {
        setWindowTitle(Tr(NetworkTitle));
        Connect2Server->show();
    } else {
        Send(Wire::CountRequest);
    }
}

void TMainWindow::Button2Click() {
    // One sending per question, whether it comes from the button or from an expiry.
    if (!m_questionOpen)
        return;
    m_questionOpen = false;
    TestTime->stop();
    Button2->setEnabled(false);
    // Input already queued still reaches the controls before the answer is read.
    QTimer::singleShot(0, this, &TMainWindow::SendAnswer);
}

void TMainWindow::SendAnswer() {
    if (!m_connected || m_question.Kind == QuestionKind::NoQuestion)
        return; // the connection was lost meanwhile
    std::string text;
    if (TimeUp)
        QuestionNo = QuestionTotal; // the server's next message is the result
    else
        text = "@";
    text += AnswerBody();
    Send(text);
    ResetQuestion();
}

void TMainWindow::N3Click() {
    if (m_question.Kind == QuestionKind::NoQuestion) {
        close();
        return;
    }
    QPointer<TMainWindow> self(this);
    m_seam->Ask(this, Tr("Внимание"), Tr("Вы хотите выйти и прервать прохождение теста ?"), [self](bool yes) {
        if (self && yes)
            self->close();
    });
}

void TMainWindow::N4Click() {
    const QString blanks(33, QLatin1Char(' '));
    const QString text = Tr(NetworkTitle) + '\n' + Tr("Автор : Otter") + '\n' + Tr("Версия :") + blanks +
                         QStringLiteral("1.8") + '\n' + Tr("Дата     :") + blanks +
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
    if (PictureNames.empty()) {
        PicturesFetched({}, {});
        return;
    }
    m_fetching = true;
    m_fetch->Start(Cp1251ToQString(m_settings.ServerHost), static_cast<quint16>(m_settings.PicturePort),
                   PictureNames);
}

void TMainWindow::PicturesFetched(const QList<QByteArray>& replies, const QList<bool>& complete) {
    m_fetching = false;
    QStringList missing;
    for (qsizetype i = 0; i < replies.size(); ++i) {
        QImage& picture = m_pictures[i + 1];
        const bool decoded =
            complete[i] && (picture.loadFromData(replies[i], "GIF") || picture.loadFromData(replies[i]));
        if (!decoded) {
            picture = QImage();
            missing << Cp1251ToQString(PictureNames[i]);
        }
    }
    PictureNames.clear();
    StartQuestion(QuestionNo, QuestionTotal, ExamineeName);
    StartQuestionTime();
    if (!missing.isEmpty())
        SetStatus(Tr("Не удалось загрузить рисунок ") + missing.join(QStringLiteral(", ")));
    // Lines that came while the pictures loaded.
    if (!replies.isEmpty())
        ProcessPendingLines();
}

void TMainWindow::StartQuestion(int32_t number, int32_t total, const std::string& name) {
    ShowQuestionPanels(true);
    SetStatus(Tr("Вопрос ") + QString::number(number));
    ShowQuestion(number, total, name);
    m_questionOpen = true;
}

void TMainWindow::ShowItem(QLabel* text, PictureBox* image, const std::string& item, int32_t mark,
                           int& picture) {
    if (!IsPictureMark(mark)) {
        SetWrappedText(text, Cp1251ToQString(item));
    } else {
        ++picture;
        image->SetPicture(m_pictures[picture]);
    }
}

void TMainWindow::ShowQuestion(int32_t number, int32_t total, const std::string& name) {
    const TQuestion& q = m_question;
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

    switch (q.Kind) {
    case QuestionKind::Choice:
    case QuestionKind::Ordering: {
        const bool choice = q.Kind == QuestionKind::Choice;
        GroupBox1->setTitle(choice ? Tr("Укажите верные варианты")
                                   : Tr("Расположите элементы в правильном порядке"));
        for (int i = 1; i <= q.AnswerCount; ++i) {
            ShowItem(ChoiceRows[i].Text, ChoiceImages[i], q.Answers[i], q.AnswerMark[i], picture);
            ChoiceRows[i].Check->setChecked(false);
        }
        for (int i = 1; i <= q.AnswerCount; ++i) {
            (IsPictureMark(q.AnswerMark[i]) ? static_cast<QWidget*>(ChoiceImages[i]) : ChoiceRows[i].Text)->show();
            ChoiceRows[i].Number->setVisible(choice);
            ChoiceRows[i].Check->setVisible(choice);
        }
        if (!choice) {
            NextOrder = 1;
            Button2->setEnabled(false);
        }
        break;
    }
    case QuestionKind::Typed:
        GroupBox1->setTitle(Tr("Впишите верное продолжение"));
        ContinueEdit->clear();
        ContinueEdit->show();
        ContinueEdit->setFocus();
        break;
    case QuestionKind::Matching: {
        GroupBox1->setTitle(Tr("Установите соответствие"));
        PaintBox1->show();
        Header1->show();
        Header2->show();
        Header1->setText(Cp1251ToQString(q.LeftCaption));
        Header2->setText(Cp1251ToQString(q.RightCaption));
        m_question.Links.fill(0);
        for (int i = 1; i <= q.LeftCount; ++i)
            ShowItem(LeftRows[i].Text, LeftImages[i], q.Answers[i], q.AnswerMark[i], picture);
        for (int i = 1; i <= q.RightCount; ++i)
            ShowItem(RightRows[i].Text, RightImages[i], q.RightItems[i], q.RightMark[i], picture);
        const auto showRows = [](auto& rows, auto& images, int count, const TQuestion::Numbers& marks) {
            for (int i = 1; i <= count; ++i) {
                (IsPictureMark(marks[i]) ? static_cast<QWidget*>(images[i]) : rows[i].Text)->show();
                rows[i].Label->show();
                rows[i].Button->show();
            }
        };
        showRows(LeftRows, LeftImages, q.LeftCount, q.AnswerMark);
        showRows(RightRows, RightImages, q.RightCount, q.RightMark);
        PaintBox1->update();
        break;
    }
    default:
        break;
    }
}

void TMainWindow::ClearCanvas(PictureBox* canvas) {
    canvas->Clear();
    GroupBox1->update();
}

void TMainWindow::ClearQuestion() {
    Image1->Clear();
    Label8->clear();
    const TQuestion& q = m_question;
    switch (q.Kind) {
    case QuestionKind::Choice:
    case QuestionKind::Ordering:
        for (int i = 1; i <= q.AnswerCount; ++i) {
            if (!ChoiceImages[i]->isHidden())
                ClearCanvas(ChoiceImages[i]);
            ChoiceImages[i]->hide();
            ChoiceRows[i].Text->hide();
            ChoiceRows[i].Number->hide();
            ChoiceRows[i].Check->hide();
            if (q.Kind == QuestionKind::Ordering) {
                ChoiceRows[i].Number->setText(QString::number(i));
                ChoiceRows[i].Number->adjustSize();
            }
        }
        break;
    case QuestionKind::Typed:
        ContinueEdit->hide();
        break;
    case QuestionKind::Matching: {
        PaintBox1->update();
        PaintBox1->hide();
        Header1->hide();
        Header2->hide();
        const auto clearRows = [this](auto& rows, auto& images, int count) {
            for (int i = 1; i <= count; ++i) {
                if (!images[i]->isHidden())
                    ClearCanvas(images[i]);
                images[i]->hide();
                rows[i].Text->hide();
                rows[i].Label->hide();
                rows[i].Button->hide();
            }
        };
        clearRows(LeftRows, LeftImages, q.LeftCount);
        clearRows(RightRows, RightImages, q.RightCount);
        break;
    }
    default:
        break;
    }
}

void TMainWindow::ResetQuestion() {
    ClearQuestion();
    ShowQuestionPanels(false);
    m_questionOpen = false;
}

void TMainWindow::ShowQuestionPanels(bool visible) {
    SetVisible({GroupBox1, GroupBox2, Label2, QuestionText, Button2, Button4, Label9}, visible);
    Button2->setEnabled(visible);
}

// ---------------------------------------------------------------------------------------------
// Answer input

std::string TMainWindow::AnswerBody() const {
    const TQuestion& q = m_question;
    switch (q.Kind) {
    case QuestionKind::Choice: {
        std::vector<bool> checked;
        for (int i = 1; i <= q.AnswerCount; ++i)
            checked.push_back(ChoiceRows[i].Check->isChecked());
        return ChoiceAnswer(checked);
    }
    case QuestionKind::Typed:
        return QStringToCp1251(ContinueEdit->text());
    case QuestionKind::Matching:
        return MatchingAnswer(q.Links, q.LeftCount);
    case QuestionKind::Ordering: {
        std::vector<int32_t> places;
        for (int i = 1; i <= q.AnswerCount; ++i)
            places.push_back(ChoiceRows[i].Number->isHidden() ? 0 : ChoiceRows[i].Number->text().toInt());
        return OrderingAnswer(places);
    }
    default:
        return {};
    }
}

void TMainWindow::cbOnClick() {
    if (m_question.Kind != QuestionKind::Choice)
        return;
    std::vector<bool> checked;
    for (int i = 1; i <= m_question.AnswerCount; ++i)
        checked.push_back(ChoiceRows[i].Check->isChecked());
    Label8->setText(QString::fromStdString(CheckedNumbersText(checked)));
}

void TMainWindow::edOnClick(int tag) {
    const TQuestion& q = m_question;
    if (tag < 1 || tag > q.AnswerCount)
        return;
    if (q.Kind == QuestionKind::Choice) {
        ChoiceRows[tag].Check->toggle();
    } else if (q.Kind == QuestionKind::Ordering) {
        QLabel* number = ChoiceRows[tag].Number;
        if (NextOrder > q.AnswerCount || !number->isHidden())
            return; // an element is numbered once
        number->setText(QString::number(NextOrder));
        number->adjustSize();
        number->show();
        if (NextOrder >= q.AnswerCount)
            Button2->setEnabled(true);
        ++NextOrder;
    }
}

void TMainWindow::ImageOnClick(int tag) {
    edOnClick(tag);
}

void TMainWindow::ContinueEditChange() {
    Label8->setText(ContinueEdit->text());
}

void TMainWindow::Button4Click() {
    TQuestion& q = m_question;
    switch (q.Kind) {
    case QuestionKind::Choice:
        for (int i = 1; i <= q.AnswerCount; ++i)
            ChoiceRows[i].Check->setChecked(false);
        break;
    case QuestionKind::Typed:
        ContinueEdit->clear();
        break;
    case QuestionKind::Matching:
        for (int j = 1; j <= q.LeftCount; ++j)
            q.Links[j] = 0;
        DrawAllLinks();
        ShowLinksText();
        break;
    case QuestionKind::Ordering:
        Button2->setEnabled(false);
        for (int i = 1; i <= q.AnswerCount; ++i)
            ChoiceRows[i].Number->hide();
        NextOrder = 1;
        break;
    default:
        break;
    }
}

bool TMainWindow::bb1DragOver(int right) const {
    return RightItemFree(m_question.Links, right);
}

void TMainWindow::bb0EndDrag(int left, int right) {
    if (right == 0)
        return; // not dropped on a right button that takes it
    m_question.Links[left] = right;
    DrawAllLinks();
    ShowLinksText();
}

void TMainWindow::bb1OnClick(int right) {
    if (m_question.Kind != QuestionKind::Matching)
        return;
    UnlinkRight(m_question.Links, right);
    DrawAllLinks();
    ShowLinksText();
}

void TMainWindow::DrawAllLinks() {
    PaintBox1->update();
}

void TMainWindow::ShowLinksText() {
    Label8->setText(QString::fromStdString(LinksText(m_question.Links)));
}

void TMainWindow::PaintBox1Paint(QPainter& painter) {
    if (m_question.Kind != QuestionKind::Matching)
        return;
    painter.setPen(QPen(QColor(0, 0, 255), 2));
    for (int j = 1; j <= Limits::MaxItems; ++j) {
        const int r = m_question.Links[j];
        if (r == 0)
            continue;
        const QRect a = LeftRows[j].Button->geometry();
        const QRect b = RightRows[r].Button->geometry();
        painter.drawLine(QPoint(a.left() + a.width(), a.top() + a.height() / 2),
                         QPoint(b.left(), b.top() + b.height() / 2));
    }
}

int TMainWindow::RightButtonAt(const QPointF& globalPos) const {
    for (int r = 1; r <= m_question.RightCount; ++r) {
        const QPushButton* b = RightRows[r].Button;
        if (!b->isHidden() && QRect(b->mapToGlobal(QPoint(0, 0)), b->size()).contains(globalPos.toPoint()))
            return r;
    }
    return 0;
}

void TMainWindow::EndDrag(const QPointF& globalPos) {
    const int left = m_dragSource;
    m_dragSource = 0;
    UpdateAppFilter();
    LeftRows[left].Button->unsetCursor();
    LeftRows[left].Button->setDown(false);
    const int right = RightButtonAt(globalPos);
    bb0EndDrag(left, right != 0 && bb1DragOver(right) ? right : 0);
}

void TMainWindow::UpdateAppFilter() {
    const bool needed = m_dragSource != 0 || m_inputBlocked;
    if (needed == m_appFilterInstalled)
        return;
    m_appFilterInstalled = needed;
    if (needed)
        qApp->installEventFilter(this);
    else
        qApp->removeEventFilter(this);
}

bool TMainWindow::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (m_inputBlocked && IsInputEvent(type)) {
        const auto* w = qobject_cast<QWidget*>(watched);
        if (w && w->window() == this)
            return true;
    }
    if (m_dragSource != 0) {
        // While dragging, every mouse event of the application is looked at, wherever it is delivered.
        if (type == QEvent::MouseMove) {
            const int right = RightButtonAt(static_cast<QMouseEvent*>(event)->globalPosition());
            LeftRows[m_dragSource].Button->setCursor(right != 0 && bb1DragOver(right) ? Qt::DragLinkCursor
                                                                                      : Qt::ForbiddenCursor);
        } else if (type == QEvent::MouseButtonRelease &&
                   static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            EndDrag(static_cast<QMouseEvent*>(event)->globalPosition());
        }
        return false;
    }
    if (type == QEvent::MouseButtonPress && m_question.Kind == QuestionKind::Matching &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        for (int l = 1; l <= m_question.LeftCount; ++l) {
            if (watched == LeftRows[l].Button) {
                m_dragSource = l;
                UpdateAppFilter();
                break;
            }
        }
        return false;
    }
    if (watched == centralWidget() && type == QEvent::Resize && !NextTest->text().isEmpty()) {
        NextTest->move(centralWidget()->width() - (DesignWidth - NextTestRight) - NextTest->width(),
                       centralWidget()->height() - (DesignHeight - NextTestTop));
    }
    return QMainWindow::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------------------------
// Time limits

void TMainWindow::StartTestTime() {
    // Only the rules 1 (whole test) and 2 (each question) limit the time.
    if (TimeRule != 1 && TimeRule != 2)
        return;
    TimeGroupBox->setTitle(Tr("Оставшееся время на ") + (TimeRule == 1 ? Tr("тест") : Tr("вопрос")));
    if (TimeRule == 1)
        SecondsLeft = static_cast<int32_t>(std::clamp<int64_t>(int64_t{TimeLimit} * 60, 0, INT32_MAX));
    TimeGroupBox->show();
}

void TMainWindow::StartQuestionTime() {
    if (TimeRule != 1 && TimeRule != 2)
        return;
    if (TimeRule == 2)
        SecondsLeft = TimeLimit;
    ShowTimeLeft(SecondsLeft);
    TestTime->start();
}

void TMainWindow::TestTimeTimer() {
    --SecondsLeft;
    ShowTimeLeft(SecondsLeft);
    TimeLeftLabel->repaint();
    if (SecondsLeft > 0)
        return;
    TestTime->stop();
    QPointer<TMainWindow> self(this);
    if (TimeRule == 2) {
        QApplication::beep();
        SetInputBlocked(true);
        QTimer::singleShot(m_expiryPauseMs, this, [this] {
            SetInputBlocked(false);
            Button2Click();
        });
    } else {
        TimeUp = true;
        m_seam->Inform(this, QMessageBox::Information, Tr(NetworkTitle), Tr("Время на тест истекло!"),
                       [self] {
                           if (self)
                               self->Button2Click();
                       });
    }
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

void TMainWindow::SetInputBlocked(bool blocked) {
    if (blocked && m_dragSource != 0) {
        LeftRows[m_dragSource].Button->unsetCursor();
        LeftRows[m_dragSource].Button->setDown(false);
        m_dragSource = 0;
    }
    m_inputBlocked = blocked;
    UpdateAppFilter();
}

} // namespace client
