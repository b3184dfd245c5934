/*
 * Splits '|'-separated messages from the front, one field per call, so repeated calls read the
 * fields in order: "3|abc|x" gives "3" and leaves "abc|x".
 */
#include "fields.h"

#include "intconv.h"

namespace client {

std::string TakeStrField(std::string& message) {
    const std::size_t bar = message.find('|');
    std::string field;
    if (bar == std::string::npos) {
        field.swap(message);
    } else {
        field = message.substr(0, bar);
        message.erase(0, bar + 1);
    }
    return field;
}

int32_t TakeIntField(std::string& message) {
    return StrToIntStrict(TakeStrField(message));
}

} // namespace client
