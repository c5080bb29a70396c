/*
 * Edits one number, the concurrent compile count, through a pop-up menu. The base class is given
 * the addresses of a saved and an edited record; menu choices and factory settings change only the
 * edited one, while SetData replaces both. The menu exists from the first AttachedToWindow on, and
 * UpdateValues brings its mark in line with the edited record.
 */
#include "VBuildExtras.h"

#include "PanelParts.h"

#include "Box.h"
#include "Font.h"
#include "MenuField.h"
#include "MenuItem.h"
#include "PopUpMenu.h"
#include "YMessage.h"

#include <algorithm>
#include <cstring>
#include <string>

VBuildExtras::VBuildExtras(YWindow* window, YRect frame)
    : VPreferencesView(window, frame, "buildextras", Y_FOLLOW_LEFT | Y_FOLLOW_TOP, Y_WILL_DRAW)
{
    DefaultBuildExtrasPrefs(&fSavedPrefs);
    fEditedPrefs = fSavedPrefs;
    SetRecordCopies(&fSavedPrefs, &fEditedPrefs, sizeof(BuildExtrasPrefs));
}

void VBuildExtras::AttachedToWindow()
{
    VPreferencesView::AttachedToWindow();
    // A second attachment finds the menu already built and must not add another box.
    if (fMenu != nullptr)
        return;
    YBox* box = AddPanelBox(this, "extras", "Build Extras", Bounds());
    fMenu = new YPopUpMenu("compilesmenu");
    fMenu->SetRadioMode(true);
    fMenu->SetLabelFromMarked(true);
    // Item order carries meaning: MessageReceived turns an index into a count, and UpdateValues
    // finds an item by its label, so index 0 must stay labelled 1.
    for (int32 count = 1; count <= 4; count++)
        fMenu->AddItem(new YMenuItem(std::to_string(count).c_str(), new YMessage('CCCh')));
    fMenu->SetTargetForItems(this);
    auto* field = new YMenuField(YRect(10, 20, 180, 36), "compilesbar", "Concurrent Compiles", fMenu);
    field->SetFont(yeb_bold_font);
    // The label whole in the bold font of this system.
    field->SetDivider(std::max(130.0f, field->StringWidth("Concurrent Compiles") + 8));
    field->ResizeTo(field->Divider() + 50, field->Bounds().Height());
    Paint(field);
    box->AddChild(field);
    UpdateValues();
}

void VBuildExtras::MessageReceived(YMessage* message)
{
    if (message->what == 'CCCh') {
        // With no item marked the count stays as it was. The third item has index 2 and stores 3.
        if (YMenuItem* marked = fMenu->FindMarked())
            fEditedPrefs.concurrentCompiles = fMenu->IndexOf(marked) + 1;
        ValueChanged();
        return;
    }
    VPreferencesView::MessageReceived(message);
}

void VBuildExtras::FactorySettings()
{
    DefaultBuildExtrasPrefs(&fEditedPrefs);
    UpdateValues();
    ValueChanged();
}

void VBuildExtras::GetData(YMessage* message, bool)
{
    message->AddData("BuildExtrasPrefs", kPrefsType, &fEditedPrefs, sizeof fEditedPrefs);
}

void VBuildExtras::SetData(YMessage* message)
{
    const void* data = nullptr;
    ssize_t size = 0;
    // A missing record or one of another size is ignored whole, leaving both copies untouched.
    if (message->FindData("BuildExtrasPrefs", kPrefsType, &data, &size) != Y_OK
        || size != ssize_t(sizeof fEditedPrefs))
        return;
    std::memcpy(&fEditedPrefs, data, sizeof fEditedPrefs);
    fSavedPrefs = fEditedPrefs;
    UpdateValues();
}

void VBuildExtras::UpdateValues()
{
    if (fMenu == nullptr)
        return;
    // A count outside 1 to 4 marks nothing and leaves the mark as it was.
    YMenuItem* item = fMenu->FindItem(std::to_string(fEditedPrefs.concurrentCompiles).c_str());
    if (item != nullptr && !item->IsMarked())
        item->SetMarked(true);
}
