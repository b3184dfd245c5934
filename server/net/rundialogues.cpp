#include "rundialogues.h"

#include "teststore.h"
#include "wire.h"

#include <utility>

// How often a run with examinees journals that it is alive: a restart does not count more than this
// of the time before the stop as a wait.
constexpr std::chrono::milliseconds JournalAliveInterval{1000};

RunDialogues::RunDialogues(const TestStore& store, const ServerConfig& config, QObject* parent)
    : QObject(parent), m_store(store), m_config(config) {
    connect(&m_port, &DialoguePort::Connected, this, &RunDialogues::Connected);
    connect(&m_port, &DialoguePort::Received, this, [this](ConnectionId id, const QByteArray& bytes) {
        ProcessReceived(id, std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    });
    // An examinee leaves the list at the close, not when the last bytes have gone.
    connect(&m_port, &DialoguePort::Closing, this,
            [this](ConnectionId id) { Leave(m_roster.ExamineeOf(id), m_live); });
    connect(&m_port, &DialoguePort::Gone, this, &RunDialogues::Lost);
    connect(&m_port, &DialoguePort::AcceptFailing, this, &RunDialogues::ErrorMessage);
    connect(&m_port, &DialoguePort::HostNamed, this, [this](ConnectionId id, const std::string& host) {
        if (const int index = m_roster.SetHostName(id, host); index >= 0)
            TellListed(RunEvent::Kind::HostFound, index);
    });
    connect(&m_appender, &DurableAppender::WriteFailing, this,
            [this](const QString& path, const QString& error, bool journal) {
                Q_EMIT ErrorMessage(ResultsLogSink::FailingText(path, error, journal));
            });
    connect(&m_appender, &DurableAppender::Written, this, [this](DurableAppender::Ticket ticket) {
        if (!m_logSink.Written(ticket))
            m_port.Released(ticket);
        else if (std::optional<FinishedEntry> entry = m_ledger.Held(m_logSink, ticket))
            Delivered(std::move(*entry));
    });
    m_journalAlive.setInterval(JournalAliveInterval);
    connect(&m_journalAlive, &QTimer::timeout, this, [this] {
        if (!m_roster.Empty())
            m_journal.Append(ComposeJournalAlive(m_clock.NowMs()));
        LetExpiredGo();
    });
}

void RunDialogues::BeginRun(int testCount) {
    m_testCount = testCount;
    m_accepting = true;
    m_roster.BeginRun({}, testCount);
    m_roster.SetBounds(RosterBounds::ForNameless(m_config.NamelessPerHost));
    m_port.BoundNameless(m_config.NamelessPerHost,
                         std::chrono::milliseconds(m_config.NamelessTimeoutSeconds * int64_t{1000}));
}

bool RunDialogues::BeginJournal(const std::string& testing, QString& error) {
    std::string log;
    std::optional<ReplayedRun> run;
    if (m_logSink.Open(ResultsLogPath(m_config, testing), m_testCount, log, error)) {
        m_roster.BeginRun(log, m_testCount);
        run = m_journal.Begin(JournalPath(m_config, testing), m_config.Resume != ResumeMode::Off, testing,
                              m_store, m_testCount, static_cast<int64_t>(log.size()), m_clock,
                              DialogueRulesOf(m_config), error);
    }
    if (!run) {
        m_accepting = false;
        m_port.StopListening();
        return false;
    }
    m_logSink.Recover(log, run->LogSizeAtStart, run->Finished);
    std::string records;
    for (const ExamineeId examinee : m_roster.Restore(*run, records)) {
        TellListed(RunEvent::Kind::Listed, m_roster.IndexOfExaminee(examinee));
        TellListed(RunEvent::Kind::Suspended, m_roster.IndexOfExaminee(examinee));
    }
    m_journal.Append(std::move(records));
    if (m_journal.On())
        m_journalAlive.start();
    m_live = true;
    return true;
}

void RunDialogues::End() {
    m_live = false;
    m_port.StopListening();
    // Connections already closing keep their last bytes, and finished examinees get their last
    // result once it is logged; the others are closed now.
    for (const ConnectionId id : m_port.Connections()) {
        if (!m_roster.AwaitingLog(id))
            m_port.Close(id);
    }
    // The run takes no examinee any more: a station still asking is closed with the others.
    while (const std::optional<ExamineeId> asked = m_roster.AnyRequest())
        EndRequest(*asked);
    for (const ExamineeId examinee : m_roster.EndRun())
        Leave(examinee, false);
    m_paused = false;
    if (m_ledger.Empty())
        EndJournal();
}

void RunDialogues::Disconnect(ExamineeId examinee) {
    const int index = m_roster.IndexOfExaminee(examinee);
    if (index < 0)
        return;
    const ConnectionId connection = m_roster.ConnectionAt(index);
    const bool suspended = m_roster.Suspended(index);
    if (!suspended && !m_port.IsOpen(connection))
        return;
    const DialogueEngine& engine =
        suspended ? *m_roster.SuspendedEngine(examinee) : *m_roster.Engine(connection);
    if (!engine.Token().empty())
        m_journal.Append(ComposeJournalDropped(engine.Token(), m_clock.NowMs()));
    if (!suspended)
        return m_port.Close(connection);
    StartAskingAnew(examinee);
    Leave(examinee, true);
}

void RunDialogues::AnswerResumeRequest(ExamineeId examinee, bool allow) {
    const int index = m_roster.IndexOfExaminee(examinee);
    if (index < 0)
        return;
    const std::optional<Roster::Request> request = m_roster.RequestFor(examinee);
    if (!request)
        return;
    const ConnectionId asking = EndRequest(examinee);
    if (!asking)
        return;
    if (request->Retake && !allow)
        return RefuseRetake(asking, m_roster.Name(index));
    if (!request->Retake && allow)
        ResumeOn(asking, examinee);
    else if (!GoOnAsNew(asking))
        return;
    // Whatever the station sent meanwhile waited in the engine's buffer.
    ProcessReceived(asking, {});
}

void RunDialogues::FinishNow(ExamineeId examinee) {
    const Roster::Found found = m_roster.Find(examinee);
    if (!found.Engine)
        return;
    if (!found.Connection)
        StartAskingAnew(examinee);
    Apply(examinee, found, found.Engine->FinishNow());
}

bool RunDialogues::SetPaused(bool paused) {
    if (m_paused == paused)
        return false;
    m_paused = paused;
    ForEveryExaminee(
        [paused](DialogueEngine& engine) { return paused ? engine.Pause() : engine.Continue(); });
    return true;
}

void RunDialogues::Apply(ExamineeId examinee, const Roster::Found& found, const DialogueReply& reply) {
    if (found.Connection) {
        HandleReply(found.Connection, reply);
        return;
    }
    Journal(*found.Engine);
    // Suspended: the station that comes back is given the last result.
    if (reply.Finished)
        Finish(examinee, 0, *reply.Finished, reply.Send);
}

void RunDialogues::ForEveryExaminee(const std::function<DialogueReply(DialogueEngine&)>& act) {
    // Sending may find a peer gone, which changes the connections: they are taken first.
    for (const ConnectionId id : m_roster.Active()) {
        if (DialogueEngine* engine = m_roster.Engine(id); engine && m_port.IsOpen(id))
            HandleReply(id, act(*engine));
    }
    for (DialogueEngine* engine : m_roster.SuspendedEngines()) {
        act(*engine);
        Journal(*engine);
    }
}

void RunDialogues::Connected(ConnectionId id, const std::string& address) {
    if (m_roster.AtConnectionBound(address))
        return m_port.Abort(id); // before the greeting, as at the nameless bound
    auto engine = std::make_unique<DialogueEngine>(
        m_store, m_testCount, std::make_unique<SeededRandom>(), m_clock,
        m_config.Resume == ResumeMode::Off ? nullptr : &m_tokens, DialogueRulesOf(m_config));
    engine->SetPeerAddress(address);
    if (m_config.Retake != RetakeMode::Allow)
        engine->AskAboutEveryName();
    const std::string greeting = engine->Open().Send;
    m_roster.Open(id, std::move(engine), address);
    m_port.Send(id, greeting, 0);
    if (!m_accepting)
        m_port.Close(id);
}

void RunDialogues::ProcessReceived(ConnectionId id, std::string_view received) {
    // The engine stops at a Resume or name line; once it is answered, the lines buffered after it
    // follow. A send that finds the peer gone has the connection handled as lost at once (its examinee
    // left or suspended, its engine perhaps handed over): nothing more of it is read.
    bool answered = true;
    while (answered && m_port.IsOpen(id) && !m_roster.AwaitingDecision(id)) {
        answered = false;
        for (const DialogueReply& reply : m_roster.Engine(id)->Receive(std::exchange(received, {}))) {
            if (!HandleReply(id, reply))
                return;
            if (reply.ResumeAsked)
                answered = AnswerResume(id, *reply.ResumeAsked);
            if (reply.NameAsked)
                answered = AnswerName(id, *reply.NameAsked);
        }
    }
}

// False when the connection was found gone.
bool RunDialogues::HandleReply(ConnectionId id, const DialogueReply& reply) {
    DialogueEngine& engine = *m_roster.Engine(id);
    // A retake the examiner allowed was listed while the examiner decided.
    if (reply.Listed && m_roster.IndexOf(id) < 0)
        ListExaminee(id, *reply.Listed);
    const DurableAppender::Ticket journaled = Journal(
        engine, reply.Listed && !engine.Token().empty()
                    ? ComposeJournalIdentified(engine.Token(), m_clock.NowMs(), m_roster.ExamineeOf(id))
                    : std::string());
    if (reply.EndedEarly)
        Recorded(m_roster.ExamineeOf(id), m_roster.Note(ConductKind::EarlyEnd, engine.Record().Name,
                                                        m_roster.Address(id), *reply.EndedEarly));
    if (reply.Finished) {
        // The last result goes out only once the entry is held: whoever saw a result is in the log.
        m_roster.SetAwaitingLog(id, true);
        Finish(m_roster.ExamineeOf(id), id, *reply.Finished, reply.Send);
        return true;
    }
    m_port.Send(id, reply.Send, journaled, reply.Close);
    return m_port.IsOpen(id);
}

// True when the connection goes on.
bool RunDialogues::AnswerResume(ConnectionId id, const std::string& token) {
    // A station that lost its network may come back before this side has seen the old connection end:
    // the token is the station's own, so the old connection is taken as lost now.
    if (const ConnectionId old = m_roster.Carrying(token, id); old && !m_roster.AwaitingLog(old)) {
        if (const int index = m_roster.Suspend(old); index >= 0) {
            Journal(*m_roster.SuspendedEngine(m_roster.ExamineeAt(index)));
            m_port.Abort(old);
        }
    }
    const Roster::ResumeAnswer answer = m_roster.AnswerResume(token);
    if (answer.Way == Roster::ResumeWay::GoOn)
        ResumeOn(id, answer.Examinee);
    else if (answer.Way == Roster::ResumeWay::RepeatResult)
        m_port.Send(id, answer.Reply, 0, true);
    else
        RefuseResume(id);
    return answer.Way != Roster::ResumeWay::RepeatResult;
}

// True when the connection goes on without waiting for the examiner.
bool RunDialogues::AnswerName(ConnectionId id, const std::string& name) {
    const Roster::NameAnswer answer = m_roster.AnswerName(id, name, m_config.Resume, m_config.Retake);
    if (answer.Way == Roster::NameWay::GoOn)
        ResumeOn(id, answer.Examinee);
    else if (answer.Way == Roster::NameWay::AskExaminer || answer.Way == Roster::NameWay::AskRetake)
        return AskExaminer(id, name, answer.Examinee);
    else if (answer.Way == Roster::NameWay::RefuseRetake)
        RefuseRetake(id, name);
    else
        return GoOnAsNew(id);
    return answer.Way == Roster::NameWay::GoOn;
}

// A resume asks on the suspended examinee's line; a retake (examinee None) on the asking station's
// own, listed for it, so that the examiner answers it where it is shown. False: the station waits.
bool RunDialogues::AskExaminer(ConnectionId id, const std::string& name, ExamineeId examinee) {
    const bool retake = examinee == ExamineeId::None;
    if (!retake || m_roster.Engine(id)->SpeaksResume())
        m_port.Send(id, ComposeResumePending(), 0);
    // A station found gone as the line went out asks for nothing: the examiner must not see a
    // request whose end has come before it.
    if (!m_port.IsOpen(id))
        return false;
    if (retake)
        ListExaminee(id, name);
    m_port.Named(id);
    Tell(m_roster.RequestEvent(m_roster.Ask(id, retake ? m_roster.ExamineeOf(id) : examinee, retake), id,
                               retake));
    return false;
}

void RunDialogues::ResumeOn(ConnectionId id, ExamineeId examinee) {
    const std::string reply = m_roster.TakeOver(id, examinee);
    m_port.Named(id);
    // Another station asking for this examinee by name now starts anew.
    StartAskingAnew(examinee);
    TellListed(RunEvent::Kind::Resumed, m_roster.IndexOfExaminee(examinee));
    m_port.LookUpHost(id);
    DialogueEngine& engine = *m_roster.Engine(id);
    m_port.Send(id, reply, Journal(engine));
    // The station may not know that the run is paused.
    if (engine.Paused() && engine.SpeaksResume())
        m_port.Send(id, ComposeControlPause(), 0);
}

bool RunDialogues::GoOnAsNew(ConnectionId id) {
    if (!HandleReply(id, m_roster.Engine(id)->GoOnAsNew()))
        return false;
    // A paused run holds the clock of whoever starts meanwhile.
    return !m_paused || HandleReply(id, m_roster.Engine(id)->Pause());
}

RunDialogues::ConnectionId RunDialogues::EndRequest(ExamineeId examinee) {
    const std::optional<Roster::EndedRequest> ended = m_roster.EndRequest(examinee);
    if (!ended)
        return 0;
    Tell({.What = RunEvent::Kind::ResumeRequestEnded, .Examinee = examinee});
    return ended->Asking;
}

void RunDialogues::StartAskingAnew(ExamineeId examinee) {
    if (const ConnectionId asking = EndRequest(examinee); asking && GoOnAsNew(asking))
        ProcessReceived(asking, {});
}

// The station is closed without a reply, as a stopped run turns a new examinee away.
void RunDialogues::RefuseRetake(ConnectionId id, const std::string& name) {
    Recorded(m_roster.ExamineeOf(id), m_roster.RefuseRetake(id, name));
    m_port.Close(id);
}

// A connection whose examinee another one took over has no request, no dialogue to keep, none to leave.
void RunDialogues::Lost(ConnectionId id) {
    if (const std::optional<Roster::Request> request = m_roster.RequestOf(id))
        EndRequest(request->For);
    // An examinee the server closed has left the list already and is not kept.
    if (const int index = m_roster.Suspend(id); index >= 0) {
        Journal(*m_roster.SuspendedEngine(m_roster.ExamineeAt(index)));
        TellListed(RunEvent::Kind::Suspended, index);
        LetExpiredGo();
    } else {
        Leave(m_roster.ExamineeOf(id), true);
    }
    m_roster.Close(id);
}

void RunDialogues::ListExaminee(ConnectionId id, const std::string& name) {
    m_roster.List(id, name);
    m_port.Named(id);
    TellListed(RunEvent::Kind::Listed, m_roster.Count() - 1);
    m_port.LookUpHost(id);
}

void RunDialogues::Leave(ExamineeId examinee, bool noteConduct) {
    const std::optional<Roster::Left> left = m_roster.Leave(examinee, noteConduct);
    if (!left)
        return;
    if (left->Conduct)
        Recorded(examinee, *left->Conduct);
    Tell({.What = RunEvent::Kind::Unlisted, .Examinee = examinee});
    Tell({.What = RunEvent::Kind::Left, .Examinee = examinee, .Line = left->Line});
}

void RunDialogues::Recorded(ExamineeId examinee, const ConductRecord& record) {
    m_journal.Append(ComposeJournalConduct(record));
    // Field by field: in the designated form GCC 12's optimised build warns of an uninitialised string
    // in the event's other members, falsely.
    RunEvent event;
    event.What = RunEvent::Kind::Conduct;
    event.Examinee = examinee;
    event.Record = record;
    event.Conduct = m_roster.ConductOf(record.Name, record.Address);
    Tell(event);
}

void RunDialogues::Finish(ExamineeId examinee, ConnectionId finishing, const ExamineeResults& results,
                          const std::string& result) {
    Roster::Finished finished = m_roster.Finish(examinee, finishing, results.Name, result);
    if (finished.Index >= 0)
        Tell({.What = RunEvent::Kind::Unlisted, .Examinee = examinee});
    else
        Q_EMIT ErrorMessage(QString::fromUtf8(Roster::NotListedText));
    m_ledger.Add(results, std::move(finished.Entry));
}

void RunDialogues::Delivered(FinishedEntry entry) {
    // A run that has ended keeps no one to resume.
    if (!entry.Token.empty() && m_live)
        m_roster.KeepResult(entry.Token, std::move(entry.ResumedReply));
    if (m_port.IsOpen(entry.Connection)) {
        m_roster.SetAwaitingLog(entry.Connection, false);
        m_port.Send(entry.Connection, entry.Result, 0, true);
    }
    if (entry.Line)
        Tell({.What = RunEvent::Kind::Finished,
              .Examinee = entry.Examinee,
              .Line = *entry.Line,
              .FinishedCount = m_roster.FinishedCount()});
    if (!m_live && m_ledger.Empty() && m_journal.On())
        EndJournal();
    else if (Done())
        Q_EMIT Drained();
}
