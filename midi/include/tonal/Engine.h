// The synthesizer engine's exported functions: tagged memory blocks and song
// descriptors. The engine keeps every block it hands out tagged, so that
// EngDisposePtr can refuse pointers it did not make.
#ifndef TONAL_ENGINE_H
#define TONAL_ENGINE_H

#include <stdint.h>

extern "C" {

// A zero-filled block of size bytes behind a 12-byte tagged header; none when
// memory runs out or size is negative.
void* EngNewPtr(long size);
// Frees a block made by EngNewPtr; any other pointer is left alone.
void EngDisposePtr(void* block);
// The size the block was made with; 0 for a pointer EngNewPtr did not make.
long EngGetPtrSize(const void* block);

// A song descriptor: type 0 (22 bytes) or type 1 (50 bytes); none for any
// other type.
void* EngNewSongPtr(long type, long id, long maxSynthVoices, long mixLevel,
    long maxSampleVoices, long reverbMinusOne);
void EngDisposeSongPtr(void* descriptor);

// Lists the instruments a song uses (after remapping) into patches (room for
// 768 entries, ended by -1 when there is room); returns their count, or 0 with
// the engine code in *result.
long EngGetUsedPatchList(const void* descriptor, const void* midiData, long midiSize,
    int16_t* patches, long* result);

}

#endif
