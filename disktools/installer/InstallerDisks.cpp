/*
 * Joins the partitions a device scan finds with the volumes mounted now into one list, laid out in
 * three runs whose ends are kept as indexes. Rescan() walks the devices and then rebuilds the
 * list; a successful Mount() or Initialize() of a partition leads to a rebuild as well. Callers
 * get pointers into that list, so across such calls they must keep the id and look the target up
 * again.
 */
#include "InstallerDisks.h"

#include <Directory.h>
#include <Entry.h>
#include <FsInfo.h>
#include <Path.h>
#include <Volume.h>

#include <ground/SystemRoot.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace installer {

namespace {

struct MountedVolume {
    fs_info info;
    std::string mountedAt;
    bool taken = false;
};

std::vector<MountedVolume> MountedVolumes()
{
    // A volume whose root folder can't be opened is still listed, with mountedAt left empty.
    std::vector<MountedVolume> volumes;
    int32 cookie = 0;
    fs_info info;
    while (_kstatfs_(-1, &cookie, -1, nullptr, &info) == Y_OK) {
        MountedVolume volume;
        volume.info = info;
        YVolume v(info.dev);
        YDirectory root;
        YEntry entry;
        if (v.GetRootDirectory(&root) == Y_OK && root.GetEntry(&entry) == Y_OK)
            volume.mountedAt = unmap_system_path(entry.HostPath());
        volumes.push_back(volume);
    }
    return volumes;
}

}   // namespace

std::string DeviceDisplayName(const std::string& rawPath)
{
    // "/dev/disk/ide/0/master/0/raw" converts both fields and gives "IDE 0 master".
    unsigned bus = 0;
    char role[16] = "";
    if (sscanf(rawPath.c_str(), "/dev/disk/ide/%u/%15[a-z]/", &bus, role) == 2)
        return "IDE " + std::to_string(bus) + " " + role;
    // Each field takes one digit: "/dev/disk/scsi/020/raw" is bus 0, id 2, unit 0 and gives "SCSI
    // 2 unit 0"; "120" would give "SCSI 12 unit 0".
    unsigned id = 0, unit = 0;
    if (sscanf(rawPath.c_str(), "/dev/disk/scsi/%1u%1u%1u/", &bus, &id, &unit) == 3)
        return "SCSI " + std::to_string(bus * 10 + id) + " unit " + std::to_string(unit);
    if (rawPath.rfind("/dev/disk/floppy", 0) == 0)
        return "floppy";
    // For other devices the last path part is dropped: "/dev/disk/x/raw" becomes "/dev/disk/x". A
    // path without a slash, or with its only one in front, stays whole.
    size_t slash = rawPath.rfind('/');
    return slash == std::string::npos || slash == 0 ? rawPath : rawPath.substr(0, slash);
}

status_t Disks::Rescan(bool buses)
{
    // The targets are rebuilt even when the scan fails; the caller still gets the scan's status.
    status_t status = fDevices.RescanDevices(buses);
    UpdateMountingInfo();
    return status;
}

Target Disks::FromPartition(Partition* partition) const
{
    Target t;
    Device* device = partition->GetDevice();
    t.id = partition->UniqueID();
    // Borrowed from the device list, which keeps the ownership.
    t.partition = partition;
    t.volume = partition->VolumeDeviceID();
    t.volumeName = partition->VolumeName();
    t.fsShort = partition->FileSystemShortName();
    t.fsLong = partition->FileSystemLongName();
    t.mountedAt = partition->MountedAt();
    t.deviceName = device->Name();
    t.deviceDisplay = DeviceDisplayName(t.deviceName);
    t.index = partition->Index();
    t.deviceReadOnly = device->ReadOnly();
    t.virtualOnly = partition->GetSession()->VirtualPartitionOnly();
    t.hidden = partition->Hidden();
    if (t.volume >= 0) {
        // The volume's own name: it may have been renamed since the scan.
        fs_info info;
        if (fs_stat_dev(t.volume, &info) == Y_OK)
            t.volumeName = info.volume_name;
    }
    return t;
}

void Disks::UpdateMountingInfo()
{
    fDevices.UpdateMountingInfo();
    fTargets.clear();
    fMounted = fMountable = fInitializable = 0;
    std::vector<int32> seen;
    // A partition enters the list once, in the first run that offers it, so one already added as
    // mounted isn't repeated as mountable.
    auto add = [&](Partition* partition) {
        if (std::find(seen.begin(), seen.end(), partition->UniqueID()) == seen.end()) {
            seen.push_back(partition->UniqueID());
            fTargets.push_back(FromPartition(partition));
        }
        return false;
    };
    fDevices.EachMountedPartition(add);
    // Volumes that lie on no partition are mounted ones too.
    for (const MountedVolume& v : MountedVolumes()) {
        // Compared with the partitions' targets only; those must therefore be in the list before
        // this loop starts.
        bool onPartition = false;
        for (const Target& t : fTargets)
            onPartition = onPartition || (t.partition != nullptr && t.volume == int32(v.info.dev));
        if (onPartition)
            continue;
        Target t;
        t.id = kVolumeTargetBase + int32(v.info.dev);
        t.volume = int32(v.info.dev);
        t.volumeName = v.info.volume_name;
        t.fsShort = v.info.fsh_name;
        t.fsLong = v.info.fsh_name;
        t.mountedAt = v.mountedAt;
        t.deviceName = v.info.device_name[0] != '\0' ? v.info.device_name : v.mountedAt;
        t.deviceDisplay = v.info.device_name[0] != '\0' ? DeviceDisplayName(t.deviceName) : v.mountedAt;
        fTargets.push_back(t);
    }
    // The size after each run is that run's end. With two mounted partitions, one volume without
    // partition, three mountable partitions and one initializable, the ends are 3, 6 and 7, so
    // Mountable() is the entries 3 to 5.
    fMounted = fTargets.size();
    fDevices.EachMountablePartition(add);
    fMountable = fTargets.size();
    fDevices.EachInitializablePartition(add);
    fInitializable = fTargets.size();
}

// Takes the entries from "from" up to but without "to". The pointers hold until
// UpdateMountingInfo() clears the list.
std::vector<const Target*> Disks::Range(size_t from, size_t to) const
{
    std::vector<const Target*> out;
    for (size_t i = from; i < to && i < fTargets.size(); i++)
        out.push_back(&fTargets[i]);
    return out;
}

std::vector<const Target*> Disks::Mounted() const
{
    return Range(0, fMounted);
}

std::vector<const Target*> Disks::Mountable() const
{
    return Range(fMounted, fMountable);
}

std::vector<const Target*> Disks::Initializable() const
{
    return Range(fMountable, fInitializable);
}

const Target* Disks::WithID(int32 id) const
{
    for (const Target& t : fTargets)
        if (t.id == id)
            return &t;
    return nullptr;
}

status_t Disks::Mount(int32 id, int32* volume)
{
    // A target that is mounted already just yields its volume. The output is written on success
    // only.
    const Target* target = WithID(id);
    if (target == nullptr)
        return Y_ENTRY_NOT_FOUND;
    if (!target->Mounted()) {
        if (target->partition == nullptr)
            return Y_ENTRY_NOT_FOUND;
        status_t status = target->partition->Mount();
        if (status != Y_OK)
            return status;
        // This rebuild ends the life of the old target pointer, hence the second lookup by id.
        UpdateMountingInfo();
        target = WithID(id);
        if (target == nullptr || !target->Mounted())
            return Y_ENTRY_NOT_FOUND;
    }
    *volume = target->volume;
    return Y_OK;
}

status_t Disks::Initialize(int32 id, InitializeControlBlock* block, const char* fsName)
{
    // A volume without partition can't be initialized. The caller must pass a block, since a
    // user's "cancel" comes back as Y_OK with block->cancelled set, and the disk is then not
    // scanned again.
    const Target* target = WithID(id);
    if (target == nullptr || target->partition == nullptr)
        return Y_ENTRY_NOT_FOUND;
    status_t status = target->partition->Initialize(block, fsName);
    // The partition holds a new file system: learn it again.
    if (status == Y_OK && !block->cancelled)
        Rescan(false);
    return status;
}

}   // namespace installer
