/*
 * Builds the drive menus and the pop-up menu once at startup, then opens player windows that share
 * them through cd_popup_menu and cd_device_menu. Menu choices reach the application as messages:
 * one kind opens a window on the drive at the message's index, the other switches the player of
 * fCurrent, which windows update as they activate and go away. window_count ties the windows
 * together: it staggers new ones, and the last to close saves its corner and posts the quit
 * request.
 */
#include "Tunedeck.h"

#include "Alert.h"
#include "Menu.h"
#include "MenuItem.h"
#include "PopUpMenu.h"
#include "Screen.h"
#include "YMessage.h"
#include "ground/FindDirectory.h"

#include <atomic>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace {

const char kSignature[] = "application/x-vnd.Yeb-CDR!";
const YRect kFrame(82, 25, 178, 225);
std::atomic<int16> window_count {0};

// Returns an empty string when the folder can't be found; both callers check for that before
// opening the file.
std::string settings_path(bool create)
{
    std::string folder;
    if (find_directory(directory_which(3006), &folder, create) != Y_OK)
        return "";
    return folder + "/Tunedeck_data";
}

// The saved left-top corner, when "Tunedeck_data" can be read.
bool saved_point(YPoint* point)
{
    const std::string path = settings_path(false);
    const int fd = path.empty() ? -1 : open(path.c_str(), O_RDONLY);
    if (fd < 0)
        return false;
    float xy[2] = {0, 0};
    // A file shorter than the two floats, 8 bytes, counts as no saved point, and *point stays
    // untouched.
    const bool ok = read(fd, xy, sizeof(xy)) == ssize_t(sizeof(xy));
    close(fd);
    if (ok)
        *point = YPoint(xy[0], xy[1]);
    return ok;
}

TCDApplication* the_app()
{
    return static_cast<TCDApplication*>(yeb_app);
}

}   // namespace

TCDApplication::TCDApplication() : YApplication(kSignature)
{
    fNewPlayer = new YMenu("New Player", Y_ITEMS_IN_COLUMN);
    fDevice = new YMenu("Device", Y_ITEMS_IN_COLUMN);
    fDevice->SetRadioMode(true);
    int32 count = 0;
    FindCDDrives("/dev/disk", fNewPlayer, fDevice, &count);
    if (count == 0) {
        auto* alert = new YAlert("",
            "There is no CD-ROM drive connected or \t\t\t\t\t\t\t\t  the drivers for the CD-ROM drive are "
            "\t\t\t\t\t\t\t\t  not installed.",
            "Continue", "Quit", nullptr, Y_WIDTH_AS_USUAL, Y_EVEN_SPACING, Y_INFO_ALERT);
        // Go waits for the answer and returns the button's index, 0 for Continue and 1 for Quit.
        // On Quit the menus have not joined fPopUp yet, so they are deleted here.
        if (alert->Go() == 1) {
            delete fNewPlayer;
            delete fDevice;
            fNewPlayer = fDevice = nullptr;
            PostMessage(Y_QUIT_REQUESTED);
            return;
        }
        for (YMenu* menu : {fNewPlayer, fDevice}) {
            auto* none = new YMenuItem("None", new YMessage(kNoneItem));
            none->SetEnabled(false);
            menu->AddItem(none);
        }
    }
    fPopUp = new YPopUpMenu("Tunedeck", false, false, Y_ITEMS_IN_COLUMN);
    fPopUp->AddItem(new YMenuItem("About Tunedeck...", new YMessage(Y_ABOUT_REQUESTED)));
    fPopUp->AddSeparatorItem();
    fPopUp->AddItem(fNewPlayer);
    fPopUp->AddItem(fDevice);
    fPopUp->AddSeparatorItem();
    fPopUp->AddItem(new YMenuItem("Quit Tunedeck", new YMessage(Y_QUIT_REQUESTED), 'Q'));
    fPopUp->SetTargetForItems(this);
    fNewPlayer->SetTargetForItems(this);
    fDevice->SetTargetForItems(this);
    cd_popup_menu = fPopUp;
    cd_device_menu = fDevice;

    YRect frame = kFrame;
    YPoint point(0, 0);
    // A point off the screen, such as (5000, -700), or one holding a NaN fails Contains, so the
    // frame keeps its default corner.
    if (saved_point(&point) && YScreen().Frame().Contains(point))
        frame.OffsetTo(point);
    cd_sem = create_sem(1, "cd_sem");
    (new TCDWindow(frame, "Tunedeck", count > 0 ? 0 : -1))->Show();
}

TCDApplication::~TCDApplication()
{
    cd_popup_menu = nullptr;
    cd_device_menu = nullptr;
    delete fPopUp;
    if (cd_sem >= 0)
        delete_sem(cd_sem);
    cd_sem = -1;
}

// Windows call this while the application may be handling a message, so the lock guards fCurrent.
void TCDApplication::SetCurrentWindow(TCDWindow* window)
{
    Lock();
    fCurrent = window;
    Unlock();
}

void TCDApplication::MessageReceived(YMessage* message)
{
    int32 index = -1;
    message->FindInt32("index", &index);
    if (message->what == kNewPlayerItem) {
        YRect frame = kFrame;
        YPoint point(0, 0);
        if (saved_point(&point)) {
            // The window about to be made is not counted yet: with one open and (200, 100) saved,
            // the new one opens at (210, 110).
            point.x += 10 * window_count;
            point.y += 10 * window_count;
            if (YScreen().Frame().Contains(point))
                frame.OffsetTo(point);
        }
        auto* window = new TCDWindow(frame, "Tunedeck", index);
        fCurrent = window;
        window->Show();
    } else if (message->what == kDeviceItem && fCurrent != nullptr) {
        TCDWindow* window = fCurrent;
        if (window->Lock()) {
            window->Player()->SetDevice(index);
            window->Unlock();
        }
    }
}

void TCDApplication::AboutRequested()
{
    (new YAlert("", "Tunedeck, the audio CD player.", "Big Deal"))->Go(nullptr);
}

// ---- window

TCDWindow::TCDWindow(YRect frame, const char* title, int32 driveIndex)
    : YWindow(frame, title, Y_TITLED_WINDOW, Y_NOT_RESIZABLE | Y_NOT_ZOOMABLE, Y_CURRENT_WORKSPACE)
{
    window_count++;
    fPlayer = new TCDView(YRect(0, 0, 96, 200), "CDView", driveIndex);
    // The slider goes in first; it lies inside the player's area, so the
    // player is placed below it among the children and the slider stays
    // visible above it.
    auto* slider = new TSliderView(YRect(11, 176, 85, 191), "SliderView", fPlayer);
    AddChild(slider);
    AddChild(fPlayer, slider);
    SetPulseRate(500000);
}

TCDWindow::~TCDWindow()
{
    window_count--;
    if (yeb_app != nullptr)
        the_app()->SetCurrentWindow(nullptr);
}

void TCDWindow::MessageReceived(YMessage*) {}

bool TCDWindow::QuitRequested()
{
    // This window is still counted, since the count drops in the destructor, so 1 means it is the
    // last.
    if (window_count == 1) {
        const YPoint corner = Frame().LeftTop();
        const std::string path = settings_path(true);
        const int fd = path.empty() ? -1 : open(path.c_str(), O_RDWR | O_CREAT, 0644);
        if (fd >= 0) {
            const float xy[2] = {corner.x, corner.y};
            // Overwrites the first 8 bytes, the only ones saved_point reads, so a longer old file
            // needs no truncating. A failed write is reported and the quit goes on.
            if (pwrite(fd, xy, sizeof(xy), 0) != ssize_t(sizeof(xy)))
                fprintf(stderr, "Tunedeck: could not save the window position\n");
            close(fd);
        }
        yeb_app->PostMessage(Y_QUIT_REQUESTED);
    }
    return true;
}

void TCDWindow::WindowActivated(bool active)
{
    if (!active)
        return;
    the_app()->SetCurrentWindow(this);
    YMenu* device = the_app()->DeviceMenu();
    // A player opened without a drive has index -1, which matches no item, so nothing is marked.
    // Radio mode unmarks the previously marked drive.
    if (device != nullptr && device->ItemAt(fPlayer->DriveIndex()) != nullptr)
        device->ItemAt(fPlayer->DriveIndex())->SetMarked(true);
}
