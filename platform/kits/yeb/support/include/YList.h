#pragma once
// YList: an ordered list of untyped pointers, growing in blocks. The list
// never owns its items.

#include "ground/Types.h"

class YList {
public:
    explicit YList(int32 blockSize = 20);
    YList(const YList& other);
    YList& operator=(const YList& other);
    virtual ~YList();

    bool AddItem(void* item);
    bool AddItem(void* item, int32 index);   // false when index > CountItems()
    bool AddList(const YList* list);
    bool AddList(const YList* list, int32 index);
    bool RemoveItem(void* item);             // the first occurrence
    void* RemoveItem(int32 index);           // nullptr when out of range
    bool RemoveItems(int32 index, int32 count);
    bool ReplaceItem(int32 index, void* item);
    bool SwapItems(int32 indexA, int32 indexB);
    bool MoveItem(int32 from, int32 to);
    void MakeEmpty();

    void* ItemAt(int32 index) const;         // nullptr when out of range
    void* ItemAtFast(int32 index) const { return fItems[index]; }
    void* FirstItem() const;
    void* LastItem() const;
    void* Items() const { return fItems; }   // the array itself (void**)
    bool HasItem(const void* item) const;
    int32 IndexOf(const void* item) const;   // -1 when absent
    int32 CountItems() const { return fCount; }
    bool IsEmpty() const { return fCount == 0; }

    // qsort-style: the comparator gets pointers to the items' slots.
    void SortItems(int (*compare)(const void*, const void*));
    // Calls func for each item until it returns true.
    void DoForEach(bool (*func)(void* item));
    void DoForEach(bool (*func)(void* item, void* arg), void* arg);

private:
    bool Reserve(int32 count);

    void** fItems = nullptr;
    int32 fCount = 0;
    int32 fCapacity = 0;
    int32 fBlockSize;
};
