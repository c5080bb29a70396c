#pragma once
// ShowApp: Picview, the image viewer. It shows each file it is given in a
// window of its own, through the translation kit only, and quits when its
// last window closes.

#include "Rect.h"
#include "YApplication.h"

class ShowAboutWindow;

inline constexpr const char* kPicviewSignature = "application/x-vnd.Yeb-Picview";

class ShowApp : public YApplication {
public:
    ShowApp();

    void ReadyToRun() override;
    void ArgvReceived(int32 argc, char** argv) override;
    void RefsReceived(YMessage* message) override;
    void AboutRequested() override;
    void MessageReceived(YMessage* message) override;

private:
    void OpenEmptyWindow();

    // Where the next file's window opens.
    YRect fPlacement;
    bool fPlaced = false;
    int32 fWindowCount = 0;
    bool fStarted = false;   // past ReadyToRun
    ShowAboutWindow* fAbout = nullptr;
};
