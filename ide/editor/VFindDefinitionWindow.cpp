/*
 * Builds a small fixed-size dialog around one name field and passes the typed name on to its
 * target window. Edits in the field and clicks on the buttons arrive as messages in this window,
 * where they switch the Find button or start the closing. Find and Cancel both close through a
 * posted quit request, so the hiding and the notice to the target happen in one place.
 */
#include "VFindDefinitionWindow.h"

#include "IDEMenus.h"
#include "VKeyFilter.h"
#include "VTextView.h"

#include "Button.h"
#include "Font.h"
#include "Screen.h"
#include "ScrollView.h"
#include "StringView.h"
#include "YMessage.h"

namespace {

const rgb_color kGrey = {235, 235, 235, 255};
constexpr int32 kNameBytes = 63;

} // namespace

VFindDefinitionWindow::VFindDefinitionWindow(YWindow* target)
    : YWindow(YRect(0, 0, 280, 90), "Find Definition", Y_TITLED_WINDOW, Y_NOT_RESIZABLE | Y_NOT_ZOOMABLE,
          Y_CURRENT_WORKSPACE),
      fTarget(target)
{
    auto* top = new YView(Bounds(), "ourtopview", Y_FOLLOW_ALL_SIDES, Y_WILL_DRAW);
    top->SetViewColor(kGrey);
    top->SetLowColor(kGrey);
    AddChild(top);

    auto* label = new YStringView(YRect(20, 10, 150, 26), "Open", "Find Definition for:", Y_FOLLOW_LEFT | Y_FOLLOW_TOP,
        Y_WILL_DRAW);
    label->SetFont(yeb_bold_font);
    label->SetViewColor(kGrey);
    label->SetLowColor(kGrey);
    top->AddChild(label);

    YRect frame(20, 30, 260, 45);
    fName = new VTextView(frame.OffsetToCopy(0, 0), "Name", Y_FOLLOW_LEFT | Y_FOLLOW_TOP,
        Y_WILL_DRAW | Y_PULSE_NEEDED | Y_NAVIGABLE);
    // The field was built with its frame moved to the origin, 240 by 15, and gets its place at
    // (20, 30) here.
    fName->MoveTo(frame.LeftTop());
    fName->SetFontAndColor(yeb_plain_font);
    fName->SetMaxBytes(kNameBytes);
    fName->SetWordWrap(false);
    fName->SetModificationMessage('TXCh');
    top->AddChild(new YScrollView("box", fName, Y_FOLLOW_LEFT | Y_FOLLOW_TOP, 0, false, false, Y_FANCY_BORDER));

    fFind = new YButton(YRect(180, 60, 260, 80), "OK", "Find", new YMessage('OKOk'), Y_FOLLOW_LEFT | Y_FOLLOW_TOP,
        Y_WILL_DRAW | Y_NAVIGABLE);
    fFind->SetViewColor(kGrey);
    top->AddChild(fFind);
    fFind->SetTarget(this);
    // The field starts empty; the 'TXCh' handler enables the button once there is text.
    fFind->SetEnabled(false);
    SetDefaultButton(fFind);

    auto* cancel = new YButton(YRect(80, 60, 160, 80), "Cancel", "Cancel", new YMessage('CANc'),
        Y_FOLLOW_LEFT | Y_FOLLOW_TOP, Y_WILL_DRAW | Y_NAVIGABLE);
    cancel->SetViewColor(kGrey);
    top->AddChild(cancel);
    cancel->SetTarget(this);

    fName->MakeFocus(true);
    AddCommonFilter(new VTextKeyFilter(this, 1));

    const YRect screen = YScreen(this).Frame();
    // Centres the window: on a screen 1280 wide, a frame 280 wide gets its left edge at 500.
    MoveTo((screen.Width() - Frame().Width()) / 2, (screen.Height() - Frame().Height()) / 2);
}

void VFindDefinitionWindow::MessageReceived(YMessage* message)
{
    switch (message->what) {
    case 'TXCh':
        fFind->SetEnabled(fName->TextLength() > 0);
        return;
    case 'OKOk': {
        // An empty name is refused here too, whatever state the button is in.
        if (fName->TextLength() == 0)
            return;
        YMessage find('FDef');
        find.AddString("Text", fName->Text());
        fTarget->PostMessage(&find);
        // Goes through the message queue and ends in QuitRequested, after the name has been posted
        // to the target.
        PostMessage(Y_QUIT_REQUESTED);
        return;
    }
    case 'CANc':
        PostMessage(Y_QUIT_REQUESTED);
        return;
    default:
        if (!HandleCommonCommand(message, this))
            YWindow::MessageReceived(message);
    }
}

bool VFindDefinitionWindow::QuitRequested()
{
    fTarget->PostMessage(uint32('FDCl'));
    Hide();
    // Refusing the quit keeps the window and its views alive, merely hidden, so that the target
    // can show it again.
    return false;
}
