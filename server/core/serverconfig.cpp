#include "serverconfig.h"

#include "apperror.h"
#include "intconv.h"
#include "settingline.h"
#include "storedpath.h"
#include "textreader.h"

#include <optional>

void ReadServerIni(const std::string& storedPath, ServerConfig& config) {
    config.WorkDir = "Work";
    config.PrintSpoolDir = "Results";

    std::string bytes;
    if (!ReadFileBytes(storedPath, bytes))
        throw AppError(ErrorText::FileNotFound);

    std::optional<AppError> keyError;
    TextReader file(std::move(bytes));
    while (!file.AtEnd()) {
        const std::string line = TrimBlanks(file.ReadLine());
        if (line.empty() || line[0] == ';')
            continue;
        const SettingLine setting = SplitSettingLine(line);
        if (setting.key == "WORKDIR") {
            config.WorkDir = setting.value;
        } else if (setting.key == "PRINTSPOOLDIR") {
            config.PrintSpoolDir = setting.value;
        } else if (setting.key == "PORTS") {
            const std::size_t comma = setting.value.find(',');
            if (comma == std::string::npos)
                continue;
            config.DialoguePort = StrToIntLenient(TrimBlanks(setting.value.substr(0, comma)));
            config.PicturePort = StrToIntLenient(TrimBlanks(setting.value.substr(comma + 1)));
        } else if (setting.key == "CIPHERKEY") {
            try {
                config.Key = CipherKey::FromHex(setting.value);
            } catch (const AppError& error) {
                if (!keyError)
                    keyError = error;
            }
        }
    }
    if (keyError)
        throw *keyError;
}

CommandConfig ReadCommandConfig() {
    const std::string path = "server.ini";
    CommandConfig read;
    if (!FileExists(path))
        return read;
    try {
        ReadServerIni(path, read.config);
    } catch (const AppError& error) {
        read.fault = "server.ini: " + error.Text();
    }
    return read;
}

std::string InBaseDirectory(const std::string& name) {
    std::string base = CurrentDirStored();
    if (base.empty() || base.back() != '\\')
        base += '\\';
    return base + name;
}
