#pragma once

#include "teststore.h"

#include <QWidget>

#include <array>
#include <functional>

class EditorPrompts;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;
class TestDocument;

/// The test's header (theme, default setting block) and its setting blocks: name, points per
/// difficulty, the grading scale, the time rule and whether the station shows results.
class SettingsEditor : public QWidget {
    Q_OBJECT
  public:
    SettingsEditor(TestDocument& document, EditorPrompts& prompts, QWidget* parent = nullptr);

    /// Shows the header and the blocks as the document now holds them.
    void Refresh();

    QLineEdit* Theme;
    QComboBox* DefaultBlock;
    QListWidget* Blocks;
    QPushButton* AddBlock;    // "Добавить блок"
    QPushButton* RemoveBlock; // "Удалить блок"
    QLineEdit* BlockName;
    std::array<QSpinBox*, Limits::DifficultyLevels> Points; // of difficulty 0..4
    QSpinBox* Grades;
    std::array<QSpinBox*, Limits::MaxGrades - 1> Thresholds; // the lowest percentage of grade 2..10
    QComboBox* TimeRule; // "Без ограничения", "На весь тест, минут", "На каждый вопрос, секунд"
    QSpinBox* TimeAmount;
    QCheckBox* ShowResults;

  private:
    /// mergeKey: the typing of the name is undone at once.
    void EditBlock(const std::function<void(TTestSett&)>& change, int mergeKey = 0);
    void ShowBlock();
    int32_t CurrentBlock() const;

    TestDocument& m_document;
    EditorPrompts& m_prompts;
};
