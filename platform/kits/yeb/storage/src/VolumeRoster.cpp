// YVolumeRoster.

#include "VolumeRoster.h"

#include "FsInfo.h"
#include "NodeMonitor.h"
#include "StoragePrivate.h"
#include "Volume.h"

#include <YMessenger.h>

// Walks the mounted volumes through a next_dev cookie and forwards mount notices to one target at
// a time. The end of the list and a null argument both return Y_BAD_VALUE; Rewind restarts the
// walk.
YVolumeRoster::YVolumeRoster() : fCookie(0) {}

YVolumeRoster::~YVolumeRoster()
{
    StopWatching();
}

status_t YVolumeRoster::GetNextVolume(YVolume* volume)
{
    if (volume == nullptr)
        return Y_BAD_VALUE;
    dev_t device = next_dev(&fCookie);
    if ((int32)device < 0)
        return Y_BAD_VALUE;
    return volume->SetTo(device);
}

void YVolumeRoster::Rewind()
{
    fCookie = 0;
}

status_t YVolumeRoster::GetBootVolume(YVolume* volume)
{
    if (volume == nullptr)
        return Y_BAD_VALUE;
    return volume->SetTo(Y_BOOT_DEVICE);
}

status_t YVolumeRoster::StartWatching(const YMessenger& target)
{
    StopWatching();
    status_t status = watch_node(nullptr, Y_WATCH_MOUNT, target);
    // The copy is kept only after a successful watch, so a non-null fTarget means StopWatching has
    // something to cancel.
    if (status == Y_OK)
        fTarget = std::make_unique<YMessenger>(target);
    return status;
}

void YVolumeRoster::StopWatching()
{
    if (fTarget != nullptr)
        stop_watching(*fTarget);
    fTarget.reset();
}
