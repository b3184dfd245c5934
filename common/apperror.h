#pragma once

#include "utf8text.h"

#include <stdexcept>
#include <utility>

/// The one error type of the system. what() is the exact user-facing text in UTF-8
/// ("Ошибка в файле", "'12x' is not a valid integer value", "Range check error", "File not found");
/// Subject() names the file or port the error is about, once the code that knows it has added it.
/// The handler that started the operation decides how to show it, through Message().
class AppError : public std::runtime_error {
  public:
    explicit AppError(const Utf8Text& text) : std::runtime_error(text.Utf8()) {}
    AppError(const Utf8Text& text, Utf8Text subject)
        : std::runtime_error(text.Utf8()), m_subject(std::move(subject)) {}

    Utf8Text Text() const { return Utf8Text::FromUtf8(what()); }
    const Utf8Text& Subject() const { return m_subject; }
    /// Names the subject unless a more precise one (a test file inside a testing) is already named.
    void NameSubject(const Utf8Text& subject) {
        if (m_subject.empty())
            m_subject = subject;
    }
    /// What the user reads: the text, then the subject on a line of its own.
    Utf8Text Message() const;

  private:
    Utf8Text m_subject;
};

/// A message and the file or port it is about. The subject goes on a line of its own, so that a
/// text the system fixes ("Ошибка в файле") stays whole on the first line.
Utf8Text MessageAbout(const Utf8Text& text, const Utf8Text& subject);

/// The subject of an error about a file: "Файл: " and the path as the user reads it.
Utf8Text FileSubject(const QString& displayPath);

/// The subject of an error about a port: "Порт: " and its number.
Utf8Text PortSubject(int port);

/// What the user reads of any error a handler caught.
Utf8Text ErrorMessage(const std::exception& error);

/// Runs work; an AppError it raises that names no file yet is raised again naming this one.
template <typename Work> auto AboutFile(const QString& displayPath, Work work) -> decltype(work()) {
    try {
        return work();
    } catch (AppError& error) {
        error.NameSubject(FileSubject(displayPath));
        throw;
    }
}

/// User-facing texts of errors raised by the core.
namespace ErrorText {
inline constexpr const char* FileError = "Ошибка в файле";
inline constexpr const char* RangeCheck = "Range check error";
inline constexpr const char* FileNotFound = "File not found";
inline constexpr const char* InvalidNumericInput = "Invalid numeric input";
} // namespace ErrorText
