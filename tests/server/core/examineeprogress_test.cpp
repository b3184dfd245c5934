#include "examineeprogress.h"

#include <gtest/gtest.h>

namespace {

// A station that says it is alive and is silent for 15 s has lost its link; one of the plain
// dialogue may be an examinee thinking, however long.
TEST(SilenceTextTest, ADeadLinkIsToldFromAnExamineeWhoIsThinking) {
    struct Case {
        ExamineeState state;
        bool saysAlive;
        int64_t silentMs;
        const char* shown;
        bool dead;
    };
    const Case cases[] = {
        {ExamineeState::Answering, false, 600000, "600 с", false},
        {ExamineeState::Answering, true, 14999, "14 с", false},
        {ExamineeState::Answering, true, 15000, "нет связи 15 с", true},
        {ExamineeState::Answering, true, 42000, "нет связи 42 с", true},
        {ExamineeState::EnteringName, false, 20000, "20 с", false},
        {ExamineeState::Lost, true, 42000, "", false},
        {ExamineeState::Finished, true, 42000, "", false},
    };
    constexpr int64_t Now = 1'000'000'000;
    for (const Case& c : cases) {
        ExamineeRow row;
        row.State = c.state;
        row.SaysAlive = c.saysAlive;
        row.SinceMs = Now - c.silentMs;
        EXPECT_EQ(SilenceText(row, Now).Utf8(), c.shown) << c.silentMs;
        EXPECT_EQ(LinkDead(row, Now), c.dead) << c.silentMs;
    }
}

} // namespace
