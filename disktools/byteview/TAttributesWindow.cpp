/*
 * Turns the raw bytes of an attribute into editable text and back, chosen by its type code, and
 * runs the small window that edits them. The window's first child is a view that holds the value
 * and a changed flag; the text view raises the flag and posts a message that updates the buttons.
 * OK, Cancel, the close box and the probe window's request to close all pass through Decide, which
 * settles whether to save and hands the result on. M_CLOSE_UNSAVED alone skips it and quits
 * directly.
 */
#include "TAttributesWindow.h"

#include "Alert.h"
#include "Button.h"
#include "StringView.h"
#include "TextView.h"
#include "YMessage.h"

#include <cerrno>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

using namespace byteview;

namespace byteview {

// Takes the bytes from the top down, so the result has four characters whatever they are;
// unprintable ones are not replaced.
std::string TypeName(uint32 type)
{
    std::string name;
    for (int shift = 24; shift >= 0; shift -= 8)
        name += char((type >> shift) & 0xFF);
    return name;
}

namespace {

// Reads a number in the machine's byte order from the front of the value. A longer value is
// accepted and its rest ignored; a shorter one fails and leaves `out` untouched. Copying with
// memcpy puts no alignment demand on the bytes.
template <typename T>
bool Get(const std::vector<uint8>& value, T* out)
{
    if (value.size() < sizeof(T))
        return false;
    memcpy(out, value.data(), sizeof(T));
    return true;
}

// The counterpart of Get: the value becomes exactly as long as T, whatever it held before.
template <typename T>
void Put(T number, std::vector<uint8>* value)
{
    value->resize(sizeof(T));
    memcpy(value->data(), &number, sizeof(T));
}

bool ReadDate(const std::string& text, time_t* when)
{
    // The forms the editor shows and the usual numeric ones.
    static const char* const kForms[] = {"%a, %d %b %Y %H:%M:%S", "%d %b %Y %H:%M:%S", "%Y-%m-%d %H:%M:%S",
        "%Y-%m-%d %H:%M", "%Y-%m-%d", "%m/%d/%Y %H:%M:%S", "%m/%d/%Y"};
    // The first form that fits with an acceptable rest wins. "2024-03-05 14:30" fails the form
    // with seconds and is taken by the next one; a rest such as ":10" is refused because a colon
    // is not among the zone characters.
    for (const char* form : kForms) {
        // Cleared for each form, so nothing stays behind from a failed attempt and a form without
        // a time means midnight.
        struct tm parts {};
        const char* end = strptime(text.c_str(), form, &parts);
        if (end == nullptr)
            continue;
        while (*end == ' ')
            end++;
        // What may follow is the zone the editor shows; it is local time.
        if (*end != '\0' && strspn(end, "ABCDEFGHIJKLMNOPQRSTUVWXYZ+-0123456789") != strlen(end))
            continue;
        // A negative value makes mktime work out itself whether summer time applies on that date.
        parts.tm_isdst = -1;
        *when = mktime(&parts);
        // mktime reports failure as -1; that ends the attempt here, without trying the remaining
        // forms.
        return *when != time_t(-1);
    }
    return false;
}

}   // namespace

// `text` is set only when the result is true. The numeric cases depend on Get to refuse a value
// with too few bytes.
bool ShowAttribute(uint32 type, const std::vector<uint8>& value, std::string* text)
{
    char buffer[300];
    switch (type) {
        case 'TEXT':
            *text = std::string(value.begin(), value.end());
            return true;
        case 'CHAR':
            if (value.empty())
                return false;
            *text = std::string(1, char(value[0]));
            return true;
        // strnlen stops at the end of the value, so a string stored without its closing zero is
        // still read within bounds, and one stored with it is shown without it.
        case 'CSTR':
        case 'MIME':
        case 'MIMS':
            *text = std::string(reinterpret_cast<const char*>(value.data()), strnlen(reinterpret_cast<const char*>(value.data()), value.size()));
            return true;
        case 'BOOL':
        case 'BYTE':
        case 'UBYT': {
            int8 n;
            if (!Get(value, &n))
                return false;
            *text = std::to_string(int(n));
            return true;
        }
        case 'SHRT':
        case 'USHT': {
            int16 n;
            if (!Get(value, &n))
                return false;
            *text = std::to_string(int(n));
            return true;
        }
        case 'LONG':
        case 'PNTR':
        case 'ULNG':
        case 'SIZT':
        case 'SSZT': {
            int32 n;
            if (!Get(value, &n))
                return false;
            *text = std::to_string(n);
            return true;
        }
        case 'LLNG':
        case 'OFFT':
        case 'ULLG': {
            int64 n;
            if (!Get(value, &n))
                return false;
            *text = std::to_string(n);
            return true;
        }
        case 'FLOT': {
            float f;
            if (!Get(value, &f))
                return false;
            snprintf(buffer, sizeof buffer, "%f", double(f));
            *text = buffer;
            return true;
        }
        case 'DBLE': {
            double d;
            if (!Get(value, &d))
                return false;
            snprintf(buffer, sizeof buffer, "%f", d);
            *text = buffer;
            return true;
        }
        case 'TIME': {
            int32 seconds;
            if (!Get(value, &seconds))
                return false;
            time_t when = seconds;
            struct tm local;
            localtime_r(&when, &local);
            // The first form in ReadDate reads this text back, so a date left as it was shown can
            // be parsed again.
            strftime(buffer, 256, "%a, %d %b %Y %H:%M:%S %Z", &local);
            *text = buffer;
            return true;
        }
        default:
            return false;
    }
}

// The integer cases parse with base 0, so the prefix picks the base: "0x1F" gives 31, "010" gives
// 8 and "10" gives 10. The number is then stored in the width ShowAttribute reads for the same
// type.
bool ParseAttribute(uint32 type, const std::string& text, std::vector<uint8>* value)
{
    const char* s = text.c_str();
    switch (type) {
        case 'TEXT':
            value->assign(text.begin(), text.end());
            return true;
        // One byte is kept: the first of the text, or zero when the text is empty.
        case 'CHAR':
            value->assign(1, text.empty() ? 0 : uint8(text[0]));
            return true;
        case 'CSTR':
        case 'MIME':
        case 'MIMS':
            value->assign(text.begin(), text.end());
            // The closing zero belongs to the stored value: "abc" becomes four bytes.
            value->push_back(0);
            return true;
        case 'BOOL':
            // Any number other than zero is stored as 1, so "5" reads back as "1".
            Put(uint8(strtoll(s, nullptr, 0) != 0 ? 1 : 0), value);
            return true;
        case 'BYTE':
            Put(int8(strtoll(s, nullptr, 0)), value);
            return true;
        case 'UBYT':
            Put(uint8(strtoull(s, nullptr, 0)), value);
            return true;
        case 'SHRT':
            Put(int16(strtoll(s, nullptr, 0)), value);
            return true;
        case 'USHT':
            Put(uint16(strtoull(s, nullptr, 0)), value);
            return true;
        case 'LONG':
        case 'PNTR':
            Put(int32(strtoll(s, nullptr, 0)), value);
            return true;
        case 'ULNG':
            Put(uint32(strtoull(s, nullptr, 0)), value);
            return true;
        case 'SIZT':
            Put(uint32(strtoull(s, nullptr, 0)), value);
            return true;
        case 'SSZT':
            Put(int32(strtoll(s, nullptr, 0)), value);
            return true;
        case 'LLNG':
        case 'OFFT':
            Put(int64(strtoll(s, nullptr, 0)), value);
            return true;
        case 'ULLG':
            Put(uint64(strtoull(s, nullptr, 0)), value);
            return true;
        case 'FLOT':
            Put(float(strtod(s, nullptr)), value);
            return true;
        case 'DBLE':
            Put(strtod(s, nullptr), value);
            return true;
        case 'TIME': {
            time_t when;
            // The attribute holds 32 bits: a date beyond them is refused,
            // not stored as another one.
            if (!ReadDate(text, &when) || when < INT32_MIN || when > INT32_MAX)
                return false;
            Put(int32(when), value);
            return true;
        }
        // `value` stays as it was. ShowAttribute refuses the same types, so the editor closes
        // before there is any text to read back.
        default:
            return true;
    }
}

}   // namespace byteview

namespace {

// Messages that stay inside the editor. kOK and kCancel also serve as the command given to Decide,
// where 0 stands for a close that came from neither button.
const uint32 kRevert = 'REVR', kCancel = 'CNCL', kOK = 'OK  ', kChanged = 'CHNG';

// The text view marks its editor changed before every edit.
class TTextView : public YTextView {
public:
    // `changed` points at a flag in the owning view, which must outlive this one. The text
    // rectangle is in this view's own coordinates, hence the frame moved to the origin and then
    // inset.
    TTextView(YRect frame, bool* changed)
        : YTextView(frame, "value", frame.OffsetToCopy(0, 0).InsetByCopy(2, 2), Y_FOLLOW_LEFT_RIGHT | Y_FOLLOW_TOP,
              Y_WILL_DRAW | Y_NAVIGABLE),
          fChanged(changed)
    {
    }
    void InsertText(const char* text, int32 length, int32 offset, const text_run_array* runs) override
    {
        Mark();
        YTextView::InsertText(text, length, offset, runs);
    }
    void DeleteText(int32 from, int32 to) override
    {
        Mark();
        YTextView::DeleteText(from, to);
    }

private:
    // The flag is raised at once, but the buttons follow only when the posted message is handled.
    // Without a parent or a window there is nobody to tell, and the flag alone is set.
    void Mark()
    {
        *fChanged = true;
        if (Parent() != nullptr && Window() != nullptr)
            Window()->PostMessage(kChanged, Parent());
    }
    bool* fChanged;
};

// Holds the value in raw form while the text view holds the text being edited. fValue changes only
// when Decide has parsed that text, so Revert can show the last accepted value again.
class TAttributesView : public YView {
public:
    TAttributesView(YRect frame, uint32 type, const std::string& name, std::vector<uint8> value, YMessenger probe,
        bool readOnly)
        : YView(frame, "attributes", Y_FOLLOW_LEFT_RIGHT | Y_FOLLOW_TOP, Y_WILL_DRAW), fReadOnly(readOnly),
          fType(type), fName(name), fValue(std::move(value)), fProbe(probe)
    {
        SetViewColor(216, 216, 216);
        auto* typeLabel = new YStringView(YRect(8, 4, 292, 14), "type", ("Type: " + TypeName(type)).c_str());
        AddChild(typeLabel);
        AddChild(new YStringView(YRect(8, 18, 292, 28), "name", ("Name: " + name).c_str()));
        fText = new TTextView(YRect(8, 36, 292, 106), &fChanged);
        fText->MakeEditable(!readOnly);
        AddChild(fText);
        fRevert = new YButton(YRect(5, 118, 75, 138), "revert", "Revert", new YMessage(kRevert));
        fCancel = new YButton(YRect(140, 118, 210, 138), "cancel", "Cancel", new YMessage(kCancel));
        fOK = new YButton(YRect(220, 118, 290, 138), "ok", "OK", new YMessage(kOK));
        AddChild(fRevert);
        AddChild(fCancel);
        AddChild(fOK);
    }
    void AttachedToWindow() override
    {
        // The default button, the targets and the focus need a window, so they are set here and
        // not in the constructor.
        Window()->SetDefaultButton(fOK);
        // The buttons must report to this view, because the window's own MessageReceived has no
        // case for their messages.
        for (YButton* b : {fRevert, fCancel, fOK})
            b->SetTarget(this);
        fText->MakeFocus(true);
        if (!ShowValue()) {
            // Nothing to edit: the editor closes at once and never shows
            // (its thread still runs, to close it as a Cancel does).
            Window()->Hide();
            // Posted instead of quitting on the spot, so the close runs later through Decide and
            // the probe window still gets its M_EDITOR_CLOSED.
            Window()->PostMessage(kCancel, this);
            return;
        }
        fOK->SetEnabled(false);
        fRevert->SetEnabled(false);
        // Cleared after ShowValue, so a mark raised by filling in the text does not count as an
        // edit.
        fChanged = false;
    }
    void Draw(YRect) override
    {
        SetHighColor(128, 128, 128);
        // The frame lies one pixel outside the text view, where that view does not paint over it.
        StrokeRect(fText->Frame().InsetByCopy(-1, -1));
    }
    bool ShowValue()
    {
        std::string text;
        if (!ShowAttribute(fType, fValue, &text)) {
            (new YAlert("", "Sorry no editor available for this attribute type.", "OK", nullptr, nullptr,
                 Y_WIDTH_AS_USUAL, Y_STOP_ALERT))
                ->Go();
            return false;
        }
        fText->SetText(text.c_str());
        return true;
    }
    void MessageReceived(YMessage* message) override
    {
        switch (message->what) {
            case kChanged:
                // The flag is read when the message is handled, not when it was posted, so a
                // message that arrives after a revert turns both buttons off.
                fOK->SetEnabled(fChanged);
                fRevert->SetEnabled(fChanged);
                return;
            case kRevert:
                ShowValue();
                fChanged = false;
                return;
            case kOK:
            case kCancel:
                // A refused date keeps the window open with the typed text in place.
                if (Decide(message->what, nullptr))
                    Window()->Quit();
                return;
            default:
                YView::MessageReceived(message);
        }
    }
    // Whether the editor closes; with `answer` the decision goes into it
    // (the probe window asked), else to the probe window as a message.
    bool Decide(uint32 command, YMessage* answer)
    {
        // kOK saves and kCancel does not, both without a question; command 0 asks first, but only
        // when there are changes.
        bool save = command == kOK;
        if (command == 0 && fChanged) {
            Window()->Activate();
            auto* alert = new YAlert("", "Save changes to attribute before closing?", "Don't Save", "Cancel", "Save",
                Y_WIDTH_AS_USUAL, Y_WARNING_ALERT);
            // Go returns the index of the button pressed: 0 is Don't Save, 1 is Cancel and 2 is
            // Save.
            int32 choice = alert->Go();
            if (choice == 1)
                return false;
            save = choice == 2;
        }
        if (save && fChanged) {
            // Parsed into a separate vector, so a failure leaves fValue as it was. The alert can
            // speak of a date because TIME is the only type ParseAttribute refuses.
            std::vector<uint8> parsed;
            if (!ParseAttribute(fType, fText->Text(), &parsed)) {
                (new YAlert("", "Entered date is unrecognizable.  Try again.", "OK", nullptr, nullptr,
                     Y_WIDTH_AS_USUAL, Y_STOP_ALERT))
                    ->Go();
                return false;
            }
            fValue = parsed;
        }
        YMessage closed(M_EDITOR_CLOSED);
        YMessage* out = answer != nullptr ? answer : &closed;
        // The window's address serves as a number that tells the probe window which editor is
        // meant. The remaining fields are added whether or not the value is saved, so a receiver
        // must look at "save" before it uses "data".
        out->AddInt64("editor", int64(reinterpret_cast<intptr_t>(Window())));
        out->AddBool("save", save);
        out->AddString("name", fName.c_str());
        out->AddInt32("type", int32(fType));
        out->AddData("data", Y_RAW_TYPE, fValue.data(), ssize_t(fValue.size()));
        if (answer == nullptr)
            fProbe.SendMessage(&closed);
        return true;
    }

private:
    bool fChanged = false;
    bool fReadOnly;
    YButton* fCancel;
    YButton* fOK;
    YButton* fRevert;
    TTextView* fText;
    uint32 fType;
    std::string fName;
    std::vector<uint8> fValue;
    YMessenger fProbe;
};

}   // namespace

// The view must be the first child, since QuitRequested and MessageReceived cast ChildAt(0) to it
// without a check.
TAttributesWindow::TAttributesWindow(YRect frame, const std::string& title, uint32 type, const std::string& name,
    std::vector<uint8> value, YMessenger probe, bool readOnly)
    : YWindow(frame, title.c_str(), Y_FLOATING_WINDOW_LOOK, Y_NORMAL_WINDOW_FEEL, Y_NOT_RESIZABLE | Y_NOT_ZOOMABLE),
      fType(type), fName(name)
{
    AddChild(new TAttributesView(Bounds(), type, name, std::move(value), probe, readOnly));
}

TAttributesWindow::~TAttributesWindow() = default;

bool TAttributesWindow::QuitRequested()
{
    // By the time this returns true, the decision has already been sent to the probe window.
    return static_cast<TAttributesView*>(ChildAt(0))->Decide(0, nullptr);
}

void TAttributesWindow::MessageReceived(YMessage* message)
{
    auto* view = static_cast<TAttributesView*>(ChildAt(0));
    switch (message->what) {
        case M_ASK_CLOSE: {
            YMessage answer(Y_REPLY);
            bool closes = view->Decide(0, &answer);
            // "closed" is added in both cases; when the user cancels it is the only field in the
            // answer.
            answer.AddBool("closed", closes);
            // The reply goes out before Quit, because the asker is waiting for it and the window
            // does not outlast Quit.
            message->SendReply(&answer);
            if (closes)
                Quit();
            return;
        }
        // No question is asked and no M_EDITOR_CLOSED is sent.
        case M_CLOSE_UNSAVED:
            Quit();
            return;
        case M_EDITOR_ACTIVATE:
            Activate();
            return;
        case M_EDITOR_TITLE: {
            const char* title = nullptr;
            if (message->FindString("title", &title) == Y_OK)
                SetTitle(title);
            return;
        }
        default:
            YWindow::MessageReceived(message);
    }
}
