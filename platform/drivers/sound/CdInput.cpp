/*
 * Adds the CD line to a block of card samples: it works out how many 44.1 kHz frames the block
 * lasts, takes that many from the line and adds them to a copy of the data. The conversion
 * remainder carries over between calls, so one object should serve one continuous stream.
 */
#include "CdInput.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

int32 clamp16(int32 value)
{
    return std::clamp(value, -32768, 32767);
}

// The sample at `at` as a 16-bit value, and back.
int32 load(const uint8* at, const SoundFormat& format)
{
    switch (format.bytesPerSample) {
    case 1:
        // Unsigned bytes rest at 128: 0 becomes -32768 and 255 becomes 32512.
        return (int32(*at) - 128) << 8;
    case 4: {
        float f;
        memcpy(&f, at, 4);
        return int32(std::lround(std::clamp(f, -1.0f, 1.0f) * 32768.0f));
    }
    default:
        return format.bigEndian ? int16(uint16(at[0] << 8 | at[1])) : int16(uint16(at[0] | at[1] << 8));
    }
}

// Float samples are written from `exact` alone and the integer layouts from `value` alone, so the
// caller supplies both.
void store(uint8* at, const SoundFormat& format, int32 value, float exact)
{
    switch (format.bytesPerSample) {
    case 1:
        *at = uint8((clamp16(value) >> 8) + 128);
        break;
    case 4: {
        float f = std::clamp(exact, -1.0f, 1.0f);
        memcpy(at, &f, 4);
        break;
    }
    default: {
        uint16 bits = uint16(clamp16(value));
        if (format.bigEndian) {
            at[0] = uint8(bits >> 8);
            at[1] = uint8(bits);
        } else {
            at[0] = uint8(bits);
            at[1] = uint8(bits >> 8);
        }
    }
    }
}

}   // namespace

bool CdInput::Mix(const SoundFormat& format, bool fastClock, const char* data, size_t bytes,
    std::vector<char>* mixed)
{
    const size_t frameSize = size_t(format.FrameSize());
    const size_t frames = frameSize > 0 ? bytes / frameSize : 0;
    if (frames == 0 || format.rate <= 0)
        return false;
    // The CD frames that span these card frames at the card's rate.
    const uint64 scaled = uint64(frames) * 44100 + fCarry;
    // At 48000 Hz, 100 card frames give 4410000 / 48000 = 91 CD frames and carry 42000; the next
    // 100 give 92.
    const size_t cdFrames = size_t(scaled / uint64(format.rate));
    fFrames.assign(2 * std::max<size_t>(cdFrames, 1), 0);
    if (!fLine.Mix(fFrames.data(), cdFrames, !fastClock)) {
        // The carry advances even when nothing is mixed, which keeps the frame count exact over
        // time.
        fCarry = scaled % uint64(format.rate);
        return false;
    }
    fCarry = scaled % uint64(format.rate);
    mixed->assign(data, data + bytes);
    uint8* at = reinterpret_cast<uint8*>(mixed->data());
    for (size_t i = 0; i < frames; i++) {
        // CD frames are repeated or skipped, not interpolated: 3 CD frames over 4 card frames are
        // taken as 0, 0, 1, 2.
        const size_t source = cdFrames > 0 ? std::min(cdFrames - 1, i * cdFrames / frames) : 0;
        const int32 left = cdFrames > 0 ? fFrames[2 * source] : 0;
        const int32 right = cdFrames > 0 ? fFrames[2 * source + 1] : 0;
        for (int32 channel = 0; channel < format.channels; channel++) {
            const int32 cd = format.channels == 2 ? (channel == 0 ? left : right) : (left + right) / 2;
            uint8* sample = at + i * frameSize + size_t(channel) * size_t(format.bytesPerSample);
            float exact = 0;
            if (format.bytesPerSample == 4) {
                float f;
                memcpy(&f, sample, 4);
                // Summed in float to avoid rounding to 16 bits; a CD value of 16384 adds 0.5.
                exact = f + float(cd) / 32768.0f;
            }
            store(sample, format, load(sample, format) + cd, exact);
        }
    }
    return true;
}
