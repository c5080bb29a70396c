/*
 * Keeps pointer-sized items in a doubling array, where Add raises the count first, lets Grow catch
 * up with it, and takes the count back on failure.
 */
#include "base/CList.h"

#include <cstdlib>

#include "base/Debug.h"

CList::~CList()
{
    free(fItems);
}

int32_t CList::Count() const
{
    return fCount;
}

intptr_t CList::Get(int32_t index) const
{
    if (index < 0 || index >= fCount)
        return 0;
    return fItems[index];
}

void CList::Set(int32_t index, intptr_t item)
{
    LBAssert(index >= 0 && index < fCount, "index >= 0 && index < mCount", "UTILS", __LINE__);
    if (index < 0 || index >= fCount)
        return;
    fItems[index] = item;
}

void CList::Add(intptr_t item)
{
    fCount++;
    Grow();
    if (fCount > fCapacity) {
        // The array could not grow: the item is not kept.
        fCount--;
        return;
    }
    fItems[fCount - 1] = item;
}

void CList::Grow()
{
    if (fCount <= fCapacity)
        return;
    int32_t capacity = fCapacity == 0 ? kFirstCapacity : fCapacity;
    // Starting from 256, the 257th item makes the capacity 512.
    while (capacity < fCount) {
        // Doubling again would overflow. Returning with fCapacity unchanged is how Add learns that
        // there is no room.
        if (capacity > INT32_MAX / 2)
            return;
        capacity *= 2;
    }
    auto* items = static_cast<intptr_t*>(realloc(fItems, size_t(capacity) * sizeof(intptr_t)));
    if (!items)
        return;
    fItems = items;
    fCapacity = capacity;
}
