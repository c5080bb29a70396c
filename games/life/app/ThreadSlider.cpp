/*
 * Joins a scroll bar and a number display so that a change of the bar travels through the display
 * to the settings. SB posts the rounded value to the record's node, S receives it there, shows it
 * and passes the same message on.
 */
#include "ThreadSlider.h"

#include "LifeDefs.h"

#include "Font.h"
#include "Window.h"
#include "YMessage.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace Slider {

S::S(YRect frame, const setup& record)
    : YStringView(frame, "Slider::S", ""),
      RNode(record.node)
{
    SetFont(yeb_plain_font);
    SetFontSize(kLifeValueFontSize);
    SetViewColor(kLifePanelColour);
    SetLowColor(kLifePanelColour);
}

void S::AttachedToWindow()
{
    YStringView::AttachedToWindow();
    // As tall as the 21-point digits need in this system's font; the
    // layout's 21 pixels cut their bottom.
    font_height height;
    GetFontHeight(&height);
    // A height of h - 1 covers h pixel rows: ascent plus descent of 24.3 rounds up to 25 and gives
    // 24.
    ResizeTo(Bounds().Width(), std::max(Bounds().Height(), std::ceil(height.ascent + height.descent) - 1));
    // Window() is null until the view is attached, so the node cannot be bound in the constructor.
    RNode::Bind(this, Window(), "Slider::S");
}

void S::MessageReceived(YMessage* message)
{
    // Must not be passed on: the configuration window quits when this code reaches its settings.
    if (message->what == RNODE_END_OF_INPUT)
        return;
    int32 value = 0;
    if (message->FindInt32("", &value) == Y_OK) {
        char text[16];
        snprintf(text, sizeof text, "%d", int(value));
        SetText(text);
    }
    RNode::PostMessage(Looper()->DetachCurrentMessage());
}

SB::SB(YRect frame, const setup& record)
    : YScrollBar(frame, "Slider::SB", nullptr, float(record.minimum), float(record.maximum), Y_HORIZONTAL),
      setup(record)
{
    Connect(record.node);
}

void SB::AttachedToWindow()
{
    YScrollBar::AttachedToWindow();
    // A changed value ends in ValueChanged, which posts it; this is how the first count reaches
    // the display, whose text starts out empty.
    SetValue(float(value));
}

void SB::ValueChanged(float newValue)
{
    YScrollBar::ValueChanged(newValue);
    YMessage* message = new YMessage(code);
    // The bar works in floats while the settings take whole counts, so 3.6 goes out as 4.
    message->AddInt32("", int32(std::lround(newValue)));
    RNode::PostMessage(message);
}

Obj::Obj(const setup& record)
    : YBox(YRect(record.position.x, record.position.y, record.position.x + kLifeThreadsBoxWidth,
               record.position.y + kLifeThreadsBoxHeight),
          "Slider::Obj")
{
    SetLabel(record.label);
    SetViewColor(kLifePanelColour);
    SetLowColor(kLifePanelColour);
    // The display is added before the bar, so it is attached and bound by the time the bar posts
    // its first value.
    AddChild(new S(YRect(kLifeValuePosition.x, kLifeValuePosition.y, kLifeValuePosition.x + kLifeValueWidth,
                       kLifeValuePosition.y + kLifeValueHeight),
        record));
    AddChild(new SB(YRect(kLifeSliderPosition.x, kLifeSliderPosition.y, kLifeSliderPosition.x + kLifeSliderWidth,
                        kLifeSliderPosition.y + kLifeSliderHeight),
        record));
}

}   // namespace Slider
