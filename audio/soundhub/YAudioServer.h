#pragma once
// YAudioServer (Soundhub): the application that owns the sound card. It
// opens the first sound device it finds, keeps the card's settings (rate,
// formats, mixer levels, recording source, microphone boost) and writes them
// to the driver's parameter block, runs the DAC and ADC buffer streams,
// answers the audio requests (stream/AudioProtocol.h), keeps its settings
// in "Sound_settings", and plays the system beep.
//
// Requests, the pulse and quitting run on the application's thread one at
// a time; the stream managers and feeders run threads of their own and
// share only the device descriptor and the streams with it.

#include "YApplication.h"
#include "YList.h"
#include "stream/AudioProtocol.h"

#include <string>

class YAudioFeeder;
class YAudioStreamManager;
class YBufferStream;

class YAudioServer : public YApplication {
public:
    YAudioServer();
    ~YAudioServer() override;

    void MessageReceived(YMessage* message) override;
    bool QuitRequested() override;
    void Pulse() override;
    void ReadyToRun() override;

    // The conversions of the parameter-block application, for tests.
    static void ApplyLevels(SoundParams* params, const StereoFacts levels[AUDIO_DEVICE_COUNT]);
    static int32 DeriveFormatCode(const SampleFacts& facts);

private:
    // Each handler returns its status and fills the reply it sends.
    status_t Subscribe(YMessage* request, YMessage* reply);
    status_t Unsubscribe(YMessage* request, YMessage* reply);
    status_t EnterStream(YMessage* request, YMessage* reply);
    status_t ExitStream(YMessage* request, YMessage* reply);
    status_t GetParameters(YMessage* request, YMessage* reply);
    status_t SetParameters(YMessage* request, YMessage* reply);
    status_t FindStream(YMessage* request, YMessage* reply);
    status_t SubscriberInfo(YMessage* request, YMessage* reply);
    status_t SetRateRequest(YMessage* request, YMessage* reply);
    status_t SetFormatRequest(YMessage* request, YMessage* reply, int32 resource);
    status_t SetVolumeRequest(YMessage* request, YMessage* reply);
    status_t GetVolumeRequest(YMessage* request, YMessage* reply);
    status_t Beep();

    void Answer(YMessage* request, YMessage* reply, status_t status);
    void RetryDeferred();
    void PrintStatus();
    void IdleCheck();

    YBufferStream* StreamFor(int32 streamID) const;
    YBufferStream* StreamOfSubscriber(int32 subscriber) const;
    YAudioStreamManager* ManagerOf(YBufferStream* stream) const;
    void AddParameters(YBufferStream* stream, YMessage* reply);

    status_t OpenDevice();
    status_t Apply(uint32 flags);
    void SetRate(int32 hertz);
    void SetFormat(int32 resource, const SampleFacts& given);
    void SetLevels(int32 device, const StereoFacts& facts, const StereoConsider& consider);
    void SetADCInput(int32 input);
    void SetMicBoost(bool boost);
    void SetDefaultLevels();
    void Defaults();
    status_t Load(bool reset);
    void Save();

    YBufferStream* fDACStream = nullptr;
    YBufferStream* fADCStream = nullptr;
    YAudioStreamManager* fDACManager = nullptr;
    YAudioStreamManager* fADCManager = nullptr;
    YAudioFeeder* fDACFeeder = nullptr;
    YAudioFeeder* fADCFeeder = nullptr;
    YList fDeferred;
    int32 fDevice = -1;
    int32 fRateCode = 11;
    SampleFacts fDACFormat;
    SampleFacts fADCFormat;
    StereoFacts fLevels[AUDIO_DEVICE_COUNT];
    uint8 fMicBoost = 0;
    int32 fADCInput = AUDIO_INPUT_MICROPHONE;
};
