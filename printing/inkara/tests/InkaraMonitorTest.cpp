// The job monitor and its status replicant: the times, bar and counters
// from the job looper's messages, the page progress picture, a real job's
// monitor (on a printer output that the test holds), and the replicant on
// the task bar's shelf with its menu, across processes.

#include "DialogBase.h"
#include "Driver.h"
#include "Monitor.h"

#include "InkaraSupport.h"

#include "testing/PngGolden.h"

#include "Bitmap.h"
#include "DisplayControl.h"
#include "Install.h"
#include "StatusBar.h"
#include "StringView.h"
#include "YMessage.h"

#include <testing/ProgramTest.h>
#include <testing/Screenshots.h>
#include <testing/TestRoot.h>
#include <testing/ViewClicks.h>

#include <ground/Kernel.h>

#include <atomic>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>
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

std::atomic<uint32> gNow {1000};
uint32 fake_now()
{
    return gNow;
}

TEST(InkaraMonitorTimes, MinutesAndSeconds)
{
    EXPECT_EQ(minutes_seconds(0), "00:00");
    EXPECT_EQ(minutes_seconds(75), "01:15");
    EXPECT_EQ(minutes_seconds(112), "01:52");
    EXPECT_EQ(minutes_seconds(3600), "60:00");
}

class InkaraMonitor : public ProgramTest<> {
protected:
    void SetUp() override
    {
        gNow = 1000;
        WMonitor::sNow = fake_now;
        ASSERT_EQ(fServices.StartDisplay(Screen()), Y_OK);
        ASSERT_EQ(fServices.StartRegistrar(), Y_OK);
        fHolder = std::make_unique<ResourceHolder>();
    }
    void TearDown() override
    {
        fHolder.reset();
        StopPrograms();
        WMonitor::sNow = nullptr;
        ProgramTest::TearDown();
    }
    virtual const char* Screen() const { return "640x480"; }
    // Reads views of the monitor under its lock.
    template<typename Work>
    auto Locked(WMonitor* monitor, Work work)
    {
        EXPECT_TRUE(monitor->Lock());
        auto result = work();
        monitor->Unlock();
        return result;
    }
    std::string Text(WMonitor* monitor, const char* name)
    {
        return Locked(monitor, [&] {
            auto* view = dynamic_cast<YStringView*>(monitor->FindView(name));
            return std::string(view != nullptr ? view->Text() : "(none)");
        });
    }
    float Bar(WMonitor* monitor)
    {
        return Locked(monitor, [&] {
            auto* bar = dynamic_cast<YStatusBar*>(monitor->FindView("sb:pourcent"));
            return bar != nullptr ? bar->CurrentValue() : -1.0f;
        });
    }
    void Send(WMonitor* monitor, uint32 what, int32 total, int32 current)
    {
        YMessage message(what);
        message.AddInt32("total", total);
        message.AddInt32("current", current);
        monitor->PostMessage(&message);
    }
    // Runs a 'TIME' at the clock's `now` and waits for it.
    void TimeAt(WMonitor* monitor, uint32 now, const std::string& elapsed)
    {
        gNow = now;
        monitor->PostMessage('TIME');
        EXPECT_TRUE(wait_until([&] { return Text(monitor, "sv:ellapsed") == elapsed; }, kWait)) << elapsed;
    }
    bool FindView(const WindowInfo& window, const char* name, ViewInfo* found)
    {
        return find_view(fControl, window, name, found);
    }
    bool HasWindow(const char* title) { return window_shown(fControl, title); }

    std::unique_ptr<ResourceHolder> fHolder;
};

TEST_F(InkaraMonitor, TimesBarCountersAndIcon)
{
    auto* monitor = new WMonitor;
    WindowInfo window;
    ASSERT_EQ(fControl.WaitForWindow("Printing", kWait, &window), Y_OK);
    // In the bottom right corner: 4 pixels in and 24 above the bottom.
    EXPECT_EQ(window.frame.right, 639 - 4);
    EXPECT_EQ(window.frame.bottom, 479 - 4 - 24);
    EXPECT_TRUE(window.flags & Y_NOT_ANCHORED_ON_ACTIVATE);
    EXPECT_EQ(Text(monitor, "sv:page"), "0/0");
    EXPECT_EQ(Text(monitor, "sv:copies"), "0/0");
    // Before any 'REMA' both counters are 1: no time left, a full bar.
    TimeAt(monitor, 1010, "00:10");
    EXPECT_EQ(Text(monitor, "sv:remaining"), "00:00");
    EXPECT_EQ(Bar(monitor), 100);
    // 75 seconds in with 4 of 10 done: 112 seconds left, 40 per cent.
    Send(monitor, 'REMA', 10, 4);
    TimeAt(monitor, 1075, "01:15");
    EXPECT_EQ(Text(monitor, "sv:remaining"), "01:52");
    EXPECT_EQ(Bar(monitor), 40);
    Send(monitor, 'PAGE', 5, 3);
    Send(monitor, 'COPY', 2, 1);
    EXPECT_TRUE(wait_until([&] { return Text(monitor, "sv:page") == "3/5" && Text(monitor, "sv:copies") == "1/2"; }, kWait));
    // The icon turns once progress comes: its pictures in turn.
    std::vector<uint8> idle = Locked(monitor, [&] {
        auto* icon = dynamic_cast<BMPView*>(monitor->FindView("v:icn_status"));
        const YBitmap* b = icon != nullptr ? icon->Bitmap() : nullptr;
        return b != nullptr ? std::vector<uint8>(b->RowAt(0), b->RowAt(0) + b->BitsLength()) : std::vector<uint8>();
    });
    ASSERT_FALSE(idle.empty());
    Send(monitor, 'PROG', 4, 1);
    TimeAt(monitor, 1076, "01:16");
    std::vector<uint8> turning = Locked(monitor, [&] {
        auto* icon = dynamic_cast<BMPView*>(monitor->FindView("v:icn_status"));
        const YBitmap* b = icon->Bitmap();
        return std::vector<uint8>(b->RowAt(0), b->RowAt(0) + b->BitsLength());
    });
    EXPECT_NE(turning, idle);
    // Minimising hides; zooming brings it home.
    ASSERT_TRUE(monitor->Lock());
    monitor->Minimize(true);
    EXPECT_TRUE(monitor->IsHidden());
    monitor->MoveTo(10, 10);
    monitor->Zoom(YPoint(), 0, 0);
    EXPECT_EQ(monitor->Frame().LeftTop(), monitor->Home());
    monitor->Minimize(false);
    EXPECT_FALSE(monitor->IsHidden());
    monitor->Quit();
}

TEST_F(InkaraMonitor, PageProgressDrawsItsBands)
{
    // Drawn into a bitmap: 14 pixels inside the frame, page 1 of 4 done.
    YBitmap bitmap(YRect(0, 0, 9, 17), Y_RGB32, true);
    auto* view = new VPageProgress;
    view->ResizeTo(9, 17);
    bitmap.AddChild(view);
    auto pixel = [&](int x, int y) {
        const uint8* p = bitmap.RowAt(y) + x * 4;
        return std::tuple(int(p[2]), int(p[1]), int(p[0]));
    };
    bitmap.Lock();
    memset(bitmap.Bits(), 0x55, size_t(bitmap.BitsLength()));
    view->Set(4, 1);
    view->Draw(view->Bounds());
    bitmap.Unlock();
    EXPECT_EQ(pixel(0, 0), std::tuple(0, 0, 0));
    EXPECT_EQ(pixel(9, 17), std::tuple(0, 0, 0));
    // h = 13: blue down to 2 + 3.25, grey for 3.25 more, then white.
    EXPECT_EQ(pixel(5, 3), std::tuple(0, 0, 100));
    EXPECT_EQ(pixel(5, 7), std::tuple(200, 200, 200));
    EXPECT_EQ(pixel(5, 12), std::tuple(255, 255, 255));
    // Done (current >= total): nothing drawn.
    bitmap.Lock();
    memset(bitmap.Bits(), 0x55, size_t(bitmap.BitsLength()));
    view->Set(4, 4);
    view->Draw(view->Bounds());
    bitmap.Unlock();
    EXPECT_EQ(pixel(0, 0), std::tuple(0x55, 0x55, 0x55));
    EXPECT_EQ(pixel(5, 12), std::tuple(0x55, 0x55, 0x55));
}

// A printer output that holds the job at its first form feed until the test
// lets it go on.
class HeldOutput : public YDataIO {
public:
    ssize_t Read(void*, size_t) override { return -1; }
    ssize_t Write(const void* data, size_t size) override
    {
        std::unique_lock<std::mutex> locked(fLock);
        if (size == 1 && *static_cast<const char*>(data) == '\x0C') {
            fHeld = true;
            fChanged.notify_all();
            fChanged.wait(locked, [this] { return fOpen; });
        }
        fBytes.append(static_cast<const char*>(data), size);
        return ssize_t(size);
    }
    void WaitHeld()
    {
        std::unique_lock<std::mutex> locked(fLock);
        fChanged.wait_for(locked, std::chrono::seconds(60), [this] { return fHeld; });
    }
    void Open()
    {
        std::lock_guard<std::mutex> locked(fLock);
        fOpen = true;
        fChanged.notify_all();
    }
    static std::atomic<HeldOutput*> sCurrent;
    std::mutex fLock;
    std::condition_variable fChanged;
    bool fHeld = false;
    bool fOpen = false;
    std::string fBytes;
};
std::atomic<HeldOutput*> HeldOutput::sCurrent {nullptr};

TEST_F(InkaraMonitor, AJobShowsItsProgressAndCanBeCancelled)
{
    fHolder.reset();   // the entry call makes its own
    WMonitor::sNow = [] { return uint32(system_time() / 1000000); };
    Driver::sOutputFactory = [](uint32, char*) -> YDataIO* { return HeldOutput::sCurrent = new HeldOutput; };
    std::string printer = make_printer("Inkjet", install_model("test_printer_model"));
    YMessage settings(0);
    settings.AddRect("printer_rect", YRect(0, 0, 100, 60));
    settings.AddInt32("copies", 2);
    std::string path = spool({{YRect(10, 10, 49, 29), make_color(0, 0, 0)}}, &settings, 3);
    YMessage* result = nullptr;
    std::thread job([&] {
        YFile file(path.c_str(), Y_READ_WRITE);
        YNode node(printer.c_str());
        YMessage message('_RRC');
        result = take_job(&file, &node, &message);
    });
    WindowInfo window;
    ASSERT_EQ(fControl.WaitForWindow("Printing", kWait, &window), Y_OK);
    ASSERT_TRUE(wait_until([] { return HeldOutput::sCurrent != nullptr; }, kWait));
    HeldOutput* output = HeldOutput::sCurrent;
    output->WaitHeld();
    // Held at the end of the first page of the first copy (collated).
    ViewInfo view;
    EXPECT_TRUE(wait_until([&] { return FindView(window, "sv:page", &view) && view.text == "1/3"; }, kWait)) << view.text;
    EXPECT_TRUE(FindView(window, "sv:copies", &view));
    EXPECT_EQ(view.text, "1/2");
    // The job looper takes a cancel while the page waits; the next row ends the job.
    ASSERT_NE(Driver::Current(), nullptr);
    Driver::Current()->PostMessage('CNCL');
    snooze(200000);
    output->Open();
    job.join();
    ASSERT_NE(result, nullptr);
    int32 error = 0;
    EXPECT_EQ(result->FindInt32("error", &error), Y_OK);
    EXPECT_EQ(error, Y_CANCELED);
    delete result;
    // The monitor went with the job.
    EXPECT_TRUE(wait_until([&] { return !HasWindow("Printing"); }, kWait));
    Driver::sOutputFactory = nullptr;
    HeldOutput::sCurrent = nullptr;
}

TEST_F(InkaraMonitor, ReplicantOnTheShelfAbortsShowsAndLeaves)
{
    std::vector<InstallEntry> entries = read_install_manifest(std::string(VERDAN_BINARY_DIR) + "/install-manifest.txt");
    install_entries(entries);
    std::vector<InstallEntry> ours;
    for (const InstallEntry& entry : entries)
        if (entry.signature == "application/x-qv-epson" || entry.signature == "application/x-vnd.Yeb-DKRL")
            ours.push_back(entry);
    ASSERT_GE(ours.size(), 2u);
    type_installed_entries(ours);
    Start(bin_path("TaskBar"));
    WindowInfo bar;
    ASSERT_EQ(fControl.WaitForWindow("Task Bar", kWait, &bar), Y_OK);

    // A driver to abort: its looper takes the monitor's 'CNCL'.
    Model model;
    auto* driver = new Driver(model.model);
    auto* monitor = new WMonitor;
    YMessage init('INIT');
    init.AddMessenger("driver_port", YMessenger(driver));
    monitor->PostMessage(&init);
    ViewInfo replicant;
    ASSERT_TRUE(wait_until([&] { return FindView(bar, "Epson Status", &replicant); }, kWait));
    EXPECT_EQ(replicant.className, "DKRLView");
    // Its icon is on the shelf: the picture's colours, not the shelf's.
    Screenshot shot = settled_screenshot(fControl, bar.id, kWait);
    YPoint at = bar.frame.LeftTop() + YPoint(replicant.frame.left, replicant.frame.top);
    auto shelf_pixel = [&](int x, int y) {
        int px = int(at.x - shot.frame.left) + x, py = int(at.y - shot.frame.top) + y;
        const uint8* p = shot.pixels.data() + (size_t(py) * size_t(shot.width) + size_t(px)) * 4;
        return std::tuple(int(p[2]), int(p[1]), int(p[0]));
    };
    // The printer's body, in the palette's nearest colour.
    rgb_color body = system_colors()->color_list[index_for_color(80, 80, 88)];
    EXPECT_EQ(shelf_pixel(6, 8), std::tuple(int(body.red), int(body.green), int(body.blue)));
    EXPECT_EQ(shelf_pixel(0, 0), std::tuple(210, 210, 210));   // transparent: the shelf
    YPoint middle = at + YPoint(8, 8);

    // A left click opens nothing.
    ASSERT_EQ(fControl.Click(middle), Y_OK);
    snooze(500000);
    EXPECT_FALSE(HasWindow("menu"));
    auto choose = [&](const std::string& label) {
        ASSERT_EQ(fControl.Click(middle, Y_SECONDARY_MOUSE_BUTTON), Y_OK);
        WindowInfo menu;
        ASSERT_EQ(fControl.WaitForWindow("menu", kWait, &menu), Y_OK);
        std::vector<ViewInfo> views;
        ASSERT_EQ(fControl.ListViews(menu, &views), Y_OK);
        std::vector<std::string> labels;
        const MenuItemInfo* chosen = nullptr;
        for (const ViewInfo& v : views)
            for (const MenuItemInfo& item : v.items) {
                labels.push_back(item.separator ? "-" : item.label);
                if (item.label == label)
                    chosen = &item;
            }
        EXPECT_EQ(labels, (std::vector<std::string> {"Abort print job", "-", "Show Monitor\xE2\x80\xA6", "-",
                              "Printer folder\xE2\x80\xA6"}));
        ASSERT_NE(chosen, nullptr) << label;
        ASSERT_EQ(fControl.Click(YPoint(menu.frame.left + (chosen->frame.left + chosen->frame.right) / 2,
                      menu.frame.top + (chosen->frame.top + chosen->frame.bottom) / 2)),
            Y_OK);
    };
    choose("Abort print job");
    // The driver took the cancel: its next row stops the job.
    EXPECT_TRUE(wait_until([&] { return !driver->KeepGoing(); }, kWait));
    // Hidden, the monitor comes back from the menu.
    ASSERT_TRUE(monitor->Lock());
    monitor->Minimize(true);
    monitor->Unlock();
    EXPECT_TRUE(wait_until([&] { return !HasWindow("Printing"); }, kWait));
    choose("Show Monitor\xE2\x80\xA6");
    EXPECT_TRUE(wait_until([&] { return HasWindow("Printing"); }, kWait));

    // The monitor closed: the replicant leaves the shelf at its next pulse.
    WindowInfo window;
    ASSERT_EQ(fControl.WaitForWindow("Printing", kWait, &window), Y_OK);
    ASSERT_EQ(fControl.Close(window), Y_OK);
    EXPECT_TRUE(wait_until([&] { return !FindView(bar, "Epson Status", &replicant); }, kWait));
    if (driver->Lock())
        driver->Quit();
}

class InkaraMonitorGolden : public InkaraMonitor, public ::testing::WithParamInterface<const char*> {
protected:
    const char* Screen() const override { return GetParam(); }
};

TEST_P(InkaraMonitorGolden, Window)
{
    auto* monitor = new WMonitor;
    WindowInfo window;
    ASSERT_EQ(fControl.WaitForWindow("Printing", kWait, &window), Y_OK);
    ASSERT_TRUE(monitor->Lock());
    monitor->SetPulseRate(0);   // no more pulses: the picture holds still
    monitor->Unlock();
    Send(monitor, 'REMA', 10, 4);
    Send(monitor, 'PAGE', 5, 3);
    Send(monitor, 'COPY', 2, 1);
    Send(monitor, 'PROG', 4, 1);
    TimeAt(monitor, 1075, "01:15");
    expect_window_golden(fControl, window.id, GetParam(), "inkara_monitor");
    ASSERT_TRUE(monitor->Lock());
    monitor->Quit();
}

INSTANTIATE_TEST_SUITE_P(InkaraDepths, InkaraMonitorGolden, ::testing::Values("640x480", "640x480x8"),
    [](const auto& info) { return std::string(info.index == 0 ? "At32Bits" : "At8Bits"); });

}   // namespace
