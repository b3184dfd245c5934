#pragma once

#include "lineframer.h"

#include <QByteArray>
#include <QObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

/// A scripted server for the station's tests on 127.0.0.1, ports chosen by the system. The dialogue
/// port keeps the server's stages: the greeting, the themes, then per test the count reply, the
/// questions and the result; a line without "@" ends a test early. The picture port answers a known
/// path with its bytes and a close, and leaves an unknown one unanswered. The resume extension is
/// spoken when asked for, unless SpeaksResume is cleared: then the hello is answered with a close.
/// After the name of the first test it can take the name for that of a suspended examinee.
class FakeServer : public QObject {
    Q_OBJECT
  public:
    struct Test {
        std::string Count;
        std::vector<std::string> Questions;
        std::string Result;
    };

    /// A place in the tests: the test (from 0), how many of its questions were sent, and the seconds
    /// left that go with it.
    struct Place {
        std::size_t Test = 0;
        std::size_t Question = 1;
        int Seconds = -1;
    };

    FakeServer();

    quint16 DialoguePort() const { return m_dialogue.serverPort(); }
    quint16 PicturePort() const { return m_pictures.serverPort(); }
    bool ClientConnected() const { return m_client != nullptr; }

    /// Drops the dialogue connection at once.
    void DropClient();
    /// Closes the picture port, so that picture connections are refused.
    void StopPictures() { m_pictures.close(); }
    /// Sends raw bytes on the dialogue connection.
    void SendRaw(const QByteArray& bytes);
    /// The examiner's answer to Resume pending: go on at ByName, or start the first test afresh.
    void Decide(bool resume);
    /// The examiner ends the testing: Control finish, the result given, and the close.
    void Finish(const std::string& result);

    std::string Greeting = "Testing System by Otter for KELVARIN";
    std::string ThemesReply = "Theme";
    std::vector<Test> Tests;
    std::map<std::string, QByteArray> Pictures; // by path as requested
    std::set<std::string> PicturesLeftOpen;     // paths whose reply is not followed by the close
    bool SpeaksResume = true;
    std::string Token;   // sent after the name line when not empty
    bool Silent = false; // lines are taken and left unanswered
    // After the name of the first test, with the extension spoken: "Resume pending", then nothing
    // until Decide.
    bool AsksExaminer = false;
    // Where the name of the first test resumes (with Token), at once or once Decide grants it.
    std::optional<Place> ByName;

    std::vector<std::string> Received;       // lines of the plain dialogue from the station
    std::vector<std::string> ResumeReceived; // lines of the extension from the station
    std::vector<std::string> PictureRequests;
    int Connections = 0;

  private:
    void AcceptDialogue();
    void ReadDialogue();
    void Handle(const std::string& line);
    bool HandleResume(const std::string& line);
    void StartFirstQuestion();
    void ResumeByName();
    void NextQuestionOrResult(bool goesOn);
    void Reply(const std::string& line);
    void Close();
    void AcceptPicture();

    QTcpServer m_dialogue;
    QTcpServer m_pictures;
    QTcpSocket* m_client = nullptr;
    LineFramer m_framer{64 * 1024};
    int m_stage = 0;
    // The stage the last connection ended in, for a Resume on the next one.
    int m_lostStage = 0;
    bool m_extension = false;
    bool m_deciding = false;
    std::string m_lastMessage;
    std::size_t m_test = 0;
    std::size_t m_question = 0;
};

/// The bytes of a GIF file holding the image (colours beyond 256 are reduced to a 6×6×6 cube).
QByteArray MakeGif(const QImage& image);

/// The bytes of an image in a format Qt writes ("PNG", "BMP").
QByteArray EncodeImage(const QImage& image, const char* format);
