#pragma once

#include "lineframer.h"
#include "picturelibrary.h"
#include "runcontroller.h"
#include "serverconfig.h"
#include "settingline.h"
#include "stationpeer.h"
#include "storedpath.h"
#include "testfilewriter.h"
#include "teststore.h"
#include "wire.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

constexpr int WaitMs = 10000;

/// A workspace as the server finds it in its current directory: server.ini, Work\ and Tests\ with
/// two tests and their pictures. Tests with files of their own add them.
class Workspace {
  public:
    Workspace() {
        QDir(m_dir.path()).mkpath(QStringLiteral("Work"));
        QDir(m_dir.path()).mkpath(QStringLiteral("Tests"));
        WriteServerIni("PORTS=0,0");
        WriteFile("Tests/map.gif", MapPicture());
        WriteFile("Tests/sq.gif", SquarePicture());
        m_algebra = WriteTestFile(m_dir, "Tests/algebra.tst", AlgebraLines());
        m_geometry = WriteTestFile(m_dir, "Tests/geometry.tst", GeometryLines());
        WriteFile("Work/two.tss", "1 ..\\Tests\\algebra.tst\r\n1 ..\\Tests\\geometry.tst\r\n");
    }

    // "Алгебра": two typed questions of weights 1 and 2, the first with a picture.
    static std::vector<std::string> AlgebraLines() {
        return Header("Алгебра", 2,
                      {"DIFFICULTY=0", "LINES=1", "T=Столица России?", "P=1", "F=map.gif", "K=1", "A=Москва",
                       "[q]", "DIFFICULTY=1", "LINES=1", "T=2+2", "P=0", "F=", "K=1", "A=4"});
    }

    // "Геометрия": one choice question of weight 3 whose first answer is a picture.
    static std::vector<std::string> GeometryLines() {
        return Header("Геометрия", 1,
                      {"DIFFICULTY=2", "LINES=1", "T=Квадрат", "P=0", "F=", "K=0", "N=2", "A=1sq.gif",
                       "A=0круг", "C=1", "C=0"});
    }

    // One setting block: weights 1..5, five grades from 40/60/75/90 %, 10 minutes for the test.
    // blocks equal setting blocks, the default one given.
    static std::vector<std::string> Header(const std::string& theme, int questions,
                                           const std::vector<std::string>& questionLines, int blocks = 1,
                                           int defaultBlock = 1) {
        std::vector<std::string> lines = {"PROGRAMVERSION=1", "TESTTHEME=" + theme,
                                          "SCOUNT=" + std::to_string(blocks),
                                          "SDEFAULT=" + std::to_string(defaultBlock)};
        for (int b = 0; b < blocks; ++b) {
            lines.insert(lines.end(), {"[s]", "NAME=Обычная", "EACHTYPE=1,2,3,4,5", "BALL=5",
                                       "SIST=40,60,75,90", "TIMETYPE=1", "TIMENUM=10", "SHOWQRESULTS=0"});
        }
        lines.insert(lines.end(),
                     {"PASSCHANGE=a", "PASSQUIT=b", "QUESTIONS=" + std::to_string(questions), "[q]"});
        lines.insert(lines.end(), questionLines.begin(), questionLines.end());
        return lines;
    }

    static std::string MapPicture() {
        std::string bytes = "GIF89a";
        for (int i = 0; i < 3000; ++i)
            bytes += static_cast<char>(i * 7);
        return bytes;
    }
    static std::string SquarePicture() { return std::string("GIF89a\r\n\0square", 16); }

    void WriteServerIni(const std::string& extraLines) {
        std::string key;
        for (std::size_t i = 0; i < 128; ++i) {
            char hex[3];
            std::snprintf(hex, sizeof hex, "%02X", FixtureKey()[i]);
            key += hex;
        }
        WriteFile("server.ini", "WORKDIR=Work\r\nCIPHERKEY=" + key + "\r\n" + extraLines + "\r\n");
    }

    void WriteFile(const std::string& name, const std::string& bytes) const {
        WriteFileBytes(NativeToStored(Native(name)), bytes);
    }

    std::string ReadFile(const std::string& name) const {
        std::string bytes;
        ReadFileBytes(NativeToStored(Native(name)), bytes);
        return bytes;
    }

    std::string Native(const std::string& name) const {
        return m_dir.filePath(QString::fromStdString(name)).toStdString();
    }
    QString Path() const { return m_dir.path(); }
    const QTemporaryDir& Dir() const { return m_dir; }

    /// The test paths as a run reads them from the testing file: through Work\..
    std::string AlgebraRunPath() const { return RunPath("algebra.tst"); }
    std::string GeometryRunPath() const { return RunPath("geometry.tst"); }
    /// The directory part the questions of both tests name their pictures with.
    std::string RunTestDir() const { return DirOfPath(AlgebraRunPath()); }

  private:
    std::string RunPath(const std::string& test) const {
        return NativeToStored(Native("Work")) + "\\..\\Tests\\" + test;
    }

    QTemporaryDir m_dir;
    std::string m_algebra;
    std::string m_geometry;
};

/// A source address of another host than the server's: every 127.x.y.z address is the loopback, so a
/// station bound to this one reaches the server as a second machine would.
inline QHostAddress OtherHost() {
    return QHostAddress(QStringLiteral("127.0.0.2"));
}

/// What a picture request gets: every byte the server sent until it closed.
struct PictureReply {
    std::string bytes;
    bool closed = false;
};

inline PictureReply FetchPicture(quint16 port, const std::string& requestBytes) {
    QTcpSocket socket;
    PictureReply reply;
    QObject::connect(&socket, &QTcpSocket::readyRead, [&] { reply.bytes += socket.readAll().toStdString(); });
    socket.connectToHost(QHostAddress::LocalHost, port);
    socket.write(requestBytes.data(), static_cast<qint64>(requestBytes.size()));
    reply.closed =
        QTest::qWaitFor([&] { return socket.state() == QAbstractSocket::UnconnectedState; }, WaitMs);
    reply.bytes += socket.readAll().toStdString();
    return reply;
}

/// Text in UTF-8 as it goes over the wire.
inline std::string W(const std::string& utf8) {
    return ToCp1251(Utf8Text::FromUtf8(utf8));
}

inline bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

/// A station's way through the workspace's testing of algebra and geometry, checking every reply.
class Examinee {
  public:
    Examinee(const Workspace& ws, Station& station, std::string name)
        : m_ws(ws), m_station(station), m_name(std::move(name)) {}

    // Greeting, themes, count of test 1 and the name; the first question is then on its way.
    void Begin(const std::string& themes = "Алгебра|Геометрия") {
        EXPECT_EQ(m_station.NextLine(), Wire::Greeting);
        m_station.Send("Get theme");
        EXPECT_EQ(m_station.NextLine(), W(themes));
        m_station.Send("Get number of questions");
        EXPECT_EQ(m_station.NextLine(), "2|1|10|0");
        m_station.Send(m_name);
    }

    std::string CapitalQuestion() const {
        return W("1|Столица России?|1|") + m_ws.RunTestDir() + "\\map.gif|1";
    }
    std::string SumQuestion() const { return "1|2+2|0|" + m_ws.RunTestDir() + "\\|1"; }
    std::string SquareQuestion() const {
        return W("1|Квадрат|0|") + m_ws.RunTestDir() + "\\|0|2|" + m_ws.RunTestDir() + W("\\sq.gif|1|круг|0");
    }

    // The answer to a question of algebra (asked in an order shuffled per station).
    std::string AnswerFor(const std::string& question, bool capitalRight) const {
        if (question == CapitalQuestion())
            return capitalRight ? "@москва" : "@Париж";
        if (question == SumQuestion())
            return "@4";
        ADD_FAILURE() << "unexpected question: " << question;
        return "";
    }

    // Algebra from its first question to its result: the result line.
    std::string AnswerAlgebra(bool capitalRight) {
        for (int asked = 0; asked < 2; ++asked)
            m_station.Send(AnswerFor(m_station.NextLine(), capitalRight));
        return m_station.NextLine();
    }

    // Geometry from its count request up to its question.
    void StartGeometry() {
        m_station.Send("Get number of questions");
        EXPECT_EQ(m_station.NextLine(), "1|1|10|0");
        m_station.Send(m_name);
        EXPECT_EQ(m_station.NextLine(), SquareQuestion());
    }

    std::string AnswerGeometry(bool right) {
        m_station.Send(right ? "@10" : "@01");
        return m_station.NextLine();
    }

  private:
    const Workspace& m_ws;
    Station& m_station;
    std::string m_name;
};

/// A run controller over the workspace's testing "two" (algebra, geometry) on ports the system
/// chooses, with the workspace as the current directory.
class RunTest : public ::testing::Test {
  protected:
    void SetUp() override {
        m_previousDir = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(ws.Path()));
        config.Key = FixtureKey();
        config.DialoguePort = 0;
        config.PicturePort = 0;
        (*store)[1].TestPath = ws.AlgebraRunPath();
        (*store)[2].TestPath = ws.GeometryRunPath();
        (*store)[1].ChosenSetting = (*store)[2].ChosenSetting = 1;
        controller = std::make_unique<RunController>(*store, pictures, config);
        controller->SetTestingName("two");
    }

    void TearDown() override {
        controller.reset();
        QDir::setCurrent(m_previousDir);
    }

    bool StartRun(int testCount = 2) {
        controller->Start(testCount, false);
        return QTest::qWaitFor([this] { return controller->State() != RunController::RunState::Loading; },
                               WaitMs) &&
               controller->State() == RunController::RunState::Running;
    }

    Workspace ws;
    ServerConfig config;
    std::unique_ptr<TestStore> store = std::make_unique<TestStore>();
    PictureLibrary pictures;
    std::unique_ptr<RunController> controller;

  private:
    QString m_previousDir;
};

#ifdef TS_SERVER_BINARY
/// The built server program run in a directory, its standard output gathered as it comes.
class ServerProcess : public QProcess {
  public:
    ServerProcess() {
        QObject::connect(this, &QProcess::readyReadStandardOutput, this,
                         [this] { m_out += QString::fromUtf8(readAllStandardOutput()); });
    }
    ~ServerProcess() override {
        if (state() != QProcess::NotRunning) {
            kill();
            [[maybe_unused]] const bool ended =
                QTest::qWaitFor([this] { return state() == QProcess::NotRunning; }, WaitMs);
        }
    }

    /// Starts the program; false when it did not come up in time.
    bool Start(const QString& dir, const QStringList& args) {
        setWorkingDirectory(dir);
        start(QStringLiteral(TS_SERVER_BINARY), args);
        return QTest::qWaitFor([this] { return state() == QProcess::Running; }, WaitMs);
    }

    /// Waits for the program's end: its exit code, -1 when it did not end in time or crashed.
    int Finished() {
        if (!QTest::qWaitFor([this] { return state() == QProcess::NotRunning; }, WaitMs))
            return -1;
        m_out += QString::fromUtf8(readAllStandardOutput());
        return exitStatus() == QProcess::NormalExit ? exitCode() : -1;
    }

    /// Waits for an output line that begins with start; the line, or an empty text.
    QString WaitForLine(const QString& start) {
        QString found;
        [[maybe_unused]] const bool seen = QTest::qWaitFor(
            [&] {
                for (const QString& line : m_out.split(QLatin1Char('\n'))) {
                    if (line.startsWith(start)) {
                        found = line;
                        return true;
                    }
                }
                return false;
            },
            WaitMs);
        return found;
    }

    /// Reads the ports line once the run listens.
    bool WaitForPorts(quint16& dialoguePort, quint16& picturePort) {
        const QString line = WaitForLine(QString::fromUtf8("Порт диалога "));
        const QRegularExpressionMatch match =
            QRegularExpression(QString::fromUtf8("^Порт диалога (\\d+), порт рисунков (\\d+)$")).match(line);
        dialoguePort = static_cast<quint16>(match.captured(1).toUInt());
        picturePort = static_cast<quint16>(match.captured(2).toUInt());
        return match.hasMatch();
    }

    QString Out() const { return m_out; }
    QString Err() { return QString::fromUtf8(readAllStandardError()); }

  private:
    QString m_out;
};
#endif
