/*
 * Converts between Windows-1251 bytes and Unicode text, both as UTF-8 and as QString. Decoding
 * maps each byte through three ranges: ASCII as it is, 0xC0..0xFF onto the Cyrillic block, and the
 * rest through UpperHalf, so it never fails. Encoding runs the same mapping backwards. It reports
 * a character the code page lacks either by failing with that character's offset (UTF-8) or by
 * putting '?' in its place (QString).
 */
#include "cp1251.h"

#include <array>
#include <cstdint>
#include <utility>

namespace {

// Unicode of the bytes 0x80..0xBF; 0xC0..0xFF are А..я (U+0410..U+044F) in order. The undefined byte
// 0x98 stands for U+0098, so no byte is lost on the way to text and back.
constexpr std::array<char16_t, 64> UpperHalf = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, // 80
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F, // 88
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, // 90
    0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, // 98
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7, // A0
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407, // A8
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7, // B0
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457, // B8
};

// Every result lies below U+10000, so each byte gives exactly one char16_t or QChar.
char16_t ToUnicode(unsigned char byte) {
    if (byte < 0x80)
        return byte;
    if (byte >= 0xC0)
        return static_cast<char16_t>(0x0410 + (byte - 0xC0));
    return UpperHalf[byte - 0x80];
}

// -1 when Windows-1251 has no byte for the character.
int FromUnicode(char32_t c) {
    // ASCII and the Cyrillic block are computed directly; only the other 64 bytes need the linear
    // search of UpperHalf.
    if (c < 0x80)
        return static_cast<int>(c);
    if (c >= 0x0410 && c <= 0x044F)
        return static_cast<int>(0xC0 + (c - 0x0410));
    for (std::size_t i = 0; i < UpperHalf.size(); ++i) {
        if (UpperHalf[i] == c)
            return static_cast<int>(0x80 + i);
    }
    // Anything else has no byte, including every character above U+FFFF.
    return -1;
}

// Its only caller passes ToUnicode results, all below U+10000, so three bytes are always enough.
void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Decodes one UTF-8 sequence at pos; false for a malformed one.
bool NextUtf8(std::string_view text, std::size_t& pos, char32_t& c) {
    // Example: "Я" is D0 AF. Its lead byte gives c = 0x10 with one extra byte, then c = 0x10 << 6
    // | 0x2F = 0x42F, which FromUnicode maps to 0xC0 + 0x1F = 0xDF.
    const auto lead = static_cast<unsigned char>(text[pos]);
    int extra = 0;
    if (lead < 0x80) {
        c = lead;
    } else if ((lead & 0xE0) == 0xC0) {
        c = lead & 0x1F;
        extra = 1;
    } else if ((lead & 0xF0) == 0xE0) {
        c = lead & 0x0F;
        extra = 2;
    } else if ((lead & 0xF8) == 0xF0) {
        c = lead & 0x07;
        extra = 3;
    } else {
        return false;
    }
    // A sequence whose continuation bytes would run past the end of text is malformed.
    if (pos + static_cast<std::size_t>(extra) >= text.size() && extra > 0)
        return false;
    for (int i = 1; i <= extra; ++i) {
        const auto next = static_cast<unsigned char>(text[pos + static_cast<std::size_t>(i)]);
        if ((next & 0xC0) != 0x80)
            return false;
        c = (c << 6) | (next & 0x3F);
    }
    // pos moves past the whole sequence only on success.
    pos += static_cast<std::size_t>(extra) + 1;
    return true;
}

} // namespace

Utf8Text Cp1251ToUtf8(std::string_view bytes) {
    std::string out;
    // The reserve is only a first guess: bytes 0x80..0xFF take two or three UTF-8 bytes each.
    out.reserve(bytes.size() * 2);
    for (const char byte : bytes)
        AppendUtf8(out, ToUnicode(static_cast<unsigned char>(byte)));
    return Utf8Text::FromUtf8(std::move(out));
}

// Stops at the first sequence that is malformed or has no Windows-1251 byte. out then holds the
// bytes converted before it, and badOffset, when given, receives that sequence's byte offset in
// the UTF-8 text.
bool Utf8ToCp1251(const Utf8Text& text, std::string& out, std::size_t* badOffset) {
    const std::string_view utf8 = text.Utf8();
    out.clear();
    out.reserve(utf8.size());
    std::size_t pos = 0;
    while (pos < utf8.size()) {
        const std::size_t start = pos;
        char32_t c = 0;
        const int byte = NextUtf8(utf8, pos, c) ? FromUnicode(c) : -1;
        if (byte < 0) {
            if (badOffset)
                *badOffset = start;
            return false;
        }
        out += static_cast<char>(byte);
    }
    return true;
}

QString Cp1251ToQString(std::string_view bytes) {
    QString text;
    // The string is sized once, because each byte gives exactly one QChar.
    text.resize(static_cast<qsizetype>(bytes.size()));
    for (std::size_t i = 0; i < bytes.size(); ++i)
        text[static_cast<qsizetype>(i)] = QChar(ToUnicode(static_cast<unsigned char>(bytes[i])));
    return text;
}

std::string QStringToCp1251(const QString& text, bool* ok) {
    if (ok)
        *ok = true;
    std::string out;
    out.reserve(static_cast<std::size_t>(text.size()));
    for (const QChar c : text) {
        // A surrogate half has no byte, so a character above U+FFFF becomes two '?'.
        const int byte = c.isSurrogate() ? -1 : FromUnicode(c.unicode());
        if (byte < 0) {
            if (ok)
                *ok = false;
            // Conversion goes on after a missing character, so the result always has one byte per
            // QChar.
            out += '?';
        } else {
            out += static_cast<char>(byte);
        }
    }
    return out;
}

std::string ToCp1251(const Utf8Text& literal) {
    std::string out;
    // The result of the conversion is not checked; for a text that fails, only the bytes before
    // the failing character are returned.
    Utf8ToCp1251(literal, out);
    return out;
}
