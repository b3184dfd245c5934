#pragma once

#include "dialogueport.h"
#include "durableappender.h"
#include "journalkeeper.h"
#include "resultsledger.h"
#include "resultslogsink.h"
#include "roster.h"
#include "runevent.h"
#include "serverconfig.h"
#include "testing.h"
#include "wire.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <string>
#include <vector>

struct TestStore;

/// The examinees' side of a run: the dialogue port's connections carried through their dialogues and
/// the roster, every step journaled before its reply goes out, and every finished examinee's entry in
/// the results before the last result goes out. The run controller drives it and relays its signals.
class RunDialogues : public QObject {
    Q_OBJECT
  public:
    /// store and config must outlive the object; config is read when a run begins.
    RunDialogues(const TestStore& store, const ServerConfig& config, QObject* parent = nullptr);

    /// A run of testCount tests begins: nobody listed, new connections taken.
    void BeginRun(int testCount);
    bool Listen(quint16 port, QString& reason) { return m_port.Listen(port, reason); }
    void StopListening() { m_port.StopListening(); }
    quint16 Port() const { return m_port.Port(); }
    /// Reads the results log and begins or replays the run journal of the testing named testing (before
    /// any connection is taken); false with the reason in message, the port closed again. True with a
    /// message when the examiner must know something of the journal replayed.
    bool BeginJournal(const std::string& testing, QString& message);
    /// New examinees are turned away.
    void StopAccepting() { m_accepting = false; }
    /// Turned away and nobody listed, every entry held: a stopped run may end.
    bool Done() const { return !m_accepting && m_roster.Empty() && m_ledger.Empty(); }
    /// The run ends: the port closes, every connection not waiting for its last result with it.
    void End();

    const Roster& Examinees() const { return m_roster; }
    void SetFinishedCount(int count) { m_roster.SetFinishedCount(count); }
    int PendingLogEntries() const { return m_ledger.Pending(); }
    std::vector<ExamineeRow> ProgressRows() const {
        return m_roster.Rows([this](ConnectionId id) { return m_port.LastHeardMs(id); });
    }

    // The examiner's actions (RunController tells what each does).
    void Disconnect(ExamineeId examinee);
    void AnswerResumeRequest(ExamineeId examinee, bool allow);
    void AddTime(ExamineeId examinee, int minutes) {
        if (const Roster::Found found = m_roster.Find(examinee); found.Engine)
            Apply(examinee, found, found.Engine->AddTime(minutes));
    }
    void FinishNow(ExamineeId examinee);
    /// false when it was so already.
    bool SetPaused(bool paused);
    bool Paused() const { return m_paused; }

  Q_SIGNALS:
    /// What happened to the examinees, as RunController tells it (its errors apart).
    void Happened(const RunEvent& event);
    /// For the examiner; emitted at once (RunController tells it after the handler).
    void ErrorMessage(const QString& text);
    /// Done() has become true by an examinee's entry.
    void Drained();

  private:
    using ConnectionId = DialoguePort::ConnectionId;

    void Connected(ConnectionId id, const std::string& address);
    void ProcessReceived(ConnectionId id, std::string_view received);
    bool HandleReply(ConnectionId id, const DialogueReply& reply);
    bool AnswerResume(ConnectionId id, const std::string& token);
    // Counted per address, so that the examiner sees a station trying tokens.
    void RefuseResume(ConnectionId id) {
        m_roster.NoteRefusedResume(id);
        m_port.Send(id, ComposeResumeRefused(), 0);
    }
    bool AnswerName(ConnectionId id, const std::string& name);
    bool AskExaminer(ConnectionId id, const std::string& name, ExamineeId examinee);
    void ResumeOn(ConnectionId id, ExamineeId examinee);
    bool GoOnAsNew(ConnectionId id);
    // Ends the request for the examinee: the asking connection if it is still there, else 0.
    ConnectionId EndRequest(ExamineeId examinee);
    // A station that asked for the examinee starts anew.
    void StartAskingAnew(ExamineeId examinee);
    void RefuseRetake(ConnectionId id, const std::string& name);
    void Lost(ConnectionId id);
    void ListExaminee(ConnectionId id, const std::string& name);
    void Leave(ExamineeId examinee, bool noteConduct);
    // Suspended examinees silent too long or beyond the bounds leave, as if the examiner disconnected them.
    void LetExpiredGo() {
        for (const ExamineeId examinee : m_roster.TakeExpired(m_clock.NowMs())) {
            StartAskingAnew(examinee);
            Leave(examinee, false);
        }
    }
    void Recorded(ExamineeId examinee, const ConductRecord& record);
    void Tell(const RunEvent& event) { Q_EMIT Happened(event); }
    // An event on the examinee of a list line, with the line as it is now.
    void TellListed(RunEvent::Kind what, int index) {
        Tell({.What = what, .Examinee = m_roster.ExamineeAt(index), .Line = m_roster.Line(index)});
    }
    // finishing: the connection whose last result waits (0 for a suspended examinee).
    void Finish(ExamineeId examinee, ConnectionId finishing, const ExamineeResults& results,
                const std::string& result);
    void Delivered(FinishedEntry entry);
    // An action's reply on a connection, or the journal alone for a suspended dialogue.
    void Apply(ExamineeId examinee, const Roster::Found& found, const DialogueReply& reply);
    void ForEveryExaminee(const std::function<DialogueReply(DialogueEngine&)>& act);
    // What the engine wrote for the journal, and records of the run after it.
    DurableAppender::Ticket Journal(DialogueEngine& engine, const std::string& after = {}) {
        return m_journal.Append(engine.TakeJournal() + after);
    }
    void EndJournal() {
        m_journalAlive.stop();
        m_journal.End();
    }

    const TestStore& m_store;
    const ServerConfig& m_config;
    int m_testCount = 0;
    bool m_accepting = false;
    bool m_live = false; // from the journal's start to the end: finished examinees may ask again
    bool m_paused = false;
    SystemClock m_clock;
    SystemTokens m_tokens;
    Roster m_roster{m_clock}; // after the clock and tokens: its dialogues use them
    DurableAppender m_appender;
    JournalKeeper m_journal{m_appender};
    ResultsLogSink m_logSink{m_appender, m_journal, m_store, m_clock};
    ResultsLedger m_ledger{{&m_logSink}};
    QTimer m_journalAlive;
    DialoguePort m_port; // last: its connections go first
};
