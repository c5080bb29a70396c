#include "PatchEncoder.h"

#include <zlib.h>

#include <cstring>
#include <unordered_map>

#include "ground/Types.h"

namespace pkgmaker {

namespace {

// Matches are found on blocks of this many bytes of the old file.
constexpr size_t kBlock = 16;
// A copy costs up to 7 bytes: shorter matches are inserted.
constexpr size_t kMinMatch = 12;
// The longest length one instruction holds.
constexpr uint64 kMaxLength = (15ull << 16 | 0xFFFF) + 4113;

uint64 BlockHash(const unsigned char* p)
{
    uint64 h = 1469598103934665603ull;
    for (size_t i = 0; i < kBlock; i++)
        h = (h ^ p[i]) * 1099511628211ull;
    return h;
}

void Put(std::string* out, uint64 value, int bytes)
{
    for (int i = bytes - 1; i >= 0; i--)
        *out += (char)(value >> (8 * i));
}

// The opcode and extension bytes of one instruction of the given base.
void Instruction(std::string* out, int base, uint64 length)
{
    if (length <= 16) {
        *out += (char)((length - 1) << 4 | (uint64)base);
    } else if (length <= 4112) {
        uint64 v = length - 17;
        *out += (char)((v >> 8) << 4 | (uint64)(base + 1));
        Put(out, v & 0xFF, 1);
    } else {
        uint64 v = length - 4113;
        *out += (char)((v >> 16) << 4 | (uint64)(base + 2));
        Put(out, v & 0xFFFF, 2);
    }
}

void Insert(std::string* out, const std::string& data, size_t from, size_t length)
{
    while (length > 0) {
        size_t piece = length > kMaxLength ? (size_t)kMaxLength : length;
        Instruction(out, 0, piece);
        out->append(data, from, piece);
        from += piece;
        length -= piece;
    }
}

void Copy(std::string* out, uint64 offset, uint64 length)
{
    while (length > 0) {
        uint64 piece = length > kMaxLength ? kMaxLength : length;
        int bytes = offset < 0x10000 ? 2 : offset < 0x1000000 ? 3 : 4;
        Instruction(out, bytes == 2 ? 3 : bytes == 3 ? 6 : 9, piece);
        Put(out, offset, bytes);
        offset += piece;
        length -= piece;
    }
}

uint32 Crc(const std::string& data)
{
    return (uint32)crc32(crc32(0, nullptr, 0), (const Bytef*)data.data(), (uInt)data.size());
}

}   // namespace

std::string MakePatch(const std::string& oldData, const std::string& newData)
{
    std::string out;
    Put(&out, 'SCpt', 4);
    Put(&out, oldData.size(), 4);
    Put(&out, Crc(oldData), 4);
    Put(&out, newData.size(), 4);
    Put(&out, Crc(newData), 4);

    const unsigned char* o = (const unsigned char*)oldData.data();
    const unsigned char* n = (const unsigned char*)newData.data();
    std::unordered_map<uint64, size_t> blocks;
    // Copy offsets have at most 4 bytes.
    size_t indexed = oldData.size() < 0xFFFFFFFFull ? oldData.size() : 0xFFFFFFFFull - kBlock;
    for (size_t at = 0; at + kBlock <= indexed; at += kBlock)
        blocks.emplace(BlockHash(o + at), at);

    size_t pending = 0;   // start of bytes not yet written
    size_t i = 0;
    while (i + kBlock <= newData.size()) {
        auto found = blocks.find(BlockHash(n + i));
        if (found == blocks.end() || memcmp(o + found->second, n + i, kBlock) != 0) {
            i++;
            continue;
        }
        size_t from = found->second, to = i;
        // Grow the match backwards into the pending bytes and forwards.
        while (from > 0 && to > pending && o[from - 1] == n[to - 1]) {
            from--;
            to--;
        }
        size_t end = i + kBlock, oldEnd = found->second + kBlock;
        while (end < newData.size() && oldEnd < indexed && n[end] == o[oldEnd]) {
            end++;
            oldEnd++;
        }
        if (end - to < kMinMatch) {
            i++;
            continue;
        }
        Insert(&out, newData, pending, to - pending);
        Copy(&out, from, end - to);
        pending = i = end;
    }
    Insert(&out, newData, pending, newData.size() - pending);
    out += (char)0x0F;
    return out;
}

}   // namespace pkgmaker
