/*
 * Gathers the addresses that stations can reach this machine at and turns them, and the two
 * listening ports, into the examiner's texts. StationAddresses walks every interface that is up,
 * keeps each address that is neither loopback nor link-local, and then puts IPv4 ahead of IPv6.
 * The two text functions only format what they are given.
 */
#include "stationaddresses.h"

#include <QNetworkInterface>

#include <algorithm>

QStringList StationAddresses() {
    QList<QHostAddress> reachable;
    for (const QNetworkInterface& interface : QNetworkInterface::allInterfaces()) {
        if (!interface.flags().testFlag(QNetworkInterface::IsUp))
            continue;
        for (const QNetworkAddressEntry& entry : interface.addressEntries()) {
            const QHostAddress& address = entry.ip();
            // An address that several interfaces carry is listed only once.
            if (!address.isLoopback() && !address.isLinkLocal() && !reachable.contains(address))
                reachable << address;
        }
    }
    // A stable partition keeps the order found within each protocol, so IPv4 addresses come first
    // in interface order, followed by the rest in theirs.
    std::stable_partition(reachable.begin(), reachable.end(), [](const QHostAddress& address) {
        return address.protocol() == QAbstractSocket::IPv4Protocol;
    });
    QStringList texts;
    for (const QHostAddress& address : reachable)
        texts << address.toString();
    return texts;
}

QString StationAddressText(const QStringList& addresses) {
    if (addresses.isEmpty())
        return QString::fromUtf8("Нет сетевых адресов для станций, кроме локального");
    return QString::fromUtf8("Адреса для станций: %1").arg(addresses.join(QStringLiteral(", ")));
}

QString PortsText(quint16 dialoguePort, quint16 picturePort) {
    return QString::fromUtf8("Порт диалога %1, порт рисунков %2").arg(dialoguePort).arg(picturePort);
}
