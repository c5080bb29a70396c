#pragma once
// VFontView: the "Font" panel. It edits "FontPrefs" (family and style from
// the installed fonts, size 6 to 24, tab width, auto indent) for every kind
// of target, and shows a sample in the chosen font.

#include "PrefsRecords.h"
#include "VPreferencesView.h"

class YCheckBox;
class YPopUpMenu;
class YTextControl;
class YTextView;

class VFontView : public VPreferencesView {
public:
    VFontView(YWindow* window, YRect frame);

    void AttachedToWindow() override;
    void MessageReceived(YMessage* message) override;

    void FactorySettings() override;
    void GetData(YMessage* message, bool request) override;
    void SetData(YMessage* message) override;
    const char* Title() override { return "Font"; }
    uint32 Targets() override { return 15; }
    void UpdateValues() override;

    const FontPrefs& Edited() const { return fEditedPrefs; }

private:
    void ApplyToSample();

    YTextView* fSample = nullptr;
    YTextControl* fTabSize = nullptr;
    YCheckBox* fAutoIndent = nullptr;
    YPopUpMenu* fFontMenu = nullptr;
    YPopUpMenu* fSizeMenu = nullptr;
    FontPrefs fSavedPrefs;
    FontPrefs fEditedPrefs;
};
