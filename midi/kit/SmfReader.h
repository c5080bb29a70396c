#pragma once
// The reader of standard MIDI files behind YMidiStore::Import, apart from
// the store so that it can be fuzzed without a kernel.
//
// It reads the "MThd" header and the "MTrk" chunks that follow it (any
// other chunk ends the reading) through a 4096-byte buffer and hands each
// event it keeps to the sink, with its time in ticks of its track. Every
// length is bounded by the bytes its chunk and the file hold: an event that
// runs past them ends its track, and nothing larger than what the file
// holds is allocated.

#include "ground/Types.h"

#include <functional>
#include <sys/types.h>

class SmfSink {
public:
    virtual ~SmfSink() = default;
    // Status 0x80 to 0xEF; the channel is 1 to 16; data2 is 0 for 0xC0/0xD0.
    virtual void ChannelMessage(uint32 ticks, uint8 status, uint8 data1, uint8 data2) = 0;
    // A tempo meta event (never 0 microseconds per quarter note).
    virtual void Tempo(uint32 ticks, uint8 high, uint8 middle, uint8 low) = 0;
    // A whole system exclusive message without its 0xF0 and 0xF7.
    virtual void SystemExclusive(uint32 ticks, const uint8* data, uint32 length) = 0;
};

// Reads up to `size` bytes; 0 at the end, negative on an error.
typedef std::function<ssize_t(void* buffer, size_t size)> SmfSource;

// 0, or 0x80005101 when the bytes are not a standard MIDI file (no "MThd",
// a header cut short, a division of 0 or SMPTE time without ticks per
// frame). `division` gets the header's division; `tracks` the number of
// track chunks read.
status_t read_standard_midi_file(const SmfSource& source, SmfSink& sink, int16* division, int32* tracks);
