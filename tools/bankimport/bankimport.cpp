/*
 * Turns a question bank in Moodle XML, GIFT or Aiken into one test with a single setting block
 * built from the import options, and writes the test enciphered, with its pictures beside it.
 * DetectBankFormat guesses the format, and ImportBank checks the options, reads the bank and feeds
 * each question in bank order to a TestBuilder. TestBuilder skips questions it cannot carry,
 * converts text to Windows-1251, and turns pictures into GIF files with numbered names, one file
 * per distinct picture. It collects every change and omission as a problem. WriteImportedTest then
 * stores the GIF files and the test file.
 */
#include "bankimport.h"

#include "apperror.h"
#include "bank.h"
#include "cp1251.h"
#include "filetexts.h"
#include "gifpicture.h"
#include "htmltext.h"
#include "settingline.h"
#include "storedpath.h"
#include "testwriter.h"
#include "typedkey.h"

#include <QRegularExpression>
#include <QStringDecoder>

#include <map>
#include <memory>

namespace {

// Renders an integer as text for joining into messages.
Utf8Text Num(long long value) {
    return Utf8Text::Number(value);
}

// GIFT and Aiken files come in UTF-8, or from an older Windows in its Cyrillic code page.
QString DecodeText(const QByteArray& content) {
    // The whole content is decoded as UTF-8 first. If the decoder reports any error, all of it is
    // decoded again as Windows-1251; the two are never mixed within a file.
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8(content);
    return utf8.hasError() ? Cp1251ToQString(content.toStdString()) : text;
}

// The Moodle reader gets the raw bytes, while GIFT and Aiken get text decoded here. A value
// outside the three formats gives an empty bank.
Bank ReadBank(const QByteArray& content, BankFormat format) {
    switch (format) {
    case BankFormat::Moodle:
        return ReadMoodleXml(content);
    case BankFormat::Gift:
        return ReadGift(DecodeText(content));
    case BankFormat::Aiken:
        return ReadAiken(DecodeText(content));
    }
    return Bank();
}

// Runs before the bank is read, so bad options fail before any work is done. Thresholds may stay
// level but never fall: for "70,50", 50 < 70, so the error names 50. The grade count, thresholds +
// 1, must not exceed Limits::MaxGrades. The time must be at least 1 only when a time limit is set.
void CheckOptions(const ImportOptions& options) {
    if (options.points < 1)
        throw AppError("баллов за вопрос должно быть не меньше 1");
    if (options.thresholds.size() + 1 > static_cast<std::size_t>(Limits::MaxGrades))
        throw AppError("оценок не больше " + Num(Limits::MaxGrades) +
                       ", а порогов должно быть на одну меньше");
    int32_t previous = 0;
    for (const int32_t threshold : options.thresholds) {
        if (threshold < previous || threshold > 100)
            throw AppError("пороги оценок растут от 0 до 100 %: " + Num(threshold) + " не подходит");
        previous = threshold;
    }
    if (options.timeType != 0 && options.timeNum < 1)
        throw AppError("время должно быть не меньше 1");
}

// Type 1 is minutes for the whole test, type 2 is seconds per question, and any other value means
// no limit.
Utf8Text TimeRuleName(const ImportOptions& options) {
    switch (options.timeType) {
    case 1:
        return Num(options.timeNum) + " мин на весь тест";
    case 2:
        return Num(options.timeNum) + " с на каждый вопрос";
    default:
        return "без ограничения времени";
    }
}

// Builds the test's only setting block. Ball is the threshold count plus one; for example,
// --grades 60 gives Ball 2, Sist[1] = 0 and Sist[2] = 60. EachType is filled from index 1 to
// DifficultyLevels with the same points. TimeNum is zeroed when there is no limit, whatever the
// option says.
TTestSett SettingBlock(const ImportOptions& options) {
    TTestSett block;
    block.Ball = static_cast<int32_t>(options.thresholds.size()) + 1;
    block.Name = ToCp1251("Оценок: " + Num(block.Ball) + ", " + TimeRuleName(options));
    for (std::size_t d = 1; d <= Limits::DifficultyLevels; ++d)
        block.EachType[d] = options.points;
    block.Sist[1] = 0;
    for (std::size_t g = 0; g < options.thresholds.size(); ++g)
        block.Sist[g + 2] = options.thresholds[g];
    block.TimeType = options.timeType;
    block.TimeNum = options.timeType == 0 ? 0 : options.timeNum;
    return block;
}

// "1 вопрос", "2 вопроса", "5 вопросов".
Utf8Text Questions(long long count) {
    const long long tens = count % 100;
    const long long ones = count % 10;
    const char* word = tens >= 11 && tens <= 14 ? "вопросов"
                       : ones == 1              ? "вопрос"
                       : ones >= 2 && ones <= 4 ? "вопроса"
                                                : "вопросов";
    return Num(count) + " " + word;
}

// "3, 5–9": numbers in rising order as runs.
Utf8Text Runs(const std::vector<int>& numbers) {
    Utf8Text text;
    for (std::size_t i = 0; i < numbers.size();) {
        std::size_t last = i;
        while (last + 1 < numbers.size() && numbers[last + 1] == numbers[last] + 1)
            ++last;
        text += Utf8Text(i == 0 ? "" : ", ") + Num(numbers[i]) +
                (last == i ? Utf8Text() : Utf8Text(last == i + 1 ? ", " : "–") + Num(numbers[last]));
        i = last + 1;
    }
    return text;
}

// Collects the test, its pictures and its problems, question by question. Finish must be called
// last, since it moves the result out.
class TestBuilder {
  public:
    // Slot 0 of Questions is filled before any question is pushed, so pushed questions sit from
    // index 1, like the 1-based item arrays below.
    explicit TestBuilder(const ImportOptions& options) : m_options(options) {
        TestSlot& test = m_result.test;
        test.Settings.SCount = 1;
        test.Settings.SDefault = 1;
        test.Settings.Setts[1] = SettingBlock(options);
        test.Questions.resize(1);
    }

    // Checks run in a fixed order: blank choice variants are dropped first, so that the variant
    // checks see what remains; then come the reasons not to carry; then letters missing from
    // Windows-1251, which skip the question silently; then the typed key. A question left out is
    // reported with problem number 0. Notes on a carried question are tagged with its number in
    // the test.
    void Add(BankQuestion question, int number, const Bank& bank) {
        using Kind = BankQuestion::Kind;
        const Utf8Text name = question.name.isEmpty() ? Utf8Text() : " «" + Utf8Text(question.name) + "»";
        ++m_result.bankQuestions;
        if (m_category.isEmpty())
            m_category = question.category;
        QString why = DropBlankVariants(question);
        if (why.isEmpty())
            why = WhyNotCarried(question);
        if (why.isEmpty() && LosesLetters(question)) {
            m_lostLetters.push_back(number); // told once for all of them
            return;
        }
        QStringList notes = question.notes;
        QString typedKey;
        if (why.isEmpty() && question.kind == Kind::Typed)
            why = ChooseTypedKey(question, typedKey, notes);
        TQuestion built;
        FileTexts texts;
        if (why.isEmpty()) {
            const std::size_t picturesBefore = m_result.pictures.size();
            built = Question(question, typedKey, bank, texts, notes);
            // Building may already have stored pictures for this question, so they are taken back
            // before it is left out.
            if (built.TextLines.empty() && built.HasPicture == 0) {
                why = "отвечать не на что: у вопроса нет ни текста, ни рисунка в файле";
                ForgetPictures(picturesBefore);
            }
        }
        if (!why.isEmpty()) {
            m_result.problems.push_back(
                ImportProblem{0, "вопрос " + Num(number) + " банка" + name + ": не перенесён: " + why});
            return;
        }
        TestSlot& test = m_result.test;
        // Numbers questions in the test consecutively, counting only those carried over.
        const int32_t q = ++test.QuestionCount;
        test.Questions.push_back(std::move(built));
        // Comes after every Convert call for this question, so the converter's notes cover all of
        // its text.
        texts.Notes(notes);
        const Utf8Text label = "вопрос " + Num(number) + " банка, " + Num(q) + " в тесте" + name;
        for (const QString& note : notes)
            m_result.problems.push_back(ImportProblem{q, label + ": " + note});
    }

    // The theme comes from the option first, then from the first category met in the bank, then
    // from fallbackTheme. The lost-letter questions share one problem. For 21 of them, 21 % 10 ==
    // 1 and 21 % 100 != 11, so the verb is singular; for 11 it is plural.
    ImportedTest Finish() {
        QString theme = m_options.theme;
        if (theme.isEmpty())
            theme = m_category.isEmpty() ? m_options.fallbackTheme : m_category;
        FileTexts texts;
        m_result.test.TestTheme = texts.Convert(OneLine(PlainLines(theme)));
        QStringList notes;
        texts.Notes(notes);
        for (const QString& note : notes)
            m_result.problems.push_back(ImportProblem{0, "тема: " + Utf8Text(note)});
        if (!m_lostLetters.empty()) {
            const std::size_t count = m_lostLetters.size();
            const bool singular = count % 10 == 1 && count % 100 != 11; // "21 вопрос не перенесён"
            m_result.problems.push_back(
                ImportProblem{0, Questions(static_cast<long long>(count)) + " банка " +
                                     (singular ? "не перенесён" : "не перенесены") +
                                     ": буквы, которых нет в кодировке Windows-1251 (" +
                                     (count == 1 ? "вопрос " : "вопросы ") + Runs(m_lostLetters) + ")"});
        }
        return std::move(m_result);
    }

  private:
    // A variant of neither text nor picture is dropped, as Moodle drops it; said where it was a right one.
    static QString DropBlankVariants(BankQuestion& question) {
        if (question.kind != BankQuestion::Kind::Choice)
            return QString();
        bool blankRight = false;
        bool right = false;
        std::vector<BankItem> items;
        std::vector<bool> marks;
        for (std::size_t i = 0; i < question.items.size(); ++i) {
            const bool isRight = i < question.right.size() && question.right[i];
            if (question.items[i].text.trimmed().isEmpty() && question.items[i].picture.isEmpty()) {
                blankRight = blankRight || isRight;
                continue;
            }
            right = right || isRight;
            items.push_back(std::move(question.items[i]));
            marks.push_back(isRight);
        }
        question.items = std::move(items);
        question.right = std::move(marks);
        if (blankRight && !right)
            return "верный вариант пустой: отметить нечего";
        if (blankRight)
            question.notes << "пустой вариант, отмеченный верным, отброшен";
        return QString();
    }

    // Gives an empty string when the question can go into the test. Once QuestionCount reaches
    // MaxQuestions, every later question is refused. For matching, only the larger side is checked
    // against MaxItems.
    QString WhyNotCarried(const BankQuestion& question) const {
        using Kind = BankQuestion::Kind;
        const auto tooMany = [](std::size_t count, const char* what) {
            return count > static_cast<std::size_t>(Limits::MaxItems)
                       ? QString::fromUtf8(what) + ": " + QString::number(count) +
                             ", а в тесте их не больше " + QString::number(Limits::MaxItems)
                       : QString();
        };
        if (question.kind == Kind::NotCarried)
            return question.whyNotCarried;
        if (m_result.test.QuestionCount == Limits::MaxQuestions)
            return "в тесте не больше " + QString::number(Limits::MaxQuestions) + " вопросов";
        switch (question.kind) {
        case Kind::Choice:
            if (question.items.empty())
                return "нет вариантов ответа";
            if (std::find(question.right.begin(), question.right.end(), true) == question.right.end())
                return "ни один вариант не отмечен верным";
            return tooMany(question.items.size(), "вариантов");
        case Kind::Typed:
            return question.accepted.isEmpty() ? "нет верного ответа" : QString();
        case Kind::Matching:
            if (question.items.empty())
                return "нет ни одной пары";
            return question.items.size() > question.rightItems.size()
                       ? tooMany(question.items.size(), "левых элементов")
                       : tooMany(question.rightItems.size(), "правых элементов");
        case Kind::Ordering:
            if (question.items.size() < 2)
                return "для порядка нужно хотя бы два элемента";
            return tooMany(question.items.size(), "элементов");
        default:
            return QString();
        }
    }

    // The name of the picture file for a picture of the bank; empty, with a note, when it is no picture.
    std::string PictureName(const QString& key, const Bank& bank, QStringList& notes) {
        const auto file = bank.files.find(key);
        const QByteArray source = file == bank.files.end() ? QByteArray() : file->second;
        if (const auto known = m_pictureNames.find(source); known != m_pictureNames.end())
            return known->second;
        QByteArray gif;
        try {
            gif = PictureAsGif(source);
        } catch (const AppError& error) {
            notes << "рисунок «" + key.section('/', 1) + "»: " + error.Text().ToQString();
            return std::string();
        }
        if (gif.isEmpty()) {
            notes << "рисунок «" + key.section('/', 1) +
                         "» не читается (ни PNG, ни JPEG, ни GIF), он не перенесён";
            return std::string();
        }
        std::string name =
            m_options.pictureStem + "_" + std::to_string(m_result.pictures.size() + 1) + ".gif";
        m_result.pictures.push_back(ImportedPicture{name, gif});
        m_pictureNames.emplace(source, name);
        return name;
    }

    // Fills the 1-based arrays. An item with a picture gets mark 1 and the GIF file name as its
    // text. An item whose picture could not be converted falls back to its own text.
    void Items(const std::vector<BankItem>& items, const Bank& bank, TQuestion::Items& texts,
               TQuestion::Numbers& marks, FileTexts& converter, QStringList& notes) {
        for (std::size_t i = 0; i < items.size(); ++i) {
            const std::string picture =
                items[i].picture.isEmpty() ? std::string() : PictureName(items[i].picture, bank, notes);
            marks[i + 1] = picture.empty() ? 0 : 1;
            texts[i + 1] = picture.empty() ? converter.Convert(items[i].text) : picture;
        }
    }

    // A question left out after its pictures were made: they are not written.
    void ForgetPictures(std::size_t from) {
        for (std::size_t i = from; i < m_result.pictures.size(); ++i)
            std::erase_if(m_pictureNames,
                          [&](const auto& known) { return known.second == m_result.pictures[i].name; });
        m_result.pictures.resize(from);
    }

    // Calls the free function ::LosesLetters on the question text, on both item lists and on the
    // accepted answers. The name and the picture keys are not checked.
    static bool LosesLetters(const BankQuestion& question) {
        const auto any = [](const std::vector<BankItem>& items) {
            return std::any_of(items.begin(), items.end(),
                               [](const BankItem& item) { return ::LosesLetters(item.text); });
        };
        return std::any_of(question.text.begin(), question.text.end(),
                           [](const QString& line) { return ::LosesLetters(line); }) ||
               any(question.items) || any(question.rightItems) ||
               std::any_of(question.accepted.begin(), question.accepted.end(),
                           [](const QString& answer) { return ::LosesLetters(answer); });
    }

    // Items are 1-based throughout. Ordering items come in their right order, so the key is 1, 2,
    // 3 and so on. A match index i becomes MatchKey i + 1. A NotCarried question gets only its
    // text and picture.
    TQuestion Question(const BankQuestion& question, const QString& typedKey, const Bank& bank,
                       FileTexts& texts, QStringList& notes) {
        using Kind = BankQuestion::Kind;
        TQuestion result;
        for (const QString& line : question.text)
            result.TextLines.push_back(texts.Convert(line));
        if (!question.picture.isEmpty()) {
            result.Picture = PictureName(question.picture, bank, notes);
            result.HasPicture = result.Picture.empty() ? 0 : 1;
        }
        const auto count = [](const std::vector<BankItem>& items) {
            return static_cast<int32_t>(items.size());
        };
        switch (question.kind) {
        case Kind::Choice:
            result.Kind = QuestionKind::Choice;
            result.AnswerCount = count(question.items);
            Items(question.items, bank, result.Answers, result.AnswerMark, texts, notes);
            for (std::size_t i = 0; i < question.right.size(); ++i)
                result.Correct[i + 1] = question.right[i] ? 1 : 0;
            break;
        case Kind::Typed:
            result.Kind = QuestionKind::Typed;
            result.TypedAnswer = texts.Convert(typedKey);
            break;
        case Kind::Matching:
            result.Kind = QuestionKind::Matching;
            result.LeftCount = count(question.items);
            result.RightCount = count(question.rightItems);
            Items(question.items, bank, result.Answers, result.AnswerMark, texts, notes);
            Items(question.rightItems, bank, result.RightItems, result.RightMark, texts, notes);
            for (std::size_t i = 0; i < question.match.size(); ++i)
                result.MatchKey[i + 1] = question.match[i] + 1;
            break;
        case Kind::Ordering:
            result.Kind = QuestionKind::Ordering;
            result.AnswerCount = count(question.items);
            Items(question.items, bank, result.Answers, result.AnswerMark, texts, notes);
            for (int32_t i = 1; i <= result.AnswerCount; ++i)
                result.OrderKey[static_cast<std::size_t>(i)] = i;
            break;
        case Kind::NotCarried:
            break;
        }
        return result;
    }

    const ImportOptions& m_options;
    ImportedTest m_result;
    QString m_category;
    std::map<QByteArray, std::string> m_pictureNames; // by the bank's bytes: a picture used twice is one file
    std::vector<int> m_lostLetters;                   // the bank's questions left out for letters 1251 lacks
};

} // namespace

// Only the first 1024 bytes, without a UTF-8 byte-order mark, decide XML: a leading '<' means
// Moodle. Aiken is chosen only when the whole decoded text has no '{' and has a line such as
// "ANSWER: B". Anything else is read as GIFT.
BankFormat DetectBankFormat(const QByteArray& content) {
    QByteArray start = content.left(1024);
    if (start.startsWith("\xEF\xBB\xBF"))
        start.remove(0, 3);
    if (start.trimmed().startsWith('<'))
        return BankFormat::Moodle;
    static const QRegularExpression answerLine(QStringLiteral("^\\s*ANSWER\\s*:\\s*[A-Za-z]\\s*$"),
                                               QRegularExpression::MultilineOption |
                                                   QRegularExpression::CaseInsensitiveOption);
    const QString text = DecodeText(content);
    if (!text.contains('{') && answerLine.match(text).hasMatch())
        return BankFormat::Aiken;
    return BankFormat::Gift;
}

// Questions are numbered from 1 in bank order. Those numbers, not the numbers in the test, appear
// in the problems of left-out questions.
ImportedTest ImportBank(const QByteArray& content, BankFormat format, const ImportOptions& options) {
    CheckOptions(options);
    const Bank bank = ReadBank(content, format);
    TestBuilder builder(options);
    int number = 0;
    for (const BankQuestion& question : bank.questions)
        builder.Add(question, ++number, bank);
    return builder.Finish();
}

// Each picture goes into the test's directory, joined with a backslash, and the enciphered test is
// written after all of them.
void WriteImportedTest(const ImportedTest& imported, const std::string& storedTestPath,
                       const CipherKey& key) {
    for (const ImportedPicture& picture : imported.pictures)
        WriteFileBytes(DirOfPath(storedTestPath) + '\\' + picture.name, picture.gif.toStdString());
    WriteFileBytes(storedTestPath, EncipheredTestFile(TestFileLines(imported.test), key));
}
