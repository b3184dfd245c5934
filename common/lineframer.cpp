#include "lineframer.h"

bool LineFramer::Append(const char* data, std::size_t size) {
    if (m_pos > 0 && m_pos == m_buffer.size()) {
        m_buffer.clear();
        m_pos = 0;
        m_checked = 0;
    }
    // Past a line beyond the limit nothing more is taken in.
    if (m_overlong != std::string::npos)
        return false;
    m_buffer.append(data, size);
    // Each line is measured once, as its LF arrives; the one still open is measured as it stands.
    for (std::size_t lf; (lf = m_buffer.find('\n', m_checked)) != std::string::npos; m_checked = lf + 1) {
        if (lf - m_checked > m_limit) {
            m_overlong = m_checked;
            return false;
        }
    }
    return m_buffer.size() - m_checked <= m_limit;
}

bool LineFramer::Next(std::string& line) {
    while (true) {
        if (m_pos == m_overlong)
            return false;
        const std::size_t lf = m_buffer.find('\n', m_pos);
        if (lf == std::string::npos || lf >= m_checked) {
            // Keep the buffer from growing with consumed bytes.
            if (m_pos > 0) {
                m_buffer.erase(0, m_pos);
                m_checked -= m_pos;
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
