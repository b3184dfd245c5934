#include "testwriter.h"

#include "apperror.h"
#include "textreader.h"

#include <optional>
#include <string_view>

namespace {

class LineWriter {
  public:
    explicit LineWriter(std::vector<std::string>& lines) : m_lines(lines) {}

    void Text(std::string_view key, std::string_view value) {
        if (value.find_first_of("\r\n") != std::string_view::npos)
            throw AppError(m_where + "перевод строки в тексте «" + Utf8Text::FromUtf8(std::string(key)) +
                           "»");
        std::string line(key);
        line += '=';
        line += value;
        m_lines.push_back(std::move(line));
    }
    void Number(std::string_view key, int32_t value) { Text(key, std::to_string(value)); }
    void Marked(std::string_view key, int32_t mark, const std::string& text) {
        Text(key, static_cast<char>('0' + mark) + text);
    }
    void Where(const Utf8Text& where) { m_where = where; }

  private:
    std::vector<std::string>& m_lines;
    Utf8Text m_where;
};

void WriteBlock(LineWriter& out, const TTestSett& block, int32_t number) {
    out.Number("SETTING", number);
    out.Text("NAME", block.Name);
    std::string weights;
    for (std::size_t d = 1; d <= Limits::DifficultyLevels; ++d)
        weights += (d > 1 ? "," : "") + std::to_string(block.EachType[d]);
    out.Text("EACHTYPE", weights);
    out.Number("BALL", block.Ball);
    std::string scale;
    for (std::size_t g = 2; g <= static_cast<std::size_t>(block.Ball); ++g)
        scale += (g > 2 ? "," : "") + std::to_string(block.Sist[g]);
    out.Text("SIST", scale);
    out.Number("TIMETYPE", block.TimeType);
    out.Number("TIMENUM", block.TimeNum);
    out.Number("SHOWQRESULTS", block.ShowQResults);
}

void WriteItems(LineWriter& out, std::string_view countKey, std::string_view key, int32_t count,
                const TQuestion::Items& items, const TQuestion::Numbers& marks) {
    out.Number(countKey, count);
    for (std::size_t i = 1; i <= static_cast<std::size_t>(count); ++i)
        out.Marked(key, marks[i], items[i]);
}

void WriteQuestion(LineWriter& out, const TQuestion& question, int32_t number) {
    out.Where("вопрос " + Utf8Text::Number(number) + ": ");
    out.Number("QUESTION", number);
    out.Number("DIFFICULTY", question.Difficulty);
    out.Number("TEXTLINES", static_cast<int32_t>(question.TextLines.size()));
    for (const std::string& line : question.TextLines)
        out.Text("TEXT", line);
    out.Number("HASPICTURE", question.HasPicture);
    out.Text("PICTURE", question.Picture);
    out.Number("KIND", question.Kind.Number());
    const std::optional<QuestionKind> kind = question.Kind.Known();
    if (!kind)
        return;
    switch (*kind) {
    case QuestionKind::Choice:
        WriteItems(out, "ANSWERS", "ANSWER", question.AnswerCount, question.Answers, question.AnswerMark);
        for (std::size_t i = 1; i <= static_cast<std::size_t>(question.AnswerCount); ++i)
            out.Number("CORRECT", question.Correct[i]);
        break;
    case QuestionKind::Typed:
        out.Text("TYPEDANSWER", question.TypedAnswer);
        break;
    case QuestionKind::Matching:
        out.Text("LEFTCAPTION", question.LeftCaption);
        out.Text("RIGHTCAPTION", question.RightCaption);
        WriteItems(out, "LEFTCOUNT", "LEFT", question.LeftCount, question.Answers, question.AnswerMark);
        WriteItems(out, "RIGHTCOUNT", "RIGHT", question.RightCount, question.RightItems, question.RightMark);
        for (std::size_t i = 1; i <= static_cast<std::size_t>(question.LeftCount); ++i)
            out.Number("MATCH", question.MatchKey[i]);
        break;
    case QuestionKind::Ordering:
        // The reader takes the answers in their correct order, so they are written in it.
        WriteItems(out, "ANSWERS", "ANSWER", question.AnswerCount, question.Answers, question.AnswerMark);
        break;
    }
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
        bytes += EncodeCryptedLine(line, key);
        bytes += "\r\n";
    }
    return bytes;
}
