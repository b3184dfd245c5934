/*
 * Checks PortHolder against a QTcpServer this process opens on a port the system picks. On Linux
 * it must name this process and its pid while the port is held, and give nothing once the port is
 * closed.
 */
#include "portholder.h"

#include <QCoreApplication>
#include <QTcpServer>

#include <gtest/gtest.h>

namespace {

TEST(PortHolderTest, NamesTheProcessListeningOnThePortAndNothingForAFreePort) {
    QTcpServer listening;
    ASSERT_TRUE(listening.listen(QHostAddress::Any));
    const quint16 port = listening.serverPort();
#ifdef Q_OS_LINUX
    const std::optional<QString> holder = PortHolder(port);
    ASSERT_TRUE(holder);
    EXPECT_TRUE(holder->endsWith(QString::fromUtf8(" (процесс %1)").arg(QCoreApplication::applicationPid())))
        << holder->toStdString();
    // The kernel keeps the first 15 bytes of the program's name.
    EXPECT_TRUE(holder->startsWith(QCoreApplication::applicationName().left(15))) << holder->toStdString();
#endif
    listening.close();
    // Once closed, the port has no holder on any platform, so this check runs outside the Linux
    // block too.
    EXPECT_EQ(PortHolder(port), std::nullopt);
}

} // namespace
