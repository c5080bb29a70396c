/*
 * Asks the user for find and replace texts and options, and keeps the answers in one state that
 * callers reach through find_state(). run_find_dialog copies the last texts out, shows the dialog
 * and polls its atomic result while the dialog's own thread handles buttons and keys. Each button,
 * Escape and the close box end up as a code in that result. Once it is set, the runner locks the
 * dialog, reads fields and boxes, stores them under the state's lock and quits the dialog.
 * Replacing in all windows is handed to the application as a message instead of being reported to
 * the caller.
 */
#include "FindReplace.h"

#include "Button.h"
#include "CheckBox.h"
#include "Font.h"
#include "TextView.h"
#include "Window.h"
#include "YApplication.h"
#include "YMessage.h"
#include "YMessageFilter.h"
#include "YUTF8.h"

#include <ground/Kernel.h>

#include <algorithm>
#include <cstring>

namespace {

enum : uint32 { kAllWindowsBox = 'RACB' };

// A label.
class TStaticTextView : public YView {
public:
    TStaticTextView(YRect frame, const char* text) : YView(frame, "ST", 0, Y_WILL_DRAW), fText(text)
    {
        SetFont(yeb_plain_font);
        SetViewColor(220, 220, 220, 255);
        SetLowColor(220, 220, 220, 255);
    }
    void Draw(YRect) override { DrawString(fText.c_str(), YPoint(5, 11)); }

private:
    std::string fText;
};

// A one-line entry field: Enter is the dialog's default button, not a new
// line in the text searched for, and Tab (Shift-Tab) moves on to the next
// (previous) control, not a tab typed into it.
class TEntryField : public YTextView {
public:
    using YTextView::YTextView;
    void KeyDown(const char* bytes, int32 numBytes) override
    {
        if (numBytes == 1 && bytes[0] == Y_TAB && Window() != nullptr) {
            // Stays 0, a plain Tab, when the window has no current message to take Shift from.
            int32 modifiers = 0;
            if (YMessage* current = Window()->CurrentMessage())
                current->FindInt32("modifiers", &modifiers);
            Window()->HandleNavigation(bytes, uint32(modifiers));
            return;
        }
        // A disabled default button still swallows Enter, so no line break gets into the field.
        // Without a default button, Enter falls through to the ordinary text view.
        YButton* button = Window() != nullptr ? Window()->DefaultButton() : nullptr;
        if (numBytes == 1 && bytes[0] == Y_ENTER && button != nullptr) {
            if (button->IsEnabled())
                button->KeyDown(bytes, numBytes);
            return;
        }
        YTextView::KeyDown(bytes, numBytes);
    }
};

// The dialogs' key filter: Escape is the dialog's Cancel button, wherever
// the focus is.
class TDialogFilter : public YMessageFilter {
public:
    TDialogFilter() : YMessageFilter(Y_KEY_DOWN) {}
    filter_result Filter(YMessage* message, YHandler**) override
    {
        const char* bytes = nullptr;
        int32 modifiers = 0;
        message->FindInt32("modifiers", &modifiers);
        // Only a lone Escape without Command counts. The tests run in this order so that an empty
        // string, whose first byte is already the terminator, is turned away before bytes[1] is
        // read.
        if (message->FindString("bytes", &bytes) != Y_OK || bytes[0] != Y_ESCAPE || bytes[1] != '\0'
            || (modifiers & Y_COMMAND_KEY))
            return Y_DISPATCH_MESSAGE;
        auto* window = dynamic_cast<YWindow*>(Looper());
        auto* cancel = window != nullptr ? dynamic_cast<YButton*>(window->FindView("cancel")) : nullptr;
        if (cancel == nullptr || !cancel->IsEnabled())
            return Y_DISPATCH_MESSAGE;
        // Takes the same way as a click on Cancel, so the result is set in one place. Skipping the
        // message then keeps the Escape from the focused field.
        cancel->Invoke();
        return Y_SKIP_MESSAGE;
    }
};

// The value a box had before "Replace in All Windows" forced it, kept in the box's own message. It
// reads as false when nothing was stored.
bool Previous(const YCheckBox* box)
{
    int32 value = 0;
    if (box->Message() != nullptr)
        box->Message()->FindInt32("previous", &value);
    return value != 0;
}

}   // namespace

// Built on the first call and shared from then on. The lock is not taken here: callers hold
// state.lock while they touch the fields.
FindState& find_state()
{
    static FindState state;
    return state;
}

// The limit counts bytes, not characters: with limit 39, 38 ASCII letters followed by a two-byte
// character give 38 bytes.
std::string cut_utf8(const char* text, size_t length, size_t limit)
{
    return std::string(text, utf8_cut_length(text, length, limit));
}

TMessageDialog::TMessageDialog(YRect frame, const char* title)
    : YWindow(frame, title, Y_MODAL_WINDOW, Y_NOT_RESIZABLE | Y_NOT_ZOOMABLE)
{
    AddCommonFilter(new TDialogFilter);
}

void TMessageDialog::MessageReceived(YMessage* message)
{
    // The result is written on the dialog's thread and polled from the runner's, hence the atomic.
    // Zero means still open, so no button code may be 0.
    if (message->what == kDialogCancel || message->what == kDialogAccept) {
        fResult = message->what;
        return;
    }
    YWindow::MessageReceived(message);
}

bool TMessageDialog::QuitRequested()
{
    // Closed by its box: as Cancel. The runner closes it.
    if (fResult.load() == 0) {
        // Refusing to quit keeps the dialog alive for run_find_dialog, which still has to read its
        // result, fields and boxes.
        fResult = kDialogCancel;
        return false;
    }
    return true;
}

TEntryDialog::TEntryDialog(YRect frame, const char* title) : TMessageDialog(frame, title) {}

YTextView* TEntryDialog::AddField(int which, YRect frame, const char* label, const char* text)
{
    // The background view must already be the window's first child, so constructors add it before
    // their first AddField call.
    YView* back = ChildAt(0);
    back->AddChild(new TStaticTextView(YRect(frame.left, frame.top, frame.left + 89, frame.bottom), label));
    YRect field(frame.left + 90, frame.top, frame.right, frame.bottom);
    // The text rectangle is in the field's own coordinates: a frame of 10 to 350 across gives a
    // field of 100 to 350, and text from 2 to 248 in it.
    auto* view = new TEntryField(field, which == 1 ? "te1" : "te2", field.OffsetToCopy(0, 0).InsetByCopy(2, 2),
        Y_FOLLOW_LEFT | Y_FOLLOW_TOP, Y_WILL_DRAW | Y_NAVIGABLE);   // a steady caret
    view->SetText(text != nullptr ? text : "");
    view->SetWordWrap(false);
    back->AddChild(view);
    if (which == 1)
        fField1 = view;
    else
        fField2 = view;
    return view;
}

// A null `replace` makes the find dialog: 40 units lower, with no second field, no all-windows box
// and no Replace All button. An empty string still makes the replace dialog.
TFindReplaceDialog::TFindReplaceDialog(YPoint where, const char* find, const char* replace)
    : TEntryDialog(YRect(where.x, where.y, where.x + 360, where.y + (replace != nullptr ? 170 : 130)),
        replace != nullptr ? "Replace" : "Find")
{
    auto* back = new YView(Bounds(), "back", Y_FOLLOW_ALL_SIDES, Y_WILL_DRAW);
    back->SetViewColor(220, 220, 220, 255);
    AddChild(back);
    AddField(1, YRect(10, 10, 350, 28), "Find:", find);
    float y = 38;
    if (replace != nullptr) {
        AddField(2, YRect(10, 38, 350, 56), "Replace with:", replace);
        y = 66;
    }
    FindState& state = find_state();
    fBackwards = new YCheckBox(YRect(10, y, 170, y + 16), "backwards", "Search Backwards", new YMessage('cBAK'));
    fWrap = new YCheckBox(YRect(180, y, 350, y + 16), "wrap", "Wrap-Around Search", new YMessage('cWRP'));
    fSensitive = new YCheckBox(YRect(10, y + 20, 170, y + 36), "sensitive", "Case-Sensitive", new YMessage('cCAS'));
    {
        // Takes the state's lock, which is not recursive, so the dialog must not be constructed by
        // a thread that already holds it.
        std::lock_guard lock(state.lock);
        fBackwards->SetValue(state.forward ? 0 : 1);
        fWrap->SetValue(state.wrap ? 1 : 0);
        fSensitive->SetValue(state.caseSensitive ? 1 : 0);
    }
    back->AddChild(fBackwards);
    back->AddChild(fWrap);
    back->AddChild(fSensitive);
    // Measured from the bottom edge, the button row fits both heights: top at 96 in the find
    // dialog, at 136 in the replace dialog.
    float buttons = Bounds().bottom - 34;
    if (replace != nullptr) {
        fAllWindows = new YCheckBox(YRect(180, y + 20, 350, y + 36), "all_docs", "Replace in All Windows",
            new YMessage(kAllWindowsBox));
        back->AddChild(fAllWindows);
        back->AddChild(new YButton(YRect(20, buttons, 98, buttons + 24), "Replace All", "Replace All",
            new YMessage(kDialogReplaceAll), Y_FOLLOW_LEFT | Y_FOLLOW_TOP, Y_WILL_DRAW | Y_NAVIGABLE));
    }
    back->AddChild(new YButton(YRect(180, buttons, 258, buttons + 24), "cancel", "Cancel", new YMessage(kDialogCancel)));
    auto* ok = new YButton(YRect(270, buttons, 348, buttons + 24), "ok", replace != nullptr ? "Replace" : "Find",
        new YMessage(kDialogAccept));
    back->AddChild(ok);
    // Enter in either field goes to the default button, so this decides what Enter does.
    SetDefaultButton(ok);
    fField1->SelectAll();
    fField1->MakeFocus(true);
}

bool TFindReplaceDialog::Backwards() const { return fBackwards->Value() != 0; }
bool TFindReplaceDialog::Wrap() const { return fWrap->Value() != 0; }
bool TFindReplaceDialog::CaseSensitive() const { return fSensitive->Value() != 0; }
bool TFindReplaceDialog::AllWindows() const { return fAllWindows != nullptr && fAllWindows->Value() != 0; }
bool TFindReplaceDialog::PreviousBackwards() const { return Previous(fBackwards); }
bool TFindReplaceDialog::PreviousWrap() const { return Previous(fWrap); }

// Ticking the all-windows box forces a forward, wrapping search, locks those two boxes and leaves
// Replace All as the default button in place of Replace. Unticking undoes each of these.
void TFindReplaceDialog::MessageReceived(YMessage* message)
{
    switch (message->what) {
        case kAllWindowsBox: {
            auto* ok = dynamic_cast<YButton*>(FindView("ok"));
            auto* all = dynamic_cast<YButton*>(FindView("Replace All"));
            if (fAllWindows->Value() != 0) {
                for (YCheckBox* box : {fBackwards, fWrap}) {
                    // The old entry goes first, so that ticking the box a second time leaves one
                    // current value to read back. Both values must be stored before the boxes are
                    // forced below.
                    box->Message()->RemoveName("previous");
                    box->Message()->AddInt32("previous", box->Value());
                }
                fWrap->SetValue(1);
                fBackwards->SetValue(0);
                fWrap->SetEnabled(false);
                fBackwards->SetEnabled(false);
                if (ok != nullptr)
                    ok->SetEnabled(false);
                if (all != nullptr)
                    SetDefaultButton(all);
            } else {
                fBackwards->SetValue(Previous(fBackwards) ? 1 : 0);
                fWrap->SetValue(Previous(fWrap) ? 1 : 0);
                fWrap->SetEnabled(true);
                fBackwards->SetEnabled(true);
                if (ok != nullptr) {
                    ok->SetEnabled(true);
                    SetDefaultButton(ok);
                }
            }
            break;
        }
        case kDialogReplaceAll:
            fResult = kDialogReplaceAll;
            break;
        default:
            TMessageDialog::MessageReceived(message);
    }
}

bool run_find_dialog(bool replace, YWindow* window)
{
    FindState& state = find_state();
    std::string find, replacement;
    {
        // Released before the dialog is built, because its constructor takes the same lock and
        // would otherwise wait for it forever.
        std::lock_guard lock(state.lock);
        find = state.find;
        replacement = state.replace;
    }
    auto* dialog = new TFindReplaceDialog(YPoint(100, 100), find.c_str(), replace ? replacement.c_str() : nullptr);
    dialog->Show();
    // The window's thread is held here, so it redraws the window itself between sleeps of 50 ms.
    // Otherwise areas the dialog uncovers would stay unpainted until it closes.
    while (dialog->Result() == 0) {
        if (window != nullptr)
            window->UpdateIfNeeded();
        snooze(50000);
    }
    uint32 result = dialog->Result();
    bool confirmed = result != kDialogCancel;
    dialog->Lock();
    // At most 39 bytes and the terminator make 40, which fits the 41-byte arrays that the memcpy
    // calls below fill.
    std::string text1 = cut_utf8(dialog->Field(1)->Text(), size_t(dialog->Field(1)->TextLength()), 39);
    std::string text2 = replace ? cut_utf8(dialog->Field(2)->Text(), size_t(dialog->Field(2)->TextLength()), 39) : "";
    {
        std::lock_guard lock(state.lock);
        // Written on Cancel too, so that an earlier Replace All does not linger.
        state.replaceAll = result == kDialogReplaceAll;
        if (confirmed) {
            state.forward = !dialog->Backwards();
            state.wrap = dialog->Wrap();
            state.caseSensitive = dialog->CaseSensitive();
        }
        // An empty find text keeps the stored texts and makes the call return false, though the
        // options above are already taken over. An empty replacement is accepted.
        if (confirmed && !text1.empty()) {
            memcpy(state.find, text1.c_str(), text1.size() + 1);
            if (replace)
                memcpy(state.replace, text2.c_str(), text2.size() + 1);
        } else {
            confirmed = false;
        }
        // The forced box values must not outlast this run: with Search Backwards ticked before the
        // all-windows box, forward was just set to true and goes back to false here.
        if (replace && dialog->AllWindows()) {
            state.forward = !dialog->PreviousBackwards();
            state.wrap = dialog->PreviousWrap();
            if (confirmed) {
                // The application does the replacing for all windows, so the caller is told not to
                // act as well.
                confirmed = false;
                yeb_app->PostMessage(kReplaceAllWindows);
            }
        }
    }
    dialog->Quit();
    return confirmed;
}
