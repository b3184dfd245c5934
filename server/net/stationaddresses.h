#pragma once

#include <QStringList>

/// The addresses of this machine that stations can reach a listening port at: every address of an
/// interface that is up, but the loopback ones and the IPv6 link-local ones (which need a scope),
/// IPv4 first.
QStringList StationAddresses();

/// "Адреса для станций: 192.168.1.5, 10.0.0.2", or that the machine has none but the local one.
QString StationAddressText(const QStringList& addresses);

/// "Порт диалога 6000, порт рисунков 6001".
QString PortsText(quint16 dialoguePort, quint16 picturePort);
