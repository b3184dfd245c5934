/*
 * Drives the test editor's main window the way an author does, through its list, tabs, tables, key
 * shortcuts, actions and drag-and-drop, then checks the open document, its undo stack and the
 * files on disk. `m_prompts` stands in for every dialog: it records messages, questions,
 * unsaved-change prompts, file dialogs and save suggestions, and hands back whatever answer or
 * file names a test sets beforehand. `Make()` builds a fresh window, so anything seen after it has
 * come from disk or stored settings rather than from the old window's memory. A test opens a file
 * before calling `FirstOfKind` or `Question` on it.
 */
#include "editorwindowfixture.h"

#include "cp1251.h"
#include "itemstable.h"
#include "previewpane.h"
#include "questioneditor.h"
#include "questionpreview.h"
#include "questionview.h"
#include "settingseditor.h"
#include "storedpath.h"
#include "testwriter.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSettings>
#include <QSpinBox>
#include <QSplitter>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

TEST_F(EditorWindowTest, AChoiceTickedUndoneRedoneSavedAndReadAgain) {
    m_window->OpenFile(Path("physics.tst"));
    ASSERT_TRUE(m_prompts->messages.isEmpty()) << m_prompts->messages.join('\n').toStdString();
    const int q = FirstOfKind(QuestionKind::Choice);
    // The whole answer array is kept, so the undo further down can be compared against every mark
    // at once and not only the one that changed.
    const std::array<uint8_t, 12> before = Question(q).Correct;
    // The question is chosen in the list, as the author clicks it.
    m_window->QuestionList->setCurrentRow(q - 1);
    ASSERT_EQ(m_window->Editor->Question(), q);
    QTableWidget* table = m_window->Editor->Answers->Table;
    // An answer not ticked: unticking the only right one would leave a question the check refuses.
    int row = 0;
    while (row < table->rowCount() && table->item(row, 2)->checkState() == Qt::Checked)
        ++row;
    ASSERT_LT(row, table->rowCount());
    // The test reads `Correct` by answer number, so table row 0 is `Correct[1]`.
    const auto answer = static_cast<std::size_t>(row + 1);
    QTableWidgetItem* tick = table->item(row, 2);
    const bool wasTicked = tick->checkState() == Qt::Checked;
    tick->setCheckState(wasTicked ? Qt::Unchecked : Qt::Checked);
    EXPECT_EQ(Question(q).Correct[answer], wasTicked ? 0 : 1);
    EXPECT_TRUE(m_window->isWindowModified());

    // Undoing the only edit returns the document to its opened state, so the modified mark must
    // clear as well.
    Keys(m_window.get(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(Question(q).Correct, before);
    EXPECT_EQ(table->item(row, 2)->checkState() == Qt::Checked, wasTicked);
    EXPECT_FALSE(m_window->isWindowModified());
    Keys(m_window.get(), Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(Question(q).Correct[answer], wasTicked ? 0 : 1);

    // The old bytes are kept to prove that the shortcut really rewrote the file.
    const QByteArray old = Bytes("physics.tst");
    Keys(m_window.get(), Qt::Key_S, Qt::ControlModifier);
    EXPECT_TRUE(m_prompts->questions.isEmpty()) << "a test without faults was saved only after a question";
    EXPECT_FALSE(m_window->isWindowModified());
    EXPECT_NE(Bytes("physics.tst"), old);

    // A new window rereads the file, so the tick seen after this comes from what was saved.
    Make();
    m_window->OpenFile(Path("physics.tst"));
    EXPECT_EQ(Question(q).Correct[answer], wasTicked ? 0 : 1);
    // `windowTitle()` keeps Qt's `[*]` placeholder; the modified mark is drawn in its place and is
    // not part of the text.
    EXPECT_EQ(m_window->windowTitle(), QString::fromUtf8("physics.tst[*] — Редактор тестов"));
}

TEST_F(EditorWindowTest, APngDroppedOntoTheQuestionBecomesItsGifBesideTheTest) {
    m_window->OpenFile(Path("geography.tst"));
    const int q = FirstOfKind(QuestionKind::Typed);
    m_window->SelectQuestion(q);
    QTemporaryDir elsewhere;
    QImage image(64, 48, QImage::Format_ARGB32);
    image.fill(QColor(20, 120, 200));
    const QString png = elsewhere.filePath(QString::fromUtf8("Озеро Байкал.png"));
    ASSERT_TRUE(image.save(png, "PNG"));

    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(png)});
    // The drag must be accepted on entry, as Qt requires before a drop; both events go straight to
    // the editor with `sendEvent`.
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(m_window->Editor, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(m_window->Editor, &drop);

    ASSERT_TRUE(m_prompts->messages.isEmpty()) << m_prompts->messages.join('\n').toStdString();
    EXPECT_EQ(Question(q).HasPicture, 1);
    // The Cyrillic name with a space is turned into a lower-case Latin name joined by an
    // underscore, and the extension becomes gif. `Bytes` then finds that file in the test's own
    // folder.
    EXPECT_EQ(Question(q).Picture, "ozero_baykal.gif");
    EXPECT_EQ(m_window->Editor->PictureName->text(), QStringLiteral("ozero_baykal.gif"));
    const QByteArray gif = Bytes("ozero_baykal.gif");
    EXPECT_TRUE(gif.startsWith("GIF8"));
    QImage shown;
    // Decoding the saved bytes as GIF and getting 64×48 back shows the picture was converted, not
    // merely renamed.
    ASSERT_TRUE(shown.loadFromData(gif, "GIF"));
    EXPECT_EQ(shown.size(), QSize(64, 48));
    // Running the check afterwards shows the converted picture, now in the test's folder, raises
    // no problem.
    m_window->CheckNow();
    EXPECT_EQ(m_window->Problems->count(), 0) << m_window->Problems->item(0)->text().toStdString();
}

TEST_F(EditorWindowTest, AProblemClickedSelectsItsQuestion) {
    m_window->OpenFile(Path("informatics.tst"));
    const int q = FirstOfKind(QuestionKind::Matching);
    TQuestion broken = Question(q);
    // A matching key of 11 is the one fault this test plants; the check is expected to report it
    // alone.
    broken.MatchKey[1] = 11;
    m_window->Document().EditQuestion(q, broken);
    // Question 1 is selected first, so the click on the problem has to move the selection to a
    // different question.
    m_window->SelectQuestion(1);
    m_window->CheckNow();
    ASSERT_EQ(m_window->Problems->count(), 1);
    QListWidgetItem* problem = m_window->Problems->item(0);
    EXPECT_TRUE(problem->text().contains(QString::fromUtf8("вопрос %1:").arg(q)))
        << problem->text().toStdString();

    // Tab 1 holds the problem list; clicking a problem must bring tab 0, the editor, back.
    m_window->Tabs->setCurrentIndex(1);
    QWidget* viewport = m_window->Problems->viewport();
    QTest::mouseClick(viewport, Qt::LeftButton, {}, m_window->Problems->visualItemRect(problem).center());
    EXPECT_EQ(m_window->Tabs->currentIndex(), 0);
    EXPECT_EQ(m_window->QuestionList->currentRow(), q - 1);
    EXPECT_EQ(m_window->Editor->Question(), q);
}

TEST_F(EditorWindowTest, ATestThatWouldBreakATestingIsSavedOnlyWhenConfirmed) {
    m_window->OpenFile(Path("informatics.tst"));
    const QByteArray old = Bytes("informatics.tst");
    const int q = FirstOfKind(QuestionKind::Choice);
    TQuestion broken = Question(q);
    // The question text gains a "|"; the save's warning must name that character.
    broken.TextLines.front() += "|";
    m_window->Document().EditQuestion(q, broken);

    // Refusing the question leaves the file as it was and the document still modified; only a
    // confirmed save writes the file.
    m_prompts->answerYes = false;
    m_window->SaveAction->trigger();
    ASSERT_EQ(m_prompts->questions.size(), 1);
    EXPECT_TRUE(m_prompts->questions[0].contains(QString::fromUtf8("знак «|»")))
        << m_prompts->questions[0].toStdString();
    EXPECT_EQ(Bytes("informatics.tst"), old);
    EXPECT_TRUE(m_window->Document().Modified());

    m_prompts->answerYes = true;
    m_window->SaveAction->trigger();
    EXPECT_NE(Bytes("informatics.tst"), old);
    EXPECT_FALSE(m_window->Document().Modified());
}

TEST_F(EditorWindowTest, UnsavedChangesAreAskedAboutOnClose) {
    m_window->OpenFile(Path("physics.tst"));
    const QByteArray old = Bytes("physics.tst");
    // Duplicating one question gives 12 questions, a change that has not been saved.
    m_window->DuplicateQuestion->click();
    EXPECT_EQ(m_window->Document().Test().QuestionCount, 12);

    // With Cancel, `close()` returns false and the window stays open; with Save, the file is
    // written and the window closes.
    m_prompts->unsavedAnswer = RecordingPrompts::Unsaved::Cancel;
    EXPECT_FALSE(m_window->close());
    EXPECT_EQ(m_prompts->unsaved.size(), 1);
    EXPECT_TRUE(m_window->isVisible());

    m_prompts->unsavedAnswer = RecordingPrompts::Unsaved::Save;
    m_window->close();
    EXPECT_TRUE(Closed());
    EXPECT_NE(Bytes("physics.tst"), old);

    // Given up: nothing is written, and a window without changes closes without a question.
    Make();
    m_window->OpenFile(Path("physics.tst"));
    const QByteArray saved = Bytes("physics.tst");
    m_window->RemoveQuestion->click();
    // Discard closes the window without writing, so the file keeps the bytes read right after it
    // was opened.
    m_prompts->unsavedAnswer = RecordingPrompts::Unsaved::Discard;
    m_window->close();
    EXPECT_TRUE(Closed());
    EXPECT_EQ(Bytes("physics.tst"), saved);
    EXPECT_EQ(m_prompts->unsaved.size(), 1);
}

TEST_F(EditorWindowTest, TheTypedAnswerIsTriedByTheServersRules) {
    m_window->OpenFile(Path("geography.tst"));
    const int q = FirstOfKind(QuestionKind::Typed);
    m_window->SelectQuestion(q);
    QuestionEditor* editor = m_window->Editor;
    editor->TypedAnswer->selectAll();
    editor->TypedAnswer->del();
    // Each letter is sent as a key press carrying its text, so the field receives typing rather
    // than a `setText` call.
    for (const QChar c : QString::fromUtf8("Енисей")) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(editor->TypedAnswer, &press);
    }
    EXPECT_EQ(Question(q).TypedAnswer, ToCp1251("Енисей"));
    // The letters typed into one field are one step of the undo.
    EXPECT_EQ(m_window->Document().UndoStack().count(), 1);

    // As these attempts show, case is ignored and the answer may appear inside a comma-separated
    // list, but "ё" is not taken as "е" and a space inside the word makes it a different answer.
    const struct {
        const char* attempt;
        const char* verdict;
    } tries[] = {{"ЕНИСЕЙ", "засчитан"},
                 {"волга, енисей", "засчитан"},
                 {"Енисёй", "не засчитан"},
                 {"Ени сей", "не засчитан"}};
    for (const auto& attempt : tries) {
        editor->TryAnswer->setText(QString::fromUtf8(attempt.attempt));
        EXPECT_EQ(editor->TryVerdict->text(), QString::fromUtf8(attempt.verdict)) << attempt.attempt;
    }
}

TEST_F(EditorWindowTest, AnItemBeyondTheLimitIsAMessage) {
    m_window->SelectQuestion(1);
    ItemsTable* answers = m_window->Editor->Answers;
    // Rows are added up to the limit without any message; the next click must be refused, and the
    // message names 11, the count this test expects `Limits::MaxItems` to be.
    while (answers->Table->rowCount() < Limits::MaxItems)
        answers->AddButton->click();
    EXPECT_TRUE(m_prompts->messages.isEmpty());
    answers->AddButton->click();
    EXPECT_EQ(m_prompts->messages,
              QStringList{QString::fromUtf8("У вопроса может быть не больше 11 ответов")});
    EXPECT_EQ(answers->Table->rowCount(), Limits::MaxItems);
}

TEST_F(EditorWindowTest, ThePreviewFollowsTheSelectedQuestionAndEveryEdit) {
    m_window->OpenFile(Path("geography.tst"));
    QLabel* shown = m_window->Preview->Question->QuestionText;
    // The start of a line: the station cuts a text that does not fit with "…".
    const auto firstLine = [&](int q) { return Cp1251ToQString(Question(q).TextLines.front()).left(20); };
    // Row 2 selects question 3.
    m_window->QuestionList->setCurrentRow(2);
    EXPECT_TRUE(shown->text().contains(firstLine(3))) << shown->text().toStdString();

    m_window->Editor->Text->setPlainText(QString::fromUtf8("Какая река длиннее всех?"));
    EXPECT_TRUE(shown->text().contains(QString::fromUtf8("Какая река длиннее")))
        << shown->text().toStdString();
    m_window->UndoAction->trigger();
    EXPECT_TRUE(shown->text().contains(firstLine(3))) << shown->text().toStdString();

    // A question moved away takes its preview along: the one now selected is shown.
    m_window->MoveDown->click();
    EXPECT_EQ(m_window->Editor->Question(), 4);
    EXPECT_TRUE(shown->text().contains(firstLine(4))) << shown->text().toStdString();
}

TEST_F(EditorWindowTest, SettingBlocksAreEditedAndUndoneFieldByField) {
    m_window->OpenFile(Path("physics.tst"));
    const std::vector<std::string> before = TestFileLines(m_window->Document().Test());
    SettingsEditor* settings = m_window->Settings;
    // Row 1 of the blocks list is `Setts[2]`, and `Points[4]` writes `EachType[5]`: in both cases
    // the document counts from one.
    settings->Blocks->setCurrentRow(1);
    settings->Grades->setValue(4);
    // Two values set in the same field merge into one undo step, so the three fields give three
    // steps in all.
    settings->Grades->setValue(3); // one field's steps are one edit
    settings->Points[4]->setValue(9);
    settings->TimeRule->setCurrentIndex(0);
    const TTestSett& block = m_window->Document().Test().Settings.Setts[2];
    EXPECT_EQ(block.Ball, 3);
    EXPECT_EQ(block.EachType[5], 9);
    EXPECT_EQ(block.TimeType, 0);
    EXPECT_FALSE(settings->TimeAmount->isEnabled());
    EXPECT_EQ(m_window->Document().UndoStack().count(), 3);
    EXPECT_EQ(settings->Blocks->currentRow(), 1);
    // Undo runs in reverse order: the time rule first (back to 2), then the points, then the
    // grades, after which the file lines match those taken before any edit.
    m_window->UndoAction->trigger();
    EXPECT_EQ(block.TimeType, 2);
    m_window->UndoAction->trigger();
    m_window->UndoAction->trigger();
    EXPECT_EQ(TestFileLines(m_window->Document().Test()), before);
    EXPECT_EQ(settings->Grades->value(), m_window->Document().Test().Settings.Setts[2].Ball);

    // Blocks are added up to `Limits::MaxSettingBlocks`; one more is refused with a message naming
    // 100.
    while (m_window->Document().Test().Settings.SCount < Limits::MaxSettingBlocks)
        settings->AddBlock->click();
    EXPECT_TRUE(m_prompts->messages.isEmpty());
    settings->AddBlock->click();
    EXPECT_EQ(m_prompts->messages,
              QStringList{QString::fromUtf8("В тесте может быть не больше 100 блоков настроек")});
}

TEST_F(EditorWindowTest, ABankIsImportedIntoATestThatIsThenEdited) {
    m_window->OpenFile(Path("physics.tst"));
    m_window->DuplicateQuestion->click();
    QFile bank(Path("bank.txt"));
    ASSERT_TRUE(bank.open(QIODevice::WriteOnly));
    // The bank holds two questions. The first names answer B, which it has; the second names
    // answer C, which it lacks, so only one question can be carried over.
    bank.write("Сколько будет 2+2?\nA. 3\nB) 4\nANSWER: B\n\nСтолица Италии?\nA. Рим\nB. Милан\nANSWER: C\n");
    bank.close();
    // The first file given is the bank to read and the second is the test to create; Discard
    // answers the prompt about the duplicated question in the open physics test.
    m_prompts->files = {Path("bank.txt"), Path("imported.tst")};
    m_prompts->unsavedAnswer = RecordingPrompts::Unsaved::Discard; // the physics test's change is given up
    m_window->ImportAction->trigger();

    EXPECT_EQ(m_prompts->unsaved.size(), 1);
    EXPECT_EQ(m_window->Document().Path(), NativeToStored(Path("imported.tst").toStdString()));
    ASSERT_EQ(m_window->Document().Test().QuestionCount, 1);
    EXPECT_EQ(Question(1).TextLines, std::vector<std::string>{ToCp1251("Сколько будет 2+2?")});
    // What could not be carried is told: the second question names an answer it does not have.
    ASSERT_EQ(m_prompts->messages.size(), 1);
    EXPECT_TRUE(m_prompts->messages[0].contains(QString::fromUtf8("Столица Италии")))
        << m_prompts->messages[0].toStdString();
    EXPECT_TRUE(m_prompts->messages[0].endsWith(QString::fromUtf8("\n\nПеренесено вопросов: 1 из 2.")))
        << m_prompts->messages[0].toStdString();
    // The imported test is set up at its new path and is not marked as modified.
    EXPECT_FALSE(m_window->Document().Modified());
}

// A bank that cannot be read is told before anything is asked about the open test, which stays.
TEST_F(EditorWindowTest, ABankThatFailsLeavesTheOpenTestAsItWas) {
    m_window->OpenFile(Path("physics.tst"));
    m_window->DuplicateQuestion->click();
    const int32_t questions = m_window->Document().Test().QuestionCount;
    QFile bank(Path("deep.xml"));
    ASSERT_TRUE(bank.open(QIODevice::WriteOnly));
    // Each "xxx" of the 900000 x's becomes `<a>`, giving 300000 nested elements that are never
    // closed, which the import refuses over its nesting depth.
    bank.write("<?xml version=\"1.0\"?><quiz>" + QByteArray(300000 * 3, 'x').replace("xxx", "<a>"));
    bank.close();
    m_prompts->files = {Path("deep.xml"), Path("deep.tst")};
    m_prompts->unsavedAnswer = RecordingPrompts::Unsaved::Discard;
    m_window->ImportAction->trigger();

    // The failure is reported before the unsaved-change prompt, so that prompt never appears and
    // the open test keeps its path, its change and its question count.
    EXPECT_TRUE(m_prompts->unsaved.isEmpty());
    ASSERT_EQ(m_prompts->messages.size(), 1);
    EXPECT_TRUE(m_prompts->messages[0].contains(QString::fromUtf8("глубина вложенности")))
        << m_prompts->messages[0].toStdString();
    EXPECT_EQ(m_window->Document().Path(), NativeToStored(Path("physics.tst").toStdString()));
    EXPECT_TRUE(m_window->Document().Modified());
    EXPECT_EQ(m_window->Document().Test().QuestionCount, questions);
    EXPECT_FALSE(QFile::exists(Path("deep.tst")));
}

// The list names each question's kind as the check's summary does.
TEST_F(EditorWindowTest, TheListNamesEveryQuestionsKind) {
    m_window->OpenFile(Path("physics.tst"));
    // These markers are what the list shows for each kind; a demo test lacking any one of the
    // kinds fails at the assertion inside the loop.
    const struct {
        QuestionKind kind;
        const char* shown;
    } kinds[] = {{QuestionKind::Choice, "[выбор]"},
                 {QuestionKind::Typed, "[ввод]"},
                 {QuestionKind::Matching, "[соответствие]"},
                 {QuestionKind::Ordering, "[порядок]"}};
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.shown);
        const int q = FirstOfKind(k.kind);
        ASSERT_GT(q, 0) << "the demo test has no question of the kind";
        EXPECT_TRUE(m_window->QuestionList->item(q - 1)->text().contains(QString::fromUtf8(k.shown)))
            << m_window->QuestionList->item(q - 1)->text().toStdString();
    }
}

TEST_F(EditorWindowTest, TheWindowComesBackAsItWasLeft) {
    // The window is grown by 70×50 and closed; the new window from `Make()` must come back at that
    // size.
    const QSize size = m_window->size() + QSize(70, 50);
    m_window->resize(size);
    m_window->close();
    Make();
    EXPECT_EQ(m_window->size(), size);
}

// A first start: the window fits the screen, the first save offers the user's documents, a picture
// for a test not yet saved is refused before any file is chosen, and neither pane can be squeezed to
// nothing.
TEST_F(EditorWindowTest, AFirstStartFitsTheScreenAndSavesInTheDocuments) {
    const QRect screen = m_window->screen()->availableGeometry();
    EXPECT_LE(m_window->frameGeometry().width(), screen.width());
    EXPECT_LE(m_window->frameGeometry().height(), screen.height());

    m_window->SaveAsAction->trigger();
    // The first Save As suggests a path inside the user's documents folder, checked through its
    // display form followed by a slash.
    ASSERT_EQ(m_prompts->saveSuggestions.size(), 1);
    EXPECT_TRUE(
        m_prompts->saveSuggestions.first().startsWith(DisplayPath(DocumentsFolder()) + QLatin1Char('/')))
        << m_prompts->saveSuggestions.first().toStdString();

    // A new question belongs to a test with no file yet, so the picture button must refuse before
    // any file dialog opens; the dialog count stays the same.
    m_window->AddQuestion->click();
    ASSERT_TRUE(m_window->Editor->PictureButton->isEnabled());
    const int dialogs = m_prompts->fileDialogs;
    m_window->Editor->PictureButton->click();
    EXPECT_EQ(m_prompts->fileDialogs, dialogs);
    EXPECT_EQ(m_prompts->messages,
              QStringList{QString::fromUtf8("Сначала сохраните тест: рисунки кладутся в его папку")});

    auto* panes = m_window->findChild<QSplitter*>();
    ASSERT_NE(panes, nullptr);
    EXPECT_FALSE(panes->childrenCollapsible());
    // The splitter is asked to shrink the first two panes to nothing, but since its children
    // cannot collapse, the editor keeps at least its minimum width, itself a quarter of the screen
    // or more.
    panes->setSizes({0, 0, 5000});
    EXPECT_GE(m_window->Editor->width(), m_window->Editor->minimumWidth());
    EXPECT_GE(m_window->Editor->minimumWidth(), screen.width() / 4);
}

// The preview fits the pane, or shows the station's design at a share of its size, scrolled.
TEST_F(EditorWindowTest, ThePreviewIsFittedOrZoomed) {
    m_window->OpenFile(Path("physics.tst"));
    m_window->QuestionList->setCurrentRow(0);
    auto* pane = m_window->findChild<PreviewPane*>();
    ASSERT_NE(pane, nullptr);
    auto* scroll = pane->findChild<QScrollArea*>();
    ASSERT_NE(scroll, nullptr);
    const struct {
        int entry;
        int percent;
    } zooms[] = {{0, 0}, {2, 100}, {4, 200}, {0, 0}};
    for (const auto& zoom : zooms) {
        SCOPED_TRACE(zoom.percent);
        pane->Zoom->setCurrentIndex(zoom.entry);
        // Processing events lets the layout apply the new zoom before the sizes are read.
        QCoreApplication::processEvents();
        EXPECT_EQ(pane->ZoomPercent(), zoom.percent);
        // At 200 the preview is twice `client::QuestionArea`; when fitted, it fills the scroll
        // area's viewport exactly.
        if (zoom.percent == 0)
            EXPECT_EQ(m_window->Preview->size(), scroll->viewport()->size());
        else
            EXPECT_EQ(m_window->Preview->size(), client::QuestionArea.size() * zoom.percent / 100);
    }
}

} // namespace
