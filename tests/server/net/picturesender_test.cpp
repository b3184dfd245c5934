#include "netfixture.h"

#include "picturelibrary.h"
#include "picturesender.h"

#include <QTimer>

#include <algorithm>
#include <memory>

namespace {

/// A picture request on a connection of its own: what came back, and whether the server has closed.
class Asker {
  public:
    /// holdBytes > 0: reads nothing until ReadToClose, and lets no more than that wait on this side.
    explicit Asker(quint16 port, const std::string& request = "", qint64 holdBytes = 0)
        : m_holding(holdBytes > 0) {
        m_socket.setReadBufferSize(holdBytes);
        QObject::connect(&m_socket, &QTcpSocket::readyRead, [this] {
            if (!m_holding)
                received += m_socket.readAll().toStdString();
        });
        m_socket.connectToHost(QHostAddress::LocalHost, port);
        Send(request);
    }

    void Send(const std::string& bytes) { m_socket.write(bytes.data(), static_cast<qint64>(bytes.size())); }
    bool Open() const { return m_socket.state() != QAbstractSocket::UnconnectedState; }
    bool WaitClosed() {
        return QTest::qWaitFor([this] { return !Open(); }, WaitMs);
    }
    /// Reads from now on.
    void Release() {
        m_holding = false;
        m_socket.setReadBufferSize(0);
        received += m_socket.readAll().toStdString();
    }
    /// Takes everything the server sends until it closes.
    std::string ReadToClose() {
        Release();
        WaitClosed();
        received += m_socket.readAll().toStdString();
        return received;
    }
    qint64 Unread() const { return m_socket.bytesAvailable(); }

    std::string received;

  private:
    bool m_holding;
    QTcpSocket m_socket;
};

std::string ModeName(PicturePortMode mode) {
    return mode == PicturePortMode::System ? "System" : "Portable";
}

constexpr PicturePortMode Modes[] = {PicturePortMode::System, PicturePortMode::Portable};

// Every case runs on both send paths.
class PictureSenderFixture : public ::testing::Test {
  protected:
    virtual PicturePortMode Mode() const = 0;

    void SetUp() override {
        m_a = Register("a.gif", "GIF89a-first");
        m_b = Register("b.gif", std::string("GIF89a\0\r\n-second", 16));
        library.RegisterPicture(m_a); // shared by two questions
        library.LoadPictures();
        QString error;
        ASSERT_TRUE(sender.Listen(0, Mode(), error)) << error.toStdString();
    }

    // A picture added to the library the way a run loads it: the port leaves the library alone meanwhile.
    std::string Load(const std::string& name, const std::string& bytes) {
        sender.SetLibraryReady(false);
        const std::string path = Register(name, bytes);
        library.LoadPictures();
        sender.SetLibraryReady(true);
        return path;
    }

    std::string Register(const std::string& name, const std::string& bytes) {
        const std::string path = NativeToStored(dir.filePath(QString::fromStdString(name)).toStdString());
        WriteFileBytes(path, bytes);
        library.RegisterPicture(path);
        return path;
    }

    // A request template with {a} and {b} for the two paths and {A} for the first in other letter case.
    std::string Request(std::string text) const {
        const std::pair<const char*, std::string> fills[] = {
            {"{a}", m_a}, {"{b}", m_b}, {"{A}", UpCaseCyrText(m_a)}};
        for (const auto& [placeholder, value] : fills) {
            for (std::size_t at; (at = text.find(placeholder)) != std::string::npos;)
                text.replace(at, 3, value);
        }
        return text;
    }

    QTemporaryDir dir;
    PictureLibrary library;
    PictureSender sender{library};

  private:
    std::string m_a;
    std::string m_b;
};

class PictureSenderTest : public PictureSenderFixture, public ::testing::WithParamInterface<PicturePortMode> {
  protected:
    PicturePortMode Mode() const override { return GetParam(); }
};

INSTANTIATE_TEST_SUITE_P(Paths, PictureSenderTest, ::testing::ValuesIn(Modes),
                         [](const auto& info) { return ModeName(info.param); });

struct RequestCase {
    const char* request;
    char served; // 'a' or 'b'
};

void PrintTo(const RequestCase& request, std::ostream* out) {
    *out << request.request;
}

class PictureRequestTest : public PictureSenderFixture,
                           public ::testing::WithParamInterface<std::tuple<PicturePortMode, RequestCase>> {
  protected:
    PicturePortMode Mode() const override { return std::get<0>(GetParam()); }
    const RequestCase& Case() const { return std::get<1>(GetParam()); }
};

// An unserved line is followed by a served one on the same connection: the reply is then exactly the
// served picture, which shows the first line got nothing.
TEST_P(PictureRequestTest, ServesTheFirstKnownPathThenCloses) {
    const PictureReply reply = FetchPicture(sender.Port(), Request(Case().request));
    EXPECT_TRUE(reply.closed);
    EXPECT_EQ(reply.bytes, Case().served == 'a' ? "GIF89a-first" : std::string("GIF89a\0\r\n-second", 16));
    EXPECT_TRUE(QTest::qWaitFor([this] { return sender.ConnectionCount() == 0; }, WaitMs));
}

INSTANTIATE_TEST_SUITE_P(Requests, PictureRequestTest,
                         ::testing::Combine(::testing::ValuesIn(Modes),
                                            ::testing::Values(RequestCase{"{a}\r\n", 'a'},
                                                              RequestCase{"{b}\n", 'b'},
                                                              RequestCase{"\r\n{a}\r\r\n", 'a'},
                                                              RequestCase{"{a}\r\n{b}\r\n", 'a'},
                                                              RequestCase{"{b}x\r\n{b}\r\n", 'b'},
                                                              RequestCase{"{A}\r\n{a}\r\n", 'a'})));

TEST_P(PictureSenderTest, RequestsMadeWhileLoadingAreAnsweredOnceTheLibraryIsReady) {
    sender.SetLibraryReady(false);
    QTcpSocket socket;
    std::string received;
    QObject::connect(&socket, &QTcpSocket::readyRead, [&] { received += socket.readAll().toStdString(); });
    socket.connectToHost(QHostAddress::LocalHost, sender.Port());
    socket.write(Request("{b}\r\n").c_str());
    ASSERT_TRUE(QTest::qWaitFor([&] { return socket.bytesToWrite() == 0; }, WaitMs));
    // A later connection accepted: by then the request, sent earlier, has been seen as well.
    QTcpSocket barrier;
    barrier.connectToHost(QHostAddress::LocalHost, sender.Port());
    ASSERT_TRUE(QTest::qWaitFor([&] { return sender.ConnectionCount() == 2; }, WaitMs));
    EXPECT_EQ(received, "");
    sender.SetLibraryReady(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return socket.state() == QAbstractSocket::UnconnectedState; }, WaitMs));
    EXPECT_EQ(received, std::string("GIF89a\0\r\n-second", 16));
}

// A reply is cut neither by a reload of the library nor by the silence timeout: the peer below stops
// reading early and takes the rest only after both.
TEST_P(PictureSenderTest, ReplyInFlightKeepsTheBytesOfItsRequestAcrossAReload) {
    const std::string before(8 << 20, 'o');
    const std::string after(8 << 20, 'n');
    const std::string path = Load("big.gif", before);
    sender.SetSilenceTimeout(std::chrono::milliseconds(100));

    Asker slow(sender.Port(), path + "\r\n", 64 * 1024);
    ASSERT_TRUE(QTest::qWaitFor([&] { return slow.Unread() > 0; }, WaitMs));

    sender.SetLibraryReady(false);
    WriteFileBytes(path, after);
    library.Reset();
    library.RegisterPicture(path);
    library.LoadPictures();
    sender.SetLibraryReady(true);
    QTest::qWait(300);

    EXPECT_TRUE(slow.Open());
    const std::string reply = slow.ReadToClose();
    EXPECT_EQ(reply.size(), before.size());
    EXPECT_TRUE(reply == before) << "the reply mixes in other bytes";
    EXPECT_TRUE(FetchPicture(sender.Port(), path + "\r\n").bytes == after);
}

// Reloads on this thread while the port serves a stream of requests on its own: every reply is one
// whole version of the picture.
TEST_P(PictureSenderTest, RepliesDuringReloadsAreWholePictures) {
    const std::string versions[2] = {std::string(40000, 'a'), std::string(40000, 'b')};
    const std::string path = Load("c.gif", versions[0]);

    int reloads = 0;
    QTimer reloader;
    QObject::connect(&reloader, &QTimer::timeout, [&] {
        sender.SetLibraryReady(false);
        WriteFileBytes(path, versions[++reloads % 2]);
        library.Reset();
        library.RegisterPicture(path);
        library.LoadPictures();
        sender.SetLibraryReady(true);
    });
    reloader.start(2);

    int replies = 0;
    int torn = 0;
    std::vector<std::unique_ptr<Asker>> askers(8);
    const auto ask = [&](std::unique_ptr<Asker>& asker) {
        asker = std::make_unique<Asker>(sender.Port(), path + "\r\n");
    };
    for (auto& asker : askers)
        ask(asker);
    const bool done = QTest::qWaitFor(
        [&] {
            for (auto& asker : askers) {
                if (asker->Open())
                    continue;
                ++replies;
                if (asker->received != versions[0] && asker->received != versions[1])
                    ++torn;
                ask(asker);
            }
            return replies >= 400 && reloads >= 40;
        },
        WaitMs * 3);
    reloader.stop();
    EXPECT_TRUE(done) << replies << " replies, " << reloads << " reloads";
    EXPECT_EQ(torn, 0);
}

TEST_P(PictureSenderTest, SilentConnectionsAreClosedAfterTheTimeout) {
    sender.SetSilenceTimeout(std::chrono::milliseconds(300));
    // More than the port keeps for reuse once they are gone.
    std::vector<std::unique_ptr<Asker>> silent;
    for (int i = 0; i < 100; ++i)
        silent.push_back(std::make_unique<Asker>(sender.Port()));
    Asker unknown(sender.Port(), Request("{a}.other\r\n"));
    Asker talker(sender.Port());
    // Unknown paths, each well within the timeout of the last, keep the connection open; the count
    // shows each has reached the server, so none of them gets a reply.
    for (int sent = 0; sent < 15; ++sent) {
        talker.Send(Request("{b}.other\r\n"));
        QTest::qWait(40);
    }
    EXPECT_TRUE(talker.Open());
    for (auto& asker : silent) {
        EXPECT_TRUE(asker->WaitClosed());
        EXPECT_EQ(asker->received, "");
    }
    EXPECT_TRUE(unknown.WaitClosed());
    EXPECT_EQ(unknown.received, "");

    EXPECT_TRUE(talker.WaitClosed());
    EXPECT_EQ(talker.received, "");
    EXPECT_TRUE(QTest::qWaitFor([this] { return sender.ConnectionCount() == 0; }, WaitMs));
    // A connection that asks at last, before its time is up, is served as ever.
    Asker late(sender.Port());
    QTest::qWait(100);
    late.Send(Request("{a}\r\n"));
    EXPECT_EQ(late.ReadToClose(), "GIF89a-first");
}

// Readers that take nothing of a big picture for a while: the port sends to each from the library's
// one copy, holds no more for all of them together than its bound, and once they read each gets every
// byte in order.
TEST_P(PictureSenderTest, SlowReadersAreHeldWithinTheBoundAndThenGetEveryByte) {
    constexpr int Readers = 24;
    constexpr qint64 Bound = 4 * PictureSender::SliceBytes;
    std::string picture(8 << 20, '\0');
    for (std::size_t i = 0; i < picture.size(); ++i)
        picture[i] = static_cast<char>(i % 251);
    const std::string path = Load("big.gif", picture);
    sender.SetHeldBound(Bound);

    std::vector<std::unique_ptr<Asker>> readers;
    for (int i = 0; i < Readers; ++i)
        readers.push_back(std::make_unique<Asker>(sender.Port(), path + "\r\n", 64 * 1024));
    ASSERT_TRUE(QTest::qWaitFor([&] { return sender.ConnectionCount() == Readers; }, WaitMs));
    // Until the system's buffers towards every reader are full and the port holds what they did not take.
    qint64 most = 0;
    for (int look = 0; look < 40; ++look) {
        most = std::max(most, sender.HeldBytes());
        QTest::qWait(10);
    }
    EXPECT_GT(most, 0) << "nothing was held: the readers took everything";
    EXPECT_LE(most, Bound);

    for (auto& reader : readers)
        reader->Release();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return std::none_of(readers.begin(), readers.end(), [](const auto& r) { return r->Open(); }); },
        WaitMs * 3));
    for (int i = 0; i < Readers; ++i) {
        readers[i]->ReadToClose();
        EXPECT_EQ(readers[i]->received.size(), picture.size()) << i;
        EXPECT_TRUE(readers[i]->received == picture) << i << ": the reply mixes in other bytes";
    }
    EXPECT_EQ(sender.HeldBytes(), 0);
}

TEST_P(PictureSenderTest, PeerThatNeverReadsIsAbortedAfterTheGuard) {
    // Far more than the system's socket buffers take, so the reply cannot drain without the peer.
    const std::string big = Load("big.gif", std::string(32 << 20, 'x'));
    sender.SetCloseGuard(std::chrono::milliseconds(200));

    QTcpSocket socket;
    socket.setReadBufferSize(1024);
    socket.connectToHost(QHostAddress::LocalHost, sender.Port());
    socket.write((big + "\r\n").c_str());
    ASSERT_TRUE(QTest::qWaitFor([&] { return sender.ConnectionCount() == 1; }, WaitMs));
    EXPECT_TRUE(QTest::qWaitFor([&] { return sender.ConnectionCount() == 0; }, WaitMs));
}

} // namespace

// A bytes pattern that shows a slice out of place or missing.
std::string Patterned(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 7 + i / 65536) % 253);
    return bytes;
}

// At a bound of a single slice the big replies take turns: each waits for the others' slices to go
// out, and every one of them ends whole, with the small replies served meanwhile.
TEST_P(PictureSenderTest, AtTheSmallestBoundEveryReplyStillEndsWhole) {
    const std::string picture = Patterned(1 << 20);
    const std::string path = Load("big.gif", picture);
    sender.SetHeldBound(0);

    std::vector<std::unique_ptr<Asker>> big;
    std::vector<std::unique_ptr<Asker>> small;
    for (int i = 0; i < 8; ++i) {
        big.push_back(std::make_unique<Asker>(sender.Port(), path + "\r\n"));
        small.push_back(std::make_unique<Asker>(sender.Port(), Request("{a}\r\n")));
    }
    qint64 most = 0;
    const bool done = QTest::qWaitFor(
        [&] {
            most = std::max(most, sender.HeldBytes());
            const auto open = [](const auto& a) { return a->Open(); };
            return std::none_of(big.begin(), big.end(), open) &&
                   std::none_of(small.begin(), small.end(), open);
        },
        WaitMs * 3);
    EXPECT_TRUE(done);
    EXPECT_LE(most, PictureSender::SliceBytes);
    for (std::size_t i = 0; i < big.size(); ++i) {
        EXPECT_TRUE(big[i]->ReadToClose() == picture) << i << ": " << big[i]->received.size() << " bytes";
        EXPECT_EQ(small[i]->ReadToClose(), "GIF89a-first") << i;
    }
    EXPECT_TRUE(QTest::qWaitFor([this] { return sender.ConnectionCount() == 0; }, WaitMs));
    EXPECT_EQ(sender.HeldBytes(), 0);
}

// A peer that takes a few kilobytes at a time: the reply goes out over many sends, each one taking
// up where the system stopped the last.
TEST_P(PictureSenderTest, ReaderTakingSmallPiecesGetsTheRepliesBytesInOrder) {
    const std::string picture = Patterned(3 << 20);
    const std::string path = Load("big.gif", picture);
    QTcpSocket socket;
    socket.setReadBufferSize(16 * 1024);
    std::string received;
    QTimer reader;
    QObject::connect(&reader, &QTimer::timeout, [&] { received += socket.read(16 * 1024).toStdString(); });
    socket.connectToHost(QHostAddress::LocalHost, sender.Port());
    socket.write((path + "\r\n").c_str());
    reader.start(1);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return socket.state() == QAbstractSocket::UnconnectedState && socket.bytesAvailable() == 0; },
        WaitMs * 3));
    received += socket.readAll().toStdString();
    EXPECT_EQ(received.size(), picture.size());
    EXPECT_TRUE(received == picture) << "the reply mixes in other bytes";
}

// The port goes while peers are silent, read slowly or wait for the bound: its destruction ends at
// once, every peer sees its connection closed, with no more than a beginning of its picture, and the
// port is closed.
TEST_P(PictureSenderTest, DestroyingThePortWhileItServesClosesEveryConnection) {
    const std::string picture = Patterned(8 << 20);
    const std::string path = Load("big.gif", picture);
    auto port = std::make_unique<PictureSender>(library);
    QString error;
    ASSERT_TRUE(port->Listen(0, GetParam(), error)) << error.toStdString();
    port->SetHeldBound(2 * PictureSender::SliceBytes);
    const quint16 number = port->Port();

    std::vector<std::unique_ptr<Asker>> silent;
    std::vector<std::unique_ptr<Asker>> slow;
    for (int i = 0; i < 6; ++i) {
        silent.push_back(std::make_unique<Asker>(number));
        slow.push_back(std::make_unique<Asker>(number, path + "\r\n", 64 * 1024));
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return port->ConnectionCount() == 12; }, WaitMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return slow.front()->Unread() > 0; }, WaitMs));

    port.reset();
    for (auto& asker : silent) {
        EXPECT_TRUE(asker->WaitClosed());
        EXPECT_EQ(asker->received, "");
    }
    for (auto& asker : slow) {
        const std::string got = asker->ReadToClose();
        EXPECT_FALSE(asker->Open());
        EXPECT_LT(got.size(), picture.size());
        EXPECT_EQ(picture.compare(0, got.size(), got), 0) << "not the beginning of the picture";
    }
    QTcpSocket late;
    late.connectToHost(QHostAddress::LocalHost, number);
    EXPECT_FALSE(late.waitForConnected(WaitMs)) << "the port still takes connections";
}
