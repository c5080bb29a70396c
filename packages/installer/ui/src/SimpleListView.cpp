#include "installer/SimpleListView.h"

#include <algorithm>

#include "InterfaceDefs.h"
#include "ground/Kernel.h"
#include "ScrollBar.h"
#include "ScrollView.h"
#include "Window.h"
#include "YMessage.h"
#include "installer/ListItem.h"

namespace installer {

namespace {

// How often the mouse is polled while a press is tracked.
constexpr bigtime_t kTrackInterval = 20000;

}   // namespace

SimpleListView::SimpleListView(YRect frame, const char* name, uint32 resizingMode, uint32 flags)
    :
    YView(frame, name, resizingMode, flags | Y_FRAME_EVENTS)
{
}

SimpleListView::~SimpleListView() = default;

int32 SimpleListView::CountItems() const
{
    return fItems != nullptr ? fItems->CountItems() : 0;
}

ListItem* SimpleListView::ItemAt(int32 index) const
{
    return fItems != nullptr ? static_cast<ListItem*>(fItems->ItemAt(index)) : nullptr;
}

int32 SimpleListView::IndexOf(ListItem* item) const
{
    for (int32 i = CountItems() - 1; i >= 0; i--) {
        if (ItemAt(i) == item)
            return i;
    }
    return -1;
}

YRect SimpleListView::ItemFrame(int32 index) const
{
    float top = fItemHeight * index;
    return YRect(0, top, 1000, top + fItemHeight - 1);
}

bool SimpleListView::Selected(int32 index) const
{
    ListItem* item = ItemAt(index);
    return item != nullptr && item->selected;
}

void SimpleListView::SetSelected(int32 index, bool on)
{
    if (ListItem* item = ItemAt(index))
        item->selected = on;
}

void SimpleListView::Select(int32 index)
{
    if (ItemAt(index) == nullptr)
        return;
    SetSelected(index, true);
    if (fFirstSelected == -1) {
        fFirstSelected = fLastSelected = fCurrent = fAnchor = index;
    } else if (index < fFirstSelected) {
        fFirstSelected = fCurrent = index;
    } else if (index > fLastSelected) {
        fLastSelected = fCurrent = index;
    }
}

void SimpleListView::SelectItem(ListItem* item)
{
    int32 index = IndexOf(item);
    if (index >= 0)
        Select(index);
}

void SimpleListView::SelectAll()
{
    int32 count = CountItems();
    for (int32 i = 0; i < count; i++)
        SetSelected(i, true);
    fFirstSelected = fAnchor = 0;
    fLastSelected = fCurrent = count - 1;
}

void SimpleListView::DeselectAll()
{
    if (fFirstSelected >= 0 && fLastSelected >= 0) {
        for (int32 i = fLastSelected; i >= fFirstSelected; i--)
            SetSelected(i, false);
    }
    fFirstSelected = fLastSelected = fCurrent = fAnchor = -1;
}

void SimpleListView::InvalidateItem(int32 index)
{
    Invalidate(ItemFrame(index));
}

void SimpleListView::DrawItemHighlight(YRect, int32, YRect* frame)
{
    if (frame != nullptr)
        InvertRect(*frame);
}

bool SimpleListView::IsItemDisabled(int32)
{
    return false;
}

void SimpleListView::SelectRow(int32 index)
{
    if (IsItemDisabled(index) || ItemAt(index) == nullptr || Selected(index))
        return;
    SetSelected(index, true);
    YRect frame = ItemFrame(index);
    DrawItem(Bounds(), index, &frame);
}

void SimpleListView::DeselectRow(int32 index)
{
    if (IsItemDisabled(index) || ItemAt(index) == nullptr || !Selected(index))
        return;
    SetSelected(index, false);
    YRect frame = ItemFrame(index);
    FillRect(frame, Y_SOLID_LOW);
    DrawItem(Bounds(), index, &frame);
}

void SimpleListView::ToggleRow(int32 index)
{
    if (ItemAt(index) == nullptr)
        return;
    bool on = !Selected(index);
    SetSelected(index, on);
    YRect frame = ItemFrame(index);
    if (!on)
        FillRect(frame, Y_SOLID_LOW);
    DrawItem(Bounds(), index, &frame);
}

void SimpleListView::MoveItem(int32 from, int32 to)
{
    if (fItems == nullptr || from == to)
        return;
    void* item = fItems->RemoveItem(from);
    if (item == nullptr)
        return;
    int32 at = to < from ? to + 1 : to;
    at = std::clamp(at, (int32)0, fItems->CountItems());
    fItems->AddItem(item, at);
    Invalidate();
}

void SimpleListView::UpdateScrollBar()
{
    YScrollBar* bar = ScrollBar(Y_VERTICAL);
    if (bar == nullptr)
        return;
    YRect bounds = Bounds();
    float visible = (float)(int32)bounds.Height();
    float content = (float)(int32)(CountItems() * fItemHeight - 1);
    if (content < visible)
        content = visible;
    bar->SetRange(0, content - visible);
    bar->SetProportion(content > 0 ? visible / content : 1.0f);
    bar->SetValue(bounds.top);
    bar->SetSteps(fItemHeight / 2, visible);
}

void SimpleListView::ItemsChanged()
{
    UpdateScrollBar();
    int32 last = CountItems() - 1;
    if (fFirstSelected > last || fLastSelected > last) {
        fFirstSelected = fLastSelected = fCurrent = fAnchor = -1;
        SelectionChanged();
    }
    Invalidate();
}

void SimpleListView::AttachedToWindow()
{
    YView::AttachedToWindow();
    SetViewColor(255, 255, 255);
    UpdateScrollBar();
}

void SimpleListView::FrameResized(float width, float height)
{
    YView::FrameResized(width, height);
    UpdateScrollBar();
}

void SimpleListView::TargetedByScrollView(YScrollView* scrollView)
{
    fScrollView = scrollView;
}

void SimpleListView::MakeFocus(bool focus)
{
    YView::MakeFocus(focus);
    if (fHighlightBorder && fScrollView != nullptr)
        fScrollView->SetBorderHighlighted(focus);
}

void SimpleListView::WindowActivated(bool active)
{
    YView::WindowActivated(active);
    if (fHighlightBorder && fScrollView != nullptr && IsFocus())
        fScrollView->SetBorderHighlighted(active);
}

void SimpleListView::ScrollTo(YPoint where)
{
    YScrollBar* bar = ScrollBar(Y_VERTICAL);
    if (bar != nullptr) {
        float min, max;
        bar->GetRange(&min, &max);
        where.y = std::clamp(where.y, min, std::max(min, max));
    }
    YView::ScrollTo(where);
}

void SimpleListView::Draw(YRect update)
{
    int32 h = (int32)fItemHeight;
    int32 first = (int32)(update.top / fItemHeight);
    int32 last = (int32)(update.bottom / fItemHeight);
    if (first < 0 || h <= 0)
        return;
    last = std::min(last, CountItems() - 1);
    YRect frame(0, first * fItemHeight, 1000, first * fItemHeight + h - 1);
    for (int32 i = first; i <= last; i++) {
        DrawItem(update, i, &frame);
        frame.OffsetBy(0, h);
    }
}

bool SimpleListView::InsertionLineVisible(int32 row) const
{
    float y = (row + 1) * fItemHeight - 1;
    YRect bounds = Bounds();
    return bounds.top <= y - 1 && y <= bounds.bottom;
}

void SimpleListView::DrawInsertionLine(int32 row)
{
    float y = (row + 1) * fItemHeight - 1;
    StrokeRect(YRect(0, y, Bounds().right, y + 1), Y_MIXED_COLORS);
}

void SimpleListView::TrackExtend(int32 r)
{
    int32 a = fAnchor;
    if (r > fCurrent) {
        if (fCurrent > a) {
            for (int32 i = fCurrent + 1; i <= r; i++)
                SelectRow(i);
        } else {
            int32 m = std::min(a, r);
            for (int32 i = fCurrent; i <= m - 1; i++)
                DeselectRow(i);
            for (int32 i = m + 1; i <= r; i++)
                SelectRow(i);
        }
    } else if (r < fCurrent) {
        if (fCurrent < a) {
            for (int32 i = fCurrent - 1; i >= r; i--)
                SelectRow(i);
        } else {
            int32 m = std::max(a, r);
            for (int32 i = fCurrent; i >= m + 1; i--)
                DeselectRow(i);
            for (int32 i = m - 1; i >= r; i--)
                SelectRow(i);
        }
    }
    fCurrent = r;
}

void SimpleListView::TrackToggle(int32 r, bool state)
{
    int32 step = r >= fCurrent ? 1 : -1;
    for (int32 i = fCurrent + step; ; i += step) {
        if (state)
            SelectRow(i);
        else
            DeselectRow(i);
        if (i == r)
            break;
    }
    fCurrent = r;
}

void SimpleListView::TrackReorder(int32 r, int32 dragged, bool* lineShown)
{
    if (r == fCurrent)
        return;
    SetDrawingMode(Y_OP_INVERT);
    if (fCurrent != dragged && *lineShown)
        DrawInsertionLine(fCurrent);
    *lineShown = false;
    if (r != dragged && InsertionLineVisible(r)) {
        DrawInsertionLine(r);
        *lineShown = true;
    }
    SetDrawingMode(Y_OP_COPY);
    fCurrent = r;
}

void SimpleListView::RecomputeBlock()
{
    int32 count = CountItems();
    fFirstSelected = -1;
    for (int32 i = 0; i < count; i++) {
        if (Selected(i)) {
            fFirstSelected = i;
            break;
        }
    }
    fLastSelected = -1;
    for (int32 i = count - 1; i >= 0 && fFirstSelected >= 0 && i >= fFirstSelected; i--) {
        if (Selected(i)) {
            fLastSelected = i;
            break;
        }
    }
    if (fFirstSelected < 0)
        fLastSelected = -1;
}

void SimpleListView::MouseDown(YPoint where)
{
    MakeFocus(true);
    int32 modifiers = 0;
    int32 clicks = 1;
    if (YMessage* message = Window()->CurrentMessage()) {
        message->FindInt32("modifiers", &modifiers);
        message->FindInt32("clicks", &clicks);
    }
    int32 count = CountItems();
    YScrollBar* bar = ScrollBar(Y_VERTICAL);
    float barMin = 0, barMax = 0, smallStep = fItemHeight / 2, largeStep = 0;
    if (bar != nullptr) {
        bar->GetRange(&barMin, &barMax);
        bar->GetSteps(&smallStep, &largeStep);
    }

    int32 r = RowAt(where.y);
    if (where.y < 0 || r >= count || IsItemDisabled(r))
        return;

    if (clicks == 2 && r == fFirstSelected) {
        YPoint at;
        uint32 buttons;
        do {
            snooze(kTrackInterval);
            GetMouse(&at, &buttons);
        } while (buttons != 0);
        if (at.y >= 0 && RowAt(at.y) == r)
            InvokeItem(r);
        return;
    }

    Mode mode = Mode::Plain;
    if ((modifiers & Y_SHIFT_KEY) != 0 && fMultipleSelect)
        mode = Mode::Extend;
    else if ((modifiers & Y_COMMAND_KEY) != 0 && fMultipleSelect)
        mode = Mode::Toggle;

    bool toggledOn = false;
    int32 dragged = -1;
    switch (mode) {
        case Mode::Extend: {
            if (fAnchor < 0 || fCurrent < 0) {
                // Nothing to extend from: the press starts a block.
                fAnchor = fCurrent = r;
                SelectRow(r);
                break;
            }
            int32 a = fAnchor, k = fCurrent;
            if (r < a) {
                if (a < k) {
                    for (int32 i = a - 1; i >= r; i--)
                        SelectRow(i);
                    fAnchor = k;
                } else {
                    for (int32 i = k - 1; i >= r; i--)
                        SelectRow(i);
                    for (int32 i = k; i <= r - 1; i++)
                        DeselectRow(i);
                }
            } else {
                if (k < a) {
                    for (int32 i = a + 1; i <= r; i++)
                        SelectRow(i);
                    fAnchor = k;
                } else {
                    for (int32 i = k + 1; i <= r; i++)
                        SelectRow(i);
                    for (int32 i = k; i >= r + 1; i--)
                        DeselectRow(i);
                }
            }
            fCurrent = r;
            break;
        }
        case Mode::Toggle:
            ToggleRow(r);
            toggledOn = Selected(r);
            fAnchor = fCurrent = r;
            break;
        case Mode::Plain:
            if (fFirstSelected >= 0 && fLastSelected >= 0) {
                for (int32 i = fFirstSelected; i <= fLastSelected; i++) {
                    if (i != r)
                        DeselectRow(i);
                }
            }
            fAnchor = fCurrent = fFirstSelected = fLastSelected = r;
            SelectRow(r);
            if (!fDragReorder) {
                SelectionChanged();
                return;
            }
            dragged = r;
            SetPenSize(1.0f);
            break;
    }

    SetHighColor(0, 0, 0);
    SetLowColor(255, 255, 255);

    bool lineShown = false;
    YPoint at = where;
    uint32 buttons = 1;
    while (true) {
        snooze(kTrackInterval);
        GetMouse(&at, &buttons);
        if (buttons == 0)
            break;
        YRect bounds = Bounds();
        if (at.y < bounds.top && bounds.top > barMin) {
            ScrollBy(0, -std::min(smallStep, bounds.top - barMin));
            Window()->UpdateIfNeeded();
        } else if (at.y > bounds.bottom && bounds.top < barMax) {
            ScrollBy(0, std::min(smallStep, barMax - bounds.top));
            Window()->UpdateIfNeeded();
        }
        int32 row = at.y < 0 ? 0 : RowAt(at.y);
        row = std::clamp(row, (int32)0, std::max(count - 1, (int32)0));
        switch (mode) {
            case Mode::Extend:
                TrackExtend(row);
                break;
            case Mode::Toggle:
                if (row != fCurrent)
                    TrackToggle(row, toggledOn);
                break;
            case Mode::Plain:
                TrackReorder(at.y < 0 ? -1 : row, dragged, &lineShown);
                break;
        }
    }

    switch (mode) {
        case Mode::Plain:
            if (lineShown) {
                SetDrawingMode(Y_OP_INVERT);
                DrawInsertionLine(fCurrent);
                SetDrawingMode(Y_OP_COPY);
            }
            if (fCurrent != dragged && fCurrent != dragged - 1) {
                MoveItem(dragged, fCurrent);
                if (fCurrent < dragged)
                    fCurrent++;
                fAnchor = fFirstSelected = fLastSelected = fCurrent;
            } else {
                fAnchor = fFirstSelected = fLastSelected = fCurrent = dragged;
            }
            break;
        case Mode::Extend:
        case Mode::Toggle:
            RecomputeBlock();
            if (fFirstSelected < 0 || (mode == Mode::Toggle && !toggledOn))
                fAnchor = fCurrent = fFirstSelected;
            break;
    }
    SelectionChanged();
}

void SimpleListView::StepTo(int32 row, bool extend, bool downward)
{
    if (extend) {
        bool shrinking = downward ? fCurrent < fAnchor : fAnchor < fCurrent;
        if (shrinking)
            DeselectRow(fCurrent);
        else
            SelectRow(row);
        fCurrent = row;
        RecomputeBlock();
        return;
    }
    if (fFirstSelected >= 0 && fLastSelected >= 0) {
        for (int32 i = fFirstSelected; i <= fLastSelected; i++) {
            if (i != fCurrent)
                DeselectRow(i);
        }
    }
    if (fCurrent >= 0)
        DeselectRow(fCurrent);
    SelectRow(row);
    fFirstSelected = fLastSelected = fCurrent = fAnchor = row;
}

void SimpleListView::KeyDown(const char* bytes, int32 numBytes)
{
    int32 modifiers = 0;
    if (Window() != nullptr && Window()->CurrentMessage() != nullptr)
        Window()->CurrentMessage()->FindInt32("modifiers", &modifiers);
    bool extend = (modifiers & Y_SHIFT_KEY) != 0 && fMultipleSelect;
    int32 count = CountItems();
    switch (numBytes == 1 ? bytes[0] : 0) {
        case Y_DOWN_ARROW: {
            if (fCurrent >= count - 1)
                return;
            int32 row = fCurrent + 1;
            while (row < count - 1 && IsItemDisabled(row))
                row++;
            if (row == fCurrent || IsItemDisabled(row))
                return;
            StepTo(row, extend, true);
            if (Bounds().bottom < fItemHeight * (fCurrent + 1))
                ScrollBy(0, fItemHeight);
            SelectionChanged();
            return;
        }
        case Y_UP_ARROW: {
            if (fCurrent == 0 || count == 0)
                return;
            if (fCurrent < 0) {
                if (IsItemDisabled(0))
                    return;
                fAnchor = fCurrent = fFirstSelected = fLastSelected = 0;
                SetSelected(0, false);
                SelectRow(0);
                SelectionChanged();
                return;
            }
            int32 row = fCurrent - 1;
            while (row > 0 && IsItemDisabled(row))
                row--;
            if (IsItemDisabled(row))
                return;
            StepTo(row, extend, false);
            if (fItemHeight * (fCurrent - 1) < Bounds().top)
                ScrollBy(0, -fItemHeight);
            SelectionChanged();
            return;
        }
        case Y_ENTER:
            if (fFirstSelected == fLastSelected && fFirstSelected != -1)
                InvokeItem(fFirstSelected);
            return;
        case Y_PAGE_DOWN:
            ScrollBy(0, Bounds().Height() - fItemHeight);
            return;
        case Y_PAGE_UP:
            ScrollBy(0, -(Bounds().Height() - fItemHeight));
            return;
        default:
            YView::KeyDown(bytes, numBytes);
            return;
    }
}

}   // namespace installer
