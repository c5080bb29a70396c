// The display server with real clients: two windows in two teams get the
// clicks and keys the control tool sends, draw, and show on the headless
// screen as in the golden image.

#include "DisplayControl.h"
#include "DisplayLaunch.h"
#include "InterfaceDefs.h"
#include "YMessage.h"
#include "YMessenger.h"
#include "AppDefs.h"
#include "DisplayLink.h"
#include "DisplayProtocol.h"
#include "PrivateDisplayTest.h"

#include <ground/Kernel.h>
#include <ground/SystemTeams.h>

#include <gtest/gtest.h>
#include <testing/KernelObjects.h>
#include <png.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using namespace yeb::display;

namespace {

bool ReadPNG(const char* path, Screenshot* shot)
{
    FILE* file = fopen(path, "rb");
    if (file == nullptr)
        return false;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        fclose(file);
        return false;
    }
    png_init_io(png, file);
    png_read_info(png, info);
    if (png_get_color_type(png, info) != PNG_COLOR_TYPE_RGB || png_get_bit_depth(png, info) != 8) {
        png_destroy_read_struct(&png, &info, nullptr);
        fclose(file);
        return false;
    }
    shot->width = png_get_image_width(png, info);
    shot->height = png_get_image_height(png, info);
    shot->pixels.assign(size_t(shot->width) * shot->height * 4, 255);
    std::vector<uint8> row(size_t(shot->width) * 3);
    for (int32 y = 0; y < shot->height; y++) {
        png_read_row(png, row.data(), nullptr);
        for (int32 x = 0; x < shot->width; x++) {
            uint8* out = shot->pixels.data() + (size_t(y) * shot->width + x) * 4;
            out[0] = row[x * 3 + 2];
            out[1] = row[x * 3 + 1];
            out[2] = row[x * 3];
        }
    }
    png_destroy_read_struct(&png, &info, nullptr);
    fclose(file);
    return true;
}

// Compares with a golden image in tests/data; VERDAN_UPDATE_GOLDEN=1 writes
// it instead (look at it before checking it in).
void ExpectGolden(const Screenshot& shot, const char* name)
{
    std::string path = std::string(TEST_DATA_DIR) + "/" + name;
    if (getenv("VERDAN_UPDATE_GOLDEN") != nullptr) {
        ASSERT_EQ(DisplayControl::WritePNG(shot, path.c_str()), Y_OK);
        return;
    }
    Screenshot golden;
    ASSERT_TRUE(ReadPNG(path.c_str(), &golden)) << "cannot read " << path;
    ASSERT_EQ(golden.width, shot.width);
    ASSERT_EQ(golden.height, shot.height);
    int32 differing = 0;
    for (size_t i = 0; i < golden.pixels.size(); i += 4) {
        if (memcmp(&golden.pixels[i], &shot.pixels[i], 3) != 0)
            differing++;
    }
    if (differing != 0) {
        std::string actual = std::string(VERDAN_BINARY_DIR) + "/" + name;
        DisplayControl::WritePNG(shot, actual.c_str());
        FAIL() << differing << " pixels differ from " << path << "; the screen is in " << actual;
    }
}

bool MatchesGolden(const Screenshot& shot, const char* name)
{
    Screenshot golden;
    std::string path = std::string(TEST_DATA_DIR) + "/" + name;
    return ReadPNG(path.c_str(), &golden) && golden.width == shot.width && golden.height == shot.height
        && [&] {
               for (size_t i = 0; i < golden.pixels.size(); i += 4) {
                   if (memcmp(&golden.pixels[i], &shot.pixels[i], 3) != 0)
                       return false;
               }
               return true;
           }();
}

class DisplayServerTest : public PrivateDisplayTest<> {
protected:
    void SetUp() override
    {
        unsetenv("DISPLAY");
        StartDisplay("--size", "480x320");
        ASSERT_GE(fServer, 0);
    }

    // The applications end before the server stops.
    void TearDown() override
    {
        for (team_id team : fApps) {
            kill_team(team);
            status_t exitValue;
            wait_for_thread(team, &exitValue);
        }
        PrivateDisplayTest<>::TearDown();
    }

    std::string StartApp(const char* title, int x, int y)
    {
        std::string app = std::string(VERDAN_BINARY_DIR) + "/bin/display_event_app";
        std::string log = fRoot + "/" + title + ".log";
        std::string xs = std::to_string(x), ys = std::to_string(y);
        const char* argv[] = {app.c_str(), log.c_str(), title, xs.c_str(), ys.c_str(), nullptr};
        thread_id team = load_image(5, argv, nullptr);
        EXPECT_GE(team, 0);
        if (team >= 0) {
            resume_thread(team);
            fApps.push_back(team);
        }
        return log;
    }

    std::vector<team_id> fApps;
};

TEST_F(DisplayServerTest, TwoWindowsInTwoTeamsGetClicksKeysAndDraw)
{
    std::string logA = StartApp("Alpha", 20, 40);
    std::string logB = StartApp("Beta", 250, 150);
    WindowInfo alpha, beta;
    ASSERT_EQ(fControl.WaitForWindow("Alpha", 5000000, &alpha), Y_OK);
    ASSERT_EQ(fControl.WaitForWindow("Beta", 5000000, &beta), Y_OK);
    EXPECT_NE(alpha.team, beta.team);
    EXPECT_EQ(alpha.frame, YRect(20, 40, 219, 139));
    ASSERT_TRUE(WaitForLine(logA, "Draw left 0,0,99,99"));
    ASSERT_TRUE(WaitForLine(logB, "Draw right 0,0,99,99"));

    // The first click on Alpha only activates it; then a double click on
    // its left view, whose second click counts two.
    ASSERT_EQ(fControl.Click(YPoint(30, 50)), Y_OK);
    EXPECT_TRUE(WaitForLine(logA, "WindowActivated 1"));
    ASSERT_EQ(fControl.Click(YPoint(30, 50), Y_PRIMARY_MOUSE_BUTTON, 2), Y_OK);
    EXPECT_TRUE(WaitForLine(logA, "MouseDown left clicks=1 buttons=1 where=10,10"));
    EXPECT_TRUE(WaitForLine(logA, "MouseDown left clicks=2 buttons=1 where=10,10"));

    // One click activates Beta, the next reaches its right view.
    ASSERT_EQ(fControl.Click(YPoint(400, 200), Y_SECONDARY_MOUSE_BUTTON), Y_OK);
    EXPECT_TRUE(WaitForLine(logA, "WindowActivated 0"));
    ASSERT_EQ(fControl.Click(YPoint(400, 200), Y_SECONDARY_MOUSE_BUTTON), Y_OK);
    EXPECT_TRUE(WaitForLine(logB, "MouseDown right clicks=1 buttons=2 where=50,50"));
    EXPECT_TRUE(WaitForLine(logA, "WindowActivated 0"));
    ASSERT_EQ(fControl.Type("Hi!"), Y_OK);
    EXPECT_TRUE(WaitForLine(logB, "KeyDown right bytes=48 key=0x41 modifiers=0x101"));
    EXPECT_TRUE(WaitForLine(logB, "KeyDown right bytes=69 key=0x2e modifiers=0x0"));
    EXPECT_TRUE(WaitForLine(logB, "KeyDown right bytes=21 key=0x12 modifiers=0x101"));
    // A key with Control held types the control character.
    ASSERT_EQ(fControl.PressKey(0x3c, Y_CONTROL_KEY), Y_OK);
    EXPECT_TRUE(WaitForLine(logB, "KeyDown right bytes=01 key=0x3c modifiers=0x1004"));
    // Nothing of that went to Alpha.
    EXPECT_EQ(ReadFile(logA).find("KeyDown"), std::string::npos);

    // The typed text is drawn; wait for that redraw before the screenshot.
    EXPECT_TRUE(WaitForLine(logB, "Draw right 0,0,99,99"));
    std::vector<WindowInfo> windows;
    ASSERT_EQ(fControl.ListWindows(&windows), Y_OK);
    ASSERT_EQ(windows.size(), 2u);
    EXPECT_EQ(windows[0].title, "Beta");
    EXPECT_TRUE(windows[0].active);

    std::vector<ViewInfo> views;
    std::string focus;
    ASSERT_EQ(fControl.ListViews(windows[0], &views, &focus), Y_OK);
    ASSERT_EQ(views.size(), 2u);
    EXPECT_EQ(views[0].name, "left");
    EXPECT_EQ(views[1].frame, YRect(100, 0, 199, 99));
    EXPECT_EQ(focus, "right");

    // The last redraw reaches the screen shortly after its Draw.
    Screenshot shot;
    bigtime_t deadline = system_time() + 3000000;
    do {
        ASSERT_EQ(fControl.TakeScreenshot(-1, &shot), Y_OK);
    } while (getenv("VERDAN_UPDATE_GOLDEN") == nullptr && !MatchesGolden(shot, "two_windows.png")
        && system_time() < deadline && snooze(20000) == Y_OK);
    ExpectGolden(shot, "two_windows.png");
}

// The text of the keys a log shows, in order.
std::string TypedIn(const std::string& log)
{
    std::string typed;
    std::string text = ReadFile(log);
    for (size_t at = 0; (at = text.find("KeyDown ", at)) != std::string::npos; at++) {
        size_t bytes = text.find("bytes=", at);
        if (bytes == std::string::npos)
            break;
        for (size_t i = bytes + 6; i + 1 < text.size() && isxdigit(text[i]) && isxdigit(text[i + 1]); i += 2)
            typed += char(std::stoi(text.substr(i, 2), nullptr, 16));
    }
    return typed;
}

// A window of a team that is stopped takes nothing: its keys wait in the
// server, and reach it in order when it goes on; a sync with the window
// answers after them.
TEST_F(DisplayServerTest, KeysWaitForAStoppedWindowAndSyncComesAfterThem)
{
    std::string log = StartApp("Alpha", 20, 40);
    WindowInfo alpha;
    ASSERT_EQ(fControl.WaitForWindow("Alpha", 5000000, &alpha), Y_OK);
    ASSERT_TRUE(WaitForLine(log, "WindowActivated 1"));
    // A click gives the left view the focus.
    ASSERT_EQ(fControl.Click(YPoint(30, 50)), Y_OK);
    ASSERT_TRUE(WaitForLine(log, "MouseDown left clicks=1 buttons=1 where=10,10"));
    std::string text;
    for (int i = 0; i < 150; i++)
        text += "abcdefghijklmnopqrstuvwxyz0123456789"[i % 36];
    ASSERT_EQ(send_signal(alpha.team, Y_SIGSTOP), Y_OK);
    status_t typed = fControl.Type(text.c_str());
    ASSERT_EQ(send_signal(alpha.team, Y_SIGCONT), Y_OK);
    ASSERT_EQ(typed, Y_OK);
    ASSERT_EQ(fControl.Sync(alpha, 30000000), Y_OK);
    EXPECT_EQ(TypedIn(log), text);
}

TEST_F(DisplayServerTest, MalformedRequestsGetErrors)
{
    struct Case {
        const char* what;
        YMessage request;
    };
    std::vector<Case> cases;
    cases.push_back({"create without frame", YMessage(kDsCreateWindow)});
    cases.push_back({"update of no window", YMessage(kDsUpdate)});
    YMessage key(kDsInjectKey);
    key.AddInt32("key", 300);
    cases.push_back({"key code out of range", key});
    YMessage shot(kDsScreenshot);
    shot.AddInt32("area", 123456);
    cases.push_back({"screenshot into no area", shot});
    cases.push_back({"unknown request", YMessage('what')});
    YMessage refresh(kDsSetScreen);
    refresh.AddFloat("refresh", 500);
    cases.push_back({"refresh out of range", refresh});
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Ask(&c.request, nullptr), Y_BAD_VALUE);
    }
    // The server still serves.
    EXPECT_EQ(fControl.Check(), Y_OK);
    std::vector<WindowInfo> windows;
    EXPECT_EQ(fControl.ListWindows(&windows), Y_OK);
}

// Pixels in an area of this team, for windows made with the protocol's own
// requests (no kit window): `width` x `height` at 4 bytes a pixel.
area_id MakePixels(int32 width, int32 height)
{
    void* address = nullptr;
    size_t size = (size_t(width) * 4 * height + 4095) & ~size_t(4095);
    return create_area("raw pixels", &address, Y_ANY_ADDRESS, size, Y_NO_LOCK, Y_READ_AREA | Y_WRITE_AREA);
}

// A create request of this team for a window at `frame` that gets its
// notices at `port`, without a buffer.
YMessage RawCreate(YRect frame, port_id port)
{
    YMessage create(kDsCreateWindow);
    create.AddRect("frame", frame);
    create.AddInt32("team", current_team());
    create.AddInt32("port", port);
    create.AddInt32("token", 0);
    return create;
}

// The title is the one field of a window that a create request may leave
// out and the server read all the same: a window created without one is
// untitled, where it stopped the server.
TEST_F(DisplayServerTest, AWindowCreatedWithoutATitleIsUntitled)
{
    port_id port = create_port(10, "raw window");
    ASSERT_GE(port, 0);
    YMessage create = RawCreate(YRect(10, 10, 49, 39), port), reply;
    ASSERT_EQ(Ask(&create, &reply), Y_OK);
    int32 id = reply.GetInt32("window", -1);
    std::vector<WindowInfo> windows;
    ASSERT_EQ(fControl.ListWindows(&windows), Y_OK);
    auto it = std::find_if(windows.begin(), windows.end(), [&](const WindowInfo& w) { return w.id == id; });
    ASSERT_NE(it, windows.end());
    EXPECT_EQ(it->title, "");
    delete_port(port);
}

// A window resized twice in a row may have dropped the first new buffer
// before the server mapped it: until the next buffer comes the server has
// none for the window, and a drawing sent meanwhile is dropped, its
// semaphore released. That is no bad request, which the log tells of as it
// tells of a malformed drawing.
TEST_F(DisplayServerTest, ADrawingBetweenBuffersIsNoBadRequest)
{
    port_id port = create_port(10, "raw window");
    area_id first = MakePixels(40, 30), bitmap = MakePixels(40, 30), gone = MakePixels(80, 60),
            next = MakePixels(80, 60);
    ASSERT_GE(port, 0);
    ASSERT_GE(std::min({first, bitmap, gone, next}), 0);
    ASSERT_EQ(delete_area(gone), Y_OK);
    YMessage create = RawCreate(YRect(10, 10, 49, 39), port), reply;
    create.AddString("title", "Raw");
    create.AddInt32("area", first);
    create.AddInt32("bpr", 160);
    ASSERT_EQ(Ask(&create, &reply), Y_OK);
    int32 window = reply.GetInt32("window", -1);
    auto resize = [&](area_id area) {
        YMessage set(kDsSetWindow);
        set.AddInt32("window", window);
        set.AddRect("frame", YRect(10, 10, 89, 69));
        set.AddInt32("area", area);
        set.AddInt32("bpr", 320);
        return Ask(&set, nullptr);
    };
    sem_id done = create_sem(0, "drawn");
    auto draw = [&](bool whole) {
        YMessage request(kDsDrawBitmap);
        request.AddInt32("window", window);
        if (whole)
            request.AddInt32("bitmap", bitmap);
        request.AddInt32("bpr", 160);
        request.AddInt32("width", 40);
        request.AddInt32("height", 30);
        request.AddInt32("space", Y_RGB32);
        request.AddInt32("done", done);
        request.AddRect("rect", YRect(0, 0, 39, 29));
        request.AddPoint("from", YPoint(0, 0));
        ASSERT_EQ(Tell(&request), Y_OK);
        EXPECT_EQ(acquire_sem_etc(done, 1, Y_RELATIVE_TIMEOUT, 5000000), Y_OK);
    };
    EXPECT_EQ(resize(gone), Y_OK);
    draw(true);
    EXPECT_EQ(resize(next), Y_OK);
    draw(false);
    // Requests are served in order: once the malformed one is logged, the
    // one before would have been.
    const std::string log = server_log_path("Paneward");
    const std::string said
        = "display server: a bitmap for window " + std::to_string(window) + " was not drawn (bad request)";
    ASSERT_TRUE(WaitForLine(log, said));
    std::string text = ReadFile(log);
    size_t count = 0;
    for (size_t at = text.find(said); at != std::string::npos; at = text.find(said, at + 1))
        count++;
    EXPECT_EQ(count, 1u) << text;
    delete_sem(done);
    for (area_id area : {first, bitmap, next})
        delete_area(area);
    delete_port(port);
}

// After displayctl quit no application is left waiting for the screen.
TEST_F(DisplayServerTest, QuittingTheServerLetsItsApplicationsEnd)
{
    std::string logA = StartApp("Alpha", 20, 40);
    std::string logB = StartApp("Beta", 250, 150);
    WindowInfo info;
    ASSERT_EQ(fControl.WaitForWindow("Alpha", 5000000, &info), Y_OK);
    ASSERT_EQ(fControl.WaitForWindow("Beta", 5000000, &info), Y_OK);
    ASSERT_EQ(fControl.QuitServer(), Y_OK);
    auto ends = [](team_id team) {
        team_info info;
        for (int i = 0; i < 1500 && get_team_info(team, &info) == Y_OK; i++)
            snooze(20000);
        return get_team_info(team, &info) != Y_OK;
    };
    for (team_id team : fApps)
        EXPECT_TRUE(ends(team)) << "an application still waits after the server quit";
    EXPECT_TRUE(ends(fServer));
    EXPECT_TRUE(WaitForLine(logA, "Quit"));
    EXPECT_TRUE(WaitForLine(logB, "Quit"));
}

// A team that ends without deleting its windows (killed, crashed) leaves
// nothing behind, though nobody lists the windows: they go from the screen,
// and the server lets go of their buffers' areas.
TEST_F(DisplayServerTest, WindowsOfKilledTeamsGoWithoutBeingAskedFor)
{
    using verdan_test::team_objects;
    auto holds = [](const std::function<bool()>& condition) {
        bigtime_t deadline = system_time() + 5000000;
        while (!condition()) {
            if (system_time() > deadline)
                return false;
            snooze(20000);
        }
        return true;
    };
    Screenshot empty;
    ASSERT_EQ(fControl.TakeScreenshot(-1, &empty), Y_OK);
    const verdan_test::TeamObjects before = team_objects(fServer);
    for (int round = 0; round < 10; round++) {
        SCOPED_TRACE(round);
        std::string log = StartApp("Killed", 20 + 10 * round, 40);
        ASSERT_EQ(fControl.WaitForWindow("Killed", 5000000, nullptr), Y_OK);
        ASSERT_TRUE(WaitForLine(log, "Draw left 0,0,99,99"));
        team_id team = fApps.back();
        fApps.pop_back();
        kill_team(team);
        status_t exitValue;
        wait_for_thread(team, &exitValue);
    }
    EXPECT_TRUE(holds([&] { return team_objects(fServer) == before; }))
        << "before: " << before << "; now: " << team_objects(fServer);
    EXPECT_TRUE(holds([&] {
        Screenshot shot;
        return fControl.TakeScreenshot(-1, &shot) == Y_OK && shot.pixels == empty.pixels;
    })) << "a killed team's window still shows";
    std::vector<WindowInfo> windows;
    ASSERT_EQ(fControl.ListWindows(&windows), Y_OK);
    EXPECT_TRUE(windows.empty());
}

TEST_F(DisplayServerTest, SecondServerIsRefused)
{
    std::string server = std::string(VERDAN_BINARY_DIR) + "/bin/display_server";
    std::string command = "'" + server + "' --headless 2>/dev/null";
    int status = system(command.c_str());
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    // start_display_server keeps the one that runs.
    team_id team = 0;
    EXPECT_EQ(start_display_server(server.c_str(), DisplayBackend::Headless, &team), Y_OK);
    EXPECT_EQ(team, -1);
}

}   // namespace

namespace {

TEST(DisplayLaunchTest, AutomaticBackendFollowsDisplay)
{
    // The program's one root (the server tests before ran in it too).
    const std::string& root = private_display_root();
    ASSERT_FALSE(root.empty());
    setenv("VERDAN_ROOT", root.c_str(), 1);
    std::string server = std::string(VERDAN_BINARY_DIR) + "/bin/display_server";
    // A display that cannot be opened: the server gives up, and says so.
    setenv("DISPLAY", ":999", 1);
    team_id team = 0;
    EXPECT_EQ(start_display_server(server.c_str(), DisplayBackend::Automatic, &team), Y_LAUNCH_FAILED);
    EXPECT_EQ(team, -1);
    EXPECT_LT(start_display_server("/nonexistent/display_server", DisplayBackend::Headless, &team), 0);
    // Without DISPLAY the screen is headless.
    unsetenv("DISPLAY");
    ASSERT_EQ(start_display_server(server.c_str(), DisplayBackend::Automatic, &team), Y_OK);
    EXPECT_GE(team, 0);
    DisplayControl control;
    EXPECT_EQ(control.Check(), Y_OK);
    Screenshot shot;
    ASSERT_EQ(control.TakeScreenshot(-1, &shot), Y_OK);
    // In the default mode: no test of this program keeps a mode in the
    // root's settings.
    EXPECT_EQ(shot.width, 1024);
    EXPECT_EQ(shot.height, 768);
    EXPECT_EQ(stop_display_server(team), Y_OK);
    EXPECT_NE(control.Check(), Y_OK);
}

}   // namespace

namespace {

bool WaitFor(const std::function<bool()>& condition)
{
    for (bigtime_t deadline = system_time() + 30000000; system_time() < deadline; snooze(10000))
        if (condition())
            return true;
    return false;
}

// Without a server the kit believes for a short while that there is none,
// then looks again: a server another team starts is found; a program that
// starts one itself finds it at once, however recently it found none.
TEST(DisplayLaunchTest, AMissingServerIsLookedForAgain)
{
    // The program's one root (the server tests before ran in it too).
    const std::string& root = private_display_root();
    ASSERT_FALSE(root.empty());
    setenv("VERDAN_ROOT", root.c_str(), 1);
    unsetenv("DISPLAY");
    const std::string server = std::string(VERDAN_BINARY_DIR) + "/bin/display_server";
    DisplayControl control;
    EXPECT_NE(control.Check(), Y_OK);
    EXPECT_NE(control.Check(), Y_OK);

    const char* argv[] = {server.c_str(), "--headless", nullptr};
    thread_id other = load_image(2, argv, const_cast<const char**>(environ));
    ASSERT_GE(other, 0);
    ASSERT_EQ(resume_thread(other), Y_OK);
    EXPECT_TRUE(WaitFor([] { return find_port(kDisplayPortName) >= 0; }));
    EXPECT_TRUE(WaitFor([&] { return control.Check() == Y_OK; }));
    EXPECT_EQ(stop_display_server(other), Y_OK);
    EXPECT_NE(control.Check(), Y_OK);

    team_id team = -1;
    ASSERT_EQ(start_display_server(server.c_str(), DisplayBackend::Headless, &team), Y_OK);
    EXPECT_EQ(control.Check(), Y_OK);
    EXPECT_EQ(stop_display_server(team), Y_OK);
}

}   // namespace
