#pragma once
// YSynth: the owner of a team's General MIDI synthesizer engine. One per
// team, reached through yeb_synth; YMidiSynth, YMidiSynthFile and YSamples
// make it on demand. It keeps the engine settings, starts the engine with
// an instrument file ("synth/big_synth.sy" or "synth/little_synth.sy" of the
// system etc folder) and stops it.

#include "ground/Types.h"

struct entry_ref;

enum synth_mode {
    Y_NO_SYNTH = 0,
    Y_BIG_SYNTH = 1,
    Y_LITTLE_SYNTH = 2,
    Y_SAMPLES_ONLY = 4,
};

enum interpolation_mode {
    Y_DROP_SAMPLE = 0,
    Y_2_POINT_INTERPOLATION = 1,
    Y_LINEAR_INTERPOLATION = 2,
};

enum reverb_mode {
    Y_REVERB_NONE = 1,
    Y_REVERB_CLOSET = 2,
    Y_REVERB_GARAGE = 3,
    Y_REVERB_BALLROOM = 4,
    Y_REVERB_CAVERN = 5,
    Y_REVERB_DUNGEON = 6,
};

// Statuses of the synthesizer beyond the platform's.
enum : int32 {
    Y_BAD_INSTRUMENT = int32(0x80005100),
    Y_BAD_MIDI_DATA = int32(0x80005101),
    Y_ALREADY_PAUSED = int32(0x80005102),
    Y_ALREADY_RESUMED = int32(0x80005103),
    Y_NO_SONG_PLAYING = int32(0x80005104),
    Y_TOO_MANY_SONGS_PLAYING = int32(0x80005105),
};

// The status an engine result code becomes.
status_t synth_status(int32 engineCode);

class YSynth final {
public:
    YSynth();
    explicit YSynth(synth_mode mode);
    ~YSynth();

    status_t LoadSynthData(synth_mode mode);
    status_t LoadSynthData(entry_ref* instrumentFile);
    void Unload();
    bool IsLoaded() const;
    synth_mode SynthMode();

    status_t SetSamplingRate(long rate);
    long SamplingRate() const;
    status_t SetInterpolation(interpolation_mode mode);
    interpolation_mode Interpolation() const;
    void SetReverb(reverb_mode mode);
    reverb_mode Reverb() const;
    status_t EnableReverb(bool enabled);
    bool IsReverbEnabled() const;
    status_t SetVoiceLimits(short maxSynthVoices, short maxSampleVoices, short limiterThreshhold);
    short MaxSynthVoices() const;
    short MaxSampleVoices() const;
    short LimiterThreshhold() const;

    void SetSynthVolume(double volume);
    double SynthVolume() const;
    void SetSampleVolume(double volume);
    double SampleVolume() const;

    // The last mixed slice as 16-bit samples; the frame count.
    int32 GetAudio(int16* left, int16* right, int32 maxFrames) const;
    void Pause();
    void Resume();
    void SetControllerHook(int16 controller, void (*hook)(short channel, short controller, short value));

    int32 CountClients() const;

private:
    friend class YMidiSynth;
    friend class YMidiSynthFile;

    virtual void _ReservedSynth1();
    virtual void _ReservedSynth2();
    virtual void _ReservedSynth3();
    virtual void _ReservedSynth4();

    status_t _load_insts(entry_ref* ref);
    void Init();

    int32 fClientCount;
    synth_mode fSynthMode;
    int16 fMaxSynthVoices;
    int16 fMaxSampleVoices;
    int16 fLimiterThreshhold;
    int16 fRateCode;
    interpolation_mode fInterpolation;
    uint32 fOutputFlags;
    reverb_mode fReverb;
    sem_id fLock;
};

extern YSynth* yeb_synth;
