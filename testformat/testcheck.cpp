/*
 * Checks a test the way the server would load it, then looks for what the reader lets through. The
 * test is read with ReadTest, and a failed read becomes one fault. After a good read it builds a
 * summary, checks the settings and every question, and reads the file again to find the DIFFICULTY
 * lines. Then it loads the registered pictures and checks their sizes. CheckTest first writes and
 * enciphers an in-memory test, so both entry points check the same bytes the server would read.
 */
#include "testcheck.h"

#include "apperror.h"
#include "cp1251.h"
#include "intconv.h"
#include "kindparts.h"
#include "kindrules.h"
#include "picturelibrary.h"
#include "picturesizecheck.h"
#include "settingline.h"
#include "storedpath.h"
#include "testfile.h"
#include "testwriter.h"
#include "textreader.h"

#include <algorithm>
#include <map>
#include <memory>
#include <optional>

namespace {

Utf8Text Num(int32_t value) {
    return Utf8Text::Number(value);
}

// TimeType outside 0..2 is shown as its raw number rather than as a rule.
Utf8Text TimeRule(const TTestSett& block) {
    switch (block.TimeType) {
    case 0:
        return "без ограничения времени";
    case 1:
        return Num(block.TimeNum) + " мин на весь тест";
    case 2:
        return Num(block.TimeNum) + " с на каждый вопрос";
    default:
        return "правило времени " + Num(block.TimeType);
    }
}

Utf8Text Summary(const TestSlot& slot, int32_t pictureReferences) {
    const Tsetting& settings = slot.Settings;
    Utf8Text text = "Тема: " + Cp1251ToUtf8(slot.TestTheme) + "\n";
    text += "Блоки настроек: " + Num(settings.SCount) + " (по умолчанию " + Num(settings.SDefault) + ")\n";
    for (int32_t b = 1; b <= settings.SCount; ++b) {
        const TTestSett& block = settings.Setts[static_cast<std::size_t>(b)];
        text += "  " + Num(b) + ". " + Cp1251ToUtf8(block.Name) + " (оценок: " + Num(block.Ball) + "; " +
                TimeRule(block) + ")\n";
    }
    // Keyed by the rules object, so every kind that RulesOf maps to NoKindRules is counted
    // together. An entry that is looked up but absent reads as 0.
    std::map<const KindRules*, int32_t> counts; // per kind, and the numbers of no kind together
    for (int32_t q = 1; q <= slot.QuestionCount; ++q)
        ++counts[&RulesOf(slot.Questions[static_cast<std::size_t>(q)].Kind)];
    text += "Вопросы: " + Num(slot.QuestionCount) + " (";
    for (const QuestionKind kind : QuestionKinds)
        text += Utf8Text(RulesOf(kind).Name) + ": " + Num(counts[&RulesOf(kind)]) + ", ";
    text += Utf8Text(NoKindRules.Name) + ": " + Num(counts[&NoKindRules]) + ")\n";
    text += "Ссылки на рисунки: " + Num(pictureReferences) + "\n";
    return text;
}

void CheckQuestion(const TQuestion& question, int32_t q, TestCheck& result) {
    for (const std::string& line : question.TextLines)
        CheckWireText(line, q, result.faults);
    // A question with no lines at all also counts as blank.
    const bool blank = std::all_of(question.TextLines.begin(), question.TextLines.end(),
                                   [](const std::string& line) { return TrimBlanks(line).empty(); });
    if (blank && (!question.HasPicture || TrimBlanks(question.Picture).empty()))
        result.faults.push_back({q, QuestionPrefix(q) + "нет ни текста вопроса, ни рисунка"});
    // The picture name is checked even when HasPicture is 0, since it is still sent in the
    // message.
    CheckWireText(question.Picture, q, result.faults);
    RulesOf(question.Kind).Check(question, q, result);
}

bool HoldsNumber(const std::string& text, int32_t expected) {
    try {
        // Text that is not a strict integer throws AppError, and that is taken as a mismatch.
        return StrToIntStrict(text) == expected;
    } catch (const AppError&) {
        return false;
    }
}

// The results protocol takes the n-th line keyed DIFFICULTY after the setting blocks as the difficulty
// of question n, so each question needs exactly one such line, its second.
void CheckDifficultyKeys(TextReader file, const CipherKey& key, const TestSlot& slot,
                         std::vector<CheckFinding>& faults) {
    // This skips the 4 leading header lines and the 8 lines of each setting block (SETTING through
    // SHOWQRESULTS). With SCount 2, that is 20 lines. The PASSCHANGE, PASSQUIT and QUESTIONS lines
    // that follow are passed over by the key filter.
    const int32_t headerLines = 4 + 8 * slot.Settings.SCount;
    for (int32_t i = 0; i < headerLines; ++i)
        ReadCryptedLine(file, key);
    int32_t q = 0;
    while (!file.AtEnd()) {
        const SettingLine line = SplitSettingLine(ReadCryptedLine(file, key));
        if (line.key != "DIFFICULTY")
            continue;
        ++q;
        // Only the first wrong DIFFICULTY line is reported. A line past the last question is
        // reported against question 0.
        if (q > slot.QuestionCount ||
            !HoldsNumber(line.value, slot.Questions[static_cast<std::size_t>(q)].Difficulty)) {
            faults.push_back({q > slot.QuestionCount ? 0 : q,
                              "строка " + Num(file.LineNumber()) +
                                  ": протокол результатов примет эту строку за сложность вопроса " + Num(q)});
            return;
        }
    }
    // Fewer DIFFICULTY lines than questions means the protocol lacks question q+1 onward, so the
    // first such question is named.
    if (q < slot.QuestionCount)
        faults.push_back(
            {q + 1, QuestionPrefix(q + 1) +
                        "строка сложности без ключа DIFFICULTY, протокол результатов её не найдёт"});
}

TestCheck CheckTestContent(TextReader file, const std::string& storedPath, const CipherKey& key) {
    TestCheck result;
    const auto slot = std::make_unique<TestSlot>();
    PictureLibrary pictures;
    TestReadFault fault;
    // The no-op state callback keeps the check silent. The fault record receives where a failed
    // read stopped.
    const TestReadContext context{key, &pictures, [](const std::string&) {}, &fault};
    // This copy is taken before ReadTest advances file, so that CheckDifficultyKeys can count
    // lines from the top of the file.
    const TextReader content = file;
    try {
        ReadTest(file, storedPath, *slot, context);
    } catch (const AppError&) {
        // After a failed read there is no summary, and only this one fault is reported.
        result.faults.push_back({fault.question, DescribeTestFault(fault)});
        return result;
    }
    result.summary = Summary(*slot, pictures.PictureCount());

    const Tsetting& settings = slot->Settings;
    CheckWireText(slot->TestTheme, 0, result.faults);
    // SDefault is range-checked only when at least one block exists. The reader itself leaves it
    // unchecked.
    if (settings.SCount < 1)
        result.faults.push_back({0, "нет ни одного блока настроек"});
    else if (settings.SDefault < 1 || settings.SDefault > settings.SCount)
        result.faults.push_back({0, "SDEFAULT=" + Num(settings.SDefault) + ": блока с таким номером нет"});
    if (slot->QuestionCount < 1)
        result.faults.push_back({0, "в тесте нет вопросов"});
    for (int32_t q = 1; q <= slot->QuestionCount; ++q)
        CheckQuestion(slot->Questions[static_cast<std::size_t>(q)], q, result);
    CheckDifficultyKeys(content, key, *slot, result.faults);
    // LoadPictures must run before CheckPictureSizes, which reads the loaded pictures. Each name
    // it returns is a picture with no file.
    for (const std::string& missing : pictures.LoadPictures())
        result.faults.push_back({0, "нет файла рисунка " + Utf8Text::FromUtf8(StoredToNative(missing))});
    for (int32_t q = 1; q <= slot->QuestionCount; ++q)
        CheckPictureSizes(slot->Questions[static_cast<std::size_t>(q)], q, DirOfPath(storedPath), pictures,
                          result);
    return result;
}

} // namespace

TestCheck CheckTestFile(const std::string& storedPath, const CipherKey& key) {
    std::optional<TextReader> file;
    try {
        file.emplace(TextReader::Open(storedPath));
    } catch (const AppError& error) {
        // The file failed to open, so the result is an empty summary, a single whole-test fault
        // with the open error, and no warnings.
        return TestCheck{{}, {{0, error.Text()}}, {}};
    }
    return CheckTestContent(std::move(*file), storedPath, key);
}

TestCheck CheckTest(const TestSlot& test, const std::string& storedPath, const CipherKey& key) {
    std::vector<std::string> lines;
    try {
        lines = TestFileLines(test);
    } catch (const AppError& error) {
        return TestCheck{{}, {{0, error.Text()}}, {}};
    }
    // The test is written and enciphered in memory and then read back, so any fault the writer or
    // the reader would meet shows up here.
    return CheckTestContent(TextReader(EncipheredTestFile(lines, key)), storedPath, key);
}
