#pragma once

#include <QLabel>
#include <QString>
#include <map>

class QTimer;

namespace client {

/// A message that stands large in the middle of the station's window while the station waits: for
/// the server to be found, for a lost connection to come back, for a reply the server owes, or for the
/// examiner's decision on a name. Each
/// reason is told and ended on its own; the most pressing one told is shown, and none hides it.
class StationNotice : public QLabel {
    Q_OBJECT
  public:
    /// In order of precedence, the most pressing last.
    enum class Reason { Examiner, Reply, Search, Outage };

    explicit StationNotice(QWidget* parent);

    void Tell(Reason reason, const QString& text);
    void End(Reason reason);
    /// A reply is owed, or no longer: "Ждём ответа сервера…" is told once it has been owed for
    /// ReplyDelayMs, so that a reply that comes at once does not make it flash.
    void AwaitReply(bool owed);

    static constexpr int ReplyDelayMs = 400;

  private:
    void ShowMostPressing();

    std::map<Reason, QString> m_told;
    QTimer* m_replyDelay;
};

} // namespace client
