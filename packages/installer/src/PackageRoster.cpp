#include "installer/PackageRoster.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <strings.h>
#include <sys/file.h>
#include <vector>

#include "File.h"
#include "NodeInfo.h"
#include "Resources.h"
#include "Volume.h"
#include "YUTF8.h"
#include "installer/Settings.h"
#include "installer/WindowUtils.h"

namespace installer {

const char* const kRecordMimeType = "application/x-gvar-IPkg";

ListItem::~ListItem() = default;

PackageItem::PackageItem()
{
    record.AddString("package", "");
    record.AddString("version", "");
    record.AddString("developer", "");
    record.AddString("description", "");
    record.AddString("platforms", "");
    record.AddString("languages", "");
    record.AddInt32("mediatype", 0);
    record.AddInt32("softtype", 0);
    record.AddInt32("releasedate", 0);
    record.AddInt32("purchasedate", 0);
    record.AddInt32("installdate", 0);
    record.AddInt64("installsize", 0);
    record.AddInt32("registered", 0);
    record.AddString("sid", "");
    record.AddString("pid", "");
    record.AddString("vid", "");
    record.AddBool("regservice", true);
    record.AddBool("upservice", true);
    record.AddBool("anonsid", true);
}

PackageItem::~PackageItem() = default;

std::string PackageItem::String(const char* field) const
{
    std::string value;
    record.FindString(field, &value);
    return value;
}

int32 PackageItem::Int32(const char* field) const
{
    int32 value = 0;
    record.FindInt32(field, &value);
    return value;
}

namespace {

bool SameIgnoringCase(const std::string& a, const char* b)
{
    return b != nullptr && strcasecmp(a.c_str(), b) == 0;
}

void ReplaceField(YMessage* message, const char* name, const std::string& value)
{
    message->RemoveName(name);
    message->AddString(name, value);
}

std::string ReadStringAttr(const YNode& node, const char* name)
{
    char buffer[512];
    ssize_t n = node.ReadAttr(name, 'CSTR', 0, buffer, sizeof(buffer) - 1);
    if (n <= 0)
        return std::string();
    buffer[n] = '\0';
    return std::string(buffer, strnlen(buffer, (size_t)n));
}

// Whether a field holds the same values in both messages, or is in neither.
bool SameField(const YMessage& a, const YMessage& b, const char* name)
{
    type_code typeA = 0, typeB = 0;
    int32 countA = 0, countB = 0;
    bool inA = a.GetInfo(name, &typeA, &countA) == Y_OK;
    bool inB = b.GetInfo(name, &typeB, &countB) == Y_OK;
    if (!inA || !inB)
        return inA == inB;
    if (typeA != typeB || countA != countB)
        return false;
    for (int32 i = 0; i < countA; i++) {
        const void* dataA = nullptr;
        const void* dataB = nullptr;
        ssize_t sizeA = 0, sizeB = 0;
        if (a.FindData(name, typeA, i, &dataA, &sizeA) != Y_OK
            || b.FindData(name, typeB, i, &dataB, &sizeB) != Y_OK || sizeA != sizeB
            || memcmp(dataA, dataB, (size_t)sizeA) != 0)
            return false;
    }
    return true;
}

// Puts over `current` the fields that `changed` holds otherwise than
// `base`: their values replace the current ones, and a field `changed`
// dropped goes.
status_t ApplyChanges(YMessage* current, const YMessage& base, const YMessage& changed)
{
    std::vector<std::string> names;
    for (const YMessage* message : {&base, &changed}) {
        const char* name = nullptr;
        type_code type = 0;
        int32 count = 0;
        for (int32 i = 0; message->GetInfo(Y_ANY_TYPE, i, &name, &type, &count) == Y_OK; i++) {
            if (std::find(names.begin(), names.end(), name) == names.end())
                names.push_back(name);
        }
    }
    for (const std::string& name : names) {
        if (SameField(base, changed, name.c_str()))
            continue;
        current->RemoveName(name.c_str());
        type_code type = 0;
        int32 count = 0;
        bool fixed = false;
        if (changed.GetInfo(name.c_str(), &type, &count) != Y_OK
            || changed.GetInfo(name.c_str(), &type, &fixed) != Y_OK)
            continue;
        for (int32 i = 0; i < count; i++) {
            const void* data = nullptr;
            ssize_t size = 0;
            if (changed.FindData(name.c_str(), type, i, &data, &size) != Y_OK
                || current->AddData(name.c_str(), type, data, size, fixed) != Y_OK)
                return Y_ERROR;
        }
    }
    return Y_OK;
}

// An exclusive flock of a record file while it lives, so that one write of
// the record (its read of the record as it is now, then the write) happens
// at a time across programs.
class RecordLock {
public:
    explicit RecordLock(int fd) : fFd(fd)
    {
        while (flock(fFd, LOCK_EX) != 0 && errno == EINTR) {
        }
    }
    ~RecordLock() { flock(fFd, LOCK_UN); }
    RecordLock(const RecordLock&) = delete;
    RecordLock& operator=(const RecordLock&) = delete;

private:
    int fFd;
};

int32 ReadLongAttr(const YNode& node, const char* name)
{
    unsigned char bytes[4];
    if (node.ReadAttr(name, 'LONG', 0, bytes, sizeof(bytes)) != (ssize_t)sizeof(bytes))
        return 0;
    return (int32)((uint32)bytes[0] << 24 | (uint32)bytes[1] << 16 | (uint32)bytes[2] << 8
        | bytes[3]);
}

}   // namespace

PackageRoster::PackageRoster()
{
    Rewind();
}

void PackageRoster::Rewind()
{
    fVolumes.Rewind();
    fFolder.Unset();
    fStarting = true;
}

std::string PackageRoster::PackagesFolderPath()
{
    std::string path;
    const char* relative = FindDirectoryPath(Y_COMMON_SETTINGS_DIRECTORY, &path);
    return std::string(relative != nullptr ? relative : "home/config/settings")
        + "/Glenvar/packages";
}

std::string PackageRoster::RecordFileName(const std::string& name, const std::string& version)
{
    std::string stem = name + version;
    for (char& c : stem) {
        if (c == '/')
            c = '_';
    }
    const size_t limit = Y_FILE_NAME_LENGTH - 1 - 3;
    stem.resize(utf8_cut_length(stem.data(), stem.size(), limit));
    return stem + ".db";
}

status_t PackageRoster::FindPackagesFolder(int32 device, YEntry* entry)
{
    YVolume volume(device);
    YDirectory root;
    if (volume.InitCheck() != Y_OK || volume.GetRootDirectory(&root) != Y_OK)
        return Y_ERROR;
    YEntry found;
    if (root.FindEntry(PackagesFolderPath().c_str(), &found) != Y_OK)
        return Y_ERROR;
    struct stat st;
    if (found.GetStat(&st) != Y_OK || !S_ISDIR(st.st_mode))
        return Y_ERROR;
    *entry = found;
    return Y_OK;
}

bool PackageRoster::HasPackagesFolder(int32 device)
{
    YEntry entry;
    return FindPackagesFolder(device, &entry) == Y_OK;
}

status_t PackageRoster::CreatePackagesFolder(int32 device, YEntry* entry)
{
    YVolume volume(device);
    if (volume.InitCheck() != Y_OK)
        return volume.InitCheck();
    YDirectory root;
    status_t status = volume.GetRootDirectory(&root);
    if (status != Y_OK)
        return status;
    return CreateDirectoryPath(&root, PackagesFolderPath().c_str(), entry);
}

status_t PackageRoster::OpenFolder(int32 device)
{
    YEntry entry;
    if (FindPackagesFolder(device, &entry) != Y_OK)
        return Y_ERROR;
    return fFolder.SetTo(&entry);
}

status_t PackageRoster::GetNextPackage(PackageItem* item, int32 parts, int32 device)
{
    if (device >= 0 && fStarting) {
        fStarting = false;
        if (OpenFolder(device) != Y_OK)
            return Y_ERROR;
    }
    for (;;) {
        status_t status = Y_ENTRY_NOT_FOUND;
        if (fFolder.InitCheck() == Y_OK) {
            YEntry entry;
            while ((status = fFolder.GetNextEntry(&entry, false)) == Y_OK) {
                if (ReadRecord(item, &entry, parts) == Y_OK)
                    return Y_OK;
            }
        }
        if (device >= 0)
            return status < 0 ? status : Y_ERROR;
        YVolume volume;
        bool found = false;
        while (fVolumes.GetNextVolume(&volume) == Y_OK) {
            if (volume.IsPersistent() && OpenFolder(volume.Device()) == Y_OK) {
                found = true;
                break;
            }
        }
        if (!found) {
            fFolder.Unset();
            return status < 0 ? status : Y_ERROR;
        }
    }
}

status_t PackageRoster::FindPackage(PackageItem* item, const char* name, const char* version,
    const char* developer, int32 device)
{
    if (name == nullptr)
        return Y_ERROR;
    Rewind();
    PackageItem candidate;
    while (GetNextPackage(&candidate, kRecordInfo, device) == Y_OK) {
        if (SameIgnoringCase(candidate.String("package"), name)
            && (version == nullptr || candidate.String("version") == version)
            && (developer == nullptr || SameIgnoringCase(candidate.String("developer"), developer))) {
            *item = candidate;
            return Y_OK;
        }
        candidate = PackageItem();
    }
    return Y_ERROR;
}

status_t PackageRoster::FindPackageBySid(PackageItem* item, const char* sid, const char* pid,
    int32 device)
{
    if (sid == nullptr || pid == nullptr)
        return Y_ERROR;
    Rewind();
    PackageItem candidate;
    while (GetNextPackage(&candidate, kRecordInfo, device) == Y_OK) {
        if (SameIgnoringCase(candidate.String("sid"), sid)
            && SameIgnoringCase(candidate.String("pid"), pid)) {
            *item = candidate;
            return Y_OK;
        }
        candidate = PackageItem();
    }
    return Y_ERROR;
}

status_t PackageRoster::FindPreviousRelease(PackageItem* item, const char* name,
    const char* developer, int32 date, int32 device)
{
    if (name == nullptr)
        return Y_ERROR;
    Rewind();
    int64 best = 2147483647;
    bool found = false;
    PackageItem candidate;
    while (GetNextPackage(&candidate, kRecordInfo, device) == Y_OK) {
        if (SameIgnoringCase(candidate.String("package"), name)
            && (developer == nullptr || SameIgnoringCase(candidate.String("developer"), developer))) {
            int64 d = (int64)date - candidate.Int32("releasedate");
            if (d > 0 && d < best) {
                best = d;
                *item = candidate;
                found = true;
            }
        }
        candidate = PackageItem();
    }
    return found ? Y_OK : Y_ERROR;
}

status_t PackageRoster::ReadRecord(PackageItem* item, const YEntry* entry, int32 parts)
{
    YFile file(entry, Y_READ_ONLY);
    struct stat st;
    // Only files are records (links are not followed).
    if (file.InitCheck() != Y_OK || file.GetStat(&st) != Y_OK || !S_ISREG(st.st_mode))
        return Y_ERROR;
    YResources resources(&file);
    size_t size = 0;
    const void* info = resources.InitCheck() == Y_OK
        ? resources.LoadResource('info', 1, &size) : nullptr;
    if (info == nullptr) {
        // An older record: its fields are attributes of the file.
        YMessage* record = &item->record;
        ReplaceField(record, "package", ReadStringAttr(file, "pkgname"));
        ReplaceField(record, "version", ReadStringAttr(file, "pkgvers"));
        ReplaceField(record, "developer", ReadStringAttr(file, "pkgdeveloper"));
        ReplaceField(record, "description", ReadStringAttr(file, "pkgdescription"));
        record->RemoveName("releasedate");
        record->AddInt32("releasedate", ReadLongAttr(file, "pkgreleasedate"));
        record->RemoveName("installdate");
        record->AddInt32("installdate", ReadLongAttr(file, "pkginstalldate"));
        record->RemoveName("installsize");
        record->AddInt64("installsize", (int64)ReadLongAttr(file, "pkginstallsize"));
        record->RemoveName("mediatype");
        record->AddInt32("mediatype", 0);
        record->RemoveName("softtype");
        record->AddInt32("softtype", 255);
        record->RemoveName("regservice");
        record->AddBool("regservice", false);
        record->RemoveName("upservice");
        record->AddBool("upservice", false);
    } else {
        if ((parts & kRecordInfo) != 0) {
            YMessage read;
            if (read.Unflatten((const char*)info, (ssize_t)size) != Y_OK)
                return Y_ERROR;
            if (SettingsFile::Merge(&item->record, &read) != Y_OK)
                return Y_ERROR;
        }
        if ((parts & kRecordUpdate) != 0) {
            const void* update = resources.LoadResource('updt', 1, &size);
            if (update != nullptr) {
                if (item->update.Unflatten((const char*)update, (ssize_t)size) != Y_OK)
                    return Y_ERROR;
                item->upgradesCurrent = false;
            }
        }
    }
    entry_ref ref;
    if (entry->GetRef(&ref) != Y_OK)
        return Y_ERROR;
    item->recordRef = ref;
    if ((parts & kRecordInfo) != 0)
        item->readRecord = item->record;
    return Y_OK;
}

status_t PackageRoster::WriteRecord(PackageItem* item, int32 parts)
{
    YFile file(&item->recordRef, Y_READ_WRITE);
    if (file.InitCheck() != Y_OK)
        return Y_ERROR;
    RecordLock lock(file.FD());
    YMessage record = item->record;
    if ((parts & kRecordInfo) != 0) {
        PackageItem now;
        YEntry entry(&item->recordRef);
        if (ReadRecord(&now, &entry, kRecordInfo) == Y_OK) {
            record = now.record;
            if (ApplyChanges(&record, item->readRecord, item->record) != Y_OK)
                return Y_ERROR;
        }
    }
    YResources resources(&file);
    if (resources.InitCheck() != Y_OK) {
        // Not a resource file yet (a new record, or a damaged one).
        if (resources.SetTo(&file, true) != Y_OK)
            return Y_ERROR;
    }
    auto store = [&](type_code type, const YMessage& message) {
        ssize_t size = message.FlattenedSize();
        if (size <= 0)
            return false;
        std::string data((size_t)size, '\0');
        if (message.Flatten(data.data(), size) != Y_OK)
            return false;
        resources.RemoveResource(type, 1);
        return resources.AddResource(type, 1, data.data(), data.size()) == Y_OK;
    };
    if ((parts & kRecordInfo) != 0 && !store('info', record))
        return Y_ERROR;
    if ((parts & kRecordUpdate) != 0 && !store('updt', item->update))
        return Y_ERROR;
    if (resources.Sync() != Y_OK)
        return Y_ERROR;
    YNodeInfo info(&file);
    info.SetType(kRecordMimeType);
    if ((parts & kRecordInfo) != 0) {
        item->record = record;
        item->readRecord = record;
    }
    return Y_OK;
}

status_t PackageRoster::CreateRecord(PackageItem* item, int32 device)
{
    if (device < 0) {
        YVolume boot;
        status_t status = fVolumes.GetBootVolume(&boot);
        if (status != Y_OK)
            return status;
        device = boot.Device();
    }
    YEntry folderEntry;
    status_t status = CreatePackagesFolder(device, &folderEntry);
    if (status != Y_OK)
        return status;
    YDirectory folder(&folderEntry);
    if (folder.InitCheck() != Y_OK)
        return Y_ERROR;
    std::string name = RecordFileName(item->String("package"), item->String("version"));
    if (!folder.Contains(name.c_str())) {
        YFile file;
        status = folder.CreateFile(name.c_str(), &file, false);
        if (status != Y_OK)
            return status;
    }
    YEntry entry(&folder, name.c_str());
    entry_ref ref;
    status = entry.GetRef(&ref);
    if (status != Y_OK)
        return status;
    item->recordRef = ref;
    return WriteRecord(item, kRecordAll);
}

}   // namespace installer
