// The "cd" drive-setup session add-on: a CD's sessions from its table of
// contents, one a track: data tracks and audio tracks, each with its first
// block and its length.

#include <DriveSetup.h>

#include <ground/FileCalls.h>

namespace {

constexpr uint32 kReadToc = 10199;
constexpr size_t kTocSize = 804;

// The track's first block: its address in minutes, seconds and frames,
// less the two seconds of lead-in.
int64 block_of(const uint8* descriptor)
{
    return (int64(descriptor[5]) * 60 + descriptor[6]) * 75 + descriptor[7] - 150;
}

}   // namespace

extern "C" __attribute__((visibility("default"))) int32 ds_get_nth_session(int32 fd, int32 index, int32,
    SessionExtent* session)
{
    if (session == nullptr || index < 0)
        return -1;
    uint8 toc[kTocSize] = {};
    if (sys_ioctl(fd, kReadToc, toc, sizeof toc) != Y_OK)
        return -1;
    int first = toc[2];
    int last = toc[3];
    if (first < 1 || last < first || last > 99)
        return -1;
    int tracks = last - first + 1;
    // The lead-out descriptor must lie within the answer.
    if (4 + 8 * size_t(tracks + 1) > kTocSize || index >= tracks)
        return -1;
    const uint8* descriptor = toc + 4 + 8 * index;
    int64 start = block_of(descriptor);
    int64 end = block_of(descriptor + 8);
    if (start < 0 || end <= start)
        return -1;
    session->first_block = uint64(start);
    session->block_count = uint64(end - start);
    session->is_data = (descriptor[1] & 0x04) != 0 ? 1 : 0;
    return 0;
}
