// The print preview of a real job: its pages from the spool file's
// pictures, zoom from the field and the menu, fitting, the page number
// under the pointer, the keys the zoom field takes, and the answer that
// prints the job or not, driven through the display server.

#include "DialogBase.h"
#include "Driver.h"
#include "Preview.h"
#include "PrinterIO.h"

#include "InkaraSupport.h"

#include "../../tests/EscpDecoder.h"

#include "testing/PngGolden.h"

#include "Bitmap.h"
#include "DisplayControl.h"
#include "InterfaceDefs.h"
#include "ScrollBar.h"
#include "YMessage.h"

#include <testing/Screenshots.h>
#include <testing/TestRoot.h>
#include <testing/ViewClicks.h>

#include <ground/Kernel.h>

#include <atomic>
#include <functional>
#include <cmath>
#include <gtest/gtest.h>
#include <thread>

using namespace verdan_test;
using namespace inkara;
using namespace inkara_test;
using yeb::display::DisplayControl;
using yeb::display::MenuItemInfo;
using yeb::display::Screenshot;
using yeb::display::ViewInfo;
using yeb::display::WindowInfo;

extern "C" YMessage* take_job(YFile* spoolFile, YNode* printer, YMessage* job);

namespace {

constexpr bigtime_t kWait = 60000000;

class InkaraPreview : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(fServices.StartDisplay(Screen()), Y_OK);
        ASSERT_EQ(fServices.StartRegistrar(), Y_OK);
        fPrinter = make_printer("Inkjet", install_model("test_printer_model"));
        fSeen = read_file(system_path("/var/parallel/parallel1")).size();
    }
    void TearDown() override
    {
        if (fJob.joinable())
            fJob.join();
        delete fResult;
    }
    virtual const char* Screen() const { return "640x480"; }
    // Three pages with a box each, at other places, with the preview asked for.
    void StartJob()
    {
        YMessage settings(0);
        settings.AddRect("printer_rect", YRect(0, 0, 100, 60));
        settings.AddInt32("preview", 1);
        std::vector<std::pair<YRect, rgb_color>> boxes = {{YRect(72, 72, 271, 171), make_color(0, 0, 0)},
            {YRect(300, 400, 499, 599), make_color(255, 0, 0)}};
        std::string path = spool(boxes, &settings, 3);
        fJob = std::thread([this, path] {
            YFile file(path.c_str(), Y_READ_WRITE);
            YNode node(fPrinter.c_str());
            YMessage message('_RRC');
            fResult = take_job(&file, &node, &message);
            fDone = true;
        });
        ASSERT_EQ(fControl.WaitForWindow("Preview", kWait, &fWindow), Y_OK);
        ASSERT_EQ(fControl.Sync(fWindow), Y_OK);
    }
    // The page views, in order, in window coordinates.
    std::vector<ViewInfo> Pages()
    {
        std::vector<ViewInfo> views, pages;
        fControl.ListViews(fWindow, &views, nullptr, DisplayControl::kWholeTexts);
        for (const ViewInfo& v : views)
            if (v.className.find("PRView") != std::string::npos)
                pages.push_back(v);
        return pages;
    }
    std::string Text(const char* name)
    {
        ViewInfo view;
        return find_view(fControl, fWindow, name, &view) ? view.text : "(none)";
    }
    YRect Container()
    {
        ViewInfo view;
        EXPECT_TRUE(find_view(fControl, fWindow, "container", &view));
        return view.frame;
    }
    void Choose(const std::string& label)
    {
        ASSERT_EQ(fControl.Activate(fWindow), Y_OK);
        ASSERT_EQ(fControl.Click(view_middle(fControl, fWindow, "mf:zoom")), Y_OK);
        WindowInfo menu;
        ASSERT_EQ(fControl.WaitForWindow("Zoom", kWait, &menu), Y_OK);
        std::vector<ViewInfo> views;
        ASSERT_EQ(fControl.ListViews(menu, &views), Y_OK);
        for (const ViewInfo& v : views)
            for (const MenuItemInfo& item : v.items)
                if (item.label == label) {
                    ASSERT_EQ(fControl.Click(YPoint(menu.frame.left + (item.frame.left + item.frame.right) / 2,
                                  menu.frame.top + (item.frame.top + item.frame.bottom) / 2)),
                        Y_OK);
                    return;
                }
        FAIL() << "no item " << label;
    }
    // Waits until the first page is `width` wide (in the frame's terms).
    bool PageWidth(float width)
    {
        return wait_until([&] {
            std::vector<ViewInfo> pages = Pages();
            return !pages.empty() && std::abs(pages[0].frame.Width() - width) < 0.6f;
        }, kWait);
    }
    void TypeZoom(const char* text)
    {
        ASSERT_EQ(fControl.Activate(fWindow), Y_OK);
        ASSERT_EQ(fControl.Click(view_middle(fControl, fWindow, "tc:size"), 1, 3), Y_OK);
        snooze(200000);
        ASSERT_EQ(fControl.Type(text), Y_OK);
    }
    int FormFeeds()
    {
        std::string all = read_file(system_path("/var/parallel/parallel1"));
        escp_test::Document d = escp_test::decode(all.substr(std::min(fSeen, all.size())));
        return int(std::count(d.commands.begin(), d.commands.end(), "FF"));
    }

    Services fServices;
    DisplayControl fControl;
    WindowInfo fWindow;
    std::string fPrinter;
    std::thread fJob;
    std::atomic<bool> fDone {false};
    YMessage* fResult = nullptr;
    size_t fSeen = 0;
};

TEST_F(InkaraPreview, PagesZoomFitAndPrint)
{
    StartJob();
    // Every page of the range, fitted one to a row at first.
    std::vector<ViewInfo> pages = Pages();
    ASSERT_EQ(pages.size(), 3u);
    EXPECT_EQ(Text("tc:size"), "100.0");
    EXPECT_EQ(Text("sv:page"), "1");
    EXPECT_EQ(Text("sv:page_format"), "215.9 x 279.4 mm\xC2\xB2");   // letter paper
    YRect container = Container();
    // One to a row: as wide as the container allows, or as high.
    float fitWidth = std::floor(container.Width()) - 4;
    float fitHeight = fitWidth * 792 / 612;
    if (container.Height() < fitHeight)
        fitWidth = container.Height() * 612 / 792;
    EXPECT_NEAR(pages[0].frame.Width(), fitWidth, 0.6);

    // Two to a row: floor(width / 2) - 4 wide, side by side 4 apart.
    Choose("Fit: 2 pages");
    ASSERT_TRUE(PageWidth(std::floor(container.Width() / 2) - 4));
    pages = Pages();
    EXPECT_NEAR(pages[1].frame.left - pages[0].frame.right, 4, 0.6);
    EXPECT_NEAR(pages[0].frame.top, pages[1].frame.top, 0.1);

    // The menu's 100 %: a page as big as the paper, the field says so.
    Choose("25 %");
    ASSERT_TRUE(PageWidth(612 * 0.25f));
    EXPECT_EQ(Text("tc:size"), " 25.0");
    Choose("100 %");
    ASSERT_TRUE(PageWidth(612));
    EXPECT_EQ(Text("tc:size"), "100.0");

    // Typed zooms are kept between 5 and 2000; letters do not get in.
    TypeZoom("3\n");
    ASSERT_TRUE(PageWidth(612 * 0.05f));
    TypeZoom("x5z0\n");
    EXPECT_TRUE(wait_until([&] { return Text("tc:size") == "50"; }, kWait)) << Text("tc:size");
    ASSERT_TRUE(PageWidth(612 * 0.5f));
    TypeZoom("2500\n");
    ASSERT_TRUE(PageWidth(612 * 20));

    // The page under the pointer is the one the strip names.
    Choose("Fit: 4 pages");
    ASSERT_TRUE(PageWidth(std::floor(container.Width() / 4) - 4));
    pages = Pages();
    ASSERT_EQ(fControl.MovePointer(YPoint(fWindow.frame.left + (pages[2].frame.left + pages[2].frame.right) / 2,
                  fWindow.frame.top + (pages[2].frame.top + pages[2].frame.bottom) / 2)),
        Y_OK);
    EXPECT_TRUE(wait_until([&] { return Text("sv:page") == "3"; }, kWait)) << Text("sv:page");
    ASSERT_EQ(fControl.MovePointer(YPoint(fWindow.frame.left + (pages[0].frame.left + pages[0].frame.right) / 2,
                  fWindow.frame.top + (pages[0].frame.top + pages[0].frame.bottom) / 2)),
        Y_OK);
    EXPECT_TRUE(wait_until([&] { return Text("sv:page") == "1"; }, kWait));

    // Print: the window goes, the three pages reach the printer.
    click_view(fControl, fWindow, "bt:print");
    ASSERT_TRUE(wait_until([&] { return fDone.load(); }, kWait));
    ASSERT_NE(fResult, nullptr);
    EXPECT_FALSE(fResult->HasData("error", Y_INT32_TYPE));
    EXPECT_EQ(FormFeeds(), 3);
}

TEST_F(InkaraPreview, CancelAndTheCloseBoxPrintNothing)
{
    for (bool closeBox : {false, true}) {
        fDone = false;
        StartJob();
        if (closeBox)
            ASSERT_EQ(fControl.Close(fWindow), Y_OK);
        else
            click_view(fControl, fWindow, "bt:cancel");
        ASSERT_TRUE(wait_until([&] { return fDone.load(); }, kWait));
        fJob.join();
        ASSERT_NE(fResult, nullptr);
        int32 error = 0;
        EXPECT_EQ(fResult->FindInt32("error", &error), Y_OK);
        EXPECT_EQ(error, Y_CANCELED);
        delete fResult;
        fResult = nullptr;
        EXPECT_EQ(FormFeeds(), 0) << (closeBox ? "close box" : "Cancel");
    }
}

PRWindow* gPreview = nullptr;

TEST_F(InkaraPreview, MenuIndexesAndTheScrollBars)
{
    // The window the job looper opens, kept to look into.
    Driver::sPreviewHook = [](Driver* driver) { return (gPreview = new PRWindow(driver))->Go(); };
    StartJob();
    ASSERT_NE(gPreview, nullptr);
    auto index = [&](int32 i) {
        YMessage message('SIZ%');
        message.AddInt32("index", i);
        gPreview->PostMessage(&message);
        ASSERT_EQ(fControl.Sync(fWindow), Y_OK);
        snooze(100000);
    };
    auto look = [&](auto work) {
        EXPECT_TRUE(gPreview->Lock());
        work();
        gPreview->Unlock();
    };
    index(4);
    look([&] {
        EXPECT_EQ(gPreview->Zoom(), 100);
        EXPECT_EQ(gPreview->Mode(), int32(PRWindow::kModeZoom));
    });
    // 8 is no choice: nothing changes.
    index(8);
    look([&] {
        EXPECT_EQ(gPreview->Zoom(), 100);
        EXPECT_EQ(gPreview->Mode(), int32(PRWindow::kModeZoom));
        EXPECT_FLOAT_EQ(gPreview->PageWidth(), 612);
    });
    // 9: a printer dot a pixel: the test model's draft quality prints
    // 180 dots an inch, over 72.
    index(9);
    EXPECT_EQ(Text("tc:size"), "250.0");
    look([&] {
        EXPECT_EQ(gPreview->Zoom(), 250);
        EXPECT_FLOAT_EQ(gPreview->PageWidth(), 1530);
        EXPECT_FLOAT_EQ(gPreview->PageHeight(), 1980);
        EXPECT_EQ(gPreview->PagesPerRow(), 1);
        // Three rows: the last row's top + a page + 4 high, less what shows.
        auto* vertical = dynamic_cast<YScrollBar*>(gPreview->FindView("vertical"));
        auto* horizontal = dynamic_cast<YScrollBar*>(gPreview->FindView("horizontal"));
        ASSERT_NE(vertical, nullptr);
        ASSERT_NE(horizontal, nullptr);
        const float height = gPreview->Container()->Bounds().Height();
        const float width = gPreview->Container()->Bounds().Width();
        float low = -1, high = -1, small = 0, large = 0;
        vertical->GetRange(&low, &high);
        EXPECT_EQ(low, 0);
        EXPECT_FLOAT_EQ(high, 2 * 1984 + 1984 - height);
        vertical->GetSteps(&small, &large);
        EXPECT_FLOAT_EQ(small, 1984 * 0.25f);
        EXPECT_FLOAT_EQ(large, height);
        EXPECT_NEAR(vertical->Proportion(), height / (3 * 1984), 1e-4);
        horizontal->GetRange(&low, &high);
        EXPECT_FLOAT_EQ(high, 1534 - width);
    });
    // Fitted, everything shows: no range to scroll.
    index(12);
    look([&] {
        auto* vertical = dynamic_cast<YScrollBar*>(gPreview->FindView("vertical"));
        float low = -1, high = -1;
        vertical->GetRange(&low, &high);
        EXPECT_EQ(high, 0);
        EXPECT_EQ(gPreview->PagesPerRow(), 4);
    });
    click_view(fControl, fWindow, "bt:cancel");
    ASSERT_TRUE(wait_until([&] { return fDone.load(); }, kWait));
    Driver::sPreviewHook = nullptr;
    gPreview = nullptr;
}

class InkaraPreviewGolden : public InkaraPreview, public ::testing::WithParamInterface<const char*> {
protected:
    const char* Screen() const override { return GetParam(); }
};

TEST_P(InkaraPreviewGolden, TwoPagesARow)
{
    StartJob();
    Choose("Fit: 2 pages");
    YRect container = Container();
    ASSERT_TRUE(PageWidth(std::floor(container.Width() / 2) - 4));
    // Once still, the pages are filled with their pictures.
    Screenshot shot;
    ASSERT_TRUE(wait_until([&] {
        shot = settled_screenshot(fControl, fWindow.id, kWait);
        std::vector<ViewInfo> pages = Pages();
        // The red box on the first page: (400, 500) of the paper.
        const float s = pages[0].frame.Width() / 612;
        int x = int(fWindow.frame.left - shot.frame.left + pages[0].frame.left + 400 * s);
        int y = int(fWindow.frame.top - shot.frame.top + pages[0].frame.top + 500 * s);
        const uint8* p = shot.pixels.data() + (size_t(y) * size_t(shot.width) + size_t(x)) * 4;
        return p[2] > 200 && p[1] < 60 && p[0] < 60;
    }, kWait));
    expect_window_golden(fControl, fWindow.id, GetParam(), "inkara_preview");
    click_view(fControl, fWindow, "bt:cancel");
    ASSERT_TRUE(wait_until([&] { return fDone.load(); }, kWait));
}

INSTANTIATE_TEST_SUITE_P(InkaraDepths, InkaraPreviewGolden, ::testing::Values("640x480", "640x480x8"),
    [](const auto& info) { return std::string(info.index == 0 ? "At32Bits" : "At8Bits"); });

}   // namespace

namespace {

// "Print in a file": the panel proposes the output name, the job goes into
// the file chosen; a cancelled panel prints nothing and says so.
TEST(InkaraPrintToFile, TheChosenFileGetsTheJobAndCancelPrintsNothing)
{
    Services services;
    ASSERT_EQ(services.StartDisplay(), Y_OK);
    ASSERT_EQ(services.StartRegistrar(), Y_OK);
    DisplayControl control;
    std::string printer = make_printer("Inkjet", install_model("test_printer_model"));
    {
        YNode node(printer.c_str());
        uint32 file = 2;
        node.WriteAttr("_printer_output", 'ULNG', 0, &file, 4);
        node.WriteAttr("Output", 'CSTR', 0, "/boot/home/first.prn", 21);
    }
    static std::atomic<int> abandons {0};
    void (*tellAbandon)() = MPrinterIO::sTellAbandon;
    MPrinterIO::sTellAbandon = [] { abandons++; };
    YMessage settings(0);
    settings.AddRect("printer_rect", YRect(0, 0, 100, 60));
    std::string path = spool({{YRect(10, 10, 49, 29), make_color(0, 0, 0)}}, &settings, 2);
    auto print = [&](const std::function<void(const WindowInfo&)>& answer) {
        std::atomic<bool> done {false};
        std::thread job([&] {
            YFile spool(path.c_str(), Y_READ_WRITE);
            YNode node(printer.c_str());
            YMessage message('_RRC');
            delete take_job(&spool, &node, &message);
            done = true;
        });
        WindowInfo panel;
        EXPECT_EQ(control.WaitForWindow("Print in a file", kWait, &panel), Y_OK);
        EXPECT_EQ(control.Sync(panel), Y_OK);
        answer(panel);
        EXPECT_TRUE(wait_until([&] { return done.load(); }, kWait));
        job.join();
    };
    // The proposal: the printer's output name, in its folder.
    print([&](const WindowInfo& panel) {
        ViewInfo name;
        ASSERT_TRUE(find_view(control, panel, "name", &name));
        EXPECT_EQ(name.text, "first.prn");
        ASSERT_EQ(control.Activate(panel), Y_OK);
        ASSERT_EQ(control.Click(view_middle(control, panel, "name"), 1, 3), Y_OK);
        snooze(200000);
        ASSERT_EQ(control.Type("pages.prn"), Y_OK);
        ASSERT_TRUE(wait_until([&] { return find_view(control, panel, "name", &name) && name.text == "pages.prn"; }, kWait));
        click_view(control, panel, "default");
    });
    escp_test::Document d = escp_test::decode(read_file(system_path("/boot/home/pages.prn")));
    EXPECT_EQ(d.error, "");
    EXPECT_EQ(std::count(d.commands.begin(), d.commands.end(), "FF"), 2);
    EXPECT_EQ(abandons.load(), 0);
    // The chosen path (as the system gives paths) became the printer's output name.
    char output[256] = {};
    YNode(printer.c_str()).ReadAttr("Output", 'CSTR', 0, output, sizeof(output) - 1);
    EXPECT_EQ(std::string(output), system_path("/boot/home/pages.prn"));
    // Cancelled: the abandon alert, nothing written.
    print([&](const WindowInfo& panel) { click_view(control, panel, "cancel"); });
    EXPECT_EQ(abandons.load(), 1);
    d = escp_test::decode(read_file(system_path("/boot/home/pages.prn")));
    EXPECT_EQ(std::count(d.commands.begin(), d.commands.end(), "FF"), 2);
    MPrinterIO::sTellAbandon = tellAbandon;
}

}   // namespace
