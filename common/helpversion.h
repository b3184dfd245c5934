#pragma once

/// For a windowed program, before its application object is made (so without a display): answers
/// --help or -h with the usage and --version with "NAME VERSION" on the standard output. True when it
/// answered; the program then ends with 0.
bool AnswerHelpOrVersion(int argc, char** argv, const char* name, const char* usage);
