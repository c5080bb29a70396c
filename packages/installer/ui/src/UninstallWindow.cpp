#include "installer/UninstallWindow.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>

#include "Alert.h"
#include "Bitmap.h"
#include "Button.h"
#include "Directory.h"
#include "Font.h"
#include "InterfaceDefs.h"
#include "ScrollBar.h"
#include "ScrollView.h"
#include "StatusBar.h"
#include "Volume.h"
#include "YMessage.h"
#include "ground/FindDirectory.h"
#include "ground/SystemRoot.h"
#include "installer/InterfaceBitmaps.h"
#include "installer/LabelView.h"
#include "installer/PackageRoster.h"
#include "installer/WindowUtils.h"

namespace installer {

namespace {

const char* const kIntro = "The following items were found to uninstall. Clicking the \"Remove\" "
    "button will delete the checked items. Any empty folders will be removed as well.";

std::string RealPath(const std::string& path)
{
    char real[PATH_MAX];
    return realpath(path.c_str(), real) != nullptr ? std::string(real) : path;
}

// The system's own folders (host paths), which a removal never takes away.
const std::set<std::string>& SystemFolders()
{
    static const std::set<std::string> folders = [] {
        std::set<std::string> set;
        const std::pair<int32, int32> ranges[] = {
            {0, 1}, {1000, 1014}, {2000, 2018}, {3000, 3010}, {4000, 4002}};
        for (auto [first, last] : ranges) {
            for (int32 code = first; code <= last; code++) {
                std::string path = find_directory_system_path((directory_which)code);
                if (!path.empty())
                    set.insert(RealPath(map_system_path(path)));
            }
        }
        set.insert(RealPath(map_system_path("/boot")));
        set.insert(RealPath(map_system_path("/boot/home")));
        return set;
    }();
    return folders;
}

bool IsSystemFolder(const std::string& path)
{
    return SystemFolders().count(RealPath(path)) != 0;
}

bool FolderIsEmpty(int fd)
{
    int copy = dup(fd);
    if (copy < 0)
        return false;
    DIR* dir = fdopendir(copy);
    if (dir == nullptr) {
        close(copy);
        return false;
    }
    rewinddir(dir);
    bool empty = true;
    while (struct dirent* entry = readdir(dir)) {
        if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0) {
            empty = false;
            break;
        }
    }
    closedir(dir);
    return empty;
}

// Removes below `item`, whose folder is open as fd at host path `path`.
void RemoveBelow(TreeItem* item, int fd, const std::string& path,
    const std::function<bool()>& cancelled, const std::function<void()>& folderDone)
{
    if (cancelled())
        return;
    for (TreeItem* child = item->FirstChild(); child != nullptr; child = child->NextSibling()) {
        const char* name = child->Label();
        if (name == nullptr || *name == '\0' || strchr(name, '/') != nullptr
            || strcmp(name, ".") == 0 || strcmp(name, "..") == 0)
            continue;
        struct stat st;
        if (fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        bool folder = S_ISDIR(st.st_mode);
        if (folder && (child->HasChildren() || child->CanHaveChildren())) {
            // O_NOFOLLOW: a link in the folder's place is never entered.
            int childFd = openat(fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (childFd >= 0) {
                RemoveBelow(child, childFd, path + "/" + name, cancelled, folderDone);
                close(childFd);
            }
            if (cancelled())
                return;
        }
        if (!child->IsSelected())
            continue;
        if (folder) {
            if (!IsSystemFolder(path + "/" + name))
                unlinkat(fd, name, AT_REMOVEDIR);   // only once it is empty
        } else {
            unlinkat(fd, name, 0);   // a file or a link itself
        }
    }
    if (FolderIsEmpty(fd) && !IsSystemFolder(path)) {
        size_t slash = path.find_last_of('/');
        if (slash != std::string::npos && slash > 0)
            rmdir(path.c_str());
    }
    folderDone();
}

}   // namespace

// #pragma mark - rows

TFolderItem::TFolderItem(const char* label, YBitmap* icon) : CTreeItem(label, icon)
{
}

TFolderItem::~TFolderItem() = default;

void TFolderItem::Select(bool selected)
{
    SetSelected(selected);
    SetSavedSelection(selected);
    for (TreeItem* child = FirstChild(); child != nullptr; child = child->NextSibling()) {
        child->Select(selected);
        child->SetSavedSelection(selected);
    }
}

void TFolderItem::DrawLabel(TreeView* view)
{
    // A checked row shows its label inverted.
    TreeItem::DrawLabel(view);
}

TFileItem::TFileItem(const char* label, YBitmap* icon) : CTreeItem(label, icon)
{
}

void TFileItem::DrawLabel(TreeView* view)
{
    TreeItem::DrawLabel(view);
}

// #pragma mark - the tree

UninstallTree::UninstallTree(YRect frame)
    :
    TreeView(frame, "uninsttree", "", new YMessage('????'), Y_FOLLOW_ALL,
        Y_WILL_DRAW | Y_FRAME_EVENTS | Y_NAVIGABLE)
{
}

UninstallTree::~UninstallTree() = default;

void UninstallTree::MessageReceived(YMessage* message)
{
    if (message->what == kMsgSelectAll) {
        SelectAll(true);
        Invalidate();
        return;
    }
    TreeView::MessageReceived(message);
}

void UninstallTree::MouseDown(YPoint where)
{
    // Every click toggles check marks, as a Command click would.
    if (Window() != nullptr && Window()->CurrentMessage() != nullptr) {
        YMessage* message = Window()->CurrentMessage();
        int32 modifiers = 0;
        message->FindInt32("modifiers", &modifiers);
        message->RemoveName("modifiers");
        message->AddInt32("modifiers", modifiers | Y_COMMAND_KEY);
    }
    TreeView::MouseDown(where);
}

void UninstallTree::KeyDown(const char* bytes, int32 numBytes)
{
    YScrollBar* vertical = VerticalBar();
    YScrollBar* horizontal = HorizontalBar();
    float height = Bounds().Height();
    switch (numBytes > 0 ? bytes[0] : 0) {
        case Y_DOWN_ARROW:
            if (vertical != nullptr)
                vertical->SetValue(vertical->Value() + 19);
            return;
        case Y_UP_ARROW:
            if (vertical != nullptr)
                vertical->SetValue(vertical->Value() - 19);
            return;
        case Y_PAGE_DOWN:
            if (vertical != nullptr)
                vertical->SetValue(vertical->Value() + height - 19);
            return;
        case Y_PAGE_UP:
            if (vertical != nullptr)
                vertical->SetValue(vertical->Value() - height + 19);
            return;
        case Y_LEFT_ARROW:
            if (horizontal != nullptr)
                horizontal->SetValue(horizontal->Value() - 19);
            return;
        case Y_RIGHT_ARROW:
            if (horizontal != nullptr)
                horizontal->SetValue(horizontal->Value() + 19);
            return;
        default:
            TreeView::KeyDown(bytes, numBytes);
            return;
    }
}

int32 FillUninstallTree(TreeView* tree, const YMessage& record, const std::string& volumeRoot)
{
    std::vector<std::string> entries;
    const char* entry = nullptr;
    for (int32 i = 0; record.FindString("installed", i, &entry) == Y_OK; i++) {
        if (entry[0] == '/')
            entries.push_back(entry);
    }
    // A record without one (Pellam's own, which its setup writes) lists
    // from the volume's root.
    const char* rootText = nullptr;
    std::string root = record.FindString("installroot", &rootText) == Y_OK ? rootText : "/";
    if (root.empty() || root.back() != '/')
        root += "/";
    for (const std::string& path : entries) {
        if (path.compare(0, root.size(), root) != 0 && path != root) {
            root = "/";
            break;
        }
    }
    std::string start = volumeRoot + root;
    if (start.size() > 1 && start.back() == '/')
        start.pop_back();
    tree->Root()->SetLabel(start.c_str());

    // One row per component below the start, folders before their entries
    // as the record lists them.
    std::map<std::string, TreeItem*> rows;
    rows[""] = tree->Root();
    int32 count = 0;
    for (const std::string& path : entries) {
        bool folder = path.back() == '/';
        std::string rest = path.size() > root.size() ? path.substr(root.size()) : std::string();
        if (folder && !rest.empty())
            rest.pop_back();
        if (rest.empty())
            continue;
        std::string key;
        TreeItem* parent = tree->Root();
        size_t begin = 0;
        while (begin <= rest.size()) {
            size_t slash = rest.find('/', begin);
            bool last = slash == std::string::npos;
            std::string name = rest.substr(begin, last ? std::string::npos : slash - begin);
            key += "/" + name;
            auto found = rows.find(key);
            if (found != rows.end()) {
                parent = found->second;
            } else if (!name.empty() && name != "." && name != "..") {
                TreeItem* row = (last && !folder) ? (TreeItem*)new TFileItem(name.c_str(), gFileIcon)
                                                  : new TFolderItem(name.c_str(), gFolderIcon);
                row->SetSelected(true);
                parent->AddChild(row, TreeItem::kAppend);
                rows[key] = row;
                parent = row;
                count++;
            }
            if (last)
                break;
            begin = slash + 1;
        }
    }
    tree->Update(true);
    return count;
}

void RemoveCheckedBelow(TreeItem* start, const std::function<bool()>& cancelled,
    const std::function<void()>& folderDone)
{
    if (start == nullptr || start->Label() == nullptr)
        return;
    std::string path = start->Label();
    int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return;
    RemoveBelow(start, fd, path, cancelled, folderDone);
    close(fd);
}

// #pragma mark - the worker

UninstallThread::UninstallThread(YHandler* view, TreeItem* start)
    :
    VThread("uninstall", 10),
    fView(view),
    fStart(start)
{
}

UninstallThread::~UninstallThread()
{
    Kill();
}

int32 UninstallThread::Execute()
{
    YMessenger view(fView);
    RemoveCheckedBelow(fStart, [this] { return IsCancelled(); }, [&view] {
        YMessage step(kMsgUninstallProgress);
        step.AddInt32("value", 1);
        view.SendMessage(&step);
    });
    YMessage last(kMsgUninstallProgress);
    last.AddInt32("value", 100);
    view.SendMessage(&last);
    view.SendMessage(kMsgUninstallDone);
    return 0;
}

void UninstallThread::Done(int32)
{
    // The view deletes the worker.
}

// #pragma mark - the view

UninstallView::UninstallView(YRect frame, PackageItem* package, YMessenger target)
    :
    YView(frame, "uninstview", Y_FOLLOW_ALL, Y_WILL_DRAW),
    fPackage(package),
    fTarget(target)
{
    YRect r = Bounds().InsetByCopy(8, 8);
    YRect vb = Bounds();
    fTree = new UninstallTree(YRect(r.left, r.top + 56, r.right - 14, vb.bottom - 90));
    if (fPackage != nullptr) {
        std::string volumeRoot;
        YVolume volume(fPackage->recordRef.device);
        YDirectory root;
        if (volume.InitCheck() == Y_OK && volume.GetRootDirectory(&root) == Y_OK)
            volumeRoot = root.HostPath();
        FillUninstallTree(fTree, fPackage->record, volumeRoot);
    }
}

UninstallView::~UninstallView()
{
    if (fWorker != nullptr) {
        fWorker->Cancel();
        fWorker.reset();
    }
}

void UninstallView::AttachedToWindow()
{
    YView::AttachedToWindow();
    SetViewColor(230, 230, 230);
    YRect r = Bounds().InsetByCopy(8, 8);
    YRect vb = Bounds();
    // Three lines: the introduction whole, above the tree.
    AddChild(new LabelView(YRect(r.left + 40, r.top, r.right, r.top + 44), kIntro));

    auto* scroller = new YScrollView("scroller", fTree, Y_FOLLOW_ALL, 0, true, true,
        Y_FANCY_BORDER);
    AddChild(scroller);
    fTree->SetScrollBars(scroller->ScrollBar(Y_HORIZONTAL), scroller->ScrollBar(Y_VERTICAL));
    fTree->MakeFocus(true);

    fStatus = new YStatusBar(YRect(r.left, vb.bottom - 70, r.right, vb.bottom - 52), "status",
        "Removing...");
    fStatus->SetResizingMode(Y_FOLLOW_LEFT_RIGHT | Y_FOLLOW_BOTTOM);
    fStatus->SetBarHeight(10);
    AddChild(fStatus);
    fStatus->Hide();

    auto* remove = new YButton(YRect(r.right - 86, vb.bottom - 36, r.right - 6, vb.bottom - 16),
        "rmbtn", "Remove", new YMessage(kMsgUninstallRemove), Y_FOLLOW_RIGHT | Y_FOLLOW_BOTTOM);
    auto* cancel = new YButton(YRect(r.right - 202, vb.bottom - 36, r.right - 122,
        vb.bottom - 16), "cancelbtn", "Cancel", new YMessage(kMsgUninstallCancel),
        Y_FOLLOW_RIGHT | Y_FOLLOW_BOTTOM);
    remove->SetFont(yeb_plain_font);
    cancel->SetFont(yeb_plain_font);
    AddChild(cancel);
    AddChild(remove);
    remove->SetTarget(this);
    cancel->SetTarget(this);
    if (Window() != nullptr) {
        Window()->SetDefaultButton(remove);
        YRect frame = Window()->Frame();
        Window()->SetSizeLimits(frame.Width(), 8192, frame.Height(), 8192);
    }
}

void UninstallView::Draw(YRect update)
{
    YView::Draw(update);
    if (gYellowIcon == nullptr)
        return;
    SetDrawingMode(Y_OP_OVER);
    DrawBitmap(gYellowIcon, YPoint(8, 8));
    SetDrawingMode(Y_OP_COPY);
}

void UninstallView::MessageReceived(YMessage* message)
{
    switch (message->what) {
        case kMsgUninstallRemove:
            if (fWorker != nullptr)
                return;
            fStatus->Reset("Removing...");
            fStatus->Show();
            fStatus->SetMaxValue(100.0f);
            fWorker = std::make_unique<UninstallThread>(this, fTree->Root());
            fWorker->Resume();
            return;
        case kMsgUninstallProgress: {
            int32 value = 0;
            message->FindInt32("value", &value);
            fStatus->Update((float)value);
            return;
        }
        case kMsgUninstallDone: {
            if (fWorker == nullptr)
                return;
            bool cancelled = fWorker->IsCancelled();
            auto* alert = new YAlert("", cancelled ? "Canceled" : "Finished", "OK", nullptr,
                nullptr, Y_WIDTH_AS_USUAL, Y_INFO_ALERT);
            alert->Go();
            fStatus->Hide();
            fWorker.reset();
            if (cancelled)
                return;
            if (fPackage != nullptr && fTarget.IsValid()) {
                YMessage removed(kMsgRemovePackage);
                removed.AddRef("refs", &fPackage->recordRef);
                fTarget.SendMessage(&removed);
            }
            Window()->PostMessage(Y_QUIT_REQUESTED);
            return;
        }
        case kMsgUninstallCancel:
            if (fWorker != nullptr) {
                fWorker->Cancel();
                return;
            }
            Window()->PostMessage(Y_QUIT_REQUESTED);
            return;
        default:
            YView::MessageReceived(message);
            return;
    }
}

// #pragma mark - the window

UninstallWindow::UninstallWindow(PackageItem* package, YMessenger target)
    :
    YWindow(YRect(0, 0, kWidth, kHeight),
        ("Uninstall \"" + (package != nullptr ? package->String("package") : std::string())
            + "\"").c_str(),
        Y_TITLED_WINDOW, Y_NOT_ZOOMABLE)
{
    Lock();
    PlaceWindow(this, 0.5f, 0.3f);
    AddChild(new UninstallView(Bounds(), package, target));
    Show();
    Unlock();
}

bool UninstallWindow::QuitRequested()
{
    auto* view = dynamic_cast<UninstallView*>(FindView("uninstview"));
    return view == nullptr || !view->Busy();
}

}   // namespace installer
