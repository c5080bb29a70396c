/*
 * Shows one of several pages below a row of tabs. The tab view owns its tabs, and each tab owns
 * its page; fContainer holds just the page of the selected tab. Select takes the old page out,
 * puts the new one in and moves the keyboard mark along. fSelection and fFocusTab are indices into
 * fTabs, with -1 for none, so adding and removing tabs must keep them in step. Tab positions are
 * computed by TabFrame on demand, for drawing and for mouse hits alike.
 */
#include "TabView.h"

#include "ControlLook.h"
#include "Font.h"
#include "Window.h"
#include "YMessage.h"

#include <algorithm>
#include <cmath>

// ---- YTab

YTab::YTab(YView* contents)
{
    if (contents != nullptr) {
        fView = contents;
        // The label starts out as the page's name; it is a copy and does not follow later changes
        // of the name.
        if (contents->Name() != nullptr)
            fLabel = contents->Name();
    }
}

YTab::YTab(YMessage* archive)
    : YArchivable(archive)
{
    if (archive == nullptr)
        return;
    const char* label = nullptr;
    if (archive->FindString("_label", &label) == Y_OK)
        fLabel = label;
    bool disabled = false;
    // The flag is stored only for a disabled tab, so its absence means enabled.
    if (archive->FindBool("_disable", &disabled) == Y_OK)
        fEnabled = !disabled;
    YMessage page;
    if (archive->FindMessage("_view", &page) == Y_OK) {
        YArchivable* object = instantiate_object(&page);
        // The archive may hold an object that is not a view. The cast then gives null, and the
        // object is deleted here because nobody else has it.
        fView = dynamic_cast<YView*>(object);
        if (fView == nullptr)
            delete object;
    }
}

YTab::~YTab()
{
    if (fView != nullptr) {
        // The page must leave its parent before it is deleted, or the container would keep a
        // pointer to it.
        fView->RemoveSelf();
        delete fView;
    }
}

status_t YTab::Archive(YMessage* into, bool deep) const
{
    status_t status = YArchivable::Archive(into, deep);
    if (status != Y_OK)
        return status;
    into->AddString("_label", fLabel.c_str());
    if (!fEnabled)
        into->AddBool("_disable", true);
    // The page is stored only in a deep archive; a shallow one keeps the label and the enabled
    // state.
    if (deep && fView != nullptr) {
        YMessage page;
        if (fView->Archive(&page, true) == Y_OK)
            into->AddMessage("_view", &page);
    }
    return Y_OK;
}

YArchivable* YTab::Instantiate(YMessage* from)
{
    if (!validate_instantiation(from, "YTab"))
        return nullptr;
    return new YTab(from);
}

void YTab::SetLabel(const char* label)
{
    fLabel = label != nullptr ? label : "";
    if (fOwner != nullptr)
        fOwner->Invalidate();
}

void YTab::Select(YView* owner)
{
    // Marked as selected even when there is no page or container to show it in.
    fSelected = true;
    auto* tabView = dynamic_cast<YTabView*>(owner);
    if (fView == nullptr || tabView == nullptr || tabView->ContainerView() == nullptr)
        return;
    YView* container = tabView->ContainerView();
    // The page is fitted to the container before it is added, so it appears at the right size. One
    // that is already there is left alone.
    if (fView->Parent() != container) {
        fView->MoveTo(0, 0);
        fView->ResizeTo(container->Bounds().Width(), container->Bounds().Height());
        container->AddChild(fView);
    }
}

void YTab::Deselect()
{
    fSelected = false;
    // The page is only taken out of the container; the tab still owns it.
    if (fView != nullptr)
        fView->RemoveSelf();
}

void YTab::SetEnabled(bool enabled)
{
    fEnabled = enabled;
    if (fOwner != nullptr)
        fOwner->Invalidate();
}

void YTab::SetView(YView* view)
{
    // Without this check, setting the same page again would delete it and then keep the dead
    // pointer.
    if (view == fView)
        return;
    // Must be read before the old page is removed, since it has no parent afterwards.
    bool shown = fView != nullptr && fView->Parent() != nullptr;
    if (fView != nullptr) {
        fView->RemoveSelf();
        // The old page is destroyed here, so callers must not use it after this call.
        delete fView;
    }
    fView = view;
    // The new page takes the old one's place on screen only if that one was being shown.
    if (shown && fOwner != nullptr)
        Select(fOwner);
}

void YTab::DrawTab(YView* owner, YRect frame, tab_position position, bool)
{
    rgb_color base = ui_color(Y_PANEL_BACKGROUND_COLOR);
    bool front = position == Y_TAB_FRONT;
    YRect rect = frame;
    // Tabs behind the front one are two pixels lower.
    if (!front)
        rect.top += 2;
    owner->SetHighColor(front ? base : tint_color(base, Y_DARKEN_1_TINT));
    owner->FillRect(YRect(rect.left + 1, rect.top + 1, rect.right - 1, rect.bottom));
    rgb_color dark = ui_color(Y_CONTROL_BORDER_COLOR);
    rgb_color light = ui_color(Y_SHINE_COLOR);
    // The number must cover the four lines added below.
    owner->BeginLineArray(4);
    owner->AddLine(YPoint(rect.left, rect.bottom), YPoint(rect.left, rect.top + 1), dark);
    owner->AddLine(YPoint(rect.left + 1, rect.top), YPoint(rect.right - 1, rect.top), dark);
    owner->AddLine(YPoint(rect.right, rect.top + 1), YPoint(rect.right, rect.bottom), dark);
    owner->AddLine(YPoint(rect.left + 1, rect.bottom), YPoint(rect.left + 1, rect.top + 1), light);
    owner->EndLineArray();
    DrawLabel(owner, rect);
    // The mark needs three things: this tab has it, the tab view has the focus, and the window is
    // active. A view without a window skips the last test.
    if (fFocus && owner->IsFocus() && (owner->Window() == nullptr || owner->Window()->IsActive()))
        DrawFocusMark(owner, rect);
}

void YTab::DrawLabel(YView* owner, YRect frame)
{
    font_height height;
    owner->GetFontHeight(&height);
    std::string label = fLabel;
    YFont font;
    owner->GetFont(&font);
    // Leaves about 4 pixels free at each side and never asks for a negative width.
    font.TruncateString(&label, Y_TRUNCATE_END, std::max(0.0f, frame.Width() - 8));
    float width = owner->StringWidth(label.c_str());
    float x = std::floor(frame.left + (frame.Width() + 1 - width) / 2);
    // Centres the line of text by its ascent and descent: with a height of 23, an ascent of 10 and
    // a descent of 3, the baseline is (24 + 10 - 3) / 2 = 15.5, so 15 below the top.
    float baseline = std::floor(frame.top + (frame.Height() + 1 + height.ascent - height.descent) / 2);
    yeb::look::DrawLabel(owner, label.c_str(), YPoint(x, baseline), fEnabled, ui_color(Y_PANEL_BACKGROUND_COLOR));
}

void YTab::DrawFocusMark(YView* owner, YRect frame)
{
    font_height height;
    owner->GetFontHeight(&height);
    float width = owner->StringWidth(fLabel.c_str());
    float x = std::floor(frame.left + (frame.Width() + 1 - width) / 2);
    float baseline = std::floor(frame.top + (frame.Height() + 1 + height.ascent - height.descent) / 2);
    yeb::look::DrawFocusLine(owner, x, x + width - 1, baseline);
}

// ---- YTabView

YTabView::YTabView(YRect frame, const char* name, button_width width, uint32 resizingMode, uint32 flags)
    : YView(frame, name, resizingMode, flags),
      fTabWidth(width),
      fTabHeight(yeb::look::LineHeight() + 8)
{
    // Init places the container by fTabHeight, which is why the height is set in the initializers.
    Init();
}

YTabView::YTabView(YMessage* archive)
    : YView(archive),
      fTabWidth(Y_WIDTH_AS_USUAL),
      fTabHeight(yeb::look::LineHeight() + 8)
{
    // The container comes back as a child; pages come back with their tabs.
    while (CountChildren() > 0) {
        // Each removal shortens the list, so the first child is taken until none are left. This
        // must be finished before Init, whose new container would otherwise be deleted too.
        YView* child = ChildAt(0);
        child->RemoveSelf();
        delete child;
    }
    Init();
    if (archive == nullptr)
        return;
    int32 width = 0;
    if (archive->FindInt32("_but_width", &width) == Y_OK && width >= Y_WIDTH_AS_USUAL && width <= Y_WIDTH_FROM_LABEL)
        fTabWidth = static_cast<button_width>(width);
    float height = 0;
    if (archive->FindFloat("_tab_height", &height) == Y_OK)
        SetTabHeight(height);
    YMessage tabArchive;
    for (int32 i = 0; archive->FindMessage("_l_items", i, &tabArchive) == Y_OK; i++) {
        YArchivable* object = instantiate_object(&tabArchive);
        auto* tab = dynamic_cast<YTab*>(object);
        // An entry that is not a tab is deleted and skipped; the ones after it are still read.
        if (tab == nullptr) {
            delete object;
            continue;
        }
        // The target is the tab's own page, so AddTab sees no difference and does not replace it.
        AddTab(tab->View(), tab);
    }
    int32 selection = 0;
    // Comes last because Select ignores an index that has no tab yet.
    if (archive->FindInt32("_sel", &selection) == Y_OK)
        Select(selection);
}

YTabView::~YTabView()
{
    // The tabs delete their pages (taken out of the container first).
    fTabs.clear();
}

void YTabView::Init()
{
    SetViewColor(ui_color(Y_PANEL_BACKGROUND_COLOR));
    SetLowColor(ViewColor());
    YRect bounds = Bounds();
    // The container lies 3 pixels inside the page area below the tabs. LayOutContainer uses the
    // same margins, so the two must change together.
    fContainer = new YView(YRect(bounds.left + 3, bounds.top + fTabHeight + 3, bounds.right - 3, bounds.bottom - 3),
        "view container", Y_FOLLOW_ALL_SIDES, Y_FRAME_EVENTS);
    fContainer->SetViewColor(ViewColor());
    AddChild(fContainer);
}

status_t YTabView::Archive(YMessage* into, bool deep) const
{
    // The container and the shown page are archived with their tabs.
    status_t status = YView::Archive(into, false);
    if (status != Y_OK)
        return status;
    into->AddInt32("_but_width", fTabWidth);
    into->AddInt32("_sel", fSelection);
    into->AddFloat("_tab_height", fTabHeight);
    if (deep) {
        // The order of the entries is the order of the tabs, on which the stored selection
        // depends.
        for (const auto& tab : fTabs) {
            YMessage archive;
            if (tab->Archive(&archive, true) == Y_OK)
                into->AddMessage("_l_items", &archive);
        }
    }
    return Y_OK;
}

YArchivable* YTabView::Instantiate(YMessage* from)
{
    if (!validate_instantiation(from, "YTabView"))
        return nullptr;
    return new YTabView(from);
}

void YTabView::AttachedToWindow()
{
    // Tabs added before the view had a window were not selected by AddTab, so the first one is
    // chosen now. Select ignores it if it is disabled.
    if (fSelection < 0 && !fTabs.empty())
        Select(0);
}

void YTabView::LayOutContainer()
{
    YRect bounds = Bounds();
    fContainer->MoveTo(bounds.left + 3, bounds.top + fTabHeight + 3);
    // The sizes are held at 0 or above for a view smaller than its margins. A height of 200 with
    // tabs of 24 leaves 170.
    fContainer->ResizeTo(std::max(0.0f, bounds.Width() - 6), std::max(0.0f, bounds.Height() - fTabHeight - 6));
}

void YTabView::AddTab(YView* target, YTab* tab)
{
    // With no tab given, one is made around the target. A given tab keeps its page if the target
    // is null or the same; another target replaces and deletes that page.
    if (tab == nullptr)
        tab = new YTab(target);
    else if (target != nullptr && tab->View() != target)
        tab->SetView(target);
    tab->fOwner = this;
    // From here on the list owns the tab.
    fTabs.emplace_back(tab);
    if (fSelection < 0 && Window() != nullptr)
        Select(0);
    Invalidate();
}

YTab* YTabView::RemoveTab(int32 index)
{
    if (index < 0 || index >= CountTabs())
        return nullptr;
    // Released from the list before the erase, so the tab survives and belongs to the caller,
    // together with its page.
    YTab* tab = fTabs[index].release();
    fTabs.erase(fTabs.begin() + index);
    // Takes the page out of the container, which stays behind with this view.
    tab->Deselect();
    tab->fOwner = nullptr;
    tab->fFocus = false;
    if (fFocusTab >= CountTabs())
        fFocusTab = CountTabs() - 1;
    if (index == fSelection) {
        // Cleared first: the tab that moved into this place has the same index, and Select would
        // return early for it. Select also finds no old tab to deselect this way.
        fSelection = -1;
        if (!fTabs.empty())
            Select(std::min(index, CountTabs() - 1));
    } else if (index < fSelection) {
        // The same tab stays selected; its index drops by one, as from 2 to 1 when tab 0 goes.
        fSelection--;
    }
    Invalidate();
    return tab;
}

YTab* YTabView::TabAt(int32 index) const
{
    return index >= 0 && index < CountTabs() ? fTabs[index].get() : nullptr;
}

int32 YTabView::IndexOf(const YTab* tab) const
{
    for (int32 i = 0; i < CountTabs(); i++) {
        if (fTabs[i].get() == tab)
            return i;
    }
    return -1;
}

YView* YTabView::ViewForTab(int32 index) const
{
    YTab* tab = TabAt(index);
    return tab != nullptr ? tab->View() : nullptr;
}

void YTabView::Select(int32 index)
{
    YTab* tab = TabAt(index);
    // An unknown, disabled or already selected tab leaves everything as it is.
    if (tab == nullptr || !tab->IsEnabled() || index == fSelection)
        return;
    // The old page leaves the container before the new one enters, so two pages are never in it
    // through this path.
    if (YTab* old = TabAt(fSelection))
        old->Deselect();
    fSelection = index;
    tab->Select(this);
    SetFocusTab(index, true);
    Invalidate();
}

void YTabView::SetFocusTab(int32 index, bool focus)
{
    if (index < 0 || index >= CountTabs())
        return;
    // The old mark is taken away first, so that it does not remain on two tabs.
    if (YTab* old = TabAt(fFocusTab))
        old->MakeFocus(false);
    fFocusTab = focus ? index : -1;
    if (focus)
        fTabs[index]->MakeFocus(true);
    // Only the row of tabs is redrawn, as the page does not change with the mark.
    Invalidate(YRect(Bounds().left, Bounds().top, Bounds().right, Bounds().top + fTabHeight));
}

YRect YTabView::TabFrame(int32 index) const
{
    if (index < 0 || index >= CountTabs())
        return YRect();
    float widest = 0;
    // The widest label is measured only in the mode that needs it, and over all tabs, not just
    // those up to the index.
    if (fTabWidth == Y_WIDTH_FROM_WIDEST) {
        for (const auto& tab : fTabs)
            widest = std::max(widest, std::ceil(StringWidth(tab->Label())) + 20);
    }
    float left = Bounds().left + 6;
    // Adds up the widths of the tabs before this one. In the usual mode with bounds starting at 0,
    // labels 50 and 120 wide give widths of 100 and 140, so the frames run from 6 to 105 and from
    // 106 to 245.
    for (int32 i = 0; i <= index; i++) {
        float width;
        switch (fTabWidth) {
            case Y_WIDTH_FROM_WIDEST: width = widest; break;
            case Y_WIDTH_FROM_LABEL: width = std::ceil(StringWidth(fTabs[i]->Label())) + 20; break;
            case Y_WIDTH_AS_USUAL:
            default: width = std::max(100.0f, std::ceil(StringWidth(fTabs[i]->Label())) + 20); break;
        }
        if (i == index)
            return YRect(left, Bounds().top, left + width - 1, Bounds().top + fTabHeight);
        left += width;
    }
    return YRect();
}

void YTabView::Draw(YRect)
{
    YRect bounds = Bounds();
    YRect page(bounds.left, bounds.top + fTabHeight, bounds.right, bounds.bottom);
    rgb_color dark = ui_color(Y_CONTROL_BORDER_COLOR);
    rgb_color light = ui_color(Y_SHINE_COLOR);
    BeginLineArray(4);
    AddLine(page.LeftTop(), page.LeftBottom(), light);
    AddLine(page.LeftTop(), page.RightTop(), light);
    AddLine(page.RightTop(), page.RightBottom(), dark);
    AddLine(page.LeftBottom(), page.RightBottom(), dark);
    EndLineArray();
    // The front tab is left for last, so that it and the gap in the border are painted over the
    // others.
    for (int32 i = 0; i < CountTabs(); i++) {
        if (i == fSelection)
            continue;
        fTabs[i]->DrawTab(this, TabFrame(i), i == 0 ? Y_TAB_FIRST : Y_TAB_ANY);
    }
    if (YTab* front = TabAt(fSelection)) {
        YRect frame = TabFrame(fSelection);
        front->DrawTab(this, frame, Y_TAB_FRONT);
        // The front tab opens into its page.
        SetHighColor(ViewColor());
        StrokeLine(YPoint(frame.left + 1, page.top), YPoint(frame.right - 1, page.top));
    }
}

void YTabView::MouseDown(YPoint where)
{
    for (int32 i = 0; i < CountTabs(); i++) {
        if (TabFrame(i).Contains(where)) {
            // A click on a disabled tab ends here too, but Select then does nothing.
            Select(i);
            return;
        }
    }
}

void YTabView::KeyDown(const char* bytes, int32 numBytes)
{
    if (numBytes == 1 && CountTabs() > 0) {
        int32 count = CountTabs();
        // Without a mark the keys start from the selected tab, or from the first one if none is
        // selected.
        int32 at = fFocusTab >= 0 ? fFocusTab : std::max(0, fSelection);
        switch (bytes[0]) {
            case Y_LEFT_ARROW:
            case Y_UP_ARROW:
                // Adding the count keeps the remainder from being negative: from tab 0 of three,
                // (0 - 1 + 3) % 3 = 2. The arrows move only the mark; the page changes with space
                // or enter.
                SetFocusTab((at - 1 + count) % count, true);
                return;
            case Y_RIGHT_ARROW:
            case Y_DOWN_ARROW:
                SetFocusTab((at + 1) % count, true);
                return;
            case Y_SPACE:
            case Y_ENTER:
                Select(at);
                return;
            default:
                break;
        }
    }
    // Keys not handled above go on to the base class.
    YView::KeyDown(bytes, numBytes);
}

void YTabView::MakeFocus(bool focus)
{
    YView::MakeFocus(focus);
    // The mark starts at the selected tab, unless one was set before.
    if (focus && fFocusTab < 0 && fSelection >= 0)
        fFocusTab = fSelection;
    Invalidate(YRect(Bounds().left, Bounds().top, Bounds().right, Bounds().top + fTabHeight));
}

void YTabView::WindowActivated(bool)
{
    // The focus mark depends on whether the window is active, so the row of tabs is redrawn.
    Invalidate(YRect(Bounds().left, Bounds().top, Bounds().right, Bounds().top + fTabHeight));
}

void YTabView::FrameResized(float, float)
{
    Invalidate();
}

void YTabView::GetPreferredSize(float* width, float* height)
{
    YRect last = TabFrame(CountTabs() - 1);
    // Leaves as much room after the last tab as TabFrame leaves before the first. Without tabs the
    // index is -1, the frame is invalid and 100 is used.
    float w = last.IsValid() ? last.right + 6 : 100;
    float h = fTabHeight + 6;
    for (const auto& tab : fTabs) {
        if (tab->View() == nullptr)
            continue;
        float pw = 0, ph = 0;
        tab->View()->GetPreferredSize(&pw, &ph);
        // The 6 is the container's margin of 3 pixels on both sides. Taking the largest page means
        // that no page has to be cut when another tab is chosen.
        w = std::max(w, pw + 6);
        h = std::max(h, fTabHeight + 6 + ph);
    }
    if (width != nullptr)
        *width = w;
    if (height != nullptr)
        *height = h;
}

void YTabView::SetTabWidth(button_width width)
{
    fTabWidth = width;
    Invalidate();
}

void YTabView::SetTabHeight(float height)
{
    if (!std::isfinite(height))
        return;
    // Whole pixels from 8 to 200, so 30.4 becomes 30.
    fTabHeight = std::clamp(std::round(height), 8.0f, 200.0f);
    // The container begins below the tabs, so it must move and shrink or grow with their height.
    if (fContainer != nullptr)
        LayOutContainer();
    Invalidate();
}
