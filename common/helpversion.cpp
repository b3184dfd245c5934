/*
 * Answers --help or -h with the usage and --version with the name and TS_VERSION. Help is checked
 * first, so a command line holding both prints only the usage.
 */
#include "helpversion.h"

#include <cstdio>
#include <cstring>

namespace {

bool Asked(int argc, char** argv, const char* option, const char* shortOption) {
    // argv[0] is skipped, and only an exact match counts, so "--help=x" is not taken as a request.
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], option) == 0 || (shortOption && std::strcmp(argv[i], shortOption) == 0))
            return true;
    return false;
}

} // namespace

bool AnswerHelpOrVersion(int argc, char** argv, const char* name, const char* usage) {
    if (Asked(argc, argv, "--help", "-h")) {
        std::fputs(usage, stdout);
        return true;
    }
    if (Asked(argc, argv, "--version", nullptr)) {
        std::printf("%s %s\n", name, TS_VERSION);
        return true;
    }
    return false;
}
