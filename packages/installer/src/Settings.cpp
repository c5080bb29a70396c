#include "installer/Settings.h"

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <vector>

#include "Directory.h"
#include "File.h"
#include "Point.h"
#include "Resources.h"
#include "ground/FindDirectory.h"
#include "installer/Alerts.h"
#include "installer/WindowUtils.h"

namespace installer {

const char* const kDefaultStoreServer = "localhost:8000";
SettingsFile* gSettings = nullptr;

namespace {

const char* const kFolderName = "Glenvar";
const char* const kFileName = "Pellam_settings";

// An flock held for the life of the object; -1 descriptor when it failed.
class FileLock {
public:
    FileLock(const std::string& path, int operation)
    {
        fFd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fFd >= 0) {
            while (flock(fFd, operation) != 0) {
                if (errno != EINTR) {
                    close(fFd);
                    fFd = -1;
                    break;
                }
            }
        }
    }
    ~FileLock()
    {
        if (fFd >= 0)
            close(fFd);   // releases the lock
    }
    bool Held() const { return fFd >= 0; }

private:
    int fFd;
};

bool WriteAll(int fd, const std::string& data)
{
    size_t done = 0;
    while (done < data.size()) {
        ssize_t n = write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += (size_t)n;
    }
    return true;
}

std::string Flattened(const YMessage& message)
{
    std::string out;
    ssize_t size = message.FlattenedSize();
    if (size <= 0)
        return out;
    out.resize((size_t)size);
    if (message.Flatten(out.data(), size) != Y_OK)
        out.clear();
    return out;
}

bool IsFixedType(type_code type)
{
    switch (type) {
        case 'BOOL': case 'BYTE': case 'SHRT': case 'LONG': case 'LLNG':
        case 'FLOT': case 'DBLE': case 'BPNT': case 'RECT': case 'PNTR':
            return true;
        default:
            return false;
    }
}

}   // namespace

SettingsFile::SettingsFile(bool readOnly)
    :
    fReadOnly(readOnly)
{
    SetDefaults();

    std::string common;
    status_t status = find_directory(Y_COMMON_SETTINGS_DIRECTORY, &common, true);
    YDirectory settingsFolder(common.c_str());
    YEntry folderEntry;
    if (status == Y_OK)
        status = settingsFolder.InitCheck();
    if (status == Y_OK)
        status = CreateDirectoryPath(&settingsFolder, kFolderName, &folderEntry);
    YDirectory folder(&folderEntry);
    if (status != Y_OK || folder.InitCheck() != Y_OK) {
        ShowFormattedAlert("Could not find \"%s\" folder.", kFolderName);
        return;
    }

    bool created = false;
    if (!folder.Contains(kFileName)) {
        // Made under the lock so two programs starting at once agree on
        // which one writes the defaults.
        FileLock fileLock(folder.HostPath() + "/." + kFileName + ".lock", LOCK_EX);
        if (!folder.Contains(kFileName)) {
            YFile file;
            if (!fileLock.Held() || folder.CreateFile(kFileName, &file, true) != Y_OK) {
                ShowAlert("Error creating settings file. Using defaults.");
                return;
            }
            fchmod(file.FD(), 0600);
            created = true;
        }
    }

    YEntry entry(&folder, kFileName);
    struct stat st;
    if (entry.InitCheck() != Y_OK || entry.GetStat(&st) != Y_OK || !S_ISREG(st.st_mode)) {
        ShowAlert("Error finding settings file.");
        return;
    }
    fEntry = entry;

    if (created) {
        bool readOnlyFlag = fReadOnly;
        fReadOnly = false;
        Save();
        fReadOnly = readOnlyFlag;
    } else {
        Load();
    }
}

void SettingsFile::SetDefaults()
{
    srand((unsigned)time(nullptr));

    // The system's own paths, as the folder choosers store them.
    std::string common = find_directory_system_path(Y_COMMON_DIRECTORY);
    std::string apps = find_directory_system_path(Y_APPS_DIRECTORY);

    settings.AddString("download/path", common + "/Downloads");
    settings.AddInt32("download/flags", 1);
    settings.AddInt32("comm/checkfreq", 2);
    settings.AddInt16("comm/checkday", (int16)(rand() % 7));
    settings.AddInt16("comm/checkhr", (int16)(rand() % 8));
    settings.AddBool("comm/listenerauto", false);
    settings.AddString("comm/servername", kDefaultStoreServer);
    settings.AddString("comm/proxy", "");
    settings.AddInt32("comm/proxyport", 8080);
    settings.AddBool("install/log", true);
    settings.AddString("install/logpath", common);
    settings.AddBool("install/preview", true);
    settings.AddBool("install/usepath", false);
    settings.AddString("install/path", apps);
    settings.AddInt32("register/mode", 0);
    YMessage registerData('RegD');
    settings.AddMessage("register/data", &registerData);
    settings.AddInt32("update/mode", 1);
    settings.AddPoint("general/setwindow", YPoint(-1, -1));
    settings.AddPoint("general/manwindow", YPoint(-1, -1));
    settings.AddInt16("general/prefpanel", 0);
    settings.AddInt32("logging/flags", -1);
    settings.AddInt32("notification/freq", 1);
}

std::string SettingsFile::Path() const
{
    return fEntry.InitCheck() == Y_OK ? fEntry.HostPath() : std::string();
}

std::string SettingsFile::LockPath() const
{
    std::string path = Path();
    size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return std::string();
    return path.substr(0, slash + 1) + "." + path.substr(slash + 1) + ".lock";
}

status_t SettingsFile::WriteResources(const type_code* types, const int32* ids,
    const YMessage* const* messages, int32 count, bool* opened)
{
    *opened = false;
    if (fEntry.InitCheck() != Y_OK)
        return Y_NO_INIT;
    FileLock fileLock(LockPath(), LOCK_EX);
    if (!fileLock.Held())
        return status_from_errno(errno);
    std::string path = Path();

    // The resources the file holds now, other programs' included.
    std::vector<YResources::Item> items;
    {
        YFile current(path.c_str(), Y_READ_ONLY);
        if (current.InitCheck() != Y_OK)
            return current.InitCheck();
        *opened = true;
        off_t size = 0;
        current.GetSize(&size);
        if (size > 0) {
            YResources resources(&current);
            if (resources.InitCheck() == Y_OK) {
                type_code type;
                int32 id;
                const char* name;
                size_t length;
                for (int32 i = 0; resources.GetResourceInfo(i, &type, &id, &name, &length); i++) {
                    const void* data = resources.LoadResource(type, id, &length);
                    items.push_back(YResources::Item{type, id, name != nullptr ? name : "",
                        std::string((const char*)data, data != nullptr ? length : 0)});
                }
            }
        }
    }
    for (int32 i = 0; i < count; i++) {
        std::string data = Flattened(*messages[i]);
        if (data.empty())
            return Y_ERROR;
        bool replaced = false;
        for (YResources::Item& item : items) {
            if (item.type == types[i] && item.id == ids[i]) {
                item.data = data;
                replaced = true;
            }
        }
        if (!replaced)
            items.push_back(YResources::Item{types[i], ids[i], "", data});
    }

    std::string block = build_resource_block(items);
    std::string temporary = path + ".XXXXXX";
    int fd = mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return status_from_errno(errno);
    fchmod(fd, 0600);
    bool ok = WriteAll(fd, block) && fsync(fd) == 0;
    int error = errno;
    ok = close(fd) == 0 && ok;
    if (ok && rename(temporary.c_str(), path.c_str()) != 0) {
        error = errno;
        ok = false;
    }
    if (!ok) {
        unlink(temporary.c_str());
        return status_from_errno(error != 0 ? error : EIO);
    }
    return Y_OK;
}

void SettingsFile::Save()
{
    if (fReadOnly)
        return;
    const type_code types[2] = {'Sett', 'Sett'};
    const int32 ids[2] = {0, 1};
    const YMessage* messages[2] = {&settings, &registration};
    bool opened = false;
    status_t status = WriteResources(types, ids, messages, 2, &opened);
    if (!opened) {
        ShowAlert("Could not save settings.");
        return;
    }
    if (status != Y_OK)
        ShowFormattedAlert("Error saving settings: %s.", status_string(status));
}

status_t SettingsFile::ReadMessage(type_code type, int32 id, YMessage* message) const
{
    if (fEntry.InitCheck() != Y_OK)
        return Y_NO_INIT;
    // Readers need no lock: the file is only ever replaced whole.
    YFile file(Path().c_str(), Y_READ_ONLY);
    if (file.InitCheck() != Y_OK)
        return file.InitCheck();
    YResources resources(&file);
    if (resources.InitCheck() != Y_OK)
        return resources.InitCheck();
    size_t size = 0;
    const void* data = resources.LoadResource(type, id, &size);
    if (data == nullptr)
        return Y_ENTRY_NOT_FOUND;
    return message->Unflatten((const char*)data, (ssize_t)size);
}

status_t SettingsFile::WriteMessage(type_code type, int32 id, const YMessage& message)
{
    const YMessage* messages[1] = {&message};
    bool opened = false;
    return WriteResources(&type, &id, messages, 1, &opened);
}

void SettingsFile::Load()
{
    YFile file(Path().c_str(), Y_READ_ONLY);
    if (fEntry.InitCheck() != Y_OK || file.InitCheck() != Y_OK) {
        ShowAlert("Could not read settings file.");
        return;
    }
    file.Unset();
    YMessage temporary;
    status_t status = ReadMessage('Sett', 0, &temporary);
    if (status == Y_OK)
        status = Merge(&settings, &temporary);
    if (status != Y_OK)
        ShowFormattedAlert("Could not read saved settings from disk: %s", status_string(status));

    temporary.MakeEmpty();
    status = ReadMessage('Sett', 1, &temporary);
    if (status == Y_OK)
        status = Merge(&registration, &temporary);
    if (status != Y_OK)
        ShowFormattedAlert("Could not read registration settings from disk: %s",
            status_string(status));
}

status_t SettingsFile::Merge(YMessage* target, const YMessage* source)
{
    status_t result = Y_OK;
    const char* name = nullptr;
    type_code type = 0;
    int32 count = 0;
    for (int32 i = 0; source->GetInfo(Y_ANY_TYPE, i, &name, &type, &count) == Y_OK; i++) {
        status_t removed = target->RemoveData(name, 0);
        if (removed == Y_ERROR)
            continue;
        bool fixed = IsFixedType(type);
        for (int32 j = 0; j < count; j++) {
            const void* data = nullptr;
            ssize_t size = 0;
            result = source->FindData(name, type, j, &data, &size);
            if (result != Y_OK)
                return result;
            result = target->AddData(name, type, data, size, fixed);
            if (result != Y_OK)
                return result;
        }
    }
    return result;
}

}   // namespace installer
