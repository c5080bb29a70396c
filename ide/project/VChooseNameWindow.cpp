/*
 * Asks for a group's name in a small modal window and hands the answer to another window. The
 * constructor builds the views and fills the field; the two buttons send their messages to
 * MessageReceived, which posts 'SNam' for OK and then, as for Cancel, asks the window to quit. No
 * result is returned to the caller, so the asking window has to handle 'SNam' itself.
 */
#include "VChooseNameWindow.h"

#include "VTextView.h"

#include "Button.h"
#include "Font.h"
#include "Screen.h"
#include "ScrollView.h"
#include "StringView.h"
#include "YMessage.h"

namespace {

constexpr int32 kNameBytes = 32;

}  // namespace

VChooseNameWindow::VChooseNameWindow(YWindow* answerTo, VSectionLine* group, const char* name)
    : YWindow(YRect(0, 0, 240, 90), "ChooseNameWindow", Y_MODAL_WINDOW, Y_NOT_RESIZABLE), fAnswerTo(answerTo),
      fGroup(group)
{
    auto* top = new YView(Bounds(), "ourtopview", Y_FOLLOW_ALL_SIDES, Y_WILL_DRAW);
    top->SetViewColor(235, 235, 235);
    top->SetLowColor(235, 235, 235);
    AddChild(top);
    auto* label = new YStringView(YRect(20, 10, 190, 26), "label", "Name for this Group:");
    label->SetFont(yeb_bold_font);
    label->SetViewColor(235, 235, 235);
    label->SetLowColor(235, 235, 235);
    top->AddChild(label);
    auto* field = new VTextView(YRect(20, 32, 220, 47), "Name", Y_FOLLOW_LEFT | Y_FOLLOW_TOP, Y_WILL_DRAW | Y_NAVIGABLE);
    field->SetFontAndColor(yeb_bold_font);
    field->SetMaxBytes(kNameBytes);
    field->SetWordWrap(false);
    // A null name leaves the field empty. Selecting all of it lets the first key typed replace the
    // old name.
    field->SetText(name != nullptr ? name : "");
    field->SelectAll();
    fName = field;
    top->AddChild(new YScrollView("box", field, Y_FOLLOW_LEFT | Y_FOLLOW_TOP, 0, false, false, Y_FANCY_BORDER));
    auto* ok = new YButton(YRect(130, 60, 210, 80), "ok", "OK", new YMessage('OKOk'));
    top->AddChild(ok);
    top->AddChild(new YButton(YRect(20, 60, 100, 80), "cancel", "Cancel", new YMessage('CANc')));
    SetDefaultButton(ok);
    field->MakeFocus(true);
    // Centred on the screen.
    const YRect screen = YScreen(this).Frame();
    MoveTo((screen.Width() - Frame().Width()) / 2, (screen.Height() - Frame().Height()) / 2);
}

void VChooseNameWindow::MessageReceived(YMessage* message)
{
    switch (message->what) {
    case 'OKOk': {
        YMessage rename('SNam');
        if (fName->Text() != nullptr)
            rename.AddString("Name", fName->Text());
        // The group travels as a bare pointer, so it must still exist when the asking window
        // handles the message.
        rename.AddPointer("Section", fGroup);
        fAnswerTo->PostMessage(&rename);
        PostMessage(Y_QUIT_REQUESTED);
        return;
    }
    case 'CANc':
        PostMessage(Y_QUIT_REQUESTED);
        return;
    default:
        YWindow::MessageReceived(message);
    }
}
