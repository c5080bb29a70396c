// Cinepak: strips of 4x4 blocks drawn from V4 and V1 codebooks held in a YUV
// form. Codebook entries are converted to the output form when loaded, so a
// block is a copy of prepared pixels; every read is bounded by its chunk,
// strip and frame, and every write by the frame buffer.

#include "Cinepak.h"

#include <GraphicsDefs.h>

#include <algorithm>
#include <cstring>

namespace {

// Each strip of a frame has its own slot of codebooks, so this also limits how many strips are
// decoded. A slot holds the larger, 32-bit layout: two codebooks of 256 entries of 16 bytes make
// 8192.
constexpr int32_t kStrips = 4;
constexpr int32_t kSlotBytes = 8192;

// Multi-byte numbers in the stream are big-endian. These helpers check no bounds; callers make
// sure the bytes are there.
uint32_t Read16(const uint8_t* p) { return uint32_t(p[0]) << 8 | p[1]; }
uint32_t Read24(const uint8_t* p) { return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]; }
uint32_t Read32(const uint8_t* p) { return uint32_t(p[0]) << 24 | Read24(p + 1); }

uint8_t Clamp(int32_t value) { return uint8_t(std::clamp(value, 0, 255)); }

// Green takes v whole and u halved (toward zero); this is the decoding the
// encoders of these movies assume, and it gives the same bytes as theirs.
int32_t GreenDelta(int32_t u, int32_t v) { return v + u / 2; }

// An entry is four brightness values followed by signed u and v. Brightness 100 with u 10 and v 20
// gives blue 120, green 75 and red 140, each clamped to a byte.
void ConvertEntry32(const uint8_t* entry, uint8_t* out)
{
    int32_t u = int8_t(entry[4]), v = int8_t(entry[5]);
    int32_t g = GreenDelta(u, v);
    for (int32_t i = 0; i < 4; i++) {
        int32_t y = entry[i];
        out[4 * i] = Clamp(y + 2 * u);
        out[4 * i + 1] = Clamp(y - g);
        out[4 * i + 2] = Clamp(y + 2 * v);
        out[4 * i + 3] = 0;
    }
}

// Rounds to the nearest multiple of 8 that fits five bits: 99 becomes 96, 100 becomes 104, and
// anything from 252 up becomes 248.
int32_t QuantizeDithered(int32_t value)
{
    value += 4;
    if (value < 0)
        return 0;
    if (value >= 256)
        return 248;
    return value & ~7;
}

uint8_t Index8(int32_t s, int32_t u, int32_t v)
{
    int32_t red = QuantizeDithered(s + 2 * v);
    int32_t green = QuantizeDithered(s - GreenDelta(u, v));
    int32_t blue = QuantizeDithered(s + 2 * u);
    // Five bits per colour form the index into the system's table from colours to palette entries.
    // Red 140, green 75 and blue 120 become 18, 9 and 15, so entry 18 * 1024 + 9 * 32 + 15 =
    // 18735.
    return system_colors()->inversion_map[(red / 8) * 1024 + (green / 8) * 32 + blue / 8];
}

void ConvertV4Entry8(const uint8_t* entry, uint8_t* out)
{
    static const int32_t kDither[4] = {0, 8, 12, 4};
    int32_t u = int8_t(entry[4]), v = int8_t(entry[5]);
    // The offsets added to the brightness are -18, 6, 18 and -6. They sum to zero, so the dither
    // leaves the average brightness of the four pixels alone.
    for (int32_t i = 0; i < 4; i++)
        out[i] = Index8(entry[i] + 3 * kDither[i] - 18, u, v);
}

void ConvertV1Entry8(const uint8_t* entry, uint8_t* out)
{
    static const int32_t kDither[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    int32_t u = int8_t(entry[4]), v = int8_t(entry[5]);
    for (int32_t r = 0; r < 4; r++)
        for (int32_t k = 0; k < 4; k++) {
            // Each brightness covers a 2x2 quarter of the block while the dither differs per
            // pixel: row 3, column 1 reads entry[2]. That is why 8-bit V1 entries are stored as
            // full 4x4 blocks, whereas DrawV1 enlarges the 32-bit ones itself.
            int32_t y = entry[(r / 2) * 2 + k / 2];
            out[r * 4 + k] = Index8(y + 3 * (kDither[r][k] - 8), u, v);
        }
}

// The V4 codebook of a slot, then the V1 codebook, in the output form.
struct Slot {
    uint8_t* base;
    bool depth32;
    uint8_t* V4(int32_t i) const { return base + i * (depth32 ? 16 : 4); }
    // V1 begins right after 256 V4 entries of 16 or 4 bytes. A V1 entry takes 16 bytes at either
    // depth: four 32-bit pixels or sixteen indexes.
    uint8_t* V1(int32_t i) const { return base + (depth32 ? 4096 : 1024) + i * 16; }
};

void ConvertInto(const Slot& slot, bool v4, int32_t index, const uint8_t* entry)
{
    if (slot.depth32)
        ConvertEntry32(entry, v4 ? slot.V4(index) : slot.V1(index));
    else if (v4)
        ConvertV4Entry8(entry, slot.V4(index));
    else
        ConvertV1Entry8(entry, slot.V1(index));
}

// A full load replaces entries from 0 upwards until 256 are done or the chunk runs out. A partial
// load has a 32-bit flag word before each group of 32 entries, top bit first: 0xA0000000 replaces
// entries 0 and 2 and skips the other 30. Entries not reached keep what they held.
void LoadCodebook(const uint8_t* chunk, const uint8_t* end, const Slot& slot, bool v4, bool partial)
{
    const uint8_t* p = chunk + 4;
    if (!partial) {
        for (int32_t i = 0; i < 256 && end - p >= 6; i++, p += 6)
            ConvertInto(slot, v4, i, p);
        return;
    }
    uint32_t flags = 0;
    for (int32_t i = 0; i < 256; i++) {
        if (i % 32 == 0) {
            if (end - p < 4)
                return;
            flags = Read32(p);
            p += 4;
        }
        bool present = flags & 0x80000000u;
        flags <<= 1;
        if (!present)
            continue;
        if (end - p < 6)
            return;
        ConvertInto(slot, v4, i, p);
        p += 6;
    }
}

// The output of one strip: where its blocks go and how many fit.
struct Target {
    uint8_t* bits;
    int32_t bytesPerRow;
    int32_t width;  // pixels of the frame buffer
    int32_t rows;   // rows of the frame buffer left from the strip's top
    bool depth32;
};

void DrawV1(const Target& t, const Slot& slot, int32_t x, int32_t y, uint8_t index)
{
    const uint8_t* e = slot.V1(index);
    for (int32_t r = 0; r < 4; r++) {
        // The row offset is computed in 64 bits so that a large frame cannot overflow it.
        uint8_t* row = t.bits + int64_t(y + r) * t.bytesPerRow;
        if (t.depth32) {
            // Rows 0 and 1 use the entry's first two pixels, rows 2 and 3 the last two, and each
            // pixel is written twice across.
            const uint8_t* a = e + ((r / 2) * 2) * 4;
            uint32_t* out = reinterpret_cast<uint32_t*>(row) + x;
            std::memcpy(out, a, 4);
            std::memcpy(out + 1, a, 4);
            std::memcpy(out + 2, a + 4, 4);
            std::memcpy(out + 3, a + 4, 4);
        } else
            std::memcpy(row + x, e + r * 4, 4);
    }
}

void DrawV4(const Target& t, const Slot& slot, int32_t x, int32_t y, const uint8_t* indexes)
{
    for (int32_t q = 0; q < 4; q++) {
        const uint8_t* e = slot.V4(indexes[q]);
        // The four indexes run left to right, then down: the last one, q = 3, lands at x + 2, y +
        // 2.
        int32_t qx = x + (q % 2) * 2, qy = y + (q / 2) * 2;
        for (int32_t r = 0; r < 2; r++) {
            uint8_t* row = t.bits + int64_t(qy + r) * t.bytesPerRow;
            if (t.depth32)
                std::memcpy(row + qx * 4, e + r * 8, 8);
            else
                std::memcpy(row + qx, e + r * 2, 2);
        }
    }
}

// Vectors of one chunk: 0x30 key (a bit per block: V4 or V1), 0x31 inter
// (a change bit, then V4 or V1), 0x32 V1 only (no bits).
void DecodeVectors(const uint8_t* chunk, const uint8_t* end, int32_t id, const Slot& slot,
    const Target& t, int32_t stripWidth, int32_t stripHeight)
{
    const uint8_t* p = chunk + 4;
    uint32_t flags = 0;
    int32_t bitsLeft = 0;
    // Flag words are mixed in with the codebook indexes: a new word is read from wherever p stands
    // once 32 bits are used up. Bits and indexes must therefore be taken strictly in stream order,
    // and the two bits of one block may come from different words.
    auto nextBit = [&](bool* bit) {
        if (bitsLeft == 0) {
            if (end - p < 4)
                return false;
            flags = Read32(p);
            p += 4;
            bitsLeft = 32;
        }
        *bit = flags & 0x80000000u;
        flags <<= 1;
        bitsLeft--;
        return true;
    };
    // Only whole blocks are coded; a strip 10 rows high is read as two rows of blocks.
    for (int32_t y = 0; y + 4 <= stripHeight; y += 4) {
        for (int32_t x = 0; x + 4 <= stripWidth; x += 4) {
            // A block outside the frame buffer is not drawn, but its bits and indexes are still
            // consumed below; otherwise the blocks after it would read the wrong data.
            bool inside = x + 4 <= t.width && y + 4 <= t.rows;
            bool useV4 = false;
            if (id == 0x31) {
                bool changes;
                if (!nextBit(&changes))
                    return;
                // An unchanged block keeps the pixels of the frame before, so the buffer has to
                // persist between calls.
                if (!changes)
                    continue;
            }
            if (id != 0x32 && !nextBit(&useV4))
                return;
            if (useV4) {
                if (end - p < 4)
                    return;
                if (inside)
                    DrawV4(t, slot, x, y, p);
                p += 4;
            } else {
                if (end - p < 1)
                    return;
                if (inside)
                    DrawV1(t, slot, x, y, *p);
                p += 1;
            }
        }
    }
}

} // namespace

// Each field is read only if the description is long enough to hold it; otherwise the result is 0.
uint32_t QTDescription::Type() const { return size >= 8 ? Read32(data + 4) : 0; }
int32_t QTDescription::Width() const { return size >= 36 ? int32_t(Read16(data + 32)) : 0; }
int32_t QTDescription::Height() const { return size >= 36 ? int32_t(Read16(data + 34)) : 0; }
int32_t QTDescription::Depth() const { return size >= 84 ? int32_t(Read16(data + 82)) : 0; }

bool VideoCodec::GetSize(const QTDescription& description, int32_t* width, int32_t* height)
{
    *width = description.Width();
    *height = description.Height();
    return true;
}

bool VideoCodec::Decompress(const uint8_t*, int32_t, const QTDescription&, uint8_t*, int32_t, int32_t)
{
    // The buffer is left as it is, and false means no failure here.
    return false;
}

// The codebooks start out zeroed, so a block that refers to an entry not yet loaded reads zeros
// instead of uninitialised memory.
CinepakCodec::CinepakCodec()
    : fCodebooks(new uint8_t[kStrips * kSlotBytes]())
{
}

// Rounds both sides up to whole 4x4 blocks: 158 becomes 160, and 160 stays.
bool CinepakCodec::GetSize(const QTDescription& description, int32_t* width, int32_t* height)
{
    *width = (description.Width() + 3) & ~3;
    *height = (description.Height() + 3) & ~3;
    return true;
}

bool CinepakCodec::Decompress(const uint8_t* data, int32_t length, const QTDescription& description,
    uint8_t* bits, int32_t bytesPerRow, int32_t depth)
{
    int32_t width, height;
    GetSize(description, &width, &height);
    // The decoder's limits are the rounded size from GetSize, so the buffer passed in must be at
    // least that large. The -1 of a bad frame turns into true.
    return DecodeCinepakFrame(data, length, fCodebooks.get(), bits, bytesPerRow, width, height, depth) != 0;
}

// Walks a 10-byte frame header, then up to four strips, each with a 12-byte header and its own
// chunks. The codebooks carry over between frames, so a movie must pass the same block each time.
// If a later strip is missing, the earlier ones have already been drawn.
int32_t DecodeCinepakFrame(const uint8_t* data, int32_t length, uint8_t* codebooks,
    uint8_t* bits, int32_t bytesPerRow, int32_t width, int32_t height, int32_t depth)
{
    if (data == nullptr || length < 10)
        return -1;
    int32_t flags = data[0];
    if (flags != 0 && flags != 1)
        return -1;
    // The length in the header may shorten the sample but not extend it: 5000 claimed with 4000
    // present ends at 4000. It never drops below the header itself.
    const uint8_t* end = data + std::min<int64_t>(length, std::max<uint32_t>(Read24(data + 1), 10));
    int32_t strips = std::min<int32_t>(int32_t(Read16(data + 8)), kStrips);
    bool depth32 = depth == 32;
    const uint8_t* p = data + 10;
    int32_t top = 0;
    for (int32_t s = 0; s < strips; s++) {
        // Chunks before the strip are skipped by their size.
        for (;;) {
            if (end - p < 12)
                return -1;
            uint32_t size = Read24(p + 1);
            if (p[0] == 0x10 || p[0] == 0x11)
                break;
            // A size below 4 would not cover the chunk's own header, and a size of 0 would keep
            // this loop on the same spot.
            if (size < 4 || size > uint32_t(end - p))
                return -1;
            p += size;
        }
        int32_t id = p[0];
        // The check for 12 remaining bytes above guarantees that the clamp's lower bound does not
        // exceed its upper one.
        const uint8_t* stripEnd = p + std::clamp<int64_t>(Read24(p + 1), 12, end - p);
        int32_t stripHeight = int32_t(Read16(p + 8)) - int32_t(Read16(p + 4));
        int32_t stripWidth = int32_t(Read16(p + 10)) - int32_t(Read16(p + 6));
        Slot slot{codebooks + s * kSlotBytes, depth32};
        // In such a frame an 0x11 strip starts from the codebooks the strip above has just
        // finished with. In the other cases a slot keeps what it held after the previous frame.
        if (s > 0 && flags == 0 && id == 0x11)
            std::memcpy(slot.base, slot.base - kSlotBytes, kSlotBytes);
        // The strip's place comes from the heights of the strips before it, not from its own
        // coordinates. Once top passes the frame's height, rows is 0, so no block counts as inside
        // and nothing is drawn.
        Target target{bits + int64_t(std::min(top, height)) * bytesPerRow, bytesPerRow, width,
            std::max(height - top, 0), depth32};
        const uint8_t* c = p + 12;
        while (stripEnd - c >= 4) {
            uint32_t size = Read24(c + 1);
            // A bad chunk size ends this strip alone; decoding goes on with the next one at
            // stripEnd.
            if (size < 4 || size > uint32_t(stripEnd - c))
                break;
            const uint8_t* chunkEnd = c + size;
            switch (c[0]) {
            case 0x20: case 0x21: LoadCodebook(c, chunkEnd, slot, true, c[0] == 0x21); break;
            case 0x22: case 0x23: LoadCodebook(c, chunkEnd, slot, false, c[0] == 0x23); break;
            case 0x30: case 0x31: case 0x32:
                if (stripWidth > 0 && stripHeight > 0)
                    DecodeVectors(c, chunkEnd, c[0], slot, target, stripWidth, stripHeight);
                break;
            default: break;
            }
            c = chunkEnd;
        }
        if (stripHeight > 0)
            top += stripHeight;
        p = stripEnd;
    }
    return 0;
}

std::unique_ptr<VideoCodec> NewVideoCodec(uint32_t type)
{
    // The type is compared as the big-endian number QTDescription::Type reads. The result is never
    // null.
    if (type == 0x63766964) // 'cvid'
        return std::make_unique<CinepakCodec>();
    return std::make_unique<VideoCodec>();
}
