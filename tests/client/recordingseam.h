#pragma once

#include "messageseam.h"

#include <QStringList>
#include <QTimer>

/// Records every message box the window asks for and closes it at once (after the current event),
/// answering questions with Answer.
class RecordingSeam : public client::MessageSeam {
  public:
    void Inform(QWidget*, QMessageBox::Icon, const QString&, const QString& text,
                std::function<void()> closed) override {
        Informed << text;
        if (closed)
            QTimer::singleShot(0, closed);
    }
    void Ask(QWidget*, const QString&, const QString& text, std::function<void(bool)> answered) override {
        Asked << text;
        QTimer::singleShot(0, [answered, yes = Answer] { answered(yes); });
    }

    QStringList Informed;
    QStringList Asked;
    bool Answer = false;
};
