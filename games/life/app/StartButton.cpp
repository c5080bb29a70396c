/*
 * Sends a click on the button to the button's own MessageReceived, which hands the message to the
 * node.
 */
#include "StartButton.h"

#include "LifeDefs.h"

#include "Font.h"
#include "Window.h"
#include "YMessage.h"

namespace C {

B::B(const RNode& node)
    : YButton(YRect(0, 0, kLifeStartWidth, kLifeStartHeight), "C::B", kLifeStartLabel, new YMessage(kLifeGo),
          Y_FOLLOW_LEFT | Y_FOLLOW_TOP, Y_WILL_DRAW | Y_NAVIGABLE),
      RNode(node)
{
    MoveTo(kLifeStartPosition);
    SetFont(yeb_bold_font);
}

void B::AttachedToWindow()
{
    YButton::AttachedToWindow();
    // Follows the base call, which aims a control without a target at its window.
    SetTarget(this);
}

void B::MessageReceived(YMessage* message)
{
    if (message->what == kLifeGo) {
        // Detached because the looper would otherwise delete it after dispatch.
        RNode::PostMessage(Looper()->DetachCurrentMessage());
        return;
    }
    YButton::MessageReceived(message);
}

}   // namespace C
