// The host audio output: the engine on the platform's DAC stream, one slice
// per stream buffer, added with saturation to what the buffer holds (other
// subscribers share the stream). It also keeps the engine clock that live
// events are stamped with.
#include "../engine/EngineInternal.h"

#include "ground/Status.h"
#include "stream/YAudioStream.h"
#include "stream/YSubscriber.h"

#include <atomic>
#include <stdio.h>

namespace eng {

namespace {

// StartStream and StopStream are given to the engine as its output hooks, and between them
// StreamFunction renders one slice for each stream buffer. The first start creates the stream and
// subscriber; later starts reuse them and only set rate and buffers again, until StopStream
// deletes both. gRunning and gStopping tell the callback whether it may still touch the engine.
YDACStream* gStream = nullptr;
YSubscriber* gSubscriber = nullptr;
size_t gSavedBufferSize = 0;
int32 gSavedBufferCount = 0;
std::atomic<bool> gRunning{false};
std::atomic<bool> gStopping{false};

bool StreamFunction(void* userData, char* buffer, size_t count, void*)
{
    (void)userData;
    if (buffer == nullptr || count == 0)
        return true;
    Engine* engine = gEngine;
    if (!gRunning || gStopping || engine == nullptr) {
        gRunning = false;
        return false;
    }
    engine->busy++;
    // The clock moves by the fixed length of a slice, not by measured time, and does so before
    // rendering, so the slice sees the new value.
    engine->clock += kSliceMicroseconds;
    engine->sliceCounter++;
    RenderSlice(engine);
    // A frame is two 16-bit samples, 4 bytes: a buffer of 2048 bytes holds 512 frames.
    const int32 frames = int32(count / 4);
    ConvertSlice(engine, (int16*)buffer, frames);
    // The song's first frame follows the slice it first advanced in; its
    // first sound is the first frame that is not silent.
    const int64 at = engine->outputFrames.load();
    if (engine->songStartFrame < 0 && engine->songAdvanced)
        engine->songStartFrame = at + frames;
    if (engine->firstSoundFrame < 0 && engine->songStartFrame >= 0) {
        const uint32* frame = (const uint32*)buffer;
        for (int32 i = 0; i < frames; i++) {
            if (frame[i] != 0) {
                engine->firstSoundFrame = at + i;
                break;
            }
        }
    }
    {
        const uint32* frame = (const uint32*)buffer;
        // Searching from the end, the first frame that is not zero is the last sounding one. With
        // at = 1024 and i = 100 it is recorded as 1124.
        for (int32 i = frames; i-- > 0;) {
            if (frame[i] != 0) {
                engine->lastSoundFrame = at + i;
                break;
            }
        }
        for (const Voice& v : engine->voices) {
            if (v.state >= 0) {
                engine->lastVoiceFrame = at + frames;
                break;
            }
        }
    }
    // The total moves on only after the marks above are set, since they count from this buffer's
    // first frame.
    engine->outputFrames = at + frames;
    engine->busy--;
    return true;
}

bool StartStream(Engine* engine)
{
    if (gStream == nullptr) {
        gStream = new YDACStream();
        gSubscriber = new YSubscriber("Sonorel");
        if (gStream->InitCheck() != Y_OK || gSubscriber->Subscribe(gStream) != Y_OK) {
            // Both pointers go back to null, so the next start tries again from the beginning.
            delete gSubscriber;
            delete gStream;
            gSubscriber = nullptr;
            gStream = nullptr;
            return false;
        }
        bool running = false;
        int32 subscribers = 0;
        // Saved only when the stream is created: on a later start these would be this output's own
        // settings, and StopStream would restore the wrong ones.
        gStream->GetStreamParameters(&gSavedBufferSize, &gSavedBufferCount, &running, &subscribers);
    }
    float dacRate = 0;
    gStream->SamplingRate(&dacRate);
    float rate = 44100;
    int32 frames = 512;
    int16 factor = 1;
    // The engine renders at rate / factor: 22050 for code 1, 11025 for code 0, otherwise 44100. A
    // DAC already at a suitable lower rate is kept there. Frames shrink with the rate, so a buffer
    // lasts about 11.6 ms in each case: 512 / 44100 equals 256 / 22050.
    if (engine->rateCode == 1) {
        if (dacRate == 22050) {
            rate = 22050;
            frames = 256;
        } else {
            factor = 2;
        }
    } else if (engine->rateCode == 0) {
        if (dacRate == 11025) {
            rate = 11025;
            frames = 128;
        } else if (dacRate == 22050) {
            rate = 22050;
            frames = 256;
            factor = 2;
        } else {
            factor = 4;
        }
    }
    engine->upsample = factor;
    status_t status = gStream->SetSamplingRate(rate);
    if (status != Y_OK)
        printf("Error in SetSamplingRate (%ld)\n", long(status));
    status = gStream->SetStreamBuffers(size_t(frames) * 4, 3);
    if (status != Y_OK)
        printf("Error in SetStreamBuffers (%ld)\n", long(status));
    size_t bufferSize = 0;
    int32 bufferCount = 0, subscribers = 0;
    bool running = false;
    gStream->GetStreamParameters(&bufferSize, &bufferCount, &running, &subscribers);
    // The flags must be set before the stream is entered, because a callback that finds gRunning
    // false gives up.
    gStopping = false;
    gRunning = true;
    if (!gSubscriber->IsInStream()) {
        status = gSubscriber->EnterStream(nullptr, true, gStream, StreamFunction, nullptr, true);
        if (status != Y_OK) {
            printf("Error in EnterStream (%ld)\n", long(status));
            gRunning = false;
            return false;
        }
    }
    engine->clock = Microseconds();
    engine->sliceCounter = 0;
    return true;
}

void StopStream(Engine*)
{
    if (gStream == nullptr)
        return;
    // Set before leaving the stream, so that a callback starting from here on returns without
    // rendering. The saved buffer settings are restored while the stream object still exists.
    gStopping = true;
    gSubscriber->ExitStream(true);
    gStream->SetStreamBuffers(gSavedBufferSize, gSavedBufferCount);
    gSubscriber->Unsubscribe();
    delete gSubscriber;
    delete gStream;
    gSubscriber = nullptr;
    gStream = nullptr;
    gRunning = false;
}

}  // namespace

OutputHooks HostOutputHooks() { return {StartStream, StopStream}; }

}  // namespace eng
