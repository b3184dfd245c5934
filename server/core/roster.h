#pragma once

#include "conduct.h"
#include "dialogue.h"
#include "examineeid.h"
#include "examineeprogress.h"
#include "resultsledger.h"
#include "rosterbounds.h"
#include "runevent.h"
#include "serverconfig.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct ReplayedRun;

/// Who is in a run: the dialogue of every connection, the examinees who have given their name in the
/// order they were listed (connected, or suspended with their dialogue until they come back), the
/// stations that wait for the examiner's answer, the reply that repeats a finished examinee's last
/// result, what the names and stations did (ConductWatch), the live view's rows of those gone, and the
/// count of those who finished. It knows no socket: the run carries out its decisions. A list line reads
/// name + " (" + host + " - " + address + ")" in Windows-1251 bytes; the host name is filled in later,
/// when the reverse lookup answers.
class Roster {
  public:
    using ConnectionId = std::uint64_t;

    /// Shown by the caller when a finished examinee's connection is not listed.
    static constexpr const char* NotListedText = "Внутренняя ошибка сервера - не могу отключить клиента";

    explicit Roster(const DialogueClock& clock) : m_clock(clock) {}

    /// A new run: nobody listed or gone, nothing noted but the names the results log holds (a testing of
    /// testCount tests); the finished count stays.
    void BeginRun(const std::string& log, int testCount);
    void SetBounds(const RosterBounds& bounds) { m_bounds = bounds; }

    /// The address holds as many dialogue connections as it may: the next one is turned away.
    bool AtConnectionBound(const std::string& address) const;

    // The dialogues of the connections.
    void Open(ConnectionId connection, std::unique_ptr<DialogueEngine> engine, std::string address);
    /// The connection's dialogue; null for none, or once another connection took its examinee over.
    DialogueEngine* Engine(ConnectionId connection) {
        const Dialogue* dialogue = DialogueOf(connection);
        return dialogue ? dialogue->Engine.get() : nullptr;
    }
    const std::string& Address(ConnectionId connection) const;
    /// The connections whose dialogue takes the examiner's actions: not handed over, not awaiting the log.
    std::vector<ConnectionId> Active() const;
    bool AwaitingLog(ConnectionId connection) const {
        const Dialogue* dialogue = DialogueOf(connection);
        return dialogue && dialogue->AwaitingLog;
    }
    void SetAwaitingLog(ConnectionId connection, bool awaiting) {
        if (const auto found = m_dialogues.find(connection); found != m_dialogues.end())
            found->second.AwaitingLog = awaiting;
    }
    bool AwaitingDecision(ConnectionId connection) const {
        const Dialogue* dialogue = DialogueOf(connection);
        return dialogue && dialogue->AwaitingDecision;
    }

    // The list.
    /// Lists the connection's examinee at the end under a new id.
    ExamineeId List(ConnectionId connection, const std::string& name);
    /// Fills in the host name of the examinee whose line a connection holds (a suspended one's line
    /// holds its lost connection); its line, or -1 when none does any more.
    int SetHostName(ConnectionId connection, const std::string& host);
    int Count() const { return static_cast<int>(m_list.size()); }
    bool Empty() const { return m_list.empty(); }
    std::string Line(int index) const { return Name(index) + " (" + Host(index) + ")"; }
    const std::string& Name(int index) const { return m_list[static_cast<std::size_t>(index)].Name; }
    /// "host - address" as the line shows it (the host empty until its lookup answers).
    std::string Host(int index) const;
    const std::string& Address(int index) const { return m_list[static_cast<std::size_t>(index)].Address; }
    std::vector<std::string> Lines() const;
    /// The connection the examinee on a line came on last (a suspended one's is gone).
    ConnectionId ConnectionAt(int index) const { return m_list[static_cast<std::size_t>(index)].Connection; }
    ExamineeId ExamineeAt(int index) const { return m_list[static_cast<std::size_t>(index)].Id; }
    /// The line of an examinee or of a connection's, or -1.
    int IndexOfExaminee(ExamineeId examinee) const;
    int IndexOf(ConnectionId connection) const;
    bool Suspended(int index) const { return m_list[static_cast<std::size_t>(index)].Waiting != nullptr; }
    int FinishedCount() const { return m_finished; }
    void SetFinishedCount(int count) { m_finished = count; }

    // Losing and resuming.
    /// The connection is lost: a listed examinee whose dialogue agrees (Suspend) is kept with it; its
    /// line, or -1 when the examinee is not kept. The dialogue entry stays until Close.
    int Suspend(ConnectionId connection);
    /// Forgets the connection's dialogue once it has gone.
    void Close(ConnectionId connection);
    /// The dialogue of a suspended examinee (for the journal and the examiner's actions); null for none.
    DialogueEngine* SuspendedEngine(ExamineeId examinee) {
        Listed* listed = Listing(examinee);
        return listed ? listed->Waiting.get() : nullptr;
    }
    std::vector<DialogueEngine*> SuspendedEngines();
    /// The suspended examinees that must go: silent beyond the expiry, and beyond the bounds the
    /// longest suspended of the most crowded address. The caller lets them leave.
    std::vector<ExamineeId> TakeExpired(int64_t nowMs) const;
    /// Another connection than this one that still carries the token's examinee (a station back before
    /// the loss of its old connection was seen), or 0.
    ConnectionId Carrying(const std::string& token, ConnectionId besides) const;

    /// What a Resume line of a token gets.
    enum class ResumeWay { GoOn, RepeatResult, Refuse };
    struct ResumeAnswer {
        ResumeWay Way = ResumeWay::Refuse;
        ExamineeId Examinee = ExamineeId::None; // GoOn: the suspended examinee
        std::string Reply;                      // RepeatResult: the last result again
    };
    ResumeAnswer AnswerResume(const std::string& token) const;

    /// What a name line of an extension station (or of every station, when retakes are not simply
    /// allowed) gets.
    enum class NameWay { GoOn, AskExaminer, AskRetake, RefuseRetake, StartNew };
    struct NameAnswer {
        NameWay Way = NameWay::StartNew;
        ExamineeId Examinee = ExamineeId::None; // GoOn, AskExaminer: the suspended examinee of the name
    };
    NameAnswer AnswerName(ConnectionId connection, const std::string& name, ResumeMode resume,
                          RetakeMode retake) const;

    /// The suspended examinee goes on on the connection: its dialogue takes over the connection's and
    /// its line is the connection's now. What to send.
    std::string TakeOver(ConnectionId connection, ExamineeId examinee);

    // The requests that wait for the examiner.
    /// The connection asks to go on with a suspended examinee (retake false) or, listed under its own
    /// line, to start again (retake true); its line.
    int Ask(ConnectionId asking, ExamineeId examinee, bool retake);
    /// What the examiner is told of the request of the asking connection on a line: whether that
    /// station ever held the examinee, and where the examinee's testing is.
    RunEvent RequestEvent(int line, ConnectionId asking, bool retake) const;
    struct Request {
        ExamineeId For = ExamineeId::None;
        ConnectionId Asking = 0;
        bool Retake = false;
    };
    std::optional<Request> RequestFor(ExamineeId examinee) const { return FindRequest(examinee, 0); }
    std::optional<Request> RequestOf(ConnectionId asking) const {
        return FindRequest(ExamineeId::None, asking);
    }
    std::optional<ExamineeId> AnyRequest() const {
        return m_requests.empty() ? std::nullopt : std::optional(m_requests.front().For);
    }
    /// The request ends: the line it was shown on (before any line changes), and the asking connection
    /// if it is still there.
    struct EndedRequest {
        int Line = -1;
        ConnectionId Asking = 0;
    };
    std::optional<EndedRequest> EndRequest(ExamineeId examinee);
    // Leaving.
    struct Left {
        int Index = -1;
        std::string Line;
        std::optional<ConductRecord> Conduct; // a leave after a result, noted already
    };
    /// The examinee leaves the list without finishing; noteConduct: a leave after a result is noted
    /// and its row kept (not when the run ends). Nothing when it is not listed.
    std::optional<Left> Leave(ExamineeId examinee, bool noteConduct);
    /// The examinee finished all tests (its dialogue is its own while suspended, else the connection's):
    /// off the list, counted, its row kept. Index -1 when the examinee was not listed.
    /// What waits for the entry: on the connection, the result still to send.
    struct Finished {
        int Index = -1;
        FinishedEntry Entry;
    };
    Finished Finish(ExamineeId examinee, ConnectionId connection, const std::string& name,
                    const std::string& result);
    /// A station of the token that comes back is given the reply (until the run ends).
    void KeepResult(const std::string& token, std::string resumedReply) {
        m_results.insert_or_assign(token, std::move(resumedReply));
    }
    /// The station is turned away as a retake; the record, noted.
    ConductRecord RefuseRetake(ConnectionId connection, const std::string& name);
    /// The examinee of a connection, or None.
    ExamineeId ExamineeOf(ConnectionId connection) const {
        const Dialogue* dialogue = DialogueOf(connection);
        return dialogue ? dialogue->Examinee : ExamineeId::None;
    }
    /// The run ends: every suspended examinee leaves (their ids, in list order) and no result is kept.
    std::vector<ExamineeId> EndRun();

    // Conduct.
    ConductRecord Note(ConductKind kind, const std::string& name, const std::string& address, int32_t test);
    /// What was noted of the name and the address, with the resumes refused to the address.
    ExamineeConduct ConductOf(const std::string& name, const std::string& address) const;
    /// The connection's Resume named a token the run does not know: a station trying tokens, or one
    /// of another run's.
    void NoteRefusedResume(ConnectionId connection) { ++m_refusedResumes[Address(connection)]; }

    /// A replayed run's examinees and records (after BeginRun): the suspended are listed, under the id
    /// the journal kept or a new one. Gives the ids listed, in order, and what the journal must get
    /// before anything else of them: the records of their waits, and the ids given now.
    std::vector<ExamineeId> Restore(ReplayedRun& run, std::string& records);

    // The live view.
    /// Every examinee of the run: the connections before the name, the listed examinees (connected or
    /// suspended) in list order, then those gone. lastHeard gives a connection's last input time.
    std::vector<ExamineeRow> Rows(const std::function<int64_t(ConnectionId)>& lastHeard) const;
    /// Where a listed examinee is: its connection's (0 when suspended) and its dialogue; no dialogue for
    /// one not listed or whose last result waits for the log.
    struct Found {
        ConnectionId Connection = 0;
        DialogueEngine* Engine = nullptr;
    };
    Found Find(ExamineeId examinee);

  private:
    struct Dialogue {
        std::unique_ptr<DialogueEngine> Engine;
        std::string Address;
        ExamineeId Examinee = ExamineeId::None;
        bool AwaitingLog = false;
        bool AwaitingDecision = false;
    };
    struct Listed {
        ExamineeId Id;
        std::string Name;
        std::string Host;
        std::string Address;
        ConnectionId Connection;
        std::unique_ptr<DialogueEngine> Waiting; // the dialogue while the connection is lost
        std::vector<std::string> Stations;       // every address that held the examinee
    };

    const Dialogue* DialogueOf(ConnectionId connection) const;
    // The examinee's dialogue, on its connection or suspended; null when there is none.
    const DialogueEngine* EngineOf(const Listed& listed) const;
    Listed* Listing(ExamineeId examinee);
    // The row of one gone: an examinee's, or (None) the connection's.
    void KeepRow(ExamineeId examinee, ConnectionId connection, const std::string& name, std::string host,
                 const std::string& address, ExamineeState state, const DialogueEngine& engine);
    ExamineeId NewId() { return m_lastId = NextExamineeId(m_lastId); }
    // The request for the examinee, or the one the connection made.
    std::optional<Request> FindRequest(ExamineeId examinee, ConnectionId asking) const;

    const DialogueClock& m_clock;
    RosterBounds m_bounds;
    std::map<ConnectionId, Dialogue> m_dialogues;
    std::map<std::string, int32_t> m_connectionsFrom; // open dialogues by address
    std::vector<Listed> m_list;
    std::vector<Request> m_requests;
    std::map<std::string, std::string> m_results; // by token: the reply that repeats the last result
    std::vector<ExamineeRow> m_goneRows;
    ConductWatch m_conduct;
    std::map<std::string, int32_t> m_refusedResumes; // by address
    ExamineeId m_lastId = ExamineeId::None;
    int m_finished = 0;
};
