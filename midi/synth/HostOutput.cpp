// The host audio output: the engine on the platform's DAC stream, one slice
// per stream buffer, added with saturation to what the buffer holds.
#include "../engine/EngineInternal.h"

#include <stdio.h>

namespace eng {

namespace {

// Without the audio stream kit there is no stream to enter: the output fails
// and the engine is not started.
bool StartStream(Engine*)
{
    return false;
}

void StopStream(Engine*) {}

}  // namespace

OutputHooks HostOutputHooks() { return {StartStream, StopStream}; }

}  // namespace eng
