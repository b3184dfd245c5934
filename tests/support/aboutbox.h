#pragma once

#include <QString>
#include <QStringList>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>

/// What an About box shows, read as the message box lays its rich text out: the caption above, and
/// the rows of the table beneath, each as "label|value" from its two cells (empty: no such table).
struct AboutBoxView {
    QString caption;
    QStringList rows;
};

inline AboutBoxView ReadAboutBox(const QString& text) {
    QTextDocument document;
    document.setHtml(text);
    AboutBoxView view;
    view.caption = document.firstBlock().text();
    for (QTextFrame* frame : document.rootFrame()->childFrames()) {
        const auto* table = qobject_cast<QTextTable*>(frame);
        if (!table || table->columns() != 2)
            continue;
        for (int row = 0; row < table->rows(); ++row) {
            const auto cell = [&](int column) {
                const QTextTableCell at = table->cellAt(row, column);
                QTextCursor cursor = at.firstCursorPosition();
                cursor.setPosition(at.lastCursorPosition().position(), QTextCursor::KeepAnchor);
                return cursor.selectedText();
            };
            view.rows << cell(0) + QLatin1Char('|') + cell(1);
        }
    }
    return view;
}
