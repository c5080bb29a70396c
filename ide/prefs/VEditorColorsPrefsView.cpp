/*
 * Lets the user set editor options and two colors, working on an edited record next to a saved
 * one. The swatches hold pointers into the edited record, so a color picked in fColor goes through
 * the current swatch straight into it, and a record replaced in place needs only a repaint. For
 * the check boxes and the delay field, ControlsChanged reads the controls into the record and
 * UpdateValues writes the record back to the controls. fCurrent is the swatch that fColor edits.
 */
#include "VEditorColorsPrefsView.h"

#include "PanelParts.h"

#include "Box.h"
#include "CheckBox.h"
#include "ColorControl.h"
#include "Font.h"
#include "StringView.h"
#include "TextControl.h"
#include "TextView.h"
#include "Window.h"
#include "YMessage.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

rgb_color ToRGB(const PrefsColor& color)
{
    return {color.red, color.green, color.blue, color.alpha};
}

int32 PackedColor(const PrefsColor& color)
{
    // Red is the top byte and alpha is dropped: red 255, green 128, blue 0 gives 0xFF800000. The
    // casts to uint32 come first because 255 << 24 does not fit a signed 32-bit int.
    return int32(uint32(color.red) << 24 | uint32(color.green) << 16 | uint32(color.blue) << 8);
}

}  // namespace

// ---- a swatch ----

VEditorColorView::VEditorColorView(YRect frame, const char* name, PrefsColor* color)
    : VColorRowChild(frame, name), fColor(color)
{
}

void VEditorColorView::Draw(YRect)
{
    DrawNameAndSwatch(105, ToRGB(*fColor));
    DrawSelection();
}

void VEditorColorView::SetColor(rgb_color color)
{
    if (color.red == fColor->red && color.green == fColor->green && color.blue == fColor->blue
        && color.alpha == fColor->alpha)
        return;
    *fColor = {color.red, color.green, color.blue, color.alpha};
    YRect area = Bounds();
    area.left = 65;
    Invalidate(area);
}

// ---- the panel ----

VEditorColorsPrefsView::VEditorColorsPrefsView(YWindow* window, YRect frame)
    : VPreferencesView(window, frame, "colorsview", Y_FOLLOW_LEFT | Y_FOLLOW_TOP, Y_WILL_DRAW)
{
    DefaultAppEditorPrefs(&fSavedPrefs);
    fEditedPrefs = fSavedPrefs;
    SetRecordCopies(&fSavedPrefs, &fEditedPrefs, sizeof(AppEditorPrefs));
}

void VEditorColorsPrefsView::AttachedToWindow()
{
    VPreferencesView::AttachedToWindow();
    // A set fBox means the controls are built, here and in UpdateValues. That method also uses
    // controls made after fBox, so it must not run before the end of this one.
    if (fBox != nullptr)
        return;
    const YRect bounds = Bounds();
    const float half = bounds.Width() / 2;
    const float right = bounds.right;
    YBox* box = AddPanelBox(this, "colors", "Editor Settings", bounds);
    auto check = [&](YRect frame, const char* name, const char* label) {
        auto* button = new YCheckBox(frame, name, label, new YMessage('CBCh'));
        Paint(button);
        box->AddChild(button);
        button->SetTarget(this);
        return button;
    };
    // Three of the boxes share the name "balance", so the code has to tell them apart by pointer,
    // not by name.
    fBalance = check(YRect(10, 15, half, 31), "balance", "Balance while typing");
    fRelaxed = check(YRect(10, 35, half, 51), "balance", "Relaxed C popup parsing");
    fSort = check(YRect(half, 15, right - 10, 31), "balance", "Sort function popup");

    fDelay = new YTextControl(YRect(20, 55, 140, 71), "tc1", "Flashing Delay:", "", new YMessage('TXCh'));
    // Sent on each edit, so the record follows the typing and does not wait for Enter.
    fDelay->SetModificationMessage(new YMessage('TXCh'));
    fDelay->SetFont(yeb_plain_font);
    fDelay->SetDivider(90);
    Paint(fDelay);
    box->AddChild(fDelay);
    fDelay->SetTarget(this);
    AllowDigitsOnly(fDelay->TextView(), 2);
    fDelay->TextView()->SetTabWidth(fDelay->TextView()->StringWidth("M"));

    fRemember = check(YRect(10, 80, 250, 96), "selection", "Remember Selection Position");
    auto* label = new YStringView(YRect(10, 105, right - 10, 125), "st1", "Color Settings:");
    Paint(label);
    box->AddChild(label);

    fBox = new VBoxControl(YRect(10, 125, right - 10, 145), "");
    Paint(fBox);
    box->AddChild(fBox);
    const float w = (fBox->Bounds().Width() - 2) / 2;
    // For a panel 300 wide the box is 280 wide and w is 139: the swatches take 2 to 139 and 140 to
    // 277.
    fHilite = new VEditorColorView(YRect(2, 2, w, 18), "Hilite", &fEditedPrefs.highlight);
    fBackground = new VEditorColorView(YRect(w + 1, 2, bounds.Width() - 23, 18), "Background",
        &fEditedPrefs.background);
    for (VEditorColorView* swatch : {fHilite, fBackground}) {
        Paint(swatch);
        fBox->AddChild(swatch);
        swatch->SetTarget(this);
    }

    fColor = new VColorDropControl(YPoint(10, 165), "color", new YMessage('CCCk'));
    box->AddChild(fColor);
    fColor->SetTarget(this);

    fHilite->SetSelected(true);
    fCurrent = fHilite;
    UpdateValues();
}

void VEditorColorsPrefsView::MessageReceived(YMessage* message)
{
    switch (message->what) {
    case 'VwCk':
        if (fBox != nullptr && !fBox->IsFocus())
            fBox->MakeFocus(true);
        SwatchSelected(message);
        return;
    case 'CCCk':
        ColorChosen();
        return;
    case 'CBCh':
    case 'TXCh':
        ControlsChanged();
        return;
    default:
        VPreferencesView::MessageReceived(message);
    }
}

void VEditorColorsPrefsView::SwatchSelected(YMessage* message)
{
    void* source = nullptr;
    if (message->FindPointer("source", &source) == Y_OK && source != nullptr) {
        auto* swatch = static_cast<VEditorColorView*>(source);
        // The pointer from the message is compared before it is used; anything but the two
        // swatches is ignored.
        if (swatch != fHilite && swatch != fBackground)
            return;
        (swatch == fHilite ? fBackground : fHilite)->SetSelected(false);
        swatch->SetSelected(true);
        fCurrent = swatch;
    }
    // Loads the chosen swatch's color into fColor. A message without a source keeps the current
    // swatch.
    UpdateValues();
    ValueChanged();
}

void VEditorColorsPrefsView::ColorChosen()
{
    if (fCurrent != nullptr)
        fCurrent->SetColor(fColor->ValueAsColor());
    ValueChanged();
}

// Reads all the controls, whichever one sent the message. strtol turns an empty delay field into
// 0.
void VEditorColorsPrefsView::ControlsChanged()
{
    fEditedPrefs.balanceWhileTyping = fBalance->Value() != 0;
    fEditedPrefs.relaxedPopupParsing = fRelaxed->Value() != 0;
    fEditedPrefs.sortFunctionPopup = fSort->Value() != 0;
    fEditedPrefs.rememberSelection = fRemember->Value() != 0;
    fEditedPrefs.flashingDelay = int32(std::strtol(fDelay->Text(), nullptr, 10));
    ValueChanged();
}

void VEditorColorsPrefsView::Revert()
{
    VPreferencesView::Revert();
    UpdateValues();
}

void VEditorColorsPrefsView::FactorySettings()
{
    // Only the edited record is reset, and in place, so the swatches' pointers into it stay good.
    DefaultAppEditorPrefs(&fEditedPrefs);
    UpdateValues();
    ValueChanged();
}

void VEditorColorsPrefsView::GetData(YMessage* message, bool)
{
    message->AddData("AppEditorPrefs", kPrefsType, &fEditedPrefs, sizeof fEditedPrefs);
}

void VEditorColorsPrefsView::SetData(YMessage* message)
{
    const void* data = nullptr;
    ssize_t size = 0;
    if (message->FindData("AppEditorPrefs", kPrefsType, &data, &size) != Y_OK
        || size != ssize_t(sizeof fEditedPrefs))
        return;
    std::memcpy(&fEditedPrefs, data, sizeof fEditedPrefs);
    // A record from outside counts as saved, so both copies start equal.
    fSavedPrefs = fEditedPrefs;
    UpdateValues();
}

void VEditorColorsPrefsView::UpdateValues()
{
    if (fBox == nullptr)
        return;
    fBalance->SetValue(fEditedPrefs.balanceWhileTyping);
    fRelaxed->SetValue(fEditedPrefs.relaxedPopupParsing);
    fSort->SetValue(fEditedPrefs.sortFunctionPopup);
    fRemember->SetValue(fEditedPrefs.rememberSelection);
    const std::string delay = std::to_string(fEditedPrefs.flashingDelay);
    // Compared first so that equal text is not set again. An emptied field is stored as 0, so a
    // later call puts "0" there.
    if (delay != fDelay->Text())
        fDelay->SetText(delay.c_str());
    fHilite->Invalidate();
    fBackground->Invalidate();
    if (fCurrent != nullptr)
        fColor->SetValue(PackedColor(*fCurrent->Color()));
}
