#include "runcontroller.h"

#include "apperror.h"
#include "capacities.h"
#include "conduct.h"
#include "cp1251.h"
#include "dialogue.h"
#include "discoveryresponder.h"
#include "loaderthread.h"
#include "picturelibrary.h"
#include "picturesender.h"
#include "portconnection.h"
#include "portholder.h"
#include "resultslogwriter.h"
#include "runjournal.h"
#include "storedpath.h"
#include "suspended.h"
#include "testing.h"
#include "testingfile.h"
#include "teststore.h"
#include "wire.h"

#include <QHostInfo>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <deque>
#include <functional>
#include <map>
#include <set>
#include <utility>
#include <vector>

namespace {

using ConnectionId = ExamineeList::ConnectionId;

constexpr std::chrono::milliseconds Timer1Interval{500};
constexpr std::chrono::milliseconds DialogueCloseGuard{30000};
// How often a run with examinees journals that it is alive: a restart does not count more than this
// of the time before the stop as a wait.
constexpr std::chrono::milliseconds JournalAliveInterval{1000};
// How often connections without a name are looked at: a quarter of their timeout, within these.
constexpr std::chrono::milliseconds NamelessSweepShortest{50};
constexpr std::chrono::milliseconds NamelessSweepLongest{1000};

const char* const WaitingText = "Тестирование // Ожидание подключений ";
const char* const StoppingText =
    "Завершение тестирования...Подождите, пока пользователи закончат тестирование";
const char* const EndedText = "Тестирование закончено!";

bool ToPort(int32_t number, quint16& port) {
    if (number < 0 || number > 65535)
        return false;
    port = static_cast<quint16>(number);
    return true;
}

} // namespace

/// One connection of the dialogue port with the dialogue it carries.
class DialogueConnection : public PortConnection {
  public:
    DialogueConnection(QTcpSocket* socket, ConnectionId id, std::unique_ptr<DialogueEngine> engine,
                       QObject* parent)
        : PortConnection(socket, DialogueCloseGuard, parent), Id(id), Engine(std::move(engine)),
          Address(PeerAddressText(*socket).toStdString()) {}

    /// Bytes that go out once the journal holds the step that made them (then the close, if asked).
    struct Held {
        ResultsLogWriter::Ticket Ticket;
        std::string Bytes;
        bool Close;
    };

    const ConnectionId Id;
    // A resumed examinee's dialogue replaces the connection's own; null once another connection took
    // its examinee over.
    std::unique_ptr<DialogueEngine> Engine;
    const std::string Address;
    bool AwaitingLog = false;      // the last result waits until the examinee's log entry is on the disk
    bool AwaitingDecision = false; // the examiner decides whether the name resumes a suspended examinee
    std::deque<Held> HeldSends;
    int64_t LastHeardMs = 0; // when the station's last bytes came, or it connected
};

namespace {

/// An examinee whose last result waits for the results log.
struct PendingFinish {
    ConnectionId Id;
    bool Listed;
    ExamineeId Examinee; // None when it was not listed
    std::string Line;    // the list line it had
    std::string Result;  // the bytes still to send before the close
    std::string Token;   // empty unless the examinee may ask for the result again
    std::string Resumed;
};

// Why a port could not be opened, with the program that holds it when the system tells.
QString PortFault(const char* port, quint16 number, const QString& reason) {
    QString text = QString::fromUtf8("Не удалось открыть порт %1 %2: %3")
                       .arg(QString::fromUtf8(port))
                       .arg(number)
                       .arg(reason);
    if (const std::optional<QString> holder = PortHolder(number))
        text += QString::fromUtf8("; порт занят программой %1").arg(*holder);
    return text;
}

} // namespace

struct RunController::Private {
    Private(RunController* owner, TestStore& testStore, PictureLibrary& library, const ServerConfig& settings)
        : q(owner), store(testStore), pictures(library), config(settings), pictureSender(library) {}

    void Tell(const RunEvent& event) { Q_EMIT q->Happened(event); }
    // An event on the examinee of a list line, with the line as it is now.
    void TellListed(RunEvent::Kind what, int index) {
        Tell({.What = what, .Examinee = examinees.ExamineeAt(index), .Line = examinees.Line(index)});
    }
    // The request of a station at address on the examinee listed as listedAs.
    void TellResumeRequested(ConnectionId listedAs, const std::string& address, bool retake) {
        const int index = examinees.IndexOf(listedAs);
        Tell({.What = RunEvent::Kind::ResumeRequested,
              .Examinee = examinees.ExamineeAt(index),
              .Line = examinees.Line(index),
              .Name = examinees.Name(index),
              .Host = address,
              .Retake = retake});
    }
    void SetStateText(const char* utf8Text) { Tell({.What = RunEvent::Kind::State, .Text = utf8Text}); }
    // Shown once the current handler has finished: a message box that runs its own loop must not
    // take socket events in the middle of one.
    void ReportError(const QString& text) {
        QTimer::singleShot(0, q, [this, text] { Tell({.What = RunEvent::Kind::Error, .Text = text}); });
    }
    void DrainLoaderEvents();
    void FailStart(const QString& message);
    bool OpenPorts(QString& error);

    void ServerSocketClientConnect(QTcpSocket* socket);
    bool AtNamelessBound(const std::string& address) const;
    void CloseSilentNameless();
    void ServerSocketAccept(DialogueConnection* connection);
    void ServerSocketClientRead(DialogueConnection* connection);
    void ProcessReceived(DialogueConnection* connection, std::string_view received);
    bool HandleReply(DialogueConnection* connection, const DialogueReply& reply);
    void ServerSocketClientDisconnect(DialogueConnection* connection);
    void ListExaminee(DialogueConnection* connection, const std::string& name);
    void LookUpHost(ConnectionId id, const QString& address);
    void FinishExaminee(DialogueConnection* connection, const ExamineeResults& results,
                        const std::string& result);
    void LogFinished(ConnectionId id, const DialogueEngine& engine, const ExamineeResults& results,
                     const std::string& result);
    // A listed examinee: its connection, or its dialogue while suspended.
    struct Found {
        DialogueConnection* connection = nullptr;
        DialogueEngine* engine = nullptr;
        ConnectionId listedAs = 0;
    };
    Found FindExaminee(ExamineeId examinee);
    // An action's reply on a connection, or the journal alone for a suspended dialogue.
    void Apply(const Found& found, const DialogueReply& reply);
    void ForEveryExaminee(const std::function<DialogueReply(DialogueEngine&)>& act);
    void LogWritten(ResultsLogWriter::Ticket ticket);
    bool AnswerResume(DialogueConnection* connection, const std::string& token);
    bool AnswerName(DialogueConnection* connection, const std::string& name);
    void ResumeOn(DialogueConnection* connection, SuspendedExaminees::Resumed resumed);
    bool GoOnAsNew(DialogueConnection* connection);
    DialogueConnection* TakeResumeRequest(const std::string& token);
    // A name that finished or left after a result starts again with RETAKE ask or deny. True when the
    // connection goes on without waiting for the examiner.
    bool AnswerRetake(DialogueConnection* connection, const std::string& name);
    void RefuseRetake(DialogueConnection* connection, const std::string& name);
    void NoteConduct(ConductKind kind, ExamineeId examinee, const std::string& name,
                     const std::string& address, int32_t test);
    // The live view keeps the row of an examinee who is gone from the run (of a connection turned away
    // at the name when it was not listed).
    void KeepRow(ConnectionId id, const std::string& name, std::string host, const std::string& address,
                 ExamineeState state, const DialogueEngine& engine);
    // engine: the examinee's dialogue, to note a leave after a result; null when the run ends.
    void LeaveList(ConnectionId id, const DialogueEngine* engine);
    void CloseDialogue(DialogueConnection* connection);
    // The journal: what a step wrote, the bytes that wait for it, and the run's start and end.
    ResultsLogWriter::Ticket Journal(DialogueEngine& engine);
    void JournalDropped(const std::string& token);
    void Deliver(DialogueConnection* connection, const std::string& bytes, ResultsLogWriter::Ticket ticket,
                 bool close = false);
    void JournalWritten(ResultsLogWriter::Ticket ticket);
    bool BeginJournal(QString& error);
    void EndJournal();
    bool StoppedAndEmpty() const { return !accepting && examinees.Empty(); }
    void StartDiscovery();

    RunController* q;
    TestStore& store;
    PictureLibrary& pictures;
    const ServerConfig& config;

    std::string testingName;
    std::string logPath; // the results log of the run, fixed when it starts
    RunState state = RunState::Idle;
    bool accepting = false;
    int testCount = 0;
    std::unique_ptr<LoaderThread> loader;
    QTimer timer1;
    QTcpServer serverSocket;
    PictureSender pictureSender;
    DiscoveryResponder discovery; // answers stations while the run accepts examinees
    ExamineeList examinees;
    std::map<ConnectionId, DialogueConnection*> sockets; // every open dialogue connection
    ConnectionId lastId = 0;
    ExamineeId lastExaminee = ExamineeId::None;
    SystemClock clock;
    SystemTokens tokens;
    SuspendedExaminees suspended; // after clock and tokens: its dialogues use them
    struct ResumeRequest {
        ConnectionId asking;   // the station that gave the name
        ConnectionId listedAs; // the suspended examinee's line
    };
    std::map<std::string, ResumeRequest> resumeRequests; // by the suspended examinee's token
    ResultsLogWriter logWriter;
    std::map<ResultsLogWriter::Ticket, PendingFinish> pendingFinishes;
    std::string journalPath;
    std::string removedJournal; // the journal of the last run that ended, perhaps not yet removed
    bool journaling = false;
    ResultsLogWriter::Ticket journalWritten = 0; // the last journal ticket on the disk
    // The connections with bytes waiting for the journal, by the ticket their first bytes wait for.
    std::set<std::pair<ResultsLogWriter::Ticket, ConnectionId>> holding;
    QTimer journalAlive;
    QTimer namelessSweep;
    std::vector<ExamineeRow> finishedRows; // the live view's rows of those gone: finished, left, refused
    ConductWatch conduct;
    bool paused = false;
};

RunController::RunController(TestStore& store, PictureLibrary& pictures, const ServerConfig& config,
                             QObject* parent)
    : QObject(parent), d(std::make_unique<Private>(this, store, pictures, config)) {
    d->timer1.setInterval(Timer1Interval);
    connect(&d->timer1, &QTimer::timeout, this, &RunController::PollLoader);
    TakeConnections(d->serverSocket, [this](QTcpSocket* socket) { d->ServerSocketClientConnect(socket); });
    KeepAccepting(d->serverSocket, [this](const QString& error) {
        d->ReportError(QString::fromUtf8("Порт диалога %1 не принимает подключения: %2")
                           .arg(d->serverSocket.serverPort())
                           .arg(error));
    });
    connect(&d->pictureSender, &PictureSender::ErrorMessage, this, [this](const QString& text) {
        d->ReportError(MessageAbout(text, PortSubject(d->pictureSender.Port())).ToQString());
    });
    connect(&d->logWriter, &ResultsLogWriter::WriteFailing, this,
            [this](const QString& path, const QString& error) {
                d->ReportError(
                    QString::fromUtf8("Журнал результатов %1 не записывается: %2. Запись повторяется; "
                                      "экзаменуемые, закончившие тестирование, ждут своих результатов.")
                        .arg(path, error));
            });
    connect(&d->logWriter, &ResultsLogWriter::Written, this, [this](ResultsLogWriter::Ticket ticket) {
        if (d->pendingFinishes.count(ticket) != 0)
            d->LogWritten(ticket);
        else
            d->JournalWritten(ticket);
    });
    connect(&d->namelessSweep, &QTimer::timeout, this, [this] { d->CloseSilentNameless(); });
    d->journalAlive.setInterval(JournalAliveInterval);
    connect(&d->journalAlive, &QTimer::timeout, this, [this] {
        if (!d->examinees.Empty())
            d->logWriter.AppendJournal(d->journalPath, ComposeJournalAlive(d->clock.NowMs()));
    });
}

RunController::~RunController() {
    // The connections go first, while the tables their handlers use still exist.
    for (auto& [id, connection] : d->sockets) {
        connection->disconnect(this);
        delete connection;
    }
    d->sockets.clear();
}

const std::string& RunController::TestingName() const {
    return d->testingName;
}

void RunController::SetTestingName(const std::string& name) {
    d->testingName = name;
}

RunController::RunState RunController::State() const {
    return d->state;
}

const ExamineeList& RunController::Examinees() const {
    return d->examinees;
}

void RunController::SetFinishedCount(int count) {
    d->examinees.SetFinishedCount(count);
}

quint16 RunController::DialoguePort() const {
    return d->serverSocket.isListening() ? d->serverSocket.serverPort() : 0;
}

void RunController::SetDiscoveryAddress(const QHostAddress& address) {
    d->discovery.SetAddress(address);
}

quint16 RunController::DiscoveryPort() const {
    return d->discovery.Port();
}

quint16 RunController::PicturePort() const {
    return d->pictureSender.Port();
}

void RunController::SetPictureSilenceTimeout(std::chrono::milliseconds timeout) {
    d->pictureSender.SetSilenceTimeout(timeout);
}

void RunController::Start(int testCount, bool writeTestingFile) {
    if (d->state == RunState::Loading || d->state == RunState::Running || d->state == RunState::Stopping)
        return;
    if (testCount < 1 || testCount > Limits::MaxTests)
        throw AppError(ErrorText::RangeCheck);
    if (writeTestingFile) {
        SaveTesting(d->config, d->testingName, d->store, testCount);
    }
    d->logPath = ResultsLogPath(d->config, d->testingName);
    d->finishedRows.clear();
    d->accepting = true;
    d->testCount = testCount;
    d->examinees.Clear();
    d->pictureSender.SetHeldBound(qint64{d->config.PictureMemoryMiB} << 20);
    d->namelessSweep.start(
        std::clamp(std::chrono::milliseconds(d->config.NamelessTimeoutSeconds * int64_t{1000}) / 4,
                   NamelessSweepShortest, NamelessSweepLongest));
    // The picture port of an earlier run must not read the library while the loader rewrites it.
    d->pictureSender.SetLibraryReady(false);
    d->loader = std::make_unique<LoaderThread>(d->store, d->pictures, d->config.Key, testCount);
    connect(d->loader.get(), &LoaderThread::EventsPending, this, [this] { d->DrainLoaderEvents(); });
    d->state = RunState::Loading;
    d->loader->start();
    d->timer1.start();
}

void RunController::PollLoader() {
    if (!d->loader || !d->loader->isFinished() || !d->timer1.isActive())
        return;
    d->timer1.stop();
    d->DrainLoaderEvents();
    d->pictureSender.SetLibraryReady(true);
    if (!d->loader->Failure().isEmpty()) {
        d->FailStart(d->loader->Failure());
        return;
    }
    QString error;
    if (!d->OpenPorts(error)) {
        d->FailStart(error);
        return;
    }
    // Before the event loop hands over a connection: the examinees of an interrupted run come first.
    if (!d->BeginJournal(error)) {
        d->serverSocket.close();
        d->FailStart(error);
        return;
    }
    d->state = RunState::Running;
    d->StartDiscovery();
    d->Tell({.What = RunEvent::Kind::PortsOpened});
    d->SetStateText(WaitingText);
    if (!d->loader->MissingPictures().empty())
        d->Tell({.What = RunEvent::Kind::MissingPictures,
                 .Paths = std::vector<Utf8Text>(d->loader->MissingPictures().begin(),
                                                d->loader->MissingPictures().end())});
}

void RunController::Stop() {
    if (d->state != RunState::Running)
        return;
    d->accepting = false;
    d->discovery.Stop();
    d->state = RunState::Stopping;
    d->SetStateText(StoppingText);
    // Finished examinees whose entries wait for the disk were told to wait: the run waits with them.
    if (d->examinees.Empty() && d->pendingFinishes.empty())
        End();
}

int RunController::PendingLogEntries() const {
    return static_cast<int>(d->pendingFinishes.size());
}

void RunController::Disconnect(ExamineeId examinee) {
    if (const int index = d->examinees.IndexOfExaminee(examinee); index >= 0) {
        const ConnectionId id = d->examinees.ConnectionAt(index);
        const auto found = d->sockets.find(id);
        if (found != d->sockets.end()) {
            d->JournalDropped(found->second->Engine->Token());
            d->CloseDialogue(found->second);
        } else if (const std::optional<std::string> token = d->suspended.TokenListedAs(id)) {
            if (DialogueConnection* asking = d->TakeResumeRequest(*token); asking && d->GoOnAsNew(asking))
                d->ProcessReceived(asking, {});
            d->JournalDropped(*token);
            d->LeaveList(id, d->suspended.Find(*token));
            d->suspended.Drop(id);
        }
    }
    if (d->StoppedAndEmpty() && d->pendingFinishes.empty())
        End();
}

void RunController::End() {
    if (d->state != RunState::Running && d->state != RunState::Stopping)
        return;
    d->state = RunState::Ended;
    d->SetStateText(EndedText);
    d->discovery.Stop();
    d->namelessSweep.stop();
    d->serverSocket.close();
    std::vector<DialogueConnection*> open;
    for (const auto& [id, connection] : d->sockets)
        open.push_back(connection);
    // Connections already closing keep their last bytes, and finished examinees get their last
    // result once it is logged; the others are closed now.
    for (DialogueConnection* connection : open) {
        if (!connection->AwaitingLog)
            d->CloseDialogue(connection);
    }
    // The run takes no examinee any more: a station still asking is closed with the others.
    while (!d->resumeRequests.empty())
        d->TakeResumeRequest(d->resumeRequests.begin()->first);
    for (const ConnectionId id : d->suspended.Clear())
        d->LeaveList(id, nullptr);
    d->paused = false;
    if (d->pendingFinishes.empty())
        d->EndJournal();
    d->Tell({.What = RunEvent::Kind::Ended});
}

void RunController::AnswerResumeRequest(ExamineeId examinee, bool allow) {
    const int index = d->examinees.IndexOfExaminee(examinee);
    if (index < 0)
        return;
    const ConnectionId listedAs = d->examinees.ConnectionAt(index);
    const auto request = std::find_if(d->resumeRequests.begin(), d->resumeRequests.end(),
                                      [&](const auto& entry) { return entry.second.listedAs == listedAs; });
    if (request == d->resumeRequests.end())
        return;
    // A retake asks on its own line; a resume on the suspended examinee's, under its token.
    const std::string key = request->first;
    const bool retake = request->second.asking == listedAs;
    const std::string name = d->examinees.Name(index);
    DialogueConnection* asking = d->TakeResumeRequest(key);
    if (!asking)
        return;
    if (retake && !allow) {
        d->RefuseRetake(asking, name);
        return;
    }
    if (!retake && allow)
        d->ResumeOn(asking, d->suspended.Resume(key));
    else if (!d->GoOnAsNew(asking))
        return;
    // Whatever the station sent meanwhile waited in the engine's buffer.
    d->ProcessReceived(asking, {});
}

std::vector<ExamineeRow> RunController::ProgressRows() const {
    std::vector<ExamineeRow> rows;
    const int64_t now = d->clock.NowMs();
    // The live view reads this a few times a second with thousands listed: a search of the list for
    // every connection would walk it once per connection.
    std::vector<ConnectionId> listed;
    listed.reserve(static_cast<std::size_t>(d->examinees.Count()));
    for (int index = 0; index < d->examinees.Count(); ++index)
        listed.push_back(d->examinees.ConnectionAt(index));
    std::sort(listed.begin(), listed.end());
    for (const auto& [id, connection] : d->sockets) {
        const DialogueEngine* engine = connection->Engine.get();
        if (!engine || engine->Closed() || std::binary_search(listed.begin(), listed.end(), id))
            continue;
        const ExamineeState state =
            engine->Record().Stage == 1 ? ExamineeState::Connecting : ExamineeState::EnteringName;
        rows.push_back(ExamineeRow{ExamineeId::None,
                                   id,
                                   {},
                                   connection->Address,
                                   state,
                                   connection->LastHeardMs,
                                   engine->Progress(),
                                   engine->SpeaksResume(),
                                   d->conduct.Of({}, connection->Address)});
    }
    for (int index = 0; index < d->examinees.Count(); ++index) {
        const ConnectionId id = d->examinees.ConnectionAt(index);
        ExamineeRow row{d->examinees.ExamineeAt(index),
                        0,
                        d->examinees.Name(index),
                        d->examinees.Host(index),
                        ExamineeState::Answering,
                        now,
                        {},
                        false,
                        {}};
        const DialogueEngine* engine = nullptr;
        if (const auto open = d->sockets.find(id); open != d->sockets.end() && open->second->Engine) {
            engine = open->second->Engine.get();
            row.SinceMs = open->second->LastHeardMs;
            // A listed examinee waits for the examiner only as a retake.
            if (open->second->AwaitingDecision)
                row.State = ExamineeState::AwaitingDecision;
        } else if (const std::optional<std::string> token = d->suspended.TokenListedAs(id)) {
            engine = d->suspended.Find(*token);
            row.State =
                d->resumeRequests.count(*token) != 0 ? ExamineeState::AwaitingDecision : ExamineeState::Lost;
            row.SinceMs = engine->WaitingSinceMs();
        }
        if (!engine)
            continue;
        row.Progress = engine->Progress();
        row.SpeaksResume = engine->SpeaksResume();
        row.Conduct = d->conduct.Of(row.Name, d->examinees.Address(index));
        rows.push_back(std::move(row));
    }
    rows.insert(rows.end(), d->finishedRows.begin(), d->finishedRows.end());
    return rows;
}

RunController::Private::Found RunController::Private::FindExaminee(ExamineeId examinee) {
    const int index = examinees.IndexOfExaminee(examinee);
    if (index < 0)
        return {};
    const ConnectionId id = examinees.ConnectionAt(index);
    if (const auto open = sockets.find(id);
        open != sockets.end() && open->second->Engine && !open->second->AwaitingLog)
        return {open->second, open->second->Engine.get(), id};
    if (const std::optional<std::string> token = suspended.TokenListedAs(id))
        return {nullptr, suspended.Find(*token), id};
    return {};
}

void RunController::Private::Apply(const Found& found, const DialogueReply& reply) {
    if (found.connection) {
        HandleReply(found.connection, reply);
        return;
    }
    Journal(*found.engine);
    if (reply.Finished) {
        // Suspended: the station that comes back is given the last result.
        SuspendedExaminees::Resumed taken = suspended.Resume(found.engine->Token());
        LogFinished(found.listedAs, *taken.engine, *reply.Finished, reply.Send);
    }
}

void RunController::Private::ForEveryExaminee(const std::function<DialogueReply(DialogueEngine&)>& act) {
    // Sending may find a peer gone, which changes the map of sockets: the connections are taken first.
    std::vector<DialogueConnection*> open;
    for (const auto& [id, connection] : sockets) {
        if (connection->Engine && !connection->AwaitingLog)
            open.push_back(connection);
    }
    for (DialogueConnection* connection : open) {
        if (!connection->IsGone() && connection->Engine)
            HandleReply(connection, act(*connection->Engine));
    }
    for (int index = 0; index < examinees.Count(); ++index) {
        if (const std::optional<std::string> token = suspended.TokenListedAs(examinees.ConnectionAt(index))) {
            DialogueEngine& engine = *suspended.Find(*token);
            act(engine);
            Journal(engine);
        }
    }
}

void RunController::AddTime(ExamineeId examinee, int minutes) {
    const Private::Found found = d->FindExaminee(examinee);
    if (found.engine)
        d->Apply(found, found.engine->AddTime(minutes));
}

void RunController::FinishNow(ExamineeId examinee) {
    const Private::Found found = d->FindExaminee(examinee);
    if (!found.engine)
        return;
    if (const std::optional<std::string> token = d->suspended.TokenListedAs(found.listedAs)) {
        if (DialogueConnection* asking = d->TakeResumeRequest(*token); asking && d->GoOnAsNew(asking))
            d->ProcessReceived(asking, {});
    }
    d->Apply(found, found.engine->FinishNow());
}

void RunController::Pause() {
    if (d->paused || (d->state != RunState::Running && d->state != RunState::Stopping))
        return;
    d->paused = true;
    d->ForEveryExaminee([](DialogueEngine& engine) { return engine.Pause(); });
}

void RunController::Continue() {
    if (!d->paused)
        return;
    d->paused = false;
    d->ForEveryExaminee([](DialogueEngine& engine) { return engine.Continue(); });
}

bool RunController::Paused() const {
    return d->paused;
}

std::vector<RunController::NamedExaminee> RunController::ExamineesNamed(const std::string& name) const {
    std::vector<NamedExaminee> named;
    for (int index = 0; index < d->examinees.Count(); ++index) {
        if (d->examinees.Name(index) != name)
            continue;
        const ConnectionId id = d->examinees.ConnectionAt(index);
        const bool asking = std::any_of(d->resumeRequests.begin(), d->resumeRequests.end(),
                                        [&](const auto& entry) { return entry.second.listedAs == id; });
        named.push_back(NamedExaminee{d->examinees.ExamineeAt(index), d->examinees.Line(index), asking});
    }
    return named;
}

ExamineeConduct RunController::ConductOf(ExamineeId examinee) const {
    const int index = d->examinees.IndexOfExaminee(examinee);
    return index < 0 ? ExamineeConduct{}
                     : d->conduct.Of(d->examinees.Name(index), d->examinees.Address(index));
}

void RunController::Private::DrainLoaderEvents() {
    if (!loader)
        return;
    for (const LoaderEvent& event : loader->TakeEvents()) {
        if (event.StateText.isEmpty())
            Tell({.What = RunEvent::Kind::LoadProgress,
                  .Stage = event.Stage,
                  .Done = event.Done,
                  .Total = event.Total});
        else
            Tell({.What = RunEvent::Kind::State, .Text = event.StateText});
    }
}

void RunController::Private::FailStart(const QString& message) {
    state = RunState::Idle;
    accepting = false;
    Tell({.What = RunEvent::Kind::State, .Text = message});
    Tell({.What = RunEvent::Kind::LoadFailed, .Text = message});
}

void RunController::Private::StartDiscovery() {
    if (!config.Discovery)
        return;
    const DiscoveryOffer offer{std::string(), serverSocket.serverPort(), pictureSender.Port(), testCount,
                               testingName};
    const quint16 port = ::DiscoveryPort(serverSocket.serverPort());
    QString error;
    // The run goes on without it: stations that name the server in client.ini still come.
    if (!discovery.Start(offer, port, error))
        ReportError(QString::fromUtf8("Станции не найдут сервер сами: UDP-порт %1 не открыт (%2). "
                                      "Укажите адрес сервера в SERVERHOST файла client.ini станций.")
                        .arg(port)
                        .arg(error));
}

bool RunController::Private::OpenPorts(QString& error) {
    quint16 dialoguePort = 0;
    quint16 picturePort = 0;
    if (!ToPort(config.DialoguePort, dialoguePort) || !ToPort(config.PicturePort, picturePort)) {
        error = QString::fromUtf8("Недопустимый номер порта: %1, %2")
                    .arg(config.DialoguePort)
                    .arg(config.PicturePort);
        return false;
    }
    if (!serverSocket.listen(QHostAddress::Any, dialoguePort)) {
        error = PortFault("диалога", dialoguePort, serverSocket.errorString());
        return false;
    }
    // The picture port of an earlier run is still open and stays as it is.
    QString reason;
    if (!pictureSender.IsListening() && !pictureSender.Listen(picturePort, config.PicturePortSend, reason)) {
        serverSocket.close();
        error = PortFault("рисунков", picturePort, reason);
        return false;
    }
    return true;
}

namespace {

// The key of a request among resumeRequests: the suspended examinee's token; a retake's own, or its
// connection's when it has none.
std::string RetakeRequestKey(const DialogueEngine& engine, ConnectionId id) {
    return engine.Token().empty() ? "#" + std::to_string(id) : engine.Token();
}

} // namespace

void RunController::Private::ServerSocketClientConnect(QTcpSocket* socket) {
    if (AtNamelessBound(PeerAddressText(*socket).toStdString())) {
        // Closed before the greeting, as by a server that could not be reached: the station offers
        // its start again, and its next attempt finds no extension refused.
        socket->close();
        socket->deleteLater();
        return;
    }
    auto engine = std::make_unique<DialogueEngine>(store, testCount, std::make_unique<SeededRandom>(), clock,
                                                   config.Resume == ResumeMode::Off ? nullptr : &tokens);
    auto* connection = new DialogueConnection(socket, ++lastId, std::move(engine), q);
    connection->Engine->SetPeerAddress(connection->Address);
    if (config.Retake != RetakeMode::Allow)
        connection->Engine->AskAboutEveryName();
    connection->LastHeardMs = clock.NowMs();
    sockets.emplace(connection->Id, connection);
    QObject::connect(connection, &PortConnection::Readable, q,
                     [this, connection] { ServerSocketClientRead(connection); });
    QObject::connect(connection, &PortConnection::Gone, q,
                     [this, connection] { ServerSocketClientDisconnect(connection); });
    connection->Send(connection->Engine->Open().Send);
    ServerSocketAccept(connection);
}

// Connections without a name: a host holds no more than its bound of them, and each is closed once
// it has been silent for the timeout. Listed examinees, and stations whose name waits for the
// examiner's decision or whose last result waits for the disk, are none of them.
namespace {

bool Nameless(const DialogueConnection& connection) {
    return connection.Engine && connection.Engine->Record().Name.empty() && !connection.AwaitingDecision &&
           !connection.Closing() && !connection.IsGone();
}

} // namespace

bool RunController::Private::AtNamelessBound(const std::string& address) const {
    int32_t nameless = 0;
    for (const auto& [id, connection] : sockets)
        nameless += Nameless(*connection) && connection->Address == address ? 1 : 0;
    return nameless >= config.NamelessPerHost;
}

void RunController::Private::CloseSilentNameless() {
    const int64_t silentSince = clock.NowMs() - int64_t{config.NamelessTimeoutSeconds} * 1000;
    std::vector<DialogueConnection*> silent;
    for (const auto& [id, connection] : sockets) {
        if (Nameless(*connection) && connection->LastHeardMs <= silentSince)
            silent.push_back(connection);
    }
    // A close may take the connection off the map at once.
    for (DialogueConnection* connection : silent)
        CloseDialogue(connection);
}

void RunController::Private::ServerSocketAccept(DialogueConnection* connection) {
    if (!accepting)
        connection->CloseAfterWrite();
}

void RunController::Private::ServerSocketClientRead(DialogueConnection* connection) {
    const QByteArray bytes = connection->Socket().readAll();
    connection->LastHeardMs = clock.NowMs();
    ProcessReceived(connection, std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

void RunController::Private::ProcessReceived(DialogueConnection* connection, std::string_view received) {
    // The engine stops at a Resume or name line; once it is answered, the lines buffered after it
    // follow. A Send that finds the peer gone has the connection handled as lost at once (its examinee
    // left or suspended, its engine perhaps handed over): nothing more of it is read.
    bool answered = true;
    while (answered && !connection->IsGone() && !connection->AwaitingDecision) {
        answered = false;
        for (const DialogueReply& reply : connection->Engine->Receive(std::exchange(received, {}))) {
            if (!HandleReply(connection, reply))
                return;
            if (reply.ResumeAsked)
                answered = AnswerResume(connection, *reply.ResumeAsked);
            if (reply.NameAsked)
                answered = AnswerName(connection, *reply.NameAsked);
        }
    }
}

// False when the connection was found gone.
bool RunController::Private::HandleReply(DialogueConnection* connection, const DialogueReply& reply) {
    const ResultsLogWriter::Ticket journaled = Journal(*connection->Engine);
    // A retake the examiner allowed was listed while the examiner decided.
    if (reply.Listed && examinees.IndexOf(connection->Id) < 0)
        ListExaminee(connection, *reply.Listed);
    if (reply.EndedEarly)
        NoteConduct(ConductKind::EarlyEnd, examinees.ExamineeOf(connection->Id),
                    connection->Engine->Record().Name, connection->Address, *reply.EndedEarly);
    if (reply.Finished) {
        FinishExaminee(connection, *reply.Finished, reply.Send);
        return true;
    }
    Deliver(connection, reply.Send, journaled, reply.Close);
    return !connection->IsGone();
}

// True when the connection goes on.
bool RunController::Private::AnswerResume(DialogueConnection* connection, const std::string& token) {
    // A station that lost its network may come back before this side has seen the old connection end:
    // the token is the station's own, so the old connection is taken as lost now.
    DialogueConnection* old = nullptr;
    for (const auto& [id, other] : sockets) {
        if (other != connection && other->Engine && other->Engine->Token() == token)
            old = other;
    }
    if (old && examinees.IndexOf(old->Id) >= 0 && !old->AwaitingLog && old->Engine->Suspend()) {
        Journal(*old->Engine);
        suspended.Suspend(old->Id, std::move(old->Engine), old->Address);
        sockets.erase(old->Id);
        old->Socket().abort();
    }
    if (SuspendedExaminees::Resumed resumed = suspended.Resume(token); resumed.engine) {
        ResumeOn(connection, std::move(resumed));
        return true;
    }
    if (const std::string* finished = suspended.FinishedReply(token)) {
        Deliver(connection, *finished, 0, true);
        return false;
    }
    Deliver(connection, ComposeResumeRefused(), 0);
    return true;
}

// True when the connection goes on without waiting for the examiner.
bool RunController::Private::AnswerName(DialogueConnection* connection, const std::string& name) {
    // A station of the plain dialogue is asked about only to be turned away, never resumed by name.
    const std::optional<SuspendedExaminees::Match> match =
        connection->Engine->SpeaksResume() ? suspended.FindByName(name) : std::nullopt;
    if (match && (config.Resume == ResumeMode::Any || match->address == connection->Address)) {
        ResumeOn(connection, suspended.Resume(match->token));
        return true;
    }
    // One station at a time asks for an examinee; another one of the same name starts anew.
    if (match && resumeRequests.count(match->token) == 0) {
        Deliver(connection, ComposeResumePending(), 0);
        // A station found gone as the line went out asks for nothing: the examiner must not see a
        // request whose end has come before it.
        if (connection->IsGone())
            return false;
        resumeRequests.emplace(match->token, ResumeRequest{connection->Id, match->listedAs});
        connection->AwaitingDecision = true;
        TellResumeRequested(match->listedAs, connection->Address, false);
        return false;
    }
    if (config.Retake != RetakeMode::Allow && conduct.Retaking(name))
        return AnswerRetake(connection, name);
    return GoOnAsNew(connection);
}

bool RunController::Private::AnswerRetake(DialogueConnection* connection, const std::string& name) {
    if (config.Retake == RetakeMode::Deny) {
        RefuseRetake(connection, name);
        return false;
    }
    // The request is the asking station's own line, so that the examiner answers it where it is shown.
    if (connection->Engine->SpeaksResume())
        Deliver(connection, ComposeResumePending(), 0);
    if (connection->IsGone())
        return false;
    ListExaminee(connection, name);
    resumeRequests.emplace(RetakeRequestKey(*connection->Engine, connection->Id),
                           ResumeRequest{connection->Id, connection->Id});
    connection->AwaitingDecision = true;
    TellResumeRequested(connection->Id, connection->Address, true);
    return false;
}

// The station is closed without a reply, as a stopped run turns a new examinee away.
void RunController::Private::RefuseRetake(DialogueConnection* connection, const std::string& name) {
    KeepRow(connection->Id, name, connection->Address, connection->Address, ExamineeState::Refused,
            *connection->Engine);
    NoteConduct(ConductKind::RetakeRefused, examinees.ExamineeOf(connection->Id), name, connection->Address,
                0);
    CloseDialogue(connection);
}

void RunController::Private::NoteConduct(ConductKind kind, ExamineeId examinee, const std::string& name,
                                         const std::string& address, int32_t test) {
    const ConductRecord record{kind, clock.NowMs(), test, address, name};
    if (journaling)
        logWriter.AppendJournal(journalPath, ComposeJournalConduct(record));
    conduct.Note(record);
    Tell({.What = RunEvent::Kind::Conduct,
          .Examinee = examinee,
          .Record = record,
          .Conduct = conduct.Of(name, address)});
}

void RunController::Private::KeepRow(ConnectionId id, const std::string& name, std::string host,
                                     const std::string& address, ExamineeState state,
                                     const DialogueEngine& engine) {
    const ExamineeId examinee = examinees.ExamineeOf(id);
    finishedRows.push_back(ExamineeRow{examinee, examinee == ExamineeId::None ? id : 0, name, std::move(host),
                                       state, clock.NowMs(), engine.Progress(), engine.SpeaksResume(),
                                       conduct.Of(name, address)});
}

void RunController::Private::ResumeOn(DialogueConnection* connection, SuspendedExaminees::Resumed resumed) {
    // The examinee is this connection's before a byte goes, so a loss while sending suspends it again.
    const std::string reply = resumed.engine->TakeOver(*connection->Engine);
    connection->Engine = std::move(resumed.engine);
    // Another station asking for this examinee by name now starts anew.
    if (DialogueConnection* asking = TakeResumeRequest(connection->Engine->Token());
        asking && GoOnAsNew(asking))
        ProcessReceived(asking, {});
    if (examinees.Rebind(resumed.listedAs, connection->Id, connection->Address)) {
        TellListed(RunEvent::Kind::Resumed, examinees.IndexOf(connection->Id));
        LookUpHost(connection->Id, QString::fromStdString(connection->Address));
    }
    Deliver(connection, reply, Journal(*connection->Engine));
    // The station may not know that the run is paused.
    if (connection->Engine->Paused() && connection->Engine->SpeaksResume())
        Deliver(connection, ComposeControlPause(), 0);
}

bool RunController::Private::GoOnAsNew(DialogueConnection* connection) {
    if (!HandleReply(connection, connection->Engine->GoOnAsNew()))
        return false;
    // A paused run holds the clock of whoever starts meanwhile.
    return !paused || HandleReply(connection, connection->Engine->Pause());
}

// The station that asked for the examinee of a token, if it is still connected; the request ends.
DialogueConnection* RunController::Private::TakeResumeRequest(const std::string& token) {
    const auto request = resumeRequests.find(token);
    if (request == resumeRequests.end())
        return nullptr;
    const ResumeRequest ended = request->second;
    resumeRequests.erase(request);
    Tell({.What = RunEvent::Kind::ResumeRequestEnded, .Examinee = examinees.ExamineeOf(ended.listedAs)});
    const auto found = sockets.find(ended.asking);
    if (found == sockets.end())
        return nullptr;
    found->second->AwaitingDecision = false;
    return found->second;
}

void RunController::Private::ServerSocketClientDisconnect(DialogueConnection* connection) {
    sockets.erase(connection->Id);
    // A connection whose examinee a new one took over has nothing left to handle.
    if (!connection->Engine)
        return;
    if (connection->AwaitingDecision) {
        const auto request =
            std::find_if(resumeRequests.begin(), resumeRequests.end(),
                         [&](const auto& entry) { return entry.second.asking == connection->Id; });
        if (request != resumeRequests.end())
            TakeResumeRequest(request->first);
    }
    // An examinee the server closed has left the list already and is not kept.
    const int index = examinees.IndexOf(connection->Id);
    if (index >= 0 && connection->Engine->Suspend()) {
        Journal(*connection->Engine);
        suspended.Suspend(connection->Id, std::move(connection->Engine), connection->Address);
        TellListed(RunEvent::Kind::Suspended, index);
    } else {
        LeaveList(connection->Id, connection->Engine.get());
    }
}

void RunController::Private::ListExaminee(DialogueConnection* connection, const std::string& name) {
    lastExaminee = NextExamineeId(lastExaminee);
    examinees.Add(connection->Id, lastExaminee, name, connection->Address);
    TellListed(RunEvent::Kind::Listed, examinees.Count() - 1);
    LookUpHost(connection->Id, QString::fromStdString(connection->Address));
}

void RunController::Private::LookUpHost(ConnectionId id, const QString& address) {
    // The reverse lookup may take seconds: the line shows the address until it answers.
    QHostInfo::lookupHost(address, q, [this, id, address](const QHostInfo& info) {
        if (info.error() != QHostInfo::NoError || info.hostName().isEmpty() || info.hostName() == address)
            return;
        if (examinees.SetHostName(id, QStringToCp1251(info.hostName())))
            TellListed(RunEvent::Kind::HostFound, examinees.IndexOf(id));
    });
}

void RunController::Private::FinishExaminee(DialogueConnection* connection, const ExamineeResults& results,
                                            const std::string& result) {
    // The last result goes out only once the entry is on the disk: whoever saw a result is in the log.
    connection->AwaitingLog = true;
    LogFinished(connection->Id, *connection->Engine, results, result);
}

void RunController::Private::LogFinished(ConnectionId id, const DialogueEngine& engine,
                                         const ExamineeResults& results, const std::string& result) {
    const int index = examinees.IndexOf(id);
    PendingFinish finish{id,
                         index >= 0,
                         examinees.ExamineeOf(id),
                         index >= 0 ? examinees.Line(index) : std::string(),
                         result,
                         engine.Token(),
                         engine.Token().empty() ? std::string() : engine.ResumedReply()};
    if (index >= 0)
        KeepRow(id, examinees.Name(index), examinees.Host(index), examinees.Address(index),
                ExamineeState::Finished, engine);
    conduct.Finished(results.Name);
    const ExamineeId examinee = examinees.ExamineeOf(id);
    if (examinees.Finish(id))
        Tell({.What = RunEvent::Kind::Unlisted, .Examinee = examinee});
    else
        ReportError(QString::fromUtf8(ExamineeList::NotListedText));
    const ResultsLogWriter::Ticket ticket =
        logWriter.Append(logPath, ResultsLogEntry(results.Name, results.Marks, store, results.TestCount));
    pendingFinishes.emplace(ticket, std::move(finish));
}

void RunController::Private::LogWritten(ResultsLogWriter::Ticket ticket) {
    const auto found = pendingFinishes.find(ticket);
    if (found == pendingFinishes.end())
        return;
    PendingFinish finish = std::move(found->second);
    pendingFinishes.erase(found);
    // A run that has ended keeps no one to resume.
    if (!finish.Token.empty() && (state == RunState::Running || state == RunState::Stopping))
        suspended.Finished(finish.Token, std::move(finish.Resumed));
    if (const auto open = sockets.find(finish.Id); open != sockets.end()) {
        // A peer that vanished makes Send report it at once, which takes the connection off the map:
        // the connection itself lives until the event loop deletes it.
        DialogueConnection* connection = open->second;
        connection->AwaitingLog = false;
        Deliver(connection, finish.Result, 0, true);
    }
    if (finish.Listed)
        Tell({.What = RunEvent::Kind::Finished,
              .Examinee = finish.Examinee,
              .Line = finish.Line,
              .FinishedCount = examinees.FinishedCount()});
    if (StoppedAndEmpty() && pendingFinishes.empty())
        q->End();
    else if (state == RunState::Ended && pendingFinishes.empty())
        EndJournal();
}

void RunController::Private::LeaveList(ConnectionId id, const DialogueEngine* engine) {
    const int index = examinees.IndexOf(id);
    if (index < 0)
        return;
    // Whoever saw a result and leaves unlogged may have learnt what was right: the name is done.
    if (engine && !engine->Finished() && engine->TestsTaken() > 0) {
        KeepRow(id, examinees.Name(index), examinees.Host(index), examinees.Address(index),
                ExamineeState::Left, *engine);
        NoteConduct(ConductKind::LeftAfterResult, examinees.ExamineeAt(index), examinees.Name(index),
                    examinees.Address(index), engine->TestsTaken());
    }
    const std::string line = examinees.Line(index);
    const ExamineeId examinee = examinees.ExamineeAt(index);
    examinees.Remove(id);
    Tell({.What = RunEvent::Kind::Unlisted, .Examinee = examinee});
    Tell({.What = RunEvent::Kind::Left, .Examinee = examinee, .Line = line});
}

void RunController::Private::CloseDialogue(DialogueConnection* connection) {
    // The examinee leaves the list at the close, not when the last bytes have gone.
    LeaveList(connection->Id, state == RunState::Ended ? nullptr : connection->Engine.get());
    connection->CloseAfterWrite();
}

ResultsLogWriter::Ticket RunController::Private::Journal(DialogueEngine& engine) {
    std::string records = engine.TakeJournal();
    if (records.empty() || !journaling)
        return 0;
    return logWriter.AppendJournal(journalPath, std::move(records));
}

void RunController::Private::JournalDropped(const std::string& token) {
    if (!token.empty() && journaling)
        logWriter.AppendJournal(journalPath, ComposeJournalDropped(token, clock.NowMs()));
}

// What answers a journaled step goes out only once the journal holds it: an answer the station saw
// acknowledged is never lost with the server. Bytes of one connection keep their order.
void RunController::Private::Deliver(DialogueConnection* connection, const std::string& bytes,
                                     ResultsLogWriter::Ticket ticket, bool close) {
    if (connection->HeldSends.empty() && ticket <= journalWritten) {
        connection->Send(bytes);
        if (close && !connection->IsGone())
            CloseDialogue(connection);
        return;
    }
    if (connection->HeldSends.empty()) {
        holding.emplace(ticket, connection->Id);
        connection->HeldSends.push_back(DialogueConnection::Held{ticket, bytes, close});
        return;
    }
    const ResultsLogWriter::Ticket after = connection->HeldSends.back().Ticket;
    connection->HeldSends.push_back(DialogueConnection::Held{std::max(ticket, after), bytes, close});
}

void RunController::Private::JournalWritten(ResultsLogWriter::Ticket ticket) {
    journalWritten = std::max(journalWritten, ticket);
    // Every record of a batch reports itself: only the connections it lets go are looked at, or each
    // of 500 reports would walk 500 connections. A connection found gone while sending leaves the map
    // of sockets, not this set: it leaves the set here, once its ticket comes.
    while (!holding.empty() && holding.begin()->first <= journalWritten) {
        const ConnectionId id = holding.begin()->second;
        holding.erase(holding.begin());
        const auto found = sockets.find(id);
        DialogueConnection* connection = found == sockets.end() ? nullptr : found->second;
        while (connection && !connection->IsGone() && !connection->HeldSends.empty() &&
               connection->HeldSends.front().Ticket <= journalWritten) {
            const DialogueConnection::Held held = std::move(connection->HeldSends.front());
            connection->HeldSends.pop_front();
            connection->Send(held.Bytes);
            if (held.Close && !connection->IsGone())
                CloseDialogue(connection);
        }
        if (connection && !connection->IsGone() && !connection->HeldSends.empty())
            holding.emplace(connection->HeldSends.front().Ticket, id);
    }
}

bool RunController::Private::BeginJournal(QString& error) {
    journalPath = JournalPath(config, testingName);
    journaling = config.Resume != ResumeMode::Off;
    std::string log;
    if (FileExists(logPath) && !ReadFileBytes(logPath, log)) {
        error = QString::fromUtf8("Не удалось прочитать журнал результатов ") + DisplayPath(logPath);
        return false;
    }
    // Whoever the results log holds has taken this testing: starting it again is a retake.
    conduct.Clear();
    conduct.FinishedInLog(log, testCount);
    if (!journaling)
        return true;
    // A journal this process removes at the end of a run may still be on the disk: it is not replayed.
    std::string journal;
    if (!FileExists(journalPath) || journalPath == removedJournal) {
        const auto logSize = static_cast<int64_t>(log.size());
        logWriter.AppendJournal(journalPath,
                                ComposeJournalHeader(testCount, logSize, TestsFingerprint(store, testCount)));
        journalAlive.start();
        return true;
    }
    if (!ReadFileBytes(journalPath, journal)) {
        error = QString::fromUtf8("Не удалось прочитать журнал тестирования ") + DisplayPath(journalPath);
        return false;
    }
    try {
        ReplayedRun run = ReplayJournal(journal, store, testCount, clock);
        const auto start = static_cast<std::size_t>(run.LogSizeAtStart);
        for (std::string& entry : MissingLogEntries(log.size() > start ? log.substr(start) : std::string(),
                                                    testCount, run.Finished)) {
            conduct.FinishedInLog(entry, testCount);
            logWriter.Append(logPath, std::move(entry));
        }
        for (const ConductRecord& record : run.Conduct)
            conduct.Note(record);
        for (FinishedExaminee& finished : run.Finished)
            suspended.Finished(finished.Token, std::move(finished.ResumedReply));
        // Ids in the order of the replay, after those of earlier runs.
        for (ReplayedExaminee& examinee : run.Suspended) {
            const ConnectionId id = ++lastId;
            lastExaminee = NextExamineeId(lastExaminee);
            examinees.Add(id, lastExaminee, examinee.Name, examinee.Address);
            Journal(*examinee.Engine);
            suspended.Suspend(id, std::move(examinee.Engine), examinee.Address);
            TellListed(RunEvent::Kind::Listed, examinees.Count() - 1);
            TellListed(RunEvent::Kind::Suspended, examinees.Count() - 1);
        }
    } catch (AppError& failure) {
        journaling = false;
        failure.NameSubject(FileSubject(DisplayPath(journalPath)));
        error = failure.Message().ToQString();
        return false;
    }
    journalAlive.start();
    return true;
}

void RunController::Private::EndJournal() {
    if (!journaling)
        return;
    journaling = false;
    journalAlive.stop();
    logWriter.RemoveJournal(journalPath);
    removedJournal = journalPath;
}
