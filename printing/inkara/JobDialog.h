#pragma once
// WPrint: the inkjet driver's job dialog. Copies, page range, page order
// and page scaling of one job; opens the options dialog, the about window
// and the maintenance window; ends with Print, Preview or Cancel. Go runs
// it from the caller's thread and returns the new job settings, or none.

#include "DialogBase.h"

#include <ground/Kernel.h>
#include <ground/Types.h>

class YMessageFilter;

namespace inkara {

// The job dialog's codes.
enum : uint32 {
    kJobAbout = 189,
    kJobPrint = 270,
    kJobCancel = 274,
    kJobPreview = 276,
    kJobOptions = 278,
    kJobAssembled = 280,
    kJobOrder = 282,
    kJobAllPages = 288,
    kJobSelectPages = 290,
    kJobRandomPages = 294,
    kJobUtils = 332,
};

class WPrint : public XIEWindow {
public:
    WPrint();
    ~WPrint() override;

    // Runs the dialog titled `title` on a copy of the settings; the new
    // settings (the caller's), or null when cancelled or closed. Once.
    YMessage* Go(const char* title, const YMessage* settings);

    void MessageReceived(YMessage* message) override;
    bool QuitRequested() override;

    // The picture resources of the page and of the page order.
    static const char* PagePicture(int32 orientation, int32 centered);
    static const char* OrderPicture(int32 pageOrder);

private:
    friend class JobKeyFilter;
    void ReadTextFields();
    void SetRangeMode(int32 mode);
    void ShowPageOrder();
    // Activates the open child window; false when it is not open.
    static bool Activate(YMessenger& messenger, YWindow* window);

    int32 fCopies = 1;
    int32 fBegin = 0;
    int32 fEnd = INT32_MAX;
    int32 fPageOrder = 0;
    int32 fPreview = 0;
    float fScale = 100;
    sem_id fDone;
    YMessage* fResult = nullptr;
    uint32 fGivenCode = 0;
    int32 fRangeMode = 0;
    bool fEnded = false;
    YMessageFilter* fKeyFilter;
    YWindow* fOptions = nullptr;
    YMessenger fOptionsMessenger;
    YWindow* fAbout = nullptr;
    YMessenger fAboutMessenger;
    YWindow* fUtils = nullptr;
    YMessenger fUtilsMessenger;
};

}   // namespace inkara
