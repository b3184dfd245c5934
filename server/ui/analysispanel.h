#pragma once

#include "protocol.h"
#include "questionanalysis.h"

#include <QWidget>

#include <vector>

class QBarSet;
class QBarCategoryAxis;
class QChart;
class QChartView;
class QComboBox;
class QLabel;
class QStandardItemModel;
class QTableView;
class QValueAxis;

/// The protocol window's question analysis: for the test chosen, every question's figures, the grade
/// counts and the histogram of the examinees' percents. The controls are public under their names.
class AnalysisPanel : public QWidget {
    Q_OBJECT
  public:
    explicit AnalysisPanel(QWidget* parent = nullptr);

    /// Works out the figures of a loaded protocol and shows its first test.
    void ShowProtocol(const Protocol& protocol);
    /// Nothing loaded: no tests, no rows, an empty histogram.
    void Clear();

    QLabel* TestLabel;          // "Тест"
    QComboBox* AnalysisTest;    // the tests of the testing
    QLabel* GradeCounts;        // examinees and the count of every grade
    QTableView* QuestionTable;  // one row per question of the test
    QChartView* HistogramChart; // the percents in ten bins

    /// The figures shown, element t - 1 for test t.
    const std::vector<TestFigures>& Figures() const { return m_figures; }

  public Q_SLOTS:
    void AnalysisTestChange(int index);

  private:
    std::vector<TestFigures> m_figures;
    QStandardItemModel* m_questions;
    QChart* m_chart;
    QBarSet* m_bins;
    QValueAxis* m_counts;
};
