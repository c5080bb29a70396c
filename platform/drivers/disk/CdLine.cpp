#include "CdLine.h"

#include "ground/DeviceDriver.h"
#include "ground/Kernel.h"
#include "ground/Machine.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const uint64 kCdRate = 44100;

int16 sample16(const uint8* at, bool bigEndian)
{
    return int16(bigEndian ? uint16(at[0] << 8 | at[1]) : uint16(at[0] | at[1] << 8));
}

}   // namespace

CdLine::~CdLine()
{
    for (auto& [raw, follow] : fDrives)
        if (follow.fd >= 0)
            close(follow.fd);
}

bool CdLine::Mix(int32* mix, size_t frames, bool followClock)
{
    // Taken before the state is read, so a change meanwhile is seen next time.
    Signature now;
    struct stat info;
    if (stat(machine_description_path().c_str(), &info) == 0) {
        now.machineSeconds = info.st_mtim.tv_sec;
        now.machineNanoseconds = info.st_mtim.tv_nsec;
        now.machineInode = info.st_ino;
    }
    if (stat((hardware_state_folder() + "/settings").c_str(), &info) == 0) {
        now.settingsSeconds = info.st_mtim.tv_sec;
        now.settingsNanoseconds = info.st_mtim.tv_nsec;
        now.settingsInode = info.st_ino;
    }
    if (fSilent && now == fSilentAt)
        return false;
    bool any = false;
    for (const Drive& drive : current_drives()) {
        if (!drive.cd)
            continue;
        Follow& follow = fDrives[drive.RawNode()];
        if (MixDrive(drive, &follow, mix, frames, followClock))
            any = true;
    }
    fSilent = !any;
    fSilentAt = now;
    return any;
}

bool CdLine::MixDrive(const Drive& drive, Follow* follow, int32* mix, size_t frames, bool followClock)
{
    PlayState state = read_play_state(drive.RawNode());
    const PlayState asStored = state;
    play_position(&state);   // a play past its end has completed
    if (drive.medium.empty()) {
        follow->startedAt = 0;
        return false;
    }
    if (state.status != AUDIO_PLAYING) {
        // The card takes the drive's sound a little after the drive's
        // clock: what the play gave before it completed, or before the
        // pause, is still to come. A stop, an eject or a new play cut it.
        uint64 until = 0;
        if (state.status == AUDIO_COMPLETED && asStored.status == AUDIO_PLAYING
            && follow->start == asStored.start && follow->startedAt == asStored.startedAt)
            until = uint64(asStored.end) * kCdFramesPerBlock;
        else if (state.status == AUDIO_PAUSED && follow->startedAt != 0 && follow->startedAt == state.startedAt)
            until = uint64(state.start) * kCdFramesPerBlock;
        // A card that fell more than a second behind (it was idle) has
        // lost that sound, as it does while the drive plays.
        if (follow->startedAt == 0 || follow->cursor >= until || (followClock && until - follow->cursor > kCdRate)) {
            follow->startedAt = 0;
            return false;
        }
        return MixFrames(drive, follow, until, state.volume, mix, frames);
    }
    // The drive's play head in frames, from its clock.
    bigtime_t elapsed = std::max<bigtime_t>(0, system_time() - state.startedAt);
    uint64 clockFrames = uint64(state.start) * kCdFramesPerBlock + uint64(elapsed) * kCdRate / 1000000;
    const uint64 end = uint64(state.end) * kCdFramesPerBlock;
    if (follow->start != state.start || follow->startedAt != state.startedAt) {
        // A new play or a resume: from its first frame, unless the card
        // comes to it late.
        follow->start = state.start;
        follow->startedAt = state.startedAt;
        follow->cursor = uint64(state.start) * kCdFramesPerBlock;
        if (followClock && clockFrames > follow->cursor + kCdRate)
            follow->cursor = clockFrames;
    } else if (followClock) {
        uint64 distance = clockFrames > follow->cursor ? clockFrames - follow->cursor : follow->cursor - clockFrames;
        if (distance > kCdRate)
            follow->cursor = std::min(clockFrames, end);
    }
    if (follow->cursor >= end)
        return false;
    return MixFrames(drive, follow, end, state.volume, mix, frames);
}

// Adds the drive's frames from the cursor on, no further than `end`, and
// moves the cursor past them.
bool CdLine::MixFrames(const Drive& drive, Follow* follow, uint64 end, uint32 volumeLevel, int32* mix,
    size_t frames)
{
    std::vector<CdTrack> tracks;
    if (!read_cue_sheet(drive.medium, &tracks))
        return false;
    size_t count = size_t(std::min<uint64>(frames, end - follow->cursor));
    std::vector<int16> samples(2 * count, 0);
    size_t done = 0;
    while (done < count) {
        size_t got = ReadFrames(follow, tracks, follow->cursor + done, samples.data() + 2 * done, count - done);
        if (got == 0)
            break;
        done += got;
    }
    follow->cursor += count;
    const int32 volume = int32(volumeLevel);
    for (size_t i = 0; i < 2 * count; i++)
        mix[i] += int32(samples[i]) * volume / 255;
    return true;
}

// Reads frames of the disc from `position` on, no further than the end of
// its track; a data track or an unreadable file reads as silence.
size_t CdLine::ReadFrames(Follow* follow, const std::vector<CdTrack>& tracks, uint64 position, int16* out,
    size_t frames)
{
    const uint64 block = position / kCdFramesPerBlock;
    const CdTrack* track = nullptr;
    for (const CdTrack& candidate : tracks)
        if (candidate.start <= block && block < uint64(candidate.start) + candidate.length)
            track = &candidate;
    if (track == nullptr)
        return frames;   // past the disc's end: silence
    const uint64 trackEnd = (uint64(track->start) + track->length) * kCdFramesPerBlock;
    size_t count = size_t(std::min<uint64>(frames, trackEnd - position));
    if (!track->audio)
        return count;
    // A file replaced meanwhile (a new rip saved over the old one) is read
    // anew: the cue sheet's offsets are the new file's.
    struct stat named, opened;
    if (follow->fd >= 0 && follow->file == track->file
        && (stat(track->file.c_str(), &named) != 0 || fstat(follow->fd, &opened) != 0
            || named.st_ino != opened.st_ino || named.st_dev != opened.st_dev)) {
        close(follow->fd);
        follow->fd = -1;
    }
    if (follow->fd < 0 || follow->file != track->file) {
        if (follow->fd >= 0)
            close(follow->fd);
        follow->fd = open(track->file.c_str(), O_RDONLY | O_CLOEXEC);
        follow->file = track->file;
    }
    if (follow->fd < 0)
        return count;
    const uint64 first = position - uint64(track->start) * kCdFramesPerBlock;
    const uint64 offset = track->fileOffset + first * 4;
    // Past the end of the file's sound (in its last block) is silence.
    const uint64 room = track->fileEnd > offset ? track->fileEnd - offset : 0;
    std::vector<uint8> bytes(size_t(std::min<uint64>(count * 4, room)));
    ssize_t got = bytes.empty() ? 0 : pread(follow->fd, bytes.data(), bytes.size(), off_t(offset));
    size_t whole = got > 0 ? size_t(got) / 4 : 0;
    for (size_t i = 0; i < whole; i++) {
        out[2 * i] = sample16(&bytes[4 * i], track->bigEndian);
        out[2 * i + 1] = sample16(&bytes[4 * i + 2], track->bigEndian);
    }
    return count;
}
