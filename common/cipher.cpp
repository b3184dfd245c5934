/*
 * Encodes and decodes test-file lines with a 128-byte xor key. Each plain byte is xored with the
 * key byte of its position in the line and spread over two file bytes, one nibble in the high half
 * of each, while the low halves are filler. CipherKey holds the table, either built in or parsed
 * from hex digits. The decoders split a physical line into byte pairs, and the readers first take
 * the next line from a TextReader.
 */
#include "cipher.h"

#include "apperror.h"
#include "intconv.h"
#include "settingline.h"
#include "textreader.h"

#include <algorithm>

namespace {

// The built-in key, key byte 0 first.
constexpr std::array<uint8_t, 128> BuiltInTable = {
    0x99, 0xC5, 0x27, 0x4C, 0x02, 0xEA, 0x0A, 0x4E, 0x7D, 0x33, 0x71, 0x43, 0xA0, 0xE9, 0x15, 0x02,
    0x94, 0xDE, 0x22, 0x92, 0xFB, 0x9D, 0x22, 0xF2, 0x52, 0x75, 0x3A, 0xE1, 0x2F, 0x8D, 0x4C, 0x21,
    0xCF, 0x47, 0x1F, 0x89, 0x08, 0x54, 0x47, 0x78, 0x9A, 0x6A, 0xB6, 0xC7, 0x7F, 0x1D, 0x22, 0x7E,
    0x06, 0x68, 0x82, 0xBD, 0xFB, 0x1E, 0xEA, 0x11, 0xEC, 0xAB, 0x6E, 0xC4, 0x74, 0xEC, 0x91, 0x49,
    0x5D, 0x84, 0x48, 0x14, 0xE8, 0x26, 0x7D, 0xEB, 0x39, 0x0E, 0xB5, 0xD2, 0x34, 0x99, 0xAE, 0xE2,
    0xAD, 0x19, 0xE5, 0x3E, 0x71, 0x4E, 0x6A, 0xB1, 0xFC, 0xC2, 0x12, 0x47, 0xDB, 0xB9, 0xDE, 0xC7,
    0xE4, 0xFF, 0x5E, 0x39, 0x23, 0x3C, 0x86, 0x0F, 0xF9, 0x63, 0x12, 0x3C, 0xB0, 0x82, 0xDC, 0x16,
    0x5B, 0x32, 0x16, 0x0D, 0x25, 0x5F, 0xEA, 0xEF, 0xA4, 0x8D, 0x53, 0x70, 0xCD, 0xCC, 0x9E, 0x7C,
};

// An encoded byte carries its information in the high nibble; the low nibble is filler, varied so the
// file does not show the key's pattern, and never makes the byte CR, LF or the end-of-file mark.
char EncodedByte(unsigned highNibble, std::size_t position) {
    // Example: highNibble 0 at position 6 gives low = 45 & 0x0F = 13, so the byte is 0x0D (CR);
    // low then steps to 14, giving 0x0E.
    unsigned low = (position * 7 + 3) & 0x0F;
    unsigned byte = (highNibble << 4) | low;
    // One step always suffices, because 0x0A, 0x0D and 0x1A step to 0x0B, 0x0E and 0x1B.
    while (byte == '\r' || byte == '\n' || byte == 26)
        byte = (highNibble << 4) | (++low & 0x0F);
    return static_cast<char>(byte);
}

} // namespace

CipherKey CipherKey::BuiltIn() {
    CipherKey key;
    key.m_bytes = BuiltInTable;
    return key;
}

CipherKey CipherKey::FromHex(const std::string& hex) {
    const std::string digits = TrimBlanks(hex);
    // The length is checked after trimming: 256 digits, two for each key byte.
    if (digits.size() != 2 * 128)
        throw AppError("CIPHERKEY must be 256 hexadecimal digits (found " +
                       Utf8Text::Number(static_cast<long long>(digits.size())) + " characters)");
    CipherKey key;
    for (std::size_t i = 0; i < 128; ++i) {
        const int high = HexDigitOf(digits[2 * i]);
        const int low = HexDigitOf(digits[2 * i + 1]);
        if (high < 0 || low < 0)
            throw AppError("CIPHERKEY holds a character that is not a hexadecimal digit at position " +
                           Utf8Text::Number(static_cast<long long>(2 * i + (high < 0 ? 1 : 2))));
        // Key byte i comes from digit 2i as the high nibble and digit 2i+1 as the low nibble.
        key.m_bytes[i] = static_cast<uint8_t>(high * 16 + low);
    }
    return key;
}

std::string DecodeCryptedLine(std::string_view physicalLine, const CipherKey& key) {
    std::string plain;
    DecodeCryptedLine(physicalLine, key, plain);
    return plain;
}

void DecodeCryptedLine(std::string_view physicalLine, const CipherKey& key, std::string& plain) {
    // An odd last byte has no partner and is dropped by the division.
    const std::size_t pairs = physicalLine.size() / 2;
    plain.resize(pairs);
    const auto* pair = reinterpret_cast<const unsigned char*>(physicalLine.data());
    char* out = plain.data();
    // One run per turn of the key, so the key bytes are taken in order and the loop vectorizes.
    for (std::size_t run = 0; run < pairs; run += 128) {
        // Within a run, k equals the pair's position modulo 128, so key[k] is the key byte for
        // that position.
        const std::size_t length = std::min<std::size_t>(pairs - run, 128);
        for (std::size_t k = 0; k < length; ++k) {
            const unsigned a = pair[2 * (run + k)];
            const unsigned b = pair[2 * (run + k) + 1];
            // Example: a first byte 0xA? and a second byte 0x5? give 0x50 | 0x0A = 0x5A, which is
            // then xored with the key byte.
            out[run + k] = static_cast<char>(((b & 0xF0u) | (a >> 4)) ^ key[k]);
        }
    }
}

std::string ReadCryptedLine(TextReader& file, const CipherKey& key) {
    return DecodeCryptedLine(file.ReadLineView(), key);
}

void ReadCryptedLine(TextReader& file, const CipherKey& key, std::string& plain) {
    DecodeCryptedLine(file.ReadLineView(), key, plain);
}

std::string EncodeCryptedLine(std::string_view plainLine, const CipherKey& key) {
    std::string encoded;
    encoded.reserve(plainLine.size() * 2);
    for (std::size_t k = 0; k < plainLine.size(); ++k) {
        // Position k is xored with key[k % 128]. The low nibble of the result goes into the first
        // byte and its high nibble into the second, the order the decoder reads them back.
        const unsigned v = static_cast<unsigned char>(plainLine[k]) ^ key[k % 128];
        // The filler positions count file bytes, 2k and 2k+1, not plain bytes.
        encoded += EncodedByte(v & 0x0F, 2 * k);
        encoded += EncodedByte(v >> 4, 2 * k + 1);
    }
    return encoded;
}
