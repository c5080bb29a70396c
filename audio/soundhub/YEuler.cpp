/*
 * Mixes a decaying beep, one frequency per channel, into the buffers of a stream. StartBeep
 * subscribes and starts a thread; Run then enters the stream and has Fill add sound to each buffer
 * until the tone dies out or fStopSem has a count. The setters store values and set fRecompute, so
 * Generate derives its coefficients at the next buffer.
 */
#include "YEuler.h"

#include <cmath>
#include <cstring>

std::atomic<int32> YEuler::sRunning {0};

YEuler::YEuler()
{
    SetAmplitude(0.2);
    SetFrequencies(495.0, 660.0);
    SetDuration(0.5);
    fStopSem = create_sem(0, "beep()");
    fSubscriberSem = create_sem(0, "Yeb-eeper");
}

YEuler::~YEuler()
{
    delete_sem(fStopSem);
    delete_sem(fSubscriberSem);
}

void YEuler::SetAmplitude(double amplitude)
{
    fAmplitude = amplitude;
    fRecompute = true;
}

void YEuler::SetFrequencies(double left, double right)
{
    fFrequency1 = left;
    fFrequency2 = right;
    fRecompute = true;
}

void YEuler::SetDuration(double seconds)
{
    fDuration = seconds;
    fRecompute = true;
}

void YEuler::SetSamplingRate(int32 rate)
{
    fRate = rate;
    fRecompute = true;
}

int32 YEuler::StartBeep(YBufferStream* stream, int32 rate)
{
    if (fActive)
        return -1;
    if (stream == nullptr)
        return Y_BAD_VALUE;
    status_t status = stream->Subscribe("Yeb-eeper", &fID, fSubscriberSem);
    if (status < 0)
        return status;
    fStream = stream;
    SetSamplingRate(rate);
    fActive = true;
    thread_id thread = spawn_thread(ThreadEntry, "System beep", Y_REAL_TIME_PRIORITY, this);
    if (thread < 0) {
        fStream->Unsubscribe(fID);
        fActive = false;
        return thread;
    }
    // Counted before the thread resumes, since the beep could otherwise finish and decrement
    // sRunning first.
    sRunning++;
    status = resume_thread(thread);
    if (status != Y_OK)
        sRunning--;
    return status;
}

int32 YEuler::ThreadEntry(void* data)
{
    static_cast<YEuler*>(data)->Run();
    return 0;
}

void YEuler::Run()
{
    if (fStream->EnterStream(fID, -1, false) == Y_OK) {
        const size_t header = fStream->HeaderSize();
        if (fStream->StartStreaming() == Y_OK) {
            for (;;) {
                buffer_id buffer;
                if (fStream->AcquireBuffer(fID, &buffer, 1000000) < 0)
                    break;
                char* data = fStream->BufferData(buffer);
                size_t size = fStream->BufferSize(buffer);
                if (data == nullptr || size < header || !Fill(data + header, size - header))
                    break;
                if (fStream->ReleaseBuffer(fID) < 0)
                    break;
            }
        }
        fStream->ExitStream(fID);
    }
    fStream->Unsubscribe(fID);
    // The object must come from new, and callers must not touch it once the thread runs. sRunning
    // is static, so it can still be changed afterwards.
    delete this;
    sRunning--;
}

bool YEuler::Fill(char* data, size_t length)
{
    int32 count;
    if (get_sem_count(fStopSem, &count) != Y_OK || count > 0)
        fActive = false;
    else if (Generate(data, length) == 0)
        fActive = false;
    return fActive;
}

int32 YEuler::Generate(char* data, size_t length)
{
    if (fRecompute) {
        // e to the power -9.21034 is 1/10000, the share of amplitude left after fDuration; 0.5
        // seconds at 44100 is 22050 frames.
        const double decay = std::exp(-9.21034 / (fDuration * fRate));
        fSine1 = decay * std::sin(2 * M_PI * fFrequency1 / fRate);
        fCosine1 = decay * std::cos(2 * M_PI * fFrequency1 / fRate);
        fSine2 = decay * std::sin(2 * M_PI * fFrequency2 / fRate);
        fCosine2 = decay * std::cos(2 * M_PI * fFrequency2 / fRate);
        // With x at 0 the first added sample is zero, so the tone starts without a jump.
        fX1 = fX2 = 0;
        fY1 = fY2 = -fAmplitude * 32767;
        fRecompute = false;
    }
    // Ends once both channels are below 0.0001 in magnitude; from 0.2 * 32767 that takes nearly
    // twice fDuration.
    if (fX1 * fX1 + fY1 * fY1 < 1e-8 && fX2 * fX2 + fY2 * fY2 < 1e-8)
        return 0;
    const int32 frames = int32(length / 4);
    for (int32 i = 0; i < frames; i++) {
        int16 samples[2];
        memcpy(samples, data + size_t(i) * 4, 4);
        // Adds to what the buffer already holds; 30000 + 6000 is clamped to 32767 instead of
        // wrapping negative.
        const int32 left = samples[0] + int32(fX1);
        const int32 right = samples[1] + int32(fX2);
        samples[0] = int16(left > 32767 || left < -32768 ? (left > 0 ? 32767 : -32768) : left);
        samples[1] = int16(right > 32767 || right < -32768 ? (right > 0 ? 32767 : -32768) : right);
        memcpy(data + size_t(i) * 4, samples, 4);
        // Rotates (x, y) by one frame's angle and shrinks it by decay, which saves a sine call per
        // sample. x1 is kept apart because the next line needs the old fX1.
        const double x1 = fCosine1 * fX1 + fSine1 * fY1;
        fY1 = fCosine1 * fY1 - fSine1 * fX1;
        fX1 = x1;
        const double x2 = fCosine2 * fX2 + fSine2 * fY2;
        fY2 = fCosine2 * fY2 - fSine2 * fX2;
        fX2 = x2;
    }
    return frames;
}
