#include "LBWindow.h"

#include <YApplication.h>
#include <YMessage.h>

#include "LumbraCommands.h"

LBWindow::LBWindow(YRect frame, const char* title, window_type type, uint32 flags)
    : YWindow(frame, title, type, flags, Y_CURRENT_WORKSPACE)
{
}

LBWindow::~LBWindow() = default;

void LBWindow::MessageReceived(YMessage* message)
{
    YWindow::MessageReceived(message);
}

bool LBWindow::QuitRequested()
{
    if (!CanClose())
        return false;
    YMessage message(kMsgWindowClosed);
    message.AddPointer("window", this);
    yeb_app->PostMessage(&message);
    return true;
}

void LBWindow::WindowActivated(bool active)
{
    YWindow::WindowActivated(active);
    if (!active)
        return;
    YMessage message(kMsgWindowActivated);
    message.AddPointer("window", this);
    yeb_app->PostMessage(&message);
}

bool LBWindow::CanClose()
{
    return true;
}
