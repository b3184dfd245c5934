/*
 * Converts setting and port texts to 32-bit integers. SkipNumberPrefix finds where the digits
 * start, together with the sign and the base. StrToIntStrict then checks every remaining byte and
 * the range, throwing AppError. StrToIntLenient instead stops at the first non-digit and wraps
 * modulo 2^32.
 */
#include "intconv.h"

#include "apperror.h"
#include "cp1251.h"

#include <limits>

namespace {

[[noreturn]] void ThrowNotInteger(const std::string& text) {
    throw AppError("'" + Cp1251ToUtf8(text) + "' is not a valid integer value");
}

/// Where the digits of a number begin: leading spaces, a sign and a hexadecimal prefix skipped.
struct NumberStart {
    std::size_t pos = 0;
    bool negative = false;
    int base = 10;
};

// The lenient form also takes a bare 'x' as the hexadecimal prefix.
NumberStart SkipNumberPrefix(const std::string& text, bool bareX) {
    NumberStart start;
    std::size_t& pos = start.pos;
    while (pos < text.size() && text[pos] == ' ')
        ++pos;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
        start.negative = text[pos] == '-';
        ++pos;
    }
    const auto isX = [](char c) { return c == 'x' || c == 'X'; };
    // Without bareX, "x1" keeps base 10 and then fails at the 'x'. With it, "0x1F" still takes the
    // else branch because the byte at pos is '0'.
    if (pos < text.size() && (text[pos] == '$' || (bareX && isX(text[pos])))) {
        start.base = 16;
        ++pos;
    } else if (pos + 1 < text.size() && text[pos] == '0' && isX(text[pos + 1])) {
        start.base = 16;
        pos += 2;
    }
    return start;
}

} // namespace

int HexDigitOf(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

int32_t StrToIntStrict(const std::string& text) {
    const NumberStart start = SkipNumberPrefix(text, false);
    std::size_t pos = start.pos;
    const int base = start.base;
    // Also catches "0x" and "$" alone: the prefix consumes everything, so no digit remains.
    if (pos >= text.size())
        ThrowNotInteger(text);

    // Accumulate the magnitude in 64 bits; a hexadecimal form may spell the full 32-bit pattern.
    const int64_t limit = base == 16 ? int64_t{0xFFFFFFFF} : int64_t{std::numeric_limits<int32_t>::max()} + 1;
    int64_t magnitude = 0;
    for (; pos < text.size(); ++pos) {
        const int digit = HexDigitOf(text[pos]);
        if (digit < 0 || digit >= base)
            ThrowNotInteger(text);
        magnitude = magnitude * base + digit;
        // Checking after every digit keeps magnitude below base times the limit, so 64 bits never
        // overflow.
        if (magnitude > limit)
            ThrowNotInteger(text);
    }
    if (base == 16) {
        const auto bits = static_cast<uint32_t>(magnitude);
        // Example: "$FFFFFFFF" gives -1, and "-$1" gives 0xFFFFFFFF, which is also -1.
        return static_cast<int32_t>(start.negative ? 0u - bits : bits);
    }
    // The limit allows one more than the int32_t maximum only so that "-2147483648" is reachable.
    // Unsigned, "2147483648" throws here.
    if (!start.negative && magnitude > std::numeric_limits<int32_t>::max())
        ThrowNotInteger(text);
    return static_cast<int32_t>(start.negative ? -magnitude : magnitude);
}

int32_t StrToIntLenient(const std::string& text) {
    const NumberStart start = SkipNumberPrefix(text, true);
    uint32_t value = 0;
    for (std::size_t pos = start.pos; pos < text.size(); ++pos) {
        const int digit = HexDigitOf(text[pos]);
        if (digit < 0 || digit >= start.base)
            break;
        // Unsigned arithmetic wraps instead of overflowing: "4294967297" gives 1.
        value = value * static_cast<uint32_t>(start.base) + static_cast<uint32_t>(digit);
    }
    // Example: " -12abc" gives -12, and "abc" gives 0 because 'a' is not a decimal digit.
    return static_cast<int32_t>(start.negative ? 0u - value : value);
}
