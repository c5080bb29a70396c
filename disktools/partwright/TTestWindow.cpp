/*
 * Reads a device from first block to last on a worker thread while the window's own thread stays
 * free for the Stop button. The constructor opens the device, shows the window and posts the
 * message that starts the thread. However the test ends, the thread only posts M_STOP_TEST, the
 * message the button also sends, so waiting for the thread, closing the device and quitting happen
 * in one place, on the window's thread.
 */
#include "TTestWindow.h"

#include "PartwrightDefs.h"

#include "Alert.h"
#include "Box.h"
#include "Button.h"
#include "Font.h"
#include "Screen.h"
#include "StatusBar.h"
#include "StringView.h"
#include "YMessage.h"

#include <DriveSetup.h>
#include <ground/FileCalls.h>
#include <ground/Kernel.h>

#include <cstdio>
#include <vector>

namespace {

const int32 kGroup = 128;

// Starts the test thread once the window is shown.
constexpr uint32 kStartTest = 'Stst';

}   // namespace

TTestWindow::TTestWindow(const char* devicePath)
    : YWindow(YRect(0, 0, 2, 2), "test", Y_MODAL_WINDOW, Y_NOT_CLOSABLE | Y_NOT_RESIZABLE)
{
    snprintf(fPath, sizeof(fPath), "%s", devicePath);
    fDevice = sys_open(devicePath, O_RDONLY);
    YRect screen = YScreen(this).Frame();
    ResizeTo(250, 100);
    MoveTo(screen.left + (screen.Width() - 250) / 2, screen.top + (screen.Height() - 100) / 3);

    YRect bounds = Bounds();
    bounds.InsetBy(-1, -1);
    auto* box = new YBox(bounds, "", Y_FOLLOW_ALL_SIDES, Y_WILL_DRAW, Y_FANCY_BORDER);
    AddChild(box);
    char title[256];
    snprintf(title, sizeof(title), "Surface testing: %s", devicePath);
    auto* label = new YStringView(YRect(4, 4, 246, 25), "", title, Y_FOLLOW_LEFT | Y_FOLLOW_TOP, Y_WILL_DRAW);
    YFont bold(*yeb_bold_font);
    bold.SetSize(11);
    label->SetFont(&bold, Y_FONT_ALL);
    box->AddChild(label);
    fBar = new YStatusBar(YRect(10, 30, 240, 50), "");
    fBar->SetMaxValue(1.0);
    box->AddChild(fBar);
    box->AddChild(new YButton(YRect(90, 70, 160, 90), "stop", "Stop", new YMessage(M_STOP_TEST),
        Y_FOLLOW_LEFT | Y_FOLLOW_TOP, Y_WILL_DRAW | Y_NAVIGABLE));

    Show();
    fStop = false;
    // The test starts from the window's own queue, behind its first show:
    // an alert of the test then opens over the window, not under it.
    PostMessage(kStartTest);
}

TTestWindow::~TTestWindow() = default;

void TTestWindow::MessageReceived(YMessage* message)
{
    if (message->what == kStartTest) {
        // The thread is handed the bare window pointer, which stays valid because the stop branch
        // below waits for the thread before it calls Quit.
        fThread = spawn_thread(SurfaceTestThread, "test", 15, this);
        resume_thread(fThread);
        return;
    }
    if (message->what != M_STOP_TEST)
        return;
    fStop = true;
    // The thread takes the window's lock to change the bar, so waiting for it with the lock held
    // would deadlock.
    Unlock();
    status_t result;
    if (fThread >= 0)
        wait_for_thread(fThread, &result);
    Lock();
    // Closed only after the wait, because the thread reads from this descriptor until it ends.
    if (fDevice >= 0)
        sys_close(fDevice);
    fDevice = -1;
    Quit();
}

int32 TTestWindow::SurfaceTestThread(void* data)
{
    static_cast<TTestWindow*>(data)->Test();
    return 0;
}

void TTestWindow::Test()
{
    device_geometry geometry {};
    // A failed open left its negative error code in fDevice, which becomes the status here, so one
    // check below covers both failures.
    status_t status = fDevice >= 0 ? sys_ioctl(fDevice, DISK_GET_GEOMETRY, &geometry, sizeof(geometry)) : fDevice;
    const uint32 blockSize = geometry.bytes_per_sector;
    // Counted in 64 bits: a large disk's block count passes 32 bits.
    const uint64 total = uint64(geometry.sectors_per_track) * geometry.cylinders * geometry.heads;
    if (status != Y_OK || blockSize == 0) {
        // Without a geometry there is no block size to test by.
        char text[400];
        snprintf(text, sizeof(text), "Could not read the geometry of %s.", fPath);
        (new YAlert("", text, "OK", nullptr, nullptr, Y_WIDTH_AS_USUAL, Y_INFO_ALERT))->Go();
        PostMessage(M_STOP_TEST);
        return;
    }
    std::vector<uint8> buffer(size_t(blockSize) * kGroup);
    char text[256];
    if (Lock()) {
        snprintf(text, sizeof(text), "%llu blocks", (unsigned long long)total);
        fBar->SetTrailingText(text);
        Unlock();
    }
    uint64 block = 0;
    bool errors = false;
    while (!fStop && block < total) {
        // The last group is cut to what remains: with 1000 blocks, the one starting at 896 reads
        // 104, not 128.
        const uint64 count = block + kGroup >= total ? total - block : kGroup;
        const size_t bytes = size_t(count * blockSize);
        if (Lock()) {
            snprintf(text, sizeof(text), "block %llu", (unsigned long long)block);
            fBar->SetText(text);
            Unlock();
        }
        // Each group from its own place, so a bad group is passed over.
        ssize_t got = sys_read_at(fDevice, off_t(block * blockSize), buffer.data(), bytes);
        // A short read counts as a failure too; it carries no error code of its own, so Y_IO_ERROR
        // is reported for it.
        if (got == ssize_t(bytes)) {
            if (Lock()) {
                // Passes this group's share, not the position: 128 of 1000 blocks is 0.128. The
                // loop runs only while block < total, so total is not zero here.
                fBar->Update(float(double(count) / double(total)));
                Unlock();
            }
        } else {
            errors = true;
            status_t error = got < 0 ? status_t(got) : Y_IO_ERROR;
            char message[400];
            // Names the group's first block, not the bad one: a fault at block 300 is reported as
            // 256.
            snprintf(message, sizeof(message), "Error reading block: %llu (%s [0x%x])\n", (unsigned long long)block,
                status_string(error), uint32(error));
            int32 answer = (new YAlert("", message, "Cancel", "Continue", nullptr, Y_WIDTH_AS_USUAL, Y_INFO_ALERT))->Go();
            if (answer == 0)
                break;
        }
        block += count;
    }
    (new YAlert("", errors ? "Surface test completed with errors." : "Surface test completed without any errors.", "OK",
         nullptr, nullptr, Y_WIDTH_AS_USUAL, Y_INFO_ALERT))
        ->Go();
    PostMessage(M_STOP_TEST);
}
