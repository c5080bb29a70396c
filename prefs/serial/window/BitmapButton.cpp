// The picture buttons and the drawing of their pictures.

#include "BitmapButton.h"

#include "Font.h"
#include "GraphicsDefs.h"
#include "Polygon.h"
#include "YMessage.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Draws buttons whose face is a bitmap, and paints the arrow and info pictures for them. Each
// picture bitmap accepts views: adding its child view attaches that view, which paints once in
// AttachedToWindow, and BitmapButton::Draw later only copies the pixels. The painting code and
// soften_bitmap share kBackground, so a picture and its surroundings have to change colour
// together.
constexpr rgb_color kBackground = {232, 232, 232, 255};
constexpr YPoint kInset(5, 5);

}   // namespace

// `bitmap` must not be null, since its bounds size the button. A 40 by 19 arrow gives a frame of
// (0,0,48,27): with kInset the picture covers x 5 to 44, leaving a border for the button's edge.
BitmapButton::BitmapButton(YPoint position, YBitmap* bitmap, YBitmap* disabled, YMessage* message, const char* name)
    : YButton(YRect(bitmap->Bounds().left, bitmap->Bounds().top, bitmap->Bounds().right + 9,
                  bitmap->Bounds().bottom + 9),
          name, nullptr, message, Y_FOLLOW_LEFT | Y_FOLLOW_TOP, Y_WILL_DRAW | Y_NAVIGABLE),
      fBitmap(bitmap),
      fDisabled(disabled)
{
    MoveTo(position);
}

// The two pictures must be separate objects, because each is deleted here; a null `fDisabled` is
// harmless.
BitmapButton::~BitmapButton()
{
    delete fBitmap;
    delete fDisabled;
}

void BitmapButton::Draw(YRect updateRect)
{
    YButton::Draw(updateRect);
    const YBitmap* picture = !IsEnabled() && fDisabled != nullptr ? fDisabled : fBitmap;
    DrawBitmap(picture, kInset);
    YRect place = fBitmap->Bounds().OffsetByCopy(kInset.x, kInset.y);
    if (Value() != 0) {
        InvertRect(place);
    } else if (IsFocus()) {
        // The mark sits at the picture's lower edge. For an arrow, `place` is (5,5,44,23) and
        // `mark` is (10,14,39,22), so the blue line is at y 22 and the white one at y 23.
        YRect mark = place.InsetByCopy(5, 5).OffsetByCopy(0, 4);
        SetHighColor(0, 0, 229);
        StrokeLine(YPoint(mark.left, mark.bottom), YPoint(mark.right, mark.bottom));
        SetHighColor(255, 255, 255);
        StrokeLine(YPoint(mark.left, mark.bottom + 1), YPoint(mark.right, mark.bottom + 1));
    }
}

ArrowButton::ArrowButton(YPoint position, bool down, uint32 what)
    : BitmapButton(position, new BM(down, true), new BM(down, false), new YMessage(what), down ? "down" : "up")
{
}

ArrowButton::BM::BM(bool down, bool enabledLook)
    : YBitmap(YRect(0, 0, 39, 18), Y_CMAP8, true)
{
    AddChild(new V(Bounds(), down, enabledLook));
}

ArrowButton::BM::V::V(YRect frame, bool down, bool enabledLook)
    : YView(frame, "arrow", Y_FOLLOW_LEFT | Y_FOLLOW_TOP, Y_WILL_DRAW), fDown(down), fEnabledLook(enabledLook)
{
}

void ArrowButton::BM::V::AttachedToWindow()
{
    SetHighColor(kBackground);
    FillRect(Bounds());
    // Right half of an upward arrow, measured from its tip. The loop mirrors it around x 20 and,
    // for down, flips it: the tip lands at y 3 for up and y 15 for down.
    const YPoint base[6] = {{0, 0}, {14, 7}, {4, 7}, {4, 10}, {0, 10}, {0, 0}};
    YPoint points[12];
    for (int i = 0; i < 6; i++) {
        float y = fDown ? 15 - base[i].y : base[i].y + 3;
        points[i] = YPoint(20 + base[i].x, y);
        points[6 + i] = YPoint(20 - base[i].x, y);
    }
    YPolygon polygon(points, 12);
    if (fEnabledLook)
        SetHighColor(0, 0, 0);
    else
        SetHighColor(168, 168, 168);
    FillPolygon(&polygon);
    Sync();
}

InfoButton::InfoButton(YPoint position, uint32 what)
    : BitmapButton(position, new BM, nullptr, new YMessage(what), "info")
{
}

InfoButton::BM::BM()
    : YBitmap(YRect(0, 0, 34, 34), Y_CMAP8, true)
{
    // The circle is drawn onto the button's background.
    memset(Bits(), index_for_color(kBackground), size_t(BitsLength()));
    // Attaching the view starts the drawing, so the background fill has to come first.
    AddChild(new V(Bounds(), this));
}

InfoButton::BM::V::V(YRect frame, YBitmap* bitmap)
    : YView(frame, "info", Y_FOLLOW_LEFT | Y_FOLLOW_TOP, Y_WILL_DRAW), fBitmap(bitmap)
{
}

void InfoButton::BM::V::AttachedToWindow()
{
    SetPenSize(3);
    SetHighColor(0, 0, 0);
    StrokeArc(YRect(17 - 13, 17 - 13, 17 + 13, 17 + 13), 0, 360);
    Flush();
    // Softening rewrites the whole bitmap, so it comes before the letter, which would otherwise be
    // blurred as well.
    soften_bitmap(fBitmap);
    YFont font(yeb_fixed_font);
    font.SetSize(24);
    SetFont(&font);
    SetPenSize(1);
    SetLowColor(kBackground);
    DrawString("i", YPoint(10, 23));
    Flush();
}

void soften_bitmap(YBitmap* bitmap)
{
    const int32 height = bitmap->Bounds().IntegerHeight() + 1;
    const int32 rowBytes = bitmap->BytesPerRow();
    const int32 width = std::min(rowBytes, bitmap->Bounds().IntegerWidth() + 1);
    const color_map* map = system_colors();
    // Results go to a second buffer so that every pixel is computed from unchanged neighbours. Its
    // initial fill supplies the outer frame, which the loops skip because those pixels lack a full
    // set of neighbours.
    std::vector<uint8> out(size_t(height) * size_t(rowBytes), index_for_color(kBackground));
    auto red = [&](int32 x, int32 y) { return float(map->color_list[bitmap->RowAt(y)[x]].red); };
    for (int32 y = 1; y < height - 1; y++) {
        for (int32 x = 1; x < width - 1; x++) {
            float diagonal = red(x - 1, y - 1) + red(x + 1, y - 1) + red(x - 1, y + 1) + red(x + 1, y + 1);
            float direct = red(x, y - 1) + red(x - 1, y) + red(x + 1, y) + red(x, y + 1);
            // The weights add up to 7: four diagonals at a half, four direct neighbours and the
            // centre.
            float v = (0.5f * diagonal + direct + red(x, y)) / 7;
            // Values move away from 30: an average of 100 becomes 152.5 and is stored as grey 138,
            // while 232 exceeds 255, is clamped and comes out as 232 again.
            v = v + 0.75f * (v - 30);
            v = std::clamp(v, 0.0f, 255.0f);
            uint8 g = uint8(v / 255 * 232);
            out[size_t(y) * size_t(rowBytes) + size_t(x)] = index_for_color(make_color(g, g, g, 255));
        }
    }
    for (int32 y = 0; y < height; y++)
        memcpy(bitmap->RowAt(y), out.data() + size_t(y) * size_t(rowBytes), size_t(rowBytes));
}
