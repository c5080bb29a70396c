// The movie window: a movie downloaded completely plays in a window of its
// own, with a control bar (play/pause, position, step) and a looper thread
// that paces playback. `YebQTPlayer` is the player on the platform: it owns
// the frame bitmap and draws it into the movie view under the window's
// lock, and plays the sound on the sound server's output.

#pragma once

#include <atomic>
#include <memory>

#include <Bitmap.h>
#include <View.h>
#include <YLooper.h>
#include <YMessenger.h>

#include "LBWindow.h"
#include "LumbraCommands.h"
#include "PictButton.h"
#include "QTPlayer.h"

class AudioPlayer;
class QTStore;
class UResource;

// Movie loopers running in this process; the program waits at its end
// until none is left.
extern std::atomic<int32> gMovieLoopers;

class YebQTPlayer : public QTPlayer {
public:
    // Takes the store over.
    explicit YebQTPlayer(QTStore* store);
    ~YebQTPlayer() override;

    bool NewFrameBuffer(int32_t width, int32_t height, int32_t depth) override;
    bool GetFrameBuffer(uint8_t** bits, int32_t* bytesPerRow, int32_t* depth) override;
    bool DrawFrame() override;
    void SetAudioInfo(int32_t bits, int32_t channels, int32_t rate) override;
    void PlayAudio(const void* data, int32_t length) override;

    void SetView(YView* view);
    bool IsDone() const { return fDone; }
    // The frame bitmap, for the movie view's own updates (window locked).
    const YBitmap* Bitmap() const { return fBitmap.get(); }

private:
    std::unique_ptr<QTStore> fStore;
    std::unique_ptr<YBitmap> fBitmap;
    int32 fDepth = 32;
    int32 fWidth = 0, fHeight = 0;
    bool fDone = false;
    YView* fView = nullptr;
    YMessenger fWindow;
    std::unique_ptr<AudioPlayer> fAudio;
};

class MovieView : public YView {
public:
    MovieView(YRect frame, YebQTPlayer* player);
    void Draw(YRect update) override;

private:
    YebQTPlayer* fPlayer;
};

class MovieControlView : public YView {
public:
    MovieControlView(YRect frame, const YMessenger& looper);
    void Draw(YRect update) override;
    void MouseDown(YPoint where) override;
    void FrameResized(float width, float height) override;
    void SetProgress(double done);
    void MoveThumb(float x);

    YRect TrackRect() const { return fTrack; }
    YRect ThumbRect() const { return fThumb.Rect(); }
    double Progress() const { return fDone; }

private:
    void Layout();
    void DrawTrack(YRect area);

    PictButton fPlay, fThumb, fUnused, fBack, fForward;
    YRect fTrack;
    double fDone = 0;
    YMessenger fLooper;
};

class MovieLooper : public YLooper {
public:
    // Takes the player over; reports progress to `window`.
    MovieLooper(YebQTPlayer* player, const YMessenger& window);
    ~MovieLooper() override;
    void MessageReceived(YMessage* message) override;

private:
    void PostTick();
    void SendProgress(bool force);
    void EndPlayer();

    YebQTPlayer* fPlayer;
    YMessenger fWindow;
    bool fPlaying = false;
    int64 fStart = 0;
    int64 fNextTime = -1;
    int32 fDuration = 0, fTimeScale = 1;
    int64 fLastReport = 0;
    bool fUnpaced = false;
    // Ticks carry the serial they were posted under; a pause moves it on, so
    // a tick still on its way is dropped.
    int32 fTickSerial = 0;
};

class MovieWindow : public LBWindow {
public:
    MovieWindow(YRect frame, const char* title, bool withControls, YebQTPlayer* player);
    ~MovieWindow() override;
    bool QuitRequested() override;
    void MessageReceived(YMessage* message) override;

    MovieControlView* Controls() const { return fControls; }

private:
    MovieView* fMovieView = nullptr;
    MovieControlView* fControls = nullptr;
    MovieLooper* fLooper = nullptr;
    // The looper deletes itself when it quits: it is reached by messenger.
    YMessenger fLooperMessenger;
};

// Opens the movie window for a completely loaded movie resource (taken
// over); null when the resource is not complete or holds no movie.
MovieWindow* OpenMovieWindow(UResource* resource);
