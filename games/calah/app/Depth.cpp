/*
 * Lets the player choose a search depth and shows the choice as a number. Messages on the port
 * open or close the scroll bar; while it is open, a change of value leaves ValueChanged twice, as
 * a number through the port and as text for the string view. The chosen depth outlives a closing,
 * so reopening the bar restores it.
 */
#include "Depth.h"

#include "BoxedString.h"
#include "CalahDefs.h"

#include "Window.h"
#include "YMessage.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

using namespace calah;

namespace {
const YRect kBox(0, 0, 139, 159);
const YRect kNumber(20, 20, 50, 50);
const YRect kBar(70, 20, 83, 149);
const float kNumberSize = 21;
const float kMaxDepth = 50;
}   // namespace

Depth::Str::Str(const RNode& display, YRect frame) : YStringView(frame, "Str", ""), fNode(display)
{
    SetFontSize(kNumberSize);
}

void Depth::Str::AttachedToWindow()
{
    YStringView::AttachedToWindow();
    SetViewColor(kBackground);
    SetLowColor(kBackground);
    fNode.Bind(this, Window(), "Str");
}

void Depth::Str::MessageReceived(YMessage* message)
{
    show_text_of(this, message);
}

Depth::SB::SB(const RNode& port, const RNode& display, YRect frame)
    : YScrollBar(frame, "SB", nullptr, 0, 0, Y_VERTICAL), fPort(port), fDisplay(display)
{
}

void Depth::SB::AttachedToWindow()
{
    YScrollBar::AttachedToWindow();
    fPort.Bind(this, Window(), "SB");
}

void Depth::SB::MessageReceived(YMessage* message)
{
    switch (message->what) {
        case kEnable:
            // Enabled first, then the range, then the value: setting the kept depth runs
            // ValueChanged, which must find the bar enabled to report it, and the old range of 0
            // to 0 would not hold the value.
            fEnabled = true;
            SetRange(0, kMaxDepth);
            SetValue(float(fDepth));
            break;
        case kDisable:
            // Cleared before the range shrinks: that forces the value to 0, and ValueChanged must
            // ignore it or the kept depth would be lost.
            fEnabled = false;
            SetRange(0, 0);
            break;
        default:
            YScrollBar::MessageReceived(message);
            return;
    }
    if (Window() != nullptr)
        Window()->Flush();
}

void Depth::SB::ValueChanged(float value)
{
    YScrollBar::ValueChanged(value);
    if (!fEnabled)
        return;
    // The fraction is dropped, so 7.9 counts as 7 and is shown padded to two characters.
    fDepth = uint32(value);
    auto* change = new YMessage(kDepthNew);
    change->AddInt32(kField, int32(fDepth));
    fPort.PostMessage(change);
    char text[16];
    snprintf(text, sizeof text, "%2u", fDepth);
    auto* shown = new YMessage(kLine);
    shown->AddString(kField, text);
    fDisplay.PostMessage(shown);
}

Depth::Lab::Lab(YPoint where, const char* text) : YStringView(YRect(where, where), "Lab", text) {}

void Depth::Lab::AttachedToWindow()
{
    YStringView::AttachedToWindow();
    SetViewColor(kBackground);
    SetLowColor(kBackground);
    // 10 pixels, or the font's height where that is taller, so that the
    // parentheses and the descender are not cut.
    font_height height;
    GetFontHeight(&height);
    ResizeTo(StringWidth(Text()), std::max(10.0f, std::ceil(height.ascent + height.descent) - 1));
}

Depth::Depth(const RNode& port, YPoint position) : YBox(kBox, "Depth", Y_FOLLOW_LEFT | Y_FOLLOW_TOP)
{
    SetLabel("Search Depth");
    SetViewColor(kBackground);
    SetLowColor(kBackground);
    MoveTo(position);
    RNode display;
    // The node leads back to itself, so what the scroll bar posts on its copy arrives at the
    // string view bound to the other copy.
    display.Connect(display);
    AddChild(new Str(display, kNumber));
    AddChild(new SB(port, display, kBar));
    AddChild(new Lab(YPoint(95, 33), "(easy)"));
    AddChild(new Lab(YPoint(95, 130), "(hard)"));
}

Depth::~Depth() = default;
