/*
 * Puts picture files beside a test and lists the pictures a test refers to. PlacePicture converts
 * any readable picture to GIF bytes and returns the name of a GIF already lying in the test's
 * folder. Otherwise it tries stem.gif, stem_2.gif, stem_3.gif and so on, reusing an identical file
 * or writing the first free name through FileInPieces. PicturePaths writes the test out and reads
 * it back with the server's reader into a PictureLibrary, so the list comes from the same parsing
 * a testing run uses.
 */
#include "testpictures.h"

#include "apperror.h"
#include "bankimport.h"
#include "cp1251.h"
#include "gifpicture.h"
#include "picturelibrary.h"
#include "settingline.h"
#include "storedpath.h"
#include "testfile.h"
#include "testwriter.h"
#include "textreader.h"

#include <QByteArray>

namespace {

// The part after the last backslash, or the whole path when it has none.
std::string NameOf(const std::string& storedPath) {
    const std::size_t slash = storedPath.rfind('\\');
    return slash == std::string::npos ? storedPath : storedPath.substr(slash + 1);
}

} // namespace

std::string PlacePicture(const std::string& storedTestPath, const std::string& storedSource) {
    std::string bytes;
    if (!ReadFileBytes(storedSource, bytes))
        throw AppError("Рисунок не читается", FileSubject(DisplayPath(storedSource)));
    const QByteArray gif = PictureAsGif(QByteArray::fromStdString(bytes));
    if (gif.isEmpty())
        throw AppError("Это не рисунок, который можно прочитать", FileSubject(DisplayPath(storedSource)));
    const std::string dir = DirOfPath(storedTestPath);
    const std::string name = NameOf(storedSource);
    if (DirOfPath(storedSource) == dir && gif.size() == static_cast<qsizetype>(bytes.size()))
        return name; // a GIF beside the test already

    const std::string stem = PictureStem(Cp1251ToQString(StripExtension(name)).toLower());
    for (int n = 1;; ++n) {
        // Appended piece by piece: GCC 12 sees an overlap in "_" + std::to_string(n) that is not there.
        std::string candidate = stem;
        if (n > 1)
            candidate.append("_").append(std::to_string(n));
        candidate += ".gif";
        const std::string target = dir + '\\' + candidate;
        std::string there;
        // A name that already holds the same GIF bytes is reused, so placing one picture twice
        // makes one file; a name holding something else moves on to the next number.
        if (FileExists(target)) {
            if (ReadFileBytes(target, there) && QByteArray::fromStdString(there) == gif)
                return candidate;
            continue;
        }
        try {
            FileInPieces file(target);
            file.Write(std::string_view(gif.constData(), static_cast<std::size_t>(gif.size())));
            file.Commit();
        } catch (const AppError& error) {
            throw AppError("Рисунок не записан: " + error.Text(), FileSubject(DisplayPath(target)));
        }
        return candidate;
    }
}

std::vector<std::string> PicturePaths(const TestSlot& test, const std::string& storedTestPath) {
    // The server's reader names them, so the list holds exactly what a testing will look for.
    const CipherKey key = CipherKey::BuiltIn();
    // The bytes are enciphered and read back in memory, so any key round-trips, and the built-in
    // one needs no server.ini.
    TextReader file(EncipheredTestFile(TestFileLines(test), key));
    PictureLibrary pictures;
    TestSlot read;
    ReadTest(file, storedTestPath, read, TestReadContext{key, &pictures, {}, nullptr});
    return pictures.Paths();
}
