#pragma once

#include <QObject>
#include <QTimer>

#include <memory>
#ifdef Q_OS_WIN
#include <atomic>
#endif
#include <string>

#ifndef Q_OS_WIN
class QSocketNotifier;
#endif

/// Turns standard input lines "stop", SIGINT and SIGTERM into stop requests on the main thread, and the
/// lines "allow NAME" and "deny NAME" into the examiner's answers to a station's request to go on
/// with the testing of a suspended examinee (NAME in the terminal's encoding).
class StopSources : public QObject {
    Q_OBJECT
  public:
    StopSources();
    ~StopSources() override;

  Q_SIGNALS:
    void StopRequested();
    /// name: Windows-1251 bytes.
    void ResumeAnswered(const std::string& name, bool allow);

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
