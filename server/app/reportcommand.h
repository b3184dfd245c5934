#pragma once

#include <ostream>
#include <string>
#include <vector>

/// The headless report verb: `server report NAME [--out FILE] [--extra] [--order log|ascending|descending]`,
/// args being what follows "report". Reads ./server.ini (defaults when it is missing), loads the testing
/// NAME of WORKDIR, writes its HTML report to FILE (by default PRINTSPOOLDIR\NAME.html) and prints the path
/// written. Returns the exit code (ExitCode): Done, Failed when the report could not be written, CannotStart
/// for bad arguments or a testing that cannot be loaded (the reason on err).
int RunReportCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

/// The headless export verb: `server export NAME --format csv|xlsx [--out FILE] [--order ...]`. Loads the
/// testing as the report verb does and writes its examinee and question tables to FILE (by default
/// PRINTSPOOLDIR\NAME.csv or .xlsx; CSV puts the questions into a second file, FILE with "-questions"
/// before its extension), printing every path written. Exit codes as the report verb's.
int RunExportCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
