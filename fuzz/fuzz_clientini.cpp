// The station's configuration reader on an arbitrary client.ini. It reports its failures in a text
// and throws nothing.

#include "fuzzsupport.h"

#include "clientsettings.h"
#include "settingline.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace {

bool IsColour(int32_t value) {
    return value >= 0 && value <= 0xFFFFFF;
}
bool IsPort(int32_t value) {
    return value >= 1 && value <= 65535;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string path =
        WriteScratchFile("client.ini", std::string_view(reinterpret_cast<const char*>(data), size));
    std::string firstError;
    const client::TSettings s = client::ReadClientSettings(path, firstError);
    FUZZ_CHECK(IsColour(s.TextBgColor) && IsColour(s.TextColor));
    FUZZ_CHECK(IsColour(s.VarsBgColor) && IsColour(s.VarsColor));
    FUZZ_CHECK(IsPort(s.ServerPort) && IsPort(s.PicturePort));
    FUZZ_CHECK(s.ServerHost == TrimBlanks(s.ServerHost));
    return 0;
}
