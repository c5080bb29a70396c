/*
 * Keeps a tree of views, each with a frame in its parent's coordinates and a scroll offset, and
 * joins that tree to a host that supplies the bitmap, the focus and the update region. Adding a
 * child to an attached view sets host and window down the subtree before the attach hooks run.
 * Changes of place, size, scroll or visibility mark old and new pixels with the host and bump its
 * generation number. Drawing calls compare that number with the one their context was set up for,
 * and rebuild target, offset and clipping when they differ. Messages a view leaves unused pass to
 * its parent, window or handler base.
 */
#include "View.h"

#include "Bitmap.h"
#include "Cursor.h"
#include "Picture.h"
#include "ScrollBar.h"
#include "ScrollView.h"
#include "ViewHost.h"
#include "Window.h"
#include "YMessage.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using yeb::display::ViewHost;

YView::YView(YRect frame, const char* name, uint32 resizingMode, uint32 flags)
    : YHandler(name),
      fFrame(frame),
      fResizingMode(resizingMode),
      fFlags(flags)
{
    // The context is set directly, not through SetFont, so fFontSets does not count this default.
    // The low colour starts equal to the view colour.
    fContext.SetFont(yeb_plain_font);
    fContext.SetLowColor(fViewColor);
    fContext.SetHighColor(make_color(0, 0, 0));
}

// Rebuilds a view from the fields Archive writes. A field that is missing keeps its default, so a
// null or partial archive still gives a usable view. No host exists yet, so the children added at
// the end get no attach hooks here.
YView::YView(YMessage* archive)
    : YHandler(archive),
      fResizingMode(Y_FOLLOW_LEFT | Y_FOLLOW_TOP),
      fFlags(0)
{
    fContext.SetFont(yeb_plain_font);
    fContext.SetHighColor(make_color(0, 0, 0));
    if (archive == nullptr)
        return;
    archive->FindRect("_frame", &fFrame);
    int32 value;
    if (archive->FindInt32("_resize_mode", &value) == Y_OK)
        fResizingMode = static_cast<uint32>(value);
    if (archive->FindInt32("_flags", &value) == Y_OK)
        fFlags = static_cast<uint32>(value);
    rgb_color color;
    if (archive->FindColor("_color", &color) == Y_OK)
        fViewColor = color;
    if (archive->FindColor("_high", &color) == Y_OK)
        fContext.SetHighColor(color);
    // Has to come after "_color" is read: without a stored low colour the view takes its restored
    // background, not the default one.
    if (archive->FindColor("_low", &color) == Y_OK)
        fContext.SetLowColor(color);
    else
        fContext.SetLowColor(fViewColor);
    YPoint scroll;
    if (archive->FindPoint("_scroll", &scroll) == Y_OK)
        fScroll = scroll;
    bool hidden = false;
    // Archive stores a flag, not the depth, so a view hidden three times comes back at level 1 and
    // a single Show reveals it.
    if (archive->FindBool("_hidden", &hidden) == Y_OK && hidden)
        fHideLevel = 1;
    YMessage child;
    for (int32 i = 0; archive->FindMessage("_views", i, &child) == Y_OK; i++) {
        YArchivable* object = instantiate_object(&child);
        // An archived object that is no view, or that could not be made, gives null here. It is
        // then deleted, which does nothing for null, and the loop goes on with the next entry.
        YView* view = dynamic_cast<YView*>(object);
        if (view != nullptr)
            AddChild(view);
        else
            delete object;
    }
}

YView::~YView()
{
    // The bars hold a plain pointer back to this view, so it is cleared before anything else to
    // keep them from scrolling a view that is gone.
    if (fHorizontalBar != nullptr)
        fHorizontalBar->fTarget = nullptr;
    if (fVerticalBar != nullptr)
        fVerticalBar->fTarget = nullptr;
    // Detaches the subtree while the children are still in place. Virtual calls made from a
    // destructor stop at this class, so a subclass's own detach hooks do not run for this view;
    // take it out of the tree before deleting it if they matter.
    if (fHost != nullptr || fParent != nullptr)
        RemoveSelf();
    for (YView* child : fChildren) {
        // With fParent cleared, the child's destructor does not go through our list in RemoveSelf,
        // which would erase from fChildren while this loop walks it.
        child->fParent = nullptr;
        delete child;
    }
    fChildren.clear();
    delete fCursor;
}

// Writes the view's state and, when deep, its children in list order, which the archive
// constructor relies on to restore the same order. Scroll and hidden state are written only when
// they differ from the default.
status_t YView::Archive(YMessage* into, bool deep) const
{
    status_t status = YHandler::Archive(into, deep);
    if (status != Y_OK)
        return status;
    into->AddRect("_frame", fFrame);
    into->AddInt32("_resize_mode", static_cast<int32>(fResizingMode));
    into->AddInt32("_flags", static_cast<int32>(fFlags));
    into->AddColor("_color", fViewColor);
    into->AddColor("_high", HighColor());
    into->AddColor("_low", LowColor());
    if (fScroll != Y_ORIGIN)
        into->AddPoint("_scroll", fScroll);
    if (fHideLevel > 0)
        into->AddBool("_hidden", true);
    if (deep) {
        for (YView* child : fChildren) {
            YMessage archive;
            // A child that fails to archive is left out; the parent still reports success.
            if (child->Archive(&archive, true) == Y_OK)
                into->AddMessage("_views", &archive);
        }
    }
    return Y_OK;
}

// The caller owns the returned view. Null means the archive does not name this class.
YArchivable* YView::Instantiate(YMessage* from)
{
    if (!validate_instantiation(from, "YView"))
        return nullptr;
    return new YView(from);
}

// ---- hooks: the defaults do nothing (or what a plain view is expected to)

void YView::AttachedToWindow() {}
void YView::AllAttached() {}
void YView::DetachedFromWindow() {}
void YView::AllDetached() {}
void YView::Draw(YRect) {}
void YView::DrawAfterChildren(YRect) {}
void YView::MouseDown(YPoint) {}
void YView::MouseUp(YPoint) {}
void YView::MouseMoved(YPoint, uint32, const YMessage*) {}
void YView::FrameMoved(YPoint) {}
void YView::FrameResized(float, float) {}
void YView::Pulse() {}
void YView::WindowActivated(bool) {}

// Default handling of a key the view has no use for: first focus navigation for Tab, then the
// window. Subclasses that call this for keys they did not use keep both working.
void YView::KeyDown(const char* bytes, int32 numBytes)
{
    // There may be no current message when this is called directly rather than from the message
    // loop; the modifiers then stay 0 and the window gets nothing.
    YMessage* current = Looper() != nullptr ? Looper()->CurrentMessage() : nullptr;
    // Tab that a view of its own left unused moves the focus.
    if (fWindow != nullptr && numBytes == 1 && bytes[0] == Y_TAB && !(fFlags & Y_NAVIGABLE)) {
        int32 modifiers = 0;
        if (current != nullptr)
            current->FindInt32("modifiers", &modifiers);
        if (fWindow->HandleNavigation(bytes, uint32(modifiers)))
            return;
    }
    // Unused keys go on to the window (which may use shortcuts).
    if (fWindow != nullptr && Looper() != nullptr && Looper()->CurrentMessage() != nullptr)
        fWindow->YWindow::MessageReceived(Looper()->CurrentMessage());
}

void YView::KeyUp(const char*, int32) {}

namespace {

// The bar of that way a wheel over `view` turns: the view's own (one that
// targets it), else that of the nearest scroll view or barred view it lies
// in.
YScrollBar* WheelBar(YView* view, orientation posture)
{
    // The search starts at the view itself and climbs, so the innermost bar wins. Each posture is
    // looked up on its own, and the two bars may belong to different ancestors.
    for (YView* v = view; v != nullptr; v = v->Parent()) {
        if (YScrollBar* bar = v->ScrollBar(posture))
            return bar;
        if (auto* scroll = dynamic_cast<YScrollView*>(v); scroll != nullptr && scroll->ScrollBar(posture) != nullptr)
            return scroll->ScrollBar(posture);
    }
    return nullptr;
}

}   // namespace

void YView::MessageReceived(YMessage* message)
{
    // A drop the view does not take goes on to the view it lies in (a
    // shelf under its replicants, for one).
    if (message != nullptr && message->WasDropped() && fParent != nullptr) {
        // The call is virtual, so the drop climbs until some override takes it. At a top view,
        // which has no parent, it falls through to the code below.
        fParent->MessageReceived(message);
        return;
    }
    if (message != nullptr && message->what == Y_MOUSE_WHEEL_CHANGED) {
        // Each step of the wheel scrolls three of the bar's small steps
        // (lines in a list or text view).
        float dx = 0, dy = 0;
        message->FindFloat("yeb:wheel_delta_x", &dx);
        message->FindFloat("yeb:wheel_delta_y", &dy);
        // An infinite or NaN delta would end up as the bar's value, so such a message is dropped
        // whole.
        if (!std::isfinite(dx) || !std::isfinite(dy))
            return;
        auto turn = [](YScrollBar* bar, float delta) {
            float small = 0, large = 0;
            bar->GetSteps(&small, &large);
            // With a small step of 12, a delta of 1 moves the value by 36 and a delta of -2 by
            // -72.
            bar->SetValue(bar->Value() + delta * 3 * small);
        };
        // A bar under the pointer takes the wheel whichever way it turns;
        // elsewhere each way turns its own bar, and with no vertical bar
        // the vertical wheel turns the horizontal one.
        if (auto* bar = dynamic_cast<YScrollBar*>(this)) {
            turn(bar, dx + dy);
            return;
        }
        YScrollBar* horizontal = WheelBar(this, Y_HORIZONTAL);
        YScrollBar* vertical = WheelBar(this, Y_VERTICAL);
        // Both deltas are added for the one bar left: dx 1 and dy 2 turn the horizontal bar by 3.
        // Clearing dy keeps it from being used again below.
        if (vertical == nullptr)
            dx += dy, dy = 0;
        if (dx != 0 && horizontal != nullptr)
            turn(horizontal, dx);
        if (dy != 0 && vertical != nullptr)
            turn(vertical, dy);
        return;
    }
    YHandler::MessageReceived(message);
}

// Asks the host to change the focus; the view keeps no focus flag, and IsFocus compares against
// the host's record. Giving up the focus is allowed while hidden, which Hide depends on.
void YView::MakeFocus(bool focus)
{
    // Only a view that is shown in a window takes the focus.
    if (focus && IsHidden(nullptr))
        return;
    if (fHost != nullptr)
        fHost->HostSetFocus(this, focus);
}

// Updates a host's focus pointer, passed by reference. Taking the focus first tells the old holder
// to let go; releasing it has an effect only when the view is the current holder, so a late
// release cannot clear someone else's focus.
void yeb::display::ViewHost::MoveFocus(YView*& focus, YView* view, bool focused)
{
    if (focused) {
        if (view == focus)
            return;
        if (YView* old = focus)
            old->MakeFocus(false);
        // Set after the old view's MakeFocus(false). That call can come back here through the host
        // and clear the pointer, and the new focus must be what remains.
        focus = view;
    } else if (view == focus) {
        focus = nullptr;
    }
}

bool YView::IsFocus() const
{
    return fHost != nullptr && fHost->HostFocus() == this;
}

void YView::GetPreferredSize(float* width, float* height)
{
    if (width != nullptr)
        *width = fFrame.Width();
    if (height != nullptr)
        *height = fFrame.Height();
}

// The current size is passed in, so an override that leaves one of the values alone keeps that
// dimension.
void YView::ResizeToPreferred()
{
    float width = fFrame.Width();
    float height = fFrame.Height();
    GetPreferredSize(&width, &height);
    ResizeTo(width, height);
}

void YView::SetFlags(uint32 flags)
{
    uint32 old = fFlags;
    fFlags = flags;
    // The exclusive or picks out the bits that changed, so the window is told only when the pulse
    // flag was switched on or off, not on every call.
    if (fWindow != nullptr && ((old ^ flags) & Y_PULSE_NEEDED))
        fWindow->ViewFlagsChanged();
}

void YView::SetResizingMode(uint32 mode)
{
    fResizingMode = mode;
}

void YView::SetEventMask(uint32 mask, uint32)
{
    fEventMask = mask;
}

void YView::SetMouseEventMask(uint32 mask, uint32)
{
    fMouseEventMask = mask;
}

// ---- tree

void YView::AddChild(YView* child, YView* before)
{
    // A child that already has a parent or window is refused without a word, and then still
    // belongs to the caller. It must be removed from its old place first.
    if (child == nullptr || child->fParent != nullptr || child->fWindow != nullptr || child == this)
        return;
    auto at = std::find(fChildren.begin(), fChildren.end(), before);
    // When `before` is not one of our children the search yields the end of the list, so the child
    // is appended, as it is for null.
    fChildren.insert(before == nullptr ? fChildren.end() : at, child);
    child->fParent = this;
    if (fHost != nullptr) {
        child->Attach(fHost, fWindow);
        // While our own AttachedToWindow runs, the hooks are left to CallAttached, which calls
        // them once that hook returns. Calling them here would run a child's hook before its
        // parent's had finished.
        if (!fAttaching) {
            child->CallAttached();
            child->CallAllAttached();
        }
        child->Invalidate();
        // A view that wants pulses, added to a window already running
        // (a replicant on a shelf), starts the window's pulse.
        std::vector<YView*> pulsing;
        // Collects from the whole subtree, since the view that wants pulses may lie deep inside
        // the added child.
        child->CollectPulse(&pulsing);
        if (fWindow != nullptr && !pulsing.empty())
            fWindow->ViewFlagsChanged();
    }
}

bool YView::RemoveChild(YView* child)
{
    if (child == nullptr || child->fParent != this)
        return false;
    return child->RemoveSelf();
}

// Takes the view out of the tree without deleting it; the caller owns it afterwards. A view
// without a parent can only be a top view, which the host itself has to let go.
bool YView::RemoveSelf()
{
    if (fParent == nullptr)
        return fHost != nullptr && fHost->HostRemoveTop(this);
    if (fHost != nullptr) {
        // The order matters: Invalidate needs the host and the parent to find the pixels, the
        // hooks may still use the window, and Detach then clears both pointers. The parent link
        // goes last.
        Invalidate();
        CallDetached();
        Detach();
    }
    auto& siblings = fParent->fChildren;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    fParent = nullptr;
    return true;
}

YView* YView::ChildAt(int32 index) const
{
    if (index < 0 || index >= CountChildren())
        return nullptr;
    return fChildren[index];
}

// A top view has no parent list to look in, so the window, which knows the order of its top views,
// is asked.
YView* YView::NextSibling() const
{
    if (fParent == nullptr)
        return fWindow != nullptr ? fWindow->SiblingOf(this, 1) : nullptr;
    auto& list = fParent->fChildren;
    auto it = std::find(list.begin(), list.end(), this);
    return it == list.end() || it + 1 == list.end() ? nullptr : *(it + 1);
}

YView* YView::PreviousSibling() const
{
    if (fParent == nullptr)
        return fWindow != nullptr ? fWindow->SiblingOf(this, -1) : nullptr;
    auto& list = fParent->fChildren;
    auto it = std::find(list.begin(), list.end(), this);
    return it == list.end() || it == list.begin() ? nullptr : *(it - 1);
}

// Searches depth first and does not test this view itself. A match nested in the first child is
// found before a second child of the same name.
YView* YView::FindView(const char* name) const
{
    if (name == nullptr)
        return nullptr;
    for (YView* child : fChildren) {
        if (child->Name() != nullptr && strcmp(child->Name(), name) == 0)
            return child;
        if (YView* found = child->FindView(name))
            return found;
    }
    return nullptr;
}

void YView::Attach(ViewHost* host, YWindow* window)
{
    fHost = host;
    fWindow = window;
    // A number kept from an earlier host could equal this host's generation, and the context would
    // then go on with the old target and clipping.
    fContextGeneration = 0;
    if (window != nullptr)
        window->AddHandler(this);
    for (YView* child : fChildren)
        child->Attach(host, window);
}

// Undoes Attach from the leaves up. The host and window are told while the pointers to them are
// still set, and no hooks run here; CallDetached has to come first.
void YView::Detach()
{
    for (YView* child : fChildren)
        child->Detach();
    if (fHost != nullptr)
        fHost->HostViewRemoved(this);
    if (fWindow != nullptr)
        fWindow->RemoveHandler(this);
    fHost = nullptr;
    fWindow = nullptr;
    // Both marks are cleared so that the hooks run again when the view is next added to a window.
    fAttachedCalled = false;
    fAllAttachedCalled = false;
    // Drops the old host's bitmap, which the context would otherwise keep pointing at.
    fContext.SetTarget(nullptr);
}

void YView::CallAttached()
{
    // Children that AttachedToWindow adds are attached here, after it, with
    // those there before: each once, and each after its parent.
    if (fAttachedCalled)
        return;
    fAttachedCalled = true;
    fAttaching = true;
    AttachedToWindow();
    // Cleared before the loop: a child that another child's hook adds to us from now on gets its
    // hooks directly from AddChild.
    fAttaching = false;
    // Hooks may add or remove children, which would upset an iteration over the real list, so a
    // copy is walked. A child that no longer belongs to us is passed over, and one already called
    // returns at once.
    for (YView* child : std::vector<YView*>(fChildren)) {
        if (child->fParent == this)
            child->CallAttached();
    }
}

// Runs bottom up, the reverse of CallAttached: by the time AllAttached is called on a view, its
// children have had theirs. The mark keeps a second pass from repeating it.
void YView::CallAllAttached()
{
    if (fAllAttachedCalled)
        return;
    fAllAttachedCalled = true;
    for (YView* child : std::vector<YView*>(fChildren))
        child->CallAllAttached();
    AllAttached();
}

void YView::CallDetached()
{
    DetachedFromWindow();
    for (YView* child : std::vector<YView*>(fChildren))
        child->CallDetached();
    for (YView* child : std::vector<YView*>(fChildren))
        child->AllDetached();
    AllDetached();
}

// Climbs the parents until one is hidden or lookingFrom is reached. The hide level of lookingFrom
// itself counts, but nothing above it does; with null the walk goes to the top. The window's own
// state is left out.
bool YView::IsHidden(const YView* lookingFrom) const
{
    for (const YView* view = this; view != nullptr; view = view->fParent) {
        if (view->fHideLevel > 0)
            return true;
        if (view == lookingFrom)
            return false;
    }
    return false;
}

bool YView::IsHidden() const
{
    if (IsHidden(nullptr))
        return true;
    return fWindow != nullptr && fWindow->IsHidden();
}

// Hiding is counted: after two Hide calls the first Show only lowers the level to 1 and the second
// makes the view visible. A Show too many is ignored, so the level does not go below 0.
void YView::Show()
{
    if (fHideLevel == 0)
        return;
    if (--fHideLevel == 0) {
        if (fHost != nullptr)
            fHost->BumpGeneration();
        Invalidate();
    }
}

void YView::Hide()
{
    if (fHideLevel++ == 0 && fHost != nullptr) {
        if (IsFocus())
            MakeFocus(false);
        // Goes to the host directly because Invalidate returns early for a hidden view, and the
        // level has already been raised.
        fHost->HostInvalidate(YRegion(FrameInHost()));
        fHost->BumpGeneration();
    }
}

// ---- geometry

YRect YView::Bounds() const
{
    // Local coordinates start at the scroll position: a frame 100 wide and 50 high, scrolled to
    // (10, 20), has the bounds (10, 20, 110, 70).
    return YRect(fScroll.x, fScroll.y, fScroll.x + fFrame.Width(), fScroll.y + fFrame.Height());
}

// What to add to a local point to get host coordinates. With a parent at (10, 10) and this view at
// (5, 5) scrolled to (0, 20), the offset is (15, -5), so the local point (0, 20) lands on (15,
// 15), the frame's corner.
YPoint YView::HostOffset() const
{
    YPoint parent = fParent != nullptr ? fParent->HostOffset() : Y_ORIGIN;
    return parent + fFrame.LeftTop() - fScroll;
}

YRect YView::FrameInHost() const
{
    // The parent's offset includes its scroll. Our own scroll is left out, as it moves the
    // contents and not the frame.
    YPoint parent = fParent != nullptr ? fParent->HostOffset() : Y_ORIGIN;
    return fFrame.OffsetByCopy(parent.x, parent.y);
}

// The host pixels this view may draw on: its frame cut by each ancestor's frame and by the bitmap,
// less the frames of its shown children. Hidden, unattached or fully clipped views get an empty
// region.
YRegion YView::VisibleInHost() const
{
    YRegion region;
    if (IsHidden(nullptr) || fHost == nullptr)
        return region;
    YRect rect = FrameInHost();
    for (const YView* view = fParent; view != nullptr; view = view->fParent)
        rect = rect & view->FrameInHost();
    if (!rect.IsValid())
        return region;
    YBitmap* bitmap = fHost->HostBitmap();
    if (bitmap != nullptr)
        rect = rect & bitmap->Bounds().OffsetToCopy(0, 0);
    if (!rect.IsValid())
        return region;
    region.Set(rect);
    // With Y_DRAW_ON_CHILDREN the children are not cut out, and the view may paint over them.
    if (!(fFlags & Y_DRAW_ON_CHILDREN)) {
        for (const YView* child : fChildren) {
            if (child->fHideLevel == 0)
                region.Exclude(child->FrameInHost());
        }
    }
    return region;
}

// Brings the context in line with the host's present state. A null update region means no further
// limit beyond the visible part. The generation is stored last, and drawing calls skip this work
// while it still matches.
void YView::PrepareContext(const YRegion* updateInHost)
{
    if (fHost == nullptr)
        return;
    fContext.SetTarget(fHost->HostBitmap());
    fContext.SetDeviceOffset(HostOffset());
    YRegion visible = VisibleInHost();
    if (updateInHost != nullptr)
        visible.IntersectWith(updateInHost);
    fContext.SetDeviceClipping(&visible);
    fContextGeneration = fHost->Generation();
}

void YView::MoveTo(YPoint where)
{
    if (where == fFrame.LeftTop())
        return;
    // The old place is marked before the frame changes and the new one after, so that what was
    // uncovered is redrawn as well.
    if (fHost != nullptr)
        fHost->HostInvalidate(YRegion(FrameInHost()));
    fFrame.OffsetTo(where);
    if (fHost != nullptr) {
        fHost->BumpGeneration();
        Invalidate();
    }
    if (fFlags & Y_FRAME_EVENTS)
        FrameMoved(where);
}

void YView::MoveBy(float dx, float dy)
{
    MoveTo(YPoint(fFrame.left + dx, fFrame.top + dy));
}

void YView::ResizeTo(float width, float height)
{
    ResizeBy(width - fFrame.Width(), height - fFrame.Height());
}

void YView::ResizeBy(float dx, float dy)
{
    if (dx == 0 && dy == 0)
        return;
    if (fHost != nullptr)
        fHost->HostInvalidate(YRegion(FrameInHost()));
    fFrame.right += dx;
    fFrame.bottom += dy;
    // Children are laid out before the host is bumped and the view invalidated, so one bump and
    // one invalidation here cover the whole subtree; ParentResized does neither.
    Resized(dx, dy);
    if (fHost != nullptr) {
        fHost->BumpGeneration();
        Invalidate();
    }
}

// Applies our own size change to the children and tells the view.
void YView::Resized(float dx, float dy)
{
    // Children come first, so a FrameResized hook already sees them in their new places.
    for (YView* child : fChildren)
        child->ParentResized(dx, dy);
    if (fFlags & Y_FRAME_EVENTS)
        FrameResized(fFrame.Width(), fFrame.Height());
}

namespace {

// Moves one edge by the rule of its nibble: 1 top and 2 left stay, 3
// bottom and 4 right follow the far edge, 5 follows the centre.
float EdgeShift(uint32 rule, float delta)
{
    switch (rule) {
        case 3:
        case 4:
            return delta;
        case 5:
            // Rounding down keeps whole coordinates whole: a delta of 5 shifts the edge by 2, a
            // delta of -5 by -3.
            return std::floor(delta / 2);
        default:
            return 0;
    }
}

}   // namespace

void YView::ParentResized(float dx, float dy)
{
    // The mode holds one rule per edge, from the high nibble down: top, left, bottom, right. Mode
    // 0x1234 keeps top and left and moves bottom and right, so a parent growing by (10, 6) makes
    // this view 10 wider and 6 higher.
    uint32 mode = fResizingMode;
    float top = EdgeShift((mode >> 12) & 0xf, dy);
    float left = EdgeShift((mode >> 8) & 0xf, dx);
    float bottom = EdgeShift((mode >> 4) & 0xf, dy);
    float right = EdgeShift(mode & 0xf, dx);
    if (top == 0 && left == 0 && bottom == 0 && right == 0)
        return;
    YPoint oldPosition = fFrame.LeftTop();
    float oldWidth = fFrame.Width();
    float oldHeight = fFrame.Height();
    fFrame.left += left;
    fFrame.top += top;
    fFrame.right += right;
    fFrame.bottom += bottom;
    // The change in our own size can differ from the parent's. When left and right both follow by
    // 10 the view moves but keeps its width, and its children get no horizontal change.
    float sdx = fFrame.Width() - oldWidth;
    float sdy = fFrame.Height() - oldHeight;
    if (fFrame.LeftTop() != oldPosition && (fFlags & Y_FRAME_EVENTS))
        FrameMoved(fFrame.LeftTop());
    if (sdx != 0 || sdy != 0)
        Resized(sdx, sdy);
}

// Moves the contents, and with them Bounds, without touching the frame. Positions are not limited
// to any range here.
void YView::ScrollTo(YPoint where)
{
    if (where == fScroll)
        return;
    YPoint old = fScroll;
    // Stored before the bars are told, so a bar that answers by scrolling its target to the same
    // place stops at the test above.
    fScroll = where;
    if (fHost != nullptr) {
        fHost->BumpGeneration();
        Invalidate();
    }
    // The bars follow the view.
    if (fHorizontalBar != nullptr && where.x != old.x)
        fHorizontalBar->TargetScrolled(where.x);
    if (fVerticalBar != nullptr && where.y != old.y)
        fVerticalBar->TargetScrolled(where.y);
}

void YView::TargetedByScrollView(YScrollView*) {}

YScrollBar* YView::ScrollBar(orientation posture) const
{
    return posture == Y_VERTICAL ? fVerticalBar : fHorizontalBar;
}

void YView::ScrollBy(float dx, float dy)
{
    ScrollTo(YPoint(fScroll.x + dx, fScroll.y + dy));
}

void YView::ConvertToParent(YPoint* point) const
{
    *point = ConvertToParent(*point);
}

// Takes off the scroll to get a position within the frame, then adds the frame's corner.
// ConvertFromParent is the exact reverse.
YPoint YView::ConvertToParent(YPoint point) const
{
    return point - fScroll + fFrame.LeftTop();
}

void YView::ConvertToParent(YRect* rect) const
{
    *rect = ConvertToParent(*rect);
}

YRect YView::ConvertToParent(YRect rect) const
{
    YPoint d = fFrame.LeftTop() - fScroll;
    return rect.OffsetByCopy(d.x, d.y);
}

void YView::ConvertFromParent(YPoint* point) const
{
    *point = ConvertFromParent(*point);
}

YPoint YView::ConvertFromParent(YPoint point) const
{
    return point - fFrame.LeftTop() + fScroll;
}

void YView::ConvertFromParent(YRect* rect) const
{
    *rect = ConvertFromParent(*rect);
}

YRect YView::ConvertFromParent(YRect rect) const
{
    YPoint d = fScroll - fFrame.LeftTop();
    return rect.OffsetByCopy(d.x, d.y);
}

// Without a host the origin counts as (0, 0), and the result is relative to the topmost view.
YPoint YView::ConvertToScreen(YPoint point) const
{
    YPoint origin = fHost != nullptr ? fHost->HostScreenOrigin() : Y_ORIGIN;
    return point + HostOffset() + origin;
}

void YView::ConvertToScreen(YPoint* point) const
{
    *point = ConvertToScreen(*point);
}

YRect YView::ConvertToScreen(YRect rect) const
{
    // Conversion is a pure shift, so converting the local origin yields the distance that any
    // point or rectangle has to move.
    YPoint d = ConvertToScreen(Y_ORIGIN);
    return rect.OffsetByCopy(d.x, d.y);
}

void YView::ConvertToScreen(YRect* rect) const
{
    *rect = ConvertToScreen(*rect);
}

YPoint YView::ConvertFromScreen(YPoint point) const
{
    return point - ConvertToScreen(Y_ORIGIN);
}

void YView::ConvertFromScreen(YPoint* point) const
{
    *point = ConvertFromScreen(*point);
}

YRect YView::ConvertFromScreen(YRect rect) const
{
    YPoint d = ConvertToScreen(Y_ORIGIN);
    return rect.OffsetByCopy(-d.x, -d.y);
}

void YView::ConvertFromScreen(YRect* rect) const
{
    *rect = ConvertFromScreen(*rect);
}

// ---- updates

void YView::Invalidate()
{
    Invalidate(Bounds());
}

void YView::Invalidate(YRect rect)
{
    if (fHost == nullptr || IsHidden(nullptr))
        return;
    YPoint offset = HostOffset();
    // Takes local coordinates. The part outside our frame is cut off here, and a rectangle
    // entirely outside is dropped.
    YRect inHost = rect.OffsetByCopy(offset.x, offset.y) & FrameInHost();
    if (!inHost.IsValid())
        return;
    fHost->HostInvalidate(YRegion(inHost));
}

void YView::Invalidate(const YRegion* region)
{
    if (region == nullptr)
        return;
    for (int32 i = 0; i < region->CountRects(); i++)
        Invalidate(region->RectAt(i));
}

// ---- input

void YView::GetMouse(YPoint* location, uint32* buttons, bool checkMessageQueue)
{
    YPoint screen;
    uint32 held = 0;
    if (fHost != nullptr)
        fHost->HostGetMouse(&screen, &held, checkMessageQueue);
    if (location != nullptr)
        *location = ConvertFromScreen(screen);
    if (buttons != nullptr)
        *buttons = held;
}

void YView::DragMessage(YMessage* message, YRect dragRect, YHandler* replyTo)
{
    if (message == nullptr || fWindow == nullptr)
        return;
    fWindow->StartDrag(message, ConvertToScreen(dragRect), replyTo != nullptr ? replyTo : this);
}

// Takes over the bitmap in every case: it is deleted at the end even when there is no message or
// window to start a drag with, so it must come from new and not be used afterwards.
void YView::DragMessage(YMessage* message, YBitmap* bitmap, YPoint offset, YHandler* replyTo)
{
    YRect rect;
    if (bitmap != nullptr) {
        YPoint where;
        GetMouse(&where, nullptr, false);
        // Places the image so that its point `offset` lies under the pointer: with the pointer at
        // (50, 40) and an offset of (10, 5) the rectangle starts at (40, 35).
        rect = bitmap->Bounds().OffsetToCopy(where.x - offset.x, where.y - offset.y);
    }
    if (message != nullptr && fWindow != nullptr)
        fWindow->StartDrag(message, ConvertToScreen(rect), replyTo != nullptr ? replyTo : this, bitmap);
    delete bitmap;   // the drag owns the image; the server has a copy
}

// The view keeps a copy of its own, so the caller may delete the cursor passed in. Null takes the
// view's cursor away.
void YView::SetViewCursor(const YCursor* cursor, bool sync)
{
    delete fCursor;
    fCursor = cursor != nullptr ? new YCursor(*cursor) : nullptr;
    if (fWindow != nullptr)
        fWindow->ViewCursorChanged(this, sync);
}

// ---- drawing state

void YView::SetViewColor(rgb_color color)
{
    if (color == fViewColor)
        return;
    fViewColor = color;
    Invalidate();
}

// Unlike SetViewColor, the setters from here on do not invalidate: they change how later calls
// draw, not what is already on the screen.
void YView::SetHighColor(rgb_color color) { fContext.SetHighColor(color); }
rgb_color YView::HighColor() const { return fContext.HighColor(); }
void YView::SetLowColor(rgb_color color) { fContext.SetLowColor(color); }
rgb_color YView::LowColor() const { return fContext.LowColor(); }
void YView::SetDrawingMode(drawing_mode mode) { fContext.SetDrawingMode(mode); }
drawing_mode YView::DrawingMode() const { return fContext.DrawingMode(); }
void YView::SetBlendingMode(source_alpha sourceAlpha, alpha_function alphaFunction)
{
    fContext.SetBlendingMode(sourceAlpha, alphaFunction);
}
void YView::SetPenSize(float size) { fContext.SetPenSize(size); }
float YView::PenSize() const { return fContext.PenSize(); }
void YView::MovePenTo(YPoint point) { fContext.MovePenTo(point); }
void YView::MovePenBy(float dx, float dy) { fContext.MovePenBy(dx, dy); }
YPoint YView::PenLocation() const { return fContext.PenLocation(); }
void YView::SetOrigin(YPoint origin) { fContext.SetOrigin(origin); }
YPoint YView::Origin() const { return fContext.Origin(); }
void YView::SetScale(float scale) { fContext.SetScale(scale); }
float YView::Scale() const { return fContext.Scale(); }
void YView::SetFont(const YFont* font, uint32 mask)
{
    // Counts font changes made through the view, here and in SetFontSize.
    fFontSets++;
    fContext.SetFont(font, mask);
}
void YView::GetFont(YFont* font) const { fContext.GetFont(font); }
void YView::SetFontSize(float size)
{
    fFontSets++;
    fContext.SetFontSize(size);
}
void YView::GetFontHeight(font_height* height) const { fContext.Font().GetHeight(height); }
float YView::StringWidth(const char* string) const { return fContext.Font().StringWidth(string); }
float YView::StringWidth(const char* string, int32 length) const
{
    return fContext.Font().StringWidth(string, length);
}
void YView::ConstrainClippingRegion(YRegion* region) { fContext.ConstrainClippingRegion(region); }
void YView::GetClippingRegion(YRegion* region) const
{
    // Our visible part within the local clipping, in local coordinates.
    if (region == nullptr)
        return;
    // The context is refreshed whatever its generation, since the answer must fit the current
    // update region. That changes cached state in a const method, hence the cast.
    const_cast<YView*>(this)->PrepareContext(fHost != nullptr ? fHost->CurrentUpdate() : nullptr);
    fContext.GetClippingRegion(region);
}
void YView::PushState() { fContext.PushState(); }
void YView::PopState() { fContext.PopState(); }

// ---- drawing

// Runs one drawing call: records it while a picture is being recorded; else
// sets the context up when the host changed, draws, and tells the host which
// pixels may have changed.
#define YVIEW_DRAW(expression)                                                   \
    do {                                                                         \
        if (fContext.IsRecording()) {                                            \
            expression;                                                          \
            break;                                                               \
        }                                                                        \
        if (fHost == nullptr)                                                    \
            break;                                                               \
        if (fContextGeneration != fHost->Generation())                           \
            PrepareContext(fHost->CurrentUpdate());                              \
        fHost->HostWillDraw(FrameInHost());                                      \
        expression;                                                              \
        if (!fInDraw)                                                            \
            fHost->HostDrew(FrameInHost());                                      \
    } while (false)

// The macro takes one complete call as its argument; the commas inside that call's parentheses do
// not split it. While recording, the call works even without a host; otherwise a view without a
// host draws nothing.
void YView::StrokeLine(YPoint end, const pattern& p) { YVIEW_DRAW(fContext.StrokeLine(end, p)); }
void YView::StrokeLine(YPoint start, YPoint end, const pattern& p)
{
    YVIEW_DRAW(fContext.StrokeLine(start, end, p));
}
// Starting the array and adding lines skip the host; EndLineArray alone goes through the macro.
void YView::BeginLineArray(int32 count) { fContext.BeginLineArray(count); }
void YView::AddLine(YPoint start, YPoint end, rgb_color color) { fContext.AddLine(start, end, color); }
void YView::EndLineArray() { YVIEW_DRAW(fContext.EndLineArray()); }
void YView::StrokeRect(YRect rect, const pattern& p) { YVIEW_DRAW(fContext.StrokeRect(rect, p)); }
void YView::FillRect(YRect rect, const pattern& p) { YVIEW_DRAW(fContext.FillRect(rect, p)); }
void YView::StrokeRoundRect(YRect rect, float xRadius, float yRadius, const pattern& p)
{
    YVIEW_DRAW(fContext.StrokeRoundRect(rect, xRadius, yRadius, p));
}
void YView::FillRoundRect(YRect rect, float xRadius, float yRadius, const pattern& p)
{
    YVIEW_DRAW(fContext.FillRoundRect(rect, xRadius, yRadius, p));
}
void YView::StrokeEllipse(YRect rect, const pattern& p) { YVIEW_DRAW(fContext.StrokeEllipse(rect, p)); }
void YView::StrokeEllipse(YPoint center, float xRadius, float yRadius, const pattern& p)
{
    YVIEW_DRAW(fContext.StrokeEllipse(center, xRadius, yRadius, p));
}
void YView::FillEllipse(YRect rect, const pattern& p) { YVIEW_DRAW(fContext.FillEllipse(rect, p)); }
void YView::FillEllipse(YPoint center, float xRadius, float yRadius, const pattern& p)
{
    YVIEW_DRAW(fContext.FillEllipse(center, xRadius, yRadius, p));
}
void YView::StrokeArc(YRect rect, float startAngle, float arcAngle, const pattern& p)
{
    YVIEW_DRAW(fContext.StrokeArc(rect, startAngle, arcAngle, p));
}
void YView::FillArc(YRect rect, float startAngle, float arcAngle, const pattern& p)
{
    YVIEW_DRAW(fContext.FillArc(rect, startAngle, arcAngle, p));
}
void YView::StrokeTriangle(YPoint p1, YPoint p2, YPoint p3, const pattern& p)
{
    YVIEW_DRAW(fContext.StrokeTriangle(p1, p2, p3, p));
}
void YView::FillTriangle(YPoint p1, YPoint p2, YPoint p3, const pattern& p)
{
    YVIEW_DRAW(fContext.FillTriangle(p1, p2, p3, p));
}
void YView::StrokePolygon(const YPolygon* polygon, bool closed, const pattern& p)
{
    YVIEW_DRAW(fContext.StrokePolygon(polygon, closed, p));
}
void YView::FillPolygon(const YPolygon* polygon, const pattern& p)
{
    YVIEW_DRAW(fContext.FillPolygon(polygon, p));
}
void YView::FillRegion(YRegion* region, const pattern& p) { YVIEW_DRAW(fContext.FillRegion(region, p)); }
void YView::InvertRect(YRect rect) { YVIEW_DRAW(fContext.InvertRect(rect)); }
void YView::DrawBitmap(const YBitmap* bitmap, YRect source, YRect destination)
{
    YVIEW_DRAW(fContext.DrawBitmap(bitmap, source, destination));
}
void YView::DrawBitmap(const YBitmap* bitmap, YRect destination)
{
    YVIEW_DRAW(fContext.DrawBitmap(bitmap, destination));
}
void YView::DrawBitmap(const YBitmap* bitmap, YPoint where) { YVIEW_DRAW(fContext.DrawBitmap(bitmap, where)); }
void YView::DrawBitmap(const YBitmap* bitmap) { YVIEW_DRAW(fContext.DrawBitmap(bitmap)); }
// A bitmap in an area goes to the host as it is when the drawing copies it
// unscaled (a window's display server draws it from the bitmap's pixels);
// otherwise it is drawn here, as DrawBitmap draws it.
void YView::DrawBitmapAsync(const YBitmap* bitmap, YRect source, YRect destination)
{
    if (bitmap != nullptr && bitmap->Area() >= 0 && fHost != nullptr && !fContext.IsRecording()) {
        // The context must be current before it is asked for blits, because offset and clipping
        // decide where they land.
        if (fContextGeneration != fHost->Generation())
            PrepareContext(fHost->CurrentUpdate());
        std::vector<YDrawingContext::BitmapBlit> blits;
        // Each test is made only if the one before it held, and the host may still refuse. Any
        // failure falls through to the plain DrawBitmap below.
        if (fContext.CopiesBitmapPlainly() && fContext.UnscaledBlits(bitmap, source, destination, &blits)
            && fHost->HostDrawBitmap(bitmap, blits))
            return;
    }
    DrawBitmap(bitmap, source, destination);
}
void YView::DrawBitmapAsync(const YBitmap* bitmap, YPoint where)
{
    if (bitmap == nullptr)
        return;
    YRect bounds = bitmap->Bounds();
    // Source and destination have the same size, so no scaling is asked for.
    DrawBitmapAsync(bitmap, bounds, bounds.OffsetToCopy(where.x, where.y));
}
YDrawingContext* YView::DrawingContext()
{
    // Calls made on the returned context bypass the macro, so the host is told beforehand that
    // pixels in this frame may change.
    if (fHost != nullptr)
        fHost->HostWillDraw(FrameInHost());
    return &fContext;
}
void YView::DrawString(const char* string, YPoint where, const escapement_delta* delta)
{
    YVIEW_DRAW(fContext.DrawString(string, where, delta));
}
void YView::DrawString(const char* string, const escapement_delta* delta)
{
    YVIEW_DRAW(fContext.DrawString(string, delta));
}
void YView::DrawString(const char* string, int32 length, YPoint where, const escapement_delta* delta)
{
    YVIEW_DRAW(fContext.DrawString(string, length, where, delta));
}
// Passes the length 1, so no terminator is needed. A character of several bytes has to go through
// DrawString instead.
void YView::DrawChar(char c) { DrawString(&c, 1, PenLocation()); }
void YView::DrawChar(char c, YPoint where) { DrawString(&c, 1, where); }
void YView::DrawPicture(const YPicture* picture, YPoint where)
{
    YVIEW_DRAW(fContext.DrawPicture(picture, where));
}
void YView::DrawPicture(const YPicture* picture) { YVIEW_DRAW(fContext.DrawPicture(picture)); }
void YView::BeginPicture(YPicture* picture) { fContext.BeginPicture(picture); }
void YView::AppendToPicture(YPicture* picture) { fContext.AppendToPicture(picture); }
YPicture* YView::EndPicture() { return fContext.EndPicture(); }

void YView::Flush() const
{
    if (fHost != nullptr)
        fHost->HostFlush(false);
}

void YView::Sync() const
{
    if (fHost != nullptr)
        fHost->HostFlush(true);
}

// Appends to the list without clearing it, each parent before its children. Hidden views are
// included.
void YView::CollectPulse(std::vector<YView*>* out)
{
    if (fFlags & Y_PULSE_NEEDED)
        out->push_back(this);
    for (YView* child : fChildren)
        child->CollectPulse(out);
}
