#pragma once
// The text bytes of the styled text engine (UTF-8).
//
// The text is a list of chunks, each a gap buffer: bytes before a chunk's gap
// index are its first bytes, the rest lie after the gap. One chunk holds the
// whole text until it grows past kMaxChunk bytes; then an insertion splits the
// chunk it lands in, so that typing at far-apart places moves only the bytes
// of one chunk, never the whole text. Text() joins the chunks into one block
// with its gap at the end and a NUL written after the text.

#include <ground/Types.h>

#include <vector>

class STTextBuffer {
public:
    static constexpr int32 kExtraCount = 2048;
    static constexpr int32 kMaxChunk = 64 * 1024;

    STTextBuffer();
    ~STTextBuffer();
    STTextBuffer(const STTextBuffer&) = delete;
    STTextBuffer& operator=(const STTextBuffer&) = delete;

    void InsertText(const char* text, int32 length, int32 offset);
    void RemoveRange(int32 start, int32 end);

    int32 Length() const { return fItemCount; }
    // 0 outside the text. Layout and drawing read byte after byte: a byte of
    // the chunk the last lookup found is read without a call.
    uint8 RealCharAt(int32 offset) const
    {
        size_t last = size_t(fLastChunk);
        if (last < fChunks.size() && offset >= fStarts[last] && offset < fStarts[last] + fChunks[last].itemCount)
            return ChunkByte(fChunks[last], offset - fStarts[last]);
        return RealCharAtSlow(offset);
    }
    // length bytes from offset; a pointer into the buffer, or the scratch
    // buffer when the range is not contiguous. Not NUL-terminated, valid until
    // the next change.
    const char* GetString(int32 offset, int32 length);
    // Looks for the byte in the *length bytes from offset; when found sets
    // *length to its distance from offset and answers true.
    bool FindChar(uint8 byte, int32 fromOffset, int32* length) const;
    // The whole text as one NUL-terminated block, valid until the next change.
    const char* Text();
    // The contiguous bytes from offset up to the end of its piece; *length
    // receives their count (0 at or past the end).
    const char* Span(int32 offset, int32* length) const;

    // For tests: the gap of the chunk holding offset, the chunk count.
    int32 GapCountAt(int32 offset) const;
    int32 BufferCountAt(int32 offset) const;
    int32 CountChunks() const { return int32(fChunks.size()); }

private:
    struct Chunk {
        char* buffer = nullptr;
        int32 bufferCount = 0;
        int32 itemCount = 0;
        int32 gapIndex = 0;
        int32 gapCount = 0;
    };

    static void MoveGapTo(Chunk& chunk, int32 offset);
    static void SizeGap(Chunk& chunk, int32 size);
    static void ChunkInsert(Chunk& chunk, const char* text, int32 length, int32 offset);
    static void ChunkRemove(Chunk& chunk, int32 start, int32 end);
    static uint8 ChunkByte(const Chunk& chunk, int32 i)
    {
        return uint8(i < chunk.gapIndex ? chunk.buffer[i] : chunk.buffer[i + chunk.gapCount]);
    }

    int32 ChunkIndexFor(int32 offset) const;   // the chunk holding offset
    uint8 RealCharAtSlow(int32 offset) const;
    void SplitChunk(int32 index);
    void Join();
    void RecomputeStarts(int32 from);

    std::vector<Chunk> fChunks;
    std::vector<int32> fStarts;    // text offset of each chunk's first byte
    int32 fItemCount = 0;
    // The chunk the last lookup found: reading byte after byte stays in it.
    mutable int32 fLastChunk = 0;
    char* fScratch = nullptr;
    int32 fScratchSize = 0;
};
