// Engine set-up, reconfiguration, pause and stop, the host output hooks and
// the sample voices.
#include "EngineInternal.h"

#include <new>
#include <string.h>

namespace eng {

namespace {

// Creates, reconfigures, pauses and stops the single engine held in gEngine, and starts and stops
// its sample voices. Output goes through a pair of replaceable hooks, kept apart from the engine
// so that they can be installed before it exists. Voices are split by index: those below
// maxSynthVoices belong to songs, and sample voices are taken from that index up. Without an
// engine, the set-up calls do nothing and report kEngOk, while SampleStart returns -1.
OutputHooks gHooks = {nullptr, nullptr};

}  // namespace

void SetOutputHooks(const OutputHooks& hooks) { gHooks = hooks; }

OutputHooks GetOutputHooks() { return gHooks; }

bool StartOutput(Engine* engine)
{
    // A missing start hook counts as success, so EngineCreate also works for a caller that renders
    // by itself.
    if (gHooks.start == nullptr)
        return true;
    return gHooks.start(engine);
}

void StopOutput(Engine* engine)
{
    if (gHooks.stop != nullptr)
        gHooks.stop(engine);
}

bool SetSliceGeometry(Engine* engine, int16 rateCode)
{
    // Refused before any field is written, so a bad code leaves the old geometry whole. Code 1,
    // for example, gives 256 frames, halves of 128, quarters of 64 and 16 blocks.
    if (rateCode < 0 || rateCode > 2)
        return false;
    static const int32 kFrames[3] = {128, 256, 512};
    engine->rateCode = rateCode;
    engine->sliceFrames = kFrames[rateCode];
    engine->halfSlice = engine->sliceFrames / 2;
    engine->quarterSlice = engine->sliceFrames / 4;
    engine->blocks16 = engine->sliceFrames / 16;
    return true;
}

int32 EngineCreate(int16 rateCode, int16 interpolation, uint32 outputFlags, int16 maxSynthVoices, int16 limiter,
    int16 maxSampleVoices)
{
    if (gEngine != nullptr)
        return kEngBadParameter;
    int32 voices = int32(maxSynthVoices) + maxSampleVoices;
    // Up to 32 the limiter is a number of voices, above that hundredths of one: 700 counts as 7.
    // With 16 synth and 4 sample voices, 700 passes and 24 is refused, being more than 20. The raw
    // value is what mixLevel stores.
    int32 limit = limiter <= 32 ? limiter : limiter / 100;
    if (voices > kVoiceCount || limit > voices || interpolation > 2 || interpolation < 0 || rateCode < 0 ||
        rateCode > 2 || maxSynthVoices < 0 || maxSampleVoices < 0 || limiter <= 0)
        return kEngBadParameter;
    void* block = EngNewPtr(sizeof(Engine));
    if (block == nullptr)
        return kEngNoMemory;
    Engine* engine = new (block) Engine();
    // Engine() leaves the states at 0, which SampleStart takes for a voice in use; -1 marks it
    // free.
    for (int i = 0; i < kVoiceCount; i++)
        engine->voices[i].state = -1;
    engine->interpolation = interpolation;
    engine->masterVolume = 256;
    engine->sampleMasterVolume = 768;
    engine->maxSlice = kMaxSlice;
    SetSliceGeometry(engine, rateCode);
    engine->output16 = (outputFlags & 1) != 0;
    engine->stereo = (outputFlags & 2) != 0;
    engine->postFilter = engine->stereo && (outputFlags & 8) != 0;
    engine->upsample = 1;
    engine->maxSynthVoices = maxSynthVoices;
    engine->mixLevel = limiter;
    engine->maxSampleVoices = maxSampleVoices;
    engine->queueLock.clear();
    // Flag 4 asks for no reverb buffer. Every other reverb type than 1 is set only while the
    // buffer exists.
    if (!(outputFlags & 4)) {
        engine->reverbBuffer = (int32*)EngNewPtr(kReverbWords * sizeof(int32));
        if (engine->reverbBuffer == nullptr) {
            engine->~Engine();
            EngDisposePtr(block);
            return kEngNoMemory;
        }
    }
    engine->reverbType = engine->reverbBuffer != nullptr ? 4 : 1;
    ComputeVoiceScale(engine);
    for (int i = 0; i < kInstrumentCount; i++)
        engine->remap[i] = int16(i);
    engine->clock = 0;
    engine->paused = false;
    engine->sequencerPaused = false;
    // Set before the output starts, so that code run by the start hook finds the engine. A failed
    // start clears it again before the memory is freed.
    gEngine = engine;
    if (!StartOutput(engine)) {
        gEngine = nullptr;
        EngDisposePtr(engine->reverbBuffer);
        engine->~Engine();
        EngDisposePtr(block);
        return kEngNoMemory;
    }
    return kEngOk;
}

int32 EngineReconfigure(int16 rateCode, int16 interpolation, uint32 outputFlags)
{
    Engine* engine = gEngine;
    if (engine == nullptr)
        return kEngOk;
    if (rateCode < 0 || rateCode > 2 || interpolation < 0 || interpolation > 2)
        return kEngBadParameter;
    // The output stops first because the reverb buffer and the slice sizes change below, and a
    // running slice would be using them.
    StopOutput(engine);
    engine->output16 = (outputFlags & 1) != 0;
    engine->stereo = (outputFlags & 2) != 0;
    engine->postFilter = engine->stereo && (outputFlags & 8) != 0;
    if ((outputFlags & 4) && engine->reverbBuffer != nullptr) {
        EngDisposePtr(engine->reverbBuffer);
        engine->reverbBuffer = nullptr;
        engine->reverbType = 1;
    }
    SetSliceGeometry(engine, rateCode);
    engine->interpolation = interpolation;
    // Playing voices keep their pitch in the new rate's units.
    for (int i = 0; i < kVoiceCount; i++)
        engine->voices[i].lastPitch = 0x7FFFFFFF;
    ComputeVoiceScale(engine);
    // Unlike in EngineCreate, a failed start here leaves the engine in place with its new
    // settings.
    if (!StartOutput(engine))
        return kEngNoMemory;
    return kEngOk;
}

int32 EngineSetVoiceLimits(int16 maxSynthVoices, int16 limiter, int16 maxSampleVoices)
{
    Engine* engine = gEngine;
    if (engine == nullptr)
        return kEngOk;
    int32 sum = int32(maxSynthVoices) + maxSampleVoices;
    if (maxSynthVoices < 0 || limiter <= 0 || maxSampleVoices < 0 || sum < 1 || sum > kVoiceCount)
        return kEngBadParameter;
    engine->maxSynthVoices = maxSynthVoices;
    engine->mixLevel = limiter;
    engine->maxSampleVoices = maxSampleVoices;
    ComputeVoiceScale(engine);
    return kEngOk;
}

void EngineSetReverbType(int16 type)
{
    Engine* engine = gEngine;
    if (engine == nullptr || type < 1 || type > 6)
        return;
    engine->reverbType = engine->reverbBuffer != nullptr ? type : 1;
}

int32 EnginePause()
{
    Engine* engine = gEngine;
    if (engine == nullptr)
        return kEngOk;
    if (engine->paused)
        return kEngAlreadyPaused;
    engine->sequencerPaused = true;
    ReleaseSongNotes(nullptr);
    // Runs to kVoiceCount and not just over maxSampleVoices, so a voice started under a higher
    // limit is stopped too. SampleStop also calls the done hooks.
    for (int i = engine->maxSynthVoices; i < kVoiceCount; i++) {
        if (engine->voices[i].state >= 0)
            SampleStop(i);
    }
    engine->paused = true;
    StopOutput(engine);
    return kEngOk;
}

int32 EngineResume()
{
    Engine* engine = gEngine;
    if (engine == nullptr)
        return kEngOk;
    if (!engine->paused)
        return kEngAlreadyResumed;
    StartOutput(engine);
    engine->paused = false;
    engine->sequencerPaused = false;
    return kEngOk;
}

void EngineStop()
{
    Engine* engine = gEngine;
    if (engine == nullptr)
        return;
    engine->paused = true;
    StopSong(nullptr);
    // Songs and output end before the instruments and the reverb buffer are freed, so no slice
    // still reads them. gEngine is cleared only after StopSong and ReleaseAllInstruments, which
    // are given no engine.
    StopOutput(engine);
    engine->cacheMode = engine->cacheKeep = false;
    ReleaseAllInstruments();
    EngDisposePtr(engine->reverbBuffer);
    gEngine = nullptr;
    engine->~Engine();
    EngDisposePtr(engine);
}

int32 SampleStart(const void* data, int32 frames, uint32 rate, int32 loopStart, int32 loopEnd, int32 volume,
    int32 position, long hookArg, int16 bits, int16 channels, bool (*loopHook)(long), void (*doneHook)(long))
{
    Engine* engine = gEngine;
    if (engine == nullptr || engine->maxSampleVoices <= 0 || data == nullptr || frames <= 0)
        return -1;
    if ((bits != 8 && bits != 16) || (channels != 1 && channels != 2))
        return -1;
    int first = engine->maxSynthVoices;
    int last = first + engine->maxSampleVoices - 1;
    if (last >= kVoiceCount)
        last = kVoiceCount - 1;
    // Searches from the top down: with 16 synth and 4 sample voices it tries 19 first and 16 last.
    // The index returned is what SampleStop takes.
    for (int i = last; i >= first; i--) {
        Voice* v = &engine->voices[i];
        if (v->state >= 0)
            continue;
        // At the initial master volume of 768, a volume of 100 becomes 300. A result of 0 is the
        // same for every voice, so the call then ends with -1.
        int32 vol = volume * engine->sampleMasterVolume / 256;
        if (vol == 0)
            continue;
        // Wipes what the last sound left behind; fields not set below, such as the ramp and the
        // LFO count, rely on being zero.
        memset((void*)v, 0, sizeof(Voice));
        v->data = (const uint8*)data;
        v->frames = frames;
        // The rate is 16.16, so 44100 frames a second gives 131072, which is 2.0.
        v->pitchStep = rate / 22050;
        v->rateRatio = 65536;
        // A loop must lie inside the data and be longer than 20 frames: 100 to 121 loops, 100 to
        // 120 does not. Otherwise both ends stay 0, which means no loop.
        if (loopStart < loopEnd && loopEnd - loopStart > 20 && loopEnd <= frames && loopStart >= 0) {
            v->loopStart = loopStart;
            v->loopEnd = loopEnd;
        }
        v->note = -1;
        v->stereoPosition = int16(position * 63 / 255);
        v->bits = bits;
        v->channels = channels;
        v->reverbBypass = true;
        v->hookArg = hookArg;
        v->loopHook = loopHook;
        v->doneHook = doneHook;
        v->volume = vol;
        // All stages are the same, so the envelope holds the level 4096 whichever stage is read.
        v->envelope.stages[0] = {4096, 0, FourCC("LAST")};
        for (int s = 1; s < kMaxStages; s++)
            v->envelope.stages[s] = {4096, 0, FourCC("LAST")};
        v->envelope.level = 4096;
        v->envelope.mode = FourCC("LAST");
        v->envelope.decay = 65536;
        v->volumeLfoFactor = 4096;
        v->currentLevel = 4096;
        v->channel = kSampleChannel;
        v->semitoneOffset = 60;
        v->lastPitch = 0;
        // Source frames used up by one slice, plus 3. At 22050 frames a second the step is 65536,
        // and each rate code gives 256 + 3 = 259, because the longer slice cancels the larger
        // shift.
        v->framesPerSlice = int32((uint64(v->pitchStep >> (3 + engine->rateCode)) * uint64(engine->sliceFrames)) >> 12) + 3;
        ComputeGains(engine, v, &v->gainLeft, &v->gainRight);
        v->gainsSet = true;
        v->state = 32000;
        return i;
    }
    return -1;
}

void SampleStop(int32 index)
{
    Engine* engine = gEngine;
    if (engine == nullptr || index < engine->maxSynthVoices || index >= kVoiceCount)
        return;
    Voice* v = &engine->voices[index];
    if (v->state < 0)
        return;
    // Copied first, so the call does not depend on what FreeVoice leaves in the voice. The hook
    // runs after the voice is freed, and a second stop returns above without calling it again.
    void (*hook)(long) = v->doneHook;
    long arg = v->hookArg;
    FreeVoice(v);
    if (hook != nullptr)
        hook(arg);
}

void ApplySampleMasterVolume(int32 value)
{
    Engine* engine = gEngine;
    if (engine == nullptr)
        return;
    engine->sampleMasterVolume = value;
    for (int i = engine->maxSynthVoices; i < kVoiceCount; i++) {
        Voice* v = &engine->voices[i];
        if (v->state < 0)
            continue;
        // Replaces the volume the voice was started with, as if that had been 127: a value of 768
        // gives 381. A value of 2 or less comes to 0 or below and stops the voice.
        v->volume = value * 127 / 256;
        if (v->volume <= 0)
            SampleStop(i);
    }
}

}  // namespace eng
