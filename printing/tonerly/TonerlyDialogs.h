#pragma once
// Tonerly's dialogs: page setup (YSetup with TSetupView and the paper
// preview TSampleView), the job dialog (YPrint with TPrintView) and the
// add-printer name dialog (TStatusWindow with TStatusView). Each runs on
// the caller's thread: the entry point makes the window and waits on a
// semaphore until OK or Cancel.

#include "View.h"
#include "Window.h"

#include <ground/Types.h>

#include <string>

class YBitmap;
class YMenuField;
class YMessageFilter;
class YRadioButton;
class YTextControl;

namespace tonerly {

enum : uint32 {
    kOK = 1,
    kCancel = 2,
    kCopiesChanged = 100,
    kAllPages = 200,
    kPageRange = 201,
    kFromChanged = 202,
    kToChanged = 203,
    kDraft = 300,
    kGood = 301,
    kBest = 302,
    kPaperFirst = 100,   // to 107, the paper rows
    kPortrait = 200,
    kLandscape = 201,
    kWidthChanged = 300,
    kHeightChanged = 301,
    kScalingChanged = 302,
    kNameText = 128,
    kNameOK = 129,
    kNameCancel = 130,
};

struct Paper {
    char name[32];
    float width;
    float height;
    int32 code;
};
extern const Paper kPapers[8];
// The row of that size (in portrait order), "Other" when none.
int32 PaperCode(float width, float height);

// "%f" without its trailing zeros, one kept after the point: 8.5, 11.0.
std::string FormatFloat(float value);
// The raised frame of the dialogs (white top and left, grey right and bottom).
void DrawRaisedFrame(YView* view, YRect frame, rgb_color grey);
// The text fields take digits, editing keys and, with `decimal`, one point.
YMessageFilter* MakeNumberFilter(YView* owner, bool decimal);

class TSampleView : public YView {
public:
    TSampleView(YRect frame, int32 orientation, float width, float height);
    ~TSampleView() override;
    void Draw(YRect updateRect) override;
    void SetOrientation(int32 orientation);
    void SetSize(float width, float height);
    int32 Orientation() const { return fOrientation; }

private:
    int32 fOrientation;
    float fWidth;
    float fHeight;
    YBitmap* fLandscape;
    YBitmap* fPortrait;
};

class TSetupView : public YView {
public:
    TSetupView(YRect frame, YMessage* settings);
    void AttachedToWindow() override;
    void Draw(YRect updateRect) override;
    void MessageReceived(YMessage* message) override;
    void Store(YMessage* settings);

    YTextControl* fHeightText = nullptr;
    YTextControl* fScalingText = nullptr;
    YTextControl* fWidthText = nullptr;
    int32 fOrientation;
    float fHeight;
    float fWidth;
    float fScaling;
    YMenuField* fOrientationField = nullptr;
    YMenuField* fPaperField = nullptr;
    TSampleView* fSample = nullptr;

private:
    void MarkPaper();
};

class TPrintView : public YView {
public:
    TPrintView(YRect frame, YMessage* settings);
    void AttachedToWindow() override;
    void Draw(YRect updateRect) override;
    void MessageReceived(YMessage* message) override;
    void Store(YMessage* settings);

    YTextControl* fCopies = nullptr;
    YTextControl* fFrom = nullptr;
    YTextControl* fTo = nullptr;
    int32 fQuality;
    YMenuField* fQualityField = nullptr;
    YRadioButton* fAll = nullptr;
    YRadioButton* fRange = nullptr;
};

// What YSetup and YPrint share: the view, the result, the semaphore, the
// settings being edited and the key filter.
class TSettingsWindow : public YWindow {
public:
    TSettingsWindow(YRect frame, const char* title, YMessage* settings);
    ~TSettingsWindow() override;
    // Shows the window and waits: 0 OK, -1 Cancel. The window is gone after.
    int32 Go();
    void MessageReceived(YMessage* message) override;
    bool QuitRequested() override;

protected:
    virtual void StoreSettings() = 0;
    virtual bool ForView(uint32 what) const = 0;

    YView* fView = nullptr;
    int8 fResult = 0;
    sem_id fSemaphore;
    YMessage* fSettings;
    YMessageFilter* fFilter = nullptr;
};

class YSetup : public TSettingsWindow {
public:
    YSetup(YMessage* settings, const char* printerName);

private:
    void StoreSettings() override;
    bool ForView(uint32 what) const override;
};

class YPrint : public TSettingsWindow {
public:
    YPrint(YMessage* settings, const char* printerName);

private:
    void StoreSettings() override;
    bool ForView(uint32 what) const override;
};

class TStatusView : public YView {
public:
    TStatusView(YRect frame, const char* driverName);
    void AttachedToWindow() override;
    void Draw(YRect updateRect) override;
    void MessageReceived(YMessage*) override {}

    std::string fDriverName;
    YView* fOK = nullptr;
    YView* fCancel = nullptr;
    YTextControl* fName = nullptr;
    int32 fValue = 0;
};

class TStatusWindow : public YWindow {
public:
    TStatusWindow(YRect frame, sem_id semaphore, const char* driverName);
    void MessageReceived(YMessage* message) override;
    bool QuitRequested() override;
    const char* PrinterName() const { return fName; }

private:
    TStatusView* fView;
    sem_id fSemaphore;
    char fName[128];
};

}   // namespace tonerly
