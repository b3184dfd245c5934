/*
 * Scans the reader's bytes for line ends and the end mark, loads whole files, and joins lines back
 * into bytes. With SSE2, each search tests sixteen bytes per step for a CR or byte 26, and a
 * byte-by-byte loop finishes what is left. m_end shrinks to the first byte 26 the reader reaches.
 */
#include "textreader.h"

#include "apperror.h"
#include "settingline.h"
#include "storedpath.h"

#include <bit>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

namespace {

// A line search stops at a CR or at the file's end mark.
bool StopsLine(char byte, char endMark) {
    return byte == '\r' || byte == endMark;
}

#if defined(__SSE2__) || defined(_M_X64)
// StopsLine for the sixteen bytes at data: all bits set in each byte that stops a line.
__m128i StopsLine16(const char* data, char endMark) {
    // An unaligned load of sixteen bytes: callers pass only positions with sixteen bytes before
    // m_end.
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data));
    return _mm_or_si128(_mm_cmpeq_epi8(chunk, _mm_set1_epi8('\r')),
                        _mm_cmpeq_epi8(chunk, _mm_set1_epi8(endMark)));
}
#endif

} // namespace

TextReader::TextReader(std::string bytes) : m_data(std::move(bytes)), m_end(m_data.size()) {
    // A byte 26 as the very first byte makes the reader empty from the start.
    NoteEndMark();
}

std::size_t TextReader::FindLineEndOrMark(std::size_t from) const {
    const char* const data = m_data.data();
    std::size_t i = from;
#if defined(__SSE2__) || defined(_M_X64)
    for (; i + 16 <= m_end; i += 16) {
        const int hits = _mm_movemask_epi8(StopsLine16(data + i, EndOfFileMark));
        // The mask's lowest set bit is the first stopping byte: a mask of 0b100 at i gives i + 2.
        if (hits != 0)
            return i + static_cast<std::size_t>(std::countr_zero(static_cast<unsigned>(hits)));
    }
#endif
    for (; i < m_end; ++i) {
        if (StopsLine(data[i], EndOfFileMark))
            return i;
    }
    return m_end;
}

bool TextReader::HasLineEndOrMark(std::size_t from, std::size_t to) const {
    const char* const data = m_data.data();
#if defined(__SSE2__) || defined(_M_X64)
    // Without a branch per step: the sixteen bytes ending at to, overlapping the steps before, finish it.
    if (to - from >= 16) {
        // From 0 to 40, the loop tests bytes 0..15 and 16..31, and this chunk tests 24..39,
        // overlapping instead of needing a tail loop.
        __m128i hits = StopsLine16(data + to - 16, EndOfFileMark);
        for (std::size_t i = from; i + 16 < to; i += 16)
            hits = _mm_or_si128(hits, StopsLine16(data + i, EndOfFileMark));
        return _mm_movemask_epi8(hits) != 0;
    }
#endif
    bool hit = false;
    for (std::size_t i = from; i < to; ++i)
        hit = hit || StopsLine(data[i], EndOfFileMark);
    return hit;
}

TextReader TextReader::Open(const std::string& storedPath) {
    std::string bytes;
    // Every read failure is reported as a missing file, whatever its cause.
    if (!ReadFileBytes(storedPath, bytes))
        throw AppError(ErrorText::FileNotFound, FileSubject(DisplayPath(storedPath)));
    return TextReader(std::move(bytes));
}

std::string TextReader::ReadLine() {
    return std::string(ReadLineView());
}

bool TextReader::OnlyBlanksLeft() const {
    for (std::size_t i = m_pos; i < m_end && m_data[i] != EndOfFileMark; ++i) {
        if (!IsBlank(m_data[i]))
            return false;
    }
    return true;
}

void TextReader::SkipBlanks() {
    while (m_pos < m_end && IsBlank(m_data[m_pos]) && m_data[m_pos] != EndOfFileMark) {
        if (m_data[m_pos] == '\r')
            ++m_line;
        ++m_pos;
    }
    NoteEndMark();
}

std::string TextReader::ReadToken(std::size_t maxLength) {
    const std::size_t start = m_pos;
    while (m_pos < m_end && m_pos - start < maxLength && !IsBlank(m_data[m_pos]))
        ++m_pos;
    // The token stops before a byte 26, since that byte is blank, and this call then ends the file
    // there.
    NoteEndMark();
    return m_data.substr(start, m_pos - start);
}

std::string JoinCrLfLines(const std::string* lines, std::size_t count) {
    std::size_t size = 0;
    for (std::size_t i = 0; i < count; ++i)
        size += lines[i].size() + 2;
    std::string bytes;
    // The exact size is reserved, so the appends below never reallocate. A count of 0 gives "".
    bytes.reserve(size);
    for (std::size_t i = 0; i < count; ++i) {
        bytes += lines[i];
        bytes += "\r\n";
    }
    return bytes;
}
