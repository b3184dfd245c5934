#include "wraptext.h"

#include <QStringList>

namespace client {

namespace {
constexpr int MaxLines = 5;
} // namespace

QString WrapText(const QString& text, int targetWidth, const MeasureWidth& measure) {
    QStringList lines;
    QString rest = text;
    bool givenUp = false;
    while (!rest.isEmpty()) {
        QString measured;
        qsizetype k = 0;
        while (measure(measured) <= targetWidth) {
            ++k;
            if (k > rest.size())
                break;
            measured += rest[k - 1];
        }
        if (lines.size() == MaxLines) {
            givenUp = true;
            break;
        }
        const qsizetype taken = k > 0 ? k - 1 : 0; // even an empty text may be too wide
        lines << rest.left(taken);
        rest.remove(0, taken);
    }
    QString result = lines.join(QLatin1Char('\n'));
    if (givenUp)
        result += QLatin1Char('\n');
    return result;
}

} // namespace client
