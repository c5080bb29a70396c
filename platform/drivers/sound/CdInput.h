#pragma once
// The card's CD input: the CD drives' audio line summed into the data the
// card plays, in the card's playback format (converted from 44.1 kHz
// stereo by the nearest frame; mono takes the mean of both channels).
// Like the card's other levels, its CD attenuation and mute are kept in
// the parameter block but do not scale the samples; the drive's own
// volume does.

#include "SoundSinks.h"

#include "../disk/CdLine.h"

#include <vector>

class CdInput {
public:
    // When a drive plays, `mixed` holds `data` with the CD audio added and
    // the result is true; otherwise false and nothing is copied.
    bool Mix(const SoundFormat& format, bool fastClock, const char* data, size_t bytes, std::vector<char>* mixed);

private:
    CdLine fLine;
    uint64 fCarry = 0;   // the remainder of the rate conversion
    std::vector<int32> fFrames;
};
