// Picview: the image view with its caption drawn into bitmaps (goldens at
// 8 and 32 bits); then the program across processes with the system root's
// translators (Bitmapper and the kit's test translator): a BMP shown pixel
// for pixel with its format's name, a text file in a text view, windows
// cascading, the About window made afresh, missing paths reported on the
// command line and files no translator reads refused with an alert.

#include "BitmapView.h"
#include "ShowWindow.h"

#include "Bitmap.h"
#include "DisplayControl.h"
#include "Gallery.h"
#include "Mime.h"
#include "MimeType.h"
#include "ShowApp.h"
#include <testing/LabelFits.h>
#include "testing/PngGolden.h"

#include <ground/Kernel.h>

#include <testing/ProgramTest.h>
#include <testing/Screenshots.h>
#include <testing/TestRoot.h>
#include <testing/XWindows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace verdan_test;
using namespace yeb::display;
namespace fs = std::filesystem;

namespace {

// In microseconds, so 60 seconds: the bound for waits on other processes.
constexpr bigtime_t kWait = 60000000;

// A picture whose colours tell each column and row apart. At the 80 by 50 used here nothing wraps
// around: the largest values are 79 * 3 = 237 and 49 * 5 = 245. The caller owns the bitmap and
// hands it to a BitmapView, which deletes it.
YBitmap* Gradient(int32 width, int32 height)
{
    auto* bitmap = new YBitmap(YRect(0, 0, width - 1, height - 1), Y_RGB32);
    for (int32 y = 0; y < height; y++)
        for (int32 x = 0; x < width; x++) {
            uint8* p = bitmap->RowAt(y) + 4 * x;
            p[0] = uint8(x * 3), p[1] = uint8(y * 5), p[2] = uint8(255 - x * 3), p[3] = 255;
        }
    return bitmap;
}

}   // namespace

TEST(PicviewView, ImageWithItsCaption)
{
    for (color_space space : {Y_CMAP8, Y_RGB32}) {
        YBitmap canvas(YRect(0, 0, 119, 109), Y_BITMAP_ACCEPTS_VIEWS, space);
        auto* view = new BitmapView(Gradient(80, 50), "A caption");
        // The canvas has 120 by 110 pixels: the image's 80 and a margin of 20 on both sides fill
        // the width exactly.
        view->ResizeTo(119, 109);
        canvas.AddChild(view);
        canvas.Lock();
        view->AttachedToWindow();
        // Scrolled to the margin's corner, so the image begins at pixel (20, 20) of the canvas and
        // its frame and caption are drawn too.
        view->ScrollTo(-20, -20);
        EXPECT_TRUE(view->CaptionShown());
        canvas.Unlock();
        gallery::DrawOffscreen(&canvas);
        EXPECT_TRUE(CompareWithGolden(canvas, std::string("picview_caption_") + (space == Y_CMAP8 ? "8" : "32")));
    }
}

TEST(PicviewView, ClicksHideAndMoveTheCaption)
{
    YBitmap canvas(YRect(0, 0, 119, 109), Y_BITMAP_ACCEPTS_VIEWS, Y_RGB32);
    auto* view = new BitmapView(Gradient(80, 50), "caption");
    canvas.AddChild(view);
    canvas.Lock();
    YRect box = view->CaptionBox();
    // The middle of the box lies within the slightly smaller area that MouseDown tests, so this
    // click hides the caption.
    YPoint inside((box.left + box.right) / 2, (box.top + box.bottom) / 2);
    view->MouseDown(inside);
    EXPECT_FALSE(view->CaptionShown());
    // With the caption hidden, a click anywhere brings it back: centred on the click's x, with its
    // baseline at the click's y, hence the 10 below.
    view->MouseDown(YPoint(30, 10));
    EXPECT_TRUE(view->CaptionShown());
    EXPECT_EQ(view->CaptionPosition().y, 10);
    canvas.Unlock();
    // A caption longer than 255 bytes is cut, never inside a character.
    std::string longText(254, 'a');
    // Two characters of two bytes each make 258 bytes. A cut at 255 would keep the first half of
    // the first one, so the text has to end at 254.
    longText += "\xC3\xA9\xC3\xA9";
    BitmapView cut(Gradient(4, 4), longText.c_str());
    EXPECT_EQ(std::string(cut.Caption()), std::string(254, 'a'));
}

namespace {

// Bitmapper and the kit's test translator in the root's translators folder.
void install_translators()
{
    std::string folder = system_path("/boot/verdan/system/add-ons/Translators");
    fs::create_directories(folder);
    for (const auto& [name, source] : {std::pair<std::string, std::string>{"Bitmapper",
             std::string(VERDAN_BINARY_DIR) + "/lib/libbitmapper.so"},
             {"TestTranslator", add_on_path("test_translator.so")}}) {
        // The link may be left from an earlier test, and create_symlink fails on a name that
        // exists.
        fs::remove(folder + "/" + name);
        fs::create_symlink(source, folder + "/" + name);
    }
}

// Gives each test the translators, a folder for its pictures and an 800x600 display before it
// starts a viewer. The translators come first because the viewer asks for the default roster as
// soon as it is constructed.
class PicviewTest : public ProgramTest<> {
protected:
    void SetUp() override
    {
        install_translators();
        fFolder = root_path() + "/pictures";
        fs::create_directories(fFolder);
        ASSERT_EQ(fServices.StartDisplay("800x600"), Y_OK);
    }
    team_id Start(const std::vector<std::string>& args) { return ProgramTest::Start(bin_path("Picview"), args); }
    // The fixed seed makes the same pixels on every run, which the golden comparison relies on;
    // the true colour type makes it a 24 bit BMP, as the format's name in the tests says.
    std::string Picture(const std::string& name, int width, int height)
    {
        std::string path = fFolder + "/" + name;
        int status = -1;
        run_command("/usr/bin/convert -size " + std::to_string(width) + "x" + std::to_string(height)
                + " -seed 2 plasma:fractal -type truecolor BMP3:" + path,
            &status);
        EXPECT_EQ(status, 0);
        return path;
    }
    // The text of the view with this name, or its label when it has no text. A missing view gives
    // a string that says so, which then shows up in the failed comparison.
    std::string ViewText(const WindowInfo& window, const char* name)
    {
        std::vector<ViewInfo> views;
        fControl.ListViews(window, &views, nullptr, DisplayControl::kWholeTexts);
        for (const ViewInfo& view : views)
            if (view.name == name)
                return view.text.empty() ? view.label : view.text;
        return "(no view " + std::string(name) + ")";
    }
    // Sets `frame` only when the view is found; otherwise the caller's value stays as it was.
    bool HasView(const WindowInfo& window, const char* name, YRect* frame = nullptr)
    {
        std::vector<ViewInfo> views;
        fControl.ListViews(window, &views);
        for (const ViewInfo& view : views)
            if (view.name == name) {
                if (frame != nullptr)
                    *frame = view.frame;
                return true;
            }
        return false;
    }

    std::string fFolder;
};

}   // namespace

TEST_F(PicviewTest, ABMPShowsPixelForPixelWithItsFormat)
{
    ASSERT_TRUE(have_tool("convert", "imagemagick"));
    std::string path = Picture("plasma.bmp", 120, 80);
    Start({path});
    WindowInfo window;
    ASSERT_EQ(fControl.WaitForWindow("plasma.bmp", kWait, &window), Y_OK);
    // The format's name beside the scroll bar keeps the layout's 160
    // pixels, too few for this one in this system's font.
    EXPECT_TRUE(verdan_test::labels_fit(fControl, window, {"BMP bitmap format, MS format (24 bits)"}));
    // The file's window only: the empty one is for a start with nothing
    // to show.
    std::vector<WindowInfo> windows;
    ASSERT_EQ(fControl.ListWindows(&windows), Y_OK);
    for (const WindowInfo& w : windows)
        EXPECT_NE(w.title, "Picview");
    float menu = 20;
    // An image of 120 by 80 has a Width of 119 and a Height of 79. ShowApp adds 14 each way for
    // the scroll bars and 20 for the menu, which gives a frame from (48, 26) to (181, 139).
    EXPECT_EQ(window.frame, YRect(48, 26, 48 + 119 + 14, 26 + 79 + 14 + menu));
    EXPECT_EQ(ViewText(window, "info"), "BMP bitmap format, MS format (24 bits)");
    EXPECT_TRUE(HasView(window, "horiz"));
    EXPECT_TRUE(HasView(window, "vert"));
    EXPECT_TRUE(HasView(window, "MainMenu"));

    // ImageMagick's own reading of the file, as raw blue, green, red and alpha bytes without a
    // header, in the order of the screenshot's pixels.
    std::string expected = run_command("/usr/bin/convert " + path + " -depth 8 bgra:-");
    ASSERT_EQ(expected.size(), size_t(120 * 80 * 4));
    Screenshot shot = settled_screenshot(fControl, window.id, kWait);
    // Where the image begins within the screenshot: at the window's left edge and just under the
    // menu bar. The view stands at scroll position 0, not at the margin's -20, so the image's
    // first pixel is in that corner.
    int ox = int(window.frame.left - shot.frame.left), oy = int(window.frame.top - shot.frame.top + menu);
    int wrong = 0;
    for (int y = 0; y < 80; y++)
        for (int x = 0; x < 120; x++) {
            const uint8* ours = &shot.pixels[size_t(((oy + y) * shot.width + ox + x) * 4)];
            const uint8* theirs = reinterpret_cast<const uint8*>(&expected[size_t((y * 120 + x) * 4)]);
            // Three bytes of the four: alpha is left out of the comparison.
            if (memcmp(ours, theirs, 3) != 0)
                wrong++;
        }
    EXPECT_EQ(wrong, 0);
    EXPECT_TRUE(CompareWithGolden(*screenshot_bitmap(shot), "picview_window"));
}

TEST_F(PicviewTest, OnceTypedItIsTheApplicationOfBMPFiles)
{
    ASSERT_EQ(fServices.StartRegistrar(), Y_OK);
    // Installed as the build installs it: a copy, typed by the registrar.
    std::string app = system_path("/boot/apps/Picview/Picview");
    fs::create_directories(fs::path(app).parent_path());
    // Overwrites what an earlier run may have left at this path.
    fs::copy_file(bin_path("Picview"), app, fs::copy_options::overwrite_existing);
    ASSERT_EQ(update_mime_info(app.c_str(), false, true, true), Y_OK);
    char preferred[Y_MIME_TYPE_LENGTH] = "";
    // The preferred application is asked for again and again for up to 15 seconds; the last answer
    // is printed if it never becomes Picview's signature.
    EXPECT_TRUE(wait_until([&] {
        return YMimeType("image/x-bmp").GetPreferredApp(preferred) == Y_OK
            && std::string(preferred) == kPicviewSignature;
    }, 15000000)) << preferred;
}

TEST_F(PicviewTest, ATextFileOpensInATextView)
{
    std::string path = fFolder + "/notes.tagged";
    // The first line is the format's tag. The text view is expected to show what follows it,
    // without the tag.
    std::ofstream(path) << "TXT1\nSome tagged words.\n";
    Start({path});
    WindowInfo window;
    ASSERT_EQ(fControl.WaitForWindow("notes.tagged", kWait, &window), Y_OK);
    YRect frame;
    ASSERT_TRUE(HasView(window, "text", &frame));
    EXPECT_EQ(ViewText(window, "text"), "Some tagged words.\n");
    EXPECT_EQ(ViewText(window, "info"), "Tagged text");
}

TEST_F(PicviewTest, FilesNoTranslatorReadsAreRefusedWithAnAlert)
{
    ASSERT_TRUE(have_tool("convert", "imagemagick"));
    std::string text = fFolder + "/letter.txt";
    std::ofstream(text) << "Dear reader, this is no picture at all.\n";
    std::string whole = Picture("whole.bmp", 30, 30);
    std::string truncated = fFolder + "/truncated.bmp";
    {
        std::ifstream in(whole, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), {});
        // Half of the file keeps the BMP header but lacks pixels. Whether identifying or
        // translating it fails, load_content returns an error and the alert is the same as for the
        // letter.
        std::ofstream(truncated, std::ios::binary) << bytes.substr(0, bytes.size() / 2);
    }
    for (const std::string& path : {text, truncated}) {
        std::string name = fs::path(path).filename();
        team_id team = Start({path});
        WindowInfo alert;
        ASSERT_EQ(fControl.WaitForWindow("Missing Handler", kWait, &alert), Y_OK) << name;
        EXPECT_EQ(ViewText(alert, "_tv_"), "No Translator found for '" + name + "'!");
        // Nothing else to show: the empty window.
        EXPECT_EQ(fControl.WaitForWindow("Picview", kWait, nullptr), Y_OK);
        // The next round waits for windows with the same titles, so this viewer has to be gone
        // first, or its alert could be taken for the new one.
        stop_team(team);
    }
}

TEST_F(PicviewTest, MissingPathsAreReportedOnTheCommandLine)
{
    ASSERT_TRUE(have_tool("convert", "imagemagick"));
    int status = -1;
    // With just a missing path main does not enter Run, so the program ends by itself and
    // run_command returns. The exit status is 0 even so.
    std::string out = run_command(bin_path("Picview") + " " + fFolder + "/nothing.bmp", &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(out, "Picview: there is no '" + fFolder + "/nothing.bmp'\n");

    std::string path = Picture("there.bmp", 10, 10);
    std::string log = fFolder + "/out.txt";
    // `exec` replaces the shell, so the team started here is the viewer itself. The good path
    // keeps it running while the missing one is reported in the log.
    team_id team = start_team("/bin/sh", {"-c", "exec " + bin_path("Picview") + " " + path + " " + fFolder + "/gone.bmp > " + log});
    fTeams.push_back(team);
    EXPECT_EQ(fControl.WaitForWindow("there.bmp", kWait, nullptr), Y_OK);
    EXPECT_TRUE(wait_for_line(log, "Picview: there is no '" + fFolder + "/gone.bmp'", kWait));
}

// A start that finds the viewer running hands it its command line and ends:
// the running viewer opens the files, the relative ones from the folder
// that start was made in, and names the missing ones.
TEST_F(PicviewTest, ALaterStartHandsItsFilesToTheRunningViewer)
{
    ASSERT_TRUE(have_tool("convert", "imagemagick"));
    ASSERT_EQ(fServices.StartRegistrar(), Y_OK);
    std::string first = Picture("first.bmp", 20, 20);
    Picture("second.bmp", 30, 20);
    std::string log = fFolder + "/running.txt";
    team_id team = start_team("/bin/sh", {"-c", "exec " + bin_path("Picview") + " " + first + " > " + log});
    fTeams.push_back(team);
    WindowInfo window;
    ASSERT_EQ(fControl.WaitForWindow("first.bmp", kWait, &window), Y_OK);
    int status = -1;
    // Run from the pictures' folder with relative names, which mean something only if that folder
    // reaches the running viewer. The command returns when this second start has ended.
    run_command("cd " + fFolder + " && " + bin_path("Picview") + " second.bmp gone.bmp", &status);
    EXPECT_EQ(status, 0);
    WindowInfo second;
    ASSERT_EQ(fControl.WaitForWindow("second.bmp", kWait, &second), Y_OK);
    // The same team as the first window's: the file was opened by the running viewer, one cascade
    // step further on, at (53, 41).
    EXPECT_EQ(second.team, window.team);
    EXPECT_EQ(second.frame.LeftTop(), YPoint(48 + 5, 26 + 15));
    // Looked for in the first viewer's log, so it was that one that missed the file; it prints the
    // name as typed, not the full path.
    EXPECT_TRUE(wait_for_line(log, "Picview: there is no 'gone.bmp'", kWait));
}

TEST_F(PicviewTest, FiveFilesCascadeAndAboutIsMadeAfresh)
{
    ASSERT_TRUE(have_tool("convert", "imagemagick"));
    std::vector<std::string> paths;
    for (int i = 0; i < 5; i++)
        paths.push_back(Picture("p" + std::to_string(i) + ".bmp", 40, 30));
    Start(paths);
    for (int i = 0; i < 5; i++) {
        WindowInfo window;
        ASSERT_EQ(fControl.WaitForWindow(("p" + std::to_string(i) + ".bmp").c_str(), kWait, &window), Y_OK);
        // Each window shown moves the next by 5 to the right and 15 down, so the fifth opens at
        // (68, 86). The paths are opened in the order of the command line.
        EXPECT_EQ(window.frame.LeftTop(), YPoint(48 + 5 * i, 26 + 15 * i)) << i;
    }
    WindowInfo first;
    ASSERT_EQ(fControl.WaitForWindow("p0.bmp", kWait, &first), Y_OK);
    // The second round works only if the application dropped its pointer to the closed about
    // window and made a new one.
    for (int round = 0; round < 2; round++) {
        std::string error;
        ASSERT_EQ(fControl.ChooseMenu(first, {"File", "About Picview"}, &error), Y_OK) << error;
        WindowInfo about;
        status_t shown = fControl.WaitForWindow("About Picview", kWait, &about);
        // On a failure the windows that do exist are listed, with their hidden state, before the
        // assertion ends the test.
        if (shown != Y_OK) {
            std::vector<WindowInfo> windows;
            fControl.ListWindows(&windows);
            for (const WindowInfo& w : windows)
                fprintf(stderr, "window '%s' hidden %d\n", w.title.c_str(), w.hidden);
        }
        ASSERT_EQ(shown, Y_OK);
        EXPECT_TRUE(HasView(about, "About Picview"));
        ASSERT_EQ(fControl.Close(about), Y_OK);
        // Waits for the old window to go, so that the next round cannot find it in place of a new
        // one.
        ASSERT_TRUE(wait_until(
            [&] {
                std::vector<WindowInfo> windows;
                fControl.ListWindows(&windows);
                for (const WindowInfo& w : windows)
                    if (w.title == "About Picview")
                        return false;
                return true;
            },
            kWait));
    }
}

// Under Xvfb: a real click with xdotool on the menu bar opens the File
// menu, a real Escape closes it again.
TEST(PicviewLive, TheFileMenuOpenedWithXdotoolUnderXvfb)
{
    ASSERT_TRUE(have_tool("xdotool", "xdotool"));
    ASSERT_TRUE(have_tool("convert", "imagemagick"));
    Services services;
    std::string display;
    ASSERT_TRUE(start_live_display(services, "800x600x24", "800x600", &display));
    install_translators();
    std::string path = root_path() + "/live.bmp";
    int status = -1;
    run_command("/usr/bin/convert -size 240x160 -seed 3 plasma:fractal -type truecolor BMP3:" + path, &status);
    ASSERT_EQ(status, 0);
    DisplayControl control;
    team_id app = -1;
    WindowInfo window;
    ASSERT_TRUE(start_with_window(control, bin_path("Picview"), {path}, "live.bmp", kWait, &app, &window));
    std::string id = verdan_xdotool_window(display);
    ASSERT_FALSE(id.empty());
    // An open menu is a window of its own titled "File". The team is compared as well, so that
    // another program's menu does not count.
    auto menuOpen = [&] {
        std::vector<WindowInfo> windows;
        control.ListWindows(&windows);
        for (const WindowInfo& w : windows)
            if (w.title == "File" && !w.hidden && w.team == app)
                return true;
        return false;
    };
    std::vector<ViewInfo> bars;
    ASSERT_EQ(control.ListViews(window, &bars, nullptr, DisplayControl::kWholeTexts, "MainMenu"), Y_OK);
    ASSERT_FALSE(bars.empty());
    ASSERT_FALSE(bars[0].items.empty());
    // The item's frame is relative to the window, while the click needs a place on the display, so
    // the window's origin is added. The click then goes 8 and 6 pixels inside the title's corner.
    YRect title = bars[0].items[0].frame.OffsetByCopy(window.frame.left, window.frame.top);
    ASSERT_EQ(x_click(display, id, title.LeftTop() + YPoint(8, 6)), 0);
    ASSERT_TRUE(wait_until(menuOpen, kWait));

    // What the X server shows, for a person to look at (kept where
    // PICVIEW_LIVE_PICTURE names).
    Screenshot photo;
    EXPECT_TRUE(keep_live_picture(display, "PICVIEW_LIVE_PICTURE", &photo));

    ASSERT_EQ(run_shell("DISPLAY=" + display + " xdotool key --window " + id + " Escape").status, 0);
    // Closing is waited for as well, since the key reaches the viewer through the X server and the
    // menu goes some time after xdotool has returned.
    EXPECT_TRUE(wait_until([&] { return !menuOpen(); }, kWait));
    // This test has no fixture, so it stops the viewer it started itself.
    stop_team(app);
}
