#include "runcontroller.h"

#include "apperror.h"
#include "capacities.h"
#include "cp1251.h"
#include "dialogue.h"
#include "loaderthread.h"
#include "picturelibrary.h"
#include "picturesender.h"
#include "portconnection.h"
#include "resultslogwriter.h"
#include "suspended.h"
#include "testing.h"
#include "testingfile.h"
#include "teststore.h"
#include "wire.h"

#include <QHostInfo>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <map>
#include <utility>
#include <vector>

namespace {

using ConnectionId = ExamineeList::ConnectionId;

constexpr std::chrono::milliseconds Timer1Interval{500};
constexpr std::chrono::milliseconds DialogueCloseGuard{30000};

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
        : PortConnection(socket, DialogueCloseGuard, parent), Id(id), Engine(std::move(engine)) {}

    const ConnectionId Id;
    std::unique_ptr<DialogueEngine> Engine; // a resumed examinee's dialogue replaces the connection's own
    bool AwaitingLog = false; // the last result waits until the examinee's log entry is on the disk
};

namespace {

/// An examinee whose last result waits for the results log.
struct PendingFinish {
    ConnectionId Id;
    bool Listed;
    std::string Line;   // the list line it had
    std::string Result; // the bytes still to send before the close
    std::string Token;  // empty unless the examinee may ask for the result again
    std::string Resumed;
};

} // namespace

struct RunController::Private {
    Private(RunController* owner, TestStore& testStore, PictureLibrary& library, const ServerConfig& settings)
        : q(owner), store(testStore), pictures(library), config(settings), pictureSender(library) {}

    void SetStateText(const char* utf8Text) { Q_EMIT q->StateTextChanged(QString::fromUtf8(utf8Text)); }
    // Shown once the current handler has finished: a message box that runs its own loop must not
    // take socket events in the middle of one.
    void ReportError(const QString& text) {
        QTimer::singleShot(0, q, [this, text] { Q_EMIT q->ErrorMessage(text); });
    }
    void DrainLoaderEvents();
    void FailStart(const QString& message);
    bool OpenPorts(QString& error);

    void ServerSocketClientConnect(QTcpSocket* socket);
    void ServerSocketAccept(DialogueConnection* connection);
    void ServerSocketClientRead(DialogueConnection* connection);
    void ServerSocketClientDisconnect(DialogueConnection* connection);
    void ListExaminee(DialogueConnection* connection, const std::string& name);
    void FinishExaminee(DialogueConnection* connection, const ExamineeResults& results,
                        const std::string& result);
    void LogWritten(ResultsLogWriter::Ticket ticket);
    bool AnswerResume(DialogueConnection* connection, const std::string& token);
    void LeaveList(ConnectionId id);
    void CloseDialogue(DialogueConnection* connection);
    bool StoppedAndEmpty() const { return !accepting && examinees.Empty(); }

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
    ExamineeList examinees;
    std::map<ConnectionId, DialogueConnection*> sockets; // every open dialogue connection
    ConnectionId lastId = 0;
    ClockRandom random;
    SystemTokens tokens;
    SuspendedExaminees suspended; // after random and tokens: its dialogues use them
    ResultsLogWriter logWriter;
    std::map<ResultsLogWriter::Ticket, PendingFinish> pendingFinishes;
};

RunController::RunController(TestStore& store, PictureLibrary& pictures, const ServerConfig& config,
                             QObject* parent)
    : QObject(parent), d(std::make_unique<Private>(this, store, pictures, config)) {
    d->timer1.setInterval(Timer1Interval);
    connect(&d->timer1, &QTimer::timeout, this, &RunController::PollLoader);
    TakeConnections(d->serverSocket, [this](QTcpSocket* socket) { d->ServerSocketClientConnect(socket); });
    KeepAccepting(d->serverSocket, [this](const QString& error) {
        d->ReportError(QString::fromUtf8("Порт диалога не принимает подключения: ") + error);
    });
    connect(&d->pictureSender, &PictureSender::ErrorMessage, this,
            [this](const QString& text) { d->ReportError(text); });
    connect(&d->logWriter, &ResultsLogWriter::WriteFailing, this,
            [this](const QString& path, const QString& error) {
                d->ReportError(
                    QString::fromUtf8("Журнал результатов %1 не записывается: %2. Запись повторяется; "
                                      "экзаменуемые, закончившие тестирование, ждут своих результатов.")
                        .arg(path, error));
            });
    connect(&d->logWriter, &ResultsLogWriter::Written, this,
            [this](ResultsLogWriter::Ticket ticket) { d->LogWritten(ticket); });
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
    d->accepting = true;
    d->testCount = testCount;
    d->examinees.Clear();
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
    d->state = RunState::Running;
    Q_EMIT PortsOpened();
    d->SetStateText(WaitingText);
    if (!d->loader->MissingPictures().empty())
        Q_EMIT MissingPictures(
            QStringList(d->loader->MissingPictures().begin(), d->loader->MissingPictures().end()));
}

void RunController::Stop() {
    if (d->state != RunState::Running)
        return;
    d->accepting = false;
    d->state = RunState::Stopping;
    d->SetStateText(StoppingText);
    if (d->examinees.Empty())
        End();
}

void RunController::Disconnect(int selectedIndex) {
    if (selectedIndex >= 0 && selectedIndex < d->examinees.Count()) {
        const auto found = d->sockets.find(d->examinees.ConnectionAt(selectedIndex));
        if (found != d->sockets.end())
            d->CloseDialogue(found->second);
        else if (d->suspended.Drop(d->examinees.ConnectionAt(selectedIndex)))
            d->LeaveList(d->examinees.ConnectionAt(selectedIndex));
    }
    if (d->StoppedAndEmpty())
        End();
}

void RunController::End() {
    if (d->state != RunState::Running && d->state != RunState::Stopping)
        return;
    d->SetStateText(EndedText);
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
    for (const ConnectionId id : d->suspended.Clear())
        d->LeaveList(id);
    d->state = RunState::Ended;
    Q_EMIT RunEnded();
}

void RunController::Private::DrainLoaderEvents() {
    if (!loader)
        return;
    for (const LoaderEvent& event : loader->TakeEvents()) {
        if (event.StateText.isEmpty())
            Q_EMIT q->LoadProgress(event.Stage, event.Done, event.Total);
        else
            Q_EMIT q->StateTextChanged(event.StateText);
    }
}

void RunController::Private::FailStart(const QString& message) {
    state = RunState::Idle;
    accepting = false;
    Q_EMIT q->StateTextChanged(message);
    Q_EMIT q->LoadFailed(message);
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
        error = QString::fromUtf8("Не удалось открыть порт диалога %1: %2")
                    .arg(dialoguePort)
                    .arg(serverSocket.errorString());
        return false;
    }
    // The picture port of an earlier run is still open and stays as it is.
    QString reason;
    if (!pictureSender.IsListening() && !pictureSender.Listen(picturePort, reason)) {
        serverSocket.close();
        error = QString::fromUtf8("Не удалось открыть порт рисунков %1: %2").arg(picturePort).arg(reason);
        return false;
    }
    return true;
}

void RunController::Private::ServerSocketClientConnect(QTcpSocket* socket) {
    auto engine = std::make_unique<DialogueEngine>(store, testCount, random,
                                                   config.Resume == ResumeMode::Off ? nullptr : &tokens);
    auto* connection = new DialogueConnection(socket, ++lastId, std::move(engine), q);
    sockets.emplace(connection->Id, connection);
    QObject::connect(connection, &PortConnection::Readable, q,
                     [this, connection] { ServerSocketClientRead(connection); });
    QObject::connect(connection, &PortConnection::Gone, q,
                     [this, connection] { ServerSocketClientDisconnect(connection); });
    connection->Send(connection->Engine->Open().Send);
    ServerSocketAccept(connection);
}

void RunController::Private::ServerSocketAccept(DialogueConnection* connection) {
    if (!accepting)
        connection->CloseAfterWrite();
}

void RunController::Private::ServerSocketClientRead(DialogueConnection* connection) {
    const QByteArray bytes = connection->Socket().readAll();
    std::string_view received(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    // The engine stops at a Resume line; once it is answered, the lines buffered after it follow.
    // A Send that finds the peer gone has the connection handled as lost at once (its examinee left or
    // suspended, its engine perhaps handed over): nothing more of it is read.
    bool resumeAnswered = true;
    while (resumeAnswered && !connection->IsGone()) {
        resumeAnswered = false;
        for (const DialogueReply& reply : connection->Engine->Receive(std::exchange(received, {}))) {
            if (reply.Listed)
                ListExaminee(connection, *reply.Listed);
            if (reply.Finished) {
                FinishExaminee(connection, *reply.Finished, reply.Send);
                continue;
            }
            connection->Send(reply.Send);
            if (connection->IsGone())
                return;
            if (reply.Close)
                CloseDialogue(connection);
            if (reply.ResumeAsked)
                resumeAnswered = AnswerResume(connection, *reply.ResumeAsked);
        }
    }
}

// True when the connection goes on.
bool RunController::Private::AnswerResume(DialogueConnection* connection, const std::string& token) {
    SuspendedExaminees::Resumed resumed = suspended.Resume(token);
    if (resumed.engine) {
        // The examinee is this connection's before a byte goes, so a loss while sending suspends it again.
        const std::string reply = resumed.engine->TakeOver(*connection->Engine);
        connection->Engine = std::move(resumed.engine);
        if (examinees.Rebind(resumed.listedAs, connection->Id))
            Q_EMIT q->ExamineeResumed(examinees.IndexOf(connection->Id));
        connection->Send(reply);
        return true;
    }
    if (const std::string* finished = suspended.FinishedReply(token)) {
        connection->Send(*finished);
        CloseDialogue(connection);
        return false;
    }
    connection->Send(ComposeResumeRefused());
    return true;
}

void RunController::Private::ServerSocketClientDisconnect(DialogueConnection* connection) {
    // An examinee the server closed has left the list already and is not kept.
    const int index = examinees.IndexOf(connection->Id);
    if (index >= 0 && connection->Engine->Suspend()) {
        suspended.Suspend(connection->Id, std::move(connection->Engine));
        Q_EMIT q->ExamineeSuspended(index);
    } else {
        LeaveList(connection->Id);
    }
    sockets.erase(connection->Id);
}

void RunController::Private::ListExaminee(DialogueConnection* connection, const std::string& name) {
    const QString address = PeerAddressText(connection->Socket());
    examinees.Add(connection->Id, name, address.toStdString());
    Q_EMIT q->ExamineeAdded(examinees.Count() - 1);
    // The reverse lookup may take seconds: the line shows the address until it answers.
    const ConnectionId id = connection->Id;
    QHostInfo::lookupHost(address, q, [this, id, address](const QHostInfo& info) {
        if (info.error() != QHostInfo::NoError || info.hostName().isEmpty() || info.hostName() == address)
            return;
        if (examinees.SetHostName(id, QStringToCp1251(info.hostName())))
            Q_EMIT q->ExamineeUpdated(examinees.IndexOf(id));
    });
}

void RunController::Private::FinishExaminee(DialogueConnection* connection, const ExamineeResults& results,
                                            const std::string& result) {
    const int index = examinees.IndexOf(connection->Id);
    const DialogueEngine& engine = *connection->Engine;
    PendingFinish finish{
        connection->Id, index >= 0,     index >= 0 ? examinees.Line(index) : std::string(),
        result,         engine.Token(), engine.Token().empty() ? std::string() : engine.ResumedReply()};
    if (examinees.Finish(connection->Id))
        Q_EMIT q->ExamineeRemoved(index);
    else
        ReportError(QString::fromUtf8(ExamineeList::NotListedText));
    // The last result goes out only once the entry is on the disk: whoever saw a result is in the log.
    connection->AwaitingLog = true;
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
        connection->Send(finish.Result);
        CloseDialogue(connection);
    }
    if (finish.Listed)
        Q_EMIT q->ExamineeFinished(Cp1251ToQString(finish.Line), examinees.FinishedCount());
    if (StoppedAndEmpty() && pendingFinishes.empty())
        q->End();
}

void RunController::Private::LeaveList(ConnectionId id) {
    const int index = examinees.IndexOf(id);
    if (index < 0)
        return;
    const QString line = Cp1251ToQString(examinees.Line(index));
    examinees.Remove(id);
    Q_EMIT q->ExamineeRemoved(index);
    Q_EMIT q->ExamineeLeft(line);
}

void RunController::Private::CloseDialogue(DialogueConnection* connection) {
    // The examinee leaves the list at the close, not when the last bytes have gone.
    LeaveList(connection->Id);
    connection->CloseAfterWrite();
}
