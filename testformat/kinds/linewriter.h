#pragma once

#include "apperror.h"
#include "utf8text.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The test writer's lines, which the writers of each kind add to: "KEY=value", refusing a value that
// would split its line.

class LineWriter {
  public:
    explicit LineWriter(std::vector<std::string>& lines) : m_lines(lines) {}

    void Text(std::string_view key, std::string_view value) {
        if (value.find_first_of("\r\n") != std::string_view::npos)
            throw AppError(m_where + "перевод строки в тексте «" + Utf8Text::FromUtf8(std::string(key)) +
                           "»");
        std::string line(key);
        line += '=';
        line += value;
        m_lines.push_back(std::move(line));
    }
    void Number(std::string_view key, int32_t value) { Text(key, std::to_string(value)); }
    void Marked(std::string_view key, int32_t mark, const std::string& text) {
        Text(key, static_cast<char>('0' + mark) + text);
    }
    void Where(const Utf8Text& where) { m_where = where; }

  private:
    std::vector<std::string>& m_lines;
    Utf8Text m_where;
};
