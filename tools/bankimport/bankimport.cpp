#include "bankimport.h"

#include "apperror.h"
#include "bank.h"
#include "cp1251.h"
#include "gifpicture.h"
#include "htmltext.h"
#include "settingline.h"
#include "storedpath.h"
#include "testwriter.h"

#include <QRegularExpression>
#include <QStringDecoder>

#include <map>
#include <memory>

namespace {

Utf8Text Num(long long value) {
    return Utf8Text::Number(value);
}

// GIFT and Aiken files come in UTF-8, or from an older Windows in its Cyrillic code page.
QString DecodeText(const QByteArray& content) {
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8(content);
    return utf8.hasError() ? Cp1251ToQString(content.toStdString()) : text;
}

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

// Texts in Windows-1251 as the station gets them; what could not be carried as it is, is noted.
class FileTexts {
  public:
    std::string Convert(const QString& text) {
        // A control character means nothing on a station, and the reader would trim it off an end.
        QString carried = text;
        for (QChar& c : carried) {
            if (c.category() == QChar::Other_Control)
                c = ' ';
        }
        carried = carried.simplified();
        if (carried.contains('|')) {
            m_bar = true;
            carried.replace('|', QChar(0x00A6));
        }
        bool ok = true;
        std::string bytes = QStringToCp1251(carried, &ok);
        if (!ok) {
            for (const char32_t c : carried.toUcs4()) {
                const QString one = QString::fromUcs4(&c, 1);
                bool known = true;
                QStringToCp1251(one, &known);
                if (!known && !m_missing.contains(one))
                    m_missing << one;
            }
        }
        return bytes;
    }

    void Notes(QStringList& notes) const {
        if (m_bar)
            notes << "знак «|» заменён на «¦»: «|» разделяет поля, когда вопрос идёт на станцию";
        if (!m_missing.isEmpty())
            notes << "в кодировке Windows-1251 нет символов «" + m_missing.join("», «") +
                         "», они заменены на «?»";
    }

  private:
    bool m_bar = false;
    QStringList m_missing;
};

class TestBuilder {
  public:
    explicit TestBuilder(const ImportOptions& options) : m_options(options) {
        TestSlot& test = m_result.test;
        test.Settings.SCount = 1;
        test.Settings.SDefault = 1;
        test.Settings.Setts[1] = SettingBlock(options);
        test.Questions.resize(1);
    }

    void Add(const BankQuestion& question, int number, const Bank& bank) {
        const Utf8Text label = "вопрос " + Num(number) +
                               (question.name.isEmpty() ? Utf8Text() : " «" + Utf8Text(question.name) + "»");
        if (m_category.isEmpty())
            m_category = question.category;
        const QString why = WhyNotCarried(question);
        if (!why.isEmpty()) {
            m_result.problems.push_back(ImportProblem{0, label + ": не перенесён: " + why});
            return;
        }
        TestSlot& test = m_result.test;
        const int32_t q = ++test.QuestionCount;
        FileTexts texts;
        QStringList notes = question.notes;
        test.Questions.push_back(Question(question, bank, texts, notes));
        texts.Notes(notes);
        for (const QString& note : notes)
            m_result.problems.push_back(ImportProblem{q, label + ": " + note});
    }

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
        return std::move(m_result);
    }

  private:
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

    void Items(const std::vector<BankItem>& items, const Bank& bank, TQuestion::Items& texts,
               TQuestion::Numbers& marks, FileTexts& converter, QStringList& notes) {
        for (std::size_t i = 0; i < items.size(); ++i) {
            const std::string picture =
                items[i].picture.isEmpty() ? std::string() : PictureName(items[i].picture, bank, notes);
            marks[i + 1] = picture.empty() ? 0 : 1;
            texts[i + 1] = picture.empty() ? converter.Convert(items[i].text) : picture;
        }
    }

    void TypedKey(const BankQuestion& question, TQuestion& result, FileTexts& texts, QStringList& notes) {
        result.TypedAnswer = texts.Convert(question.accepted.front());
        const std::string key = UpCaseCyrText(TrimBlanks(result.TypedAnswer));
        QStringList others;
        for (qsizetype i = 1; i < question.accepted.size(); ++i) {
            FileTexts ignored;
            if (UpCaseCyrText(TrimBlanks(ignored.Convert(question.accepted[i]))) != key &&
                !others.contains(question.accepted[i]))
                others << question.accepted[i];
        }
        if (!others.isEmpty())
            notes << "ответ вводится один: принят «" + question.accepted.front() + "», не перенесены «" +
                         others.join("», «") + "»";
        if (question.caseMatters)
            notes << "регистр букв при проверке не учитывается";
        if (question.accepted.front().contains(','))
            notes << "ответ с запятой не будет засчитан: сервер делит ответ ученика по запятым на попытки";
        if (question.accepted.front().contains('*'))
            notes << "знак «*» сравнивается как обычный знак, а не как любые символы";
    }

    TQuestion Question(const BankQuestion& question, const Bank& bank, FileTexts& texts, QStringList& notes) {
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
            TypedKey(question, result, texts, notes);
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
};

} // namespace

std::optional<BankFormat> BankFormatNamed(const QString& name) {
    if (name == QLatin1String("moodle"))
        return BankFormat::Moodle;
    if (name == QLatin1String("gift"))
        return BankFormat::Gift;
    if (name == QLatin1String("aiken"))
        return BankFormat::Aiken;
    return std::nullopt;
}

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

bool ParseThresholds(const QString& text, std::vector<int32_t>& thresholds) {
    thresholds.clear();
    if (text.trimmed().isEmpty())
        return true; // one grade
    for (const QString& item : text.split(',')) {
        bool ok = false;
        const int value = item.trimmed().toInt(&ok);
        if (!ok)
            return false;
        thresholds.push_back(value);
    }
    return true;
}

bool ParseTimeRule(const QString& text, int32_t& timeType, int32_t& timeNum) {
    if (text == QLatin1String("none")) {
        timeType = 0;
        timeNum = 0;
        return true;
    }
    static const QRegularExpression rule(QStringLiteral("^(test|question):([0-9]{1,6})$"));
    const QRegularExpressionMatch match = rule.match(text);
    if (!match.hasMatch())
        return false;
    timeType = match.captured(1) == QLatin1String("test") ? 1 : 2;
    timeNum = match.captured(2).toInt();
    return true;
}

std::string PictureStem(const QString& baseName) {
    // Russian letters in Latin ones, so that tests named in Russian get pictures named apart.
    static const char* const latin[] = {"a",  "b",  "v",  "g",    "d", "e", "zh", "z", "i",  "y", "k",
                                        "l",  "m",  "n",  "o",    "p", "r", "s",  "t", "u",  "f", "kh",
                                        "ts", "ch", "sh", "shch", "",  "y", "",   "e", "yu", "ya"};
    std::string stem;
    for (const QChar c : baseName) {
        const char16_t lower = c.toLower().unicode();
        if (c.unicode() < 0x80 && (c.isLetterOrNumber() || c == '-' || c == '_'))
            stem += static_cast<char>(c.unicode());
        else if (lower >= u'а' && lower <= u'я')
            stem += latin[lower - u'а'];
        else if (lower == u'ё')
            stem += "yo";
        else if (c.isSpace())
            stem += '_';
    }
    return stem.empty() || stem.find_first_not_of('_') == std::string::npos ? "picture" : stem;
}

ImportedTest ImportBank(const QByteArray& content, BankFormat format, const ImportOptions& options) {
    CheckOptions(options);
    const Bank bank = ReadBank(content, format);
    TestBuilder builder(options);
    int number = 0;
    for (const BankQuestion& question : bank.questions)
        builder.Add(question, ++number, bank);
    return builder.Finish();
}

void WriteImportedTest(const ImportedTest& imported, const std::string& storedTestPath,
                       const CipherKey& key) {
    for (const ImportedPicture& picture : imported.pictures)
        WriteFileBytes(DirOfPath(storedTestPath) + '\\' + picture.name, picture.gif.toStdString());
    WriteFileBytes(storedTestPath, EncipheredTestFile(TestFileLines(imported.test), key));
}
