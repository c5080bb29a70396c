#pragma once
// Key map helpers shared by the kit and the display server: the built-in
// layout, the choice of modifier table and the string a key types.

#include "InterfaceDefs.h"

#include <string>
#include <vector>

namespace yeb::display {

struct KeyMapData {
    key_map map;
    std::vector<char> keys;   // the string block
};

// The built-in US layout.
const KeyMapData& DefaultKeyMap();
// The table that applies for these modifiers (an array of 128 offsets).
const int32* TableFor(const key_map& map, uint32 modifiers);
// The keypad keys that Num Lock switches between moving and digits.
bool IsKeypadKey(uint32 key);
// The table key `key` takes: TableFor, with Shift toggled for a keypad key
// while Num Lock is on.
const int32* TableForKey(const key_map& map, uint32 key, uint32 modifiers);
// The string key `key` types with `modifiers`; empty when none. Offsets
// outside the block give nothing.
std::string KeyString(const KeyMapData& data, uint32 key, uint32 modifiers);
// The dead key (1 acute, 2 grave, 3 circumflex, 4 diaeresis, 5 tilde) that
// key `key` is with `modifiers`, 0 when none: the first whose mask has the
// table in effect and whose first pair's result is the key's string.
int32 DeadKeyFor(const KeyMapData& data, uint32 key, uint32 modifiers);
// What `typed` becomes after dead key `deadKey`: the result of the first
// pair whose key string equals it, else `typed` itself.
std::string ComposeDeadKey(const KeyMapData& data, int32 deadKey, const std::string& typed);
// The modifier bits a key code stands for (a left or right bit and its
// general one), or 0 when it is no modifier key; *lock is set for the
// three lock keys (their bit toggles on key down).
uint32 ModifierForKey(const key_map& map, uint32 key, bool* lock);
// Reads a key map file (big-endian record, length word, block); false when
// it is short, its block is larger than the readers' limit, a string it
// names runs outside the block, or a modifier key is no key code.
bool ReadKeyMapFile(const char* path, KeyMapData* data);
bool KeyMapIsSound(const key_map& map, const std::vector<char>& keys);

}   // namespace yeb::display
