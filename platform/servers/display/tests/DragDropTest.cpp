// Drag and drop between teams: a press in another team's window starts a
// drag (of a rectangle or a bitmap); while it moves over a view of ours the
// view sees the dragged message with the transit codes; the release drops
// it with the drop point and the offset, and the answer to the drop goes
// back to the dragging view. A dragged image is drawn by the server.

#include "DisplayControl.h"
#include "View.h"
#include "Window.h"
#include "YMessage.h"
#include "YMessageFilter.h"

#include <testing/TestRoot.h>

#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <string>
#include <vector>

using namespace yeb::display;
using namespace verdan_test;

namespace {

constexpr bigtime_t kWait = 10000000;

class DropView : public YView {
public:
    DropView(YRect frame) : YView(frame, "target", Y_FOLLOW_ALL_SIDES, Y_WILL_DRAW) {}

    void MouseMoved(YPoint, uint32 transit, const YMessage* drag) override
    {
        if (drag == nullptr)
            return;
        const void* data = nullptr;
        ssize_t size = 0;
        std::string text;
        if (drag->FindData("text/plain", 'MIME', &data, &size) == Y_OK)
            text.assign(static_cast<const char*>(data), size);
        Note("hover " + std::to_string(transit) + " " + text);
    }

    void MessageReceived(YMessage* message) override
    {
        if (!message->WasDropped()) {
            YView::MessageReceived(message);
            return;
        }
        YPoint offset;
        YPoint point = message->DropPoint(&offset);
        int32 ws = 0;
        message->FindInt32("ws", &ws);
        char line[160];
        snprintf(line, sizeof(line), "drop %g,%g offset %g,%g ws %d remote %d", point.x, point.y, offset.x,
            offset.y, ws, message->IsSourceRemote());
        Note(line);
        YMessage answer('rcvd');
        answer.AddString("by", "target");
        message->SendReply(&answer);
    }

    bool Has(const std::string& line)
    {
        std::lock_guard<std::mutex> guard(fLock);
        for (const std::string& l : fLines) {
            if (l == line)
                return true;
        }
        return false;
    }

private:
    void Note(const std::string& line)
    {
        std::lock_guard<std::mutex> guard(fLock);
        fLines.push_back(line);
    }
    std::mutex fLock;
    std::vector<std::string> fLines;
};

}   // namespace

class DragDropTest : public testing::TestWithParam<const char*> {};

TEST_P(DragDropTest, DropFromAnotherTeamArrivesWithItsPointAndIsAnswered)
{
    Services services;
    ASSERT_EQ(services.StartDisplay("400x300"), Y_OK);
    DisplayControl control;
    std::string kind = GetParam();
    std::string log = root_path() + "/drag-" + kind + ".log";
    team_id team = start_team(bin_path("display_drag_app"), {log, "Source", "20", "40", kind});
    ASSERT_GE(team, 0);
    ASSERT_TRUE(wait_for_line(log, "ready", kWait));
    ASSERT_EQ(control.WaitForWindow("Source", kWait, nullptr), Y_OK);

    auto* window = new YWindow(YRect(200, 40, 329, 139), "Target", Y_TITLED_WINDOW, Y_NOT_ZOOMABLE);
    auto* view = new DropView(window->Bounds());
    window->AddChild(view);
    window->Show();
    ASSERT_EQ(control.WaitForWindow("Target", kWait, nullptr), Y_OK);

    // Activate the source first so the press reaches its view.
    ASSERT_EQ(control.Click(YPoint(60, 80)), Y_OK);
    ASSERT_EQ(control.SetButtons(YPoint(60, 80), Y_PRIMARY_MOUSE_BUTTON), Y_OK);
    ASSERT_TRUE(wait_for_line(log, "dragging", kWait));
    // The server tells that a drag is under way, until its drop.
    YPoint where;
    uint32 buttons = 0;
    bool dragging = false;
    ASSERT_EQ(control.GetPointer(&where, &buttons, &dragging), Y_OK);
    EXPECT_TRUE(dragging);
    EXPECT_EQ(buttons, uint32(Y_PRIMARY_MOUSE_BUTTON));
    EXPECT_EQ(where, YPoint(60, 80));
    ASSERT_EQ(control.SetButtons(YPoint(150, 80), Y_PRIMARY_MOUSE_BUTTON), Y_OK);
    ASSERT_EQ(control.SetButtons(YPoint(250, 90), Y_PRIMARY_MOUSE_BUTTON), Y_OK);
    ASSERT_TRUE(wait_until([&] { return view->Has("hover 0 dragged text"); }, kWait));
    ASSERT_EQ(control.SetButtons(YPoint(260, 95), Y_PRIMARY_MOUSE_BUTTON), Y_OK);
    ASSERT_TRUE(wait_until([&] { return view->Has("hover 1 dragged text"); }, kWait));
    // The server draws a dragged image half see-through where the pointer
    // holds it (its grey 0x80 over the screen), and takes it away on the drop.
    Screenshot during;
    ASSERT_EQ(control.TakeScreenshot(-1, &during), Y_OK);
    ASSERT_EQ(control.SetButtons(YPoint(260, 95), 0), Y_OK);
    // The offset is where the pointer held the rectangle (5, 5) or the
    // image (10, 10).
    std::string expected = kind == "bitmap" ? "drop 260,95 offset 10,10 ws 1 remote 1"
                                            : "drop 260,95 offset 5,5 ws 1 remote 1";
    EXPECT_TRUE(wait_until([&] { return view->Has(expected); }, kWait)) << expected;
    EXPECT_TRUE(wait_for_line(log, "answer target", kWait));
    ASSERT_EQ(control.GetPointer(&where, &buttons, &dragging), Y_OK);
    EXPECT_FALSE(dragging);
    EXPECT_EQ(buttons, 0u);
    Screenshot after;
    ASSERT_EQ(control.TakeScreenshot(-1, &after), Y_OK);
    auto pixel = [](const Screenshot& shot, int32 x, int32 y) { return shot.pixels.data() + (size_t(y) * shot.width + x) * 4; };
    for (YPoint point : {YPoint(251, 86), YPoint(257, 92), YPoint(265, 100)}) {
        const uint8* d = pixel(during, int32(point.x), int32(point.y));
        const uint8* a = pixel(after, int32(point.x), int32(point.y));
        for (int c = 0; c < 3; c++) {
            if (kind == "bitmap")
                EXPECT_EQ(d[c], 0x40 + a[c] / 2) << point.x << "," << point.y << " channel " << c;
            else
                EXPECT_EQ(d[c], a[c]);
        }
    }
    // Beside the image the screen is as it was.
    EXPECT_EQ(pixel(during, 267, 102)[0], pixel(after, 267, 102)[0]);

    // A release outside every window drops nothing.
    ASSERT_EQ(control.SetButtons(YPoint(60, 80), Y_PRIMARY_MOUSE_BUTTON), Y_OK);
    ASSERT_EQ(control.SetButtons(YPoint(390, 290), Y_PRIMARY_MOUSE_BUTTON), Y_OK);
    ASSERT_EQ(control.SetButtons(YPoint(390, 290), 0), Y_OK);
    ASSERT_EQ(control.Click(YPoint(250, 90)), Y_OK);
    EXPECT_FALSE(view->Has("drop 390,290 offset 5,5 ws 1 remote 1"));

    if (window->Lock())
        window->Quit();
    stop_team(team);
}

INSTANTIATE_TEST_SUITE_P(Kinds, DragDropTest, testing::Values("rect", "bitmap"));

namespace {

// What the filters and views of the window saw, in order.
class Seen {
public:
    void Note(const std::string& what)
    {
        std::lock_guard<std::mutex> guard(fLock);
        fLines.push_back(what);
    }
    std::vector<std::string> Lines()
    {
        std::lock_guard<std::mutex> guard(fLock);
        return fLines;
    }
    void Forget()
    {
        std::lock_guard<std::mutex> guard(fLock);
        fLines.clear();
    }

private:
    std::mutex fLock;
    std::vector<std::string> fLines;
};

// A filter of drops that notes them and then takes them, lets them through
// or hands them to another handler.
class DropFilter : public YMessageFilter {
public:
    DropFilter(Seen* seen, std::string name, std::function<filter_result(YHandler**)> decide)
        : YMessageFilter(Y_DROPPED_DELIVERY, Y_ANY_SOURCE), fSeen(seen), fName(std::move(name)),
          fDecide(std::move(decide))
    {
    }
    filter_result Filter(YMessage*, YHandler** target) override
    {
        fSeen->Note(fName + " filter");
        return fDecide ? fDecide(target) : Y_DISPATCH_MESSAGE;
    }

private:
    Seen* fSeen;
    std::string fName;
    std::function<filter_result(YHandler**)> fDecide;
};

class SeeingView : public YView {
public:
    SeeingView(YRect frame, const char* name, Seen* seen) : YView(frame, name, Y_FOLLOW_NONE, Y_WILL_DRAW), fSeen(seen) {}
    void MessageReceived(YMessage* message) override
    {
        if (message->WasDropped())
            fSeen->Note(std::string(Name()) + " got");
        else
            YView::MessageReceived(message);
    }

private:
    Seen* fSeen;
};

}   // namespace

// A drop from another team goes through the window's common filters and
// then the filters of the view under the drop point, as any message for
// that view: a filter there takes it, lets it through, or hands it to
// another view (whose filters then see it).
TEST(DragDropFilters, ADropGoesThroughTheFiltersOfTheViewItLandsOn)
{
    Services services;
    ASSERT_EQ(services.StartDisplay("400x300"), Y_OK);
    DisplayControl control;
    std::string log = root_path() + "/drag-filters.log";
    team_id team = start_team(bin_path("display_drag_app"), {log, "Source", "20", "40", "rect"});
    ASSERT_GE(team, 0);
    ASSERT_TRUE(wait_for_line(log, "ready", kWait));
    ASSERT_EQ(control.WaitForWindow("Source", kWait, nullptr), Y_OK);

    Seen seen;
    enum { kTake, kPass, kHandOn } decision = kTake;
    auto* window = new YWindow(YRect(200, 40, 379, 139), "Target", Y_TITLED_WINDOW, Y_NOT_ZOOMABLE);
    auto* target = new SeeingView(YRect(0, 0, 89, 99), "target", &seen);
    auto* other = new SeeingView(YRect(90, 0, 179, 99), "other", &seen);
    window->AddChild(target);
    window->AddChild(other);
    window->AddCommonFilter(new DropFilter(&seen, "common", nullptr));
    target->AddFilter(new DropFilter(&seen, "target", [&](YHandler** to) {
        if (decision == kTake)
            return Y_SKIP_MESSAGE;
        if (decision == kHandOn)
            *to = other;
        return Y_DISPATCH_MESSAGE;
    }));
    other->AddFilter(new DropFilter(&seen, "other", nullptr));
    window->Show();
    ASSERT_EQ(control.WaitForWindow("Target", kWait, nullptr), Y_OK);

    struct Case {
        const char* name;
        int decision;
        std::vector<std::string> seen;
    };
    const std::vector<Case> cases = {
        {"taken", kTake, {"common filter", "target filter"}},
        {"let through", kPass, {"common filter", "target filter", "target got"}},
        {"handed on", kHandOn, {"common filter", "target filter", "other filter", "other got"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(window->Lock());
        decision = static_cast<decltype(decision)>(c.decision);
        seen.Forget();
        window->Unlock();
        // Pressed in the source (activated first), carried over the target
        // view and let go there.
        ASSERT_EQ(control.Click(YPoint(60, 80)), Y_OK);
        ASSERT_EQ(control.SetButtons(YPoint(60, 80), Y_PRIMARY_MOUSE_BUTTON), Y_OK);
        ASSERT_TRUE(wait_until([&] { return control.Dragging(); }, kWait));
        ASSERT_EQ(control.SetButtons(YPoint(150, 80), Y_PRIMARY_MOUSE_BUTTON), Y_OK);
        ASSERT_EQ(control.SetButtons(YPoint(240, 100), Y_PRIMARY_MOUSE_BUTTON), Y_OK);
        ASSERT_EQ(control.SetButtons(YPoint(240, 100), 0), Y_OK);
        EXPECT_TRUE(wait_until([&] { return seen.Lines().size() >= c.seen.size(); }, kWait));
        // Nothing more comes once the window has handled what it holds.
        WindowInfo info;
        ASSERT_EQ(control.WaitForWindow("Target", kWait, &info), Y_OK);
        ASSERT_EQ(control.Sync(info), Y_OK);
        EXPECT_EQ(seen.Lines(), c.seen);
    }
    if (window->Lock())
        window->Quit();
    stop_team(team);
}
