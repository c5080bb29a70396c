// The capture WAV reader on any bytes.

#include "../SoundSinks.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    int channels = 0;
    std::vector<int16> samples;
    if (parse_pcm16_wav(data, size, &channels, &samples) && (channels < 1 || channels > 2 || samples.size() > size))
        __builtin_trap();
    return 0;
}
