// The view side of YBitmap: the host a bitmap's child views stand on.

#include "Bitmap.h"

#include "View.h"
#include "ViewHost.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace yeb::display {

// Stands in for a window: its origin is fixed at zero, the mouse reads as unpressed at the origin,
// and invalidation and flush requests do nothing. YBitmap creates it with the first child and
// deletes it in DeleteViews.
class BitmapHost : public ViewHost {
public:
    explicit BitmapHost(YBitmap* bitmap) : fBitmap(bitmap) {}
    YBitmap* HostBitmap() override { return fBitmap; }
    YPoint HostScreenOrigin() const override { return Y_ORIGIN; }
    void HostInvalidate(const YRegion&) override {}
    void HostDrew(const YRect&) override {}
    void HostFlush(bool) override {}
    void HostGetMouse(YPoint* where, uint32* buttons, bool) override
    {
        *where = Y_ORIGIN;
        *buttons = 0;
    }
    YView* HostFocus() const override { return fFocus; }
    void HostSetFocus(YView* view, bool focus) override { MoveFocus(fFocus, view, focus); }
    void HostViewRemoved(YView* view) override
    {
        // Forgets a removed view, so fFocus doesn't dangle.
        if (fFocus == view)
            fFocus = nullptr;
    }
    bool HostRemoveTop(YView* view) override { return fBitmap->RemoveChild(view); }

    YBitmap* fBitmap;
    YView* fFocus = nullptr;
    // Top-level views in the order added; the last one counts as frontmost.
    std::vector<YView*> fTop;
};

}   // namespace yeb::display

using yeb::display::BitmapHost;

void YBitmap::DeleteViews()
{
    if (fHost == nullptr)
        return;
    // Iterates over a copy, because RemoveChild erases from fTop.
    for (YView* view : std::vector<YView*>(fHost->fTop)) {
        RemoveChild(view);
        delete view;
    }
    delete fHost;
    fHost = nullptr;
}

void YBitmap::AddChild(YView* view)
{
    // A view that already has a parent or host is refused silently, so no view is attached twice.
    if (view == nullptr || !AcceptsViews() || !IsValid() || view->Parent() != nullptr
        || view->fHost != nullptr)
        return;
    if (fHost == nullptr)
        fHost = new BitmapHost(this);
    // Listed before the hooks run, so a hook that looks at the bitmap's children finds the view.
    fHost->fTop.push_back(view);
    view->Attach(fHost, nullptr);
    fHost->BumpGeneration();
    view->CallAttached();
    view->CallAllAttached();
}

bool YBitmap::RemoveChild(YView* view)
{
    if (fHost == nullptr)
        return false;
    auto& top = fHost->fTop;
    auto it = std::find(top.begin(), top.end(), view);
    if (it == top.end())
        return false;
    // The view is unlisted first, then its detach hooks run, then Detach takes it off the host. It
    // is not deleted: the caller owns it afterwards.
    top.erase(it);
    view->CallDetached();
    view->Detach();
    fHost->BumpGeneration();
    return true;
}

int32 YBitmap::CountChildren() const
{
    return fHost == nullptr ? 0 : static_cast<int32>(fHost->fTop.size());
}

YView* YBitmap::ChildAt(int32 index) const
{
    return index >= 0 && index < CountChildren() ? fHost->fTop[index] : nullptr;
}

YView* YBitmap::FindView(const char* name) const
{
    if (name == nullptr || fHost == nullptr)
        return nullptr;
    // Depth first in the order added: each top view is tested, then its descendants, before the
    // next one.
    for (YView* view : fHost->fTop) {
        if (view->Name() != nullptr && strcmp(view->Name(), name) == 0)
            return view;
        if (YView* found = view->FindView(name))
            return found;
    }
    return nullptr;
}

YView* YBitmap::FindView(YPoint point) const
{
    if (fHost == nullptr)
        return nullptr;
    // Searched from the last added backwards, so of two overlapping views the later one wins. Only
    // top views are considered, not their children.
    for (auto it = fHost->fTop.rbegin(); it != fHost->fTop.rend(); ++it) {
        if (!(*it)->IsHidden(nullptr) && (*it)->Frame().Contains(point))
            return *it;
    }
    return nullptr;
}
