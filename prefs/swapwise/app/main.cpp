// Swapwise: the size of the system's swap file, kept as the swap line of
// the kernel settings file.

#include "TVMWindow.h"

#include "Alert.h"
#include "Screen.h"
#include "YApplication.h"
#include "ground/FindDirectory.h"

#include <cmath>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace {

class TVMApp : public YApplication {
public:
    TVMApp() : YApplication("application/x-vnd.Yeb-MEM$")
    {
        YRect frame(0, 25, 250, 162);
        YPoint position(25, 25);
        std::string folder;
        YRect screen = YScreen(Y_MAIN_SCREEN_ID).Frame();
        if (find_directory(Y_USER_SETTINGS_DIRECTORY, &folder, true) == Y_OK) {
            std::string path = folder + "/VM_data";
            if (access(path.c_str(), F_OK) == 0) {
                gSettingsFile = open(path.c_str(), O_RDWR);
                float corner[2];
                // Only a full pair of floats is taken; a new, empty or short file leaves the
                // position at 25, 25.
                if (gSettingsFile >= 0 && pread(gSettingsFile, corner, sizeof(corner), 0) == ssize_t(sizeof(corner)))
                    position = YPoint(corner[0], corner[1]);
            } else {
                gSettingsFile = open(path.c_str(), O_RDWR | O_CREAT, 0600);
                // On the first run the window is centred by half its size, 250 by 137: a screen
                // width of 800 gives a left edge of 275.
                position = YPoint(std::trunc(screen.Width() / 2 - 125), std::trunc(screen.Height() / 2 - 68));
            }
        }
        auto* window = new TVMWindow(frame, "Swapwise");
        // A stored place outside the present screen is ignored, and the window stays at its
        // frame's corner, 0, 25.
        if (screen.Contains(position))
            window->MoveTo(position);
        window->Show();
    }

    ~TVMApp() override
    {
        if (gSettingsFile >= 0)
            close(gSettingsFile);
        gSettingsFile = -1;
    }

    void AboutRequested() override { (new YAlert("", "Swapwise settings...", "OK"))->Go(); }
};

}   // namespace

int main()
{
    auto* app = new TVMApp;
    app->Run();
    // Deleted only after Run returns, so the file is still open when QuitRequested stores the
    // window's place.
    delete app;
    return 0;
}
