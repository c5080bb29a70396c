#include "TConfirmWindow.h"

#include "ScreenCommands.h"

#include "Font.h"
#include "YMessage.h"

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

void TConfirmView::Draw(YRect)
{
    const char* text = "Click button to confirm screen change.";
    SetFont(yeb_bold_font);
    MovePenTo((Frame().Width() - StringWidth(text)) / 2, 20);
    DrawString(text);
}
