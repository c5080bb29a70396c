/*
 * Finds the disks of the machine and builds a tree from them: devices own sessions, sessions own
 * partitions, and raw pointers lead back up. RescanDevices collects the "raw" nodes, and the
 * Device constructor then reads geometry, sessions, partition maps and file systems, leaving the
 * recognition of formats to drive-setup add-ons that are loaded for one question at a time. The
 * mount state is not part of that scan: UpdateMountingInfo fills it in, and Mount and Unmount keep
 * it up to date for their own partition. The Each... methods walk the finished tree and stop at
 * the first item their function accepts.
 */
#include "DeviceList.h"
#include "Directory.h"
#include "Entry.h"
#include "FsInfo.h"
#include "Node.h"
#include "Path.h"
#include "Query.h"
#include "Volume.h"
#include "VolumeRoster.h"

#include <Window.h>
#include <YApplication.h>
#include <YMessage.h>

#include <ground/FileCalls.h>
#include <ground/FindDirectory.h>
#include <ground/Image.h>
#include <ground/Kernel.h>
#include <ground/SystemRoot.h>
#include <ground/TypeCodes.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cerrno>
#include <functional>
#include <sys/stat.h>

namespace {

// The field must be 256 bytes long, as the text fields of PartitionRecord are used here. A text of
// 300 characters is cut to 255 and a NUL.
void set_text(char* field, const char* text)
{
    snprintf(field, 256, "%s", text);
}

// Loads each add-on of a drive-setup folder in directory order and asks it
// through `ask` (the image and its path) until one answers true; the
// image is unloaded after each question. Whether one answered.
bool ask_add_ons(const char* kind, const std::function<bool(image_id, const std::string&)>& ask)
{
    std::string folder;
    if (find_directory(Y_SYSTEM_ADDONS_DIRECTORY, &folder, false) != Y_OK)
        return false;
    folder += "/";
    folder += kind;
    DIR* dir = sys_opendir(folder.c_str());
    if (dir == nullptr)
        return false;
    bool answered = false;
    while (!answered) {
        struct dirent* entry = sys_readdir(dir);
        if (entry == nullptr)
            break;
        if (strcmp(entry->d_name, ".") == 0 || strcmp(entry->d_name, "..") == 0)
            continue;
        std::string path = folder + "/" + entry->d_name;
        image_id image = load_add_on(path.c_str());
        // A file that cannot be loaded as an add-on is passed over, so stray files in the folder
        // do no harm to the search.
        if (image < 0)
            continue;
        answered = ask(image, path);
        // From here on nothing may point into the image: ask has to copy names and results out
        // before it returns, and a function found by symbol() is gone.
        unload_add_on(image);
    }
    sys_closedir(dir);
    return answered;
}

// Gives null when the image lacks the function, which lets callers treat a hook as optional. The
// pointer is good for as long as the image stays loaded.
template <typename Function>
Function symbol(image_id image, const char* name)
{
    void* location = nullptr;
    if (get_image_symbol(image, name, Y_SYMBOL_TYPE_TEXT, &location) != Y_OK)
        return nullptr;
    return reinterpret_cast<Function>(location);
}

// The raw nodes under a folder of "/dev/disk", depth first.
void find_raw_nodes(const std::string& folder, std::vector<std::string>* found, int depth)
{
    // The starting folder has depth 0, so folders up to eight levels below it are searched.
    if (depth > 8)
        return;
    DIR* dir = sys_opendir(folder.c_str());
    if (dir == nullptr)
        return;
    std::vector<std::string> names;
    while (struct dirent* entry = sys_readdir(dir)) {
        if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0)
            names.push_back(entry->d_name);
    }
    // The names were collected first so that the folder is closed before the descent; just one
    // folder is open at a time, however deep the tree.
    sys_closedir(dir);
    // Sorting fixes the order of devices, and with it the partition IDs, whatever order the folder
    // lists its entries in. It is text order: "10" comes before "2".
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        std::string path = folder + "/" + name;
        struct stat info;
        // lstat does not follow symbolic links, so a link to a folder is not entered and cannot
        // lead the search in circles.
        if (sys_lstat(path.c_str(), &info) != 0)
            continue;
        if (S_ISDIR(info.st_mode))
            find_raw_nodes(path, found, depth + 1);
        else if (name == "raw")
            found->push_back(path);
    }
}

// The CD's key in the track database: the lead-out's minutes, seconds
// and frames, their six decimal digits as six hexadecimal ones. False
// without a table of contents or when its lead-out lies past the answer.
bool cd_disc_key(int fd, int32* key)
{
    constexpr uint32 kReadToc = 10199;
    constexpr size_t kTocSize = 804;
    uint8 toc[kTocSize] = {};
    if (sys_ioctl(fd, kReadToc, toc, sizeof toc) != Y_OK)
        return false;
    int first = toc[2];
    int last = toc[3];
    // Without this check the entry count below could be zero or negative and the offset would land
    // on the wrong bytes.
    if (last < first)
        return false;
    // Four bytes of header are followed by 8 bytes per track, and the lead-out's entry comes after
    // the last track. Tracks 1 to 10 put it at 4 + 80 = 84, its time in bytes 89 to 91. The buffer
    // suffices for 99 tracks: 796 + 8 = 804.
    size_t leadOut = 4 + 8 * size_t(last - first + 1);
    if (leadOut + 8 > kTocSize)
        return false;
    // A lead-out at 45:30:12 becomes 0x453012, which is 4534290 in decimal.
    int minutes = toc[leadOut + 5];
    int seconds = toc[leadOut + 6];
    int frames = toc[leadOut + 7];
    *key = (minutes / 10) << 20 | (minutes % 10) << 16 | (seconds / 10) << 12 | (seconds % 10) << 8
        | (frames / 10) << 4 | frames % 10;
    return true;
}

// The lines of the track database's entry for the CD in the drive: the
// disc title, then a title per audio track. Empty when the boot volume
// holds no file with the disc's key, or that file has no track text.
std::vector<std::string> cd_track_lines(int fd)
{
    std::vector<std::string> lines;
    int32 key = 0;
    if (!cd_disc_key(fd, &key))
        return lines;
    YVolume boot;
    if (YVolumeRoster().GetBootVolume(&boot) != Y_OK)
        return lines;
    char predicate[64];
    // The key goes into the query as a decimal number, so the example above asks for
    // CD:key=4534290.
    snprintf(predicate, sizeof predicate, "%s=%d", "CD:key", int(key));
    YQuery query;
    if (query.SetVolume(&boot) != Y_OK || query.SetPredicate(predicate) != Y_OK || query.Fetch() != Y_OK)
        return lines;
    YEntry entry;
    // The first match is taken; further files with the same key are not looked at.
    if (query.GetNextEntry(&entry) != Y_OK)
        return lines;
    YNode node(&entry);
    // The size decides how much memory is reserved, so an empty text or one above 1 MiB is turned
    // down before that.
    attr_info info {};
    if (node.InitCheck() != Y_OK || node.GetAttrInfo("CD:tracks", &info) != Y_OK || info.size <= 0
        || info.size > (1 << 20))
        return lines;
    std::string text(size_t(info.size), '\0');
    ssize_t got = node.ReadAttr("CD:tracks", Y_STRING_TYPE, 0, text.data(), text.size());
    if (got <= 0)
        return lines;
    text.resize(size_t(got));
    // A NUL inside the data ends the text, so a terminator stored with it does not become part of
    // the last title.
    text.resize(strnlen(text.c_str(), text.size()));
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        // Empty lines are kept, as the position of a line decides which track it names: "A\n\nB"
        // gives "A", "" and "B". A newline at the very end adds no further line.
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

}   // namespace

Device* Partition::GetDevice() const
{
    return fSession->GetDevice();
}

uint64 Partition::ByteOffset() const
{
    // The session's offset counts device blocks and the partition's start counts blocks of the
    // record's own size, so each is scaled by itself. With a session at 0 and a start of 63 blocks
    // of 512 bytes the result is 32256.
    return uint64(fSession->Offset()) * fSession->GetDevice()->BlockSize() + fRecord.first_block * fRecord.block_size;
}

std::string Partition::NodePath() const
{
    // Session 0, partition 1 of a device in "/dev/disk/x" is "/dev/disk/x/0_1".
    return fSession->GetDevice()->Folder() + "/" + std::to_string(fSession->Index()) + "_" + std::to_string(fIndex);
}

std::string Partition::MountDevice() const
{
    // Here the partition stands for the whole device, so the raw node itself is mounted. Mount,
    // UpdateMountingInfo and Initialize all take the node from here, which keeps the comparison
    // with a volume's device name consistent.
    if (fSession->VirtualPartitionOnly())
        return fSession->GetDevice()->Name();
    return NodePath();
}

bool Partition::Mountable() const
{
    std::string fs = fRecord.fs_key;
    // "unknown" and "n/a" are the marks IdentifyFileSystem leaves, and "audio" the one for audio
    // tracks; none names a file system. A slash is refused because the key becomes a file name
    // below.
    if (Hidden() || fs.empty() || fs == "unknown" || fs == "n/a" || fs == "audio" || fs.find('/') != std::string::npos)
        return false;
    std::string folder;
    if (find_directory(Y_SYSTEM_ADDONS_DIRECTORY, &folder, false) != Y_OK)
        return false;
    struct stat st;
    // Mountable means that a regular file with the key's name lies in the file system add-on
    // folder; nothing is loaded or tried.
    return stat((folder + "/kernel/file_systems/" + fs).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

namespace {

// A folder at the top of the machine for a new mount point: the volume's
// name ("/" becomes ":"), or "disk"; then the name followed by 1, 2, ...
// An empty folder that holds no volume is used again.
status_t make_mount_point(const std::string& volumeName, std::string* point)
{
    std::string base = volumeName;
    for (char& c : base)
        if (c == '/')
            c = ':';
    if (base.empty() || base == "." || base == "..")
        base = "disk";
    const std::string& root = system_root();
    if (root.empty())
        return Y_NO_INIT;
    for (int counter = 0; counter < 1000; counter++) {
        std::string name = counter == 0 ? base : base + std::to_string(counter);
        // The names of the system's own folders are skipped, so a volume called "boot" gets
        // "/boot1".
        if (name == "boot" || name == "dev" || name == "pnp" || name[0] == '.')
            continue;
        std::string host = root + "/" + name;
        // mkdir both tests and claims the name in one step. The folder is made below the machine's
        // root folder, while the caller receives the path as the system sees it, "/" and the name.
        if (mkdir(host.c_str(), 0777) == 0) {
            *point = "/" + name;
            return Y_OK;
        }
        // Just an existing name is worth another number; other errors, such as a missing
        // permission, would return for the next name too.
        if (errno != EEXIST)
            return status_from_errno(errno);
        struct stat st;
        // A file, a link or a folder that already carries a volume is left alone, and the next
        // number is tried.
        if (lstat(host.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || is_mount_point_name(name))
            continue;
        DIR* folder = opendir(host.c_str());
        // A folder that cannot be opened counts as not empty. The loop ends at the first entry
        // other than "." and "..".
        bool empty = folder != nullptr;
        while (folder != nullptr && empty) {
            dirent* entry = readdir(folder);
            if (entry == nullptr)
                break;
            empty = strcmp(entry->d_name, ".") == 0 || strcmp(entry->d_name, "..") == 0;
        }
        if (folder != nullptr)
            closedir(folder);
        if (empty) {
            *point = "/" + name;
            return Y_OK;
        }
    }
    return Y_FILE_EXISTS;
}

// The mounted volume served from a device node, or -1.
int32 volume_of_device(const std::string& node, std::string* mountPoint)
{
    int32 cookie = 0;
    dev_t device;
    while ((device = next_dev(&cookie)) != dev_t(Y_BAD_VALUE)) {
        fs_info info;
        if (fs_stat_dev(device, &info) != Y_OK || node != info.device_name)
            continue;
        // The mount point: the volume's root folder as the machine names it.
        std::string found;
        // When a step of this chain fails the mount point stays empty, but the volume is still
        // reported.
        YVolume volume(device);
        YDirectory root;
        YEntry entry;
        YPath path;
        if (volume.GetRootDirectory(&root) == Y_OK && root.GetEntry(&entry) == Y_OK && entry.GetPath(&path) == Y_OK)
            found = unmap_system_path(path.Path());
        if (mountPoint != nullptr)
            *mountPoint = found;
        return int32(device);
    }
    return -1;
}

}   // namespace

// Mounts at the given path, or at a folder chosen from the volume name when the path is null or
// empty. The record changes after success alone; a folder made for a failed mount stays behind and
// can be picked again by make_mount_point.
status_t Partition::Mount(const char* where)
{
    if (fVolume >= 0)
        return Y_BUSY;
    std::string point = where != nullptr ? std::string(where) : std::string();
    if (point.empty()) {
        status_t made = make_mount_point(fRecord.volume_name, &point);
        if (made != Y_OK)
            return made;
    }
    status_t status = mount(fRecord.fs_key, point.c_str(), MountDevice().c_str(), 0, nullptr, 0);
    if (status != Y_OK)
        return status;
    fVolume = volume_of_device(MountDevice(), nullptr);
    set_text(fRecord.mount_path, point.c_str());
    return Y_OK;
}

status_t Partition::Unmount()
{
    // The path is needed as well as the volume, because unmounting goes by path. A volume whose
    // mount point could not be determined is therefore refused here.
    if (fVolume < 0 || fRecord.mount_path[0] == '\0')
        return Y_BAD_VALUE;
    status_t status = unmount(fRecord.mount_path);
    if (status != Y_OK)
        return status;
    fVolume = -1;
    fRecord.mount_path[0] = '\0';
    return Y_OK;
}

// Runs a file system add-on's initialize dialog and blocks until block->semaphore is released and
// the dialog's thread has ended. The status returned is that of waiting on the semaphore, not a
// result of the formatting.
status_t Partition::Initialize(InitializeControlBlock* block, const char* fileSystem)
{
    if (block == nullptr || block->window == nullptr || block->semaphore < 0 || fileSystem == nullptr
        || fileSystem[0] == '\0' || strchr(fileSystem, '/') != nullptr)
        return Y_BAD_VALUE;
    if (fVolume >= 0)
        return Y_BUSY;
    std::string folder;
    if (find_directory(Y_SYSTEM_ADDONS_DIRECTORY, &folder, false) != Y_OK)
        return Y_NAME_NOT_FOUND;
    std::string path = folder + "/" + kDriveSetupFsFolder + "/" + fileSystem;
    image_id image = load_add_on(path.c_str());
    if (image < 0)
        return Y_NAME_NOT_FOUND;
    // Looked up before the request is built, so an add-on without this hook can be unloaded and
    // answered with Y_UNSUPPORTED straight away.
    auto initialize = symbol<void (*)(YMessage*)>(image, "ds_fs_initialize");
    if (initialize == nullptr) {
        unload_add_on(image);
        return Y_UNSUPPORTED;
    }
    YMessage* request = new YMessage(block->what);
    bool whole = fSession->VirtualPartitionOnly();
    // -1 for both numbers stands for the whole device, matching the raw node that MountDevice
    // gives in that case.
    request->AddInt32("session", whole ? -1 : fSession->Index());
    request->AddInt32("partition", whole ? -1 : fIndex);
    request->AddPointer("window", block->window);
    request->AddData("image", Y_ANY_TYPE, &image, sizeof image);
    request->AddPointer("item", nullptr);
    request->AddString("device", MountDevice().c_str());
    request->AddInt32("block_size", int32(fSession->GetDevice()->BlockSize()));
    if (fRecord.volume_name[0] != '\0')
        request->AddString("name", fRecord.volume_name);
    // The dialog is the window the add-on adds; its code runs until its
    // thread ends, so the image stays until then.
    std::vector<YWindow*> before;
    // The windows are noted before the call so that the new one can be told apart afterwards.
    // Without an application object both loops do nothing and dialog stays -1.
    for (int32 i = 0; YWindow* window = yeb_app != nullptr ? yeb_app->WindowAt(i) : nullptr; i++)
        before.push_back(window);
    initialize(request);
    thread_id dialog = -1;
    for (int32 i = 0; YWindow* window = yeb_app != nullptr ? yeb_app->WindowAt(i) : nullptr; i++)
        if (std::find(before.begin(), before.end(), window) == before.end())
            dialog = window->Thread();
    status_t status;
    do {
        status = acquire_sem(block->semaphore);
    } while (status == Y_INTERRUPTED);
    if (dialog >= 0) {
        status_t ignored;
        wait_for_thread(dialog, &ignored);
    }
    unload_add_on(image);
    return status;
}

Partition* Session::PartitionAt(int32 index) const
{
    return index >= 0 && index < CountPartitions() ? fPartitions[size_t(index)].get() : nullptr;
}

// A device that cannot be opened or gives no geometry keeps its default values and has no
// sessions. nextID is shared by the devices of one scan, which makes partition IDs unique across
// them.
Device::Device(const std::string& rawPath, int32* nextID)
    : fPath(rawPath)
{
    int fd = sys_open(fPath.c_str(), O_RDONLY);
    if (fd < 0)
        return;
    device_geometry geometry {};
    status_t status = sys_ioctl(fd, DISK_GET_GEOMETRY, &geometry, sizeof(geometry));
    // Y_DEV_UNREADABLE still brings a usable geometry, so type and flags are taken over, but the
    // drive counts as having no media and no sessions are read.
    if (status == Y_OK || status == Y_DEV_UNREADABLE) {
        fType = geometry.device_type;
        fReadOnly = geometry.read_only != 0;
        fRemovable = geometry.removable != 0;
        if (geometry.bytes_per_sector != 0)
            fBlockSize = geometry.bytes_per_sector;
        // The cast makes the whole product 64 bits wide: 63 sectors, 300000 cylinders and 255
        // heads give 4819500000 blocks, too many for 32 bits.
        fBlocks = uint64(geometry.sectors_per_track) * geometry.cylinders * geometry.heads;
        fHasMedia = status == Y_OK;
        if (fHasMedia) {
            // The order matters: sessions must exist before their partitions can be read, and
            // NameAudioTracks writes into the partitions made by ReadSession.
            ReadSessions(fd);
            for (auto& session : fSessions)
                ReadSession(fd, session.get(), nextID);
            if (IsCD())
                NameAudioTracks(cd_track_lines(fd));
        }
    }
    sys_close(fd);
}

std::string Device::Folder() const
{
    size_t slash = fPath.rfind('/');
    return slash == std::string::npos ? fPath : fPath.substr(0, slash);
}

Session* Device::SessionAt(int32 index) const
{
    return index >= 0 && index < CountSessions() ? fSessions[size_t(index)].get() : nullptr;
}

void Device::ReadSessions(int fd)
{
    // Any other device is treated as one session that starts at block 0 and spans all blocks.
    if (!IsCD()) {
        auto session = std::make_unique<Session>();
        session->fDevice = this;
        session->fBlocks = int64(fBlocks);
        fSessions.push_back(std::move(session));
        return;
    }
    // A CD's sessions and audio tracks come from the first session add-on.
    for (int32 index = 0; index < 100; index++) {
        SessionExtent extent {};
        int32 result = -1;
        ask_add_ons(kDriveSetupSessionFolder, [&](image_id image, const std::string&) {
            auto nth = symbol<ds_get_nth_session_func>(image, "ds_get_nth_session");
            if (nth == nullptr)
                return false;
            // The first add-on with this function settles the question, even if it reports an
            // error. A result other than 0 marks the end of the sessions; with no add-on, -1
            // remains and the CD has none.
            result = nth(fd, index, int32(fBlockSize), &extent);
            return true;
        });
        if (result != 0)
            break;
        auto session = std::make_unique<Session>();
        session->fDevice = this;
        session->fIndex = index;
        session->fOffset = int64(extent.first_block);
        session->fBlocks = int64(extent.block_count);
        session->fState = extent.is_data ? Session::READABLE : Session::AUDIO;
        fSessions.push_back(std::move(session));
    }
}

// The first audio track's type is the disc title; each audio track's
// volume name is the next line, or stays empty when none is left.
void Device::NameAudioTracks(const std::vector<std::string>& lines)
{
    size_t next = 1;
    bool first = true;
    for (auto& session : fSessions) {
        if (!session->IsAudio() || session->fPartitions.empty())
            continue;
        // Data sessions use up no line. With the lines "Album", "One", "Two", the first audio
        // track gets the type "Album" and the name "One", the second the name "Two", and a third
        // stays unnamed.
        PartitionRecord& record = session->fPartitions.front()->fRecord;
        if (first && !lines.empty())
            set_text(record.type_label, lines[0].c_str());
        first = false;
        if (next < lines.size())
            set_text(record.volume_name, lines[next++].c_str());
    }
}

Partition* Device::AddPartition(Session* session, const PartitionRecord& record, int32* nextID)
{
    auto partition = std::make_unique<Partition>();
    partition->fSession = session;
    // The index is the count before the insertion, so partitions are numbered from 0 within their
    // session.
    partition->fIndex = session->CountPartitions();
    partition->fID = (*nextID)++;
    partition->fRecord = record;
    session->fPartitions.push_back(std::move(partition));
    // The pointer stays good when more partitions are added, because the vector moves the owning
    // pointers and not the partitions.
    return session->fPartitions.back().get();
}

void Device::ReadSession(int fd, Session* session, int32* nextID)
{
    // An audio track holds no map or file system to look for, so it gets a single made-up
    // partition over its full length and nothing is read from it.
    if (session->fState == Session::AUDIO) {
        session->fMapName = "audio";
        PartitionRecord record {};
        record.block_size = fBlockSize;
        record.block_count = uint64(session->fBlocks);
        set_text(record.fs_key, "audio");
        set_text(record.fs_name, "audio");
        AddPartition(session, record, nextID);
        return;
    }
    std::vector<uint8> block(fBlockSize);
    ssize_t got = sys_read_at(fd, off_t(session->fOffset) * fBlockSize, block.data(), block.size());
    if (got != ssize_t(block.size())) {
        // An unreadable first block: the medium may be swapped and written.
        session->fState = Session::UNREADABLE;
        session->fMapName = "unknown";
        fRemovable = true;
        fReadOnly = false;
        return;
    }
    session->fState = Session::READABLE;
    // Floppies are never asked for a partition map; they go on to be treated as one partition.
    if (!IsFloppy() && ReadPartitionMap(fd, block.data(), session, nextID)) {
        for (auto& partition : session->fPartitions) {
            PartitionRecord& record = partition->fRecord;
            // Whatever the map add-on wrote about the file system is dropped before the file
            // system add-ons are asked. Excluded partitions keep the empty key, which Mountable
            // refuses.
            record.fs_key[0] = record.fs_name[0] = record.volume_name[0] = '\0';
            if (!record.excluded)
                IdentifyFileSystem(fd, session, &record);
        }
        return;
    }
    // Without a map the session becomes one partition over all its blocks. The map name tells the
    // cases apart: "none" for a recognised file system, "unknown" for contents nobody recognised.
    PartitionRecord record {};
    record.block_size = fBlockSize;
    record.block_count = uint64(session->fBlocks);
    bool known = IdentifyFileSystem(fd, session, &record);
    session->fMapName = known ? "none" : "unknown";
    AddPartition(session, record, nextID);
}

bool Device::ReadPartitionMap(int fd, const uint8* block, Session* session, int32* nextID)
{
    return ask_add_ons(kDriveSetupPartitionFolder, [&](image_id image, const std::string& path) {
        auto id = symbol<ds_partition_id_func>(image, "ds_partition_id");
        if (id == nullptr || !id(block, int32(fBlockSize)))
            return false;
        auto name = symbol<ds_partition_name_func>(image, "ds_partition_name");
        const char* text = name != nullptr ? name() : nullptr;
        // A map name longer than the column's 31 characters is cut.
        session->fMapName = std::string(text != nullptr ? text : "unknown").substr(0, 31);
        session->fMapAddOn = path;
        // The listing is optional: an add-on that recognises the block but lacks it still ends the
        // search, and the session then has a map without partitions. Otherwise entries are taken
        // until the add-on answers with something other than 0.
        if (auto nth = symbol<ds_get_nth_map_func>(image, "ds_get_nth_map")) {
            for (int32 index = 0;; index++) {
                PartitionRecord record {};
                if (nth(fd, block, uint64(session->fOffset), int32(fBlockSize), index, &record) != 0)
                    break;
                // Mount state is set by Mount and UpdateMountingInfo alone, so what an add-on puts
                // there is discarded.
                record.mount_path[0] = '\0';
                // Texts an add-on left unterminated are cut at their field.
                for (char* field : {record.entry_name, record.type_label, record.fs_key, record.fs_name,
                         record.volume_name})
                    field[255] = '\0';
                AddPartition(session, record, nextID);
            }
        }
        if (auto flags = symbol<ds_partition_flags_func>(image, "ds_partition_flags"))
            flags(fMapFlags);
        session->fState = Session::READABLE;
        return true;
    });
}

bool Device::IdentifyFileSystem(int fd, Session* session, PartitionRecord* record)
{
    // The defaults go in first and remain when no add-on changes them.
    set_text(record->fs_key, "unknown");
    set_text(record->fs_name, "unknown");
    if (record->block_count == 0) {
        set_text(record->fs_key, "n/a");
        set_text(record->fs_name, "n/a");
        return false;
    }
    bool known = ask_add_ons(kDriveSetupFsFolder, [&](image_id image, const std::string&) {
        auto id = symbol<ds_fs_id_func>(image, "ds_fs_id");
        return id != nullptr && id(record, fd, uint64(session->fOffset), int32(fBlockSize));
    });
    // The add-ons fill these fields themselves, so their last byte is set to NUL before anyone
    // reads them as strings.
    record->fs_key[255] = record->fs_name[255] = record->volume_name[255] = '\0';
    return known;
}

DeviceList::DeviceList() = default;
DeviceList::~DeviceList() = default;

status_t DeviceList::RescanDevices(bool rescanBuses)
{
    // Destroys the whole tree, so pointers to devices, sessions and partitions from an earlier
    // scan are invalid after this call.
    fDevices.clear();
    // The buses are asked first, so that nodes which appear through it are found by the search
    // below. A bus without a rescan node is skipped, and failures are not reported.
    if (rescanBuses) {
        for (const char* bus : {"/dev/disk/ide/rescan", "/dev/disk/scsi/rescan"}) {
            int fd = sys_open(bus, O_RDONLY);
            if (fd >= 0) {
                sys_ioctl(fd, DISK_RESCAN_BUS);
                sys_close(fd);
            }
        }
    }
    std::vector<std::string> raws;
    find_raw_nodes("/dev/disk", &raws, 0);
    // Numbering starts over with each scan, so an ID kept from before can denote another partition
    // when the devices have changed.
    int32 nextID = 0;
    for (const std::string& raw : raws)
        fDevices.push_back(std::make_unique<Device>(raw, &nextID));
    return Y_OK;
}

Device* DeviceList::DeviceAt(int32 index) const
{
    return index >= 0 && index < CountDevices() ? fDevices[size_t(index)].get() : nullptr;
}

Device* DeviceList::DeviceNamed(const std::string& rawPath) const
{
    return EachDevice([&](Device* device) { return rawPath == device->Name(); });
}

Device* DeviceList::EachDevice(const std::function<bool(Device*)>& each) const
{
    for (const auto& device : fDevices)
        if (each(device.get()))
            return device.get();
    return nullptr;
}

// Goes through devices, sessions and partitions in the order they were found. The function returns
// true to stop, and that partition is the result; null means none was accepted.
Partition* DeviceList::EachPartition(const std::function<bool(Partition*)>& each) const
{
    for (const auto& device : fDevices) {
        for (int32 s = 0; s < device->CountSessions(); s++) {
            Session* session = device->SessionAt(s);
            for (int32 p = 0; p < session->CountPartitions(); p++)
                if (each(session->PartitionAt(p)))
                    return session->PartitionAt(p);
        }
    }
    return nullptr;
}

Partition* DeviceList::PartitionWithID(int32 id) const
{
    return EachPartition([id](Partition* partition) { return partition->UniqueID() == id; });
}

void DeviceList::UpdateMountingInfo()
{
    EachPartition([](Partition* partition) {
        std::string point;
        // Hidden partitions are not looked up and count as not mounted, which also empties their
        // mount path.
        partition->fVolume = partition->Hidden() ? -1 : volume_of_device(partition->MountDevice(), &point);
        set_text(partition->fRecord.mount_path, partition->fVolume >= 0 ? point.c_str() : "");
        // Returning false keeps the walk going, so that all partitions are brought up to date.
        return false;
    });
}

Partition* DeviceList::EachMountedPartition(const std::function<bool(Partition*)>& each) const
{
    // The caller's function stands last in the condition, so it is not called for partitions that
    // are filtered out. The two methods below work the same way.
    return EachPartition([&](Partition* partition) { return partition->Mounted() == Y_OK && each(partition); });
}

Partition* DeviceList::EachMountablePartition(const std::function<bool(Partition*)>& each) const
{
    return EachPartition([&](Partition* partition) {
        return partition->Mounted() != Y_OK && partition->Mountable() && each(partition);
    });
}

Partition* DeviceList::EachInitializablePartition(const std::function<bool(Partition*)>& each) const
{
    return EachPartition([&](Partition* partition) {
        Session* session = partition->GetSession();
        // Read-only devices, audio tracks, hidden and empty partitions are left out, as is
        // anything mounted, which Initialize would turn down with Y_BUSY.
        return partition->Mounted() != Y_OK && !partition->Hidden() && !session->IsAudio()
            && !session->GetDevice()->ReadOnly() && partition->Blocks() > 0 && each(partition);
    });
}
