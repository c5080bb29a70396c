#pragma once
// The key map file and its text form, shared by the keymap tool and the
// Keymap editor: the byte order of the record, the string block, reading
// and writing the file, the dump and the parser of the text form.
//
// A key map is a `key_map` record (host order in memory, big-endian in
// files) and a block of strings, each a length byte and that many bytes;
// every offset of the record names the length byte of one string.

#include "InterfaceDefs.h"

#include <cstdio>
#include <string>
#include <vector>

namespace keymap {

using KeyBlock = std::vector<char>;

// The block limits of the two readers.
constexpr size_t kToolBlockLimit = 346064;
constexpr size_t kEditorBlockLimit = 5000;
// The record and the length word that come before the block.
constexpr size_t kRecordSize = sizeof(key_map);
constexpr size_t kHeaderSize = kRecordSize + 4;

// Byte-swaps every 32-bit field of the record in place (host order to
// big-endian and back; the same routine both ways).
void swap_key_map(key_map* map);

// The offset of a string equal to (length, bytes) in the block, appending
// it at the end when none is there yet.
int32 store_key_string(KeyBlock* block, const char* bytes, uint8 length);

// The string at `offset` of the block; false when its length byte or its
// bytes lie outside the block.
bool key_string_at(const char* block, size_t blockLength, int32 offset, std::string* out);

// The record's 128-entry tables in the order of the record (control first,
// normal last) and the five dead-key tables (16 pairs each).
int32* key_table(key_map* map, int table);
const int32* key_table(const key_map& map, int table);
int32* dead_key_table(key_map* map, int deadKey);
const int32* dead_key_table(const key_map& map, int deadKey);
uint32* dead_key_mask(key_map* map, int deadKey);
uint32 dead_key_mask(const key_map& map, int deadKey);
constexpr int kTableCount = 9;
constexpr int kDeadKeyCount = 5;
// Table indexes in the record's order.
enum KeyTable : int {
    kControlTable = 0,
    kOptionCapsShiftTable,
    kOptionCapsTable,
    kOptionShiftTable,
    kOptionTable,
    kCapsShiftTable,
    kCapsTable,
    kShiftTable,
    kNormalTable,
};

enum class ReadResult {
    kOk,
    kCannotOpen,   // errno tells why
    kShortRecord,
    kShortLength,   // *lengthBytesRead tells how many of the 4 came
    kBlockTooLarge,
    kShortBlock,
    kBadOffset,   // a string outside the block, or a modifier key no key code
};

// Reads a key map file: the record (converted to host order), the length
// word and the block, refusing a block larger than `limit` and a record
// whose strings lie outside its block or whose modifier keys are no key
// codes (the display server would not take such a map). Nothing is changed on failure.
ReadResult read_key_map_file(const char* path, size_t limit, key_map* map, KeyBlock* block,
    size_t* lengthBytesRead = nullptr);

// The file's bytes for a record in host order and its block.
std::string key_map_file_bytes(const key_map& map, const KeyBlock& block);

// The text form of a map, as `keymap -d` prints it. `blockLength` bounds
// the strings read (a string outside the block is dumped as empty).
std::string dump_key_map(const key_map& map, const char* block, size_t blockLength);

// Parses a text form on top of a base map (the map in force): the result
// starts as the base with its strings copied into a fresh block, and each
// line changes what it names (no stream: the base alone). Messages go to
// `errors`. Returns the number of bad lines.
int parse_key_map_text(FILE* in, const key_map& base, const char* baseBlock, size_t baseBlockLength,
    key_map* map, KeyBlock* block, FILE* errors);

}   // namespace keymap

namespace keymap {

// A key map with every string its own copy (Keymap edits it this way):
// the 14 fields Version to LockSettings, the nine tables, all 16 pairs of
// the five dead keys and the five masks, in host order.
struct UnpackedKeyMap {
    uint32 fields[14] = {};
    std::string tables[kTableCount][128];
    std::string deadKeys[kDeadKeyCount][32];
    uint32 masks[kDeadKeyCount] = {};
};

void unpack_key_map(const key_map& map, const KeyBlock& block, UnpackedKeyMap* out);
// A record and a block built afresh, one copy of a string per offset, in
// record order (tables, then dead keys).
void pack_key_map(const UnpackedKeyMap& in, key_map* map, KeyBlock* block);

}   // namespace keymap
