/*
 * Checks StationAddresses against the machine's own interfaces, and the texts that
 * StationAddressText and PortsText build. The first test walks the returned list once: each entry
 * must parse and be neither loopback nor link-local, and IPv4 entries must all come before IPv6
 * ones. It then requires each IPv4, non-loopback address of every interface that is up to appear
 * in that list.
 */
#include "stationaddresses.h"

#include <QHostAddress>
#include <QNetworkInterface>

#include <gtest/gtest.h>

namespace {

TEST(StationAddressesTest, EveryAddressOfTheMachineButLoopbackAndLinkLocalIPv4First) {
    const QStringList addresses = StationAddresses();
    bool ipv6Seen = false;
    for (const QString& text : addresses) {
        const QHostAddress address(text);
        EXPECT_FALSE(address.isNull()) << text.toStdString();
        EXPECT_FALSE(address.isLoopback()) << text.toStdString();
        EXPECT_FALSE(address.isLinkLocal()) << text.toStdString();
        const bool ipv6 = address.protocol() == QAbstractSocket::IPv6Protocol;
        EXPECT_FALSE(ipv6Seen && !ipv6) << "IPv4 after IPv6: " << text.toStdString();
        ipv6Seen = ipv6Seen || ipv6;
    }
    for (const QNetworkInterface& interface : QNetworkInterface::allInterfaces()) {
        if (!interface.flags().testFlag(QNetworkInterface::IsUp))
            continue;
        for (const QNetworkAddressEntry& entry : interface.addressEntries()) {
            const QHostAddress& address = entry.ip();
            // Only IPv4 addresses are required in the list, so an IPv6 address of an interface may
            // be absent without failing.
            if (address.protocol() == QAbstractSocket::IPv4Protocol && !address.isLoopback()) {
                EXPECT_TRUE(addresses.contains(address.toString())) << address.toString().toStdString();
            }
        }
    }
}

TEST(StationAddressesTest, Texts) {
    EXPECT_EQ(StationAddressText({QStringLiteral("192.168.1.5"), QStringLiteral("10.0.0.2")}),
              QString::fromUtf8("Адреса для станций: 192.168.1.5, 10.0.0.2"));
    EXPECT_EQ(StationAddressText({}), QString::fromUtf8("Нет сетевых адресов для станций, кроме локального"));
    EXPECT_EQ(PortsText(6000, 6001), QString::fromUtf8("Порт диалога 6000, порт рисунков 6001"));
}

} // namespace
