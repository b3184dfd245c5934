#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

/// Reads the bytes of a text file line by line: a CR ends a line, an LF right after it belongs to the
/// line end, a bare LF is an ordinary character, and the byte 26 ends the file as its physical end does.
class TextReader {
  public:
    explicit TextReader(std::string bytes);

    /// Reads the whole file at a stored path; throws AppError "File not found" when it cannot be read.
    static TextReader Open(const std::string& storedPath);

    /// The end of the file (or the byte 26) has been reached.
    bool AtEnd() const { return m_pos >= m_end; }

    /// The next line without its line end; "" at the end of the file.
    std::string ReadLine();

    /// ReadLine without a copy: the view points into the reader's bytes and stays valid while the reader
    /// lives and is not moved.
    std::string_view ReadLineView() {
        if (AtEnd())
            return {};
        return TakeLineEndingAt(FindLineEndOrMark(m_pos));
    }

    /// ReadLineView for a line that is likely to be likelyLength bytes long, as the lines of a file of
    /// records often are: the same line whatever its length, read faster when the guess is right, since
    /// the start of the next line is then known before the bytes of this one are checked.
    std::string_view ReadLineViewGuessing(std::size_t likelyLength) {
        if (AtEnd())
            return {};
        const std::size_t guess = m_pos + likelyLength;
        if (guess < m_end && m_data[guess] == '\r' && !HasLineEndOrMark(m_pos, guess))
            return TakeLineEndingAt(guess);
        return TakeLineEndingAt(FindLineEndOrMark(m_pos));
    }

    /// Only bytes 0..32 remain before the end.
    bool OnlyBlanksLeft() const;

    /// Skips bytes 0..32, line ends included.
    void SkipBlanks();

    /// Reads up to maxLength bytes other than 0..32 (stops before the first blank).
    std::string ReadToken(std::size_t maxLength);

    /// The number of lines begun so far (the line being read, from 1).
    int LineNumber() const { return m_line; }

  private:
    // The byte 26 is found while reading rather than by a search of the whole file beforehand: m_end
    // is the physical end until a byte 26 is reached, and the reader never stands on one.
    static constexpr char EndOfFileMark = 26;

    // The first CR or byte 26 at or after from, or m_end.
    std::size_t FindLineEndOrMark(std::size_t from) const;
    // A CR or byte 26 in from..to - 1 (to <= m_end).
    bool HasLineEndOrMark(std::size_t from, std::size_t to) const;

    // The line from m_pos to stop, the first CR or byte 26 at or after m_pos (or m_end); the reader moves
    // past its line end.
    std::string_view TakeLineEndingAt(std::size_t stop) {
        ++m_line;
        const std::size_t start = m_pos;
        m_pos = stop;
        if (m_pos < m_end && m_data[m_pos] == '\r') {
            ++m_pos;
            if (m_pos < m_end && m_data[m_pos] == '\n')
                ++m_pos;
            NoteEndMark();
        } else {
            m_end = stop; // the byte 26, or the end itself
        }
        return std::string_view(m_data.data() + start, stop - start);
    }
    void NoteEndMark() {
        if (m_pos < m_end && m_data[m_pos] == EndOfFileMark)
            m_end = m_pos;
    }

    std::string m_data;
    std::size_t m_pos = 0;
    std::size_t m_end = 0;
    int m_line = 0;
};

/// Joins lines into file bytes, each line followed by CR LF.
std::string JoinCrLfLines(const std::string* lines, std::size_t count);
