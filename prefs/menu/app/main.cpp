// Menu: how every menu of the system looks and behaves.

#include "MenuCommands.h"
#include "TWindow.h"

#include "Node.h"
#include "YApplication.h"
#include "ground/FindDirectory.h"

#include <string>

using namespace menuprefs;

int main()
{
    // The application object must exist before a window is made.
    auto* app = new YApplication(kSignature);
    YRect frame(80, 60, 304, 242);
    std::string folder;
    if (find_directory(Y_USER_SETTINGS_DIRECTORY, &folder, false) == Y_OK) {
        YNode node((folder + "/UI_settings").c_str());
        // The saved frame is left, top, right and bottom as four floats, 16 bytes. If the file or
        // attribute is missing or the read is shorter, the built-in frame stays.
        float values[4];
        if (node.InitCheck() == Y_OK
            && node.ReadAttr(kFrameAttribute, Y_RAW_TYPE, 0, values, sizeof(values)) == ssize_t(sizeof(values)))
            frame = YRect(values[0], values[1], values[2], values[3]);
    }
    (new TWindow(frame, "Menu"))->Show();
    app->Run();
    delete app;
    return 0;
}
