/*
 * Draws the numbers, the sight and the map straight into bitmap memory through fl_target, which
 * serves 8-bit and 32-bit pictures alike. fl_compose is the step run for a finished picture: it
 * adds the HUD to it, then takes the semaphore and the window lock, shows the picture and has
 * DrawMap rebuild the map. DrawMap starts from the world's ready-made map each time, so marks of
 * the last frame need no erasing. Plane, score and target data are read directly from gFlSim and
 * gFlWorld.
 */
#include "FlightHud.h"

#include "FlightWorld.h"
#include "YG_Canal3D.h"

#include "Bitmap.h"
#include "Window.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Segment bits of the digits 0-9: 1 top, 2 upper left, 4 upper right,
// 8 middle, 16 lower left, 32 lower right, 64 bottom.
const uint8_t kDigitSegments[10] = {0x77, 0x24, 0x5D, 0x6D, 0x2E, 0x6B, 0x7B, 0x25, 0x7F, 0x6F};

struct Segment {
    int x, y, width, height;   // in units
};
// Listed in the bit order of kDigitSegments: entry s belongs to bit 1 << s. The digit 1 is 0x24,
// bits 2 and 5, which are the two right-hand strokes. A digit is 5 units wide and 9 high.
const Segment kSegments[7] = {
    {1, 0, 3, 1}, {0, 1, 1, 3}, {4, 1, 1, 3}, {1, 4, 3, 1}, {0, 5, 1, 3}, {4, 5, 1, 3}, {1, 8, 3, 1},
};

// The size of a HUD unit in pixels, at least 1. A 640 x 480 picture gives min(5 + 1, 6 + 1) = 6.
int32_t hud_unit(const fl_target* t)
{
    return std::min(t->width / 120 + 1, t->height / 80 + 1);
}

void put_pixel(fl_target* t, int32_t x, int32_t y, uint32_t colour)
{
    if (x < 0 || y < 0 || x >= t->width || y >= t->height)
        return;
    uint8_t* row = t->bits + size_t(y) * size_t(t->bytesPerRow);
    if (t->depth == 8)
        row[x] = uint8_t(colour);
    else
        memcpy(row + 4 * x, &colour, 4);
}

// Rounds towards zero, so -0.5 becomes 0.
int truncate(float v)
{
    return int(v);
}

}   // namespace

uint32_t fl_hud_colour(int ramp, int depth)
{
    // The ramp tables must be filled before either of the reads below.
    fl_build_ramps();
    if (depth == 8) {
        uint32_t b = gFlRamps8[ramp].rows[0][511];   // byte 511 of the ramp
        return b | (b << 8) | (b << 16) | (b << 24);
    }
    return gFlRamps32[ramp].pixels[255];
}

void fl_target_of(YBitmap* bitmap, fl_target* target)
{
    YRect bounds = bitmap->Bounds();
    target->bits = static_cast<uint8_t*>(bitmap->Bits());
    target->bytesPerRow = bitmap->BytesPerRow();
    // Bounds are inclusive: a rectangle from 0 to 255 has Width() 255 but holds 256 pixels.
    target->width = int32_t(bounds.Width()) + 1;
    target->height = int32_t(bounds.Height()) + 1;
    target->depth = bitmap->ColorSpace() == Y_CMAP8 ? 8 : 32;
}

void fl_fill_rect(fl_target* t, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t colour)
{
    int32_t left = std::max(x, 0), top = std::max(y, 0);
    int32_t right = std::min(x + width, t->width), bottom = std::min(y + height, t->height);
    // The width goes to memset as a size_t, where a negative one would become huge. An empty range
    // of rows needs no such test, since the loop then does not run.
    if (left >= right)
        return;
    for (int32_t row = top; row < bottom; row++) {
        fl_touch(t, row, left, right);
        uint8_t* line = t->bits + size_t(row) * size_t(t->bytesPerRow);
        if (t->depth == 8) {
            memset(line + left, uint8_t(colour), size_t(right - left));
        } else {
            uint32_t* pixels = reinterpret_cast<uint32_t*>(line);
            std::fill(pixels + left, pixels + right, colour);
        }
    }
}

void fl_draw_number(fl_target* t, int32_t value, int32_t x, int32_t y, int flags, uint32_t colour)
{
    int32_t u = hud_unit(t);
    // Digits of the magnitude; a negative score shows its digits alone.
    uint32_t magnitude = value < 0 ? uint32_t(-int64_t(value)) : uint32_t(value);
    // Digits are stored lowest first and read backwards below. The largest magnitude, 2147483648,
    // takes ten places, and the do loop gives 0 its single digit.
    char digits[12];
    int count = 0;
    do {
        digits[count++] = char(magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    // Digits stand 7 units apart but are 5 wide, so the last one's gap of 2 is taken off. Two
    // digits with x = 5 start 17 units from the right edge and cover 12, which leaves the margin
    // of 5.
    int32_t left = (flags & kFlHudRight) ? t->width - (7 * count + x - 2) * u : x * u;
    // The 9 is the height of a digit, so y is the margin below it.
    int32_t top = (flags & kFlHudBottom) ? t->height - (y + 9) * u : y * u;
    for (int i = 0; i < count; i++) {
        uint8_t mask = kDigitSegments[int(digits[count - 1 - i])];
        int32_t dx = left + 7 * u * i;
        for (int s = 0; s < 7; s++)
            if (mask & (1 << s))
                fl_fill_rect(t, dx + kSegments[s].x * u, top + kSegments[s].y * u, kSegments[s].width * u,
                    kSegments[s].height * u, colour);
    }
}

void fl_draw_hud(fl_target* t, int32_t yellowScore, int32_t purpleScore, float speed, int32_t targets, int side)
{
    uint32_t yellow = fl_hud_colour(6, t->depth), purple = fl_hud_colour(7, t->depth);
    uint32_t own = fl_hud_colour(side, t->depth), target = fl_hud_colour(5, t->depth);
    fl_draw_number(t, yellowScore, 5, 3, 0, yellow);
    fl_draw_number(t, purpleScore, 5, 3, kFlHudRight, purple);
    fl_draw_number(t, truncate(speed * 1500.0f), 5, 3, kFlHudBottom, own);
    fl_draw_number(t, targets, 5, 3, kFlHudRight | kFlHudBottom, target);
    // The sight: four arms around the centre, one pixel thick.
    int32_t cx = t->width / 2, cy = t->height / 2;
    // Small pictures get shorter arms. At 640 x 480 the arms are 50 long and the gap is 15: the
    // left arm covers cx - 65 to cx - 16 and the right one cx + 16 to cx + 65. The + 1 for the
    // right and lower arms skips the centre pixel and keeps the sight symmetrical.
    int32_t armX = std::min(t->width / 4, 50), armY = std::min(t->height / 4, 50);
    int32_t gapX = std::min(armX / 2, 15), gapY = std::min(armY / 2, 15);
    fl_fill_rect(t, cx - gapX - armX, cy, armX, 1, own);
    fl_fill_rect(t, cx + gapX + 1, cy, armX, 1, own);
    fl_fill_rect(t, cx, cy - gapY - armY, 1, armY, own);
    fl_fill_rect(t, cx, cy + gapY + 1, 1, armY, own);
}

// #pragma mark - map

YG_ViewMap::YG_ViewMap(YRect frame, int32 depth)
    : YView(frame, "map", Y_FOLLOW_LEFT | Y_FOLLOW_TOP, Y_WILL_DRAW),
      fBitmap(new YBitmap(YRect(0, 0, 255, 255), depth == 8 ? Y_CMAP8 : Y_RGB32)),
      fDepth(depth == 8 ? 8 : 32)
{
}

YG_ViewMap::~YG_ViewMap() = default;

void YG_ViewMap::Draw(YRect)
{
    DrawBitmap(fBitmap.get(), YPoint(0, 0));
}

void YG_ViewMap::DrawMap(int plane)
{
    fl_target t {};
    fl_target_of(fBitmap.get(), &t);
    // Map pixels per world unit, chosen so that the world spans the map: 32 * 8 = 64 * 4 = 128 * 2
    // = 256.
    int s = gFlWorld.size == 32 ? 8 : gFlWorld.size == 64 ? 4 : 2;
    int px = 0, py = 0;
    int8_t own = 6;
    if (plane >= 0 && plane < kFlObjects && gFlSim.objects[plane].kind == kFlPlane) {
        const world_object& p = gFlSim.objects[plane];
        // Shifts that bring the plane to (128, 128). Map rows run against y, so a plane at y sits
        // in row 256 - y * s. With s = 8 and x = y = 10, px is 48 and 80 + 48 = 128; py is 208 and
        // 176 + 208 = 384, which wraps to 128.
        px = (128 - truncate(p.x * float(s))) & 255;
        py = (truncate(p.y * float(s)) + 128) & 255;
        own = p.colour;
    }
    // The picture moved by (px, py), each axis wrapping on its own.
    for (int y = 0; y < 256; y++) {
        uint8_t* row = t.bits + size_t((y + py) & 255) * size_t(t.bytesPerRow);
        for (int x = 0; x < 256; x++) {
            int to = (x + px) & 255;
            if (fDepth == 8)
                row[to] = gFlMap8[y * 256 + x];
            else
                memcpy(row + 4 * to, &gFlMap32[y * 256 + x], 4);
        }
    }
    // Wraps pixel by pixel, so a cross cut by one edge goes on at the opposite one.
    auto cross = [&](int cx, int cy, int from, int to, uint32_t colour) {
        for (int d = from; d <= to; d++) {
            put_pixel(&t, (cx + d) & 255, cy & 255, colour);
            put_pixel(&t, cx & 255, (cy + d) & 255, colour);
        }
    };
    for (int i = 0; i < kFlObjects; i++) {
        const world_object& o = gFlSim.objects[i];
        // The colour is used as a ramp index below, hence the range check.
        if (i == plane || o.kind != kFlPlane || o.colour < 0 || o.colour > 7)
            continue;
        cross((truncate(o.x * float(s)) + px) & 255, (256 - truncate(o.y * float(s)) + py) & 255, -5, 5,
            fl_hud_colour(o.colour, fDepth));
    }
    for (int i = 0; i < kFlMaxTargets; i++) {
        if (!gFlWorld.targetStates[i])
            continue;
        // A marker holds its column in the low byte and its row above that. It becomes a block of
        // 2 x 2 pixels.
        int mx = (gFlWorld.targetMarkers[i] & 0xFF) + px, my = (gFlWorld.targetMarkers[i] >> 8) + py;
        for (int k = 0; k < 4; k++)
            put_pixel(&t, (mx + (k & 1)) & 255, (my + (k >> 1)) & 255, 0);
    }
    if (plane >= 0)
        cross(128, 128, -10, 10, fl_hud_colour(own, fDepth));
    // Drawing at once needs the window locked by the caller, as fl_compose does.
    if (Window() != nullptr) {
        Draw(Bounds());
        Flush();
    }
}

// #pragma mark - compose

void fl_compose(YG_Canal3D* view, YG_ViewMap* map, int plane, sem_id killWindow)
{
    fl_target t {};
    view->PictureTarget(&t);
    float speed = 0;
    int side = 6;
    if (plane >= 0 && plane < kFlObjects && gFlSim.objects[plane].kind == kFlPlane) {
        speed = gFlSim.objects[plane].speed;
        side = gFlSim.objects[plane].colour == 7 ? 7 : 6;
    }
    fl_draw_hud(&t, gFlWorld.scores[0], gFlWorld.scores[1], speed, gFlWorld.targetsStanding, side);
    // A wait broken off by a signal is started again, so that the release at the end matches a
    // real acquire.
    if (killWindow >= 0)
        while (acquire_sem(killWindow) == Y_INTERRUPTED) {
        }
    YWindow* window = view->Window();
    if (window != nullptr && window->Lock()) {
        view->ShowPicture();   // the picture reaches the screen now, not at the next update
        // The view's window is locked first and the map's second. Code that takes both must keep
        // this order, or the two could wait for each other.
        if (map != nullptr && map->Window() != nullptr && map->Window()->Lock()) {
            map->DrawMap(plane);
            map->Window()->Unlock();
        }
        window->Unlock();
    } else if (map != nullptr && map->Window() == nullptr) {
        map->DrawMap(plane);   // a map without a window (the harness)
    }
    if (killWindow >= 0)
        release_sem(killWindow);
}
