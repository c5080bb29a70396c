// Bitmapper started on its own: its settings view in the window "BMP Settings".

#include "BMPTranslator.h"

#include "Alert.h"
#include "View.h"
#include "Window.h"
#include "YApplication.h"

#include <cstdlib>

namespace {

class BMPWindow : public YWindow {
public:
    BMPWindow()
        : YWindow(YRect(100, 100, 400, 300), "BMP Settings", Y_TITLED_WINDOW, Y_NOT_RESIZABLE | Y_NOT_ZOOMABLE)
    {
    }
    bool QuitRequested() override
    {
        // Closing the window has to end the program too: the message makes the application quit,
        // so that Run returns in main.
        yeb_app->PostMessage(Y_QUIT_REQUESTED);
        return true;
    }
};

}   // namespace

int main()
{
    // Created before the window, whose QuitRequested posts to yeb_app.
    auto* app = new YApplication("application/x-vnd.Yeb-Bitmapper");
    auto* window = new BMPWindow;
    YView* view = nullptr;
    // A starting value; MakeConfig replaces it on success, and the window takes its size from the
    // result.
    YRect extent(0, 0, 200, 100);
    if (MakeConfig(nullptr, &view, &extent) != Y_OK || view == nullptr) {
        (new YAlert("No Config", "Bitmapper does not currently allow user configuration.", "Quit"))->Go();
        exit(1);
    }
    window->ResizeTo(extent.Width(), extent.Height());
    window->AddChild(view);
    window->Show();
    app->Run();
    delete app;
    return 0;
}
