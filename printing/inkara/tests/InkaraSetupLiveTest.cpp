// The page setup and the add-printer dialog on a live X display (Xvfb),
// worked with real clicks and keys from xdotool; the X server's picture is
// kept for a person to look at.

#include "AddPrinter.h"
#include "DialogBase.h"
#include "Driver.h"
#include "Entries.h"
#include "PageSetup.h"

#include "InkaraSupport.h"

#include "DisplayControl.h"

#include <testing/TestRoot.h>
#include <testing/ViewClicks.h>
#include <testing/XWindows.h>

#include <ground/Kernel.h>

#include <filesystem>
#include <future>

using namespace verdan_test;
using namespace inkara;
using namespace inkara_test;
using yeb::display::DisplayControl;
using yeb::display::Screenshot;
using yeb::display::ViewInfo;
using yeb::display::WindowInfo;

namespace {

// Two dialogs are worked in turn, with input and observation on separate paths: xdotool presses
// and types through X, while DisplayControl finds the views and reads back what they hold. Each
// dialog's Go() runs on a std::async thread, because it returns only once the dialog is answered
// and the test's own thread has to do the answering. The model is loaded and the driver made
// before the first dialog opens, and both go only after the second has been answered. A WindowInfo
// holds the frame as it was when fetched, so it is fetched again after a window has grown.
constexpr bigtime_t kWait = 60000000;

TEST(InkaraSetupLive, PageSetupAndAddPrinterWithXdotoolUnderXvfb)
{
    Services services;
    LiveDisplay live;
    ASSERT_TRUE(live.Start(services, "800x600"));
    const std::string& display = live.display;
    ASSERT_EQ(services.StartRegistrar(), Y_OK);
    DisplayControl control;
    // The second argument is a run of xdotool commands carried out once the pointer is at the
    // point, so one call can click, pause and type.
    auto press = [&](YPoint at, const std::string& then) { live.Press(at, then); };
    auto click = [&](const WindowInfo& window, const char* view) {
        press(view_middle(control, window, view), "sleep 0.1 click 1");
    };
    // Gives "(none)" for a view that is not found, so a missing view fails the comparison instead
    // of passing for an empty value.
    auto value = [&](const WindowInfo& window, const char* name) {
        control.Sync(window);
        ViewInfo view;
        return find_view(control, window, name, &view) ? view.value : std::string("(none)");
    };
    auto text = [&](const WindowInfo& window, const char* name) {
        control.Sync(window);
        ViewInfo view;
        return find_view(control, window, name, &view) ? view.text : std::string("(none)");
    };
    std::string printer = make_printer("Inkjet", install_model("test_printer_model"));
    // The page setup's constructor throws when no printer model is there, so the model and the
    // driver have to exist before WPageFormat is made.
    ResourceHolder holder;
    YNode node(printer.c_str());
    LoadedModel loaded = load_printer_model(&node);
    auto* driver = new Driver(loaded.model);

    // The page setup: landscape, centred, the advanced panel opened and
    // two copies typed.
    YMessage settings('_RRC');
    auto result = std::async(std::launch::async, [&] {
        YMessage unit;
        unit.AddFloat("unit", 1.0f);
        unit.AddString("unit_name", "in");
        return (new WPageFormat(&settings, &unit, true))->Go();
    });
    WindowInfo setup;
    ASSERT_EQ(control.WaitForWindow("Page Setup", kWait, &setup), Y_OK);
    ASSERT_EQ(control.Sync(setup), Y_OK);
    click(setup, "rb:landscape");
    click(setup, "rb:centered");
    const float closed = setup.frame.Height();
    click(setup, "bc:advanced_options");
    EXPECT_TRUE(wait_until([&] {
        // Fetching the window again stores its grown frame in setup; the clicks on the advanced
        // controls below are worked out from that frame.
        control.WaitForWindow("Page Setup", 1000000, &setup);
        return setup.frame.Height() > closed + 80;
    }, kWait));
    // The triple click selects the old number so that typing replaces it. The field refuses the
    // "x", which leaves "2".
    press(view_middle(control, setup, "tc:copies"), "click --repeat 3 1 sleep 0.2 type 'x2'");
    EXPECT_TRUE(wait_until([&] { return text(setup, "tc:copies") == "2"; }, kWait)) << text(setup, "tc:copies");
    EXPECT_TRUE(wait_until([&] { return value(setup, "rb:centered") == "1"; }, kWait));
    snooze(500000);
    // A connection of its own to the X server, so the picture shows what X has on screen and not
    // what the display server believes it drew.
    Display* x11 = XOpenDisplay(display.c_str());
    ASSERT_NE(x11, nullptr);
    Screenshot photo;
    ASSERT_TRUE(photograph_x_window(x11, find_x_window(x11, DefaultRootWindow(x11), "Verdan"), &photo));
    const char* keep = getenv("INKARA_SETUP_LIVE_PICTURE");
    // The temporary path string lives until the end of this full expression, so its c_str() must
    // stay inside the call.
    EXPECT_EQ(DisplayControl::WritePNG(photo, keep != nullptr ? keep : (root_path() + "/setup.png").c_str()), Y_OK);
    click(setup, "bt:ok");
    ASSERT_EQ(result.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    std::unique_ptr<YMessage> accepted(result.get());
    ASSERT_NE(accepted, nullptr);
    int32 number = 0;
    EXPECT_EQ(accepted->FindInt32("copies", &number), Y_OK);
    EXPECT_EQ(number, 2);
    EXPECT_EQ(accepted->FindInt32("orientation", &number), Y_OK);
    EXPECT_EQ(number, 1);
    EXPECT_EQ(accepted->FindInt32("centered", &number), Y_OK);
    EXPECT_EQ(number, 1);

    // A printer added: the model chosen, a name typed, Add.
    std::filesystem::copy_file(add_on_path("test_printer_model"), model_folder() + "/Model A",
        std::filesystem::copy_options::overwrite_existing);
    auto added = std::async(std::launch::async, [] { return (new WAddPrinter(Y_MODAL_APP_WINDOW_FEEL))->Go("Inkara"); });
    WindowInfo add;
    ASSERT_EQ(control.WaitForWindow("Inkara", kWait, &add), Y_OK);
    ASSERT_EQ(control.Sync(add), Y_OK);
    ViewInfo list;
    ASSERT_TRUE(find_view(control, add, "bl:printers", &list));
    // The first row clicked, then down with the arrow key to Model A.
    press(YPoint(add.frame.left + list.frame.left + 20, add.frame.top + list.frame.top + 6), "sleep 0.1 click 1");
    // Up to five Down keys, each given two seconds to bring the name "Model A"; the row's place in
    // the list is therefore not fixed here.
    for (int step = 0; step < 5 && !wait_until([&] { return text(add, "tc:printer_name") == "Model A"; }, 2000000);
         step++)
        ASSERT_EQ(run_shell(live.Xdotool() + "key Down").status, 0);
    EXPECT_TRUE(wait_until([&] { return text(add, "tc:printer_name") == "Model A"; }, kWait))
        << text(add, "tc:printer_name");
    press(view_middle(control, add, "tc:printer_name"), "click --repeat 3 1 sleep 0.2 type 'Studio'");
    EXPECT_TRUE(wait_until([&] { return text(add, "tc:printer_name") == "Studio"; }, kWait));
    Screenshot second;
    ASSERT_TRUE(photograph_x_window(x11, find_x_window(x11, DefaultRootWindow(x11), "Verdan"), &second));
    XCloseDisplay(x11);
    const char* keepAdd = getenv("INKARA_ADD_LIVE_PICTURE");
    EXPECT_EQ(DisplayControl::WritePNG(second, keepAdd != nullptr ? keepAdd : (root_path() + "/add.png").c_str()),
        Y_OK);
    click(add, "bt:add");
    ASSERT_EQ(added.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    char* name = added.get();
    ASSERT_NE(name, nullptr);
    EXPECT_STREQ(name, "Studio");
    // Go() hands over a C string that the caller releases with free(), not delete.
    free(name);
    std::string folder;
    find_directory(Y_COMMON_SETTINGS_DIRECTORY, &folder, false);
    EXPECT_TRUE(std::filesystem::exists(folder + "/printers/Studio"));

    // Quit() needs the looper locked and deletes it, so the driver is not deleted here. It goes
    // before the model it was built on is unloaded.
    if (driver->Lock())
        driver->Quit();
    unload_printer_model(&loaded);
}

}   // namespace
