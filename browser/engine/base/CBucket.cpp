/*
 * Appends bytes to one heap block that realloc may move, so a pointer from GetData holds only
 * until the next call that resizes the block.
 */
#include "base/CBucket.h"

#include <cstdlib>
#include <cstring>

#include "base/Debug.h"

CBucket::~CBucket()
{
    free(fData);
}

bool CBucket::AddData(const void* bytes, int32_t count)
{
    LB_ASSERT(count >= 0, "UTILS");
    if (count <= 0)
        return count == 0;
    // Compared by subtraction, because fCount + count could overflow an int32_t before the test.
    if (count > INT32_MAX - fCount) {
        DebugWarning("CBucket::AddData: Failed to allocate %d bytes", INT32_MAX);
        return false;
    }
    int64_t needed = int64_t(fCount) + count;
    if (needed > fCapacity) {
        // Rounds up to whole steps: 20000 bytes needed gives 36383 / 16384 = 2 steps, or 32768.
        int64_t capacity = (needed + fStep - 1) / fStep * fStep;
        int64_t doubled = int64_t(fCapacity) * 2;
        if (doubled > capacity)
            capacity = doubled;
        if (capacity > INT32_MAX)
            capacity = INT32_MAX;
        auto* data = static_cast<uint8_t*>(realloc(fData, size_t(capacity)));
        if (!data) {
            DebugWarning("CBucket::AddData: Failed to allocate %d bytes", int32_t(capacity));
            return false;
        }
        // Stored only after success, since a failed realloc leaves the old block valid.
        fData = data;
        fCapacity = int32_t(capacity);
    }
    memcpy(fData + fCount, bytes, size_t(count));
    fCount += count;
    return true;
}

bool CBucket::Reserve(int32_t capacity)
{
    if (capacity <= fCapacity)
        return true;
    auto* data = static_cast<uint8_t*>(realloc(fData, size_t(capacity)));
    if (!data) {
        DebugWarning("CBucket::Reserve: Failed to allocate %d bytes", capacity);
        return false;
    }
    fData = data;
    fCapacity = capacity;
    return true;
}

void CBucket::Compact()
{
    // An empty bucket is left alone, as realloc to size 0 may free the block.
    if (!fData || fCount == 0)
        return;
    if (auto* data = static_cast<uint8_t*>(realloc(fData, size_t(fCount)))) {
        fData = data;
        fCapacity = fCount;
    }
}
