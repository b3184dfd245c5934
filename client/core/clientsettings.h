#pragma once

#include <cstdint>
#include <string>

namespace client {

/// The station's settings from client.ini. Colours are 0x00BBGGRR words (red in the lowest byte).
/// The starting values keep the station usable without the file: black text on white, the platform's
/// fonts, the server on this machine at the default ports.
struct TSettings {
    int32_t TextBgColor = 0xFFFFFF;
    int32_t TextColor = 0;
    std::string TextFontName; // empty: the platform's face
    int32_t TextFontSize = 0; // points; 0: the platform's height
    int32_t VarsBgColor = 0xFFFFFF;
    int32_t VarsColor = 0;
    std::string VarsFontName;
    int32_t VarsFontSize = 0;
    std::string ServerHost = "127.0.0.1";
    int32_t ServerPort = 6000;
    int32_t PicturePort = 6001;
    int32_t PictureLimitMiB = 16; // PICTURELIMIT: a picture reply longer than this is given up
};

/// "0".."9" give 0..9, "A".."F" give 10..15, every other character 0.
int32_t HexDigitValue(char c);

/// The last six hex digits of a colour setting, after skipping leading characters that are no
/// digit or capital A..F, as one number: the digits read blue, green, red.
int32_t ParseHexColor(const std::string& text);

/// Reads the settings file. A value that fails (a size or port that is no number, a port list
/// without a comma or outside 1..65535, a picture limit outside 1..1024) keeps its starting value; an
/// unreadable file keeps them all.
/// firstError receives the text of the first failure with the file's name, or stays empty.
TSettings ReadClientSettings(const std::string& storedPath, std::string& firstError);

} // namespace client
