#include "bank.h"
#include "htmltext.h"

#include <QRegularExpression>

#include <algorithm>

namespace {

// The position of the first c at or after from that no backslash escapes; -1 when there is none.
qsizetype FindUnescaped(const QString& text, QChar c, qsizetype from = 0) {
    for (qsizetype i = from; i < text.size(); ++i) {
        if (text[i] == '\\')
            ++i;
        else if (text[i] == c)
            return i;
    }
    return -1;
}

qsizetype FindUnescaped(const QString& text, QLatin1String what, qsizetype from = 0) {
    for (qsizetype i = from; i < text.size(); ++i) {
        if (text[i] == '\\')
            ++i;
        else if (QStringView(text).mid(i).startsWith(what))
            return i;
    }
    return -1;
}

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

// A text of the question, in the format its question gives.
QStringList TextLines(const QString& text, bool html, QStringList& notes) {
    if (!html)
        return PlainLines(Unescape(text));
    const PlainText rich = HtmlToPlain(Unescape(text));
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

// The answers inside the braces, each from its '=' or '~' to the next one; feedback after '#' is
// dropped.
std::vector<Answer> SplitAnswers(const QString& body) {
    static const QRegularExpression weight(QStringLiteral("^%(-?[0-9]+(?:[.,][0-9]+)?)%"));
    std::vector<Answer> answers;
    qsizetype at = 0;
    while (at < body.size()) {
        const qsizetype equals = FindUnescaped(body, '=', at + 1);
        const qsizetype tilde = FindUnescaped(body, '~', at + 1);
        qsizetype next = body.size();
        if (equals >= 0)
            next = equals;
        if (tilde >= 0 && tilde < next)
            next = tilde;
        QString part = body.mid(at, next - at);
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
        at = next;
    }
    return answers;
}

class GiftQuestion {
  public:
    GiftQuestion(const QString& block, const QString& category) {
        m_question.category = category;
        QString rest = block.trimmed();
        if (rest.startsWith(QLatin1String("::"))) {
            const qsizetype end = FindUnescaped(rest, QLatin1String("::"), 2);
            if (end > 0) {
                m_question.name = OneLine(PlainLines(Unescape(rest.mid(2, end - 2))));
                rest = rest.mid(end + 2).trimmed();
            }
        }
        static const QRegularExpression format(QStringLiteral("^\\[(html|moodle|plain|markdown)\\]"));
        const QRegularExpressionMatch match = format.match(rest);
        m_html = match.captured(1) == QLatin1String("html") || match.captured(1) == QLatin1String("moodle");
        if (match.hasMatch())
            rest = rest.mid(match.capturedLength());
        m_source = rest;
    }

    BankQuestion Read() {
        const qsizetype open = FindUnescaped(m_source, '{');
        const qsizetype close = open < 0 ? -1 : FindUnescaped(m_source, '}', open);
        const QString before = open < 0 ? m_source : m_source.left(open);
        const QString after = close < 0 ? QString() : m_source.mid(close + 1).trimmed();
        // Text after the braces makes a sentence with a gap where they stand.
        m_question.text = TextLines(after.isEmpty() ? before : before.trimmed() + " ... " + after, m_html,
                                    m_question.notes);
        if (m_question.name.isEmpty())
            m_question.name = OneLine(m_question.text).left(60);
        if (open < 0 || close < 0)
            NotCarried(open < 0 ? "нет ответов в фигурных скобках: описание без вопроса"
                                : "нет закрывающей фигурной скобки");
        else
            Answers(m_source.mid(open + 1, close - open - 1).trimmed());
        return std::move(m_question);
    }

  private:
    void NotCarried(const QString& why) {
        m_question.kind = BankQuestion::Kind::NotCarried;
        m_question.whyNotCarried = why;
    }

    QString Line(const QString& text) { return OneLine(TextLines(text, m_html, m_question.notes)); }

    void Answers(const QString& body) {
        static const QRegularExpression trueFalse(QStringLiteral("^(T|F|TRUE|FALSE)\\s*(#.*)?$"),
                                                  QRegularExpression::CaseInsensitiveOption |
                                                      QRegularExpression::DotMatchesEverythingOption);
        if (body.isEmpty()) {
            NotCarried("эссе: ответ проверяет преподаватель");
            return;
        }
        if (body.startsWith('#')) {
            Numerical(body.mid(1).trimmed());
            return;
        }
        const QRegularExpressionMatch match = trueFalse.match(body);
        if (match.hasMatch()) {
            const bool isTrue = match.captured(1).toUpper().startsWith('T');
            m_question.items = {BankItem{"Верно", QString()}, BankItem{"Неверно", QString()}};
            m_question.right = {isTrue, !isTrue};
            m_question.kind = BankQuestion::Kind::Choice;
            return;
        }
        const std::vector<Answer> answers = SplitAnswers(body);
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
        const QRegularExpressionMatch match = exact.match(body);
        if (!match.hasMatch()) {
            NotCarried("числовой ответ с допуском или диапазоном: сервер сравнивает ответ как текст");
            return;
        }
        m_question.accepted << match.captured(1);
        m_question.kind = BankQuestion::Kind::Typed;
    }

    void Matching(const std::vector<Answer>& answers) {
        for (const Answer& answer : answers) {
            const qsizetype arrow = FindUnescaped(answer.text, QLatin1String("->"));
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
        std::stable_sort(answers.begin(), answers.end(), [](const Answer& a, const Answer& b) {
            return (a.weighted ? a.weight : 100) > (b.weighted ? b.weight : 100);
        });
        for (const Answer& answer : answers) {
            if (!answer.weighted || answer.weight > 0)
                m_question.accepted << Line(answer.text);
        }
        m_question.kind = BankQuestion::Kind::Typed;
    }

    // "=" marks the one right answer; without it the right ones are those of a positive weight.
    void Choice(const std::vector<Answer>& answers, bool anyRight) {
        for (const Answer& answer : answers) {
            const QString text = Line(answer.text);
            const bool right = anyRight ? answer.mark == '=' : answer.weight > 0;
            if (anyRight && answer.mark == '~' && answer.weight > 0)
                m_question.notes << "частичный балл ответа «" + text + "» не переносится: этот ответ неверен";
            m_question.items.push_back(BankItem{text, QString()});
            m_question.right.push_back(right);
        }
        m_question.kind = BankQuestion::Kind::Choice;
    }

    BankQuestion m_question;
    QString m_source;
    bool m_html = false;
};

} // namespace

Bank ReadGift(const QString& content) {
    static const QRegularExpression category(QStringLiteral("^\\$CATEGORY:\\s*(.*)$"));
    Bank bank;
    QString currentCategory;
    QStringList block;
    const auto flush = [&] {
        const QString text = block.join('\n');
        block.clear();
        if (!text.trimmed().isEmpty())
            bank.questions.push_back(GiftQuestion(text, currentCategory).Read());
    };
    for (const QString& rawLine :
         QString(content).replace(QLatin1String("\r\n"), QLatin1String("\n")).split('\n')) {
        const QString line = rawLine.trimmed();
        if (line.startsWith(QLatin1String("//")))
            continue;
        const QRegularExpressionMatch match = category.match(line);
        if (match.hasMatch()) {
            flush();
            currentCategory = CategoryName(match.captured(1));
            continue;
        }
        if (line.isEmpty())
            flush();
        else
            block << rawLine;
    }
    flush();
    return bank;
}
