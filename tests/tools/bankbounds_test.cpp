// What a bank can make the import do: how deep its XML may nest, how many answers of one question are
// read, and what a file of Aiken's form without its ANSWER lines is told.

#include "apperror.h"
#include "bankimport.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string ProblemsOf(const ImportedTest& imported) {
    std::string texts;
    for (const ImportProblem& problem : imported.problems)
        texts += problem.text.Utf8() + "\n";
    return texts;
}

QByteArray Nested(int depth, bool closed) {
    QByteArray xml = "<?xml version=\"1.0\"?>\n<quiz>" + QByteArray("<a>").repeated(depth - 1);
    if (closed)
        xml += QByteArray("</a>").repeated(depth - 1) + "</quiz>\n";
    return xml;
}

// 64 levels, the quiz among them, are read; one more is refused by its line, and 300,000 unclosed
// levels are refused the same way, with nothing freed down the stack.
TEST(MoodleXmlDepth, IsBoundedWithAMessageNamingTheLine) {
    EXPECT_TRUE(ImportBank(Nested(64, true), BankFormat::Moodle, {}).problems.empty());
    for (const int depth : {65, 300000}) {
        SCOPED_TRACE(depth);
        try {
            ImportBank(Nested(depth, depth < 1000), BankFormat::Moodle, {});
            FAIL() << "a bank nested too deep was read";
        } catch (const AppError& error) {
            EXPECT_EQ(error.Text().Utf8(),
                      "Moodle XML, строка 2: глубина вложенности элементов больше 64: это не "
                      "банк вопросов Moodle");
        }
    }
}

// The answers of one question are read up to twice the items of a question (a matching question's
// left and right items); beyond that the question is left out, however many there are.
TEST(GiftAnswers, AreReadUpToTheCapacityOfAQuestion) {
    const auto bank = [](int answers) {
        QByteArray gift = "::Много::Выберите {=0";
        for (int i = 1; i < answers; ++i)
            gift += " ~" + QByteArray::number(i);
        return gift + "}\n";
    };
    const ImportedTest eleven = ImportBank(bank(11), BankFormat::Gift, {});
    EXPECT_EQ(eleven.test.QuestionCount, 1);
    EXPECT_EQ(eleven.test.Questions[1].AnswerCount, 11);
    EXPECT_EQ(ProblemsOf(ImportBank(bank(12), BankFormat::Gift, {})),
              "вопрос 1 банка «Много»: не перенесён: вариантов: 12, а в тесте их не больше 11\n");
    for (const int answers : {23, 40000}) {
        SCOPED_TRACE(answers);
        EXPECT_EQ(ProblemsOf(ImportBank(bank(answers), BankFormat::Gift, {})),
                  "вопрос 1 банка «Много»: не перенесён: ответов в фигурных скобках больше 22, а в вопросе "
                  "теста их не больше 11\n");
    }
}

// Without ANSWER lines a file of Aiken's form is read as GIFT; what is left out says what is missing.
TEST(AikenWithoutAnswerLines, IsToldWhatItLacks) {
    const QByteArray aiken = "Столица России?\nA. Москва\nB. Казань\n\nСтолица Франции?\nA) Париж\nB) Лион\n";
    ASSERT_EQ(DetectBankFormat(aiken), BankFormat::Gift);
    const std::string lacks =
        ": не перенесён: нет ответов в фигурных скобках; если это вопрос в форме Aiken, "
        "после вариантов нужна строка «ANSWER: буква»\n";
    EXPECT_EQ(ProblemsOf(ImportBank(aiken, DetectBankFormat(aiken), {})),
              "вопрос 1 банка «Столица России? A. Москва B. Казань»" + lacks +
                  "вопрос 2 банка «Столица Франции? A) Париж B) Лион»" + lacks);
    // A text with no variants stays a description.
    EXPECT_EQ(ProblemsOf(ImportBank("Прочтите текст.\n", BankFormat::Gift, {})),
              "вопрос 1 банка «Прочтите текст.»: не перенесён: нет ответов в фигурных скобках: описание без "
              "вопроса\n");
}

} // namespace
