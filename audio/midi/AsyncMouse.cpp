/*
 * Turns a mouse-down into a MouseTracking call on a new thread. Both MouseDown overrides go
 * through start_mouse_tracking, which hands the object and the point to tracking_task. The
 * tracking loops then poll through read_mouse, which takes and releases the window lock itself.
 */
#include "AsyncMouse.h"

#include "Window.h"
#include "ground/Kernel.h"

#include <cstring>

namespace {

// The thread's request: the object (a full pointer here, where the
// original kept 4 bytes) and the mouse-down point.
struct TrackingRequest {
    void* object;
    float x, y;
};

template <class Tracker> int32 tracking_task(void*)
{
    TrackingRequest request;
    thread_id sender;
    if (receive_data(&sender, &request, sizeof(request)) != 0)
        return 0;
    // Tracker must be the very type whose pointer was stored, because a void pointer does not
    // adjust for base classes. The template keeps both ends the same.
    static_cast<Tracker*>(request.object)->MouseTracking(YPoint(request.x, request.y));
    return 0;
}

}   // namespace

template <class Tracker> void start_mouse_tracking(Tracker* tracker, YPoint where)
{
    thread_id thread = spawn_thread(tracking_task<Tracker>, "mouseDownTask", 15, nullptr);
    if (thread < 0)
        return;
    TrackingRequest request{tracker, where.x, where.y};
    // The spawned thread stays suspended until resume_thread, so the request is already waiting
    // when receive_data asks for it. send_data copies the bytes, so the local may go out of scope.
    send_data(thread, 0, &request, sizeof(request));
    resume_thread(thread);
}

bool read_mouse(YView* view, YPoint* where, uint32* buttons)
{
    YWindow* window = view->Window();
    if (window == nullptr || !window->Lock())
        return false;
    view->GetMouse(where, buttons, false);
    window->Unlock();
    return true;
}

TAsyncMouseView::TAsyncMouseView(YRect frame, const char* name, uint32 resizingMode, uint32 flags)
    : YView(frame, name, resizingMode, flags)
{
}

TAsyncMouseView::~TAsyncMouseView() = default;

void TAsyncMouseView::MouseDown(YPoint where)
{
    start_mouse_tracking(this, where);
}

TAsyncControl::TAsyncControl(YRect frame, const char* name, const char* label, YMessage* message,
    uint32 resizingMode, uint32 flags)
    : YControl(frame, name, label, message, resizingMode, flags)
{
}

TAsyncControl::~TAsyncControl() = default;

void TAsyncControl::MouseDown(YPoint where)
{
    start_mouse_tracking(this, where);
}
