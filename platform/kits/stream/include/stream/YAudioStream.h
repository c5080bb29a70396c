#pragma once
// YDACStream and YADCStream: a team's handles on the audio server's two
// streams (sound to the card and recorded sound from it), and on the card's
// settings that the server keeps (rate, sample formats, mixer levels, the
// recording source, the microphone boost). Every call is a request to the
// server (AudioProtocol.h), found by its signature; without a running
// server calls fail with the messenger's error. Subscribers of these
// streams take their buffers from the stream's shared areas.

#include "stream/AudioProtocol.h"
#include "stream/YBufferStream.h"

class YMessage;

class YAudioStream : public YAbstractBufferStream {
public:
    ~YAudioStream() override;
    YAudioStream(const YAudioStream&) = delete;
    YAudioStream& operator=(const YAudioStream&) = delete;

    // Y_OK when the server gives the stream out.
    status_t InitCheck();
    int32 Resource() const { return fResource; }

    status_t GetStreamParameters(size_t* bufferSize, int32* bufferCount, bool* isRunning,
        int32* subscriberCount) const override;
    status_t SetStreamBuffers(size_t bufferSize, int32 bufferCount) override;
    status_t StartStreaming() override;
    status_t StopStreaming() override;
    area_id StreamID() override;

    // The card's sampling rate (one for both directions).
    status_t SamplingRate(float* hertz) const;
    status_t SetSamplingRate(float hertz);
    // This direction's sample description; -1 keeps a field.
    status_t GetSampleInfo(int32* bytesPerSample, int32* channelCount, int32* byteOrder,
        int32* sampleFormat) const;
    status_t SetSampleInfo(int32 bytesPerSample, int32 channelCount, int32 byteOrder, int32 sampleFormat);

    // Mixer devices 0-6 (AudioProtocol.h); a device is enabled when not muted.
    status_t GetVolume(int32 device, float* left, float* right, bool* enabled) const;
    status_t SetVolume(int32 device, float left, float right);
    status_t EnableDevice(int32 device, bool enabled);

    status_t ADCInput(int32* source) const;
    status_t SetADCInput(int32 source);
    bool IsMicBoosted() const;
    status_t BoostMic(bool boost);

    // One request to the server and its answer: the answer's error for an
    // error reply, else the send's status.
    static status_t Request(YMessage* request, YMessage* reply);

protected:
    explicit YAudioStream(int32 resource);

    status_t Subscribe(const char* name, subscriber_id* id, sem_id semaphore, bool willWait) override;
    status_t Unsubscribe(subscriber_id id) override;
    status_t EnterStream(subscriber_id id, subscriber_id neighbor, bool before) override;
    status_t ExitStream(subscriber_id id) override;
    stream_internal::StreamCore* Core() override;

private:
    status_t ParametersRequest(YMessage* request, size_t* bufferSize, int32* bufferCount, bool* isRunning,
        int32* subscriberCount) const;

    int32 fResource;
    area_id fStreamID = -1;
    stream_internal::StreamCore* fCore = nullptr;
};

class YDACStream : public YAudioStream {
public:
    YDACStream();
};

class YADCStream : public YAudioStream {
public:
    YADCStream();
};
