#pragma once

#include "cipher.h"
#include "utf8text.h"

#include <cstdint>
#include <optional>
#include <string>

/// The settings of server.ini, with their defaults.
struct ServerConfig {
    std::string WorkDir = "Work";
    std::string PrintSpoolDir = "Results";
    int32_t DialoguePort = 6000;
    int32_t PicturePort = 6001;
    CipherKey Key = CipherKey::BuiltIn();
};

/// Reads server.ini at a stored path into config, starting from the defaults of WORKDIR and
/// PRINTSPOOLDIR (ports and key keep what config holds). Throws AppError "File not found" when the file
/// cannot be read, leaving the defaults; a malformed CIPHERKEY keeps the previous key and throws an
/// AppError naming CIPHERKEY only after the whole file has been read.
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
