/*
 * Follows a print job in a window fed by messages that bring page, copy and progress counts. The
 * page progress view turns its pulse into 'TIME' messages, on which the window works out the
 * elapsed and remaining time, the bar and the icon's next frame. The window's constructor also
 * sends the task bar an archived view; the copy living there passes its menu codes back by
 * messenger, and the window answers them, an abort going on to the driver as 'CNCL'. When that
 * messenger goes dead, the copy asks the task bar to remove it.
 */
#include "Monitor.h"

#include "Bitmap.h"
#include "MenuItem.h"
#include "PopUpMenu.h"
#include "Resources.h"
#include "Screen.h"
#include "StatusBar.h"
#include "YMessage.h"
#include "YRoster.h"
#include "Entry.h"

#include <ground/FindDirectory.h>
#include <ground/Kernel.h>

#include <cstdio>
#include <cstring>

namespace {

const char* const kDriverSignature = "application/x-qv-epson";
const char* const kTaskBarSignature = "application/x-vnd.Yeb-DKRL";
const char* const kReplicantName = "Epson Status";

uint32 system_seconds()
{
    return uint32(system_time() / 1000000);
}

}   // namespace

namespace inkara {

// The constructor already reads it for the start time, so another clock must be in place before a
// monitor is made.
uint32 (*WMonitor::sNow)() = system_seconds;

// Minutes run on past the hour: 3725 seconds give "62:05".
std::string minutes_seconds(uint32 seconds)
{
    char text[32];
    snprintf(text, sizeof(text), "%02u:%02u", seconds / 60, seconds % 60);
    return text;
}

// ---- page progress

VPageProgress::VPageProgress() : YView(YRect(0, 0, 0, 0), nullptr, 0, 0x31000000) {}

VPageProgress::~VPageProgress() = default;

void VPageProgress::Set(uint32 total, uint32 current)
{
    if (total != fTotal) {
        fTotal = total;
        fCurrent = current;
        Invalidate();
        return;
    }
    fTotal = total;
    fCurrent = current;
    // Draws outside an update, so the caller must hold the window's lock, as the 'PROG' branch
    // does.
    Draw(Bounds());
    Flush();
}

void VPageProgress::Draw(YRect)
{
    // Also keeps a total of 0 from the divisions below, and fTotal - fCurrent - 1 from wrapping
    // under 0.
    if (fCurrent >= fTotal)
        return;
    YRect b = Bounds();
    SetHighColor(0, 0, 0, 255);
    StrokeRect(b);
    b.InsetBy(2, 2);
    const float h = b.bottom - b.top;
    // With a total of 4, a current of 1 and h = 80, the dark part is 20 high, the grey band 20 and
    // the white rest 2 * 80 / 4 = 40.
    const float done = b.top + float(fCurrent) * h / float(fTotal);
    const float band = h / float(fTotal);
    SetHighColor(0, 0, 100, 255);
    FillRect(YRect(b.left, b.top, b.right, done));
    SetHighColor(200, 200, 200, 255);
    FillRect(YRect(b.left, done, b.right, done + band));
    SetHighColor(255, 255, 255, 255);
    FillRect(YRect(b.left, done + band, b.right, done + band + float(fTotal - fCurrent - 1) * h / float(fTotal)));
}

void VPageProgress::Pulse()
{
    if (Window() != nullptr && Window()->Lock()) {
        Window()->PostMessage('TIME');
        Window()->Unlock();
    }
}

// ---- the monitor window

WMonitor::WMonitor() : XIEWindow("w:monitor"), fStartTime(sNow())
{
    SetFlags(Flags() | Y_NOT_ANCHORED_ON_ACTIVATE);
    YRect bounds = Bounds().InsetByCopy(-4, -4);
    YRect screen = YScreen().Frame();
    // bounds is the window grown by 4 on each side. On a screen ending at 1023 by 767, a window
    // whose own bounds end at 299 by 199 goes to 1023 - 303 = 720 and 767 - 203 - 24 = 540.
    fHome = YPoint(screen.right - bounds.right, screen.bottom - bounds.bottom - 24);
    MoveTo(fHome);
    fPageProgress = new VPageProgress;
    // Not taken into the window, the view is still ours to delete; the null pointer makes 'PROG'
    // pass it over.
    if (ReplaceView("v:preview", fPageProgress) != 0) {
        delete fPageProgress;
        fPageProgress = nullptr;
    }
    SetBitmap("v:icn_status", "bmp16000");
    SetText("sv:ellapsed", "00:00");
    SetText("sv:remaining", "00:00");
    SetText("sv:page", "0/0");
    SetText("sv:copies", "0/0");
    SetPulseRate(500000);
    if (Lock()) {
        if (auto* bar = dynamic_cast<YStatusBar*>(FindView("sb:pourcent")))
            bar->Reset();
        Unlock();
    }
    Show();
    // Just a source for the archive: the task bar builds its own view from it, so this one may go
    // when the constructor ends.
    DKRLView replicant;
    replicant.InstallReplicant(YMessenger(this));
}

WMonitor::~WMonitor() = default;

bool WMonitor::QuitRequested()
{
    return XIEWindow::QuitRequested();
}

void WMonitor::WindowActivated(bool active)
{
    XIEWindow::WindowActivated(active);
}

void WMonitor::Minimize(bool minimize)
{
    if (minimize) {
        if (!IsHidden())
            Hide();
    } else if (IsHidden()) {
        Show();
    }
}

void WMonitor::Zoom(YPoint, float, float)
{
    MoveTo(fHome);
}

void WMonitor::UpdateTimes()
{
    const uint32 elapsed = sNow() - fStartTime;
    SetText("sv:ellapsed", minutes_seconds(elapsed).c_str());
    // A current of 0 allows no estimate, and the last one stays on show.
    if (fRemainingCurrent != 0) {
        // Scales the elapsed time to the whole job: 30 seconds at 25 of 100 make 120 in all, so 90
        // remain and show as "01:30". The 64-bit product cannot overflow.
        const uint32 remaining = uint32(uint64(elapsed) * fRemainingTotal / fRemainingCurrent) - elapsed;
        SetText("sv:remaining", minutes_seconds(remaining).c_str());
        if (Lock()) {
            if (auto* bar = dynamic_cast<YStatusBar*>(FindView("sb:pourcent"))) {
                const float percent = float(uint64(fRemainingCurrent) * 100 / fRemainingTotal);
                // Update adds to the bar's value, so it gets the difference.
                bar->Update(percent - bar->CurrentValue());
            }
            Unlock();
        }
    }
    if (fAnimating) {
        char name[16];
        snprintf(name, sizeof(name), "bmp%d", int(16002 + fFrame));
        SetBitmap("v:icn_status", name);
        fFrame = (fFrame + 1) % 5;
    }
}

void WMonitor::MessageReceived(YMessage* message)
{
    int32 total = 0, current = 0;
    message->FindInt32("total", &total);
    message->FindInt32("current", &current);
    char text[32];
    switch (message->what) {
        case 'INIT':
            message->FindMessenger("driver_port", &fDriver);
            break;
        case 'PAGE':
            snprintf(text, sizeof(text), "%u/%u", uint32(current), uint32(total));
            SetText("sv:page", text);
            break;
        case 'COPY':
            snprintf(text, sizeof(text), "%u/%u", uint32(current), uint32(total));
            SetText("sv:copies", text);
            break;
        case 'REMA':
            fRemainingTotal = uint32(total);
            fRemainingCurrent = uint32(current);
            break;
        case 'PROG':
            if (Lock()) {
                if (fPageProgress != nullptr)
                    fPageProgress->Set(uint32(total), uint32(current));
                Unlock();
            }
            fAnimating = true;
            break;
        case 'TIME':
            UpdateTimes();
            break;
        case 19:
            // Until 'INIT' has brought the driver's messenger, an abort has nowhere to go.
            if (fDriver.IsValid())
                fDriver.SendMessage('CNCL');
            break;
        case 'moni':
            if (IsHidden())
                Show();
            else
                Activate();
            break;
        case 'prts': {
            // The file manager opens the printers folder.
            std::string folder;
            entry_ref ref;
            if (find_directory(Y_COMMON_SETTINGS_DIRECTORY, &folder, false) == Y_OK
                && get_ref_for_path((folder + "/printers").c_str(), &ref) == Y_OK) {
                YMessage refs(Y_REFS_RECEIVED);
                refs.AddRef("refs", &ref);
                yeb_roster->Launch("application/x-vnd.Yeb-NAVR", &refs);
            }
            break;
        }
        default:
            XIEWindow::MessageReceived(message);
    }
}

}   // namespace inkara

// ---- the status replicant

DKRLView::DKRLView() : YView(YRect(0, 0, 15, 15), kReplicantName, 0x1212, 0x30000000) {}

DKRLView::DKRLView(YMessage* archive) : YView(archive)
{
    archive->FindMessenger("messenger", &fMonitor);
}

DKRLView::~DKRLView()
{
    delete fIcon;
    delete fMenu;
}

YArchivable* DKRLView::Instantiate(YMessage* archive)
{
    if (!validate_instantiation(archive, "DKRLView"))
        return nullptr;
    return new DKRLView(archive);
}

status_t DKRLView::Archive(YMessage* into, bool deep) const
{
    status_t status = YView::Archive(into, deep);
    // Tells the shelf which binary to load to find Instantiate.
    if (status == Y_OK)
        into->AddString("add_on", kDriverSignature);
    return status;
}

void DKRLView::InstallReplicant(YMessenger monitor)
{
    YMessage archive('ARCV');
    if (Archive(&archive, true) != Y_OK)
        return;
    // Added here because Archive knows nothing of the monitor; the archive constructor reads it
    // back under the same name.
    archive.AddMessenger("messenger", monitor);
    YMessenger taskBar(kTaskBarSignature);
    YMessage reply;
    taskBar.SendMessage(&archive, &reply);
}

void DKRLView::AttachedToWindow()
{
    if (Parent() != nullptr)
        SetViewColor(Parent()->ViewColor());
    SetDrawingMode(Y_OP_OVER);
    YResources resources;
    size_t size = 0;
    const void* data = nullptr;
    // The view runs inside the task bar, so the icon is looked up in the library that holds this
    // function, not in the running program.
    if (resources.SetToImage(reinterpret_cast<const void*>(&DKRLView::Instantiate)) == Y_OK)
        data = resources.LoadResource('MICN', "icn:printer_small", &size);
    // 256 bytes are 16 rows of 16 one-byte pixels. Rows are copied singly because the bitmap's own
    // rows may be longer than 16 bytes.
    if (data != nullptr && size == 256) {
        delete fIcon;
        fIcon = new YBitmap(YRect(0, 0, 15, 15), Y_CMAP8);
        for (int32 y = 0; y < 16; y++)
            memcpy(fIcon->RowAt(y), static_cast<const uint8*>(data) + y * 16, 16);
    }
    delete fMenu;
    fMenu = new YPopUpMenu("menu", false, false);
    auto add = [this](const char* label, uint32 code) {
        auto* item = new YMenuItem(label, new YMessage(code));
        // Aimed at this view, since the window around it belongs to the task bar.
        item->SetTarget(this);
        fMenu->AddItem(item);
    };
    add("Abort print job", 19);
    fMenu->AddSeparatorItem();
    add("Show Monitor\xE2\x80\xA6", 'moni');
    fMenu->AddSeparatorItem();
    add("Printer folder\xE2\x80\xA6", 'prts');
    // At rate 0 Pulse would never come and the icon would outlive the monitor; a rate the host has
    // set is left alone.
    if (Window() != nullptr && Window()->PulseRate() == 0)
        Window()->SetPulseRate(500000);
}

void DKRLView::Draw(YRect)
{
    if (fIcon != nullptr)
        DrawBitmap(fIcon, YPoint(0, 0));
}

void DKRLView::MouseDown(YPoint where)
{
    int32 buttons = 0;
    if (Window() != nullptr && Window()->CurrentMessage() != nullptr)
        Window()->CurrentMessage()->FindInt32("buttons", &buttons);
    if (!(buttons & Y_SECONDARY_MOUSE_BUTTON) || fMenu == nullptr)
        return;
    YPoint screen = ConvertToScreen(where);
    screen.x -= 4;
    screen.y -= 4;
    fMenu->Go(screen, true, true, true);
}

void DKRLView::MessageReceived(YMessage* message)
{
    switch (message->what) {
        case 19:
        case 'moni':
        case 'prts':
            fMonitor.SendMessage(message->what);
            break;
        default:
            YView::MessageReceived(message);
    }
}

// Once the monitor is gone, asks the task bar to delete this replicant. The specifiers are
// resolved from the last added back to the first: window 0, its view "Status", the shelf, then the
// replicant by name, so their order must stay.
void DKRLView::Pulse()
{
    if (fMonitor.IsValid())
        return;
    YMessage remove(Y_DELETE_PROPERTY);
    auto specifier = [&remove](const char* property, const char* name, int32 index) {
        YMessage s(name != nullptr ? 'snam' : 'sidx');
        s.AddString("property", property);
        if (name != nullptr)
            s.AddString("name", name);
        else if (index >= 0)
            s.AddInt32("index", index);
        remove.AddMessage("specifiers", &s);
    };
    specifier("Replicant", kReplicantName, -1);
    specifier("Shelf", nullptr, -1);
    specifier("View", "Status", -1);
    specifier("Window", nullptr, 0);
    YMessenger(kTaskBarSignature).SendMessage(&remove);
}
