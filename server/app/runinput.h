#pragma once

#include <QObject>
#include <QTimer>

#include <memory>
#include <optional>
#ifdef Q_OS_WIN
#include <atomic>
#endif
#include <string>

#ifndef Q_OS_WIN
class QSocketNotifier;
#endif

/// A line of the headless run's standard input: "stop", "pause", "continue", or an action on the
/// examinee NAME (written as it is, blanks and all): "allow NAME", "deny NAME" (a station's request to
/// go on with a suspended examinee's testing), "finish NAME", "disconnect NAME", "extend NAME MINUTES".
struct RunCommand {
    enum class Kind { Stop, Pause, Continue, Allow, Deny, Finish, Disconnect, Extend };
    Kind What = Kind::Stop;
    std::string Name; // Windows-1251
    int Minutes = 0;
};

/// The command of a line in the terminal's encoding; nothing when it is none (the caller says so).
std::optional<RunCommand> ParseRunCommand(const QString& line);

/// Turns standard input lines into commands, and SIGINT and SIGTERM into stop commands, on the main
/// thread.
class RunInput : public QObject {
    Q_OBJECT
  public:
    RunInput();
    ~RunInput() override;

  Q_SIGNALS:
    void CommandGiven(const RunCommand& command);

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
    std::string m_input;
};
