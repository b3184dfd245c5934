#pragma once

#include "discovery.h"

#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QTimer>

#include <vector>

class QUdpSocket;

namespace client {

/// Looks for the servers of the local network that run a testing (docs/protocol.md): asks every
/// second on the discovery port of the station's dialogue port, broadcast and to the multicast group,
/// and gathers the offers of a round. A round that brought offers ends the search with Found; one
/// that brought none says so with NoneFound, and the search goes on.
class ServerFinder : public QObject {
    Q_OBJECT
  public:
    explicit ServerFinder(QObject* parent = nullptr);
    ~ServerFinder() override;

    /// Starts a search for the servers of this dialogue port; a search under way starts again.
    void Start(quint16 dialoguePort);
    void Stop();
    bool Searching() const;

    /// Where the queries go instead of the local network's broadcast and group addresses, and the port
    /// they go to (tests: a loopback address and a port of their own; 0 keeps the discovery port).
    void SetTargets(const QList<QHostAddress>& addresses, quint16 port = 0);
    /// How long a round gathers offers (3000 ms) and the pause between its queries (1000 ms).
    void SetTimings(int roundMs, int queryMs);

  Q_SIGNALS:
    /// The offers of the round, one per server (its address filled in), in the order they came.
    void Found(const std::vector<DiscoveryOffer>& offers);
    void NoneFound();

  private:
    void Ask();
    void Gather();
    void EndRound();

    QUdpSocket* m_socket = nullptr;
    QTimer m_query;
    QTimer m_round;
    quint16 m_port = 0;
    QList<QHostAddress> m_targets;
    quint16 m_targetPort = 0;
    std::vector<DiscoveryOffer> m_offers;
};

} // namespace client
