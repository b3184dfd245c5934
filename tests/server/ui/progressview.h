#pragma once

#include "progresswindow.h"

#include <QString>
#include <QStringList>
#include <QTableView>

// The live view read and driven as the examiner does: its rows by what they show, a row selected in the
// table whatever its sorting.

/// The shown texts of the row whose column `column` shows `text`, joined by " | "; empty when none.
inline QString ProgressRowWith(const TProgressWindow& window, int column, const QString& text) {
    const QAbstractItemModel& model = window.Model();
    for (int row = 0; row < model.rowCount(); ++row) {
        if (model.index(row, column).data().toString() != text)
            continue;
        QStringList cells;
        for (int c = 0; c < model.columnCount(); ++c)
            cells << model.index(row, c).data().toString();
        return cells.join(QStringLiteral(" | "));
    }
    return {};
}

/// The row of the examinee of a name (UTF-8).
inline QString ProgressRowOf(const TProgressWindow& window, const char* name) {
    return ProgressRowWith(window, ProgressModel::Name, QString::fromUtf8(name));
}

/// Selects the row of a name (UTF-8) in the table.
inline void SelectProgressRow(TProgressWindow& window, const char* name) {
    QTableView* table = window.ProgressTable;
    for (int row = 0; row < table->model()->rowCount(); ++row) {
        if (table->model()->index(row, ProgressModel::Name).data().toString() == QString::fromUtf8(name))
            table->selectRow(row);
    }
}
