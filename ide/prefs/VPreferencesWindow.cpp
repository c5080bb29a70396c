#include "VPreferencesWindow.h"

#include "IDEApp.h"
#include "IDEMenus.h"
#include "VAccessPathsView.h"
#include "VBuildExtras.h"
#include "VEditorColorsPrefsView.h"
#include "VEditorView.h"
#include "VFontView.h"
#include "VKeyBindingView.h"
#include "VKeyFilter.h"
#include "VPrefsTargets.h"
#include "VPlugInKeeper.h"
#include "VPlugInShepard.h"
#include "VTargetView.h"
#include "VSyntaxStylePrefsView.h"
#include "VTextWindow.h"
#include "VWindowsMenu.h"

#include "Alert.h"
#include "VAlert.h"
#include "Button.h"
#include "Font.h"
#include "MenuField.h"
#include "MenuItem.h"
#include "OutlineListView.h"
#include "PopUpMenu.h"
#include "ScrollView.h"
#include "StringItem.h"
#include "YApplication.h"
#include "YAutolock.h"
#include "YMessage.h"
#include "ground/Image.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

const rgb_color kPanelColor = {235, 235, 235, 255};
const YRect kPanelFrame(135, 35, 535, 310);
const bigtime_t kOwnerLockWait = 500000;
// More panels than any add-on offers: a plug-in that never stops is cut.
const int32 kMaxPlugInPanels = 100;
VPreferencesWindow* sWindow = nullptr;

}  // namespace

// One row of the panel list: a group heading or a panel.
// A plug-in's panel is tied to the add-on's linker: it is listed only while
// that linker is the chosen one.
struct VPreferencesWindow::Row : public YStringItem {
    Row(const char* name, VPreferencesView* panel, uint32 level, VPlugInLinker* linker = nullptr)
        : YStringItem(name, level, true), panel(panel), linker(linker)
    {
    }
    VPreferencesView* panel;
    VPlugInLinker* linker;
    bool Group() const { return panel == nullptr; }
};

// ---- Targets ----

VAppTarget::VAppTarget() : VPrefsTarget(IDEApp::Shared()) {}

void VAppTarget::GetPrefs(YMessage* message)
{
    if (IDEApp* app = IDEApp::Shared())
        app->GetPrefs(message);
}

void VAppTarget::SetPrefs(YMessage* message)
{
    if (IDEApp* app = IDEApp::Shared())
        app->SetPrefs(message);
}

VTextWindowTarget::VTextWindowTarget(VTextWindow* window) : VPrefsTarget(window) {}

void VTextWindowTarget::GetPrefs(YMessage* message)
{
    auto* window = static_cast<VTextWindow*>(fOwner);
    YAutolock lock(window);
    if (lock.IsLocked())
        window->GetPrefs(message);
}

void VTextWindowTarget::SetPrefs(YMessage* message)
{
    auto* window = static_cast<VTextWindow*>(fOwner);
    YAutolock lock(window);
    if (lock.IsLocked())
        window->SetPrefs(message, true);
}

// ---- The window ----

VPreferencesWindow::VPreferencesWindow()
    : YWindow(YRect(100, 25, 650, 375), "Settings", Y_TITLED_WINDOW,
          Y_NOT_RESIZABLE | Y_NOT_ZOOMABLE | Y_NOT_MINIMIZABLE, Y_CURRENT_WORKSPACE)
{
    sWindow = this;
    if (Bounds().Width() != 550 || Bounds().Height() != 350)
        ResizeTo(550, 350);
    PostMessage('BWin');
    Run();
}

VPreferencesWindow::~VPreferencesWindow()
{
    delete fTarget;
    if (sWindow == this)
        sWindow = nullptr;
}

VPreferencesWindow* VPreferencesWindow::Shared()
{
    return sWindow;
}

void VPreferencesWindow::BuildWindow()
{
    fTop = new YView(Bounds(), "ourtopview", Y_FOLLOW_ALL, Y_WILL_DRAW);
    fTop->SetViewColor(kPanelColor);
    fTop->SetLowColor(kPanelColor);
    AddChild(fTop);

    fApplyTo = new YPopUpMenu("applyto");
    fApplyTo->SetRadioMode(true);
    fApplyTo->SetLabelFromMarked(true);
    for (const char* label : {"New Projects", "Current Project", "Message Window"})
        fApplyTo->AddItem(new YMenuItem(label, new YMessage('ApTo')));
    fApplyTo->AddSeparatorItem();
    fApplyTo->SetTargetForItems(this);
    fApplyToField = new YMenuField(YRect(10, 6, 250, 22), "applytobar", "Apply To", fApplyTo);
    fApplyToField->SetFont(yeb_bold_font);
    // The label whole in the bold font of this system.
    fApplyToField->SetDivider(std::max(60.0f, std::ceil(fApplyToField->StringWidth("Apply To")) + 8));
    fApplyToField->SetViewColor(kPanelColor);
    fApplyToField->SetLowColor(kPanelColor);
    fTop->AddChild(fApplyToField);

    fList = new YOutlineListView(YRect(8, 38, 113, 307), "listview", Y_SINGLE_SELECTION_LIST,
        Y_FOLLOW_LEFT | Y_FOLLOW_TOP_BOTTOM);
    fList->SetFont(yeb_plain_font);
    fList->SetSelectionMessage(new YMessage('LSel'));
    fList->SetTarget(this);
    fTop->AddChild(new YScrollView("frame", fList, Y_FOLLOW_LEFT | Y_FOLLOW_TOP_BOTTOM, 0, false, true,
        Y_PLAIN_BORDER));

    struct {
        YButton** button;
        float left, right;
        const char* name;
        const char* label;
        uint32 what;
    } buttons[] = {
        {&fFactory, 10, 110, "FactorySettings", "Factory Settings", 'SFac'},
        {&fRevert, 130, 230, "Revert", "Revert Panel", 'SRev'},
        {&fCancel, 250, 335, "Cancel", "Cancel", 'SCan'},
        {&fSave, 355, 440, "Save", "Save", 'SSav'},
    };
    for (const auto& b : buttons) {
        *b.button = new YButton(YRect(b.left, 317, b.right, 337), b.name, b.label, new YMessage(b.what));
        fTop->AddChild(*b.button);
        (*b.button)->SetTarget(this);
    }
    SetDefaultButton(fSave);
    AddCommonFilter(new VTextKeyFilter(this, 1));

    AddPanels();
    SetTarget(new VAppTarget());
    fTargetIndex = -1;
    MarkTarget(0);
    fList->MakeFocus(true);
    fList->Select(1);
    fSelectedRow = 1;
    ShowPanel(fEditorPanel);
    LoadTargetsPanel();
}

void VPreferencesWindow::AddGroup(const char* name)
{
    auto* row = new Row(name, nullptr, 0);
    fRows.push_back(row);
    fList->AddItem(row);
}

void VPreferencesWindow::AddPanel(VPreferencesView* panel)
{
    panel->Hide();
    fTop->AddChild(panel);
    fPanels.push_back(panel);
    auto* row = new Row(panel->Title(), panel, 1);
    fRows.push_back(row);
    fList->AddItem(row);
}

void VPreferencesWindow::AddPanels()
{
    AddGroup("Editor");
    fEditorPanel = new VEditorView(this, kPanelFrame);
    AddPanel(fEditorPanel);
    AddPanel(new VFontView(this, kPanelFrame));
    AddPanel(new VSyntaxStylePrefsView(this, kPanelFrame));
    AddGroup("General");
    AddPanel(new VBuildExtras(this, kPanelFrame));
    AddPanel(new VKeyBindingView(this, kPanelFrame));
    AddPanel(new VEditorColorsPrefsView(this, kPanelFrame));
    AddGroup("Project");
    AddPanel(new VAccessPathsView(this, kPanelFrame));
    fTargetsPanel = new VTargetView(this, kPanelFrame);
    AddPanel(fTargetsPanel);
    AddGroup("Language");
    AddGroup("Code Generation");
    AddGroup("Linker");
    AddPlugInPanels();

    // The builders' tool names, sorted, for the Targets panel's tool menu.
    std::vector<std::string> names;
    VPlugInKeeper::GetToolNames(&names);
    std::sort(names.begin(), names.end());
    fTargetsPanel->SetToolNames(names);
}

void VPreferencesWindow::AddPlugInPanels()
{
    image_id image;
    VPlugInLinker* linker = nullptr;
    for (int32 addOn = 0; VPlugInKeeper::GetAddOn(addOn, &image, &linker); addOn++) {
        void* symbol = nullptr;
        if (get_image_symbol(image, "MakePlugInView", Y_SYMBOL_TYPE_TEXT, &symbol) != Y_OK || symbol == nullptr)
            continue;
        auto make = reinterpret_cast<MakePlugInViewFunc>(symbol);
        status_t status = Y_OK;
        for (int32 index = 0; status == Y_OK && index < kMaxPlugInPanels; index++) {
            VPlugInPanel* view = nullptr;
            status = make(index, kPanelFrame, &view);
            if (view != nullptr)
                AddPlugInPanel(new VPlugInShepard(this, view, kPanelFrame, view->Name()), linker);
        }
    }
}

void VPreferencesWindow::AddPlugInPanel(VPreferencesView* panel, VPlugInLinker* linker)
{
    const char* title = panel->Title() != nullptr ? panel->Title() : "";
    if (std::strncmp(title, "Other", 5) == 0 && !HasGroup("Other"))
        AddGroup("Other");
    const int32 at = FindGroupEnd(title);
    panel->Hide();
    fTop->AddChild(panel);
    fPanels.push_back(panel);
    if (at < 0) {
        if (!HasGroup("Other"))
            AddGroup("Other");
        auto* row = new Row(title, panel, 1, linker);
        fRows.push_back(row);
        fList->AddItem(row);
        return;
    }
    auto* row = new Row(std::strchr(title, '/') + 1, panel, 1, linker);
    fRows.insert(fRows.begin() + at, row);
    fList->AddItem(row, ListIndexFor(at));
}

bool VPreferencesWindow::HasGroup(const char* name) const
{
    return std::any_of(fRows.begin(), fRows.end(),
        [&](const Row* row) { return row->Group() && std::strcmp(row->Text(), name) == 0; });
}

int32 VPreferencesWindow::FindGroupEnd(const char* title) const
{
    const char* slash = std::strchr(title, '/');
    if (slash == nullptr)
        return -1;
    const std::string group(title, size_t(slash - title));
    for (size_t i = 0; i < fRows.size(); i++) {
        if (!fRows[i]->Group() || group != fRows[i]->Text())
            continue;
        for (size_t next = i + 1; next < fRows.size(); next++)
            if (fRows[next]->Group())
                return int32(next);
        return int32(fRows.size());
    }
    return int32(fRows.size());
}

int32 VPreferencesWindow::ListIndexFor(int32 rowIndex) const
{
    // The list shows the rows in their order, less those left out.
    int32 index = 0;
    for (int32 i = 0; i < rowIndex && i < int32(fRows.size()); i++)
        if (fList->FullListHasItem(fRows[size_t(i)]))
            index++;
    return index;
}

int32 VPreferencesWindow::RowIndexOf(const YListItem* item) const
{
    for (size_t i = 0; i < fRows.size(); i++)
        if (fRows[i] == item)
            return int32(i);
    return -1;
}

void VPreferencesWindow::LoadTargetsPanel()
{
    if (fTargetsPanel == nullptr || fTarget == nullptr)
        return;
    if (!LockOwner())
        return;
    YMessage message;
    fTargetsPanel->GetData(&message, true);
    fTarget->GetPrefs(&message);
    UnlockOwner();
    fTargetsPanel->SetData(&message);
    LinkerChanged(fTargetsPanel->EditedLinkerName());
}

void VPreferencesWindow::LinkerChanged(const char* name)
{
    const std::string linkerName = name != nullptr ? name : "";
    if (linkerName == fLinkerName)
        return;
    bool switchPanel = false;
    for (size_t i = 0; i < fRows.size(); i++) {
        Row* row = fRows[i];
        const std::string rowLinker = row->linker != nullptr ? VPlugInKeeper::ToolNameOf(row->linker) : "";
        const bool wanted = row->linker == nullptr || rowLinker.empty() || rowLinker == linkerName;
        const bool listed = fList->FullListHasItem(row);
        if (wanted && !listed) {
            fList->AddItem(row, ListIndexFor(int32(i)));
        } else if (!wanted && listed) {
            fList->RemoveItem(row);
            if (row->panel != nullptr && row->panel == fPanel)
                switchPanel = true;
        }
    }
    fLinkerName = linkerName;
    if (switchPanel) {
        ShowPanel(fTargetsPanel);
        fSelectedRow = -1;
        for (Row* row : fRows)
            if (row->panel == fTargetsPanel)
                fList->Select(fList->IndexOf(row));
    }
}

void VPreferencesWindow::SetTarget(VPrefsTarget* target)
{
    delete fTarget;
    fTarget = target;
}

void VPreferencesWindow::ShowPanel(VPreferencesView* panel)
{
    if (panel == nullptr || panel == fPanel || !AskToSave())
        return;
    if (fPanel != nullptr)
        fPanel->Hide();
    fPanel = panel;
    if (TargetFits())
        UpdateApplyToMenu();
    else
        ChooseTarget();
    LoadPanel();
    fPanel->Show();
    UpdateButtons();
}

void VPreferencesWindow::ListSelectionChanged()
{
    const int32 line = fList->CurrentSelection();
    if (line < 0)
        return;
    auto* row = static_cast<Row*>(fList->ItemAt(line));
    const int32 rowIndex = RowIndexOf(row);
    Row* previous = fSelectedRow >= 0 && fSelectedRow < int32(fRows.size()) ? fRows[size_t(fSelectedRow)] : nullptr;
    if (row == nullptr || rowIndex == fSelectedRow)
        return;
    if (row->Group()) {
        // A heading only selects; the shown panel stays.
        return;
    }
    VPreferencesView* before = fPanel;
    ShowPanel(row->panel);
    if (fPanel == row->panel) {
        fSelectedRow = rowIndex;
    } else if (fPanel != before) {
        // Shown, then left for another (its linker's panels went away).
        for (size_t i = 0; i < fRows.size(); i++)
            if (fRows[i]->panel == fPanel)
                fSelectedRow = int32(i);
    } else if (previous == nullptr || previous->Group()) {
        fSelectedRow = rowIndex;
    } else {
        // Refused: the shown panel's row is selected again.
        for (size_t i = 0; i < fRows.size(); i++)
            if (fRows[i]->panel == fPanel)
                fList->Select(fList->IndexOf(fRows[i]));
    }
}

bool VPreferencesWindow::AskToSave()
{
    if (fPanel == nullptr || !fPanel->IsDirty())
        return true;
    // As the text windows ask: Save is the rightmost button, the one Enter
    // chooses, Cancel answers Escape; Don't Save, which throws the edits
    // away, takes its key.
    VAlert alert("Save changes to this preferences panel?", "Save", "Cancel", "Don't Save", Y_WARNING_ALERT);
    alert.SetShortcut(3, 'd');
    switch (alert.Go()) {
    case 1:
        SavePanel();
        return true;
    case 3:
        fPanel->Revert();
        return true;
    default:
        return false;
    }
}

void VPreferencesWindow::SavePanel()
{
    // Without a fitting target there is nothing to store into.
    if (fPanel == nullptr || fTarget == nullptr || !TargetFits())
        return;
    int32 updateProject = -1;
    if (fTargetIndex == 1) {
        const char* question = nullptr;
        if (fPanel->NeedsRebuild(0)) {
            question = "Changes in this preferences panel may require that sources be recompiled -- Proceed?";
            updateProject = 0;
        } else if (fPanel->NeedsRebuild(1)) {
            question = "Changes in this preferences panel may require that sources be relinked -- Proceed?";
            updateProject = 1;
        }
        if (question != nullptr) {
            // Cancel, the default, also answers Escape.
            auto* alert = new YAlert("", question, "OK", "Cancel", nullptr, Y_WIDTH_AS_USUAL, Y_WARNING_ALERT);
            alert->SetShortcut(1, Y_ESCAPE);
            if (alert->Go() != 0)
                return;
        }
    }
    if (!LockOwner()) {
        // Nothing stored: the panel stays dirty for another Save.
        (new YAlert("", "The settings could not be saved now: the window they are for is busy.", "OK", nullptr,
             nullptr, Y_WIDTH_AS_USUAL, Y_WARNING_ALERT))->Go(nullptr);
        return;
    }
    StorePrefsPanel(fPanel, fTarget, updateProject);
    UnlockOwner();
    UpdateButtons();
}

void VPreferencesWindow::UpdateButtons()
{
    const bool dirty = fPanel != nullptr && fPanel->IsDirty();
    fRevert->SetEnabled(dirty);
    fSave->SetEnabled(dirty && fTarget != nullptr);
}

bool VPreferencesWindow::TargetFits()
{
    if (fPanel == nullptr)
        return false;
    const uint32 mask = fPanel->Targets();
    switch (fTargetIndex) {
    case -1:
    case 3:
        return false;
    case 0:
        return (mask & kNewProjectsTarget) != 0;
    case 1:
        return (mask & kCurrentProjectTarget) != 0 && LiveProject() != nullptr
            && fTarget != nullptr && fTarget->Owner() == LiveProject();
    case 2:
        return (mask & kMessageWindowTarget) != 0;
    default:
        return (mask & kTextWindowTarget) != 0 && fTarget != nullptr
            && VWindowsMenu::WindowAt(fTargetIndex - 4) == fTarget->Owner();
    }
}

void VPreferencesWindow::UpdateApplyToMenu()
{
    if (fPanel == nullptr)
        return;
    const uint32 mask = fPanel->Targets();
    fApplyTo->ItemAt(0)->SetEnabled((mask & kNewProjectsTarget) != 0);
    fApplyTo->ItemAt(1)->SetEnabled((mask & kCurrentProjectTarget) != 0 && LiveProject() != nullptr);
    fApplyTo->ItemAt(2)->SetEnabled((mask & kMessageWindowTarget) != 0);
    const int32 count = fApplyTo->CountItems();
    if (count > 4)
        fApplyTo->RemoveItems(4, count - 4, true);
    if ((mask & kTextWindowTarget) != 0) {
        YMessage message('ApTo');
        VWindowsMenu::AddWindowItems(fApplyTo, &message);
        fApplyTo->SetTargetForItems(this);
    }
    if (fTargetIndex >= 0 && fTargetIndex < fApplyTo->CountItems())
        fApplyTo->ItemAt(fTargetIndex)->SetMarked(true);
}

void VPreferencesWindow::ChooseTarget()
{
    UpdateApplyToMenu();
    const uint32 mask = fPanel != nullptr ? fPanel->Targets() : 0;
    YWindow* project = LiveProject();
    VPrefsTarget* target = nullptr;
    int32 index = -1;
    YWindow* front = VWindowsMenu::FrontWindow();
    auto* text = dynamic_cast<VTextWindow*>(front);
    YMenuItem* frontItem = text != nullptr ? fApplyTo->FindItem(text->Title()) : nullptr;
    if ((mask & kTextWindowTarget) != 0 && frontItem != nullptr) {
        target = new VTextWindowTarget(text);
        index = fApplyTo->IndexOf(frontItem);
    } else if ((mask & kCurrentProjectTarget) != 0 && project != nullptr) {
        target = new VProjectTarget(reinterpret_cast<VProjectWindow*>(project));
        index = 1;
    } else if ((mask & kNewProjectsTarget) != 0) {
        target = new VAppTarget();
        index = 0;
    } else if ((mask & kMessageWindowTarget) != 0) {
        target = new VMessageWindowTarget();
        index = 2;
    }
    SetTarget(target);
    if (index == 0 || index == 1)
        LoadTargetsPanel();
    if (index >= 0) {
        MarkTarget(index);
    } else {
        fTargetIndex = -1;
        if (YMenuItem* marked = fApplyTo->FindMarked())
            marked->SetMarked(false);
    }
}

void VPreferencesWindow::MarkTarget(int32 index)
{
    if (index == fTargetIndex)
        return;
    fTargetIndex = index;
    if (YMenuItem* item = fApplyTo->ItemAt(index))
        item->SetMarked(true);
}

void VPreferencesWindow::ApplyToChosen(YMessage* message)
{
    void* source = nullptr;
    if (message->FindPointer("source", &source) != Y_OK)
        return;
    auto* item = static_cast<YMenuItem*>(source);
    const int32 index = fApplyTo->IndexOf(item);
    if (index < 0 || index == fTargetIndex || index == 3)
        return;
    if (!AskToSave()) {
        const int32 old = fTargetIndex;
        fTargetIndex = -1;
        MarkTarget(old);
        return;
    }
    VPrefsTarget* target = nullptr;
    if (index == 0) {
        target = new VAppTarget();
    } else if (index == 1) {
        if (YWindow* project = LiveProject())
            target = new VProjectTarget(reinterpret_cast<VProjectWindow*>(project));
    } else if (index == 2) {
        target = new VMessageWindowTarget();
    } else if (auto* text = dynamic_cast<VTextWindow*>(VWindowsMenu::FindWindowByTitle(item->Label()))) {
        target = new VTextWindowTarget(text);
    }
    fTargetIndex = index;
    SetTarget(target);
    LoadPanel();
    UpdateButtons();
    if (index == 0 || index == 1)
        LoadTargetsPanel();
}

YWindow* VPreferencesWindow::LiveProject() const
{
    YWindow* project = VWindowsMenu::CurrentProject();
    return project == fGoneProject ? nullptr : project;
}

bool VPreferencesWindow::LockOwner()
{
    if (fTarget == nullptr)
        return false;
    auto* owner = dynamic_cast<YWindow*>(fTarget->Owner());
    if (owner == nullptr)
        return true;   // the application: its records have a lock of their own
    // A window closing waits for this one with its own lock held: never
    // wait for it for long (a load is skipped, a store keeps the panel
    // dirty).
    const bool known = owner == LiveProject() || VWindowsMenu::IndexOf(owner) >= 0
        || fTargetIndex == 2;
    return known && owner->LockWithTimeout(kOwnerLockWait) == Y_OK;
}

void VPreferencesWindow::UnlockOwner()
{
    if (auto* owner = dynamic_cast<YWindow*>(fTarget != nullptr ? fTarget->Owner() : nullptr))
        owner->Unlock();
}

void VPreferencesWindow::LoadPanel()
{
    if (fPanel == nullptr || !LockOwner())
        return;
    LoadPrefsPanel(fPanel, fTarget);
    UnlockOwner();
}

bool VPreferencesWindow::QuitRequested()
{
    if (!AskToSave())
        return false;
    IDEApp* app = IDEApp::Shared();
    if (app == nullptr || app->IsQuitting())
        return true;
    if (fPanel != nullptr)
        fPanel->WillHide();
    if (!IsHidden())
        Hide();
    return false;
}

void VPreferencesWindow::ShowLoaded()
{
    if (TargetFits())
        UpdateApplyToMenu();
    else
        ChooseTarget();
    LoadPanel();
    UpdateButtons();
    if (IsHidden())
        Show();
}

void VPreferencesWindow::WindowActivated(bool active)
{
    YWindow::WindowActivated(active);
    if (!active || fPanel == nullptr)
        return;
    if (TargetFits()) {
        UpdateApplyToMenu();
    } else {
        ChooseTarget();
        LoadPanel();
        UpdateButtons();
    }
}

void VPreferencesWindow::MessageReceived(YMessage* message)
{
    switch (message->what) {
    case 'BWin':
        BuildWindow();
        return;
    case 'SFac':
        if (fPanel != nullptr)
            fPanel->FactorySettings();
        return;
    case 'SRev':
        if (fPanel != nullptr)
            fPanel->Revert();
        return;
    case 'SCan':
        if (fPanel != nullptr)
            fPanel->Revert();
        PostMessage(Y_QUIT_REQUESTED);
        return;
    case 'SSav':
        SavePanel();
        return;
    case 'PrMd':
        UpdateButtons();
        return;
    case kPlugInChanged:
        if (auto* shepard = dynamic_cast<VPlugInShepard*>(fPanel))
            shepard->PlugInChanged();
        UpdateButtons();
        return;
    case 'PrOp': {
        void* project = nullptr;
        if (message->FindPointer("Project", &project) == Y_OK)
            ProjectOpened(static_cast<YWindow*>(project));
        return;
    }
    case 'LnCh': {
        const char* name = nullptr;
        if (message->FindString("NewLinkerName", &name) == Y_OK)
            LinkerChanged(name);
        return;
    }
    case 'ApTo':
        ApplyToChosen(message);
        return;
    case 'LSel':
        ListSelectionChanged();
        return;
    case 'ClCh':
        fList->Invalidate();
        if (fPanel != nullptr)
            fPanel->Invalidate();
        return;
    default:
        // The key bindings' commands (quit, new, open ...) as in every window.
        if (!HandleCommonCommand(message, this))
            YWindow::MessageReceived(message);
    }
}

// ---- Entry points of the other windows ----

void VPreferencesWindow::ShowWindow()
{
    if (sWindow == nullptr || !sWindow->Lock())
        return;
    sWindow->SetWorkspaces(Y_CURRENT_WORKSPACE);
    sWindow->ShowLoaded();
    sWindow->Activate(true);
    sWindow->Unlock();
}

bool VPreferencesWindow::CanQuit()
{
    if (sWindow == nullptr)
        return true;
    YAutolock lock(sWindow);
    if (sWindow->fTargetIndex != 0 || sWindow->fPanel == nullptr || !sWindow->fPanel->IsDirty())
        return true;
    sWindow->Activate(true);
    return sWindow->AskToSave();
}

bool VPreferencesWindow::CanCloseProject()
{
    if (sWindow == nullptr)
        return true;
    YAutolock lock(sWindow);
    if (sWindow->fTargetIndex != 1 || sWindow->fPanel == nullptr || !sWindow->fPanel->IsDirty())
        return true;
    sWindow->Activate(true);
    if (!sWindow->AskToSave())
        return false;
    sWindow->ForgetProject();
    return true;
}

bool VPreferencesWindow::CanCloseTextWindow(YWindow* window)
{
    if (sWindow == nullptr)
        return true;
    YAutolock lock(sWindow);
    if (sWindow->fTargetIndex < 4 || sWindow->fPanel == nullptr || !sWindow->fPanel->IsDirty()
        || VWindowsMenu::WindowAt(sWindow->fTargetIndex - 4) != window)
        return true;
    sWindow->Activate(true);
    return sWindow->AskToSave();
}

void VPreferencesWindow::ProjectOpened(YWindow* project)
{
    // From the window list's notice: the project it names is current now.
    if (project != VWindowsMenu::CurrentProject())
        return;
    const bool had = LiveProject() != nullptr;
    fGoneProject = nullptr;
    if (fTargetIndex != 1 && IsHidden())
        fTargetIndex = -1;
    if (!had)
        UpdateApplyToMenu();
}

void VPreferencesWindow::ForgetProject()
{
    if (fTargetIndex != 1)
        return;
    // The project goes: its target is dropped before the window is.
    SetTarget(nullptr);
    fTargetIndex = -1;
    ChooseTarget();
    LoadPanel();
    UpdateButtons();
}

void VPreferencesWindow::ProjectClosed(YWindow* project)
{
    if (sWindow == nullptr)
        return;
    YAutolock lock(sWindow);
    // Still the list's current project until its window goes: never
    // chosen again.
    sWindow->fGoneProject = project;
    sWindow->ForgetProject();
}

void VPreferencesWindow::WindowClosed(YWindow*)
{
    if (sWindow == nullptr)
        return;
    YAutolock lock(sWindow);
    sWindow->WindowListChanged();
}

void VPreferencesWindow::WindowListChanged()
{
    if (IsHidden() || fApplyTo == nullptr || fApplyTo->CountItems() < 4)
        return;
    UpdateApplyToMenu();
    if (fTargetIndex < 4)
        return;
    const int32 index = fTarget != nullptr ? VWindowsMenu::IndexOf(static_cast<YWindow*>(fTarget->Owner())) : -1;
    if (index >= 0) {
        fTargetIndex = -1;
        MarkTarget(index + 4);
    } else {
        SetTarget(nullptr);
        fTargetIndex = -1;
        ChooseTarget();
        LoadPanel();
        UpdateButtons();
    }
}
