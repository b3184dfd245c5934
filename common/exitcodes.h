#pragma once

/// The exit codes of every command of server and tsttool.
namespace ExitCode {
inline constexpr int Done = 0;
/// The command ran and failed, or found faults (a check that finds faults in a test, a report that
/// could not be written).
inline constexpr int Failed = 1;
/// The command could not start: bad arguments, or an input it cannot use at all (a missing testing
/// file, an unreadable test).
inline constexpr int CannotStart = 2;

/// How every --help states them.
inline constexpr const char* Help =
    "Код завершения: 0 — выполнено; 1 — команда выполнена, но не удалась или нашла ошибки;\n"
    "2 — команда не начата: неверные аргументы или непригодные входные файлы.\n";
} // namespace ExitCode
