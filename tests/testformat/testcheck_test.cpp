/*
 * Checks that CheckTest reports each question no examinee could answer as a fault tied to that
 * question, and reports no such fault for sound questions. Each case builds one question, puts it
 * into slot 1 of a fresh TestStore through SetTest, and runs the check against a path in a
 * temporary directory with the built-in key. Only faults attributed to question 1 are compared, so
 * faults about the test as a whole do not affect the outcome.
 */
#include "storefixture.h"

#include "storedpath.h"
#include "testcheck.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>

namespace {

// A question no examinee can answer is a fault of the check: the editor says so before saving and
// `tsttool check` fails on it.
TEST(TestCheckTest, AQuestionThatCannotBeAnsweredIsAFault) {
    const struct {
        const char* name;
        std::function<TQuestion()> question;
        const char* fault; // empty: none of these faults
    } cases[] = {
        {"a sound choice", [] { return MakeChoice("10"); }, ""},
        {"no right variant", [] { return MakeChoice("00"); },
         "вопрос 1: не отмечено ни одного верного ответа"},
        {"a blank variant",
         [] {
             TQuestion q = MakeChoice("10");
             // A variant made only of spaces counts as blank, the same as an empty one.
             q.Answers[2] = "  ";
             return q;
         },
         "вопрос 1: ответ 2 пуст"},
        {"no text and no picture",
         [] {
             TQuestion q = MakeChoice("10");
             // Lines that are empty or hold only spaces count as no text at all.
             q.TextLines = {"", " "};
             return q;
         },
         "вопрос 1: нет ни текста вопроса, ни рисунка"},
        {"a picture and no text",
         [] {
             // A picture alone is enough for a question to be answerable, even with empty text.
             TQuestion q = MakeTyped("", "4");
             q.HasPicture = 1;
             q.Picture = "a.gif";
             return q;
         },
         ""},
        {"a blank item to order",
         [] {
             return MakeOrdering({"first", "", "third"});
         },
         "вопрос 1: элемент 2 пуст"},
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestStore store;
        // A single setting block with weight 1 at every difficulty, so the only question is the
        // one under check.
        SetTest(store, 1, "Тема", MakeSetting({1, 1, 1, 1, 1}), {c.question()});
        const TestCheck check =
            CheckTest(store[1], NativeToStored(dir.filePath(QStringLiteral("a.tst")).toStdString()),
                      CipherKey::BuiltIn());
        std::vector<std::string> questionFaults;
        // Faults attributed to other questions, or to none, are left out. EXPECT_EQ against a
        // one-element vector then demands exactly this one fault for question 1.
        for (const CheckFinding& fault : check.faults) {
            if (fault.question == 1)
                questionFaults.push_back(fault.text.Utf8());
        }
        // The first character tells the two outcomes apart: an empty expected text means no fault
        // for the question is allowed.
        if (*c.fault)
            EXPECT_EQ(questionFaults, std::vector<std::string>{c.fault});
        else
            EXPECT_TRUE(questionFaults.empty()) << questionFaults.front();
    }
}

} // namespace
