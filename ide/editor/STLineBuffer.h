#pragma once
// The display lines of the styled text engine: one entry per line (its first
// byte, its top and its ascent) and a sentinel whose offset is the text length
// and whose origin is the total text height. There are always at least two
// entries.
//
// The entries are kept in blocks, each with an offset and an origin added to
// all of its entries, so that an edit shifts the lines after it by touching
// one block's entries and every later block's two deltas, not every line.

#include <ground/Types.h>

#include <vector>

struct STLine {
    int32 offset = 0;
    float origin = 0;
    float ascent = 0;
};

class STLineBuffer {
public:
    STLineBuffer();

    int32 CountItems() const { return fCount; }
    STLine ItemAt(int32 index) const;
    int32 OffsetAt(int32 index) const;
    float OriginAt(int32 index) const;
    void SetItem(int32 index, const STLine& line);

    void InsertItem(int32 index, const STLine& line);
    void RemoveItems(int32 index, int32 count);

    // Adds delta to the offsets (origins) of the entries from index on.
    void ShiftOffsets(int32 fromIndex, int32 delta);
    void ShiftOrigins(int32 fromIndex, float delta);

    // The last entry whose offset is at or before offset (0 when none).
    int32 IndexOfOffset(int32 offset) const;
    // The last entry whose origin is at or before y (0 when none).
    int32 IndexOfOrigin(float y) const;

private:
    static constexpr size_t kBlockSize = 512;

    struct Block {
        std::vector<STLine> lines;   // stored relative to the deltas below
        int32 offsetDelta = 0;
        float originDelta = 0;
    };

    // Block and position inside it of a global index.
    void Locate(int32 index, size_t* block, size_t* inBlock) const;
    void Renumber(size_t fromBlock);

    std::vector<Block> fBlocks;
    std::vector<int32> fFirst;   // global index of each block's first entry
    int32 fCount = 0;
};
