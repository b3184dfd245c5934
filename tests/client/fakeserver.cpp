/*
 * Runs a scripted dialogue server and a picture server on loopback ports for the station's tests,
 * and builds picture bytes with Qt's writers or a hand-built GIF. Each new dialogue connection
 * replaces the current client, resets the framer and the stage, and is greeted. Its bytes pass
 * through a line framer into Handle, which answers by stage: 1 for themes, 2 for the count, 3 for
 * the name, 4 for answers. At stage 1 it first offers each line to the resume extension. m_test,
 * m_question and m_lastMessage outlive a connection, so that a Resume on the next one can go back
 * to the lost place and replay its last message. Picture connections each take one request line
 * and are answered from Pictures.
 */
#include "fakeserver.h"

#include <QBuffer>
#include <QHash>
#include <QImage>

FakeServer::FakeServer() {
    connect(&m_dialogue, &QTcpServer::newConnection, this, &FakeServer::AcceptDialogue);
    connect(&m_pictures, &QTcpServer::newConnection, this, &FakeServer::AcceptPicture);
    m_dialogue.listen(QHostAddress::LocalHost, 0);
    m_pictures.listen(QHostAddress::LocalHost, 0);
}

void FakeServer::AcceptDialogue() {
    while (QTcpSocket* socket = m_dialogue.nextPendingConnection()) {
        // Only one dialogue client is served: an earlier socket is cut off and its signals to this
        // server are dropped before the new one takes its place.
        if (m_client) {
            m_client->disconnect(this);
            m_client->abort();
            m_client->deleteLater();
        }
        m_client = socket;
        ++Connections;
        // A fresh framer keeps a half line left by the old connection from being joined to the
        // first line of the new one.
        m_framer = LineFramer(64 * 1024);
        // The stage reached on the old connection is saved before the reset, because HandleResume
        // decides from it whether that place can be resumed.
        m_lostStage = m_stage;
        m_stage = 1;
        m_extension = false;
        m_deciding = false;
        connect(socket, &QTcpSocket::readyRead, this, &FakeServer::ReadDialogue);
        // The check on m_client keeps a late close of a replaced socket from clearing the client
        // that took its place.
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            if (m_client == socket)
                m_client = nullptr;
            socket->deleteLater();
        });
        Reply(Greeting);
    }
}

void FakeServer::ReadDialogue() {
    if (!m_client)
        return;
    const QByteArray data = m_client->readAll();
    m_framer.Append(data.constData(), static_cast<std::size_t>(data.size()));
    std::string line;
    // Handle may close the connection, and the disconnected handler then clears m_client; the loop
    // stops taking lines once that happens.
    while (m_client && m_framer.Next(line))
        Handle(line);
}

bool FakeServer::HandleResume(const std::string& line) {
    const std::string hello = "Resume hello|1";
    const std::string resume = "Resume|";
    // The hello is taken once per connection and recorded. With SpeaksResume cleared, the
    // connection is closed instead of answered, and the station then has to come back without the
    // extension.
    if (line == hello && !m_extension) {
        ResumeReceived.push_back(line);
        if (!SpeaksResume) {
            Close();
            return true;
        }
        m_extension = true;
        Reply(hello);
        return true;
    }
    if (!m_extension || !line.starts_with(resume))
        return false;
    ResumeReceived.push_back(line);
    // Only a connection lost between tests (stage 2) or during one (stage 4) can be resumed, and
    // only while a test is left; Finish pushes m_test past the end to rule this out.
    const bool resumable = (m_lostStage == 2 || m_lostStage == 4) && m_test < Tests.size();
    // The token must equal the text after "Resume|" exactly, and with no Token set every Resume is
    // refused.
    if (Token.empty() || line.substr(resume.size()) != Token || !resumable) {
        Reply("Resume refused");
        return true;
    }
    m_stage = m_lostStage;
    // After a result m_test already names the next test; the place names the one that ended.
    const std::size_t test = m_stage == 4 ? m_test + 1 : m_test;
    Reply("Resumed|" + std::to_string(m_stage) + "|" + std::to_string(test) + "|" +
          std::to_string(m_question));
    // The last question or result goes again, so the station can show where it stood when the
    // connection was lost.
    Reply(m_lastMessage);
    return true;
}

void FakeServer::Handle(const std::string& line) {
    // While silent or while the examiner decides, every line is recorded and none is answered, not
    // even a resume line.
    if (Silent || m_deciding) {
        Received.push_back(line);
        return;
    }
    // Resume lines are only recognised before "Get theme". Handled ones go to ResumeReceived and
    // never reach Received.
    if (m_stage == 1 && HandleResume(line))
        return;
    Received.push_back(line);
    switch (m_stage) {
    case 1:
        // At every stage, a line other than the one expected closes the connection.
        if (line != "Get theme")
            return Close();
        Reply(ThemesReply);
        m_stage = 2;
        m_test = 0;
        m_question = 0;
        break;
    case 2:
        if (line != "Get number of questions" || m_test >= Tests.size())
            return Close();
        Reply(Tests[m_test].Count);
        m_stage = 3;
        break;
    case 3:
        // Only the name of the first test on an extended connection can wait for the examiner or
        // resume by name, and AsksExaminer takes precedence over ByName; the names sent for later
        // tests go straight to a question.
        if (m_extension && m_test == 0 && AsksExaminer) {
            Reply("Resume pending");
            m_deciding = true;
        } else if (m_extension && m_test == 0 && ByName) {
            ResumeByName();
        } else {
            StartFirstQuestion();
        }
        break;
    default:
        // A line starting with '@' moves on to the next question. Any other line ends the test at
        // once with its result.
        NextQuestionOrResult(line[0] == '@');
        break;
    }
}

void FakeServer::StartFirstQuestion() {
    m_question = 0;
    m_stage = 4;
    // The token goes out ahead of question 1 only when the extension is spoken and a token is set,
    // so a station without it never learns one.
    if (m_extension && !Token.empty())
        Reply("Resume token|" + Token);
    NextQuestionOrResult(true);
}

void FakeServer::ResumeByName() {
    m_test = ByName->Test;
    m_question = ByName->Question;
    m_stage = 4;
    Reply("Resume token|" + Token);
    // Place{1, 2, 75} with a count of "3|1|2|0" gives "Resumed|4|2|2|75|3|1|2|0", then the second
    // question of the second test; Question counts the questions sent, so the message sent is the
    // one at index Question - 1.
    Reply("Resumed|4|" + std::to_string(m_test + 1) + "|" + std::to_string(m_question) + "|" +
          std::to_string(ByName->Seconds) + "|" + Tests[m_test].Count);
    m_lastMessage = Tests[m_test].Questions[m_question - 1];
    Reply(m_lastMessage);
}

void FakeServer::Decide(bool resume) {
    m_deciding = false;
    if (resume && ByName)
        ResumeByName();
    else
        StartFirstQuestion();
}

// The examiner's end sends "Control finish" and the result given, and leaves no place that a later
// Resume could return to.
void FakeServer::Finish(const std::string& result) {
    Reply("Control finish");
    m_lastMessage = result;
    Reply(result);
    // Nothing is left to resume.
    m_test = Tests.size();
    Close();
}

void FakeServer::NextQuestionOrResult(bool goesOn) {
    const Test& test = Tests[m_test];
    // m_question counts the questions sent so far. After the last one, or on a line without '@',
    // the result goes out and the server returns to stage 2 for the next test's count, or closes
    // after the last test.
    if (goesOn && m_question < test.Questions.size()) {
        m_lastMessage = test.Questions[m_question++];
        Reply(m_lastMessage);
        return;
    }
    m_lastMessage = test.Result;
    Reply(test.Result);
    ++m_test;
    if (m_test < Tests.size())
        m_stage = 2;
    else
        Close();
}

void FakeServer::Reply(const std::string& line) {
    // Every line is ended with CR LF, and a reply with no client connected is dropped.
    if (m_client)
        m_client->write(QByteArray::fromStdString(line + "\r\n"));
}

void FakeServer::SendRaw(const QByteArray& bytes) {
    if (m_client)
        m_client->write(bytes);
}

void FakeServer::Close() {
    if (m_client)
        m_client->disconnectFromHost();
}

void FakeServer::DropClient() {
    if (m_client)
        m_client->abort();
}

void FakeServer::AcceptPicture() {
    while (QTcpSocket* socket = m_pictures.nextPendingConnection()) {
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
            // Each readyRead handles at most one request line; a line not yet whole waits for more
            // bytes.
            if (!socket->canReadLine())
                return;
            QByteArray line = socket->readLine();
            while (line.endsWith('\n') || line.endsWith('\r'))
                line.chop(1);
            PictureRequests.push_back(line.toStdString());
            const auto it = Pictures.find(line.toStdString());
            if (it == Pictures.end())
                return; // unknown: no reply, the connection stays open
            socket->write(it->second);
            // A path listed in PicturesLeftOpen gets its bytes with the connection left open, so
            // the station has to stop at its own size bound instead of at the close.
            if (PicturesLeftOpen.count(it->first) == 0)
                socket->disconnectFromHost();
        });
    }
}

QByteArray EncodeImage(const QImage& image, const char* format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

namespace {

/// Codes of the LZW stream, packed from the lowest bit up.
class BitWriter {
  public:
    // The code goes in above the bits still pending, and whole bytes leave from the bottom. For
    // example, Put(256, 9) on an empty writer emits 0x00 and keeps one bit set.
    void Put(unsigned code, int width) {
        m_bits |= code << m_count;
        m_count += width;
        while (m_count >= 8) {
            m_bytes += static_cast<char>(m_bits & 0xFF);
            m_bits >>= 8;
            m_count -= 8;
        }
    }
    // Any bits left over form one last byte, with zeros above them.
    QByteArray Finish() {
        if (m_count > 0)
            m_bytes += static_cast<char>(m_bits & 0xFF);
        return m_bytes;
    }

  private:
    QByteArray m_bytes;
    unsigned m_bits = 0;
    int m_count = 0;
};

// GIF sizes and positions are 16-bit little-endian, low byte first.
void PutWord(QByteArray& out, int value) {
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>((value >> 8) & 0xFF);
}

} // namespace

QByteArray MakeGif(const QImage& source) {
    const QImage image = source.convertToFormat(QImage::Format_RGB32);
    QHash<QRgb, int> index;
    QList<QRgb> palette;
    // Colours are collected up to 257 distinct ones, which is enough to tell that the image needs
    // more than a 256-entry table.
    for (int y = 0; y < image.height() && palette.size() <= 256; ++y)
        for (int x = 0; x < image.width() && palette.size() <= 256; ++x)
            if (!index.contains(image.pixel(x, y))) {
                index.insert(image.pixel(x, y), static_cast<int>(palette.size()));
                palette << image.pixel(x, y);
            }
    const bool cube = palette.size() > 256;
    if (cube) {
        palette.clear();
        // The cube steps each channel through 0, 51, ..., 255: entry i gets red i/36, green i/6%6
        // and blue i%6, so entry 215 is white.
        for (int i = 0; i < 216; ++i)
            palette << qRgb(i / 36 * 51, i / 6 % 6 * 51, i % 6 * 51);
    }
    // The table is padded to 256 entries so that its size matches the one the header declares.
    palette.resize(256, qRgb(0, 0, 0));
    const auto colourOf = [&](QRgb c) {
        if (!cube)
            return index.value(c);
        // Each channel is rounded to the nearest of the six levels. A red of 200 gives (200+25)/51
        // = 4, which is level 204.
        return (qRed(c) + 25) / 51 * 36 + (qGreen(c) + 25) / 51 * 6 + (qBlue(c) + 25) / 51;
    };

    QByteArray out("GIF89a");
    PutWord(out, image.width());
    PutWord(out, image.height());
    // The flags byte sets the global table, a colour resolution of 7 and a size field of 7, which
    // means 2^(7+1) = 256 entries.
    out += static_cast<char>(0xF7); // a global table of 256 colours
    out += '\0';
    out += '\0';
    for (QRgb c : palette) {
        out += static_cast<char>(qRed(c));
        out += static_cast<char>(qGreen(c));
        out += static_cast<char>(qBlue(c));
    }
    out += ',';
    PutWord(out, 0);
    PutWord(out, 0);
    PutWord(out, image.width());
    PutWord(out, image.height());
    out += '\0';
    // A minimum code size of 8 makes the clear code 256 and the end code 257, so codes start at 9
    // bits.
    out += static_cast<char>(8); // minimum code size

    // Every pixel as a literal code of 9 bits; a clear code before the table would need 10 bits.
    constexpr unsigned Clear = 256, End = 257;
    BitWriter bits;
    int sinceClear = 0;
    bits.Put(Clear, 9);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            // The decoder adds a table entry for each code after the first, starting at 258. A
            // clear after every 250 literals keeps the table below 512 entries, so every code
            // still fits in 9 bits.
            if (sinceClear == 250) {
                bits.Put(Clear, 9);
                sinceClear = 0;
            }
            bits.Put(static_cast<unsigned>(colourOf(image.pixel(x, y))), 9);
            ++sinceClear;
        }
    bits.Put(End, 9);
    const QByteArray data = bits.Finish();
    // The LZW data goes out in sub-blocks of at most 255 bytes, each led by its length. A
    // zero-length block ends the data and ';' ends the file.
    for (qsizetype at = 0; at < data.size(); at += 255) {
        const QByteArray block = data.mid(at, 255);
        out += static_cast<char>(block.size());
        out += block;
    }
    out += '\0';
    out += ';';
    return out;
}
