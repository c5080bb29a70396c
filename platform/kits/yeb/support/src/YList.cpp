/*
 * Keeps an ordered array of untyped pointers in one heap block that grows in multiples of
 * fBlockSize. Insertions call Reserve before they shift the tail, and removals close the gap
 * without shrinking the block, so fCount stays within fCapacity. Only the pointers are stored and
 * compared; what they point to is not freed here. Valid indexes run from 0 to fCount - 1, with
 * fCount also allowed where an insertion may append.
 */
#include "YList.h"

#include <cstdlib>
#include <cstring>

// Reserve divides by the block size, so zero and negative values fall back to 20.
YList::YList(int32 blockSize)
    : fBlockSize(blockSize > 0 ? blockSize : 20)
{
}

YList::YList(const YList& other)
    : fBlockSize(other.fBlockSize)
{
    AddList(&other);
}

YList& YList::operator=(const YList& other)
{
    if (this == &other)
        return *this;
    MakeEmpty();
    fBlockSize = other.fBlockSize;
    AddList(&other);
    return *this;
}

YList::~YList()
{
    std::free(fItems);
}

// Rounds count up to whole blocks: with blocks of 20, room for 21 items gives (21 + 19) / 20 * 20
// = 40 slots.
bool YList::Reserve(int32 count)
{
    if (count <= fCapacity)
        return true;
    // The sum is done in 64 bits so that it cannot wrap before the range check.
    int64 capacity = ((int64)count + fBlockSize - 1) / fBlockSize * fBlockSize;
    if (capacity > 0x7fffffff)
        return false;
    // A failed realloc leaves the old block valid, so fItems is replaced only after the null
    // check.
    void** items = (void**)std::realloc(fItems, capacity * sizeof(void*));
    if (items == nullptr)
        return false;
    fItems = items;
    fCapacity = (int32)capacity;
    return true;
}

bool YList::AddItem(void* item)
{
    return AddItem(item, fCount);
}

bool YList::AddItem(void* item, int32 index)
{
    if (index < 0 || index > fCount || !Reserve(fCount + 1))
        return false;
    // Source and target overlap by all but one slot, hence memmove; at index fCount nothing moves.
    std::memmove(fItems + index + 1, fItems + index, (fCount - index) * sizeof(void*));
    fItems[index] = item;
    fCount++;
    return true;
}

bool YList::AddList(const YList* list)
{
    return list != nullptr && AddList(list, fCount);
}

bool YList::AddList(const YList* list, int32 index)
{
    if (list == nullptr || index < 0 || index > fCount)
        return false;
    int32 added = list->fCount;
    if (added == 0)
        return true;
    // Copy first: the list may be this one.
    void** copy = (void**)std::malloc(added * sizeof(void*));
    if (copy == nullptr)
        return false;
    std::memcpy(copy, list->fItems, added * sizeof(void*));
    if (!Reserve(fCount + added)) {
        std::free(copy);
        return false;
    }
    std::memmove(fItems + index + added, fItems + index, (fCount - index) * sizeof(void*));
    std::memcpy(fItems + index, copy, added * sizeof(void*));
    fCount += added;
    std::free(copy);
    return true;
}

bool YList::RemoveItem(void* item)
{
    int32 index = IndexOf(item);
    if (index < 0)
        return false;
    RemoveItem(index);
    return true;
}

void* YList::RemoveItem(int32 index)
{
    if (index < 0 || index >= fCount)
        return nullptr;
    void* item = fItems[index];
    RemoveItems(index, 1);
    return item;
}

bool YList::RemoveItems(int32 index, int32 count)
{
    if (index < 0 || index >= fCount || count < 0)
        return false;
    // Cuts an overlong count to the tail, so index 3 and count 10 in a list of 5 remove 2 items.
    if (count > fCount - index)
        count = fCount - index;
    std::memmove(fItems + index, fItems + index + count, (fCount - index - count) * sizeof(void*));
    fCount -= count;
    return true;
}

bool YList::ReplaceItem(int32 index, void* item)
{
    if (index < 0 || index >= fCount)
        return false;
    fItems[index] = item;
    return true;
}

bool YList::SwapItems(int32 a, int32 b)
{
    if (a < 0 || a >= fCount || b < 0 || b >= fCount)
        return false;
    void* item = fItems[a];
    fItems[a] = fItems[b];
    fItems[b] = item;
    return true;
}

// The item ends up at index to as counted after the move: moving 0 to 2 in A B C D gives B C A D.
bool YList::MoveItem(int32 from, int32 to)
{
    if (from < 0 || from >= fCount || to < 0 || to >= fCount)
        return false;
    void* item = fItems[from];
    if (from < to)
        std::memmove(fItems + from, fItems + from + 1, (to - from) * sizeof(void*));
    else if (from > to)
        std::memmove(fItems + to + 1, fItems + to, (from - to) * sizeof(void*));
    fItems[to] = item;
    return true;
}

void YList::MakeEmpty()
{
    fCount = 0;
}

// A null result can mean a bad index or a stored null pointer.
void* YList::ItemAt(int32 index) const
{
    if (index < 0 || index >= fCount)
        return nullptr;
    return fItems[index];
}

void* YList::FirstItem() const
{
    return ItemAt(0);
}

void* YList::LastItem() const
{
    // An empty list asks for index -1 here and so gets null.
    return ItemAt(fCount - 1);
}

bool YList::HasItem(const void* item) const
{
    return IndexOf(item) >= 0;
}

int32 YList::IndexOf(const void* item) const
{
    for (int32 i = 0; i < fCount; i++) {
        if (fItems[i] == item)
            return i;
    }
    return -1;
}

// The comparison function receives the addresses of two slots, not the stored pointers themselves.
void YList::SortItems(int (*compare)(const void*, const void*))
{
    if (compare != nullptr && fCount > 1)
        std::qsort(fItems, fCount, sizeof(void*), compare);
}

void YList::DoForEach(bool (*func)(void*))
{
    if (func == nullptr)
        return;
    // A callback that returns true ends the walk.
    for (int32 i = 0; i < fCount; i++) {
        if (func(fItems[i]))
            break;
    }
}

void YList::DoForEach(bool (*func)(void*, void*), void* arg)
{
    if (func == nullptr)
        return;
    for (int32 i = 0; i < fCount; i++) {
        if (func(fItems[i], arg))
            break;
    }
}
