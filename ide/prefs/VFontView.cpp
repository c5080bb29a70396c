/*
 * Runs a settings panel for font, size, tab width and auto indent, with a line of sample text that
 * follows the choice. Menus, check box and text field report through MessageReceived, which writes
 * the edited record, redraws the sample where the font or size changed and calls ValueChanged. In
 * the other direction SetData and FactorySettings fill the record and UpdateValues shows it in the
 * controls. Both directions work on fEditedPrefs; fSavedPrefs is set in the constructor and in
 * SetData.
 */
#include "VFontView.h"

#include "FileKinds.h"
#include "PanelParts.h"

#include "Box.h"
#include "CheckBox.h"
#include "Font.h"
#include "MenuField.h"
#include "MenuItem.h"
#include "PopUpMenu.h"
#include "ScrollView.h"
#include "TextControl.h"
#include "TextView.h"
#include "YMessage.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>


VFontView::VFontView(YWindow* window, YRect frame)
    : VPreferencesView(window, frame, "fontview", Y_FOLLOW_LEFT | Y_FOLLOW_TOP, Y_WILL_DRAW)
{
    DefaultFontPrefs(&fSavedPrefs);
    fEditedPrefs = fSavedPrefs;
    SetRecordCopies(&fSavedPrefs, &fEditedPrefs, sizeof(FontPrefs));
}

void VFontView::AttachedToWindow()
{
    VPreferencesView::AttachedToWindow();
    // fSample doubles as the sign that the panel is built, here and in ApplyToSample and
    // UpdateValues.
    if (fSample != nullptr)
        return;
    Paint(this);
    auto* box = new YBox(Bounds(), "FontInfo", Y_FOLLOW_LEFT | Y_FOLLOW_TOP, 0x2c000000, Y_FANCY_BORDER);
    box->SetLabel("Font & Size Settings");
    box->SetFont(yeb_bold_font);
    Paint(box);
    AddChild(box);

    fFontMenu = MakeFontMenu("Font Menu", this);
    auto* fontField = new YMenuField(YRect(10, 15, 350, 31), "applytobar", "Font", fFontMenu);
    fontField->SetDivider(40);
    fontField->SetFont(yeb_bold_font);
    Paint(fontField);
    box->AddChild(fontField);

    fSizeMenu = MakeSizeMenu("sizemenu", this);
    auto* sizeField = new YMenuField(YRect(10, 43, 250, 59), "applytobar", "Size", fSizeMenu);
    sizeField->SetDivider(40);
    sizeField->SetFont(yeb_bold_font);
    Paint(sizeField);
    box->AddChild(sizeField);

    const YRect sampleFrame(10, 73, 250, 121);
    // The text rectangle is in the text view's own coordinates, so the frame is moved to the
    // origin before it is used.
    fSample = new YTextView(sampleFrame, "sampletext", ContentRect(sampleFrame.OffsetToCopy(0, 0)),
        Y_FOLLOW_LEFT | Y_FOLLOW_TOP, Y_WILL_DRAW);
    fSample->SetStylable(true);
    fSample->SetText("Yeb all you can Yeb");
    fSample->MakeSelectable(false);
    fSample->MakeEditable(false);
    box->AddChild(new YScrollView("frame", fSample, Y_FOLLOW_LEFT | Y_FOLLOW_TOP, 0, false, false, Y_FANCY_BORDER));

    fAutoIndent = new YCheckBox(YRect(10, 136, 140, 152), "autoindent", "Auto Indent", new YMessage('CBCh'));
    fAutoIndent->SetFont(yeb_bold_font);
    Paint(fAutoIndent);
    box->AddChild(fAutoIndent);
    fAutoIndent->SetTarget(this);

    fTabSize = new YTextControl(YRect(140, 135, 240, 149), "tc1", "Tab Size", "4", new YMessage('TXCh'));
    // This message goes out on each edit of the text, the one given to the constructor when the
    // entry is committed; both arrive as 'TXCh'.
    fTabSize->SetModificationMessage(new YMessage('TXCh'));
    fTabSize->SetDivider(60);
    fTabSize->SetFont(yeb_bold_font);
    Paint(fTabSize);
    box->AddChild(fTabSize);
    fTabSize->SetTarget(this);
    YTextView* field = fTabSize->TextView();
    // Digits only: every other character, control keys among them, is refused.
    AllowDigitsOnly(field, 2);
    fTabSize->MakeFocus(true);
    // A SetData that came before the window was attached could not reach the controls, so the
    // record is loaded into them now.
    UpdateValues();
}

void VFontView::ApplyToSample()
{
    if (fSample == nullptr)
        return;
    YFont font(yeb_fixed_font);
    font.SetFamilyAndStyle(fEditedPrefs.fontFamily, fEditedPrefs.fontStyle);
    font.SetSize(fEditedPrefs.fontSize);
    fSample->SetFontAndColor(0, fSample->TextLength(), &font, Y_FONT_ALL);
    fSample->Invalidate();
}

void VFontView::MessageReceived(YMessage* message)
{
    switch (message->what) {
    case 'ChFn': {
        int32 code = 0;
        void* source = nullptr;
        if (message->FindInt32("FontFamStyle", &code) != Y_OK || message->FindPointer("source", &source) != Y_OK)
            break;
        // The record stores names, not the menu's code, so the code goes through a font to get its
        // family and style.
        YFont font;
        font.SetFamilyAndStyle(uint32(code));
        font_family family;
        font_style style;
        font.GetFamilyAndStyle(&family, &style);
        CopyName(fEditedPrefs.fontFamily, family, sizeof fEditedPrefs.fontFamily);
        CopyName(fEditedPrefs.fontStyle, style, sizeof fEditedPrefs.fontStyle);
        ApplyToSample();
        ValueChanged();
        break;
    }
    case 'ChSz': {
        // The size is read from the chosen item's label: "18" gives 18.0, and a label that does
        // not start with a number changes nothing.
        void* source = nullptr;
        float size = 0;
        if (message->FindPointer("source", &source) != Y_OK || source == nullptr
            || std::sscanf(static_cast<YMenuItem*>(source)->Label(), "%f", &size) != 1)
            break;
        fEditedPrefs.fontSize = size;
        ApplyToSample();
        ValueChanged();
        break;
    }
    case 'CBCh':
        fEditedPrefs.autoIndent = fAutoIndent->Value() != 0;
        // An empty field gives 0 here, since strtol finds no digits.
        fEditedPrefs.tabWidth = int32(std::strtol(fTabSize->Text(), nullptr, 10));
        ValueChanged();
        break;
    case 'TXCh':
        fEditedPrefs.tabWidth = int32(std::strtol(fTabSize->Text(), nullptr, 10));
        ValueChanged();
        break;
    default:
        VPreferencesView::MessageReceived(message);
    }
}

void VFontView::FactorySettings()
{
    DefaultFontPrefs(&fEditedPrefs);
    UpdateValues();
    ValueChanged();
}

void VFontView::GetData(YMessage* message, bool)
{
    message->AddData("FontPrefs", kPrefsType, &fEditedPrefs, sizeof fEditedPrefs);
}

void VFontView::SetData(YMessage* message)
{
    const void* data = nullptr;
    ssize_t size = 0;
    // The size must match exactly, because the copy below overwrites the whole record.
    if (message->FindData("FontPrefs", kPrefsType, &data, &size) != Y_OK || size != ssize_t(sizeof fEditedPrefs))
        return;
    std::memcpy(&fEditedPrefs, data, sizeof fEditedPrefs);
    fSavedPrefs = fEditedPrefs;
    UpdateValues();
}

void VFontView::UpdateValues()
{
    if (fSample == nullptr)
        return;
    fTabSize->SetText(std::to_string(fEditedPrefs.tabWidth).c_str());
    fAutoIndent->SetValue(fEditedPrefs.autoIndent ? 1 : 0);

    // A family and style not installed show the fixed font's item; the
    // record keeps its names.
    YMenuItem* item = fFontMenu->FindItem(
        (std::string(fEditedPrefs.fontFamily) + " " + fEditedPrefs.fontStyle).c_str());
    if (item == nullptr) {
        font_family family;
        font_style style;
        yeb_fixed_font->GetFamilyAndStyle(&family, &style);
        item = fFontMenu->FindItem((std::string(family) + " " + style).c_str());
    }
    // The item can still be null when the fixed font has no item either; the menu then keeps its
    // mark.
    if (item != nullptr && !item->IsMarked())
        item->SetMarked(true);
    ApplyToSample();

    // A size out of range is replaced in the edited record itself, not just in the menu: 30
    // becomes 12, and the item "12" is looked up.
    if (fEditedPrefs.fontSize < 6.0f || fEditedPrefs.fontSize > 24.0f)
        fEditedPrefs.fontSize = 12.0f;
    // The cast drops a fraction, so 10.5 looks for the item "10" while the record keeps 10.5.
    YMenuItem* sizeItem = fSizeMenu->FindItem(std::to_string(int(fEditedPrefs.fontSize)).c_str());
    if (sizeItem != nullptr && !sizeItem->IsMarked()) {
        sizeItem->SetMarked(true);
        ApplyToSample();
    }
    fSample->Invalidate();
}
