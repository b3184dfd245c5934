#pragma once

#include "teststore.h"

#include <QWidget>

#include <functional>
#include <string>

class EditorPrompts;
class ItemsTable;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QStackedWidget;
class TestDocument;

/// The editor of one question: its text, difficulty, picture, kind and the parts of that kind. Every
/// change goes to the document as an undoable edit, and the document's changes come back here. A
/// picture file dropped onto it becomes the question's picture.
class QuestionEditor : public QWidget {
    Q_OBJECT
  public:
    QuestionEditor(TestDocument& document, EditorPrompts& prompts, QWidget* parent = nullptr);

    /// The question to edit (from 1); 0 shows none.
    void ShowQuestion(int32_t question);
    int32_t Question() const { return m_question; }
    /// Shows the question as the document now holds it.
    void Refresh();
    /// Makes a picture file the question's picture (placed beside the test as GIF).
    void AttachPicture(const QString& path);

    QSpinBox* Difficulty;
    QComboBox* Kind; // "Выбор ответов", "Ввод ответа", "Соответствие", "Порядок"
    QPlainTextEdit* Text;
    QCheckBox* HasPicture; // "Рисунок к вопросу"
    QLineEdit* PictureName;
    QPushButton* PictureButton; // "Выбрать…"
    QStackedWidget* Parts;      // a page per kind, in the order of the kinds
    ItemsTable* Answers;        // choice
    QLineEdit* TypedAnswer;
    QLabel* TypedRules;
    QLineEdit* TryAnswer;
    QLabel* TryVerdict;
    QLineEdit* LeftCaption;
    QLineEdit* RightCaption;
    ItemsTable* LeftItems;
    ItemsTable* RightItems;
    ItemsTable* OrderItems;

  protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

  private:
    void Edit(const std::function<void(TQuestion&)>& change, int mergeKey = 0);
    void ChoosePicture(std::function<void(const std::string& name)> placed);
    void ShowVerdict();

    TestDocument& m_document;
    EditorPrompts& m_prompts;
    int32_t m_question = 0;
};
