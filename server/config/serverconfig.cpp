/*
 * Reads the key=value lines of server.ini into a ServerConfig and picks where the console works.
 * ReadServerIni applies each recognized setting as it goes and keeps only the first faulty one. It
 * throws that fault, naming the file, after the last line, so the settings before and after a
 * fault still take effect. Mode settings are matched through small name tables by ReadMode, and
 * the three bounds through a table of member pointers. ReadCommandConfig wraps this for the
 * windowless verbs, and ChooseConsoleWorkspace decides the console's folder.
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

// The names are kept in upper case because ReadMode compares them with the setting's value after
// upcasing it.
template <class Mode> struct ModeName {
    const char* name; // upper case
    Mode mode;
};

constexpr ModeName<ResumeMode> ResumeModes[] = {
    {"HOST", ResumeMode::Host}, {"ANY", ResumeMode::Any}, {"OFF", ResumeMode::Off}};
constexpr ModeName<RetakeMode> RetakeModes[] = {
    {"ALLOW", RetakeMode::Allow}, {"ASK", RetakeMode::Ask}, {"DENY", RetakeMode::Deny}};
constexpr ModeName<PicturePortMode> PicturePortModes[] = {{"SYSTEM", PicturePortMode::System},
                                                          {"PORTABLE", PicturePortMode::Portable}};

// A setting that names one of a few modes, in any case; an unknown value keeps the mode and becomes the
// file's fault, unless an earlier setting was one.
template <class Mode, std::size_t N>
void ReadMode(const SettingLine& setting, const ModeName<Mode> (&modes)[N], const char* allowed, Mode& mode,
              std::optional<AppError>& fault) {
    // Upcasing makes "ask", "Ask" and "ASK" all match.
    const std::string name = UpCaseCyrText(setting.value);
    for (const ModeName<Mode>& each : modes) {
        if (name == each.name) {
            mode = each.mode;
            return;
        }
    }
    // Only the first faulty setting of the file is kept; later ones are dropped.
    if (!fault)
        fault = AppError(Utf8Text::FromUtf8(setting.key + " must be " + allowed + " (found \"") +
                         Cp1251ToUtf8(setting.value) + "\")");
}

// A member pointer per key lets one loop read every bound into its own field of ServerConfig.
struct BoundKey {
    const char* key;
    int32_t ServerConfig::*field;
};

constexpr BoundKey BoundKeys[] = {{"PICTUREMEMORY", &ServerConfig::PictureMemoryMiB},
                                  {"NAMELESSPERHOST", &ServerConfig::NamelessPerHost},
                                  {"NAMELESSTIMEOUT", &ServerConfig::NamelessTimeoutSeconds}};

// Strict parsing throws on text that is no number, which turns into none here, as does a number
// below least. For example, "0" with least 1 gives none, while "0" with least 0 gives 0.
std::optional<int32_t> WholeNumberFrom(int32_t least, const std::string& value) {
    try {
        const int32_t number = StrToIntStrict(value);
        if (number >= least)
            return number;
    } catch (const AppError&) {
    }
    return std::nullopt;
}

// A setting that is 1 or 0; anything else keeps the flag and becomes the file's fault.
void ReadFlag(const SettingLine& setting, bool& flag, std::optional<AppError>& fault) {
    // Only the exact strings "0" and "1" count.
    if (setting.value == "0" || setting.value == "1")
        flag = setting.value == "1";
    else if (!fault)
        fault = AppError(Utf8Text::FromUtf8(setting.key + " must be 1 or 0 (found \"") +
                         Cp1251ToUtf8(setting.value) + "\")");
}

} // namespace

void ReadServerIni(const std::string& storedPath, ServerConfig& config) {
    // These two are reset before the file is read, so even the not-found throw leaves them at
    // their defaults.
    config.WorkDir = "Work";
    config.PrintSpoolDir = "Results";

    std::string bytes;
    if (!ReadFileBytes(storedPath, bytes))
        throw AppError(ErrorText::FileNotFound, FileSubject(DisplayPath(storedPath)));

    std::optional<AppError> fault; // the first faulty setting, reported once the whole file is read
    const auto noteFault = [&fault](const AppError& error) {
        if (!fault)
            fault = error;
    };
    TextReader file(std::move(bytes));
    while (!file.AtEnd()) {
        const std::string line = TrimBlanks(file.ReadLine());
        // Blank lines and lines starting with ';' are skipped.
        if (line.empty() || line[0] == ';')
            continue;
        const SettingLine setting = SplitSettingLine(line);
        if (setting.key == "WORKDIR") {
            config.WorkDir = setting.value;
        } else if (setting.key == "PRINTSPOOLDIR") {
            config.PrintSpoolDir = setting.value;
        } else if (setting.key == "PORTS") {
            const std::size_t comma = setting.value.find(',');
            // A PORTS value without a comma is ignored without a fault, and both ports keep their
            // values.
            if (comma == std::string::npos)
                continue;
            // Lenient parsing, so a bad port number is not reported as a fault.
            config.DialoguePort = StrToIntLenient(TrimBlanks(setting.value.substr(0, comma)));
            config.PicturePort = StrToIntLenient(TrimBlanks(setting.value.substr(comma + 1)));
        } else if (setting.key == "CIPHERKEY") {
            try {
                config.Key = CipherKey::FromHex(setting.value);
            } catch (const AppError& error) {
                noteFault(error);
            }
        } else if (setting.key == "RESUME") {
            ReadMode(setting, ResumeModes, "host, any or off", config.Resume, fault);
        } else if (setting.key == "RETAKE") {
            ReadMode(setting, RetakeModes, "allow, ask or deny", config.Retake, fault);
        } else if (setting.key == "PICTUREPORT") {
            ReadMode(setting, PicturePortModes, "system or portable", config.PicturePortSend, fault);
        } else if (setting.key == "DISCOVERY") {
            ReadFlag(setting, config.Discovery, fault);
        } else if (setting.key == "SHUFFLEANSWERS") {
            ReadFlag(setting, config.ShuffleAnswers, fault);
        } else if (setting.key == "OUTAGEGRACE") {
            // OUTAGEGRACE may be 0, unlike the bounds below, which start from 1.
            if (const std::optional<int32_t> seconds = WholeNumberFrom(0, setting.value))
                config.OutageGraceSeconds = *seconds;
            else
                noteFault(AppError("OUTAGEGRACE must be a whole number from 0 up (found \"" +
                                   Cp1251ToUtf8(setting.value) + "\")"));
        }
        // This loop runs for every setting after the chain above. Its keys are not among the
        // chain's keys, so no setting is read twice.
        for (const BoundKey& bound : BoundKeys) {
            if (setting.key != bound.key)
                continue;
            if (const std::optional<int32_t> number = WholeNumberFrom(1, setting.value))
                config.*bound.field = *number;
            else if (!fault)
                fault = AppError(Utf8Text(bound.key) + " must be a whole number from 1 up (found \"" +
                                 Cp1251ToUtf8(setting.value) + "\")");
        }
    }
    // Every line has been applied by now. The kept fault gets the file as its subject and is
    // thrown.
    if (fault) {
        fault->NameSubject(FileSubject(DisplayPath(storedPath)));
        throw *fault;
    }
}

CommandConfig ReadCommandConfig() {
    const std::string path = "server.ini";
    CommandConfig read;
    // The path is relative, so only the current directory is looked at. Without the file the
    // result has the defaults and no fault.
    if (!FileExists(path))
        return read;
    try {
        ReadServerIni(path, read.config);
    } catch (const AppError& error) {
        // The fault is returned rather than thrown, together with the settings read before it.
        read.fault = "server.ini: " + error.Text();
    }
    return read;
}

std::string InBaseDirectory(const std::string& name) {
    std::string base = CurrentDirStored();
    // A separator is added unless one is already there. For example, a base of "D:\srv" and a name
    // of "Work" give "D:\srv\Work".
    if (base.empty() || base.back() != '\\')
        base += '\\';
    return base + name;
}

ConsoleWorkspace ChooseConsoleWorkspace(const std::string& userWorkspace, const std::string& demoFolder) {
    // An empty folder means the console keeps the current directory.
    if (FileExists("server.ini"))
        return {};
    // A workspace once made is the examiner's, whatever became of its server.ini.
    if (FolderExists(userWorkspace))
        return {userWorkspace, false};
    // With no demo to copy, the console stays in the current directory.
    if (demoFolder.empty())
        return {};
    // The workspace is made only here, from the demo, and created tells the caller it is new.
    CopyFolder(demoFolder, userWorkspace);
    return {userWorkspace, true};
}
