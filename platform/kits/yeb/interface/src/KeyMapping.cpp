/*
 * Turns key codes and modifiers into the strings they type. A map holds nine tables of 128
 * offsets, picked by the modifiers, and each offset points into a shared block of strings stored
 * as a length byte and its bytes. The default map is built once from the constant tables here; a
 * map from a file is converted to host byte order and checked before it is handed out. A key press
 * goes through TableForKey to pick the table and StringAt to read the string. Dead keys are found
 * by DeadKeyFor and joined with the next key by ComposeDeadKey.
 */
#include "KeyMapping.h"

#include <arpa/inet.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace yeb::display {

namespace {

// Keys that type something: code, normal, shifted (letters shift by case).
struct KeyText {
    uint8 code;
    const char* normal;
    const char* shifted;
};

const KeyText kKeys[] = {
    {0x11, "`", "~"},
    {0x12, "1", "!"}, {0x13, "2", "@"}, {0x14, "3", "#"}, {0x15, "4", "$"},
    {0x16, "5", "%"}, {0x17, "6", "^"}, {0x18, "7", "&"}, {0x19, "8", "*"},
    {0x1a, "9", "("}, {0x1b, "0", ")"}, {0x1c, "-", "_"}, {0x1d, "=", "+"},
    {0x23, "/", "/"}, {0x24, "*", "*"}, {0x25, "-", "-"},
    {0x27, "q", "Q"}, {0x28, "w", "W"}, {0x29, "e", "E"}, {0x2a, "r", "R"},
    {0x2b, "t", "T"}, {0x2c, "y", "Y"}, {0x2d, "u", "U"}, {0x2e, "i", "I"},
    {0x2f, "o", "O"}, {0x30, "p", "P"}, {0x31, "[", "{"}, {0x32, "]", "}"},
    {0x33, "\\", "|"},
    {0x3a, "+", "+"},
    {0x3c, "a", "A"}, {0x3d, "s", "S"}, {0x3e, "d", "D"}, {0x3f, "f", "F"},
    {0x40, "g", "G"}, {0x41, "h", "H"}, {0x42, "j", "J"}, {0x43, "k", "K"},
    {0x44, "l", "L"}, {0x45, ";", ":"}, {0x46, "'", "\""},
    {0x4c, "z", "Z"}, {0x4d, "x", "X"}, {0x4e, "c", "C"}, {0x4f, "v", "V"},
    {0x50, "b", "B"}, {0x51, "n", "N"}, {0x52, "m", "M"}, {0x53, ",", "<"},
    {0x54, ".", ">"}, {0x55, "/", "?"},
    {0x5e, " ", " "},
    {0x6a, "=", "="},
};

// Keys that type a control character whatever the modifiers.
const uint8 kControlKeys[][2] = {
    {0x01, Y_ESCAPE}, {0x1e, Y_BACKSPACE}, {0x1f, Y_INSERT}, {0x20, Y_HOME},
    {0x21, Y_PAGE_UP}, {0x26, Y_TAB}, {0x34, Y_DELETE}, {0x35, Y_END},
    {0x36, Y_PAGE_DOWN}, {0x47, Y_ENTER}, {0x57, Y_UP_ARROW}, {0x5b, Y_ENTER},
    {0x61, Y_LEFT_ARROW}, {0x62, Y_DOWN_ARROW}, {0x63, Y_RIGHT_ARROW},
    {0x02, Y_FUNCTION_KEY}, {0x03, Y_FUNCTION_KEY}, {0x04, Y_FUNCTION_KEY},
    {0x05, Y_FUNCTION_KEY}, {0x06, Y_FUNCTION_KEY}, {0x07, Y_FUNCTION_KEY},
    {0x08, Y_FUNCTION_KEY}, {0x09, Y_FUNCTION_KEY}, {0x0a, Y_FUNCTION_KEY},
    {0x0b, Y_FUNCTION_KEY}, {0x0c, Y_FUNCTION_KEY}, {0x0d, Y_FUNCTION_KEY},
    {0x0e, Y_FUNCTION_KEY}, {0x0f, Y_FUNCTION_KEY}, {0x10, Y_FUNCTION_KEY},
};

// The keypad's digit keys: without Shift they move (Num Lock off), with
// Shift they type their digit; Num Lock swaps the two (see TableForKey).
struct KeypadText {
    uint8 code;
    char move;   // 0: the key types nothing
    const char* digit;
};

const KeypadText kKeypadKeys[] = {
    {0x37, Y_HOME, "7"}, {0x38, Y_UP_ARROW, "8"}, {0x39, Y_PAGE_UP, "9"},
    {0x48, Y_LEFT_ARROW, "4"}, {0x49, 0, "5"}, {0x4a, Y_RIGHT_ARROW, "6"},
    {0x58, Y_END, "1"}, {0x59, Y_DOWN_ARROW, "2"}, {0x5a, Y_PAGE_DOWN, "3"},
    {0x64, Y_INSERT, "0"}, {0x65, Y_DELETE, "."},
};

// What Option types (the option table; with Shift, the option-shift
// table, where a key has one of its own). The five dead keys are Option
// with e, `, i, u and n.
struct OptionText {
    uint8 code;
    const char* option;
    const char* optionShifted;   // null: the key's shifted string
};

const OptionText kOptionKeys[] = {
    {0x11, "`", "`"},
    {0x12, "¡", "⁄"}, {0x13, "™", "€"}, {0x14, "£", "‹"}, {0x15, "¢", "›"},
    {0x16, "∞", "ﬁ"}, {0x17, "§", "ﬂ"}, {0x18, "¶", "‡"}, {0x19, "•", "°"},
    {0x1a, "ª", "·"}, {0x1b, "º", "‚"}, {0x1c, "–", "—"}, {0x1d, "≠", "±"},
    {0x27, "œ", "Œ"}, {0x28, "∑", "„"}, {0x29, "´", "´"}, {0x2a, "®", "‰"},
    {0x2b, "†", "ˇ"}, {0x2c, "¥", "Á"}, {0x2d, "¨", "¨"}, {0x2e, "^", "^"},
    {0x2f, "ø", "Ø"}, {0x30, "π", "∏"}, {0x31, "“", "”"}, {0x32, "‘", "’"},
    {0x33, "«", "»"},
    {0x3c, "å", "Å"}, {0x3d, "ß", "Í"}, {0x3e, "∂", "Î"}, {0x3f, "ƒ", "Ï"},
    {0x40, "©", "˝"}, {0x41, "˙", "Ó"}, {0x42, "∆", "Ô"}, {0x43, "˚", ""},
    {0x44, "¬", "Ò"}, {0x45, "…", "Ú"}, {0x46, "æ", "Æ"},
    {0x4c, "Ω", "¸"}, {0x4d, "≈", "˛"}, {0x4e, "ç", "Ç"}, {0x4f, "√", "◊"},
    {0x50, "∫", "ı"}, {0x51, "~", "~"}, {0x52, "µ", "Â"}, {0x53, "≤", "¯"},
    {0x54, "≥", "˘"}, {0x55, "÷", "¿"},
};

// The dead keys: the key string Option types for each, and the pairs of
// the key typed next and what it becomes (the first pair is the dead key's
// own: Space types the accent alone).
struct DeadKeyText {
    const char* accent;
    // Entries left out are null, and the first null ends the copying in BuildDefault. Fifteen
    // pairs and the Space pair added there make 16, which fills the 32 offsets of a dead-key
    // table.
    const char* pairs[15][2];
};

// The order fixes the dead-key numbers: entry 0 is dead key 1, and DeadKeyTable, DeadKeyMask and
// the arrays in BuildDefault list the accents in the same order.
const DeadKeyText kDeadKeys[5] = {
    {"´", {{"a", "á"}, {"e", "é"}, {"i", "í"}, {"o", "ó"}, {"u", "ú"}, {"y", "ý"}, {"A", "Á"},
              {"E", "É"}, {"I", "Í"}, {"O", "Ó"}, {"U", "Ú"}, {"Y", "Ý"}}},
    {"`", {{"a", "à"}, {"e", "è"}, {"i", "ì"}, {"o", "ò"}, {"u", "ù"}, {"A", "À"}, {"E", "È"},
              {"I", "Ì"}, {"O", "Ò"}, {"U", "Ù"}}},
    {"^", {{"a", "â"}, {"e", "ê"}, {"i", "î"}, {"o", "ô"}, {"u", "û"}, {"A", "Â"}, {"E", "Ê"},
              {"I", "Î"}, {"O", "Ô"}, {"U", "Û"}}},
    {"¨", {{"a", "ä"}, {"e", "ë"}, {"i", "ï"}, {"o", "ö"}, {"u", "ü"}, {"y", "ÿ"}, {"A", "Ä"},
              {"E", "Ë"}, {"I", "Ï"}, {"O", "Ö"}, {"U", "Ü"}, {"Y", "Ÿ"}}},
    {"~", {{"a", "ã"}, {"n", "ñ"}, {"o", "õ"}, {"A", "Ã"}, {"N", "Ñ"}, {"O", "Õ"}}},
};

// Which table of the record (0 control to 8 normal) `table` is; a dead
// key's mask has bit i for table i.
int TableIndex(const key_map& map, const int32* table)
{
    // Tables are told apart by address, so the table must belong to this very map and not to a
    // copy. The order here gives the bit numbers of the masks, so changing it would change which
    // tables a dead key acts in.
    const int32* tables[] = {map.control_map, map.option_caps_shift_map, map.option_caps_map,
        map.option_shift_map, map.option_map, map.caps_shift_map, map.caps_map, map.shift_map, map.normal_map};
    for (int i = 0; i < 9; i++) {
        if (tables[i] == table)
            return i;
    }
    return 9;
}

const int32* DeadKeyTable(const key_map& map, int32 deadKey)
{
    switch (deadKey) {
        case 1: return map.acute_dead_key;
        case 2: return map.grave_dead_key;
        case 3: return map.circumflex_dead_key;
        case 4: return map.dieresis_dead_key;
        case 5: return map.tilde_dead_key;
        default: return nullptr;
    }
}

uint32 DeadKeyMask(const key_map& map, int32 deadKey)
{
    const uint32 masks[] = {map.acute_tables, map.grave_tables, map.circumflex_tables, map.dieresis_tables,
        map.tilde_tables};
    return deadKey >= 1 && deadKey <= 5 ? masks[deadKey - 1] : 0;
}

// Returns the string whose length byte is at the offset. An offset outside the block, or a length
// that runs past its end, gives the empty string, so callers need not check first.
std::string StringAt(const KeyMapData& data, int32 offset)
{
    if (offset < 0 || size_t(offset) >= data.keys.size())
        return std::string();
    uint8 length = static_cast<uint8>(data.keys[offset]);
    if (size_t(offset) + 1 + length > data.keys.size())
        return std::string();
    return std::string(&data.keys[offset + 1], length);
}

// Builds the string block that the tables point into. Strings are found again by walking from
// length byte to length byte, so the block must begin with a record and hold nothing between
// records.
class BlockBuilder {
public:
    int32 Add(const std::string& text)
    {
        // One copy per distinct string.
        size_t offset = 0;
        // In BuildDefault the empty string takes one byte at offset 0, the first key's strings
        // follow at 1 and 3, and a later "`" walks 0 and 1 and returns 1 without growing the
        // block.
        while (offset < fBlock.size()) {
            uint8 length = static_cast<uint8>(fBlock[offset]);
            if (length == text.size() && memcmp(&fBlock[offset + 1], text.data(), length) == 0)
                return static_cast<int32>(offset);
            offset += length + 1u;
        }
        fBlock.push_back(static_cast<char>(text.size()));
        fBlock.insert(fBlock.end(), text.begin(), text.end());
        return static_cast<int32>(offset);
    }
    std::vector<char> fBlock;
};

KeyMapData BuildDefault()
{
    KeyMapData data;
    memset(&data.map, 0, sizeof(data.map));
    key_map& m = data.map;
    m.version = 3;
    // Apart from the scroll key, none of these codes occurs in the key tables above, so these keys
    // keep the empty string in all nine tables and type nothing.
    m.caps_key = 0x3b;
    m.scroll_key = 0x0f;
    m.num_key = 0x22;
    m.left_shift_key = 0x4b;
    m.right_shift_key = 0x56;
    m.left_command_key = 0x5d;
    m.right_command_key = 0x5f;
    m.left_control_key = 0x5c;
    m.right_control_key = 0x60;
    m.left_option_key = 0x66;
    m.right_option_key = 0x67;
    m.menu_key = 0x68;
    m.lock_settings = 0;
    BlockBuilder block;
    // The empty string first: a dead-key pair at offset 0 is one not in use.
    int32 empty = block.Add("");
    int32* tables[] = {m.control_map, m.option_caps_shift_map, m.option_caps_map,
        m.option_shift_map, m.option_map, m.caps_shift_map, m.caps_map, m.shift_map,
        m.normal_map};
    for (int32* table : tables) {
        for (int i = 0; i < 128; i++)
            table[i] = empty;
    }
    for (const KeyText& key : kKeys) {
        std::string normal = key.normal;
        std::string shifted = key.shifted;
        bool letter = normal.size() == 1 && normal[0] >= 'a' && normal[0] <= 'z';
        int32 n = block.Add(normal);
        int32 s = block.Add(shifted);
        m.normal_map[key.code] = n;
        m.shift_map[key.code] = s;
        m.option_map[key.code] = n;
        m.option_shift_map[key.code] = s;
        // Caps Lock shifts letters only; with Shift it turns them back.
        m.caps_map[key.code] = letter ? s : n;
        m.caps_shift_map[key.code] = letter ? n : s;
        m.option_caps_map[key.code] = m.caps_map[key.code];
        m.option_caps_shift_map[key.code] = m.caps_shift_map[key.code];
        // Control turns a letter into its place in the alphabet: c gives 'c' - 'a' + 1 = 3. Any
        // other key here types its normal string.
        m.control_map[key.code] = letter ? block.Add(std::string(1, char(normal[0] - 'a' + 1))) : n;
    }
    for (const OptionText& key : kOptionKeys) {
        int32 option = block.Add(key.option);
        int32 shifted = key.optionShifted != nullptr ? block.Add(key.optionShifted) : m.shift_map[key.code];
        m.option_map[key.code] = option;
        m.option_shift_map[key.code] = shifted;
        // Caps Lock gives the capital of a letter Option types.
        static const char* const kCapitals[] = {"œ", "ø", "å", "æ", "ç"};
        bool letter = false;
        // For the key 0x27, œ is in the list, so Option with Caps Lock types Œ and adding Shift
        // gives œ again. For 0x28, ∑ is not in it, so Caps Lock changes nothing.
        for (const char* capital : kCapitals)
            letter = letter || strcmp(key.option, capital) == 0;
        m.option_caps_map[key.code] = letter ? shifted : option;
        m.option_caps_shift_map[key.code] = letter ? option : shifted;
    }
    for (const KeypadText& key : kKeypadKeys) {
        int32 move = block.Add(key.move != 0 ? std::string(1, key.move) : std::string());
        int32 digit = block.Add(key.digit);
        // The move goes into all nine tables first and the digit then replaces it in the four
        // tables with Shift, so Control or Option alone still moves.
        for (int t = 0; t < 9; t++)
            tables[t][key.code] = move;
        m.shift_map[key.code] = digit;
        m.caps_shift_map[key.code] = digit;
        m.option_shift_map[key.code] = digit;
        m.option_caps_shift_map[key.code] = digit;
    }
    for (const auto& key : kControlKeys) {
        int32 offset = block.Add(std::string(1, char(key[1])));
        for (int32* table : tables)
            table[key[0]] = offset;
    }
    // Each dead key acts in the option tables (bits 1 to 4).
    int32* deadTables[] = {m.acute_dead_key, m.grave_dead_key, m.circumflex_dead_key, m.dieresis_dead_key,
        m.tilde_dead_key};
    uint32* masks[] = {&m.acute_tables, &m.grave_tables, &m.circumflex_tables, &m.dieresis_tables,
        &m.tilde_tables};
    for (int d = 0; d < 5; d++) {
        int32* pairs = deadTables[d];
        for (int i = 0; i < 32; i++)
            pairs[i] = empty;
        // Slot 1 does double duty: it is what Space gives after the dead key, and DeadKeyFor
        // compares a key's string with it to recognise the dead key.
        pairs[0] = block.Add(" ");
        pairs[1] = block.Add(kDeadKeys[d].accent);
        // Pair i lands in slots 2 + 2i and 3 + 2i, so the first follows the Space pair at 2 and 3,
        // and a fifteenth would fill 30 and 31.
        for (int i = 0; i < 15 && kDeadKeys[d].pairs[i][0] != nullptr; i++) {
            pairs[2 + 2 * i] = block.Add(kDeadKeys[d].pairs[i][0]);
            pairs[3 + 2 * i] = block.Add(kDeadKeys[d].pairs[i][1]);
        }
        *masks[d] = 2 | 4 | 8 | 16;
    }
    data.keys = std::move(block.fBlock);
    return data;
}

}   // namespace

const KeyMapData& DefaultKeyMap()
{
    static const KeyMapData data = BuildDefault();
    return data;
}

const int32* TableFor(const key_map& map, uint32 modifiers)
{
    bool shift = modifiers & Y_SHIFT_KEY;
    bool caps = modifiers & Y_CAPS_LOCK;
    bool option = modifiers & Y_OPTION_KEY;
    if (modifiers & Y_CONTROL_KEY)
        return map.control_map;
    if (option) {
        if (caps)
            return shift ? map.option_caps_shift_map : map.option_caps_map;
        return shift ? map.option_shift_map : map.option_map;
    }
    if (caps)
        return shift ? map.caps_shift_map : map.caps_map;
    return shift ? map.shift_map : map.normal_map;
}

bool IsKeypadKey(uint32 key)
{
    for (const KeypadText& keypad : kKeypadKeys) {
        if (keypad.code == key)
            return true;
    }
    return false;
}

const int32* TableForKey(const key_map& map, uint32 key, uint32 modifiers)
{
    // Flipping the Shift bit swaps the two meanings: 0x37 with Num Lock alone reads shift_map and
    // types 7, and with Shift as well it reads normal_map and gives Home.
    if ((modifiers & Y_NUM_LOCK) && IsKeypadKey(key))
        modifiers ^= Y_SHIFT_KEY;
    return TableFor(map, modifiers);
}

std::string KeyString(const KeyMapData& data, uint32 key, uint32 modifiers)
{
    if (key >= 128)
        return std::string();
    return StringAt(data, TableForKey(data.map, key, modifiers)[key]);
}

// Returns the dead key's number from 1 to 5, or 0 when the key types as usual. A key is dead when
// its table is in the accent's mask and its string is the accent itself.
int32 DeadKeyFor(const KeyMapData& data, uint32 key, uint32 modifiers)
{
    if (key == 0 || key >= 128)
        return 0;
    const int32* table = TableForKey(data.map, key, modifiers);
    int index = TableIndex(data.map, table);
    std::string typed = StringAt(data, table[key]);
    if (typed.empty())
        return 0;
    for (int32 dead = 1; dead <= 5; dead++) {
        // In the default map, 0x11 types ` both plainly and with Option. Plain typing uses table
        // 8, whose bit is not in the mask 2 | 4 | 8 | 16, so it is dead in the option tables, 1 to
        // 4, and not otherwise.
        if ((DeadKeyMask(data.map, dead) & (1u << index)) && StringAt(data, DeadKeyTable(data.map, dead)[1]) == typed)
            return dead;
    }
    return 0;
}

// Gives what the dead key and the next string make together: acute with a gives á, and with a
// space the accent alone. A string with no pair comes back unchanged, without the accent.
std::string ComposeDeadKey(const KeyMapData& data, int32 deadKey, const std::string& typed)
{
    const int32* pairs = DeadKeyTable(data.map, deadKey);
    if (pairs == nullptr || typed.empty())
        return typed;
    for (int i = 0; i < 16; i++) {
        if (StringAt(data, pairs[2 * i]) == typed)
            return StringAt(data, pairs[2 * i + 1]);
    }
    return typed;
}

// Gives both the general bit and, for paired keys, the bit for the side, so callers can test
// either. The lock flag is set for the caps, scroll and num keys and cleared for the rest.
uint32 ModifierForKey(const key_map& map, uint32 key, bool* lock)
{
    *lock = false;
    // A map may leave a modifier field at 0 for no key; without this test code 0 would match such
    // a field.
    if (key == 0)
        return 0;
    if (key == map.caps_key) {
        *lock = true;
        return Y_CAPS_LOCK;
    }
    if (key == map.scroll_key) {
        *lock = true;
        return Y_SCROLL_LOCK;
    }
    if (key == map.num_key) {
        *lock = true;
        return Y_NUM_LOCK;
    }
    if (key == map.left_shift_key)
        return Y_SHIFT_KEY | Y_LEFT_SHIFT_KEY;
    if (key == map.right_shift_key)
        return Y_SHIFT_KEY | Y_RIGHT_SHIFT_KEY;
    if (key == map.left_command_key)
        return Y_COMMAND_KEY | Y_LEFT_COMMAND_KEY;
    if (key == map.right_command_key)
        return Y_COMMAND_KEY | Y_RIGHT_COMMAND_KEY;
    if (key == map.left_control_key)
        return Y_CONTROL_KEY | Y_LEFT_CONTROL_KEY;
    if (key == map.right_control_key)
        return Y_CONTROL_KEY | Y_RIGHT_CONTROL_KEY;
    if (key == map.left_option_key)
        return Y_OPTION_KEY | Y_LEFT_OPTION_KEY;
    if (key == map.right_option_key)
        return Y_OPTION_KEY | Y_RIGHT_OPTION_KEY;
    if (key == map.menu_key)
        return Y_MENU_KEY_MODIFIER;
    return 0;
}

// A map from a file is used only when every string it names lies in its
// block (a length byte and that many bytes) and its modifier keys are key
// codes.
bool KeyMapIsSound(const key_map& map, const std::vector<char>& keys)
{
    auto stringFits = [&](int32 offset) {
        // With no string block at all, offset 0 is allowed, and StringAt reads it as the empty
        // string.
        if (offset == 0 && keys.empty())
            return true;
        if (offset < 0 || static_cast<size_t>(offset) >= keys.size())
            return false;
        size_t length = static_cast<uint8>(keys[offset]);
        return static_cast<size_t>(offset) + 1 + length <= keys.size();
    };
    const int32* tables[] = {map.control_map, map.option_caps_shift_map, map.option_caps_map,
        map.option_shift_map, map.option_map, map.caps_shift_map, map.caps_map, map.shift_map, map.normal_map};
    for (const int32* table : tables) {
        for (int32 key = 0; key < 128; key++) {
            if (!stringFits(table[key]))
                return false;
        }
    }
    const int32* dead[] = {map.acute_dead_key, map.grave_dead_key, map.circumflex_dead_key,
        map.dieresis_dead_key, map.tilde_dead_key};
    for (const int32* table : dead) {
        for (int32 i = 0; i < 32; i++) {
            if (!stringFits(table[i]))
                return false;
        }
    }
    const uint32 modifierKeys[] = {map.caps_key, map.scroll_key, map.num_key, map.left_shift_key,
        map.right_shift_key, map.left_command_key, map.right_command_key, map.left_control_key,
        map.right_control_key, map.left_option_key, map.right_option_key, map.menu_key};
    for (uint32 key : modifierKeys) {
        if (key >= 128)
            return false;
    }
    return true;
}

// The file is a key_map, a 4-byte length and that many bytes of strings, with the numbers in
// big-endian order. The result is written only after all checks, so a failure leaves the caller's
// map as it was.
bool ReadKeyMapFile(const char* path, KeyMapData* data)
{
    FILE* file = fopen(path, "rb");
    if (file == nullptr)
        return false;
    key_map map;
    uint32 length = 0;
    bool ok = fread(&map, sizeof(map), 1, file) == 1 && fread(&length, 4, 1, file) == 1;
    if (ok) {
        length = ntohl(length);
        // The length comes from the file, so it is capped before it sizes the buffer.
        ok = length <= 346064;
    }
    std::vector<char> keys;
    if (ok) {
        keys.resize(length);
        // fread returns 0 for a zero-sized item, so an empty block has to be accepted on its own.
        ok = length == 0 || fread(keys.data(), length, 1, file) == 1;
    }
    fclose(file);
    if (!ok)
        return false;
    // The record is converted as a plain run of 32-bit words, so every field of key_map must stay
    // 32 bits wide. The check comes afterwards, since it needs the offsets in host order.
    uint32* fields = reinterpret_cast<uint32*>(&map);
    for (size_t i = 0; i < sizeof(map) / 4; i++)
        fields[i] = ntohl(fields[i]);
    if (!KeyMapIsSound(map, keys))
        return false;
    data->map = map;
    data->keys = std::move(keys);
    return true;
}

}   // namespace yeb::display

// Each out pointer may be null. The buffer comes from malloc and belongs to the caller, who
// releases it with free; it is null when the allocation fails, though the size is still given.
void get_default_key_map(key_map* map, char** keyBuffer, int32* keyBufferSize)
{
    const yeb::display::KeyMapData& data = yeb::display::DefaultKeyMap();
    if (map != nullptr)
        *map = data.map;
    if (keyBuffer != nullptr) {
        *keyBuffer = static_cast<char*>(malloc(data.keys.size()));
        if (*keyBuffer != nullptr)
            memcpy(*keyBuffer, data.keys.data(), data.keys.size());
    }
    if (keyBufferSize != nullptr)
        *keyBufferSize = static_cast<int32>(data.keys.size());
}
