/*
 * Builds the editor's window and ties its widgets to one TestDocument. Every change the document
 * signals goes through Follow, which redraws the question list, editor, settings tab, title and
 * preview as needed. Follow also restarts a single-shot 300 ms timer, whose timeout runs the
 * checks into the problems list. New, Open, Save, Import and closing go through
 * AfterUnsavedChanges and the prompts seam, so their continuations run only after a dialog is
 * answered. The window's geometry, dock state and pane sizes are kept in QSettings across starts.
 */
#include "editorwindow.h"

#include "apperror.h"
#include "cp1251.h"
#include "editorprompts.h"
#include "previewpane.h"
#include "questioneditor.h"
#include "questionpreview.h"
#include "settingseditor.h"
#include "storedpath.h"

#include <QAction>
#include <QCloseEvent>
#include <QDockWidget>
#include <QFileInfo>
#include <QGridLayout>
#include <QKeySequence>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QSignalBlocker>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The open and save dialogs share this filter. On save, a name ending in .txt selects the plain
// text form in WriteAs.
const char* const TestFilter = "Тестовые файлы (*.tst);;Открытый текст теста (*.txt);;Все файлы (*)";

// The kind as the list of questions shows it; a number of no kind as it stands.
QString KindLabel(KindNumber number) {
    // A number that names no kind is shown as it stands; for example, 7 becomes "вид 7".
    const std::optional<QuestionKind> kind = number.Known();
    return kind ? QString::fromUtf8(KindName(*kind)) : QString::fromUtf8("вид %1").arg(number.Number());
}

// Gives "number. [kind] first line"; for example, question 3 reads "3. [kind] its first text
// line". A question with no text lines has an empty tail.
QString QuestionTitle(const TQuestion& question, int32_t number) {
    const QString text = question.TextLines.empty() ? QString() : Cp1251ToQString(question.TextLines.front());
    return QStringLiteral("%1. [%2] %3").arg(number).arg(KindLabel(question.Kind), text);
}

std::string Stored(const QString& path) {
    return NativeToStored(path.toStdString());
}

// Sets the objectName that tests look widgets up by, and returns the same pointer so that it wraps
// a new expression.
template <typename T> T* Named(T* object, const char* name) {
    object->setObjectName(QLatin1String(name));
    return object;
}

} // namespace

// Without prompts given, the real dialogs are made with this window as their parent.
EditorWindow::EditorWindow(std::unique_ptr<EditorPrompts> prompts, QWidget* parent)
    : QMainWindow(parent),
      m_prompts(prompts ? std::move(prompts) : std::make_unique<WidgetEditorPrompts>(this)),
      m_checkTimer(new QTimer(this)) {
    // The "Вопросы" tab is a splitter of three panes: the list with its buttons, the question's
    // editor and the preview.
    Tabs = Named(new QTabWidget(this), "Tabs");
    auto* questions = new QSplitter(Tabs);
    auto* listSide = new QWidget(questions);
    auto* listLayout = new QVBoxLayout(listSide);
    listLayout->setContentsMargins(0, 0, 0, 0);
    QuestionList = Named(new QListWidget(listSide), "QuestionList");
    listLayout->addWidget(QuestionList);
    auto* buttons = new QGridLayout;
    AddQuestion = Named(new QPushButton(QString::fromUtf8("Добавить"), listSide), "AddQuestion");
    DuplicateQuestion = Named(new QPushButton(QString::fromUtf8("Копия"), listSide), "DuplicateQuestion");
    RemoveQuestion = Named(new QPushButton(QString::fromUtf8("Удалить"), listSide), "RemoveQuestion");
    MoveUp = Named(new QPushButton(QString::fromUtf8("Выше"), listSide), "MoveUp");
    MoveDown = Named(new QPushButton(QString::fromUtf8("Ниже"), listSide), "MoveDown");
    // The five buttons fill a grid three wide: places 0 to 2 (place/3 = 0) make the first row, and
    // places 3 and 4 make the second.
    int place = 0;
    for (QPushButton* button : {AddQuestion, DuplicateQuestion, RemoveQuestion, MoveUp, MoveDown}) {
        buttons->addWidget(button, place / 3, place % 3);
        ++place;
    }
    listLayout->addLayout(buttons);
    Editor = Named(new QuestionEditor(m_document, *m_prompts, questions), "Editor");
    auto* previewSide = Named(new PreviewPane(questions), "PreviewPane");
    Preview = Named(previewSide->Preview, "Preview");
    questions->addWidget(listSide);
    questions->addWidget(Editor);
    questions->addWidget(previewSide);
    // Pane widths in pixels for a first start; the saved pane state restored below replaces them
    // when there is one.
    questions->setSizes({280, 600, 520});
    // Neither the question's editor nor the preview can be squeezed to nothing by the other.
    questions->setChildrenCollapsible(false);
    // On a screen 1280 pixels wide, the editor's minimum width is min(360, 320) = 320 and the
    // preview's is min(320, 256) = 256.
    const int screenWidth = screen()->availableGeometry().width();
    Editor->setMinimumWidth(std::min(360, screenWidth / 4));
    previewSide->setMinimumWidth(std::min(320, screenWidth / 5));
    m_splitter = questions;
    Tabs->addTab(questions, QString::fromUtf8("Вопросы"));
    Settings = Named(new SettingsEditor(m_document, *m_prompts, Tabs), "Settings");
    Tabs->addTab(Settings, QString::fromUtf8("Тест и настройки"));
    setCentralWidget(Tabs);

    auto* problemsDock =
        Named(new QDockWidget(QString::fromUtf8("Ошибки и предупреждения"), this), "ProblemsDock");
    Problems = Named(new QListWidget(problemsDock), "Problems");
    problemsDock->setWidget(Problems);
    addDockWidget(Qt::BottomDockWidgetArea, problemsDock);
    resizeDocks({problemsDock}, {110}, Qt::Vertical);

    BuildMenus();
    // Creating the status bar now means WriteAs's later showMessage has one to use.
    statusBar();

    // Each edit restarts the timer from Follow, so a burst of edits is checked once, 300 ms after
    // the last of them.
    m_checkTimer->setSingleShot(true);
    m_checkTimer->setInterval(300);
    connect(m_checkTimer, &QTimer::timeout, this, &EditorWindow::CheckNow);
    connect(&m_document, &TestDocument::Changed, this, &EditorWindow::Follow);
    // The title's modified mark follows the undo stack's clean state, so undoing back to the saved
    // state clears it.
    connect(&m_document.UndoStack(), &QUndoStack::cleanChanged, this, &EditorWindow::ShowTitle);
    // List rows count from 0 and questions from 1, so with no row selected (-1) the editor is
    // asked for question 0, which shows none.
    connect(QuestionList, &QListWidget::currentRowChanged, this, [this](int row) {
        Editor->ShowQuestion(row + 1);
        ShowPreview();
    });
    // A finding whose question is 0 or less selects nothing.
    connect(Problems, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        const int32_t question = item->data(QuestionRole).toInt();
        if (question > 0)
            SelectQuestion(question);
    });
    // An AppError from an action becomes a message box instead of leaving the slot.
    const auto act = [this](const std::function<void()>& action) {
        try {
            action();
        } catch (const AppError& error) {
            Fail(error);
        }
    };
    // Gives the selected question counting from 1, or 0 when none is selected.
    const auto current = [this] { return QuestionList->currentRow() + 1; };
    // The selected number, possibly 0, is passed to the document, and the question it reports back
    // gets selected.
    connect(AddQuestion, &QPushButton::clicked, this, [=, this] {
        act([&] { SelectQuestion(m_document.AddQuestion(current(), QuestionKind::Choice)); });
    });
    connect(DuplicateQuestion, &QPushButton::clicked, this, [=, this] {
        if (current() > 0)
            act([&] { SelectQuestion(m_document.DuplicateQuestion(current())); });
    });
    connect(RemoveQuestion, &QPushButton::clicked, this, [=, this] {
        if (current() > 0)
            m_document.RemoveQuestion(current());
    });
    // With 5 questions, question 5 moved down asks for place 6 > 5, and question 1 moved up asks
    // for place 0; both do nothing.
    const auto move = [=, this](int by) {
        const int32_t from = current();
        if (from < 1 || from + by < 1 || from + by > m_document.Test().QuestionCount)
            return;
        m_document.MoveQuestion(from, from + by);
        // The selection follows the moved question to its new place.
        SelectQuestion(from + by);
    };
    connect(MoveUp, &QPushButton::clicked, this, [move] { move(-1); });
    connect(MoveDown, &QPushButton::clicked, this, [move] { move(1); });

    // The first start fits the screen, at the designed size where there is room for it.
    const QRect screen = this->screen()->availableGeometry();
    // On a screen with 1920 × 1040 available, this gives min(1400, 1728) = 1400 by min(820, 936) =
    // 820.
    resize(std::min(1400, screen.width() * 9 / 10), std::min(820, screen.height() * 9 / 10));
    QSettings settings;
    // On a first start the stored values are empty, restoreGeometry fails, and the size just set
    // stays.
    restoreGeometry(settings.value(QStringLiteral("window/geometry")).toByteArray());
    restoreState(settings.value(QStringLiteral("window/state")).toByteArray());
    m_splitter->restoreState(settings.value(QStringLiteral("window/panes")).toByteArray());
    // A default change makes Follow bring the widgets into line with the new, empty document and
    // schedule the first check.
    Follow({});
}

// Taken while the document is still there: the widgets go only after it.
EditorWindow::~EditorWindow() {
    CommitOpenEdit();
}

// Taking the focus away is what makes a cell being edited hand its text to the document.
void EditorWindow::CommitOpenEdit() {
    if (QWidget* focused = focusWidget())
        focused->clearFocus();
}

void EditorWindow::BuildMenus() {
    QMenu* file = menuBar()->addMenu(QString::fromUtf8("Файл"));
    // New and Open settle unsaved changes first, so the open dialog appears only after that
    // question is answered.
    NewAction = file->addAction(QString::fromUtf8("Новый"), QKeySequence::New, this,
                                [this] { AfterUnsavedChanges([this] { m_document.New(); }); });
    OpenAction = file->addAction(QString::fromUtf8("Открыть…"), QKeySequence::Open, this, [this] {
        AfterUnsavedChanges([this] {
            m_prompts->openFileName(QString::fromUtf8("Открыть тест"), Folder(),
                                    QString::fromUtf8(TestFilter),
                                    [this](const QString& path) { OpenFile(path); });
        });
    });
    SaveAction =
        file->addAction(QString::fromUtf8("Сохранить"), QKeySequence::Save, this, [this] { Save(); });
    SaveAsAction = file->addAction(QString::fromUtf8("Сохранить как…"),
                                   QKeySequence(QStringLiteral("Ctrl+Shift+S")), this, [this] { SaveAs(); });
    file->addSeparator();
    // Import settles unsaved changes itself, and only once the bank has been converted.
    ImportAction = file->addAction(QString::fromUtf8("Импорт…"), this, &EditorWindow::Import);
    ImportAction->setToolTip(QString::fromUtf8("Тест из банка вопросов Moodle XML, GIFT или Aiken"));
    file->addSeparator();
    file->addAction(QString::fromUtf8("Выход"), QKeySequence::Quit, this, &QWidget::close);

    QMenu* edit = menuBar()->addMenu(QString::fromUtf8("Правка"));
    // The stack's actions enable themselves and take the name of the command they would undo or
    // redo.
    UndoAction = m_document.UndoStack().createUndoAction(this, QString::fromUtf8("Отменить"));
    UndoAction->setShortcut(QKeySequence::Undo);
    RedoAction = m_document.UndoStack().createRedoAction(this, QString::fromUtf8("Повторить"));
    RedoAction->setShortcuts(
        {QKeySequence(QStringLiteral("Ctrl+Y")), QKeySequence(QStringLiteral("Ctrl+Shift+Z"))});
    edit->addAction(UndoAction);
    edit->addAction(RedoAction);
}

// The part that changed decides how much is redrawn; the preview and a fresh check follow every
// change.
void EditorWindow::Follow(const TestChange& change) {
    using Part = TestChange::Part;
    switch (change.part) {
    case Part::Question:
        // An index with no row in the list renames nothing.
        if (QListWidgetItem* item = QuestionList->item(change.index - 1))
            item->setText(QuestionTitle(m_document.Test().Questions[static_cast<std::size_t>(change.index)],
                                        change.index));
        // A change to a question other than the one shown selects it, so an undo there brings it
        // into view. The one shown is only refreshed.
        if (Editor->Question() != change.index)
            SelectQuestion(change.index);
        else
            Editor->Refresh();
        break;
    case Part::Questions:
        FillQuestionList();
        // After questions are inserted or removed, the question at the reported index is selected,
        // and an index of 0 or less selects the first.
        SelectQuestion(std::max(change.index, 1));
        break;
    case Part::Whole:
        FillQuestionList();
        // A whole new test starts at its first question; SelectQuestion shows none when the test
        // has no questions.
        SelectQuestion(1);
        Settings->Refresh();
        ShowTitle();
        break;
    // Any other part is the header or settings, so only the settings tab and the title are
    // redrawn.
    default:
        Settings->Refresh();
        ShowTitle();
        break;
    }
    ShowPreview();
    m_checkTimer->start();
}

void EditorWindow::ShowPreview() {
    // Pictures are looked for beside the test, as the server looks for them.
    Preview->SetPictureDirectory(
        m_document.Path().empty() ? QString() : QFileInfo(DisplayPath(m_document.Path())).absolutePath());
    // An unsaved test has no folder, and the empty string makes the preview use the test's own
    // path.
    Preview->Show(m_document.Test(), Editor->Question());
}

void EditorWindow::FillQuestionList() {
    // Blocking keeps currentRowChanged from firing for each row cleared and added.
    const QSignalBlocker blocker(QuestionList);
    QuestionList->clear();
    const TestSlot& test = m_document.Test();
    for (int32_t q = 1; q <= test.QuestionCount; ++q)
        QuestionList->addItem(QuestionTitle(test.Questions[static_cast<std::size_t>(q)], q));
}

void EditorWindow::SelectQuestion(int32_t question) {
    // Out of range, including 0 for an empty test, this empties the editor and preview without
    // touching the list or the tab.
    if (question < 1 || question > m_document.Test().QuestionCount) {
        Editor->ShowQuestion(0);
        ShowPreview();
        return;
    }
    // Switching to the "Вопросы" tab lets a click on a problem bring its question into view from
    // the settings tab.
    Tabs->setCurrentIndex(0);
    {
        // Blocking stops currentRowChanged from calling ShowQuestion and ShowPreview a second
        // time.
        const QSignalBlocker blocker(QuestionList);
        QuestionList->setCurrentRow(question - 1);
    }
    Editor->ShowQuestion(question);
    ShowPreview();
}

void EditorWindow::CheckNow() {
    // Stopping the timer keeps a pending timeout from running the same checks again right after a
    // direct call.
    m_checkTimer->stop();
    // An unsaved test is checked as if it lay in the current folder as "Новый тест.tst", so checks
    // that need the test's place have one.
    const std::string path = m_document.Path().empty()
                                 ? CurrentDirStored() + "\\" + ToCp1251("Новый тест.tst")
                                 : m_document.Path();
    m_check = CheckTest(m_document.Test(), path, m_document.Key());
    ShowProblems(m_check);
}

void EditorWindow::ShowProblems(const TestCheck& check) {
    // Faults come before warnings, and each item keeps its finding's question for the click
    // handler.
    Problems->clear();
    const auto add = [this](const CheckFinding& finding, const QString& prefix) {
        auto* item = new QListWidgetItem(prefix + finding.text.ToQString(), Problems);
        item->setData(QuestionRole, finding.question);
    };
    for (const CheckFinding& fault : check.faults)
        add(fault, QString::fromUtf8("Ошибка: "));
    for (const CheckFinding& warning : check.warnings)
        add(warning, QString::fromUtf8("Предупреждение: "));
}

void EditorWindow::ShowTitle() {
    const QString name = m_document.Path().empty() ? QString::fromUtf8("Новый тест")
                                                   : QFileInfo(DisplayPath(m_document.Path())).fileName();
    // Qt shows the "[*]" placeholder only while the window is marked modified.
    setWindowTitle(name + QStringLiteral("[*] — ") + QString::fromUtf8("Редактор тестов"));
    setWindowModified(m_document.Modified());
}

void EditorWindow::OpenFile(const QString& path) {
    try {
        // The document takes the absolute path in stored form; the folder is remembered only when
        // opening succeeds.
        m_document.Open(Stored(QFileInfo(path).absoluteFilePath()));
        Remember(path);
    } catch (const AppError& error) {
        Fail(error);
    }
}

// With no changes, then() runs at once. "Не сохранять" runs it directly, "Сохранить" runs it only
// after the write succeeds, and "Отмена" drops it.
void EditorWindow::AfterUnsavedChanges(std::function<void()> then) {
    if (!m_document.Modified()) {
        then();
        return;
    }
    // A failed write, or "No" to the question about faults, leaves then() unrun, so the waiting
    // New, Open or close does not happen.
    m_prompts->unsavedChanges(
        QString::fromUtf8("Сохранить изменения теста «%1»?")
            .arg(Cp1251ToQString(m_document.Test().TestTheme)),
        [this, then] { Save(then); }, then);
}

void EditorWindow::Save(std::function<void()> then) {
    // A test never saved needs a name first, so Save turns into Save As.
    if (m_document.Path().empty()) {
        SaveAs(std::move(then));
        return;
    }
    // The empty path tells WriteAs to write where the test already lies.
    WriteAs(QString(), then);
}

void EditorWindow::SaveAs(std::function<void()> then) {
    const QString suggested = m_document.Path().empty()
                                  ? Folder() + QLatin1Char('/') +
                                        Cp1251ToQString(m_document.Test().TestTheme) + QStringLiteral(".tst")
                                  : DisplayPath(m_document.Path());
    m_prompts->saveFileName(QString::fromUtf8("Сохранить тест"), suggested, QString::fromUtf8(TestFilter),
                            [this, then](const QString& path) { WriteAs(path, then); });
}

// Writes the test (to path, or where it lies when path is empty) once the author has confirmed the
// faults that would break a testing.
void EditorWindow::WriteAs(const QString& path, const std::function<void()>& then) {
    // The lambda copies path and then because it may run later, from the answer to the question
    // about faults.
    const auto write = [this, path, then] {
        try {
            if (path.isEmpty()) {
                m_document.Save();
            } else {
                // The ending is compared without regard to case, so .TXT writes plain text too;
                // any other ending writes the enciphered form.
                const bool plain = path.endsWith(QStringLiteral(".txt"), Qt::CaseInsensitive);
                m_document.SaveAs(Stored(QFileInfo(path).absoluteFilePath()),
                                  plain ? TestForm::Plain : TestForm::Enciphered);
                // Only a save under a new name updates the remembered folder.
                Remember(path);
            }
        } catch (const AppError& error) {
            Fail(error);
            return;
        }
        statusBar()->showMessage(QString::fromUtf8("Тест сохранён"), 5000);
        if (then)
            then();
    };
    // The checks run afresh here, because the timer's last result may be older than the latest
    // edit.
    CheckNow();
    // Warnings never hold a save back; only faults make it ask.
    if (m_check.faults.empty()) {
        write();
        return;
    }
    QStringList faults;
    for (const CheckFinding& fault : m_check.faults)
        faults << QStringLiteral("• ") + fault.text.ToQString();
    m_prompts->question(
        QString::fromUtf8("С такими ошибками тестирование пройдёт неправильно:\n%1\n\nВсё равно сохранить?")
            .arg(faults.join(QLatin1Char('\n'))),
        write);
}

// Prefers the open test's folder, then the folder of the last open or save, then the user's
// documents.
QString EditorWindow::Folder() const {
    if (!m_document.Path().empty())
        return QFileInfo(DisplayPath(m_document.Path())).absolutePath();
    // The folder of the last save, else the user's documents rather than wherever the program started.
    const QString last = QSettings().value(QStringLiteral("folder")).toString();
    return last.isEmpty() ? DisplayPath(DocumentsFolder()) : last;
}

// Keeps the folder of the given file as a native absolute path, read back by Folder.
void EditorWindow::Remember(const QString& path) {
    QSettings().setValue(QStringLiteral("folder"), QFileInfo(path).absolutePath());
}

void EditorWindow::Fail(const AppError& error) {
    m_prompts->message(error.Message().ToQString());
}

void EditorWindow::closeEvent(QCloseEvent* event) {
    // Before the question whether there are changes, not after the window has gone.
    CommitOpenEdit();
    // m_closing lets the second, queued close pass without asking again. After "Отмена" it stays
    // false, and the window stays open.
    if (m_document.Modified() && !m_closing) {
        event->ignore();
        AfterUnsavedChanges([this] {
            m_closing = true;
            // Not from inside the close being refused now, which the answer may still be part of.
            QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
        });
        return;
    }
    // The window state is stored only when the close is accepted.
    QSettings settings;
    settings.setValue(QStringLiteral("window/geometry"), saveGeometry());
    settings.setValue(QStringLiteral("window/state"), saveState());
    settings.setValue(QStringLiteral("window/panes"), m_splitter->saveState());
    event->accept();
}
