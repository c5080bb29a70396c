/*
 * Builds the live sample that the window shows and turns choices in it into messages. FontMenu and
 * TMenuItem attach the chosen names or style number to their messages, so the receiver needs no
 * lookup of its own. The bar passes its size on to its window, and the colour control posts each
 * value it is set to.
 */
#include "MenuParts.h"

#include "MenuCommands.h"

#include "ControlLook.h"
#include "Font.h"
#include "Window.h"
#include "YMessage.h"

#include <cmath>
#include <cstring>

using namespace menuprefs;

TMenuBar::TMenuBar(YRect frame, const char* name) : YMenuBar(frame, name, 0, Y_ITEMS_IN_COLUMN, true)
{
    // FrameResized is called only for views that ask for frame events.
    SetFlags(Flags() | Y_FRAME_EVENTS);
}

void TMenuBar::FrameResized(float width, float height)
{
    YMenuBar::FrameResized(width, height);
    // A bar 120 by 150 makes the window 200 by 195, which leaves the margins TWindow lays around
    // the bar. Tiny sizes and a bar not yet in a window are passed over.
    if (width >= 10 && height >= 10 && Window() != nullptr)
        Window()->ResizeTo(width + 80, height + 45);
}

FontMenu::FontMenu(const YFont* font) : YMenu("Font", Y_ITEMS_IN_COLUMN)
{
    font_family current;
    font_style currentStyle;
    font->GetFamilyAndStyle(&current, &currentStyle);
    int32 families = count_font_families();
    for (int32 i = 0; i < families; i++) {
        font_family family;
        if (get_font_family(i, &family) != Y_OK)
            continue;
        auto* styles = new YMenu(family, Y_ITEMS_IN_COLUMN);
        int32 count = count_font_styles(family);
        for (int32 j = 0; j < count; j++) {
            font_style style;
            if (get_font_style(family, j, &style) != Y_OK)
                continue;
            auto* message = new YMessage(kFontChosen);
            message->AddString("familyName", family);
            message->AddString("styleName", style);
            auto* item = new YMenuItem(style, message);
            item->SetMarked(strcmp(family, current) == 0 && strcmp(style, currentStyle) == 0);
            styles->AddItem(item);
        }
        // The family item can be chosen itself; its message carries no "styleName", unlike those
        // of the styles below it.
        auto* message = new YMessage(kFontChosen);
        message->AddString("familyName", family);
        auto* familyItem = new YMenuItem(styles, message);
        familyItem->SetMarked(strcmp(family, current) == 0);
        AddItem(familyItem);
    }
}

FontMenu::~FontMenu() = default;

void FontMenu::MarkFont(const YFont* font)
{
    // Marks are set or cleared on each item by comparing labels, so the previous choice loses its
    // mark. A style needs its family to match too, since one style name can occur in many
    // families.
    font_family family;
    font_style style;
    font->GetFamilyAndStyle(&family, &style);
    for (int32 i = 0; i < CountItems(); i++) {
        YMenuItem* familyItem = ItemAt(i);
        bool match = strcmp(familyItem->Label(), family) == 0;
        familyItem->SetMarked(match);
        YMenu* styles = familyItem->Submenu();
        if (styles == nullptr)
            continue;
        for (int32 j = 0; j < styles->CountItems(); j++)
            styles->ItemAt(j)->SetMarked(match && strcmp(styles->ItemAt(j)->Label(), style) == 0);
    }
}

TMenuItem::TMenuItem(YMessage* message, int32 style) : YMenuItem("", message), fStyle(style)
{
    // The base class already holds this same message, so the style number travels with it when the
    // item is chosen.
    message->AddInt32("style", style);
}

void TMenuItem::GetContentSize(float* width, float* height)
{
    *width = 50;
    *height = 8;
}

void TMenuItem::DrawContent()
{
    YMenu* menu = Menu();
    if (menu == nullptr)
        return;
    YRect frame = Frame();
    // For a frame from 20 to 28, y is 24. Styles 0 and 1 draw a dark line at 24 and a white one at
    // 25; style 2 draws dark at 24 and 25 and white at 26, each a pixel shorter at both ends.
    float y = std::trunc((frame.bottom - frame.top) / 2 + frame.top);
    float start = menu->PenLocation().x;
    float right = frame.right;
    if (fStyle > 0) {
        start += 10;
        right -= 10;
    }
    menu_info info;
    // The settings are read at each drawing, so the dark line follows the current background
    // colour.
    get_menu_info(&info);
    menu->SetHighColor(tint_color(info.background_color, 1.1f));
    menu->StrokeLine(YPoint(start, y), YPoint(right, y));
    if (fStyle == 2) {
        y += 1;
        start += 1;
        right -= 1;
        menu->StrokeLine(YPoint(start, y), YPoint(right, y));
    }
    menu->SetHighColor(255, 255, 255);
    y += 1;
    if (fStyle == 2) {
        start += 1;
        right -= 1;
    }
    menu->StrokeLine(YPoint(start, y), YPoint(right, y));
    // The high colour belongs to the menu, not to this item; left white, it would carry over into
    // later drawing.
    menu->SetHighColor(0, 0, 0);
}

TMenuColorControl::TMenuColorControl(YPoint leftTop, color_control_layout layout, int32 cellSize, const char* name,
    YMessage* message, bool bufferedDrawing, YWindow* target)
    : YColorControl(leftTop, layout, float(cellSize), name, message, bufferedDrawing),
      fTarget(target)
{
}

void TMenuColorControl::SetValue(int32 value)
{
    // The base control takes the value first, so it is up to date before the target hears of it.
    YColorControl::SetValue(value);
    if (fTarget != nullptr) {
        YMessage message(kLiveColor);
        message.AddInt32("color", value);
        fTarget->PostMessage(&message);
    }
}
