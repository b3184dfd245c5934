#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

class TextReader;

/// The 128-byte table of the test-file cipher. The built-in table is the default; server.ini may
/// give another as CIPHERKEY (256 hexadecimal digits, key byte 0 first).
class CipherKey {
  public:
    static CipherKey BuiltIn();

    /// Parses 256 hexadecimal digits (either letter case, blanks around them ignored); throws AppError
    /// naming the CIPHERKEY setting when the text is malformed.
    static CipherKey FromHex(const std::string& hex);

    uint8_t operator[](std::size_t index) const { return m_bytes[index]; }
    bool operator==(const CipherKey&) const = default;

  private:
    std::array<uint8_t, 128> m_bytes{};
};

/// Decodes one physical line: pairs of bytes, high nibble of the second then of the first, xor the key
/// byte of the pair's position (restarting at 0 on every line and wrapping after 128); an odd last
/// byte is ignored.
std::string DecodeCryptedLine(std::string_view physicalLine, const CipherKey& key);

/// The same decoding into plain, replacing its content; a buffer kept from line to line reads a whole
/// file without allocating.
void DecodeCryptedLine(std::string_view physicalLine, const CipherKey& key, std::string& plain);

/// Reads and decodes the next line of a test file; "" at the end of the file.
std::string ReadCryptedLine(TextReader& file, const CipherKey& key);

/// The same reading, decoded into plain (replacing its content).
void ReadCryptedLine(TextReader& file, const CipherKey& key, std::string& plain);

/// The writing side: two bytes per plain byte, with low nibbles chosen so that no byte is CR, LF or 26.
std::string EncodeCryptedLine(std::string_view plainLine, const CipherKey& key);
