#pragma once

#include "capacities.h"
#include "conduct.h"
#include "dialogue.h"
#include "examineeid.h"
#include "journalrecords.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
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

/// An examinee who finished: the marks their entry holds and the reply that repeats the last result;
/// Logged when the journal holds that the entry reached the results log.
struct FinishedExaminee {
    std::string Token;
    ExamineeResults Results;
    std::string ResumedReply;
    bool Logged = false;
};

struct ReplayedRun {
    int64_t LogSizeAtStart = 0;
    ExamineeId LastId = ExamineeId::None; // the largest id the journal kept
    std::vector<ReplayedExaminee> Suspended;
    std::vector<FinishedExaminee> Finished;
    std::vector<ConductRecord> Conduct; // in journal order
    int CutOffAtLine = 0;               // the number of a last line cut off by the stop; 0: none
};

/// How much of a journal is replayed: a run of a classroom stays far below both.
inline constexpr int MaxReplayedExaminees = 10000;
inline constexpr std::size_t MaxJournalRecordBytes = Limits::DialogueBufferLimit + 4096;

/// Replays a journal (journalrecords.h) of the testing named testing over its loaded tests, fed in
/// pieces as it is read, so that only the examinees' dialogues are held, not the records, under the run's
/// rules. The engines are suspended at the journal's last record and then use clock; their wait begins
/// anew at the restart, since the time the server was down is no outage of theirs. A last line without its CR
/// LF (cut off by the stop) is left out and its number given back; a damaged or malformed record, a record
/// over MaxJournalRecordBytes, more than MaxReplayedExaminees examinees, or a header of another version,
/// testing or tests throws AppError naming the line.
class JournalReplay {
  public:
    JournalReplay(const TestStore& store, int testCount, std::string testing, const DialogueClock& clock,
                  const DialogueRules& rules = {});
    ~JournalReplay();
    JournalReplay(const JournalReplay&) = delete;
    JournalReplay& operator=(const JournalReplay&) = delete;

    void Feed(std::string_view bytes);
    ReplayedRun Finish();

  private:
    struct State;
    void Take(const std::string& line);
    std::unique_ptr<State> d;
};

/// The journal's bytes replayed at once.
ReplayedRun ReplayJournal(const std::string& bytes, const TestStore& store, int testCount,
                          const std::string& testing, const DialogueClock& clock,
                          const DialogueRules& rules = {});
