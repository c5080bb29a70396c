#pragma once
// YAudioStreamManager: the manager of one of the audio server's streams. It
// numbers and time-stamps every buffer it makes (the time a buffer's first
// frame plays, counted from the last buffer that came back), paces the
// stream when a buffer delay is set, and drains the stream quietly when it
// stops.

#include "stream/YBufferStreamManager.h"

class YAudioStreamManager : public YBufferStreamManager {
public:
    explicit YAudioStreamManager(const char* name);
    ~YAudioStreamManager() override;

    // 0: keep waiting for a buffer that is late.
    virtual int32 QuitOnTimeout();
    virtual void SetSamplingRate(int32 hertz);
    float MicrosecondsPerFrame() const { return fMicrosecondsPerFrame; }

protected:
    status_t StreamLoop() override;

private:
    float fMicrosecondsPerFrame;
};
