// The inkjet driver's windows on a live X display (Xvfb), worked with real
// clicks and keys from xdotool: the maintenance window's nozzle check
// reaching the port, and a job's preview zoomed from the keyboard and
// printed; the X server's picture is kept for a person to look at.

#include "DialogBase.h"
#include "Driver.h"
#include "Generator.h"
#include "Maintenance.h"

#include "InkaraSupport.h"

#include "../../tests/EscpDecoder.h"

#include "DisplayControl.h"
#include "YMallocIO.h"

#include <testing/TestRoot.h>
#include <testing/ViewClicks.h>
#include <testing/XWindows.h>

#include <ground/Kernel.h>

#include <atomic>
#include <cmath>
#include <thread>

using namespace verdan_test;
using namespace inkara;
using namespace inkara_test;
using yeb::display::DisplayControl;
using yeb::display::Screenshot;
using yeb::display::ViewInfo;
using yeb::display::WindowInfo;

extern "C" YMessage* take_job(YFile* spoolFile, YNode* printer, YMessage* job);

namespace {

constexpr bigtime_t kWait = 60000000;

TEST(InkaraLive, NozzleCheckAndPreviewWithXdotoolUnderXvfb)
{
    ASSERT_TRUE(have_tool("xdotool", "xdotool"));
    Services services;
    std::string display;
    ASSERT_EQ(services.StartXvfb("800x600x24", &display), Y_OK);
    ASSERT_EQ(services.StartDisplay("800x600", DisplayBackend::X11, {"--x11", display}), Y_OK);
    ASSERT_EQ(services.StartRegistrar(), Y_OK);
    DisplayControl control;
    std::string id = run_command("DISPLAY=" + display + " xdotool search --name '^Verdan$' | head -1");
    while (!id.empty() && (id.back() == '\n' || id.back() == ' '))
        id.pop_back();
    ASSERT_FALSE(id.empty());
    const std::string x = "DISPLAY=" + display + " xdotool ";
    auto click = [&](const WindowInfo& window, const char* view) {
        YPoint at = view_middle(control, window, view);
        ASSERT_EQ(run_shell(x + "mousemove --window " + id + " " + std::to_string(int(at.x)) + " "
                      + std::to_string(int(at.y)) + " sleep 0.1 click 1")
                      .status,
            0);
    };
    const std::string port = system_path("/var/parallel/parallel1");
    size_t seen = read_file(port).size();

    // The nozzle check from the maintenance window.
    std::string printer = make_printer("Inkjet", install_model("test_printer_model"));
    {
        ResourceHolder holder;
        YNode node(printer.c_str());
        LoadedModel loaded = load_printer_model(&node);
        auto* driver = new Driver(loaded.model);
        driver->UsePrinter(&node);
        new WUtils;
        WindowInfo utils;
        ASSERT_EQ(control.WaitForWindow("Printer Utilities", kWait, &utils), Y_OK);
        ASSERT_EQ(control.Sync(utils), Y_OK);
        click(utils, "bt:nozzle");
        WindowInfo check;
        ASSERT_EQ(control.WaitForWindow("Nozzle Check", kWait, &check), Y_OK);
        ASSERT_EQ(control.Sync(check), Y_OK);
        click(check, "bt:print");
        YMallocIO* io = new YMallocIO;
        {
            MPrinter expected(loaded.model, io);
            expected.PrintNozzleCheck();
            const std::string bytes(static_cast<const char*>(io->Buffer()), io->BufferLength());
            EXPECT_TRUE(wait_until([&] { return read_file(port).size() >= seen + bytes.size(); }, kWait));
            EXPECT_EQ(read_file(port).substr(seen), bytes);
        }
        seen = read_file(port).size();
        ASSERT_EQ(control.Close(utils), Y_OK);
        EXPECT_TRUE(wait_until([&] {
            std::vector<WindowInfo> windows;
            control.ListWindows(&windows);
            return std::none_of(windows.begin(), windows.end(),
                [](const WindowInfo& w) { return w.title == "Printer Utilities"; });
        }, kWait));
        if (driver->Lock())
            driver->Quit();
        unload_printer_model(&loaded);
    }

    // A job's preview: 50 typed into the zoom field, then Print.
    YMessage settings(0);
    settings.AddRect("printer_rect", YRect(0, 0, 100, 60));
    settings.AddInt32("preview", 1);
    std::string path = spool({{YRect(72, 72, 271, 171), make_color(0, 0, 255)}}, &settings, 2);
    std::atomic<bool> done {false};
    YMessage* result = nullptr;
    std::thread job([&] {
        YFile file(path.c_str(), Y_READ_WRITE);
        YNode node(printer.c_str());
        YMessage message('_RRC');
        result = take_job(&file, &node, &message);
        done = true;
    });
    WindowInfo preview;
    ASSERT_EQ(control.WaitForWindow("Preview", kWait, &preview), Y_OK);
    ASSERT_EQ(control.Sync(preview), Y_OK);
    YPoint field = view_middle(control, preview, "tc:size");
    ASSERT_EQ(run_shell(x + "mousemove --window " + id + " " + std::to_string(int(field.x)) + " "
                  + std::to_string(int(field.y)) + " click --repeat 3 1 sleep 0.2 type 'a50'")
                  .status,
        0);
    ASSERT_EQ(run_shell(x + "key Return").status, 0);
    ViewInfo page;
    EXPECT_TRUE(wait_until([&] {
        std::vector<ViewInfo> views;
        control.ListViews(preview, &views);
        for (const ViewInfo& v : views)
            if (v.className.find("PRView") != std::string::npos)
                return std::abs(v.frame.Width() - 306) < 0.6f;
        return false;
    }, kWait));
    // Still for a moment: the pages are drawn with their pictures.
    snooze(800000);
    Display* x11 = XOpenDisplay(display.c_str());
    ASSERT_NE(x11, nullptr);
    Screenshot photo;
    ASSERT_TRUE(photograph_x_window(x11, find_x_window(x11, DefaultRootWindow(x11), "Verdan"), &photo));
    XCloseDisplay(x11);
    const char* keep = getenv("INKARA_LIVE_PICTURE");
    EXPECT_EQ(DisplayControl::WritePNG(photo, keep != nullptr ? keep : (root_path() + "/live.png").c_str()), Y_OK);
    // The blue box of the first page at half size: page (72 + 36 + 50, 72 + 36 + 25).
    std::vector<ViewInfo> views;
    control.ListViews(preview, &views);
    for (const ViewInfo& v : views)
        if (v.className.find("PRView") != std::string::npos) {
            int px = int(preview.frame.left + v.frame.left + 158 * 0.5f);
            int py = int(preview.frame.top + v.frame.top + 133 * 0.5f);
            const uint8* pixel = &photo.pixels[(size_t(py) * size_t(photo.width) + size_t(px)) * 4];
            EXPECT_GT(pixel[0], 200);
            EXPECT_LT(pixel[2], 60);
            break;
        }
    click(preview, "bt:print");
    ASSERT_TRUE(wait_until([&] { return done.load(); }, kWait));
    job.join();
    ASSERT_NE(result, nullptr);
    EXPECT_FALSE(result->HasData("error", Y_INT32_TYPE));
    delete result;
    escp_test::Document d = escp_test::decode(read_file(port).substr(seen));
    EXPECT_EQ(std::count(d.commands.begin(), d.commands.end(), "FF"), 2);
}

}   // namespace
