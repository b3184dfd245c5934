#pragma once

#include "runeventspy.h"
#include "workspace.h"

#include "lineframer.h"
#include "picturelibrary.h"
#include "runcontroller.h"
#include "serverconfig.h"
#include "stationpeer.h"
#include "teststore.h"
#include "wire.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

constexpr int WaitMs = 10000;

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
        config.Discovery = false; // the network around the test hears nothing of the run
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

    /// The examinee listed on a line, and the line of an examinee (-1 when it is not listed).
    ExamineeId ExamineeOnLine(int line) const { return controller->Examinees().ExamineeAt(line); }
    int LineOf(ExamineeId examinee) const { return controller->Examinees().IndexOfExaminee(examinee); }
    /// The examinee a request under a name (Windows-1251) waits on; None when there is none.
    ExamineeId AskedFor(const std::string& name) const {
        for (const RunController::NamedExaminee& named : controller->ExamineesNamed(name)) {
            if (named.Asking)
                return named.Id;
        }
        return ExamineeId::None;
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
