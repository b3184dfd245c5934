#pragma once

#include "utf8text.h"

#include <stdexcept>

/// The one error type of the system. what() is the exact user-facing text in UTF-8
/// ("Ошибка в файле", "'12x' is not a valid integer value", "Range check error", "File not found");
/// the handler that started the operation decides how to show it.
class AppError : public std::runtime_error {
  public:
    explicit AppError(const Utf8Text& text) : std::runtime_error(text.Utf8()) {}

    Utf8Text Text() const { return Utf8Text::FromUtf8(what()); }
};

/// User-facing texts of errors raised by the core.
namespace ErrorText {
inline constexpr const char* FileError = "Ошибка в файле";
inline constexpr const char* RangeCheck = "Range check error";
inline constexpr const char* FileNotFound = "File not found";
inline constexpr const char* InvalidNumericInput = "Invalid numeric input";
} // namespace ErrorText
