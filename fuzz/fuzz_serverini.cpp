// The server's configuration reader on an arbitrary server.ini.

#include "fuzzsupport.h"

#include "apperror.h"
#include "serverconfig.h"
#include "settingline.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string path =
        WriteScratchFile("server.ini", std::string_view(reinterpret_cast<const char*>(data), size));
    ServerConfig config;
    try {
        ReadServerIni(path, config);
    } catch (const AppError&) {
        // a malformed CIPHERKEY, reported after the whole file
    }
    FUZZ_CHECK(config.WorkDir == TrimBlanks(config.WorkDir));
    FUZZ_CHECK(config.PrintSpoolDir == TrimBlanks(config.PrintSpoolDir));
    return 0;
}
