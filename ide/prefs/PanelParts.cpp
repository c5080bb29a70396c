/*
 * Builds the controls that several settings panels share and sets them up the same way.
 * AddPanelBox() colours the panel through Paint() and hangs a labelled box in it; the menu makers
 * fill a radio menu and aim its items at a handler. The rest are small text helpers.
 */
#include "PanelParts.h"

#include "Box.h"
#include "Font.h"
#include "MenuItem.h"
#include "PopUpMenu.h"
#include "TextView.h"
#include "YMessage.h"

#include <algorithm>
#include <cstring>
#include <string>

const rgb_color kPanelColor = {235, 235, 235, 255};

// The low colour is set too because text is blended against it; a different one would leave
// fringes round the letters.
void Paint(YView* view)
{
    view->SetViewColor(kPanelColor);
    view->SetLowColor(kPanelColor);
}

YBox* AddPanelBox(YView* panel, const char* name, const char* label, YRect frame)
{
    Paint(panel);
    auto* box = new YBox(frame, name, Y_FOLLOW_LEFT | Y_FOLLOW_TOP, 0x2c000000, Y_FANCY_BORDER);
    box->SetLabel(label);
    box->SetFont(yeb_bold_font);
    Paint(box);
    panel->AddChild(box);
    return box;
}

YPopUpMenu* MakeFontMenu(const char* name, YHandler* target)
{
    auto* menu = new YPopUpMenu(name);
    menu->SetRadioMode(true);
    menu->SetLabelFromMarked(true);
    const int32 families = count_font_families();
    for (int32 f = 0; f < families; f++) {
        font_family family;
        if (get_font_family(f, &family) != Y_OK)
            continue;
        const int32 styles = count_font_styles(family);
        for (int32 s = 0; s < styles; s++) {
            font_style style;
            if (get_font_style(family, s, &style) != Y_OK)
                continue;
            YFont font;
            if (font.SetFamilyAndStyle(family, style) != Y_OK)
                continue;
            auto* message = new YMessage('ChFn');
            message->AddInt32("FontFamStyle", int32(font.FamilyAndStyle()));
            menu->AddItem(new YMenuItem((std::string(family) + " " + style).c_str(), message));
        }
    }
    // This reaches the items already in the menu, so it has to follow the loop.
    menu->SetTargetForItems(target);
    return menu;
}

YPopUpMenu* MakeSizeMenu(const char* name, YHandler* target)
{
    auto* menu = new YPopUpMenu(name);
    menu->SetRadioMode(true);
    menu->SetLabelFromMarked(true);
    // The message carries no size, so the receiver must take it from the item: index 0 is 6, index
    // 18 is 24.
    for (int size = 6; size <= 24; size++)
        menu->AddItem(new YMenuItem(std::to_string(size).c_str(), new YMessage('ChSz')));
    menu->SetTargetForItems(target);
    return menu;
}

void AllowDigitsOnly(YTextView* text, int32 maxBytes)
{
    text->SetMaxBytes(maxBytes);
    for (uint32 c = 0; c < 256; c++)
        if (c < '0' || c > '9')
            text->DisallowChar(c);
}

const char* FixedFontLabel()
{
    // Worked out once; the pointer stays valid for the rest of the run.
    static const std::string label = [] {
        font_family family;
        font_style style;
        yeb_fixed_font->GetFamilyAndStyle(&family, &style);
        return std::string(family) + " " + style;
    }();
    return label.c_str();
}

void CopyName(char* to, const char* from, size_t size)
{
    // `size` must be at least 1, or size - 1 wraps round. With size 4, "abcdef" becomes "abc".
    const size_t length = std::min(std::strlen(from), size - 1);
    std::memcpy(to, from, length);
    to[length] = '\0';
}
