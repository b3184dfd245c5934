/*
 * Checks one test file by loading it with the server's own LoadTest into slot 1 of a fresh
 * TestStore, while a PictureLibrary collects the picture references. It then adds the checks the
 * loader leaves out. A failed load ends the check with a single fault, built from the
 * TestReadFault the loader filled. Otherwise the summary comes first. Then follow the theme and
 * setting blocks, the wire texts and match keys of each question, and a second pass over the raw
 * lines for DIFFICULTY keys. Last, the pictures are loaded, and each missing file becomes a fault.
 */
#include "testcheck.h"

#include "apperror.h"
#include "cp1251.h"
#include "intconv.h"
#include "picturelibrary.h"
#include "settingline.h"
#include "storedpath.h"
#include "testfile.h"
#include "textreader.h"

#include <array>
#include <memory>

namespace {

Utf8Text Num(int32_t value) {
    return Utf8Text::Number(value);
}

Utf8Text QuestionPrefix(int32_t q) {
    return "вопрос " + Num(q) + ": ";
}

// TimeType 0, 1 and 2 are described, and TimeNum is read as minutes for 1 and as seconds for 2.
// Any other type is shown as its raw number.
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

// Both setting blocks and questions are numbered from 1, so index 0 of Setts and of Questions is
// never read here.
Utf8Text Summary(const TestSlot& slot, int32_t pictureReferences) {
    const Tsetting& settings = slot.Settings;
    Utf8Text text = "Тема: " + Cp1251ToUtf8(slot.TestTheme) + "\n";
    text += "Блоки настроек: " + Num(settings.SCount) + " (по умолчанию " + Num(settings.SDefault) + ")\n";
    for (int32_t b = 1; b <= settings.SCount; ++b) {
        const TTestSett& block = settings.Setts[static_cast<std::size_t>(b)];
        text += "  " + Num(b) + ". " + Cp1251ToUtf8(block.Name) + " (оценок: " + Num(block.Ball) + "; " +
                TimeRule(block) + ")\n";
    }
    // A kind from Choice to Ordering is used directly as its index into kinds; every other kind is
    // counted in the last slot.
    std::array<int32_t, 5> kinds{}; // choice, typed, matching, ordering, other
    for (int32_t q = 1; q <= slot.QuestionCount; ++q) {
        const int32_t kind = slot.Questions[static_cast<std::size_t>(q)].Kind;
        const bool known = kind >= QuestionKind::Choice && kind <= QuestionKind::Ordering;
        ++kinds[known ? static_cast<std::size_t>(kind) : 4];
    }
    text += "Вопросы: " + Num(slot.QuestionCount) + " (выбор: " + Num(kinds[0]) + ", ввод: " + Num(kinds[1]) +
            ", соответствие: " + Num(kinds[2]) + ", порядок: " + Num(kinds[3]) +
            ", другие: " + Num(kinds[4]) + ")\n";
    text += "Ссылки на рисунки: " + Num(pictureReferences) + "\n";
    return text;
}

// Fields travel to the station separated by '|' without escaping, one message per line.
void CheckWireText(const std::string& text, const Utf8Text& where, std::vector<Utf8Text>& faults) {
    // CR and LF are rejected as well, since each message travels as one line.
    if (text.find_first_of("|\r\n") != std::string::npos)
        faults.push_back(where + "знак «|» или перевод строки в тексте, который уходит на станцию: «" +
                         Cp1251ToUtf8(text) + "»");
}

// Items are numbered from 1 to count; slots beyond count are not examined.
void CheckItems(const TQuestion::Items& items, int32_t count, const Utf8Text& where,
                std::vector<Utf8Text>& faults) {
    for (int32_t i = 1; i <= count; ++i)
        CheckWireText(items[static_cast<std::size_t>(i)], where, faults);
}

void CheckQuestion(const TQuestion& question, int32_t q, TestCheck& result) {
    const Utf8Text where = QuestionPrefix(q);
    for (const std::string& line : question.TextLines)
        CheckWireText(line, where, result.faults);
    CheckWireText(question.Picture, where, result.faults);
    // For typed questions, only the text lines and picture above are checked.
    switch (question.Kind) {
    case QuestionKind::Choice:
    case QuestionKind::Ordering:
        CheckItems(question.Answers, question.AnswerCount, where, result.faults);
        break;
    case QuestionKind::Typed:
        break;
    case QuestionKind::Matching:
        CheckWireText(question.LeftCaption, where, result.faults);
        CheckWireText(question.RightCaption, where, result.faults);
        CheckItems(question.Answers, question.LeftCount, where, result.faults);
        CheckItems(question.RightItems, question.RightCount, where, result.faults);
        // Each left item's key must name an existing right item. With RightCount 3, a key of 0 or
        // 4 leaves that item with no correct answer, and each such item is a separate fault.
        for (int32_t i = 1; i <= question.LeftCount; ++i) {
            const int32_t right = question.MatchKey[static_cast<std::size_t>(i)];
            if (right < 1 || right > question.RightCount)
                result.faults.push_back(where + "левому элементу " + Num(i) + " сопоставлен правый элемент " +
                                        Num(right) + ", а правых элементов " + Num(question.RightCount) +
                                        ": верного ответа нет");
        }
        break;
    // An unknown kind is only a warning, because the test still loads and runs.
    default:
        result.warnings.push_back(where + "вид " + Num(question.Kind) +
                                  " станция не показывает, любой ответ на него неверен");
        break;
    }
}

// StrToIntStrict throws on anything that is not a whole number, such as "" or "3a", and that
// counts as a mismatch.
bool HoldsNumber(const std::string& text, int32_t expected) {
    try {
        return StrToIntStrict(text) == expected;
    } catch (const AppError&) {
        return false;
    }
}

// The results protocol takes the n-th line keyed DIFFICULTY after the setting blocks as the difficulty
// of question n, so each question needs exactly one such line, its second.
void CheckDifficultyKeys(const std::string& path, const CipherKey& key, const TestSlot& slot,
                         std::vector<Utf8Text>& faults) {
    // Reopens the file and reads the raw deciphered lines, independently of what LoadTest kept.
    TextReader file = TextReader::Open(path);
    // For example, 2 setting blocks give 4 + 16 = 20 lines that are skipped before questions are
    // looked for.
    const int32_t headerLines = 4 + 8 * slot.Settings.SCount;
    for (int32_t i = 0; i < headerLines; ++i)
        ReadCryptedLine(file, key);
    int32_t q = 0;
    while (!file.AtEnd()) {
        const SettingLine line = SplitSettingLine(ReadCryptedLine(file, key));
        // Lines with any other key are passed over, so only the order of DIFFICULTY lines matters.
        if (line.key != "DIFFICULTY")
            continue;
        ++q;
        // The first extra line, or the first value that differs from the loaded difficulty, is
        // reported, and the scan stops, so this check yields at most one fault.
        if (q > slot.QuestionCount ||
            !HoldsNumber(line.value, slot.Questions[static_cast<std::size_t>(q)].Difficulty)) {
            faults.push_back("строка " + Num(file.LineNumber()) +
                             ": протокол результатов примет эту строку за сложность вопроса " + Num(q));
            return;
        }
    }
    // Fewer lines than questions names the first question left without one: with 5 questions and 3
    // lines found, it is question 4.
    if (q < slot.QuestionCount)
        faults.push_back(QuestionPrefix(q + 1) +
                         "строка сложности без ключа DIFFICULTY, протокол результатов её не найдёт");
}

} // namespace

TestCheck CheckTestFile(const std::string& storedPath, const CipherKey& key) {
    TestCheck result;
    const auto store = std::make_unique<TestStore>();
    PictureLibrary pictures;
    TestReadFault fault;
    // The loader gets the key, the picture collector, a callback that ignores what it is passed,
    // and the fault record it fills before throwing.
    const TestReadContext context{key, &pictures, [](const std::string&) {}, &fault};
    try {
        LoadTest(*store, 1, storedPath, context);
    } catch (const AppError&) {
        result.faults.push_back(DescribeTestFault(fault));
        return result;
    }
    const TestSlot& slot = (*store)[1];
    // The summary is built before the checks, so a test with faults still gets one.
    result.summary = Summary(slot, pictures.PictureCount());

    const Tsetting& settings = slot.Settings;
    CheckWireText(slot.TestTheme, "тема: ", result.faults);
    // SDefault is checked only when at least one block exists.
    if (settings.SCount < 1)
        result.faults.push_back("нет ни одного блока настроек");
    else if (settings.SDefault < 1 || settings.SDefault > settings.SCount)
        result.faults.push_back("SDEFAULT=" + Num(settings.SDefault) + ": блока с таким номером нет");
    if (slot.QuestionCount < 1)
        result.faults.push_back("в тесте нет вопросов");
    for (int32_t q = 1; q <= slot.QuestionCount; ++q)
        CheckQuestion(slot.Questions[static_cast<std::size_t>(q)], q, result);
    CheckDifficultyKeys(storedPath, key, slot, result.faults);
    // LoadPictures returns the stored paths of picture files it could not find, and each is shown
    // in native form.
    for (const std::string& missing : pictures.LoadPictures())
        result.faults.push_back("нет файла рисунка " + Utf8Text::FromUtf8(StoredToNative(missing)));
    return result;
}
