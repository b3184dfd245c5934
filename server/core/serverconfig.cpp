/*
 * Builds the server's settings from server.ini and decides where the console works. ReadServerIni
 * applies each recognised key as it meets it and saves a faulty value for the very end, so every
 * valid setting is in config even when it throws. ReadCommandConfig turns that throw into a fault
 * text beside the settings. InBaseDirectory and ChooseConsoleWorkspace resolve folders against the
 * current directory.
 */
#include "serverconfig.h"

#include "apperror.h"
#include "cp1251.h"
#include "intconv.h"
#include "settingline.h"
#include "storedpath.h"
#include "textreader.h"

#include <optional>

namespace {

std::optional<ResumeMode> ResumeModeNamed(const std::string& value) {
    // Upper-casing first lets "host", "Host" and "HOST" all match.
    const std::string name = UpCaseCyrText(value);
    if (name == "HOST")
        return ResumeMode::Host;
    if (name == "ANY")
        return ResumeMode::Any;
    if (name == "OFF")
        return ResumeMode::Off;
    return std::nullopt;
}

} // namespace

void ReadServerIni(const std::string& storedPath, ServerConfig& config) {
    // Only these two are reset; ports, key, RESUME and DISCOVERY keep whatever the caller put in
    // config.
    config.WorkDir = "Work";
    config.PrintSpoolDir = "Results";

    std::string bytes;
    if (!ReadFileBytes(storedPath, bytes))
        throw AppError(ErrorText::FileNotFound);

    std::optional<AppError> fault; // the first faulty setting, reported once the whole file is read
    // Only the first fault is kept, and every later one is dropped.
    const auto noteFault = [&fault](const AppError& error) {
        if (!fault)
            fault = error;
    };
    TextReader file(std::move(bytes));
    while (!file.AtEnd()) {
        const std::string line = TrimBlanks(file.ReadLine());
        // Empty lines and lines starting with ';' are skipped as comments.
        if (line.empty() || line[0] == ';')
            continue;
        const SettingLine setting = SplitSettingLine(line);
        if (setting.key == "WORKDIR") {
            config.WorkDir = setting.value;
        } else if (setting.key == "PRINTSPOOLDIR") {
            config.PrintSpoolDir = setting.value;
        } else if (setting.key == "PORTS") {
            const std::size_t comma = setting.value.find(',');
            // A PORTS value without a comma is ignored as a whole, so both ports keep their
            // earlier values.
            if (comma == std::string::npos)
                continue;
            config.DialoguePort = StrToIntLenient(TrimBlanks(setting.value.substr(0, comma)));
            config.PicturePort = StrToIntLenient(TrimBlanks(setting.value.substr(comma + 1)));
        } else if (setting.key == "CIPHERKEY") {
            // A bad key does not stop the reading, and Key keeps its earlier value.
            try {
                config.Key = CipherKey::FromHex(setting.value);
            } catch (const AppError& error) {
                noteFault(error);
            }
        } else if (setting.key == "RESUME") {
            if (const std::optional<ResumeMode> mode = ResumeModeNamed(setting.value))
                config.Resume = *mode;
            else
                noteFault(AppError("RESUME must be host, any or off (found \"" + Cp1251ToUtf8(setting.value) +
                                   "\")"));
        } else if (setting.key == "DISCOVERY") {
            // Only the exact texts "0" and "1" are accepted.
            if (setting.value == "0" || setting.value == "1")
                config.Discovery = setting.value == "1";
            else
                noteFault(
                    AppError("DISCOVERY must be 1 or 0 (found \"" + Cp1251ToUtf8(setting.value) + "\")"));
        }
    }
    // The throw comes only after the last line, so a later valid setting still takes effect.
    if (fault)
        throw *fault;
}

CommandConfig ReadCommandConfig() {
    const std::string path = "server.ini";
    CommandConfig read;
    // A missing file gives the defaults with no fault.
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
    // A backslash is added only when one is missing: base "C:\Tests" and name "Work" give
    // "C:\Tests\Work".
    if (base.empty() || base.back() != '\\')
        base += '\\';
    return base + name;
}

ConsoleWorkspace ChooseConsoleWorkspace(const std::string& userWorkspace, const std::string& demoFolder) {
    // An empty result means the console stays in the current directory.
    if (FileExists("server.ini"))
        return {};
    // A workspace once made is the examiner's, whatever became of its server.ini.
    if (FolderExists(userWorkspace))
        return {userWorkspace, false};
    if (demoFolder.empty())
        return {};
    // The copy happens only when the user's workspace does not exist yet, which is why created is
    // then true.
    CopyFolder(demoFolder, userWorkspace);
    return {userWorkspace, true};
}
