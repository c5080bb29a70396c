#pragma once
// YEuler: the system beep. A subscriber of the DAC stream, on a thread of
// its own ("System beep"), that adds two exponentially decaying tones (495 Hz
// left, 660 Hz right, from 0.2 of full scale, down to 10^-4 after the
// duration) to the buffers passing by, until the sound has died away. Once
// started it belongs to its thread, which deletes it.

#include "stream/YBufferStream.h"

#include <atomic>

class YEuler {
public:
    YEuler();
    virtual ~YEuler();
    YEuler(const YEuler&) = delete;
    YEuler& operator=(const YEuler&) = delete;

    // -1 when already active, Y_BAD_VALUE without a stream, the
    // subscription's status when it fails; otherwise the status of starting
    // the thread.
    int32 StartBeep(YBufferStream* stream, int32 rate);

    void SetAmplitude(double amplitude);
    void SetFrequencies(double left, double right);
    void SetDuration(double seconds);
    void SetSamplingRate(int32 rate);

    // Adds the tones into 16-bit stereo frames (machine order) and returns
    // the frames written; 0 once the tones have died away.
    int32 Generate(char* data, size_t length);

    // Generators whose thread still runs (the server waits for them).
    static int32 CountRunning() { return sRunning.load(); }

private:
    static int32 ThreadEntry(void* data);
    void Run();
    bool Fill(char* data, size_t length);

    YBufferStream* fStream = nullptr;
    subscriber_id fID = -1;
    sem_id fSubscriberSem;
    sem_id fStopSem;
    bool fActive = false;
    int32 fRate = 44100;
    double fAmplitude = 0.2;
    double fFrequency1 = 495.0;
    double fFrequency2 = 660.0;
    double fDuration = 0.5;
    double fSine1 = 0, fCosine1 = 0, fSine2 = 0, fCosine2 = 0;
    bool fRecompute = true;
    double fX1 = 0, fY1 = 0, fX2 = 0, fY2 = 0;

    static std::atomic<int32> sRunning;
};
