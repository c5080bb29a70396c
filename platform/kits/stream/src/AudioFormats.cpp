/*
 * Maps between numeric rate codes and sample rates in hertz, and turns a format code into sample
 * width, channel count, number type and byte order. Plain table lookups without shared state.
 */
#include "stream/AudioProtocol.h"

int32 audio_rate_for_code(int32 code)
{
    static const int32 kRates[16] = {8000, 5510, 16000, 11025, 27420, 18900, 32000, 22050, 44100, 37800, 44100,
        44100, 48000, 33075, 9600, 6620};
    if (code < 0 || code > 15)
        return 44100;
    return kRates[code];
}

// A rate of 22050 is first below 24589, the eighth threshold, so code 7 comes back. Codes 8 and 10
// are not returned, since 44100 maps to 11, so a code need not survive a round trip through its
// rate.
int32 audio_code_for_rate(int32 hertz)
{
    // The first threshold the rate is below picks the code (the thresholds
    // lie between neighbouring rates).
    static const int32 kThresholds[14] = {6040, 7277, 8764, 10288, 13282, 17390, 20414, 24589, 29622, 32533, 35359,
        40829, 46009, 2147483647};
    static const int32 kCodes[14] = {1, 15, 0, 14, 3, 2, 5, 7, 4, 6, 13, 9, 11, 12};
    for (int i = 0; i < 14; i++)
        if (hertz < kThresholds[i])
            return kCodes[i];
    return 12;
}

// An unknown code returns false before any output is written; a null pointer skips that output.
bool audio_format_layout(int32 formatCode, int32* bytesPerSample, int32* channels, bool* isFloat, bool* bigEndian)
{
    int32 bytes, count;
    bool floating = false, big = false;
    switch (formatCode) {
    case 0: bytes = 1; count = 1; break;
    case 1: bytes = 1; count = 2; break;
    case 2: bytes = 4; count = 1; floating = true; break;
    case 3: bytes = 4; count = 2; floating = true; break;
    case 4: bytes = 2; count = 1; big = true; break;
    case 5: bytes = 2; count = 2; big = true; break;
    case 12: bytes = 2; count = 1; break;
    case 13: bytes = 2; count = 2; break;
    default: return false;
    }
    if (bytesPerSample != nullptr)
        *bytesPerSample = bytes;
    if (channels != nullptr)
        *channels = count;
    if (isFloat != nullptr)
        *isFloat = floating;
    if (bigEndian != nullptr)
        *bigEndian = big;
    return true;
}
