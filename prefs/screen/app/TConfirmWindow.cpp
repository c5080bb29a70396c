/*
 * Lets a caller wait for one click: the button's kConfirmed message sets a flag on the window's
 * own thread, and the code that opened the window polls Confirmed() and then quits the window.
 */
#include "TConfirmWindow.h"

#include "ScreenCommands.h"

#include "Font.h"
#include "YMessage.h"

#include <algorithm>
#include <cmath>

using namespace screen;

TConfirmWindow::TConfirmWindow(YRect frame, const char* title)
    : YWindow(frame, title, Y_MODAL_WINDOW, Y_NOT_RESIZABLE | Y_NOT_MINIMIZABLE)
{
}

TConfirmWindow::~TConfirmWindow() = default;

void TConfirmWindow::MessageReceived(YMessage* message)
{
    if (message->what == kConfirmed)
        fConfirmed = true;
    // Every message is dropped otherwise.
}

TConfirmView::TConfirmView(YRect frame, const char* name) : YView(frame, name, Y_FOLLOW_ALL_SIDES, Y_WILL_DRAW) {}

TConfirmView::~TConfirmView() = default;

namespace {
const char kConfirmText[] = "Click button to confirm screen change.";
}   // namespace

float TConfirmView::Width()
{
    // 260 wide, or wider when the bold font needs it for the line.
    return std::max(260.0f, std::ceil(YFont(yeb_bold_font).StringWidth(kConfirmText)) + 16);
}

void TConfirmView::Draw(YRect)
{
    SetFont(yeb_bold_font);
    // StringWidth() measures in the view's current font, so the bold font must be set before the
    // line is centred.
    MovePenTo((Frame().Width() - StringWidth(kConfirmText)) / 2, 20);
    DrawString(kConfirmText);
}
