#pragma once

#include <QStringList>

#include <string>

/// The program's command-line help.
std::string ServerUsage();

/// The server's verbs without a window: `run NAME`, `create NAME TEST[:BLOCK]...`, `report ...`,
/// `--help` and `--version`; args are the arguments after the program name (at least one). Prints
/// to standard output and error and returns the exit code (ExitCode). `run` drives the event loop of
/// the QCoreApplication that must exist.
int RunHeadlessCommand(const QStringList& args);
