#include "journalfixture.h"
#include "resumefixture.h"

#include <QFile>
#include <QFileInfo>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <functional>

namespace {

class JournalRunTest : public RunTest {
  protected:
    QString Native(const std::string& relative) const { return QString::fromStdString(ws.Native(relative)); }
    bool JournalHolds(const std::string& part) const {
        return ws.ReadFile("Work/two.journal").find(part) != std::string::npos;
    }
    // A run of the same workspace after the server stopped without ending its run.
    void Restart() {
        controller = std::make_unique<RunController>(*store, pictures, config);
        controller->SetTestingName("two");
    }
};

// Each was taken before: a directory stalled every result behind a journal that could not be written,
// a pipe held the writer for good, and a dangling link made a file where it pointed.
TEST_F(JournalRunTest, AnythingButARegularFileAtTheJournalsPlaceStopsTheStart) {
    struct Case {
        const char* what;
        std::function<bool()> make;
    };
    const QString journal = Native("Work/two.journal");
    const QString target = Native("Work/elsewhere.journal");
    const Case cases[] = {
        {"a directory", [&] { return QDir().mkpath(journal); }},
#ifndef _WIN32 // a link there needs privileges, and QFile::link makes a shortcut
        {"a dangling symbolic link", [&] { return QFile::link(target, journal); }},
        {"a named pipe", [&] { return mkfifo(journal.toLocal8Bit().constData(), 0600) == 0; }},
#endif
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(c.make()) << c.what;
        RunEventSpy failed(controller.get(), RunEvent::Kind::LoadFailed);
        EXPECT_FALSE(StartRun()) << c.what;
        ASSERT_EQ(failed.count(), 1) << c.what;
        const QString message = failed.at(0).Text.ToQString();
        EXPECT_TRUE(message.contains(QString::fromUtf8("не обычный файл"))) << message.toStdString();
        EXPECT_TRUE(message.contains(QStringLiteral("two.journal"))) << message.toStdString();
        EXPECT_FALSE(QFileInfo::exists(target)) << c.what;
        EXPECT_TRUE(QFile::remove(journal) || QDir(journal).removeRecursively()) << c.what;
    }
}

TEST_F(JournalRunTest, AJournalThatCannotBeWrittenIsGivenUpOnceAndTheResultsGoOn) {
    RunEventSpy errors(controller.get(), RunEvent::Kind::Error);
    ASSERT_TRUE(StartRun());
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo(Native("Work/two.journal")).size() > 0; }, WaitMs));
    ASSERT_TRUE(QFile::remove(Native("Work/two.journal")));
    ASSERT_TRUE(QDir().mkpath(Native("Work/two.journal")));
    for (const std::string name : {"Иванов", "Петров"}) {
        Station station(controller->DialoguePort());
        Examinee examinee(ws, station, name);
        Resuming::Begin(station, name);
        EXPECT_EQ(examinee.AnswerAlgebra(true), "3|3|2|5|5|2");
        examinee.StartGeometry();
        EXPECT_EQ(examinee.AnswerGeometry(true), "3|3|1|5|5|1");
        EXPECT_TRUE(station.ClosedByServer());
    }
    EXPECT_EQ(ws.ReadFile("Work/two.log"), W("Иванов\r\n++\r\n+\r\nПетров\r\n++\r\n+\r\n"));
    ASSERT_EQ(errors.count(), 1);
    const QString message = errors.at(0).Text.ToQString();
    EXPECT_TRUE(message.contains(QStringLiteral("two.journal"))) << message.toStdString();
    EXPECT_TRUE(message.contains(QString::fromUtf8("без журнала"))) << message.toStdString();
}

// The log was set aside after Иванов finished: the bytes of his entry are not found there, but the
// journal holds that it was written, so the restart adds nothing (before, a second entry).
TEST_F(JournalRunTest, AnEntryThatReachedTheLogIsNeverAppendedAgain) {
    ASSERT_TRUE(StartRun());
    Station station(controller->DialoguePort());
    Examinee ivanov(ws, station, "Иванов");
    const std::string token = Resuming::Begin(station, "Иванов");
    EXPECT_EQ(ivanov.AnswerAlgebra(true), "3|3|2|5|5|2");
    ivanov.StartGeometry();
    EXPECT_EQ(ivanov.AnswerGeometry(true), "3|3|1|5|5|1");
    EXPECT_TRUE(station.ClosedByServer());
    Station waiting(controller->DialoguePort()); // keeps the run from ending
    Resuming::Begin(waiting, "Петров");
    ASSERT_TRUE(QTest::qWaitFor([&] { return JournalHolds("W|" + token + "|"); }, WaitMs));

    Restart();
    ws.WriteFile("Work/two.log", "");
    ASSERT_TRUE(StartRun());
    EXPECT_EQ(controller->Examinees().Count(), 1);
    // An entry queued at the start would be in the log before the one of a newcomer.
    Station newcomer(controller->DialoguePort());
    Examinee sidorov(ws, newcomer, "Сидоров");
    Resuming::Begin(newcomer, "Сидоров");
    EXPECT_EQ(sidorov.AnswerAlgebra(true), "3|3|2|5|5|2");
    sidorov.StartGeometry();
    EXPECT_EQ(sidorov.AnswerGeometry(false), "0|3|0|1|5|1");
    EXPECT_EQ(ws.ReadFile("Work/two.log"), W("Сидоров\r\n++\r\n-\r\n"));
}

TEST_F(JournalRunTest, AJournalCutOffByTheStopIsToldWithItsLine) {
    ws.WriteFile("Work/two.journal", JournalHeaderOfTwo(ws, config, 0) +
                                         ComposeJournalNamed("T2", 1006, 9, "127.0.0.1", W("Петров")) +
                                         "L|T2|1007||@x");
    RunEventSpy errors(controller.get(), RunEvent::Kind::Error);
    ASSERT_TRUE(StartRun());
    EXPECT_EQ(controller->Examinees().Count(), 1);
    ASSERT_TRUE(errors.count() == 1 || errors.wait(WaitMs));
    const QString message = errors.at(0).Text.ToQString();
    EXPECT_TRUE(message.contains(QString::fromUtf8("обрывается на строке 3"))) << message.toStdString();
}

} // namespace
