#include "wraptext.h"

#include <QStringList>

namespace client {

QString WrapText(const QString& text, int targetWidth, const MeasureWidth& measure) {
    QStringList lines;
    QString rest = text;
    while (!rest.isEmpty()) {
        qsizetype fits = 1; // how many characters fit; one at least, so that every line takes some
        while (fits < rest.size() && measure(rest.left(fits + 1)) <= targetWidth)
            ++fits;
        qsizetype taken = fits;
        if (fits < rest.size() && !rest[fits].isSpace()) {
            const qsizetype blank = rest.lastIndexOf(QLatin1Char(' '), fits - 1);
            if (blank > 0)
                taken = blank + 1; // the blank ends its line
        }
        QString line = rest.left(taken);
        rest.remove(0, taken);
        while (line.size() > 1 && line.back() == QLatin1Char(' '))
            line.chop(1);
        lines << line;
    }
    return lines.join(QLatin1Char('\n'));
}

} // namespace client
