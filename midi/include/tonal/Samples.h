#pragma once
// YSamples: one block of raw sample data played on a sample voice of the
// team's synthesizer, mixed with the music.

#include "ground/Types.h"

class YSamples {
public:
    YSamples();
    virtual ~YSamples();

    void Start(void* data, int32 frames, int16 sampleSize, int16 channels, double samplingRate, int32 loopStart,
        int32 loopEnd, double volume, double stereoPosition, long hookArg, bool (*loopHook)(long),
        void (*doneHook)(long));
    bool IsPaused() const;
    void Pause();
    void Resume();
    void Stop();
    bool IsPlaying() const;

    void SetVolume(double volume);
    double Volume() const;
    void SetSamplingRate(double rate);
    double SamplingRate() const;
    void SetPlacement(double stereoPosition);
    double Placement() const;
    void EnableReverb(bool useReverb);

private:
    virtual void _ReservedSamples1();
    virtual void _ReservedSamples2();
    virtual void _ReservedSamples3();

    int32 fVoice;
    double fHeldRate;
};
