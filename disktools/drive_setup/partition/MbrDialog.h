#pragma once
// The "mbr" add-on's partition dialog: the four primary partitions of a
// session's map (and the logical ones, shown only), fields for a start,
// size and type, and buttons to add, change (resize and retype) and
// delete primaries. Nothing reaches the disk until Save writes the first
// sector. Closing answers Partwright with its request and "result".

#include "MbrMap.h"

#include "Window.h"

#include <memory>
#include <vector>

class YButton;
class YListView;
class YMessage;
class YTextControl;

class MbrDialog : public YWindow {
public:
    // Takes the request message (M_PARTITION_EDIT with "dev", "device",
    // "read_only", "offset", "blocks", "block_size").
    explicit MbrDialog(YMessage* request);
    ~MbrDialog() override;

    void MessageReceived(YMessage* message) override;
    bool QuitRequested() override;

private:
    void Fill();
    void Selected();
    bool Fields(uint64* start, uint64* count, uint8* type, bool needType);
    void Refused(mbr::Refusal refusal, int other);
    bool Save();
    void Answer(bool changed);

    YMessage* fRequest;
    int32 fDevice = -1;
    uint64 fSessionByte = 0;   // where the session's first sector lies
    bool fReadOnly = true;
    std::unique_ptr<mbr::EditMap> fMap;
    std::vector<mbr::Entry> fLogical;
    YListView* fList = nullptr;
    YTextControl* fStart = nullptr;
    YTextControl* fSize = nullptr;
    YTextControl* fType = nullptr;
    std::vector<YButton*> fEditButtons;
    bool fAnswered = false;
};
