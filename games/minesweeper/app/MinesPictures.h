#pragma once
// The mine field's 37 pictures as our own pixel art, in indexes of the
// system colour map: 15 cells (16 x 16, by the cell images of the game),
// 17 counter digits (16 x 23, of which the left 13 are drawn: 0 to 9, the
// minus sign, then P, A, U, S, E, D) and 5 faces (32 x 26, of which the
// left 26 are drawn: smiling, smiling pressed, surprised, won, lost).

#include "ground/Types.h"

#include <memory>
#include <vector>

class YBitmap;

namespace mines {

enum class PictureSet { Cell, Digit, Face };

inline constexpr int kCellPictures = 15;
inline constexpr int kDigitPictures = 17;
inline constexpr int kFacePictures = 5;
enum : int { kMinus = 10, kLetterP = 11, kLetterA = 12, kLetterU = 13, kLetterS = 14, kLetterE = 15, kLetterD = 16 };

// The stored size of a picture of the set.
int PictureWidth(PictureSet set);
int PictureHeight(PictureSet set);
// The colour indexes of picture `index` of the set, row by row.
std::vector<uint8> PicturePixels(PictureSet set, int index);
// The picture as an 8-bit colour-mapped bitmap.
std::unique_ptr<YBitmap> MakePicture(PictureSet set, int index);

}   // namespace mines
