/*
 * Shows a single line of text with an alignment and optional truncation. fText holds the full
 * string; ShownText shortens a copy to the present width each time Draw runs, so widening the view
 * brings the text back. The setters store a checked value and invalidate.
 */
#include "StringView.h"

#include "ControlLook.h"
#include "Font.h"
#include "YMessage.h"

#include <cmath>

YStringView::YStringView(YRect frame, const char* name, const char* text, uint32 resizingMode,
    uint32 flags)
    : YView(frame, name, resizingMode, flags),
      fText(text != nullptr ? text : "")
{
    SetViewColor(ui_color(Y_PANEL_BACKGROUND_COLOR));
    SetLowColor(ViewColor());
}

YStringView::YStringView(YMessage* archive)
    : YView(archive)
{
    if (archive == nullptr)
        return;
    const char* text = nullptr;
    if (archive->FindString("_text", &text) == Y_OK)
        fText = text;
    int32 value = 0;
    // The number is checked against the ends of the enumeration before the cast; one outside
    // leaves the alignment as it was.
    if (archive->FindInt32("_align", &value) == Y_OK && value >= Y_ALIGN_LEFT && value <= Y_ALIGN_CENTER)
        fAlign = static_cast<alignment>(value);
    // Goes through the setter so that an unknown mode is replaced there.
    if (archive->FindInt32("_truncation", &value) == Y_OK)
        SetTruncation(static_cast<uint32>(value));
}

YStringView::~YStringView() = default;

status_t YStringView::Archive(YMessage* into, bool deep) const
{
    status_t status = YView::Archive(into, deep);
    if (status != Y_OK)
        return status;
    // The full text is stored, not the shortened one on screen.
    into->AddString("_text", fText.c_str());
    into->AddInt32("_align", fAlign);
    if (fTruncation != Y_NO_TRUNCATION)
        into->AddInt32("_truncation", static_cast<int32>(fTruncation));
    return Y_OK;
}

YArchivable* YStringView::Instantiate(YMessage* from)
{
    if (!validate_instantiation(from, "YStringView"))
        return nullptr;
    return new YStringView(from);
}

void YStringView::AttachedToWindow()
{
    if (Parent() != nullptr) {
        // Takes the parent's colour in place of the panel colour, so that the text lies on a
        // matching background.
        SetViewColor(Parent()->ViewColor());
        SetLowColor(ViewColor());
    }
}

void YStringView::SetText(const char* text)
{
    std::string value = text != nullptr ? text : "";
    // Setting the same text again causes no redraw, which helps callers that set it repeatedly.
    if (value == fText)
        return;
    fText = value;
    Invalidate();
}

void YStringView::SetAlignment(alignment flag)
{
    if (flag < Y_ALIGN_LEFT || flag > Y_ALIGN_CENTER || flag == fAlign)
        return;
    fAlign = flag;
    Invalidate();
}

void YStringView::SetTruncation(uint32 mode)
{
    // Y_NO_TRUNCATION is tested by itself so that the range check cannot replace it. Other modes
    // above Y_TRUNCATE_SMART become truncation at the end.
    if (mode != Y_NO_TRUNCATION && mode > Y_TRUNCATE_SMART)
        mode = Y_TRUNCATE_END;
    fTruncation = mode;
    Invalidate();
}

std::string YStringView::ShownText() const
{
    std::string text = fText;
    if (fTruncation != Y_NO_TRUNCATION) {
        YFont font;
        GetFont(&font);
        // Bounds include both edges, so a view from 0 to 99 offers 100 pixels.
        font.TruncateString(&text, fTruncation, Bounds().Width() + 1);
    }
    return text;
}

void YStringView::Draw(YRect)
{
    std::string text = ShownText();
    YRect bounds = Bounds();
    font_height height;
    GetFontHeight(&height);
    float width = StringWidth(text.c_str());
    float x = bounds.left;
    // With bounds from 0 to 99 and a text 30 wide, right alignment starts at 70 and centring at
    // 35. A text 120 wide that is not truncated starts at -20 or -10, so its beginning falls
    // outside the view.
    if (fAlign == Y_ALIGN_RIGHT)
        x = bounds.right + 1 - width;
    else if (fAlign == Y_ALIGN_CENTER)
        x = std::floor(bounds.left + (bounds.Width() + 1 - width) / 2);
    float baseline = std::ceil(bounds.top + height.ascent);
    SetDrawingMode(Y_OP_OVER);
    DrawString(text.c_str(), YPoint(x, baseline));
    SetDrawingMode(Y_OP_COPY);
}

void YStringView::GetPreferredSize(float* width, float* height)
{
    font_height fh;
    GetFontHeight(&fh);
    if (width != nullptr)
        *width = std::ceil(StringWidth(fText.c_str()));
    if (height != nullptr)
        *height = std::ceil(fh.ascent + fh.descent + fh.leading);
}
