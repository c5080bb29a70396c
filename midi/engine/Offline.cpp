// Offline rendering: a MIDI file played by the engine as fast as it goes,
// without an audio stream, into 16-bit stereo frames. Tools and tests use it.
#include "EngineInternal.h"
#include "Offline.h"

#include <string.h>

namespace eng {

// Renders a MIDI file to interleaved stereo by stepping the engine clock itself, one slice at a
// time, with no wait between slices. It creates the one global engine and so refuses to run while
// another exists; each way out after that stops it again. The song plays from a private copy of
// the MIDI bytes, and frames are appended to out without clearing it.
int32 RenderMidiOffline(const char* instrumentFile, const void* midi, size_t size, const OfflineOptions& options,
    std::vector<int16>* out)
{
    if (gEngine != nullptr)
        return kEngBadParameter;
    uint32 flags = 3 | (options.reverb ? 0 : 4);
    int32 code = EngineCreate(options.rateCode, options.interpolation, flags, options.maxSynthVoices,
        options.limiter, options.maxSampleVoices);
    if (code != kEngOk)
        return code;
    ResourceFile* file = OpenResourceFile(instrumentFile, false);
    if (file == nullptr) {
        EngineStop();
        return kEngBadInstrument;
    }
    void* data = EngNewPtr(long(size));
    if (data == nullptr) {
        CloseResourceFile(file);
        EngineStop();
        return kEngNoMemory;
    }
    memcpy(data, midi, size);
    void* descriptor = EngNewSongPtr(0, 0, options.maxSynthVoices, options.limiter, options.maxSampleVoices,
        options.reverbType - 1);
    Song* song = CreateSong(0, (const uint8*)descriptor, 22, data, uint32(size), nullptr, true, &code);
    EngDisposePtr(descriptor);
    if (song == nullptr) {
        EngDisposePtr(data);
        CloseResourceFile(file);
        EngineStop();
        return code;
    }
    // Until this point a failure has to dispose of data here; from now on the song owns it.
    song->ownsData = true;
    code = StartSong(song);
    if (code == kEngOk) {
        Engine* engine = gEngine;
        std::vector<int16> slice(size_t(engine->sliceFrames) * 2);
        // Stays at -1 until the song ends, then holds the slice at which to stop, so releases and
        // reverb can ring out. The maxSlices limit still applies to a song that never ends.
        int64 tail = -1;
        int64 maxSlices = int64(options.maxSeconds * 1e6 / kSliceMicroseconds);
        for (int64 n = 0; n < maxSlices; n++) {
            engine->clock += kSliceMicroseconds;
            RenderSlice(engine);
            memset(slice.data(), 0, slice.size() * sizeof(int16));
            int32 frames = ConvertSlice(engine, slice.data(), engine->sliceFrames);
            out->insert(out->end(), slice.begin(), slice.begin() + frames * 2);
            if (song->ended && tail < 0)
                tail = n + int64(options.tailSeconds * 1e6 / kSliceMicroseconds);
            if (tail >= 0 && n >= tail)
                break;
        }
    }
    // Reached when StartSong fails as well, so the song, the file and the engine are released
    // either way.
    StopSong(song);
    ReleaseSongInstruments(song);
    FreeSong(song, true);
    CloseResourceFile(file);
    EngineStop();
    return code;
}

}  // namespace eng
