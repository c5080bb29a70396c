// Mouse: the mouse's kind, button map, double-click speed, pointer speed
// and whether the focus follows the mouse.

#include "MouseSettings.h"
#include "TMouseWindow.h"

#include "Alert.h"
#include "YApplication.h"

using namespace mouseprefs;

namespace {

class TMouseApplication : public YApplication {
public:
    TMouseApplication() : YApplication("application/x-vnd.Yeb-MOUS")
    {
        fSettings = new MouseSettings;
        gMouseSettings = fSettings;
        new TMouseWindow(YRect(0, 0, 357, 210), "Mouse", "Mouse_settings");
    }

    ~TMouseApplication() override
    {
        delete fSettings;
        gMouseSettings = nullptr;
    }

    void AboutRequested() override
    {
        (new YAlert("", "Mouse: buttons, double-click and pointer speed.", "OK"))->Go();
    }

private:
    MouseSettings* fSettings;
};

}   // namespace

int main()
{
    auto* app = new TMouseApplication;
    app->Run();
    delete app;
    return 0;
}
