#pragma once

#include "protocol.h"
#include "roworder.h"

#include <QAbstractTableModel>

#include <optional>

/// The rows of the protocol table, read on demand from the loaded protocol in a row order: the name,
/// then each test's percent and each test's grade, every one a column of its own headed by the
/// test's numeral and theme ("I. Алгебра, %"), so that two tests' results are not one cell.
class ProtocolTableModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    explicit ProtocolTableModel(const Protocol& protocol, QObject* parent = nullptr);

    /// Shows the protocol's entries in an order; rows 0 empties the table.
    void ShowRows(int rows, const RowOrder& order);

    /// The result a column shows: nothing for the name's.
    std::optional<ResultColumn> ResultOf(int column) const;
    /// The column of a result.
    int ColumnOf(ResultColumn result) const;

    const RowOrder& Order() const { return m_order; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

  private:
    const Protocol& m_protocol;
    int m_rows = 0;
    RowOrder m_order;
};
