// YPath.

#include "Path.h"

#include "Directory.h"
#include "Entry.h"
#include "StoragePrivate.h"

#include <cstring>

using namespace storage;

// Holds one path string together with a status, and the path counts only while the status is Y_OK.
// Each constructor hands over to a SetTo, and the directory, ref and entry forms reduce their
// argument to a host path for the string form, which does the checks and the mapping. Flattening
// goes through an entry_ref rather than the text, so it needs a path that resolves to a ref;
// otherwise an empty ref is written.
YPath::YPath() : fStatus(Y_NO_INIT) {}

YPath::YPath(const char* dir, const char* leaf, bool normalize) : fStatus(Y_NO_INIT)
{
    SetTo(dir, leaf, normalize);
}

YPath::YPath(const YDirectory* dir, const char* leaf, bool normalize) : fStatus(Y_NO_INIT)
{
    SetTo(dir, leaf, normalize);
}

YPath::YPath(const entry_ref* ref) : fStatus(Y_NO_INIT)
{
    SetTo(ref);
}

YPath::YPath(const YEntry* entry) : fStatus(Y_NO_INIT)
{
    SetTo(entry);
}

YPath::~YPath() = default;

status_t YPath::SetTo(const char* path, const char* leaf, bool)
{
    // Cleared first, so a failure below leaves no old path behind, only the error in fStatus.
    Unset();
    if (path == nullptr || path[0] == '\0')
        return fStatus = Y_BAD_VALUE;
    if (leaf != nullptr && leaf[0] == '/')
        return fStatus = Y_BAD_VALUE;
    std::string full = path;
    if (leaf != nullptr && leaf[0] != '\0')
        full = join_path(full, leaf);
    // The limit applies to the joined text, before it is mapped.
    if (full.size() >= Y_PATH_NAME_LENGTH * 4)
        return fStatus = Y_NAME_TOO_LONG;
    fPath = mapped_path(full);
    if (fPath.empty())
        return fStatus = Y_BAD_VALUE;
    return fStatus = Y_OK;
}

status_t YPath::SetTo(const YDirectory* dir, const char* leaf, bool normalize)
{
    if (dir == nullptr || dir->InitCheck() != Y_OK) {
        Unset();
        return fStatus = Y_BAD_VALUE;
    }
    return SetTo(dir->HostPath().c_str(), leaf, normalize);
}

status_t YPath::SetTo(const entry_ref* ref)
{
    YEntry entry(ref);
    if (entry.InitCheck() != Y_OK) {
        Unset();
        // Passes on the entry's own error, where the directory and entry forms report Y_BAD_VALUE.
        return fStatus = entry.InitCheck();
    }
    return SetTo(entry.HostPath().c_str());
}

status_t YPath::SetTo(const YEntry* entry)
{
    if (entry == nullptr || entry->InitCheck() != Y_OK) {
        Unset();
        return fStatus = Y_BAD_VALUE;
    }
    return SetTo(entry->HostPath().c_str());
}

void YPath::Unset()
{
    fStatus = Y_NO_INIT;
    fPath.clear();
}

status_t YPath::Append(const char* path, bool normalize)
{
    if (fStatus != Y_OK)
        return Y_NO_INIT;
    if (path == nullptr || path[0] == '/')
        return Y_BAD_VALUE;
    // A copy is needed: SetTo clears fPath before it reads its argument. If SetTo then fails, the
    // former path is lost, unlike with the two early returns above.
    std::string base = fPath;
    return SetTo(base.c_str(), path, normalize);
}

const char* YPath::Path() const
{
    return fStatus == Y_OK ? fPath.c_str() : nullptr;
}

const char* YPath::Leaf() const
{
    if (fStatus != Y_OK)
        return nullptr;
    size_t slash = fPath.rfind('/');
    // For "/a/bc" the last slash is at 2, so the leaf starts at 3; "/" is its own leaf. The
    // pointer is into fPath and lasts only until the path changes.
    return fPath.c_str() + (fPath.size() == 1 ? 0 : slash + 1);
}

status_t YPath::GetParent(YPath* parent) const
{
    if (parent == nullptr)
        return Y_BAD_VALUE;
    if (fStatus != Y_OK)
        return Y_NO_INIT;
    if (fPath == "/")
        return Y_ENTRY_NOT_FOUND;
    return parent->SetTo(parent_of(fPath).c_str());
}

bool YPath::operator==(const YPath& other) const
{
    // Without two valid paths the statuses decide: two unset paths are equal, an unset one and one
    // that failed with Y_BAD_VALUE are not.
    if (fStatus != Y_OK || other.fStatus != Y_OK)
        return fStatus == other.fStatus;
    return fPath == other.fPath;
}

bool YPath::operator==(const char* path) const
{
    if (fStatus != Y_OK || path == nullptr)
        return fStatus != Y_OK && path == nullptr;
    return fPath == mapped_path(path);
}

ssize_t YPath::FlattenedSize() const
{
    entry_ref ref;
    if (fStatus != Y_OK || get_ref_for_path(fPath.c_str(), &ref) != Y_OK)
        return 13;   // an empty ref: no device, no folder, empty name
    return (ssize_t)flattened_ref_size(ref);
}

status_t YPath::Flatten(void* buffer, ssize_t size) const
{
    if (buffer == nullptr || size < 0)
        return Y_BAD_VALUE;
    entry_ref ref;
    // The same test as in FlattenedSize, so both pick the 13-byte form on the same condition.
    if (fStatus != Y_OK || get_ref_for_path(fPath.c_str(), &ref) != Y_OK) {
        if (size < 13)
            return Y_BAD_VALUE;
        memset(buffer, 0, 13);
        return Y_OK;
    }
    return flatten_ref(ref, buffer, (size_t)size);
}

status_t YPath::Unflatten(type_code code, const void* buffer, ssize_t size)
{
    if (code != 'RREF' || buffer == nullptr || size < 0)
        return Y_BAD_VALUE;
    // Byte 12 is where the name starts, so zero there means an empty name. The result is Y_OK, yet
    // the path is left unset.
    if (size == 13 && ((const uint8*)buffer)[12] == 0) {
        Unset();
        return Y_OK;
    }
    entry_ref ref;
    status_t status = unflatten_ref(&ref, buffer, (size_t)size);
    if (status != Y_OK)
        return status;
    return SetTo(&ref);
}
