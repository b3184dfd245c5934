#pragma once

#include "cipher.h"
#include "teststore.h"
#include "utf8text.h"

#include <cstdint>
#include <string>
#include <vector>

/// One thing a check found, with the question it is about (0: the test as a whole).
struct CheckFinding {
    int32_t question = 0;
    Utf8Text text; // "вопрос 3: ..." when it is about a question
};

/// What the check of one test found: a summary of its content (lines) and, apart, what keeps
/// the test from working on the server, on the station or in the results protocol (faults) or what
/// an author should look at (warnings).
struct TestCheck {
    Utf8Text summary;
    std::vector<CheckFinding> faults;
    std::vector<CheckFinding> warnings;
};

/// Loads the test at a stored path as the server does, pictures included, then checks what the
/// server's reader leaves unchecked. A load that fails gives one fault, with the number of the line
/// being read, and no summary.
TestCheck CheckTestFile(const std::string& storedPath, const CipherKey& key);

/// The same check of a test as it would be written to storedPath (its pictures are looked for beside
/// that path), without writing it.
TestCheck CheckTest(const TestSlot& test, const std::string& storedPath, const CipherKey& key);
