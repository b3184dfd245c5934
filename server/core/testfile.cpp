#include "testfile.h"

#include "apperror.h"
#include "cp1251.h"
#include "intconv.h"
#include "picturelibrary.h"
#include "settingline.h"
#include "textreader.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <optional>
#include <string_view>

namespace {

// The lines of a test file, taken strictly in their order: every line is deciphered and split, and
// only the value is used unless the line's key is checked. A value is a view into the decoded line,
// valid until the next line is read.
class TestLines {
  public:
    TestLines(TextReader& file, const CipherKey& key) : m_file(file), m_key(key) {}

    SettingLineView Next() {
        ReadCryptedLine(m_file, m_key, m_plain);
        return SplitSettingLineInPlace(m_plain);
    }
    void Skip() { m_file.ReadLineView(); } // nothing of the line is used, so it need not be deciphered
    std::string_view Value() { return Next().value; }
    int32_t Int() { return StrToIntStrict(std::string(Value())); }

    // The value when the line's key is the expected one; nothing otherwise.
    std::optional<std::string_view> TryKeyed(std::string_view expected) {
        const SettingLineView line = Next();
        if (line.key != expected)
            return std::nullopt;
        return line.value;
    }

    std::string_view Keyed(std::string_view expected) {
        const std::optional<std::string_view> value = TryKeyed(expected);
        if (!value)
            throw AppError(ErrorText::FileError);
        return *value;
    }

    int32_t KeyedInt(std::string_view expected) { return StrToIntStrict(std::string(Keyed(expected))); }

    bool AtEnd() const { return m_file.AtEnd(); }
    int LineNumber() const { return m_file.LineNumber(); }

  private:
    TextReader& m_file;
    const CipherKey& m_key;
    std::string m_plain; // one buffer for every line of the file
};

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
    question.Kind = 0;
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

constexpr int32_t NoUpperBound = std::numeric_limits<int32_t>::max();

// A number outside what its line means is refused at that line, before it reaches the stations.
int32_t Checked(int32_t value, int32_t low, int32_t high, const Utf8Text& what) {
    if (value < low || value > high)
        throw AppError(what + " " + Utf8Text::Number(value) +
                       (high == NoUpperBound
                            ? " меньше " + Utf8Text::Number(low)
                            : " вне " + Utf8Text::Number(low) + ".." + Utf8Text::Number(high)));
    return value;
}

// A count beyond its capacity is refused at the line that announces it, so no count kept in the
// store ever exceeds the array it indexes, even after a failed load.
int32_t WithinLimit(int32_t count, int32_t least, int limit, const char* what) {
    if (count > limit)
        throw AppError(ErrorText::RangeCheck);
    return Checked(count, least, limit, what);
}

// Registers the pictures of one test file: names are relative to the file's directory.
class PictureSink {
  public:
    PictureSink(PictureLibrary* library, const std::string& testPath)
        : m_library(library), m_path(library ? DirOfPath(testPath) + '\\' : std::string()),
          m_dirLength(m_path.size()) {}

    void Register(std::string_view name) {
        if (!m_library)
            return;
        m_path.resize(m_dirLength); // one buffer for every path of the file
        m_path += name;
        m_library->RegisterPicture(m_path);
    }

  private:
    PictureLibrary* m_library;
    std::string m_path;
    std::size_t m_dirLength;
};

// A marked item: the value's first byte minus '0' is its mark number; above 0 the rest of the value
// names a picture. The rest is not trimmed again, so a blank after the mark stays.
void ReadMarkedItem(TestLines& lines, std::string& text, int32_t& mark, PictureSink& pictures) {
    const std::string_view value = lines.Value();
    if (value.empty())
        throw AppError(ErrorText::RangeCheck);
    mark = static_cast<unsigned char>(value[0]) - '0';
    text.assign(value.substr(1));
    if (mark > 0)
        pictures.Register(text);
}

int32_t ReadMarkedItems(TestLines& lines, TQuestion::Items& texts, TQuestion::Numbers& marks,
                        PictureSink& pictures, const char* what) {
    const int32_t count = WithinLimit(lines.Int(), 0, Limits::MaxItems, what);
    for (int32_t i = 1; i <= count; ++i)
        ReadMarkedItem(lines, texts[static_cast<std::size_t>(i)], marks[static_cast<std::size_t>(i)],
                       pictures);
    return count;
}

void ReadQuestion(TestLines& lines, TQuestion& question, PictureSink& pictures) {
    lines.Skip();
    question.Difficulty = Checked(lines.Int(), 0, Limits::DifficultyLevels - 1, "сложность");
    const int32_t textLines = Checked(lines.Int(), 0, NoUpperBound, "число строк текста вопроса");
    const int announcedAt = lines.LineNumber();
    for (int32_t i = 1; i <= textLines; ++i) {
        // Past the end every line reads as empty: a count that the file does not hold would otherwise
        // fill the question with empty lines for as long as the count lasts.
        if (lines.AtEnd())
            throw AppError("файл кончился на строке " + Utf8Text::Number(i - 1) + " текста вопроса из " +
                           Utf8Text::Number(textLines) + ", объявленных в строке " +
                           Utf8Text::Number(announcedAt));
        question.TextLines.emplace_back(lines.Value());
    }
    question.HasPicture = static_cast<uint8_t>(lines.Int());
    question.Picture = lines.Value();
    if (question.HasPicture != 0)
        pictures.Register(question.Picture);
    question.Kind = lines.Int();

    switch (question.Kind) {
    case QuestionKind::Choice:
        question.AnswerCount =
            ReadMarkedItems(lines, question.Answers, question.AnswerMark, pictures, "число ответов");
        for (int32_t i = 1; i <= question.AnswerCount; ++i)
            question.Correct[static_cast<std::size_t>(i)] = static_cast<uint8_t>(lines.Int());
        break;
    case QuestionKind::Typed:
        question.TypedAnswer = lines.Value();
        break;
    case QuestionKind::Matching:
        question.LeftCaption = lines.Value();
        question.RightCaption = lines.Value();
        question.LeftCount =
            ReadMarkedItems(lines, question.Answers, question.AnswerMark, pictures, "число левых элементов");
        question.RightCount = ReadMarkedItems(lines, question.RightItems, question.RightMark, pictures,
                                              "число правых элементов");
        for (int32_t i = 1; i <= question.LeftCount; ++i)
            question.MatchKey[static_cast<std::size_t>(i)] = lines.Int();
        break;
    case QuestionKind::Ordering:
        // Answers are stored in their correct order.
        question.AnswerCount =
            ReadMarkedItems(lines, question.Answers, question.AnswerMark, pictures, "число ответов");
        for (int32_t i = 1; i <= question.AnswerCount; ++i)
            question.OrderKey[static_cast<std::size_t>(i)] = i;
        break;
    default:
        break; // an unknown kind has no lines of its own
    }
}

void ReadBlock(TestLines& lines, TTestSett& block) {
    lines.Skip();
    block.Name = lines.Keyed("NAME");
    std::string weights(lines.Keyed("EACHTYPE"));
    for (std::size_t d = 1; d <= Limits::DifficultyLevels; ++d)
        block.EachType[d] = TakeListInt(weights);
    block.Ball = WithinLimit(lines.KeyedInt("BALL"), 1, Limits::MaxGrades, "BALL: число оценок");
    std::string scale(lines.Keyed("SIST"));
    block.Sist[1] = 0;
    // Each grade needs at least the percentage of the grade below it.
    for (std::size_t g = 2; g <= static_cast<std::size_t>(block.Ball); ++g)
        block.Sist[g] = Checked(TakeListInt(scale), block.Sist[g - 1], 100,
                                "SIST: порог оценки " + Utf8Text::Number(static_cast<long long>(g)));
    block.TimeType = Checked(lines.KeyedInt("TIMETYPE"), 0, 2, "TIMETYPE: правило времени");
    block.TimeNum = Checked(lines.KeyedInt("TIMENUM"), 0, NoUpperBound, "TIMENUM: время");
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
    lines.Keyed("PROGRAMVERSION");
    slot.TestTheme = lines.Keyed("TESTTHEME");
    settings.SCount =
        WithinLimit(lines.KeyedInt("SCOUNT"), 0, Limits::MaxSettingBlocks, "SCOUNT: число блоков настроек");
    // Blocks announced but not reached because of an error must not show the previous test's content.
    for (int32_t b = 1; b <= settings.SCount; ++b)
        settings.Setts[static_cast<std::size_t>(b)] = TTestSett{};
    settings.SDefault = lines.KeyedInt("SDEFAULT");
    for (int32_t b = 1; b <= settings.SCount; ++b)
        ReadBlock(lines, settings.Setts[static_cast<std::size_t>(b)]);
    settings.PassChange = lines.Keyed("PASSCHANGE");
    settings.PassQuit = lines.Keyed("PASSQUIT");
    slot.QuestionCount =
        WithinLimit(lines.KeyedInt("QUESTIONS"), 0, Limits::MaxQuestions, "QUESTIONS: число вопросов");
    slot.Questions.resize(static_cast<std::size_t>(slot.QuestionCount) + 1);
    for (TQuestion& question : slot.Questions)
        Renew(question);
}

void LoadTest(TestStore& store, int slot, const std::string& path, const TestReadContext& context) {
    if (context.faultLine)
        *context.faultLine = 0;
    if (slot < 0 || slot > Limits::MaxTests)
        throw AppError(ErrorText::RangeCheck);
    if (context.reportState)
        context.reportState("Чтение теста");

    TestSlot& target = store[slot];
    TextReader file = TextReader::Open(path);
    try {
        ReadTestHeader(file, context.key, target);
        TestLines lines(file, context.key);
        PictureSink pictures(context.pictures, path);
        for (int32_t q = 1; q <= target.QuestionCount; ++q)
            ReadQuestion(lines, target.Questions[static_cast<std::size_t>(q)], pictures);
    } catch (...) {
        if (context.faultLine)
            *context.faultLine = file.LineNumber();
        throw;
    }
}

std::string ReadTestTheme(const std::string& path, const CipherKey& key) {
    TextReader file = TextReader::Open(path);
    TestLines lines(file, key);
    while (!file.AtEnd()) {
        if (const std::optional<std::string_view> theme = lines.TryKeyed("TESTTHEME"))
            return std::string(*theme);
    }
    return ToCp1251("Ошибка в тесте!!!");
}

int32_t SettingBlockCount(const std::string& path, const CipherKey& key) {
    auto slot = std::make_unique<TestSlot>();
    TextReader file = TextReader::Open(path);
    ReadTestHeader(file, key, *slot);
    return slot->Settings.SCount;
}

int32_t ReadDefaultSetting(const std::string& path, const CipherKey& key, bool& headerError) {
    headerError = false;
    TextReader file = TextReader::Open(path);
    TestLines lines(file, key);
    std::optional<std::string_view> value;
    for (const char* expected : {"PROGRAMVERSION", "TESTTHEME", "SCOUNT", "SDEFAULT"}) {
        value = lines.TryKeyed(expected);
        if (!value) {
            headerError = true;
            return 1;
        }
    }
    return StrToIntStrict(std::string(*value));
}
