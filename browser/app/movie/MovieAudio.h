// The movie player's sound output. `AudioPlayer` takes the decoded sound of
// a movie (16-bit samples, interleaved channels, at the movie's rate);
// `StreamAudioPlayer` plays it on the sound server's output stream, added to
// what the other subscribers put there, converted to the card's rate and
// two channels. Without a sound server it stays silent.

#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>

class YDACStream;
class YSubscriber;

class AudioPlayer {
public:
    virtual ~AudioPlayer() = default;
    virtual void SetAudioInfo(int32_t bits, int32_t channels, int32_t rate);
    virtual void PlayAudio(const void* data, int32_t length);
};

class StreamAudioPlayer : public AudioPlayer {
public:
    StreamAudioPlayer();
    ~StreamAudioPlayer() override;

    void SetAudioInfo(int32_t bits, int32_t channels, int32_t rate) override;
    void PlayAudio(const void* data, int32_t length) override;

private:
    static bool Fill(void* self, char* buffer, size_t count, void* header);
    bool Start();

    std::unique_ptr<YDACStream> fStream;
    std::unique_ptr<YSubscriber> fSubscriber;
    bool fTried = false;
    int32_t fChannels = 1;
    int32_t fRate = 0;
    float fCardRate = 44100;
    // Position in the source between calls, in 1/65536 source frames.
    uint64_t fPhase = 0;
    std::mutex fLock;
    std::deque<int32_t> fFrames; // left and right of a card frame, packed
};
