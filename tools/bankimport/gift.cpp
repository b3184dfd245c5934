/*
 * Reads a GIFT bank into Bank questions. ReadGift splits the content into blocks at blank lines
 * and "$CATEGORY:" lines and drops "//" comment lines; SplitQuestions then cuts each block at
 * titles. Each piece goes to a GiftQuestion, whose constructor strips the "::title::" and the
 * "[format]" tag and whose Read finds the braces, builds the question text and picks the kind from
 * the braces' body: essay, cloze, numerical, true/false, matching, typed or choice. A question
 * that cannot be carried is still returned, with kind NotCarried and a reason.
 */
#include "bank.h"
#include "htmltext.h"

#include "capacities.h"

#include <QRegularExpression>

#include <algorithm>

namespace {

// The position of the first c at or after from that no backslash escapes; -1 when there is none.
qsizetype FindUnescaped(const QString& text, QChar c, qsizetype from = 0) {
    // A backslash skips the character after it, so in "a\{b{" the search for '{' returns 4, not 2.
    for (qsizetype i = from; i < text.size(); ++i) {
        if (text[i] == '\\')
            ++i;
        else if (text[i] == c)
            return i;
    }
    return -1;
}

// The same for a text, looked for before position to (-1: to the end).
qsizetype FindUnescaped(const QString& text, QLatin1String what, qsizetype from = 0, qsizetype to = -1) {
    // Only the start of a match must lie before end; the match itself may run past it.
    const qsizetype end = to < 0 ? text.size() : to;
    for (qsizetype i = from; i < end; ++i) {
        if (text[i] == '\\')
            ++i;
        else if (QStringView(text).mid(i).startsWith(what))
            return i;
    }
    return -1;
}

// "\n" becomes a line end and any other escaped character stands for itself, so "a\=b" gives
// "a=b"; a backslash at the very end is kept.
QString Unescape(const QString& text) {
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size()) {
            ++i;
            out += text[i] == 'n' ? QChar('\n') : text[i];
        } else {
            out += text[i];
        }
    }
    return out;
}

// The formats of a GIFT text. Without "[...]" Moodle takes a text in its own format: HTML in which a
// line end is a line break.
enum class TextFormat { Plain, Html, Moodle };

// A text of the question, in the format its question gives.
QStringList TextLines(const QString& text, TextFormat format, QStringList& notes) {
    if (format == TextFormat::Plain)
        return PlainLines(Unescape(text));
    QString html = Unescape(text);
    // Moodle's own format treats line ends as line breaks, so they become <br> before HtmlToPlain
    // sees them.
    if (format == TextFormat::Moodle)
        html.replace('\n', QLatin1String("<br>"));
    const PlainText rich = HtmlToPlain(html);
    if (!rich.pictures.isEmpty())
        notes << "рисунки по ссылкам не встроены в файл GIFT, они не перенесены";
    return rich.lines;
}

struct Answer {
    QChar mark; // '=' or '~'
    double weight = 0;
    bool weighted = false;
    QString text; // escapes still in it
};

// Beyond every kind's capacity (a matching question holds 11 left items and 11 right ones): the answers
// of a question are not read past it.
constexpr std::size_t MaxAnswersRead = 2 * Limits::MaxItems;

// The answers inside the braces, each from its '=' or '~' to the next one, in one pass; feedback after
// '#' is dropped. Reading stops after MaxAnswersRead answers; cut tells so.
std::vector<Answer> SplitAnswers(const QString& body, bool& cut) {
    // A weight such as "%50%" or "%-33,3%" right after the mark; a comma decimal is accepted.
    static const QRegularExpression weight(QStringLiteral("^%(-?[0-9]+(?:[.,][0-9]+)?)%"));
    std::vector<Answer> answers;
    cut = false;
    // A part that carries no mark counts as '=', so "{Paris}" reads as one right answer and the
    // question becomes a typed one.
    const auto take = [&](qsizetype from, qsizetype to) {
        QString part = body.mid(from, to - from);
        Answer answer;
        if (part.startsWith('=') || part.startsWith('~')) {
            answer.mark = part[0];
            part = part.mid(1);
        } else {
            answer.mark = '=';
        }
        const qsizetype feedback = FindUnescaped(part, '#');
        if (feedback >= 0)
            part.truncate(feedback);
        part = part.trimmed();
        const QRegularExpressionMatch match = weight.match(part);
        if (match.hasMatch()) {
            answer.weighted = true;
            answer.weight = match.captured(1).replace(',', '.').toDouble();
            part = part.mid(match.capturedLength()).trimmed();
        }
        answer.text = part;
        answers.push_back(answer);
    };
    qsizetype start = 0;
    // The loop runs one step past the end so the last part is taken too; an escaped '=' or '~'
    // does not split, though a backslash in the last position is not treated as an escape.
    for (qsizetype i = 0; i <= body.size(); ++i) {
        if (i + 1 < body.size() && body[i] == '\\') {
            ++i;
            continue;
        }
        // Position 0 never ends a part, so a body that starts with its mark keeps that mark in its
        // first part.
        const bool ends = i == body.size() ? start < i : i > 0 && (body[i] == '=' || body[i] == '~');
        if (!ends)
            continue;
        // Exactly MaxAnswersRead parts are accepted; finding the end of one more sets cut instead
        // of taking it.
        if (answers.size() == MaxAnswersRead) {
            cut = true;
            break;
        }
        take(start, i);
        // The part just ended stops before the mark, and the next part begins with it.
        start = i;
    }
    return answers;
}

// Where each answer block of a question source stands: its braces.
struct AnswerBlock {
    qsizetype open = -1;
    qsizetype close = -1; // -1: not closed
};

// An unclosed '{' ends the list as its last block, with close -1, since nothing after it can be
// paired.
std::vector<AnswerBlock> AnswerBlocks(const QString& source) {
    std::vector<AnswerBlock> blocks;
    for (qsizetype open = FindUnescaped(source, '{'); open >= 0;) {
        const qsizetype close = FindUnescaped(source, '}', open + 1);
        blocks.push_back(AnswerBlock{open, close});
        if (close < 0)
            break;
        open = FindUnescaped(source, '{', close + 1);
    }
    return blocks;
}

// The questions of one block of lines, as when a blank line between them was forgotten: a "::title::"
// outside braces starts the next question at the start of a line or after a question's answers.
QStringList SplitQuestions(const QString& block) {
    QStringList questions;
    qsizetype start = 0;
    bool inBraces = false;
    bool answered = false; // the question begun at start has its answers
    bool lineStart = true; // only blanks since the last line end
    for (qsizetype i = 0; i < block.size(); ++i) {
        const QChar c = block[i];
        if (c == '\n') {
            lineStart = true;
            continue;
        }
        // Taken before lineStart is cleared, so the first non-blank character of a line still
        // counts as being at its start.
        const bool wasLineStart = lineStart;
        if (!c.isSpace())
            lineStart = false;
        if (c == '\\') {
            ++i;
        } else if (inBraces) {
            // Escaped characters were skipped above, so only an unescaped '}' closes the braces,
            // and the first close marks the question as answered.
            inBraces = c != '}';
            answered = answered || !inBraces;
        } else if (c == '{') {
            inBraces = true;
        } else if (c == ':' && i > start && (wasLineStart || answered) && i + 1 < block.size() &&
                   block[i + 1] == ':') {
            // A title ends on its line; the search stops there, so each line is looked through once.
            const qsizetype lineEnd = block.indexOf('\n', i);
            const qsizetype end = FindUnescaped(block, QLatin1String("::"), i + 2, lineEnd);
            // A "::" with no closing "::" on its line is no title; scanning goes on from the next
            // character.
            if (end < 0)
                continue;
            questions << block.mid(start, i - start);
            start = i;
            answered = false;
            // The loop's ++i then steps past the closing "::", so it is not taken for the start of
            // another title.
            i = end + 1;
        }
    }
    questions << block.mid(start);
    return questions;
}

class GiftQuestion {
  public:
    GiftQuestion(const QString& source, const QString& category) {
        m_question.category = category;
        QString rest = source.trimmed();
        if (rest.startsWith(QLatin1String("::"))) {
            const qsizetype end = FindUnescaped(rest, QLatin1String("::"), 2);
            // Without a closing "::" the title stays in the text.
            if (end > 0) {
                m_question.name = OneLine(PlainLines(Unescape(rest.mid(2, end - 2))));
                rest = rest.mid(end + 2).trimmed();
            }
        }
        // The tag is honoured only right at the start after the title; "markdown" is read as plain
        // text, and a missing or unknown tag leaves Moodle's format.
        static const QRegularExpression format(QStringLiteral("^\\[(html|moodle|plain|markdown)\\]"));
        const QRegularExpressionMatch match = format.match(rest);
        const QString named = match.captured(1);
        m_format = named == QLatin1String("html") ? TextFormat::Html
                   : named == QLatin1String("plain") || named == QLatin1String("markdown")
                       ? TextFormat::Plain
                       : TextFormat::Moodle;
        if (match.hasMatch())
            rest = rest.mid(match.capturedLength());
        m_source = rest;
    }

    BankQuestion Read() {
        const std::vector<AnswerBlock> blocks = AnswerBlocks(m_source);
        // Only the first block becomes the answer; any further block makes the question not
        // carried below.
        const qsizetype open = blocks.empty() ? -1 : blocks.front().open;
        const qsizetype close = blocks.empty() ? -1 : blocks.front().close;
        const QString before = open < 0 ? m_source : m_source.left(open);
        const QString after = close < 0 ? QString() : m_source.mid(close + 1).trimmed();
        // Text after the braces makes a sentence with a gap where they stand.
        m_question.text = TextLines(after.isEmpty() ? before : before.trimmed() + " ... " + after, m_format,
                                    m_question.notes);
        if (m_question.name.isEmpty())
            m_question.name = OneLine(m_question.text).left(60);
        if (open < 0)
            NotCarried(LooksLikeAiken() ? "нет ответов в фигурных скобках; если это вопрос в форме Aiken, "
                                          "после вариантов нужна строка «ANSWER: буква»"
                                        : "нет ответов в фигурных скобках: описание без вопроса");
        else if (close < 0)
            NotCarried("нет закрывающей фигурной скобки");
        else if (blocks.size() > 1)
            NotCarried("несколько пропусков, а у вопроса теста один ответ (если это разные вопросы, "
                       "разделите их пустой строкой)");
        else
            Answers(m_source.mid(open + 1, close - open - 1).trimmed());
        // The question is moved out, so each GiftQuestion can be read only once.
        return std::move(m_question);
    }

  private:
    void NotCarried(const QString& why) {
        m_question.kind = BankQuestion::Kind::NotCarried;
        m_question.whyNotCarried = why;
    }

    bool LooksLikeAiken() const {
        // Any line starting with a letter followed by '.' or ')' makes the source look like an
        // Aiken question.
        static const QRegularExpression variant(QStringLiteral("^\\s*[A-Za-z][.)]"),
                                                QRegularExpression::MultilineOption);
        return variant.match(m_source).hasMatch();
    }

    // Answer texts go through the question's format too, and their notes join the question's.
    QString Line(const QString& text) { return OneLine(TextLines(text, m_format, m_question.notes)); }

    void Answers(const QString& body) {
        static const QRegularExpression trueFalse(QStringLiteral("^(T|F|TRUE|FALSE)\\s*(#.*)?$"),
                                                  QRegularExpression::CaseInsensitiveOption |
                                                      QRegularExpression::DotMatchesEverythingOption);
        // Moodle's embedded answers, "{1:MC:...}" or "{:SHORTANSWER:...}", pasted into GIFT.
        static const QRegularExpression cloze(QStringLiteral("^[0-9]*\\s*:\\s*[A-Za-z_]+\\s*:"));
        // Empty braces are Moodle's essay question.
        if (body.isEmpty()) {
            NotCarried("эссе: ответ проверяет преподаватель");
            return;
        }
        if (cloze.match(body).hasMatch()) {
            // section keeps the first two fields, so "1:MC:=a~b" is named «{1:MC:…}».
            NotCarried("вложенный ответ Moodle (cloze) «{" + body.section(':', 0, 1) +
                       ":…}»: станция такой не показывает");
            return;
        }
        if (body.startsWith('#')) {
            Numerical(body.mid(1).trimmed());
            return;
        }
        // "T", "false" or "TRUE#why" in any letter case; the feedback after '#' is ignored.
        const QRegularExpressionMatch match = trueFalse.match(body);
        if (match.hasMatch()) {
            const bool isTrue = match.captured(1).toUpper().startsWith('T');
            m_question.items = {BankItem{"Верно", QString()}, BankItem{"Неверно", QString()}};
            m_question.right = {isTrue, !isTrue};
            m_question.kind = BankQuestion::Kind::Choice;
            return;
        }
        bool cut = false;
        const std::vector<Answer> answers = SplitAnswers(body, cut);
        if (cut) {
            NotCarried("ответов в фигурных скобках больше " + QString::number(MaxAnswersRead) +
                       ", а в вопросе теста их не больше " + QString::number(Limits::MaxItems));
            return;
        }
        // The order of these tests chooses the kind: any "->" makes a matching question, else all
        // '=' answers make a typed one, else it is a choice.
        const bool matching = std::any_of(answers.begin(), answers.end(), [](const Answer& answer) {
            return FindUnescaped(answer.text, QLatin1String("->")) >= 0;
        });
        const bool anyWrong = std::any_of(answers.begin(), answers.end(),
                                          [](const Answer& answer) { return answer.mark == '~'; });
        const bool anyRight = std::any_of(answers.begin(), answers.end(),
                                          [](const Answer& answer) { return answer.mark == '='; });
        if (matching)
            Matching(answers);
        else if (!anyWrong)
            Typed(answers);
        else
            Choice(answers, anyRight);
    }

    void Numerical(const QString& body) {
        static const QRegularExpression exact(
            QStringLiteral("^=?\\s*(-?[0-9]+(?:[.,][0-9]+)?)(?:\\s*:\\s*0+(?:[.,]0+)?)?"
                           "\\s*(#.*)?$"),
            QRegularExpression::DotMatchesEverythingOption);
        // Accepted: "=42", "3,14", or a tolerance of zero such as "42:0"; a non-zero tolerance or
        // a range such as "1..5" fails the match.
        const QRegularExpressionMatch match = exact.match(body);
        if (!match.hasMatch()) {
            NotCarried("числовой ответ с допуском или диапазоном: сервер сравнивает ответ как текст");
            return;
        }
        // The number is kept as written, so "3,14" keeps its comma.
        m_question.accepted << match.captured(1);
        m_question.numeric = true;
        m_question.kind = BankQuestion::Kind::Typed;
    }

    void Matching(const std::vector<Answer>& answers) {
        for (const Answer& answer : answers) {
            const qsizetype arrow = FindUnescaped(answer.text, QLatin1String("->"));
            // One '~' or pair without an arrow rejects the whole question, even when earlier pairs
            // were already added.
            if (answer.mark != '=' || arrow < 0) {
                NotCarried("в соответствии каждая пара — «=левый -> правый»");
                return;
            }
            m_question.AddPair(BankItem{Line(answer.text.left(arrow)), QString()},
                               Line(answer.text.mid(arrow + 2)));
        }
        m_question.kind = BankQuestion::Kind::Matching;
    }

    void Typed(std::vector<Answer> answers) {
        // An unweighted answer counts as 100, and the sort is stable: "=%50%Paris =Paris city"
        // puts "Paris city" first and keeps equal weights in their order.
        std::stable_sort(answers.begin(), answers.end(), [](const Answer& a, const Answer& b) {
            return (a.weighted ? a.weight : 100) > (b.weighted ? b.weight : 100);
        });
        for (const Answer& answer : answers) {
            const QString text = Line(answer.text);
            // Answers of zero or negative weight and empty ones are not accepted.
            if ((!answer.weighted || answer.weight > 0) && !text.isEmpty())
                m_question.accepted << text;
        }
        m_question.kind = BankQuestion::Kind::Typed;
    }

    // "=" marks the one right answer; without it the right ones are those of a positive weight.
    void Choice(const std::vector<Answer>& answers, bool anyRight) {
        for (const Answer& answer : answers) {
            const QString text = Line(answer.text);
            // Example: "~%50%a ~%50%b ~c" has no '=', so a and b are right and c is not.
            const bool right = anyRight ? answer.mark == '=' : answer.weight > 0;
            // With an '=' present, a positive weight on a '~' answer cannot be kept, so it is only
            // noted.
            if (anyRight && answer.mark == '~' && answer.weight > 0 && !text.isEmpty())
                m_question.notes << "частичный балл ответа «" + text + "» не переносится: этот ответ неверен";
            m_question.items.push_back(BankItem{text, QString()});
            m_question.right.push_back(right);
        }
        m_question.kind = BankQuestion::Kind::Choice;
    }

    BankQuestion m_question;
    QString m_source;
    TextFormat m_format = TextFormat::Moodle;
};

} // namespace

Bank ReadGift(const QString& content) {
    // Matched against the trimmed line, so an indented "$CATEGORY:" counts too.
    static const QRegularExpression category(QStringLiteral("^\\$CATEGORY:\\s*(.*)$"));
    Bank bank;
    QString currentCategory;
    QStringList block;
    const auto flush = [&] {
        const QString text = block.join('\n');
        block.clear();
        for (const QString& question : SplitQuestions(text)) {
            if (!question.trimmed().isEmpty())
                bank.questions.push_back(GiftQuestion(question, currentCategory).Read());
        }
    };
    // CRLF is turned into LF first, so no line keeps a trailing carriage return.
    for (const QString& rawLine :
         QString(content).replace(QLatin1String("\r\n"), QLatin1String("\n")).split('\n')) {
        const QString line = rawLine.trimmed();
        // A comment line is dropped without ending the block, so a comment inside a question does
        // not split it.
        if (line.startsWith(QLatin1String("//")))
            continue;
        const QRegularExpressionMatch match = category.match(line);
        if (match.hasMatch()) {
            flush();
            currentCategory = CategoryName(match.captured(1));
            continue;
        }
        // The trimmed line decides whether the line is blank, but the raw line goes into the
        // block, keeping its indentation.
        if (line.isEmpty())
            flush();
        else
            block << rawLine;
    }
    // The last block has no blank line after it, so it is flushed here.
    flush();
    return bank;
}
