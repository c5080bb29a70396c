/*
 * Tracks one file of a project: its name, its current ref and path, its modification time and a
 * small header kind. Only the name and two record bytes are stored in the project file, so an
 * entry read back has no location until one is needed. The accessors that need the file on disk
 * first go through Relocate, which keeps the known path while it exists and otherwise asks the
 * owning project to find the file. The list at the end keeps entries sorted by name for binary
 * search, with same-named system and project files side by side.
 */
#include "VSourceFile.h"

#include "VBlockFile.h"
#include "VProjectView.h"

#include "File.h"
#include "Node.h"
#include "NodeInfo.h"
#include "YByteOrder.h"

#include <cstring>
#include <strings.h>
#include <sys/stat.h>

VSourceFile::VSourceFile(const YEntry& entry, bool systemTree, VProjectView* owner, const char* displayName)
    : fOwner(owner), fModificationTime(0), fHeaderKind(0), fSystemTree(systemTree), fTimeCached(false),
      fIsLink(false)
{
    fName.SetTo(displayName != nullptr ? displayName : entry.Name());
    SetFromEntry(entry);
}

VSourceFile::VSourceFile(const entry_ref& ref, bool systemTree, bool readHeader, const char* name,
    VProjectView* owner)
    : fOwner(owner), fName(name), fModificationTime(0), fHeaderKind(0), fSystemTree(systemTree),
      fTimeCached(false), fIsLink(false)
{
    YEntry entry(&ref);
    SetFromEntry(entry);
    // The location has to be set first, because ReadHeaderKind opens fPath.
    if (readHeader)
        ReadHeaderKind();
}

VSourceFile::VSourceFile(const char* path, bool systemTree, bool readHeader, const char* name,
    VProjectView* owner)
    : fOwner(owner), fName(name), fModificationTime(0), fHeaderKind(0), fSystemTree(systemTree),
      fTimeCached(false), fIsLink(false)
{
    YEntry entry(path);
    SetFromEntry(entry);
    if (readHeader)
        ReadHeaderKind();
}

// Only bytes 4 and 5 of the record are used, and a kind above 2 is taken as 0. Device -1 marks the
// ref as unset; with fPath empty too, the first Relocate turns to the owner.
VSourceFile::VSourceFile(const char* name, const uint8* fileRecord, VProjectView* owner)
    : fOwner(owner), fName(name), fModificationTime(0), fHeaderKind(fileRecord[5] <= 2 ? fileRecord[5] : 0),
      fSystemTree(fileRecord[4] != 0), fTimeCached(false), fIsLink(false)
{
    fRef.device = -1;
}

// The time is copied but not marked as cached, so the copy's first IsOlderThan reads it from disk
// again.
VSourceFile::VSourceFile(const VSourceFile& other)
    : fOwner(other.fOwner), fRef(other.fRef), fName(other.fName), fPath(other.fPath),
      fModificationTime(other.fModificationTime), fHeaderKind(other.fHeaderKind),
      fSystemTree(other.fSystemTree), fTimeCached(false), fIsLink(other.fIsLink), fLinkRef(other.fLinkRef),
      fLinkPath(other.fLinkPath)
{
}

// Returns null only when the 8-byte record can't be read; a missing or different block leaves the
// name empty. The caller owns the result.
VSourceFile* VSourceFile::Read(VBlockFile* file, VProjectView* owner)
{
    uint8 record[8];
    if (file->ReadData(8, record) != Y_OK)
        return nullptr;
    char name[1024] = "";
    uint32 tag;
    if (file->OpenNextBlock(&tag) == Y_OK) {
        if (tag == 'Name')
            file->ReadString(name, sizeof name);
        file->CloseReadBlock(0);
    }
    return new VSourceFile(name, record, owner);
}

// For a symbolic link, fRef and fPath describe the target, while the link's own ref and path are
// kept apart. Those link fields aren't cleared for an ordinary file, so they mean something only
// while fIsLink is set.
void VSourceFile::SetFromEntry(const YEntry& entry)
{
    fIsLink = entry.IsSymLink();
    if (fIsLink) {
        entry.GetRef(&fLinkRef);
        fLinkPath = entry.HostPath();
        YEntry target(fLinkPath.c_str(), true);
        target.GetRef(&fRef);
        fPath = target.HostPath();
    } else {
        if (entry.GetRef(&fRef) != Y_OK)
            fRef.device = -1;
        fPath = entry.HostPath();
    }
    fTimeCached = false;
}

void VSourceFile::Relocate(YEntry* entry)
{
    entry->SetTo(fPath.c_str());
    if (!fPath.empty() && entry->Exists())
        return;
    if (fOwner == nullptr)
        return;
    // fPath is read again here because the owner was handed this object to locate.
    if (fOwner->LocateFile(this))
        entry->SetTo(fPath.c_str());
}

status_t VSourceFile::GetRef(entry_ref* ref)
{
    YEntry entry;
    Relocate(&entry);
    if (fRef.device == dev_t(-1))
        return Y_ERROR;
    *ref = fRef;
    return Y_OK;
}

// Calls GetRef first even for a link, since relocating may change fIsLink and fLinkRef.
status_t VSourceFile::GetRefOrLink(entry_ref* ref)
{
    const status_t status = GetRef(ref);
    if (status == Y_OK && fIsLink)
        *ref = fLinkRef;
    return status;
}

// The buffer must hold 256 bytes. The result counts the terminator: a 255-character path copies
// 256 bytes and returns 256, while a 256-character one returns 0, as does a missing file.
int32 VSourceFile::GetPath(char* buffer)
{
    if (!Exists() || fPath.size() >= 256)
        return 0;
    std::memcpy(buffer, fPath.c_str(), fPath.size() + 1);
    return int32(fPath.size() + 1);
}

status_t VSourceFile::GetPathCopy(char* buffer, int32 size)
{
    if (!Exists() || size <= 0 || fPath.size() >= size_t(size))
        return Y_ERROR;
    std::memcpy(buffer, fPath.c_str(), fPath.size() + 1);
    return Y_OK;
}

std::string VSourceFile::Path()
{
    return Exists() ? fPath : std::string();
}

bool VSourceFile::Exists()
{
    YEntry entry;
    Relocate(&entry);
    return !fPath.empty() && entry.Exists();
}

int32 VSourceFile::ModificationTime()
{
    YEntry entry;
    Relocate(&entry);
    struct stat st;
    if (fPath.empty() || ::stat(fPath.c_str(), &st) != 0)
        return 0;
    return int32(st.st_mtime);
}

// The time is read once and reused until the location is set again or forgotten. A failed read
// answers false and isn't cached, so the next call tries again.
bool VSourceFile::IsOlderThan(int32 time)
{
    if (!fTimeCached) {
        YEntry entry;
        Relocate(&entry);
        struct stat st;
        if (fPath.empty() || ::stat(fPath.c_str(), &st) != 0)
            return false;
        fModificationTime = int32(st.st_mtime);
        fTimeCached = true;
    }
    return fModificationTime < time;
}

status_t VSourceFile::GetMimeType(VString* type)
{
    YNode node(fPath.c_str());
    YNodeInfo info(&node);
    char text[256];
    status_t status = info.InitCheck();
    if (status == Y_OK)
        status = info.GetType(text);
    if (status == Y_OK)
        type->SetTo(text);
    return status;
}

int64 VSourceFile::Size()
{
    YEntry entry;
    Relocate(&entry);
    struct stat st;
    if (fPath.empty() || ::stat(fPath.c_str(), &st) != 0)
        return -1;
    return int64(st.st_size);
}

// On entry capacity is the buffer's size, on return the file's size. The size must be strictly
// smaller, leaving room for the terminator: a 100-byte file needs 101 bytes. A short read returns
// 1, neither Y_OK nor an error from the read.
status_t VSourceFile::ReadContents(char* buffer, int64* capacity)
{
    const int64 size = Size();
    if (size < 0 || size >= *capacity)
        return Y_ERROR;
    YFile file(fPath.c_str(), Y_READ_ONLY);
    status_t status = file.InitCheck();
    if (status != Y_OK)
        return status;
    buffer[size] = '\0';
    *capacity = size;
    const ssize_t got = file.ReadAt(0, buffer, size_t(size));
    if (got < 0)
        return status_t(got);
    return got == size ? Y_OK : 1;
}

// Kind 1 also covers a file that can't be opened or is shorter than four bytes.
void VSourceFile::ReadHeaderKind()
{
    fHeaderKind = 1;
    YFile file(fPath.c_str(), Y_READ_ONLY);
    uint32 magic = 0;
    if (file.InitCheck() == Y_OK && file.ReadAt(0, &magic, 4) == 4 && magic == 0xBEEFFACE)
        fHeaderKind = 2;
}

// The name stays, so the owner can still be asked to find the file at the next Relocate.
void VSourceFile::Forget()
{
    fRef = entry_ref();
    fRef.device = -1;
    fPath.clear();
    fTimeCached = false;
}

void VSourceFile::SetTo(const entry_ref& ref, bool takeName)
{
    YEntry entry(&ref);
    SetTo(entry, takeName);
}

void VSourceFile::SetTo(const YEntry& entry, bool takeName)
{
    SetFromEntry(entry);
    if (takeName && entry.Name() != nullptr)
        fName.SetTo(entry.Name());
}

// Must keep the layout that Read expects: the 8-byte record, then the name block. The first
// failure skips the remaining steps and is returned.
status_t VSourceFile::Write(VBlockFile* file) const
{
    uint8 record[8] = {};
    record[4] = fSystemTree ? 1 : 0;
    record[5] = uint8(fHeaderKind);
    status_t status = file->WriteData(8, record);
    if (status == Y_OK)
        status = file->StartBlock('Name');
    if (status == Y_OK)
        status = file->WriteString(fName.String());
    if (status == Y_OK)
        status = file->EndBlock('Name');
    return status;
}

// ---- list

VSourceFileList::VSourceFileList(int32 capacity, bool caseSensitive)
    : VPtrList(capacity), fCaseSensitive(caseSensitive)
{
}

int VSourceFileList::Compare(const char* a, const char* b) const
{
    if (fCaseSensitive) {
        const int r = std::strcmp(a, b);
        return r < 0 ? -1 : (r > 0 ? 1 : 0);
    }
    const int r = strcasecmp(a, b);
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

// On a miss, index is where the name belongs: "bb" in a, b, c gives 2. If the name exists only in
// the other tree, index is the start of its run.
bool VSourceFileList::FindFile(const char* name, bool systemTree, int32* index) const
{
    int32 low = 0;
    int32 high = CountItems() - 1;
    while (low <= high) {
        const int32 mid = (low + high) / 2;
        const int r = Compare(name, ItemAt(mid)->Name());
        if (r < 0) {
            high = mid - 1;
        } else if (r > 0) {
            low = mid + 1;
        } else {
            // Equal names sit together: look at the whole run.
            int32 first = mid;
            while (first > 0 && Compare(name, ItemAt(first - 1)->Name()) == 0)
                first--;
            int32 last = mid;
            while (last + 1 < CountItems() && Compare(name, ItemAt(last + 1)->Name()) == 0)
                last++;
            // In a, b (system), b (project), c, a search for the project's b hits index 1, widens
            // to 1..2 and returns 2.
            for (int32 i = first; i <= last; i++) {
                if (ItemAt(i)->IsSystem() == systemTree) {
                    *index = i;
                    return true;
                }
            }
            *index = first;
            return false;
        }
    }
    *index = low;
    return false;
}

// The lookup's answer is ignored, so a duplicate is inserted too, at the index of the entry found.
bool VSourceFileList::AddFile(VSourceFile* file)
{
    int32 index;
    FindFile(file->Name(), file->IsSystem(), &index);
    return VPtrList::AddItem(file, index);
}

// System files come first, then names regardless of case. This differs from the order FindFile's
// binary search relies on, so a list sorted this way can't be searched with it.
int VSourceFileList::MenuOrder(const VSourceFile* a, const VSourceFile* b)
{
    if (a->IsSystem() != b->IsSystem())
        return a->IsSystem() ? -1 : 1;
    return strcasecmp(a->Name(), b->Name());
}
