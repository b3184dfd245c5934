/*
 * Reads enciphered test files into a TestSlot. The header and its setting blocks are read first,
 * then each question, where the kind's rules read the kind-specific tail. Readers go through
 * TestLines, which decodes and checks each keyed line; several TestLines objects can share one
 * TextReader, since ReadTestHeader makes its own. ReadTest turns a failed read into a
 * TestReadFault with the line, the question and a hint for the author, then rethrows. The small
 * readers of the theme and of SDEFAULT scan only the top of a file.
 */
#include "testfile.h"

#include "apperror.h"
#include "cp1251.h"
#include "intconv.h"
#include "kindrules.h"
#include "picturelibrary.h"
#include "settingline.h"
#include "storedpath.h"
#include "testlines.h"
#include "textreader.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <string_view>

namespace {

// "вид вопроса (0 — выбор, 1 — ввод, …)": what the kind line holds.
const std::string& KindPrompt() {
    // Built once on first use. The separator is left out before the first kind, for example "(0 —
    // выбор, 1 — ввод)".
    static const std::string prompt = [] {
        std::string text = "вид вопроса (";
        for (const QuestionKind kind : QuestionKinds)
            text += (kind == QuestionKinds.front() ? "" : ", ") + std::to_string(NumberOf(kind)) + " — " +
                    RulesOf(kind).Name;
        return text + ")";
    }();
    return prompt;
}

// Makes a question what a fresh TQuestion is (every field of it), keeping the buffers of its answers,
// items and names: a test loaded again into its slot (each run, each preview) then stores nearly all
// of its texts without allocating.
void Renew(TQuestion& question) {
    const auto clear = [](TQuestion::Items& items) {
        for (std::string& item : items)
            item.clear();
    };
    question.TextLines.clear();
    question.Difficulty = 0;
    question.Kind = QuestionKind::Choice;
    question.HasPicture = 0;
    question.Picture.clear();
    question.AnswerCount = 0;
    clear(question.Answers);
    question.LeftCaption.clear();
    question.RightCaption.clear();
    question.LeftCount = 0;
    question.RightCount = 0;
    clear(question.RightItems);
    question.AnswerMark.fill(0);
    question.RightMark.fill(0);
    question.Correct.fill(0);
    question.TypedAnswer.clear();
    question.MatchKey.fill(0);
    question.OrderKey.fill(0);
}

void ReadQuestion(TestLines& lines, TQuestion& question, PictureSink& pictures) {
    // This skips the question's first line, which ReadQuestion does not use.
    lines.Skip();
    question.Difficulty = lines.Checked(lines.Int("сложность (строка DIFFICULTY=0..4)"), 0,
                                        Limits::DifficultyLevels - 1, "сложность");
    const int32_t textLines = lines.Checked(lines.Int("число строк текста вопроса"), 0,
                                            TestLines::NoUpperBound, "число строк текста вопроса");
    // This is the line that held the count, so the error about a short file can point back at it.
    const int announcedAt = lines.LineNumber();
    for (int32_t i = 1; i <= textLines; ++i) {
        // Past the end every line reads as empty: a count that the file does not hold would otherwise
        // fill the question with empty lines for as long as the count lasts.
        if (lines.AtEnd()) {
            const Utf8Text error = "файл кончился на строке " + Utf8Text::Number(i - 1) +
                                   " текста вопроса из " + Utf8Text::Number(textLines) +
                                   ", объявленных в строке " + Utf8Text::Number(announcedAt);
            // The same text serves as both arguments of Fail.
            lines.Fail(error, error);
        }
        question.TextLines.emplace_back(lines.Value());
    }
    question.HasPicture =
        static_cast<uint8_t>(lines.Int("признак рисунка (0 — без рисунка, 1 — с рисунком)"));
    // The picture line is always read, but a picture is registered only when the flag is nonzero.
    question.Picture = lines.Value();
    if (question.HasPicture != 0)
        pictures.Register(question.Picture);
    question.Kind = KindNumber(lines.Int(KindPrompt().c_str()));
    // The kind's rules read every remaining line of the question, so a wrong kind number puts the
    // rest of the question off by its line count.
    RulesOf(question.Kind).Read(lines, question, pictures);
}

void ReadBlock(TestLines& lines, TTestSett& block) {
    // This skips the block's SETTING line.
    lines.Skip();
    block.Name = lines.Keyed("NAME");
    lines.List("EACHTYPE", Limits::DifficultyLevels, "веса вопросов сложности 0..4",
               [&block](int32_t d, int32_t weight) { block.EachType[static_cast<std::size_t>(d)] = weight; });
    block.Ball = lines.WithinLimit(lines.KeyedInt("BALL"), 1, Limits::MaxGrades, "BALL: число оценок");
    // Setting Sist[1] to 0 is the lower bound for grade 2's threshold.
    block.Sist[1] = 0;
    // Each grade needs at least the percentage of the grade below it.
    lines.List("SIST", block.Ball - 1, "наименьшие проценты оценок 2, 3 …", [&](int32_t i, int32_t percent) {
        const auto g = static_cast<std::size_t>(i) + 1;
        block.Sist[g] = lines.Checked(percent, block.Sist[g - 1], 100,
                                      "SIST: порог оценки " + Utf8Text::Number(static_cast<long long>(g)));
    });
    block.TimeType = lines.Checked(lines.KeyedInt("TIMETYPE"), 0, 2, "TIMETYPE: правило времени");
    block.TimeNum = lines.Checked(lines.KeyedInt("TIMENUM"), 0, TestLines::NoUpperBound, "TIMENUM: время");
    // ShowQResults is stored as read, with no range check.
    block.ShowQResults = lines.KeyedInt("SHOWQRESULTS");
}

} // namespace

void ReadSettingBlock(TextReader& file, const CipherKey& key, TTestSett& block) {
    TestLines lines(file, key);
    ReadBlock(lines, block);
}

void ReadTestHeader(TextReader& file, const CipherKey& key, TestSlot& slot) {
    TestLines lines(file, key);
    Tsetting& settings = slot.Settings;
    // The program version is read for its key only, and its value is dropped.
    lines.Keyed("PROGRAMVERSION");
    slot.TestTheme = lines.Keyed("TESTTHEME");
    settings.SCount = lines.WithinLimit(lines.KeyedInt("SCOUNT"), 0, Limits::MaxSettingBlocks,
                                        "SCOUNT: число блоков настроек");
    // Blocks announced but not reached because of an error must not show the previous test's content.
    for (int32_t b = 1; b <= settings.SCount; ++b)
        settings.Setts[static_cast<std::size_t>(b)] = TTestSett{};
    // SDEFAULT is not range-checked here. The test check reports a number that names no block.
    settings.SDefault = lines.KeyedInt("SDEFAULT");
    for (int32_t b = 1; b <= settings.SCount; ++b) {
        // The current block number is handed to the line reader before the block is read, and
        // reset to 0 once the blocks are done.
        lines.SetBlock(b);
        ReadBlock(lines, settings.Setts[static_cast<std::size_t>(b)]);
    }
    lines.SetBlock(0);
    settings.PassChange = lines.Keyed("PASSCHANGE");
    settings.PassQuit = lines.Keyed("PASSQUIT");
    slot.QuestionCount =
        lines.WithinLimit(lines.KeyedInt("QUESTIONS"), 0, Limits::MaxQuestions, "QUESTIONS: число вопросов");
    // Element 0 is the unused one, so the vector holds QuestionCount + 1 entries. Every one of
    // them is renewed, so nothing from a test read before is left behind.
    slot.Questions.resize(static_cast<std::size_t>(slot.QuestionCount) + 1);
    for (TQuestion& question : slot.Questions)
        Renew(question);
}

std::unique_ptr<TestSlot> ReadTestHeaderOf(const std::string& path, const CipherKey& key) {
    auto slot = std::make_unique<TestSlot>();
    TextReader file = TextReader::Open(path);
    AboutFile(DisplayPath(path), [&] { ReadTestHeader(file, key, *slot); });
    return slot;
}

void LoadTest(TestStore& store, int slot, const std::string& path, const TestReadContext& context) {
    // The fault is cleared first, so a caller never sees a fault left from an earlier load.
    if (context.fault)
        *context.fault = TestReadFault{};
    // Slot 0 is the preview and 1..MaxTests are tests. Anything else throws before the file is
    // opened.
    if (slot < 0 || slot > Limits::MaxTests)
        throw AppError(ErrorText::RangeCheck);
    if (context.reportState)
        context.reportState("Чтение теста");

    TextReader file = TextReader::Open(path);
    ReadTest(file, path, store[slot], context);
}

void ReadTest(TextReader& file, const std::string& path, TestSlot& target, const TestReadContext& context) {
    if (context.fault)
        *context.fault = TestReadFault{};
    // This reader shares file with the one ReadTestHeader makes, so the questions continue right
    // after the header lines.
    TestLines lines(file, context.key);
    // q stays 0 while the header is read, so a header error reports no question.
    int32_t q = 0;
    int questionStart = 0; // the line that opens question q
    try {
        ReadTestHeader(file, context.key, target);
        PictureSink pictures(context.pictures, path);
        for (q = 1; q <= target.QuestionCount; ++q) {
            // This is the number of the line the next read will take, the question's first line.
            questionStart = file.LineNumber() + 1;
            ReadQuestion(lines, target.Questions[static_cast<std::size_t>(q)], pictures);
        }
    } catch (AppError& error) {
        error.NameSubject(FileSubject(DisplayPath(path)));
        if (context.fault) {
            TestReadFault& fault = *context.fault;
            fault.line = file.LineNumber();
            fault.question = q;
            const auto* line = dynamic_cast<const TestLineError*>(&error);
            fault.detail = line ? line->Detail() : error.Text();
            if (q > 0 && lines.PastEnd())
                fault.detail += "; QUESTIONS=" + Utf8Text::Number(target.QuestionCount) +
                                " объявляет больше вопросов, чем их в файле";
            // A line too many or too few in a question shows only in the first lines of the next one.
            else if (q > 1 && fault.line - questionStart < 3)
                fault.detail += "; возможно, в вопросе " + Utf8Text::Number(q - 1) +
                                " строк больше или меньше, чем нужно";
        }
        // The error is rethrown with its subject named, so the caller sees it as well as the
        // fault.
        throw;
    }
}

Utf8Text DescribeTestFault(const TestReadFault& fault) {
    Utf8Text where;
    if (fault.line > 0)
        where = "строка " + Utf8Text::Number(fault.line);
    if (fault.question > 0)
        where += (where.empty() ? "" : ", ") + Utf8Text("вопрос ") + Utf8Text::Number(fault.question);
    return where.empty() ? fault.detail : where + ": " + fault.detail;
}

std::string ReadTestTheme(const std::string& path, const CipherKey& key) {
    TextReader file = TextReader::Open(path);
    TestLines lines(file, key);
    return AboutFile(DisplayPath(path), [&] {
        // Lines are read until one is keyed TESTTHEME, so the theme is found wherever it stands.
        while (!file.AtEnd()) {
            if (const std::optional<std::string_view> theme = lines.TryKeyed("TESTTHEME"))
                return std::string(*theme);
        }
        return ToCp1251("Ошибка в тесте!!!");
    });
}

int32_t ReadDefaultSetting(const std::string& path, const CipherKey& key, bool& headerError) {
    headerError = false;
    TextReader file = TextReader::Open(path);
    TestLines lines(file, key);
    std::optional<std::string_view> value;
    // The four keys must come first and in this order. After the loop, value holds the SDEFAULT
    // text.
    for (const char* expected : {"PROGRAMVERSION", "TESTTHEME", "SCOUNT", "SDEFAULT"}) {
        value = lines.TryKeyed(expected);
        if (!value) {
            headerError = true;
            return 1;
        }
    }
    // The strict conversion throws on text that is not an integer, instead of returning a default.
    return AboutFile(DisplayPath(path), [&] { return StrToIntStrict(std::string(*value)); });
}
