// Lumbra as a person uses it, across processes: the program runs in the
// headless display server against nginx on loopback, and the test drives it
// with the display controls only (clicks, keys, menus) and reads what it
// shows: window titles, view texts and screenshots, the page area compared
// with lbrender's picture of the same page at the same width.

#include <gtest/gtest.h>

#include <ground/Kernel.h>
#include <InterfaceDefs.h>
#include <testing/Alerts.h>
#include <testing/Screenshots.h>
#include <testing/SmallVolume.h>
#include <testing/TestPrinter.h>
#include <testing/TestRoot.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <algorithm>
#include <memory>

#include <Bitmap.h>
#include <File.h>
#include <Entry.h>
#include <GraphicsDefs.h>
#include <MimeType.h>
#include <Node.h>
#include <NodeInfo.h>
#include <YClipboard.h>
#include <YMessage.h>
#include <YRoster.h>
#include <ground/FindDirectory.h>

#include "DisplayControl.h"
#include <testing/Loopback.h>
#include <testing/Nginx.h>
#include "testing/PngGolden.h"

using namespace verdan_test;
using namespace yeb::display;

namespace {

constexpr bigtime_t kWait = 30000000;

// Raw key codes.
enum : uint32 { kKeyA = 0x3c };

// The page area of a browser window at the default frame: the page view
// lies below the menu bar (20) and the location strip (28).
constexpr int kPageTop = 48;
constexpr int kPageWidth = 613;
constexpr int kPageHeight = 507;
// The document width the view lays the page out at (its width - 16).
constexpr int kDocumentWidth = kPageWidth - 16;

const char kIndex[] = "<HTML><HEAD><TITLE>Test Page</TITLE></HEAD><BODY><H1>Hello</H1>"
                      "<P>This is a <A HREF=\"two.html\">link to two</A>. A needle here, and a needle there.</P>"
                      "</BODY></HTML>";
const char kTwo[] = "<HTML><HEAD><TITLE>Second Page</TITLE></HEAD><BODY><P>Page two. "
                    "<A HREF=\"index.html\">back home</A></P></BODY></HTML>";

// A page of two forms with a field of every kind.
const char kFormPage[] =
    "<HTML><HEAD><TITLE>Form Page</TITLE></HEAD><BODY>"
    "<FORM ACTION=\"/submit\" METHOD=GET>"
    "Name <INPUT NAME=\"name\" SIZE=20 VALUE=\"Anna\"> Secret <INPUT TYPE=PASSWORD NAME=\"pw\" SIZE=10><BR>"
    "<INPUT TYPE=CHECKBOX NAME=\"keep\" VALUE=\"yes\" CHECKED> Keep "
    "<INPUT TYPE=CHECKBOX NAME=\"mail\" VALUE=\"on\"> Mail "
    "<INPUT TYPE=RADIO NAME=\"r\" VALUE=\"a\" CHECKED> A <INPUT TYPE=RADIO NAME=\"r\" VALUE=\"b\"> B<BR>"
    "<SELECT NAME=\"s\"><OPTION>one<OPTION SELECTED VALUE=\"2\">two<OPTION>-<OPTION>three &amp; four</SELECT> "
    "<SELECT NAME=\"m\" SIZE=3 MULTIPLE><OPTION>x<OPTION SELECTED>y<OPTION>z</SELECT><BR>"
    "<TEXTAREA NAME=\"t\" ROWS=3 COLS=12 WRAP=HARD>one line</TEXTAREA><BR>"
    "<INPUT TYPE=HIDDEN NAME=\"h\" VALUE=\"x/y?z\">"
    "<INPUT TYPE=SUBMIT VALUE=\"Send\"> <INPUT TYPE=RESET>"
    "</FORM><HR>"
    "<FORM ACTION=\"/submit\" METHOD=POST>"
    "<INPUT TYPE=RADIO NAME=\"r\" VALUE=\"c\" CHECKED> C <INPUT TYPE=RADIO NAME=\"r\" VALUE=\"d\"> D "
    "<INPUT NAME=\"q\" MAXLENGTH=8> <INPUT TYPE=SUBMIT NAME=\"go\" VALUE=\"Post it\">"
    "</FORM></BODY></HTML>";
const char kDonePage[] = "<HTML><HEAD><TITLE>Done</TITLE></HEAD><BODY><P>Received.</P></BODY></HTML>";

// The fonts lbrender lays pages out with, so that both draw alike.
const char kSettings[] = "1\n(null)\n0\n(null) 0\n(null) 0\n"
                         "12 12\nDejaVu Serif\n16 12\nDejaVu Sans Mono\n"
                         "11 12\nDejaVu Sans\n16 12\nDejaVu Sans Mono\n"
                         "90.000000 32.000000 702.000000 600.000000";

// Pixels as B, G, R, A rows, like a screenshot.
struct Pixels {
    int width = 0;
    int height = 0;
    std::vector<uint8> bgra;
    bool operator==(const Pixels& other) const = default;
};

Pixels Cut(const Screenshot& shot, int left, int top, int width, int height)
{
    Pixels p;
    p.width = width;
    p.height = height;
    p.bgra.assign(size_t(width * height * 4), 0);
    int ox = left - int(shot.frame.left), oy = top - int(shot.frame.top);
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++) {
            int sx = x + ox, sy = y + oy;
            if (sx < 0 || sy < 0 || sx >= shot.width || sy >= shot.height)
                continue;
            memcpy(&p.bgra[size_t((y * width + x) * 4)], &shot.pixels[size_t((sy * shot.width + sx) * 4)], 4);
        }
    return p;
}

// A PNG that lbrender wrote, as screen pixels (palette indices through the
// system palette), its top `rows` rows.
Pixels FromPng(const std::string& path, int rows)
{
    std::string error;
    std::unique_ptr<YBitmap> bitmap = ReadPng(path, &error);
    EXPECT_NE(nullptr, bitmap) << error;
    Pixels p;
    if (!bitmap)
        return p;
    p.width = int(bitmap->Bounds().Width()) + 1;
    p.height = std::min(rows, int(bitmap->Bounds().Height()) + 1);
    p.bgra.resize(size_t(p.width * p.height * 4));
    const color_map* map = system_colors();
    for (int y = 0; y < p.height; y++) {
        const uint8* row = static_cast<const uint8*>(bitmap->RowAt(y));
        for (int x = 0; x < p.width; x++) {
            uint8* out = &p.bgra[size_t((y * p.width + x) * 4)];
            if (bitmap->ColorSpace() == Y_CMAP8) {
                rgb_color c = map->color_list[row[x]];
                out[0] = c.blue;
                out[1] = c.green;
                out[2] = c.red;
            } else {
                memcpy(out, row + x * 4, 3);
            }
            out[3] = 255;
        }
    }
    return p;
}

// Each pixel as the 8-bit screen shows it: its nearest palette colour.
void ToPalette(Pixels& p)
{
    const color_map* map = system_colors();
    for (size_t i = 0; i < p.bgra.size(); i += 4) {
        rgb_color c = map->color_list[index_for_color(p.bgra[i + 2], p.bgra[i + 1], p.bgra[i])];
        p.bgra[i] = c.blue;
        p.bgra[i + 1] = c.green;
        p.bgra[i + 2] = c.red;
    }
}

int Differences(const Pixels& a, const Pixels& b)
{
    if (a.width != b.width || a.height != b.height)
        return -1;
    int count = 0;
    for (size_t i = 0; i < a.bgra.size(); i += 4)
        count += memcmp(&a.bgra[i], &b.bgra[i], 3) != 0;
    return count;
}

class LumbraTest : public NetServerSuite {
protected:
    void SetUp() override
    {
        std::string error;
        fDir = root_path() + "/www-" + testing::UnitTest::GetInstance()->current_test_info()->name();
        ASSERT_TRUE(fNginx.Start(fDir, fServerLines, &error, fHttpLines)) << error;
        std::ofstream(fNginx.Www() + "/index.html") << kIndex;
        std::ofstream(fNginx.Www() + "/two.html") << kTwo;
        std::string settings = system_path("/boot/home/config/settings/Lumbra");
        run_command("mkdir -p '" + settings + "'");
        std::ofstream(settings + "/settings") << kSettings;
    }
    void TearDown() override
    {
        if (fTeam >= 0)
            stop_team(fTeam);
        fServices.StopAll();
    }

    void Start(const std::vector<std::string>& args, const std::string& screen = "1024x768")
    {
        ASSERT_EQ(Y_OK, fServices.StartDisplay(screen));
        fTeam = start_team(bin_path("Lumbra"), args);
        ASSERT_GE(fTeam, 0);
    }
    // The shown window of that title, once it is there, made the active
    // one (what is typed next goes to it).
    WindowInfo Window(const char* title)
    {
        WindowInfo window;
        EXPECT_EQ(Y_OK, fControl.WaitForWindow(title, kWait, &window)) << "no window \"" << title << "\"";
        EXPECT_EQ(Y_OK, fControl.Activate(window));
        fControl.Sync(window);
        return window;
    }
    // The texts of a window's views.
    std::vector<std::string> Texts(const WindowInfo& window)
    {
        std::vector<ViewInfo> views;
        fControl.ListViews(window, &views, nullptr, DisplayControl::kWholeTexts);
        std::vector<std::string> texts;
        for (const ViewInfo& view : views)
            texts.push_back(view.text);
        return texts;
    }
    bool Says(const WindowInfo& window, const std::string& text)
    {
        std::vector<std::string> texts = Texts(window);
        return std::find(texts.begin(), texts.end(), text) != texts.end();
    }
    bool Gone(const char* title)
    {
        return wait_until(
            [&] {
                std::vector<WindowInfo> windows;
                fControl.ListWindows(&windows);
                for (const WindowInfo& w : windows)
                    if (w.title == title && !w.hidden)
                        return false;
                return true;
            },
            kWait);
    }
    std::string ViewText(const WindowInfo& window, const char* name)
    {
        std::vector<ViewInfo> views;
        fControl.ListViews(window, &views, nullptr, DisplayControl::kWholeTexts, name);
        return views.empty() ? "" : views[0].text;
    }
    std::string Focus(const WindowInfo& window)
    {
        std::vector<ViewInfo> views;
        std::string focus;
        fControl.ListViews(window, &views, &focus);
        return focus;
    }
    YPoint At(const WindowInfo& window, float x, float y) { return YPoint(window.frame.left + x, window.frame.top + y); }
    // The page area once its picture settled.
    Pixels Page(const WindowInfo& window)
    {
        Screenshot shot = settled_screenshot(fControl, window.id, kWait);
        return Cut(shot, int(window.frame.left), int(window.frame.top) + kPageTop, kDocumentWidth, kPageHeight);
    }
    // The pixels that differ between the window's page area, `width` wide,
    // and lbrender's picture of the page at `path` at that width (lbrender
    // given `options` too), on a screen of `depth` bits. An 8-bit screen
    // shows the window's drawing through the palette's inversion table:
    // lbrender's 32-bit page goes the same way.
    int AgainstLbrender(const WindowInfo& window, const std::string& path, int depth, const std::string& options = "",
        int width = kDocumentWidth)
    {
        const std::string png = fDir + "/lbrender.png";
        int status = -1;
        std::string output = run_command(bin_path("lbrender") + " --width " + std::to_string(width) + " --depth 32 "
                + options + " " + fNginx.URL(path) + " -o " + png + " 2>&1",
            &status);
        EXPECT_EQ(0, status) << output;
        Pixels rendered = FromPng(png, kPageHeight);
        if (depth == 8)
            ToPalette(rendered);
        Screenshot shot = settled_screenshot(fControl, window.id, kWait);
        Pixels shown = Cut(shot, int(window.frame.left), int(window.frame.top) + kPageTop, width, rendered.height);
        return Differences(shown, rendered);
    }
    // Types a URL over the location field's text and presses Enter.
    void GoTo(const WindowInfo& window, const std::string& url)
    {
        ASSERT_EQ(Y_OK, fControl.Click(At(window, 200, 34)));
        // Command-A reaches the field as the window's Select All, which
        // the window posts on: the second round trip has seen it done.
        ASSERT_EQ(Y_OK, fControl.PressKey(kKeyA, Y_COMMAND_KEY));
        fControl.Sync(window);
        fControl.Sync(window);
        ASSERT_EQ(Y_OK, fControl.Type((url + "\n").c_str()));
    }
    // Goes to the file `name` of nginx, which the browser cannot show, and
    // saves it in the home folder under the name the save panel offers.
    void SaveThroughPanel(const WindowInfo& window, const std::string& name, std::string* saved)
    {
        GoTo(window, fNginx.URL("/" + name));
        WindowInfo panel = Window("Save");
        EXPECT_EQ(name, ViewText(panel, "name"));
        ASSERT_EQ(Y_OK, fControl.Type("\n"));
        *saved = system_path("/boot/home/" + name);
    }
    void Menu(const WindowInfo& window, const std::vector<std::string>& labels)
    {
        std::string error;
        ASSERT_EQ(Y_OK, fControl.ChooseMenu(window, labels, &error)) << error;
    }

    std::string fServerLines;
    std::string fHttpLines;
    std::string fDir;
    Nginx fNginx;
    Services fServices;
    DisplayControl fControl;
    team_id fTeam = -1;
};

} // namespace

TEST_F(LumbraTest, LinksBackAndForward)
{
    Start({fNginx.URL("/index.html")});
    WindowInfo window = Window("Test Page");
    EXPECT_EQ(fNginx.URL("/index.html"), ViewText(window, "url"));
    // "link to two" on the first line of text below the heading.
    ASSERT_EQ(Y_OK, fControl.Click(At(window, 94, kPageTop + 57)));
    window = Window("Second Page");
    EXPECT_EQ(fNginx.URL("/two.html"), ViewText(window, "url"));
    // The back button (457..493, 23..43), then the forward button.
    ASSERT_EQ(Y_OK, fControl.Click(At(window, 475, 33)));
    window = Window("Test Page");
    ASSERT_EQ(Y_OK, fControl.Click(At(window, 513, 33)));
    window = Window("Second Page");
    // Command + left arrow goes back too.
    ASSERT_EQ(Y_OK, fControl.Click(At(window, 300, kPageTop + 300)));
    ASSERT_EQ(Y_OK, fControl.PressKey(Y_LEFT_ARROW_KEY, Y_COMMAND_KEY));
    Window("Test Page");
}

// The built-in start page comes back by the back button.
TEST_F(LumbraTest, BackToTheStartPage)
{
    Start({"lumbra:Startup.html"});
    WindowInfo window = Window("Lumbra");
    ASSERT_TRUE(wait_until([&] { return ViewText(window, "url") == "lumbra:Startup.html"; }, kWait))
        << ViewText(window, "url");
    GoTo(window, fNginx.URL("/index.html"));
    window = Window("Test Page");
    ASSERT_EQ(Y_OK, fControl.Click(At(window, 475, 33)));
    window = Window("Lumbra");
    ASSERT_TRUE(wait_until([&] { return ViewText(window, "url") == "lumbra:Startup.html"; }, kWait))
        << ViewText(window, "url");
}

TEST_F(LumbraTest, EnterInTheLocationField)
{
    Start({fNginx.URL("/index.html")});
    WindowInfo window = Window("Test Page");
    GoTo(window, fNginx.URL("/two.html"));
    window = Window("Second Page");
    EXPECT_EQ(fNginx.URL("/two.html"), ViewText(window, "url"));
}

TEST_F(LumbraTest, FindAgainWraps)
{
    Start({fNginx.URL("/index.html")});
    WindowInfo window = Window("Test Page");
    Pixels plain = Page(window);
    // The page takes the focus; the find window searches it.
    ASSERT_EQ(Y_OK, fControl.Click(At(window, 300, kPageTop + 300)));
    Menu(window, {"Edit", "Find…"});
    WindowInfo find = Window("Find");
    ASSERT_EQ(Y_OK, fControl.Type("NEEDLE\n"));
    window = Window("Test Page");
    Pixels first = Page(window);
    EXPECT_NE(plain, first);
    Menu(window, {"Edit", "Find Again"});
    ASSERT_TRUE(wait_until([&] { return Page(window) != first; }, kWait));
    Pixels second = Page(window);
    EXPECT_NE(plain, second);
    // After the last match the search starts again from the top.
    Menu(window, {"Edit", "Find Again"});
    ASSERT_TRUE(wait_until([&] { return Page(window) == first; }, kWait));
    (void)find;
}

TEST_F(LumbraTest, FindWhileTheLocationFieldHasTheFocus)
{
    Start({fNginx.URL("/index.html")});
    WindowInfo window = Window("Test Page");
    // A new window gives its location field the focus; the search still
    // goes through the window's page.
    ASSERT_EQ("_input_", Focus(window));
    Pixels plain = Page(window);
    Menu(window, {"Edit", "Find…"});
    Window("Find");
    ASSERT_EQ(Y_OK, fControl.Type("NEEDLE\n"));
    window = Window("Test Page");
    ASSERT_TRUE(wait_until([&] { return Page(window) != plain; }, kWait));
    EXPECT_EQ("HTMLView", Focus(window));
}

TEST_F(LumbraTest, OpenLocation)
{
    Start({fNginx.URL("/index.html")});
    WindowInfo window = Window("Test Page");
    Menu(window, {"File", "Open Location…"});
    Window("Open Location");
    ASSERT_EQ(Y_OK, fControl.Type((fNginx.URL("/two.html") + "\n").c_str()));
    WindowInfo second = Window("Second Page");
    EXPECT_EQ(fNginx.URL("/two.html"), ViewText(second, "url"));
    EXPECT_TRUE(Gone("Open Location"));
    // The first window stays, and the new one opened cascaded from it.
    WindowInfo first = Window("Test Page");
    EXPECT_EQ(first.frame.left + 25, second.frame.left);
    EXPECT_EQ(first.frame.top + 25, second.frame.top);
}

// Tab in the location window's field moves on to its button (Shift-Tab
// back); no tab goes into the address, which still opens.
TEST_F(LumbraTest, TabInTheLocationFieldMovesToItsButton)
{
    Start({fNginx.URL("/index.html")});
    WindowInfo window = Window("Test Page");
    Menu(window, {"File", "Open Location…"});
    WindowInfo panel = Window("Open Location");
    ASSERT_EQ(Y_OK, fControl.Type(fNginx.URL("/two.html").c_str()));
    ASSERT_EQ(Y_OK, fControl.PressKey(Y_TAB_KEY));
    ASSERT_EQ(Y_OK, fControl.Sync(panel));
    EXPECT_EQ("LOCATIONBUTTON", Focus(panel));
    ASSERT_EQ(Y_OK, fControl.PressKey(Y_TAB_KEY, Y_SHIFT_KEY));
    ASSERT_EQ(Y_OK, fControl.Sync(panel));
    EXPECT_EQ("YTextView", Focus(panel));
    ASSERT_EQ(Y_OK, fControl.Type("\n"));
    WindowInfo second = Window("Second Page");
    EXPECT_EQ(fNginx.URL("/two.html"), ViewText(second, "url"));
}

// Two windows of one program: the second made 8 wider, then the first made
// as wide, each in one step. Each window's page is laid out again at its
// own new width (the first once was not: its new size was the one last seen
// in the program, the second window's).
TEST_F(LumbraTest, AWindowResizedToAnothersSizeIsLaidOutAgain)
{
    std::string page = "<HTML><HEAD><TITLE>Wide Page</TITLE></HEAD><BODY><H1>Wrapped</H1><P>";
    for (int i = 0; i < 60; i++)
        page += "word" + std::to_string(i) + " ";
    page += "</P><HR></BODY></HTML>";
    std::ofstream(fNginx.Www() + "/wide.html") << page;
    std::ofstream(fNginx.Www() + "/wide2.html") << std::string(page).replace(page.find("Wide Page"), 9, "Next Page");
    Start({fNginx.URL("/wide.html")});
    WindowInfo first = Window("Wide Page");
    Menu(first, {"File", "Open Location…"});
    Window("Open Location");
    ASSERT_EQ(Y_OK, fControl.Type((fNginx.URL("/wide2.html") + "\n").c_str()));
    WindowInfo second = Window("Next Page");
    ASSERT_EQ(first.frame.Width(), second.frame.Width());
    const float wider = first.frame.Width() + 8;
    // Each window made wider by its right border, in one step of the drag.
    auto widen = [&](const char* title) {
        WindowInfo window = Window(title);
        const YPoint border(window.frame.right + 1, window.frame.top + 10);
        ASSERT_EQ(Y_OK, fControl.Drag(border, border + YPoint(8, 0)));
        ASSERT_TRUE(wait_until([&] {
            fControl.WaitForWindow(title, kWait, &window);
            return window.frame.Width() == wider;
        }, kWait)) << title << ": " << window.frame.Width();
    };
    ASSERT_NO_FATAL_FAILURE(widen("Next Page"));
    ASSERT_NO_FATAL_FAILURE(widen("Wide Page"));
    const std::pair<const char*, const char*> shown[] = {{"Wide Page", "/wide.html"}, {"Next Page", "/wide2.html"}};
    for (const auto& [title, path] : shown) {
        SCOPED_TRACE(title);
        EXPECT_EQ(0, AgainstLbrender(Window(title), path, 32, "", kDocumentWidth + 8));
    }
}

// From a long page to another by the location field, and on to a short
// one: the page view and its scroll bar share the page area. The view was
// sized over its bar, came out 14 pixels too wide once the bar went, and
// the next long page's bar lay outside the window.
TEST_F(LumbraTest, TheScrollBarStaysBesideThePage)
{
    for (const char* name : {"long1", "long2"}) {
        std::ofstream page(fNginx.Www() + "/" + name + ".html");
        page << "<TITLE>" << name << "</TITLE>";
        for (int i = 0; i < 100; i++)
            page << "<P>line " << i;
    }
    Start({fNginx.URL("/long1.html")});
    WindowInfo window = Window("long1");
    auto frameOf = [&](const char* name, YRect* frame) {
        std::vector<ViewInfo> views;
        fControl.ListViews(window, &views, nullptr, 0);
        for (const ViewInfo& view : views)
            if ((*name && view.name == name) || (!*name && view.className == "YScrollBar")) {
                *frame = view.frame;
                return true;
            }
        return false;
    };
    YRect area, page, bar;
    ASSERT_TRUE(frameOf("HTMLAreaView", &area));
    auto besideThePage = [&] {
        return wait_until(
            [&] {
                return frameOf("HTMLView", &page) && frameOf("", &bar) && page.right == area.right - 14
                    && bar.left == page.right + 1 && bar.right == area.right + 1;
            },
            kWait);
    };
    EXPECT_TRUE(besideThePage()) << page.right << " " << bar.left << " " << bar.right << " in " << area.right;
    GoTo(window, fNginx.URL("/long2.html"));
    window = Window("long2");
    EXPECT_TRUE(besideThePage()) << page.right << " " << bar.left << " " << bar.right << " in " << area.right;
    GoTo(window, fNginx.URL("/index.html"));
    window = Window("Test Page");
    EXPECT_TRUE(wait_until([&] { return frameOf("HTMLView", &page) && page.right == area.right && !frameOf("", &bar); },
        kWait))
        << page.right << " in " << area.right;
}

// A link to "_parent" from a frame: one view takes the frames' place, and the
// other frame's scroll bar goes with its view; it stayed in the window,
// scrolling nothing.
TEST_F(LumbraTest, AParentTargetLeavesNoScrollBarBehind)
{
    std::ofstream(fNginx.Www() + "/frames.html")
        << "<TITLE>Frames</TITLE><FRAMESET COLS=\"50%,50%\"><FRAME SRC=\"fa.html\" NAME=fa>"
           "<FRAME SRC=\"fb.html\" NAME=fb></FRAMESET>";
    {
        std::ofstream left(fNginx.Www() + "/fa.html");
        left << "<A HREF=\"two.html\" TARGET=_parent>to the parent of both frames</A>";
        std::ofstream right(fNginx.Www() + "/fb.html");
        right << "<P>right";
        for (int i = 0; i < 100; i++) {
            left << "<P>a";
            right << "<P>b";
        }
    }
    Start({fNginx.URL("/frames.html")});
    WindowInfo window = Window("Frames");
    auto bars = [&] {
        std::vector<ViewInfo> views;
        fControl.ListViews(window, &views, nullptr, 0);
        return std::count_if(views.begin(), views.end(), [](const ViewInfo& v) { return v.className == "YScrollBar"; });
    };
    ASSERT_TRUE(wait_until([&] { return bars() == 2; }, kWait)) << bars();
    ASSERT_EQ(Y_OK, fControl.Click(At(window, 30, kPageTop + 12)));
    EXPECT_TRUE(wait_until([&] { return read_file(fNginx.AccessLog()).find("GET /two.html ") != std::string::npos; },
        kWait));
    EXPECT_TRUE(wait_until([&] { return bars() == 0; }, kWait)) << bars();
}

TEST_F(LumbraTest, DeadHostIsSaid)
{
    Start({fNginx.URL("/index.html")});
    WindowInfo window = Window("Test Page");
    fNginx.Stop();
    const std::string dead = "http://127.0.0.1:" + std::to_string(fNginx.Port()) + "/gone.html";
    GoTo(window, dead);
    EXPECT_TRUE(Says(Window("Oops!"), "Can't open '" + dead + "'"));
    ASSERT_EQ(Y_OK, fControl.Type("\n"));
    EXPECT_TRUE(Gone("Oops!"));
    // The page on show stays.
    Window("Test Page");
}

// A server that takes the connection and never answers: the stop button
// ends the wait. The strip says "Cancelled" (it kept "Waiting for reply..."
// for good), nothing is left to stop, and the page before stays on show.
// The button's message reached no page view: it did nothing.
TEST_F(LumbraTest, StopEndsALoadThatGetsNoAnswer)
{
    int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    ASSERT_EQ(0, ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address));
    ASSERT_EQ(0, ::listen(listener, 8));   // never accepted: the connection waits in the backlog
    ASSERT_EQ(0, ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size));
    const std::string silent = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/silent.html";
    Start({fNginx.URL("/index.html")});
    WindowInfo window = Window("Test Page");
    GoTo(window, silent);
    EXPECT_TRUE(wait_until([&] { return ViewText(window, "Progress") == "Waiting for reply..."; }, kWait))
        << ViewText(window, "Progress");
    std::vector<ViewInfo> stop;
    ASSERT_EQ(Y_OK, fControl.ListViews(window, &stop, nullptr, DisplayControl::kWholeTexts, "stop"));
    ASSERT_EQ(1u, stop.size());
    EXPECT_FALSE(stop[0].disabled);
    YRect f = stop[0].frame;
    ASSERT_EQ(Y_OK, fControl.Click(At(window, (f.left + f.right) / 2, (f.top + f.bottom) / 2)));
    EXPECT_TRUE(wait_until([&] { return ViewText(window, "Progress") == "Cancelled"; }, kWait))
        << ViewText(window, "Progress");
    EXPECT_TRUE(wait_until(
        [&] {
            fControl.ListViews(window, &stop, nullptr, DisplayControl::kWholeTexts, "stop");
            return !stop.empty() && stop[0].disabled;
        },
        kWait));
    window = Window("Test Page");   // the page before stays
    EXPECT_EQ("Cancelled", ViewText(window, "Progress"));
    ::close(listener);
}

// A page without a title names its window by its URL; the window kept the
// title of the page before, which it no longer showed.
TEST_F(LumbraTest, AnUntitledPageNamesItsWindowByItsURL)
{
    std::ofstream(fNginx.Www() + "/untitled.html") << "<P>no title here";
    std::ofstream(fNginx.Www() + "/notes.txt") << "plain notes";
    Start({fNginx.URL("/index.html")});
    WindowInfo window = Window("Test Page");
    GoTo(window, fNginx.URL("/untitled.html"));
    window = Window(fNginx.URL("/untitled.html").c_str());
    GoTo(window, fNginx.URL("/two.html"));
    window = Window("Second Page");
    GoTo(window, fNginx.URL("/notes.txt"));
    window = Window(fNginx.URL("/notes.txt").c_str());
    // Back to a page with a title takes it again.
    ASSERT_EQ(Y_OK, fControl.Click(At(window, 475, 33)));
    Window("Second Page");
}

// A server's page about its error is shown, as the server's 404 page is;
// before, a 500 only said "Can't open".
class LumbraErrorPageTest : public LumbraTest {
protected:
    void SetUp() override
    {
        fServerLines = "  location = /broken.html { default_type text/html;"
                       " return 500 '<TITLE>Server Trouble</TITLE><P>it broke'; }\n";
        LumbraTest::SetUp();
    }
};

TEST_F(LumbraErrorPageTest, AServerErrorShowsItsPage)
{
    Start({fNginx.URL("/index.html")});
    WindowInfo window = Window("Test Page");
    GoTo(window, fNginx.URL("/broken.html"));
    window = Window("Server Trouble");
    EXPECT_EQ(fNginx.URL("/broken.html"), ViewText(window, "url"));
    // It is not kept: visited again, it is asked of the server again.
    GoTo(window, fNginx.URL("/two.html"));
    window = Window("Second Page");
    GoTo(window, fNginx.URL("/broken.html"));
    Window("Server Trouble");
    std::string log = read_file(fNginx.AccessLog());
    EXPECT_TRUE(wait_until(
        [&] {
            log = read_file(fNginx.AccessLog());
            size_t first = log.find("GET /broken.html ");
            return first != std::string::npos && log.find("GET /broken.html ", first + 1) != std::string::npos;
        },
        kWait))
        << log;
}

// Pages in UTF-8, said by the reply's type or by a META tag, show their
// characters; they showed each as two or three ISO 8859-1 signs ("CafÃ©").
class LumbraUTF8Test : public LumbraTest {
protected:
    void SetUp() override
    {
        fServerLines = "  location /utf8/ { charset utf-8; }\n";
        LumbraTest::SetUp();
        run_command("mkdir -p " + fNginx.Www() + "/utf8");
        std::ofstream(fNginx.Www() + "/utf8/said.html") << "<TITLE>Caf\xC3\xA9 \xE2\x80\x93 \xE6\x97\xA5</TITLE><P>x";
        std::ofstream(fNginx.Www() + "/meta.html")
            << "<HTML><HEAD><META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=utf-8\">"
               "<TITLE>Na\xC3\xAFve \xC3\xBC</TITLE></HEAD><BODY><P>y</BODY></HTML>";
    }
};

TEST_F(LumbraUTF8Test, TitlesShowTheirCharacters)
{
    Start({fNginx.URL("/utf8/said.html")});
    WindowInfo window = Window("Caf\xC3\xA9 \xE2\x80\x93 \xE6\x97\xA5");
    GoTo(window, fNginx.URL("/meta.html"));
    window = Window("Na\xC3\xAFve \xC3\xBC");
    // A page of the machine in UTF-8, which says nothing of its charset.
    std::ofstream(system_path("/boot/home/notes.html")) << "<TITLE>Gr\xC3\xBC\xC3\x9F" "e</TITLE><P>z";
    GoTo(window, "file:///boot/home/notes.html");
    Window("Gr\xC3\xBC\xC3\x9F" "e");
}

// A server that sends its pages compressed whether asked or not (nginx's
// gzip_static always): the page cannot be read and that is said; its gzip
// bytes were shown as the page's text.
class LumbraCompressedTest : public LumbraTest {
protected:
    void SetUp() override
    {
        fServerLines = "  location /gz/ { gzip_static always; }\n";
        LumbraTest::SetUp();
        run_command("mkdir -p " + fNginx.Www() + "/gz");
        std::ofstream(fNginx.Www() + "/gz/page.html") << "<TITLE>Packed</TITLE><P>packed page";
        run_command("gzip -k " + fNginx.Www() + "/gz/page.html");
    }
};

TEST_F(LumbraCompressedTest, ACompressedPageIsSaidUnreadable)
{
    Start({fNginx.URL("/index.html")});
    WindowInfo window = Window("Test Page");
    const std::string packed = fNginx.URL("/gz/page.html");
    GoTo(window, packed);
    EXPECT_TRUE(Says(Window("Oops!"), "Can't open '" + packed + "'"));
    ASSERT_EQ(Y_OK, fControl.Type("\n"));
    EXPECT_TRUE(Gone("Oops!"));
    Window("Test Page");
}

// Replies without a Content-Type, as Porterly gives a missing file ("HTTP/1.0
// 404 Not found" and an empty line) and as an old server gives a page: the
// page is typed by its name and shown, the empty 404 is said.
class LumbraUntypedTest : public LumbraTest {
protected:
    void SetUp() override
    {
        fServerLines = "  location /bare/ { types { } default_type \"\"; error_page 404 /bare/empty; }\n";
        LumbraTest::SetUp();
        run_command("mkdir -p " + fNginx.Www() + "/bare");
        std::ofstream(fNginx.Www() + "/bare/page.html") << "<TITLE>Untyped Page</TITLE><P>no type sent";
        std::ofstream(fNginx.Www() + "/bare/empty");
    }
};

TEST_F(LumbraUntypedTest, RepliesWithoutATypeEndTheirLoad)
{
    Start({fNginx.URL("/index.html")});
    WindowInfo window = Window("Test Page");
    GoTo(window, fNginx.URL("/bare/page.html"));
    window = Window("Untyped Page");
    EXPECT_EQ(fNginx.URL("/bare/page.html"), ViewText(window, "url"));

    const std::string missing = fNginx.URL("/bare/missing.html");
    GoTo(window, missing);
    EXPECT_TRUE(Says(Window("Oops!"), "Can't open '" + missing + "'"));
    ASSERT_EQ(Y_OK, fControl.Type("\n"));
    EXPECT_TRUE(Gone("Oops!"));
    window = Window("Untyped Page");
    // The load has ended: nothing is left to stop.
    EXPECT_TRUE(wait_until(
        [&] {
            std::vector<ViewInfo> stop;
            fControl.ListViews(window, &stop, nullptr, DisplayControl::kWholeTexts, "stop");
            return !stop.empty() && stop[0].disabled;
        },
        kWait));
}

class LumbraPasswordTest : public LumbraTest {
protected:
    void SetUp() override
    {
        fServerLines = "  location /secret/ { auth_basic \"Lumbra test\"; auth_basic_user_file "
            + root_path() + "/htpasswd; }\n";
        LumbraTest::SetUp();
        ASSERT_TRUE(have_tool("htpasswd", "apache2-utils"));
        int status = -1;
        std::string output = run_command("htpasswd -bc " + root_path() + "/htpasswd anna 'open sesame' 2>&1", &status);
        ASSERT_EQ(0, status) << output;
        run_command("mkdir -p " + fNginx.Www() + "/secret");
        std::ofstream(fNginx.Www() + "/secret/page.html") << "<TITLE>Secret</TITLE><P>behind the door";
        std::ofstream(fNginx.Www() + "/secret/more.html") << "<TITLE>More Secrets</TITLE><P>still behind it";
    }
    int Count(const std::string& text, const std::string& what)
    {
        int n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
            n++;
        return n;
    }
};

TEST_F(LumbraPasswordTest, AsksOncePerRealm)
{
    Start({fNginx.URL("/secret/page.html")});
    WindowInfo prompt = Window("Password");
    EXPECT_TRUE(Says(prompt, "Please enter the username and password for 'Lumbra test'"));
    EXPECT_EQ("Username", Focus(prompt));
    // OK with an empty field asks for both.
    ASSERT_EQ(Y_OK, fControl.Type("anna\n"));
    WindowInfo oops = Window("Oops!");
    EXPECT_TRUE(Says(oops, "Both a user name and a password are required."));
    ASSERT_EQ(Y_OK, fControl.Type("\n"));
    ASSERT_TRUE(Gone("Oops!"));
    prompt = Window("Password");
    // Tab moves to the password field, which shows placeholders only.
    ASSERT_EQ(Y_OK, fControl.Type("\t"));
    ASSERT_TRUE(wait_until([&] { return Focus(prompt) == "Password"; }, kWait));
    ASSERT_EQ(Y_OK, fControl.Type("open sesame"));
    ASSERT_TRUE(wait_until([&] { return ViewText(prompt, "Password") == "***********"; }, kWait));
    ASSERT_EQ(Y_OK, fControl.Type("\n"));
    WindowInfo window = Window("Secret");
    // The same realm again: the remembered answer goes without a prompt
    // (the page would wait behind the window otherwise).
    GoTo(window, fNginx.URL("/secret/more.html"));
    Window("More Secrets");
    std::string log = read_file(fNginx.AccessLog());
    EXPECT_EQ(1, Count(log, "\"GET /secret/page.html HTTP/1.0\" 401"));
    EXPECT_EQ(1, Count(log, "\"GET /secret/page.html HTTP/1.0\" 200"));
    EXPECT_EQ(1, Count(log, "\"GET /secret/more.html HTTP/1.0\" 200"));
}

TEST_F(LumbraPasswordTest, APastedOrEditedPasswordOpens)
{
    // The clipboard the test and the browser share.
    ASSERT_EQ(Y_OK, fServices.StartRegistrar());
    ASSERT_TRUE(yeb_clipboard->Lock());
    yeb_clipboard->Clear();
    yeb_clipboard->Data()->AddData("text/plain", Y_MIME_TYPE, "same\n", 5);
    ASSERT_EQ(Y_OK, yeb_clipboard->Commit());
    yeb_clipboard->Unlock();
    Start({fNginx.URL("/secret/page.html")});
    WindowInfo prompt = Window("Password");
    ASSERT_EQ(Y_OK, fControl.Type("anna\t"));
    ASSERT_TRUE(wait_until([&] { return Focus(prompt) == "Password"; }, kWait));
    // "open se", the clipboard's "same" without its line break, then "!"
    // taken again with Delete: placeholders only, and the password opens
    // the page.
    ASSERT_EQ(Y_OK, fControl.Type("open se"));
    ASSERT_EQ(Y_OK, fControl.PressKey(0x4f, Y_COMMAND_KEY));   // Command-V
    ASSERT_EQ(Y_OK, fControl.Type("!"));
    ASSERT_EQ(Y_OK, fControl.PressKey(0x61));   // left arrow
    ASSERT_EQ(Y_OK, fControl.PressKey(Y_DELETE_KEY));
    ASSERT_TRUE(wait_until([&] { return ViewText(prompt, "Password") == "***********"; }, kWait))
        << ViewText(prompt, "Password");
    ASSERT_EQ(Y_OK, fControl.Type("\n"));
    Window("Secret");
}

TEST_F(LumbraPasswordTest, TextDroppedOnThePasswordShowsPlaceholdersOnly)
{
    Start({fNginx.URL("/secret/page.html")});
    WindowInfo prompt = Window("Password");
    ASSERT_EQ(Y_OK, fControl.Type("anna\topen "));
    ASSERT_TRUE(wait_until([&] { return ViewText(prompt, "Password") == "*****"; }, kWait));
    // A program that drags "dragged text" from its window on a press.
    team_id source =
        start_team(bin_path("display_drag_app"), {root_path() + "/drag.log", "Source", "600", "400", "rect"});
    ASSERT_GE(source, 0);
    ASSERT_EQ(Y_OK, fControl.WaitForWindow("Source", kWait, nullptr));
    ASSERT_EQ(Y_OK, fControl.Click(YPoint(650, 440)));   // the source to the front
    ASSERT_EQ(Y_OK, fControl.SetButtons(YPoint(650, 440), Y_PRIMARY_MOUSE_BUTTON));
    ASSERT_TRUE(wait_until([&] {
        YPoint where;
        uint32 buttons = 0;
        bool dragging = false;
        return fControl.GetPointer(&where, &buttons, &dragging) == Y_OK && dragging;
    }, kWait));
    std::vector<ViewInfo> views;
    ASSERT_EQ(Y_OK, fControl.ListViews(prompt, &views, nullptr, DisplayControl::kNoTexts, "Password"));
    ASSERT_FALSE(views.empty());
    YPoint field = At(prompt, (views[0].frame.left + views[0].frame.right) / 2,
        (views[0].frame.top + views[0].frame.bottom) / 2);
    ASSERT_EQ(Y_OK, fControl.SetButtons(YPoint(400, 300), Y_PRIMARY_MOUSE_BUTTON));
    ASSERT_EQ(Y_OK, fControl.SetButtons(field, Y_PRIMARY_MOUSE_BUTTON));
    ASSERT_EQ(Y_OK, fControl.SetButtons(field, 0));
    // The dropped characters join the typed ones, as placeholders.
    EXPECT_TRUE(wait_until([&] { return ViewText(prompt, "Password") == std::string(17, '*'); }, kWait))
        << ViewText(prompt, "Password");
    EXPECT_FALSE(Says(prompt, "open dragged text"));
    stop_team(source);
}

TEST_F(LumbraPasswordTest, CancelCannotOpen)
{
    Start({fNginx.URL("/index.html")});
    WindowInfo window = Window("Test Page");
    GoTo(window, fNginx.URL("/secret/page.html"));
    WindowInfo prompt = Window("Password");
    std::vector<ViewInfo> views;
    ASSERT_EQ(Y_OK, fControl.ListViews(prompt, &views));
    YRect cancel;
    for (const ViewInfo& view : views)
        if (view.name == "Cancel")
            cancel = view.frame;
    ASSERT_EQ(Y_OK, fControl.Click(At(prompt, (cancel.left + cancel.right) / 2, (cancel.top + cancel.bottom) / 2)));
    WindowInfo oops = Window("Oops!");
    EXPECT_TRUE(Says(oops, "Can't open '" + fNginx.URL("/secret/page.html") + "'"));
    ASSERT_EQ(Y_OK, fControl.Type("\n"));
    ASSERT_TRUE(Gone("Oops!"));
    Window("Test Page");
}

// A view's middle on the screen, by its name in the window.
YPoint Middle(const DisplayControl& control, const WindowInfo& window, const char* name)
{
    std::vector<ViewInfo> views;
    control.ListViews(window, &views, nullptr, DisplayControl::kNoTexts, name);
    EXPECT_FALSE(views.empty()) << "no view " << name;
    if (views.empty())
        return YPoint(-1, -1);
    YRect f = views[0].frame;
    return YPoint(window.frame.left + (f.left + f.right) / 2, window.frame.top + (f.top + f.bottom) / 2);
}

TEST_F(LumbraTest, PreferencesProxyAndEscape)
{
    Start({fNginx.URL("/index.html")});
    WindowInfo window = Window("Test Page");
    // Escape discards what was typed.
    Menu(window, {"Options", "Preferences…"});
    WindowInfo prefs = Window("Preferences");
    ASSERT_EQ(Y_OK, fControl.Click(Middle(fControl, prefs, "EnableProxy")));
    ASSERT_EQ(Y_OK, fControl.Type("\x1b"));
    ASSERT_TRUE(Gone("Preferences"));
    Menu(window, {"Options", "Preferences…"});
    prefs = Window("Preferences");
    std::vector<ViewInfo> views;
    ASSERT_EQ(Y_OK, fControl.ListViews(prefs, &views, nullptr, DisplayControl::kWholeTexts, "EnableProxy"));
    ASSERT_EQ(1u, views.size());
    EXPECT_EQ("0", views[0].value);
    // Proxies on, through nginx: a host that does not exist is asked of
    // the proxy, which serves its own page for it.
    ASSERT_EQ(Y_OK, fControl.Click(Middle(fControl, prefs, "EnableProxy")));
    ASSERT_EQ(Y_OK, fControl.Click(Middle(fControl, prefs, "HTTPName")));
    ASSERT_EQ(Y_OK, fControl.Type("127.0.0.1"));
    ASSERT_EQ(Y_OK, fControl.Click(Middle(fControl, prefs, "HTTPPort")));
    ASSERT_EQ(Y_OK, fControl.Type((std::to_string(fNginx.Port()) + "99").c_str()));
    EXPECT_EQ(std::to_string(fNginx.Port()).substr(0, 5), ViewText(prefs, "HTTPPort").substr(0, 5));
    EXPECT_LE(ViewText(prefs, "HTTPPort").size(), 5u);
    // Five characters at most: the port as typed when it is five long.
    if (std::to_string(fNginx.Port()).size() < 5) {
        ASSERT_EQ(Y_OK, fControl.Click(Middle(fControl, prefs, "HTTPPort")));
        ASSERT_EQ(Y_OK, fControl.PressKey(kKeyA, Y_COMMAND_KEY));
        ASSERT_EQ(Y_OK, fControl.Type(std::to_string(fNginx.Port()).c_str()));
    }
    ASSERT_EQ(Y_OK, fControl.Type("\n"));
    ASSERT_TRUE(Gone("Preferences"));
    GoTo(window, "http://lumbra.invalid/two.html");
    Window("Second Page");
    EXPECT_NE(std::string::npos, read_file(fNginx.AccessLog()).find("\"GET http://lumbra.invalid/two.html HTTP/1.0\""));
}

// With no settings yet the page fonts are the system's own names; the
// preferences show the families that stand in for them.
TEST_F(LumbraTest, PreferencesShowTheDefaultFonts)
{
    std::remove(system_path("/boot/home/config/settings/Lumbra/settings").c_str());
    Start({fNginx.URL("/index.html")});
    WindowInfo window = Window("Test Page");
    Menu(window, {"Options", "Preferences…"});
    WindowInfo prefs = Window("Preferences");
    for (const auto& [field, family] : {std::pair{"ProFamily", "DejaVu Serif"}, {"FixFamily", "DejaVu Sans Mono"}}) {
        std::vector<ViewInfo> views;
        ASSERT_EQ(Y_OK, fControl.ListViews(prefs, &views, nullptr, DisplayControl::kWholeTexts, field));
        ASSERT_FALSE(views.empty());
        EXPECT_EQ(family, views[0].text) << field;
    }
}

// Frames that show a page holding them (the frame set itself, or a frame
// page that frames itself twice) stay empty: each such page made two frames
// more of itself, for ever, and the window drew and laid out frames without
// end, answering nothing.
TEST_F(LumbraTest, AFrameOfItsOwnPageStaysEmpty)
{
    std::ofstream(fNginx.Www() + "/frames.html")
        << "<HTML><HEAD><TITLE>Frames</TITLE></HEAD><FRAMESET COLS=\"50%,*\"><FRAME SRC=\"frames.html\" NAME=self>"
           "<FRAMESET ROWS=\"*,*\"><FRAME SRC=\"two.html\" NAME=two><FRAME SRC=\"twice.html#top\" NAME=twice>"
           "</FRAMESET></FRAMESET></HTML>";
    std::ofstream(fNginx.Www() + "/twice.html")
        << "<HTML><FRAMESET ROWS=\"10,10\"><FRAME SRC=\"twice.html\" NAME=a><FRAME SRC=\"twice.html\" NAME=b>"
           "</FRAMESET></HTML>";
    Start({fNginx.URL("/frames.html")});
    WindowInfo window = Window("Frames");
    auto frames = [&] {
        std::vector<ViewInfo> views;
        fControl.ListViews(window, &views);
        std::vector<std::string> found;
        for (const ViewInfo& view : views)
            if (view.className == "HTMLView" && view.name != "HTMLView")
                found.push_back(view.name);
        return found;
    };
    ASSERT_TRUE(wait_until([&] { return frames().size() == 5; }, kWait)) << frames().size();
    ASSERT_TRUE(wait_until([&] { return read_file(fNginx.AccessLog()).find("GET /two.html") != std::string::npos; },
        kWait));
    // The window answers: another page replaces the frames.
    GoTo(window, fNginx.URL("/index.html"));
    window = Window("Test Page");
    EXPECT_TRUE(frames().empty());
    // The frame set was fetched once: the frame of itself loaded nothing.
    const std::string log = read_file(fNginx.AccessLog());
    size_t fetches = 0;
    for (size_t at = log.find("GET /frames.html "); at != std::string::npos; at = log.find("GET /frames.html ", at + 1))
        fetches++;
    EXPECT_EQ(1u, fetches);
}

// A frame set: one child page view per frame; a link aimed at the other
// frame loads only that one, and back shows the frame's page before.
TEST_F(LumbraTest, FrameTargetsAndBack)
{
    std::ofstream(fNginx.Www() + "/frames.html")
        << "<HTML><HEAD><TITLE>Frames</TITLE></HEAD><FRAMESET COLS=\"200,*\">"
           "<FRAME SRC=\"left.html\" NAME=\"left\"><FRAME SRC=\"two.html\" NAME=\"main\"></FRAMESET></HTML>";
    std::ofstream(fNginx.Www() + "/left.html")
        << "<HTML><BODY><P><A HREF=\"three.html\" TARGET=\"main\">third in main</A></BODY></HTML>";
    std::ofstream(fNginx.Www() + "/three.html")
        << "<HTML><HEAD><TITLE>Third</TITLE></HEAD><BODY><H1>Number three</H1></BODY></HTML>";
    Start({fNginx.URL("/frames.html")});
    WindowInfo window = Window("Frames");
    auto frames = [&] {
        std::vector<ViewInfo> views;
        fControl.ListViews(window, &views);
        std::vector<std::pair<std::string, YRect>> found;
        for (const ViewInfo& view : views)
            if (view.className == "HTMLView" && view.name != "HTMLView")
                found.push_back({view.name, view.frame});
        return found;
    };
    ASSERT_TRUE(wait_until([&] { return frames().size() == 2; }, kWait));
    auto shown = frames();
    EXPECT_EQ("left", shown[0].first);
    EXPECT_EQ("main", shown[1].first);
    EXPECT_EQ(199, int(shown[0].second.Width()));
    auto mainArea = [&] {
        Screenshot shot = settled_screenshot(fControl, window.id, kWait);
        auto now = frames();
        if (now.size() < 2)
            return Pixels();
        YRect f = now[1].second;
        return Cut(shot, int(window.frame.left + f.left), int(window.frame.top + f.top), 200, 100);
    };
    ASSERT_TRUE(wait_until([&] { return read_file(fNginx.AccessLog()).find("GET /two.html") != std::string::npos; },
        kWait));
    Pixels two = mainArea();
    // The link in the left frame, at its first line.
    YRect left = shown[0].second;
    ASSERT_EQ(Y_OK, fControl.Click(At(window, left.left + 30, left.top + 17)));
    ASSERT_TRUE(wait_until([&] { return read_file(fNginx.AccessLog()).find("GET /three.html") != std::string::npos; },
        kWait));
    ASSERT_TRUE(wait_until([&] { return mainArea() != two; }, kWait));
    Pixels three = mainArea();
    EXPECT_EQ(2u, frames().size());
    EXPECT_EQ("Frames", Window("Frames").title);
    // Back: the main frame shows page two again.
    ASSERT_EQ(Y_OK, fControl.Click(At(window, 475, 33)));
    ASSERT_TRUE(wait_until([&] { return mainArea() == two; }, kWait));
    EXPECT_EQ(2u, frames().size());
    ASSERT_EQ(Y_OK, fControl.Click(At(window, 513, 33)));
    ASSERT_TRUE(wait_until([&] { return mainArea() == three; }, kWait));
}

// Printing in bands through the print server and its test driver: a page
// of 2.5 printable heights (720 of the default set-up) spools 3 pages.
TEST_F(LumbraTest, PrintsInBands)
{
    make_test_printer();
    ASSERT_EQ(Y_OK, fServices.StartRegistrar());
    ASSERT_EQ(Y_OK, fServices.StartSpoolard());
    std::ofstream(fNginx.Www() + "/tall.html")
        << "<HTML><HEAD><TITLE>Tall</TITLE></HEAD><BODY><IMG WIDTH=20 HEIGHT=1780 ALT=\"\"></BODY></HTML>";
    Start({fNginx.URL("/tall.html")});
    WindowInfo window = Window("Tall");
    Menu(window, {"File", "Print…"});
    const std::string log = system_path("/boot/var/log/print_test_driver");
    ASSERT_TRUE(wait_until([&] { return read_file(log).find("job Test pages=") != std::string::npos; }, kWait))
        << read_file(log);
    EXPECT_NE(std::string::npos, read_file(log).find("job Test pages=3 ")) << read_file(log);
}

// A job that cannot be handed to the print server (its spool folder is a
// file here) is told, not dropped without a word.
TEST_F(LumbraTest, APrintThatCannotBeSpooledSaysSo)
{
    make_test_printer();
    ASSERT_EQ(Y_OK, fServices.StartRegistrar());
    ASSERT_EQ(Y_OK, fServices.StartSpoolard());
    std::string spool;
    ASSERT_EQ(Y_OK, find_directory(Y_COMMON_SPOOL_DIRECTORY, &spool, true));
    std::filesystem::remove_all(spool);
    std::ofstream(spool) << "not a folder";
    std::filesystem::remove(system_path("/boot/var/log/print_test_driver"));
    std::ofstream(fNginx.Www() + "/short.html")
        << "<HTML><HEAD><TITLE>Short</TITLE></HEAD><BODY>A page to print.</BODY></HTML>";
    Start({fNginx.URL("/short.html")});
    WindowInfo window = Window("Short");
    Menu(window, {"File", "Print…"});
    EXPECT_TRUE(answer_alert(fControl, "The page could not be printed: ", "OK", kWait));
    EXPECT_EQ("not a folder", read_file(spool));
    EXPECT_EQ("", read_file(system_path("/boot/var/log/print_test_driver")));
    std::filesystem::remove(spool);
    std::filesystem::create_directories(spool);
}

// A form's controls are views of their own on the page: they print with
// it, each in its place, as the window shows them.
TEST_F(LumbraTest, PrintsAFormWithItsControls)
{
    make_test_printer();
    ASSERT_EQ(Y_OK, fServices.StartRegistrar());
    ASSERT_EQ(Y_OK, fServices.StartSpoolard());
    std::ofstream(fNginx.Www() + "/form.html")
        << "<HTML><HEAD><TITLE>Form</TITLE></HEAD><BODY><P>Answer below.</P><FORM ACTION=\"/x\">"
           "<INPUT TYPE=CHECKBOX NAME=c CHECKED> agreed <INPUT TYPE=SUBMIT VALUE=\"Send\"></FORM></BODY></HTML>";
    Start({fNginx.URL("/form.html")});
    WindowInfo window = Window("Form");
    Menu(window, {"File", "Print…"});
    const std::string log = system_path("/boot/var/log/print_test_driver");
    ASSERT_TRUE(wait_until([&] { return read_file(log).find("job Test pages=") != std::string::npos; }, kWait))
        << read_file(log);
    // The page itself, then the check box and the button.
    EXPECT_NE(std::string::npos, read_file(log).find("job Test pages=1 records=3 ")) << read_file(log);
}

// A file the browser cannot show is saved through the save panel, in a
// download window that closes when the file is whole; it equals nginx's.
TEST_F(LumbraTest, DownloadThroughTheSavePanel)
{
    std::string bytes;
    for (int i = 0; i < 300000; i++)
        bytes += char(i * 7 + i / 251);
    std::ofstream(fNginx.Www() + "/archive.zip", std::ios::binary) << bytes;
    Start({fNginx.URL("/index.html")});
    WindowInfo window = Window("Test Page");
    std::string saved;
    ASSERT_NO_FATAL_FAILURE(SaveThroughPanel(window, "archive.zip", &saved));
    ASSERT_TRUE(wait_until([&] { return read_file(saved).size() == bytes.size(); }, kWait));
    EXPECT_TRUE(read_file(saved) == bytes);
    // The download window went once the file was whole; the page stays.
    EXPECT_TRUE(Gone("archive.zip"));
    EXPECT_EQ("Test Page", Window("Test Page").title);
}

// A page saved onto a disk that cannot take it is said, and the file of that
// name stays as it was: it was emptied before the copy, which then failed
// without a word.
TEST_F(LumbraTest, ASaveTheDiskCannotTakeIsSaidAndKeepsTheOldFile)
{
    SmallVolume volume;
    ASSERT_NO_FATAL_FAILURE(volume.Mount("/fulllumbra", "/dev/disk/scsi/072", {{"big.html", "old page\n"}}));
    ASSERT_NO_FATAL_FAILURE(volume.Fill(0));
    const std::string pages = system_path("/boot/home/pages");
    std::filesystem::create_directories(pages);
    std::ofstream(pages + "/big.html")
        << "<HTML><HEAD><TITLE>Big Page</TITLE></HEAD><BODY><P>" + std::string(8192, 'b') + "</BODY></HTML>";
    // The name the panel offers leads onto the full volume.
    std::filesystem::create_symlink("/fulllumbra/big.html", system_path("/boot/home/big.html"));
    Start({"file:///boot/home/pages/big.html"});
    WindowInfo window = Window("Big Page");
    ASSERT_NO_FATAL_FAILURE(Menu(window, {"File", "Save"}));
    WindowInfo panel = Window("Save");
    EXPECT_EQ("big.html", ViewText(panel, "name"));
    ASSERT_EQ(Y_OK, fControl.Type("\n"));
    EXPECT_TRUE(answer_alert(fControl, "already exists", "Replace", kWait));
    EXPECT_TRUE(answer_alert(fControl, "There was an error saving", "OK", kWait));
    EXPECT_EQ("old page\n", read_file(volume.Folder() + "/big.html"));
    EXPECT_EQ("Big Page", Window("Big Page").title);
    stop_team(fTeam);
    fTeam = -1;
    volume.Unmount();
}

// A download that fails is said; its window went as for a whole file, and
// the file held the server's words about its error.
class LumbraFailedDownloadTest : public LumbraTest {
protected:
    void SetUp() override
    {
        fServerLines = "  location = /broken.zip { default_type application/zip; return 500 'server trouble'; }\n";
        LumbraTest::SetUp();
    }
};

TEST_F(LumbraFailedDownloadTest, AFailedDownloadIsSaid)
{
    Start({fNginx.URL("/index.html")});
    WindowInfo window = Window("Test Page");
    std::string saved;
    ASSERT_NO_FATAL_FAILURE(SaveThroughPanel(window, "broken.zip", &saved));
    EXPECT_TRUE(Says(Window("Error"), "There was an error saving '" + fNginx.URL("/broken.zip") + "'"));
    EXPECT_TRUE(Gone("broken.zip"));
    EXPECT_EQ("", read_file(saved));
    ASSERT_EQ(Y_OK, fControl.Type("\n"));
    EXPECT_TRUE(Gone("Error"));
    EXPECT_EQ("Test Page", Window("Test Page").title);
}

// A package that nginx serves with the generic type is saved typed as the
// system types it, so that it opens with Pellam.
TEST_F(LumbraTest, DownloadedPackageOfTheGenericTypeGetsItsOwnType)
{
    ASSERT_EQ(Y_OK, fServices.StartRegistrar());
    // The system knows Pellam as the package type's application, as once
    // Pellam has been installed.
    const char* const kPackage = "application/x-gvar-UPkg";
    const char* const kPellam = "application/x-gvar-Pellam";
    entry_ref pellam;
    ASSERT_EQ(Y_OK, get_ref_for_path(bin_path("Pellam").c_str(), &pellam));
    YMimeType signature(kPellam);
    if (!signature.IsInstalled()) {
        ASSERT_EQ(Y_OK, signature.Install());
    }
    ASSERT_EQ(Y_OK, signature.SetAppHint(&pellam));
    YMimeType package(kPackage);
    if (!package.IsInstalled()) {
        ASSERT_EQ(Y_OK, package.Install());
    }
    ASSERT_EQ(Y_OK, package.SetPreferredApp(kPellam));

    std::string bytes("\x41\x6C\x42\x1A\xFF\x0A\x0D\x00", 8);
    for (int i = 0; i < 5000; i++)
        bytes += char(i * 13);
    std::ofstream(fNginx.Www() + "/Tool.pkg", std::ios::binary) << bytes;
    std::string head = run_command("curl -s -I " + fNginx.URL("/Tool.pkg"));
    ASSERT_NE(std::string::npos, head.find("Content-Type: application/octet-stream")) << head;
    Start({fNginx.URL("/index.html")});
    WindowInfo window = Window("Test Page");
    std::string saved;
    ASSERT_NO_FATAL_FAILURE(SaveThroughPanel(window, "Tool.pkg", &saved));
    // Typed once the file is whole, before the download window goes.
    auto typeOf = [&] {
        YNode node(saved.c_str());
        YNodeInfo info(&node);
        char type[Y_MIME_TYPE_LENGTH] = {};
        return info.GetType(type) == Y_OK ? std::string(type) : std::string();
    };
    EXPECT_TRUE(wait_until([&] { return typeOf() == kPackage; }, kWait)) << typeOf();
    EXPECT_TRUE(read_file(saved) == bytes);
    entry_ref ref, app;
    ASSERT_EQ(Y_OK, get_ref_for_path(saved.c_str(), &ref));
    ASSERT_EQ(Y_OK, yeb_roster->FindApp(&ref, &app));
    EXPECT_TRUE(app == pellam);
}

class LumbraSlowTest : public LumbraTest {
protected:
    void SetUp() override
    {
        fServerLines = "  location /slow/ { limit_rate 16k; }\n";
        LumbraTest::SetUp();
    }
    // Clicks the button of that label in the window.
    void Press(const WindowInfo& window, const char* label)
    {
        ASSERT_EQ(Y_OK, fControl.Activate(window));
        fControl.Sync(window);
        std::vector<ViewInfo> views;
        ASSERT_EQ(Y_OK, fControl.ListViews(window, &views, nullptr, DisplayControl::kWholeTexts));
        for (const ViewInfo& view : views)
            if (view.label == label) {
                YRect f = view.frame;
                ASSERT_EQ(Y_OK, fControl.Click(At(window, (f.left + f.right) / 2, (f.top + f.bottom) / 2)));
                return;
            }
        FAIL() << "no button " << label;
    }
};

// Closing a download half-way asks first; Cancel keeps it going, "Stop
// Download" ends it and the part saved so far stays.
TEST_F(LumbraSlowTest, ClosingADownloadAsks)
{
    run_command("mkdir -p " + fNginx.Www() + "/slow");
    std::ofstream(fNginx.Www() + "/slow/big.zip", std::ios::binary) << std::string(4 << 20, 'z');
    Start({fNginx.URL("/index.html")});
    WindowInfo window = Window("Test Page");
    GoTo(window, fNginx.URL("/slow/big.zip"));
    Window("Save");
    ASSERT_EQ(Y_OK, fControl.Type("\n"));
    WindowInfo download = Window("big.zip");
    ASSERT_EQ(Y_OK, fControl.Close(download));
    const char* question = "Are you sure you want to stop downloading 'big.zip'?";
    // The window asking the question, once it shows (or, with `gone`,
    // once no window asks it any more).
    auto asking = [&](bool gone = false) {
        WindowInfo found;
        bool done = wait_until([&] {
            std::vector<WindowInfo> windows;
            fControl.ListWindows(&windows);
            for (const WindowInfo& w : windows) {
                std::vector<ViewInfo> views;
                fControl.ListViews(w, &views, nullptr, DisplayControl::kWholeTexts);
                for (const ViewInfo& view : views)
                    if (view.text == question && !w.hidden) {
                        found = w;
                        return !gone;
                    }
            }
            return gone;
        }, kWait);
        EXPECT_TRUE(done);
        return found;
    };
    WindowInfo alert = asking();
    ASSERT_GE(alert.id, 0) << "no question";
    Press(alert, "Cancel");
    asking(true);
    Window("big.zip");
    ASSERT_EQ(Y_OK, fControl.Close(Window("big.zip")));
    alert = asking();
    ASSERT_GE(alert.id, 0) << "no question";
    Press(alert, "Stop Download");
    EXPECT_TRUE(Gone("big.zip"));
    size_t kept = read_file(system_path("/boot/home/big.zip")).size();
    EXPECT_LT(kept, size_t(4 << 20));
}

// The page area equals lbrender's picture of the same page at the same
// document width, on a 32-bit and an 8-bit screen.
class LumbraPixelTest : public LumbraTest, public testing::WithParamInterface<int> {
protected:
    void SetUp() override
    {
        fServerLines = "  location /sqlite/ { alias /usr/share/doc/sqlite3/; }\n";
        LumbraTest::SetUp();
        std::ofstream(fNginx.Www() + "/form.html") << kFormPage;
    }
};

TEST_P(LumbraPixelTest, PageAreaEqualsLbrender)
{
    const int depth = GetParam();
    ASSERT_EQ(0, access("/usr/share/doc/sqlite3/requirements.html", R_OK))
        << "sqlite3's documentation is missing: install the Debian package sqlite3-doc";
    struct Shown {
        std::string path;
        const char* title;
    };
    const Shown pages[] = {{"/sqlite/requirements.html", "SQLite Requirements"}, {"/index.html", "Test Page"},
        {"/form.html", "Form Page"}};
    Start({fNginx.URL(pages[0].path)}, depth == 8 ? "1024x768x8" : "1024x768");
    WindowInfo window = Window(pages[0].title);
    for (const Shown& page : pages) {
        SCOPED_TRACE(page.path);
        if (&page != &pages[0]) {
            GoTo(window, fNginx.URL(page.path));
            window = Window(page.title);
        }
        EXPECT_EQ(0, AgainstLbrender(window, page.path, depth));
    }
}

INSTANTIATE_TEST_SUITE_P(Depths, LumbraPixelTest, testing::Values(32, 8));

// Japanese pages in the IPA fonts of the Japanese font set: the page area
// equals lbrender's picture of the page read in the same encoding with the
// same fonts, on a 32-bit and an 8-bit screen. Read as ISO 8859-1 first,
// the Shift-JIS page draws in the Western fonts, as lbrender draws it.
class LumbraJapaneseTest : public LumbraPixelTest {
protected:
    void SetUp() override
    {
        LumbraPixelTest::SetUp();
        // The page as written in UTF-8, then in the encodings by iconv.
        const std::string page = "<HTML><HEAD><TITLE>Japanese Page</TITLE></HEAD><BODY><H1>日本語のページ</H1>"
                                 "<P>吾輩は猫である。名前はまだ無い。どこで生れたかとんと見当がつかぬ。"
                                 "何でも薄暗いじめじめした所でニャーニャー泣いていた事だけは記憶している。"
                                 "<A HREF=\"two.html\">リンク</A> and some Latin text, カタカナ ｶﾀｶﾅ.</P>"
                                 "<PRE>固定幅の行  fixed 123</PRE></BODY></HTML>";
        std::ofstream(fDir + "/page.utf8") << page;
        for (const char* encoding : {"SHIFT_JIS", "EUC-JP"}) {
            int status = -1;
            std::string output = run_command("iconv -f UTF-8 -t " + std::string(encoding) + " " + fDir
                    + "/page.utf8 -o " + fNginx.Www() + "/" + encoding + ".html 2>&1",
                &status);
            ASSERT_EQ(0, status) << output;
        }
        // The settings' Japanese font set: IPA's proportional and fixed Gothic.
        std::string settings = kSettings;
        const std::string western = "11 12\nDejaVu Sans\n16 12\nDejaVu Sans Mono\n";
        settings.replace(settings.find(western), western.size(), "10 14\nIPAPGothic\n9 14\nIPAGothic\n");
        std::ofstream(system_path("/boot/home/config/settings/Lumbra/settings"), std::ios::trunc) << settings;
    }
    // Differences between the page area and lbrender's picture of `path`
    // read in `encoding`, with the Japanese fonts of the settings.
    int InEncoding(const WindowInfo& window, const std::string& path, int encoding)
    {
        return AgainstLbrender(window, path, GetParam(),
            "--encoding " + std::to_string(encoding) + " --font-set 1 IPAPGothic 14 IPAGothic 14");
    }
};

TEST_P(LumbraJapaneseTest, PageAreaEqualsLbrender)
{
    ASSERT_EQ(0, access("/usr/share/fonts/opentype/ipafont-gothic/ipagp.ttf", R_OK))
        << "the IPA fonts are missing: install the Debian package fonts-ipafont";
    Start({fNginx.URL("/SHIFT_JIS.html")}, GetParam() == 8 ? "1024x768x8" : "1024x768");
    WindowInfo window = Window("Japanese Page");
    EXPECT_EQ(0, InEncoding(window, "/SHIFT_JIS.html", 0));
    const Pixels western = Page(window);
    struct Case {
        const char* path;
        const char* item;
        int encoding;
    };
    const Case cases[] = {{"/SHIFT_JIS.html", "Japanese (Auto Detect)", 256},
        {"/SHIFT_JIS.html", "Japanese (Shift-JIS)", 11}, {"/EUC-JP.html", "Japanese (EUC)", 12}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        // The encoding re-shows the page on show; a page then opened keeps it.
        Menu(window, {"Options", "Document Encoding", c.item});
        if (ViewText(window, "url") != fNginx.URL(c.path))
            GoTo(window, fNginx.URL(c.path));
        ASSERT_TRUE(wait_until([&] { return ViewText(window, "url") == fNginx.URL(c.path) && Page(window) != western; },
            kWait));
        window = Window("Japanese Page");
        EXPECT_EQ(0, InEncoding(window, c.path, c.encoding));
    }
}

INSTANTIATE_TEST_SUITE_P(Depths, LumbraJapaneseTest, testing::Values(32, 8));

// ---- Forms

namespace {


class LumbraFormTest : public LumbraTest {
protected:
    void SetUp() override
    {
        fHttpLines = " log_format form '$request_method $request_uri $request_body';";
        std::string name = testing::UnitTest::GetInstance()->current_test_info()->name();
        std::replace(name.begin(), name.end(), '/', '-');
        fLog = root_path() + "/form-" + name + ".log";
        fServerLines = "  location /submit { access_log " + fLog + " form; proxy_pass http://127.0.0.1:$server_port/done.html;"
              " proxy_method GET; proxy_pass_request_body off; proxy_set_header Content-Length \"\"; }\n";
        LumbraTest::SetUp();
        std::ofstream(fNginx.Www() + "/form.html") << kFormPage;
        std::ofstream(fNginx.Www() + "/done.html") << kDonePage;
    }
    std::string fLog;
    // The page's controls in the page's order (the kit's views under the
    // page view), by class.
    std::vector<ViewInfo> Controls(const WindowInfo& window, const char* className)
    {
        std::vector<ViewInfo> views, found;
        fControl.ListViews(window, &views, nullptr, DisplayControl::kWholeTexts);
        for (const ViewInfo& view : views)
            if (view.className == className)
                found.push_back(view);
        return found;
    }
    YPoint Middle(const WindowInfo& window, const ViewInfo& view)
    {
        return At(window, (view.frame.left + view.frame.right) / 2, (view.frame.top + view.frame.bottom) / 2);
    }
    // The submissions nginx logged: "METHOD URI BODY" each.
    std::vector<std::string> Logged(size_t count)
    {
        std::vector<std::string> lines;
        wait_until([&] {
            lines.clear();
            std::istringstream in(read_file(fLog));
            for (std::string line; std::getline(in, line);)
                lines.push_back(line);
            return lines.size() >= count;
        }, kWait);
        return lines;
    }
    // The query or body as (name, value) pairs, decoded.
    static std::string Decoded(const std::string& encoded)
    {
        return run_command("python3 -c 'import sys, urllib.parse as u; "
                           "print(u.parse_qsl(sys.argv[1], keep_blank_values=True))' '"
            + encoded + "'");
    }
    // What nginx logged for curl sending fields with `curlArgs`, the
    // `logged`-th submission.
    std::string CurlSent(const std::string& curlArgs, size_t logged)
    {
        run_command("curl -s -o /dev/null " + curlArgs + " " + fNginx.URL("/submit"));
        std::vector<std::string> lines = Logged(logged);
        return lines.size() >= logged ? lines[logged - 1] : "";
    }
    // Picks an item of a page's pop-up menu (the window "Popup") by clicks.
    void Pick(const WindowInfo& window, const ViewInfo& menu, const std::string& label)
    {
        ASSERT_EQ(Y_OK, fControl.Click(Middle(window, menu)));
        WindowInfo popUp;
        ASSERT_EQ(Y_OK, fControl.WaitForWindow("Popup", kWait, &popUp));
        ASSERT_EQ(Y_OK, fControl.Sync(popUp));
        std::vector<ViewInfo> views;
        fControl.ListViews(popUp, &views, nullptr, DisplayControl::kWholeTexts);
        for (const ViewInfo& view : views)
            for (const MenuItemInfo& entry : view.items)
                if (entry.label == label) {
                    ASSERT_EQ(Y_OK, fControl.Click(YPoint(popUp.frame.left + (entry.frame.left + entry.frame.right) / 2,
                                        popUp.frame.top + (entry.frame.top + entry.frame.bottom) / 2)));
                    ASSERT_TRUE(Gone("Popup"));
                    fControl.Sync(window);
                    return;
                }
        FAIL() << "no item " << label;
    }
    // Selects the whole text of a field and types over it.
    void TypeOver(const WindowInfo& window, const ViewInfo& field, const std::string& text)
    {
        ASSERT_EQ(Y_OK, fControl.Click(Middle(window, field)));
        ASSERT_EQ(Y_OK, fControl.PressKey(kKeyA, Y_COMMAND_KEY));
        fControl.Sync(window);
        fControl.Sync(window);
        ASSERT_EQ(Y_OK, fControl.Type(text.c_str()));
        fControl.Sync(window);
    }
};

} // namespace


// Typed, clicked and chosen fields of a GET form reach nginx as the query
// the fields' values make, pair for pair what curl sends for them.
TEST_F(LumbraFormTest, GetSubmitsWhatWasTypedClickedAndChosen)
{
    Start({fNginx.URL("/form.html")});
    WindowInfo window = Window("Form Page");
    std::vector<ViewInfo> texts = Controls(window, "MonoText");
    ASSERT_EQ(4u, texts.size());
    EXPECT_EQ("Anna", texts[0].text);
    // Typed at the end of the name, then Tab to the password field.
    ASSERT_EQ(Y_OK, fControl.Click(At(window, texts[0].frame.right - 3, texts[0].frame.top + 8)));
    ASSERT_EQ(Y_OK, fControl.Type(" Maria & co=1%\t"));
    ASSERT_EQ(Y_OK, fControl.Type("s3cret pw"));
    fControl.Sync(window);
    texts = Controls(window, "MonoText");
    EXPECT_EQ("Anna Maria & co=1%", texts[0].text);
    // The password shows as one mask character per typed one.
    EXPECT_EQ("*********", texts[1].text);
    std::vector<ViewInfo> boxes = Controls(window, "YCheckBox");
    std::vector<ViewInfo> radios = Controls(window, "DumbRadioButton");
    ASSERT_EQ(2u, boxes.size());
    ASSERT_EQ(4u, radios.size());
    ASSERT_EQ(Y_OK, fControl.Click(Middle(window, boxes[1])));
    ASSERT_EQ(Y_OK, fControl.Click(Middle(window, radios[1])));
    Pick(window, Controls(window, "MenuView")[0], "three & four");
    EXPECT_EQ("three & four", Controls(window, "MenuView")[0].text);
    // z added to y in the list of several choices.
    std::vector<ViewInfo> lists = Controls(window, "YListView");
    ASSERT_EQ(1u, lists.size());
    ASSERT_EQ(Y_OK, fControl.Click(At(window, lists[0].frame.left + 10, lists[0].frame.top + 38), 1, 1, Y_SHIFT_KEY));
    // Wrapped at twelve columns: the hard wrap sends the line break shown.
    TypeOver(window, texts[2], "alpha beta gamma delta");
    radios = Controls(window, "DumbRadioButton");
    EXPECT_EQ("0", radios[0].value);
    EXPECT_EQ("1", radios[1].value);
    std::vector<ViewInfo> buttons = Controls(window, "YButton");
    ASSERT_EQ(3u, buttons.size());
    ASSERT_EQ(Y_OK, fControl.Click(Middle(window, buttons[0])));
    Window("Done");
    std::vector<std::string> logged = Logged(1);
    ASSERT_EQ(1u, logged.size());
    const std::string query = "name=Anna+Maria+%26+co%3D1%25&pw=s3cret+pw&keep=yes&mail=on&r=b&s=three+%26+four"
                              "&m=y&m=z&t=alpha+beta+%0D%0Agamma+delta&h=x%2Fy%3Fz";
    EXPECT_EQ("GET /submit?" + query + " -", logged[0]);
    std::ofstream(fDir + "/t.txt") << "alpha beta \r\ngamma delta";
    std::string curl = CurlSent("-G --data-urlencode 'name=Anna Maria & co=1%' --data-urlencode 'pw=s3cret pw'"
                                " --data-urlencode keep=yes --data-urlencode mail=on --data-urlencode r=b"
                                " --data-urlencode 's=three & four' --data-urlencode m=y --data-urlencode m=z"
                                " --data-urlencode t@" + fDir + "/t.txt --data-urlencode 'h=x/y?z'",
        2);
    const std::string prefix = "GET /submit?";
    ASSERT_EQ(0u, curl.find(prefix)) << curl;
    std::string curlQuery = curl.substr(prefix.size(), curl.rfind(' ') - prefix.size());
    EXPECT_EQ(Decoded(curlQuery), Decoded(query));
}

// A POST form beside the first: its radio group is its own, the field keeps
// to its MAXLENGTH, and Enter in its only text field submits through its
// only submit button.
TEST_F(LumbraFormTest, PostFormWithEnterKeepsItsOwnRadioGroup)
{
    Start({fNginx.URL("/form.html")});
    WindowInfo window = Window("Form Page");
    std::vector<ViewInfo> radios = Controls(window, "DumbRadioButton");
    ASSERT_EQ(4u, radios.size());
    // A in the first form and C in the second are both on.
    EXPECT_EQ("1", radios[0].value);
    EXPECT_EQ("1", radios[2].value);
    ASSERT_EQ(Y_OK, fControl.Click(Middle(window, radios[3])));
    fControl.Sync(window);
    radios = Controls(window, "DumbRadioButton");
    EXPECT_EQ("1", radios[0].value);
    EXPECT_EQ("0", radios[2].value);
    EXPECT_EQ("1", radios[3].value);
    std::vector<ViewInfo> texts = Controls(window, "MonoText");
    ASSERT_EQ(4u, texts.size());
    ASSERT_EQ(Y_OK, fControl.Click(Middle(window, texts[3])));
    ASSERT_EQ(Y_OK, fControl.Type("abcdefghijk"));
    fControl.Sync(window);
    EXPECT_EQ("abcdefgh", Controls(window, "MonoText")[3].text);
    ASSERT_EQ(Y_OK, fControl.Type("\n"));
    Window("Done");
    std::vector<std::string> logged = Logged(1);
    ASSERT_EQ(1u, logged.size());
    const std::string body = "r=d&q=abcdefgh&go=Post+it";
    EXPECT_EQ("POST /submit " + body, logged[0]);
    std::string curl = CurlSent("--data-urlencode r=d --data-urlencode q=abcdefgh --data-urlencode 'go=Post it'", 2);
    const std::string prefix = "POST /submit ";
    ASSERT_EQ(0u, curl.find(prefix)) << curl;
    EXPECT_EQ(Decoded(curl.substr(prefix.size())), Decoded(body));
}

// Reset brings every field of its form back to the page's values.
TEST_F(LumbraFormTest, ResetRestoresTheDefaults)
{
    Start({fNginx.URL("/form.html")});
    WindowInfo window = Window("Form Page");
    std::vector<ViewInfo> texts = Controls(window, "MonoText");
    ASSERT_EQ(4u, texts.size());
    TypeOver(window, texts[0], "Berta");
    TypeOver(window, texts[2], "changed");
    ASSERT_EQ(Y_OK, fControl.Click(Middle(window, Controls(window, "YCheckBox")[0])));
    ASSERT_EQ(Y_OK, fControl.Click(Middle(window, Controls(window, "DumbRadioButton")[1])));
    Pick(window, Controls(window, "MenuView")[0], "one");
    fControl.Sync(window);
    EXPECT_EQ("Berta", Controls(window, "MonoText")[0].text);
    EXPECT_EQ("one", Controls(window, "MenuView")[0].text);
    EXPECT_EQ("0", Controls(window, "YCheckBox")[0].value);
    ASSERT_EQ(Y_OK, fControl.Click(Middle(window, Controls(window, "YButton")[1])));
    fControl.Sync(window);
    EXPECT_TRUE(wait_until([&] { return Controls(window, "MonoText")[0].text == "Anna"; }, kWait));
    texts = Controls(window, "MonoText");
    EXPECT_EQ("one line", texts[2].text);
    EXPECT_EQ("two", Controls(window, "MenuView")[0].text);
    EXPECT_EQ("1", Controls(window, "YCheckBox")[0].value);
    std::vector<ViewInfo> radios = Controls(window, "DumbRadioButton");
    EXPECT_EQ("1", radios[0].value);
    EXPECT_EQ("0", radios[1].value);
}

class LumbraFormPixelTest : public LumbraFormTest, public testing::WithParamInterface<int> {};

// The form page's area as the window shows it, at each depth.
TEST_P(LumbraFormPixelTest, FormPageGolden)
{
    const int depth = GetParam();
    Start({fNginx.URL("/form.html")}, depth == 8 ? "1024x768x8" : "1024x768");
    WindowInfo window = Window("Form Page");
    Screenshot shot = settled_screenshot(fControl, window.id, kWait);
    Pixels page = Cut(shot, int(window.frame.left), int(window.frame.top) + kPageTop, kDocumentWidth, 300);
    YBitmap bitmap(YRect(0, 0, float(page.width - 1), float(page.height - 1)), Y_RGB32);
    for (int y = 0; y < page.height; y++)
        memcpy(bitmap.RowAt(y), &page.bgra[size_t(y * page.width * 4)], size_t(page.width * 4));
    EXPECT_TRUE(CompareWithGolden(bitmap, "lumbra_form_page_" + std::to_string(depth)));
}

INSTANTIATE_TEST_SUITE_P(Depths, LumbraFormPixelTest, testing::Values(8, 32));

// Going back to a submitted form shows what was typed and chosen, every
// field its own value.
TEST_F(LumbraFormTest, BackShowsTheValuesAgain)
{
    Start({fNginx.URL("/form.html")});
    WindowInfo window = Window("Form Page");
    std::vector<ViewInfo> texts = Controls(window, "MonoText");
    ASSERT_EQ(4u, texts.size());
    TypeOver(window, texts[0], "Berta");
    TypeOver(window, texts[2], "typed notes");
    Pick(window, Controls(window, "MenuView")[0], "one");
    ASSERT_EQ(Y_OK, fControl.Click(Middle(window, Controls(window, "YButton")[0])));
    window = Window("Done");
    // The back button.
    ASSERT_EQ(Y_OK, fControl.Click(At(window, 475, 33)));
    window = Window("Form Page");
    ASSERT_TRUE(wait_until([&] { return Controls(window, "YButton").size() == 3; }, kWait));
    texts = Controls(window, "MonoText");
    EXPECT_EQ("Berta", texts[0].text);
    EXPECT_EQ("typed notes", texts[2].text);
    EXPECT_EQ("one", Controls(window, "MenuView")[0].text);
    std::vector<ViewInfo> buttons = Controls(window, "YButton");
    EXPECT_EQ("Send", buttons[0].label);
    EXPECT_EQ("Reset", buttons[1].label);
}

// A field far down a page stands on its place once the page is scrolled
// there, and takes what is typed.
TEST_F(LumbraFormTest, FieldsScrollWithThePage)
{
    std::string page = "<HTML><HEAD><TITLE>Long Form</TITLE></HEAD><BODY>";
    for (int i = 0; i < 80; i++)
        page += "<P>Paragraph " + std::to_string(i) + "</P>";
    page += "<FORM ACTION=\"/submit\">Last <INPUT NAME=\"last\"></FORM></BODY></HTML>";
    std::ofstream(fNginx.Www() + "/long.html") << page;
    Start({fNginx.URL("/long.html")});
    WindowInfo window = Window("Long Form");
    // The page takes the focus; End scrolls to its foot.
    ASSERT_EQ(Y_OK, fControl.Click(At(window, 300, kPageTop + 100)));
    ASSERT_EQ(Y_OK, fControl.PressKey(Y_END_KEY));
    ViewInfo field;
    ASSERT_TRUE(wait_until([&] {
        std::vector<ViewInfo> texts = Controls(window, "MonoText");
        if (texts.size() != 1)
            return false;
        field = texts[0];
        return field.frame.top > kPageTop && field.frame.bottom < kPageTop + kPageHeight;
    }, kWait)) << field.frame.top;
    ASSERT_EQ(Y_OK, fControl.Click(Middle(window, field)));
    ASSERT_EQ(Y_OK, fControl.Type("found\n"));
    Window("Done");
    std::vector<std::string> logged = Logged(1);
    ASSERT_EQ(1u, logged.size());
    EXPECT_EQ("GET /submit?last=found -", logged[0]);
}

// A form of a page on disk sent with GET opens its action's file, as a
// link to it with the query would; it was said not to open, read as a form
// for a server.
TEST_F(LumbraFormTest, AFormOfAPageOnDiskOpensItsAction)
{
    std::ofstream(system_path("/boot/home/local-form.html"))
        << "<HTML><HEAD><TITLE>Local Form</TITLE></HEAD><BODY><FORM ACTION=\"local-done.html\">"
           "Last <INPUT NAME=\"last\"></FORM></BODY></HTML>";
    std::ofstream(system_path("/boot/home/local-done.html"))
        << "<HTML><HEAD><TITLE>Local Done</TITLE></HEAD><BODY><P>Sent.</P></BODY></HTML>";
    Start({"file:///boot/home/local-form.html"});
    WindowInfo window = Window("Local Form");
    std::vector<ViewInfo> texts;
    ASSERT_TRUE(wait_until([&] { return (texts = Controls(window, "MonoText")).size() == 1; }, kWait));
    ASSERT_EQ(Y_OK, fControl.Click(Middle(window, texts[0])));
    ASSERT_EQ(Y_OK, fControl.Type("found\n"));
    ASSERT_EQ(Y_OK, fControl.WaitForWindow("Local Done", kWait, &window));
    EXPECT_EQ("file:///boot/home/local-done.html?last=found", ViewText(window, "url"));
    std::vector<WindowInfo> windows;
    fControl.ListWindows(&windows);
    for (const WindowInfo& w : windows)
        EXPECT_NE("Oops!", w.title);
}

// The wheel over a long page scrolls it, down and back up.
TEST_F(LumbraFormTest, TheWheelScrollsThePage)
{
    std::string page = "<HTML><HEAD><TITLE>Long Page</TITLE></HEAD><BODY>";
    for (int i = 0; i < 80; i++)
        page += "<P>Paragraph " + std::to_string(i) + "</P>";
    page += "</BODY></HTML>";
    std::ofstream(fNginx.Www() + "/wheel.html") << page;
    Start({fNginx.URL("/wheel.html")});
    WindowInfo window = Window("Long Page");
    auto barValue = [&] {
        for (const ViewInfo& bar : Controls(window, "YScrollBar"))
            if (bar.frame.Height() > bar.frame.Width())
                return bar.value.empty() ? 0 : std::stoi(bar.value);
        return -1;
    };
    ASSERT_TRUE(wait_until([&] { return barValue() == 0; }, kWait));
    ASSERT_EQ(Y_OK, fControl.MovePointer(At(window, 300, kPageTop + 100)));
    ASSERT_EQ(Y_OK, fControl.Wheel(0, 2));
    int down = -1;
    EXPECT_TRUE(wait_until([&] { return (down = barValue()) > 0; }, kWait)) << down;
    ASSERT_EQ(Y_OK, fControl.Wheel(0, -1));
    EXPECT_TRUE(wait_until([&] {
        int up = barValue();
        return up >= 0 && up < down;
    }, kWait)) << barValue();
}

// A click on an image input submits its form with the point clicked in the
// image, once.
TEST_F(LumbraFormTest, ImageInputSendsThePointClicked)
{
    run_command("cp " + std::string(TEST_DATA_DIR) + "/logo.gif " + fNginx.Www() + "/logo.gif");
    std::ofstream(fNginx.Www() + "/image.html")
        << "<HTML><HEAD><TITLE>Image Form</TITLE></HEAD><BODY><FORM ACTION=\"/submit\">"
           "<INPUT TYPE=HIDDEN NAME=\"k\" VALUE=\"v\"><INPUT TYPE=IMAGE NAME=\"map\" SRC=\"logo.gif\" BORDER=0>"
           "</FORM></BODY></HTML>";
    Start({fNginx.URL("/image.html")});
    WindowInfo window = Window("Image Form");
    // The image stands at the page's top left margin (8, 8); the page is
    // drawn once it has come.
    settled_screenshot(fControl, window.id, kWait);
    ASSERT_EQ(Y_OK, fControl.Click(At(window, 8 + 30, kPageTop + 8 + 12)));
    Window("Done");
    std::vector<std::string> logged = Logged(1);
    ASSERT_EQ(1u, logged.size());
    EXPECT_EQ("GET /submit?k=v&map.x=30&map.y=12 -", logged[0]);
    // Once: a request sent after the answer came is the next one logged.
    fControl.Sync(window);
    run_command("curl -s -o /dev/null '" + fNginx.URL("/submit?after=1") + "'");
    logged = Logged(2);
    ASSERT_EQ(2u, logged.size());
    EXPECT_EQ("GET /submit?after=1 -", logged[1]);
}

// Enter in a form of two submit buttons sends nothing: only the button
// clicked after it reaches nginx.
TEST_F(LumbraFormTest, EnterWithTwoButtonsSendsNothing)
{
    std::ofstream(fNginx.Www() + "/two-buttons.html")
        << "<HTML><HEAD><TITLE>Two Buttons</TITLE></HEAD><BODY><FORM ACTION=\"/submit\">"
           "<INPUT NAME=\"q\"> <INPUT TYPE=SUBMIT NAME=\"a\" VALUE=\"A\"> <INPUT TYPE=SUBMIT NAME=\"b\" VALUE=\"B\">"
           "</FORM></BODY></HTML>";
    Start({fNginx.URL("/two-buttons.html")});
    WindowInfo window = Window("Two Buttons");
    std::vector<ViewInfo> texts = Controls(window, "MonoText");
    ASSERT_EQ(1u, texts.size());
    ASSERT_EQ(Y_OK, fControl.Click(Middle(window, texts[0])));
    ASSERT_EQ(Y_OK, fControl.Type("word\n"));
    fControl.Sync(window);
    fControl.Sync(window);
    std::vector<ViewInfo> buttons = Controls(window, "YButton");
    ASSERT_EQ(2u, buttons.size());
    ASSERT_EQ(Y_OK, fControl.Click(Middle(window, buttons[1])));
    Window("Done");
    std::vector<std::string> logged = Logged(1);
    ASSERT_EQ(1u, logged.size());
    EXPECT_EQ("GET /submit?q=word&b=B -", logged[0]);
}
