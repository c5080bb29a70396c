/*
 * Lets the user edit the four primary slots of a master boot record and answers the message that
 * asked for it. The constructor reads the session's first sector into an EditMap in memory, and
 * Add, Change and Delete alter only that map, after which Fill redraws the list. The disk changes
 * only when Save writes the sector back. Logical partitions are read once and listed for
 * information. Save, Cancel, closing and destruction all end in Answer, which sends the request
 * back once and deletes it.
 */
#include "MbrDialog.h"

#include "Alert.h"
#include "Box.h"
#include "Button.h"
#include "ListView.h"
#include "ScrollView.h"
#include "StringItem.h"
#include "StringView.h"
#include "TextControl.h"
#include "YMessage.h"

#include <ground/FileCalls.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

enum : uint32 {
    kSelect = 'mbsl',
    kAdd = 'mbad',
    kChange = 'mbch',
    kDelete = 'mbdl',
    kSave = 'mbsv',
    kCancel = 'mbcn',
};

const float kWidth = 460;
const float kHeight = 300;

// Slots count from 0 in the code and from 1 on screen, and type 0 marks a free one. Slot 0 with
// start 2048, count 1000 and type 0x83 reads "1   start 2048   size 1000   type 83", followed by
// the type's name if it has one.
std::string SlotText(int slot, const mbr::Slot& s)
{
    char text[200];
    if (s.type == 0) {
        snprintf(text, sizeof(text), "%d   (unused)", slot + 1);
        return text;
    }
    const char* name = mbr::TypeName(s.type);
    snprintf(text, sizeof(text), "%d   start %llu   size %llu   type %02x %s", slot + 1, (unsigned long long)s.start,
        (unsigned long long)s.count, s.type, name != nullptr ? name : "");
    return text;
}

// The whole text must be one number, with spaces allowed around it. The value is written only on
// success.
bool ParseNumber(const char* text, int base, uint64* value)
{
    if (text == nullptr)
        return false;
    while (*text == ' ')
        text++;
    // strtoull would accept a minus sign and wrap, turning "-1" into the largest 64-bit number.
    if (*text == '\0' || *text == '-')
        return false;
    // strtoull reports overflow through errno and leaves it alone on success, so an old error must
    // be cleared first.
    errno = 0;
    char* end = nullptr;
    unsigned long long number = strtoull(text, &end, base);
    while (end != nullptr && *end == ' ')
        end++;
    // Anything left over refuses the text: "12x" stops at the x.
    if (errno != 0 || end == nullptr || *end != '\0')
        return false;
    *value = number;
    return true;
}

void Tell(const char* text)
{
    (new YAlert("", text, "OK", nullptr, nullptr, Y_WIDTH_AS_USUAL, Y_INFO_ALERT))->Go();
}

}   // namespace

MbrDialog::MbrDialog(YMessage* request)
    : YWindow(YRect(100, 100, 100 + kWidth, 100 + kHeight), "Partition Map", Y_TITLED_WINDOW,
          Y_NOT_RESIZABLE | Y_NOT_ZOOMABLE)
    , fRequest(request)
{
    const char* device = request->GetString("device", "");
    int64 offset = 0, blocks = 0;
    int32 blockSize = 512;
    request->FindInt32("dev", &fDevice);
    request->FindBool("read_only", &fReadOnly);
    request->FindInt64("offset", &offset);
    request->FindInt64("blocks", &blocks);
    request->FindInt32("block_size", &blockSize);
    if (blockSize < 512)
        blockSize = 512;
    fSessionByte = uint64(offset) * uint64(blockSize);
    // The dialog counts in 512-byte sectors whatever the device's block size: 1000 blocks of 2048
    // bytes are 4000 sectors.
    const uint64 sectors = uint64(blocks) * uint64(blockSize) / 512;

    uint8 sector[512] = {};
    bool read = fDevice >= 0 && sys_read_at(fDevice, off_t(fSessionByte), sector, sizeof(sector)) == 512;
    // Made even when the read failed, because Fill and the message handlers use fMap without a
    // test.
    fMap = std::make_unique<mbr::EditMap>(sector, sectors);
    std::vector<mbr::Entry> entries;
    // An unsound map only changes the title. The dialog stays editable, so a disk without a map
    // can be given one.
    const bool sound = read && mbr::ReadMap(fDevice, sector, uint64(offset), blockSize, &entries);
    for (const mbr::Entry& entry : entries)
        if (entry.logical)
            fLogical.push_back(entry);
    // A GUID partition map keeps its partitions past its guard sector: the
    // four slots written over it would lose them all.
    const bool guid = read && mbr::HoldsGuidMap(sector);
    if (!read || guid)
        fReadOnly = true;

    auto* box = new YBox(Bounds().InsetByCopy(-1, -1), "", Y_FOLLOW_ALL_SIDES, Y_WILL_DRAW, Y_PLAIN_BORDER);
    AddChild(box);
    char title[400];
    snprintf(title, sizeof(title), "%s: %llu sectors%s", device, (unsigned long long)sectors,
        !read ? " (unreadable)" : guid ? " (GUID map: view only)"
            : sound ? "" : " (no partition map yet)");
    box->AddChild(new YStringView(YRect(10, 8, kWidth - 10, 24), "title", title));
    fList = new YListView(YRect(10, 30, kWidth - 12 - 14, 150), "partitions");
    fList->SetSelectionMessage(new YMessage(kSelect));
    box->AddChild(new YScrollView("", fList, Y_FOLLOW_LEFT | Y_FOLLOW_TOP, 0, false, true));
    fStart = new YTextControl(YRect(10, 166, 170, 186), "start", "Start", "", nullptr);
    fSize = new YTextControl(YRect(180, 166, 340, 186), "size", "Size", "", nullptr);
    fType = new YTextControl(YRect(350, 166, kWidth - 10, 186), "type", "Type", "", nullptr);
    fStart->SetDivider(40);
    fSize->SetDivider(34);
    fType->SetDivider(36);
    box->AddChild(fStart);
    box->AddChild(fSize);
    box->AddChild(fType);
    const struct {
        const char* label;
        uint32 what;
        float left;
    } buttons[] = {{"Add", kAdd, 10}, {"Change", kChange, 100}, {"Delete", kDelete, 190}};
    for (const auto& b : buttons) {
        auto* button = new YButton(YRect(b.left, 200, b.left + 80, 224), b.label, b.label, new YMessage(b.what));
        box->AddChild(button);
        fEditButtons.push_back(button);
    }
    box->AddChild(new YButton(YRect(kWidth - 190, kHeight - 36, kWidth - 110, kHeight - 12), "Cancel", "Cancel",
        new YMessage(kCancel)));
    auto* save = new YButton(YRect(kWidth - 100, kHeight - 36, kWidth - 20, kHeight - 12), "Save", "Save",
        new YMessage(kSave));
    box->AddChild(save);
    fEditButtons.push_back(save);
    // Cancel is not in this list, so a read-only dialog can still be left by its button.
    for (YButton* button : fEditButtons)
        button->SetEnabled(!fReadOnly);
    Fill();
}

MbrDialog::~MbrDialog()
{
    // A dialog closed without an answer (its team quitting) still answers.
    Answer(false);
}

void MbrDialog::Fill()
{
    // Emptying the list loses the selection, so it is noted here and set again at the end, if it
    // was a primary slot.
    const int32 selected = fList->CurrentSelection();
    while (!fList->IsEmpty())
        delete fList->RemoveItem(fList->CountItems() - 1);
    // All four slots are listed, used or not, and come first. Selected and MessageReceived rely on
    // this when they take the row number as the slot number.
    for (int slot = 0; slot < mbr::kSlots; slot++)
        fList->AddItem(new YStringItem(SlotText(slot, fMap->SlotAt(slot)).c_str()));
    for (size_t i = 0; i < fLogical.size(); i++) {
        const mbr::Entry& entry = fLogical[i];
        // Only while the extended partition that holds it is in the map:
        // deleting that one deletes its logical ones with it.
        bool held = false;
        for (int slot = 0; slot < mbr::kSlots && !held; slot++) {
            const mbr::Slot& container = fMap->SlotAt(slot);
            // The start is compared first so that the unsigned subtraction cannot wrap. For a
            // container at 2048 with 1000 sectors, an entry at 3047 gives 999 and is held, while
            // one at 3048 gives 1000 and is not.
            held = mbr::IsExtended(container.type) && entry.start >= container.start
                && entry.start - container.start < container.count;
        }
        if (!held)
            continue;
        char text[200];
        const char* name = mbr::TypeName(entry.type);
        // Numbers run from 5, after the four primaries, and follow the place in fLogical. If the
        // first entry is hidden, the second still shows as 6.
        snprintf(text, sizeof(text), "%zu   logical: start %llu   size %llu   type %02x %s", i + 5,
            (unsigned long long)entry.start, (unsigned long long)entry.count, entry.type, name != nullptr ? name : "");
        auto* item = new YStringItem(text);
        item->SetEnabled(false);
        fList->AddItem(item);
    }
    if (selected >= 0 && selected < mbr::kSlots)
        fList->Select(selected);
}

void MbrDialog::Selected()
{
    const int32 slot = fList->CurrentSelection();
    // No selection is negative, and rows from kSlots on are logical partitions, which have no slot
    // in the map.
    if (slot < 0 || slot >= mbr::kSlots)
        return;
    const mbr::Slot& s = fMap->SlotAt(slot);
    // A free slot leaves the fields alone, so numbers already typed for Add are kept.
    if (s.type == 0)
        return;
    char text[32];
    snprintf(text, sizeof(text), "%llu", (unsigned long long)s.start);
    fStart->SetText(text);
    snprintf(text, sizeof(text), "%llu", (unsigned long long)s.count);
    fSize->SetText(text);
    snprintf(text, sizeof(text), "%02x", s.type);
    fType->SetText(text);
}

// Reads the three fields and tells the user when one is not a number. If needType is false, an
// empty type field gives 0, which the Change branch takes as leaving the type alone.
bool MbrDialog::Fields(uint64* start, uint64* count, uint8* type, bool needType)
{
    if (!ParseNumber(fStart->Text(), 10, start) || !ParseNumber(fSize->Text(), 10, count)) {
        Tell("Start and size are numbers of 512-byte sectors.");
        return false;
    }
    uint64 value = 0;
    if (needType || fType->Text()[0] != '\0') {
        // The type is read in base 16, so "83" is 131, and "1ff" is 511 and refused.
        if (!ParseNumber(fType->Text(), 16, &value) || value > 0xFF) {
            Tell("The type is a hexadecimal number from 01 to ff.");
            return false;
        }
    }
    *type = uint8(value);
    return true;
}

// Ends each edit: None means that it went through and the list is redrawn, any other value is
// shown as text.
void MbrDialog::Refused(mbr::Refusal refusal, int other)
{
    if (refusal == mbr::Refusal::None) {
        Fill();
        return;
    }
    Tell(mbr::RefusalText(refusal, other).c_str());
}

// Writes to the same byte position the constructor read from. On failure the dialog stays open
// with its edits, so Save can be tried again.
bool MbrDialog::Save()
{
    uint8 sector[512];
    fMap->Sector(sector);
    if (sys_write_at(fDevice, off_t(fSessionByte), sector, sizeof(sector)) != ssize_t(sizeof(sector))) {
        Tell("The partition map could not be written.");
        return false;
    }
    return true;
}

void MbrDialog::Answer(bool changed)
{
    // Cancel and Save answer before they quit, and the destructor calls here once more. By then
    // fRequest is null, so the flag must stop that second call.
    if (fAnswered)
        return;
    fAnswered = true;
    YWindow* window = nullptr;
    fRequest->FindPointer("window", reinterpret_cast<void**>(&window));
    fRequest->AddBool("result", changed);
    fRequest->AddPointer("part_window", this);
    if (window != nullptr)
        window->PostMessage(fRequest);
    delete fRequest;
    fRequest = nullptr;
}

void MbrDialog::MessageReceived(YMessage* message)
{
    uint64 start = 0, count = 0;
    uint8 type = 0;
    int other = -1;
    const int32 slot = fList->CurrentSelection();
    switch (message->what) {
    case kSelect:
        Selected();
        break;
    case kAdd: {
        if (fReadOnly || !Fields(&start, &count, &type, true))
            break;
        int added = -1;
        const mbr::Refusal refusal = fMap->Add(start, count, type, &added, &other);
        Refused(refusal, other);
        // This must follow Refused, whose Fill puts the old selection back. After a refusal added
        // is still -1 and the selection stays.
        if (added >= 0)
            fList->Select(added);
        break;
    }
    case kChange: {
        if (fReadOnly || slot < 0 || slot >= mbr::kSlots) {
            Refused(mbr::Refusal::NoSuchSlot, 0);
            break;
        }
        if (!Fields(&start, &count, &type, false))
            break;
        // A copy, not a reference, because Resize changes the slot and the old numbers are needed
        // below.
        const mbr::Slot before = fMap->SlotAt(slot);
        mbr::Refusal refusal = fMap->Resize(slot, start, count, &other);
        // Resize refuses an extended partition even when its numbers are unchanged. That is no
        // obstacle if only the type is to change.
        if (refusal == mbr::Refusal::Extended && start == before.start && count == before.count)
            refusal = mbr::Refusal::None;   // only the type is asked for
        if (refusal == mbr::Refusal::None && type != 0 && type != before.type) {
            refusal = fMap->SetType(slot, type);
            // Puts the old start and size back, so a refused type does not leave half of the
            // change in the map.
            if (refusal != mbr::Refusal::None)
                fMap->Resize(slot, before.start, before.count, nullptr);
        }
        Refused(refusal, other);
        break;
    }
    case kDelete:
        if (fReadOnly || slot < 0 || slot >= mbr::kSlots) {
            Refused(mbr::Refusal::NoSuchSlot, 0);
            break;
        }
        Refused(fMap->Delete(slot), -1);
        break;
    case kSave:
        // The dialog closes only once the sector is written, so a result of true means that the
        // disk has the new map.
        if (!fReadOnly && Save()) {
            Answer(true);
            Quit();
        }
        break;
    case kCancel:
        Answer(false);
        Quit();
        break;
    default:
        YWindow::MessageReceived(message);
    }
}

bool MbrDialog::QuitRequested()
{
    // Closing the window counts as Cancel. After an earlier answer this call does nothing.
    Answer(false);
    return true;
}
