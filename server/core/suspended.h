#pragma once

#include "dialogue.h"
#include "examineelist.h"

#include <map>
#include <memory>
#include <optional>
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

    /// Keeps a dialogue whose Suspend() agreed, under its token; address is its connection's peer.
    void Suspend(ConnectionId listedAs, std::unique_ptr<DialogueEngine> engine, std::string address);

    struct Resumed {
        std::unique_ptr<DialogueEngine> engine; // null when the token names no suspended examinee
        ConnectionId listedAs = 0;
    };
    /// Takes the suspended examinee of a token off the table.
    Resumed Resume(const std::string& token);

    struct Match {
        std::string token;
        std::string address;
        ConnectionId listedAs = 0;
    };
    /// The suspended examinee of a name (the one listed last when several are).
    std::optional<Match> FindByName(const std::string& name) const;
    /// The dialogue of a suspended examinee; null when the token names none.
    DialogueEngine* Find(const std::string& token);
    /// The token of the suspended examinee listed as listedAs.
    std::optional<std::string> TokenListedAs(ConnectionId listedAs) const;

    void Finished(const std::string& token, std::string resumedReply);
    /// The reply for a token whose examinee finished; null when there is none.
    const std::string* FinishedReply(const std::string& token) const;

    /// Drops the suspended examinee listed as listedAs for good; gives its token, none when there is none.
    std::optional<std::string> Drop(ConnectionId listedAs);

    /// Forgets everyone; gives the list lines (by connection id) of those who were suspended.
    std::vector<ConnectionId> Clear();

  private:
    struct Entry {
        ConnectionId listedAs;
        std::unique_ptr<DialogueEngine> engine;
        std::string address;
    };

    std::map<std::string, Entry> m_suspended;
    std::map<std::string, std::string> m_finished;
};
