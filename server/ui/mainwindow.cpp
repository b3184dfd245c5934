/*
 * Serves as the server console's main window: it lays out fixed-geometry controls over a designed
 * client area, lets the examiner compose a testing from test files or open a stored one, and
 * starts, watches and stops a run through a RunController. Every user action and every run event
 * is wrapped in Guarded, which turns a std::exception into a prompt message and then re-derives
 * the run menu item from the RunTesting button. The run reports through one Happened signal, which
 * TakeRunEvent spreads over the status panels, the load progress bar and ClientList, whose items
 * keep examinee, line and note data in item roles. TestsList mirrors m_draft row for row, and test
 * numbers are 1-based, so row r is test r + 1. Prompts answer through callbacks, so each
 * continuation checks RunTesting again before it starts a run.
 */
#include "mainwindow.h"

#include "fittext.h"

#include "progresswindow.h"
#include "protoform.h"

#include "abouttext.h"
#include "apperror.h"
#include "capacities.h"
#include "cp1251.h"
#include "resumerequest.h"
#include "serverconfig.h"
#include "settingline.h"
#include "stationaddresses.h"
#include "storedpath.h"
#include "testfile.h"
#include "testing.h"
#include "testingdraft.h"
#include "testingfile.h"
#include "teststore.h"
#include "uiprompts.h"

#include <QComboBox>
#include <QDateTime>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QListWidget>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTime>
#include <QToolButton>

#include <algorithm>

namespace {

// Used both as the window title and as the caption handed to the About text.
const char* const Caption = "Тестирующая система [сервер]";
const char* const NotRunningText = "Тестирование не запущено";
const char* const TestFilter = "Тестовые файлы (*.tst)";
const char* const TestingFilter = "Файлы тестирования (*.tss)";
// The designed client area. The two status bars stack at its foot: StatusTests at 308 - 2 * 19 =
// 270 and StatusSost at 308 - 19 = 289.
constexpr int ClientWidth = 536;
constexpr int ClientHeight = 308;
constexpr int StatusHeight = 19;
// A ClientList item of a suspended examinee keeps here what follows its list line: the time of the
// loss, and a station's request to go on with the examinee's testing.
constexpr int LossNoteRole = Qt::UserRole;
constexpr int RequestNoteRole = Qt::UserRole + 1;
// Every ClientList item keeps the examinee it shows and its list line as the run last told it.
constexpr int ExamineeRole = Qt::UserRole + 2;
constexpr int LineRole = Qt::UserRole + 3;

// The literals in this file are UTF-8 source text, so every caption passes through here rather
// than through a locale conversion.
QString Text(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// A test's line shows its chosen setting block under the theme.
class TestItemDelegate : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;

  protected:
    // Puts the chosen block on a second line, indented three spaces, by joining it with a line
    // separator. WrapText is set so the style lays the text out over both lines.
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        const QString block = index.data(TForm1::ChosenBlockRole).toString();
        // An item with no chosen block keeps its theme as its only line.
        if (block.isEmpty())
            return;
        option->text += QChar::LineSeparator + QStringLiteral("   ") + block;
        option->features |= QStyleOptionViewItem::WrapText;
    }
};

// The name of a stored path's file, after its last backslash.
std::string FileNameOfPath(const std::string& path) {
    // Stored paths separate folders with backslashes. For example, "C:\Work\exam.tss" gives
    // "exam.tss", and a path with no backslash is returned whole.
    const std::size_t slash = path.rfind('\\');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Each panel sits 2 pixels below the bar's top and is StatusHeight - 3 = 16 pixels high, leaving a
// thin margin inside the 19-pixel bar.
QLabel* StatusPanel(QFrame* bar, int left, int width, const char* text) {
    auto* panel = new QLabel(Text(text), bar);
    panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    panel->setGeometry(left, 2, width, StatusHeight - 3);
    return panel;
}

// A status bar of fixed panels; the last one reaches the right edge, as a status bar's last panel does.
// A panel whose text is wider than designed in the font in use grows to it and moves the others on.
QFrame* StatusBar(QWidget* parent, const char* name, int top,
                  std::initializer_list<std::pair<int, const char*>> panels, QLabel** out) {
    auto* bar = new QFrame(parent);
    bar->setObjectName(QString::fromLatin1(name));
    bar->setGeometry(0, top, ClientWidth, StatusHeight);
    int left = 0;
    std::size_t i = 0;
    for (const auto& [width, text] : panels) {
        // out must have room for one pointer per panel, and panels are stored in order, so index i
        // is the i-th pair given.
        const bool last = i + 1 == panels.size();
        out[i] = StatusPanel(bar, left, width, text);
        // Panels advance by their fitted width. With the StatusTests widths 70, 50, 230, 130 and
        // 50, the lefts are 0, 70, 120, 350 and 480, and the last panel is stretched to 536 - 480
        // = 56. If " Тестов" needed 80 pixels, every later panel would move 10 pixels right.
        const int fitted = std::max(width, out[i]->sizeHint().width());
        // The last panel's width comes only from what is left of ClientWidth, so its own designed
        // width is never used.
        out[i]->resize(last ? ClientWidth - left : fitted, out[i]->height());
        left += fitted;
        ++i;
    }
    return bar;
}

// Returns the same typed pointer it was given, so a widget can be created, named, placed and
// stored in one expression.
template <class W> W* Place(W* widget, const char* name, int left, int top, int width, int height) {
    widget->setObjectName(QString::fromLatin1(name));
    widget->setGeometry(left, top, width, height);
    return widget;
}

} // namespace

// When no prompts are supplied, the window owns a widget-based set; either way m_prompts is what
// every later message goes through. m_run must exist before ConnectRun, and ApplyRunCommandRule
// needs RunTesting and RunTestingMenu built first.
TForm1::TForm1(TestStore& store, PictureLibrary& pictures, ServerConfig& config, UiPrompts* prompts,
               QWidget* parent)
    : QMainWindow(parent), m_store(store), m_config(config), m_draft(store, config.Key) {
    if (!prompts) {
        m_ownPrompts = std::make_unique<WidgetPrompts>(this);
        prompts = m_ownPrompts.get();
    }
    m_prompts = prompts;
    m_run = std::make_unique<RunController>(store, pictures, config);
    BuildControls();
    ConnectRun();
    ApplyRunCommandRule();
}

TForm1::~TForm1() {
    // The controller may still report while it shuts its run down; the controls must not hear it.
    m_run->disconnect(this);
    m_run.reset();
}

// Positions are absolute pixels in the designed layout; only FitText and StatusBar widen anything
// to suit the font in use.
void TForm1::BuildControls() {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(Text(Caption));
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
    // MS Sans Serif 11 px as designed; where it is missing, a face of about its width, so the
    // captions still fit their designed places.
    QFont font;
    // The families are tried in the order listed.
    font.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Microsoft Sans Serif"),
                      QStringLiteral("Arial"), QStringLiteral("Nimbus Sans"),
                      QStringLiteral("Liberation Sans")});
    font.setPixelSize(11);
    setFont(font);

    auto* client = new QWidget(this);
    // The designed size is the least; the window grows from it (AnchorControls).
    client->setMinimumSize(ClientWidth, ClientHeight);
    client->resize(ClientWidth, ClientHeight);
    setCentralWidget(client);

    // The tool bar is 31 pixels high, and its 25x23 buttons sit 4 pixels down. The Newtesting and
    // OpenTesting buttons are at lefts 0 and 25, ToolButton2 at 50 + 8 = 58, and ProgressButton at
    // 58 + 25 + 8 = 91.
    ToolBar1 = Place(new QFrame(client), "ToolBar1", 0, 0, ClientWidth, 31);
    const auto toolButton = [this](const char* name, int left, QStyle::StandardPixmap picture) {
        auto* button = Place(new QToolButton(ToolBar1), name, left, 4, 25, 23);
        button->setAutoRaise(true);
        button->setIcon(style()->standardIcon(picture));
        return button;
    };
    Newtesting = toolButton("Newtesting", 0, QStyle::SP_FileIcon);
    OpenTesting = toolButton("OpenTesting", 25, QStyle::SP_DialogOpenButton);
    // ToolButton1 is the 8 pixels of separation before the report button.
    ToolButton2 = toolButton("ToolButton2", 58, QStyle::SP_FileDialogDetailedView);
    ToolButton2->setToolTip(Text("Отчёт"));
    // Beside the designed buttons, after the same 8 pixels of separation; over the tool bar rather
    // than in it, since the tool bar is disabled while a run goes on, when this window is wanted.
    ProgressButton = Place(new QToolButton(client), "ProgressButton", 91, 4, 25, 23);
    ProgressButton->setAutoRaise(true);
    ProgressButton->setIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView));
    ProgressButton->setToolTip(Text("Ход тестирования"));

    // Created with zero size and then sized to its caption, so no designed width can clip the
    // text.
    Label1 = Place(new QLabel(Text("Тесты для прохождения"), client), "Label1", 16, 32, 0, 0);
    Label1->adjustSize();
    // Row r of this list is test r + 1 of m_draft. The delegate adds the chosen block under each
    // theme.
    TestsList = Place(new QListWidget(client), "TestsList", 16, 48, 121, 185);
    TestsList->setItemDelegate(new TestItemDelegate(TestsList));
    AddTest = Place(new QToolButton(client), "AddTest", 32, 240, 25, 25);
    AddTest->setIcon(style()->standardIcon(QStyle::SP_FileDialogNewFolder));
    AddTest->setToolTip(Text("Добавить тест"));
    DelTest = Place(new QToolButton(client), "DelTest", 88, 240, 25, 25);
    DelTest->setIcon(style()->standardIcon(QStyle::SP_TrashIcon));
    DelTest->setToolTip(Text("Удалить тест"));

    // The settings caption and box stay hidden until a test is selected, when TestsListClick fills
    // the box.
    TestSettLabel = Place(new QLabel(Text("Настройка теста"), client), "TestSettLabel", 160, 32, 0, 0);
    TestSettLabel->adjustSize();
    TestSettLabel->hide();
    TestSettBox = Place(new QComboBox(client), "TestSettBox", 160, 48, 337, 21);
    TestSettBox->hide();

    // The start and stop buttons share one place, and only one is visible at a time. FitText
    // widens both to the wider caption so they still cover each other exactly.
    RunTesting = Place(new QPushButton(Text("Начать тестирование"), client), "RunTesting", 176, 240, 137, 25);
    RunTesting->setEnabled(false);
    StopTesting =
        Place(new QPushButton(Text("Завершить тестирование"), client), "StopTesting", 176, 240, 137, 25);
    StopTesting->hide();
    FitText({RunTesting, StopTesting}, ClientWidth);
    ClientList = Place(new QListWidget(client), "ClientList", 168, 48, 153, 185);
    ClientList->hide();
    DisconnectClient = Place(new QPushButton(Text("Отключить"), client), "DisconnectClient", 336, 48, 75, 25);
    DisconnectClient->hide();
    FitText({DisconnectClient}, ClientWidth);
    // Aligned to the bottom so the text ends just above the status bars, and selectable by mouse
    // so the addresses can be copied.
    AddressLabel = Place(new QLabel(client), "AddressLabel", 336, 120, 192, 113);
    AddressLabel->setWordWrap(true);
    AddressLabel->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
    AddressLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    AddressLabel->hide();

    // StatusTests panels by index: 0 and 3 are captions, 1 is the count of tests, 2 is a free
    // panel used for missing pictures, and 4 is the count of examinees who finished. StatusSost
    // panel 1 shows the state text.
    StatusTests = StatusBar(client, "StatusTests", ClientHeight - 2 * StatusHeight,
                            {{70, " Тестов"}, {50, "0"}, {230, ""}, {130, "Протестировалось"}, {50, "0"}},
                            StatusTestsPanels);
    StatusSost = StatusBar(client, "StatusSost", ClientHeight - StatusHeight,
                           {{70, " Состояние"}, {50, NotRunningText}}, StatusSostPanels);
    // Placed inside StatusSost over the right part of its state panel, from 380 to 532, so loading
    // progress shows beside the state text.
    LoadProgressBar = Place(new QProgressBar(StatusSost), "LoadProgressBar", 380, 3, 152, StatusHeight - 5);
    LoadProgressBar->hide();

    FileMenu = menuBar()->addMenu(Text("Файл"));
    RunTestingMenu = FileMenu->addAction(Text("Начать тестирование"));
    FileMenu->addSeparator();
    ExitMenu = FileMenu->addAction(Text("Выход"));
    TestingMenu = menuBar()->addMenu(Text("Тестирование"));
    ProgressMenu = TestingMenu->addAction(Text("Ход тестирования"));
    // The About command, under a menu titled "?".
    N6 = menuBar()->addMenu(QStringLiteral("?"))->addAction(Text("О программе"));

    connect(Newtesting, &QToolButton::clicked, this, &TForm1::NewtestingClick);
    connect(OpenTesting, &QToolButton::clicked, this, &TForm1::OpenTestingClick);
    connect(ToolButton2, &QToolButton::clicked, this, &TForm1::ToolButton2Click);
    connect(ProgressButton, &QToolButton::clicked, this, &TForm1::ProgressButtonClick);
    connect(ProgressMenu, &QAction::triggered, this, &TForm1::ProgressButtonClick);
    connect(AddTest, &QToolButton::clicked, this, &TForm1::AddTestClick);
    connect(DelTest, &QToolButton::clicked, this, &TForm1::DelTestClick);
    // Programmatic clears of TestsList are wrapped in QSignalBlocker so that this handler does not
    // run on a half-emptied list.
    connect(TestsList, &QListWidget::itemSelectionChanged, this, &TForm1::TestsListClick);
    // activated fires only on the user's choice, so TestsListClick setting the current index does
    // not choose a block again.
    connect(TestSettBox, &QComboBox::activated, this, &TForm1::TestSettBoxChange);
    connect(RunTesting, &QPushButton::clicked, this, &TForm1::RunTestingClick);
    connect(StopTesting, &QPushButton::clicked, this, &TForm1::StopTestingClick);
    connect(DisconnectClient, &QPushButton::clicked, this, &TForm1::DisconnectClientClick);
    connect(RunTestingMenu, &QAction::triggered, this, &TForm1::RunTestingMenuClick);
    connect(ExitMenu, &QAction::triggered, this, &TForm1::ExitMenuClick);
    connect(N6, &QAction::triggered, this, &TForm1::N6Click);

    AnchorControls();
}

// Each event runs inside Guarded, so an exception while handling it becomes a message and the run
// menu item is re-derived afterwards.
void TForm1::ConnectRun() {
    connect(m_run.get(), &RunController::Happened, this,
            [this](const RunEvent& event) { Guarded([&] { TakeRunEvent(event); }); });
}

// The examinee's item is looked up once, before the switch. Cases that return handle the event
// fully; those that break fall through to the final refresh, which shows the event's new line.
void TForm1::TakeRunEvent(const RunEvent& event) {
    using Kind = RunEvent::Kind;
    QListWidgetItem* item = event.Examinee == ExamineeId::None ? nullptr : ExamineeItem(event.Examinee);
    switch (event.What) {
    case Kind::State:
        SetStateText(event.Text.ToQString());
        return;
    case Kind::LoadProgress:
        // Stage 0 counts tests and any other stage counts pictures. %v and %m are QProgressBar's
        // value and maximum.
        LoadProgressBar->setFormat(event.Stage == 0 ? Text("Тесты: %v из %m") : Text("Рисунки: %v из %m"));
        LoadProgressBar->setRange(0, event.Total);
        LoadProgressBar->setValue(event.Done);
        LoadProgressBar->show();
        return;
    case Kind::LoadFailed:
        ShowRunIdle();
        // The composing controls come back only if the run was started from a testing being
        // composed; an opened testing keeps its list locked, as OpenChosenTesting left it.
        if (m_composingBeforeRun) {
            TestsList->setEnabled(true);
            AddTest->show();
            DelTest->show();
        }
        m_prompts->message(event.Text.ToQString());
        return;
    case Kind::MissingPictures: {
        // At most ten paths are listed. For example, 13 missing pictures give ten lines and "… и
        // ещё 3", while panel 2 still reports all 13.
        constexpr std::size_t Shown = 10;
        QStringList lines;
        for (std::size_t i = 0; i < std::min(Shown, event.Paths.size()); ++i)
            lines << event.Paths[i].ToQString();
        if (event.Paths.size() > Shown)
            lines << Text("… и ещё %1").arg(event.Paths.size() - Shown);
        // The state panel keeps the run's own text; the free panel of StatusTests tells of the gap.
        StatusTestsPanels[2]->setText(Text("Не загружено рисунков: %1").arg(event.Paths.size()));
        m_prompts->message(Text("Не удалось загрузить рисунки:\n") + lines.join(QLatin1Char('\n')));
        return;
    }
    case Kind::PortsOpened:
        LoadProgressBar->hide();
        StopTesting->show();
        // The station addresses, then the dialogue and picture ports on a line of their own.
        AddressLabel->setText(StationAddressText(StationAddresses()) + QLatin1Char('\n') +
                              PortsText(m_run->DialoguePort(), m_run->PicturePort()));
        AddressLabel->show();
        return;
    case Kind::Ended:
        ShowRunIdle();
        return;
    case Kind::Listed:
        // A new examinee is appended at the end of the list, and the item keeps its id so that
        // later events can find it.
        item = new QListWidgetItem(ClientList);
        item->setData(ExamineeRole, QVariant::fromValue(event.Examinee));
        break;
    case Kind::HostFound:
        break;
    case Kind::Suspended:
        // An event for an examinee with no item in the list changes nothing.
        if (item)
            item->setData(LossNoteRole, Text(" — связь потеряна в ") +
                                            QTime::currentTime().toString(QStringLiteral("hh:mm:ss")));
        break;
    case Kind::Resumed:
        if (item)
            item->setData(LossNoteRole, QVariant());
        break;
    // The note and the buttons are added to the item, and the line is shown here with the event's
    // own line, so the case returns rather than refreshing a second time.
    case Kind::ResumeRequested:
        if (!item)
            return;
        item->setData(RequestNoteRole,
                      (event.Retake ? Text(" — просит начать заново с ") : Text(" — просит продолжить с ")) +
                          QString::fromStdString(event.Host) +
                          (event.Retake ? QString() : " (" + ResumeRequestDetails(event).ToQString() + ")"));
        ShowExamineeItem(item, event.Line);
        ClientList->setItemWidget(item, ResumeRequestButtons(event.Examinee, event.Retake));
        return;
    // No line is passed, so the refresh keeps the line already stored in LineRole and only drops
    // the request note.
    case Kind::ResumeRequestEnded:
        if (!item)
            return;
        item->setData(RequestNoteRole, QVariant());
        ClientList->removeItemWidget(item);
        ShowExamineeItem(item);
        return;
    case Kind::Unlisted:
        if (item) {
            // The item widget is removed before the item is deleted.
            ClientList->removeItemWidget(item);
            const bool wasSelected = item->isSelected();
            delete item;
            // A removed selection leaves nothing selected, so the disconnect button cannot hit a
            // neighbour the examiner did not choose.
            if (wasSelected) {
                ClientList->clearSelection();
                ClientList->setCurrentRow(-1);
            }
        }
        return;
    // Conduct notes are read from the controller per examinee, so a conduct change may alter any
    // row and all of them are redrawn.
    case Kind::Conduct:
        // Every line of the name or the station may gain a note.
        for (int row = 0; row < ClientList->count(); ++row)
            ShowExamineeItem(ClientList->item(row));
        return;
    case Kind::Finished:
        StatusTestsPanels[4]->setText(QString::number(event.FinishedCount));
        return;
    case Kind::Error:
    case Kind::OtherServer:
        m_prompts->message(event.Text.ToQString());
        return;
    // A departure needs nothing here; the list entry goes with Unlisted.
    case Kind::Left:
        return;
    }
    // The events that change an item's line.
    if (item)
        ShowExamineeItem(item, event.Line);
}

// A null item yields ExamineeId::None, which is what DisconnectClientClick passes when nothing is
// selected.
ExamineeId TForm1::ExamineeOfItem(const QListWidgetItem* item) {
    return item ? item->data(ExamineeRole).value<ExamineeId>() : ExamineeId::None;
}

// A linear search that returns the first item holding the id, or null when none does.
QListWidgetItem* TForm1::ExamineeItem(ExamineeId examinee) const {
    for (int row = 0; row < ClientList->count(); ++row) {
        if (ExamineeOfItem(ClientList->item(row)) == examinee)
            return ClientList->item(row);
    }
    return nullptr;
}

// The displayed text is the stored line followed by the loss note, the request note and the
// conduct notes, in that order. For example: "LINE — связь потеряна в 10:15:02 — просит продолжить
// с HOST (...)". The tooltip repeats the whole text, since the list is narrow.
void TForm1::ShowExamineeItem(QListWidgetItem* item, const std::optional<std::string>& line) {
    if (line)
        item->setData(LineRole, Cp1251ToQString(*line));
    const ExamineeConduct conduct = m_run->ConductOf(ExamineeOfItem(item));
    const Utf8Text notes = ConductText(conduct);
    item->setText(item->data(LineRole).toString() + item->data(LossNoteRole).toString() +
                  item->data(RequestNoteRole).toString() +
                  (notes.empty() ? QString() : Text(" — ") + notes.ToQString()));
    item->setToolTip(item->text());
    item->setForeground(ConductFlagged(conduct) ? QBrush(Qt::red) : QBrush());
}

// A stretch comes first so the buttons sit at the right end. Two buttons are made, allow first;
// their captions depend on whether the request is a retake.
QWidget* TForm1::ResumeRequestButtons(ExamineeId examinee, bool retake) {
    // Over the right end of the line, so that the name stays readable on the left.
    auto* box = new QWidget;
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addStretch();
    for (const bool allow : {true, false}) {
        auto* button = new QToolButton(box);
        button->setObjectName(allow ? QStringLiteral("AllowResume") : QStringLiteral("DenyResume"));
        // A station refused on a resume starts anew; a retake refused is turned away.
        button->setText(retake ? (allow ? Text("Разрешить") : Text("Отказать"))
                               : (allow ? Text("Продолжить") : Text("Начать заново")));
        // The button carries the examinee's id rather than the item, and the answer goes to the
        // controller by that id.
        connect(button, &QToolButton::clicked, this,
                [this, examinee, allow] { Guarded([&] { m_run->AnswerResumeRequest(examinee, allow); }); });
        layout->addWidget(button);
    }
    return box;
}

// Only std::exception is caught; anything else propagates. After the body succeeds or its
// std::exception is reported, the run menu item is brought back in line with the button.
void TForm1::Guarded(const std::function<void()>& body) {
    try {
        body();
    } catch (const std::exception& error) {
        m_prompts->message(ErrorMessage(error).ToQString());
    }
    ApplyRunCommandRule();
}

// The menu item is enabled exactly when RunTesting is both visible and enabled.
void TForm1::ApplyRunCommandRule() {
    RunTestingMenu->setEnabled(!RunTesting->isHidden() && RunTesting->isEnabled());
}

void TForm1::SetStateText(const QString& text) {
    StatusSostPanels[1]->setText(text);
}

// Returns a 1-based test number, or 0 when nothing is selected; the selected row 2 gives test 3.
int TForm1::SelectedTest() const {
    const QList<QListWidgetItem*> selected = TestsList->selectedItems();
    return selected.isEmpty() ? 0 : TestsList->row(selected.first()) + 1;
}

// FormShow runs only on the first show; later shows, such as restoring from minimized, skip it.
void TForm1::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

// The two steps are guarded separately, so a failure reading server.ini is reported and the
// interrupted-run offer still follows.
void TForm1::FormShow() {
    Guarded([this] {
        m_run->SetTestingName(std::string());
        ReadServerIni("server.ini", m_config);
    });
    Guarded([this] { OfferInterruptedTesting(); });
}

// When the draft is full, the examiner is told so, and the caller must stop adding.
bool TForm1::TestLimitReached() {
    if (!m_draft.Full())
        return false;
    m_prompts->message(TestLimitText().ToQString());
    return true;
}

void TForm1::AddTestClick() {
    Guarded([this] {
        if (TestLimitReached())
            return;
        // The folder of the test added last, or else the workspace's tests.
        const std::string tests = InBaseDirectory("Tests");
        // The folder the previous test was chosen from comes first, then the workspace's Tests
        // folder if it exists, and then the current directory.
        const QString dir = !m_lastTestFolder.isEmpty() ? m_lastTestFolder
                            : FolderExists(tests)       ? QString::fromStdString(StoredToNative(tests))
                                                        : QDir::currentPath();
        m_prompts->openFileName(Text("Открыть тест"), dir, Text(TestFilter), [this](const QString& path) {
            // The folder is remembered before the test is added, so it is kept even if adding the
            // test fails.
            m_lastTestFolder = QFileInfo(path).absolutePath();
            Guarded([&] { AddChosenTest(path); });
        });
    });
}

// The limit is checked again because the file dialog answers later. The new test's number equals
// the new count, which is also its row + 1 in TestsList.
void TForm1::AddChosenTest(const QString& path) {
    if (TestLimitReached())
        return;
    const std::string stored = NativeToStored(path.toStdString());
    const TestingDraft::AddedTest added = m_draft.Add(stored);
    TestsList->addItem(Cp1251ToQString(added.Theme));
    const int k = m_draft.Count();
    ShowChosenBlock(k);
    StatusTestsPanels[1]->setText(QString::number(k));
    RunTesting->setEnabled(true);
    // A test with a faulty header is still added and listed; the message comes after it is in
    // place.
    if (added.HeaderFault)
        m_prompts->message(MessageAbout(ErrorText::FileError, FileSubject(DisplayPath(stored))).ToQString());
}

void TForm1::DelTestClick() {
    Guarded([this] {
        // s is 0-based for the list row, while Remove takes the 1-based test number.
        const int s = SelectedTest() - 1;
        if (s >= 0) {
            m_draft.Remove(s + 1);
            // Blocks the selection signal while the row goes, so TestsListClick does not run on
            // the shortened list.
            const QSignalBlocker quiet(TestsList);
            delete TestsList->takeItem(s);
            // No neighbour takes over the selection: a choice in the settings list would go to it.
            TestsList->clearSelection();
            TestsList->setCurrentRow(-1);
        }
        // The count is refreshed, and the start button is disabled at zero, even when nothing was
        // selected to delete.
        StatusTestsPanels[1]->setText(QString::number(m_draft.Count()));
        if (m_draft.Count() == 0)
            RunTesting->setEnabled(false);
    });
}

// k is a 1-based test number; the list row is k - 1.
void TForm1::ShowChosenBlock(int k) {
    TestsList->item(k - 1)->setData(ChosenBlockRole, Cp1251ToQString(m_draft.ChosenBlockName(k)));
}

// Reads the selected test into the preview slot only to list its setting blocks; the draft's own
// test entry is not changed.
void TForm1::TestsListClick() {
    Guarded([this] {
        const int k = SelectedTest();
        if (k == 0)
            return;
        TestSettBox->clear();
        TestSettLabel->show();
        TestSettBox->show();

        TestSlot& preview = m_store[Limits::PreviewSlot];
        // A file that cannot be opened must not list the blocks of the test previewed before.
        preview.Settings.SCount = 0;
        const TestReadContext context{m_config.Key, nullptr, [this](const std::string& state) {
                                          SetStateText(QString::fromUtf8(state));
                                      }};
        // The error is held back so the blocks read before it are still listed; it is thrown again
        // once the box is filled.
        std::exception_ptr loadError;
        try {
            LoadTest(m_store, Limits::PreviewSlot, m_store[k].TestPath, context);
        } catch (const std::exception&) {
            loadError = std::current_exception();
        }
        // The blocks read before an error are listed all the same.
        for (int b = 1; b <= preview.Settings.SCount; ++b)
            TestSettBox->addItem(Cp1251ToQString(preview.Settings.Setts[static_cast<std::size_t>(b)].Name));
        // ChosenSetting is 1-based, and 0 means none. Any value outside the listed blocks shows no
        // selection: ChosenSetting 3 with two blocks read gives index -1.
        const int chosen = m_store[k].ChosenSetting - 1;
        TestSettBox->setCurrentIndex(chosen >= 0 && chosen < TestSettBox->count() ? chosen : -1);
        if (loadError)
            std::rethrow_exception(loadError);
    });
}

// The box index is 0-based, so index e chooses block e + 1. The item's second line is updated from
// the box text, without reading the test again.
void TForm1::TestSettBoxChange() {
    Guarded([this] {
        const int k = SelectedTest();
        const int e = TestSettBox->currentIndex();
        if (k > 0 && e >= 0) {
            m_draft.ChooseBlock(k, e + 1);
            TestsList->item(k - 1)->setData(ChosenBlockRole, TestSettBox->currentText());
        }
    });
}

// Returns the window to composing an empty, unnamed testing: counts go to zero, the list is
// unlocked, and starting stays disabled until a test is added.
void TForm1::NewtestingClick() {
    Guarded([this] {
        m_run->SetTestingName(std::string());
        m_run->SetFinishedCount(0);
        StatusTestsPanels[1]->setText(QStringLiteral("0"));
        StatusTestsPanels[4]->setText(QStringLiteral("0"));
        {
            const QSignalBlocker quiet(TestsList);
            TestsList->clear();
        }
        m_draft.Clear();
        TestsList->setEnabled(true);
        AddTest->show();
        DelTest->show();
        RunTesting->setEnabled(false);
        SetStateText(Text(NotRunningText));
    });
}

void TForm1::OpenTestingClick() {
    Guarded([this] {
        // The dialog opens in the work directory, the only folder OpenChosenTesting accepts.
        const QString workDir = QString::fromStdString(StoredToNative(WorkDirectory(m_config)));
        m_prompts->openFileName(Text("Открыть тестирование"), workDir, Text(TestingFilter),
                                [this](const QString& path) { Guarded([&] { OpenChosenTesting(path); }); });
    });
}

void TForm1::OpenChosenTesting(const QString& path) {
    const std::string stored = NativeToStored(path.toStdString());
    // Folders are compared after UpCaseCyrText on both sides, so a difference only in letter case,
    // Cyrillic included, still counts as the work directory.
    if (UpCaseCyrText(DirOfPath(stored)) != UpCaseCyrText(WorkDirectory(m_config))) {
        m_prompts->message(MessageAbout("Вы не можете выбрать файл тестирования из другого каталога",
                                        FileSubject(DisplayPath(stored)))
                               .ToQString());
        return;
    }
    StatusTestsPanels[4]->setText(QStringLiteral("0"));
    m_run->SetFinishedCount(0);
    {
        const QSignalBlocker quiet(TestsList);
        TestsList->clear();
    }
    // A read error is held back until the window shows the opened testing's locked state; the
    // lines listed before the error stay listed.
    std::exception_ptr readError;
    try {
        m_draft.Open(stored, [this](int test) {
            TestsList->addItem(Cp1251ToQString(ReadTestTheme(m_draft.Test(test).TestPath, m_config.Key)));
            ShowChosenBlock(test);
        });
    } catch (const std::exception&) {
        readError = std::current_exception();
    }

    // An opened testing is fixed: its list is locked and tests cannot be added or removed.
    const int n = m_draft.Count();
    StatusTestsPanels[1]->setText(QString::number(n));
    TestsList->setEnabled(false);
    AddTest->hide();
    DelTest->hide();
    SetStateText(Text(NotRunningText));
    // A testing read only in part is listed but cannot be run: its results would go to a log whose
    // entries no longer match its testing file.
    RunTesting->setEnabled(n > 0 && !readError);
    if (readError)
        std::rethrow_exception(readError);
    // Nor can one whose test lacks its block; the examiner learns it now rather than at the start.
    QStringList missing;
    for (int t = 1; t <= n; ++t) {
        // Every test is checked, so one message lists all missing blocks, one line per test.
        if (const std::optional<Utf8Text> fault = m_draft.MissingBlock(t))
            missing << Text("Тест «%1» (%2): %3")
                           .arg(TestsList->item(t - 1)->text(), DisplayPath(m_draft.Test(t).TestPath),
                                fault->ToQString());
    }
    if (!missing.isEmpty()) {
        RunTesting->setEnabled(false);
        m_prompts->message(missing.join(QLatin1Char('\n')));
    }
    // The testing takes its file's name without the extension, so "exam.tss" gives "exam", and the
    // finished count is then read from that name's results log.
    if (n > 0)
        m_run->SetTestingName(StripExtension(FileNameOfPath(stored)));
    const int entries = CountLogEntries(ResultsLogPath(m_config, m_run->TestingName()), n);
    StatusTestsPanels[4]->setText(QString::number(entries));
    m_run->SetFinishedCount(entries);
}

void TForm1::N6Click() {
    Guarded([this] { m_prompts->message(AboutText(Text(Caption))); });
}

// The menu goes through the same checks as the button.
void TForm1::RunTestingMenuClick() {
    RunTestingClick();
}

// Also reached from the menu and from the interrupted-run offer, so it checks the button first. A
// testing that already has a name starts under it; otherwise a name is asked for, and a name given
// then counts as new.
void TForm1::RunTestingClick() {
    Guarded([this] {
        if (RunTesting->isHidden() || !RunTesting->isEnabled())
            return;
        if (m_run->TestingName().empty())
            AskTestingName();
        else
            StartRun(false);
    });
}

// The button is checked again in the callback because the run state may have changed while the
// dialog was open. An empty name asks again.
void TForm1::AskTestingName() {
    m_prompts->inputText(Text("Имя тестирования"), Text("Укажите имя тестирования"),
                         [this](const QString& name) {
                             Guarded([&] {
                                 if (RunTesting->isHidden() || !RunTesting->isEnabled())
                                     return;
                                 if (name.isEmpty()) {
                                     AskTestingName();
                                     return;
                                 }
                                 StartNamedRun(QStringToCp1251(name));
                             });
                         });
}

// A name with no results starts at once. Otherwise the examiner confirms, and the old testing is
// set aside under a dated name before the new one starts.
void TForm1::StartNamedRun(const std::string& name) {
    if (!TestingHasResults(m_config, name)) {
        m_run->SetTestingName(name);
        StartRun(true);
        return;
    }
    // The new testing file would turn the old results into marks of other tests.
    const QString shown = Cp1251ToQString(name);
    m_prompts->question(
        Text("У тестирования «%1» уже есть результаты. Начать новое тестирование под этим именем? "
             "Прежнее сохранится под именем с датой и временем.\n«Нет» — выбрать другое имя.")
            .arg(shown),
        [this, name, shown] {
            Guarded([&] {
                if (RunTesting->isHidden() || !RunTesting->isEnabled())
                    return;
                // Set aside before the name is given to the controller and the run starts.
                const std::string kept = SetTestingAside(m_config, name, QDateTime::currentDateTime());
                m_run->SetTestingName(name);
                StartRun(true);
                m_prompts->message(Text("Прежнее тестирование «%1» сохранено под именем «%2»")
                                       .arg(shown, Cp1251ToQString(kept)));
            });
        },
        [this] { AskTestingName(); });
}

// Records whether the composing controls were visible, so LoadFailed knows whether to bring them
// back. On any failure a name given just now is cleared and the exception rethrown.
void TForm1::StartRun(bool nameJustGiven) {
    m_composingBeforeRun = !AddTest->isHidden();
    try {
        m_run->Start(m_draft.Count(), nameJustGiven);
    } catch (...) {
        // No testing file was written under that name: the next start asks for a name again.
        if (nameJustGiven)
            m_run->SetTestingName(std::string());
        throw;
    }
    // The loading layout is shown only if the controller actually entered Loading.
    if (m_run->State() == RunController::RunState::Loading)
        ShowRunLoading();
}

// Switches to the run layout: the tool bar and test editing are locked, the client list from any
// earlier run is emptied and shown, and the free status panel is cleared.
void TForm1::ShowRunLoading() {
    ToolBar1->setEnabled(false);
    AddTest->hide();
    DelTest->hide();
    TestsList->setEnabled(false);
    ClientList->clear();
    ClientList->show();
    DisconnectClient->show();
    RunTesting->hide();
    TestSettLabel->hide();
    TestSettBox->hide();
    LoadProgressBar->reset();
    StatusTestsPanels[2]->clear();
}

// Leaves TestsList and its add and delete buttons as they are; LoadFailed restores them separately
// when the run began from a composed testing.
void TForm1::ShowRunIdle() {
    LoadProgressBar->hide();
    ToolBar1->setEnabled(true);
    ClientList->hide();
    DisconnectClient->hide();
    AddressLabel->hide();
    RunTesting->show();
    StopTesting->hide();
    // StopTestingClick disables the stop button, so it is enabled again here for the next run.
    StopTesting->setEnabled(true);
}

void TForm1::StopTestingClick() {
    Guarded([this] {
        // Before the controller: with nobody listed it ends the run at once and shows the button again.
        StopTesting->setEnabled(false);
        TestSettLabel->hide();
        TestSettBox->hide();
        m_run->Stop();
    });
}

// Only the first selected examinee is sent; with nothing selected, ExamineeId::None goes to the
// controller.
void TForm1::DisconnectClientClick() {
    Guarded([this] {
        const QList<QListWidgetItem*> selected = ClientList->selectedItems();
        m_run->Disconnect(selected.isEmpty() ? ExamineeId::None : ExamineeOfItem(selected.first()));
    });
}

// The report button opens the protocol window.
void TForm1::ToolButton2Click() {
    Guarded([this] { ShowProtocolWindow(); });
}

// The progress window is made once and kept as a child; later clicks only bring it forward. It
// gets m_prompts only when they were supplied from outside, and otherwise null.
void TForm1::ProgressButtonClick() {
    Guarded([this] {
        if (!m_progress)
            m_progress = new TProgressWindow(*m_run, m_ownPrompts ? nullptr : m_prompts, this);
        m_progress->show();
        m_progress->raise();
        m_progress->activateWindow();
    });
}

// Made once and then reused; each call asks it to show the protocol again.
void TForm1::ShowProtocolWindow() {
    if (!m_protoform)
        m_protoform = new Tprotoform(m_config, m_prompts, nullptr, this);
    m_protoform->ShowProtocol();
}

// Closes at once when no run is active, that is Idle or Ended, and otherwise asks for confirmation
// first.
void TForm1::ExitMenuClick() {
    Guarded([this] {
        const RunController::RunState state = m_run->State();
        if (state == RunController::RunState::Idle || state == RunController::RunState::Ended)
            close();
        else
            m_prompts->question(Text("Идёт тестирование. Завершить работу программы?"), [this] { close(); });
    });
}
