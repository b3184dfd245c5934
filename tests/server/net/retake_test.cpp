#include "resumefixture.h"

#include "journalrecords.h"

#include <optional>
#include <ostream>

namespace {

// How a name that has learnt a result and left without being logged fares when it comes again.
struct RetakeCase {
    RetakeMode mode;
    bool resumes;      // the second station speaks the resume extension
    bool examinerSays; // with RETAKE=ask: allow or deny
    bool starts;       // the second station gets a first question
};

std::ostream& operator<<(std::ostream& out, const RetakeCase& c) {
    return out << "mode " << static_cast<int>(c.mode) << (c.resumes ? " resuming" : " plain")
               << (c.examinerSays ? " allowed" : " denied");
}

class RetakeTest : public RunTest, public ::testing::WithParamInterface<RetakeCase> {
  protected:
    // The lines of the run journal that note a conduct ("E|"), once count of them are on the disk.
    std::vector<std::string> ConductLines(std::size_t count) {
        std::vector<std::string> lines;
        [[maybe_unused]] const bool written = QTest::qWaitFor(
            [&] {
                lines.clear();
                const std::string journal = ws.ReadFile("Work/two.journal");
                for (std::size_t start = 0, end; (end = journal.find("\r\n", start)) != std::string::npos;
                     start = end + 2) {
                    if (journal.compare(start, 2, "E|") == 0)
                        lines.push_back(journal.substr(start, end - start));
                }
                return lines.size() >= count;
            },
            WaitMs);
        return lines;
    }

    // "E|MS|KIND|..." without its time.
    // The record without its time and its checksum, which must hold.
    static std::string Timeless(const std::string& line) {
        const std::string record = CheckedRecord(line).value_or("damaged");
        const std::size_t bar = record.find('|', 2);
        return "E" + record.substr(bar == std::string::npos ? 1 : bar);
    }

    // A copy: the rows are made anew by every call of ProgressRows.
    std::optional<ExamineeRow> RowIn(const std::vector<ExamineeRow>& rows, ExamineeState state) {
        for (const ExamineeRow& row : rows) {
            if (row.State == state)
                return row;
        }
        return std::nullopt;
    }
};

// The script of the fault: a plain station answers the first question without "@", reads the result
// of that one answer, and leaves unlogged, to come again under the same name.
TEST_P(RetakeTest, AnEarlyEndAndALeaveAreRecordedAndTheNameComesBackAsRetakeSays) {
    const RetakeCase& c = GetParam();
    config.Retake = c.mode;
    RunEventSpy conduct(controller.get(), RunEvent::Kind::Conduct);
    ASSERT_TRUE(StartRun());
    const quint16 port = controller->DialoguePort();
    {
        Station probe(port);
        Examinee examinee(ws, probe, "Иванов");
        examinee.Begin();
        const std::string question = probe.NextLine();
        probe.Send(examinee.AnswerFor(question, true).substr(1));
        const std::string result = probe.NextLine();
        EXPECT_TRUE(result == "1|3|1|1|5|2" || result == "2|3|1|3|5|2") << result;
        probe.Socket().disconnectFromHost();
        ASSERT_TRUE(QTest::qWaitFor([&] { return conduct.count() == 2; }, WaitMs));
    }
    const std::vector<std::string> lines = ConductLines(2);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(Timeless(lines[0]), W("E|early|1|127.0.0.1|Иванов"));
    EXPECT_EQ(Timeless(lines[1]), W("E|left|1|127.0.0.1|Иванов"));
    const std::optional<ExamineeRow> left = RowIn(controller->ProgressRows(), ExamineeState::Left);
    ASSERT_TRUE(left);
    EXPECT_EQ(left->Name, W("Иванов"));
    EXPECT_EQ(left->Conduct, (ExamineeConduct{1, 1, false}));
    // The row and both records are the examinee's, who had taken the name.
    EXPECT_NE(left->Examinee, ExamineeId::None);
    EXPECT_EQ(left->Connection, 0u);
    ASSERT_EQ(conduct.count(), 2);
    EXPECT_EQ(conduct.at(0).Examinee, left->Examinee);
    EXPECT_EQ(conduct.at(1).Examinee, left->Examinee);
    EXPECT_EQ(conduct.at(0).Conduct, (ExamineeConduct{1, 1, false}));

    RunEventSpy requested(controller.get(), RunEvent::Kind::ResumeRequested);
    Station again(port);
    if (c.resumes)
        Resuming::SendName(again, "Иванов");
    else
        Examinee(ws, again, "Иванов").Begin();
    ExamineeId asked = ExamineeId::None;
    if (c.mode == RetakeMode::Ask) {
        if (c.resumes) {
            EXPECT_EQ(again.NextLine(), "Resume pending");
        }
        ASSERT_TRUE(requested.count() == 1 || requested.wait(WaitMs));
        EXPECT_EQ(requested.at(0).Retake, true);
        asked = requested.at(0).Examinee;
        EXPECT_NE(asked, left->Examinee);
        EXPECT_EQ(AskedFor(W("Иванов")), asked);
        ASSERT_TRUE(RowIn(controller->ProgressRows(), ExamineeState::AwaitingDecision));
        EXPECT_EQ(again.Waiting(), 0u);
        controller->AnswerResumeRequest(asked, c.examinerSays);
    }
    if (!c.starts) {
        EXPECT_TRUE(again.ClosedByServer());
        EXPECT_EQ(Timeless(ConductLines(3).back()), W("E|refused|0|127.0.0.1|Иванов"));
        // Turned away at the name, the station is an examinee only if it was listed while the
        // examiner decided; else its row is its connection's.
        const std::optional<ExamineeRow> refused = RowIn(controller->ProgressRows(), ExamineeState::Refused);
        ASSERT_TRUE(refused);
        EXPECT_EQ(refused->Examinee, asked);
        EXPECT_EQ(refused->Connection != 0, asked == ExamineeId::None);
        ASSERT_EQ(conduct.count(), 3);
        EXPECT_EQ(conduct.at(2).Examinee, asked);
        EXPECT_TRUE(controller->Examinees().Empty());
        return;
    }
    if (c.resumes) {
        EXPECT_EQ(Resuming::TokenOf(again.NextLine()).size(), 32u);
    }
    const Examinee examinee(ws, again, "Иванов");
    const std::string question = again.NextLine();
    EXPECT_TRUE(question == examinee.CapitalQuestion() || question == examinee.SumQuestion()) << question;
    ASSERT_EQ(controller->Examinees().Count(), 1);
    const std::optional<ExamineeRow> retaking = RowIn(controller->ProgressRows(), ExamineeState::Answering);
    ASSERT_TRUE(retaking);
    EXPECT_NE(retaking->Examinee, left->Examinee);
    if (c.mode == RetakeMode::Ask) {
        EXPECT_EQ(retaking->Examinee, asked);
    }
    EXPECT_EQ(retaking->Conduct, (ExamineeConduct{1, 1, true}));
    EXPECT_TRUE(ConductFlagged(retaking->Conduct));
}

INSTANTIATE_TEST_SUITE_P(Modes, RetakeTest,
                         ::testing::Values(RetakeCase{RetakeMode::Allow, false, false, true},
                                           RetakeCase{RetakeMode::Allow, true, false, true},
                                           RetakeCase{RetakeMode::Deny, false, false, false},
                                           RetakeCase{RetakeMode::Deny, true, false, false},
                                           RetakeCase{RetakeMode::Ask, false, true, true},
                                           RetakeCase{RetakeMode::Ask, false, false, false},
                                           RetakeCase{RetakeMode::Ask, true, true, true},
                                           RetakeCase{RetakeMode::Ask, true, false, false}));

} // namespace

namespace {

// Two stations of one name at once under RETAKE=deny: before, both went through and were logged.
TEST_F(RunTest, ASecondStationOfANameOnALiveConnectionIsTurnedAwayUnderDeny) {
    config.Retake = RetakeMode::Deny;
    ASSERT_TRUE(StartRun());
    Station first(controller->DialoguePort());
    Examinee ivanov(ws, first, "Иванов");
    ivanov.Begin();
    const std::string question = first.NextLine();
    Station second(controller->DialoguePort(), OtherHost());
    Examinee namesake(ws, second, "Иванов");
    namesake.Begin();
    EXPECT_TRUE(second.ClosedByServer());
    EXPECT_EQ(second.Waiting(), 0u);

    first.Send(ivanov.AnswerFor(question, true));
    first.Send(ivanov.AnswerFor(first.NextLine(), true));
    EXPECT_EQ(first.NextLine(), "3|3|2|5|5|2");
    ivanov.StartGeometry();
    EXPECT_EQ(ivanov.AnswerGeometry(true), "3|3|1|5|5|1");
    EXPECT_TRUE(first.ClosedByServer());
    EXPECT_EQ(ws.ReadFile("Work/two.log"), W("Иванов\r\n++\r\n+\r\n"));
}

} // namespace
