// Keymap: the keyboard layout editor.

#include "TKeymapWindow.h"

#include "Alert.h"
#include "YApplication.h"
#include "YMessage.h"

namespace {

// Creates the one window at start and passes it the first ref of a message; further refs are
// ignored.
class TKeymapApplication : public YApplication {
public:
    TKeymapApplication() : YApplication("application/x-vnd.Yeb-KBRD")
    {
        fWindow = new TKeymapWindow(YRect(82, 25, 680, 261));
        fWindow->Show();
    }
    void ArgvReceived(int32, char**) override {}
    void RefsReceived(YMessage* message) override
    {
        entry_ref ref;
        // The window runs in its own thread, so OpenRef() is called only under its lock.
        if (message->FindRef("refs", &ref) == Y_OK && fWindow->Lock()) {
            fWindow->OpenRef(&ref, false);
            fWindow->Unlock();
        }
    }
    void AboutRequested() override { (new YAlert("", "Keymap: the keyboard layout editor.", "Big Deal"))->Go(); }

private:
    TKeymapWindow* fWindow;
};

}   // namespace

int main()
{
    auto* app = new TKeymapApplication;
    // Returns after the quit that the window's QuitRequested() posts to the application.
    app->Run();
    delete app;
    return 0;
}
