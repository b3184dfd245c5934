// The live view "Ход тестирования" while 2,000 stations take a testing. The stations are those of the
// net tests (stationload.h), in this process on a thread of their own; the main thread runs the server
// and the view. A probe timer of 10 ms tells how late the main thread lets it fire, that is its
// stalls; every refresh of the view is timed, and every event the main thread handles, so that the
// slowest can be named. The same stations take the testing twice: with the window shown, then with
// the same refresh of a bare model and no window.
//   bench_progress [STATIONS [THINK_MS [QUESTIONS]]]   (2000, 500 and 40 unless given)

#include "stationload.h"
#include "workspace.h"

#include "picturelibrary.h"
#include "progresswindow.h"
#include "runcontroller.h"
#include "serverconfig.h"
#include "teststore.h"
#include "uiprompts.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMetaEnum>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int ProbeMs = 10;
constexpr int PassTimeoutMs = 600000;

struct Options {
    int stations = 2000;
    int thinkMs = 500;
    int questions = 40;
};

double Ms(qint64 ns) {
    return static_cast<double>(ns) / 1e6;
}

double Seconds(qint64 ns) {
    return static_cast<double>(ns) / 1e9;
}

/// The processor time the calling thread has used, in the system and out of it: beside the wall time
/// of a step it tells whether the step worked that long or waited for a core.
qint64 ThreadCpuNs() {
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64{now.tv_sec} * 1000000000 + now.tv_nsec;
}

/// One event the event loop delivered, told after it was handled (the receiver may be gone by then).
struct Delivery {
    const QMetaObject* receiverClass;
    QEvent::Type type;
    int timerInterval; // the receiver's when it is a QTimer, else -1
    qint64 ns;         // the handling, with every event sent while it was handled
    qint64 cpuNs;      // the processor time of that
};

/// The application that times each event the event loop delivers.
class TimedApplication : public QApplication {
  public:
    using QApplication::QApplication;

    std::function<void(const Delivery&)> Delivered;

    bool notify(QObject* receiver, QEvent* event) override {
        // The stations' thread delivers its own events.
        if (QThread::currentThread() != thread() || m_depth > 0 || !Delivered)
            return QApplication::notify(receiver, event);
        const auto* timer = qobject_cast<const QTimer*>(receiver);
        Delivery delivery{receiver->metaObject(), event->type(), timer ? timer->interval() : -1, 0, 0};
        ++m_depth;
        QElapsedTimer clock;
        clock.start();
        const qint64 cpu = ThreadCpuNs();
        const bool handled = QApplication::notify(receiver, event);
        delivery.cpuNs = ThreadCpuNs() - cpu;
        delivery.ns = clock.nsecsElapsed();
        --m_depth;
        m_inEventsNs += delivery.ns;
        m_inEventsCpuNs += delivery.cpuNs;
        Delivered(delivery);
        return handled;
    }

    /// The wall and processor time spent handling the events delivered so far.
    qint64 InEventsNs() const { return m_inEventsNs; }
    qint64 InEventsCpuNs() const { return m_inEventsCpuNs; }

  private:
    int m_depth = 0;
    qint64 m_inEventsNs = 0;
    qint64 m_inEventsCpuNs = 0;
};

TimedApplication* g_app = nullptr;

/// The slowest events handled, each with what received it.
class LongestEvents {
  public:
    static constexpr std::size_t Kept = 5;

    void Add(const Delivery& delivery) {
        const double ms = Ms(delivery.ns);
        if (m_events.size() == Kept && ms <= m_events.back().ms)
            return;
        std::string what = std::string(delivery.receiverClass->className()) + ", " +
                           QMetaEnum::fromType<QEvent::Type>().valueToKey(delivery.type);
        if (delivery.timerInterval >= 0)
            what += " (" + std::to_string(delivery.timerInterval) + " ms)";
        m_events.push_back({ms, Ms(delivery.cpuNs), what});
        std::sort(m_events.begin(), m_events.end(), [](const auto& a, const auto& b) { return a.ms > b.ms; });
        if (m_events.size() > Kept)
            m_events.pop_back();
    }

    void Print() const {
        for (const Event& each : m_events)
            std::printf("    %8.2f ms (processor %.2f ms)  %s\n", each.ms, each.cpuMs, each.what.c_str());
    }

  private:
    struct Event {
        double ms;
        double cpuMs;
        std::string what;
    };
    std::vector<Event> m_events;
};

double Percentile(std::vector<double> values, double fraction) {
    if (values.empty())
        return 0;
    const auto at = static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1));
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(at), values.end());
    return values[at];
}

double Maximum(const std::vector<double>& values) {
    return values.empty() ? 0 : *std::max_element(values.begin(), values.end());
}

/// Where the time went while the probe waited its longest, from its arming to its firing: handling
/// events, or between them (the event loop itself; waiting for a core where the processor time is
/// short of the wall time).
struct Stall {
    double lateMs = 0;
    double periodMs = 0;
    double inEventsMs = 0;
    double inEventsCpuMs = 0;
    double cpuMs = 0;
};

struct PassResult {
    std::vector<double> lateAll;    // every firing of the probe, ms
    std::vector<double> lateFull;   // those after the first refresh with a row for every station
    std::vector<double> refresh;    // every refresh with a row for every station, ms
    std::vector<double> refreshCpu; // the processor time of each
    std::vector<double> rowsCpu;    // of those, the processor time of ProgressRows (the bare model only)
    std::vector<double> updateCpu;  // and of the model's Update
    std::vector<double> repaint;    // the window's repaints with a row for every station
    double allAnsweringSeconds = 0;
    double seconds = 0;
    double mainThreadCpuSeconds = 0;
    double stationThreadCpuSeconds = 0;
    int finished = 0;
    std::string fault;
    LongestEvents longest;
    Stall longestStall;
};

/// The stations of a pass on a thread of their own, as a classroom's stations are other machines: the
/// main thread runs the server and the view alone. They join a batch at a time (so that no one step
/// connects them all), every second one resuming, and the same plans make the same stations each pass.
class StationThread {
  public:
    StationThread(quint16 port, const Options& options, std::function<void()> allEnded) {
        m_context.moveToThread(&m_thread);
        m_thread.start();
        QMetaObject::invokeMethod(&m_context, [this, port, options, allEnded] {
            m_cpuAtStart = ThreadCpuNs();
            m_crowd = std::make_unique<StationCrowd>();
            m_joining = std::make_unique<QTimer>();
            m_joining->setInterval(JoinMs);
            QObject::connect(m_joining.get(), &QTimer::timeout, [this, port, options] {
                for (int i = 0; i < StationsPerBatch && m_joined < options.stations; ++i, ++m_joined) {
                    AutoStation::Plan plan{W("Участник ") + std::to_string(m_joined + 1)};
                    plan.ThinkMs = options.thinkMs;
                    plan.Seed = static_cast<unsigned>(m_joined + 1);
                    plan.Resume = m_joined % 2 == 0;
                    m_crowd->Add(port, plan);
                }
                if (m_joined == options.stations)
                    m_joining->stop();
            });
            // Whether every station has ended, looked at a few times a second rather than at each step.
            m_check = std::make_unique<QTimer>();
            m_check->setInterval(100);
            QObject::connect(m_check.get(), &QTimer::timeout, [this, options, allEnded] {
                const auto& stations = m_crowd->Stations();
                if (static_cast<int>(stations.size()) == options.stations &&
                    std::all_of(stations.begin(), stations.end(), [](const auto& s) { return s->Ended(); })) {
                    m_check->stop();
                    allEnded();
                }
            });
            m_joining->start();
            m_check->start();
        });
    }
    StationThread(const StationThread&) = delete;
    StationThread& operator=(const StationThread&) = delete;

    /// Ends the stations and their thread; then tells how many saw their last result, and the first
    /// fault one of them met.
    void Finish(PassResult& result) {
        QMetaObject::invokeMethod(&m_context, [this, &result] {
            for (const auto& station : m_crowd->Stations()) {
                result.finished += station->SawLastResult() ? 1 : 0;
                if (result.fault.empty() && !station->Fault().empty())
                    result.fault = station->Name() + ": " + station->Fault();
            }
            result.stationThreadCpuSeconds = Seconds(ThreadCpuNs() - m_cpuAtStart);
            m_check.reset();
            m_joining.reset();
            m_crowd.reset();
            m_thread.quit();
        });
        m_thread.wait();
    }

  private:
    static constexpr int JoinMs = 20;
    static constexpr int StationsPerBatch = 50;

    QThread m_thread;
    QObject m_context;
    // Made, used and destroyed on the thread.
    std::unique_ptr<StationCrowd> m_crowd;
    std::unique_ptr<QTimer> m_joining;
    std::unique_ptr<QTimer> m_check;
    int m_joined = 0;
    qint64 m_cpuAtStart = 0;
};

/// One pass: a run of a test of `questions` choice questions over a fresh workspace, until every
/// station has ended.
PassResult RunPass(const Options& options, bool window) {
    PassResult result;
    Workspace ws;
    const QString previousDir = QDir::currentPath();
    QDir::setCurrent(ws.Path());
    ServerConfig config;
    config.Key = FixtureKey();
    config.DialoguePort = 0;
    config.PicturePort = 0;
    // Every station comes from the loopback address.
    config.NamelessPerHost = options.stations;
    auto store = std::make_unique<TestStore>();
    (*store)[1].TestPath =
        WriteTestFile(ws.Dir(), "Tests/long.tst", Workspace::ChoiceLines("Длинный", options.questions));
    (*store)[1].ChosenSetting = 1;
    PictureLibrary pictures;
    RunController run(*store, pictures, config);
    run.SetTestingName("progress");
    {
        QEventLoop loading;
        QObject::connect(&run, &RunController::Happened, &loading, [&](const RunEvent& event) {
            if (event.What == RunEvent::Kind::LoadFailed)
                result.fault = event.Text.Utf8();
            if (event.What == RunEvent::Kind::LoadFailed || event.What == RunEvent::Kind::PortsOpened)
                loading.quit();
        });
        run.Start(1, true);
        loading.exec();
    }
    if (!result.fault.empty())
        return result;

    bool full = false;
    qint64 lastRefreshAt = -1;
    QElapsedTimer clock;
    clock.start();
    // After each refresh: whether every station has its row, and whether all are answering at once.
    const auto refreshed = [&](const ProgressModel& model, qint64 ns, qint64 cpuNs) {
        full = full || model.rowCount() == options.stations;
        if (!full)
            return;
        result.refresh.push_back(Ms(ns));
        result.refreshCpu.push_back(Ms(cpuNs));
        int answering = 0;
        for (int row = 0; row < model.rowCount(); ++row)
            answering += model.Row(row).State == ExamineeState::Answering ? 1 : 0;
        const qint64 now = clock.nsecsElapsed();
        if (answering == options.stations && lastRefreshAt >= 0)
            result.allAnsweringSeconds += Seconds(now - lastRefreshAt);
        lastRefreshAt = now;
    };

    WidgetPrompts prompts(nullptr);
    std::unique_ptr<TProgressWindow> shown;
    ProgressModel bare;
    QTimer bareRefresh;
    if (window) {
        shown = std::make_unique<TProgressWindow>(run, &prompts);
        shown->show();
    } else {
        bareRefresh.setInterval(TProgressWindow::RefreshMs);
        QObject::connect(&bareRefresh, &QTimer::timeout, [&] {
            QElapsedTimer timed;
            timed.start();
            const qint64 cpu = ThreadCpuNs();
            std::vector<ExamineeRow> rows = run.ProgressRows();
            const qint64 rowsCpu = ThreadCpuNs();
            bare.Update(std::move(rows), QDateTime::currentMSecsSinceEpoch());
            const qint64 updateCpu = ThreadCpuNs();
            refreshed(bare, timed.nsecsElapsed(), updateCpu - cpu);
            if (full) {
                result.rowsCpu.push_back(Ms(rowsCpu - cpu));
                result.updateCpu.push_back(Ms(updateCpu - rowsCpu));
            }
        });
        bareRefresh.start();
    }
    g_app->Delivered = [&](const Delivery& delivery) {
        result.longest.Add(delivery);
        if (!shown)
            return;
        // The window's own refresh: the one QTimer of its interval.
        if (delivery.type == QEvent::Timer && delivery.timerInterval == TProgressWindow::RefreshMs)
            refreshed(shown->Model(), delivery.ns, delivery.cpuNs);
        if (full && delivery.type == QEvent::UpdateRequest &&
            delivery.receiverClass == &TProgressWindow::staticMetaObject)
            result.repaint.push_back(Ms(delivery.ns));
    };

    QTimer probe;
    probe.setSingleShot(true);
    probe.setTimerType(Qt::PreciseTimer);
    qint64 armedAt = 0;
    qint64 armedInEvents = 0;
    qint64 armedInEventsCpu = 0;
    qint64 armedCpu = 0;
    const auto arm = [&] {
        armedAt = clock.nsecsElapsed();
        armedInEvents = g_app->InEventsNs();
        armedInEventsCpu = g_app->InEventsCpuNs();
        armedCpu = ThreadCpuNs();
        probe.start(ProbeMs);
    };
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const qint64 period = clock.nsecsElapsed() - armedAt;
        const double late = Ms(period - qint64{ProbeMs} * 1000000);
        result.lateAll.push_back(late);
        if (full)
            result.lateFull.push_back(late);
        if (late > result.longestStall.lateMs)
            result.longestStall = {late, Ms(period), Ms(g_app->InEventsNs() - armedInEvents),
                                   Ms(g_app->InEventsCpuNs() - armedInEventsCpu),
                                   Ms(ThreadCpuNs() - armedCpu)};
        arm();
    });

    QEventLoop running;
    QTimer::singleShot(PassTimeoutMs, &running, [&] {
        result.fault = "not every station ended in time";
        running.quit();
    });
    const qint64 start = clock.nsecsElapsed();
    const qint64 cpuAtStart = ThreadCpuNs();
    arm();
    StationThread stations(run.DialoguePort(), options,
                           [&running] { QMetaObject::invokeMethod(&running, &QEventLoop::quit); });
    running.exec();
    result.seconds = Seconds(clock.nsecsElapsed() - start);
    result.mainThreadCpuSeconds = Seconds(ThreadCpuNs() - cpuAtStart);
    probe.stop();
    g_app->Delivered = nullptr;

    stations.Finish(result);
    shown.reset();
    run.End();
    QDir::setCurrent(previousDir);
    return result;
}

void PrintPass(const char* title, const PassResult& pass) {
    std::printf("%s: %.1f s, the main thread busy %.0f %% of it, the stations' %.0f %%; %d finished, every "
                "station answering at once for %.1f s\n",
                title, pass.seconds, 100 * pass.mainThreadCpuSeconds / pass.seconds,
                100 * pass.stationThreadCpuSeconds / pass.seconds, pass.finished, pass.allAnsweringSeconds);
    const Stall& stall = pass.longestStall;
    std::printf(
        "  longest stall %.2f ms: of the %.2f ms from arming the probe to its firing, %.2f ms handling "
        "events (processor %.2f ms), %.2f ms between them (processor %.2f ms)\n",
        stall.lateMs, stall.periodMs, stall.inEventsMs, stall.inEventsCpuMs,
        stall.periodMs - stall.inEventsMs, stall.cpuMs - stall.inEventsCpuMs);
    std::printf("  longest events:\n");
    pass.longest.Print();
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TimedApplication app(argc, argv);
    g_app = &app;
    Options options;
    if (argc > 1)
        options.stations = std::atoi(argv[1]);
    if (argc > 2)
        options.thinkMs = std::atoi(argv[2]);
    if (argc > 3)
        options.questions = std::atoi(argv[3]);
    if (options.stations < 1 || options.thinkMs < 0 || options.questions < 1) {
        std::fprintf(stderr, "usage: bench_progress [STATIONS [THINK_MS [QUESTIONS]]]\n");
        return 2;
    }
    // Each station costs two descriptors in this process: its own end and the server's.
    if (!RaiseDescriptorLimit(static_cast<rlim_t>(2 * options.stations + 256))) {
        std::fprintf(stderr, "the hard limit of open files (ulimit -Hn) is below %d\n",
                     2 * options.stations + 256);
        return 1;
    }
    std::printf("%d stations (every second one resuming), think time 0-%d ms, %d questions\n",
                options.stations, options.thinkMs, options.questions);

    const PassResult open = RunPass(options, true);
    PrintPass("window open", open);
    const PassResult closed = RunPass(options, false);
    PrintPass("no window", closed);
    for (const PassResult* pass : {&open, &closed}) {
        if (!pass->fault.empty() || pass->finished != options.stations || pass->refresh.empty()) {
            std::fprintf(stderr, "the pass went wrong: %s (%d finished, %zu refreshes)\n",
                         pass->fault.c_str(), pass->finished, pass->refresh.size());
            return 1;
        }
    }

    const auto row = [](const char* what, const std::string& open, const std::string& closed) {
        std::printf("| %s | %s | %s |\n", what, open.c_str(), closed.c_str());
    };
    const auto ms = [](double value) {
        char text[32];
        std::snprintf(text, sizeof text, "%.2f ms", value);
        return std::string(text);
    };
    const auto late = [&](const PassResult& pass) {
        return ms(Maximum(pass.lateFull)) + ", " + ms(Percentile(pass.lateFull, 0.99)) + ", " +
               ms(Percentile(pass.lateFull, 0.5));
    };
    std::printf("\n| %d stations | window open | no window |\n|---|---|---|\n", options.stations);
    row("longest stall, first station to last", ms(Maximum(open.lateAll)), ms(Maximum(closed.lateAll)));
    row("lateness with every row there: max, p99, p50", late(open), late(closed));
    row("Refresh, median (processor)",
        ms(Percentile(open.refresh, 0.5)) + " (" + ms(Percentile(open.refreshCpu, 0.5)) + ")",
        ms(Percentile(closed.refresh, 0.5)) + " (" + ms(Percentile(closed.refreshCpu, 0.5)) + ")");
    row("Refresh, longest", ms(Maximum(open.refresh)), ms(Maximum(closed.refresh)));
    row("ProgressRows, Update: processor medians", "",
        ms(Percentile(closed.rowsCpu, 0.5)) + ", " + ms(Percentile(closed.updateCpu, 0.5)));
    row("repaint of the window: median, longest",
        ms(Percentile(open.repaint, 0.5)) + ", " + ms(Maximum(open.repaint)), "");
    std::printf("\nrefreshes with every row there: %zu and %zu\n", open.refresh.size(),
                closed.refresh.size());
    return 0;
}
