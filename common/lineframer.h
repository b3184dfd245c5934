#pragma once

#include <cstddef>
#include <string>

/// Splits received bytes into lines: a line ends at LF, every CR at its end is dropped, and lines
/// that are then empty are skipped. Bytes after the last LF wait for the rest of their line.
class LineFramer {
  public:
    explicit LineFramer(std::size_t limit) : m_limit(limit) {}

    /// Appends received bytes; false when the bytes still waiting for an LF exceed the limit.
    bool Append(const char* data, std::size_t size);

    /// Takes the next complete non-empty line; false when none is complete.
    bool Next(std::string& line);

    std::size_t Pending() const { return m_buffer.size() - m_pos; }

  private:
    std::string m_buffer;
    std::size_t m_pos = 0;
    std::size_t m_limit;
};
