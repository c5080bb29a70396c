// YSamples: raw sample data on a sample voice.
#include "tonal/Samples.h"

#include "../engine/EngineInternal.h"
#include "tonal/Synth.h"

namespace {

// Null for 0, the value before a first Start, for negative indexes and for those beyond the
// engine's voices. The setters then do nothing and the getters return defaults.
eng::Voice* VoiceAt(int32 index)
{
    eng::Engine* engine = eng::gEngine;
    if (engine == nullptr || index <= 0 || index >= engine->maxSynthVoices + engine->maxSampleVoices ||
        index >= eng::kVoiceCount)
        return nullptr;
    return &engine->voices[index];
}

}  // namespace

YSamples::YSamples() : fVoice(0), fHeldRate(0.0)
{
    // The new synthesizer stores itself in yeb_synth, so the pointer is not kept here.
    if (yeb_synth == nullptr)
        new YSynth(Y_SAMPLES_ONLY);
    if (yeb_synth->SynthMode() == Y_NO_SYNTH)
        delete yeb_synth;
}

YSamples::~YSamples() { Stop(); }

void YSamples::Start(void* data, int32 frames, int16 sampleSize, int16 channels, double samplingRate,
    int32 loopStart, int32 loopEnd, double volume, double stereoPosition, long hookArg, bool (*loopHook)(long),
    void (*doneHook)(long))
{
    // Converts to engine units: the rate to 16.16 fixed point, volume 1.0 to 127, position 1.0 to
    // 63, and a sample size of 2 bytes to 16 bits.
    fVoice = eng::SampleStart(data, frames, uint32(samplingRate * 65536), loopStart, loopEnd, int32(volume * 127),
        int32(stereoPosition * 63), hookArg, int16(sampleSize * 8), channels, loopHook, doneHook);
    fHeldRate = 0.0;
}

void YSamples::Stop()
{
    if (fVoice > 0)
        eng::SampleStop(fVoice);
}

bool YSamples::IsPlaying() const
{
    eng::Engine* engine = eng::gEngine;
    if (engine == nullptr || fVoice < 0)
        return false;
    int total = engine->maxSynthVoices + engine->maxSampleVoices;
    if (fVoice > 0 && fVoice < total && fVoice < eng::kVoiceCount)
        return engine->voices[fVoice].state >= 0;
    // Reached with voice 0, when nothing was started: true if any sample voice is in use.
    for (int i = engine->maxSynthVoices; i < total && i < eng::kVoiceCount; i++)
        if (engine->voices[i].state >= 0)
            return true;
    return false;
}

void YSamples::SetSamplingRate(double rate)
{
    eng::Voice* v = VoiceAt(fVoice);
    // The step is 16.16 relative to 22050 Hz, so 22050 gives 65536 and 44100 gives 131072. The
    // product needs int64: 44100 * 65536 is beyond int32.
    if (v != nullptr)
        v->pitchStep = uint32(int64(rate * 65536) / 22050);
}

double YSamples::SamplingRate() const
{
    eng::Voice* v = VoiceAt(fVoice);
    if (v == nullptr)
        return 22050;
    return v->pitchStep * 22050.0 / 65536.0;
}

void YSamples::SetVolume(double volume)
{
    eng::Voice* v = VoiceAt(fVoice);
    // Stored in quarter steps: 1.0 becomes 508, and 0.5 becomes 252, which Volume reads back as
    // about 0.496.
    if (v != nullptr)
        v->volume = int32(volume * 127) * 4;
}

double YSamples::Volume() const
{
    eng::Voice* v = VoiceAt(fVoice);
    if (v == nullptr || v->state < 0)
        return 0;
    return v->volume / 4.0 / 127.0;
}

void YSamples::SetPlacement(double stereoPosition)
{
    eng::Voice* v = VoiceAt(fVoice);
    if (v != nullptr)
        v->stereoPosition = int16(stereoPosition * 63);
}

double YSamples::Placement() const
{
    eng::Voice* v = VoiceAt(fVoice);
    return v != nullptr ? v->stereoPosition / 63.0 : 0;
}

void YSamples::EnableReverb(bool useReverb)
{
    eng::Voice* v = VoiceAt(fVoice);
    if (v != nullptr)
        v->reverbBypass = !useReverb;
}

// Resume holds the rate and halts the data; Pause gives the rate back, as
// the engine's own naming has them.
void YSamples::Resume()
{
    // Without this test a second call would read the halted rate, 0, and lose the real one. The
    // voice's state is left alone.
    if (fHeldRate == 0.0) {
        fHeldRate = SamplingRate();
        eng::Voice* v = VoiceAt(fVoice);
        if (v != nullptr)
            v->pitchStep = 0;
    }
}

void YSamples::Pause()
{
    if (fHeldRate != 0.0) {
        SetSamplingRate(fHeldRate);
        fHeldRate = 0.0;
    }
}

bool YSamples::IsPaused() const { return fHeldRate == 0.0; }

void YSamples::_ReservedSamples1() {}
void YSamples::_ReservedSamples2() {}
void YSamples::_ReservedSamples3() {}
