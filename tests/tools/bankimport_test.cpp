/*
 * Tests the import of question banks in Moodle XML, GIFT and Aiken form into a test of the
 * station's own kind. Most cases go the whole way: ImportBank builds the test and its GIF
 * pictures, ImportedAndRead writes them beside an enciphered .tst file and loads that file as the
 * server would, and Described turns each loaded question back into one comparable line. The
 * problems the import reports are compared text by text and in order. Further tests check the
 * settings block made from ImportOptions, option limits, format detection, parsing of option texts
 * and the GIF conversion of pictures.
 */
#include "apperror.h"
#include "bankimport.h"
#include "cp1251.h"
#include "fakeserver.h"
#include "gifpicture.h"
#include "picturelibrary.h"
#include "storedpath.h"
#include "testfile.h"
#include "testwriter.h"

#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

// A solid RGB32 picture of the given size, so a size seen after import traces back to the picture
// that was embedded.
QImage Filled(int width, int height, QColor colour) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

QString Base64(const QImage& image, const char* format) {
    return QString::fromLatin1(EncodeImage(image, format).toBase64());
}

// A question as one line: its kind, text, picture and items, pictures shown by their size.
class Described {
  public:
    // The directory is in stored form, with backslash separators, as Picture joins it with a
    // backslash.
    explicit Described(const std::string& dir) : m_dir(dir) {}

    // The question text lines are joined with " / ", and the picture's size goes after them. Items
    // are then listed after the kind's word. For example a choice question shows "+" before each
    // correct item and "-" before each other. A matching question shows each left item with ">"
    // and the number of its right item, then ";" and the right items. All arrays are read from
    // index 1 up to their count.
    std::string Question(const TQuestion& q) const {
        std::string text;
        for (const std::string& line : q.TextLines)
            text += (text.empty() ? "" : " / ") + Cp1251ToUtf8(line).Utf8();
        if (q.HasPicture)
            text += " " + Picture(q.Picture);
        // A kind the enum does not know is shown by its number alone, without text or items.
        const std::optional<QuestionKind> kind = q.Kind.Known();
        if (!kind)
            return "вид " + std::to_string(q.Kind.Number());
        switch (*kind) {
        case QuestionKind::Choice: {
            std::string items;
            // Answers, Correct and AnswerMark are indexed together from 1 to AnswerCount.
            for (int i = 1; i <= q.AnswerCount; ++i)
                items += std::string(" ") + (q.Correct[i] ? "+" : "-") + Item(q.Answers[i], q.AnswerMark[i]);
            return "выбор: " + text + " :" + items;
        }
        case QuestionKind::Typed:
            return "ввод: " + text + " = " + Cp1251ToUtf8(q.TypedAnswer).Utf8();
        case QuestionKind::Matching: {
            std::string pairs;
            // MatchKey[i] is the index in RightItems of the item that left item i is paired with,
            // so two left items may share one right item.
            for (int i = 1; i <= q.LeftCount; ++i)
                pairs += " " + Item(q.Answers[i], q.AnswerMark[i]) + ">" + std::to_string(q.MatchKey[i]);
            std::string rights;
            for (int j = 1; j <= q.RightCount; ++j)
                rights += " " + Item(q.RightItems[j], q.RightMark[j]);
            return "пары: " + text + " :" + pairs + " ;" + rights;
        }
        case QuestionKind::Ordering: {
            std::string items;
            for (int i = 1; i <= q.AnswerCount; ++i)
                items += " " + Item(q.Answers[i], q.AnswerMark[i]);
            return "порядок: " + text + " :" + items;
        }
        }
        // Each listed kind returns inside the switch; only a value that the switch does not list
        // gets this far.
        NoSuchKind();
    }

  private:
    // A positive mark means the item's text is the name of a picture file, shown by its size, not
    // as text.
    std::string Item(const std::string& text, int32_t mark) const {
        return mark > 0 ? Picture(text) : Cp1251ToUtf8(text).Utf8();
    }
    // A picture as the station would get it: a GIF file beside the test, shown by its size.
    std::string Picture(const std::string& name) const {
        // When a file is missing or is not a GIF, a bracketed note replaces the size, so a picture
        // lost on the way fails the comparison with a readable line rather than an exception.
        std::string bytes;
        if (!ReadFileBytes(m_dir + '\\' + name, bytes))
            return "[нет файла " + name + "]";
        // Only a file that starts with the GIF signature counts; a PNG or JPEG copied through
        // unchanged is reported as such.
        if (!bytes.starts_with("GIF8"))
            return "[не GIF " + name + "]";
        const QImage image = QImage::fromData(QByteArray::fromStdString(bytes), "GIF");
        return "[" + std::to_string(image.width()) + "x" + std::to_string(image.height()) + "]";
    }

    // The directory the test and its pictures were written to, in stored form.
    std::string m_dir;
};

// One parameterised case: a bank in one format, the question lines expected after reading it back,
// and the problems expected in order.
struct ImportCase {
    const char* name;
    BankFormat format;
    QString bank;
    std::vector<std::string> questions; // as Described shows them, read back by the server's reader
    std::vector<std::string> problems;  // the texts of the problems, in order
};

// Lets gtest print a failing case by its name instead of dumping its fields.
void PrintTo(const ImportCase& c, std::ostream* out) {
    *out << c.name;
}

// Imports, writes the test and its pictures as tsttool does, and reads the test back as the server.
struct ImportedAndRead {
    // The temporary directory holds the pictures and bank.tst, and is removed with the object, so
    // the files live as long as the result.
    QTemporaryDir dir;
    ImportedTest imported;
    // The store is held by pointer, and the test is loaded into it at slot 1.
    std::unique_ptr<TestStore> store = std::make_unique<TestStore>();
    std::vector<std::string> missingPictures;

    // The options are taken by value. Their picture stem is set to "bank" and their fallback theme
    // to "Файл", so every case names its pictures the same way. TestFileLines turns the test into
    // lines, and EncipheredTestFile enciphers them with the built-in key. LoadTest must then use
    // that same key. The PictureLibrary collects the pictures the test names while it is read, and
    // LoadPictures then returns those it could not load.
    ImportedAndRead(const QByteArray& bank, BankFormat format, ImportOptions options = {}) {
        options.pictureStem = "bank";
        options.fallbackTheme = "Файл";
        imported = ImportBank(bank, format, options);
        // The temporary path is turned to stored form, because the file names below are joined
        // with backslashes.
        const std::string testDir = NativeToStored(dir.path().toStdString());
        for (const ImportedPicture& picture : imported.pictures)
            WriteFileBytes(testDir + "\\" + picture.name, picture.gif.toStdString());
        const std::string path = testDir + "\\bank.tst";
        WriteFileBytes(path, EncipheredTestFile(TestFileLines(imported.test), CipherKey::BuiltIn()));
        PictureLibrary pictures;
        // The test goes into slot 1, the slot that Test() reads.
        LoadTest(*store, 1, path, TestReadContext{CipherKey::BuiltIn(), &pictures, {}, nullptr});
        missingPictures = pictures.LoadPictures();
    }

    // Slot 1 of the store, filled by LoadTest in the constructor.
    const TestSlot& Test() const { return (*store)[1]; }

    // Questions are described from the test as loaded back, not from the imported object, so
    // anything lost in writing or reading shows up here.
    std::vector<std::string> Questions() const {
        const Described describe(NativeToStored(dir.path().toStdString()));
        std::vector<std::string> lines;
        for (int q = 1; q <= Test().QuestionCount; ++q)
            lines.push_back(describe.Question(Test().Questions[static_cast<std::size_t>(q)]));
        return lines;
    }

    // Only the texts are compared; any other field of an ImportProblem is not checked here.
    std::vector<std::string> Problems() const {
        std::vector<std::string> texts;
        for (const ImportProblem& problem : imported.problems)
            texts.push_back(problem.text.Utf8());
        return texts;
    }
};

// Wraps question elements in a UTF-8 XML declaration and a <quiz> element.
QString Moodle(const QString& questions) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<quiz>\n" + questions + "\n</quiz>\n";
}

QString MoodleQuestion(const QString& type, const QString& name, const QString& text, const QString& rest) {
    return "<question type=\"" + type + "\"><name><text>" + name +
           "</text></name><questiontext format=\"html\"><text><![CDATA[" + text +
           "]]></text></questiontext>" + rest + "</question>\n";
}

// An answer with the given fraction in percent and its text in CDATA, so HTML in it is passed as
// text to the importer.
QString Answer(int fraction, const QString& text) {
    return "<answer fraction=\"" + QString::number(fraction) + "\" format=\"html\"><text><![CDATA[" + text +
           "]]></text></answer>";
}

// These are built once at namespace scope. The import turns them into GIFs, which show as [40x20]
// and [16x8] in the expected lines.
const QString Png40x20 = Base64(Filled(40, 20, Qt::red), "PNG");
const QString Jpeg16x8 = Base64(Filled(16, 8, Qt::blue), "JPG");

// Each ImportCase runs as its own test, named by its name field.
class Import : public ::testing::TestWithParam<ImportCase> {};

// The bank is stored as a QString in each case and passed to the import as UTF-8 bytes.
TEST_P(Import, ReadsBackAsTheServerReadsIt) {
    const ImportCase& c = GetParam();
    const ImportedAndRead result(c.bank.toUtf8(), c.format);
    EXPECT_EQ(result.Questions(), c.questions);
    EXPECT_EQ(result.Problems(), c.problems);
    EXPECT_TRUE(result.missingPictures.empty());
}

// Worked examples from the cases. In "MoodleKinds" a single-answer question keeps Москва at 100,
// and Питер's 50 is dropped with a problem. The shortanswer question keeps one answer, Париж. It
// names Paris as not carried, but not ПАРИЖ, and reports that case is not checked. In the matching
// question the subquestion with empty text gives Берлин as a right item with no pair, and РСФСР
// points to Москва, number 1, like Россия. The ordering answers come out in the order of their
// fractions 1, 2, 3. Question numbers in problems count from the first question, not from the
// category element.
INSTANTIATE_TEST_SUITE_P(
    Banks, Import,
    ::testing::Values(
        ImportCase{
            "MoodleKinds",
            BankFormat::Moodle,
            Moodle(MoodleQuestion("multichoice", "Один", "Столица России?",
                                  "<single>true</single>" + Answer(100, "Москва") + Answer(50, "Питер") +
                                      Answer(0, "Казань")) +
                   MoodleQuestion("multichoice", "Несколько", "Реки России?",
                                  "<single>false</single>" + Answer(50, "Волга") + Answer(50, "Обь") +
                                      Answer(-100, "Нил")) +
                   MoodleQuestion("truefalse", "ВН", "Земля плоская.",
                                  Answer(0, "true") + Answer(100, "false")) +
                   MoodleQuestion("shortanswer", "Кратко", "Столица Франции?",
                                  "<usecase>1</usecase>" + Answer(50, "Paris") + Answer(100, "Париж") +
                                      Answer(100, "ПАРИЖ") + Answer(0, "Лион")) +
                   MoodleQuestion(
                       "matching", "Пары", "Соедините.",
                       "<subquestion format=\"html\"><text>Россия</text><answer><text>Москва</text>"
                       "</answer></subquestion><subquestion format=\"html\"><text>Беларусь</text>"
                       "<answer><text>Минск</text></answer></subquestion><subquestion format=\"html\">"
                       "<text></text><answer><text>Берлин</text></answer></subquestion>"
                       "<subquestion format=\"html\"><text>РСФСР</text><answer><text>Москва</text>"
                       "</answer></subquestion>") +
                   MoodleQuestion("ordering", "Порядок", "По возрастанию.",
                                  Answer(2, "два") + Answer(3, "три") + Answer(1, "один")) +
                   MoodleQuestion("numerical", "Точно", "2+2?",
                                  Answer(100, "4") +
                                      "<units><unit><unit_name>шт</unit_name></unit></units>")),
            {"выбор: Столица России? : +Москва -Питер -Казань", "выбор: Реки России? : +Волга +Обь -Нил",
             "выбор: Земля плоская. : -Верно +Неверно", "ввод: Столица Франции? = Париж",
             "пары: Соедините. : Россия>1 Беларусь>2 РСФСР>1 ; Москва Минск Берлин",
             "порядок: По возрастанию. : один два три", "ввод: 2+2? = 4"},
            {"вопрос 1 банка, 1 в тесте «Один»: частичный балл ответа «Питер» не переносится: этот ответ "
             "неверен",
             "вопрос 4 банка, 4 в тесте «Кратко»: ответ вводится один: принят «Париж», не перенесены «Paris»",
             "вопрос 4 банка, 4 в тесте «Кратко»: регистр букв при проверке не учитывается",
             "вопрос 7 банка, 7 в тесте «Точно»: единицы измерения не переносятся: ответ — одно число"}},
        ImportCase{
            "MoodleNotCarried",
            BankFormat::Moodle,
            Moodle("<question type=\"category\"><category><text>$course$/top</text></category></question>" +
                   MoodleQuestion("essay", "Сочинение", "Напишите.", "") +
                   MoodleQuestion(
                       "numerical", "Пи", "Число пи?",
                       "<answer fraction=\"100\"><text>3.14</text><tolerance>0.01</tolerance></answer>") +
                   MoodleQuestion("multianswer", "Пропуски", "{1:SHORTANSWER:=a}", "") +
                   MoodleQuestion("calculatedsimple", "Формула", "{a}+{b}", "") +
                   MoodleQuestion("description", "Вводная", "Прочтите.", "") +
                   MoodleQuestion("ddwtos", "Перетащи", "[[1]]", "") +
                   MoodleQuestion("multichoice", "Без верного", "?", Answer(0, "а") + Answer(0, "б")) +
                   MoodleQuestion("multichoice", "Много", "?",
                                  [] {
                                      // Twelve answers with only the first one correct: one more
                                      // than the eleven a choice question holds, so the question
                                      // is left out.
                                      QString answers;
                                      for (int i = 1; i <= 12; ++i)
                                          answers += Answer(i == 1 ? 100 : 0, QString::number(i));
                                      return answers;
                                  }()) +
                   MoodleQuestion("shortanswer", "Годен", "Да?", Answer(100, "да"))),
            {"ввод: Да? = да"},
            {"вопрос 1 банка «Сочинение»: не перенесён: эссе: ответ проверяет преподаватель",
             "вопрос 2 банка «Пи»: не перенесён: числовой ответ с допуском: сервер сравнивает ответ как "
             "текст",
             "вопрос 3 банка «Пропуски»: не перенесён: вопрос с вложенными ответами (cloze): в одном вопросе "
             "несколько "
             "ответов",
             "вопрос 4 банка «Формула»: не перенесён: вычисляемый вопрос: числа в нём меняются при каждом "
             "показе",
             "вопрос 5 банка «Вводная»: не перенесён: описание без вопроса: отвечать не на что",
             "вопрос 6 банка «Перетащи»: не перенесён: перетаскивание и выбор пропусков станция не "
             "показывает",
             "вопрос 7 банка «Без верного»: не перенесён: ни один вариант не отмечен верным",
             "вопрос 8 банка «Много»: не перенесён: вариантов: 12, а в тесте их не больше 11"}},
        ImportCase{
            "MoodlePictures",
            BankFormat::Moodle,
            Moodle(
                MoodleQuestion(
                    "multichoice", "Флаг",
                    "<p>Чей флаг?</p><img src=\"@@PLUGINFILE@@/red%20flag.png\">"
                    "<img src=\"@@PLUGINFILE@@/red%20flag.png\">",
                    "<single>true</single>" + Answer(100, "Россия") +
                        "<answer fraction=\"0\" format=\"html\"><text><![CDATA[<img "
                        "src=\"@@PLUGINFILE@@/b.jpg\">]]></text><file name=\"b.jpg\" path=\"/\" "
                        "encoding=\"base64\">" +
                        Jpeg16x8 +
                        "</file></answer>" + Answer(0, "Текст <img src=\"http://example.org/x.png\">") +
                        "<answer fraction=\"0\"><text>Синий &lt;img src=\"@@PLUGINFILE@@/b.jpg\"&gt;"
                        "</text><file name=\"b.jpg\" encoding=\"base64\">" +
                        Jpeg16x8 + "</file></answer>")
                    .replace("]]></text></questiontext>",
                             "]]></text><file name=\"red flag.png\" path=\"/\" encoding=\"base64\">" +
                                 Png40x20 + "</file></questiontext>") +
                "<question type=\"shortanswer\"><name><text>Старый</text></name><questiontext "
                "format=\"html\"><text>Что это?</text></questiontext><image>old.png</image><image_base64>" +
                Png40x20 + "</image_base64>" + Answer(100, "флаг") + "</question>" +
                MoodleQuestion("shortanswer", "Битый",
                               "Где рисунок? <img src=\"@@PLUGINFILE@@/bad.png\"><img "
                               "src=\"@@PLUGINFILE@@/none.png\">",
                               Answer(100, "нет"))
                    .replace(
                        "]]></text></questiontext>",
                        "]]></text><file name=\"bad.png\" encoding=\"base64\">AAAA</file></questiontext>")),
            {"выбор: Чей флаг? [40x20] : +Россия -[16x8] -Текст -Синий", "ввод: Что это? [40x20] = флаг",
             "ввод: Где рисунок? = нет"},
            {"вопрос 1 банка, 1 в тесте «Флаг»: рисунок по ссылке «http://example.org/x.png» не встроен в "
             "файл, он не "
             "перенесён",
             "вопрос 1 банка, 1 в тесте «Флаг»: рисунок в ответе «Синий» не перенесён: ответ — либо текст, "
             "либо рисунок",
             "вопрос 1 банка, 1 в тесте «Флаг»: у вопроса один рисунок: перенесён первый из 2",
             "вопрос 3 банка, 3 в тесте «Битый»: рисунка «none.png» нет в файле, он не перенесён",
             "вопрос 3 банка, 3 в тесте «Битый»: рисунок «bad.png» не читается (ни PNG, ни JPEG, ни GIF), он "
             "не перенесён"}},
        ImportCase{"MoodleHtmlAndCharacters",
                   BankFormat::Moodle,
                   Moodle(MoodleQuestion(
                              "multichoice", "Текст",
                              "<p>Первая&nbsp;строка<br/>вторая   <b>жирная</b></p><ul><li>а &lt; б"
                              "</li><li>x&#178; &amp; &#x2264; y</li></ul><script>skip()</script>",
                              "<single>true</single>" + Answer(100, "<p>да | нет</p>") + Answer(0, "≈ 3")) +
                          "<question type=\"truefalse\"><name><text>Простой</text></name><questiontext "
                          "format=\"plain_text\"><text>a &lt;b&gt; c\n  вторая </text></questiontext>" +
                          Answer(100, "true") + Answer(0, "false") + "</question>"),
                   {"выбор: Первая строка / вторая жирная / а < б / x? & ? y : +да ¦ нет -? 3",
                    "выбор: a <b> c / вторая : +Верно -Неверно"},
                   {"вопрос 1 банка, 1 в тесте «Текст»: знак «|» заменён на «¦»: «|» разделяет поля, когда "
                    "вопрос идёт на станцию",
                    "вопрос 1 банка, 1 в тесте «Текст»: в кодировке Windows-1251 нет символов «²» (U+00B2), "
                    "«≤» (U+2264), "
                    "«≈» (U+2248), каждый заменён на «?»"}},
        ImportCase{"GiftKinds",
                   BankFormat::Gift,
                   "// комментарий\n$CATEGORY: $course$/Города\n\n"
                   "::Один::Столица России — {=Москва ~Питер#нет ~%50%Казань}\n\n"
                   "::Несколько::Реки\nРоссии? {~%50%Волга ~%50%Обь ~%-100%Нил}\n\n"
                   "Земля круглая.{TRUE#верно}\n\n"
                   "::Кратко::Столица {=Париж =%50%Paris =ПАРИЖ} Франции.\n\n"
                   "::Пары::Соедините. {=Россия -> Москва =Беларусь -> Минск = -> Берлин}\n\n"
                   "::Число::2+2={#4}\n\n"
                   "::Экраны::[html]<b>Знаки</b> \\{ \\} \\= \\~ \\# \\: {=a\\=b ~c}\n",
                   {"выбор: Столица России — : +Москва -Питер -Казань",
                    "выбор: Реки / России? : +Волга +Обь -Нил", "выбор: Земля круглая. : +Верно -Неверно",
                    "ввод: Столица ... Франции. = Париж",
                    "пары: Соедините. : Россия>1 Беларусь>2 ; Москва Минск Берлин", "ввод: 2+2= = 4",
                    "выбор: Знаки { } = ~ # : : +a=b -c"},
                   {"вопрос 1 банка, 1 в тесте «Один»: частичный балл ответа «Казань» не переносится: этот "
                    "ответ неверен",
                    "вопрос 4 банка, 4 в тесте «Кратко»: ответ вводится один: принят «Париж», не перенесены "
                    "«Paris»"}},
        ImportCase{
            "GiftNotCarried",
            BankFormat::Gift,
            "::Эссе::Напишите {}\n\n::Пи::Пи? {#3.14:0.01}\n\n::Диапазон::{#1..5}\n\n"
            "Просто текст без ответов\n\n::Без верного::? {~а ~б}\n\n::Годен::Да? {=да}\n",
            {"ввод: Да? = да"},
            {"вопрос 1 банка «Эссе»: не перенесён: эссе: ответ проверяет преподаватель",
             "вопрос 2 банка «Пи»: не перенесён: числовой ответ с допуском или диапазоном: сервер сравнивает "
             "ответ как текст",
             "вопрос 3 банка «Диапазон»: не перенесён: числовой ответ с допуском или диапазоном: сервер "
             "сравнивает ответ как текст",
             "вопрос 4 банка «Просто текст без ответов»: не перенесён: нет ответов в фигурных скобках: "
             "описание "
             "без вопроса",
             "вопрос 5 банка «Без верного»: не перенесён: ни один вариант не отмечен верным"}},
        ImportCase{
            "Aiken",
            BankFormat::Aiken,
            "Сколько будет 2+2?\nA. 3\nB) 4\nC. 5\nANSWER: B\n\nСтолица Италии?\nA. Рим\nB. Милан\n"
            "ANSWER: C\nКакой цвет у неба?\nA. синий\nB. зелёный\n\nКто написал «Онегина»?\nA. Пушкин\n"
            "B. Лермонтов\nanswer: a\n",
            {"выбор: Сколько будет 2+2? : -3 +4 -5", "выбор: Кто написал «Онегина»? : +Пушкин -Лермонтов"},
            {"вопрос 2 банка «Столица Италии?»: не перенесён: в строке ANSWER буква C, а такого варианта нет",
             "вопрос 3 банка «Какой цвет у неба?»: не перенесён: нет строки «ANSWER: буква» после "
             "вариантов"}}),
    [](const ::testing::TestParamInfo<ImportCase>& info) { return std::string(info.param.name); });

// With no options the test gets one settings block, which is also the default, and the fallback
// theme "Файл". Its five grades have lower bounds of 0, 0, 50, 70 and 85 percent in Sist[1..5],
// and each EachType entry is 1 point. In the second part one threshold, 60, makes two grades, with
// Sist[2] set to 60. The block name then reports 45 seconds per question, from timeType 2. A theme
// option wins over the $CATEGORY line, and when that option is empty the last part of the category
// path, "Числа", becomes the theme.
TEST(ImportBank, MakesTheSettingBlockAndThemeOfItsOptions) {
    const QByteArray gift = "::a::2+2? {=4}\n";
    ImportOptions options;
    const ImportedAndRead defaults(gift, BankFormat::Gift);
    const TTestSett& block = defaults.Test().Settings.Setts[1];
    EXPECT_EQ(defaults.Test().Settings.SCount, 1);
    EXPECT_EQ(defaults.Test().Settings.SDefault, 1);
    EXPECT_EQ(Cp1251ToUtf8(defaults.Test().TestTheme), Utf8Text("Файл"));
    EXPECT_EQ(Cp1251ToUtf8(block.Name), Utf8Text("Оценок: 5, без ограничения времени"));
    EXPECT_EQ(block.Ball, 5);
    EXPECT_EQ(std::vector<int32_t>(block.Sist.begin() + 1, block.Sist.begin() + 6),
              (std::vector<int32_t>{0, 0, 50, 70, 85}));
    EXPECT_EQ(std::vector<int32_t>(block.EachType.begin() + 1, block.EachType.end()),
              (std::vector<int32_t>{1, 1, 1, 1, 1}));
    EXPECT_EQ(block.TimeType, 0);

    // The options object is reused, so these values carry into the third import; only the theme is
    // cleared there.
    options.points = 3;
    options.thresholds = {60};
    options.timeType = 2;
    options.timeNum = 45;
    options.theme = "Арифметика";
    const ImportedAndRead chosen("$CATEGORY: Категория\n\n" + gift, BankFormat::Gift, options);
    const TTestSett& pass = chosen.Test().Settings.Setts[1];
    EXPECT_EQ(Cp1251ToUtf8(chosen.Test().TestTheme), Utf8Text("Арифметика"));
    EXPECT_EQ(Cp1251ToUtf8(pass.Name), Utf8Text("Оценок: 2, 45 с на каждый вопрос"));
    EXPECT_EQ(pass.Ball, 2);
    EXPECT_EQ(pass.Sist[2], 60);
    EXPECT_EQ(pass.EachType[1], 3);
    EXPECT_EQ(pass.TimeType, 2);
    EXPECT_EQ(pass.TimeNum, 45);

    options.theme.clear();
    const ImportedAndRead categorised("$CATEGORY: $course$/Числа\n\n" + gift, BankFormat::Gift, options);
    EXPECT_EQ(Cp1251ToUtf8(categorised.Test().TestTheme), Utf8Text("Числа"));
}

// Each refused option must throw AppError with exactly the given text. ADD_FAILURE lets the loop
// go on to the other cases after one is accepted. Ten thresholds would mean eleven grades, one
// over the limit of ten. Thresholds must rise and stay within 0 to 100. A time rule of type 1
// whose time is left at its default is refused, and so is a points value of 0.
TEST(ImportBank, RefusesOptionsBeyondTheLimitsOfATest) {
    struct Case {
        ImportOptions options;
        const char* error;
    };
    ImportOptions eleven;
    eleven.thresholds = {10, 20, 30, 40, 50, 60, 70, 80, 90, 95};
    ImportOptions falling;
    falling.thresholds = {50, 40};
    ImportOptions above;
    above.thresholds = {101};
    ImportOptions noTime;
    noTime.timeType = 1;
    ImportOptions noPoints;
    noPoints.points = 0;
    for (const Case& c : {Case{eleven, "оценок не больше 10, а порогов должно быть на одну меньше"},
                          Case{falling, "пороги оценок растут от 0 до 100 %: 40 не подходит"},
                          Case{above, "пороги оценок растут от 0 до 100 %: 101 не подходит"},
                          Case{noTime, "время должно быть не меньше 1"},
                          Case{noPoints, "баллов за вопрос должно быть не меньше 1"}}) {
        try {
            ImportBank("::a::? {=b}", BankFormat::Gift, c.options);
            ADD_FAILURE() << "accepted: " << c.error;
        } catch (const AppError& error) {
            EXPECT_EQ(error.Text(), Utf8Text(c.error));
        }
    }
    // Nine thresholds give ten grades, the highest count accepted.
    ImportOptions nine;
    nine.thresholds = {10, 20, 30, 40, 50, 60, 70, 80, 90};
    EXPECT_EQ(ImportBank("::a::? {=b}", BankFormat::Gift, nine).test.Settings.Setts[1].Ball, 10);
}

// 502 questions, each with a typed answer equal to its number. The first 500 are carried, and the
// 500th keeps "500", showing that the cut is made at the end. Each question over the limit gets
// its own problem under its own name.
TEST(ImportBank, CarriesFiveHundredQuestionsAndNamesEveryOneLeftOver) {
    QString gift;
    for (int i = 1; i <= 502; ++i)
        gift += "::q" + QString::number(i) + "::? {=" + QString::number(i) + "}\n\n";
    const ImportedAndRead result(gift.toUtf8(), BankFormat::Gift);
    EXPECT_EQ(result.Test().QuestionCount, 500);
    EXPECT_EQ(Cp1251ToUtf8(result.Test().Questions[500].TypedAnswer), Utf8Text("500"));
    EXPECT_EQ(
        result.Problems(),
        (std::vector<std::string>{"вопрос 501 банка «q501»: не перенесён: в тесте не больше 500 вопросов",
                                  "вопрос 502 банка «q502»: не перенесён: в тесте не больше 500 вопросов"}));
}

// The bank bytes are in Windows-1251, not UTF-8, and must still give the same Cyrillic text.
TEST(ImportBank, ReadsGiftAndAikenInWindows1251Too) {
    const std::string cp1251 = ToCp1251("Столица?\nA. Москва\nB. Рим\nANSWER: A\n");
    const ImportedAndRead result(QByteArray::fromStdString(cp1251), BankFormat::Aiken);
    EXPECT_EQ(result.Questions(), (std::vector<std::string>{"выбор: Столица? : +Москва -Рим"}));
}

// The truefalse element is never closed, so the parser fails at the closing </quiz> on the fourth
// line, and that line is the one named.
TEST(ImportBank, NamesTheLineOfMalformedXml) {
    try {
        ImportBank("<?xml version=\"1.0\"?>\n<quiz>\n<question type=\"truefalse\">\n</quiz>\n",
                   BankFormat::Moodle, {});
        FAIL() << "malformed XML was read";
    } catch (const AppError& error) {
        EXPECT_TRUE(error.Text().Utf8().starts_with("Moodle XML, строка 4: ")) << error.what();
    }
}

TEST(DetectBankFormat, TellsTheFormatsApart) {
    // The cases cover these points. A byte order mark and spaces before the declaration still mean
    // Moodle, and so does a bare <quiz> element without a declaration. An ANSWER line does not
    // make Aiken when the text also has GIFT braces.
    const std::pair<const char*, BankFormat> cases[] = {
        {"\xEF\xBB\xBF  <?xml version=\"1.0\"?><quiz/>", BankFormat::Moodle},
        {"<quiz></quiz>", BankFormat::Moodle},
        {"Q?\nA. a\nB. b\nANSWER: A\n", BankFormat::Aiken},
        {"Q? {=a ~b}\nANSWER: A\n", BankFormat::Gift},
        {"::t:: Q? {T}", BankFormat::Gift},
    };
    for (const auto& [content, format] : cases)
        EXPECT_EQ(DetectBankFormat(content), format) << content;
}

// Thresholds are a list separated by commas, and spaces after a comma are allowed. An empty text
// gives an empty list. A semicolon or a trailing comma is refused.
TEST(ImportOptionTexts, AreParsedOrRefused) {
    std::vector<int32_t> thresholds;
    EXPECT_TRUE(ParseThresholds("0, 50,70,85", thresholds));
    EXPECT_EQ(thresholds, (std::vector<int32_t>{0, 50, 70, 85}));
    EXPECT_TRUE(ParseThresholds("", thresholds));
    EXPECT_TRUE(thresholds.empty());
    EXPECT_FALSE(ParseThresholds("50;70", thresholds));
    EXPECT_FALSE(ParseThresholds("50,", thresholds));

    // Time rules are "none", "test:N" or "question:N", giving types 0, 1 and 2. The word must be
    // in lower case and the number must be present and not negative. The outputs are checked only
    // when parsing succeeds.
    const std::tuple<const char*, bool, int32_t, int32_t> times[] = {
        {"none", true, 0, 0},     {"test:20", true, 1, 20}, {"question:45", true, 2, 45},
        {"test:", false, 0, 0},   {"20", false, 0, 0},      {"question:-5", false, 0, 0},
        {"TEST:20", false, 0, 0},
    };
    for (const auto& [text, ok, type, num] : times) {
        int32_t timeType = -1, timeNum = -1;
        EXPECT_EQ(ParseTimeRule(text, timeType, timeNum), ok) << text;
        if (ok) {
            EXPECT_EQ(timeType, type) << text;
            EXPECT_EQ(timeNum, num) << text;
        }
    }
    // Cyrillic is written in lower-case Latin letters, so "Щ" becomes "shch" and "ё" becomes "yo".
    // A comma and a space together make one underscore. The dot is dropped while "-" and "_" stay.
    // A name with nothing usable becomes "picture".
    const std::pair<const char*, const char*> stems[] = {
        {"Физика 7А", "fizika_7a"},
        {"Щука, ёж и Эхо", "shchuka_yozh_i_ekho"},
        {"my-test_1.v2", "my-test_1v2"},
        {"τεστ", "picture"},
        {" ", "picture"},
    };
    for (const auto& [name, stem] : stems)
        EXPECT_EQ(PictureStem(QString::fromUtf8(name)), stem) << name;
}

// Three opaque pixels of distinct colours on a transparent ground. Each must come back exactly,
// and transparent pixels must come back white.
TEST(GifFromImage, KeepsAFewColoursExactlyAndLaysTransparencyOnWhite) {
    QImage image(7, 5, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    image.setPixel(0, 0, qRgb(255, 0, 0));
    image.setPixel(6, 4, qRgb(0, 0, 255));
    image.setPixel(3, 2, qRgba(0, 255, 0, 255));
    const QImage read = QImage::fromData(GifFromImage(image), "GIF").convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(read.size(), image.size());
    EXPECT_EQ(read.pixel(0, 0), qRgb(255, 0, 0));
    EXPECT_EQ(read.pixel(6, 4), qRgb(0, 0, 255));
    EXPECT_EQ(read.pixel(3, 2), qRgb(0, 255, 0));
    EXPECT_EQ(read.pixel(1, 1), qRgb(255, 255, 255));
}

// A 64 by 64 gradient has far more colours than a GIF palette holds, so only closeness is
// required. The summed difference over all pixels and all three channels is divided by 64·64·3 to
// give the mean per channel.
TEST(GifFromImage, ReducesManyColoursCloseToTheOriginal) {
    QImage image(64, 64, QImage::Format_RGB32);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            image.setPixel(x, y, qRgb(x * 4, y * 4, (x + y) * 2));
    const QByteArray gif = GifFromImage(image);
    const QImage read = QImage::fromData(gif, "GIF").convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(read.size(), image.size());
    long long error = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            error += std::abs(qRed(read.pixel(x, y)) - qRed(image.pixel(x, y))) +
                     std::abs(qGreen(read.pixel(x, y)) - qGreen(image.pixel(x, y))) +
                     std::abs(qBlue(read.pixel(x, y)) - qBlue(image.pixel(x, y)));
    EXPECT_LT(error / (64 * 64 * 3), 40); // per channel, on average
    // Compressed: far below one byte a pixel.
    EXPECT_LT(gif.size(), 64 * 64);
}

// A GIF must come back byte for byte. Bytes that are no picture give an empty result, and a PNG
// comes back with the GIF signature.
TEST(PictureAsGif, KeepsAGifAsItIsAndRefusesWhatIsNoPicture) {
    const QByteArray gif = GifFromImage(Filled(3, 3, Qt::red));
    EXPECT_EQ(PictureAsGif(gif), gif);
    EXPECT_TRUE(PictureAsGif("not a picture").isEmpty());
    EXPECT_TRUE(PictureAsGif(EncodeImage(Filled(5, 4, Qt::red), "PNG")).startsWith("GIF8"));
}

} // namespace
