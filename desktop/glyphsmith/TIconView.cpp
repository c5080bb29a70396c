/*
 * Shows one icon document and turns pointer, keys and messages into calls on its IconEditor. The
 * changes to pixels end in DrawIconArea, which has the editor compose the icon, magnifies it under
 * a grid and refreshes the previews. A press is followed in a loop inside MouseDown until the
 * button is up, so the window's thread handles nothing else meanwhile. A floating selection is
 * stamped into the record before a save and before a slot press or Control-Tab moves to another
 * record. The marching ants' pattern is shared between windows and guarded by sAntsLock.
 */
#include "TIconView.h"

#include "GlyphsmithDefs.h"

#include "Alert.h"
#include "AppDefs.h"
#include "Cursor.h"
#include "Directory.h"
#include "File.h"
#include "Font.h"
#include "ScrollView.h"
#include "Window.h"
#include "YApplication.h"
#include "YClipboard.h"
#include "YMessage.h"

#include <ground/Kernel.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace {

constexpr rgb_color kBlack = {0, 0, 0, 255}, kWhite = {255, 255, 255, 255}, kGrey = {127, 127, 127, 255};

// Layout, in view coordinates, both edges included.
const YRect kLargeFrame(6, 6, 264, 264);
// 256 pixels from 7 to 262, which is 32 cells of 8. The small area below has 128 pixels, 16 cells
// of 8. icon_pixel and DrawIconArea rely on this scale.
const YRect kLargeCells(7, 7, 262, 262);
const YRect kMiniFrame(6, 274, 136, 404);
const YRect kMiniCells(7, 275, 134, 402);
const YRect kLargePreviewBox(190, 274, 225, 309);
const YPoint kLargePreview(192, 276);
const YRect kLargeLookBox(229, 274, 264, 309);
const YPoint kLargeLook(231, 276);
const YRect kMiniPreviewBox(143, 274, 162, 293);
const YPoint kMiniPreview(145, 276);
const YRect kMiniLookBox(143, 297, 162, 316);
const YPoint kMiniLook(145, 299);
// The distance from one record's slot to the next. Slot 2 therefore has its box at 6 + 136 = 142
// from the top.
constexpr float kSlotStep = 68;

YRect slot_box(int32 i) { return YRect(274, 6 + kSlotStep * i, 309, 41 + kSlotStep * i); }
YPoint slot_icon(int32 i) { return YPoint(276, 8 + kSlotStep * i); }
YRect label_area(int32 i) { return YRect(274, 45 + kSlotStep * i, 309, 69 + kSlotStep * i); }
YPoint label_baseline(int32 i) { return YPoint(274, 55 + kSlotStep * i); }
// Much wider than label_area, since a name can run on past the slot's right edge.
YRect label_clear(int32 i) { return YRect(274, 45 + kSlotStep * i, 474, 55 + kSlotStep * i); }
YRect label_edit(int32 i) { return YRect(274, 44 + kSlotStep * i, 409, 57 + kSlotStep * i); }
// The two highlight rectangles equal slot_box grown by 3 and by 2 pixels. Draw and PressSlot
// stroke the same outlines through InsetByCopy, so the numbers must change together or old
// outlines stay on screen.
YRect highlight_outer(int32 i) { return YRect(271, 3 + kSlotStep * i, 312, 44 + kSlotStep * i); }
YRect highlight_inner(int32 i) { return YRect(272, 4 + kSlotStep * i, 311, 43 + kSlotStep * i); }
YRect drag_rect(int32 i) { return YRect(271, 3 + kSlotStep * i, 303, 35 + kSlotStep * i); }

const YRect& frame_of(int16 size) { return size == 16 ? kMiniFrame : kLargeFrame; }
const YRect& cells_of(int16 size) { return size == 16 ? kMiniCells : kLargeCells; }

// The marching ants, shared by every window of the program.
std::mutex sAntsLock;
pattern sAnts = {{0xf8, 0xf1, 0xe3, 0xc7, 0x8f, 0x1f, 0x3e, 0x7c}};

// Cursors: 16x16 one-bit images drawn from line segments, the mask the image
// grown by one pixel; the hot spot bytes as the tools have them.
struct Segment {
    int x0, y0, x1, y1;
};

// Lays out 68 bytes: four for size, depth and hot spot, then 32 of image from byte 4 and 32 of
// mask from byte 36, two bytes to a row.
std::array<uint8, 68> make_cursor(uint8 hot0, uint8 hot1, std::initializer_list<Segment> segments)
{
    std::array<uint8, 68> data{};
    data[0] = 16;
    data[1] = 1;
    data[2] = hot0;
    data[3] = hot1;
    bool image[16][16] = {};
    for (const Segment& s : segments) {
        // One step per pixel of the longer axis leaves no gaps: {12, 5, 14, 7} takes two steps and
        // sets (12, 5), (13, 6) and (14, 7). A segment of a single point has no steps, and the
        // test below avoids dividing by zero.
        int steps = std::max(std::abs(s.x1 - s.x0), std::abs(s.y1 - s.y0));
        for (int i = 0; i <= steps; i++) {
            int x = s.x0 + (steps == 0 ? 0 : (s.x1 - s.x0) * i / steps);
            int y = s.y0 + (steps == 0 ? 0 : (s.y1 - s.y0) * i / steps);
            // Segments may run over the edge, such as the oval cursor's to x = 16; those pixels
            // are dropped.
            if (x >= 0 && x < 16 && y >= 0 && y < 16)
                image[y][x] = true;
        }
    }
    for (int y = 0; y < 16; y++)
        for (int x = 0; x < 16; x++) {
            bool mask = false;
            for (int dy = -1; dy <= 1; dy++)
                for (int dx = -1; dx <= 1; dx++) {
                    int nx = x + dx, ny = y + dy;
                    mask = mask || (nx >= 0 && nx < 16 && ny >= 0 && ny < 16 && image[ny][nx]);
                }
            // The leftmost pixel is the highest bit. Pixel (10, 3) lands in byte 4 + 6 + 1 = 11 as
            // 0x20, and its mask bit in byte 43.
            if (image[y][x])
                data[4 + y * 2 + x / 8] |= uint8(0x80 >> (x % 8));
            if (mask)
                data[36 + y * 2 + x / 8] |= uint8(0x80 >> (x % 8));
        }
    return data;
}

const std::array<uint8, 68> kSelectCursor = make_cursor(8, 8, {{8, 1, 8, 6}, {8, 10, 8, 15}, {1, 8, 6, 8}, {10, 8, 15, 8}});
const std::array<uint8, 68> kOvalCursor = make_cursor(2, 14, {{14, 2, 14, 6}, {12, 4, 16, 4}, {2, 14, 6, 10}});
const std::array<uint8, 68> kEraserCursor = make_cursor(3, 3, {{1, 1, 9, 1}, {1, 1, 1, 6}, {9, 1, 14, 6}, {1, 6, 6, 11},
    {6, 11, 14, 11}, {14, 6, 14, 11}});
const std::array<uint8, 68> kPencilCursor = make_cursor(14, 3, {{3, 14, 12, 5}, {4, 15, 13, 6}, {12, 5, 14, 7},
    {3, 14, 2, 15}});
const std::array<uint8, 68> kDropperCursor = make_cursor(14, 2, {{2, 14, 10, 6}, {10, 2, 14, 6}, {11, 3, 13, 5}});
const std::array<uint8, 68> kFillCursor = make_cursor(13, 15, {{2, 6, 8, 0}, {8, 0, 14, 6}, {14, 6, 8, 12},
    {8, 12, 2, 6}, {15, 7, 15, 12}});
const std::array<uint8, 68> kCrossCursor = make_cursor(6, 6, {{6, 0, 6, 12}, {0, 6, 12, 6}});

const uint8* cursor_for_tool(int16 tool)
{
    switch (tool) {
        case kToolOvalSelect: return kOvalCursor.data();
        case kToolEraser: return kEraserCursor.data();
        case kToolPencil: return kPencilCursor.data();
        case kToolEyedropper: return kDropperCursor.data();
        case kToolFill: return kFillCursor.data();
        default: return kCrossCursor.data();
    }
}

YPoint icon_pixel(YPoint where, const YRect& cells)
{
    // Eight view pixels make one icon pixel, and the fraction is kept: x = 35 in the large area
    // gives (35 - 7) / 8 = 3.5. During a drag the result may lie outside the icon, even below
    // zero.
    return YPoint((where.x - cells.left) / 8, (where.y - cells.top) / 8);
}

uint32 current_modifiers(YView* view)
{
    int32 held = 0;
    // The modifiers stored in the message being handled come first, as they belong to that event;
    // the keys may have changed since. The live state serves when there is no such field.
    if (view->Window() != nullptr && view->Window()->CurrentMessage() != nullptr
        && view->Window()->CurrentMessage()->FindInt32("modifiers", &held) == Y_OK)
        return uint32(held);
    return modifiers();
}

}   // namespace

TEditTextView::TEditTextView(YRect frame, YRect textRect, YHandler* iconView)
    : YTextView(frame, "", textRect, Y_FOLLOW_NONE, Y_WILL_DRAW), fIconView(iconView)
{
}

void TEditTextView::KeyDown(const char* bytes, int32 numBytes)
{
    if (numBytes == 1 && (bytes[0] == Y_ENTER || bytes[0] == Y_ESCAPE)) {
        YMessage end(kEndLabelEdit);
        end.AddBool("save", bytes[0] == Y_ENTER);
        // Posted rather than called, because ending the edit deletes this text view while its
        // KeyDown is still running.
        Window()->PostMessage(&end, fIconView);
        return;
    }
    YTextView::KeyDown(bytes, numBytes);
}

pattern TIconView::MarchingAnts()
{
    // The copy is taken under the lock, as Pulse in another window's thread may be turning the
    // pattern.
    std::lock_guard lock(sAntsLock);
    return sAnts;
}

TIconView::TIconView(YRect frame, const entry_ref* ref, IconPalettes* palettes, IconClipboard* clipboard)
    : YView(frame, "", Y_FOLLOW_ALL_SIDES, Y_WILL_DRAW | Y_PULSE_NEEDED),
      fEditor(palettes, clipboard),
      fPalettes(palettes)
{
    SetFont(yeb_plain_font);
    SetFontSize(9);
    if (ref != nullptr)
        fRef = std::make_unique<entry_ref>(*ref);
    for (int16 size : {int16(16), int16(32)}) {
        int i = size == 16 ? 0 : 1;
        // Eight times the icon's side, 128 or 256 pixels. The last argument lets the bitmap hold a
        // view, through which the magnified picture is drawn.
        fMagnified[i] = std::make_unique<YBitmap>(YRect(0, 0, 8 * size - 1, 8 * size - 1), Y_CMAP8, true);
        fMagnifiedViews[i] = new YView(fMagnified[i]->Bounds(), "", Y_FOLLOW_NONE, 0);
        fMagnified[i]->AddChild(fMagnifiedViews[i]);
    }
}

TIconView::~TIconView()
{
    EndLabelEdit(true);
}

bool TIconView::Active() const
{
    return Window() != nullptr && Window()->IsActive();
}

void TIconView::AttachedToWindow()
{
    SetLowColor(ViewColor());
    // Reading waits until the view is attached, because ReadIcons sets the window's title and
    // draws.
    if (fRef != nullptr)
        fOpenFailed = ReadIcons(*fRef) == 0 ? 0 : -1;
}

int32 TIconView::ReadIcons(const entry_ref& ref)
{
    std::string name;
    IconDocument::ReadResult result = fEditor.Document().Read(ref, &fFile, &name);
    if (result == IconDocument::ReadResult::NoEntry) {
        (new YAlert("", "Error trying to open file", "Sorry"))->Go();
        return -1;
    }
    if (result == IconDocument::ReadResult::NotOpened) {
        char text[Y_FILE_NAME_LENGTH + 64];
        snprintf(text, sizeof text, "Error: Could not open '%s'", name.c_str());
        (new YAlert("", text, "Sorry"))->Go();
        return -1;
    }
    fEditor.SetDirty(false);
    SelectIcon(0);
    // Icons that can't be read don't stop the opening; the user is told and the rest can be
    // edited.
    if (!fEditor.Document().Unreadable().empty()) {
        char text[Y_FILE_NAME_LENGTH + 96];
        snprintf(text, sizeof text, "Some icons of '%s' could not be read. They are left in the file as they are.",
            name.c_str());
        (new YAlert("", text, "OK"))->Go();
    }
    if (Window() != nullptr) {
        Window()->SetTitle(name.c_str());
        // A hidden window is drawn in full when it is shown, so it needs no redraw here.
        if (!Window()->IsHidden())
            Invalidate();
    }
    return 0;
}

int32 TIconView::WriteIcons()
{
    // The floating pixels are not in the record's bits yet. They must be stamped before the
    // selection is discarded, or the composed icon would lack them and so would the file.
    if (fEditor.HasSelection()) {
        fEditor.StampBoth();
        fEditor.ClearUndo();
        fEditor.DiscardSelection();
        DrawIconArea(Bounds(), fEditor.IconSize());
    }
    // Without a file the status is an error, so the save takes the same path as a failed write.
    status_t status = fFile != nullptr ? fEditor.Document().Write(fFile.get()) : Y_NO_INIT;
    // Unnamed records got their names.
    for (int16 i = 0; i < fEditor.IconCount(); i++)
        DrawLabel(i);
    if (status != Y_OK) {
        // The changes are not all in the file: the document stays changed.
        char text[Y_FILE_NAME_LENGTH + 64];
        snprintf(text, sizeof text, "Not every icon could be saved into '%s'.",
            Window() != nullptr ? Window()->Title() : "");
        (new YAlert("", text, "Sorry"))->Go();
        fEditor.SetDirty(true);
        return -1;
    }
    fEditor.SetDirty(false);
    return 0;
}

void TIconView::StrokeExtraFrames(int16 size, rgb_color color)
{
    YRect frame = frame_of(size);
    SetHighColor(color);
    // Two outlines outside the frame mark the size being edited. Drawn in white, the same call
    // wipes them.
    StrokeRect(frame.InsetByCopy(-2, -2));
    StrokeRect(frame.InsetByCopy(-3, -3));
}

void TIconView::StrokeHighlight(int16 index, rgb_color color)
{
    SetHighColor(color);
    StrokeRect(highlight_outer(index));
    StrokeRect(highlight_inner(index));
}

void TIconView::DrawLabel(int16 index)
{
    IconRecord* record = fEditor.Document().RecordAt(index);
    // While a name is being edited, the text view covers this place and the record still holds the
    // old name.
    if (record == nullptr || (fLabelEditor != nullptr && fLabelIndex == index))
        return;
    SetLowColor(ViewColor());
    FillRect(label_clear(index), Y_SOLID_LOW);
    SetHighColor(kBlack);
    // Over mode draws the letters without their background. Copy mode is put back for the drawing
    // that follows.
    SetDrawingMode(Y_OP_OVER);
    DrawString(record->name, label_baseline(index));
    SetDrawingMode(Y_OP_COPY);
}

void TIconView::Draw(YRect updateRect)
{
    SetDrawingMode(Y_OP_COPY);
    SetHighColor(kBlack);
    for (int16 size : {int16(32), int16(16)}) {
        // Grown by 3 pixels to take in the outlines that mark the current size.
        if (!frame_of(size).InsetByCopy(-3, -3).Intersects(updateRect))
            continue;
        StrokeRect(frame_of(size));
        if (fEditor.IconSize() == size)
            StrokeExtraFrames(size, kBlack);
        SetHighColor(kBlack);
    }
    for (const YRect& box : {kLargePreviewBox, kLargeLookBox, kMiniPreviewBox, kMiniLookBox})
        if (box.Intersects(updateRect))
            StrokeRect(box);
    for (int16 i = 0; i < fEditor.IconCount(); i++) {
        SetHighColor(kBlack);
        StrokeRect(slot_box(i));
        if (i == fEditor.CurrentIcon()) {
            StrokeRect(slot_box(i).InsetByCopy(-2, -2));
            StrokeRect(slot_box(i).InsetByCopy(-3, -3));
        }
        // Shows the record's own bits. For the current record, DrawIconArea later paints the
        // composed icon over them, floating selection included.
        DrawBitmap(fEditor.Document().RecordAt(i)->large.get(), slot_icon(i));
        if (label_area(i).Intersects(updateRect)) {
            SetLowColor(ViewColor());
            FillRect(label_area(i), Y_SOLID_LOW);
        }
        DrawLabel(i);
    }
    DrawIconArea(updateRect, 32);
    DrawIconArea(updateRect, 16);
}

void TIconView::DrawIconArea(YRect updateRect, int16 size)
{
    YBitmap* working = fEditor.Working(size);
    // The working bitmap is used twice: first with the marching ants for the magnified picture,
    // then composed afresh for the previews.
    fEditor.ComposeIcon(size, static_cast<uint8*>(working->Bits()));
    if (size == fEditor.IconSize() && fEditor.HasSelection()) {
        YView* view = fEditor.WorkingView(size);
        working->Lock();
        view->SetHighColor(kBlack);
        view->SetLowColor(kWhite);
        view->SetPenSize(1);
        view->SetDrawingMode(Y_OP_COPY);
        // Stroked at icon scale, so the outline covers the selection's border pixels and is
        // magnified along with them.
        view->StrokeRect(fEditor.SelectionDest(), MarchingAnts());
        view->Sync();
        working->Unlock();
    }
    int i = size == 16 ? 0 : 1;
    YBitmap* magnified = fMagnified[i].get();
    YView* mview = fMagnifiedViews[i];
    magnified->Lock();
    // Just the magnified part is skipped outside the update area; the previews below are redrawn
    // on each call.
    if (cells_of(size).Intersects(updateRect)) {
        float side = float(8 * size);
        mview->SetDrawingMode(Y_OP_COPY);
        mview->DrawBitmap(working, YRect(0, 0, size - 1, size - 1), YRect(0, 0, side - 1, side - 1));
        mview->BeginLineArray(2 * size + 2);
        // The white lines take the first row and column of each 8-pixel cell, leaving 7 by 7
        // pixels of the icon's colour.
        for (int32 k = 0; k <= size; k++) {
            mview->AddLine(YPoint(float(8 * k), 0), YPoint(float(8 * k), side), kWhite);
            mview->AddLine(YPoint(0, float(8 * k)), YPoint(side, float(8 * k)), kWhite);
        }
        mview->EndLineArray();
        mview->SetHighColor(kBlack);
        // The drawing into the bitmap has to be finished before the bitmap is copied to the view.
        mview->Sync();
        SetDrawingMode(Y_OP_COPY);
        DrawBitmap(magnified, cells_of(size).LeftTop());
    }
    magnified->Unlock();
    // Composed again to get rid of the ants, which must not show in the previews, in the slot or
    // in the selected look.
    fEditor.ComposeIcon(size, static_cast<uint8*>(working->Bits()));
    SetDrawingMode(Y_OP_COPY);
    DrawBitmap(working, size == 16 ? kMiniPreview : kLargePreview);
    if (size == 32)
        DrawBitmap(working, slot_icon(fEditor.CurrentIcon()));
    fEditor.BuildSelectedLook(size);
    DrawBitmap(fEditor.SelectedLook(size), size == 16 ? kMiniLook : kLargeLook);
}

void TIconView::Pulse()
{
    // Just an active window with a selection turns the pattern, so the ants stand still in the
    // others.
    if (!fEditor.HasSelection() || !Active())
        return;
    {
        // Held for the turn alone. DrawIconArea calls MarchingAnts, which takes the same lock, and
        // std::mutex can't be taken twice by one thread.
        std::lock_guard lock(sAntsLock);
        // Moves each row of the pattern down by one and the last to the top, so after eight pulses
        // it is back where it began.
        uint8 last = sAnts.data[7];
        memmove(sAnts.data + 1, sAnts.data, 7);
        sAnts.data[0] = last;
    }
    DrawIconArea(Bounds(), fEditor.IconSize());
}

void TIconView::SetIconSize(int16 size)
{
    int16 old = fEditor.IconSize();
    // Read before the switch, which may end the selection. The old area then needs a redraw to
    // lose its ants.
    bool hadSelection = fEditor.HasSelection();
    if (!fEditor.SetIconSize(size))
        return;
    if (hadSelection)
        DrawIconArea(Bounds(), old);
    StrokeExtraFrames(old, kWhite);
    StrokeExtraFrames(size, kBlack);
}

void TIconView::SelectIcon(int16 index)
{
    int16 old = fEditor.CurrentIcon();
    if (!fEditor.SelectIcon(index))
        return;
    // The former index may no longer name a record, and then there is no highlight to wipe.
    if (old >= 0 && old < fEditor.IconCount())
        StrokeHighlight(old, kWhite);
    StrokeHighlight(index, kBlack);
    // Uses the black that StrokeHighlight has just set.
    StrokeRect(slot_box(index));
    DrawIconArea(Bounds(), 32);
    DrawIconArea(Bounds(), 16);
}

void TIconView::SetCursorShape(const uint8* data)
{
    // Comparing pointers is enough, as the cursor tables last as long as the program. While the
    // window is inactive the cursor is set again, since another window may have changed it.
    if (data == fCursor && Active())
        return;
    fCursor = data;
    set_cursor(data);
}

void TIconView::UpdateCursor(YPoint where)
{
    if (!Active())
        return;
    int16 tool = fEditor.ToolFor(current_modifiers(this));
    const YRect* area = kLargeCells.Contains(where) ? &kLargeCells : kMiniCells.Contains(where) ? &kMiniCells : nullptr;
    if (area == nullptr) {
        SetCursorShape(Y_HAND_CURSOR);
        return;
    }
    if (tool == kToolSelect) {
        const YRect& current = cells_of(fEditor.IconSize());
        YRect d = fEditor.SelectionDest();
        // The selection's right and bottom are its last pixels, so 8 more takes in their whole
        // cells. In the large area (2, 3, 5, 6) becomes (23, 31, 55, 63).
        YRect onScreen(current.left + 8 * d.left, current.top + 8 * d.top, current.left + 8 * d.right + 8,
            current.top + 8 * d.bottom + 8);
        SetCursorShape(fEditor.HasSelection() && onScreen.Contains(where) ? Y_HAND_CURSOR : kSelectCursor.data());
        return;
    }
    SetCursorShape(cursor_for_tool(tool));
}

void TIconView::MouseMoved(YPoint where, uint32 transit, const YMessage* dragMessage)
{
    if (transit == Y_ENTERED_VIEW || transit == Y_INSIDE_VIEW) {
        UpdateCursor(where);
    } else if (transit == Y_EXITED_VIEW) {
        // During a drag the cursor is left alone.
        if (Active() && dragMessage == nullptr)
            SetCursorShape(Y_HAND_CURSOR);
    } else {
        YView::MouseMoved(where, transit, dragMessage);
    }
}

void TIconView::MouseDown(YPoint where)
{
    // Comes first because the press may choose another record or open another label, and the typed
    // name belongs to the present one.
    EndLabelEdit(true);
    // Stays in force when the message has no "buttons" field, so such a press counts as a primary
    // one.
    int32 buttons = Y_PRIMARY_MOUSE_BUTTON;
    if (Window()->CurrentMessage() != nullptr)
        Window()->CurrentMessage()->FindInt32("buttons", &buttons);
    if ((buttons & (Y_SECONDARY_MOUSE_BUTTON | Y_TERTIARY_MOUSE_BUTTON)) != 0)
        return;
    uint32 mods = current_modifiers(this);
    if (kLargeCells.Contains(where)) {
        TrackTool(32, mods, where, kLargeCells);
        return;
    }
    if (kMiniCells.Contains(where)) {
        TrackTool(16, mods, where, kMiniCells);
        return;
    }
    for (int16 i = 0; i < fEditor.IconCount(); i++) {
        if (slot_box(i).Contains(where)) {
            PressSlot(i, where);
            return;
        }
        if (label_edit(i).Contains(where)) {
            StartLabelEdit(i);
            return;
        }
    }
}

void TIconView::TrackTool(int16 size, uint32 mods, YPoint where, YRect area)
{
    // The press may be in the area not being edited, so that size is made current before the
    // editor gets the press.
    SetIconSize(size);
    fEditor.ToolPress(size, mods, icon_pixel(where, area));
    DrawIconArea(Bounds(), size);
    Flush();
    YPoint point = where, last = where;
    uint32 buttons = 1, lastMods = mods;
    for (;;) {
        snooze(3000);
        GetMouse(&point, &buttons, true);
        // Leaves before ToolPass, so the position at which the button came up is not passed on as
        // a step of the tool.
        if (buttons == 0)
            break;
        uint32 now = modifiers();
        YPoint pixel = icon_pixel(point, area), lastPixel = icon_pixel(last, area);
        // Floor keeps positions left of or above the area apart from the first pixel: -0.5 becomes
        // -1, where a plain cast would give 0.
        bool moved = int32(std::floor(pixel.x)) != int32(std::floor(lastPixel.x))
            || int32(std::floor(pixel.y)) != int32(std::floor(lastPixel.y));
        // The tool gets every pass, but the picture is redrawn just when the pointer enters
        // another pixel or the modifiers change. A move from 3.1 to 3.9 draws nothing.
        fEditor.ToolPass(pixel, now);
        if (moved || now != lastMods) {
            DrawIconArea(Bounds(), size);
            Flush();
        }
        last = point;
        lastMods = now;
    }
    // Released before the last redraw, so that the redraw shows the tool's final result.
    fEditor.ToolRelease();
    UpdateCursor(point);
    DrawIconArea(Bounds(), size);
}

void TIconView::PressSlot(int16 index, YPoint where)
{
    // Grey marks the slot as pressed; both ways out of this method turn the outline black again.
    SetHighColor(kGrey);
    StrokeRect(slot_box(index).InsetByCopy(-3, -3));
    StrokeRect(slot_box(index).InsetByCopy(-2, -2));
    Flush();
    YPoint point = where;
    uint32 buttons = 1;
    bool dragged = false;
    while (buttons != 0) {
        snooze(50000);
        GetMouse(&point, &buttons, true);
        // A drag begins once, after more than 3 pixels of movement either way; a smaller movement
        // still counts as a click.
        if (!dragged && buttons != 0 && (std::abs(point.x - where.x) > 3 || std::abs(point.y - where.y) > 3)) {
            dragged = true;
            SetCursorShape(Y_HAND_CURSOR);
            IconRecord* record = fEditor.Document().RecordAt(index);
            YMessage drag(0);
            YMessage large, mini;
            // Each size is archived whole, pixels included, under the field names that the system
            // clipboard copy uses too.
            record->large->Archive(&large, true);
            record->mini->Archive(&mini, true);
            drag.AddMessage("icon/large", &large);
            drag.AddMessage("icon/mini", &mini);
            DragMessage(&drag, drag_rect(index));
        }
    }
    if (index == fEditor.CurrentIcon()) {
        SetHighColor(kBlack);
        StrokeRect(slot_box(index).InsetByCopy(-3, -3));
        StrokeRect(slot_box(index).InsetByCopy(-2, -2));
        return;
    }
    // The floating selection belongs to the record being left, so it is stamped before the switch.
    // This also happens after a drag from the slot.
    StampBoth();
    SelectIcon(index);
}

void TIconView::StampBoth()
{
    // Without a selection nothing is stamped, and the existing undo state is kept.
    if (!fEditor.HasSelection())
        return;
    // Each size is saved before it is stamped; the other way round, undo would bring back the
    // stamped icon.
    fEditor.SaveUndo(32);
    fEditor.StampSelection(32);
    fEditor.SaveUndo(16);
    fEditor.StampSelection(16);
}

void TIconView::StartLabelEdit(int16 index)
{
    fLabelIndex = index;
    YRect frame = label_edit(index);
    YRect textRect(1, 1, frame.Width() - 1, frame.Height() - 1);
    // The text view sits at the scroller's origin, and the scroller is then moved to the label's
    // place.
    fLabelEditor = new TEditTextView(frame.OffsetToCopy(0, 0), textRect, this);
    fLabelScroller = new YScrollView("", fLabelEditor, Y_FOLLOW_NONE, 0, false, false, Y_FANCY_BORDER);
    fLabelScroller->MoveTo(frame.LeftTop());
    AddChild(fLabelScroller);
    YFont font(*yeb_plain_font);
    font.SetSize(9);
    fLabelEditor->SetFontAndColor(&font);
    fLabelEditor->SetMaxBytes(240);
    fLabelEditor->SetText(fEditor.Document().RecordAt(index)->name);
    // Opening the editor already marks the document as changed, even if the name stays the same.
    fEditor.SetDirty(true);
    fLabelEditor->SelectAll();
    fLabelEditor->MakeFocus(true);
}

void TIconView::EndLabelEdit(bool keep)
{
    if (fLabelEditor == nullptr)
        return;
    IconRecord* record = fEditor.Document().RecordAt(int16(fLabelIndex));
    if (keep && record != nullptr) {
        // Cuts a name that is too long for the record and keeps it terminated. The "%s" prevents
        // percent signs in the name from being read as a format.
        snprintf(record->name, sizeof record->name, "%s", fLabelEditor->Text());
        fEditor.SetDirty(true);
    }
    YScrollView* scroller = fLabelScroller;
    // Cleared before the views are removed, so a nested call returns at once and DrawLabel paints
    // this name again.
    fLabelScroller = nullptr;
    fLabelEditor = nullptr;
    if (Window() != nullptr) {
        scroller->RemoveSelf();
        // Takes the text view inside it along.
        delete scroller;
        MakeFocus(true);
        Invalidate(label_area(int16(fLabelIndex)) | label_clear(int16(fLabelIndex)) | label_edit(int16(fLabelIndex)));
    }
}

void TIconView::KeyDown(const char* bytes, int32 numBytes)
{
    if (numBytes < 1)
        return;
    uint32 mods = current_modifiers(this);
    switch (bytes[0]) {
        case Y_TAB:
            // Tab alone switches between the sizes. With Control it goes to the next record, or
            // with Shift the previous one, and does nothing at either end of the list.
            if ((mods & Y_CONTROL_KEY) == 0) {
                SetIconSize(fEditor.IconSize() == 32 ? 16 : 32);
                return;
            }
            {
                int16 next = int16(fEditor.CurrentIcon() + ((mods & Y_SHIFT_KEY) != 0 ? -1 : 1));
                if (next < 0 || next >= fEditor.IconCount())
                    return;
                StampBoth();
                SelectIcon(next);
            }
            return;
        case Y_BACKSPACE:
            // Without a selection the key is ignored, so it can't clear a whole icon.
            if (fEditor.HasSelection())
                ClearIcon();
            return;
        case Y_LEFT_ARROW:
        case Y_RIGHT_ARROW:
        case Y_UP_ARROW:
        case Y_DOWN_ARROW:
            fEditor.Arrow(bytes[0]);
            DrawIconArea(Bounds(), fEditor.IconSize());
            return;
        default:
            return;
    }
}

void TIconView::MessageReceived(YMessage* message)
{
    if (message->WasDropped()) {
        YPoint point = ConvertFromScreen(message->DropPoint());
        for (int16 i = 0; i < fEditor.IconCount(); i++)
            if (drag_rect(i).Contains(point)) {
                // Read before the drop, which may make record i the current one; the old highlight
                // is then wiped by hand.
                int16 old = fEditor.CurrentIcon();
                fEditor.DropIcons(i, message);
                if (old != i)
                    StrokeHighlight(old, kWhite);
                Invalidate();
                return;
            }
        return;
    }
    switch (message->what) {
        case kRawPixels: {
            int32 changed = fEditor.ApplyRawPixels(message);
            // The result is a sum of sizes used as bits: 48 has both 32 and 16 set, so both areas
            // are redrawn.
            if (changed & 32)
                DrawIconArea(Bounds(), 32);
            if (changed & 16)
                DrawIconArea(Bounds(), 16);
            break;
        }
        case kEndLabelEdit: {
            bool save = false;
            message->FindBool("save", &save);
            EndLabelEdit(save);
            break;
        }
        case Y_SIMPLE_DATA:
            yeb_app->PostMessage(message);
            break;
        default:
            break;
    }
}

void TIconView::UndoLast()
{
    if (!fEditor.UndoLast())
        return;
    YPoint where;
    uint32 buttons;
    // Undo may bring back or remove a selection under a resting pointer, and no mouse movement
    // would then correct the cursor.
    GetMouse(&where, &buttons, false);
    UpdateCursor(where);
    DrawIconArea(Bounds(), fEditor.IconSize());
}

void TIconView::SystemClipboardCopy()
{
    // If the clipboard can't be locked, the copy is skipped without a message.
    if (yeb_clipboard == nullptr || !yeb_clipboard->Lock())
        return;
    yeb_clipboard->Clear();
    IconRecord* record = fEditor.Current();
    YMessage large, mini;
    // Both of the record's bitmaps go out whole, whatever part is selected.
    record->large->Archive(&large, true);
    record->mini->Archive(&mini, true);
    yeb_clipboard->Data()->AddMessage("icon/large", &large);
    yeb_clipboard->Data()->AddMessage("icon/mini", &mini);
    yeb_clipboard->Commit();
    yeb_clipboard->Unlock();
}

void TIconView::CopyIcon()
{
    // Two clipboards are filled: the editor's own, which PasteIcon is served from, and the
    // system's for other programs.
    fEditor.CopyIcon();
    SystemClipboardCopy();
}

void TIconView::CutIcon()
{
    // Copies first, as clearing removes the pixels.
    CopyIcon();
    ClearIcon();
}

void TIconView::PasteIcon()
{
    if (!fEditor.PasteIcon())
        return;
    DrawIconArea(Bounds(), fEditor.IconSize());
    YPoint where;
    uint32 buttons;
    GetMouse(&where, &buttons, false);
    UpdateCursor(where);
}

void TIconView::ClearIcon()
{
    fEditor.ClearIcon();
    DrawIconArea(Bounds(), fEditor.IconSize());
}

void TIconView::SelectWholeIcon()
{
    fEditor.SelectWholeIcon();
    YPoint where;
    uint32 buttons;
    GetMouse(&where, &buttons, false);
    UpdateCursor(where);
    DrawIconArea(Bounds(), fEditor.IconSize());
}

void TIconView::CreateIcon()
{
    int16 old = fEditor.CurrentIcon();
    if (!fEditor.CreateIcon())
        return;
    StrokeHighlight(old, kWhite);
    int16 n = fEditor.IconCount();
    // Starts at the new record's slot: with three records, at 3 + 136 = 139.
    Draw(YRect(271, 3 + kSlotStep * (n - 1), 312, Bounds().bottom));
    // The new record is the one being edited: its (transparent) icons
    // replace the previous record's in both magnified areas.
    DrawIconArea(Bounds(), 32);
    DrawIconArea(Bounds(), 16);
}

void TIconView::DeleteIcon()
{
    // A label being edited goes to its record now: once the list closes
    // up, its slot holds the next record, which the text would rename.
    EndLabelEdit(true);
    // The index and the test for the last record are taken before the deletion, which changes both
    // the count and the current record.
    int16 index = fEditor.CurrentIcon();
    bool last = index == fEditor.IconCount() - 1;
    if (!fEditor.DeleteIcon())
        return;
    // Reaches from the deleted slot to the bottom of the view, since the slots below move up by
    // one; for index 1 it starts at 71.
    YRect gone(271, 3 + kSlotStep * index, 312, Bounds().bottom);
    SetLowColor(ViewColor());
    FillRect(gone, Y_SOLID_LOW);
    FillRect(label_clear(index) | label_edit(index), Y_SOLID_LOW);
    // With records below the deleted one, their icons and names have to be drawn again at the new
    // places. If it was the last, the cleared area simply stays empty.
    if (!last)
        Invalidate(gone | YRect(271, 3 + kSlotStep * index, 474, Bounds().bottom));
    // The editor has chosen a new current record by now, which gets the highlight.
    StrokeHighlight(fEditor.CurrentIcon(), kBlack);
    StrokeRect(slot_box(fEditor.CurrentIcon()));
    DrawIconArea(Bounds(), 32);
    DrawIconArea(Bounds(), 16);
}

bool TIconView::OkToClose()
{
    SetCursorShape(Y_HAND_CURSOR);
    if (!fEditor.Dirty())
        return true;
    char text[Y_FILE_NAME_LENGTH + 64];
    snprintf(text, sizeof text, "Save changes to '%s'?", Window()->Title());
    auto* alert = new YAlert("", text, "Cancel", "No", "OK", Y_WIDTH_AS_USUAL, Y_WARNING_ALERT);
    alert->SetShortcut(0, 'c');
    alert->SetShortcut(1, 'n');
    alert->SetShortcut(2, 'o');
    // Go waits and returns the button's position: 0 for Cancel, 1 for No, 2 for OK. Anything but 1
    // or 2 keeps the window open.
    switch (alert->Go()) {
        case 1:
            return true;
        case 2:
            // A document without a file needs a name first. The save is asked for by message, and
            // this attempt to close ends here.
            if (fFile == nullptr) {
                Window()->PostMessage(kSaveIconsAs);
                return false;
            }
            // A failed write keeps the window open, so the changes are not lost.
            return WriteIcons() == 0;
        default:
            return false;
    }
}

void TIconView::SaveRequested(YMessage* message)
{
    entry_ref folderRef;
    const char* name = nullptr;
    if (message->FindRef("directory", &folderRef) != Y_OK || message->FindString("name", &name) != Y_OK)
        return;
    YDirectory folder(&folderRef);
    if (folder.InitCheck() != Y_OK)
        return;
    auto file = std::make_unique<YFile>();
    // The false accepts a name that already exists in the folder.
    if (folder.CreateFile(name, file.get(), false) != Y_OK || file->InitCheck() != Y_OK) {
        char text[Y_FILE_NAME_LENGTH + 32];
        snprintf(text, sizeof text, "Could not create %s.", name);
        (new YAlert("", text, "Sorry"))->Go();
        return;
    }
    // Replaced just after the new file has opened, so a failure above leaves the document with its
    // former file. WriteIcons writes to fFile and must come after this.
    fFile = std::move(file);
    Window()->SetTitle(name);
    WriteIcons();
}
