/*
 * Runs the program from start to quit. The constructor loads a window frame and the options from
 * the settings file; arguments, dropped files or the chooser then lead to probe windows, and the
 * close that leaves no window posts the quit request, on which both are written back. The chooser
 * never opens anything itself: it posts a device path or a request for the file panel, then
 * reports its own end from its destructor. fWindowCount and fChooser together decide when the
 * program is over. In the file, bytes 0 to 15 are the frame as four floats and the options record
 * starts at byte 16.
 */
#include "TDiskApp.h"

#include "TProbeWindow.h"

#include "Alert.h"
#include "Box.h"
#include "Button.h"
#include "Entry.h"
#include "FilePanel.h"
#include "Menu.h"
#include "MenuField.h"
#include "MenuItem.h"
#include "Path.h"
#include "PopUpMenu.h"
#include "RadioButton.h"
#include "Screen.h"
#include "StringView.h"
#include "YMessage.h"
#include "ground/FindDirectory.h"
#include "ground/SystemRoot.h"

#include <cmath>
#include <cstring>

using namespace byteview;

namespace {

const char* const kSignature = "application/x-vnd.Yeb-Byteview";
const char* const kSettingsName = "Byteview_data";
const uint32 kDeviceRadio = 128, kFileRadio = 129, kOK = 130, kCancel = 131;

// The options the file holds, over `settings`: a short file fills only the
// fields it covers, and a value no window sets reads as the default.
probe_settings ReadSettings(YFile* file, probe_settings settings)
{
    uint8 record[sizeof(probe_settings)];
    ssize_t got = file->ReadAt(16, record, sizeof record);
    // A file with nothing at byte 16, such as one just created, or a failed read leaves the
    // caller's values as they came.
    if (got <= 0)
        return settings;
    memcpy(&settings, record, size_t(got));
    // Only 10 and 16 pass; a stored 8 becomes 16.
    if (settings.base != 10 && settings.base != 16)
        settings.base = 16;
    // Zero is let through: 0 to 200 stay as stored, while -1 or 201 becomes 10.
    if (settings.font_size < 0 || settings.font_size > 200)
        settings.font_size = 10;
    return settings;
}

}   // namespace

TDiskApp::TDiskApp() : YApplication(kSignature)
{
    std::string folder;
    // Without the folder fSettingsFile stays null, and QuitRequested then saves nothing.
    if (find_directory(Y_USER_SETTINGS_DIRECTORY, &folder, true) != Y_OK)
        return;
    const std::string path = folder + "/" + kSettingsName;
    YEntry entry(path.c_str());
    // On a first run the file is created empty and kept open for the save at quit. There is
    // nothing to read, so the options and the frame keep their initial values.
    if (!entry.Exists()) {
        auto file = std::make_unique<YFile>(path.c_str(), Y_READ_WRITE | Y_CREATE_FILE);
        if (file->InitCheck() == Y_OK)
            fSettingsFile = std::move(file);
        return;
    }
    auto file = std::make_unique<YFile>(path.c_str(), Y_READ_WRITE);
    if (file->InitCheck() != Y_OK)
        return;
    float frame[4] = {0, 0, 0, 0};
    ssize_t got = file->ReadAt(0, frame, sizeof frame);
    // The frame is taken whole or not at all: fewer than 16 bytes leave fSavedFrame with no size,
    // which NewProbeWindow treats as not saved.
    if (got == ssize_t(sizeof frame))
        fSavedFrame.Set(frame[0], frame[1], frame[2], frame[3]);
    fSettings = ReadSettings(file.get(), fSettings);
    // QuitRequested compares against this copy to tell which options were changed during this run.
    fOpeningSettings = fSettings;
    fSettingsFile = std::move(file);
}

TDiskApp::~TDiskApp()
{
    delete fPanel;
}

void TDiskApp::ReadyToRun()
{
    // A count above zero means that arguments or files have opened a window already, so nothing
    // need be asked.
    if (fWindowCount == 0)
        ShowSelectWindow();
}

void TDiskApp::ArgvReceived(int32 argc, char** argv)
{
    // Relative paths are taken from where the program was started.
    for (int32 i = 1; i < argc; i++) {
        std::string given = argv[i][0] != '\0' ? ArgumentPath(argv[i]) : std::string();
        YEntry entry(given.c_str());
        YPath path;
        // A bad argument is reported and passed over; those after it are still tried.
        if (!entry.Exists() || entry.GetPath(&path) != Y_OK) {
            std::string text = std::string("Sorry, could not open '") + argv[i] + "'";
            (new YAlert("", text.c_str(), "OK", nullptr, nullptr, Y_WIDTH_AS_USUAL, Y_STOP_ALERT))->Go();
            continue;
        }
        TProbeWindow* window;
        const std::string full = unmap_system_path(path.Path());
        // The kind follows from the full path: one holding "/dev/disk" opens as a device by its
        // path, anything else as a file by its entry_ref.
        if (full.find("/dev/disk") != std::string::npos) {
            window = NewProbeWindow(kDeviceWindow, full.c_str());
        } else {
            entry_ref ref;
            entry.GetRef(&ref);
            window = NewProbeWindow(kFileWindow, &ref);
        }
        window->Show();
    }
}

void TDiskApp::RefsReceived(YMessage* message)
{
    entry_ref ref;
    for (int32 i = 0; message->FindRef("refs", i, &ref) == Y_OK; i++) {
        // A file that already has a probe window gets M_ACTIVATE sent there instead of a second
        // window.
        YMessenger shown = TProbeWindow::FindWindowForRef(ref);
        if (shown.IsValid()) {
            shown.SendMessage(uint32(M_ACTIVATE));
            continue;
        }
        NewProbeWindow(kFileWindow, &ref)->Show();
    }
}

void TDiskApp::AboutRequested()
{
    (new YAlert("", "Byteview\n\nThe bytes of disks and files, a block at a time.", "Big Deal", nullptr, nullptr,
         Y_WIDTH_AS_USUAL, Y_INFO_ALERT))
        ->Go(nullptr);
}

// What `target` points to depends on `kind`: a path string for kDeviceWindow, an entry_ref for
// kFileWindow. A mismatch would not be caught by the compiler. The window comes back not yet
// shown, and the caller must call Show.
TProbeWindow* TDiskApp::NewProbeWindow(int32 kind, const void* target)
{
    // A kept frame larger than the screen (or no size at all) comes from a
    // damaged file: a window made that large could not even be shown.
    YRect screen = YScreen(Y_MAIN_SCREEN_ID).Frame();
    // Comparisons with NaN are false, so a frame whose width or height is NaN also counts as not
    // saved.
    bool saved = fSavedFrame.Width() > 0 && fSavedFrame.Height() > 0 && fSavedFrame.Width() <= screen.Width()
        && fSavedFrame.Height() <= screen.Height() && std::isfinite(fSavedFrame.left) && std::isfinite(fSavedFrame.top);
    YRect frame = saved ? fSavedFrame : YRect(6, 25, 463, 425);
    // The count does not yet include this window: the first is not shifted, the third moves 40
    // right and 40 down.
    frame.OffsetBy(20.0f * float(fWindowCount), 20.0f * float(fWindowCount));
    HoldOnScreen(&frame, screen);
    fWindowCount++;
    // The windows made here share one record, fSettings, which is also the one written at quit.
    auto* window = new TProbeWindow(frame, "Byteview", target, kind, &fSettings);
    // With no usable frame the window is built at a stock size, then asked for its ideal one.
    // Keeping that in fSavedFrame lets the next window start from it.
    if (!saved && window->Lock()) {
        YRect ideal = window->IdealFrame();
        fSavedFrame = ideal;
        window->MoveTo(ideal.LeftTop());
        window->ResizeTo(ideal.Width(), ideal.Height());
        window->Unlock();
    }
    return window;
}

void TDiskApp::ShowSelectWindow()
{
    // There is one chooser at a time. The pointer is cleared when its M_WINDOW_CLOSED arrives.
    if (fChooser != nullptr) {
        fChooser->Activate();
        return;
    }
    YRect screen = YScreen(Y_MAIN_SCREEN_ID).Frame();
    // Centres a 250 by 150 window: a screen at 0, 0 with a width of 1024 and a height of 768 gives
    // left 387 and top 309.
    float left = screen.left + (screen.Width() - 250) / 2, top = screen.top + (screen.Height() - 150) / 2;
    fChooser = new TSelectWindow(YRect(left, top, left + 250, top + 150));
    fChooser->Show();
}

void TDiskApp::MessageReceived(YMessage* message)
{
    switch (message->what) {
        case M_OPEN_DEVICE: {
            const char* path = nullptr;
            if (message->FindString("path", &path) == Y_OK)
                NewProbeWindow(kDeviceWindow, path)->Show();
            return;
        }
        case M_OPEN_FILE_PANEL:
            // The panel is made at the first request and shown again at later ones.
            if (fPanel == nullptr) {
                YMessenger self(this);
                fPanel = new YFilePanel(Y_OPEN_PANEL, &self, nullptr, Y_FILE_NODE, true, nullptr, nullptr, false, true);
            }
            fPanel->Show();
            return;
        case M_WINDOW_CLOSED: {
            int32 kind = 0;
            message->FindInt32("kind", &kind);
            // Kind 3 takes one off the count of probe windows. The chooser sends 1 after OK and 2
            // when it closes in any other way.
            if (kind == 3) {
                // Only the frame of the last window to close is kept, so that is the one saved for
                // the next run.
                if (--fWindowCount == 0) {
                    YRect frame;
                    if (message->FindRect("frame", &frame) == Y_OK)
                        fSavedFrame = frame;
                }
            } else {
                fChooser = nullptr;
                // After OK a device window or the file panel is on its way. For the panel no
                // window is counted yet, so going on to the test below would end the program
                // before a file could be picked.
                if (kind == 1)
                    return;
            }
            if (fWindowCount == 0 && fChooser == nullptr)
                PostMessage(Y_QUIT_REQUESTED);
            return;
        }
        case M_SHOW_CHOOSER:
            ShowSelectWindow();
            return;
        case Y_CANCEL:
            // A cancel ends the program only while no probe window is open; otherwise the panel is
            // kept for later use.
            if (fWindowCount == 0) {
                delete fPanel;
                fPanel = nullptr;
                PostMessage(Y_QUIT_REQUESTED);
            }
            return;
        default:
            YApplication::MessageReceived(message);
    }
}

bool TDiskApp::QuitRequested()
{
    // If the base class refuses to quit, nothing is written.
    if (!YApplication::QuitRequested())
        return false;
    if (fSettingsFile) {
        float frame[4] = {fSavedFrame.left, fSavedFrame.top, fSavedFrame.right, fSavedFrame.bottom};
        fSettingsFile->WriteAt(0, frame, sizeof frame);
        // An option this copy left as it found it keeps what another copy
        // of Byteview may have saved meanwhile.
        probe_settings saved = ReadSettings(fSettingsFile.get(), fOpeningSettings);
        // Say both copies started with base 16 and the other has since saved 10: if the base is
        // still 16 here, 10 is kept; if it was changed here, this copy's value wins. When the file
        // holds no options yet, ReadSettings hands back fOpeningSettings and the merge changes
        // nothing.
        if (fSettings.base == fOpeningSettings.base)
            fSettings.base = saved.base;
        if (fSettings.font_size == fOpeningSettings.font_size)
            fSettings.font_size = saved.font_size;
        if (fSettings.case_sensitive == fOpeningSettings.case_sensitive)
            fSettings.case_sensitive = saved.case_sensitive;
        fSettingsFile->WriteAt(16, &fSettings, sizeof fSettings);
    }
    return true;
}

// ---- the chooser

TSelectWindow::TSelectWindow(YRect frame)
    : YWindow(frame, "Byteview", Y_TITLED_WINDOW, Y_NOT_RESIZABLE | Y_NOT_ZOOMABLE)
{
    // The box is one pixel larger than the window on each side, which puts its border out of
    // sight. inBox adds that pixel back, so the rectangles below can be read as window
    // coordinates.
    auto* box = new YBox(Bounds().InsetByCopy(-1, -1), "box", Y_FOLLOW_ALL_SIDES, Y_WILL_DRAW, Y_PLAIN_BORDER);
    AddChild(box);
    auto inBox = [](YRect r) { return r.OffsetByCopy(1, 1); };
    box->AddChild(new YStringView(inBox(YRect(25, 6, 225, 22)), "", "Examine\xE2\x80\xA6"));
    fDeviceButton = new YRadioButton(inBox(YRect(35, 32, 48, 48)), "device", "", new YMessage(kDeviceRadio));
    fDeviceButton->SetValue(1);
    box->AddChild(fDeviceButton);
    fDevices = new YPopUpMenu("");
    fDevices->SetRadioMode(true);
    fDevices->SetLabelFromMarked(true);
    BuildDeviceMenu("/dev/disk", fDevices);
    // Marking the first device gives OK something to open straight away. With no devices nothing
    // is marked.
    if (fDevices->CountItems() > 0)
        fDevices->ItemAt(0)->SetMarked(true);
    auto* field = new YMenuField(inBox(YRect(52, 30, 240, 48)), "devices", "Device", fDevices);
    field->SetDivider(field->StringWidth("Device") + 7);
    box->AddChild(field);
    box->AddChild(new YStringView(inBox(YRect(35, 58, 215, 74)), "", "- or -"));
    box->AddChild(new YRadioButton(inBox(YRect(35, 84, 215, 100)), "file", "File\xE2\x80\xA6", new YMessage(kFileRadio)));
    auto* ok = new YButton(inBox(YRect(170, 118, 240, 138)), "ok", "OK", new YMessage(kOK));
    box->AddChild(ok);
    box->AddChild(new YButton(inBox(YRect(90, 118, 160, 138)), "cancel", "Cancel", new YMessage(kCancel)));
    SetDefaultButton(ok);
}

TSelectWindow::~TSelectWindow()
{
    // The application relies on this message to clear fChooser, so it is sent however the window
    // closes.
    YMessage closed(M_WINDOW_CLOSED);
    closed.AddInt32("kind", fKind);
    yeb_app->PostMessage(&closed);
}

void TSelectWindow::MessageReceived(YMessage* message)
{
    switch (message->what) {
        case M_OPEN_DEVICE:
            // A device picked in the menu: the device button goes on.
            fDeviceButton->SetValue(1);
            return;
        case kOK: {
            if (fDeviceButton->Value() != 0) {
                YMenuItem* marked = fDevices->FindMarked();
                // With no device to open, OK does nothing and the chooser stays up.
                if (marked == nullptr)
                    return;
                YMessage open(M_OPEN_DEVICE);
                // The item's label itself is sent as the path, so the labels in this menu must
                // stay usable paths.
                open.AddString("path", marked->Label());
                yeb_app->PostMessage(&open);
            } else {
                yeb_app->PostMessage(M_OPEN_FILE_PANEL);
            }
            // This has to be set before Quit, because the destructor sends fKind. The open request
            // was posted earlier still, so the application gets it before the closing message.
            fKind = 1;
            Quit();
            return;
        }
        case kCancel:
            Quit();
            return;
        case kDeviceRadio:
        case kFileRadio:
            return;
        default:
            YWindow::MessageReceived(message);
    }
}
