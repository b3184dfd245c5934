#pragma once

#include <QAbstractEventDispatcher>

#include <memory>

/// The event dispatcher of `server run`'s main thread on Linux: it waits with epoll, which reports the
/// sockets that are ready, where Qt's own dispatchers hand every watched socket to poll at each turn of
/// the loop (and glib's walks every one again when a notifier is switched), a cost that grows with the
/// stations connected. The socket notifiers are activated as Qt's own dispatcher activates them (a hang-up
/// or an error wakes every notifier of the socket); a descriptor epoll does not take (a regular file or
/// /dev/null as the input) is ready at every turn, as poll finds it. Timers are kept in a list looked
/// through at each turn: a run keeps a few. Other systems, and the console with its window, keep Qt's.
class EpollEventDispatcher : public QAbstractEventDispatcher {
    Q_OBJECT
  public:
    explicit EpollEventDispatcher(QObject* parent = nullptr);
    ~EpollEventDispatcher() override;

    bool processEvents(QEventLoop::ProcessEventsFlags flags) override;

    void registerSocketNotifier(QSocketNotifier* notifier) override;
    void unregisterSocketNotifier(QSocketNotifier* notifier) override;

    void registerTimer(int timerId, qint64 interval, Qt::TimerType timerType, QObject* object) override;
    bool unregisterTimer(int timerId) override;
    bool unregisterTimers(QObject* object) override;
    QList<TimerInfo> registeredTimers(QObject* object) const override;
    int remainingTime(int timerId) override;

    void wakeUp() override;
    void interrupt() override;

  private:
    struct Private;
    std::unique_ptr<Private> d;
};
