/*
 * Tests ExamineeList, which keeps examinees in arrival order, each keyed by a connection id and an
 * examinee id, and renders one line per entry as name, host and address. Host names arrive later
 * through SetHostName, Rebind moves an examinee to a new connection, and a finished count is kept
 * apart from the entries.
 */
#include "examineelist.h"

#include <gtest/gtest.h>

namespace {

TEST(ExamineeListTest, LinesShowNameHostAndAddress) {
    ExamineeList list;
    list.Add(11, ExamineeId{1}, "Ivan", "192.168.0.5");
    list.Add(12, ExamineeId{2}, "Anna", "192.168.0.6");
    // The host is empty until SetHostName, so the line reads " ( - address)".
    EXPECT_EQ(list.Line(0), "Ivan ( - 192.168.0.5)");
    EXPECT_TRUE(list.SetHostName(12, "pc6"));
    EXPECT_EQ(list.Lines(), (std::vector<std::string>{"Ivan ( - 192.168.0.5)", "Anna (pc6 - 192.168.0.6)"}));
}

TEST(ExamineeListTest, RemovalKeepsTheOthersInOrder) {
    ExamineeList list;
    for (ExamineeList::ConnectionId id : {1, 2, 3})
        list.Add(id, ExamineeId{id}, "N" + std::to_string(id), "a");
    EXPECT_TRUE(list.Remove(2));
    // A second removal of the same connection finds nothing and returns false.
    EXPECT_FALSE(list.Remove(2));
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list.ConnectionAt(0), 1u);
    EXPECT_EQ(list.ConnectionAt(1), 3u);
    EXPECT_EQ(list.Line(1), "N3 ( - a)");
    EXPECT_EQ(list.IndexOf(3), 1);
    EXPECT_EQ(list.IndexOf(2), -1);
    // A late host name for a connection that has left changes nothing.
    EXPECT_FALSE(list.SetHostName(2, "gone"));
    EXPECT_EQ(list.Lines(), (std::vector<std::string>{"N1 ( - a)", "N3 ( - a)"}));
}

TEST(ExamineeListTest, AnExamineeKeepsItsIdAndLineWhenAnotherConnectionTakesItOver) {
    ExamineeList list;
    list.Add(7, ExamineeId{3}, "Ivan", "a");
    list.Add(8, ExamineeId{4}, "Anna", "b");
    EXPECT_TRUE(list.SetHostName(7, "pc1"));
    // Rebind takes the old connection, the new connection and the new address; the line keeps the
    // name but shows the new address with the host cleared.
    EXPECT_TRUE(list.Rebind(7, 9, "c"));
    EXPECT_EQ(list.ExamineeOf(9), ExamineeId{3});
    EXPECT_EQ(list.ExamineeOf(7), ExamineeId::None);
    EXPECT_EQ(list.IndexOfExaminee(ExamineeId{3}), 0);
    EXPECT_EQ(list.ExamineeAt(1), ExamineeId{4});
    EXPECT_EQ(list.Line(0), "Ivan ( - c)");
    EXPECT_TRUE(list.Remove(9));
    EXPECT_EQ(list.IndexOfExaminee(ExamineeId{3}), -1);
    EXPECT_EQ(list.IndexOfExaminee(ExamineeId{4}), 0);
}

TEST(ExamineeListTest, FinishingCountsOnlyListedExaminees) {
    ExamineeList list;
    // Finish adds one to the count set here, so 4 becomes 5; a repeated Finish of the same
    // connection returns false and adds nothing.
    list.SetFinishedCount(4);
    list.Add(5, ExamineeId{1}, "Ivan", "a");
    EXPECT_TRUE(list.Finish(5));
    EXPECT_EQ(list.FinishedCount(), 5);
    EXPECT_FALSE(list.Finish(5));
    EXPECT_EQ(list.FinishedCount(), 5);
    EXPECT_STREQ(ExamineeList::NotListedText, "Внутренняя ошибка сервера - не могу отключить клиента");

    list.Add(6, ExamineeId{2}, "Anna", "b");
    // Clear empties the entries but leaves the finished count as it was.
    list.Clear();
    EXPECT_TRUE(list.Empty());
    EXPECT_EQ(list.FinishedCount(), 5);
}

} // namespace
