/*
 * Checks the line cipher. EncodeCryptedLine turns each plain byte into two bytes that are never
 * CR, LF or 26. DecodeCryptedLine reverses this with the same CipherKey and reads only the high
 * nibble of each byte. The key index starts anew on every line and wraps after 128 bytes, so lines
 * longer than the key still round trip. ReadCryptedLine takes CR LF or lone-CR lines from a
 * TextReader and decodes them. CipherKey::FromHex parses exactly 256 hex digits and throws
 * AppError on anything else.
 */
#include "apperror.h"
#include "cipher.h"
#include "textreader.h"

#include <gtest/gtest.h>

namespace {

const CipherKey Key = CipherKey::BuiltIn();

// Every byte value from 0 to 255 once, in order, so a round trip covers the whole byte range.
std::string AllBytes() {
    std::string bytes;
    for (int i = 0; i < 256; ++i)
        bytes += static_cast<char>(i);
    return bytes;
}

TEST(Cipher, RoundTripOfEveryByteAndLongLines) {
    const std::string plain = AllBytes() + AllBytes(); // 512 bytes: the key wraps four times
    const std::string encoded = EncodeCryptedLine(plain, Key);
    // Two encoded bytes per plain byte, with no separator between the pairs.
    ASSERT_EQ(encoded.size(), 2 * plain.size());
    for (const char c : encoded) {
        EXPECT_NE(c, '\r');
        EXPECT_NE(c, '\n');
        // None of the bytes a text reader may take as a line end or, for 26, a file end may appear
        // inside an encoded line.
        EXPECT_NE(c, 26);
    }
    EXPECT_EQ(DecodeCryptedLine(encoded, Key), plain);
}

TEST(Cipher, DecodingIntoAKeptBufferReplacesItsContent) {
    // Lengths around the turns of the key, each decoded over what the previous one left.
    const std::string plain = AllBytes() + AllBytes();
    std::string buffer(1000, 'x');
    // 127, 128, 129, 257 and 300 sit around multiples of the 128-byte key; 1 and 0 check that a
    // shorter result shrinks the buffer instead of leaving its old tail.
    for (const std::size_t length : {std::size_t{300}, std::size_t{129}, std::size_t{128}, std::size_t{127},
                                     std::size_t{257}, std::size_t{1}, std::size_t{0}, std::size_t{512}}) {
        const std::string line = plain.substr(0, length);
        DecodeCryptedLine(EncodeCryptedLine(line, Key), Key, buffer);
        EXPECT_EQ(buffer, line) << length;
    }
}

TEST(Cipher, OnlyHighNibblesCarryInformation) {
    std::string encoded = EncodeCryptedLine("Testing", Key);
    for (char& c : encoded)
        c = static_cast<char>((static_cast<unsigned char>(c) & 0xF0) | 0x07);
    EXPECT_EQ(DecodeCryptedLine(encoded, Key), "Testing");
}

TEST(Cipher, OddAndShortLines) {
    EXPECT_EQ(DecodeCryptedLine("", Key), "");
    // A single byte is half a pair and yields nothing; likewise an odd trailing byte after whole
    // pairs is dropped.
    EXPECT_EQ(DecodeCryptedLine("A", Key), "");
    const std::string encoded = EncodeCryptedLine("ab", Key);
    EXPECT_EQ(DecodeCryptedLine(encoded + "Z", Key), "ab");
}

TEST(Cipher, KeyIndexRestartsEveryLineAndWrapsAt129) {
    // With an all-zero plain text each decoded byte is the key byte of its position, so position 129
    // showing key byte 0 proves the wrap.
    const std::string zeros(130, '\0');
    std::string physical;
    for (std::size_t k = 0; k < zeros.size(); ++k)
        physical += "\x50\x50"; // v = 0x55 for every pair
    const std::string decoded = DecodeCryptedLine(physical, Key);
    ASSERT_EQ(decoded.size(), 130u);
    // Index 128 uses key byte 0 and index 129 uses key byte 1, so the key repeats every 128 bytes.
    EXPECT_EQ(static_cast<uint8_t>(decoded[128]), static_cast<uint8_t>(0x55 ^ Key[0]));
    EXPECT_EQ(static_cast<uint8_t>(decoded[129]), static_cast<uint8_t>(0x55 ^ Key[1]));

    const std::string bytes = EncodeCryptedLine("same", Key) + "\r\n" + EncodeCryptedLine("same", Key) + "\r";
    TextReader file(bytes);
    EXPECT_EQ(ReadCryptedLine(file, Key), "same");
    EXPECT_EQ(ReadCryptedLine(file, Key), "same");
    // Reading past the last line gives an empty string and leaves the reader at its end.
    EXPECT_EQ(ReadCryptedLine(file, Key), "");
    EXPECT_TRUE(file.AtEnd());

    TextReader again(bytes);
    std::string line = "left over";
    for (const char* expected : {"same", "same", ""}) {
        // The overload with an output buffer replaces whatever the buffer held, including with the
        // empty result past the end.
        ReadCryptedLine(again, Key, line);
        EXPECT_EQ(line, expected);
    }
}

TEST(CipherKey, FromHex) {
    std::string hex;
    for (int i = 0; i < 128; ++i) {
        static const char digits[] = "0123456789abcdef";
        hex += digits[(Key[i] >> 4) & 15];
        hex += digits[Key[i] & 15];
    }
    EXPECT_EQ(CipherKey::FromHex(hex), Key);
    for (char& c : hex)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // Digits are read in either letter case, and blanks around them are ignored.
    EXPECT_EQ(CipherKey::FromHex("  " + hex + " "), Key);

    // Refused: empty text, one digit short, one digit over, and a non-hex character in place of
    // the first digit.
    const std::string bad[] = {"", hex.substr(1), hex + "0", "g" + hex.substr(1)};
    for (const std::string& text : bad) {
        try {
            CipherKey::FromHex(text);
            ADD_FAILURE() << "accepted " << text;
        } catch (const AppError& error) {
            // Each refusal must be an AppError whose text contains CIPHERKEY.
            EXPECT_NE(std::string(error.what()).find("CIPHERKEY"), std::string::npos);
        }
    }
}

} // namespace
