/*
 * Draws a label left of a divider and leaves the rest of the view to a one-item menu bar, which
 * opens the menu and tracks it. Both constructors set fMenu first and then build the bar, so the
 * other methods use fMenuBar without a check. Clicks on the label and the keys that open the menu
 * are passed on to the bar. The bar's geometry is worked out again on attaching, on resizing and
 * when the divider moves. Archive and the archive constructor share their field names, so a change
 * to one needs the other.
 */
#include "MenuField.h"

#include "Menu.h"
#include "MenuBar.h"
#include "MenuItem.h"
#include "MenuLook.h"
#include "Navigable.h"
#include "PopUpMenu.h"
#include "Window.h"
#include "YMessage.h"

#include <cmath>

using namespace yeb::menus;

YMenuField::YMenuField(YRect frame, const char* name, const char* label, YMenu* menu,
    uint32 resizingMode, uint32 flags)
    : YView(frame, name, resizingMode, flags),
      fLabel(label != nullptr ? label : ""),
      fMenu(menu)
{
    // Half the width, cut to a whole pixel: a frame 201 wide puts the divider at 100. Without a
    // label it is 0.
    fDivider = label != nullptr && *label != '\0' ? std::floor(frame.Width() / 2) : 0;
    MakeBar();
}

YMenuField::YMenuField(YMessage* archive)
    : YView(archive),
      fDivider(0),
      fMenu(nullptr)
{
    const char* label = nullptr;
    if (archive->FindString("_label", &label) == Y_OK)
        fLabel = label;
    float divider = 0;
    if (archive->FindFloat("_divider", &divider) == Y_OK)
        fDivider = std::floor(divider);
    int32 align = Y_ALIGN_LEFT;
    if (archive->FindInt32("_align", &align) == Y_OK
        && (align == Y_ALIGN_LEFT || align == Y_ALIGN_RIGHT || align == Y_ALIGN_CENTER))
        fAlignment = static_cast<alignment>(align);
    YMessage menu;
    if (archive->FindMessage("_menu", &menu) == Y_OK) {
        const char* name = nullptr;
        menu.FindString("_name", &name);
        bool radio = false, fromMarked = false;
        menu.FindBool("_radio", &radio);
        menu.FindBool("_lfm", &fromMarked);
        fMenu = new YPopUpMenu(name != nullptr ? name : "", radio, fromMarked);
        YMessage item;
        for (int32 i = 0; menu.FindMessage("_items", i, &item) == Y_OK; i++) {
            bool flag = false;
            if (item.FindBool("_separator", &flag) == Y_OK && flag) {
                fMenu->AddSeparatorItem();
                continue;
            }
            const char* text = nullptr;
            item.FindString("_label", &text);
            YMessage message;
            auto* menuItem = new YMenuItem(text != nullptr ? text : "",
                item.FindMessage("_msg", &message) == Y_OK ? new YMessage(message) : nullptr);
            fMenu->AddItem(menuItem);
            // Marked once it is in the menu, because SetMarked reports the change through the
            // item's fMenu, which is null before that.
            if (item.FindBool("_marked", &flag) == Y_OK && flag)
                menuItem->SetMarked(true);
            if (item.FindBool("_disabled", &flag) == Y_OK && flag)
                menuItem->SetEnabled(false);
        }
    }
    // The bar has to exist before SetEnabled below, which passes the state on to it.
    MakeBar();
    bool disabled = false;
    if (archive->FindBool("_disabled", &disabled) == Y_OK && disabled)
        SetEnabled(false);
}

// The bar holds fMenu as its single item, or nothing when the menu is null. fPopUpMarker gives it
// the raised face with an arrow and lets a click anywhere on it open the first item. PlaceBar
// later fits the size to the font.
void YMenuField::MakeBar()
{
    YRect frame = Frame();
    fMenuBar = new YMenuBar(YRect(fDivider + 1, 1, frame.Width() - 1, frame.Height() - 1), "_mc_mb_",
        Y_FOLLOW_LEFT_RIGHT | Y_FOLLOW_TOP, Y_ITEMS_IN_ROW, false);
    fMenuBar->fPopUpMarker = true;
    if (fMenu != nullptr)
        fMenuBar->AddItem(fMenu);
    AddChild(fMenuBar);
    SetViewColor(Y_TRANSPARENT_32_BIT);
}

YMenuField::~YMenuField() = default;

// Children are kept out whatever the caller asks, since the archive constructor builds a bar of
// its own and a second one would come in with them.
status_t YMenuField::Archive(YMessage* into, bool) const
{
    // The menu bar is the field's own; the menu goes in by its items.
    status_t status = YView::Archive(into, false);
    if (status != Y_OK)
        return status;
    into->AddString("_label", fLabel.c_str());
    into->AddFloat("_divider", fDivider);
    if (fAlignment != Y_ALIGN_LEFT)
        into->AddInt32("_align", fAlignment);
    if (!fEnabled) {
        into->AddBool("_disabled", true);
        // The flags as they are when enabled, so the copy navigates again
        // once enabled.
        if (fNavigableWhenEnabled)
            into->ReplaceInt32("_flags", static_cast<int32>(Flags() | Y_NAVIGABLE));
    }
    if (fMenu == nullptr)
        return Y_OK;
    YMessage menu;
    menu.AddString("_name", fMenu->Name() != nullptr ? fMenu->Name() : "");
    menu.AddBool("_radio", fMenu->IsRadioMode());
    menu.AddBool("_lfm", fMenu->IsLabelFromMarked());
    for (int32 i = 0; i < fMenu->CountItems(); i++) {
        YMenuItem* item = fMenu->ItemAt(i);
        if (item->Submenu() != nullptr)
            continue;
        YMessage archive;
        if (dynamic_cast<YSeparatorItem*>(item) != nullptr) {
            archive.AddBool("_separator", true);
        } else {
            archive.AddString("_label", item->Label());
            if (item->Message() != nullptr)
                archive.AddMessage("_msg", item->Message());
            if (item->IsMarked())
                archive.AddBool("_marked", true);
            if (!item->IsEnabled())
                archive.AddBool("_disabled", true);
        }
        menu.AddMessage("_items", &archive);
    }
    into->AddMessage("_menu", &menu);
    return Y_OK;
}

YArchivable* YMenuField::Instantiate(YMessage* from)
{
    if (!validate_instantiation(from, "YMenuField"))
        return nullptr;
    return new YMenuField(from);
}

YMenuItem* YMenuField::MenuItem() const
{
    return fMenuBar->ItemAt(0);
}

void YMenuField::SetLabel(const char* label)
{
    fLabel = label != nullptr ? label : "";
    Invalidate();
}

void YMenuField::SetDivider(float divider)
{
    fDivider = std::floor(divider);
    PlaceBar();
    Invalidate();
}

void YMenuField::SetEnabled(bool enabled)
{
    if (fEnabled == enabled)
        return;
    fEnabled = enabled;
    // A disabled field leaves the Tab order, as a disabled control does.
    follow_enabled_in_navigation(this, enabled, &fNavigableWhenEnabled);
    fMenuBar->SetEnabled(enabled);
    fMenuBar->Invalidate();
    Invalidate();
}

// The bar starts one pixel right of the divider and is at least 20 wide. In a field 200 wide with
// the divider at 100 it gets 200 - 100 - 2 = 98. Its height follows the font: ascent 9.3 and
// descent 2.5 give 12 + 5 = 17, or less in a field too low for that.
void YMenuField::PlaceBar()
{
    YRect bounds = Bounds();
    fMenuBar->MoveTo(fDivider + 1, 1);
    font_height fh;
    fMenuBar->GetFontHeight(&fh);
    float height = std::ceil(fh.ascent + fh.descent) + 5;
    fMenuBar->ResizeTo(std::max(20.0f, bounds.right - fDivider - 2), std::min(height, bounds.Height() - 2));
    // The face shows the marked item's label up to the arrow, shortened
    // at its end when it is longer.
    const float room = fMenuBar->Bounds().right + 1 - 12 - (1 + yeb::menus::kRowPadding);
    // For a bar 98 wide the room is 98 + 1 - 12 - 9 = 78: text from x 9 ends at 87, where the
    // arrow begins. The floor of 1 matters, since YMenuItem::DrawContent takes 0 as no limit.
    fMenuBar->SetMaxContentWidth(std::max(1.0f, room));
}

void YMenuField::AttachedToWindow()
{
    if (Parent() != nullptr)
        SetViewColor(Parent()->ViewColor());
    else
        SetViewColor(make_color(219, 219, 219));
    SetLowColor(ViewColor());
    PlaceBar();
}

void YMenuField::FrameResized(float, float)
{
    PlaceBar();
}

void YMenuField::Draw(YRect)
{
    if (fLabel.empty())
        return;
    font_height fh;
    GetFontHeight(&fh);
    YRect bar = fMenuBar->Frame();
    float baseline = std::floor((bar.top + bar.bottom) / 2 + (fh.ascent - fh.descent) / 2);
    SetHighColor(fEnabled ? kMenuText : kMenuDisabledText);
    // The label's room runs from 3 to 3 before the divider.
    float width = StringWidth(fLabel.c_str());
    // With the divider at 100, a label 40 wide starts at 57 when right-aligned and at 30 when
    // centred; one too long for its room starts at 3 in either case.
    float x = 3;
    if (fAlignment == Y_ALIGN_RIGHT)
        x = std::max(3.0f, std::floor(fDivider - 3 - width));
    else if (fAlignment == Y_ALIGN_CENTER)
        x = std::max(3.0f, std::floor((fDivider - width) / 2));
    DrawString(fLabel.c_str(), YPoint(x, baseline));
    if (IsFocus()) {
        SetHighColor(make_color(0, 0, 229));
        StrokeLine(YPoint(x, baseline + 2), YPoint(x + width, baseline + 2));
    }
}

void YMenuField::SetAlignment(alignment label)
{
    if (label == fAlignment)
        return;
    fAlignment = label;
    Invalidate();
}

void YMenuField::MouseDown(YPoint where)
{
    // A click on the label opens the menu as well.
    if (!fEnabled)
        return;
    YRect bar = fMenuBar->Frame();
    // The point is in the bar's own coordinates, near its left end at half height. The bar looks
    // up the item there and starts tracking as for a click of its own.
    if (where.x <= fDivider)
        fMenuBar->MouseDown(YPoint(bar.Width() / 2 < 4 ? 1 : 4, bar.Height() / 2));
}

// Space, Enter, Up and Down open the menu in keyboard tracking and go no further; other keys, and
// all keys while the field is disabled, go to YView.
void YMenuField::KeyDown(const char* bytes, int32 numBytes)
{
    if (numBytes == 1 && fEnabled
        && (bytes[0] == Y_SPACE || bytes[0] == Y_ENTER || bytes[0] == Y_DOWN_ARROW || bytes[0] == Y_UP_ARROW)) {
        fMenuBar->StartMenuBar(0);
        return;
    }
    YView::KeyDown(bytes, numBytes);
}

void YMenuField::MakeFocus(bool focus)
{
    YView::MakeFocus(focus);
    Invalidate();
}

// Adds the divider and margins to what the bar asks for: with the divider at 100, a bar of 60 by
// 17 makes the field 184 by 19. Either pointer may be null.
void YMenuField::GetPreferredSize(float* width, float* height)
{
    float barWidth = 0, barHeight = 0;
    fMenuBar->GetPreferredSize(&barWidth, &barHeight);
    if (width != nullptr)
        *width = fDivider + barWidth + 24;
    if (height != nullptr)
        *height = barHeight + 2;
}
