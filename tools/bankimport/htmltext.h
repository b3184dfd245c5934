#pragma once

#include <QString>
#include <QStringList>

/// A text of a question bank as the plain lines of a test: paragraphs, line breaks, list items and
/// table rows end a line, runs of blanks become one space, other tags are dropped, entities decoded,
/// lines trimmed and empty ones left out. The pictures the text shows are listed apart.
struct PlainText {
    QStringList lines;
    QStringList pictures; // the src of every <img>, in order
};

PlainText HtmlToPlain(const QString& html);

/// Plain text: its lines trimmed, empty ones left out.
QStringList PlainLines(const QString& text);

/// Lines joined into the one line of an answer or an item.
QString OneLine(const QStringList& lines);
