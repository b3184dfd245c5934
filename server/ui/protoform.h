#pragma once

#include "protocol.h"
#include "protocoltable.h"
#include "reportprompts.h"
#include "serverconfig.h"

#include <QDialog>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class AnalysisPanel;
class QCheckBox;
class QComboBox;
class QHeaderView;
class QLabel;
class QPushButton;
class QStandardItemModel;
class QTabWidget;
class QTableView;
class UiPrompts;

/// The protocol window: lists the testings of the working directory, shows the recomputed results
/// of the chosen one sorted as asked, and writes the HTML report. The controls are public under their
/// design names. It is made once, hidden, and shown again for every look at the results.
class Tprotoform : public QDialog {
    Q_OBJECT
  public:
    /// config lives as long as the program; prompts and reportPrompts (not owned) replace the real
    /// dialogs, nullptr keeps them.
    Tprotoform(const ServerConfig& config, UiPrompts* prompts = nullptr,
               ReportPrompts* reportPrompts = nullptr, QWidget* parent = nullptr);
    ~Tprotoform() override;

    /// Shows the window beside the console, which stays usable while the results are open; it hides
    /// again when closed.
    void ShowProtocol();

    // The controls, named as designed, with their captions.
    // Choice of the testing and of the order
    QLabel* Label1;       // "Тестирование"
    QComboBox* ComboBox1; // the testings of WORKDIR
    QLabel* Label2;       // "Сортировка"
    QComboBox* ComboBox2; // the three orders
    // Report
    QCheckBox* CheckBox1;      // "Выводить доп. информацию"
    QPushButton* Button1;      // "Отчёт": into PRINTSPOOLDIR
    QPushButton* Button2;      // "Отчет (сохранить как...)"
    QCheckBox* AnalysisBox;    // "Анализ вопросов": the report with the question analysis
    QPushButton* ExportButton; // "Экспорт…": the tables into a workbook or CSV files
    // Results, and the question analysis beside them
    QTabWidget* Tabs; // "Результаты", "Анализ вопросов"
    QHeaderView* HeaderControl1;
    QTableView* Table;
    AnalysisPanel* Analysis;

    const Protocol& LoadedProtocol() const { return m_protocol; }

  public Q_SLOTS:
    void FormShow();
    void ComboBox1Change(int index);
    void ComboBox2Change(int index);
    void HeaderControl1SectionClick(int section);
    void HeaderControl1SectionResize(int section, int oldSize, int newSize);
    void FormClose();
    void Button1Click();
    void Button2Click();
    void ExportButtonClick();
    void ShowEntries();

  protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void done(int result) override;

  private:
    void ClearWindow();
    void EnableReportControls(bool enabled);
    void ApplyColumnWidths();
    /// The rows in the order chosen: a name order, or by the result column clicked.
    RowOrder ChosenOrder() const;
    /// The heading of a section, with the mark of the order the rows go by.
    QString SectionCaption(int section) const;
    void ReportError(const std::exception& error);
    void WriteReport(const std::string& path);

    const ServerConfig& m_config;
    std::unique_ptr<UiPrompts> m_ownPrompts;
    UiPrompts* m_prompts;
    std::unique_ptr<ReportPrompts> m_ownReportPrompts;
    ReportPrompts* m_reportPrompts;
    Protocol m_protocol;
    ProtocolTableModel* m_model;
    QStandardItemModel* m_headerModel;
    std::vector<std::string> m_testingNames; // ComboBox1's entries as Windows-1251 bytes
    std::string m_loadedName;
    std::vector<int> m_columnWidths; // the grid's, from the header's sections once one is resized
    bool m_sectionResized = false;
    SortOrder m_sortOrder = SortOrder::LogOrder;
    // A click on a result's heading orders the rows by it, the highest first, then the lowest first,
    // then back to the log order; the name's heading keeps its cycle of the name orders.
    int m_resultColumn = 0; // 0: the rows go by m_sortOrder
    bool m_highestFirst = true;
};
