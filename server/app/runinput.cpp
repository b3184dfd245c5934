/*
 * Turns the headless run's standard input and stop signals into RunCommand values delivered on the
 * main thread. ParseRunCommand matches the first word against the Verbs table and reads an
 * examinee name or #N number and, for extend, the minutes. InputLines cuts arriving bytes at LF
 * and drops over-long lines whole; RunInput::TakeInput feeds it and emits CommandGiven or
 * LineRefused for each line. On Windows a detached thread reads stdin and a timer polls a signal
 * counter; elsewhere a self-pipe and two socket notifiers wake the event loop. Each signal becomes
 * a default RunCommand, whose kind is Stop.
 */
#include "runinput.h"

#include "cp1251.h"
#include "settingline.h"
#include "terminal.h"

#include <QCoreApplication>

#include <csignal>
#include <cstdio>
#include <utility>

#ifdef Q_OS_WIN
#include <QPointer>

#include <thread>
#else
#include <QSocketNotifier>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

// OnExaminee says whether the word needs an examinee after it; ParseRunCommand and CommandWord
// both read the same table.
struct Verb {
    const char* Word;
    RunCommand::Kind Kind;
    bool OnExaminee;
};
constexpr Verb Verbs[] = {{"stop", RunCommand::Kind::Stop, false},
                          {"pause", RunCommand::Kind::Pause, false},
                          {"continue", RunCommand::Kind::Continue, false},
                          {"allow", RunCommand::Kind::Allow, true},
                          {"deny", RunCommand::Kind::Deny, true},
                          {"finish", RunCommand::Kind::Finish, true},
                          {"disconnect", RunCommand::Kind::Disconnect, true},
                          {"extend", RunCommand::Kind::Extend, true}};

} // namespace

// Linear search of Verbs; a kind absent from the table gives an empty string.
const char* CommandWord(RunCommand::Kind kind) {
    for (const Verb& verb : Verbs) {
        if (verb.Kind == kind)
            return verb.Word;
    }
    return "";
}

std::optional<RunCommand> ParseRunCommand(const QString& line) {
    const QString text = line.trimmed();
    // The name is everything after the first space, trimmed, so "allow  Student 5" yields "Student
    // 5".
    const QString word = text.section(QLatin1Char(' '), 0, 0);
    QString name = text.section(QLatin1Char(' '), 1).trimmed();
    for (const Verb& verb : Verbs) {
        if (word != QLatin1String(verb.Word))
            continue;
        // Stop, pause and continue take nothing after the word: "stop now" is no command.
        if (!verb.OnExaminee)
            return name.isEmpty() ? std::optional(RunCommand{verb.Kind, {}, 0, {}}) : std::nullopt;
        int minutes = 0;
        if (verb.Kind == RunCommand::Kind::Extend) {
            // The minutes are the last word: the name before them may hold blanks.
            bool number = false;
            // For "extend #4 15" the last word 15 is the minutes and "#4" stays as the name;
            // "extend 15" leaves an empty name and is refused below.
            minutes = name.section(QLatin1Char(' '), -1).toInt(&number);
            name = name.section(QLatin1Char(' '), 0, -2).trimmed();
            // A non-number such as "ten", or minutes outside 1..600, refuses the line.
            if (!number || minutes < 1 || minutes > 600)
                return std::nullopt;
        }
        if (name.isEmpty())
            return std::nullopt;
        // "#N" is the examinee numbered N: it tells namesakes apart and names with blanks around them.
        bool numbered = false;
        // Only '#' followed by a digit is tried as a number: "#12" gives 12, while "#0", "#12a"
        // and "#" stay names looked up as they stand.
        const unsigned long long id = name.size() > 1 && name[0] == QLatin1Char('#') && name[1].isDigit()
                                          ? name.mid(1).toULongLong(&numbered)
                                          : 0;
        if (numbered && id > 0)
            return RunCommand{verb.Kind, {}, minutes, id};
        return RunCommand{verb.Kind, QStringToCp1251(name), minutes, {}};
    }
    return std::nullopt;
}

// Bytes after the last LF wait in m_pending for the next call, so a line split across reads is
// joined; e.g. 5000 bytes and then an LF, in any number of pieces, give a single Dropped line and
// reset the state.
std::vector<InputLines::Line> InputLines::Take(std::string_view bytes) {
    std::vector<Line> lines;
    while (!bytes.empty()) {
        const std::size_t lf = bytes.find('\n');
        const std::string_view piece = bytes.substr(0, lf);
        if (!m_dropping)
            m_pending.append(piece);
        // Checked on every piece, so a line of 4096 bytes is kept and one of 4097 is dropped,
        // whether or not its LF is in this chunk.
        if (m_pending.size() > Limit) {
            m_pending.clear();
            m_dropping = true;
        }
        if (lf == std::string_view::npos)
            break;
        // std::exchange hands the line over and leaves m_pending empty for the next one; the LF
        // itself never enters Bytes.
        lines.push_back(m_dropping ? Line{{}, true} : Line{std::exchange(m_pending, {}), false});
        m_dropping = false;
        bytes.remove_prefix(lf + 1);
    }
    return lines;
}

void RunInput::TakeInput(const char* data, std::size_t size) {
    for (const InputLines::Line& taken : m_input.Take(std::string_view(data, size))) {
        if (taken.Dropped) {
            Q_EMIT LineRefused(QString::fromUtf8("Строка длиннее %1 байт пропущена").arg(InputLines::Limit));
            continue;
        }
        // Lines that are blank after trimming are skipped without a message.
        const std::string line = TrimBlanks(taken.Bytes);
        if (line.empty())
            continue;
        // Decoded in the local 8-bit encoding, the terminal's encoding that ParseRunCommand is
        // documented to take.
        const QString text = QString::fromLocal8Bit(line);
        if (const std::optional<RunCommand> command = ParseRunCommand(text))
            Q_EMIT CommandGiven(*command);
        else
            Q_EMIT LineRefused(
                QString::fromUtf8("Неизвестная команда «%1»; команды: stop, pause, continue, "
                                  "allow ИМЯ, deny ИМЯ, finish ИМЯ, disconnect ИМЯ, extend ИМЯ "
                                  "МИНУТЫ (1..600); вместо ИМЕНИ — #N, номер участника")
                    .arg(text));
    }
}

#ifdef Q_OS_WIN

std::atomic<int> RunInput::s_signals{0};

void RunInput::OnSignal(int signal) {
    ++s_signals;
    // Reinstalled on each delivery, since std::signal may reset the handler to the default after
    // one signal and a second Ctrl+C would then end the process.
    std::signal(signal, &RunInput::OnSignal);
}

RunInput::RunInput() {
    std::signal(SIGINT, &RunInput::OnSignal);
    std::signal(SIGTERM, &RunInput::OnSignal);
    // The handler may only touch an atomic; the main thread looks at it.
    m_signalPoll.setInterval(200);
    connect(&m_signalPoll, &QTimer::timeout, this, [this] {
        // One stop for each signal counted since the last poll, so two quick signals still give
        // two commands, at most about 200 ms late.
        for (const int seen = s_signals.load(); m_seenSignals < seen; ++m_seenSignals)
            Q_EMIT CommandGiven(RunCommand{});
    });
    m_signalPoll.start();
    // A console handle cannot be watched by the event loop: a thread of its own reads it and hands
    // each piece to the main thread. It is left blocked in its read when the program ends.
    QPointer<RunInput> self(this);
    // The thread holds only a QPointer, checked by the queued lambda on the main thread, so input
    // arriving after the RunInput is destroyed is dropped.
    std::thread([self] {
        char buffer[256];
        // fgets gives at most 255 bytes per piece, so long lines arrive in parts that InputLines
        // joins; the loop ends at end of input or an error.
        while (std::fgets(buffer, sizeof buffer, stdin)) {
            // Built from a C string, so the piece stops at the first NUL byte.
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

RunInput::~RunInput() {
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
}

#else

// Static because the signal handler can reach only static state; -1 marks an end as closed.
int RunInput::s_pipe[2] = {-1, -1};

void RunInput::OnSignal(int) {
    // Only async-signal-safe work here: one byte into the pipe wakes the event loop.
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(s_pipe[1], &byte, 1);
}

RunInput::RunInput() {
    if (::pipe(s_pipe) == 0) {
        ::fcntl(s_pipe[0], F_SETFL, O_NONBLOCK);
        ::fcntl(s_pipe[1], F_SETFL, O_NONBLOCK);
        m_signalNotifier = std::make_unique<QSocketNotifier>(s_pipe[0], QSocketNotifier::Read);
        connect(m_signalNotifier.get(), &QSocketNotifier::activated, this, [this] {
            char bytes[16];
            ssize_t got;
            // Drains every pending byte in one activation; each byte is one signal and becomes one
            // stop.
            while ((got = ::read(s_pipe[0], bytes, sizeof bytes)) > 0) {
                for (ssize_t i = 0; i < got; ++i)
                    Q_EMIT CommandGiven(RunCommand{});
            }
        });
        struct sigaction action = {};
        action.sa_handler = &RunInput::OnSignal;
        sigemptyset(&action.sa_mask);
        // SA_RESTART makes system calls interrupted by the signal resume instead of failing.
        action.sa_flags = SA_RESTART;
        sigaction(SIGINT, &action, nullptr);
        sigaction(SIGTERM, &action, nullptr);
    } else {
        // Without a pipe no handler is installed, so SIGINT and SIGTERM keep their default action.
        PrintErr(QString::fromUtf8("Сигналы остановки не отслеживаются; для остановки введите stop"));
    }
    m_stdinNotifier = std::make_unique<QSocketNotifier>(STDIN_FILENO, QSocketNotifier::Read);
    connect(m_stdinNotifier.get(), &QSocketNotifier::activated, this, &RunInput::ReadStdin);
}

RunInput::~RunInput() {
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    // The notifier is destroyed before the pipe is closed, so it never watches a closed
    // descriptor.
    m_signalNotifier.reset();
    for (int& fd : s_pipe) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
}

void RunInput::ReadStdin() {
    char buffer[512];
    // One read per activation; the notifier fires again while more input is waiting.
    const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (got > 0) {
        TakeInput(buffer, static_cast<std::size_t>(got));
        return;
    }
    // End of input (or no usable input): only the signals are left to stop the run.
    m_stdinNotifier->setEnabled(false);
}

#endif
