#pragma once

#include <QString>

#include <optional>

/// The program that listens on a TCP port of this machine, as the examiner can find it: "server
/// (процесс 1234)". Nothing where the system does not tell (another user's process, a system without
/// /proc); the caller then says only that the port is taken.
std::optional<QString> PortHolder(quint16 port);
