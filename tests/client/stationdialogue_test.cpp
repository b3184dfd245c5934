#include "cp1251.h"
#include "stationdialogue.h"

#include <gtest/gtest.h>

using namespace client;

namespace {

const char* const Greeting = "Testing System by Otter for KELVARIN";

class StationDialogueTest : public ::testing::Test {
  protected:
    // Connects and takes the dialogue through the greeting and the themes to the first count reply.
    StationStep ToFirstCount(const std::string& themes, const std::string& count) {
        dialogue.Start();
        dialogue.Connected();
        EXPECT_EQ(dialogue.processmessage(Greeting).Send, "Get theme\r\n");
        EXPECT_EQ(dialogue.processmessage(themes).Send, "Get number of questions\r\n");
        return dialogue.processmessage(count);
    }

    // Shows the question of a line and answers it as the answer controls would read.
    StationStep AskAndAnswer(const std::string& question, const std::string& body) {
        const StationStep asked = dialogue.processmessage(question);
        EXPECT_EQ(asked.Screen, StationScreen::Question) << question;
        dialogue.QuestionShown();
        EXPECT_TRUE(dialogue.CloseQuestion());
        return dialogue.SendAnswer(body);
    }

    StationDialogue dialogue;
};

TEST_F(StationDialogueTest, TwoTestsFromTheGreetingToTheLastResult) {
    const StationStep count = ToFirstCount(ToCp1251("Алгебра|Физика"), "2|0|0|0");
    EXPECT_EQ(count.Screen, StationScreen::NameEntry);
    EXPECT_TRUE(count.Send.empty());
    EXPECT_EQ(dialogue.ThemesText(),
              ToCp1251("Вас ожидают тесты по темам :\r\n * Алгебра * \r\n * Физика * "));

    const StationStep name = dialogue.NameEntered(ToCp1251("  Иван Петров "));
    EXPECT_EQ(name.Send, ToCp1251("Иван Петров\r\n"));
    EXPECT_EQ(name.Screen, StationScreen::NameSent);
    EXPECT_FALSE(dialogue.InTest());

    const StationStep question = dialogue.processmessage("1|Pick|0|T\\|0|3|a|0|T\\b.gif|1|c|0");
    EXPECT_EQ(question.Screen, StationScreen::Question);
    EXPECT_EQ(dialogue.QuestionNo(), 1);
    EXPECT_EQ(dialogue.Question().Kind, QuestionKind::Choice);
    EXPECT_EQ(dialogue.PictureNames(), std::vector<std::string>{"T\\b.gif"});
    EXPECT_TRUE(dialogue.InTest());
    dialogue.QuestionShown();
    EXPECT_TRUE(dialogue.CloseQuestion());
    EXPECT_FALSE(dialogue.CloseQuestion()) << "one sending per question";
    const StationStep answer = dialogue.SendAnswer("010");
    EXPECT_EQ(answer.Send, "@010\r\n");
    EXPECT_EQ(answer.Screen, StationScreen::AnswerSent);
    EXPECT_TRUE(dialogue.InTest()) << "the reply to the answer is awaited";

    EXPECT_EQ(AskAndAnswer("1|Continue|0|T\\|1", "").Send, "@\r\n");
    const StationStep result = dialogue.processmessage("7|9|1|4|5|2");
    EXPECT_EQ(result.Screen, StationScreen::Result);
    EXPECT_FALSE(dialogue.InTest());
    EXPECT_TRUE(dialogue.ResultShown());
    EXPECT_EQ(dialogue.Result().Points, 7);
    EXPECT_EQ(dialogue.Result().QuestionTotal, 2);
    EXPECT_EQ(dialogue.TestIndex(), 2);
    EXPECT_EQ(dialogue.NextTestText(), ToCp1251("Следующий тест : Физика (осталось 1)"));

    // The next test asks for no name: the one entered goes again.
    const StationStep next = dialogue.ResultAcknowledged();
    EXPECT_EQ(next.Send, "Get number of questions\r\n");
    EXPECT_EQ(next.Screen, StationScreen::NextTestAsked);
    EXPECT_FALSE(dialogue.ResultShown());
    const StationStep secondCount = dialogue.processmessage("1|0|0|0");
    EXPECT_EQ(secondCount.Send, ToCp1251("Иван Петров\r\n"));
    EXPECT_EQ(secondCount.Screen, StationScreen::Unchanged);
    EXPECT_EQ(AskAndAnswer("1|Last|0|T\\|1", ToCp1251(" да")).Send, ToCp1251("@ да\r\n"));
    EXPECT_EQ(dialogue.processmessage("0|0|0|1|5|1").Screen, StationScreen::Result);
    EXPECT_EQ(dialogue.NextTestText(), ToCp1251("Все тесты пройдены"));
    const StationStep end = dialogue.ResultAcknowledged();
    EXPECT_EQ(end.Screen, StationScreen::End);
    EXPECT_TRUE(end.Send.empty());
}

TEST_F(StationDialogueTest, EmptyLinesAndBlankNamesChangeNothing) {
    dialogue.Start();
    dialogue.Connected();
    const StationStep empty = dialogue.processmessage("");
    EXPECT_TRUE(empty.Send.empty());
    EXPECT_EQ(empty.Screen, StationScreen::Unchanged);
    EXPECT_EQ(dialogue.processmessage(Greeting).Send, "Get theme\r\n");
    EXPECT_EQ(dialogue.processmessage("A").Send, "Get number of questions\r\n");
    ASSERT_EQ(dialogue.processmessage("1|0|0|0").Screen, StationScreen::NameEntry);

    const StationStep blank = dialogue.NameEntered("   ");
    EXPECT_EQ(blank.Screen, StationScreen::NameMissing);
    EXPECT_TRUE(blank.Send.empty());
    EXPECT_EQ(dialogue.NameEntered("N").Send, "N\r\n");
    EXPECT_FALSE(dialogue.CloseQuestion()) << "no question is shown yet";
}

TEST_F(StationDialogueTest, ProtocolErrorsCloseTheConnection) {
    struct Case {
        std::vector<std::string> before; // lines after the greeting
        std::string bad;
    };
    const Case cases[] = {
        {{}, "Testing System by Otter for KELVARIN "},
        {{}, "testing system by otter for kelvarin"},
        {{"A"}, "x|0|0|0"},
        {{"A"}, "1|0|0"},
        {{"A", "1|0|0|0", "N"}, "1|q|0|\\|0|12"},
        {{"A", "1|0|0|0", "N"}, "one|q|0|\\|1"},
        {{"A", "0|0|0|0", "N"}, "7|9"},
    };
    for (const Case& c : cases) {
        StationDialogue d;
        d.Start();
        d.Connected();
        if (!c.before.empty()) {
            d.processmessage(Greeting);
            for (const std::string& line : c.before)
                line == "N" ? d.NameEntered(line) : d.processmessage(line);
        }
        const StationStep step = d.processmessage(c.bad);
        EXPECT_EQ(step.Screen, StationScreen::ProtocolError) << c.bad;
        EXPECT_TRUE(step.Close) << c.bad;
        EXPECT_TRUE(step.Send.empty()) << c.bad;
        EXPECT_FALSE(d.InTest()) << c.bad;
        // The close that follows is no loss during a test.
        EXPECT_EQ(d.ConnectionLost().Screen, StationScreen::Start) << c.bad;
    }

    ToFirstCount("A", "1|0|0|0");
    dialogue.NameEntered("N");
    dialogue.processmessage("1|q|0|\\|1");
    dialogue.QuestionShown();
    const StationStep overflow = dialogue.Overflowed();
    EXPECT_EQ(overflow.Screen, StationScreen::ProtocolError);
    EXPECT_TRUE(overflow.Close);
    EXPECT_FALSE(dialogue.CloseQuestion());
}

TEST_F(StationDialogueTest, WholeTestExpiryMakesTheNextMessageTheResult) {
    ToFirstCount("A|B", "3|1|1|0");
    dialogue.NameEntered("N");
    dialogue.processmessage("1|q|0|\\|1");
    dialogue.QuestionShown();
    EXPECT_EQ(dialogue.Time().SecondsLeft(), 60);
    for (int i = 1; i < 60; ++i)
        ASSERT_EQ(dialogue.TimeTick(), TimeExpiry::None) << i;
    EXPECT_EQ(dialogue.TimeTick(), TimeExpiry::Test);
    EXPECT_TRUE(dialogue.Time().TimeUp());

    ASSERT_TRUE(dialogue.CloseQuestion());
    EXPECT_EQ(dialogue.SendAnswer("late").Send, "late\r\n");
    // Question 1 of 3, yet the line that follows is the result.
    EXPECT_EQ(dialogue.processmessage("0|3|0|1|2|3").Screen, StationScreen::Result);
    EXPECT_EQ(dialogue.Result().MaxPoints, 3);

    // The next test's count reply gives its time back.
    dialogue.ResultAcknowledged();
    dialogue.processmessage("1|1|1|0");
    EXPECT_FALSE(dialogue.Time().TimeUp());
    EXPECT_EQ(AskAndAnswer("1|q|0|\\|1", "x").Send, "@x\r\n");
}

TEST_F(StationDialogueTest, PerQuestionExpirySendsWithThePrefix) {
    ToFirstCount("A", "2|2|30|0");
    dialogue.NameEntered("N");
    dialogue.processmessage("1|q|0|\\|1");
    dialogue.QuestionShown();
    for (int i = 1; i < 30; ++i)
        ASSERT_EQ(dialogue.TimeTick(), TimeExpiry::None) << i;
    EXPECT_EQ(dialogue.TimeTick(), TimeExpiry::Question);
    EXPECT_FALSE(dialogue.Time().TimeUp());
    ASSERT_TRUE(dialogue.CloseQuestion());
    EXPECT_EQ(dialogue.SendAnswer("").Send, "@\r\n");
    // The second question is a question again, with the full limit.
    EXPECT_EQ(dialogue.processmessage("1|q|0|\\|1").Screen, StationScreen::Question);
    dialogue.QuestionShown();
    EXPECT_EQ(dialogue.Time().SecondsLeft(), 30);
}

TEST_F(StationDialogueTest, LostConnection) {
    // During a question: the examinee is told; an answer still pending is not sent.
    ToFirstCount("A|B", "1|0|0|0");
    dialogue.NameEntered("N");
    dialogue.processmessage("1|q|0|\\|1");
    dialogue.QuestionShown();
    ASSERT_TRUE(dialogue.CloseQuestion());
    EXPECT_EQ(dialogue.ConnectionLost().Screen, StationScreen::ConnectionLost);
    EXPECT_FALSE(dialogue.InTest());
    EXPECT_TRUE(dialogue.SendAnswer("1").Send.empty());

    // On the name entry: the start button comes back, nothing else is said.
    ToFirstCount("A|B", "1|0|0|0");
    EXPECT_EQ(dialogue.ConnectionLost().Screen, StationScreen::Start);

    // On a result: the screen stays, and its "OK" leads back to the start.
    ToFirstCount("A|B", "1|0|0|0");
    dialogue.NameEntered("N");
    AskAndAnswer("1|q|0|\\|1", "");
    dialogue.processmessage("1|1|1|1|1|1");
    EXPECT_EQ(dialogue.ConnectionLost().Screen, StationScreen::Unchanged);
    const StationStep ok = dialogue.ResultAcknowledged();
    EXPECT_EQ(ok.Screen, StationScreen::Restart);
    EXPECT_TRUE(ok.Send.empty());

    // A new start begins with the first test and asks for the name again.
    EXPECT_EQ(ToFirstCount("A|B", "1|0|0|0").Screen, StationScreen::NameEntry);
    EXPECT_EQ(dialogue.TestIndex(), 1);
}

} // namespace
