/*
 * Asks for a record holder's name in a modal window while the calling thread waits, and holds the
 * centring helper that the best-times window also uses. AskForName lends the new window the
 * caller's name buffer and a flag on its own stack, then sleeps in short steps until the flag is
 * set. The window's OK handler fills the buffer, sets the flag and closes the window.
 */
#include "TFastWindow.h"

#include "MinesCommands.h"
#include "MinesSettings.h"
#include "TFastView.h"

#include "Button.h"
#include "Cursor.h"
#include "Screen.h"
#include "TextControl.h"
#include "YApplication.h"
#include "YMessage.h"
#include "ground/Kernel.h"

#include <cstring>

using namespace mines;

namespace {
const bigtime_t kWaitInterval = 10000;
}

YRect mines::CentredFrame(YRect over, float width, float height, YRect screen)
{
    YRect frame;
    // With over from 82 to 231 and a width of 200, left becomes 82 + (149 - 200) / 2 = 56.5.
    frame.left = std::max(over.left + (over.Width() - width) / 2, kScreenMargin);
    frame.right = frame.left + width;
    // Tested after the left margin, so when the width does not fit between both margins the right
    // one is kept and the left gives way.
    if (frame.right > screen.right - kScreenMargin) {
        frame.right = screen.right - kScreenMargin;
        frame.left = frame.right - width;
    }
    frame.top = std::max(over.top + (over.Height() - height) / 2, kScreenMargin);
    frame.bottom = frame.top + height;
    if (frame.bottom > screen.bottom - kScreenMargin) {
        frame.bottom = screen.bottom - kScreenMargin;
        frame.top = frame.bottom - height;
    }
    return frame;
}

TFastView* TFastWindow::MakeContents(YRect bounds, int16 level, const char* name)
{
    auto* text = new YTextControl(kFastNameFrame, "", "", name, new YMessage(kFastName), Y_FOLLOW_LEFT | Y_FOLLOW_TOP,
        Y_WILL_DRAW | Y_NAVIGABLE);
    text->SetDivider(0);
    // As tall as its font needs (the frame's 12 pixels would cut the text).
    text->ResizeToPreferred();
    auto* button = new YButton(kFastButtonFrame, "button", "OK", new YMessage(kFastOK), Y_FOLLOW_LEFT | Y_FOLLOW_TOP,
        Y_WILL_DRAW | Y_NAVIGABLE);
    // The words fill the window under the controls.
    auto* view = new TFastView(bounds.OffsetToCopy(0, 0), "FastView", level, text);
    view->AddChild(text);
    view->AddChild(button);
    return view;
}

TFastWindow::TFastWindow(YRect frame, const char* title, int16 level, char name[256], std::atomic<bool>* done)
    : YWindow(frame, title, Y_MODAL_WINDOW, 0), fName(name), fDone(done)
{
    fView = MakeContents(Bounds(), level, name);
    fText = fView->Text();
    AddChild(fView);
    // Found by name, so MakeContents has to go on calling the button "button".
    SetDefaultButton(dynamic_cast<YButton*>(fView->FindView("button")));
    if (Lock()) {
        fText->MakeFocus(true);
        Unlock();
    }
}

TFastWindow::~TFastWindow() = default;

void TFastWindow::MessageReceived(YMessage* message)
{
    if (message->what != kFastOK)
        return;
    const char* text = fText->Text();
    // The copy must come before the flag: once the flag is set the waiter may return, and neither
    // the buffer nor the flag may be touched again.
    copy_record_name(fName, text, strlen(text), kNameLimit);
    fDone->store(true);
    if (Lock())
        Quit();
}

void TFastWindow::AskForName(int level, char name[256])
{
    auto* game = dynamic_cast<YWindow*>(YLooper::LooperForThread(find_thread(nullptr)));
    // When the caller is not a window's thread, a frame of this window's own size at the origin
    // stands in, and CentredFrame moves it to (10, 10).
    YRect over = game != nullptr ? game->Frame() : YRect(0, 0, kFastWidth, kFastHeight);
    // The game window's thread waits here: the won board, face and counter
    // it has just drawn must show while the name is asked.
    if (game != nullptr)
        game->Flush();
    YScreen screen(game);
    std::atomic<bool> done {false};
    auto* window = new TFastWindow(CentredFrame(over, kFastWidth, kFastHeight, screen.Frame()), "Fast Times",
        int16(level), name, &done);
    window->Show();
    while (!done.load())
        snooze(kWaitInterval);
    if (yeb_app != nullptr)
        yeb_app->SetCursor(Y_HAND_CURSOR);
}
