#pragma once

#include "utf8text.h"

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
