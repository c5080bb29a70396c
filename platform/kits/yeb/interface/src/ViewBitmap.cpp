/*
 * Gives a bitmap a view tree of its own, drawn without a window. BitmapHost is the ViewHost its
 * top-level views are attached to: it offers the bitmap as the place to draw and leaves the
 * screen, flush and invalidation calls empty. YViewBitmap keeps those views in the host's fTop,
 * and a removal asked of the host comes back to RemoveChild through fOwner, so both constructors
 * set fOwner before a view can be added.
 */
#include "ViewBitmap.h"

#include "View.h"
#include "ViewHost.h"

#include <algorithm>
#include <cstring>

namespace yeb::display {

class BitmapHost : public ViewHost {
public:
    explicit BitmapHost(YBitmap* bitmap) : fBitmap(bitmap) {}
    YBitmap* HostBitmap() override { return fBitmap; }
    YPoint HostScreenOrigin() const override { return Y_ORIGIN; }
    void HostInvalidate(const YRegion&) override {}
    void HostDrew(const YRect&) override {}
    void HostFlush(bool) override {}
    // No button is ever reported as held, so a view that polls until the release finishes at once.
    void HostGetMouse(YPoint* where, uint32* buttons, bool) override
    {
        *where = Y_ORIGIN;
        *buttons = 0;
    }
    YView* HostFocus() const override { return fFocus; }
    void HostSetFocus(YView* view, bool focus) override
    {
        if (focus)
            fFocus = view;
        else if (fFocus == view)
            fFocus = nullptr;
    }
    void HostViewRemoved(YView* view) override
    {
        if (fFocus == view)
            fFocus = nullptr;
    }
    bool HostRemoveTop(YView* view) override { return fOwner->RemoveChild(view); }

    YViewBitmap* fOwner = nullptr;
    YBitmap* fBitmap;
    YView* fFocus = nullptr;
    std::vector<YView*> fTop;
};

}   // namespace yeb::display

using yeb::display::BitmapHost;

YViewBitmap::YViewBitmap(YRect bounds, color_space space, bool needsContiguous)
    : YBitmap(bounds, space, true, needsContiguous),
      fHost(std::make_unique<BitmapHost>(this))
{
    fHost->fOwner = this;
}

YViewBitmap::YViewBitmap(YRect bounds, uint32 flags, color_space space, int32 bytesPerRow)
    : YBitmap(bounds, flags | Y_BITMAP_ACCEPTS_VIEWS, space, bytesPerRow),
      fHost(std::make_unique<BitmapHost>(this))
{
    fHost->fOwner = this;
}

YViewBitmap::~YViewBitmap()
{
    // Walks a copy, because RemoveChild erases from fTop and would invalidate the iterators of a
    // loop over it.
    for (YView* view : std::vector<YView*>(fHost->fTop)) {
        RemoveChild(view);
        delete view;
    }
}

void YViewBitmap::AddChild(YView* view)
{
    // A view that already stands somewhere is refused without a word and stays the caller's; an
    // added one is deleted by the destructor unless it is removed first.
    if (view == nullptr || view->Parent() != nullptr || view->fHost != nullptr)
        return;
    fHost->fTop.push_back(view);
    view->Attach(fHost.get(), nullptr);
    fHost->BumpGeneration();
    view->CallAttached();
    view->CallAllAttached();
}

bool YViewBitmap::RemoveChild(YView* view)
{
    auto& top = fHost->fTop;
    auto it = std::find(top.begin(), top.end(), view);
    if (it == top.end())
        return false;
    // Out of the list before the detach hooks run, so a hook that removes the view again just gets
    // false. The view is not deleted here.
    top.erase(it);
    view->CallDetached();
    view->Detach();
    fHost->BumpGeneration();
    return true;
}

int32 YViewBitmap::CountChildren() const
{
    return static_cast<int32>(fHost->fTop.size());
}

YView* YViewBitmap::ChildAt(int32 index) const
{
    return index >= 0 && index < CountChildren() ? fHost->fTop[index] : nullptr;
}

YView* YViewBitmap::FindView(const char* name) const
{
    if (name == nullptr)
        return nullptr;
    for (YView* view : fHost->fTop) {
        if (view->Name() != nullptr && strcmp(view->Name(), name) == 0)
            return view;
        if (YView* found = view->FindView(name))
            return found;
    }
    return nullptr;
}

YView* YViewBitmap::FindView(YPoint point) const
{
    // The last added view is tried first. Children are not searched: the result is a top-level
    // view.
    for (auto it = fHost->fTop.rbegin(); it != fHost->fTop.rend(); ++it) {
        if (!(*it)->IsHidden(nullptr) && (*it)->Frame().Contains(point))
            return *it;
    }
    return nullptr;
}
