/*
 * Lays out and draws a picture in the page, with its border, spacing and a labelled box when
 * loading fails. Attributes are set first, then Load creates the handle, and Idle polls it until
 * it is complete or has failed. HasSize fills in dimensions the page left out, from the picture or
 * the placeholder size. Newly decoded areas are gathered by Invalidate in picture coordinates and
 * handed out by GetInvalidRect in the glyph's own.
 */
#include "image/ImageGlyph.h"

#include <algorithm>
#include <cstring>

#include "base/Debug.h"
#include "draw/DrawPort.h"
#include "image/Image.h"
#include "parser/HTMLNames.h"

namespace {

bool IsWhite(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

} // namespace

ImageGlyph::ImageGlyph(bool acceptStale) : fAcceptStale(acceptStale) {}

ImageGlyph::~ImageGlyph()
{
    delete fHandle;
}

void ImageGlyph::GetInfo(CString& info)
{
    Glyph::GetInfo(info);
    info.Append(" ", 1);
    CString label;
    GetLabel(label);
    info += label;
}

// Uses the ALT text, else what follows the last slash of SRC: "pics/logo.gif" gives "logo.gif". A
// SRC ending in a slash gives an empty label.
void ImageGlyph::GetLabel(CString& label)
{
    if (fALT.Length()) {
        label = fALT;
        return;
    }
    const char* src = fSRC.mStr ? fSRC.mStr : "";
    const char* slash = strrchr(src, '/');
    label = slash ? slash + 1 : src;
}

// Space and border count on both sides: a picture 100 wide with border 2 and space 3 takes 100 + 2
// * 5 = 110.
int32_t ImageGlyph::GetWidth()
{
    return fWidth + 2 * (Border() + HSpace());
}

int32_t ImageGlyph::GetHeight()
{
    return fHeight + 2 * (Border() + VSpace());
}

int16_t ImageGlyph::GetAlign()
{
    return fAlignment;
}

bool ImageGlyph::IsImage()
{
    return true;
}

bool ImageGlyph::IsFloating()
{
    return fAlignment == AV_LEFT || fAlignment == AV_RIGHT;
}

bool ImageGlyph::CanBreakBefore()
{
    return !fNoBreak;
}

bool ImageGlyph::IsReady()
{
    return HasSize();
}

void ImageGlyph::Placed(DrawPort*)
{
    fPlaced = true;
}

void ImageGlyph::SetAttribute(int32_t attribute, int32_t value, bool isPercent)
{
    switch (attribute) {
    case A_ISMAP:
        fIsMap = true;
        break;
    case A_WIDTH:
        // A zero leaves the dimension open for HasSize to fill in.
        fWidth = std::clamp(value, 0, 100000);
        break;
    case A_HEIGHT:
        fHeight = std::clamp(value, 0, 100000);
        break;
    case A_BORDER:
        // -1 gives a border of 1, other values below 1 give none. No negative is stored, which
        // leaves negatives to mean "not given" in DrawBorder.
        fBorder = int16_t(value == -1 ? 1 : value < 1 ? 0 : std::min(value, 1000));
        break;
    case A_ALIGN:
        fAlignment = int16_t(value);
        break;
    case A_HSPACE:
        fHSpace = int16_t(value < 1 ? 0 : std::min(value, 1000));
        break;
    case A_VSPACE:
        fVSpace = int16_t(value < 1 ? 0 : std::min(value, 1000));
        break;
    default:
        SpatialGlyph::SetAttribute(attribute, value, isPercent);
        break;
    }
}

void ImageGlyph::SetAttributeStr(int32_t attribute, const char* text)
{
    switch (attribute) {
    case A_SRC:
        fSRC = text;
        break;
    case A_ALT:
        fALT = text;
        break;
    case A_USEMAP:
        fUseMap = text;
        break;
    default:
        SpatialGlyph::SetAttributeStr(attribute, text);
        break;
    }
}

void ImageGlyph::Load(void* view)
{
    if (!fSRC.Length()) {
        DebugTrace("ImageGlyph::Load: No SRC tag, can't load image");
        return;
    }
    delete fHandle;
    fHandle = new ImageHandle(this, fSRC.mStr, view, fAcceptStale);
    // HasSize polls the new handle, so a picture already shared by another glyph can give its size
    // at once.
    fSizePending = !HasSize();
}

// Returns true when there is nothing left to wait for, whether the picture loaded, failed or was
// never requested.
bool ImageGlyph::Idle()
{
    if (fFailed) {
        if (fWidth == 0) {
            fWidth = 80;
            fHeight = 14;
        }
        return true;
    }
    if (!fHandle)
        return true;
    if (fSizePending && HasSize()) {
        DebugTrace("Figured '%s' is %d by %d", fSRC.mStr, fWidth, fHeight);
        fSizePending = false;
    }
    if (!fHandle->IsComplete()) {
        fHandle->Poll();
        return false;
    }
    if (fHandle->HasFailed()) {
        fFailed = true;
        if (fWidth == 0) {
            fWidth = 80;
            fHeight = 14;
        }
    }
    return true;
}

bool ImageGlyph::Stop()
{
    if (fHandle) {
        int32_t done, expected;
        if (fHandle->GetProgress(&done, &expected) != kStoreComplete && !fHandle->HasFailed()) {
            // A released handle reports failure, so the glyph is drawn as broken from now on.
            fHandle->Release();
            return true;
        }
    }
    fFailed = true;
    return false;
}

bool ImageGlyph::IsLoaded()
{
    if (fFailed || !fHandle)
        return true;
    return fHandle->IsComplete();
}

int32_t ImageGlyph::GetProgress(int32_t* done, int32_t* expected)
{
    *done = *expected = 0;
    if (!fHandle)
        return fFailed ? kStoreUnusable : 0;
    int32_t status = fHandle->GetProgress(done, expected);
    if (status == kStoreUnusable && fHandle->HasFailed()) {
        fHandle->Release();
        fFailed = true;
    }
    return status;
}

// With a handle, its state alone decides; fFailed counts only when there is none.
bool ImageGlyph::IsBroken()
{
    if (!fHandle)
        return fFailed;
    return fHandle->HasFailed();
}

// More than a query: it may poll, decode and set fWidth and fHeight. When both are already set it
// returns at once without touching the handle.
bool ImageGlyph::HasSize()
{
    if (fWidth != 0 && fHeight != 0)
        return true;
    if (fFailed) {
        // A broken image shows its placeholder.
        if (fWidth == 0)
            fWidth = 80;
        if (fHeight == 0)
            fHeight = 14;
        return true;
    }
    if (!fHandle)
        return false;
    fHandle->Poll();
    OrdRect bounds;
    if (!fHandle->GetBounds(&bounds)) {
        if (fHandle->HasFailed()) {
            fFailed = true;
            // Goes one level deep only, since fFailed now leads to the placeholder branch.
            return HasSize();
        }
        return false;
    }
    // Each open dimension is filled separately: a given width of 50 with a 200 by 100 picture
    // makes 50 by 100.
    if (fWidth == 0)
        fWidth = bounds.Width();
    if (fHeight == 0)
        fHeight = bounds.Height();
    return fWidth != 0 && fHeight != 0;
}

// Relies on the point stored by the last Contains call. A hit at (120, 75) on a picture starting
// at (100, 50) gives (20, 25).
bool ImageGlyph::GetClickPoint(int32_t* x, int32_t* y)
{
    if (!IsMap())
        return false;
    OrdRect r;
    GetImageRect(&r);
    *x = fTestX - r.left;
    *y = fTestY - r.top;
    return true;
}

// Takes off the same border and spacing that GetWidth and GetHeight add, so these three must
// change together.
void ImageGlyph::GetImageRect(OrdRect* rect)
{
    GetBounds(rect);
    rect->Inset(Border() + HSpace(), Border() + VSpace());
}

void ImageGlyph::Layout(DrawPort*)
{
    // A floating picture without a given HSPACE gets 3 pixels; a given 0 stays 0.
    if (IsFloating() && fHSpace < 0)
        fHSpace = 3;
    fPlaced = false;
    HasSize();
}

bool ImageGlyph::Contains(int32_t x, int32_t y)
{
    // The point is stored whether or not it hits, for GetClickPoint, and clamped to fit int16_t.
    fTestX = int16_t(std::clamp(x, -32768, 32767));
    fTestY = int16_t(std::clamp(y, -32768, 32767));
    OrdRect r;
    GetImageRect(&r);
    return r.left <= x && x < r.right && r.top <= y && y < r.bottom;
}

void ImageGlyph::Hilite(bool on, DrawPort* port)
{
    if (fWidth && fHeight)
        DrawBorder(on, port);
}

bool ImageGlyph::IsTransparent()
{
    return fHandle && fHandle->IsTransparent();
}

// The first rectangle replaces the empty one; later ones are united with it until GetInvalidRect
// takes the result.
void ImageGlyph::Invalidate(const OrdRect& rect)
{
    if (fInvalid.Width() <= 0) {
        fInvalid = rect;
        return;
    }
    fInvalid.Union(rect);
}

// Hands out the gathered area once and then clears it. Before the first Draw it reports nothing,
// but the area is kept.
bool ImageGlyph::GetInvalidRect(OrdRect* rect)
{
    if (!fDrawn || fInvalid.Width() <= 0)
        return false;
    *rect = fInvalid;
    fInvalid.Set(0, 0, 0, 0);
    OrdRect image;
    GetImageRect(&image);
    rect->Offset(image.left, image.top);
    return true;
}

void ImageGlyph::DrawBorder(bool highlighted, DrawPort* port)
{
    // Without a given border, a picture in a link gets 2 pixels and others none.
    int32_t width = fBorder >= 0 ? fBorder : (fAnchor ? 2 : 0);
    if (!(fWidth && fHeight) || width <= 0)
        return;
    OrdRect r;
    GetImageRect(&r);
    // Grown outward, so that the frame lies around the picture and not over its edge.
    r.Inset(-width, -width);
    port->SetPenSize(width, width);
    if (fAnchor)
        port->SetLinkColor(highlighted);
    else
        port->SetForeGray(0);
    port->FrameRect(r);
    port->SetPenSize(1, 1);
    port->SetForeGray(0);
}

void ImageGlyph::Draw(DrawPort* port)
{
    // Set even when there is no size yet, so areas decoded later are reported.
    fDrawn = true;
    if (!(fWidth && fHeight))
        return;
    DrawBorder(false, port);
    OrdRect r;
    GetImageRect(&r);
    if (!IsBroken() && fHandle)
        fHandle->Draw(port, r);
    else if (IsBroken())
        DrawBroken(port);
}

void ImageGlyph::DrawBroken(DrawPort* port)
{
    OrdRect r;
    GetImageRect(&r);
    port->DrawBevel(r);
    Style style;
    // kStyleColor with size 2; the colour itself stays 0.
    style.bits = 0x4002;
    port->SetStyle(style);
    CString label;
    GetLabel(label);
    if (!label.Length())
        return;
    OrdRect inner = r;
    // Leaves the outermost pixel of the bevel visible around the fill.
    inner.Inset(1, 1);
    port->SetForeRGB(0xCBCBFF);
    port->PaintRect(inner);
    port->SetForeGray(0);
    DrawLabel(port, r, label);
}

// Returns how many bytes go on this line, the break character included. Searching from the end
// finds the longest fitting part: if "red" fits but "red car" does not, the result is 4.
int32_t FindLabelBreak(const char* text, int32_t length, int32_t width, bool wordsOnly, DrawPort* port)
{
    for (int32_t i = length - 1; i >= 0; i--) {
        if (IsWhite(text[i]) && port->TextWidth(text, i) < width)
            return i + 1;
    }
    for (int32_t i = length - 1; i >= 0; i--) {
        // strchr also matches the terminating zero, hence the separate test of text[i].
        if (strchr("@!)/-+:;=>?]}", text[i]) && text[i] && port->TextWidth(text, i) < width)
            return i + 1;
    }
    // Zero tells DrawLabel that no break was found; it then asks again and allows a cut inside a
    // word.
    if (wordsOnly)
        return 0;
    for (int32_t n = 1; n <= length; n++) {
        if (port->TextWidth(text, n) >= width)
            return n;
    }
    return length;
}

void ImageGlyph::DrawLabel(DrawPort* port, const OrdRect& rect, const CString& label)
{
    int32_t inner = rect.Width() - 4;
    if (inner < 32)
        return;
    int32_t lineHeight = port->GetFontAscent() + port->GetFontDescent();
    if (lineHeight <= 0)
        return;
    int32_t top = rect.top + 2;
    int32_t x = rect.left + 4;
    const char* text = label.mStr;
    int32_t length = label.Length();
    while (length > 0) {
        while (length > 0 && IsWhite(*text)) {
            text++;
            length--;
        }
        if (length == 0)
            break;
        int32_t n = length;
        if (port->TextWidth(text, length) > inner) {
            n = FindLabelBreak(text, length, inner, true, port);
            if (n == 0)
                n = FindLabelBreak(text, length, inner, false, port);
        }
        // At least one byte per line, or the loop would not end.
        n = std::max(1, std::min(n, length));
        port->DrawText(x, top, text, n, false);
        text += n;
        length -= n;
        top += lineHeight;
        // Checked after drawing, so the first line appears even in a low box. With height 40 and
        // lines of 14, 16 + 14 = 30 allows a second line, and 30 + 14 = 44 ends the loop.
        if (top - rect.top + lineHeight >= rect.Height())
            break;
    }
}
