// YSynth: engine set-up, settings and the instrument file.
#include "tonal/Synth.h"

#include "../engine/EngineInternal.h"
#include "Entry.h"
#include "Path.h"
#include "ground/FindDirectory.h"
#include "ground/Kernel.h"
#include "ground/Status.h"

#include <string>

// The synthesizer the other classes use. Init sets it and the destructor clears it, so users test
// it for null.
YSynth* yeb_synth = nullptr;

namespace {

// Belongs to the process and not to a YSynth object, like the instrument file below, since there
// is one engine.
bool gEngineLoaded = false;
eng::ResourceFile* gInstrumentFile = nullptr;

// Indexed by fRateCode, so a code from 0 to 2 is required.
const int32 kRates[3] = {11025, 22050, 44100};

}  // namespace

status_t synth_status(int32 code)
{
    switch (code) {
    case 0:
        return Y_OK;
    case 1:
        return Y_BAD_VALUE;
    case 2:
        return Y_NO_MEMORY;
    case 4:
        return Y_BAD_INSTRUMENT;
    case 5:
        return Y_BAD_MIDI_DATA;
    case 6:
        return Y_ALREADY_PAUSED;
    case 7:
        return Y_ALREADY_RESUMED;
    case 8:
        return Y_NO_SONG_PLAYING;
    case 9:
        return Y_TOO_MANY_SONGS_PLAYING;
    default:
        // Codes without a status of their own, such as 3, end here.
        return -1;
    }
}

void YSynth::Init()
{
    // The newest synthesizer takes over the global pointer.
    yeb_synth = this;
    fClientCount = 0;
    fSynthMode = Y_NO_SYNTH;
    fMaxSynthVoices = 28;
    fMaxSampleVoices = 4;
    fLimiterThreshhold = 7;
    fRateCode = 1;
    fInterpolation = Y_LINEAR_INTERPOLATION;
    // The bit of value 4 is clear in 3, so reverb starts enabled.
    fOutputFlags = 3;
    fReverb = Y_REVERB_BALLROOM;
    fLock = create_sem(1, "Synth Lock");
}

YSynth::YSynth()
{
    Init();
}

YSynth::YSynth(synth_mode mode)
{
    Init();
    // A constructor cannot return the status, so a caller who needs to know asks IsLoaded.
    LoadSynthData(mode);
}

YSynth::~YSynth()
{
    // A later synthesizer may have taken the pointer over; it must not be cleared then.
    if (yeb_synth == this)
        yeb_synth = nullptr;
    Unload();
    delete_sem(fLock);
}

status_t YSynth::LoadSynthData(synth_mode mode)
{
    // Asking for the present mode reloads nothing, so the running engine and its songs are left
    // alone.
    if (mode == fSynthMode)
        return Y_OK;
    if (mode == Y_BIG_SYNTH || mode == Y_LITTLE_SYNTH) {
        char etc[1024];
        status_t status = find_directory(Y_SYSTEM_ETC_DIRECTORY, etc, sizeof(etc), false);
        if (status != Y_OK)
            return status;
        std::string path = std::string(etc) + (mode == Y_BIG_SYNTH ? "/synth/big_synth.sy" : "/synth/little_synth.sy");
        YEntry entry(path.c_str());
        // Tested before fSynthMode changes, so a missing file leaves the old mode and a caller can
        // try the other file.
        if (!entry.Exists())
            return Y_ENTRY_NOT_FOUND;
        entry_ref ref;
        status = entry.GetRef(&ref);
        if (status != Y_OK)
            return status;
        fSynthMode = mode;
        return LoadSynthData(&ref);
    }
    if (mode == Y_SAMPLES_ONLY) {
        fSynthMode = mode;
        entry_ref empty;
        return LoadSynthData(&empty);
    }
    return Y_BAD_VALUE;
}

status_t YSynth::LoadSynthData(entry_ref* ref)
{
    // An interrupted wait is repeated; any other result ends the loop.
    while (acquire_sem(fLock) == Y_INTERRUPTED) {
    }
    // The engine is rebuilt from nothing with the current settings. Unload does not take fLock, so
    // it can be called while the lock is held.
    if (gEngineLoaded)
        Unload();
    // Hooks already set are kept, which lets the tests drive the engine with their own clock.
    if (eng::GetOutputHooks().start == nullptr)
        eng::SetOutputHooks(eng::HostOutputHooks());
    int32 code = eng::EngineCreate(fRateCode, int16(fInterpolation), fOutputFlags, fMaxSynthVoices,
        fLimiterThreshhold, fMaxSampleVoices);
    status_t status = synth_status(code);
    if (code == eng::kEngOk) {
        gEngineLoaded = true;
        // EngineCreate is not given the reverb, so a mode chosen before loading has to be applied
        // here.
        eng::EngineSetReverbType(int16(fReverb));
        // An empty reference (samples only) gives an engine without
        // instruments.
        if (ref != nullptr && ref->name != nullptr && ref->name[0] != 0 && _load_insts(ref) != Y_OK) {
            // An engine whose instruments failed to load is not left running. The caller gets the
            // bad-instrument status, whatever _load_insts returned.
            Unload();
            status = synth_status(eng::kEngBadInstrument);
        }
    }
    release_sem(fLock);
    return status;
}

status_t YSynth::_load_insts(entry_ref* ref)
{
    YPath path(ref);
    if (path.InitCheck() != Y_OK)
        return path.InitCheck();
    if (!gEngineLoaded)
        return synth_status(eng::kEngNoMemory);
    // The old file is closed and its pointer cleared first, so a failed open leaves null and
    // Unload does not close it twice.
    if (gInstrumentFile != nullptr) {
        eng::CloseResourceFile(gInstrumentFile);
        gInstrumentFile = nullptr;
    }
    gInstrumentFile = eng::OpenResourceFile(path.Path(), false);
    if (gInstrumentFile == nullptr)
        return synth_status(eng::kEngBadInstrument);
    eng::PromoteResourceFile(gInstrumentFile);
    return Y_OK;
}

// Does nothing without an engine, so the destructor can call it whether or not a load succeeded.
void YSynth::Unload()
{
    if (!gEngineLoaded)
        return;
    if (gInstrumentFile != nullptr) {
        eng::CloseResourceFile(gInstrumentFile);
        gInstrumentFile = nullptr;
    }
    eng::EngineStop();
    gEngineLoaded = false;
}

bool YSynth::IsLoaded() const { return gEngineLoaded; }
synth_mode YSynth::SynthMode() { return fSynthMode; }
interpolation_mode YSynth::Interpolation() const { return fInterpolation; }
reverb_mode YSynth::Reverb() const { return fReverb; }
short YSynth::MaxSynthVoices() const { return fMaxSynthVoices; }
short YSynth::MaxSampleVoices() const { return fMaxSampleVoices; }
short YSynth::LimiterThreshhold() const { return fLimiterThreshhold; }
// An atomic read, because LoadFile raises the count with atomic_add, possibly from another thread.
int32 YSynth::CountClients() const { return __atomic_load_n(&fClientCount, __ATOMIC_SEQ_CST); }

status_t YSynth::SetSamplingRate(long rate)
{
    // The limits lie about midway between the supported rates, so the nearest is chosen: 16000
    // gives 11025, 16537 gives 22050 and 33075 gives 44100.
    int16 code = rate < 16537 ? 0 : rate < 33075 ? 1 : 2;
    status_t status = Y_OK;
    if (gEngineLoaded)
        status = synth_status(eng::EngineReconfigure(code, int16(fInterpolation), fOutputFlags));
    // Stored even if the engine refused it; the other setters that return a status do the same.
    // The getters therefore report what was asked for, and the next engine is created with it.
    fRateCode = code;
    return status;
}

long YSynth::SamplingRate() const { return kRates[fRateCode]; }

status_t YSynth::SetInterpolation(interpolation_mode mode)
{
    status_t status = Y_OK;
    if (gEngineLoaded)
        status = synth_status(eng::EngineReconfigure(fRateCode, int16(mode), fOutputFlags));
    fInterpolation = mode;
    return status;
}

status_t YSynth::EnableReverb(bool enabled)
{
    // The bit of value 4 means reverb off: disabling turns flags 3 into 7, and enabling turns 7
    // back into 3.
    uint32 flags = enabled ? (fOutputFlags & ~4u) : (fOutputFlags | 4u);
    status_t status = Y_OK;
    if (gEngineLoaded)
        status = synth_status(eng::EngineReconfigure(fRateCode, int16(fInterpolation), flags));
    fOutputFlags = flags;
    return status;
}

bool YSynth::IsReverbEnabled() const { return (fOutputFlags & 4) == 0; }

status_t YSynth::SetVoiceLimits(short maxSynthVoices, short maxSampleVoices, short limiterThreshhold)
{
    status_t status = Y_OK;
    if (gEngineLoaded)
        status = synth_status(eng::EngineSetVoiceLimits(maxSynthVoices, limiterThreshhold, maxSampleVoices));
    fMaxSynthVoices = maxSynthVoices;
    fMaxSampleVoices = maxSampleVoices;
    fLimiterThreshhold = limiterThreshhold;
    return status;
}

void YSynth::SetReverb(reverb_mode mode)
{
    if (gEngineLoaded)
        eng::EngineSetReverbType(int16(mode));
    fReverb = mode;
}

void YSynth::SetSynthVolume(double volume)
{
    if (!gEngineLoaded || eng::gEngine == nullptr)
        return;
    // 8 fraction bits: 1.0 is 256. The voice scale depends on this volume and has to be computed
    // again.
    eng::gEngine->masterVolume = int32(volume * 256);
    eng::ComputeVoiceScale(eng::gEngine);
}

double YSynth::SynthVolume() const
{
    if (!gEngineLoaded || eng::gEngine == nullptr)
        return 1.0;
    return eng::gEngine->masterVolume / 256.0;
}

void YSynth::SetSampleVolume(double volume)
{
    if (!gEngineLoaded)
        return;
    eng::ApplySampleMasterVolume(int32(volume * 256));
}

double YSynth::SampleVolume() const
{
    if (!gEngineLoaded || eng::gEngine == nullptr)
        return 1.0;
    return eng::gEngine->sampleMasterVolume / 256.0;
}

// Copies the engine's current slice. Both arrays need room for the number of frames returned.
int32 YSynth::GetAudio(int16* left, int16* right, int32 maxFrames) const
{
    eng::Engine* engine = eng::gEngine;
    if (!gEngineLoaded || engine == nullptr)
        return 0;
    int32 n = engine->sliceFrames;
    // A negative maxFrames sets no limit beyond the slice itself.
    if (maxFrames >= 0 && maxFrames < n)
        n = maxFrames;
    // Rounded down to a multiple of 4: a request for 10 frames gives 8.
    n &= ~3;
    for (int32 i = 0; i < n; i++) {
        // The mix has 9 more bits than the output. A sum of 20000000 becomes 39062 and is clamped
        // to 32766, the upper limit used here.
        int32 l = engine->left[i] >> 9, r = engine->right[i] >> 9;
        left[i] = int16(l < -32768 ? -32768 : l > 32766 ? 32766 : l);
        right[i] = int16(r < -32768 ? -32768 : r > 32766 ? 32766 : r);
    }
    return n;
}

void YSynth::Pause()
{
    if (gEngineLoaded)
        eng::EnginePause();
}

void YSynth::Resume()
{
    if (gEngineLoaded)
        eng::EngineResume();
}

void YSynth::SetControllerHook(int16 controller, void (*hook)(short, short, short))
{
    // The hook is stored in the engine, so one set before loading is dropped. The range matches
    // the 128 MIDI controller numbers.
    if (gEngineLoaded && eng::gEngine != nullptr && controller >= 0 && controller < 128)
        eng::gEngine->hooks[controller] = hook;
}

void YSynth::_ReservedSynth1() {}
void YSynth::_ReservedSynth2() {}
void YSynth::_ReservedSynth3() {}
void YSynth::_ReservedSynth4() {}
