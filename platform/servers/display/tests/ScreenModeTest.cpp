// The screen's modes: the default mode, the mode calls of the settings
// programs with their commit flag (kept for the next boot, or for this
// session), workspaces with modes of their own and the notices windows
// get, requests that must change nothing, a damaged settings file, the
// live X window following the mode under Xvfb, and the launcher's
// --screen and displayctl's screen command.

#include "DisplayControl.h"
#include "DisplayLink.h"
#include "DisplayProtocol.h"
#include "InterfaceDefs.h"
#include "Screen.h"
#include "Window.h"
#include "YMessage.h"

#include <ground/Kernel.h>

#include <testing/TestRoot.h>
#include <testing/XWindows.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

using namespace verdan_test;
using namespace yeb::display;

namespace {

const rgb_color kFactoryDesktop = {51, 102, 152, 255};

std::string SettingsFile()
{
    return system_path("/boot/home/config/settings/screen_settings");
}

struct Mode {
    YRect frame;
    color_space space;
    float refresh;
    rgb_color desktop;
    screen_desc desc;
};

// The tests of this program share its root: each starts without the
// screen settings a test before committed, as on a new system.
class ScreenModeTest : public testing::Test {
protected:
    void SetUp() override
    {
        std::error_code ignored;
        std::filesystem::remove(SettingsFile(), ignored);
    }
};

Mode CurrentMode()
{
    YScreen screen;
    Mode mode = {screen.Frame(), screen.ColorSpace(), 0, screen.DesktopColor(), {}};
    EXPECT_EQ(screen.private_screen()->get_screen_desc(&mode.desc), Y_OK);
    mode.refresh = mode.desc.refresh;
    return mode;
}

// A window on every workspace noting its workspace and screen notices in
// the order they come, with the screen's frame as the window saw it then.
class NoticeWindow : public YWindow {
public:
    NoticeWindow(const char* title, uint32 workspaces)
        : YWindow(YRect(20, 40, 219, 139), title, Y_TITLED_WINDOW, 0, workspaces)
    {
    }

    void WorkspaceActivated(int32 workspace, bool active) override
    {
        YRect seen = YScreen(this).Frame();
        Add("workspace " + std::to_string(workspace) + (active ? " on " : " off ") + Size(seen));
    }

    void ScreenChanged(YRect frame, color_space space) override
    {
        Add("screen " + Size(frame) + " " + std::to_string(space));
    }

    std::vector<std::string> Take()
    {
        std::lock_guard<std::mutex> guard(fLock);
        std::vector<std::string> events;
        events.swap(fEvents);
        return events;
    }

    size_t Count()
    {
        std::lock_guard<std::mutex> guard(fLock);
        return fEvents.size();
    }

private:
    static std::string Size(YRect frame)
    {
        return std::to_string(frame.IntegerWidth() + 1) + "x" + std::to_string(frame.IntegerHeight() + 1);
    }

    void Add(const std::string& event)
    {
        std::lock_guard<std::mutex> guard(fLock);
        fEvents.push_back(event);
    }

    std::mutex fLock;
    std::vector<std::string> fEvents;
};

NoticeWindow* ShowNoticeWindow(const char* title, uint32 workspaces)
{
    auto* window = new NoticeWindow(title, workspaces);
    window->Show();
    DisplayControl control;
    EXPECT_EQ(control.WaitForWindow(title, 5000000, nullptr), Y_OK);
    return window;
}

void Close(YWindow* window)
{
    if (window->Lock())
        window->Quit();
}

// The root of the machine a launcher boots: the test's own, so that what
// the machine of a test before kept (its boot volume, its screen) is not
// this test's.
std::string MachineRoot()
{
    return root_path() + "/machine-" + testing::UnitTest::GetInstance()->current_test_info()->name();
}

std::string Launcher()
{
    return "env -u DISPLAY TZ=UTC " + bin_path("verdan") + " --root '" + MachineRoot() + "' --headless ";
}

// The lines of a launcher run that are the program's own (the servers'
// notices left out).
bool HasLine(const std::string& out, const std::string& line)
{
    return ("\n" + out).find("\n" + line + "\n") != std::string::npos;
}

}   // namespace

TEST_F(ScreenModeTest, StartsInTheDefaultModeWithEveryScreenSpace)
{
    Services services;
    ASSERT_EQ(services.StartDisplay(""), Y_OK);
    Mode mode = CurrentMode();
    EXPECT_EQ(mode.frame, YRect(0, 0, 1023, 767));
    EXPECT_EQ(mode.space, Y_RGB32);
    uint32 space = 0;
    ASSERT_EQ(get_screen_space(0, &space), Y_OK);
    EXPECT_EQ(space, uint32(Y_32_BIT_1024x768));
    EXPECT_EQ(mode.desc.spaces, 0x3ffffu);   // the eighteen of the settings programs
    EXPECT_EQ(mode.desc.min_refresh, 56.0f);
    EXPECT_EQ(mode.desc.max_refresh, 120.0f);
    EXPECT_EQ(mode.desc.refresh, 60.0f);
    EXPECT_EQ(mode.desc.h_position, 50);
    EXPECT_EQ(mode.desc.v_size, 50);
    EXPECT_EQ(mode.desktop, kFactoryDesktop);
    EXPECT_FALSE(std::filesystem::exists(SettingsFile()));
}

TEST_F(ScreenModeTest, CommittedChangesAreKeptForTheNextBootOthersOnlyForTheSession)
{
    const rgb_color blue = make_color(10, 20, 200);
    const rgb_color green = make_color(20, 160, 40);
    {
        Services services;
        ASSERT_EQ(services.StartDisplay(""), Y_OK);
        ASSERT_EQ(set_screen_space(0, Y_16_BIT_800x600, false), Y_OK);
        ASSERT_EQ(set_screen_refresh_rate(0, 72.0f, false), Y_OK);
        ASSERT_EQ(adjust_crt(0, 10, 20, 30, 40, false), Y_OK);
        YScreen().SetDesktopColor(blue, false);
        Mode mode = CurrentMode();
        EXPECT_EQ(mode.frame, YRect(0, 0, 799, 599));
        EXPECT_EQ(mode.space, Y_RGB16);
        EXPECT_EQ(mode.refresh, 72.0f);
        EXPECT_EQ(mode.desc.h_position, 10);
        EXPECT_EQ(mode.desc.v_size, 40);
        EXPECT_EQ(mode.desktop, blue);
        EXPECT_FALSE(std::filesystem::exists(SettingsFile()));
    }
    {
        // Nothing of the last session was kept.
        Services services;
        ASSERT_EQ(services.StartDisplay(""), Y_OK);
        Mode mode = CurrentMode();
        EXPECT_EQ(mode.frame, YRect(0, 0, 1023, 767));
        EXPECT_EQ(mode.space, Y_RGB32);
        EXPECT_EQ(mode.refresh, 60.0f);
        EXPECT_EQ(mode.desc.h_position, 50);
        EXPECT_EQ(mode.desktop, kFactoryDesktop);

        ASSERT_EQ(set_screen_space(0, Y_8_BIT_1152x900, true), Y_OK);
        ASSERT_EQ(set_screen_refresh_rate(0, 75.0f, true), Y_OK);
        ASSERT_EQ(adjust_crt(0, 40, 60, 45, 55, true), Y_OK);
        YScreen().SetDesktopColor(green, true);
        EXPECT_TRUE(std::filesystem::exists(SettingsFile()));
        EXPECT_EQ(std::filesystem::status(SettingsFile()).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
        // A preview after the commit lasts for this session only.
        YScreen().SetDesktopColor(blue, false);
    }
    auto expectCommitted = [&](YRect frame, color_space space) {
        Mode mode = CurrentMode();
        EXPECT_EQ(mode.frame, frame);
        EXPECT_EQ(mode.space, space);
        EXPECT_EQ(mode.refresh, 75.0f);
        EXPECT_EQ(mode.desc.h_position, 40);
        EXPECT_EQ(mode.desc.v_position, 60);
        EXPECT_EQ(mode.desc.h_size, 45);
        EXPECT_EQ(mode.desc.v_size, 55);
        EXPECT_EQ(mode.desktop, green);
    };
    {
        Services services;
        ASSERT_EQ(services.StartDisplay(""), Y_OK);
        expectCommitted(YRect(0, 0, 1151, 899), Y_CMAP8);
    }
    {
        // A mode given at the start is for that session: the settings stay.
        Services services;
        ASSERT_EQ(services.StartDisplay("", DisplayBackend::Headless, {"--screen", "640x480x16"}), Y_OK);
        expectCommitted(YRect(0, 0, 639, 479), Y_RGB16);
    }
    {
        Services services;
        ASSERT_EQ(services.StartDisplay(""), Y_OK);
        expectCommitted(YRect(0, 0, 1151, 899), Y_CMAP8);
    }
}

TEST_F(ScreenModeTest, EachWorkspaceKeepsItsOwnMode)
{
    Services services;
    ASSERT_EQ(services.StartDisplay(""), Y_OK);
    NoticeWindow* everywhere = ShowNoticeWindow("Everywhere", Y_ALL_WORKSPACES);
    activate_workspace(1);
    ASSERT_TRUE(wait_until([&] { return everywhere->Count() == 1; }, 5000000));
    // Workspace 1 starts in the same mode: no screen notice.
    EXPECT_EQ(everywhere->Take(), (std::vector<std::string>{"workspace 1 on 1024x768"}));

    ASSERT_EQ(set_screen_space(0, Y_16_BIT_800x600, true), Y_OK);
    ASSERT_TRUE(wait_until([&] { return everywhere->Count() == 1; }, 5000000));
    EXPECT_EQ(everywhere->Take(), (std::vector<std::string>{"screen 800x600 " + std::to_string(Y_RGB16)}));

    // Switching workspaces switches modes; the workspace notice comes first
    // and finds the screen already in the workspace's mode.
    activate_workspace(0);
    ASSERT_TRUE(wait_until([&] { return everywhere->Count() == 2; }, 5000000));
    EXPECT_EQ(everywhere->Take(), (std::vector<std::string>{"workspace 0 on 1024x768",
                                      "screen 1024x768 " + std::to_string(Y_RGB32)}));
    EXPECT_EQ(CurrentMode().frame, YRect(0, 0, 1023, 767));

    // A window only on workspace 2 hears of neither workspace's mode.
    activate_workspace(2);
    NoticeWindow* third = ShowNoticeWindow("Third only", Y_CURRENT_WORKSPACE);
    activate_workspace(1);
    ASSERT_TRUE(wait_until([&] { return CurrentMode().space == Y_RGB16 && third->Count() == 1; }, 5000000));
    EXPECT_EQ(third->Take(), (std::vector<std::string>{"workspace 2 off 800x600"}));
    EXPECT_EQ(CurrentMode().frame, YRect(0, 0, 799, 599));
    ASSERT_EQ(set_screen_space(0, Y_32_BIT_640x480, false), Y_OK);
    snooze(100000);   // time for a notice that must not come
    EXPECT_EQ(third->Count(), 0u);
    Close(third);
    Close(everywhere);
    services.StopAll();

    // Workspace 1 kept what was committed there, not the session's change.
    Services next;
    ASSERT_EQ(next.StartDisplay(""), Y_OK);
    EXPECT_EQ(CurrentMode().frame, YRect(0, 0, 1023, 767));
    activate_workspace(1);
    Mode mode = CurrentMode();
    EXPECT_EQ(mode.frame, YRect(0, 0, 799, 599));
    EXPECT_EQ(mode.space, Y_RGB16);
}

TEST_F(ScreenModeTest, AWindowLeftOutsideASmallerScreenComesBack)
{
    Services services;
    ASSERT_EQ(services.StartDisplay(""), Y_OK);
    DisplayControl control;
    auto make = [&](const char* title, YRect frame, uint32 workspaces) {
        auto* window = new YWindow(frame, title, Y_TITLED_WINDOW, 0, workspaces);
        window->Show();
        EXPECT_TRUE(wait_until([&] {
            std::vector<WindowInfo> windows;
            control.ListWindows(&windows);
            for (const WindowInfo& info : windows)
                if (info.title == title)
                    return true;
            return false;
        }, 5000000));
        return window;
    };
    YWindow* right = make("Right", YRect(900, 100, 999, 199), Y_CURRENT_WORKSPACE);
    YWindow* low = make("Low", YRect(100, 700, 199, 749), Y_CURRENT_WORKSPACE);
    YWindow* half = make("Half", YRect(500, 100, 899, 199), Y_CURRENT_WORKSPACE);
    YWindow* elsewhere = make("Elsewhere", YRect(900, 100, 999, 199), 1u << 3);
    ASSERT_EQ(set_screen_space(0, Y_32_BIT_640x480, false), Y_OK);
    auto frameOf = [&](YWindow* window) {
        window->Lock();
        YRect frame = window->Frame();
        window->Unlock();
        return frame;
    };
    // Border 1 on each side: the outer frame ends at the screen's edge.
    EXPECT_TRUE(wait_until([&] { return frameOf(right) == YRect(539, 100, 638, 199); }, 5000000)) << frameOf(right).left;
    EXPECT_TRUE(wait_until([&] { return frameOf(low) == YRect(100, 429, 199, 478); }, 5000000)) << frameOf(low).top;
    // Still partly on the screen, or on another workspace: left alone.
    EXPECT_EQ(frameOf(half), YRect(500, 100, 899, 199));
    EXPECT_EQ(frameOf(elsewhere), YRect(900, 100, 999, 199));
    for (YWindow* window : {right, low, half, elsewhere})
        Close(window);
}

// The task bar (a window floating over all) keeps to the top right corner:
// a window the smaller screen would leave under it, or bring back to the
// right edge under it, comes back left of it.
TEST_F(ScreenModeTest, AWindowBroughtBackDoesNotLandUnderTheTaskBar)
{
    Services services;
    ASSERT_EQ(services.StartDisplay(""), Y_OK);
    DisplayControl control;
    auto make = [&](const char* title, YRect frame, window_look look, window_feel feel) {
        auto* window = new YWindow(frame, title, look, feel, 0);
        window->Show();
        EXPECT_EQ(control.WaitForWindow(title, 5000000, nullptr), Y_OK);
        return window;
    };
    auto frameOf = [&](YWindow* window) {
        window->Lock();
        YRect frame = window->Frame();
        window->Unlock();
        return frame;
    };
    // In the top right corner of the 1024 x 768 screen, then lost on the
    // 640 x 480 one, where it comes back to the right edge as the task bar
    // places itself.
    YWindow* bar = make("Bar", YRect(865, 1, 1022, 299), Y_BORDERED_WINDOW_LOOK, Y_FLOATING_ALL_WINDOW_FEEL);
    YWindow* right = make("Right", YRect(900, 100, 999, 199), Y_TITLED_WINDOW_LOOK, Y_NORMAL_WINDOW_FEEL);
    YWindow* under = make("Under", YRect(500, 100, 699, 199), Y_TITLED_WINDOW_LOOK, Y_NORMAL_WINDOW_FEEL);
    YWindow* beside = make("Beside", YRect(400, 100, 599, 199), Y_TITLED_WINDOW_LOOK, Y_NORMAL_WINDOW_FEEL);
    ASSERT_EQ(set_screen_space(0, Y_32_BIT_640x480, false), Y_OK);
    EXPECT_TRUE(wait_until([&] { return frameOf(bar) == YRect(481, 1, 638, 299); }, 5000000)) << frameOf(bar).left;
    // Outer frames (border 1) end just left of the bar's.
    EXPECT_TRUE(wait_until([&] { return frameOf(right) == YRect(379, 100, 478, 199); }, 5000000))
        << frameOf(right).left;
    EXPECT_TRUE(wait_until([&] { return frameOf(under) == YRect(279, 100, 478, 199); }, 5000000))
        << frameOf(under).left;
    // Partly beside the bar: reachable, left alone.
    EXPECT_EQ(frameOf(beside), YRect(400, 100, 599, 199));
    for (YWindow* window : {beside, under, right, bar})
        Close(window);
}

TEST_F(ScreenModeTest, BadRequestsChangeNothing)
{
    Services services;
    ASSERT_EQ(services.StartDisplay(""), Y_OK);
    auto raw = [](std::initializer_list<std::function<void(YMessage&)>> fields) {
        YMessage request(kDsSetScreen);
        request.AddBool("commit", true);
        for (const auto& add : fields)
            add(request);
        return Ask(&request, nullptr);
    };
    const struct {
        const char* name;
        std::function<status_t()> call;
    } cases[] = {
        {"unknown space", [] { return set_screen_space(0, 0x40000000, true); }},
        {"second screen", [] { return set_screen_space(1, Y_8_BIT_640x480, true); }},
        {"refresh too low", [] { return set_screen_refresh_rate(0, 30.0f, true); }},
        {"refresh too high", [] { return set_screen_refresh_rate(0, 500.0f, true); }},
        {"crt beyond 100", [] { return adjust_crt(0, 50, 101, 50, 50, true); }},
        {"space with a bad refresh", [&] {
             return raw({[](YMessage& m) { m.AddUInt32("space", Y_8_BIT_640x480); },
                 [](YMessage& m) { m.AddFloat("refresh", 1.0f); }});
         }},
        {"zero width", [&] {
             return raw({[](YMessage& m) { m.AddInt32("width", 0); }, [](YMessage& m) { m.AddInt32("height", 480); },
                 [](YMessage& m) { m.AddInt32("color_space", Y_RGB32); }});
         }},
        {"colour space of no bitmap", [&] {
             return raw({[](YMessage& m) { m.AddInt32("width", 640); }, [](YMessage& m) { m.AddInt32("height", 480); },
                 [](YMessage& m) { m.AddInt32("color_space", 0x7777); }});
         }},
        {"short crt", [&] {
             return raw({[](YMessage& m) { m.AddData("crt", Y_RAW_TYPE, "\x10\x10", 2); },
                 [](YMessage& m) { m.AddColor("desktop", make_color(1, 2, 3)); }});
         }},
        {"workspace out of range", [&] {
             return raw({[](YMessage& m) { m.AddInt32("activate_workspace", 40); },
                 [](YMessage& m) { m.AddUInt32("space", Y_8_BIT_640x480); }});
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.call(), Y_BAD_VALUE);
        Mode mode = CurrentMode();
        EXPECT_EQ(mode.frame, YRect(0, 0, 1023, 767));
        EXPECT_EQ(mode.space, Y_RGB32);
        EXPECT_EQ(mode.refresh, 60.0f);
        EXPECT_EQ(mode.desc.v_position, 50);
        EXPECT_EQ(mode.desktop, kFactoryDesktop);
        EXPECT_EQ(current_workspace(), 0);
        EXPECT_FALSE(std::filesystem::exists(SettingsFile()));
    }
}

TEST_F(ScreenModeTest, ADamagedSettingsFileStartsInTheDefaultMode)
{
    // A good file first, to damage.
    {
        Services services;
        ASSERT_EQ(services.StartDisplay(""), Y_OK);
        ASSERT_EQ(set_screen_space(0, Y_8_BIT_800x600, true), Y_OK);
    }
    std::string good = read_file(SettingsFile());
    ASSERT_GT(good.size(), 40u);
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"not a message", std::string(300, 'x')},
        {"cut short", good.substr(0, good.size() / 2)},
        {"one byte changed in the header", std::string(1, char(good[0] ^ 0x55)) + good.substr(1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(SettingsFile(), std::ios::binary | std::ios::trunc) << c.bytes;
        Services services;
        ASSERT_EQ(services.StartDisplay(""), Y_OK);
        Mode mode = CurrentMode();
        EXPECT_EQ(mode.frame, YRect(0, 0, 1023, 767));
        EXPECT_EQ(mode.space, Y_RGB32);
        EXPECT_EQ(mode.desktop, kFactoryDesktop);
    }
}

TEST_F(ScreenModeTest, TheLiveWindowFollowsTheMode)
{
    Services services;
    std::string display;
    ASSERT_TRUE(start_live_display(services, "1280x1024x24", "", &display));
    int status = 0;
    std::string screen = run_command("xdpyinfo -display " + display + " | grep dimensions:", &status);
    ASSERT_EQ(status, 0) << screen << " (xdpyinfo comes with x11-utils)";
    EXPECT_NE(screen.find("1280x1024 pixels"), std::string::npos) << screen;
    auto windowSize = [&] {
        std::string info = run_command("xwininfo -display " + display + " -name Verdan");
        auto field = [&](const std::string& name) {
            size_t at = info.find(name + ": ");
            return at == std::string::npos ? std::string("?") : info.substr(at + name.size() + 2,
                info.find('\n', at) - at - name.size() - 2);
        };
        return field("Width") + "x" + field("Height");
    };
    EXPECT_TRUE(wait_until([&] { return windowSize() == "1024x768"; }, 10000000)) << windowSize();

    const struct {
        uint32 space;
        const char* size;
    } modes[] = {{Y_32_BIT_800x600, "800x600"}, {Y_8_BIT_1152x900, "1152x900"}, {Y_16_BIT_640x480, "640x480"}};
    Display* x = XOpenDisplay(display.c_str());
    ASSERT_NE(x, nullptr);
    Window window = find_x_window(x, DefaultRootWindow(x), "Verdan");
    ASSERT_NE(window, 0u);
    DisplayControl control;
    for (const auto& mode : modes) {
        SCOPED_TRACE(mode.size);
        ASSERT_EQ(set_screen_space(0, mode.space, false), Y_OK);
        EXPECT_TRUE(wait_until([&] { return windowSize() == mode.size; }, 10000000)) << windowSize();
        // The window shows the whole screen, in the new size.
        Screenshot shot, photo;
        ASSERT_EQ(control.TakeScreenshot(-1, &shot), Y_OK);
        EXPECT_TRUE(wait_until([&] {
            return photograph_x_window(x, window, &photo) && photo.width == shot.width && shows_screen(photo, shot, 7, 5);
        }, 10000000));
    }
    XCloseDisplay(x);
}

TEST_F(ScreenModeTest, TheLauncherAndDisplayctlSetTheModeForOneBoot)
{
    int status = 0;
    std::string out = run_command(Launcher() + "displayctl screen 2>&1", &status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_TRUE(HasLine(out, "1024x768x32")) << out;

    out = run_command(Launcher() + "--screen 800x600x16 displayctl screen 2>&1", &status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_TRUE(HasLine(out, "800x600x16")) << out;
    out = run_command(Launcher() + "--screen 1280x1024 displayctl screen 2>&1", &status);
    EXPECT_TRUE(HasLine(out, "1280x1024x32")) << out;

    // displayctl changes the mode for the session; without bits the depth
    // stays.
    out = run_command(Launcher() + "sh -c 'displayctl screen 640x480x8 && displayctl screen && displayctl screen "
        "1152x900 && displayctl screen' 2>&1", &status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_TRUE(HasLine(out, "640x480x8")) << out;
    EXPECT_TRUE(HasLine(out, "1152x900x8")) << out;

    // A program's committed mode is the next boot's; --screen overrides it
    // for its boot only.
    out = run_command(Launcher() + bin_path("screen_keep_app") + " 0x10000 2>&1", &status);
    EXPECT_EQ(status, 0) << out;
    out = run_command(Launcher() + "displayctl screen 2>&1", &status);
    EXPECT_TRUE(HasLine(out, "1152x900x16")) << out;
    out = run_command(Launcher() + "--screen 800x600 displayctl screen 2>&1", &status);
    EXPECT_TRUE(HasLine(out, "800x600x32")) << out;
    out = run_command(Launcher() + "displayctl screen 2>&1", &status);
    EXPECT_TRUE(HasLine(out, "1152x900x16")) << out;
}

TEST_F(ScreenModeTest, ALauncherJoiningARunningMachineLeavesItsScreen)
{
    // The first launcher boots the machine and holds it until told (a
    // minute at most, should the test fail before).
    std::string release = root_path() + "/release";
    int status = 0;
    std::string first = root_path() + "/first.log";
    std::string pid = root_path() + "/first.pid";
    run_command("(" + Launcher() + "sh -c 'displayctl screen 640x480x8 && echo ready && i=0 && while [ ! -e \"" + release
        + "\" ] && [ $i -lt 600 ]; do sleep 0.1; i=$((i + 1)); done' > '" + first + "' 2>&1 & echo $! > '" + pid + "')", &status);
    ASSERT_TRUE(wait_for_line(first, "ready", 20000000)) << read_file(first);
    std::string out = run_command(Launcher() + "--screen 800x600 displayctl screen 2>&1", &status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_TRUE(HasLine(out, "verdan: the machine runs already; its screen stays as it is")) << out;
    EXPECT_TRUE(HasLine(out, "640x480x8")) << out;
    std::ofstream(release).put('\n');
    // The first launcher then stops its machine and ends.
    EXPECT_TRUE(wait_until([&] { return run_command("kill -0 $(cat '" + pid + "') 2>&1", &status), status != 0; },
        20000000));
    EXPECT_EQ(read_file(first), "ready\n");
}

TEST_F(ScreenModeTest, ModesThatAreNotModesAreRefused)
{
    const char* bad[] = {"12", "800x", "x600", "0x600", "800x600x7", "800x600x32x1", "9000x600", "800X600",
        "800x600x", "-800x600", "0800x600"};
    for (const char* mode : bad) {
        SCOPED_TRACE(mode);
        int status = 0;
        std::string out = run_command(Launcher() + "--screen '" + mode + "' displayctl screen 2>&1", &status);
        EXPECT_EQ(status, 2) << out;
        EXPECT_NE(out.find("verdan: --screen " + std::string(mode) + ": not a mode"), std::string::npos) << out;
        EXPECT_FALSE(std::filesystem::exists(MachineRoot() + "/boot")) << "booted for " << mode;
    }
    int status = 0;
    std::string out = run_command(Launcher() + "sh -c 'displayctl screen 800x; echo status $?; displayctl "
        "screen 99999x2; echo status $?; displayctl screen; echo status $?' 2>&1", &status);
    EXPECT_NE(out.find("displayctl: 800x: not a mode"), std::string::npos) << out;
    EXPECT_NE(out.find("displayctl: 99999x2: not a mode"), std::string::npos) << out;
    EXPECT_TRUE(HasLine(out, "status 2")) << out;
    EXPECT_TRUE(HasLine(out, "1024x768x32")) << out;
    EXPECT_TRUE(HasLine(out, "status 0")) << out;
}
