#pragma once

#include "utf8text.h"

#include <QString>

#include <cstdio>

/// One line of text on standard output or error, flushed at once (a run's lines are read as they come).
inline void PrintLine(std::FILE* stream, const Utf8Text& line) {
    const std::string bytes = line.Utf8() + '\n';
    std::fwrite(bytes.data(), 1, bytes.size(), stream);
    std::fflush(stream);
}

inline void PrintOut(const Utf8Text& line) {
    PrintLine(stdout, line);
}
inline void PrintErr(const Utf8Text& line) {
    PrintLine(stderr, line);
}

/// The text as a terminal may show it: every control character (the start of an escape sequence among
/// them) a blank, as the results log has them in a name.
inline QString Printable(QString text) {
    for (QChar& c : text) {
        if (c.category() == QChar::Other_Control)
            c = QLatin1Char(' ');
    }
    return text;
}
