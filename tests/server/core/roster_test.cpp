#include "roster.h"
#include "runjournal.h"
#include "storefixture.h"

#include <gtest/gtest.h>

namespace {

class NoShuffle final : public RandomSource {
  public:
    uint32_t Reseed() override { return 0; }
    int32_t Draw(int32_t) override { return 1; }
};

class FixedTokens final : public TokenSource {
  public:
    std::string NewToken() override { return next; }
    std::string next;
};

// The roster as the run drives it, over one test of one typed question.
class RosterTest : public ::testing::Test {
  protected:
    void SetUp() override {
        for (int t = 1; t <= 2; ++t)
            SetTest(*store, t, "Geo", MakeSetting({1, 1, 1, 1, 1}), {MakeTyped("Q", "k")});
    }

    // A connection whose station speaks the extension (or not) and has sent its hello, themes and count.
    void Connect(Roster::ConnectionId id, const std::string& address, bool extension = true) {
        auto engine =
            std::make_unique<DialogueEngine>(*store, 2, std::make_unique<NoShuffle>(), clock, &tokens);
        engine->AskAboutEveryName();
        if (extension)
            engine->processmessage("Resume hello|1");
        for (const char* line : {"Get theme", "Get number of questions"})
            engine->processmessage(line);
        roster.Open(id, std::move(engine), address);
    }

    // The station gives its name and starts anew under token: listed, as the run lists it.
    ExamineeId Named(Roster::ConnectionId id, const std::string& name, const std::string& token) {
        tokens.next = token;
        EXPECT_EQ(roster.Engine(id)->processmessage(name).NameAsked, name);
        EXPECT_EQ(roster.Engine(id)->GoOnAsNew().Listed, name);
        return roster.List(id, name);
    }

    // Connected and named, then its connection lost: suspended.
    ExamineeId Lost(Roster::ConnectionId id, const std::string& name, const std::string& token,
                    const std::string& address) {
        Connect(id, address);
        const ExamineeId examinee = Named(id, name, token);
        EXPECT_GE(roster.Suspend(id), 0);
        roster.Close(id);
        return examinee;
    }

    Roster::NameAnswer AnswerName(Roster::ConnectionId id, const std::string& name,
                                  ResumeMode resume = ResumeMode::Host,
                                  RetakeMode retake = RetakeMode::Allow) {
        return roster.AnswerName(id, name, resume, retake);
    }

    std::unique_ptr<TestStore> store = std::make_unique<TestStore>();
    ManualClock clock;
    FixedTokens tokens;
    Roster roster{clock};
};

TEST_F(RosterTest, LinesShowNameHostAndAddressAndALateHostNameOfALeaverChangesNothing) {
    Connect(11, "192.168.0.5");
    Connect(12, "192.168.0.6");
    Connect(13, "192.168.0.7");
    Named(11, "Ivan", "A");
    const ExamineeId anna = Named(12, "Anna", "B");
    const ExamineeId petr = Named(13, "Petr", "C");
    EXPECT_EQ(roster.Line(0), "Ivan ( - 192.168.0.5)");
    EXPECT_EQ(roster.SetHostName(12, "pc6"), 1);
    EXPECT_EQ(roster.SetHostName(99, "other"), -1);

    ASSERT_TRUE(roster.Leave(anna, true));
    EXPECT_FALSE(roster.Leave(anna, true));
    // A late host name for an examinee who has left changes nothing.
    EXPECT_EQ(roster.SetHostName(12, "gone"), -1);
    EXPECT_EQ(roster.Lines(), (std::vector<std::string>{"Ivan ( - 192.168.0.5)", "Petr ( - 192.168.0.7)"}));
    EXPECT_EQ(roster.IndexOfExaminee(petr), 1);
    EXPECT_EQ(roster.IndexOf(Roster::ConnectionId{13}), 1);
    EXPECT_EQ(roster.IndexOf(Roster::ConnectionId{12}), -1);
}

TEST_F(RosterTest, FinishingCountsOnlyListedExamineesAndANewRunKeepsTheCount) {
    EXPECT_STREQ(Roster::NotListedText, "Внутренняя ошибка сервера - не могу отключить клиента");
    roster.SetFinishedCount(4);
    Connect(5, "a");
    const ExamineeId ivan = Named(5, "Ivan", "A");
    const Roster::Finished finished = roster.Finish(ivan, 5, "Ivan", "last");
    EXPECT_EQ(finished.Index, 0);
    EXPECT_EQ(finished.Entry.Connection, 5u);
    EXPECT_EQ(finished.Entry.Line, "Ivan ( - a)");
    EXPECT_EQ(finished.Entry.Result, "last");
    EXPECT_EQ(finished.Entry.Token, "A");
    EXPECT_EQ(finished.Entry.ResumedReply, roster.Engine(5)->ResumedReply());
    EXPECT_EQ(roster.FinishedCount(), 5);
    const Roster::Finished again = roster.Finish(ivan, 5, "Ivan", "last");
    EXPECT_EQ(again.Index, -1);
    EXPECT_FALSE(again.Entry.Line);
    EXPECT_EQ(roster.FinishedCount(), 5);

    Connect(6, "b");
    Named(6, "Anna", "B");
    roster.BeginRun({}, 1);
    EXPECT_TRUE(roster.Empty());
    EXPECT_EQ(roster.FinishedCount(), 5);
}

TEST_F(RosterTest, AnExamineeIsResumedOnceByItsTokenAndKeepsItsIdAndLine) {
    const ExamineeId a = Lost(7, "Ivan", "A", "10.0.0.7");
    const ExamineeId b = Lost(8, "Petr", "B", "10.0.0.8");
    EXPECT_EQ(roster.AnswerResume("C").Way, Roster::ResumeWay::Refuse);
    ASSERT_EQ(roster.AnswerResume("B").Way, Roster::ResumeWay::GoOn);
    EXPECT_EQ(roster.AnswerResume("B").Examinee, b);

    Connect(9, "10.0.0.9");
    roster.TakeOver(9, b);
    EXPECT_EQ(roster.Engine(9)->Token(), "B");
    EXPECT_EQ(roster.ExamineeOf(9), b);
    EXPECT_EQ(roster.IndexOfExaminee(b), 1);
    EXPECT_EQ(roster.ConnectionAt(1), 9u);
    EXPECT_EQ(roster.Address(1), "10.0.0.9");
    EXPECT_EQ(roster.AnswerResume("B").Way, Roster::ResumeWay::Refuse);
    EXPECT_EQ(roster.EndRun(), std::vector<ExamineeId>{a});
}

TEST_F(RosterTest, AFinishedExamineesResultIsRepeatedAsOftenAsAskedUntilTheRunEnds) {
    roster.KeepResult("A", "Resumed|5|1|1\r\n1|1|1|1|1|1\r\n");
    EXPECT_EQ(roster.AnswerResume("B").Way, Roster::ResumeWay::Refuse);
    for (int twice = 0; twice < 2; ++twice) {
        const Roster::ResumeAnswer answer = roster.AnswerResume("A");
        EXPECT_EQ(answer.Way, Roster::ResumeWay::RepeatResult);
        EXPECT_EQ(answer.Reply, "Resumed|5|1|1\r\n1|1|1|1|1|1\r\n");
    }
    roster.EndRun();
    EXPECT_EQ(roster.AnswerResume("A").Way, Roster::ResumeWay::Refuse);
}

// What a name line gets: the suspended examinee of the name (the one that came last of several),
// resumed at once from its address or with RESUME=any, else asked about once; a name that finished is
// a retake under RETAKE ask or deny; a plain station is never resumed by name.
TEST_F(RosterTest, ANameLineIsAnsweredByWhoIsSuspendedAndWhatTheNameDid) {
    roster.BeginRun("Sidor\r\n+\r\n+\r\n", 2); // the results log holds Sidor
    Lost(7, "Ivan", "A", "10.0.0.7");
    const ExamineeId ivan = Lost(9, "Ivan", "C", "10.0.0.9");
    Lost(8, "Petr", "B", "10.0.0.8");
    Connect(20, "10.0.0.9");
    Connect(21, "10.0.0.50");
    Connect(22, "10.0.0.9", false);

    struct Case {
        Roster::ConnectionId connection;
        std::string name;
        ResumeMode resume;
        RetakeMode retake;
        Roster::NameWay way;
        ExamineeId examinee;
    };
    const Case cases[] = {
        {20, "Ivan", ResumeMode::Host, RetakeMode::Allow, Roster::NameWay::GoOn, ivan},
        {21, "Ivan", ResumeMode::Host, RetakeMode::Allow, Roster::NameWay::AskExaminer, ivan},
        {21, "Ivan", ResumeMode::Any, RetakeMode::Allow, Roster::NameWay::GoOn, ivan},
        {22, "Ivan", ResumeMode::Host, RetakeMode::Allow, Roster::NameWay::StartNew, ExamineeId::None},
        {21, "Anna", ResumeMode::Host, RetakeMode::Deny, Roster::NameWay::StartNew, ExamineeId::None},
        {21, "Sidor", ResumeMode::Host, RetakeMode::Allow, Roster::NameWay::StartNew, ExamineeId::None},
        {21, "Sidor", ResumeMode::Host, RetakeMode::Ask, Roster::NameWay::AskRetake, ExamineeId::None},
        {22, "Sidor", ResumeMode::Host, RetakeMode::Deny, Roster::NameWay::RefuseRetake, ExamineeId::None},
    };
    for (const Case& c : cases) {
        const Roster::NameAnswer answer = AnswerName(c.connection, c.name, c.resume, c.retake);
        EXPECT_EQ(answer.Way, c.way) << c.connection << " " << c.name;
        EXPECT_EQ(answer.Examinee, c.examinee) << c.connection << " " << c.name;
    }

    // One station at a time asks for an examinee: another one of the name starts anew.
    EXPECT_EQ(roster.Ask(21, ivan, false), roster.IndexOfExaminee(ivan));
    EXPECT_TRUE(roster.AwaitingDecision(21));
    EXPECT_EQ(AnswerName(20, "Ivan", ResumeMode::Any).Way, Roster::NameWay::GoOn);
    Connect(23, "10.0.0.60");
    EXPECT_EQ(AnswerName(23, "Ivan").Way, Roster::NameWay::StartNew);
}

// Before, both stations of the name were logged under RETAKE=deny, only the later one flagged.
TEST_F(RosterTest, ANameListedOnALiveConnectionIsARetakeForASecondStationUnderAskAndDeny) {
    Connect(30, "10.0.0.30");
    Named(30, "Olga", "O");
    Connect(31, "10.0.0.31");
    Connect(32, "10.0.0.32", false);
    struct Case {
        Roster::ConnectionId connection;
        RetakeMode retake;
        Roster::NameWay way;
    };
    const Case cases[] = {
        {31, RetakeMode::Allow, Roster::NameWay::StartNew},
        {31, RetakeMode::Ask, Roster::NameWay::AskRetake},
        {32, RetakeMode::Ask, Roster::NameWay::AskRetake},
        {31, RetakeMode::Deny, Roster::NameWay::RefuseRetake},
        {32, RetakeMode::Deny, Roster::NameWay::RefuseRetake},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AnswerName(c.connection, "Olga", ResumeMode::Host, c.retake).Way, c.way) << c.connection;
    // Another name is free, and once the connection is lost the name is a resume, not a retake.
    EXPECT_EQ(AnswerName(31, "Oleg", ResumeMode::Host, RetakeMode::Deny).Way, Roster::NameWay::StartNew);
    EXPECT_GE(roster.Suspend(30), 0);
    EXPECT_EQ(AnswerName(31, "Olga", ResumeMode::Host, RetakeMode::Deny).Way, Roster::NameWay::AskExaminer);
}

// A classmate gives Olga's name first and drops: Olga's own station then asks to go on with his testing.
// The examiner reads that the station never held it and how far it is; a station that held it is not
// so marked.
TEST_F(RosterTest, ARequestSaysWhetherTheStationEverHeldTheExamineeAndHowFarTheTestingIs) {
    const ExamineeId squatted = Lost(40, "Olga", "S", "10.0.0.40");
    roster.SuspendedEngine(squatted)->TakeJournal();
    Connect(41, "10.0.0.41");
    const RunEvent fromOlga = roster.RequestEvent(roster.Ask(41, squatted, false), 41, false);
    EXPECT_EQ(fromOlga.Examinee, squatted);
    EXPECT_EQ(fromOlga.Host, "10.0.0.41");
    EXPECT_TRUE(fromOlga.NewStation);
    EXPECT_EQ(fromOlga.Progress.Tests, 2);
    EXPECT_EQ(fromOlga.Progress.Answered, 0);
    EXPECT_TRUE(roster.EndRequest(squatted));

    // The examinee goes on at 10.0.0.41, is lost there, and 10.0.0.40 asks: it held the examinee.
    roster.TakeOver(41, squatted);
    EXPECT_GE(roster.Suspend(41), 0);
    Connect(42, "10.0.0.40");
    EXPECT_FALSE(roster.RequestEvent(roster.Ask(42, squatted, false), 42, false).NewStation);
}

TEST_F(RosterTest, ARequestEndsOnceOnItsLineAndGivesTheStationIfItIsStillThere) {
    const ExamineeId ivan = Lost(7, "Ivan", "A", "10.0.0.7");
    const ExamineeId petr = Lost(8, "Petr", "B", "10.0.0.8");
    Connect(20, "10.0.0.50");
    Connect(21, "10.0.0.51");
    roster.Ask(20, ivan, false);
    roster.Ask(21, petr, false);
    ASSERT_TRUE(roster.RequestOf(21));
    EXPECT_EQ(roster.RequestOf(21)->For, petr);

    roster.Close(21); // the asking station went away
    const std::optional<Roster::EndedRequest> gone = roster.EndRequest(petr);
    ASSERT_TRUE(gone);
    EXPECT_EQ(gone->Line, 1);
    EXPECT_EQ(gone->Asking, 0u);
    const std::optional<Roster::EndedRequest> asked = roster.EndRequest(ivan);
    ASSERT_TRUE(asked);
    EXPECT_EQ(asked->Asking, 20u);
    EXPECT_FALSE(roster.AwaitingDecision(20));
    EXPECT_FALSE(roster.EndRequest(ivan));
    EXPECT_FALSE(roster.AnyRequest());
}

TEST_F(RosterTest, LeavingAfterAResultIsNotedAndKeepsTheRowUnlessTheRunEnds) {
    Connect(1, "10.0.0.1");
    const ExamineeId ivan = Named(1, "Ivan", "A");
    Connect(2, "10.0.0.2");
    const ExamineeId petr = Named(2, "Petr", "B");
    roster.Engine(1)->processmessage("@k"); // the result of the first test
    roster.Engine(2)->processmessage("@k");

    const std::optional<Roster::Left> left = roster.Leave(ivan, true);
    ASSERT_TRUE(left && left->Conduct);
    EXPECT_EQ(left->Conduct->Kind, ConductKind::LeftAfterResult);
    EXPECT_EQ(left->Line, "Ivan ( - 10.0.0.1)");
    ASSERT_TRUE(roster.Leave(petr, false));
    EXPECT_FALSE(roster.Leave(petr, false));
    roster.Close(1);
    roster.Close(2);

    const std::vector<ExamineeRow> rows = roster.Rows([](Roster::ConnectionId) { return int64_t{0}; });
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].Name, "Ivan");
    EXPECT_EQ(rows[0].State, ExamineeState::Left);
    EXPECT_TRUE(roster.ConductOf("Ivan", "").Retake);
}

// The live view: the connections before the name, then the list in order, then those gone; an examinee's
// row keeps its examinee across a resume, a connection's row is its connection's.
TEST_F(RosterTest, RowsFollowTheListAndKeepTheirExamineeAcrossAResume) {
    clock.Ms = 5000;
    Connect(3, "10.0.0.3"); // before the name
    const ExamineeId ivan = Lost(1, "Ivan", "A", "10.0.0.1");
    Connect(2, "10.0.0.2");
    const ExamineeId petr = Named(2, "Petr", "B");
    Connect(4, "10.0.0.4");
    roster.Ask(4, ivan, false);
    const auto heard = [](Roster::ConnectionId id) { return static_cast<int64_t>(id) * 100; };

    std::vector<ExamineeRow> rows = roster.Rows(heard);
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0].State, ExamineeState::EnteringName);
    EXPECT_EQ(RowIdentity(rows[0]), std::make_pair(ExamineeId::None, std::uint64_t{3}));
    EXPECT_EQ(rows[0].SinceMs, 300);
    EXPECT_EQ(RowIdentity(rows[1]), std::make_pair(ExamineeId::None, std::uint64_t{4})); // asks, no name yet
    EXPECT_EQ(RowIdentity(rows[2]), std::make_pair(ivan, std::uint64_t{0}));
    EXPECT_EQ(rows[2].State, ExamineeState::AwaitingDecision);
    EXPECT_EQ(rows[2].SinceMs, 5000);
    EXPECT_EQ(RowIdentity(rows[3]), std::make_pair(petr, std::uint64_t{0}));
    EXPECT_EQ(rows[3].State, ExamineeState::Answering);
    EXPECT_EQ(rows[3].SinceMs, 200);
    EXPECT_EQ(roster.Find(ivan).Connection, 0u); // suspended: its dialogue alone
    EXPECT_EQ(roster.Find(ivan).Engine, roster.SuspendedEngine(ivan));

    roster.EndRequest(ivan);
    roster.TakeOver(4, ivan);
    rows = roster.Rows(heard);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(RowIdentity(rows[1]), std::make_pair(ivan, std::uint64_t{0}));
    EXPECT_EQ(rows[1].State, ExamineeState::Answering);
    EXPECT_EQ(rows[1].SinceMs, 400);
    EXPECT_EQ(roster.Find(ivan).Connection, 4u);
    EXPECT_EQ(roster.Find(ivan).Engine, roster.Engine(4));
    // Whose last result waits for the log takes no action.
    roster.SetAwaitingLog(2, true);
    EXPECT_FALSE(roster.Find(petr).Engine);
    EXPECT_FALSE(roster.Find(ExamineeId::None).Engine);
}

TEST_F(RosterTest, AReplayedRunIsListedUnderTheIdsItKeptAndNewOnesAfterThem) {
    Connect(1, "10.0.0.1");
    const ExamineeId first = Named(1, "Anna", "Z");
    ReplayedRun run;
    run.LastId = static_cast<ExamineeId>(40);
    for (const auto& [id, name] :
         {std::pair{static_cast<ExamineeId>(40), "Ivan"}, {ExamineeId::None, "Petr"}}) {
        tokens.next = name;
        auto engine =
            std::make_unique<DialogueEngine>(*store, 2, std::make_unique<NoShuffle>(), clock, &tokens);
        for (const char* line : {"Resume hello|1", "Get theme", "Get number of questions", name})
            engine->processmessage(line);
        engine->GoOnAsNew();
        engine->Suspend();
        run.Suspended.push_back(ReplayedExaminee{id, name, "10.0.0.9", std::move(engine)});
    }
    run.Finished.push_back(FinishedExaminee{"F", ExamineeResults{"Sidor", {}, 2}, "again"});

    std::string records;
    const std::vector<ExamineeId> listed = roster.Restore(run, records);
    // The waits of both are journaled, and the id given to the one whose journal kept none.
    EXPECT_NE(records.find("S|Ivan|"), std::string::npos) << records;
    EXPECT_NE(records.find("S|Petr|"), std::string::npos) << records;
    EXPECT_EQ(records.find("I|Ivan|"), std::string::npos) << records;
    EXPECT_NE(records.find(ComposeJournalIdentified("Petr", 0, static_cast<ExamineeId>(41))),
              std::string::npos)
        << records;
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0], static_cast<ExamineeId>(40));
    EXPECT_EQ(listed[1], static_cast<ExamineeId>(41));
    EXPECT_EQ(roster.Count(), 3);
    EXPECT_TRUE(roster.Suspended(2));
    EXPECT_EQ(roster.AnswerResume("Petr").Examinee, listed[1]);
    EXPECT_EQ(roster.AnswerResume("F").Reply, "again");
    EXPECT_TRUE(roster.ConductOf("Sidor", "").Retake);
    Connect(2, "10.0.0.2");
    EXPECT_EQ(Named(2, "Olga", "Y"), static_cast<ExamineeId>(42));
    EXPECT_LT(first, listed[0]);
}

} // namespace

// Suspended examinees past the bounds or the expiry are handed out to leave: which ones, in a table.
TEST_F(RosterTest, SuspendedExamineesBeyondTheBoundsOrSilentTooLongAreTheOnesToGo) {
    struct Suspension {
        const char* address;
        int64_t atMs;
    };
    struct Case {
        const char* what;
        RosterBounds bounds;
        std::vector<Suspension> suspended;
        int64_t nowMs;
        std::vector<int> expected; // positions in suspended, in the order handed out
    };
    const RosterBounds two{.SuspendedPerAddress = 2, .SuspendedInAll = 3, .SuspendedExpiryMs = 1000};
    const std::vector<Case> cases = {
        {"within every bound", two, {{"10.0.0.1", 0}, {"10.0.0.2", 10}}, 500, {}},
        {"three of one address: its longest suspended goes",
         two,
         {{"10.0.0.1", 20}, {"10.0.0.1", 10}, {"10.0.0.1", 30}},
         500,
         {1}},
        {"four in all: the most crowded address gives its longest suspended",
         two,
         {{"10.0.0.1", 5}, {"10.0.0.2", 10}, {"10.0.0.2", 20}, {"10.0.0.3", 30}},
         500,
         {1}},
        {"silent for the expiry", two, {{"10.0.0.1", 0}, {"10.0.0.2", 600}}, 1000, {0}},
        {"expired first, then the bound counts only those who stay",
         two,
         {{"10.0.0.1", 0}, {"10.0.0.1", 600}, {"10.0.0.1", 700}, {"10.0.0.1", 800}},
         1000,
         {0, 1}},
    };
    Roster::ConnectionId next = 100;
    for (const Case& c : cases) {
        roster.SetBounds(c.bounds);
        std::vector<ExamineeId> ids;
        for (std::size_t i = 0; i < c.suspended.size(); ++i) {
            clock.Ms = c.suspended[i].atMs;
            const std::string n = std::to_string(next++);
            ids.push_back(Lost(next, "Name" + n, "T" + n, c.suspended[i].address));
        }
        std::vector<ExamineeId> expected;
        for (const int position : c.expected)
            expected.push_back(ids[static_cast<std::size_t>(position)]);
        EXPECT_EQ(roster.TakeExpired(c.nowMs), expected) << c.what;
        // The next case begins with nobody suspended.
        for (const ExamineeId id : ids)
            roster.Leave(id, false);
        ASSERT_TRUE(roster.Empty()) << c.what;
    }
}

TEST_F(RosterTest, AnAddressAtItsBoundOfConnectionsHasTheNextTurnedAwayUntilOneCloses) {
    roster.SetBounds(RosterBounds{.ConnectionsPerAddress = 2});
    Connect(1, "10.0.0.1");
    EXPECT_FALSE(roster.AtConnectionBound("10.0.0.1"));
    Connect(2, "10.0.0.1");
    Named(2, "Ivan", "A");
    EXPECT_TRUE(roster.AtConnectionBound("10.0.0.1")) << "a named connection counts as well";
    EXPECT_FALSE(roster.AtConnectionBound("10.0.0.2"));
    roster.Close(1);
    roster.Close(77); // never opened
    EXPECT_FALSE(roster.AtConnectionBound("10.0.0.1"));
}
