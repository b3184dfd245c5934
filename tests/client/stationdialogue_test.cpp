/*
 * Drives a StationDialogue through whole testings and checks each StationStep it returns: the line
 * to send, the screen to show and whether to close the connection. Input comes from three sides
 * that the tests interleave. Server lines come in through processmessage, and the examinee's and
 * screen's actions through NameEntered, QuestionShown, CloseQuestion, SendAnswer,
 * ResultAcknowledged and Leave. Connection events come through Connected, ConnectionLost,
 * ServerSilent and Overflowed, and TimeTick counts seconds. After the greeting the station offers
 * the resume hello. A server that accepts it may hand out a token and later resume, pause, extend
 * or finish a testing. One that closes on the hello is spoken to in the plain dialogue from then
 * on.
 */
#include "cp1251.h"
#include "stationdialogue.h"

#include <gtest/gtest.h>

#include <functional>

using namespace client;

namespace {

// The greeting must match exactly: the protocol-error cases show that a trailing space or other
// letter case is refused.
const char* const Greeting = "Testing System by Otter for KELVARIN";
// The server's acceptance of the resume hello. The same line with version 2 is a protocol error.
const char* const Hello = "Resume hello|1";
// A token of 32 characters. A line one character shorter, or one with an X as its 32nd character,
// is a protocol error.
const char* const Token = "3F2A9C0E5B7D41A8906C2E4F1D3B5A70";

// One dialogue serves each test. Tests with several cases drive it on from whatever state the
// previous case left, relying on ToFirstCount and ToFirstQuestion beginning with Start.
class StationDialogueTest : public ::testing::Test {
  protected:
    // Connects and takes the dialogue through the greeting and the themes to the first count reply.
    StationStep ToFirstCount(const std::string& themes, const std::string& count) {
        dialogue.Start();
        dialogue.Connected();
        // Every line the station sends ends in CR LF. Themes are asked for only once the server
        // has accepted the hello.
        EXPECT_EQ(dialogue.processmessage(Greeting).Send, "Resume hello|1\r\n");
        EXPECT_EQ(dialogue.processmessage(Hello).Send, "Get theme\r\n");
        EXPECT_EQ(dialogue.processmessage(themes).Send, "Get number of questions\r\n");
        return dialogue.processmessage(count);
    }

    // Takes a resuming server to the first question of a testing with a token.
    void ToFirstQuestion(const std::string& themes, const std::string& count, const std::string& question) {
        ToFirstCount(themes, count);
        dialogue.NameEntered("N");
        // The token arrives between the name and the first question. The station sends nothing
        // back and the screen stays, so the first question still comes as a plain Question.
        const StationStep token = dialogue.processmessage(std::string("Resume token|") + Token);
        EXPECT_TRUE(token.Send.empty());
        EXPECT_EQ(token.Screen, StationScreen::Unchanged);
        EXPECT_EQ(dialogue.processmessage(question).Screen, StationScreen::Question);
        EXPECT_EQ(dialogue.QuestionNo(), 1);
        dialogue.QuestionShown();
    }

    // A new connection after a loss, up to the server's reply to Resume.
    void Reconnect() {
        dialogue.Connected();
        EXPECT_EQ(dialogue.processmessage(Greeting).Send, "Resume hello|1\r\n");
        // With a token held, the accepted hello is followed by the resume request carrying that
        // token, in place of the request for themes.
        EXPECT_EQ(dialogue.processmessage(Hello).Send, std::string("Resume|") + Token + "\r\n");
    }

    // Shows the question of a line and answers it as the answer controls would read.
    StationStep AskAndAnswer(const std::string& question, const std::string& body) {
        const StationStep asked = dialogue.processmessage(question);
        EXPECT_EQ(asked.Screen, StationScreen::Question) << question;
        dialogue.QuestionShown();
        // CloseQuestion must succeed before SendAnswer takes the body. It succeeds only once per
        // question shown.
        EXPECT_TRUE(dialogue.CloseQuestion());
        return dialogue.SendAnswer(body);
    }

    StationDialogue dialogue;
};

TEST_F(StationDialogueTest, TwoTestsFromTheGreetingToTheLastResult) {
    // Two themes and a count of 2 questions with zeros elsewhere, which the time tests show means
    // no time limit.
    const StationStep count = ToFirstCount(ToCp1251("Алгебра|Физика"), "2|0|0|0");
    EXPECT_EQ(count.Screen, StationScreen::NameEntry);
    EXPECT_TRUE(count.Send.empty());
    // Each theme stands between stars on its own line, each line after a CR LF.
    EXPECT_EQ(dialogue.ThemesText(),
              ToCp1251("Вас ожидают тесты по темам :\r\n * Алгебра * \r\n * Физика * "));

    // The name goes out with its surrounding spaces trimmed. InTest stays false until a question
    // arrives.
    const StationStep name = dialogue.NameEntered(ToCp1251("  Иван Петров "));
    EXPECT_EQ(name.Send, ToCp1251("Иван Петров\r\n"));
    EXPECT_EQ(name.Screen, StationScreen::NameSent);
    EXPECT_FALSE(dialogue.InTest());

    // A choice question with one picture. The picture name comes through as the line gives it,
    // backslash included.
    const StationStep question = dialogue.processmessage("1|Pick|0|T\\|0|3|a|0|T\\b.gif|1|c|0");
    EXPECT_EQ(question.Screen, StationScreen::Question);
    EXPECT_EQ(dialogue.QuestionNo(), 1);
    EXPECT_EQ(dialogue.Question().Kind, QuestionKind::Choice);
    EXPECT_EQ(dialogue.PictureNames(), std::vector<std::string>{"T\\b.gif"});
    EXPECT_TRUE(dialogue.InTest());
    dialogue.QuestionShown();
    EXPECT_TRUE(dialogue.CloseQuestion());
    EXPECT_FALSE(dialogue.CloseQuestion()) << "one sending per question";
    // The answer body goes after @ and ends in CR LF, so "010" is sent as "@010".
    const StationStep answer = dialogue.SendAnswer("010");
    EXPECT_EQ(answer.Send, "@010\r\n");
    EXPECT_EQ(answer.Screen, StationScreen::AnswerSent);
    EXPECT_TRUE(dialogue.InTest()) << "the reply to the answer is awaited";

    // An empty answer still goes, as a bare @.
    EXPECT_EQ(AskAndAnswer("1|Continue|0|T\\|1", "").Send, "@\r\n");
    // The first result field gives Points, 7, and the last gives QuestionTotal, 2. TestIndex has
    // already moved on to 2, and the next-test text names the second theme with 1 test left.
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
    // The next test's count is answered at once with the stored name, trimmed as before. No name
    // screen comes between.
    const StationStep secondCount = dialogue.processmessage("1|0|0|0");
    EXPECT_EQ(secondCount.Send, ToCp1251("Иван Петров\r\n"));
    EXPECT_EQ(secondCount.Screen, StationScreen::Unchanged);
    // The space before the answer is kept: only the name is trimmed.
    EXPECT_EQ(AskAndAnswer("1|Last|0|T\\|1", ToCp1251(" да")).Send, ToCp1251("@ да\r\n"));
    // With no test left the text says all tests are done, and OK leads to End with nothing sent.
    EXPECT_EQ(dialogue.processmessage("0|0|0|1|5|1").Screen, StationScreen::Result);
    EXPECT_EQ(dialogue.NextTestText(), ToCp1251("Все тесты пройдены"));
    const StationStep end = dialogue.ResultAcknowledged();
    EXPECT_EQ(end.Screen, StationScreen::End);
    EXPECT_TRUE(end.Send.empty());
}

TEST_F(StationDialogueTest, EmptyLinesAndBlankNamesChangeNothing) {
    dialogue.Start();
    dialogue.Connected();
    // An empty server line is ignored even before the greeting.
    const StationStep empty = dialogue.processmessage("");
    EXPECT_TRUE(empty.Send.empty());
    EXPECT_EQ(empty.Screen, StationScreen::Unchanged);
    EXPECT_EQ(dialogue.processmessage(Greeting).Send, "Resume hello|1\r\n");
    EXPECT_EQ(dialogue.processmessage(Hello).Send, "Get theme\r\n");
    // A single theme needs no separator.
    EXPECT_EQ(dialogue.processmessage("A").Send, "Get number of questions\r\n");
    ASSERT_EQ(dialogue.processmessage("1|0|0|0").Screen, StationScreen::NameEntry);

    // A name of spaces only sends nothing and shows NameMissing. The dialogue still waits for a
    // name, which the next call supplies.
    const StationStep blank = dialogue.NameEntered("   ");
    EXPECT_EQ(blank.Screen, StationScreen::NameMissing);
    EXPECT_TRUE(blank.Send.empty());
    EXPECT_EQ(dialogue.NameEntered("N").Send, "N\r\n");
    EXPECT_FALSE(dialogue.CloseQuestion()) << "no question is shown yet";
}

TEST_F(StationDialogueTest, ProtocolErrorsCloseTheConnection) {
    struct Case {
        // lines from the connection on; "N" is the name entered, "OK" the result acknowledged
        std::vector<std::string> before;
        std::string bad;
    };
    const std::string g = Greeting;
    const std::string h = Hello;
    const std::string t = std::string("Resume token|") + Token;
    // Each case replays its lines on a fresh dialogue and then feeds the bad one. With a count of
    // 0 questions the result follows the name directly, as the cases with 0|0|0|0 show, so "7|9"
    // is read as a result and found too short. The other cases cover a non-number, a missing field
    // and malformed resume and control lines.
    const Case cases[] = {
        {{}, "Testing System by Otter for KELVARIN "},
        {{}, "testing system by otter for kelvarin"},
        {{g}, "Resume hello|2"},
        {{g}, "Alg"},
        {{g, h, "A"}, "x|0|0|0"},
        {{g, h, "A"}, "1|0|0"},
        {{g, h, "A", "1|0|0|0", "N"}, "1|q|0|\\|0|12"},
        {{g, h, "A", "1|0|0|0", "N"}, "one|q|0|\\|1"},
        {{g, h, "A", "0|0|0|0", "N"}, "7|9"},
        {{g, h, "A", "1|0|0|0", "N"}, "Resume token|3F2A9C0E5B7D41A8906C2E4F1D3B5A7"},
        {{g, h, "A", "1|0|0|0", "N"}, "Resume token|3F2A9C0E5B7D41A8906C2E4F1D3B5A7X"},
        // Resume pending comes once, after the name of the first test only, and the token follows it
        {{g, h, "A", "1|0|0|0", "N", "Resume pending"}, "1|q|0|\\|1"},
        {{g, h, "A", "1|0|0|0", "N", "Resume pending"}, "Resume pending"},
        {{g, h, "A", "1|0|0|0", "N", t}, "Resume pending"},
        {{g, h, "A|B", "0|0|0|0", "N", t, "1|1|1|1|1|0", "OK", "0|0|0|0"}, "Resume pending"},
        // the server's place by name: only right after the token, and with the count reply
        {{g, h, "A", "1|0|0|0", "N"}, "Resumed|4|1|1|-1|1|0|0|0"},
        {{g, h, "A", "1|0|0|0", "N", t}, "Resumed|4|1|1"},
        {{g, h, "A", "1|0|0|0", "N", t}, "Resumed|4|1|2|-1|1|0|0|0"},
        {{g, h, "A", "1|0|0|0", "N", t}, "Resumed|4|2|1|-1|1|0|0|0"},
        {{g, h, "A|B", "0|0|0|0", "N", t, "1|1|1|1|1|0", "OK", "0|0|0|0", t}, "Resumed|4|2|1|-1|1|0|0|0"},
        // the examiner's controls: four lines exactly, the seconds a number from 0 up
        {{g, h, "A", "1|0|0|0", "N", t, "1|q|0|\\|1"}, "Control time"},
        {{g, h, "A", "1|0|0|0", "N", t, "1|q|0|\\|1"}, "Control time|"},
        {{g, h, "A", "1|0|0|0", "N", t, "1|q|0|\\|1"}, "Control time|x"},
        {{g, h, "A", "1|0|0|0", "N", t, "1|q|0|\\|1"}, "Control time|-1"},
        {{g, h, "A", "1|0|0|0", "N", t, "1|q|0|\\|1"}, "Control time|5|6"},
        {{g, h, "A", "1|0|0|0", "N", t, "1|q|0|\\|1"}, "Control time|5|"},
        {{g, h, "A", "1|0|0|0", "N", t, "1|q|0|\\|1"}, "Control time 5"},
        {{g, h, "A", "1|0|0|0", "N", t, "1|q|0|\\|1"}, "Control pause|1"},
        {{g, h, "A", "1|0|0|0", "N", t, "1|q|0|\\|1"}, "Control continue "},
        {{g, h, "A", "1|0|0|0", "N", t, "1|q|0|\\|1"}, "Control Pause"},
        {{g, h, "A", "1|0|0|0", "N", t, "1|q|0|\\|1"}, "Control finish|1"},
        {{g, h, "A", "1|0|0|0", "N", t, "1|q|0|\\|1"}, "Control stop"},
        {{g, h, "A", "1|0|0|0", "N", t, "1|q|0|\\|1"}, "Control "},
        {{g, h}, "Control pause|1"},
        // a finish ends a testing the server gave a token for, and the result comes next
        {{g, h, "A", "1|0|0|0"}, "Control finish"},
        {{g, h, "A", "1|0|0|0", "N", "Resume pending"}, "Control finish"},
        {{g, h, "A", "1|0|0|0", "N", t, "1|q|0|\\|1", "Control finish"}, "Control pause"},
        {{g, h, "A", "1|0|0|0", "N", t, "1|q|0|\\|1", "Control finish"}, "Control finish"},
        {{g, h, "A", "2|0|0|0", "N", t, "1|q|0|\\|1", "Control finish"}, "1|q|0|\\|1"},
        // before the hello is answered the extension is not spoken
        {{g}, "Control pause"},
        {{g, h, "A", "1|0|0|0", "N", t, "1|q|0|\\|1", "Control pause"}, "Control stop"},
    };
    for (const Case& c : cases) {
        StationDialogue d;
        d.Start();
        d.Connected();
        for (const std::string& line : c.before) {
            // "N" and "OK" stand for the examinee's entering the name and acknowledging a result.
            // Every other entry is a server line.
            const StationStep step = line == "N"    ? d.NameEntered(line)
                                     : line == "OK" ? d.ResultAcknowledged()
                                                    : d.processmessage(line);
            // Every earlier line must be accepted, so that the failure belongs to the bad line
            // alone.
            ASSERT_NE(step.Screen, StationScreen::ProtocolError) << line << " before " << c.bad;
        }
        const StationStep step = d.processmessage(c.bad);
        // Every protocol error sends nothing, asks for the close, and leaves neither a test in
        // progress nor a pause. The close it asked for then only returns to Start.
        EXPECT_EQ(step.Screen, StationScreen::ProtocolError) << c.bad;
        EXPECT_TRUE(step.Close) << c.bad;
        EXPECT_TRUE(step.Send.empty()) << c.bad;
        EXPECT_FALSE(d.InTest()) << c.bad;
        EXPECT_FALSE(d.Paused()) << c.bad;
        // The close that follows is no loss during a test.
        EXPECT_EQ(d.ConnectionLost().Screen, StationScreen::Start) << c.bad;
    }

    // The same handling after a question is shown, reached through Overflowed instead of a bad
    // line.
    ToFirstCount("A", "1|0|0|0");
    dialogue.NameEntered("N");
    dialogue.processmessage("1|q|0|\\|1");
    dialogue.QuestionShown();
    // Overflowed ends like a protocol error and also leaves no question to close, so no answer can
    // follow it.
    const StationStep overflow = dialogue.Overflowed();
    EXPECT_EQ(overflow.Screen, StationScreen::ProtocolError);
    EXPECT_TRUE(overflow.Close);
    EXPECT_FALSE(dialogue.CloseQuestion());
}

TEST_F(StationDialogueTest, WholeTestExpiryMakesTheNextMessageTheResult) {
    // A count of 1 for the whole-test limit gives 60 seconds once the question is shown. Ticks 1
    // to 59 report nothing, and the 60th reports Test expiry and sets TimeUp.
    ToFirstCount("A|B", "3|1|1|0");
    dialogue.NameEntered("N");
    dialogue.processmessage("1|q|0|\\|1");
    dialogue.QuestionShown();
    EXPECT_EQ(dialogue.Time().SecondsLeft(), 60);
    for (int i = 1; i < 60; ++i)
        ASSERT_EQ(dialogue.TimeTick(), TimeExpiry::None) << i;
    EXPECT_EQ(dialogue.TimeTick(), TimeExpiry::Test);
    EXPECT_TRUE(dialogue.Time().TimeUp());

    // Once the whole test's time is up the answer goes without @. The next server line is then the
    // result even though questions 2 and 3 were never asked, and its second field, 3, is
    // MaxPoints.
    ASSERT_TRUE(dialogue.CloseQuestion());
    EXPECT_EQ(dialogue.SendAnswer("late").Send, "late\r\n");
    // Question 1 of 3, yet the line that follows is the result.
    EXPECT_EQ(dialogue.processmessage("0|3|0|1|2|3").Screen, StationScreen::Result);
    EXPECT_EQ(dialogue.Result().MaxPoints, 3);

    // The next test's count reply gives its time back.
    dialogue.ResultAcknowledged();
    // The next test's count reply sets a new clock, TimeUp clears, and answers carry @ again.
    dialogue.processmessage("1|1|1|0");
    EXPECT_FALSE(dialogue.Time().TimeUp());
    EXPECT_EQ(AskAndAnswer("1|q|0|\\|1", "x").Send, "@x\r\n");
}

TEST_F(StationDialogueTest, PerQuestionExpirySendsWithThePrefix) {
    // Limit kind 2 with 30 gives 30 seconds per question. The 30th tick reports Question expiry
    // but leaves TimeUp false, so the answer still carries @ and the next question starts again at
    // 30.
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
    // The server accepted the hello but gave no token before this question, so the loss cannot be
    // resumed and ends the testing with the examinee told.
    dialogue.processmessage("1|q|0|\\|1");
    dialogue.QuestionShown();
    ASSERT_TRUE(dialogue.CloseQuestion());
    EXPECT_EQ(dialogue.ConnectionLost().Screen, StationScreen::ConnectionLost);
    EXPECT_FALSE(dialogue.InTest());
    EXPECT_TRUE(dialogue.SendAnswer("1").Send.empty());

    // On the name entry: the start button comes back, nothing else is said.
    ToFirstCount("A|B", "1|0|0|0");
    // A loss on the name screen, before any question, returns to Start.
    EXPECT_EQ(dialogue.ConnectionLost().Screen, StationScreen::Start);

    // On a result: the screen stays, and its "OK" leads back to the start.
    ToFirstCount("A|B", "1|0|0|0");
    // On a result with test B still left, the loss keeps the screen. Its OK then restarts instead
    // of asking for the next test, sending nothing.
    dialogue.NameEntered("N");
    AskAndAnswer("1|q|0|\\|1", "");
    dialogue.processmessage("1|1|1|1|1|1");
    EXPECT_EQ(dialogue.ConnectionLost().Screen, StationScreen::Unchanged);
    const StationStep ok = dialogue.ResultAcknowledged();
    EXPECT_EQ(ok.Screen, StationScreen::Restart);
    EXPECT_TRUE(ok.Send.empty());

    // A new start begins with the first test and asks for the name again.
    EXPECT_EQ(ToFirstCount("A|B", "1|0|0|0").Screen, StationScreen::NameEntry);
    // The restart counts tests from 1 again.
    EXPECT_EQ(dialogue.TestIndex(), 1);
}

TEST_F(StationDialogueTest, ServerThatClosesOnTheHelloGetsThePlainDialogueFromThenOn) {
    dialogue.Start();
    dialogue.Connected();
    ASSERT_EQ(dialogue.processmessage(Greeting).Send, "Resume hello|1\r\n");
    // A close right after the hello marks the server as one without the extension. The station
    // shows Reconnect, and the next greeting is answered with the plain request for themes.
    const StationStep closed = dialogue.ConnectionLost();
    EXPECT_EQ(closed.Screen, StationScreen::Reconnect);
    EXPECT_TRUE(closed.Send.empty());

    dialogue.Connected();
    EXPECT_EQ(dialogue.processmessage(Greeting).Send, "Get theme\r\n");
    EXPECT_EQ(dialogue.processmessage("A|B").Send, "Get number of questions\r\n");
    dialogue.processmessage("1|0|0|0");
    dialogue.NameEntered("N");
    EXPECT_EQ(dialogue.processmessage("1|q|0|\\|1").Screen, StationScreen::Question);
    dialogue.QuestionShown();
    // The plain dialogue gets no token, so Resumable stays false and a loss cannot be resumed.
    EXPECT_FALSE(dialogue.Resumable());
    // Without a token a loss ends the testing as it always did.
    EXPECT_EQ(dialogue.ConnectionLost().Screen, StationScreen::ConnectionLost);
    EXPECT_FALSE(dialogue.Suspended());

    // The next examinee at this station starts without the hello too.
    dialogue.Start();
    dialogue.Connected();
    EXPECT_EQ(dialogue.processmessage(Greeting).Send, "Get theme\r\n");
}

TEST_F(StationDialogueTest, ServerThatClosesAfterItsGreetingIsStoppingItsRun) {
    // A stopping run greets and closes: the hello goes unanswered, and so does the plain dialogue's
    // first request on the connection after it.
    dialogue.Start();
    dialogue.Connected();
    ASSERT_EQ(dialogue.processmessage(Greeting).Send, "Resume hello|1\r\n");
    ASSERT_EQ(dialogue.ConnectionLost().Screen, StationScreen::Reconnect);
    dialogue.Connected();
    ASSERT_EQ(dialogue.processmessage(Greeting).Send, "Get theme\r\n");
    // RunStopping counts as neither a finished testing nor a test in progress.
    EXPECT_EQ(dialogue.ConnectionLost().Screen, StationScreen::RunStopping);
    EXPECT_FALSE(dialogue.TestingOver());
    EXPECT_FALSE(dialogue.InTest());

    // The server's next run is offered the hello again.
    dialogue.Start();
    dialogue.Connected();
    EXPECT_EQ(dialogue.processmessage(Greeting).Send, "Resume hello|1\r\n");
}

TEST_F(StationDialogueTest, TestingIsOverWithItsLastResultOnly) {
    ToFirstCount("A|B", "1|0|0|0");
    dialogue.NameEntered("N");
    AskAndAnswer("1|q|0|\\|1", "");
    dialogue.processmessage("1|1|1|1|1|1");
    EXPECT_FALSE(dialogue.TestingOver()) << "test B is left";
    dialogue.ResultAcknowledged();
    dialogue.processmessage("1|0|0|0");
    AskAndAnswer("1|q|0|\\|1", "");
    dialogue.processmessage("1|1|1|1|1|1");
    // TestingOver turns true only with the last test's result, survives the server's close that
    // follows, and is cleared by Start.
    EXPECT_TRUE(dialogue.TestingOver());
    EXPECT_EQ(dialogue.ConnectionLost().Screen, StationScreen::Unchanged);
    EXPECT_TRUE(dialogue.TestingOver());
    dialogue.Start();
    EXPECT_FALSE(dialogue.TestingOver());
}

TEST_F(StationDialogueTest, TokenHeldWhileTheTestingLastsAndDroppedWithTheLastResult) {
    ToFirstQuestion("A", "1|0|0|0", "1|q|0|\\|1");
    EXPECT_TRUE(dialogue.Resumable());
    ASSERT_TRUE(dialogue.CloseQuestion());
    dialogue.SendAnswer("x");
    EXPECT_EQ(dialogue.processmessage("1|1|1|1|1|1").Screen, StationScreen::Result);
    // The only test's result drops the token.
    EXPECT_FALSE(dialogue.Resumable());
    // The server's close after the last result is no loss.
    EXPECT_EQ(dialogue.ConnectionLost().Screen, StationScreen::Unchanged);
    EXPECT_EQ(dialogue.ResultAcknowledged().Screen, StationScreen::End);
}

TEST_F(StationDialogueTest, LeavingOnPurposeTellsAServerThatCouldResume) {
    ToFirstQuestion("A", "1|0|0|0", "1|q|0|\\|1");
    // Leave sends the resume leave line and drops the token, so a second call finds nothing to
    // announce.
    EXPECT_EQ(dialogue.Leave().Send, "Resume leave\r\n");
    EXPECT_FALSE(dialogue.Resumable());
    EXPECT_EQ(dialogue.Leave().Send, "") << "said once";
}

// The station says it is alive only to a server of the extension, and only while a question is shown.
TEST_F(StationDialogueTest, AliveIsSaidWhileAQuestionIsShownToAServerOfTheExtension) {
    EXPECT_EQ(dialogue.AliveLine(), "");
    ToFirstQuestion("A", "2|0|0|0", "1|q|0|\\|1");
    EXPECT_EQ(dialogue.AliveLine(), "Resume alive\r\n");
    EXPECT_TRUE(dialogue.CloseQuestion());
    dialogue.SendAnswer("1");
    EXPECT_EQ(dialogue.AliveLine(), "") << "the answer's reply is awaited";
    dialogue.processmessage("1|r|0|\\|1");
    EXPECT_EQ(dialogue.AliveLine(), "") << "not yet on screen";
    dialogue.QuestionShown();
    EXPECT_EQ(dialogue.AliveLine(), "Resume alive\r\n");
    dialogue.ConnectionLost();
    EXPECT_EQ(dialogue.AliveLine(), "");

    StationDialogue plain;
    plain.Start();
    // The server closes on the hello, as in the test above, so this dialogue speaks the plain
    // dialogue from here on.
    plain.Connected();
    plain.processmessage(Greeting);
    plain.ConnectionLost(); // the server closed on the hello: the plain dialogue from then on
    plain.Connected();
    EXPECT_EQ(plain.processmessage(Greeting).Send, "Get theme\r\n");
    plain.processmessage("A");
    plain.processmessage("1|0|0|0");
    plain.NameEntered("N");
    ASSERT_EQ(plain.processmessage("1|q|0|\\|1").Screen, StationScreen::Question);
    plain.QuestionShown();
    EXPECT_EQ(plain.AliveLine(), "");
}

TEST_F(StationDialogueTest, ResumeAtTheQuestionShownKeepsItAndItsTime) {
    // Three questions with a whole-test limit of 60 seconds. Five ticks on question 2 leave 55.
    ToFirstQuestion("A", "3|1|1|0", "1|q|0|\\|1");
    ASSERT_TRUE(dialogue.CloseQuestion());
    dialogue.SendAnswer("a");
    ASSERT_EQ(dialogue.processmessage("1|q2|0|\\|1").Screen, StationScreen::Question);
    dialogue.QuestionShown();
    for (int i = 0; i < 5; ++i)
        dialogue.TimeTick();
    ASSERT_EQ(dialogue.Time().SecondsLeft(), 55);

    // With a token held, a loss suspends the testing instead of ending it: Reconnecting, still
    // InTest, the clock stopped, and no answer may be closed.
    const StationStep lost = dialogue.ConnectionLost();
    EXPECT_EQ(lost.Screen, StationScreen::Reconnecting);
    EXPECT_TRUE(dialogue.Suspended());
    EXPECT_TRUE(dialogue.InTest());
    EXPECT_FALSE(dialogue.Time().Running()) << "the outage is not counted";
    EXPECT_FALSE(dialogue.CloseQuestion()) << "no answer goes while the connection is lost";
    // Attempts that fail keep the testing suspended.
    EXPECT_EQ(dialogue.ConnectionLost().Screen, StationScreen::Reconnecting);

    Reconnect();
    // The short Resumed line places the server at test 1, question 2, the one still on screen. So
    // the question that follows is shown as Resumed, keeps its 55 seconds and goes on ticking to
    // 54.
    const StationStep resumed = dialogue.processmessage("Resumed|4|1|2");
    EXPECT_TRUE(resumed.Send.empty());
    EXPECT_EQ(resumed.Screen, StationScreen::Unchanged);
    const StationStep again = dialogue.processmessage("1|q2|0|\\|1");
    EXPECT_EQ(again.Screen, StationScreen::Resumed);
    EXPECT_FALSE(dialogue.Suspended());
    EXPECT_EQ(dialogue.QuestionNo(), 2);
    EXPECT_TRUE(dialogue.Time().Running());
    EXPECT_EQ(dialogue.Time().SecondsLeft(), 55);
    dialogue.TimeTick();
    EXPECT_EQ(dialogue.Time().SecondsLeft(), 54);
    ASSERT_TRUE(dialogue.CloseQuestion());
    EXPECT_EQ(dialogue.SendAnswer("b").Send, "@b\r\n");
    // The answer to the resumed question is sent with @ as usual, and numbering carries on to
    // question 3.
    EXPECT_EQ(dialogue.processmessage("1|q3|0|\\|1").Screen, StationScreen::Question);
    EXPECT_EQ(dialogue.QuestionNo(), 3);
}

TEST_F(StationDialogueTest, ResumeWhereTheServerIsAheadTakesItsMessage) {
    struct Case {
        std::string resumed;
        std::string message;
        StationScreen screen;
        int32_t questionNo;
    };
    const Case cases[] = {
        // The answer arrived and its reply was lost: the next question.
        {"Resumed|4|1|2", "1|q2|0|\\|1", StationScreen::Question, 2},
        // The answer was lost: the question comes anew, its built answer gone with the sending.
        {"Resumed|4|1|1", "1|q1|0|\\|1", StationScreen::Question, 1},
    };
    for (const Case& c : cases) {
        // ToFirstQuestion starts each case over. One tick leaves 59 of 60. The answer sent before
        // the loss leaves no question on screen, so whichever question the server sends is a plain
        // Question, and the clock keeps its 59.
        ToFirstQuestion("A|B", "3|1|1|0", "1|q1|0|\\|1");
        dialogue.TimeTick();
        ASSERT_TRUE(dialogue.CloseQuestion());
        dialogue.SendAnswer("a");
        ASSERT_EQ(dialogue.ConnectionLost().Screen, StationScreen::Reconnecting) << c.resumed;
        Reconnect();
        dialogue.processmessage(c.resumed);
        EXPECT_EQ(dialogue.processmessage(c.message).Screen, c.screen) << c.resumed;
        EXPECT_EQ(dialogue.QuestionNo(), c.questionNo) << c.resumed;
        dialogue.QuestionShown();
        EXPECT_EQ(dialogue.Time().SecondsLeft(), 59) << "the test's time is not given back: " << c.resumed;
        EXPECT_FALSE(dialogue.Suspended()) << c.resumed;
    }
}

TEST_F(StationDialogueTest, ServerTimeHoldsForTheQuestionShownWhenResumedThere) {
    struct Case {
        std::string count;
        int ticks; // counted by this station before the loss
        std::string seconds;
        int32_t left; // -1: none counts
        bool running;
        std::string sent; // the answer sent next: without "@" when the test's time is up
    };
    // A full Resumed line adds the server's seconds for the question on screen. Under a whole-test
    // limit they replace the 55 this station counted, whether higher or lower, and 0 means the
    // test's time is up, so the answer loses its @. Under a per-question limit, -1 keeps the
    // station's own count: 30 less 5 ticks leaves 25. With no limit nothing runs.
    const Case cases[] = {
        {"3|1|1|0", 5, "40", 40, true, "@b\r\n"},   {"3|1|1|0", 5, "58", 58, true, "@b\r\n"},
        {"3|1|1|0", 5, "150", 150, true, "@b\r\n"}, {"3|1|1|0", 5, "0", 0, true, "b\r\n"},
        {"3|2|30|0", 5, "20", 20, true, "@b\r\n"},  {"3|2|30|0", 5, "28", 28, true, "@b\r\n"},
        {"3|2|30|0", 5, "-1", 25, true, "@b\r\n"},  {"3|0|0|0", 0, "-1", -1, false, "@b\r\n"},
    };
    for (const Case& c : cases) {
        const std::string what = c.count + " " + c.seconds;
        ToFirstQuestion("A", c.count, "1|q1|0|\\|1");
        ASSERT_TRUE(dialogue.CloseQuestion());
        dialogue.SendAnswer("a");
        ASSERT_EQ(dialogue.processmessage("1|q2|0|\\|1").Screen, StationScreen::Question) << what;
        dialogue.QuestionShown();
        for (int i = 0; i < c.ticks; ++i)
            dialogue.TimeTick();
        ASSERT_EQ(dialogue.ConnectionLost().Screen, StationScreen::Reconnecting) << what;
        Reconnect();
        EXPECT_EQ(dialogue.processmessage("Resumed|4|1|2|" + c.seconds + "|" + c.count).Screen,
                  StationScreen::Unchanged)
            << what;
        EXPECT_EQ(dialogue.processmessage("1|q2|0|\\|1").Screen, StationScreen::Resumed) << what;
        EXPECT_EQ(dialogue.QuestionNo(), 2) << what;
        EXPECT_EQ(dialogue.Time().Running(), c.running) << what;
        if (c.left >= 0) {
            EXPECT_EQ(dialogue.Time().SecondsLeft(), c.left) << what;
        }
        ASSERT_TRUE(dialogue.CloseQuestion()) << what;
        EXPECT_EQ(dialogue.SendAnswer("b").Send, c.sent) << what;
    }
}

TEST_F(StationDialogueTest, ResumedElsewhereTakesTheServersTestCountAndTime) {
    struct Case {
        std::string resumed;
        int32_t testIndex;
        int32_t questionNo;
        int32_t questionTotal;
        bool wholeTest;
        bool limited;
        int32_t left;     // once the question is shown, when a limit counts
        std::string sent; // the answer to it
        std::string next; // the server's reply to that answer
        StationScreen nextScreen;
        int32_t nextLeft; // once the next question is shown, when a limit counts
    };
    const Case cases[] = {
        // the answer to question 1 arrived, its reply was lost: the server's clock holds
        {"Resumed|4|1|2|42|3|1|1|0", 1, 2, 3, true, true, 42, "@b\r\n", "1|q3|0|\\|1",
         StationScreen::Question, 42},
        // the examiner gave two minutes: the server's count holds above the test's limit
        {"Resumed|4|1|2|152|3|1|1|0", 1, 2, 3, true, true, 152, "@b\r\n", "1|q3|0|\\|1",
         StationScreen::Question, 152},
        {"Resumed|4|2|2|130|4|2|90|1", 2, 2, 4, false, true, 130, "@b\r\n", "1|q3|0|\\|1",
         StationScreen::Question, 90},
        // another test, by another rule: the next question gets the whole limit again
        {"Resumed|4|2|2|75|4|2|90|1", 2, 2, 4, false, true, 75, "@b\r\n", "1|q3|0|\\|1",
         StationScreen::Question, 90},
        {"Resumed|4|3|1|-1|2|0|0|0", 3, 1, 2, false, false, 0, "@b\r\n", "1|q2|0|\\|1",
         StationScreen::Question, 0},
        // the test's time is up at the server: the next answer ends the test, questions left or not
        {"Resumed|4|2|2|0|4|1|5|0", 2, 2, 4, true, true, 0, "b\r\n", "0|4|0|1|5|4", StationScreen::Result, 0},
    };
    for (const Case& c : cases) {
        // The loss comes on question 1 with its answer unsent. The Resumed line then moves the
        // station to another place, so the question that follows is a new Question. It takes the
        // test index, question number and total, and the limit kind from the line's later fields.
        ToFirstQuestion("A|B|C", "3|1|1|0", "1|q1|0|\\|1");
        dialogue.TimeTick();
        ASSERT_EQ(dialogue.ConnectionLost().Screen, StationScreen::Reconnecting) << c.resumed;
        Reconnect();
        dialogue.processmessage(c.resumed);
        EXPECT_EQ(dialogue.processmessage("1|q|0|\\|1").Screen, StationScreen::Question) << c.resumed;
        EXPECT_EQ(dialogue.TestIndex(), c.testIndex) << c.resumed;
        EXPECT_EQ(dialogue.QuestionNo(), c.questionNo) << c.resumed;
        EXPECT_EQ(dialogue.QuestionTotal(), c.questionTotal) << c.resumed;
        EXPECT_EQ(dialogue.Time().WholeTest(), c.wholeTest) << c.resumed;
        dialogue.QuestionShown();
        EXPECT_EQ(dialogue.Time().Running(), c.limited) << c.resumed;
        if (c.limited) {
            EXPECT_EQ(dialogue.Time().SecondsLeft(), c.left) << c.resumed;
        }
        ASSERT_TRUE(dialogue.CloseQuestion());
        EXPECT_EQ(dialogue.SendAnswer("b").Send, c.sent) << c.resumed;
        // On the next question a per-question limit starts again at its full value, 90 here,
        // whatever count the server gave. A whole-test count carries on from the server's seconds,
        // 42 or 152, untouched by ticks the test never makes.
        EXPECT_EQ(dialogue.processmessage(c.next).Screen, c.nextScreen) << c.resumed;
        if (c.nextScreen != StationScreen::Question)
            continue;
        dialogue.QuestionShown();
        EXPECT_EQ(dialogue.QuestionNo(), c.questionNo + 1) << c.resumed;
        if (c.limited) {
            EXPECT_EQ(dialogue.Time().SecondsLeft(), c.nextLeft) << c.resumed;
        }
    }
}

TEST_F(StationDialogueTest, ResumedByNameRightAfterTheNameGoesOnAtTheServersPlace) {
    struct Case {
        std::string resumed;
        std::string message;
        StationScreen screen;
        int32_t testIndex;
        int32_t questionNo;    // of a question shown
        int32_t questionTotal; // of a question shown
        std::string nextTest;  // of a result shown
        bool resumable;
        // What the examinee's next step sends: the answer to a question, or the "OK" of a result.
        std::string sent;
        StationScreen sentScreen;
    };
    const Case cases[] = {
        {"Resumed|4|2|3|100|5|1|2|0", "1|q|0|\\|1", StationScreen::Question, 2, 3, 5, "", true, "@x\r\n",
         StationScreen::AnswerSent},
        {"Resumed|2|1|4|-1|4|0|0|0", "3|4|1|2|5|4", StationScreen::Result, 2, 0, 0,
         ToCp1251("Следующий тест : B (осталось 2)"), true, "Get number of questions\r\n",
         StationScreen::NextTestAsked},
        {"Resumed|5|3|2|-1|2|0|0|0", "1|2|1|2|5|2", StationScreen::Result, 4, 0, 0,
         ToCp1251("Все тесты пройдены"), false, "", StationScreen::End},
    };
    for (const Case& c : cases) {
        ToFirstCount("A|B|C", "1|0|0|0");
        ASSERT_EQ(dialogue.NameEntered("N").Screen, StationScreen::NameSent);
        EXPECT_EQ(dialogue.processmessage(std::string("Resume token|") + Token).Screen,
                  StationScreen::Unchanged)
            << c.resumed;
        // A Resumed line right after the token carries all nine fields and changes no screen. What
        // the examinee sees comes with the next line: a question at the server's place, or a
        // result whose next-test text counts the themes left after it.
        const StationStep resumed = dialogue.processmessage(c.resumed);
        EXPECT_EQ(resumed.Screen, StationScreen::Unchanged) << c.resumed;
        EXPECT_TRUE(resumed.Send.empty()) << c.resumed;
        EXPECT_EQ(dialogue.processmessage(c.message).Screen, c.screen) << c.resumed;
        EXPECT_EQ(dialogue.TestIndex(), c.testIndex) << c.resumed;
        EXPECT_EQ(dialogue.Resumable(), c.resumable) << c.resumed;
        StationStep next;
        if (c.screen == StationScreen::Question) {
            EXPECT_EQ(dialogue.QuestionNo(), c.questionNo) << c.resumed;
            EXPECT_EQ(dialogue.QuestionTotal(), c.questionTotal) << c.resumed;
            dialogue.QuestionShown();
            EXPECT_TRUE(dialogue.Time().WholeTest()) << c.resumed;
            EXPECT_EQ(dialogue.Time().SecondsLeft(), 100) << c.resumed;
            ASSERT_TRUE(dialogue.CloseQuestion()) << c.resumed;
            next = dialogue.SendAnswer("x");
        } else {
            EXPECT_EQ(dialogue.NextTestText(), c.nextTest) << c.resumed;
            // The server closes after the last result; after another it awaits the next count.
            if (!c.resumable) {
                EXPECT_EQ(dialogue.ConnectionLost().Screen, StationScreen::Unchanged) << c.resumed;
            }
            next = dialogue.ResultAcknowledged();
        }
        EXPECT_EQ(next.Send, c.sent) << c.resumed;
        EXPECT_EQ(next.Screen, c.sentScreen) << c.resumed;
    }

    // The next test after a resumed result is asked for with the name, as any later test.
    ASSERT_EQ(dialogue.TestIndex(), 4);
    ToFirstCount("A|B|C", "1|0|0|0");
    dialogue.NameEntered("N");
    dialogue.processmessage(std::string("Resume token|") + Token);
    // Test 1 of the new start, question 1. Its result moves to test 2, whose count is answered
    // with the name straight away, and numbering starts again from question 1.
    dialogue.processmessage("Resumed|2|1|1|-1|1|0|0|0");
    ASSERT_EQ(dialogue.processmessage("1|1|1|1|5|1").Screen, StationScreen::Result);
    ASSERT_EQ(dialogue.ResultAcknowledged().Send, "Get number of questions\r\n");
    EXPECT_EQ(dialogue.processmessage("2|0|0|0").Send, "N\r\n");
    EXPECT_EQ(AskAndAnswer("1|q|0|\\|1", "y").Send, "@y\r\n");
    EXPECT_EQ(dialogue.TestIndex(), 2);
    EXPECT_EQ(dialogue.QuestionNo(), 1);
}

TEST_F(StationDialogueTest, TokenTakenOverByNameResumesLaterByToken) {
    ToFirstCount("A|B", "1|0|0|0");
    dialogue.NameEntered("N");
    dialogue.processmessage(std::string("Resume token|") + Token);
    // After a resume by name to test 2, a later loss resumes by token at that same place. The
    // repeated question 1 of test 2 is shown as Resumed.
    dialogue.processmessage("Resumed|4|2|1|-1|2|0|0|0");
    ASSERT_EQ(dialogue.processmessage("1|q1|0|\\|1").Screen, StationScreen::Question);
    dialogue.QuestionShown();
    ASSERT_EQ(dialogue.ConnectionLost().Screen, StationScreen::Reconnecting);
    Reconnect();
    dialogue.processmessage("Resumed|4|2|1|-1|2|0|0|0");
    EXPECT_EQ(dialogue.processmessage("1|q1|0|\\|1").Screen, StationScreen::Resumed);
    EXPECT_EQ(dialogue.TestIndex(), 2);
    EXPECT_EQ(dialogue.QuestionNo(), 1);
}

TEST_F(StationDialogueTest, ResumePendingWaitsForTheExaminersDecision) {
    struct Case {
        std::vector<std::string> after; // the lines that follow the token
        int32_t testIndex;
        int32_t questionNo;
        int32_t questionTotal;
    };
    const Case cases[] = {
        // refused, or nothing left to resume: a new examinee's first question
        {{"1|q1|0|\\|1"}, 1, 1, 2},
        // granted: the suspended examinee's place
        {{"Resumed|4|2|3|-1|4|0|0|0", "1|q3|0|\\|1"}, 2, 3, 4},
    };
    for (const Case& c : cases) {
        ToFirstCount("A|B", "2|0|0|0");
        dialogue.NameEntered("N");
        // Resume pending shows its own screen, sends nothing and withholds Resumable until the
        // token arrives.
        const StationStep pending = dialogue.processmessage("Resume pending");
        EXPECT_EQ(pending.Screen, StationScreen::ResumePending);
        EXPECT_TRUE(pending.Send.empty());
        EXPECT_FALSE(dialogue.Resumable()) << "no reply is owed within a bound while the examiner decides";
        EXPECT_EQ(dialogue.processmessage(std::string("Resume token|") + Token).Screen,
                  StationScreen::Unchanged);
        EXPECT_TRUE(dialogue.Resumable());
        StationStep step;
        for (const std::string& line : c.after)
            step = dialogue.processmessage(line);
        EXPECT_EQ(step.Screen, StationScreen::Question) << c.after.front();
        EXPECT_EQ(dialogue.TestIndex(), c.testIndex) << c.after.front();
        EXPECT_EQ(dialogue.QuestionNo(), c.questionNo) << c.after.front();
        EXPECT_EQ(dialogue.QuestionTotal(), c.questionTotal) << c.after.front();
    }

    // Lost while the examiner decides: nothing is held to resume with.
    ToFirstCount("A|B", "2|0|0|0");
    dialogue.NameEntered("N");
    dialogue.processmessage("Resume pending");
    EXPECT_EQ(dialogue.ConnectionLost().Screen, StationScreen::Start);
    EXPECT_FALSE(dialogue.Suspended());

    // Where the server closed on the hello, the plain dialogue knows no such line.
    dialogue.Connected();
    ASSERT_EQ(dialogue.processmessage(Greeting).Send, "Resume hello|1\r\n");
    ASSERT_EQ(dialogue.ConnectionLost().Screen, StationScreen::Reconnect);
    dialogue.Connected();
    ASSERT_EQ(dialogue.processmessage(Greeting).Send, "Get theme\r\n");
    dialogue.processmessage("A");
    dialogue.processmessage("1|0|0|0");
    dialogue.NameEntered("N");
    EXPECT_EQ(dialogue.processmessage("Resume pending").Screen, StationScreen::ProtocolError);
}

// Whether the server owes a line, step by step: from the connection to the greeting, after each line
// the station sends, and while the rest of a begun reply follows; never on the name entry, while a
// question is shown or its pictures load, on a result, nor while the examiner decides on a name.
TEST_F(StationDialogueTest, ReplyOwedFromTheConnectionToTheLastResult) {
    struct Step {
        const char* what;
        std::function<void()> act;
        bool owed;
    };
    // The steps run in order on one dialogue, each checked right after it acts. A later test's
    // count is owed a reply, unlike the first test's, because the station answers that count at
    // once with the stored name.
    const std::vector<Step> steps = {
        {"connected", [&] { dialogue.Start(), dialogue.Connected(); }, true},
        {"greeting", [&] { dialogue.processmessage(Greeting); }, true},
        {"hello", [&] { dialogue.processmessage(Hello); }, true},
        {"themes", [&] { dialogue.processmessage("A|B"); }, true},
        {"count of test 1", [&] { dialogue.processmessage("2|0|0|0"); }, false},
        {"name", [&] { dialogue.NameEntered("N"); }, true},
        {"resume pending", [&] { dialogue.processmessage("Resume pending"); }, false},
        {"pause while deciding", [&] { dialogue.processmessage("Control pause"); }, false},
        {"token", [&] { dialogue.processmessage(std::string("Resume token|") + Token); }, true},
        {"question 1", [&] { dialogue.processmessage("1|q1|0|T\\a.gif|1"); }, false},
        {"shown", [&] { dialogue.QuestionShown(); }, false},
        {"answer", [&] { dialogue.CloseQuestion(), dialogue.SendAnswer(""); }, true},
        {"continue on the way", [&] { dialogue.processmessage("Control continue"); }, true},
        {"question 2", [&] { dialogue.processmessage("1|q2|0|\\|1"); }, false},
        {"shown again", [&] { dialogue.QuestionShown(); }, false},
        {"finish", [&] { dialogue.processmessage("Control finish"); }, true},
        {"result", [&] { dialogue.processmessage("1|2|1|2|5|2"); }, false},
        {"lost", [&] { dialogue.ConnectionLost(); }, false},
        {"next examinee", [&] { dialogue.Start(), dialogue.Connected(); }, true},
        {"greeting again", [&] { dialogue.processmessage(Greeting); }, true},
        {"hello again", [&] { dialogue.processmessage(Hello); }, true},
        {"themes again", [&] { dialogue.processmessage("A|B"); }, true},
        {"count again", [&] { dialogue.processmessage("1|0|0|0"); }, false},
        {"name again", [&] { dialogue.NameEntered("N"); }, true},
        {"plain question", [&] { dialogue.processmessage("1|q|0|\\|1"); }, false},
        {"plain answer", [&] { dialogue.QuestionShown(), dialogue.CloseQuestion(), dialogue.SendAnswer(""); },
         true},
        {"its result", [&] { dialogue.processmessage("1|1|1|1|5|1"); }, false},
        {"the next count asked", [&] { dialogue.ResultAcknowledged(); }, true},
        {"its count", [&] { dialogue.processmessage("1|0|0|0"); }, true},
    };
    for (const Step& step : steps) {
        step.act();
        EXPECT_EQ(dialogue.ReplyOwed(), step.owed) << step.what;
    }
}

// A server given up for its silence on the hello has not refused it: it is offered again.
TEST_F(StationDialogueTest, SilenceOnTheHelloIsNoRefusalOfIt) {
    dialogue.Start();
    dialogue.Connected();
    ASSERT_EQ(dialogue.processmessage(Greeting).Send, "Resume hello|1\r\n");
    EXPECT_EQ(dialogue.ServerSilent().Screen, StationScreen::Start);
    EXPECT_FALSE(dialogue.ReplyOwed());
    dialogue.Start();
    dialogue.Connected();
    EXPECT_EQ(dialogue.processmessage(Greeting).Send, "Resume hello|1\r\n");

    // Silent while a testing with a token waits to be resumed: the station connects again.
    ToFirstQuestion("A", "2|0|0|0", "1|q|0|\\|1");
    ASSERT_EQ(dialogue.ConnectionLost().Screen, StationScreen::Reconnecting);
    dialogue.Connected();
    ASSERT_EQ(dialogue.processmessage(Greeting).Send, "Resume hello|1\r\n");
    // Silence while a testing is suspended keeps it suspended on Reconnecting, and the Reconnect
    // helper then resumes as usual.
    EXPECT_EQ(dialogue.ServerSilent().Screen, StationScreen::Reconnecting);
    EXPECT_TRUE(dialogue.Suspended());
    Reconnect();
}

TEST_F(StationDialogueTest, ResumeOfAResult) {
    // The result of the test's last answer was lost: the server sends it again.
    ToFirstQuestion("A|B", "1|0|0|0", "1|q|0|\\|1");
    ASSERT_TRUE(dialogue.CloseQuestion());
    dialogue.SendAnswer("a");
    ASSERT_EQ(dialogue.ConnectionLost().Screen, StationScreen::Reconnecting);
    Reconnect();
    // The server is at test 1, question 1 with the answer sent, and the result that follows moves
    // TestIndex to 2 with Points 3.
    dialogue.processmessage("Resumed|2|1|1");
    EXPECT_EQ(dialogue.processmessage("3|4|1|2|5|1").Screen, StationScreen::Result);
    EXPECT_EQ(dialogue.Result().Points, 3);
    EXPECT_EQ(dialogue.TestIndex(), 2);

    // Lost on that result with a test left: the result stays and its "OK" goes on with the next test.
    ASSERT_EQ(dialogue.ConnectionLost().Screen, StationScreen::Reconnecting);
    EXPECT_TRUE(dialogue.ResultAcknowledged().Send.empty()) << "nothing goes while the connection is lost";
    Reconnect();
    dialogue.processmessage("Resumed|2|1|1");
    // The same result again is shown as Resumed, since it was already on screen before the loss.
    EXPECT_EQ(dialogue.processmessage("3|4|1|2|5|1").Screen, StationScreen::Resumed);
    EXPECT_TRUE(dialogue.ResultShown());
    EXPECT_EQ(dialogue.ResultAcknowledged().Send, "Get number of questions\r\n");
    EXPECT_EQ(dialogue.processmessage("1|0|0|0").Send, "N\r\n");

    // The last test ended while the connection was lost: its result, then the server's close.
    EXPECT_EQ(dialogue.processmessage("1|q|0|\\|1").Screen, StationScreen::Question);
    dialogue.QuestionShown();
    ASSERT_EQ(dialogue.ConnectionLost().Screen, StationScreen::Reconnecting);
    Reconnect();
    // After this line the result that comes is the last: nothing is left to ask, and the server's
    // close keeps the screen.
    dialogue.processmessage("Resumed|5|2|1");
    EXPECT_EQ(dialogue.processmessage("0|4|0|1|5|1").Screen, StationScreen::Result);
    EXPECT_EQ(dialogue.NextTestText(), ToCp1251("Все тесты пройдены"));
    EXPECT_EQ(dialogue.ConnectionLost().Screen, StationScreen::Unchanged);
    EXPECT_EQ(dialogue.ResultAcknowledged().Screen, StationScreen::End);
}

TEST_F(StationDialogueTest, RefusedOrForgottenResumeEndsTheTestingAsALoss) {
    // Refused: the examinee is told, and the station closes the connection.
    ToFirstQuestion("A", "2|0|0|0", "1|q|0|\\|1");
    ASSERT_EQ(dialogue.ConnectionLost().Screen, StationScreen::Reconnecting);
    Reconnect();
    const StationStep refused = dialogue.processmessage("Resume refused");
    EXPECT_EQ(refused.Screen, StationScreen::ConnectionLost);
    EXPECT_TRUE(refused.Close);
    EXPECT_FALSE(dialogue.InTest());
    EXPECT_FALSE(dialogue.Suspended());
    // The refusal already asked for the close, so the close itself only returns to Start.
    EXPECT_EQ(dialogue.ConnectionLost().Screen, StationScreen::Start);

    // The server closes on the hello now: it no longer resumes.
    ToFirstQuestion("A", "2|0|0|0", "1|q|0|\\|1");
    ASSERT_EQ(dialogue.ConnectionLost().Screen, StationScreen::Reconnecting);
    dialogue.Connected();
    ASSERT_EQ(dialogue.processmessage(Greeting).Send, "Resume hello|1\r\n");
    // A close on the hello while a testing is suspended ends it as a loss.
    EXPECT_EQ(dialogue.ConnectionLost().Screen, StationScreen::ConnectionLost);
    EXPECT_FALSE(dialogue.Suspended());
    EXPECT_FALSE(dialogue.InTest());
}

TEST_F(StationDialogueTest, MalformedResumedIsAProtocolError) {
    for (const char* line :
         {"Resumed|3|1|1", "Resumed|4|2|1", "Resumed|4|1|x", "Resumed|4|1", "Resumes|4|1|1",
          // the five more fields come all together, each a number
          "Resumed|4|1|1|", "Resumed|4|1|1|30", "Resumed|4|1|1|30|2|0|0", "Resumed|4|1|1|30|2|0|0|0|9",
          "Resumed|4|1|1|x|2|0|0|0", "Resumed|4|1|1|30|2|0|0|", "Resumed|4|1|1|30|2|zero|0|0",
          // no count of seconds below -1, no question beyond the count, no test beyond
          // the themes
          "Resumed|4|1|1|-2|2|0|0|0", "Resumed|4|1|3|30|2|0|0|0", "Resumed|4|1|0|30|2|0|0|0",
          "Resumed|4|2|1|30|2|0|0|0", "Resumed|2|0|1|-1|2|0|0|0"}) {
        // Each case suspends a testing of one theme with 2 questions, so test 2, question 0 and
        // question 3 are out of range. A rejected Resumed line closes and ends the suspension.
        ToFirstQuestion("A", "2|0|0|0", "1|q|0|\\|1");
        ASSERT_EQ(dialogue.ConnectionLost().Screen, StationScreen::Reconnecting);
        Reconnect();
        const StationStep step = dialogue.processmessage(line);
        EXPECT_EQ(step.Screen, StationScreen::ProtocolError) << line;
        EXPECT_TRUE(step.Close) << line;
        EXPECT_FALSE(dialogue.Suspended()) << line;
    }
}

TEST_F(StationDialogueTest, ExaminerGivesTimeToTheQuestionAwaitingItsAnswer) {
    enum class Where { Read, Shown, Answered };
    struct Case {
        const char* what;
        std::string count;
        int ticks;           // counted on question 1 before the line
        Where where;         // where question 1, or question 2 once read, stands when the line comes
        std::string seconds; // of the line
        StationScreen screen;
        int32_t left; // once question 2 is shown, or question 1 when it is on screen; -1: none counts
        bool running;
        std::string sent; // the answer to that question
    };
    // With a whole-test limit the line sets the seconds left outright, higher or lower, and 0 ends
    // the test's time, so the answer goes without @. After the 60 seconds have expired, 30 more
    // are taken but the clock stays stopped, and the answer regains its @. A question read but not
    // yet shown changes no screen, yet keeps the seconds once shown.
    const Case cases[] = {
        {"whole test, above its own", "3|1|1|0", 10, Where::Shown, "90", StationScreen::MoreTime, 90, true,
         "@b\r\n"},
        {"whole test, below its own", "3|1|1|0", 10, Where::Shown, "20", StationScreen::MoreTime, 20, true,
         "@b\r\n"},
        {"whole test, none left", "3|1|1|0", 10, Where::Shown, "0", StationScreen::MoreTime, 0, true,
         "b\r\n"},
        {"whole test, after its expiry", "3|1|1|0", 60, Where::Shown, "30", StationScreen::MoreTime, 30,
         false, "@b\r\n"},
        {"whole test, the answer on its way", "3|1|1|0", 10, Where::Answered, "100", StationScreen::MoreTime,
         100, true, "@b\r\n"},
        {"whole test, the next question not shown yet", "3|1|1|0", 10, Where::Read, "100",
         StationScreen::Unchanged, 100, true, "@b\r\n"},
        {"each question, above its own", "3|2|30|0", 10, Where::Shown, "45", StationScreen::MoreTime, 45,
         true, "@b\r\n"},
        // the time of the question answered; the next starts with its full limit
        {"each question, the answer on its way", "3|2|30|0", 10, Where::Answered, "45",
         StationScreen::MoreTime, 30, true, "@b\r\n"},
        {"each question, the next question not shown yet", "3|2|30|0", 10, Where::Read, "45",
         StationScreen::Unchanged, 45, true, "@b\r\n"},
        {"no limit", "3|0|0|0", 0, Where::Shown, "45", StationScreen::Unchanged, -1, false, "@b\r\n"},
        {"no limit, the next question not shown yet", "3|0|0|0", 0, Where::Read, "45",
         StationScreen::Unchanged, -1, false, "@b\r\n"},
    };
    for (const Case& c : cases) {
        ToFirstQuestion("A", c.count, "1|q1|0|\\|1");
        for (int i = 0; i < c.ticks; ++i)
            dialogue.TimeTick();
        if (c.where != Where::Shown) {
            ASSERT_TRUE(dialogue.CloseQuestion()) << c.what;
            ASSERT_EQ(dialogue.SendAnswer("a").Send, "@a\r\n") << c.what;
        }
        if (c.where == Where::Read) {
            ASSERT_EQ(dialogue.processmessage("1|q2|0|\\|1").Screen, StationScreen::Question) << c.what;
        }
        // With an answer on its way the seconds belong to the question answered. Under a
        // whole-test limit they carry into question 2, while a per-question limit gives question 2
        // its full 30. With no limit the line changes nothing.
        const StationStep step = dialogue.processmessage("Control time|" + c.seconds);
        EXPECT_EQ(step.Screen, c.screen) << c.what;
        EXPECT_TRUE(step.Send.empty()) << c.what;
        EXPECT_FALSE(step.Close) << c.what;
        if (c.where == Where::Answered) {
            ASSERT_EQ(dialogue.processmessage("1|q2|0|\\|1").Screen, StationScreen::Question) << c.what;
        }
        if (c.where != Where::Shown)
            dialogue.QuestionShown();
        if (c.left >= 0) {
            EXPECT_EQ(dialogue.Time().SecondsLeft(), c.left) << c.what;
        }
        EXPECT_EQ(dialogue.Time().Running(), c.running) << c.what;
        ASSERT_TRUE(dialogue.CloseQuestion()) << c.what;
        EXPECT_EQ(dialogue.SendAnswer("b").Send, c.sent) << c.what;
    }

    // On the result screen no question awaits its answer.
    ToFirstQuestion("A|B", "1|1|1|0", "1|q1|0|\\|1");
    ASSERT_TRUE(dialogue.CloseQuestion());
    dialogue.SendAnswer("a");
    ASSERT_EQ(dialogue.processmessage("1|1|1|1|1|1").Screen, StationScreen::Result);
    // On the result screen the 500 seconds are dropped, and the next test's question starts with
    // its own 60.
    EXPECT_EQ(dialogue.processmessage("Control time|500").Screen, StationScreen::Unchanged);
    EXPECT_EQ(dialogue.ResultAcknowledged().Send, "Get number of questions\r\n");
    EXPECT_EQ(dialogue.processmessage("1|1|1|0").Send, "N\r\n");
    ASSERT_EQ(dialogue.processmessage("1|q|0|\\|1").Screen, StationScreen::Question);
    dialogue.QuestionShown();
    EXPECT_EQ(dialogue.Time().SecondsLeft(), 60);
}

TEST_F(StationDialogueTest, ExaminersPauseHoldsTheTimeUntilContinue) {
    struct Case {
        const char* what;
        // From question 1 shown, with 10 of its 60 seconds counted, to where the pause comes.
        std::function<void()> before;
        // From the pause to the question shown that the continue goes on with.
        std::function<void()> after;
        int32_t left; // when it is shown
    };
    const auto answer = [this] {
        ASSERT_TRUE(dialogue.CloseQuestion());
        ASSERT_EQ(dialogue.SendAnswer("a").Send, "@a\r\n");
    };
    const auto nextQuestion = [this] {
        ASSERT_EQ(dialogue.processmessage("1|q2|0|\\|1").Screen, StationScreen::Question);
        dialogue.QuestionShown();
    };
    const Case cases[] = {
        {"a question shown", [] {}, [] {}, 50},
        {"an answer on its way", answer, nextQuestion, 50},
        {"the result screen",
         [&] {
             answer();
             nextQuestion();
             answer();
             ASSERT_EQ(dialogue.processmessage("1|1|1|1|1|1").Screen, StationScreen::Result);
         },
         [this] {
             EXPECT_EQ(dialogue.ResultAcknowledged().Send, "Get number of questions\r\n");
             EXPECT_EQ(dialogue.processmessage("2|1|1|0").Send, "N\r\n");
             ASSERT_EQ(dialogue.processmessage("1|q|0|\\|1").Screen, StationScreen::Question);
             dialogue.QuestionShown();
         },
         60},
        {"a lost connection, then the question shown again", [] {},
         [this] {
             ASSERT_EQ(dialogue.ConnectionLost().Screen, StationScreen::Reconnecting);
             Reconnect();
             dialogue.processmessage("Resumed|4|1|1|50|2|1|1|0");
             ASSERT_EQ(dialogue.processmessage("1|q1|0|\\|1").Screen, StationScreen::Resumed);
             // The server says again that the run is paused.
             const StationStep again = dialogue.processmessage("Control pause");
             EXPECT_EQ(again.Screen, StationScreen::Unchanged);
             EXPECT_FALSE(again.Close);
         },
         50},
    };
    // Every case counts 10 of 60 seconds before its pause. A second pause changes nothing, 100
    // paused ticks neither count nor expire, and after continue each tick counts one second again.
    // A result between pause and continue gives the next test's question its full 60.
    for (const Case& c : cases) {
        ToFirstQuestion("A|B", "2|1|1|0", "1|q1|0|\\|1");
        for (int i = 0; i < 10; ++i)
            dialogue.TimeTick();
        c.before();
        const StationStep paused = dialogue.processmessage("Control pause");
        EXPECT_EQ(paused.Screen, StationScreen::Paused) << c.what;
        EXPECT_TRUE(paused.Send.empty()) << c.what;
        EXPECT_EQ(dialogue.processmessage("Control pause").Screen, StationScreen::Unchanged) << c.what;
        c.after();
        EXPECT_TRUE(dialogue.Paused()) << c.what;
        for (int i = 0; i < 100; ++i)
            ASSERT_EQ(dialogue.TimeTick(), TimeExpiry::None) << c.what;
        EXPECT_EQ(dialogue.Time().SecondsLeft(), c.left) << c.what;

        EXPECT_EQ(dialogue.processmessage("Control continue").Screen, StationScreen::Continued) << c.what;
        EXPECT_FALSE(dialogue.Paused()) << c.what;
        EXPECT_EQ(dialogue.processmessage("Control continue").Screen, StationScreen::Unchanged) << c.what;
        dialogue.TimeTick();
        EXPECT_EQ(dialogue.Time().SecondsLeft(), c.left - 1) << c.what;
        ASSERT_TRUE(dialogue.CloseQuestion()) << c.what;
        EXPECT_EQ(dialogue.SendAnswer("b").Send, "@b\r\n") << c.what;
    }

    // A testing that ends meanwhile takes its pause with it: the next examinee starts unpaused.
    ToFirstQuestion("A", "1|0|0|0", "1|q|0|\\|1");
    dialogue.processmessage("Control pause");
    ASSERT_EQ(dialogue.ConnectionLost().Screen, StationScreen::Reconnecting);
    Reconnect();
    ASSERT_EQ(dialogue.processmessage("Resume refused").Screen, StationScreen::ConnectionLost);
    EXPECT_FALSE(dialogue.Paused());
}

TEST_F(StationDialogueTest, SelfCheckVerdictAnswersTheAnswerSentLast) {
    using Verdict = StationDialogue::Verdict;
    // With this count the server answers each answer with a Verdict line: 1 reads as Right, 0 as
    // Wrong. A new answer clears the verdict, the result keeps the last one, and the next count
    // reply clears it.
    ToFirstQuestion("A|B", "2|0|0|1", "1|q1|0|\\|1");
    ASSERT_TRUE(dialogue.CloseQuestion());
    dialogue.SendAnswer("x");
    EXPECT_EQ(dialogue.processmessage("Verdict|1").Screen, StationScreen::Unchanged);
    EXPECT_EQ(dialogue.LastVerdict(), Verdict::Right);
    EXPECT_EQ(AskAndAnswer("1|q2|0|\\|1", "y").Send, "@y\r\n");
    EXPECT_EQ(dialogue.LastVerdict(), Verdict::None) << "a new answer awaits its own";
    dialogue.processmessage("Verdict|0");
    EXPECT_EQ(dialogue.LastVerdict(), Verdict::Wrong);
    EXPECT_EQ(dialogue.processmessage("1|2|1|1|1|2").Screen, StationScreen::Result);
    EXPECT_EQ(dialogue.LastVerdict(), Verdict::Wrong) << "shown with the result";
    dialogue.ResultAcknowledged();
    dialogue.processmessage("1|0|0|0");
    EXPECT_EQ(dialogue.LastVerdict(), Verdict::None);

    // Only in answer to an answer, and only 1 or 0.
    const std::pair<bool, const char*> cases[] = {
        {false, "Verdict|1"}, {true, "Verdict|2"}, {true, "Verdict|"}};
    for (const auto& [answered, line] : cases) {
        ToFirstQuestion("A", "2|0|0|1", "1|q1|0|\\|1");
        if (answered) {
            ASSERT_TRUE(dialogue.CloseQuestion());
            dialogue.SendAnswer("x");
        }
        EXPECT_EQ(dialogue.processmessage(line).Screen, StationScreen::ProtocolError) << line;
    }
}

TEST_F(StationDialogueTest, ExaminersFinishShowsTheResultThatFollowsAsTheLast) {
    struct Case {
        const char* what;
        std::function<void()> before; // from question 1 of 3 tests shown to where the finish comes
        bool paused;                  // the run is paused meanwhile
    };
    const auto answer = [this] {
        ASSERT_TRUE(dialogue.CloseQuestion());
        ASSERT_EQ(dialogue.SendAnswer("a").Send, "@a\r\n");
    };
    const auto result = [&] {
        answer();
        ASSERT_EQ(dialogue.processmessage("1|1|1|1|1|1").Screen, StationScreen::Result);
    };
    const Case cases[] = {
        {"mid-question", [] {}, false},
        {"mid-question, paused", [] {}, true},
        {"an answer on its way", answer, false},
        {"mid-result", result, false},
        {"the next test asked for",
         [&] {
             result();
             ASSERT_EQ(dialogue.ResultAcknowledged().Send, "Get number of questions\r\n");
         },
         false},
    };
    for (const Case& c : cases) {
        // Three tests, so without the finish a result would lead on to the next test. After
        // Control finish no answer, OK or next-test request goes out, the clock stops, and the
        // next result ends the testing.
        ToFirstQuestion("A|B|C", "1|1|1|0", "1|q1|0|\\|1");
        c.before();
        if (c.paused) {
            ASSERT_EQ(dialogue.processmessage("Control pause").Screen, StationScreen::Paused) << c.what;
        }
        const StationStep finish = dialogue.processmessage("Control finish");
        EXPECT_EQ(finish.Screen, StationScreen::Finishing) << c.what;
        EXPECT_TRUE(finish.Send.empty()) << c.what;
        EXPECT_FALSE(finish.Close) << c.what;
        EXPECT_FALSE(dialogue.CloseQuestion()) << "no answer goes any more: " << c.what;
        EXPECT_TRUE(dialogue.SendAnswer("b").Send.empty()) << c.what;
        EXPECT_TRUE(dialogue.ResultAcknowledged().Send.empty()) << "no next test: " << c.what;
        EXPECT_FALSE(dialogue.Time().Running()) << c.what;

        // The points come from the result's first field, 2. The text says all tests are done even
        // though B and C were never taken.
        EXPECT_EQ(dialogue.processmessage("2|9|1|3|5|2").Screen, StationScreen::Result) << c.what;
        EXPECT_EQ(dialogue.Result().Points, 2) << c.what;
        EXPECT_EQ(dialogue.NextTestText(), ToCp1251("Все тесты пройдены")) << c.what;
        EXPECT_FALSE(dialogue.InTest()) << c.what;
        EXPECT_FALSE(dialogue.Paused()) << c.what;
        EXPECT_FALSE(dialogue.Resumable()) << c.what;
        // The server's close is no loss.
        EXPECT_EQ(dialogue.ConnectionLost().Screen, StationScreen::Unchanged) << c.what;
        EXPECT_FALSE(dialogue.Suspended()) << c.what;
        EXPECT_EQ(dialogue.ResultAcknowledged().Screen, StationScreen::End) << c.what;
    }

    // Lost before the result came: resumed, the server gives its last result.
    ToFirstQuestion("A|B|C", "1|1|1|0", "1|q1|0|\\|1");
    result();
    dialogue.processmessage("Control finish");
    ASSERT_EQ(dialogue.ConnectionLost().Screen, StationScreen::Reconnecting);
    Reconnect();
    dialogue.processmessage("Resumed|5|1|1");
    EXPECT_EQ(dialogue.processmessage("2|9|1|3|5|2").Screen, StationScreen::Result);
    EXPECT_EQ(dialogue.NextTestText(), ToCp1251("Все тесты пройдены"));
    EXPECT_EQ(dialogue.ConnectionLost().Screen, StationScreen::Unchanged);
    EXPECT_EQ(dialogue.ResultAcknowledged().Screen, StationScreen::End);

    // Before the server has said where it stands, a finish has nothing to end.
    ToFirstQuestion("A", "1|1|1|0", "1|q1|0|\\|1");
    ASSERT_EQ(dialogue.ConnectionLost().Screen, StationScreen::Reconnecting);
    Reconnect();
    EXPECT_EQ(dialogue.processmessage("Control finish").Screen, StationScreen::ProtocolError);
}

TEST_F(StationDialogueTest, PlainConnectionTakesControlLinesForBrokenMessages) {
    struct Case {
        std::vector<std::string> before; // after the name, on a plain connection
        std::string line;
    };
    // Each case first falls back to the plain dialogue. There a Control line is a broken message
    // wherever it comes: before a question, mid-question, after an answer, or on a result.
    const Case cases[] = {
        {{}, "Control pause"},
        {{"1|q|0|\\|1"}, "Control pause"},
        {{"1|q|0|\\|1"}, "Control time|30"},
        {{"1|q|0|\\|1", "A"}, "Control finish"},
        {{"1|q|0|\\|1", "A", "1|1|1|1|1|1"}, "Control continue"},
    };
    for (const Case& c : cases) {
        // A station that met a server of the plain dialogue speaks it for the rest of its run.
        StationDialogue d;
        d.Start();
        d.Connected();
        ASSERT_EQ(d.processmessage(Greeting).Send, "Resume hello|1\r\n");
        ASSERT_EQ(d.ConnectionLost().Screen, StationScreen::Reconnect);
        d.Connected();
        ASSERT_EQ(d.processmessage(Greeting).Send, "Get theme\r\n");
        d.processmessage("A|B");
        d.processmessage("2|1|1|0");
        d.NameEntered("N");
        for (const std::string& line : c.before) {
            // "A" here stands for showing the question and answering it, not for a server line.
            if (line == "A") {
                d.QuestionShown();
                ASSERT_TRUE(d.CloseQuestion());
                d.SendAnswer(line);
                continue;
            }
            ASSERT_NE(d.processmessage(line).Screen, StationScreen::ProtocolError) << line;
        }
        const StationStep step = d.processmessage(c.line);
        EXPECT_EQ(step.Screen, StationScreen::ProtocolError) << c.line;
        EXPECT_TRUE(step.Close) << c.line;
        EXPECT_FALSE(d.Paused()) << c.line;
    }
}

} // namespace
