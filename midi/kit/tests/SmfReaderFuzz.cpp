// Fuzzes the standard MIDI file reader: no crash, no read past the input,
// and nothing kept that the input cannot hold.

#include "../SmfReader.h"

#include <cstring>

namespace {

// The fuzz target feeds the input to the reader through a source that copies from memory, and a
// sink checks and counts what comes back. A broken rule traps, which the fuzzer reports as a
// crash.
class CountingSink : public SmfSink {
public:
    void ChannelMessage(uint32, uint8 status, uint8 data1, uint8 data2) override
    {
        // Program change (0xC0) and channel pressure (0xD0) carry one data byte, so their second
        // must arrive as 0.
        if (status < 0x80 || status > 0xEF || ((status & 0xF0) >= 0xC0 && (status & 0xF0) <= 0xD0 && data2 != 0))
            __builtin_trap();
        (void)data1;
        events++;
    }
    void Tempo(uint32, uint8 high, uint8 middle, uint8 low) override
    {
        if (high == 0 && middle == 0 && low == 0)
            __builtin_trap();
        events++;
    }
    void SystemExclusive(uint32, const uint8* data, uint32 length) override
    {
        if (length > 0 && data == nullptr)
            __builtin_trap();
        bytes += length;
        events++;
    }
    size_t events = 0;
    size_t bytes = 0;
};

}   // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    size_t at = 0;
    SmfSource source = [&](void* buffer, size_t wanted) -> ssize_t {
        // At the end of the input this becomes 0, and the source reports 0 bytes.
        size_t count = std::min(wanted, size - at);
        memcpy(buffer, data + at, count);
        at += count;
        return ssize_t(count);
    };
    CountingSink sink;
    int16 division = 0;
    int32 tracks = 0;
    status_t status = read_standard_midi_file(source, sink, &division, &tracks);
    // An event takes at least one input byte, so neither count may exceed the size.
    if (status == 0 && (division == 0 || sink.events > size || sink.bytes > size))
        __builtin_trap();
    return 0;
}
