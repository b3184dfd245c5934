#pragma once

#include "sentquestion.h"
#include "teststore.h"
#include "utf8text.h"

#include <string>

// Whether an answer a station sent is right for a question of a test.

/// Whether a typed answer hits the key: both trimmed and upper-cased (Cyrillic included); the answer
/// may hold several comma-separated attempts, each compared with the whole key. An answer that is
/// empty after trimming never matches.
bool MatchTypedAnswer(const std::string& answer, const std::string& key);

/// Why no examinee's answer can ever hit this typed key, judged by MatchTypedAnswer itself; empty when
/// the key typed as it stands is right. The words of the test's check and of the bank import.
Utf8Text WhyKeyNeverMatches(const std::string& key);

/// Whether an answer part is right for a question. Kinds 0, 2 and 3 need one character per item; a
/// shorter answer is wrong. itemOrder is the order in which an ordering question's items were sent.
bool IsRightAnswer(const TQuestion& question, const std::string& answerPart, const TItemOrder& itemOrder);
