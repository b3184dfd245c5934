#pragma once

#include "dialogue.h"
#include "examineelist.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

/// The examinees of a run who may come back on a new connection with their token: those whose
/// connection was lost before the last result, with their dialogue and the connection id their list
/// line still carries, and those who finished, with the reply that repeats their last result (it may
/// not have arrived). A suspended examinee is resumed once, then is connected again; a finished one
/// may ask as often as it likes.
class SuspendedExaminees {
  public:
    using ConnectionId = ExamineeList::ConnectionId;

    /// Keeps a dialogue whose Suspend() agreed, under its token.
    void Suspend(ConnectionId listedAs, std::unique_ptr<DialogueEngine> engine);

    struct Resumed {
        std::unique_ptr<DialogueEngine> engine; // null when the token names no suspended examinee
        ConnectionId listedAs = 0;
    };
    /// Takes the suspended examinee of a token off the table.
    Resumed Resume(const std::string& token);

    void Finished(const std::string& token, std::string resumedReply);
    /// The reply for a token whose examinee finished; null when there is none.
    const std::string* FinishedReply(const std::string& token) const;

    /// Drops the suspended examinee listed as listedAs for good; false when there is none.
    bool Drop(ConnectionId listedAs);

    /// Forgets everyone; gives the list lines (by connection id) of those who were suspended.
    std::vector<ConnectionId> Clear();

  private:
    struct Entry {
        ConnectionId listedAs;
        std::unique_ptr<DialogueEngine> engine;
    };

    std::map<std::string, Entry> m_suspended;
    std::map<std::string, std::string> m_finished;
};
