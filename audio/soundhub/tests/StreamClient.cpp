// stream_client: a client team of the audio server for the tests. It
// subscribes to the DAC stream, enters it, and adds VALUE to every sample
// of every buffer until it is killed; "entered" goes to READY-FILE once it
// is in the stream.
//
//   stream_client VALUE READY-FILE

#include "stream/YAudioStream.h"
#include "stream/YSubscriber.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

bool add_value(void* userData, char* buffer, size_t count, void*)
{
    const int32 value = *static_cast<int32*>(userData);
    for (size_t i = 0; i + 1 < count; i += 2) {
        int16 sample;
        memcpy(&sample, buffer + i, 2);
        int32 sum = sample + value;
        sample = int16(sum > 32767 ? 32767 : sum < -32768 ? -32768 : sum);
        memcpy(buffer + i, &sample, 2);
    }
    return true;
}

}   // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        fprintf(stderr, "usage: stream_client VALUE READY-FILE\n");
        return 2;
    }
    int32 value = atoi(argv[1]);
    YDACStream dac;
    YSubscriber subscriber("stream client");
    status_t status = subscriber.Subscribe(&dac);
    if (status != Y_OK) {
        fprintf(stderr, "stream_client: cannot subscribe: %x\n", (unsigned)status);
        return 1;
    }
    status = subscriber.EnterStream(nullptr, true, &value, add_value, nullptr, true);
    if (status != Y_OK) {
        fprintf(stderr, "stream_client: cannot enter: %x\n", (unsigned)status);
        return 1;
    }
    FILE* ready = fopen(argv[2], "w");
    if (ready != nullptr) {
        fputs("entered\n", ready);
        fclose(ready);
    }
    for (;;)
        snooze(1000000);
}
