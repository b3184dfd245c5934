/*
 * Writes a TestSlot as the lines of a test file, in the order the reader takes them: header keys,
 * setting blocks, closing keys, then each question, with the kind's rules writing its tail.
 * EncipheredTestFile then enciphers each line and ends it with CR LF.
 */
#include "testwriter.h"

#include "apperror.h"
#include "kindrules.h"
#include "linewriter.h"
#include "textreader.h"

#include <string_view>

namespace {

void WriteBlock(LineWriter& out, const TTestSett& block, int32_t number) {
    // The block takes 8 lines, which CheckDifficultyKeys counts on when it skips the header.
    out.Number("SETTING", number);
    out.Text("NAME", block.Name);
    std::string weights;
    // Appended piece by piece: GCC 12 sees an overlap in "," + std::to_string(n) that is not there.
    for (std::size_t d = 1; d <= Limits::DifficultyLevels; ++d) {
        if (d > 1)
            weights += ',';
        weights += std::to_string(block.EachType[d]);
    }
    out.Text("EACHTYPE", weights);
    out.Number("BALL", block.Ball);
    std::string scale;
    // SIST lists thresholds from grade 2 through Ball. With Ball 4, that is Sist[2], Sist[3] and
    // Sist[4] joined by commas. With Ball 1 the value is empty, which matches the Ball - 1 values
    // the reader expects.
    for (std::size_t g = 2; g <= static_cast<std::size_t>(block.Ball); ++g) {
        if (g > 2)
            scale += ',';
        scale += std::to_string(block.Sist[g]);
    }
    out.Text("SIST", scale);
    out.Number("TIMETYPE", block.TimeType);
    out.Number("TIMENUM", block.TimeNum);
    out.Number("SHOWQRESULTS", block.ShowQResults);
}

void WriteQuestion(LineWriter& out, const TQuestion& question, int32_t number) {
    // Every later line of this question is written with the prefix "вопрос N: ".
    out.Where("вопрос " + Utf8Text::Number(number) + ": ");
    out.Number("QUESTION", number);
    // DIFFICULTY is the second line of a question, the position the results protocol and the check
    // rely on.
    out.Number("DIFFICULTY", question.Difficulty);
    // The count is written from the vector itself, so it always matches the TEXT lines that
    // follow.
    out.Number("TEXTLINES", static_cast<int32_t>(question.TextLines.size()));
    for (const std::string& line : question.TextLines)
        out.Text("TEXT", line);
    out.Number("HASPICTURE", question.HasPicture);
    out.Text("PICTURE", question.Picture);
    out.Number("KIND", question.Kind.Number());
    RulesOf(question.Kind).Write(out, question);
}

} // namespace

std::vector<std::string> TestFileLines(const TestSlot& slot) {
    std::vector<std::string> lines;
    LineWriter out(lines);
    const Tsetting& settings = slot.Settings;
    out.Text("PROGRAMVERSION", TS_VERSION);
    out.Text("TESTTHEME", slot.TestTheme);
    out.Number("SCOUNT", settings.SCount);
    out.Number("SDEFAULT", settings.SDefault);
    for (int32_t b = 1; b <= settings.SCount; ++b)
        WriteBlock(out, settings.Setts[static_cast<std::size_t>(b)], b);
    out.Text("PASSCHANGE", settings.PassChange);
    out.Text("PASSQUIT", settings.PassQuit);
    out.Number("QUESTIONS", slot.QuestionCount);
    for (int32_t q = 1; q <= slot.QuestionCount; ++q)
        WriteQuestion(out, slot.Questions[static_cast<std::size_t>(q)], q);
    return lines;
}

std::string EncipheredTestFile(const std::vector<std::string>& lines, const CipherKey& key) {
    std::string bytes;
    for (const std::string& line : lines) {
        // Each line is enciphered on its own, which is why a decoded line may hold no CR or LF.
        bytes += EncodeCryptedLine(line, key);
        bytes += "\r\n";
    }
    return bytes;
}
