#pragma once

#include "cipher.h"
#include "teststore.h"
#include "utf8text.h"

#include <functional>
#include <memory>
#include <string>

class PictureLibrary;
class TextReader;

/// Where a load failed and why, as a test's author can mend it.
struct TestReadFault {
    int line = 0;     // the number (from 1) of the line being read; 0 when none was
    int question = 0; // the question being read; 0 outside the questions
    Utf8Text detail;  // what the line should have held and what it held, in Russian
};

/// What a test reader needs besides the file: the cipher key, where pictures are registered and where
/// the state text goes.
struct TestReadContext {
    const CipherKey& key;
    PictureLibrary* pictures = nullptr;                            // null: pictures are not registered
    std::function<void(const std::string& utf8State)> reportState; // "Чтение теста"
    TestReadFault* fault = nullptr;                                // filled when a load fails
};

/// "строка 42, вопрос 3: " followed by the fault's detail.
Utf8Text DescribeTestFault(const TestReadFault& fault);

/// Reads a whole test file into one slot (theme, settings, count, questions) and registers its pictures.
/// Throws AppError: "Ошибка в файле" at a wrong key (values read before stay stored), a conversion
/// error, "Range check error" at a limit, "File not found".
void LoadTest(TestStore& store, int slot, const std::string& path, const TestReadContext& context);

/// LoadTest over a file already read (the one at path, or bytes that would be it): path places its
/// pictures and names it in faults. Reports no state. Throws as LoadTest does.
void ReadTest(TextReader& file, const std::string& path, TestSlot& target, const TestReadContext& context);

/// The header part of LoadTest: header lines, setting blocks and the three closing lines.
void ReadTestHeader(TextReader& file, const CipherKey& key, TestSlot& slot);

/// The header part of the test file at path, in a slot of its own. Throws as ReadTestHeader does.
std::unique_ptr<TestSlot> ReadTestHeaderOf(const std::string& path, const CipherKey& key);

/// One setting block; used by the test reader and the protocol loader.
void ReadSettingBlock(TextReader& file, const CipherKey& key, TTestSett& block);

/// The theme, or "Ошибка в тесте!!!" when the file holds no theme line. Throws "File not found".
std::string ReadTestTheme(const std::string& path, const CipherKey& key);

/// The SDEFAULT value of a test file. headerError is set (and 1 returned) when the first four keys are
/// not as expected; the caller shows "Ошибка в файле". Throws "File not found".
int32_t ReadDefaultSetting(const std::string& path, const CipherKey& key, bool& headerError);
