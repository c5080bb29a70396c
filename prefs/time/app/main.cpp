// Time: the machine's date and time, its time zone, and whether the
// hardware clock keeps GMT or local time.

#include "TWindow.h"

#include "Alert.h"
#include "Screen.h"
#include "YApplication.h"
#include "ground/FindDirectory.h"

#include <cmath>
#include <cstdio>
#include <string>

namespace {

class TimePrefApp : public YApplication {
public:
    TimePrefApp() : YApplication("application/x-vnd.Yeb-TIME")
    {
        YRect screen = YScreen(Y_MAIN_SCREEN_ID).Frame();
        YPoint saved(0, 0);
        // The mode file is read on every start (also a first one, where no
        // window position is kept yet), so the buttons show the machine's mode.
        bool local = read_rtc_mode();
        std::string folder;
        if (find_directory(Y_USER_SETTINGS_DIRECTORY, &folder, false) == Y_OK) {
            if (FILE* file = fopen((folder + "/Time_settings").c_str(), "rb")) {
                float corner[2] = {0, 0};
                if (fread(corner, 1, sizeof(corner), file) == sizeof(corner))
                    saved = YPoint(corner[0], corner[1]);
                fclose(file);
            } else {
                saved = YPoint(std::trunc(screen.Width() / 2 - 200), std::trunc(screen.Height() / 2 - 130));
            }
        }
        fWindow = new TWindow(YRect(0, 0, 400, 260));
        if (screen.Contains(saved))
            fWindow->MoveTo(saved);
        fWindow->Show();
        fWindow->SetClockMode(local);
    }

    void AboutRequested() override
    {
        (new YAlert("", "Time: the date, the time and the time zone.", "Yeb"))->Go();
    }

private:
    TWindow* fWindow;
};

}   // namespace

int main()
{
    TimePrefApp app;
    app.Run();
    return 0;
}
