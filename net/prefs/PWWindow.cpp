/*
 * Asks for a password twice behind asterisks and hands the agreed text, or null, to a callback.
 * Each visible field has a hidden text view; a key filter sends the real key to the hidden view
 * and lets an asterisk go on to the visible one. Both views of a pair must have the same length
 * and selection, because offsets taken from the visible one are applied to the hidden one. OK
 * compares the hidden texts, and every way out goes through Report, which calls back once and then
 * asks the window to quit.
 */
#include "PWWindow.h"

#include "NKeyFilter.h"
#include "NWidgets.h"
#include "NetCallbacks.h"
#include "NetCommands.h"

#include "Alert.h"
#include "Beep.h"
#include "TextView.h"
#include "YClipboard.h"
#include "YMessage.h"


#include <cstring>

namespace {

const YRect kFrame(150, 100, 470, 200);
const YRect kPasswordFrame(10, 10, 250, 25);
const YRect kConfirmFrame(10, 30, 250, 45);
const YRect kOKFrame(120, 70, 200, 90);
const YRect kCancelFrame(10, 70, 90, 90);

// A hidden text view shaped like the field's own.
YTextView* HiddenTwin(YTextControl* field, const char* name)
{
    YTextView* shown = field->TextView();
    // Without Y_NAVIGABLE the Tab key cannot move the focus into a view the user does not see.
    auto* twin = new YTextView(shown->Frame(), name, shown->TextRect(), shown->ResizingMode(),
        shown->Flags() & ~(uint32)Y_NAVIGABLE);
    return twin;
}

}   // namespace

// The callback is kept as a plain pointer and not deleted here, so it must live until its Done has
// been called.
PWWindow::PWWindow(PasswordCallback* callback)
    : YWindow(kFrame, "", Y_MODAL_WINDOW, NET_DIALOG_FLAGS),
      fCallback(callback)
{
    auto* background = new NBackground(Bounds());
    fPassword = new NTextControl(kPasswordFrame, "Password", new YMessage(kPasswordField), 0.5f);
    fConfirm = new NTextControl(kConfirmFrame, "Confirm password", new YMessage(kConfirmField), 0.5f);
    fReal1 = HiddenTwin(fPassword, "real1");
    fReal2 = HiddenTwin(fConfirm, "real2");
    auto* ok = new NButton(kOKFrame, "OK", new YMessage(kPasswordOK));
    auto* cancel = new NButton(kCancelFrame, "Cancel", new YMessage(kPasswordCancel));

    Lock();
    AddChild(background);
    background->SetViewColor(kNetBackgroundColor);
    background->AddChild(fReal1);
    background->AddChild(fReal2);
    fReal1->Hide();
    fReal2->Hide();
    background->AddChild(fPassword);
    background->AddChild(fConfirm);
    background->AddChild(cancel);
    background->AddChild(ok);
    fPassword->MakeFocus(true);
    SetDefaultButton(ok);
    // The filter sees keys before the focused text view does, which lets Mask change a message
    // before its character is drawn.
    AddCommonFilter(new NKeyFilter([this](YMessage* message) { return Mask(message); }));
    Unlock();
}

filter_result PWWindow::Mask(YMessage* message)
{
    int byte = KeyByte(message);
    if (byte < 0)
        return Y_DISPATCH_MESSAGE;
    if (byte == kEscapeByte) {
        // Escape is reported here and the message still goes on; should it lead to a second
        // cancel, fReported stops that one.
        Report(nullptr);
        return Y_DISPATCH_MESSAGE;
    }
    // Tab and Enter move the focus or press the default button, so they must not end up in the
    // hidden text.
    if (byte == '\t' || byte == '\n' || byte == '\r')
        return Y_DISPATCH_MESSAGE;
    YView* focus = CurrentFocus();
    YTextView* real = nullptr;
    YTextView* shown = nullptr;
    if (focus == fPassword->TextView()) {
        real = fReal1;
        shown = fPassword->TextView();
    } else if (focus == fConfirm->TextView()) {
        real = fReal2;
        shown = fConfirm->TextView();
    }
    // With the focus elsewhere, such as on a button, there is no hidden text to keep in step.
    if (real == nullptr)
        return Y_DISPATCH_MESSAGE;
    int32 modifiers = 0;
    message->FindInt32("modifiers", &modifiers);
    if (modifiers & Y_COMMAND_KEY) {
        // The window's own Paste and Cut would reach the asterisks alone.
        if (byte == 'v' || byte == 'V') {
            Paste(shown, real);
            return Y_SKIP_MESSAGE;
        }
        if (byte == 'x' || byte == 'X') {
            int32 start = 0, end = 0;
            // The selection is read before Cut, which removes it. The hidden text loses the same
            // range, and the clipboard receives asterisks, not the password.
            shown->GetSelection(&start, &end);
            real->Delete(start, end);
            shown->Cut(yeb_clipboard);
            return Y_SKIP_MESSAGE;
        }
        return Y_DISPATCH_MESSAGE;
    }
    const char* bytes = message->GetString("bytes", "");
    // Copied before the message is changed below, because the hidden view needs the real character
    // afterwards.
    std::string typed = bytes;
    // Printable characters alone are masked. Editing keys such as Backspace pass unchanged, so
    // they act on both views alike.
    if (byte >= 0x20 && byte <= 0x7E) {
        message->ReplaceInt8("byte", '*');
        message->ReplaceString("bytes", "*");
    }
    int32 start = 0, end = 0;
    shown->GetSelection(&start, &end);
    // The hidden view takes over the visible selection before each key, so clicks and selections
    // made with the mouse are followed too.
    real->Select(start, end);
    if (!typed.empty())
        real->KeyDown(typed.c_str(), (int32)typed.size());
    return Y_DISPATCH_MESSAGE;
}

// The clipboard's text typed into a field: the real text gets it, the field
// an asterisk a byte. Only what a key would mask is taken: a text with
// other bytes is refused whole, so no character of it shows.
void PWWindow::Paste(YTextView* shown, YTextView* real)
{
    std::string text = clipboard_text();
    // A line break at the end, as a copied line has, is left out.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    for (char c : text) {
        if (uint8(c) < 0x20 || uint8(c) > 0x7e) {
            beep();
            return;
        }
    }
    // Checked before any deletion, so an empty clipboard leaves the selected text in place.
    if (text.empty())
        return;
    int32 start = 0, end = 0;
    shown->GetSelection(&start, &end);
    // Both views get the same replacement. With "abcd" typed, 1 to 3 selected and "xyz" pasted,
    // the hidden text becomes "axyzd", the field shows five asterisks and the caret goes to 4.
    real->Delete(start, end);
    real->Insert(start, text.data(), int32(text.size()));
    std::string asterisks(text.size(), '*');
    shown->Delete(start, end);
    shown->Insert(start, asterisks.data(), int32(asterisks.size()));
    shown->Select(start + int32(asterisks.size()), start + int32(asterisks.size()));
}

bool PWWindow::EntriesValid()
{
    if (strcmp(fReal1->Text(), fReal2->Text()) != 0) {
        (new YAlert("", "Passwords don't match. Try again.", "OK", nullptr, nullptr, Y_WIDTH_AS_USUAL,
             Y_INFO_ALERT))->Go();
        return false;
    }
    if (fReal1->TextLength() == 0) {
        int32 answer = (new YAlert("", "Empty password! Are you sure?", "Cancel", "OK", nullptr,
                            Y_WIDTH_AS_USUAL, Y_INFO_ALERT))->Go();
        // Go returns the index of the pressed button: 0 is Cancel, 1 is OK.
        return answer == 1;
    }
    return true;
}

void PWWindow::Report(const char* password)
{
    if (fReported)
        return;
    // Set before the callback runs, so a report arriving from within it is dropped as well.
    fReported = true;
    fCallback->Done(password);
    PostMessage(Y_QUIT_REQUESTED);
}

void PWWindow::MessageReceived(YMessage* message)
{
    switch (message->what) {
    case kPasswordOK:
        if (EntriesValid()) {
            std::string password = fReal1->Text();
            // The pointer is valid only during this call, as the string ends with the block; a
            // callback that keeps the password has to copy it.
            Report(password.c_str());
        } else {
            fPassword->MakeFocus(true);
        }
        break;
    case kPasswordCancel:
        Report(nullptr);
        break;
    // The fields' own messages need no action, and are caught here so that they do not reach the
    // base class.
    case kPasswordField:
    case kConfirmField:
        break;
    default:
        YWindow::MessageReceived(message);
    }
}

void AskPassword(PasswordCallback* callback)
{
    (new PWWindow(callback))->Show();
}
