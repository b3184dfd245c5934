#pragma once

#include "answerpanel.h"

#include <vector>

namespace client {

struct ItemRows;

/// An ordering question: the elements, each numbered with its place as it is clicked, once.
class OrderingPanel : public AnswerPanel {
    Q_OBJECT
  public:
    OrderingPanel(QWidget* pool, ItemRows& rows);

    QString Task() const override;
    void Build(const QFont& varsFont, int32_t background, int32_t color) override;
    QList<QWidget*> TabChain() const override;
    void Show(const TQuestion& question, const QuestionPictures& pictures, int picture) override;
    int Layout() override;
    void Clear() override;
    void Reset() override;
    std::string AnswerBody() const override;
    /// Every element is numbered.
    bool AnswerComplete() const override;

  protected:
    bool HandleKey(QWidget* w, QKeyEvent* event) override;

  private:
    /// Per element, its place in the order built, 0 for none.
    std::vector<int32_t> Places() const;
    bool Numbered(int element) const;
    void edOnClick(int tag);
    void ShowOrderText();

    ItemRows& m_rows;
    TQuestion m_question; // the question shown; none while hidden, so the rows' clicks are not for it
    int32_t NextOrder = 1;
};

} // namespace client
