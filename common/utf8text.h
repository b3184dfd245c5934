#pragma once

#include <QString>

#include <ostream>
#include <string>
#include <utility>

/// Text in UTF-8: what the system shows in a widget, prints on the terminal or carries in an error.
/// It is kept apart from the Windows-1251 bytes of files and the wire (plain std::string): a
/// std::string does not turn into it by itself, so bytes reach it only through Cp1251ToUtf8 or, for
/// bytes known to be UTF-8 already (the command line, the platform's messages), FromUtf8. The
/// system's own literals and QString convert implicitly.
class Utf8Text {
  public:
    Utf8Text() = default;
    Utf8Text(const char* utf8) : m_utf8(utf8) {}
    Utf8Text(const QString& text) : m_utf8(text.toStdString()) {}

    static Utf8Text FromUtf8(std::string utf8) {
        Utf8Text text;
        text.m_utf8 = std::move(utf8);
        return text;
    }
    static Utf8Text Number(long long value) { return FromUtf8(std::to_string(value)); }

    const std::string& Utf8() const { return m_utf8; }
    const char* c_str() const { return m_utf8.c_str(); }
    bool empty() const { return m_utf8.empty(); }
    QString ToQString() const { return QString::fromStdString(m_utf8); }

    Utf8Text& operator+=(const Utf8Text& more) {
        m_utf8 += more.m_utf8;
        return *this;
    }
    friend Utf8Text operator+(Utf8Text left, const Utf8Text& right) { return left += right; }
    friend bool operator==(const Utf8Text&, const Utf8Text&) = default;
    friend std::ostream& operator<<(std::ostream& out, const Utf8Text& text) { return out << text.m_utf8; }

  private:
    std::string m_utf8;
};
