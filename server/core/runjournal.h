#pragma once

#include "conduct.h"
#include "dialogue.h"
#include "examineeid.h"
#include "journalrecords.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

/// An examinee the replay made again, who had not finished: suspended, with the place, marks and time
/// the journal gives. The engine holds the record of its wait since the stop (TakeJournal), which the
/// journal must get before anything else of the examinee.
struct ReplayedExaminee {
    ExamineeId Id = ExamineeId::None; // None when the journal did not keep it
    std::string Name;
    std::string Address;
    std::unique_ptr<DialogueEngine> Engine;
};

/// An examinee who finished: the marks their entry holds and the reply that repeats the last result.
struct FinishedExaminee {
    std::string Token;
    ExamineeResults Results;
    std::string ResumedReply;
};

struct ReplayedRun {
    int64_t LogSizeAtStart = 0;
    ExamineeId LastId = ExamineeId::None; // the largest id the journal kept
    std::vector<ReplayedExaminee> Suspended;
    std::vector<FinishedExaminee> Finished;
    std::vector<ConductRecord> Conduct; // in journal order
};

/// Replays a journal (journalrecords.h) over the loaded tests, under the run's rules. The engines are
/// suspended at the journal's last record and then use clock and tokens; their wait begins anew at the
/// restart, since the time the server was down is no outage of theirs. A last line without its CR LF (cut off
/// by the stop) is ignored; a malformed record, or a header for other tests, throws AppError naming the line.
ReplayedRun ReplayJournal(const std::string& bytes, const TestStore& store, int testCount,
                          const DialogueClock& clock, const DialogueRules& rules = {});
