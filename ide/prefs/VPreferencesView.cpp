#include "VPreferencesView.h"

#include "Window.h"
#include "YMessage.h"

#include <cstring>

VPreferencesView::VPreferencesView(YWindow* window, YRect frame, const char* name, uint32 resizingMode,
    uint32 flags)
    : YView(frame, name, resizingMode, flags), fPrefsWindow(window)
{
}

VPreferencesView::~VPreferencesView() = default;

void VPreferencesView::Hide()
{
    WillHide();
    YView::Hide();
}

void VPreferencesView::WillHide() {}

void VPreferencesView::SetRecordCopies(void* saved, void* edited, int32 length)
{
    fSaved = saved;
    fEdited = edited;
    fLength = length;
}

void VPreferencesView::Commit()
{
    if (fSaved == nullptr || fEdited == nullptr)
        return;
    std::memcpy(fSaved, fEdited, size_t(fLength));
    SetDirty(false);
}

void VPreferencesView::Revert()
{
    if (fSaved == nullptr || fEdited == nullptr)
        return;
    std::memcpy(fEdited, fSaved, size_t(fLength));
    UpdateValues();
    ValueChanged();
}

void VPreferencesView::FactorySettings() {}

bool VPreferencesView::NeedsRebuild(int32)
{
    return false;
}

void VPreferencesView::GetData(YMessage*, bool) {}

void VPreferencesView::SetData(YMessage*) {}

uint32 VPreferencesView::Targets()
{
    return 0;
}

bool VPreferencesView::ReservedQuery()
{
    return false;
}

void VPreferencesView::DirtyStateIs(bool changed)
{
    if (changed == IsDirty())
        return;
    SetDirty(changed);
    YWindow* window = Window() != nullptr ? Window() : fPrefsWindow;
    if (window != nullptr)
        window->PostMessage('PrMd');
}

void VPreferencesView::ValueChanged()
{
    const bool changed
        = fSaved != nullptr && fEdited != nullptr && std::memcmp(fSaved, fEdited, size_t(fLength)) != 0;
    DirtyStateIs(changed);
}

void VPreferencesView::SetDirty(bool dirty)
{
    fDirty = dirty;
}

bool VPreferencesView::IsDirty()
{
    return fDirty;
}

void VPreferencesView::UpdateValues() {}

VPrefsTarget::~VPrefsTarget() = default;

void LoadPrefsPanel(VPreferencesView* panel, VPrefsTarget* target)
{
    if (panel == nullptr || target == nullptr)
        return;
    YMessage message;
    panel->GetData(&message, true);
    target->GetPrefs(&message);
    panel->SetData(&message);
    panel->Commit();
}

void StorePrefsPanel(VPreferencesView* panel, VPrefsTarget* target, int32 updateProject)
{
    if (panel == nullptr || target == nullptr)
        return;
    YMessage message('SetD');
    if (updateProject == 0 || updateProject == 1)
        message.AddInt32("UpdateProj", updateProject);
    panel->GetData(&message, false);
    target->SetPrefs(&message);
    panel->Commit();
}
