/*
 * Searches the local network for servers by sending a discovery query over UDP and gathering the
 * offers that come back during a timed round. Start opens a socket and clears the offers. It
 * starts the repeating m_query timer, which calls Ask, and the single-shot m_round timer, which
 * calls EndRound. Gather parses each pending datagram, fills in the sender's address where the
 * offer names no usable one, and keeps one offer per address and dialogue port. EndRound either
 * reports NoneFound and starts another round while the queries go on, or stops the search and
 * emits Found with the round's offers.
 */
#include "serverfinder.h"

#include <QNetworkDatagram>
#include <QNetworkInterface>
#include <QUdpSocket>

#include <algorithm>

namespace client {

namespace {

// The addresses that reach every station's neighbours: the broadcast address of each network the
// computer is on, and the limited broadcast for a network whose address entry has none.
QList<QHostAddress> BroadcastAddresses() {
    // The limited broadcast is always first; a network's broadcast address is appended only when
    // it is not yet listed, so no address is queried twice.
    QList<QHostAddress> addresses{QHostAddress::Broadcast};
    for (const QNetworkInterface& interface : QNetworkInterface::allInterfaces()) {
        // Interfaces that are down, and the loopback, are skipped; an address entry without a
        // broadcast address gives a null one and adds nothing.
        if (!interface.flags().testFlag(QNetworkInterface::IsUp) ||
            interface.flags().testFlag(QNetworkInterface::IsLoopBack))
            continue;
        for (const QNetworkAddressEntry& entry : interface.addressEntries()) {
            if (!entry.broadcast().isNull() && !addresses.contains(entry.broadcast()))
                addresses.append(entry.broadcast());
        }
    }
    return addresses;
}

} // namespace

ServerFinder::ServerFinder(QObject* parent) : QObject(parent) {
    // By default a round lasts three seconds with a query each second, so a round sends about
    // three queries; SetTimings replaces both values.
    m_query.setInterval(1000);
    m_round.setInterval(3000);
    m_round.setSingleShot(true);
    connect(&m_query, &QTimer::timeout, this, &ServerFinder::Ask);
    connect(&m_round, &QTimer::timeout, this, &ServerFinder::EndRound);
}

ServerFinder::~ServerFinder() = default;

void ServerFinder::SetTargets(const QList<QHostAddress>& addresses, quint16 port) {
    m_targets = addresses;
    m_targetPort = port;
}

void ServerFinder::SetTimings(int roundMs, int queryMs) {
    m_round.setInterval(roundMs);
    m_query.setInterval(queryMs);
}

void ServerFinder::Start(quint16 dialoguePort) {
    Stop();
    // A port given to SetTargets wins; otherwise the discovery port is derived from the dialogue
    // port.
    m_port = m_targetPort != 0 ? m_targetPort : DiscoveryPort(dialoguePort);
    m_socket = new QUdpSocket(this);
    // Port 0 lets the system pick a free port; the servers' replies come back to it.
    m_socket->bind(QHostAddress::AnyIPv4, 0);
    connect(m_socket, &QUdpSocket::readyRead, this, &ServerFinder::Gather);
    m_offers.clear();
    m_round.start();
    m_query.start();
    // The first query goes out at once rather than one query interval later.
    Ask();
}

void ServerFinder::Stop() {
    m_query.stop();
    m_round.stop();
    // Stop may run when no search is under way, since deleting a null pointer does nothing;
    // deleting the socket also ends its readyRead connection.
    delete m_socket;
    m_socket = nullptr;
}

bool ServerFinder::Searching() const {
    return m_socket != nullptr;
}

void ServerFinder::Ask() {
    const QByteArray query = QByteArray::fromStdString(DiscoveryQuery());
    // With targets set, only they are asked, on m_port; no broadcast or multicast query is sent.
    if (!m_targets.isEmpty()) {
        for (const QHostAddress& target : m_targets)
            m_socket->writeDatagram(query, target, m_port);
        return;
    }
    for (const QHostAddress& target : BroadcastAddresses())
        m_socket->writeDatagram(query, target, m_port);
    // The group on every interface that takes it, not only on the one of the default route.
    const QHostAddress group(QString::fromLatin1(Discovery::MulticastGroup));
    for (const QNetworkInterface& interface : QNetworkInterface::allInterfaces()) {
        const auto flags = interface.flags();
        if (!flags.testFlag(QNetworkInterface::IsUp) || !flags.testFlag(QNetworkInterface::CanMulticast) ||
            flags.testFlag(QNetworkInterface::IsLoopBack))
            continue;
        // The outgoing interface is chosen again before each write, so one copy of the query
        // leaves through each interface.
        m_socket->setMulticastInterface(interface);
        m_socket->writeDatagram(query, group, m_port);
    }
}

void ServerFinder::Gather() {
    while (m_socket->hasPendingDatagrams()) {
        // Reading one byte more than Discovery::MaxDatagram keeps an oversized datagram from being
        // cut down to exactly the maximum length.
        const QNetworkDatagram datagram = m_socket->receiveDatagram(Discovery::MaxDatagram + 1);
        std::optional<DiscoveryOffer> offer =
            ParseDiscoveryOffer(std::string_view(datagram.data().constData(), datagram.data().size()));
        if (!offer)
            continue;
        // The address the server names, unless it names none the station can use.
        if (QHostAddress(QString::fromStdString(offer->Address)).isNull())
            offer->Address = QHostAddress(datagram.senderAddress().toIPv4Address()).toString().toStdString();
        // A server answers every query of the round, over every way it was reached.
        const bool known = std::any_of(m_offers.begin(), m_offers.end(), [&](const DiscoveryOffer& seen) {
            return seen.Address == offer->Address && seen.DialoguePort == offer->DialoguePort;
        });
        if (!known)
            m_offers.push_back(*offer);
    }
}

void ServerFinder::EndRound() {
    if (m_offers.empty()) {
        Q_EMIT NoneFound();
        // Only the round timer is restarted; m_query keeps running, so the queries go on.
        m_round.start();
        return;
    }
    // The copy keeps the emitted list intact if a slot connected to Found calls Start, which
    // clears m_offers.
    const std::vector<DiscoveryOffer> offers = m_offers;
    Stop();
    Q_EMIT Found(offers);
}

} // namespace client
