#pragma once
// What the inkjet driver's tests share: the test printer models, printer
// nodes and spool files of boxes.

#include "DialogBase.h"
#include "Driver.h"
#include "Entries.h"
#include "PrinterModel.h"

#include "File.h"
#include "Node.h"
#include "PrintJob.h"
#include "View.h"
#include "YMessage.h"

#include "Bitmap.h"
#include "DisplayControl.h"

#include <testing/Goldens.h>
#include <testing/LiveDisplay.h>
#include <testing/Screenshots.h>
#include <testing/TestRoot.h>
#include <testing/ViewClicks.h>

#include <ground/FindDirectory.h>
#include <ground/Image.h>

#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace inkara_test {

using namespace verdan_test;
using namespace inkara;

typedef MDefinePrinter* (*instantiate)();

// The test model, loaded from the build's add-ons.
struct Model {
    explicit Model(const char* variant = "test_printer_model")
    {
        image = load_add_on(add_on_path(variant).c_str());
        void* f = nullptr;
        EXPECT_EQ(get_image_symbol(image, "instantiate_MDefinePrinter", Y_SYMBOL_TYPE_TEXT, &f), Y_OK);
        model = reinterpret_cast<instantiate>(f)();
    }
    ~Model()
    {
        delete model;
        unload_add_on(image);
    }
    image_id image;
    MDefinePrinter* model;
};

class BoxView : public YView {
public:
    BoxView(YRect box, rgb_color color) : YView(YRect(0, 0, 611, 791), "box", 0, Y_WILL_DRAW), fBox(box), fColor(color)
    {
    }
    void Draw(YRect) override
    {
        SetHighColor(fColor);
        FillRect(fBox);
    }
    YRect fBox;
    rgb_color fColor;
};

inline std::string install_model(const char* variant)
{
    std::string folder = model_folder();
    std::filesystem::create_directories(folder);
    std::string path = folder + "/" + variant;
    std::filesystem::copy_file(add_on_path(variant), path, std::filesystem::copy_options::overwrite_existing);
    return path;
}

inline std::string make_printer(const std::string& name, const std::string& modelPath)
{
    std::string folder;
    find_directory(Y_COMMON_SETTINGS_DIRECTORY, &folder, true);
    std::filesystem::create_directories(folder + "/printers");
    std::string path = folder + "/printers/" + name;
    YFile node(path.c_str(), Y_READ_WRITE | Y_CREATE_FILE);
    node.WriteAttr("Printer Name", 'CSTR', 0, name.c_str(), name.size() + 1);
    if (!modelPath.empty())
        node.WriteAttr("_addon_path", 'CSTR', 0, modelPath.c_str(), modelPath.size() + 1);
    node.WriteAttr("Output", 'CSTR', 0, "parallel1", 10);
    uint32 zero = 0, memory = 5;
    node.WriteAttr("_printer_output", 'ULNG', 0, &zero, 4);
    node.WriteAttr("_memory_usage", 'ULNG', 0, &memory, 4);
    return path;
}

inline std::string spool(const std::vector<std::pair<YRect, rgb_color>>& boxes, YMessage* settings, int pages = 1)
{
    YPrintJob job("inkjet");
    job.SetPrinter("Inkjet");
    if (settings != nullptr)
        job.SetSettings(settings);
    job.BeginJob();
    for (int p = 0; p < pages; p++) {
        for (const auto& [box, color] : boxes) {
            BoxView view(YRect(0, 0, box.Width(), box.Height()), color);
            job.DrawView(&view, YRect(0, 0, box.Width(), box.Height()), box.LeftTop());
        }
        job.SpoolPage();
    }
    job.CommitJob();
    EXPECT_EQ(job.InitCheck(), Y_OK);
    return job.SpoolPath();
}

// Compares a window's settled picture with its golden "<name>_32" or, on a
// screen of 8 bits ("...x8"), "<name>_8".
inline void expect_window_golden(const yeb::display::DisplayControl& control, int32 window, const std::string& screen,
    const std::string& name)
{
    yeb::display::Screenshot shot = settled_screenshot(control, window, 30000000);
    std::unique_ptr<YBitmap> bitmap = screenshot_bitmap(shot);
    const bool indexed = screen.ends_with("x8");
    EXPECT_TRUE(picture_matches_golden(*bitmap, name + (indexed ? "_8" : "_32"), indexed));
}

// Whether a window of that title is on the screen (shown).
inline bool window_shown(const yeb::display::DisplayControl& control, const std::string& title)
{
    std::vector<yeb::display::WindowInfo> windows;
    control.ListWindows(&windows);
    for (const yeb::display::WindowInfo& w : windows)
        if (w.title == title && !w.hidden)
            return true;
    return false;
}

// The driver's windows on a headless display of Screen()'s size, with the
// driver's resources open and, after StartDriver, a driver of the test
// model for a printer on the first parallel port, as an entry call has.
class DialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(fServices.StartDisplay(Screen()), Y_OK);
        ASSERT_EQ(fServices.StartRegistrar(), Y_OK);
        fHolder = std::make_unique<ResourceHolder>();
        ASSERT_EQ(fHolder->InitCheck(), 0);
    }
    void TearDown() override
    {
        fHolder.reset();
        if (fDriver != nullptr && fDriver->Lock())
            fDriver->Quit();
        if (fLoaded.model != nullptr)
            unload_printer_model(&fLoaded);
    }
    virtual const char* Screen() const { return "640x480"; }
    // A driver for a printer on the first parallel port, as an entry call has.
    void StartDriver()
    {
        std::string printer = make_printer("Inkjet", install_model("test_printer_model"));
        YNode node(printer.c_str());
        fLoaded = load_printer_model(&node);
        fDriver = new Driver(fLoaded.model);
        fDriver->UsePrinter(&node);
    }
    yeb::display::WindowInfo Wait(const char* title)
    {
        yeb::display::WindowInfo window;
        EXPECT_EQ(fControl.WaitForWindow(title, 30000000, &window), Y_OK) << title;
        EXPECT_EQ(fControl.Sync(window), Y_OK);
        return window;
    }
    bool Gone(const char* title)
    {
        return wait_until([&] { return !window_shown(fControl, title); }, 30000000);
    }
    std::string ViewText(const yeb::display::WindowInfo& window, const char* name)
    {
        yeb::display::ViewInfo view;
        return find_view(fControl, window, name, &view) ? view.text : "(none)";
    }
    void Golden(const yeb::display::WindowInfo& window, const std::string& name)
    {
        expect_window_golden(fControl, window.id, Screen(), name);
    }

    Services fServices;
    yeb::display::DisplayControl fControl;
    std::unique_ptr<ResourceHolder> fHolder;
    LoadedModel fLoaded;
    Driver* fDriver = nullptr;
};

// The display server on a live X display (Xvfb), pressed at with real
// clicks from xdotool.
struct LiveDisplay {
    std::string display;   // the X display's name
    std::string window;    // the display server's X window

    // Starts Xvfb and the display server on it (the size as "800x600").
    ::testing::AssertionResult Start(Services& services, const std::string& size)
    {
        if (!have_tool("xdotool", "xdotool"))
            return ::testing::AssertionFailure() << "no xdotool";
        ::testing::AssertionResult started = start_live_display(services, size + "x24", size, &display);
        if (!started)
            return started;
        window = verdan_xdotool_window(display);
        if (window.empty())
            return ::testing::AssertionFailure() << "no display server window on " << display;
        return ::testing::AssertionSuccess();
    }
    // The start of an xdotool command line on the display.
    std::string Xdotool() const { return "DISPLAY=" + display + " xdotool "; }
    // A real press at a point of the screen, then more xdotool commands.
    void Press(YPoint at, const std::string& then) const
    {
        ASSERT_EQ(run_shell(Xdotool() + "mousemove --window " + window + " " + std::to_string(int(at.x)) + " "
                      + std::to_string(int(at.y)) + " " + then)
                      .status,
            0);
    }
};

}   // namespace inkara_test
