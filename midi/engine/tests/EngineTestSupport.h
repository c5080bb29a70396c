// Fixtures for the engine's tests: instrument files written on the fly, MIDI
// files made by hand, and rendering helpers.
#ifndef TONAL_ENGINE_TEST_SUPPORT_H
#define TONAL_ENGINE_TEST_SUPPORT_H

#include <math.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "EngineInternal.h"

namespace enginetest {

using namespace eng;

// Builds instrument resources and MIDI files as big-endian bytes in memory, writes resources to a
// temporary file, and steps an engine by hand so that a test can measure the pitch and level of
// what it plays. Put16 and Put32 append the high byte first, so 480 becomes 01 E0, and the record
// builders rely on them for their layout. Render works on the global engine, so one must be
// running, normally through an EngineScope that outlives the call. Its interleaved stereo output
// is what Frequency and Rms take, with positions counted in frames.
inline void Put16(std::vector<uint8>& b, uint16 v)
{
    b.push_back(uint8(v >> 8));
    b.push_back(uint8(v));
}

inline void Put32(std::vector<uint8>& b, uint32 v)
{
    b.push_back(uint8(v >> 24));
    b.push_back(uint8(v >> 16));
    b.push_back(uint8(v >> 8));
    b.push_back(uint8(v));
}

// An extended 'snd ' resource of 16-bit mono frames.
inline std::vector<uint8> Sound16(const std::vector<int16>& frames, double rate, int baseNote, uint32 loopStart = 0,
    uint32 loopEnd = 0)
{
    std::vector<uint8> b;
    // Format 1 with no data types and no commands, so the sound header starts at byte 6 and the
    // samples at byte 70.
    Put16(b, 1);
    Put16(b, 0);
    Put16(b, 0);
    size_t h = b.size();
    b.resize(h + 64, 0);
    WriteBE32(&b[h + 4], 1);
    // The rate is 16.16 fixed point: 22050 is stored as 0x56220000. It has to stay below 65536 to
    // fit.
    WriteBE32(&b[h + 8], uint32(lround(rate * 65536)));
    WriteBE32(&b[h + 12], loopStart);
    WriteBE32(&b[h + 16], loopEnd);
    // 0xFF marks the extended header, which is what gives the frame count and sample size below
    // their places.
    b[h + 20] = 0xFF;
    b[h + 21] = uint8(baseNote);
    WriteBE32(&b[h + 22], uint32(frames.size()));
    WriteBE16(&b[h + 48], 16);
    for (int16 s : frames)
        Put16(b, uint16(s));
    return b;
}

// An 'INST' record: splits of (low, high, sample id), or one sample.
inline std::vector<uint8> Inst(int16 sampleId, uint8 flags1, uint8 flags2,
    const std::vector<std::tuple<int, int, int>>& splits = {}, bool extended = false)
{
    std::vector<uint8> b;
    Put16(b, uint16(sampleId));
    Put16(b, 0);
    b.push_back(0);
    // The 0x02 bit and the tail appended at the end go together. Ask for them through `extended`;
    // setting the bit in flags1 alone would announce a tail that isn't there.
    b.push_back(uint8(flags1 | (extended ? 0x02 : 0)));
    b.push_back(flags2);
    b.push_back(0);
    Put16(b, 0);
    Put16(b, 0);
    Put16(b, uint16(splits.size()));
    // Eight bytes a split: (60, 72, 128) becomes 3C 48 00 00 00 80 00 00.
    for (auto& [low, high, id] : splits) {
        b.push_back(uint8(low));
        b.push_back(uint8(high));
        Put16(b, 0);
        Put16(b, uint16(id));
        Put16(b, 0);
    }
    if (extended) {
        Put16(b, 0x8000);
        Put16(b, 0);
        b.push_back(0);
        b.push_back(0);
        for (int i = 0; i < 12; i++)
            b.push_back(0);
        b.push_back(1);
        Put32(b, FourCC("DMOD"));
    }
    return b;
}

// A looped sine of exactly `periods` periods, `perPeriod` frames each.
inline std::vector<int16> Sine(int perPeriod, int periods, double amplitude = 16000)
{
    // Whole periods make the end meet the start without a step when looped. With perPeriod 4 one
    // period is 0, 16000, 0, -16000. The amplitude must not exceed 32767.
    std::vector<int16> v;
    for (int i = 0; i < perPeriod * periods; i++)
        v.push_back(int16(lround(amplitude * sin(2 * M_PI * i / perPeriod))));
    return v;
}

struct Resource {
    uint32 type;
    int32 id;
    std::string name;
    std::vector<uint8> data;
};

// The process id keeps test processes running side by side apart; within one process the same name
// gives the same path.
inline std::string TempPath(const std::string& name)
{
    const char* dir = getenv("TMPDIR");
    std::string base = dir != nullptr ? dir : "/tmp";
    return base + "/tonal-" + std::to_string(getpid()) + "-" + name;
}

inline std::string WriteResourceFile(const std::string& name, const std::vector<Resource>& resources)
{
    std::string path = TempPath(name);
    // Removes a leftover of the same name, so the file holds just the resources given here. An
    // empty result means it couldn't be opened; otherwise the caller has to delete it.
    unlink(path.c_str());
    ResourceFile* f = OpenResourceFile(path.c_str(), true);
    if (f == nullptr)
        return "";
    for (const Resource& r : resources)
        AddResource(f, r.type, r.id, r.name.c_str(), r.data.data(), uint32(r.data.size()));
    CloseResourceFile(f);
    return path;
}

// A format 0 MIDI file from raw track bytes (deltas included).
inline std::vector<uint8> Smf(const std::vector<std::vector<uint8>>& tracks, uint16 division = 480,
    int headerTracks = -1)
{
    std::vector<uint8> b = {'M', 'T', 'h', 'd', 0, 0, 0, 6};
    // More than one track makes it format 1. A headerTracks of zero or more replaces the real
    // count, so a test can write a header that disagrees with its chunks. End-of-track events must
    // come from the caller.
    Put16(b, tracks.size() > 1 ? 1 : 0);
    Put16(b, uint16(headerTracks >= 0 ? headerTracks : int(tracks.size())));
    Put16(b, division);
    for (const auto& t : tracks) {
        b.insert(b.end(), {'M', 'T', 'r', 'k'});
        Put32(b, uint32(t.size()));
        b.insert(b.end(), t.begin(), t.end());
    }
    return b;
}

inline std::vector<uint8> Tagged(const std::vector<uint8>& bytes)
{
    return bytes;
}

// Runs an engine at a rate code for the duration of a test.
struct EngineScope {
    // What EngineCreate returned. Nothing here checks it, so a test that depends on the engine
    // should.
    int32 code;
    explicit EngineScope(int16 rateCode = 2, uint32 flags = 3, int16 synth = 28, int16 limiter = 7,
        int16 sample = 4, int16 interpolation = 2)
    {
        // The order differs from the constructor's: interpolation comes second here and last
        // there.
        code = EngineCreate(rateCode, interpolation, flags, synth, limiter, sample);
    }
    ~EngineScope() { EngineStop(); }
};

// Renders n slices and returns the 16-bit stereo frames.
inline std::vector<int16> Render(int slices)
{
    std::vector<int16> out;
    Engine* engine = gEngine;
    std::vector<int16> slice(size_t(engine->sliceFrames) * 2);
    for (int i = 0; i < slices; i++) {
        // Time moves one slice per pass, independent of the wall clock, so a run doesn't depend on
        // the machine's speed.
        engine->clock += kSliceMicroseconds;
        RenderSlice(engine);
        std::fill(slice.begin(), slice.end(), 0);
        // Only the frames reported as converted are appended, so the result can be shorter than
        // slices × sliceFrames.
        int32 frames = ConvertSlice(engine, slice.data(), engine->sliceFrames);
        out.insert(out.end(), slice.begin(), slice.begin() + frames * 2);
    }
    return out;
}

// Frequency by counting rising zero crossings of one channel.
inline double Frequency(const std::vector<int16>& stereo, int channel, double rate, size_t from, size_t to)
{
    int crossings = 0;
    size_t first = 0, last = 0;
    for (size_t i = from + 1; i < to; i++) {
        // Zero counts as positive, so -5, 0, 7 is one crossing and not two.
        if (stereo[2 * (i - 1) + channel] < 0 && stereo[2 * i + channel] >= 0) {
            if (crossings == 0)
                first = i;
            last = i;
            crossings++;
        }
    }
    if (crossings < 2)
        return 0;
    // n crossings enclose n - 1 periods. Crossings at frames 100, 200 and 300 at 44100 Hz give 2 ×
    // 44100 / 200 = 441 Hz. Fewer than two have no span to divide by, hence the 0 above.
    return (crossings - 1) * rate / double(last - first);
}

// The range is half-open and must not be empty, as its length is the divisor.
inline double Rms(const std::vector<int16>& stereo, int channel, size_t from, size_t to)
{
    double sum = 0;
    for (size_t i = from; i < to; i++)
        sum += double(stereo[2 * i + channel]) * stereo[2 * i + channel];
    return sqrt(sum / double(to - from));
}

}  // namespace enginetest

#endif
