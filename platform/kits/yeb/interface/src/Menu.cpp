/*
 * Implements a menu as a view that owns a list of items, lays them out in a row or a column, and
 * links to other menus through items that carry a submenu. Changes to the list pass through
 * ItemChanged, which marks the layout stale and either redoes it at once or leaves it to the next
 * caller that needs frames. Look settings come from the display side by message and are applied
 * when the menu joins a window, before its items are measured. Marks, enabled state and labels
 * also travel upwards, from a submenu to the item that opens it. Choosing an item with mouse or
 * keys is handed to a MenuTracker.
 */
#include "Menu.h"

#include "DisplayLink.h"
#include "DisplayProtocol.h"
#include "MenuItem.h"
#include "MenuLook.h"
#include "MenuTracker.h"
#include "Window.h"
#include "YMessage.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

using namespace yeb::display;

namespace {

// Room left of a column item's content for its mark, and right of it for
// the submenu arrow.
constexpr float kMarkSpace = 18;
constexpr float kArrowSpace = 14;

}   // namespace

// ---- menu_info

void get_default_menu_info(menu_info* info)
{
    if (info == nullptr)
        return;
    // The struct is sent as raw bytes by set_menu_info, so zeroing it also clears the unused tails
    // of the two strings.
    memset(info, 0, sizeof(*info));
    info->font_size = 12;
    font_family family;
    font_style style;
    yeb_plain_font->GetFamilyAndStyle(&family, &style);
    snprintf(info->font_family, sizeof(info->font_family), "%s", family);
    snprintf(info->font_style, sizeof(info->font_style), "%s", style);
    info->background_color = make_color(219, 219, 219, 255);
    info->separator_style = 0;
    info->click_to_open = true;
    info->always_show_triggers = false;
}

// Gives Y_OK for every non-null argument: when the request fails or the reply doesn't fit, the
// built-in defaults are filled in instead.
status_t get_menu_info(menu_info* info)
{
    if (info == nullptr)
        return Y_BAD_VALUE;
    YMessage request(kDsGetMenuInfo);
    YMessage reply;
    const void* data = nullptr;
    ssize_t size = 0;
    // The size must match exactly, because the bytes are copied straight over the struct.
    if (Ask(&request, &reply) == Y_OK && reply.FindData("info", Y_RAW_TYPE, &data, &size) == Y_OK
        && size == sizeof(menu_info)) {
        memcpy(info, data, sizeof(menu_info));
        // The strings arrive as plain bytes, so both are terminated here before anything reads
        // them as C strings.
        info->font_family[sizeof(info->font_family) - 1] = '\0';
        info->font_style[sizeof(info->font_style) - 1] = '\0';
        return Y_OK;
    }
    get_default_menu_info(info);
    return Y_OK;
}

status_t set_menu_info(menu_info* info)
{
    if (info == nullptr)
        return Y_BAD_VALUE;
    YMessage request(kDsSetMenuInfo);
    request.AddData("info", Y_RAW_TYPE, info, sizeof(menu_info));
    return Ask(&request, nullptr);
}

// ---- YMenu

YMenu::YMenu(const char* name, menu_layout layout)
    : YView(YRect(0, 0, 10, 10), name, Y_FOLLOW_LEFT | Y_FOLLOW_TOP, Y_WILL_DRAW),
      fLayout(layout)
{
    get_default_menu_info(&fInfo);
    SetViewColor(fInfo.background_color);
    SetLowColor(fInfo.background_color);
    // Remembers the font counter as it stands now. ApplyInfo replaces the font only while the two
    // values still agree, so a font set from elsewhere is kept.
    fOwnFontSets = fFontSets;
}

YMenu::~YMenu()
{
    for (YMenuItem* item : fItems) {
        // The back pointer is cleared first, so the item no longer refers to this half-destroyed
        // menu while its own destructor runs.
        item->fMenu = nullptr;
        delete item;
    }
}

bool YMenu::AddItem(YMenuItem* item)
{
    return AddItem(item, CountItems());
}

// Takes ownership on success. An item that already sits in a menu is refused, and an index equal
// to the item count appends. After a false return the item still belongs to the caller.
bool YMenu::AddItem(YMenuItem* item, int32 index)
{
    if (item == nullptr || item->fMenu != nullptr || index < 0 || index > CountItems())
        return false;
    fItems.insert(fItems.begin() + index, item);
    item->Install(this);
    // An item that arrives already marked must clear the other marks in radio mode, just as one
    // marked later does.
    if (item->IsMarked() && fRadioMode)
        MarkChanged(item);
    ItemChanged(item, true);
    return true;
}

bool YMenu::AddItem(YMenu* submenu)
{
    return AddItem(submenu, CountItems());
}

// Wraps the submenu in a new item. A submenu that already has a superitem is refused, so it can't
// hang in two places.
bool YMenu::AddItem(YMenu* submenu, int32 index)
{
    if (submenu == nullptr || submenu->fSuperitem != nullptr)
        return false;
    auto* item = new YMenuItem(submenu);
    if (!AddItem(item, index)) {
        // Both ends of the link are cut before the wrapper is deleted. The caller keeps the
        // submenu, and with fSuperitem null it can be added again.
        item->fSubmenu = nullptr;
        submenu->fSuperitem = nullptr;
        delete item;
        return false;
    }
    return true;
}

bool YMenu::AddSeparatorItem()
{
    return AddItem(new YSeparatorItem);
}

bool YMenu::RemoveItem(YMenuItem* item)
{
    int32 index = IndexOf(item);
    if (index < 0)
        return false;
    RemoveItem(index);
    return true;
}

// Hands the item back to the caller, who then owns it. The selection is dropped first if it points
// at this item, so fSelected can't outlive it.
YMenuItem* YMenu::RemoveItem(int32 index)
{
    if (index < 0 || index >= CountItems())
        return nullptr;
    YMenuItem* item = fItems[index];
    if (fSelected == item)
        fSelected = nullptr;
    fItems.erase(fItems.begin() + index);
    item->Uninstall();
    fLayoutValid = false;
    if (!LaysOutLater()) {
        LayoutItems();
        Invalidate();
    }
    return item;
}

bool YMenu::RemoveItem(YMenu* submenu)
{
    int32 index = IndexOf(submenu);
    if (index < 0)
        return false;
    YMenuItem* item = RemoveItem(index);
    // The submenu goes back to the caller; its item goes.
    item->fSubmenu = nullptr;
    submenu->fSuperitem = nullptr;
    delete item;
    return true;
}

bool YMenu::RemoveItems(int32 index, int32 count, bool deleteItems)
{
    if (index < 0 || count < 0 || index + count > CountItems())
        return false;
    for (int32 i = 0; i < count; i++) {
        // The index stays the same because each removal shifts the rest down. With A, B, C, D,
        // index 1 and count 2, B goes first, then C, which has moved to 1.
        YMenuItem* item = RemoveItem(index);
        if (deleteItems)
            delete item;
    }
    return true;
}

YMenuItem* YMenu::ItemAt(int32 index) const
{
    if (index < 0 || index >= CountItems())
        return nullptr;
    return fItems[index];
}

YMenu* YMenu::SubmenuAt(int32 index) const
{
    YMenuItem* item = ItemAt(index);
    return item != nullptr ? item->Submenu() : nullptr;
}

int32 YMenu::IndexOf(const YMenuItem* item) const
{
    auto it = std::find(fItems.begin(), fItems.end(), item);
    return it == fItems.end() ? -1 : static_cast<int32>(it - fItems.begin());
}

int32 YMenu::IndexOf(const YMenu* submenu) const
{
    for (int32 i = 0; i < CountItems(); i++) {
        if (fItems[i]->Submenu() == submenu)
            return i;
    }
    return -1;
}

// Searches depth first: an item is tested before its submenu, and that submenu before the next
// item. The first match in this order wins when labels repeat.
YMenuItem* YMenu::FindItem(const char* label) const
{
    if (label == nullptr)
        return nullptr;
    for (YMenuItem* item : fItems) {
        if (strcmp(item->Label(), label) == 0)
            return item;
        if (item->Submenu() != nullptr) {
            if (YMenuItem* found = item->Submenu()->FindItem(label))
                return found;
        }
    }
    return nullptr;
}

// Uses the same depth-first order as the label search. Items without a message are skipped, but
// their submenus are still searched.
YMenuItem* YMenu::FindItem(uint32 command) const
{
    for (YMenuItem* item : fItems) {
        if (item->Message() != nullptr && item->Message()->what == command)
            return item;
        if (item->Submenu() != nullptr) {
            if (YMenuItem* found = item->Submenu()->FindItem(command))
                return found;
        }
    }
    return nullptr;
}

// Looks at this menu's own items only, not into submenus, and returns the first marked one.
YMenuItem* YMenu::FindMarked() const
{
    for (YMenuItem* item : fItems) {
        if (item->IsMarked())
            return item;
    }
    return nullptr;
}

YMenu* YMenu::Supermenu() const
{
    return fSuperitem != nullptr ? fSuperitem->Menu() : nullptr;
}

// Goes on after a failure, so the remaining items still get the target. The status is the last
// failure among this menu's own items.
status_t YMenu::SetTargetForItems(YHandler* target)
{
    status_t status = Y_OK;
    for (YMenuItem* item : fItems) {
        status_t result = item->SetTarget(target);
        if (result != Y_OK)
            status = result;
        if (item->Submenu() != nullptr)
            item->Submenu()->SetTargetForItems(target);
    }
    return status;
}

status_t YMenu::SetTargetForItems(YMessenger messenger)
{
    for (YMenuItem* item : fItems) {
        item->SetTarget(messenger);
        if (item->Submenu() != nullptr)
            item->Submenu()->SetTargetForItems(messenger);
    }
    return Y_OK;
}

void YMenu::SetEnabled(bool enabled)
{
    if (fEnabled == enabled)
        return;
    fEnabled = enabled;
    Invalidate();
    // The superitem is redrawn too, as it lies in another menu that this Invalidate doesn't reach.
    if (fSuperitem != nullptr && fSuperitem->Menu() != nullptr)
        fSuperitem->Menu()->InvalidateItem(fSuperitem);
}

// A menu counts as enabled only if every menu above it is enabled as well, so disabling one menu
// disables the whole branch below it.
bool YMenu::IsEnabled() const
{
    if (!fEnabled)
        return false;
    YMenu* super = Supermenu();
    return super == nullptr || super->IsEnabled();
}

void YMenu::SetRadioMode(bool on)
{
    fRadioMode = on;
    // Taking the label from the marked item relies on there being a single mark, so it can't stay
    // on without radio mode. SetLabelFromMarked turns radio mode on for the same reason.
    if (!on)
        fLabelFromMarked = false;
}

void YMenu::SetLabelFromMarked(bool on)
{
    fLabelFromMarked = on;
    if (on) {
        fRadioMode = true;
        UpdateSuperitemLabel();
    }
}

void YMenu::SetMaxContentWidth(float width)
{
    // Zero means no limit, and negative widths are turned into zero. The limit affects only column
    // layout.
    fMaxContentWidth = std::max(0.0f, width);
    fLayoutValid = false;
    LayoutItems();
}

YMenuItem* YMenu::ItemAtPoint(YPoint where) const
{
    // Frames may be stale while layout is deferred, so they are brought up to date before the hit
    // test, even in this const method.
    if (!fLayoutValid)
        const_cast<YMenu*>(this)->LayoutItems();
    for (YMenuItem* item : fItems) {
        if (item->fFrame.Contains(where))
            return item;
    }
    return nullptr;
}

YMenuItem* YMenu::CurrentSelection() const
{
    return fSelected;
}

void YMenu::ApplyInfo()
{
    menu_info info;
    if (get_menu_info(&info) == Y_OK)
        fInfo = info;
    if (fFontSets == fOwnFontSets) {
        YFont font;
        font.SetFamilyAndStyle(fInfo.font_family, fInfo.font_style);
        font.SetSize(fInfo.font_size);
        SetFont(&font);
        fOwnFontSets = fFontSets;
    }
    rgb_color background = fInfo.background_color;
    // The background is forced opaque, whatever alpha the settings carry.
    background.alpha = 255;
    SetViewColor(background);
    SetLowColor(background);
    fLayoutValid = false;
}

float YMenu::ItemHeight() const
{
    font_height height;
    GetFontHeight(&height);
    // Leading is left out and the sum is rounded up: an ascent of 9.3 and a descent of 2.4 give
    // 12.
    return std::ceil(height.ascent + height.descent);
}

// Reads the item frames as they are, so callers must have a valid layout first. The added 1 leaves
// room for the edge beyond the last frame. An empty column still gets 40 by 4.
void YMenu::ComputeSize(float* width, float* height) const
{
    float w = 0, h = 0;
    if (fLayout == Y_ITEMS_IN_ROW) {
        for (YMenuItem* item : fItems)
            w = std::max(w, item->fFrame.right + 1);
        h = ItemHeight() + 5;
    } else {
        for (YMenuItem* item : fItems) {
            w = std::max(w, item->fFrame.right + 1);
            h = std::max(h, item->fFrame.bottom + 1);
        }
        if (fItems.empty()) {
            w = 40;
            h = 4;
        }
    }
    if (width != nullptr)
        *width = w;
    if (height != nullptr)
        *height = h;
}

// Chooses triggers, measures the items and sets their frames, then resizes the view if it is to
// fit its content.
void YMenu::LayoutItems(int32)
{
    // Triggers: an item without one of its own takes the first letter of
    // its label that no earlier item uses.
    std::string used;
    // Explicit triggers are all collected before any are chosen, so an item's own trigger is
    // respected even when it comes late in the list.
    for (YMenuItem* item : fItems) {
        item->fChosenTrigger = 0;
        if (item->fTrigger != 0)
            used += static_cast<char>(tolower(static_cast<uint8>(item->fTrigger)));
    }
    // With "Open" and "Options", neither having a trigger, the first takes O and the second falls
    // through to p. Comparison ignores case, but the letter is stored as written. An item with no
    // free letter or digit keeps 0.
    for (YMenuItem* item : fItems) {
        if (item->fTrigger != 0)
            continue;
        for (char c : item->fLabel) {
            char lower = static_cast<char>(tolower(static_cast<uint8>(c)));
            if (isalnum(static_cast<uint8>(c)) && used.find(lower) == std::string::npos) {
                item->fChosenTrigger = c;
                used += lower;
                break;
            }
        }
    }

    float contentHeight = ItemHeight();
    if (fLayout == Y_ITEMS_IN_ROW) {
        float x = 1;
        // A row that isn't sized to fit stretches its items to the view. With a content height of
        // 12 and bounds 20 high, the bottom is max(16, 19) = 19.
        float bottom = std::max(contentHeight + 4, Bounds().Height() - 1);
        if (fResizeToFit)
            bottom = contentHeight + 4;
        for (YMenuItem* item : fItems) {
            float w = 0, h = 0;
            item->GetContentSize(&w, &h);
            // Frames include both edges, hence the - 1 here and the + 1 where the next item
            // starts.
            item->fFrame = YRect(x, 1, x + std::ceil(w) + 2 * yeb::menus::kRowPadding - 1, bottom);
            x = item->fFrame.right + 1;
        }
    } else {
        float widest = 0;
        float shortcutWidth = 0;
        bool anySubmenu = false;
        for (YMenuItem* item : fItems) {
            float w = 0, h = 0;
            item->GetContentSize(&w, &h);
            widest = std::max(widest, w);
            // Measured with the same strings for any shortcut, so the reserved width doesn't
            // depend on which letter an item uses.
            if (item->fShortcut != 0)
                shortcutWidth = std::max(shortcutWidth, StringWidth("W") + StringWidth("\xe2\x8c\x98") + 14);
            if (item->fSubmenu != nullptr)
                anySubmenu = true;
        }
        if (fMaxContentWidth > 0)
            widest = std::min(widest, fMaxContentWidth);
        // Shortcuts and submenu arrows share one space at the right, so the larger one counts.
        // With a widest content of 60.4, a submenu and no shortcuts, this is 1 + 18 + 61 + 8 + 14
        // = 102. Frames then end at 101, and ComputeSize reports 102.
        float right = 1 + kMarkSpace + std::ceil(widest) + 8 + std::max(shortcutWidth, anySubmenu ? kArrowSpace : 0.0f);
        float y = 1;
        for (YMenuItem* item : fItems) {
            float w = 0, h = 0;
            item->GetContentSize(&w, &h);
            // Separators get no extra height. A content height of 12 makes an ordinary item 16
            // high: the first covers 1 to 16 and the next starts at 17.
            float itemHeight = dynamic_cast<YSeparatorItem*>(item) != nullptr ? std::ceil(h) : std::ceil(h) + 4;
            item->fFrame = YRect(1, y, right - 1, y + itemHeight - 1);
            y += itemHeight;
        }
    }
    // Set before the resize, so code run from ResizeTo that checks the flag doesn't start another
    // layout.
    fLayoutValid = true;
    if (fResizeToFit) {
        float width = 0, height = 0;
        ComputeSize(&width, &height);
        // A row keeps the width it was given; only its height follows the content.
        if (fLayout == Y_ITEMS_IN_ROW)
            width = Bounds().Width();
        if (width != Bounds().Width() || height != Bounds().Height())
            ResizeTo(width, height);
    }
}

void YMenu::GetPreferredSize(float* width, float* height)
{
    if (!fLayoutValid)
        LayoutItems();
    float w = 0, h = 0;
    ComputeSize(&w, &h);
    if (width != nullptr)
        *width = w;
    if (height != nullptr)
        *height = h;
}

void YMenu::ResizeToPreferred()
{
    float width = 0, height = 0;
    GetPreferredSize(&width, &height);
    ResizeTo(width, height);
}

void YMenu::FrameResized(float, float)
{
    // Only a row that isn't sized to fit takes its item heights from the bounds. Column frames
    // depend on content alone and stay valid.
    if (fLayout == Y_ITEMS_IN_ROW && !fResizeToFit) {
        fLayoutValid = false;
        bool resize = fResizeToFit;
        fResizeToFit = false;
        LayoutItems();
        fResizeToFit = resize;
    }
    Invalidate();
}

void YMenu::AttachedToWindow()
{
    // Must come before LayoutItems, because it may change the font the items are measured with.
    ApplyInfo();
    fShowTriggers = fInfo.always_show_triggers;
    LayoutItems();
    YView::AttachedToWindow();
}

void YMenu::DetachedFromWindow()
{
    YView::DetachedFromWindow();
}

// Tells where this menu opens as a submenu: below its superitem in a row, to the right of it in a
// column. Without a superitem in a menu that is in a window, the result is (0, 0).
YPoint YMenu::ScreenLocation()
{
    if (fSuperitem == nullptr || Supermenu() == nullptr || Supermenu()->Window() == nullptr)
        return YPoint(0, 0);
    YMenu* super = Supermenu();
    YRect frame = super->ConvertToScreen(fSuperitem->Frame());
    if (super->Layout() == Y_ITEMS_IN_ROW)
        return YPoint(frame.left, frame.bottom + 1);
    // One up, because the first item starts at y = 1 inside the menu; it then lines up with the
    // top of the superitem.
    return YPoint(frame.right + 1, frame.top - 1);
}

void YMenu::Draw(YRect updateRect)
{
    if (!fLayoutValid)
        LayoutItems();
    YRect bounds = Bounds();
    rgb_color background = ViewColor();
    if (fLayout == Y_ITEMS_IN_COLUMN && Parent() == nullptr) {
        // A menu in its own window: a dark outline with a light inner edge.
        SetHighColor(yeb::menus::Shade(background, 0.55f));
        StrokeRect(bounds);
    }
    for (YMenuItem* item : fItems) {
        if (item->fFrame.Intersects(updateRect))
            item->Draw();
    }
}

void YMenu::MouseDown(YPoint where)
{
    YView::MouseDown(where);
}

void YMenu::KeyDown(const char* bytes, int32 numBytes)
{
    YView::KeyDown(bytes, numBytes);
}

void YMenu::MessageReceived(YMessage* message)
{
    YView::MessageReceived(message);
}

// Returns the tracker's choice, or null when tracking can't start. The sticky rectangle is
// optional and is copied into the options.
YMenuItem* YMenu::Track(YPoint screenWhere, bool sticky, bool keyboard, YRect* stickyRect)
{
    if (!yeb::menus::CanTrack())
        return nullptr;
    yeb::menus::MenuTracker tracker(this, false);
    yeb::menus::MenuTracker::Options options;
    options.sticky = sticky;
    options.keyboard = keyboard;
    options.allowSticky = true;
    if (stickyRect != nullptr) {
        options.stickyRect = *stickyRect;
        options.hasStickyRect = true;
    }
    YMenuItem* chosen = tracker.Track(screenWhere, options);
    tracker.Close(false);
    return chosen;
}

void YMenu::Select(YMenuItem* item)
{
    if (item == fSelected)
        return;
    YMenuItem* old = fSelected;
    // The new selection is stored before either Highlight call, so CurrentSelection already gives
    // the new item during them. Passing null just clears the selection.
    fSelected = item;
    if (old != nullptr) {
        old->Highlight(false);
        InvalidateItem(old);
    }
    if (item != nullptr) {
        item->Highlight(true);
        InvalidateItem(item);
    }
}

void YMenu::InvalidateItem(YMenuItem* item)
{
    if (Window() != nullptr)
        Invalidate(item->fFrame);
}

// A menu in no window and in no view (a pop-up or a submenu not shown)
// lays its items out once they are needed (drawn, measured, opened, their
// frames asked for), not at each change: a menu filled item by item would
// measure every item again at each addition.
bool YMenu::LaysOutLater() const
{
    return Window() == nullptr && Parent() == nullptr;
}

void YMenu::ItemChanged(YMenuItem* item, bool layout)
{
    // A layout change makes the frames stale and affects the whole menu. Any other change redraws
    // just the one item.
    if (layout) {
        fLayoutValid = false;
        if (LaysOutLater())
            return;
        LayoutItems();
        Invalidate();
    } else {
        InvalidateItem(item);
    }
}

void YMenu::MarkChanged(YMenuItem* item)
{
    if (fRadioMode && item->IsMarked()) {
        for (YMenuItem* other : fItems) {
            if (other != item && other->fMarked) {
                // The field is written directly, so clearing the other marks doesn't lead back
                // into this method.
                other->fMarked = false;
                InvalidateItem(other);
            }
        }
    }
    InvalidateItem(item);
    // Comes after the other marks are cleared, since FindMarked returns the first one it meets. If
    // A were still marked when C is chosen, the superitem would keep showing A.
    UpdateSuperitemLabel();
}

void YMenu::UpdateSuperitemLabel()
{
    if (!fLabelFromMarked || fSuperitem == nullptr)
        return;
    YMenuItem* marked = FindMarked();
    // With nothing marked, the label falls back to the menu's name, or to an empty string if it
    // has none.
    fSuperitem->SetLabel(marked != nullptr ? marked->Label() : (Name() != nullptr ? Name() : ""));
}
