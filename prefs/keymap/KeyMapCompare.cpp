#include "KeyMapCompare.h"

namespace keymap {

std::string key_map_content(const key_map& map, const char* block, size_t blockLength)
{
    std::string out;
    const uint32* fields = reinterpret_cast<const uint32*>(&map);
    for (int i = 1; i <= 12; i++)
        out += std::to_string(fields[i]) + ",";
    // The text form keeps the three lock bits and the nine table bits of a mask.
    out += std::to_string(map.lock_settings & 56) + ",";
    std::string text;
    auto add = [&](int32 offset) {
        key_string_at(block, blockLength, offset, &text);
        out += std::to_string(text.size()) + ":" + text + ";";
    };
    for (int t = 0; t < kTableCount; t++) {
        for (int key = 0; key < 128; key++)
            add(key_table(map, t)[key]);
    }
    for (int d = 0; d < kDeadKeyCount; d++) {
        const int32* pairs = dead_key_table(map, d);
        for (int i = 0; i < 16; i++) {
            if (pairs[2 * i] == 0)
                continue;
            // The text form keeps the first byte of a pair's key string.
            key_string_at(block, blockLength, pairs[2 * i], &text);
            out += text.substr(0, 1) + "=";
            add(pairs[2 * i + 1]);
        }
        out += "|" + std::to_string(dead_key_mask(map, d) & 0x1ff) + "|";
    }
    return out;
}

}   // namespace keymap
