/*
 * From construction on, every WireResume::AliveIntervalMs, sends the dialogue's alive line on the
 * socket, and sends nothing while that line is empty.
 */
#include "stationalive.h"

#include "dialoguesocket.h"
#include "stationdialogue.h"
#include "wirecontract.h"

namespace client {

StationAlive::StationAlive(const StationDialogue& dialogue, DialogueSocket& socket, QObject* parent)
    : QObject(parent) {
    m_timer.setInterval(WireResume::AliveIntervalMs);
    // The lambda holds references, so dialogue and socket must outlive this object.
    connect(&m_timer, &QTimer::timeout, this, [&dialogue, &socket] {
        if (const std::string line = dialogue.AliveLine(); !line.empty())
            socket.Send(line);
    });
    m_timer.start();
}

} // namespace client
