// The job dialog and the options dialogs, as a program meets them: the
// program asks the print server for the job's settings (YPrintJob), the
// server runs the driver's dialog, the test answers it through the display
// server, then the program spools its pages and the server prints them to
// the simulated parallel port, where the ESC/P bytes are decoded.

#include "JobDialog.h"
#include "Options.h"

#include "InkaraSupport.h"

#include "testing/PngGolden.h"

#include "../../tests/EscpDecoder.h"

#include "PrintDriver.h"

#include "Bitmap.h"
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
#include <testing/XWindows.h>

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
using yeb::display::Screenshot;
using yeb::display::ViewInfo;
using yeb::display::WindowInfo;

namespace {

// Sixty seconds in microseconds. It is the limit given to the waits below and not a delay to sit
// through, so a value too small would fail slow machines without making a passing run faster.
constexpr bigtime_t kWait = 60000000;

// Raw keys of the display server.
constexpr uint32 kTab = 0x26;
constexpr uint32 kKeyA = 0x3c;

// A page with a box whose top tells the page: page k's box is 40 units
// high at 100 + 60 k down.
class PageView : public YView {
public:
    // View coordinates include both ends, so 0 to 611 by 0 to 791 is 612 by 792 units, or 8.5 by
    // 11 inches at 72 units an inch. The same rectangle is passed to DrawView when a page is
    // spooled.
    explicit PageView(int32 page) : YView(YRect(0, 0, 611, 791), "page", 0, Y_WILL_DRAW), fPage(page) {}
    void Draw(YRect) override
    {
        // Red lets the tests tell the two colour modes apart: in colour the box leaves dots in ink
        // 1, and with black selected it has to come out in ink 0 alone.
        SetHighColor(255, 0, 0);
        // The 60 unit pitch is larger than the 40 unit height, so the boxes of two pages cannot
        // overlap. Page 2, for example, covers rows 220 to 259. printed_pages turns the same
        // formula round, so a change here has to be made there too.
        FillRect(YRect(100, 100 + 60 * fPage, 179, 139 + 60 * fPage));
    }

private:
    int32 fPage;
};

// The settings call in a thread of its own (it waits for the dialog).
struct Config {
    // The thread works on this job through the captured pointer, so the object has to stay where
    // it is from Start until the join.
    YPrintJob job {"inkjet job"};
    std::thread thread;
    std::atomic<bool> done {false};
    // A plain field is enough: the thread writes it before setting done, and Wait reads it after
    // the join. The initial Y_ERROR keeps a call that has not finished from looking like a
    // success.
    status_t status = Y_ERROR;

    void Start(YMessage* settings = nullptr)
    {
        // The settings go in before the thread exists, because ConfigJob starts from what the job
        // holds when it is called.
        if (settings != nullptr)
            job.SetSettings(settings);
        thread = std::thread([this] {
            status = job.ConfigJob();
            done = true;
        });
    }
    status_t Wait()
    {
        // EXPECT and not ASSERT, since the ASSERT macros can only be used in functions returning
        // void. After a timeout the test is marked as failed, and the join below still waits for
        // ConfigJob to return.
        EXPECT_TRUE(wait_until([&] { return done.load(); }, kWait));
        if (thread.joinable())
            thread.join();
        return status;
    }
    // A failed ASSERT leaves the test body early, before Wait has run. Destroying a std::thread
    // that is still joinable ends the whole process, so the join has to happen here as well. After
    // Wait the thread is no longer joinable and nothing is done.
    ~Config()
    {
        if (thread.joinable())
            thread.join();
    }
};

// Gives each test a fresh printer and running servers, and wraps the display server's control
// interface in helpers that name views by their string names. Derived fixtures vary the screen or
// the printer model by overriding Screen and Model, which SetUp calls.
class InkaraJob : public ::testing::Test {
protected:
    // The printer is installed first, so its node and the current printer file are there when the
    // servers start. Screen and Model are virtual; calling them here reaches the overrides, which
    // a call from the constructor would not. A fatal failure in SetUp makes the framework skip the
    // test body.
    void SetUp() override
    {
        InstallPrinter(Model());
        ASSERT_EQ(fServices.StartDisplay(Screen()), Y_OK);
        ASSERT_EQ(fServices.StartRegistrar(), Y_OK);
        ASSERT_EQ(fServices.StartSpoolard(), Y_OK);
    }
    // Width by height, with an optional colour depth as in "640x480x8". The golden tests also use
    // this string to pick the picture they compare with.
    virtual const char* Screen() const { return "640x480"; }
    virtual const char* Model() const { return "test_printer_model"; }
    // The printer "Inkjet" of that model, the current printer.
    void InstallPrinter(const char* model)
    {
        // "Inkjet" is also the title under which Dialog waits for the job dialog, so the two have
        // to change together.
        std::string node = make_printer("Inkjet", install_model(model));
        YNode printer(node.c_str());
        printing::write_string_attr(&printer, "Driver Name", "Inkara");
        // The stream is a temporary that is destroyed at the end of the statement, so the name is
        // written out and the file closed before SetUp starts the servers.
        std::ofstream(printing::printer_data_path()) << "Inkjet";
    }
    // Waits for the job dialog that ConfigJob brings up. The returned WindowInfo is a snapshot
    // whose frame the helpers use to work out click positions, so it holds as long as the window
    // is not moved.
    WindowInfo Dialog()
    {
        WindowInfo window;
        EXPECT_EQ(fControl.WaitForWindow("Inkjet", kWait, &window), Y_OK);
        EXPECT_EQ(fControl.Sync(window), Y_OK);
        return window;
    }
    // A single look at the view as it is now. Use it for state that is already settled; after a
    // click or typing use ViewSays or ValueIs, which look again until the change has arrived. If
    // the view is not found the test fails and a default ViewInfo comes back.
    ViewInfo View(const WindowInfo& window, const char* name)
    {
        ViewInfo view;
        EXPECT_TRUE(find_view(fControl, window, name, &view)) << name;
        return view;
    }
    bool ViewSays(const WindowInfo& window, const char* name, const std::string& text)
    {
        // The view is looked up afresh on each poll, because a ViewInfo does not follow later
        // changes. The result is returned and not checked here, so the caller decides whether a
        // timeout ends the test.
        return wait_until([&] {
            ViewInfo view;
            return find_view(fControl, window, name, &view) && view.text == text;
        }, kWait);
    }
    // Like ViewSays, but for the value of a control: "0" or "1" for check boxes and radio buttons,
    // the position for sliders.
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
        // Button 1 with three clicks selects the text. The Sync after it comes before the typing,
        // so that the keys replace the selection and are not added to the old text.
        ASSERT_EQ(fControl.Click(view_middle(fControl, window, name), 1, 3), Y_OK);
        ASSERT_EQ(fControl.Sync(window), Y_OK);
        ASSERT_EQ(fControl.Type(text), Y_OK);
        // Callers still check the field with ViewSays, or go on to a key that reads it. A failed
        // ASSERT in this helper returns from the helper alone, so that later check is also what
        // stops the test.
        ASSERT_EQ(fControl.Sync(window), Y_OK);
    }
    // A click at the left or right end of a slider: its limit.
    void ClickEnd(const WindowInfo& window, const char* name, bool right)
    {
        ViewInfo view = View(window, name);
        ASSERT_EQ(fControl.Activate(window), Y_OK);
        // The view's frame is relative to the window, so the window's origin is added to get
        // screen coordinates. The point is one unit inside the edge, to hit the slider itself. The
        // left end gives value 0, which is the highest quality, and the right end the lowest.
        ASSERT_EQ(fControl.Click(YPoint(window.frame.left + (right ? view.frame.right - 1 : view.frame.left + 1),
                      window.frame.top + (view.frame.top + view.frame.bottom) / 2)),
            Y_OK);
    }
    void Click(const WindowInfo& window, const char* name)
    {
        click_view(fControl, window, name);
        fControl.Sync(window);   // fails when the click closed the window
    }
    // Chooses an item of a pop-up menu field.
    void Choose(const WindowInfo& window, const char* field, const char* menuTitle, const std::string& label)
    {
        click_view(fControl, window, field);
        WindowInfo menu;
        // An open menu is a window of its own, found by the title of the menu and not by the name
        // of the field.
        ASSERT_EQ(fControl.WaitForWindow(menuTitle, kWait, &menu), Y_OK);
        std::vector<ViewInfo> views;
        ASSERT_EQ(fControl.ListViews(menu, &views), Y_OK);
        // The menu window may have several views, so the items of each are searched for the label.
        for (const ViewInfo& v : views)
            for (const MenuItemInfo& item : v.items)
                if (item.label == label) {
                    // Clicks the middle of the item. An item frame of 4 to 24 across in a menu at
                    // 100, for example, is clicked at 100 + (4 + 24) / 2 = 114.
                    ASSERT_EQ(fControl.Click(YPoint(menu.frame.left + (item.frame.left + item.frame.right) / 2,
                                  menu.frame.top + (item.frame.top + item.frame.bottom) / 2)),
                        Y_OK);
                    // Without this wait the next click could land on the menu while it still
                    // covers the dialog.
                    ASSERT_TRUE(window_gone(fControl, menu, kWait));
                    return;
                }
        FAIL() << "no item " << label;
    }
    // Spools `pages` pages with the settings and waits until the server
    // has printed them; the ESC/P document the port received.
    escp_test::Document Print(YPrintJob* job, int32 pages, std::string* raw = nullptr)
    {
        // The simulated port appends the output of each job to one file. Its size before the job
        // marks where this job's bytes begin.
        const size_t seen = read_file(system_path("/var/parallel/parallel1")).size();
        job->BeginJob();
        for (int32 p = 0; p < pages; p++) {
            PageView view(p);
            job->DrawView(&view, YRect(0, 0, 611, 791), YPoint(0, 0));
            job->SpoolPage();
        }
        job->CommitJob();
        EXPECT_EQ(job->InitCheck(), Y_OK);
        // The path is asked for after CommitJob, and the job is taken as printed when stat no
        // longer finds that file.
        const std::string spool = job->SpoolPath();
        struct stat st;
        EXPECT_TRUE(wait_until([&] { return stat(spool.c_str(), &st) != 0; }, kWait)) << spool;
        // substr throws when its start lies beyond the end, so this relies on the port file not
        // shrinking during a test.
        std::string bytes = read_file(system_path("/var/parallel/parallel1")).substr(seen);
        if (raw != nullptr)
            *raw = bytes;
        return escp_test::decode(bytes);
    }
    WindowInfo OpenOptions(const WindowInfo& dialog)
    {
        // click_view and not Click: the window that matters next is the options window, which is
        // waited for by title and then synced.
        click_view(fControl, dialog, "bt:options");
        WindowInfo options;
        EXPECT_EQ(fControl.WaitForWindow("Options", kWait, &options), Y_OK);
        EXPECT_EQ(fControl.Sync(options), Y_OK);
        return options;
    }
    // Ends the options dialog with its button and waits for it to go.
    void EndOptions(const WindowInfo& options, const char* button)
    {
        // The button closes the window, so there is nothing left to sync with. Waiting for it to
        // go makes sure that later clicks reach the job dialog.
        click_view(fControl, options, button);
        ASSERT_TRUE(window_gone(fControl, options, kWait));
    }

    Services fServices;
    DisplayControl fControl;
};

// The page each printed page is: from the top row of its dots, in page
// units (72 a inch) at the raster's resolution.
std::string string_of(const YMessage& message, const char* name)
{
    // A missing field gives "(none)", which shows up readably in a failed comparison. A
    // std::string made from the null pointer would be undefined behaviour.
    const char* text = nullptr;
    return message.FindString(name, &text) == Y_OK ? text : "(none)";
}

// Turns the top dot of each sheet back into the index of the PageView that drew it. With v = 10,
// which is 360 rows an inch, page 1 starts 160 units down at row 800: 800 * 10 / 3600 * 72 = 160,
// and (160 - 100) / 60 = 1. This holds only for pages printed at full size.
std::vector<int32> printed_pages(const escp_test::Document& document)
{
    std::vector<int32> pages;
    for (const escp_test::Page& page : document.pages) {
        int64_t top = INT64_MAX;
        // Takes the first dot of each ink as its topmost, which relies on the dots being ordered
        // by row, and keeps the smallest row over the inks.
        for (const auto& [colour, dots] : page.dots)
            if (!dots.empty())
                top = std::min(top, dots.begin()->first);
        // A sheet without dots, or without a vertical unit to scale by, is reported as -1 and not
        // left out, so the list keeps one entry for each sheet.
        if (top == INT64_MAX || page.v == 0) {
            pages.push_back(-1);
            continue;
        }
        // Rows in 1/3600 inch divided by v, from the top of the paper.
        const double units = double(top) * page.v / 3600.0 * 72.0;
        // Rounding to the nearest index allows the box to sit up to almost 30 units off its place,
        // so small shifts by margins or the raster do not matter.
        pages.push_back(int32(std::lround((units - 100) / 60)));
    }
    return pages;
}

// Follows the job dialog's own fields from their defaults, through the answers given by hand, into
// the settings message and on to the order of the printed sheets.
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
    // Each click is followed by a wait for its visible effect, so the next step does not overtake
    // a change that the dialog is still making.
    Click(dialog, "cb:assembled");
    ASSERT_TRUE(ValueIs(dialog, "cb:assembled", "1"));
    Click(dialog, "cb:order");
    ASSERT_TRUE(ValueIs(dialog, "cb:order", "1"));
    Click(dialog, "rb:select_page");
    // The range fields are disabled while all pages are selected. Typing has to wait until the
    // radio button has enabled them.
    ASSERT_TRUE(wait_until([&] { return !View(dialog, "tc:begin").disabled; }, kWait));
    TypeInto(dialog, "tc:begin", "2");
    ASSERT_TRUE(ViewSays(dialog, "tc:begin", "2"));
    TypeInto(dialog, "tc:end", "3");
    ASSERT_TRUE(ViewSays(dialog, "tc:end", "3"));
    Click(dialog, "bt:print");
    ASSERT_EQ(config.Wait(), Y_OK);

    // Settings gives a message that the caller has to delete, hence the unique_ptr.
    std::unique_ptr<YMessage> settings(config.job.Settings());
    EXPECT_EQ(settings->what, uint32('ppst'));
    EXPECT_EQ(read_int32(settings.get(), "copies", 0), 2);
    // The dialog counts pages from 1 and the message from 0: the typed 2 and 3 are stored as 1 and
    // 2.
    EXPECT_EQ(read_int32(settings.get(), "begin", -1), 1);
    EXPECT_EQ(read_int32(settings.get(), "end", -1), 2);
    // The order is made of two bits: 1 for collated copies and 2 for reverse order. With both
    // boxes ticked it is 1 + 2 = 3.
    EXPECT_EQ(read_int32(settings.get(), "page_order", -1), 3);
    EXPECT_EQ(read_int32(settings.get(), "preview", -1), 0);
    float scale = 0;
    EXPECT_EQ(settings->FindFloat("scale", &scale), Y_OK);
    EXPECT_EQ(scale, 100);
    // The option fields, written back at open with their defaults.
    for (const char* name : {"quality", "unidirectionnal", "paper_type", "microweave"})
        EXPECT_EQ(read_int32(settings.get(), name, -1), 1) << name;
    // 0 means colour and 1 means black ink.
    EXPECT_EQ(read_int32(settings.get(), "color", -1), 0);
    float dpi = 0;
    EXPECT_EQ(settings->FindFloat("printer_x_dpi", &dpi), Y_OK);
    EXPECT_EQ(dpi, 360);

    // Pages 2 and 3 of three, two copies collated in reverse order.
    escp_test::Document document = Print(&config.job, 3);
    ASSERT_EQ(document.error, "");
    // Pages 0, 1 and 2 are spooled, the range 1 to 2 drops the first, and reversing gives 2, 1.
    // Collated copies repeat that whole sequence: 2, 1, 2, 1.
    EXPECT_EQ(printed_pages(document), (std::vector<int32> {2, 1, 2, 1}));
    for (const escp_test::Page& page : document.pages)
        EXPECT_EQ(page.h, 10);   // 360 dpi across
}

// The parameter byte that follows the first command that starts so.
int parameter_after(const std::string& bytes, const std::string& command)
{
    size_t at = bytes.find(command);
    return at == std::string::npos || at + command.size() >= bytes.size() ? -1 : uint8(bytes[at + command.size()]);
}

// An ink that was not used may have no entry at all, which counts as no dots. Ink 0 is black; 1, 2
// and 4 are the coloured ones.
size_t dots_of(const escp_test::Page& page, int colour)
{
    auto found = page.dots.find(colour);
    return found == page.dots.end() ? 0 : found->second.size();
}

// Plain calls to static functions, so no printer or server is needed. The slider runs against the
// quality number: the higher the position, the lower the quality.
TEST(InkaraJobOptions, SliderPositionsAndTheQualitiesTheySelect)
{
    // Three qualities: quality 0 at the "Speed" end, the last at "Quality".
    EXPECT_EQ(WOptions::SliderPosition(0, 3), 84);
    // Each position lies inside the range that leads back to its own quality: 84 in 67 to 100, 51
    // in 34 to 66 and 18 in 0 to 33. Setting the slider from a quality and reading it again
    // therefore gives the same quality.
    EXPECT_EQ(WOptions::SliderPosition(1, 3), 51);
    EXPECT_EQ(WOptions::SliderPosition(2, 3), 18);
    const struct {
        int32 from, to, quality;
    } ranges[] = {{67, 100, 0}, {34, 66, 1}, {0, 33, 2}};
    // The three ranges together cover 0 to 100 without a gap or an overlap, so each slider
    // position is tried once.
    for (const auto& range : ranges)
        for (int32 v = range.from; v <= range.to; v++)
            EXPECT_EQ(WOptions::QualityAt(v, 3), range.quality) << v;
    EXPECT_STREQ(WPrint::PagePicture(0, 0), "bmp2065");
    EXPECT_STREQ(WPrint::PagePicture(2, 2), "bmp2065");
    EXPECT_STREQ(WPrint::PagePicture(1, 1), "bmp2066");
    EXPECT_STREQ(WPrint::OrderPicture(1), "bmp2042");
    EXPECT_STREQ(WPrint::OrderPicture(6), "bmp2041");
}

// Changes the print mode in the options dialog and accepts it, then checks the same choices three
// times: in the dialog's texts, in the settings message and in the printed bytes.
TEST_F(InkaraJob, QualityPaperAndBlackFromTheOptionsReachThePort)
{
    Config config;
    config.Start();
    WindowInfo dialog = Dialog();
    WindowInfo options = OpenOptions(dialog);
    // Quality 1 of three; its print mode replaces the loaded modes.
    EXPECT_TRUE(ValueIs(options, "hslid:quality", "51"));
    EXPECT_TRUE(ViewSays(options, "str:quality", "360 dpi"));
    EXPECT_TRUE(ViewSays(options, "str:microweave", "Off"));
    EXPECT_TRUE(ViewSays(options, "str:speed", "Bidirectional"));
    EXPECT_EQ(View(options, "str:calibration").text, "Epson Calibration");
    EXPECT_EQ(View(options, "str:page_orientation").text, "Portrait");
    EXPECT_EQ(View(options, "rb:color").value, "1");
    // The slider's "Quality" end: the finest resolution.
    ClickEnd(options, "hslid:quality", false);
    // Position 0 means quality 2 of 0 to 2, which this model prints at 720 dpi.
    ASSERT_TRUE(ValueIs(options, "hslid:quality", "0")) << View(options, "hslid:quality").value;
    ASSERT_TRUE(ViewSays(options, "str:quality", "720 dpi"));
    // An ASSERT that fails inside a helper only leaves the helper. The wrapper passes the failure
    // on and ends the test here, before it goes on with a menu that may still be open.
    ASSERT_NO_FATAL_FAILURE(Choose(options, "mf:paper", "Paper", "Photo paper"));
    ASSERT_TRUE(ViewSays(options, "mf:paper", "Photo paper"));
    Click(options, "rb:black");
    ASSERT_TRUE(ValueIs(options, "rb:black", "1"));
    ASSERT_NO_FATAL_FAILURE(EndOptions(options, "bt:ok"));
    Click(dialog, "bt:print");
    ASSERT_EQ(config.Wait(), Y_OK);

    std::unique_ptr<YMessage> settings(config.job.Settings());
    EXPECT_EQ(settings->what, uint32('ppst'));   // the options' acceptance keeps it
    EXPECT_EQ(read_int32(settings.get(), "quality", -1), 2);
    EXPECT_EQ(read_int32(settings.get(), "paper_type", -1), 1);
    EXPECT_EQ(read_int32(settings.get(), "color", -1), 1);
    // A job whose options were not opened keeps 1 in this field and the next, as the test of
    // copies and order shows. Here the options dialog has replaced both with the modes of the
    // chosen quality.
    EXPECT_EQ(read_int32(settings.get(), "microweave", -1), 0);
    EXPECT_EQ(read_int32(settings.get(), "unidirectionnal", -1), 0);
    float dpi = 0;
    EXPECT_EQ(settings->FindFloat("printer_y_dpi", &dpi), Y_OK);
    EXPECT_EQ(dpi, 720);

    std::string raw;
    escp_test::Document document = Print(&config.job, 1, &raw);
    ASSERT_EQ(document.error, "");
    ASSERT_EQ(document.pages.size(), 1u);
    const escp_test::Page& page = document.pages[0];
    // The units are 1/3600 inch, so 3600 / 5 gives 720 dots an inch.
    EXPECT_EQ(page.h, 5);   // 720 dpi
    EXPECT_EQ(page.v, 5);
    // The red box in black ink only.
    EXPECT_GT(dots_of(page, 0), 1000u);
    EXPECT_EQ(dots_of(page, 1) + dots_of(page, 2) + dots_of(page, 4), 0u);
    // Photo paper's print mode: the small dots.
    EXPECT_EQ(parameter_after(raw, std::string("\x1b(e\x02\x00\x00", 6)), 0x10);
    EXPECT_EQ(printed_pages(document), (std::vector<int32> {0}));
}

// Starts from settings that already hold saved configurations, applies one, deletes it and prints.
// It shows that deleting removes the entry from the list while the values it had set stay in
// force.
TEST_F(InkaraJob, ASavedConfigurationSetsTheModesAtThePortAndOnlyTheMarkedOneIsDeleted)
{
    // Three saved configurations; the second prints fast in black with
    // microweave, one way.
    auto config = [](const char* name, int32 quality, int32 paper, int32 color, int32 weave, int32 speed) {
        YMessage values;
        values.AddInt32("quality", quality);
        values.AddInt32("paper_type", paper);
        values.AddInt32("color", color);
        values.AddInt32("microweave", weave);
        values.AddInt32("unidirectionnal", speed);
        YMessage entry;
        entry.AddString("name", name);
        entry.AddMessage("the_config", &values);
        return entry;
    };
    YMessage configurations;
    // The entries are added under one repeated name, so their order here is the order in which
    // they are found again below.
    for (const YMessage& entry :
        {config("Fine", 2, 1, 0, 0, 0), config("Draft black", 0, 0, 1, 1, 1), config("Normal", 1, 0, 0, 0, 0)})
        configurations.AddMessage("a_config", &entry);
    YMessage settings(0);
    settings.AddMessage("UserConfigs", &configurations);
    Config job;
    job.Start(&settings);
    WindowInfo dialog = Dialog();
    WindowInfo options = OpenOptions(dialog);
    // The menu of saved configurations is enabled because the settings brought some; without them
    // it is disabled, as the test of saving shows.
    EXPECT_FALSE(View(options, "mf:save").disabled);
    // Delete with nothing marked: nothing goes.
    Click(options, "bt:delete");
    ASSERT_NO_FATAL_FAILURE(Choose(options, "mf:save", "Configurations", "Draft black"));
    ASSERT_TRUE(ViewSays(options, "str:quality", "180 dpi"));
    EXPECT_TRUE(ViewSays(options, "str:microweave", "On"));
    EXPECT_TRUE(ViewSays(options, "str:speed", "Unidirectional"));
    EXPECT_TRUE(ValueIs(options, "rb:black", "1"));
    // Quality 0 of three belongs to slider position 84, the "Speed" side.
    EXPECT_TRUE(ValueIs(options, "hslid:quality", "84"));
    Click(options, "bt:delete");
    // The empty text says that no configuration is marked any more. It also shows that the
    // deletion has been handled before the dialog is closed.
    ASSERT_TRUE(ViewSays(options, "mf:save", ""));
    ASSERT_NO_FATAL_FAILURE(EndOptions(options, "bt:ok"));
    Click(dialog, "bt:print");
    ASSERT_EQ(job.Wait(), Y_OK);

    std::unique_ptr<YMessage> result(job.job.Settings());
    YMessage kept;
    ASSERT_EQ(result->FindMessage("UserConfigs", &kept), Y_OK);
    std::vector<std::string> names;
    YMessage entry;
    // Counts up through the repeated field until an index is not found, which is the end of the
    // list.
    for (int32 i = 0; kept.FindMessage("a_config", i, &entry) == Y_OK; i++)
        names.push_back(string_of(entry, "name"));
    EXPECT_EQ(names, (std::vector<std::string> {"Fine", "Normal"}));
    // The values of the deleted configuration were applied when it was chosen, and deleting the
    // entry does not take them back.
    EXPECT_EQ(read_int32(result.get(), "microweave", -1), 1);
    EXPECT_EQ(read_int32(result.get(), "unidirectionnal", -1), 1);

    std::string raw;
    escp_test::Document document = Print(&job.job, 1, &raw);
    ASSERT_EQ(document.error, "");
    ASSERT_EQ(document.pages.size(), 1u);
    // 3600 / 20 gives 180 dots an inch, the resolution of quality 0.
    EXPECT_EQ(document.pages[0].h, 20);   // 180 dpi
    EXPECT_GT(dots_of(document.pages[0], 0), 100u);
    EXPECT_EQ(dots_of(document.pages[0], 1), 0u);
    // The microweave and print direction commands with the modes' bytes.
    EXPECT_EQ(parameter_after(raw, std::string("\x1b(i\x01\x00", 5)), 1);
    EXPECT_EQ(parameter_after(raw, "\x1bU"), 1);
}

// Separates what Cancel undoes from what it keeps: the option values go back, while a
// configuration saved during the same visit stays in the settings.
TEST_F(InkaraJob, SavingRevertingAndCancelling)
{
    Config config;
    config.Start();
    WindowInfo dialog = Dialog();
    WindowInfo options = OpenOptions(dialog);
    // No configuration has been saved yet, so there is nothing to choose from.
    EXPECT_TRUE(View(options, "mf:save").disabled);
    // A quality moved, then reverted: the values of the opening.
    ClickEnd(options, "hslid:quality", false);
    ASSERT_TRUE(ViewSays(options, "str:quality", "720 dpi"));
    Click(options, "bt:revert");
    EXPECT_TRUE(ValueIs(options, "hslid:quality", "51"));
    EXPECT_TRUE(ViewSays(options, "str:quality", "360 dpi"));
    // Black, saved as Photo.
    Click(options, "rb:black");
    Click(options, "bt:save");
    WindowInfo name;
    ASSERT_EQ(fControl.WaitForWindow("Configuration Name", kWait, &name), Y_OK);
    ASSERT_EQ(fControl.Sync(name), Y_OK);
    // Typed without clicking into the field first, so this also checks that the name field has the
    // focus when the window opens.
    ASSERT_EQ(fControl.Type("Photo"), Y_OK);
    ASSERT_TRUE(ViewSays(name, "tc:name", "Photo"));
    click_view(fControl, name, "bt:ok");
    ASSERT_TRUE(window_gone(fControl, name, kWait));
    ASSERT_TRUE(ViewSays(options, "mf:save", "Photo"));
    EXPECT_FALSE(View(options, "mf:save").disabled);
    // The colour adjustment waits for the details to be put away.
    EXPECT_TRUE(View(options, "bt:more").disabled);
    Click(options, "rb:adjust");
    ASSERT_TRUE(wait_until([&] { return !View(options, "bt:more").disabled; }, kWait));
    EXPECT_TRUE(View(options, "v:quality").hidden);
    click_view(fControl, options, "bt:more");
    WindowInfo more;
    ASSERT_EQ(fControl.WaitForWindow("Colour Adjustment", kWait, &more), Y_OK);
    ASSERT_EQ(fControl.Sync(more), Y_OK);
    Click(more, "cb:mirror");
    click_view(fControl, more, "bt:close");
    ASSERT_TRUE(window_gone(fControl, more, kWait));
    // Cancelled: the colour stays, the saved configuration persists.
    ASSERT_NO_FATAL_FAILURE(EndOptions(options, "bt:cancel"));
    Click(dialog, "bt:print");
    ASSERT_EQ(config.Wait(), Y_OK);
    std::unique_ptr<YMessage> result(config.job.Settings());
    // Colour as before, although black had been chosen and even saved: Cancel dropped it.
    EXPECT_EQ(read_int32(result.get(), "color", -1), 0);
    EXPECT_EQ(read_int32(result.get(), "quality", -1), 1);
    YMessage kept, entry, values;
    ASSERT_EQ(result->FindMessage("UserConfigs", &kept), Y_OK);
    ASSERT_EQ(kept.FindMessage("a_config", 0, &entry), Y_OK);
    // Nothing at index 1 means that exactly one configuration was stored.
    EXPECT_FALSE(kept.HasData("a_config", Y_MESSAGE_TYPE, 1));
    EXPECT_EQ(string_of(entry, "name"), "Photo");
    ASSERT_EQ(entry.FindMessage("the_config", &values), Y_OK);
    EXPECT_EQ(values.CountNames(Y_ANY_TYPE), 5);
    // The saved entry holds black, the state at the moment of saving, and is not affected by the
    // later Cancel.
    EXPECT_EQ(read_int32(&values, "color", -1), 1);
    EXPECT_EQ(read_int32(&values, "quality", -1), 1);
}

// Goes through both ways of leaving the dialog without printing. Each round has its own Config,
// whose thread is finished before the next dialog opens.
TEST_F(InkaraJob, CancelAndTheCloseBoxGiveNoSettingsAndPrintNothing)
{
    const std::string before = read_file(system_path("/var/parallel/parallel1"));
    for (bool closeBox : {false, true}) {
        Config config;
        config.Start();
        WindowInfo dialog = Dialog();
        // Changes a field first, so there is something that could wrongly get into the settings.
        TypeInto(dialog, "tc:copies", "3");
        if (closeBox)
            ASSERT_EQ(fControl.Close(dialog), Y_OK);
        else
            Click(dialog, "bt:cancel");
        EXPECT_EQ(config.Wait(), Y_CANCELED) << (closeBox ? "close box" : "Cancel");
        ASSERT_TRUE(window_gone(fControl, dialog, kWait));
        // The settings the program had stay as they were.
        std::unique_ptr<YMessage> settings(config.job.Settings());
        // The job started without a "copies" field. Finding one would mean that the dialog had
        // written its fields back in spite of the cancellation.
        EXPECT_FALSE(settings->HasData("copies"));
    }
    // Compares the whole content of the port file, so a single byte sent by either round would be
    // noticed.
    EXPECT_EQ(read_file(system_path("/var/parallel/parallel1")), before);
}

// Begins with given settings to check how they are shown, tries what the fields accept and
// correct, and ends with the preview, whose answer decides about printing.
TEST_F(InkaraJob, TheFieldsTakeOnlyTheirKeysAndPreviewGoesToThePreview)
{
    // The message comes in with the code 0; after the dialog has been accepted it carries 'ppst',
    // as checked below.
    YMessage given(0);
    given.AddInt32("begin", 2);
    given.AddInt32("end", 4);
    given.AddInt32("copies", 3);
    given.AddInt32("page_order", 2);
    given.AddFloat("scale", 50);
    Config config;
    config.Start(&given);
    WindowInfo dialog = Dialog();
    // Pages 3 to 5, counted from 1.
    EXPECT_EQ(View(dialog, "rb:select_page").value, "1");
    EXPECT_EQ(View(dialog, "tc:begin").text, "3");
    EXPECT_EQ(View(dialog, "tc:end").text, "5");
    EXPECT_EQ(View(dialog, "tc:copies").text, "3");
    // Page order 2 has the reverse bit set and the collating bit clear, so one box is ticked and
    // the other is not.
    EXPECT_EQ(View(dialog, "cb:order").value, "1");
    EXPECT_EQ(View(dialog, "cb:assembled").value, "0");
    EXPECT_EQ(View(dialog, "hslid:scale").value, "50");

    // Letters, points and minus signs do not get into the number fields.
    const struct {
        const char* field;
        const char* typed;
        const char* shown;
    } typing[] = {
        {"tc:copies", "a1.-b2", "12"},
        {"tc:begin", "x5;", "5"},
        {"tc:random", "1-3;5x.", "1-3;5"},
    };
    // The refused keys vanish and the rest stays in order: "a1.-b2" becomes "12". The field
    // "tc:random" also takes the minus and the semicolon, which the plain number fields refuse,
    // but no letters or points.
    for (const auto& t : typing) {
        TypeInto(dialog, t.field, t.typed);
        EXPECT_TRUE(ViewSays(dialog, t.field, t.shown)) << t.field << ": " << View(dialog, t.field).text;
    }
    // Tab reads the fields: no copies is one, a range from 5 to 2 is 5 to 5.
    TypeInto(dialog, "tc:end", "2");
    ASSERT_EQ(fControl.PressKey(kTab), Y_OK);
    EXPECT_TRUE(ViewSays(dialog, "tc:end", "5"));
    TypeInto(dialog, "tc:copies", "0");
    ASSERT_EQ(fControl.PressKey(kTab), Y_OK);
    EXPECT_TRUE(ViewSays(dialog, "tc:copies", "1"));
    // Command-key shortcuts pass: Select All, then the typing replaces it.
    TypeInto(dialog, "tc:begin", "1");
    // Were the shortcut swallowed by the key filter, nothing would be selected and the typed 2
    // would make "12" out of the 1.
    ASSERT_EQ(fControl.PressKey(kKeyA, Y_COMMAND_KEY), Y_OK);
    ASSERT_EQ(fControl.Type("2"), Y_OK);
    EXPECT_TRUE(ViewSays(dialog, "tc:begin", "2"));
    TypeInto(dialog, "tc:end", "3");
    ASSERT_TRUE(ViewSays(dialog, "tc:end", "3"));
    Click(dialog, "bt:preview");
    ASSERT_EQ(config.Wait(), Y_OK);
    std::unique_ptr<YMessage> settings(config.job.Settings());
    EXPECT_EQ(settings->what, uint32('ppst'));
    EXPECT_EQ(read_int32(settings.get(), "preview", -1), 1);
    // One copy and not the given three: the typed 0 was corrected to 1.
    EXPECT_EQ(read_int32(settings.get(), "copies", -1), 1);
    EXPECT_EQ(read_int32(settings.get(), "begin", -1), 1);
    EXPECT_EQ(read_int32(settings.get(), "end", -1), 2);
    EXPECT_EQ(read_int32(settings.get(), "page_order", -1), 2);
    float scale = 0;
    EXPECT_EQ(settings->FindFloat("scale", &scale), Y_OK);
    EXPECT_EQ(scale, 50);

    // The server's driver shows the preview first; its Print prints pages
    // 3 and 2, at half their size.
    std::atomic<bool> previewed {false};
    // Print does not return before the spool file is gone, and the server waits for the preview to
    // be answered before that. The click therefore has to come from another thread. Print itself
    // does not use fControl, so the two threads do not share it at the same time.
    std::thread answer([&] {
        WindowInfo preview;
        // Without a preview window the thread just ends and leaves the flag false, which the test
        // checks after the join.
        if (fControl.WaitForWindow("Preview", kWait, &preview) != Y_OK)
            return;
        previewed = true;
        click_view(fControl, preview, "bt:print");
    });
    escp_test::Document document = Print(&config.job, 4);
    // Joined before the ASSERTs below, since one of them leaving the test with the thread still
    // joinable would end the process.
    answer.join();
    EXPECT_TRUE(previewed);
    ASSERT_EQ(document.error, "");
    ASSERT_EQ(document.pages.size(), 2u);
    std::vector<int32> tops;
    // printed_pages does not fit here, as it assumes the full size pitch of 60 units. The top of
    // the box is taken from ink 1, which the red box uses in colour; a page without it gives about
    // -1 or 0.
    for (const escp_test::Page& page : document.pages)
        tops.push_back(int32(std::lround(double(dots_of(page, 1) > 0 ? page.dots.at(1).begin()->first : -1)
            * page.v / 3600.0 * 72.0)));
    // Half size: the boxes of pages 3 and 2 half as far apart.
    ASSERT_EQ(tops.size(), 2u);
    // At full size the boxes of pages 3 and 2 start at 220 and 160 units, 60 apart, so at 50
    // percent they are 30 apart. Using the difference leaves out where the smaller page is placed
    // on the sheet, and its positive sign shows that page 3 came first.
    EXPECT_NEAR(tops[0] - tops[1], 30, 2) << tops[0] << " " << tops[1];
}

// The same fixture with a model that lacks the maintenance functions and restricts the paper at
// its fastest quality.
class InkaraJobLimited : public InkaraJob {
protected:
    const char* Model() const override { return "test_printer_model_limited"; }
};

TEST_F(InkaraJobLimited, NoMaintenanceButtonAndPhotoPaperRefusedAtTheFastestQuality)
{
    Config config;
    config.Start();
    WindowInfo dialog = Dialog();
    EXPECT_TRUE(View(dialog, "pt:utils").hidden);
    WindowInfo options = OpenOptions(dialog);
    // The right end is the "Speed" side: quality 0, shown as 180 dpi.
    ClickEnd(options, "hslid:quality", true);
    ASSERT_TRUE(ViewSays(options, "str:quality", "180 dpi"));
    // The paper menu's items as the menu shows them.
    click_view(fControl, options, "mf:paper");
    WindowInfo menu;
    ASSERT_EQ(fControl.WaitForWindow("Paper", kWait, &menu), Y_OK);
    std::vector<ViewInfo> views;
    ASSERT_EQ(fControl.ListViews(menu, &views), Y_OK);
    std::map<std::string, MenuItemInfo> items;
    for (const ViewInfo& v : views)
        for (const MenuItemInfo& item : v.items)
            items[item.label] = item;
    // Looking up a missing label in a std::map with brackets would create a default item. This
    // check makes sure that the item really came from the menu.
    ASSERT_EQ(items.count("Photo paper"), 1u);
    EXPECT_FALSE(items["Photo paper"].enabled);
    EXPECT_TRUE(items["Plain paper"].enabled);
    EXPECT_TRUE(items["Plain paper"].marked);
    // A click on the refused paper chooses nothing.
    ASSERT_EQ(fControl.Click(YPoint(menu.frame.left + (items["Photo paper"].frame.left + items["Photo paper"].frame.right) / 2,
                  menu.frame.top + (items["Photo paper"].frame.top + items["Photo paper"].frame.bottom) / 2)),
        Y_OK);
    // Escape ends the menu without choosing, so that the options dialog can be used again.
    ASSERT_EQ(fControl.PressKey(0x01 /* Escape */), Y_OK);
    ASSERT_TRUE(window_gone(fControl, menu, kWait));
    ASSERT_NO_FATAL_FAILURE(EndOptions(options, "bt:ok"));
    Click(dialog, "bt:print");
    ASSERT_EQ(config.Wait(), Y_OK);
    std::unique_ptr<YMessage> settings(config.job.Settings());
    EXPECT_EQ(read_int32(settings.get(), "quality", -1), 0);
    // Still plain paper, which is 0; photo paper would be 1.
    EXPECT_EQ(read_int32(settings.get(), "paper_type", -1), 0);
}

// Checks the side windows of the job dialog: how many of them there can be, what happens to them
// when the job is accepted, and that the print server can serve another job afterwards.
TEST_F(InkaraJob, TheAboutWindowOpensOnceTheUtilitiesOpenAndBothGoWithTheJob)
{
    Config config;
    config.Start();
    WindowInfo dialog = Dialog();
    // Hidden windows are left out, so the number is that of the windows a user would see with this
    // title.
    auto count = [&](const char* title) {
        std::vector<WindowInfo> windows;
        fControl.ListWindows(&windows);
        return std::count_if(windows.begin(), windows.end(),
            [&](const WindowInfo& w) { return w.title == title && !w.hidden; });
    };
    // A second About brings the open window to the front.
    for (int round = 0; round < 2; round++) {
        click_view(fControl, dialog, "bt:about");
        WindowInfo about;
        ASSERT_EQ(fControl.WaitForWindow("About", kWait, &about), Y_OK);
        ASSERT_EQ(fControl.Sync(about), Y_OK);
        // In the second round the window is already there, so waiting for it by title proves
        // nothing. It is its becoming active that shows the second click had an effect.
        ASSERT_TRUE(wait_until([&] {
            std::vector<WindowInfo> windows;
            fControl.ListWindows(&windows);
            for (const WindowInfo& w : windows)
                if (w.title == "About" && w.active)
                    return true;
            return false;
        }, kWait));
    }
    // One window after two clicks: the second did not open another.
    EXPECT_EQ(count("About"), 1);
    // The maintenance window, modal, in front of the dialog.
    click_view(fControl, dialog, "pt:utils");
    WindowInfo utils;
    ASSERT_EQ(fControl.WaitForWindow("Printer Utilities", kWait, &utils), Y_OK);
    ASSERT_EQ(fControl.Sync(utils), Y_OK);
    ASSERT_EQ(fControl.Close(utils), Y_OK);
    ASSERT_TRUE(window_gone(fControl, utils, kWait));
    // Printed with the about window open: it goes with the dialog.
    click_view(fControl, dialog, "bt:print");
    EXPECT_EQ(config.Wait(), Y_OK);
    EXPECT_TRUE(window_gone(fControl, dialog, kWait));
    EXPECT_TRUE(wait_until([&] { return count("About") == 0; }, kWait));
    // The server answers the next program.
    Config again;
    // A second job while the first Config still exists, though its call has ended. The single copy
    // shows that the dialog starts from its defaults again.
    again.Start();
    WindowInfo next = Dialog();
    EXPECT_EQ(View(next, "tc:copies").text, "1");
    click_view(fControl, next, "bt:cancel");
    EXPECT_EQ(again.Wait(), Y_CANCELED);
}

// A program that prints through both dialogs: printctl -d.
TEST_F(InkaraJob, PrintctlThroughThePageSetupAndTheJobDialog)
{
    // A black square of 50 pixels in a white image of 100.
    YBitmap image(YRect(0, 0, 99, 99), Y_RGBA32);
    uint32* pixels = static_cast<uint32*>(image.Bits());
    // The row length is taken from the bitmap, since rows may be padded. Divided by 4 it counts
    // pixels of 32 bits; both colours have the top byte set to 0xFF.
    for (int32 y = 0; y < 100; y++)
        for (int32 x = 0; x < 100; x++)
            pixels[y * (image.BytesPerRow() / 4) + x] = (x >= 25 && x < 75 && y >= 25 && y < 75) ? 0xFF000000 : 0xFFFFFFFF;
    const std::string png = root_path() + "/square.png";
    std::string error;
    ASSERT_TRUE(WritePng(image, png, &error)) << error;
    const std::string port = system_path("/var/parallel/parallel1");
    // Returns without waiting for the program, because it cannot end before the test has answered
    // its dialogs. The quotes keep paths with spaces in one piece, and the log takes both output
    // streams.
    auto printctl = [&](const std::string& log) {
        team_id team = start_team("/bin/sh", {"-c", bin_path("printctl") + " -d '" + png + "' 100 50 > '" + log + "' 2>&1"});
        EXPECT_GE(team, 0);
        return team;
    };
    // The page setup comes before the job dialog in each run, and has to be gone before the job
    // dialog is used.
    auto through_setup = [&] {
        WindowInfo setup;
        ASSERT_EQ(fControl.WaitForWindow("Page Setup", kWait, &setup), Y_OK);
        ASSERT_EQ(fControl.Sync(setup), Y_OK);
        click_view(fControl, setup, "bt:ok");
        ASSERT_TRUE(window_gone(fControl, setup, kWait));
    };
    // Cancel in the job dialog: exit 1, nothing printed.
    const std::string before = read_file(port);
    const std::string cancelledLog = root_path() + "/cancelled.log";
    team_id cancelled = printctl(cancelledLog);
    ASSERT_NO_FATAL_FAILURE(through_setup());
    WindowInfo dialog = Dialog();
    click_view(fControl, dialog, "bt:cancel");
    status_t exit = -1;
    // Waiting for the process first means that its log is complete and the exit code is set when
    // they are checked.
    ASSERT_EQ(wait_team(cancelled, kWait, &exit), Y_OK);
    EXPECT_EQ(exit, 1);
    EXPECT_NE(read_file(cancelledLog).find("cancelled"), std::string::npos) << read_file(cancelledLog);
    EXPECT_EQ(read_file(port), before);

    // Two copies printed.
    const std::string printedLog = root_path() + "/printed.log";
    team_id printed = printctl(printedLog);
    ASSERT_NO_FATAL_FAILURE(through_setup());
    dialog = Dialog();
    TypeInto(dialog, "tc:copies", "2");
    ASSERT_TRUE(ViewSays(dialog, "tc:copies", "2"));
    click_view(fControl, dialog, "bt:print");
    ASSERT_EQ(wait_team(printed, kWait, &exit), Y_OK);
    EXPECT_EQ(exit, 0) << read_file(printedLog);
    // The port is read as soon as the program has ended, so its exit stands for the end of
    // printing. The content from before both runs still marks the start, because the cancelled run
    // added nothing.
    escp_test::Document document = escp_test::decode(read_file(port).substr(before.size()));
    ASSERT_EQ(document.error, "");
    ASSERT_EQ(document.pages.size(), 2u);
    for (const escp_test::Page& page : document.pages) {
        EXPECT_GT(dots_of(page, 0), 1000u);
        // The image has only black and white pixels, so no coloured ink may be used although black
        // was not selected.
        EXPECT_EQ(dots_of(page, 1) + dots_of(page, 2) + dots_of(page, 4), 0u);
    }
}

// Drives the dialogs with real X events instead of the display server's control interface, which
// serves here just to find views and read their state. It sets the printer up itself, because the
// fixture would start its own display.
TEST(InkaraJobLive, TheDialogsWithXdotoolUnderXvfb)
{
    std::string node = make_printer("Inkjet", install_model("test_printer_model"));
    {
        // The inner block ends before the servers start, so the node is closed by then.
        YNode printer(node.c_str());
        printing::write_string_attr(&printer, "Driver Name", "Inkara");
        std::ofstream(printing::printer_data_path()) << "Inkjet";
    }
    Services services;
    LiveDisplay live;
    ASSERT_TRUE(live.Start(services, "800x600"));
    const std::string& display = live.display;
    ASSERT_EQ(services.StartRegistrar(), Y_OK);
    ASSERT_EQ(services.StartSpoolard(), Y_OK);
    DisplayControl control;
    auto press = [&](YPoint at, const std::string& then) { live.Press(at, then); };
    auto click = [&](const WindowInfo& window, const char* view) {
        // Moves to the middle of the view, then runs the rest as xdotool commands: a tenth of a
        // second's pause and a click of button 1.
        press(view_middle(control, window, view), "sleep 0.1 click 1");
    };
    // Does the work of ViewSays and ValueIs in one; the last argument chooses the value instead of
    // the text.
    auto says = [&](const WindowInfo& window, const char* name, const std::string& text, bool value = false) {
        return wait_until([&] {
            ViewInfo view;
            return find_view(control, window, name, &view) && (value ? view.value : view.text) == text;
        }, kWait);
    };

    Config config;
    config.Start();
    WindowInfo dialog;
    ASSERT_EQ(control.WaitForWindow("Inkjet", kWait, &dialog), Y_OK);
    ASSERT_EQ(control.Sync(dialog), Y_OK);
    // Two copies typed (a letter refused), collated.
    press(view_middle(control, dialog, "tc:copies"), "click --repeat 3 1 sleep 0.2 type 'x2'");
    ASSERT_TRUE(says(dialog, "tc:copies", "2"));
    click(dialog, "cb:assembled");
    ASSERT_TRUE(says(dialog, "cb:assembled", "1", true));
    // Black ink from the options.
    click(dialog, "bt:options");
    WindowInfo options;
    ASSERT_EQ(control.WaitForWindow("Options", kWait, &options), Y_OK);
    ASSERT_EQ(control.Sync(options), Y_OK);
    click(options, "rb:black");
    ASSERT_TRUE(says(options, "rb:black", "1", true));
    // Kept for a person to look at.
    snooze(500000);
    Display* x11 = XOpenDisplay(display.c_str());
    ASSERT_NE(x11, nullptr);
    Screenshot photo;
    ASSERT_TRUE(photograph_x_window(x11, find_x_window(x11, DefaultRootWindow(x11), "Verdan"), &photo));
    XCloseDisplay(x11);
    // With INKARA_LIVE_PICTURE set the picture goes to that path, otherwise into the test's own
    // root directory.
    const char* keep = getenv("INKARA_LIVE_PICTURE");
    // The joined path is a temporary string that lives until the end of the full expression, so
    // the pointer is valid for the whole call.
    EXPECT_EQ(DisplayControl::WritePNG(photo, keep != nullptr ? keep : (root_path() + "/live.png").c_str()), Y_OK);
    click(options, "bt:ok");
    ASSERT_TRUE(window_gone(control, options, kWait));
    click(dialog, "bt:print");
    ASSERT_EQ(config.Wait(), Y_OK);
    std::unique_ptr<YMessage> settings(config.job.Settings());
    EXPECT_EQ(read_int32(settings.get(), "copies", -1), 2);
    // Collating alone sets the low bit, so the order is 1.
    EXPECT_EQ(read_int32(settings.get(), "page_order", -1), 1);
    EXPECT_EQ(read_int32(settings.get(), "color", -1), 1);

    // The same steps as the fixture's Print, which a plain TEST cannot use: note the size of the
    // port file, spool, wait for the spool file to go and decode what was added.
    const size_t seen = read_file(system_path("/var/parallel/parallel1")).size();
    config.job.BeginJob();
    PageView view(0);
    config.job.DrawView(&view, YRect(0, 0, 611, 791), YPoint(0, 0));
    config.job.SpoolPage();
    config.job.CommitJob();
    const std::string spool = config.job.SpoolPath();
    struct stat st;
    ASSERT_TRUE(wait_until([&] { return stat(spool.c_str(), &st) != 0; }, kWait));
    escp_test::Document document = escp_test::decode(read_file(system_path("/var/parallel/parallel1")).substr(seen));
    ASSERT_EQ(document.error, "");
    // One spooled page and two copies make two sheets.
    ASSERT_EQ(document.pages.size(), 2u);
    for (const escp_test::Page& page : document.pages) {
        EXPECT_GT(dots_of(page, 0), 100u);
        EXPECT_EQ(dots_of(page, 1) + dots_of(page, 2) + dots_of(page, 4), 0u);
    }
}

// The dialogs' pictures at 8 and 32 bits.
class InkaraJobGoldens : public InkaraJob, public ::testing::WithParamInterface<const char*> {
protected:
    const char* Screen() const override { return GetParam(); }
};

// Opens the windows one after another and compares each with its stored picture. The dialogs are
// cancelled at the end, so nothing is printed.
TEST_P(InkaraJobGoldens, JobOptionsNameAndColourAdjustment)
{
    Config config;
    config.Start();
    WindowInfo dialog = Dialog();
    expect_window_golden(fControl, dialog.id, Screen(), "inkara_job");
    WindowInfo options = OpenOptions(dialog);
    expect_window_golden(fControl, options.id, Screen(), "inkara_options");
    Click(options, "bt:save");
    WindowInfo name;
    ASSERT_EQ(fControl.WaitForWindow("Configuration Name", kWait, &name), Y_OK);
    expect_window_golden(fControl, name.id, Screen(), "inkara_confname");
    click_view(fControl, name, "bt:cancel");
    ASSERT_TRUE(window_gone(fControl, name, kWait));
    Click(options, "rb:adjust");
    // The button is enabled a moment after the radio button is chosen; a click before that would
    // open nothing.
    ASSERT_TRUE(wait_until([&] { return !View(options, "bt:more").disabled; }, kWait));
    click_view(fControl, options, "bt:more");
    WindowInfo more;
    ASSERT_EQ(fControl.WaitForWindow("Colour Adjustment", kWait, &more), Y_OK);
    expect_window_golden(fControl, more.id, Screen(), "inkara_colour_adjustment");
    click_view(fControl, more, "bt:close");
    ASSERT_TRUE(window_gone(fControl, more, kWait));
    ASSERT_NO_FATAL_FAILURE(EndOptions(options, "bt:cancel"));
    Click(dialog, "bt:cancel");
    EXPECT_EQ(config.Wait(), Y_CANCELED);
}

INSTANTIATE_TEST_SUITE_P(InkaraJobDepths, InkaraJobGoldens, ::testing::Values("640x480", "640x480x8"),
    [](const ::testing::TestParamInfo<const char*>& info) {
        // Names the runs by their depth: "640x480x8" ends in "x8" and becomes Bits8, "640x480"
        // becomes Bits32. Test names must differ from each other, so another mode in the list
        // needs a name of its own.
        return std::string(info.param).ends_with("x8") ? "Bits8" : "Bits32";
    });

}   // namespace
