#pragma once
// The places the Installer can copy from and onto, on one scan: the
// partitions of the device list (mounted, mountable, initializable), and
// every mounted volume that lies on no partition (the boot volume, a folder
// volume).

#include <DeviceList.h>
#include <StorageDefs.h>

#include <string>
#include <vector>

namespace installer {

// Ids of volumes that lie on no partition: this plus the volume id, so they
// never meet a partition's id.
constexpr int32 kVolumeTargetBase = 0x40000000;

struct Target {
    int32 id = -1;             // the partition's UniqueID, or kVolumeTargetBase + volume
    int32 volume = -1;         // the mounted volume, -1 when not mounted
    std::string volumeName;
    std::string fsShort;       // "yfs", "dos", ... ; empty when none was recognised
    std::string fsLong;
    std::string mountedAt;     // the mount point's system path ("/boot"), or empty
    std::string deviceName;    // the device's raw path; the mount point for a volume without one
    std::string deviceDisplay; // how the device is named in a list
    int32 index = 0;           // the partition's place in its map
    bool deviceReadOnly = false;
    bool virtualOnly = false;  // its session has no map
    bool hidden = false;
    Partition* partition = nullptr;   // none for a volume without partition

    bool Mounted() const { return volume >= 0; }
    // The system's own file system: "yfs", or the volume store's "vfs" that
    // the boot volume and folder volumes carry.
    bool IsSystemFS() const { return fsShort == "yfs" || fsShort == "vfs"; }
};

class Disks {
public:
    // Scans the devices again (asking the buses for new drives when
    // `buses`), then joins them with the mounted volumes.
    status_t Rescan(bool buses);
    // Joins the partitions with the volumes mounted now.
    void UpdateMountingInfo();

    const std::vector<Target>& Targets() const { return fTargets; }
    // Mounted ones, then mountable (a known file system, not mounted), then
    // initializable (neither).
    std::vector<const Target*> Mounted() const;
    std::vector<const Target*> Mountable() const;
    std::vector<const Target*> Initializable() const;
    const Target* WithID(int32 id) const;

    // Mounts a partition; the volume it became.
    status_t Mount(int32 id, int32* volume);
    // Makes a new empty file system of that kind on a partition, the
    // file system's dialog answering to the block's window.
    status_t Initialize(int32 id, InitializeControlBlock* block, const char* fsName);

private:
    Target FromPartition(Partition* partition) const;
    std::vector<const Target*> Range(size_t from, size_t to) const;

    DeviceList fDevices;
    // Mounted, then mountable, then initializable; the ends of each part.
    std::vector<Target> fTargets;
    size_t fMounted = 0, fMountable = 0, fInitializable = 0;
};

// A device's name for people: "IDE 0 master", "SCSI 2 unit 0", or its folder.
std::string DeviceDisplayName(const std::string& rawPath);

}   // namespace installer
