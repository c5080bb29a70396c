/*
 * Starts the program by reading the saved window frame, building the main window behind a status
 * window, and keeping the settings file open so that SaveFrame can write to it later.
 */
#include "TDriveApp.h"

#include "PartwrightDefs.h"
#include "TDriveWindow.h"
#include "TStatusWindow.h"

#include "File.h"
#include "Screen.h"

#include <ground/FindDirectory.h>

TDriveApp::TDriveApp()
    : YApplication(kPartwrightSignature)
{
    auto* status = new TStatusWindow("Scanning devices...");
    status->Show();
    YRect frame(6, 25, 606, 242);
    std::string folder;
    if (find_directory(Y_USER_SETTINGS_DIRECTORY, &folder, true) == Y_OK) {
        const std::string path = folder + "/" + kPartwrightSettings;
        auto file = std::make_unique<YFile>(path.c_str(), Y_READ_WRITE);
        if (file->InitCheck() == Y_OK) {
            float saved[4];
            // A short or new file fails this test and the default frame stands.
            if (file->ReadAt(0, saved, sizeof(saved)) == ssize_t(sizeof(saved))) {
                YRect read(saved[0], saved[1], saved[2], saved[3]);
                // One larger than the screen comes from a damaged file: a
                // window made that large could not even be shown.
                const YRect screen = YScreen(Y_MAIN_SCREEN_ID).Frame();
                if (screen.Contains(read.LeftTop()) && read.IsValid() && read.Width() <= screen.Width()
                    && read.Height() <= screen.Height())
                    frame = read;
            }
            fSettings = std::move(file);
        } else {
            // Reached when the file could not be opened as it is, usually on a first run; creating
            // it now gives SaveFrame somewhere to write.
            file = std::make_unique<YFile>(path.c_str(), Y_READ_WRITE | Y_CREATE_FILE);
            if (file->InitCheck() == Y_OK)
                fSettings = std::move(file);
        }
    }
    // The constructor fills the device list before it returns, so the status window must stay up
    // until after this line.
    auto* window = new TDriveWindow(frame, "Partwright");
    // Quit needs the window locked, as it runs in its own thread.
    if (status->Lock())
        status->Quit();
    window->Show();
}

TDriveApp::~TDriveApp() = default;

void TDriveApp::SaveFrame(YRect frame)
{
    // Without a settings file the frame is simply not kept.
    if (fSettings == nullptr)
        return;
    float saved[4] = {frame.left, frame.top, frame.right, frame.bottom};
    fSettings->WriteAt(0, saved, sizeof(saved));
}
