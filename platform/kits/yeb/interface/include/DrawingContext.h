#pragma once
// The software renderer: a drawing context over a bitmap. It keeps the
// drawing state the platform's views have (high and low colours, pen size and
// location, drawing mode, blending mode, origin, scale, font, clipping) in a
// stack of states (PushState/PopState), and draws lines, rectangles, round
// rectangles, ellipses, arcs, triangles, polygons, regions, bitmaps and
// strings into its target bitmap (8-bit indexed or any 15/16/24/32-bit
// space) in every drawing mode, clipped by a region.
//
// Coordinates are local: a point p lands on device pixel
// (p + origin) x scale, combined over the state stack, plus the device
// offset the owner sets (a view's place in its window or bitmap). Integral
// coordinates are pixel centres; lines include both end points and
// rectangles both edges.
//
// While a picture is being recorded (BeginPicture) calls are recorded
// into it instead of being drawn. A context is used by one thread at a time
// (its view's window thread); it does not own its target.
//
// A view keeps one context: its target is the window's back buffer (or the
// bitmap the view was added to), the device offset is the view's place in
// it and the device clipping its visible part of the update area. The
// view's drawing calls have the same names and arguments as the calls here
// and forward to them.

#include "Font.h"
#include "GraphicsDefs.h"
#include "Point.h"
#include "Rect.h"
#include "Region.h"

#include <ground/Types.h>

#include <memory>
#include <vector>

class YBitmap;
class YPicture;
class YPolygon;
namespace yeb::render {
struct Mode;
struct Span;
}

enum source_alpha { Y_PIXEL_ALPHA = 0, Y_CONSTANT_ALPHA = 1 };
enum alpha_function { Y_ALPHA_OVERLAY = 0, Y_ALPHA_COMPOSITE = 1 };

class YDrawingContext {
public:
    explicit YDrawingContext(YBitmap* target = nullptr);
    ~YDrawingContext();
    YDrawingContext(const YDrawingContext&) = delete;
    YDrawingContext& operator=(const YDrawingContext&) = delete;

    void SetTarget(YBitmap* target);
    YBitmap* Target() const { return fTarget; }

    // Set by the owner, outside the state stack: where local (0, 0) sits on
    // the target before any origin, and the device pixels that may be
    // touched at all (a view's visible area). A null region allows the
    // whole target.
    void SetDeviceOffset(YPoint offset);
    YPoint DeviceOffset() const { return fDeviceOffset; }
    void SetDeviceClipping(const YRegion* region);

    // State.
    void SetHighColor(rgb_color color);
    void SetHighColor(uint8 r, uint8 g, uint8 b, uint8 a = 255) { SetHighColor(make_color(r, g, b, a)); }
    rgb_color HighColor() const { return fState.high; }
    void SetLowColor(rgb_color color);
    void SetLowColor(uint8 r, uint8 g, uint8 b, uint8 a = 255) { SetLowColor(make_color(r, g, b, a)); }
    rgb_color LowColor() const { return fState.low; }
    void SetPenSize(float size);
    float PenSize() const { return fState.penSize; }
    void MovePenTo(YPoint point);
    void MovePenTo(float x, float y) { MovePenTo(YPoint(x, y)); }
    void MovePenBy(float dx, float dy);
    YPoint PenLocation() const { return fState.pen; }
    void SetDrawingMode(drawing_mode mode);
    drawing_mode DrawingMode() const { return fState.mode; }
    void SetBlendingMode(source_alpha sourceAlpha, alpha_function alphaFunction);
    void GetBlendingMode(source_alpha* sourceAlpha, alpha_function* alphaFunction) const;
    void SetOrigin(YPoint origin);
    void SetOrigin(float x, float y) { SetOrigin(YPoint(x, y)); }
    YPoint Origin() const { return fState.origin; }
    void SetScale(float scale);
    float Scale() const { return fState.scale; }
    void SetFont(const YFont* font, uint32 mask = Y_FONT_ALL);
    void GetFont(YFont* font) const;
    const YFont& Font() const { return fState.font; }
    void SetFontSize(float size);
    // Intersects the state's clipping with `region` (local coordinates);
    // null takes the state's own clipping away again. Pushed states add
    // their clipping to their parents'.
    void ConstrainClippingRegion(const YRegion* region);
    // The clipping in force, in local coordinates.
    void GetClippingRegion(YRegion* region) const;
    void PushState();
    void PopState();   // an unmatched pop does nothing

    // Lines.
    void StrokeLine(YPoint end, const pattern& p = Y_SOLID_HIGH);
    void StrokeLine(YPoint start, YPoint end, const pattern& p = Y_SOLID_HIGH);
    void BeginLineArray(int32 count);
    void AddLine(YPoint start, YPoint end, rgb_color color);
    void EndLineArray();

    // Shapes.
    void StrokeRect(YRect rect, const pattern& p = Y_SOLID_HIGH);
    void FillRect(YRect rect, const pattern& p = Y_SOLID_HIGH);
    void StrokeRoundRect(YRect rect, float xRadius, float yRadius, const pattern& p = Y_SOLID_HIGH);
    void FillRoundRect(YRect rect, float xRadius, float yRadius, const pattern& p = Y_SOLID_HIGH);
    void StrokeEllipse(YRect rect, const pattern& p = Y_SOLID_HIGH);
    void StrokeEllipse(YPoint center, float xRadius, float yRadius, const pattern& p = Y_SOLID_HIGH);
    void FillEllipse(YRect rect, const pattern& p = Y_SOLID_HIGH);
    void FillEllipse(YPoint center, float xRadius, float yRadius, const pattern& p = Y_SOLID_HIGH);
    // Angles in degrees, counter-clockwise from the positive x axis.
    void StrokeArc(YRect rect, float startAngle, float arcAngle, const pattern& p = Y_SOLID_HIGH);
    void StrokeArc(YPoint center, float xRadius, float yRadius, float startAngle, float arcAngle,
        const pattern& p = Y_SOLID_HIGH);
    void FillArc(YRect rect, float startAngle, float arcAngle, const pattern& p = Y_SOLID_HIGH);
    void FillArc(YPoint center, float xRadius, float yRadius, float startAngle, float arcAngle,
        const pattern& p = Y_SOLID_HIGH);
    void StrokeTriangle(YPoint p1, YPoint p2, YPoint p3, const pattern& p = Y_SOLID_HIGH);
    void FillTriangle(YPoint p1, YPoint p2, YPoint p3, const pattern& p = Y_SOLID_HIGH);
    void StrokePolygon(const YPolygon* polygon, bool closed = true, const pattern& p = Y_SOLID_HIGH);
    void StrokePolygon(const YPoint* points, int32 count, bool closed = true,
        const pattern& p = Y_SOLID_HIGH);
    void FillPolygon(const YPolygon* polygon, const pattern& p = Y_SOLID_HIGH);
    void FillPolygon(const YPoint* points, int32 count, const pattern& p = Y_SOLID_HIGH);
    void FillRegion(const YRegion* region, const pattern& p = Y_SOLID_HIGH);
    // Inverts the pixels whatever the drawing mode.
    void InvertRect(YRect rect);

    // Bitmaps: `source` in the bitmap's own coordinates, scaled onto
    // `destination`. The other forms draw the whole bitmap at a point (or
    // the pen), unscaled.
    void DrawBitmap(const YBitmap* bitmap, YRect source, YRect destination);
    void DrawBitmap(const YBitmap* bitmap, YRect destination);
    void DrawBitmap(const YBitmap* bitmap, YPoint where);
    void DrawBitmap(const YBitmap* bitmap);
    // Where DrawBitmap puts an unscaled bitmap: target pixel rectangles
    // inside the clipping, each with the bitmap pixel its left top comes
    // from. False when `destination` is not `source`'s size (or either is
    // invalid); true with no rectangles when nothing shows.
    struct BitmapBlit {
        clipping_rect target;
        int32 sourceLeft;
        int32 sourceTop;
    };
    bool UnscaledBlits(const YBitmap* bitmap, YRect source, YRect destination, std::vector<BitmapBlit>* blits) const;
    // Whether the drawing would be a plain copy of those pixels (the copy
    // mode, a target, no recording), which another party may do instead.
    bool CopiesBitmapPlainly() const;

    // Text at a baseline point (or the pen), in the state's font and high
    // colour; the pen moves to the end of the string.
    void DrawString(const char* string, YPoint where, const escapement_delta* delta = nullptr);
    void DrawString(const char* string, int32 length, YPoint where,
        const escapement_delta* delta = nullptr);
    void DrawString(const char* string, const escapement_delta* delta = nullptr);
    void DrawString(const char* string, int32 length, const escapement_delta* delta = nullptr);

    // Replays a picture with its (0, 0) at `where` (or the pen).
    void DrawPicture(const YPicture* picture, YPoint where);
    void DrawPicture(const YPicture* picture);

    // Picture recording: until EndPicture, calls are recorded into the
    // picture instead of drawn. Nested recordings stack.
    void BeginPicture(YPicture* picture);
    void AppendToPicture(YPicture* picture);
    YPicture* EndPicture();
    bool IsRecording() const { return !fRecording.empty(); }

    // Transforms between local coordinates and device pixels.
    YPoint LocalToDevice(YPoint point) const;
    YPoint DeviceToLocal(YPoint point) const;

private:
    struct State {
        rgb_color high;
        rgb_color low;
        float penSize;
        YPoint pen;
        drawing_mode mode;
        source_alpha sourceAlpha;
        alpha_function alphaFunction;
        YPoint origin;
        float scale;
        YFont font;
        bool hasClipping;
        YRegion clipping;   // device pixels, this state's own
        // Combined transform of the states below this one.
        float parentScale;
        YPoint parentOffset;
        // On the stack: fStackClip as it was before this state was pushed.
        YRegion below;
    };

    float CombinedScale() const { return fState.parentScale * fState.scale; }
    // fClip from fStackClip and the current state's own clipping: constant
    // work however deep the state stack is.
    void UpdateClipping();
    // fStackClip (and each stacked state's `below`) again, after the target
    // or the device clipping changed.
    void RebuildClipping();
    void Emit(std::vector<yeb::render::Span>& spans, const pattern& p);
    void EmitColor(std::vector<yeb::render::Span>& spans, rgb_color color);
    void LineSpans(YPoint a, YPoint b, std::vector<yeb::render::Span>& out) const;
    void ShapeRect(YRect rect, int32* l, int32* t, int32* r, int32* b) const;
    bool BitmapPixels(const YBitmap* bitmap, YRect source, YRect destination, int32* sl, int32* st, int32* sr,
        int32* sb, int32* dl, int32* dt, int32* dr, int32* db) const;
    void PolygonSpans(const YPoint* points, int32 count, bool fill, bool closed,
        std::vector<yeb::render::Span>& out) const;
    void ArcSpans(YRect rect, float start, float arc, bool fill, std::vector<yeb::render::Span>& out) const;
    YRect EllipseRect(YPoint center, float xRadius, float yRadius) const;
    // The painter's mode from the current state.
    yeb::render::Mode PaintMode() const;
    // Each shape's stroke and fill: recorded as the matching call, or drawn.
    void DrawRoundRect(YRect rect, float xRadius, float yRadius, bool fill, const pattern& p);
    void DrawEllipse(YRect rect, bool fill, const pattern& p);
    void DrawArc(YRect rect, float startAngle, float arcAngle, bool fill, const pattern& p);
    void DrawTriangle(YPoint p1, YPoint p2, YPoint p3, bool fill, const pattern& p);
    void DrawPolygon(const YPoint* points, int32 count, bool fill, bool closed, const pattern& p);
    YPicture* Recorder() const { return fRecording.empty() ? nullptr : fRecording.back(); }
    void DrawStringInternal(const char* string, int32 length, YPoint where,
        const escapement_delta* delta);

    YBitmap* fTarget = nullptr;
    YPoint fDeviceOffset;
    bool fHasDeviceClipping = false;
    YRegion fDeviceClipping;
    State fState;
    std::vector<State> fStack;
    YRegion fStackClip;   // the target, the device clipping and every stacked state's clipping
    YRegion fClip;   // effective clipping, device pixels
    struct LineArrayLine {
        YPoint start;
        YPoint end;
        rgb_color color;
    };
    std::vector<LineArrayLine> fLineArray;
    bool fInLineArray = false;
    std::vector<YPicture*> fRecording;
    size_t fPlayFloor = 0;   // states a playing picture may not pop
    int32 fPlayDepth = 0;
};
