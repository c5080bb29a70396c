// Fuzzes the readers of outside files: a resource file image is opened, and
// every instrument, sample, song descriptor and compressed resource in it is
// parsed and loaded into a running engine.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "EngineInternal.h"

using namespace eng;

namespace {

// Visits resources by index until one is missing or the limit is reached, which bounds the time
// for one input. The callback is a plain function pointer, so the lambdas passed in cannot capture
// anything. A body is valid only during the call.
void Walk(uint32 type, int limit, void (*use)(int32 id, const uint8* data, uint32 length))
{
    for (int i = 0; i < limit; i++) {
        int32 id = 0;
        uint32 length = 0;
        bool owned = false;
        char name[256];
        void* data = GetIndexedResource(type, i, &id, name, &length, &owned);
        if (data == nullptr)
            return;
        use(id, (const uint8*)data, length);
        if (owned)
            EngDisposePtr(data);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The engine is made once and kept for all inputs, so whatever an input loads has to be
    // released before returning.
    static bool ready = EngineCreate(2, 2, 3, 28, 7, 4) == kEngOk;
    if (!ready || size > (1 << 20))
        return 0;
    // The input is copied to an engine block because an opened file takes the image over. Only
    // when opening fails is it disposed of here.
    void* image = EngNewPtr(long(size));
    memcpy(image, data, size);
    // The lowest bit of the last byte picks the flag, so the input itself decides which way of
    // opening is tried.
    ResourceFile* file = OpenResourceImage(image, size, size > 0 && (data[size - 1] & 1));
    if (file == nullptr) {
        EngDisposePtr(image);
        return 0;
    }
    Walk(FourCC("INST"), 8, [](int32 id, const uint8* body, uint32 length) {
        Instrument inst{};
        if (ParseInstrument(body, length, &inst))
            EngDisposePtr(inst.splits);
        // The range is checked before the cast to int16; an id of 65536 would otherwise turn into
        // 0.
        if (id >= 0 && id < kInstrumentCount && LoadInstrument(int16(id), nullptr) == kEngOk)
            UnloadInstrument(int16(id));
    });
    for (uint32 type : {FourCC("snd "), FourCC("csnd"), FourCC("esnd")})
        Walk(type, 8, [](int32 id, const uint8* body, uint32 length) {
            // Each body is stored under both types whatever its own type was, so one input reaches
            // both readers.
            StoreSample(int16(id), FourCC("csnd"), body, length);
            StoreSample(int16(id), FourCC("snd "), body, length);
        });
    Walk(FourCC("cmid"), 4, [](int32, const uint8* body, uint32 length) {
        size_t unpacked = 0;
        EngDisposePtr(Decompress(body, length, &unpacked, false));
    });
    Walk(FourCC("SONG"), 4, [](int32 id, const uint8* body, uint32 length) {
        int32 code;
        Song* song = CreateSong(int16(id), body, length, nullptr, 0, nullptr, true, &code);
        if (song != nullptr) {
            MeasureSong(song, nullptr);
            ReleaseSongInstruments(song);
            FreeSong(song, true);
        }
    });
    // The same bytes as MIDI data of a song, with embedded resources.
    uint8* midi = (uint8*)EngNewPtr(long(size));
    // A second copy, since the first belongs to the file. It must outlive the song, which reads
    // from it, and is disposed of after FreeSong.
    memcpy(midi, data, size);
    uint8 descriptor[22] = {0, 0, 0, 4, 0, 0, 0, 0, 4, 28, 0, 7, 0x24, 5, 0xFF, 0x8E, 0, 0};
    int32 code;
    Song* song = CreateSong(0, descriptor, sizeof(descriptor), midi, uint32(size), nullptr, true, &code);
    if (song != nullptr) {
        MeasureSong(song, nullptr);
        ReleaseSongInstruments(song);
        FreeSong(song, false);
    }
    EngDisposePtr(midi);
    // The file stays open until here so that the song above can still load instruments from it.
    // The flush then clears what is cached before the next input.
    CloseResourceFile(file);
    FlushInstruments(false);
    return 0;
}
