#pragma once
// YAudioFeeder: the subscriber that moves a stream's buffers between the
// stream and the sound device. The DAC feeder is the DAC stream's last
// subscriber and queues each buffer for playback; the ADC feeder is the ADC
// stream's first and queues each for recording. At most two buffers of each
// are with the driver at a time; they go back to the stream in the order
// they were taken, each once the driver's completion semaphore says it is
// done.

#include "stream/YSubscriber.h"

class YAudioFeeder : public YSubscriber {
public:
    YAudioFeeder(int32 device, int32 resource);
    ~YAudioFeeder() override;

protected:
    status_t ProcessLoop() override;

private:
    // Queues one buffer with the driver; false when it was not taken.
    bool Queue(char* buffer, size_t size);

    int32 fDevice;
    int32 fResource;
    int32 fMaxHeld = 2;
    sem_id fCompletion;
};
