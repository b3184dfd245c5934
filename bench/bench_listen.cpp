// From a run's start to its ports listening, for the benchmark's testing (two tests of 25 questions
// and two pictures, a load of a few milliseconds): the console's run, which sees the loader's end at
// its 500 ms poll, beside `server run`'s, which opens the ports as soon as the loader ends.
//
//   bench_listen [--rounds R]
//
// Prints one line of name=value pairs per way of opening.

#include "benchsupport.h"

#include "picturelibrary.h"
#include "runcontroller.h"
#include "serverconfig.h"
#include "testing.h"
#include "teststore.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>
#include <vector>

namespace {

// Milliseconds from Start to PortsOpened, or a negative number when the run did not start.
double StartToListening(const ServerConfig& config, TestStore& store, int testCount, bool onceLoaded) {
    PictureLibrary pictures;
    RunController controller(store, pictures, config);
    controller.SetTestingName("bench");
    if (onceLoaded)
        controller.OpenPortsOnceLoaded();
    double ms = -1;
    Clock::time_point start;
    QObject::connect(&controller, &RunController::Happened, [&](const RunEvent& event) {
        if (event.What == RunEvent::Kind::PortsOpened)
            ms = MicrosSince(start) / 1000;
        if (event.What == RunEvent::Kind::PortsOpened || event.What == RunEvent::Kind::LoadFailed)
            QCoreApplication::exit(0);
    });
    start = Clock::now();
    controller.Start(testCount, false);
    QCoreApplication::exec();
    controller.End();
    return ms;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const Options options = ParseOptions(argc, argv, 1, {});
    const long rounds = options.Number("rounds", 10);

    const QTemporaryDir dir(QDir::currentPath() + QStringLiteral("/bench_listen-XXXXXX"));
    MakeBenchWorkspace(dir.path().toStdString());
    QDir::setCurrent(dir.path());
    const ServerConfig config = ReadCommandConfig().config;
    auto store = std::make_unique<TestStore>();
    const int testCount = LoadTesting(*store, TestingFilePath(config, "bench"), {});

    int failures = 0;
    for (const bool onceLoaded : {false, true}) {
        std::vector<double> micros;
        for (long round = 0; round < rounds; ++round) {
            const double ms = StartToListening(config, *store, testCount, onceLoaded);
            if (ms < 0)
                ++failures;
            else
                micros.push_back(ms * 1000);
        }
        const Percentiles p = Summarise(micros);
        std::printf("mode=listen opening=%s rounds=%zu start_to_listening_p50_ms=%.1f max_ms=%.1f\n",
                    onceLoaded ? "once-loaded" : "poll", micros.size(), p.p50 / 1000, p.max / 1000);
    }
    return failures == 0 ? 0 : 1;
}
