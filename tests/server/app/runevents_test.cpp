#include "runevents.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

namespace {

// A row's host is "host - address" with the host empty until its lookup answers, and ever after a
// restart from the journal; a row before the name holds the address alone.
TEST(ExamineeEventTest, HostAndAddressStandApartWhateverTheRowHolds) {
    struct Case {
        const char* rowHost;
        const char* host;
        const char* address;
    };
    const Case cases[] = {{"pc5 - 10.0.0.5", "pc5", "10.0.0.5"},
                          {" - 127.0.0.1", "127.0.0.1", "127.0.0.1"},
                          {"10.0.0.7", "10.0.0.7", "10.0.0.7"}};
    for (const Case& c : cases) {
        ExamineeRow row;
        row.Examinee = static_cast<ExamineeId>(3);
        row.Host = c.rowHost;
        const QJsonObject event = ExamineeEvent(row, "added");
        EXPECT_EQ(event.value(QStringLiteral("host")).toString(), QLatin1String(c.host)) << c.rowHost;
        EXPECT_EQ(event.value(QStringLiteral("address")).toString(), QLatin1String(c.address)) << c.rowHost;
        EXPECT_EQ(event.value(QStringLiteral("id")).toInt(), 3);
    }
}

TEST(ExamineeEventTest, StampedLinesCarryTheTimeInUtcWithMilliseconds) {
    const QDateTime at(QDate(2026, 12, 17), QTime(9, 5, 0, 250), Qt::UTC);
    EXPECT_EQ(Stamped(TextEvent("run", QStringLiteral("x")), at),
              QByteArray(R"({"event":"run","text":"x","time":"2026-12-17T09:05:00.250Z"})"));
}

// A command changes an examinee's time only: the row is told even so, once, when touched.
TEST(RowChangesTest, ATouchedRowIsToldThoughOnlyItsTimeMoved) {
    ExamineeRow row;
    row.Examinee = static_cast<ExamineeId>(1);
    row.Progress.SecondsLeft = 100;
    RowChanges changes;
    ASSERT_EQ(changes.Take({row}).size(), 1u);
    row.Progress.SecondsLeft = 400;
    EXPECT_TRUE(changes.Take({row}).empty()) << "the clock alone is no change";
    const auto touched =
        changes.Take({row}, [](const ExamineeRow& each) { return each.Examinee == ExamineeId(1); });
    ASSERT_EQ(touched.size(), 1u);
    EXPECT_STREQ(touched[0].What, "changed");
    EXPECT_EQ(touched[0].Row.Progress.SecondsLeft, 400);
}

} // namespace
