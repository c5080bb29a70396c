/*
 * Builds the window around the clock and the time zone view, and handles the choice between GMT
 * and local time for the hardware clock. A choice first ends any edit in the focused view, then
 * saves the mode, tells the kernel, and resets the process's TZ so the clock view shows the right
 * zone. The mode file is read and written by two free functions that also work without a window.
 * On quitting, the window's position is saved and pending edits are applied.
 */
#include "TWindow.h"

#include "MClockView.h"
#include "TimeRules.h"
#include "TimezoneView.h"

#include "AppDefs.h"
#include "Box.h"
#include "Font.h"
#include "RadioButton.h"
#include "StringView.h"
#include "YApplication.h"
#include "YMessage.h"
#include "ground/FindDirectory.h"
#include "ground/SaveFile.h"
#include "ground/Kernel.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>

using namespace timeprefs;

namespace {

enum : uint32 { kGMT = 'gmt ', kLocal = 'locl' };

std::string RtcPath()
{
    std::string folder;
    // An empty path means the settings folder wasn't found, and both callers check for it.
    if (find_directory(Y_COMMON_SETTINGS_DIRECTORY, &folder, true) != Y_OK)
        return std::string();
    return folder + "/RTC_time_settings";
}

// putenv keeps a pointer to this buffer instead of copying it, so it must outlive the call that
// fills it. It holds "TZ=" and the longest name that fits in the 1024-byte zone buffer.
char sTZ[1100];

}   // namespace

void write_rtc_mode(bool local)
{
    // The kernel is told only after the file has been saved, so a failed save leaves both on the
    // old mode. The last argument is true for GMT.
    std::string path = RtcPath();
    // Whole or not at all: a save cut short keeps the old mode.
    if (path.empty() || save_file_whole(path, std::string_view(rtc_mode_text(local), 6)) != Y_OK)
        return;
    _kset_tzfilename_(nullptr, 0, !local);
}

bool read_rtc_mode()
{
    std::string path = RtcPath();
    int fd = path.empty() ? -1 : open(path.c_str(), O_RDONLY);
    // If the file can't be opened, the mode becomes local and an attempt is made to write that
    // down; the answer is local even if the write fails.
    if (fd < 0) {
        write_rtc_mode(true);
        return true;
    }
    char byte = 0;
    ssize_t got = read(fd, &byte, 1);
    close(fd);
    // Only the first byte matters. A failed read or an empty file becomes an empty string, which
    // counts as local.
    return rtc_mode_is_local(got == 1 ? std::string(1, byte) : std::string());
}

ClockPanel::ClockPanel(YRect frame)
{
    // The panel only points to the view. TWindow adds it to the background box, and deleting the
    // panel doesn't delete it.
    clock = new MClockView(frame, "View1");
    if (yeb_app != nullptr)
        yeb_app->SetPulseRate(500000);
}

void ClockPanel::ApplyPending()
{
    // The time is committed first, so the date is then applied to a clock that already has the new
    // time.
    if (clock->TimeEditInProgress())
        clock->CommitTime();
    if (clock->DateEditInProgress())
        clock->CommitDate();
}

TWindow::TWindow(YRect frame) : YWindow(frame, "Time", Y_TITLED_WINDOW, Y_NOT_RESIZABLE | Y_NOT_ZOOMABLE)
{
    fBackground = new YBox(Bounds().InsetByCopy(-1, -1), "", Y_FOLLOW_ALL_SIDES,
        Y_WILL_DRAW | Y_FRAME_EVENTS | Y_NAVIGABLE_JUMP, Y_FANCY_BORDER);
    AddChild(fBackground);
    fPanel = new ClockPanel(YRect(2, 2, 147, 210));
    fBackground->AddChild(fPanel->clock);
    auto* caption = new YStringView(YRect(10, 15, 140, 30), "", "The local time is");
    caption->SetAlignment(Y_ALIGN_CENTER);
    caption->SetFontSize(10);
    fBackground->AddChild(caption);
    fBackground->AddChild(new YBox(YRect(150, 15, 151, 203), nullptr, Y_FOLLOW_LEFT | Y_FOLLOW_TOP, Y_WILL_DRAW,
        Y_FANCY_BORDER));
    fZones = new TimezoneView(YRect(150, 3, 398, 213));
    fBackground->AddChild(fZones);
    fBackground->AddChild(new YBox(YRect(10, 218, 390, 219), nullptr, Y_FOLLOW_LEFT | Y_FOLLOW_TOP, Y_WILL_DRAW,
        Y_FANCY_BORDER));
    // Wide enough for the caption in its own size (the radio buttons follow it).
    YFont captionFont(yeb_plain_font);
    captionFont.SetSize(12);
    // The positions from here on build on measured text widths, so a wider font pushes the radio
    // buttons to the right instead of overlapping them.
    float captionRight = 57 + captionFont.StringWidth("Internal clock stores");
    auto* mode = new YStringView(YRect(57, 235, captionRight, 249), "text", "Internal clock stores", Y_FOLLOW_ALL_SIDES);
    mode->SetAlignment(Y_ALIGN_RIGHT);
    mode->SetFontSize(12);
    fBackground->AddChild(mode);
    float gmtLeft = captionRight + 25;
    // The buttons' labels are measured in the size they are drawn in.
    float gmtRight = gmtLeft + captionFont.StringWidth("GMT") + 25;
    fGMT = new YRadioButton(YRect(gmtLeft, 230, gmtRight, 249), "gmt", "GMT", new YMessage(kGMT));
    fGMT->SetFontSize(12);
    fBackground->AddChild(fGMT);
    float localLeft = gmtRight + 10;
    fLocalTime = new YRadioButton(YRect(localLeft, 230, localLeft + captionFont.StringWidth("Local time") + 25, 249),
        "local", "Local time", new YMessage(kLocal));
    fLocalTime->SetFontSize(12);
    fBackground->AddChild(fLocalTime);
}

TWindow::~TWindow()
{
    delete fPanel;
}

void TWindow::SetClockMode(bool local)
{
    // The lock lets other threads call this. It only updates the buttons and the flag; the mode
    // file and the kernel are left alone.
    if (!Lock())
        return;
    fLocal = local;
    fGMT->SetValue(local ? 0 : 1);
    fLocalTime->SetValue(local ? 1 : 0);
    Unlock();
}

void TWindow::MessageReceived(YMessage* message)
{
    if (message->what == kGMT || message->what == kLocal) {
        bool local = message->what == kLocal;
        fLocal = local;
        YView* focus = CurrentFocus();
        // Taking the focus away makes the clock view commit its edits, which has to happen while
        // the old zone is still in force: mktime would read the same hour differently after tzset.
        if (focus != nullptr && focus != fGMT && focus != fLocalTime)
            focus->MakeFocus(false);
        write_rtc_mode(local);
        // This machine's clock keeps GMT in either mode, so a blank or empty
        // TZ would show GMT as the local time: the clock shows the zone
        // previewed in GMT mode, else the system's zone.
        char zone[1024] = "";
        bool gmt = false;
        if (!local && gRememberedZone[0] != '\0')
            snprintf(zone, sizeof(zone), "%s", gRememberedZone);
        else if (_kget_tzfilename_(zone, sizeof(zone), &gmt) != Y_OK)
            zone[0] = '\0';
        if (zone[0] != '\0')
            snprintf(sTZ, sizeof(sTZ), "TZ=%s", zone);
        else if (local)
            snprintf(sTZ, sizeof(sTZ), "TZ=  ");
        else
            snprintf(sTZ, sizeof(sTZ), "TZ=");
        // tzset makes the C library read the new TZ, and the posted pulse asks for a redraw
        // without waiting for the next regular one.
        putenv(sTZ);
        tzset();
        PostMessage(Y_PULSE);
        return;
    }
    // Messages other than the two mode choices go to the zone view first and then to the base
    // class as well.
    fZones->MessageReceived(message);
    YWindow::MessageReceived(message);
}

void TWindow::WindowActivated(bool active)
{
    fPanel->clock->SetWindowActive(active);
    // The first call only stores the active state, and later ones redraw to show or hide the
    // selection.
    if (fPanel->firstActivation == 0)
        fPanel->clock->RedrawSelection();
    fPanel->firstActivation = 0;
}

bool TWindow::QuitRequested()
{
    std::string folder;
    // If the folder isn't found or the save fails, only the position is lost; pending edits are
    // still applied and the application is still asked to quit.
    if (find_directory(Y_USER_SETTINGS_DIRECTORY, &folder, true) == Y_OK) {
        // Whole or not at all: a quit cut short keeps the old place.
        float corner[2] = {Frame().left, Frame().top};
        save_file_whole(folder + "/Time_settings", std::string_view(reinterpret_cast<char*>(corner), sizeof(corner)),
            0777);
    }
    fPanel->ApplyPending();
    yeb_app->PostMessage(Y_QUIT_REQUESTED);
    return true;
}
