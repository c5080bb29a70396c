#include "FilePanel.h"

#include "FolderView.h"

#include "AppDefs.h"
#include "Button.h"
#include "Directory.h"
#include "Menu.h"
#include "MenuField.h"
#include "MenuItem.h"
#include "Node.h"
#include "NodeInfo.h"
#include "Path.h"
#include "PopUpMenu.h"
#include "TextControl.h"
#include "Window.h"
#include "YApplication.h"
#include "YMessage.h"

#include <ground/FindDirectory.h>
#include <ground/SystemRoot.h>

#include <string>
#include <sys/stat.h>

namespace yeb::browse {

namespace {

enum : uint32 {
    kOpenItem = 'Popn',     // a double click or Enter in the list
    kDefaultButton = 'Pdef',
    kCancelButton = 'Pcnc',
    kGoTo = 'Pgo ',         // the Folder menu: "refs"
};

}   // namespace

class PanelWindow : public YWindow {
public:
    PanelWindow(YFilePanel* panel, const entry_ref& start)
        : YWindow(YRect(80, 60, 539, 399), panel->PanelMode() == Y_SAVE_PANEL ? "Save" : "Open",
              Y_TITLED_WINDOW, Y_NOT_ZOOMABLE),
          fPanel(panel)
    {
        YRect bounds = Bounds();
        auto* background = new YView(bounds, "background", Y_FOLLOW_ALL_SIDES, Y_WILL_DRAW);
        background->SetViewColor(make_color(219, 219, 219));
        AddChild(background);
        fFolderMenu = new YPopUpMenu("folder", false, false);
        fFolderField = new YMenuField(YRect(8, 6, bounds.right - 8, 28), "folder", "Folder:", fFolderMenu);
        fFolderField->SetDivider(50);
        background->AddChild(fFolderField);
        float bottom = bounds.bottom - 40;
        if (panel->PanelMode() == Y_SAVE_PANEL) {
            fName = new YTextControl(YRect(8, bounds.bottom - 34, bounds.right - 190, bounds.bottom - 12), "name",
                "Name:", "", nullptr, Y_FOLLOW_LEFT_RIGHT | Y_FOLLOW_BOTTOM);
            fName->SetDivider(40);
            background->AddChild(fName);
        }
        fList = new FolderView(YRect(8, 34, bounds.right - 8, bottom), start, kOpenItem);
        fList->SetFilter([this](const FolderView::Item& item) { return Shows(item); });
        fList->Load();
        background->AddChild(fList);
        auto* cancel = new YButton(YRect(bounds.right - 176, bounds.bottom - 34, bounds.right - 96,
                                       bounds.bottom - 10),
            "cancel", "Cancel", new YMessage(kCancelButton), Y_FOLLOW_RIGHT | Y_FOLLOW_BOTTOM);
        background->AddChild(cancel);
        fDefault = new YButton(YRect(bounds.right - 88, bounds.bottom - 34, bounds.right - 8, bounds.bottom - 10),
            "default", panel->PanelMode() == Y_SAVE_PANEL ? "Save" : "Open", new YMessage(kDefaultButton),
            Y_FOLLOW_RIGHT | Y_FOLLOW_BOTTOM);
        background->AddChild(fDefault);
        // Enter in the list chooses from the list itself.
        fList->MakeFocus(true);
        FillFolderMenu();
    }

    bool Shows(const FolderView::Item& item)
    {
        uint32 flavors = fPanel->fFlavors;
        if (flavors != 0 && !item.folder && !(flavors & Y_FILE_NODE) && fPanel->PanelMode() == Y_OPEN_PANEL)
            return false;
        if (fPanel->fFilter == nullptr)
            return true;
        YNode node(&item.ref);
        struct stat st = {};
        node.GetStat(&st);
        YNodeInfo info(&node);
        char type[Y_MIME_TYPE_LENGTH] = "";
        if (item.kind.empty() && info.GetType(type) != Y_OK)
            type[0] = '\0';
        return fPanel->fFilter->Filter(&item.ref, &node, &st, item.kind.empty() ? type : item.kind.c_str());
    }

    void GoTo(const entry_ref& folder)
    {
        fList->SetFolder(folder);
        FillFolderMenu();
    }

    const entry_ref& Folder() const { return fList->Folder(); }
    void Refresh()
    {
        fList->Load();
    }
    void SetSaveText(const char* text)
    {
        if (fName != nullptr)
            fName->SetText(text);
    }

    void MessageReceived(YMessage* message) override
    {
        switch (message->what) {
            case kOpenItem:
                ChooseSelection();
                return;
            case kDefaultButton:
                if (fPanel->PanelMode() == Y_SAVE_PANEL && fName != nullptr && *fName->Text() != '\0'
                    && (fList->Selection() < 0 || !fList->ItemAt(fList->Selection()).folder)) {
                    fPanel->SaveChosen(fName->Text());
                    return;
                }
                ChooseSelection();
                return;
            case kCancelButton:
                fPanel->Cancelled();
                return;
            case kGoTo: {
                entry_ref ref;
                if (message->FindRef("refs", &ref) == Y_OK)
                    GoTo(ref);
                return;
            }
            default:
                YWindow::MessageReceived(message);
        }
    }

    bool QuitRequested() override
    {
        // Closing the window is cancelling; the panel keeps its window.
        fPanel->Cancelled();
        return false;
    }

private:
    void ChooseSelection()
    {
        int32 index = fList->Selection();
        if (index < 0)
            return;
        const FolderView::Item& item = fList->ItemAt(index);
        bool folderWanted = fPanel->fFlavors & Y_DIRECTORY_NODE;
        if (item.folder && !(folderWanted && fPanel->PanelMode() == Y_OPEN_PANEL)) {
            GoTo(item.ref);
            return;
        }
        if (fPanel->PanelMode() == Y_SAVE_PANEL) {
            if (fName != nullptr)
                fName->SetText(item.name.c_str());
            fPanel->SaveChosen(item.name.c_str());
            return;
        }
        fPanel->Chosen(item.ref, item.folder);
    }

    // The folder and the folders above it, nearest first.
    void FillFolderMenu()
    {
        fFolderMenu->RemoveItems(0, fFolderMenu->CountItems(), true);
        YEntry entry(&Folder());
        YEntry parent;
        bool first = true;
        for (int32 depth = 0; depth < 64 && entry.InitCheck() == Y_OK; depth++) {
            entry_ref ref;
            YPath path(&entry);
            if (entry.GetRef(&ref) != Y_OK || path.InitCheck() != Y_OK)
                break;
            std::string shown = unmap_system_path(path.Path());
            auto* message = new YMessage(kGoTo);
            message->AddRef("refs", &ref);
            auto* item = new YMenuItem(shown.c_str(), message);
            item->SetTarget(this);
            fFolderMenu->AddItem(item);
            if (first)
                fFolderField->MenuItem()->SetLabel(shown.c_str());
            first = false;
            if (shown == "/" || entry.GetParent(&parent) != Y_OK)
                break;
            entry = parent;
        }
    }

    YFilePanel* fPanel;
    FolderView* fList;
    YPopUpMenu* fFolderMenu;
    YMenuField* fFolderField;
    YTextControl* fName = nullptr;
    YButton* fDefault;
};

}   // namespace yeb::browse

using yeb::browse::PanelWindow;

YFilePanel::YFilePanel(file_panel_mode mode, YMessenger* target, const entry_ref* directory, uint32 nodeFlavors,
    bool, YMessage* message, YRefFilter* filter, bool, bool hideWhenDone)
    : fMode(mode), fFlavors(nodeFlavors), fFilter(filter), fHideWhenDone(hideWhenDone)
{
    fTarget = target != nullptr ? *target : yeb_app_messenger;
    if (message != nullptr)
        fMessage = new YMessage(*message);
    entry_ref start;
    if (directory != nullptr) {
        start = *directory;
    } else {
        std::string home;
        if (find_directory(Y_USER_DIRECTORY, &home, true) == Y_OK)
            get_ref_for_path(home.c_str(), &start);
    }
    // Runs hidden until shown.
    fWindow = new PanelWindow(this, start);
    fWindow->Run();
}

YFilePanel::~YFilePanel()
{
    if (fWindow->Lock())
        fWindow->Quit();
    delete fMessage;
}

void YFilePanel::Show()
{
    if (fWindow->Lock()) {
        if (fWindow->IsHidden())
            fWindow->Show();
        fWindow->Activate();
        fWindow->Unlock();
    }
}

void YFilePanel::Hide()
{
    if (fWindow->Lock()) {
        if (!fWindow->IsHidden())
            fWindow->Hide();
        fWindow->Unlock();
    }
}

bool YFilePanel::IsShowing() const
{
    return !fWindow->IsHidden();
}

YWindow* YFilePanel::Window() const
{
    return fWindow;
}

void YFilePanel::SetTarget(YMessenger target)
{
    fTarget = target;
}

void YFilePanel::SetMessage(YMessage* message)
{
    delete fMessage;
    fMessage = message != nullptr ? new YMessage(*message) : nullptr;
}

void YFilePanel::SetRefFilter(YRefFilter* filter)
{
    fFilter = filter;
    Refresh();
}

void YFilePanel::SetPanelDirectory(const entry_ref* directory)
{
    if (directory == nullptr || !fWindow->Lock())
        return;
    fWindow->GoTo(*directory);
    fWindow->Unlock();
}

void YFilePanel::SetPanelDirectory(const char* path)
{
    entry_ref ref;
    if (path != nullptr && get_ref_for_path(path, &ref) == Y_OK)
        SetPanelDirectory(&ref);
}

void YFilePanel::GetPanelDirectory(entry_ref* directory) const
{
    if (directory == nullptr || !fWindow->Lock())
        return;
    *directory = fWindow->Folder();
    fWindow->Unlock();
}

void YFilePanel::SetSaveText(const char* text)
{
    if (!fWindow->Lock())
        return;
    fWindow->SetSaveText(text);
    fWindow->Unlock();
}

void YFilePanel::Refresh()
{
    if (!fWindow->Lock())
        return;
    fWindow->Refresh();
    fWindow->Unlock();
}

// Called on the panel window's thread.
void YFilePanel::Chosen(const entry_ref& ref, bool)
{
    YMessage message(fMessage != nullptr ? *fMessage : YMessage(Y_REFS_RECEIVED));
    message.AddRef("refs", &ref);
    fTarget.SendMessage(&message);
    if (fHideWhenDone && !fWindow->IsHidden())
        fWindow->Hide();
}

void YFilePanel::SaveChosen(const char* name)
{
    YMessage message(fMessage != nullptr ? *fMessage : YMessage(Y_SAVE_REQUESTED));
    entry_ref folder = fWindow->Folder();
    message.AddRef("directory", &folder);
    message.AddString("name", name);
    fTarget.SendMessage(&message);
    if (fHideWhenDone && !fWindow->IsHidden())
        fWindow->Hide();
}

void YFilePanel::Cancelled()
{
    YMessage message(Y_CANCEL);
    message.AddInt32("old_what", static_cast<int32>(fMessage != nullptr ? fMessage->what
                                                        : fMode == Y_SAVE_PANEL ? Y_SAVE_REQUESTED
                                                                                : Y_REFS_RECEIVED));
    message.AddPointer("source", this);
    fTarget.SendMessage(&message);
    if (!fWindow->IsHidden())
        fWindow->Hide();
}

void run_open_panel()
{
    static YFilePanel* sPanel = nullptr;
    if (sPanel == nullptr)
        sPanel = new YFilePanel(Y_OPEN_PANEL);
    sPanel->Show();
}
