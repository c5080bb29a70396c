// The inkjet driver's windows on a live X display (Xvfb), worked with real
// clicks and keys from xdotool: the maintenance windows' actions reaching
// the port, the job monitor's close box, the about window's OK, and a
// job's preview zoomed from the keyboard and printed; the X server's
// picture is kept for a person to look at.

#include "DialogBase.h"
#include "Driver.h"
#include "Generator.h"
#include "Maintenance.h"
#include "Monitor.h"

#include "InkaraSupport.h"

#include "../../tests/EscpDecoder.h"

#include "DisplayControl.h"
#include "YMallocIO.h"

#include <testing/TestRoot.h>
#include <testing/ViewClicks.h>
#include <testing/XWindows.h>

#include <ground/Kernel.h>

#include <atomic>
#include <functional>
#include <cmath>
#include <thread>

using namespace verdan_test;
using namespace inkara;
using namespace inkara_test;
using yeb::display::DisplayControl;
using yeb::display::Screenshot;
using yeb::display::ViewInfo;
using yeb::display::WindowInfo;

// The message it returns is the caller's to delete, as the end of the test does.
extern "C" YMessage* take_job(YFile* spoolFile, YNode* printer, YMessage* job);

namespace {

// In microseconds, so 60 seconds. It is only an upper limit: a wait ends as soon as its condition
// holds.
constexpr bigtime_t kWait = 60000000;

TEST(InkaraLive, MaintenanceMonitorAboutAndPreviewWithXdotoolUnderXvfb)
{
    Services services;
    LiveDisplay live;
    ASSERT_TRUE(live.Start(services, "800x600"));
    const std::string& display = live.display;
    ASSERT_EQ(services.StartRegistrar(), Y_OK);
    DisplayControl control;
    const std::string x = live.Xdotool();
    auto press = [&](YPoint at, const std::string& then) { live.Press(at, then); };
    // The view's middle is looked up anew for each click, so a view that has moved since the last
    // one is still hit.
    auto click = [&](const WindowInfo& window, const char* view) {
        press(view_middle(control, window, view), "sleep 0.1 click 1");
    };
    const std::string port = system_path("/var/parallel/parallel1");
    // The port's file keeps growing through the test, so each check compares only what follows
    // this offset. It has to be moved on after each piece of output has been checked.
    size_t seen = read_file(port).size();

    // The nozzle check from the maintenance window.
    std::string printer = make_printer("Inkjet", install_model("test_printer_model"));
    {
        // Held for this block alone: take_job makes its own later, so this one has to be gone by
        // then.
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
            // The generator owns io, so the bytes are copied out while it is still alive.
            const std::string bytes(static_cast<const char*>(io->Buffer()), io->BufferLength());
            // The output may arrive in pieces, so the length is awaited first. The comparison then
            // runs to the end of the file, so surplus bytes fail it as well as wrong ones.
            EXPECT_TRUE(wait_until([&] { return read_file(port).size() >= seen + bytes.size(); }, kWait));
            EXPECT_EQ(read_file(port).substr(seen), bytes);
        }
        seen = read_file(port).size();
        // Runs the work on a second generator for the same model, waits until the port has grown
        // by as many bytes, compares them and moves seen past them. Call it once after each action
        // that prints and before the next one, or the output of two actions runs together.
        auto printed = [&](const std::function<void(MPrinter&)>& work) {
            std::string bytes;
            {
                YMallocIO* out = new YMallocIO;   // the generator's
                MPrinter expected(loaded.model, out);
                work(expected);
                bytes.assign(static_cast<const char*>(out->Buffer()), out->BufferLength());
            }
            EXPECT_TRUE(wait_until([&] { return read_file(port).size() >= seen + bytes.size(); }, kWait));
            EXPECT_EQ(read_file(port).substr(seen), bytes);
            seen = read_file(port).size();
        };
        // On to the cleaning of the black head.
        click(check, "bt:cleaning");
        WindowInfo clean;
        ASSERT_EQ(control.WaitForWindow("Head Cleaning", kWait, &clean), Y_OK);
        ASSERT_EQ(control.Sync(clean), Y_OK);
        click(clean, "cb:black");
        click(clean, "bt:clean");
        printed([](MPrinter& p) { p.CleanHeads(1); });
        click(clean, "bt:close");
        // The alignment of row 2, pattern 3 typed in.
        click(utils, "bt:alignment");
        WindowInfo alignment;
        ASSERT_EQ(control.WaitForWindow("Head Alignment", kWait, &alignment), Y_OK);
        ASSERT_EQ(control.Sync(alignment), Y_OK);
        // No button was clicked for this sheet: opening the window prints it. It has to be checked
        // off before the next click adds the rows.
        printed([](MPrinter& p) { p.PrintAlignmentSheet(); });
        click(alignment, "cb:row2");
        click(alignment, "bt:next");
        printed([](MPrinter& p) { p.PrintAlignmentRows(2); });
        WindowInfo pattern;
        ASSERT_EQ(control.WaitForWindow("Alignment Pattern", kWait, &pattern), Y_OK);
        ASSERT_EQ(control.Sync(pattern), Y_OK);
        // The triple click selects what the field holds, so the 3 replaces it instead of being
        // added to it.
        press(view_middle(control, pattern, "tc:value"), "click --repeat 3 1 sleep 0.2 type 3");
        click(pattern, "bt:send");
        // One click sends all three steps, so they are compared as one run of bytes, in this
        // order. The second row has index 1 here.
        printed([](MPrinter& p) {
            p.SetAlignment(1, 3);
            p.SaveAlignment();
            p.PrintAlignmentSheet();
        });
        ASSERT_EQ(control.Close(utils), Y_OK);
        // The window has to be gone before the driver quits and the model it was built on is
        // unloaded.
        EXPECT_TRUE(wait_until([&] {
            std::vector<WindowInfo> windows;
            control.ListWindows(&windows);
            return std::none_of(windows.begin(), windows.end(),
                [](const WindowInfo& w) { return w.title == "Printer Utilities"; });
        }, kWait));
        // Quit is called with the looper locked and ends it, so there is no Unlock and driver must
        // not be used afterwards.
        if (driver->Lock())
            driver->Quit();
        unload_printer_model(&loaded);
    }

    // The job monitor, closed with its close box.
    {
        ResourceHolder holder;
        new WMonitor;
        WindowInfo monitor;
        ASSERT_EQ(control.WaitForWindow("Printing", kWait, &monitor), Y_OK);
        ASSERT_EQ(control.Sync(monitor), Y_OK);
        ASSERT_TRUE(monitor.closeButton.IsValid());
        press(YPoint((monitor.closeButton.left + monitor.closeButton.right) / 2,
                  (monitor.closeButton.top + monitor.closeButton.bottom) / 2),
            "sleep 0.1 click 1");
        EXPECT_TRUE(wait_until([&] { return !window_shown(control, "Printing"); }, kWait));
    }

    // The about window, closed with its OK button.
    {
        ResourceHolder holder;
        new WAbout("About Inkara Printer driver");
        WindowInfo about;
        ASSERT_EQ(control.WaitForWindow("About", kWait, &about), Y_OK);
        ASSERT_EQ(control.Sync(about), Y_OK);
        click(about, "bt:ok");
        EXPECT_TRUE(wait_until([&] { return !window_shown(control, "About"); }, kWait));
    }

    // A job's preview: 50 typed into the zoom field, then Print.
    YMessage settings(0);
    settings.AddRect("printer_rect", YRect(0, 0, 100, 60));
    settings.AddInt32("preview", 1);
    std::string path = spool({{YRect(72, 72, 271, 171), make_color(0, 0, 255)}}, &settings, 2);
    // result is a plain pointer: the job's thread writes it before setting done, and the test
    // reads it only after the join.
    std::atomic<bool> done {false};
    YMessage* result = nullptr;
    // take_job doesn't return while the preview is open, so it runs on its own thread and leaves
    // this one free to work the window.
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
    // The letter before the 50 must not count: the width awaited below is that of 50 per cent.
    press(view_middle(control, preview, "tc:size"), "click --repeat 3 1 sleep 0.2 type 'a50'");
    ASSERT_EQ(run_shell(x + "key Return").status, 0);
    ViewInfo page;
    // At 50 per cent a page 612 units wide becomes 306; the tolerance allows for rounding. The
    // first page view found decides, and while there is none the wait goes on.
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
    // The temporary string lives until the whole expression ends, so its pointer holds throughout
    // the call.
    EXPECT_EQ(DisplayControl::WritePNG(photo, keep != nullptr ? keep : (root_path() + "/live.png").c_str()), Y_OK);
    // The blue box of the first page at half size: page (72 + 36 + 50, 72 + 36 + 25).
    std::vector<ViewInfo> views;
    control.ListViews(preview, &views);
    for (const ViewInfo& v : views)
        if (v.className.find("PRView") != std::string::npos) {
            // 158 at half size is 79 pixels from the page's left edge, and 133 gives 66.5 from its
            // top, cut to a whole pixel after the frames are added. The window's frame is used
            // without an offset, so the picture has to begin at the screen's origin.
            int px = int(preview.frame.left + v.frame.left + 158 * 0.5f);
            int py = int(preview.frame.top + v.frame.top + 133 * 0.5f);
            const uint8* pixel = &photo.pixels[(size_t(py) * size_t(photo.width) + size_t(px)) * 4];
            // Four bytes a pixel with blue first: byte 0 is high and byte 2, the red, is low.
            // White paper would pass the first check but fail the second.
            EXPECT_GT(pixel[0], 200);
            EXPECT_LT(pixel[2], 60);
            break;
        }
    click(preview, "bt:print");
    // join has no time limit of its own, so the end of the job is awaited here first.
    ASSERT_TRUE(wait_until([&] { return done.load(); }, kWait));
    job.join();
    ASSERT_NE(result, nullptr);
    EXPECT_FALSE(result->HasData("error", Y_INT32_TYPE));
    delete result;
    // The monitor and about windows add nothing to the port, so all that follows seen is this
    // job's.
    escp_test::Document d = escp_test::decode(read_file(port).substr(seen));
    // One form feed for each of the two spooled pages.
    EXPECT_EQ(std::count(d.commands.begin(), d.commands.end(), "FF"), 2);
}

}   // namespace
