/*
 * Checks that TestFileLines turns a slot back into the plain lines the reader takes in, and that
 * EncipheredTestFile enciphers them with the key it is given. Each case loads a file with
 * LoadTest, writes the slot's lines, and compares them with the decoded file or with what a reload
 * gives. The cases cover the demo tests, edge files, every kind at item counts 0, 1 and the
 * maximum, and the refusal of a text holding a line break.
 */
#include "testfilewriter.h"

#include "apperror.h"
#include "testfile.h"
#include "testwriter.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Decodes each enciphered line of the file in order until the reader reports its end.
std::vector<std::string> DecodedLines(const std::string& path, const CipherKey& key) {
    std::vector<std::string> lines;
    TextReader file = TextReader::Open(path);
    while (!file.AtEnd())
        lines.push_back(ReadCryptedLine(file, key));
    return lines;
}

// Every demo test holds all four kinds with pictures in questions and items: written from what the
// server reads, it is line for line the file it was read from.
class DemoTestWritten : public ::testing::TestWithParam<const char*> {};

TEST_P(DemoTestWritten, GivesBackTheLinesItWasReadFrom) {
    // DEMO_DIR is a compile definition; the demo files sit in its Tests folder.
    const std::string path = NativeToStored(std::string(DEMO_DIR "/Tests/") + GetParam());
    const auto store = std::make_unique<TestStore>();
    LoadTest(*store, 1, path, TestReadContext{CipherKey::BuiltIn(), nullptr, {}, nullptr});
    const std::vector<std::string> lines = TestFileLines((*store)[1]);
    // The written lines must match the source file exactly, in key names, order and values.
    EXPECT_EQ(lines, DecodedLines(path, CipherKey::BuiltIn()));

    QTemporaryDir dir;
    const std::string copy = NativeToStored(dir.filePath("copy.tst").toStdString());
    // Re-enciphering with FixtureKey rather than the built-in key shows that EncipheredTestFile
    // uses the key it is passed.
    WriteFileBytes(copy, EncipheredTestFile(lines, FixtureKey()));
    EXPECT_EQ(DecodedLines(copy, FixtureKey()), lines);
}

INSTANTIATE_TEST_SUITE_P(Demo, DemoTestWritten,
                         ::testing::Values("geography.tst", "informatics.tst", "physics.tst"));

// What the demo tests do not hold: one grade, a kind the stations do not know, an empty test.
TEST(TestFileLines, ReadsBackTheSameTestBeyondTheDemo) {
    QTemporaryDir dir;
    // The header lines SETTING=1 and QUESTION=1, the empty SIST with a single grade, and the
    // unknown KIND=7 with no further lines must all be written back verbatim.
    const std::string path = WriteTestFile(
        dir, "edge.tst",
        {"PROGRAMVERSION=1.8", "TESTTHEME=Т",   "SCOUNT=1",    "SDEFAULT=1", "SETTING=1",    "NAME=Один",
         "EACHTYPE=0,1,2,3,4", "BALL=1",        "SIST=",       "TIMETYPE=2", "TIMENUM=30",   "SHOWQRESULTS=1",
         "PASSCHANGE=п=1",     "PASSQUIT=",     "QUESTIONS=1", "QUESTION=1", "DIFFICULTY=4", "TEXTLINES=0",
         "HASPICTURE=0",       "PICTURE=x.gif", "KIND=7"});
    const auto store = std::make_unique<TestStore>();
    LoadTest(*store, 1, path, TestReadContext{FixtureKey(), nullptr, {}, nullptr});
    EXPECT_EQ(TestFileLines((*store)[1]), DecodedLines(path, FixtureKey()));

    TestSlot empty;
    empty.TestTheme = "E";
    // An empty slot writes SDEFAULT=0 and no block or question lines, with the version taken from
    // TS_VERSION.
    EXPECT_EQ(TestFileLines(empty),
              (std::vector<std::string>{"PROGRAMVERSION=" TS_VERSION, "TESTTHEME=E", "SCOUNT=0", "SDEFAULT=0",
                                        "PASSCHANGE=", "PASSQUIT=", "QUESTIONS=0"}));
}

// A question holding something in every field, items of count in each column: the writer writes what
// its kind has, and the reader must take exactly that back.
TQuestion FilledQuestion(QuestionKind kind, int32_t count) {
    TQuestion q;
    q.Kind = kind;
    q.Difficulty = count % Limits::DifficultyLevels;
    q.TextLines = {"Q", "two words"};
    q.HasPicture = 1;
    q.Picture = "q.gif";
    q.AnswerCount = q.LeftCount = q.RightCount = count;
    q.LeftCaption = "L";
    q.RightCaption = "R";
    q.TypedAnswer = "key";
    for (int32_t i = 1; i <= count; ++i) {
        const auto at = static_cast<std::size_t>(i);
        q.Answers[at] = "a" + std::to_string(i);
        q.AnswerMark[at] = i % 3;
        q.RightItems[at] = "r" + std::to_string(i);
        q.RightMark[at] = (i + 1) % 3;
        q.Correct[at] = static_cast<uint8_t>(i % 2);
        q.MatchKey[at] = count + 1 - i;
    }
    return q;
}

TEST(TestFileLines, EveryKindAndItemCountIsReadBackAsWritten) {
    QTemporaryDir dir;
    for (const QuestionKind kind : QuestionKinds)
        for (const int32_t count : {0, 1, Limits::MaxItems}) {
            TestSlot written;
            written.QuestionCount = 1;
            // Question 0 is a placeholder, because questions are indexed from 1.
            written.Questions = {TQuestion{}, FilledQuestion(kind, count)};
            const std::vector<std::string> lines = TestFileLines(written);
            // Each iteration overwrites the same file.
            const std::string path = NativeToStored(dir.filePath("kind.tst").toStdString());
            WriteFileBytes(path, EncipheredTestFile(lines, FixtureKey()));
            const auto store = std::make_unique<TestStore>();
            LoadTest(*store, 1, path, TestReadContext{FixtureKey(), nullptr, {}, nullptr});
            // Lines are compared rather than questions, because fields the kind does not use are
            // not written and so do not survive the reload.
            EXPECT_EQ(TestFileLines((*store)[1]), lines)
                << "kind " << NumberOf(kind) << ", " << count << " items";
        }
}

TEST(TestFileLines, RefusesALineBreakInATextNamingTheQuestion) {
    TestSlot slot;
    slot.QuestionCount = 1;
    slot.Questions.resize(2);
    slot.Questions[1].Kind = QuestionKind::Typed;
    slot.Questions[1].TypedAnswer = "a\nb";
    try {
        TestFileLines(slot);
        // This line is reached only when TestFileLines returns instead of throwing.
        FAIL() << "a line break was written";
    } catch (const AppError& error) {
        // The error names the question number and the key whose text held the break.
        EXPECT_EQ(error.Text(), Utf8Text("вопрос 1: перевод строки в тексте «TYPEDANSWER»"));
    }
}

} // namespace
