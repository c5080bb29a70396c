#pragma once
// The one look of the kit's controls: the system colours (ui_color), tints,
// and the drawing of frames, bevels, marks and the keyboard focus that every
// control shares, so that buttons, boxes, sliders, lists and scroll bars
// match in 8-bit and 32-bit windows. Sizes follow the plain font.

#include "GraphicsDefs.h"
#include "Rect.h"

class YView;

enum color_which : int32 {
    Y_PANEL_BACKGROUND_COLOR = 1,
    Y_MENU_BACKGROUND_COLOR = 2,
    Y_WINDOW_TAB_COLOR = 3,
    Y_KEYBOARD_NAVIGATION_COLOR = 4,
    Y_DESKTOP_COLOR = 5,
    Y_MENU_SELECTION_BACKGROUND_COLOR = 6,
    Y_MENU_ITEM_TEXT_COLOR = 7,
    Y_MENU_SELECTED_ITEM_TEXT_COLOR = 8,
    Y_PANEL_TEXT_COLOR = 10,
    Y_DOCUMENT_BACKGROUND_COLOR = 11,
    Y_DOCUMENT_TEXT_COLOR = 12,
    Y_CONTROL_BACKGROUND_COLOR = 13,
    Y_CONTROL_TEXT_COLOR = 14,
    Y_CONTROL_BORDER_COLOR = 15,
    Y_CONTROL_HIGHLIGHT_COLOR = 16,
    Y_CONTROL_MARK_COLOR = 17,
    Y_LIST_BACKGROUND_COLOR = 18,
    Y_LIST_SELECTED_BACKGROUND_COLOR = 19,
    Y_LIST_ITEM_TEXT_COLOR = 20,
    Y_LIST_SELECTED_ITEM_TEXT_COLOR = 21,
    Y_SHADOW_COLOR = 22,
    Y_SHINE_COLOR = 23,
    Y_DISABLED_TEXT_COLOR = 24,
};

rgb_color ui_color(color_which which);
rgb_color keyboard_navigation_color();

// Tints: below 1 lighter, above 1 darker (Y_DARKEN_1_TINT ...).
inline constexpr float Y_LIGHTEN_MAX_TINT = 0.0f;
inline constexpr float Y_LIGHTEN_2_TINT = 0.385f;
inline constexpr float Y_LIGHTEN_1_TINT = 0.590f;
inline constexpr float Y_NO_TINT = 1.0f;
inline constexpr float Y_DARKEN_1_TINT = 1.147f;
inline constexpr float Y_DARKEN_2_TINT = 1.295f;
inline constexpr float Y_DARKEN_3_TINT = 1.407f;
inline constexpr float Y_DARKEN_4_TINT = 1.555f;
inline constexpr float Y_DARKEN_MAX_TINT = 2.0f;
inline constexpr float Y_DISABLED_LABEL_TINT = Y_DARKEN_3_TINT;
inline constexpr float Y_HIGHLIGHT_BACKGROUND_TINT = Y_DARKEN_2_TINT;
inline constexpr float Y_DISABLED_MARK_TINT = Y_LIGHTEN_2_TINT;
rgb_color tint_color(rgb_color color, float tint);

// Shared drawing of the kit's controls (used by the kit's own classes; a
// program may use it to draw in the same look).
namespace yeb::look {

// The plain font's line: ascent + descent + leading, rounded up.
float LineHeight();
// Ascent of the plain font, rounded up (the baseline below a top edge).
float Ascent();

// A raised (or, pressed, a sunken) bevel filling `rect` with `base`.
void DrawBevel(YView* view, YRect rect, rgb_color base, bool pressed, bool enabled);
// The 1-pixel sunken frame of a field (text, list, check box): dark top
// and left, light bottom and right; `rect` is shrunk inside it.
void DrawSunkenFrame(YView* view, YRect* rect, bool enabled);
// The frame of keyboard focus around `rect`.
void DrawFocusFrame(YView* view, YRect rect);
// A line under a label at the baseline, the mark of keyboard focus on a
// control whose label is its face.
void DrawFocusLine(YView* view, float left, float right, float baseline);
// A label in the control text colour (or dimmed) at `where` (baseline).
void DrawLabel(YView* view, const char* label, YPoint where, bool enabled,
    rgb_color background);
// The small check mark of a check box inside `rect`.
void DrawCheckMark(YView* view, YRect rect, bool enabled);

// A check box and a radio button are a mark (box or circle) and a label.
// The square of the mark: at the left of `bounds`, centred from top to
// bottom, sized by the plain font.
YRect MarkRect(YRect bounds);
// The inside of a mark: darker while pressed, the document colour when
// enabled, else `background`.
rgb_color MarkFillColor(rgb_color background, bool pressed, bool enabled);
// The outline of a mark.
rgb_color MarkBorderColor(rgb_color background, bool enabled);
// The label right of `mark` on `background`, with the focus line under it
// when `focused`; nothing without a label.
void DrawMarkLabel(YView* view, const char* label, YRect mark, bool enabled, bool focused,
    rgb_color background);
// The preferred size of a mark and its label.
void GetMarkPreferredSize(YView* view, const char* label, float* width, float* height);

}   // namespace yeb::look
