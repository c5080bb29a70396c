/*
 * Maps key strokes to command numbers, in numbered contexts that fall back to context 1, and reads
 * and writes these tables as a byte stream in either byte order. A key message becomes a stroke in
 * KeyBindingFromMessage, which IsPrefixKey can test against four prefix keys and FindCommand can
 * look up. Read parses into local tables and swaps them in at the end, while Write builds its
 * bytes first and then touches the stream. The instance's tables are guarded by fLock, shared for
 * lookups and exclusive for changes. The factory bindings and the command names are constant
 * tables that need no lock.
 */
#include "VKeyBindingManager.h"

#include "InterfaceDefs.h"
#include "YByteOrder.h"
#include "YMallocIO.h"
#include "YMessage.h"
#include "YPositionIO.h"

#include <atomic>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

// The manager that Current hands out, null when there is none. It is atomic because it is read and
// replaced without fLock.
std::atomic<VKeyBindingManager*> sCurrent{nullptr};

constexpr int16 S = kShiftKeyBit;
constexpr int16 C = kCommandKeyBit;
constexpr int16 K = kControlKeyBit;
constexpr int16 O = kOptionKeyBit;

// These keys arrive as control characters, so they fit the same field as a letter and need no key
// code flag.
constexpr int16 kBackspace = 0x08, kTab = 0x09, kHome = 0x01, kEnd = 0x04, kPageUp = 0x0B,
    kPageDown = 0x0C, kLeft = 0x1C, kRight = 0x1D, kUp = 0x1E, kDown = 0x1F, kDelete = 0x7F;

// One factory row: a command with its primary and alternate stroke. Zeros for the alternate mean
// that there is none. The reserved value goes to the primary key alone; FlattenDefaults passes 1
// for the alternate.
struct FactoryBinding {
    int32 command;
    int16 modifiers;
    int16 key;
    int16 altModifiers;
    int16 altKey;
    uint8 reserved = 1;
};

// Bindings of context 1, which the other contexts fall back to. Letters are in upper case because
// KeyBindingFromMessage produces them so; a lower case letter here would not match. The row for
// 1003 gives Close All two strokes, Command-Option-W and Command-Control-W.
const FactoryBinding kContext1[] = {
    {2, C, 'N', 0, 0}, {1000, C | S, 'N', 0, 0}, {1006, C, 'O', 0, 0}, {1001, C, 'D', 0, 0},
    {4, C, 'W', 0, 0}, {1003, C | O, 'W', C | K, 'W'}, {5, C, 'S', 0, 0},
    {1004, C | O, 'S', C | K, 'S'}, {9, C, 'P', 0, 0}, {10, C, 'Q', 0, 0}, {11, C, 'Z', 0, 0},
    {1105, C | S, 'Z', 0, 0}, {12, C, 'X', 0, 0}, {13, C, 'C', 0, 0}, {14, C, 'V', 0, 0},
    {16, C, 'A', 0, 0}, {1100, C, 'B', 0, 0}, {1101, C, '[', 0, 0}, {1102, C, ']', 0, 0},
    {1200, C, 'F', 0, 0}, {1201, C, 'G', 0, 0}, {1210, C | S, 'G', 0, 0}, {1202, C, 'T', 0, 0},
    {1211, C | S, 'T', 0, 0}, {1203, C, 'E', 0, 0}, {1212, C | S, 'E', 0, 0},
    {1204, C, 'H', 0, 0}, {1213, C | S, 'H', 0, 0}, {1205, C, '=', 0, 0}, {1206, C, 'L', 0, 0},
    {1214, C | S, 'L', 0, 0}, {1215, C, '\'', 0, 0}, {1209, C, ',', 0, 0},
    {1453, O, kBackspace, 0, 0}, {1403, C, 'K', 0, 0}, {1400, C, ';', 0, 0},
    {1405, C, 'U', 0, 0}, {1406, C, 'M', 0, 0}, {1407, C, '-', 0, 0},
    {1408, C | O, '-', C | K, '-'}, {1412, C, 'R', 0, 0}, {1413, C | O, 'R', 0, 0},
    {1303, C, '/', 0, 0}, {1416, C, 'I', 0, 0}, {2000, C, '0', 0, 0}, {2001, C, '1', 0, 0},
    {2002, C, '2', 0, 0}, {2003, C, '3', 0, 0}, {2004, C, '4', 0, 0}, {2005, C, '5', 0, 0},
    {2006, C, '6', 0, 0}, {2007, C, '7', 0, 0}, {2008, C, '8', 0, 0}, {2009, C, '9', 0, 0},
    {4000, C, kTab, 0, 0}, {4003, C | O, kUp, C | K, kUp}, {4004, C | O, kDown, C | K, kDown},
    {4005, C, '.', 0, 0},
};

// Bindings of context 2, searched before context 1 when that context is asked for. Plain arrows
// with no modifiers are bound here, not in context 1, so they have no factory command elsewhere.
// The row for 3018 is the one that sets the reserved value to 0.
const FactoryBinding kContext2[] = {
    {3001, 0, kLeft, 0, 0}, {3002, 0, kRight, 0, 0}, {3003, O, kLeft, 0, 0},
    {3004, O, kRight, 0, 0}, {3005, K, kLeft, 0, 0}, {3006, K, kRight, 0, 0},
    {3007, C, kLeft, 0, 0}, {3008, C, kRight, 0, 0}, {3009, 0, kUp, 0, 0},
    {3010, 0, kDown, 0, 0}, {3011, O, kUp, 0, 0}, {3012, O, kDown, 0, 0},
    {3013, C, kUp, 0, 0}, {3014, C, kDown, 0, 0}, {3015, 0, kBackspace, 0, 0},
    {3016, 0, kDelete, 0, 0}, {3018, C, kDelete, 0, 0, 0}, {3020, C, kBackspace, 0, 0},
    {3021, S, kLeft, 0, 0}, {3022, S, kRight, 0, 0}, {3023, O | S, kLeft, 0, 0},
    {3024, O | S, kRight, 0, 0}, {3025, K | S, kLeft, 0, 0}, {3026, K | S, kRight, 0, 0},
    {3027, S, kUp, 0, 0}, {3028, S, kDown, 0, 0}, {3029, C | S, kLeft, 0, 0},
    {3030, C | S, kRight, 0, 0}, {3031, O | S, kUp, 0, 0}, {3032, O | S, kDown, 0, 0},
    {3033, C | S, kUp, 0, 0}, {3034, C | S, kDown, 0, 0}, {3035, K, kUp, 0, 0},
    {3036, K, kDown, 0, 0}, {3037, 0, kPageUp, 0, 0}, {3038, 0, kPageDown, 0, 0},
    {3039, 0, kHome, 0, 0}, {3040, 0, kEnd, 0, 0},
};
// The row counts are fixed at build time, so a row lost or added by accident stops the build. A
// deliberate change must update the number too.
static_assert(sizeof kContext1 / sizeof kContext1[0] == 58);
static_assert(sizeof kContext2 / sizeof kContext2[0] == 38);

// ---- the command table

const KeyCommandRecord kFileMenu[] = {
    {2, "New Text"}, {1000, "New Project"}, {1006, "Open…"}, {1001, "Open File…"},
    {4, "Close"}, {1003, "Close All"}, {5, "Save"}, {1004, "Save All"}, {6, "Save As…"},
    {18, "Save A Copy As…"}, {7, "Revert…"}, {9, "Print…"}, {8, "Page Setup…"},
    {1, "About Tavik"}, {10, "Quit"},
};
const KeyCommandRecord kEditMenu[] = {
    {11, "Undo"}, {1105, "Redo"}, {12, "Cut"}, {13, "Copy"}, {14, "Paste"}, {15, "Clear"},
    {16, "Select All"}, {1100, "Balance"}, {1101, "Shift Left"}, {1102, "Shift right"},
};
const KeyCommandRecord kSearchMenu[] = {
    {1200, "Find"}, {1201, "Find Next"}, {1210, "Find Previous"}, {1202, "Find in Next File"},
    {1211, "Find in Previous File"}, {1203, "Enter 'Find' String"},
    {1212, "Enter 'Replace' String"}, {1204, "Find Selection"},
    {1213, "Find Previous Selection"}, {1205, "Replace"}, {1206, "Replace & Find Next"},
    {1214, "Replace & Find Previous"}, {1207, "Replace All"}, {1216, "Go Back"},
    {1209, "Go To Line…"}, {1215, "Find Definition"},
};
const KeyCommandRecord kProjectMenu[] = {
    {1450, "Add to Project"}, {1451, "Add Files…"}, {1453, "Remove Selected Items"},
    {1452, "New Group"}, {1403, "Compile"}, {1400, "Check Syntax"}, {1405, "Bring Up to Date"},
    {5005, "Link"}, {1406, "Make"}, {1402, "Precompile"}, {1401, "Preprocess"},
    {1404, "Disassemble"}, {1407, "Remove Objects"}, {1408, "Remove Objects and Compact"},
    {1409, "Reset File Paths"}, {1411, "Enable Debugger"}, {1412, "Run"}, {1413, "Debug"},
};
const KeyCommandRecord kWindowMenu[] = {
    {1300, "Stack"}, {1301, "Tile"}, {1302, "Tile Vertical"}, {1303, "Zoom Window"},
    {1104, "Settings Window"}, {1416, "Message Window"}, {2000, "Project Window"},
    {2001, "Select Document 1"}, {2002, "Select Document 2"}, {2003, "Select Document 3"},
    {2004, "Select Document 4"}, {2005, "Select Document 5"}, {2006, "Select Document 6"},
    {2007, "Select Document 7"}, {2008, "Select Document 8"}, {2009, "Select Document 9"},
};
const KeyCommandRecord kMisc[] = {
    {4000, "Go to header/source file"}, {4003, "Go to previous error message"},
    {4004, "Go to next error message"}, {4005, "Stop operation"},
};
const KeyCommandRecord kEditorCommands[] = {
    {3001, "Move character left"}, {3002, "Move character right"}, {3003, "Move word left"},
    {3004, "Move word right"}, {3005, "Move sub-word left"}, {3006, "Move sub-word right"},
    {3007, "Move to start of line"}, {3008, "Move to end of line"},
    {3009, "Move to previous line"}, {3010, "Move to next line"}, {3011, "Move to top of page"},
    {3012, "Move to bottom of page"}, {3013, "Move to start of file"},
    {3014, "Move to end of file"}, {3015, "Delete character left"},
    {3016, "Delete character right"}, {3018, "Delete to end of line"},
    {3020, "Delete to end of file"}, {3021, "Character select left"},
    {3022, "Character select right"}, {3023, "Select previous word"},
    {3024, "Select next word"}, {3025, "Select previous sub-word"},
    {3026, "Select next sub-word"}, {3027, "Select previous line"}, {3028, "Select next line"},
    {3029, "Select to start of line"}, {3030, "Select to end of line"},
    {3031, "Select to start of page"}, {3032, "Select to end of page"},
    {3033, "Select to start of file"}, {3034, "Select to end of file"},
    {3035, "Scroll line up"}, {3036, "Scroll line down"}, {3037, "Scroll page up"},
    {3038, "Scroll page down"}, {3039, "Scroll to start of file"},
    {3040, "Scroll to end of file"},
};
// These numbers are not unique in the whole table: 1 and 2 also stand in the File menu, which
// GetCommandInfo finds first. Reach these rows through GetCommandGroup.
const KeyCommandRecord kPrefixKeys[] = {
    {0, "Quote key"}, {1, "Prefix Key 1"}, {2, "Prefix Key 2"}, {3, "Prefix Key 3"},
};

// The count comes from the array itself, so a row added to a table is picked up without another
// edit.
#define GROUP(name, table) {name, int32(sizeof table / sizeof table[0]), table}
// The order is part of the interface: GetCommandGroup takes the position, from 0 for the File menu
// to 7 for the prefix keys.
const KeyCommandGroup kGroups[8] = {
    GROUP("File Menu", kFileMenu), GROUP("Edit Menu", kEditMenu),
    GROUP("Search Menu", kSearchMenu), GROUP("Project Menu", kProjectMenu),
    GROUP("Window Menu", kWindowMenu), GROUP("Misc.", kMisc),
    GROUP("Editor Commands", kEditorCommands), GROUP("Prefix Keys", kPrefixKeys),
};
#undef GROUP

// Starts from an all-zero binding, so prefix and isKeyCode stay 0. A key with neither modifiers
// nor character stays zero throughout, whatever reserved value is passed.
KeyBinding MakeKey(int16 modifiers, int16 key, uint8 reserved)
{
    KeyBinding binding{};
    binding.modifiers = modifiers;
    binding.key = key;
    binding.reserved = (modifiers != 0 || key != 0) ? reserved : 0;
    return binding;
}

// Writes 8 bytes: prefix at 0, modifiers at 2, key at 4, then two single bytes that need no
// swapping. GetKey must keep the same offsets.
void PutKey(uint8* p, const KeyBinding& key, bool bigEndian)
{
    if (bigEndian) {
        write_be16(p, uint16(key.prefix));
        write_be16(p + 2, uint16(key.modifiers));
        write_be16(p + 4, uint16(key.key));
    } else {
        write_le16(p, uint16(key.prefix));
        write_le16(p + 2, uint16(key.modifiers));
        write_le16(p + 4, uint16(key.key));
    }
    p[6] = key.isKeyCode;
    p[7] = key.reserved;
}

// Reads 8 bytes without a bounds check; Read makes sure beforehand that they are there.
KeyBinding GetKey(const uint8* p, bool bigEndian)
{
    KeyBinding key;
    key.prefix = int16(bigEndian ? read_be16(p) : read_le16(p));
    key.modifiers = int16(bigEndian ? read_be16(p + 2) : read_le16(p + 2));
    key.key = int16(bigEndian ? read_be16(p + 4) : read_le16(p + 4));
    key.isKeyCode = p[6];
    key.reserved = p[7];
    return key;
}

void Put16(std::vector<uint8>* out, int16 value, bool bigEndian)
{
    uint8 b[2];
    if (bigEndian)
        write_be16(b, uint16(value));
    else
        write_le16(b, uint16(value));
    out->insert(out->end(), b, b + 2);
}

// An entry takes 20 bytes: 4 for the command and 8 for each of the two keys. Read steps by the
// same 20.
void PutInfo(std::vector<uint8>* out, const KeyBindingInfo& info, bool bigEndian)
{
    uint8 b[20];
    if (bigEndian)
        write_be32(b, uint32(info.command));
    else
        write_le32(b, uint32(info.command));
    PutKey(b + 4, info.primary, bigEndian);
    PutKey(b + 12, info.alternate, bigEndian);
    out->insert(out->end(), b, b + 20);
}

// Turns microseconds into sixtieths of a second: 2000000 gives 120. The value passes through
// uint16 and Read widens it the same way, so 40000 ticks do not come back negative.
int16 TicksOf(bigtime_t microseconds)
{
    return int16(uint16(microseconds * 60 / 1000000));
}

}  // namespace

// Starts with contexts 0 to 4, each empty and with its index as id; slot 0 is there so that an id
// can be used as an index. Form 0 reads the stream as big-endian, any other form as little-endian.
// A stream that Read rejects leaves the empty contexts in place.
VKeyBindingManager::VKeyBindingManager(YPositionIO* stream, int32 form, bool makeCurrent)
    : fPrefixTimeout(0), fPrefixKeys{}
{
    fContexts.resize(5);
    for (int16 i = 0; i < 5; i++)
        fContexts[size_t(i)].id = i;
    if (stream != nullptr)
        Read(stream, form == 0);
    // Published last, so whoever gets it from Current finds the stream already loaded.
    if (makeCurrent)
        sCurrent.store(this);
}

VKeyBindingManager::~VKeyBindingManager()
{
    VKeyBindingManager* self = this;
    // Clears the current manager only if it is this one; a manager made current later stays in
    // place.
    sCurrent.compare_exchange_strong(self, nullptr);
}

VKeyBindingManager* VKeyBindingManager::Current()
{
    return sCurrent.load();
}

// Copies by way of a little-endian stream in memory. Flatten releases the other object's lock
// before Unflatten takes this one's, so the two locks are not held together and two crossing
// assignments cannot block each other.
VKeyBindingManager& VKeyBindingManager::operator=(const VKeyBindingManager& other)
{
    if (&other == this)
        return *this;
    YMallocIO stream;
    other.Flatten(&stream);
    Unflatten(&stream);
    return *this;
}

status_t VKeyBindingManager::Unflatten(YPositionIO* stream)
{
    return Read(stream, false);
}

status_t VKeyBindingManager::UnflattenBigEndian(YPositionIO* stream)
{
    return Read(stream, true);
}

void VKeyBindingManager::Flatten(YPositionIO* stream) const
{
    Write(stream, false);
}

void VKeyBindingManager::FlattenBigEndian(YPositionIO* stream) const
{
    Write(stream, true);
}

// Builds the factory tables in a temporary manager that is not made current, then writes it as
// little-endian. With 58 and 38 rows the stream has 40 + 4 + 1160 + 4 + 760 = 1968 bytes.
void VKeyBindingManager::FlattenDefaults(YPositionIO* stream)
{
    VKeyBindingManager defaults(nullptr, 1, false);
    defaults.fPrefixTimeout = 2000000;
    // Leaves slots 0, 1 and 2, so the stream carries two contexts and not the four the constructor
    // prepares.
    defaults.fContexts.resize(3);
    for (const FactoryBinding& f : kContext1)
        defaults.fContexts[1].entries.push_back(
            {f.command, MakeKey(f.modifiers, f.key, f.reserved), MakeKey(f.altModifiers, f.altKey, 1)});
    for (const FactoryBinding& f : kContext2)
        defaults.fContexts[2].entries.push_back(
            {f.command, MakeKey(f.modifiers, f.key, f.reserved), MakeKey(f.altModifiers, f.altKey, 1)});
    defaults.Write(stream, false);
}

// The header takes 40 bytes: a word, the timeout in ticks, another word, four keys of 8 bytes from
// offset 6 and the context count at 38. Each context follows with its id, its entry count and 20
// bytes an entry. The words at 0 and 4 are not looked at here.
status_t VKeyBindingManager::Read(YPositionIO* stream, bool bigEndian)
{
    // The whole stream first: every count is checked against its bytes, and
    // the tables change only when the stream is sound.
    off_t size = 0;
    // Below 40 bytes the fixed header reads that follow would run past the buffer. The upper limit
    // of 16 MB bounds the allocation.
    if (stream->GetSize(&size) != Y_OK || size < 40 || size > (16 << 20))
        return Y_BAD_DATA;
    std::vector<uint8> bytes(static_cast<size_t>(size));
    if (stream->ReadAtExactly(0, bytes.data(), bytes.size()) != Y_OK)
        return Y_BAD_DATA;
    stream->Seek(0, SEEK_SET);
    const uint8* p = bytes.data();
    // Neither helper checks its offset, so each use needs a size check before it.
    auto get16 = [&](size_t at) { return int16(bigEndian ? read_be16(p + at) : read_le16(p + at)); };
    auto get32 = [&](size_t at) { return int32(bigEndian ? read_be32(p + at) : read_le32(p + at)); };

    const int16 ticks = get16(2);
    KeyBinding prefixKeys[4];
    for (int i = 0; i < 4; i++)
        prefixKeys[i] = GetKey(p + 6 + 8 * i, bigEndian);
    const int16 count = get16(38);
    // Must come before the count is cast to size_t, where a negative number would ask for a huge
    // vector.
    if (count < 0)
        return Y_BAD_DATA;
    // One more than the count, because ids start at 1 and index the vector directly.
    std::vector<KeyBindingContextData> contexts(size_t(count) + 1);
    for (int16 i = 0; i <= count; i++)
        contexts[size_t(i)].id = i;
    std::vector<bool> seen(size_t(count) + 1, false);
    size_t at = 40;
    for (int16 c = 0; c < count; c++) {
        if (at + 4 > bytes.size())
            return Y_BAD_DATA;
        const int16 id = get16(at);
        const int16 entries = get16(at + 2);
        at += 4;
        // Contexts may come in any order, but each id must lie in 1 to count and appear once;
        // count different ids then leave none out. The subtraction cannot wrap, because the check
        // above showed that at + 4 is within the buffer. For 58 entries, 1160 bytes must remain.
        if (id < 1 || id > count || seen[size_t(id)] || entries < 0
            || size_t(entries) * 20 > bytes.size() - at)
            return Y_BAD_DATA;
        seen[size_t(id)] = true;
        KeyBindingContextData& context = contexts[size_t(id)];
        context.entries.reserve(size_t(entries));
        for (int16 e = 0; e < entries; e++, at += 20) {
            KeyBindingInfo info;
            info.command = get32(at);
            info.primary = GetKey(p + at + 4, bigEndian);
            info.alternate = GetKey(p + at + 12, bigEndian);
            context.entries.push_back(info);
        }
    }
    // Taken only now: the parsing used local data, so lookups go on during it and see either the
    // old tables or the new ones, not a mixture.
    std::unique_lock lock(fLock);
    // Ticks back to microseconds, with the multiplication first to keep precision: 120 gives
    // 2000000.
    fPrefixTimeout = bigtime_t(uint16(ticks)) * 1000000 / 60;
    std::memcpy(fPrefixKeys, prefixKeys, sizeof fPrefixKeys);
    fContexts = std::move(contexts);
    return Y_OK;
}

// Produces the layout that Read expects. The bytes are gathered under the shared lock and written
// after it is released, so a slow stream does not hold up a change to the tables.
void VKeyBindingManager::Write(YPositionIO* stream, bool bigEndian) const
{
    std::vector<uint8> out;
    {
        std::shared_lock lock(fLock);
        Put16(&out, 16, bigEndian);
        Put16(&out, TicksOf(fPrefixTimeout), bigEndian);
        Put16(&out, 4, bigEndian);
        for (const KeyBinding& key : fPrefixKeys) {
            uint8 b[8];
            PutKey(b, key, bigEndian);
            out.insert(out.end(), b, b + 8);
        }
        // Slot 0 is not written, so five slots give a count of 4.
        const int16 count = int16(fContexts.empty() ? 0 : fContexts.size() - 1);
        Put16(&out, count, bigEndian);
        for (int16 id = 1; id <= count; id++) {
            const KeyBindingContextData& context = fContexts[size_t(id)];
            Put16(&out, id, bigEndian);
            Put16(&out, int16(context.entries.size()), bigEndian);
            for (const KeyBindingInfo& info : context.entries)
                PutInfo(&out, info, bigEndian);
        }
    }
    // Emptying the stream first keeps the tail of longer earlier contents from remaining behind
    // the new bytes.
    stream->SetSize(0);
    stream->Write(out.data(), out.size());
}

// Fills key, isKeyCode and modifiers, and leaves prefix and reserved to the caller. Returns false,
// with out untouched, only for a keypad key that has no single-byte character. A field missing
// from the message counts as 0.
bool VKeyBindingManager::KeyBindingFromMessage(const YMessage& keyDown, KeyBinding* out)
{
    int32 modifiers = 0, rawChar = 0, key = 0;
    keyDown.FindInt32("modifiers", &modifiers);
    keyDown.FindInt32("raw_char", &rawChar);
    keyDown.FindInt32("key", &key);
    // Keypad keys whose character depends on Num Lock; for these the system key map is consulted
    // instead of the raw character.
    const bool keypad = (key >= 0x37 && key <= 0x39) || (key >= 0x48 && key <= 0x4A)
        || (key >= 0x58 && key <= 0x5A) || key == 0x64 || key == 0x65;
    if (keypad) {
        key_map* map = nullptr;
        char* chars = nullptr;
        get_key_map(&map, &chars);
        if (map == nullptr || chars == nullptr) {
            // Either one may have been allocated without the other, and free accepts null.
            std::free(map);
            std::free(chars);
            return false;
        }
        const bool shift = (modifiers & 0x01) != 0;
        const bool numLock = (modifiers & 0x20) != 0;
        // Shift and Num Lock cancel each other: one of them alone selects the shifted table, both
        // or neither the normal one.
        const int32* table = shift != numLock ? map->shift_map : map->normal_map;
        const int32 offset = table[key];
        // A map entry is a length byte followed by that many characters. Only length 1 is
        // accepted, as a binding holds one character.
        const bool single = offset >= 0 && uint8(chars[offset]) == 1;
        const uint8 value = single ? uint8(chars[offset + 1]) : 0;
        // get_key_map allocates both buffers for the caller, so they are freed here, after the
        // character has been copied out.
        std::free(map);
        std::free(chars);
        if (!single)
            return false;
        out->key = value;
        out->isKeyCode = 0;
    } else if (rawChar == 0x10) {
        // Function keys all send the raw character 0x10, so the key code tells them apart and the
        // flag marks it as a code.
        out->key = int16(key & 0xFF);
        out->isKeyCode = 1;
    } else {
        const uint8 c = uint8(rawChar == -1 ? 255 : rawChar);
        // Upper case lets 'n' match the 'N' in the tables; Shift still counts, through the
        // modifiers. Bytes from 0x80 up are parts of UTF-8 characters and stay as they are.
        out->key = int16(c < 0x80 ? std::toupper(c) : c);
        out->isKeyCode = 0;
    }
    // Keeps Shift, Command, Control and Option and drops the locks and the left and right
    // variants. With Num Lock on, Command gives 0x22, which becomes 0x02 and still matches.
    out->modifiers = int16(modifiers & 0x47);
    return true;
}

// On a match, writes the prefix number from 1 to 4 into the stroke; otherwise the stroke is
// unchanged. Empty slots are skipped, and with two equal prefix keys the lower number wins.
bool VKeyBindingManager::IsPrefixKey(KeyBinding* stroke) const
{
    std::shared_lock lock(fLock);
    for (int16 i = 0; i < 4; i++) {
        if (fPrefixKeys[i].IsSet() && fPrefixKeys[i] == *stroke) {
            stroke->prefix = int16(i + 1);
            return true;
        }
    }
    return false;
}

// The index runs from 1 to 4, the numbers IsPrefixKey writes, so 4 reads the last slot. Any other
// index leaves out untouched.
bool VKeyBindingManager::GetPrefixKey(int32 index, KeyBinding* out) const
{
    if (index < 1 || index > 4)
        return false;
    std::shared_lock lock(fLock);
    *out = fPrefixKeys[index - 1];
    return true;
}

void VKeyBindingManager::SetPrefixKey(int32 index, const KeyBinding& key)
{
    if (index < 1 || index > 4)
        return;
    std::unique_lock lock(fLock);
    fPrefixKeys[index - 1] = key;
}

bigtime_t VKeyBindingManager::PrefixTimeout() const
{
    std::shared_lock lock(fLock);
    return fPrefixTimeout;
}

void VKeyBindingManager::SetPrefixTimeout(bigtime_t timeout)
{
    std::unique_lock lock(fLock);
    fPrefixTimeout = timeout;
}

// Takes no lock itself, since methods here call it while holding fLock. The pointer leads into
// fContexts and must not be kept across a Read or a SetBinding, which can move or replace the
// tables.
const KeyBindingContextData* VKeyBindingManager::Context(int32 context) const
{
    if (context < 1 || size_t(context) >= fContexts.size())
        return nullptr;
    return &fContexts[size_t(context)];
}

// The caller must hold fLock. The context's own bindings win over those of context 1, and 0 means
// no command. With the factory tables, Command-Left in context 2 gives 3007, while Command-N is
// not found there and gives 2 from context 1. An unknown context goes straight to context 1.
int32 VKeyBindingManager::FindCommandLocked(int32 context, const KeyBinding& stroke) const
{
    auto scan = [&](const KeyBindingContextData* data) -> int32 {
        if (data == nullptr)
            return 0;
        for (const KeyBindingInfo& info : data->entries) {
            // The IsSet tests keep an empty stroke from matching the empty alternate that most
            // factory rows have.
            if ((info.primary.IsSet() && info.primary == stroke)
                || (info.alternate.IsSet() && info.alternate == stroke))
                return info.command;
        }
        return 0;
    };
    int32 command = scan(Context(context));
    if (command == 0 && context != 1)
        command = scan(Context(1));
    return command;
}

int32 VKeyBindingManager::FindCommand(int32 context, const KeyBinding& stroke) const
{
    std::shared_lock lock(fLock);
    return FindCommandLocked(context, stroke);
}

// Looks in the given context alone, without falling back to context 1. True means the command is
// listed, even if its primary key is empty.
bool VKeyBindingManager::GetPrimaryKey(int32 context, int32 command, KeyBinding* out) const
{
    std::shared_lock lock(fLock);
    const KeyBindingContextData* data = Context(context);
    if (data == nullptr)
        return false;
    for (const KeyBindingInfo& info : data->entries) {
        if (info.command == command) {
            *out = info.primary;
            return true;
        }
    }
    return false;
}

bool VKeyBindingManager::GetBinding(int32 context, int32 command, KeyBindingInfo* out) const
{
    std::shared_lock lock(fLock);
    const KeyBindingContextData* data = Context(context);
    if (data == nullptr)
        return false;
    for (const KeyBindingInfo& info : data->entries) {
        if (info.command == command) {
            *out = info;
            return true;
        }
    }
    return false;
}

// Keeps one entry for each command it changes: an existing entry is replaced in place, or removed
// when neither key is given, and a new command goes to the end. Position matters, as lookups
// return the first match.
void VKeyBindingManager::SetBinding(int32 context, const KeyBindingInfo& info)
{
    std::unique_lock lock(fLock);
    // Ids are stored as int16, in memory and in the stream, which sets the upper limit.
    if (context < 1 || context > 0x7FFF)
        return;
    if (size_t(context) >= fContexts.size()) {
        const size_t old = fContexts.size();
        // The gap is filled with empty contexts: from five slots, context 7 adds 5, 6 and 7. Each
        // gets its index as id, as in the constructor.
        fContexts.resize(size_t(context) + 1);
        for (size_t i = old; i < fContexts.size(); i++)
            fContexts[i].id = int16(i);
    }
    std::vector<KeyBindingInfo>& entries = fContexts[size_t(context)].entries;
    for (size_t i = 0; i < entries.size(); i++) {
        if (entries[i].command != info.command)
            continue;
        if (!info.primary.HasKey() && !info.alternate.HasKey())
            entries.erase(entries.begin() + ptrdiff_t(i));
        else
            entries[i] = info;
        return;
    }
    entries.push_back(info);
}

// Reports whether another command already uses either key of the binding. An empty key is not
// searched for, and otherCommand is written only when the result is true.
bool VKeyBindingManager::FindConflict(int32 context, const KeyBindingInfo& info, int32* otherCommand) const
{
    std::shared_lock lock(fLock);
    const bool usePrimary = info.primary.IsSet();
    const bool useAlternate = info.alternate.IsSet();
    int32 primary = 0, alternate = 0;
    if (context != 1) {
        if (usePrimary)
            primary = FindCommandLocked(context, info.primary);
        if (useAlternate)
            alternate = FindCommandLocked(context, info.alternate);
        if (primary == 0 && alternate == 0) {
            if (usePrimary)
                primary = FindCommandLocked(1, info.primary);
            if (useAlternate)
                alternate = FindCommandLocked(1, info.alternate);
        }
    } else {
        // Strokes of context 1 also work in the other contexts through the fallback, so a binding
        // for it is compared with every context's entries, from 1 upwards. The first hit for each
        // key is kept.
        for (size_t id = 1; id < fContexts.size(); id++) {
            auto scan = [&](const KeyBinding& stroke) -> int32 {
                for (const KeyBindingInfo& entry : fContexts[id].entries) {
                    if ((entry.primary.IsSet() && entry.primary == stroke)
                        || (entry.alternate.IsSet() && entry.alternate == stroke))
                        return entry.command;
                }
                return 0;
            };
            if (usePrimary && primary == 0)
                primary = scan(info.primary);
            if (useAlternate && alternate == 0)
                alternate = scan(info.alternate);
            // Ends the search once each key that is set has a hit; an empty key counts as settled.
            if ((!usePrimary || primary != 0) && (!useAlternate || alternate != 0))
                break;
        }
    }
    // A hit on the command itself is no conflict. With the factory tables in context 1, giving
    // Command-N to 1000 finds command 2 and conflicts, while giving it to 2 again does not. If
    // both keys conflict, the primary key's command is reported.
    const bool primaryConflicts = primary != 0 && primary != info.command;
    const bool alternateConflicts = alternate != 0 && alternate != info.command;
    if (primaryConflicts)
        *otherCommand = primary;
    else if (alternateConflicts)
        *otherCommand = alternate;
    return primaryConflicts || alternateConflicts;
}

// Returns the first match in the order of kGroups, so 1 gives the File menu's item and not the
// prefix key with the same number.
bool VKeyBindingManager::GetCommandInfo(int32 command, KeyCommandRecord* out)
{
    for (const KeyCommandGroup& group : kGroups) {
        for (int32 i = 0; i < group.count; i++) {
            if (group.commands[i].command == command) {
                *out = group.commands[i];
                return true;
            }
        }
    }
    return false;
}

bool VKeyBindingManager::GetCommandGroup(int32 index, KeyCommandGroup* out)
{
    // The limit 7 belongs to the eight entries of kGroups and must change with them. The copy
    // handed out points at a constant table, so it stays valid and must not be freed.
    if (index < 0 || index > 7)
        return false;
    *out = kGroups[index];
    return true;
}
