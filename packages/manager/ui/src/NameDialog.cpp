/*
 * Asks for one line of text in a modal window and posts the answer to a handler as the "text"
 * string of a reply message. The constructor builds the views and shows the window itself, so
 * creating the object is enough. The buttons and the text field end the dialog with a quit
 * request, and QuitRequested sends the reply unless that request says it was canceled. Meanwhile
 * each key leads to a posted message that makes the window enable or disable OK.
 */
#include "manager/NameDialog.h"

#include <cstring>

#include "Button.h"
#include "YMessageFilter.h"
#include "TextControl.h"
#include "TextView.h"
#include "YLooper.h"
#include "YMessage.h"
#include "installer/LabelView.h"
#include "installer/WindowUtils.h"

namespace pellam {

namespace {

enum : uint32 {
    kMsgTextChanged = 'CTxt',
};

// After every key the dialog looks at the text again, once the key has
// reached the field. The window hands keys to its focus view itself, so
// the filter sits on the window, not on the field.
class KeyFilter : public YMessageFilter {
public:
    KeyFilter() : YMessageFilter(Y_PROGRAMMED_DELIVERY, Y_ANY_SOURCE, Y_KEY_DOWN) {}

    // Posting puts the check in the window's queue behind the key being handled, and returning
    // dispatch lets that key go on to the field.
    filter_result Filter(YMessage*, YHandler** target) override
    {
        if (YLooper* looper = *target != nullptr ? (*target)->Looper() : nullptr) {
            YMessage changed(kMsgTextChanged);
            looper->PostMessage(&changed, looper);
        }
        return Y_DISPATCH_MESSAGE;
    }
};

}   // namespace

NameDialog::NameDialog(YRect frame, const char* label, const char* text, YMessage* reply,
    YHandler* target, const char* prompt)
    :
    YWindow(frame, "dialog", Y_MODAL_WINDOW, Y_NOT_MOVABLE),
    fTarget(target),
    fReply(reply)
{
    Lock();
    installer::PlaceWindow(this, 0.5f, 0.333f);
    auto* background = new YView(Bounds(), "background", Y_FOLLOW_ALL, Y_WILL_DRAW);
    background->SetViewColor(230, 230, 230);
    AddChild(background);
    YRect r = Bounds().InsetByCopy(10, 10);
    float top = r.top;
    if (prompt != nullptr) {
        background->AddChild(new installer::LabelView(YRect(r.left, top, r.right, top + 28), prompt));
        top += 28;
    }
    // With a prompt the field starts 33 below the inset top, without one 5 below it.
    YRect field(r.left, top + 5, r.right - 2, top + 25);
    // This quit request carries no "canceled" flag, so QuitRequested treats it like OK.
    auto* control = new YTextControl(field, "Text", label, text != nullptr ? text : "",
        new YMessage(Y_QUIT_REQUESTED), Y_FOLLOW_LEFT | Y_FOLLOW_TOP, Y_WILL_DRAW | Y_NAVIGABLE);
    background->AddChild(control);
    control->SetTarget(this);
    control->SetDivider(field.Width() / 3);
    AddCommonFilter(new KeyFilter);
    control->MakeFocus(true);

    YRect okFrame(r.right - 70, r.bottom - 20, r.right, r.bottom);
    auto* accept = new YMessage(Y_QUIT_REQUESTED);
    accept->AddBool("canceled", false);
    auto* ok = new YButton(okFrame, "ok", "OK", accept, Y_FOLLOW_LEFT | Y_FOLLOW_TOP,
        Y_WILL_DRAW | Y_NAVIGABLE);
    background->AddChild(ok);
    SetDefaultButton(ok);
    ok->SetEnabled(text != nullptr && text[0] != '\0');
    auto* cancelMessage = new YMessage(Y_QUIT_REQUESTED);
    cancelMessage->AddBool("canceled", true);
    // Buttons are 70 wide, so a shift of 84 leaves a gap of 14.
    auto* cancel = new YButton(okFrame.OffsetByCopy(-84, 0), "cancel", "Cancel", cancelMessage,
        Y_FOLLOW_LEFT | Y_FOLLOW_TOP, Y_WILL_DRAW | Y_NAVIGABLE);
    background->AddChild(cancel);
    Unlock();
    Show();
}

// The dialog owns the reply, sent or not, but not the target.
NameDialog::~NameDialog()
{
    delete fReply;
}

void NameDialog::MessageReceived(YMessage* message)
{
    if (message->what != kMsgTextChanged) {
        YWindow::MessageReceived(message);
        return;
    }
    auto* control = dynamic_cast<YTextControl*>(FindView("Text"));
    auto* ok = dynamic_cast<YButton*>(FindView("ok"));
    if (control != nullptr && ok != nullptr)
        ok->SetEnabled(control->Text() != nullptr && control->Text()[0] != '\0');
}

// The window closes in every case, even when no reply can go out because the target has no looper.
// A missing flag leaves canceled false, which counts as accepted.
bool NameDialog::QuitRequested()
{
    bool canceled = false;
    YMessage* asking = CurrentMessage();
    if (asking != nullptr)
        asking->FindBool("canceled", &canceled);
    if (!canceled && fReply != nullptr && fTarget != nullptr && fTarget->Looper() != nullptr) {
        auto* control = dynamic_cast<YTextControl*>(FindView("Text"));
        fReply->AddString("text", control != nullptr && control->Text() != nullptr ? control->Text() : "");
        fTarget->Looper()->PostMessage(fReply, fTarget);
    }
    return true;
}

}   // namespace pellam
