#pragma once

#include "questionparts.h"

#include <QWidget>

#include <functional>

class QPushButton;
class QTableWidget;
class QTableWidgetItem;

/// The items of one column of a question as a table: text or picture name, whether it is a picture,
/// and per kind whether it must be ticked (choice) or which right item it belongs to (matching left).
/// Edits go out through the edit callback as changes of the question.
class ItemsTable : public QWidget {
    Q_OBJECT
  public:
    enum class Extra { None, Tick, Match };
    using Change = std::function<void(TQuestion&)>;
    /// edit applies a change to the question shown; choosePicture asks for a picture file and gives the
    /// name it got beside the test (or nothing, when none was chosen).
    ItemsTable(const QString& title, QuestionParts::Column column, Extra extra,
               std::function<void(const Change&)> edit,
               std::function<void(std::function<void(const std::string& name)>)> choosePicture,
               QWidget* parent = nullptr);

    void Show(const TQuestion& question);
    /// The item (from 1) of the selected row; 0 when none is.
    int32_t CurrentItem() const;

    QTableWidget* Table;
    QPushButton* AddButton;     // "+"
    QPushButton* RemoveButton;  // "−"
    QPushButton* UpButton;      // "↑"
    QPushButton* DownButton;    // "↓"
    QPushButton* PictureButton; // "Рисунок…"

  private:
    void CellChanged(QTableWidgetItem* cell);
    void EditSelecting(int32_t row, const Change& change);

    QuestionParts::Column m_column;
    Extra m_extra;
    std::function<void(const Change&)> m_edit;
    std::function<void(std::function<void(const std::string& name)>)> m_choosePicture;
    int m_wantedRow = -1;
};
