/*
 * Queues a movie's sound and mixes it into the sound server's output stream. PlayAudio converts
 * the samples to the card's rate and appends them to fFrames, and Fill, the stream's callback,
 * takes them out again; both hold fLock while they do. The stream is opened by the first PlayAudio
 * that has something to play, and SetAudioInfo must have given a positive rate before that, or the
 * data is dropped.
 */
#include "MovieAudio.h"

#include <algorithm>

#include "ground/Status.h"
#include "stream/YAudioStream.h"
#include "stream/YSubscriber.h"

namespace {

// At most this much sound waits for the card (the player runs half a
// second ahead).
constexpr size_t kMostQueued = 44100 * 4;

int16_t Saturate(int32_t value)
{
    return int16_t(std::clamp(value, -32768, 32767));
}

} // namespace

void AudioPlayer::SetAudioInfo(int32_t, int32_t, int32_t) {}
void AudioPlayer::PlayAudio(const void*, int32_t) {}

StreamAudioPlayer::StreamAudioPlayer() = default;

StreamAudioPlayer::~StreamAudioPlayer()
{
    // The stream is left before the members go, because Fill uses this object's lock and queue.
    if (fSubscriber) {
        fSubscriber->ExitStream(true);
        fSubscriber->Unsubscribe();
    }
}

bool StreamAudioPlayer::Start()
{
    // One attempt is made per player; after a failure later calls return false at once and the
    // movie plays silently.
    if (fTried)
        return bool(fSubscriber);
    fTried = true;
    auto stream = std::make_unique<YDACStream>();
    if (stream->InitCheck() != Y_OK)
        return false;
    auto subscriber = std::make_unique<YSubscriber>("MovieSound");
    if (subscriber->Subscribe(stream.get()) != Y_OK)
        return false;
    float rate = 0;
    if (stream->SamplingRate(&rate) == Y_OK && rate >= 4000)
        fCardRate = rate;
    if (subscriber->EnterStream(nullptr, false, this, Fill, nullptr, true) != Y_OK) {
        subscriber->Unsubscribe();
        return false;
    }
    // Stored only when all steps have succeeded, so a set fSubscriber means that Fill is
    // connected.
    fStream = std::move(stream);
    fSubscriber = std::move(subscriber);
    return true;
}

void StreamAudioPlayer::SetAudioInfo(int32_t, int32_t channels, int32_t rate)
{
    fChannels = std::clamp(channels, 1, 8);
    fRate = rate;
    fPhase = 0;
}

void StreamAudioPlayer::PlayAudio(const void* data, int32_t length)
{
    if (fRate <= 0 || length <= 0 || !Start())
        return;
    const auto* samples = static_cast<const int16_t*>(data);
    uint64_t frames = uint64_t(length) / 2 / uint64_t(fChannels);
    if (frames == 0)
        return;
    // Each card frame takes the source frame it falls in (the card's rate is
    // a multiple of the usual movie rates); mono goes to both sides.
    uint64_t step = (uint64_t(fRate) << 16) / uint64_t(fCardRate);
    std::lock_guard<std::mutex> hold(fLock);
    // fPhase counts source frames in 1/65536: 11025 Hz on a 44100 Hz card gives a step of 16384,
    // so each source frame is used four times.
    for (; (fPhase >> 16) < frames; fPhase += step) {
        const int16_t* frame = samples + (fPhase >> 16) * uint64_t(fChannels);
        int16_t left = frame[0], right = fChannels > 1 ? frame[1] : frame[0];
        // When the queue is full the oldest frame makes way for the new one.
        if (fFrames.size() >= kMostQueued)
            fFrames.pop_front();
        fFrames.push_back(int32_t(uint32_t(uint16_t(left)) | uint32_t(uint16_t(right)) << 16));
    }
    // Keeps the part of a step that reaches into the next buffer, so the joint between two calls
    // is not heard as a jump.
    fPhase -= frames << 16;
}

bool StreamAudioPlayer::Fill(void* self, char* buffer, size_t count, void*)
{
    auto* player = static_cast<StreamAudioPlayer*>(self);
    if (!buffer)
        return true;
    auto* out = reinterpret_cast<int16_t*>(buffer);
    std::lock_guard<std::mutex> hold(player->fLock);
    for (size_t i = 0; i + 1 < count / 2 && !player->fFrames.empty(); i += 2) {
        uint32_t frame = uint32_t(player->fFrames.front());
        player->fFrames.pop_front();
        // Added to what is already in the buffer and held to 16 bits: 30000 + 10000 gives 32767
        // instead of wrapping round.
        out[i] = Saturate(out[i] + int16_t(frame & 0xffff));
        out[i + 1] = Saturate(out[i + 1] + int16_t(frame >> 16));
    }
    return true;
}
