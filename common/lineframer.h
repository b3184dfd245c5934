#pragma once

#include <cstddef>
#include <string>

/// Splits received bytes into lines: a line ends at LF, every CR at its end is dropped, and lines
/// that are then empty are skipped. Bytes after the last LF wait for the rest of their line. No line
/// may be longer than the limit, whether it arrives in one piece or in many.
class LineFramer {
  public:
    explicit LineFramer(std::size_t limit) : m_limit(limit) {}

    /// Appends received bytes; false when a line, complete or still waiting for its LF, exceeds the
    /// limit. The lines before such a line can still be taken; it and what follows it cannot.
    bool Append(const char* data, std::size_t size);

    /// Takes the next complete non-empty line; false when none is complete or the next is too long.
    bool Next(std::string& line);

    std::size_t Pending() const { return m_buffer.size() - m_pos; }

  private:
    std::string m_buffer;
    std::size_t m_pos = 0;
    std::size_t m_checked = 0; // the start of the first line whose length is not yet known to fit
    std::size_t m_overlong = std::string::npos; // the start of a line beyond the limit
    std::size_t m_limit;
};
