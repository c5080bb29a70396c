// Fonts: the system's plain, bold and fixed fonts and its font caches.

#include "FontPanel.h"

#include "YApplication.h"

int main()
{
    auto* app = new YApplication("application/x-vnd.Yeb-FNPL");
    new FontPanel(YRect(20, 25, 100, 105));
    app->Run();
    delete app;
    return 0;
}
