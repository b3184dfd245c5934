// The test file readers on arbitrary bytes, taken twice: as the enciphered file itself, and as plain
// lines that are enciphered first, so that mutations reach the keys, counts and kinds.

#include "fuzzsupport.h"

#include "apperror.h"
#include "picturelibrary.h"
#include "settingline.h"
#include "testfile.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

const std::string PictureBytes = "GIF89a";

// Within the limits whatever the load did, so that no count indexes past its array.
void CheckCounts(const TestSlot& slot) {
    FUZZ_CHECK(slot.Settings.SCount <= Limits::MaxSettingBlocks);
    FUZZ_CHECK(slot.QuestionCount <= Limits::MaxQuestions);
    for (int32_t b = 1; b <= slot.Settings.SCount; ++b)
        FUZZ_CHECK(slot.Settings.Setts[static_cast<std::size_t>(b)].Ball <= Limits::MaxGrades);
    for (const TQuestion& q : slot.Questions) {
        FUZZ_CHECK(q.AnswerCount <= Limits::MaxItems);
        FUZZ_CHECK(q.LeftCount <= Limits::MaxItems);
        FUZZ_CHECK(q.RightCount <= Limits::MaxItems);
    }
}

// Pictures are read only when every registered name stays inside the scratch directory: a fuzzed
// name could point at any file of the machine, or at one that never ends.
bool NamesStayInScratch(const PictureLibrary& pictures) {
    const std::size_t prefix = ScratchDir().size() + 1;
    for (const std::string& path : pictures.Paths()) {
        if (path.compare(0, prefix, ScratchDir() + '\\') != 0 ||
            path.find_first_of("\\/", prefix) != std::string::npos)
            return false;
    }
    return true;
}

void ReadAll(const std::string& path) {
    static TestStore store;
    static PictureLibrary pictures;
    const CipherKey key = CipherKey::BuiltIn();

    store[1] = TestSlot{};
    pictures.Reset();
    TestReadFault fault;
    const TestReadContext context{key, &pictures, [](const std::string&) {}, &fault};
    bool loaded = true;
    try {
        LoadTest(store, 1, path, context);
    } catch (const AppError&) {
        loaded = false;
        FUZZ_CHECK(!fault.detail.empty()); // every failure is told to the test's author
    }
    CheckCounts(store[1]);
    if (loaded) {
        const auto held = static_cast<std::size_t>(std::max(store[1].QuestionCount, 0)) + 1;
        FUZZ_CHECK(store[1].Questions.size() == held); // a count below 0 reads no question
        FUZZ_CHECK(store[1].TestTheme == TrimBlanks(store[1].TestTheme));
    }

    if (NamesStayInScratch(pictures)) {
        const std::string picture = ScratchPath("p.gif");
        bool registered = false;
        for (const std::string& registeredPath : pictures.Paths())
            registered = registered || registeredPath == picture;
        pictures.LoadPictures();
        const std::string* bytes = pictures.FindPicture(picture);
        FUZZ_CHECK((bytes != nullptr) == registered);
        FUZZ_CHECK(!bytes || *bytes == PictureBytes);
    }

    ReadTestTheme(path, key);
    try {
        bool headerError = false;
        const int32_t chosen = ReadDefaultSetting(path, key, headerError);
        FUZZ_CHECK(!headerError || chosen == 1);
    } catch (const AppError&) {
        // a SDEFAULT value that is no number
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    [[maybe_unused]] static const std::string picture = WriteScratchFile("p.gif", PictureBytes);
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    ReadAll(WriteScratchFile("t.tst", bytes));
    ReadAll(WriteScratchFile("t.tst", EncipherLines(bytes, CipherKey::BuiltIn())));
    return 0;
}
