/*
 * Checks that the program's EpollEventDispatcher runs Qt's socket notifiers, timers and
 * cross-thread posted events as Qt expects. The PipeTest fixture gives each test a fresh pipe
 * whose read end is watched through a QSocketNotifier, and closes whatever ends are still open
 * afterwards. QTest::qWait and qWaitFor spin the event loop, so every activation and tick counted
 * here goes through the dispatcher. A short fixed wait after an expected activation checks that no
 * further activation follows.
 */
#include "epolldispatcher.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTemporaryFile>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <unistd.h>

#include <memory>

namespace {

// Each qWaitFor returns as soon as its condition holds, so this bound only takes effect when a
// test is going to fail.
constexpr int WaitMs = 5000;

TEST(EpollEventDispatcher, RunsThisProgram) {
    // qobject_cast gives null unless this thread's dispatcher is an EpollEventDispatcher, so this
    // fails if main did not install it before creating the application.
    EXPECT_NE(qobject_cast<EpollEventDispatcher*>(QAbstractEventDispatcher::instance()), nullptr);
}

// A pipe whose read end is watched.
class PipeTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_EQ(::pipe(ends), 0); }
    // Ends set to -1 are skipped, so an end already closed by CloseWriteEnd is not closed a second
    // time.
    void TearDown() override {
        for (const int end : ends) {
            if (end >= 0)
                ::close(end);
        }
    }
    void Write() { ASSERT_EQ(::write(ends[1], "x", 1), 1); }
    void CloseWriteEnd() {
        ::close(ends[1]);
        // Marking the end closed keeps TearDown from closing a descriptor number that may have
        // been reused since.
        ends[1] = -1;
    }
    // pipe() fills ends[0] with the read end and ends[1] with the write end; -1 means not open.
    int ends[2] = {-1, -1};
};

TEST_F(PipeTest, ANotifierIsActivatedWhileItsDescriptorIsReadyAndEnabled) {
    QSocketNotifier notifier(ends[0], QSocketNotifier::Read);
    int activations = 0;
    QObject::connect(&notifier, &QSocketNotifier::activated, [&] {
        ++activations;
        notifier.setEnabled(false); // left unread: a level-triggered wait would report it again
    });
    // Nothing has been written yet, so 20 ms of event loop must bring no activation.
    QTest::qWait(20);
    EXPECT_EQ(activations, 0);

    Write();
    EXPECT_TRUE(QTest::qWaitFor([&] { return activations == 1; }, WaitMs));
    QTest::qWait(20);
    EXPECT_EQ(activations, 1);

    // The byte is still unread, so enabling the notifier again must report the descriptor as ready
    // once more.
    notifier.setEnabled(true);
    EXPECT_TRUE(QTest::qWaitFor([&] { return activations == 2; }, WaitMs));
}

// As with Qt's own dispatcher, the other end's close wakes the reader, which reads the end of input.
TEST_F(PipeTest, AHangUpWakesTheReader) {
    QSocketNotifier notifier(ends[0], QSocketNotifier::Read);
    bool atEnd = false;
    QObject::connect(&notifier, &QSocketNotifier::activated, [&] {
        char byte = 0;
        // read returns 0 only at end of input, which here means the write end has been closed and
        // nothing is left.
        atEnd = ::read(ends[0], &byte, 1) == 0;
        notifier.setEnabled(false);
    });
    // Nothing was ever written, so the hang-up alone has to make the read end readable.
    CloseWriteEnd();
    EXPECT_TRUE(QTest::qWaitFor([&] { return atEnd; }, WaitMs));
}

// Two descriptors ready in one turn: the first one's handler deletes the second's notifier, which is
// then not activated.
TEST_F(PipeTest, ANotifierDeletedByAnotherOfTheSameTurnIsNotActivated) {
    int other[2];
    ASSERT_EQ(::pipe(other), 0);
    // Both pipes hold a byte before either notifier exists, so both descriptors are ready in the
    // same wait.
    ASSERT_EQ(::write(other[1], "x", 1), 1);
    Write();
    auto first = std::make_unique<QSocketNotifier>(ends[0], QSocketNotifier::Read);
    auto second = std::make_unique<QSocketNotifier>(other[0], QSocketNotifier::Read);
    int activations = 0;
    const auto deleteTheOther = [&](std::unique_ptr<QSocketNotifier>& self,
                                    std::unique_ptr<QSocketNotifier>& peer) {
        ++activations;
        self->setEnabled(false);
        peer.reset();
    };
    QObject::connect(first.get(), &QSocketNotifier::activated, [&] { deleteTheOther(first, second); });
    QObject::connect(second.get(), &QSocketNotifier::activated, [&] { deleteTheOther(second, first); });
    EXPECT_TRUE(QTest::qWaitFor([&] { return activations > 0; }, WaitMs));
    QTest::qWait(20);
    // Whichever handler ran first deleted the other's notifier, so exactly one activation; a
    // second would be a call into a deleted notifier.
    EXPECT_EQ(activations, 1);
    ::close(other[0]);
    ::close(other[1]);
}

// A regular file (or /dev/null as the input) is ready at every turn, as poll finds it.
TEST(EpollEventDispatcher, ADescriptorEpollRefusesIsAlwaysReady) {
    QTemporaryFile file;
    ASSERT_TRUE(file.open());
    // epoll refuses regular files, yet the notifier must still be activated as if the file were
    // always readable.
    QSocketNotifier notifier(file.handle(), QSocketNotifier::Read);
    int activations = 0;
    QObject::connect(&notifier, &QSocketNotifier::activated, [&] {
        if (++activations == 3)
            notifier.setEnabled(false);
    });
    EXPECT_TRUE(QTest::qWaitFor([&] { return activations == 3; }, WaitMs));
    QTest::qWait(20);
    EXPECT_EQ(activations, 3);
}

TEST(EpollEventDispatcher, TimersFireAtTheirIntervalsUntilStopped) {
    QTimer repeating;
    int ticks = 0;
    QObject::connect(&repeating, &QTimer::timeout, [&] {
        if (++ticks == 3)
            repeating.stop();
    });
    QTimer single;
    single.setSingleShot(true);
    int shots = 0;
    QObject::connect(&single, &QTimer::timeout, [&] { ++shots; });
    repeating.start(10);
    single.start(30);
    // A single-shot timer that has not fired yet reports a positive remaining time.
    EXPECT_GT(single.remainingTime(), 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return ticks == 3 && shots == 1; }, WaitMs));
    QTest::qWait(50);
    EXPECT_EQ(ticks, 3);
    EXPECT_EQ(shots, 1);
    // Once fired, the single-shot timer is inactive and reports -1.
    EXPECT_EQ(single.remainingTime(), -1);
}

// A wait with nothing ready ends when another thread posts an event, and quitting ends exec.
TEST(EpollEventDispatcher, AnEventPostedFromAnotherThreadEndsTheWait) {
    QObject receiver;
    bool called = false;
    std::unique_ptr<QThread> poster(QThread::create([&] {
        // The sleep lets the main thread reach exec and block in the dispatcher's wait with
        // nothing ready.
        QThread::msleep(20);
        QMetaObject::invokeMethod(&receiver, [&] {
            called = true;
            QCoreApplication::exit(7);
        });
    }));
    poster->start();
    // exec returns the code passed to exit, so 7 shows the posted lambda ran inside this exec.
    EXPECT_EQ(QCoreApplication::exec(), 7);
    poster->wait();
    EXPECT_TRUE(called);
}

} // namespace
