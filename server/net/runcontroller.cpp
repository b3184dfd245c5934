/*
 * Drives one run through Idle, Loading, Running, Stopping and Ended, with all its state kept in
 * the Private struct behind d. Start launches a LoaderThread and the 500 ms timer1. PollLoader,
 * called by the timer or by the thread's finished signal, drains the loader's events, opens the
 * dialogue and picture ports, begins the journal and starts discovery and the rival watch. Stop
 * turns new examinees away, and End tears the run down; RunDialogues' Drained signal also calls
 * End. Every report goes out as a RunEvent through Happened, with errors deferred to the next pass
 * of the event loop.
 */
#include "runcontroller.h"

#include "apperror.h"
#include "capacities.h"
#include "cp1251.h"
#include "discoveryresponder.h"
#include "loaderthread.h"
#include "picturelibrary.h"
#include "picturesender.h"
#include "portholder.h"
#include "rivalwatch.h"
#include "rundialogues.h"
#include "testing.h"
#include "teststore.h"

#include <QTimer>

namespace {

constexpr std::chrono::milliseconds Timer1Interval{500};

const char* const WaitingText = "Тестирование // Ожидание подключений ";
const char* const StoppingText =
    "Завершение тестирования...Подождите, пока пользователи закончат тестирование";
const char* const EndedText = "Тестирование закончено!";

// Accepts 0..65535 and leaves port untouched otherwise: -1 or 70000 fail, while 0 passes and lets
// the system choose.
bool ToPort(int32_t number, quint16& port) {
    if (number < 0 || number > 65535)
        return false;
    port = static_cast<quint16>(number);
    return true;
}

// Why a port could not be opened, with the program that holds it when the system tells.
QString PortFault(const char* port, quint16 number, const QString& reason) {
    QString text = QString::fromUtf8("Не удалось открыть порт %1 %2: %3")
                       .arg(QString::fromUtf8(port))
                       .arg(number)
                       .arg(reason);
    // The holder is added only when PortHolder finds one.
    if (const std::optional<QString> holder = PortHolder(number))
        text += QString::fromUtf8("; порт занят программой %1").arg(*holder);
    return text;
}

} // namespace

// Members are built in declaration order, so pictureSender and dialogues get the library, store
// and settings passed in; q is the owner whose Happened signal carries every event.
struct RunController::Private {
    Private(RunController* owner, TestStore& testStore, PictureLibrary& library, const ServerConfig& settings)
        : q(owner), store(testStore), pictures(library), config(settings), pictureSender(library),
          dialogues(testStore, settings) {}

    void Tell(const RunEvent& event) { Q_EMIT q->Happened(event); }
    void SetStateText(const char* utf8Text) { Tell({.What = RunEvent::Kind::State, .Text = utf8Text}); }
    // Shown once the current handler has finished: a message box that runs its own loop must not
    // take socket events in the middle of one.
    void ReportError(const QString& text) {
        QTimer::singleShot(0, q, [this, text] { Tell({.What = RunEvent::Kind::Error, .Text = text}); });
    }
    void DrainLoaderEvents();
    void FailStart(const QString& message);
    bool OpenPorts(QString& error);
    void StartDiscovery();

    RunController* q;
    TestStore& store;
    PictureLibrary& pictures;
    const ServerConfig& config;

    std::string testingName;
    // Starts Idle; FailStart returns it there and End leaves it Ended, from which Start may begin
    // again.
    RunState state = RunState::Idle;
    int testCount = 0;
    // Replaced at each Start, which destroys the previous loader.
    std::unique_ptr<LoaderThread> loader;
    QTimer timer1; // runs while the loader does
    // Set by OpenPortsOnceLoaded and read by Start, so it counts only for runs started after it is
    // set.
    bool openOnceLoaded = false;
    PictureSender pictureSender;
    DiscoveryResponder discovery; // answers stations while the run accepts examinees
    RivalWatch rivals;            // meanwhile, looks for another server that answers with its name
    RunDialogues dialogues;
};

RunController::RunController(TestStore& store, PictureLibrary& pictures, const ServerConfig& config,
                             QObject* parent)
    : QObject(parent), d(std::make_unique<Private>(this, store, pictures, config)) {
    d->timer1.setInterval(Timer1Interval);
    connect(&d->timer1, &QTimer::timeout, this, &RunController::PollLoader);
    connect(&d->pictureSender, &PictureSender::ErrorMessage, this, [this](const QString& text) {
        // Picture port errors are worded with the port they concern before being deferred.
        d->ReportError(MessageAbout(text, PortSubject(d->pictureSender.Port())).ToQString());
    });
    connect(&d->dialogues, &RunDialogues::Happened, this, &RunController::Happened);
    connect(&d->dialogues, &RunDialogues::ErrorMessage, this,
            [this](const QString& text) { d->ReportError(text); });
    // The run ends when the dialogues report Drained; End ignores the call unless the run is
    // Running or Stopping.
    connect(&d->dialogues, &RunDialogues::Drained, this, &RunController::End);
    connect(&d->rivals, &RivalWatch::OtherServer, this,
            [this](const QString& address, const std::string& name) {
                // Name keeps the raw Windows-1251 name; Text decodes it for display.
                d->Tell({.What = RunEvent::Kind::OtherServer,
                         .Name = name,
                         .Host = address.toStdString(),
                         .Text = QString::fromUtf8("Станциям отвечает другой сервер: %1, «%2»")
                                     .arg(address, Cp1251ToQString(name))});
            });
}

RunController::~RunController() = default;

const std::string& RunController::TestingName() const {
    return d->testingName;
}

void RunController::SetTestingName(const std::string& name) {
    d->testingName = name;
}

RunController::RunState RunController::State() const {
    return d->state;
}

const Roster& RunController::Examinees() const {
    return d->dialogues.Examinees();
}

void RunController::SetFinishedCount(int count) {
    d->dialogues.SetFinishedCount(count);
}

quint16 RunController::DialoguePort() const {
    return d->dialogues.Port();
}

void RunController::SetDiscoveryAddress(const QHostAddress& address) {
    d->discovery.SetAddress(address);
}

void RunController::SetRivalTargets(std::vector<std::pair<QHostAddress, quint16>> targets) {
    d->rivals.SetTargets(std::move(targets));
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
    // Idle and Ended runs may start; a run already in progress ignores the call.
    if (d->state == RunState::Loading || d->state == RunState::Running || d->state == RunState::Stopping)
        return;
    // These checks come before any state change, so a bad count or a throwing SaveTesting leaves
    // the run's state untouched.
    if (testCount < 1 || testCount > Limits::MaxTests)
        throw AppError(ErrorText::RangeCheck);
    if (writeTestingFile) {
        SaveTesting(d->config, d->testingName, d->store, testCount);
    }
    // testCount is kept for the discovery offer made once the ports open.
    d->testCount = testCount;
    d->dialogues.BeginRun(testCount);
    // MiB to bytes, widened before the shift: 64 becomes 67108864.
    d->pictureSender.SetHeldBound(qint64{d->config.PictureMemoryMiB} << 20);
    // The picture port of an earlier run must not read the library while the loader rewrites it.
    d->pictureSender.SetLibraryReady(false);
    d->loader = std::make_unique<LoaderThread>(d->store, d->pictures, d->config.Key, testCount);
    connect(d->loader.get(), &LoaderThread::EventsPending, this, [this] { d->DrainLoaderEvents(); });
    // Queued, the finished signal calls PollLoader right after the thread ends, instead of at the
    // next tick up to 500 ms later.
    if (d->openOnceLoaded)
        connect(d->loader.get(), &QThread::finished, this, &RunController::PollLoader, Qt::QueuedConnection);
    // Loading is set before the thread starts, so a repeated Start returns at the guard.
    d->state = RunState::Loading;
    d->loader->start();
    d->timer1.start();
}

void RunController::PollLoader() {
    // The first call that sees the loader finished stops timer1, so a later tick or finished
    // signal returns here and the ports open once.
    if (!d->loader || !d->loader->isFinished() || !d->timer1.isActive())
        return;
    d->timer1.stop();
    d->DrainLoaderEvents();
    // The loader has finished, so the library is no longer rewritten, whether loading succeeded or
    // not.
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
    if (!d->dialogues.BeginJournal(d->testingName, error)) {
        d->FailStart(error);
        return;
    }
    // BeginJournal may succeed with a message; it is reported and the run goes on.
    if (!error.isEmpty())
        d->ReportError(error);
    d->state = RunState::Running;
    d->StartDiscovery();
    d->Tell({.What = RunEvent::Kind::PortsOpened});
    d->SetStateText(WaitingText);
    // The paths the loader reported missing are copied into one event, sent only when there are
    // some.
    if (!d->loader->MissingPictures().empty())
        d->Tell({.What = RunEvent::Kind::MissingPictures,
                 .Paths = std::vector<Utf8Text>(d->loader->MissingPictures().begin(),
                                                d->loader->MissingPictures().end())});
}

void RunController::OpenPortsOnceLoaded() {
    d->openOnceLoaded = true;
}

void RunController::Stop() {
    // Only a Running run stops; stopping twice, or before the ports open, does nothing.
    if (d->state != RunState::Running)
        return;
    d->dialogues.StopAccepting();
    d->discovery.Stop();
    d->rivals.Stop();
    d->state = RunState::Stopping;
    d->SetStateText(StoppingText);
    // Finished examinees whose entries wait for the disk were told to wait: the run waits with them.
    if (d->dialogues.Done())
        End();
}

int RunController::PendingLogEntries() const {
    return d->dialogues.PendingLogEntries();
}

void RunController::Disconnect(ExamineeId examinee) {
    d->dialogues.Disconnect(examinee);
    if (d->dialogues.Done())
        End();
}

void RunController::End() {
    // The guard makes End idempotent: Drained, Stop and Disconnect may all reach it, and Ended is
    // set before the teardown so that a call back during it returns here.
    if (d->state != RunState::Running && d->state != RunState::Stopping)
        return;
    d->state = RunState::Ended;
    d->SetStateText(EndedText);
    d->discovery.Stop();
    d->rivals.Stop();
    d->dialogues.End();
    d->Tell({.What = RunEvent::Kind::Ended});
}

void RunController::AnswerResumeRequest(ExamineeId examinee, bool allow) {
    d->dialogues.AnswerResumeRequest(examinee, allow);
}

ExamineeConduct RunController::ConductOf(ExamineeId examinee) const {
    const Roster& roster = d->dialogues.Examinees();
    const int index = roster.IndexOfExaminee(examinee);
    // An unlisted examinee (index -1) gets a default ExamineeConduct.
    return index < 0 ? ExamineeConduct{} : roster.ConductOf(roster.Name(index), roster.Address(index));
}

std::vector<RunController::NamedExaminee> RunController::ExamineesNamed(const std::string& name) const {
    const Roster& roster = d->dialogues.Examinees();
    std::vector<NamedExaminee> named;
    for (int index = 0; index < roster.Count(); ++index) {
        const ExamineeId examinee = roster.ExamineeAt(index);
        // Names compare as exact bytes, unlike the loose match of SameTestingName.
        if (roster.Name(index) == name)
            named.push_back(
                NamedExaminee{examinee, roster.Line(index), roster.RequestFor(examinee).has_value()});
    }
    return named;
}

std::vector<ExamineeRow> RunController::ProgressRows() const {
    return d->dialogues.ProgressRows();
}

void RunController::AddTime(ExamineeId examinee, int minutes) {
    d->dialogues.AddTime(examinee, minutes);
}

void RunController::FinishNow(ExamineeId examinee) {
    d->dialogues.FinishNow(examinee);
}

void RunController::Pause() {
    // Pausing needs a live run; Continue always forwards, and SetPaused ignores a change to the
    // state it already has.
    if (d->state == RunState::Running || d->state == RunState::Stopping)
        d->dialogues.SetPaused(true);
}

void RunController::Continue() {
    d->dialogues.SetPaused(false);
}

bool RunController::Paused() const {
    return d->dialogues.Paused();
}

void RunController::Private::DrainLoaderEvents() {
    if (!loader)
        return;
    // TakeEvents hands over everything queued so far; an event with an empty StateText is load
    // progress, and any other is a state line.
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
    // Idle lets Start be called again after the failure; the message goes out both as a State line
    // and as LoadFailed.
    state = RunState::Idle;
    dialogues.StopAccepting();
    Tell({.What = RunEvent::Kind::State, .Text = message});
    Tell({.What = RunEvent::Kind::LoadFailed, .Text = message});
}

void RunController::Private::StartDiscovery() {
    // With discovery off in the config, neither the responder nor the rival watch starts.
    if (!config.Discovery)
        return;
    // dialogues.Port() is the port actually listening, so a configured 0 is advertised as the port
    // the system chose.
    const DiscoveryOffer offer{std::string(), dialogues.Port(), pictureSender.Port(), testCount, testingName};
    // ::DiscoveryPort is the global function of the dialogue port, not this class's member.
    const quint16 port = ::DiscoveryPort(dialogues.Port());
    QString error;
    // The run goes on without it: stations that name the server in client.ini still come.
    rivals.Start(testingName, dialogues.Port(), port);
    if (!discovery.Start(offer, port, error))
        ReportError(QString::fromUtf8("Станции не найдут сервер сами: UDP-порт %1 не открыт (%2). "
                                      "Укажите адрес сервера в SERVERHOST файла client.ini станций.")
                        .arg(port)
                        .arg(error));
}

bool RunController::Private::OpenPorts(QString& error) {
    quint16 dialoguePort = 0;
    quint16 picturePort = 0;
    // Both numbers are checked before anything listens.
    if (!ToPort(config.DialoguePort, dialoguePort) || !ToPort(config.PicturePort, picturePort)) {
        error = QString::fromUtf8("Недопустимый номер порта: %1, %2")
                    .arg(config.DialoguePort)
                    .arg(config.PicturePort);
        return false;
    }
    QString reason;
    if (!dialogues.Listen(dialoguePort, reason)) {
        error = PortFault("диалога", dialoguePort, reason);
        return false;
    }
    // The picture port of an earlier run is still open and stays as it is.
    if (!pictureSender.IsListening() && !pictureSender.Listen(picturePort, config.PicturePortSend, reason)) {
        // The dialogue port opened above is closed again, so a failure leaves neither port newly
        // opened.
        dialogues.StopListening();
        error = PortFault("рисунков", picturePort, reason);
        return false;
    }
    return true;
}
