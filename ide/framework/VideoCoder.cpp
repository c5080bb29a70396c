/*
 * Decodes and encodes run-length animations of 8-bit pixels. The stream is a row of chunks, each a
 * 4-byte tag, a big-endian size and a payload: "head" first, then "rle " key frames and "delt"
 * frames that change the one before, then "end ". VideoCoder checks the head and sets up its
 * storage in the constructor, after which each DecodeFrame reads one chunk and lets ApplyFrame
 * build the next picture. VideoEncoder writes the same format, so the run codes in AddFrame and
 * ApplyFrame must match.
 */
#include "VideoCoder.h"

#include "ground/Kernel.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

constexpr size_t kPage = 4096;
// Far above any animation we ship; keeps a hostile header from asking for
// gigabytes.
constexpr uint64 kMostStorage = 64ull << 20;

uint32 BigEndian32(const uint8* p)
{
    return uint32(p[0]) << 24 | uint32(p[1]) << 16 | uint32(p[2]) << 8 | uint32(p[3]);
}

void PutBigEndian32(std::vector<uint8>* out, uint32 value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out->push_back(uint8(value >> shift));
}

// A short read counts as failure. Zero bytes succeed without asking the stream, which answers -1
// at its end even for an empty request.
bool ReadAll(VMemoryReader* stream, void* buffer, size_t count)
{
    return count == 0 || stream->Read(buffer, count) == ssize_t(count);
}

} // namespace

// ---- VMemoryReader

VMemoryReader::VMemoryReader(void* data, size_t size) : fData(static_cast<uint8*>(data)), fSize(data ? size : 0)
{
}

// The reader owns the data, which must therefore come from malloc.
VMemoryReader::~VMemoryReader()
{
    std::free(fData);
}

ssize_t VMemoryReader::Read(void* buffer, size_t count)
{
    if (fData == nullptr || fPosition >= fSize)
        return -1;
    const size_t n = std::min(count, fSize - fPosition);
    std::memcpy(buffer, fData + fPosition, n);
    fPosition += n;
    return ssize_t(n);
}

// ---- VideoCoder

size_t VideoCoder::MaxChunkSize(int32 width, int32 height)
{
    // Per row: all pixels as literals, one count byte for every 127 of them or part thereof, and
    // the closing 0. A width of 200 gives 2 + 200 + 1 = 203.
    return (size_t(width + 126) / 127 + size_t(width) + 1) * size_t(height);
}

VideoCoder::VideoCoder(VMemoryReader* stream) : fStream(stream)
{
    uint8 header[20];
    if (stream == nullptr || stream->InitCheck() != Y_OK || !ReadAll(stream, header, sizeof header)) {
        fStatus = Y_BAD_DATA;
        return;
    }
    const int32 version = int32(BigEndian32(header + 8));
    const int32 width = int32(BigEndian32(header + 12));
    const int32 height = int32(BigEndian32(header + 16));
    // The payload size must cover the three numbers just read, or the subtraction of 12 below
    // would wrap to a huge count.
    if (std::memcmp(header, "head", 4) != 0 || BigEndian32(header + 4) < 12 || version != 100 || width < 1
        || height < 1) {
        fStatus = Y_BAD_DATA;
        return;
    }
    // The rest of a longer "head" payload is passed over.
    for (uint32 rest = BigEndian32(header + 4) - 12; rest > 0;) {
        uint8 skip[64];
        const uint32 n = std::min<uint32>(rest, sizeof skip);
        if (!ReadAll(stream, skip, n)) {
            fStatus = Y_BAD_DATA;
            return;
        }
        rest -= n;
    }
    // Rows are padded to a multiple of 8 bytes, so a width of 10 has a stride of 16.
    const uint64 stride = (uint64(width) + 7) & ~uint64(7);
    // The sides are capped before the call because MaxChunkSize adds to the width as an int32,
    // which would overflow near the top of the range.
    const uint64 work = (uint64(MaxChunkSize(int32(std::min<int64>(width, 1 << 24)), int32(std::min<int64>(height, 1 << 24)))) + 7) & ~uint64(7);
    // Rounded up to whole pages: 10 by 4 pixels need 2 * 16 * 4 + 3 * 48 = 272 bytes, so 4096 are
    // requested.
    const uint64 total = ((2 * stride * uint64(height) + 3 * work) + kPage - 1) / kPage * kPage;
    if (uint64(width) * uint64(height) > kMostStorage || total > 4 * kMostStorage) {
        fStatus = Y_NO_MEMORY;
        return;
    }
    void* address = nullptr;
    fArea = create_area("VideoCoder storage", &address, Y_ANY_ADDRESS, size_t(total), Y_NO_LOCK,
        Y_READ_AREA | Y_WRITE_AREA);
    if (fArea < 0) {
        fStatus = fArea;
        return;
    }
    auto* base = static_cast<uint8*>(address);
    fWidth = width;
    fHeight = height;
    fStride = int32(stride);
    fWorkSize = size_t(work);
    fPrevious = base;
    fCurrent = base + stride * uint64(height);
    fWork = fCurrent + stride * uint64(height);
    fWork2 = fWork + work;
    // A "delt" chunk that comes first then builds on a zeroed picture.
    std::memset(fCurrent, 0, size_t(stride) * size_t(height));
    fStatus = Y_OK;
}

VideoCoder::~VideoCoder()
{
    if (fArea >= 0)
        delete_area(fArea);
}

// Reads one chunk and copies the picture out. With null bits or no row size, the frame is still
// applied, because later "delt" frames depend on it. A payload that ApplyFrame refuses has already
// been read, so the next call starts at the next chunk.
status_t VideoCoder::DecodeFrame(void* bits, int32 bytesPerRow)
{
    if (fStatus != Y_OK)
        return fStatus;
    uint8 header[8];
    if (!ReadAll(fStream, header, sizeof header))
        return Y_BAD_DATA;
    if (std::memcmp(header, "end ", 4) == 0)
        return kVideoEnd;
    const bool key = std::memcmp(header, "rle ", 4) == 0;
    if (!key && std::memcmp(header, "delt", 4) != 0)
        return Y_BAD_DATA;
    const uint32 size = BigEndian32(header + 4);
    // The payload goes into fWork, so its size must be checked before reading.
    if (size > fWorkSize || !ReadAll(fStream, fWork, size))
        return Y_BAD_DATA;
    status_t status = ApplyFrame(key, fWork, size);
    if (status != Y_OK)
        return status;
    auto* out = static_cast<uint8*>(bits);
    if (out == nullptr || bytesPerRow <= 0)
        return Y_OK;
    if (bytesPerRow == fStride) {
        std::memcpy(out, fCurrent, size_t(fStride) * size_t(fHeight));
    } else {
        // Narrower target rows are cropped; in wider ones, the bytes beyond the stride are left
        // untouched.
        const size_t row = size_t(std::min(fStride, bytesPerRow));
        for (int32 y = 0; y < fHeight; ++y)
            std::memcpy(out + size_t(y) * size_t(bytesPerRow), fCurrent + size_t(y) * size_t(fStride), row);
    }
    return Y_OK;
}

status_t VideoCoder::ApplyFrame(bool key, const uint8* payload, size_t size)
{
    // Decoded into the spare frame, which replaces the current one only
    // when the whole chunk was sound.
    const size_t frameBytes = size_t(fStride) * size_t(fHeight);
    // Pixels that a "delt" frame skips keep their old value, so the spare frame starts as a copy
    // of the current one.
    std::memcpy(fPrevious, fCurrent, frameBytes);
    size_t at = 0;
    for (int32 y = 0; y < fHeight; ++y) {
        uint8* row = fPrevious + size_t(y) * size_t(fStride);
        int32 x = 0;
        for (;;) {
            if (at >= size)
                return Y_BAD_DATA;
            // A positive control is followed by that many literal pixels, and 0 ends the row. A
            // negative one is a run in a key frame and a skip in a "delt" frame.
            const int8 control = int8(payload[at++]);
            if (control == 0)
                break;
            if (control > 0) {
                if (x + control > fWidth || size - at < size_t(control))
                    return Y_BAD_DATA;
                std::memcpy(row + x, payload + at, size_t(control));
                at += size_t(control);
                x += control;
            } else if (key) {
                // Runs start at 3 pixels, so -1 means 3 and -128 means 130, the longest run
                // AddFrame makes.
                const int32 count = 2 - control;
                if (x + count > fWidth || at >= size)
                    return Y_BAD_DATA;
                std::memset(row + x, payload[at++], size_t(count));
                x += count;
            } else {
                // Skips start at 2 pixels, so -1 means 2 and -128 means 129.
                const int32 count = 1 - control;
                if (x + count > fWidth)
                    return Y_BAD_DATA;
                x += count;
            }
        }
        // What a key row leaves out is 0, along with the padding up to the stride; the encoder
        // counts on this when it drops trailing zeros.
        if (key)
            std::memset(row + x, 0, size_t(fStride - x));
    }
    std::swap(fPrevious, fCurrent);
    return Y_OK;
}

// ---- VideoEncoder

VideoEncoder::VideoEncoder(int32 width, int32 height) : fWidth(width), fHeight(height)
{
    std::vector<uint8> head;
    PutBigEndian32(&head, 100);
    PutBigEndian32(&head, uint32(width));
    PutBigEndian32(&head, uint32(height));
    Chunk("head", head);
}

void VideoEncoder::Chunk(const char* tag, const std::vector<uint8>& payload)
{
    fOut.insert(fOut.end(), tag, tag + 4);
    PutBigEndian32(&fOut, uint32(payload.size()));
    fOut.insert(fOut.end(), payload.begin(), payload.end());
}

// Takes fWidth * fHeight pixels without row padding, unlike the decoder's padded frames. The first
// call writes a key frame, later ones the differences from the previous call. Pixels from
// literalStart to x are pending and are written out before a run or at the row's end.
void VideoEncoder::AddFrame(const uint8* pixels)
{
    std::vector<uint8> payload;
    auto literals = [&](const uint8* from, int32 count) {
        while (count > 0) {
            // A larger count would turn negative as an int8 and be read as a run.
            const int32 n = std::min(count, 127);
            payload.push_back(uint8(n));
            payload.insert(payload.end(), from, from + n);
            from += n;
            count -= n;
        }
    };
    for (int32 y = 0; y < fHeight; ++y) {
        const uint8* row = pixels + size_t(y) * size_t(fWidth);
        const uint8* before = fFirst ? nullptr : fPrevious.data() + size_t(y) * size_t(fWidth);
        int32 x = 0;
        int32 literalStart = 0;
        int32 end = fWidth;
        if (fFirst) {
            // For the row 5 5 5 5 0 0, end becomes 4 and the output is FE (2 - 4 = -2), 05, 00.
            while (end > 0 && row[end - 1] == 0)
                --end;   // the rest of a key frame's row is cleared anyway
        }
        while (x < end) {
            int32 run = 1;
            if (fFirst) {
                while (x + run < end && row[x + run] == row[x] && run < 130)
                    ++run;
                // Two equal pixels have no run code and stay among the literals.
                if (run >= 3) {
                    literals(row + literalStart, x - literalStart);
                    payload.push_back(uint8(int8(2 - run)));
                    payload.push_back(row[x]);
                    x += run;
                    literalStart = x;
                    continue;
                }
            } else {
                run = 0;
                while (x + run < end && row[x + run] == before[x + run] && run < 129)
                    ++run;
                // A single unchanged pixel has no skip code and goes out as a literal. A wholly
                // unchanged row of 10 becomes F7 (1 - 10 = -9) and 00.
                if (run >= 2) {
                    literals(row + literalStart, x - literalStart);
                    payload.push_back(uint8(int8(1 - run)));
                    x += run;
                    literalStart = x;
                    continue;
                }
            }
            ++x;
        }
        literals(row + literalStart, x - literalStart);
        payload.push_back(0);
    }
    Chunk(fFirst ? "rle " : "delt", payload);
    fPrevious.assign(pixels, pixels + size_t(fWidth) * size_t(fHeight));
    fFirst = false;
}

// The end chunk stays in fOut, so call this once, after the last AddFrame.
std::vector<uint8> VideoEncoder::Finish()
{
    Chunk("end ", {});
    return fOut;
}
