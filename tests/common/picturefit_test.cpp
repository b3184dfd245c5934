#include "picturefit.h"

#include <gtest/gtest.h>

using namespace pictures;

TEST(PictureFit, ScalesDownToTheBoxKeepingProportionsAndNeverUp) {
    const struct {
        QSize picture, box, fitted;
    } cases[] = {
        {{500, 200}, {250, 250}, {250, 100}}, // too wide: the width decides
        {{200, 400}, {250, 250}, {125, 250}}, // too tall: the height decides
        {{80, 60}, {250, 250}, {80, 60}},     // small: its own size, not grown
        {{250, 250}, {250, 250}, {250, 250}},
        {{4000, 1}, {250, 250}, {250, 1}}, // a sliver keeps a pixel
        {{0, 10}, {250, 250}, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Fitted(c.picture, c.box), c.fitted) << c.picture.width() << "x" << c.picture.height();
}

TEST(PictureFit, TellsAPictureShownBelowHalfItsSize) {
    EXPECT_TRUE(ShownAtHalfOrMore({500, 200}, DesignBox(Place::Question)));  // exactly half
    EXPECT_FALSE(ShownAtHalfOrMore({501, 200}, DesignBox(Place::Question))); // a little less
    EXPECT_TRUE(ShownAtHalfOrMore({80, 60}, DesignBox(Place::MatchItem)));
    EXPECT_FALSE(ShownAtHalfOrMore({200, 400}, DesignBox(Place::ChoiceItem))); // 120 of 400 high
    EXPECT_EQ(DesignBox(Place::ChoiceItem), QSize(421, ItemHeight));
    EXPECT_EQ(DesignBox(Place::MatchItem), QSize(168, ItemHeight));
}
