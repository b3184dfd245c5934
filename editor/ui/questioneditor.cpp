/*
 * Edits one question of a TestDocument; no widget changes the question itself. Each handler builds
 * a closure, and Edit applies it to a copy of the stored question and hands the copy to the
 * document with a merge key. Refresh goes the other way, reading the question back into the
 * widgets with their signals blocked, and ShowQuestion picks the question (from 1) before
 * refreshing. The kind-specific parts are pages of a stacked widget in the order of QuestionKinds,
 * and the item tables reach Edit and ChoosePicture through callbacks. Pictures come from a file
 * dialog or a dropped file through the document's PlacePicture, and any AppError is shown through
 * the prompts.
 */
#include "questioneditor.h"

#include "apperror.h"
#include "cp1251.h"
#include "editorprompts.h"
#include "itemstable.h"
#include "judging.h"
#include "settingline.h"
#include "storedpath.h"
#include "testdocument.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStackedWidget>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// Keys of the fields whose letters are typed one by one: each field's typing is undone at once.
enum MergeKey { TextKey = 1, TypedKey, LeftCaptionKey, RightCaptionKey, PictureKey };

const char* const TypedRulesText =
    "Как сервер сравнивает ответ: регистр букв не важен (и для русских букв), «ё» и «е» — разные "
    "буквы, пробелы внутри ответа важны. Тестируемый может ввести несколько попыток через запятую — "
    "засчитывается любая совпавшая, поэтому ответ с запятой не совпадёт никогда.";

// Returns the first local file among the dragged URLs; it is empty when there is no data, no URL,
// or only non-local URLs, and both drag events use it so they agree.
QString LocalFileOf(const QMimeData* data) {
    if (!data || !data->hasUrls())
        return QString();
    for (const QUrl& url : data->urls()) {
        if (url.isLocalFile())
            return url.toLocalFile();
    }
    return QString();
}

// Covers the four kinds; any other value falls through to NoSuchKind.
QString KindCaption(QuestionKind kind) {
    switch (kind) {
    case QuestionKind::Choice:
        return QString::fromUtf8("Выбор ответов");
    case QuestionKind::Typed:
        return QString::fromUtf8("Ввод ответа");
    case QuestionKind::Matching:
        return QString::fromUtf8("Соответствие");
    case QuestionKind::Ordering:
        return QString::fromUtf8("Порядок");
    }
    NoSuchKind();
}

void SetText(QLineEdit* edit, const std::string& bytes) {
    const QString text = Cp1251ToQString(bytes);
    if (edit->text() != text) // the author's cursor stays where it is while typing
        edit->setText(text);
}

} // namespace

QuestionEditor::QuestionEditor(TestDocument& document, EditorPrompts& prompts, QWidget* parent)
    : QWidget(parent), m_document(document), m_prompts(prompts) {
    // Drops are enabled for the whole editor; dragEnterEvent decides per drag whether one is
    // offered.
    setAcceptDrops(true);
    auto* layout = new QVBoxLayout(this);

    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QString::fromUtf8("Вид:"), this));
    Kind = new QComboBox(this);
    for (const QuestionKind kind : QuestionKinds)
        Kind->addItem(KindCaption(kind)); // at the index of the kind's number
    top->addWidget(Kind);
    top->addSpacing(16);
    top->addWidget(new QLabel(QString::fromUtf8("Сложность:"), this));
    Difficulty = new QSpinBox(this);
    // Difficulty ranges over 0..DifficultyLevels-1.
    Difficulty->setRange(0, Limits::DifficultyLevels - 1);
    Difficulty->setToolTip(QString::fromUtf8("0–4: баллы за вопрос берутся из блока настроек по сложности"));
    top->addWidget(Difficulty);
    top->addStretch();
    layout->addLayout(top);

    layout->addWidget(new QLabel(QString::fromUtf8("Текст вопроса:"), this));
    Text = new QPlainTextEdit(this);
    Text->setMaximumHeight(110);
    layout->addWidget(Text);

    auto* picture = new QHBoxLayout;
    HasPicture = new QCheckBox(QString::fromUtf8("Рисунок к вопросу:"), this);
    PictureName = new QLineEdit(this);
    PictureName->setPlaceholderText(QString::fromUtf8("файл рядом с тестом; можно перетащить рисунок сюда"));
    PictureButton = new QPushButton(QString::fromUtf8("Выбрать…"), this);
    picture->addWidget(HasPicture);
    picture->addWidget(PictureName, 1);
    picture->addWidget(PictureButton);
    layout->addLayout(picture);

    Parts = new QStackedWidget(this);
    // All four tables get these same two callbacks, so their edits go through Edit with the
    // default merge key 0.
    const auto edit = [this](const ItemsTable::Change& change) { Edit(change); };
    const auto choose = [this](std::function<void(const std::string&)> placed) {
        ChoosePicture(std::move(placed));
    };
    using QuestionParts::Column;
    // Choice answers, matching left items and ordering items all use Column::Left of the question,
    // each shown by its own table.
    Answers = new ItemsTable(QString::fromUtf8("Ответы (отметьте верные)"), Column::Left,
                             ItemsTable::Extra::Tick, edit, choose, Parts);

    auto* typed = new QWidget(Parts);
    auto* typedLayout = new QFormLayout(typed);
    TypedAnswer = new QLineEdit(typed);
    typedLayout->addRow(QString::fromUtf8("Верный ответ:"), TypedAnswer);
    TypedRules = new QLabel(QString::fromUtf8(TypedRulesText), typed);
    TypedRules->setWordWrap(true);
    typedLayout->addRow(TypedRules);
    TryAnswer = new QLineEdit(typed);
    TryAnswer->setPlaceholderText(QString::fromUtf8("ответ тестируемого"));
    TryVerdict = new QLabel(typed);
    auto* tryRow = new QHBoxLayout;
    tryRow->addWidget(TryAnswer, 1);
    tryRow->addWidget(TryVerdict);
    typedLayout->addRow(QString::fromUtf8("Проверить:"), tryRow);

    auto* matching = new QWidget(Parts);
    auto* matchingLayout = new QGridLayout(matching);
    matchingLayout->setContentsMargins(0, 0, 0, 0);
    LeftCaption = new QLineEdit(matching);
    RightCaption = new QLineEdit(matching);
    LeftCaption->setPlaceholderText(QString::fromUtf8("заголовок левого столбца"));
    RightCaption->setPlaceholderText(QString::fromUtf8("заголовок правого столбца"));
    LeftItems = new ItemsTable(QString::fromUtf8("Левый столбец (и номер его правого элемента)"),
                               Column::Left, ItemsTable::Extra::Match, edit, choose, matching);
    RightItems = new ItemsTable(QString::fromUtf8("Правый столбец"), Column::Right, ItemsTable::Extra::None,
                                edit, choose, matching);
    matchingLayout->addWidget(LeftCaption, 0, 0);
    matchingLayout->addWidget(RightCaption, 0, 1);
    matchingLayout->addWidget(LeftItems, 1, 0);
    matchingLayout->addWidget(RightItems, 1, 1);

    OrderItems = new ItemsTable(QString::fromUtf8("Элементы в верном порядке (станция их перемешает)"),
                                Column::Left, ItemsTable::Extra::None, edit, choose, Parts);
    // Each page is added once, in kind order, so a page's index in Parts equals NumberOf of its
    // kind, which Refresh relies on.
    for (const QuestionKind kind : QuestionKinds) { // each kind's page at the index of its number
        switch (kind) {
        case QuestionKind::Choice:
            Parts->addWidget(Answers);
            break;
        case QuestionKind::Typed:
            Parts->addWidget(typed);
            break;
        case QuestionKind::Matching:
            Parts->addWidget(matching);
            break;
        case QuestionKind::Ordering:
            Parts->addWidget(OrderItems);
            break;
        }
    }
    layout->addWidget(Parts, 1);

    // The index is mapped back to a kind; an index with no kind produces no edit.
    connect(Kind, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (const std::optional<QuestionKind> kind = QuestionKindOf(index))
            Edit([kind](TQuestion& q) { QuestionParts::SetKind(q, *kind); });
    });
    connect(Difficulty, &QSpinBox::valueChanged, this,
            [this](int value) { Edit([value](TQuestion& q) { q.Difficulty = value; }); });
    // textChanged fires on every keystroke; the whole text replaces TextLines, and TextKey merges
    // the typing into one undo step.
    connect(Text, &QPlainTextEdit::textChanged, this, [this] {
        const QString text = Text->toPlainText();
        Edit(
            [text](TQuestion& q) {
                q.TextLines.clear();
                // Empty text gives no lines rather than one empty line, since splitting "" would
                // yield [""].
                if (!text.isEmpty()) {
                    for (const QString& line : text.split(QLatin1Char('\n')))
                        q.TextLines.push_back(TestText(line));
                }
            },
            TextKey);
    });
    connect(HasPicture, &QCheckBox::toggled, this,
            [this](bool on) { Edit([on](TQuestion& q) { q.HasPicture = on ? 1 : 0; }); });
    // textEdited is emitted only for the user's typing, not for setText, so Refresh can update
    // this field without blocking it.
    connect(PictureName, &QLineEdit::textEdited, this, [this](const QString& text) {
        Edit([text](TQuestion& q) { q.Picture = TestText(text); }, PictureKey);
    });
    // The chosen name sets HasPicture and Picture in one edit.
    connect(PictureButton, &QPushButton::clicked, this, [this] {
        ChoosePicture([this](const std::string& name) {
            Edit([name](TQuestion& q) {
                q.HasPicture = 1;
                q.Picture = name;
            });
        });
    });
    connect(TypedAnswer, &QLineEdit::textEdited, this, [this](const QString& text) {
        Edit([text](TQuestion& q) { q.TypedAnswer = TestText(text); }, TypedKey);
    });
    // The attempt is never stored; typing in it only recomputes the verdict.
    connect(TryAnswer, &QLineEdit::textChanged, this, &QuestionEditor::ShowVerdict);
    connect(LeftCaption, &QLineEdit::textEdited, this, [this](const QString& text) {
        Edit([text](TQuestion& q) { q.LeftCaption = TestText(text); }, LeftCaptionKey);
    });
    connect(RightCaption, &QLineEdit::textEdited, this, [this](const QString& text) {
        Edit([text](TQuestion& q) { q.RightCaption = TestText(text); }, RightCaptionKey);
    });
    // Starts with no question, which leaves the editor disabled.
    ShowQuestion(0);
}

void QuestionEditor::ShowQuestion(int32_t question) {
    m_question = question;
    // Enabled before Refresh, which disables the editor again if the number is out of range.
    setEnabled(question > 0);
    Refresh();
}

void QuestionEditor::Refresh() {
    // A number outside 1..QuestionCount resets to 0 and disables the editor; the widgets keep
    // their old contents.
    if (m_question < 1 || m_question > m_document.Test().QuestionCount) {
        m_question = 0;
        setEnabled(false);
        return;
    }
    const TQuestion& q = m_document.Test().Questions[static_cast<std::size_t>(m_question)];
    // These four widgets emit on programmatic changes, so they are blocked for the rest of
    // Refresh; the line edits are hooked to textEdited and need no blocker.
    const QSignalBlocker blockers[] = {QSignalBlocker(Kind), QSignalBlocker(Difficulty), QSignalBlocker(Text),
                                       QSignalBlocker(HasPicture)};
    const std::optional<QuestionKind> kind = q.Kind.Known();
    // An unknown kind leaves the combo with no current index and hides Parts below.
    Kind->setCurrentIndex(kind ? NumberOf(*kind) : -1);
    Difficulty->setValue(q.Difficulty);
    QStringList lines;
    for (const std::string& line : q.TextLines)
        lines << Cp1251ToQString(line);
    // The text is set only when it differs, so typing is not interrupted by its own edit coming
    // back.
    if (Text->toPlainText() != lines.join(QLatin1Char('\n')))
        Text->setPlainText(lines.join(QLatin1Char('\n')));
    HasPicture->setChecked(q.HasPicture != 0);
    SetText(PictureName, q.Picture);
    Parts->setVisible(kind.has_value());
    if (!kind)
        return;
    Parts->setCurrentIndex(NumberOf(*kind));
    switch (*kind) {
    case QuestionKind::Choice:
        Answers->Show(q);
        break;
    case QuestionKind::Typed:
        SetText(TypedAnswer, q.TypedAnswer);
        // The verdict is recomputed because the stored answer may have changed.
        ShowVerdict();
        break;
    case QuestionKind::Matching:
        SetText(LeftCaption, q.LeftCaption);
        SetText(RightCaption, q.RightCaption);
        LeftItems->Show(q);
        RightItems->Show(q);
        break;
    case QuestionKind::Ordering:
        OrderItems->Show(q);
        break;
    }
}

// On AppError the message is shown and Refresh puts the widgets back to what the document holds,
// dropping what the user had entered.
void QuestionEditor::Edit(const std::function<void(TQuestion&)>& change, int mergeKey) {
    // With no question shown every edit is ignored.
    if (m_question < 1)
        return;
    try {
        TQuestion question = m_document.Test().Questions[static_cast<std::size_t>(m_question)];
        change(question);
        m_document.EditQuestion(m_question, question, mergeKey);
    } catch (const AppError& error) {
        m_prompts.message(error.Message().ToQString());
        Refresh();
    }
}

void QuestionEditor::ChoosePicture(std::function<void(const std::string& name)> placed) {
    // Said before the choice, which would otherwise be lost: a picture goes into the test's folder.
    if (m_document.Path().empty()) {
        m_prompts.message(QString::fromUtf8("Сначала сохраните тест: рисунки кладутся в его папку"));
        return;
    }
    // The dialog opens in the test's folder; the chosen path goes through NativeToStored and
    // PlacePicture, and the name PlacePicture returns is passed to placed.
    m_prompts.openFileName(QString::fromUtf8("Рисунок"), DisplayPath(DirOfPath(m_document.Path())),
                           QString::fromUtf8("Рисунки (*.gif *.png *.jpg *.jpeg *.bmp);;Все файлы (*)"),
                           [this, placed = std::move(placed)](const QString& path) {
                               // If placing fails, the message is shown and placed is not called,
                               // so no edit happens.
                               try {
                                   placed(m_document.PlacePicture(NativeToStored(path.toStdString())));
                               } catch (const AppError& error) {
                                   m_prompts.message(error.Message().ToQString());
                               }
                           });
}

// Places the file first, then sets HasPicture and Picture in one edit through Edit.
void QuestionEditor::AttachPicture(const QString& path) {
    try {
        const std::string name = m_document.PlacePicture(NativeToStored(path.toStdString()));
        Edit([name](TQuestion& q) {
            q.HasPicture = 1;
            q.Picture = name;
        });
    } catch (const AppError& error) {
        m_prompts.message(error.Message().ToQString());
    }
}

// Clears the verdict when no question is shown or the attempt is empty; otherwise converts the
// attempt with QStringToCp1251 and checks it with MatchTypedAnswer against the stored bytes.
void QuestionEditor::ShowVerdict() {
    if (m_question < 1 || TryAnswer->text().isEmpty()) {
        TryVerdict->clear();
        return;
    }
    const TQuestion& q = m_document.Test().Questions[static_cast<std::size_t>(m_question)];
    const bool hit = MatchTypedAnswer(QStringToCp1251(TryAnswer->text()), q.TypedAnswer);
    TryVerdict->setText(hit ? QString::fromUtf8("засчитан") : QString::fromUtf8("не засчитан"));
}

// Only an enabled editor and a drag carrying a local file accept; otherwise Qt does not deliver
// the drop.
void QuestionEditor::dragEnterEvent(QDragEnterEvent* event) {
    if (isEnabled() && !LocalFileOf(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void QuestionEditor::dropEvent(QDropEvent* event) {
    const QString path = LocalFileOf(event->mimeData());
    if (path.isEmpty())
        return;
    // The drop is accepted before placing, and AttachPicture reports any failure itself.
    event->acceptProposedAction();
    AttachPicture(path);
}
