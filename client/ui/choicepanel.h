#pragma once

#include "answerpanel.h"

#include <vector>

namespace client {

struct ItemRows;

/// A choice question: the variants with their numbers and check boxes; a click on a variant ticks it.
class ChoicePanel : public AnswerPanel {
    Q_OBJECT
  public:
    ChoicePanel(QWidget* pool, ItemRows& rows);

    QString Task() const override;
    void Build(const QFont& varsFont, int32_t background, int32_t color) override;
    QList<QWidget*> TabChain() const override;
    void Show(const TQuestion& question, const QuestionPictures& pictures, int picture) override;
    int Layout() override;
    void Clear() override;
    void Reset() override;
    std::string AnswerBody() const override;

  protected:
    bool HandleKey(QWidget* w, QKeyEvent* event) override;

  private:
    std::vector<bool> Checked() const;
    void cbOnClick();
    void edOnClick(int tag);

    ItemRows& m_rows;
    TQuestion m_question; // the question shown; none while hidden, so the rows' clicks are not for it
};

} // namespace client
