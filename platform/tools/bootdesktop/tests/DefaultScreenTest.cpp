// The booted machine at its default screen mode, photographed: the
// desktop of the README's run command and the gallery each open inside the
// screen and clear of the task bar, and look as their golden images do.
// The task bar's own pixels are blacked out before the comparison: what it
// lists depends on what runs, and its look has tests of its own.

#include "testing/PngGolden.h"

#include <testing/TestRoot.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>

using namespace verdan_test;

namespace {

// Border and tab the display server draws around a titled window.
constexpr float kBorder = 1;
constexpr float kTab = 18;

std::string Machine()
{
    return root_path() + "/machine";
}

std::string Launcher()
{
    return "env -u DISPLAY TZ=UTC " + bin_path("verdan") + " --root '" + Machine() + "' --headless ";
}

// The windows of `displayctl list` output: title -> content frame.
std::map<std::string, YRect> Windows(const std::string& list)
{
    std::map<std::string, YRect> windows;
    std::istringstream lines(list);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string id, title, frame;
        if (!std::getline(fields, id, '\t') || !std::getline(fields, title, '\t') || !std::getline(fields, frame, '\t'))
            continue;
        float l, t, r, b;
        if (sscanf(frame.c_str(), "%f,%f,%f,%f", &l, &t, &r, &b) == 4)
            windows[title] = YRect(l, t, r, b);
    }
    return windows;
}

// Checks where the windows are, blacks out the task bar and compares the
// screen with the golden image.
void CheckScreen(const std::string& shot, const std::string& list, const char* window, const std::string& golden)
{
    std::map<std::string, YRect> windows = Windows(list);
    ASSERT_EQ(windows.count("Task Bar"), 1u) << list;
    ASSERT_EQ(windows.count(window), 1u) << list;
    std::string error;
    std::unique_ptr<YBitmap> screen = ReadPng(shot, &error);
    ASSERT_NE(screen, nullptr) << error;
    ASSERT_EQ(screen->Width(), 1024);
    ASSERT_EQ(screen->Height(), 768);

    YRect bar = windows["Task Bar"].InsetByCopy(-kBorder, -kBorder);
    YRect outer = windows[window].InsetByCopy(-kBorder, -kBorder);
    outer.top -= kTab;
    EXPECT_TRUE(screen->Bounds().Contains(outer)) << window;
    EXPECT_FALSE(outer.Intersects(bar)) << window << " under the task bar";
    EXPECT_EQ(bar.right, 1023) << "the task bar keeps to the right edge";

    for (int32 y = int32(bar.top); y <= int32(bar.bottom); y++)
        for (int32 x = int32(bar.left); x <= int32(bar.right); x++)
            screen->SetColorAt(x, y, make_color(0, 0, 0));
    EXPECT_TRUE(CompareWithGolden(*screen, golden));
}

}   // namespace

TEST(DefaultScreenTest, TheDesktopOpensInsideTheDefaultScreen)
{
    // A first boot of the desktop makes the root and what the desktop
    // keeps in it; the home folder's entries then get fixed dates, so that
    // the folder window always shows the same.
    std::string shot = root_path() + "/desktop.png";
    int status = 0;
    std::string out = run_command(Launcher() + "bootdesktop --screenshot '" + shot + "' 2>&1", &status);
    ASSERT_EQ(status, 0) << out;
    std::string home = Machine() + "/boot/home";
    out = run_command("touch -d '2026-01-02 03:04:00' '" + home + "'/* 2>&1", &status);
    ASSERT_EQ(status, 0) << out;
    out = run_command(Launcher() + "sh -c \"bootdesktop --screenshot '" + shot + "' > /dev/null && displayctl list\" 2>&1",
        &status);
    ASSERT_EQ(status, 0) << out;
    CheckScreen(shot, out, "/boot/home", "desktop_default_mode");
}

TEST(DefaultScreenTest, TheGalleryOpensInsideTheDefaultScreen)
{
    // The gallery on the booted desktop, photographed once it has answered
    // (so has drawn) and two screenshots a little apart agree.
    std::string shot = root_path() + "/gallery.png";
    std::string previous = root_path() + "/gallery-previous.png";
    std::string script = "gallery & g=$!; displayctl wait Gallery 20 && displayctl wait \"Task Bar\" 20 "
                         "&& displayctl views Gallery > /dev/null || exit 1; "
                         "for i in $(seq 1 50); do displayctl screenshot \"$1\"; sleep 0.3; displayctl screenshot \"$2\"; "
                         "cmp -s \"$1\" \"$2\" && break; done; displayctl list; kill $g";
    int status = 0;
    std::string out = run_command(
        Launcher() + "sh -c '" + script + "' sh '" + previous + "' '" + shot + "' 2>&1", &status);
    ASSERT_EQ(status, 0) << out;
    CheckScreen(shot, out, "Gallery", "gallery_default_mode");
}
