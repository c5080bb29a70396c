#pragma once
// For test programs that start a drag from a team of their own, as a
// person does: a view that, once the pointer has moved four pixels or more
// while pressed on it, drags the message its owner makes (once a press).
// Header only; it needs the interface kit alone.

#include "View.h"
#include "YMessage.h"

#include <cmath>
#include <functional>
#include <utility>

namespace verdan_test {

class DragSourceView : public YView {
public:
    // `drag` makes the message to drag; it is given this view. `started`,
    // when given, is called once the drag is under way.
    DragSourceView(YRect frame, const char* name, rgb_color color, std::function<YMessage(YView*)> drag,
        std::function<void()> started = {})
        : YView(frame, name, Y_FOLLOW_NONE, Y_WILL_DRAW), fDrag(std::move(drag)), fStarted(std::move(started))
    {
        SetViewColor(color);
    }
    void MouseDown(YPoint where) override
    {
        fPressed = true;
        fDragging = false;
        fStart = where;
        SetMouseEventMask(Y_POINTER_EVENTS);
    }
    void MouseMoved(YPoint where, uint32, const YMessage*) override
    {
        if (!fPressed || fDragging || (std::fabs(where.x - fStart.x) < 4 && std::fabs(where.y - fStart.y) < 4))
            return;
        fDragging = true;
        YMessage drag = fDrag(this);
        DragMessage(&drag, YRect(where.x - 5, where.y - 5, where.x + 5, where.y + 5));
        if (fStarted)
            fStarted();
    }
    void MouseUp(YPoint) override { fPressed = false; }

private:
    std::function<YMessage(YView*)> fDrag;
    std::function<void()> fStarted;
    bool fPressed = false;
    bool fDragging = false;
    YPoint fStart;
};

}   // namespace verdan_test
