/*
 * Draws a button from four state pictures of one bitmap and follows a mouse press until release.
 * The constructor fills the source rectangles and Draw picks one of them by state. Track polls the
 * mouse in the caller's thread, redraws through SetState on each change and leaves a release
 * inside to MouseUp.
 */
#include "PictButton.h"

#include <View.h>
#include <ground/Kernel.h>

#include "YebPlatform.h"

PictButton::PictButton(int32 picture)
{
    for (int32 state = 0; state < 4; state++)
        fStrip = gYebPlatform ? gYebPlatform->GetButtonBitmap(picture, state, &fSources[state]) : nullptr;
    // With no platform Draw does nothing, yet the rectangles are still filled, so that fRect gets
    // its size.
    if (!gYebPlatform)
        for (int32 state = 0; state < 4; state++)
            ButtonRect(picture, state, &fSources[state]);
    fRect = fSources[0];
    fRect.OffsetTo(0, 0);
}

bool PictButton::StateChanged(YView*, bool)
{
    return false;
}

void PictButton::Draw(YView* view)
{
    if (!fStrip)
        return;
    view->DrawBitmap(fStrip, fSources[fEnabled ? fState : kDisabled], fRect);
}

void PictButton::SetState(YView* view, int32 state)
{
    if (state == fState)
        return;
    fState = state;
    Draw(view);
}

bool PictButton::MouseUp(YView* view, YPoint where)
{
    if (fState == kDisabled || !fEnabled)
        return false;
    SetState(view, fRect.Contains(where) ? kHighlighted : kNormal);
    return fState == kHighlighted;
}

bool PictButton::Track(YView* view, YPoint where)
{
    if (!fRect.Contains(where) || fState == kDisabled || !fEnabled)
        return false;
    bool stop = false;
    uint32 buttons = 0;
    YPoint point = where;
    int32 state = kPressed;
    SetState(view, kPressed);
    stop = StateChanged(view, true);
    view->GetMouse(&point, &buttons);
    while (buttons && !stop) {
        int32 now = fRect.Contains(point) ? kPressed : kNormal;
        if (now != state) {
            state = now;
            SetState(view, now);
            stop = StateChanged(view, now == kPressed);
        }
        if (stop)
            break;
        snooze(100000);
        view->GetMouse(&point, &buttons);
    }
    // Where the buttons came up decides.
    state = fRect.Contains(point) ? kPressed : kNormal;
    // Once StateChanged has asked to stop, even a release inside is no click and the button goes
    // back to normal.
    if (state == kPressed && !stop)
        return MouseUp(view, point);
    SetState(view, kNormal);
    return false;
}
