/*
 * Shows one test of a loaded protocol: each question's figures, the grade counts and the histogram
 * of percents. ShowProtocol computes every test's figures once with AnalyseQuestions and fills the
 * combo box. Choosing a test calls AnalysisTestChange, which empties the table, the bar set and
 * the label and refills them from m_figures. The constructor and Clear end with index -1, which
 * leaves everything empty.
 */
#include "analysispanel.h"

#include "resulttables.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QStandardItemModel>
#include <QTableView>
#include <QValueAxis>

#include <algorithm>

namespace {

QString Text(const char* utf8) {
    return QString::fromUtf8(utf8);
}

QStandardItem* NumberItem(const QString& text) {
    auto* item = new QStandardItem(text);
    item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return item;
}

// An absent value shows as a dash; a present one is written with a comma as the decimal separator.
QString Figure(const std::optional<double>& value, int decimals) {
    return value ? QString::fromStdString(DecimalText(*value, decimals, ',')) : Text("—");
}

} // namespace

AnalysisPanel::AnalysisPanel(QWidget* parent) : QWidget(parent) {
    TestLabel = new QLabel(Text("Тест"), this);
    TestLabel->move(8, 8);
    TestLabel->adjustSize();

    AnalysisTest = new QComboBox(this);
    AnalysisTest->setGeometry(40, 4, 300, 21);

    GradeCounts = new QLabel(this);
    GradeCounts->setGeometry(8, 27, 527, 30);
    GradeCounts->setWordWrap(true);

    // Seven columns; the last one, column 6, also gets the flags text as its tooltip.
    m_questions = new QStandardItemModel(0, 7, this);
    m_questions->setHorizontalHeaderLabels({Text("Вопрос"), Text("Сложность"), Text("Баллы"), Text("Верно"),
                                            Text("Доля верных, %"), Text("Различение"), Text("Замечание")});
    QuestionTable = new QTableView(this);
    QuestionTable->setModel(m_questions);
    QuestionTable->setGeometry(0, 58, 543, 156);
    QuestionTable->verticalHeader()->hide();
    QuestionTable->verticalHeader()->setDefaultSectionSize(16);
    QuestionTable->horizontalHeader()->setStretchLastSection(true);
    QuestionTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    QuestionTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    QuestionTable->setWordWrap(false);

    // The one bar set is kept so that each test's counts can replace the previous ones in place.
    m_bins = new QBarSet(Text("Испытуемых"));
    m_bins->setLabelColor(Qt::black);
    auto* series = new QBarSeries;
    series->append(m_bins);
    series->setLabelsVisible(true);
    series->setLabelsPosition(QAbstractBarSeries::LabelsOutsideEnd);
    m_chart = new QChart;
    m_chart->addSeries(series);
    m_chart->setTitle(Text("Проценты испытуемых"));
    m_chart->legend()->hide();
    m_chart->setAnimationOptions(QChart::NoAnimation);
    m_chart->setMargins(QMargins(2, 2, 14, 2)); // room for the last label, "90–100"
    auto* bins = new QBarCategoryAxis;
    for (int bin = 0; bin < HistogramBins; ++bin)
        bins->append(HistogramBinLabel(bin).ToQString());
    QFont small = font();
    small.setPixelSize(9);
    bins->setLabelsFont(small);
    m_chart->addAxis(bins, Qt::AlignBottom);
    series->attachAxis(bins);
    // The axis starts with ticks at every whole count from 0; AnalysisTestChange sets the interval
    // and range for each test.
    m_counts = new QValueAxis;
    m_counts->setLabelFormat(QStringLiteral("%d"));
    m_counts->setTickType(QValueAxis::TicksDynamic);
    m_counts->setTickAnchor(0);
    m_counts->setTickInterval(1);
    m_chart->addAxis(m_counts, Qt::AlignLeft);
    series->attachAxis(m_counts);
    HistogramChart = new QChartView(m_chart, this);
    HistogramChart->setGeometry(0, 216, 543, 199);
    HistogramChart->setRenderHint(QPainter::Antialiasing);

    // activated fires only on the user's choice, so ShowProtocol and Clear call the slot
    // themselves.
    connect(AnalysisTest, &QComboBox::activated, this, &AnalysisPanel::AnalysisTestChange);
    Clear();
}

void AnalysisPanel::ShowProtocol(const Protocol& protocol) {
    m_figures = AnalyseQuestions(protocol);
    AnalysisTest->clear();
    for (int t = 1; t <= protocol.ProtocolTestCount(); ++t)
        AnalysisTest->addItem(TestCaption(protocol, t).ToQString());
    // With no figures the box is disabled and has no current item, so the slot gets -1 and shows
    // nothing. The box may list more tests than m_figures holds; the slot's bounds check covers
    // that.
    AnalysisTest->setEnabled(!m_figures.empty());
    AnalysisTest->setCurrentIndex(m_figures.empty() ? -1 : 0);
    AnalysisTestChange(AnalysisTest->currentIndex());
}

void AnalysisPanel::Clear() {
    m_figures.clear();
    AnalysisTest->clear();
    AnalysisTest->setEnabled(false);
    AnalysisTestChange(-1);
}

void AnalysisPanel::AnalysisTestChange(int index) {
    // Every call starts from empty, so an index out of range leaves the table, label and chart
    // blank.
    m_questions->removeRows(0, m_questions->rowCount());
    m_bins->remove(0, m_bins->count());
    GradeCounts->clear();
    if (index < 0 || index >= static_cast<int>(m_figures.size())) {
        // An empty chart still gets a usable axis from 0 to 1.
        m_counts->setRange(0, 1);
        return;
    }
    const TestFigures& test = m_figures[static_cast<std::size_t>(index)];
    for (const QuestionFigures& q : test.Questions) {
        m_questions->appendRow({NumberItem(QString::number(q.Number)),
                                NumberItem(QString::number(q.Difficulty)),
                                NumberItem(QString::number(q.Points)), NumberItem(QString::number(q.Right)),
                                NumberItem(Figure(q.Facility, FacilityDecimals)),
                                NumberItem(Figure(q.Discrimination, DiscriminationDecimals)),
                                new QStandardItem(FlagsText(q.Flags).ToQString())});
        // The tooltip carries the whole flags text, since word wrap is off and the stretched last
        // column may cut it.
        m_questions->item(m_questions->rowCount() - 1, 6)->setToolTip(FlagsText(q.Flags).ToQString());
    }
    QuestionTable->resizeColumnsToContents();

    QString grades = Text("Испытуемых %1, из них лучших 27 % — %2, худших — %3. Оценки:")
                         .arg(test.Examinees)
                         .arg(test.UpperCount)
                         .arg(test.LowerCount);
    // The count at index g is for grade g + 1. The first one follows a space and the rest follow
    // commas, giving e.g. " «1» — 3, «2» — 5".
    for (std::size_t g = 0; g < test.GradeCounts.size(); ++g)
        grades += Text("%1 «%2» — %3").arg(g == 0 ? " " : ", ").arg(g + 1).arg(test.GradeCounts[g]);
    GradeCounts->setText(grades);

    // Starting at 1 gives even an all-zero histogram step 1 and range 0 to 2.
    int32_t most = 1;
    for (const int32_t count : test.Histogram) {
        m_bins->append(count);
        most = std::max(most, count);
    }
    // Whole numbers of examinees on the axis, at most five steps.
    // Room above the highest bar for its count.
    const int32_t step = (most + 4) / 5;
    m_counts->setTickInterval(step);
    m_counts->setRange(0, (most + step) / step * step);
}
