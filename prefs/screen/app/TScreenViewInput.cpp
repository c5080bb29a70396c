// TScreenView's input: the pop-up menus of the three fields, the desktop
// colour from the palette or the ramps, the application menu on a
// secondary click, and the arrow keys (picture size and position, refresh
// steps).

#include "TScreenView.h"

#include "ScreenCommands.h"
#include "ScreenSpaces.h"
#include "TScreenWindow.h"

#include "InterfaceDefs.h"
#include "MenuItem.h"
#include "PopUpMenu.h"
#include "YApplication.h"
#include "ground/Kernel.h"

#include "YMessage.h"
#include <algorithm>
#include <cmath>
#include <memory>

using namespace screen;

namespace {

// The field boxes are in view coordinates. MouseDown also accepts the label area to their left,
// from x = 156, but the menu is placed by the box wherever the click fell.
const YRect kResolutionBox(220, 12, 301, 28);
const YRect kColorsBox(220, 48, 301, 64);
const YRect kRefreshBox(236, 84, 301, 100);
// Holds 32 columns by 8 rows of 9-pixel cells (288 by 72 from 11,142) or four ramp bands of 18
// pixels. The tracking methods repeat these numbers, so they have to change together.
const YRect kColorContent(11, 142, 299, 214);
const rgb_color kWhite = {255, 255, 255, 255};

// The code identifies the chosen item after the menu closes; the rate in Hz is compared with the
// display's range and current rate.
struct RefreshItem {
    const char* label;
    int32 code;
    float rate;
};
const RefreshItem kRefreshItems[] = {
    {"56.0 Hz", 107, 56}, {"60.0 Hz", 108, 60}, {"70.0 Hz", 109, 70},
    {"72.0 Hz", 110, 72}, {"75.0 Hz", 111, 75}, {"90.0 Hz", 112, 90},
};
const char* const kColorsLabels[] = {"8-Bits/Pixel", "16-Bits/Pixel", "32-Bits/Pixel", "128-Bits/Pixel"};
const int32 kColorsCodes[] = {80, 81, 82, 5000};
enum { kResolutionMenu, kColorsMenu, kRefreshMenu };

// Inclusive containment, as the view's rectangles are meant.
bool Inside(YRect rect, YPoint point)
{
    return point.x >= rect.left && point.x <= rect.right && point.y >= rect.top && point.y <= rect.bottom;
}

}   // namespace

void TScreenView::MouseDown(YPoint where)
{
    // Stands in when there is no current message or it has no "buttons" field, so such a press
    // counts as a primary click.
    int32 buttons = Y_PRIMARY_MOUSE_BUTTON;
    if (Window()->CurrentMessage() != nullptr)
        Window()->CurrentMessage()->FindInt32("buttons", &buttons);
    // The value is a button mask, so a secondary button held together with the primary one (3)
    // also asks for the application menu, and the fields are not tested.
    if (buttons > 1) {
        YPoint point = where;
        ConvertToScreen(&point);
        YMessage message(kShowPopup);
        message.AddPoint("Popup Position", point);
        yeb_app->PostMessage(&message);
        return;
    }
    if (Inside(kResolutionBox, where) || Inside(YRect(156, 12, 301, 28), where))
        ShowResolutionMenu(kResolutionBox);
    else if (Inside(kColorsBox, where) || Inside(YRect(156, 48, 301, 64), where))
        ShowColorsMenu(kColorsBox);
    else if (Inside(kRefreshBox, where) || Inside(YRect(156, 84, 301, 100), where))
        ShowRefreshMenu(kRefreshBox);
    else if (Inside(kColorContent.InsetByCopy(0, 0), where) && where.x <= 299 && where.y <= 214) {
        // Only Y_CMAP8 gets the palette; other spaces, 8-bit grey included, are tracked as ramps.
        if (YScreen(Y_MAIN_SCREEN_ID).ColorSpace() == Y_CMAP8)
            TrackPalette(where);
        else
            TrackRamp(where);
    }
}

void TScreenView::ShowResolutionMenu(YRect box) { ShowFieldMenu(kResolutionMenu, box); }
void TScreenView::ShowColorsMenu(YRect box) { ShowFieldMenu(kColorsMenu, box); }
void TScreenView::ShowRefreshMenu(YRect box) { ShowFieldMenu(kRefreshMenu, box); }

// Builds one field's menu from the current screen state, runs it synchronously and turns the
// chosen item's code into a space or rate change. The state is read once, before the menu opens,
// and the choice is judged against it.
void TScreenView::ShowFieldMenu(int which, YRect box)
{
    screen_desc desc = Description();
    YScreen screen(Y_MAIN_SCREEN_ID);
    DepthClass depth = DepthClassOf(screen.ColorSpace());
    uint32 current = 0;
    int32 itemCode = 0;
    GetCurrentSpace(&current, &itemCode);
    int row = RowOfFrame(screen.Frame());
    // Taken from the box before the box is shifted for the marked item, so the highlight stays on
    // the field's label.
    YRect label(154, box.top + 1, box.left - 1, box.bottom - 1);

    // Owns the menu and, through it, the items; the chosen item is therefore valid only until this
    // method returns.
    auto menu = std::make_unique<YPopUpMenu>(
        which == kResolutionMenu ? "Resolution" : which == kColorsMenu ? "Colors" : "Refresh", true, true);
    // Index of the marked item, at 15 pixels an item: 2 opens the menu 30 pixels higher, while 0
    // and -1 (nothing marked) leave it at the box.
    int marked = -1;
    if (which == kResolutionMenu) {
        for (int r = 0; r < kSpaceRowCount; r++) {
            auto* item = new YMenuItem(kSpaceRows[r].menuLabel, new YMessage(kSpaceRows[r].itemCode));
            // Without a depth class there is no column to look up in the card's space mask, so
            // every row stays enabled.
            item->SetEnabled(depth == DepthClass::kNone || (desc.spaces & SpaceOf(r, depth)) != 0);
            if (kSpaceRows[r].itemCode == itemCode) {
                item->SetMarked(true);
                marked = r;
            }
            menu->AddItem(item);
        }
        auto* never = new YMenuItem("4800 x 3600", new YMessage(5000));
        never->SetEnabled(false);
        menu->AddItem(never);
    } else if (which == kColorsMenu) {
        for (int c = 0; c < 4; c++) {
            auto* item = new YMenuItem(kColorsLabels[c], new YMessage(kColorsCodes[c]));
            // The fourth label has no column in the space rows, and a frame that matches no row
            // gives a negative index. Both tests must come before the table is read.
            item->SetEnabled(c < 3 && row >= 0 && (desc.spaces & kSpaceRows[row].spaces[c]) != 0);
            if (c < 3 && depth != DepthClass::kNone && DepthColumn(depth) == c) {
                item->SetMarked(true);
                marked = c;
            }
            menu->AddItem(item);
        }
    } else {
        for (int i = 0; i < 6; i++) {
            const RefreshItem& refresh = kRefreshItems[i];
            auto* item = new YMenuItem(refresh.label, new YMessage(refresh.code));
            item->SetEnabled(refresh.rate >= desc.min_refresh && refresh.rate <= desc.max_refresh);
            // An exact match: after a keyboard step from 60 to 60.1 Hz no item is marked.
            if (refresh.rate == desc.refresh) {
                item->SetMarked(true);
                marked = i;
            }
            menu->AddItem(item);
        }
    }
    // The menu opens with the marked item over the field.
    if (marked > 0)
        box.OffsetBy(0, -15.0f * float(marked));

    // Inverting the same rectangle twice restores it, so the mode must stay Y_OP_INVERT until the
    // second fill. The flush shows the highlight before Go blocks.
    SetDrawingMode(Y_OP_INVERT);
    SetHighColor(0, 0, 0);
    FillRect(label);
    Flush();
    YPoint where = box.LeftTop();
    ConvertToScreen(&where);
    // The first false keeps the item's message from being delivered; its code is read below
    // instead. The last one makes the call wait until the menu closes, with null for no choice.
    YMenuItem* chosen = menu->Go(where, false, false, false);
    FillRect(label);
    SetDrawingMode(Y_OP_COPY);
    Flush();
    if (chosen == nullptr || chosen->Message() == nullptr)
        return;
    int32 code = int32(chosen->Message()->what);
    if (which == kResolutionMenu) {
        if (code == itemCode)
            return;
        for (int r = 0; r < kSpaceRowCount; r++) {
            if (kSpaceRows[r].itemCode == code)
                SetScreenSpace(current, SpaceOf(r, depth));
        }
    } else if (which == kColorsMenu) {
        // Code 82 falls through to 32 bits. The 128-bit item is disabled, so its code does not
        // arrive here.
        DepthClass chosenDepth = code == 80 ? DepthClass::k8 : code == 81 ? DepthClass::k16 : DepthClass::k32;
        if (chosenDepth != depth && row >= 0)
            SetScreenSpace(current, SpaceOf(row, chosenDepth));
    } else {
        for (const RefreshItem& refresh : kRefreshItems) {
            if (refresh.code == code)
                SetRefreshRate(desc.refresh, refresh.rate);
        }
    }
}

// Follows the mouse until the buttons are up, previewing each new cell on the desktop, and sets
// the final colour once at the end. The loop runs in the window's thread, which handles no other
// message meanwhile.
void TScreenView::TrackPalette(YPoint where)
{
    YScreen screen(Y_MAIN_SCREEN_ID);
    int start = screen.IndexForColor(screen.DesktopColor());
    int last = start;
    // The press is the first place: a click released before the first
    // look at the mouse still picks the cell clicked.
    YPoint point = where;
    uint32 buttons = Y_PRIMARY_MOUSE_BUTTON;
    while (buttons != 0) {
        int x = int(std::trunc(point.x)), y = int(std::trunc(point.y));
        // Outside the palette the choice falls back to the starting colour, so dragging off and
        // releasing cancels.
        int index = start;
        // The right and bottom edges are excluded, which keeps the index within 0 to 255. Point
        // (60, 155) is row 13 / 9 = 1 and column 49 / 9 = 5, so index 37.
        if (x >= 11 && x < 299 && y >= 142 && y < 214)
            index = ((y - 142) / 9) * 32 + (x - 11) / 9;
        if (index != last) {
            auto cell = [](int n) {
                int q = n % 32, p = n / 32;
                return YRect(11 + 9 * q, 142 + 9 * p, 20 + 9 * q, 151 + 9 * p);
            };
            // Neighbouring cells share an edge, so the old outline is redrawn first; the other way
            // round it would cut into the new white one.
            SetHighColor(135, 136, 136);
            StrokeRect(cell(last));
            SetHighColor(kWhite);
            StrokeRect(cell(index));
            screen.SetDesktopColor(screen.ColorForIndex(uint8(index)), false);
            DrawMonitor(false);
            Flush();
            last = index;
        }
        // Looks at the mouse about 20 times a second instead of spinning.
        snooze(50000);
        GetMouse(&point, &buttons, true);
    }
    if (last != start)
        SetDesktopColor(screen.ColorForIndex(uint8(last)));
}

// Drags one colour component along its ramp, leaving the other two as they were. The band under
// the press is kept for the whole drag.
void TScreenView::TrackRamp(YPoint where)
{
    // Band 0 is not a component and is ignored; y = 165 gives 23 / 18 = 1, red. The bottom edge,
    // 214, gives 4 and is refused too.
    int row = int(std::trunc((where.y - 142) / 18));
    if (row < 1 || row > 3)
        return;
    float bandTop = 142 + 18 * row;
    YScreen screen(Y_MAIN_SCREEN_ID);
    rgb_color working = screen.DesktopColor();
    // Points into working, so writing through it updates the colour that is previewed and finally
    // set.
    uint8* component = row == 1 ? &working.red : row == 2 ? &working.green : &working.blue;
    int start = *component;
    int last = start;
    // As for the palette, the press is the first place.
    YPoint point = where;
    uint32 buttons = Y_PRIMARY_MOUSE_BUTTON;
    const YRect ramps(12, 143, 299, 214);
    while (buttons != 0) {
        // The clamp keeps the value in a byte: 298 gives 287 * 256 / 288 = 255, and 155 gives 128.
        // Leaving the band vertically brings back the starting value.
        int x = std::clamp(int(std::trunc(point.x)), 11, 298);
        int y = int(std::trunc(point.y));
        int value = start;
        if (y >= bandTop && y < bandTop + 18)
            value = int(std::trunc(256.0f / 288.0f * float(x - 11)));
        if (value != last) {
            *component = uint8(value);
            screen.SetDesktopColor(working, false);
            // The inverse scale finds the place of the previous value: 128 gives x from 153 to
            // 160. The mask 1u << row names the band being dragged.
            float oldX = 288.0f / 256.0f * float(last) - 2 + 11;
            DrawColorRamps(ramps, YRect(oldX, ramps.top, oldX + 7, ramps.bottom), 1u << row);
            DrawMonitor(false);
            Flush();
            last = value;
        }
        snooze(50000);
        GetMouse(&point, &buttons, true);
    }
    // The previews passed false; true makes the colour stick. Nothing is set if the drag ended at
    // the starting value.
    if (last != start)
        screen.SetDesktopColor(working, true);
}

void TScreenView::KeyDown(const char* bytes, int32 numBytes)
{
    if (numBytes < 1)
        return;
    char key = bytes[0];
    if (key != Y_LEFT_ARROW && key != Y_RIGHT_ARROW && key != Y_UP_ARROW && key != Y_DOWN_ARROW)
        return;
    int32 modifiers = 0;
    if (Window()->CurrentMessage() != nullptr)
        Window()->CurrentMessage()->FindInt32("modifiers", &modifiers);
    screen_desc desc = Description();
    bool shift = modifiers & Y_SHIFT_KEY;
    bool control = modifiers & Y_CONTROL_KEY;
    // Shift is tested first, so with both keys held the arrows change the size, not the position.
    if (shift || control) {
        // Kept as int so that a step below zero can be clamped: 5 - 10 is -5 and becomes 0, where
        // a byte would wrap round.
        int values[4] = {desc.h_position, desc.v_position, desc.h_size, desc.v_size};
        int* horizontal = shift ? &values[2] : &values[0];
        int* vertical = shift ? &values[3] : &values[1];
        if (key == Y_LEFT_ARROW)
            *horizontal -= 10;
        else if (key == Y_RIGHT_ARROW)
            *horizontal += 10;
        else if (key == Y_UP_ARROW)
            *vertical -= 10;
        else
            *vertical += 10;
        for (int& v : values)
            v = std::clamp(v, 0, 100);
        // At a limit the clamp undoes the step, and the display is then left alone.
        if (values[0] != desc.h_position || values[1] != desc.v_position || values[2] != desc.h_size
            || values[3] != desc.v_size)
            AdjustCRT(uint8(values[0]), uint8(values[1]), uint8(values[2]), uint8(values[3]));
        return;
    }
    if (desc.min_refresh == desc.max_refresh)
        return;
    float rate = desc.refresh;
    if (key == Y_LEFT_ARROW) {
        rate = desc.refresh - 0.1f;
        // A step past the end of the range is dropped, not shortened: with a maximum of 90, a step
        // up from 89.95 does nothing.
        if (rate < desc.min_refresh)
            return;
    } else if (key == Y_RIGHT_ARROW) {
        rate = desc.refresh + 0.1f;
        if (rate > desc.max_refresh)
            return;
    } else {
        return;
    }
    // A keyboard step is never confirmed.
    bool confirm = gConfirmChanges.exchange(false);
    // The flag is shared, so its earlier value is put back after the call; otherwise later changes
    // from the menu or slider would go unconfirmed too.
    SetRefreshRate(desc.refresh, rate);
    gConfirmChanges = confirm;
}
