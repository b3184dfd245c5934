#include "protoform.h"

#include "analysispanel.h"
#include "apperror.h"
#include "cp1251.h"
#include "csvexport.h"
#include "exportfile.h"
#include "fittext.h"
#include "report.h"
#include "storedpath.h"
#include "testing.h"
#include "uiprompts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QStandardItemModel>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>

namespace {

constexpr int ColumnCount = 3;
constexpr int SectionWidth = 181;
constexpr int RowHeight = 16;
constexpr int ResultsTop = 65; // where the header bar stands in the design: the top of the results page

QString Text(const char* utf8) {
    return QString::fromUtf8(utf8);
}

const char* const SortOrderEntries[] = {"В порядке тестирования", "По имени возр.", "По имени убыв."};

} // namespace

Tprotoform::Tprotoform(const ServerConfig& config, UiPrompts* prompts, ReportPrompts* reportPrompts,
                       QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint | Qt::WindowMaximizeButtonHint),
      m_config(config), m_protocol(config.Key) {
    if (!prompts) {
        m_ownPrompts = std::make_unique<WidgetPrompts>(this);
        prompts = m_ownPrompts.get();
    }
    m_prompts = prompts;
    if (!reportPrompts) {
        m_ownReportPrompts = std::make_unique<WidgetReportPrompts>(this);
        reportPrompts = m_ownReportPrompts.get();
    }
    m_reportPrompts = reportPrompts;

    setObjectName(QStringLiteral("protoform"));
    setWindowTitle(Text("Протокол тестирования"));
    resize(543, 482);
    QFont designFont(QStringLiteral("MS Sans Serif"));
    designFont.setPixelSize(11);
    setFont(designFont);

    Label1 = new QLabel(Text("Тестирование"), this);
    Label1->move(8, 8);
    Label1->adjustSize();

    ComboBox1 = new QComboBox(this);
    ComboBox1->setGeometry(8, 24, 145, 21);

    Label2 = new QLabel(Text("Сортировка"), this);
    Label2->move(184, 8);
    Label2->adjustSize();

    ComboBox2 = new QComboBox(this);
    ComboBox2->setGeometry(184, 24, 161, 21);
    for (const char* entry : SortOrderEntries)
        ComboBox2->addItem(Text(entry));
    FitText({ComboBox2}, 356); // up to the report buttons

    CheckBox1 = new QCheckBox(Text("Выводить доп. информацию"), this);
    CheckBox1->setGeometry(376, 5, 168, 18);
    FitText({CheckBox1}, width());

    Button1 = new QPushButton(Text("Отчёт"), this);
    Button1->setGeometry(360, 24, 181, 17);
    Button1->setAutoDefault(false);

    Button2 = new QPushButton(Text("Отчет (сохранить как...)"), this);
    Button2->setGeometry(360, 45, 181, 17);
    Button2->setAutoDefault(false);

    AnalysisBox = new QCheckBox(Text("Анализ вопросов"), this);
    AnalysisBox->setGeometry(8, 46, 145, 18);

    ExportButton = new QPushButton(Text("Экспорт…"), this);
    ExportButton->setGeometry(184, 46, 161, 17);
    ExportButton->setAutoDefault(false);

    // The results table keeps its designed place on the first page; the tabs stand below it, and the
    // window grows by their height.
    Tabs = new QTabWidget(this);
    Tabs->setDocumentMode(true);
    Tabs->setTabPosition(QTabWidget::South);
    auto* results = new QWidget;
    Tabs->addTab(results, Text("Результаты"));
    Analysis = new AnalysisPanel;
    Tabs->addTab(Analysis, Text("Анализ вопросов"));
    const int tabBarHeight = Tabs->tabBar()->sizeHint().height();
    Tabs->setGeometry(0, ResultsTop, 543, 482 - ResultsTop + tabBarHeight);
    const QSize designed(543, 482 + tabBarHeight);

    // The header bar stands apart from the grid, as designed: it needs a model of its own that
    // holds nothing but its three sections.
    m_headerModel = new QStandardItemModel(0, ColumnCount, this);
    HeaderControl1 = new QHeaderView(Qt::Horizontal, results);
    HeaderControl1->setModel(m_headerModel);
    HeaderControl1->setGeometry(0, 65 - ResultsTop, 544, 17);
    HeaderControl1->setSectionsClickable(true);
    HeaderControl1->setSectionsMovable(false);
    HeaderControl1->setHighlightSections(false);
    HeaderControl1->setStretchLastSection(false);
    HeaderControl1->setMinimumSectionSize(0);
    HeaderControl1->setDefaultSectionSize(SectionWidth);
    HeaderControl1->setSectionResizeMode(QHeaderView::Interactive);
    HeaderControl1->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    m_model = new ProtocolTableModel(m_protocol, this);
    Table = new QTableView(results);
    Table->setModel(m_model);
    Table->setGeometry(0, 79 - ResultsTop, 543, 401);
    Table->horizontalHeader()->hide();
    Table->verticalHeader()->hide();
    Table->horizontalHeader()->setMinimumSectionSize(0);
    Table->verticalHeader()->setMinimumSectionSize(0);
    Table->verticalHeader()->setDefaultSectionSize(RowHeight);
    Table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // The tests' columns may be wider than the window: the grid scrolls, and the header with it.
    Table->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    connect(Table->horizontalScrollBar(), &QScrollBar::valueChanged, HeaderControl1, &QHeaderView::setOffset);
    Table->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    Table->setWordWrap(false);
    // Display only, yet every row stays reachable: the grid takes no input of its own but scrolls.
    Table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Table->setSelectionMode(QAbstractItemView::NoSelection);
    Table->setFocusPolicy(Qt::NoFocus);

    connect(ComboBox1, &QComboBox::activated, this, &Tprotoform::ComboBox1Change);
    connect(ComboBox2, &QComboBox::activated, this, &Tprotoform::ComboBox2Change);
    connect(HeaderControl1, &QHeaderView::sectionClicked, this, &Tprotoform::HeaderControl1SectionClick);
    connect(HeaderControl1, &QHeaderView::sectionResized, this, &Tprotoform::HeaderControl1SectionResize);
    connect(Button1, &QPushButton::clicked, this, &Tprotoform::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &Tprotoform::Button2Click);
    connect(ExportButton, &QPushButton::clicked, this, &Tprotoform::ExportButtonClick);

    // The designed size is the least; a larger window gives the results the room.
    resize(designed);
    setMinimumSize(designed);
    ClearWindow();
}

Tprotoform::~Tprotoform() = default;

void Tprotoform::ShowProtocol() {
    show();
    raise();
    activateWindow();
}

void Tprotoform::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    // The controls above keep their designed places; the results take the width and height gained.
    Tabs->setGeometry(0, ResultsTop, width(), height() - ResultsTop);
    HeaderControl1->resize(width() + 1, HeaderControl1->height());
    constexpr int DesignedGap = 2; // between the grid and the tab bar
    Table->resize(width(),
                  height() - ResultsTop - Tabs->tabBar()->sizeHint().height() - Table->y() - DesignedGap);
}

void Tprotoform::showEvent(QShowEvent* event) {
    if (!event->spontaneous())
        FormShow();
    QDialog::showEvent(event);
}

void Tprotoform::done(int result) {
    FormClose();
    QDialog::done(result);
}

void Tprotoform::FormShow() {
    m_testingNames = ListTestings(WorkDirectory(m_config));
    ComboBox1->clear();
    for (const std::string& name : m_testingNames)
        ComboBox1->addItem(Cp1251ToQString(name));
    ComboBox1->setCurrentIndex(-1);
    CheckBox1->setChecked(false);
    AnalysisBox->setChecked(false);
    Tabs->setCurrentIndex(0);
    ClearWindow();
}

void Tprotoform::ComboBox1Change(int index) {
    if (index < 0 || index >= static_cast<int>(m_testingNames.size()))
        return;
    const std::string& name = m_testingNames[static_cast<std::size_t>(index)];
    // The rows go before the entries they are read from. server.ini, and with it the cipher key, is
    // read after this window has been made.
    m_model->ShowRows(0, m_sortOrder);
    m_protocol.SetCipherKey(m_config.Key);
    ProtocolLoad load = ProtocolLoad::NoTestingFile;
    try {
        load = m_protocol.LoadProtocol(TestingStem(m_config, name));
    } catch (const std::exception& error) {
        ClearWindow();
        ReportError(error);
        return;
    }
    if (load != ProtocolLoad::Loaded) {
        ClearWindow();
        return;
    }
    m_loadedName = name;
    m_sortOrder = SortOrder::LogOrder;
    m_resultColumn = 0;
    ShowEntries();
    ComboBox2->setCurrentIndex(static_cast<int>(m_sortOrder));
    EnableReportControls(true);
    Analysis->ShowProtocol(m_protocol);
}

void Tprotoform::ComboBox2Change(int index) {
    if (index < 0)
        return;
    m_sortOrder = static_cast<SortOrder>(index);
    m_resultColumn = 0;
    m_protocol.SortEntriesByName();
    ShowEntries();
}

void Tprotoform::HeaderControl1SectionResize(int, int, int) {
    m_sectionResized = true;
    m_columnWidths.resize(static_cast<std::size_t>(HeaderControl1->count()));
    for (int column = 0; column < HeaderControl1->count(); ++column)
        m_columnWidths[static_cast<std::size_t>(column)] = HeaderControl1->sectionSize(column);
    ApplyColumnWidths();
}

void Tprotoform::FormClose() {
    m_model->ShowRows(0, m_sortOrder);
}

void Tprotoform::WriteReport(const std::string& path) {
    WriteHtmlReport(path, m_protocol, m_model->Order(), CheckBox1->isChecked(), AnalysisBox->isChecked(),
                    StampOfTesting(m_config, m_loadedName, QDateTime::currentDateTime()));
}

void Tprotoform::Button1Click() {
    const std::string path = ReportPath(m_config, m_loadedName);
    try {
        WriteReport(path);
    } catch (const std::exception& error) {
        ReportError(error);
        return;
    }
    const QString native = QString::fromStdString(ResolveForOpen(path));
    // Told even when the desktop says it opened the page: a browser may still refuse to start, as
    // some do for the root user.
    const QString written = Text("Отчёт записан в файл:\n") + native;
    if (m_reportPrompts->openDocument(native))
        m_prompts->pathMessage(written, native);
    else
        m_prompts->pathMessage(Text("Невозможно выполнить ShellExecute !\n\n") + written, native);
}

void Tprotoform::Button2Click() {
    m_reportPrompts->saveFileName(QDir::currentPath(), Text("Отчёты в html (*.html)"), QStringLiteral("html"),
                                  [this](const QString& file) {
                                      try {
                                          WriteReport(NativeToStored(file.toStdString()));
                                      } catch (const std::exception& error) {
                                          ReportError(error);
                                      }
                                  });
}

// The format follows the extension of the file chosen, which the type chosen gives a name typed
// without one; the dialog offers the testing's name.
void Tprotoform::ExportButtonClick() {
    const QString offered = QDir::current().filePath(Cp1251ToQString(m_loadedName));
    m_reportPrompts->saveFileName(
        offered, Text("Книга Excel (*.xlsx);;Таблица CSV (*.csv)"), QStringLiteral("xlsx"),
        [this](const QString& file) {
            const ExportFormat format = file.endsWith(QLatin1String(".csv"), Qt::CaseInsensitive)
                                            ? ExportFormat::Csv
                                            : ExportFormat::Xlsx;
            const std::string path = NativeToStored(file.toStdString());
            try {
                WriteExport(path, format, m_protocol, m_model->Order(),
                            StampOfTesting(m_config, m_loadedName, QDateTime::currentDateTime()));
            } catch (const std::exception& error) {
                ReportError(error);
                return;
            }
            QString written = Text("Таблицы записаны в файл:\n") + file;
            if (format == ExportFormat::Csv)
                written = Text("Таблицы записаны в файлы:\n") + file + QLatin1Char('\n') +
                          QString::fromStdString(ResolveForOpen(QuestionsCsvPath(path)));
            m_prompts->pathMessage(written, file);
        });
}

void Tprotoform::ShowEntries() {
    m_model->ShowRows(m_protocol.EntryCount(), ChosenOrder());
    const int sections = m_protocol.ProtocolTestCount() > 0 ? m_model->columnCount() : ColumnCount;
    m_headerModel->setColumnCount(sections);
    for (int section = 0; section < sections; ++section) {
        const QString caption = SectionCaption(section);
        m_headerModel->setHeaderData(section, Qt::Horizontal, caption);
        m_headerModel->setHeaderData(section, Qt::Horizontal, caption, Qt::ToolTipRole);
    }
    // Until the examiner resizes one, the sections are as designed, and a result's as wide as its
    // heading needs, so that a theme is never cut; its column is as wide as the section, the name's
    // starts narrower, as designed.
    if (!m_sectionResized || m_columnWidths.size() != static_cast<std::size_t>(sections)) {
        m_sectionResized = false;
        const bool loaded = m_protocol.ProtocolTestCount() > 0;
        const QFontMetrics metrics(HeaderControl1->font());
        const QSignalBlocker quiet(HeaderControl1);
        m_columnWidths.assign(static_cast<std::size_t>(sections), SectionWidth - 2);
        for (int section = 0; section < sections; ++section) {
            int width = SectionWidth;
            if (loaded && section > 0) {
                width = metrics.horizontalAdvance(SectionCaption(section) + Text(" (-)")) + 12;
                m_columnWidths[static_cast<std::size_t>(section)] = width;
            }
            HeaderControl1->resizeSection(section, width);
        }
    }
    ApplyColumnWidths();
}

// Showing, a failed load and the start all leave the same state: no rows, the log order, the plain
// captions and the report controls disabled.
void Tprotoform::ClearWindow() {
    m_protocol.Clear();
    m_loadedName.clear();
    m_sortOrder = SortOrder::LogOrder;
    m_resultColumn = 0;
    ShowEntries();
    ComboBox2->setCurrentIndex(static_cast<int>(m_sortOrder));
    EnableReportControls(false);
    Analysis->Clear();
}

void Tprotoform::EnableReportControls(bool enabled) {
    ComboBox2->setEnabled(enabled);
    Button1->setEnabled(enabled);
    Button2->setEnabled(enabled);
    CheckBox1->setEnabled(enabled);
    AnalysisBox->setEnabled(enabled);
    ExportButton->setEnabled(enabled);
}

// The grid's columns start narrower than the header's sections, as designed, and take the sections'
// widths from the first resize on. A model reset gives the columns their default width back, so the
// widths are applied again after each one.
void Tprotoform::ApplyColumnWidths() {
    for (int column = 0; column < m_model->columnCount(); ++column) {
        if (static_cast<std::size_t>(column) < m_columnWidths.size())
            Table->setColumnWidth(column, m_columnWidths[static_cast<std::size_t>(column)]);
    }
}

void Tprotoform::ReportError(const std::exception& error) {
    m_prompts->message(ErrorMessage(error).ToQString());
}
