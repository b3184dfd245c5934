/*
 * Runs the built server program as a child process through HeadlessTest and drives it as an
 * examiner would, with command-line verbs, lines written to its standard input and terminate
 * signals, while Station and Examinee objects play the examinee's side over the dialogue and
 * picture ports. Tests judge the run by its standard output, error output, exit code and the files
 * it leaves in the workspace, such as the results log and the testing files. Run tests start the
 * process, wait until the ports are announced, and end with one or two stops. Parameterised suites
 * cover the examiner's answers to a resume request, refused command lines and the retake policy in
 * text and JSON output.
 */
#include "exitcodes.h"
#include "headlessfixture.h"
#include "portholder.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>

namespace {

TEST_F(HeadlessTest, RunTakesAStationThroughTheTestingAndStopsOnStdin) {
    Start({QStringLiteral("run"), QStringLiteral("two")});
    quint16 port = 0;
    quint16 picturePort = 0;
    // The ports are read from the program's output, so the run may take any free ports; on failure
    // the output so far is printed.
    ASSERT_TRUE(WaitForPorts(port, picturePort)) << Out().toStdString();

    Station station(port);
    Examinee ivanov(ws, station, "Иванов");
    ivanov.Begin();
    EXPECT_EQ(ivanov.AnswerAlgebra(true), "3|3|2|5|5|2");
    // A picture is fetched from the picture port in the middle of the dialogue; the reply must
    // hold exactly the map picture's bytes.
    EXPECT_EQ(FetchPicture(picturePort, ws.RunTestDir() + "\\map.gif\r\n").bytes, Workspace::MapPicture());
    ivanov.StartGeometry();
    EXPECT_EQ(ivanov.AnswerGeometry(false), "0|3|0|1|5|1");
    // After the last test's result the server closes the station's connection itself.
    EXPECT_TRUE(station.ClosedByServer());
    // WaitForLine gives the first line starting with the text, or an empty text once the wait runs
    // out.
    EXPECT_FALSE(WaitForLine(QString::fromUtf8("Закончил: Иванов (")).isEmpty()) << Out().toStdString();

    // No examinee is left in the run, so a single stop ends it with exit code 0.
    server.write("stop\n");
    EXPECT_EQ(Finished(), 0);
    const QStringList lines = Out().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    const QStringList expectedInOrder = {QString::fromUtf8("Чтение теста"),
                                         QString::fromUtf8("Загрузка данных"),
                                         QString::fromUtf8("Порт диалога "),
                                         QString::fromUtf8("Тестирование // Ожидание подключений "),
                                         QString::fromUtf8("Участник: Иванов ("),
                                         QString::fromUtf8("Закончил: Иванов ("),
                                         QString::fromUtf8("Завершение тестирования...Подождите"),
                                         QString::fromUtf8("Тестирование закончено!")};
    // at only moves forward, so each expected line must start a line at or after the previous
    // match; one that is missing or out of order leaves at at lines.size().
    qsizetype at = 0;
    for (const QString& expected : expectedInOrder) {
        while (at < lines.size() && !lines[at].startsWith(expected))
            ++at;
        EXPECT_LT(at, lines.size()) << "missing or out of order: " << expected.toStdString() << "\n"
                                    << Out().toStdString();
    }
    EXPECT_TRUE(Out().contains(QString::fromUtf8("протестировалось 1")));
    // The results log holds the name and then one line of marks per test, two for algebra and one
    // for geometry, each with a CRLF end.
    EXPECT_EQ(ws.ReadFile("Work/two.log"), W("Иванов\r\n++\r\n-\r\n"));
}

TEST_F(HeadlessTest, RunSaysWhenAnExamineeLosesTheConnectionAndWhenItComesBack) {
    Start({QStringLiteral("run"), QStringLiteral("two")});
    quint16 port = 0;
    quint16 picturePort = 0;
    ASSERT_TRUE(WaitForPorts(port, picturePort)) << Out().toStdString();

    Station first(port);
    // Begin returns the token that a later station presents to resume this examinee.
    const std::string token = Resuming::Begin(first, "Иванов");
    const std::string question = first.NextLine();
    const QString listed = WaitForLine(QString::fromUtf8("Участник: Иванов ("));
    ASSERT_FALSE(listed.isEmpty()) << Out().toStdString();
    // The host name may arrive between the lines; the name and the address stay.
    // The list line ends at ")", before the examinee's number.
    const QString address = listed.section(QStringLiteral(" - "), -1).section(QStringLiteral(", #"), 0, 0);

    // abort resets the connection at once, which the run reports as a lost connection.
    first.Socket().abort();
    const QString lost = WaitForLine(QString::fromUtf8("Связь потеряна: Иванов ("));
    EXPECT_TRUE(lost.endsWith(QStringLiteral(" - ") + address)) << Out().toStdString();

    Station again(port);
    // From the same host the token resumes the examinee straight away, with no request to the
    // examiner.
    Resuming::Ask(again, token);
    Resuming::ExpectAlgebraResumed(again.NextLine(), "4|1|1");
    // The question that was open at the loss is sent again after the resumed state.
    EXPECT_EQ(again.NextLine(), question);
    const QString back = WaitForLine(QString::fromUtf8("Связь восстановлена: Иванов ("));
    EXPECT_TRUE(back.endsWith(QStringLiteral(" - ") + address)) << Out().toStdString();
    // A suspended examinee who comes back is never reported as having left unfinished.
    EXPECT_FALSE(Out().contains(QString::fromUtf8("Ушёл, не закончив")));

    server.write("stop\n");
    // The first stop only waits for the one listed examinee; the second ends the run, still with
    // exit code 0.
    ASSERT_FALSE(WaitForLine(QString::fromUtf8("Ожидается окончание участников: 1")).isEmpty())
        << Out().toStdString();
    server.write("stop\n");
    EXPECT_EQ(Finished(), 0);
}

struct AnswerCase {
    const char* verb;    // the input line's first word
    const char* printed; // the line it prints, up to the list line
    // Whether the answer lets the asking station carry on as the old examinee; otherwise the
    // station starts afresh.
    bool resumes;
};

// gtest uses this to name each parameter by its verb in failure output.
void PrintTo(const AnswerCase& answer, std::ostream* out) {
    *out << answer.verb;
}

class ResumeAnswerTest : public HeadlessTest, public ::testing::WithParamInterface<AnswerCase> {
  protected:
    /// Waits for an output line that begins with start and ends with end; the line, or an empty text.
    QString WaitForLineOf(const QString& start, const QString& end) {
        // The whole output is split again on each poll, and found keeps the first line that
        // matches both ends.
        QString found;
        // The wait's outcome is not used; callers check whether the returned line is empty.
        [[maybe_unused]] const bool seen = QTest::qWaitFor(
            [&] {
                for (const QString& line : Out().split(QLatin1Char('\n'))) {
                    if (line.startsWith(start) && line.endsWith(end)) {
                        found = line;
                        return true;
                    }
                }
                return false;
            },
            WaitMs);
        return found;
    }

    /// Waits for the error output to hold text; all of it gathered so far.
    QString WaitForErr(const QString& text) {
        [[maybe_unused]] const bool seen = QTest::qWaitFor(
            [&] {
                // Each poll appends what Err() returns, so the text gathered stays in m_err across
                // polls and later calls.
                m_err += Err();
                return m_err.contains(text);
            },
            WaitMs);
        return m_err;
    }

  private:
    // The error output gathered by WaitForErr over the whole test.
    QString m_err;
};

TEST_P(ResumeAnswerTest, AStationOfAnotherHostIsAnsweredOnTheInput) {
    const AnswerCase& answer = GetParam();
    Start({QStringLiteral("run"), QStringLiteral("two")});
    quint16 port = 0;
    quint16 picturePort = 0;
    ASSERT_TRUE(WaitForPorts(port, picturePort)) << Out().toStdString();

    Station first(port);
    const std::string token = Resuming::Begin(first, "Иванов");
    const std::string question = first.NextLine();
    // Dropping the first station suspends the examinee, so another station can ask for it by name.
    first.Socket().abort();
    ASSERT_FALSE(WaitForLine(QString::fromUtf8("Связь потеряна: Иванов (")).isEmpty()) << Out().toStdString();

    // From another host the name of a suspended examinee is not resumed at once: the station is
    // told "Resume pending" and the examiner is asked on the output.
    Station asker(port, OtherHost());
    Resuming::SendName(asker, "Иванов");
    EXPECT_EQ(asker.NextLine(), "Resume pending");
    // The host name may arrive in the list line meanwhile; the name and the address stay.
    const QString request = WaitForLineOf(
        QString::fromUtf8("Просит продолжить: Иванов ("),
        QString::fromUtf8(
            " - 127.0.0.1) со станции 127.0.0.2 (эта станция раньше не вела это тестирование; пройдено "
            "тестов: 0 из 2, ответов в текущем: 0); allow Иванов — продолжить, deny Иванов — начать заново"));
    // The request line names the asking host, the examinee's progress and the two input commands
    // that answer it.
    EXPECT_FALSE(request.isEmpty()) << Out().toStdString();

    // A name no station asks for is an error, and the request stands.
    server.write(QString::fromUtf8("%1 Петров\n").arg(QString::fromUtf8(answer.verb)).toUtf8());
    // A verb with a name nobody asks for is answered on the error output.
    const QString nobody = QString::fromUtf8("Никто не просит продолжить тестирование под именем «Петров»");
    EXPECT_TRUE(WaitForErr(nobody).contains(nobody));
    // Nothing has been sent to the asking station, so its request is still open.
    EXPECT_EQ(asker.Waiting(), 0u);

    server.write(QString::fromUtf8("%1 Иванов\n").arg(QString::fromUtf8(answer.verb)).toUtf8());
    EXPECT_FALSE(WaitForLineOf(QString::fromUtf8(answer.printed) + QString::fromUtf8("Иванов ("),
                               QStringLiteral(" - 127.0.0.1)"))
                     .isEmpty())
        << Out().toStdString();
    // A token line comes either way; only its value shows whether the examinee was resumed.
    const std::string tokenLine = asker.NextLine();
    if (answer.resumes) {
        // With allow the old token comes back, followed by the resumed algebra state and the open
        // question again.
        EXPECT_EQ(tokenLine, "Resume token|" + token);
        Resuming::ExpectAlgebraResumed(asker.NextLine(), "4|1|1");
        EXPECT_EQ(asker.NextLine(), question);
        EXPECT_FALSE(
            WaitForLineOf(QString::fromUtf8("Связь восстановлена: Иванов ("), QStringLiteral(" - 127.0.0.2)"))
                .isEmpty())
            << Out().toStdString();
    } else {
        // With deny the station gets a new token and a new examinee; either algebra question may
        // come first, so both are accepted.
        EXPECT_NE(Resuming::TokenOf(tokenLine), token);
        const Examinee shapes(ws, asker, "");
        const std::string asked = asker.NextLine();
        EXPECT_TRUE(asked == shapes.CapitalQuestion() || asked == shapes.SumQuestion()) << asked;
        // The fresh examinee is listed under the other host's address with the number 2.
        EXPECT_FALSE(
            WaitForLineOf(QString::fromUtf8("Участник: Иванов ("), QStringLiteral(" - 127.0.0.2), #2"))
                .isEmpty())
            << Out().toStdString();
    }

    // The first terminate only starts the ending; the second ends the run without waiting for
    // stations.
    server.terminate();
    ASSERT_FALSE(WaitForLine(QString::fromUtf8("Завершение тестирования")).isEmpty()) << Out().toStdString();
    server.terminate();
    EXPECT_EQ(Finished(), 0);
}

// Each case runs the whole test once, named by its verb.
INSTANTIATE_TEST_SUITE_P(ByName, ResumeAnswerTest,
                         ::testing::Values(AnswerCase{"allow", "Разрешено продолжить: ", true},
                                           AnswerCase{"deny", "Отказано, начнёт заново: ", false}));

// Stations that connect and never give a name: a host holds only so many at once, the rest are closed
// before the greeting, and those held are closed once they have been silent for the bound. Another
// host is not held back, and a listed examinee is never timed out.
TEST_F(HeadlessTest, ConnectionsWithoutANameAreBoundedPerHostAndClosedWhenSilent) {
    constexpr int PerHost = 4;
    // The server's ini caps nameless connections per host at PerHost and sets the silence bound to
    // 1.
    ws.WriteServerIni("NAMELESSPERHOST=" + std::to_string(PerHost) + "\r\nNAMELESSTIMEOUT=1");
    Start({QStringLiteral("run"), QStringLiteral("two")});
    quint16 port = 0;
    quint16 picturePort = 0;
    ASSERT_TRUE(WaitForPorts(port, picturePort)) << Out().toStdString() << Err().toStdString();

    // This station is named and listed before the flood, so it takes no nameless place of its
    // host.
    Station patient(port);
    Examinee examinee(ws, patient, "Терпеливый");
    examinee.Begin();
    const std::string question = patient.NextLine();

    // One after the other, so that the server takes them in this order.
    std::vector<std::unique_ptr<Station>> nameless;
    // Each connection is waited for before the next, so the first PerHost take the host's places
    // and the next six are over the cap.
    for (int i = 0; i < PerHost + 6; ++i) {
        nameless.push_back(std::make_unique<Station>(port));
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return nameless.back()->Socket().state() == QAbstractSocket::ConnectedState; }, WaitMs));
    }
    Station elsewhere(port, OtherHost());
    // Another host has places of its own, so it gets the greeting while this host is full.
    EXPECT_EQ(elsewhere.NextLine(), Wire::Greeting) << "another host is held back";
    for (int i = 0; i < PerHost; ++i)
        EXPECT_EQ(nameless[i]->NextLine(), Wire::Greeting) << i;
    for (int i = PerHost; i < PerHost + 6; ++i) {
        EXPECT_TRUE(nameless[i]->ClosedByServer()) << i;
        EXPECT_EQ(nameless[i]->Received(), "") << i;
    }

    // Silent past the bound: closed, while the examinee who has been as silent goes on.
    for (int i = 0; i < PerHost; ++i)
        EXPECT_TRUE(nameless[i]->ClosedByServer()) << i;
    // The other host's station never gave a name either, so it too is closed after the silence
    // bound.
    EXPECT_TRUE(elsewhere.ClosedByServer());
    // The named examinee has been as silent as the nameless ones but stays connected and is
    // answered.
    EXPECT_EQ(patient.Socket().state(), QAbstractSocket::ConnectedState);
    patient.Send(examinee.AnswerFor(question, true));
    patient.Send(examinee.AnswerFor(patient.NextLine(), true));
    EXPECT_EQ(patient.NextLine(), "3|3|2|5|5|2");

    // The host's places are free again.
    Station later(port);
    // A new station of the same host is taken and begins, so the nameless places were given back.
    Examinee next(ws, later, "Следующий");
    next.Begin();
    EXPECT_NE(later.NextLine(), "<none>");
}

TEST_F(HeadlessTest, SecondSignalEndsTheRunWithoutWaitingForStations) {
    Start({QStringLiteral("run"), QStringLiteral("two")});
    quint16 port = 0;
    quint16 picturePort = 0;
    ASSERT_TRUE(WaitForPorts(port, picturePort)) << Out().toStdString();
    Station station(port);
    Examinee(ws, station, "Иванов").Begin();
    ASSERT_FALSE(WaitForLine(QString::fromUtf8("Участник: Иванов (")).isEmpty());

    // With an examinee listed, the first terminate starts the ending and leaves the process
    // running.
    server.terminate();
    ASSERT_FALSE(WaitForLine(QString::fromUtf8("Завершение тестирования")).isEmpty()) << Out().toStdString();
    EXPECT_EQ(server.state(), QProcess::Running);
    // The second terminate ends the run at once with exit code 0; the listed examinee is reported
    // as having left unfinished.
    server.terminate();
    EXPECT_EQ(Finished(), 0);
    EXPECT_TRUE(Out().contains(QString::fromUtf8("Ушёл, не закончив: Иванов (")));
    EXPECT_TRUE(Out().contains(QString::fromUtf8("Тестирование закончено!")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return station.Socket().state() == QAbstractSocket::UnconnectedState; },
                                WaitMs));
    // Nobody finished, so the results log stays empty.
    EXPECT_EQ(ws.ReadFile("Work/two.log"), "");
}

TEST_F(HeadlessTest, CreateWritesTheTestingFileWithDefaultAndChosenBlocks) {
    // The test file offers three setting blocks, with block 2 as its default.
    WriteTestFile(ws.Dir(), "Tests/blocks.tst", Workspace::Header("Блоки", 0, {}, 3, 2));
    // Test paths may be relative to the workspace or absolute, and a ":N" suffix picks block N; a
    // path without it takes the test's default block.
    EXPECT_EQ(Run({QStringLiteral("create"), QString::fromUtf8("смесь"), QStringLiteral("Tests/blocks.tst"),
                   ws.Path() + QStringLiteral("/Tests/blocks.tst:3"), QStringLiteral("Tests/algebra.tst")}),
              0)
        << Err().toStdString();
    // One line per test, "block path", with the path relative to Work in backslash form and CRLF
    // line ends.
    EXPECT_EQ(ws.ReadFile("Work/смесь.tss"),
              "2 ..\\Tests\\blocks.tst\r\n3 ..\\Tests\\blocks.tst\r\n1 ..\\Tests\\algebra.tst\r\n");
}

struct RefusalCase {
    std::vector<const char*> args;
    const char* file; // written into the workspace first ("" none)
    const char* content;
    const char* message; // part of the error output
};

void PrintTo(const RefusalCase& refusal, std::ostream* out) {
    for (const char* arg : refusal.args)
        *out << arg << ' ';
}

class RefusalTest : public HeadlessTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(RefusalTest, ExitsWithTwoAndSaysWhy) {
    const RefusalCase& refusal = GetParam();
    if (*refusal.file)
        ws.WriteFile(refusal.file, refusal.content);
    QStringList args;
    for (const char* arg : refusal.args)
        args << QString::fromUtf8(arg);
    EXPECT_EQ(Run(args), 2);
    const QString err = Err();
    EXPECT_TRUE(err.contains(QString::fromUtf8(refusal.message))) << err.toStdString();
    // A refused command must not leave a testing file behind.
    EXPECT_FALSE(FileExists(NativeToStored(ws.Native("Work/t.tss"))));
}

// The cases cover missing, empty and unreadable testing files, more than ten tests, a name with a
// path in it, block numbers 0, -1, 2 and 101 against a test of one block, a missing name, the same
// checks through create, and an unknown verb.
INSTANTIATE_TEST_SUITE_P(
    Verbs, RefusalTest,
    ::testing::Values(
        RefusalCase{{"run", "absent"}, "", "", "absent.tss: File not found"},
        RefusalCase{{"run", "empty"}, "Work/empty.tss", " \r\n", "нет ни одного теста"},
        RefusalCase{
            {"run", "bad"}, "Work/bad.tss", "1 ..\\Tests\\nothere.tst\r\n", "nothere.tst: File not found"},
        RefusalCase{{"run", "eleven"},
                    "Work/eleven.tss",
                    "1 a.tst\r\n1 a.tst\r\n1 a.tst\r\n1 a.tst\r\n1 a.tst\r\n1 a.tst\r\n1 a.tst\r\n1 a.tst\r\n"
                    "1 a.tst\r\n1 a.tst\r\n1 a.tst\r\n",
                    "eleven.tss: Нельзя создать тестирование больше, чем из 10 тестов"},
        RefusalCase{{"run", "../two"}, "", "", "Недопустимое имя"},
        // algebra.tst offers one setting block.
        RefusalCase{{"run", "b2"},
                    "Work/b2.tss",
                    "2 ..\\Tests\\algebra.tst\r\n",
                    "algebra.tst: нет блока настроек 2 (блоков: 1)"},
        RefusalCase{{"run", "b0"}, "Work/b0.tss", "0 ..\\Tests\\algebra.tst\r\n", "нет блока настроек 0"},
        RefusalCase{{"run", "bm"}, "Work/bm.tss", "-1 ..\\Tests\\algebra.tst\r\n", "нет блока настроек -1"},
        RefusalCase{
            {"run", "b101"}, "Work/b101.tss", "101 ..\\Tests\\algebra.tst\r\n", "нет блока настроек 101"},
        RefusalCase{{"run"}, "", "", "Использование: server run"},
        RefusalCase{{"create", "t", "Tests/algebra.tst:2"}, "", "", "нет блока настроек 2"},
        RefusalCase{{"create", "t", "Tests/nothere.tst"}, "", "", "nothere.tst: File not found"},
        RefusalCase{{"create", "t", "Tests/algebra.tst", "Tests/algebra.tst", "Tests/algebra.tst",
                     "Tests/algebra.tst", "Tests/algebra.tst", "Tests/algebra.tst", "Tests/algebra.tst",
                     "Tests/algebra.tst", "Tests/algebra.tst", "Tests/algebra.tst", "Tests/algebra.tst"},
                    "",
                    "",
                    "больше, чем из 10 тестов"},
        RefusalCase{{"frobnicate"}, "", "", "Неизвестная команда"}));

TEST_F(HeadlessTest, CreateRefusesADefaultBlockTheTestDoesNotOffer) {
    // Two blocks with block 3 as the default, so taking the default alone is refused.
    WriteTestFile(ws.Dir(), "Tests/blocks.tst", Workspace::Header("Блоки", 0, {}, 2, 3));
    EXPECT_EQ(Run({QStringLiteral("create"), QStringLiteral("t"), QStringLiteral("Tests/blocks.tst")}), 2);
    EXPECT_TRUE(Err().contains(QString::fromUtf8("blocks.tst: нет блока настроек 3 (блоков: 2)")))
        << Err().toStdString();
    EXPECT_FALSE(FileExists(NativeToStored(ws.Native("Work/t.tss"))));
}

TEST_F(HeadlessTest, CreateTakesAnExistingNameOnlyWithReplaceAndKeepsTheOldResults) {
    const std::string two = ws.ReadFile("Work/two.tss");
    const QStringList create = {QStringLiteral("create"), QStringLiteral("two"),
                                QStringLiteral("Tests/algebra.tst")};
    // Without --replace an existing name is refused with exit code 2 and its testing file is left
    // as it was.
    EXPECT_EQ(Run(create), 2);
    EXPECT_TRUE(Err().contains(QString::fromUtf8("two.tss уже есть"))) << Err().toStdString();
    EXPECT_EQ(ws.ReadFile("Work/two.tss"), two);

    // An orphaned results log blocks the name as well: it would be read against the new tests.
    ws.WriteFile("Work/solo.log", W("Петров\r\n+\r\n"));
    // A log without its testing file is refused with exit code 2 in the same way.
    EXPECT_EQ(Run({QStringLiteral("create"), QStringLiteral("solo"), QStringLiteral("Tests/algebra.tst")}),
              2);

    ws.WriteFile("Work/two.log", W("Иванов\r\n++\r\n-\r\n"));
    // With --replace the new testing file is written, the log removed, and the old testing file
    // and log are kept under "two-" names.
    EXPECT_EQ(Run(create + QStringList{QStringLiteral("--replace")}), 0) << Err().toStdString();
    EXPECT_EQ(ws.ReadFile("Work/two.tss"), "1 ..\\Tests\\algebra.tst\r\n");
    EXPECT_FALSE(FileExists(NativeToStored(ws.Native("Work/two.log"))));
    const QStringList kept = QDir(QString::fromStdString(ws.Native("Work")))
                                 .entryList({QStringLiteral("two-*.tss"), QStringLiteral("two-*.log")});
    ASSERT_EQ(kept.size(), 2) << kept.join(QLatin1Char(' ')).toStdString();
    // chopped(4) drops ".tss" or ".log", so the output must name the base name both kept files
    // share.
    EXPECT_TRUE(Out().contains(kept.front().chopped(4))) << Out().toStdString();
    EXPECT_EQ(ws.ReadFile("Work/" + kept.filter(QStringLiteral(".log")).front().toStdString()),
              W("Иванов\r\n++\r\n-\r\n"));
    EXPECT_EQ(ws.ReadFile("Work/" + kept.filter(QStringLiteral(".tss")).front().toStdString()), two);

    // Without results nothing is kept aside.
    EXPECT_EQ(Run(create + QStringList{QStringLiteral("--replace")}), 0) << Err().toStdString();
    // two.log is gone after the first replace, so this one keeps nothing aside and the count stays
    // at 2.
    EXPECT_EQ(QDir(QString::fromStdString(ws.Native("Work"))).entryList({QStringLiteral("two-*")}).size(), 2);
}

TEST_F(HeadlessTest, ATakenPicturePortIsToldOnceWithTheProgramHoldingIt) {
    QTcpServer holder;
    // The holder listens on a free port, which the ini below gives the server as its picture port.
    ASSERT_TRUE(holder.listen(QHostAddress::Any));
    ws.WriteServerIni("PORTS=0," + std::to_string(holder.serverPort()));
    EXPECT_EQ(Run({QStringLiteral("run"), QStringLiteral("two")}), 2);
    const QString failure = QString::fromUtf8("Не удалось открыть порт рисунков %1").arg(holder.serverPort());
    const QString err = Err();
    // The failure is told once, on the error output only, in the program's own words rather than
    // Qt's English error text.
    EXPECT_EQ(err.count(failure), 1) << err.toStdString();
    EXPECT_FALSE(Out().contains(failure)) << Out().toStdString();
    EXPECT_FALSE(err.contains(QStringLiteral("The bound address is already in use")))
        << "Qt's text in English";
#ifdef Q_OS_LINUX
    // On Linux PortHolder finds the program that holds the port, and the error must name it.
    const std::optional<QString> holderName = PortHolder(holder.serverPort());
    ASSERT_TRUE(holderName);
    EXPECT_TRUE(err.contains(QString::fromUtf8("порт занят программой %1").arg(*holderName)))
        << err.toStdString();
#endif
}

TEST_F(HeadlessTest, CreateThatCannotWriteTheTestingFileExitsWithOne) {
    // WORKDIR names a folder that does not exist, so the testing file cannot be written; that
    // gives exit code 1, apart from the refusals' 2.
    ws.WriteServerIni("PORTS=0,0\r\nWORKDIR=NoSuchDir");
    EXPECT_EQ(Run({QStringLiteral("create"), QStringLiteral("t"), QStringLiteral("Tests/algebra.tst")}), 1);
    EXPECT_TRUE(Err().contains(QString::fromUtf8("не записан"))) << Err().toStdString();
}

TEST_F(HeadlessTest, HelpOfEveryVerbAndTheVersion) {
    // Every help states the exit codes.
    const QString exitCodes = QString::fromUtf8(ExitCode::Help);
    // Each pair is one process start, and its standard output must contain the text.
    const std::vector<std::pair<QStringList, QString>> cases = {
        {{QStringLiteral("--help")}, QString::fromUtf8("server run ИМЯ")},
        {{QStringLiteral("--help")}, exitCodes},
        {{QStringLiteral("run"), QStringLiteral("--help")},
         QString::fromUtf8("Использование: server run ИМЯ")},
        {{QStringLiteral("run"), QStringLiteral("--help")}, exitCodes},
        {{QStringLiteral("create"), QStringLiteral("--help")},
         QString::fromUtf8("Использование: server create ИМЯ")},
        {{QStringLiteral("create"), QStringLiteral("--help")}, exitCodes},
        {{QStringLiteral("report"), QStringLiteral("--help")},
         QString::fromUtf8("Использование: server report")},
        {{QStringLiteral("report"), QStringLiteral("--help")}, exitCodes},
        {{QStringLiteral("--version")}, QStringLiteral("server 1.8")},
    };
    for (const auto& [args, expected] : cases) {
        QProcess process;
        process.start(QStringLiteral(TS_SERVER_BINARY), args);
        // Each help or version process must exit by itself within the wait, with exit code 0.
        ASSERT_TRUE(QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, WaitMs));
        EXPECT_EQ(process.exitCode(), 0) << args.join(' ').toStdString();
        EXPECT_TRUE(QString::fromUtf8(process.readAllStandardOutput()).contains(expected))
            << args.join(' ').toStdString();
    }
}

// The JSON objects the run printed, in order; a line that is not one fails the test.
std::vector<QJsonObject> Events(const QString& out) {
    std::vector<QJsonObject> events;
    for (const QString& line : out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(line.toUtf8(), &error);
        EXPECT_TRUE(document.isObject()) << line.toStdString();
        // A line that is not an object yields an empty QJsonObject after the failed expectation,
        // so events still follow the output lines one to one.
        events.push_back(document.object());
    }
    return events;
}

TEST_F(HeadlessTest, EventsAsJsonAndTheExaminersCommandsOnTheInput) {
    Start({QStringLiteral("run"), QStringLiteral("two"), QStringLiteral("--events"), QStringLiteral("json")});
    const QString ports =
        WaitForLine(QStringLiteral("{\"event\":\"message\",\"text\":\"") + QString::fromUtf8("Порт диалога"));
    // In JSON mode the dialogue port is found in the text of the message event.
    const QRegularExpressionMatch match =
        QRegularExpression(QString::fromUtf8("Порт диалога (\\d+),")).match(ports);
    ASSERT_TRUE(match.hasMatch()) << Out().toStdString();
    const auto port = static_cast<quint16>(match.captured(1).toUInt());

    Station station(port);
    Resuming::Begin(station, "Иван Петров");
    const std::string question = station.NextLine();
    const auto waitForOut = [this](const char* text) {
        return QTest::qWaitFor([&] { return Out().contains(QString::fromUtf8(text)); }, WaitMs);
    };
    ASSERT_TRUE(waitForOut("\"question\":1,")) << Out().toStdString();

    // Five minutes on top of about 600 seconds left gives at most 900 seconds, less the few
    // seconds already spent.
    server.write("extend Иван Петров 5\n");
    const std::string time = station.NextLine();
    ASSERT_EQ(time.rfind("Control time|", 0), 0u) << time;
    // substr(13) skips the 13 characters of "Control time|".
    const int seconds = std::stoi(time.substr(13));
    EXPECT_GE(seconds, 890);
    EXPECT_LE(seconds, 900);
    server.write("pause\n");
    EXPECT_EQ(station.NextLine(), "Control pause");
    server.write("continue\n");
    EXPECT_EQ(station.NextLine(), "Control continue");
    server.write("finish Никто\n");
    // The error for an unknown name is awaited before the next command, so the answers come in the
    // order of the table below.
    ASSERT_TRUE(waitForOut("«Никто»")) << Out().toStdString();
    // "#1" names the examinee by its number instead of its name.
    server.write("finish #1\n");
    EXPECT_EQ(station.NextLine(), "Control finish");
    EXPECT_EQ(station.NextLine(), "0|3|0|1|5|2");
    EXPECT_TRUE(station.ClosedByServer());
    // Finishing early logs both tests, with a mark for each question whether it was answered or
    // not.
    EXPECT_EQ(ws.ReadFile("Work/two.log"), W("Иван Петров\r\n--\r\n-\r\n"));
    ASSERT_TRUE(waitForOut("\"state\":\"finished\"")) << Out().toStdString();
    server.write("stop\n");
    EXPECT_EQ(Finished(), 0);
    // With JSON events errors go to the standard output as events, so the error output stays
    // empty.
    EXPECT_EQ(Err(), QString()) << "errors are events too";

    // Every command is answered, in order, each by one line; the examinee's event follows each change
    // a command makes, with the time it added; every line has its time.
    struct Answer {
        const char* command;
        bool done;
        const char* text; // the start of what was done, or of what was wrong
    };
    const Answer answers[] = {{"extend", true, "Добавлено 5 мин.: Иван Петров ("},
                              {"pause", true, "Пауза для всех участников"},
                              {"continue", true, "Тестирование продолжается"},
                              {"finish", false, "Нет участника с именем «Никто»"},
                              {"finish", true, "Тестирование завершается: Иван Петров ("},
                              {"stop", true, "Остановка: новые участники не принимаются"}};
    const std::vector<QJsonObject> events = Events(Out());
    std::size_t answered = 0;
    // Every event must carry a time that parses as an ISO date with milliseconds.
    for (std::size_t i = 0; i < events.size(); ++i) {
        const QJsonObject& event = events[i];
        EXPECT_TRUE(QDateTime::fromString(event.value(QStringLiteral("time")).toString(), Qt::ISODateWithMs)
                        .isValid())
            << QJsonDocument(event).toJson().toStdString();
        if (event.value(QStringLiteral("event")).toString() != QLatin1String("command"))
            continue;
        ASSERT_LT(answered, std::size(answers)) << QJsonDocument(event).toJson().toStdString();
        const Answer& expected = answers[answered++];
        EXPECT_EQ(event.value(QStringLiteral("command")).toString(), QLatin1String(expected.command));
        EXPECT_EQ(event.value(QStringLiteral("done")).toBool(), expected.done) << expected.command;
        // A command that was done puts its message under "text", one that failed under "error".
        EXPECT_TRUE(event.value(QLatin1String(expected.done ? "text" : "error"))
                        .toString()
                        .startsWith(QString::fromUtf8(expected.text)))
            << QJsonDocument(event).toJson().toStdString();
        // Right after the extend answer must come the examinee's event with the longer time.
        if (answered == 1) {
            ASSERT_LT(i + 1, events.size());
            const QJsonObject& after = events[i + 1];
            EXPECT_EQ(after.value(QStringLiteral("event")).toString(), QLatin1String("examinee"));
            EXPECT_EQ(after.value(QStringLiteral("id")).toInt(), 1);
            EXPECT_GE(after.value(QStringLiteral("time_left_s")).toInt(), 890)
                << QJsonDocument(after).toJson().toStdString();
            EXPECT_EQ(after.value(QStringLiteral("address")).toString(), QStringLiteral("127.0.0.1"));
        }
    }
    EXPECT_EQ(answered, std::size(answers)) << Out().toStdString();

    // The examinee's way as a tool sees it: named and answering, finished with the result.
    std::vector<QString> states;
    bool questionSeen = false;
    for (const QJsonObject& event : Events(Out())) {
        // The station's connection before the name is a row of its own, without a name.
        if (event.value(QStringLiteral("event")).toString() != QLatin1String("examinee") ||
            event.value(QStringLiteral("name")).toString().isEmpty())
            continue;
        EXPECT_EQ(event.value(QStringLiteral("name")).toString(), QString::fromUtf8("Иван Петров"));
        EXPECT_TRUE(event.value(QStringLiteral("resumes")).toBool());
        EXPECT_EQ(event.value(QStringLiteral("tests")).toInt(), 2);
        const QString state = event.value(QStringLiteral("state")).toString();
        // Repeated states in a row are kept once, so states holds the changes only.
        if (states.empty() || states.back() != state)
            states.push_back(state);
        if (state == QLatin1String("answering") && event.value(QStringLiteral("question")).toInt() == 1) {
            questionSeen = true;
            EXPECT_EQ(event.value(QStringLiteral("questions")).toInt(), 2);
            EXPECT_EQ(event.value(QStringLiteral("theme")).toString(), QString::fromUtf8("Алгебра"));
            EXPECT_GE(event.value(QStringLiteral("time_left_s")).toInt(), 590);
        }
        if (state == QLatin1String("finished")) {
            // Ended early: every test counts, with what was answered.
            const QJsonArray results = event.value(QStringLiteral("results")).toArray();
            // Ended early, both tests count: two results, the first at 0 percent.
            ASSERT_EQ(results.size(), 2);
            EXPECT_EQ(results[0].toObject().value(QStringLiteral("percent")).toInt(), 0);
        }
    }
    EXPECT_TRUE(questionSeen) << Out().toStdString();
    ASSERT_FALSE(states.empty()) << Out().toStdString();
    EXPECT_EQ(states.back(), QStringLiteral("finished")) << Out().toStdString();
    EXPECT_NE(std::find(states.begin(), states.end(), QStringLiteral("answering")), states.end());
}

// A plain station answers the first question without "@", reads whether it was right, and leaves
// unlogged. The program tells a tool of both, and of the same name turned away (RETAKE=deny) or
// left to the examiner on the input (RETAKE=ask).
class RetakeProgramTest : public HeadlessTest, public ::testing::WithParamInterface<bool> {
  protected:
    // Starts the run and probes under the name Иванов; the dialogue port.
    quint16 Probe(const QStringList& args) {
        Start(args);
        const QString ports =
            WaitForLine(GetParam() ? QString::fromUtf8("{\"event\":\"message\",\"text\":\"Порт диалога")
                                   : QString::fromUtf8("Порт диалога"));
        const QRegularExpressionMatch match =
            QRegularExpression(QString::fromUtf8("Порт диалога (\\d+),")).match(ports);
        EXPECT_TRUE(match.hasMatch()) << Out().toStdString();
        const auto port = static_cast<quint16>(match.captured(1).toUInt());
        Station probe(port);
        Examinee examinee(ws, probe, "Иванов");
        examinee.Begin();
        // substr(1) drops the "@" of the ready answer, so the station answers as a plain station.
        probe.Send(examinee.AnswerFor(probe.NextLine(), true).substr(1));
        EXPECT_NE(probe.NextLine(), "<none>");
        probe.Socket().disconnectFromHost();
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                // The leave is reported as the "left" state in JSON or as the text line, depending
                // on GetParam.
                return Out().contains(QStringLiteral("left")) ||
                       Out().contains(QString::fromUtf8("Ушёл после"));
            },
            WaitMs))
            << Out().toStdString();
        return port;
    }
};

TEST_P(RetakeProgramTest, AProbeIsToldAndTheNameIsTurnedAwayOrLeftToTheExaminer) {
    const bool json = GetParam();
    // JSON runs use RETAKE=deny and text runs RETAKE=ask, so each parameter also covers one retake
    // policy.
    ws.WriteServerIni(json ? "PORTS=0,0\r\nRETAKE=deny" : "PORTS=0,0\r\nRETAKE=ask");
    QStringList args = {QStringLiteral("run"), QStringLiteral("two")};
    if (json)
        args << QStringLiteral("--events") << QStringLiteral("json");
    const quint16 port = Probe(args);

    Station again(port);
    Examinee examinee(ws, again, "Иванов");
    examinee.Begin();
    if (json) {
        // Under deny the same name is turned away and the server closes the station.
        EXPECT_TRUE(again.ClosedByServer());
    } else {
        EXPECT_FALSE(
            WaitForLine(QString::fromUtf8("Просит начать заново (уже проходил): Иванов (")).isEmpty())
            << Out().toStdString();
        // Under ask the examiner allows the retake, and the station is sent a first question.
        server.write("allow Иванов\n");
        const std::string question = again.NextLine();
        EXPECT_TRUE(question == examinee.CapitalQuestion() || question == examinee.SumQuestion()) << question;
        again.Socket().disconnectFromHost();
    }
    server.write("stop\n");
    if (!json)
        server.write("stop\n");
    EXPECT_EQ(Finished(), 0);
    // The probe left without finishing and the retake never finished, so the results log stays
    // empty.
    EXPECT_EQ(ws.ReadFile("Work/two.log"), "");
    if (!json) {
        const QString out = Out();
        EXPECT_TRUE(out.contains(
            QString::fromUtf8("Досрочно завершил тест 1: Иванов (127.0.0.1) — досрочно: 1 (со станции: 1)")))
            << out.toStdString();
        EXPECT_TRUE(out.contains(QString::fromUtf8("Ушёл после результатов тестов: 1: Иванов (127.0.0.1)")))
            << out.toStdString();
        return;
    }
    std::vector<QString> conduct;
    std::vector<QString> states;
    for (const QJsonObject& event : Events(Out())) {
        const QString kind = event.value(QStringLiteral("event")).toString();
        if (kind == QLatin1String("conduct")) {
            conduct.push_back(event.value(QStringLiteral("what")).toString());
            EXPECT_EQ(event.value(QStringLiteral("name")).toString(), QString::fromUtf8("Иванов"));
            EXPECT_EQ(event.value(QStringLiteral("address")).toString(), QStringLiteral("127.0.0.1"));
            EXPECT_EQ(event.value(QStringLiteral("early_ends")).toInt(), 1);
            // Only conduct events after the first are flagged.
            EXPECT_EQ(event.value(QStringLiteral("flagged")).toBool(), conduct.size() > 1);
        } else if (kind == QLatin1String("examinee")) {
            states.push_back(event.value(QStringLiteral("state")).toString());
        }
    }
    // The early end, the leave after the result and the refused retake, in that order.
    EXPECT_EQ(conduct, (std::vector<QString>{QStringLiteral("early_end"), QStringLiteral("left_after_result"),
                                             QStringLiteral("retake_refused")}));
    EXPECT_NE(std::find(states.begin(), states.end(), QStringLiteral("left")), states.end())
        << Out().toStdString();
    EXPECT_NE(std::find(states.begin(), states.end(), QStringLiteral("refused")), states.end())
        << Out().toStdString();
}

INSTANTIATE_TEST_SUITE_P(TextAndJson, RetakeProgramTest, ::testing::Bool());

TEST_F(HeadlessTest, TheFirstStopWaitsForEntriesNotYetWrittenAndTheSecondSaysHowManyAreLost) {
    // A folder stands where the results log would be, so writing the entry fails and is reported
    // on the error output.
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(ws.Native("Work/two.log"))));
    Start({QStringLiteral("run"), QStringLiteral("two")});
    quint16 port = 0;
    quint16 picturePort = 0;
    ASSERT_TRUE(WaitForPorts(port, picturePort)) << Out().toStdString();
    Station station(port);
    Examinee ivanov(ws, station, "Иванов");
    ivanov.Begin();
    EXPECT_EQ(ivanov.AnswerAlgebra(true), "3|3|2|5|5|2");
    ivanov.StartGeometry();
    // This answers geometry's one question, finishing the examinee, so an entry is due.
    station.Send("@10");
    QString err;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            err += Err();
            return err.contains(QStringLiteral("two.log"));
        },
        WaitMs))
        << err.toStdString();

    server.write("stop\n");
    // The first stop waits for the unwritten entry and the process keeps running.
    EXPECT_FALSE(WaitForLine(QString::fromUtf8("Ожидается запись в журнал результатов: 1")).isEmpty())
        << Out().toStdString();
    EXPECT_EQ(server.state(), QProcess::Running);
    server.write("stop\n");
    EXPECT_EQ(Finished(), 0);
    err += Err();
    // The second stop ends the run and tells how many entries were lost.
    EXPECT_TRUE(err.contains(QString::fromUtf8("Не записаны в журнал результатов и потеряны: 1")))
        << err.toStdString();
}

} // namespace
