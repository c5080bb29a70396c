// bootdesktop: the desktop of the booted machine, as the README's run
// command starts it inside the launcher.
//
//   bootdesktop [--screenshot FILE.png]
//
// It opens the user's home folder in the file manager and waits until that
// folder's window and the task bar are on screen and drawn. With
// --screenshot it then writes the screen there, prints the file's path, the
// windows and one line per running application (signature and team), and
// ends, which stops the machine. Without, it stays until the display ends
// (the live window is closed) or it is interrupted.

#include "DisplayControl.h"

#include "AppDefs.h"
#include "Entry.h"
#include "YList.h"
#include "YMessage.h"
#include "YMessenger.h"
#include "YRoster.h"
#include "ground/Kernel.h"
#include "ground/SystemRoot.h"

#include <csignal>
#include <functional>
#include <cstdio>
#include <cstring>
#include <string>

using namespace yeb::display;

namespace {

const char kFileManager[] = "application/x-vnd.Yeb-NAVR";
const char kHomeTitle[] = "/boot/home";
const char kTaskBarTitle[] = "Task Bar";

volatile sig_atomic_t sInterrupted = 0;

// The usage text: on standard output when asked for (--help), else on
// standard error for a command line that is wrong.
int Usage(FILE* out = stderr)
{
    fprintf(out, "usage: bootdesktop [--screenshot FILE.png]\n");
    return out == stdout ? 0 : 2;
}

bool WaitFor(const char* what, bigtime_t timeout, const std::function<bool()>& ready)
{
    bigtime_t deadline = system_time() + timeout;
    while (!ready()) {
        if (system_time() > deadline || sInterrupted) {
            fprintf(stderr, "bootdesktop: %s did not come\n", what);
            return false;
        }
        snooze(50000);
    }
    return true;
}

// The screen once two screenshots a little apart agree: everything drawn.
bool SettledScreen(const DisplayControl& control, Screenshot* shot)
{
    Screenshot previous;
    bigtime_t deadline = system_time() + 10000000;
    while (system_time() < deadline) {
        if (control.TakeScreenshot(-1, shot) != Y_OK)
            return false;
        if (shot->pixels == previous.pixels && !previous.pixels.empty())
            return true;
        previous = *shot;
        snooze(200000);
    }
    return !shot->pixels.empty();
}

}   // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && strcmp(argv[1], "--help") == 0)
        return Usage(stdout);
    std::string screenshot;
    for (int i = 1; i < argc; i++) {
        if (strcmp(argv[i], "--screenshot") == 0 && i + 1 < argc)
            screenshot = argv[++i];
        else
            return Usage();
    }
    signal(SIGINT, [](int) { sInterrupted = 1; });
    signal(SIGTERM, [](int) { sInterrupted = 1; });

    // The home folder, in the file manager.
    if (!WaitFor("the file manager", 20000000, [] { return YMessenger(kFileManager).IsValid(); }))
        return 1;
    entry_ref home;
    if (get_ref_for_path(map_system_path("/boot/home").c_str(), &home) != Y_OK) {
        fprintf(stderr, "bootdesktop: the home folder is missing\n");
        return 1;
    }
    YMessage open(Y_REFS_RECEIVED);
    open.AddRef("refs", &home);
    if (YMessenger(kFileManager).SendMessage(&open) != Y_OK) {
        fprintf(stderr, "bootdesktop: the file manager does not answer\n");
        return 1;
    }
    DisplayControl control;
    WindowInfo window;
    if (!WaitFor("the home folder's window", 20000000,
            [&] { return control.WaitForWindow(kHomeTitle, 100000, &window) == Y_OK; })
        || !WaitFor("the task bar", 20000000,
            [&] { return control.WaitForWindow(kTaskBarTitle, 100000, &window) == Y_OK; }))
        return 1;

    if (screenshot.empty()) {
        // Live: until the display goes away or we are interrupted.
        while (!sInterrupted && control.Check() == Y_OK)
            snooze(200000);
        return 0;
    }

    Screenshot shot;
    if (!SettledScreen(control, &shot) || DisplayControl::WritePNG(shot, screenshot.c_str()) != Y_OK) {
        fprintf(stderr, "bootdesktop: cannot write %s\n", screenshot.c_str());
        return 1;
    }
    printf("screenshot: %s\n", screenshot.c_str());
    std::vector<WindowInfo> windows;
    if (control.ListWindows(&windows) == Y_OK) {
        for (const WindowInfo& w : windows) {
            if (!w.hidden)
                printf("window\t%s\tteam %d\n", w.title.c_str(), int(w.team));
        }
    }
    YRoster roster;
    YList teams;
    roster.GetAppList(&teams);
    for (int32 i = 0; i < teams.CountItems(); i++) {
        team_id team = team_id(intptr_t(teams.ItemAt(i)));
        app_info info;
        if (roster.GetRunningAppInfo(team, &info) == Y_OK)
            printf("app\t%s\tteam %d\n", info.signature, int(team));
    }
    fflush(stdout);
    return 0;
}
