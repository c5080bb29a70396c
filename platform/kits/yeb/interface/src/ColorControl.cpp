/*
 * Shows the 256 system palette colours as a grid beside three decimal channel fields and keeps the
 * chosen colour packed in the control's int32 value. Mouse and arrow keys pick a cell and go
 * through SetValue, which rewrites the fields. Typing goes the other way: MessageReceived reads
 * all three fields and stores the colour without touching their text. Typed colours need not be in
 * the palette, so the framed cell is looked up from the value each time. The fields must exist
 * before ResizeToCells runs, since it places them.
 */
#include "ColorControl.h"

#include "ControlLook.h"
#include "TextControl.h"
#include "TextView.h"
#include "YMessage.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Red sits in the top byte and the lowest byte stays zero; alpha is dropped. (255, 204, 0) packs
// to 0xffcc0000, which is negative as an int32, so packed values are good for equality tests but
// not for ordering.
int32 Pack(rgb_color color)
{
    return static_cast<int32>((uint32(color.red) << 24) | (uint32(color.green) << 16) | (uint32(color.blue) << 8));
}

// Index 255 is the transparent index: its cell shows the panel colour and
// cannot be picked.
constexpr int32 kTransparentCell = 255;

// A field's text changed, or it was accepted (Enter, leaving it).
enum : uint32 { kFieldChanged = '_CCF', kFieldAccepted = '_CCA' };
const char* const kFieldNames[3] = {"_red", "_green", "_blue"};
const char* const kFieldLabels[3] = {"Red:", "Green:", "Blue:"};
constexpr float kFieldsGap = 6;
constexpr float kFieldsWidth = 74;

float FieldHeight()
{
    return yeb::look::LineHeight() + 5;
}

}   // namespace

// The layout's number is its column count and may come from an archive, so a number other than
// these five falls back to 32 columns. The five shapes each hold 256 cells, one per palette index.
color_control_layout YColorControl::CheckedLayout(int32 columns)
{
    switch (columns) {
        case Y_CELLS_4x64:
        case Y_CELLS_8x32:
        case Y_CELLS_16x16:
        case Y_CELLS_32x8:
        case Y_CELLS_64x4:
            return static_cast<color_control_layout>(columns);
        default:
            return Y_CELLS_32x8;
    }
}

// The frame starts empty at leftTop because the size follows from the cells; ResizeToCells sets it
// at the end. The cell size becomes a whole number from 2 to 64 (7.6 gives 8, 1 gives 2), and a
// size that is not finite gives 8.
YColorControl::YColorControl(YPoint leftTop, color_control_layout layout, float cellSize, const char* name,
    YMessage* message, bool)
    : YControl(YRect(leftTop.x, leftTop.y, leftTop.x, leftTop.y), name, nullptr, message,
          Y_FOLLOW_LEFT | Y_FOLLOW_TOP, Y_WILL_DRAW | Y_NAVIGABLE),
      fLayout(CheckedLayout(layout)),
      fCellSize(std::isfinite(cellSize) ? std::clamp(std::round(cellSize), 2.0f, 64.0f) : 8)
{
    MakeFields();
    ResizeToCells();
}

YColorControl::YColorControl(YMessage* archive)
    : YControl(archive),
      fLayout(Y_CELLS_32x8),
      fCellSize(8)
{
    if (archive == nullptr)
        return;
    int32 columns = 0;
    if (archive->FindInt32("_layout", &columns) == Y_OK)
        fLayout = CheckedLayout(columns);
    float size = 0;
    if (archive->FindFloat("_csize", &size) == Y_OK && std::isfinite(size))
        fCellSize = std::clamp(std::round(size), 2.0f, 64.0f);
    // The fields came back as children; anything else under the control is
    // not its own.
    for (int32 i = CountChildren() - 1; i >= 0; i--) {
        YView* child = ChildAt(i);
        auto* field = dynamic_cast<YTextControl*>(child);
        int32 slot = -1;
        for (int32 k = 0; k < 3 && field != nullptr; k++) {
            if (child->Name() != nullptr && strcmp(child->Name(), kFieldNames[k]) == 0 && fFields[k] == nullptr)
                slot = k;
        }
        // A child that is no text field, has another name, or repeats a name whose slot is taken
        // ends up without a slot and is deleted. Going from the last child to the first keeps the
        // indexes still to be visited right after a removal.
        if (slot < 0) {
            child->RemoveSelf();
            delete child;
            continue;
        }
        fFields[slot] = field;
    }
    // Creates just the fields the archive did not bring, but sets the digit filter and length
    // limit on all three. It has to come before ResizeToCells, which uses every slot unchecked.
    MakeFields();
    ResizeToCells();
}

YColorControl::~YColorControl() = default;

status_t YColorControl::Archive(YMessage* into, bool deep) const
{
    status_t status = YControl::Archive(into, deep);
    if (status != Y_OK)
        return status;
    // The colour is already stored by YControl::Archive as "_val", so only the shape of the grid
    // is added here.
    into->AddInt32("_layout", fLayout);
    into->AddFloat("_csize", fCellSize);
    return Y_OK;
}

YArchivable* YColorControl::Instantiate(YMessage* from)
{
    if (!validate_instantiation(from, "YColorControl"))
        return nullptr;
    return new YColorControl(from);
}

void YColorControl::MakeFields()
{
    float height = FieldHeight();
    for (int32 k = 0; k < 3; k++) {
        if (fFields[k] == nullptr) {
            auto* message = new YMessage(kFieldAccepted);
            fFields[k] = new YTextControl(YRect(0, 0, kFieldsWidth, height), kFieldNames[k], kFieldLabels[k], "0",
                message);
            fFields[k]->SetDivider(40);
            fFields[k]->SetModificationMessage(new YMessage(kFieldChanged));
            AddChild(fFields[k]);
        }
        // Only digits go in.
        YTextView* text = fFields[k]->TextView();
        for (uint32 c = 0x20; c < 0x7f; c++) {
            if (c < '0' || c > '9')
                text->DisallowChar(c);
        }
        // Three digits still allow up to 999; MessageReceived cuts such a channel to 255.
        text->SetMaxBytes(3);
    }
    ShowValueInFields();
}

// With 32 columns and 8 rows of 8-pixel cells the grid takes 257 by 65, the fields start at x =
// 263 and the width is 337. The height is the larger of the grid's and the fields' own, where the
// final -2 drops the gap after the last field. GetPreferredSize repeats these sums and has to
// change with them.
void YColorControl::ResizeToCells()
{
    // A one-pixel frame around the cells, the fields to the right.
    float cellsWidth = Columns() * fCellSize + 1;
    float cellsHeight = Rows() * fCellSize + 1;
    float height = FieldHeight();
    for (int32 k = 0; k < 3; k++)
        fFields[k]->MoveTo(cellsWidth + kFieldsGap, k * (height + 2));
    ResizeTo(cellsWidth + kFieldsGap + kFieldsWidth, std::max(cellsHeight, 3 * (height + 2) - 2));
}

void YColorControl::ShowValueInFields()
{
    rgb_color color = ValueAsColor();
    const uint8 channels[3] = {color.red, color.green, color.blue};
    for (int32 k = 0; k < 3; k++) {
        if (fFields[k] == nullptr)
            continue;
        std::string text = std::to_string(channels[k]);
        if (text != fFields[k]->Text())
            fFields[k]->SetText(text.c_str());
    }
}

// Without this the fields would report to the window, the target YControl::AttachedToWindow falls
// back to, and MessageReceived would not see their edits.
void YColorControl::AttachedToWindow()
{
    YControl::AttachedToWindow();
    for (YTextControl* field : fFields)
        field->SetTarget(this);
}

void YColorControl::SetEnabled(bool enabled)
{
    YControl::SetEnabled(enabled);
    for (YTextControl* field : fFields) {
        if (field != nullptr)
            field->SetEnabled(enabled);
    }
}

void YColorControl::MessageReceived(YMessage* message)
{
    if (message->what != kFieldChanged && message->what != kFieldAccepted) {
        YControl::MessageReceived(message);
        return;
    }
    // The three fields give the colour (a channel past 255 is 255).
    uint8 channels[3];
    for (int32 k = 0; k < 3; k++) {
        // An empty field reads as 0, so clearing one while typing is a valid state.
        long value = strtol(fFields[k]->Text(), nullptr, 10);
        channels[k] = static_cast<uint8>(std::clamp(value, 0L, 255L));
    }
    int32 value = Pack(make_color(channels[0], channels[1], channels[2]));
    bool invoked = message->what == kFieldAccepted;
    if (value != Value()) {
        // The base class's SetValue is used on purpose: this class's own would rewrite the fields
        // during typing, putting "0" back into a field just cleared. A message that finds the
        // fields equal to the value sends no modification.
        YControl::SetValue(value);
        InvokeModification();
    }
    if (!invoked)
        return;
    // Accepted: the fields show the channels the colour took (a typed 999
    // is 255), not what was typed.
    ShowValueInFields();
    Invoke();
}

void YColorControl::SetLayout(color_control_layout layout)
{
    fLayout = CheckedLayout(layout);
    ResizeToCells();
    Invalidate();
}

void YColorControl::SetCellSize(float size)
{
    if (!std::isfinite(size))
        return;
    // Same limits as in the constructor, but a size that is not finite leaves the current one in
    // place.
    fCellSize = std::clamp(std::round(size), 2.0f, 64.0f);
    ResizeToCells();
    Invalidate();
}

void YColorControl::SetValue(int32 value)
{
    // Clearing the low byte keeps the value comparable with what Pack returns, which MouseMoved
    // and MessageReceived rely on: 0xffcc00ff is stored as 0xffcc0000.
    YControl::SetValue(static_cast<int32>(static_cast<uint32>(value) & 0xffffff00u));
    ShowValueInFields();
}

void YColorControl::SetValue(rgb_color color)
{
    SetValue(Pack(color));
}

rgb_color YColorControl::ValueAsColor() const
{
    uint32 value = static_cast<uint32>(Value());
    return make_color(static_cast<uint8>(value >> 24), static_cast<uint8>(value >> 16),
        static_cast<uint8>(value >> 8), 255);
}

// Cells run row by row, starting one pixel in from the frame. With 32 columns of 8 pixels, index
// 33 is column 1, row 1 and covers 9 to 16 both ways, both ends included.
YRect YColorControl::CellFrame(int32 index) const
{
    if (index < 0 || index > 255)
        return YRect();
    float x = 1 + (index % Columns()) * fCellSize;
    float y = 1 + (index / Columns()) * fCellSize;
    return YRect(x, y, x + fCellSize - 1, y + fCellSize - 1);
}

// The reverse of CellFrame: with 32 columns of 8 pixels, (16, 9) gives column 1, row 1, index 33.
// The test against 1 must come before the casts, which cut towards zero and would turn a point
// just outside into column or row 0.
int32 YColorControl::CellAt(YPoint point) const
{
    if (point.x < 1 || point.y < 1)
        return -1;
    int32 column = static_cast<int32>((point.x - 1) / fCellSize);
    int32 row = static_cast<int32>((point.y - 1) / fCellSize);
    if (column >= Columns() || row >= Rows())
        return -1;
    return row * Columns() + column;
}

int32 YColorControl::SelectedCell() const
{
    return index_for_color(ValueAsColor());
}

void YColorControl::Draw(YRect update)
{
    bool enabled = IsEnabled();
    YRect grid(0, 0, Columns() * fCellSize + 1, Rows() * fCellSize + 1);
    SetHighColor(enabled ? ui_color(Y_CONTROL_BORDER_COLOR) : ui_color(Y_DISABLED_TEXT_COLOR));
    StrokeRect(grid);
    const color_map* map = system_colors();
    for (int32 i = 0; i < 256; i++) {
        YRect cell = CellFrame(i);
        if (!cell.Intersects(update))
            continue;
        rgb_color color = i == kTransparentCell ? ui_color(Y_PANEL_BACKGROUND_COLOR) : map->color_list[i];
        if (!enabled)
            color = tint_color(color, Y_LIGHTEN_1_TINT);
        SetHighColor(color);
        FillRect(cell);
    }
    // The chosen cell: a black and a white frame, so it shows on any colour.
    YRect chosen = CellFrame(SelectedCell());
    SetHighColor(make_color(0, 0, 0));
    StrokeRect(chosen);
    SetHighColor(make_color(255, 255, 255));
    // Width is one less than the cell size, so the white frame appears from 4-pixel cells upwards;
    // smaller ones get the black frame alone.
    if (chosen.Width() > 2)
        StrokeRect(chosen.InsetByCopy(1, 1));
    if (IsFocusShown())
        yeb::look::DrawFocusFrame(this, grid);
}

void YColorControl::MouseDown(YPoint where)
{
    if (!IsEnabled())
        return;
    SetTracking(true);
    // The press is handled as a first move, so a click picks its cell at once.
    MouseMoved(where, Y_INSIDE_VIEW, nullptr);
}

void YColorControl::MouseMoved(YPoint where, uint32, const YMessage*)
{
    if (!IsTracking())
        return;
    int32 cell = CellAt(where);
    // Outside the grid, or on the transparent cell, the last colour stays while tracking goes on.
    if (cell < 0 || cell == kTransparentCell)
        return;
    int32 value = Pack(system_colors()->color_list[cell]);
    if (value == Value())
        return;
    SetValue(value);
    InvokeModification();
}

void YColorControl::MouseUp(YPoint)
{
    if (!IsTracking())
        return;
    SetTracking(false);
    Invoke();
}

void YColorControl::KeyDown(const char* bytes, int32 numBytes)
{
    if (!IsEnabled() || numBytes != 1) {
        YControl::KeyDown(bytes, numBytes);
        return;
    }
    int32 cell = SelectedCell();
    int32 next;
    switch (bytes[0]) {
        case Y_LEFT_ARROW: next = cell - 1; break;
        case Y_RIGHT_ARROW: next = cell + 1; break;
        case Y_UP_ARROW: next = cell - Columns(); break;
        case Y_DOWN_ARROW: next = cell + Columns(); break;
        default:
            YControl::KeyDown(bytes, numBytes);
            return;
    }
    // Wraps around the grid's ends: with 32 columns, up from cell 5 gives -27, which becomes 229.
    // The first remainder can be negative, hence the added 256.
    next = (next % 256 + 256) % 256;
    // The transparent cell is stepped over in the direction of travel: left from 0 lands on 254,
    // and down from 223 with 32 columns lands on 0.
    if (next == kTransparentCell)
        next = bytes[0] == Y_LEFT_ARROW || bytes[0] == Y_UP_ARROW ? next - 1 : 0;
    SetValue(Pack(system_colors()->color_list[next]));
    Invoke();
}

void YColorControl::GetPreferredSize(float* width, float* height)
{
    if (width != nullptr)
        *width = Columns() * fCellSize + 1 + kFieldsGap + kFieldsWidth;
    if (height != nullptr)
        *height = std::max(Rows() * fCellSize + 1, 3 * (FieldHeight() + 2) - 2);
}
