#pragma once

#include <QObject>
#include <QTimer>

#include <memory>
#include <optional>
#ifdef Q_OS_WIN
#include <atomic>
#endif
#include <string>
#include <string_view>
#include <vector>

#ifndef Q_OS_WIN
class QSocketNotifier;
#endif

/// A line of the headless run's standard input: "stop", "pause", "continue", or an action on an
/// examinee, named as it is (blanks and all) or by its number "#N" (the "id" of its events): "allow
/// NAME", "deny NAME" (a station's request to go on with a suspended examinee's testing), "finish
/// NAME", "disconnect NAME", "extend NAME MINUTES".
struct RunCommand {
    enum class Kind { Stop, Pause, Continue, Allow, Deny, Finish, Disconnect, Extend };
    Kind What = Kind::Stop;
    std::string Name; // Windows-1251; empty when the examinee is given by its number
    int Minutes = 0;
    std::optional<unsigned long long> Number;
};

/// The word of a command: "stop", "extend", ...
const char* CommandWord(RunCommand::Kind kind);

/// The command of a line in the terminal's encoding; nothing when it is none (the caller says so).
std::optional<RunCommand> ParseRunCommand(const QString& line);

/// Standard input cut into lines at LF. A line longer than the limit is dropped whole, up to its LF,
/// however it arrives: its tail is never read as a line of its own.
class InputLines {
  public:
    static constexpr std::size_t Limit = 4096;
    struct Line {
        std::string Bytes; // empty when Dropped
        bool Dropped = false;
    };
    std::vector<Line> Take(std::string_view bytes);

  private:
    std::string m_pending;
    bool m_dropping = false; // within a line already over the limit
};

/// Turns standard input lines into commands, and SIGINT and SIGTERM into stop commands, on the main
/// thread.
class RunInput : public QObject {
    Q_OBJECT
  public:
    RunInput();
    ~RunInput() override;

  Q_SIGNALS:
    void CommandGiven(const RunCommand& command);
    /// A line that is no command: why, for the one who typed it.
    void LineRefused(const QString& why);

  private:
    static void OnSignal(int signal);
#ifdef Q_OS_WIN
    static std::atomic<int> s_signals;
    QTimer m_signalPoll;
    int m_seenSignals = 0;
#else
    void ReadStdin();
    static int s_pipe[2];
    std::unique_ptr<QSocketNotifier> m_signalNotifier;
    std::unique_ptr<QSocketNotifier> m_stdinNotifier;
#endif
    void TakeInput(const char* data, std::size_t size);
    InputLines m_input;
};
