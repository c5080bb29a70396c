/*
 * Checks the probe device, then opens the one window at the place and with the column edges kept
 * in the settings file. When a check fails, its alert has already been shown and the constructor
 * only posts a quit request, so the program ends without a window. The application owns the open
 * settings file; the window borrows the pointer and writes place and columns back when it is
 * closed. Closing the window also ends the application.
 */
#include "TSCSIApp.h"

#include "BusviewProbe.h"
#include "BusviewViews.h"
#include "TSCSIView.h"

#include "Alert.h"
#include "Screen.h"
#include "YMessage.h"
#include "ground/FindDirectory.h"
#include "ground/Kernel.h"

#include <cstring>

using namespace busview;

namespace {

const char* const kSignature = "application/x-vnd.Yeb-SCSI";
const char* const kSettingsName = "Busview_prefs";

void Alert(const char* text)
{
    (new YAlert("", text, "OK", nullptr, nullptr, Y_WIDTH_AS_USUAL, Y_INFO_ALERT))->Go();
}

// Checks the probe device; false (after its alert) when Busview cannot run.
bool DeviceUsable()
{
    int fd = OpenDevice();
    if (fd < 0) {
        Alert("The 'busview' driver needs to be installed into '/boot/system/addons/kernel/drivers' before "
              "Busview can be used.");
        return false;
    }
    if (Control(fd, kGetVersion) < 4) {
        CloseDevice(fd);
        Alert("A newer version of the 'busview' driver needs to be installed into "
              "'/boot/system/addons/kernel/drivers' before Busview can be used.");
        return false;
    }
    status_t last = Control(fd, kGetLastBus);
    CloseDevice(fd);
    if (last < 0 || last == 255) {
        Alert("Sorry, there are no SCSI devices installed on this machine.");
        return false;
    }
    return true;
}

}   // namespace

TSCSIApp::TSCSIApp() : YApplication(kSignature)
{
    if (!DeviceUsable()) {
        PostMessage(Y_QUIT_REQUESTED);
        return;
    }
    YRect frame(6, 25, 576, 333);
    ResetColumnTable();

    std::string folder;
    if (find_directory(Y_USER_SETTINGS_DIRECTORY, &folder, true) == Y_OK) {
        const std::string path = folder + "/" + kSettingsName;
        // Made when missing (one that is there is no error); opened to
        // read now and to write at quit.
        YFile created(path.c_str(), Y_READ_WRITE | Y_CREATE_FILE);
        auto file = std::make_unique<YFile>(path.c_str(), Y_READ_WRITE);
        if (created.InitCheck() == Y_OK && file->InitCheck() == Y_OK) {
            float position[2];
            ssize_t got = file->Read(position, sizeof position);
            int32 columns[17];
            ssize_t columnBytes = got == ssize_t(sizeof position) ? file->Read(columns, sizeof columns) : 0;
            // Rounds down to whole edges, so a short file replaces only the first ones: 10 bytes
            // read copy 8, which is two edges, and the other 15 keep their defaults.
            if (columnBytes > 0)
                memcpy(gColumnTable, columns, size_t(columnBytes) / 4 * 4);
            if (got == ssize_t(sizeof position)) {
                YPoint corner(position[0], position[1]);
                // A corner outside the main screen is ignored, so the window cannot open out of
                // reach: a saved -500, -500 leaves it at 6, 25.
                if (YScreen(Y_MAIN_SCREEN_ID).Frame().Contains(corner))
                    frame.OffsetTo(corner);
            }
            fSettings = std::move(file);
        }
    }
    auto* window = new TSCSIWindow(frame, fSettings.get());
    window->Show();
}

TSCSIApp::~TSCSIApp() = default;

TSCSIWindow::TSCSIWindow(YRect frame, YFile* settings)
    : YWindow(frame, "Busview", Y_TITLED_WINDOW, Y_NOT_RESIZABLE | Y_NOT_ZOOMABLE), fSettings(settings)
{
    SetPulseRate(100000);
    AddChild(new TSCSIView(Bounds()));
}

TSCSIWindow::~TSCSIWindow() = default;

bool TSCSIWindow::QuitRequested()
{
    // Null when the settings file could not be opened; nothing is saved then. The layout has to
    // match what the application's constructor reads: 8 bytes of position, then 17 edges of 4
    // bytes, 76 in all.
    if (fSettings != nullptr) {
        YPoint corner = Frame().LeftTop();
        float position[2] = {corner.x, corner.y};
        fSettings->WriteAt(0, position, sizeof position);
        fSettings->WriteAt(sizeof position, gColumnTable, sizeof gColumnTable);
    }
    while (find_thread("SCSIMount") != Y_NAME_NOT_FOUND)
        snooze(100000);
    yeb_app->PostMessage(Y_QUIT_REQUESTED);
    return true;
}
