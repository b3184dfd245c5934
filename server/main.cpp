/*
 * Prints the version with --version and otherwise a usage line, exiting 0 either way.
 */
#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    if (argc > 1 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("server %s\n", TS_VERSION);
        return 0;
    }
    std::printf("Usage: server [--help] [--version]\n");
    return 0;
}
