#pragma once
// AboutBox: "About Tavik". A thread of its own plays the animation of
// Tavik's resources ('vide' 1), then the stamp sound ('aiff' "stampsound"),
// then scrolls the credits through a band of the last frame, round and
// round, until the window closes; the window thread only repaints.

#include "VideoCoder.h"

#include "Window.h"

#include <atomic>
#include <memory>

class AiffSound;
class YBitmap;
class YView;

class AboutBox : public YWindow {
public:
    AboutBox(type_code type, int32 id);
    ~AboutBox() override;

    bool QuitRequested() override;
    // False when the animation could not be read (the box then closes unseen).
    bool Built() const { return fView != nullptr; }

    // The box's pixels for its view.
    void DrawInto(YView* view, YRect update);
    int32 State() const { return fState.load(); }

private:
    status_t Build(type_code type, int32 id);
    static int32 RunEntry(void* data);
    void DoRun();
    void AnimationStep();
    void CreditsStep();

    std::atomic<bool> fRunning{false};
    sem_id fQuitSem = -1;
    std::unique_ptr<VMemoryReader> fData;
    std::unique_ptr<VideoCoder> fCoder;
    int32 fWidth = 0;
    int32 fHeight = 0;
    float fAscent = 0, fDescent = 0, fLeading = 0;
    std::unique_ptr<YBitmap> fFrame;
    std::unique_ptr<YBitmap> fCompose;
    std::unique_ptr<YBitmap> fText;
    YView* fComposeView = nullptr;
    YView* fTextView = nullptr;
    std::atomic<int32> fState{0};
    const char* fCredits;
    float fScroll = 0;
    YView* fView = nullptr;
    int32 fCreditLines = 0;
    void* fSoundData = nullptr;
    size_t fSoundSize = 0;
    std::unique_ptr<AiffSound> fSound;
};

// The stamp sound: an AIFF file in memory (1 or 2 channels of 8 or 16 bits)
// played on the audio output stream. Valid() is false for anything else.
class AiffSound {
public:
    AiffSound(const void* data, size_t size);
    ~AiffSound();
    bool Valid() const { return fSamples != nullptr; }
    int32 Channels() const { return fChannels; }
    int32 BytesPerSample() const { return fBytesPerSample; }
    double Rate() const { return fRate; }
    const uint8* Samples() const { return fSamples; }
    size_t Length() const { return fLength; }
    status_t Play();

private:
    struct Player;
    const uint8* fSamples = nullptr;
    size_t fLength = 0;
    int32 fChannels = 0;
    int32 fBytesPerSample = 0;
    double fRate = 0;
    std::unique_ptr<Player> fPlayer;
};

// The built-in credits text: "_" lines are strokes, "$" lines headings.
extern const char* const kAboutCredits;
