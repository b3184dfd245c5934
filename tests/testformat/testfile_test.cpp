/*
 * Exercises LoadTest, which reads an enciphered test file into one slot of a TestStore. The files
 * are written by WriteTestFile into a temporary directory with FixtureKey, mostly from the
 * EveryKindTest lines, sometimes with a line replaced or the tail cut off. Loaded bundles the
 * store with the picture library, the progress messages and the TestReadFault that a load fills.
 * The tests cover what a good load stores and what a reload resets. They also cover the error text
 * and fault line of every kind of failure, and the header-only readers ReadTestTheme and
 * ReadDefaultSetting.
 */
#include "testfilewriter.h"

#include "apperror.h"
#include "picturelibrary.h"
#include "settingline.h"
#include "testfile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>

namespace {

using Lines = std::vector<std::string>;

// A test of two setting blocks and five questions, one of each kind and one of an unknown kind.
// Line numbers in the comments are the file's.
Lines EveryKindTest() {
    // Header and block keys match in any letter case, and spaces around the key and value are
    // dropped. Only the first '=' splits a line, so PASSCHANGE keeps "pc=1". In a question, each
    // line gives what follows its first '=', or the whole line when there is none. An answer or
    // item line begins with a one-digit mark before its text. An unknown kind ends its question
    // after the kind line.
    return {
        "PROGRAMVERSION=1.8",                     // 1
        " testtheme = Алгебра и начала анализа ", // 2
        "SCOUNT=2",                               // 3
        "SDEFAULT=2",                             // 4
        "[Setting 1]",                            // 5
        "NAME=Обычный",
        "EACHTYPE=1,2,3,4,5", // 7
        "BALL=3",             // 8
        "SIST=50,75,90",      // 9: the 90 is surplus
        "TIMETYPE=1",
        "TIMENUM=45",
        "SHOWQRESULTS=1",
        "[Setting 2]", // 13
        "Name=Один балл",
        "EACHTYPE= 2, 2,2,2,2,7",
        "BALL=1",
        "SIST=not read",
        "TIMETYPE=2", // 18
        "TIMENUM=30",
        "SHOWQRESULTS=0",
        "PASSCHANGE=pc=1", // 21
        "PASSQUIT=",
        "QUESTIONS=5",  // 23
        "[Question 1]", // 24: choice
        "DIFFICULTY=2",
        "N=2",
        "T=2+2=4",
        "2+2=4",
        "PICTURE=1",
        "NAME=q1.gif",
        "KIND=0",
        "COUNT=3", // 32
        "A=0 Paris",
        "A=1map.gif", // 34
        "A=0Лондон",
        "1",
        "0",
        "1",
        "[Question 2]", // 39: typed, a picture name but no picture
        "DIFFICULTY=0",
        "1",
        "Продолжите: столица России",
        "0",
        "unused.gif",
        "1",
        "ANSWER=Москва",
        "[Question 3]", // 47: matching; 256 keeps the byte 0
        "DIFFICULTY=4",
        "0",
        "256",
        "q3.gif",
        "2",
        "Страны",
        "Столицы",
        "LEFT=2", // 55
        "0Франция",
        "2flag.gif",
        "RIGHT=3", // 58
        "0Париж",
        "0Берлин",
        "3cap.gif",
        "1",
        "3",
        "[Question 4]", // 64: unknown kind, six lines and its text
        "1",
        "1",
        "text",
        "0",
        "none",
        "5",
        "[Question 5]", // 71: ordering
        "3",
        "1",
        "Order",
        "1",
        "q5.gif",
        "3",
        "2",
        "0first",
        "0second", // 80
    };
}

// The state callback appends each progress message, and fault receives where a failed load
// stopped. Both persist across loads of the same Loaded.
struct Loaded {
    std::unique_ptr<TestStore> store = std::make_unique<TestStore>();
    PictureLibrary pictures;
    std::vector<std::string> states;
    TestReadFault fault;

    // A new context is built on each call, but it points at the same members, so messages and
    // pictures accumulate over successive loads.
    void Load(int slot, const std::string& path) {
        const TestReadContext context{FixtureKey(), &pictures,
                                      [this](const std::string& state) { states.push_back(state); }, &fault};
        LoadTest(*store, slot, path, context);
    }

    // The error text of a failing load, or nothing when it succeeds.
    std::optional<std::string> LoadError(int slot, const std::string& path) {
        try {
            Load(slot, path);
        } catch (const AppError& error) {
            return std::string(error.what());
        }
        return std::nullopt;
    }
};

// Loaded strings stay in the file's Windows-1251 bytes, so Cyrillic expectations must be converted
// before comparing. ASCII text compares unchanged.
std::string Cp(const char* utf8) {
    return ToCp1251(utf8);
}

class TestFileTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }

    std::string Write(const Lines& lines, const std::string& name = "test.tst") {
        return WriteTestFile(m_dir, name, lines);
    }

    // The stored form of the temporary directory. Tests append file names to it with a backslash.
    std::string Dir() const { return NativeToStored(m_dir.path().toStdString()); }

    QTemporaryDir m_dir;
};

TEST_F(TestFileTest, LoadsHeaderBlocksAndEveryKindOfQuestion) {
    Loaded loaded;
    const std::string path = Write(EveryKindTest());
    loaded.Load(3, path);
    const TestSlot& slot = (*loaded.store)[3];

    // A whole load reports a single state message.
    EXPECT_EQ(loaded.states, std::vector<std::string>{"Чтение теста"});
    EXPECT_EQ(slot.TestTheme, Cp("Алгебра и начала анализа"));
    const Tsetting& settings = slot.Settings;
    EXPECT_EQ(settings.SCount, 2);
    EXPECT_EQ(settings.SDefault, 2);
    EXPECT_EQ(settings.PassChange, "pc=1");
    EXPECT_EQ(settings.PassQuit, "");
    EXPECT_EQ(slot.QuestionCount, 5);

    const TTestSett& first = settings.Setts[1];
    EXPECT_EQ(first.Name, Cp("Обычный"));
    // Index 0 stays 0, and the five weights land at indexes 1..5 for difficulties 0..4.
    EXPECT_EQ(first.EachType, (std::array<int32_t, 6>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(first.Ball, 3);
    // BALL=3 means three grades and two thresholds, read into Sist[2] and Sist[3]. Sist[1] stays
    // 0, and the surplus 90 never reaches Sist[4].
    EXPECT_EQ(first.Sist[1], 0);
    EXPECT_EQ(first.Sist[2], 50);
    EXPECT_EQ(first.Sist[3], 75);
    EXPECT_EQ(first.Sist[4], 0);
    EXPECT_EQ(first.TimeType, 1);
    EXPECT_EQ(first.TimeNum, 45);
    EXPECT_EQ(first.ShowQResults, 1);
    const TTestSett& second = settings.Setts[2];
    EXPECT_EQ(second.Name, Cp("Один балл"));
    // The sixth value, 7, is dropped, and spaces after the commas are accepted. SIST=not read
    // caused no error because with BALL=1 there is no threshold to read.
    EXPECT_EQ(second.EachType, (std::array<int32_t, 6>{0, 2, 2, 2, 2, 2}));
    EXPECT_EQ(second.Ball, 1);
    EXPECT_EQ(second.TimeType, 2);
    EXPECT_EQ(second.TimeNum, 30);

    // Questions are indexed from 1, matching the numbers in the file.
    const TQuestion& choice = slot.Questions[1];
    EXPECT_EQ(choice.Difficulty, 2);
    // "T=2+2=4" yields "2+2=4", and "2+2=4" yields "4": each text line keeps what follows its
    // first '='.
    EXPECT_EQ(choice.TextLines, (Lines{"2+2=4", "4"}));
    EXPECT_EQ(choice.HasPicture, 1);
    EXPECT_EQ(choice.Picture, "q1.gif");
    EXPECT_EQ(choice.Kind, QuestionKind::Choice);
    EXPECT_EQ(choice.AnswerCount, 3);
    // Only the mark digit is stripped, so the space after it stays in the answer.
    EXPECT_EQ(choice.Answers[1], " Paris");
    EXPECT_EQ(choice.Answers[2], "map.gif");
    EXPECT_EQ(choice.Answers[3], Cp("Лондон"));
    // Mark 0 is a text answer and mark 1 a picture answer, whose text is the picture's name.
    EXPECT_EQ(choice.AnswerMark[1], 0);
    EXPECT_EQ(choice.AnswerMark[2], 1);
    EXPECT_EQ(choice.Correct[1], 1);
    EXPECT_EQ(choice.Correct[2], 0);
    EXPECT_EQ(choice.Correct[3], 1);

    const TQuestion& typed = slot.Questions[2];
    EXPECT_EQ(typed.Kind, QuestionKind::Typed);
    EXPECT_EQ(typed.HasPicture, 0);
    // The name is stored even with the picture flag at 0, and it never reaches the picture
    // library.
    EXPECT_EQ(typed.Picture, "unused.gif");
    EXPECT_EQ(typed.TextLines, (Lines{Cp("Продолжите: столица России")}));
    EXPECT_EQ(typed.TypedAnswer, Cp("Москва"));

    const TQuestion& matching = slot.Questions[3];
    EXPECT_EQ(matching.Difficulty, 4);
    EXPECT_TRUE(matching.TextLines.empty());
    // The flag 256 is stored as 0, as the fixture's note about the byte says.
    EXPECT_EQ(matching.HasPicture, 0);
    EXPECT_EQ(matching.Kind, QuestionKind::Matching);
    EXPECT_EQ(matching.LeftCaption, Cp("Страны"));
    EXPECT_EQ(matching.RightCaption, Cp("Столицы"));
    EXPECT_EQ(matching.LeftCount, 2);
    EXPECT_EQ(matching.RightCount, 3);
    EXPECT_EQ(matching.Answers[1], Cp("Франция"));
    EXPECT_EQ(matching.Answers[2], "flag.gif");
    EXPECT_EQ(matching.AnswerMark[2], 2);
    EXPECT_EQ(matching.RightItems[2], Cp("Берлин"));
    EXPECT_EQ(matching.RightItems[3], "cap.gif");
    EXPECT_EQ(matching.RightMark[3], 3);
    // One match key is read per left item, giving the right item number for each left item.
    EXPECT_EQ(matching.MatchKey[1], 1);
    EXPECT_EQ(matching.MatchKey[2], 3);

    const TQuestion& unknown = slot.Questions[4];
    // Number() keeps the unknown kind 5 as read, and the question's text was still loaded.
    EXPECT_EQ(unknown.Kind.Number(), 5);
    EXPECT_EQ(unknown.TextLines, (Lines{"text"}));

    const TQuestion& ordering = slot.Questions[5];
    EXPECT_EQ(ordering.Difficulty, 3);
    EXPECT_EQ(ordering.Kind, QuestionKind::Ordering);
    EXPECT_EQ(ordering.AnswerCount, 2);
    EXPECT_EQ(ordering.Answers[1], "first");
    EXPECT_EQ(ordering.Answers[2], "second");
    // The file holds no order key lines, so the keys come from the order in which the items
    // appear.
    EXPECT_EQ(ordering.OrderKey[1], 1);
    EXPECT_EQ(ordering.OrderKey[2], 2);

    // File order, relative to the test's directory; no name of a question without a picture.
    const std::string dir = DirOfPath(path) + '\\';
    // Only pictures whose flag or mark says so are collected, each joined to the test file's
    // directory. The question picture comes first, then its items in file order; unused.gif and
    // q3.gif are absent.
    EXPECT_EQ(loaded.pictures.Paths(),
              (Lines{dir + "q1.gif", dir + "map.gif", dir + "flag.gif", dir + "cap.gif", dir + "q5.gif"}));

    // Loading slot 3 must leave every other slot at its defaults.
    EXPECT_EQ((*loaded.store)[2].QuestionCount, 0) << "another slot changed";
}

TEST_F(TestFileTest, ReloadReplacesTheSlotContent) {
    Loaded loaded;
    (*loaded.store)[1].TestPath = "kept";
    (*loaded.store)[1].ChosenSetting = 7;
    const std::string full = Write(EveryKindTest(), "full.tst");
    // Loading the same file twice must give 2 text lines, not 4: question content is replaced, not
    // appended to.
    loaded.Load(1, full);
    loaded.Load(1, full);
    EXPECT_EQ((*loaded.store)[1].Questions[1].TextLines.size(), 2u) << "text lines added to the old ones";

    // No setting block, and the file may end right after QUESTIONS.
    const std::string empty = Write({"PROGRAMVERSION=1", "TESTTHEME=Empty", "SCOUNT=0", "SDEFAULT=1",
                                     "PASSCHANGE=a", "PASSQUIT=b", "QUESTIONS=0"},
                                    "empty.tst");
    // A file with no setting block and no question after QUESTIONS=0 still loads.
    loaded.Load(1, empty);
    const TestSlot& slot = (*loaded.store)[1];
    EXPECT_EQ(slot.TestTheme, "Empty");
    EXPECT_EQ(slot.Settings.SCount, 0);
    EXPECT_EQ(slot.Settings.PassChange, "a");
    EXPECT_EQ(slot.Settings.PassQuit, "b");
    EXPECT_EQ(slot.QuestionCount, 0);
    // LoadTest does not set TestPath or ChosenSetting, so the values set before the loads survive
    // all three of them.
    EXPECT_EQ(slot.TestPath, "kept");
    EXPECT_EQ(slot.ChosenSetting, 7);
}

TEST_F(TestFileTest, AReloadLeavesNothingOfTheQuestionsItReplaces) {
    Loaded loaded;
    // This load fills every question field first, so stale values would show after the bare
    // reload.
    loaded.Load(1, Write(EveryKindTest(), "every.tst"));
    Lines bare = {"PROGRAMVERSION=1", "TESTTHEME=Bare", "SCOUNT=0",   "SDEFAULT=1",
                  "PASSCHANGE=",      "PASSQUIT=",      "QUESTIONS=5"};
    for (int q = 1; q <= 5; ++q)
        bare.insert(bare.end(), {"[Question]", "DIFFICULTY=1", "N=0", "PICTURE=0", "NAME=", "KIND=9"});
    loaded.Load(1, Write(bare, "bare.tst"));

    // A default question is the reference for arrays that must be back at their initial contents.
    const TQuestion fresh;
    for (int q = 1; q <= 5; ++q) {
        const TQuestion& question = (*loaded.store)[1].Questions[static_cast<std::size_t>(q)];
        EXPECT_EQ(question.Kind.Number(), 9);
        EXPECT_TRUE(question.TextLines.empty()) << q;
        EXPECT_EQ(question.HasPicture, 0) << q;
        EXPECT_EQ(question.Picture, "") << q;
        EXPECT_EQ(question.AnswerCount, 0) << q;
        EXPECT_EQ(question.Answers, fresh.Answers) << q;
        EXPECT_EQ(question.LeftCaption, "") << q;
        EXPECT_EQ(question.RightCaption, "") << q;
        EXPECT_EQ(question.LeftCount, 0) << q;
        EXPECT_EQ(question.RightCount, 0) << q;
        EXPECT_EQ(question.RightItems, fresh.RightItems) << q;
        EXPECT_EQ(question.AnswerMark, fresh.AnswerMark) << q;
        EXPECT_EQ(question.RightMark, fresh.RightMark) << q;
        EXPECT_EQ(question.Correct, fresh.Correct) << q;
        EXPECT_EQ(question.TypedAnswer, "") << q;
        EXPECT_EQ(question.MatchKey, fresh.MatchKey) << q;
        EXPECT_EQ(question.OrderKey, fresh.OrderKey) << q;
    }
}

TEST_F(TestFileTest, LoadsWithoutAPictureLibrary) {
    auto store = std::make_unique<TestStore>();
    // With no picture library, no state callback and no fault record, the load still completes,
    // here into slot 0.
    LoadTest(*store, 0, Write(EveryKindTest()), TestReadContext{FixtureKey(), nullptr, {}, nullptr});
    EXPECT_EQ((*store)[0].QuestionCount, 5);
}

TEST_F(TestFileTest, OpensAFileWrittenInOtherLetterCase) {
    Write(EveryKindTest(), "Algebra.TST");
    Loaded loaded;
    // The file was written as Algebra.TST and is opened by a lower-case name, so the lookup must
    // ignore letter case.
    loaded.Load(1, Dir() + "\\algebra.tst");
    EXPECT_EQ((*loaded.store)[1].QuestionCount, 5);
}

struct FailureCase {
    const char* name;
    // Matched against the whole fixture line, so the text must equal an EveryKindTest line
    // exactly.
    const char* line;                       // the line of EveryKindTest to change
    std::optional<const char*> replacement; // nothing: the file ends before that line
    const char* error;
    int faultLine; // 0: the last line of the file
};

class LoadFailure : public TestFileTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(LoadFailure, EndsTheLoadWithItsErrorAtItsLine) {
    const FailureCase& failure = GetParam();
    Lines lines = EveryKindTest();
    // The first equal line is the one changed. The assertion stops the case if the fixture no
    // longer holds the line.
    const auto at = std::find(lines.begin(), lines.end(), failure.line);
    ASSERT_NE(at, lines.end());
    // A replacement changes one line; with none, that line and everything after it are cut off.
    if (failure.replacement)
        *at = *failure.replacement;
    else
        lines.erase(at, lines.end());

    Loaded loaded;
    EXPECT_EQ(loaded.LoadError(1, Write(lines)), std::optional<std::string>(failure.error));
    // For a cut-off file, the expected line is the last one left. For example, cutting at
    // "[Setting 2]" leaves 12 lines, so fault.line must be 12.
    EXPECT_EQ(loaded.fault.line, failure.faultLine ? failure.faultLine : static_cast<int>(lines.size()));
}

const char* const FileError = "Ошибка в файле";
const char* const RangeError = "Range check error";

// Three sorts of error show up. A wrong or missing key gives FileError. A number that does not
// parse, including an empty field where a value is missing, gives the integer message. A count
// above its limit gives RangeError, while negative or otherwise invalid values get a message
// naming the key and the allowed range. Each SIST threshold must lie between the previous one and
// 100. The two text-count cases show that a huge count is reported as the file running out after
// its 54 remaining lines.
INSTANTIATE_TEST_SUITE_P(
    TestFile, LoadFailure,
    ::testing::Values(
        FailureCase{"ThemeKey", " testtheme = Алгебра и начала анализа ", "THEME=Алгебра", FileError, 2},
        FailureCase{"BlockKey", "TIMETYPE=2", "TIMETYP=2", FileError, 18},
        FailureCase{"ClosingKey", "PASSCHANGE=pc=1", "PASSCHANGES=pc=1", FileError, 21},
        FailureCase{"NotANumber", "SCOUNT=2", "SCOUNT=two", "'two' is not a valid integer value", 3},
        FailureCase{"FourWeights", "EACHTYPE=1,2,3,4,5", "EACHTYPE=1,2,3,4",
                    "'' is not a valid integer value", 7},
        FailureCase{"ShortScale", "SIST=50,75,90", "SIST=50", "'' is not a valid integer value", 9},
        FailureCase{"BadFlag", "PICTURE=1", "PICTURE=yes", "'yes' is not a valid integer value", 29},
        FailureCase{"Blocks101", "SCOUNT=2", "SCOUNT=101", RangeError, 3},
        FailureCase{"Grades11", "BALL=3", "BALL=11", RangeError, 8},
        FailureCase{"Questions501", "QUESTIONS=5", "QUESTIONS=501", RangeError, 23},
        FailureCase{"Answers12", "COUNT=3", "COUNT=12", RangeError, 32},
        FailureCase{"LeftItems12", "LEFT=2", "LEFT=12", RangeError, 55},
        FailureCase{"RightItems12", "RIGHT=3", "RIGHT=12", RangeError, 58},
        FailureCase{"EmptyMarkedLine", "A=1map.gif", "A=", RangeError, 34},
        FailureCase{"EndBeforeLastQuestion", "[Question 5]", std::nullopt, "'' is not a valid integer value",
                    0},
        FailureCase{"EndBeforeSecondBlock", "[Setting 2]", std::nullopt, FileError, 0},
        FailureCase{"NegativeBlocks", "SCOUNT=2", "SCOUNT=-1", "SCOUNT: число блоков настроек -1 вне 0..100",
                    3},
        FailureCase{"NegativeGrades", "BALL=3", "BALL=-3", "BALL: число оценок -3 вне 1..10", 8},
        FailureCase{"NoGrades", "BALL=3", "BALL=0", "BALL: число оценок 0 вне 1..10", 8},
        FailureCase{"FallingScale", "SIST=50,75,90", "SIST=75,50", "SIST: порог оценки 3 50 вне 75..100", 9},
        FailureCase{"ScaleAbove100", "SIST=50,75,90", "SIST=50,101", "SIST: порог оценки 3 101 вне 50..100",
                    9},
        FailureCase{"NegativeScale", "SIST=50,75,90", "SIST=-1,75", "SIST: порог оценки 2 -1 вне 0..100", 9},
        FailureCase{"TimeRule3", "TIMETYPE=2", "TIMETYPE=3", "TIMETYPE: правило времени 3 вне 0..2", 18},
        FailureCase{"NegativeTime", "TIMENUM=45", "TIMENUM=-1", "TIMENUM: время -1 меньше 0", 11},
        FailureCase{"NegativeQuestions", "QUESTIONS=5", "QUESTIONS=-1",
                    "QUESTIONS: число вопросов -1 вне 0..500", 23},
        FailureCase{"Difficulty5", "DIFFICULTY=2", "DIFFICULTY=5", "сложность 5 вне 0..4", 25},
        FailureCase{"NegativeDifficulty", "DIFFICULTY=2", "DIFFICULTY=-1", "сложность -1 вне 0..4", 25},
        FailureCase{"NegativeTextLines", "N=2", "N=-1", "число строк текста вопроса -1 меньше 0", 26},
        FailureCase{"NegativeAnswers", "COUNT=3", "COUNT=-1", "число ответов -1 вне 0..11", 32},
        FailureCase{"NegativeLeftItems", "LEFT=2", "LEFT=-1", "число левых элементов -1 вне 0..11", 55},
        FailureCase{"NegativeRightItems", "RIGHT=3", "RIGHT=-1", "число правых элементов -1 вне 0..11", 58},
        // Lines 27..80 are all the file holds after the count of question 1's text.
        FailureCase{"TextLinesBeyondTheEnd", "N=2", "N=2147483647",
                    "файл кончился на строке 54 текста вопроса из 2147483647, объявленных в строке 26", 0},
        FailureCase{"FiftyMillionTextLines", "N=2", "N=50000000",
                    "файл кончился на строке 54 текста вопроса из 50000000, объявленных в строке 26", 0}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

// DescribeTestFault turns the recorded fault into the message shown to a test author. It names the
// line, the question when there is one, and what was expected against what was found.
TEST_F(TestFileTest, AFailedLoadTellsTheAuthorWhatTheLineShouldHoldAndInWhichQuestion) {
    enum Change { Replace, Erase, EndBefore };
    const struct {
        int line; // of EveryKindTest, from 1
        Change change;
        const char* replacement;
        const char* described;
    } cases[] = {
        {38, Erase, "",
         "строка 38, вопрос 1: ожидалось целое число: верность ответа (1 — отметить, 0 — нет) 3, а указано "
         "«[Question 2]»"},
        {23, Replace, "QUESTIONS=6",
         "строка 80, вопрос 6: ожидалось целое число: сложность (строка DIFFICULTY=0..4), а файл кончился; "
         "QUESTIONS=6 объявляет больше вопросов, чем их в файле"},
        {13, EndBefore, "", "строка 12: ожидалась строка NAME=… (блок настроек 2), а файл кончился"},
        {18, Replace, "TIMETYP=2",
         "строка 18: ожидалась строка TIMETYPE=… (блок настроек 2), а в файле «TIMETYP=2»"},
        {7, Replace, "EACHTYPE=1,2,3,4",
         "строка 7: EACHTYPE: нужно целых чисел через запятую: 5 (веса вопросов сложности 0..4), а указано "
         "«1,2,3,4» (блок настроек 1)"},
        {9, Replace, "SIST=75,50", "строка 9: SIST: порог оценки 3 50 вне 75..100 (блок настроек 1)"},
        {11, Replace, "TIMENUM=45s",
         "строка 11: ожидалось целое число: TIMENUM (блок настроек 1), а указано «45s»"},
        {34, Replace, "A=",
         "строка 34, вопрос 1: ответ 2: пустая строка, а нужна метка (0 — текст, 1..9 — рисунок) и текст"},
        {32, Replace, "COUNT=12", "строка 32, вопрос 1: число ответов 12 больше наибольшего 11"},
        {62, Replace, "x",
         "строка 62, вопрос 3: ожидалось целое число: номер правого элемента для левого элемента 1, а "
         "указано "
         "«x»"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.described);
        Lines lines = EveryKindTest();
        // The case line numbers count from 1, so the iterator sits one place before them.
        const auto at = lines.begin() + (c.line - 1);
        // Erase drops a single line, so the following lines shift up. EndBefore cuts that line and
        // all that follow.
        if (c.change == Replace)
            *at = c.replacement;
        else if (c.change == Erase)
            lines.erase(at);
        else
            lines.erase(at, lines.end());
        Loaded loaded;
        // The load must fail; the check is on the optional holding an error text.
        EXPECT_TRUE(loaded.LoadError(1, Write(lines)));
        EXPECT_EQ(DescribeTestFault(loaded.fault).Utf8(), c.described);
    }
}

TEST_F(TestFileTest, LimitsThemselvesAreAccepted) {
    Lines lines = EveryKindTest();
    // The upper limits themselves must pass: ten grades with nine rising thresholds.
    std::replace(lines.begin(), lines.end(), std::string("BALL=3"), std::string("BALL=10"));
    std::replace(lines.begin(), lines.end(), std::string("SIST=50,75,90"),
                 std::string("SIST=1,2,3,4,5,6,7,8,9"));
    Loaded loaded;
    loaded.Load(1, Write(lines));
    EXPECT_EQ((*loaded.store)[1].Settings.Setts[1].Ball, 10);
    // The ninth threshold belongs to grade 10, so it lands at Sist[10].
    EXPECT_EQ((*loaded.store)[1].Settings.Setts[1].Sist[10], 9);
}

TEST_F(TestFileTest, AWrongKeyKeepsWhatWasReadAndReadsNoFurther) {
    Lines lines = EveryKindTest();
    // The wrong key is in setting block 2, after its NAME line.
    std::replace(lines.begin(), lines.end(), std::string("TIMETYPE=2"), std::string("TIMETYP=2"));
    Loaded loaded;
    TestSlot& slot = (*loaded.store)[1];
    slot.Settings.PassChange = "old";
    slot.QuestionCount = 9;
    // Values placed before the load show what the failed load overwrote and what it never reached.
    slot.Settings.Setts[2].TimeNum = 99;

    EXPECT_EQ(loaded.LoadError(1, Write(lines)), std::optional<std::string>("Ошибка в файле"));
    EXPECT_EQ(slot.TestTheme, Cp("Алгебра и начала анализа"));
    EXPECT_EQ(slot.Settings.SCount, 2);
    EXPECT_EQ(slot.Settings.Setts[1].TimeNum, 45);
    EXPECT_EQ(slot.Settings.Setts[2].Name, Cp("Один балл"));
    // Block 2 is cleared when its reading begins, so the 99 set before the load is gone even
    // though the block was not finished.
    EXPECT_EQ(slot.Settings.Setts[2].TimeNum, 0) << "the previous test's value shows in a block not read";
    // PASSCHANGE, QUESTIONS and every picture come after the failing line, so they keep their old
    // values or stay empty.
    EXPECT_EQ(slot.Settings.PassChange, "old");
    EXPECT_EQ(slot.QuestionCount, 9);
    EXPECT_EQ(loaded.pictures.PictureCount(), 0);
}

TEST_F(TestFileTest, ACountBeyondItsLimitIsNotStored) {
    Lines lines = EveryKindTest();
    std::replace(lines.begin(), lines.end(), std::string("QUESTIONS=5"), std::string("QUESTIONS=501"));
    Loaded loaded;
    EXPECT_TRUE(loaded.LoadError(1, Write(lines)));
    // The count 501 is rejected before it is stored, so the slot keeps its default 0.
    EXPECT_EQ((*loaded.store)[1].QuestionCount, 0);
}

TEST_F(TestFileTest, AMissingFileIsNotFound) {
    Loaded loaded;
    EXPECT_EQ(loaded.LoadError(1, Dir() + "\\absent.tst"), std::optional<std::string>("File not found"));
    // The file was never opened, so no line is recorded.
    EXPECT_EQ(loaded.fault.line, 0);
    EXPECT_THROW(ReadTestTheme(Dir() + "\\absent.tst", FixtureKey()), AppError);
    bool headerError = false;
    EXPECT_THROW(ReadDefaultSetting(Dir() + "\\absent.tst", FixtureKey(), headerError), AppError);
}

// ReadTestTheme finds the theme key on any line, not only the second, and keeps everything after
// the first '='. When no such line exists, or the file is empty, it returns a fixed error text
// instead of throwing.
TEST_F(TestFileTest, ReadsTheThemeWhereverItStands) {
    struct Case {
        Lines lines;
        std::string theme;
    } cases[] = {
        {EveryKindTest(), Cp("Алгебра и начала анализа")},
        {{"PROGRAMVERSION=1", "X=1", "TestTheme = Later = still"}, "Later = still"},
        {{"PROGRAMVERSION=1", "THEME=none"}, Cp("Ошибка в тесте!!!")},
        {{}, Cp("Ошибка в тесте!!!")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReadTestTheme(Write(c.lines), FixtureKey()), c.theme) << c.theme;
}

// ReadDefaultSetting returns SDEFAULT without parsing SCOUNT. The header lines must stand in their
// positions: an extra line before TESTTHEME, or a missing SDEFAULT, gives 1 and sets headerError.
TEST_F(TestFileTest, ReadsTheDefaultSetting) {
    struct Case {
        Lines lines;
        int32_t result;
        bool headerError;
    } cases[] = {
        {EveryKindTest(), 2, false},
        {{"programversion=1", "TESTTHEME=T", "SCOUNT=not read", "SDEFAULT= 7"}, 7, false},
        {{"PROGRAMVERSION=1", "X=1", "TESTTHEME=T", "SCOUNT=1", "SDEFAULT=3"}, 1, true},
        {{"PROGRAMVERSION=1", "TESTTHEME=T", "SCOUNT=1"}, 1, true},
    };
    for (const Case& c : cases) {
        // headerError starts at the opposite of the expected value, which proves the function
        // writes it in both cases.
        bool headerError = !c.headerError;
        EXPECT_EQ(ReadDefaultSetting(Write(c.lines), FixtureKey(), headerError), c.result);
        EXPECT_EQ(headerError, c.headerError);
    }
    bool headerError = false;
    // A value that does not parse throws rather than setting headerError.
    EXPECT_THROW(ReadDefaultSetting(Write({"PROGRAMVERSION=1", "TESTTHEME=T", "SCOUNT=1", "SDEFAULT=x"}),
                                    FixtureKey(), headerError),
                 AppError);
}

} // namespace
