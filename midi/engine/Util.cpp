// Engine utilities: tagged blocks, big-endian numbers, bit sets, 16.16
// arithmetic, the time base, text helpers, the descrambler and the
// decompressor.
#include "EngineInternal.h"
#include "ScrambleKeys.h"

#include <stdlib.h>
#include <string.h>
#include <time.h>

namespace {

// Provides the memory blocks, byte order helpers, arithmetic and unpacking that the engine builds
// on. EngNewPtr puts a 12-byte header before the caller's part: a tag, the size, and a second tag.
// EngDisposePtr and EngGetPtrSize look for both tags before they trust the size or free anything.
// Decompress returns such a block, so its result goes back through EngDisposePtr.
constexpr uint32_t kTagFront = 0x4F58454C;  // 'OXEL'
constexpr uint32_t kTagBack = 0x47534E44;  // 'GSND'
constexpr size_t kHeader = 12;
// The 12 header bytes sit right before the caller's part, which is kept
// 16-byte aligned: 4 bytes of padding lead the allocation.
constexpr size_t kPad = 4;

}  // namespace

extern "C" void* EngNewPtr(long size)
{
    // The sign is tested before the cast, and the 2^31 limit lets the size fit the header's 32-bit
    // field.
    if (size < 0 || (unsigned long)size > (1ul << 31))
        return nullptr;
    uint8_t* raw = (uint8_t*)calloc(1, (size_t)size + kHeader + kPad);
    if (raw == nullptr)
        return nullptr;
    uint8_t* block = raw + kPad;
    eng::WriteBE32(block, kTagFront);
    // The size is kept in host order, unlike the tags, and EngGetPtrSize reads it back the same
    // way.
    uint32_t host = (uint32_t)size;
    memcpy(block + 4, &host, 4);
    eng::WriteBE32(block + 8, kTagBack);
    return block + kHeader;
}

static bool IsTagged(const void* p)
{
    if (p == nullptr)
        return false;
    const uint8_t* block = (const uint8_t*)p - kHeader;
    return eng::ReadBE32(block) == kTagFront && eng::ReadBE32(block + 8) == kTagBack;
}

extern "C" void EngDisposePtr(void* p)
{
    if (!IsTagged(p))
        return;
    uint8_t* block = (uint8_t*)p - kHeader;
    // Clear the tags so a second dispose of the same pointer does nothing.
    memset(block, 0, kHeader);
    // free needs the address calloc returned, which lies 16 bytes before the caller's pointer.
    free(block - kPad);
}

extern "C" long EngGetPtrSize(const void* p)
{
    if (!IsTagged(p))
        return 0;
    uint32_t host;
    memcpy(&host, (const uint8_t*)p - 8, 4);
    return (long)host;
}

namespace eng {

uint16 ReadBE16(const void* p)
{
    const uint8* b = (const uint8*)p;
    return uint16((b[0] << 8) | b[1]);
}

uint32 ReadBE32(const void* p)
{
    const uint8* b = (const uint8*)p;
    // Each byte is widened before its shift, because a top byte of 128 or more would not fit a
    // signed int when shifted by 24.
    return (uint32(b[0]) << 24) | (uint32(b[1]) << 16) | (uint32(b[2]) << 8) | b[3];
}

void WriteBE16(void* p, uint16 v)
{
    uint8* b = (uint8*)p;
    b[0] = uint8(v >> 8);
    b[1] = uint8(v);
}

void WriteBE32(void* p, uint32 v)
{
    uint8* b = (uint8*)p;
    b[0] = uint8(v >> 24);
    b[1] = uint8(v >> 16);
    b[2] = uint8(v >> 8);
    b[3] = uint8(v);
}

// Bits count from the low end of each byte: n = 10 is mask 0x04 in byte 1.
void BitSet(void* bits, uint32 n) { ((uint8*)bits)[n / 8] |= uint8(1u << (n % 8)); }
void BitClear(void* bits, uint32 n) { ((uint8*)bits)[n / 8] &= uint8(~(1u << (n % 8))); }
bool BitTest(const void* bits, uint32 n) { return (((const uint8*)bits)[n / 8] >> (n % 8)) & 1; }

// Multiplies 16.16 numbers by halves, dropping bits below the fraction and wrapping on overflow.
// For 1.5 × 2.0 the parts are 0x20000 and 0x10000, which add to 0x30000, or 3.0.
uint32 FixedMultiply(uint32 a, uint32 b)
{
    if (a == 0 || b == 0)
        return 0;
    uint32 ah = a >> 16, al = a & 0xFFFF, bh = b >> 16, bl = b & 0xFFFF;
    return ((ah * bh) << 16) + ah * bl + bh * al + ((al * bl) >> 16);
}

uint32 FixedDivide(uint32 a, uint32 b)
{
    if (b == 0)
        return 0xFFFFFFFF;
    uint64 bit = 65536, divisor = b, rest = a, result = 0;
    // Line the divisor up under the dividend first, then halve.
    while (divisor <= rest / 2 && bit < (1ull << 32)) {
        divisor <<= 1;
        bit <<= 1;
    }
    for (int i = 0; i < 48 && bit != 0; i++) {
        if (rest >= divisor) {
            rest -= divisor;
            result += bit;
        }
        divisor >>= 1;
        bit >>= 1;
        if (divisor == 0)
            break;
    }
    return uint32(result);
}

uint32 Microseconds()
{
    static int64 origin = -1;
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    int64 now = int64(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
    int64 expected = -1;
    // Only the first caller replaces -1, so threads that race here still share one origin.
    __atomic_compare_exchange_n(&origin, &expected, now, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
    // The result wraps after about 71 minutes, so compare times by unsigned difference.
    return uint32(now - __atomic_load_n(&origin, __ATOMIC_SEQ_CST));
}

// Cuts the text to room - 1 characters and ends it with a zero. A null path becomes an empty
// string.
void CopyPath(char* to, size_t room, const char* path)
{
    if (room == 0)
        return;
    if (path == nullptr)
        path = "";
    size_t n = strnlen(path, room - 1);
    memcpy(to, path, n);
    to[n] = 0;
}

char LowerChar(char c) { return (c >= 'A' && c <= 'Z') ? char(c + 32) : c; }

int CompareNoCase(const char* a, const char* b, size_t n)
{
    for (size_t i = 0; i < n; i++) {
        if (LowerChar(a[i]) != LowerChar(b[i]))
            return int(uint8(a[i])) - int(uint8(b[i]));
        if (a[i] == 0)
            break;
    }
    return 0;
}

// Skips leading spaces and reads up to 12 digits, wrapping on overflow; no digits give 0. A sign
// is not understood.
int32 TextToNumber(const char* text, size_t length)
{
    size_t i = 0;
    while (i < length && text[i] == ' ')
        i++;
    int32 value = 0;
    for (int digits = 0; i < length && digits < 12 && text[i] >= '0' && text[i] <= '9'; i++, digits++)
        value = int32(uint32(value) * 10 + uint32(text[i] - '0'));
    return value;
}

void Descramble(void* data, size_t length)
{
    uint8* p = (uint8*)data;
    uint32 key = kScrambleSeed;
    for (size_t i = 0; i < length; i++) {
        // The scrambled byte drives the next key, so it must be saved before it is overwritten.
        // Scramble feeds its output byte for the same reason, which keeps both key sequences
        // equal.
        uint8 b = p[i];
        p[i] = uint8(b ^ (key >> 8));
        key = (b + key) * kScrambleMultiplier + kScrambleAddend;
    }
}

void Scramble(void* data, size_t length)
{
    uint8* p = (uint8*)data;
    uint32 key = kScrambleSeed;
    for (size_t i = 0; i < length; i++) {
        uint8 b = uint8(p[i] ^ (key >> 8));
        p[i] = b;
        key = (b + key) * kScrambleMultiplier + kScrambleAddend;
    }
}

// Unpacks a 4-byte big-endian size followed by groups of eight items, each group led by a flag
// byte read from its low bit. A set flag is a literal byte, a clear one a two-byte back reference.
// Input that ends early gives a shorter result, reported through unpackedSize.
void* Decompress(const void* data, size_t length, size_t* unpackedSize, bool sound)
{
    const uint8* in = (const uint8*)data;
    if (length < 4)
        return nullptr;
    uint32 size = ReadBE32(in);
    if (sound && (size >> 24) != 0)
        return nullptr;
    // Each input byte yields at most 18 output bytes: a size beyond that is a
    // lie and would only waste memory.
    if (uint64(size) > uint64(length) * 18 + 18)
        return nullptr;
    uint8* out = (uint8*)EngNewPtr(long(size));
    if (out == nullptr)
        return nullptr;
    size_t ip = 4, op = 0;
    while (ip < length && op < size) {
        uint8 flags = in[ip++];
        for (int bit = 0; bit < 8 && ip < length && op < size; bit++) {
            if (flags & (1 << bit)) {
                out[op++] = in[ip++];
            } else {
                if (ip + 1 >= length) {
                    ip = length;
                    break;
                }
                uint8 b0 = in[ip], b1 = in[ip + 1];
                ip += 2;
                size_t count = (b0 >> 4) + 3;
                // Bytes 0x2F, 0xFE mean count 2 + 3 = 5 and distance 4096 - 4094 = 2.
                size_t distance = 4096 - ((size_t(b0 & 15) << 8) + b1);
                // A reference before the start of the output is corrupt data.
                if (distance > op) {
                    EngDisposePtr(out);
                    return nullptr;
                }
                // Copying byte by byte matters when the ranges overlap: distance 2 and count 5
                // turn AB into ABABABA.
                for (size_t k = 0; k < count && op < size; k++, op++)
                    out[op] = out[op - distance];
            }
        }
    }
    // Sound data holds differences between neighbouring bytes, so a running sum modulo 256
    // restores it.
    if (sound) {
        for (size_t i = 1; i < op; i++)
            out[i] = uint8(out[i] + out[i - 1]);
    }
    *unpackedSize = op;
    return out;
}

}  // namespace eng
