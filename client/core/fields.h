#pragma once

#include <cstdint>
#include <string>

namespace client {

/// Takes the field before the first '|' off the front of a message, with its '|'; a message without
/// '|' is taken whole and left empty.
std::string TakeStrField(std::string& message);

/// TakeStrField converted strictly to an integer; throws AppError on a malformed number.
int32_t TakeIntField(std::string& message);

} // namespace client
