/*
 * Shows an outline as a list by keeping two lists: fFull holds the items of the outline in order,
 * and the inherited YListView holds those that no collapsed item hides. No tree is stored; an
 * item's subitems are the run of deeper items right after it. Edits change fFull, refresh the
 * latch flags with NoteSubitems where neighbours may have changed, and then bring the shown list
 * into line, either row by row or through RebuildVisible. Full and shown indices differ once
 * something is collapsed, so the code goes from one to the other through the item pointer. Drawing
 * and input work on shown indices.
 */
#include "OutlineListView.h"

#include "ControlLook.h"
#include "ListItem.h"
#include "Window.h"
#include "YList.h"
#include "YMessage.h"

#include <algorithm>
#include <cmath>

namespace {
// Width that one outline level adds. LatchRect and Draw both use it, so a latch and its item's
// content move right together.
constexpr float kIndent = 12;
}   // namespace

YOutlineListView::YOutlineListView(YRect frame, const char* name, list_view_type type,
    uint32 resizingMode, uint32 flags)
    : YListView(frame, name, type, resizingMode, flags)
{
}

YOutlineListView::YOutlineListView(YMessage* archive)
    : YListView(archive)
{
    // The plain list of the archive is only what was shown: the full list
    // is what counts.
    YListView::MakeEmpty();
    YMessage itemArchive;
    for (int32 i = 0; archive != nullptr && archive->FindMessage("_l_full_items", i, &itemArchive) == Y_OK;
         i++) {
        YArchivable* object = instantiate_object(&itemArchive);
        auto* item = dynamic_cast<YListItem*>(object);
        // An archive that yields some other class, or nothing at all, is skipped without ending
        // the load; deleting null does no harm.
        if (item == nullptr) {
            delete object;
            continue;
        }
        item->Deselect();
        // A level deeper than one below the item before cannot be shown as
        // an outline: it is taken as one below.
        uint32 maxLevel = fFull.empty() ? 0 : fFull.back()->OutlineLevel() + 1;
        // A first item archived at level 2 becomes level 0; an item at level 5 after one at level
        // 1 becomes level 2.
        if (item->fLevel > maxLevel)
            item->fLevel = maxLevel;
        fFull.push_back(item);
    }
    // Latch flags look at the following item, so they are worked out only once the items are all
    // in place.
    NoteSubitems(0, FullListCountItems());
    RebuildVisible();
}

YOutlineListView::~YOutlineListView() = default;

status_t YOutlineListView::Archive(YMessage* into, bool deep) const
{
    // The base is archived shallow because the items are written below from the full list, hidden
    // ones included. An item that fails to archive is left out and the others still go in.
    status_t status = YListView::Archive(into, false);
    if (status != Y_OK)
        return status;
    if (deep) {
        for (YListItem* item : fFull) {
            YMessage archive;
            if (item->Archive(&archive, true) == Y_OK)
                into->AddMessage("_l_full_items", &archive);
        }
    }
    return Y_OK;
}

YArchivable* YOutlineListView::Instantiate(YMessage* from)
{
    if (!validate_instantiation(from, "YOutlineListView"))
        return nullptr;
    return new YOutlineListView(from);
}

// ---- the full list

int32 YOutlineListView::EndOfSubtree(int32 fullIndex) const
{
    // Gives the index just past the last item under this one. With levels 0, 1, 2, 1, 0 the
    // subtree of index 0 ends at 4 and that of index 1 at 3. An index out of range gives the item
    // count.
    int32 count = FullListCountItems();
    if (fullIndex < 0 || fullIndex >= count)
        return count;
    uint32 level = fFull[fullIndex]->OutlineLevel();
    int32 i = fullIndex + 1;
    while (i < count && fFull[i]->OutlineLevel() > level)
        i++;
    return i;
}

// Call this after fFull has changed in [from, to). The range is widened by one at each end because
// a flag depends on the next item: an insertion or removal can give the item before it a latch or
// take it away. After a removal both arguments are the index of the gap.
void YOutlineListView::NoteSubitems(int32 from, int32 to)
{
    int32 count = FullListCountItems();
    from = std::max(0, from - 1);
    to = std::min(count, to + 1);
    for (int32 i = from; i < to; i++)
        fFull[i]->fHasSubitems = i + 1 < count && fFull[i + 1]->OutlineLevel() > fFull[i]->OutlineLevel();
}

bool YOutlineListView::ShownInFull(int32 fullIndex) const
{
    // Walk up through the superitems: all must be expanded.
    uint32 level = fFull[fullIndex]->OutlineLevel();
    // Only an item shallower than the last superitem found is the next superitem; siblings and
    // their subitems are passed over. With levels 0, 1, 1, 2, the walk from index 3 tests index 2,
    // skips 1 and tests 0.
    for (int32 i = fullIndex - 1; i >= 0 && level > 0; i--) {
        if (fFull[i]->OutlineLevel() < level) {
            if (!fFull[i]->IsExpanded())
                return false;
            level = fFull[i]->OutlineLevel();
        }
    }
    return true;
}

void YOutlineListView::RebuildVisible()
{
    // Keep the selection of what stays shown.
    std::vector<YListItem*> selected;
    // The selection is kept as item pointers, since the indices change when the list is filled
    // again.
    for (int32 i = 0; CurrentSelection(i) >= 0; i++)
        selected.push_back(ItemAt(CurrentSelection(i)));
    YList shown(static_cast<int32>(fFull.size()) + 1);
    // A collapsed item is itself shown, but the walk jumps over its whole subtree, even over items
    // in there that are expanded.
    for (size_t i = 0; i < fFull.size();) {
        shown.AddItem(fFull[i]);
        if (!fFull[i]->IsExpanded())
            i = static_cast<size_t>(EndOfSubtree(static_cast<int32>(i)));
        else
            i++;
    }
    // Hidden items are deselected too; otherwise one that drops out of view would keep its
    // selected mark and bring it back when shown again.
    for (YListItem* item : fFull)
        item->Deselect();
    YListView::MakeEmpty();
    YListView::AddList(&shown, 0);
    for (YListItem* item : selected) {
        int32 index = YListView::IndexOf(item);
        if (index >= 0)
            YListView::Select(index, true);
    }
}

bool YOutlineListView::AddItem(YListItem* item)
{
    return AddItem(item, FullListCountItems());
}

// An index equal to the count appends. The item's own level decides whose subitem it becomes, and
// it is cut to one below the item before it: level 3 after level 0 turns into 1.
bool YOutlineListView::AddItem(YListItem* item, int32 fullListIndex)
{
    if (item == nullptr || fullListIndex < 0 || fullListIndex > FullListCountItems())
        return false;
    uint32 maxLevel = fullListIndex == 0 ? 0 : fFull[fullListIndex - 1]->OutlineLevel() + 1;
    if (item->fLevel > maxLevel)
        item->fLevel = maxLevel;
    fFull.insert(fFull.begin() + fullListIndex, item);
    NoteSubitems(fullListIndex, fullListIndex + 1);
    if (!ShownInFull(fullListIndex)) {
        // Hidden under a collapsed item; only its superitem's latch changes.
        Invalidate();
        return true;
    }
    // Its place among the shown items: after the shown item before it.
    int32 visibleIndex = 0;
    // Items before it may be hidden and are stepped over. For A, a collapsed B and its hidden C, a
    // new level 0 item at full index 3 passes C, finds B at shown index 1 and goes to 2.
    for (int32 i = fullListIndex - 1; i >= 0; i--) {
        int32 shown = YListView::IndexOf(fFull[i]);
        if (shown >= 0) {
            visibleIndex = shown + 1;
            break;
        }
    }
    bool ok = YListView::AddItem(item, visibleIndex);
    // The row above may have just gained its first subitem, and so a latch to draw.
    if (visibleIndex > 0)
        InvalidateItem(visibleIndex - 1);
    return ok;
}

bool YOutlineListView::AddUnder(YListItem* item, YListItem* superitem)
{
    int32 super = FullListIndexOf(superitem);
    if (item == nullptr || super < 0)
        return false;
    // The level is set before inserting at the end of the subtree, which makes the item the last
    // one directly under `superitem`. The limit in AddItem cannot lower it, as the item before it
    // is `superitem` or something deeper.
    item->fLevel = superitem->OutlineLevel() + 1;
    return AddItem(item, EndOfSubtree(super));
}

bool YOutlineListView::AddList(YList* items)
{
    return items != nullptr && AddList(items, FullListCountItems());
}

bool YOutlineListView::AddList(YList* items, int32 fullListIndex)
{
    if (items == nullptr || fullListIndex < 0 || fullListIndex > FullListCountItems())
        return false;
    int32 at = fullListIndex;
    for (int32 i = 0; i < items->CountItems(); i++) {
        auto* item = static_cast<YListItem*>(items->ItemAt(i));
        if (item == nullptr)
            continue;
        // Each level is limited by the item just inserted, so nesting within `items` survives.
        // Null entries are skipped and do not advance `at`.
        uint32 maxLevel = at == 0 ? 0 : fFull[at - 1]->OutlineLevel() + 1;
        if (item->fLevel > maxLevel)
            item->fLevel = maxLevel;
        fFull.insert(fFull.begin() + at, item);
        at++;
    }
    // Flags and shown rows are brought up to date once for the whole batch instead of per item.
    NoteSubitems(fullListIndex, at);
    RebuildVisible();
    return true;
}

YListItem* YOutlineListView::RemoveItem(int32 fullListIndex)
{
    if (fullListIndex < 0 || fullListIndex >= FullListCountItems())
        return nullptr;
    YListItem* item = fFull[fullListIndex];
    // The subitems leave together with the item, though only the item is returned. Shown rows are
    // taken out before the erase, while fFull can still name them.
    int32 end = EndOfSubtree(fullListIndex);
    for (int32 i = fullListIndex; i < end; i++) {
        int32 shown = YListView::IndexOf(fFull[i]);
        if (shown >= 0)
            YListView::RemoveItem(shown);
    }
    fFull.erase(fFull.begin() + fullListIndex, fFull.begin() + end);
    NoteSubitems(fullListIndex, fullListIndex);
    Invalidate();
    return item;
}

bool YOutlineListView::RemoveItem(YListItem* item)
{
    int32 index = FullListIndexOf(item);
    return index >= 0 && RemoveItem(index) != nullptr;
}

bool YOutlineListView::RemoveItems(int32 fullListIndex, int32 count)
{
    if (fullListIndex < 0 || count < 0 || fullListIndex >= FullListCountItems())
        return false;
    int32 end = std::min(FullListCountItems(), fullListIndex + count);
    end = std::max(end, EndOfSubtree(end - 1));
    // RebuildVisible clears the selected mark only on items still in fFull, so the departing ones
    // are cleared here first.
    for (int32 i = fullListIndex; i < end; i++)
        fFull[i]->Deselect();
    fFull.erase(fFull.begin() + fullListIndex, fFull.begin() + end);
    NoteSubitems(fullListIndex, fullListIndex);
    RebuildVisible();
    return true;
}

void YOutlineListView::MakeEmpty()
{
    // fFull holds plain pointers, so clearing it deletes no item.
    fFull.clear();
    YListView::MakeEmpty();
}

YListItem* YOutlineListView::FullListItemAt(int32 index) const
{
    return index >= 0 && index < FullListCountItems() ? fFull[index] : nullptr;
}

int32 YOutlineListView::FullListIndexOf(const YListItem* item) const
{
    if (item == nullptr)
        return -1;
    auto it = std::find(fFull.begin(), fFull.end(), item);
    return it == fFull.end() ? -1 : static_cast<int32>(it - fFull.begin());
}

int32 YOutlineListView::FullListIndexOf(YPoint point) const
{
    // With a collapsed A that has two subitems, followed by B, the point over B gives shown index
    // 1 but full index 3.
    return FullListIndexOf(ItemAt(IndexOf(point)));
}

int32 YOutlineListView::FullListCurrentSelection(int32 index) const
{
    return FullListIndexOf(ItemAt(CurrentSelection(index)));
}

// ---- expanding

bool YOutlineListView::IsExpanded(int32 fullListIndex) const
{
    YListItem* item = FullListItemAt(fullListIndex);
    return item != nullptr && item->IsExpanded();
}

void YOutlineListView::Expand(YListItem* item)
{
    ExpandOrCollapse(item, true);
}

void YOutlineListView::Collapse(YListItem* item)
{
    ExpandOrCollapse(item, false);
}

void YOutlineListView::ExpandOrCollapse(YListItem* item, bool expand)
{
    int32 full = FullListIndexOf(item);
    // A null or foreign item gives -1, and that is tested before `item` is used.
    if (full < 0 || item->IsExpanded() == expand)
        return;
    item->SetExpanded(expand);
    int32 shown = YListView::IndexOf(item);
    if (shown < 0)
        return;   // under a collapsed item: shows as it is once that opens
    int32 end = EndOfSubtree(full);
    if (expand) {
        YList add;
        // Subitems that are collapsed themselves come back closed: they are added, but what is
        // under them is not.
        for (int32 i = full + 1; i < end;) {
            add.AddItem(fFull[i]);
            i = fFull[i]->IsExpanded() ? i + 1 : EndOfSubtree(i);
        }
        YListView::AddList(&add, shown + 1);
    } else {
        // The shown list is counted, not the full one, because subitems under a nested collapsed
        // item are not in it and must not be counted for removal.
        int32 count = 0;
        while (shown + 1 + count < CountItems()
            && ItemAt(shown + 1 + count)->OutlineLevel() > item->OutlineLevel())
            count++;
        if (count > 0)
            YListView::RemoveItems(shown + 1, count);
    }
    // The latch has turned, so the row is redrawn even when no rows were added or removed.
    InvalidateItem(shown);
}

YListItem* YOutlineListView::Superitem(const YListItem* item) const
{
    int32 index = FullListIndexOf(item);
    if (index < 0)
        return nullptr;
    uint32 level = item->OutlineLevel();
    // The nearest earlier item with a lower level is the superitem. An item at level 0 has none,
    // and the loop does not start.
    for (int32 i = index - 1; i >= 0 && level > 0; i--) {
        if (fFull[i]->OutlineLevel() < level)
            return fFull[i];
    }
    return nullptr;
}

bool YOutlineListView::HasSubitems(const YListItem* item) const
{
    int32 index = FullListIndexOf(item);
    return index >= 0 && index + 1 < FullListCountItems()
        && fFull[index + 1]->OutlineLevel() > item->OutlineLevel();
}

int32 YOutlineListView::CountItemsUnder(YListItem* under, bool oneLevelOnly) const
{
    int32 start = under == nullptr ? -1 : FullListIndexOf(under);
    // An unknown item must stop here, since EndOfSubtree would answer -1 with the whole count. A
    // null `under` means the whole outline, with level 0 as its one level. For levels 0, 1, 2, 1
    // the count under index 0 is 3, or 2 with `oneLevelOnly`.
    if (under != nullptr && start < 0)
        return 0;
    int32 end = under == nullptr ? FullListCountItems() : EndOfSubtree(start);
    uint32 level = under == nullptr ? 0 : under->OutlineLevel() + 1;
    int32 count = 0;
    for (int32 i = start + 1; i < end; i++) {
        if (!oneLevelOnly || fFull[i]->OutlineLevel() == level)
            count++;
    }
    return count;
}

YListItem* YOutlineListView::ItemUnderAt(YListItem* under, bool oneLevelOnly, int32 index) const
{
    int32 start = under == nullptr ? -1 : FullListIndexOf(under);
    if ((under != nullptr && start < 0) || index < 0)
        return nullptr;
    int32 end = under == nullptr ? FullListCountItems() : EndOfSubtree(start);
    uint32 level = under == nullptr ? 0 : under->OutlineLevel() + 1;
    for (int32 i = start + 1; i < end; i++) {
        if (!oneLevelOnly || fFull[i]->OutlineLevel() == level) {
            // `index` runs down only on items that qualify, in the order CountItemsUnder counts
            // them, so valid values are 0 up to that count less one.
            if (index-- == 0)
                return fFull[i];
        }
    }
    return nullptr;
}

// ---- drawing and input

YRect YOutlineListView::LatchRect(YRect frame, int32 level) const
{
    // Height() is bottom less top, so the rows of pixels are one more. A frame at left 0 from top
    // 0 to bottom 17 has 18 rows; at level 1 its latch is 10 wide and spans 14 to 23 across and 4
    // to 13 down.
    float size = std::min(10.0f, frame.Height() + 1);
    float left = frame.left + level * kIndent + 2;
    float top = std::floor(frame.top + (frame.Height() + 1 - size) / 2);
    return YRect(left, top, left + size - 1, top + size - 1);
}

// This changes the high colour and does not restore it, so callers wrap it in PushState and
// PopState.
void YOutlineListView::DrawLatch(YRect itemRect, int32 level, bool collapsed, bool highlighted)
{
    YRect latch = LatchRect(itemRect, level);
    SetHighColor(highlighted ? ui_color(Y_KEYBOARD_NAVIGATION_COLOR) : ui_color(Y_CONTROL_TEXT_COLOR));
    float cx = std::floor((latch.left + latch.right) / 2);
    float cy = std::floor((latch.top + latch.bottom) / 2);
    if (collapsed)   // pointing right
        FillTriangle(YPoint(latch.left + 2, latch.top + 1), YPoint(latch.left + 2, latch.bottom - 1),
            YPoint(latch.right - 1, cy));
    else   // pointing down
        FillTriangle(YPoint(latch.left + 1, latch.top + 2), YPoint(latch.right - 1, latch.top + 2),
            YPoint(cx, latch.bottom - 1));
}

void YOutlineListView::Draw(YRect update)
{
    int32 first = IndexOf(YPoint(0, std::max(0.0f, update.top)));
    if (first < 0)
        return;
    for (int32 i = first; i < CountItems(); i++) {
        YRect frame = ItemFrame(i);
        // Frames follow each other downwards, so nothing after the first one below the update
        // needs drawing.
        if (frame.top > update.bottom)
            break;
        YListItem* item = ItemAt(i);
        int32 level = static_cast<int32>(item->OutlineLevel());
        if (item->IsSelected()) {
            SetHighColor(ui_color(Y_LIST_SELECTED_BACKGROUND_COLOR));
            FillRect(frame);
        }
        if (item->fHasSubitems) {
            PushState();
            DrawLatch(frame, level, !item->IsExpanded(), false);
            PopState();
        }
        // The item draws right of its latch.
        YRect itemFrame = frame;
        // At level 1 this is 26 from the frame's left edge, just clear of a latch that ends at 23.
        itemFrame.left += (level + 1) * kIndent + 2;
        PushState();
        item->DrawItem(this, itemFrame, false);
        PopState();
    }
}

void YOutlineListView::MouseDown(YPoint where)
{
    int32 index = IndexOf(where);
    YListItem* item = ItemAt(index);
    // The hit area is the drawn latch grown by 2 on each side. A press there only opens or closes
    // the item and does not reach the base class, so it starts no selection; rows without a latch
    // take the press normally.
    if (item != nullptr && item->fHasSubitems
        && LatchRect(ItemFrame(index), static_cast<int32>(item->OutlineLevel())).InsetByCopy(-2, -2).Contains(where)) {
        ExpandOrCollapse(item, !item->IsExpanded());
        return;
    }
    YListView::MouseDown(where);
}

void YOutlineListView::KeyDown(const char* bytes, int32 numBytes)
{
    // Both arrows are used up here even when nothing is selected or nothing changes.
    if (numBytes == 1 && (bytes[0] == Y_RIGHT_ARROW || bytes[0] == Y_LEFT_ARROW)) {
        YListItem* item = ItemAt(CurrentSelection());
        if (item != nullptr) {
            if (bytes[0] == Y_RIGHT_ARROW)
                Expand(item);
            else if (item->IsExpanded() && HasSubitems(item))
                Collapse(item);
            else if (YListItem* super = Superitem(item))
                Select(IndexOf(super));
        }
        return;
    }
    YListView::KeyDown(bytes, numBytes);
}
