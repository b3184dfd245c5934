#include "stopsources.h"

#include "cp1251.h"
#include "settingline.h"
#include "terminal.h"

#include <QCoreApplication>

#include <csignal>
#include <cstdio>

#ifdef Q_OS_WIN
#include <QPointer>

#include <thread>
#else
#include <QSocketNotifier>
#include <fcntl.h>
#include <unistd.h>
#endif

void StopSources::TakeInput(const char* data, std::size_t size) {
    m_input.append(data, size);
    std::size_t lf;
    while ((lf = m_input.find('\n')) != std::string::npos) {
        const std::string line = TrimBlanks(m_input.substr(0, lf));
        m_input.erase(0, lf + 1);
        const QString text = QString::fromLocal8Bit(line);
        const QString verb = text.section(QLatin1Char(' '), 0, 0);
        const QString name = text.section(QLatin1Char(' '), 1).trimmed();
        if (line == "stop")
            Q_EMIT StopRequested();
        else if ((verb == QLatin1String("allow") || verb == QLatin1String("deny")) && !name.isEmpty())
            Q_EMIT ResumeAnswered(QStringToCp1251(name), verb == QLatin1String("allow"));
        else if (!line.empty())
            PrintErr(QString::fromUtf8("Неизвестная команда «%1»; для остановки введите stop, на просьбу "
                                       "продолжить тестирование — allow ИМЯ или deny ИМЯ")
                         .arg(text));
    }
    // A line without its end is kept only up to a sane length.
    if (m_input.size() > 4096)
        m_input.clear();
}

#ifdef Q_OS_WIN

std::atomic<int> StopSources::s_signals{0};

void StopSources::OnSignal(int signal) {
    ++s_signals;
    std::signal(signal, &StopSources::OnSignal);
}

StopSources::StopSources() {
    std::signal(SIGINT, &StopSources::OnSignal);
    std::signal(SIGTERM, &StopSources::OnSignal);
    // The handler may only touch an atomic; the main thread looks at it.
    m_signalPoll.setInterval(200);
    connect(&m_signalPoll, &QTimer::timeout, this, [this] {
        for (const int seen = s_signals.load(); m_seenSignals < seen; ++m_seenSignals)
            Q_EMIT StopRequested();
    });
    m_signalPoll.start();
    // A console handle cannot be watched by the event loop: a thread of its own reads it and hands
    // each piece to the main thread. It is left blocked in its read when the program ends.
    QPointer<StopSources> self(this);
    std::thread([self] {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, stdin)) {
            const std::string piece(buffer);
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [self, piece] {
                    if (self)
                        self->TakeInput(piece.data(), piece.size());
                },
                Qt::QueuedConnection);
        }
    }).detach();
}

StopSources::~StopSources() {
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
}

#else

int StopSources::s_pipe[2] = {-1, -1};

void StopSources::OnSignal(int) {
    // Only async-signal-safe work here: one byte into the pipe wakes the event loop.
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(s_pipe[1], &byte, 1);
}

StopSources::StopSources() {
    if (::pipe(s_pipe) == 0) {
        ::fcntl(s_pipe[0], F_SETFL, O_NONBLOCK);
        ::fcntl(s_pipe[1], F_SETFL, O_NONBLOCK);
        m_signalNotifier = std::make_unique<QSocketNotifier>(s_pipe[0], QSocketNotifier::Read);
        connect(m_signalNotifier.get(), &QSocketNotifier::activated, this, [this] {
            char bytes[16];
            ssize_t got;
            while ((got = ::read(s_pipe[0], bytes, sizeof bytes)) > 0) {
                for (ssize_t i = 0; i < got; ++i)
                    Q_EMIT StopRequested();
            }
        });
        struct sigaction action = {};
        action.sa_handler = &StopSources::OnSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        sigaction(SIGINT, &action, nullptr);
        sigaction(SIGTERM, &action, nullptr);
    } else {
        PrintErr(QString::fromUtf8("Сигналы остановки не отслеживаются; для остановки введите stop"));
    }
    m_stdinNotifier = std::make_unique<QSocketNotifier>(STDIN_FILENO, QSocketNotifier::Read);
    connect(m_stdinNotifier.get(), &QSocketNotifier::activated, this, &StopSources::ReadStdin);
}

StopSources::~StopSources() {
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    m_signalNotifier.reset();
    for (int& fd : s_pipe) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
}

void StopSources::ReadStdin() {
    char buffer[512];
    const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (got > 0) {
        TakeInput(buffer, static_cast<std::size_t>(got));
        return;
    }
    // End of input (or no usable input): only the signals are left to stop the run.
    m_stdinNotifier->setEnabled(false);
}

#endif
