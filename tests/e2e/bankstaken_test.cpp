// Banks imported and then taken through the real run by a station that answers from the bank's own
// key: every question carried must be answerable and marked right, and every one left out named.

#include "bankimport.h"
#include "cp1251.h"
#include "picturelibrary.h"
#include "questionmessage.h"
#include "runcontroller.h"
#include "serverconfig.h"
#include "stationpeer.h"
#include "testfilewriter.h"
#include "wirecontract.h"
#include "workspace.h"

#include <QDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// Milliseconds Take waits for the run to reach Running before it gives up.
constexpr int WaitMs = 10000;

/// What a pupil who knows the answer gives to the question shown with this text (its lines joined
/// by " / "): a choice's right variants, a typed answer, a matching's "left->right" pairs, or an
/// ordering's items in their right order.
struct KnownAnswer {
    // Matched against the shown question's lines, converted to UTF-8 and joined with " / ". Take
    // uses the first entry whose text is equal.
    std::string text;
    // For a typed question only the first entry is sent, and an empty list sends an empty answer
    // part.
    std::vector<std::string> given;
};

// One parameter of BankTaken: the bank's bytes, the key of every question the import should carry,
// and the import report it must give word for word.
struct BankCase {
    // Also becomes the test's name through the generator passed to INSTANTIATE_TEST_SUITE_P, so it
    // must hold only letters, digits and underscores.
    const char* name;
    QByteArray bank;                   // its format found as tsttool and the editor find it
    std::vector<KnownAnswer> key;      // one per question carried
    std::vector<std::string> problems; // the import's report, in order
};

// googletest finds this overload to print a parameter, so a failing case is shown by its name
// rather than by its bytes.
void PrintTo(const BankCase& c, std::ostream* out) {
    *out << c.name;
}

// Wire texts arrive in Windows-1251, while the key and the report are written in UTF-8;
// comparisons go through this conversion.
std::string Text(const std::string& cp1251) {
    return Cp1251ToUtf8(cp1251).Utf8();
}

// A zero-based position as a capital letter, for example 0 -> 'A' and 2 -> 'C'.
char Letter(std::size_t index) {
    return static_cast<char>('A' + index);
}

// The answer part a station sends for the message, given what the pupil knows.
std::string AnswerPart(const QuestionMessage& message, const std::vector<std::string>& given) {
    // Returns the position of text in given, or given.size() when it is absent, so "<
    // given.size()" below means "the pupil knows this". Example: with given {"Москва"},
    // index("Казань") is 1, which equals the size, so it is not known.
    const auto index = [&](const std::string& text) {
        return static_cast<std::size_t>(std::find(given.begin(), given.end(), text) - given.begin());
    };
    std::string part;
    // A kind number outside the known kinds fails the test, and the station sends an empty part
    // for it.
    const std::optional<QuestionKind> kind = message.Kind.Known();
    if (!kind) {
        ADD_FAILURE() << "no kind " << message.Kind.Number();
        return part;
    }
    // Items are numbered from 1. Every slot up to the larger of the two counts is checked, so a
    // blank variant or left item that the import should have dropped shows up as a failure of its
    // own, not just as a wrong mark.
    for (int32_t i = 1; i <= std::max(message.AnswerCount, message.LeftCount); ++i) {
        if (message.Answers[static_cast<std::size_t>(i)].empty())
            ADD_FAILURE() << "an empty item " << i;
    }
    switch (*kind) {
    case QuestionKind::Choice:
        // Choice: one digit per variant in the order shown, '1' where the variant is among the
        // right ones. Example: variants shown as Москва, Казань with given {"Москва"} give "10".
        for (int32_t i = 1; i <= message.AnswerCount; ++i)
            part += index(Text(message.Answers[static_cast<std::size_t>(i)])) < given.size() ? '1' : '0';
        return part;
    case QuestionKind::Typed:
        return given.empty() ? part : W(given.front());
    case QuestionKind::Matching:
        // Matching: one letter per left item, naming by position the right item its key pair links
        // it to, or '0' when no pair fits. Example: left Россия, Франция and right shown as Париж,
        // Москва, with pairs Россия->Москва and Франция->Париж, give "BA". When several right
        // items fit, the last one found wins.
        for (int32_t i = 1; i <= message.LeftCount; ++i) {
            char link = '0';
            for (int32_t j = 1; j <= message.RightCount; ++j) {
                if (index(Text(message.Answers[static_cast<std::size_t>(i)]) + "->" +
                          Text(message.RightItems[static_cast<std::size_t>(j)])) < given.size())
                    link = Letter(static_cast<std::size_t>(j - 1));
            }
            part += link;
        }
        return part;
    case QuestionKind::Ordering:
        // Ordering: for each item as shown, the letter of its place in the right order, or '*' for
        // an item the key lacks. Example: items shown as "3", "1", "2" with given {"1", "2", "3"}
        // give "CAB".
        for (int32_t i = 1; i <= message.AnswerCount; ++i) {
            const std::size_t place = index(Text(message.Answers[static_cast<std::size_t>(i)]));
            part += place < given.size() ? Letter(place) : '*';
        }
        return part;
    }
    // Every handled kind returns inside the switch; this only keeps every path returning a value.
    return part;
}

// Each test runs with its own Workspace as the current directory. TearDown destroys the controller
// first and only then restores the earlier directory, so anything the run does while shutting down
// still happens inside the workspace.
class BankTaken : public ::testing::TestWithParam<BankCase> {
  protected:
    void SetUp() override {
        m_previousDir = QDir::currentPath();
        // Asserted, so a test that cannot enter the workspace stops before anything touches
        // another directory.
        ASSERT_TRUE(QDir::setCurrent(ws.Path()));
    }
    void TearDown() override {
        controller.reset();
        QDir::setCurrent(m_previousDir);
    }

    // Runs the test and takes it with the key: the result line, or an empty text after a failure.
    std::string Take(const std::vector<KnownAnswer>& key) {
        // The key must be the one WriteImportedTest used, or the written test cannot be read back.
        // Ports of 0 leave the choice of port to the run, and the station later connects to
        // whatever DialoguePort() reports. Discovery is switched off.
        ServerConfig config;
        config.Key = FixtureKey();
        config.DialoguePort = 0;
        config.PicturePort = 0;
        config.Discovery = false;
        (*store)[1].TestPath = NativeToStored(ws.Native("Work")) + "\\..\\Tests\\bank.tst";
        (*store)[1].ChosenSetting = 1;
        // Built over the store whose entry 1 was just pointed, through Work\..\, at the bank
        // written into the workspace's Tests folder, with setting 1 chosen. Start then runs entry
        // 1.
        controller = std::make_unique<RunController>(*store, pictures, config);
        controller->SetTestingName("bank");
        controller->Start(1, false);
        // On a timeout Take returns an empty result, so the caller's comparison of the result line
        // fails as well.
        if (!QTest::qWaitFor([&] { return controller->State() == RunController::RunState::Running; },
                             WaitMs)) {
            ADD_FAILURE() << "the run did not start";
            return {};
        }
        // The dialogue goes in a fixed order: greeting, themes (the theme set in the import
        // options), count, then the examinee's name. After that each answer brings the next
        // question, and the last one brings the result line.
        Station station(controller->DialoguePort());
        EXPECT_EQ(station.NextLine(), Wire::Greeting);
        station.Send(Wire::ThemesRequest);
        EXPECT_EQ(station.NextLine(), W("Банк"));
        station.Send(Wire::CountRequest);
        std::string count = station.NextLine();
        // The count line begins with the number of questions; it must equal the number of
        // questions the key carries.
        const int32_t questions = TakeIntField(count);
        EXPECT_EQ(questions, static_cast<int32_t>(key.size()));
        station.Send("Ученик");
        std::vector<std::string> asked;
        for (int32_t q = 0; q < questions; ++q) {
            const QuestionMessage message = ParseQuestionLine(station.NextLine());
            // Joined the same way as the key's texts, for example "Кот / по-английски?" for a
            // question of two lines.
            std::string text;
            for (const std::string& line : message.TextLines)
                text += (text.empty() ? "" : " / ") + Text(line);
            asked.push_back(text);
            // Questions may come in any order, so each one is looked up by its text. An unknown
            // question still gets an answer, an empty part, so the dialogue keeps in step and
            // reaches the result.
            const auto known = std::find_if(key.begin(), key.end(),
                                            [&](const KnownAnswer& answer) { return answer.text == text; });
            if (known == key.end())
                ADD_FAILURE() << "a question the bank does not hold: " << text;
            // An answer line is "@", the answer part, then CR LF.
            station.SendBytes(
                "@" + AnswerPart(message, known == key.end() ? std::vector<std::string>{} : known->given) +
                "\r\n");
        }
        std::vector<std::string> expected;
        for (const KnownAnswer& answer : key)
            expected.push_back(answer.text);
        // Both lists are sorted because the asking order need not follow the key. Equal lists mean
        // every carried question was asked exactly once and nothing else was asked.
        std::sort(asked.begin(), asked.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(asked, expected);
        // The line after the last answer is the result, which the test compares field by field.
        return station.NextLine();
    }

    Workspace ws;
    std::unique_ptr<TestStore> store = std::make_unique<TestStore>();
    PictureLibrary pictures;
    std::unique_ptr<RunController> controller;

  private:
    QString m_previousDir;
};

// Imports the bank, checks the report and the number of carried questions, then writes the test
// and takes it with the key. Every carried question must be marked right.
TEST_P(BankTaken, EveryCarriedQuestionIsMarkedRightAndEveryOneLeftOutIsNamed) {
    const BankCase& c = GetParam();
    ImportOptions options;
    options.theme = QStringLiteral("Банк");
    options.pictureStem = "bank";
    // The format is detected from the bytes alone. The theme "Банк" set here is what Take expects
    // in reply to its themes request.
    const ImportedTest imported = ImportBank(c.bank, DetectBankFormat(c.bank), options);
    std::vector<std::string> problems;
    // Compared in order and word for word, so any change to a report text changes the expected
    // lists below.
    for (const ImportProblem& problem : imported.problems)
        problems.push_back(problem.text.Utf8());
    EXPECT_EQ(problems, c.problems);
    // Asserted, because taking the test with a key of the wrong length would only pile up
    // follow-on failures.
    ASSERT_EQ(imported.test.QuestionCount, static_cast<int32_t>(c.key.size()));
    if (c.key.empty())
        return; // nothing to take: no test is written
    // Written into the workspace's Tests folder with the same key Take puts into the server
    // config.
    WriteImportedTest(imported, NativeToStored(ws.Native("Tests")) + "\\bank.tst", FixtureKey());
    // Points, the most points, right answers, grade, grades, questions: all right, the top grade.
    const std::string n = std::to_string(c.key.size());
    EXPECT_EQ(Take(c.key), n + "|" + n + "|" + n + "|5|5|" + n);
}

// Wraps a UTF-8 literal's bytes unchanged, so each bank below reaches the import exactly as
// written in this source.
QByteArray Utf8(const char* text) {
    return QByteArray(text);
}

// One test per bank. A key lists only the questions the import carries, and its texts appear as
// the station shows them: HTML removed, entities decoded, and a character Windows-1251 lacks
// turned into "?".
INSTANTIATE_TEST_SUITE_P(
    Banks, BankTaken,
    ::testing::Values(
        BankCase{"EveryKindOfGift",
                 Utf8("::Выбор::Столица России? {=Москва ~Казань}\n\n"
                      "::Ввод::Столица Франции? {=Париж}\n\n"
                      "::Пары::Соедините. {=Россия -> Москва =Франция -> Париж}\n\n"
                      "Земля круглая. {T}\n"),
                 {{"Столица России?", {"Москва"}},
                  {"Столица Франции?", {"Париж"}},
                  {"Соедините.", {"Россия->Москва", "Франция->Париж"}},
                  {"Земля круглая.", {"Верно"}}},
                 {}},
        BankCase{
            "MoodleClozePastedIntoGiftIsLeftOut",
            Utf8(
                "::Кофе::I {1:MC:~like~=love} coffee.\n\n::Чай::Tea is {1:SA:=hot}.\n\n::Годен::2+2? {=4}\n"),
            {{"2+2?", {"4"}}},
            {"вопрос 1 банка «Кофе»: не перенесён: вложенный ответ Moodle (cloze) «{1:MC:…}»: станция такой "
             "не показывает",
             "вопрос 2 банка «Чай»: не перенесён: вложенный ответ Moodle (cloze) «{1:SA:…}»: станция такой "
             "не "
             "показывает"}},
        BankCase{
            "TwoGapsInOneQuestionAreLeftOut",
            Utf8("::Много::I drink {~many~=much} coffee, if I drink too {~many~=much} tea.\n\n"
                 "::Годен::2+2? {=4}\n"),
            {{"2+2?", {"4"}}},
            {"вопрос 1 банка «Много»: не перенесён: несколько пропусков, а у вопроса теста один ответ (если "
             "это разные вопросы, разделите их пустой строкой)"}},
        BankCase{
            "ATitleWithoutABlankLineStartsTheNextQuestion",
            Utf8("::6.::[html]Столица России? {=Москва ~Казань}\n"
                 "::7.::[html]Столица Франции? { =%100%Париж ~Лион}\n\n"
                 "Первый без заголовка {=a ~b}\nВторой без заголовка {=c ~d}\n\n"
                 "Прочтите текст.\n  ::8.::Столица Италии? {=Рим ~Милан} ::9.::Столица Испании? {=Мадрид "
                 "~Рим}\n"),
            {{"Столица России?", {"Москва"}},
             {"Столица Франции?", {"Париж"}},
             {"Столица Италии?", {"Рим"}},
             {"Столица Испании?", {"Мадрид"}}},
            {"вопрос 3 банка «Первый без заголовка ... Второй без заголовка {=c ~d}»: не перенесён: "
             "несколько "
             "пропусков, а у вопроса теста один ответ (если это разные вопросы, разделите их пустой строкой)",
             "вопрос 4 банка «Прочтите текст.»: не перенесён: нет ответов в фигурных скобках: описание без "
             "вопроса"}},
        BankCase{
            "AQuestionOfOnlyAnOutsidePictureIsLeftOut",
            Utf8("<?xml version=\"1.0\"?><quiz><question "
                 "type=\"multichoice\"><name><text>Рисунок</text></name>"
                 "<questiontext format=\"html\"><text><![CDATA[<p><img "
                 "src=\"http://example.org/q.png\"></p>]]>"
                 "</text></questiontext><single>true</single>"
                 "<answer fraction=\"100\"><text>Да</text></answer><answer fraction=\"0\"><text>Нет</text>"
                 "</answer></question><question type=\"shortanswer\"><name><text>Годен</text></name>"
                 "<questiontext format=\"html\"><text>2+2?</text></questiontext>"
                 "<answer fraction=\"100\"><text>4</text></answer></question></quiz>"),
            {{"2+2?", {"4"}}},
            {"вопрос 1 банка «Рисунок»: не перенесён: отвечать не на что: у вопроса нет ни текста, ни "
             "рисунка "
             "в файле"}},
        BankCase{
            "ATypedKeyNoAnswerCanHitIsLeftOut",
            Utf8("::Номера::Номера по порядку? {=15,10,9,7}\n\n::Полтора::Полтора числом? {=1,5 =1.5}\n"),
            {{"Полтора числом?", {"1.5"}}},
            {"вопрос 1 банка «Номера»: не перенесён: ответ «15,10,9,7» не будет засчитан ни одному ученику: "
             "сервер делит ответ по запятым на попытки и не засчитывает пустой",
             "вопрос 2 банка, 1 в тесте «Полтора»: ответ «1,5» не будет засчитан ни одному ученику: сервер "
             "делит ответ по запятым на попытки и не засчитывает пустой; принят «1.5»"}},
        BankCase{"BlankVariantsAreDropped",
                 Utf8("::Время::I {~=have been~was} here.\n\n::Пусто::Что верно? {=~а~б}\n\n"
                      "::Пустой вверху::Что ещё? {=да~=~нет}\n"),
                 {{"I ... here.", {"have been"}}, {"Что ещё?", {"да"}}},
                 {"вопрос 2 банка «Пусто»: не перенесён: верный вариант пустой: отметить нечего",
                  "вопрос 3 банка, 2 в тесте «Пустой вверху»: пустой вариант, отмеченный верным, отброшен"}},
        BankCase{
            "BlankMoodleVariantsAreDroppedToo",
            Utf8("<?xml version=\"1.0\"?><quiz><question type=\"multichoice\"><name><text>Пусто</text></name>"
                 "<questiontext format=\"html\"><text>Столица "
                 "России?</text></questiontext><single>true</single>"
                 "<answer fraction=\"100\"><text>Москва</text></answer><answer "
                 "fraction=\"0\"><text><![CDATA[<p>"
                 "</p>]]></text></answer><answer "
                 "fraction=\"0\"><text>Казань</text></answer></question></quiz>"),
            {{"Столица России?", {"Москва"}}},
            {}},
        BankCase{"OutsidePicturesAndNoTextAreNamedInGiftToo",
                 Utf8("::Картинка::[html]<img src=\"http://example.org/q.png\"> {=да ~нет}\n\n::Годен::2+2? "
                      "{=4}\n"),
                 {{"2+2?", {"4"}}},
                 {"вопрос 1 банка «Картинка»: не перенесён: отвечать не на что: у вопроса нет ни текста, ни "
                  "рисунка "
                  "в файле"}},
        BankCase{
            "LettersWindows1251LacksLeaveTheQuestionOutAndAreCountedOnce",
            Utf8("::1::ما عاصمة مصر؟ {=القاهرة ~دبي}\n\n::2::Столица Египта? {=Каир ~Дубай}\n\n"
                 "::3::Столица Египта по-арабски? {=القاهرة ~دبي}\n\n::4::عاصمة {=نعم ~لا}\n"),
            {{"Столица Египта?", {"Каир"}}},
            {"3 вопроса банка не перенесены: буквы, которых нет в кодировке Windows-1251 (вопросы 1, 3, 4)"}},
        BankCase{"NothingLeftWritesNoTest",
                 Utf8("::1::ما عاصمة مصر؟ {=القاهرة ~دبي}\n"),
                 {},
                 {"1 вопрос банка не перенесён: буквы, которых нет в кодировке Windows-1251 (вопрос 1)"}},
        BankCase{"AikenAsMoodleReadsIt",
                 Utf8("A) Вариант без вопроса\nB) Ещё вариант\nANSWER: A\n\n"
                      "Столица России?\nA)Москва\nB)Казань\nANSWER: A\n\n"
                      "Вопрос без строки ответа\nA) да\nB) нет\n\n"
                      "Сколько будет 2+2?\nA. 3\nB. 4\nANSWER: B\n\n"
                      "Один вариант?\nA) единственный\nANSWER: A\n"),
                 {{"Столица России?", {"Москва"}}, {"Сколько будет 2+2?", {"4"}}},
                 {"вопрос 1 банка «A) Вариант без вопроса B) Ещё вариант»: не перенесён: нет вариантов перед "
                  "строкой «ANSWER»",
                  "вопрос 3 банка «Вопрос без строки ответа»: не перенесён: нет строки «ANSWER: буква» после "
                  "вариантов",
                  "вопрос 5 банка «Один вариант?»: не перенесён: вариант только один"}},
        BankCase{
            "NumbersAreKeyedInTheirShortestFormWithAPoint",
            Utf8("::Дробь::4/5 десятичной дробью? {#0.80}\n\n::Целое::2+2? {#4.0}\n\n::Половина::1/2? "
                 "{#0,5}\n"),
            {{"4/5 десятичной дробью?", {"0.8"}}, {"2+2?", {"4"}}, {"1/2?", {"0.5"}}},
            {"вопрос 1 банка, 1 в тесте «Дробь»: число засчитывается, только если дробная часть отделена "
             "точкой: «0.8»; ответ с запятой сервер делит на попытки",
             "вопрос 3 банка, 3 в тесте «Половина»: число засчитывается, только если дробная часть отделена "
             "точкой: «0.5»; ответ с запятой сервер делит на попытки"}},
        BankCase{"GiftTextIsMoodlesHtmlWithoutAFormat",
                 Utf8("::Глагол::I want (<i>go</i>) home. {=to go ~going}\n\n"
                      "::Перевод::<div id=\"gtx-trans\">Кот</div> по-английски? {=cat}\n\n"
                      "::Строки::Первая строка\nвторая &amp; третья {T}\n\n"
                      "::Как есть::[plain]a <b> c {=d}\n\n"
                      "::Неравенство::Верно ли, что 2 < 3 и 5 > 4? {T}\n"),
                 {{"I want (go) home.", {"to go"}},
                  {"Кот / по-английски?", {"cat"}},
                  {"Первая строка / вторая & третья", {"Верно"}},
                  {"a <b> c", {"d"}},
                  {"Верно ли, что 2 < 3 и 5 > 4?", {"Верно"}}},
                 {}},
        BankCase{"TheReportNumbersQuestionsInTheBankAndTheTestAndNamesTheCharacters",
                 Utf8("::Эссе::Напишите {}\n\n::Смайлик::Смайлик 😀 значит? {=радость ~грусть}\n"),
                 {{"Смайлик ? значит?", {"радость"}}},
                 {"вопрос 1 банка «Эссе»: не перенесён: эссе: ответ проверяет преподаватель",
                  "вопрос 2 банка, 1 в тесте «Смайлик»: в кодировке Windows-1251 нет символа «😀» (U+1F600), "
                  "он заменён на «?»"}}),
    [](const ::testing::TestParamInfo<BankCase>& info) { return std::string(info.param.name); });

} // namespace
