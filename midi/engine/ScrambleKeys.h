// The constants of the resource descrambler ('emid', 'ecmi', 'esnd'): a
// running key seeded per resource, advanced by a multiply and an add. They are
// this engine's own; data scrambled by another engine does not read back.
#ifndef TONAL_SCRAMBLE_KEYS_H
#define TONAL_SCRAMBLE_KEYS_H

#include <stdint.h>

namespace eng {

constexpr uint32_t kScrambleSeed = 0x5A3C;
constexpr uint32_t kScrambleMultiplier = 0xB7E1;
constexpr uint32_t kScrambleAddend = 0x2F4D;

}  // namespace eng

#endif
