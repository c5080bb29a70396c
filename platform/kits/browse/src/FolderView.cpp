#include "FolderView.h"

#include "Bitmap.h"
#include "Directory.h"
#include "InterfaceDefs.h"
#include "NodeInfo.h"
#include "Window.h"
#include "YMessage.h"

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

std::string DateText(time_t when)
{
    struct tm parts;
    gmtime_r(&when, &parts);
    char text[32];
    strftime(text, sizeof(text), "%Y-%m-%d %H:%M", &parts);
    return text;
}

}   // namespace

FolderView::FolderView(YRect frame, const entry_ref& folder, uint32 openWhat)
    : YView(frame, "entries", Y_FOLLOW_ALL_SIDES, Y_WILL_DRAW | Y_NAVIGABLE), fFolder(folder), fOpenWhat(openWhat)
{
    SetViewColor(make_color(255, 255, 255));
    Load();
}

status_t FolderView::Load()
{
    fItems.clear();
    fChosen.clear();
    fSelected = -1;
    fAnchor = -1;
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
        Item item;
        item.name = entry->d_name;
        item.ref = entry_ref(node.device, node.node, entry->d_name);
        struct stat st;
        if (fstatat(fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        item.folder = S_ISDIR(st.st_mode);
        item.size = st.st_size;
        item.modified = st.st_mtime;
        if (item.folder)
            item.kind = "Folder";
        else if (S_ISLNK(st.st_mode))
            item.kind = "Link";
        if (fFilter && !fFilter(item))
            continue;
        fItems.push_back(std::move(item));
    }
    closedir(handle);
    std::sort(fItems.begin(), fItems.end(), [](const Item& a, const Item& b) {
        if (a.folder != b.folder)
            return a.folder;
        int order = strcasecmp(a.name.c_str(), b.name.c_str());
        return order != 0 ? order < 0 : a.name < b.name;
    });
    fChosen.assign(fItems.size(), 0);
    Invalidate();
    Changed();
    return Y_OK;
}

const std::string& FolderView::KindOf(int32 index)
{
    Item& item = fItems[index];
    if (item.kind.empty()) {
        YNode node(&item.ref);
        YNodeInfo info(&node);
        char type[Y_MIME_TYPE_LENGTH];
        item.kind = info.GetType(type) == Y_OK ? type : "File";
    }
    return item.kind;
}

const YBitmap* FolderView::IconOf(int32 index)
{
    Item& item = fItems[index];
    if (!item.iconRead) {
        item.iconRead = true;
        YNode node(&item.ref);
        YNodeInfo info(&node);
        uint8 bits[16 * 16];
        if (info.InitCheck() == Y_OK && info.GetNavoraIcon(bits, Y_MINI_ICON) == Y_OK) {
            item.icon = std::make_shared<YBitmap>(YRect(0, 0, 15, 15), Y_CMAP8);
            for (int32 y = 0; y < 16; y++)
                memcpy(item.icon->RowAt(y), bits + y * 16, 16);
        }
    }
    return item.icon.get();
}

const YBitmap* FolderView::LargeIconOf(int32 index)
{
    Item& item = fItems[index];
    if (!item.largeIconRead) {
        item.largeIconRead = true;
        YNode node(&item.ref);
        YNodeInfo info(&node);
        uint8 bits[32 * 32];
        if (info.InitCheck() == Y_OK && info.GetNavoraIcon(bits, Y_LARGE_ICON) == Y_OK) {
            item.largeIcon = std::make_shared<YBitmap>(YRect(0, 0, 31, 31), Y_CMAP8);
            for (int32 y = 0; y < 32; y++)
                memcpy(item.largeIcon->RowAt(y), bits + y * 32, 32);
        }
    }
    return item.largeIcon.get();
}

void FolderView::SetViewMode(ViewMode mode)
{
    if (mode == fMode)
        return;
    fMode = mode;
    Invalidate();
}

int32 FolderView::Columns() const
{
    return std::max(1, static_cast<int32>(std::floor((Bounds().Width() + 1) / kCellWidth)));
}

YRect FolderView::CellFrame(int32 index) const
{
    int32 columns = Columns();
    float left = Bounds().left + (index % columns) * kCellWidth;
    float top = Bounds().top + (index / columns) * kCellHeight;
    return YRect(left, top, left + kCellWidth - 1, top + kCellHeight - 1);
}

// The entry under a point of the view, or -1.
int32 FolderView::IndexAt(YPoint where) const
{
    if (fMode == kIconMode) {
        if (where.x < Bounds().left || where.y < Bounds().top)
            return -1;
        int32 column = static_cast<int32>(std::floor((where.x - Bounds().left) / kCellWidth));
        int32 row = static_cast<int32>(std::floor((where.y - Bounds().top) / kCellHeight));
        int32 index = row * Columns() + column;
        return column < Columns() && index < CountItems() ? index : -1;
    }
    int32 index = static_cast<int32>(std::floor((where.y - kHeaderHeight) / fRowHeight));
    return where.y < kHeaderHeight || index >= CountItems() ? -1 : index;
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
        if (const YBitmap* icon = LargeIconOf(i)) {
            SetDrawingMode(Y_OP_OVER);
            DrawBitmap(icon, iconAt);
            SetDrawingMode(Y_OP_COPY);
        } else {
            // The default: a folder or a page.
            YRect sign(iconAt.x + 4, iconAt.y + 2, iconAt.x + 27, iconAt.y + 29);
            SetHighColor(item.folder ? make_color(230, 190, 80) : make_color(250, 250, 250));
            FillRect(sign);
            SetHighColor(make_color(90, 90, 90));
            StrokeRect(sign);
        }
        // The name, shortened to the cell, under the icon.
        std::string name = item.name;
        while (name.size() > 1 && StringWidth(name.c_str()) > kCellWidth - 6)
            name.erase(name.size() - 2, 1);
        if (name != item.name && name.size() > 1)
            name.back() = '.';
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
    return Load();
}

void FolderView::AttachedToWindow()
{
    font_height height;
    GetFontHeight(&height);
    fRowHeight = std::ceil(height.ascent + height.descent + height.leading) + 4;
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
    if (fMode == kIconMode) {
        DrawIcons(updateRect);
        return;
    }
    YRect bounds = Bounds();
    font_height fh;
    GetFontHeight(&fh);
    float columns[] = {22, bounds.Width() * 0.42f, bounds.Width() * 0.58f, bounds.Width() * 0.8f};
    // The column titles.
    SetHighColor(make_color(225, 225, 225));
    FillRect(YRect(bounds.left, 0, bounds.right, kHeaderHeight - 1));
    SetHighColor(make_color(150, 150, 150));
    StrokeLine(YPoint(bounds.left, kHeaderHeight - 1), YPoint(bounds.right, kHeaderHeight - 1));
    SetHighColor(make_color(0, 0, 0));
    SetLowColor(make_color(225, 225, 225));
    const char* titles[] = {"Name", "Size", "Modified", "Kind"};
    for (int i = 0; i < 4; i++)
        DrawString(titles[i], YPoint(columns[i], kHeaderHeight - 5));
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
        // The entry's mini icon, or a small sign for its kind.
        if (const YBitmap* icon = IconOf(i)) {
            SetDrawingMode(Y_OP_OVER);
            DrawBitmap(icon, YPoint(3, top + std::floor((fRowHeight - 16) / 2)));
            SetDrawingMode(Y_OP_COPY);
        } else {
            YRect sign(6, top + 3, 15, top + fRowHeight - 4);
            SetHighColor(item.folder ? make_color(230, 190, 80) : make_color(250, 250, 250));
            FillRect(sign);
            SetHighColor(make_color(90, 90, 90));
            StrokeRect(sign);
        }
        SetHighColor(make_color(0, 0, 0));
        float baseline = top + 2 + std::ceil(fh.ascent);
        DrawString(item.name.c_str(), YPoint(columns[0], baseline));
        DrawString(SizeText(item).c_str(), YPoint(columns[1], baseline));
        DrawString(DateText(item.modified).c_str(), YPoint(columns[2], baseline));
        DrawString(KindOf(i).c_str(), YPoint(columns[3], baseline));
    }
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
    if (fMultiple && index >= 0 && (held & Y_SHIFT_KEY)) {
        SelectRange(fAnchor, index);
        return;
    }
    if (fMultiple && index >= 0 && (held & Y_COMMAND_KEY)) {
        Toggle(index);
        return;
    }
    // A double click on one of several selected entries opens them all.
    if (!(clicks >= 2 && IsSelected(index)))
        Select(index);
    if (clicks >= 2 && index >= 0)
        OpenSelection();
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
    if (c == Y_DOWN_ARROW || c == Y_UP_ARROW || sideways) {
        if (CountItems() == 0)
            return;
        // In icon mode up and down go a row of cells at a time.
        int32 step = fMode == kIconMode && !sideways ? Columns() : 1;
        if (c == Y_UP_ARROW || c == Y_LEFT_ARROW)
            step = -step;
        int32 next = std::clamp(fSelected < 0 ? 0 : fSelected + step, 0, CountItems() - 1);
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
