#pragma once

#include <QString>
#include <QStringList>

#include <string>

// The texts of an imported question in Windows-1251, as the station gets them.

/// Whether the text holds a letter Windows-1251 lacks: a question or a variant with one cannot be read.
bool LosesLetters(const QString& text);

/// Converts texts and keeps what it could not carry as it is, for the question's notes.
class FileTexts {
  public:
    /// Control characters become blanks, blanks are simplified, '|' becomes '¦', and a character
    /// Windows-1251 lacks becomes one '?'.
    std::string Convert(const QString& text);
    void Notes(QStringList& notes) const;

  private:
    bool m_bar = false;
    QStringList m_missing;
};
