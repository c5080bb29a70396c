// The jumpered-device dialog's fields.

#include "Boxed.h"

#include "Button.h"
#include "Font.h"
#include "Window.h"
#include "YMessage.h"
#include "ScrollView.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace Boxed {

namespace {

// Builds the dialog's labelled boxes, each holding a one-line text view, with a scroll bar beside
// the number. Moving the bar runs SB::ValueChanged, which has Number::SetValue format the value
// into the text view. Edits through InsertText and DeleteText, like SetValue, end in TextChanged,
// so that call is the common point after a change of text.
constexpr YRect kBoxFrame(0, 0, 400, 56);
constexpr const char* kNumberCharacters = "0123456789abcdefxABCDEFX";

}   // namespace

// `text` must point to a valid pointer: it is set to an empty string at once and its address is
// kept.
TV::TV(const char** text, YRect frame, float fontSize)
    : YTextView(frame, "text", frame.OffsetToCopy(0, 0), Y_FOLLOW_LEFT | Y_FOLLOW_TOP, Y_WILL_DRAW | Y_NAVIGABLE),
      fText(text)
{
    *fText = "";
    SetWordWrap(false);
    YFont font(yeb_fixed_font);
    font.SetSize(fontSize);
    SetFontAndColor(&font, Y_FONT_ALL);
}

void TV::KeyDown(const char* bytes, int32 numBytes)
{
    YWindow* window = Window();
    if (window != nullptr && numBytes == 1 && (bytes[0] == Y_TAB || bytes[0] == Y_ENTER)) {
        // Stays 0 when the window is not handling a message.
        int32 modifiers = 0;
        if (window->CurrentMessage() != nullptr)
            window->CurrentMessage()->FindInt32("modifiers", &modifiers);
        // Tab moves on to the next view instead of being typed.
        if (bytes[0] == Y_TAB && window->HandleNavigation(bytes, uint32(modifiers)))
            return;
        // The fields hold one line: Enter goes to the dialog's default
        // button.
        YButton* button = window->DefaultButton();
        // With no enabled default button, Enter falls through to the text view, where both kinds
        // of field disallow the newline.
        if (bytes[0] == Y_ENTER && button != nullptr && button->IsEnabled()) {
            button->KeyDown(bytes, numBytes);
            return;
        }
    }
    YTextView::KeyDown(bytes, numBytes);
}

void TV::InsertText(const char* text, int32 length, int32 offset, const text_run_array* runs)
{
    // The base class edits first, so TextChanged sees the new text.
    YTextView::InsertText(text, length, offset, runs);
    TextChanged();
}

void TV::DeleteText(int32 fromOffset, int32 toOffset)
{
    YTextView::DeleteText(fromOffset, toOffset);
    TextChanged();
}

// A labelled box at `position` holding the text view `tv`, named after the
// label, inside a frame-only scroll view at (x, y) in the box.
static void Fill(YBox* box, const char* label, YPoint position, TV* tv, float x, float y)
{
    box->SetLabel(label);
    box->MoveTo(position);
    tv->SetName((std::string(label) + " text").c_str());
    // The view is placed before it is wrapped, because the scroll view takes its own frame from
    // its target.
    tv->MoveTo(x, y);
    box->AddChild(new YScrollView("frame", tv, Y_FOLLOW_LEFT | Y_FOLLOW_TOP, 0, false, false, Y_FANCY_BORDER));
}

// Keeps its own copy of `args`, as the limits, step and format are needed again after
// construction.
Number::SB::SB(Number* owner, const Args& args)
    : YScrollBar(YRect(0, 0, 250, 14), (std::string(args.label) + " arrows").c_str(), nullptr, float(args.minimum), float(args.maximum), Y_HORIZONTAL),
      Args(args),
      fOwner(owner)
{
    MoveTo(125, 25);
}

void Number::SB::AttachedToWindow()
{
    YScrollBar::AttachedToWindow();
    // The range is set before the value so that `initial` is judged against the right limits.
    SetRange(float(minimum), float(maximum));
    SetSteps(1, float(largeStep));
    SetValue(float(initial));
    // Fills in the first text directly, without depending on SetValue above to trigger
    // ValueChanged.
    fOwner->SetValue(format, initial);
}

void Number::SB::ValueChanged(float value)
{
    fOwner->SetValue(format, int32(value));
}

Number::Number(const Args& args)
    : YBox(kBoxFrame, args.label, Y_FOLLOW_LEFT | Y_FOLLOW_TOP, Y_WILL_DRAW | Y_FRAME_EVENTS | Y_NAVIGABLE_JUMP,
          Y_FANCY_BORDER)
{
    fTV = new TV(args.text, YRect(0, 0, 70, 22), 18);
    // Disallows every byte outside kNumberCharacters. Zero needs its own test because strchr finds
    // the string's terminator and would report it as allowed.
    for (uint32 c = 0; c < 256; c++)
        if (c == 0 || strchr(kNumberCharacters, int(c)) == nullptr)
            fTV->DisallowChar(c);
    fTV->SetAlignment(Y_ALIGN_CENTER);
    Fill(this, args.label, args.position, fTV, 30, 20);
    // The bar writes to fTV once attached, so it is added after the text view exists.
    AddChild(new SB(this, args));
}

// `format` must take exactly one int; "0x%x" with 760 gives "0x2f8". Text beyond 31 characters is
// cut off.
void Number::SetValue(const char* format, int32 value)
{
    char text[32];
    snprintf(text, sizeof(text), format, int(value));
    fTV->SetText(text);
    fTV->TextChanged();
    // An empty selection at the end puts the cursor after the last digit.
    fTV->Select(fTV->TextLength(), fTV->TextLength());
}

String::String(const Args& args)
    : YBox(kBoxFrame, args.label, Y_FOLLOW_LEFT | Y_FOLLOW_TOP, Y_WILL_DRAW | Y_FRAME_EVENTS | Y_NAVIGABLE_JUMP,
          Y_FANCY_BORDER)
{
    fTV = new TV(args.text, YRect(0, 0, 343, 20), 14);
    fTV->DisallowChar('\n');
    Fill(this, args.label, args.position, fTV, 30, 21);
}

}   // namespace Boxed
