// What the examiner's terminal takes from the run and gives it: names cannot steer the terminal, an
// over-long line of input is no command, and an examinee is addressed by number as well as by name.

#include "headlessfixture.h"

namespace {

TEST_F(HeadlessTest, NamesCannotSteerTheTerminalNorAnOverLongLineTheRun) {
    Start({QStringLiteral("run"), QStringLiteral("two")});
    quint16 port = 0;
    quint16 picturePort = 0;
    ASSERT_TRUE(WaitForPorts(port, picturePort)) << Out().toStdString();

    // A name with an escape sequence that would clear the screen, and a namesake of another station.
    const std::string escaping = "Иванов\x1b[2J\x07";
    Station first(port);
    Resuming::Begin(first, escaping);
    first.NextLine();
    Station second(port, OtherHost());
    Resuming::Begin(second, escaping);
    second.NextLine();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Out().count(QString::fromUtf8("Участник: ")) == 2; }, WaitMs));
    EXPECT_FALSE(Out().contains(QChar(0x1b))) << "an escape reached the terminal";
    EXPECT_FALSE(Out().contains(QChar(0x07)));
    EXPECT_TRUE(Out().contains(QString::fromUtf8("Участник: Иванов [2J  (")));

    // The tail of a line over the limit is no command; the next line is.
    server.write(QByteArray("finish ") + QByteArray(4601, 'x') + QByteArray("pause\n"));
    QString err;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            err += Err();
            return err.contains(QString::fromUtf8("Строка длиннее 4096 байт пропущена"));
        },
        WaitMs))
        << err.toStdString();
    // Namesakes are told apart by number: the second station's examinee is #2.
    server.write(QByteArray("extend #2 1\n"));
    const std::string time = second.NextLine();
    EXPECT_EQ(time.rfind("Control time|", 0), 0u) << time << " (a pause would be Control pause)";
    EXPECT_EQ(first.Waiting(), 0u);
    EXPECT_FALSE(QTest::qWaitFor([&] { return first.Waiting() > 0; }, 300)) << "the first one was paused";

    server.write("stop\nstop\n");
    EXPECT_EQ(Finished(), 0);
}

} // namespace
