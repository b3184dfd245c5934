#include "dialogueport.h"
#include "stationpeer.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// A port on a port the system chooses, with the connections it reports.
class DialoguePortTest : public ::testing::Test {
  protected:
    void SetUp() override {
        QString reason;
        ASSERT_TRUE(port.Listen(0, reason)) << reason.toStdString();
        QObject::connect(
            &port, &DialoguePort::Connected,
            [this](DialoguePort::ConnectionId id, const std::string&) { connected.push_back(id); });
    }

    // A station connected and reported.
    Station& Connect() {
        stations.push_back(std::make_unique<Station>(port.Port()));
        const std::size_t before = connected.size();
        EXPECT_TRUE(QTest::qWaitFor([&] { return connected.size() > before; }, Station::WaitMs));
        return *stations.back();
    }

    // A round trip on another connection lets anything already sent arrive.
    void Settle() {
        Station& probe = Connect();
        port.Send(connected.back(), "probe\r\n", 0);
        EXPECT_EQ(probe.NextLine(), "probe");
    }

    DialoguePort port;
    std::vector<DialoguePort::ConnectionId> connected;
    std::vector<std::unique_ptr<Station>> stations;
};

TEST_F(DialoguePortTest, HeldBytesGoOutInOrderOnlyOnceTheirTicketIsWritten) {
    Station& first = Connect();
    const DialoguePort::ConnectionId a = connected.back();
    Station& second = Connect();
    const DialoguePort::ConnectionId b = connected.back();
    port.Send(a, "a1\r\n", 5);
    port.Send(a, "a2\r\n", 0); // after bytes that wait, bytes wait too
    port.Send(b, "b1\r\n", 7);
    port.Released(4);
    Settle();
    EXPECT_EQ(first.Waiting(), 0u);

    port.Released(6);
    EXPECT_EQ(first.NextLine(), "a1");
    EXPECT_EQ(first.NextLine(), "a2");
    Settle();
    EXPECT_EQ(second.Waiting(), 0u);
    port.Send(a, "a3\r\n", 6); // written already: at once
    EXPECT_EQ(first.NextLine(), "a3");

    port.Released(7);
    EXPECT_EQ(second.NextLine(), "b1");
}

TEST_F(DialoguePortTest, AHeldCloseReportsTheClosingOnceItsBytesGo) {
    QSignalSpy closing(&port, &DialoguePort::Closing);
    QSignalSpy gone(&port, &DialoguePort::Gone);
    Station& station = Connect();
    const DialoguePort::ConnectionId id = connected.back();
    port.Send(id, "last\r\n", 3, true);
    Settle();
    EXPECT_EQ(closing.count(), 0);

    port.Released(3);
    ASSERT_EQ(closing.count(), 1);
    EXPECT_EQ(closing.at(0).at(0).value<DialoguePort::ConnectionId>(), id);
    EXPECT_EQ(station.NextLine(), "last");
    EXPECT_TRUE(station.ClosedByServer());
    EXPECT_TRUE(QTest::qWaitFor([&] { return gone.count() == 1; }, Station::WaitMs));
    EXPECT_FALSE(port.IsOpen(id));
}

// What the system does not take at once waits in the socket, and what is sent after it waits behind it:
// the station gets every byte in order, and the close only after the last.
TEST_F(DialoguePortTest, BytesTheSystemCannotTakeAtOnceKeepTheirOrderAndTheClose) {
    Station& station = Connect();
    const DialoguePort::ConnectionId id = connected.back();
    std::string bulk;
    for (int line = 0; bulk.size() < (std::size_t{32} << 20); ++line)
        bulk += std::to_string(line) + std::string(1000, 'x') + "\r\n";
    port.Send(id, "first\r\n", 0);
    port.Send(id, bulk, 0);
    port.Send(id, "after\r\n", 0);
    port.Send(id, "last\r\n", 0, true);
    EXPECT_TRUE(QTest::qWaitFor([&] { return station.Socket().state() == QAbstractSocket::UnconnectedState; },
                                Station::WaitMs));
    EXPECT_EQ(station.Received(), "first\r\n" + bulk + "after\r\nlast\r\n");
}

// A classroom connecting at once: the port takes a few a turn, and every one of them in the end.
TEST_F(DialoguePortTest, EveryConnectionOfABurstIsTaken) {
    constexpr std::size_t Burst = 300;
    std::vector<std::unique_ptr<Station>> burst;
    for (std::size_t i = 0; i < Burst; ++i)
        burst.push_back(std::make_unique<Station>(port.Port()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return connected.size() == Burst; }, Station::WaitMs))
        << connected.size();
    for (const DialoguePort::ConnectionId id : connected)
        port.Send(id, "hello\r\n", 0);
    for (std::size_t i = 0; i < Burst; ++i)
        EXPECT_EQ(burst[i]->NextLine(), "hello") << i;
}

// A host holds no more connections without a name than its bound; a named one does not count.
TEST_F(DialoguePortTest, AHostAtItsNamelessBoundIsClosedBeforeTheGreeting) {
    port.BoundNameless(2, std::chrono::seconds(60));
    Connect();
    Connect();
    Station refused(port.Port());
    EXPECT_TRUE(refused.ClosedByServer());
    EXPECT_EQ(connected.size(), 2u);

    port.Named(connected.front());
    Connect();
    EXPECT_EQ(connected.size(), 3u);
}

} // namespace
