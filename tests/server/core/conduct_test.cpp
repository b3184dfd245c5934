/*
 * Checks ConductWatch, which counts early test ends both per examinee name and per station
 * address, and marks names that finished or left after a result as retaking. ConductFlagged turns
 * those counts into a flag, and ConductText turns them into a report line.
 */
#include "conduct.h"

#include <gtest/gtest.h>

namespace {

// A probing script ends tests early from one station under changing names; an honest examinee whose
// time ran out is never noted (see the dialogue's tests), so two early ends already stand out.
TEST(ConductWatchTest, NamesAndStationsAreCountedApartAndFlaggedFromTheSecondEarlyEnd) {
    ConductWatch watch;
    watch.Note({ConductKind::EarlyEnd, 1, 1, "10.0.0.9", "Иван"});
    // The triple holds early ends by this name, early ends from this station, and retaking, in the
    // order ConductText prints them; one of each stays unflagged.
    EXPECT_EQ(watch.Of("Иван", "10.0.0.9"), (ExamineeConduct{1, 1, false}));
    EXPECT_FALSE(ConductFlagged(watch.Of("Иван", "10.0.0.9")));
    watch.Note({ConductKind::EarlyEnd, 2, 1, "10.0.0.9", "Пётр"});
    // This is a new name but the same station, so the station now has two early ends and is
    // flagged.
    EXPECT_EQ(watch.Of("Пётр", "10.0.0.9"), (ExamineeConduct{1, 2, false}));
    EXPECT_TRUE(ConductFlagged(watch.Of("Пётр", "10.0.0.9")));
    // The same name at another station keeps its own count of one, and that station has none yet.
    EXPECT_EQ(watch.Of("Иван", "10.0.0.5"), (ExamineeConduct{1, 0, false}));
    watch.Note({ConductKind::EarlyEnd, 3, 2, "10.0.0.5", "Иван"});
    // Two early ends under one name flag it, even from a station that has seen only one.
    EXPECT_TRUE(ConductFlagged(watch.Of("Иван", "10.0.0.5")));
    EXPECT_FALSE(watch.Retaking("Иван"));

    watch.Clear();
    EXPECT_EQ(watch.Of("Иван", "10.0.0.9"), ExamineeConduct{});
}

TEST(ConductWatchTest, ANameThatFinishedOrLeftAfterAResultIsRetaking) {
    ConductWatch watch;
    // Names in the log text count as finished with leading spaces dropped, while mark lines such
    // as "++" do not.
    watch.FinishedInLog("Анна\r\n++\r\n-\r\n  Борис\r\n+-\r\n", 2);
    watch.Note({ConductKind::LeftAfterResult, 1, 1, "10.0.0.9", "Вера"});
    // A refused retake leaves the name not retaking.
    watch.Note({ConductKind::RetakeRefused, 2, 0, "10.0.0.9", "Глеб"});
    watch.Finished("Дарья");
    for (const char* name : {"Анна", "Борис", "Вера", "Дарья"}) {
        EXPECT_TRUE(watch.Retaking(name)) << name;
        // Retaking alone flags a name, at any station.
        EXPECT_TRUE(ConductFlagged(watch.Of(name, "10.0.0.1"))) << name;
    }
    EXPECT_FALSE(watch.Retaking("Глеб"));
    EXPECT_FALSE(watch.Retaking("++"));
}

TEST(ConductTextTest, SaysWhatWasNoted) {
    struct Case {
        ExamineeConduct conduct;
        const char* text;
    };
    // The retake note stands alone or follows the counts after "; ".
    const Case cases[] = {
        {{0, 0, false}, ""},
        {{1, 3, false}, "досрочно: 1 (со станции: 3)"},
        {{0, 2, true}, "досрочно: 0 (со станции: 2); повторно"},
        {{0, 0, true}, "повторно"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ConductText(c.conduct).Utf8(), c.text);
}

} // namespace
