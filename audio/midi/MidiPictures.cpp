/*
 * Fills a Painter for each picture, draws shapes over the fill and hands back its byte vector;
 * later shapes cover earlier ones, so the order of the calls matters. The public functions paint
 * on their first call, keep the result in a static and return the same reference from then on, so
 * a data() pointer taken from one stays good while the program runs. MakeBitmap() copies such
 * bytes into a bitmap for code that needs one instead of raw rows.
 */
#include "MidiPictures.h"

#include "Bitmap.h"
#include "GraphicsDefs.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace midi_pictures {

namespace {

const rgb_color kBlack = {0, 0, 0, 255};
const rgb_color kWhite = {255, 255, 255, 255};
const rgb_color kGrey = {170, 170, 170, 255};
const rgb_color kLight = {221, 221, 221, 255};
const rgb_color kDark = {85, 85, 85, 255};
const rgb_color kMid = {136, 136, 136, 255};
const rgb_color kRed = {255, 0, 0, 255};
const rgb_color kGreen = {0, 204, 0, 255};
const rgb_color kYellow = {255, 204, 0, 255};

Image MakeGroove()
{
    Painter p(40, 160, kGrey);
    // The slot the handle runs in, with scale marks beside it.
    p.Rect(18, 8, 21, 151, kBlack);
    // The dark colour goes on the top and left edges and white on the bottom and right, which
    // makes the slot look sunk; the raised handle passes them the other way round.
    p.Bevel(17, 7, 22, 152, kDark, kWhite);
    for (int32 y = 15; y <= 145; y += 13) {
        p.Rect(6, y, 12, y, kDark);
        p.Rect(27, y, 33, y, kDark);
    }
    return p.bytes;
}

Image MakeHandle()
{
    Painter p(19, 30, kLight);
    p.Bevel(0, 0, 18, 29, kWhite, kDark);
    p.Bevel(1, 1, 17, 28, kWhite, kMid);
    p.Rect(2, 14, 16, 15, kBlack);
    return p.bytes;
}

Image MakeKnobFace()
{
    Painter p(33, 24, kGrey);
    // A round knob around (15, 9), the centre of the indicator's path.
    for (int32 y = 0; y < 24; y++)
        for (int32 x = 0; x < 33; x++) {
            const double d = std::hypot(x - 15.0, y - 9.0);
            // Pixels up to 8.5 from the centre belong to the knob, and the outermost ring is its
            // dark rim. Inside it x + y picks the shade: (10, 5) gives 15 and is light, the centre
            // gives 24 and is mid grey, so the light seems to come from the top left.
            if (d <= 8.5)
                p.Dot(x, y, d > 7.5 ? kDark : (x + y < 22 ? kLight : kMid));
        }
    // Marks at the two ends of the turn.
    p.Rect(5, 18, 7, 19, kDark);
    p.Rect(23, 18, 25, 19, kDark);
    return p.bytes;
}

const char* const kS[7] = {".###.", "#...#", "#....", ".###.", "....#", "#...#", ".###."};
const char* const kM[7] = {"#...#", "##.##", "#.#.#", "#.#.#", "#...#", "#...#", "#...#"};

Image MakeButton(Button button, bool on)
{
    const rgb_color face = on ? (button == kMute ? kRed : button == kSolo ? kYellow : kGreen) : kLight;
    Painter p(18, 18, face);
    // An on button swaps the light and dark edges and so looks pressed in.
    p.Bevel(0, 0, 17, 17, on ? kDark : kWhite, on ? kWhite : kDark);
    p.Bevel(1, 1, 16, 16, on ? kMid : kWhite, on ? kLight : kMid);
    if (button == kKeys) {
        // Three white keys and two black ones.
        p.Rect(4, 4, 13, 13, kWhite);
        p.Bevel(4, 4, 13, 13, kBlack, kBlack);
        p.Rect(7, 4, 7, 13, kBlack);
        p.Rect(10, 4, 10, 13, kBlack);
        p.Rect(6, 4, 8, 9, kBlack);
        p.Rect(9, 4, 11, 9, kBlack);
    } else {
        p.Glyph(button == kSolo ? kS : kM, 6, 5, kBlack);
    }
    return p.bytes;
}

// Any kind other than 0 and 1 gives the grip. The bevel starts at row 3, so the three rows above
// it keep the grey fill.
Image MakePart(int32 kind)
{
    Painter p(15, 18, kGrey);
    p.Bevel(0, 3, 14, 17, kWhite, kDark);
    if (kind == 0) {
        // Stop: a square.
        p.Rect(4, 7, 10, 13, kBlack);
    } else if (kind == 1) {
        // Play: a triangle pointing right.
        for (int32 i = 0; i <= 3; i++)
            p.Rect(5 + i, 7 + i, 5 + i, 13 - i, kBlack);
        p.Rect(5, 7, 5, 13, kBlack);
    } else {
        // Grip: three ridges.
        for (int32 x = 4; x <= 10; x += 3) {
            p.Rect(x, 6, x, 14, kDark);
            p.Rect(x + 1, 6, x + 1, 14, kWhite);
        }
    }
    return p.bytes;
}

Image MakeClock(bool on)
{
    Painter p(18, 19, kGrey);
    const rgb_color face = on ? kYellow : kWhite;
    for (int32 y = 0; y < 19; y++)
        for (int32 x = 0; x < 18; x++) {
            const double d = std::hypot(x - 8.5, y - 9.5);
            if (d <= 8)
                p.Dot(x, y, d > 7 ? kBlack : face);
        }
    // The hands at ten past twelve.
    p.Rect(8, 4, 9, 10, kBlack);
    p.Rect(9, 9, 13, 10, kBlack);
    return p.bytes;
}

}   // namespace

const Image& Groove()
{
    static const Image image = MakeGroove();
    return image;
}

const Image& Handle()
{
    static const Image image = MakeHandle();
    return image;
}

const Image& KnobFace()
{
    static const Image image = MakeKnobFace();
    return image;
}

const Image& ButtonFace(Button button, bool on)
{
    // The rows must stand in the order of the Button enum, since the button's value is the index.
    static const Image images[3][2] = {
        {MakeButton(kSolo, false), MakeButton(kSolo, true)},
        {MakeButton(kMute, false), MakeButton(kMute, true)},
        {MakeButton(kKeys, false), MakeButton(kKeys, true)},
    };
    return images[button][on ? 1 : 0];
}

const Image& StopPart()
{
    static const Image image = MakePart(0);
    return image;
}

const Image& PlayPart()
{
    static const Image image = MakePart(1);
    return image;
}

const Image& GripPart()
{
    static const Image image = MakePart(2);
    return image;
}

const Image& Clock(bool on)
{
    static const Image images[2] = {MakeClock(false), MakeClock(true)};
    return images[on ? 1 : 0];
}

// The caller owns the bitmap. Source rows lie RowBytes(width) apart, but just width bytes of each
// are copied: at width 19 the rows start 20 bytes apart and the last byte is padding that is left
// out.
YBitmap* MakeBitmap(const uint8* bytes, int32 width, int32 height)
{
    auto* bitmap = new YBitmap(YRect(0, 0, width - 1, height - 1), Y_CMAP8);
    // Byte for byte, row by row (the bitmap's rows may be padded otherwise).
    for (int32 y = 0; y < height; y++)
        std::memcpy(bitmap->RowAt(y), bytes + size_t(y) * RowBytes(width), size_t(width));
    return bitmap;
}

}   // namespace midi_pictures
