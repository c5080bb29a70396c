#pragma once
// ProgressBar: draws the blue bar of a download row into a view it is
// given (it is not a view itself): a black frame, the filled part from
// three small bitmaps (left end, stretched middle, right end) and a sunken
// grey empty part. Filled once in the constructor and only read after, so
// any window's thread may draw with it.

#include <memory>

#include "Rect.h"

class YBitmap;
class YView;

namespace pellam {

class ProgressBar {
public:
    ProgressBar();
    virtual ~ProgressBar();

    // Draws into the view within the rectangle; fraction 0 to 1.
    void Draw(YView* view, YRect rect, float fraction) const;

private:
    std::unique_ptr<YBitmap> fLeft;
    std::unique_ptr<YBitmap> fMiddle;
    std::unique_ptr<YBitmap> fRight;
};

}   // namespace pellam
