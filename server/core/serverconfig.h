#pragma once

#include "cipher.h"
#include "utf8text.h"

#include <cstdint>
#include <optional>
#include <string>

/// RESUME: who may resume a suspended examinee. Host and Any both resume by token; they differ only
/// for resuming by name from another station, which is not built yet. Off: the server does not know
/// the resume extension.
enum class ResumeMode { Host, Any, Off };

/// The settings of server.ini, with their defaults.
struct ServerConfig {
    std::string WorkDir = "Work";
    std::string PrintSpoolDir = "Results";
    int32_t DialoguePort = 6000;
    int32_t PicturePort = 6001;
    CipherKey Key = CipherKey::BuiltIn();
    ResumeMode Resume = ResumeMode::Host;
    /// DISCOVERY: 1 (the default) answers the stations that look for a server while a run accepts
    /// examinees, 0 keeps the server silent.
    bool Discovery = true;
};

/// Reads server.ini at a stored path into config, starting from the defaults of WORKDIR and
/// PRINTSPOOLDIR (ports, key, RESUME and DISCOVERY keep what config holds). Throws AppError "File not
/// found" when the file cannot be read, leaving the defaults; a malformed CIPHERKEY or an unknown RESUME
/// or DISCOVERY value keeps the previous setting and throws an AppError naming the key only after the
/// whole file has been read.
void ReadServerIni(const std::string& storedPath, ServerConfig& config);

/// The settings of ./server.ini for a command without a window, and why the file could not be used
/// ("server.ini: " and the error) when it is there but faulty; the settings read before the fault stay.
/// Without the file, the defaults and no fault: a workspace needs no server.ini.
struct CommandConfig {
    ServerConfig config;
    std::optional<Utf8Text> fault;
};
CommandConfig ReadCommandConfig();

/// A directory or file named relative to the program's base directory, the current directory:
/// base + '\' + name (WORKDIR and PRINTSPOOLDIR are used this way).
std::string InBaseDirectory(const std::string& name);

/// Where the examiner's console works. Started in a workspace (with ./server.ini) it stays there;
/// otherwise it works in the user's workspace, which is made from the installed demo the first
/// time. Without either (a build tree) it stays in the current directory, as before.
struct ConsoleWorkspace {
    std::string folder;   // stored path; empty: the current directory
    bool created = false; // made now: the examiner is told where it is
};
/// userWorkspace: the user's workspace folder; demoFolder: the demo to copy, empty when none is
/// installed. Throws AppError naming the file when the copy fails.
ConsoleWorkspace ChooseConsoleWorkspace(const std::string& userWorkspace, const std::string& demoFolder);
