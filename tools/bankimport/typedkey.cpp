/*
 * Chooses the single answer key for a typed question from its accepted answers, best first, and
 * collects notes on what the import does not carry. Each answer is converted to bytes by FileTexts
 * and checked with WhyKeyNeverMatches, and the first one with no objection becomes the key. The
 * other answers are then run through MatchTypedAnswer against that key, and those it does not take
 * are listed in a note.
 */
#include "typedkey.h"

#include "filetexts.h"
#include "judging.h"

namespace {

// A number typed exactly as its shortest form with a point: "0,80" is "0.8", "4.0" is "4".
QString NumberKey(const QString& number) {
    // "0,80" gives "0.8" and "4.0" gives "4". Zeros are cut only after a point, so "100" stays
    // "100".
    QString key = QString(number).replace(',', '.').trimmed();
    if (key.contains('.')) {
        while (key.endsWith('0'))
            key.chop(1);
        if (key.endsWith('.'))
            key.chop(1);
    }
    return key;
}

} // namespace

// Returns an empty string on success, with chosen set to the key's text. Otherwise it returns the
// first refusal, or a fixed message when nothing is accepted. chosen must come in empty, since the
// failure test reads it.
QString ChooseTypedKey(const BankQuestion& question, QString& chosen, QStringList& notes) {
    QStringList accepted;
    for (const QString& answer : question.accepted)
        accepted << (question.numeric ? NumberKey(answer) : answer);
    // Each conversion uses a fresh FileTexts, so conversions share no state.
    const auto bytesOf = [](const QString& answer) {
        FileTexts ignored;
        return ignored.Convert(answer);
    };
    QStringList refused;
    std::string key;
    for (const QString& answer : accepted) {
        const std::string bytes = bytesOf(answer);
        const Utf8Text never = WhyKeyNeverMatches(bytes);
        if (never.empty()) {
            chosen = answer;
            key = bytes;
            break;
        }
        refused << never.ToQString();
    }
    if (chosen.isEmpty())
        return refused.isEmpty() ? QString("нет верного ответа") : refused.front();
    // Every refused answer is noted together with the answer taken in its place.
    for (const QString& never : refused)
        notes << never + "; принят «" + chosen + "»";
    // The answers the chosen key does not take as well, as the server judges them.
    QStringList others;
    // Refused answers and repeated answers are skipped, so each one is listed once.
    for (const QString& answer : accepted) {
        const std::string bytes = bytesOf(answer);
        if (!MatchTypedAnswer(bytes, key) && WhyKeyNeverMatches(bytes).empty() && !others.contains(answer))
            others << answer;
    }
    if (!others.isEmpty())
        notes << "ответ вводится один: принят «" + chosen + "», не перенесены «" + others.join("», «") + "»";
    if (question.caseMatters)
        notes << "регистр букв при проверке не учитывается";
    if (question.numeric && chosen.contains('.'))
        notes << "число засчитывается, только если дробная часть отделена точкой: «" + chosen +
                     "»; ответ с запятой сервер делит на попытки";
    if (chosen.contains('*'))
        notes << "знак «*» сравнивается как обычный знак, а не как любые символы";
    return QString();
}
