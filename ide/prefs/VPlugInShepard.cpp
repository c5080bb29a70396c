#include "VPlugInShepard.h"

#include "Window.h"

#include <cstring>
#include <string>

VPlugInShepard::VPlugInShepard(YWindow* window, VPlugInPanel* view, YRect frame, const char* name)
    : VPreferencesView(window, frame, name, Y_FOLLOW_LEFT | Y_FOLLOW_TOP, Y_WILL_DRAW), fView(view)
{
    void* saved = nullptr;
    void* edited = nullptr;
    int32 length = 0;
    fView->GetRecordPointers(&saved, &edited, &length);
    fPointers = saved != nullptr && edited != nullptr && length > 0;
    if (fPointers)
        SetRecordCopies(saved, edited, length);
    AddChild(fView);
    fView->MoveTo(0, 0);
    SetName((std::string("shepard:") + (name != nullptr ? name : "")).c_str());
}

void VPlugInShepard::Show()
{
    YView::Show();
    fView->Show();
}

void VPlugInShepard::Hide()
{
    VPreferencesView::Hide();
    fView->Hide();
}

void VPlugInShepard::WillHide() {}

void VPlugInShepard::Commit()
{
    if (fPointers) {
        VPreferencesView::Commit();
        return;
    }
    fView->Commit();
    SetDirty(false);
}

void VPlugInShepard::Revert()
{
    if (!fPointers) {
        fView->Revert();
        return;
    }
    std::memcpy(fEdited, fSaved, size_t(fLength));
    fView->UpdateValues();
    SetDirty(false);
    YWindow* window = Window() != nullptr ? Window() : fPrefsWindow;
    if (window != nullptr)
        window->PostMessage('PrMd');
}

void VPlugInShepard::FactorySettings()
{
    fView->FactorySettings();
    UpdateValues();
    VPreferencesView::ValueChanged();
}

bool VPlugInShepard::NeedsRebuild(int32 kind)
{
    return fView->NeedsRebuild(kind);
}

void VPlugInShepard::GetData(YMessage* message, bool)
{
    fView->GetData(message);
}

void VPlugInShepard::SetData(YMessage* message)
{
    fView->SetData(message);
}

const char* VPlugInShepard::Title()
{
    return fView->Title();
}

uint32 VPlugInShepard::Targets()
{
    return fView->Targets();
}

void VPlugInShepard::ValueChanged()
{
    fView->ValueChanged();
    VPreferencesView::ValueChanged();
}

void VPlugInShepard::SetDirty(bool dirty)
{
    VPreferencesView::SetDirty(dirty);
    fView->fDirty = dirty;
}

bool VPlugInShepard::IsDirty()
{
    return fView->fDirty;
}

void VPlugInShepard::UpdateValues()
{
    fView->UpdateValues();
}

void VPlugInShepard::PlugInChanged()
{
    const bool changed = !fPointers || std::memcmp(fSaved, fEdited, size_t(fLength)) != 0;
    if (changed != IsDirty())
        SetDirty(changed);
}
