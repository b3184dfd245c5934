#pragma once

#include "questionkind.h"
#include "questionmessage.h"
#include "sentquestion.h"
#include "testcheck.h"
#include "teststore.h"

#include <cstdint>
#include <string>

class LineWriter;
class PictureSink;
class TestLines;

// What the test format knows of each kind of question, one file of rules per kind: the reader, the
// writer, the judging, the question message and the check take a question's own part from its rules.

struct KindRules {
    /// How the check's summary and the reader's faults name the kind ("выбор").
    const char* Name;
    /// Whether the items go out in an order drawn for each examinee, which the judging then reads.
    bool DrawsItemOrder;
    /// How many items go out in the order of a TItemOrder where the run shuffles answers.
    int32_t (*ShuffledItems)(const TQuestion& question);
    /// Reads the lines after KIND.
    void (*Read)(TestLines& lines, TQuestion& question, PictureSink& pictures);
    /// Writes those lines, as Read takes them back.
    void (*Write)(LineWriter& out, const TQuestion& question);
    /// Whether an answer part is right; itemOrder is the order the items were sent in.
    bool (*IsRight)(const TQuestion& question, const std::string& answerPart, const TItemOrder& itemOrder);
    /// Puts the kind's part of the question message in; pictures are named by directory, '\' and the name.
    void (*PutInMessage)(const TQuestion& question, const std::string& directory, const TItemOrder& itemOrder,
                         QuestionMessage& message);
    /// Adds what the check of the kind's part finds to the question number's findings.
    void (*Check)(const TQuestion& question, int32_t number, TestCheck& result);
};

extern const KindRules ChoiceRules;
extern const KindRules TypedRules;
extern const KindRules MatchingRules;
extern const KindRules OrderingRules;
/// A number that names no kind: no lines or items of its own, no right answer, and the check warns.
extern const KindRules NoKindRules;

/// The rules of a question's kind number.
const KindRules& RulesOf(KindNumber kind);
