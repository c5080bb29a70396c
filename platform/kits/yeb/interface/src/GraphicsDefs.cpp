#include "GraphicsDefs.h"

#include "PixelFormats.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

// The system palette, as the system defines it:
//   0-31    grays from black upwards in steps of 8 (31 = 248)
//   32-41   blues from full blue downwards in steps of 25.5
//   42-51   reds, 52-61 greens, the same way
//   63      white
//   62, 64-254  the 6 x 6 x 6 cube of levels 0, 51, ..., 255 without its
//           grays and pure primaries (the ramps hold those), in red-major
//           order, with the shades the system's own pictures use moved to
//           the places they expect: 93 a light red, 148 teal, 250 yellow,
//           96-134-173-212 a blue ramp from light to dark. The three darkest
//           cube mixtures do not fit and map to their nearest neighbours.
//   255     Y_TRANSPARENT_8_BIT, whose colour is Y_TRANSPARENT_32_BIT
namespace {

const uint8 kLevels[6] = {0, 51, 102, 153, 204, 255};

void Place(std::vector<rgb_color>& list, size_t slot, rgb_color wanted)
{
    for (size_t i = 0; i < list.size(); i++) {
        if (list[i] == wanted) {
            std::swap(list[i], list[slot]);
            return;
        }
    }
}

std::unique_ptr<color_map> BuildSystemColors()
{
    auto map = std::make_unique<color_map>();
    map->id = 0;
    rgb_color* c = map->color_list;
    for (int i = 0; i < 32; i++)
        c[i] = make_color(i * 8, i * 8, i * 8);
    for (int k = 0; k < 10; k++) {
        uint8 v = static_cast<uint8>((2550 - k * 255 + 5) / 10);
        c[32 + k] = make_color(0, 0, v);
        c[42 + k] = make_color(v, 0, 0);
        c[52 + k] = make_color(0, v, 0);
    }
    c[63] = make_color(255, 255, 255);

    std::vector<rgb_color> cube;
    for (int r = 0; r < 6; r++) {
        for (int g = 0; g < 6; g++) {
            for (int b = 0; b < 6; b++) {
                if (r == g && g == b)
                    continue;
                int nonZero = (r != 0) + (g != 0) + (b != 0);
                if (nonZero == 1)
                    continue;
                if (r <= 1 && g <= 1 && b <= 1)
                    continue;   // (0,51,51), (51,0,51), (51,51,0)
                cube.push_back(make_color(kLevels[r], kLevels[g], kLevels[b]));
            }
        }
    }
    // cube has 192 entries: slot 0 is index 62, slot n > 0 is index 63 + n.
    auto slotOf = [](int index) { return static_cast<size_t>(index - 63); };
    Place(cube, slotOf(93), make_color(255, 51, 51));
    Place(cube, slotOf(148), make_color(0, 153, 153));
    Place(cube, slotOf(250), make_color(255, 255, 0));
    Place(cube, slotOf(96), make_color(153, 204, 255));
    Place(cube, slotOf(134), make_color(102, 153, 255));
    Place(cube, slotOf(173), make_color(51, 102, 204));
    Place(cube, slotOf(212), make_color(0, 51, 153));
    c[62] = cube[0];
    for (size_t n = 1; n < cube.size(); n++)
        c[63 + n] = cube[n];
    c[255] = Y_TRANSPARENT_32_BIT;

    // The nearest entry of each cell, the first of equals. The entries are
    // searched outwards from the cell's red; those whose red alone is
    // farther than the best so far cannot be nearer.
    struct Entry {
        int32 red, green, blue, index;
    };
    std::vector<Entry> byRed;
    for (int i = 0; i < 255; i++)
        byRed.push_back({c[i].red, c[i].green, c[i].blue, i});
    std::sort(byRed.begin(), byRed.end(),
        [](const Entry& a, const Entry& b) { return a.red != b.red ? a.red < b.red : a.index < b.index; });
    const int count = static_cast<int>(byRed.size());
    for (int rgb = 0; rgb < 32768; rgb++) {
        int r = (rgb >> 10) & 31, g = (rgb >> 5) & 31, b = rgb & 31;
        // Each cell stands for the colours r * 8 .. r * 8 + 7: measure from
        // its middle (ties go to the lower index, so the grays, which sit on
        // multiples of 8, map to themselves).
        r = r * 8 + 4;
        g = g * 8 + 4;
        b = b * 8 + 4;
        const int start = static_cast<int>(
            std::lower_bound(byRed.begin(), byRed.end(), r, [](const Entry& e, int red) { return e.red < red; })
            - byRed.begin());
        int32 best = INT32_MAX;
        int bestIndex = 0;
        auto consider = [&](const Entry& e) {
            int32 dr = r - e.red, dg = g - e.green, db = b - e.blue;
            int32 distance = dr * dr * 3 + dg * dg * 4 + db * db * 2;
            if (distance < best || (distance == best && e.index < bestIndex)) {
                best = distance;
                bestIndex = e.index;
            }
        };
        for (int j = start; j < count && (byRed[j].red - r) * (byRed[j].red - r) * 3 <= best; j++)
            consider(byRed[j]);
        for (int j = start - 1; j >= 0 && (r - byRed[j].red) * (r - byRed[j].red) * 3 <= best; j--)
            consider(byRed[j]);
        map->inversion_map[rgb] = static_cast<uint8>(bestIndex);
    }
    return map;
}

}   // namespace

const color_map* system_colors()
{
    // A function-local static: after the first call only a guard test,
    // which matters where every 8-bit pixel drawn looks the map up.
    static const std::unique_ptr<color_map> map = BuildSystemColors();
    return map.get();
}

uint8 index_for_color(rgb_color color)
{
    if (yeb::pixel::IsTransparent(color))
        return Y_TRANSPARENT_8_BIT;
    return system_colors()->inversion_map[((color.red >> 3) << 10) | ((color.green >> 3) << 5)
        | (color.blue >> 3)];
}

rgb_color color_for_index(uint8 index)
{
    return system_colors()->color_list[index];
}

size_t bytes_per_pixel(color_space space, int32* bitsPerPixel)
{
    int32 bits = 0;
    switch (space) {
    case Y_GRAY1:
        bits = 1;
        break;
    case Y_GRAY8:
    case Y_CMAP8:
        bits = 8;
        break;
    case Y_RGB15:
    case Y_RGBA15:
    case Y_RGB15_BIG:
    case Y_RGBA15_BIG:
    case Y_RGB16:
    case Y_RGB16_BIG:
        bits = 16;
        break;
    case Y_RGB24:
    case Y_RGB24_BIG:
        bits = 24;
        break;
    case Y_RGB32:
    case Y_RGBA32:
    case Y_RGB32_BIG:
    case Y_RGBA32_BIG:
        bits = 32;
        break;
    case Y_NO_COLOR_SPACE:
        bits = 0;
        break;
    }
    if (bitsPerPixel != nullptr)
        *bitsPerPixel = bits;
    return static_cast<size_t>(bits / 8);
}

bool bitmaps_support_space(color_space space, uint32* supportFlags)
{
    int32 bits = 0;
    bytes_per_pixel(space, &bits);
    if (supportFlags != nullptr)
        *supportFlags = bits != 0 ? 1 : 0;
    return bits != 0;
}

int32 bytes_per_row_for(color_space space, int32 width)
{
    int32 bits = 0;
    bytes_per_pixel(space, &bits);
    if (width <= 0 || bits == 0)
        return 0;
    int64 bytes = (int64(width) * bits + 7) / 8;
    return static_cast<int32>((bytes + 3) & ~int64(3));
}
