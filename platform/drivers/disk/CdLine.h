#pragma once
// The audio line of the CD drives, as the sound card's CD input hears it:
// the frames each playing drive reads off its disc (44.1 kHz, 16-bit
// stereo), scaled by the drive's volume and summed.
//
// The drives keep only a play state; the card pulls the audio when it plays
// a buffer and follows each drive with a cursor of its own. The cursor
// starts where a play (or a resume) starts and moves on by the frames the
// card takes, so the card's output holds the disc's samples without gaps or
// repeats while it plays. On a real-time card it jumps to the drive's play
// head when the two are more than a second apart (the card was idle, or the
// play began long before). A card behind the drive's clock when the play
// completes or pauses still takes what the play gave up to that point, so
// the end of the last track and the frames before a pause are not lost;
// after that, and at once on a stop or an eject, the drive gives silence.

#include "Drives.h"

#include <map>
#include <string>
#include <vector>

class CdLine {
public:
    CdLine() = default;
    ~CdLine();
    CdLine(const CdLine&) = delete;
    CdLine& operator=(const CdLine&) = delete;

    // Adds the next `frames` frames (interleaved left, right) of every
    // playing drive into `mix`, which holds 2 * frames values. Returns
    // false, leaving `mix` alone, when no drive plays.
    bool Mix(int32* mix, size_t frames, bool followClock);

private:
    struct Follow {
        uint32 start = 0;
        bigtime_t startedAt = 0;
        uint64 cursor = 0;   // frames from the start of the disc
        int fd = -1;
        std::string file;
    };
    bool MixDrive(const Drive& drive, Follow* follow, int32* mix, size_t frames, bool followClock);
    bool MixFrames(const Drive& drive, Follow* follow, uint64 end, uint32 volume, int32* mix, size_t frames);
    size_t ReadFrames(Follow* follow, const std::vector<CdTrack>& tracks, uint64 position, int16* out,
        size_t frames);

    std::map<std::string, Follow> fDrives;   // by raw node
    // The machine description's and the device settings' state when no
    // drive played: while it holds, none plays still (the card asks at
    // every buffer, offline renders thousands of times a second).
    struct Signature {
        long machineSeconds = -1, machineNanoseconds = 0, settingsSeconds = -1, settingsNanoseconds = 0;
        unsigned long machineInode = 0, settingsInode = 0;
        bool operator==(const Signature&) const = default;
    };
    Signature fSilentAt;
    bool fSilent = false;
};
