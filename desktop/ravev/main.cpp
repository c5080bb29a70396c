// Ravev: the processor monitor.

#include "CPUButton.h"
#include "TPulseWindow.h"

#include "YApplication.h"

int main()
{
    auto* app = new YApplication(kRavevSignature);
    auto* window = new TPulseWindow;
    window->Show();
    // Returns after the window's QuitRequested has posted Y_QUIT_REQUESTED to the application.
    app->Run();
    delete app;
    return 0;
}
