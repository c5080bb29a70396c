#pragma once
// The names the instrument strip offers: the General MIDI programs for the
// melodic channels and the drum kits of channel 10 with their programs.

#include "ground/Types.h"

extern const char* const kProgramNames[128];
extern const char* const kDrumKitNames[10];
extern const int32 kDrumKitPrograms[10];

// The kit of a program, or -1 when no kit has it.
int32 drum_kit_index(int32 program);
