#include "InstallerDisks.h"

#include <Directory.h>
#include <Entry.h>
#include <FsInfo.h>
#include <Path.h>
#include <Volume.h>

#include <ground/SystemRoot.h>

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
    unsigned bus = 0;
    char role[16] = "";
    if (sscanf(rawPath.c_str(), "/dev/disk/ide/%u/%15[a-z]/", &bus, role) == 2)
        return "IDE " + std::to_string(bus) + " " + role;
    unsigned id = 0, unit = 0;
    if (sscanf(rawPath.c_str(), "/dev/disk/scsi/%1u%1u%1u/", &bus, &id, &unit) == 3)
        return "SCSI " + std::to_string(bus * 10 + id) + " unit " + std::to_string(unit);
    if (rawPath.rfind("/dev/disk/floppy", 0) == 0)
        return "floppy";
    size_t slash = rawPath.rfind('/');
    return slash == std::string::npos || slash == 0 ? rawPath : rawPath.substr(0, slash);
}

status_t Disks::Rescan(bool buses)
{
    status_t status = fDevices.RescanDevices(buses);
    UpdateMountingInfo();
    return status;
}

void Disks::UpdateMountingInfo()
{
    fTargets.clear();
    std::vector<MountedVolume> volumes = MountedVolumes();
    fDevices.EachPartition([&](Partition* partition) {
        Target t;
        Device* device = partition->GetDevice();
        t.id = partition->UniqueID();
        t.partition = partition;
        t.volumeName = partition->VolumeName();
        t.fsShort = partition->FileSystemShortName();
        t.fsLong = partition->FileSystemLongName();
        t.deviceName = device->Name();
        t.deviceDisplay = DeviceDisplayName(t.deviceName);
        t.index = partition->Index();
        t.deviceReadOnly = device->ReadOnly();
        t.virtualOnly = partition->GetSession()->VirtualPartitionOnly();
        t.hidden = partition->Hidden();
        // Mounted when a volume's device is the partition's node (or the
        // raw device, for a session without map).
        std::string node = partition->NodePath();
        for (MountedVolume& v : volumes) {
            if (v.taken || (v.info.device_name != node && !(t.virtualOnly && v.info.device_name == t.deviceName)))
                continue;
            v.taken = true;
            t.volume = v.info.dev;
            t.mountedAt = v.mountedAt;
            t.volumeName = v.info.volume_name;
            snprintf(partition->Record().mount_path, sizeof(partition->Record().mount_path), "%s",
                v.mountedAt.c_str());
            break;
        }
        fTargets.push_back(t);
        return false;
    });
    for (const MountedVolume& v : volumes) {
        if (v.taken)
            continue;
        Target t;
        t.id = kVolumeTargetBase + int32(v.info.dev);
        t.volume = v.info.dev;
        t.volumeName = v.info.volume_name;
        t.fsShort = v.info.fsh_name;
        t.fsLong = v.info.fsh_name;
        t.mountedAt = v.mountedAt;
        t.deviceName = v.info.device_name[0] != '\0' ? v.info.device_name : v.mountedAt;
        t.deviceDisplay = v.info.device_name[0] != '\0' ? DeviceDisplayName(t.deviceName) : v.mountedAt;
        fTargets.push_back(t);
    }
}

std::vector<const Target*> Disks::Mounted() const
{
    std::vector<const Target*> out;
    for (const Target& t : fTargets)
        if (t.Mounted())
            out.push_back(&t);
    return out;
}

std::vector<const Target*> Disks::Mountable() const
{
    std::vector<const Target*> out;
    for (const Target& t : fTargets)
        if (!t.Mounted() && !t.fsShort.empty())
            out.push_back(&t);
    return out;
}

std::vector<const Target*> Disks::Initializable() const
{
    std::vector<const Target*> out;
    for (const Target& t : fTargets)
        if (!t.Mounted() && t.fsShort.empty() && !t.hidden)
            out.push_back(&t);
    return out;
}

const Target* Disks::WithID(int32 id) const
{
    for (const Target& t : fTargets)
        if (t.id == id)
            return &t;
    return nullptr;
}

status_t Disks::Mount(int32 id, dev_t* volume)
{
    const Target* target = WithID(id);
    if (target == nullptr)
        return Y_ENTRY_NOT_FOUND;
    if (target->Mounted()) {
        *volume = target->volume;
        return Y_OK;
    }
    // Partitions are mounted by the platform's mounting service; until it
    // can, an unmounted partition cannot take an installation.
    return Y_UNSUPPORTED;
}

status_t Disks::Initialize(int32 id, const char*)
{
    return WithID(id) == nullptr ? Y_ENTRY_NOT_FOUND : Y_UNSUPPORTED;
}

}   // namespace installer
