#pragma once

#include <QtGlobal>

#include <cstddef>

/// Hands bytes to the system on a connected non-blocking socket at once, without Qt's socket in
/// between: what the system takes needs no write notifier switched on and off, which Qt's event
/// dispatchers pay for with a walk of every socket they watch. Returns how many bytes the system
/// took; 0 also when the socket has failed, so that the socket that owns the descriptor, given the
/// rest, finds the fault and reports it as it always does.
std::size_t WriteWithoutWaiting(qintptr descriptor, const char* bytes, std::size_t size);
