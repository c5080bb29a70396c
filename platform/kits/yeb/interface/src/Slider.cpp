/*
 * Turns an integer range into a bar with a draggable thumb. Drawing goes from value to pixels
 * through Position, BarFrame and ThumbFrame; the mouse goes back from pixels to value through
 * ValueForPoint, so both directions must use the same bar. The geometry is worked out anew from
 * Bounds and the settings at each call, with nothing cached. Once the slider is built, value
 * changes pass through SetValue, which keeps the value between fMin and fMax. Input reports each
 * change with InvokeModification and the end of a gesture with Invoke.
 */
#include "Slider.h"

#include "ControlLook.h"
#include "YMessage.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr float kInset = 6;   // from the view's sides to the bar's ends
}

YSlider::YSlider(YRect frame, const char* name, const char* label, YMessage* message, int32 minValue,
    int32 maxValue, thumb_style thumbType, uint32 resizingMode, uint32 flags)
    : YControl(frame, name, label, message, resizingMode, flags),
      fMin(std::min(minValue, maxValue)),
      fMax(std::max(minValue, maxValue)),
      fStyle(thumbType == Y_TRIANGLE_THUMB ? Y_TRIANGLE_THUMB : Y_BLOCK_THUMB),
      fBarColor(make_color(168, 168, 168)),
      fFillColor(ui_color(Y_CONTROL_HIGHLIGHT_COLOR))
{
    // The limits were sorted above, so arguments 10 and 0 give the range 0 to 10 and the slider
    // starts at 0. Starting at the lower limit puts the value inside the range from the outset.
    SetValueNoUpdate(fMin);
}

YSlider::YSlider(YMessage* archive)
    : YControl(archive),
      fMin(0),
      fMax(100),
      fStyle(Y_BLOCK_THUMB),
      fBarColor(make_color(168, 168, 168)),
      fFillColor(ui_color(Y_CONTROL_HIGHLIGHT_COLOR))
{
    if (archive == nullptr)
        return;
    int32 minimum = 0, maximum = 100, value = 0;
    archive->FindInt32("_min", &minimum);
    archive->FindInt32("_max", &maximum);
    // std::clamp needs a lower bound that is not above the upper one, so limits stored the wrong
    // way round are swapped before the clamp at the end uses them.
    fMin = std::min(minimum, maximum);
    fMax = std::max(minimum, maximum);
    if (archive->FindInt32("_incrementvalue", &value) == Y_OK)
        SetKeyIncrementValue(value);
    if (archive->FindInt32("_hashcount", &value) == Y_OK)
        SetHashMarkCount(value);
    // The number is checked before the cast; one outside 0 to 3 leaves the location as it was.
    if (archive->FindInt32("_hashloc", &value) == Y_OK && value >= 0 && value <= 3)
        fHashLocation = static_cast<hash_mark_location>(value);
    if (archive->FindInt32("_sstyle", &value) == Y_OK)
        fStyle = value == Y_TRIANGLE_THUMB ? Y_TRIANGLE_THUMB : Y_BLOCK_THUMB;
    if (archive->FindInt32("_orient", &value) == Y_OK)
        fOrientation = value == Y_VERTICAL ? Y_VERTICAL : Y_HORIZONTAL;
    const char* text = nullptr;
    if (archive->FindString("_minlabel", &text) == Y_OK)
        fMinLabel = text;
    if (archive->FindString("_maxlabel", &text) == Y_OK)
        fMaxLabel = text;
    rgb_color color;
    if (archive->FindColor("_bcolor", &color) == Y_OK)
        fBarColor = color;
    // Archive writes this colour only while the fill is in use, so finding it also switches the
    // fill on.
    if (archive->FindColor("_fcolor", &color) == Y_OK) {
        fFillColor = color;
        fUseFill = true;
    }
    float thickness = 0;
    if (archive->FindFloat("_bthickness", &thickness) == Y_OK)
        SetBarThickness(thickness);
    // The base constructor ran before the limits were read, so the value can be fitted to them
    // only now, as the last step.
    SetValueNoUpdate(std::clamp(Value(), fMin, fMax));
}

YSlider::~YSlider() = default;

status_t YSlider::Archive(YMessage* into, bool deep) const
{
    status_t status = YControl::Archive(into, deep);
    if (status != Y_OK)
        return status;
    into->AddInt32("_min", fMin);
    into->AddInt32("_max", fMax);
    into->AddInt32("_incrementvalue", fKeyIncrement);
    into->AddInt32("_hashcount", fHashCount);
    into->AddInt32("_hashloc", fHashLocation);
    into->AddInt32("_sstyle", fStyle);
    into->AddInt32("_orient", fOrientation);
    if (!fMinLabel.empty())
        into->AddString("_minlabel", fMinLabel.c_str());
    if (!fMaxLabel.empty())
        into->AddString("_maxlabel", fMaxLabel.c_str());
    into->AddColor("_bcolor", fBarColor);
    // A fill colour that is set but switched off is not stored, and so does not come back.
    if (fUseFill)
        into->AddColor("_fcolor", fFillColor);
    into->AddFloat("_bthickness", fBarThickness);
    return Y_OK;
}

YArchivable* YSlider::Instantiate(YMessage* from)
{
    if (!validate_instantiation(from, "YSlider"))
        return nullptr;
    return new YSlider(from);
}

// ---- settings

void YSlider::SetValue(int32 value)
{
    // Read before the base class changes it, so that only a real change counts: at 100 in a range
    // of 0 to 100, setting 150 is clamped to 100 and nothing has changed.
    int32 old = Value();
    YControl::SetValue(std::clamp(value, fMin, fMax));
    // The text returned here is dropped; Draw asks for it again when it paints.
    if (Value() != old)
        ValueText();
}

const char* YSlider::ValueText()
{
    // Null means no value text, and Draw then paints none.
    return nullptr;
}

void YSlider::SetLimits(int32 minimum, int32 maximum)
{
    fMin = std::min(minimum, maximum);
    fMax = std::max(minimum, maximum);
    // Setting the value to itself pulls it into the new range: 80 becomes 50 when the limits
    // change to 0 and 50.
    SetValue(Value());
    // The thumb can move even though the value stays: 50 lies halfway in 0 to 100 but at a quarter
    // in 0 to 200.
    Invalidate();
}

void YSlider::GetLimits(int32* minimum, int32* maximum) const
{
    if (minimum != nullptr)
        *minimum = fMin;
    if (maximum != nullptr)
        *maximum = fMax;
}

float YSlider::Position() const
{
    // A range of one value would divide by zero below; the thumb rests at the minimum end instead.
    if (fMax == fMin)
        return 0;
    // The subtractions are done in double because the distance between two int32 limits may not
    // fit in an int32.
    return static_cast<float>((static_cast<double>(Value()) - fMin) / (static_cast<double>(fMax) - fMin));
}

void YSlider::SetPosition(float position)
{
    // NaN would pass through std::clamp unchanged and has no integer to round to, so it is dropped
    // here together with the infinities.
    if (!std::isfinite(position))
        return;
    position = std::clamp(position, 0.0f, 1.0f);
    // Halves round away from zero: 0.25 in a range of 0 to 10 gives 2.5 and so 3.
    SetValue(static_cast<int32>(std::llround(fMin + position * (static_cast<double>(fMax) - fMin))));
}

void YSlider::SetKeyIncrementValue(int32 increment)
{
    // At least 1, so that an arrow key moves the value and never moves it the opposite way.
    fKeyIncrement = std::max(1, increment);
}

void YSlider::SetHashMarks(hash_mark_location where)
{
    fHashLocation = where;
    Invalidate();
}

void YSlider::SetHashMarkCount(int32 count)
{
    // More marks than pixels show nothing more.
    fHashCount = std::clamp(count, 0, 10000);
    Invalidate();
}

void YSlider::SetLimitLabels(const char* minLabel, const char* maxLabel)
{
    // Null is stored as an empty string, which the drawing and layout code takes as no label.
    fMinLabel = minLabel != nullptr ? minLabel : "";
    fMaxLabel = maxLabel != nullptr ? maxLabel : "";
    Invalidate();
}

void YSlider::SetStyle(thumb_style style)
{
    fStyle = style == Y_TRIANGLE_THUMB ? Y_TRIANGLE_THUMB : Y_BLOCK_THUMB;
    Invalidate();
}

void YSlider::SetOrientation(orientation posture)
{
    fOrientation = posture == Y_VERTICAL ? Y_VERTICAL : Y_HORIZONTAL;
    Invalidate();
}

void YSlider::SetBarColor(rgb_color color)
{
    fBarColor = color;
    Invalidate();
}

void YSlider::UseFillColor(bool useFill, const rgb_color* color)
{
    fUseFill = useFill;
    // A null colour keeps the earlier one, so the fill can be switched off and on again without
    // naming its colour.
    if (color != nullptr)
        fFillColor = *color;
    Invalidate();
}

bool YSlider::FillColor(rgb_color* color) const
{
    // The caller's colour is written only while the fill is in use; otherwise it is left untouched
    // and the result is false.
    if (color != nullptr && fUseFill)
        *color = fFillColor;
    return fUseFill;
}

void YSlider::SetBarThickness(float thickness)
{
    // Whole pixels from 1 to 100: 2.6 becomes 3 and 0.2 becomes 1. A value that is not finite
    // keeps the old thickness.
    if (std::isfinite(thickness))
        fBarThickness = std::clamp(std::round(thickness), 1.0f, 100.0f);
    Invalidate();
}

// ---- geometry

float YSlider::LabelHeight() const
{
    return Label() != nullptr ? yeb::look::LineHeight() + 2 : 0;
}

float YSlider::ThumbLength() const
{
    // The length is measured along the bar. The odd 11 gives the triangle a middle pixel for its
    // tip.
    return fStyle == Y_TRIANGLE_THUMB ? 11 : 16;
}

YRect YSlider::BarFrame() const
{
    YRect bounds = Bounds();
    if (fOrientation == Y_VERTICAL) {
        float top = bounds.top + LabelHeight() + kInset;
        // The lower end makes room for the row of text when there is a minimum label.
        float bottom = bounds.bottom - (fMinLabel.empty() ? 0 : yeb::look::LineHeight() + 2) - kInset;
        float cx = std::floor((bounds.left + bounds.right) / 2);
        float half = std::floor(fBarThickness / 2);
        // Both edges of a rectangle belong to it, hence the minus 1: a thickness of 6 around a
        // centre of 50 covers 47 to 52. The maximum keeps the bar from turning upside down in a
        // view that is too short.
        return YRect(cx - half, top, cx - half + fBarThickness - 1, std::max(top, bottom));
    }
    float top = bounds.top + LabelHeight() + 6;
    // The bar moves down to leave room for marks above it. GetPreferredSize adds the same 4.
    if (fHashLocation & Y_HASH_MARKS_TOP)
        top += 4;
    // In a view narrower than both insets the right end is held at the left one. The bar then has
    // a width of 0, which ValueForPoint checks for before dividing.
    return YRect(bounds.left + kInset, top, std::max(bounds.left + kInset, bounds.right - kInset),
        top + fBarThickness - 1);
}

YRect YSlider::ThumbFrame() const
{
    YRect bar = BarFrame();
    float length = ThumbLength();
    if (fOrientation == Y_VERTICAL) {
        // Vertical sliders grow upwards: the minimum at the bottom.
        float y = std::round(bar.bottom - Position() * (bar.Height()));
        // The thumb stands out 5 pixels on both sides of the bar. The style matters here only
        // through the length.
        return YRect(bar.left - 5, y - std::floor(length / 2), bar.right + 5, y - std::floor(length / 2) + length - 1);
    }
    // The rounded position is the thumb's middle. For a triangle at 50 the half length is 5, so it
    // covers 45 to 55; a block of 16 covers 42 to 57.
    float x = std::round(bar.left + Position() * bar.Width());
    float half = std::floor(length / 2);
    if (fStyle == Y_TRIANGLE_THUMB)
        return YRect(x - half, bar.top, x - half + length - 1, bar.bottom + 6);
    return YRect(x - half, bar.top - 5, x - half + length - 1, bar.bottom + 5);
}

int32 YSlider::ValueForPoint(YPoint point) const
{
    // This is the inverse of ThumbFrame. With a bar from 6 to 106 and a range of 0 to 10, x = 49
    // gives 0.43, then 4.3, then 4; the thumb is drawn for value 4 at 46, so it snaps to whole
    // values.
    YRect bar = BarFrame();
    float position;
    if (fOrientation == Y_VERTICAL)
        position = bar.Height() > 0 ? (bar.bottom - point.y) / bar.Height() : 0;
    else
        position = bar.Width() > 0 ? (point.x - bar.left) / bar.Width() : 0;
    // Points beyond the ends count as the ends, so a drag may leave the bar.
    position = std::clamp(position, 0.0f, 1.0f);
    return static_cast<int32>(std::llround(fMin + position * (static_cast<double>(fMax) - fMin)));
}

// ---- drawing

void YSlider::Draw(YRect)
{
    bool enabled = IsEnabled();
    YRect bounds = Bounds();
    rgb_color background = BackgroundColor();
    font_height height;
    GetFontHeight(&height);
    if (const char* label = Label()) {
        yeb::look::DrawLabel(this, label, YPoint(bounds.left + 2, bounds.top + std::ceil(height.ascent)), enabled,
            background);
    }
    if (const char* text = ValueText()) {
        float width = StringWidth(text);
        yeb::look::DrawLabel(this, text, YPoint(bounds.right - 2 - width, bounds.top + std::ceil(height.ascent)),
            enabled, background);
    }
    YRect bar = BarFrame();
    // The negative inset grows the rectangle by one pixel, so the frame lies around the bar and
    // does not cover it. It works on a copy because the bar itself is needed below.
    YRect inner = bar.InsetByCopy(-1, -1);
    yeb::look::DrawSunkenFrame(this, &inner, enabled);
    SetHighColor(enabled ? fBarColor : tint_color(background, Y_DARKEN_1_TINT));
    FillRect(bar);
    YRect thumb = ThumbFrame();
    // The filled part runs from the minimum end to the middle of the thumb. A disabled slider
    // shows the plain bar.
    if (fUseFill && enabled) {
        SetHighColor(fFillColor);
        if (fOrientation == Y_VERTICAL)
            FillRect(YRect(bar.left, std::floor((thumb.top + thumb.bottom) / 2), bar.right, bar.bottom));
        else
            FillRect(YRect(bar.left, bar.top, std::floor((thumb.left + thumb.right) / 2), bar.bottom));
    }
    // Hash marks, evenly from one end to the other.
    if (fHashCount > 1 && fHashLocation != Y_HASH_MARKS_NONE && fOrientation == Y_HORIZONTAL) {
        SetHighColor(ui_color(Y_CONTROL_BORDER_COLOR));
        // The division needs at least two marks, which the condition above ensures. With 11 marks
        // on a width of 100 the step is 10.
        float step = bar.Width() / (fHashCount - 1);
        for (int32 i = 0; i < fHashCount; i++) {
            // Each mark is computed from the start of the bar, so rounding errors do not add up
            // and the last mark falls on the bar's end.
            float x = std::round(bar.left + i * step);
            if (fHashLocation & Y_HASH_MARKS_TOP)
                StrokeLine(YPoint(x, bar.top - 9), YPoint(x, bar.top - 5));
            if (fHashLocation & Y_HASH_MARKS_BOTTOM)
                StrokeLine(YPoint(x, bar.bottom + 5), YPoint(x, bar.bottom + 9));
        }
    }
    rgb_color face = ui_color(Y_CONTROL_BACKGROUND_COLOR);
    // The triangle exists only for horizontal sliders; a vertical one gets a bevelled block of the
    // triangle's length.
    if (fStyle == Y_TRIANGLE_THUMB && fOrientation == Y_HORIZONTAL) {
        float cx = std::floor((thumb.left + thumb.right) / 2);
        SetHighColor(enabled ? face : tint_color(background, Y_LIGHTEN_1_TINT));
        FillTriangle(YPoint(cx, thumb.top), YPoint(thumb.left, thumb.bottom), YPoint(thumb.right, thumb.bottom));
        SetHighColor(enabled ? ui_color(Y_CONTROL_BORDER_COLOR) : ui_color(Y_DISABLED_TEXT_COLOR));
        StrokeTriangle(YPoint(cx, thumb.top), YPoint(thumb.left, thumb.bottom), YPoint(thumb.right, thumb.bottom));
    } else {
        yeb::look::DrawBevel(this, thumb, face, false, enabled);
        SetHighColor(enabled ? ui_color(Y_CONTROL_BORDER_COLOR) : ui_color(Y_DISABLED_TEXT_COLOR));
        if (fOrientation == Y_VERTICAL) {
            float cy = std::floor((thumb.top + thumb.bottom) / 2);
            StrokeLine(YPoint(thumb.left + 3, cy), YPoint(thumb.right - 3, cy));
        } else {
            float cx = std::floor((thumb.left + thumb.right) / 2);
            StrokeLine(YPoint(cx, thumb.top + 3), YPoint(cx, thumb.bottom - 3));
        }
    }
    // Drawn after the thumb and two pixels outside it.
    if (IsFocusShown())
        yeb::look::DrawFocusFrame(this, thumb.InsetByCopy(-2, -2));
    if (!fMinLabel.empty() || !fMaxLabel.empty()) {
        float baseline = bounds.bottom - std::ceil(height.descent);
        yeb::look::DrawLabel(this, fMinLabel.c_str(), YPoint(bounds.left + 2, baseline), enabled, background);
        float width = StringWidth(fMaxLabel.c_str());
        yeb::look::DrawLabel(this, fMaxLabel.c_str(), YPoint(bounds.right - 2 - width, baseline), enabled,
            background);
    }
}

// ---- input

void YSlider::MouseDown(YPoint where)
{
    if (!IsEnabled())
        return;
    // The thumb is measured before the value changes, because SetValue below moves it.
    fValueAtPress = Value();
    YRect thumb = ThumbFrame();
    YPoint centre((thumb.left + thumb.right) / 2, (thumb.top + thumb.bottom) / 2);
    // Grabbing the thumb keeps its offset; a click beside it moves it there.
    if (thumb.Contains(where))
        fGrab = fOrientation == Y_VERTICAL ? where.y - centre.y : where.x - centre.x;
    else
        fGrab = 0;
    SetTracking(true);
    if (!thumb.Contains(where)) {
        int32 value = ValueForPoint(where);
        if (value != Value()) {
            SetValue(value);
            InvokeModification();
        }
    }
}

void YSlider::MouseMoved(YPoint where, uint32, const YMessage*)
{
    if (!IsTracking())
        return;
    YPoint point = where;
    if (fOrientation == Y_VERTICAL)
        point.y -= fGrab;
    else
        point.x -= fGrab;
    int32 value = ValueForPoint(point);
    // Movement within the pixels of one value sends nothing.
    if (value != Value()) {
        SetValue(value);
        InvokeModification();
    }
}

void YSlider::MouseUp(YPoint)
{
    if (!IsTracking())
        return;
    // Tracking ends before Invoke, so whatever Invoke runs already finds the slider at rest.
    // Invoke is called even when the value is the same as at the press.
    SetTracking(false);
    Invoke();
}

void YSlider::KeyDown(const char* bytes, int32 numBytes)
{
    if (!IsEnabled() || numBytes != 1) {
        YControl::KeyDown(bytes, numBytes);
        return;
    }
    // Held in 64 bits, so that adding a large increment near the int32 limits cannot overflow
    // before the clamp.
    int64 value = Value();
    switch (bytes[0]) {
        case Y_LEFT_ARROW:
        case Y_DOWN_ARROW:
            value -= fKeyIncrement;
            break;
        case Y_RIGHT_ARROW:
        case Y_UP_ARROW:
            value += fKeyIncrement;
            break;
        case Y_HOME:
            value = fMin;
            break;
        case Y_END:
            value = fMax;
            break;
        default:
            YControl::KeyDown(bytes, numBytes);
            return;
    }
    int32 clamped = static_cast<int32>(std::clamp<int64>(value, fMin, fMax));
    // At the end of the range a further key press does nothing and sends nothing.
    if (clamped == Value())
        return;
    SetValue(clamped);
    // One key press is a whole gesture, so it sends both the change and the final message.
    InvokeModification();
    Invoke();
}

void YSlider::FrameResized(float, float)
{
    Invalidate();
}

void YSlider::GetPreferredSize(float* width, float* height)
{
    float labels = (!fMinLabel.empty() || !fMaxLabel.empty()) ? yeb::look::LineHeight() + 2 : 0;
    // This follows the layout of BarFrame. Without labels or marks, a bar 6 thick gives 0 + 6 + 6
    // + 6 + 0 + 2 = 20.
    float h = LabelHeight() + 6 + fBarThickness + 6 + labels + 2;
    if (fHashLocation & Y_HASH_MARKS_TOP)
        h += 4;
    if (fHashLocation & Y_HASH_MARKS_BOTTOM)
        h += 4;
    float w = Label() != nullptr ? std::ceil(StringWidth(Label())) + 4 : 0;
    w = std::max(w, std::ceil(StringWidth(fMinLabel.c_str()) + StringWidth(fMaxLabel.c_str())) + 16);
    // At least 100 wide, and not less than the present width.
    if (width != nullptr)
        *width = std::max({w, 100.0f, Bounds().Width()});
    if (height != nullptr)
        *height = h;
}
