// The job dialog and the options dialogs, as a program meets them: the
// program asks the print server for the job's settings (YPrintJob), the
// server runs the driver's dialog, the test answers it through the display
// server, then the program spools its pages and the server prints them to
// the simulated parallel port, where the ESC/P bytes are decoded.

#include "JobDialog.h"
#include "Options.h"

#include "InkaraSupport.h"

#include "../../tests/EscpDecoder.h"

#include "PrintDriver.h"

#include "DisplayControl.h"
#include "File.h"
#include "Node.h"
#include "PrintJob.h"
#include "View.h"
#include "YMessage.h"

#include <testing/Alerts.h>
#include <testing/Screenshots.h>
#include <testing/TestRoot.h>
#include <testing/ViewClicks.h>

#include <ground/Kernel.h>

#include <atomic>
#include <climits>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>

using namespace verdan_test;
using namespace inkara;
using namespace inkara_test;
using yeb::display::DisplayControl;
using yeb::display::MenuItemInfo;
using yeb::display::ViewInfo;
using yeb::display::WindowInfo;

namespace {

constexpr bigtime_t kWait = 60000000;

// Raw keys of the display server.
constexpr uint32 kTab = 0x26;

// A page with a box whose top tells the page: page k's box is 40 units
// high at 100 + 60 k down.
class PageView : public YView {
public:
    explicit PageView(int32 page) : YView(YRect(0, 0, 611, 791), "page", 0, Y_WILL_DRAW), fPage(page) {}
    void Draw(YRect) override
    {
        SetHighColor(255, 0, 0);
        FillRect(YRect(100, 100 + 60 * fPage, 179, 139 + 60 * fPage));
    }

private:
    int32 fPage;
};

// The settings call in a thread of its own (it waits for the dialog).
struct Config {
    YPrintJob job {"inkjet job"};
    std::thread thread;
    std::atomic<bool> done {false};
    status_t status = Y_ERROR;

    void Start(YMessage* settings = nullptr)
    {
        if (settings != nullptr)
            job.SetSettings(settings);
        thread = std::thread([this] {
            status = job.ConfigJob();
            done = true;
        });
    }
    status_t Wait()
    {
        EXPECT_TRUE(wait_until([&] { return done.load(); }, kWait));
        if (thread.joinable())
            thread.join();
        return status;
    }
    ~Config()
    {
        if (thread.joinable())
            thread.join();
    }
};

class InkaraJob : public ::testing::Test {
protected:
    void SetUp() override
    {
        InstallPrinter("test_printer_model");
        ASSERT_EQ(fServices.StartDisplay(Screen()), Y_OK);
        ASSERT_EQ(fServices.StartRegistrar(), Y_OK);
        ASSERT_EQ(fServices.StartSpoolard(), Y_OK);
    }
    virtual const char* Screen() const { return "640x480"; }
    // The printer "Inkjet" of that model, the current printer.
    void InstallPrinter(const char* model)
    {
        std::string node = make_printer("Inkjet", install_model(model));
        YNode printer(node.c_str());
        printing::write_string_attr(&printer, "Driver Name", "Inkara");
        std::ofstream(printing::printer_data_path()) << "Inkjet";
    }
    WindowInfo Dialog()
    {
        WindowInfo window;
        EXPECT_EQ(fControl.WaitForWindow("Inkjet", kWait, &window), Y_OK);
        EXPECT_EQ(fControl.Sync(window), Y_OK);
        return window;
    }
    ViewInfo View(const WindowInfo& window, const char* name)
    {
        ViewInfo view;
        EXPECT_TRUE(find_view(fControl, window, name, &view)) << name;
        return view;
    }
    bool ViewSays(const WindowInfo& window, const char* name, const std::string& text)
    {
        return wait_until([&] {
            ViewInfo view;
            return find_view(fControl, window, name, &view) && view.text == text;
        }, kWait);
    }
    bool ValueIs(const WindowInfo& window, const char* name, const std::string& value)
    {
        return wait_until([&] {
            ViewInfo view;
            return find_view(fControl, window, name, &view) && view.value == value;
        }, kWait);
    }
    // Selects a text field's text and types over it.
    void TypeInto(const WindowInfo& window, const char* name, const char* text)
    {
        ASSERT_EQ(fControl.Activate(window), Y_OK);
        ASSERT_EQ(fControl.Click(view_middle(fControl, window, name), 1, 3), Y_OK);
        ASSERT_EQ(fControl.Sync(window), Y_OK);
        ASSERT_EQ(fControl.Type(text), Y_OK);
        ASSERT_EQ(fControl.Sync(window), Y_OK);
    }
    void Click(const WindowInfo& window, const char* name)
    {
        click_view(fControl, window, name);
        ASSERT_EQ(fControl.Sync(window), Y_OK);
    }
    // Chooses an item of a pop-up menu field.
    void Choose(const WindowInfo& window, const char* field, const char* menuTitle, const std::string& label)
    {
        click_view(fControl, window, field);
        WindowInfo menu;
        ASSERT_EQ(fControl.WaitForWindow(menuTitle, kWait, &menu), Y_OK);
        std::vector<ViewInfo> views;
        ASSERT_EQ(fControl.ListViews(menu, &views), Y_OK);
        for (const ViewInfo& v : views)
            for (const MenuItemInfo& item : v.items)
                if (item.label == label) {
                    ASSERT_EQ(fControl.Click(YPoint(menu.frame.left + (item.frame.left + item.frame.right) / 2,
                                  menu.frame.top + (item.frame.top + item.frame.bottom) / 2)),
                        Y_OK);
                    ASSERT_TRUE(window_gone(fControl, menu, kWait));
                    return;
                }
        FAIL() << "no item " << label;
    }
    // Spools `pages` pages with the settings and waits until the server
    // has printed them; the ESC/P document the port received.
    escp_test::Document Print(YPrintJob* job, int32 pages)
    {
        const size_t seen = read_file(system_path("/var/parallel/parallel1")).size();
        job->BeginJob();
        for (int32 p = 0; p < pages; p++) {
            PageView view(p);
            job->DrawView(&view, YRect(0, 0, 611, 791), YPoint(0, 0));
            job->SpoolPage();
        }
        job->CommitJob();
        EXPECT_EQ(job->InitCheck(), Y_OK);
        const std::string spool = job->SpoolPath();
        struct stat st;
        EXPECT_TRUE(wait_until([&] { return stat(spool.c_str(), &st) != 0; }, kWait)) << spool;
        return escp_test::decode(read_file(system_path("/var/parallel/parallel1")).substr(seen));
    }

    Services fServices;
    DisplayControl fControl;
};

// The page each printed page is: from the top row of its dots, in page
// units (72 a inch) at the raster's resolution.
std::vector<int32> printed_pages(const escp_test::Document& document)
{
    std::vector<int32> pages;
    for (const escp_test::Page& page : document.pages) {
        int64_t top = INT64_MAX;
        for (const auto& [colour, dots] : page.dots)
            if (!dots.empty())
                top = std::min(top, dots.begin()->first);
        if (top == INT64_MAX || page.v == 0) {
            pages.push_back(-1);
            continue;
        }
        // Rows in 1/3600 inch divided by v, from the top of the paper.
        const double units = double(top) * page.v / 3600.0 * 72.0;
        pages.push_back(int32(std::lround((units - 100) / 60)));
    }
    return pages;
}

TEST_F(InkaraJob, CopiesRangeAndOrderReachThePort)
{
    Config config;
    config.Start();
    WindowInfo dialog = Dialog();
    // Settings without any of the fields: one copy, all pages, page order 0.
    EXPECT_EQ(View(dialog, "tc:copies").text, "1");
    EXPECT_EQ(View(dialog, "rb:all_pages").value, "1");
    EXPECT_TRUE(View(dialog, "tc:begin").disabled);
    EXPECT_TRUE(View(dialog, "tc:end").disabled);
    EXPECT_EQ(View(dialog, "cb:assembled").value, "0");
    EXPECT_FALSE(View(dialog, "pt:utils").hidden);

    TypeInto(dialog, "tc:copies", "2");
    ASSERT_TRUE(ViewSays(dialog, "tc:copies", "2"));
    Click(dialog, "cb:assembled");
    ASSERT_TRUE(ValueIs(dialog, "cb:assembled", "1"));
    Click(dialog, "cb:order");
    ASSERT_TRUE(ValueIs(dialog, "cb:order", "1"));
    Click(dialog, "rb:select_page");
    ASSERT_TRUE(wait_until([&] { return !View(dialog, "tc:begin").disabled; }, kWait));
    TypeInto(dialog, "tc:begin", "2");
    ASSERT_TRUE(ViewSays(dialog, "tc:begin", "2"));
    TypeInto(dialog, "tc:end", "3");
    ASSERT_TRUE(ViewSays(dialog, "tc:end", "3"));
    Click(dialog, "bt:print");
    ASSERT_EQ(config.Wait(), Y_OK);

    std::unique_ptr<YMessage> settings(config.job.Settings());
    EXPECT_EQ(settings->what, uint32('ppst'));
    EXPECT_EQ(read_int32(settings.get(), "copies", 0), 2);
    EXPECT_EQ(read_int32(settings.get(), "begin", -1), 1);
    EXPECT_EQ(read_int32(settings.get(), "end", -1), 2);
    EXPECT_EQ(read_int32(settings.get(), "page_order", -1), 3);
    EXPECT_EQ(read_int32(settings.get(), "preview", -1), 0);
    float scale = 0;
    EXPECT_EQ(settings->FindFloat("scale", &scale), Y_OK);
    EXPECT_EQ(scale, 100);
    // The option fields, written back at open with their defaults.
    for (const char* name : {"quality", "unidirectionnal", "paper_type", "microweave"})
        EXPECT_EQ(read_int32(settings.get(), name, -1), 1) << name;
    EXPECT_EQ(read_int32(settings.get(), "color", -1), 0);
    float dpi = 0;
    EXPECT_EQ(settings->FindFloat("printer_x_dpi", &dpi), Y_OK);
    EXPECT_EQ(dpi, 360);

    // Pages 2 and 3 of three, two copies collated in reverse order.
    escp_test::Document document = Print(&config.job, 3);
    ASSERT_EQ(document.error, "");
    EXPECT_EQ(printed_pages(document), (std::vector<int32> {2, 1, 2, 1}));
    for (const escp_test::Page& page : document.pages)
        EXPECT_EQ(page.h, 10);   // 360 dpi across
}

}   // namespace
