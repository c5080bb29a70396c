// What Tonerly's dialogs share: the paper table, number texts, the raised
// frame and the key filter of the number fields.

#include "TonerlyDialogs.h"

#include "TextControl.h"
#include "TextView.h"
#include "Window.h"
#include "YMessage.h"
#include "YMessageFilter.h"

#include <cstdio>
#include <cstring>

namespace tonerly {

// Width and height are in inches, followed by the code PaperCode returns. The zero-sized last
// entry carries the same 107 that PaperCode falls back to, so the two have to stay equal.
const Paper kPapers[8] = {
    {"US Letter", 8.5f, 11, 100}, {"US Legal", 8.5f, 14, 101}, {"A4", 8.264f, 11.694f, 102},
    {"B5", 7.167f, 10.125f, 103}, {"Tabloid", 11, 17, 104}, {"Ledger", 17, 11, 105},
    {"Envelope", 9.5f, 4.125f, 106}, {"Other", 0, 0, 107},
};

// The floats must match an entry exactly: 8.5 by 11 gives 100, while 8.26 by 11.69 misses A4 and
// gives 107.
int32 PaperCode(float width, float height)
{
    for (const Paper& paper : kPapers) {
        if (paper.width == width && paper.height == height)
            return paper.code;
    }
    return 107;
}

std::string FormatFloat(float value)
{
    char text[64];
    snprintf(text, sizeof(text), "%f", double(value));
    std::string s = text;
    // One digit after the point survives: "8.500000" becomes "8.5" and "11.000000" becomes "11.0".
    while (s.size() > 1 && s.back() == '0' && s[s.size() - 2] != '.')
        s.pop_back();
    return s;
}

// The grey edges start one pixel in, so the top right and bottom left corners stay white. The view
// is left with grey as its high colour; callers set their own before drawing on.
void DrawRaisedFrame(YView* view, YRect r, rgb_color grey)
{
    view->SetHighColor(255, 255, 255);
    view->StrokeLine(YPoint(r.left, r.top), YPoint(r.right, r.top));
    view->StrokeLine(YPoint(r.left, r.top), YPoint(r.left, r.bottom));
    view->SetHighColor(grey);
    view->StrokeLine(YPoint(r.right, r.top + 1), YPoint(r.right, r.bottom));
    view->StrokeLine(YPoint(r.left + 1, r.bottom), YPoint(r.right, r.bottom));
}

namespace {

class NumberFilter : public YMessageFilter {
public:
    NumberFilter(YView* owner, bool decimal)
        : YMessageFilter(Y_KEY_DOWN), fOwner(owner), fDecimal(decimal)
    {
    }

    filter_result Filter(YMessage* message, YHandler**) override
    {
        // Only keys for the text view inside one of the owner's fields.
        YWindow* window = fOwner->Window();
        auto* text = dynamic_cast<YTextView*>(window != nullptr ? window->CurrentFocus() : nullptr);
        if (text == nullptr || dynamic_cast<YTextControl*>(text->Parent()) == nullptr
            || text->Parent()->Parent() != fOwner)
            return Y_DISPATCH_MESSAGE;
        int32 modifiers = 0;
        message->FindInt32("modifiers", &modifiers);
        if (modifiers & 0x2)
            return Y_DISPATCH_MESSAGE;
        const char* bytes = nullptr;
        if (message->FindString("bytes", &bytes) != Y_OK || bytes == nullptr)
            return Y_DISPATCH_MESSAGE;
        char c = bytes[0];
        if ((c >= '0' && c <= '9') || c == 0x09 || c == 0x08 || c == 0x0A || (c >= 0x1C && c <= 0x1F))
            return Y_DISPATCH_MESSAGE;
        if (c == '.' && fDecimal) {
            // Removing the selection first means a point inside it no longer counts: with all of
            // "8.5" selected, a typed point passes.
            text->Delete();
            return strchr(text->Text(), '.') == nullptr ? Y_DISPATCH_MESSAGE : Y_SKIP_MESSAGE;
        }
        return Y_SKIP_MESSAGE;
    }

private:
    YView* fOwner;
    bool fDecimal;
};

}   // namespace

// The filter keeps the bare owner pointer and asks it for its window on each key, so the view has
// to outlive the filter's use.
YMessageFilter* MakeNumberFilter(YView* owner, bool decimal)
{
    return new NumberFilter(owner, decimal);
}

}   // namespace tonerly
