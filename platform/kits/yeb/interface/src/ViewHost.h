#pragma once
// What a view tree stands on: a window's back buffer or a bitmap that
// accepts views. The host owns the pixels, gathers what was invalidated and
// what was drawn, and knows where its pixels sit on the screen.

#include "DrawingContext.h"
#include "Point.h"
#include "Rect.h"
#include "Region.h"

#include <ground/Types.h>

class YBitmap;
class YView;

namespace yeb::display {

class ViewHost {
public:
    virtual ~ViewHost() = default;
    virtual YBitmap* HostBitmap() = 0;
    // Screen position of the host's pixel (0, 0).
    virtual YPoint HostScreenOrigin() const = 0;
    // Bumped whenever geometry or clipping changes, so views know their
    // drawing context must be set up again.
    uint64 Generation() const { return fGeneration; }
    void BumpGeneration() { fGeneration++; }
    // An update region the views are being drawn for, or null.
    const YRegion* CurrentUpdate() const { return fUpdating ? &fUpdate : nullptr; }
    virtual void HostInvalidate(const YRegion& hostRegion) = 0;
    virtual void HostDrew(const YRect& hostRect) = 0;
    virtual void HostFlush(bool sync) = 0;
    // Shows an unscaled copy of `bitmap` (whose pixels are in an area) at
    // the host pixels of `blits` without copying it here: true when the
    // host has handed it on (the display server draws it later), false
    // when the caller must draw it itself.
    virtual bool HostDrawBitmap(const YBitmap*, const std::vector<YDrawingContext::BitmapBlit>&) { return false; }
    // Called before a view draws into the host's pixels within `hostRect`.
    virtual void HostWillDraw(const YRect& hostRect) { (void)hostRect; }
    virtual void HostGetMouse(YPoint* screenWhere, uint32* buttons, bool checkQueue) = 0;
    virtual YView* HostFocus() const = 0;
    virtual void HostSetFocus(YView* view, bool focus) = 0;
    // Gives `focus` (the host's focus view) to the view, or takes it from
    // the view. The old focus is told while it still is the focus, so
    // that it redraws without its focus mark or caret.
    static void MoveFocus(YView*& focus, YView* view, bool focused);
    virtual void HostViewRemoved(YView* view) = 0;
    // Takes a top-level view out of the host (its hooks run).
    virtual bool HostRemoveTop(YView* view) = 0;

protected:
    uint64 fGeneration = 1;
    bool fUpdating = false;
    YRegion fUpdate;
};

}   // namespace yeb::display
