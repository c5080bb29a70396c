#pragma once
// Tunedeck's player: the search for CD-ROM drives among the disk devices,
// the player view that sends the drive its audio commands and follows its
// status, and the volume slider. The drive plays through its own audio
// output; the program only commands it and asks where it is.

#include "View.h"
#include "ground/Kernel.h"

#include <string>

class YBitmap;
class YMenu;

// Device controls of the raw CD-ROM devices and the bus drivers.
enum {
    kBusviewRawCommand = 10000,
    kIdeDeviceTable = 10049,
    kCdEject = 10100,
    kCdReadToc = 10199,
    kCdPlay = 10200,
    kCdStop = 10202,
    kCdPause = 10203,
    kCdResume = 10204,
    kCdPosition = 10205,
    kCdSetVolume = 10206,
    kCdGetVolume = 10207,
};

// Menu item messages.
enum { kNewPlayerItem = 2, kDeviceItem = 3, kNoneItem = 5 };

// Searches `folder` and the folders below it, depth first, for CD-ROM raw
// devices; appends an item for each to both menus and counts it.
void FindCDDrives(const char* folder, YMenu* newPlayer, YMenu* device, int32* count);

// The menu whose item labels are the drive paths, by drive index, and the
// semaphore that serialises opening and closing drives. Set by the
// application (or a test) before any player attaches.
extern YMenu* cd_device_menu;
extern class YPopUpMenu* cd_popup_menu;
extern sem_id cd_sem;

class TCDView : public YView {
public:
    enum State : int16 { kNoDisc = 0, kStopped = 1, kPlaying = 2, kPaused = 3 };

    TCDView(YRect frame, const char* name, int32 driveIndex);
    ~TCDView() override;

    void AttachedToWindow() override;
    void Draw(YRect update) override;
    void MouseDown(YPoint where) override;
    void Pulse() override;

    void SetDevice(int32 driveIndex);
    void PollStatus();
    void PlayTrack(int16 track);
    void ShowTrack(int16 track);
    void DrawButtons();

    // The five button commands.
    void Stop();
    void PlayPause();
    void Previous();
    void Next();
    void Eject();

    int16 State() const { return fState; }
    int16 CurrentTrack() const { return fCurrentTrack; }
    int16 FirstTrack() const { return fFirstTrack; }
    int16 LastTrack() const { return fLastTrack; }
    int32 Device() const { return fDevice; }
    int32 DriveIndex() const { return fDriveIndex; }

private:
    enum Face { kNormal, kPressed, kDisabled };
    void MakeImages();
    YBitmap* FaceOf(int32 button, Face face, bool pauseFaces) const;
    void DrawFace(int32 button, YBitmap* image);
    void DrawDigits();
    void Forget();

    bool fAttached = false;
    int16 fState = kNoDisc;
    int16 fCurrentTrack = 1;
    int16 fFirstTrack = 1;
    int16 fLastTrack = 1;
    YBitmap* fStop[3] = {};
    YBitmap* fPlay[3] = {};
    YBitmap* fPause[2] = {};
    YBitmap* fPrevious[3] = {};
    YBitmap* fNext[3] = {};
    YBitmap* fEject[3] = {};
    YBitmap* fEmblem = nullptr;
    YBitmap* fSpeaker = nullptr;
    YBitmap* fDigits[10] = {};
    uint8 fToc[804] = {};
    int32 fDevice = 0;
    int32 fDriveIndex;
};

class TSliderView : public YView {
public:
    TSliderView(YRect frame, const char* name, TCDView* player);
    ~TSliderView() override;

    void AttachedToWindow() override;
    void Draw(YRect update) override;
    void MouseDown(YPoint where) override;
    void Pulse() override;

    void SetValue(float volume);
    float Value() const { return fVolume; }
    // The volume a click at `x` outside the thumb sets.
    static float ClickValue(float x);

private:
    void Render();

    bool fAttached = false;
    float fVolume = 1.0f;
    YBitmap* fOffscreen = nullptr;
    YBitmap* fThumb = nullptr;
    YView* fOffscreenView = nullptr;
    TCDView* fPlayer;
};
