#pragma once
// The About box's animation: a chunked run-length format of our own.
//
//   chunk: 4-byte tag ("head", "rle ", "delt", "end "), big-endian int32
//   payload size, the payload. "head" (first): version 100, width, height,
//   each a big-endian int32. "rle " is a key frame and "delt" a delta frame,
//   both row by row, each row a run of signed control bytes ending with 0:
//   n > 0 copies n literal pixels; n < 0 repeats the next pixel 2 - n times
//   (key frame) or leaves 1 - n pixels as they are (delta). A key frame's row
//   is cleared to 0 after its last run. Pixels are 8-bit palette indices.
//
// The decoder refuses a chunk larger than its work buffer and a run that
// passes the end of its row (or of the chunk); a refused frame leaves the
// current frame as it was.

#include "ground/Status.h"
#include "ground/Types.h"

#include <cstddef>
#include <vector>

// Reads an owned block (allocated with malloc; freed here).
class VMemoryReader {
public:
    VMemoryReader(void* data, size_t size);
    ~VMemoryReader();
    VMemoryReader(const VMemoryReader&) = delete;
    VMemoryReader& operator=(const VMemoryReader&) = delete;

    // Y_BAD_VALUE when made over no memory.
    status_t InitCheck() const { return fData != nullptr ? Y_OK : Y_BAD_VALUE; }
    // Copies min(count, left) bytes and moves on; -1 at the end.
    ssize_t Read(void* buffer, size_t count);
    // Writing is refused.
    ssize_t Write(const void*, size_t) { return Y_BAD_VALUE; }

private:
    uint8* fData;
    size_t fSize;
    size_t fPosition = 0;
};

// DecodeFrame's answer after the "end " chunk.
constexpr status_t kVideoEnd = 1;

class VideoCoder {
public:
    // Reads the "head" chunk: version 100, width and height at least 1.
    explicit VideoCoder(VMemoryReader* stream);
    ~VideoCoder();
    VideoCoder(const VideoCoder&) = delete;
    VideoCoder& operator=(const VideoCoder&) = delete;

    status_t InitCheck() const { return fStatus; }
    int32 Width() const { return fWidth; }
    int32 Height() const { return fHeight; }
    int32 Stride() const { return fStride; }

    // The next frame applied and copied into `bits` (rows of bytesPerRow):
    // Y_OK; kVideoEnd after "end "; an error for another tag, a failed read
    // or a refused chunk.
    status_t DecodeFrame(void* bits, int32 bytesPerRow);

    static size_t MaxChunkSize(int32 width, int32 height);

private:
    status_t ApplyFrame(bool key, const uint8* payload, size_t size);

    area_id fArea = -1;
    uint8* fPrevious = nullptr;
    uint8* fCurrent = nullptr;
    size_t fWorkSize = 0;
    uint8* fWork = nullptr;
    uint8* fWork2 = nullptr;
    int32 fStride = 0;
    int32 fWidth = 0;
    int32 fHeight = 0;
    VMemoryReader* fStream;
    status_t fStatus = Y_NO_INIT;
};

// Writes an animation in the format above (the About box's fixture maker).
class VideoEncoder {
public:
    VideoEncoder(int32 width, int32 height);
    // A frame of width × height pixels, rows packed; the first is a key
    // frame, the others deltas against the previous frame.
    void AddFrame(const uint8* pixels);
    // The stream with its "end " chunk.
    std::vector<uint8> Finish();

private:
    void Chunk(const char* tag, const std::vector<uint8>& payload);

    int32 fWidth;
    int32 fHeight;
    std::vector<uint8> fPrevious;
    std::vector<uint8> fOut;
    bool fFirst = true;
};
