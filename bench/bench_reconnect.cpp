// The station's way back after a cut: the time from the network coming back to the question shown again.
//
//   bench_reconnect [--cuts N] [--min-outage-ms A] [--max-outage-ms B] [--max-seconds S]
//
// A run of the benchmark workspace (written in a new directory under the current one, so that the
// journal goes to that disk) and a station of the real core and socket (StationDialogue, DialogueSocket)
// that does with every step what the station window does, with a proxy between them. Each cut comes
// while a question is shown: the proxy aborts both sides and refuses connections for an outage drawn
// from A..B ms (uniform, the same seed every run), then listens on its port again. A cut's time runs
// from that restore to the step that shows the question again (StationScreen::Resumed); apart from it,
// the part after the proxy accepted the station's new connection, that is the resume itself. The rest
// is the station's backoff: its attempts follow the loss after 0.5 s, then after pauses doubling up to
// 5 s. Prints one line of name=value pairs; exits 1 on errors or when the cuts did not end in time.

#include "benchsupport.h"
#include "cuttingproxy.h"

#include "dialoguesocket.h"
#include "stationdialogue.h"

#include "picturelibrary.h"
#include "runcontroller.h"
#include "serverconfig.h"
#include "testing.h"
#include "teststore.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <memory>
#include <random>

namespace {

using client::DialogueSocket;
using client::StationDialogue;
using client::StationScreen;
using client::StationStep;

// A cut comes once the question has been on screen this long.
constexpr int CutAfterMs = 20;

/// One examinee after another at a station, answering every question at once. onQuestion: a question
/// is on screen; onResumed: the question is shown again after an outage.
class Station {
  public:
    Station(quint16 port, std::function<void()> onQuestion, std::function<void()> onResumed)
        : m_port(port), m_onQuestion(std::move(onQuestion)), m_onResumed(std::move(onResumed)) {
        QObject::connect(&m_socket, &DialogueSocket::Connected, [this] { m_dialogue.Connected(); });
        QObject::connect(&m_socket, &DialogueSocket::LineReceived,
                         [this](const std::string& line) { Apply(m_dialogue.processmessage(line)); });
        QObject::connect(&m_socket, &DialogueSocket::Overflowed, [this] { Apply(m_dialogue.Overflowed()); });
        QObject::connect(&m_socket, &DialogueSocket::Lost, [this] { Apply(m_dialogue.ConnectionLost()); });
        QObject::connect(&m_socket, &DialogueSocket::Unanswered,
                         [this] { Apply(m_dialogue.ServerSilent()); });
        QObject::connect(&m_socket, &DialogueSocket::Failed, [this] {
            ++refusedAttempts;
            Apply(m_dialogue.ConnectionLost());
        });
    }

    /// "Начать тестирование" on the first screen.
    void Begin() {
        m_socket.Abort();
        m_dialogue.Start();
        m_socket.Open(QStringLiteral("127.0.0.1"), m_port);
    }

    void Answer() {
        if (m_dialogue.CloseQuestion())
            Apply(m_dialogue.SendAnswer("1"));
    }

    long refusedAttempts = 0;
    long errors = 0;

  private:
    // What the window does with a step: its screen, the end of an outage, the bytes, the close. The
    // examinee's own actions come as events of their own, as clicks do.
    void Apply(const StationStep& step) {
        Show(step.Screen);
        if (m_outage && !m_dialogue.Suspended()) {
            m_outage = false;
            m_socket.StopReopening();
        }
        if (!step.Send.empty())
            m_socket.Send(step.Send);
        m_socket.AwaitReply(m_dialogue.ReplyOwed());
        if (step.Close)
            m_socket.Abort();
    }

    void Show(StationScreen screen) {
        switch (screen) {
        case StationScreen::NameEntry:
            Later([this] { Apply(m_dialogue.NameEntered("Bench station")); });
            break;
        case StationScreen::Question:
            m_dialogue.QuestionShown();
            m_onQuestion();
            break;
        case StationScreen::Resumed:
            m_onResumed();
            break;
        case StationScreen::Result:
            Later([this] { Apply(m_dialogue.ResultAcknowledged()); });
            break;
        case StationScreen::End:
            Later([this] { Begin(); });
            break;
        case StationScreen::Reconnect:
            m_socket.ReopenNow();
            break;
        case StationScreen::Reconnecting:
            m_outage = true;
            m_socket.ReopenLater();
            break;
        case StationScreen::NameMissing:
        case StationScreen::ProtocolError:
        case StationScreen::RunStopping:
        case StationScreen::ConnectionLost:
            ++errors;
            QCoreApplication::exit(1);
            break;
        case StationScreen::Unchanged:
        case StationScreen::Start: // the close after the last result, which End follows or followed
        case StationScreen::Restart:
        case StationScreen::NameSent:
        case StationScreen::ResumePending:
        case StationScreen::AnswerSent:
        case StationScreen::NextTestAsked:
        case StationScreen::Paused: // the examiner's controls, which this run never uses
        case StationScreen::Continued:
        case StationScreen::MoreTime:
        case StationScreen::Finishing:
            break;
        }
    }

    static void Later(const std::function<void()>& action) { QTimer::singleShot(0, action); }

    quint16 m_port;
    std::function<void()> m_onQuestion;
    std::function<void()> m_onResumed;
    StationDialogue m_dialogue;
    DialogueSocket m_socket;
    bool m_outage = false;
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const Options options = ParseOptions(argc, argv, 1, {});
    const long cuts = options.Number("cuts", 50);
    const long minOutageMs = options.Number("min-outage-ms", 100);
    const long maxOutageMs = options.Number("max-outage-ms", 400);

    const QTemporaryDir dir(QDir::currentPath() + QStringLiteral("/bench_reconnect-XXXXXX"));
    MakeBenchWorkspace(dir.path().toStdString());
    QDir::setCurrent(dir.path());
    const ServerConfig config = ReadCommandConfig().config;
    auto store = std::make_unique<TestStore>();
    const int testCount = LoadTesting(*store, TestingFilePath(config, "bench"), {});
    PictureLibrary pictures;
    RunController controller(*store, pictures, config);
    controller.SetTestingName("bench");

    std::unique_ptr<CuttingProxy> proxy;
    std::unique_ptr<Station> station;
    std::mt19937 random(12345);
    std::uniform_int_distribution<long> outage(minOutageMs, maxOutageMs);
    std::vector<double> shown;   // restore to the question shown again
    std::vector<double> resumed; // the proxy's accept to the question shown again
    bool cutPending = false;
    Clock::time_point restoredAt;
    long errors = 0;

    const auto cut = [&] {
        cutPending = true;
        proxy->CutAndRefuse();
        QTimer::singleShot(static_cast<int>(outage(random)), [&] {
            if (!proxy->Restore()) {
                ++errors;
                QCoreApplication::exit(1);
            }
            restoredAt = Clock::now();
        });
    };
    const auto onQuestion = [&] {
        if (static_cast<long>(shown.size()) < cuts && !cutPending)
            QTimer::singleShot(CutAfterMs, cut);
        else
            QTimer::singleShot(0, [&] { station->Answer(); });
    };
    const auto onResumed = [&] {
        shown.push_back(MicrosSince(restoredAt));
        resumed.push_back(MicrosSince(proxy->LastAccepted()));
        cutPending = false;
        if (static_cast<long>(shown.size()) == cuts)
            QCoreApplication::exit(0);
        else
            QTimer::singleShot(0, [&] { station->Answer(); });
    };
    QObject::connect(&controller, &RunController::Happened, [&](const RunEvent& event) {
        if (event.What == RunEvent::Kind::LoadFailed) {
            ++errors;
            QCoreApplication::exit(1);
        } else if (event.What == RunEvent::Kind::PortsOpened) {
            proxy = std::make_unique<CuttingProxy>(controller.DialoguePort());
            station = std::make_unique<Station>(proxy->Port(), onQuestion, onResumed);
            station->Begin();
        }
    });
    QTimer::singleShot(static_cast<int>(options.Number("max-seconds", 900) * 1000), [&] {
        ++errors;
        QCoreApplication::exit(1);
    });
    controller.Start(testCount, false);
    const int exitCode = QCoreApplication::exec();

    const long attempts = station ? station->refusedAttempts : 0;
    errors += station ? station->errors : 0;
    const Percentiles toShown = Summarise(shown);
    const Percentiles toResumed = Summarise(resumed);
    std::printf(
        "mode=reconnect cuts=%zu min_outage_ms=%ld max_outage_ms=%ld shown_p50_ms=%.1f shown_p99_ms=%.1f "
        "resume_p50_ms=%.2f resume_p99_ms=%.2f refused_attempts=%ld errors=%ld finished=%s\n",
        shown.size(), minOutageMs, maxOutageMs, toShown.p50 / 1000, toShown.p99 / 1000, toResumed.p50 / 1000,
        toResumed.p99 / 1000, attempts, errors,
        exitCode == 0 && static_cast<long>(shown.size()) == cuts ? "yes" : "no");
    return exitCode == 0 && errors == 0 ? 0 : 1;
}
