#include "lineframer.h"

bool LineFramer::Append(const char* data, std::size_t size) {
    if (m_pos > 0 && m_pos == m_buffer.size()) {
        m_buffer.clear();
        m_pos = 0;
    }
    m_buffer.append(data, size);
    const std::size_t lastLf = m_buffer.rfind('\n');
    const std::size_t waiting = lastLf == std::string::npos || lastLf < m_pos ? m_buffer.size() - m_pos
                                                                              : m_buffer.size() - lastLf - 1;
    return waiting <= m_limit;
}

bool LineFramer::Next(std::string& line) {
    while (true) {
        const std::size_t lf = m_buffer.find('\n', m_pos);
        if (lf == std::string::npos) {
            // Keep the buffer from growing with consumed bytes.
            if (m_pos > 0) {
                m_buffer.erase(0, m_pos);
                m_pos = 0;
            }
            return false;
        }
        std::size_t end = lf;
        while (end > m_pos && m_buffer[end - 1] == '\r')
            --end;
        const std::size_t start = m_pos;
        m_pos = lf + 1;
        if (end > start) {
            line.assign(m_buffer, start, end - start);
            return true;
        }
    }
}
