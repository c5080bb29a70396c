#include "SoundPictures.h"

#include "GraphicsDefs.h"

#include <algorithm>
#include <functional>

namespace {

// A picture of that size painted pixel by pixel with colours of the
// system's table.
std::unique_ptr<YBitmap> paint(int width, int height, bool acceptsViews,
    const std::function<rgb_color(int x, int y)>& colour)
{
    auto bitmap = std::make_unique<YBitmap>(YRect(0, 0, float(width - 1), float(height - 1)),
        acceptsViews ? uint32(Y_BITMAP_ACCEPTS_VIEWS) : 0u, Y_CMAP8);
    uint8* bits = static_cast<uint8*>(bitmap->Bits());
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++)
            bits[y * bitmap->BytesPerRow() + x] = index_for_color(colour(x, y));
    return bitmap;
}

const rgb_color kPanel = make_color(216, 216, 216);
const rgb_color kWhite = make_color(255, 255, 255);
const rgb_color kShadow = make_color(120, 120, 120);
const rgb_color kDark = make_color(50, 50, 50);
const rgb_color kBlack = make_color(0, 0, 0);

}   // namespace

std::unique_ptr<YBitmap> make_track_picture()
{
    // A sunken groove down the middle from the knob's highest to its lowest
    // centre, with a scale mark every tenth of the range on both sides.
    return paint(29, 127, false, [](int x, int y) {
        const int top = 10, bottom = 116;
        if (y >= top && y <= bottom) {
            if (x == 12)
                return kShadow;
            if (x == 16)
                return kWhite;
            if (x > 12 && x < 16)
                return y == top ? kShadow : y == bottom ? kWhite : kBlack;
        }
        if ((y - 13) % 10 == 0 && y >= 13 && y <= 113 && ((x >= 2 && x <= 5) || (x >= 23 && x <= 26)))
            return (y - 13) % 50 == 0 ? kDark : kShadow;
        return kPanel;
    });
}

std::unique_ptr<YBitmap> make_knob_picture()
{
    // A raised cap with a grip line across its middle and a shadow below.
    return paint(18, 24, true, [](int x, int y) {
        if (y >= 22)
            return x == 0 ? kPanel : make_color(160, 160, 160);
        if (x == 17)
            return y == 0 ? kPanel : kDark;
        if (y == 21)
            return kDark;
        if (x == 0 || y == 0)
            return kWhite;
        if (x == 16 || y == 20)
            return kShadow;
        if (y == 10)
            return kDark;
        if (y == 11)
            return kWhite;
        return make_color(192, 192, 192);
    });
}

std::unique_ptr<YBitmap> make_jack_picture()
{
    // Two jack sockets side by side, each a ring around a dark hole.
    return paint(112, 17, false, [](int x, int y) {
        for (int centre : {28, 84}) {
            int dx = x - centre, dy = y - 8;
            int d2 = dx * dx + dy * dy;
            if (d2 <= 9)
                return kBlack;
            if (d2 <= 30)
                return kDark;
            if (d2 <= 64)
                return dy < 0 ? kWhite : kShadow;
        }
        return kPanel;
    });
}
