#pragma once
// The machine's disk devices, with their sessions and partitions, as one
// scan of "/dev/disk" finds them. Each device is looked at once: its
// geometry, its sessions (one for a disk; a CD's from the session add-ons),
// each session's partition map (the first partition-map add-on that knows
// the session's first block) and each partition's file system (the
// file-system add-ons). Without a map the session is one partition.

#include <DriveSetup.h>
#include <ground/Status.h>
#include <ground/Types.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class Device;
class Session;
class YWindow;

// What Partition::Initialize hands on: the window that gets the answer of
// the file system's dialog (the request, with `what` as its code, "result"
// added), and the semaphore that window releases once it has taken it,
// setting `cancelled` when the volume was not initialised.
struct InitializeControlBlock {
    YWindow* window = nullptr;
    sem_id semaphore = -1;
    uint32 what = 0;
    bool cancelled = false;
};

class Partition {
public:
    Session* GetSession() const { return fSession; }
    Device* GetDevice() const;
    // The partition's place in its session's map, from 0.
    int32 Index() const { return fIndex; }
    // Unique among all partitions of the list.
    int32 UniqueID() const { return fID; }

    const char* Type() const { return fRecord.type_label; }
    const char* FileSystemShortName() const { return fRecord.fs_key; }
    const char* FileSystemLongName() const { return fRecord.fs_name; }
    const char* VolumeName() const { return fRecord.volume_name; }
    const char* MountedAt() const { return fRecord.mount_path; }
    bool Hidden() const { return fRecord.excluded != 0; }
    uint32 BlockSize() const { return fRecord.block_size; }
    // In the partition's blocks, from the start of its session.
    uint64 Offset() const { return fRecord.first_block; }
    uint64 Blocks() const { return fRecord.block_count; }
    // In bytes from the start of the device.
    uint64 ByteOffset() const;
    uint64 ByteSize() const { return fRecord.block_count * fRecord.block_size; }
    // The device node that stands for the partition: "<folder>/<session>_<index>".
    std::string NodePath() const;

    const PartitionRecord& Record() const { return fRecord; }
    PartitionRecord& Record() { return fRecord; }

    // Mounting. The node given to mount: the partition's node, or the raw
    // node when its session has no map.
    std::string MountDevice() const;
    // Y_OK when the partition is mounted (as the list last learnt it:
    // DeviceList::UpdateMountingInfo), Y_ENTRY_NOT_FOUND when not.
    status_t Mounted() const { return fVolume >= 0 ? Y_OK : Y_ENTRY_NOT_FOUND; }
    // The mounted volume's device id; -1 when not mounted.
    int32 VolumeDeviceID() const { return fVolume; }
    // Whether a file system of the machine knows the partition, so that it
    // can be mounted.
    bool Mountable() const;
    // Mounts the partition with its file system at `where`, or, without
    // one, at a new folder at the top of the machine named after its
    // volume ("/" in the name becomes ":"; "/disk" for a volume without a
    // name), followed by 1, 2, ... when that name is taken. Notes the
    // mount point and the volume.
    status_t Mount(const char* where = nullptr);
    status_t Unmount();
    // Initialises the partition with the file system's drive-setup add-on
    // ("yfs"): its dialog asks for the name, its answer goes to the block's
    // window, and this waits (on the block's semaphore) until the window has
    // it and the dialog is gone. Y_OK then; see the block's cancelled flag.
    status_t Initialize(InitializeControlBlock* block, const char* fileSystem);

private:
    friend class Device;
    friend class DeviceList;
    Session* fSession = nullptr;
    int32 fIndex = 0;
    int32 fID = 0;
    int32 fVolume = -1;
    PartitionRecord fRecord {};
};

class Session {
public:
    enum State { UNREADABLE = 1, READABLE = 2, AUDIO = 3 };

    Device* GetDevice() const { return fDevice; }
    int32 Index() const { return fIndex; }
    // In device blocks.
    int64 Offset() const { return fOffset; }
    int64 Blocks() const { return fBlocks; }
    int32 State() const { return fState; }
    bool IsAudio() const { return fState == AUDIO; }
    // "audio", "none" (one file system over the whole session), "unknown",
    // or the name of the map add-on's format ("mbr").
    const char* PartitionMapName() const { return fMapName.c_str(); }
    // The path of the add-on that recognised the map; empty when none did.
    const std::string& MapAddOn() const { return fMapAddOn; }
    // No map: the session's one partition is the whole session.
    bool VirtualPartitionOnly() const { return fMapAddOn.empty(); }

    int32 CountPartitions() const { return int32(fPartitions.size()); }
    Partition* PartitionAt(int32 index) const;

private:
    friend class Device;
    Device* fDevice = nullptr;
    int32 fIndex = 0;
    int64 fOffset = 0;
    int64 fBlocks = 0;
    int32 fState = UNREADABLE;
    std::string fMapName;
    std::string fMapAddOn;
    std::vector<std::unique_ptr<Partition>> fPartitions;
};

class Device {
public:
    // Scans the device at its raw path; `nextID` numbers the partitions.
    Device(const std::string& rawPath, int32* nextID);

    // The raw node ("/dev/disk/scsi/020/raw") and its folder.
    const char* Name() const { return fPath.c_str(); }
    std::string Folder() const;
    bool IsFloppy() const { return fPath.find("/floppy") != std::string::npos; }
    bool IsCD() const { return fType == 5; }
    uint8 DeviceType() const { return fType; }
    bool ReadOnly() const { return fReadOnly; }
    bool Removable() const { return fRemovable; }
    uint32 BlockSize() const { return fBlockSize; }
    // Blocks the device holds (sectors a track x cylinders x heads).
    uint64 Blocks() const { return fBlocks; }
    // Whether a medium is in: without one the device has no sessions.
    bool HasMedia() const { return fHasMedia; }
    // The two flag bytes of the map add-on that recognised a map.
    const uint8* MapFlags() const { return fMapFlags; }

    int32 CountSessions() const { return int32(fSessions.size()); }
    Session* SessionAt(int32 index) const;

private:
    void ReadSessions(int fd);
    void ReadSession(int fd, Session* session, int32* nextID);
    bool ReadPartitionMap(int fd, const uint8* block, Session* session, int32* nextID);
    bool IdentifyFileSystem(int fd, Session* session, PartitionRecord* record);
    Partition* AddPartition(Session* session, const PartitionRecord& record, int32* nextID);
    void NameAudioTracks(const std::vector<std::string>& lines);

    std::string fPath;
    uint8 fType = 0;
    bool fReadOnly = false;
    bool fRemovable = false;
    bool fHasMedia = false;
    uint32 fBlockSize = 512;
    uint64 fBlocks = 0;
    uint8 fMapFlags[2] = {0, 0};
    std::vector<std::unique_ptr<Session>> fSessions;
};

class DeviceList {
public:
    DeviceList();
    ~DeviceList();

    // Empties the list and scans "/dev/disk" again; with `rescanBuses` the
    // IDE and SCSI buses are asked to look for new drives first.
    status_t RescanDevices(bool rescanBuses);

    int32 CountDevices() const { return int32(fDevices.size()); }
    Device* DeviceAt(int32 index) const;
    // The device of a raw path, or none.
    Device* DeviceNamed(const std::string& rawPath) const;

    // Each function ends the walk by returning true; the one it ended on
    // is returned (none when it went through).
    Device* EachDevice(const std::function<bool(Device*)>& each) const;
    Partition* EachPartition(const std::function<bool(Partition*)>& each) const;
    Partition* PartitionWithID(int32 id) const;

    // Notes the mounted volumes in the partitions: each mounted one gets
    // its mount point and volume, the others lose theirs.
    void UpdateMountingInfo();
    // Walks as EachPartition does, over the mounted partitions; the
    // mountable ones (not mounted, not hidden, a file system the machine
    // mounts); the initializable ones (not mounted, not hidden, not audio,
    // on a writable device, not empty).
    Partition* EachMountedPartition(const std::function<bool(Partition*)>& each) const;
    Partition* EachMountablePartition(const std::function<bool(Partition*)>& each) const;
    Partition* EachInitializablePartition(const std::function<bool(Partition*)>& each) const;

private:
    std::vector<std::unique_ptr<Device>> fDevices;
};
