// HTMLView: frame sets as child views, and where a URL with a target goes.

#include "HTMLView.h"

#include <cmath>
#include <cstring>

#include <Window.h>
#include <YMessage.h>

#include "LumbraCommands.h"
#include "frame/FrameList.h"

// Decides which view loads a link's URL, and lays out frame sets. A URL without a target loads
// here; one with a target is posted to the view of that name below this one or, failing that, to
// the parent. SetupFrames() turns a frame list into child page views, placed by SetupFrameRects()
// and loaded unless ShowsAroundFrame() finds their page around them already. RelayoutFrames()
// later moves the named children with the same arithmetic.
void HTMLView::HandleAnchor(YMessage* message)
{
    const char* url = nullptr;
    if (message->FindString("url", &url) != Y_OK)
        return;
    const char* target = nullptr;
    if (message->FindString("target", &target) == Y_OK && target && *target) {
        // Only the URL is passed on: without a target, a page view that receives it loads it
        // itself and searches no further.
        YMessage forward(HM_ANCHOR);
        forward.AddString("url", url);
        YView* view = FindView(target);
        if (view == this)
            view = nullptr;
        YHandler* to = view ? static_cast<YHandler*>(view) : static_cast<YHandler*>(Parent());
        if (Window())
            Window()->PostMessage(&forward, to ? to : static_cast<YHandler*>(Window()));
        return;
    }
    NewHTMLDocFromURL(url, false, nullptr, false, true);
}

// Fills rects with one rectangle per item, in list order; the first item's direction holds for the
// whole list. Fixed and percent sizes are taken off the extent first, and items of size -1 share
// what is left. In 600 pixels of columns starting at 0, sizes 100, 25% and -1 give 0 to 99, 100 to
// 249 and 250 to 599.
void HTMLView::SetupFrameRects(FrameList* frames, YRect rect, std::vector<YRect>& rects)
{
    rects.clear();
    FrameItem* first = frames ? frames->FirstItem() : nullptr;
    if (!first)
        return;
    bool columns = first->IsColumn();
    float extent = columns ? rect.right - rect.left : rect.bottom - rect.top;
    float remaining = extent;
    int32 flexible = 0;
    for (FrameItem* item = first; item; item = item->NextItem()) {
        YRect r = rect;
        bool percent = false;
        int32 size = item->GetSize(&percent);
        if (size == -1) {
            flexible++;
        } else {
            float pixels = percent ? float(int32(std::ceil(size / 100.0 * extent))) : float(size);
            if (columns)
                r.right = r.left + pixels - 1;
            else
                r.bottom = r.top + pixels - 1;
            remaining -= pixels;
        }
        rects.push_back(r);
    }
    float flexibleSize = flexible ? float(std::ceil(remaining / flexible)) : 0;
    size_t i = 0;
    for (FrameItem* item = first; item; item = item->NextItem(), i++) {
        YRect& r = rects[i];
        if (item->GetSize(nullptr) == -1) {
            if (columns)
                r.right = r.left + flexibleSize - 1;
            else
                r.bottom = r.top + flexibleSize - 1;
        }
        // A rectangle is moved up against the one before it only once that one has its final size,
        // which for a flexible item is known only in this second pass.
        if (i + 1 < rects.size()) {
            YRect& next = rects[i + 1];
            if (columns)
                next.OffsetBy(r.right + 1 - next.left, 0);
            else
                next.OffsetBy(0, r.bottom + 1 - next.top);
        }
    }
}

namespace {

// The URLs of two pages compared without their fragments.
bool SamePage(const char* a, const char* b)
{
    size_t lengthA = strcspn(a, "#"), lengthB = strcspn(b, "#");
    return lengthA == lengthB && strncmp(a, b, lengthA) == 0;
}

} // namespace

bool HTMLView::ShowsAroundFrame(const char* url)
{
    if (!url)
        return false;
    for (YView* view = this; view; view = view->Parent())
        if (auto* page = dynamic_cast<HTMLView*>(view); page && SamePage(page->URL(), url))
            return true;
    return false;
}

void HTMLView::SetupFrames(FrameList* frames, YRect rect, int32 frameNumber)
{
    if (!frames || !frames->FirstItem())
        return;
    // Nested lists come back here by recursion with fFrames already set, so only the outermost
    // list is kept and referenced.
    if (!fFrames) {
        fFrames = frames;
        frames->Reference();
    }
    std::vector<YRect> rects;
    SetupFrameRects(frames, rect, rects);
    size_t i = 0;
    for (FrameItem* item = frames->FirstItem(); item; item = item->NextItem(), i++) {
        // An item without a URL holds a nested list. Its frames become direct children of this
        // view too, one frame number higher; a "_parent" link is matched by that number.
        if (!item->GetURL()) {
            SetupFrames(item->GetFrameList(), rects[i], frameNumber + 1);
            continue;
        }
        auto* child = new HTMLView(rects[i], item->GetName() ? item->GetName() : "", nullptr, fHistory, false,
            fEncoding, true);
        AddChild(child);
        child->SetFrameNum(frameNumber);
        child->fScrolling = item->GetScrolling();
        if (!item->GetExtra())
            item->SetExtra(new ExtraPageData);
        child->SetExtra(item->GetExtra());
        // A frame showing a page that holds it already (a frame set that
        // names itself, or one of the pages around it) stays empty: each
        // such page made two frames more of itself, for ever.
        if (!ShowsAroundFrame(item->GetURL()))
            child->NewHTMLDocFromURL(item->GetURL(), false, nullptr, false, false);
    }
}

void HTMLView::RelayoutFrames(FrameList* frames, YRect rect)
{
    std::vector<YRect> rects;
    SetupFrameRects(frames, rect, rects);
    size_t i = 0;
    for (FrameItem* item = frames ? frames->FirstItem() : nullptr; item; item = item->NextItem(), i++) {
        auto* child = item->GetName() ? dynamic_cast<HTMLView*>(FindView(item->GetName())) : nullptr;
        if (child && child != this) {
            // The bars go before the resize: removing one adds its thickness to the view, which
            // would push a view already sized past its rectangle.
            child->DestroyScrollBar(Y_HORIZONTAL);
            child->DestroyScrollBar(Y_VERTICAL);
            child->MoveTo(rects[i].LeftTop());
            child->ResizeTo(rects[i].Width(), rects[i].Height());
            child->RelayoutView(false);
            child->UpdateScrollBars();
            child->YView::ScrollTo(YPoint(0, 0));
        } else if (item->GetFrameList()) {
            RelayoutFrames(item->GetFrameList(), rects[i]);
        }
    }
}
