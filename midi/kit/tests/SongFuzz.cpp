// Fuzzes the song sequencer's reading of MIDI data: a song made from the
// bytes is prescanned (with a patch list), measured and moved, all without
// an audio thread; every track read must stay inside the data.
// The engine is built into the target (see CMakeLists.txt).

#include "EngineInternal.h"

#include <tonal/Engine.h>

#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The song's data is an engine block of exactly the input's size, as the
    // synthesizer classes hand it over, so a read past it is caught.
    uint8_t* midi = static_cast<uint8_t*>(EngNewPtr(long(size)));
    if (midi == nullptr)
        return 0;
    memcpy(midi, data, size);
    void* descriptor = EngNewSongPtr(0, 0, 28, 7, 4, 3);
    if (descriptor == nullptr)
        return 0;
    std::vector<eng::int16> patches(eng::kInstrumentCount + 1, 0);
    eng::int32 code = 0;
    eng::Song* song = eng::CreateSong(0, static_cast<eng::uint8*>(descriptor), 22, midi, eng::uint32(size),
        patches.data(), false, &code);
    if (song != nullptr) {
        eng::int64 microseconds = 0;
        eng::int64 length = eng::MeasureSong(song, &microseconds);
        if (length > 0)
            eng::MoveSong(song, length / 2);
        eng::FreeSong(song, false);
    }
    EngDisposePtr(descriptor);
    EngDisposePtr(midi);
    return 0;
}
