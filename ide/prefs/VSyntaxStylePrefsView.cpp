/*
 * Edits one SyntaxPrefs record through four rows, each holding a pointer into fEditedPrefs.styles,
 * so a row's setters change the record directly. The menus and the colour control send messages to
 * the panel, which passes the value to the current row, restyles the sample and calls
 * ValueChanged. Changes made to the record behind the rows (loading, reverting, factory values)
 * must be followed by RefreshRows and then UpdateValues, because the rows cache a font code and
 * the controls keep their own values. The controls exist only after AttachedToWindow, yet the
 * record can be loaded before that.
 */
#include "VSyntaxStylePrefsView.h"

#include "FileKinds.h"
#include "PanelParts.h"

#include "Box.h"
#include "CheckBox.h"
#include "ColorControl.h"
#include "Font.h"
#include "MenuField.h"
#include "MenuItem.h"
#include "PopUpMenu.h"
#include "ScrollView.h"
#include "TextView.h"
#include "YMessage.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Packs the colour as 0xRRGGBB00 for the colour control; alpha is dropped. Red 16, green 32, blue
// 48 gives 0x10203000. The casts to uint32 come before the shifts because a red of 128 or more
// shifted by 24 would not fit a signed int.
int32 PackedColor(const PrefsColor& color)
{
    return int32(uint32(color.red) << 24 | uint32(color.green) << 16 | uint32(color.blue) << 8);
}

}  // namespace

// ---- a row ----

VSyntaxStyleView::VSyntaxStyleView(YRect frame, const char* name, SyntaxStyle* entry)
    : VColorRowChild(frame, name), fEntry(entry)
{
    char family[64], style[64];
    CopyName(family, entry->fontFamily, sizeof family);
    CopyName(style, entry->fontStyle, sizeof style);
    SetFamilyAndStyle(family, style);
}

void VSyntaxStyleView::InvalidateLabel()
{
    YRect area = Bounds();
    area.left = 85;
    Invalidate(area);
}

void VSyntaxStyleView::Draw(YRect)
{
    const YRect bounds = Bounds();
    DrawNameAndSwatch(85, {fEntry->color.red, fEntry->color.green, fEntry->color.blue, fEntry->color.alpha});
    // The size is cut to a whole number for display only: 12.5 is drawn as "/12" while the entry
    // keeps 12.5.
    const std::string label = Label() + "/" + std::to_string(int32(fEntry->size));
    DrawString(label.c_str(), YPoint(bounds.left + 91, bounds.bottom - 2));
    DrawSelection();
}

// Derives the cached font code from the names and stores the names in the entry as given, not as
// the font resolved them. The comparisons are of addresses, not text: they skip copying a field
// onto itself when a caller passes the entry's own arrays.
void VSyntaxStyleView::SetFamilyAndStyle(const char* family, const char* style)
{
    YFont font;
    font.SetFamilyAndStyle(family, style);
    fCode = font.FamilyAndStyle();
    if (family != fEntry->fontFamily)
        CopyName(fEntry->fontFamily, family, sizeof fEntry->fontFamily);
    if (style != fEntry->fontStyle)
        CopyName(fEntry->fontStyle, style, sizeof fEntry->fontStyle);
    InvalidateLabel();
}

// The reverse of SetFamilyAndStyle: the font menu supplies a code, but the record stores names, so
// the code is turned into family and style before both are kept. fCode must stay in step with the
// names, since GetFont uses only the code.
void VSyntaxStyleView::SetFontCode(uint32 code)
{
    if (code == fCode)
        return;
    YFont font;
    font.SetFamilyAndStyle(code);
    font_family family;
    font_style style;
    font.GetFamilyAndStyle(&family, &style);
    CopyName(fEntry->fontFamily, family, sizeof fEntry->fontFamily);
    CopyName(fEntry->fontStyle, style, sizeof fEntry->fontStyle);
    fCode = code;
    InvalidateLabel();
}

void VSyntaxStyleView::SetSize(float size)
{
    if (size == fEntry->size)
        return;
    fEntry->size = size;
    InvalidateLabel();
}

void VSyntaxStyleView::SetColor(rgb_color color)
{
    const PrefsColor& now = fEntry->color;
    if (color.red == now.red && color.green == now.green && color.blue == now.blue && color.alpha == now.alpha)
        return;
    fEntry->color = {color.red, color.green, color.blue, color.alpha};
    Refresh();
}

// Takes local copies of the names first, so the argument may be the row's own entry. The font code
// is worked out again on every call, while SetSize and SetColor do nothing when their value is
// unchanged.
void VSyntaxStyleView::SetValues(const SyntaxStyle& entry)
{
    char family[64], style[64];
    CopyName(family, entry.fontFamily, sizeof family);
    CopyName(style, entry.fontStyle, sizeof style);
    SetFamilyAndStyle(family, style);
    SetSize(entry.size);
    SetColor({entry.color.red, entry.color.green, entry.color.blue, entry.color.alpha});
}

// Starts at 65 rather than the 85 of InvalidateLabel, so that a colour change repaints the area
// left of the label as well.
void VSyntaxStyleView::Refresh()
{
    YRect area = Bounds();
    area.left = 65;
    Invalidate(area);
}

std::string VSyntaxStyleView::Label() const
{
    char family[64], style[64];
    CopyName(family, fEntry->fontFamily, sizeof family);
    CopyName(style, fEntry->fontStyle, sizeof style);
    return std::string(family) + " " + style;
}

void VSyntaxStyleView::GetFont(YFont* font, rgb_color* color) const
{
    font->SetFamilyAndStyle(fCode);
    font->SetSize(fEntry->size);
    *color = {fEntry->color.red, fEntry->color.green, fEntry->color.blue, fEntry->color.alpha};
}

// ---- the panel ----

VSyntaxStylePrefsView::VSyntaxStylePrefsView(YWindow* window, YRect frame)
    : VPreferencesView(window, frame, "syntaxview", Y_FOLLOW_LEFT | Y_FOLLOW_TOP, Y_WILL_DRAW)
{
    DefaultSyntaxPrefs(&fSavedPrefs);
    fEditedPrefs = fSavedPrefs;
    // The base class gets the addresses of both copies, so they must stay where they are; loading
    // and resetting therefore overwrite them in place.
    SetRecordCopies(&fSavedPrefs, &fEditedPrefs, sizeof(SyntaxPrefs));
}

void VSyntaxStylePrefsView::AttachedToWindow()
{
    VPreferencesView::AttachedToWindow();
    // A view can be attached more than once; fBox doubles as the mark that the controls are
    // already built.
    if (fBox != nullptr)
        return;
    const YRect bounds = Bounds();
    YBox* box = AddPanelBox(this, "SyntaxStyling", "Syntax Styling", bounds);

    fUseStyles = new YCheckBox(YRect(10, 18, 140, 34), "usestyles", "Use Syntax Styling", new YMessage('CBCh'));
    Paint(fUseStyles);
    box->AddChild(fUseStyles);
    fUseStyles->SetTarget(this);

    fBox = new VBoxControl(YRect(145, 18, bounds.right - 10, 98), "");
    Paint(fBox);
    box->AddChild(fBox);
    const char* names[4] = {"Text", "Comments", "Keywords", "Strings"};
    for (int i = 0; i < 4; i++) {
        // Rows are 16 high and 20 apart, with tops at 2, 22, 42 and 62, so the last ends at 78
        // within the box's height of 80. The order of the names must match the order of the
        // entries in styles, as the index alone ties them together.
        const float top = 2 + 20 * i;
        fRows[i] = new VSyntaxStyleView(YRect(2, top, fBox->Bounds().Width() - 2, top + 16), names[i],
            &fEditedPrefs.styles[i]);
        Paint(fRows[i]);
        fBox->AddChild(fRows[i]);
        fRows[i]->SetTarget(this);
    }

    fFontMenu = MakeFontMenu("Font Menu", this);
    auto* fontField = new YMenuField(YRect(10, 100, 350, 116), "applytobar", "Font", fFontMenu);
    fontField->SetDivider(40);
    fontField->SetFont(yeb_bold_font);
    Paint(fontField);
    box->AddChild(fontField);
    fSizeMenu = MakeSizeMenu("fontmenu", this);
    auto* sizeField = new YMenuField(YRect(10, 128, 250, 144), "applytobar", "Size", fSizeMenu);
    sizeField->SetDivider(40);
    sizeField->SetFont(yeb_bold_font);
    Paint(sizeField);
    box->AddChild(sizeField);

    fColor = new VColorDropControl(YPoint(10, 158), "color", new YMessage('CCCk'));
    box->AddChild(fColor);
    fColor->SetTarget(this);

    const YRect colorFrame = fColor->Frame();
    const YRect sampleFrame(10, colorFrame.bottom + 5, colorFrame.right + 10, colorFrame.bottom + 35);
    fSample = new YTextView(sampleFrame, "sampletext", ContentRect(sampleFrame.OffsetToCopy(0, 0)),
        Y_FOLLOW_LEFT | Y_FOLLOW_TOP, Y_WILL_DRAW);
    fSample->SetStylable(true);
    fSample->SetText("Yeb all you can Yeb");
    fSample->MakeSelectable(false);
    fSample->MakeEditable(false);
    box->AddChild(new YScrollView("frame", fSample, Y_FOLLOW_LEFT | Y_FOLLOW_TOP, 0, false, false, Y_FANCY_BORDER));

    // A current row is chosen before UpdateValues, which reads it to set the menus, the colour
    // control and the sample. This call also shows a record that was loaded before the controls
    // existed.
    fRows[0]->SetSelected(true);
    fCurrent = fRows[0];
    UpdateValues();
}

void VSyntaxStylePrefsView::MessageReceived(YMessage* message)
{
    switch (message->what) {
    case 'VwCk':
        if (fBox != nullptr && !fBox->IsFocus())
            fBox->MakeFocus(true);
        RowSelected(message);
        return;
    case 'ChFn':
        FontChosen(message);
        return;
    case 'ChSz':
        SizeChosen(message);
        return;
    case 'CBCh':
        fEditedPrefs.useSyntaxStyling = fUseStyles->Value() != 0;
        ValueChanged();
        return;
    case 'CCCk':
        ColorChosen();
        return;
    default:
        VPreferencesView::MessageReceived(message);
    }
}

// Makes the sending row the current one and deselects the others. The source pointer is only
// compared with the known rows, and an unknown one ends the call with nothing changed. A message
// without a source keeps the current row but still updates the controls and reports a change.
void VSyntaxStylePrefsView::RowSelected(YMessage* message)
{
    void* source = nullptr;
    if (message->FindPointer("source", &source) == Y_OK && source != nullptr) {
        VSyntaxStyleView* row = nullptr;
        for (VSyntaxStyleView* candidate : fRows)
            if (candidate == source)
                row = candidate;
        if (row == nullptr)
            return;
        for (VSyntaxStyleView* other : fRows)
            if (other != row)
                other->SetSelected(false);
        row->SetSelected(true);
        fCurrent = row;
    }
    UpdateValues();
    ValueChanged();
}

void VSyntaxStylePrefsView::FontChosen(YMessage* message)
{
    int32 code = 0;
    void* source = nullptr;
    if (fCurrent == nullptr || message->FindPointer("source", &source) != Y_OK
        || message->FindInt32("FontFamStyle", &code) != Y_OK)
        return;
    fCurrent->SetFontCode(uint32(code));
    // The sample needs the row's size as well, because Y_FONT_ALL applies the whole font and a new
    // YFont has a size of its own.
    YFont font;
    font.SetFamilyAndStyle(uint32(code));
    font.SetSize(fCurrent->Entry()->size);
    fSample->SetFontAndColor(0, fSample->TextLength(), &font, Y_FONT_ALL);
    fSample->Invalidate();
    ValueChanged();
}

void VSyntaxStylePrefsView::SizeChosen(YMessage* message)
{
    void* source = nullptr;
    float size = 0;
    // The size is read from the chosen item's label, so "12" gives 12; a label that does not start
    // with a number is ignored.
    if (fCurrent == nullptr || message->FindPointer("source", &source) != Y_OK || source == nullptr
        || std::sscanf(static_cast<YMenuItem*>(source)->Label(), "%f", &size) != 1)
        return;
    fCurrent->SetSize(size);
    YFont font;
    font.SetSize(size);
    // Only the size is applied, so the default family of this new YFont does not replace the one
    // shown in the sample.
    fSample->SetFontAndColor(0, fSample->TextLength(), &font, Y_FONT_SIZE);
    fSample->Invalidate();
    ValueChanged();
}

void VSyntaxStylePrefsView::ColorChosen()
{
    if (fCurrent == nullptr)
        return;
    fCurrent->SetColor(fColor->ValueAsColor());
    YFont font;
    rgb_color color;
    fCurrent->GetFont(&font, &color);
    fSample->SetFontAndColor(0, fSample->TextLength(), &font, Y_FONT_ALL, &color);
    fSample->Invalidate();
    ValueChanged();
}

void VSyntaxStylePrefsView::RefreshRows()
{
    // The rows' font codes follow the entries again (a revert or the
    // factory values changed them under the rows).
    for (VSyntaxStyleView* row : fRows) {
        if (row == nullptr)
            continue;
        // The entry already holds the new values, so SetSize and SetColor see no difference and
        // request no drawing. SetValues serves here to renew the font code, and the repaint has to
        // be asked for separately. Rows are null until the panel is attached.
        SyntaxStyle entry = *row->Entry();
        row->SetValues(entry);
        row->Refresh();
        row->Invalidate();
    }
}

void VSyntaxStylePrefsView::Revert()
{
    VPreferencesView::Revert();
    RefreshRows();
    UpdateValues();
}

void VSyntaxStylePrefsView::FactorySettings()
{
    // Only the edited copy is reset; fSavedPrefs keeps the last loaded values, so the factory
    // values count as an edit.
    DefaultSyntaxPrefs(&fEditedPrefs);
    RefreshRows();
    UpdateValues();
    ValueChanged();
}

void VSyntaxStylePrefsView::GetData(YMessage* message, bool)
{
    message->AddData("SyntaxPrefs", kPrefsType, &fEditedPrefs, sizeof fEditedPrefs);
}

void VSyntaxStylePrefsView::SetData(YMessage* message)
{
    const void* data = nullptr;
    ssize_t size = 0;
    // The record travels as raw bytes, so one of any other length is ignored and the panel keeps
    // what it had.
    if (message->FindData("SyntaxPrefs", kPrefsType, &data, &size) != Y_OK || size != ssize_t(sizeof fEditedPrefs))
        return;
    std::memcpy(&fEditedPrefs, data, sizeof fEditedPrefs);
    // Loaded values become the saved copy too, so a fresh load holds no unsaved edits.
    fSavedPrefs = fEditedPrefs;
    RefreshRows();
    UpdateValues();
}

void VSyntaxStylePrefsView::UpdateValues()
{
    if (fBox == nullptr)
        return;
    fUseStyles->SetValue(fEditedPrefs.useSyntaxStyling ? 1 : 0);
    const std::string label = fCurrent != nullptr ? fCurrent->Label() : std::string(FixedFontLabel());
    YMenuItem* item = fFontMenu->FindItem(label.c_str());
    // A font that is not in the menu marks the fixed font's item instead; the entry keeps its own
    // font name.
    if (item == nullptr)
        item = fFontMenu->FindItem(FixedFontLabel());
    if (item != nullptr && !item->IsMarked())
        item->SetMarked(true);

    YFont font;
    fSample->GetFontAndColor(0, &font);
    if (fCurrent != nullptr)
        font.SetFamilyAndStyle(fCurrent->Entry()->fontFamily, fCurrent->Entry()->fontStyle);
    else
        font.SetFamilyAndStyle(yeb_fixed_font->FamilyAndStyle());
    float size = fCurrent != nullptr ? fCurrent->Entry()->size : 12;
    // Sizes outside 6 to 24 are shown as 12, so an entry of 30 looks for the item "12"; the entry
    // itself stays at 30.
    if (size < 6 || size > 24)
        size = 12;
    YMenuItem* sizeItem = fSizeMenu->FindItem(std::to_string(int32(size)).c_str());
    if (sizeItem != nullptr && !sizeItem->IsMarked()) {
        sizeItem->SetMarked(true);
        font.SetSize(size);
    }
    if (fCurrent != nullptr) {
        fColor->SetValue(PackedColor(fCurrent->Entry()->color));
        rgb_color color;
        // GetFont is called here for the colour alone; rowFont is discarded and the sample uses
        // the font prepared above.
        YFont rowFont;
        fCurrent->GetFont(&rowFont, &color);
        fSample->SetFontAndColor(0, fSample->TextLength(), &font, Y_FONT_ALL, &color);
    } else {
        fSample->SetFontAndColor(0, fSample->TextLength(), &font, Y_FONT_ALL);
    }
    fSample->Invalidate();
}
