/*
 * Edits the test's header (theme, default block) and its settings blocks in a TestDocument. Header
 * changes go through the editHeader lambda and block changes through EditBlock; each copies the
 * current value from the document, applies a closure, and sends the copy back with a merge key,
 * while an AppError shows a message and calls Refresh. Refresh rebuilds the block list and the
 * default-block combo from the document with their signals blocked and keeps the selected row in
 * range, and ShowBlock then fills the block fields for the selected block. Blocks count from 1 in
 * the settings and from 0 in the list.
 */
#include "settingseditor.h"

#include "apperror.h"
#include "cp1251.h"
#include "editorprompts.h"
#include "testdocument.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

#include <memory>
#include <vector>

namespace {

// The steps of one field (the letters of a name, the clicks of one number box) are undone at once.
enum MergeKey { NameKey = 1, GradesKey, TimeKey, PointsKey = 10, ThresholdKey = 20 };

} // namespace

SettingsEditor::SettingsEditor(TestDocument& document, EditorPrompts& prompts, QWidget* parent)
    : QWidget(parent), m_document(document), m_prompts(prompts) {
    auto* layout = new QVBoxLayout(this);
    auto* header = new QFormLayout;
    Theme = new QLineEdit(this);
    DefaultBlock = new QComboBox(this);
    DefaultBlock->setToolTip(
        QString::fromUtf8("Блок, который консоль выбирает, когда тест добавлен в тестирование"));
    header->addRow(QString::fromUtf8("Тема теста:"), Theme);
    header->addRow(QString::fromUtf8("Блок по умолчанию:"), DefaultBlock);
    layout->addLayout(header);

    auto* blocksBox = new QGroupBox(QString::fromUtf8("Блоки настроек"), this);
    auto* blocksLayout = new QHBoxLayout(blocksBox);
    auto* listSide = new QVBoxLayout;
    Blocks = new QListWidget(blocksBox);
    AddBlock = new QPushButton(QString::fromUtf8("Добавить блок"), blocksBox);
    RemoveBlock = new QPushButton(QString::fromUtf8("Удалить блок"), blocksBox);
    listSide->addWidget(Blocks);
    listSide->addWidget(AddBlock);
    listSide->addWidget(RemoveBlock);
    blocksLayout->addLayout(listSide, 1);

    auto* block = new QFormLayout;
    BlockName = new QLineEdit(blocksBox);
    block->addRow(QString::fromUtf8("Название:"), BlockName);
    auto* points = new QHBoxLayout;
    // Box d edits EachType[d+1], so difficulty 0 is stored at index 1.
    for (std::size_t d = 0; d < Points.size(); ++d) {
        Points[d] = new QSpinBox(blocksBox);
        Points[d]->setRange(0, 1000);
        Points[d]->setPrefix(QString::number(d) + QStringLiteral(": "));
        points->addWidget(Points[d]);
    }
    block->addRow(QString::fromUtf8("Баллы по сложности 0–4:"), points);
    Grades = new QSpinBox(blocksBox);
    // The grade count ranges over 1..MaxGrades.
    Grades->setRange(1, Limits::MaxGrades);
    block->addRow(QString::fromUtf8("Число оценок:"), Grades);
    auto* thresholds = new QGridLayout;
    // Box g edits the threshold of grade g+2 in Sist[g+2], three boxes to a grid row: g=4 lands in
    // row 1, column 1; grade 1 has no box.
    for (std::size_t g = 0; g < Thresholds.size(); ++g) {
        Thresholds[g] = new QSpinBox(blocksBox);
        Thresholds[g]->setRange(0, 100);
        Thresholds[g]->setPrefix(QString::fromUtf8("«%1» от ").arg(g + 2));
        Thresholds[g]->setSuffix(QStringLiteral(" %"));
        thresholds->addWidget(Thresholds[g], static_cast<int>(g / 3), static_cast<int>(g % 3));
    }
    block->addRow(QString::fromUtf8("Пороги оценок:"), thresholds);
    auto* time = new QHBoxLayout;
    TimeRule = new QComboBox(blocksBox);
    // The combo's index is stored as TimeType: 0 none, 1 whole test, 2 per question.
    TimeRule->addItems({QString::fromUtf8("Без ограничения"), QString::fromUtf8("На весь тест, минут"),
                        QString::fromUtf8("На каждый вопрос, секунд")});
    TimeAmount = new QSpinBox(blocksBox);
    TimeAmount->setRange(0, 100000);
    time->addWidget(TimeRule);
    time->addWidget(TimeAmount);
    block->addRow(QString::fromUtf8("Время:"), time);
    ShowResults = new QCheckBox(QString::fromUtf8("Показывать результаты (SHOWQRESULTS)"), blocksBox);
    block->addRow(ShowResults);
    blocksLayout->addLayout(block, 2);
    layout->addWidget(blocksBox, 1);

    // Header edits are sent with the caller's merge key; on AppError the message is shown and
    // every field is refreshed.
    const auto editHeader = [this](const std::function<void(TestHeader&)>& change, int mergeKey) {
        try {
            TestHeader header = m_document.Header();
            change(header);
            m_document.EditHeader(header, mergeKey);
        } catch (const AppError& error) {
            m_prompts.message(error.Message().ToQString());
            Refresh();
        }
    };
    connect(Theme, &QLineEdit::textEdited, this, [editHeader](const QString& text) {
        // Typing the theme uses merge key 1, so its letters merge into one step.
        editHeader([&](TestHeader& h) { h.theme = TestText(text); }, 1);
    });
    connect(DefaultBlock, &QComboBox::currentIndexChanged, this,
            [editHeader](int index) { editHeader([&](TestHeader& h) { h.defaultBlock = index + 1; }, 0); });
    connect(Blocks, &QListWidget::currentRowChanged, this, &SettingsEditor::ShowBlock);
    // AddBlock returns the new block's number (from 1); selecting its row fills the fields through
    // currentRowChanged and ShowBlock.
    connect(AddBlock, &QPushButton::clicked, this, [this] {
        try {
            const int32_t added = m_document.AddBlock();
            Blocks->setCurrentRow(added - 1);
        } catch (const AppError& error) {
            m_prompts.message(error.Message().ToQString());
        }
    });
    // Does nothing when no block is selected.
    connect(RemoveBlock, &QPushButton::clicked, this, [this] {
        if (CurrentBlock() > 0)
            m_document.RemoveBlock(CurrentBlock());
    });
    connect(BlockName, &QLineEdit::textEdited, this, [this](const QString& text) {
        EditBlock([&](TTestSett& b) { b.Name = TestText(text); }, NameKey);
    });
    for (std::size_t d = 0; d < Points.size(); ++d)
        connect(Points[d], &QSpinBox::valueChanged, this, [this, d](int value) {
            // d is captured by value, and each box gets its own key, PointsKey+d (10, 11, …), so
            // clicks merge per box only.
            EditBlock([&](TTestSett& b) { b.EachType[d + 1] = value; }, PointsKey + static_cast<int>(d));
        });
    connect(Grades, &QSpinBox::valueChanged, this, [this](int value) {
        // Raising Ball from 2 to 4 copies Sist[2] into Sist[3] and Sist[3] into Sist[4]; lowering
        // it leaves the higher thresholds as they were.
        EditBlock(
            [&](TTestSett& b) {
                // New grades start at the threshold of the one below, so the scale keeps rising.
                for (int32_t g = b.Ball + 1; g <= value; ++g)
                    b.Sist[static_cast<std::size_t>(g)] = b.Sist[static_cast<std::size_t>(g - 1)];
                // Ball is set only after the loop, which starts from the old Ball+1.
                b.Ball = value;
            },
            GradesKey);
    });
    for (std::size_t g = 0; g < Thresholds.size(); ++g)
        connect(Thresholds[g], &QSpinBox::valueChanged, this, [this, g](int value) {
            // Box g writes Sist[g+2], with its own key ThresholdKey+g.
            EditBlock([&](TTestSett& b) { b.Sist[g + 2] = value; }, ThresholdKey + static_cast<int>(g));
        });
    connect(TimeRule, &QComboBox::currentIndexChanged, this,
            [this](int rule) { EditBlock([&](TTestSett& b) { b.TimeType = rule; }); });
    connect(TimeAmount, &QSpinBox::valueChanged, this,
            [this](int value) { EditBlock([&](TTestSett& b) { b.TimeNum = value; }, TimeKey); });
    connect(ShowResults, &QCheckBox::toggled, this,
            [this](bool on) { EditBlock([&](TTestSett& b) { b.ShowQResults = on ? 1 : 0; }); });
    Refresh();
}

// The row is checked against SCount, not against the list, so a row past the document's blocks
// gives 0.
int32_t SettingsEditor::CurrentBlock() const {
    const int row = Blocks->currentRow();
    return row >= 0 && row < m_document.Test().Settings.SCount ? row + 1 : 0;
}

// Copies the selected block, applies change and sends it back; with no block selected nothing
// happens.
void SettingsEditor::EditBlock(const std::function<void(TTestSett&)>& change, int mergeKey) {
    const int32_t b = CurrentBlock();
    if (b < 1)
        return;
    try {
        TTestSett block = m_document.Test().Settings.Setts[static_cast<std::size_t>(b)];
        change(block);
        m_document.EditBlock(b, block, mergeKey);
    } catch (const AppError& error) {
        m_prompts.message(error.Message().ToQString());
        Refresh();
    }
}

void SettingsEditor::Refresh() {
    const TestSlot& test = m_document.Test();
    const Tsetting& settings = test.Settings;
    const QSignalBlocker themeBlocker(Theme);
    const QSignalBlocker defaultBlocker(DefaultBlock);
    const QSignalBlocker blocksBlocker(Blocks);
    // The theme is set only when it differs, so typing is not interrupted.
    if (Theme->text() != Cp1251ToQString(test.TestTheme))
        Theme->setText(Cp1251ToQString(test.TestTheme));
    // The row is read before clear resets the current row.
    const int row = Blocks->currentRow();
    Blocks->clear();
    DefaultBlock->clear();
    // The list and the combo get the same labels, "b. name", in block order.
    for (int32_t b = 1; b <= settings.SCount; ++b) {
        const QString name =
            QStringLiteral("%1. ").arg(b) + Cp1251ToQString(settings.Setts[static_cast<std::size_t>(b)].Name);
        Blocks->addItem(name);
        DefaultBlock->addItem(name);
    }
    DefaultBlock->setCurrentIndex(settings.SDefault - 1);
    // The old row is clamped: row 4 with 3 blocks becomes 2, and -1 becomes 0, so a block is
    // selected whenever one exists.
    Blocks->setCurrentRow(settings.SCount > 0 ? std::clamp(row, 0, settings.SCount - 1) : -1);
    RemoveBlock->setEnabled(settings.SCount > 0);
    // Called directly because Blocks' signals are blocked, so currentRowChanged does not reach
    // ShowBlock here.
    ShowBlock();
}

void SettingsEditor::ShowBlock() {
    const int32_t b = CurrentBlock();
    QWidget* fields[] = {BlockName, Grades, TimeRule, TimeAmount, ShowResults};
    // One blocker per field, kept until return, so filling the fields sends no edits.
    std::vector<std::unique_ptr<QSignalBlocker>> blockers;
    for (QWidget* field : fields) {
        field->setEnabled(b > 0);
        blockers.push_back(std::make_unique<QSignalBlocker>(field));
    }
    for (QSpinBox* box : Points)
        blockers.push_back(std::make_unique<QSignalBlocker>(box));
    for (QSpinBox* box : Thresholds)
        blockers.push_back(std::make_unique<QSignalBlocker>(box));
    // With no block selected the fields show a default-constructed TTestSett and stay disabled.
    const TTestSett shown =
        b > 0 ? m_document.Test().Settings.Setts[static_cast<std::size_t>(b)] : TTestSett{};
    if (BlockName->text() != Cp1251ToQString(shown.Name))
        BlockName->setText(Cp1251ToQString(shown.Name));
    for (std::size_t d = 0; d < Points.size(); ++d) {
        Points[d]->setEnabled(b > 0);
        Points[d]->setValue(shown.EachType[d + 1]);
    }
    Grades->setValue(shown.Ball);
    for (std::size_t g = 0; g < Thresholds.size(); ++g) {
        // Only thresholds of grades 2..Ball are shown: Ball 3 shows boxes 0 and 1, for grades 2
        // and 3.
        Thresholds[g]->setVisible(static_cast<int32_t>(g) + 2 <= shown.Ball);
        Thresholds[g]->setValue(shown.Sist[g + 2]);
    }
    TimeRule->setCurrentIndex(shown.TimeType);
    TimeAmount->setValue(shown.TimeNum);
    // The amount is editable only with a block selected and a time rule other than 0.
    TimeAmount->setEnabled(b > 0 && shown.TimeType != 0);
    ShowResults->setChecked(shown.ShowQResults != 0);
}
