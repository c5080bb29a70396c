#pragma once
// VSyntaxStylePrefsView: the "Syntax Styling" panel. It edits "SyntaxPrefs":
// whether source text is coloured at all and, for text, comments, keywords
// and strings, the font, size and colour. The four kinds are rows
// (VSyntaxStyleView) of a box control; the selected one is edited with the
// font and size menus and the colour control (which takes dropped colours,
// as the rows do) and shown in the sample. New Projects and the current
// project.

#include "PrefsRecords.h"
#include "VBoxControl.h"
#include "VPreferencesView.h"

#include <string>

class YCheckBox;
class YColorControl;
class YFont;
class YPopUpMenu;
class YTextView;

class VSyntaxStyleView : public VColorRowChild {
public:
    VSyntaxStyleView(YRect frame, const char* name, SyntaxStyle* entry);
    void Draw(YRect updateRect) override;

    void SetFamilyAndStyle(const char* family, const char* style);
    void SetFontCode(uint32 code);
    void SetSize(float size);
    void SetColor(rgb_color color) override;
    void SetValues(const SyntaxStyle& entry);
    void Refresh();
    std::string Label() const;
    void GetFont(YFont* font, rgb_color* color) const;
    SyntaxStyle* Entry() const { return fEntry; }
    uint32 FontCode() const { return fCode; }

private:
    void InvalidateLabel();
    SyntaxStyle* fEntry;
    uint32 fCode = 0;
};

class VSyntaxStylePrefsView : public VPreferencesView {
public:
    VSyntaxStylePrefsView(YWindow* window, YRect frame);

    void AttachedToWindow() override;
    void MessageReceived(YMessage* message) override;

    void Revert() override;
    void FactorySettings() override;
    void GetData(YMessage* message, bool request) override;
    void SetData(YMessage* message) override;
    const char* Title() override { return "Syntax Styling"; }
    uint32 Targets() override { return kNewProjectsTarget | kCurrentProjectTarget; }
    void UpdateValues() override;

    const SyntaxPrefs& Edited() const { return fEditedPrefs; }
    VSyntaxStyleView* CurrentRow() const { return fCurrent; }

private:
    void RowSelected(YMessage* message);
    void FontChosen(YMessage* message);
    void SizeChosen(YMessage* message);
    void ColorChosen();
    void RefreshRows();

    YCheckBox* fUseStyles = nullptr;
    VBoxControl* fBox = nullptr;
    VSyntaxStyleView* fRows[4] = {};
    VSyntaxStyleView* fCurrent = nullptr;
    YPopUpMenu* fFontMenu = nullptr;
    YPopUpMenu* fSizeMenu = nullptr;
    YColorControl* fColor = nullptr;
    YTextView* fSample = nullptr;
    SyntaxPrefs fSavedPrefs;
    SyntaxPrefs fEditedPrefs;
};
