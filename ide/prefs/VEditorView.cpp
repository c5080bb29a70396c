/*
 * Runs a settings panel whose three radio buttons pick one of three flags in an editor record. It
 * holds two copies of the record: SetData fills both from a message, clicks and FactorySettings
 * change the edited copy here, and GetData sends that copy out. UpdateValues carries the flags to
 * the buttons and MessageReceived carries the buttons back to the flags, both by the same index
 * from 0 to 2.
 */
#include "VEditorView.h"

#include "Box.h"
#include "Font.h"
#include "RadioButton.h"
#include "StringView.h"
#include "YMessage.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {
const rgb_color kPanelColor = {235, 235, 235, 255};
}

VEditorView::VEditorView(YWindow* window, YRect frame)
    : VPreferencesView(window, frame, "editorview", Y_FOLLOW_LEFT | Y_FOLLOW_TOP, Y_WILL_DRAW)
{
    DefaultEditorPrefs(&fSavedPrefs);
    fEditedPrefs = fSavedPrefs;
    // The base class gets the addresses of both copies and one size, so the two must stay members
    // of the same type.
    SetRecordCopies(&fSavedPrefs, &fEditedPrefs, sizeof(EditorPrefs));
}

void VEditorView::AttachedToWindow()
{
    VPreferencesView::AttachedToWindow();
    // A second attachment finds the buttons already made and stops here, so they are not built
    // twice.
    if (fButtons[0] != nullptr)
        return;
    SetViewColor(kPanelColor);
    SetLowColor(kPanelColor);
    auto* box = new YBox(Bounds(), "EditInfo", Y_FOLLOW_LEFT | Y_FOLLOW_TOP,
        0x2c000000, Y_FANCY_BORDER);
    box->SetLabel("Editor Options");
    box->SetFont(yeb_bold_font);
    box->SetViewColor(kPanelColor);
    box->SetLowColor(kPanelColor);
    AddChild(box);
    auto* label = new YStringView(YRect(10, 15, 260, 31), "st1", "When opening a text document:");
    label->SetFont(yeb_bold_font);
    label->SetViewColor(kPanelColor);
    label->SetLowColor(kPanelColor);
    box->AddChild(label);
    const char* labels[3]
        = {"Use document font settings", "Use project font settings", "Use 'New Projects' font settings"};
    for (int i = 0; i < 3; i++) {
        const float top = 35 + 20 * i;
        fButtons[i] = new YRadioButton(YRect(20, top, 250, top + 16), "rb1", labels[i], new YMessage('RBCl'));
        fButtons[i]->SetFont(yeb_bold_font);
        // As wide as the bold label needs in this system's font.
        float width = 0, height = 0;
        fButtons[i]->GetPreferredSize(&width, &height);
        fButtons[i]->ResizeTo(std::max(fButtons[i]->Bounds().Width(), std::ceil(width)), 16);
        fButtons[i]->SetViewColor(kPanelColor);
        fButtons[i]->SetLowColor(kPanelColor);
        box->AddChild(fButtons[i]);
        fButtons[i]->SetTarget(this);
    }
    // The buttons start off; the first load turns one on.
}

void VEditorView::MessageReceived(YMessage* message)
{
    switch (message->what) {
    case 'CBCh':
    case 'RBCl':
    case 'TXCh': {
        // The order must match the labels and UpdateValues: with the second button on, the flags
        // become false, true, false.
        bool* bytes[3] = {&fEditedPrefs.useDocumentFont, &fEditedPrefs.useProjectFont, &fEditedPrefs.useAppFont};
        for (int i = 0; i < 3; i++)
            *bytes[i] = fButtons[i] != nullptr && fButtons[i]->Value() != 0;
        ValueChanged();
        break;
    }
    default:
        VPreferencesView::MessageReceived(message);
    }
}

void VEditorView::FactorySettings()
{
    DefaultEditorPrefs(&fEditedPrefs);
    UpdateValues();
    ValueChanged();
}

void VEditorView::GetData(YMessage* message, bool)
{
    message->AddData("EditorPrefs", kPrefsType, &fEditedPrefs, sizeof fEditedPrefs);
}

void VEditorView::SetData(YMessage* message)
{
    const void* data = nullptr;
    ssize_t size = 0;
    // A missing field or a size other than the record's leaves both copies and the buttons as they
    // were.
    if (message->FindData("EditorPrefs", kPrefsType, &data, &size) != Y_OK || size != ssize_t(sizeof fEditedPrefs))
        return;
    std::memcpy(&fEditedPrefs, data, sizeof fEditedPrefs);
    fSavedPrefs = fEditedPrefs;
    UpdateValues();
}

// The first true flag wins; with none set the buttons keep their state. Buttons not built yet are
// skipped.
void VEditorView::UpdateValues()
{
    const bool bytes[3] = {fEditedPrefs.useDocumentFont, fEditedPrefs.useProjectFont, fEditedPrefs.useAppFont};
    for (int i = 0; i < 3; i++) {
        if (bytes[i]) {
            // Setting one button of the group turns the others off.
            if (fButtons[i] != nullptr)
                fButtons[i]->SetValue(1);
            return;
        }
    }
}
