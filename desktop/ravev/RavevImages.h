#pragma once
// Ravev's own pictures: the two maker logos (64 x 63), the processor
// button's off and on faces (18 x 18) and the ten 4 x 6 digits stamped on
// them, all 8-bit indexes of the system palette.

#include <ground/Types.h>

#include <vector>

namespace ravev {

inline constexpr int32 kLogoWidth = 64;
inline constexpr int32 kLogoHeight = 63;
inline constexpr int32 kButtonSize = 18;

// Logo 0 for processor types below 0x1100, logo 1 for the others.
std::vector<uint8> LogoPixels(int32 which);
// The button face (on or off) with the processor's number (1 to 9)
// stamped at (5, 5) in colour index 0; other numbers stamp nothing.
std::vector<uint8> ButtonPixels(bool on, int32 number);
// Whether the digit's pattern is set at (column 0-3, row 0-5).
bool DigitBit(int32 digit, int32 column, int32 row);

}   // namespace ravev
