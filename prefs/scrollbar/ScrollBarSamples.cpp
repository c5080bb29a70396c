/*
 * Works out where the sample pieces of the settings view lie and maps pointer positions back to
 * choices. SampleTrough and SampleKnob give the space between the arrows and the knob centred in
 * it, HitTarget tests the pointer against TargetRect, and HandleSize turns a pointer position into
 * a size. No state is kept; the settings arrive as arguments.
 */
#include "ScrollBarSamples.h"

#include <algorithm>
#include <cmath>

namespace scrollbar {

namespace {

const YRect kTargets[8] = {kArrowSamples[0], kArrowSamples[1], kKnobTypeSamples[0], kKnobTypeSamples[1],
    kKnobStyleSamples[0], kKnobStyleSamples[1], kKnobStyleSamples[2], YRect(199, 157, 209, 172)};
const YRect kHandleTracking(184, 138, 274, 182);

bool Inside(YRect rect, YPoint p)
{
    return p.x >= rect.left && p.x <= rect.right && p.y >= rect.top && p.y <= rect.bottom;
}

}   // namespace

YRect SampleTrough(YRect rect, bool doubleArrows)
{
    float left = rect.left + (doubleArrows ? 31 : 16);
    float right = rect.right - (doubleArrows ? 31 : 16);
    return YRect(left, rect.top + 1, right, rect.top + 13);
}

YRect SampleKnob(YRect trough, bool proportional, int32 minKnobSize)
{
    float width = trough.right - trough.left;
    // A sample 128 wide with single arrows leaves a trough of 96, so the knob is 72 long and
    // starts 12 in.
    float length = proportional ? std::trunc(width * 0.75f) : 0;
    if (length < float(minKnobSize))
        length = float(minKnobSize);
    float left = trough.left + (width - length) / 2;
    return YRect(left, trough.top, left + length, trough.bottom);
}

YRect TargetRect(int32 target, int32 minKnobSize)
{
    if (target < 1 || target > 8)
        return YRect();
    YRect rect = kTargets[target - 1];
    // The handle moves with the size, so its right edge is computed: size 15 gives 224.
    if (target == 8)
        rect.right = 209 + float(minKnobSize);
    return rect;
}

int32 HitTarget(YPoint where, const scroll_bar_info& shown)
{
    // An option already in force is no target, so a click on it returns 0.
    const bool conditions[8] = {!shown.double_arrows, shown.double_arrows, !shown.proportional, shown.proportional,
        shown.knob != 0, shown.knob != 1, shown.knob != 2, true};
    for (int32 target = 1; target <= 8; target++) {
        if (conditions[target - 1] && Inside(TargetRect(target, shown.min_knob_size), where))
            return target;
    }
    return 0;
}

int32 HandleSize(YPoint where, int32 start)
{
    // Pointer x 219 gives 15; x 184 gives -20, which the clamp raises to 8.
    int32 size = Inside(kHandleTracking, where) ? int32(std::trunc(where.x - 204)) : start;
    return std::clamp(size, kMinimumKnobSize, kMaximumKnobSize);
}

}   // namespace scrollbar
