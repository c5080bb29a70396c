#include "Kaleidoscope.h"

#include "AppDefs.h"
#include "Screen.h"
#include "YMessage.h"
#include "ground/Kernel.h"

#include <cstdlib>

KalShared gKal;

int32 kal_rnd(int32 lo, int32 hi)
{
    int32 r = rand();
    if (r < 0)
        r = -r;
    if (hi <= lo)
        return lo;
    return lo + r % (hi - lo);
}

void kal_compute_geometry()
{
    if (gKal.view == nullptr)
        return;
    gKal.bounds = gKal.view->Bounds();
    gKal.halfWidth = (int32(gKal.bounds.right) - int32(gKal.bounds.left)) >> 1;
    gKal.halfHeight = (int32(gKal.bounds.bottom) - int32(gKal.bounds.top)) >> 1;
    // A window too small to draw in keeps a neutral aspect.
    gKal.aspect = gKal.halfHeight > 0 ? gKal.halfWidth * 1024 / gKal.halfHeight : 1024;
}

// #pragma mark - KalView

KalView::KalView(YRect frame)
    : YView(frame, "Kaleidoscope", Y_FOLLOW_ALL_SIDES, Y_WILL_DRAW)
{
}

void KalView::Draw(YRect updateRect)
{
    SetHighColor(0, 0, 0, 255);
    FillRect(updateRect, Y_SOLID_HIGH);
}

// #pragma mark - KalWindow

KalWindow::KalWindow(YRect frame)
    : YWindow(frame, "Kaleidoscope", Y_TITLED_WINDOW, 0)
{
}

bool KalWindow::QuitRequested()
{
    yeb_app->PostMessage(Y_QUIT_REQUESTED);
    return false;
}

void KalWindow::FrameResized(float, float)
{
    if (fDrawer == nullptr)
        return;
    fDrawer->PostMessage(1);
    fDrawer->RequestStop();
}

// #pragma mark - KalDraw

KalDraw::KalDraw()
    : YLooper(nullptr, 10, 100),
      fStopCount(0)
{
}

void KalDraw::RequestStop()
{
    atomic_add(&fStopCount, 1);
}

void KalDraw::MessageReceived(YMessage* message)
{
    switch (message->what) {
        case 0:
            if (gKal.view != nullptr && gKal.view->Window()->Lock()) {
                gKal.view->Window()->Show();
                gKal.view->Window()->Unlock();
                snooze(500000);
                DrawingLoop();
            }
            break;
        case 1:
            if (gKal.view != nullptr && gKal.view->Window()->Lock()) {
                kal_compute_geometry();
                gKal.view->Window()->Unlock();
            }
            DrawingLoop();
            break;
        default:
            break;
    }
}

void KalDraw::Quit()
{
    if (gKal.view != nullptr && gKal.view->Window()->Lock()) {
        gKal.view->Window()->Quit();
        gKal.view = nullptr;
    }
    YLooper::Quit();
}

void KalDraw::DrawingLoop()
{
    for (;;) {
        // Step 1: a cleared view and a new base segment.
        KalView* view = gKal.view;
        if (view == nullptr)
            return;
        YWindow* window = view->Window();
        if (!window->Lock())
            return;
        view->SetLowColor(0, 0, 0, 255);
        view->SetHighColor(0, 0, 0, 255);
        view->FillRect(gKal.bounds, Y_SOLID_HIGH);
        view->Sync();
        window->Unlock();

        int32 h = gKal.halfHeight;
        if (h <= 2) {
            // Too small to draw in: stay cleared, running as a drawing loop
            // would, until the next resize stops it. Returning at once left
            // that resize's stop for the loop it starts, which then ended
            // after its first batch and drew no more.
            while (fStopCount < 1) {
                if (gKal.view == nullptr || !window->Lock())
                    return;
                window->Unlock();
                snooze(20000);
            }
            atomic_add(&fStopCount, -1);
            return;
        }
        int32 p1 = kal_rnd(2, h), p2 = kal_rnd(2, h);
        int32 q1 = kal_rnd(1, p1), q2 = kal_rnd(1, p2);
        int32 batch = 0;
        for (;;) {
            if (batch >= 200 || (batch >= 20 && kal_rnd(0, 99) == 0))
                break;
            int32 s1 = kal_rnd(-6, 6);
            int32 s2 = kal_rnd(-6, 6);
            int32 s3 = kal_rnd(-6, 6);
            int32 s4 = kal_rnd(-6, 6);
            if (!window->Lock())
                return;
            uint8 blue = uint8(rand()), green = uint8(rand()), red = uint8(rand());
            view->SetHighColor(red, green, blue, 255);
            rgb_color line;
            line.red = uint8(rand());
            line.green = uint8(rand());
            line.blue = uint8(rand());
            line.alpha = 255;
            int32 k = kal_rnd(2, 12);
            int32 a = gKal.aspect;
            float x0 = float(gKal.halfWidth), y0 = float(gKal.halfHeight);
            for (int32 i = 0; i < k; i++) {
                float P1 = float((p1 * a) >> 10), P2 = float((p2 * a) >> 10);
                float Q1 = float((q1 * a) >> 10), Q2 = float((q2 * a) >> 10);
                view->BeginLineArray(10);
                view->AddLine(YPoint(x0 + P1, y0 - q1), YPoint(x0 + P2, y0 - q2), line);
                view->AddLine(YPoint(x0 - Q1, y0 + p1), YPoint(x0 - Q2, y0 + p2), line);
                view->AddLine(YPoint(x0 - P1, y0 - q1), YPoint(x0 - P2, y0 - q2), line);
                view->AddLine(YPoint(x0 - Q1, y0 - p1), YPoint(x0 - Q2, y0 - p2), line);
                view->AddLine(YPoint(x0 - P1, y0 + q1), YPoint(x0 - P2, y0 + q2), line);
                view->AddLine(YPoint(x0 + Q1, y0 - p1), YPoint(x0 + Q2, y0 - p2), line);
                view->AddLine(YPoint(x0 + P1, y0 + q1), YPoint(x0 + P2, y0 + q2), line);
                view->AddLine(YPoint(x0 + Q1, y0 + p1), YPoint(x0 + Q2, y0 + p2), line);
                view->EndLineArray();
                p1 = (p1 + s1) % h;
                p2 = (p2 + s2) % h;
                q1 = (q1 + s3) % h;
                q2 = (q2 + s4) % h;
            }
            // Waits until the display server has shown the batch: the loop
            // never rests, and updates sent ahead of the server filled its
            // queue, so that every other program's requests waited seconds
            // behind them.
            view->Sync();
            window->Unlock();
            if (fStopCount >= 1) {
                atomic_add(&fStopCount, -1);
                return;
            }
            batch++;
        }
    }
}

// #pragma mark - Kaleidoscope

Kaleidoscope::Kaleidoscope()
    : YApplication("application/x-vnd.Yeb-KALI", nullptr)
{
}

void Kaleidoscope::ReadyToRun()
{
    YRect frame = YScreen(Y_MAIN_SCREEN_ID).Frame();
    frame.InsetBy(8, 8);
    frame.left -= 6;
    frame.top += 28;
    KalWindow* window = new KalWindow(frame);
    window->Run();
    KalView* view = new KalView(window->Bounds());
    window->Lock();
    window->AddChild(view);
    window->Unlock();
    KalDraw* drawer = new KalDraw;
    gKal.view = view;
    window->Lock();
    kal_compute_geometry();
    window->Unlock();
    window->fDrawer = drawer;
    gKal.drawer = drawer;
    drawer->Run();
    drawer->PostMessage(uint32(0));
}

bool Kaleidoscope::QuitRequested()
{
    // The drawing loop runs inside the looper's message handling: stop it so
    // that the quit request is handled.
    if (gKal.drawer != nullptr) {
        gKal.drawer->RequestStop();
        gKal.drawer->PostMessage(Y_QUIT_REQUESTED);
    }
    return true;
}
