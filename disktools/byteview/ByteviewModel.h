#pragma once
// What Byteview computes apart from its windows: the settings record and
// its file, numbers in the chosen base, the selection read as a block
// number, and the search over a whole file or device in chunks.

#include <ground/Types.h>

#include <functional>
#include <string>

namespace byteview {

// The options every probe window shares, as the settings file keeps them.
struct probe_settings {
    int32 base = 16;        // 10 or 16
    int32 font_size = 10;   // 0: fit the window
    uint8 case_sensitive = 0;
    uint8 padding[3] = {0, 0, 0};
};
static_assert(sizeof(probe_settings) == 12);

// A block number or offset in the base: "26" or "0x1a".
std::string FormatNumber(int64 value, int32 base);
// The "of" text beside the block number.
std::string FormatTotal(int64 total, int32 base);
// A typed block number in the base (base 16 takes a "0x" prefix); false
// when the text is no unsigned number.
bool ParseNumber(const std::string& text, int32 base, int64* value);

// The selected bytes (at most 8) read as a number, most significant
// first, and byte-swapped at 16, 32 or 64 bits by their count. Bit 0 of
// the result: the native value names a block (below `blocks`); bit 1: the
// swapped one does.
int SelectionAsBlock(const uint8* bytes, int32 count, int64 blocks, uint64* native, uint64* swapped);

// Whether `needle` lies at `at`: equal bytes, or with `caseSensitive`
// false "a" to "z" taken as their capitals on either side.
bool MatchesAt(const uint8* at, const uint8* needle, size_t length, bool caseSensitive);

// Reads up to `size` bytes at `position` into `into`; the bytes read, 0 at
// the end, negative on an error.
using ChunkReader = std::function<ssize_t(int64 position, uint8* into, size_t size)>;
// Called after each chunk with the position reached; true stops the search.
using SearchProgress = std::function<bool(int64 position)>;

inline constexpr size_t kChunkSize = 65536;

// Searches `size` bytes for `needle` from `start` to the end, then once
// from the beginning up to where it began, so every occurrence is found
// whichever chunk it starts in: chunks overlap by the needle's length - 1.
// The position of the match, or -1 (not found or stopped).
int64 Search(const ChunkReader& read, int64 size, int64 start, const std::string& needle, bool caseSensitive,
    const SearchProgress& progress = nullptr);

}   // namespace byteview
