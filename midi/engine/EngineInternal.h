// The synthesizer engine's records and plain functions: the voice engine and
// mixer, instruments and samples, reverb, the song sequencer, resource files
// and the utilities under them. The synthesizer classes drive it through the
// functions declared here; the audio thread runs one slice per stream buffer.
#ifndef TONAL_ENGINE_INTERNAL_H
#define TONAL_ENGINE_INTERNAL_H

#include <stddef.h>
#include <stdint.h>

#include <atomic>

#include "tonal/Engine.h"

namespace eng {

typedef int8_t int8;
typedef uint8_t uint8;
typedef int16_t int16;
typedef uint16_t uint16;
typedef int32_t int32;
typedef uint32_t uint32;
typedef int64_t int64;
typedef uint64_t uint64;

constexpr uint32 FourCC(const char (&s)[5])
{
    return (uint32(uint8(s[0])) << 24) | (uint32(uint8(s[1])) << 16) | (uint32(uint8(s[2])) << 8) | uint32(uint8(s[3]));
}

// Engine result codes; the synthesizer classes translate them to statuses.
enum EngineCode : int32 {
    kEngOk = 0,
    kEngBadParameter = 1,
    kEngNoMemory = 2,
    kEngBadInstrument = 4,
    kEngBadMidi = 5,
    kEngAlreadyPaused = 6,
    kEngAlreadyResumed = 7,
    kEngNoSong = 8,
    kEngTooManySongs = 9,
};

constexpr int kVoiceCount = 32;
constexpr int kSongSlots = 4;
constexpr int kInstrumentCount = 768;
constexpr int kMaxTracks = 65;
constexpr int kChannelCount = 17;
constexpr int kSampleChannel = 16;
constexpr int kMaxSlice = 512;
constexpr int kMixLength = 560;
constexpr int kReverbWords = 32768;
constexpr int kLiveQueueSize = 256;
constexpr int32 kSliceMicroseconds = 11610;
constexpr int kMaxStages = 8;
constexpr int kMaxLfos = 7;
constexpr int kMaxCurves = 4;
constexpr int kMaxOpenFiles = 5;

// ---------------------------------------------------------------- utilities

uint16 ReadBE16(const void* p);
uint32 ReadBE32(const void* p);
void WriteBE16(void* p, uint16 v);
void WriteBE32(void* p, uint32 v);

void BitSet(void* bits, uint32 n);
void BitClear(void* bits, uint32 n);
bool BitTest(const void* bits, uint32 n);

uint32 FixedMultiply(uint32 a, uint32 b);
uint32 FixedDivide(uint32 a, uint32 b);

// Microseconds since the first call, as a 32-bit value.
uint32 Microseconds();

void CopyPath(char* to, size_t room, const char* path);
char LowerChar(char c);
int CompareNoCase(const char* a, const char* b, size_t n);
int32 TextToNumber(const char* text, size_t length);

// Descrambles a resource of a scrambled type in place.
void Descramble(void* data, size_t length);
// The inverse, for tools that write scrambled resources.
void Scramble(void* data, size_t length);

// Unpacks the engine's compressed data ('cmid', 'csnd'): a 32-bit unpacked
// size, then flagged literals and back-references. Returns a tagged block and
// its size, or none when the data is malformed or memory runs out.
void* Decompress(const void* data, size_t length, size_t* unpackedSize, bool sound);

// ----------------------------------------------------------- resource files

struct ResourceIndexEntry {
    uint32 type;
    int32 id;
    uint32 length;
    uint32 nameOffset;
    uint32 dataOffset;
};

struct ResourceFile {
    char path[1024];
    uint32 validity;  // 'FLAT' while open
    int fd;
    const uint8* image;
    size_t imageSize;
    size_t position;
    bool copyOut;
    uint64 fileSize;
    ResourceIndexEntry* index;
    uint32 indexCount;
};

ResourceFile* OpenResourceFile(const char* path, bool forWriting);
// The file takes ownership of image (a tagged block).
ResourceFile* OpenResourceImage(void* image, size_t size, bool copyOut);
void CloseResourceFile(ResourceFile* file);
void PromoteResourceFile(ResourceFile* file);
int CountOpenResourceFiles();

// A resource's data as a tagged block the caller frees with EngDisposePtr
// (for an image without copy-out: a pointer into the image, *owned false).
void* GetFileResource(ResourceFile* file, uint32 type, int32 id, uint32* length, bool* owned);
void* GetResource(uint32 type, int32 id, uint32* length, bool* owned);
// The index-th resource of a type in chain order, in each open file in turn.
void* GetIndexedResource(uint32 type, int32 index, int32* id, char* name, uint32* length, bool* owned);

// Writing (tools only): appends one resource to a file opened for writing.
bool AddResource(ResourceFile* file, uint32 type, int32 id, const char* name, const void* data, uint32 length);

// ------------------------------------------------------------------ engine

struct EnvelopeStage {
    int32 level;
    int32 time;
    uint32 kind;
};

struct Envelope {
    int32 timeInStage;
    int16 stage;
    int32 level;
    uint32 mode;
    int32 startLevel;
    int32 decay;
    EnvelopeStage stages[kMaxStages];
};

struct Lfo {
    Envelope envelope;
    int32 period;
    uint32 accumulator;
    int32 phase;
    int32 depth;
    int32 offset;
    uint32 destination;
    uint32 shape;
};

struct CurvePoint {
    int16 x;
    int16 y;
};

struct Curve {
    uint32 source;
    uint32 target;
    int16 count;
    CurvePoint points[kMaxStages + 1];
};

struct Sample {
    int32 id;  // negated once rescaled
    uint32 rate;  // 16.16
    int32 byteSize;
    int32 frames;
    int32 loopStart;
    int32 loopEnd;
    int16 bits;
    int16 channels;
    int16 baseNote;
    int32 uses;
    void* data;
    void* block;
};

struct Instrument;

struct Split {
    uint8 low;
    uint8 high;
    int16 root;
    int16 sampleId;
    Instrument* sub;
};

struct Instrument {
    int16 number;
    int16 rootKey;
    int8 stereoPosition;
    uint8 flags1;
    uint8 flags2;
    uint8 rescaleIndex;
    int16 rescaleNumerator;
    int16 rescaleDenominator;
    bool split;
    int32 uses;
    Envelope envelope;
    int16 lfoCount;
    Lfo lfos[kMaxLfos];
    int16 curveCount;
    Curve curves[kMaxCurves];
    int32 filterFrequency;
    int32 resonance;
    int32 amount;
    // single-sample instruments
    Sample* sample;
    int16 releaseCount;
    // split instruments
    int16 splitCount;
    Split* splits;
};

enum : uint8 {
    kInstReverbBypass = 0x01,
    kInstExtended = 0x02,
    kInstSustain = 0x04,
    kInstOwnRate = 0x08,
    kInstNoLoop = 0x20,
};
enum : uint8 {
    kInstRescale = 0x10,
    kInstFixedPitch = 0x40,
};

struct Song;

struct Voice {
    int16 state;  // -1 free, 32767 note, 32000 sample voice, 0 released
    int16 releaseCountdown;
    Instrument* instrument;
    Song* song;
    const uint8* data;
    int32 frames;  // data end, in frames
    uint64 position;  // frames in the upper bits, 12-bit fraction
    uint32 pitchStep;  // 16.16 relative to 22050 frames a second
    uint32 rateRatio;  // 16.16
    int32 loopStart;
    int32 loopEnd;  // loopEnd <= loopStart: no loop
    long hookArg;
    bool (*loopHook)(long);
    void (*doneHook)(long);
    int32 framesPerSlice;
    int16 note;
    int16 transposeAtStart;
    int16 semitoneOffset;
    int16 instrumentNumber;
    int16 channel;
    int16 track;
    int32 volume;
    int32 currentLevel;
    int32 velocityLevel;
    int32 pitchBend;
    int16 modulation;
    int16 lastModulation;
    int32 lfoPitch;
    int32 lastPitch;
    int16 stereoPosition;
    bool loopHookAsked;
    int16 bits;
    int16 channels;
    int16 sustain;  // 0, 1 held, 2 released under the pedal
    bool reverbBypass;
    bool instSustain;
    int32 panOffset;
    Envelope envelope;
    int32 volumeLfoFactor;
    int16 lfoCount;
    Lfo lfos[kMaxLfos];
    int32 gainLeft;
    int32 gainRight;
    bool gainsSet;
    // resonant filter
    int16 history[128];
    int32 filterState;
    int32 historyIndex;
    int32 smoothedDelay;
    int32 amount;
    int32 delayTarget;
    int32 resonance;
    int32 startFrequency;
    int32 startAmount;
    int32 startResonance;
    // sample voices' volume ramp
    int32 rampStep;
    int32 rampAccumulator;
    int32 rampUpper;
    int32 rampLower;
    bool rampStop;
};

struct ChannelState {
    uint8 selectorMode;  // 0 none, 1 NRPN, 2 RPN
    uint8 nrpnMsb, nrpnLsb, rpnMsb, rpnLsb;
    uint8 bankMode;
    bool sustain;
    int16 volume;
    int16 expression;
    int16 bendRange;
    int16 reverbDepth;
    int16 modulation;
    int32 pitchBend;
    int16 program;
    int16 bank;
    int16 pan;
    int16 prescanProgram;
    int16 prescanBank;
};

struct Track {
    uint32 length;  // bytes of the track
    uint32 start;  // offset of its first byte in the MIDI data
    uint32 position;  // offset of the next byte; 0 when not set up
    int64 timeToNext;  // 1/64 ticks
    uint8 status;  // 70 new, 82 running, 0 ended
    uint8 runningStatus;
};

enum SongMode : uint8 { kModePlay = 0, kModePrescan = 1, kModeMeasure = 2 };

struct Song {
    int16 id;
    int16 maxSynthVoices;
    int16 mixLevel;
    int16 maxSampleVoices;
    int32 tempoFactor;  // 16.16
    int16 transposition;
    uint32 transposeChannels;
    int16 volume;
    int16 reverbType;
    int16 velocityCurve;
    uint8 mode;
    bool followPrograms;
    bool ignoreMissing;
    bool loop;
    bool ownsData;
    bool trackActive;
    bool ended;
    bool paused;
    int16 percussionProgram;
    int16 loopCounter;
    int16 loopMaximum;
    int64 durationTicks;  // 1/64 ticks, -1 when not measured
    int64 durationMicroseconds;
    void (*endHook)(Song*);
    void (*positionHook)(Song*, uint32 elapsed, uint32 position);
    void (*fileHook)(long);
    long fileHookArg;
    const uint8* midiData;
    uint32 midiSize;
    void* midiBlock;  // what is freed with the song when it owns its data
    Instrument* instruments[kInstrumentCount];
    int16 remap[kInstrumentCount];
    ChannelState channels[kChannelCount];
    uint8 trackMute[9];
    uint8 trackSolo[9];
    uint32 channelMute;
    uint32 channelSolo;
    int32 tempo;  // microseconds a quarter
    int32 division;
    uint64 ticksPerSlice;  // 1/64 ticks, 16-bit fraction
    uint64 positionFraction;
    int64 position;  // 1/64 ticks
    int64 elapsed;  // microseconds
    int16 trackCount;
    Track tracks[kMaxTracks];
    // loop-start state
    bool loopStartSeen;
    bool loopSavePending;
    uint32 savedPosition[kMaxTracks];
    int64 savedTime[kMaxTracks];
    uint8 savedStatus[kMaxTracks];
    uint8 savedRunning[kMaxTracks];
    int64 savedSongPosition;
    int64 savedElapsed;
    int16 markerCounter;
    // engine fade
    int32 fadeStep;
    int32 fadeLevel;
    int32 fadeLower;
    int32 fadeUpper;
    bool fadeStops;
    // prescan
    int16 patchCount;
};

struct LiveEvent {
    Song* song;
    uint32 due;
    uint8 channel;
    uint8 kind;
    uint8 data1;
    uint8 data2;
};

typedef void (*ControllerHook)(short channel, short controller, short value);

struct Engine {
    int16 interpolation;
    int16 rateCode;
    int16 upsample;
    bool output16;
    bool stereo;
    std::atomic<int32> busy;
    // A song whose voices are being taken off: a slice that begins passes
    // them over (see RetireSongVoices).
    std::atomic<Song*> retiring{nullptr};
    bool paused;
    bool sequencerPaused;
    bool cacheMode;
    bool cacheKeep;
    bool postFilter;
    Sample sampleCache[kInstrumentCount];
    int16 maxSynthVoices;
    int16 mixLevel;
    int16 maxSampleVoices;
    int32 masterVolume;
    int32 scale;
    int32 maxSlice;
    int32 sliceFrames;
    int32 halfSlice;
    int32 quarterSlice;
    int32 blocks16;
    Instrument* instruments[kInstrumentCount];
    int16 remap[kInstrumentCount];
    uint8* usage;
    Voice voices[kVoiceCount];
    int32 left[kMixLength];
    int32 right[kMixLength];
    Song* songs[kSongSlots];
    Song* current;
    int32 sampleMasterVolume;
    ControllerHook hooks[128];
    LiveEvent queue[kLiveQueueSize];
    std::atomic<uint32> queueWrite;
    std::atomic<uint32> queueRead;
    std::atomic_flag queueLock;
    std::atomic<uint32> clock;
    uint16 sliceCounter;
    // Where a recording of the stream meets the song, in output frames since
    // the stream began: the first frame after a song first advanced, and the
    // first frame that held sound (-1 until then). A tool that records the
    // card cuts the recording to the song with them.
    std::atomic<int64> outputFrames{0};
    std::atomic<int64> songStartFrame{-1};
    std::atomic<int64> firstSoundFrame{-1};
    // The last frame that held sound so far, and the end of the last slice
    // in which a voice played (-1 before any).
    std::atomic<int64> lastSoundFrame{-1};
    std::atomic<int64> lastVoiceFrame{-1};
    std::atomic<bool> songAdvanced{false};
    // reverb
    int32 reverbWrite;
    int32 reverbU, reverbV, reverbA, reverbB;
    int32 postHistory[2][8];
    int16 reverbType;
    int32* reverbBuffer;
    int32 previousLeft, previousRight;
    bool stereoSamplesLoaded;
};

extern Engine* gEngine;

// Engine set-up and the slice.
int32 EngineCreate(int16 rateCode, int16 interpolation, uint32 outputFlags, int16 maxSynthVoices,
    int16 limiter, int16 maxSampleVoices);
int32 EngineReconfigure(int16 rateCode, int16 interpolation, uint32 outputFlags);
int32 EngineSetVoiceLimits(int16 maxSynthVoices, int16 limiter, int16 maxSampleVoices);
void EngineSetReverbType(int16 type);
int32 EnginePause();
int32 EngineResume();
void EngineStop();  // stops songs and output, frees everything
// Slice geometry from a rate code; returns false for codes above 2.
bool SetSliceGeometry(Engine* engine, int16 rateCode);
void ComputeVoiceScale(Engine* engine);
// One slice into the accumulators (no output conversion).
void RenderSlice(Engine* engine);
// Adds the last slice to a 16-bit stereo buffer with saturation; returns the
// stream frames written (slice frames × upsampling factor).
int32 ConvertSlice(Engine* engine, int16* buffer, int32 roomFrames);

// Host output hooks: the synthesizer classes install the stream's start and
// stop; without them the engine runs headless (rendered by the caller).
struct OutputHooks {
    bool (*start)(Engine*);
    void (*stop)(Engine*);
};
void SetOutputHooks(const OutputHooks& hooks);
OutputHooks GetOutputHooks();
// The platform audio stream's output (the synthesizer classes' default).
OutputHooks HostOutputHooks();
bool StartOutput(Engine* engine);
void StopOutput(Engine* engine);

// Tables.
int32 PitchTable(int index);  // -24 to 167, clamped
int32 FineTable(int index);  // 0 to 127
int16 PanTable(int value);  // controller 10 value
uint8 VelocityCurve(int curve, int velocity);
int16 KeyFollow(int index);
int32 DecayFactor(int index);  // 188 onwards
int32 ShortTime(int index);  // 169 to 187

// Voices.
void NoteStart(Song* song, int16 instrument, int16 channel, int16 track, int16 note, int16 velocity);
void NoteRelease(Song* song, int16 instrument, int16 channel, int16 note, int16 track);
void ReleaseSongNotes(Song* song);  // gently; none: every song
// The song's notes still held by a key or the pedal, released as their
// note offs would release them.
void ReleaseHeldNotes(Song* song);
void FreeSongVoices(Song* song);  // at once; none: every song
// Takes every voice of the song off where no slice mixes it: a slice in
// progress is waited for, and one that begins meanwhile passes them over.
// After it the song's instruments can go. The song is out of its slot.
void RetireSongVoices(Song* song);
void ReleaseChannelNotes(Song* song, int16 channel);
void ReleaseTrackNotes(Song* song, int16 track);
void UpdateChannelVolume(Song* song, int16 channel);
void UpdateChannelPan(Song* song, int16 channel);
void UpdateChannelModulation(Song* song, int16 channel);
void UpdateChannelPitchBend(Song* song, int16 channel);
void UpdateChannelSustain(Song* song, int16 channel);
void UpdateChannelReverb(Song* song, int16 channel);
void UpdateSongVolume(Song* song);
int32 ChannelVolumeRule(const Song* song, int16 channel, int32 value);
void ComputeGains(Engine* engine, Voice* voice, int32* left, int32* right);
void FreeVoice(Voice* voice);

// Sample voices.
int32 SampleStart(const void* data, int32 frames, uint32 rate, int32 loopStart, int32 loopEnd, int32 volume,
    int32 position, long hookArg, int16 bits, int16 channels, bool (*loopHook)(long), void (*doneHook)(long));
void SampleStop(int32 index);
void ApplySampleMasterVolume(int32 value);

// Reverb.
void RunReverb(Engine* engine);
void RunPostFilter(Engine* engine);

// Instruments and samples.
int32 LoadInstrument(int16 number, const uint8* usage);
int32 UnloadInstrument(int16 number);
void FlushInstruments(bool cacheMode);
void ReleaseAllInstruments();
// Parses an 'INST' record into an instrument (without samples); false when
// the data is too short.
bool ParseInstrument(const uint8* data, uint32 length, Instrument* inst);
int32 LoadInstrumentFromData(int16 number, const uint8* data, uint32 length, const uint8* usage);
// Parses an 'snd ' resource into a sample (data a new tagged block).
int32 ParseSound(const uint8* data, uint32 length, Sample* sample);
Sample* LoadSample(int16 id);
void ReleaseSample(Sample* sample);
int32 StoreSample(int16 id, uint32 type, const uint8* data, uint32 length);
int16 MulawToLinear(uint8 byte);
// IMA ADPCM as the engine decodes it: packets of 34 bytes per channel.
void DecodeIma4(const uint8* in, int32 packets, int16 channels, int16* out);
void BuildRescaleTable(int16 numerator, int16 denominator, uint8* table);

// Songs.
Song* NewSong();
void FreeSong(Song* song, bool freeData);
void ResetChannels(Song* song);
int32 SetupTracks(Song* song);
void RunSongSlice(Song* song);
int32 StartSong(Song* song);
void StopSong(Song* song);  // none: every song in the slots
void SetSongTempo(Song* song, int32 microsecondsPerQuarter);
void RecomputeTickRate(Song* song);
void HandleController(Song* song, int16 channel, int16 track, int16 number, int16 value);
void HandleProgram(Song* song, int16 channel, int16 program);
void HandlePitchBend(Song* song, int16 channel, int16 lsb, int16 msb);
int16 SelectInstrument(const Song* song, int16 channel, int16 note);
void AdvanceSongs(Engine* engine);
// Live events: false when the queue stays full.
bool QueueLiveEvent(Song* song, uint32 due, uint8 channel, uint8 kind, uint8 data1, uint8 data2);
// The song's queued live events, not yet served, are dropped, but for its
// note offs, which are due at once.
void DropQueuedLiveEvents(Song* song);
void ServeLiveQueue(Engine* engine);
void MuteTrack(Song* song, int16 track, bool mute);
void SoloTrack(Song* song, int16 track, bool solo);
void MuteChannel(Song* song, int16 channel, bool mute);
void SoloChannel(Song* song, int16 channel, bool solo);

// The usage bitmap of the prescan running on this thread (768 × 128 bits).
extern thread_local uint8* tPrescanUsage;
// Runs a song outside play mode until no track is active, skipping idle
// slices at once; false when it did not end within the bound.
bool RunSilently(Song* song, int64 stopAfterPosition);

// Song creation.
Song* CreateSong(int16 id, const uint8* descriptor, uint32 descriptorLength, const void* midiData,
    uint32 midiSize, int16* patchList, bool loadInstruments, int32* result);
Song* NewLiveSong(int16 id, bool loadInstruments);
void ReleaseSongInstruments(Song* song);
int32 LoadSongInstrument(Song* song, int16 number);
void HandleEmbeddedResources(Song* song, const uint8* data, uint32 length);
int64 MeasureSong(Song* song, int64* microseconds);  // 1/64 ticks; -1 on error
int32 MoveSong(Song* song, int64 position);

}  // namespace eng

#endif
