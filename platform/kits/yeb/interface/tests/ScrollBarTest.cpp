// Scroll bars and scroll views: the knob's size and place by the settings,
// arrows, pages and dragging, the target and the bar following each other,
// scroll view layout and resizing, archives, and the settings calls against
// a display server.

#include "Bitmap.h"
#include "ControlTestSupport.h"
#include "ScrollBar.h"
#include "ScrollView.h"
#include "View.h"
#include "Window.h"
#include "YMessage.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

class ScrollBarTest : public ControlTestBase {};

class Content : public YView {
public:
    explicit Content(YRect frame) : YView(frame, "content", Y_FOLLOW_ALL_SIDES, Y_WILL_DRAW) {}
};

TEST_F(ScrollBarTest, KnobFollowsProportionMinimumAndValue)
{
    // Vertical bar 15 x 200 with double arrows: 4 arrows of 15, trough 140.
    YScrollBar bar(YRect(0, 0, 14, 199), "bar", nullptr, 0, 1000, Y_VERTICAL);
    EXPECT_EQ(bar.TroughRect(), YRect(0, 30, 14, 169));
    bar.SetProportion(0.5f);
    EXPECT_EQ(bar.KnobRect(), YRect(0, 30, 14, 99));   // half the trough
    bar.SetValue(1000);
    EXPECT_EQ(bar.KnobRect(), YRect(0, 100, 14, 169));   // at the end
    bar.SetProportion(0.01f);
    EXPECT_EQ(bar.KnobRect().Height() + 1, 15);   // the minimum knob size
    // Values are clamped to the range; a range of nothing has no knob.
    bar.SetValue(5000);
    EXPECT_EQ(bar.Value(), 1000);
    bar.SetValue(-1);
    EXPECT_EQ(bar.Value(), 0);
    bar.SetRange(0, 0);
    EXPECT_FALSE(bar.KnobRect().IsValid());
    bar.SetRange(10, 5);   // backwards: nothing to scroll
    float min, max;
    bar.GetRange(&min, &max);
    EXPECT_EQ(min, 10);
    EXPECT_EQ(max, 10);
    EXPECT_EQ(bar.Value(), 10);
}

TEST_F(ScrollBarTest, TargetAndBarFollowEachOther)
{
    YWindow* window = MakeWindow(300, 300);
    auto* content = new Content(YRect(0, 0, 199, 199));
    auto* scroll = new YScrollView("scroll", content, Y_FOLLOW_ALL_SIDES, 0, true, true);
    window->AddChild(scroll);
    window->Show();
    ASSERT_TRUE(window->Lock());
    YScrollBar* vertical = scroll->ScrollBar(Y_VERTICAL);
    YScrollBar* horizontal = scroll->ScrollBar(Y_HORIZONTAL);
    ASSERT_NE(vertical, nullptr);
    ASSERT_NE(horizontal, nullptr);
    EXPECT_EQ(content->ScrollBar(Y_VERTICAL), vertical);
    EXPECT_EQ(vertical->Target(), content);
    vertical->SetRange(0, 800);
    horizontal->SetRange(0, 50);
    vertical->SetValue(120);
    EXPECT_EQ(content->Bounds().LeftTop(), YPoint(0, 120));
    content->ScrollTo(30, 400);
    EXPECT_EQ(vertical->Value(), 400);
    EXPECT_EQ(horizontal->Value(), 30);
    content->ScrollTo(90, 400);   // past the range: the knob stops at the end
    EXPECT_EQ(horizontal->Value(), 50);
    window->Unlock();
    // A bar whose target goes away is left without one.
    ASSERT_TRUE(window->Lock());
    scroll->SetTarget(nullptr);
    EXPECT_EQ(vertical->Target(), nullptr);
    delete content;
    vertical->SetValue(10);   // no target to scroll: no crash
    window->Unlock();
}

TEST_F(ScrollBarTest, ArrowsPagesAndKnobDragging)
{
    YWindow* window = MakeWindow(300, 300);
    auto* content = new Content(YRect(0, 0, 199, 199));
    auto* scroll = new YScrollView("scroll", content, Y_FOLLOW_NONE, 0, false, true, Y_NO_BORDER);
    window->AddChild(scroll);
    window->Show();
    ASSERT_TRUE(window->Lock());
    YScrollBar* bar = scroll->ScrollBar(Y_VERTICAL);
    bar->SetRange(0, 1000);
    bar->SetSteps(10, 100);
    bar->SetProportion(0.2f);
    YPoint origin = bar->Frame().LeftTop();
    YRect trough = bar->TroughRect();
    window->Unlock();

    auto at = [&](float x, float y) { return YPoint(origin.x + x, origin.y + y); };
    // The lowest arrow steps down, the one above it (double arrows) up.
    Click(window, at(7, 195));
    ASSERT_TRUE(window->Lock());
    EXPECT_EQ(bar->Value(), 10);
    window->Unlock();
    Click(window, at(7, 180));
    ASSERT_TRUE(window->Lock());
    EXPECT_EQ(bar->Value(), 0);
    window->Unlock();
    // A click below the knob pages.
    Click(window, at(7, trough.bottom - 2));
    ASSERT_TRUE(window->Lock());
    EXPECT_EQ(bar->Value(), 100);
    EXPECT_EQ(content->Bounds().top, 100);
    YRect knob = bar->KnobRect();
    window->Unlock();
    // Dragging the knob to the end of the trough, even past the bar.
    YPoint grab = at(7, (knob.top + knob.bottom) / 2);
    Mouse(window, Y_MOUSE_DOWN, grab);
    Mouse(window, Y_MOUSE_MOVED, YPoint(grab.x + 80, grab.y + 500));
    ASSERT_TRUE(window->Lock());
    EXPECT_EQ(bar->Value(), 1000);
    window->Unlock();
    Mouse(window, Y_MOUSE_MOVED, YPoint(grab.x, grab.y));
    Mouse(window, Y_MOUSE_UP, YPoint(grab.x, grab.y));
    ASSERT_TRUE(window->Lock());
    // Back where it was grabbed (the value to the knob's pixel).
    EXPECT_EQ(bar->KnobRect(), knob);
    EXPECT_EQ(content->Bounds().top, bar->Value());
    window->Unlock();
}

TEST_F(ScrollBarTest, AHeldArrowStepsOnlyWhileThePointerIsOnIt)
{
    YWindow* window = MakeWindow(300, 300);
    auto* content = new Content(YRect(0, 0, 199, 199));
    auto* scroll = new YScrollView("scroll", content, Y_FOLLOW_NONE, 0, false, true, Y_NO_BORDER);
    window->AddChild(scroll);
    window->Show();
    ASSERT_TRUE(window->Lock());
    YScrollBar* bar = scroll->ScrollBar(Y_VERTICAL);
    bar->SetRange(0, 1000);
    bar->SetSteps(10, 100);
    bar->SetProportion(0.2f);
    YPoint arrow = bar->Frame().LeftTop() + YPoint(7, 195);
    YRect trough = bar->TroughRect();
    YPoint inTrough = bar->Frame().LeftTop() + YPoint(7, trough.bottom - 2);
    window->Unlock();
    auto value = [&] {
        EXPECT_TRUE(window->Lock());
        float v = bar->Value();
        window->Unlock();
        return v;
    };

    // Pressed, the arrow steps once, and on while held.
    Mouse(window, Y_MOUSE_DOWN, arrow);
    EXPECT_EQ(value(), 10);
    EXPECT_TRUE(WaitFor([&] { return value() > 10; }));
    // Slid off the arrow into the trough (still on the bar), it stops:
    // however many ticks of the repeat come, as the bar's own do.
    Mouse(window, Y_MOUSE_MOVED, inTrough);
    float held = value();
    for (int i = 0; i < 20; i++) {
        YMessage tick('_SBR');
        ASSERT_EQ(window->PostMessage(&tick, bar), Y_OK);
    }
    Settle(window);
    EXPECT_EQ(value(), held);
    // Back on the arrow, it steps on.
    Mouse(window, Y_MOUSE_MOVED, arrow);
    EXPECT_TRUE(WaitFor([&] { return value() > held; }));
    Mouse(window, Y_MOUSE_UP, arrow);
}

// A bar that keeps the update rectangle of each of its draws.
class RecordingBar : public YScrollBar {
public:
    RecordingBar(YRect frame, YView* target, orientation posture)
        : YScrollBar(frame, "bar", target, 0, 1000, posture)
    {
    }
    void Draw(YRect update) override
    {
        fUpdates.push_back(update);
        YScrollBar::Draw(update);
    }
    std::vector<YRect> fUpdates;
};

TEST_F(ScrollBarTest, AValueChangeRedrawsOnlyWhereTheKnobWasAndGoes)
{
    for (orientation posture : {Y_VERTICAL, Y_HORIZONTAL}) {
        SCOPED_TRACE(posture == Y_VERTICAL ? "vertical" : "horizontal");
        const bool vertical = posture == Y_VERTICAL;
        YWindow* window = MakeWindow(300, 300);
        auto* content = new Content(YRect(0, 0, 199, 199));
        // 15 x 200 beside the content: double arrows of 15, the trough 30
        // to 169 along the bar.
        const YRect frame = vertical ? YRect(220, 10, 234, 209) : YRect(10, 220, 209, 234);
        auto* bar = new RecordingBar(frame, content, posture);
        window->AddChild(content);
        window->AddChild(bar);
        window->Show();
        ASSERT_TRUE(window->Lock());
        bar->SetProportion(0.2f);
        window->Unlock();
        Settle(window);
        // The bar's pixels in the window's back buffer.
        auto pixels = [&] {
            std::vector<rgb_color> colors;
            for (int32 y = (int32)frame.top; y <= (int32)frame.bottom; y++) {
                for (int32 x = (int32)frame.left; x <= (int32)frame.right; x++)
                    colors.push_back(window->BackBuffer()->ColorAt(x, y));
            }
            return colors;
        };
        auto differing = [](const std::vector<rgb_color>& a, const std::vector<rgb_color>& b) {
            int32 count = 0;
            for (size_t i = 0; i < a.size() && i < b.size(); i++)
                count += a[i] == b[i] ? 0 : 1;
            return count;
        };
        struct Move {
            const char* what;
            bool byTarget;   // the target scrolled itself, or the bar was set
            float value;
        };
        const Move moves[] = {
            {"a page on, the knob overlapping where it was", false, 100},
            {"to the end, far from where it was", false, 1000},
            {"the target scrolling itself", true, 300},
            {"back to the start", false, 0},
        };
        for (const Move& move : moves) {
            SCOPED_TRACE(move.what);
            ASSERT_TRUE(window->Lock());
            std::vector<rgb_color> old = pixels();
            YRect before = bar->KnobRect();
            bar->fUpdates.clear();
            if (move.byTarget)
                content->ScrollTo(vertical ? YPoint(0, move.value) : YPoint(move.value, 0));
            else
                bar->SetValue(move.value);
            EXPECT_EQ(bar->Value(), move.value);
            YRect after = bar->KnobRect();
            window->Unlock();
            Settle(window);
            ASSERT_TRUE(window->Lock());
            // One draw, of the knob's old and new places only: the arrows
            // are left as they were.
            ASSERT_EQ(bar->fUpdates.size(), 1u);
            EXPECT_EQ(bar->fUpdates[0], before | after);
            YRect trough = bar->TroughRect();
            EXPECT_EQ(bar->fUpdates[0] & trough, bar->fUpdates[0]);
            std::vector<rgb_color> partial = pixels();
            EXPECT_GT(differing(old, partial), 0);
            // The trough shows where the knob left.
            float beforeStart = vertical ? before.top : before.left;
            float afterStart = vertical ? after.top : after.left;
            float left = beforeStart < afterStart ? beforeStart : (vertical ? before.bottom : before.right);
            YPoint gone = vertical ? YPoint(7, left) : YPoint(left, 7);
            if (!after.Contains(gone)) {
                EXPECT_EQ(window->BackBuffer()->ColorAt((int32)(frame.left + gone.x), (int32)(frame.top + gone.y)),
                    make_color(168, 168, 168));
            }
            // The same pixels as the whole bar drawn anew.
            bar->Invalidate();
            window->Unlock();
            Settle(window);
            ASSERT_TRUE(window->Lock());
            ASSERT_EQ(bar->fUpdates.size(), 2u);
            EXPECT_EQ(bar->fUpdates[1], bar->Bounds());
            EXPECT_EQ(differing(partial, pixels()), 0);
            window->Unlock();
        }
    }
}

TEST_F(ScrollBarTest, ScrollViewLaysOutAndFollowsItsSize)
{
    auto* content = new Content(YRect(10, 20, 109, 79));
    YScrollView scroll("scroll", content, Y_FOLLOW_ALL_SIDES, 0, true, true, Y_FANCY_BORDER);
    // Border 2 on each side, a bar of 15 pixels on the right and bottom.
    EXPECT_EQ(scroll.Frame(), YRect(10, 20, 10 + 99 + 4 + 15, 20 + 59 + 4 + 15));
    EXPECT_EQ(content->Frame(), YRect(2, 2, 101, 61));
    EXPECT_EQ(scroll.ScrollBar(Y_VERTICAL)->Frame(), YRect(102, 2, 116, 61));
    EXPECT_EQ(scroll.ScrollBar(Y_HORIZONTAL)->Frame(), YRect(2, 62, 101, 76));
    scroll.ResizeBy(50, 20);
    EXPECT_EQ(content->Frame(), YRect(2, 2, 151, 81));
    EXPECT_EQ(scroll.ScrollBar(Y_VERTICAL)->Frame(), YRect(152, 2, 166, 81));
    EXPECT_EQ(scroll.ScrollBar(Y_HORIZONTAL)->Frame(), YRect(2, 82, 151, 96));
    scroll.SetBorder(Y_NO_BORDER);
    EXPECT_EQ(content->Frame(), YRect(0, 0, 153, 83));
    EXPECT_EQ(scroll.SetBorderHighlighted(true), Y_ERROR);   // only a fancy border
    scroll.SetBorder(Y_FANCY_BORDER);
    EXPECT_EQ(scroll.SetBorderHighlighted(true), Y_OK);
}

TEST_F(ScrollBarTest, ArchivesKeepTheBarAndTheScrollView)
{
    YScrollBar bar(YRect(0, 0, 14, 99), "bar", nullptr, 5, 500, Y_VERTICAL);
    bar.SetValue(42);
    bar.SetSteps(3, 30);
    bar.SetProportion(0.25f);
    YMessage archive;
    ASSERT_EQ(bar.Archive(&archive), Y_OK);
    std::unique_ptr<YArchivable> object(instantiate_object(&archive));
    auto* copy = dynamic_cast<YScrollBar*>(object.get());
    ASSERT_NE(copy, nullptr);
    float min, max, small, large;
    copy->GetRange(&min, &max);
    copy->GetSteps(&small, &large);
    EXPECT_EQ(min, 5);
    EXPECT_EQ(max, 500);
    EXPECT_EQ(copy->Value(), 42);
    EXPECT_EQ(small, 3);
    EXPECT_EQ(large, 30);
    EXPECT_EQ(copy->Proportion(), 0.25f);
    EXPECT_EQ(copy->Orientation(), Y_VERTICAL);

    auto* content = new YView(YRect(0, 0, 99, 99), "content", Y_FOLLOW_NONE, 0);
    YScrollView scroll("scroll", content, Y_FOLLOW_NONE, 0, false, true, Y_PLAIN_BORDER);
    YMessage scrollArchive;
    ASSERT_EQ(scroll.Archive(&scrollArchive), Y_OK);
    std::unique_ptr<YArchivable> scrollObject(instantiate_object(&scrollArchive));
    auto* scrollCopy = dynamic_cast<YScrollView*>(scrollObject.get());
    ASSERT_NE(scrollCopy, nullptr);
    EXPECT_EQ(scrollCopy->Border(), Y_PLAIN_BORDER);
    ASSERT_NE(scrollCopy->ScrollBar(Y_VERTICAL), nullptr);
    EXPECT_EQ(scrollCopy->ScrollBar(Y_HORIZONTAL), nullptr);
    ASSERT_NE(scrollCopy->Target(), nullptr);
    EXPECT_EQ(scrollCopy->ScrollBar(Y_VERTICAL)->Target(), scrollCopy->Target());

    // Values from outside are checked: a non-finite value or a bad
    // orientation or border do not get in.
    YMessage bad;
    bad.AddString("class", "YScrollBar");
    bad.AddPoint("_range", YPoint(0, 10));
    bad.AddFloat("_val", 1.0f / 0.0f);
    bad.AddInt32("_orient", 77);
    bad.AddFloat("_prop", -3);
    std::unique_ptr<YArchivable> odd(instantiate_object(&bad));
    auto* oddBar = dynamic_cast<YScrollBar*>(odd.get());
    ASSERT_NE(oddBar, nullptr);
    EXPECT_EQ(oddBar->Value(), 0);
    EXPECT_EQ(oddBar->Proportion(), 0);
    EXPECT_EQ(oddBar->Orientation(), Y_VERTICAL);
}

TEST_F(ScrollBarTest, SettingsWithoutADisplayServerAreTheFactoryOnes)
{
    scroll_bar_info info = {false, false, 2, 40};
    EXPECT_EQ(get_scroll_bar_info(&info), Y_NO_INIT);
    EXPECT_TRUE(info.proportional);
    EXPECT_TRUE(info.double_arrows);
    EXPECT_EQ(info.knob, 1);
    EXPECT_EQ(info.min_knob_size, 15);
    EXPECT_EQ(get_scroll_bar_info(nullptr), Y_BAD_VALUE);
}

TEST_F(ScrollBarTest, SettingsAreKeptByTheDisplayServerForEveryBar)
{
    verdan_test::Services services;
    ASSERT_EQ(services.StartDisplay("320x240"), Y_OK);
    // A bar already on the screen follows the change at once.
    YWindow* shown = MakeWindow(50, 250);
    auto* early = new YScrollBar(YRect(0, 0, 14, 199), "early", nullptr, 0, 100, Y_VERTICAL);
    shown->AddChild(early);
    shown->Show();
    ASSERT_TRUE(shown->Lock());
    EXPECT_EQ(early->TroughRect(), YRect(0, 30, 14, 169));   // double arrows
    shown->Unlock();
    scroll_bar_info info = {false, false, 2, 30};
    ASSERT_EQ(set_scroll_bar_info(&info), Y_OK);
    EXPECT_TRUE(WaitFor([&] {
        if (!shown->Lock())
            return false;
        bool single = early->TroughRect() == YRect(0, 15, 14, 184);
        shown->Unlock();
        return single;
    }));
    scroll_bar_info read = {};
    ASSERT_EQ(get_scroll_bar_info(&read), Y_OK);
    EXPECT_FALSE(read.proportional);
    EXPECT_FALSE(read.double_arrows);
    EXPECT_EQ(read.knob, 2);
    EXPECT_EQ(read.min_knob_size, 30);
    // Out of range settings are refused and change nothing.
    for (scroll_bar_info bad : {scroll_bar_info{true, true, 3, 15}, scroll_bar_info{true, true, -1, 15},
             scroll_bar_info{true, true, 1, 2}, scroll_bar_info{true, true, 1, 100000}}) {
        EXPECT_EQ(set_scroll_bar_info(&bad), Y_BAD_VALUE);
    }
    ASSERT_EQ(get_scroll_bar_info(&read), Y_OK);
    EXPECT_EQ(read.knob, 2);

    // A bar made now draws by them: single arrows, a fixed knob of 30.
    YScrollBar bar(YRect(0, 0, 14, 199), "bar", nullptr, 0, 100, Y_VERTICAL);
    YWindow* window = MakeWindow(50, 250);
    window->AddChild(&bar);
    ASSERT_TRUE(window->Lock());
    bar.SetProportion(0.9f);
    EXPECT_EQ(bar.TroughRect(), YRect(0, 15, 14, 184));
    EXPECT_EQ(bar.KnobRect().Height() + 1, 30);
    bar.RemoveSelf();
    window->Unlock();
}

}   // namespace
