// The settings record and the window-number table of the Terminal program.

#include "TermSettings.h"

#include "Directory.h"
#include "Entry.h"
#include "File.h"
#include "NodeInfo.h"
#include "ground/FindDirectory.h"
#include "ground/Kernel.h"
#include "ground/SaveFile.h"
#include "ground/SystemRoot.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <string>
#include <unistd.h>

namespace term {

namespace {

void Put32(uint8* at, uint32 value)
{
    for (int i = 0; i < 4; i++)
        at[i] = uint8(value >> (8 * i));
}

uint32 Get32(const uint8* at)
{
    uint32 value = 0;
    for (int i = 0; i < 4; i++)
        value |= uint32(at[i]) << (8 * i);
    return value;
}

void PutFloat(uint8* at, float value)
{
    uint32 bits;
    memcpy(&bits, &value, 4);
    Put32(at, bits);
}

float GetFloat(const uint8* at)
{
    uint32 bits = Get32(at);
    float value;
    memcpy(&value, &bits, 4);
    return value;
}

}   // namespace

void EncodeRecord(const SettingsRecord& record, uint8* bytes)
{
    Put32(bytes, kTermRecordMagic);
    Put32(bytes + 4, kTermRecordVersion);
    PutFloat(bytes + 8, record.left);
    PutFloat(bytes + 12, record.top);
    memcpy(bytes + 16, record.block, kTermPrefBlockSize);
}

RecordStatus DecodeRecord(const uint8* bytes, size_t size, SettingsRecord* record)
{
    if (size < kTermRecordSize || Get32(bytes) != kTermRecordMagic)
        return RecordStatus::kNotPreference;
    if (Get32(bytes + 4) != kTermRecordVersion)
        return RecordStatus::kOutOfDate;
    const uint8* block = bytes + 16;
    int32 columns = int32(Get32(block)), rows = int32(Get32(block + 4));
    if (memchr(block + 16, 0, 128) == nullptr || columns < 1 || columns > 255 || rows < 1 || rows > 2000)
        return RecordStatus::kNotPreference;
    record->left = GetFloat(bytes + 8);
    record->top = GetFloat(bytes + 12);
    memcpy(record->block, block, kTermPrefBlockSize);
    return RecordStatus::kGood;
}

namespace {

constexpr const char* kWritingPrefix = ".terminal-";

// What writes cut short beside the record left, of Terminals that have ended.
void RemoveStaleWrites(const char* path)
{
    YEntry target(path, true);
    if (target.InitCheck() != Y_OK)
        return;
    const std::string hostPath = target.HostPath();
    remove_stale_temporaries(hostPath.substr(0, hostPath.rfind('/')), kWritingPrefix);
}

}   // namespace

RecordStatus ReadRecordFile(const char* path, SettingsRecord* record)
{
    RemoveStaleWrites(path);
    YFile file(path, Y_READ_ONLY);
    if (file.InitCheck() != Y_OK)
        return RecordStatus::kCannotOpen;
    uint8 bytes[kTermRecordSize];
    ssize_t got = file.Read(bytes, sizeof(bytes));
    return DecodeRecord(bytes, got > 0 ? size_t(got) : 0, record);
}

// The record goes whole, with its type, into a new file beside the old one,
// which then takes the old one's name: a write cut short (a full disk, the
// program ended part-way) leaves the old settings as they were, never an
// empty or short file that every later start calls no preference file. A
// file reached through a link is replaced; the link stays.
bool WriteRecordFile(const char* path, const SettingsRecord& record)
{
    static std::atomic<int32> sNumber {0};
    RemoveStaleWrites(path);
    YEntry target(path, true);
    YDirectory folder;
    if (target.InitCheck() != Y_OK || target.GetParent(&folder) != Y_OK)
        return false;
    const std::string name = kWritingPrefix + std::to_string(getpid()) + "-" + std::to_string(sNumber.fetch_add(1));
    YFile file;
    YEntry written;
    if (folder.CreateFile(name.c_str(), &file, true) != Y_OK || written.SetTo(&folder, name.c_str()) != Y_OK)
        return false;
    uint8 bytes[kTermRecordSize];
    EncodeRecord(record, bytes);
    bool ok = file.Write(bytes, sizeof(bytes)) == ssize_t(sizeof(bytes));
    mode_t mode = 0;
    if (ok && target.Exists() && target.GetPermissions(&mode) == Y_OK)
        ok = file.SetPermissions(mode & 07777) == Y_OK;
    if (ok) {
        YNodeInfo info(&file);
        info.SetType("application/x-vnd.Yeb-pref");
        ok = file.Sync() == Y_OK;
    }
    file.Unset();
    if (ok)
        ok = written.Rename(target.Name(), true) == Y_OK;
    if (!ok)
        written.Remove();
    return ok;
}

std::string RecordError(RecordStatus status, const char* path)
{
    char text[1200];
    switch (status) {
    case RecordStatus::kGood:
        return "";
    case RecordStatus::kCannotOpen:
        snprintf(text, sizeof(text), "Can't open %s.", path);
        return text;
    case RecordStatus::kNotPreference:
        snprintf(text, sizeof(text), "%s is not a Terminal preference file.", path);
        return text;
    case RecordStatus::kOutOfDate:
        snprintf(text, sizeof(text), "Terminal preference file %s is out-of-date.", path);
        return text;
    }
    return "";
}

std::string DefaultSettingsPath(bool create)
{
    char folder[1024];
    if (find_directory(Y_USER_SETTINGS_DIRECTORY, folder, sizeof(folder), create) != Y_OK)
        return "";
    return std::string(folder) + "/Terminal";
}

// ---- window numbers

namespace {

const char* const kNamesPort = "TerminalNames";

// A port per number taken, owned by its terminal, so it goes with the
// team: the table is rebuilt from these when the shared one is lost.
std::string MarkerName(int32 number)
{
    return std::string(kNamesPort) + " " + std::to_string(number);
}

bool TeamAlive(team_id team)
{
    team_info info;
    return team > 0 && get_team_info(team, &info) == Y_OK;
}

void RebuildTable(int32* table)
{
    for (int32 i = 0; i < kTermNameSlots; i++) {
        table[i] = 0;
        port_id marker = find_port(MarkerName(i + 1).c_str());
        port_info info;
        if (marker >= 0 && get_port_info(marker, &info) == Y_OK && TeamAlive(info.team))
            table[i] = info.team;
    }
}

// Terminals of one system root take turns through a lock file in it; the
// lock goes with its process, so a killed holder never blocks the rest.
class StartLock {
public:
    StartLock()
    {
        std::string folder = map_system_path("/boot/var/tmp");
        mkdir(map_system_path("/boot/var").c_str(), 0700);
        mkdir(folder.c_str(), 0700);
        fFD = open((folder + "/TerminalNames.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fFD >= 0)
            flock(fFD, LOCK_EX);
    }
    ~StartLock()
    {
        if (fFD >= 0)
            close(fFD);
    }

private:
    int fFD = -1;
};

}   // namespace

int32 TakeWindowNumber(bigtime_t timeout)
{
    StartLock lock;
    int32 table[kTermNameSlots] = {};
    port_id port = find_port(kNamesPort);
    if (port < 0) {
        port = create_port(1, kNamesPort);
        if (port < 0)
            return 0;
        set_port_owner(port, 2);
        RebuildTable(table);
    } else {
        int32 code = 0;
        ssize_t got = read_port_etc(port, &code, table, sizeof(table), Y_RELATIVE_TIMEOUT, timeout);
        if (got != ssize_t(sizeof(table)))
            RebuildTable(table);
    }
    int32 number = 0;
    team_id self = current_team();
    for (int32 i = 0; i < kTermNameSlots; i++) {
        if (table[i] == 0 || !TeamAlive(table[i])) {
            table[i] = self;
            number = i + 1;
            break;
        }
    }
    if (number != 0)
        create_port(1, MarkerName(number).c_str());
    write_port_etc(port, 0, table, sizeof(table), Y_RELATIVE_TIMEOUT, timeout);
    return number;
}

}   // namespace term
