/*
 * Sends discovery queries from its own UDP socket at Start and on each timer tick, and reads the
 * offers that come back to that socket. An offer counts when its testing name matches the run's by
 * SameTestingName and it is not this run's own answer. Each new pair of sender address and
 * dialogue port is reported once through OtherServer. Stop deletes the socket and forgets the
 * reported pairs.
 */
#include "rivalwatch.h"

#include "cp1251.h"

#include <QNetworkDatagram>
#include <QNetworkInterface>
#include <QUdpSocket>

bool SameTestingName(const std::string& a, const std::string& b) {
    // Windows-1251 is decoded, blanks are trimmed and collapsed, and case is folded, so "  Final
    // Exam" matches "final exam".
    return Cp1251ToQString(a).simplified().toLower() == Cp1251ToQString(b).simplified().toLower();
}

RivalWatch::RivalWatch(QObject* parent) : QObject(parent) {
    m_timer.setInterval(IntervalMs);
    connect(&m_timer, &QTimer::timeout, this, &RivalWatch::Ask);
}

RivalWatch::~RivalWatch() = default;

void RivalWatch::Start(const std::string& testingName, quint16 ownPort, quint16 discoveryPort) {
    // A second Start replaces the socket and reports every rival anew.
    Stop();
    m_name = testingName;
    m_ownPort = ownPort;
    m_discoveryPort = discoveryPort;
    m_socket = new QUdpSocket(this);
    // Port 0 lets the system choose; offers answering the queries come back to this socket.
    m_socket->bind(QHostAddress(QHostAddress::AnyIPv4), 0);
    connect(m_socket, &QUdpSocket::readyRead, this, &RivalWatch::TakeOffers);
    m_timer.start();
    Ask();
}

void RivalWatch::Stop() {
    m_timer.stop();
    delete m_socket;
    m_socket = nullptr;
    m_told.clear();
}

void RivalWatch::Ask() {
    const QByteArray query = QByteArray::fromStdString(DiscoveryQuery());
    if (!m_targets.empty()) {
        for (const auto& [address, port] : m_targets)
            m_socket->writeDatagram(query, address, port);
        return;
    }
    m_socket->writeDatagram(query, QHostAddress(QHostAddress::Broadcast), m_discoveryPort);
    m_socket->writeDatagram(query, QHostAddress(QString::fromLatin1(Discovery::MulticastGroup)),
                            m_discoveryPort);
}

void RivalWatch::TakeOffers() {
    while (m_socket->hasPendingDatagrams()) {
        const QNetworkDatagram datagram = m_socket->receiveDatagram(Discovery::MaxDatagram + 1);
        const std::optional<DiscoveryOffer> offer =
            ParseDiscoveryOffer(std::string_view(datagram.data().constData(), datagram.data().size()));
        if (!offer || !SameTestingName(offer->TestingName, m_name))
            continue;
        const QHostAddress sender(datagram.senderAddress().toIPv4Address());
        // This run's own answer comes back from an address of this computer, with its port.
        if (offer->DialoguePort == m_ownPort && QNetworkInterface::allAddresses().contains(sender))
            continue;
        // A pair not yet in m_told is inserted and reported; the same address with another
        // dialogue port counts as another server.
        if (m_told.emplace(sender.toString(), static_cast<quint16>(offer->DialoguePort)).second)
            Q_EMIT OtherServer(sender.toString(), offer->TestingName);
    }
}
