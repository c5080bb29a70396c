#pragma once
// The Fonts program's selector groups, one per standard font (plain, bold,
// fixed): a family-and-style field, a size field and a sample in the
// chosen font. A group keeps its current and its initial font and applies
// the current one to the platform's standard-font setting when asked.

#include "Font.h"
#include "MenuField.h"
#include "PopUpMenu.h"
#include "View.h"
#include "YHandler.h"

#include <string>

class FontSelector {
public:
    virtual ~FontSelector() = default;
    virtual void FontChanged(const YFont* font) = 0;
};

class FontMenu : public YPopUpMenu, public FontSelector {
public:
    FontMenu(const YFont* font, YHandler* target, bool fixedOnly);
    ~FontMenu() override;
    void FontChanged(const YFont* font) override;
    void MarkFont(const YFont* font);
};

class FontPopUpMenu : public YMenuField, public FontSelector {
public:
    FontPopUpMenu(YRect frame, float divider, const YFont* font, const char* label, YHandler* target, bool fixedOnly);
    ~FontPopUpMenu() override;
    void FontChanged(const YFont* font) override;

private:
    FontMenu* fMenu;
};

class FontSizePopUpMenu : public YMenuField, public FontSelector {
public:
    FontSizePopUpMenu(YRect frame, float divider, const YFont* font, YHandler* target);
    ~FontSizePopUpMenu() override;
    void FontChanged(const YFont* font) override;
    void MarkSize(const YFont* font);
};

class SampleText : public YView {
public:
    SampleText(YRect frame, const char* name, const YFont* font);
    ~SampleText() override;
    void Draw(YRect updateRect) override;
    void SetSampleFont(const YFont* font);
};

class FontSelectionMenu : public YHandler {
public:
    FontSelectionMenu(YRect frame, const YFont* font, const char* label, YView* parent, bool fixedOnly);
    ~FontSelectionMenu() override;

    void MessageReceived(YMessage* message) override;
    virtual void Apply() {}
    virtual void SetDefaults() {}
    virtual void Revert();
    virtual void FontSelected(const YFont*) {}

    void AddTo(YView* view);
    void RemoveFrom(YView* view);
    void SelectFont(const YFont& font);
    const YFont& CurrentFont() const { return fCurrent; }

private:
    YFont fCurrent;
    YFont fInitial;
    FontPopUpMenu* fFamilyField;
    FontSizePopUpMenu* fSizeField;
    SampleText* fSample;
    YView* fParent;
};

class StandardFontSettingsMenu : public FontSelectionMenu {
public:
    StandardFontSettingsMenu(YRect frame, int32 id, const char* label, YView* parent);
    ~StandardFontSettingsMenu() override;
    void Apply() override;
    void SetDefaults() override;
    void FontSelected(const YFont*) override {}

private:
    int32 fID;
};

class PlainFontMenu : public StandardFontSettingsMenu {
public:
    PlainFontMenu(YRect frame, YView* parent) : StandardFontSettingsMenu(frame, 0, "Plain font:", parent) {}
};

class BoldFontMenu : public StandardFontSettingsMenu {
public:
    BoldFontMenu(YRect frame, YView* parent) : StandardFontSettingsMenu(frame, 1, "Bold font:", parent) {}
};

class FixedFontMenu : public StandardFontSettingsMenu {
public:
    FixedFontMenu(YRect frame, YView* parent) : StandardFontSettingsMenu(frame, 2, "Fixed font:", parent) {}
};

// The family, then a blank and the style unless it is "Regular".
std::string font_display_name(const YFont* font);
// The standard font read into one font object kept for the process.
const YFont* get_standard_font(int32 id);
// The Fonts window's "enable Revert" request, for other senders: a group's
// choice enables Revert itself.
constexpr uint32 kFontsChanged = 'chng';
