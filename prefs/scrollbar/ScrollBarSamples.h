#pragma once
// ScrollBar's geometry apart from its window: the sample bars' troughs and
// knobs, the hit targets of the view, the minimum-size handle, and the
// factory settings.

#include "Rect.h"
#include "ScrollBar.h"

namespace scrollbar {

// The view's layout: group boxes, titles and the samples of each group.
inline const YRect kGroupBoxes[4] = {
    YRect(5, 5, 151, 116), YRect(156, 5, 302, 116), YRect(5, 121, 151, 225), YRect(156, 121, 302, 181)};
inline const char* const kGroupTitles[4] = {"Arrow Style", "Knob Type", "Knob Style", "Minimum Knob Size"};
inline const YPoint kTitleOrigins[4] = {YPoint(10, 20), YPoint(161, 20), YPoint(10, 136), YPoint(161, 136)};
inline const YPoint kFocusMarks[4] = {YPoint(10, 22), YPoint(161, 22), YPoint(10, 138), YPoint(161, 138)};
inline const YRect kArrowSamples[2] = {YRect(14, 32, 142, 46), YRect(14, 79, 142, 93)};
inline const YRect kKnobTypeSamples[2] = {YRect(165, 32, 293, 46), YRect(165, 79, 293, 93)};
inline const YRect kKnobStyleSamples[3] = {
    YRect(14, 148, 142, 162), YRect(14, 175, 142, 189), YRect(14, 202, 142, 216)};

constexpr scroll_bar_info kFactorySettings = {true, true, 1, 15};
constexpr int32 kMinimumKnobSize = 8;
constexpr int32 kMaximumKnobSize = 50;

// The trough of a 14-pixel sample bar in `rect` (rows t+1 to t+13).
YRect SampleTrough(YRect rect, bool doubleArrows);
// The knob in a trough: 75% of its width when proportional (fraction
// dropped), never shorter than the minimum.
YRect SampleKnob(YRect trough, bool proportional, int32 minKnobSize);

// The view's hit targets 1 to 8 (0 none) for the shown settings.
int32 HitTarget(YPoint where, const scroll_bar_info& shown);
// The rectangle of a target (1 to 8) for the shown minimum size.
YRect TargetRect(int32 target, int32 minKnobSize);
// The minimum size the handle gives at pointer x (inside the tracking
// rectangle), limited to 8-50; `start` outside it.
int32 HandleSize(YPoint where, int32 start);
// The handle's tip in the offscreen picture and in the view.
inline float HandleTipX(int32 minKnobSize) { return 39 + minKnobSize + 5; }

}   // namespace scrollbar
