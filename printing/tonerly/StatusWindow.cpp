// Tonerly's add-printer dialog: the new printer's name.

#include "TonerlyDialogs.h"

#include "Button.h"
#include "Font.h"
#include "StringView.h"
#include "TextControl.h"
#include "TextView.h"
#include "YMessage.h"

#include <ground/Kernel.h>

#include <cstring>

namespace tonerly {

// A null driver name becomes an empty string, because a std::string must not be built from a null
// pointer.
TStatusView::TStatusView(YRect frame, const char* driverName)
    : YView(frame, "", Y_FOLLOW_ALL_SIDES, Y_WILL_DRAW), fDriverName(driverName != nullptr ? driverName : "")
{
    SetViewColor(216, 216, 216);
    SetFontSize(9);
    SetDrawingMode(Y_OP_OVER);
}

void TStatusView::AttachedToWindow()
{
    YRect fieldFrame(8, 35, 192, 51);
    fName = new YTextControl(fieldFrame, "tc:name", "Name:", "", new YMessage(kNameText));
    YFont font(yeb_plain_font);
    font.SetSize(9);
    fName->SetFont(&font);
    // The divider at 0 leaves the field's own label no room; the bold text 18 pixels above takes
    // its place.
    fName->SetDivider(0);
    // 127 bytes and the terminator fill fName in TStatusWindow exactly.
    fName->TextView()->SetMaxBytes(127);
    AddChild(fName);
    auto* label = new YStringView(fieldFrame.OffsetByCopy(0, -18), "sv:label", "Please name this printer:");
    label->SetFont(yeb_bold_font);
    AddChild(label);
    auto* ok = new YButton(YRect(115, 88, 185, 108), "bt:ok", "OK", new YMessage(kNameOK));
    auto* cancel = new YButton(YRect(15, 88, 85, 108), "bt:cancel", "Cancel", new YMessage(kNameCancel));
    AddChild(ok);
    AddChild(cancel);
    fOK = ok;
    fCancel = cancel;
    Window()->SetDefaultButton(ok);
    fName->MakeFocus(true);
}

void TStatusView::Draw(YRect)
{
    DrawRaisedFrame(this, Bounds(), make_color(120, 120, 120));
}

TStatusWindow::TStatusWindow(YRect frame, sem_id semaphore, const char* driverName)
    : YWindow(frame, "", Y_MODAL_WINDOW, 0), fSemaphore(semaphore)
{
    // PrinterName() returns this buffer directly, so it has to be a valid string before the window
    // is shown.
    fName[0] = '\0';
    Lock();
    fView = new TStatusView(YRect(0, 0, 200, 120), driverName);
    AddChild(fView);
    Unlock();
    Show();
}

void TStatusWindow::MessageReceived(YMessage* message)
{
    switch (message->what) {
    case kNameOK:
        // strncpy writes no terminator when the text fills the space, so the last byte is set by
        // hand. The copy precedes the release because add_printer reads the name as soon as it
        // wakes.
        strncpy(fName, fView->fName->Text(), sizeof(fName) - 1);
        fName[sizeof(fName) - 1] = '\0';
        release_sem(fSemaphore);
        return;
    case kNameCancel:
        // An empty name stands for Cancel: add_printer then returns null and makes no node.
        fName[0] = '\0';
        release_sem(fSemaphore);
        return;
    default:
        return;
    }
}

bool TStatusWindow::QuitRequested()
{
    // Closing the dialog any other way counts as Cancel.
    fName[0] = '\0';
    release_sem(fSemaphore);
    // The window must outlive this call, since add_printer still copies the name from it before
    // calling Quit.
    return false;
}

}   // namespace tonerly
