#include "installer/SplashWindow.h"

#include "Bitmap.h"
#include "ground/Kernel.h"
#include "YMessenger.h"
#include "installer/WindowUtils.h"

namespace installer {

namespace {

constexpr bigtime_t kSplashTime = 3000000;
constexpr bigtime_t kMousePoll = 20000;

int32 SplashCloseTimer(void* data)
{
    auto* messenger = static_cast<YMessenger*>(data);
    snooze(kSplashTime);
    messenger->SendMessage(Y_QUIT_REQUESTED);
    delete messenger;
    return 0;
}

}   // namespace

SplashWindow::SplashWindow(YBitmap* picture)
    :
    YWindow(YRect(0, 0, 100, 100), "", Y_MODAL_WINDOW, Y_NOT_MOVABLE | Y_NOT_RESIZABLE)
{
    Lock();
    if (picture != nullptr) {
        YRect bounds = picture->Bounds();
        ResizeTo(bounds.Width(), bounds.Height());
        PlaceWindow(this, 0.5f, 0.4f);
    }
    AddChild(new SplashView(Bounds(), picture));
    Show();
    thread_id timer = spawn_thread(SplashCloseTimer, "SplashCloseTimer", 10,
        new YMessenger(this));
    if (timer >= 0)
        resume_thread(timer);
    Unlock();
}

SplashView::SplashView(YRect frame, YBitmap* picture)
    :
    YView(frame, "", Y_FOLLOW_ALL, Y_WILL_DRAW),
    fPicture(picture)
{
}

void SplashView::Draw(YRect update)
{
    if (fPicture != nullptr)
        DrawBitmap(fPicture, update, update);
}

void SplashView::MouseDown(YPoint)
{
    YPoint at;
    uint32 buttons = 1;
    do {
        snooze(kMousePoll);
        GetMouse(&at, &buttons);
    } while (buttons != 0);
    if (Bounds().Contains(at))
        Window()->PostMessage(Y_QUIT_REQUESTED);
}

}   // namespace installer
