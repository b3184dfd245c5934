#include "netfixture.h"

#include "picturelibrary.h"
#include "picturesender.h"

namespace {

class PictureSenderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_a = Register("a.gif", "GIF89a-first");
        m_b = Register("b.gif", std::string("GIF89a\0\r\n-second", 16));
        library.RegisterPicture(m_a); // shared by two questions
        library.LoadPictures();
        QString error;
        ASSERT_TRUE(sender.Listen(0, error)) << error.toStdString();
    }

    std::string Register(const std::string& name, const std::string& bytes)
    {
        const std::string path = NativeToStored(dir.filePath(QString::fromStdString(name)).toStdString());
        WriteFileBytes(path, bytes);
        library.RegisterPicture(path);
        return path;
    }

    // A request template with {a} and {b} for the two paths and {A} for the first in other letter case.
    std::string Request(std::string text) const
    {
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

struct RequestCase {
    const char* request;
    char served; // 'a' or 'b'
};

void PrintTo(const RequestCase& request, std::ostream* out) { *out << request.request; }

class PictureRequestTest : public PictureSenderTest, public ::testing::WithParamInterface<RequestCase> {};

// An unserved line is followed by a served one on the same connection: the reply is then exactly the
// served picture, which shows the first line got nothing.
TEST_P(PictureRequestTest, ServesTheFirstKnownPathThenCloses)
{
    const PictureReply reply = FetchPicture(sender.Port(), Request(GetParam().request));
    EXPECT_TRUE(reply.closed);
    EXPECT_EQ(reply.bytes, GetParam().served == 'a' ? "GIF89a-first" : std::string("GIF89a\0\r\n-second", 16));
    EXPECT_TRUE(QTest::qWaitFor([this] { return sender.ConnectionCount() == 0; }, WaitMs));
}

INSTANTIATE_TEST_SUITE_P(Requests, PictureRequestTest,
                         ::testing::Values(RequestCase{"{a}\r\n", 'a'}, RequestCase{"{b}\n", 'b'},
                                           RequestCase{"\r\n{a}\r\r\n", 'a'}, RequestCase{"{a}\r\n{b}\r\n", 'a'},
                                           RequestCase{"{b}x\r\n{b}\r\n", 'b'}, RequestCase{"{A}\r\n{a}\r\n", 'a'}));

TEST_F(PictureSenderTest, RequestsMadeWhileLoadingAreAnsweredOnceTheLibraryIsReady)
{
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

TEST_F(PictureSenderTest, PeerThatNeverReadsIsAbortedAfterTheGuard)
{
    // Far more than the system's socket buffers take, so the reply cannot drain without the peer.
    const std::string big = Register("big.gif", std::string(32 << 20, 'x'));
    library.LoadPictures();
    sender.SetCloseGuard(std::chrono::milliseconds(200));

    QTcpSocket socket;
    socket.setReadBufferSize(1024);
    socket.connectToHost(QHostAddress::LocalHost, sender.Port());
    socket.write((big + "\r\n").c_str());
    ASSERT_TRUE(QTest::qWaitFor([&] { return sender.ConnectionCount() == 1; }, WaitMs));
    EXPECT_TRUE(QTest::qWaitFor([&] { return sender.ConnectionCount() == 0; }, WaitMs));
}

} // namespace
