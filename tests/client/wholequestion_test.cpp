/*
 * Checks the question screen of the station. Every picture must be drawn whole and in proportion,
 * in every place and at every window size. The eleventh row of a choice or matching question must
 * be in sight and reachable by mouse and keyboard. Large pictures must decode to a bounded copy,
 * and a picture must open at its own size in a full view. Matching must link left and right items
 * by clicks and keys. The pictures have coloured edges, so a grab of a control shows which edges
 * were drawn. The window tests run on the Station fixture and its fake server.
 */
#include "picturefit.h"
#include "poolwidgets.h"
#include "questionview.h"
#include "stationfixture.h"

#include "pictureview.h"

#include <QBuffer>
#include <QImageWriter>
#include <QScrollArea>
#include <QScrollBar>

namespace {

// A picture whose four edges each have a colour of their own, an eighth of its width or height deep,
// around a dark middle: drawn whole, all four show; cut, the far ones are missing.
QImage EdgedPicture(QSize size) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(60, 60, 60));
    // At least 2 pixels deep, so even a small picture keeps every edge; 500 wide gives 62.
    const int dx = std::max(2, size.width() / 8);
    const int dy = std::max(2, size.height() / 8);
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            // The left and right edges are tested first, so the corners take their colours.
            if (x < dx)
                image.setPixelColor(x, y, Qt::red);
            else if (x >= size.width() - dx)
                image.setPixelColor(x, y, Qt::green);
            else if (y < dy)
                image.setPixelColor(x, y, Qt::blue);
            else if (y >= size.height() - dy)
                image.setPixelColor(x, y, Qt::yellow);
        }
    }
    return image;
}

bool Near(QColor a, QColor b) {
    // Each channel may differ by less than 60, so blended pixels near a colour still count.
    return std::abs(a.red() - b.red()) < 60 && std::abs(a.green() - b.green()) < 60 &&
           std::abs(a.blue() - b.blue()) < 60;
}

// The rectangle of the grab's pixels that are near a colour.
QRect PixelsOf(const QImage& grab, QColor colour) {
    QRect found;
    for (int y = 0; y < grab.height(); ++y)
        for (int x = 0; x < grab.width(); ++x)
            if (Near(grab.pixelColor(x, y), colour))
                found |= QRect(x, y, 1, 1);
    return found;
}

// What a grab of the picture's control shows of an edged picture of this size: "" when it is whole,
// its proportions kept and not grown, else what is wrong.
std::string DrawnWhole(PictureBox* box, QSize picture) {
    if (!box->isVisible())
        return "not in sight";
    const QImage grab = box->grab().toImage();
    const QRect left = PixelsOf(grab, Qt::red);
    const QRect right = PixelsOf(grab, Qt::green);
    const QRect top = PixelsOf(grab, Qt::blue);
    const QRect bottom = PixelsOf(grab, Qt::yellow);
    // A missing colour means the picture was cut or not drawn.
    if (left.isEmpty() || right.isEmpty() || top.isEmpty() || bottom.isEmpty())
        return "an edge is missing";
    const QRect drawn = left | right | top | bottom;
    // The focus frame may cover the two outermost pixels.
    if (drawn.left() > 2 || drawn.top() > 2 || drawn.right() - right.right() > 2 ||
        drawn.bottom() - bottom.bottom() > 2)
        return "the edges are not where the picture's are";
    // Larger than the source means the picture was scaled up.
    if (drawn.width() > picture.width() || drawn.height() > picture.height())
        return "grown beyond its own size";
    const double aspect = static_cast<double>(picture.width()) / picture.height();
    const double shown = static_cast<double>(drawn.width()) / drawn.height();
    // The shown ratio may differ by 10%; for 500×200 the ratio is 2.5, so 2.25 to 2.75 passes.
    if (std::abs(shown - aspect) > aspect * 0.1)
        return "its proportions changed";
    return {};
}

// Adds a window-size parameter to the Station fixture.
class WholeQuestion : public Station, public ::testing::WithParamInterface<QSize> {};

TEST_P(WholeQuestion, EveryPictureIsDrawnWholeInEveryPlace) {
    const QSize sizes[] = {{500, 200}, {200, 400}, {80, 60}};
    std::string items = "3";
    for (const QSize size : sizes) {
        const std::string name = "T\\" + std::to_string(size.width()) + "x" + std::to_string(size.height());
        // Each picture is served as a GIF under a name that carries its size, and is listed as an
        // item.
        server.Pictures[name] = MakeGif(EdgedPicture(size));
        items += "|" + name + "|1";
    }
    // The question's own picture is the widest; each question shows the three as its items.
    const std::string head = "1|Q|1|T\\500x200|";
    server.Tests = {{"3|0|0|0",
                     {head + "0|" + items, head + "3|" + items, head + "2|L|R|" + items + "|" + items},
                     "0|0|0|1|1|1"}};
    window->showNormal();
    window->resize(GetParam());
    ASSERT_TRUE(StartTesting());
    const MatchingPanel* matching = window->Pool->Matching;
    // One pass per question: the question's picture first, then each item's picture.
    for (int question = 1; question <= 3; ++question) {
        ASSERT_TRUE(WaitQuestion(question));
        EXPECT_EQ(DrawnWhole(window->Image1, sizes[0]), "") << "question " << question;
        for (int i = 1; i <= 3; ++i) {
            const QSize size = sizes[i - 1];
            const std::string place = "question " + std::to_string(question) + ", item " + std::to_string(i);
            if (question < 3) {
                EXPECT_EQ(DrawnWhole(window->Pool->Rows.ChoiceImages[i], size), "") << place;
            } else {
                EXPECT_EQ(DrawnWhole(matching->LeftImages[i], size), "") << place << " left";
                EXPECT_EQ(DrawnWhole(matching->RightImages[i], size), "") << place << " right";
            }
        }
        // Clicking an item's picture ticks its box, as the full-view test below shows.
        if (question == 2)
            for (int i = 1; i <= 3; ++i)
                Click(window->Pool->Rows.ChoiceImages[i]);
        Click(window->Button2);
    }
}

INSTANTIATE_TEST_SUITE_P(Screens, WholeQuestion,
                         ::testing::Values(QSize(1024, 768), QSize(1280, 1024), QSize(1920, 1080)),
                         [](const auto& info) {
                             // Names each instance by its size, such as 1024x768.
                             return std::to_string(info.param.width()) + "x" +
                                    std::to_string(info.param.height());
                         });

} // namespace

namespace {

// Whether the whole of a control is in sight in the answer pool's window.
bool InSight(const AnswerPool& pool, const QWidget* w) {
    // The widget's origin is mapped into the pool's scroll viewport, and the widget counts as in
    // sight only if its whole rectangle lies inside the viewport's.
    const QWidget* viewport = pool.PoolScroll->viewport();
    const QRect shown(w->mapTo(viewport, QPoint()), w->size());
    return w->isVisible() && viewport->rect().contains(shown);
}

TEST_F(Station, EleventhVariantItemAndPairAreInSightAndTakeTheMouseAndTheKeyboardAt1024x768) {
    std::string choice = "1|Choose|0|\\|0|11";
    std::string matching = "1|Match|0|\\|2|L|R|11";
    for (int i = 1; i <= 11; ++i) {
        choice += "|v" + std::to_string(i) + "|0";
        matching += "|l" + std::to_string(i) + "|0";
    }
    matching += "|11";
    for (int i = 1; i <= 11; ++i)
        matching += "|r" + std::to_string(i) + "|0";
    server.Tests = {{"3|0|0|0", {choice, choice, matching}, "0|0|0|1|1|1"}};
    window->showNormal();
    window->resize(1024, 768);
    ASSERT_TRUE(StartTesting());
    const AnswerPool& pool = *window->Pool;
    QCheckBox* eleventh = pool.Rows.ChoiceRows[11].Check;
    EXPECT_TRUE(InSight(pool, eleventh));
    EXPECT_TRUE(InSight(pool, pool.Rows.ChoiceRows[11].Text));
    ClickCheck(eleventh);
    // One digit per variant, with the eleventh ticked: ten zeros, then 1.
    ASSERT_TRUE(Answer("@00000000001"));

    ASSERT_TRUE(WaitQuestion(2));
    // Ten presses of Down take the keyboard from the first row to the eleventh.
    for (int i = 1; i < 11; ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    EXPECT_EQ(QApplication::focusWidget(), pool.Rows.ChoiceRows[11].Check);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    ASSERT_TRUE(Answer("@00000000001"));

    ASSERT_TRUE(WaitQuestion(3));
    const MatchingPanel& m = *pool.Matching;
    for (QWidget* w :
         {static_cast<QWidget*>(m.LeftRows[11].Button), static_cast<QWidget*>(m.RightRows[11].Button),
          static_cast<QWidget*>(m.LeftRows[11].Text), static_cast<QWidget*>(m.RightRows[11].Text)})
        EXPECT_TRUE(InSight(pool, w)) << w->objectName().toStdString();
}

TEST_F(Station, RowsTallerThanTheBoxScrollToTheOneThatTakesTheKeyboard) {
    std::string choice = "1|Choose|0|\\|0|11";
    for (int i = 1; i <= 11; ++i)
        choice += "|" +
                  W("Вариант ответа в несколько строк, который не уместится ни в одну, ни в две строки ") +
                  W("поля вариантов ответа и займёт ещё третью и четвёртую, вариант номер ") +
                  std::to_string(i) + "|0";
    server.Tests = {{"1|0|0|0", {choice}, "0|0|0|1|1|1"}};
    window->showNormal();
    window->resize(1024, 768);
    ASSERT_TRUE(StartTesting());
    const AnswerPool& pool = *window->Pool;
    // The long texts make the rows taller than the box, so it scrolls, and the eleventh row starts
    // out of sight.
    EXPECT_GT(pool.PoolScroll->verticalScrollBar()->maximum(), 0);
    EXPECT_FALSE(InSight(pool, pool.Rows.ChoiceRows[11].Check));
    for (int i = 1; i < 11; ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    // Taking the keyboard scrolls the eleventh row into view, both its check and its text.
    EXPECT_TRUE(InSight(pool, pool.Rows.ChoiceRows[11].Check));
    EXPECT_TRUE(InSight(pool, pool.Rows.ChoiceRows[11].Text));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    ASSERT_TRUE(Answer("@00000000001"));
}

} // namespace

namespace {

TEST(DecodePicture, KeepsOnlyACopyWithinTheKeptSideAndRefusesTooManyPixelsBeforeDecoding) {
    // 23 pictures of 4000×4000 would take 23 × 61 MiB = 1.4 GiB decoded; the copies kept take 4 MiB each.
    QImage large(4000, 4000, QImage::Format_RGB32);
    large.fill(Qt::red);
    const QImage kept = DecodePicture(EncodeImage(large, "PNG"));
    // The large picture comes back scaled down to a KeptSide square, at most 4 bytes a pixel, and
    // still red in its far corner.
    EXPECT_EQ(kept.size(), QSize(KeptSide, KeptSide));
    EXPECT_LE(kept.sizeInBytes(), qint64{KeptSide} * KeptSide * 4);
    EXPECT_EQ(kept.pixelColor(KeptSide - 1, KeptSide - 1), QColor(Qt::red));
    // A picture that fits within the kept side keeps its size.
    EXPECT_EQ(DecodePicture(MakeGif(Picture(500, 200, Qt::blue))).size(), QSize(500, 200));

    // One pixel row beyond MaxDecodedPixels is refused; a sliver keeps a pixel of height.
    QImage beyond(4097, 4096, QImage::Format_RGB32);
    beyond.fill(Qt::green);
    // A refused picture comes back as a null image.
    EXPECT_TRUE(DecodePicture(EncodeImage(beyond, "PNG")).isNull());
    QImage sliver(4097, 1, QImage::Format_RGB32);
    sliver.fill(Qt::green);
    // The sliver shrinks to KeptSide wide but keeps its 1-pixel height rather than dropping to 0.
    EXPECT_EQ(DecodePicture(EncodeImage(sliver, "PNG")).size(), QSize(KeptSide, 1));
}

} // namespace

namespace {

// The size of the picture the full view shows; empty while it is closed.
QSize FullSize(const TMainWindow& window) {
    if (!window.FullPicture->isVisible())
        return {};
    // The full view's picture label is found by its object name, and its pixmap has the size
    // shown.
    return window.FullPicture->findChild<QLabel*>(QStringLiteral("PictureViewPicture"))->pixmap().size();
}

TEST_F(Station, AClickOrF3ShowsAPictureAtItsOwnSizeUntilClosed) {
    server.Pictures["T\\wide"] = MakeGif(EdgedPicture({500, 200}));
    server.Pictures["T\\tall"] = MakeGif(EdgedPicture({200, 400}));
    const std::string items = "2|T\\tall|1|T\\wide|1";
    server.Tests = {{"2|0|0|0", {"1|Q|1|T\\wide|0|" + items, "1|Q|1|T\\wide|3|" + items}, "0|0|0|1|1|1"}};
    window->showNormal();
    window->resize(1024, 768);
    ASSERT_TRUE(StartTesting());

    Click(window->Image1);
    // Shown at 500×200, the picture's own size, not fitted to the window.
    EXPECT_EQ(FullSize(*window), QSize(500, 200));
    QTest::keyClick(window->FullPicture, Qt::Key_Escape);
    EXPECT_EQ(FullSize(*window), QSize());
    // Closing with Escape gives the keyboard back to the first variant's check.
    EXPECT_EQ(QApplication::focusWidget(), window->Pool->Rows.ChoiceRows[1].Check) << "the keyboard is back";

    // A variant's picture ticks its box on a click, and shows at its own size from its magnifier.
    PictureBox* variant = window->Pool->Rows.ChoiceImages[1];
    // A click 2 pixels in from the left of the variant's picture ticks its box.
    Click(variant, QPoint(2, variant->height() / 2));
    EXPECT_TRUE(window->Pool->Rows.ChoiceRows[1].Check->isChecked());
    const QRect drawn = variant->DrawnRect(variant->size());
    // The 200×400 picture must be drawn scaled down, so that its top-right corner lies inside the
    // control.
    ASSERT_LT(drawn.height(), 400);
    // Clicks 2 pixels inside the drawn picture's top-right corner, where the magnifier sits.
    Click(variant, drawn.topRight() + QPoint(-2, 2));
    EXPECT_EQ(FullSize(*window), QSize(200, 400));
    EXPECT_TRUE(window->Pool->Rows.ChoiceRows[1].Check->isChecked()) << "the magnifier does not tick";
    // A click on the full view's viewport closes it.
    Click(window->FullPicture->viewport());
    EXPECT_EQ(FullSize(*window), QSize());
    // Two variants, with only the first ticked.
    ASSERT_TRUE(Answer("@10"));

    // F3 shows the element that has the keyboard, else the question's picture.
    ASSERT_TRUE(WaitQuestion(2));
    // On question 2 the keyboard starts on the first variant's picture, which is the tall one.
    ASSERT_EQ(QApplication::focusWidget(), window->Pool->Rows.ChoiceImages[1]);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F3);
    EXPECT_EQ(FullSize(*window), QSize(200, 400));
    // F3 inside the full view closes it.
    QTest::keyClick(window->FullPicture, Qt::Key_F3);
    EXPECT_EQ(FullSize(*window), QSize());
    window->Button4->setFocus();
    QTest::keyClick(window->Button4, Qt::Key_F3);
    // With the keyboard on a button that shows no picture, F3 shows the question's picture.
    EXPECT_EQ(FullSize(*window), QSize(500, 200));
}

} // namespace

namespace {

TEST_F(Station, MatchingLinksByAClickLeftThenRightAndTheKeyboardMovesALinkedRightItem) {
    server.Tests = {{"1|0|0|0", {"1|Match|0|\\|2|L|R|3|a|0|b|0|c|0|3|x|0|y|0|z|0"}, "0|0|0|1|1|1"}};
    ASSERT_TRUE(StartTesting());
    MatchingPanel& m = *window->Pool->Matching;
    EXPECT_TRUE(m.MatchingHint->isVisible());
    EXPECT_TRUE(m.MatchingHint->text().contains(U("перетащите")));
    EXPECT_TRUE(m.MatchingHint->text().contains(U("щёлкните")));
    // The hint stands below the button of the last left row and names both dragging and clicking.
    EXPECT_GT(m.MatchingHint->y(), m.LeftRows[3].Button->geometry().bottom());

    // Beside the letter of a left item, the mark of its being taken.
    const auto marked = [&](int left) {
        const QLabel* letter = m.LeftRows[left].Label;
        const QPoint beside(letter->x() - 2, letter->geometry().center().y());
        return window->Pool->grab().toImage().pixelColor(beside) ==
               m.PaintBox1->palette().color(QPalette::Highlight);
    };
    EXPECT_FALSE(marked(1));
    Click(m.LeftRows[1].Button);
    EXPECT_EQ(m.Picked(), 1);
    EXPECT_TRUE(marked(1));
    Click(m.RightRows[2].Button);
    // The answer body has one character per left item: the letter of its linked right item, or 0.
    // Linking left 1 to right 2 gives "B00".
    EXPECT_EQ(window->Pool->AnswerBody(), "B00");
    // Linking clears the pick and its mark.
    EXPECT_EQ(m.Picked(), 0);
    EXPECT_FALSE(marked(1));

    // Space takes C, marked; Enter on y, which A holds, moves y over to C.
    m.LeftRows[3].Button->setFocus();
    QTest::keyClick(m.LeftRows[3].Button, Qt::Key_Space);
    EXPECT_EQ(m.Picked(), 3);
    EXPECT_TRUE(marked(3));
    m.RightRows[2].Button->setFocus();
    QTest::keyClick(m.RightRows[2].Button, Qt::Key_Return);
    // y moves from A to C, which frees the first item and gives "00B"; Label8 lists the link as
    // "C2 ".
    EXPECT_EQ(window->Pool->AnswerBody(), "00B");
    EXPECT_EQ(window->Label8->text(), QStringLiteral("C2 "));
    EXPECT_FALSE(marked(3));
}

} // namespace
