// Offline rendering of a MIDI file through the engine (tools and tests).
#ifndef TONAL_OFFLINE_H
#define TONAL_OFFLINE_H

#include <stddef.h>
#include <stdint.h>

#include <vector>

namespace eng {

struct OfflineOptions {
    int16_t rateCode = 2;
    int16_t interpolation = 2;
    bool reverb = true;
    int16_t reverbType = 4;
    int16_t maxSynthVoices = 28;
    int16_t limiter = 7;
    int16_t maxSampleVoices = 4;
    double tailSeconds = 1.0;  // rendered after the song ends
    double maxSeconds = 3600;
};

// Renders the song into interleaved 16-bit stereo frames at the rate code's
// rate; the engine code of the creation.
int32_t RenderMidiOffline(const char* instrumentFile, const void* midi, size_t size, const OfflineOptions& options,
    std::vector<int16_t>* out);

}  // namespace eng

#endif
