/*
 * Plays a movie in a window of its own, with the decoding on a separate looper thread.
 * OpenMovieWindow checks the resource and builds the player and the window, which starts the
 * looper and sends it kMsgMoviePlay. Each kMsgMovieTick then waits until the frame is due, steps
 * the player and posts the next tick. Clicks on the control bar reach the looper as messages, and
 * progress comes back the same way. The looper owns the player and deletes it when the player is
 * done or the window sends kMsgMovieKill.
 */
#include "MovieWindow.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include <InterfaceDefs.h>
#include <Screen.h>
#include <Window.h>
#include <YMessage.h>
#include <YMessageQueue.h>
#include <ground/Kernel.h>

#include "LumbraGlobals.h"
#include "MovieAudio.h"
#include "QTStore.h"
#include "resource/UResource.h"

// Counts the loopers whose player still exists; main waits for it to reach zero before it deletes
// the application. It is atomic because window, looper and main threads all touch it.
std::atomic<int32> gMovieLoopers{0};

namespace {

int64 NowMs()
{
    // system_time counts microseconds.
    return system_time() / 1000;
}

// The control bar's height.
constexpr float kBarHeight = 14;

} // namespace

// Player ----------------------------------------------------------------

YebQTPlayer::YebQTPlayer(QTStore* store)
    : QTPlayer(store), fStore(store), fAudio(std::make_unique<StreamAudioPlayer>())
{
}

YebQTPlayer::~YebQTPlayer() = default;

// Makes the bitmap the codec decodes into, with the depth chosen by the screen: palette indexes on
// an 8-bit screen, 32 bits otherwise. The old bitmap goes first, so after a failure there is none
// and DrawFrame draws nothing.
bool YebQTPlayer::NewFrameBuffer(int32_t width, int32_t height, int32_t)
{
    fBitmap.reset();
    if (width <= 0 || height <= 0)
        return false;
    bool eight = YScreen().ColorSpace() == Y_CMAP8;
    // Rectangles include their last pixel, so a width of 320 needs a right edge of 319.
    auto bitmap = std::make_unique<YBitmap>(YRect(0, 0, float(width - 1), float(height - 1)), eight ? Y_CMAP8 : Y_RGB32);
    if (!bitmap->IsValid())
        return false;
    // A codec may leave parts of a frame untouched, so the pixels need a defined start.
    std::memset(bitmap->Bits(), 0, size_t(bitmap->BitsLength()));
    fBitmap = std::move(bitmap);
    fDepth = eight ? 8 : 32;
    fWidth = width;
    fHeight = height;
    return true;
}

bool YebQTPlayer::GetFrameBuffer(uint8_t** bits, int32_t* bytesPerRow, int32_t* depth)
{
    if (!fBitmap)
        return QTPlayer::GetFrameBuffer(bits, bytesPerRow, depth);
    *bits = static_cast<uint8_t*>(fBitmap->Bits());
    *bytesPerRow = fBitmap->BytesPerRow();
    *depth = fDepth;
    return true;
}

// Runs on the looper's thread, so the window has to be locked around the drawing. The frame is
// scaled to the view's bounds if the two differ in size.
bool YebQTPlayer::DrawFrame()
{
    if (!fBitmap || !fView)
        return true;
    // The window may be gone: then the looper ends the player.
    if (!fWindow.LockTarget()) {
        fDone = true;
        return false;
    }
    // Fetched while the lock is held, for the Unlock below.
    YWindow* window = fView->Window();
    fView->DrawBitmap(fBitmap.get(), YRect(0, 0, float(fWidth - 1), float(fHeight - 1)), fView->Bounds());
    fView->Flush();
    if (window)
        window->Unlock();
    return true;
}

void YebQTPlayer::SetAudioInfo(int32_t bits, int32_t channels, int32_t rate)
{
    fAudio->SetAudioInfo(bits, channels, rate);
}

void YebQTPlayer::PlayAudio(const void* data, int32_t length)
{
    fAudio->PlayAudio(data, length);
}

void YebQTPlayer::SetView(YView* view)
{
    fView = view;
    // The messenger is what lets DrawFrame find out that the window has gone, without touching a
    // window pointer that may be stale.
    fWindow = YMessenger(view ? view->Window() : nullptr);
}

// Views -----------------------------------------------------------------

MovieView::MovieView(YRect frame, YebQTPlayer* player)
    : YView(frame, "MovieView", Y_FOLLOW_ALL, Y_WILL_DRAW), fPlayer(player)
{
    // With no background colour the view is not cleared before Draw, which would flicker between
    // frames.
    SetViewColor(Y_TRANSPARENT_COLOR);
}

void MovieView::Draw(YRect)
{
    // The window is locked here; the frame as the looper last left it.
    const YBitmap* bitmap = fPlayer->Bitmap();
    if (!bitmap) {
        SetHighColor(0, 0, 0);
        FillRect(Bounds());
        return;
    }
    DrawBitmap(bitmap, bitmap->Bounds(), Bounds());
}

MovieControlView::MovieControlView(YRect frame, const YMessenger& looper)
    : YView(frame, "MovieControlView", Y_FOLLOW_LEFT_RIGHT | Y_FOLLOW_BOTTOM, 0x24000000),
      fPlay(4), fThumb(5), fUnused(8), fBack(6), fForward(7), fLooper(looper)
{
    SetViewColor(Y_TRANSPARENT_COLOR);
    Layout();
}

// Places the play button at the left, the two step buttons at the right and the track between
// them. It runs again after each resize and puts the thumb back according to fDone.
void MovieControlView::Layout()
{
    YRect bounds = Bounds();
    YRect rect = fPlay.Rect();
    rect.OffsetTo(0, -1);
    fPlay.SetRect(rect);
    float width = rect.Width();
    rect = fBack.Rect();
    rect.OffsetTo(bounds.right - 2 * width, -1);
    fBack.SetRect(rect);
    rect = fForward.Rect();
    rect.OffsetTo(bounds.right - width, -1);
    fForward.SetRect(rect);
    fTrack = bounds;
    fTrack.left += 16;
    fTrack.right -= 30;
    rect = fThumb.Rect();
    rect.OffsetTo(fPlay.Rect().right + 1, 0);
    fThumb.SetRect(rect);
    // The thumb's own width is taken off the way it can travel. With a track from 16 to 289 and a
    // thumb 10 wide, half done gives floor(16 + 263 * 0.5) = 147.
    float x = std::floor(fTrack.left + (fTrack.Width() - fThumb.Rect().Width()) * float(fDone));
    rect.OffsetTo(x, 0);
    fThumb.SetRect(rect);
}

void MovieControlView::DrawTrack(YRect area)
{
    YRect track = fTrack & area;
    if (!track.IsValid())
        return;
    SetHighColor(200, 200, 200);
    FillRect(track);
    SetHighColor(152, 152, 152);
    StrokeRect(fTrack);
    SetHighColor(184, 184, 184);
    // Two darker lines inside the left and top edges and a light one at the bottom make the track
    // look sunken.
    for (float i = 1; i <= 2; i++) {
        StrokeLine(YPoint(fTrack.left + i, fTrack.top + 1), YPoint(fTrack.left + i, fTrack.bottom - 1));
        StrokeLine(YPoint(fTrack.left + 1, fTrack.top + i), YPoint(fTrack.right - 1, fTrack.top + i));
    }
    SetHighColor(216, 216, 216);
    StrokeLine(YPoint(fTrack.left + 1, fTrack.bottom - 1), YPoint(fTrack.right - 1, fTrack.bottom - 1));
}

void MovieControlView::Draw(YRect update)
{
    // What the track and the buttons leave: the bar's grey.
    SetHighColor(216, 216, 216);
    FillRect(update);
    // The order matters: the track covers the grey, and the thumb has to come after the track it
    // lies on.
    DrawTrack(Bounds());
    fPlay.Draw(this);
    fThumb.Draw(this);
    fBack.Draw(this);
    fForward.Draw(this);
}

void MovieControlView::MouseDown(YPoint where)
{
    uint32 what = 0;
    if (fPlay.Track(this, where))
        what = kMsgMoviePause;
    else if (fBack.Track(this, where))
        what = kMsgMovieBack;
    else if (fForward.Track(this, where))
        what = kMsgMovieForward;
    // The looper is told without waiting for it: it may itself be waiting
    // for this window (drawing a frame, reporting progress).
    if (what)
        fLooper.SendMessage(what);
}

void MovieControlView::FrameResized(float, float)
{
    Layout();
    Invalidate();
}

void MovieControlView::SetProgress(double done)
{
    fDone = std::clamp(done, 0.0, 1.0);
    float x = std::floor(fTrack.left + (fTrack.Width() - fThumb.Rect().Width()) * float(fDone));
    // Positions are whole pixels, so a report that does not move the thumb causes no redrawing.
    if (x != fThumb.Rect().left)
        MoveThumb(x);
}

void MovieControlView::MoveThumb(float x)
{
    YRect before = fThumb.Rect();
    YRect after = before;
    after.OffsetTo(x, before.top);
    fThumb.SetRect(after);
    // The area covers the old and the new place, so the track shows again where the thumb was.
    Invalidate(before | after);
}

// Looper ----------------------------------------------------------------

MovieLooper::MovieLooper(YebQTPlayer* player, const YMessenger& window)
    : YLooper("MovieLooper", 12, 100), fPlayer(player), fWindow(window),
      fUnpaced((modifiers() & Y_CAPS_LOCK) != 0)
{
    // Counted from construction, before the thread runs, and taken back by EndPlayer together with
    // the player.
    gMovieLoopers++;
}

MovieLooper::~MovieLooper()
{
    EndPlayer();
}

// Can be reached from the end of the movie, from kMsgMovieKill and from the destructor; the null
// check makes the count go down once only.
void MovieLooper::EndPlayer()
{
    if (!fPlayer)
        return;
    delete fPlayer;
    fPlayer = nullptr;
    gMovieLoopers--;
}

// The tick carries the serial of the moment it was posted. Raising fTickSerial therefore makes all
// ticks still under way invalid.
void MovieLooper::PostTick()
{
    YMessage tick(kMsgMovieTick);
    tick.AddInt32("serial", fTickSerial);
    PostMessage(&tick);
}

void MovieLooper::SendProgress(bool force)
{
    int64 now = NowMs();
    // Ordinary progress goes out at most about five times a second; a single step forces its
    // report so that the thumb follows at once.
    if (!force && now - fLastReport <= 200)
        return;
    fLastReport = now;
    YMessage progress(kMsgMovieProgress);
    // A movie time of 1500 in a duration of 6000 reports 0.25. The -1 before the first step, and a
    // movie without duration, report 0.
    progress.AddDouble("done", fDuration > 0 ? double(std::max<int64>(fNextTime, 0)) / double(fDuration) : 0.0);
    fWindow.SendMessage(&progress);
}

void MovieLooper::MessageReceived(YMessage* message)
{
    switch (message->what) {
    case kMsgMoviePlay:
        if (!fPlayer)
            return;
        fPlaying = true;
        // Posting the tick before the setup below is harmless: the looper handles one message at a
        // time, so the tick waits until this one is finished.
        PostTick();
        fDuration = fPlayer->GetDuration();
        // Kept at 1 or more because the tick divides by it.
        fTimeScale = std::max(fPlayer->GetTimeScale(), 1);
        fPlayer->SetRate(0x10000);
        fPlayer->SetTime(0);
        fStart = NowMs();
        // A negative time means that no frame is due yet, so the first tick steps without waiting.
        fNextTime = -1;
        fLastReport = 0;
        return;
    case kMsgMoviePause:
        if (!fPlayer)
            return;
        // The same message pauses and resumes.
        if (!fPlaying) {
            fPlaying = true;
            PostTick();
        } else {
            fPlaying = false;
            // The new serial also rejects a tick that has not reached the queue yet and so escapes
            // the search below.
            fTickSerial++;
            // The ticks still waiting go.
            if (YMessageQueue* queue = MessageQueue()) {
                queue->Lock();
                while (YMessage* tick = queue->FindMessage(kMsgMovieTick, 0)) {
                    queue->RemoveMessage(tick);
                    delete tick;
                }
                queue->Unlock();
            }
        }
        return;
    case kMsgMovieTick: {
        int32 serial = -1;
        if (!fPlayer || !fPlaying || message->FindInt32("serial", &serial) != Y_OK || serial != fTickSerial)
            return;
        int64 now = NowMs();
        // fUnpaced is read from Caps Lock when the looper is made; with it on, frames are shown as
        // fast as they can be decoded.
        if (fNextTime >= 0 && !fUnpaced) {
            // Movie time converted to milliseconds since fStart: time 300 at a scale of 600 is due
            // after 500 ms. The wait ends one millisecond early, and a frame that is already late
            // is not waited for.
            int64 target = fStart + fNextTime * 1000 / fTimeScale;
            if (now < target)
                snooze((target - now - 1) * 1000);
        }
        fNextTime = fPlayer->Step();
        // Time 0 means that the movie is at its beginning again, so the clock it is paced by
        // starts afresh.
        if (fNextTime == 0)
            fStart = NowMs();
        if (fPlayer->IsDone()) {
            EndPlayer();
            // Quit ends the looper itself, so no member may be used after it.
            Quit();
            return;
        }
        if (fPlaying) {
            SendProgress(false);
            PostTick();
        }
        return;
    }
    case kMsgMovieBack:
    case kMsgMovieForward:
        if (!fPlayer)
            return;
        // Steps one frame back or forward, also while the movie plays, and leaves it paused. The
        // new serial below discards the tick that may still be waiting.
        fNextTime = fPlayer->Step(message->what == kMsgMovieBack);
        if (fPlayer->IsDone()) {
            EndPlayer();
            Quit();
            return;
        }
        SendProgress(true);
        fPlaying = false;
        fTickSerial++;
        return;
    case kMsgMovieKill:
        // The player goes at once, and messages handled before the quit find fPlayer null and do
        // nothing. A second kill, from the window's destructor after QuitRequested, is harmless
        // for the same reason.
        EndPlayer();
        PostMessage(Y_QUIT_REQUESTED);
        return;
    default:
        YLooper::MessageReceived(message);
    }
}

// Window ----------------------------------------------------------------

MovieWindow::MovieWindow(YRect frame, const char* title, bool withControls, YebQTPlayer* player)
    : LBWindow(frame, title, Y_TITLED_WINDOW, 0)
{
    YRect bounds = Bounds();
    YRect movie = bounds;
    fLooper = new MovieLooper(player, YMessenger(this));
    if (withControls) {
        movie.bottom -= kBarHeight;
        // Both edges count as pixels, hence the minus 1: with a bottom of 253 the movie ends at
        // 239 and the bar covers the 14 rows from 240 to 253.
        fControls = new MovieControlView(YRect(0, bounds.bottom - (kBarHeight - 1), bounds.right, bounds.bottom),
            YMessenger(fLooper));
        AddChild(fControls);
    }
    fMovieView = new MovieView(movie, player);
    AddChild(fMovieView);
    // The player needs its view before the looper runs, as the first frame may be drawn right
    // after kMsgMoviePlay.
    player->SetView(fMovieView);
    fLooper->Run();
    fLooperMessenger = YMessenger(fLooper);
    fLooperMessenger.SendMessage(kMsgMoviePlay);
    SetSizeLimits(50, 2048, 50, 2048);
}

MovieWindow::~MovieWindow()
{
    // A window made to quit without being asked (the application quitting)
    // ends its looper too, even a paused one that draws nothing more.
    fLooperMessenger.SendMessage(kMsgMovieKill);
}

bool MovieWindow::QuitRequested()
{
    // If the base class refuses to close, the movie must go on playing, so the looper is told only
    // afterwards.
    if (!LBWindow::QuitRequested())
        return false;
    fLooperMessenger.SendMessage(kMsgMovieKill);
    return true;
}

void MovieWindow::MessageReceived(YMessage* message)
{
    if (message->what == kMsgMovieProgress) {
        double done = 0;
        if (fControls && message->FindDouble("done", &done) == Y_OK)
            fControls->SetProgress(done);
        return;
    }
    LBWindow::MessageReceived(message);
}

// Takes over the resource: an incomplete one is deleted here, a complete one is handed to the
// QTStore. Returns null when no window was opened.
MovieWindow* OpenMovieWindow(UResource* resource)
{
    if (!resource)
        return nullptr;
    // Status and address are read under one lock, so that they belong together.
    resource->Lock();
    StoreStatus status = resource->GetStatus();
    // The title shows no password the URL may carry.
    std::string url = resource->GetURL() ? DisplayURL(resource->GetURL()) : "";
    resource->Unlock();
    if (status != kStoreComplete) {
        // Movies are not streamed ("Can't stream movies yet").
        delete resource;
        return nullptr;
    }
    auto* player = new YebQTPlayer(new QTStore(resource));
    if (!player->IsValid()) {
        delete player;
        ShowOopsAlert("This movie seems incomplete and can't be played");
        return nullptr;
    }
    int32_t width = 0, height = 0;
    player->GetSize(&width, &height);
    // A movie without a usable picture size still gets a small window, which leaves room for the
    // controls.
    if (width <= 0 || height <= 0)
        width = 256, height = 32;
    // A frame of exactly the movie's pixels, so that it is shown unscaled.
    YRect frame(0, 0, float(width - 1), float(height - 1));
    frame.OffsetTo(150, 100);
    CascadeWindowFrame(frame);
    // Added after the picture's frame is settled, so the bar does not take rows from the movie.
    frame.bottom += kBarHeight;
    // The title is the part after the last slash: "a/clip.mov" gives "clip.mov". An address that
    // ends in a slash leaves nothing and falls back to "Movie".
    size_t slash = url.rfind('/');
    std::string title = url.empty() ? "Movie" : slash == std::string::npos ? url : url.substr(slash + 1);
    if (title.empty())
        title = "Movie";
    auto* window = new MovieWindow(frame, title.c_str(), true, player);
    window->SetZoomLimits(frame.Width(), frame.Height());
    window->Show();
    return window;
}
