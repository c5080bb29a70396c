#pragma once
// Where the simulated sound card's output goes and where its input comes
// from. A sink takes the data of played buffers in the card's playback
// format; a source fills capture buffers in the capture format.

#include "ground/Types.h"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

struct SoundFormat {
    int32 rate = 44100;         // Hz
    int32 bytesPerSample = 2;   // 1 (unsigned), 2 (signed) or 4 (float)
    int32 channels = 2;
    bool isFloat = false;
    bool bigEndian = false;

    int32 FrameSize() const { return bytesPerSample * channels; }
    bool operator==(const SoundFormat& other) const;
};

class SoundSink {
public:
    virtual ~SoundSink() = default;
    // Takes whole frames; a failure is reported once and the data dropped.
    virtual void Write(const void* data, size_t bytes) = 0;
};

// A WAV file (RIFF, PCM or IEEE float), its header kept valid after every
// write. With holdSilence, silence is written only when sound follows it,
// so an offline render ends where its sound ends. Without it, silence is
// written as it comes, but of each silent stretch only the first
// kSilenceKeptSeconds.
constexpr int32 kSilenceKeptSeconds = 10;
std::unique_ptr<SoundSink> make_wav_sink(const std::string& hostPath, const SoundFormat& format, bool holdSilence);
// An ALSA playback device through libasound; null when it cannot be opened.
std::unique_ptr<SoundSink> make_alsa_sink(const std::string& pcmName, const SoundFormat& format);
std::unique_ptr<SoundSink> make_null_sink();

class SoundSource {
public:
    virtual ~SoundSource() = default;
    virtual void Read(void* data, size_t bytes) = 0;
};

// Recorded sound: a WAV file (16-bit PCM, mono or stereo; its sound taken
// at the card's rate, so that it keeps its speed and pitch whatever rate
// either has; silence after its end), a sine tone at `hertz`, or silence.
std::unique_ptr<SoundSource> make_wav_source(const std::string& hostPath, const SoundFormat& format);
std::unique_ptr<SoundSource> make_tone_source(double hertz, const SoundFormat& format);
std::unique_ptr<SoundSource> make_silence_source(const SoundFormat& format);

// The samples of a 16-bit PCM WAV file (mono or stereo) held in memory,
// and its frames a second when `rate` is given; false when it is not one.
// Chunks are bounded by the data.
bool parse_pcm16_wav(const uint8* data, size_t size, int* channels, std::vector<int16>* samples,
    int32* rate = nullptr);
