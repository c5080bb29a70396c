/*
 * Builds the controls for choosing one standard font and turns a menu choice into a font. The menu
 * items carry kFontSelection messages aimed at the group, a handler in the window, whose
 * MessageReceived lays the chosen part over the current font and passes the result to SelectFont.
 * That one method updates the group's copy, both fields and the sample, and enables Revert.
 * Nothing there reaches the platform's setting; Apply does that separately. The menus hold no font
 * of their own and are marked afresh from the one handed to them.
 */
#include "FontGroups.h"

#include "FontPanel.h"
#include "MenuItem.h"
#include "Window.h"
#include "YMessage.h"

#include <cstdio>
#include <cstring>

namespace {
constexpr uint32 kFontSelection = 'fnsl';
}   // namespace

std::string font_display_name(const YFont* font)
{
    font_family family;
    font_style style;
    font->GetFamilyAndStyle(&family, &style);
    std::string name = family;
    if (strcmp(style, "Regular") != 0)
        name += std::string(" ") + style;
    // Cuts the name to at most 127 characters, whatever the family and style add up to.
    return name.substr(0, 127);
}

const YFont* get_standard_font(int32 id)
{
    // One object serves every id, so a later call overwrites what an earlier caller was given. A
    // caller that keeps the font must copy it, as FontSelectionMenu's constructor does into
    // fCurrent and fInitial.
    static YFont font;
    font_family family;
    font_style style;
    float size = 10;
    if (_get_standard_font_setting_(id, family, style, &size) == Y_OK) {
        font.SetFamilyAndStyle(family, style);
        font.SetSize(size);
    }
    return &font;
}

// ---- FontMenu

FontMenu::FontMenu(const YFont* font, YHandler* target, bool fixedOnly) : YPopUpMenu("", false, false)
{
    font_family current;
    font_style currentStyle;
    font->GetFamilyAndStyle(&current, &currentStyle);
    int32 families = count_font_families();
    for (int32 i = 0; i < families; i++) {
        font_family family;
        uint32 flags = 0;
        if (get_font_family(i, &family, &flags) != Y_OK)
            continue;
        if (fixedOnly && !(flags & Y_IS_FIXED))
            continue;
        // Made only after the family has passed both tests, so a skipped family leaves no menu
        // behind.
        auto* styles = new YMenu(family, Y_ITEMS_IN_COLUMN);
        int32 count = count_font_styles(family);
        for (int32 j = 0; j < count; j++) {
            font_style style;
            if (get_font_style(family, j, &style) != Y_OK)
                continue;
            // Names family and style together, so the receiver needs nothing from the menu to know
            // which font was meant.
            auto* message = new YMessage(kFontSelection);
            message->AddString("familyName", family);
            message->AddString("styleName", style);
            auto* item = new YMenuItem(style, message);
            item->SetTarget(target);
            item->SetMarked(strcmp(family, current) == 0 && strcmp(style, currentStyle) == 0);
            styles->AddItem(item);
        }
        // The family entry has a message of its own besides its submenu. It carries no styleName,
        // which leaves the style pointer null in FontSelectionMenu::MessageReceived.
        auto* message = new YMessage(kFontSelection);
        message->AddString("familyName", family);
        auto* familyItem = new YMenuItem(styles, message);
        familyItem->SetTarget(target);
        familyItem->SetMarked(strcmp(family, current) == 0);
        AddItem(familyItem);
    }
    // Sets the menu's name as well as the marks. No field holds the menu yet, so there is no
    // superitem to label; FontPopUpMenu calls MarkFont again once there is.
    MarkFont(font);
}

FontMenu::~FontMenu() = default;

// Finds the font by comparing labels and writes every mark, on or off, so the previous choice
// needs no remembering. A style counts only under the matching family: "Bold" under another family
// is cleared even when the font's style is "Bold".
void FontMenu::MarkFont(const YFont* font)
{
    font_family family;
    font_style style;
    font->GetFamilyAndStyle(&family, &style);
    for (int32 i = 0; i < CountItems(); i++) {
        YMenuItem* item = ItemAt(i);
        bool match = strcmp(item->Label(), family) == 0;
        item->SetMarked(match);
        if (YMenu* styles = item->Submenu()) {
            for (int32 j = 0; j < styles->CountItems(); j++)
                styles->ItemAt(j)->SetMarked(match && strcmp(styles->ItemAt(j)->Label(), style) == 0);
        }
    }
    std::string name = font_display_name(font);
    SetName(name.c_str());
    if (YMenuItem* shown = Superitem())
        shown->SetLabel(name.c_str());
}

void FontMenu::FontChanged(const YFont* font)
{
    MarkFont(font);
    Invalidate();
}

// ---- the fields

FontPopUpMenu::FontPopUpMenu(YRect frame, float divider, const YFont* font, const char* label, YHandler* target,
    bool fixedOnly)
    : YMenuField(frame, "", label, new FontMenu(font, target, fixedOnly), Y_FOLLOW_LEFT | Y_FOLLOW_TOP,
        Y_WILL_DRAW | Y_NAVIGABLE)
{
    // The cast holds because the menu given to the base class above is a FontMenu.
    fMenu = static_cast<FontMenu*>(Menu());
    SetAlignment(Y_ALIGN_RIGHT);
    SetDivider(divider);
    SetEnabled(true);
    fMenu->MarkFont(font);
}

FontPopUpMenu::~FontPopUpMenu() = default;

void FontPopUpMenu::FontChanged(const YFont* font)
{
    fMenu->FontChanged(font);
}

FontSizePopUpMenu::FontSizePopUpMenu(YRect frame, float divider, const YFont* font, YHandler* target)
    : YMenuField(frame, "", "Size:", new YPopUpMenu("", true, true), Y_FOLLOW_LEFT | Y_FOLLOW_TOP,
        Y_WILL_DRAW | Y_NAVIGABLE)
{
    SetAlignment(Y_ALIGN_RIGHT);
    SetDivider(divider);
    for (float size : {9.0f, 10.0f, 11.0f, 12.0f}) {
        char label[16];
        // MarkSize compares this text with the font's size in the same "%.0f" format, so the two
        // formats must stay alike.
        snprintf(label, sizeof(label), "%.0f", double(size));
        // Carries a size only, so the group keeps its family and style when this item is chosen.
        auto* message = new YMessage(kFontSelection);
        message->AddFloat("size", size);
        auto* item = new YMenuItem(label, message);
        item->SetTarget(target);
        Menu()->AddItem(item);
    }
    MarkSize(font);
}

FontSizePopUpMenu::~FontSizePopUpMenu() = default;

// Compares rounded text, not numbers: a size of 10.4 becomes "10" and marks that item. A size of
// 14 matches none of the four labels, and the second loop then clears the marks.
void FontSizePopUpMenu::MarkSize(const YFont* font)
{
    char size[16];
    snprintf(size, sizeof(size), "%.0f", double(font->Size()));
    bool any = false;
    for (int32 i = 0; i < Menu()->CountItems(); i++) {
        bool match = strcmp(Menu()->ItemAt(i)->Label(), size) == 0;
        any = any || match;
        if (match)
            Menu()->ItemAt(i)->SetMarked(true);
    }
    if (!any) {
        for (int32 i = 0; i < Menu()->CountItems(); i++)
            Menu()->ItemAt(i)->SetMarked(false);
    }
}

void FontSizePopUpMenu::FontChanged(const YFont* font)
{
    MarkSize(font);
}

// ---- SampleText

SampleText::SampleText(YRect frame, const char* name, const YFont* font) : YView(frame, name, 0, Y_WILL_DRAW)
{
    SetFont(font, Y_FONT_ALL);
    SetViewColor(216, 216, 216);
}

SampleText::~SampleText() = default;

void SampleText::SetSampleFont(const YFont* font)
{
    SetFont(font, Y_FONT_ALL);
    Invalidate();
}

void SampleText::Draw(YRect)
{
    YRect b = Bounds();
    // Grey above and to the left with white below and to the right makes the sample look sunken.
    const rgb_color grey = {160, 160, 160, 255}, white = {255, 255, 255, 255};
    BeginLineArray(4);
    AddLine(b.LeftTop(), b.RightTop(), grey);
    AddLine(b.LeftTop(), b.LeftBottom(), grey);
    AddLine(b.RightTop(), b.RightBottom(), white);
    AddLine(b.LeftBottom(), b.RightBottom(), white);
    EndLineArray();
    YRect inset = b.InsetByCopy(3, 3);
    SetHighColor(0, 0, 0);
    // The text shown is the view's name, so the name given to the constructor is what the user
    // reads.
    DrawString(Name(), inset.LeftBottom());
}

// ---- FontSelectionMenu

FontSelectionMenu::FontSelectionMenu(YRect frame, const YFont* font, const char* label, YView* parent, bool fixedOnly)
    : YHandler(""), fCurrent(*font), fInitial(*font), fParent(parent)
{
    // Joins the window before the fields are built, so the group already has a looper when their
    // items take it as target. The parent must therefore be in a window by now.
    if (parent->Window() != nullptr)
        parent->Window()->AddHandler(this);
    float l = frame.left, t = frame.top, r = frame.right;
    // The family field fills the first 20 units, and the size field and sample share a row from 26
    // to 46. A group is thus 46 high, the height FontPanel allots.
    fFamilyField = new FontPopUpMenu(YRect(l, t, r - 15, t + 20), 60, font, label, this, fixedOnly);
    fSizeField = new FontSizePopUpMenu(YRect(l, t + 26, l + 150, t + 46), 60, font, this);
    fSample = new SampleText(YRect(l + 170, t + 26, l + 280, t + 46), "Sample text", font);
}

// The group owns its three views even while they sit in a page. They are detached before deletion
// so that the page keeps no pointer to a dead child.
FontSelectionMenu::~FontSelectionMenu()
{
    if (Looper() != nullptr)
        Looper()->RemoveHandler(this);
    for (YView* view : {static_cast<YView*>(fFamilyField), static_cast<YView*>(fSizeField), static_cast<YView*>(fSample)}) {
        if (view->Parent() != nullptr)
            view->RemoveSelf();
        delete view;
    }
}

void FontSelectionMenu::AddTo(YView* view)
{
    view->AddChild(fFamilyField);
    view->AddChild(fSizeField);
    view->AddChild(fSample);
}

void FontSelectionMenu::RemoveFrom(YView* view)
{
    view->RemoveChild(fFamilyField);
    view->RemoveChild(fSizeField);
    view->RemoveChild(fSample);
}

void FontSelectionMenu::Revert()
{
    SelectFont(fInitial);
}

void FontSelectionMenu::MessageReceived(YMessage* message)
{
    if (message->what != kFontSelection) {
        YHandler::MessageReceived(message);
        return;
    }
    // Starts from the current font, so a message changes only what it names: a "size" of 12 keeps
    // family and style, and a family choice keeps the size.
    YFont font = fCurrent;
    const char* family = nullptr;
    if (message->FindString("familyName", &family) == Y_OK) {
        const char* style = nullptr;
        message->FindString("styleName", &style);
        font.SetFamilyAndStyle(family, style);
    }
    float size = 0;
    if (message->FindFloat("size", &size) == Y_OK)
        font.SetSize(size);
    SelectFont(font);
}

void FontSelectionMenu::SelectFont(const YFont& font)
{
    // Choosing the font already shown stops here, so it neither redraws nor enables Revert.
    if (font.FamilyAndStyle() == fCurrent.FamilyAndStyle() && font.Size() == fCurrent.Size())
        return;
    fCurrent = font;
    fFamilyField->FontChanged(&font);
    fSizeField->FontChanged(&font);
    fSample->SetSampleFont(&font);
    FontSelected(&font);
    // At once, not posted: a Revert that selects the opening fonts disables
    // the button after its groups are done, and a posted notice would come
    // after that and enable it again.
    if (auto* panel = dynamic_cast<FontPanel*>(fParent->Window()))
        panel->SetRevertEnabled(true);
}

// ---- StandardFontSettingsMenu

StandardFontSettingsMenu::StandardFontSettingsMenu(YRect frame, int32 id, const char* label, YView* parent)
    : FontSelectionMenu(frame, get_standard_font(id), label, parent, id == 2), fID(id)
{
}

StandardFontSettingsMenu::~StandardFontSettingsMenu() = default;

void StandardFontSettingsMenu::Apply()
{
    font_family family;
    font_style style;
    CurrentFont().GetFamilyAndStyle(&family, &style);
    _set_standard_font_setting_(fID, family, style, CurrentFont().Size());
}

void StandardFontSettingsMenu::SetDefaults()
{
    font_family family;
    font_style style;
    float size = 10;
    // Reads the setting numbered 100 below the group's own, so ids 0, 1 and 2 read -100, -99 and
    // -98. If that fails the group keeps its font; otherwise the font is only selected, and Apply
    // must still store it.
    if (_get_standard_font_setting_(fID - 100, family, style, &size) != Y_OK)
        return;
    YFont font;
    font.SetFamilyAndStyle(family, style);
    font.SetSize(size);
    SelectFont(font);
}
