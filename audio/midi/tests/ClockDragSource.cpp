// A program for the clock control's tests: one window "Clock Source" whose
// view, pressed and moved, drags a clock link from this team (the link's
// code 5 with a "from-window" pointer), as a forged or stray link would
// come from another program. The pointer is the address given, in hex: the
// address of a window in the program the link is dropped on.
//
//   midi_clock_source ADDRESS

#include "Window.h"
#include "YApplication.h"
#include "YMessage.h"

#include <testing/DragSource.h>

#include <cstdlib>

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    const uintptr_t address = uintptr_t(strtoull(argv[1], nullptr, 16));
    YApplication app("application/x-vnd.test-midi-clock-source");
    auto* window = new YWindow(YRect(600, 620, 699, 699), "Clock Source", Y_TITLED_WINDOW,
        Y_NOT_ZOOMABLE | Y_QUIT_ON_WINDOW_CLOSE);
    window->AddChild(new verdan_test::DragSourceView(YRect(10, 10, 89, 69), "source", make_color(230, 200, 180),
        [address](YView*) {
            YMessage drag(5);
            drag.AddPointer("from-window", reinterpret_cast<const void*>(address));
            return drag;
        }));
    window->Show();
    app.Run();
    return 0;
}
