#pragma once
// Standard MIDI file bytes for the audio programs' tests: variable-length
// numbers, big-endian fields and a one-track file around a track body.

#include <cstdint>
#include <string>

namespace smf_bytes {

inline std::string Vlq(uint32_t n)
{
    std::string out(1, char(n & 0x7F));
    while (n >>= 7)
        out.insert(out.begin(), char(0x80 | (n & 0x7F)));
    return out;
}

inline std::string Be(uint32_t value, int bytes)
{
    std::string out;
    for (int i = bytes - 1; i >= 0; i--)
        out += char(value >> (8 * i));
    return out;
}

// A format 0 file of one track, `division` ticks a beat; the body ends
// with its own end-of-track event.
inline std::string OneTrack(const std::string& body, int division = 96)
{
    return "MThd" + Be(6, 4) + Be(0, 2) + Be(1, 2) + Be(uint32_t(division), 2) + "MTrk" + Be(uint32_t(body.size()), 4)
        + body;
}

// The tempo event of 120 beats a minute at time 0, and the end of a track.
inline const std::string kTempo120 = std::string("\0\xFF\x51\x03\x07\xA1\x20", 7);
inline const std::string kEndOfTrack = std::string("\0\xFF\x2F\0", 4);

}   // namespace smf_bytes
