/*
 * Opens the monitor's window at a place worked out before the base class is built, fills it with
 * one view, and ends the program when the window closes.
 */
#include "TPulseWindow.h"

#include "TPulseView.h"

#include "Screen.h"
#include "YApplication.h"

#include <ground/Kernel.h>

namespace {

YRect PlacedFrame()
{
    system_info info;
    // Without an answer from the kernel, the frame is sized for one processor.
    int32 cpus = get_system_info(&info) == Y_OK ? info.cpu_count : 1;
    float height = TPulseView::HeightFor(cpus);
    YRect screen = YScreen().Frame();
    float right = screen.right - 5;
    float bottom = screen.bottom - 5;
    return YRect(right - 263, bottom - height, right, bottom);
}

}   // namespace

TPulseWindow::TPulseWindow()
    : YWindow(PlacedFrame(), "CPU Monitor", Y_TITLED_WINDOW, Y_NOT_RESIZABLE | Y_NOT_ZOOMABLE)
{
    fView = new TPulseView(Bounds());
    AddChild(fView);
    SetPulseRate(200000);
}

bool TPulseWindow::QuitRequested()
{
    yeb_app->PostMessage(Y_QUIT_REQUESTED);
    return true;
}
