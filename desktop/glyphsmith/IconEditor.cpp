/*
 * Edits the current record of an icon document with drawing tools, a floating selection, a
 * clipboard and a one-step undo, separately at 16 and 32 pixels. Drawing goes through an offscreen
 * working bitmap: pixels are copied in, drawn on through its view under the lock, flushed with
 * Sync and copied out to the record. Lift cuts a selection out of the record into a floating
 * buffer, and StampSelection merges it back. A mouse gesture runs ToolPress, then ToolPass for
 * each movement, then ToolRelease, with its state in fTrack. SaveUndo has to come before a change
 * to the record's pixels, since it snapshots what is there.
 */
#include "IconEditor.h"

#include "InterfaceDefs.h"
#include "View.h"
#include "YArchivable.h"
#include "YMessage.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// One byte a pixel with no row padding: 1024 for 32 and 256 for 16. The whole-buffer copies below
// depend on this.
constexpr size_t bytes_of(int16 size)
{
    return size_t(size) * size;
}

YRect whole_icon(int16 size)
{
    return YRect(0, 0, size - 1, size - 1);
}

YRect clipped(YRect rect, int16 size)
{
    return rect & whole_icon(size);
}

uint8* bits_of(YBitmap* bitmap)
{
    return static_cast<uint8*>(bitmap->Bits());
}

}   // namespace

// The bitmap is 32x32 whichever size was copied; rect tells which part of it holds the copied
// pixels.
IconClipboard::IconClipboard() : bitmap(make_icon_bitmap(32, true)), rect(0, 0, 31, 31) {}

IconEditor::IconEditor(IconPalettes* palettes, IconClipboard* clipboard)
    : fPalettes(palettes), fClipboard(clipboard)
{
    for (int16 size : {int16(16), int16(32)}) {
        Buffers& set = Set(size);
        set.floating = make_icon_bitmap(size);
        set.selectedLook = make_icon_bitmap(size);
        // Only the working bitmap accepts views, because it is the one drawn into; the other
        // buffers are filled by copying bytes.
        set.working = make_icon_bitmap(size, true);
        set.undoFloating = make_icon_bitmap(size);
        set.undoIcon = make_icon_bitmap(size);
        set.workingView = new YView(whole_icon(size), "", Y_FOLLOW_NONE, 0);
        set.working->AddChild(set.workingView);
    }
    // The selected look darkens each colour to two thirds.
    const color_map* map = system_colors();
    // Stops before 255, the transparent index, which is mapped to itself below so that transparent
    // pixels stay so. A component of 255 becomes 170; the product is computed as int and does not
    // wrap at 8 bits.
    for (int i = 0; i < 255; i++) {
        rgb_color c = map->color_list[i];
        fDarken[i] = index_for_color(make_color(uint8(2 * c.red / 3), uint8(2 * c.green / 3),
            uint8(2 * c.blue / 3), c.alpha));
    }
    fDarken[255] = 255;
    fSavedToolCell = fPalettes->CurrentCell();
}

IconEditor::~IconEditor() = default;

void IconEditor::CopyIn(int16 size, const uint8* bits)
{
    memcpy(Working(size)->Bits(), bits, bytes_of(size));
}

void IconEditor::CopyOut(int16 size, uint8* bits) const
{
    memcpy(bits, Working(size)->Bits(), bytes_of(size));
}

// Produces the icon as it looks with the selection laid over it, without changing the record
// unless `out` is the record's own buffer. The result also remains in the working bitmap, where
// BuildSelectedLook reads it.
void IconEditor::ComposeIcon(int16 size, uint8* out)
{
    CopyIn(size, Current()->Bits(size));
    // The selection belongs to the size being edited, so the other size comes out as a plain copy
    // of the record.
    if (size == fIconSize && fHasSelection) {
        YBitmap* working = Working(size);
        working->Lock();
        WorkingView(size)->DrawBitmap(Floating(size), fSelectionSource, fSelectionDest);
        WorkingView(size)->Sync();
        working->Unlock();
    }
    // The fill tool passes the working buffer itself as `out`; memcpy must not be given the same
    // memory twice.
    if (out != Working(size)->Bits())
        CopyOut(size, out);
}

// Writes the composition back into the record. fHasSelection and the floating pixels are left as
// they are, so a caller that is ending the selection clears the flag afterwards; clearing it first
// would lose the floating pixels.
void IconEditor::StampSelection(int16 size)
{
    ComposeIcon(size, Current()->Bits(size));
}

void IconEditor::StampBoth()
{
    StampSelection(32);
    StampSelection(16);
}

// Takes the snapshot that UndoLast swaps back in. Each size has its own pixel buffers and flags,
// but the selection rectangles and the saved tool cell are shared, so the latest call for either
// size sets them.
void IconEditor::SaveUndo(int16 size)
{
    Buffers& set = Set(size);
    bool& selectionFlag = size == 16 ? fUndoMiniSelection : fUndoLargeSelection;
    if (!fHasSelection) {
        selectionFlag = false;
    } else {
        fUndoDest = fSelectionDest;
        fUndoSource = fSelectionSource;
        selectionFlag = true;
        // The floating pixels are saved along with the icon, because the record has a hole where
        // they were lifted.
        memcpy(set.undoFloating->Bits(), set.floating->Bits(), bytes_of(size));
    }
    memcpy(set.undoIcon->Bits(), Current()->Bits(size), bytes_of(size));
    (size == 16 ? fUndoMini : fUndoLarge) = true;
    // Undoing to a state with a selection goes back to cell 0, the cell that pasting and selecting
    // the whole icon also choose.
    fSavedToolCell = fHasSelection ? 0 : fPalettes->CurrentCell();
}

void IconEditor::Lift(YRect rect)
{
    int16 size = fIconSize;
    uint8* icon = Current()->Bits(size);
    // The whole icon is copied, not just `rect`, so floating pixels keep their icon coordinates
    // and fSelectionSource says which of them count. This must precede the fill below, which
    // erases them from the record.
    memcpy(Floating(size)->Bits(), icon, bytes_of(size));
    // With source and destination equal, composing straight after a lift gives back the same
    // picture.
    fSelectionSource = fSelectionDest = rect;
    YBitmap* working = Working(size);
    YView* view = WorkingView(size);
    working->Lock();
    CopyIn(size, icon);
    view->SetHighColor(0, 0, 0);
    view->SetLowColor(Y_TRANSPARENT_COLOR);
    view->SetPenSize(1);
    view->SetDrawingMode(Y_OP_COPY);
    // Low colour is transparent here, so the solid low fill leaves a hole under the selection.
    view->FillRect(rect, Y_SOLID_LOW);
    view->Sync();
    CopyOut(size, icon);
    working->Unlock();
    fHasSelection = true;
}

// Uses whatever the working bitmap holds, so ComposeIcon has to have run for this size beforehand.
void IconEditor::BuildSelectedLook(int16 size)
{
    const uint8* composed = bits_of(Working(size));
    uint8* look = bits_of(SelectedLook(size));
    for (size_t i = 0; i < bytes_of(size); i++)
        look[i] = fDarken[composed[i]];
}

// False means nothing changed, including when the icon is already current. The selection is
// dropped without being stamped, so a caller that wants to keep lifted pixels stamps them first.
bool IconEditor::SelectIcon(int16 index)
{
    if (index == fCurrentIcon || index < 0 || index >= IconCount())
        return false;
    fHasSelection = false;
    fCurrentIcon = index;
    // The snapshots belong to the record being left; undoing them now would put its pixels into
    // another one.
    fUndoMini = fUndoLarge = false;
    return true;
}

bool IconEditor::SetIconSize(int16 size)
{
    if (size == fIconSize)
        return false;
    // A selection cannot cross sizes, so it is merged into the old one. This has to happen before
    // fIconSize changes, as ComposeIcon draws the selection only for the current size.
    if (fHasSelection) {
        SaveUndo(fIconSize);
        StampSelection(fIconSize);
        fHasSelection = false;
    }
    fIconSize = size;
    return true;
}

void IconEditor::Arrow(char key)
{
    int16 size = fIconSize;
    if (!fHasSelection) {
        SaveUndo(size);
        uint8* bits = Current()->Bits(size);
        // Pixels are read from a copy, since the loop overwrites places it still has to read.
        std::vector<uint8> copy(bits, bits + bytes_of(size));
        for (int32 y = 0; y < size; y++)
            for (int32 x = 0; x < size; x++) {
                // Works out where each target pixel comes from, wrapping at the edges. For the
                // right arrow at size 32, column 0 takes (0 + 31) % 32 = 31; adding size - 1
                // avoids the negative remainder that x - 1 would give.
                int32 fromX = x, fromY = y;
                switch (key) {
                    case Y_LEFT_ARROW: fromX = (x + 1) % size; break;
                    case Y_RIGHT_ARROW: fromX = (x + size - 1) % size; break;
                    case Y_UP_ARROW: fromY = (y + 1) % size; break;
                    case Y_DOWN_ARROW: fromY = (y + size - 1) % size; break;
                    default: break;
                }
                bits[y * size + x] = copy[size_t(fromY * size + fromX)];
            }
    } else {
        // Only the destination moves; the record stays untouched. Each test lets the selection go
        // just out of sight and no further: moving left ends with right at -1, moving right ends
        // with left at `size`.
        YRect& dest = fSelectionDest;
        if (key == Y_LEFT_ARROW && dest.right >= 0)
            dest.OffsetBy(-1, 0);
        else if (key == Y_RIGHT_ARROW && dest.left < size)
            dest.OffsetBy(1, 0);
        else if (key == Y_UP_ARROW && dest.bottom >= 0)
            dest.OffsetBy(0, -1);
        else if (key == Y_DOWN_ARROW && dest.top < size)
            dest.OffsetBy(0, 1);
    }
    fDirty = true;
}

// Swaps the present state with the snapshot instead of overwriting it, so a second call redoes
// what the first undid.
bool IconEditor::UndoLast()
{
    int16 size = fIconSize;
    if (!HasUndo(size))
        return false;
    Buffers& set = Set(size);
    uint8* icon = Current()->Bits(size);
    uint8* undoIcon = bits_of(set.undoIcon.get());
    uint8* floating = bits_of(set.floating.get());
    uint8* undoFloating = bits_of(set.undoFloating.get());
    // The floating buffers are exchanged even if no selection was saved, so that a redo finds the
    // floating pixels again.
    for (size_t i = 0; i < bytes_of(size); i++) {
        std::swap(icon[i], undoIcon[i]);
        std::swap(floating[i], undoFloating[i]);
    }
    std::swap(fSelectionDest, fUndoDest);
    std::swap(fSelectionSource, fUndoSource);
    std::swap(fHasSelection, size == 16 ? fUndoMiniSelection : fUndoLargeSelection);
    // The tool cell takes part in the swap, so a redo also returns to the cell in force before the
    // undo.
    int16 inForce = fPalettes->CurrentCell();
    fPalettes->SelectCell(fSavedToolCell);
    fSavedToolCell = inForce;
    return true;
}

void IconEditor::CopyIcon()
{
    int16 size = fIconSize;
    fClipboard->hasData = true;
    // The 32-pixel working bitmap serves as scratch for both sizes. A 16x16 icon lands in its top
    // left quarter, and the clipboard rectangle set below leaves out the old pixels around it.
    YBitmap* large = Working(32);
    YView* view = WorkingView(32);
    large->Lock();
    view->SetDrawingMode(Y_OP_COPY);
    // Copy mode makes transparent pixels overwrite what the scratch bitmap held before. With a
    // selection the whole floating buffer is drawn, and fSelectionSource marks the part that
    // counts.
    view->DrawBitmap(fHasSelection ? Floating(size) : Current()->Icon(size), whole_icon(size));
    view->Sync();
    memcpy(fClipboard->bitmap->Bits(), large->Bits(), bytes_of(32));
    large->Unlock();
    fClipboard->rect = fHasSelection ? fSelectionSource : whole_icon(size);
}

void IconEditor::CutIcon()
{
    // Copying comes first because ClearIcon gives up the selection that CopyIcon reads.
    CopyIcon();
    ClearIcon();
}

bool IconEditor::PasteIcon()
{
    if (!fClipboard->hasData)
        return false;
    int16 size = fIconSize;
    SaveUndo(size);
    // Merges any selection already floating, since its pixels are about to be replaced in the
    // floating buffer.
    StampSelection(size);
    YRect rect = fClipboard->rect;
    // Moved to the origin and cut to the icon. A full 32x32 clipboard rectangle pasted at size 16
    // becomes 0 to 15, while the drawing below still takes all of 0 to 31 as its source.
    fSelectionSource = clipped(rect.OffsetToCopy(0, 0), size);
    YBitmap* working = Working(size);
    working->Lock();
    WorkingView(size)->DrawBitmap(fClipboard->bitmap.get(), rect, fSelectionSource);
    WorkingView(size)->Sync();
    working->Unlock();
    memcpy(Floating(size)->Bits(), working->Bits(), bytes_of(size));
    // An existing selection keeps its destination, so the pasted pixels appear there. Otherwise
    // they are centred: Width is one less than the pixel count, so a 10-pixel piece has w = 9 and
    // at size 32 spans (31 - 9) / 2 = 11 to 20.
    if (!fHasSelection) {
        float w = fSelectionSource.Width(), h = fSelectionSource.Height();
        YPoint corner(((size - 1) - w) / 2, ((size - 1) - h) / 2);
        fSelectionDest = clipped(YRect(corner.x, corner.y, corner.x + w, corner.y + h), size);
        fHasSelection = true;
    }
    fPalettes->SelectCell(0);
    fDirty = true;
    return true;
}

void IconEditor::ClearIcon()
{
    int16 size = fIconSize;
    SaveUndo(size);
    if (fHasSelection) {
        fHasSelection = false;   // the lifted area stays transparent
    } else {
        YBitmap* working = Working(size);
        YView* view = WorkingView(size);
        working->Lock();
        view->SetHighColor(0, 0, 0);
        // The solid low fill paints the whole icon in the palette's back colour, which need not be
        // transparent.
        view->SetLowColor(icon_color(fPalettes->BackColor()));
        view->SetPenSize(1);
        view->SetDrawingMode(Y_OP_COPY);
        view->FillRect(whole_icon(size), Y_SOLID_LOW);
        view->Sync();
        CopyOut(size, Current()->Bits(size));
        working->Unlock();
    }
    fDirty = true;
}

void IconEditor::SelectWholeIcon()
{
    SaveUndo(fIconSize);
    // The earlier selection is merged before Lift, which would otherwise overwrite its floating
    // pixels.
    StampSelection(fIconSize);
    Lift(whole_icon(fIconSize));
    fPalettes->SelectCell(0);
}

bool IconEditor::CreateIcon()
{
    // The limit is tested before stamping, so a refused call leaves the selection floating.
    if (IconCount() >= IconDocument::kMaxRecords)
        return false;
    StampBoth();
    if (fDocument.AppendTransparent() == nullptr)
        return false;
    fHasSelection = false;
    fCurrentIcon = int16(IconCount() - 1);
    fUndoMini = fUndoLarge = false;
    fDirty = true;
    return true;
}

bool IconEditor::DeleteIcon()
{
    int16 index = fCurrentIcon;
    if (index == 0 || !fDocument.RemoveAt(index))
        return false;
    // The record has gone: the next choice must not compare against it.
    fCurrentIcon = -1;
    fHasSelection = false;
    // The preceding record exists, as index is at least 1 here. SelectIcon also discards the undo
    // snapshots, which belonged to the removed record.
    SelectIcon(int16(index - 1));
    fDirty = true;
    return true;
}

// The result is the sum of the sizes that arrived: 48 for both, 32 or 16 for one, 0 for none. A
// field that is absent or of another type leaves its size alone.
int32 IconEditor::ApplyRawPixels(const YMessage* message)
{
    int32 changed = 0;
    for (int16 size : {int16(32), int16(16)}) {
        // The pixels are the field's bytes in order: one run of bytes, or
        // one byte a value; at most size x size of them are taken.
        const char* field = size == 32 ? "icon32" : "icon16";
        type_code type = 0;
        int32 count = 0;
        if (message->GetInfo(field, &type, &count) != Y_OK || type != Y_UINT8_TYPE)
            continue;
        SaveUndo(size);
        uint8* bits = Current()->Bits(size);
        size_t filled = 0;
        for (int32 i = 0; i < count && filled < bytes_of(size); i++) {
            const void* data = nullptr;
            ssize_t length = 0;
            if (message->FindData(field, Y_UINT8_TYPE, i, &data, &length) != Y_OK)
                break;
            // Surplus bytes are cut off: a run of 300 for the 16-pixel icon gives 256. A shorter
            // run changes only the first pixels and the rest stay as they were.
            size_t take = std::min(size_t(length), bytes_of(size) - filled);
            memcpy(bits + filled, data, take);
            filled += take;
        }
        // A selection floating over this size would otherwise be composed on top of the new
        // pixels.
        if (size == fIconSize)
            fHasSelection = false;
        fDirty = true;
        changed += size;
    }
    return changed;
}

// True means that the index was valid, not that a bitmap was taken.
bool IconEditor::DropIcons(int16 index, const YMessage* message)
{
    if (index < 0 || index >= IconCount())
        return false;
    for (const char* field : {"icon/large", "icon/mini"}) {
        YMessage archive;
        if (message->FindMessage(field, &archive) != Y_OK)
            continue;
        std::unique_ptr<YArchivable> object(instantiate_object(&archive));
        // Ownership moves to the bitmap pointer only if the object really is a YBitmap; release
        // then stops `object` from deleting it as well. For another kind of object the bitmap is
        // null and `object` deletes it.
        std::unique_ptr<YBitmap> bitmap(dynamic_cast<YBitmap*>(object.get()));
        if (bitmap != nullptr)
            object.release();
        // ReplaceIcon refuses null, and chooses the size to replace from the bitmap's dimensions,
        // not from the field's name.
        fDocument.ReplaceIcon(index, std::move(bitmap));
    }
    fHasSelection = false;
    fDirty = true;
    if (!SelectIcon(index))
        fUndoMini = fUndoLarge = false;   // the snapshot was of the replaced icons
    return true;
}

// Control turns every tool but the selection into the eyedropper while it is held at the press.
int16 IconEditor::ToolFor(uint32 modifiers) const
{
    int16 tool = tool_for_cell(fPalettes->CurrentCell());
    if ((modifiers & Y_CONTROL_KEY) != 0 && tool != kToolSelect)
        tool = kToolEyedropper;
    return tool;
}

void IconEditor::ToolPress(int16 size, uint32 modifiers, YPoint where)
{
    // Pressing in the other size first merges that size's selection, so from here on fHasSelection
    // refers to the size pressed.
    SetIconSize(size);
    Track& t = fTrack;
    t = Track();
    t.size = size;
    t.tool = ToolFor(modifiers);
    t.shift = (modifiers & Y_SHIFT_KEY) != 0;
    t.command = (modifiers & Y_COMMAND_KEY) != 0;
    if (fHasSelection && t.tool == kToolSelect) {
        const YRect& d = fSelectionDest;
        // The rectangle names whole pixels while the point may lie inside one, hence the + 1:
        // pixels 4 to 7 cover positions 4.0 to 8.0.
        if (where.x >= d.left && where.x <= d.right + 1 && where.y >= d.top && where.y <= d.bottom + 1) {
            t.moving = true;
            if (t.command) {
                // Command leaves a copy behind where the selection was.
                SaveUndo(size);
                StampSelection(size);
                fDirty = true;
            }
        }
    }
    t.x0 = t.x = t.prevX = std::clamp(int32(where.x), int32(0), int32(size - 1));
    t.y0 = t.y = t.prevY = std::clamp(int32(where.y), int32(0), int32(size - 1));
    uint8* icon = Current()->Bits(size);

    switch (t.tool) {
        case kToolSelect:
            if (t.moving) {
                fDirty = true;
            } else {
                SaveUndo(size);
                StampSelection(size);
                // The floating buffer now matches the icon, and while the drag runs source equals
                // destination, so composing shows no change until ToolRelease lifts the area.
                memcpy(Floating(size)->Bits(), icon, bytes_of(size));
            }
            break;
        case kToolEraser:
        case kToolPencil:
            t.savedFront = fPalettes->FrontColor();
            // A pencil stroke begun on a pixel of the front colour erases instead. The palette's
            // front colour is borrowed for that, and ToolRelease puts it back.
            if (t.tool == kToolPencil && icon[t.y0 * size + t.x0] == t.savedFront) {
                fPalettes->SetFrontColor(Y_TRANSPARENT_8_BIT);
                t.pencilSwitched = true;
            }
            SaveUndo(size);
            StampSelection(size);
            fHasSelection = false;
            fDirty = true;
            break;
        case kToolEyedropper:
            // Remembered so that ToolPass can restore it if the drag leaves the icon.
            t.pickedAtPress = t.command ? fPalettes->BackColor() : fPalettes->FrontColor();
            if (fHasSelection) {
                SaveUndo(size);
                StampSelection(size);
                fHasSelection = false;
            }
            break;
        case kToolFill: {
            SaveUndo(size);
            // The selection is composed into the working bitmap only; the fill is drawn over it
            // there, and a single CopyOut then stores both in the record. The flag may be cleared
            // only after composing.
            ComposeIcon(size, static_cast<uint8*>(Working(size)->Bits()));
            fHasSelection = false;
            fDirty = true;
            YBitmap* working = Working(size);
            working->Lock();
            PenColors colors{fPalettes->FrontColor(), fPalettes->BackColor(), fPalettes->CurrentPattern()};
            fill_area(WorkingView(size), bits_of(working), size, t.x0, t.y0, fDrawMode, colors);
            CopyOut(size, icon);
            working->Unlock();
            break;
        }
        case kToolOvalSelect:
        case kToolMagnifier:
            break;
        default:   // the line and the shapes
            SaveUndo(size);
            StampSelection(size);
            fHasSelection = false;
            fDirty = true;
            // The shape is redrawn from this clean copy in each pass, so the outline from the
            // previous mouse position does not remain.
            t.base = make_icon_bitmap(size);
            memcpy(t.base->Bits(), icon, bytes_of(size));
            break;
    }
    // Running a pass at once lets a click without a drag draw or pick.
    RunPass(t.x, t.y, true);
}

void IconEditor::ToolPass(YPoint where, uint32 modifiers)
{
    Track& t = fTrack;
    bool shift = (modifiers & Y_SHIFT_KEY) != 0, command = (modifiers & Y_COMMAND_KEY) != 0;
    bool modifierChanged = shift != t.shift || command != t.command;
    // Pressing or releasing Shift in mid-stroke makes the direction be chosen afresh.
    if (shift != t.shift)
        t.axisLock = 0;
    t.shift = shift;
    t.command = command;
    // Rounding down puts -0.5 at -1 and so outside; a plain conversion to int would give 0. The
    // clamping that follows must come after this test.
    int32 x = int32(std::floor(where.x)), y = int32(std::floor(where.y));
    bool outside = x < 0 || y < 0 || x >= t.size || y >= t.size;
    x = std::clamp(x, int32(0), int32(t.size - 1));
    y = std::clamp(y, int32(0), int32(t.size - 1));
    // The first move to another pixel settles the direction: 1 holds x for a vertical stroke, 2
    // holds y for a horizontal one. A diagonal first step changes x and so counts as horizontal.
    if (t.shift && (t.tool == kToolPencil || t.tool == kToolEraser)) {
        if (t.axisLock == 0 && (x != t.prevX || y != t.prevY))
            t.axisLock = x == t.prevX ? 1 : 2;
        if (t.axisLock == 1)
            x = t.prevX;
        else if (t.axisLock == 2)
            y = t.prevY;
    }
    if (t.tool == kToolEyedropper) {
        if (outside) {
            int16 now = t.command ? fPalettes->BackColor() : fPalettes->FrontColor();
            if (now != t.pickedAtPress)
                t.command ? fPalettes->SetBackColor(t.pickedAtPress) : fPalettes->SetFrontColor(t.pickedAtPress);
            t.prevX = x, t.prevY = y;
            return;
        }
    }
    // A modifier change needs a pass even with the mouse at rest, as Shift and Command alter the
    // result. The eyedropper runs each time because leaving the icon may have restored the old
    // colour while the clamped pixel is the same. A new selection resting on its starting pixel is
    // dropped.
    bool changed = modifierChanged || x != t.prevX || y != t.prevY;
    if (changed || t.tool == kToolEyedropper)
        RunPass(x, y, false);
    else if (t.tool == kToolSelect && !t.moving && x == t.x0 && y == t.y0)
        fHasSelection = false;
    t.prevX = x, t.prevY = y;
}

void IconEditor::RunPass(int32 x, int32 y, bool first)
{
    Track& t = fTrack;
    int16 size = t.size;
    uint8* icon = Current()->Bits(size);
    YBitmap* working = Working(size);
    YView* view = WorkingView(size);
    // Shortens the longer side to the shorter and keeps the drag's direction: from (4, 4) to (10,
    // 7) the distances are 6 and 3, so x becomes 7.
    auto square = [&]() {
        int32 dx = std::abs(x - t.x0), dy = std::abs(y - t.y0);
        if (dx < dy)
            y = t.y0 + (y < t.y0 ? -dx : dx);
        else
            x = t.x0 + (x < t.x0 ? -dy : dy);
    };
    switch (t.tool) {
        case kToolSelect:
            if (t.moving) {
                if (first)
                    break;
                YRect& d = fSelectionDest;
                float w = d.Width(), h = d.Height();
                // Keeps at least one column and one row of the selection over the icon, with its
                // width and height unchanged: left stops at size - 1, and right is brought back to
                // 0 if it falls below.
                d.left = std::min(d.left + float(x - t.prevX), float(size - 1));
                d.right = d.left + w;
                if (d.right < 0)
                    d.right = 0, d.left = -w;
                d.top = std::min(d.top + float(y - t.prevY), float(size - 1));
                d.bottom = d.top + h;
                if (d.bottom < 0)
                    d.bottom = 0, d.top = -h;
                // Shows the moved selection in the working bitmap alone; the record keeps its hole
                // until the selection is stamped.
                working->Lock();
                CopyIn(size, icon);
                view->SetDrawingMode(Y_OP_COPY);
                view->DrawBitmap(Floating(size), fSelectionSource, fSelectionDest);
                view->Sync();
                working->Unlock();
                break;
            }
            if (first) {
                // A click that does not drag deselects.
                fHasSelection = false;
                break;
            }
            if (t.shift)
                square();
            fSelectionDest = YRect(float(std::min(x, t.x0)), float(std::min(y, t.y0)), float(std::max(x, t.x0)),
                float(std::max(y, t.y0)));
            fSelectionSource = fSelectionDest;
            fHasSelection = true;
            break;
        case kToolEraser:
        case kToolPencil:
            working->Lock();
            CopyIn(size, icon);
            // Joins the previous pixel to this one, so that a fast drag leaves no gaps. The first
            // pass has no previous pixel and draws from the point to itself.
            draw_stroke(view, YPoint(float(first ? x : t.prevX), float(first ? y : t.prevY)), YPoint(float(x), float(y)),
                t.tool == kToolEraser, fPalettes->FrontColor());
            CopyOut(size, icon);
            working->Unlock();
            fDirty = true;
            break;
        case kToolEyedropper: {
            uint8 pixel = Current()->Bits(size)[y * size + x];
            if (t.command) {
                if (fPalettes->BackColor() != pixel)
                    fPalettes->SetBackColor(pixel);
            } else if (fPalettes->FrontColor() != pixel) {
                fPalettes->SetFrontColor(pixel);
            }
            break;
        }
        case kToolFill:
        case kToolOvalSelect:
        case kToolMagnifier:
            break;
        default: {
            if (t.shift) {
                if (t.tool == kToolLine) {
                    int32 dx = std::abs(x - t.x0), dy = std::abs(y - t.y0);
                    // With Shift a line snaps to the nearest of three directions. Distances 6 and
                    // 4 give a diagonal (3 < 4 and 2 < 6), 6 and 2 a horizontal line, 2 and 6 a
                    // vertical one.
                    if (dx / 2 < dy && dy / 2 < dx)
                        square();
                    else if (dx / 2 < dy)
                        x = t.x0;
                    else
                        y = t.y0;
                } else {
                    square();
                }
            }
            working->Lock();
            CopyIn(size, bits_of(t.base.get()));
            PenColors colors{fPalettes->FrontColor(), fPalettes->BackColor(), fPalettes->CurrentPattern()};
            draw_shape(view, YPoint(float(t.x0), float(t.y0)), YPoint(float(x), float(y)), t.tool, fLineSize, fDrawMode,
                t.command, colors, fPalettes->Shape());
            CopyOut(size, icon);
            working->Unlock();
            fDirty = true;
            break;
        }
    }
}

void IconEditor::ToolRelease()
{
    Track& t = fTrack;
    // Only a newly dragged selection is lifted; a moved one left the record when it was first
    // made. The undo snapshot dates from the press, before this cut.
    if (t.tool == kToolSelect && !t.moving && fHasSelection)
        Lift(fSelectionDest);
    if (t.pencilSwitched)
        fPalettes->SetFrontColor(t.savedFront);
    t.base.reset();
}
