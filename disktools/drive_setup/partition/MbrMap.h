#pragma once
// The master boot record as the "mbr" add-on reads and edits it: the four
// primary entries of the first sector and the logical partitions chained
// inside an extended one, listed in the order the disk driver numbers its
// partition nodes (primaries in slot order, then the logical ones). A map
// that contradicts itself (a bad boot flag, an entry over the boot record,
// entries that overlap or pass the end of the session, a looping chain) is
// not taken for one, nor is the boot sector of a FAT volume over the whole
// session (signed too, but with no slot in use).
//
// Edits work on the primary slots of an in-memory copy and are checked
// before they are made; writing puts back the first sector only.

#include <ground/Types.h>

#include <string>
#include <vector>

namespace mbr {

inline constexpr int kSlots = 4;

struct Entry {
    uint8 type = 0;
    bool active = false;
    uint64 start = 0;   // sectors from the start of the session
    uint64 count = 0;
    bool logical = false;
    uint64 recordAt = 0;   // byte offset of its 16-byte entry in the session
};

bool IsExtended(uint8 type);
// Whether the first sector is the guard of a GUID partition map (a slot of
// type 0xEE): that map lies past it, and this one is not to be written.
bool HoldsGuidMap(const uint8* sector);
// What the first sector alone tells (see above); the used primaries.
bool PrimariesSound(const uint8* sector, std::vector<Entry>* primaries);
// Every partition of the map in the driver's order, checked against the
// session's size; false when the map is not sound.
bool ReadMap(int32 fd, const uint8* sector, uint64 sessionOffset, int32 blockSize, std::vector<Entry>* out);
// fdisk's name of a type, or none.
const char* TypeName(uint8 type);
// The type a file system's partition gets ("yfs", "dos", "ext2"); 0 for
// the others.
uint8 TypeFor(const char* fsKey);

// One primary slot of an edited map; type 0 is an unused slot.
struct Slot {
    uint8 type = 0;
    bool active = false;
    uint64 start = 0;
    uint64 count = 0;
};

enum class Refusal {
    None,
    NoFreeSlot,
    NoSuchSlot,
    EmptySlot,
    ZeroSize,
    OverBootRecord,
    PastEnd,
    TooFar,
    Overlap,
    BadType,
    Extended,
};

// The first sector of a session and its four slots, for editing.
class EditMap {
public:
    // From the session's first sector (512 bytes); a sector without a
    // sound map gives four free slots and keeps its boot code.
    EditMap(const uint8* sector, uint64 sectors);

    const Slot& SlotAt(int slot) const { return fSlots[slot]; }
    uint64 Sectors() const { return fSectors; }

    // Each answers why an edit is refused (None when it was made); `other`
    // gets the slot an overlap is with.
    Refusal Add(uint64 start, uint64 count, uint8 type, int* slot, int* other);
    Refusal Resize(int slot, uint64 start, uint64 count, int* other);
    Refusal SetType(int slot, uint8 type);
    Refusal Delete(int slot);

    // The sector with the slots written in (boot code kept, signature set).
    void Sector(uint8* out) const;

private:
    Refusal Check(int slot, uint64 start, uint64 count, int* other) const;

    uint8 fSector[512];
    Slot fSlots[kSlots];
    uint64 fSectors;
};

// What a refusal says to the user.
std::string RefusalText(Refusal refusal, int other);

}   // namespace mbr
