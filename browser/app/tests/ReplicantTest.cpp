// The browser's page area as a replicant: its dragger dropped on the task
// bar's shelf rebuilds the area in the task bar's team from the browser's
// library in the replicant add-on folder; there it reads and lays out its
// page by itself and answers the dragger's about request after Lumbra quit.

#include <gtest/gtest.h>

#include <ground/Kernel.h>
#include <testing/Alerts.h>
#include <testing/ProgramTest.h>
#include <testing/Screenshots.h>
#include <testing/ViewClicks.h>
#include <testing/TestRoot.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "DisplayControl.h"
#include "Install.h"
#include "InterfaceDefs.h"
#include <testing/Nginx.h>
#include "TestMovie.h"

// Last: Xlib's macros clash with the kit's names.
#include <testing/XWindows.h>

using namespace verdan_test;
using namespace yeb::display;
namespace fs = std::filesystem;

namespace {

constexpr bigtime_t kWait = 60000000;
constexpr const char kSignature[] = "application/x-vnd.Yeb-LMBR";

// The link stands on the page's first line, within the shelf's height.
// A page with a field: the field is a control of the page's own making.
const char kIndex[] = "<HTML><HEAD><TITLE>Shelf Page</TITLE></HEAD><BODY><A HREF=\"second.html\">Second</A>"
                      "<FORM ACTION=\"/\"><INPUT NAME=\"q\" VALUE=\"on the shelf\"></FORM></BODY></HTML>";
// Links on every line, the field after them.
const std::string kLinks = [] {
    std::string page = "<HTML><HEAD><TITLE>Shelf Page</TITLE></HEAD><BODY>";
    for (int line = 0; line < 20; line++)
        page += "<A HREF=\"second.html\">Second</A><BR>";
    return page + "<FORM ACTION=\"/\"><INPUT NAME=\"q\" VALUE=\"on the shelf\"></FORM></BODY></HTML>";
}();
// Lumbra's settings with the window's frame last.
std::string Settings(const YRect& frame)
{
    char line[128];
    snprintf(line, sizeof(line), "%f %f %f %f", frame.left, frame.top, frame.right, frame.bottom);
    return std::string("1\n(null)\n0\n(null) 0\n(null) 0\n12 12\nDejaVu Serif\n16 12\nDejaVu Sans Mono\n"
                       "11 12\nDejaVu Sans\n16 12\nDejaVu Sans Mono\n")
        + line;
}
const char kSecond[] = "<HTML><HEAD><TITLE>Second Page</TITLE></HEAD><BODY><FORM ACTION=\"/\">"
                       "<INPUT NAME=\"q\" VALUE=\"second page\"></FORM></BODY></HTML>";

class ReplicantTest : public ProgramTest<NetServerSuite> {
protected:
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(fNginx.Start(root_path() + "/www-" + testing::UnitTest::GetInstance()->current_test_info()->name(),
            "", &error))
            << error;
        std::ofstream(fNginx.Www() + "/index.html") << kIndex;
        std::ofstream(fNginx.Www() + "/second.html") << kSecond;
    }
    std::vector<ViewInfo> Views(const WindowInfo& window)
    {
        std::vector<ViewInfo> views;
        fControl.ListViews(window, &views, nullptr, DisplayControl::kWholeTexts);
        return views;
    }
    // Whether a field of the page's own making shows `text`.
    bool ShowsField(const WindowInfo& window, const std::string& text)
    {
        for (const ViewInfo& view : Views(window))
            if (view.className == "MonoText" && view.text == text)
                return true;
        return false;
    }
    bool FindView(const WindowInfo& window, const char* name, ViewInfo* found)
    {
        for (const ViewInfo& view : Views(window))
            if (view.name == name) {
                *found = view;
                return true;
            }
        return false;
    }

    // Lumbra on the page, the task bar beside it (or, with fOwnHost, the
    // host program's window below it), and the page area's dragger dropped
    // on the shelf: the area's url field shows the page there.
    // `page` is the index page, `frame` Lumbra's window, `dropY` where on
    // the task bar (or the host's window) the dragger goes.
    void DropOnShelf(WindowInfo* bar, WindowInfo* window, team_id* browser, const std::string& page = kIndex,
        const YRect& frame = YRect(90, 32, 702, 600), float dropY = 19 + 4)
    {
        std::ofstream(fNginx.Www() + "/index.html") << page;
        std::string settings = system_path("/boot/home/config/settings/Lumbra");
        fs::create_directories(settings);
        std::ofstream(settings + "/settings") << Settings(frame);
        std::vector<InstallEntry> entries = read_install_manifest(std::string(VERDAN_BINARY_DIR) + "/install-manifest.txt");
        install_entries(entries);
        std::string library = system_path("/boot/verdan/system/add-ons/Replicants/liblumbra.so");
        ASSERT_TRUE(fs::is_regular_file(fs::symlink_status(library))) << library;
        if (fLive)
            ASSERT_TRUE(start_live_display(fServices, "1024x768x24", "1024x768", &fXDisplay));
        else
            ASSERT_EQ(Y_OK, fServices.StartDisplay("1024x768"));
        ASSERT_EQ(Y_OK, fServices.StartRegistrar());
        std::vector<InstallEntry> lumbra;
        for (const InstallEntry& entry : entries)
            if (entry.signature == kSignature)
                lumbra.push_back(entry);
        ASSERT_EQ(2u, lumbra.size());
        type_installed_entries(lumbra);
        if (fOwnHost) {
            fHost = Start(bin_path("lumbra_replicant_host"), {root_path() + "/host.shelf", "40", "300", "900", "440"});
            ASSERT_EQ(Y_OK, fControl.WaitForWindow("Replicant Host", kWait, bar));
        } else {
            Start(bin_path("TaskBar"));
            ASSERT_EQ(Y_OK, fControl.WaitForWindow("Task Bar", kWait, bar));
        }
        const std::string start = fStartURL.empty() ? fNginx.URL("/index.html") : fStartURL;
        *browser = Start(bin_path("Lumbra"), {start});
        ASSERT_EQ(Y_OK, fControl.WaitForWindow(fStartURL.empty() ? "Shelf Page" : "Lumbra", kWait, window));
        ASSERT_EQ(Y_OK, fControl.Sync(*window));
        ViewInfo dragger;
        ASSERT_TRUE(FindView(*window, "_dragger_", &dragger));
        const YPoint handle = window->frame.LeftTop() + YPoint(dragger.frame.left + 3, dragger.frame.top + 6);
        ASSERT_EQ(Y_OK, fControl.Drag(handle, bar->frame.LeftTop() + YPoint(10, dropY)));
        ViewInfo url;
        ASSERT_TRUE(wait_until([&] { return FindView(*bar, "url", &url) && url.text == start; }, kWait))
            << url.text;
    }

    // The pixels of `name` in the window's settled picture, row by row.
    std::vector<uint32> Pixels(const WindowInfo& window, const char* name, YRect* frame)
    {
        ViewInfo view;
        std::vector<uint32> pixels;
        if (!FindView(window, name, &view))
            return pixels;
        *frame = view.frame;
        std::unique_ptr<YBitmap> content = content_bitmap(settled_screenshot(fControl, window.id, kWait), window);
        if (!content || !content->Bounds().Contains(view.frame))
            return pixels;
        for (int32 y = int32(view.frame.top); y <= int32(view.frame.bottom); y++) {
            const auto* row = reinterpret_cast<const uint32*>(content->RowAt(y));
            pixels.insert(pixels.end(), row + int32(view.frame.left), row + int32(view.frame.right) + 1);
        }
        return pixels;
    }

    // Lumbra, its last window closed, quits by itself once another
    // application's window takes the focus; while none does, it waits to be
    // sent to the back, and the roster asks it to quit instead. The roster's
    // ask fails when Lumbra has just quit by itself, so only its end counts.
    void QuitBrowser(team_id browser)
    {
        int status = -1;
        std::string output = run_command(bin_path("rosterctl") + " quit " + kSignature + " 2>&1", &status);
        ASSERT_EQ(Y_OK, wait_team(browser, kWait)) << output;
    }

    Nginx fNginx;
    // The page Lumbra starts on; empty for the server's index page.
    std::string fStartURL;
    bool fOwnHost = false;
    // On a live display under Xvfb (its X display name).
    bool fLive = false;
    std::string fXDisplay;
    team_id fHost = -1;
};

} // namespace

TEST_F(ReplicantTest, DroppedOnTheShelfTheAreaShowsItsPageAfterLumbraQuits)
{
    WindowInfo bar, window;
    team_id browser = -1;
    ASSERT_NO_FATAL_FAILURE(DropOnShelf(&bar, &window, &browser));
    ViewInfo url, dragger;
    // The whole area came: strip, page view, status strip, both handles.
    for (const char* name : {"URLView", "HTMLView", "Progress", "_dragger_", "resizer"}) {
        ViewInfo view;
        EXPECT_TRUE(FindView(bar, name, &view)) << name;
        EXPECT_FALSE(view.hidden) << name;
    }

    // Lumbra goes; the area stays on the shelf and browses by itself.
    ASSERT_EQ(Y_OK, fControl.Close(window));
    ASSERT_NO_FATAL_FAILURE(QuitBrowser(browser));
    ASSERT_EQ(Y_OK, fControl.Sync(bar));
    // The page was read and laid out again in the task bar's team: its
    // field is a control there (an archived page view holds no children).
    EXPECT_TRUE(wait_until([&] {
        for (const ViewInfo& view : Views(bar))
            if (view.className == "MonoText" && view.text == "on the shelf")
                return true;
        return false;
    }, kWait));
    EXPECT_TRUE(FindView(bar, "url", &url));
    EXPECT_EQ(fNginx.URL("/index.html"), url.text);

    // The dragger's menu asks the area about itself.
    ASSERT_TRUE(FindView(bar, "_dragger_", &dragger));
    ASSERT_EQ(Y_OK, fControl.Click(bar.frame.LeftTop() + YPoint(dragger.frame.left + 3, 25), Y_SECONDARY_MOUSE_BUTTON));
    WindowInfo menu;
    ASSERT_EQ(Y_OK, fControl.WaitForWindow("replicant", kWait, &menu));
    ASSERT_EQ(Y_OK, fControl.Sync(menu));
    bool chosen = false;
    for (const ViewInfo& view : Views(menu))
        for (const MenuItemInfo& item : view.items)
            if (!chosen && item.label.rfind("About ", 0) == 0)
                chosen = fControl.Click(menu.frame.LeftTop()
                             + YPoint((item.frame.left + item.frame.right) / 2, (item.frame.top + item.frame.bottom) / 2))
                    == Y_OK;
    ASSERT_TRUE(chosen);
    EXPECT_TRUE(answer_alert(fControl, "Lumbra 1.0", "OK", kWait));
}

// A link clicked in the area on the shelf is followed there: the area's
// own page view loads it and its url field shows it.
TEST_F(ReplicantTest, ALinkClickedOnTheShelfIsFollowedThere)
{
    WindowInfo bar, window;
    team_id browser = -1;
    // The smallest window: its area, dropped low on the shelf, shows
    // its page view's middle lines there.
    ASSERT_NO_FATAL_FAILURE(DropOnShelf(&bar, &window, &browser, kLinks, YRect(90, 32, 474, 160), 19 + 45));
    ASSERT_TRUE(wait_until([&] { return ShowsField(bar, "on the shelf"); }, kWait));
    ViewInfo page, shelf;
    ASSERT_TRUE(FindView(bar, "HTMLView", &page));
    ASSERT_TRUE(FindView(bar, "shelf", &shelf));
    // The page is links line after line: the part of the page view within
    // the shelf shows one of them at the left margin.
    const float top = std::max(page.frame.top, shelf.frame.top), bottom = std::min(page.frame.bottom, shelf.frame.bottom);
    ASSERT_GT(bottom - top, 20) << page.frame.top << " " << page.frame.bottom << " " << window.frame.Width() << "x" << window.frame.Height();
    const YPoint link = bar.frame.LeftTop() + YPoint(page.frame.left + 8 + 10, (top + bottom) / 2);
    ASSERT_EQ(Y_OK, fControl.Click(link));
    ViewInfo url;
    EXPECT_TRUE(wait_until([&] { return FindView(bar, "url", &url) && url.text == fNginx.URL("/second.html"); }, kWait))
        << url.text;
    EXPECT_TRUE(wait_until([&] { return ShowsField(bar, "second page"); }, kWait));
    // Lumbra's own window stays on its page.
    ASSERT_TRUE(FindView(window, "url", &url));
    EXPECT_EQ(fNginx.URL("/index.html"), url.text);
}

// A shelf file whose area names a URL no protocol opens: the task bar
// brings the area back, says "Could not open '...'" and keeps running
// with the area's page empty.
TEST_F(ReplicantTest, AnAreaWhoseURLCannotBeOpenedIsRefusedCleanly)
{
    WindowInfo bar, window;
    team_id browser = -1;
    ASSERT_NO_FATAL_FAILURE(DropOnShelf(&bar, &window, &browser));
    const std::string shelfFile = system_path("/boot/home/config/settings/TaskBar_shelf");
    ASSERT_TRUE(wait_until([&] { return read_file(shelfFile).find(fNginx.URL("/index.html")) != std::string::npos; }, kWait));
    for (team_id team : fTeams)
        stop_team(team);
    for (team_id team : fTeams)
        wait_team(team, kWait);
    fTeams.clear();
    ASSERT_TRUE(wait_until([&] {
        std::vector<WindowInfo> windows;
        fControl.ListWindows(&windows);
        return windows.empty();
    }, kWait));
    // The same length keeps the flattened archive whole.
    const std::string good = fNginx.URL("/index.html");
    std::string bad = good;
    bad.replace(0, 4, "nope");
    std::string bytes = read_file(shelfFile);
    for (size_t at = bytes.find(good); at != std::string::npos; at = bytes.find(good, at))
        bytes.replace(at, good.size(), bad);
    std::ofstream(shelfFile, std::ios::binary | std::ios::trunc) << bytes;

    Start(bin_path("TaskBar"));
    EXPECT_TRUE(answer_alert(fControl, "Could not open '" + bad + "'", "OK", kWait));
    ASSERT_EQ(Y_OK, fControl.WaitForWindow("Task Bar", kWait, &bar));
    ASSERT_EQ(Y_OK, fControl.Sync(bar));
    ViewInfo page;
    EXPECT_TRUE(FindView(bar, "HTMLView", &page));
    EXPECT_FALSE(ShowsField(bar, "on the shelf"));
}

// An area on the browser's built-in start page, dropped in another
// program's window: there the page and the pictures of its buttons come
// from the browser's application file, and look as in the browser's window.
TEST_F(ReplicantTest, AnAreaOnTheStartPageShowsItAndItsButtonsInTheHost)
{
    fOwnHost = true;
    fStartURL = "lumbra:Startup.html";
    WindowInfo host, window;
    team_id browser = -1;
    ASSERT_NO_FATAL_FAILURE(DropOnShelf(&host, &window, &browser, kIndex, YRect(90, 32, 590, 232), 200));
    ASSERT_EQ(Y_OK, fControl.Sync(host));
    ASSERT_EQ(Y_OK, fControl.Sync(window));
    for (const char* name : {"HTMLView", "back", "forw", "stop", "relo"}) {
        SCOPED_TRACE(name);
        YRect inBrowser, inHost;
        const std::vector<uint32> browserPixels = Pixels(window, name, &inBrowser);
        const std::vector<uint32> hostPixels = Pixels(host, name, &inHost);
        ASSERT_FALSE(browserPixels.empty());
        ASSERT_EQ(inBrowser.Width(), inHost.Width());
        ASSERT_EQ(inBrowser.Height(), inHost.Height());
        EXPECT_TRUE(browserPixels == hostPixels);
    }
}

// The resizer of an area dropped in another program's window: dragged by
// 50 pixels right and down the area grows by 50 each way, its page laid out
// again at the new width; dragged further in than the least size it stops
// at 384 wide or 80 high, each limit on its own. (The area is read through
// the display controls after each drag: while the resizer follows the
// pointer its window's thread, and the window's lock, are held until the
// button comes up.)
TEST_F(ReplicantTest, TheResizerGrowsTheAreaAndKeepsItsLeastSize)
{
    fOwnHost = true;
    WindowInfo host, window;
    team_id browser = -1;
    // An area larger than the least size each way, dropped low enough for
    // its strip to stay within the host's window.
    ASSERT_NO_FATAL_FAILURE(DropOnShelf(&host, &window, &browser, kIndex, YRect(90, 32, 590, 232), 200));
    ASSERT_TRUE(wait_until([&] { return ShowsField(host, "on the shelf"); }, kWait));
    ViewInfo area, resizer, page;
    ASSERT_TRUE(FindView(host, "LBBaseView", &area));
    ASSERT_TRUE(FindView(host, "resizer", &resizer));
    EXPECT_FALSE(resizer.hidden);
    ASSERT_TRUE(FindView(host, "HTMLView", &page));
    const YRect first = area.frame;
    ASSERT_EQ(500, first.Width());
    ASSERT_EQ(180, first.Height());
    // The host's window in front: a first click only activates it.
    ASSERT_EQ(Y_OK, fControl.Activate(host));
    ASSERT_EQ(Y_OK, fControl.Sync(host));
    struct Case {
        float dx, dy;           // the drag, from the middle of the resizer
        float width, height;    // the area after it
    } cases[] = {
        {50, 50, 550, 230},       // 50 larger each way
        {-540, -220, 384, 80},    // far inside: the least size
        {116, -20, 500, 80},      // wider, lower than the least height
        {-200, 50, 384, 130},     // higher, narrower than the least width
        {66, 20, 450, 150},       // both free again
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "by " << c.dx << ", " << c.dy);
        const YPoint grip = view_middle(fControl, host, "resizer");
        ASSERT_EQ(Y_OK, fControl.Drag(grip, grip + YPoint(c.dx, c.dy)));
        EXPECT_TRUE(wait_until([&] {
            return FindView(host, "LBBaseView", &area) && area.frame.Width() == c.width
                && area.frame.Height() == c.height;
        }, kWait)) << area.frame.Width() << " x " << area.frame.Height();
        // The area grows from its left-top, the handle at its corner, the
        // page's area as wide as the area (the page beside its scroll bar
        // once the page is the higher).
        EXPECT_EQ(first.left, area.frame.left);
        EXPECT_EQ(first.top, area.frame.top);
        ASSERT_TRUE(FindView(host, "resizer", &resizer));
        EXPECT_EQ(area.frame.right, resizer.frame.right);
        EXPECT_EQ(area.frame.bottom, resizer.frame.bottom);
        ASSERT_TRUE(FindView(host, "HTMLAreaView", &page));
        EXPECT_EQ(area.frame.Width(), page.frame.Width());
    }
    // The area still browses at the size it was left: its link followed.
    ASSERT_EQ(Y_OK, fControl.Click(host.frame.LeftTop() + YPoint(page.frame.left + 8 + 10, page.frame.top + 20)));
    ViewInfo url;
    EXPECT_TRUE(wait_until([&] { return FindView(host, "url", &url) && url.text == fNginx.URL("/second.html"); }, kWait))
        << url.text;
    EXPECT_TRUE(wait_until([&] { return ShowsField(host, "second page"); }, kWait));
}

namespace {

// The threads of `team` named `name`.
int Threads(team_id team, const char* name)
{
    int count = 0;
    int32 cookie = 0;
    thread_info info;
    while (get_next_thread_info(team, &cookie, &info) == Y_OK)
        count += strcmp(info.name, name) == 0;
    return count;
}

} // namespace

// A movie linked from the page of an area in another program plays in a
// movie window of that program's own, after Lumbra quit: the window has the
// movie's size and the bar, shows ffmpeg's decoding of the frames one after
// the other, and its looper runs in that program until the window closes;
// the program and its area go on.
TEST_F(ReplicantTest, AMovieLinkedInTheAreaPlaysInAWindowOfTheHost)
{
    constexpr int kWidth = 160, kHeight = 120, kFrames = 30;
    std::string frames, error;
    ASSERT_TRUE(lumbra_test::make_test_movie(fNginx.Www() + "/clip.mov", kFrames, kWidth, kHeight, "", &frames, &error))
        << error;
    ASSERT_EQ(frames.size(), size_t(kFrames) * kWidth * kHeight * 3);
    fOwnHost = true;
    WindowInfo host, window;
    team_id browser = -1;
    ASSERT_NO_FATAL_FAILURE(DropOnShelf(&host, &window, &browser,
        "<HTML><HEAD><TITLE>Shelf Page</TITLE></HEAD><BODY><A HREF=\"clip.mov\">the clip</A>"
        "<FORM ACTION=\"/\"><INPUT NAME=\"q\" VALUE=\"on the shelf\"></FORM></BODY></HTML>",
        YRect(90, 32, 590, 232), 200));
    ASSERT_EQ(Y_OK, fControl.Close(window));
    ASSERT_NO_FATAL_FAILURE(QuitBrowser(browser));

    // The page laid out in the host's team.
    ASSERT_TRUE(wait_until([&] { return ShowsField(host, "on the shelf"); }, kWait));
    ViewInfo page;
    ASSERT_TRUE(FindView(host, "HTMLView", &page));
    ASSERT_EQ(Y_OK, fControl.Activate(host));
    ASSERT_EQ(Y_OK, fControl.Sync(host));
    ASSERT_EQ(Y_OK, fControl.Click(host.frame.LeftTop() + YPoint(page.frame.left + 8 + 10, page.frame.top + 16)));
    WindowInfo movie;
    ASSERT_EQ(Y_OK, fControl.WaitForWindow("clip.mov", kWait, &movie));
    EXPECT_EQ(fHost, movie.team);
    EXPECT_EQ(kWidth, int(movie.frame.Width()) + 1);
    EXPECT_EQ(kHeight + 14, int(movie.frame.Height()) + 1);
    EXPECT_EQ(1, Threads(fHost, "MovieLooper"));

    // Which frame the window shows (-1: none, or one being drawn).
    auto shown = [&] {
        Screenshot shot;
        if (fControl.TakeScreenshot(movie.id, &shot) != Y_OK)
            return -1;
        const std::string picture = lumbra_test::rgb_of(shot, movie, 0, 0, kWidth, kHeight);
        for (size_t i = 0; i < size_t(kFrames); i++)
            if (frames.compare(i * picture.size(), picture.size(), picture) == 0)
                return int(i);
        return -1;
    };
    std::vector<int> seen;
    ASSERT_TRUE(wait_until([&] {
        const int frame = shown();
        if (frame >= 0 && (seen.empty() || seen.back() != frame))
            seen.push_back(frame);
        return seen.size() >= 3;
    }, kWait)) << seen.size() << " frames seen";

    ASSERT_EQ(Y_OK, fControl.Close(movie));
    EXPECT_TRUE(window_gone(fControl, movie, kWait));
    EXPECT_TRUE(wait_until([&] { return Threads(fHost, "MovieLooper") == 0; }, kWait));
    // The host and its area go on: the link again opens the movie again.
    ASSERT_EQ(Y_OK, fControl.Sync(host));
    ASSERT_TRUE(FindView(host, "HTMLView", &page));
    ASSERT_EQ(Y_OK, fControl.Activate(host));
    ASSERT_EQ(Y_OK, fControl.Click(host.frame.LeftTop() + YPoint(page.frame.left + 8 + 10, page.frame.top + 16)));
    ASSERT_EQ(Y_OK, fControl.WaitForWindow("clip.mov", kWait, &movie));
    EXPECT_EQ(fHost, movie.team);
    EXPECT_TRUE(wait_until([&] { return shown() >= 0; }, kWait));
}

// Under Xvfb: the resizer of an area in the host program's window dragged
// with xdotool's real pointer, pressed, moved and released by the X server.
TEST_F(ReplicantTest, TheResizerDraggedWithXdotoolUnderXvfb)
{
    ASSERT_TRUE(have_tool("xdotool", "xdotool"));
    fOwnHost = true;
    fLive = true;
    WindowInfo host, window;
    team_id browser = -1;
    ASSERT_NO_FATAL_FAILURE(DropOnShelf(&host, &window, &browser, kIndex, YRect(90, 32, 590, 232), 200));
    ASSERT_TRUE(wait_until([&] { return ShowsField(host, "on the shelf"); }, kWait));
    ASSERT_EQ(Y_OK, fControl.Activate(host));
    ASSERT_EQ(Y_OK, fControl.Sync(host));
    ViewInfo area;
    const std::string id = verdan_xdotool_window(fXDisplay);
    ASSERT_FALSE(id.empty());
    const YPoint grip = view_middle(fControl, host, "resizer");
    // Pressed, then moved 60 right and 40 down in steps the resizer polls,
    // released there.
    std::string drag = "DISPLAY=" + fXDisplay + " xdotool mousemove --window " + id + " " + std::to_string(int(grip.x))
        + " " + std::to_string(int(grip.y)) + " mousedown 1";
    for (int step = 1; step <= 6; step++)
        drag += " sleep 0.1 mousemove --window " + id + " " + std::to_string(int(grip.x) + 10 * step) + " "
            + std::to_string(int(grip.y) + 40 * step / 6);
    drag += " sleep 0.2 mouseup 1";
    ASSERT_EQ(0, run_shell(drag).status);
    EXPECT_TRUE(wait_until([&] {
        return FindView(host, "LBBaseView", &area) && area.frame.Width() == 560 && area.frame.Height() == 220;
    }, kWait)) << area.frame.Width() << " x " << area.frame.Height();
    // What the X server shows, for a person to look at (kept where
    // LUMBRA_RESIZER_LIVE_PICTURE names).
    Screenshot photo;
    EXPECT_TRUE(keep_live_picture(fXDisplay, "LUMBRA_RESIZER_LIVE_PICTURE", &photo));
}
