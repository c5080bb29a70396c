/*
 * Runs a small fixed-size dialog that reads a line number and posts it to the text window it was
 * made for. Both buttons target this window, so OK and Cancel come back through MessageReceived:
 * OK leads to GoToLine and leaves the dialog open for another jump, while Cancel posts a quit
 * request. QuitRequested tells the text window, hides the dialog and refuses to quit by itself.
 */
#include "VGoToLineWindow.h"

#include "VTextView.h"

#include "Beep.h"
#include "Button.h"
#include "Cursor.h"
#include "Font.h"
#include "InterfaceDefs.h"
#include "ScrollView.h"
#include "StringView.h"
#include "TextView.h"
#include "YApplication.h"
#include "YMessage.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

const rgb_color kGrey = {235, 235, 235, 255};

} // namespace

VGoToLineWindow::VGoToLineWindow(YWindow* textWindow, YPoint topLeft)
    : YWindow(YRect(0, 0, 210, 70), "GoToLine Window", Y_TITLED_WINDOW, Y_NOT_RESIZABLE | Y_NOT_ZOOMABLE,
          Y_CURRENT_WORKSPACE),
      fTextWindow(textWindow)
{
    BuildContents();
    MoveTo(topLeft);
}

void VGoToLineWindow::BuildContents()
{
    auto* top = new YView(Bounds(), "ourtopview", Y_FOLLOW_ALL_SIDES, Y_WILL_DRAW);
    top->SetViewColor(kGrey);
    top->SetLowColor(kGrey);
    AddChild(top);

    auto* label = new YStringView(YRect(10, 10, 140, 26), "Text", "Go To Line Number:", Y_FOLLOW_LEFT | Y_FOLLOW_TOP,
        Y_WILL_DRAW);
    label->SetFont(yeb_bold_font);
    // The whole label in this system's bold font, which is wider than the
    // frame's; the number field starts well to the right of it.
    label->ResizeTo(std::max(label->Bounds().Width(), std::ceil(label->StringWidth(label->Text())) - 1),
        label->Bounds().Height());
    label->SetViewColor(kGrey);
    label->SetLowColor(kGrey);
    top->AddChild(label);

    YRect frame(160, 10, 200, 25);
    fNumber = new VTextView(frame.OffsetToCopy(0, 0), "Name", Y_FOLLOW_ALL_SIDES,
        Y_WILL_DRAW | Y_PULSE_NEEDED | Y_NAVIGABLE);
    fNumber->MoveTo(frame.LeftTop());
    auto* box = new YScrollView("box", fNumber, Y_FOLLOW_LEFT | Y_FOLLOW_TOP, 0, false, false, Y_FANCY_BORDER);
    top->AddChild(box);
    fNumber->SetFontAndColor(yeb_bold_font);
    // Five bytes hold at most 99999, so the number read in GoToLine fits an int32 with room to
    // spare.
    fNumber->SetMaxBytes(5);
    for (uint32 c = 0; c < 32; ++c)
        fNumber->DisallowChar(c);
    fNumber->SetText("1");
    fNumber->MakeFocus(true);
    fNumber->SelectAll();

    auto* cancel = new YButton(YRect(10, 40, 90, 60), "Cancel", "Cancel", new YMessage('CANc'),
        Y_FOLLOW_LEFT | Y_FOLLOW_TOP, Y_WILL_DRAW | Y_NAVIGABLE);
    cancel->SetViewColor(kGrey);
    top->AddChild(cancel);
    cancel->SetTarget(this);
    auto* ok = new YButton(YRect(120, 40, 200, 60), "OK", "OK", new YMessage('OKOk'), Y_FOLLOW_LEFT | Y_FOLLOW_TOP,
        Y_WILL_DRAW | Y_NAVIGABLE);
    ok->SetViewColor(kGrey);
    top->AddChild(ok);
    ok->SetTarget(this);
    SetDefaultButton(ok);
}

void VGoToLineWindow::MessageReceived(YMessage* message)
{
    switch (message->what) {
    case 'OKOk':
        GoToLine();
        return;
    case 'CANc':
        PostMessage(Y_QUIT_REQUESTED);
        return;
    default:
        YWindow::MessageReceived(message);
    }
}

void VGoToLineWindow::GoToLine()
{
    const char* text = fNumber->Text();
    if (text == nullptr || text[0] == '\0')
        return;
    long number = 0;
    // Leading blanks are skipped and reading stops at the first byte that is no digit: "12ab"
    // gives 12, while "ab" converts nothing and beeps.
    if (std::sscanf(text, "%ld", &number) != 1) {
        beep();
        return;
    }
    YMessage go('GTLn');
    // The typed number counts from 1, the message from 0, so 1 goes out as 0. The range is not
    // checked here: 0 goes out as -1, and a number past the last line goes out less one like the
    // others.
    go.AddInt32("LineNumber", int32(number - 1));
    fTextWindow->PostMessage(&go);
}

bool VGoToLineWindow::QuitRequested()
{
    fTextWindow->PostMessage(uint32('GTCo'));
    Hide();
    return false;
}

void VGoToLineWindow::WindowActivated(bool active)
{
    YWindow::WindowActivated(active);
    if (!active)
        return;
    // Selected whole on each activation, so that the next digits typed replace the old number.
    fNumber->SelectAll();
    YPoint where;
    uint32 buttons = 0;
    fNumber->GetMouse(&where, &buttons, false);
    if (!fNumber->Bounds().Contains(where) && yeb_app != nullptr)
        yeb_app->SetCursor(Y_HAND_CURSOR);
}
