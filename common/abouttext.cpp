/*
 * Builds the About box as rich text: the escaped caption in a paragraph, then a two-column table
 * of right-aligned labels and their values.
 */
#include "abouttext.h"

namespace {

// Only the value is escaped; the label is a literal of this file and goes in as it is.
QString Row(const char* label, const QString& value) {
    return QStringLiteral("<tr><td align=\"right\">%1</td><td>%2</td></tr>")
        .arg(QString::fromUtf8(label), value.toHtmlEscaped());
}

} // namespace

QString AboutText(const QString& caption) {
    // The version is the TS_VERSION macro, fixed when the program is built.
    return QStringLiteral("<p>%1</p><table cellspacing=\"2\">").arg(caption.toHtmlEscaped()) +
           Row("Авторы :", QString::fromUtf8("разработчики тестирующей системы")) +
           Row("Версия :", QStringLiteral(TS_VERSION)) + Row("Дата :", QStringLiteral("28.05.2003")) +
           QStringLiteral("</table>");
}
