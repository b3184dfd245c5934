#include "editorwindow.h"

#include "questioneditor.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPixmap>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// Pictures of the editor for the documentation, taken from the real window. Run by hand:
//   editor_ui_tests --gtest_also_run_disabled_tests --gtest_filter='*Screenshots*'
namespace {

TEST(EditorScreenshots, DISABLED_ChoiceAndMatchingQuestions) {
    QTemporaryDir dir;
    const QDir demo(QStringLiteral(DEMO_DIR "/Tests"));
    for (const QString& name : demo.entryList(QDir::Files))
        QFile::copy(demo.filePath(name), dir.filePath(name));
    EditorWindow window;
    window.resize(1500, 800);
    window.show();
    window.OpenFile(dir.filePath(QStringLiteral("geography.tst")));
    // The first question of a kind whose first item is a picture: what the preview shows best.
    const auto save = [&](QuestionKind kind, const char* name) {
        const TestSlot& test = window.Document().Test();
        for (int32_t q = 1; q <= test.QuestionCount; ++q) {
            const TQuestion& question = test.Questions[static_cast<std::size_t>(q)];
            if (question.Kind == kind && question.AnswerMark[1] > 0) {
                window.SelectQuestion(q);
                break;
            }
        }
        window.CheckNow();
        QApplication::processEvents();
        const QString path = QStringLiteral(TS_DOCS_DIR "/") + QLatin1String(name);
        EXPECT_TRUE(window.grab().save(path)) << path.toStdString();
    };
    save(QuestionKind::Choice, "editor-choice.png");
    save(QuestionKind::Matching, "editor-matching.png");
}

} // namespace
