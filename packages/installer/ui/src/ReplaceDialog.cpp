#include "installer/ReplaceDialog.h"

#include "Bitmap.h"
#include "Box.h"
#include "Button.h"
#include "CheckBox.h"
#include "RadioButton.h"
#include "YMessage.h"
#include "installer/InstallWindow.h"
#include "installer/InterfaceBitmaps.h"
#include "installer/LabelView.h"
#include "installer/WindowUtils.h"

namespace installer {

ReplaceDialog::ReplaceDialog(int32* choice, bool* dontAsk, const char* text)
    :
    YWindow(YRect(0, 0, 300, 230), "", Y_MODAL_WINDOW, Y_NOT_RESIZABLE),
    fChoice(choice),
    fDontAsk(dontAsk)
{
    Lock();
    PlaceWindow(this, 0.5f, 0.25f);
    AddChild(new ReplaceView(Bounds(), (int16)(*fChoice & 0xFFFF), text));
    Unlock();
}

status_t ReplaceDialog::Go()
{
    thread_id caller = find_thread(nullptr);
    Show();
    if (Thread() == caller)
        return Y_ERROR;
    Lock();
    WaitForLooper(this);
    return Y_OK;
}

void ReplaceDialog::MessageReceived(YMessage* message)
{
    switch (message->what) {
        case kMsgReplaceChoice: {
            int32 choice = 0;
            if (message->FindInt32("choice", &choice) == Y_OK)
                *fChoice = choice;
            return;
        }
        case kMsgDontAsk: {
            void* source = nullptr;
            if (message->FindPointer("source", &source) == Y_OK && source != nullptr)
                *fDontAsk = static_cast<YControl*>(source)->Value() == 1;
            return;
        }
        default:
            YWindow::MessageReceived(message);
            return;
    }
}

bool ReplaceDialog::QuitRequested()
{
    bool canceled = false;
    if (YMessage* message = CurrentMessage()) {
        if (message->FindBool("canceled", &canceled) == Y_OK && canceled)
            *fChoice = Y_CANCELED;
    }
    return YWindow::QuitRequested();
}

ReplaceView::ReplaceView(YRect frame, int16 initialChoice, const char* text)
    :
    YView(frame, "replview", Y_FOLLOW_ALL, Y_WILL_DRAW),
    fInitialChoice(initialChoice),
    fText(text)
{
}

void ReplaceView::AttachedToWindow()
{
    YView::AttachedToWindow();
    SetViewColor(230, 230, 230);
    YRect r = Bounds().InsetByCopy(10, 10);
    // The text leaves room for the icon at its left.
    auto* label = new LabelView(YRect(r.left + 40, r.top, r.right, r.top + 52), fText);
    AddChild(label);

    auto* box = new YBox(YRect(r.left, r.top + 60, r.right, r.top + 150), "radiobox", Y_FOLLOW_ALL,
        Y_WILL_DRAW | Y_FRAME_EVENTS | Y_NAVIGABLE_JUMP, Y_FANCY_BORDER);
    box->SetLabel("Options");
    box->SetViewColor(230, 230, 230);
    box->SetLowColor(230, 230, 230);
    AddChild(box);
    YRect b = box->Bounds().InsetByCopy(12, 20);
    struct Choice {
        const char* label;
        int32 value;
    };
    const Choice choices[] = {{"Replace Existing", 2}, {"Rename Existing", 1}, {"Skip Item", 0}};
    float top = b.top;
    for (const Choice& choice : choices) {
        auto* message = new YMessage(kMsgReplaceChoice);
        message->AddInt32("choice", choice.value);
        auto* radio = new YRadioButton(YRect(b.left, top, b.right, top + 18), "", choice.label,
            message, Y_FOLLOW_LEFT | Y_FOLLOW_TOP);
        if (choice.value == fInitialChoice)
            radio->SetValue(1);
        box->AddChild(radio);
        top += 20;
    }

    auto* dontAsk = new YCheckBox(YRect(r.left, r.top + 158, r.right, r.top + 172), "",
        "Don't ask again, use this current setting", new YMessage(kMsgDontAsk),
        Y_FOLLOW_LEFT | Y_FOLLOW_BOTTOM);
    AddChild(dontAsk);

    YRect v = Bounds().InsetByCopy(12, 12);
    auto* go = new YButton(YRect(v.right - 120, v.bottom - 24, v.right, v.bottom), "continue",
        "Continue Install", new YMessage(Y_QUIT_REQUESTED), Y_FOLLOW_RIGHT | Y_FOLLOW_BOTTOM);
    auto* cancelMessage = new YMessage(Y_QUIT_REQUESTED);
    cancelMessage->AddBool("canceled", true);
    auto* cancel = new YButton(YRect(v.right - 260, v.bottom - 24, v.right - 140, v.bottom),
        "cancel", "Cancel Install", cancelMessage, Y_FOLLOW_RIGHT | Y_FOLLOW_BOTTOM);
    AddChild(cancel);
    AddChild(go);
    if (Window() != nullptr)
        Window()->SetDefaultButton(go);
}

void ReplaceView::Draw(YRect update)
{
    YView::Draw(update);
    if (gYellowIcon == nullptr)
        return;
    YRect r = Bounds().InsetByCopy(10, 10);
    SetLowColor(255, 255, 255);
    SetDrawingMode(Y_OP_OVER);
    DrawBitmap(gYellowIcon, YRect(r.left, r.top, r.left + 31, r.top + 31));
    SetDrawingMode(Y_OP_COPY);
}

}   // namespace installer
