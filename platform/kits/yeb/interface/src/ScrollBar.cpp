/*
 * Implements a scroll bar that shows a value within a range and keeps it in step with the position
 * of a target view. Arrow, page and knob input all end in SetValue(), which moves the knob and
 * scrolls the target through ValueChanged(); scrolling that starts at the target comes in through
 * TargetScrolled(). The flag fSettingTarget stops the two directions from triggering each other.
 * All geometry is computed on demand from the bounds, the range and fInfo, so drawing and hit
 * testing agree. A held arrow or trough is repeated by messages from fRepeater.
 */
#include "ScrollBar.h"

#include "ControlLook.h"
#include "DisplayLink.h"
#include "DisplayProtocol.h"
#include "Window.h"
#include "YMessage.h"
#include "YMessageRunner.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace yeb::display;

namespace {

enum : uint32 { kRepeat = '_SBR' };

constexpr scroll_bar_info kFactory = {true, true, 1, 15};
// Ticks of the repeater before a held arrow starts repeating.
constexpr int32 kRepeatDelayTicks = 5;
constexpr bigtime_t kRepeatInterval = 50000;

// These limits apply in both directions, to settings read from the display side and to those a
// program wants to store.
bool ValidInfo(const scroll_bar_info& info)
{
    return info.knob >= 0 && info.knob <= 2 && info.min_knob_size >= 4 && info.min_knob_size <= 256;
}

}   // namespace

// The caller's structure holds the factory settings before anything can fail, so it is usable
// whatever status comes back. UpdateSettings() relies on this and ignores the status.
status_t get_scroll_bar_info(scroll_bar_info* info)
{
    if (info == nullptr)
        return Y_BAD_VALUE;
    *info = kFactory;
    YMessage request(kDsGetInput);
    YMessage reply;
    if (Ask(&request, &reply) != Y_OK)
        return Y_NO_INIT;
    const void* data = nullptr;
    ssize_t size = 0;
    if (reply.FindData("scroll_bar", Y_RAW_TYPE, &data, &size) != Y_OK || size != sizeof(scroll_bar_info))
        return Y_ERROR;
    // The bytes are copied into a local structure and checked there, so bad data never replaces
    // the factory values.
    scroll_bar_info read;
    memcpy(&read, data, sizeof(read));
    if (!ValidInfo(read))
        return Y_BAD_DATA;
    *info = read;
    return Y_OK;
}

status_t set_scroll_bar_info(scroll_bar_info* info)
{
    if (info == nullptr || !ValidInfo(*info))
        return Y_BAD_VALUE;
    YMessage request(kDsSetInput);
    // Only the meaningful bytes: the two fill bytes are not sent.
    scroll_bar_info clean = {info->proportional, info->double_arrows, info->knob, info->min_knob_size};
    // The array starts zeroed and the fields go to fixed offsets, 0, 1, 4 and 8, so bytes 2 and 3
    // are sent as zero. A change to scroll_bar_info must be followed here.
    uint8 bytes[sizeof(clean)] = {};
    bytes[0] = clean.proportional;
    bytes[1] = clean.double_arrows;
    memcpy(bytes + 4, &clean.knob, 4);
    memcpy(bytes + 8, &clean.min_knob_size, 4);
    request.AddData("scroll_bar", Y_RAW_TYPE, bytes, sizeof(bytes));
    status_t status = Ask(&request, nullptr);
    // Only Y_BAD_VALUE is passed on; any other failure is reported as Y_NO_INIT.
    return status == Y_OK ? Y_OK : (status == Y_BAD_VALUE ? status : Y_NO_INIT);
}

YScrollBar::YScrollBar(YRect frame, const char* name, YView* target, float min, float max,
    orientation posture)
    : YView(frame, name,
          posture == Y_VERTICAL ? Y_FOLLOW_TOP_BOTTOM | Y_FOLLOW_RIGHT : Y_FOLLOW_LEFT_RIGHT | Y_FOLLOW_BOTTOM,
          Y_WILL_DRAW | Y_FRAME_EVENTS),
      fOrientation(posture),
      fMin(min),
      fMax(std::max(min, max)),
      fInfo(kFactory)
{
    // The value starts at the low end, and it is set before SetTarget() links the two views.
    // Linking alone does not scroll the target.
    fValue = fMin;
    SetViewColor(ui_color(Y_PANEL_BACKGROUND_COLOR));
    SetTarget(target);
}

YScrollBar::YScrollBar(YMessage* archive)
    : YView(archive),
      fOrientation(Y_VERTICAL),
      fMin(0),
      fMax(0),
      fInfo(kFactory)
{
    if (archive == nullptr)
        return;
    int32 posture = 0;
    // The order of reading matters: the range has to be in place before the value, which is
    // clamped to it. Numbers that are not finite are skipped.
    if (archive->FindInt32("_orient", &posture) == Y_OK)
        fOrientation = posture == Y_HORIZONTAL ? Y_HORIZONTAL : Y_VERTICAL;
    YPoint range;
    if (archive->FindPoint("_range", &range) == Y_OK && std::isfinite(range.x) && std::isfinite(range.y))
        SetRange(range.x, range.y);
    YPoint steps;
    if (archive->FindPoint("_steps", &steps) == Y_OK)
        SetSteps(steps.x, steps.y);
    float value = 0;
    if (archive->FindFloat("_val", &value) == Y_OK && std::isfinite(value))
        fValue = std::clamp(value, fMin, fMax);
    float proportion = 0;
    if (archive->FindFloat("_prop", &proportion) == Y_OK)
        SetProportion(proportion);
}

// The repeater goes first so that no more ticks are sent for this bar, and Unlink() then clears
// the target's pointer to it.
YScrollBar::~YScrollBar()
{
    delete fRepeater;
    Unlink();
}

status_t YScrollBar::Archive(YMessage* into, bool deep) const
{
    status_t status = YView::Archive(into, deep);
    if (status != Y_OK)
        return status;
    // The target is not stored, so a bar rebuilt from the archive has to be given one again.
    into->AddPoint("_range", YPoint(fMin, fMax));
    into->AddPoint("_steps", YPoint(fSmallStep, fLargeStep));
    into->AddFloat("_val", fValue);
    into->AddInt32("_orient", fOrientation);
    into->AddFloat("_prop", fProportion);
    return Y_OK;
}

YArchivable* YScrollBar::Instantiate(YMessage* from)
{
    if (!validate_instantiation(from, "YScrollBar"))
        return nullptr;
    return new YScrollBar(from);
}

void YScrollBar::Unlink()
{
    if (fTarget == nullptr)
        return;
    // A slot is cleared only if it still points to this bar, so a bar that has taken the place
    // since is not disturbed.
    if (fTarget->fHorizontalBar == this)
        fTarget->fHorizontalBar = nullptr;
    if (fTarget->fVerticalBar == this)
        fTarget->fVerticalBar = nullptr;
    fTarget = nullptr;
}

void YScrollBar::SetTarget(YView* target)
{
    if (target == fTarget)
        return;
    Unlink();
    fTarget = target;
    if (target == nullptr)
        return;
    // The reference names the target's own pointer for this orientation, so the assignment at the
    // end registers the bar with the view. A view has one slot for each direction.
    YScrollBar*& slot = fOrientation == Y_VERTICAL ? target->fVerticalBar : target->fHorizontalBar;
    // The bar that held the slot loses its target; otherwise two bars would scroll the same view
    // while only one of them hears back.
    if (slot != nullptr && slot != this)
        slot->fTarget = nullptr;
    slot = this;
}

void YScrollBar::SetTarget(const char* targetName)
{
    if (targetName == nullptr || Window() == nullptr)
        return;
    // A null result from FindView() goes the same way as SetTarget(nullptr) and unlinks the
    // current target.
    SetTarget(Window()->FindView(targetName));
}

void YScrollBar::AttachedToWindow()
{
    UpdateSettings();
}

void YScrollBar::UpdateSettings()
{
    scroll_bar_info info;
    get_scroll_bar_info(&info);
    // The fields are compared one by one, which leaves the fill bytes of the structure out, and
    // the bar is redrawn only if something differs.
    if (info.proportional != fInfo.proportional || info.double_arrows != fInfo.double_arrows
        || info.knob != fInfo.knob || info.min_knob_size != fInfo.min_knob_size) {
        fInfo = info;
        Invalidate();
    }
}

void YScrollBar::SetValue(float value)
{
    // NaN would pass through the clamp and spoil the knob position, so values that are not finite
    // are dropped.
    if (!std::isfinite(value))
        return;
    value = std::round(std::clamp(value, fMin, fMax));
    if (value == fValue)
        return;
    // The knob moves first, so Value and drawing are up to date when the target scrolls and
    // possibly calls back.
    MoveKnob(value);
    ValueChanged(value);
}

// A new value moves the knob and nothing else: only where the knob was and
// where it goes are drawn again (the trough shows where it left).
void YScrollBar::MoveKnob(float value)
{
    // The old rectangle has to be taken before fValue changes, since KnobRect() computes from it.
    YRect before = KnobRect();
    fValue = value;
    YRect after = KnobRect();
    if (!before.IsValid() || !after.IsValid()) {
        Invalidate();
        return;
    }
    Invalidate(before);
    Invalidate(after);
}

void YScrollBar::ValueChanged(float newValue)
{
    // While TargetScrolled() or an outer call is at work the target is not scrolled again.
    if (fTarget == nullptr || fSettingTarget)
        return;
    fSettingTarget = true;
    // Starting from the target's present corner keeps its position on the other axis.
    YPoint where = fTarget->Bounds().LeftTop();
    if (fOrientation == Y_VERTICAL)
        where.y = newValue;
    else
        where.x = newValue;
    fTarget->ScrollTo(where);
    fSettingTarget = false;
}

void YScrollBar::TargetScrolled(float value)
{
    if (fSettingTarget)
        return;
    fSettingTarget = true;
    // The target went there itself: follow without scrolling it again; a
    // value outside the range widens nothing, the knob only stops at the end.
    float clamped = std::clamp(value, fMin, fMax);
    if (clamped != fValue)
        MoveKnob(clamped);
    fSettingTarget = false;
}

void YScrollBar::SetProportion(float proportion)
{
    // Zero means that the proportion is unknown, and KnobRect() then draws a square knob.
    if (!std::isfinite(proportion))
        proportion = 0;
    proportion = std::clamp(proportion, 0.0f, 1.0f);
    if (proportion == fProportion)
        return;
    fProportion = proportion;
    Invalidate();
}

void YScrollBar::SetRange(float min, float max)
{
    if (!std::isfinite(min) || !std::isfinite(max))
        return;
    // A reversed range collapses to the single value min, which disables the bar, since drawing
    // and input test for fMax > fMin.
    if (max < min)
        max = min;
    if (min == fMin && max == fMax)
        return;
    fMin = min;
    fMax = max;
    Invalidate();
    // A value that no longer fits is pulled to the nearer end and the target follows: value 80
    // with a new range of 0 to 50 becomes 50. The whole bar is already invalid, so MoveKnob() is
    // not needed.
    float clamped = std::clamp(fValue, fMin, fMax);
    if (clamped != fValue) {
        fValue = clamped;
        ValueChanged(fValue);
    }
}

void YScrollBar::GetRange(float* min, float* max) const
{
    if (min != nullptr)
        *min = fMin;
    if (max != nullptr)
        *max = fMax;
}

void YScrollBar::SetSteps(float smallStep, float largeStep)
{
    // Each step is judged by itself; a negative or non-finite one keeps its old setting while the
    // other may still change.
    if (std::isfinite(smallStep) && smallStep >= 0)
        fSmallStep = std::round(smallStep);
    if (std::isfinite(largeStep) && largeStep >= 0)
        fLargeStep = std::round(largeStep);
}

void YScrollBar::GetSteps(float* smallStep, float* largeStep) const
{
    if (smallStep != nullptr)
        *smallStep = fSmallStep;
    if (largeStep != nullptr)
        *largeStep = fLargeStep;
}

void YScrollBar::GetPreferredSize(float* width, float* height)
{
    // Only the thickness is fixed; along its length the bar prefers whatever size it has now.
    if (fOrientation == Y_VERTICAL) {
        if (width != nullptr)
            *width = Y_V_SCROLL_BAR_WIDTH;
        if (height != nullptr)
            *height = Bounds().Height();
    } else {
        if (width != nullptr)
            *width = Bounds().Width();
        if (height != nullptr)
            *height = Y_H_SCROLL_BAR_HEIGHT;
    }
}

void YScrollBar::FrameResized(float, float)
{
    Invalidate();
}

// ---- geometry: positions along the bar ("length") and across it

YRect YScrollBar::ArrowRect(int32 index) const
{
    YRect bounds = Bounds();
    bool vertical = fOrientation == Y_VERTICAL;
    float start = vertical ? bounds.top : bounds.left;
    float end = vertical ? bounds.bottom : bounds.right;
    // Arrows are square, as long as the bar is thick. A bar 15 wide and 100 high with four arrows
    // has size 15, with arrows starting at 0, 15, 70 and 85. At a height of 40 each gets only 10.
    float size = (vertical ? bounds.Width() : bounds.Height()) + 1;
    // If the bar is too short for its arrows, they share it.
    size = std::min(size, std::floor((end - start + 1) / ArrowCount()));
    float from;
    if (fInfo.double_arrows) {
        switch (index) {
            case 0: from = start; break;
            case 1: from = start + size; break;
            case 2: from = end + 1 - 2 * size; break;
            default: from = end + 1 - size; break;
        }
    } else {
        from = index == 0 ? start : end + 1 - size;
    }
    if (vertical)
        return YRect(bounds.left, from, bounds.right, from + size - 1);
    return YRect(from, bounds.top, from + size - 1, bounds.bottom);
}

YScrollBar::Part YScrollBar::ArrowPart(int32 index) const
{
    // With double arrows each end has a pair, so even indexes point towards the minimum and odd
    // ones towards the maximum.
    if (fInfo.double_arrows)
        return index % 2 == 0 ? Part::kArrowUp : Part::kArrowDown;
    return index == 0 ? Part::kArrowUp : Part::kArrowDown;
}

YRect YScrollBar::TroughRect() const
{
    YRect bounds = Bounds();
    int32 perEnd = fInfo.double_arrows ? 2 : 1;
    // These are the innermost arrows at either end, indexes 1 and 2 with double arrows, 0 and 1
    // otherwise. In a bar 100 high with double arrows of 15, the trough runs from 30 to 69.
    YRect first = ArrowRect(perEnd - 1);
    YRect last = ArrowRect(perEnd);
    if (fOrientation == Y_VERTICAL)
        return YRect(bounds.left, first.bottom + 1, bounds.right, last.top - 1);
    return YRect(first.right + 1, bounds.top, last.left - 1, bounds.bottom);
}

YRect YScrollBar::KnobRect() const
{
    YRect trough = TroughRect();
    bool vertical = fOrientation == Y_VERTICAL;
    float length = (vertical ? trough.Height() : trough.Width()) + 1;
    // Without room or without a range there is no knob, and the division by fMax - fMin below must
    // not happen. Callers test the result with IsValid().
    if (length <= 0 || fMax <= fMin)
        return YRect();
    float thickness = (vertical ? trough.Width() : trough.Height()) + 1;
    float knob;
    if (fInfo.proportional && fProportion > 0)
        knob = std::round(length * fProportion);
    else
        knob = thickness;
    // The lower limit is cut to the trough length because std::clamp() needs its low bound not to
    // exceed the high one.
    knob = std::clamp(knob, std::min<float>(fInfo.min_knob_size, length), length);
    // The value's share of the range is applied to the free travel. In a trough of 40 starting at
    // 30, with a proportion of 0.5 and value 50 of 0 to 100, the knob is 20 long and moves by
    // round(0.5 * 20) = 10, covering 40 to 59.
    float position = std::round((fValue - fMin) / (fMax - fMin) * (length - knob));
    if (vertical)
        return YRect(trough.left, trough.top + position, trough.right, trough.top + position + knob - 1);
    return YRect(trough.left + position, trough.top, trough.left + position + knob - 1, trough.bottom);
}

YScrollBar::Part YScrollBar::PartAt(YPoint where) const
{
    // Arrows are tested first and are found even if the bar has no range; the trough then yields
    // kNone because there is no knob to divide it.
    for (int32 i = 0; i < ArrowCount(); i++) {
        if (ArrowRect(i).Contains(where))
            return ArrowPart(i);
    }
    YRect knob = KnobRect();
    if (!knob.IsValid())
        return Part::kNone;
    if (knob.Contains(where))
        return Part::kKnob;
    if (!TroughRect().Contains(where))
        return Part::kNone;
    bool before = fOrientation == Y_VERTICAL ? where.y < knob.top : where.x < knob.left;
    return before ? Part::kPageUp : Part::kPageDown;
}

// ---- drawing

void YScrollBar::DrawArrow(YRect rect, bool towardsMin, bool pressed)
{
    bool enabled = fMax > fMin;
    yeb::look::DrawBevel(this, rect, ui_color(Y_CONTROL_BACKGROUND_COLOR), pressed, enabled);
    float cx = std::floor((rect.left + rect.right) / 2);
    float cy = std::floor((rect.top + rect.bottom) / 2);
    // The triangle's reach is about a third of the shorter side, at least 1. For a 15 by 15 arrow
    // at the origin it is floor((14 - 4) / 3) = 3, so an upward one has its tip at (7, 4) and its
    // base from (4, 9) to (10, 9).
    float r = std::max(1.0f, std::floor((std::min(rect.Width(), rect.Height()) - 4) / 3));
    YPoint a, b, c;
    if (fOrientation == Y_VERTICAL) {
        float tip = towardsMin ? cy - r : cy + r;
        float base = towardsMin ? cy + r - 1 : cy - r + 1;
        a = YPoint(cx, tip);
        b = YPoint(cx - r, base);
        c = YPoint(cx + r, base);
    } else {
        float tip = towardsMin ? cx - r : cx + r;
        float base = towardsMin ? cx + r - 1 : cx - r + 1;
        a = YPoint(tip, cy);
        b = YPoint(base, cy - r);
        c = YPoint(base, cy + r);
    }
    SetHighColor(enabled ? ui_color(Y_CONTROL_TEXT_COLOR) : ui_color(Y_DISABLED_TEXT_COLOR));
    FillTriangle(a, b, c);
}

void YScrollBar::DrawKnob(YRect rect)
{
    yeb::look::DrawBevel(this, rect, ui_color(Y_CONTROL_BACKGROUND_COLOR), false, true);
    float cx = std::floor((rect.left + rect.right) / 2);
    float cy = std::floor((rect.top + rect.bottom) / 2);
    bool vertical = fOrientation == Y_VERTICAL;
    float along = vertical ? rect.Height() : rect.Width();
    // A short knob has no room for the marks and stays plain.
    if (along < 12)
        return;
    rgb_color dark = make_color(120, 120, 120);
    rgb_color light = make_color(255, 255, 255);
    switch (fInfo.knob) {
        case 1:   // dots
            for (int32 i = -1; i <= 1; i++) {
                YPoint p = vertical ? YPoint(cx, cy + i * 4) : YPoint(cx + i * 4, cy);
                SetHighColor(dark);
                // Each dot is a dark square of two by two pixels whose lower right pixel is then
                // painted light.
                FillRect(YRect(p.x - 1, p.y - 1, p.x, p.y));
                SetHighColor(light);
                FillRect(YRect(p.x, p.y, p.x, p.y));
            }
            break;
        case 2:   // lines across the knob
            // Three grooves lie 3 pixels apart, each a dark line followed by a light one right
            // beside it.
            for (int32 i = -1; i <= 1; i++) {
                float off = i * 3;
                SetHighColor(dark);
                if (vertical)
                    StrokeLine(YPoint(rect.left + 3, cy + off), YPoint(rect.right - 3, cy + off));
                else
                    StrokeLine(YPoint(cx + off, rect.top + 3), YPoint(cx + off, rect.bottom - 3));
                SetHighColor(light);
                if (vertical)
                    StrokeLine(YPoint(rect.left + 3, cy + off + 1), YPoint(rect.right - 3, cy + off + 1));
                else
                    StrokeLine(YPoint(cx + off + 1, rect.top + 3), YPoint(cx + off + 1, rect.bottom - 3));
            }
            break;
        default:   // flat
            break;
    }
}

void YScrollBar::Draw(YRect updateRect)
{
    YRect trough = TroughRect();
    SetHighColor(make_color(168, 168, 168));
    if (trough.IsValid())
        FillRect(trough);
    SetHighColor(ui_color(Y_CONTROL_BORDER_COLOR));
    if (trough.IsValid()) {
        if (fOrientation == Y_VERTICAL) {
            StrokeLine(trough.LeftTop(), trough.LeftBottom());
            StrokeLine(trough.RightTop(), trough.RightBottom());
        } else {
            StrokeLine(trough.LeftTop(), trough.RightTop());
            StrokeLine(trough.LeftBottom(), trough.RightBottom());
        }
    }
    // The parts outside the update (the arrows, when the knob moved) are
    // left as they are.
    for (int32 i = 0; i < ArrowCount(); i++) {
        YRect arrow = ArrowRect(i);
        if (!arrow.Intersects(updateRect))
            continue;
        Part part = ArrowPart(i);
        // With double arrows two of them share the same part, so the position of the pointer
        // decides which one is shown pressed.
        bool pressed = fPressed == part && fPressedInside && arrow.Contains(fPressPoint);
        DrawArrow(arrow, part == Part::kArrowUp, pressed);
    }
    YRect knob = KnobRect();
    if (knob.IsValid() && knob.Intersects(updateRect))
        DrawKnob(knob);
}

// ---- input

void YScrollBar::StepPart(Part part)
{
    switch (part) {
        // Steps may lead past the ends, because SetValue() clamps the result.
        case Part::kArrowUp: SetValue(fValue - fSmallStep); break;
        case Part::kArrowDown: SetValue(fValue + fSmallStep); break;
        case Part::kPageUp: SetValue(fValue - fLargeStep); break;
        case Part::kPageDown: SetValue(fValue + fLargeStep); break;
        case Part::kKnob:
        case Part::kNone: break;
    }
}

void YScrollBar::MouseDown(YPoint where)
{
    if (fMax <= fMin)
        return;
    Part part = PartAt(where);
    if (part == Part::kNone)
        return;
    fPressed = part;
    fPressedInside = true;
    fPressPoint = where;
    // Asks for pointer events beyond the view, since MouseMoved() and MouseUp() must follow the
    // press even after the pointer leaves the bar.
    SetMouseEventMask(Y_POINTER_EVENTS);
    if (part == Part::kKnob) {
        YRect knob = KnobRect();
        // The distance between pointer and knob edge is kept so that the knob does not jump to the
        // pointer when the drag begins.
        fGrabOffset = fOrientation == Y_VERTICAL ? where.y - knob.top : where.x - knob.left;
        return;
    }
    // The first step happens at once on the press; the repeater only adds the later ones.
    StepPart(part);
    Invalidate();
    fRepeatTicks = 0;
    delete fRepeater;
    fRepeater = nullptr;
    if (Window() != nullptr) {
        YMessage repeat(kRepeat);
        // The messages are delivered to this view and arrive in MessageReceived(). The runner
        // belongs to the bar, which deletes it on release, on a new press or in the destructor.
        fRepeater = new YMessageRunner(YMessenger(this, Window()), &repeat, kRepeatInterval);
    }
}

void YScrollBar::MessageReceived(YMessage* message)
{
    if (message->what != kRepeat) {
        YView::MessageReceived(message);
        return;
    }
    // A tick can still arrive after the button was released; it is ignored, and any runner left is
    // removed.
    if (fPressed == Part::kNone || fPressed == Part::kKnob) {
        delete fRepeater;
        fRepeater = nullptr;
        return;
    }
    // The fifth tick is the first to step, 5 * 50000 = 250000 after the press, and each later tick
    // can step again. Ticks are counted even while the pointer is outside, so returning to the
    // arrow does not restart the delay.
    if (++fRepeatTicks < kRepeatDelayTicks || !fPressedInside)
        return;
    // An arrow steps on only while the pointer is on it (it shows pressed
    // only then); a page step stops once the knob reaches the pointer.
    if (PartAt(fPressPoint) != fPressed)
        return;
    StepPart(fPressed);
}

void YScrollBar::MouseMoved(YPoint where, uint32, const YMessage*)
{
    if (fPressed == Part::kNone)
        return;
    if (fPressed != Part::kKnob) {
        bool inside = Bounds().Contains(where);
        // The stored point is refreshed on every move because the repeat and the drawing of arrows
        // test it, not the place of the original press.
        fPressPoint = where;
        if (inside != fPressedInside) {
            fPressedInside = inside;
            Invalidate();
        }
        return;
    }
    YRect trough = TroughRect();
    YRect knob = KnobRect();
    bool vertical = fOrientation == Y_VERTICAL;
    float length = vertical ? trough.Height() + 1 : trough.Width() + 1;
    float knobLength = vertical ? knob.Height() + 1 : knob.Width() + 1;
    float travel = length - knobLength;
    // A knob that fills the trough cannot move, and dividing by its travel would fail.
    if (travel <= 0)
        return;
    // This reverses the calculation in KnobRect(). With the trough at 30, a travel of 20 and a
    // grab offset of 5, a pointer at 45 gives 45 - 30 - 5 = 10, and 10 / 20 of a range from 0 to
    // 100 is 50. Dragging beyond the ends is clamped by SetValue().
    float start = (vertical ? where.y - trough.top : where.x - trough.left) - fGrabOffset;
    SetValue(fMin + start / travel * (fMax - fMin));
}

void YScrollBar::MouseUp(YPoint)
{
    if (fPressed == Part::kNone)
        return;
    // Resetting the part ends a drag as well as a repeat, and the redraw shows a pressed arrow as
    // released.
    fPressed = Part::kNone;
    fPressedInside = false;
    delete fRepeater;
    fRepeater = nullptr;
    Invalidate();
}
