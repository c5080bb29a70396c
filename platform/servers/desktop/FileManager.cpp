// The file manager stand-in ("application/x-vnd.Yeb-NAVR"): opens the
// folders it is given ('_RRC' "refs", or 'Bopn' with "refs" and "ws", the
// workspace to show them in) as folder windows listing their entries; a
// file is opened with its preferred application. A double click in a
// folder window opens the entry (or the entries chosen with Shift and
// Command, which are dragged together too); its View menu shows the
// entries as a list or as icons. A folder window follows its folder when
// it is moved or renamed, and closes when it is removed or its volume is
// unmounted (the window keeps no volume from being unmounted); a folder
// above it renamed or moved retitles it too. A file that cannot be opened
// is told of in an alert. Asked for a folder that is open already, it
// brings that window to the front.

#include "FolderView.h"

#include "Alert.h"
#include "Directory.h"
#include "Entry.h"
#include "Menu.h"
#include "MenuBar.h"
#include "MenuItem.h"
#include "NodeMonitor.h"
#include "Path.h"
#include "Window.h"
#include "YApplication.h"
#include "YMessage.h"
#include "YRoster.h"

#include <ground/SystemRoot.h>

#include <cstdio>
#include <map>
#include <string>

namespace {

constexpr const char* kSignature = "application/x-vnd.Yeb-NAVR";
enum : uint32 {
    kOpenEntry = 'Nopn',
    kOpenInWorkspace = 'Bopn',
    kViewAsList = 'Nvls',
    kViewAsIcons = 'Nvic',
    kFolderMoved = 'Nmov',   // "from": the folder's old entry, "refs": its new one
};

class FolderWindow : public YWindow {
public:
    FolderWindow(YRect frame, const entry_ref& ref, const char* title, uint32 workspaces)
        : YWindow(frame, title, Y_DOCUMENT_WINDOW, 0, workspaces), fRef(ref)
    {
        auto* bar = new YMenuBar(YRect(0, 0, Bounds().right, 18), "menu");
        auto* view = new YMenu("View");
        view->SetRadioMode(true);
        view->AddItem(new YMenuItem("as List", new YMessage(kViewAsList)));
        view->AddItem(new YMenuItem("as Icons", new YMessage(kViewAsIcons)));
        view->ItemAt(0)->SetMarked(true);
        bar->AddItem(view);
        AddChild(bar);
        YRect rest = Bounds();
        rest.top = bar->Frame().bottom + 1;
        fView = new FolderView(rest, ref, kOpenEntry);
        // Several entries are chosen with Shift and Command, to be opened
        // or dragged together.
        fView->SetMultipleSelection(true);
        // The folder moved keeps its window, titled anew.
        fView->SetFolderMovedHook([this] { FolderMoved(); });
        // A window of a folder that is gone closes.
        fView->SetFolderRemovedHook([this] { PostMessage(Y_QUIT_REQUESTED); });
        AddChild(fView);
        fView->MakeFocus(true);
        WatchAbove();
    }

    const entry_ref& Ref() const { return fRef; }

    void MessageReceived(YMessage* message) override
    {
        if (message->what == Y_NODE_MONITOR) {
            // A folder above moved or renamed: the path is another.
            Retitle();
            WatchAbove();
            return;
        }
        if (message->what == kOpenEntry) {
            // The application opens what was chosen.
            yeb_app->PostMessage(message);
            return;
        }
        if (message->what == kViewAsList || message->what == kViewAsIcons) {
            fView->SetViewMode(message->what == kViewAsIcons ? FolderView::kIconMode : FolderView::kListMode);
            return;
        }
        YWindow::MessageReceived(message);
    }

    bool QuitRequested() override
    {
        stop_watching(this, this);
        YMessage closed('Ncls');
        closed.AddRef("refs", &fRef);
        yeb_app->PostMessage(&closed);
        return true;
    }

private:
    void FolderMoved()
    {
        YMessage moved(kFolderMoved);
        moved.AddRef("from", &fRef);
        fRef = fView->Folder();
        moved.AddRef("refs", &fRef);
        yeb_app->PostMessage(&moved);
        Retitle();
        WatchAbove();
    }

    void Retitle()
    {
        YPath path;
        YEntry entry(&fRef);
        if (entry.GetPath(&path) == Y_OK)
            SetTitle(unmap_system_path(path.Path()).c_str());
    }

    // The title is the folder's path: the names of the folders above it
    // are watched (the folder's own is the view's).
    void WatchAbove()
    {
        stop_watching(this, this);
        YEntry entry(&fRef);
        YEntry parent;
        for (int32 depth = 0; depth < 64 && entry.GetParent(&parent) == Y_OK; depth++) {
            node_ref node;
            if (parent.GetNodeRef(&node) != Y_OK)
                break;
            watch_node(&node, Y_WATCH_NAME, this, this);
            entry = parent;
        }
    }

    entry_ref fRef;
    FolderView* fView;
};

class FileManager : public YApplication {
public:
    FileManager() : YApplication(kSignature) {}

    void RefsReceived(YMessage* message) override { OpenAll(message, Y_CURRENT_WORKSPACE); }

    void MessageReceived(YMessage* message) override
    {
        switch (message->what) {
            case kOpenEntry:
                OpenAll(message, Y_CURRENT_WORKSPACE);
                return;
            case kOpenInWorkspace:
            case 'DATA': {
                int32 workspace = -1;
                uint32 workspaces = Y_CURRENT_WORKSPACE;
                if (message->FindInt32("ws", &workspace) == Y_OK && workspace >= 0 && workspace < 32)
                    workspaces = 1u << workspace;
                OpenAll(message, workspaces);
                return;
            }
            case kFolderMoved: {
                entry_ref from, to;
                auto it = message->FindRef("from", &from) == Y_OK && message->FindRef("refs", &to) == Y_OK
                    ? fOpen.find(Key(from))
                    : fOpen.end();
                if (it != fOpen.end()) {
                    FolderWindow* window = it->second;
                    fOpen.erase(it);
                    fOpen[Key(to)] = window;
                }
                return;
            }
            case 'Ncls': {
                entry_ref ref;
                if (message->FindRef("refs", &ref) == Y_OK)
                    fOpen.erase(Key(ref));
                return;
            }
            default:
                YApplication::MessageReceived(message);
        }
    }

    // Stays running with no window: it is the desktop's.
    bool QuitRequested() override { return true; }

private:
    static std::string Key(const entry_ref& ref)
    {
        return std::to_string(ref.device) + ":" + std::to_string(ref.directory) + ":"
            + (ref.name != nullptr ? ref.name : "");
    }

    // The person who asked hears why nothing opened.
    static void TellCannotOpen(const char* name, status_t status)
    {
        std::string text = std::string("Could not open \"") + name + "\".\n\n" + status_string(status) + ".";
        (new YAlert("", text.c_str(), "OK", nullptr, nullptr, Y_WIDTH_AS_USUAL, Y_WARNING_ALERT))->Go(nullptr);
    }

    void OpenAll(YMessage* message, uint32 workspaces)
    {
        entry_ref ref;
        for (int32 i = 0; message->FindRef("refs", i, &ref) == Y_OK; i++)
            Open(ref, workspaces);
    }

    void Open(const entry_ref& given, uint32 workspaces)
    {
        YEntry entry(&given, true);
        entry_ref ref;
        if (entry.InitCheck() != Y_OK || !entry.Exists() || entry.GetRef(&ref) != Y_OK) {
            // A link whose target is gone, or an entry removed meanwhile.
            fprintf(stderr, "file manager: %s: no such entry\n", given.name != nullptr ? given.name : "?");
            TellCannotOpen(given.name != nullptr ? given.name : "?", Y_ENTRY_NOT_FOUND);
            return;
        }
        if (!entry.IsDirectory()) {
            status_t status = yeb_roster->Launch(&ref);
            if (status != Y_OK && status != Y_ALREADY_RUNNING) {
                fprintf(stderr, "file manager: cannot open %s: %s\n", ref.name, status_string(status));
                TellCannotOpen(ref.name, status);
            }
            return;
        }
        auto it = fOpen.find(Key(ref));
        if (it != fOpen.end()) {
            if (it->second->Lock()) {
                it->second->Activate();
                it->second->Unlock();
            }
            return;
        }
        YPath path(&entry);
        // The system's own name of the folder, as a person knows it.
        std::string title = path.InitCheck() == Y_OK ? unmap_system_path(path.Path()) : ref.name;
        YRect frame(40 + 20 * (fCount % 8), 40 + 20 * (fCount % 8), 40 + 20 * (fCount % 8) + 459,
            40 + 20 * (fCount % 8) + 279);
        fCount++;
        auto* window = new FolderWindow(frame, ref, title.c_str(), workspaces);
        fOpen[Key(ref)] = window;
        window->Show();
    }

    std::map<std::string, FolderWindow*> fOpen;
    int32 fCount = 0;
};

}   // namespace

int main()
{
    // A server of its root: it ends when the root is removed.
    end_with_system_root();
    FileManager app;
    // Its folder windows are all it is for.
    app.RequireDisplay();
    app.Run();
    return 0;
}
