/*
 * Checks the conversions between Windows-1251 bytes and UTF-8 or QString text. Every byte value
 * must round trip, and the mapping must match Qt's windows-1251 codec wherever that codec defines
 * a character. Characters outside the code page must be reported rather than silently lost.
 */
#include "apperror.h"
#include "cp1251.h"

#include <QStringDecoder>
#include <gtest/gtest.h>

#include <string_view>
#include <type_traits>

namespace {

// Bytes of a file must not pass for text, nor text for bytes, without a conversion written out.
static_assert(!std::is_convertible_v<std::string, Utf8Text>);
static_assert(!std::is_convertible_v<std::string_view, Utf8Text>);
static_assert(!std::is_convertible_v<Utf8Text, std::string>);
// AppError cannot be built straight from a std::string either.
static_assert(!std::is_constructible_v<AppError, std::string>);

TEST(Cp1251, EveryByteRoundTrips) {
    std::string bytes;
    for (int i = 0; i < 256; ++i)
        bytes += static_cast<char>(i);
    const Utf8Text utf8 = Cp1251ToUtf8(bytes);
    std::string back;
    ASSERT_TRUE(Utf8ToCp1251(utf8, back));
    EXPECT_EQ(back, bytes);

    bool ok = false;
    EXPECT_EQ(QStringToCp1251(Cp1251ToQString(bytes), &ok), bytes);
    EXPECT_TRUE(ok);
    EXPECT_EQ(Cp1251ToQString(bytes), utf8.ToQString());
}

TEST(Cp1251, AgreesWithTheSystemCodecOnEveryDefinedByte) {
    QStringDecoder system("windows-1251");
    if (!system.isValid())
        GTEST_SKIP() << "this Qt has no windows-1251 codec";
    for (int i = 0; i < 256; ++i) {
        // 0x98 has no character in windows-1251; it is mapped to U+0098, so it still round trips.
        if (i == 0x98)
            continue;
        const char byte = static_cast<char>(i);
        const QString expected = system.decode(QByteArrayView(&byte, 1));
        EXPECT_EQ(Cp1251ToQString(std::string(1, byte)), expected) << "byte " << i;
    }
    EXPECT_EQ(Cp1251ToQString("\x98"), QString(QChar(0x98)));
}

TEST(Cp1251, CharactersOutsideTheCodePage) {
    std::string out;
    std::size_t bad = 0;
    EXPECT_FALSE(Utf8ToCp1251("ok ✓", out, &bad));
    // bad is the byte offset where the unconvertible character starts: after 'o', 'k' and the
    // space, offset 3.
    EXPECT_EQ(bad, 3u);
    EXPECT_FALSE(Utf8ToCp1251("\xC3", out, &bad)); // truncated sequence
    EXPECT_EQ(bad, 0u);

    bool ok = true;
    // Each character that cannot be converted becomes '?' and ok is cleared.
    EXPECT_EQ(QStringToCp1251(QStringLiteral("Ёж ✓"), &ok), ToCp1251("Ёж ?"));
    EXPECT_FALSE(ok);
}

} // namespace
