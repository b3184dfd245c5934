#pragma once

#include <QObject>
#include <QTimer>

namespace client {

class DialogueSocket;
class StationDialogue;

/// Says on the dialogue connection every few seconds that the station is alive, whenever the dialogue
/// has a line for it (a question shown to a server of the extension): the live view then tells a dead
/// link from an examinee who is thinking.
class StationAlive : public QObject {
  public:
    StationAlive(const StationDialogue& dialogue, DialogueSocket& socket, QObject* parent);

  private:
    QTimer m_timer;
};

} // namespace client
