// Views and windows on their own (no display server): the view tree and its
// hooks, resizing modes, coordinates, updates into the back buffer, state,
// shortcuts, keys to the focus, pulse and archives.

#include "Bitmap.h"
#include "InterfaceDefs.h"
#include "View.h"
#include "testing/PngGolden.h"
#include "Window.h"
#include "YMessage.h"

#include <ground/Kernel.h>

#include <gtest/gtest.h>
#include <testing/BenchRoot.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// The condition is tested before the clock, so one that already holds returns true without a
// snooze, and after that it is tried about once per 1000 units of system_time(). It runs in the
// caller's thread with no lock taken, so a condition must read atomics or lock the window itself.
bool WaitFor(const std::function<bool()>& condition, bigtime_t timeout = 5000000)
{
    bigtime_t deadline = system_time() + timeout;
    while (!condition()) {
        if (system_time() > deadline)
            return false;
        snooze(1000);
    }
    return true;
}

// Guards sLog, since the view hooks write to it from whichever thread calls them while the test's
// thread reads it.
std::mutex sLogLock;
std::vector<std::string> sLog;

void Log(const std::string& line)
{
    std::lock_guard<std::mutex> guard(sLogLock);
    sLog.push_back(line);
}

// Returns the lines logged so far and empties the log in one step under the lock, so no line is
// lost or seen twice. Tests also call it only to drop lines they don't want to compare.
std::vector<std::string> TakeLog()
{
    std::lock_guard<std::mutex> guard(sLogLock);
    std::vector<std::string> log;
    log.swap(sLog);
    return log;
}

// A view that records which hooks were called. Tree and size hooks go to the shared log, while
// drawing, keys and pulses are kept in the view. The atomic counters may be polled without a lock;
// fUpdates and fKeys are plain, so tests read them with the window locked.
class HookView : public YView {
public:
    HookView(YRect frame, const char* name, uint32 mode = Y_FOLLOW_LEFT | Y_FOLLOW_TOP,
        uint32 flags = Y_WILL_DRAW | Y_FRAME_EVENTS)
        : YView(frame, name, mode, flags)
    {
    }
    explicit HookView(YMessage* archive) : YView(archive) {}
    // Has the signature register_instantiation_func() takes, so that an archive of this class can
    // be turned back into a HookView.
    static YArchivable* Instantiate(YMessage* archive)
    {
        return new HookView(archive);
    }

    void AttachedToWindow() override { Log(std::string("attached ") + Name()); }
    void AllAttached() override { Log(std::string("all attached ") + Name()); }
    void DetachedFromWindow() override { Log(std::string("detached ") + Name()); }
    // Sizes are cut to whole numbers for the log: a view with the frame 10, 10, 49, 69 logs
    // "39x59".
    void FrameResized(float width, float height) override
    {
        Log(std::string("resized ") + Name() + " " + std::to_string(int(width)) + "x"
            + std::to_string(int(height)));
    }
    void Draw(YRect update) override
    {
        // The rectangle is stored before fDraws goes up at the end, so a test that has seen the
        // counter rise finds the matching update at the back of the list.
        fUpdates.push_back(update);
        if (fFill) {
            SetHighColor(fFillColor);
            // Both corners count, so this fills 4 by 4 pixels, 2 to 5 each way.
            FillRect(YRect(2, 2, 5, 5));
        }
        fDraws++;
    }
    void KeyDown(const char* bytes, int32 numBytes) override
    {
        // Takes exactly numBytes bytes, so a key with none leaves the text as it is and is still
        // counted below.
        fKeys.append(bytes, numBytes);
        fKeyCount++;
    }
    void Pulse() override { fPulses++; }

    std::vector<YRect> fUpdates;
    std::atomic<int32> fDraws{0};
    // Off unless a test asks for it; it must be set before the window is shown, because Draw()
    // reads it in the window's thread.
    bool fFill = false;
    rgb_color fFillColor = {0, 0, 0, 255};
    std::string fKeys;
    std::atomic<int32> fKeyCount{0};
    std::atomic<int32> fPulses{0};
};

class TestWindow : public YWindow {
public:
    explicit TestWindow(YRect frame = YRect(100, 50, 199, 149))
        : YWindow(frame, "Test", Y_TITLED_WINDOW, 0)
    {
    }
    void MessageReceived(YMessage* message) override
    {
        // The message that the shortcut test registers. It is counted and goes no further, while
        // all others go to YWindow, which needs them for its own work, such as passing keys to the
        // focus.
        if (message->what == 'SHRT') {
            fShortcuts++;
            return;
        }
        YWindow::MessageReceived(message);
    }
    void FrameResized(float width, float height) override
    {
        // A plain string written by the window's thread, so a test must hold the window's lock to
        // read it.
        fResized = std::to_string(int(width)) + "x" + std::to_string(int(height));
    }
    std::atomic<int32> fShortcuts{0};
    std::string fResized;
};

class WindowViewTest : public testing::Test {
protected:
    void SetUp() override
    {
        // No display server in this root: windows work on their own.
        char folder[] = "/tmp/verdan-views-XXXXXX";
        // mkdtemp() writes the final name over the X's, which is why folder is a writable array
        // and not a pointer to a literal.
        ASSERT_NE(mkdtemp(folder), nullptr);
        fRoot = folder;
        // Removed once this program has ended, however it ends.
        verdan_test::remove_root_after_exit(fRoot);
        // Replaces a value set earlier, and comes before the test creates its windows, so they
        // find this root.
        setenv("VERDAN_ROOT", fRoot.c_str(), 1);
        // Drops what an earlier test left in the log, which is shared by the whole program.
        TakeLog();
    }
    std::string fRoot;
};

TEST_F(WindowViewTest, TreeAndAttachHooksInOrder)
{
    auto* window = new TestWindow;
    auto* parent = new HookView(YRect(0, 0, 49, 49), "parent");
    auto* child = new HookView(YRect(5, 5, 14, 14), "child");
    // The parent has no window yet, so this logs no attach hook; both views get theirs when the
    // parent joins the window below.
    parent->AddChild(child);
    EXPECT_EQ(child->Parent(), parent);
    EXPECT_EQ(child->Window(), nullptr);
    window->AddChild(parent);
    // AttachedToWindow() goes from parent to child and AllAttached() from child to parent, so a
    // view's AllAttached() finds its children attached already.
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{"attached parent", "attached child",
                             "all attached child", "all attached parent"}));
    EXPECT_EQ(child->Window(), window);
    EXPECT_EQ(window->FindView("child"), child);
    EXPECT_EQ(parent->FindView("child"), child);
    // The deepest view at a point wins: 7, 7 lies in the child (5 to 14), 30, 30 only in the
    // parent (0 to 49), and 70, 70 in neither.
    EXPECT_EQ(window->FindView(YPoint(7, 7)), child);
    EXPECT_EQ(window->FindView(YPoint(30, 30)), parent);
    EXPECT_EQ(window->FindView(YPoint(70, 70)), nullptr);
    auto* sibling = new HookView(YRect(20, 5, 29, 14), "sibling");
    parent->AddChild(sibling);
    EXPECT_EQ(child->NextSibling(), sibling);
    EXPECT_EQ(sibling->PreviousSibling(), child);
    // Drops the lines that adding the sibling logged.
    TakeLog();
    // A removed view belongs to the caller again, so the test deletes it itself below; the
    // window's Quit() no longer reaches it.
    EXPECT_TRUE(child->RemoveSelf());
    EXPECT_EQ(TakeLog(), std::vector<std::string>{"detached child"});
    EXPECT_EQ(child->Window(), nullptr);
    EXPECT_EQ(parent->CountChildren(), 1);
    delete child;
    // Quit() is called with the window locked, here and in the other tests.
    EXPECT_TRUE(window->Lock());
    window->Quit();   // deletes the window and its views
    // Only the two views still in the tree are detached, parent first; the child removed earlier
    // does not show up again.
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{"detached parent", "detached sibling"}));
}

// The parent grows by 20 across and 40 down. A child at 10 to 29 that follows right and bottom
// moves to 30 to 49 and 50 to 69, one that follows all sides stretches to 10 to 49 and 10 to 69,
// and a centred one moves by half, to 20 to 39 and 30 to 49.
TEST_F(WindowViewTest, ResizingModesFollowTheParent)
{
    struct Case {
        uint32 mode;
        YRect expected;
    } cases[] = {
        {Y_FOLLOW_LEFT | Y_FOLLOW_TOP, YRect(10, 10, 29, 29)},
        {Y_FOLLOW_ALL_SIDES, YRect(10, 10, 49, 69)},
        {Y_FOLLOW_RIGHT | Y_FOLLOW_BOTTOM, YRect(30, 50, 49, 69)},
        {Y_FOLLOW_LEFT_RIGHT | Y_FOLLOW_TOP, YRect(10, 10, 49, 29)},
        {0x1214, YRect(10, 10, 49, 29)},
        {Y_FOLLOW_H_CENTER | Y_FOLLOW_V_CENTER, YRect(20, 30, 39, 49)},
        {Y_FOLLOW_TOP_BOTTOM | Y_FOLLOW_RIGHT, YRect(30, 10, 49, 69)},
    };
    // Pins the numbers behind the names, so that a mode given as a plain number, like 0x1214 in
    // the table, keeps its meaning.
    EXPECT_EQ(uint32(Y_FOLLOW_LEFT | Y_FOLLOW_TOP), 0x1212u);
    EXPECT_EQ(uint32(Y_FOLLOW_ALL_SIDES), 0x1234u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        HookView parent(YRect(0, 0, 99, 99), "parent");
        auto* child = new HookView(YRect(10, 10, 29, 29), "child", c.mode);
        parent.AddChild(child);
        // From here on the log can only hold what the resize causes.
        TakeLog();
        parent.ResizeBy(20, 40);
        EXPECT_EQ(child->Frame(), c.expected);
        std::vector<std::string> log = TakeLog();
        // Width() is right minus left, so the child starts with 29 - 10 = 19 both ways. A child
        // that only moves, as with right and bottom, must get no FrameResized(); one that changes
        // size gets exactly one.
        bool childResized = c.expected.Width() != 19 || c.expected.Height() != 19;
        EXPECT_EQ(std::count(log.begin(), log.end(),
                      "resized child " + std::to_string(int(c.expected.Width())) + "x"
                          + std::to_string(int(c.expected.Height()))),
            childResized ? 1 : 0);
    }
}

TEST_F(WindowViewTest, CoordinateConversionWithScrolling)
{
    auto* window = new TestWindow(YRect(100, 50, 299, 249));
    auto* parent = new HookView(YRect(10, 20, 109, 119), "parent");
    auto* child = new HookView(YRect(5, 5, 24, 24), "child");
    parent->AddChild(child);
    window->AddChild(parent);
    // Each step adds the left top of the next frame: 0 + 10 + 100 across and 0 + 20 + 50 down.
    EXPECT_EQ(parent->ConvertToScreen(YPoint(0, 0)), YPoint(110, 70));
    // One level deeper: 1 + 5 + 10 + 100 = 116 and 2 + 5 + 20 + 50 = 77.
    EXPECT_EQ(child->ConvertToScreen(YPoint(1, 2)), YPoint(116, 77));
    EXPECT_EQ(child->ConvertFromScreen(YPoint(116, 77)), YPoint(1, 2));
    EXPECT_EQ(child->ConvertToParent(YPoint(1, 2)), YPoint(6, 7));
    EXPECT_EQ(child->ConvertFromParent(YRect(6, 7, 8, 9)), YRect(1, 2, 3, 4));
    // Scrolling shifts the parent's bounds and leaves its frame alone, so its content, the child
    // included, appears 10 higher: 77 becomes 67 on the screen.
    parent->ScrollBy(0, 10);
    EXPECT_EQ(parent->Bounds(), YRect(0, 10, 99, 109));
    EXPECT_EQ(child->ConvertToScreen(YPoint(1, 2)), YPoint(116, 67));
    EXPECT_EQ(window->ConvertFromScreen(YPoint(116, 67)), YPoint(16, 17));
    // Scrolled up by 10, the child's top rows are outside its parent.
    EXPECT_EQ(window->FindView(YPoint(16, 17)), nullptr);
    // In the parent's scrolled coordinates this is 6, 17 (27 - 20 + 10 down), which is inside the
    // child's 5 to 24.
    EXPECT_EQ(window->FindView(YPoint(16, 27)), child);
    // The way back takes the scrolling into account: 77 - 50 - 20 + 10 - 5 = 12.
    EXPECT_EQ(child->ConvertFromScreen(YPoint(116, 77)), YPoint(1, 12));
    EXPECT_TRUE(window->Lock());
    window->Quit();
}

TEST_F(WindowViewTest, InvalidateDrawsTheUpdateRectIntoTheBackBuffer)
{
    auto* window = new TestWindow(YRect(0, 0, 99, 99));
    auto* view = new HookView(YRect(10, 10, 59, 59), "view");
    view->SetViewColor(make_color(0, 128, 0));
    view->fFill = true;
    view->fFillColor = make_color(255, 0, 0);
    // Without Y_WILL_DRAW and with a transparent colour, this view leaves its part of the buffer
    // untouched, which the pixel at 80, 80 shows later.
    auto* plain = new HookView(YRect(60, 0, 99, 99), "plain", Y_FOLLOW_NONE, 0);
    plain->SetViewColor(Y_TRANSPARENT_32_BIT);
    window->AddChild(view);
    window->AddChild(plain);
    window->Show();
    ASSERT_TRUE(WaitFor([&] { return view->fDraws >= 1; }));
    // The lock keeps the window's thread from drawing while the buffer and fUpdates are read.
    ASSERT_TRUE(window->Lock());
    const YBitmap* buffer = window->BackBuffer();
    // The view starts at 10, 10 in the window, so its red square from 2 to 5 covers 12 to 15 in
    // the buffer. The points next to it and at the far corner must have the view colour.
    EXPECT_EQ(buffer->ColorAt(10, 10), make_color(0, 128, 0));
    EXPECT_EQ(buffer->ColorAt(12, 12), make_color(255, 0, 0));
    EXPECT_EQ(buffer->ColorAt(15, 15), make_color(255, 0, 0));
    EXPECT_EQ(buffer->ColorAt(16, 16), make_color(0, 128, 0));
    EXPECT_EQ(buffer->ColorAt(59, 59), make_color(0, 128, 0));
    // Nothing erased a transparent view; the fresh buffer is white.
    EXPECT_EQ(buffer->ColorAt(80, 80), make_color(255, 255, 255));
    // The first update covers the whole view, in the view's own coordinates and not the window's.
    EXPECT_EQ(view->fUpdates.back(), YRect(0, 0, 49, 49));
    // The count is taken and the update asked for under one lock, so the draw waited for can only
    // come after the count.
    int32 draws = view->fDraws;
    view->Invalidate(YRect(20, 20, 29, 24));
    window->Unlock();
    ASSERT_TRUE(WaitFor([&] { return view->fDraws > draws; }));
    ASSERT_TRUE(window->Lock());
    EXPECT_EQ(view->fUpdates.back(), YRect(20, 20, 29, 24));
    // Updates wait while they are disabled.
    window->DisableUpdates();
    draws = view->fDraws;
    view->Invalidate();
    window->Unlock();
    // Leaves the window's thread time to draw, so that the unchanged count below means something.
    snooze(20000);
    EXPECT_EQ(view->fDraws, draws);
    ASSERT_TRUE(window->Lock());
    // The held back update is kept, not dropped, and is drawn once updates are enabled again.
    EXPECT_TRUE(window->NeedsUpdate());
    window->EnableUpdates();
    window->Unlock();
    EXPECT_TRUE(WaitFor([&] { return view->fDraws > draws; }));
    ASSERT_TRUE(window->Lock());
    window->Quit();
}

// The view has no window here: its state, pen and font must work on a view alone.
TEST_F(WindowViewTest, DrawingStateAndPushPop)
{
    HookView view(YRect(0, 0, 9, 9), "state");
    view.SetHighColor(make_color(1, 2, 3));
    view.SetPenSize(3);
    view.SetDrawingMode(Y_OP_OVER);
    // Everything set after this is undone by PopState(), which must bring back the colour, the pen
    // size and the drawing mode set before.
    view.PushState();
    view.SetHighColor(make_color(9, 9, 9));
    view.SetPenSize(1);
    view.SetDrawingMode(Y_OP_INVERT);
    view.MovePenTo(4, 5);
    EXPECT_EQ(view.PenLocation(), YPoint(4, 5));
    view.PopState();
    EXPECT_EQ(view.HighColor(), make_color(1, 2, 3));
    EXPECT_EQ(view.PenSize(), 3);
    EXPECT_EQ(view.DrawingMode(), Y_OP_OVER);
    font_height height;
    view.GetFontHeight(&height);
    EXPECT_GT(height.ascent, 0);
    EXPECT_EQ(view.StringWidth("abc"), yeb_plain_font->StringWidth("abc"));
    float width = 0, heightValue = 0;
    view.GetPreferredSize(&width, &heightValue);
    // By default a view prefers the size it has, and 0 to 9 is a width of 9.
    EXPECT_EQ(width, 9);
    EXPECT_EQ(heightValue, 9);
}

TEST_F(WindowViewTest, WindowSizeLimitsAndFrameEvents)
{
    auto* window = new TestWindow(YRect(0, 0, 99, 99));
    auto* view = new HookView(YRect(0, 0, 99, 99), "all", Y_FOLLOW_ALL_SIDES);
    window->AddChild(view);
    window->Show();
    ASSERT_TRUE(window->Lock());
    // The order is least and greatest width, then least and greatest height. ResizeTo(400, 10) is
    // thus held to 150 by 60: the width is over its limit and the height under.
    window->SetSizeLimits(50, 150, 60, 120);
    window->ResizeTo(400, 10);
    EXPECT_EQ(window->Frame(), YRect(0, 0, 150, 60));
    EXPECT_EQ(view->Frame(), YRect(0, 0, 150, 60));
    // A frame from 0 to 150 covers 151 pixels. The buffer must have the new size at once, still
    // under the same lock.
    EXPECT_EQ(window->BackBuffer()->Width(), 151);
    window->MoveTo(30, 40);
    // Moving keeps the limited size: 30 + 150 = 180 and 40 + 60 = 100.
    EXPECT_EQ(window->Frame(), YRect(30, 40, 180, 100));
    window->Unlock();
    // The lock is let go between tries, so the window's thread can get in to call FrameResized().
    EXPECT_TRUE(WaitFor([&] {
        window->Lock();
        bool done = window->fResized == "150x60";
        window->Unlock();
        return done;
    }));
    ASSERT_TRUE(window->Lock());
    window->Quit();
}

TEST_F(WindowViewTest, KeysGoToTheFocusAndShortcutsToTheWindow)
{
    auto* window = new TestWindow;
    auto* view = new HookView(YRect(0, 0, 49, 49), "focus");
    window->AddChild(view);
    window->AddShortcut('s', Y_COMMAND_KEY, new YMessage('SHRT'));
    // Added as 's' and found as 'S': the case of the letter does not matter.
    EXPECT_TRUE(window->HasShortcut('S', Y_COMMAND_KEY));
    window->Show();
    ASSERT_TRUE(window->Lock());
    view->MakeFocus(true);
    EXPECT_TRUE(view->IsFocus());
    EXPECT_EQ(window->CurrentFocus(), view);
    window->Unlock();
    YMessage key(Y_KEY_DOWN);
    key.AddString("bytes", "x");
    key.AddInt32("raw_char", 'x');
    key.AddInt32("modifiers", 0);
    window->PostMessage(&key);
    YMessage command(Y_KEY_DOWN);
    command.AddString("bytes", "s");
    command.AddInt32("raw_char", 's');
    // The left key's own bit comes along with Y_COMMAND_KEY, and the shortcut, added with
    // Y_COMMAND_KEY alone, must match all the same.
    command.AddInt32("modifiers", Y_COMMAND_KEY | Y_LEFT_COMMAND_KEY);
    window->PostMessage(&command);
    EXPECT_TRUE(WaitFor([&] { return window->fShortcuts == 1; }));
    EXPECT_TRUE(WaitFor([&] { return view->fKeyCount == 1; }));
    ASSERT_TRUE(window->Lock());
    // Only the plain key arrived; the "s" with the command key went to the shortcut and was not
    // typed into the focus.
    EXPECT_EQ(view->fKeys, "x");
    window->Quit();
}

// A key message without "bytes" (a program's own, or a synthetic one) is a
// key that types nothing: the focus gets it empty and the window goes on;
// it stopped the program on the missing text.
TEST_F(WindowViewTest, AKeyWithoutItsBytesTypesNothing)
{
    auto* window = new TestWindow;
    auto* view = new HookView(YRect(0, 0, 49, 49), "focus");
    window->AddChild(view);
    window->Show();
    ASSERT_TRUE(window->Lock());
    view->MakeFocus(true);
    window->Unlock();
    YMessage bare(Y_KEY_DOWN);
    bare.AddInt32("raw_char", 'x');
    bare.AddInt32("modifiers", 0);
    window->PostMessage(&bare);
    // A normal key sent after the bare one shows that the window still handles messages.
    YMessage key(Y_KEY_DOWN);
    key.AddString("bytes", "y");
    key.AddInt32("raw_char", 'y');
    key.AddInt32("modifiers", 0);
    window->PostMessage(&key);
    // Both keys reach KeyDown(), so the count is 2 although only one of them adds text.
    EXPECT_TRUE(WaitFor([&] { return view->fKeyCount == 2; }));
    ASSERT_TRUE(window->Lock());
    EXPECT_EQ(view->fKeys, "y");
    window->Quit();
}

TEST_F(WindowViewTest, PulseReachesViewsThatNeedIt)
{
    auto* window = new TestWindow;
    auto* pulsing = new HookView(YRect(0, 0, 9, 9), "pulsing", Y_FOLLOW_NONE, Y_PULSE_NEEDED);
    auto* quiet = new HookView(YRect(10, 0, 19, 9), "quiet", Y_FOLLOW_NONE, 0);
    window->AddChild(pulsing);
    window->AddChild(quiet);
    window->SetPulseRate(10000);
    window->Show();
    // Three pulses, not one, show that they repeat. By then a wrongly pulsed quiet view would have
    // had its chances too, so its count of 0 below is a real answer.
    EXPECT_TRUE(WaitFor([&] { return pulsing->fPulses >= 3; }));
    EXPECT_EQ(quiet->fPulses, 0);
    ASSERT_TRUE(window->Lock());
    window->Quit();
}

TEST_F(WindowViewTest, ArchiveAndInstantiateAViewTree)
{
    HookView parent(YRect(1, 2, 51, 42), "parent", Y_FOLLOW_ALL_SIDES, Y_WILL_DRAW | Y_NAVIGABLE);
    parent.SetViewColor(make_color(10, 20, 30));
    parent.AddChild(new HookView(YRect(3, 4, 13, 14), "child"));
    YMessage archive;
    // The second argument asks for the children as well.
    ASSERT_EQ(parent.Archive(&archive, true), Y_OK);
    const char* className = nullptr;
    ASSERT_EQ(archive.FindString("class", &className), Y_OK);
    // The name is read from the archive because the class sits in an unnamed namespace, so the
    // test need not know how it is spelled there. The child is a HookView too, so this one
    // registration serves both, and it must come before instantiate_object().
    register_instantiation_func(className, HookView::Instantiate);
    YRect frame;
    ASSERT_EQ(archive.FindRect("_frame", &frame), Y_OK);
    EXPECT_EQ(frame, YRect(1, 2, 51, 42));
    std::unique_ptr<YArchivable> object(instantiate_object(&archive));
    auto* copy = dynamic_cast<HookView*>(object.get());
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy->Name(), "parent");
    EXPECT_EQ(copy->Frame(), frame);
    EXPECT_EQ(copy->ResizingMode(), uint32(Y_FOLLOW_ALL_SIDES));
    EXPECT_EQ(copy->Flags(), uint32(Y_WILL_DRAW | Y_NAVIGABLE));
    EXPECT_EQ(copy->ViewColor(), make_color(10, 20, 30));
    // Has to stop the test on failure, since ChildAt(0) is used right after.
    ASSERT_EQ(copy->CountChildren(), 1);
    EXPECT_STREQ(copy->ChildAt(0)->Name(), "child");
    EXPECT_EQ(copy->ChildAt(0)->Frame(), YRect(3, 4, 13, 14));
}

TEST_F(WindowViewTest, BitmapThatAcceptsViewsTakesTheirDrawing)
{
    struct Case {
        color_space space;
        const char* name;
    } cases[] = {{Y_CMAP8, "8-bit"}, {Y_RGB32, "32-bit"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto bitmap = std::make_unique<YBitmap>(YRect(0, 0, 19, 19),
            Y_BITMAP_CLEAR_TO_WHITE | Y_BITMAP_ACCEPTS_VIEWS, c.space);
        ASSERT_TRUE(bitmap->IsValid());
        EXPECT_TRUE(bitmap->AcceptsViews());
        auto* view = new HookView(YRect(5, 5, 14, 14), "offscreen");
        // At 2, 2 in a view that starts at 5, 5, the child covers 7 to 12 both ways in the bitmap;
        // the pixel checks below build on that.
        auto* child = new HookView(YRect(2, 2, 7, 7), "inner");
        view->AddChild(child);
        TakeLog();
        bitmap->AddChild(view);
        EXPECT_EQ(TakeLog(), (std::vector<std::string>{"attached offscreen", "attached inner",
                                 "all attached inner", "all attached offscreen"}));
        EXPECT_EQ(bitmap->FindView("inner"), child);
        ASSERT_TRUE(bitmap->Lock());
        view->SetHighColor(make_color(255, 0, 0));
        view->FillRect(view->Bounds());
        // Lines include both end points, clipped to the view.
        child->SetHighColor(make_color(0, 0, 255));
        child->StrokeLine(YPoint(0, 0), YPoint(5, 0));
        child->StrokeLine(YPoint(-10, 3), YPoint(30, 3));
        // Makes sure the drawing is done before the pixels are read.
        view->Sync();
        bitmap->Unlock();
        // With 8 bits a pixel holds a palette index, so the expected colour is what remains after
        // going to the index and back. For 32 bits the exact colours replace these.
        rgb_color red = color_for_index(index_for_color(make_color(255, 0, 0)));
        rgb_color blue = color_for_index(index_for_color(make_color(0, 0, 255)));
        if (c.space == Y_RGB32) {
            red = make_color(255, 0, 0);
            blue = make_color(0, 0, 255);
        }
        EXPECT_EQ(bitmap->ColorAt(4, 4), make_color(255, 255, 255));
        EXPECT_EQ(bitmap->ColorAt(5, 5), red);
        EXPECT_EQ(bitmap->ColorAt(14, 14), red);
        EXPECT_EQ(bitmap->ColorAt(15, 15), make_color(255, 255, 255));
        // The parent's fill leaves out its child's area.
        EXPECT_EQ(bitmap->ColorAt(6, 7), red);
        // Inside the child but on neither of its lines, so still the white the bitmap was cleared
        // to.
        EXPECT_EQ(bitmap->ColorAt(8, 8), make_color(255, 255, 255));
        EXPECT_EQ(bitmap->ColorAt(7, 7), blue);
        EXPECT_EQ(bitmap->ColorAt(12, 7), blue);
        // The second line is at 3 in the child, so at 10 in the bitmap. It was asked for from -10
        // to 30 but shows only from 7 to 12, and 13 is the parent's red again.
        EXPECT_EQ(bitmap->ColorAt(7, 10), blue);
        EXPECT_EQ(bitmap->ColorAt(12, 10), blue);
        EXPECT_EQ(bitmap->ColorAt(13, 10), red);
        TakeLog();
        bitmap.reset();   // deletes its views
        EXPECT_EQ(TakeLog(), (std::vector<std::string>{"detached offscreen", "detached inner"}));
    }
}

// A view that draws a small scene of its own into whatever it stands on.
class SceneView : public YView {
public:
    SceneView(YRect frame, const char* name)
        : YView(frame, name, Y_FOLLOW_ALL_SIDES, Y_WILL_DRAW)
    {
    }
    // Ignores the update rectangle and derives nearly everything from Bounds(), so a wrong size
    // after the move to another bitmap shows in the picture. The order matters too: the ellipse
    // comes last and covers part of the diagonal.
    void Draw(YRect) override
    {
        YRect bounds = Bounds();
        SetHighColor(make_color(240, 240, 200));
        FillRect(bounds);
        SetHighColor(make_color(0, 0, 0));
        StrokeRect(bounds);
        SetHighColor(make_color(200, 0, 0));
        StrokeLine(bounds.LeftTop(), bounds.RightBottom());
        SetHighColor(make_color(0, 120, 0));
        FillEllipse(YRect(3, 3, bounds.right / 2, bounds.bottom - 3));
    }
};

TEST_F(WindowViewTest, BitmapConstructedToAcceptViewsTakesChildren)
{
    struct Case {
        color_space space;
        const char* golden;
    } cases[] = {{Y_CMAP8, "bitmap_views_8"}, {Y_RGB32, "bitmap_views_32"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.golden);
        // The constructor the programs use: bounds, space, accepts views.
        auto small = std::make_unique<YBitmap>(YRect(0, 0, 23, 11), c.space, true);
        ASSERT_TRUE(small->IsValid());
        EXPECT_TRUE(small->AcceptsViews());
        EXPECT_EQ(small->CountChildren(), 0);
        EXPECT_EQ(small->ChildAt(0), nullptr);
        auto* scene = new SceneView(small->Bounds(), "scene");
        auto* inner = new HookView(YRect(14, 2, 21, 9), "inner", Y_FOLLOW_RIGHT | Y_FOLLOW_TOP);
        small->AddChild(scene);
        scene->AddChild(inner);
        EXPECT_EQ(small->CountChildren(), 1);
        EXPECT_EQ(small->ChildAt(0), scene);
        EXPECT_EQ(small->FindView("scene"), scene);
        EXPECT_EQ(small->FindView("inner"), inner);
        EXPECT_EQ(small->FindView("nothing"), nullptr);
        EXPECT_EQ(small->FindView(YPoint(5, 5)), scene);
        // A view in a bitmap is attached but has no window, so code in a view can't count on
        // Window() there.
        EXPECT_EQ(scene->Window(), nullptr);
        // Adding a view twice, or one that has a parent, changes nothing.
        small->AddChild(scene);
        small->AddChild(inner);
        EXPECT_EQ(small->CountChildren(), 1);

        // The bitmap is too small: the view moves to a bigger one, as a
        // program does when its line outgrows the offscreen bitmap.
        TakeLog();
        ASSERT_TRUE(small->Lock());
        // Removing hands the view back to the test, so it outlives the small bitmap, which is
        // destroyed below. A second removal finds nothing and returns false.
        EXPECT_TRUE(small->RemoveChild(scene));
        small->Unlock();
        EXPECT_FALSE(small->RemoveChild(scene));
        EXPECT_EQ(small->CountChildren(), 0);
        // SceneView logs no hooks, so only the view inside it shows up, although both are
        // detached.
        EXPECT_EQ(TakeLog(), (std::vector<std::string>{"detached inner"}));
        small.reset();   // holds no view any more
        auto bitmap = std::make_unique<YBitmap>(YRect(0, 0, 39, 23), c.space, true);
        ASSERT_TRUE(bitmap->Lock());
        bitmap->AddChild(scene);
        EXPECT_EQ(TakeLog(), (std::vector<std::string>{"attached inner", "all attached inner"}));
        scene->ResizeTo(bitmap->Bounds().Width(), bitmap->Bounds().Height());
        // The scene grows from 23 to 39 in width, so the view that follows its right edge moves by
        // 16, from 14 to 30, and keeps its size and its distance from the top.
        EXPECT_EQ(inner->Frame(), YRect(30, 2, 37, 9));
        // The test calls Draw() itself, with the bitmap locked; it does not rely on an update to
        // do it.
        scene->Draw(scene->Bounds());
        inner->SetHighColor(make_color(0, 0, 255));
        // Leaves a border of one pixel: of 0 to 7, only 1 to 6 is filled. The line drawn next runs
        // along the top row of that border.
        inner->FillRect(inner->Bounds().InsetByCopy(1, 1));
        // Drawing is clipped to the view: this line stops at its edges.
        inner->StrokeLine(YPoint(-20, 0), YPoint(60, 0));
        scene->Sync();
        bitmap->Unlock();
        EXPECT_TRUE(CompareWithGolden(*bitmap, c.golden));
        bitmap.reset();
        EXPECT_EQ(TakeLog(), (std::vector<std::string>{"detached inner"}));
    }
}

TEST_F(WindowViewTest, PlainBitmapTakesNoViews)
{
    YBitmap bitmap(YRect(0, 0, 9, 9), Y_RGB32);
    HookView view(YRect(0, 0, 4, 4), "lone");
    // A bitmap made without accepting views must refuse the view and leave it without a parent. It
    // lives on the stack here, so it must not end up owned by the bitmap.
    bitmap.AddChild(&view);
    EXPECT_EQ(bitmap.CountChildren(), 0);
    EXPECT_EQ(bitmap.FindView("lone"), nullptr);
    EXPECT_EQ(view.Parent(), nullptr);
    EXPECT_FALSE(bitmap.RemoveChild(&view));
}

TEST_F(WindowViewTest, WindowTypesGiveLooksAndFeels)
{
    struct Case {
        window_type type;
        window_look look;
        window_feel feel;
    } cases[] = {
        {Y_TITLED_WINDOW, Y_TITLED_WINDOW_LOOK, Y_NORMAL_WINDOW_FEEL},
        {Y_DOCUMENT_WINDOW, Y_DOCUMENT_WINDOW_LOOK, Y_NORMAL_WINDOW_FEEL},
        {Y_MODAL_WINDOW, Y_MODAL_WINDOW_LOOK, Y_MODAL_APP_WINDOW_FEEL},
        {Y_BORDERED_WINDOW, Y_BORDERED_WINDOW_LOOK, Y_NORMAL_WINDOW_FEEL},
        {Y_FLOATING_WINDOW, Y_FLOATING_WINDOW_LOOK, Y_FLOATING_APP_WINDOW_FEEL},
    };
    // Pins the numbers behind these names, besides the look and feel that each type leads to.
    EXPECT_EQ(int(Y_TITLED_WINDOW), 1);
    EXPECT_EQ(int(Y_MODAL_WINDOW), 3);
    EXPECT_EQ(int(Y_BORDERED_WINDOW), 20);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        auto* window = new YWindow(YRect(0, 0, 9, 9), "kind", c.type, Y_NOT_RESIZABLE);
        EXPECT_EQ(window->Look(), c.look);
        EXPECT_EQ(window->Feel(), c.feel);
        EXPECT_EQ(window->Type(), c.type);
        EXPECT_EQ(window->Flags(), uint32(Y_NOT_RESIZABLE));
        // 42 is no known feel, so it is refused with an error.
        EXPECT_EQ(window->SetFeel(static_cast<window_feel>(42)), Y_BAD_VALUE);
        ASSERT_TRUE(window->Lock());
        window->Quit();
    }
}

TEST_F(WindowViewTest, WindowArchiveKeepsItsKindAndViews)
{
    auto* window = new YWindow(YRect(10, 20, 110, 90), "Archived", Y_FLOATING_WINDOW, Y_NOT_CLOSABLE, 3);
    window->AddChild(new YView(YRect(0, 0, 20, 20), "inside", Y_FOLLOW_ALL_SIDES, Y_WILL_DRAW));
    YMessage archive;
    ASSERT_EQ(window->Archive(&archive, true), Y_OK);
    ASSERT_TRUE(window->Lock());
    // The first window is ended before the second is built, so the copy can draw on nothing but
    // the message.
    window->Quit();
    std::unique_ptr<YArchivable> object(YWindow::Instantiate(&archive));
    // A window is ended by Quit(), which deletes it, so the unique_ptr has to give it up first or
    // it would be deleted twice.
    auto* copy = dynamic_cast<YWindow*>(object.release());
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy->Title(), "Archived");
    EXPECT_EQ(copy->Frame(), YRect(10, 20, 110, 90));
    EXPECT_EQ(copy->Look(), Y_FLOATING_WINDOW_LOOK);
    EXPECT_EQ(copy->Feel(), Y_FLOATING_APP_WINDOW_FEEL);
    EXPECT_EQ(copy->Flags(), uint32(Y_NOT_CLOSABLE));
    EXPECT_EQ(copy->Workspaces(), 3u);
    ASSERT_NE(copy->FindView("inside"), nullptr);
    EXPECT_EQ(copy->FindView("inside")->ResizingMode(), uint32(Y_FOLLOW_ALL_SIDES));
    ASSERT_TRUE(copy->Lock());
    copy->Quit();
}

// Callers lock a window that may be gone already; that call on a freed
// object is what the sanitizer's type check reports before Lock can
// refuse it, so the check is left out here.
__attribute__((no_sanitize("vptr")))
bool LockMaybeGone(YWindow* window)
{
    return window->Lock();
}

// The same exception for the lock with a time limit, which answers with a status: Y_BAD_VALUE for
// a window that is gone.
__attribute__((no_sanitize("vptr")))
status_t LockMaybeGoneWithTimeout(YWindow* window, bigtime_t timeout)
{
    return window->LockWithTimeout(timeout);
}

// A window that closes itself in its own thread on 'CLOS', as the close box
// does; `hold` keeps it in that message until another thread waits for
// its lock.
class ClosingWindow : public YWindow {
public:
    ClosingWindow() : YWindow(YRect(0, 0, 49, 49), "Closing", Y_TITLED_WINDOW, 0) {}
    void MessageReceived(YMessage* message) override
    {
        if (message->what != 'CLOS') {
            YWindow::MessageReceived(message);
            return;
        }
        // Called in the window's own thread, Quit() comes back, and the window must last until
        // this message is done, since the lines below still use its members.
        Quit();
        // Set only after Quit(), so a thread that sees it knows that the window is already on its
        // way out.
        fClosing = true;
        if (fHold)
            WaitFor([&] { return CountLockRequests() >= 2; });
    }
    std::atomic<bool> fClosing{false};
    // A plain bool, so it is set before Run() starts the window's thread.
    bool fHold = false;
};

TEST_F(WindowViewTest, LockingAWindowThatQuitsInItsThreadFails)
{
    // Waiting for the lock while the window quits: the lock fails once the
    // window's message is done, and the window goes.
    auto* window = new ClosingWindow;
    window->fHold = true;
    thread_id thread = window->Run();
    ASSERT_GE(thread, 0);
    ASSERT_EQ(window->PostMessage('CLOS'), Y_OK);
    ASSERT_TRUE(WaitFor([&] { return window->fClosing.load(); }));
    // This call is the second lock request that the held message waits for. It blocks while the
    // window's thread has the lock, then must fail and not hand out a window that is ending.
    EXPECT_FALSE(LockMaybeGone(window));
    status_t exitValue;
    // Once the thread has ended the window is gone for certain, which the next two checks rely on.
    EXPECT_EQ(wait_for_thread(thread, &exitValue), Y_OK);
    // Gone: the lock fails without touching the freed window.
    EXPECT_FALSE(LockMaybeGone(window));
    EXPECT_EQ(LockMaybeGoneWithTimeout(window, 1000), Y_BAD_VALUE);
}

TEST_F(WindowViewTest, LockAndQuitRaceAWindowQuittingInItsThread)
{
    // Another thread locks the window while it closes itself, and quits it
    // when the lock holds (the check every caller makes). Whichever comes
    // first, nothing freed is touched and the window ends once.
    int32 locked = 0;
    for (int32 round = 0; round < 300; round++) {
        auto* window = new ClosingWindow;
        thread_id thread = window->Run();
        ASSERT_GE(thread, 0);
        std::atomic<bool> go{false};
        // Written by the closer and read only after join(), so it needs no atomic; the same holds
        // for locked, as one closer runs at a time.
        bool quit = false;
        std::thread closer([&] {
            while (!go)
                std::this_thread::yield();
            // Spread the tries over the window's way out.
            for (int32 i = 0; i < round % 7; i++)
                std::this_thread::yield();
            if (LockMaybeGone(window)) {
                locked++;
                quit = true;
                // Allowed only because the lock was obtained; if the lock fails, the window may be
                // freed and must be left alone.
                window->Quit();   // returns once the window's thread ended
            }
        });
        ASSERT_EQ(window->PostMessage('CLOS'), Y_OK);
        go = true;
        closer.join();
        status_t exitValue;
        // If the closer quit the window, the thread's end was already waited for there; otherwise
        // it is waited for here. Either way the window is gone before the last check of the round.
        if (!quit)
            EXPECT_EQ(wait_for_thread(thread, &exitValue), Y_OK);
        EXPECT_FALSE(LockMaybeGone(window));
    }
    // Both orders happen under normal scheduling; neither may crash.
    RecordProperty("locked", locked);
}

}   // namespace
