/*
 * Turns one disk device into text rows, heights and drawing for the list. Rows builds the table of
 * strings from the device's sessions and partitions, and both DrawItem and ReportedText read that
 * table, so the report and the screen agree. Heights are multiples of fRowHeight, which stays 0
 * until the first Update; SetCollapsed relies on it. SetCollapsed changes only this item, so its
 * caller must tell the list about the new height.
 */
#include "TListItem.h"

#include "PartwrightDefs.h"
#include "PartwrightModel.h"

#include "Bitmap.h"
#include "Font.h"
#include "Polygon.h"
#include "View.h"

#include <DriveSetup.h>
#include <FsInfo.h>
#include <ground/FileCalls.h>

#include <cstring>

using namespace partwright;

namespace {

// These index Row::columns, and the first six kColumns as well, so both orders must match. kSize
// has no entry in kColumns because it is drawn from the right edge.
enum ColumnIndex { kDevice, kMap, kType, kFs, kVolume, kMount, kSize };

const Column kColumns[] = {kDeviceColumn, kMapColumn, kTypeColumn, kFsColumn, kVolumeColumn, kMountColumn};

const char* SessionText(const Session* session)
{
    switch (session->State()) {
    case 0:
        return "unknown";
    case Session::UNREADABLE:
        return "unreadable";
    case Session::READABLE:
        return session->PartitionMapName();
    case Session::AUDIO:
        return "none";
    default:
        return "";
    }
}


// The device's icon of that size as an 8-bit colour-mapped bitmap; null
// when the device has none.
std::unique_ptr<YBitmap> DeviceIcon(const char* devicePath, int32 size)
{
    // Bounds are inclusive, so size 32 gives 0 to 31. The icon is written straight into the
    // bitmap's memory, so its size and colour space must be those get_device_icon delivers.
    auto icon = std::make_unique<YBitmap>(YRect(0, 0, float(size - 1), float(size - 1)), Y_CMAP8);
    if (get_device_icon(devicePath, icon->Bits(), size) != Y_OK)
        icon.reset();
    return icon;
}

}   // namespace

bool HasFileSystem(const char* fsKey)
{
    return fsKey[0] != '\0' && strcmp(fsKey, "n/a") != 0 && strcmp(fsKey, "unknown") != 0;
}

void DrawTruncated(YView* view, const char* text, float width)
{
    YFont font;
    view->GetFont(&font);
    // TruncateString changes the string in place, hence the copy. If nothing fits, nothing is
    // drawn.
    std::string cut = text;
    font.TruncateString(&cut, Y_TRUNCATE_END, width);
    if (!cut.empty())
        view->DrawString(cut.c_str());
}

TListItem::TListItem(const char* devicePath)
    : YListItem(0, true)
{
    // Local to the constructor, so each device starts its numbering from 0.
    int32 nextID = 0;
    fDevice = std::make_unique<Device>(devicePath, &nextID);
    fLargeIcon = DeviceIcon(devicePath, 32);
    fSmallIcon = DeviceIcon(devicePath, 16);
}

// Defined here because the header only declares YBitmap, and deleting the icons needs the full
// type.
TListItem::~TListItem() = default;

// A null session or partition gives null. Otherwise the record is the device's own, not a copy,
// and must not be used after the item is gone.
PartitionRecord* TListItem::RecordAt(int32 session, int32 partition) const
{
    Session* s = SessionAt(session);
    Partition* p = s != nullptr ? s->PartitionAt(partition) : nullptr;
    return p != nullptr ? &p->Record() : nullptr;
}

int32 TListItem::CountPartitions() const
{
    int32 count = 0;
    for (int32 s = 0; s < CountSessions(); s++)
        count += fDevice->SessionAt(s)->CountPartitions();
    return count;
}

// Compares whether a medium is present now with whether one was when the item was built; it says
// nothing about which medium. A device that will not open counts as empty, so that is a change
// only if it had sessions.
bool TListItem::MediaChanged() const
{
    int fd = sys_open(DevicePath(), O_RDONLY);
    if (fd < 0)
        return HasSessions();
    device_geometry geometry {};
    status_t status = sys_ioctl(fd, DISK_GET_GEOMETRY, &geometry, sizeof(geometry));
    sys_close(fd);
    // The disk driver answers an empty drive with the unreadable-medium
    // error too, so only a geometry means a medium (as Device counts it).
    bool medium = status == Y_OK;
    return medium != HasSessions();
}

void TListItem::SetCollapsed(bool collapsed)
{
    if (collapsed == fCollapsed)
        return;
    fCollapsed = collapsed;
    if (!fCollapsed && HasSessions()) {
        // Three partitions at a row height of 18 give 54. Without partitions the height stays as
        // it was.
        int32 n = CountPartitions();
        if (n != 0)
            SetHeight(fRowHeight * float(n));
        return;
    }
    SetHeight(fRowHeight);
}

void TListItem::Update(YView* owner, const YFont* font)
{
    // Must come first: it sets the height from the font, which the row height is taken from.
    YListItem::Update(owner, font);
    // Every row is the content's width, whatever the list's: the kit's list
    // takes its rows' width for the horizontal scroll bar's range (and
    // counts a width one short of the pixels covered), which would
    // otherwise leave nothing to scroll to.
    SetWidth(kContentWidth + 1);
    // Taken once, at least 18, and then kept; later calls multiply this value and not the current
    // height, which may already cover several rows.
    if (fRowHeight == 0)
        fRowHeight = Height() < 18 ? 18 : Height();
    if (!fCollapsed && HasSessions()) {
        // Sessions without any partitions still get height, one row for each session.
        int32 n = CountPartitions();
        if (n == 0)
            n = CountSessions();
        if (n != 0)
            SetHeight(fRowHeight * float(n));
    } else {
        SetHeight(fRowHeight);
    }
}

// What each drawn row holds, in the column order of the headings.
void TListItem::Rows(std::vector<Row>* rows) const
{
    // Row 0 always exists, so the device path and "no media" have a place even when nothing else
    // is found.
    rows->assign(1, Row());
    std::string path = DevicePath();
    // Shows "/dev/disk/floppy/raw" as "/dev/disk/floppy".
    size_t raw = path.find("/raw");
    if (raw != std::string::npos)
        path.resize(raw);
    (*rows)[0].columns[kDevice] = path;
    if (!HasSessions()) {
        (*rows)[0].columns[kMap] = "no media";
        return;
    }
    // Blocks of every session: past 2 TiB of 512-byte blocks it needs 64 bits.
    uint64 total = 0;
    std::string fsSummary, volumeSummary, mountSummary;
    // The row being written. Expanded, it runs on across sessions: with two partitions and then
    // one, the first map name goes to row 0 and the second to row 2. Collapsed, it returns to 0
    // after each session, so everything meets in one row.
    size_t r = 0;
    const int32 sessions = CountSessions();
    for (int32 s = 0; s < sessions; s++) {
        Session* session = fDevice->SessionAt(s);
        // The map name is written before any partition has made the row, so the row must be
        // created here.
        if (rows->size() <= r)
            rows->resize(r + 1);
        // The first session writes "multisession" and later ones leave it standing; a lone session
        // shows its own map style.
        if (fCollapsed && sessions >= 2)
            (*rows)[r].columns[kMap] = s == 0 ? "multisession" : (*rows)[r].columns[kMap];
        else
            (*rows)[r].columns[kMap] = SessionText(session);
        if (fCollapsed)
            total += uint64(session->Blocks());
        for (int32 p = 0; p < session->CountPartitions(); p++) {
            const PartitionRecord& record = session->PartitionAt(p)->Record();
            if (fCollapsed) {
                if (HasFileSystem(record.fs_key))
                    AppendSummary(&fsSummary, record.fs_name);
                if (record.volume_name[0] != '\0')
                    AppendSummary(&volumeSummary, record.volume_name);
                if (record.mount_path[0] != '\0')
                    AppendSummary(&mountSummary, record.mount_path);
            } else {
                if (rows->size() <= r)
                    rows->resize(r + 1);
                Row& row = (*rows)[r];
                row.columns[kType] = record.type_label;
                row.columns[kFs] = record.fs_name;
                row.columns[kVolume] = record.volume_name;
                row.columns[kMount] = record.mount_path;
                row.columns[kSize] = SizeText(record.block_count, record.block_size);
            }
            r++;
        }
        if (fCollapsed)
            r = 0;
    }
    if (fCollapsed) {
        rows->resize(1);
        Row& row = (*rows)[0];
        // The collapsed size comes from the sessions' blocks, not from adding up the partitions.
        row.columns[kSize] = SizeText(total, fDevice->BlockSize());
        row.columns[kFs] = fsSummary;
        row.columns[kVolume] = volumeSummary;
        row.columns[kMount] = mountSummary;
    }
}

std::string TListItem::ReportedText() const
{
    std::vector<Row> rows;
    Rows(&rows);
    std::string text;
    for (size_t r = 0; r < rows.size(); r++) {
        if (r > 0)
            text += "\n";
        // Empty columns keep their tab, so each line has exactly six and a column can be found by
        // position.
        for (int c = 0; c < 7; c++)
            text += (c > 0 ? "\t" : "") + rows[r].columns[c];
    }
    return text;
}

void TListItem::DrawItem(YView* owner, YRect frame, bool)
{
    // The columns lie at fixed places of the list's content, which scrolls
    // sideways under the headings; the frame the list gives spans only its
    // visible part.
    const float left = 0;
    // The background is painted across the full row first, because the drawing mode set below
    // leaves it showing around the glyphs.
    owner->SetHighColor(IsSelected() ? make_color(180, 180, 180) : make_color(255, 255, 255));
    owner->FillRect(YRect(left, frame.top, left + kRowRight, frame.bottom));
    owner->SetHighColor(IsEnabled() ? make_color(0, 0, 0) : make_color(128, 128, 128));
    owner->SetDrawingMode(Y_OP_OVER);

    std::vector<Row> rows;
    Rows(&rows);
    // Rows of an expanded item without partitions still draw their
    // session's map style on its own row.
    for (size_t r = 0; r < rows.size(); r++) {
        // Two pixels above the row's lower edge: at a row height of 18 the first baseline is at
        // top + 16, the second at top + 34.
        const float baseline = frame.top + float(r + 1) * fRowHeight - 2;
        for (int c = 0; c < 6; c++) {
            if (rows[r].columns[c].empty())
                continue;
            owner->MovePenTo(left + kColumns[c].x, baseline);
            DrawTruncated(owner, rows[r].columns[c].c_str(), kColumns[c].width);
        }
        const std::string& size = rows[r].columns[kSize];
        if (!size.empty()) {
            YFont font;
            owner->GetFont(&font);
            // The size ends at the right edge and is not cut, unlike the other columns.
            owner->MovePenTo(left + kRowRight - font.StringWidth(size.c_str()), baseline);
            owner->DrawString(size.c_str());
        }
    }

    // The same condition under which TListView lets an item be toggled, so a triangle appears just
    // where a click on it works. It points right when collapsed and down when expanded, centred in
    // the first row.
    if (CountPartitions() >= 2) {
        YPoint a, b, c;
        if (fCollapsed) {
            float y0 = frame.top + (fRowHeight - 9) / 2;
            a = YPoint(left + 5, y0), b = YPoint(left + 5, y0 + 8), c = YPoint(left + 9, y0 + 4);
        } else {
            float y0 = frame.top + (fRowHeight - 5) / 2;
            a = YPoint(left + 2, y0), b = YPoint(left + 10, y0), c = YPoint(left + 6, y0 + 4);
        }
        rgb_color high = IsEnabled() ? make_color(0, 0, 0) : make_color(128, 128, 128);
        owner->SetHighColor(152, 203, 255);
        owner->FillTriangle(a, b, c);
        owner->SetHighColor(0, 0, 0);
        owner->StrokeTriangle(a, b, c);
        owner->SetHighColor(high);
    }

    if (fSmallIcon != nullptr)
        owner->DrawBitmap(fSmallIcon.get(), YPoint(left + 14, frame.top + 1));

    owner->SetHighColor(102, 152, 203);
    owner->StrokeLine(YPoint(left, frame.bottom), YPoint(left + kRowRight, frame.bottom));
    for (float x : kGridLines)
        owner->StrokeLine(YPoint(left + x, frame.bottom), YPoint(left + x, frame.top));
    // The view is shared by all rows and the list itself, so the mode is put back for whatever
    // draws next.
    owner->SetDrawingMode(Y_OP_COPY);
    owner->Sync();
}
