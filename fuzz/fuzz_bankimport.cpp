// The import of question banks on arbitrary bytes: the first byte chooses Moodle XML, GIFT or Aiken,
// the rest is the bank. Whatever the bank holds, the test made of it stays within the limits of the
// format, holds no text that would break the wire or its line, and reads back as written.

#include "fuzzsupport.h"

#include "apperror.h"
#include "bankimport.h"
#include "testfile.h"
#include "testwriter.h"

#include <QCoreApplication>

#include <cstddef>
#include <cstdint>
#include <memory>

namespace {

void CheckQuestion(const TQuestion& q) {
    FUZZ_CHECK(q.AnswerCount >= 0 && q.AnswerCount <= Limits::MaxItems);
    FUZZ_CHECK(q.LeftCount >= 0 && q.LeftCount <= Limits::MaxItems);
    FUZZ_CHECK(q.RightCount >= 0 && q.RightCount <= Limits::MaxItems);
    if (q.Kind == QuestionKind::Choice) {
        bool anyRight = false;
        for (int32_t i = 1; i <= q.AnswerCount; ++i)
            anyRight = anyRight || q.Correct[static_cast<std::size_t>(i)] == 1;
        FUZZ_CHECK(anyRight);
    }
    if (q.Kind == QuestionKind::Matching) {
        FUZZ_CHECK(q.LeftCount >= 1);
        for (int32_t i = 1; i <= q.LeftCount; ++i)
            FUZZ_CHECK(q.MatchKey[static_cast<std::size_t>(i)] >= 1 &&
                       q.MatchKey[static_cast<std::size_t>(i)] <= q.RightCount);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    static int argc = 1;
    static char name[] = "fuzz_bankimport";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv); // the image readers are plugins
    if (size < 1)
        return 0;
    const BankFormat formats[] = {BankFormat::Moodle, BankFormat::Gift, BankFormat::Aiken};
    const QByteArray bank(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));
    ImportOptions options;
    options.pictureStem = "bank";
    options.fallbackTheme = "fuzz";
    std::unique_ptr<ImportedTest> imported;
    try {
        imported = std::make_unique<ImportedTest>(ImportBank(bank, formats[data[0] % 3], options));
    } catch (const AppError&) {
        return 0; // malformed XML
    }
    const TestSlot& test = imported->test;
    FUZZ_CHECK(test.QuestionCount >= 0 && test.QuestionCount <= Limits::MaxQuestions);
    FUZZ_CHECK(static_cast<std::size_t>(test.QuestionCount) + 1 == test.Questions.size());
    for (int32_t q = 1; q <= test.QuestionCount; ++q)
        CheckQuestion(test.Questions[static_cast<std::size_t>(q)]);

    const std::vector<std::string> lines = TestFileLines(test); // throws at a line break in a text
    for (const std::string& line : lines)
        FUZZ_CHECK(line.find('|') == std::string::npos);
    const std::string path = WriteScratchFile("bank.tst", EncipheredTestFile(lines, CipherKey::BuiltIn()));
    const auto store = std::make_unique<TestStore>();
    LoadTest(*store, 1, path, TestReadContext{CipherKey::BuiltIn(), nullptr, {}, nullptr});
    FUZZ_CHECK(TestFileLines((*store)[1]) == lines);
    return 0;
}
