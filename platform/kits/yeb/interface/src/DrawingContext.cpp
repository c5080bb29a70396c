/*
 * Turns drawing calls into pixels of a bitmap. Shapes are converted to device coordinates and
 * broken into horizontal spans, which Emit normalises, cuts to the clipping and hands to a
 * Painter. While a picture is being recorded, drawing calls append to its data instead of
 * painting, whereas state setters do both. Clipping is kept in two layers: fStackClip holds the
 * target, the device region and the pushed states, and fClip adds the current state's own limit.
 * Text takes its own path through the font engine's glyph lock and may reuse whole composed
 * strings.
 */
#include "DrawingContext.h"

#include "Bitmap.h"
#include "FontEngine.h"
#include "Painter.h"
#include "Picture.h"
#include "PictureFormat.h"
#include "PixelCoordinates.h"
#include "Polygon.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using yeb::render::Span;
namespace pic = yeb::picture;
using yeb::pixel::PixelOf;

namespace {

const float kEpsilon = 1e-4f;

// Rows of a convex shape: one pixel range per row from `top`, x0 > x1 when
// the row is empty.
struct Rows {
    int32 top = 0;
    std::vector<std::pair<int32, int32>> ranges;
};

// The pixels whose centres lie in the rectangle of pixel edges
// [l - 0.5, r + 0.5] x [t - 0.5, b + 0.5] with corners rounded by ellipse
// quarters of radii xr, yr (both at most half the size; an ellipse when
// they are exactly half).
Rows RoundRectRows(int32 l, int32 t, int32 r, int32 b, float xr, float yr,
    const clipping_rect& frame)
{
    // Only rows inside the frame are worked out, so a huge shape costs no more than the visible
    // height. The columns are not cut here; painting does that. An empty rectangle returns no
    // ranges at all.
    Rows rows;
    rows.top = std::max(t, frame.top);
    if (r < l || b < t)
        return rows;
    int32 firstRow = rows.top, lastRow = std::min(b, frame.bottom);
    // Limiting the radii to half the size keeps the upper corner centres from passing the lower
    // ones.
    xr = std::clamp(xr, 0.f, (r - l + 1) / 2.f);
    yr = std::clamp(yr, 0.f, (b - t + 1) / 2.f);
    bool round = xr > 0 && yr > 0;
    float cyTop = t - 0.5f + yr, cyBottom = b + 0.5f - yr;
    float cxLeft = l - 0.5f + xr, cxRight = r + 0.5f - xr;
    if (firstRow > lastRow)
        return rows;
    rows.ranges.reserve(lastRow - firstRow + 1);
    for (int32 y = firstRow; y <= lastRow; y++) {
        float dy = 0;
        if (round && y < cyTop)
            dy = cyTop - y;
        else if (round && y > cyBottom)
            dy = y - cyBottom;
        if (dy <= 0) {
            rows.ranges.emplace_back(l, r);
            continue;
        }
        if (dy >= yr) {
            // An empty row still takes its place, because ranges are found by index from the top
            // row.
            rows.ranges.emplace_back(1, 0);
            continue;
        }
        // For a circle in 0 to 4 both ways with radii 2.5, row 0 is 2 above the centre, so w = 2.5
        // * 0.6 = 1.5 and the row covers 1 to 3. Row 1 gives about 2.29 and covers 0 to 4. The
        // epsilon keeps a pixel centre that lies on the edge from being lost to float rounding.
        float w = xr * std::sqrt(1 - (dy / yr) * (dy / yr));
        int32 x0 = static_cast<int32>(std::ceil(cxLeft - w - kEpsilon));
        int32 x1 = static_cast<int32>(std::floor(cxRight + w + kEpsilon));
        rows.ranges.emplace_back(std::max(x0, l), std::min(x1, r));
    }
    return rows;
}

void AddRows(const Rows& rows, std::vector<Span>& out)
{
    for (size_t i = 0; i < rows.ranges.size(); i++) {
        auto [x0, x1] = rows.ranges[i];
        if (x0 <= x1)
            out.push_back(Span{rows.top + int32(i), x0, x1});
    }
}

// outer minus inner, row by row.
void AddRing(const Rows& outer, const Rows& inner, std::vector<Span>& out)
{
    for (size_t i = 0; i < outer.ranges.size(); i++) {
        auto [x0, x1] = outer.ranges[i];
        if (x0 > x1)
            continue;
        int32 y = outer.top + int32(i);
        // The two shapes may start on different rows, so the inner row is looked up by its y.
        // Where the inner shape has no pixels the outer row is taken whole, which gives the top
        // and bottom bands of a frame.
        int32 j = y - inner.top;
        if (j < 0 || j >= int32(inner.ranges.size()) || inner.ranges[j].first > inner.ranges[j].second) {
            out.push_back(Span{y, x0, x1});
            continue;
        }
        auto [i0, i1] = inner.ranges[j];
        // An outer row of 0 to 9 around an inner one of 2 to 7 leaves 0 to 1 and 8 to 9. The min
        // and max keep both pieces inside the outer row.
        if (i0 > x0)
            out.push_back(Span{y, x0, std::min(x1, i0 - 1)});
        if (i1 < x1)
            out.push_back(Span{y, std::max(x0, i1 + 1), x1});
    }
}

// Pixels whose centres lie inside a polygon (even-odd rule), in device
// coordinates.
void ScanPolygon(const std::vector<YPoint>& pts, std::vector<Span>& out, int32 clipTop,
    int32 clipBottom)
{
    // For each pixel row, collects the x positions where the polygon's edges cross it, sorts them
    // and fills between pairs. Rows outside the clip limits are left out before any edge is looked
    // at.
    if (pts.size() < 3)
        return;
    float minY = pts[0].y, maxY = pts[0].y;
    for (const YPoint& p : pts) {
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    int32 y0 = std::max(clipTop, static_cast<int32>(std::ceil(minY - kEpsilon)));
    int32 y1 = std::min(clipBottom, static_cast<int32>(std::floor(maxY + kEpsilon)));
    std::vector<float> xs;
    for (int32 y = y0; y <= y1; y++) {
        xs.clear();
        float sy = float(y);
        for (size_t i = 0; i < pts.size(); i++) {
            YPoint a = pts[i], b = pts[(i + 1) % pts.size()];
            if (a.y == b.y)
                continue;
            float lo = std::min(a.y, b.y), hi = std::max(a.y, b.y);
            // An edge owns its upper end but not its lower one, so a corner shared by two edges
            // going the same way counts once and the crossings stay paired. It also means the
            // lowest row of a shape stays empty: the triangle (0, 0), (4, 0), (0, 4) fills 0 to 2
            // on row 2 and nothing on row 4. PolygonSpans covers that row with the outline.
            if (sy < lo || sy >= hi)
                continue;
            xs.push_back(a.x + (sy - a.y) * (b.x - a.x) / (b.y - a.y));
        }
        std::sort(xs.begin(), xs.end());
        // Taking the crossings two by two is the even-odd rule: a part enclosed twice is a hole.
        for (size_t i = 0; i + 1 < xs.size(); i += 2) {
            int32 x0 = static_cast<int32>(std::ceil(xs[i] - kEpsilon));
            int32 x1 = static_cast<int32>(std::floor(xs[i + 1] + kEpsilon));
            if (x0 <= x1)
                out.push_back(Span{y, x0, x1});
        }
    }
}

// A one-pixel line between pixel centres, both ends included.
void Bresenham(int32 x0, int32 y0, int32 x1, int32 y1, std::vector<Span>& out)
{
    // dy is kept negative so that a single error term serves both directions. From (0, 0) to (4,
    // 2) the spans are 0 to 0 on row 0, 1 to 2 on row 1 and 3 to 4 on row 2.
    int32 dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
    int32 sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
    int32 err = dx + dy;
    if (dy == 0) {
        out.push_back(Span{y0, std::min(x0, x1), std::max(x0, x1)});
        return;
    }
    // Runs of pixels on one row become one span.
    int32 runStart = x0;
    while (true) {
        if (x0 == x1 && y0 == y1) {
            out.push_back(Span{y0, std::min(runStart, x0), std::max(runStart, x0)});
            return;
        }
        int32 e2 = 2 * err;
        int32 nx = x0, ny = y0;
        if (e2 >= dy) {
            err += dy;
            nx += sx;
        }
        if (e2 <= dx) {
            err += dx;
            ny += sy;
        }
        // The run is written out when the line leaves its row. The last row is written by the end
        // test above, so each pixel of the line lands in one span.
        if (ny != y0) {
            out.push_back(Span{y0, std::min(runStart, x0), std::max(runStart, x0)});
            runStart = nx;
        }
        x0 = nx;
        y0 = ny;
    }
}

// Lines reaching far beyond the visible area are cut to a box around it
// (with a wide margin, so that the pixels of a line that ends anywhere near
// the visible part stay exactly those of the whole line). False when
// nothing of the line can be visible.
bool ClipLine(const clipping_rect& frame, int32 width, int32* x0, int32* y0, int32* x1,
    int32* y1)
{
    if (frame.left > frame.right || frame.top > frame.bottom)
        return false;
    // The box also grows by the pen width, since a thick line's centre may lie outside the frame
    // while its edge shows.
    const int64 margin = 4096 + width;
    const double left = double(frame.left - margin), right = double(frame.right + margin);
    const double top = double(frame.top - margin), bottom = double(frame.bottom + margin);
    auto inside = [&](int32 x, int32 y) { return x >= left && x <= right && y >= top && y <= bottom; };
    // Lines wholly in the box keep their end points untouched; moving them, even along the line,
    // could change which pixels are chosen.
    if (inside(*x0, *y0) && inside(*x1, *y1))
        return true;
    // Liang-Barsky.
    double ax = *x0, ay = *y0, dx = double(*x1) - ax, dy = double(*y1) - ay;
    // t0 to t1 is the part of the line still inside, as fractions of its length. Each edge moves
    // t0 up where the line enters (p < 0) or t1 down where it leaves. With the left edge at -4096,
    // a level line from x = -8192 to 0 enters at t = 0.5 and is cut to start at -4096. Doubles are
    // used because the difference of two int32 ends may not fit an int32.
    double t0 = 0, t1 = 1;
    auto edge = [&](double p, double q) {
        if (p == 0)
            return q >= 0;
        double t = q / p;
        if (p < 0) {
            if (t > t1)
                return false;
            t0 = std::max(t0, t);
        } else {
            if (t < t0)
                return false;
            t1 = std::min(t1, t);
        }
        return true;
    };
    if (!edge(-dx, ax - left) || !edge(dx, right - ax) || !edge(-dy, ay - top)
        || !edge(dy, bottom - ay))
        return false;
    *x0 = static_cast<int32>(std::lround(ax + t0 * dx));
    *y0 = static_cast<int32>(std::lround(ay + t0 * dy));
    *x1 = static_cast<int32>(std::lround(ax + t1 * dx));
    *y1 = static_cast<int32>(std::lround(ay + t1 * dy));
    return true;
}

float NormalizeAngle(float a)
{
    // fmod keeps the sign of its argument, so a negative rest needs a turn added: -30 becomes 330,
    // and 390 becomes 30.
    a = std::fmod(a, 360.f);
    return a < 0 ? a + 360 : a;
}

// Fills the span of row y from x0 to x1 where the clipping rectangles
// (sorted by top) let it.
void FillClipped(yeb::render::Painter& painter, const std::vector<clipping_rect>& clip, int32 y, int32 x0,
    int32 x1)
{
    // The order by top allows stopping early, but rectangles that start higher may already have
    // ended above this row, so those are skipped one at a time.
    for (const clipping_rect& c : clip) {
        if (c.top > y)
            break;   // sorted by top
        if (y > c.bottom || x1 < c.left || x0 > c.right)
            continue;
        painter.FillSpan(y, std::max(x0, c.left), std::min(x1, c.right));
    }
}

}   // namespace

// A null target is allowed: RebuildClipping then leaves the clipping empty and nothing is painted,
// but state can still be set and pictures recorded.
YDrawingContext::YDrawingContext(YBitmap* target)
    : fTarget(target)
{
    fState.high = make_color(0, 0, 0);
    fState.low = make_color(255, 255, 255);
    fState.penSize = 1;
    fState.pen = YPoint(0, 0);
    fState.mode = Y_OP_COPY;
    fState.sourceAlpha = Y_PIXEL_ALPHA;
    fState.alphaFunction = Y_ALPHA_OVERLAY;
    fState.origin = YPoint(0, 0);
    fState.scale = 1;
    fState.font = *yeb_plain_font;
    fState.hasClipping = false;
    fState.parentScale = 1;
    fState.parentOffset = YPoint(0, 0);
    RebuildClipping();
}

YDrawingContext::~YDrawingContext() = default;

void YDrawingContext::SetTarget(YBitmap* target)
{
    fTarget = target;
    RebuildClipping();
}

// Clipping regions already set were turned into device pixels with the old offset and do not move
// with the new one, so the offset belongs before ConstrainClippingRegion.
void YDrawingContext::SetDeviceOffset(YPoint offset)
{
    fDeviceOffset = offset;
}

// Null lifts the limit, while an empty region is a limit that hides everything; the flag keeps the
// two apart. The region is copied.
void YDrawingContext::SetDeviceClipping(const YRegion* region)
{
    fHasDeviceClipping = region != nullptr;
    if (region != nullptr)
        fDeviceClipping = *region;
    else
        fDeviceClipping.MakeEmpty();
    RebuildClipping();
}

// The origin is added before scaling, so it counts in local units. With origin 10, scale 2, a
// device offset of 5 and no pushed states, x = 3 gives (3 + 10) * 2 + 5 = 31.
YPoint YDrawingContext::LocalToDevice(YPoint p) const
{
    float s = fState.scale * fState.parentScale;
    return YPoint((p.x + fState.origin.x) * s + fState.parentOffset.x + fDeviceOffset.x,
        (p.y + fState.origin.y) * s + fState.parentOffset.y + fDeviceOffset.y);
}

// Undoes LocalToDevice step by step. It divides by the scale, which is one reason SetScale refuses
// zero.
YPoint YDrawingContext::DeviceToLocal(YPoint p) const
{
    float s = fState.scale * fState.parentScale;
    return YPoint((p.x - fDeviceOffset.x - fState.parentOffset.x) / s - fState.origin.x,
        (p.y - fDeviceOffset.y - fState.parentOffset.y) / s - fState.origin.y);
}

void YDrawingContext::RebuildClipping()
{
    fStackClip.MakeEmpty();
    if (fTarget != nullptr && fTarget->IsValid()) {
        fStackClip.Set(clipping_rect{0, 0, fTarget->Width() - 1, fTarget->Height() - 1});
        if (fHasDeviceClipping)
            fStackClip.IntersectWith(&fDeviceClipping);
    }
    // Each pushed state's `below` is worked out again from the bottom up, because PopState takes
    // the clipping from there. Otherwise a pop would bring back the clipping of the previous
    // target or device region.
    for (State& s : fStack) {
        s.below = fStackClip;
        if (s.hasClipping)
            fStackClip.IntersectWith(&s.clipping);
    }
    UpdateClipping();
}

// Has to follow any change to fStackClip or to the current state's clipping, since drawing reads
// fClip alone.
void YDrawingContext::UpdateClipping()
{
    fClip = fStackClip;
    if (fState.hasClipping)
        fClip.IntersectWith(&fState.clipping);
}

// State ------------------------------------------------------------------

void YDrawingContext::SetHighColor(rgb_color color)
{
    // Like the other setters, this records the change and then applies it as well. The live state
    // must stay right while recording, because some recorded calls read it, such as the pen as the
    // start of a line or the font that decides where a string ends.
    if (YPicture* p = Recorder()) {
        pic::Writer w(p->fData, pic::kSetHighColor);
        w.Color(color);
        p->fCalls++;
    }
    fState.high = color;
}

void YDrawingContext::SetLowColor(rgb_color color)
{
    if (YPicture* p = Recorder()) {
        pic::Writer w(p->fData, pic::kSetLowColor);
        w.Color(color);
        p->fCalls++;
    }
    fState.low = color;
}

void YDrawingContext::SetPenSize(float size)
{
    if (!std::isfinite(size))
        return;
    // A negative size counts as 0, and a pen of 0 still draws one pixel, as the users of penSize
    // take at least 1.
    size = std::max(size, 0.f);
    if (YPicture* p = Recorder()) {
        pic::Writer w(p->fData, pic::kSetPenSize);
        w.F(size);
        p->fCalls++;
    }
    fState.penSize = size;
}

void YDrawingContext::MovePenTo(YPoint point)
{
    if (YPicture* p = Recorder()) {
        pic::Writer w(p->fData, pic::kMovePenTo);
        w.Point(point);
        p->fCalls++;
    }
    fState.pen = point;
}

void YDrawingContext::MovePenBy(float dx, float dy)
{
    // Recorded as an absolute move, since it goes through MovePenTo.
    MovePenTo(YPoint(fState.pen.x + dx, fState.pen.y + dy));
}

void YDrawingContext::SetDrawingMode(drawing_mode mode)
{
    if (mode > Y_OP_ALPHA)
        return;
    if (YPicture* p = Recorder()) {
        pic::Writer w(p->fData, pic::kSetDrawingMode);
        w.U32(mode);
        p->fCalls++;
    }
    fState.mode = mode;
}

void YDrawingContext::SetBlendingMode(source_alpha sourceAlpha, alpha_function alphaFunction)
{
    if (YPicture* p = Recorder()) {
        pic::Writer w(p->fData, pic::kSetBlendingMode);
        w.U32(sourceAlpha);
        w.U32(alphaFunction);
        p->fCalls++;
    }
    fState.sourceAlpha = sourceAlpha;
    fState.alphaFunction = alphaFunction;
}

void YDrawingContext::GetBlendingMode(source_alpha* sourceAlpha,
    alpha_function* alphaFunction) const
{
    if (sourceAlpha != nullptr)
        *sourceAlpha = fState.sourceAlpha;
    if (alphaFunction != nullptr)
        *alphaFunction = fState.alphaFunction;
}

void YDrawingContext::SetOrigin(YPoint origin)
{
    if (!std::isfinite(origin.x) || !std::isfinite(origin.y))
        return;
    if (YPicture* p = Recorder()) {
        pic::Writer w(p->fData, pic::kSetOrigin);
        w.Point(origin);
        p->fCalls++;
    }
    // Replaces the state's origin rather than adding to it; origins add up only across PushState.
    // Clipping already set stays where it is on the target.
    fState.origin = origin;
}

void YDrawingContext::SetScale(float scale)
{
    // Refused before anything is recorded, so neither the state nor a picture can hold a scale
    // that DeviceToLocal could not divide by.
    if (!std::isfinite(scale) || scale <= 0)
        return;
    if (YPicture* p = Recorder()) {
        pic::Writer w(p->fData, pic::kSetScale);
        w.F(scale);
        p->fCalls++;
    }
    fState.scale = scale;
}

void YDrawingContext::SetFont(const YFont* font, uint32 mask)
{
    if (font == nullptr)
        return;
    // All attributes are written whatever the mask says, together with the mask, so the record has
    // one fixed order of fields.
    if (YPicture* p = Recorder()) {
        pic::Writer w(p->fData, pic::kSetFont);
        font_family family;
        font_style style;
        font->GetFamilyAndStyle(&family, &style);
        w.U32(mask);
        w.Bytes(family, std::strlen(family));
        w.Bytes(style, std::strlen(style));
        w.F(font->Size());
        w.F(font->Shear());
        w.F(font->Rotation());
        w.U8(font->Spacing());
        w.U8(font->Encoding());
        w.U16(font->Face());
        w.U32(font->Flags());
        p->fCalls++;
    }
    YFont& f = fState.font;
    if (mask & Y_FONT_FAMILY_AND_STYLE)
        f.SetFamilyAndStyle(font->FamilyAndStyle());
    if (mask & Y_FONT_SIZE)
        f.SetSize(font->Size());
    if (mask & Y_FONT_SHEAR)
        f.SetShear(font->Shear());
    if (mask & Y_FONT_ROTATION)
        f.SetRotation(font->Rotation());
    if (mask & Y_FONT_SPACING)
        f.SetSpacing(font->Spacing());
    if (mask & Y_FONT_ENCODING)
        f.SetEncoding(font->Encoding());
    // When both family and style and the face are asked for, the style decides and the face is
    // left out.
    if ((mask & Y_FONT_FACE) && !(mask & Y_FONT_FAMILY_AND_STYLE))
        f.SetFace(font->Face());
    if (mask & Y_FONT_FLAGS)
        f.SetFlags(font->Flags());
}

void YDrawingContext::GetFont(YFont* font) const
{
    if (font != nullptr)
        *font = fState.font;
}

void YDrawingContext::SetFontSize(float size)
{
    YFont font = fState.font;
    font.SetSize(size);
    SetFont(&font, Y_FONT_SIZE);
}

void YDrawingContext::ConstrainClippingRegion(const YRegion* region)
{
    if (YPicture* p = Recorder()) {
        pic::Writer w(p->fData, pic::kConstrainClipping);
        w.U8(region != nullptr);
        if (region != nullptr)
            w.Region(*region);
        p->fCalls++;
    }
    // Lifts this state's own limit only; the target, the device region and pushed states still
    // clip through fStackClip.
    if (region == nullptr) {
        fState.hasClipping = false;
        fState.clipping.MakeEmpty();
        UpdateClipping();
        return;
    }
    // To device pixels: each rectangle's pixel area, transformed.
    YRegion device;
    // Converted with the origin and scale of this moment and kept in device pixels, so later
    // changes to either leave the clipping alone. The half-pixel steps are those explained at
    // ShapeRect.
    for (const clipping_rect& r : region->Rects()) {
        YPoint lt = LocalToDevice(YPoint(r.left - 0.5f, r.top - 0.5f));
        YPoint rb = LocalToDevice(YPoint(r.right + 0.5f, r.bottom + 0.5f));
        device.Include(clipping_rect{PixelOf(lt.x + 0.5f), PixelOf(lt.y + 0.5f),
            PixelOf(rb.x - 0.5f), PixelOf(rb.y - 0.5f)});
    }
    fState.hasClipping = true;
    fState.clipping = device;
    UpdateClipping();
}

void YDrawingContext::GetClippingRegion(YRegion* region) const
{
    if (region == nullptr)
        return;
    region->MakeEmpty();
    // Reports the whole clipping in effect, including the target's bounds and the enclosing
    // states, not merely what ConstrainClippingRegion was given.
    for (const clipping_rect& r : fClip.Rects()) {
        YPoint lt = DeviceToLocal(YPoint(r.left - 0.5f, r.top - 0.5f));
        YPoint rb = DeviceToLocal(YPoint(r.right + 0.5f, r.bottom + 0.5f));
        region->Include(clipping_rect{PixelOf(lt.x + 0.5f), PixelOf(lt.y + 0.5f),
            PixelOf(rb.x - 0.5f), PixelOf(rb.y - 0.5f)});
    }
}

void YDrawingContext::PushState()
{
    if (YPicture* p = Recorder()) {
        pic::Writer w(p->fData, pic::kPushState);
        p->fCalls++;
    }
    // The saved state's own clipping is folded into fStackClip, and `below` keeps the value from
    // before, which PopState puts back without having to recompute it.
    fStack.push_back(fState);
    fStack.back().below = fStackClip;
    if (fStack.back().hasClipping)
        fStackClip.IntersectWith(&fStack.back().clipping);
    // The new state starts with origin 0 and scale 1 but maps points just as before, since the old
    // origin and scale move into the parent values. With origin 10 and scale 2 at the outermost
    // level these become offset 20 and scale 2, and x = 3 lands on 26 either way. The offset has
    // to be worked out first, because it needs the old parentScale.
    State& s = fState;
    s.parentOffset = YPoint(s.parentOffset.x + s.origin.x * s.scale * s.parentScale,
        s.parentOffset.y + s.origin.y * s.scale * s.parentScale);
    s.parentScale *= s.scale;
    s.origin = YPoint(0, 0);
    s.scale = 1;
    s.hasClipping = false;
    s.clipping.MakeEmpty();
    // The pen keeps its place on the target.
    UpdateClipping();
}

void YDrawingContext::PopState()
{
    // The floor is 0 normally, which covers an empty stack. While a picture plays it is raised, so
    // a surplus pop in the picture cannot remove the caller's states. A refused pop is not
    // recorded either.
    if (fStack.size() <= fPlayFloor)
        return;
    if (YPicture* p = Recorder()) {
        pic::Writer w(p->fData, pic::kPopState);
        p->fCalls++;
    }
    // The clipping must be read before the state is moved out of the stack entry. Colours, pen,
    // font and mode all return to what they were at the push.
    fStackClip = fStack.back().below;
    fState = std::move(fStack.back());
    fState.below.MakeEmpty();
    fStack.pop_back();
    UpdateClipping();
}

// Rasterising ------------------------------------------------------------

void YDrawingContext::ShapeRect(YRect rect, int32* l, int32* t, int32* r, int32* b) const
{
    // A pixel reaches half a unit to each side of its centre, so the outer edges are transformed
    // and then moved half a device pixel back in. At scale 3 with no offset, 0 to 4 becomes -1 to
    // 13: 15 pixels for 5, three for each. Transforming the centres alone would give 0 to 12 and
    // leave gaps between neighbours.
    YPoint lt = LocalToDevice(YPoint(rect.left - 0.5f, rect.top - 0.5f));
    YPoint rb = LocalToDevice(YPoint(rect.right + 0.5f, rect.bottom + 0.5f));
    *l = PixelOf(lt.x + 0.5f);
    *t = PixelOf(lt.y + 0.5f);
    *r = PixelOf(rb.x - 0.5f);
    *b = PixelOf(rb.y - 0.5f);
}

// Both ends are rounded to pixels first, then one of three ways is taken: a one-pixel column cut
// to the frame, Bresenham for other thin lines, or a filled rectangle for a thick pen. Spans are
// added to `out`, and they may overlap; Emit sorts that out.
void YDrawingContext::LineSpans(YPoint a, YPoint b, std::vector<Span>& out) const
{
    YPoint da = LocalToDevice(a), db = LocalToDevice(b);
    int32 width = std::max(1, PixelOf(fState.penSize * CombinedScale()));
    int32 x0 = PixelOf(da.x), y0 = PixelOf(da.y), x1 = PixelOf(db.x), y1 = PixelOf(db.y);
    const clipping_rect frame = fClip.FrameInt();
    // Has to come before the pixels are stepped through, or a line with a far-off end would be
    // walked pixel by pixel all the way there.
    if (!ClipLine(frame, width, &x0, &y0, &x1, &y1))
        return;
    if (width <= 1 && x0 == x1) {
        // A vertical line: only its rows within the clipping, the only ones
        // that can show (a bar's trough edge drawn again beside its knob, a
        // rule down a list drawn again for a row).
        int32 top = std::max(std::min(y0, y1), frame.top);
        int32 bottom = std::min(std::max(y0, y1), frame.bottom);
        if (top > bottom || x0 < frame.left || x0 > frame.right)
            return;
        out.reserve(out.size() + size_t(bottom - top + 1));
        for (int32 y = top; y <= bottom; y++)
            out.push_back(Span{y, x0, x0});
        return;
    }
    if (width <= 1) {
        Bresenham(x0, y0, x1, y1, out);
        return;
    }
    // A thick line: the rectangle around the centre line, ends squared off
    // half a pixel beyond the end points so that both are covered.
    float fx0 = float(x0), fy0 = float(y0), fx1 = float(x1), fy1 = float(y1);
    float dx = fx1 - fx0, dy = fy1 - fy0;
    float length = std::sqrt(dx * dx + dy * dy);
    float half = width / 2.f;
    std::vector<YPoint> quad;
    // A line without length has no direction, and dividing by it would fail, so the pen leaves a
    // square of its own width.
    if (length < kEpsilon) {
        quad = {YPoint(fx0 - half, fy0 - half), YPoint(fx0 + half, fy0 - half),
            YPoint(fx0 + half, fy0 + half), YPoint(fx0 - half, fy0 + half)};
    } else {
        float ux = dx / length, uy = dy / length;
        // n points across the line and reaches half the pen width; e points along it and reaches
        // half a pixel. For a pen of 2 from (0, 0) to (10, 0) the corners lie at x -0.5 and 10.5
        // and y -1 and 1. After the shift below, the rows covered are -1 and 0, two and not three.
        float nx = -uy * half, ny = ux * half;
        float ex = ux * 0.5f, ey = uy * 0.5f;
        quad = {YPoint(fx0 - ex + nx, fy0 - ey + ny), YPoint(fx1 + ex + nx, fy1 + ey + ny),
            YPoint(fx1 + ex - nx, fy1 + ey - ny), YPoint(fx0 - ex - nx, fy0 - ey - ny)};
    }
    // Pixel centres on the upper and left edges of a box belong to it, so
    // shift the box by a hair to make an even width cover exactly `width`.
    for (YPoint& p : quad) {
        p.x -= 0.001f;
        p.y -= 0.001f;
    }
    ScanPolygon(quad, out, frame.top, frame.bottom);
    // The centre line for the end points, cut with the plain margin: a huge
    // pen must not make it billions of pixels long. Where it was not cut
    // before, it is the same line; elsewhere the pen covers it anyway.
    int32 cx0 = PixelOf(da.x), cy0 = PixelOf(da.y), cx1 = PixelOf(db.x), cy1 = PixelOf(db.y);
    if (ClipLine(frame, 0, &cx0, &cy0, &cx1, &cy1))
        Bresenham(cx0, cy0, cx1, cy1, out);
}

// A fill is the inside by ScanPolygon plus the outline, since the scan alone leaves out the lowest
// row. One point gives a dot, and two points give a line even when a fill is asked for.
void YDrawingContext::PolygonSpans(const YPoint* points, int32 count, bool fill, bool closed,
    std::vector<Span>& out) const
{
    if (points == nullptr || count <= 0)
        return;
    if (fill && count >= 3) {
        std::vector<YPoint> device;
        device.reserve(count);
        for (int32 i = 0; i < count; i++) {
            YPoint d = LocalToDevice(points[i]);
            // Corners are rounded just as LineSpans rounds its ends, so that the inside and the
            // outline meet without gaps.
            device.push_back(YPoint(float(PixelOf(d.x)), float(PixelOf(d.y))));
        }
        clipping_rect frame = fClip.FrameInt();
        ScanPolygon(device, out, frame.top, frame.bottom);
    }
    // The outline (with a filled shape: its one-pixel edge, so that a fill
    // covers exactly what a stroke of the same points outlines).
    float saved = fState.penSize;
    // LineSpans reads the pen size from the state, so it is lent here and put back at the end; no
    // return may be added between the two.
    if (fill)
        const_cast<YDrawingContext*>(this)->fState.penSize = 1;
    if (count == 1)
        LineSpans(points[0], points[0], out);
    for (int32 i = 0; i + 1 < count; i++)
        LineSpans(points[i], points[i + 1], out);
    // With two points the closing line would only retrace the first one.
    if ((closed || fill) && count > 2)
        LineSpans(points[count - 1], points[0], out);
    const_cast<YDrawingContext*>(this)->fState.penSize = saved;
}

yeb::render::Mode YDrawingContext::PaintMode() const
{
    yeb::render::Mode mode;
    mode.mode = fState.mode;
    mode.high = fState.high;
    mode.low = fState.low;
    mode.sourceAlpha = fState.sourceAlpha;
    mode.alphaFunction = fState.alphaFunction;
    return mode;
}

void YDrawingContext::Emit(std::vector<Span>& spans, const pattern& p)
{
    if (fTarget == nullptr || !fTarget->IsValid() || spans.empty() || fClip.IsEmpty())
        return;
    // Shapes may hand over spans that overlap, such as a fill and its outline. They must be made
    // disjoint before painting: in a mode like invert, a pixel painted twice would be back to its
    // old colour. The caller's list is changed in the process.
    yeb::render::Normalize(spans);
    yeb::render::Painter painter(fTarget, PaintMode());
    painter.SetPattern(p);
    const std::vector<clipping_rect>& clip = fClip.Rects();
    for (const Span& s : spans)
        FillClipped(painter, clip, s.y, s.x0, s.x1);
}

void YDrawingContext::EmitColor(std::vector<Span>& spans, rgb_color color)
{
    // The state is written directly, not through SetHighColor, so the borrowed colour neither
    // lasts nor reaches a picture.
    rgb_color saved = fState.high;
    fState.high = color;
    Emit(spans, Y_SOLID_HIGH);
    fState.high = saved;
}

// Lines ------------------------------------------------------------------

void YDrawingContext::StrokeLine(YPoint end, const pattern& p)
{
    StrokeLine(fState.pen, end, p);
}

void YDrawingContext::StrokeLine(YPoint start, YPoint end, const pattern& p)
{
    if (YPicture* picture = Recorder()) {
        pic::Writer w(picture->fData, pic::kStrokeLine);
        w.Point(start);
        w.Point(end);
        w.Pattern(p);
        picture->fCalls++;
        // The pen moves during recording too, so that the next StrokeLine without a start point
        // records the right one.
        fState.pen = end;
        return;
    }
    std::vector<Span> spans;
    LineSpans(start, end, spans);
    Emit(spans, p);
    fState.pen = end;
}

void YDrawingContext::BeginLineArray(int32 count)
{
    // Drops the lines of an array that was begun but not ended. The count is only a hint: at most
    // 65536 places are reserved, and the list grows past that when needed.
    fLineArray.clear();
    if (count > 0)
        fLineArray.reserve(std::min(count, 1 << 16));
    fInLineArray = true;
}

void YDrawingContext::AddLine(YPoint start, YPoint end, rgb_color color)
{
    if (!fInLineArray)
        return;
    fLineArray.push_back(LineArrayLine{start, end, color});
}

void YDrawingContext::EndLineArray()
{
    if (!fInLineArray)
        return;
    fInLineArray = false;
    if (YPicture* picture = Recorder()) {
        pic::Writer w(picture->fData, pic::kLineArray);
        w.U32(static_cast<uint32>(fLineArray.size()));
        for (const LineArrayLine& line : fLineArray) {
            w.Point(line.start);
            w.Point(line.end);
            w.Color(line.color);
        }
        picture->fCalls++;
        fLineArray.clear();
        return;
    }
    // Lines are painted one by one in the order added, so a later line covers an earlier one where
    // they cross. The pen and the high colour are left as they were.
    for (const LineArrayLine& line : fLineArray) {
        std::vector<Span> spans;
        LineSpans(line.start, line.end, spans);
        EmitColor(spans, line.color);
    }
    fLineArray.clear();
}

// Shapes -----------------------------------------------------------------

namespace {

void RecordRect(YPicture* picture, std::vector<uint8>& data, pic::Call call, YRect rect,
    const pattern* p)
{
    pic::Writer w(data, call);
    w.Rect(rect);
    // InvertRect passes no pattern, as its record has none. Counting the call is left to the
    // caller.
    if (p != nullptr)
        w.Pattern(*p);
    (void)picture;
}

}   // namespace

void YDrawingContext::StrokeRect(YRect rect, const pattern& p)
{
    if (YPicture* picture = Recorder()) {
        RecordRect(picture, picture->fData, pic::kStrokeRect, rect, &p);
        picture->fCalls++;
        return;
    }
    if (!rect.IsValid())
        return;
    int32 l, t, r, b;
    ShapeRect(rect, &l, &t, &r, &b);
    int32 width = std::max(1, PixelOf(fState.penSize * CombinedScale()));
    // The pen is centred on the edges.
    int32 grow = (width - 1) / 2;
    // The odd pixel of an even width goes to the right and bottom. A pen of 2 on 0 to 9 grows the
    // outside to 0 to 10, with bands at 0 to 1 and 9 to 10; a pen of 3 grows it by one on each
    // side.
    l -= grow;
    t -= grow;
    r += width - 1 - grow;
    b += width - 1 - grow;
    std::vector<Span> spans;
    Rows outer = RoundRectRows(l, t, r, b, 0, 0, fClip.FrameInt());
    // When the pen is wider than the rectangle, the inner one is empty and yields no rows, so
    // AddRing fills the whole outside.
    Rows inner = RoundRectRows(l + width, t + width, r - width, b - width, 0, 0, fClip.FrameInt());
    AddRing(outer, inner, spans);
    Emit(spans, p);
}

void YDrawingContext::FillRect(YRect rect, const pattern& p)
{
    if (YPicture* picture = Recorder()) {
        RecordRect(picture, picture->fData, pic::kFillRect, rect, &p);
        picture->fCalls++;
        return;
    }
    if (!rect.IsValid())
        return;
    int32 l, t, r, b;
    ShapeRect(rect, &l, &t, &r, &b);
    clipping_rect frame = fClip.FrameInt();
    // Cutting to the frame first keeps the row loop no longer than the visible part, whatever the
    // size of the rectangle.
    t = std::max(t, frame.top);
    b = std::min(b, frame.bottom);
    l = std::max(l, frame.left);
    r = std::min(r, frame.right);
    if (l > r || t > b || fTarget == nullptr || !fTarget->IsValid() || fClip.IsEmpty())
        return;
    // Emit's work for a rectangle's rows (one span a row, in order, none
    // overlapping), without a list of them: a row's background filled in an
    // offscreen bitmap is the most common drawing call there is.
    yeb::render::Painter painter(fTarget, PaintMode());
    painter.SetPattern(p);
    const std::vector<clipping_rect>& clip = fClip.Rects();
    // A single clipping rectangle is the same as the frame, to which l, t, r and b are already
    // cut, so nothing is left to test row by row.
    if (clip.size() == 1) {
        painter.FillRows(t, b, l, r);
        return;
    }
    for (int32 y = t; y <= b; y++)
        FillClipped(painter, clip, y, l, r);
}

void YDrawingContext::StrokeRoundRect(YRect rect, float xRadius, float yRadius,
    const pattern& p)
{
    DrawRoundRect(rect, xRadius, yRadius, false, p);
}

void YDrawingContext::FillRoundRect(YRect rect, float xRadius, float yRadius, const pattern& p)
{
    DrawRoundRect(rect, xRadius, yRadius, true, p);
}

void YDrawingContext::DrawRoundRect(YRect rect, float xRadius, float yRadius, bool fill,
    const pattern& p)
{
    if (YPicture* picture = Recorder()) {
        pic::Writer w(picture->fData, fill ? pic::kFillRoundRect : pic::kStrokeRoundRect);
        w.Rect(rect);
        w.F(xRadius);
        w.F(yRadius);
        w.Pattern(p);
        picture->fCalls++;
        return;
    }
    if (!rect.IsValid())
        return;
    int32 l, t, r, b;
    ShapeRect(rect, &l, &t, &r, &b);
    float s = CombinedScale();
    // RoundRectRows measures from the outer pixel edges, half a pixel beyond the centres, hence
    // the added half. A radius of 0 becomes 0.5, which still leaves the corner pixels in place.
    float xr = xRadius * s + 0.5f, yr = yRadius * s + 0.5f;
    std::vector<Span> spans;
    Rows outer = RoundRectRows(l, t, r, b, xr, yr, fClip.FrameInt());
    if (fill) {
        AddRows(outer, spans);
    } else {
        // Unlike StrokeRect, the pen here lies wholly inside the rectangle: a width of 3 covers
        // the outermost three pixels on each side. The inner radii shrink by the same width, down
        // to 0, where the inner corner turns square.
        int32 width = std::max(1, PixelOf(fState.penSize * s));
        Rows inner = RoundRectRows(l + width, t + width, r - width, b - width,
            std::max(0.f, xr - width), std::max(0.f, yr - width), fClip.FrameInt());
        AddRing(outer, inner, spans);
    }
    Emit(spans, p);
}

YRect YDrawingContext::EllipseRect(YPoint center, float xRadius, float yRadius) const
{
    return YRect(center.x - xRadius, center.y - yRadius, center.x + xRadius, center.y + yRadius);
}

void YDrawingContext::StrokeEllipse(YRect rect, const pattern& p)
{
    DrawEllipse(rect, false, p);
}

void YDrawingContext::StrokeEllipse(YPoint center, float xRadius, float yRadius,
    const pattern& p)
{
    StrokeEllipse(EllipseRect(center, xRadius, yRadius), p);
}

void YDrawingContext::FillEllipse(YRect rect, const pattern& p)
{
    DrawEllipse(rect, true, p);
}

void YDrawingContext::FillEllipse(YPoint center, float xRadius, float yRadius, const pattern& p)
{
    FillEllipse(EllipseRect(center, xRadius, yRadius), p);
}

void YDrawingContext::DrawEllipse(YRect rect, bool fill, const pattern& p)
{
    if (YPicture* picture = Recorder()) {
        RecordRect(picture, picture->fData, fill ? pic::kFillEllipse : pic::kStrokeEllipse, rect, &p);
        picture->fCalls++;
        return;
    }
    if (!rect.IsValid())
        return;
    std::vector<Span> spans;
    // A full turn, for which ArcSpans skips the angle test.
    ArcSpans(rect, 0, 360, fill, spans);
    Emit(spans, p);
}

void YDrawingContext::ArcSpans(YRect rect, float start, float arc, bool fill,
    std::vector<Span>& out) const
{
    int32 l, t, r, b;
    ShapeRect(rect, &l, &t, &r, &b);
    if (l > r || t > b)
        return;
    // Radii of exactly half the size turn the rounded rectangle into an ellipse.
    float xr = (r - l + 1) / 2.f, yr = (b - t + 1) / 2.f;
    clipping_rect frame = fClip.FrameInt();
    Rows outer = RoundRectRows(l, t, r, b, xr, yr, frame);
    std::vector<Span> shape;
    if (fill) {
        AddRows(outer, shape);
    } else {
        int32 width = std::max(1, PixelOf(fState.penSize * CombinedScale()));
        Rows inner = RoundRectRows(l + width, t + width, r - width, b - width, xr - width,
            yr - width, frame);
        AddRing(outer, inner, shape);
    }
    if (arc >= 360 || arc <= -360) {
        out.insert(out.end(), shape.begin(), shape.end());
        return;
    }
    // A negative arc is turned into a positive one that starts at its other end: start 30 with arc
    // -90 becomes start -60 with arc 90, and the start is then normalised to 300.
    if (arc < 0) {
        start += arc;
        arc = -arc;
    }
    start = NormalizeAngle(start);
    float cx = (l + r) / 2.f, cy = (t + b) / 2.f;
    // Keep the pixels whose centre lies within the arc's angles, seen from
    // the centre (y grows downwards, angles counter-clockwise).
    for (const Span& whole : shape) {
        // Only the visible part is tested pixel by pixel.
        Span s{whole.y, std::max(whole.x0, frame.left), std::min(whole.x1, frame.right)};
        int32 runStart = 0;
        bool inRun = false;
        // Runs one step past the end, where `inside` is false, so that a run reaching the last
        // pixel is closed as well.
        for (int32 x = s.x0; x <= s.x1 + 1; x++) {
            bool inside = false;
            if (x <= s.x1) {
                float dx = x - cx, dy = cy - s.y;
                // The pixel at the very centre has no usable angle. It belongs to any filled slice
                // but not to a stroke.
                if (std::fabs(dx) < 0.5f && std::fabs(dy) < 0.5f) {
                    inside = fill;
                } else {
                    float angle = NormalizeAngle(std::atan2(dy, dx) * 180.f / float(M_PI));
                    // Measuring from the start angle makes arcs across 0 work: with start 350 and
                    // arc 20, a pixel at 5 degrees is 15 on and inside, while one at 340 is 350 on
                    // and outside.
                    float from = NormalizeAngle(angle - start);
                    inside = from <= arc + kEpsilon;
                }
            }
            if (inside && !inRun) {
                runStart = x;
                inRun = true;
            } else if (!inside && inRun) {
                out.push_back(Span{s.y, runStart, x - 1});
                inRun = false;
            }
        }
    }
}

void YDrawingContext::StrokeArc(YRect rect, float startAngle, float arcAngle, const pattern& p)
{
    DrawArc(rect, startAngle, arcAngle, false, p);
}

void YDrawingContext::StrokeArc(YPoint center, float xRadius, float yRadius, float startAngle,
    float arcAngle, const pattern& p)
{
    StrokeArc(EllipseRect(center, xRadius, yRadius), startAngle, arcAngle, p);
}

void YDrawingContext::FillArc(YRect rect, float startAngle, float arcAngle, const pattern& p)
{
    DrawArc(rect, startAngle, arcAngle, true, p);
}

void YDrawingContext::FillArc(YPoint center, float xRadius, float yRadius, float startAngle,
    float arcAngle, const pattern& p)
{
    FillArc(EllipseRect(center, xRadius, yRadius), startAngle, arcAngle, p);
}

void YDrawingContext::DrawArc(YRect rect, float startAngle, float arcAngle, bool fill,
    const pattern& p)
{
    if (YPicture* picture = Recorder()) {
        pic::Writer w(picture->fData, fill ? pic::kFillArc : pic::kStrokeArc);
        w.Rect(rect);
        w.F(startAngle);
        w.F(arcAngle);
        w.Pattern(p);
        picture->fCalls++;
        return;
    }
    if (!rect.IsValid() || !std::isfinite(startAngle) || !std::isfinite(arcAngle))
        return;
    std::vector<Span> spans;
    ArcSpans(rect, startAngle, arcAngle, fill, spans);
    Emit(spans, p);
}

void YDrawingContext::StrokeTriangle(YPoint p1, YPoint p2, YPoint p3, const pattern& p)
{
    DrawTriangle(p1, p2, p3, false, p);
}

void YDrawingContext::FillTriangle(YPoint p1, YPoint p2, YPoint p3, const pattern& p)
{
    DrawTriangle(p1, p2, p3, true, p);
}

void YDrawingContext::DrawTriangle(YPoint p1, YPoint p2, YPoint p3, bool fill, const pattern& p)
{
    YPoint points[3] = {p1, p2, p3};
    if (YPicture* picture = Recorder()) {
        pic::Writer w(picture->fData, fill ? pic::kFillTriangle : pic::kStrokeTriangle);
        for (YPoint& pt : points)
            w.Point(pt);
        w.Pattern(p);
        picture->fCalls++;
        return;
    }
    std::vector<Span> spans;
    PolygonSpans(points, 3, fill, true, spans);
    Emit(spans, p);
}

void YDrawingContext::StrokePolygon(const YPolygon* polygon, bool closed, const pattern& p)
{
    if (polygon != nullptr)
        StrokePolygon(polygon->Points(), polygon->CountPoints(), closed, p);
}

void YDrawingContext::StrokePolygon(const YPoint* points, int32 count, bool closed,
    const pattern& p)
{
    DrawPolygon(points, count, false, closed, p);
}

void YDrawingContext::FillPolygon(const YPolygon* polygon, const pattern& p)
{
    if (polygon != nullptr)
        FillPolygon(polygon->Points(), polygon->CountPoints(), p);
}

void YDrawingContext::FillPolygon(const YPoint* points, int32 count, const pattern& p)
{
    DrawPolygon(points, count, true, true, p);
}

void YDrawingContext::DrawPolygon(const YPoint* points, int32 count, bool fill, bool closed,
    const pattern& p)
{
    // Checked before recording, so a picture gets no polygon without points.
    if (points == nullptr || count <= 0)
        return;
    if (YPicture* picture = Recorder()) {
        pic::Writer w(picture->fData, fill ? pic::kFillPolygon : pic::kStrokePolygon);
        w.U32(static_cast<uint32>(count));
        for (int32 i = 0; i < count; i++)
            w.Point(points[i]);
        // A fill is always closed; only a stroke records whether it is.
        if (!fill)
            w.U8(closed);
        w.Pattern(p);
        picture->fCalls++;
        return;
    }
    std::vector<Span> spans;
    PolygonSpans(points, count, fill, closed, spans);
    Emit(spans, p);
}

void YDrawingContext::FillRegion(const YRegion* region, const pattern& p)
{
    if (region == nullptr)
        return;
    if (YPicture* picture = Recorder()) {
        pic::Writer w(picture->fData, pic::kFillRegion);
        w.Region(*region);
        w.Pattern(p);
        picture->fCalls++;
        return;
    }
    std::vector<Span> spans;
    clipping_rect frame = fClip.FrameInt();
    // A first pass only counts the visible rows, so that the list is allocated once for a region
    // of many rectangles. Columns are left uncut, as Emit takes care of them.
    size_t rows = 0;
    for (const clipping_rect& r : region->Rects()) {
        int32 l, t, rr, b;
        ShapeRect(to_rect(r), &l, &t, &rr, &b);
        rows += size_t(std::max(0, std::min(b, frame.bottom) - std::max(t, frame.top) + 1));
    }
    spans.reserve(rows);
    for (const clipping_rect& r : region->Rects()) {
        int32 l, t, rr, b;
        ShapeRect(to_rect(r), &l, &t, &rr, &b);
        for (int32 y = std::max(t, frame.top); y <= std::min(b, frame.bottom); y++)
            spans.push_back(Span{y, l, rr});
    }
    Emit(spans, p);
}

void YDrawingContext::InvertRect(YRect rect)
{
    if (YPicture* picture = Recorder()) {
        RecordRect(picture, picture->fData, pic::kInvertRect, rect, nullptr);
        picture->fCalls++;
        return;
    }
    drawing_mode saved = fState.mode;
    // Set on the state directly, so the caller's mode comes back and no mode change is recorded.
    fState.mode = Y_OP_INVERT;
    FillRect(rect, Y_SOLID_HIGH);
    fState.mode = saved;
}

// Bitmaps ----------------------------------------------------------------

void YDrawingContext::DrawBitmap(const YBitmap* bitmap, YRect source, YRect destination)
{
    if (bitmap == nullptr || !bitmap->IsValid())
        return;
    if (YPicture* picture = Recorder()) {
        pic::Writer w(picture->fData, pic::kDrawBitmap);
        w.Rect(source);
        w.Rect(destination);
        w.Rect(bitmap->Bounds());
        w.U32(bitmap->ColorSpace());
        w.U32(static_cast<uint32>(bitmap->BytesPerRow()));
        // The pixels themselves go into the picture, so it can be played after the bitmap has
        // changed or is gone.
        w.Bytes(bitmap->Bits(), bitmap->BitsLength());
        picture->fCalls++;
        return;
    }
    if (fTarget == nullptr || !fTarget->IsValid() || !source.IsValid() || !destination.IsValid()
        || fClip.IsEmpty())
        return;
    yeb::render::Painter painter(fTarget, PaintMode());
    std::vector<BitmapBlit> blits;
    // True also covers the case where nothing is visible and the list is empty, so both end here;
    // false means the bitmap has to be scaled.
    if (UnscaledBlits(bitmap, source, destination, &blits)) {
        for (const BitmapBlit& b : blits) {
            painter.BlitRows(b.target.top, b.target.bottom - b.target.top + 1, b.target.left,
                b.target.right, bitmap->ColorSpace(), bitmap->RowAt(b.sourceTop),
                size_t(bitmap->BytesPerRow()), b.sourceLeft);
        }
        return;
    }
    int32 sl, st, sr, sb, dl, dt, dr, db;
    if (!BitmapPixels(bitmap, source, destination, &sl, &st, &sr, &sb, &dl, &dt, &dr, &db))
        return;
    int32 dw = dr - dl + 1, dh = db - dt + 1, sw = sr - sl + 1, sh = sb - st + 1;
    int32 bw = bitmap->Width(), bh = bitmap->Height();
    std::vector<int32> srcX;
    for (const clipping_rect& c : fClip.Rects()) {
        int32 y0 = std::max(dt, c.top), y1 = std::min(db, c.bottom);
        int32 x0 = std::max(dl, c.left), x1 = std::min(dr, c.right);
        if (y0 > y1 || x0 > x1)
            continue;
        // The source column of each target column is worked out once for a clipping rectangle and
        // shared by all its rows.
        srcX.resize(x1 - x0 + 1);
        for (int32 x = x0; x <= x1; x++) {
            // Takes the source pixel under the centre of the target pixel, in whole numbers.
            // Widening 2 pixels to 4 gives (2k + 1) * 2 / 8, that is 0, 0, 1, 1. int64 keeps the
            // product from overflowing on large sizes.
            int32 sx = sl + static_cast<int32>((int64(x - dl) * 2 + 1) * sw / (2 * int64(dw)));
            srcX[x - x0] = std::clamp(sx, 0, bw - 1);
        }
        for (int32 y = y0; y <= y1; y++) {
            int32 sy = st + static_cast<int32>((int64(y - dt) * 2 + 1) * sh / (2 * int64(dh)));
            // Rows outside the bitmap are left unpainted, whereas columns outside it were clamped
            // above and repeat the edge pixel.
            if (sy < 0 || sy >= bh)
                continue;
            painter.BlitSpan(y, x0, x1, bitmap->ColorSpace(), bitmap->RowAt(sy), srcX.data(), 0);
        }
    }
}

// Lists the pieces to copy one to one, one at most for each clipping rectangle. A true result
// means the list is complete, even if it is empty; false means the sizes differ or an argument is
// not valid, and the list says nothing.
bool YDrawingContext::UnscaledBlits(const YBitmap* bitmap, YRect source, YRect destination,
    std::vector<BitmapBlit>* blits) const
{
    blits->clear();
    if (bitmap == nullptr || !bitmap->IsValid() || !source.IsValid() || !destination.IsValid())
        return false;
    int32 sl, st, sr, sb, dl, dt, dr, db;
    if (!BitmapPixels(bitmap, source, destination, &sl, &st, &sr, &sb, &dl, &dt, &dr, &db))
        return true;
    if (dr - dl != sr - sl || db - dt != sb - st)
        return false;
    int32 bw = bitmap->Width(), bh = bitmap->Height();
    for (const clipping_rect& c : fClip.Rects()) {
        // Keep to the part of the source that exists.
        int32 x0 = std::max({dl, c.left, dl - sl});
        // Leaves out target pixels whose source would fall outside the bitmap. With dl = 10, sl =
        // -3 and a bitmap 8 wide, columns 13 to 20 remain, showing source columns 0 to 7.
        int32 x1 = std::min({dr, c.right, dl + (bw - 1 - sl)});
        int32 y0 = std::max({dt, c.top, dt - st});
        int32 y1 = std::min({db, c.bottom, dt + (bh - 1 - st)});
        if (y0 > y1 || x0 > x1)
            continue;
        blits->push_back({{x0, y0, x1, y1}, sl + (x0 - dl), st + (y0 - dt)});
    }
    return true;
}

// The bitmap pixels of `source` and the target pixels of `destination`;
// false when either is empty.
bool YDrawingContext::BitmapPixels(const YBitmap* bitmap, YRect source, YRect destination, int32* sl, int32* st,
    int32* sr, int32* sb, int32* dl, int32* dt, int32* dr, int32* db) const
{
    // The source is counted from the bitmap's own top left corner and is not affected by origin or
    // scale; the destination goes through both.
    YRect bounds = bitmap->Bounds();
    *sl = PixelOf(source.left - bounds.left), *st = PixelOf(source.top - bounds.top);
    *sr = PixelOf(source.right - bounds.left), *sb = PixelOf(source.bottom - bounds.top);
    ShapeRect(destination, dl, dt, dr, db);
    return *dl <= *dr && *dt <= *db && *sl <= *sr && *st <= *sb;
}

bool YDrawingContext::CopiesBitmapPlainly() const
{
    // Covers the state and the target only. Whether a given bitmap also needs scaling is for
    // UnscaledBlits to say.
    return !IsRecording() && fTarget != nullptr && fTarget->IsValid() && fState.mode == Y_OP_COPY;
}

void YDrawingContext::DrawBitmap(const YBitmap* bitmap, YRect destination)
{
    if (bitmap != nullptr)
        DrawBitmap(bitmap, bitmap->Bounds(), destination);
}

void YDrawingContext::DrawBitmap(const YBitmap* bitmap, YPoint where)
{
    if (bitmap == nullptr)
        return;
    YRect bounds = bitmap->Bounds();
    DrawBitmap(bitmap, bounds, bounds.OffsetToCopy(where.x, where.y));
}

void YDrawingContext::DrawBitmap(const YBitmap* bitmap)
{
    DrawBitmap(bitmap, fState.pen);
}

// Text -------------------------------------------------------------------

void YDrawingContext::DrawString(const char* string, YPoint where, const escapement_delta* delta)
{
    if (string != nullptr)
        DrawStringInternal(string, static_cast<int32>(std::strlen(string)), where, delta);
}

void YDrawingContext::DrawString(const char* string, int32 length, YPoint where,
    const escapement_delta* delta)
{
    if (string != nullptr)
        DrawStringInternal(string, static_cast<int32>(strnlen(string, std::max(length, 0))), where,
            delta);
}

void YDrawingContext::DrawString(const char* string, const escapement_delta* delta)
{
    DrawString(string, fState.pen, delta);
}

void YDrawingContext::DrawString(const char* string, int32 length, const escapement_delta* delta)
{
    DrawString(string, length, fState.pen, delta);
}

namespace {

// Kept from string to string: text is drawn often, and in short pieces.
struct TextScratch {
    std::vector<yeb::font::Char> chars;
    // Summed in double: along a string of megabytes a float sum goes wrong
    // by pixels a glyph.
    std::vector<double> offsets;
};

// Out of line, so that a caller finds the thread's scratch once: in a
// shared library each use of a thread-local is otherwise a call.
[[gnu::noinline]] TextScratch& ThreadTextScratch()
{
    thread_local TextScratch scratch;
    return scratch;
}

// The glyph's blend for the painter's colours, made when missing under
// the glyph lock, the memory it takes counted in the glyph cache.
const uint8* GlyphBlend(const yeb::font::Glyph& glyph, yeb::render::Painter& painter,
    yeb::font::GlyphLock& lock)
{
    uint64 key = painter.BlendKey();
    for (const yeb::font::Glyph::Blend& b : glyph.blends) {
        if (b.made && b.key == key)
            return b.rows.data();
    }
    // The two slots are filled in turn, so text that alternates between two sets of colours keeps
    // both blends, and a third set replaces the older of them.
    yeb::font::Glyph::Blend& b = glyph.blends[glyph.nextBlend];
    glyph.nextBlend = uint8((glyph.nextBlend + 1) % 2);
    const size_t size = size_t(glyph.height) * 2 * yeb::render::Painter::kBlendWidth;
    // Just the growth is counted, since a slot used before has already had its memory counted.
    if (b.rows.size() < size)
        lock.Reserve(&glyph, size - b.rows.size());
    b.rows.resize(size);
    painter.BlendGlyph8(glyph.coverage.data(), glyph.width, glyph.height, b.rows.data());
    b.key = key;
    b.made = true;
    return b.rows.data();
}

// The glyph a character draws, or null for one that draws nothing (tabs
// and line ends among them).
const yeb::font::Glyph* InkedGlyph(yeb::font::GlyphLock& lock, uint32 code)
{
    if (code == '\t' || code == '\n' || code == '\r')
        return nullptr;
    const yeb::font::Glyph* glyph = lock.Get(code);
    return glyph != nullptr && glyph->width != 0 ? glyph : nullptr;
}

// Strings longer than this, or text larger, are never kept composed.
constexpr int32 kRunTextLimit = 256;
constexpr float kRunSizeLimit = 64;

// A level string's glyphs composed for the painter's colours, kept and
// drawn; false (nothing drawn) when a glyph falls outside the one clipping
// rectangle or the glyph cache was emptied on the way.
bool ComposeRun(yeb::font::GlyphLock& lock, const yeb::font::RunKey& key,
    yeb::render::Painter& painter, const std::vector<yeb::font::Char>& chars,
    const std::vector<double>& offsets, float advance, YPoint origin, int32 levelY, float scale,
    const clipping_rect& frame)
{
    // These pointers lead into the glyph cache and hold only while its generation stays the same,
    // hence the comparisons below.
    struct Placed {
        const yeb::font::Glyph* glyph;
        int32 x, y;
    };
    thread_local std::vector<Placed> placed;
    placed.clear();
    const uint64 generation = lock.Generation();
    int32 left = INT32_MAX, top = INT32_MAX, right = INT32_MIN, bottom = INT32_MIN;
    for (size_t i = 0; i < chars.size(); i++) {
        const yeb::font::Glyph* glyph = InkedGlyph(lock, chars[i].code);
        if (glyph == nullptr)
            continue;
        int32 gx = PixelOf(double(origin.x) + offsets[i] * scale) + glyph->left;
        int32 gy = levelY - glyph->top;
        // One glyph that is not wholly visible stops the attempt, so a run cut off by the clipping
        // is not kept.
        if (gx < frame.left || gy < frame.top || gx + glyph->width - 1 > frame.right
            || gy + glyph->height - 1 > frame.bottom)
            return false;
        placed.push_back({glyph, gx, gy});
        left = std::min(left, gx);
        top = std::min(top, gy);
        right = std::max(right, gx + glyph->width - 1);
        bottom = std::max(bottom, gy + glyph->height - 1);
    }
    if (lock.Generation() != generation)
        return false;
    yeb::font::Run run;
    run.text = std::string(key.text);
    run.advance = advance;
    if (!placed.empty()) {
        const int32 k = yeb::render::Painter::kBlendWidth;
        run.x = left;
        // The height is stored relative to the baseline, so the run can be drawn on another row,
        // while x is an absolute device column. That is why the key holds x but not y.
        run.dy = top - levelY;
        run.columns = right - left + 1;
        // Rounds the columns up to a whole number of blocks: with k = 8, 13 columns give a width
        // of 16. The true count stays in `columns`, which the clipping test uses.
        run.width = (run.columns + k - 1) / k * k;
        run.height = bottom - top + 1;
        run.rows.assign(size_t(run.width) * 2 * size_t(run.height), 0);
        for (const Placed& p : placed) {
            uint8* at = run.rows.data() + size_t(p.y - top) * 2 * run.width + (p.x - left);
            // Laying a ready blend needs k columns of room from the glyph's left edge, even for a
            // narrower glyph. Wide glyphs, and those too close to the right end, are blended
            // straight into the run.
            if (p.glyph->width <= k && p.x - left + k <= run.width) {
                // The glyph's own blend, kept for these colours: 16 bytes a row.
                const uint8* blended = GlyphBlend(*p.glyph, painter, lock);
                if (lock.Generation() != generation)
                    return false;   // the cache was emptied for the blend
                yeb::render::Painter::LayBlended8(blended, p.glyph->height, at, run.width);
                continue;
            }
            painter.BlendInto8(p.glyph->coverage.data(), p.glyph->width, p.glyph->height, at,
                run.width);
        }
    }
    // The run is moved away here, so from now on only `kept` may be read.
    const yeb::font::Run* kept = lock.AddRun(key, std::move(run));
    if (kept == nullptr)
        return false;   // not kept: drawn as usual
    // A string without ink, such as spaces, is kept with height 0 for the sake of its advance.
    if (kept->height > 0)
        yeb::render::Painter::CoverRun8(painter.Target(), levelY + kept->dy, kept->x, kept->height,
            kept->width, kept->rows.data());
    return true;
}

}   // namespace

// Lays out the string, moves the pen to its end and paints the glyphs. A string kept from an
// earlier call is drawn first and skips layout altogether. Otherwise it is laid out, then
// recorded, composed as a run or painted glyph by glyph, whichever applies first.
void YDrawingContext::DrawStringInternal(const char* string, int32 length, YPoint where,
    const escapement_delta* delta)
{
    const YFont& font = fState.font;
    TextScratch& scratch = ThreadTextScratch();
    std::vector<yeb::font::Char>& chars = scratch.chars;
    std::vector<double>& offsets = scratch.offsets;
    // One hold of the font engine for the layout and the glyphs.
    font.FamilyAndStyle();
    yeb::font::GlyphLock lock;
    // Level text in copy mode on 8 bits within one clipping rectangle (a
    // list's rows, labels drawn again) is kept composed: drawn again at the
    // same pen column in the same colours, it is a masked copy of rows.
    yeb::font::RunKey runKey{};
    bool runs = false;
    // The key has no place for extra spacing or rotation, so strings with either must stay out, or
    // a kept run could be drawn for a different one. Recording is excluded because the call has to
    // reach the picture.
    if (delta == nullptr && length <= kRunTextLimit && fTarget != nullptr
        && fState.mode == Y_OP_COPY && fTarget->ColorSpace() == Y_CMAP8 && Recorder() == nullptr
        && font.Rotation() == 0 && fTarget->IsValid() && !fClip.IsEmpty()
        && fClip.Rects().size() == 1) {
        float scale = CombinedScale();
        if (font.Size() * scale <= kRunSizeLimit) {
            runKey.text = std::string_view(string, size_t(length));
            runKey.blend = yeb::render::Painter::BlendKeyOf(PaintMode());
            runKey.fontCode = font.FamilyAndStyle();
            // The size on the target in 64ths: 12 points at scale 1 gives 768. Sizes below 1 count
            // as 1, as they do in the call to lock.Use below.
            runKey.size64 = int32(std::lround(std::max(1.f, font.Size() * scale) * 64));
            runKey.shear100 = int32(std::lround(font.Shear() * 100));
            runKey.mono = (font.Flags() & Y_DISABLE_ANTIALIASING) != 0;
            runKey.spacing = font.Spacing();
            runKey.encoding = font.Encoding();
            runKey.size = font.Size();
            runKey.scale = scale;
            // The column with its fraction, because the fraction decides how each glyph's position
            // rounds.
            runKey.x = LocalToDevice(where).x;
            runs = true;
            if (const yeb::font::Run* run = lock.FindRun(runKey)) {
                const int32 levelY = PixelOf(LocalToDevice(where).y);
                const clipping_rect frame = fClip.FrameInt();
                const int32 top = levelY + run->dy;
                // A kept run is copied whole or not at all, so its box has to lie within the
                // clipping. The columns tested are the true ones, without the padding up to
                // run->width.
                if (run->height == 0
                    || (run->x >= frame.left && run->x + run->columns - 1 <= frame.right
                        && top >= frame.top && top + run->height - 1 <= frame.bottom)) {
                    fState.pen = YPoint(where.x + run->advance, where.y);
                    if (run->height > 0) {
                        yeb::render::Painter::CoverRun8(fTarget, top, run->x, run->height,
                            run->width, run->rows.data());
                    }
                    return;
                }
                runs = false;   // partly clipped here: drawn glyph by glyph
            } else {
                runs = lock.RunRecurs(runKey);
            }
        }
    }
    lock.Layout(font, string, length, -1, &chars);
    float rotation = font.Rotation() * float(M_PI) / 180.f;
    float cosR = 1, sinR = 0;
    if (rotation != 0) {
        cosR = std::cos(rotation);
        sinR = std::sin(rotation);
    }
    double sum = 0;   // local units along the baseline
    offsets.clear();
    for (const yeb::font::Char& c : chars) {
        offsets.push_back(sum);
        // Escapements are fractions of the font size: 0.5 at size 12 advances 6 units. The extra
        // spacing is added in local units and not multiplied by the size. The scale comes in
        // later, when glyphs are placed.
        sum += c.escapement * font.Size();
        if (delta != nullptr)
            sum += c.isSpace ? delta->space : delta->nonspace;
    }
    const float advance = float(sum);
    // y grows downwards, so a positive rotation, which rises, takes away from y.
    YPoint end(where.x + advance * cosR, where.y - advance * sinR);
    // Recording waits until the layout is done because the pen must move to the string's end even
    // then. The font is not part of this record; it comes from the SetFont calls before it.
    if (YPicture* picture = Recorder()) {
        pic::Writer w(picture->fData, pic::kDrawString);
        w.Bytes(string, length);
        w.Point(where);
        w.U8(delta != nullptr);
        w.F(delta != nullptr ? delta->nonspace : 0);
        w.F(delta != nullptr ? delta->space : 0);
        picture->fCalls++;
        fState.pen = end;
        return;
    }
    // Moved before the visibility tests, so text outside the clipping still advances the pen.
    fState.pen = end;
    if (fTarget == nullptr || !fTarget->IsValid() || fClip.IsEmpty())
        return;
    // The size test below is written as a negation so that a size that is not a number also ends
    // here.
    float scale = CombinedScale();
    // Glyphs of more than 4096 pixels would take hundreds of megabytes
    // each; such text moves the pen but is not drawn.
    if (!(font.Size() * scale <= 4096))
        return;
    yeb::render::Painter painter(fTarget, PaintMode());
    YPoint origin = LocalToDevice(where);
    clipping_rect frame = fClip.FrameInt();
    const std::vector<clipping_rect>& clip = fClip.Rects();
    // Sets the font and device size that the glyph lookups in ComposeRun and in the loop below
    // depend on.
    lock.Use(font, std::max(1.f, font.Size() * scale));   // as YFont::SetSize would
    // Along a level baseline every glyph has the same pen row.
    const int32 levelY = PixelOf(origin.y);
    const size_t count = chars.size();
    if (runs && ComposeRun(lock, runKey, painter, chars, offsets, advance, origin, levelY, scale,
            frame))
        return;
    for (size_t i = 0; i < count; i++) {
        const yeb::font::Glyph* glyph = InkedGlyph(lock, chars[i].code);
        if (glyph == nullptr)
            continue;
        // Each glyph is placed from its exact offset and rounded on its own, so rounding errors do
        // not add up along the string.
        double o = offsets[i] * scale;
        int32 gx, gy;
        if (rotation == 0) {
            gx = PixelOf(double(origin.x) + o) + glyph->left;
            gy = levelY - glyph->top;
        } else {
            gx = PixelOf(double(origin.x) + o * cosR) + glyph->left;
            gy = PixelOf(double(origin.y) - o * sinR) - glyph->top;
        }
        if (gx > frame.right || gy > frame.bottom || gx + glyph->width <= frame.left
            || gy + glyph->height <= frame.top)
            continue;
        if (clip.size() == 1) {
            // One clipping rectangle (the frame): the glyph's box in it at once.
            int32 x0 = std::max(gx, frame.left), x1 = std::min(gx + glyph->width - 1, frame.right);
            int32 y0 = std::max(gy, frame.top), y1 = std::min(gy + glyph->height - 1, frame.bottom);
            // The ready blend is used when no column is cut and the glyph fits the blend's width.
            // Rows may still be cut at the top, which is why y0 - gy rows are skipped in the
            // blend.
            if (x0 == gx && x1 == gx + glyph->width - 1
                && glyph->width <= yeb::render::Painter::kBlendWidth && painter.Blends8(gx)) {
                painter.CoverBlended8(y0, gx, y1 - y0 + 1,
                    GlyphBlend(*glyph, painter, lock)
                        + size_t(y0 - gy) * 2 * yeb::render::Painter::kBlendWidth);
                continue;
            }
            // The coverage pointer skips the rows and columns cut off: a glyph at gx = -2 in a
            // frame that starts at 0 begins with its third column.
            painter.CoverRect(y0, x0, x1, y1 - y0 + 1,
                glyph->coverage.data() + size_t(y0 - gy) * glyph->width + (x0 - gx), glyph->width);
            continue;
        }
        for (int32 row = 0; row < glyph->height; row++) {
            int32 y = gy + row;
            if (y < frame.top || y > frame.bottom)
                continue;
            const uint8* coverage = glyph->coverage.data() + size_t(row) * glyph->width;
            int32 x0 = gx, x1 = gx + glyph->width - 1;
            // Emit's clip walk, written out again on purpose: this is the per-row
            // loop of every glyph, and it paints coverage rather than a span.
            for (const clipping_rect& c : clip) {
                if (c.top > y)
                    break;
                if (y > c.bottom || x1 < c.left || x0 > c.right)
                    continue;
                int32 a = std::max(x0, c.left), b = std::min(x1, c.right);
                painter.CoverSpan(y, a, b, coverage + (a - x0));
            }
        }
    }
}

// Pictures ---------------------------------------------------------------

void YDrawingContext::DrawPicture(const YPicture* picture, YPoint where)
{
    if (picture == nullptr)
        return;
    if (YPicture* recorder = Recorder()) {
        // A picture drawn into itself would append its own data while that data is growing.
        if (recorder == picture)
            return;
        pic::Writer w(recorder->fData, pic::kDrawPicture);
        w.Point(where);
        // The inner picture's data is copied in, so changing it later does not affect the outer
        // one.
        w.Bytes(picture->fData.data(), picture->fData.size());
        recorder->fCalls++;
        return;
    }
    // Also ends the recursion should a picture lead back to itself.
    if (fPlayDepth >= 32)
        return;   // pictures nested deeper than any real one
    YPoint pen = fState.pen;
    // The picture plays in a state of its own whose (0, 0) is `where`, so
    // its own origin and scale compose with it.
    PushState();
    SetOrigin(where);
    // The second push moves `where` into the parent offset. With one push alone, a SetOrigin in
    // the picture would replace `where` and shift the drawing to the wrong place.
    PushState();
    size_t savedFloor = fPlayFloor;
    // From here on, PopState refuses to go below the two states pushed above.
    fPlayFloor = fStack.size();
    fPlayDepth++;
    picture->Play(this);
    fPlayDepth--;
    // Takes off what the picture pushed without popping.
    while (fStack.size() > fPlayFloor)
        PopState();
    // Must come before the two pops: with the stack exactly at the raised floor, PopState would
    // refuse them both.
    fPlayFloor = savedFloor;
    PopState();
    PopState();
    fState.pen = pen;
}

void YDrawingContext::DrawPicture(const YPicture* picture)
{
    DrawPicture(picture, fState.pen);
}

// Empties the picture and puts it on the recording stack, so recordings can be nested and
// EndPicture ends the latest one. Only the pointer is kept, so the picture has to live until then.
void YDrawingContext::BeginPicture(YPicture* picture)
{
    if (picture == nullptr)
        return;
    picture->fData.clear();
    picture->fCalls = 0;
    fRecording.push_back(picture);
}

// Like BeginPicture, but new calls follow those the picture already holds.
void YDrawingContext::AppendToPicture(YPicture* picture)
{
    if (picture != nullptr)
        fRecording.push_back(picture);
}

YPicture* YDrawingContext::EndPicture()
{
    // A call without a matching begin is harmless and returns null.
    if (fRecording.empty())
        return nullptr;
    YPicture* picture = fRecording.back();
    fRecording.pop_back();
    return picture;
}
