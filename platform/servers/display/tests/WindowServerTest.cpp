// Windows and views of this team against a real display server: tracking
// loops that poll the mouse, transit and drag messages, activation,
// workspaces, screen modes, the input settings and the pixels on screen.

#include "DisplayControl.h"
#include "Cursor.h"
#include "DisplayLaunch.h"
#include "InterfaceDefs.h"
#include "Screen.h"
#include "ScrollBar.h"
#include "View.h"
#include "Window.h"
#include "YMessage.h"

#include "PrivateDisplayTest.h"

#include <ground/Kernel.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

using namespace yeb::display;

namespace {

bool WaitFor(const std::function<bool()>& condition, bigtime_t timeout = 5000000)
{
    bigtime_t deadline = system_time() + timeout;
    while (!condition()) {
        if (system_time() > deadline)
            return false;
        snooze(2000);
    }
    return true;
}

// Records what a view gets.
class RecordingView : public YView {
public:
    RecordingView(YRect frame, const char* name, rgb_color color, bool tracks = false)
        : YView(frame, name, Y_FOLLOW_LEFT | Y_FOLLOW_TOP, Y_WILL_DRAW),
          fTracks(tracks)
    {
        SetViewColor(color);
    }

    void MouseDown(YPoint where) override
    {
        if (fDragOnDown) {
            YMessage drag('DRAG');
            drag.AddString("text", "dragged");
            DragMessage(&drag, YRect(0, 0, 9, 9));
        }
        // Noted after the drag went to the server, so that what a test does
        // once it sees this reaches the server after the drag.
        Add("down " + Point(where));
        if (!fTracks)
            return;
        // The tracking loop of a control: polls until the button is up.
        uint32 buttons = 1;
        YPoint point;
        while (buttons != 0) {
            GetMouse(&point, &buttons, fCheckQueue);
            if (buttons != 0)
                fLastTracked = point;
            fPolls++;
            snooze(1000);
        }
        Add("tracked " + Point(fLastTracked));
    }

    void MouseUp(YPoint where) override { Add("up " + Point(where)); }

    void MouseMoved(YPoint, uint32 transit, const YMessage* drag) override
    {
        static const char* kNames[] = {"entered", "inside", "exited", "outside"};
        std::string text = std::string("moved ") + kNames[transit & 3];
        if (drag != nullptr)
            text += " drag " + std::to_string(drag->what == 'DRAG');
        if (transit != Y_INSIDE_VIEW || fEvents.empty() || fEvents.back() != text)
            Add(text);
    }

    void MessageReceived(YMessage* message) override
    {
        // 'HOLD' keeps the window busy until fRelease; 'POST' is noted.
        if (message->what == 'HOLD') {
            release_sem(fHeld);
            acquire_sem(fRelease);
            return;
        }
        if (message->what == 'POST') {
            Add("posted");
            return;
        }
        if (message->what == Y_MOUSE_WHEEL_CHANGED) {
            float dx = 0, dy = 0;
            message->FindFloat("yeb:wheel_delta_x", &dx);
            message->FindFloat("yeb:wheel_delta_y", &dy);
            Add("wheel " + Point(YPoint(dx, dy)));
            return;
        }
        if (message->what == 'DRAG') {
            const char* text = "";
            message->FindString("text", &text);
            Add(std::string("dropped ") + text + (message->WasDropped() ? " 1" : " 0"));
            return;
        }
        YView::MessageReceived(message);
    }

    std::vector<std::string> Events()
    {
        std::lock_guard<std::mutex> guard(fLock);
        return fEvents;
    }

    bool Has(const std::string& event)
    {
        std::lock_guard<std::mutex> guard(fLock);
        for (const std::string& e : fEvents) {
            if (e == event)
                return true;
        }
        return false;
    }

    bool fDragOnDown = false;
    bool fCheckQueue = true;
    sem_id fHeld = -1;
    sem_id fRelease = -1;
    std::atomic<int32> fPolls{0};

private:
    static std::string Point(YPoint p)
    {
        char text[64];
        snprintf(text, sizeof(text), "%g,%g", p.x, p.y);
        return text;
    }
    void Add(const std::string& event)
    {
        std::lock_guard<std::mutex> guard(fLock);
        fEvents.push_back(event);
    }

    bool fTracks;
    YPoint fLastTracked;
    std::mutex fLock;
    std::vector<std::string> fEvents;
};

class HookWindow : public YWindow {
public:
    HookWindow(YRect frame, const char* title) : YWindow(frame, title, Y_TITLED_WINDOW, 0) {}
    void WindowActivated(bool active) override { (active ? fActivated : fDeactivated)++; }
    void WorkspaceActivated(int32 workspace, bool active) override
    {
        fWorkspace = workspace;
        fWorkspaceActive = active;
        fWorkspaceCalls++;
    }
    void ScreenChanged(YRect frame, color_space space) override
    {
        fScreenFrame = frame;
        fScreenSpace = space;
        fScreenCalls++;
    }
    std::atomic<int32> fActivated{0};
    std::atomic<int32> fDeactivated{0};
    std::atomic<int32> fWorkspace{-1};
    std::atomic<bool> fWorkspaceActive{false};
    std::atomic<int32> fWorkspaceCalls{0};
    YRect fScreenFrame;
    std::atomic<uint32> fScreenSpace{0};
    std::atomic<int32> fScreenCalls{0};
};

class WindowServerTest : public PrivateDisplayTest<> {
protected:
    void SetUp() override { StartDisplay("--size", "480x320"); }

    HookWindow* MakeWindow(YRect frame, const char* title, std::vector<RecordingView*> views)
    {
        auto* window = new HookWindow(frame, title);
        for (RecordingView* view : views)
            window->AddChild(view);
        window->Show();
        fWindows.push_back(window);
        EXPECT_EQ(fControl.WaitForWindow(title, 5000000, nullptr), Y_OK);
        EXPECT_TRUE(WaitFor([&] { return window->IsActive(); }));
        return window;
    }
};

TEST_F(WindowServerTest, GetMouseInsideMouseDownSeesThePointerMove)
{
    for (bool checkQueue : {true, false}) {
        SCOPED_TRACE(checkQueue ? "with the queue" : "live state only");
        auto* view = new RecordingView(YRect(0, 0, 199, 99), "tracker", make_color(200, 200, 200), true);
        view->fCheckQueue = checkQueue;
        std::string title = checkQueue ? "Queue" : "Live";
        HookWindow* window = MakeWindow(YRect(50, 60, 249, 159), title.c_str(), {view});
        ASSERT_EQ(fControl.SetButtons(YPoint(60, 70), Y_PRIMARY_MOUSE_BUTTON), Y_OK);
        ASSERT_TRUE(WaitFor([&] { return view->Has("down 10,10"); }));
        int32 polls = view->fPolls;
        ASSERT_TRUE(WaitFor([&] { return view->fPolls > polls + 2; }));
        ASSERT_EQ(fControl.SetButtons(YPoint(150, 120), Y_PRIMARY_MOUSE_BUTTON), Y_OK);
        ASSERT_EQ(fControl.SetButtons(YPoint(170, 130), Y_PRIMARY_MOUSE_BUTTON), Y_OK);
        // Let the loop see the last place before the release.
        polls = view->fPolls;
        ASSERT_TRUE(WaitFor([&] { return view->fPolls > polls + 10; }));
        ASSERT_EQ(fControl.SetButtons(YPoint(170, 130), 0), Y_OK);
        EXPECT_TRUE(WaitFor([&] { return view->Has("tracked 120,70"); }));
        window->Lock();
        window->Hide();
        window->Unlock();
    }
}

TEST_F(WindowServerTest, MouseMovedTransitAndDragAndDrop)
{
    auto* source = new RecordingView(YRect(0, 0, 99, 99), "source", make_color(255, 0, 0));
    auto* target = new RecordingView(YRect(100, 0, 199, 99), "target", make_color(0, 0, 255));
    source->fDragOnDown = true;
    MakeWindow(YRect(20, 30, 219, 129), "Drag", {source, target});
    ASSERT_EQ(fControl.MovePointer(YPoint(30, 40)), Y_OK);
    ASSERT_EQ(fControl.MovePointer(YPoint(35, 45)), Y_OK);
    ASSERT_TRUE(WaitFor([&] { return source->Has("moved inside"); }));
    EXPECT_EQ(source->Events()[0], "moved entered");
    ASSERT_EQ(fControl.SetButtons(YPoint(35, 45), Y_PRIMARY_MOUSE_BUTTON), Y_OK);
    ASSERT_TRUE(WaitFor([&] { return source->Has("down 15,15"); }));
    ASSERT_EQ(fControl.MovePointer(YPoint(150, 60)), Y_OK);
    ASSERT_EQ(fControl.MovePointer(YPoint(155, 65)), Y_OK);
    ASSERT_TRUE(WaitFor([&] { return target->Has("moved inside drag 1"); }));
    EXPECT_TRUE(source->Has("moved exited drag 1"));
    EXPECT_TRUE(target->Has("moved entered drag 1"));
    ASSERT_EQ(fControl.SetButtons(YPoint(155, 65), 0), Y_OK);
    EXPECT_TRUE(WaitFor([&] { return target->Has("dropped dragged 1"); }));
    // The view that got the down gets the up.
    EXPECT_TRUE(WaitFor([&] { return source->Has("up 135,35"); }));
}

TEST_F(WindowServerTest, ActivationFollowsClicksAndShowing)
{
    auto* a = new RecordingView(YRect(0, 0, 99, 49), "a", make_color(0, 255, 0));
    auto* b = new RecordingView(YRect(0, 0, 99, 49), "b", make_color(0, 255, 255));
    HookWindow* first = MakeWindow(YRect(10, 30, 109, 79), "First", {a});
    HookWindow* second = MakeWindow(YRect(200, 30, 299, 79), "Second", {b});
    EXPECT_TRUE(WaitFor([&] { return first->fDeactivated == 1; }));
    EXPECT_FALSE(first->IsActive());
    // The click that activates a window is not a click into it.
    ASSERT_EQ(fControl.Click(YPoint(20, 40)), Y_OK);
    EXPECT_TRUE(WaitFor([&] { return first->IsActive() && !second->IsActive(); }));
    EXPECT_FALSE(a->Has("down 10,10"));
    ASSERT_EQ(fControl.Click(YPoint(20, 40)), Y_OK);
    EXPECT_TRUE(WaitFor([&] { return a->Has("down 10,10"); }));
    std::vector<WindowInfo> windows;
    ASSERT_EQ(fControl.ListWindows(&windows), Y_OK);
    EXPECT_EQ(windows[0].title, "First");
    // Minimising the front window gives the focus to the other.
    first->Lock();
    first->Minimize(true);
    first->Unlock();
    EXPECT_TRUE(WaitFor([&] { return second->IsActive(); }));
    ASSERT_EQ(fControl.ListWindows(&windows), Y_OK);
    for (const WindowInfo& info : windows) {
        if (info.title == "First") {
            EXPECT_TRUE(info.minimized && info.hidden);
        }
    }
}

// Shows and hides itself in its constructor, as a window that starts
// hidden but runs its looper does; its looper first waits at a gate the
// test opens, so both calls surely come before the looper runs.
class ShownAndHiddenWindow : public HookWindow {
public:
    enum : uint32 { kGate = 'gate' };
    ShownAndHiddenWindow(YRect frame, const char* title, sem_id gate) : HookWindow(frame, title), fGate(gate)
    {
        PostMessage(kGate);
        Show();
        Hide();
    }
    void MessageReceived(YMessage* message) override
    {
        if (message->what == kGate)
            acquire_sem(fGate);
        else
            HookWindow::MessageReceived(message);
    }
    sem_id fGate;
};

TEST_F(WindowServerTest, AWindowShownAndHiddenBeforeItsLooperRunsNeverShowsNorTakesTheActivation)
{
    auto* view = new RecordingView(YRect(0, 0, 99, 49), "front", make_color(0, 255, 0));
    HookWindow* front = MakeWindow(YRect(10, 30, 109, 79), "Front", {view});
    sem_id gate = create_sem(0, "gate");
    ASSERT_GE(gate, 0);
    auto* hidden = new ShownAndHiddenWindow(YRect(200, 30, 299, 79), "Started hidden", gate);
    fWindows.push_back(hidden);
    release_sem(gate);
    // Once the looper has handled what its constructor queued, and each
    // window's looper what the server sent it before the answers here.
    YMessage reply;
    ASSERT_EQ(YMessenger(hidden).SendMessage('ping', &reply), Y_OK);
    std::vector<WindowInfo> windows;
    ASSERT_EQ(fControl.ListWindows(&windows), Y_OK);
    ASSERT_EQ(YMessenger(front).SendMessage('ping', &reply), Y_OK);
    ASSERT_EQ(YMessenger(hidden).SendMessage('ping', &reply), Y_OK);
    for (const WindowInfo& info : windows) {
        if (info.title == "Started hidden") {
            EXPECT_TRUE(info.hidden);
            EXPECT_FALSE(info.active);
        }
    }
    EXPECT_EQ(hidden->fActivated, 0);
    EXPECT_EQ(hidden->fDeactivated, 0);
    EXPECT_EQ(front->fDeactivated, 0);
    EXPECT_TRUE(front->IsActive());
    // Shown later, it shows and takes the activation as any window does.
    hidden->Lock();
    hidden->Show();
    hidden->Unlock();
    EXPECT_TRUE(WaitFor([&] { return hidden->IsActive() && front->fDeactivated == 1; }));
    EXPECT_EQ(hidden->fActivated, 1);
    delete_sem(gate);
}

// Its looper first handles what was posted to it before Show: a wait at
// a gate the test opens (none without one), or its own Quit.
class HeldWindow : public HookWindow {
public:
    enum : uint32 { kGate = 'gate', kQuit = 'quit' };
    HeldWindow(YRect frame, const char* title, sem_id gate, uint32 flags = 0)
        : HookWindow(frame, title), fGate(gate)
    {
        SetFlags(flags);
        if (gate >= 0)
            PostMessage(kGate);
    }
    void MessageReceived(YMessage* message) override
    {
        if (message->what == kGate)
            acquire_sem(fGate);
        else if (message->what == kQuit)
            Quit();
        else
            HookWindow::MessageReceived(message);
    }
    sem_id fGate;
};

// The titles of the team's shown windows that start with `prefix`, front
// to back as the server stacks them, and the active one's ("" if none).
std::vector<std::string> ShownWindows(const DisplayControl& control, const std::string& prefix,
    std::string* active = nullptr)
{
    std::vector<WindowInfo> windows;
    EXPECT_EQ(control.ListWindows(&windows), Y_OK);
    std::vector<std::string> shown;
    if (active != nullptr)
        *active = "";
    for (const WindowInfo& info : windows) {
        if (info.title.compare(0, prefix.size(), prefix) != 0 || info.hidden)
            continue;
        shown.push_back(info.title);
        if (info.active && active != nullptr)
            *active = info.title;
    }
    return shown;
}

// Windows shown one after the other stack in that order, the last one in
// front, however long the loopers of those shown before take to get to
// their queued show (here: held at a gate until the last one is on the
// screen). The focus goes to the last one that takes it.
TEST_F(WindowServerTest, FirstShowsStackInTheOrderOfTheShowCalls)
{
    struct Case {
        const char* name;
        std::vector<bool> held;        // whose looper waits at a gate
        std::vector<uint32> flags;
        int32 active;                  // the index of the one with the focus
    } cases[] = {
        {"Free", {false, false}, {0, 0}, 1},
        {"Held", {true, false}, {0, 0}, 1},
        {"Avoiding", {true, false}, {0, Y_AVOID_FOCUS}, 0},
        {"Three held", {true, true, false}, {0, 0, 0}, 2},
        {"Middle held", {false, true, false}, {0, 0, 0}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<sem_id> gates;
        std::vector<HeldWindow*> windows;
        std::vector<std::string> frontToBack;
        for (size_t i = 0; i < c.held.size(); i++) {
            sem_id gate = c.held[i] ? create_sem(0, "gate") : -1;
            ASSERT_TRUE(!c.held[i] || gate >= 0);
            gates.push_back(gate);
            std::string title = std::string(c.name) + " " + std::to_string(i);
            float offset = 30.0f * float(i);
            windows.push_back(new HeldWindow(YRect(20 + offset, 40 + offset, 219 + offset, 139 + offset),
                title.c_str(), gate, c.flags[i]));
            fWindows.push_back(windows.back());
            frontToBack.insert(frontToBack.begin(), title);
        }
        for (HeldWindow* window : windows)
            window->Show();
        // The last one, not held, reaches the server; then the others' loopers go on.
        EXPECT_EQ(fControl.WaitForWindow(frontToBack[0].c_str(), 5000000, nullptr), Y_OK);
        for (sem_id gate : gates) {
            if (gate >= 0)
                release_sem(gate);
        }
        // Once every looper has handled its queued show and what the server sent it.
        for (HeldWindow* window : windows) {
            YMessage reply;
            ASSERT_EQ(YMessenger(window).SendMessage('ping', &reply), Y_OK);
        }
        std::string active;
        EXPECT_EQ(ShownWindows(fControl, std::string(c.name) + " ", &active), frontToBack);
        HeldWindow* focused = windows[size_t(c.active)];
        EXPECT_EQ(active, focused->Title());
        EXPECT_TRUE(WaitFor([&] {
            for (HeldWindow* window : windows) {
                if (window->IsActive() != (window == focused))
                    return false;
            }
            return true;
        }));
        for (sem_id gate : gates) {
            if (gate >= 0)
                delete_sem(gate);
        }
    }
}

// A window activated (or sent behind) after another was shown keeps the
// place it was given, however late the shown one's looper gets to its
// queued show.
TEST_F(WindowServerTest, AnActivationAfterAShowStillQueuedHasTheLastWord)
{
    for (bool sendBehind : {false, true}) {
        SCOPED_TRACE(sendBehind ? "send behind" : "activate");
        std::string prefix = sendBehind ? "Behind " : "Ahead ";
        auto* earlier = new HeldWindow(YRect(20, 40, 219, 139), (prefix + "earlier").c_str(), -1);
        fWindows.push_back(earlier);
        earlier->Show();
        ASSERT_TRUE(WaitFor([&] { return earlier->IsActive(); }));
        sem_id gate = create_sem(0, "gate");
        ASSERT_GE(gate, 0);
        auto* later = new HeldWindow(YRect(60, 80, 259, 179), (prefix + "later").c_str(), gate);
        fWindows.push_back(later);
        later->Show();
        if (sendBehind) {
            later->Lock();
            later->SendBehind(earlier);
            later->Unlock();
        } else {
            earlier->Lock();
            earlier->Activate();
            earlier->Unlock();
        }
        release_sem(gate);
        YMessage reply;
        ASSERT_EQ(YMessenger(later).SendMessage('ping', &reply), Y_OK);
        ASSERT_EQ(YMessenger(earlier).SendMessage('ping', &reply), Y_OK);
        std::string active;
        EXPECT_EQ(ShownWindows(fControl, prefix, &active),
            (std::vector<std::string>{prefix + "earlier", prefix + "later"}));
        if (!sendBehind) {
            EXPECT_EQ(active, prefix + "earlier");
            EXPECT_TRUE(WaitFor([&] { return earlier->IsActive() && !later->IsActive(); }));
        }
        delete_sem(gate);
    }
}

// A first show taken back by Hide, or by Quit, before its looper sent it
// leaves nothing the windows shown after it send or trip on.
TEST_F(WindowServerTest, AFirstShowTakenBackBeforeItIsSentStaysBack)
{
    sem_id gate = create_sem(0, "gate");
    ASSERT_GE(gate, 0);
    // Shown and hidden before its looper runs; the next one shows past it.
    auto* hidden = new ShownAndHiddenWindow(YRect(20, 40, 219, 139), "Taken back", gate);
    fWindows.push_back(hidden);
    // Quit by its own looper before the looper got to its queued show.
    auto* quit = new HeldWindow(YRect(40, 60, 239, 159), "Quit", -1);
    quit->PostMessage(HeldWindow::kQuit);
    quit->Show();
    thread_id quitThread = quit->Thread();
    ASSERT_GE(quitThread, 0);
    status_t exitValue;
    wait_for_thread(quitThread, &exitValue);
    auto* shown = new HeldWindow(YRect(60, 80, 259, 179), "Shown", -1);
    fWindows.push_back(shown);
    shown->Show();
    ASSERT_EQ(fControl.WaitForWindow("Shown", 5000000, nullptr), Y_OK);
    release_sem(gate);
    YMessage reply;
    ASSERT_EQ(YMessenger(hidden).SendMessage('ping', &reply), Y_OK);
    std::vector<WindowInfo> windows;
    ASSERT_EQ(fControl.ListWindows(&windows), Y_OK);
    std::vector<std::string> titles;
    for (const WindowInfo& info : windows) {
        titles.push_back(info.title);
        if (info.title == "Taken back") {
            EXPECT_TRUE(info.hidden);
            EXPECT_FALSE(info.active);
        }
    }
    EXPECT_EQ(std::count(titles.begin(), titles.end(), "Quit"), 0);
    EXPECT_EQ(hidden->fActivated, 0);
    EXPECT_TRUE(WaitFor([&] { return shown->IsActive(); }));
    // Shown again, the taken back one comes in front of the one shown since.
    hidden->Lock();
    hidden->Show();
    hidden->Unlock();
    EXPECT_TRUE(WaitFor([&] { return hidden->IsActive() && !shown->IsActive(); }));
    EXPECT_EQ(ShownWindows(fControl, ""), (std::vector<std::string>{"Taken back", "Shown"}));
    delete_sem(gate);
}

TEST_F(WindowServerTest, WorkspacesAndScreenModes)
{
    HookWindow* window = MakeWindow(YRect(10, 30, 109, 79), "Spaces", {});
    EXPECT_EQ(count_workspaces(), 4);
    EXPECT_EQ(current_workspace(), 0);
    EXPECT_EQ(window->Workspaces(), 1u);
    activate_workspace(2);
    EXPECT_EQ(current_workspace(), 2);
    EXPECT_TRUE(WaitFor([&] { return window->fWorkspaceCalls == 1; }));
    EXPECT_EQ(window->fWorkspace, 0);
    EXPECT_FALSE(window->fWorkspaceActive);
    std::vector<WindowInfo> windows;
    ASSERT_EQ(fControl.ListWindows(&windows), Y_OK);
    EXPECT_TRUE(windows[0].hidden);
    activate_workspace(0);
    EXPECT_TRUE(WaitFor([&] { return window->fWorkspaceCalls == 2 && window->fWorkspaceActive; }));

    YScreen screen;
    EXPECT_TRUE(screen.IsValid());
    EXPECT_EQ(screen.Frame(), YRect(0, 0, 479, 319));
    EXPECT_EQ(screen.ColorSpace(), Y_RGB32);
    EXPECT_EQ(screen.IndexForColor(make_color(255, 255, 255)), index_for_color(make_color(255, 255, 255)));
    screen_desc desc;
    ASSERT_EQ(screen.private_screen()->get_screen_desc(&desc), Y_OK);
    EXPECT_NE(desc.spaces & Y_8_BIT_640x480, 0u);
    EXPECT_EQ(desc.refresh, 60.0f);
    EXPECT_EQ(set_screen_refresh_rate(0, 75.0f), Y_OK);
    ASSERT_EQ(screen.private_screen()->get_screen_desc(&desc), Y_OK);
    EXPECT_EQ(desc.refresh, 75.0f);
    EXPECT_EQ(set_screen_space(0, 0x40000000), Y_BAD_VALUE);

    screen.SetDesktopColor(make_color(10, 200, 30));
    EXPECT_EQ(screen.DesktopColor(), make_color(10, 200, 30));
    ASSERT_EQ(set_screen_space(0, Y_8_BIT_640x480), Y_OK);
    EXPECT_EQ(screen.Frame(), YRect(0, 0, 639, 479));
    EXPECT_EQ(screen.ColorSpace(), Y_CMAP8);
    uint32 space = 0;
    ASSERT_EQ(get_screen_space(0, &space), Y_OK);
    EXPECT_EQ(space, uint32(Y_8_BIT_640x480));
    EXPECT_TRUE(WaitFor([&] { return window->fScreenCalls == 1; }));
    EXPECT_EQ(window->fScreenSpace, uint32(Y_CMAP8));
    // The 8-bit screen shows the desktop in its nearest palette colour.
    Screenshot shot;
    ASSERT_EQ(fControl.TakeScreenshot(-1, &shot), Y_OK);
    ASSERT_EQ(shot.width, 640);
    rgb_color expected = color_for_index(index_for_color(make_color(10, 200, 30)));
    const uint8* pixel = shot.pixels.data() + (size_t(400) * 640 + 600) * 4;
    EXPECT_EQ(pixel[2], expected.red);
    EXPECT_EQ(pixel[1], expected.green);
    EXPECT_EQ(pixel[0], expected.blue);
}

// Fewer workspaces: a window that lived only on workspaces that go lives on
// in the last one left, and its window hears of it; windows with a
// workspace left keep theirs. When the shown workspace goes, the last one
// left is shown, with those windows.
TEST_F(WindowServerTest, WindowsOfWorkspacesThatGoLiveOnInTheLastOneLeft)
{
    struct Placed {
        const char* title;
        uint32 workspaces;   // before
        uint32 after;        // after the count falls to 2
    };
    const Placed placed[] = {
        {"Zero", 1u << 0, 1u << 0},
        {"Two", 1u << 2, 1u << 1},
        {"Three", 1u << 3, 1u << 1},
        {"OneAndThree", (1u << 1) | (1u << 3), (1u << 1) | (1u << 3)},
        {"All", 0xFFFFFFFFu, 0xFFFFFFFFu},
    };
    std::vector<HookWindow*> windows;
    float y = 30;
    for (const Placed& p : placed) {
        auto* window = new HookWindow(YRect(10, y, 109, y + 19), p.title);
        y += 40;
        window->Show();
        fWindows.push_back(window);
        ASSERT_EQ(fControl.WaitForWindow(p.title, 5000000, nullptr), Y_OK);
        ASSERT_TRUE(window->Lock());
        window->SetWorkspaces(p.workspaces);
        window->Unlock();
        windows.push_back(window);
    }
    auto serverWorkspaces = [&](const char* title) {
        std::vector<WindowInfo> list;
        EXPECT_EQ(fControl.ListWindows(&list), Y_OK);
        for (const WindowInfo& info : list) {
            if (info.title == title)
                return info.workspaces;
        }
        return 0u;
    };
    auto hidden = [&](const char* title) {
        std::vector<WindowInfo> list;
        EXPECT_EQ(fControl.ListWindows(&list), Y_OK);
        for (const WindowInfo& info : list) {
            if (info.title == title)
                return info.hidden;
        }
        return true;
    };
    for (const Placed& p : placed)
        ASSERT_TRUE(WaitFor([&] { return serverWorkspaces(p.title) == p.workspaces; })) << p.title;

    // The shown workspace (3) goes too.
    activate_workspace(3);
    ASSERT_EQ(current_workspace(), 3);
    set_workspace_count(2);
    EXPECT_EQ(count_workspaces(), 2);
    EXPECT_EQ(current_workspace(), 1);
    for (size_t i = 0; i < windows.size(); i++) {
        const Placed& p = placed[i];
        SCOPED_TRACE(p.title);
        EXPECT_EQ(serverWorkspaces(p.title), p.after);
        EXPECT_TRUE(WaitFor([&] {
            if (!windows[i]->Lock())
                return false;
            uint32 workspaces = windows[i]->Workspaces();
            windows[i]->Unlock();
            return workspaces == p.after;
        }));
        EXPECT_EQ(hidden(p.title), (p.after & (1u << 1)) == 0);
    }
    activate_workspace(0);
    EXPECT_FALSE(hidden("Zero"));
    EXPECT_TRUE(hidden("Two"));
}

TEST_F(WindowServerTest, InputSettingsKeyStatesAndKeyMap)
{
    bigtime_t speed = 0;
    ASSERT_EQ(get_click_speed(&speed), Y_OK);
    EXPECT_EQ(speed, 500000);
    EXPECT_EQ(set_click_speed(250000), Y_OK);
    ASSERT_EQ(get_click_speed(&speed), Y_OK);
    EXPECT_EQ(speed, 250000);
    EXPECT_EQ(set_click_speed(-1), Y_BAD_VALUE);
    int32 type = 0;
    ASSERT_EQ(get_mouse_type(&type), Y_OK);
    EXPECT_EQ(type, 3);
    EXPECT_EQ(set_mouse_type(9), Y_BAD_VALUE);

    ASSERT_EQ(fControl.Key(0x4b, true), Y_OK);   // left shift
    EXPECT_EQ(modifiers(), uint32(Y_SHIFT_KEY | Y_LEFT_SHIFT_KEY));
    key_info info;
    ASSERT_EQ(get_key_info(&info), Y_OK);
    EXPECT_EQ(info.key_states[0x4b / 8], 1 << (7 - 0x4b % 8));
    ASSERT_EQ(fControl.Key(0x4b, false), Y_OK);
    EXPECT_EQ(modifiers(), 0u);
    // Caps Lock toggles on its press only.
    ASSERT_EQ(fControl.PressKey(0x3b), Y_OK);
    EXPECT_EQ(modifiers(), uint32(Y_CAPS_LOCK));
    ASSERT_EQ(fControl.PressKey(0x3b), Y_OK);
    EXPECT_EQ(modifiers(), 0u);

    key_map* map = nullptr;
    char* keys = nullptr;
    get_key_map(&map, &keys);
    ASSERT_NE(map, nullptr);
    ASSERT_NE(keys, nullptr);
    EXPECT_EQ(map->left_shift_key, 0x4bu);
    EXPECT_EQ(map->left_command_key, 0x5du);
    struct Case {
        const int32* table;
        uint32 key;
        const char* text;
    } cases[] = {
        {map->normal_map, 0x3c, "a"}, {map->shift_map, 0x3c, "A"}, {map->caps_map, 0x3c, "A"},
        {map->caps_shift_map, 0x3c, "a"}, {map->control_map, 0x3c, "\x01"},
        {map->shift_map, 0x12, "!"}, {map->caps_map, 0x12, "1"}, {map->normal_map, 0x01, "\x1b"},
        {map->normal_map, 0x61, "\x1c"}, {map->normal_map, 0x02, "\x10"}, {map->normal_map, 0x5e, " "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        const char* string = keys + c.table[c.key];
        EXPECT_EQ(std::string(string + 1, uint8(string[0])), c.text);
    }
    free(map);
    free(keys);
}

// The mouse, key repeat, focus and scroll bar settings survive a restart
// of the server in the same root, as the preference programs leave them.
TEST_F(WindowServerTest, InputSettingsAreKeptAcrossARestart)
{
    ASSERT_EQ(set_click_speed(250000), Y_OK);
    ASSERT_EQ(set_mouse_speed(4), Y_OK);
    ASSERT_EQ(set_mouse_type(2), Y_OK);
    mouse_map map = {Y_SECONDARY_MOUSE_BUTTON, Y_PRIMARY_MOUSE_BUTTON, Y_TERTIARY_MOUSE_BUTTON};
    ASSERT_EQ(set_mouse_map(&map), Y_OK);
    ASSERT_EQ(set_key_repeat_rate(20), Y_OK);
    ASSERT_EQ(set_key_repeat_delay(500000), Y_OK);
    set_focus_follows_mouse(true);
    scroll_bar_info bars = {false, false, 0, 30};
    ASSERT_EQ(set_scroll_bar_info(&bars), Y_OK);
    // A refused value changes nothing that is kept.
    EXPECT_EQ(set_mouse_type(9), Y_BAD_VALUE);

    ASSERT_EQ(stop_display_server(fServer), Y_OK);
    fServer = -1;
    std::string server = std::string(VERDAN_BINARY_DIR) + "/bin/display_server";
    const char* arguments[] = {"--size", "480x320", nullptr};
    ASSERT_EQ(start_display_server(server.c_str(), DisplayBackend::Headless, &fServer, arguments), Y_OK);

    bigtime_t speed = 0, delay = 0;
    int32 mouseSpeed = 0, type = 0, rate = 0;
    ASSERT_EQ(get_click_speed(&speed), Y_OK);
    EXPECT_EQ(speed, 250000);
    ASSERT_EQ(get_mouse_speed(&mouseSpeed), Y_OK);
    EXPECT_EQ(mouseSpeed, 4);
    ASSERT_EQ(get_mouse_type(&type), Y_OK);
    EXPECT_EQ(type, 2);
    mouse_map read = {};
    ASSERT_EQ(get_mouse_map(&read), Y_OK);
    EXPECT_EQ(read.left, map.left);
    EXPECT_EQ(read.right, map.right);
    EXPECT_EQ(read.middle, map.middle);
    ASSERT_EQ(get_key_repeat_rate(&rate), Y_OK);
    EXPECT_EQ(rate, 20);
    ASSERT_EQ(get_key_repeat_delay(&delay), Y_OK);
    EXPECT_EQ(delay, 500000);
    EXPECT_TRUE(focus_follows_mouse());
    scroll_bar_info readBars = {};
    ASSERT_EQ(get_scroll_bar_info(&readBars), Y_OK);
    EXPECT_FALSE(readBars.proportional);
    EXPECT_FALSE(readBars.double_arrows);
    EXPECT_EQ(readBars.knob, 0);
    EXPECT_EQ(readBars.min_knob_size, 30);
}

TEST_F(WindowServerTest, InvalidateReachesTheScreenBySync)
{
    auto* view = new RecordingView(YRect(0, 0, 99, 49), "paint", make_color(255, 255, 255));
    HookWindow* window = MakeWindow(YRect(100, 100, 199, 149), "Paint", {view});
    Screenshot shot;
    auto pixel = [&](int x, int y) {
        const uint8* p = shot.pixels.data() + (size_t(y) * shot.width + x) * 4;
        return make_color(p[2], p[1], p[0]);
    };
    // The update runs in the window's thread after the invalidation.
    ASSERT_TRUE(window->Lock());
    view->SetViewColor(make_color(12, 34, 56));
    view->Invalidate();
    window->Unlock();
    EXPECT_TRUE(WaitFor([&] {
        return fControl.TakeScreenshot(-1, &shot) == Y_OK && pixel(150, 140) == make_color(12, 34, 56);
    }));
    // Drawing outside an update reaches the screen by Sync.
    ASSERT_TRUE(window->Lock());
    view->SetHighColor(make_color(200, 100, 0));
    view->FillRect(YRect(10, 10, 19, 19));
    view->Sync();
    window->Unlock();
    ASSERT_EQ(fControl.TakeScreenshot(-1, &shot), Y_OK);
    EXPECT_EQ(pixel(150, 140), make_color(12, 34, 56));
    EXPECT_EQ(pixel(110, 110), make_color(200, 100, 0));
    EXPECT_EQ(pixel(119, 119), make_color(200, 100, 0));
    EXPECT_EQ(pixel(120, 120), make_color(12, 34, 56));
}

// A window in front covers the one behind by its frame and its tab only:
// beside the tab, what the window behind draws reaches the screen.
TEST_F(WindowServerTest, AWindowBehindDrawsBesideTheTabOfTheOneInFront)
{
    auto* back = new RecordingView(YRect(0, 0, 299, 199), "back", make_color(255, 255, 255));
    HookWindow* behind = MakeWindow(YRect(50, 50, 349, 249), "Behind", {back});
    MakeWindow(YRect(100, 100, 199, 149), "F", {new RecordingView(YRect(0, 0, 99, 49), "front", make_color(0, 0, 0))});
    Screenshot shot;
    auto pixel = [&](int x, int y) {
        const uint8* p = shot.pixels.data() + (size_t(y) * shot.width + x) * 4;
        return make_color(p[2], p[1], p[0]);
    };
    ASSERT_TRUE(behind->Lock());
    back->SetViewColor(make_color(12, 34, 56));
    back->Invalidate();
    behind->Unlock();
    // Left of the front window's content and beside its short tab, in the
    // tab's band; the content of the front window stays its own.
    EXPECT_TRUE(WaitFor([&] {
        return fControl.TakeScreenshot(-1, &shot) == Y_OK && pixel(90, 120) == make_color(12, 34, 56);
    }));
    EXPECT_EQ(pixel(190, 92), make_color(12, 34, 56));
    EXPECT_EQ(pixel(150, 120), make_color(0, 0, 0));
}

TEST_F(WindowServerTest, ZoomMoveAndCursor)
{
    HookWindow* window = MakeWindow(YRect(10, 30, 109, 79), "Zoom", {});
    auto frameOnServer = [&] {
        std::vector<WindowInfo> windows;
        EXPECT_EQ(fControl.ListWindows(&windows), Y_OK);
        return windows.empty() ? YRect() : windows[0].frame;
    };
    ASSERT_TRUE(window->Lock());
    window->Zoom();
    // The whole screen inside the border and the tab.
    EXPECT_EQ(window->Frame(), YRect(1, 19, 478, 318));
    window->Zoom();
    EXPECT_EQ(window->Frame(), YRect(10, 30, 109, 79));
    window->SetFlags(Y_NOT_ZOOMABLE);
    window->Zoom();
    EXPECT_EQ(window->Frame(), YRect(10, 30, 109, 79));
    window->MoveTo(40, 50);
    window->Unlock();
    EXPECT_TRUE(WaitFor([&] { return frameOnServer() == YRect(40, 50, 139, 99); }));

    EXPECT_EQ(set_cursor(Y_HAND_CURSOR), Y_OK);
    EXPECT_EQ(set_cursor(Y_I_BEAM_CURSOR), Y_OK);
    uint8 bad[68] = {32, 1, 0, 0};
    EXPECT_EQ(set_cursor(bad), Y_BAD_VALUE);
    EXPECT_EQ(set_cursor(nullptr), Y_BAD_VALUE);
    EXPECT_FALSE(is_cursor_hidden());
    EXPECT_EQ(hide_cursor(), Y_OK);
    EXPECT_TRUE(is_cursor_hidden());
    EXPECT_EQ(show_cursor(), Y_OK);
    EXPECT_FALSE(is_cursor_hidden());
    EXPECT_EQ(obscure_cursor(), Y_OK);
}

TEST_F(WindowServerTest, DraggingTheTabMovesTheWindow)
{
    class MoveWindow : public HookWindow {
    public:
        MoveWindow() : HookWindow(YRect(50, 60, 149, 109), "Mover") {}
        void FrameMoved(YPoint where) override
        {
            std::lock_guard<std::mutex> guard(fLock);
            fMoved = where;
        }
        YPoint Moved()
        {
            std::lock_guard<std::mutex> guard(fLock);
            return fMoved;
        }
        std::mutex fLock;
        YPoint fMoved;
    };
    auto* window = new MoveWindow;
    window->Show();
    fWindows.push_back(window);
    ASSERT_EQ(fControl.WaitForWindow("Mover", 5000000, nullptr), Y_OK);
    ASSERT_TRUE(WaitFor([&] { return window->IsActive(); }));
    // The tab sits above the content, from its left edge; its title is
    // right of the close button.
    ASSERT_EQ(fControl.SetButtons(YPoint(75, 50), Y_PRIMARY_MOUSE_BUTTON), Y_OK);
    ASSERT_EQ(fControl.SetButtons(YPoint(125, 150), Y_PRIMARY_MOUSE_BUTTON), Y_OK);
    ASSERT_EQ(fControl.SetButtons(YPoint(125, 150), 0), Y_OK);
    EXPECT_TRUE(WaitFor([&] { return window->Moved() == YPoint(100, 160); }));
    window->Lock();
    EXPECT_EQ(window->Frame(), YRect(100, 160, 199, 209));
    window->Unlock();
}

TEST_F(WindowServerTest, KeyUpsModifierNoticesAndUnmappedKeys)
{
    class KeyView : public YView {
    public:
        KeyView() : YView(YRect(0, 0, 49, 49), "keys", Y_FOLLOW_NONE, 0) {}
        void KeyDown(const char* bytes, int32 n) override { Add("down " + std::string(bytes, n)); }
        void KeyUp(const char* bytes, int32 n) override { Add("up " + std::string(bytes, n)); }
        void Add(const std::string& event)
        {
            std::lock_guard<std::mutex> guard(fLock);
            fEvents.push_back(event);
        }
        std::vector<std::string> Events()
        {
            std::lock_guard<std::mutex> guard(fLock);
            return fEvents;
        }
        std::mutex fLock;
        std::vector<std::string> fEvents;
    };
    class KeyWindow : public HookWindow {
    public:
        KeyWindow() : HookWindow(YRect(50, 60, 149, 109), "Keys") {}
        void MessageReceived(YMessage* message) override
        {
            if (message->what == Y_MODIFIERS_CHANGED) {
                int32 modifiers = 0;
                message->FindInt32("modifiers", &modifiers);
                fModifiers = modifiers;
                fNotices++;
                return;
            }
            HookWindow::MessageReceived(message);
        }
        void DispatchMessage(YMessage* message, YHandler* handler) override
        {
            if (message->what == Y_UNMAPPED_KEY_DOWN)
                fUnmapped++;
            HookWindow::DispatchMessage(message, handler);
        }
        std::atomic<int32> fModifiers{0};
        std::atomic<int32> fNotices{0};
        std::atomic<int32> fUnmapped{0};
    };
    auto* window = new KeyWindow;
    auto* view = new KeyView;
    window->AddChild(view);
    window->Show();
    fWindows.push_back(window);
    ASSERT_TRUE(WaitFor([&] { return window->IsActive(); }));
    ASSERT_TRUE(window->Lock());
    view->MakeFocus();
    window->Unlock();
    ASSERT_EQ(fControl.PressKey(0x29, Y_SHIFT_KEY), Y_OK);   // Shift-E
    EXPECT_TRUE(WaitFor([&] { return view->Events().size() == 2; }));
    EXPECT_EQ(view->Events(), (std::vector<std::string>{"down E", "up E"}));
    EXPECT_TRUE(WaitFor([&] { return window->fNotices == 2; }));
    EXPECT_EQ(window->fModifiers, 0);
    ASSERT_EQ(fControl.PressKey(0x6b), Y_OK);   // a key no table types
    EXPECT_TRUE(WaitFor([&] { return window->fUnmapped == 1; }));
    EXPECT_EQ(view->Events().size(), 2u);
}

// Records the text typed into it as well.
class TypedView : public RecordingView {
public:
    TypedView(YRect frame, const char* name) : RecordingView(frame, name, make_color(255, 255, 255)) {}
    void KeyDown(const char* bytes, int32 n) override
    {
        std::lock_guard<std::mutex> guard(fTypedLock);
        fTyped.append(bytes, size_t(n));
    }
    std::string Typed()
    {
        std::lock_guard<std::mutex> guard(fTypedLock);
        return fTyped;
    }

private:
    std::mutex fTypedLock;
    std::string fTyped;
};

TEST_F(WindowServerTest, InputWaitsForABusyWindowWhileOthersGoOn)
{
    auto* otherView = new TypedView(YRect(0, 0, 99, 49), "other");
    auto* busyView = new TypedView(YRect(0, 0, 99, 49), "busy");
    HookWindow* other = MakeWindow(YRect(200, 30, 299, 79), "Other", {otherView});
    HookWindow* busy = MakeWindow(YRect(10, 30, 109, 79), "Busy", {busyView});
    for (auto [window, view] : {std::pair<YWindow*, YView*>(other, otherView), {busy, busyView}}) {
        ASSERT_TRUE(window->Lock());
        view->MakeFocus();
        window->Unlock();
    }
    WindowInfo otherInfo;
    ASSERT_EQ(fControl.WaitForWindow("Other", 5000000, &otherInfo), Y_OK);
    // The busy window's looper cannot take a message while this thread
    // holds it: its port fills with more keys than it holds.
    std::string text;
    for (int i = 0; i < 150; i++)
        text += "abcdefghijklmnopqrstuvwxyz0123456789"[i % 36];
    ASSERT_TRUE(busy->Lock());
    ASSERT_EQ(fControl.Type(text.c_str()), Y_OK);
    ASSERT_EQ(fControl.Click(YPoint(20, 40)), Y_OK);
    // Meanwhile another window gets the focus and its keys at once.
    ASSERT_EQ(fControl.Activate(otherInfo), Y_OK);
    ASSERT_EQ(fControl.Type("ok"), Y_OK);
    bool otherTyped = WaitFor([&] { return otherView->Typed() == "ok"; }, 30000000);
    busy->Unlock();
    EXPECT_TRUE(otherTyped) << otherView->Typed();
    // Every key, then the click, in order, once the window reads again.
    EXPECT_TRUE(WaitFor([&] { return busyView->Typed().size() >= text.size(); }, 30000000));
    EXPECT_EQ(busyView->Typed(), text);
    EXPECT_TRUE(WaitFor([&] { return busyView->Has("up 10,10"); }, 30000000));
    EXPECT_TRUE(busyView->Has("down 10,10"));
    EXPECT_TRUE(WaitFor([&] { return busy->fDeactivated == 1 && !busy->IsActive(); }, 30000000));
}

// A message the window's team posts to it while it is busy goes behind the
// click the server wrote to its port before: the down and the up are
// handled first.
TEST_F(WindowServerTest, APostedMessageWaitsBehindTheInputThatCameBeforeIt)
{
    auto* view = new RecordingView(YRect(0, 0, 99, 49), "busy", make_color(90, 90, 200));
    HookWindow* window = MakeWindow(YRect(40, 40, 139, 89), "Busy", {view});
    view->fHeld = create_sem(0, "held");
    view->fRelease = create_sem(0, "release");
    ASSERT_EQ(window->PostMessage('HOLD', view), Y_OK);
    // A failed step still lets the window go (the end of the test locks it).
    std::unique_ptr<RecordingView, void (*)(RecordingView*)> release(view,
        [](RecordingView* held) { release_sem(held->fRelease); });
    ASSERT_EQ(acquire_sem_etc(view->fHeld, 1, Y_RELATIVE_TIMEOUT, 30000000), Y_OK);
    // The server writes each event to the window's port before it answers.
    ASSERT_EQ(fControl.SetButtons(YPoint(50, 50), Y_PRIMARY_MOUSE_BUTTON), Y_OK);
    ASSERT_EQ(fControl.SetButtons(YPoint(50, 50), 0), Y_OK);
    EXPECT_GE(port_count(window->Port()), 2);
    ASSERT_EQ(window->PostMessage('POST', view), Y_OK);
    release.reset();
    ASSERT_TRUE(WaitFor([&] { return view->Has("posted"); }, 30000000));
    std::vector<std::string> events = view->Events();
    auto at = [&](const char* event) { return std::find(events.begin(), events.end(), event) - events.begin(); };
    EXPECT_LT(at("down 10,10"), at("up 10,10"));
    EXPECT_LT(at("up 10,10"), at("posted"));
    window->Lock();
    window->Hide();
    window->Unlock();
    delete_sem(view->fHeld);
    delete_sem(view->fRelease);
}

TEST_F(WindowServerTest, WindowsThatAvoidFocusOrAcceptTheFirstClick)
{
    struct Case {
        uint32 flags;
        bool getsFirstClick;
        bool getsFocus;
    } cases[] = {
        {0, false, true},
        {Y_WILL_ACCEPT_FIRST_CLICK, true, true},
        {Y_AVOID_FOCUS | Y_WILL_ACCEPT_FIRST_CLICK, true, false},
    };
    HookWindow* front = MakeWindow(YRect(300, 30, 399, 79), "Front", {});
    int32 index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        auto* view = new RecordingView(YRect(0, 0, 49, 49), "v", make_color(9, 9, 9));
        const std::string title = "Other " + std::to_string(index);
        auto* window = new HookWindow(YRect(10, 30 + index * 70, 59, 79 + index * 70), title.c_str());
        window->SetFlags(c.flags);
        window->AddChild(view);
        window->Show();
        fWindows.push_back(window);
        WindowInfo shown;
        ASSERT_EQ(fControl.WaitForWindow(title.c_str(), 5000000, &shown), Y_OK);
        // Make sure another window has the focus first.
        front->Lock();
        front->Activate();
        front->Unlock();
        ASSERT_TRUE(WaitFor([&] { return front->IsActive(); }));
        ASSERT_EQ(fControl.Click(YPoint(20, 40 + index * 70)), Y_OK);
        // Once the window has handled what the click brought it, it has the
        // press and the focus or it never will.
        ASSERT_EQ(fControl.Sync(shown, 20000000), Y_OK);
        EXPECT_EQ(view->Has("down 10,10"), c.getsFirstClick);
        EXPECT_EQ(window->IsActive(), c.getsFocus);
        index++;
    }
}

// A window whose tab buttons and border the tests work: it counts quit
// requests and frame changes, and quits only when allowed.
class DecoratedWindow : public YWindow {
public:
    DecoratedWindow(YRect frame, const char* title, uint32 flags, std::atomic<int32>* quitRequests)
        : YWindow(frame, title, Y_TITLED_WINDOW, flags),
          fQuitRequests(quitRequests)
    {
    }
    bool QuitRequested() override
    {
        (*fQuitRequests)++;
        return fAllowQuit;
    }
    void FrameResized(float width, float height) override
    {
        std::lock_guard<std::mutex> guard(fLock);
        fResized = YPoint(width, height);
        fResizes++;
    }
    YPoint Resized()
    {
        std::lock_guard<std::mutex> guard(fLock);
        return fResized;
    }
    std::atomic<bool> fAllowQuit{false};
    std::atomic<int32>* fQuitRequests;
    std::atomic<int32> fResizes{0};
    std::mutex fLock;
    YPoint fResized;
};

class DecorationTest : public WindowServerTest {
protected:
    DecoratedWindow* Make(YRect frame, const char* title, uint32 flags, RecordingView* view = nullptr)
    {
        auto* window = new DecoratedWindow(frame, title, flags, &fQuitRequests);
        if (view != nullptr)
            window->AddChild(view);
        window->Show();
        fWindows.push_back(window);
        EXPECT_EQ(fControl.WaitForWindow(title, 5000000, nullptr), Y_OK);
        EXPECT_TRUE(WaitFor([&] { return window->IsActive(); }));
        return window;
    }
    WindowInfo ServerInfo(const char* title)
    {
        std::vector<WindowInfo> windows;
        EXPECT_EQ(fControl.ListWindows(&windows), Y_OK);
        for (const WindowInfo& info : windows) {
            if (info.title == title)
                return info;
        }
        return WindowInfo();
    }
    YRect ServerFrame(const char* title) { return ServerInfo(title).frame; }
    void Drag(std::vector<YPoint> points)
    {
        for (size_t i = 0; i < points.size(); i++)
            ASSERT_EQ(fControl.SetButtons(points[i], i + 1 < points.size() ? Y_PRIMARY_MOUSE_BUTTON : 0), Y_OK);
    }
    // Everything sent to the window before this has been handled once the
    // view sees this click.
    void RoundTrip(RecordingView* view, YPoint where, const std::string& event)
    {
        ASSERT_EQ(fControl.Click(where), Y_OK);
        ASSERT_TRUE(WaitFor([&] { return view->Has(event); }));
    }
    std::atomic<int32> fQuitRequests{0};
};

// A title long enough that the tab spans the whole frame: for a content of
// (50, 60, 149, 109) the tab runs from 49 to 150, 41 to 58; the close
// button is (53, 45, 62, 54) and the zoom button (137, 45, 146, 54).
const char* kLongTitle = "A title as wide as the window";

TEST_F(DecorationTest, CloseButtonAsksTheWindowToQuit)
{
    auto* view = new RecordingView(YRect(0, 0, 99, 49), "content", make_color(250, 250, 250));
    DecoratedWindow* window = Make(YRect(50, 60, 149, 109), kLongTitle, 0, view);
    // Released away from the button: nothing happens.
    Drag({YPoint(57, 49), YPoint(90, 49)});
    RoundTrip(view, YPoint(60, 70), "down 10,10");
    EXPECT_EQ(fQuitRequests, 0);
    EXPECT_EQ(ServerFrame(kLongTitle), YRect(50, 60, 149, 109));
    // The window refuses: it stays.
    ASSERT_EQ(fControl.Click(YPoint(57, 49)), Y_OK);
    ASSERT_TRUE(WaitFor([&] { return fQuitRequests == 1; }));
    RoundTrip(view, YPoint(61, 71), "down 11,11");
    EXPECT_TRUE(ServerFrame(kLongTitle).IsValid());
    // Allowed: it quits and leaves the screen.
    window->fAllowQuit = true;
    fWindows.clear();
    ASSERT_EQ(fControl.Click(YPoint(57, 49)), Y_OK);
    EXPECT_TRUE(WaitFor([&] { return !ServerFrame(kLongTitle).IsValid(); }));
    EXPECT_EQ(fQuitRequests, 2);
}

TEST_F(DecorationTest, NotClosableWindowHasNoCloseButton)
{
    auto* view = new RecordingView(YRect(0, 0, 99, 49), "content", make_color(250, 250, 250));
    Make(YRect(50, 60, 149, 109), kLongTitle, Y_NOT_CLOSABLE, view);
    ASSERT_EQ(fControl.Click(YPoint(57, 49)), Y_OK);
    RoundTrip(view, YPoint(60, 70), "down 10,10");
    EXPECT_EQ(fQuitRequests, 0);
    EXPECT_EQ(ServerFrame(kLongTitle), YRect(50, 60, 149, 109));
}

TEST_F(DecorationTest, ATitleWiderThanItsTabStopsBeforeTheZoomButton)
{
    auto* view = new RecordingView(YRect(0, 0, 99, 49), "content", make_color(250, 250, 250));
    Make(YRect(50, 60, 149, 109), kLongTitle, 0, view);
    RoundTrip(view, YPoint(60, 70), "down 10,10");
    // Inside the zoom button only its face and its frames; from it to the
    // tab's right edge only the tab and its border: no stroke of the title.
    auto pixel = [](const Screenshot& shot, int32 x, int32 y) {
        const uint8* p = &shot.pixels[(size_t(y) * shot.width + x) * 4];
        return make_color(p[2], p[1], p[0]);
    };
    auto is = [](rgb_color c, uint8 r, uint8 g, uint8 b) { return c.red == r && c.green == g && c.blue == b; };
    Screenshot shot;
    ASSERT_EQ(fControl.TakeScreenshot(-1, &shot), Y_OK);
    for (int32 y = 46; y <= 53; y++) {
        for (int32 x = 138; x <= 149; x++) {
            rgb_color c = pixel(shot, x, y);
            bool face = x <= 145 ? is(c, 250, 250, 250) : is(c, 255, 203, 0);
            EXPECT_TRUE(face || is(c, 96, 96, 96)) << x << "," << y << ": " << int(c.red) << " " << int(c.green)
                                                   << " " << int(c.blue);
        }
    }
}

TEST_F(DecorationTest, ZoomButtonZoomsUnlessNotZoomable)
{
    DecoratedWindow* window = Make(YRect(50, 60, 149, 109), kLongTitle, 0);
    ASSERT_EQ(fControl.Click(YPoint(141, 49)), Y_OK);
    // The whole 480 x 320 screen inside the border and the tab.
    EXPECT_TRUE(WaitFor([&] { return ServerFrame(kLongTitle) == YRect(1, 19, 478, 318); }));
    EXPECT_TRUE(WaitFor([&] { return window->Resized() == YPoint(477, 299); }));
    ASSERT_TRUE(window->Lock());
    window->Zoom();   // back
    window->SetFlags(Y_NOT_ZOOMABLE);
    window->Unlock();
    EXPECT_TRUE(WaitFor([&] {
        WindowInfo info = ServerInfo(kLongTitle);
        return info.frame == YRect(50, 60, 149, 109) && (info.flags & Y_NOT_ZOOMABLE);
    }));
    EXPECT_TRUE(WaitFor([&] { return window->Resized() == YPoint(99, 49); }));
    int32 resizes = window->fResizes;
    // Without the button the place is plain tab: a click there moves nothing.
    ASSERT_EQ(fControl.Click(YPoint(141, 49)), Y_OK);
    ASSERT_EQ(fControl.Click(YPoint(60, 70)), Y_OK);
    snooze(100000);
    EXPECT_EQ(ServerFrame(kLongTitle), YRect(50, 60, 149, 109));
    EXPECT_EQ(window->fResizes, resizes);
}

TEST_F(DecorationTest, DraggingTheBorderResizesWithinTheLimits)
{
    DecoratedWindow* window = Make(YRect(50, 60, 149, 109), "Sizer", 0);
    ASSERT_TRUE(window->Lock());
    window->SetSizeLimits(60, 150, 30, 80);
    window->Unlock();
    struct Step {
        std::vector<YPoint> drag;
        YRect frame;
    } steps[] = {
        // The bottom-right corner: both ways.
        {{YPoint(150, 110), YPoint(170, 125), YPoint(180, 130)}, YRect(50, 60, 179, 129)},
        // The right edge, far beyond the maximum width: only the width.
        {{YPoint(180, 70), YPoint(400, 300)}, YRect(50, 60, 200, 129)},
        // The bottom edge, up past the minimum height: only the height.
        {{YPoint(60, 130), YPoint(60, 100), YPoint(60, 10)}, YRect(50, 60, 200, 90)},
        // The bottom edge near the corner counts as the corner.
        {{YPoint(196, 91), YPoint(186, 101)}, YRect(50, 60, 190, 100)},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.drag[0].x);
        Drag(step.drag);
        EXPECT_TRUE(WaitFor([&] { return ServerFrame("Sizer") == step.frame; })) << ServerFrame("Sizer").right;
        EXPECT_TRUE(WaitFor([&] {
            return window->Resized() == YPoint(step.frame.Width(), step.frame.Height());
        }));
        ASSERT_TRUE(window->Lock());
        EXPECT_EQ(window->Frame(), step.frame);
        window->Unlock();
    }
}

TEST_F(DecorationTest, ResizingFlagsAreRespected)
{
    struct Case {
        uint32 flags;
        YRect frame;   // after dragging the corner by (20, 10)
    } cases[] = {
        // Not resizable: the border moves the window instead.
        {Y_NOT_RESIZABLE, YRect(70, 70, 169, 119)},
        {Y_NOT_H_RESIZABLE, YRect(50, 60, 149, 119)},
        {Y_NOT_V_RESIZABLE, YRect(50, 60, 169, 109)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        std::string title = "Flags " + std::to_string(c.flags);
        DecoratedWindow* window = Make(YRect(50, 60, 149, 109), title.c_str(), c.flags);
        Drag({YPoint(150, 110), YPoint(170, 120)});
        EXPECT_TRUE(WaitFor([&] { return ServerFrame(title.c_str()) == c.frame; }));
        if (c.flags == Y_NOT_RESIZABLE) {
            snooze(50000);
            EXPECT_EQ(window->fResizes, 0);
        }
        ASSERT_TRUE(window->Lock());
        window->Hide();
        window->Unlock();
    }
}

TEST_F(WindowServerTest, WheelGoesToTheViewUnderThePointerOrTheFocus)
{
    auto* left = new RecordingView(YRect(0, 0, 49, 49), "left", make_color(250, 250, 250));
    auto* right = new RecordingView(YRect(50, 0, 99, 29), "right", make_color(200, 200, 250));
    HookWindow* window = MakeWindow(YRect(50, 60, 149, 109), "Wheel", {left, right});
    ASSERT_EQ(fControl.MovePointer(YPoint(60, 70)), Y_OK);
    ASSERT_EQ(fControl.Wheel(0, 2), Y_OK);
    EXPECT_TRUE(WaitFor([&] { return left->Has("wheel 0,2"); }));
    ASSERT_EQ(fControl.MovePointer(YPoint(120, 70)), Y_OK);
    ASSERT_EQ(fControl.Wheel(-1, 0), Y_OK);
    EXPECT_TRUE(WaitFor([&] { return right->Has("wheel -1,0"); }));
    // Under no view: the focus view gets it.
    ASSERT_TRUE(window->Lock());
    left->MakeFocus(true);
    window->Unlock();
    ASSERT_EQ(fControl.MovePointer(YPoint(120, 100)), Y_OK);
    ASSERT_EQ(fControl.Wheel(0, -3), Y_OK);
    EXPECT_TRUE(WaitFor([&] { return left->Has("wheel 0,-3"); }));
    // Off every window, and with no movement, nothing is sent.
    ASSERT_EQ(fControl.MovePointer(YPoint(300, 300)), Y_OK);
    ASSERT_EQ(fControl.Wheel(0, 5), Y_OK);
    ASSERT_EQ(fControl.MovePointer(YPoint(60, 70)), Y_OK);
    ASSERT_EQ(fControl.Wheel(0, 0), Y_OK);
    ASSERT_EQ(fControl.Wheel(0, 1), Y_OK);
    EXPECT_TRUE(WaitFor([&] { return left->Has("wheel 0,1"); }));
    EXPECT_FALSE(left->Has("wheel 0,5"));
    EXPECT_FALSE(left->Has("wheel 0,0"));
    EXPECT_FALSE(right->Has("wheel 0,5"));
}

// Windows of several feels, of this team and of another program's.
class FeelTest : public WindowServerTest {
protected:
    void TearDown() override
    {
        if (fOther >= 0) {
            kill_team(fOther);
            status_t exitValue;
            wait_for_thread(fOther, &exitValue);
        }
        WindowServerTest::TearDown();
    }
    YWindow* Show(YWindow* window, RecordingView* view)
    {
        window->AddChild(view);
        window->Show();
        fWindows.push_back(window);
        EXPECT_EQ(fControl.WaitForWindow(window->Title(), 5000000, nullptr), Y_OK);
        return window;
    }
    // Titles of the shown windows, front to back.
    std::vector<std::string> Order()
    {
        std::vector<WindowInfo> windows;
        EXPECT_EQ(fControl.ListWindows(&windows), Y_OK);
        std::vector<std::string> titles;
        for (const WindowInfo& info : windows) {
            if (!info.hidden)
                titles.push_back(info.title);
        }
        return titles;
    }
    std::string Active()
    {
        std::vector<WindowInfo> windows;
        EXPECT_EQ(fControl.ListWindows(&windows), Y_OK);
        for (const WindowInfo& info : windows) {
            if (info.active)
                return info.title;
        }
        return "";
    }
    // `floating`: its window floats in front of every program's, as the
    // task bar does.
    void StartOther(float x, float y, bool floating = false)
    {
        std::string app = std::string(VERDAN_BINARY_DIR) + "/bin/display_event_app";
        std::string log = fRoot + "/Other.log";
        std::string left = std::to_string(x), top = std::to_string(y);
        const char* argv[] = {app.c_str(), log.c_str(), "Other", left.c_str(), top.c_str(), "floating", nullptr};
        fOther = load_image(floating ? 6 : 5, argv, nullptr);
        ASSERT_GE(fOther, 0);
        resume_thread(fOther);
        ASSERT_EQ(fControl.WaitForWindow("Other", 5000000, nullptr), Y_OK);
        ASSERT_TRUE(WaitFor([&] { return Active() == "Other"; }));
    }
    RecordingView* NewView(const char* name)
    {
        return new RecordingView(YRect(0, 0, 79, 39), name, make_color(240, 240, 240));
    }
    team_id fOther = -1;
};

TEST_F(FeelTest, ModalWindowHoldsItsApplicationsWindowsAndTheFocus)
{
    RecordingView* a = NewView("a");
    RecordingView* b = NewView("b");
    RecordingView* m = NewView("m");
    Show(new HookWindow(YRect(10, 30, 89, 69), "Plain A"), a);
    YWindow* windowB = Show(new HookWindow(YRect(110, 30, 189, 69), "Plain B"), b);
    ASSERT_TRUE(WaitFor([&] { return Active() == "Plain B"; }));
    StartOther(250, 200);
    YWindow* modal = Show(new YWindow(YRect(10, 150, 89, 189), "Modal", Y_MODAL_WINDOW, 0), m);
    EXPECT_TRUE(WaitFor([&] { return modal->IsActive() && Active() == "Modal"; }));
    EXPECT_EQ(Order(), (std::vector<std::string>{"Modal", "Other", "Plain B", "Plain A"}));

    // A click into a window of the application only brings the modal
    // window the focus; the window gets nothing.
    ASSERT_EQ(fControl.Click(YPoint(20, 40)), Y_OK);
    ASSERT_EQ(fControl.Click(YPoint(20, 160)), Y_OK);
    ASSERT_TRUE(WaitFor([&] { return m->Has("down 10,10"); }));
    EXPECT_FALSE(a->Has("down 10,10"));
    EXPECT_EQ(Active(), "Modal");
    ASSERT_TRUE(windowB->Lock());
    windowB->Activate(true);
    windowB->Unlock();
    EXPECT_TRUE(WaitFor([&] { return Active() == "Modal"; }));

    // Another program's windows are free; the modal window stays in front
    // of its own application's.
    ASSERT_EQ(fControl.Click(YPoint(300, 250)), Y_OK);
    EXPECT_TRUE(WaitFor([&] { return Active() == "Other"; }));
    EXPECT_EQ(Order(), (std::vector<std::string>{"Other", "Modal", "Plain B", "Plain A"}));
    ASSERT_EQ(fControl.Click(YPoint(120, 40)), Y_OK);
    EXPECT_TRUE(WaitFor([&] { return Active() == "Modal"; }));
    EXPECT_EQ(Order(), (std::vector<std::string>{"Modal", "Other", "Plain B", "Plain A"}));

    // Once it is hidden the windows take clicks and the focus again.
    ASSERT_TRUE(modal->Lock());
    modal->Hide();
    modal->Unlock();
    ASSERT_EQ(fControl.Click(YPoint(20, 40)), Y_OK);
    EXPECT_TRUE(WaitFor([&] { return Active() == "Plain A"; }));
    ASSERT_EQ(fControl.Click(YPoint(20, 40)), Y_OK);
    EXPECT_TRUE(WaitFor([&] { return a->Has("down 10,10"); }));
}

// A window the application shows while its modal window has the focus (a
// package opened while the first-launch setup asks) goes behind the modal
// window, which keeps the focus and the clicks.
TEST_F(FeelTest, AWindowShownWhileAModalWindowHasTheFocusGoesBehindIt)
{
    RecordingView* a = NewView("a");
    RecordingView* m = NewView("m");
    RecordingView* c = NewView("c");
    Show(new HookWindow(YRect(10, 30, 89, 69), "Plain A"), a);
    ASSERT_TRUE(WaitFor([&] { return Active() == "Plain A"; }));
    Show(new YWindow(YRect(10, 150, 89, 189), "Modal", Y_MODAL_WINDOW, 0), m);
    ASSERT_TRUE(WaitFor([&] { return Active() == "Modal"; }));
    // The new window lies over the modal one.
    Show(new HookWindow(YRect(20, 160, 99, 199), "Plain C"), c);
    EXPECT_TRUE(WaitFor([&] { return Order() == std::vector<std::string>{"Modal", "Plain C", "Plain A"}; }))
        << Order()[0];
    EXPECT_EQ(Active(), "Modal");
    // Where both lie, the click is the modal window's.
    ASSERT_EQ(fControl.Click(YPoint(30, 170)), Y_OK);
    ASSERT_TRUE(WaitFor([&] { return m->Has("down 20,20"); }));
    EXPECT_FALSE(c->Has("down 10,10"));
}

TEST_F(FeelTest, ModalWindowOfAllHoldsEveryWindow)
{
    RecordingView* a = NewView("a");
    RecordingView* m = NewView("m");
    Show(new HookWindow(YRect(10, 30, 89, 69), "Plain A"), a);
    StartOther(250, 200);
    Show(new YWindow(YRect(10, 150, 89, 189), "Alert", Y_MODAL_WINDOW_LOOK, Y_MODAL_ALL_WINDOW_FEEL, 0), m);
    EXPECT_TRUE(WaitFor([&] { return Active() == "Alert"; }));
    ASSERT_EQ(fControl.Click(YPoint(300, 250)), Y_OK);
    ASSERT_EQ(fControl.Click(YPoint(20, 40)), Y_OK);
    ASSERT_EQ(fControl.Click(YPoint(20, 160)), Y_OK);
    ASSERT_TRUE(WaitFor([&] { return m->Has("down 10,10"); }));
    EXPECT_EQ(Active(), "Alert");
    EXPECT_EQ(Order().front(), "Alert");
    EXPECT_FALSE(a->Has("down 10,10"));
}

TEST_F(FeelTest, FloatingWindowsStayInFront)
{
    RecordingView* a = NewView("a");
    RecordingView* f = NewView("f");
    RecordingView* g = NewView("g");
    Show(new HookWindow(YRect(10, 30, 89, 69), "Plain A"), a);
    Show(new YWindow(YRect(110, 30, 189, 69), "Palette", Y_FLOATING_WINDOW, 0), f);
    EXPECT_TRUE(WaitFor([&] { return Active() == "Palette"; }));
    // Clicking the application's window activates it; its palette stays
    // in front of it.
    ASSERT_EQ(fControl.Click(YPoint(20, 40)), Y_OK);
    EXPECT_TRUE(WaitFor([&] { return Active() == "Plain A"; }));
    EXPECT_EQ(Order(), (std::vector<std::string>{"Palette", "Plain A"}));
    // While another program is active the palette is off the screen, and
    // a click where it was reaches what is behind it.
    StartOther(250, 200);
    EXPECT_EQ(Order(), (std::vector<std::string>{"Other", "Plain A"}));
    ASSERT_EQ(fControl.Click(YPoint(120, 40)), Y_OK);
    ASSERT_EQ(fControl.Click(YPoint(20, 40)), Y_OK);
    EXPECT_TRUE(WaitFor([&] { return Active() == "Plain A"; }));
    EXPECT_FALSE(f->Has("down 10,10"));
    EXPECT_EQ(Order(), (std::vector<std::string>{"Palette", "Plain A", "Other"}));
    // A floating window of all windows is in front of every program's, and
    // stays while another program is active.
    Show(new YWindow(YRect(10, 150, 89, 189), "Tools", Y_FLOATING_WINDOW_LOOK, Y_FLOATING_ALL_WINDOW_FEEL, 0), g);
    ASSERT_EQ(fControl.Click(YPoint(300, 250)), Y_OK);
    EXPECT_TRUE(WaitFor([&] { return Active() == "Other"; }));
    EXPECT_EQ(Order(), (std::vector<std::string>{"Tools", "Other", "Plain A"}));
    ASSERT_EQ(fControl.Click(YPoint(20, 40)), Y_OK);
    EXPECT_TRUE(WaitFor([&] { return Active() == "Plain A"; }));
    EXPECT_EQ(Order(), (std::vector<std::string>{"Tools", "Palette", "Plain A", "Other"}));
}

}   // namespace

// A window of all windows' floating kind (the task bar) gives way to another
// program that fills the screen while it is active, with a game's
// full-screen window (also while the game's settings window is in front of
// it) or a window zoomed to the whole screen, and comes back when that
// program is no longer active or no longer fills the screen.
TEST_F(FeelTest, AFloatingWindowOfAllGivesWayToAnActiveProgramThatFillsTheScreen)
{
    RecordingView* a = NewView("a");
    YWindow* plain = Show(new HookWindow(YRect(10, 30, 89, 69), "Plain A"), a);
    StartOther(250, 200, true);
    EXPECT_EQ(Order(), (std::vector<std::string>{"Other", "Plain A"}));
    ASSERT_TRUE(WaitFor([&] { return Active() == "Other"; }));
    // The screen's pixel where the floating window lies (its left view).
    auto pixel = [&] {
        Screenshot shot;
        EXPECT_EQ(fControl.TakeScreenshot(-1, &shot), Y_OK);
        const uint8* p = shot.pixels.data() + (size_t(250) * size_t(shot.width) + 300) * 4;
        return make_color(p[2], p[1], p[0]);
    };
    const rgb_color floating = make_color(255, 240, 200);
    EXPECT_TRUE(WaitFor([&] { return pixel() == floating; }));

    // A borderless window of the whole 480 x 320 screen.
    auto* full = new YWindow(YRect(0, 0, 479, 319), "Full", Y_NO_BORDER_WINDOW_LOOK, Y_NORMAL_WINDOW_FEEL, 0);
    auto* fill = new RecordingView(YRect(0, 0, 479, 319), "fill", make_color(10, 20, 200));
    Show(full, fill);
    ASSERT_TRUE(WaitFor([&] { return Active() == "Full"; }));
    EXPECT_TRUE(WaitFor([&] { return Order() == std::vector<std::string>{"Full", "Plain A"}; }));
    EXPECT_TRUE(WaitFor([&] { return pixel() == make_color(10, 20, 200); }));
    // A click there reaches the full window.
    ASSERT_EQ(fControl.Click(YPoint(300, 250)), Y_OK);
    EXPECT_TRUE(WaitFor([&] { return fill->Has("down 300,250"); }));
    // The program's other window in front keeps the floating one away.
    ASSERT_TRUE(plain->Lock());
    plain->Activate(true);
    plain->Unlock();
    ASSERT_TRUE(WaitFor([&] { return Active() == "Plain A"; }));
    EXPECT_EQ(Order(), (std::vector<std::string>{"Plain A", "Full"}));

    // No longer filling the screen: the floating window is back.
    ASSERT_TRUE(full->Lock());
    full->Hide();
    full->Unlock();
    EXPECT_TRUE(WaitFor([&] { return Order() == std::vector<std::string>{"Other", "Plain A"}; }));
    EXPECT_TRUE(WaitFor([&] { return pixel() == floating; }));

    // A window zoomed to the whole screen, while its program is active.
    ASSERT_TRUE(WaitFor([&] { return Active() == "Plain A" || Active() == "Other"; }));
    ASSERT_TRUE(plain->Lock());
    plain->Activate(true);
    plain->Zoom();
    plain->Unlock();
    EXPECT_TRUE(WaitFor([&] { return Order() == std::vector<std::string>{"Plain A"}; }));
    EXPECT_TRUE(WaitFor([&] { return pixel() != floating; }));
    ASSERT_TRUE(plain->Lock());
    plain->Zoom();
    plain->Unlock();
    EXPECT_TRUE(WaitFor([&] { return Order() == std::vector<std::string>{"Other", "Plain A"}; }));
    EXPECT_TRUE(WaitFor([&] { return pixel() == floating; }));

    // Another program active while the game's settings window is in front
    // of its full window: the floating window shows again.
    ASSERT_TRUE(full->Lock());
    full->Show();
    full->Unlock();
    ASSERT_TRUE(plain->Lock());
    plain->Activate(true);
    plain->Unlock();
    EXPECT_TRUE(WaitFor([&] { return Order() == std::vector<std::string>{"Plain A", "Full"}; }));
    EXPECT_TRUE(WaitFor([&] { return pixel() == make_color(10, 20, 200); }));
    std::string app = std::string(VERDAN_BINARY_DIR) + "/bin/display_event_app";
    std::string log = fRoot + "/Second.log";
    const char* argv[] = {app.c_str(), log.c_str(), "Second", "10", "150", nullptr};
    team_id second = load_image(5, argv, nullptr);
    ASSERT_GE(second, 0);
    resume_thread(second);
    EXPECT_TRUE(WaitFor([&] { return Active() == "Second"; }));
    EXPECT_TRUE(
        WaitFor([&] { return Order() == std::vector<std::string>{"Other", "Second", "Plain A", "Full"}; }));
    EXPECT_TRUE(WaitFor([&] { return pixel() == floating; }));
    kill_team(second);
    status_t exitValue;
    wait_for_thread(second, &exitValue);
}
