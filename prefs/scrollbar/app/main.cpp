// ScrollBar: how every scroll bar of the system looks.

#include "TScrollBarWindow.h"

#include "Alert.h"
#include "Screen.h"
#include "YApplication.h"
#include "ground/FindDirectory.h"

#include <cstdio>
#include <string>

namespace {

class TScrollBarApplication : public YApplication {
public:
    TScrollBarApplication() : YApplication("application/x-vnd.Yeb-SCRL")
    {
        // Used when no usable place was saved. OffsetTo below moves the frame and keeps its size,
        // so the file needs just two floats.
        YRect frame(82, 25, 389, 255);
        std::string folder;
        if (find_directory(Y_USER_SETTINGS_DIRECTORY, &folder, false) == Y_OK) {
            if (FILE* file = fopen((folder + "/ScrollBar_data").c_str(), "rb")) {
                float corner[2];
                // A file shorter than 8 bytes is ignored, as corner would be partly unset.
                bool read = fread(corner, 1, sizeof(corner), file) == sizeof(corner);
                fclose(file);
                // A corner off the main screen, perhaps saved at a higher resolution, is dropped
                // so that the window doesn't open out of reach.
                if (read && YScreen(Y_MAIN_SCREEN_ID).Frame().Contains(YPoint(corner[0], corner[1])))
                    frame.OffsetTo(corner[0], corner[1]);
            }
        }
        (new TScrollBarWindow(frame, "Scroll Bar"))->Show();
    }

    void AboutRequested() override
    {
        (new YAlert("", "ScrollBar: the look of every scroll bar.", "Big Deal"))->Go();
    }
};

}   // namespace

int main()
{
    auto* app = new TScrollBarApplication;
    app->Run();
    delete app;
    return 0;
}
