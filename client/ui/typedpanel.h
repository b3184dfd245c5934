#pragma once

#include "answerpanel.h"

class QLineEdit;

namespace client {

/// A typed answer: the edit of the continuation, sent as typed.
class TypedPanel : public AnswerPanel {
    Q_OBJECT
  public:
    explicit TypedPanel(QWidget* pool);

    QString Task() const override;
    QList<QWidget*> TabChain() const override;
    void Show(const TQuestion& question, const QuestionPictures& pictures, int picture) override;
    void Clear() override;
    void Reset() override;
    std::string AnswerBody() const override;

    QLineEdit* ContinueEdit; // the typed continuation

  private:
    void ContinueEditChange();
};

} // namespace client
