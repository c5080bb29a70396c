/*
 * Keeps one menu entry's label, state, shortcut and submenu, draws it with its menu as the canvas,
 * and sends its message when it is chosen. The setters store the value and then tell the menu, if
 * there is one, so an item can be set up before it is added. The selection is held by the menu,
 * not here, while the frame is stored here and brought up to date by the menu's layout. Drawing
 * sets the colours first and then calls DrawContent, which relies on them. The separator replaces
 * the size, drawing and enabling with its own.
 */
#include "MenuItem.h"

#include "Font.h"
#include "InterfaceDefs.h"
#include "Menu.h"
#include "MenuBar.h"
#include "MenuLook.h"
#include "Window.h"
#include "YMessage.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <string>

using namespace yeb::menus;

namespace {

constexpr float kMarkSpace = 18;
const char* const kCommandSign = "\xe2\x8c\x98";   // U+2318

// The sign a shortcut key shows as: its letter in upper case, or an arrow
// for the arrow keys, whose codes are control characters with no glyph of
// their own (the font's missing-glyph box would stand for all four).
std::string shortcut_sign(char shortcut, const YFont& font)
{
    const char* arrow = nullptr;
    switch (static_cast<uint8>(shortcut)) {
    case Y_LEFT_ARROW:
        arrow = "\xe2\x86\x90";   // U+2190
        break;
    case Y_UP_ARROW:
        arrow = "\xe2\x86\x91";   // U+2191
        break;
    case Y_RIGHT_ARROW:
        arrow = "\xe2\x86\x92";   // U+2192
        break;
    case Y_DOWN_ARROW:
        arrow = "\xe2\x86\x93";   // U+2193
        break;
    default:
        return std::string(1, static_cast<char>(toupper(static_cast<uint8>(shortcut))));
    }
    bool has = false;
    font.HasGlyphs(arrow, 1, &has);
    if (has)
        return arrow;
    static const char* const kPlain[] = {"<", ">", "^", "v"};
    // The plain signs are picked by distance from Y_LEFT_ARROW, so the table's order must follow
    // the key codes: left, right, up, down. Other keys have returned above, which keeps the index
    // within 0 to 3.
    return kPlain[static_cast<uint8>(shortcut) - Y_LEFT_ARROW];
}

}   // namespace

// A shortcut implies the Command key, so 's' with no modifiers answers to Command-S; without a
// shortcut the modifiers are dropped.
YMenuItem::YMenuItem(const char* label, YMessage* message, char shortcut, uint32 modifiers)
    : YInvoker(message, nullptr, nullptr),
      fLabel(label != nullptr ? label : ""),
      fShortcut(shortcut),
      fModifiers(shortcut != 0 ? (modifiers | Y_COMMAND_KEY) : 0)
{
}

// Takes ownership of the submenu, which the destructor deletes. A submenu that already hangs from
// another item is not taken: this item then has no submenu and an empty label.
YMenuItem::YMenuItem(YMenu* submenu, YMessage* message)
    : YInvoker(message, nullptr, nullptr)
{
    if (submenu != nullptr && submenu->fSuperitem == nullptr) {
        fSubmenu = submenu;
        submenu->fSuperitem = this;
        fLabel = submenu->Name() != nullptr ? submenu->Name() : "";
        if (submenu->IsLabelFromMarked() && submenu->FindMarked() != nullptr)
            fLabel = submenu->FindMarked()->Label();
    }
}

YMenuItem::~YMenuItem()
{
    if (fMenu != nullptr)
        fMenu->RemoveItem(this);
    if (fSubmenu != nullptr) {
        // Cut before the delete, so that the submenu's teardown cannot reach back into this
        // half-destroyed item.
        fSubmenu->fSuperitem = nullptr;
        // A submenu shown in a window is taken out of it first.
        if (fSubmenu->Parent() == nullptr && fSubmenu->Window() != nullptr)
            fSubmenu->Window()->RemoveChild(fSubmenu);
        delete fSubmenu;
    }
}

void YMenuItem::Install(YMenu* menu)
{
    fMenu = menu;
}

void YMenuItem::Uninstall()
{
    fMenu = nullptr;
}

void YMenuItem::SetLabel(const char* label)
{
    std::string text = label != nullptr ? label : "";
    if (text == fLabel)
        return;
    fLabel = text;
    if (fMenu == nullptr)
        return;
    fMenu->ItemChanged(this, true);
    // The marked item of a menu that labels its superitem shows there too.
    if (fMarked)
        fMenu->UpdateSuperitemLabel();
}

void YMenuItem::SetEnabled(bool enabled)
{
    if (fEnabled == enabled)
        return;
    fEnabled = enabled;
    if (fSubmenu != nullptr)
        fSubmenu->SetEnabled(enabled);
    if (fMenu != nullptr)
        fMenu->ItemChanged(this, false);
}

bool YMenuItem::IsEnabled() const
{
    // The item that opens a disabled submenu is disabled with it, however
    // the submenu came to be disabled (before it was added, too).
    if (!fEnabled || (fSubmenu != nullptr && !fSubmenu->fEnabled))
        return false;
    // A disabled menu disables its items; an item outside a menu goes by its own state and its
    // submenu's.
    return fMenu == nullptr || fMenu->IsEnabled();
}

void YMenuItem::SetMarked(bool marked)
{
    if (fMarked == marked)
        return;
    fMarked = marked;
    if (fMenu != nullptr)
        fMenu->MarkChanged(this);
}

void YMenuItem::SetTrigger(char trigger)
{
    fTrigger = trigger;
    if (fMenu != nullptr)
        fMenu->ItemChanged(this, true);
}

void YMenuItem::SetShortcut(char shortcut, uint32 modifiers)
{
    fShortcut = shortcut;
    fModifiers = shortcut != 0 ? (modifiers | Y_COMMAND_KEY) : 0;
    if (fMenu != nullptr)
        fMenu->ItemChanged(this, true);
}

char YMenuItem::Shortcut(uint32* modifiers) const
{
    if (modifiers != nullptr)
        *modifiers = fModifiers;
    return fShortcut;
}

// Lays the menu out first when its layout is out of date. Code that reads fFrame directly, as Draw
// does, gets the rectangle of the last layout instead.
YRect YMenuItem::Frame() const
{
    if (fMenu != nullptr && !fMenu->fLayoutValid)
        fMenu->LayoutItems();
    return fFrame;
}

bool YMenuItem::IsSelected() const
{
    return fMenu != nullptr && fMenu->fSelected == this;
}

// fTrigger wins over fChosenTrigger. The offset is the byte position of the first match in either
// case: 'a' in "Save As" gives 1. When the label lacks the character the offset is -1 but the
// trigger is still returned, so the key works without an underline.
char YMenuItem::ShownTrigger(int32* offset) const
{
    char trigger = fTrigger != 0 ? fTrigger : fChosenTrigger;
    if (offset != nullptr) {
        *offset = -1;
        for (size_t i = 0; trigger != 0 && i < fLabel.size(); i++) {
            if (tolower(static_cast<uint8>(fLabel[i])) == tolower(static_cast<uint8>(trigger))) {
                *offset = static_cast<int32>(i);
                break;
            }
        }
    }
    return trigger;
}

// Fails with Y_NOT_ALLOWED when disabled, with Y_BAD_VALUE when there is no message, and with
// Y_BAD_PORT_ID when there is neither a target nor a menu bar in a window to fall back on.
status_t YMenuItem::Invoke(YMessage* message)
{
    if (!IsEnabled())
        return Y_NOT_ALLOWED;
    YMessage* what = message != nullptr ? message : Message();
    if (what == nullptr)
        return Y_BAD_VALUE;
    if (!HasTarget()) {
        // Without a target of its own the item sends to the window of the
        // menu bar (or field) it belongs to.
        YMenu* top = fMenu;
        // Climbs by supermenus rather than asking fMenu for its window, since an open submenu sits
        // in a window of its own during tracking. A menu whose topmost menu is not a YMenuBar
        // finds no window.
        while (top != nullptr && top->Supermenu() != nullptr)
            top = top->Supermenu();
        YWindow* window = dynamic_cast<YMenuBar*>(top) != nullptr ? top->Window() : nullptr;
        if (window == nullptr)
            return Y_BAD_PORT_ID;
        // A copy, so the added fields do not pile up in the item's own message over repeated
        // choices.
        YMessage copy(*what);
        AddInvokeFields(&copy);
        return YMessenger(window).SendMessage(&copy, HandlerForReply(), Timeout());
    }
    return YInvoker::Invoke(message);
}

void YMenuItem::AddInvokeFields(YMessage* copy)
{
    YInvoker::AddInvokeFields(copy);
    if (fMenu != nullptr)
        copy->AddInt32("index", fMenu->IndexOf(this));
}

void YMenuItem::GetContentSize(float* width, float* height)
{
    float w = 0, h = 0;
    if (fMenu != nullptr) {
        w = fMenu->StringWidth(fLabel.c_str());
        font_height fh;
        fMenu->GetFontHeight(&fh);
        h = std::ceil(fh.ascent + fh.descent);
    }
    if (width != nullptr)
        *width = w;
    if (height != nullptr)
        *height = h;
}

// For a frame at 10, 20 the label starts at 18, 22 in a row and at 28, 22 in a column.
YPoint YMenuItem::ContentLocation() const
{
    if (fMenu == nullptr)
        return YPoint(0, 0);
    if (fMenu->Layout() == Y_ITEMS_IN_ROW)
        return YPoint(fFrame.left + yeb::menus::kRowPadding, fFrame.top + 2);
    return YPoint(fFrame.left + kMarkSpace, fFrame.top + 2);
}

// Empty because Draw paints the highlight itself.
void YMenuItem::Highlight(bool)
{
}

void YMenuItem::DrawContent()
{
    if (fMenu == nullptr)
        return;
    font_height fh;
    fMenu->GetFontHeight(&fh);
    YPoint at = ContentLocation();
    float baseline = at.y + std::ceil(fh.ascent) - 1;
    // A menu field's face too low for a row of the menu's font: the label
    // rises until its descenders end on the face's bottom edge at most,
    // rather than run past that edge and be cut.
    if (auto* bar = dynamic_cast<YMenuBar*>(fMenu); bar != nullptr && bar->fPopUpMarker)
        baseline = std::min(baseline, bar->Bounds().bottom - std::ceil(fh.descent));
    std::string label = fLabel;
    if (fMenu->MaxContentWidth() > 0) {
        YFont font;
        fMenu->GetFont(&font);
        font.TruncateString(&label, Y_TRUNCATE_END, fMenu->MaxContentWidth());
    }
    fMenu->DrawString(label.c_str(), YPoint(at.x, baseline));
    int32 offset = -1;
    ShownTrigger(&offset);
    // The offset counts in the full label, so after shortening it can lie past the text shown; the
    // underline is then left out.
    if (fMenu->fShowTriggers && offset >= 0 && offset < static_cast<int32>(label.size())) {
        float x = at.x + fMenu->StringWidth(label.c_str(), offset);
        float w = fMenu->StringWidth(label.c_str() + offset, 1);
        fMenu->StrokeLine(YPoint(x, baseline + 2), YPoint(x + w - 1, baseline + 2));
    }
}

// Paints in layers: ground, label, then mark and right-hand sign, the last two in a column only.
// An item not shown as selected fills nothing and relies on the menu's background; a disabled one
// is not shown as selected. The low colour has to match the ground so that the text's edges blend
// with it.
void YMenuItem::Draw()
{
    YMenu* menu = fMenu;
    if (menu == nullptr)
        return;
    rgb_color background = Opaque(menu->ViewColor());
    bool enabled = IsEnabled();
    bool selected = IsSelected() && enabled;
    menu->SetLowColor(selected ? Shade(background, 0.75f) : background);
    if (selected) {
        menu->SetHighColor(Shade(background, 0.75f));
        menu->FillRect(fFrame);
    }
    menu->SetHighColor(enabled ? kMenuText : kMenuDisabledText);
    DrawContent();
    if (menu->Layout() == Y_ITEMS_IN_ROW)
        return;
    font_height fh;
    menu->GetFontHeight(&fh);
    float middle = std::floor((fFrame.top + fFrame.bottom) / 2);
    if (fMarked) {
        // A check mark in the mark space.
        float x = fFrame.left + 5;
        menu->SetPenSize(1);
        // Two passes, one pixel apart, thicken the check mark: with left 0 and middle 10 the first
        // runs from 5, 9 to 7, 11 to 12, 6.
        for (int32 t = 0; t < 2; t++) {
            menu->StrokeLine(YPoint(x, middle - 1 + t), YPoint(x + 2, middle + 1 + t));
            menu->StrokeLine(YPoint(x + 2, middle + 1 + t), YPoint(x + 7, middle - 4 + t));
        }
    }
    // The arrow takes the place of a shortcut, which the bar's shortcut search also ignores on an
    // item with a submenu.
    if (fSubmenu != nullptr) {
        float x = fFrame.right - 10;
        menu->FillTriangle(YPoint(x, middle - 4), YPoint(x + 4, middle), YPoint(x, middle + 4));
    } else if (fShortcut != 0) {
        YFont font;
        menu->GetFont(&font);
        const std::string key = shortcut_sign(fShortcut, font);
        float baseline = fFrame.top + 2 + std::ceil(fh.ascent) - 1;
        float keyWidth = menu->StringWidth(key.c_str());
        float x = fFrame.right - 6 - keyWidth;
        menu->DrawString(key.c_str(), YPoint(x, baseline));
        bool has = false;
        font.HasGlyphs(kCommandSign, 1, &has);
        const char* sign = has ? kCommandSign : "^";
        std::string prefix = sign;
        if (fModifiers & Y_SHIFT_KEY)
            prefix = "\xe2\x87\xa7" + prefix;   // U+21E7
        // Asks about the first character alone, which is the Shift sign if one was added; when the
        // font lacks it, the sign is drawn without it.
        font.HasGlyphs(prefix.c_str(), 1, &has);
        if (!has)
            prefix = sign;
        menu->DrawString(prefix.c_str(), YPoint(x - menu->StringWidth(prefix.c_str()) - 1, baseline));
    }
}

// ---- YSeparatorItem

YSeparatorItem::YSeparatorItem() : YMenuItem("", nullptr)
{
    // Called by its full name, since the override below does nothing and would leave fEnabled as
    // it was.
    YMenuItem::SetEnabled(false);
}

void YSeparatorItem::SetEnabled(bool)
{
    // Never chosen.
}

void YSeparatorItem::GetContentSize(float* width, float* height)
{
    if (width != nullptr)
        *width = 0;
    if (height != nullptr)
        *height = 8;
}

void YSeparatorItem::Draw()
{
    YMenu* menu = Menu();
    if (menu == nullptr)
        return;
    YRect frame = Frame();
    rgb_color background = Opaque(menu->ViewColor());
    // With top 20 and bottom 28 the middle is 24: style 1 draws at 24, style 2 at 23, 24 and 25,
    // and the default, which takes every other value, at 24 and 25.
    float middle = std::floor((frame.top + frame.bottom) / 2);
    switch (menu->Info().separator_style) {
        case 1:
            // A single dark line across the whole item.
            menu->SetHighColor(Shade(background, 0.55f));
            menu->StrokeLine(YPoint(frame.left, middle), YPoint(frame.right, middle));
            break;
        case 2:
            // A raised bar of two lines, inset.
            menu->SetHighColor(Shade(background, 0.6f));
            menu->StrokeLine(YPoint(frame.left + 4, middle - 1), YPoint(frame.right - 4, middle - 1));
            menu->StrokeLine(YPoint(frame.left + 4, middle), YPoint(frame.right - 4, middle));
            menu->SetHighColor(Shade(background, 1.6f));
            menu->StrokeLine(YPoint(frame.left + 4, middle + 1), YPoint(frame.right - 4, middle + 1));
            break;
        default:
            // An etched line: dark over light, inset.
            menu->SetHighColor(Shade(background, 0.7f));
            menu->StrokeLine(YPoint(frame.left + 2, middle), YPoint(frame.right - 2, middle));
            menu->SetHighColor(Shade(background, 1.6f));
            menu->StrokeLine(YPoint(frame.left + 2, middle + 1), YPoint(frame.right - 2, middle + 1));
            break;
    }
}
