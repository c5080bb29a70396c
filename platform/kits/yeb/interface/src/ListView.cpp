/*
 * Shows a column of rows of differing heights and lets mouse and keyboard select and invoke them.
 * Rows are placed by fTops, a running sum: row i starts at fTops[i], and one extra entry holds the
 * total, so a change of rows or heights must bring the sums up to date. The selection lives in the
 * items' own flags, with a count and the first and last selected index kept beside them to bound
 * the walks. Mouse and keys change it through DoSelect and Deselect, which keep these in step and
 * report through SelectionNotice.
 */
#include "ListView.h"

#include "ControlLook.h"
#include "ListItem.h"
#include "ScrollBar.h"
#include "ScrollView.h"
#include "Window.h"
#include "YList.h"
#include "YMessage.h"
#include "YMessageRunner.h"
#include "YMessenger.h"

#include <ground/Kernel.h>

#include <algorithm>
#include <cmath>

namespace {

// The ticks of a drag that rests past the list's edge, each scrolling it on.
enum : uint32 { kTrackScroll = '_LVS' };
constexpr bigtime_t kTrackScrollInterval = 50000;

}   // namespace

YListView::YListView(YRect frame, const char* name, list_view_type type, uint32 resizingMode,
    uint32 flags)
    : YView(frame, name, resizingMode, flags),
      fType(type == Y_MULTIPLE_SELECTION_LIST ? Y_MULTIPLE_SELECTION_LIST : Y_SINGLE_SELECTION_LIST)
{
    fTops.push_back(0);
    SetViewColor(ui_color(Y_LIST_BACKGROUND_COLOR));
    SetLowColor(ViewColor());
}

YListView::YListView(YMessage* archive)
    : YView(archive),
      fType(Y_SINGLE_SELECTION_LIST)
{
    fTops.push_back(0);
    if (archive == nullptr)
        return;
    int32 type = 0;
    if (archive->FindInt32("_lv_type", &type) == Y_OK && type == Y_MULTIPLE_SELECTION_LIST)
        fType = Y_MULTIPLE_SELECTION_LIST;
    YMessage message;
    if (archive->FindMessage("_msg", &message) == Y_OK)
        SetMessage(new YMessage(message));
    if (archive->FindMessage("_2nd_msg", &message) == Y_OK)
        SetSelectionMessage(new YMessage(message));
    YMessage itemArchive;
    for (int32 i = 0; archive->FindMessage("_l_items", i, &itemArchive) == Y_OK; i++) {
        YArchivable* object = instantiate_object(&itemArchive);
        auto* item = dynamic_cast<YListItem*>(object);
        // An archived object that is no list item is deleted and passed over, and the walk goes on
        // with the next.
        if (item == nullptr) {
            delete object;
            continue;
        }
        // The flag is taken off before AddItem, which would otherwise select the row itself and
        // send a notice; here the row is selected without one.
        bool selected = item->IsSelected();
        item->Deselect();
        AddItem(item);
        if (selected)
            DoSelect(CountItems() - 1, CountItems() - 1, fType == Y_MULTIPLE_SELECTION_LIST, false);
    }
}

YListView::~YListView()
{
    // The scroll view may be half destroyed already (it deletes its children
    // last): never call into it from here.
    fScrollView = nullptr;
    delete fSelectionMessage;
}

status_t YListView::Archive(YMessage* into, bool deep) const
{
    status_t status = YView::Archive(into, deep);
    if (status != Y_OK)
        return status;
    into->AddInt32("_lv_type", fType);
    if (Message() != nullptr)
        into->AddMessage("_msg", Message());
    if (fSelectionMessage != nullptr)
        into->AddMessage("_2nd_msg", fSelectionMessage);
    if (deep) {
        for (YListItem* item : fItems) {
            YMessage archive;
            if (item->Archive(&archive, true) == Y_OK)
                into->AddMessage("_l_items", &archive);
        }
    }
    return Y_OK;
}

YArchivable* YListView::Instantiate(YMessage* from)
{
    if (!validate_instantiation(from, "YListView"))
        return nullptr;
    return new YListView(from);
}

// ---- rows

void YListView::RebuildTops(int32 from)
{
    // The entry at the starting row must be right already, as the sum goes on from there. Each row
    // takes its height plus 1: heights 14, 14 and 20 give the tops 0, 15 and 30 and the total 51.
    int32 count = CountItems();
    from = std::clamp(from, 0, count);
    fTops.resize(count + 1);
    float top = from > 0 ? fTops[from] : 0;
    for (int32 i = from; i < count; i++) {
        fTops[i] = top;
        top += fItems[i]->Height() + 1;
    }
    fTops[count] = top;
}

// The index is the first row that moved or changed; rows above it keep their place, so for a later
// row only the area from its top downwards is drawn again. The sums are rebuilt first because both
// the scroll bars and that area come from them.
void YListView::ItemsChanged(int32 index, bool heightsChanged)
{
    if (heightsChanged)
        RebuildTops(index);
    UpdateScrollBars();
    if (index <= 0) {
        Invalidate();
        return;
    }
    YRect bounds = Bounds();
    float top = index < CountItems() ? fTops[index] : fTops[CountItems()];
    if (top <= bounds.bottom)
        Invalidate(YRect(bounds.left, std::max(top, bounds.top), bounds.right, bounds.bottom));
}

void YListView::UpdateScrollBars()
{
    YScrollBar* bar = ScrollBar(Y_VERTICAL);
    if (bar != nullptr) {
        // Bounds count both edge pixels, hence the + 1. With 200 visible of a total of 1000 the
        // range is 0 to 800 and the proportion 0.2; with a step of 20 the large step is 180, so a
        // page keeps one row in view.
        float visible = Bounds().Height() + 1;
        float total = fTops.back();
        float range = std::max(0.0f, total - visible);
        bar->SetRange(0, range);
        bar->SetProportion(total > 0 ? std::min(1.0f, visible / total) : 1.0f);
        float step = !fItems.empty() ? fItems[0]->Height() + 1 : 20;
        bar->SetSteps(step, std::max(step, visible - step));
    }
    YScrollBar* horizontal = ScrollBar(Y_HORIZONTAL);
    if (horizontal != nullptr) {
        float width = 0;
        // Only the rows shown say how wide the list wants to be; a full
        // walk would cost a million rows on every change.
        int32 first = IndexOf(YPoint(0, Bounds().top));
        int32 last = IndexOf(YPoint(0, Bounds().bottom));
        if (first >= 0) {
            if (last < 0)
                last = CountItems() - 1;
            for (int32 i = first; i <= last; i++)
                width = std::max(width, fItems[i]->Width());
        }
        float visible = Bounds().Width() + 1;
        horizontal->SetRange(0, std::max(0.0f, width - visible));
        horizontal->SetProportion(width > 0 ? std::min(1.0f, visible / width) : 1.0f);
        horizontal->SetSteps(10, std::max(10.0f, visible - 10));
    }
}

bool YListView::AddItem(YListItem* item)
{
    return AddItem(item, CountItems());
}

// The item is measured before it goes in, as the sums need its height. Its selected flag is taken
// off and set again through DoSelect, so that the count and the hints learn of it. False means
// nothing was added.
bool YListView::AddItem(YListItem* item, int32 index)
{
    if (item == nullptr || index < 0 || index > CountItems())
        return false;
    YFont font;
    GetFont(&font);
    item->Update(this, &font);
    bool selected = item->IsSelected();
    item->Deselect();
    fItems.insert(fItems.begin() + index, item);
    // Selection hints past the insertion move with their rows.
    if (fFirstSelected >= index)
        fFirstSelected++;
    if (fLastSelected >= index)
        fLastSelected++;
    if (fAnchor >= index)
        fAnchor++;
    if (index == CountItems() - 1) {
        // Appending: one more running sum.
        fTops.push_back(fTops.back() + item->Height() + 1);
        UpdateScrollBars();
        YRect bounds = Bounds();
        if (fTops[index] <= bounds.bottom)
            Invalidate(YRect(bounds.left, fTops[index], bounds.right, bounds.bottom));
    } else {
        ItemsChanged(index);
    }
    if (selected)
        DoSelect(index, index, fType == Y_MULTIPLE_SELECTION_LIST, true);
    return true;
}

bool YListView::AddList(YList* items)
{
    return items != nullptr && AddList(items, CountItems());
}

// Entries must be list items, since the cast is not checked; null entries are passed over. Unlike
// AddItem, this drops the selected flag of the items added. The tops are rebuilt once for the
// whole batch.
bool YListView::AddList(YList* items, int32 index)
{
    if (items == nullptr || index < 0 || index > CountItems())
        return false;
    YFont font;
    GetFont(&font);
    std::vector<YListItem*> added;
    for (int32 i = 0; i < items->CountItems(); i++) {
        auto* item = static_cast<YListItem*>(items->ItemAt(i));
        if (item == nullptr)
            continue;
        item->Update(this, &font);
        item->Deselect();
        added.push_back(item);
    }
    fItems.insert(fItems.begin() + index, added.begin(), added.end());
    int32 shift = static_cast<int32>(added.size());
    if (fFirstSelected >= index)
        fFirstSelected += shift;
    if (fLastSelected >= index)
        fLastSelected += shift;
    if (fAnchor >= index)
        fAnchor += shift;
    ItemsChanged(index);
    return true;
}

// The item is handed back and not deleted, so it is the caller's to keep or delete.
YListItem* YListView::RemoveItem(int32 index)
{
    if (index < 0 || index >= CountItems())
        return nullptr;
    YListItem* item = fItems[index];
    bool wasSelected = item->IsSelected();
    if (wasSelected) {
        item->Deselect();
        // Must come before the erase: ForgetSelected looks for the next selected row by the old
        // indices, and the hints are shifted afterwards.
        ForgetSelected(index);
    }
    fItems.erase(fItems.begin() + index);
    if (fFirstSelected > index)
        fFirstSelected--;
    if (fLastSelected > index)
        fLastSelected--;
    if (fAnchor == index)
        fAnchor = -1;
    else if (fAnchor > index)
        fAnchor--;
    if (fLastKey >= CountItems())
        fLastKey = CountItems() - 1;
    ItemsChanged(index);
    // The notice waits until rows, hints and sums agree again, since the hook may query the list.
    if (wasSelected)
        SelectionNotice();
    return item;
}

bool YListView::RemoveItem(YListItem* item)
{
    int32 index = IndexOf(item);
    return index >= 0 && RemoveItem(index) != nullptr;
}

bool YListView::RemoveItems(int32 index, int32 count)
{
    if (index < 0 || count < 0 || index >= CountItems())
        return false;
    count = std::min(count, CountItems() - index);
    bool changed = false;
    for (int32 i = index; i < index + count; i++) {
        if (fItems[i]->IsSelected()) {
            fItems[i]->Deselect();
            fSelectedCount--;
            changed = true;
        }
    }
    fItems.erase(fItems.begin() + index, fItems.begin() + index + count);
    // Any surviving selection can lie on either side of the gap, so both hints are found again by
    // a full walk; with none left they stay at -1.
    fFirstSelected = fLastSelected = -1;
    if (fSelectedCount > 0) {
        for (int32 i = 0; i < CountItems(); i++) {
            if (fItems[i]->IsSelected()) {
                if (fFirstSelected < 0)
                    fFirstSelected = i;
                fLastSelected = i;
            }
        }
    }
    fAnchor = -1;
    fLastKey = std::min(fLastKey, CountItems() - 1);
    ItemsChanged(index);
    if (changed)
        SelectionNotice();
    return true;
}

bool YListView::ReplaceItem(int32 index, YListItem* item)
{
    if (item == nullptr || index < 0 || index >= CountItems())
        return false;
    YFont font;
    GetFont(&font);
    item->Update(this, &font);
    // The new item takes over the selected state of the old one, so the count and hints hold
    // without a change. The old item is neither deleted nor returned.
    bool selected = fItems[index]->IsSelected();
    fItems[index]->Deselect();
    if (selected)
        item->Select();
    else
        item->Deselect();
    fItems[index] = item;
    ItemsChanged(index);
    return true;
}

bool YListView::MoveItem(int32 from, int32 to)
{
    if (from < 0 || to < 0 || from >= CountItems() || to >= CountItems())
        return false;
    if (from == to)
        return true;
    // The second index is where the row ends up: in a, b, c, d, moving 1 to 3 takes out b and puts
    // it back at 3, giving a, c, d, b.
    YListItem* item = fItems[from];
    fItems.erase(fItems.begin() + from);
    fItems.insert(fItems.begin() + to, item);
    // Recompute the selection hints within the moved span.
    if (fSelectedCount > 0) {
        fFirstSelected = fLastSelected = -1;
        for (int32 i = 0; i < CountItems(); i++) {
            if (fItems[i]->IsSelected()) {
                if (fFirstSelected < 0)
                    fFirstSelected = i;
                fLastSelected = i;
            }
        }
    }
    ItemsChanged(std::min(from, to));
    return true;
}

bool YListView::SwapItems(int32 a, int32 b)
{
    if (a < 0 || b < 0 || a >= CountItems() || b >= CountItems())
        return false;
    if (a == b)
        return true;
    std::swap(fItems[a], fItems[b]);
    if (fSelectedCount > 0 && (fItems[a]->IsSelected() || fItems[b]->IsSelected())) {
        fFirstSelected = fLastSelected = -1;
        for (int32 i = 0; i < CountItems(); i++) {
            if (fItems[i]->IsSelected()) {
                if (fFirstSelected < 0)
                    fFirstSelected = i;
                fLastSelected = i;
            }
        }
    }
    ItemsChanged(std::min(a, b));
    return true;
}

void YListView::MakeEmpty()
{
    bool hadSelection = fSelectedCount > 0;
    for (YListItem* item : fItems)
        item->Deselect();
    fItems.clear();
    // The sums are reset here, so ItemsChanged is told below not to rebuild them. The items are
    // dropped and not deleted.
    fTops.assign(1, 0);
    fSelectedCount = 0;
    fFirstSelected = fLastSelected = fAnchor = fLastKey = -1;
    ScrollTo(YPoint(Bounds().left, 0));
    ItemsChanged(0, false);
    if (hadSelection)
        SelectionNotice();
}

YListItem* YListView::ItemAt(int32 index) const
{
    return index >= 0 && index < CountItems() ? fItems[index] : nullptr;
}

int32 YListView::IndexOf(const YListItem* item) const
{
    if (item == nullptr)
        return -1;
    auto it = std::find(fItems.begin(), fItems.end(), item);
    return it == fItems.end() ? -1 : static_cast<int32>(it - fItems.begin());
}

int32 YListView::IndexOf(YPoint point) const
{
    // Only y matters. With the tops 0, 15 and 30 and the total 51, y = 15 finds 30 as the first
    // greater top, at index 2, and so gives row 1; y = 51 is past the end and gives -1.
    if (fItems.empty() || point.y < 0 || point.y >= fTops.back())
        return -1;
    // The last row whose top is at or above the point.
    auto it = std::upper_bound(fTops.begin(), fTops.end() - 1, point.y);
    return static_cast<int32>(it - fTops.begin()) - 1;
}

void YListView::DoForEach(bool (*func)(YListItem* item))
{
    // Walks a copy of the pointers, so the callback may add or remove rows without upsetting the
    // loop. It must not delete an item still to come, as the copy would hand it over anyway.
    // Returning true stops the walk.
    for (YListItem* item : std::vector<YListItem*>(fItems)) {
        if (func(item))
            break;
    }
}

void YListView::DoForEach(bool (*func)(YListItem* item, void* arg), void* arg)
{
    for (YListItem* item : std::vector<YListItem*>(fItems)) {
        if (func(item, arg))
            break;
    }
}

YRect YListView::ItemFrame(int32 index) const
{
    if (index < 0 || index >= CountItems())
        return YRect();
    YRect bounds = Bounds();
    // The bottom is one less than the next top: a row of height 14 at the top of the list runs
    // from 0 to 14, and the next begins at 15.
    return YRect(bounds.left, fTops[index], bounds.right, fTops[index + 1] - 1);
}

void YListView::InvalidateItem(int32 index)
{
    YRect frame = ItemFrame(index);
    if (frame.IsValid())
        Invalidate(frame);
}

void YListView::UpdateItems()
{
    YFont font;
    GetFont(&font);
    for (YListItem* item : fItems)
        item->Update(this, &font);
    ItemsChanged(0);
}

void YListView::SetFont(const YFont* font, uint32 mask)
{
    // The base class has to take the font first, since UpdateItems reads it back with GetFont.
    YView::SetFont(font, mask);
    UpdateItems();
}

// ---- drawing

void YListView::Draw(YRect update)
{
    int32 first = IndexOf(YPoint(0, std::max(0.0f, update.top)));
    if (first < 0)
        return;
    int32 count = CountItems();
    for (int32 i = first; i < count && fTops[i] <= update.bottom; i++) {
        YRect frame = ItemFrame(i);
        PushState();
        fItems[i]->DrawItem(this, frame, false);
        PopState();
    }
    // The row the keys move from, shown while focused in a multiple list.
    if (IsFocus() && Window() != nullptr && Window()->IsActive() && fType == Y_MULTIPLE_SELECTION_LIST
        && fLastKey >= 0 && fLastKey < count) {
        yeb::look::DrawFocusFrame(this, ItemFrame(fLastKey));
    }
}

void YListView::AttachedToWindow()
{
    if (Parent() != nullptr && ViewColor() == Y_TRANSPARENT_32_BIT)
        SetViewColor(Parent()->ViewColor());
    if (!HasTarget() && Window() != nullptr)
        SetTarget(Window());
    UpdateItems();
}

void YListView::FrameResized(float, float)
{
    UpdateScrollBars();
}

void YListView::TargetedByScrollView(YScrollView* scrollView)
{
    fScrollView = scrollView;
    UpdateScrollBars();
}

void YListView::ScrollTo(YPoint where)
{
    YView::ScrollTo(where);
}

void YListView::GetPreferredSize(float* width, float* height)
{
    float widest = 0;
    for (YListItem* item : fItems)
        widest = std::max(widest, item->Width());
    if (width != nullptr)
        *width = std::max(widest, Bounds().Width());
    if (height != nullptr)
        *height = std::max(0.0f, fTops.back() - 1);
}

void YListView::MakeFocus(bool focus)
{
    if (focus == IsFocus())
        return;
    YView::MakeFocus(focus);
    // IsFocus is asked again because the base class may not have granted the focus.
    if (fScrollView != nullptr)
        fScrollView->SetBorderHighlighted(focus && IsFocus());
    if (fLastKey >= 0)
        InvalidateItem(fLastKey);
}

void YListView::WindowActivated(bool)
{
    if (IsFocus() && fLastKey >= 0)
        InvalidateItem(fLastKey);
}

// ---- selection

void YListView::SetListType(list_view_type type)
{
    if (type != Y_MULTIPLE_SELECTION_LIST)
        type = Y_SINGLE_SELECTION_LIST;
    if (type == fType)
        return;
    fType = type;
    if (type == Y_SINGLE_SELECTION_LIST && fSelectedCount > 1)
        Select(fFirstSelected);
}

// Call it after the item's flag is off but while the row is still in fItems. With rows 2, 5 and 9
// selected, dropping 2 walks past 3 and 4 and makes 5 the first; dropping 5 instead changes only
// the count, as the hints are the ends of the range.
void YListView::ForgetSelected(int32 index)
{
    fSelectedCount--;
    if (fSelectedCount <= 0) {
        fSelectedCount = 0;
        fFirstSelected = fLastSelected = -1;
        return;
    }
    if (index == fFirstSelected) {
        int32 i = index + 1;
        while (i <= fLastSelected && !fItems[i]->IsSelected())
            i++;
        fFirstSelected = i;
    }
    if (index == fLastSelected) {
        int32 i = index - 1;
        while (i >= fFirstSelected && !fItems[i]->IsSelected())
            i--;
        fLastSelected = i;
    }
}

// Selects from .. to; without extend the rest is deselected first. True
// when anything changed.
bool YListView::DoSelect(int32 from, int32 to, bool extend, bool notify)
{
    int32 count = CountItems();
    if (from > to)
        std::swap(from, to);
    // A range that leaves the list is refused whole and not cut to fit.
    if (from < 0 || to >= count)
        return false;
    // A single list takes one row, the higher end of the range after the swap above, and does not
    // extend.
    if (fType == Y_SINGLE_SELECTION_LIST) {
        from = to;
        extend = false;
    }
    bool changed = false;
    // Clears the rows outside the range and then counts again those inside it. With 2 to 4
    // selected and a new range of 4 to 6, rows 2 and 3 go off, the recount finds row 4 and the
    // loop below adds 5 and 6, leaving a count of 3 with the hints at 4 and 6.
    if (!extend && fSelectedCount > 0) {
        for (int32 i = fFirstSelected; i <= fLastSelected; i++) {
            if ((i < from || i > to) && fItems[i]->IsSelected()) {
                fItems[i]->Deselect();
                InvalidateItem(i);
                changed = true;
            }
        }
        fSelectedCount = 0;
        fFirstSelected = fLastSelected = -1;
        for (int32 i = from; i <= to; i++) {
            if (fItems[i]->IsSelected()) {
                fSelectedCount++;
                if (fFirstSelected < 0)
                    fFirstSelected = i;
                fLastSelected = i;
            }
        }
    }
    for (int32 i = from; i <= to; i++) {
        YListItem* item = fItems[i];
        // Disabled rows are passed over. Picking one without extend can therefore clear the other
        // rows and leave nothing selected.
        if (item->IsSelected() || !item->IsEnabled())
            continue;
        item->Select();
        fSelectedCount++;
        if (fFirstSelected < 0 || i < fFirstSelected)
            fFirstSelected = i;
        if (i > fLastSelected)
            fLastSelected = i;
        InvalidateItem(i);
        changed = true;
    }
    if (changed && notify)
        SelectionNotice();
    return changed;
}

void YListView::SelectionNotice()
{
    // The hook runs before the message goes out, and the message is the selection one, not the one
    // that a double click sends.
    SelectionChanged();
    if (fSelectionMessage != nullptr)
        YInvoker::Invoke(fSelectionMessage);
}

// The row the keys move from changes: its outline leaves the old row.
void YListView::SetKeyRow(int32 index)
{
    if (index == fLastKey)
        return;
    if (fLastKey >= 0 && fLastKey < CountItems())
        InvalidateItem(fLastKey);
    fLastKey = index;
    if (index >= 0 && index < CountItems())
        InvalidateItem(index);
}

void YListView::Select(int32 index, bool extend)
{
    if (index < 0) {
        DeselectAll();
        return;
    }
    fAnchor = index;
    SetKeyRow(index);
    DoSelect(index, index, extend, true);
}

void YListView::Select(int32 from, int32 to, bool extend)
{
    fAnchor = from;
    SetKeyRow(to);
    DoSelect(from, to, extend, true);
}

bool YListView::IsItemSelected(int32 index) const
{
    YListItem* item = ItemAt(index);
    return item != nullptr && item->IsSelected();
}

int32 YListView::CurrentSelection(int32 index) const
{
    if (index < 0 || index >= fSelectedCount)
        return -1;
    // The first is known at once; any other index costs a walk from the first selected row. With
    // 2, 5 and 9 selected, 1 gives 5 and 3 gives -1.
    if (index == 0)
        return fFirstSelected;
    int32 seen = 0;
    for (int32 i = fFirstSelected; i <= fLastSelected; i++) {
        if (fItems[i]->IsSelected() && seen++ == index)
            return i;
    }
    return -1;
}

void YListView::Deselect(int32 index)
{
    YListItem* item = ItemAt(index);
    if (item == nullptr || !item->IsSelected())
        return;
    item->Deselect();
    ForgetSelected(index);
    InvalidateItem(index);
    SelectionNotice();
}

void YListView::DeselectAll()
{
    if (fSelectedCount == 0)
        return;
    for (int32 i = fFirstSelected; i <= fLastSelected; i++) {
        if (fItems[i]->IsSelected()) {
            fItems[i]->Deselect();
            InvalidateItem(i);
        }
    }
    fSelectedCount = 0;
    fFirstSelected = fLastSelected = -1;
    SelectionNotice();
}

void YListView::DeselectExcept(int32 exceptFrom, int32 exceptTo)
{
    if (fSelectedCount == 0)
        return;
    if (exceptFrom > exceptTo)
        std::swap(exceptFrom, exceptTo);
    bool changed = false;
    // ForgetSelected moves both hints while the loop runs, so the end is read afresh on each
    // round; when no selected row remains, fLastSelected is -1 and the loop ends.
    for (int32 i = fFirstSelected; i <= fLastSelected && i < CountItems(); i++) {
        if ((i < exceptFrom || i > exceptTo) && fItems[i]->IsSelected()) {
            fItems[i]->Deselect();
            ForgetSelected(i);
            InvalidateItem(i);
            changed = true;
        }
    }
    if (changed)
        SelectionNotice();
}

void YListView::SelectionChanged() {}

void YListView::ScrollToItem(int32 index)
{
    YRect frame = ItemFrame(index);
    if (!frame.IsValid())
        return;
    YRect bounds = Bounds();
    // Scrolls as little as will do: a row above goes to the top edge, one below to the bottom
    // edge. A row from 300 to 314 in a view of height 100 scrolls to 214, which shows 214 to 314.
    if (frame.top < bounds.top)
        ScrollTo(YPoint(bounds.left, frame.top));
    else if (frame.bottom > bounds.bottom)
        ScrollTo(YPoint(bounds.left, std::max(0.0f, frame.bottom - bounds.Height())));
}

void YListView::ScrollToSelection()
{
    if (fFirstSelected >= 0)
        ScrollToItem(fFirstSelected);
}

void YListView::SetSelectionMessage(YMessage* message)
{
    if (message == fSelectionMessage)
        return;
    delete fSelectionMessage;
    fSelectionMessage = message;
}

uint32 YListView::SelectionCommand() const
{
    return fSelectionMessage != nullptr ? fSelectionMessage->what : 0;
}

void YListView::AddInvokeFields(YMessage* copy)
{
    YInvoker::AddInvokeFields(copy);
    if (fSelectedCount == 0)
        return;
    for (int32 i = fFirstSelected; i <= fLastSelected; i++) {
        if (fItems[i]->IsSelected())
            copy->AddInt32("index", i);
    }
}

status_t YListView::Invoke(YMessage* message)
{
    return YInvoker::Invoke(message);
}

// ---- input

bool YListView::InitiateDrag(YPoint, int32, bool)
{
    // A subclass that starts a drag returns true, and MouseMoved then stops tracking the
    // selection.
    return false;
}

void YListView::MouseDown(YPoint where)
{
    YMessage* current = Window() != nullptr ? Window()->CurrentMessage() : nullptr;
    int32 clicks = 1, modifierKeys = 0;
    if (current != nullptr) {
        current->FindInt32("clicks", &clicks);
        current->FindInt32("modifiers", &modifierKeys);
    }
    if (!IsFocus() && (Flags() & Y_NAVIGABLE))
        MakeFocus(true);
    int32 index = IndexOf(where);
    if (index < 0)
        return;
    // A second click on the row just clicked invokes it; the server counts
    // on while the clicks come quickly, and a third or later click of the
    // same burst is a single click.
    if (clicks == 2 && index == fLastClickIndex) {
        if (!IsItemSelected(index))
            Select(index);
        Invoke();
        // Forgets the row, so it needs a fresh first click before it can be invoked by a double
        // click again.
        fLastClickIndex = -1;
        return;
    }
    fLastClickIndex = index;
    fPressPoint = where;
    // Noted before the press changes anything, because MouseMoved offers a drag only when the row
    // was selected already.
    fPressedSelected = IsItemSelected(index);
    bool multiple = fType == Y_MULTIPLE_SELECTION_LIST;
    // Shift selects from the anchor to the row and leaves the anchor alone, so further Shift
    // clicks pivot on the same row. Without an anchor the press is treated by the branches below.
    if (multiple && (modifierKeys & Y_SHIFT_KEY) && fAnchor >= 0) {
        SetKeyRow(index);
        DoSelect(fAnchor, index, false, true);
    } else if (multiple && (modifierKeys & Y_COMMAND_KEY)) {
        fAnchor = index;
        SetKeyRow(index);
        if (IsItemSelected(index))
            Deselect(index);
        else
            DoSelect(index, index, true, true);
    } else if (!fPressedSelected) {
        Select(index);
    } else {
        // A press on a selected row leaves the selection whole, so that several rows can be
        // dragged.
        fAnchor = index;
        SetKeyRow(index);
    }
    fTracking = true;
    fTrackStart = index;
    // Kept relative to the visible corner and not to the list, so a tick can work out the row
    // under a resting pointer after the view has scrolled.
    fTrackPoint = where - Bounds().LeftTop();
    SetMouseEventMask(Y_POINTER_EVENTS);
    if (Window() != nullptr) {
        YMessage tick(kTrackScroll);
        fTrackScroller = std::make_unique<YMessageRunner>(YMessenger(this, Window()), &tick, kTrackScrollInterval);
    }
}

void YListView::Track(YPoint where)
{
    int32 index = IndexOf(where);
    // Outside the rows the nearest end is used: above the list row 0, below it the last.
    if (index < 0)
        index = where.y < 0 ? 0 : CountItems() - 1;
    if (index < 0)
        return;
    if (fType == Y_MULTIPLE_SELECTION_LIST) {
        SetKeyRow(index);
        DoSelect(fTrackStart, index, false, true);
    } else if (!IsItemSelected(index)) {
        Select(index);
    }
    // Bringing the row fully into view is what scrolls the list: a pointer resting past the edge
    // then lies over a row further on at the next tick.
    ScrollToItem(index);
}

void YListView::MouseMoved(YPoint where, uint32, const YMessage*)
{
    if (!fTracking)
        return;
    fTrackPoint = where - Bounds().LeftTop();
    if (fPressedSelected && InitiateDrag(fPressPoint, fTrackStart, true)) {
        fTracking = false;
        fTrackScroller.reset();
        return;
    }
    int32 index = IndexOf(where);
    if (index == fTrackStart && Bounds().Contains(where))
        return;
    Track(where);
}

void YListView::MouseUp(YPoint)
{
    fTracking = false;
    fTrackScroller.reset();
}

void YListView::KeySelect(int32 index, bool extend)
{
    int32 count = CountItems();
    if (count == 0)
        return;
    // KeyDown may pass an index one past either end; clamping makes Up on row 0 stay there.
    index = std::clamp(index, 0, count - 1);
    if (extend && fType == Y_MULTIPLE_SELECTION_LIST) {
        // The anchor can be gone, for example when its row was removed, so the range starts at the
        // row the keys were on, or else at the new one.
        if (fAnchor < 0)
            fAnchor = fLastKey >= 0 ? fLastKey : index;
        int32 old = fLastKey;
        SetKeyRow(index);
        DoSelect(fAnchor, index, false, true);
        if (old >= 0)
            InvalidateItem(old);
    } else {
        int32 old = fLastKey;
        Select(index);
        if (old >= 0)
            InvalidateItem(old);
    }
    ScrollToItem(index);
}

void YListView::KeyDown(const char* bytes, int32 numBytes)
{
    YMessage* current = Window() != nullptr ? Window()->CurrentMessage() : nullptr;
    int32 modifierKeys = 0;
    if (current != nullptr)
        current->FindInt32("modifiers", &modifierKeys);
    bool shift = (modifierKeys & Y_SHIFT_KEY) != 0;
    int32 count = CountItems();
    // Keys start from the key row, or else from the first selected row. With neither, the value is
    // -1, and Up begins at the last row and Down at the first.
    int32 at = fLastKey >= 0 ? fLastKey : fFirstSelected;
    float page = Bounds().Height();
    if (numBytes == 1) {
        switch (bytes[0]) {
            case Y_UP_ARROW:
                KeySelect(at < 0 ? count - 1 : at - 1, shift);
                return;
            case Y_DOWN_ARROW:
                KeySelect(at < 0 ? 0 : at + 1, shift);
                return;
            case Y_HOME:
                KeySelect(0, shift);
                return;
            case Y_END:
                KeySelect(count - 1, shift);
                return;
            case Y_PAGE_UP: {
                YRect frame = ItemFrame(std::max(at, 0));
                // Goes to the row one view height higher: from a top of 300 with a page of 200,
                // the row at 100. A target above the start is held at 0, which is the first row.
                int32 index = IndexOf(YPoint(0, std::max(0.0f, frame.top - page)));
                KeySelect(index < 0 ? 0 : index, shift);
                return;
            }
            case Y_PAGE_DOWN: {
                YRect frame = ItemFrame(std::max(at, 0));
                int32 index = IndexOf(YPoint(0, frame.top + page));
                KeySelect(index < 0 ? count - 1 : index, shift);
                return;
            }
            case Y_ENTER:
            case Y_SPACE:
                if (fSelectedCount > 0)
                    Invoke();
                return;
            default:
                break;
        }
    }
    YView::KeyDown(bytes, numBytes);
}

void YListView::MessageReceived(YMessage* message)
{
    if (message->what == Y_SELECT_ALL && fType == Y_MULTIPLE_SELECTION_LIST) {
        Select(0, CountItems() - 1, false);
        return;
    }
    if (message->what == kTrackScroll) {
        // A pointer resting past an edge while it drags a selection scrolls
        // the list on and takes the selection with it.
        YPoint where = fTrackPoint + Bounds().LeftTop();
        // A tick can still arrive after the tracking has ended, so the flag is checked and the
        // runner dropped.
        if (!fTracking || Window() == nullptr)
            fTrackScroller.reset();
        else if (!Bounds().Contains(where))
            Track(where);
        return;
    }
    YView::MessageReceived(message);
}
