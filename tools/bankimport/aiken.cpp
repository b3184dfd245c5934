#include "bank.h"
#include "htmltext.h"

#include <QRegularExpression>

Bank ReadAiken(const QString& content) {
    static const QRegularExpression option(QStringLiteral("^([A-Za-z])[.)]\\s+(.*)$"));
    static const QRegularExpression answerLine(QStringLiteral("^ANSWER\\s*:\\s*([A-Za-z])\\s*$"),
                                               QRegularExpression::CaseInsensitiveOption);
    Bank bank;
    BankQuestion question;
    QStringList letters;
    const auto finish = [&](const QString& why) {
        if (question.text.isEmpty() && question.items.empty())
            return;
        question.name = OneLine(question.text).left(60);
        if (!why.isEmpty()) {
            question.kind = BankQuestion::Kind::NotCarried;
            question.whyNotCarried = why;
        }
        bank.questions.push_back(std::move(question));
        question = BankQuestion();
        letters.clear();
    };
    for (const QString& rawLine : QString(content).replace('\r', '\n').split('\n')) {
        const QString line = rawLine.simplified();
        if (line.isEmpty())
            continue;
        const QRegularExpressionMatch answer = answerLine.match(line);
        if (answer.hasMatch() && !question.items.empty()) {
            const qsizetype right = letters.indexOf(answer.captured(1).toUpper());
            if (right < 0) {
                finish("в строке ANSWER буква " + answer.captured(1) + ", а такого варианта нет");
                continue;
            }
            question.right.assign(question.items.size(), false);
            question.right[static_cast<std::size_t>(right)] = true;
            question.kind = BankQuestion::Kind::Choice;
            finish(QString());
            continue;
        }
        const QRegularExpressionMatch item = option.match(line);
        if (item.hasMatch() && !question.text.isEmpty()) {
            letters << item.captured(1).toUpper();
            question.items.push_back(BankItem{item.captured(2), QString()});
        } else if (question.items.empty()) {
            question.text << line;
        } else {
            // A text after the variants without ANSWER between them starts the next question.
            finish("нет строки «ANSWER: буква» после вариантов");
            question.text << line;
        }
    }
    finish("нет строки «ANSWER: буква» после вариантов");
    return bank;
}
