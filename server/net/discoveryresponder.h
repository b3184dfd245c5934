#pragma once

#include "discovery.h"
#include "queryrate.h"

#include <QHostAddress>
#include <QObject>
#include <QString>

class QUdpSocket;

/// Answers the stations that look for a server (docs/protocol.md) with the offer of the run: on the
/// discovery port, to broadcasts and to the multicast group on every interface that takes it. Only a
/// sender on a network of this computer's interfaces is answered, and a few times a second at most: an
/// offer is longer than a query, so a forged sender would have it sent elsewhere, multiplied. Runs on
/// the thread that owns it, between Start and Stop.
class DiscoveryResponder : public QObject {
  public:
    explicit DiscoveryResponder(QObject* parent = nullptr);
    ~DiscoveryResponder() override;

    /// Answers every query on the port with the offer, its address filled in per station. False, with
    /// the reason in error, when the port cannot be taken.
    bool Start(const DiscoveryOffer& offer, quint16 port, QString& error);
    /// The address the next Start binds: every IPv4 interface with the group (the default), or only
    /// this one, without the group.
    void SetAddress(const QHostAddress& address) { m_address = address; }
    void Stop();
    /// The port answered on; 0 while stopped.
    quint16 Port() const;

  private:
    void AnswerQueries();

    QHostAddress m_address{QHostAddress::AnyIPv4};
    QUdpSocket* m_socket = nullptr;
    DiscoveryOffer m_offer;
    QueryRate m_rate{5, 5, 4096};
};

/// The address of this computer on the network of a peer (that of the interface whose subnet holds
/// it), or a null address when no interface's does.
QHostAddress LocalAddressFacing(const QHostAddress& peer);
