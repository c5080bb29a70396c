#pragma once
// VEditorColorsPrefsView: the "Editor Settings" panel. It edits the
// application's "AppEditorPrefs": four editing switches, the flashing delay
// and the editor's highlight and background colours, shown as two swatches
// (VEditorColorView) in a box control; the selected swatch is edited with
// the colour control, which also takes dropped colours. New Projects only.

#include "PrefsRecords.h"
#include "VBoxControl.h"
#include "VPreferencesView.h"

class YCheckBox;
class YColorControl;
class YTextControl;

class VEditorColorView : public VColorRowChild {
public:
    VEditorColorView(YRect frame, const char* name, PrefsColor* color);
    void Draw(YRect updateRect) override;
    void SetColor(rgb_color color) override;
    PrefsColor* Color() const { return fColor; }

private:
    PrefsColor* fColor;
};

class VEditorColorsPrefsView : public VPreferencesView {
public:
    VEditorColorsPrefsView(YWindow* window, YRect frame);

    void AttachedToWindow() override;
    void MessageReceived(YMessage* message) override;

    void Revert() override;
    void FactorySettings() override;
    void GetData(YMessage* message, bool request) override;
    void SetData(YMessage* message) override;
    const char* Title() override { return "Editor Settings"; }
    uint32 Targets() override { return kNewProjectsTarget; }
    void UpdateValues() override;

    const AppEditorPrefs& Edited() const { return fEditedPrefs; }
    VEditorColorView* CurrentSwatch() const { return fCurrent; }

private:
    void SwatchSelected(YMessage* message);
    void ColorChosen();
    void ControlsChanged();

    YCheckBox* fBalance = nullptr;
    YCheckBox* fRelaxed = nullptr;
    YCheckBox* fSort = nullptr;
    YCheckBox* fRemember = nullptr;
    YTextControl* fDelay = nullptr;
    VBoxControl* fBox = nullptr;
    VEditorColorView* fHilite = nullptr;
    VEditorColorView* fBackground = nullptr;
    VEditorColorView* fCurrent = nullptr;
    YColorControl* fColor = nullptr;
    AppEditorPrefs fSavedPrefs;
    AppEditorPrefs fEditedPrefs;
};
