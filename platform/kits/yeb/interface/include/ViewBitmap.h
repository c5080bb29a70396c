#pragma once
// YViewBitmap: a bitmap that accepts views. Its child views draw straight
// into its pixels when their drawing calls run (there is no screen and no
// update cycle: Invalidate does nothing, Draw is called by the owner, and
// Sync and Flush return at once). Lock the bitmap around drawing from
// several threads. The bitmap deletes its views.

#include "Bitmap.h"

#include <memory>
#include <vector>

class YView;

namespace yeb::display {
class BitmapHost;
}

class YViewBitmap : public YBitmap {
public:
    YViewBitmap(YRect bounds, color_space space, bool needsContiguous = false);
    YViewBitmap(YRect bounds, uint32 flags, color_space space,
        int32 bytesPerRow = Y_ANY_BYTES_PER_ROW);
    ~YViewBitmap() override;

    void AddChild(YView* view);
    bool RemoveChild(YView* view);
    int32 CountChildren() const;
    YView* ChildAt(int32 index) const;
    YView* FindView(const char* name) const;
    YView* FindView(YPoint point) const;

private:
    std::unique_ptr<yeb::display::BitmapHost> fHost;
};
