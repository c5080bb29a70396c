#pragma once
// Whether the sound device's WAV sink holds a sound (samples well above
// silence): how the mail tests hear a beep through the audio server.

#include <testing/TestRoot.h>

#include <cstdlib>
#include <cstring>
#include <string>

inline bool sink_sounded()
{
    std::string bytes = verdan_test::read_file(verdan_test::system_path("/var/sound/output.wav"));
    if (bytes.size() < 44 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(36, 4, "data") != 0)
        return false;
    for (size_t i = 44; i + 1 < bytes.size(); i += 2) {
        int16_t sample;
        memcpy(&sample, bytes.data() + i, 2);
        if (std::abs(sample) > 1000)
            return true;
    }
    return false;
}
