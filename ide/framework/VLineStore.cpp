/*
 * Keeps a list of lines as two parallel vectors, fLines for geometry and selection and fItems for
 * the caller's pointers. Each record holds a cumulative bottom, so tops and heights are derived
 * from neighbours, and a change of height shifts the records from that line on. Selection changes
 * go through SetSelected, which notes the line in fChanged until TakeChangedLines collects it. The
 * highlight colour is separate, shared by the whole process.
 */
#include "VLineStore.h"

#include "PrefsRecords.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// Red is in the lowest byte and alpha in the highest, so the first value is 0xFFD8D8D8. One atomic
// word means that a reader never sees half of a new colour.
std::atomic<uint32> sHighlight{216u | 216u << 8 | 216u << 16 | 255u << 24};

}  // namespace

PrefsColor HighlightColor()
{
    const uint32 value = sHighlight.load();
    return PrefsColor{uint8(value), uint8(value >> 8), uint8(value >> 16), uint8(value >> 24)};
}

void SetHighlightColor(PrefsColor color)
{
    sHighlight.store(uint32(color.red) | uint32(color.green) << 8 | uint32(color.blue) << 16
        | uint32(color.alpha) << 24);
}

VLineStore::VLineStore() : fOwnsItems(true), fMultipleSelection(true), fDefaultHeight(16)
{
    // The default suits items from malloc; items made in another way need their own hook before
    // the store deletes any.
    fDeleteItem = [](void* item) { std::free(item); };
}

VLineStore::~VLineStore()
{
    DeleteAllItems();
}

void VLineStore::DeleteAllItems()
{
    if (fOwnsItems) {
        for (size_t i = fItems.size(); i > 0; i--)
            fDeleteItem(fItems[i - 1]);
    }
    fItems.clear();
}

void VLineStore::SetList(std::vector<void*> items, bool owns)
{
    // Passing the same list again, for example to change ownership, must not delete its items. A
    // different list must not contain items the store already owns, because they are deleted here.
    if (items != fItems)
        DeleteAllItems();
    fItems = std::move(items);
    // Set after DeleteAllItems, which has to go by the ownership of the old items.
    fOwnsItems = owns;
    if (fItems.empty()) {
        fLines.clear();
        return;
    }
    // Records are kept by index, whichever items now stand there; surplus ones are dropped and
    // missing ones added at the default height.
    if (fLines.size() > fItems.size())
        fLines.resize(fItems.size());
    float bottom = fLines.empty() ? 0 : fLines.back().bottom;
    while (fLines.size() < fItems.size()) {
        bottom += fDefaultHeight;
        fLines.push_back({bottom, false});
    }
}

void* VLineStore::ItemAt(int32 index) const
{
    return index < 0 || size_t(index) >= fItems.size() ? nullptr : fItems[size_t(index)];
}

float VLineStore::ListHeight() const
{
    return fLines.empty() ? 0 : fLines.back().bottom + 1;
}

float VLineStore::LineTop(int32 index) const
{
    if (index <= 0)
        return 0;
    if (index > CountLines())
        return ListHeight();
    return fLines[size_t(index - 1)].bottom + 1;
}

float VLineStore::LineBottom(int32 index) const
{
    if (index < 0)
        return 0;
    if (index >= CountLines())
        return ListHeight();
    return fLines[size_t(index)].bottom;
}

float VLineStore::LineHeight(int32 index) const
{
    if (index < 0 || index >= CountLines())
        return 0;
    return LineTop(index + 1) - LineTop(index);
}

int32 VLineStore::LineAt(float y) const
{
    int32 lo = 0, hi = CountLines() - 1;
    while (hi > lo) {
        const int32 mid = (lo + hi) / 2;
        if (y > fLines[size_t(mid)].bottom)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

void VLineStore::ShiftLines(int32 index, float delta)
{
    for (size_t i = size_t(std::max(index, 0)); i < fLines.size(); i++)
        fLines[i].bottom += delta;
}

void VLineStore::InsertLine(int32 index, void* item, float height)
{
    if (index < 0)
        index = 0;
    if (height < 1)
        height = fDefaultHeight;
    if (index > int32(fItems.size()))
        index = int32(fItems.size());
    // The new record starts with the bottom of the line before it, and ShiftLines then adds the
    // height to it and to all later ones. Two lines of 16 inserted into an empty list get bottoms
    // 15 and 31.
    const float bottom = index == 0 ? -1 : LineBottom(index - 1);
    fLines.insert(fLines.begin() + index, LineRecord{bottom, false});
    fItems.insert(fItems.begin() + index, item);
    ShiftLines(index, height);
}

void VLineStore::RemoveLines(int32 index, int32 count, bool deleteItems)
{
    if (count <= 0 || index < 0 || index >= CountLines())
        return;
    count = std::min(count, CountLines() - index);
    // Measured before the erase, while the tops are still there. Removing the middle of bottoms
    // 15, 31 and 47 gives 32 - 16 = 16, and 47 becomes 31.
    const float removed = LineTop(index + count) - LineTop(index);
    for (int32 i = index + count - 1; i >= index; i--) {
        // The caller's flag decides here, not fOwnsItems.
        if (deleteItems)
            fDeleteItem(fItems[size_t(i)]);
    }
    fLines.erase(fLines.begin() + index, fLines.begin() + index + count);
    fItems.erase(fItems.begin() + index, fItems.begin() + index + count);
    ShiftLines(index, -removed);
}

void VLineStore::ResizeLine(int32 index, float height)
{
    if (index < 0 || index >= CountLines())
        return;
    if (height < 1)
        height = fDefaultHeight;
    const float newBottom = LineTop(index) + height;
    const float delta = newBottom - fLines[size_t(index)].bottom;
    // Moving the later bottoms by the same amount keeps the heights of those lines.
    ShiftLines(index, delta);
}

void VLineStore::SetLineHeight(float height)
{
    // Rounds up, so 15.2 becomes 16; existing lines keep their heights.
    if (height >= 1)
        fDefaultHeight = std::ceil(height);
}

bool VLineStore::IsSelected(int32 index) const
{
    return index >= 0 && index < CountLines() && fLines[size_t(index)].selected;
}

// Expects a valid index, which the callers check. A line already in the wanted state is not
// reported as changed.
void VLineStore::SetSelected(int32 index, bool select)
{
    if (fLines[size_t(index)].selected == select)
        return;
    fLines[size_t(index)].selected = select;
    fChanged.push_back(index);
}

void VLineStore::SelectLine(int32 index, bool extend, bool select)
{
    if (index < 0 || index >= CountLines())
        return;
    if (!extend || !fMultipleSelection) {
        for (int32 i = CountLines() - 1; i >= 0; i--) {
            // The line itself is left out, so one that stays selected is not reported for
            // redrawing.
            if (i != index)
                SetSelected(i, false);
        }
    }
    SetSelected(index, select);
}

void VLineStore::SelectLines(int32 first, int32 last, bool extend, bool select)
{
    // A range that is partly outside the list is refused, not cut to fit.
    if (first > last || first < 0 || last >= CountLines())
        return;
    if (!extend) {
        for (int32 i = CountLines() - 1; i >= 0; i--) {
            if (i < first || i > last)
                SetSelected(i, false);
        }
    }
    for (int32 i = first; i <= last; i++)
        SetSelected(i, select);
}

void VLineStore::SelectAll(bool select)
{
    for (int32 i = CountLines() - 1; i >= 0; i--)
        SetSelected(i, select);
}

// Returns how many lines are selected. Walking backwards leaves the lowest one in index, which is
// untouched when the count is 0.
int32 VLineStore::FirstSelected(int32* index) const
{
    int32 count = 0;
    for (int32 i = CountLines() - 1; i >= 0; i--) {
        if (fLines[size_t(i)].selected) {
            *index = i;
            count++;
        }
    }
    return count;
}

int32 VLineStore::LastSelected() const
{
    for (int32 i = CountLines() - 1; i >= 0; i--) {
        if (fLines[size_t(i)].selected)
            return i;
    }
    return -1;
}

bool VLineStore::NextSelected(int32* index) const
{
    // Starts after the given index, so a walk over the selection begins with -1.
    for (int32 i = *index + 1; i < CountLines(); i++) {
        if (fLines[size_t(i)].selected) {
            *index = i;
            return true;
        }
    }
    return false;
}

bool VLineStore::PrevSelected(int32* index) const
{
    // The limit lets a backward walk begin with any index past the end.
    for (int32 i = std::min(*index, CountLines()) - 1; i >= 0; i--) {
        if (fLines[size_t(i)].selected) {
            *index = i;
            return true;
        }
    }
    return false;
}

int32 VLineStore::PreviousLineToSelect() const
{
    if (fLines.empty())
        return -1;
    int32 first = -1;
    // With nothing selected the up arrow starts from the last line; NextLineToSelect starts from
    // the first.
    if (FirstSelected(&first) == 0)
        return CountLines() - 1;
    return first == 0 ? -1 : first - 1;
}

int32 VLineStore::NextLineToSelect() const
{
    if (fLines.empty())
        return -1;
    const int32 last = LastSelected();
    if (last < 0)
        return 0;
    return last == CountLines() - 1 ? -1 : last + 1;
}

std::vector<int32> VLineStore::TakeChangedLines()
{
    std::vector<int32> changed;
    // The swap empties the record for the next call. A line that changed twice appears twice, by
    // its index at the time.
    changed.swap(fChanged);
    return changed;
}
