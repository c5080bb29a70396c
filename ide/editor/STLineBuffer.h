#pragma once
// The display lines of the styled text engine: one entry per line (its first
// byte, its top and its ascent) and a sentinel whose offset is the text length
// and whose origin is the total text height. There are always at least two
// entries.
//
// The entries are kept in blocks with offset and origin deltas (STBlockedArray),
// so that an edit shifts the lines after it without touching every line.

#include "STBlockedArray.h"

#include <ground/Types.h>

struct STLine {
    int32 offset = 0;
    float origin = 0;
    float ascent = 0;
};

class STLineBuffer : public STBlockedArray<STLine> {
public:
    STLineBuffer()
    {
        InsertItem(0, STLine{});
        InsertItem(1, STLine{});
    }

    float OriginAt(int32 index) const { return ItemAt(index).origin; }
};
