/*
 * Handles input for the device list and draws its column headings. A press on a row becomes a
 * selection, a drag, a context menu or a toggle of the triangle, depending on place, button,
 * movement and time. Toggling by mouse or keyboard ends in HeightsChanged, which brings the list
 * and the scroll bars up to date. The context menu and scrolling are reported to the window as
 * posted messages, so the list does not open menus itself.
 */
#include "TListView.h"

#include "PartwrightDefs.h"
#include "TDriveWindow.h"
#include "TListItem.h"

#include "Font.h"
#include "InterfaceDefs.h"
#include "Window.h"
#include "YMessage.h"

#include <ground/Kernel.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

TListView::TListView(YRect frame)
    : YListView(frame, "", Y_SINGLE_SELECTION_LIST, Y_FOLLOW_ALL_SIDES, Y_WILL_DRAW | Y_FRAME_EVENTS | Y_NAVIGABLE)
{
    YFont font(*yeb_plain_font);
    font.SetSize(10);
    SetFont(&font, Y_FONT_ALL);
}

TListView::~TListView() = default;

void TListView::Draw(YRect updateRect)
{
    SetHighColor(255, 255, 255);
    FillRect(updateRect);
    YListView::Draw(updateRect);
}

// Call after an item's SetCollapsed. The item's rows and all those below it move, so the area from
// its top to the bottom of the view is redrawn. In a window of another class the scroll bar step
// is skipped.
void TListView::HeightsChanged(int32 index)
{
    ItemsChanged(index);
    YRect frame = ItemFrame(index);
    Invalidate(YRect(frame.left, frame.top, Bounds().right, Bounds().bottom));
    if (auto* window = dynamic_cast<TDriveWindow*>(Window()))
        window->UpdateScrollBars();
}

void TListView::KeyDown(const char* bytes, int32 numBytes)
{
    int32 modifiers = 0;
    if (Window() != nullptr && Window()->CurrentMessage() != nullptr)
        Window()->CurrentMessage()->FindInt32("modifiers", &modifiers);
    const char key = bytes[0];
    // Control with Up collapses the selected device, with Down expands it. The key is swallowed
    // even when there is nothing to do; without Control the kit list moves the selection.
    if ((key == Y_UP_ARROW || key == Y_DOWN_ARROW) && (modifiers & Y_CONTROL_KEY) != 0) {
        int32 index = CurrentSelection();
        auto* item = dynamic_cast<TListItem*>(ItemAt(index));
        if (item == nullptr || item->CountPartitions() < 2)
            return;
        if (key == Y_UP_ARROW && !item->IsCollapsed())
            item->SetCollapsed(true);
        else if (key == Y_DOWN_ARROW && item->IsCollapsed())
            item->SetCollapsed(false);
        else
            return;
        HeightsChanged(index);
        return;
    }
    YListView::KeyDown(bytes, numBytes);
}

void TListView::ScrollTo(YPoint where)
{
    if (Window() != nullptr) {
        YMessage message(M_LIST_SCROLLED);
        message.AddPoint("where", where);
        Window()->PostMessage(&message);
    }
    YListView::ScrollTo(where);
}

void TListView::MouseDown(YPoint where)
{
    // Half a second, in microseconds, unless the system supplies its own setting. The deadline is
    // taken at once so that it counts from the press.
    bigtime_t clickSpeed = 500000;
    get_click_speed(&clickSpeed);
    const bigtime_t deadline = system_time() + clickSpeed;
    int32 buttons = 0;
    if (Window() != nullptr && Window()->CurrentMessage() != nullptr)
        Window()->CurrentMessage()->FindInt32("buttons", &buttons);
    int32 index = -1;
    for (int32 i = 0; i < CountItems(); i++)
        if (ItemFrame(i).Contains(where)) {
            index = i;
            break;
        }
    // Below the last row the press is left to the kit list.
    if (index < 0) {
        YListView::MouseDown(where);
        return;
    }
    auto* item = dynamic_cast<TListItem*>(ItemAt(index));
    // The primary button alone is 1, so 2, or 3 for both together, opens the menu at once. The row
    // is selected first because the menu is filled from the selection.
    if (uint32(buttons) > 1) {
        Select(index, false);
        YMessage message(M_LIST_POPUP);
        message.AddPoint("where", ConvertToScreen(where));
        Window()->PostMessage(&message);
        return;
    }
    YRect frame = ItemFrame(index);
    // The triangle at the content's left edge (Partwright's rows scroll sideways).
    YRect zone(0, frame.top, 12, frame.top + (item != nullptr ? item->RowHeight() : 0) - 1);
    if (item != nullptr && zone.Contains(where) && item->CountPartitions() >= 2) {
        TrackTriangle(index, zone, where);
        return;
    }
    Select(index, false);
    YPoint point = where;
    uint32 held = 1;
    // Waits for one of three ends: release, a move of at least 4 whole pixels, or the deadline.
    // The fraction is dropped, so 3.9 pixels still counts as holding still. The pause keeps the
    // loop from spinning.
    while (held != 0 && std::fabs(std::trunc(point.x - where.x)) < 4 && std::fabs(std::trunc(point.y - where.y)) < 4
        && system_time() < deadline) {
        snooze(100000);
        GetMouse(&point, &held, true);
    }
    if (held == 0) {
        // The release was read here: the kit list's tracking ends with it.
        YListView::MouseDown(where);
        YListView::MouseUp(point);
        return;
    }
    // Moved while held: the kit list takes over from the original point. What remains after this
    // test is a press held still until the deadline, which opens the context menu.
    if (std::fabs(std::trunc(point.x - where.x)) >= 4 || std::fabs(std::trunc(point.y - where.y)) >= 4) {
        YListView::MouseDown(where);
        return;
    }
    YMessage message(M_LIST_POPUP);
    message.AddPoint("where", ConvertToScreen(point));
    Window()->PostMessage(&message);
}

// Follows the mouse until release, showing the state a release would give while the pointer is
// inside the zone. The item changes only if the release is inside too. The caller has already
// checked the item's type, so the static cast holds.
void TListView::TrackTriangle(int32 index, YRect zone, YPoint where)
{
    auto* item = static_cast<TListItem*>(ItemAt(index));
    const rgb_color background = item->IsSelected() ? make_color(180, 180, 180) : make_color(255, 255, 255);
    const float y0 = zone.top + (item->RowHeight() - 5) / 2;
    const float y1 = zone.top + (item->RowHeight() - 9) / 2;
    const float x = zone.left;
    auto right = [&](rgb_color fill) {
        SetHighColor(fill);
        FillTriangle(YPoint(x + 5, y1 + 1), YPoint(x + 5, y1 + 9), YPoint(x + 9, y1 + 5));
        SetHighColor(0, 0, 0);
        StrokeTriangle(YPoint(x + 5, y1 + 1), YPoint(x + 5, y1 + 9), YPoint(x + 9, y1 + 5));
    };
    auto down = [&](rgb_color fill) {
        SetHighColor(fill);
        FillTriangle(YPoint(x + 2, y0 + 3), YPoint(x + 10, y0 + 3), YPoint(x + 6, y0 + 7));
        SetHighColor(0, 0, 0);
        StrokeTriangle(YPoint(x + 2, y0 + 3), YPoint(x + 10, y0 + 3), YPoint(x + 6, y0 + 7));
    };
    auto current = [&](rgb_color fill) { item->IsCollapsed() ? right(fill) : down(fill); };
    auto toggled = [&](rgb_color fill) { item->IsCollapsed() ? down(fill) : right(fill); };
    const rgb_color dark = make_color(64, 64, 64);
    // Starts false although the press was inside, so the first pass through the loop draws the
    // pressed look.
    bool inside = false;
    YPoint point = where;
    uint32 buttons = 1;
    while (true) {
        // Redraws only when the pointer crosses the zone's edge, not on each pass.
        if (zone.Contains(point) && !inside) {
            inside = true;
            SetHighColor(background);
            FillRect(zone);
            toggled(dark);
        } else if (!zone.Contains(point) && inside) {
            inside = false;
            SetHighColor(background);
            FillRect(zone);
            current(dark);
        }
        Sync();
        snooze(100000);
        GetMouse(&point, &buttons, true);
        if (buttons == 0)
            break;
    }
    // HeightsChanged has the row redrawn, so the triangle needs no repainting here.
    if (zone.Contains(point)) {
        item->SetCollapsed(!item->IsCollapsed());
        HeightsChanged(index);
        return;
    }
    // Released outside: nothing has changed and no redraw is coming, so the normal look is
    // restored by hand.
    SetHighColor(background);
    FillRect(zone);
    current(make_color(152, 203, 255));
    SetHighColor(0, 0, 0);
}

// Keeps its own copy of the title; it comes from strdup and so must be released with free, not
// delete.
THeaderView::THeaderView(YRect frame, const char* title, float offset, int32 rightAligned)
    : YView(frame, "", 0, Y_WILL_DRAW)
    , fTitle(strdup(title))
    , fOffset(offset)
    , fRightAligned(rightAligned)
{
}

THeaderView::~THeaderView()
{
    free(fTitle);
}

void THeaderView::Draw(YRect updateRect)
{
    YView::Draw(updateRect);
    YRect bounds = Bounds();
    font_height height;
    GetFontHeight(&height);
    const float baseline = bounds.bottom - height.descent - 1;
    // With zero the offset counts from the left and the title is cut 4 pixels short of the right
    // edge. Otherwise it counts from the right edge and the title is drawn whole.
    if (fRightAligned == 0) {
        MovePenTo(bounds.left + fOffset, baseline);
        DrawTruncated(this, fTitle, bounds.right - (bounds.left + fOffset + 4));
    } else {
        YFont font;
        GetFont(&font);
        MovePenTo(bounds.right - fOffset - font.StringWidth(fTitle), baseline);
        DrawString(fTitle);
    }
    // A raised edge: grey frame, light lines above and left, dark ones below and right. The dark
    // lines come last and win where they meet the light ones.
    SetHighColor(104, 104, 104);
    StrokeRect(bounds);
    SetHighColor(255, 255, 255);
    StrokeLine(YPoint(bounds.left + 1, bounds.top + 1), YPoint(bounds.right - 2, bounds.top + 1));
    StrokeLine(YPoint(bounds.left + 1, bounds.top + 1), YPoint(bounds.left + 1, bounds.bottom - 1));
    SetHighColor(136, 136, 136);
    StrokeLine(YPoint(bounds.left + 1, bounds.bottom - 1), YPoint(bounds.right - 1, bounds.bottom - 1));
    StrokeLine(YPoint(bounds.right - 1, bounds.bottom - 1), YPoint(bounds.right - 1, bounds.top));
    // The title is drawn without setting a colour, so black must be left for the next Draw.
    SetHighColor(0, 0, 0);
}
