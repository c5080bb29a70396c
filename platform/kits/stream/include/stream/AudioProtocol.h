#pragma once
// The audio server's protocol, declared once: request codes, field names,
// the records carried in fields, statuses, and the sound device's controls
// and parameter block. The stream library (the client side) and Soundhub
// (the server side) both use it.
//
// Every request is a message whose `what` is the code; the answer is a
// message with the same code, or kAudioErrorReply with the int32 field
// "error" when the request failed. Requests 121-123 get no answer.

#include "ground/Types.h"

#include <cstddef>

#define AUDIO_SERVER_SIGNATURE "application/x-vnd.Yeb-AUSV"

// Resource numbers that name the two streams (request 106).
enum {
    AUDIO_DAC_RESOURCE = 2354,
    AUDIO_ADC_RESOURCE = 2355,
};

enum audio_request : uint32 {
    AUDIO_PRINT_STATUS = 99,
    AUDIO_SUBSCRIBE = 100,
    AUDIO_UNSUBSCRIBE = 101,
    AUDIO_ENTER_STREAM = 102,
    AUDIO_EXIT_STREAM = 103,
    AUDIO_GET_STREAM_PARAMETERS = 104,
    AUDIO_SET_STREAM_PARAMETERS = 105,
    AUDIO_FIND_STREAM = 106,
    AUDIO_GET_SUBSCRIBER_INFO = 107,
    AUDIO_ERROR_REPLY = 108,
    AUDIO_GET_SAMPLING_RATE = 109,
    AUDIO_SET_SAMPLING_RATE = 110,
    AUDIO_GET_DAC_SAMPLE_INFO = 111,
    AUDIO_SET_DAC_SAMPLE_INFO = 112,
    AUDIO_GET_ADC_SAMPLE_INFO = 113,
    AUDIO_SET_ADC_SAMPLE_INFO = 114,
    AUDIO_SET_ADC_INPUT = 115,
    AUDIO_GET_ADC_INPUT = 116,
    AUDIO_SET_MIC_BOOST = 117,
    AUDIO_GET_MIC_BOOST = 118,
    AUDIO_SET_VOLUME = 119,
    AUDIO_GET_VOLUME = 120,
    AUDIO_SAVE_SETTINGS = 121,
    AUDIO_LOAD_SETTINGS = 122,
    AUDIO_DEFAULT_SETTINGS = 123,
    AUDIO_BEEP = 124,
};

// Statuses of the audio server and its streams.
enum : status_t {
    AUDIO_SERVER_QUITTING = (status_t)0x80004001,
    AUDIO_NOT_FOUND = (status_t)0x80004002,
    AUDIO_BUSY = (status_t)0x80004003,
};

// Type codes of the record fields.
enum : uint32 {
    AUDIO_SAMPLE_FACTS_TYPE = 0x534D504C,       // 'SMPL'
    AUDIO_STEREO_FACTS_TYPE = 0x5354524F,       // 'STRO'
    AUDIO_STEREO_CONSIDER_TYPE = 0x5354454E,    // 'STEN'
};

// "sample_facts": the sample description of one direction (machine order).
struct SampleFacts {
    int32 formatCode;       // the driver's code, derived by the server
    int32 bytesPerSample;   // 1 or 2
    int32 channelCount;     // 1 or 2
    int32 byteOrder;        // 0 or 1
    int32 sampleFormat;     // 1 (integer) or 3 (float)
};
static_assert(sizeof(SampleFacts) == 20, "SampleFacts is 20 bytes");

// "stereo_facts": one mixer device's levels.
struct StereoFacts {
    float left;             // 0.0 .. 1.0
    float right;            // 0.0 .. 1.0
    uint8 mute;             // 1 = muted
    uint8 reserved[3];
};
static_assert(sizeof(StereoFacts) == 12, "StereoFacts is 12 bytes");

// "stereo_consider": which fields of an accompanying StereoFacts to take.
struct StereoConsider {
    uint8 left;
    uint8 right;
    uint8 mute;
};
static_assert(sizeof(StereoConsider) == 3, "StereoConsider is 3 bytes");

// The mixer devices (request 119/120 "device").
enum {
    AUDIO_CD_DEVICE = 0,
    AUDIO_LINE_IN_DEVICE = 1,
    AUDIO_ADC_GAIN_DEVICE = 2,
    AUDIO_LOOPBACK_DEVICE = 3,
    AUDIO_DAC_DEVICE = 4,
    AUDIO_MASTER_DEVICE = 5,
    AUDIO_SPEAKER_DEVICE = 6,
    AUDIO_DEVICE_COUNT = 7,
};

// The ADC input (request 115/116).
enum {
    AUDIO_INPUT_CD = 0,
    AUDIO_INPUT_LINE_IN = 1,
    AUDIO_INPUT_MICROPHONE = 2,
};

// Every buffer of a stream starts with this header (32 bytes).
struct AudioBufferHeader {
    int32 number;           // 1, 2, 3 ... from the start of the manager's loop
    int32 clientCount;      // the stream's subscribers less its manager and feeder
    int64 time;             // system time stamp in microseconds
    int32 size;             // whole buffer size for the driver; 0 before it saw it
    uint8 reserved[12];
};
static_assert(sizeof(AudioBufferHeader) == 32, "the buffer header is 32 bytes");

// ---- the sound device ("/dev/old/sound")

enum sound_device_control : uint32 {
    SOUND_GET_PARAMS = 9999,            // SoundParams to fill
    SOUND_SET_PARAMS = 10000,           // SoundParams
    SOUND_SET_PLAYBACK_COMPLETION_SEM = 10001,  // sem_id*: released once per played buffer
    SOUND_SET_CAPTURE_COMPLETION_SEM = 10002,   // sem_id*: released once per recorded buffer
    SOUND_GET_PLAYBACK_FRAMES = 10003,  // int64*: frames played since the device opened
    SOUND_GET_CAPTURE_FRAMES = 10004,   // int64*: frames recorded since the device opened
    // Drop the queued buffers (each completes) and return once the device
    // touches none of them any more.
    SOUND_FLUSH_PLAYBACK = 10005,
    SOUND_FLUSH_CAPTURE = 10006,
    SOUND_WRITE_BUFFER = 10007,         // buffer (header and data): queue for playback
    SOUND_READ_BUFFER = 10008,          // buffer (header and data): queue for recording
    SOUND_PREPARE_BUFFER = 10009,       // buffer: one the driver has not seen before
};

// One channel's record of the parameter block (16 bytes).
struct SoundChannelParams {
    int32 inputSource;      // 1 CD, 0 line in, 2 microphone
    uint8 inputGain;        // 0..15
    uint8 micBoost;         // 0 or 1
    uint8 cdAttenuation;    // 0..31
    uint8 cdMute;
    uint8 auxGain;          // the driver's own
    uint8 auxMute;          // the driver's own
    uint8 lineAttenuation;  // 0..31
    uint8 lineMute;
    uint8 dacAttenuation;   // 0..63
    uint8 dacMute;
    uint8 reserved[2];      // the driver's own
};
static_assert(sizeof(SoundChannelParams) == 16, "a channel record is 16 bytes");

// The driver's parameter block (52 bytes).
struct SoundParams {
    SoundChannelParams left;
    SoundChannelParams right;
    int32 rateCode;         // see audio_rate_for_code
    int32 playbackFormat;   // format code
    int32 captureFormat;    // format code
    uint8 ditherEnable;     // the driver's own
    uint8 loopAttenuation;  // 0..63
    uint8 loopEnable;
    uint8 reserved1[2];     // the driver's own
    uint8 monoGain;         // 0..63
    uint8 monoMute;
    uint8 reserved2;        // the driver's own
};
static_assert(sizeof(SoundParams) == 52, "SoundParams is 52 bytes");
static_assert(offsetof(SoundParams, rateCode) == 32, "layout");
static_assert(offsetof(SoundParams, loopAttenuation) == 45, "layout");
static_assert(offsetof(SoundParams, monoGain) == 49, "layout");

// The sampling rate in Hz of a driver rate code (codes 8, 10 and above 15
// read as 44,100 Hz), and the code for a rate in Hz.
int32 audio_rate_for_code(int32 code);
int32 audio_code_for_rate(int32 hertz);

// Bytes per sample, channels, float or not, and big-endian or not of a
// format code; false for a code that names no format.
bool audio_format_layout(int32 formatCode, int32* bytesPerSample, int32* channels, bool* isFloat,
    bool* bigEndian);
