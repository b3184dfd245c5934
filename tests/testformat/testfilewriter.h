#pragma once

#include "cipher.h"
#include "cp1251.h"
#include "storedpath.h"
#include "textreader.h"

#include <QTemporaryDir>

#include <string>
#include <vector>

/// The key the test files of these tests are enciphered with; not the built-in one, so a reader that
/// ignores the key it is given fails.
inline const CipherKey& FixtureKey() {
    static const CipherKey key =
        CipherKey::FromHex(std::string("0123456789ABCDEFFEDCBA98765432100F1E2D3C4B5A69788796A5B4C3D2E1F0"
                                       "00112233445566778899AABBCCDDEEFF13579BDF02468ACE2468ACE013579BDF"
                                       "0123456789ABCDEFFEDCBA98765432100F1E2D3C4B5A69788796A5B4C3D2E1F0"
                                       "00112233445566778899AABBCCDDEEFF13579BDF02468ACE2468ACE013579BDF"));
    return key;
}

/// Writes a test file of the given plain lines (UTF-8 literals, stored as Windows-1251) into dir,
/// each line enciphered and ended by CR LF; returns its stored path.
inline std::string WriteTestFile(const QTemporaryDir& dir, const std::string& name,
                                 const std::vector<std::string>& plainLines) {
    std::vector<std::string> encoded;
    encoded.reserve(plainLines.size());
    for (const std::string& line : plainLines)
        encoded.push_back(EncodeCryptedLine(ToCp1251(Utf8Text::FromUtf8(line)), FixtureKey()));
    const std::string path = NativeToStored(dir.filePath(QString::fromStdString(name)).toStdString());
    WriteFileBytes(path, JoinCrLfLines(encoded.data(), encoded.size()));
    return path;
}
