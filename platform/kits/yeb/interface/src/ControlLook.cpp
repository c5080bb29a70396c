/*
 * Supplies the fixed interface colours, the tinting rule and the drawing pieces that controls
 * share: bevels, sunken frames, focus marks, labels and check marks. The drawing helpers work
 * between PushState and PopState, so the caller's colours, mode and pen survive them. Heights come
 * from yeb_plain_font. For controls with a box and a label, MarkRect places the box, DrawMarkLabel
 * starts from its right edge and GetMarkPreferredSize adds up the same margins, so the three must
 * change together.
 */
#include "ControlLook.h"

#include "Font.h"
#include "View.h"

#include <algorithm>
#include <cmath>

// Greys are multiples of 8 and the accents are palette colours, so that an
// 8-bit window shows the same pixels as a 32-bit one.
rgb_color ui_color(color_which which)
{
    switch (which) {
        case Y_PANEL_BACKGROUND_COLOR:
        case Y_CONTROL_BACKGROUND_COLOR:
        case Y_MENU_BACKGROUND_COLOR:
            return make_color(216, 216, 216);
        case Y_WINDOW_TAB_COLOR:
            return make_color(255, 204, 0);
        case Y_KEYBOARD_NAVIGATION_COLOR:
            return make_color(0, 0, 230);
        case Y_DESKTOP_COLOR:
            return make_color(51, 102, 153);
        case Y_MENU_SELECTION_BACKGROUND_COLOR:
            return make_color(152, 152, 152);
        case Y_MENU_ITEM_TEXT_COLOR:
        case Y_MENU_SELECTED_ITEM_TEXT_COLOR:
        case Y_PANEL_TEXT_COLOR:
        case Y_DOCUMENT_TEXT_COLOR:
        case Y_CONTROL_TEXT_COLOR:
        case Y_LIST_ITEM_TEXT_COLOR:
        case Y_LIST_SELECTED_ITEM_TEXT_COLOR:
            return make_color(0, 0, 0);
        case Y_DOCUMENT_BACKGROUND_COLOR:
        case Y_LIST_BACKGROUND_COLOR:
        case Y_SHINE_COLOR:
            return make_color(255, 255, 255);
        case Y_CONTROL_BORDER_COLOR:
            return make_color(96, 96, 96);
        case Y_CONTROL_HIGHLIGHT_COLOR:
            return make_color(102, 153, 255);
        case Y_CONTROL_MARK_COLOR:
            return make_color(0, 0, 0);
        case Y_LIST_SELECTED_BACKGROUND_COLOR:
            return make_color(184, 184, 184);
        case Y_SHADOW_COLOR:
            return make_color(0, 0, 0);
        case Y_DISABLED_TEXT_COLOR:
            return make_color(136, 136, 136);
    }
    // Reached by a colour number the switch does not list, which gets the panel grey.
    return make_color(216, 216, 216);
}

rgb_color keyboard_navigation_color()
{
    return ui_color(Y_KEYBOARD_NAVIGATION_COLOR);
}

// A tint of 1 changes nothing, 0 gives white and 2 gives black; beyond that range the clamp holds.
// A channel of 216 becomes 236 at 0.5 (216 + 39 * 0.5, rounded) and 108 at 1.5. Alpha is kept as
// it is.
rgb_color tint_color(rgb_color color, float tint)
{
    auto channel = [tint](uint8 value) -> uint8 {
        float result;
        if (tint <= 1)
            result = value + (255 - value) * (1 - tint);   // towards white
        else
            result = value * (2 - tint);                   // towards black
        return static_cast<uint8>(std::clamp(std::lround(result), 0L, 255L));
    };
    return make_color(channel(color.red), channel(color.green), channel(color.blue), color.alpha);
}

namespace yeb::look {

namespace {

// Rounds a grey or colour to the kit's steps (multiples of 8 for greys) so
// tints of the panel colour stay palette colours.
rgb_color Step(rgb_color color)
{
    // Greys go to the nearest multiple of 8: 235 becomes 232 and 236 becomes 240. The cap keeps
    // 252 and above from reaching 256, which would not fit a uint8; 255 alone stays pure white.
    // Colours whose channels differ pass through unchanged.
    if (color.red == color.green && color.green == color.blue) {
        uint8 v = static_cast<uint8>(std::min(248, (color.red + 4) / 8 * 8));
        if (color.red == 255)
            v = 255;
        return make_color(v, v, v, color.alpha);
    }
    return color;
}

}   // namespace

float LineHeight()
{
    font_height height;
    yeb_plain_font->GetHeight(&height);
    return std::ceil(height.ascent + height.descent + height.leading);
}

float Ascent()
{
    font_height height;
    yeb_plain_font->GetHeight(&height);
    return std::ceil(height.ascent);
}

// Pressing swaps the lighting: the top and left edges go dark and the bottom and right ones light,
// with a darker face, so the same shape seems pushed in.
void DrawBevel(YView* view, YRect rect, rgb_color base, bool pressed, bool enabled)
{
    rgb_color light = Step(tint_color(base, pressed ? Y_DARKEN_2_TINT : Y_LIGHTEN_MAX_TINT));
    rgb_color dark = Step(tint_color(base, pressed ? Y_LIGHTEN_2_TINT : Y_DARKEN_2_TINT));
    rgb_color face = Step(pressed ? tint_color(base, Y_DARKEN_1_TINT) : base);
    rgb_color border = enabled ? ui_color(Y_CONTROL_BORDER_COLOR) : Step(tint_color(base, Y_DARKEN_2_TINT));
    // Replaces both edge colours with weaker tints whatever pressed says; only the face still
    // follows it.
    if (!enabled) {
        light = Step(tint_color(base, Y_LIGHTEN_1_TINT));
        dark = Step(tint_color(base, Y_DARKEN_1_TINT));
    }
    view->PushState();
    view->SetDrawingMode(Y_OP_COPY);
    view->SetHighColor(border);
    view->StrokeRect(rect);
    rect.InsetBy(1, 1);
    view->SetHighColor(face);
    view->FillRect(rect);
    view->BeginLineArray(4);
    view->AddLine(rect.LeftBottom(), rect.LeftTop(), light);
    view->AddLine(rect.LeftTop(), rect.RightTop(), light);
    // The dark lines start one pixel in, so the top right and bottom left corners keep the light
    // colour.
    view->AddLine(YPoint(rect.right, rect.top + 1), rect.RightBottom(), dark);
    view->AddLine(rect.RightBottom(), YPoint(rect.left + 1, rect.bottom), dark);
    view->EndLineArray();
    view->PopState();
}

// Besides drawing, this moves the caller's rectangle in by one pixel on each side, ready for the
// content to be filled in. Nested frames can be drawn by calling it again with the same rectangle.
void DrawSunkenFrame(YView* view, YRect* rect, bool enabled)
{
    rgb_color base = ui_color(Y_PANEL_BACKGROUND_COLOR);
    rgb_color dark = enabled ? ui_color(Y_CONTROL_BORDER_COLOR) : Step(tint_color(base, Y_DARKEN_1_TINT));
    rgb_color light = ui_color(Y_SHINE_COLOR);
    view->PushState();
    view->SetDrawingMode(Y_OP_COPY);
    view->BeginLineArray(4);
    view->AddLine(rect->LeftBottom(), rect->LeftTop(), dark);
    view->AddLine(rect->LeftTop(), rect->RightTop(), dark);
    view->AddLine(YPoint(rect->right, rect->top + 1), rect->RightBottom(), light);
    view->AddLine(rect->RightBottom(), YPoint(rect->left + 1, rect->bottom), light);
    view->EndLineArray();
    view->PopState();
    rect->InsetBy(1, 1);
}

void DrawFocusFrame(YView* view, YRect rect)
{
    view->PushState();
    view->SetDrawingMode(Y_OP_COPY);
    view->SetHighColor(keyboard_navigation_color());
    view->StrokeRect(rect);
    view->PopState();
}

void DrawFocusLine(YView* view, float left, float right, float baseline)
{
    view->PushState();
    view->SetDrawingMode(Y_OP_COPY);
    view->SetHighColor(keyboard_navigation_color());
    // Two pixels below the baseline, so the line stays clear of the bottoms of most letters.
    view->StrokeLine(YPoint(left, baseline + 2), YPoint(right, baseline + 2));
    view->PopState();
}

void DrawLabel(YView* view, const char* label, YPoint where, bool enabled, rgb_color background)
{
    if (label == nullptr || *label == '\0')
        return;
    view->PushState();
    view->SetDrawingMode(Y_OP_OVER);
    view->SetLowColor(background);
    view->SetHighColor(enabled ? ui_color(Y_CONTROL_TEXT_COLOR) : ui_color(Y_DISABLED_TEXT_COLOR));
    view->DrawString(label, where);
    view->PopState();
}

void DrawCheckMark(YView* view, YRect rect, bool enabled)
{
    // A tick two pixels thick: a short leg down to the valley a third of
    // the way across, a long one up to the right edge, both at 45 degrees.
    view->PushState();
    view->SetDrawingMode(Y_OP_COPY);
    view->SetHighColor(enabled ? ui_color(Y_CONTROL_MARK_COLOR) : ui_color(Y_DISABLED_TEXT_COLOR));
    view->SetPenSize(1);
    float left = std::floor(rect.left), right = std::floor(rect.right);
    float top = std::floor(rect.top), bottom = std::floor(rect.bottom);
    // For a rectangle from 0 to 11 both ways the valley is at x = 4, the short leg runs from (0,
    // 7) to (4, 11) and the long one from there to (11, 4).
    float valley = left + std::floor((right - left + 1) / 3);
    // The limit of top + 1 leaves room for the second pass, which draws the tick again one pixel
    // higher. In a low rectangle it shortens the legs; their x positions are worked out from the
    // limited heights, so they stay at 45 degrees.
    float start = std::max(top + 1, bottom - (valley - left));
    float end = std::max(top + 1, bottom - (right - valley));
    for (float up = 0; up <= 1; up++) {
        view->StrokeLine(YPoint(valley - (bottom - start), start - up), YPoint(valley, bottom - up));
        view->StrokeLine(YPoint(valley, bottom - up), YPoint(valley + (bottom - end), end - up));
    }
    view->PopState();
}

// A square of the font's ascent plus 2, centred in the height. With an ascent of 10 and bounds
// from 0 to 19 it is 12 pixels wide, from (1, 4) to (12, 15), both ends included.
YRect MarkRect(YRect bounds)
{
    float size = Ascent() + 2;
    float top = std::floor(bounds.top + (bounds.Height() + 1 - size) / 2);
    return YRect(bounds.left + 1, top, bounds.left + size, top + size - 1);
}

rgb_color MarkFillColor(rgb_color background, bool pressed, bool enabled)
{
    // Pressed is tested first, so it decides the fill even when the control is disabled.
    if (pressed)
        return tint_color(ui_color(Y_CONTROL_BACKGROUND_COLOR), Y_DARKEN_1_TINT);
    return enabled ? ui_color(Y_DOCUMENT_BACKGROUND_COLOR) : background;
}

rgb_color MarkBorderColor(rgb_color background, bool enabled)
{
    return enabled ? ui_color(Y_CONTROL_BORDER_COLOR) : tint_color(background, Y_DARKEN_2_TINT);
}

void DrawMarkLabel(YView* view, const char* label, YRect mark, bool enabled, bool focused,
    rgb_color background)
{
    if (label == nullptr)
        return;
    font_height height;
    view->GetFontHeight(&height);
    float x = mark.right + 6;
    // Centres the text on the box using the view's own font, while the box is sized from the plain
    // font. A box from 4 to 15 with ascent 10 and descent 2 puts the baseline at 14.
    float baseline = std::floor(mark.top + (mark.Height() + 1 + height.ascent - height.descent) / 2);
    DrawLabel(view, label, YPoint(x, baseline), enabled, background);
    if (focused)
        DrawFocusLine(view, x, x + view->StringWidth(label) - 1, baseline);
}

void GetMarkPreferredSize(YView* view, const char* label, float* width, float* height)
{
    float box = Ascent() + 2;
    // One pixel before the box, 6 between box and label as in DrawMarkLabel, and 2 at the end.
    // Without a label the gap still counts.
    if (width != nullptr)
        *width = 1 + box + 6 + (label != nullptr ? std::ceil(view->StringWidth(label)) : 0) + 2;
    if (height != nullptr)
        *height = std::max(LineHeight(), box) + 3;
}

}   // namespace yeb::look
