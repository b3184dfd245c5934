/*
 * Answers discovery queries over UDP. Start drops any earlier socket, binds a shared one to
 * m_address and the port, joins the multicast group on each up interface that can multicast when
 * bound to AnyIPv4, and connects readyRead to AnswerQueries. AnswerQueries drains every pending
 * datagram, skipping those that are not queries, senders outside this computer's subnets, and
 * senders over the rate. Each reply is the offer with its address set to the local address facing
 * that sender.
 */
#include "discoveryresponder.h"

#include <QDateTime>
#include <QNetworkDatagram>
#include <QNetworkInterface>
#include <QUdpSocket>

namespace {

// Every interface that is up and can take a multicast group.
QList<QNetworkInterface> MulticastInterfaces() {
    QList<QNetworkInterface> found;
    for (const QNetworkInterface& interface : QNetworkInterface::allInterfaces()) {
        const auto flags = interface.flags();
        if (flags.testFlag(QNetworkInterface::IsUp) && flags.testFlag(QNetworkInterface::CanMulticast))
            found.append(interface);
    }
    return found;
}

} // namespace

// The peer is taken in IPv4 form so its address can be matched against IPv4 subnets; the first
// interface entry whose subnet holds it wins.
QHostAddress LocalAddressFacing(const QHostAddress& peer) {
    const QHostAddress ipv4(peer.toIPv4Address());
    for (const QNetworkInterface& interface : QNetworkInterface::allInterfaces()) {
        for (const QNetworkAddressEntry& entry : interface.addressEntries()) {
            if (entry.ip().protocol() == QAbstractSocket::IPv4Protocol &&
                ipv4.isInSubnet(entry.ip(), entry.prefixLength()))
                return entry.ip();
        }
    }
    return {};
}

DiscoveryResponder::DiscoveryResponder(QObject* parent) : QObject(parent) {}

DiscoveryResponder::~DiscoveryResponder() = default;

bool DiscoveryResponder::Start(const DiscoveryOffer& offer, quint16 port, QString& error) {
    Stop();
    auto* socket = new QUdpSocket(this);
    // Another server of another dialogue port may share the computer; each takes its own datagrams.
    if (!socket->bind(m_address, port, QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint)) {
        error = socket->errorString();
        delete socket;
        return false;
    }
    // An interface that refuses the group still takes broadcasts.
    const QHostAddress group(QString::fromLatin1(Discovery::MulticastGroup));
    if (m_address == QHostAddress(QHostAddress::AnyIPv4)) {
        for (const QNetworkInterface& interface : MulticastInterfaces())
            socket->joinMulticastGroup(group, interface);
    }
    m_socket = socket;
    m_offer = offer;
    connect(m_socket, &QUdpSocket::readyRead, this, &DiscoveryResponder::AnswerQueries);
    return true;
}

void DiscoveryResponder::Stop() {
    delete m_socket;
    m_socket = nullptr;
}

quint16 DiscoveryResponder::Port() const {
    return m_socket ? m_socket->localPort() : 0;
}

void DiscoveryResponder::AnswerQueries() {
    while (m_socket->hasPendingDatagrams()) {
        // One byte past the limit is read, so a datagram longer than MaxDatagram is not cut down
        // to a length within it.
        const QNetworkDatagram query = m_socket->receiveDatagram(Discovery::MaxDatagram + 1);
        if (!ParseDiscoveryQuery(std::string_view(query.data().constData(), query.data().size())))
            continue;
        const QHostAddress local = LocalAddressFacing(query.senderAddress());
        // Senders outside local subnets are skipped before the rate check, so they never reach
        // m_rate. The rate is counted per sender address text.
        if (local.isNull() || !m_rate.Allow(query.senderAddress().toString().toStdString(),
                                            QDateTime::currentMSecsSinceEpoch()))
            continue;
        // The offer is copied per query, so m_offer keeps no station's address.
        DiscoveryOffer offer = m_offer;
        offer.Address = local.toString().toStdString();
        const std::string answer = EncodeDiscoveryOffer(offer);
        m_socket->writeDatagram(answer.data(), static_cast<qint64>(answer.size()), query.senderAddress(),
                                static_cast<quint16>(query.senderPort()));
    }
}
