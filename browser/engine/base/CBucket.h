#pragma once
// A growable byte buffer. Capacity grows in whole steps of 16 KB and at
// least doubles each time, so appending a large body costs linear time.

#include <cstdint>

#include "base/LBObject.h"

class CBucket : public LBObject {
public:
    CBucket() = default;
    CBucket(const CBucket&) = delete;
    CBucket& operator=(const CBucket&) = delete;
    virtual ~CBucket();

    // False (with the old block, capacity and contents kept) when the memory
    // cannot be had or the total would pass 2 GB.
    bool AddData(const void* bytes, int32_t count);
    int32_t GetCount() const { return fCount; }
    void* GetData() const { return fData; }
    int32_t GetCapacity() const { return fCapacity; }
    void Compact();
    // Makes room for `capacity` bytes in one block, so a body of known
    // length is not moved or regrown while it arrives. False (nothing
    // changed) when the memory cannot be had.
    bool Reserve(int32_t capacity);

    static constexpr int32_t kStep = 0x4000;

private:
    uint8_t* fData = nullptr;
    int32_t fCapacity = 0;
    int32_t fCount = 0;
    int32_t fStep = kStep;
};
