#include "bank.h"
#include "htmltext.h"

#include <QRegularExpression>

// As Moodle reads Aiken: a question's text, its variants lettered A, B, C... ("A." or "A)", a blank
// after it or not), then "ANSWER: letter". A line of text after variants without that line starts the
// next question; an "ANSWER:" line always ends one.
Bank ReadAiken(const QString& content) {
    static const QRegularExpression option(QStringLiteral("^([A-Za-z])[.)]\\s*(\\S.*)$"));
    static const QRegularExpression answerLine(QStringLiteral("^ANSWER\\s*:\\s*(\\S?)"),
                                               QRegularExpression::CaseInsensitiveOption);
    Bank bank;
    BankQuestion question;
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
    };
    for (const QString& rawLine : QString(content).replace('\r', '\n').split('\n')) {
        const QString line = rawLine.simplified();
        if (line.isEmpty())
            continue;
        const QRegularExpressionMatch answer = answerLine.match(line);
        if (answer.hasMatch()) {
            const QString letter = answer.captured(1).toUpper();
            const qsizetype right = letter.isEmpty() ? -1 : letter[0].unicode() - 'A';
            if (question.items.empty()) {
                finish("нет вариантов перед строкой «ANSWER»");
            } else if (right < 0 || right >= static_cast<qsizetype>(question.items.size())) {
                finish("в строке ANSWER буква " + (letter.isEmpty() ? QString("не указана") : letter) +
                       ", а такого варианта нет");
            } else if (question.items.size() < 2) {
                finish("вариант только один");
            } else {
                question.right.assign(question.items.size(), false);
                question.right[static_cast<std::size_t>(right)] = true;
                question.kind = BankQuestion::Kind::Choice;
                finish(QString());
            }
            continue;
        }
        // A variant follows the text and the variants before it: "A." first, then "B." and so on.
        const QRegularExpressionMatch item = option.match(line);
        const QChar expected = QChar('A' + static_cast<int>(question.items.size()));
        if (item.hasMatch() && !question.text.isEmpty() && item.captured(1).toUpper() == expected) {
            question.items.push_back(BankItem{item.captured(2), QString()});
            continue;
        }
        if (!question.items.empty())
            finish("нет строки «ANSWER: буква» после вариантов");
        question.text << line;
    }
    finish("нет строки «ANSWER: буква» после вариантов");
    return bank;
}
