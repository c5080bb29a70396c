#pragma once
// A growable array of pointer-sized items (pointers or integers). It does not
// own what the items point to.

#include <cstdint>

#include "base/LBObject.h"

class CList : public LBObject {
public:
    CList() = default;
    CList(const CList&) = delete;
    CList& operator=(const CList&) = delete;
    virtual ~CList();

    virtual int32_t Count() const;
    // The item, or 0 when the index is out of range.
    virtual intptr_t Get(int32_t index) const;
    virtual void Set(int32_t index, intptr_t item);
    virtual void Add(intptr_t item);
    virtual void Grow();

    // Capacity in items. The first allocation holds 256 items; after that
    // the array doubles, so a long list is built in linear time.
    int32_t Capacity() const { return fCapacity; }

    static constexpr int32_t kFirstCapacity = 256;

private:
    int32_t fCount = 0;
    intptr_t* fItems = nullptr;
    int32_t fCapacity = 0;
};
