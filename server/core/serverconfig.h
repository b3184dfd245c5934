#pragma once

#include "cipher.h"

#include <cstdint>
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

/// A directory or file named relative to the program's base directory, the current directory:
/// base + '\' + name (WORKDIR and PRINTSPOOLDIR are used this way).
std::string InBaseDirectory(const std::string& name);
