/*
 * Finds or creates the settings file once and keeps its entry_ref, from which each later data call
 * sets up its own node. Open must succeed first: until then StoreOpen is false, so HasData answers
 * false and the reading, writing and removing calls return Y_NO_INIT. Reading and removing refuse
 * a record whose stored type code differs, while writing replaces the record without looking at
 * its old type.
 */
#include "VSettingsStore.h"

#include "Directory.h"
#include "Entry.h"
#include "File.h"
#include "Node.h"
#include "YLocker.h"
#include "ground/FindDirectory.h"

#include <string>

namespace {

// A function-local static is built on first use, so the store does not depend on the order in
// which the globals of different files are constructed.
YLocker& StoreLock()
{
    static YLocker lock;
    return lock;
}

entry_ref& StoreRef()
{
    static entry_ref ref;
    return ref;
}

bool& StoreOpen()
{
    static bool open = false;
    return open;
}

class Locked {
public:
    Locked() : fLocked(StoreLock().Lock()) {}
    ~Locked()
    {
        if (fLocked)
            StoreLock().Unlock();
    }

private:
    bool fLocked;
};

status_t StoreNode(YNode* node)
{
    if (!StoreOpen())
        return Y_NO_INIT;
    return node->SetTo(&StoreRef());
}

}  // namespace

status_t VSettingsStore::Open(const char* name)
{
    Locked lock;
    std::string settings;
    status_t status = find_directory(Y_USER_SETTINGS_DIRECTORY, &settings, true);
    if (status != Y_OK)
        return status;
    YDirectory settingsFolder(settings.c_str());
    status = settingsFolder.InitCheck();
    if (status != Y_OK)
        return status;
    YEntry folderEntry(&settingsFolder, "Quenwick", false);
    YDirectory folder;
    if (!folderEntry.Exists()) {
        status = settingsFolder.CreateDirectory("Quenwick", &folder);
        if (status != Y_OK)
            return status;
    } else {
        status = folder.SetTo(&folderEntry);
        if (status != Y_OK)
            return status;
    }
    YEntry fileEntry(&folder, name, false);
    if (!fileEntry.Exists()) {
        YFile file;
        // The file can appear between the Exists check and this call, so Y_FILE_EXISTS counts as
        // success.
        status = folder.CreateFile(name, &file, true);
        if (status != Y_OK && status != Y_FILE_EXISTS)
            return status;
        fileEntry.SetTo(&folder, name, false);
    }
    entry_ref ref;
    status = fileEntry.GetRef(&ref);
    if (status == Y_OK) {
        // The ref and the flag change only here, after the earlier steps have worked, so a failed
        // Open leaves an earlier successful one in force.
        StoreRef() = ref;
        StoreOpen() = true;
    }
    return status;
}

status_t VSettingsStore::Close()
{
    return Y_OK;
}

bool VSettingsStore::HasData(const char* name, uint32 type, int32* size)
{
    Locked lock;
    YNode node;
    if (StoreNode(&node) != Y_OK)
        return false;
    attr_info info;
    if (node.GetAttrInfo(name, &info) != Y_OK)
        return false;
    // The size is handed out even when the type differs and the answer is false.
    if (size != nullptr)
        *size = int32(info.size);
    return info.type == type;
}

status_t VSettingsStore::ReadData(const char* name, uint32 type, void* buffer, int32* size)
{
    Locked lock;
    YNode node;
    status_t status = StoreNode(&node);
    if (status != Y_OK)
        return status;
    attr_info info;
    status = node.GetAttrInfo(name, &info);
    if (status != Y_OK)
        return status;
    if (info.type != type)
        return Y_ERROR;
    if (*size < 0)
        return Y_BAD_VALUE;
    const ssize_t got = node.ReadAttr(name, type, 0, buffer, size_t(*size));
    if (got < 0)
        return status_t(got);
    // Compared before *size is overwritten with the count read. Asking for 100 bytes of a 60-byte
    // record sets *size to 60 and returns Y_ERROR, so the buffer can be partly filled on failure.
    const bool complete = got == *size;
    *size = int32(got);
    return complete ? Y_OK : Y_ERROR;
}

status_t VSettingsStore::WriteData(const char* name, uint32 type, const void* data, int32 size)
{
    Locked lock;
    YNode node;
    status_t status = StoreNode(&node);
    if (status != Y_OK)
        return status;
    if (size < 0)
        return Y_BAD_VALUE;
    // The new value is written whole beside the old one, then renamed over
    // it in one step, so a failure leaves the old value as it was.
    const std::string scratch = std::string(name) + "~new";
    // Clears a scratch attribute left by an interrupted write; finding none is normal, so the
    // result is ignored. The suffix is reserved: a record named "A~new" would be lost when "A" is
    // written.
    node.RemoveAttr(scratch.c_str());
    const ssize_t written = node.WriteAttr(scratch.c_str(), type, 0, data, size_t(size));
    if (written != size) {
        node.RemoveAttr(scratch.c_str());
        return Y_ERROR;
    }
    status = node.RenameAttr(scratch.c_str(), name);
    if (status != Y_OK) {
        node.RemoveAttr(scratch.c_str());
        return Y_ERROR;
    }
    return Y_OK;
}

status_t VSettingsStore::RemoveData(const char* name, uint32 type)
{
    Locked lock;
    YNode node;
    status_t status = StoreNode(&node);
    if (status != Y_OK)
        return status;
    attr_info info;
    status = node.GetAttrInfo(name, &info);
    if (status != Y_OK)
        return status;
    // A record of another type is left in place.
    if (info.type != type)
        return Y_ERROR;
    return node.RemoveAttr(name);
}
