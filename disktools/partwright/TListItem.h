#pragma once
// TListItem: one disk device of Partwright's list, built in one go from its
// raw path (through libyeb's Device: geometry, sessions, partition maps and
// file systems from the drive-setup add-ons). Afterwards only the mount
// points, the collapsed flag and the heights change. Drawn as one summary
// row when collapsed, one row per partition when expanded.
//
// Built and deleted in the window's thread or, under the window's lock, in
// the "Rescan" thread; MediaChanged reads only what never changes.

#include "ListItem.h"

#include <DeviceList.h>

#include <memory>
#include <string>

class YBitmap;
class YView;

class TListItem : public YListItem {
public:
    explicit TListItem(const char* devicePath);
    ~TListItem() override;

    void DrawItem(YView* owner, YRect frame, bool complete = false) override;
    void Update(YView* owner, const YFont* font) override;
    // The row's columns as drawn, tab-separated, a line per drawn row.
    std::string ReportedText() const override;

    void SetCollapsed(bool collapsed);
    bool IsCollapsed() const { return fCollapsed; }
    int32 CountPartitions() const;
    bool MediaChanged() const;

    float RowHeight() const { return fRowHeight; }
    int32 BlockSize() const { return int32(fDevice->BlockSize()); }
    bool IsRemovable() const { return fDevice->Removable(); }
    bool IsReadOnly() const { return fDevice->ReadOnly(); }
    const char* DevicePath() const { return fDevice->Name(); }
    // Whether the device has a session list (a medium is in).
    bool HasSessions() const { return fDevice->HasMedia(); }
    Device* GetDevice() const { return fDevice.get(); }
    int32 CountSessions() const { return HasSessions() ? fDevice->CountSessions() : 0; }
    Session* SessionAt(int32 index) const { return HasSessions() ? fDevice->SessionAt(index) : nullptr; }
    PartitionRecord* RecordAt(int32 session, int32 partition) const;
    // The device's icons (32 and 16 pixels square); null when the device
    // has none.
    YBitmap* LargeIcon() const { return fLargeIcon.get(); }
    YBitmap* SmallIcon() const { return fSmallIcon.get(); }

private:
    struct Row {
        std::string columns[7];
    };
    void Rows(std::vector<Row>* rows) const;

    std::unique_ptr<Device> fDevice;
    std::unique_ptr<YBitmap> fLargeIcon;
    std::unique_ptr<YBitmap> fSmallIcon;
    bool fCollapsed = true;
    float fRowHeight = 0;
};

// Whether a partition's file-system short name names a file system found
// on it (not empty, "n/a" or "unknown").
bool HasFileSystem(const char* fsKey);

// Draws text at the pen in the view's font, cut at its end to `width`.
void DrawTruncated(YView* view, const char* text, float width);
