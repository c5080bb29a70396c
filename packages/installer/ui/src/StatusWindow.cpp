#include "installer/StatusWindow.h"

#include <cstdio>

#include "Button.h"
#include "StatusBar.h"
#include "YMessage.h"
#include "ground/Kernel.h"
#include "installer/PackageFile.h"
#include "installer/WindowUtils.h"

namespace installer {

namespace {

constexpr bigtime_t kPause = 1000000;

}   // namespace

StatusWindow::StatusWindow(YRect frame, const char* title)
    :
    YWindow(frame, title, Y_TITLED_WINDOW, Y_NOT_RESIZABLE | Y_NOT_CLOSABLE | Y_NOT_ZOOMABLE)
{
    Lock();
    MoveTo(-frame.Width() - 10, -frame.Height() - 10);
    AddChild(new StatusView(Bounds(), "statview"));
    // Shown and hidden at once, so that the thread runs and the views are
    // attached while nothing shows.
    Show();
    Hide();
    PlaceWindow(this, 0.5f, 0.5f);
    Unlock();
}

YMessenger StatusWindow::ViewMessenger() const
{
    return YMessenger(FindView("statview"), this);
}

void StatusWindow::ShowOnce()
{
    if (IsHidden())
        Show();
}

void StatusWindow::HideOnce()
{
    if (!IsHidden())
        Hide();
}

StatusView::StatusView(YRect frame, const char* name)
    :
    YView(frame, name, Y_FOLLOW_NONE, Y_WILL_DRAW)
{
    fBar = new YStatusBar(YRect(10, 12, frame.Width() - 10, 26), "statusbar", "Progress!",
        "trailing");
    fBar->SetBarHeight(14);
    AddChild(fBar);
    YRect bounds = Bounds();
    fCancel = new YButton(YRect(bounds.right - 90, bounds.bottom - 34, bounds.right - 10,
        bounds.bottom - 10), "cancel", "Cancel", new YMessage(kMsgStatusCancel),
        Y_FOLLOW_RIGHT | Y_FOLLOW_BOTTOM);
    fCancel->SetEnabled(false);
    AddChild(fCancel);
}

void StatusView::AttachedToWindow()
{
    YView::AttachedToWindow();
    SetViewColor(230, 230, 230);
    fCancel->SetTarget(this);
    // The frame holds the bar alone; the bar grows to take its label line
    // above the 14 pixels of the bar.
    float height = 0;
    fBar->GetPreferredSize(nullptr, &height);
    fBar->ResizeTo(fBar->Bounds().Width(), height);
}

void StatusView::MessageReceived(YMessage* message)
{
    auto* window = static_cast<StatusWindow*>(Window());
    switch (message->what) {
        case 'Extr':
            message->RemoveName("text");
            message->AddString("text", "Installing: ");
            fCancel->SetEnabled(true);
            [[fallthrough]];
        case kMsgStatusStart: {
            fItemCount = 0;
            message->FindInt32("item count", &fItemCount);
            fCurrentItem = 0;
            if (fItemCount != 0)
                snprintf(fTrailing, sizeof(fTrailing), " of %d", (int)fItemCount);
            else
                fTrailing[0] = '\0';
            window->ShowOnce();
            window->Activate();
            const char* text = "";
            message->FindString("text", &text);
            fBar->Reset(text, fTrailing);
            fBar->Invalidate();
            int64 bytes = 0;
            if (message->FindInt64("bytes", &bytes) != Y_OK) {
                int32 small = 0;
                message->FindInt32("bytes", &small);
                bytes = small;
            }
            fBar->SetMaxValue((float)bytes);
            return;
        }
        case kMsgStatusFile: {
            fCurrentItem++;
            char number[40];
            snprintf(number, sizeof(number), "%d", (int)fCurrentItem);
            const char* name = message->GetString("filename", "");
            fBar->Update(0, name, number);
            return;
        }
        case kMsgStatusProgress: {
            int64 bytes = 0;
            if (message->FindInt64("bytes", &bytes) != Y_OK) {
                int32 small = 0;
                message->FindInt32("bytes", &small);
                bytes = small;
            }
            fBar->Update((float)bytes);
            return;
        }
        case 'Done':
            fItemCount = fCurrentItem = 0;
            fBar->Update(0, "Finished", "");
            window->UpdateIfNeeded();
            snooze(kPause);
            fCancel->SetEnabled(false);
            window->HideOnce();
            fBar->Reset("Idle", "");
            return;
        case kMsgStatusCancel:
            fBar->Reset("Canceling...");
            fBar->Invalidate();
            window->UpdateIfNeeded();
            snooze(kPause);
            if (window->Package() != nullptr)
                window->Package()->cancel = true;
            fCancel->SetEnabled(false);
            return;
        case Y_QUIT_REQUESTED:
            // The install looper ends the window with itself.
            window->PostMessage(Y_QUIT_REQUESTED);
            return;
        default:
            return;
    }
}

}   // namespace installer
