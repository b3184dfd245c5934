#pragma once

#include "clientsettings.h"

#include <QString>
#include <QWidget>
#include <string>

struct TestSlot;

namespace client {
class QuestionView;
}

/// A question of a test as a station shows it: composed as the server sends it, read by the station's
/// reader of the message and drawn by the station's own question view, scaled to the preview's size.
/// Its answer controls work as at a station; the answer goes nowhere.
class QuestionPreview : public QWidget {
    Q_OBJECT
  public:
    /// The texts take the fonts and colours of the station's settings.
    explicit QuestionPreview(QWidget* parent = nullptr,
                             const client::TSettings& settings = client::TSettings());

    /// The directory the pictures are read from; until one is given, and for an empty one, the directory
    /// of the test's file.
    void SetPictureDirectory(const QString& dir);
    /// Shows question 1..QuestionCount of a test in place of the one shown. A number outside them, or a
    /// question that a station could not read (a text with '|' can make one), shows none. The keyboard's
    /// focus stays where it was.
    void Show(const TestSlot& test, int question);
    /// Shows no question.
    void Clear();

    QSize sizeHint() const override;

    client::QuestionView* Question; // the station's controls of the question

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    void Rescale();

    std::string m_pictureDirectory; // stored form; empty: the test's own
};
