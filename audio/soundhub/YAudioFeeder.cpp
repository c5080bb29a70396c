/*
 * Moves a stream's buffers through the sound driver: ProcessLoop takes them from the stream, Queue
 * hands each to the driver, and a semaphore registered with the driver tells when one is done and
 * may go back. The constructor registers that semaphore, so completions can be awaited from the
 * first buffer on. One class serves both directions, with fResource choosing the playback or
 * capture call.
 */
#include "YAudioFeeder.h"

#include "ground/FileCalls.h"
#include "stream/AudioProtocol.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

YAudioFeeder::YAudioFeeder(int32 device, int32 resource)
    : YSubscriber(resource == AUDIO_DAC_RESOURCE ? "DAC Feeder" : "ADC Feeder"), fDevice(device),
      fResource(resource), fCompletion(Y_BAD_SEM_ID)
{
    if (fCompletion < 0)
        fCompletion = create_sem(0, resource == AUDIO_DAC_RESOURCE ? "DAC Completion" : "ADC Completion");
    sem_id sem = fCompletion;
    (void)sys_ioctl(fDevice,
        resource == AUDIO_DAC_RESOURCE ? SOUND_SET_PLAYBACK_COMPLETION_SEM : SOUND_SET_CAPTURE_COMPLETION_SEM, &sem,
        sizeof(sem));
}

YAudioFeeder::~YAudioFeeder()
{
    // Deleted before Unsubscribe, so that a ProcessLoop waiting in acquire_sem gets an error and
    // leaves.
    delete_sem(fCompletion);
    fCompletion = Y_BAD_SEM_ID;
    Unsubscribe();
    // The buffers still queued go with the stream: the driver lets them go.
    sys_ioctl(fDevice, fResource == AUDIO_DAC_RESOURCE ? SOUND_FLUSH_PLAYBACK : SOUND_FLUSH_CAPTURE, nullptr, 0);
}

bool YAudioFeeder::Queue(char* buffer, size_t size)
{
    const uint32 op = fResource == AUDIO_DAC_RESOURCE ? SOUND_WRITE_BUFFER : SOUND_READ_BUFFER;
    for (;;) {
        if (sys_ioctl(fDevice, op, buffer, size) >= 0)
            return true;
        // Only a busy driver is asked again; any other error stops the whole stream.
        if (errno != AUDIO_BUSY) {
            Stream()->StopStreaming();
            return false;
        }
        // A busy driver is asked again every 200 ms, until the stream stops.
        bool running = false;
        if (Stream()->GetStreamParameters(nullptr, nullptr, &running, nullptr) != Y_OK || !running)
            return false;
        snooze(200000);
    }
}

status_t YAudioFeeder::ProcessLoop()
{
    // Counts buffers the driver took whose completion is still to be awaited. A buffer Queue
    // refused is held but not counted.
    int32 pending = 0;
    bool final = false;
    status_t status = Y_OK;
    for (;;) {
        while (!final && CountHeldBuffers() < fMaxHeld) {
            buffer_id buffer;
            status = AcquireBuffer(&buffer, 0);
            if (status != Y_OK)
                goto end;
            char* data = BufferData(buffer);
            size_t size = BufferSize(buffer);
            AudioBufferHeader* header = reinterpret_cast<AudioBufferHeader*>(data);
            // A size of zero marks a buffer not yet prepared for the driver; storing the size
            // keeps later rounds from preparing it again.
            if (header->size == 0) {
                header->size = int32(size);
                sys_ioctl(fDevice, SOUND_PREPARE_BUFFER, data, size);
            }
            header->size = int32(size);
            if (Queue(data, size))
                pending++;
            final = IsFinalBuffer(buffer);
        }
        // With fMaxHeld at 2, A and B are queued, A is awaited and released, then C is taken while
        // B is still pending. After a final buffer everything held is released before more is
        // taken.
        while (final || CountHeldBuffers() >= fMaxHeld) {
            if (pending > 0) {
                do
                    status = acquire_sem(fCompletion);
                while (status == Y_INTERRUPTED);
                if (status != Y_OK)
                    goto end;
                pending--;
            }
            status = ReleaseBuffer();
            if (status != Y_OK)
                goto end;
            if (final && CountHeldBuffers() == 0)
                final = false;
        }
    }
end:
    // A stream that asks its subscriber to leave (the server's normal stop)
    // ends it without a failure: only other ends go into the server's log.
    if (status != Y_CANCELED) {
        printf("%s terminated with status %x\n", Name(), (unsigned)status);
        fflush(stdout);
    }
    ExitStream(false);
    return status;
}
