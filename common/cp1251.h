#pragma once

#include "utf8text.h"

#include <QString>
#include <string>
#include <string_view>

// Windows-1251 is the one encoding of files and the wire. Bytes are turned into text only where a
// widget, the terminal or the file system needs it. The undefined byte 0x98 maps to U+0098 and back,
// so every byte survives a round trip.

Utf8Text Cp1251ToUtf8(std::string_view bytes);

/// False when the text is not valid UTF-8 or holds a character Windows-1251 has no byte for;
/// badOffset then tells where (in bytes of the input).
bool Utf8ToCp1251(const Utf8Text& text, std::string& out, std::size_t* badOffset = nullptr);

QString Cp1251ToQString(std::string_view bytes);

/// Characters without a Windows-1251 byte become '?' and clear *ok.
std::string QStringToCp1251(const QString& text, bool* ok = nullptr);

/// A UTF-8 literal of the system's own texts as Windows-1251 data (every such text is representable).
std::string ToCp1251(const Utf8Text& literal);
