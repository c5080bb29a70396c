#include "manager/ProgressBar.h"

#include <algorithm>

#include "Bitmap.h"
#include "View.h"

namespace pellam {

namespace {

// The bar's six shades, by digit 1 to 6.
const rgb_color kShades[] = {
    {0x00, 0x00, 0x52, 255}, {0x31, 0x31, 0x9C, 255}, {0x63, 0x63, 0xCE, 255},
    {0x9C, 0x9C, 0xFF, 255}, {0xCE, 0xCE, 0xFF, 255}, {0xFF, 0xFF, 0xFF, 255},
};

// Rows top to bottom, one digit a pixel.
const char* const kLeftEnd[10] = {"33", "34", "35", "36", "36", "36", "35", "34", "33", "32"};
const char* const kMiddle[10] = {"22", "33", "44", "55", "66", "55", "44", "33", "22", "11"};
const char* const kRightEnd[10] = {"222", "331", "421", "521", "521", "521", "421", "321", "221",
    "111"};

std::unique_ptr<YBitmap> MakeBitmap(const char* const rows[10], int32 width)
{
    auto bitmap = std::make_unique<YBitmap>(YRect(0, 0, width - 1, 9), Y_RGB32);
    for (int32 y = 0; y < 10; y++) {
        uint8* pixel = bitmap->RowAt(y);
        for (int32 x = 0; x < width; x++, pixel += 4) {
            rgb_color colour = kShades[rows[y][x] - '1'];
            pixel[0] = colour.blue;
            pixel[1] = colour.green;
            pixel[2] = colour.red;
            pixel[3] = 255;
        }
    }
    return bitmap;
}

const rgb_color kDark = {100, 100, 100, 255};
const rgb_color kLight = {240, 240, 240, 255};
const rgb_color kFill = {225, 225, 225, 255};
const rgb_color kShadow = {180, 180, 180, 255};
const rgb_color kBlack = {0, 0, 0, 255};

}   // namespace

ProgressBar::ProgressBar()
    :
    fLeft(MakeBitmap(kLeftEnd, 2)),
    fMiddle(MakeBitmap(kMiddle, 2)),
    fRight(MakeBitmap(kRightEnd, 3))
{
}

ProgressBar::~ProgressBar() = default;

void ProgressBar::Draw(YView* view, YRect r, float fraction) const
{
    fraction = std::clamp(fraction, 0.0f, 1.0f);
    view->SetPenSize(1);
    view->SetHighColor(kBlack);
    view->StrokeRect(r);

    YRect inside = r.InsetByCopy(1, 1);
    int32 filled = (int32)((inside.right - inside.left + 1) * fraction);
    YRect full(inside.left, inside.top, inside.left + filled - 1, inside.bottom);
    YRect empty(inside.left + filled, inside.top, inside.right, inside.bottom);

    int32 n = (int32)(empty.right - empty.left);
    auto line = [view](YPoint from, YPoint to, rgb_color colour) {
        view->SetHighColor(colour);
        view->StrokeLine(from, to);
    };
    if (n >= 1)
        line(empty.LeftTop(), empty.LeftBottom(), kDark);
    if (n >= 2)
        line(empty.RightTop(), empty.RightBottom(), kLight);
    if (n >= 3) {
        line(YPoint(empty.left + 1, empty.top), YPoint(empty.right - 1, empty.top), kDark);
        line(YPoint(empty.left + 1, empty.bottom), YPoint(empty.right - 1, empty.bottom), kLight);
        YRect well = empty.InsetByCopy(1, 1);
        view->SetHighColor(kFill);
        view->FillRect(well);
        line(well.LeftTop(), well.LeftBottom(), kShadow);
    }
    view->SetHighColor(kBlack);
    if (filled <= 0)
        return;

    float rightStart = std::max(full.left, full.right - 2);
    view->DrawBitmap(fRight.get(), fRight->Bounds(),
        YRect(rightStart, full.top, full.right, full.bottom));
    float middleStart = full.left + 2;
    if (rightStart - 1 >= middleStart)
        view->DrawBitmap(fMiddle.get(), fMiddle->Bounds(),
            YRect(middleStart, full.top, rightStart - 1, full.bottom));
    float leftEnd = std::min(full.left + 1, rightStart - 1);
    if (leftEnd >= full.left) {
        YRect source = fLeft->Bounds();
        source.right = source.left + (leftEnd - full.left);
        view->DrawBitmap(fLeft.get(), source, YRect(full.left, full.top, leftEnd, full.bottom));
    }
}

}   // namespace pellam
