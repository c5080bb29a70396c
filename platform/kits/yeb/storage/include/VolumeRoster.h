#pragma once
// YVolumeRoster: walks the mounted volumes and watches mounts and unmounts
// ('NDMN' messages with "opcode" Y_DEVICE_MOUNTED, "new device", "device",
// "directory", or Y_DEVICE_UNMOUNTED, "device").

#include "StorageDefs.h"

#include <memory>

class YMessenger;
class YVolume;

class YVolumeRoster {
public:
    YVolumeRoster();
    ~YVolumeRoster();

    // Y_BAD_VALUE after the last volume.
    status_t GetNextVolume(YVolume* volume);
    void Rewind();
    status_t GetBootVolume(YVolume* volume);

    status_t StartWatching(const YMessenger& target);
    void StopWatching();
    const YMessenger* Messenger() const { return fTarget.get(); }

private:
    int32 fCookie;
    std::unique_ptr<YMessenger> fTarget;
};
