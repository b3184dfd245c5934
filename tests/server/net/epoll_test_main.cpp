#include "epolldispatcher.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

// The tests of this program run on the event dispatcher of `server run` on Linux.
int main(int argc, char** argv) {
    QCoreApplication::setEventDispatcher(new EpollEventDispatcher);
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
