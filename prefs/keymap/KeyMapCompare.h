#pragma once
// What a dump keeps of a key map, as comparable text: the key-code fields,
// the lock settings, every table entry's string, the used dead-key pairs
// and the masks (not the version, nor the layout of the block).

#include "KeyMapFile.h"

#include <string>

namespace keymap {

std::string key_map_content(const key_map& map, const char* block, size_t blockLength);

}   // namespace keymap
