#include "textreader.h"

#include "apperror.h"
#include "settingline.h"
#include "storedpath.h"

namespace {
constexpr char EndOfFileMark = 26;
}

TextReader::TextReader(std::string bytes) : m_data(std::move(bytes))
{
    const std::size_t mark = m_data.find(EndOfFileMark);
    m_end = mark == std::string::npos ? m_data.size() : mark;
}

TextReader TextReader::Open(const std::string& storedPath)
{
    std::string bytes;
    if (!ReadFileBytes(storedPath, bytes))
        throw AppError(ErrorText::FileNotFound);
    return TextReader(std::move(bytes));
}

std::string TextReader::ReadLine()
{
    return std::string(ReadLineView());
}

bool TextReader::OnlyBlanksLeft() const
{
    for (std::size_t i = m_pos; i < m_end; ++i) {
        if (!IsBlank(m_data[i]))
            return false;
    }
    return true;
}

void TextReader::SkipBlanks()
{
    while (m_pos < m_end && IsBlank(m_data[m_pos])) {
        if (m_data[m_pos] == '\r')
            ++m_line;
        ++m_pos;
    }
}

std::string TextReader::ReadToken(std::size_t maxLength)
{
    const std::size_t start = m_pos;
    while (m_pos < m_end && m_pos - start < maxLength && !IsBlank(m_data[m_pos]))
        ++m_pos;
    return m_data.substr(start, m_pos - start);
}

std::string JoinCrLfLines(const std::string* lines, std::size_t count)
{
    std::size_t size = 0;
    for (std::size_t i = 0; i < count; ++i)
        size += lines[i].size() + 2;
    std::string bytes;
    bytes.reserve(size);
    for (std::size_t i = 0; i < count; ++i) {
        bytes += lines[i];
        bytes += "\r\n";
    }
    return bytes;
}
