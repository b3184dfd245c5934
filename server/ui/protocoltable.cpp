/*
 * Exposes a loaded protocol as a flat table without copying its entries. Column 0 holds the name,
 * columns 1..n hold the percents of tests 1..n, and columns n+1..2n hold their grades. ShowRows
 * resets the model with a row count and an order, and each cell is then read on demand through the
 * order.
 */
#include "protocoltable.h"

#include "cp1251.h"
#include "resulttables.h"

ProtocolTableModel::ProtocolTableModel(const Protocol& protocol, QObject* parent)
    : QAbstractTableModel(parent), m_protocol(protocol) {}

void ProtocolTableModel::ShowRows(int rows, const RowOrder& order) {
    beginResetModel();
    m_rows = rows;
    m_order = order;
    endResetModel();
}

// With 3 tests, column 2 gives test 2's percent, column 5 gives test 2's grade, and columns 0 and
// 7 give nothing.
std::optional<ResultColumn> ProtocolTableModel::ResultOf(int column) const {
    const int tests = m_protocol.ProtocolTestCount();
    if (column < 1 || column > 2 * tests)
        return std::nullopt;
    return column <= tests ? ResultColumn{column, false} : ResultColumn{column - tests, true};
}

// This inverts ResultOf: with 3 tests, test 2's grade is column 5.
int ProtocolTableModel::ColumnOf(ResultColumn result) const {
    return result.Grade ? m_protocol.ProtocolTestCount() + result.Test : result.Test;
}

int ProtocolTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : m_rows;
}

int ProtocolTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : 1 + 2 * m_protocol.ProtocolTestCount();
}

// Result columns are right-aligned, while the name column keeps the default alignment.
QVariant ProtocolTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_rows)
        return QVariant();
    const std::optional<ResultColumn> result = ResultOf(index.column());
    if (role == Qt::TextAlignmentRole && result)
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    if (role != Qt::DisplayRole)
        return QVariant();
    // The order is read with 1-based row numbers, hence the +1.
    const TLogentry& entry = m_order.Row(m_protocol, index.row() + 1);
    if (!result)
        return Cp1251ToQString(entry.Name);
    const auto slot = static_cast<std::size_t>(result->Test);
    if (!result->Grade)
        return QString::number(entry.Percents[slot]) + QLatin1Char('%');
    const TProtocolTest& test = m_protocol.ProtocolTest(result->Test);
    // The grade text depends on how many grades the test's chosen setting has.
    const int32_t grades = test.Settings.Setts[static_cast<std::size_t>(test.SettingNo)].Ball;
    return GradeText(entry.Grades[slot], grades).ToQString();
}

QVariant ProtocolTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // Captions are also given as tool tips, so a caption cut off in a narrow column can still be
    // read in full.
    if (orientation != Qt::Horizontal || (role != Qt::DisplayRole && role != Qt::ToolTipRole))
        return QVariant();
    const std::optional<ResultColumn> result = ResultOf(section);
    if (!result)
        return QString::fromUtf8("Имя");
    return (TestCaption(m_protocol, result->Test) + (result->Grade ? ", оценка" : ", %")).ToQString();
}
