#include "testfile.h"

#include "apperror.h"
#include "cp1251.h"
#include "intconv.h"
#include "picturelibrary.h"
#include "settingline.h"
#include "storedpath.h"
#include "textreader.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <string_view>

namespace {

// An error of a test line: what() is the reader's own text ("Ошибка в файле", a conversion error,
// "Range check error"), the detail says what the line should have held and what it held.
class TestLineError : public AppError {
  public:
    TestLineError(const Utf8Text& error, Utf8Text detail) : AppError(error), m_detail(std::move(detail)) {}
    const Utf8Text& Detail() const { return m_detail; }

  private:
    Utf8Text m_detail;
};

Utf8Text Quoted(std::string_view bytes) {
    return "«" + Cp1251ToUtf8(std::string(bytes)) + "»";
}

// The lines of a test file, taken strictly in their order: every line is deciphered and split, and
// only the value is used unless the line's key is checked. A value is a view into the decoded line,
// valid until the next line is read.
class TestLines {
  public:
    TestLines(TextReader& file, const CipherKey& key) : m_file(file), m_key(key) {}

    SettingLineView Next() {
        m_pastEnd = m_file.AtEnd();
        ReadCryptedLine(m_file, m_key, m_plain);
        return SplitSettingLineInPlace(m_plain);
    }
    void Skip() { // nothing of the line is used, so it need not be deciphered
        m_pastEnd = m_file.AtEnd();
        m_file.ReadLineView();
    }
    std::string_view Value() { return Next().value; }

    // what names the number for the author ("число ответов"), item the answer or item it belongs to.
    int32_t Int(const char* what, int32_t item = 0) { return ToInt(Value(), what, item); }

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
            Fail(ErrorText::FileError,
                 "ожидалась строка " + Utf8Text::FromUtf8(std::string(expected)) + "=…" + InBlock() +
                     (m_pastEnd ? Utf8Text(", а файл кончился") : ", а в файле " + Quoted(m_plain)));
        return *value;
    }

    int32_t KeyedInt(const char* expected) { return ToInt(Keyed(expected), expected, 0); }

    // A list of integers separated by commas, `count` of them, as `what` needs them.
    template <typename Store>
    void List(std::string_view expected, int32_t count, const char* what, Store store) {
        std::string list(Keyed(expected));
        const std::string given = list;
        for (int32_t i = 1; i <= count; ++i) {
            try {
                store(i, TakeListInt(list));
            } catch (const TestLineError&) {
                throw;
            } catch (const AppError& error) {
                Fail(error.Text(), Utf8Text::FromUtf8(std::string(expected)) +
                                       ": нужно целых чисел через запятую: " + Utf8Text::Number(count) +
                                       " (" + what + "), а указано " + Quoted(given) + InBlock());
            }
        }
    }

    // A number outside what its line means is refused at that line, before it reaches the stations.
    int32_t Checked(int32_t value, int32_t low, int32_t high, const Utf8Text& what) {
        if (value < low || value > high) {
            const Utf8Text error =
                what + " " + Utf8Text::Number(value) +
                (high == NoUpperBound ? " меньше " + Utf8Text::Number(low)
                                      : " вне " + Utf8Text::Number(low) + ".." + Utf8Text::Number(high));
            Fail(error, error + InBlock());
        }
        return value;
    }

    // A count beyond its capacity is refused at the line that announces it, so no count kept in the
    // store ever exceeds the array it indexes, even after a failed load.
    int32_t WithinLimit(int32_t count, int32_t least, int limit, const char* what) {
        if (count > limit)
            Fail(ErrorText::RangeCheck, Utf8Text(what) + " " + Utf8Text::Number(count) +
                                            " больше наибольшего " + Utf8Text::Number(limit) + InBlock());
        return Checked(count, least, limit, what);
    }

    [[noreturn]] void Fail(const Utf8Text& error, Utf8Text detail) {
        throw TestLineError(error, std::move(detail));
    }

    bool PastEnd() const { return m_pastEnd; }
    bool AtEnd() const { return m_file.AtEnd(); }
    int LineNumber() const { return m_file.LineNumber(); }
    void SetBlock(int32_t block) { m_block = block; }

    static constexpr int32_t NoUpperBound = std::numeric_limits<int32_t>::max();

  private:
    int32_t ToInt(std::string_view value, const char* what, int32_t item) {
        try {
            return StrToIntStrict(std::string(value));
        } catch (const AppError& error) {
            Utf8Text expected = "ожидалось целое число: " + Utf8Text(what);
            if (item > 0)
                expected += " " + Utf8Text::Number(item);
            Fail(error.Text(),
                 expected + InBlock() +
                     (m_pastEnd ? Utf8Text(", а файл кончился") : ", а указано " + Quoted(value)));
        }
    }

    Utf8Text InBlock() const {
        return m_block > 0 ? " (блок настроек " + Utf8Text::Number(m_block) + ")" : Utf8Text();
    }

    TextReader& m_file;
    const CipherKey& m_key;
    std::string m_plain; // one buffer for every line of the file
    bool m_pastEnd = false;
    int32_t m_block = 0; // the setting block being read, 0 outside the blocks
};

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

// A marked item: the value's first byte minus '0' is its mark number; above 0 the rest of the value
// names a picture. The rest is not trimmed again, so a blank after the mark stays.
void ReadMarkedItem(TestLines& lines, std::string& text, int32_t& mark, PictureSink& pictures,
                    const char* what, int32_t item) {
    const std::string_view value = lines.Value();
    if (value.empty())
        lines.Fail(ErrorText::RangeCheck, Utf8Text(what) + " " + Utf8Text::Number(item) +
                                              (lines.PastEnd() ? Utf8Text(": файл кончился")
                                                               : ": пустая строка, а нужна метка (0 — текст, "
                                                                 "1..9 — рисунок) и текст"));
    mark = static_cast<unsigned char>(value[0]) - '0';
    text.assign(value.substr(1));
    if (mark > 0)
        pictures.Register(text);
}

int32_t ReadMarkedItems(TestLines& lines, TQuestion::Items& texts, TQuestion::Numbers& marks,
                        PictureSink& pictures, const char* count, const char* item) {
    const int32_t n = lines.WithinLimit(lines.Int(count), 0, Limits::MaxItems, count);
    for (int32_t i = 1; i <= n; ++i)
        ReadMarkedItem(lines, texts[static_cast<std::size_t>(i)], marks[static_cast<std::size_t>(i)],
                       pictures, item, i);
    return n;
}

void ReadQuestion(TestLines& lines, TQuestion& question, PictureSink& pictures) {
    lines.Skip();
    question.Difficulty = lines.Checked(lines.Int("сложность (строка DIFFICULTY=0..4)"), 0,
                                        Limits::DifficultyLevels - 1, "сложность");
    const int32_t textLines = lines.Checked(lines.Int("число строк текста вопроса"), 0,
                                            TestLines::NoUpperBound, "число строк текста вопроса");
    const int announcedAt = lines.LineNumber();
    for (int32_t i = 1; i <= textLines; ++i) {
        // Past the end every line reads as empty: a count that the file does not hold would otherwise
        // fill the question with empty lines for as long as the count lasts.
        if (lines.AtEnd()) {
            const Utf8Text error = "файл кончился на строке " + Utf8Text::Number(i - 1) +
                                   " текста вопроса из " + Utf8Text::Number(textLines) +
                                   ", объявленных в строке " + Utf8Text::Number(announcedAt);
            lines.Fail(error, error);
        }
        question.TextLines.emplace_back(lines.Value());
    }
    question.HasPicture =
        static_cast<uint8_t>(lines.Int("признак рисунка (0 — без рисунка, 1 — с рисунком)"));
    question.Picture = lines.Value();
    if (question.HasPicture != 0)
        pictures.Register(question.Picture);
    question.Kind = KindNumber(lines.Int("вид вопроса (0 — выбор, 1 — ввод, 2 — соответствие, 3 — порядок)"));
    const std::optional<QuestionKind> kind = question.Kind.Known();
    if (!kind)
        return; // a number that names no kind has no lines of its own
    switch (*kind) {
    case QuestionKind::Choice:
        question.AnswerCount =
            ReadMarkedItems(lines, question.Answers, question.AnswerMark, pictures, "число ответов", "ответ");
        for (int32_t i = 1; i <= question.AnswerCount; ++i)
            question.Correct[static_cast<std::size_t>(i)] =
                static_cast<uint8_t>(lines.Int("верность ответа (1 — отметить, 0 — нет)", i));
        break;
    case QuestionKind::Typed:
        question.TypedAnswer = lines.Value();
        break;
    case QuestionKind::Matching:
        question.LeftCaption = lines.Value();
        question.RightCaption = lines.Value();
        question.LeftCount = ReadMarkedItems(lines, question.Answers, question.AnswerMark, pictures,
                                             "число левых элементов", "левый элемент");
        question.RightCount = ReadMarkedItems(lines, question.RightItems, question.RightMark, pictures,
                                              "число правых элементов", "правый элемент");
        for (int32_t i = 1; i <= question.LeftCount; ++i)
            question.MatchKey[static_cast<std::size_t>(i)] =
                lines.Int("номер правого элемента для левого элемента", i);
        break;
    case QuestionKind::Ordering:
        // Answers are stored in their correct order.
        question.AnswerCount =
            ReadMarkedItems(lines, question.Answers, question.AnswerMark, pictures, "число ответов", "ответ");
        for (int32_t i = 1; i <= question.AnswerCount; ++i)
            question.OrderKey[static_cast<std::size_t>(i)] = i;
        break;
    }
}

void ReadBlock(TestLines& lines, TTestSett& block) {
    lines.Skip();
    block.Name = lines.Keyed("NAME");
    lines.List("EACHTYPE", Limits::DifficultyLevels, "веса вопросов сложности 0..4",
               [&block](int32_t d, int32_t weight) { block.EachType[static_cast<std::size_t>(d)] = weight; });
    block.Ball = lines.WithinLimit(lines.KeyedInt("BALL"), 1, Limits::MaxGrades, "BALL: число оценок");
    block.Sist[1] = 0;
    // Each grade needs at least the percentage of the grade below it.
    lines.List("SIST", block.Ball - 1, "наименьшие проценты оценок 2, 3 …", [&](int32_t i, int32_t percent) {
        const auto g = static_cast<std::size_t>(i) + 1;
        block.Sist[g] = lines.Checked(percent, block.Sist[g - 1], 100,
                                      "SIST: порог оценки " + Utf8Text::Number(static_cast<long long>(g)));
    });
    block.TimeType = lines.Checked(lines.KeyedInt("TIMETYPE"), 0, 2, "TIMETYPE: правило времени");
    block.TimeNum = lines.Checked(lines.KeyedInt("TIMENUM"), 0, TestLines::NoUpperBound, "TIMENUM: время");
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
    settings.SCount = lines.WithinLimit(lines.KeyedInt("SCOUNT"), 0, Limits::MaxSettingBlocks,
                                        "SCOUNT: число блоков настроек");
    // Blocks announced but not reached because of an error must not show the previous test's content.
    for (int32_t b = 1; b <= settings.SCount; ++b)
        settings.Setts[static_cast<std::size_t>(b)] = TTestSett{};
    settings.SDefault = lines.KeyedInt("SDEFAULT");
    for (int32_t b = 1; b <= settings.SCount; ++b) {
        lines.SetBlock(b);
        ReadBlock(lines, settings.Setts[static_cast<std::size_t>(b)]);
    }
    lines.SetBlock(0);
    settings.PassChange = lines.Keyed("PASSCHANGE");
    settings.PassQuit = lines.Keyed("PASSQUIT");
    slot.QuestionCount =
        lines.WithinLimit(lines.KeyedInt("QUESTIONS"), 0, Limits::MaxQuestions, "QUESTIONS: число вопросов");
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
    if (context.fault)
        *context.fault = TestReadFault{};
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
    TestLines lines(file, context.key);
    int32_t q = 0;
    int questionStart = 0; // the line that opens question q
    try {
        ReadTestHeader(file, context.key, target);
        PictureSink pictures(context.pictures, path);
        for (q = 1; q <= target.QuestionCount; ++q) {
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
    for (const char* expected : {"PROGRAMVERSION", "TESTTHEME", "SCOUNT", "SDEFAULT"}) {
        value = lines.TryKeyed(expected);
        if (!value) {
            headerError = true;
            return 1;
        }
    }
    return AboutFile(DisplayPath(path), [&] { return StrToIntStrict(std::string(*value)); });
}
