#pragma once

#include "cipher.h"
#include "utf8text.h"

#include <string>
#include <vector>

/// What the check of one test file found: a summary of its content (lines) and, apart, what keeps
/// the test from working on the server, on the station or in the results protocol (faults) or what
/// an author should look at (warnings).
struct TestCheck {
    Utf8Text summary;
    std::vector<Utf8Text> faults;
    std::vector<Utf8Text> warnings;
};

/// Loads the test at a stored path as the server does, pictures included, then checks what the
/// server's reader leaves unchecked. A load that fails gives one fault, with the number of the line
/// being read, and no summary.
TestCheck CheckTestFile(const std::string& storedPath, const CipherKey& key);
