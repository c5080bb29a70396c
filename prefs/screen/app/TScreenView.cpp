/*
 * Draws the display's state: a small monitor in the desktop colour, the resolution, colours and
 * refresh fields, and below them the palette at 8 bits or the colour ramps otherwise. The state is
 * read from the screen again on drawing rather than kept in the view, so a redraw is enough to
 * show a change. Draw() runs the parts in a fixed order, and DrawMonitor() and DrawRefreshRate()
 * can also repaint their own part alone. Borders, fills and markers share fixed pixel positions,
 * partly as constants and partly as literals, so moving one means moving its neighbours.
 */
#include "TScreenView.h"

#include "ScreenSpaces.h"
#include "TScreenWindow.h"
#include "TSliderView.h"

#include "Font.h"

#include "YMessage.h"
#include <algorithm>
#include <cmath>
#include <cstdio>

using namespace screen;

namespace {

const rgb_color kBackground = {216, 216, 216, 255};
const rgb_color kWhite = {255, 255, 255, 255};
const rgb_color kBlack = {0, 0, 0, 255};
const rgb_color kGrey = {136, 136, 136, 255};
const YRect kMonitorArea(10, 10, 140, 130);
const YRect kColorArea(10, 141, 300, 215);
// 288 columns by 72 rows, edges included: four ramps of 18 rows each, or 32 by 8 palette cells at
// a pitch of 9.
const YRect kRampArea(12, 143, 299, 214);
const YRect kResolutionBox(220, 12, 301, 28);
const YRect kColorsBox(220, 48, 301, 64);
const YRect kRefreshBox(236, 84, 301, 100);

const char* const kDepthLabels[3] = {"8-Bits/Pixel", "16-Bits/Pixel", "32-Bits/Pixel"};

// The pens and boxes were placed for a narrower bold font than the host's:
// the texts are drawn at the largest size up to 12 points at which the
// labels end before their boxes and the values stay inside them.
const float kTextSize = 12;
const float kLabelLeft = 156;
const float kLabelGap = 3;
const float kResolutionPen = 226;
const float kRefreshPen = 236;

// Tries 12, 11.5 and so on down to 6.5 and returns the first size at which all the texts fit. The
// fallback of 6 is returned unmeasured, so a text may still be too wide there.
float FittingSize(std::initializer_list<const char*> texts, float width)
{
    YFont font(yeb_bold_font);
    for (float size = kTextSize; size > 6; size -= 0.5f) {
        font.SetSize(size);
        bool fits = true;
        for (const char* text : texts)
            fits = fits && font.StringWidth(text) <= width;
        if (fits)
            return size;
    }
    return 6;
}

float LabelSize()
{
    // Measured once and then kept. The room is 220 - 3 - 156 = 61 pixels for the first two labels
    // and 77 for the third; the smaller size serves all three so that they match.
    static const float size = std::min(
        FittingSize({"Resolution:", "Colors:"}, kResolutionBox.left - kLabelGap - kLabelLeft),
        FittingSize({"Refresh Rate:"}, kRefreshBox.left - kLabelGap - kLabelLeft));
    return size;
}

// Sized for the widest texts each field can show.
float ValueSize()
{
    static const float size = std::min(
        FittingSize({"1600 x 1200", "16-Bits/Pixel", "32-Bits/Pixel"}, kResolutionBox.right - 2 - kResolutionPen),
        FittingSize({" 100.0 Hz"}, kRefreshBox.right - 2 - kRefreshPen));
    return size;
}

}   // namespace

TScreenView::TScreenView(YRect frame, const char* name, TScreenWindow* owner)
    : YView(frame, name, Y_FOLLOW_ALL_SIDES, Y_WILL_DRAW | Y_FULL_UPDATE_ON_RESIZE | Y_FRAME_EVENTS | Y_PULSE_NEEDED),
      fOwner(owner)
{
}

TScreenView::~TScreenView() = default;

void TScreenView::AttachedToWindow()
{
    SetViewColor(kBackground);
    SetLowColor(kBackground);
    SetFont(yeb_bold_font);
    SetFontSize(12);
    MakeFocus(true);
}

screen_desc TScreenView::Description()
{
    // Zeroed first: if the call fills nothing in, no space counts as supported and the refresh
    // range is 0, which leaves the slider alone.
    screen_desc desc = {};
    YScreen(Y_MAIN_SCREEN_ID).private_screen()->get_screen_desc(&desc);
    return desc;
}

void TScreenView::DrawFieldBox(YRect box)
{
    float l = box.left, t = box.top, r = box.right, b = box.bottom;
    BeginLineArray(6);
    // The light lines stop short of the bottom and right edges, so the dark lines own those
    // corners and the box looks raised.
    AddLine(YPoint(l, t), YPoint(l, b - 2), kWhite);
    AddLine(YPoint(l, t), YPoint(r - 1, t), kWhite);
    AddLine(YPoint(l, b - 1), YPoint(l, b - 1), make_color(208, 208, 208));
    AddLine(YPoint(l + 1, b - 1), YPoint(r - 1, b - 1), make_color(184, 184, 184));
    AddLine(YPoint(l, b), YPoint(r, b), make_color(128, 128, 128));
    AddLine(YPoint(r, t), YPoint(r, b), make_color(128, 128, 128));
    EndLineArray();
}

void TScreenView::Draw(YRect update)
{
    YRect bounds = Bounds();
    BeginLineArray(4);
    AddLine(bounds.LeftTop(), bounds.LeftBottom(), kWhite);
    AddLine(bounds.LeftTop(), bounds.RightTop(), kWhite);
    AddLine(bounds.RightTop(), bounds.RightBottom(), kGrey);
    AddLine(bounds.LeftBottom(), bounds.RightBottom(), kGrey);
    EndLineArray();

    if (update.Intersects(kMonitorArea)) {
        SetHighColor(kGrey);
        StrokeRect(YRect(10, 10, 139, 129));
        SetHighColor(kWhite);
        // One pixel right and down of the grey frame and drawn over it, which gives an etched
        // edge.
        StrokeRect(YRect(11, 11, 140, 130));
        DrawMonitor(true);
    }

    YScreen screen(Y_MAIN_SCREEN_ID);
    YRect frame = screen.Frame();
    SetFont(yeb_bold_font);
    SetFontSize(LabelSize());
    SetDrawingMode(Y_OP_OVER);
    DrawFieldBox(kResolutionBox);
    DrawFieldBox(kColorsBox);
    DrawFieldBox(kRefreshBox);
    SetHighColor(kBlack);
    DrawString("Resolution:", YPoint(kLabelLeft, 24));
    DrawString("Colors:", YPoint(kLabelLeft, 60));
    DrawString("Refresh Rate:", YPoint(kLabelLeft, 96));
    SetFontSize(ValueSize());
    char text[64];
    // The frame's edges are inclusive, hence the + 1: a right edge of 639 is a width of 640.
    snprintf(text, sizeof(text), "%d x %d", int(frame.right - frame.left + 1), int(frame.bottom - frame.top + 1));
    DrawString(text, YPoint(kResolutionPen, 24));
    DepthClass depth = DepthClassOf(screen.ColorSpace());
    if (depth != DepthClass::kNone)
        DrawString(kDepthLabels[DepthColumn(depth)], YPoint(kResolutionPen, 60));
    // Rate 0 stands for the display's present rate; false keeps a mere redraw from moving the
    // slider.
    DrawRefreshRate(0, false);
    SetDrawingMode(Y_OP_COPY);

    if (update.Intersects(kColorArea)) {
        SetHighColor(kGrey);
        StrokeRect(YRect(10, 141, 300, 215));
        SetHighColor(kWhite);
        StrokeRect(YRect(11, 142, 301, 216));
        StrokeRect(YRect(11, 142, 300, 215));
        if (depth == DepthClass::k8) {
            DrawPalette();
        } else {
            SetHighColor(kGrey);
            StrokeRect(YRect(11, 142, 299, 214));
            DrawColorRamps(kRampArea, update, 0xf);
        }
    }
}

void TScreenView::DrawPalette()
{
    YScreen screen(Y_MAIN_SCREEN_ID);
    // 33 vertical and 9 horizontal lines; the count must cover every AddLine() up to
    // EndLineArray().
    BeginLineArray(42);
    for (int i = 0; i <= 32; i++)
        AddLine(YPoint(11 + 9 * i, 214), YPoint(11 + 9 * i, 142), kGrey);
    for (int j = 0; j <= 8; j++)
        AddLine(YPoint(299, 142 + 9 * j), YPoint(11, 142 + 9 * j), kGrey);
    EndLineArray();
    YRegion clipping;
    GetClippingRegion(&clipping);
    for (int n = 0; n < 256; n++) {
        int q = n % 32, p = n / 32;
        // The fill leaves the grid lines free. Colour 37 is column 5, row 1, so its cell is (57,
        // 152, 64, 159).
        YRect cell(12 + 9 * q, 143 + 9 * p, 19 + 9 * q, 150 + 9 * p);
        if (!clipping.Intersects(cell))
            continue;
        SetHighColor(screen.ColorForIndex(uint8(n)));
        FillRect(cell);
    }
    // The desktop colour is matched to a palette index, and that cell's white frame is drawn on
    // the grid lines, so it has to come after the grid.
    int index = screen.IndexForColor(screen.DesktopColor());
    int q = index % 32, p = index / 32;
    SetHighColor(kWhite);
    StrokeRect(YRect(11 + 9 * q, 142 + 9 * p, 20 + 9 * q, 151 + 9 * p));
}

// Each of the low four bits of ramps selects one band, from the top: grey, red, green, blue.
void TScreenView::DrawColorRamps(YRect bounds, YRect update, uint32 ramps)
{
    SetHighColor(kGrey);
    StrokeLine(YPoint(bounds.left - 2, bounds.top), YPoint(bounds.left - 2, bounds.bottom));
    StrokeLine(YPoint(bounds.left - 1, bounds.top), YPoint(bounds.left - 1, bounds.bottom));
    int32 width = int32(bounds.right - bounds.left + 1);
    // Limits the work to the columns being updated, with one extra on the left. With bounds.left
    // at 12, an update from 100 to 110 gives first 87 and end 99, which are x 99 to 110. An update
    // beside the ramps leaves end <= first and draws no columns.
    int32 first = std::max<int32>(0, int32(update.left - bounds.left - 1));
    int32 end = std::min<int32>(int32(update.right - bounds.left + 1), width);
    if (end > first) {
        BeginLineArray(4 * (end - first) + 4);
        for (int32 i = first; i < end; i++) {
            uint8 v = RampValue(i, width);
            float x = bounds.left + i;
            if (ramps & 1)
                AddLine(YPoint(x, bounds.top), YPoint(x, bounds.top + 17), make_color(v, v, v));
            if (ramps & 2)
                AddLine(YPoint(x, bounds.top + 18), YPoint(x, bounds.top + 35), make_color(v, 0, 0));
            if (ramps & 4)
                AddLine(YPoint(x, bounds.top + 36), YPoint(x, bounds.top + 53), make_color(0, v, 0));
            if (ramps & 8)
                AddLine(YPoint(x, bounds.top + 54), YPoint(x, bounds.top + 71), make_color(0, 0, v));
        }
        EndLineArray();
    }
    rgb_color desktop = YScreen(Y_MAIN_SCREEN_ID).DesktopColor();
    const uint8 components[3] = {desktop.red, desktop.green, desktop.blue};
    // Six rows below the tops of the red, green and blue bands (18, 36 and 54); the grey band has
    // no marker.
    const float rows[3] = {24, 42, 60};
    SetHighColor(kWhite);
    SetPenSize(2);
    for (int k = 0; k < 3; k++) {
        // Centres a circle 4 pixels wide on the component's column. In the 288-column area at left
        // 12, a component of 0 puts its left edge at 10 and 255 puts it at 295.
        float x = std::trunc((bounds.right - bounds.left) / 256.0f * components[k] - 2 + bounds.left);
        float y = bounds.top + rows[k];
        StrokeEllipse(YRect(x, y, x + 4, y + 4));
    }
    SetPenSize(1);
}

void TScreenView::DrawMonitor(bool full)
{
    YScreen screen(Y_MAIN_SCREEN_ID);
    YRect p = MonitorPicture(screen.Frame());
    if (full) {
        SetHighColor(160, 160, 160);
        FillRect(p.InsetByCopy(-3, -3));
    }
    SetHighColor(screen.DesktopColor());
    // Inset by one so that a call with full false recolours the picture without touching the black
    // outline around it.
    FillRect(p.InsetByCopy(1, 1));
    if (!full)
        return;
    SetHighColor(228, 0, 0);
    StrokeLine(YPoint(p.left, p.bottom + 2), YPoint(p.left + 1, p.bottom + 2));
    YRect o = p.InsetByCopy(-4, -4);
    BeginLineArray(12);
    // The casing's sides stop two pixels short of the corners, and the four single points after
    // them sit diagonally between, which rounds the corners.
    AddLine(YPoint(o.left + 2, o.top), YPoint(o.right - 2, o.top), kBlack);
    AddLine(YPoint(o.left + 2, o.bottom), YPoint(o.right - 2, o.bottom), kBlack);
    AddLine(YPoint(o.left, o.top + 2), YPoint(o.left, o.bottom - 2), kBlack);
    AddLine(YPoint(o.right, o.top + 2), YPoint(o.right, o.bottom - 2), kBlack);
    AddLine(YPoint(o.left + 1, o.top + 1), YPoint(o.left + 1, o.top + 1), kBlack);
    AddLine(YPoint(o.right - 1, o.top + 1), YPoint(o.right - 1, o.top + 1), kBlack);
    AddLine(YPoint(o.left + 1, o.bottom - 1), YPoint(o.left + 1, o.bottom - 1), kBlack);
    AddLine(YPoint(o.right - 1, o.bottom - 1), YPoint(o.right - 1, o.bottom - 1), kBlack);
    AddLine(YPoint(p.left + 1, p.top), YPoint(p.right - 1, p.top), kBlack);
    AddLine(YPoint(p.left + 1, p.bottom), YPoint(p.right - 1, p.bottom), kBlack);
    AddLine(YPoint(p.left, p.top + 1), YPoint(p.left, p.bottom - 1), kBlack);
    AddLine(YPoint(p.right, p.top + 1), YPoint(p.right, p.bottom - 1), kBlack);
    EndLineArray();
}

void TScreenView::DrawRefreshRate(float rate, bool moveSlider)
{
    screen_desc desc = Description();
    float shown = rate == 0 ? desc.refresh : rate;
    SetHighColor(kBackground);
    // Wipes the old value but stays inside the border lines of the refresh box, which are not
    // redrawn here.
    FillRect(YRect(237, 85, 300, 98));
    drawing_mode mode = DrawingMode();
    SetDrawingMode(Y_OP_OVER);
    SetFont(yeb_bold_font);
    SetFontSize(ValueSize());
    SetHighColor(kBlack);
    char text[32];
    snprintf(text, sizeof(text), " %.1f Hz", double(shown));
    DrawString(text, YPoint(kRefreshPen, 96));
    SetDrawingMode(mode);
    float range = desc.max_refresh - desc.min_refresh;
    // The slider takes the rate's place in the display's range: 75 Hz between 60 and 100 gives
    // 0.375. A range of 0 would divide by zero, so it is skipped.
    if (moveSlider && fOwner != nullptr && range > 0)
        fOwner->Slider()->SetValue((shown - desc.min_refresh) / range);
}
