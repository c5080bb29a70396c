/*
 * Draws page content into a YView and holds decoded images in YBitmaps, translating between the
 * engine's half-open integer rectangles and the view's inclusive float ones. Two process-wide font
 * sets say which family, size and style names to use; a port turns them into PortFont objects on
 * first use of a style and keeps them until its encoding moves to the other set. SetStyle must
 * have chosen a font before text is measured or drawn, so TextWidth and DrawText call it
 * themselves when none is current. For images the order is Create, perhaps Erase, then GetRow and
 * EndRow for each row, where EndRow converts the finished line into the bitmap, by dithering if it
 * has 8 bits a pixel.
 */
#include "YebDrawPort.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>

#include <GraphicsDefs.h>
#include <View.h>

#include "base/Debug.h"

namespace {

// In both style tables the slot is 0 for plain, 1 for bold, 2 for italic and 3 for bold italic. An
// empty name means that the family has no such style, or that none has been looked up yet.
struct FontSet {
    char proportional[64] = "";
    int32_t proportionalSize = 12;
    char fixed[64] = "";
    int32_t fixedSize = 12;
    char proportionalStyles[4][64] = {};
    char fixedStyles[4][64] = {};
};

// Indexed by the 0 or 1 that FontSetForEncoding returns.
FontSet sFontSets[2];
std::mutex sFontSetLock;

// Guards the measuring of text, shared by every window's port ("fcache").
std::mutex& WidthLock()
{
    // Allocated once and never deleted, so the lock stays usable even while static objects are
    // destroyed at exit.
    static std::mutex* lock = new std::mutex;
    return *lock;
}

// Points added to a set's base size for the style sizes 1 to 7, with 3 as the neutral one: a base
// of 12 gives 10 for size 1, 12 for size 3 and 36 for size 7. Entry 0 stands for a style without a
// size.
constexpr int32_t kSizeDelta[8] = {0, -2, -1, 0, 2, 6, 12, 24};

// An OrdRect excludes its right and bottom edges while a YRect includes them: 0, 0, 10, 10 becomes
// 0, 0, 9, 9, both ten pixels wide. An empty OrdRect therefore turns into a rectangle whose right
// lies left of its left.
YRect ToRect(const OrdRect& r)
{
    return YRect(float(r.left), float(r.top), float(r.right - 1), float(r.bottom - 1));
}

// Takes red from bits 16 to 23, green from 8 to 15 and blue from 0 to 7, so 0xFF8000 gives 255,
// 128, 0. Higher bits are dropped and the result is opaque.
rgb_color Color(uint32_t rgb)
{
    return make_color(uint8(rgb >> 16), uint8(rgb >> 8), uint8(rgb), 255);
}

} // namespace

int32_t FontSetForEncoding(int32_t encoding)
{
    return encoding == 11 || encoding == 12 || encoding == 256 || encoding == 257 ? 1 : 0;
}

// Fills the four slots by exact style name, in the slot order GetFontForStyle computes. Slots are
// cleared first so that a family lacking a style does not keep the previous family's name. If a
// family has both "Roman" and "Regular", the one listed later stays.
void FindFontStyles(const char* family, char styles[4][64])
{
    for (int i = 0; i < 4; i++)
        styles[i][0] = 0;
    int32 count = count_font_styles(family);
    for (int32 i = 0; i < count; i++) {
        font_style name;
        if (get_font_style(family, i, &name) != Y_OK)
            continue;
        int slot = -1;
        if (strcmp(name, "Roman") == 0 || strcmp(name, "Regular") == 0)
            slot = 0;
        else if (strcmp(name, "Bold") == 0)
            slot = 1;
        else if (strcmp(name, "Italic") == 0)
            slot = 2;
        else if (strcmp(name, "Bold Italic") == 0)
            slot = 3;
        if (slot >= 0)
            snprintf(styles[slot], 64, "%s", name);
    }
}

// Ports that have already built fonts keep them; the new values reach a port when it next builds
// one. Null family names are stored as empty strings, and names of 64 bytes or more are cut.
void SetFontsForEncoding(int32_t set, const char* proportionalFamily, int32_t proportionalSize,
    const char* fixedFamily, int32_t fixedSize)
{
    if (set < 0 || set > 1)
        return;
    std::lock_guard<std::mutex> lock(sFontSetLock);
    FontSet& s = sFontSets[set];
    snprintf(s.proportional, sizeof(s.proportional), "%s", proportionalFamily ? proportionalFamily : "");
    s.proportionalSize = proportionalSize;
    snprintf(s.fixed, sizeof(s.fixed), "%s", fixedFamily ? fixedFamily : "");
    s.fixedSize = fixedSize;
    FindFontStyles(s.proportional, s.proportionalStyles);
    FindFontStyles(s.fixed, s.fixedStyles);
}

// Each name buffer must hold 64 bytes, the size of the stored names. A set other than 0 or 1
// leaves the outputs untouched.
void GetFontsForEncoding(int32_t set, char* proportionalFamily, int32_t* proportionalSize, char* fixedFamily,
    int32_t* fixedSize)
{
    if (set < 0 || set > 1)
        return;
    std::lock_guard<std::mutex> lock(sFontSetLock);
    const FontSet& s = sFontSets[set];
    strcpy(proportionalFamily, s.proportional);
    *proportionalSize = s.proportionalSize;
    strcpy(fixedFamily, s.fixed);
    *fixedSize = s.fixedSize;
}

// Hands back pointers into the shared table, not copies, so the caller must not free them. Unlike
// the two functions above, a set out of range falls back to set 0 here.
void GetFontForStyle(const Style& style, int32_t set, int32_t* size, const char** family, const char** styleName)
{
    const FontSet& s = sFontSets[set < 0 || set > 1 ? 0 : set];
    bool fixed = style.bits & kStyleFixed;
    *family = fixed ? s.fixed : s.proportional;
    *size = (fixed ? s.fixedSize : s.proportionalSize) + kSizeDelta[style.bits & 7];
    // Bold adds 1 and italic adds 2, so bold italic is slot 3, matching FindFontStyles.
    int slot = ((style.bits & kStyleBold) ? 1 : 0) + ((style.bits & kStyleItalic) ? 2 : 0);
    *styleName = (fixed ? s.fixedStyles : s.proportionalStyles)[slot];
}

// ---- YebDrawPort

YebDrawPort::YebDrawPort() = default;

YebDrawPort::~YebDrawPort()
{
    DeleteFonts();
}

// Both indices go back to -1 because they would otherwise name deleted fonts; -1 makes the next
// text call select a font again.
void YebDrawPort::DeleteFonts()
{
    for (PortFont*& font : fFonts) {
        delete font;
        font = nullptr;
    }
    fCurrentFont = fInstalledFont = -1;
}

// Gives each mix of size, italic, bold and fixed its own slot from 0 to 55: size 3 in bold fixed
// is 2 * 8 + 2 + 1 = 19. Sizes of 0 or above 7 share the slots of size 3. Colour and link bits
// play no part, since they do not change the font.
int32_t YebDrawPort::FontIndex(const Style& style)
{
    int32_t size = int32_t(style.bits & kStyleSizeMask);
    if (size == 0 || size > 7)
        size = 3;
    return (size - 1) * 8 + ((style.bits & kStyleItalic) ? 4 : 0) + ((style.bits & kStyleBold) ? 2 : 0)
        + ((style.bits & kStyleFixed) ? 1 : 0);
}

void YebDrawPort::SetView(YView* view)
{
    fView = view;
    if (fView)
        fView->SetDrawingMode(Y_OP_OVER);
}

// Encodings of the same set share their fonts, so the cache is dropped only when the set changes.
// SetStyle then rebuilds the current style from the new set, which also refreshes the ascent and
// descent.
void YebDrawPort::SetEncoding(int32_t encoding)
{
    int32_t set = FontSetForEncoding(encoding);
    if (set == fFontSet)
        return;
    DeleteFonts();
    fFontSet = set;
    SetStyle(fStyle);
}

void YebDrawPort::SetColors(uint32_t text, uint32_t background, uint32_t link, uint32_t visited, uint32_t active)
{
    DrawPort::SetColors(text, background, link, visited, active);
    if (!fView)
        return;
    // A port made transparent keeps its transparent view colour whatever background the page asks
    // for.
    fView->SetViewColor(fTransparent ? Y_TRANSPARENT_32_BIT : Color(background));
    fView->Invalidate();
}

// Nothing to paint: SetColors hands the background to the view as its view colour.
void YebDrawPort::EraseBackground(const OrdRect&) {}

void YebDrawPort::BeginDrawing(const OrdRect* update)
{
    DrawPort::BeginDrawing(update);
    // Forgets which font the view holds, so the first DrawText of this pass installs its own
    // again.
    fInstalledFont = -1;
    SetStyle(Style());
}

void YebDrawPort::EndDrawing() {}

void YebDrawPort::SetForeColor(uint8_t red, uint8_t green, uint8_t blue)
{
    if (fView)
        fView->SetHighColor(red, green, blue, 255);
}

void YebDrawPort::SetBackColor(uint8_t red, uint8_t green, uint8_t blue)
{
    if (fView)
        fView->SetLowColor(red, green, blue, 255);
}

// Builds the font on the first use of its slot, then only switches indices. The view is not
// touched; DrawText installs the font when text is really drawn, so measuring works without a
// view.
void YebDrawPort::SetStyle(const Style& style)
{
    int32_t index = FontIndex(style);
    if (!fFonts[index]) {
        auto* font = new PortFont;
        Style sized = style;
        // The size must be normalised just as FontIndex does it. GetFontForStyle looks at the low
        // three bits only, so a size of 9 would be read as 1 and a small font would land in the
        // slot of size 3.
        if ((sized.bits & kStyleSizeMask) == 0 || (sized.bits & kStyleSizeMask) > 7)
            sized.bits = (sized.bits & ~uint32_t(kStyleSizeMask)) | 3;
        GetFontForStyle(sized, fFontSet, &font->size, &font->family, &font->style);
        font->font.SetSize(float(std::max(font->size, 1)));
        // Without a family the default font stays, at the wanted size. A missing style name is
        // passed as null rather than as an empty string.
        if (font->family && *font->family)
            font->font.SetFamilyAndStyle(font->family, font->style && *font->style ? font->style : nullptr);
        font_height height;
        font->font.GetHeight(&height);
        // Rounded up so that whole-pixel line heights leave room for the tallest and lowest glyph
        // parts.
        font->ascent = std::ceil(height.ascent);
        font->descent = std::ceil(height.descent);
        fFonts[index] = font;
    }
    fCurrentFont = index;
    fFontAscent = int32_t(fFonts[index]->ascent);
    fFontDescent = int32_t(fFonts[index]->descent);
    fStyle = style;
}

int32_t YebDrawPort::TextWidth(const char* text, int32_t count)
{
    if (fCurrentFont < 0)
        SetStyle(fStyle);
    std::lock_guard<std::mutex> lock(WidthLock());
    // Rounded up, so a run is never reported narrower than it is: 40.2 becomes 41.
    return int32_t(std::ceil(fFonts[fCurrentFont]->font.StringWidth(text, count)));
}

// Here y is the top of the text, not its baseline: with y 20 and an ascent of 10 the baseline is
// at 30 and an underline at 31.
void YebDrawPort::DrawText(int32_t x, int32_t y, const char* text, int32_t count, bool)
{
    if (!fView || count <= 0)
        return;
    if (fCurrentFont < 0)
        SetStyle(fStyle);
    // Consecutive runs in one font skip the SetFont call.
    if (fCurrentFont != fInstalledFont) {
        fView->SetFont(&fFonts[fCurrentFont]->font, Y_FONT_ALL);
        fInstalledFont = fCurrentFont;
    }
    uint32_t color = fTextColor;
    // An explicit colour wins over the link colours, and the visited bit counts only together with
    // the link bit.
    if (fStyle.bits & kStyleColor)
        color = fStyle.color;
    else if (fStyle.bits & kStyleLink)
        color = (fStyle.bits & kStyleVisited) ? fVisitedColor : fLinkColor;
    drawing_mode mode = fView->DrawingMode();
    fView->SetDrawingMode(Y_OP_OVER);
    fView->SetHighColor(Color(color));
    fView->DrawString(text, count, YPoint(float(x), float(y + fFontAscent)));
    fView->SetDrawingMode(mode);
    if (fStyle.bits & (kStyleLink | kStyleUnderline)) {
        int32_t width = TextWidth(text, count);
        MoveTo(x, y + fFontAscent + 1);
        LineTo(x + width, y + fFontAscent + 1);
    }
    // Leaves the foreground at grey 0, so that the text's colour does not carry over into the next
    // shape.
    SetForeGray(0);
}

void YebDrawPort::MoveTo(int32_t x, int32_t y)
{
    if (fView)
        fView->MovePenTo(float(x), float(y));
}

void YebDrawPort::LineTo(int32_t x, int32_t y)
{
    if (fView)
        fView->StrokeLine(YPoint(float(x), float(y)));
}

void YebDrawPort::SetPenSize(int32_t width, int32_t)
{
    fPenSize = width;
    if (fView)
        fView->SetPenSize(float(width));
}

void YebDrawPort::SetDrawRect(const OrdRect& rect)
{
    fDrawRect = ToRect(rect);
}

// Pixels that are not YebPixels, or have no bitmap yet, are silently skipped.
void YebDrawPort::DrawPixels(Pixels* pixels, const OrdRect& source, const OrdRect& destination)
{
    auto* own = dynamic_cast<YebPixels*>(pixels);
    if (!fView || !own || !own->GetBitmap())
        return;
    fView->SetHighColor(0, 0, 0, 255);
    fView->SetLowColor(255, 255, 255, 255);
    drawing_mode mode = fView->DrawingMode();
    fView->DrawBitmapAsync(own->GetBitmap(), ToRect(source), ToRect(destination));
    fView->SetDrawingMode(mode);
}

void YebDrawPort::InvertRgn(Region* region)
{
    auto* own = dynamic_cast<YebRegion*>(region);
    if (!fView || !own)
        return;
    // The view can invert only rectangles, so the region becomes the clip and its whole frame is
    // inverted; pixels of the frame outside the region stay as they were. The clip must be lifted
    // afterwards, even for an empty region, or later drawing would stay confined to it.
    fView->ConstrainClippingRegion(own->GetRegion());
    YRect frame = own->GetRegion()->Frame();
    if (frame.IsValid())
        fView->InvertRect(frame);
    fView->ConstrainClippingRegion(nullptr);
}

void YebDrawPort::EraseRect(const OrdRect& rect)
{
    SetDrawRect(rect);
    if (!fView)
        return;
    // Erasing means solid white here, not the page's background colour, and the high colour stays
    // white for the calls that follow.
    fView->SetHighColor(255, 255, 255, 255);
    fView->FillRect(fDrawRect);
}

void YebDrawPort::FrameRect(const OrdRect& rect)
{
    SetDrawRect(rect);
    if (!fView)
        return;
    // The pen is centred on the stroked line, so the rectangle is shrunk and shifted to keep a
    // thick frame inside it. For 0 to 9 with a pen of 3, the line runs from 1 to 8 and the ink
    // covers 0 to 9.
    YRect r = fDrawRect;
    r.right -= float(fPenSize - 1);
    r.bottom -= float(fPenSize - 1);
    r.OffsetBy(float(fPenSize / 2), float(fPenSize / 2));
    fView->StrokeRect(r);
}

void YebDrawPort::PaintRect(const OrdRect& rect)
{
    SetDrawRect(rect);
    if (fView)
        fView->FillRect(fDrawRect);
}

void YebDrawPort::InvertRect(const OrdRect& rect)
{
    SetDrawRect(rect);
    if (fView)
        fView->InvertRect(fDrawRect);
}

void YebDrawPort::EraseOval(const OrdRect& rect)
{
    SetDrawRect(rect);
    if (!fView)
        return;
    fView->SetHighColor(255, 255, 255, 255);
    fView->FillArc(fDrawRect, 0, 360);
}

void YebDrawPort::FrameOval(const OrdRect& rect)
{
    SetDrawRect(rect);
    if (fView)
        fView->StrokeArc(fDrawRect, 0, 360);
}

void YebDrawPort::PaintOval(const OrdRect& rect)
{
    SetDrawRect(rect);
    if (fView)
        fView->FillArc(fDrawRect, 0, 360);
}

// Inverting a shape: filled in the invert mode, the pixels under it flip.
void YebDrawPort::InvertOval(const OrdRect& rect)
{
    SetDrawRect(rect);
    if (!fView)
        return;
    drawing_mode mode = fView->DrawingMode();
    fView->SetDrawingMode(Y_OP_INVERT);
    fView->FillArc(fDrawRect, 0, 360);
    fView->SetDrawingMode(mode);
}

void YebDrawPort::EraseRoundRect(const OrdRect& rect, int32_t xRadius, int32_t yRadius)
{
    SetDrawRect(rect);
    if (!fView)
        return;
    fView->SetHighColor(255, 255, 255, 255);
    fView->FillRoundRect(fDrawRect, float(xRadius), float(yRadius));
}

void YebDrawPort::FrameRoundRect(const OrdRect& rect, int32_t xRadius, int32_t yRadius)
{
    SetDrawRect(rect);
    if (fView)
        fView->StrokeRoundRect(fDrawRect, float(xRadius), float(yRadius));
}

void YebDrawPort::PaintRoundRect(const OrdRect& rect, int32_t xRadius, int32_t yRadius)
{
    SetDrawRect(rect);
    if (fView)
        fView->FillRoundRect(fDrawRect, float(xRadius), float(yRadius));
}

void YebDrawPort::InvertRoundRect(const OrdRect& rect, int32_t xRadius, int32_t yRadius)
{
    SetDrawRect(rect);
    if (!fView)
        return;
    // Done as in InvertOval; the old mode is put back so that later drawing does not invert too.
    drawing_mode mode = fView->DrawingMode();
    fView->SetDrawingMode(Y_OP_INVERT);
    fView->FillRoundRect(fDrawRect, float(xRadius), float(yRadius));
    fView->SetDrawingMode(mode);
}

// May be called without a view: the flag makes a later SetColors choose the transparent colour.
void YebDrawPort::SetTransparent()
{
    fTransparent = true;
    if (fView)
        fView->SetViewColor(Y_TRANSPARENT_32_BIT);
}

// The same object comes back, not a copy, so the caller gains nothing new to delete.
Pixels* YebDrawPort::ConvertPixels(Pixels* pixels)
{
    return pixels;
}

// ---- YebRegion

YebRegion::~YebRegion() = default;

bool YebRegion::Contains(int32_t x, int32_t y)
{
    return fRegion.Contains(x, y);
}

void YebRegion::MakeEmpty()
{
    fRegion.MakeEmpty();
}

void YebRegion::Include(const OrdRect& rect)
{
    // Empty rectangles are left out, as ToRect would turn them into inverted ones.
    if (rect.right > rect.left && rect.bottom > rect.top)
        fRegion.Include(ToRect(rect));
}

void YebRegion::OffsetBy(int32_t dx, int32_t dy)
{
    fRegion.OffsetBy(dx, dy);
}

// Computes the union minus the overlap. With columns 0 to 9 here and 5 to 14 in the other, 0 to 4
// and 10 to 14 remain. The overlap has to be removed after the union, since including the other
// region would bring it back. A region of another class yields a plain copy of this one; the new
// object is the caller's.
Region* YebRegion::NewXor(Region* other)
{
    auto* result = new YebRegion;
    auto* own = dynamic_cast<YebRegion*>(other);
    result->fRegion = fRegion;
    if (!own)
        return result;
    YRegion both = fRegion;
    both.IntersectWith(&own->fRegion);
    result->fRegion.Include(&own->fRegion);
    result->fRegion.Exclude(&both);
    return result;
}

void YebRegion::GetBounds(OrdRect* rect)
{
    if (fRegion.IsEmpty()) {
        rect->Set(0, 0, 0, 0);
        return;
    }
    YRect frame = fRegion.Frame();
    // Adds 1 to go back from inclusive to half-open edges, the reverse of ToRect.
    rect->Set(int32_t(frame.left), int32_t(frame.top), int32_t(frame.right) + 1, int32_t(frame.bottom) + 1);
}

// ---- YebPixels

YebPixels::YebPixels(bool dither) : fDither(dither) {}

YebPixels::~YebPixels()
{
    FreeBuffers();
    delete fBitmap;
    // The bits belong to the bitmap, not to the base.
    fBits = nullptr;
}

// Nulls the pointers as it goes, because it runs both when Create is called again and from the
// destructor.
void YebPixels::FreeBuffers()
{
    for (int i = 0; i < 2; i++) {
        delete[] fLineBuffer[i];
        delete[] fErrorBuffer[i];
        fLineBuffer[i] = nullptr;
        fErrorBuffer[i] = nullptr;
    }
}

// Bad or oversized dimensions are refused before anything changes, so an earlier bitmap survives
// the refusal. The product is taken in 64 bits because 32 could overflow: 65536 by 65536 would
// wrap to 0.
bool YebPixels::Create(int32_t width, int32_t height, int16_t depth)
{
    if (width <= 0 || height <= 0 || int64_t(width) * height > kMaxPixels)
        return false;
    fWidth = width;
    fHeight = height;
    fDepth = depth;
    delete fBitmap;
    FreeBuffers();
    YRect bounds(0, 0, float(width - 1), float(height - 1));
    if (fDither) {
        fBitmap = new YBitmap(bounds, Y_CMAP8);
        fBitmapDepth = 8;
        for (int i = 0; i < 2; i++) {
            // Three components for each column plus one spare column at either end, so that
            // DitherRow can push error past the row's edges without a bounds check. Zeroed, so the
            // first row inherits no error.
            fErrorBuffer[i] = new (std::nothrow) int16_t[size_t(width + 2) * 3]();
            LBAssert(fErrorBuffer[i] != nullptr, i ? "mErrorBuffer[1]" : "mErrorBuffer[0]", "YebDrawPort", __LINE__);
        }
    } else {
        fBitmap = new YBitmap(bounds, Y_RGB32);
        fBitmapDepth = 32;
    }
    fRowStart = 0;
    fRowEnd = width;
    fBytesPerRow = fBitmap->BytesPerRow();
    fBits = static_cast<uint8_t*>(fBitmap->Bits());
    for (int i = 0; i < 2; i++) {
        // Four bytes a pixel whatever the depth; rows of depth 8 use only the first width bytes.
        fLineBuffer[i] = new (std::nothrow) uint8_t[size_t(width) * 4]();
        LBAssert(fLineBuffer[i] != nullptr, i ? "mLineBuffer[1]" : "mLineBuffer[0]", "YebDrawPort", __LINE__);
    }
    return fBits != nullptr && fLineBuffer[0] && fLineBuffer[1];
}

// Only images of depth 8 are prefilled. EndRow skips their transparent pixels, so whatever is
// written here is what remains in those places.
void YebPixels::Erase(int32_t)
{
    if (fDepth != 8 || !fBitmap || !fBits)
        return;
    if (fBitmapDepth == 8) {
        for (int32_t y = 0; y < fHeight; y++)
            memset(fBitmap->RowAt(y), Y_TRANSPARENT_8_BIT, size_t(fWidth));
    } else {
        for (int32_t y = 0; y < fHeight; y++) {
            uint8* row = fBitmap->RowAt(y);
            for (int32_t x = 0; x < fWidth; x++) {
                row[4 * x] = Y_TRANSPARENT_32_BIT.blue;
                row[4 * x + 1] = Y_TRANSPARENT_32_BIT.green;
                row[4 * x + 2] = Y_TRANSPARENT_32_BIT.red;
                row[4 * x + 3] = Y_TRANSPARENT_32_BIT.alpha;
            }
        }
    }
    AddDirty(OrdRect(0, 0, fWidth, fHeight));
}

void YebPixels::SetTransparentIndex(int16_t index)
{
    fHasTransparency = true;
    fTransparentIndex = index;
}

// Clamps the end against the already clamped start, so the range may be empty but never reversed:
// with a width of 100, bounds of 120 and 50 become 100 and 100.
void YebPixels::SetRowBounds(int32_t first, int32_t end)
{
    fRowStart = std::clamp(first, 0, fWidth);
    fRowEnd = std::clamp(end, fRowStart, fWidth);
}

// Two buffers alternate by the parity of y. A row must be passed to EndRow before the row two
// further on is filled, as that one reuses its buffer. Null if the buffer could not be allocated.
uint8_t* YebPixels::GetRow(int32_t y)
{
    return fLineBuffer[y & 1];
}

void YebPixels::EndRow(int32_t y)
{
    if (!fBitmap || !fBits || y < 0 || y >= fHeight)
        return;
    AddDirty(OrdRect(fRowStart, y, fRowEnd, y + 1));
    const uint8_t* source = fLineBuffer[y & 1];
    if (!source)
        return;
    if (fBitmapDepth == 8) {
        DitherRow(y);
        return;
    }
    uint8* row = fBitmap->RowAt(y);
    if (fDepth == 8) {
        const uint8_t* table = mColorTable;
        for (int32_t x = fRowStart; x < fRowEnd; x++) {
            // Each source byte is a palette index; without a colour table it serves as a grey
            // level. Table entries are red, green, blue, while the bitmap stores blue first.
            uint8_t index = source[x];
            if (fHasTransparency && index == fTransparentIndex)
                continue;
            row[4 * x] = table ? table[index * 3 + 2] : index;
            row[4 * x + 1] = table ? table[index * 3 + 1] : index;
            row[4 * x + 2] = table ? table[index * 3] : index;
            row[4 * x + 3] = 0;
        }
        return;
    }
    for (int32_t x = fRowStart; x < fRowEnd; x++) {
        // Source pixels hold a leading byte, then red, green and blue; reversing the four bytes
        // gives the bitmap's order.
        const uint8_t* p = source + 4 * x;
        row[4 * x] = p[3];
        row[4 * x + 1] = p[2];
        row[4 * x + 2] = p[1];
        row[4 * x + 3] = p[0];
    }
}

// Spreads each pixel's colour error to the pixel after it and to the row below, running left to
// right on even rows and right to left on odd ones so that the error does not drift to one side.
// The two error buffers swap roles by parity, so rows should come in ascending order: row y reads
// what row y - 1 left.
void YebPixels::DitherRow(int32_t y)
{
    const color_map* map = system_colors();
    int16_t* current = fErrorBuffer[y & 1];
    int16_t* next = fErrorBuffer[(y & 1) ^ 1];
    if (!current || !next)
        return;
    const uint8_t* source = fLineBuffer[y & 1];
    uint8* out = fBitmap->RowAt(y);
    bool forward = (y & 1) == 0;
    int32_t step = forward ? 1 : -1;
    int32_t x = forward ? fRowStart : fRowEnd - 1;
    int32_t stop = forward ? fRowEnd : fRowStart - 1;
    // Shifts columns by one so that -1 and fWidth fall into the spare entries.
    auto at = [](int16_t* row, int32_t column, int c) -> int16_t& { return row[(column + 1) * 3 + c]; };
    if (x != stop) {
        // This buffer still holds the errors the previous row has used. Only the first column
        // needs clearing, as each pixel below overwrites the entry one step ahead before anything
        // is added to it.
        for (int c = 0; c < 3; c++)
            at(next, x, c) = 0;
    }
    int32_t running[3] = {0, 0, 0};
    // Rounds to the nearest multiple of 8 from 0 to 248: 100 becomes 104 and 255 becomes 248. The
    // clamp affects only the palette lookup; the error is still measured from the unclamped value.
    auto quantize = [](int32_t v) { return v < 0 ? 0 : v > 248 ? 248 : ((v + 4) / 8) * 8; };
    for (; x != stop; x += step) {
        int32_t wanted[3];
        if (fDepth == 8) {
            uint8_t index = source[x];
            if (fHasTransparency && index == fTransparentIndex) {
                // Error must not leak across a transparent gap, so the carried part is dropped.
                running[0] = running[1] = running[2] = 0;
                // The entries under a transparent pixel start clean.
                for (int c = 0; c < 3; c++) {
                    at(next, x, c) = 0;
                    at(next, x + step, c) = 0;
                }
                continue;
            }
            const uint8_t* table = mColorTable;
            for (int c = 0; c < 3; c++)
                wanted[c] = table ? table[index * 3 + c] : index;
        } else {
            for (int c = 0; c < 3; c++)
                wanted[c] = source[4 * x + 1 + c];
        }
        int32_t q[3];
        for (int c = 0; c < 3; c++) {
            running[c] += at(current, x, c) + wanted[c];
            q[c] = quantize(running[c]);
        }
        // The map is indexed by five bits each of red, green and blue: quantised values of 104, 0
        // and 248 give 13 * 1024 + 0 * 32 + 31 = 13343.
        uint8 index = map->inversion_map[(q[0] / 8) * 1024 + (q[1] / 8) * 32 + q[2] / 8];
        out[x] = index;
        const rgb_color& chosen = map->color_list[index];
        const int32_t chosenComponent[3] = {chosen.red, chosen.green, chosen.blue};
        for (int c = 0; c < 3; c++) {
            // A quarter goes diagonally ahead in the next row, and the rest is halved between the
            // pixel below and the next one in this row. An error of 10 splits into 2, 4 and 4.
            // Taking each share from what remains keeps the sum exact despite rounding, for
            // negative errors too: -10 gives -3, -4 and -3.
            int32_t e = running[c] - chosenComponent[c];
            at(next, x + step, c) = int16_t(e >> 2);
            int32_t e2 = e - (e >> 2);
            at(next, x, c) = int16_t(at(next, x, c) + (e2 >> 1));
            running[c] = e2 - (e2 >> 1);
        }
    }
}
