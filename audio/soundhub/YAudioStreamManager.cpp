/*
 * Runs the loop that keeps a stream supplied with buffers. StreamLoop fills the stream up to
 * BufferCount(), stamping each buffer, then takes finished ones back and destroys them, which
 * makes room for the next fill. The number and time of the last returned buffer become the base
 * for new time stamps. The lock is held except while the loop sleeps or waits for a buffer.
 */
#include "YAudioStreamManager.h"

#include "stream/AudioProtocol.h"

#include <cstdio>

YAudioStreamManager::YAudioStreamManager(const char* name) : YBufferStreamManager(name)
{
    SetSamplingRate(44100);
}

YAudioStreamManager::~YAudioStreamManager()
{
    // Stopping has to happen here, while the object is still whole, because the loop uses
    // fMicrosecondsPerFrame and the virtual QuitOnTimeout.
    StopAndWait();
}

int32 YAudioStreamManager::QuitOnTimeout()
{
    return 0;
}

void YAudioStreamManager::SetSamplingRate(int32 hertz)
{
    // A rate of zero or less falls back to 44100, about 22.68 microseconds per frame, which avoids
    // a division by zero.
    fMicrosecondsPerFrame = 1000000.0f / float(hertz > 0 ? hertz : 44100);
}

status_t YAudioStreamManager::StreamLoop()
{
    YBufferStream* stream = Stream();
    if (stream == nullptr)
        return Y_NO_INIT;
    int32 nextNumber = 1;
    int32 baseNumber = 1;
    bigtime_t baseTime = system_time();
    bigtime_t pacingTime = baseTime;
    bool stopping = false;
    status_t status = Y_OK;
    const size_t header = stream->HeaderSize();
    Lock();
    for (;;) {
        // Fill.
        while (!stopping && stream->CountBuffers() < BufferCount()) {
            // The state is read before each buffer, so one last buffer is still created with
            // stopping set before filling ends.
            stopping = State() != Y_RUNNING;
            buffer_id buffer;
            status = stream->CreateBuffer(BufferSize(), stopping, &buffer);
            if (status != Y_OK)
                goto end;
            const int64 dataSize = int64(BufferSize() > header ? BufferSize() - header : 0);
            AudioBufferHeader* record = reinterpret_cast<AudioBufferHeader*>(stream->BufferData(buffer));
            record->number = nextNumber++;
            // Four bytes make a frame: 4096 data bytes are 1024 frames, so each number past
            // baseNumber adds about 23220 microseconds at 44100.
            record->time = baseTime
                + bigtime_t(double(record->number - baseNumber) * double(dataSize / 4) * fMicrosecondsPerFrame);
            record->clientCount = stream->CountSubscribers() - 2;
            status = stream->AddBuffer(buffer);
            if (status != Y_OK) {
                stream->DestroyBuffer(buffer);
                goto end;
            }
            const bigtime_t delay = BufferDelay();
            if (delay > 0) {
                bigtime_t now = system_time();
                const bigtime_t cap = bigtime_t(dataSize * 10 / 4);
                // When a full delay or more behind, pacing restarts from now instead of sending a
                // burst to catch up.
                if (now >= pacingTime + delay) {
                    pacingTime = now;
                } else if (delay > cap) {
                    SetBufferDelay(cap);
                    pacingTime = now;
                } else {
                    pacingTime += delay;
                    Unlock();
                    snooze_until(pacingTime, 0);
                    Lock();
                }
            }
        }
        // Reclaim.
        while (stream->CountBuffers() >= 1) {
            buffer_id buffer;
            Unlock();
            status_t result = AcquireBuffer(&buffer, 0);
            Lock();
            if (result == Y_TIMED_OUT) {
                int32 verdict = QuitOnTimeout();
                if (verdict == 0)
                    continue;
                status = verdict;
                goto end;
            }
            if (result != Y_OK) {
                status = result;
                goto end;
            }
            const AudioBufferHeader* record
                = reinterpret_cast<const AudioBufferHeader*>(stream->BufferData(buffer));
            baseNumber = record->number;
            baseTime = record->time;
            result = ReleaseBuffer();
            if (result != Y_OK) {
                status = result;
                goto end;
            }
            stream->RemoveBuffer(buffer);
            stream->DestroyBuffer(buffer);
            // A return to Y_RUNNING during draining resumes filling; otherwise draining goes on
            // until the stream holds no buffers.
            if (stopping && State() == Y_RUNNING)
                stopping = false;
            if (!stopping && stream->CountBuffers() < BufferCount())
                break;
        }
        if (stopping)
            break;
    }
end:
    if (!stopping) {
        printf("%s quitting with status %x\n", Name(), (unsigned)status);
        fflush(stdout);
    }
    SetState(Y_IDLE);
    Unlock();
    return status;
}
