#include "FolderView.h"

#include "Bitmap.h"
#include "Directory.h"
#include "InterfaceDefs.h"
#include "Mime.h"
#include "MimeType.h"
#include "Node.h"
#include "NodeInfo.h"
#include "NodeMonitor.h"
#include "Path.h"
#include "Polygon.h"
#include "Window.h"
#include "YMessage.h"
#include "YUTF8.h"

#include "StoragePrivate.h"

#include <ground/Kernel.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <strings.h>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace {

constexpr float kHeaderHeight = 18;
// The room between a column's text and the next column.
constexpr float kColumnGap = 6;
constexpr uint32 kRefresh = 'FVrf';
// How far a press moves before it becomes a drag.
constexpr float kDragDistance = 4;

// Folders first, then by name.
bool ListedBefore(const FolderView::Item& a, const FolderView::Item& b)
{
    if (a.folder != b.folder)
        return a.folder;
    int order = strcasecmp(a.name.c_str(), b.name.c_str());
    return order != 0 ? order < 0 : a.name < b.name;
}

std::string SizeText(const FolderView::Item& item)
{
    if (item.folder)
        return "-";
    char text[32];
    if (item.size < 1024)
        snprintf(text, sizeof(text), "%lld bytes", static_cast<long long>(item.size));
    else if (item.size < 1024 * 1024)
        snprintf(text, sizeof(text), "%.1f KB", item.size / 1024.0);
    else
        snprintf(text, sizeof(text), "%.1f MB", item.size / (1024.0 * 1024.0));
    return text;
}

}   // namespace

std::string FolderView::ModifiedText(time_t when)
{
    struct tm parts;
    if (localtime_r(&when, &parts) == nullptr)
        return "-";
    char text[48];
    strftime(text, sizeof(text), "%Y-%m-%d %H:%M", &parts);
    return text;
}

std::string FolderView::IconLabel(const YFont& font, const std::string& name)
{
    // Where the character ending at `end` starts.
    auto start_of_last = [](const std::string& text, size_t end) { return utf8_cut_length(text.data(), end, end - 1); };
    std::string label = name;
    while (!label.empty() && font.StringWidth(label.c_str()) > kCellWidth - 6) {
        size_t last = start_of_last(label, label.size());
        if (last == 0)
            break;   // one character left
        size_t before = start_of_last(label, last);
        label.erase(before, last - before);
    }
    if (label != name && !label.empty()) {
        size_t last = start_of_last(label, label.size());
        if (last > 0)
            label.replace(last, std::string::npos, ".");
    }
    return label;
}

FolderView::FolderView(YRect frame, const entry_ref& folder, uint32 openWhat)
    : YView(frame, "entries", Y_FOLLOW_ALL_SIDES, Y_WILL_DRAW | Y_NAVIGABLE | Y_FRAME_EVENTS), fFolder(folder),
      fOpenWhat(openWhat)
{
    SetViewColor(make_color(255, 255, 255));
    Load();
}

status_t FolderView::ReadEntries(std::vector<Item>* items)
{
    items->clear();
    YEntry folder(&fFolder);
    YDirectory dir(&fFolder);
    node_ref node;
    if (dir.InitCheck() != Y_OK)
        return dir.InitCheck();
    status_t status = dir.GetNodeRef(&node);
    if (status != Y_OK)
        return status;
    // One directory read and one stat an entry; the kinds of files (their
    // type attributes) are read when their rows are first drawn.
    std::string host = folder.HostPath();
    DIR* handle = opendir(host.c_str());
    if (handle == nullptr)
        return Y_ENTRY_NOT_FOUND;
    int fd = dirfd(handle);
    while (dirent* entry = readdir(handle)) {
        if (strcmp(entry->d_name, ".") == 0 || strcmp(entry->d_name, "..") == 0)
            continue;
        // A yfs volume's own attribute store is no entry of its top folder.
        if (storage::is_volume_store_name(entry->d_name) && storage::is_volume_store(host + "/" + entry->d_name))
            continue;
        Item item;
        item.name = entry->d_name;
        item.ref = entry_ref(node.device, node.node, entry->d_name);
        struct stat st;
        if (fstatat(fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        item.node = st.st_ino;
        item.folder = S_ISDIR(st.st_mode);
        item.size = st.st_size;
        item.modified = st.st_mtime;
        if (item.folder)
            item.kind = "Folder";
        else if (S_ISLNK(st.st_mode))
            item.kind = "Link";
        if (fFilter && !fFilter(item))
            continue;
        items->push_back(std::move(item));
    }
    closedir(handle);
    std::sort(items->begin(), items->end(), ListedBefore);
    return Y_OK;
}

status_t FolderView::Load()
{
    fChosen.clear();
    fSelected = -1;
    fAnchor = -1;
    fSelectOnRelease = -1;
    fChosenAloneOnRelease = -1;
    status_t status = ReadEntries(&fItems);
    fChosen.assign(fItems.size(), 0);
    ScrollTo(YPoint(0, 0));
    Invalidate();
    Changed();
    return status;
}

void FolderView::Refresh()
{
    std::vector<Item> items;
    if (ReadEntries(&items) != Y_OK)
        items.clear();   // the folder itself went: nothing to show
    std::string selected = fSelected >= 0 ? fItems[fSelected].name : "";
    std::string anchor = fAnchor >= 0 ? fItems[fAnchor].name : "";
    std::vector<std::string> chosen;
    for (int32 index : SelectedItems())
        chosen.push_back(fItems[index].name);
    // What was read of an entry stays while the entry is unchanged: the
    // same node (another file renamed over it is read anew, and followed).
    for (Item& item : items) {
        auto old = std::lower_bound(fItems.begin(), fItems.end(), item, ListedBefore);
        if (old != fItems.end() && old->name == item.name && old->node == item.node && old->folder == item.folder
            && old->size == item.size && old->modified == item.modified)
            item = *old;
    }
    fItems = std::move(items);
    fChosen.assign(fItems.size(), 0);
    fSelected = fAnchor = fSelectOnRelease = fChosenAloneOnRelease = -1;
    for (int32 i = 0; i < CountItems(); i++) {
        if (std::find(chosen.begin(), chosen.end(), fItems[i].name) != chosen.end())
            fChosen[i] = 1;
        if (fItems[i].name == selected)
            fSelected = i;
        if (fItems[i].name == anchor)
            fAnchor = i;
    }
    // Fewer entries may leave nothing below the top.
    ScrollWithin(Bounds().top);
    Invalidate();
    // The owner hears of it only when a selected entry went.
    if (SelectedItems().size() != chosen.size() || (fSelected < 0 && !selected.empty()))
        Changed();
}

void FolderView::Watch(bool on)
{
    if (fWatching || !fFollowed.empty()) {
        stop_watching(this, Looper());
        fWatching = false;
        fFolderNode = 0;
        fEntriesDevice = -1;
        fFollowed.clear();
    }
    if (!on || Looper() == nullptr)
        return;
    YDirectory dir(&fFolder);
    node_ref node;
    if (dir.InitCheck() == Y_OK && dir.GetNodeRef(&node) == Y_OK) {
        // Mounts too: the folder's volume unmounted takes the folder with it.
        fWatching = watch_node(&node, Y_WATCH_DIRECTORY | Y_WATCH_NAME | Y_WATCH_MOUNT, this, Looper()) == Y_OK;
        fFolderNode = fWatching ? node.node : 0;
        fEntriesDevice = fWatching ? node.device : -1;
    }
    // The entries in sight are followed when next drawn.
    Invalidate();
}

std::string FolderView::FolderPath() const
{
    YEntry folder(&fFolder);
    return folder.InitCheck() == Y_OK ? folder.HostPath() : std::string();
}

void FolderView::FollowShownEntries()
{
    if (!fWatching || Looper() == nullptr)
        return;
    YRect bounds = Bounds();
    int32 first, last;
    if (fMode == kIconMode) {
        int32 columns = Columns();
        first = static_cast<int32>(std::floor(bounds.top / kCellHeight)) * columns;
        last = (static_cast<int32>(std::floor(bounds.bottom / kCellHeight)) + 1) * columns - 1;
    } else {
        first = static_cast<int32>(std::floor(bounds.top / fRowHeight));
        last = static_cast<int32>(std::floor((bounds.bottom - kHeaderHeight) / fRowHeight));
    }
    first = std::max(first, 0);
    last = std::min(last, CountItems() - 1);
    std::vector<ino_t> shown;
    for (int32 i = first; i <= last; i++)
        shown.push_back(fItems[i].node);
    std::sort(shown.begin(), shown.end());
    shown.erase(std::unique(shown.begin(), shown.end()), shown.end());
    if (shown == fFollowed)
        return;
    node_ref node;
    node.device = fEntriesDevice;
    for (ino_t gone : fFollowed) {
        if (!std::binary_search(shown.begin(), shown.end(), gone)) {
            node.node = gone;
            watch_node(&node, Y_STOP_WATCHING, this, Looper());
        }
    }
    std::string folderPath;
    for (int32 i = first; i <= last; i++) {
        node.node = fItems[i].node;
        if (std::binary_search(fFollowed.begin(), fFollowed.end(), node.node)
            || watch_node(&node, Y_WATCH_STAT | Y_WATCH_ATTR, this, Looper()) != Y_OK)
            continue;
        // A change made while it was out of sight, or before the watch
        // began, is read now.
        if (folderPath.empty())
            folderPath = FolderPath();
        ReadStat(i, folderPath);
        ForgetType(i);
    }
    // A watch that failed is not asked for again while the entry stays in
    // sight.
    fFollowed = std::move(shown);
}

void FolderView::FolderMoved(YMessage* message)
{
    int64 directory = 0;
    const char* name = nullptr;
    if (message->FindInt64("to directory", &directory) != Y_OK || message->FindString("name", &name) != Y_OK)
        return;
    fFolder = entry_ref(fFolder.device, static_cast<ino_t>(directory), name);
    Refresh();
    if (fFolderMovedHook)
        fFolderMovedHook();
}

void FolderView::ReadStat(int32 index, const std::string& folderPath)
{
    Item& item = fItems[index];
    struct stat st;
    std::string path = folderPath + "/" + item.name;
    if (folderPath.empty() || lstat(path.c_str(), &st) != 0 || st.st_ino != item.node)
        return;   // gone or replaced: the folder's own notice tells
    if (st.st_size == item.size && st.st_mtime == item.modified)
        return;
    item.size = st.st_size;
    item.modified = st.st_mtime;
    if (fMode == kIconMode)
        return;   // the cells show neither
    float top = kHeaderHeight + index * fRowHeight;
    Invalidate(YRect(Bounds().left, top, Bounds().right, top + fRowHeight - 1));
}

void FolderView::ForgetType(int32 index)
{
    Item& item = fItems[index];
    if (!item.kindRead && !item.iconRead && !item.largeIconRead)
        return;
    item.kindRead = item.iconRead = item.largeIconRead = false;
    item.icon.reset();
    item.largeIcon.reset();
    if (fMode == kIconMode) {
        Invalidate(CellFrame(index));
        return;
    }
    float top = kHeaderHeight + index * fRowHeight;
    Invalidate(YRect(Bounds().left, top, Bounds().right, top + fRowHeight - 1));
}

void FolderView::MessageReceived(YMessage* message)
{
    switch (message->what) {
        case Y_NODE_MONITOR: {
            int32 opcode = 0;
            int64 node = 0;
            // An entry given another type (a download typed once its
            // data came, a file typed by another program) or icon shows
            // its new kind and icon: the system's attributes ("VERDAN:TYPE",
            // the icons) are the ones that say.
            const char* attr = nullptr;
            if (message->FindInt32("opcode", &opcode) == Y_OK && opcode == Y_ATTR_CHANGED) {
                if (message->FindInt64("node", &node) == Y_OK && message->FindString("attr", &attr) == Y_OK
                    && strncmp(attr, "VERDAN:", 7) == 0) {
                    for (int32 i = 0; i < CountItems(); i++) {
                        if (fItems[i].node == static_cast<ino_t>(node))
                            ForgetType(i);
                    }
                }
                return;
            }
            if (message->FindInt32("opcode", &opcode) == Y_OK && opcode == Y_STAT_CHANGED) {
                if (message->FindInt64("node", &node) == Y_OK) {
                    std::string folderPath = FolderPath();
                    for (int32 i = 0; i < CountItems(); i++) {
                        if (fItems[i].node == static_cast<ino_t>(node))
                            ReadStat(i, folderPath);
                    }
                }
                return;
            }
            // The folder itself moved: its entry is stale.
            if (opcode == Y_ENTRY_MOVED && fFolderNode != 0 && message->FindInt64("node", &node) == Y_OK
                && static_cast<ino_t>(node) == fFolderNode) {
                FolderMoved(message);
                return;
            }
            if (opcode == Y_ENTRY_REMOVED && fFolderRemovedHook && fFolderNode != 0
                && message->FindInt64("node", &node) == Y_OK && static_cast<ino_t>(node) == fFolderNode) {
                fFolderRemovedHook();
                return;
            }
            if (opcode == Y_DEVICE_MOUNTED)
                return;
            int32 device = -1;
            if (opcode == Y_DEVICE_UNMOUNTED && (message->FindInt32("device", &device) != Y_OK
                    || device != static_cast<int32>(fEntriesDevice)))
                return;
            if (opcode == Y_DEVICE_UNMOUNTED && fFolderRemovedHook) {
                fFolderRemovedHook();
                return;
            }
            // A burst of changes (a copy, a removed folder) is read once:
            // the changes queued before the refresh are all in it.
            if (!fRefreshPosted && Looper() != nullptr) {
                fRefreshPosted = true;
                Looper()->PostMessage(kRefresh, this);
            }
            return;
        }
        case kRefresh:
            fRefreshPosted = false;
            Refresh();
            return;
        case Y_MOUSE_WHEEL_CHANGED: {
            // The view scrolls itself when no bar does it: a step of the
            // wheel is three rows (a row of cells in icon mode).
            if (ScrollBar(Y_VERTICAL) != nullptr) {
                YView::MessageReceived(message);
                return;
            }
            float dy = 0;
            message->FindFloat("yeb:wheel_delta_y", &dy);
            if (std::isfinite(dy) && dy != 0)
                ScrollWithin(Bounds().top + dy * (fMode == kIconMode ? kCellHeight : 3 * fRowHeight));
            return;
        }
        default:
            YView::MessageReceived(message);
    }
}

const std::string& FolderView::KindOf(int32 index)
{
    Item& item = fItems[index];
    if (!item.kindRead) {
        item.kindRead = true;
        YNode node(&item.ref);
        YNodeInfo info(&node);
        char type[Y_MIME_TYPE_LENGTH] = "";
        if (info.GetType(type) != Y_OK) {
            // An untyped entry is typed by the registrar, as it would be
            // when first opened; its type is read from the node opened
            // anew (on a volume without birth times the registrar may have
            // given the node its identity first, which the node opened
            // before does not know).
            YPath path(&item.ref);
            YNode typed;
            YNodeInfo typedInfo;
            if (path.InitCheck() != Y_OK || update_mime_info(path.Path(), false, true, false) != Y_OK
                || typed.SetTo(&item.ref) != Y_OK || typedInfo.SetTo(&typed) != Y_OK
                || typedInfo.GetType(type) != Y_OK)
                type[0] = '\0';
        }
        char description[Y_MIME_DESCRIPTION_LENGTH] = "";
        YMimeType mime(type);
        if (type[0] != '\0' && mime.InitCheck() == Y_OK && mime.GetShortDescription(description) == Y_OK
            && description[0] != '\0')
            item.kind = description;
        else if (type[0] != '\0')
            item.kind = type;
        else if (item.kind.empty())
            item.kind = "File";
    }
    return item.kind;
}

namespace {

// The entry's icon: its own, its type's or its supertype's; a folder
// without one has the folder type's.
std::shared_ptr<YBitmap> ReadIcon(const FolderView::Item& item, icon_size which)
{
    int32 side = which == Y_LARGE_ICON ? 32 : 16;
    std::vector<uint8> bits(size_t(side) * side);
    YNode node(&item.ref);
    YNodeInfo info(&node);
    status_t status = info.InitCheck() == Y_OK ? info.GetNavoraIcon(bits.data(), which) : info.InitCheck();
    if (status != Y_OK && item.folder)
        status = YMimeType(Y_DIRECTORY_MIME_TYPE).GetIcon(bits.data(), which);
    if (status != Y_OK)
        return nullptr;
    auto icon = std::make_shared<YBitmap>(YRect(0, 0, side - 1, side - 1), Y_CMAP8);
    for (int32 y = 0; y < side; y++)
        memcpy(icon->RowAt(y), bits.data() + size_t(y) * side, side);
    return icon;
}

// The icon of an entry that has none, 16 or 32 pixels square at `at`: a
// manila folder with its tab, or a page with its corner turned down.
void DrawDefaultIcon(YView* view, YPoint at, float size, bool folder)
{
    float u = size / 16;   // one pixel of the small icon
    auto px = [&](float x, float y) { return YPoint(at.x + x * u, at.y + y * u); };
    rgb_color outline = make_color(96, 72, 24);
    if (folder) {
        rgb_color body = make_color(230, 190, 80);
        YRect tab(px(1, 2).x, px(1, 2).y, px(7, 4).x - 1, px(7, 4).y);
        view->SetHighColor(make_color(210, 165, 60));
        view->FillRect(tab);
        view->SetHighColor(outline);
        view->StrokeRect(tab);
        YRect front(px(1, 4).x, px(1, 4).y, px(15, 14).x - 1, px(15, 14).y - 1);
        view->SetHighColor(body);
        view->FillRect(front);
        view->SetHighColor(make_color(248, 222, 140));
        view->StrokeLine(YPoint(front.left + 1, front.top + 1), YPoint(front.right - 1, front.top + 1));
        view->SetHighColor(outline);
        view->StrokeRect(front);
        return;
    }
    float fold = 4 * u;
    YRect page(px(3, 1).x, px(3, 1).y, px(13, 15).x - 1, px(13, 15).y - 1);
    YPoint corner[] = {YPoint(page.left, page.top), YPoint(page.right - fold, page.top),
        YPoint(page.right, page.top + fold), YPoint(page.right, page.bottom), YPoint(page.left, page.bottom)};
    YPolygon shape(corner, 5);
    view->SetHighColor(make_color(250, 250, 250));
    view->FillPolygon(&shape);
    view->SetHighColor(make_color(80, 80, 80));
    view->StrokePolygon(&shape);
    // The turned-down corner.
    YPoint flap[] = {YPoint(page.right - fold, page.top), YPoint(page.right - fold, page.top + fold),
        YPoint(page.right, page.top + fold)};
    YPolygon turned(flap, 3);
    view->SetHighColor(make_color(215, 215, 215));
    view->FillPolygon(&turned);
    view->SetHighColor(make_color(80, 80, 80));
    view->StrokePolygon(&turned);
    if (size >= 32) {
        // Lines of text on a large page.
        view->SetHighColor(make_color(170, 170, 170));
        for (float y = page.top + fold + 4; y < page.bottom - 3; y += 4)
            view->StrokeLine(YPoint(page.left + 4, y), YPoint(page.right - 4, y));
    }
}

}   // namespace

const YBitmap* FolderView::IconOf(int32 index)
{
    Item& item = fItems[index];
    if (!item.iconRead) {
        item.iconRead = true;
        item.icon = ReadIcon(item, Y_MINI_ICON);
    }
    return item.icon.get();
}

const YBitmap* FolderView::LargeIconOf(int32 index)
{
    Item& item = fItems[index];
    if (!item.largeIconRead) {
        item.largeIconRead = true;
        item.largeIcon = ReadIcon(item, Y_LARGE_ICON);
    }
    return item.largeIcon.get();
}

void FolderView::SetViewMode(ViewMode mode)
{
    if (mode == fMode)
        return;
    // Rows and cells lie at other heights: the entry shown first stays at
    // the top, and the one selected in sight stays in sight.
    YRect bounds = Bounds();
    int32 first = fMode == kIconMode ? static_cast<int32>(std::floor(bounds.top / kCellHeight)) * Columns()
                                     : static_cast<int32>(std::floor(bounds.top / fRowHeight));
    bool selectedShown = false;
    if (fSelected >= 0) {
        YRect item = fMode == kIconMode ? CellFrame(fSelected)
                                        : YRect(bounds.left, kHeaderHeight + fSelected * fRowHeight, bounds.right,
                                              kHeaderHeight + (fSelected + 1) * fRowHeight - 1);
        selectedShown = item.Intersects(bounds);
    }
    fMode = mode;
    first = std::clamp(first, 0, std::max(0, CountItems() - 1));
    ScrollWithin(fMode == kIconMode ? float(first / Columns()) * kCellHeight : first * fRowHeight);
    if (selectedShown)
        ShowItem(fSelected);
    Invalidate();
}

float FolderView::ContentHeight() const
{
    if (fMode == kIconMode) {
        int32 columns = Columns();
        return float((CountItems() + columns - 1) / columns) * kCellHeight;
    }
    return kHeaderHeight + CountItems() * fRowHeight;
}

void FolderView::ScrollWithin(float top)
{
    float most = std::max(0.0f, ContentHeight() - (Bounds().Height() + 1));
    top = std::clamp(std::floor(top), 0.0f, most);
    if (top != Bounds().top)
        ScrollTo(YPoint(0, top));
}

void FolderView::ShowItem(int32 index)
{
    if (index < 0 || index >= CountItems())
        return;
    YRect bounds = Bounds();
    // In the list the titles stay over the top of the rows.
    float top = fMode == kIconMode ? CellFrame(index).top : kHeaderHeight + index * fRowHeight;
    float bottom = fMode == kIconMode ? CellFrame(index).bottom : top + fRowHeight - 1;
    float shownTop = bounds.top + (fMode == kIconMode ? 0 : kHeaderHeight);
    if (top < shownTop)
        ScrollWithin(bounds.top - (shownTop - top));
    else if (bottom > bounds.bottom)
        ScrollWithin(bounds.top + (bottom - bounds.bottom));
}

void FolderView::FrameResized(float width, float height)
{
    (void)width;
    (void)height;
    ScrollWithin(Bounds().top);
}

int32 FolderView::Columns() const
{
    return std::max(1, static_cast<int32>(std::floor((Bounds().Width() + 1) / kCellWidth)));
}

YRect FolderView::CellFrame(int32 index) const
{
    int32 columns = Columns();
    float left = (index % columns) * kCellWidth;
    float top = (index / columns) * kCellHeight;
    return YRect(left, top, left + kCellWidth - 1, top + kCellHeight - 1);
}

// The entry under a point of the view, or -1.
int32 FolderView::IndexAt(YPoint where) const
{
    if (fMode == kIconMode) {
        if (where.x < 0 || where.y < 0)
            return -1;
        int32 column = static_cast<int32>(std::floor(where.x / kCellWidth));
        int32 row = static_cast<int32>(std::floor(where.y / kCellHeight));
        int32 index = row * Columns() + column;
        return column < Columns() && index < CountItems() ? index : -1;
    }
    int32 index = static_cast<int32>(std::floor((where.y - kHeaderHeight) / fRowHeight));
    // The titles cover the rows scrolled under them.
    return where.y < std::max(kHeaderHeight, Bounds().top + kHeaderHeight) || index >= CountItems() ? -1 : index;
}

void FolderView::DrawIcons(YRect updateRect)
{
    font_height fh;
    GetFontHeight(&fh);
    for (int32 i = 0; i < CountItems(); i++) {
        YRect cell = CellFrame(i);
        if (!cell.Intersects(updateRect))
            continue;
        const Item& item = fItems[i];
        YPoint iconAt(cell.left + std::floor((kCellWidth - 32) / 2), cell.top + 4);
        KindOf(i);   // types the entry, so its type's icon is found
        if (const YBitmap* icon = LargeIconOf(i)) {
            SetDrawingMode(Y_OP_OVER);
            DrawBitmap(icon, iconAt);
            SetDrawingMode(Y_OP_COPY);
        } else {
            DrawDefaultIcon(this, iconAt, 32, item.folder);
        }
        // The name, shortened to the cell, under the icon.
        YFont font;
        GetFont(&font);
        std::string name = IconLabel(font, item.name);
        float width = StringWidth(name.c_str());
        float left = cell.left + std::floor((kCellWidth - width) / 2);
        float baseline = iconAt.y + 32 + 4 + std::ceil(fh.ascent);
        rgb_color background = fChosen[i] ? make_color(180, 200, 235) : make_color(255, 255, 255);
        SetHighColor(background);
        FillRect(YRect(left - 2, baseline - std::ceil(fh.ascent) - 1, left + width + 1,
            baseline + std::ceil(fh.descent) + 1));
        SetLowColor(background);
        SetHighColor(make_color(0, 0, 0));
        DrawString(name.c_str(), YPoint(left, baseline));
    }
}

status_t FolderView::SetFolder(const entry_ref& folder)
{
    fFolder = folder;
    status_t status = Load();
    Watch(Window() != nullptr);
    return status;
}

void FolderView::AttachedToWindow()
{
    font_height height;
    GetFontHeight(&height);
    fRowHeight = std::ceil(height.ascent + height.descent + height.leading) + 4;
    Watch(true);
}

void FolderView::DetachedFromWindow()
{
    Watch(false);
    YView::DetachedFromWindow();
}

void FolderView::Select(int32 index)
{
    if (index < -1 || index >= CountItems())
        return;
    if (index == fSelected && SelectedItems().size() == (index >= 0 ? 1u : 0u))
        return;
    std::fill(fChosen.begin(), fChosen.end(), 0);
    if (index >= 0)
        fChosen[index] = 1;
    fSelected = fAnchor = index;
    ShowItem(index);
    Invalidate();
    Changed();
}

void FolderView::SelectRange(int32 from, int32 to)
{
    if (from < 0)
        from = to;
    std::fill(fChosen.begin(), fChosen.end(), 0);
    for (int32 i = std::min(from, to); i <= std::max(from, to); i++)
        fChosen[i] = 1;
    fAnchor = from;
    fSelected = to;
    ShowItem(to);
    Invalidate();
    Changed();
}

void FolderView::Toggle(int32 index)
{
    fChosen[index] = !fChosen[index];
    fSelected = fAnchor = fChosen[index] ? index : -1;
    if (fSelected < 0) {
        std::vector<int32> left = SelectedItems();
        if (!left.empty())
            fSelected = fAnchor = left.back();
    }
    Invalidate();
    Changed();
}

std::vector<int32> FolderView::SelectedItems() const
{
    std::vector<int32> selected;
    for (int32 i = 0; i < CountItems(); i++) {
        if (fChosen[i])
            selected.push_back(i);
    }
    return selected;
}

void FolderView::Changed()
{
    if (fSelectionHook)
        fSelectionHook();
}

void FolderView::Draw(YRect updateRect)
{
    FollowShownEntries();
    if (fMode == kIconMode) {
        DrawIcons(updateRect);
        return;
    }
    YRect bounds = Bounds();
    font_height fh;
    GetFontHeight(&fh);
    float columns[] = {22, bounds.Width() * 0.42f, bounds.Width() * 0.58f, bounds.Width() * 0.8f};
    YFont font;
    GetFont(&font);
    // Only the rows in the update rectangle.
    int32 first = std::max(0, static_cast<int32>(std::floor((updateRect.top - kHeaderHeight) / fRowHeight)));
    int32 last = std::min(CountItems() - 1,
        static_cast<int32>(std::floor((updateRect.bottom - kHeaderHeight) / fRowHeight)));
    for (int32 i = first; i <= last; i++) {
        const Item& item = fItems[i];
        float top = kHeaderHeight + i * fRowHeight;
        YRect row(bounds.left, top, bounds.right, top + fRowHeight - 1);
        rgb_color background = fChosen[i] ? make_color(180, 200, 235) : make_color(255, 255, 255);
        SetHighColor(background);
        FillRect(row);
        SetLowColor(background);
        // The entry's mini icon (once the entry is typed).
        const std::string& kind = KindOf(i);
        YPoint iconAt(3, top + std::floor((fRowHeight - 16) / 2));
        if (const YBitmap* icon = IconOf(i)) {
            SetDrawingMode(Y_OP_OVER);
            DrawBitmap(icon, iconAt);
            SetDrawingMode(Y_OP_COPY);
        } else {
            DrawDefaultIcon(this, iconAt, 16, item.folder);
        }
        SetHighColor(make_color(0, 0, 0));
        float baseline = top + 2 + std::ceil(fh.ascent);
        // Each text shortened to its column, so that none runs into the next.
        std::string texts[] = {item.name, SizeText(item), ModifiedText(item.modified), kind};
        for (int c = 0; c < 4; c++) {
            float end = c < 3 ? columns[c + 1] - kColumnGap : bounds.right;
            font.TruncateString(&texts[c], c == 0 ? Y_TRUNCATE_MIDDLE : Y_TRUNCATE_END,
                std::max(0.0f, end - columns[c]));
            DrawString(texts[c].c_str(), YPoint(columns[c], baseline));
        }
    }
    // The column titles, over the top of the rows scrolled under them.
    float head = bounds.top;
    SetHighColor(make_color(225, 225, 225));
    FillRect(YRect(bounds.left, head, bounds.right, head + kHeaderHeight - 1));
    SetHighColor(make_color(150, 150, 150));
    StrokeLine(YPoint(bounds.left, head + kHeaderHeight - 1), YPoint(bounds.right, head + kHeaderHeight - 1));
    SetHighColor(make_color(0, 0, 0));
    SetLowColor(make_color(225, 225, 225));
    const char* titles[] = {"Name", "Size", "Modified", "Kind"};
    for (int i = 0; i < 4; i++)
        DrawString(titles[i], YPoint(columns[i], head + kHeaderHeight - 5));
}

void FolderView::MouseDown(YPoint where)
{
    MakeFocus(true);
    int32 index = IndexAt(where);
    int32 clicks = 1;
    int32 held = 0;
    if (Window() != nullptr && Window()->CurrentMessage() != nullptr) {
        Window()->CurrentMessage()->FindInt32("clicks", &clicks);
        Window()->CurrentMessage()->FindInt32("modifiers", &held);
    }
    // The first click of a double click on one of several selected entries
    // chose it alone when released: the second chooses them all again.
    const int32 chosenAlone = fChosenAloneOnRelease;
    fChosenAloneOnRelease = -1;
    if (clicks == 2 && index >= 0 && index == chosenAlone && fChosenBeforeRelease.size() == fChosen.size()
        && !(held & (Y_SHIFT_KEY | Y_COMMAND_KEY))) {
        fChosen = fChosenBeforeRelease;
        fSelected = index;
        Invalidate();
        Changed();
    }
    if (fMultiple && index >= 0 && (held & Y_SHIFT_KEY)) {
        SelectRange(fAnchor, index);
        return;
    }
    if (fMultiple && index >= 0 && (held & Y_COMMAND_KEY)) {
        Toggle(index);
        return;
    }
    // A double click on one of several selected entries opens them all.
    // The server counts on while the clicks come quickly: only the second
    // opens, a third (and more) of the same burst is a single click.
    const bool doubleClick = clicks == 2;
    fSelectOnRelease = -1;
    if (!doubleClick && IsSelected(index) && SelectedItems().size() > 1)
        fSelectOnRelease = index;
    else if (!(doubleClick && IsSelected(index)))
        Select(index);
    if (doubleClick && index >= 0) {
        OpenSelection();
        return;
    }
    if (index >= 0) {
        fMayDrag = true;
        fPressedAt = where;
        SetMouseEventMask(Y_POINTER_EVENTS);
    }
}

void FolderView::MouseMoved(YPoint where, uint32 transit, const YMessage* dragMessage)
{
    (void)transit;
    (void)dragMessage;
    if (!fMayDrag)
        return;
    int32 buttons = 0;
    if (Window() != nullptr && Window()->CurrentMessage() != nullptr)
        Window()->CurrentMessage()->FindInt32("buttons", &buttons);
    if (buttons == 0) {
        fMayDrag = false;
        return;
    }
    if (std::fabs(where.x - fPressedAt.x) + std::fabs(where.y - fPressedAt.y) < kDragDistance)
        return;
    fMayDrag = false;
    fSelectOnRelease = -1;
    std::vector<int32> selected = SelectedItems();
    if (selected.empty())
        return;
    // The selected entries, as every drop target of the system takes them.
    YMessage drag(Y_SIMPLE_DATA);
    for (int32 index : selected)
        drag.AddRef("refs", &fItems[index].ref);
    int32 pressed = IndexAt(fPressedAt);
    YPoint offset;
    YBitmap* image = DragImage(IsSelected(pressed) ? pressed : selected.front(), &offset);
    if (image != nullptr)
        DragMessage(&drag, image, offset);
    else
        DragMessage(&drag, YRect(fPressedAt.x - 8, fPressedAt.y - 8, fPressedAt.x + 8, fPressedAt.y + 8));
}

// What the pointer carries in a drag: the entry's icon and name as the
// view shows them selected; `offset` is where the pointer holds it.
YBitmap* FolderView::DragImage(int32 index, YPoint* offset)
{
    const Item& item = fItems[index];
    float size = fMode == kIconMode ? 32 : 16;
    font_height fh;
    GetFontHeight(&fh);
    float width = std::ceil(size + 4 + StringWidth(item.name.c_str()) + 4);
    float height = std::max(size, std::ceil(fh.ascent + fh.descent)) + 1;
    auto* image = new YBitmap(YRect(0, 0, width - 1, height - 1), Y_RGB32, true);
    if (image->InitCheck() != Y_OK) {
        delete image;
        return nullptr;
    }
    auto* view = new YView(image->Bounds(), "drag", 0, Y_WILL_DRAW);
    image->AddChild(view);
    image->Lock();
    rgb_color background = make_color(180, 200, 235);
    view->SetHighColor(background);
    view->FillRect(image->Bounds());
    YPoint iconAt(0, std::floor((height - size) / 2));
    if (const YBitmap* icon = fMode == kIconMode ? LargeIconOf(index) : IconOf(index)) {
        view->SetDrawingMode(Y_OP_OVER);
        view->DrawBitmap(icon, iconAt);
        view->SetDrawingMode(Y_OP_COPY);
    } else {
        DrawDefaultIcon(view, iconAt, size, item.folder);
    }
    view->SetHighColor(make_color(0, 0, 0));
    view->SetLowColor(background);
    view->DrawString(item.name.c_str(),
        YPoint(size + 4, std::floor((height - std::ceil(fh.ascent + fh.descent)) / 2) + std::ceil(fh.ascent)));
    view->Sync();
    image->Unlock();
    // Held where it was pressed on the icon, or by its middle.
    YRect iconFrame = fMode == kIconMode ? CellFrame(index) : YRect(3, kHeaderHeight + index * fRowHeight, 3 + size,
        kHeaderHeight + (index + 1) * fRowHeight - 1);
    YPoint origin(fMode == kIconMode ? iconFrame.left + std::floor((kCellWidth - 32) / 2) : iconFrame.left,
        fMode == kIconMode ? iconFrame.top + 4 : iconFrame.top);
    *offset = YPoint(std::clamp(fPressedAt.x - origin.x, 0.0f, width - 1), std::clamp(fPressedAt.y - origin.y, 0.0f,
        height - 1));
    return image;
}

void FolderView::MouseUp(YPoint where)
{
    (void)where;
    fMayDrag = false;
    if (fSelectOnRelease >= 0 && fSelectOnRelease < CountItems()) {
        fChosenBeforeRelease = fChosen;
        fChosenAloneOnRelease = fSelectOnRelease;
        Select(fSelectOnRelease);
    }
    fSelectOnRelease = -1;
}

void FolderView::KeyDown(const char* bytes, int32 numBytes)
{
    if (numBytes < 1)
        return;
    uint8 c = static_cast<uint8>(bytes[0]);
    if (c == Y_ENTER) {
        OpenSelection();
        return;
    }
    bool sideways = fMode == kIconMode && (c == Y_LEFT_ARROW || c == Y_RIGHT_ARROW);
    bool paging = c == Y_HOME || c == Y_END || c == Y_PAGE_UP || c == Y_PAGE_DOWN;
    if (c == Y_DOWN_ARROW || c == Y_UP_ARROW || sideways || paging) {
        if (CountItems() == 0)
            return;
        // In icon mode up and down go a row of cells at a time; Page Up and
        // Page Down the rows the view shows less one, Home and End to the
        // first and the last entry.
        int32 row = fMode == kIconMode ? Columns() : 1;
        int32 step = sideways ? 1 : row;
        if (c == Y_PAGE_UP || c == Y_PAGE_DOWN) {
            float shown = fMode == kIconMode ? Bounds().Height() + 1 : Bounds().Height() + 1 - kHeaderHeight;
            float rowHeight = fMode == kIconMode ? kCellHeight : fRowHeight;
            step = row * std::max(1, static_cast<int32>(std::floor(shown / rowHeight)) - 1);
        }
        if (c == Y_UP_ARROW || c == Y_LEFT_ARROW || c == Y_PAGE_UP || c == Y_HOME)
            step = -step;
        int32 next = std::clamp(fSelected < 0 ? 0 : fSelected + step, 0, CountItems() - 1);
        if (c == Y_HOME || c == Y_END)
            next = c == Y_HOME ? 0 : CountItems() - 1;
        int32 held = 0;
        if (Window() != nullptr && Window()->CurrentMessage() != nullptr
            && Window()->CurrentMessage()->FindInt32("modifiers", &held) != Y_OK)
            held = static_cast<int32>(modifiers());
        if (fMultiple && (held & Y_SHIFT_KEY))
            SelectRange(fAnchor, next);
        else
            Select(next);
        return;
    }
    if (c < 0x20 || c == 0x7f) {
        YView::KeyDown(bytes, numBytes);
        return;
    }
    // Typing selects by name; a pause starts a new name.
    bigtime_t now = system_time();
    if (now - fLastTyped > 1000000)
        fTyped.clear();
    fLastTyped = now;
    fTyped.append(bytes, numBytes);
    for (int32 i = 0; i < CountItems(); i++) {
        if (strncasecmp(fItems[i].name.c_str(), fTyped.c_str(), fTyped.size()) == 0) {
            Select(i);
            return;
        }
    }
}

void FolderView::OpenSelection()
{
    if (fSelected < 0 || Window() == nullptr)
        return;
    YMessage open(fOpenWhat);
    for (int32 index : SelectedItems())
        open.AddRef("refs", &fItems[index].ref);
    Window()->PostMessage(&open);
}
