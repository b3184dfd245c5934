/*
 * Checks that a run journal written by dialogue engines replays to the same finished and waiting
 * examinees, and that damaged, foreign or oversized journals are refused with the line they fail
 * at. The fixture drives two engines through a shared store, manual clock and token source,
 * appending each engine's journal text after every message, so the journal lines follow the order
 * of the calls. Cases flip bytes, change the loaded tests, append records, feed the journal in
 * pieces and test the CRC-32 seal of single records.
 */
#include "apperror.h"
#include "runjournal.h"
#include "storefixture.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// Hands out T1, T2 and so on in order of request, so the tokens are the same on every run.
class CountingTokens final : public TokenSource {
  public:
    std::string NewToken() override { return "T" + std::to_string(++issued); }
    int issued = 0;
};

// A testing "geo" of one test of two typed questions: Ivan finished it (both right), Petr is at the
// second question; each line of the journal is known by its number.
class JournalIntegrityTest : public ::testing::Test {
  protected:
    void SetUp() override {
        SetTest(*store, 1, "Geo", MakeSetting({1, 1, 1, 1, 1}),
                {MakeTyped("Q1", "k1"), MakeTyped("Q2", "k2")}, "\\t\\geo.tst");
        journal = ComposeJournalHeader(1, 0, TestsDigest(*store, 1), "geo"); // line 1
        auto ivan = Start("Ivan");                                           // line 2
        Feed(*ivan, "@" + AnswerTo(*ivan));                                  // line 3
        Feed(*ivan, AnswerTo(*ivan));                                        // line 4: the last answer
        auto petr = Start("Petr");                                           // line 5
        Feed(*petr, "@" + AnswerTo(*petr));                                  // line 6
    }

    // Each engine gets its own SeededRandom but shares the store, clock and tokens; the greeting,
    // theme and count requests come before the name, then GoOnAsNew starts a new run, and only
    // then is the journal taken.
    std::unique_ptr<DialogueEngine> Start(const std::string& name) {
        auto engine =
            std::make_unique<DialogueEngine>(*store, 1, std::make_unique<SeededRandom>(), clock, &tokens);
        engine->SetPeerAddress("10.0.0.5");
        for (const char* line : {"Resume hello|1", "Get theme", "Get number of questions"})
            engine->processmessage(line);
        engine->processmessage(name);
        engine->GoOnAsNew();
        journal += engine->TakeJournal();
        return engine;
    }
    void Feed(DialogueEngine& engine, const std::string& line) {
        // The clock moves one millisecond before each message, so every answer carries its own
        // time.
        ++clock.Ms;
        engine.processmessage(line);
        journal += engine.TakeJournal();
    }
    static std::string AnswerTo(const DialogueEngine& engine) {
        // The question order comes from the engine's random, so the right key is picked from the
        // question the reply shows.
        return engine.ResumedReply().find("Q1") != std::string::npos ? "k1" : "k2";
    }
    // The journal with one byte changed in its line lineNo (from 1), at the offset from the line's end.
    std::string Flipped(int lineNo, std::size_t fromEnd) const {
        // Skips lineNo - 1 CR LF pairs; the byte changed lies fromEnd bytes before the line's own
        // CR LF, so 1 hits the last character of the checksum.
        std::size_t start = 0;
        for (int line = 1; line < lineNo; ++line)
            start = journal.find("\r\n", start) + 2;
        std::string flipped = journal;
        flipped[journal.find("\r\n", start) - fromEnd] ^= 0x01;
        return flipped;
    }
    // Replays against the same store and clock the journal was written with; testing is the name
    // the journal must belong to.
    ReplayedRun Replay(const std::string& bytes, const std::string& testing = "geo") const {
        return ReplayJournal(bytes, *store, 1, testing, clock);
    }

    std::unique_ptr<TestStore> store = std::make_unique<TestStore>();
    ManualClock clock;
    CountingTokens tokens;
    std::string journal;
};

TEST_F(JournalIntegrityTest, TheWholeJournalReplaysWhoFinishedAndWhoWaits) {
    const ReplayedRun run = Replay(journal);
    ASSERT_EQ(run.Finished.size(), 1u);
    EXPECT_EQ(run.Finished[0].Results.Name, "Ivan");
    EXPECT_FALSE(run.Finished[0].Logged);
    ASSERT_EQ(run.Suspended.size(), 1u);
    EXPECT_EQ(run.Suspended[0].Name, "Petr");
}

// What each would have given replayed: a second entry of Ivan (his answer turned wrong), a phantom
// examinee, Ivan judged again by the corrected key, the other testing's examinees appended here.
TEST_F(JournalIntegrityTest, DamagedOrForeignJournalsAreRefusedByLine) {
    struct Case {
        const char* what;
        std::function<std::string()> bytes;
        std::function<void(TestStore&)> change; // of the loaded tests
        const char* testing;
        int line;
        const char* says;
    };
    const Case cases[] = {
        {"a flipped byte of a finished examinee's answer",
         [&] { return Flipped(4, 10); },
         {},
         "geo",
         4,
         "повреждён"},
        {"a flipped byte of a name", [&] { return Flipped(2, 10); }, {}, "geo", 2, "повреждён"},
        {"a flipped byte of a checksum", [&] { return Flipped(6, 1); }, {}, "geo", 6, "повреждён"},
        {"a key corrected between the stop and the restart", [&] { return journal; },
         [](TestStore& tests) { tests[1].Questions[1].TypedAnswer = "k1!"; }, "geo", 1, "для других тестов"},
        {"another block chosen", [&] { return journal; },
         [](TestStore& tests) { tests[1].ChosenSetting = 2; }, "geo", 1, "для других тестов"},
        {"another testing's journal under this name",
         [&] { return journal; },
         {},
         "alg",
         1,
         "другому тестированию"},
        {"a journal of the first version",
         [&] { return "J|1|1|0|0123456789ABCDEF\r\n" + journal.substr(journal.find("\r\n") + 2); },
         {},
         "geo",
         1,
         "прежней версией"},
        {"a record longer than any the server writes",
         [&] { return journal + std::string(MaxJournalRecordBytes + 3, 'L'); },
         {},
         "geo",
         7,
         "повреждён"},
    };
    for (const Case& c : cases) {
        // A copy of the store is taken before the change and put back after it, so one case's
        // change does not reach the next.
        const TestStore kept = *store;
        if (c.change)
            c.change(*store);
        try {
            Replay(c.bytes(), c.testing);
            ADD_FAILURE() << c.what;
        } catch (const AppError& error) {
            const std::string text = error.what();
            // The line is looked for as "строка N" in the message text.
            EXPECT_NE(text.find("строка " + std::to_string(c.line)), std::string::npos)
                << c.what << ": " << text;
            EXPECT_NE(text.find(c.says), std::string::npos) << c.what << ": " << text;
        }
        *store = kept;
    }
}

TEST_F(JournalIntegrityTest, AnEntryJournaledAsLoggedIsHandedBackAsLogged) {
    // The finished examinee's token comes from a first replay; a Logged record with it marks that
    // entry as logged, while an unknown token makes the replay throw.
    const std::string ivan = Replay(journal).Finished.at(0).Token;
    const ReplayedRun run = Replay(journal + ComposeJournalLogged(ivan, 99));
    ASSERT_EQ(run.Finished.size(), 1u);
    EXPECT_TRUE(run.Finished[0].Logged);
    EXPECT_THROW(Replay(journal + ComposeJournalLogged("NOBODY", 99)), AppError);
}

// Pieces cut anywhere, between a CR and its LF too, replay as the whole does.
TEST_F(JournalIntegrityTest, AJournalFedInPiecesReplaysAsTheWhole) {
    // Sizes 1 and 2 split a CR from its LF at some cut; 7 cuts records in the middle.
    for (const std::size_t piece : {std::size_t{1}, std::size_t{2}, std::size_t{7}}) {
        JournalReplay replay(*store, 1, "geo", clock);
        for (std::size_t at = 0; at < journal.size(); at += piece)
            replay.Feed(std::string_view(journal).substr(at, piece));
        const ReplayedRun run = replay.Finish();
        ASSERT_EQ(run.Finished.size(), 1u) << piece;
        ASSERT_EQ(run.Suspended.size(), 1u) << piece;
        EXPECT_EQ(run.Suspended[0].Engine->ResumedReply(),
                  Replay(journal).Suspended[0].Engine->ResumedReply());
        // Zero here, for a whole journal whose every record is ended.
        EXPECT_EQ(run.CutOffAtLine, 0);
    }
}

TEST_F(JournalIntegrityTest, MoreExamineesThanTheBoundAreRefusedAtTheFirstBeyondIt) {
    // Keeps only the header line.
    std::string crowded = journal.substr(0, journal.find("\r\n") + 2);
    for (int i = 0; i <= MaxReplayedExaminees; ++i)
        crowded += ComposeJournalNamed("X" + std::to_string(i), 1, 1, "10.0.0.9", "N" + std::to_string(i));
    try {
        Replay(crowded);
        ADD_FAILURE() << "replayed";
    } catch (const AppError& error) {
        const std::string text = error.what();
        EXPECT_NE(text.find("строка " + std::to_string(MaxReplayedExaminees + 2)), std::string::npos) << text;
    }
    // Cuts the journal at the last "N|", dropping the record beyond the bound, so exactly the
    // bound replays, each examinee waiting.
    crowded.resize(crowded.rfind("N|"));
    EXPECT_EQ(Replay(crowded).Suspended.size(), static_cast<std::size_t>(MaxReplayedExaminees));
}

// The checksum is CRC-32 (its check value: 123456789 gives CBF43926), and any byte changed is seen.
TEST(JournalRecordTest, EveryRecordCarriesACrc32ThatAnyChangedByteBreaks) {
    // A seal is the record, "|", the CRC-32 in eight uppercase hex digits, then CR LF;
    // CheckedRecord takes the line without CR LF and gives the record back.
    EXPECT_EQ(SealRecord("123456789"), "123456789|CBF43926\r\n");
    EXPECT_EQ(CheckedRecord("123456789|CBF43926"), "123456789");
    const std::string sealed = ComposeJournalNamed("T1", 5, 7, "10.0.0.5", "Пётр|И");
    const std::string line = sealed.substr(0, sealed.size() - 2);
    // A name that holds "|" still comes back whole.
    EXPECT_EQ(CheckedRecord(line), "N|T1|5|7|10.0.0.5|Пётр|И");
    for (std::size_t at = 0; at < line.size(); ++at) {
        std::string changed = line;
        // XOR with 0x20 turns hex letters to lower case and digits into other signs, so a change
        // in the checksum field is caught as well as one in the record.
        changed[at] ^= 0x20;
        EXPECT_FALSE(CheckedRecord(changed)) << at;
    }
    // A line too short to carry a checksum, and an empty one, are refused as well.
    EXPECT_FALSE(CheckedRecord("N|T1|5"));
    EXPECT_FALSE(CheckedRecord(""));
}

} // namespace
