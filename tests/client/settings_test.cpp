/*
 * Checks how the client reads its ini settings. ParseHexColor and HexDigitValue are tested on
 * single colour texts, and ReadClientSettings on whole files, read into a TSettings together with
 * the error text it leaves in its out parameter. The fixture writes each file into a temporary
 * directory, so every test reads a file it has just written.
 */
#include "clientsettings.h"
#include "storedpath.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

using namespace client;

namespace {

struct ColorCase {
    const char* text;
    int32_t value;
};

TEST(ParseHexColor, ReadsTheLastSixDigitsAsBlueGreenRed) {
    // Only the last six characters count. Each uppercase hex digit counts by its value and any
    // other character as zero: "12G456" gives 0x120456, "1234567" drops its leading 1, and
    // lowercase "ff0000" gives 0. Prefixes such as #, $ or 0x and leading spaces fall before the
    // last six, so they change nothing. A shorter text reads as if padded with zeros on the left,
    // so "ABC" gives 0x000ABC.
    const ColorCase cases[] = {
        {"FFFFFF", 0xFFFFFF},  {"FF0000", 0xFF0000},   {"0000FF", 0x0000FF},  {"#00FF00", 0x00FF00},
        {"$00FF00", 0x00FF00}, {"0x00FF00", 0x00FF00}, {"ABC", 0x000ABC},     {"", 0},
        {"ff0000", 0},         {"12G456", 0x120456},   {"1234567", 0x234567}, {"  #C0C0C0", 0xC0C0C0},
    };
    for (const ColorCase& c : cases)
        EXPECT_EQ(ParseHexColor(c.text), c.value) << c.text;
}

// Lowercase letters count as non-digits here, which is why ParseHexColor reads "ff0000" as 0.
TEST(HexDigitValue, GivesZeroForEveryNonDigit) {
    EXPECT_EQ(HexDigitValue('7'), 7);
    EXPECT_EQ(HexDigitValue('F'), 15);
    EXPECT_EQ(HexDigitValue('f'), 0);
    EXPECT_EQ(HexDigitValue('G'), 0);
}

class ClientSettingsFile : public ::testing::Test {
  protected:
    // Every call writes the same client.ini, so a loop of cases overwrites the previous case's
    // file. The returned path is in the stored form that ReadClientSettings and DisplayPath take.
    std::string Write(const std::string& bytes) {
        const std::string path = NativeToStored(dir.filePath(QStringLiteral("client.ini")).toStdString());
        WriteFileBytes(path, bytes);
        return path;
    }
    // QTemporaryDir removes the directory and its files when the fixture is destroyed.
    QTemporaryDir dir;
};

TEST_F(ClientSettingsFile, ReadsEveryKey) {
    // Lines end in CR LF. A line starting with ';' is skipped, so its TEXTCOLOR is not read. Keys
    // match in any letter case, with spaces trimmed around key and value. The blank line and the
    // unknown key are passed over, and the later SERVERHOST replaces the earlier one. SERVERPORTS
    // holds the dialogue port, then the picture port, each trimmed.
    const std::string path = Write("; TEXTCOLOR=FFFFFF is a comment\r\n"
                                   "  textbgcolor = 0000FF \r\n"
                                   "TEXTCOLOR=00FF00\r\n"
                                   "TEXTFONT=Times New Roman\r\n"
                                   "TEXTFONTSIZE=14\r\n"
                                   "VARSBGCOLOR=C0C0C0\r\n"
                                   "VARSCOLOR=FF0000\r\n"
                                   "VARSFONT=Arial\r\n"
                                   "VARSFONTSIZE=9\r\n"
                                   "SERVERHOST=first\r\n"
                                   "\r\n"
                                   "UNKNOWN=1\r\n"
                                   "SERVERHOST=server.local\r\n"
                                   "SERVERPORTS= 7000 , 7001 \r\n"
                                   "PICTURELIMIT=4\r\n");
    std::string error;
    const TSettings s = ReadClientSettings(path, error);
    EXPECT_EQ(error, "");
    EXPECT_EQ(s.TextBgColor, 0x0000FF);
    EXPECT_EQ(s.TextColor, 0x00FF00);
    EXPECT_EQ(s.TextFontName, "Times New Roman");
    EXPECT_EQ(s.TextFontSize, 14);
    EXPECT_EQ(s.VarsBgColor, 0xC0C0C0);
    EXPECT_EQ(s.VarsColor, 0xFF0000);
    EXPECT_EQ(s.VarsFontName, "Arial");
    EXPECT_EQ(s.VarsFontSize, 9);
    EXPECT_EQ(s.ServerHost, "server.local");
    EXPECT_EQ(s.ServerPort, 7000);
    EXPECT_EQ(s.PicturePort, 7001);
    EXPECT_EQ(s.PictureLimitMiB, 4);
}

TEST_F(ClientSettingsFile, MissingFileKeepsTheDefaults) {
    std::string error;
    const std::string path = NativeToStored(dir.filePath("none.ini").toStdString());
    const TSettings s = ReadClientSettings(path, error);
    // The error names the missing file after a newline, yet every field keeps its default, so the
    // caller can go on with them.
    EXPECT_EQ(error, "File not found\nФайл: " + DisplayPath(path).toStdString());
    EXPECT_EQ(s.ServerHost, "127.0.0.1");
    EXPECT_EQ(s.ServerPort, 6000);
    EXPECT_EQ(s.PicturePort, 6001);
    EXPECT_EQ(s.TextColor, 0);
    EXPECT_EQ(s.TextBgColor, 0xFFFFFF);
    EXPECT_EQ(s.VarsBgColor, 0xFFFFFF);
    EXPECT_EQ(s.PictureLimitMiB, 16);
}

struct BadValueCase {
    const char* line;
    const char* error;
};

TEST_F(ClientSettingsFile, BadValueIsReportedAndTheOtherKeysStillRead) {
    const BadValueCase cases[] = {
        {"TEXTFONTSIZE=12pt", "'12pt' is not a valid integer value"},
        {"VARSFONTSIZE=", "'' is not a valid integer value"},
        {"SERVERPORTS=7000", "'' is not a valid integer value"},
        {"SERVERPORTS=7000,x", "'x' is not a valid integer value"},
        {"SERVERPORTS=7000,70000", "Range check error"},
        {"PICTURELIMIT=0", "Range check error"},
        {"PICTURELIMIT=1025", "Range check error"},
        {"PICTURELIMIT=16M", "'16M' is not a valid integer value"},
    };
    for (const BadValueCase& c : cases) {
        std::string error;
        // Each case puts its bad line first and another bad TEXTFONTSIZE last. The expected error
        // is the case's own, so only the first failure is reported. SERVERHOST between them still
        // reads. A failed SERVERPORTS leaves both ports at their defaults even when its first
        // number was valid, as with 7000,70000.
        const std::string path = Write(std::string(c.line) + "\r\nSERVERHOST=h\r\nTEXTFONTSIZE=abc\r\n");
        const TSettings s = ReadClientSettings(path, error);
        EXPECT_EQ(error, c.error + ("\nФайл: " + DisplayPath(path).toStdString())) << c.line;
        EXPECT_EQ(s.ServerHost, "h") << c.line;
        EXPECT_EQ(s.ServerPort, 6000) << c.line;
        EXPECT_EQ(s.PicturePort, 6001) << c.line;
        // TEXTFONTSIZE ends at 0 in every case, after the trailing abc too. PICTURELIMIT fails its
        // range check at 0 and at 1025, while 4 in the previous test passes.
        EXPECT_EQ(s.TextFontSize, 0) << c.line;
        EXPECT_EQ(s.PictureLimitMiB, 16) << c.line;
    }
}

} // namespace
