/*
 * Shows one column of a question's items in a table and turns every cell edit and button click
 * into a Change closure handed to the edit callback; nothing here changes a question directly.
 * Show rebuilds every row from a TQuestion with the table's signals blocked, so filling the table
 * is not sent back as edits. EditSelecting keeps the row to select in m_wantedRow for the span of
 * the edit call, and any Show that runs during that call selects that row instead of the current
 * one. Items count from 1 in the question and rows from 0 in the table, hence the ±1 throughout.
 */
#include "itemstable.h"

#include "cp1251.h"
#include "testdocument.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// ExtraColumn exists only when the table is built with three columns, that is for Extra::Tick or
// Extra::Match.
constexpr int TextColumn = 0;
constexpr int PictureColumn = 1;
constexpr int ExtraColumn = 2;

// The cell is not ItemIsEditable, so only its check box can be changed; toggling it emits
// itemChanged, which reaches CellChanged.
QTableWidgetItem* CheckCell(bool checked) {
    auto* cell = new QTableWidgetItem;
    cell->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    cell->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    return cell;
}

} // namespace

ItemsTable::ItemsTable(const QString& title, QuestionParts::Column column, Extra extra,
                       std::function<void(const Change&)> edit,
                       std::function<void(std::function<void(const std::string& name)>)> choosePicture,
                       QWidget* parent)
    : QWidget(parent), m_column(column), m_extra(extra), m_edit(std::move(edit)),
      m_choosePicture(std::move(choosePicture)) {
    auto* box = new QGroupBox(title, this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(box);
    auto* layout = new QVBoxLayout(box);

    // The column count follows extra: 2 for None, 3 when a tick or match column is wanted.
    Table = new QTableWidget(0, extra == Extra::None ? 2 : 3, box);
    QStringList headings{QString::fromUtf8("Текст или файл рисунка"), QString::fromUtf8("Рис.")};
    if (extra == Extra::Tick)
        headings << QString::fromUtf8("Верный");
    else if (extra == Extra::Match)
        headings << QString::fromUtf8("Правый №");
    Table->setHorizontalHeaderLabels(headings);
    Table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // All columns are first set to fit their contents, then the text column alone is overridden to
    // take the spare width.
    Table->horizontalHeader()->setSectionResizeMode(TextColumn, QHeaderView::Stretch);
    Table->setSelectionBehavior(QAbstractItemView::SelectRows);
    Table->setSelectionMode(QAbstractItemView::SingleSelection);
    layout->addWidget(Table);

    auto* buttons = new QHBoxLayout;
    // Each entry names a button member through a pointer-to-member, so the loop below stores each
    // new button in that member and lays the buttons out in this order.
    const struct {
        QPushButton* ItemsTable::*button;
        const char* text;
        const char* tip;
    } made[] = {{&ItemsTable::AddButton, "+", "Добавить"},
                {&ItemsTable::RemoveButton, "−", "Удалить выбранный"},
                {&ItemsTable::UpButton, "↑", "Выше"},
                {&ItemsTable::DownButton, "↓", "Ниже"},
                {&ItemsTable::PictureButton, "Рисунок…", "Сделать выбранный элемент рисунком из файла"}};
    for (const auto& each : made) {
        this->*each.button = new QPushButton(QString::fromUtf8(each.text), box);
        (this->*each.button)->setToolTip(QString::fromUtf8(each.tip));
        buttons->addWidget(this->*each.button);
    }
    // The four symbol buttons are narrowed to three "M" widths of their own font; the picture
    // button keeps its natural width.
    for (QPushButton* small : {AddButton, RemoveButton, UpButton, DownButton})
        small->setMaximumWidth(small->fontMetrics().horizontalAdvance(QStringLiteral("MMM")));
    buttons->addStretch();
    layout->addLayout(buttons);

    connect(Table, &QTableWidget::itemChanged, this, &ItemsTable::CellChanged);
    connect(AddButton, &QPushButton::clicked, this, [this] {
        // Selects row rowCount(), one past the last row; with 3 rows that is row 3, and Show
        // clamps it into the new row range.
        EditSelecting(Table->rowCount(), [this](TQuestion& q) { QuestionParts::AddItem(q, m_column); });
    });
    connect(RemoveButton, &QPushButton::clicked, this, [this] {
        const int32_t item = CurrentItem();
        // Only with a row selected; row item-1 is the removed item's own row, so after removing
        // item 3 row 2 stays selected, and Show clamps it when the last item was removed.
        if (item > 0)
            EditSelecting(item - 1,
                          [this, item](TQuestion& q) { QuestionParts::RemoveItem(q, m_column, item); });
    });
    const auto move = [this](int by) {
        const int32_t item = CurrentItem();
        // Both the item and its target must lie in 1..rowCount: Up on item 1 gives target 0, and
        // Down on the last item gives rowCount+1, both rejected.
        if (item < 1 || item + by < 1 || item + by > Table->rowCount())
            return;
        // The selection follows the item to its new row, item+by-1.
        EditSelecting(item + by - 1, [this, item, by](TQuestion& q) {
            QuestionParts::MoveItem(q, m_column, item, item + by);
        });
    };
    connect(UpButton, &QPushButton::clicked, this, [move] { move(-1); });
    connect(DownButton, &QPushButton::clicked, this, [move] { move(1); });
    connect(PictureButton, &QPushButton::clicked, this, [this] {
        const int32_t item = CurrentItem();
        if (item < 1)
            return;
        // item is captured at click time, and the edit happens only when the callback is called
        // with a name.
        m_choosePicture([this, item](const std::string& name) {
            EditSelecting(item - 1, [this, item, name](TQuestion& q) {
                // Text and mark are set in one Change, so the picture is a single edit.
                QuestionParts::ItemText(q, m_column, item) = name;
                QuestionParts::ItemMark(q, m_column, item) = 1;
            });
        });
    });
}

// m_wantedRow is set only while m_edit runs and is reset to -1 afterwards, so later Shows keep the
// user's own current row.
void ItemsTable::EditSelecting(int32_t row, const Change& change) {
    m_wantedRow = row;
    m_edit(change);
    m_wantedRow = -1;
}

// currentRow is -1 with no selection, which maps to 0.
int32_t ItemsTable::CurrentItem() const {
    const int row = Table->currentRow();
    return row >= 0 && row < Table->rowCount() ? row + 1 : 0;
}

void ItemsTable::Show(const TQuestion& question) {
    // Without the blocker every setItem below would emit itemChanged, and CellChanged would send
    // each cell back as an edit.
    const QSignalBlocker blocker(Table);
    const int32_t count = QuestionParts::ItemCount(question, m_column);
    // The row is read before setRowCount changes the rows.
    const int row = m_wantedRow >= 0 ? m_wantedRow : Table->currentRow();
    Table->setRowCount(count);
    // Item i goes into row i-1, and every cell is replaced by a new item that the table takes
    // ownership of.
    for (int32_t i = 1; i <= count; ++i) {
        const int r = i - 1;
        Table->setItem(r, TextColumn,
                       new QTableWidgetItem(Cp1251ToQString(QuestionParts::ItemText(question, m_column, i))));
        Table->setItem(r, PictureColumn, CheckCell(QuestionParts::ItemMark(question, m_column, i) > 0));
        // Correct and MatchKey are indexed by the item number i, from 1.
        if (m_extra == Extra::Tick)
            Table->setItem(r, ExtraColumn, CheckCell(question.Correct[static_cast<std::size_t>(i)] != 0));
        else if (m_extra == Extra::Match)
            Table->setItem(
                r, ExtraColumn,
                new QTableWidgetItem(QString::number(question.MatchKey[static_cast<std::size_t>(i)])));
    }
    // The column stays: moving the current cell closes an open editor, and Show runs inside the commit of
    // that very editor, whose delegate closes it once more afterwards.
    if (count > 0)
        Table->setCurrentCell(std::clamp(row, 0, count - 1), std::max(Table->currentColumn(), TextColumn));
}

// Reached only by the user's changes, since Show blocks the table's signals; each case sends one
// change and keeps the edited row selected.
void ItemsTable::CellChanged(QTableWidgetItem* cell) {
    const int32_t item = cell->row() + 1;
    const auto at = static_cast<std::size_t>(item);
    // The check state is read for every column but used only by the check-box columns.
    const bool checked = cell->checkState() == Qt::Checked;
    switch (cell->column()) {
    case TextColumn: {
        // The cell's text is captured by value when the cell changes, and TestText's result is
        // what gets stored.
        EditSelecting(cell->row(), [this, item, text = cell->text()](TQuestion& q) {
            QuestionParts::ItemText(q, m_column, item) = TestText(text);
        });
        break;
    }
    case PictureColumn:
        EditSelecting(cell->row(), [this, item, checked](TQuestion& q) {
            QuestionParts::ItemMark(q, m_column, item) = checked ? 1 : 0;
        });
        break;
    // This branch handles ExtraColumn: Tick stores 1 or 0 in Correct, and Match parses the cell's
    // text with toInt, which gives 0 for text that is not a number, so "abc" stores 0.
    default:
        if (m_extra == Extra::Tick)
            EditSelecting(cell->row(), [at, checked](TQuestion& q) { q.Correct[at] = checked ? 1 : 0; });
        else
            EditSelecting(cell->row(),
                          [at, key = cell->text().toInt()](TQuestion& q) { q.MatchKey[at] = key; });
        break;
    }
}
