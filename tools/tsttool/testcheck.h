#pragma once

#include "cipher.h"

#include <string>
#include <vector>

/// What the check of one test file found: a summary of its content (UTF-8 lines) and, apart, what keeps
/// the test from working on the server, on the station or in the results protocol (faults) or what
/// an author should look at (warnings).
struct TestCheck {
    std::string summary;
    std::vector<std::string> faults;
    std::vector<std::string> warnings;
};

/// Loads the test at a stored path as the server does, pictures included, then checks what the
/// server's reader leaves unchecked. A load that fails gives one fault, with the number of the line
/// being read, and no summary.
TestCheck CheckTestFile(const std::string& storedPath, const CipherKey& key);
