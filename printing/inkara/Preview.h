#pragma once
// The print preview: before a job whose settings ask for it prints, PRWindow
// shows every page of the chosen range as a PRView, in rows, at a zoom or
// fitted to the window, drawn from the spool file's own pictures. While the
// layout changes pages show only their outlines; they are filled in once
// the window was still for a quarter of a second. Go waits for the user's
// answer: 1 print, 0 do not.

#include "View.h"
#include "Window.h"

#include <ground/Types.h>

#include <vector>

class YMessageFilter;
class YPicture;
class YScrollBar;

namespace inkara {

class Driver;

class PRView : public YView {
public:
    PRView(Driver* driver, int32 pageIndex);
    ~PRView() override;

    void Draw(YRect updateRect) override;
    void MouseMoved(YPoint where, uint32 transit, const YMessage* dragMessage) override;
    void Pulse() override;

    int32 PageIndex() const { return fPageIndex; }
    int32 CountPictures() const { return fPictureCount; }
    bool NeedsPictures() const { return fNeedsPictureDrawing; }

private:
    void DrawPage(bool withPictures);

    Driver* fDriver;
    int32 fPageIndex;
    bool fNeedsPictureDrawing = false;
    int32 fPictureCount = 0;
    std::vector<YPoint> fPoints;
    std::vector<YRect> fRects;
    std::vector<YPicture*> fPictures;
};

class PRWindow : public YWindow {
public:
    explicit PRWindow(Driver* driver);
    ~PRWindow() override;

    void MessageReceived(YMessage* message) override;
    bool QuitRequested() override;
    void FrameResized(float width, float height) override;

    // Shows the window and waits for the answer; the window is gone after.
    int32 Go();

    // For the page views and tests.
    bool Changing() const { return fChanging; }
    void SetChanging(bool changing) { fChanging = changing; }
    bigtime_t ChangeTime() const { return fChangeTime; }
    float Zoom() const { return fZoom; }
    int32 Mode() const { return fMode; }
    int32 PagesPerRow() const { return fPagesPerRow; }
    float PageWidth() const { return fPageWidth; }
    float PageHeight() const { return fPageHeight; }
    YView* Container() const { return fContainer; }
    const std::vector<PRView*>& Pages() const { return fPages; }

    enum { kModeZoom = 2, kModeFit = 5 };
    static constexpr float kZoomTable[8] = {10, 25, 50, 75, 100, 150, 200, 300};

private:
    void Layout();
    void ShowZoom();

    Driver* fDriver;
    float fPageWidth = 0;
    float fPageHeight = 0;
    float fZoom = 100;
    int32 fPagesPerRow = 1;
    int32 fMode = kModeFit;
    bool fRedrawAtOnce = false;
    bool fChanging = false;
    bigtime_t fChangeTime = 0;
    sem_id fDone;
    int32 fAnswer = 0;
    YView* fContainer = nullptr;
    std::vector<PRView*> fPages;
    YScrollBar* fVertical = nullptr;
    YScrollBar* fHorizontal = nullptr;
    YMessageFilter* fKeyFilter = nullptr;
};

}   // namespace inkara
