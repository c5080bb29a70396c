/*
 * Shows a buffer owned by the caller as rows of 16 bytes, with offset, hex and character columns,
 * and edits the bytes in place. The selection is fCaret, its first byte, plus fExtent, the number
 * of bytes after it, so a selection of one byte has extent 0. fActive says which column takes
 * typing: 0 hex, 1 characters, 2 neither. Mouse, keys and setters change this state and
 * invalidate; Draw then repaints, and its highlight step reports a moved caret to the probe
 * window. Drawing, invalidation and hit testing repeat the same column positions and must change
 * together.
 */
#include "TContentView.h"

#include "TProbeWindow.h"

#include "Font.h"
#include "Region.h"
#include "ScrollBar.h"
#include "Window.h"
#include "YClipboard.h"
#include "YMessage.h"
#include "ground/Kernel.h"
#include "YHexDigit.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

const rgb_color kBlack = {0, 0, 0, 255};
const rgb_color kWhite = {255, 255, 255, 255};
const uint32 kSelectAll = 132;

}   // namespace

// The buffer is not copied, so it must stay valid until SetData replaces it or the view goes.
// fLastReported starts at the length, an offset the caret cannot have, so the first highlight
// reports the caret.
TContentView::TContentView(YRect frame, uint8* buffer, int32 length, int32 base, bool readOnly, int32 fontSize)
    : YView(frame, "d_content", Y_FOLLOW_ALL_SIDES, Y_WILL_DRAW | Y_FRAME_EVENTS | Y_NAVIGABLE),
      fReadOnly(readOnly ? 1 : 0), fBase(base), fFontSize(fontSize), fLastReported(length), fLength(length),
      fBuffer(buffer)
{
    SetViewColor(kWhite);
    SetLowColor(kWhite);
    SetHighColor(kBlack);
    SetFont(yeb_fixed_font);
    SetFontSize(fontSize);
}

TContentView::~TContentView() = default;

// Null while the view has no window or sits in one of another class; callers check for that.
TProbeWindow* TContentView::Probe() const
{
    return dynamic_cast<TProbeWindow*>(Window());
}

float TContentView::CharWidth() const
{
    // One character can stand for all because the font is fixed-width.
    return StringWidth("M");
}

float TContentView::LineHeight() const
{
    font_height h;
    GetFontHeight(&h);
    // Rounded down to a whole number so that rows start on whole pixels.
    return std::floor(h.ascent + h.descent + h.leading);
}

// The 68 cells are 4 for the offset, 48 for the hex bytes and 16 for the characters; the 60 pixels
// are the gaps between them and at the edges. The height allows for at least 512 bytes, so 100
// bytes still take 32 rows.
void TContentView::GetContentSize(float* width, float* height) const
{
    *width = float(int(68 * CharWidth() + 60));
    *height = LineHeight() * float((std::max(fLength, 512) + 15) / 16) + 7;
}

void TContentView::Draw(YRect update)
{
    const float cw = CharWidth(), lh = LineHeight();
    // Rounded up, so a partly filled last row counts: 20 bytes make 2 rows.
    const int32 rows = (fLength + 15) / 16;
    SetHighColor(kBlack);
    for (int32 r = 0; r < rows; r++) {
        const float top = float(r) * lh, bottom = float(r + 1) * lh;
        if (bottom < update.top || top > update.bottom)
            continue;
        char text[32];
        if (YRect(10, top, 4 * cw + 10, bottom).Intersects(update)) {
            // The base affects only the offsets; the bytes themselves stay in hex.
            snprintf(text, sizeof text, fBase == 16 ? "%.4x" : "%.4d", unsigned(16 * r));
            DrawString(text, YPoint(10, bottom));
        }
        // All zeros at first, so the string is closed even when the last row has fewer than 16
        // bytes.
        char chars[17] = {};
        for (int32 j = 0; j < 16 && 16 * r + j < fLength; j++) {
            uint8 b = fBuffer[16 * r + j];
            // A byte takes three cells, two digits and a gap: byte 0 starts at cell 4 and byte 1
            // at cell 7.
            float x = float(3 * j + 4) * cw + 30;
            if (YRect(x, top, x + 3 * cw, bottom).Intersects(update)) {
                snprintf(text, sizeof text, "%.2x", b);
                DrawString(text, YPoint(x, bottom));
            }
            // Filled in even when the hex cell needs no drawing, because the character column may
            // still lie in the update area.
            chars[j] = b >= 0x20 && b <= 0x7E ? char(b) : '.';
        }
        if (YRect(52 * cw + 50, top, 68 * cw + 50, bottom).Intersects(update))
            DrawString(chars, YPoint(52 * cw + 50, bottom));
    }
    // Must come last, since it inverts what has already been drawn.
    DrawHighlight(true);
}

// Builds the same rows as plain text. In base 16 the two bytes 41 00 give "0000  41 00  A." and a
// line break.
std::string TContentView::ReportedText() const
{
    std::string text;
    char cell[16];
    for (int32 r = 0; r < (fLength + 15) / 16; r++) {
        snprintf(cell, sizeof cell, fBase == 16 ? "%.4x " : "%.4d ", unsigned(16 * r));
        text += cell;
        std::string chars;
        for (int32 j = 0; j < 16 && 16 * r + j < fLength; j++) {
            uint8 b = fBuffer[16 * r + j];
            snprintf(cell, sizeof cell, " %.2x", b);
            text += cell;
            chars += b >= 0x20 && b <= 0x7E ? char(b) : '.';
        }
        text += "  " + chars + "\n";
    }
    return text;
}

std::string TContentView::ReportedValue() const
{
    // Both offsets are inclusive: caret 16 with extent 3 gives "16,19".
    return std::to_string(fCaret) + "," + std::to_string(fCaret + fExtent);
}

void TContentView::DrawHighlight(bool on)
{
    if (fLength == 0)
        return;
    const float cw = CharWidth(), lh = LineHeight();
    font_height h;
    GetFontHeight(&h);
    const int32 first = fCaret, last = std::min(fCaret + fExtent, fLength - 1);
    YRegion hex, chars;
    // One rectangle per row and column. Caret 14 with extent 4 covers bytes 14 to 15 of row 0 and
    // 0 to 2 of row 1.
    for (int32 r = first / 16; r <= last / 16; r++) {
        int32 m = r == first / 16 ? first % 16 : 0;
        int32 e = r == last / 16 ? last % 16 : 15;
        // Text is drawn with its baseline on the row's bottom edge, so the rectangle is moved down
        // to take in the descenders. It ends one pixel above the next row's rectangle, so no pixel
        // is inverted twice.
        float top = float(r) * lh + h.descent / 2 + 2, bottom = float(r + 1) * lh + h.descent / 2 + 1;
        hex.Include(YRect(float(3 * m + 4) * cw + 30 - cw / 2, top, float(3 * e + 4) * cw + 30 + 2.5f * cw, bottom));
        chars.Include(YRect(float(m) * cw + 52 * cw + 50, top, float(e + 1) * cw + 52 * cw + 50, bottom));
    }
    auto outline = [&](YRegion& region) {
        SetHighColor(on ? kBlack : kWhite);
        for (int32 i = 0; i < region.CountRects(); i++)
            StrokeRect(region.RectAt(i));
        SetHighColor(kBlack);
    };
    auto invert = [&](YRegion& region) {
        SetDrawingMode(Y_OP_INVERT);
        for (int32 i = 0; i < region.CountRects(); i++)
            FillRect(region.RectAt(i));
        SetDrawingMode(Y_OP_COPY);
    };
    // The inverted column toggles, so erasing it is inverting it again.
    if (fActive == 0) {
        invert(hex);
        outline(chars);
    } else if (fActive == 1) {
        invert(chars);
        outline(hex);
    } else {
        outline(hex);
        outline(chars);
    }
    // The probe window hears of the caret only when it differs from the last report, not at every
    // redraw.
    if (on && fCaret != fLastReported) {
        fLastReported = fCaret;
        if (TProbeWindow* probe = Probe())
            probe->ShowCaretOffset(fCaret);
    }
}

void TContentView::InvalidateByte(int32 index)
{
    const float cw = CharWidth(), lh = LineHeight();
    int32 r = index / 16, j = index % 16;
    // Half a line is added below because descenders hang under the baseline at the row's bottom.
    float top = float(r) * lh, bottom = float(r + 1) * lh + lh / 2;
    float x = float(3 * j + 4) * cw + 30;
    Invalidate(YRect(x - cw, top, x + 3 * cw, bottom));
    Invalidate(YRect(float(j) * cw + 52 * cw + 49, top, float(j + 1) * cw + 52 * cw + 51, bottom));
}

void TContentView::SetData(uint8* buffer, int32 length, bool readOnly, bool changed)
{
    fBuffer = buffer;
    fLength = length;
    fReadOnly = readOnly ? 1 : 0;
    fChanged = changed ? 1 : 0;
    fCaret = fExtent = 0;
    fHalfByte = 0;
    // Set to a value the caret cannot have, so the new data's offset is reported even when the
    // caret was at 0 before.
    fLastReported = length;
    Invalidate();
}

void TContentView::GetSelection(int32* start, int32* end) const
{
    *start = fCaret;
    *end = fCaret + fExtent;
}

// `end` is inclusive and is cut to the last byte: with 512 bytes, 500 to 600 gives extent 11. An
// end before the start selects one byte, and a start outside the data changes nothing.
void TContentView::Select(int32 start, int32 end)
{
    if (start < 0 || start >= fLength)
        return;
    Invalidate();
    fCaret = start;
    fExtent = std::max(0, std::min(end, fLength - 1) - start);
    fHalfByte = 0;
}

// Scrolls no further than needed: a row above the view goes to its top, a row below it to its
// bottom with 4 pixels to spare, and a visible row stays put.
void TContentView::ScrollToOffset(int32 offset)
{
    YScrollBar* bar = ScrollBar(Y_VERTICAL);
    if (bar == nullptr)
        return;
    const float lh = LineHeight();
    float y = float(offset / 16) * lh;
    float value = bar->Value(), visible = Bounds().Height();
    if (y < value)
        bar->SetValue(y);
    else if (y + lh > value + visible)
        bar->SetValue(value + (y + lh) - (value + visible) + 4);
}

void TContentView::SetBase(int32 base)
{
    if (base == fBase)
        return;
    fBase = base;
    Invalidate();
    // Reported directly, because the caret has not moved and DrawHighlight would therefore stay
    // silent.
    if (TProbeWindow* probe = Probe())
        probe->ShowCaretOffset(fCaret);
}

void TContentView::SetFontSize(int32 size)
{
    fFontSize = size;
    if (size != 0) {
        YView::SetFontSize(float(size));
        Invalidate();
        return;
    }
    ApplyFit();
}

// Finds the largest whole font size whose 68 cells and 60 pixels fit the width. It tries sizes
// upwards until one is too wide and takes the one before. With characters 0.6 of the size wide,
// width 680 starts at 10, fails at 16 (712) and settles on 15 (672).
void TContentView::ApplyFit()
{
    const float width = Bounds().Width();
    // Measured before the trials below change the font, so that the end can tell whether the size
    // really changed.
    const float current = [&] {
        YFont font;
        GetFont(&font);
        return font.Size();
    }();
    int32 d = std::max(1, int32(width) / 68);
    for (;;) {
        YView::SetFontSize(float(d));
        // The limit of 500 ends the loop even if the text never becomes too wide.
        if (int(68 * CharWidth() + 60) > width || d > 500)
            break;
        d++;
    }
    int32 fit = std::max(1, d - 1);
    YView::SetFontSize(float(fit));
    if (float(fit) != current)
        Invalidate();
}

void TContentView::FrameResized(float width, float height)
{
    YView::FrameResized(width, height);
    if (fFontSize == 0)
        ApplyFit();
}

void TContentView::SetActiveColumn(int32 column)
{
    if (column == fActive)
        return;
    fActive = column;
    Invalidate();
}

// Losing the focus leaves neither column active. Gaining it in an active window picks the hex
// column, or the character column when Shift is down, so Shift-Tab enters from the far side.
void TContentView::MakeFocus(bool focused)
{
    YView::MakeFocus(focused);
    if (!focused) {
        SetActiveColumn(2);
        return;
    }
    if (Window() != nullptr && Window()->IsActive()) {
        int32 modifiers = 0;
        if (Window()->CurrentMessage() != nullptr)
            Window()->CurrentMessage()->FindInt32("modifiers", &modifiers);
        SetActiveColumn((modifiers & Y_SHIFT_KEY) ? 1 : 0);
    }
}

void TContentView::SetWindowActive(bool active)
{
    if (!active) {
        // Kept so that the same column is active again when the window returns, provided the view
        // still has the focus.
        fSavedColumn = fActive;
        SetActiveColumn(2);
    } else {
        SetActiveColumn(IsFocus() ? fSavedColumn : 2);
    }
}

void TContentView::MouseDown(YPoint where)
{
    if (fLength == 0)
        return;
    // Comes before the column is worked out, since MakeFocus picks one by the Shift key and the
    // click must have the last word.
    if (!IsFocus())
        MakeFocus(true);
    int32 modifiers = 0;
    if (Window()->CurrentMessage() != nullptr)
        Window()->CurrentMessage()->FindInt32("modifiers", &modifiers);
    const float cw = CharWidth(), lh = LineHeight();
    // One row more than the data has, for the descenders below the last row; byteAt brings such a
    // point back to a valid byte.
    const float bottom = lh * float((fLength + 15) / 16 + 1);
    int32 column;
    float left, cell, right;
    if (where.x >= 4 * cw + 30 && where.x < 52 * cw + 30) {
        column = 0;
        left = 4 * cw + 30;
        right = 52 * cw + 30;
        cell = 3 * cw;
    } else if (where.x >= 52 * cw + 50 && where.x < 68 * cw + 50) {
        column = 1;
        left = 52 * cw + 50;
        right = 68 * cw + 50;
        cell = cw;
    } else {
        return;
    }
    if (where.y < 0 || where.y > bottom)
        return;
    // The x position is held inside the column first clicked, so a drag that leaves it still
    // selects. With line height 12 and character width 6, the hex column starts at 54, and the
    // point (100, 30) is in row 2, cell 2: byte 34.
    auto byteAt = [&](YPoint p) {
        p.x = std::clamp(p.x, left, right - 1);
        int32 b = int32(p.y / lh) * 16 + int32((p.x - left) / cell);
        return std::clamp(b, 0, fLength - 1);
    };
    int32 clicked = byteAt(where);
    fHalfByte = 0;
    Invalidate();
    // The anchor is the end of the selection that stays fixed while the pointer moves.
    int32 anchor = clicked;
    // A click on the caret's byte in the other column only switches columns and keeps the
    // selection.
    if (clicked == fCaret && column != fActive) {
        fActive = column;
    } else if (clicked != fCaret) {
        if (modifiers & Y_SHIFT_KEY) {
            anchor = fCaret;
            if (clicked >= fCaret) {
                fExtent = clicked - fCaret;
            } else {
                // Extending upwards keeps the old end: caret 20 with extent 5 and a click on 10
                // give caret 10, extent 15 and anchor 25.
                fExtent = fCaret + fExtent - clicked;
                fCaret = clicked;
                anchor = fCaret + fExtent;
            }
        } else {
            fCaret = clicked;
            fExtent = 0;
        }
        fActive = column;
    } else if (fExtent != 0) {
        fExtent = 0;
    }
    // The selection follows the pointer while a button is held.
    uint32 buttons = 1;
    int32 last = clicked;
    for (;;) {
        YPoint at;
        GetMouse(&at, &buttons, false);
        if (buttons == 0)
            break;
        int32 b = byteAt(at);
        if (b != last) {
            last = b;
            fCaret = std::min(anchor, b);
            fExtent = std::abs(b - anchor);
            Invalidate();
            // Drawn right away, because this loop holds the window's thread and an ordinary update
            // would wait until the button is released.
            Window()->UpdateIfNeeded();
            ScrollToOffset(b);
        }
        // A tenth of a second between looks at the mouse keeps the loop from using the processor
        // without pause.
        snooze(100000);
    }
}

// The common end of the caret keys: a half-typed byte is dropped, so the next hex digit begins
// with the high half again.
void TContentView::Moved(int32 end)
{
    fHalfByte = 0;
    Invalidate();
    ScrollToOffset(end);
}

void TContentView::KeyDown(const char* bytes, int32 numBytes)
{
    if (numBytes < 1)
        return;
    int32 modifiers = 0;
    if (Window()->CurrentMessage() != nullptr)
        Window()->CurrentMessage()->FindInt32("modifiers", &modifiers);
    const bool shift = (modifiers & Y_SHIFT_KEY) != 0;
    const char key = bytes[0];
    switch (key) {
        case Y_TAB:
            // Tab goes from hex to characters and Shift-Tab back.
            if (fActive == 0 && !shift) {
                SetActiveColumn(1);
            } else if (fActive != 0 && shift) {
                SetActiveColumn(0);
            } else {
                // Leaving the view: the window's navigation moves the focus.
                Window()->HandleNavigation(bytes, uint32(modifiers));
            }
            return;
        case Y_LEFT_ARROW:
            if (fCaret > 0) {
                fCaret--;
                // With Shift the selection grows at its front and its end stays: caret 10 with
                // extent 2 becomes 9 with extent 3.
                fExtent = shift ? fExtent + 1 : 0;
            } else if (!shift) {
                fExtent = 0;
            }
            Moved(fCaret);
            return;
        case Y_RIGHT_ARROW:
            if (fCaret + fExtent + 1 < fLength) {
                if (shift) {
                    fExtent++;
                } else {
                    // Without Shift the caret goes to the byte after the selection: caret 10 with
                    // extent 2 moves to 13.
                    fCaret += fExtent + 1;
                    fExtent = 0;
                }
            } else if (!shift && fExtent != 0) {
                // The selection already reaches the last byte, so it shrinks to that byte.
                fCaret = fLength - 1;
                fExtent = 0;
            }
            Moved(fCaret + fExtent);
            return;
        case Y_UP_ARROW:
            // On the first row the key changes neither caret nor extent.
            if (fCaret > 15) {
                fCaret -= 16;
                fExtent = shift ? fExtent + 16 : 0;
            }
            Moved(fCaret);
            return;
        case Y_DOWN_ARROW:
            // Counted from the selection's end: caret 10 with extent 2 goes to 28. A step beyond
            // the data is not taken at all.
            if (fCaret + fExtent + 16 < fLength) {
                if (shift) {
                    fExtent += 16;
                } else {
                    fCaret += fExtent + 16;
                    fExtent = 0;
                }
            }
            Moved(fCaret + fExtent);
            return;
        default:
            break;
    }
    // Placed after the caret keys, so those still work on read-only data.
    if (fReadOnly || fLength == 0 || fActive == 2)
        return;
    if (fActive == 1) {
        // Typing shrinks a longer selection to its first byte, which takes a full redraw;
        // otherwise redrawing the one byte is enough.
        if (fExtent != 0)
            Invalidate();
        fExtent = 0;
        fBuffer[fCaret] = uint8(key);
        fChanged = 1;
        InvalidateByte(fCaret);
        // On the last byte the caret stays, so further typing overwrites that byte.
        if (fCaret + 1 < fLength) {
            fCaret++;
            Moved(fCaret);
        }
        return;
    }
    int value = hex_digit_value(key);
    if (value < 0)
        return;
    if (fExtent != 0)
        Invalidate();
    fExtent = 0;
    // Two digits make a byte, the high half first: on 3C, typing A gives AC and typing 5 then
    // gives A5. The caret moves on only after the second.
    if (!fHalfByte) {
        fBuffer[fCaret] = uint8((fBuffer[fCaret] & 0x0F) | (value << 4));
        fHalfByte = 1;
        InvalidateByte(fCaret);
    } else {
        fBuffer[fCaret] = uint8((fBuffer[fCaret] & 0xF0) | value);
        fHalfByte = 0;
        InvalidateByte(fCaret);
        if (fCaret + 1 < fLength) {
            fCaret++;
            Moved(fCaret);
        }
    }
    fChanged = 1;
}

void TContentView::MessageReceived(YMessage* message)
{
    switch (message->what) {
        case kSelectAll:
            if (fLength > 0 && !(fCaret == 0 && fExtent == fLength - 1)) {
                fCaret = 0;
                fExtent = fLength - 1;
                fHalfByte = 0;
                Invalidate();
            }
            return;
        case Y_COPY:
            if (fLength > 0 && yeb_clipboard->Lock()) {
                yeb_clipboard->Clear();
                // The raw bytes are copied, not their hex text; the one added to the extent counts
                // the caret's own byte.
                yeb_clipboard->Data()->AddData("text/plain", Y_MIME_TYPE, fBuffer + fCaret, fExtent + 1);
                yeb_clipboard->Commit();
                yeb_clipboard->Unlock();
            }
            return;
        case Y_PASTE: {
            // The lock is tried last, so the other reasons to return leave no lock to undo.
            if (fReadOnly || fLength == 0 || !yeb_clipboard->Lock())
                return;
            const void* data = nullptr;
            ssize_t size = 0;
            if (yeb_clipboard->Data()->FindData("text/plain", Y_MIME_TYPE, &data, &size) == Y_OK && size > 0) {
                // Pasting overwrites and never lengthens the data: with 512 bytes and the caret at
                // 510, five pasted bytes are cut to two.
                int32 n = int32(std::min<ssize_t>(size, fLength - fCaret));
                memcpy(fBuffer + fCaret, data, size_t(n));
                // Leaves exactly the pasted bytes selected.
                fExtent = n - 1;
                if (n > 0)
                    fChanged = 1;
                Invalidate();
            }
            yeb_clipboard->Unlock();
            return;
        }
        default:
            YView::MessageReceived(message);
    }
}
