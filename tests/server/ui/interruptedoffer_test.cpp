#include "consolefixture.h"

#include "cp1251.h"
#include "testing.h"

#include <QFileInfo>

namespace {

QString U(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// A console whose run of "Урок", composed and named in it, was cut short with Иванов at the first
// question: the console gone without ending the run, as when it is killed, so the run's journal stays
// in Work. The next console reads the testing back from its file.
class InterruptedRunTest : public ConsoleTest {
  protected:
    void SetUp() override {
        ConsoleTest::SetUp();
        TForm1& form = Form();
        AddTest(WriteTest("a.tst", "Первый"));
        m_prompts.inputAnswers = {U("Урок")};
        QTest::mouseClick(form.RunTesting, Qt::LeftButton);
        ASSERT_TRUE(Listening());
        Station station(form.Run().DialoguePort());
        m_token = station.EnterResuming("Иванов");
        m_question = station.ReadLine();
        ASSERT_FALSE(m_question.isEmpty());
        m_form.reset();
        ASSERT_TRUE(QFileInfo::exists(Journal()));
        m_prompts.questions.clear();
    }

    bool Listening() const {
        return QTest::qWaitFor([this] { return !m_form->StopTesting->isHidden(); }, 10000);
    }

    QString Journal() const { return Native(JournalPath(m_config, ToCp1251(Utf8Text::FromUtf8("Урок")))); }

    QByteArray m_token;
    QByteArray m_question;
};

TEST_F(InterruptedRunTest, TheConsoleOffersItAtStartAndOneAnswerGoesOnWhereTheStationsLeftOff) {
    m_prompts.answerYes = true;
    TForm1& form = Form();
    ASSERT_EQ(m_prompts.questions.size(), 1);
    EXPECT_TRUE(m_prompts.questions.first().startsWith(U("Тестирование «Урок» было прервано")))
        << m_prompts.questions.first().toStdString();
    EXPECT_TRUE(m_prompts.questions.first().contains(U("Продолжить?")));
    ASSERT_TRUE(Listening()) << m_prompts.messages.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(Cp1251ToQString(form.Run().TestingName()), U("Урок"));
    ASSERT_EQ(form.ClientList->count(), 1);
    EXPECT_TRUE(form.ClientList->item(0)->text().startsWith(U("Иванов")))
        << form.ClientList->item(0)->text().toStdString();

    Station back(form.Run().DialoguePort());
    EXPECT_TRUE(back.Resume(m_token).startsWith("Resumed|"));
    // The same question again; the test's folder in it is spelt as the testing file gives it.
    EXPECT_EQ(back.ReadLine().split('|').mid(0, 3), m_question.split('|').mid(0, 3));
    EXPECT_TRUE(m_prompts.messages.isEmpty()) << m_prompts.messages.join(QLatin1Char('\n')).toStdString();
}

TEST_F(InterruptedRunTest, RefusedTheConsoleStaysIdleAndTheJournalWaitsForTheTestingsNextStart) {
    m_prompts.answerYes = false;
    TForm1& form = Form();
    ASSERT_EQ(m_prompts.questions.size(), 1);
    EXPECT_FALSE(form.RunTesting->isHidden());
    EXPECT_TRUE(form.StopTesting->isHidden());
    EXPECT_EQ(form.TestsList->count(), 0);
    EXPECT_TRUE(QFileInfo::exists(Journal()));
}

TEST_F(ConsoleTest, AConsoleWithNoRunLeftAsksNothingAtStart) {
    WriteFileBytes(Stored("Work/done.tss"), "");
    WriteFileBytes(Stored("Work/done.log"), "");
    Form();
    EXPECT_TRUE(m_prompts.questions.isEmpty());
}

} // namespace
