/*
 * Builds and takes apart '|'-separated protocol lines, field by field.
 */
#include "wirecontract.h"

#include "intconv.h"

void WireFields::Add(const std::string& text) {
    // m_any rather than an empty line decides the separator, so an empty first field still counts:
    // Add("") then Add("x") gives "|x".
    if (m_any)
        m_line += Wire::FieldSeparator;
    m_line += text;
    m_any = true;
}

void WireFields::Add(int32_t number) {
    Add(std::to_string(number));
}

std::string WireFields::Line() const {
    return m_line + Wire::LineEnd;
}

std::string TakeStrField(std::string& message) {
    const std::size_t bar = message.find(Wire::FieldSeparator);
    std::string field;
    if (bar == std::string::npos) {
        field.swap(message);
    } else {
        field = message.substr(0, bar);
        // Erasing bar + 1 bytes removes the separator too.
        message.erase(0, bar + 1);
    }
    return field;
}

int32_t TakeIntField(std::string& message) {
    return StrToIntStrict(TakeStrField(message));
}
