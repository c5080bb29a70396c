/*
 * Puts up open and save panels: a window around a folder list where the user walks folders and
 * picks entries or types a name, with the outcome sent as a message to a target. Buttons, menu
 * items and the list send messages to the window, whose thread handles them and ends in one of the
 * panel's three outcomes: entries chosen, a name to save, or cancelled. The window reads the
 * panel's mode, flavours and filter directly, while panel methods that touch the window's contents
 * lock it first. The window's frame is read from the application's settings when a panel is made,
 * and written back when the panel hides or is destroyed.
 */
#include "FilePanel.h"

#include "FolderView.h"

#include "Alert.h"
#include "AppDefs.h"
#include "Beep.h"
#include "Button.h"
#include "Directory.h"
#include "Menu.h"
#include "MenuField.h"
#include "MenuItem.h"
#include "Node.h"
#include "NodeInfo.h"
#include "Path.h"
#include "PopUpMenu.h"
#include "Screen.h"
#include "Volume.h"
#include "VolumeRoster.h"
#include "TextControl.h"
#include "TextView.h"
#include "Window.h"
#include "YApplication.h"
#include "YMessage.h"

#include <ground/FindDirectory.h>
#include <ground/SaveFile.h>
#include <ground/SystemRoot.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

namespace yeb::browse {

namespace {

enum : uint32 {
    kOpenItem = 'Popn',     // a double click or Enter in the list
    kDefaultButton = 'Pdef',
    kCancelButton = 'Pcnc',
    kGoTo = 'Pgo ',         // the Folder menu: "refs"
    kAddFavorite = 'Pfav',
    kReplaceAnswer = 'Prpl',   // the replace question's answer: "which", "name"
};

// Where the panels keep their settings: the favourites folder and, per
// application, the frames of its last open and save panels.
std::string SettingsFolder(bool create)
{
    // An empty result means that there is no settings folder, and callers must stop there, or they
    // would build paths from the root. Readers pass false for `create`, so looking something up
    // makes no folders. The mkdir result is ignored because the folder usually exists already.
    std::string settings;
    if (find_directory(Y_USER_SETTINGS_DIRECTORY, &settings, create) != Y_OK)
        return "";
    std::string folder = settings + "/FilePanel";
    if (create)
        mkdir(folder.c_str(), 0755);
    return folder;
}

std::string FavoritesFolder(bool create)
{
    std::string folder = SettingsFolder(create);
    if (folder.empty())
        return "";
    folder += "/Favorites";
    if (create)
        mkdir(folder.c_str(), 0755);
    return folder;
}

// One file an application, named after its signature (or the program).
std::string FramesFile(bool create)
{
    std::string name = yeb_app != nullptr ? yeb_app->Signature() : "";
    if (name.empty())
        name = program_invocation_short_name;
    // A signature holds a slash, which would name a subfolder: "application/x-demo" becomes the
    // file name "application_x-demo".
    for (char& c : name) {
        if (c == '/' || c == '\0')
            c = '_';
    }
    // The underscore keeps the name from being empty, "." or "..", none of which can name a file
    // here: ".demo" becomes "_.demo".
    if (name.empty() || name[0] == '.')
        name.insert(0, "_");
    std::string folder = SettingsFolder(create);
    if (folder.empty())
        return "";
    folder += "/Frames";
    if (create)
        mkdir(folder.c_str(), 0755);
    return folder + "/" + name;
}

const char* FrameField(file_panel_mode mode)
{
    return mode == Y_SAVE_PANEL ? "save frame" : "open frame";
}

YMessage ReadFrames(const std::string& path)
{
    YMessage frames;
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return frames;
    std::string data;
    char buffer[4096];
    ssize_t got;
    // The size is checked after each read, so the data stops growing at about 64 KB: with full
    // reads of 4096 bytes, 16 are kept and the 17th is dropped. A read error ends the loop like
    // the end of the file does.
    while ((got = read(fd, buffer, sizeof(buffer))) > 0 && data.size() < 65536)
        data.append(buffer, size_t(got));
    close(fd);
    // Data that can't be unflattened gives an empty message, the same as having no file, so
    // callers need only check whether FindRect succeeds.
    if (frames.Unflatten(data.data(), static_cast<ssize_t>(data.size())) != Y_OK)
        frames.MakeEmpty();
    return frames;
}

// Written whole: a new file renamed over the old one.
void WriteFrames(const std::string& path, const YMessage& frames)
{
    ssize_t size = frames.FlattenedSize();
    if (size <= 0)
        return;
    std::string data(size_t(size), '\0');
    if (frames.Flatten(data.data(), size) != Y_OK)
        return;
    save_file_whole(path, data);
}

// Sets the smallest frame worth storing or restoring. It is asked both before writing and after
// reading, so a tiny frame already in the file is ignored as well.
bool ValidFrame(const YRect& frame)
{
    return frame.IsValid() && frame.Width() >= 100 && frame.Height() >= 80;
}

}   // namespace

class PanelWindow : public YWindow {
public:
    PanelWindow(YFilePanel* panel, const entry_ref& start)
        : YWindow(YRect(80, 60, 539, 399), panel->PanelMode() == Y_SAVE_PANEL ? "Save" : "Open",
              // A modal panel keeps its title and can still be moved.
              Y_TITLED_WINDOW_LOOK, panel->IsModal() ? Y_MODAL_APP_WINDOW_FEEL : Y_NORMAL_WINDOW_FEEL,
              Y_NOT_ZOOMABLE),
          fPanel(panel)
    {
        // The positions below are worked out from the starting size, and the follow flags keep
        // them right afterwards. With bounds of 459 by 339 the list runs from y 34 to 299, Cancel
        // spans x 283 to 363, the default button 371 to 451, and the name field ends at 269, left
        // of Cancel.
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
        // The filter has to be set before the Load below. The list's constructor has already read
        // the folder once without a filter, and the second read is what leaves out the entries
        // that Shows rejects.
        fList->SetFilter([this](const FolderView::Item& item) { return Shows(item); });
        // Save panels choose one name; open panels as many as allowed.
        fList->SetMultipleSelection(panel->PanelMode() == Y_OPEN_PANEL && panel->AllowsMultipleSelection());
        // A new selection starts GetNextSelectedRef over from its first entry. Load reports a
        // change too, so this hook already runs inside this constructor, before the panel's
        // fWindow has been assigned.
        fList->SetSelectionHook([this] {
            fPanel->Rewind();
            fPanel->SelectionChanged();
        });
        fList->Load();
        background->AddChild(fList);
        auto* cancel = new YButton(YRect(bounds.right - 176, bounds.bottom - 34, bounds.right - 96,
                                       bounds.bottom - 10),
            "cancel", "Cancel", new YMessage(kCancelButton), Y_FOLLOW_RIGHT | Y_FOLLOW_BOTTOM);
        background->AddChild(cancel);
        fCancel = cancel;
        fDefault = new YButton(YRect(bounds.right - 88, bounds.bottom - 34, bounds.right - 8, bounds.bottom - 10),
            "default", panel->PanelMode() == Y_SAVE_PANEL ? "Save" : "Open", new YMessage(kDefaultButton),
            Y_FOLLOW_RIGHT | Y_FOLLOW_BOTTOM);
        background->AddChild(fDefault);
        // Return is Save or Open; a save panel starts in its name field.
        SetDefaultButton(fDefault);
        if (fName != nullptr)
            SelectNameStem();
        else
            fList->MakeFocus(true);
        FillFolderMenu();
    }

    // The name field takes the focus with the name before its extension
    // selected, so typing replaces the name and keeps the extension.
    void SelectNameStem()
    {
        if (fName == nullptr)
            return;
        fName->MakeFocus(true);
        const char* text = fName->Text();
        const char* dot = strrchr(text, '.');
        // The last dot ends the stem: "notes.txt" selects 0 to 5, and "a.tar.gz" selects "a.tar".
        // A name whose only dot comes first, such as ".profile", has no extension and is selected
        // whole.
        int32 end = dot != nullptr && dot != text ? int32(dot - text) : int32(strlen(text));
        fName->TextView()->Select(0, end);
    }

    // Escape cancels, wherever the focus is.
    void DispatchMessage(YMessage* message, YHandler* handler) override
    {
        const char* bytes = nullptr;
        int32 modifiers = 0;
        message->FindInt32("modifiers", &modifiers);
        // Checked before the message reaches the focused view, so the name field or the list can't
        // use up the key. With Command, Control, Option or Shift held, Escape goes on as an
        // ordinary key.
        if (message->what == Y_KEY_DOWN && message->FindString("bytes", &bytes) == Y_OK
            && strcmp(bytes, "\x1b") == 0
            && !(modifiers & (Y_COMMAND_KEY | Y_CONTROL_KEY | Y_OPTION_KEY | Y_SHIFT_KEY))) {
            fPanel->Cancelled();
            return;
        }
        YWindow::DispatchMessage(message, handler);
    }

    // The list calls this for each entry as it reads a folder, so a refused entry never gets an
    // index. Folders pass the flavour test, which leaves the user a way to walk on in a panel for
    // other things, but a filter is asked about folders too. Flavours of 0 restrict nothing.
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
        // At this point the list has set a kind only for folders and links ("Folder", "Link"). For
        // other entries the type attribute is read here, and the filter gets an empty string when
        // there is none.
        if (item.kind.empty() && info.GetType(type) != Y_OK)
            type[0] = '\0';
        return fPanel->fFilter->Filter(&item.ref, &node, &st, item.kind.empty() ? type : item.kind.c_str());
    }

    // The Folder menu's items may be in use by the menu that sent the
    // message being handled: the menu is rebuilt when it next opens.
    void GoTo(const entry_ref& folder)
    {
        // `folder` may be a reference into the list's own items, as when Choose enters a folder.
        // SetFolder copies it and then rereads the items, so the reference must not be used after
        // this call; the lines below ask Folder() instead.
        fList->SetFolder(folder);
        YPath path(&Folder());
        if (path.InitCheck() == Y_OK)
            fFolderField->MenuItem()->SetLabel(unmap_system_path(path.Path()).c_str());
        fMenuStale = true;
    }

    void MenusBeginning() override
    {
        if (fMenuStale)
            FillFolderMenu();
        fMenuStale = false;
        YWindow::MenusBeginning();
    }

    const entry_ref& Folder() const { return fList->Folder(); }
    FolderView* List() const { return fList; }
    void SetButtonLabel(file_panel_button button, const char* label)
    {
        (button == Y_CANCEL_BUTTON ? fCancel : fDefault)->SetLabel(label);
    }
    void Refresh()
    {
        fList->Load();
    }
    void SetSaveText(const char* text)
    {
        if (fName == nullptr)
            return;
        fName->SetText(text);
        SelectNameStem();
    }

    void MessageReceived(YMessage* message) override
    {
        switch (message->what) {
            case kOpenItem: {
                // The entries of the double click (or Enter): a later click
                // of the same burst may have changed the selection since.
                // They come in the list's order: one pass finds them all.
                std::vector<int32> opened;
                entry_ref ref;
                int32 index = 0;
                // `index` is not reset between refs, which makes this a single walk through the
                // list. With entries A, B, C, D and refs to B and D, it stops at 1, goes on from 2
                // and stops at 3, so `opened` is {1, 3}.
                for (int32 i = 0; message->FindRef("refs", i, &ref) == Y_OK; i++) {
                    while (index < fList->CountItems() && !(fList->ItemAt(index).ref == ref))
                        index++;
                    if (index < fList->CountItems())
                        opened.push_back(index++);
                }
                Choose(opened, false);
                return;
            }
            case kDefaultButton:
                // A typed name counts unless a folder is selected, in which case the button enters
                // that folder. With an empty name the selection decides, so a selected file gives
                // its own name. Selection() is tested first because -1 is no index for ItemAt.
                if (fPanel->PanelMode() == Y_SAVE_PANEL && fName != nullptr && *fName->Text() != '\0'
                    && (fList->Selection() < 0 || !fList->ItemAt(fList->Selection()).folder)) {
                    // The name is of an entry of the folder shown: a path
                    // would save somewhere else, and a name longer than an
                    // entry's can be is no file at all.
                    const std::string name = fName->Text();
                    if (name.find('/') != std::string::npos || name == "." || name == ".."
                        || name.size() >= Y_FILE_NAME_LENGTH) {
                        beep();
                        return;
                    }
                    SaveAs(name);
                    return;
                }
                ChooseSelection(true);
                return;
            case kReplaceAnswer: {
                const char* name = nullptr;
                // "which" is the index of the alert's button: 0 is Cancel and 1 is Replace. A
                // message without it counts as Cancel. The name travels in the message because the
                // field may have been edited while the question was open.
                if (message->GetInt32("which", 0) == 1 && message->FindString("name", &name) == Y_OK)
                    fPanel->SaveChosen(name);
                return;
            }
            case kCancelButton:
                fPanel->Cancelled();
                return;
            case kGoTo: {
                entry_ref ref;
                if (message->FindRef("refs", &ref) == Y_OK)
                    GoTo(ref);
                return;
            }
            case kAddFavorite:
                AddFavorite();
                return;
            default:
                YWindow::MessageReceived(message);
        }
    }

    bool QuitRequested() override
    {
        // The application asking on its quit finds the window between
        // messages: it may quit.
        if (CurrentMessage() == nullptr)
            return true;
        // Closing the window is cancelling; the panel keeps its window.
        fPanel->Cancelled();
        return false;
    }

private:
    // A file that is there already is replaced only once the user says so.
    void SaveAs(const std::string& name)
    {
        entry_ref folder = Folder();
        YDirectory directory(&folder);
        YEntry existing(&directory, name.c_str());
        // With nothing to replace, the name goes straight to the target. Nothing is created here:
        // the panel only reports the folder and the name, and writing the file is up to the
        // receiver.
        if (existing.InitCheck() != Y_OK || !existing.Exists() || existing.IsDirectory()) {
            fPanel->SaveChosen(name.c_str());
            return;
        }
        std::string text = "The file \"" + name + "\" already exists in the specified folder. Do you want to replace it?";
        auto* alert = new YAlert("", text.c_str(), "Cancel", "Replace", nullptr, Y_WIDTH_AS_USUAL, Y_WARNING_ALERT);
        alert->SetShortcut(0, Y_ESCAPE);
        auto* answer = new YMessage(kReplaceAnswer);
        answer->AddString("name", name.c_str());
        // With an invoker, Go returns at once and the answer comes back later as kReplaceAnswer.
        // The window's thread is not held up while the question is open.
        alert->Go(new YInvoker(answer, this));
    }

    // A panel that takes folders chooses the shown folder when nothing is
    // selected; one selected folder is always entered, so a folder is
    // chosen from inside it.
    void ChooseSelection(bool byButton) { Choose(fList->SelectedItems(), byButton); }

    // Chooses those entries of the list.
    void Choose(const std::vector<int32>& selected, bool byButton)
    {
        bool folderWanted = (fPanel->fFlavors & Y_DIRECTORY_NODE) && fPanel->PanelMode() == Y_OPEN_PANEL;
        if (selected.empty()) {
            // Only the button can choose the shown folder. An open message from the list whose
            // entries are no longer found also arrives with nothing selected, and it must not
            // choose the folder by accident.
            if (byButton && folderWanted)
                fPanel->Chosen({Folder()});
            return;
        }
        if (selected.size() == 1) {
            const FolderView::Item& item = fList->ItemAt(selected[0]);
            if (item.folder) {
                GoTo(item.ref);
                return;
            }
            if (fPanel->PanelMode() == Y_SAVE_PANEL) {
                if (fName != nullptr)
                    fName->SetText(item.name.c_str());
                SaveAs(item.name);
                return;
            }
        }
        // Of several entries, folders count only where folders are wanted.
        std::vector<entry_ref> refs;
        // With a folder and two files selected, a panel that wants no folders sends the two files.
        // If only folders were selected, `refs` stays empty and the panel stays open without
        // sending anything.
        for (int32 index : selected) {
            const FolderView::Item& item = fList->ItemAt(index);
            if (!item.folder || folderWanted)
                refs.push_back(item.ref);
        }
        if (!refs.empty())
            fPanel->Chosen(refs);
    }

    // A link to the shown folder in the favourites folder, named after it.
    void AddFavorite()
    {
        std::string favorites = FavoritesFolder(true);
        YEntry entry(&Folder());
        YPath path(&entry);
        if (favorites.empty() || path.InitCheck() != Y_OK)
            return;
        // The top folder may have no leaf name, and a link needs one, so "boot" stands in.
        std::string name = path.Leaf() != nullptr && *path.Leaf() != '\0' ? path.Leaf() : "boot";
        // The link holds the system's own path, as the system's links do.
        std::string shown = unmap_system_path(entry.HostPath());
        std::string link = favorites + "/" + name;
        struct stat st;
        // Any entry of that name, a broken link too, takes the next number.
        for (int32 n = 2; lstat(link.c_str(), &st) == 0 || errno != ENOENT; n++) {
            char target[Y_PATH_NAME_LENGTH];
            // readlink fails with -1 for an entry that is no link, so a plain file or folder of
            // this name just counts as taken. It writes no terminating zero, which is why the
            // target is built from `length`.
            ssize_t length = readlink(link.c_str(), target, sizeof(target) - 1);
            if (length > 0 && std::string(target, size_t(length)) == shown)
                return;   // already a favourite
            // Names are tried as "docs", "docs 2", "docs 3" and so on up to "docs 100". The limit
            // also ends the loop when lstat keeps failing for a reason other than a missing entry,
            // since then no name ever looks free.
            if (n > 100)
                return;
            link = favorites + "/" + name + " " + std::to_string(n);
        }
        if (symlink(shown.c_str(), link.c_str()) == 0)
            fMenuStale = true;
    }

    // The folder and the folders above it, nearest first.
    void FillFolderMenu()
    {
        // The old items are deleted along with their messages, so this must not run while a
        // message from one of them is being handled. GoTo and AddFavorite therefore only set
        // fMenuStale.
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
            // The walk ends at the root as the user sees it. For a folder shown as "/a/b" the
            // items are "/a/b", "/a" and "/". The depth limit ends it even if the parents never
            // reach the root.
            if (shown == "/" || entry.GetParent(&parent) != Y_OK)
                break;
            entry = parent;
        }
        fFolderMenu->AddItem(new YSeparatorItem());
        fFolderMenu->AddItem(VolumesMenu());
        fFolderMenu->AddItem(FavoritesMenu());
    }

    YMenuItem* GoToItem(const char* label, const entry_ref& ref)
    {
        auto* message = new YMessage(kGoTo);
        message->AddRef("refs", &ref);
        auto* item = new YMenuItem(label, message);
        item->SetTarget(this);
        return item;
    }

    // The root folder of each mounted volume, by the volume's name.
    YMenuItem* VolumesMenu()
    {
        auto* menu = new YMenu("Volumes");
        YVolumeRoster roster;
        YVolume volume;
        while (roster.GetNextVolume(&volume) == Y_OK) {
            YDirectory root;
            YEntry entry;
            entry_ref ref;
            char name[Y_FILE_NAME_LENGTH] = "";
            if (volume.GetRootDirectory(&root) != Y_OK || root.GetEntry(&entry) != Y_OK
                || entry.GetRef(&ref) != Y_OK)
                continue;
            // A volume without a name of its own is listed under the name of its root folder's
            // entry, so that its item isn't blank.
            if (volume.GetName(name) != Y_OK || name[0] == '\0')
                entry.GetName(name);
            menu->AddItem(GoToItem(name, ref));
        }
        return new YMenuItem(menu);
    }

    // The favourites folder's entries that are (or link to) folders, by
    // name, then the item that adds the shown folder.
    YMenuItem* FavoritesMenu()
    {
        auto* menu = new YMenu("Favorites");
        std::string favorites = FavoritesFolder(false);
        YDirectory folder(favorites.c_str());
        std::vector<std::pair<std::string, entry_ref>> found;
        YEntry entry;
        while (!favorites.empty() && folder.GetNextEntry(&entry) == Y_OK) {
            char name[Y_FILE_NAME_LENGTH];
            entry_ref ref;
            if (entry.GetName(name) != Y_OK)
                continue;
            // The link is followed, so `ref` is the folder it leads to, while the label stays the
            // link's own name. A link whose target is gone is no directory and is left out of the
            // menu.
            YEntry target(entry.HostPath().c_str(), true);
            if (!target.IsDirectory() || target.GetRef(&ref) != Y_OK)
                continue;
            found.emplace_back(name, ref);
        }
        std::sort(found.begin(), found.end(),
            [](const auto& a, const auto& b) { return strcasecmp(a.first.c_str(), b.first.c_str()) < 0; });
        for (const auto& [name, ref] : found)
            menu->AddItem(GoToItem(name.c_str(), ref));
        if (!found.empty())
            menu->AddItem(new YSeparatorItem());
        auto* add = new YMenuItem("Add Current Folder", new YMessage(kAddFavorite));
        add->SetTarget(this);
        menu->AddItem(add);
        return new YMenuItem(menu);
    }

    YFilePanel* fPanel;
    FolderView* fList;
    YPopUpMenu* fFolderMenu;
    YMenuField* fFolderField;
    // Stays null in an open panel, so each use outside the save branch of the constructor has to
    // test it first.
    YTextControl* fName = nullptr;
    YButton* fCancel;
    YButton* fDefault;
    // Set when the shown folder or the favourites have changed, and cleared once the menu has been
    // rebuilt on its next opening.
    bool fMenuStale = false;
};

}   // namespace yeb::browse

using yeb::browse::PanelWindow;
using namespace yeb::browse;

YFilePanel::YFilePanel(file_panel_mode mode, YMessenger* target, const entry_ref* directory, uint32 nodeFlavors,
    bool allowMultipleSelection, YMessage* message, YRefFilter* filter, bool modal, bool hideWhenDone)
    : fMode(mode), fFlavors(nodeFlavors), fFilter(filter), fHideWhenDone(hideWhenDone), fModal(modal),
      fMultiple(allowMultipleSelection)
{
    fTarget = target != nullptr ? *target : yeb_app_messenger;
    // The panel keeps its own copy, which the destructor deletes; the caller's message stays the
    // caller's.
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
    // Runs hidden until shown, where the application's last panel of this
    // mode was (when that is still on the screen).
    fWindow = new PanelWindow(this, start);
    // One larger than the screen comes from a damaged file: a window grown
    // that large would show nothing.
    YRect frame;
    const YRect screen = YScreen().Frame();
    // A stored frame is used only if it passes every test; otherwise the window keeps its built-in
    // position. Touching the screen is enough, so a panel that was partly off the edge comes back
    // as it was.
    if (ReadFrames(FramesFile(false)).FindRect(FrameField(mode), &frame) == Y_OK && ValidFrame(frame)
        && frame.Intersects(screen) && frame.Width() <= screen.Width() && frame.Height() <= screen.Height()) {
        fWindow->MoveTo(frame.LeftTop());
        fWindow->ResizeTo(frame.Width(), frame.Height());
    }
    // Starts the window's thread, so it comes after the placement above. From here on, calls from
    // other threads have to lock the window.
    fWindow->Run();
}

YFilePanel::~YFilePanel()
{
    // The lock fails when the application has already quit the window, and then there is nothing
    // left to quit. Quit takes the locked window down itself, so no Unlock follows.
    if (fWindow->Lock()) {
        RememberFrame();
        fWindow->Quit();
    }
    delete fMessage;
}

void YFilePanel::Show()
{
    if (fWindow->Lock()) {
        // Show and Hide calls on a window nest, so each is made only when it changes the state.
        // This also leaves the user's typing and selection alone when Show is called on a panel
        // already visible.
        if (fWindow->IsHidden()) {
            fWindow->SelectNameStem();
            fWindow->Show();
        }
        fWindow->Activate();
        fWindow->Unlock();
    }
}

void YFilePanel::Hide()
{
    if (fWindow->Lock()) {
        RememberFrame();
        if (!fWindow->IsHidden())
            fWindow->Hide();
        fWindow->Unlock();
    }
}

bool YFilePanel::IsShowing() const
{
    // The window is gone once the application quit it.
    if (!fWindow->Lock())
        return false;
    bool showing = !fWindow->IsHidden();
    fWindow->Unlock();
    return showing;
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
    // Only the pointer is kept and the panel never deletes it, so the filter must live as long as
    // it is set. The reload applies it to the folder shown, and clears the selection.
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

void YFilePanel::SetButtonLabel(file_panel_button button, const char* label)
{
    if (label == nullptr || !fWindow->Lock())
        return;
    fWindow->SetButtonLabel(button, label);
    fWindow->Unlock();
}

void YFilePanel::Rewind()
{
    fNextSelected = 0;
}

status_t YFilePanel::GetNextSelectedRef(entry_ref* ref)
{
    if (ref == nullptr)
        return Y_BAD_VALUE;
    if (!fWindow->Lock())
        return Y_ERROR;
    std::vector<int32> selected = fWindow->List()->SelectedItems();
    status_t status = Y_ENTRY_NOT_FOUND;
    // fNextSelected counts positions in the selection, not in the list. With items 1 and 3
    // selected, two calls return their refs and the third returns Y_ENTRY_NOT_FOUND, until Rewind
    // or a new selection starts over.
    if (fNextSelected >= 0 && fNextSelected < static_cast<int32>(selected.size())) {
        *ref = fWindow->List()->ItemAt(selected[fNextSelected++]).ref;
        status = Y_OK;
    }
    fWindow->Unlock();
    return status;
}

// With the window locked: the frame goes to the application's settings.
void YFilePanel::RememberFrame()
{
    YRect frame = fWindow->Frame();
    // The added width and height are taken off, so the stored frame is the panel's size without
    // them. A window 600 by 400 with fAddedHeight at 50 and fAddedWidth at 0 is stored as 600 by
    // 350.
    frame.right -= fAddedWidth;
    frame.bottom -= fAddedHeight;
    if (!ValidFrame(frame))
        return;
    std::string path = FramesFile(true);
    if (path.empty())
        return;
    // The file is read again so that the frame of the other mode, which shares it, is kept. An
    // unchanged frame is not written.
    YMessage frames = ReadFrames(path);
    YRect old;
    if (frames.FindRect(FrameField(fMode), &old) == Y_OK && old == frame)
        return;
    // AddRect would add a second value under the name, and FindRect would go on finding the first,
    // so the old one is removed beforehand.
    frames.RemoveName(FrameField(fMode));
    frames.AddRect(FrameField(fMode), frame);
    WriteFrames(path, frames);
}

// Called on the panel window's thread.
void YFilePanel::Chosen(const std::vector<entry_ref>& refs)
{
    // Each choice fills a fresh copy of the message. Adding refs to fMessage itself would send the
    // earlier choices again with the next one.
    YMessage message(fMessage != nullptr ? *fMessage : YMessage(Y_REFS_RECEIVED));
    for (const entry_ref& ref : refs)
        message.AddRef("refs", &ref);
    fTarget.SendMessage(&message);
    if (fHideWhenDone && !fWindow->IsHidden()) {
        RememberFrame();
        fWindow->Hide();
    }
}

void YFilePanel::SaveChosen(const char* name)
{
    YMessage message(fMessage != nullptr ? *fMessage : YMessage(Y_SAVE_REQUESTED));
    entry_ref folder = fWindow->Folder();
    message.AddRef("directory", &folder);
    message.AddString("name", name);
    fTarget.SendMessage(&message);
    if (fHideWhenDone && !fWindow->IsHidden()) {
        // The frame is stored before hiding, while the window is still where the user left it.
        // This already runs on the window's thread, so no lock is taken here.
        RememberFrame();
        fWindow->Hide();
    }
}

void YFilePanel::Cancelled()
{
    YMessage message(Y_CANCEL);
    // "old_what" tells the target which request was given up: the what of the panel's own message,
    // or the default for its mode. "source" lets a target with several panels tell them apart.
    message.AddInt32("old_what", static_cast<int32>(fMessage != nullptr ? fMessage->what
                                                        : fMode == Y_SAVE_PANEL ? Y_SAVE_REQUESTED
                                                                                : Y_REFS_RECEIVED));
    message.AddPointer("source", this);
    fTarget.SendMessage(&message);
    if (!fWindow->IsHidden()) {
        RememberFrame();
        fWindow->Hide();
    }
}

void run_open_panel()
{
    // One panel serves all calls and is never deleted here, so a second call brings back the same
    // window with the folder it last showed.
    static YFilePanel* sPanel = nullptr;
    if (sPanel == nullptr)
        sPanel = new YFilePanel(Y_OPEN_PANEL);
    sPanel->Show();
}
