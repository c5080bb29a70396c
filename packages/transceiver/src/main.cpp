// Pellam Transceiver: the background update checker.
//
//   transceiver [--pulse-rate MICROSECONDS]
//
// The option sets the schedule's pulse (120 seconds by default), for
// trying the schedule out.

#include <cstdlib>
#include <cstring>

#include "installer/Alerts.h"
#include "transceiver/TrollApp.h"

int main(int argc, char** argv)
{
    bigtime_t rate = 120000000;
    for (int i = 1; i + 1 < argc; i++) {
        if (strcmp(argv[i], "--pulse-rate") == 0)
            rate = atoll(argv[++i]);
    }
    if (rate <= 0)
        rate = 120000000;
    // The settings file's load and save show no alerts in this program.
    installer::SetAlertHandler([](const std::string&, const std::vector<std::string>&) { return 0; });
    TrollApp* app = new TrollApp(rate);
    // What it finds it tells in its notice window.
    app->RequireDisplay();
    app->Run();
    delete app;
    return 0;
}
