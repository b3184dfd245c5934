/*
 * Turns the HTML of a question-bank text into trimmed plain lines plus the src of each picture it
 * shows. HtmlToPlain first removes scripts, styles and comments. It then walks the source one tag
 * at a time: line-ending tags become '\n', table cells become a space, img tags add their src to
 * the picture list, and all other tags are dropped. Entities are decoded only after the whole
 * walk, and PlainLines then splits and trims the result, so an escaped "&lt;b&gt;" ends up as the
 * text "<b>" and is never read as a tag. Attribute values are decoded on their own, since they
 * never reach the text.
 */
#include "htmltext.h"

#include <QHash>
#include <QRegularExpression>

namespace {

// Takes an entity without its "&" and ";". "#65" is read in decimal and "#x41" in hex, and both
// give "A". Any other name is looked up in the table, and the lookup is case-sensitive. An unknown
// name gives a null QString, which tells DecodeEntities to keep the entity as written.
QString Entity(const QString& name) {
    static const QHash<QString, QString> named = {
        {"amp", "&"},   {"lt", "<"},     {"gt", ">"},    {"quot", "\""},  {"apos", "'"},   {"nbsp", " "},
        {"laquo", "«"}, {"raquo", "»"},  {"mdash", "—"}, {"ndash", "–"},  {"hellip", "…"}, {"deg", "°"},
        {"times", "×"}, {"divide", "÷"}, {"minus", "−"}, {"plusmn", "±"}, {"le", "≤"},     {"ge", "≥"},
        {"ne", "≠"},    {"middot", "·"}, {"bull", "•"},  {"copy", "©"},   {"reg", "®"},    {"trade", "™"},
        {"euro", "€"},  {"sect", "§"},   {"para", "¶"},  {"lsquo", "‘"},  {"rsquo", "’"},  {"ldquo", "“"},
        {"rdquo", "”"}, {"bdquo", "„"},  {"sup2", "²"},  {"sup3", "³"},   {"frac12", "½"}, {"shy", ""},
    };
    if (name.startsWith('#')) {
        bool ok = false;
        const uint code = name.startsWith(QLatin1String("#x"), Qt::CaseInsensitive)
                              ? name.mid(2).toUInt(&ok, 16)
                              : name.mid(1).toUInt(&ok, 10);
        // Code point 0 and values above 0x10FFFF give a null string as well, so "&#0;" stays in
        // the text unchanged.
        if (ok && code > 0 && code <= 0x10FFFF) {
            const char32_t c = code;
            return QString::fromUcs4(&c, 1);
        }
        return QString();
    }
    return named.value(name);
}

// Decodes the entities of a text; one that is not known stays as it is written.
QString DecodeEntities(const QString& text) {
    // The closing ";" is required, so "&amp" with nothing after it is left as it is. Example: "a
    // &lt; b &foo;" becomes "a < b &foo;".
    static const QRegularExpression entity(
        QStringLiteral("&(#[0-9]+|#[xX][0-9a-fA-F]+|[a-zA-Z][a-zA-Z0-9]*);"));
    QString out;
    qsizetype from = 0;
    for (const QRegularExpressionMatch& match : entity.globalMatch(text)) {
        const QString decoded = Entity(match.captured(1));
        out += text.mid(from, match.capturedStart() - from);
        // The test is isNull rather than isEmpty, so an entity the table maps to an empty string
        // is removed instead of kept.
        out += decoded.isNull() ? match.captured(0) : decoded;
        from = match.capturedEnd();
    }
    return out + text.mid(from);
}

// Names arrive lowercased from HtmlToPlain. Opening and closing tags both count, so "<p>x</p>"
// puts a break on each side of x. The empty lines that repeated breaks leave are dropped later by
// PlainLines.
bool EndsLine(const QString& tag) {
    static const QStringList tags = {"br", "p",  "div", "li", "tr",    "h1",         "h2",  "h3", "h4",
                                     "h5", "h6", "ul",  "ol", "table", "blockquote", "pre", "hr"};
    return tags.contains(tag);
}

// The pattern is built for each call from the attribute name. It accepts a value in double quotes,
// in single quotes or unquoted, with case ignored.
QString Attribute(const QString& tag, const QString& name) {
    const QRegularExpression attribute(
        QStringLiteral("\\b%1\\s*=\\s*(\"([^\"]*)\"|'([^']*)'|([^\\s>]+))").arg(name),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = attribute.match(tag);
    if (!match.hasMatch())
        return QString();
    // capturedStart tells a group that matched nothing (an empty quoted value such as src="")
    // apart from a group that did not take part, so the first alternative that took part is the
    // one returned.
    for (int group = 2; group <= 4; ++group) {
        if (match.capturedStart(group) >= 0)
            return DecodeEntities(match.captured(group));
    }
    return QString();
}

} // namespace

// simplified() trims each line and folds inner runs of blanks and tabs into one space, so "  a \t
// b " becomes "a b". Lines left empty are not kept.
QStringList PlainLines(const QString& text) {
    QStringList lines;
    for (const QString& line : text.split('\n')) {
        const QString simplified = line.simplified();
        if (!simplified.isEmpty())
            lines << simplified;
    }
    return lines;
}

QString OneLine(const QStringList& lines) {
    return lines.join(' ');
}

PlainText HtmlToPlain(const QString& html) {
    // The lazy ".*?" with the backreference \1 ends a script or style at the first matching
    // closing tag. DotMatchesEverything lets a block span several lines. The blocks are removed
    // before the walk, so their contents never become text.
    static const QRegularExpression hidden(QStringLiteral("<(script|style)\\b.*?</\\1\\s*>|<!--.*?-->"),
                                           QRegularExpression::CaseInsensitiveOption |
                                               QRegularExpression::DotMatchesEverythingOption);
    // Only "<name" and "</name" yield a name. For "<!DOCTYPE", "<!x" or "<?xml" the capture is
    // empty, and the tag is dropped without adding anything.
    static const QRegularExpression tagName(QStringLiteral("^</?\\s*([a-zA-Z][a-zA-Z0-9]*)"));
    QString source = html;
    source.remove(hidden);
    PlainText result;
    QString text;
    qsizetype at = 0;
    while (at < source.size()) {
        const qsizetype open = source.indexOf('<', at);
        const qsizetype textEnd = open < 0 ? source.size() : open;
        // Blanks and line ends in HTML are all one space.
        text += source.mid(at, textEnd - at).replace('\n', ' ').replace('\r', ' ');
        if (open < 0)
            break;
        // As HTML reads it, "<" opens a tag only before an ASCII letter, '/', '!' or '?': "2 < 3" is text.
        const char16_t after = open + 1 < source.size() ? source[open + 1].unicode() : u' ';
        if (!((after >= u'a' && after <= u'z') || (after >= u'A' && after <= u'Z') || after == u'/' ||
              after == u'!' || after == u'?')) {
            text += '<';
            at = open + 1;
            continue;
        }
        // The tag runs to the first '>' after its "<".
        const qsizetype close = source.indexOf('>', open);
        if (close < 0) {
            text += source.mid(open); // a lone "<" is text
            break;
        }
        const QString tag = source.mid(open, close - open + 1);
        const QString name = tagName.match(tag).captured(1).toLower();
        // An img with no src still adds an entry, an empty string, to the picture list.
        if (name == QLatin1String("img"))
            result.pictures << Attribute(tag, QStringLiteral("src"));
        else if (EndsLine(name))
            text += '\n';
        else if (name == QLatin1String("td") || name == QLatin1String("th"))
            text += ' ';
        // The walk resumes just past the '>', so the tag's own text is never copied.
        at = close + 1;
    }
    result.lines = PlainLines(DecodeEntities(text));
    return result;
}
