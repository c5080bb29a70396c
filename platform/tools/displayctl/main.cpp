// displayctl: drives the display server from the command line.
//
//   displayctl list                      windows, front to back
//   displayctl views TITLE               the view tree of a window
//   displayctl move X Y                  moves the pointer
//   displayctl click X Y [BUTTONS [CLICKS]]
//   displayctl type TEXT                 types through the key map
//   displayctl key CODE [MODIFIERS]      presses a raw key code
//   displayctl keydown CODE              holds a raw key down
//   displayctl keyup CODE                lets a held key go
//   displayctl workspace N               shows workspace N (from 0)
//   displayctl screen [WxH[xBITS]]       prints or sets (for this session)
//                                        the screen mode
//   displayctl wheel DX DY               turns the wheel under the pointer
//   displayctl wait TITLE [SECONDS]      waits until the window is shown
//   displayctl screenshot FILE.png [TITLE]
//   displayctl quit                      stops the display server

#include "DisplayControl.h"
#include "DisplayLaunch.h"
#include "Screen.h"

#include <ground/Kernel.h>
#include <ground/Status.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

using namespace yeb::display;

namespace {

int Usage()
{
    fprintf(stderr,
        "usage: displayctl list | views TITLE | move X Y | click X Y [BUTTONS [CLICKS]]\n"
        "                  | wheel DX DY | type TEXT | key CODE [MODIFIERS] | wait TITLE [SECONDS]\n"
        "                  | keydown CODE | keyup CODE | workspace N | screen [WxH[xBITS]]\n"
        "                  | screenshot FILE.png [TITLE] | quit\n");
    return 2;
}

bool Number(const char* text, long* value)
{
    char* end = nullptr;
    *value = strtol(text, &end, 0);
    return end != text && *end == '\0';
}

int Fail(const char* what, status_t status)
{
    fprintf(stderr, "displayctl: %s: %s\n", what, status_string(status));
    return 1;
}

bool FindWindow(const DisplayControl& control, const char* title, WindowInfo* window)
{
    std::vector<WindowInfo> windows;
    if (control.ListWindows(&windows) != Y_OK)
        return false;
    for (const WindowInfo& info : windows) {
        if (info.title == title) {
            *window = info;
            return true;
        }
    }
    return false;
}

}   // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return Usage();
    DisplayControl control;
    if (control.Check() != Y_OK) {
        fprintf(stderr, "displayctl: no display server is running\n");
        return 1;
    }
    std::string command = argv[1];
    if (command == "list" && argc == 2) {
        std::vector<WindowInfo> windows;
        status_t status = control.ListWindows(&windows);
        if (status != Y_OK)
            return Fail("list", status);
        for (const WindowInfo& w : windows) {
            printf("%d\t%s\t%g,%g,%g,%g\tteam %d%s%s%s\n", w.id, w.title.c_str(), w.frame.left,
                w.frame.top, w.frame.right, w.frame.bottom, w.team, w.hidden ? "\thidden" : "",
                w.minimized ? "\tminimized" : "", w.active ? "\tactive" : "");
        }
        return 0;
    }
    if (command == "views" && argc == 3) {
        WindowInfo window;
        if (!FindWindow(control, argv[2], &window)) {
            fprintf(stderr, "displayctl: no window \"%s\"\n", argv[2]);
            return 1;
        }
        std::vector<ViewInfo> views;
        std::string focus;
        status_t status = control.ListViews(window, &views, &focus);
        if (status != Y_OK)
            return Fail("views", status);
        for (const ViewInfo& v : views) {
            printf("%*s%s (%s) %g,%g,%g,%g%s\n", v.depth * 2, "", v.name.c_str(), v.className.c_str(),
                v.frame.left, v.frame.top, v.frame.right, v.frame.bottom, v.hidden ? " hidden" : "");
        }
        if (!focus.empty())
            printf("focus: %s\n", focus.c_str());
        return 0;
    }
    if (command == "move" && argc == 4) {
        long x, y;
        if (!Number(argv[2], &x) || !Number(argv[3], &y))
            return Usage();
        status_t status = control.MovePointer(YPoint(x, y));
        return status == Y_OK ? 0 : Fail("move", status);
    }
    if (command == "click" && argc >= 4 && argc <= 6) {
        long x, y, buttons = 1, clicks = 1;
        if (!Number(argv[2], &x) || !Number(argv[3], &y) || (argc > 4 && !Number(argv[4], &buttons))
            || (argc > 5 && !Number(argv[5], &clicks)) || buttons < 1 || buttons > 7 || clicks < 1)
            return Usage();
        status_t status = control.Click(YPoint(x, y), uint32(buttons), int32(clicks));
        return status == Y_OK ? 0 : Fail("click", status);
    }
    if (command == "wheel" && argc == 4) {
        char* endX = nullptr;
        char* endY = nullptr;
        double dx = strtod(argv[2], &endX);
        double dy = strtod(argv[3], &endY);
        if (endX == argv[2] || *endX != '\0' || endY == argv[3] || *endY != '\0' || !std::isfinite(dx)
            || !std::isfinite(dy))
            return Usage();
        status_t status = control.Wheel(static_cast<float>(dx), static_cast<float>(dy));
        return status == Y_OK ? 0 : Fail("wheel", status);
    }
    if (command == "type" && argc == 3) {
        status_t status = control.Type(argv[2]);
        return status == Y_OK ? 0 : Fail("type", status);
    }
    if (command == "key" && (argc == 3 || argc == 4)) {
        long key, modifiers = 0;
        if (!Number(argv[2], &key) || key < 1 || key > 127 || (argc == 4 && !Number(argv[3], &modifiers)))
            return Usage();
        status_t status = control.PressKey(uint32(key), uint32(modifiers));
        return status == Y_OK ? 0 : Fail("key", status);
    }
    if (command == "wait" && (argc == 3 || argc == 4)) {
        long seconds = 10;
        if (argc == 4 && (!Number(argv[3], &seconds) || seconds < 0))
            return Usage();
        status_t status = control.WaitForWindow(argv[2], bigtime_t(seconds) * 1000000, nullptr);
        return status == Y_OK ? 0 : Fail("wait", status);
    }
    if (command == "screenshot" && (argc == 3 || argc == 4)) {
        int32 id = -1;
        if (argc == 4) {
            WindowInfo window;
            if (!FindWindow(control, argv[3], &window)) {
                fprintf(stderr, "displayctl: no window \"%s\"\n", argv[3]);
                return 1;
            }
            id = window.id;
        }
        Screenshot shot;
        status_t status = control.TakeScreenshot(id, &shot);
        if (status == Y_OK)
            status = DisplayControl::WritePNG(shot, argv[2]);
        return status == Y_OK ? 0 : Fail("screenshot", status);
    }
    if ((command == "keydown" || command == "keyup") && argc == 3) {
        long key;
        if (!Number(argv[2], &key) || key < 1 || key > 127)
            return Usage();
        status_t status = control.Key(static_cast<uint32>(key), command == "keydown");
        return status == Y_OK ? 0 : Fail(command.c_str(), status);
    }
    if (command == "workspace" && argc == 3) {
        long index;
        if (!Number(argv[2], &index) || index < 0 || index > 31)
            return Usage();
        status_t status = control.ActivateWorkspace(static_cast<int32>(index));
        return status == Y_OK ? 0 : Fail("workspace", status);
    }
    if (command == "screen" && (argc == 2 || argc == 3)) {
        YScreen screen;
        display_mode mode;
        status_t status = screen.GetMode(&mode);
        if (status != Y_OK)
            return Fail("screen", status);
        if (argc == 2) {
            printf("%s\n",
                screen_mode_text(mode.virtual_width, mode.virtual_height, color_space(mode.space)).c_str());
            return 0;
        }
        int32 width, height;
        color_space space;
        bool bitsGiven = false;
        if (!parse_screen_mode(argv[2], &width, &height, &space, &bitsGiven)) {
            fprintf(stderr, "displayctl: %s: not a mode (WIDTHxHEIGHT or WIDTHxHEIGHTxBITS)\n", argv[2]);
            return 2;
        }
        // Without bits, the depth stays.
        mode.virtual_width = uint16(width);
        mode.virtual_height = uint16(height);
        if (bitsGiven)
            mode.space = space;
        status = screen.SetMode(&mode, false);
        return status == Y_OK ? 0 : Fail("screen", status);
    }
    if (command == "quit" && argc == 2) {
        status_t status = control.QuitServer();
        return status == Y_OK ? 0 : Fail("quit", status);
    }
    return Usage();
}
