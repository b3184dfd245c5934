#include "consolefixture.h"

#include <QPixmap>

// Pictures of the console for the documentation, taken from the real widgets. Run by hand:
//   server_ui_tests --gtest_also_run_disabled_tests --gtest_filter='*Screenshots*'
namespace {

class ConsoleScreenshots : public ConsoleTest {
  protected:
    void Save(const char* name) {
        const QString path = QStringLiteral(TS_DOCS_DIR "/") + QLatin1String(name);
        EXPECT_TRUE(m_form->grab().save(path)) << path.toStdString();
    }
};

TEST_F(ConsoleScreenshots, DISABLED_ComposingRunningStopping) {
    TForm1& form = Form();
    AddTest(WriteTest("algebra.tst", "Алгебра", {"Обычный", "Строгий: без подсказок", "Мягкий"}));
    AddTest(WriteTest("physics.tst", "Физика"));
    AddTest(WriteTest("history.tst", "История России"));
    ClickTest(0);
    ChooseBlock(1);
    Save("console-composing.png");

    m_prompts.inputAnswers = {QString::fromUtf8("Экзамен")};
    QTest::mouseClick(form.RunTesting, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form.StopTesting->isHidden(); }, 10000));
    Station first(form.Run().DialoguePort());
    Station second(form.Run().DialoguePort());
    first.Enter("Иванов Иван");
    second.Enter("Петрова Анна");
    ASSERT_TRUE(QTest::qWaitFor([&] { return form.ClientList->count() == 2; }, 5000));
    Save("console-running.png");

    QTest::mouseClick(form.StopTesting, Qt::LeftButton);
    Save("console-stopping.png");
}

} // namespace
