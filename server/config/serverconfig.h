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

/// RETAKE: whether a name that already finished the testing, or left it after a result, may start it
/// again during the run (an examinee who ends tests early and leaves can learn the right answers one
/// by one). Allow: it starts, flagged; Ask: the examiner decides, as on a request to resume; Deny: the
/// station is closed after the name.
enum class RetakeMode { Allow, Ask, Deny };

/// PICTUREPORT: how the picture port sends. System: the operating system's own path where the server
/// has one (Linux: epoll, sendfile), the portable one elsewhere; Portable: Qt's sockets everywhere.
enum class PicturePortMode { System, Portable };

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
    // Bounds against stations that take much and give little; each a whole number from 1 up.
    int32_t PictureMemoryMiB = 32; // PICTUREMEMORY: what picture replies may hold beyond the pictures
    // NAMELESSPERHOST: connections of one address that have not sent a name yet. The classrooms behind
    // one address connect at once, and each of their stations is one of these until its name is typed.
    int32_t NamelessPerHost = 256;
    // NAMELESSTIMEOUT: seconds a connection without a name may stay silent. Long enough for a class
    // kept at the name entry while the examiner explains the testing.
    int32_t NamelessTimeoutSeconds = 300;
    RetakeMode Retake = RetakeMode::Allow;
    PicturePortMode PicturePortSend = PicturePortMode::System;
    // OUTAGEGRACE: seconds of each lost connection that do not count against the examinee's time; the
    // rest of the outage does, so that dropping the connection buys no time to think. Long enough for a
    // station to reconnect after a blink of the network; 0 counts every outage whole.
    int32_t OutageGraceSeconds = 5;
    // SHUFFLEANSWERS: 1 sends each examinee the variants of a choice question and the right column of
    // a matching question in an order of their own; 0 (the default) keeps the test file's order.
    bool ShuffleAnswers = false;
};

/// Reads server.ini at a stored path into config, starting from the defaults of WORKDIR and
/// PRINTSPOOLDIR (the other settings keep what config holds). Throws AppError "File not found" when
/// the file cannot be read, leaving the defaults; a malformed CIPHERKEY, an unknown RESUME, RETAKE,
/// PICTUREPORT, DISCOVERY or SHUFFLEANSWERS value, an OUTAGEGRACE that is no whole number from 0
/// up, or a bound that is no whole number from 1 up keeps the previous
/// setting and throws an AppError naming the key only after the whole file has been read.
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
