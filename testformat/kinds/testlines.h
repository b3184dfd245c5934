#pragma once

#include "apperror.h"
#include "cipher.h"
#include "cp1251.h"
#include "intconv.h"
#include "picturelibrary.h"
#include "settingline.h"
#include "storedpath.h"
#include "textreader.h"
#include "utf8text.h"

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

// What the test reader and the readers of each kind share: the file's lines and where its pictures go.

// An error of a test line: what() is the reader's own text ("Ошибка в файле", a conversion error,
// "Range check error"), the detail says what the line should have held and what it held.
class TestLineError : public AppError {
  public:
    TestLineError(const Utf8Text& error, Utf8Text detail) : AppError(error), m_detail(std::move(detail)) {}
    const Utf8Text& Detail() const { return m_detail; }

  private:
    Utf8Text m_detail;
};

inline Utf8Text Quoted(std::string_view bytes) {
    return "«" + Cp1251ToUtf8(std::string(bytes)) + "»";
}

// The lines of a test file, taken strictly in their order: every line is deciphered and split, and
// only the value is used unless the line's key is checked. A value is a view into the decoded line,
// valid until the next line is read.
class TestLines {
  public:
    TestLines(TextReader& file, const CipherKey& key) : m_file(file), m_key(key) {}

    SettingLineView Next() {
        m_pastEnd = m_file.AtEnd();
        ReadCryptedLine(m_file, m_key, m_plain);
        return SplitSettingLineInPlace(m_plain);
    }
    void Skip() { // nothing of the line is used, so it need not be deciphered
        m_pastEnd = m_file.AtEnd();
        m_file.ReadLineView();
    }
    std::string_view Value() { return Next().value; }

    // what names the number for the author ("число ответов"), item the answer or item it belongs to.
    int32_t Int(const char* what, int32_t item = 0) { return ToInt(Value(), what, item); }

    // The value when the line's key is the expected one; nothing otherwise.
    std::optional<std::string_view> TryKeyed(std::string_view expected) {
        const SettingLineView line = Next();
        if (line.key != expected)
            return std::nullopt;
        return line.value;
    }

    std::string_view Keyed(std::string_view expected) {
        const std::optional<std::string_view> value = TryKeyed(expected);
        if (!value)
            Fail(ErrorText::FileError,
                 "ожидалась строка " + Utf8Text::FromUtf8(std::string(expected)) + "=…" + InBlock() +
                     (m_pastEnd ? Utf8Text(", а файл кончился") : ", а в файле " + Quoted(m_plain)));
        return *value;
    }

    int32_t KeyedInt(const char* expected) { return ToInt(Keyed(expected), expected, 0); }

    // A list of integers separated by commas, `count` of them, as `what` needs them.
    template <typename Store>
    void List(std::string_view expected, int32_t count, const char* what, Store store) {
        std::string list(Keyed(expected));
        const std::string given = list;
        for (int32_t i = 1; i <= count; ++i) {
            try {
                store(i, TakeListInt(list));
            } catch (const TestLineError&) {
                throw;
            } catch (const AppError& error) {
                Fail(error.Text(), Utf8Text::FromUtf8(std::string(expected)) +
                                       ": нужно целых чисел через запятую: " + Utf8Text::Number(count) +
                                       " (" + what + "), а указано " + Quoted(given) + InBlock());
            }
        }
    }

    // A number outside what its line means is refused at that line, before it reaches the stations.
    int32_t Checked(int32_t value, int32_t low, int32_t high, const Utf8Text& what) {
        if (value < low || value > high) {
            const Utf8Text error =
                what + " " + Utf8Text::Number(value) +
                (high == NoUpperBound ? " меньше " + Utf8Text::Number(low)
                                      : " вне " + Utf8Text::Number(low) + ".." + Utf8Text::Number(high));
            Fail(error, error + InBlock());
        }
        return value;
    }

    // A count beyond its capacity is refused at the line that announces it, so no count kept in the
    // store ever exceeds the array it indexes, even after a failed load.
    int32_t WithinLimit(int32_t count, int32_t least, int limit, const char* what) {
        if (count > limit)
            Fail(ErrorText::RangeCheck, Utf8Text(what) + " " + Utf8Text::Number(count) +
                                            " больше наибольшего " + Utf8Text::Number(limit) + InBlock());
        return Checked(count, least, limit, what);
    }

    [[noreturn]] void Fail(const Utf8Text& error, Utf8Text detail) {
        throw TestLineError(error, std::move(detail));
    }

    bool PastEnd() const { return m_pastEnd; }
    bool AtEnd() const { return m_file.AtEnd(); }
    int LineNumber() const { return m_file.LineNumber(); }
    void SetBlock(int32_t block) { m_block = block; }

    static constexpr int32_t NoUpperBound = std::numeric_limits<int32_t>::max();

  private:
    int32_t ToInt(std::string_view value, const char* what, int32_t item) {
        try {
            return StrToIntStrict(std::string(value));
        } catch (const AppError& error) {
            Utf8Text expected = "ожидалось целое число: " + Utf8Text(what);
            if (item > 0)
                expected += " " + Utf8Text::Number(item);
            Fail(error.Text(),
                 expected + InBlock() +
                     (m_pastEnd ? Utf8Text(", а файл кончился") : ", а указано " + Quoted(value)));
        }
    }

    Utf8Text InBlock() const {
        return m_block > 0 ? " (блок настроек " + Utf8Text::Number(m_block) + ")" : Utf8Text();
    }

    TextReader& m_file;
    const CipherKey& m_key;
    std::string m_plain; // one buffer for every line of the file
    bool m_pastEnd = false;
    int32_t m_block = 0; // the setting block being read, 0 outside the blocks
};

// Registers the pictures of one test file: names are relative to the file's directory.
class PictureSink {
  public:
    PictureSink(PictureLibrary* library, const std::string& testPath)
        : m_library(library), m_path(library ? DirOfPath(testPath) + '\\' : std::string()),
          m_dirLength(m_path.size()) {}

    void Register(std::string_view name) {
        if (!m_library)
            return;
        m_path.resize(m_dirLength); // one buffer for every path of the file
        m_path += name;
        m_library->RegisterPicture(m_path);
    }

  private:
    PictureLibrary* m_library;
    std::string m_path;
    std::size_t m_dirLength;
};
