#pragma once
// Colours, patterns, colour spaces and drawing modes shared by every drawing
// call of the interface kit, and the system's 256-colour palette.

#include <ground/Types.h>

struct rgb_color {
    uint8 red;
    uint8 green;
    uint8 blue;
    uint8 alpha;

    bool operator==(const rgb_color& other) const
    {
        return red == other.red && green == other.green && blue == other.blue
            && alpha == other.alpha;
    }
    bool operator!=(const rgb_color& other) const { return !(*this == other); }
};

inline rgb_color make_color(uint8 red, uint8 green, uint8 blue, uint8 alpha = 255)
{
    return rgb_color{red, green, blue, alpha};
}

// The colour that means "no colour here": a view colour of this value is not
// erased, a pixel of this value is skipped in Y_OP_OVER.
inline constexpr rgb_color Y_TRANSPARENT_32_BIT = {0x77, 0x74, 0x77, 0x00};
inline constexpr rgb_color Y_TRANSPARENT_COLOR = Y_TRANSPARENT_32_BIT;
// The palette index that means the same in 8-bit indexed pixels.
inline constexpr uint8 Y_TRANSPARENT_8_BIT = 0xff;
inline constexpr uint8 Y_TRANSPARENT_MAGIC_CMAP8 = Y_TRANSPARENT_8_BIT;
// The 32-bit pixel word (B, G, R, A bytes in memory) of the transparent colour.
inline constexpr uint32 Y_TRANSPARENT_MAGIC_RGBA32 = 0x00777477;

// An 8 by 8 bit pattern, one byte a row, the most significant bit leftmost.
// Set bits take the high colour, clear bits the low colour.
struct pattern {
    uint8 data[8];

    bool operator==(const pattern& other) const
    {
        for (int i = 0; i < 8; i++) {
            if (data[i] != other.data[i])
                return false;
        }
        return true;
    }
    bool operator!=(const pattern& other) const { return !(*this == other); }
};

inline constexpr pattern Y_SOLID_HIGH = {{0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff}};
inline constexpr pattern Y_SOLID_LOW = {{0, 0, 0, 0, 0, 0, 0, 0}};
inline constexpr pattern Y_MIXED_COLORS = {{0xaa, 0x55, 0xaa, 0x55, 0xaa, 0x55, 0xaa, 0x55}};

// Pixel layouts. Bit 0x1000 marks big-endian byte order, 0x2000 an alpha
// channel in the otherwise unused bits.
enum color_space : uint32 {
    Y_NO_COLOR_SPACE = 0x0000,
    Y_GRAY1 = 0x0001,         // 1 bit a pixel, set = black, leftmost pixel in the high bit
    Y_GRAY8 = 0x0002,         // 8-bit luminance
    Y_RGB24 = 0x0003,         // bytes B, G, R
    Y_CMAP8 = 0x0004,         // 8-bit index into the system palette
    Y_RGB16 = 0x0005,         // 5-6-5 in a little-endian 16-bit word
    Y_RGB32 = 0x0008,         // bytes B, G, R, unused
    Y_RGB15 = 0x0010,         // x-5-5-5 in a little-endian 16-bit word
    Y_RGB24_BIG = 0x1003,     // bytes R, G, B
    Y_RGB16_BIG = 0x1005,
    Y_RGB32_BIG = 0x1008,     // bytes unused, R, G, B
    Y_RGB15_BIG = 0x1010,
    Y_RGBA32 = 0x2008,        // bytes B, G, R, A
    Y_RGBA15 = 0x2010,        // a-5-5-5 in a little-endian 16-bit word
    Y_RGBA32_BIG = 0x3008,    // bytes A, R, G, B
    Y_RGBA15_BIG = 0x3010,
    Y_COLOR_8_BIT = Y_CMAP8,
    Y_RGB_32_BIT = Y_RGB32,
};

// Bytes a pixel takes (0 for spaces with less than one byte a pixel, or
// unknown spaces); bits a pixel in *bitsPerPixel when given.
size_t bytes_per_pixel(color_space space, int32* bitsPerPixel = nullptr);
// True when our renderer can read and write pixels of this space.
bool bitmaps_support_space(color_space space, uint32* supportFlags = nullptr);
// The bytes one row of `width` pixels needs, padded to a multiple of 4.
int32 bytes_per_row_for(color_space space, int32 width);

enum drawing_mode : uint32 {
    Y_OP_COPY = 0,
    Y_OP_OVER = 1,
    Y_OP_ERASE = 2,
    Y_OP_INVERT = 3,
    Y_OP_ADD = 4,
    Y_OP_SUBTRACT = 5,
    Y_OP_BLEND = 6,
    Y_OP_MIN = 7,
    Y_OP_MAX = 8,
    Y_OP_SELECT = 9,
    Y_OP_ALPHA = 10,
};

// The system palette: 256 colours and the inverse map from 15-bit RGB
// (red / 8 x 1024 + green / 8 x 32 + blue / 8) to the nearest index.
// Index 255 is the transparent index and never the answer of the table.
struct color_map {
    int32 id;
    rgb_color color_list[256];
    uint8 inversion_map[32768];
};

const color_map* system_colors();
// The nearest palette index of a colour, through the inversion table.
uint8 index_for_color(rgb_color color);
inline uint8 index_for_color(uint8 red, uint8 green, uint8 blue)
{
    return index_for_color(make_color(red, green, blue));
}
rgb_color color_for_index(uint8 index);
