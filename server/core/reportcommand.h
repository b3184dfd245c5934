#pragma once

#include <ostream>
#include <string>
#include <vector>

/// The headless report verb: `server report NAME [--out FILE] [--extra] [--order log|ascending|descending]`,
/// args being what follows "report". Reads ./server.ini (defaults when it is missing), loads the testing
/// NAME of WORKDIR, writes its HTML report to FILE (by default PRINTSPOOLDIR\NAME.html) and prints the path
/// written. Returns the exit code: 0 written, 1 the load or the writing failed (the reason on err),
/// 2 bad arguments.
int RunReportCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
