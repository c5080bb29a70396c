/*
 * Runs a program's window against the display server. Views draw into a private back buffer;
 * PushToServer copies the dirty rectangles into an area shared with the server and names them in a
 * message. Invalidations gather in WindowHost and post one update, which DispatchMessage turns
 * into DoUpdate and a walk over the view tree. Bitmaps the server draws itself make the shared
 * area newer than the buffer: fServerDrawn marks those pixels until TakeServerPixels fetches them.
 * A negative fServerWindow means requests are dropped. First shows wait in a team-wide list and
 * must go out before a window's other requests.
 */
#include "Window.h"

#include "Bitmap.h"
#include "Button.h"
#include "Cursor.h"
#include "Menu.h"
#include "ScrollBar.h"
#include "DisplayLink.h"
#include "DisplayProtocol.h"
#include "DrawingContext.h"
#include "MenuBar.h"
#include "MenuField.h"
#include "TextControl.h"
#include "TextView.h"
#include "View.h"
#include "ViewHost.h"
#include "ViewReport.h"
#include "YMessage.h"
#include "YMessageQueue.h"
#include "YMessageRunner.h"
#include "AppDefs.h"
#include "YApplication.h"

#include <ground/Kernel.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cxxabi.h>
#include <typeinfo>

using namespace yeb::display;

namespace {
// Messages the window posts to itself, so that the work is done in its own thread, in turn with
// the messages already waiting.
enum : uint32 { kUpdateMessage = '_UPD', kFrameChanged = '_WFC', kShowQueuedMessage = '_WSQ' };

// The class a view list shows: the demangled name, without the
// anonymous namespace that test and program-local classes live in.
std::string ClassOf(const YView* view)
{
    // __cxa_demangle allocates its result with malloc, so it is given back with free, which also
    // takes the null of a failure. In that case the raw type name is used.
    int status = 0;
    char* demangled = abi::__cxa_demangle(typeid(*view).name(), nullptr, nullptr, &status);
    std::string name = status == 0 && demangled != nullptr ? demangled : typeid(*view).name();
    free(demangled);
    const std::string anonymous = "(anonymous namespace)::";
    // Taken off at the start of the name alone; one inside a longer qualified name stays.
    if (name.compare(0, anonymous.size(), anonymous) == 0)
        name.erase(0, anonymous.size());
    return name;
}

// The windows of the team whose first show is queued, in the order their
// Show was called. The lock guards the list and every window's
// fShowQueued change; no window lock is taken while it is held. Never
// destroyed: a window may go after the statics at exit.
struct QueuedShows {
    std::mutex lock;
    // The pointers are not owned. A window takes itself out in Quit or in its destructor, so an
    // entry does not outlive its window.
    std::vector<const YWindow*> windows;
};

QueuedShows& Queued()
{
    // A function's static is initialised once even when several threads arrive together, so
    // windows shown at the same time share one list.
    static QueuedShows* queued = new QueuedShows;
    return *queued;
}
}   // namespace

namespace yeb::display {

// The window's side of ViewHost: the back buffer and the update bookkeeping.
class WindowHost : public ViewHost {
public:
    explicit WindowHost(YWindow* window) : fWindow(window) {}
    YBitmap* HostBitmap() override { return fWindow->fBuffer.get(); }
    YPoint HostScreenOrigin() const override { return fWindow->fFrame.LeftTop(); }
    void HostInvalidate(const YRegion& region) override
    {
        // The region grows with each call while PostUpdate keeps a single message pending, so many
        // small invalidations end in one drawing pass.
        fInvalid.Include(&region);
        fWindow->PostUpdate();
    }
    void HostDrew(const YRect& rect) override
    {
        if (rect.IsValid())
            fWindow->fDirty.Include(rect);
    }
    void HostFlush(bool sync) override { fWindow->PushToServer(sync); }
    bool HostDrawBitmap(const YBitmap* bitmap, const std::vector<YDrawingContext::BitmapBlit>& blits) override
    {
        return fWindow->DrawBitmapByServer(bitmap, blits);
    }
    void HostWillDraw(const YRect& rect) override { fWindow->TakeServerPixels(rect); }
    void HostGetMouse(YPoint* where, uint32* buttons, bool checkQueue) override;
    YView* HostFocus() const override { return fWindow->fFocus; }
    void HostSetFocus(YView* view, bool focus) override { fWindow->SetFocusView(view, focus); }
    void HostViewRemoved(YView* view) override { fWindow->ViewRemoved(view); }
    bool HostRemoveTop(YView* view) override { return fWindow->RemoveChild(view); }

    // While an update runs, CurrentUpdate returns its region and views clip to it. The generation
    // is bumped on both ends, because a context set up before the update, or during it, has the
    // wrong clipping afterwards.
    void BeginUpdate(const YRegion& update)
    {
        fUpdate = update;
        fUpdating = true;
        BumpGeneration();
    }
    void EndUpdate()
    {
        fUpdating = false;
        fUpdate.MakeEmpty();
        BumpGeneration();
    }

    YWindow* fWindow;
    // In host pixels, what has to be drawn again. DoUpdate empties it before drawing.
    YRegion fInvalid;
    // Screen position and buttons as last heard of; HostGetMouse answers with them when neither
    // the queue nor the server has anything newer.
    YPoint fLastMouse;
    uint32 fLastButtons = 0;
};

// With checkQueue the oldest waiting move or release is consumed and returned, so a polling loop
// sees the pointer's path and its release in order. Without such a message, or without checkQueue,
// the server is asked for the present state.
void WindowHost::HostGetMouse(YPoint* where, uint32* buttons, bool checkQueue)
{
    if (checkQueue) {
        YMessageQueue* queue = fWindow->MessageQueue();
        // The search and the removal happen under one lock, so no other thread can take or free
        // the message in between. Once removed, the message belongs to this method, which deletes
        // it.
        queue->Lock();
        YMessage* found = nullptr;
        for (int32 i = 0; YMessage* message = queue->FindMessage(i); i++) {
            if (message->what == Y_MOUSE_MOVED || message->what == Y_MOUSE_UP) {
                found = message;
                break;
            }
        }
        if (found != nullptr)
            queue->RemoveMessage(found);
        queue->Unlock();
        if (found != nullptr) {
            YPoint screen;
            int32 held = 0;
            if (found->FindPoint("screen_where", &screen) == Y_OK)
                fLastMouse = screen;
            if (found->FindInt32("buttons", &held) == Y_OK)
                fLastButtons = static_cast<uint32>(held);
            // A release counts as no button held whatever the message carries, so a loop waiting
            // for the button to go up ends here.
            if (found->what == Y_MOUSE_UP)
                fLastButtons = 0;
            delete found;
            *where = fLastMouse;
            *buttons = fLastButtons;
            return;
        }
    }
    YMessage request(kDsGetMouse);
    YMessage reply;
    if (Ask(&request, &reply) == Y_OK) {
        int32 held = 0;
        reply.FindPoint("where", &fLastMouse);
        reply.FindInt32("buttons", &held);
        fLastButtons = static_cast<uint32>(held);
    }
    *where = fLastMouse;
    *buttons = fLastButtons;
}

}   // namespace yeb::display

// ---- construction

namespace {

// The feel starts as normal, and just the modal and floating types replace it. An unknown type
// becomes a titled window. YWindow::Type does the reverse, so a new type needs a case in both.
void LookAndFeelOf(window_type type, window_look* look, window_feel* feel)
{
    *feel = Y_NORMAL_WINDOW_FEEL;
    switch (type) {
        case Y_TITLED_WINDOW:
            *look = Y_TITLED_WINDOW_LOOK;
            break;
        case Y_MODAL_WINDOW:
            *look = Y_MODAL_WINDOW_LOOK;
            *feel = Y_MODAL_APP_WINDOW_FEEL;
            break;
        case Y_DOCUMENT_WINDOW:
            *look = Y_DOCUMENT_WINDOW_LOOK;
            break;
        case Y_BORDERED_WINDOW:
            *look = Y_BORDERED_WINDOW_LOOK;
            break;
        case Y_FLOATING_WINDOW:
            *look = Y_FLOATING_WINDOW_LOOK;
            *feel = Y_FLOATING_APP_WINDOW_FEEL;
            break;
        case Y_UNTYPED_WINDOW:
        default:
            *look = Y_TITLED_WINDOW_LOOK;
            break;
    }
}

}   // namespace

YWindow::YWindow(YRect frame, const char* title, window_type type, uint32 flags, uint32 workspaces)
    : YLooper(title)
{
    window_look look;
    window_feel feel;
    LookAndFeelOf(type, &look, &feel);
    Init(frame, title, look, feel, flags, workspaces);
}

YWindow::YWindow(YRect frame, const char* title, window_look look, window_feel feel, uint32 flags,
    uint32 workspaces)
    : YLooper(title)
{
    Init(frame, title, look, feel, flags, workspaces);
}

// The values set first stand in for fields the archive lacks, giving a titled window of 100 by 100
// pixels. The field names have to match those written by Archive.
YWindow::YWindow(YMessage* archive) : YLooper(nullptr)
{
    YRect frame(0, 0, 99, 99);
    const char* title = "";
    int32 look = Y_TITLED_WINDOW_LOOK;
    int32 feel = Y_NORMAL_WINDOW_FEEL;
    int32 flags = 0;
    int32 workspaces = Y_CURRENT_WORKSPACE;
    if (archive != nullptr) {
        archive->FindRect("_frame", &frame);
        archive->FindString("_title", &title);
        archive->FindInt32("_wlook", &look);
        archive->FindInt32("_wfeel", &feel);
        archive->FindInt32("_flags", &flags);
        archive->FindInt32("_wspace", &workspaces);
    }
    // The base class was built before the archive could be read, so the name is set here.
    SetName(title);
    Init(frame, title, static_cast<window_look>(look), static_cast<window_feel>(feel),
        static_cast<uint32>(flags), static_cast<uint32>(workspaces));
    YMessage child;
    // Runs until an index has no message. An object that turns out not to be a view is deleted, as
    // nobody else would own it; a failed instantiation gives null, which delete accepts.
    for (int32 i = 0; archive != nullptr && archive->FindMessage("_views", i, &child) == Y_OK; i++) {
        YArchivable* object = instantiate_object(&child);
        if (YView* view = dynamic_cast<YView*>(object))
            AddChild(view);
        else
            delete object;
    }
}

// The steps depend on each other: AllocateBuffer bumps the host's generation, so the host comes
// first, and Connect sends the area and its row length, so the buffer has to exist by then.
void YWindow::Init(YRect frame, const char* title, window_look look, window_feel feel,
    uint32 flags, uint32 workspaces)
{
    fTitle = title != nullptr ? title : "";
    fFrame = frame;
    fLook = look;
    fFeel = feel;
    fFlags = flags;
    fWorkspaces = workspaces;
    fHost = std::make_unique<WindowHost>(this);
    AllocateBuffer();
    Connect();
}

// The queued show is withdrawn first, because another window's thread may be about to read this
// one through the list. The views go while the host and buffer still exist, since their detach
// hooks may use both.
YWindow::~YWindow()
{
    TakeBackQueuedShow();
    for (YView* view : std::vector<YView*>(fTop)) {
        RemoveChild(view);
        delete view;
    }
    delete fPulseRunner;
    // The table owns its messages: AddShortcut took them over.
    for (auto& entry : fShortcuts)
        delete entry.second.message;
    // Quit sets fServerWindow to -1 once it has told the server, so the window is not deleted
    // there twice.
    if (fServerWindow >= 0) {
        YMessage request(kDsDeleteWindow);
        request.AddInt32("window", fServerWindow);
        Tell(&request);
    }
    if (fArea >= 0)
        delete_area(fArea);
    if (fServerDrew >= 0)
        delete_sem(fServerDrew);
}

// A child that cannot be archived is left out and the rest are still written, so the result can be
// Y_OK with fewer views. With deep false no views are stored.
status_t YWindow::Archive(YMessage* into, bool deep) const
{
    status_t status = YLooper::Archive(into, deep);
    if (status != Y_OK)
        return status;
    into->AddRect("_frame", fFrame);
    into->AddString("_title", fTitle.c_str());
    into->AddInt32("_wlook", fLook);
    into->AddInt32("_wfeel", fFeel);
    into->AddInt32("_flags", static_cast<int32>(fFlags));
    into->AddInt32("_wspace", static_cast<int32>(fWorkspaces));
    if (deep) {
        for (YView* view : fTop) {
            YMessage archive;
            if (view->Archive(&archive, true) == Y_OK)
                into->AddMessage("_views", &archive);
        }
    }
    return Y_OK;
}

YArchivable* YWindow::Instantiate(YMessage* from)
{
    if (!validate_instantiation(from, "YWindow"))
        return nullptr;
    return new YWindow(from);
}

// The back buffer, and its shared copy for the server.
void YWindow::AllocateBuffer()
{
    // A width is right minus left, so a frame from 0 to 99 has width 99 and 100 pixels. A negative
    // size is raised to 0, which is still one pixel.
    YRect bounds(0, 0, std::max(0.0f, fFrame.Width()), std::max(0.0f, fFrame.Height()));
    fBuffer = std::make_unique<YBitmap>(bounds, Y_RGB32);
    // Fresh pixels are white until the views draw. A window too large for
    // a back buffer (or for the memory one needs) lives without one: its
    // views draw nothing, and no pixel is copied to or from the server.
    if (fBuffer->IsValid())
        memset(fBuffer->Bits(), 0xff, fBuffer->BitsLength());
    // The old bitmap is gone, and contexts made for it must not be used again; the new generation
    // makes the views set theirs up anew.
    fHost->BumpGeneration();
    if (fArea >= 0) {
        delete_area(fArea);
        fArea = -1;
        fAreaBits = nullptr;
    }
    fAreaWidth = fBuffer->IsValid() ? fBuffer->Width() : 0;
    fAreaHeight = fBuffer->IsValid() ? fBuffer->Height() : 0;
    fAreaBytesPerRow = fAreaWidth * 4;
    // Rounded up to whole pages of 4096 bytes, with the product taken as size_t: 100 by 100 pixels
    // need 40000 bytes and get 40960. An invalid back buffer gives 0, and one page is made then,
    // so the server still has an area to be told of.
    size_t size = (size_t(fAreaBytesPerRow) * fAreaHeight + 4095) & ~size_t(4095);
    if (size == 0)
        size = 4096;
    void* address = nullptr;
    area_id area = create_area("window buffer", &address, Y_ANY_ADDRESS, size, Y_NO_LOCK,
        Y_READ_AREA | Y_WRITE_AREA);
    // If no area can be made, the window goes on without one: PushToServer and DrawBitmapByServer
    // test fAreaBits before they touch it.
    if (area >= 0) {
        fArea = area;
        fAreaBits = address;
        memset(fAreaBits, 0xff, size);
    }
    // Both regions speak of the former buffer and area. Kept, they would cause copies of pixels
    // that no longer exist.
    fDirty.MakeEmpty();
    fServerDrawn.MakeEmpty();
}

void YWindow::Connect()
{
    YMessage request(kDsCreateWindow);
    request.AddString("title", fTitle.c_str());
    request.AddRect("frame", fFrame);
    request.AddInt32("look", fLook);
    request.AddInt32("feel", fFeel);
    request.AddUInt32("flags", fFlags);
    request.AddUInt32("workspaces", fWorkspaces);
    request.AddInt32("team", current_team());
    request.AddInt32("port", Port());
    request.AddInt32("token", Token());
    request.AddInt32("area", fArea);
    request.AddInt32("bpr", fAreaBytesPerRow);
    YMessage reply;
    // Without an answer fServerWindow is not set here, and the window lives on with its requests
    // dropped. The workspaces are taken from the reply when it has them, as they may differ from
    // those asked for.
    if (Ask(&request, &reply) == Y_OK) {
        reply.FindInt32("window", &fServerWindow);
        uint32 workspaces = fWorkspaces;
        if (reply.FindUInt32("workspaces", &workspaces) == Y_OK)
            fWorkspaces = workspaces;
    }
}

// The common way to the server: it adds the window's number itself, so callers leave that out. A
// queued first show is sent before the message, or a request made after Show could overtake it.
// With sync the call returns once the server has answered or the request has failed; the answer is
// not looked at.
void YWindow::SendToServer(YMessage* message, bool sync) const
{
    if (fServerWindow < 0)
        return;
    if (fShowQueued.load())
        SendQueuedShow();
    message->AddInt32("window", fServerWindow);
    if (sync) {
        message->AddBool("sync", true);
        Ask(message, nullptr);
    } else {
        Tell(message);
    }
}

// Copies what was drawn into the shared area and tells the server.
void YWindow::PushToServer(bool sync)
{
    // The server's own pixels are newer there than the back buffer's.
    if (!fServerDrawn.IsEmpty())
        fDirty.Exclude(&fServerDrawn);
    // Even with nothing to copy, a sync has to wait. Outstanding bitmap drawings are waited for;
    // if there are none, an empty update makes the round trip, so that what was sent earlier has
    // been handled.
    if (fDirty.IsEmpty()) {
        if (sync && !fServerDraws.empty()) {
            // The server shows a bitmap before it says it drew it.
            WaitForServerDrawing();
        } else if (sync && fServerWindow >= 0) {
            YMessage request(kDsUpdate);
            SendToServer(&request, true);
        }
        return;
    }
    YMessage request(kDsUpdate);
    if (fAreaBits != nullptr) {
        const int32 width = fAreaWidth;
        const int32 height = fAreaHeight;
        // Rectangles include their right and bottom edges and may reach beyond the window. In a
        // buffer 100 wide, one from -5 to 120 is cut to 0 to 99 and copies 100 pixels, 400 bytes a
        // row; one wholly outside is skipped.
        for (const clipping_rect& r : fDirty.Rects()) {
            int32 left = std::max<int32>(0, r.left);
            int32 right = std::min<int32>(width - 1, r.right);
            int32 top = std::max<int32>(0, r.top);
            int32 bottom = std::min<int32>(height - 1, r.bottom);
            if (left > right || top > bottom)
                continue;
            for (int32 y = top; y <= bottom; y++) {
                memcpy(static_cast<uint8*>(fAreaBits) + size_t(y) * fAreaBytesPerRow + left * 4,
                    fBuffer->RowAt(y) + left * 4, size_t(right - left + 1) * 4);
            }
            // Each rectangle is added under the same name. The copy is complete before the message
            // leaves, so the server finds the new pixels when it reads them.
            request.AddRect("rect", YRect(left, top, right, bottom));
        }
    }
    fDirty.MakeEmpty();
    SendToServer(&request, sync);
    if (sync)
        WaitForServerDrawing();
}

// Hands an unscaled copy-mode drawing of a bitmap in an area to the server,
// which copies it into the shared area itself: no pixel passes through
// here. What was drawn before reaches the area first, so the bitmap lies
// over it.
bool YWindow::DrawBitmapByServer(const YBitmap* bitmap, const std::vector<YDrawingContext::BitmapBlit>& blits)
{
    // False sends the caller back to drawing the bitmap itself. The server can take over when it
    // knows the window, both sides share the pixels, and the bitmap lies in an area of its own in
    // one of these three colour spaces.
    color_space space = bitmap->ColorSpace();
    if (fServerWindow < 0 || fAreaBits == nullptr || bitmap->Area() < 0
        || (space != Y_CMAP8 && space != Y_RGB32 && space != Y_RGBA32))
        return false;
    // Made on first use with a count of 0. The server releases it once for each finished drawing,
    // and WaitForServerDrawing takes those counts back.
    if (fServerDrew < 0) {
        fServerDrew = create_sem(0, "drawn by the display server");
        if (fServerDrew < 0)
            return false;
    }
    // Nothing visible to draw counts as handled; asking the caller to draw would gain nothing.
    if (blits.empty())
        return true;
    PushToServer(false);
    YMessage request(kDsDrawBitmap);
    request.AddInt32("window", fServerWindow);
    request.AddInt32("bitmap", bitmap->Area());
    request.AddInt32("bpr", bitmap->BytesPerRow());
    request.AddInt32("width", bitmap->Width());
    request.AddInt32("height", bitmap->Height());
    request.AddInt32("space", space);
    request.AddInt32("done", fServerDrew);
    YRegion drawn;
    // The "rect" and "from" entries belong together by index, so both are added for every blit.
    for (const YDrawingContext::BitmapBlit& b : blits) {
        YRect rect(b.target.left, b.target.top, b.target.right, b.target.bottom);
        request.AddRect("rect", rect);
        request.AddPoint("from", YPoint(b.sourceLeft, b.sourceTop));
        drawn.Include(rect);
    }
    // Tell is called directly because its status is needed, so the queued show that SendToServer
    // would send first has to be sent here.
    if (fShowQueued.load())
        SendQueuedShow();
    if (Tell(&request) != Y_OK)
        return false;
    // Recorded once the request has left: a drawing noted but not asked for would be waited for in
    // vain. There is one entry per request, oldest first, so the same area may appear several
    // times.
    fServerDraws.push_back(bitmap->Area());
    fServerDrawsAsked++;
    // From now on these pixels are newer in the shared area than in the back buffer. PushToServer
    // leaves them out of its copies, and TakeServerPixels brings them over before a view draws
    // there.
    fServerDrawn.Include(&drawn);
    return true;
}

// Waits until the server has done the oldest `count` bitmap drawings asked
// of it (it does them in order, each done once its bitmap is no longer
// read): for as long as there is a server, and at most 10 s (a server that
// lost the window never answers).
void YWindow::WaitForServerDrawing(size_t count)
{
    count = std::min(count, fServerDraws.size());
    if (count > 0 && count == fServerDraws.size()) {
        // The last one may still be read from its bitmap (the server puts
        // it into the shared area once asked, or once a later one covers it).
        YMessage request(kDsUpdate);
        SendToServer(&request, false);
    }
    // The deadline covers the whole wait, but each try lasts a second at most, so a server that
    // has gone is noticed by its missing port long before the 10 s are over.
    bigtime_t deadline = system_time() + 10000000;
    while (count > 0) {
        // Takes all `count` releases together or none, so a try that times out leaves the
        // semaphore as it was and can be repeated.
        status_t status = acquire_sem_etc(fServerDrew, int32(count), Y_ABSOLUTE_TIMEOUT,
            std::min(deadline, system_time() + 1000000));
        if (status == Y_INTERRUPTED
            || (status == Y_TIMED_OUT && system_time() < deadline && find_port(kDisplayPortName) >= 0))
            continue;
        if (status != Y_OK) {
            // Given up on: none of them will be waited for again.
            fServerDraws.clear();
            return;
        }
        // Counted once taken from the semaphore: a look in between counts
        // them as not done yet, never twice.
        fServerDrawsDone.fetch_add(int64(count));
        // The server works in order, so what has finished is the front of the list.
        fServerDraws.erase(fServerDraws.begin(), fServerDraws.begin() + ptrdiff_t(count));
        count = 0;
    }
}

// Answers without waiting. Releases not yet taken from the semaphore count as well: with 3 taken
// and 2 waiting, a count of 5 is done and 6 is not.
bool YWindow::BitmapDrawingsDone(int64 count) const
{
    // The count taken before the semaphore's: they can only fall short.
    int64 done = fServerDrawsDone.load();
    if (done >= count)
        return true;
    int32 released = 0;
    sem_id drew = fServerDrew.load();
    return drew >= 0 && get_sem_count(drew, &released) == Y_OK && done + released >= count;
}

// Returns when the server has finished with this bitmap, so its pixels may be changed or freed.
void YWindow::SyncBitmap(const YBitmap* bitmap)
{
    if (bitmap == nullptr || bitmap->Area() < 0)
        return;
    // Searched from the newest end, because the bitmap's last use matters. With areas 5, 7, 5, 9
    // and a bitmap in area 5, the match is the third entry, so the three oldest are waited for and
    // 9 stays outstanding.
    auto last = std::find(fServerDraws.rbegin(), fServerDraws.rend(), bitmap->Area());
    if (last != fServerDraws.rend())
        WaitForServerDrawing(size_t(fServerDraws.rend() - last));
}

// The pixels the server drew, into the back buffer, before the views draw
// within `within` (over them or around them).
void YWindow::TakeServerPixels(const YRect& within)
{
    if (fServerDrawn.IsEmpty() || !fServerDrawn.Intersects(within))
        return;
    // Before this wait the area may still lack the server's pixels, and the copy would fetch old
    // ones.
    WaitForServerDrawing();
    // The whole region is fetched, not just the part inside `within`, so it can be emptied as one
    // and need not be cut up.
    for (const clipping_rect& r : fServerDrawn.Rects()) {
        int32 left = std::max<int32>(0, r.left);
        int32 right = std::min<int32>(fAreaWidth - 1, r.right);
        int32 top = std::max<int32>(0, r.top);
        int32 bottom = std::min<int32>(fAreaHeight - 1, r.bottom);
        for (int32 y = top; y <= bottom && left <= right; y++) {
            memcpy(fBuffer->RowAt(y) + left * 4,
                static_cast<const uint8*>(fAreaBits) + size_t(y) * fAreaBytesPerRow + left * 4,
                size_t(right - left + 1) * 4);
        }
    }
    fServerDrawn.MakeEmpty();
}

// Pushes without waiting, and merely when something was drawn and there is a server window;
// otherwise the dirty region is left to grow.
void YWindow::MessageDispatched()
{
    if (!fDirty.IsEmpty() && fServerWindow >= 0)
        PushToServer(false);
}

// Fetches the server's own drawings first, so the bitmap shows the complete window; this changes
// the buffer, hence the cast. The pointer lasts until the next resize, when AllocateBuffer
// replaces the bitmap.
const YBitmap* YWindow::BackBuffer() const
{
    const_cast<YWindow*>(this)->TakeServerPixels(fBuffer->Bounds());
    return fBuffer.get();
}

// ---- looper

thread_id YWindow::Run()
{
    return YLooper::Run();
}

bool YWindow::QuitRequested()
{
    return true;
}

void YWindow::Quit()
{
    // A repeated call skips the goodbye to the server and goes straight to the looper. With
    // fServerWindow at -1, later requests are dropped by SendToServer.
    if (!fQuitting) {
        fQuitting = true;
        // Out of the queue before the server window goes: the windows
        // shown later no longer send its show.
        TakeBackQueuedShow();
        if (fServerWindow >= 0) {
            YMessage request(kDsDeleteWindow);
            request.AddInt32("window", fServerWindow);
            Tell(&request);
            fServerWindow = -1;
        }
    }
    YLooper::Quit();
}

void YWindow::MessageReceived(YMessage* message)
{
    YLooper::MessageReceived(message);
}

// A drop sent to the window goes to the view under its drop point, through
// that view's filters as any message for it.
YHandler* YWindow::MessageTarget(YMessage* message, YHandler* handler)
{
    // A drop addressed to a certain handler stays with it. One for the window itself is given in
    // screen coordinates and converted for FindView; with no view under the point the window keeps
    // it.
    if (!message->WasDropped() || handler != this)
        return handler;
    float x = 0, y = 0;
    message->GetDropPoint(&x, &y);
    YView* view = FindView(ConvertFromScreen(YPoint(x, y)));
    return view != nullptr ? view : handler;
}

// The menu key is looked at first and its message still goes on. Then a tracking menu bar may
// claim the message. What is left goes to the case for its code, and whatever returns from none of
// them reaches YLooper, as does a wheel message with no view to take it.
void YWindow::DispatchMessage(YMessage* message, YHandler* handler)
{
    // The menu key pressed alone opens the key menu bar from the keyboard.
    if (message->what == Y_MODIFIERS_CHANGED && fKeyMenuBar != nullptr && !fKeyMenuBar->IsHidden()) {
        int32 now = 0, old = 0;
        message->FindInt32("modifiers", &now);
        message->FindInt32("yeb:old_modifiers", &old);
        uint32 others = Y_SHIFT_KEY | Y_COMMAND_KEY | Y_CONTROL_KEY | Y_OPTION_KEY;
        if ((now & Y_MENU_KEY_MODIFIER) && !(old & Y_MENU_KEY_MODIFIER) && !(uint32(now) & others))
            fKeyMenuBar->StartMenuBar(0);
    }
    if (fTrackingBar != nullptr && fTrackingBar->HandOnToTracker(message))
        return;
    switch (message->what) {
        case Y_MOUSE_DOWN:
        case Y_MOUSE_UP:
        case Y_MOUSE_MOVED:
            HandleMouse(message);
            return;
        case Y_KEY_DOWN:
        case Y_KEY_UP:
        case Y_UNMAPPED_KEY_DOWN:
        case Y_UNMAPPED_KEY_UP:
            HandleKey(message);
            return;
        case kShowQueuedMessage:
            SendQueuedShow();
            return;
        case kUpdateMessage:
            // Cleared before drawing, so that an invalidation made inside a Draw can post the next
            // update instead of being held back by this one.
            fUpdatePending = false;
            DoUpdate();
            return;
        case Y_WINDOW_ACTIVATED: {
            bool active = false;
            message->FindBool("active", &active);
            // A repeated state is ignored, so the hooks run once per change, even when the window
            // has posted the notice to itself.
            if (active == fActive)
                return;
            fActive = active;
            WindowActivated(active);
            // An explicit stack visits the whole tree. Children are read after their parent's hook
            // has run, so a view added by that hook is told too.
            std::vector<YView*> stack(fTop.begin(), fTop.end());
            while (!stack.empty()) {
                YView* view = stack.back();
                stack.pop_back();
                view->WindowActivated(active);
                for (int32 i = 0; i < view->CountChildren(); i++)
                    stack.push_back(view->ChildAt(i));
            }
            return;
        }
        case Y_WINDOW_MOVED:
        case Y_WINDOW_RESIZED: {
            YRect frame;
            // The change is taken over without telling the server, since the message reports a
            // frame the server already has.
            if (message->FindRect("frame", &frame) == Y_OK)
                HandleFrameChange(frame, false);
            return;
        }
        // The hooks get the frame as it is now, not as it was when the message was posted: after
        // two quick moves FrameMoved is called twice with the final position.
        case kFrameChanged: {
            bool moved = false, resized = false;
            message->FindBool("moved", &moved);
            message->FindBool("resized", &resized);
            if (moved)
                FrameMoved(fFrame.LeftTop());
            if (resized)
                FrameResized(fFrame.Width(), fFrame.Height());
            return;
        }
        case Y_SCREEN_CHANGED: {
            YRect frame;
            int32 space = Y_RGB32;
            message->FindRect("frame", &frame);
            message->FindInt32("mode", &space);
            ScreenChanged(frame, static_cast<color_space>(space));
            return;
        }
        case Y_WORKSPACE_ACTIVATED: {
            int32 workspace = 0;
            bool active = false;
            message->FindInt32("workspace", &workspace);
            message->FindBool("active", &active);
            WorkspaceActivated(workspace, active);
            return;
        }
        case Y_WORKSPACES_CHANGED: {
            uint32 oldSet = 0, newSet = 0;
            message->FindUInt32("old", &oldSet);
            message->FindUInt32("new", &newSet);
            // Stored before the hook runs, so an override that asks for the workspaces sees the
            // new set.
            fWorkspaces = newSet;
            WorkspacesChanged(oldSet, newSet);
            return;
        }
        case Y_MINIMIZE: {
            bool minimize = true;
            message->FindBool("minimize", &minimize);
            Minimize(minimize);
            return;
        }
        case Y_ZOOM:
            Zoom();
            return;
        case kDsResizeWindow: {
            // The user drags the border; only the server asks this.
            float width = 0, height = 0;
            if (message->FindFloat("width", &width) != Y_OK || message->FindFloat("height", &height) != Y_OK
                || (fFlags & Y_NOT_RESIZABLE) || !std::isfinite(width) || !std::isfinite(height))
                return;
            // A direction that may not change keeps its present size while the other one still
            // follows the drag.
            if (fFlags & Y_NOT_H_RESIZABLE)
                width = fFrame.Width();
            if (fFlags & Y_NOT_V_RESIZABLE)
                height = fFrame.Height();
            ResizeTo(width, height);
            return;
        }
        case Y_MOUSE_WHEEL_CHANGED: {
            // To the view under the pointer, else the focus.
            YPoint where;
            YView* view = nullptr;
            if (message->FindPoint("where", &where) == Y_OK)
                view = FindView(where);
            if (view == nullptr)
                view = CurrentFocus();
            if (view != nullptr) {
                view->MessageReceived(message);
                return;
            }
            break;
        }
        case Y_PULSE: {
            // A view's Pulse may remove or delete views whose turn is
            // still to come (a page view replacing its frames): they are
            // struck from the list as they go.
            std::vector<YView*> views;
            for (YView* view : fTop)
                view->CollectPulse(&views);
            // Points at the local list so that ViewRemoved can reach it; it must be null again
            // before the list goes out of scope.
            fPulsing = &views;
            // Each entry is read just before its turn, as an earlier Pulse may have nulled it.
            // Views added meanwhile wait for the next pulse.
            for (size_t i = 0; i < views.size(); i++)
                if (views[i] != nullptr)
                    views[i]->Pulse();
            fPulsing = nullptr;
            return;
        }
        case kDsListViews:
            HandleListViews(message);
            return;
        case kDsSync: {
            // Answered from the window's own queue, so the reply shows that the messages ahead of
            // it have been dealt with.
            YMessage reply(kDsReply);
            reply.AddInt32("status", Y_OK);
            message->SendReply(&reply);
            return;
        }
        case kDsMenusChanged: {
            std::vector<YView*> stack(fTop.begin(), fTop.end());
            while (!stack.empty()) {
                YView* view = stack.back();
                stack.pop_back();
                if (auto* menu = dynamic_cast<YMenu*>(view)) {
                    // The new settings come first, because the layout that follows is worked out
                    // from them.
                    menu->ApplyInfo();
                    // Laid out as when it was attached: a bar that fits its
                    // items takes their new height and keeps its width.
                    menu->LayoutItems();
                    menu->Invalidate();
                }
                for (YView* child : view->fChildren)
                    stack.push_back(child);
            }
            return;
        }
        case kDsScrollBarsChanged: {
            std::vector<YView*> stack(fTop.begin(), fTop.end());
            while (!stack.empty()) {
                YView* view = stack.back();
                stack.pop_back();
                if (auto* bar = dynamic_cast<YScrollBar*>(view))
                    bar->UpdateSettings();
                for (YView* child : view->fChildren)
                    stack.push_back(child);
            }
            return;
        }
        default:
            break;
    }
    YLooper::DispatchMessage(message, handler);
}

// ---- views

void YWindow::AddChild(YView* child, YView* before)
{
    // A view that already has a parent or a window is left alone; it has to be removed from there
    // first.
    if (child == nullptr || child->fParent != nullptr || child->fWindow != nullptr)
        return;
    // A `before` that is not a top-level view is not found and gives end(), so the child is
    // appended just as with null.
    auto at = std::find(fTop.begin(), fTop.end(), before);
    fTop.insert(before == nullptr ? fTop.end() : at, child);
    // The child needs its host before the hooks run, because they may draw, invalidate or ask for
    // the window. The drawing is asked for last, after the hooks have had the chance to move or
    // change the view.
    child->Attach(fHost.get(), this);
    fHost->BumpGeneration();
    child->CallAttached();
    child->CallAllAttached();
    child->Invalidate();
    // The new view, or one below it, may be the first that wants pulses.
    UpdatePulse();
}

bool YWindow::RemoveChild(YView* child)
{
    // A view deeper in this window's tree is passed on to RemoveSelf. Null, or a view of another
    // window, gives false. A removed view is not deleted and belongs to the caller.
    auto it = std::find(fTop.begin(), fTop.end(), child);
    if (it == fTop.end())
        return child != nullptr && child->fParent != nullptr && child->fWindow == this
            && child->RemoveSelf();
    // Invalidated while it is still attached, as its place in the window is unknown afterwards and
    // what lay under it would not be redrawn.
    child->Invalidate();
    child->CallDetached();
    child->Detach();
    // Looked up again, because the detach hooks may have added or removed views and made the first
    // iterator invalid.
    fTop.erase(std::find(fTop.begin(), fTop.end(), child));
    fHost->BumpGeneration();
    return true;
}

int32 YWindow::CountChildren() const
{
    return static_cast<int32>(fTop.size());
}

YView* YWindow::ChildAt(int32 index) const
{
    return index >= 0 && index < CountChildren() ? fTop[index] : nullptr;
}

YView* YWindow::FindView(const char* name) const
{
    if (name == nullptr)
        return nullptr;
    for (YView* view : fTop) {
        if (view->Name() != nullptr && strcmp(view->Name(), name) == 0)
            return view;
        if (YView* found = view->FindView(name))
            return found;
    }
    return nullptr;
}

// Finds the frontmost view at a point in window coordinates. Children are tried last to first,
// since later ones are drawn over earlier ones, and the view itself is the fallback. A hidden
// view, or one not containing the point, rules out its whole subtree, even a child that reaches
// beyond its parent.
YView* YWindow::ViewAt(YView* view, YPoint point) const
{
    if (view->fHideLevel > 0 || !view->FrameInHost().Contains(point))
        return nullptr;
    for (auto it = view->fChildren.rbegin(); it != view->fChildren.rend(); ++it) {
        if (YView* found = ViewAt(*it, point))
            return found;
    }
    return view;
}

YView* YWindow::FindView(YPoint point) const
{
    for (auto it = fTop.rbegin(); it != fTop.rend(); ++it) {
        if (YView* found = ViewAt(*it, point))
            return found;
    }
    return nullptr;
}

// Steps along the top-level views without wrapping: from index 2 of three, a step of 1 gives null
// and -1 gives index 1.
YView* YWindow::SiblingOf(const YView* view, int32 step) const
{
    auto it = std::find(fTop.begin(), fTop.end(), view);
    if (it == fTop.end())
        return nullptr;
    int64 index = (it - fTop.begin()) + step;
    return index >= 0 && index < CountChildren() ? fTop[index] : nullptr;
}

void YWindow::SetFocusView(YView* view, bool focus)
{
    yeb::display::ViewHost::MoveFocus(fFocus, view, focus);
}

// Drops each pointer the window keeps to the view, so that input, pulses and cursor updates do not
// reach a view that may be deleted next.
void YWindow::ViewRemoved(YView* view)
{
    if (fFocus == view)
        fFocus = nullptr;
    if (fDefaultButton != nullptr && static_cast<YView*>(fDefaultButton) == view)
        fDefaultButton = nullptr;
    if (fMouseView == view) {
        // Cleared before the update, which starts its search at fMouseView and would otherwise
        // read the cursor of the departing view.
        fMouseView = nullptr;
        UpdateViewCursor(false);
    }
    if (fTrackView == view)
        fTrackView = nullptr;
    if (fPulsing != nullptr)
        std::replace(fPulsing->begin(), fPulsing->end(), view, static_cast<YView*>(nullptr));
}

void YWindow::ViewFlagsChanged()
{
    UpdatePulse();
}

// Keeps a runner exactly while some view wants pulses and the rate is above 0. If that already
// holds nothing is touched, so adding a second pulsing view does not restart the interval.
void YWindow::UpdatePulse()
{
    std::vector<YView*> views;
    for (YView* view : fTop)
        view->CollectPulse(&views);
    bool wanted = !views.empty() && fPulseRate > 0;
    if (wanted == (fPulseRunner != nullptr))
        return;
    delete fPulseRunner;
    fPulseRunner = nullptr;
    if (wanted) {
        YMessage pulse(Y_PULSE);
        fPulseRunner = new YMessageRunner(YMessenger(this, this), &pulse, fPulseRate);
    }
}

// The old runner is deleted first: UpdatePulse would otherwise find one in place and keep it at
// the old rate.
void YWindow::SetPulseRate(bigtime_t rate)
{
    fPulseRate = rate;
    delete fPulseRunner;
    fPulseRunner = nullptr;
    UpdatePulse();
}

void YWindow::ViewCursorChanged(YView*, bool sync)
{
    UpdateViewCursor(sync);
}

// The server gets the cursor of the view under the pointer (or of its
// nearest parent with one) and shows it while the pointer is over this
// window and the window is active; elsewhere the application's shows.
void YWindow::UpdateViewCursor(bool sync)
{
    const YCursor* cursor = nullptr;
    // Climbs from the view under the pointer to the nearest one with a cursor. With none on the
    // way the data stays empty, and the request then goes out without it.
    for (YView* view = fMouseView; view != nullptr && cursor == nullptr; view = view->Parent())
        cursor = view->fCursor;
    std::vector<uint8> data;
    if (cursor != nullptr)
        data.assign(cursor->Data(), cursor->Data() + 68);
    // The cursor last sent is remembered, so moving between views that share it costs no message.
    // A sync goes out all the same, because its caller waits for the round trip.
    if (data == fViewCursor && !sync)
        return;
    fViewCursor = data;
    YMessage request(kDsCursor);
    request.AddInt32("op", kCursorSetView);
    if (!data.empty())
        request.AddData("data", Y_RAW_TYPE, data.data(), static_cast<ssize_t>(data.size()));
    SendToServer(&request, sync);
}

void YWindow::StartDrag(YMessage* message, YRect screenRect, YHandler* replyTo, const YBitmap* image)
{
    YMessage request(kDsDragMessage);
    // The reply address is added to a copy, and the caller's message stays unchanged.
    YMessage copy(*message);
    // Answers to the drop come back to the dragging view.
    copy.AddMessenger("_reply_to", YMessenger(replyTo, this));
    request.AddMessage("message", &copy);
    request.AddRect("rect", screenRect);
    // The server draws a 32-bit image (of a sensible size) under the pointer.
    if (image != nullptr && (image->ColorSpace() == Y_RGB32 || image->ColorSpace() == Y_RGBA32)) {
        int32 width = image->Bounds().IntegerWidth() + 1;
        int32 height = image->Bounds().IntegerHeight() + 1;
        if (width > 0 && height > 0 && width <= 256 && height <= 256) {
            std::string pixels;
            pixels.reserve(size_t(width) * height * 4);
            // Copied row by row without any padding at the row ends, so the receiver can count on
            // width times 4 bytes a row: 32 by 32 pixels make 4096 bytes. A larger or otherwise
            // coloured image is left out, and the drag starts without a picture.
            for (int32 y = 0; y < height; y++)
                pixels.append(reinterpret_cast<const char*>(image->RowAt(y)), size_t(width) * 4);
            request.AddData("image", Y_RAW_TYPE, pixels.data(), static_cast<ssize_t>(pixels.size()));
            request.AddInt32("image_width", width);
            request.AddInt32("image_height", height);
            request.AddBool("image_alpha", image->ColorSpace() == Y_RGBA32);
        }
    }
    SendToServer(&request, false);
}

// ---- updates

void YWindow::PostUpdate()
{
    // One pending message serves all invalidations until it is handled. While updates are disabled
    // the region still grows, and EnableUpdates posts for it later.
    if (fUpdatePending || fUpdatesDisabled > 0)
        return;
    fUpdatePending = true;
    PostMessage(kUpdateMessage, this);
}

void YWindow::DoUpdate()
{
    // An early UpdateIfNeeded may have done the work already; the message still in the queue then
    // finds nothing invalid and ends here.
    if (fUpdatesDisabled > 0 || fHost->fInvalid.IsEmpty())
        return;
    // Taken out before any view draws, so what a Draw invalidates gathers for the next pass and is
    // not wiped out with this one.
    YRegion update = fHost->fInvalid;
    fHost->fInvalid.MakeEmpty();
    TakeServerPixels(update.Frame());
    fHost->BeginUpdate(update);
    // Draw is program code and may add or remove top-level views, so the loop runs over a copy.
    for (YView* view : std::vector<YView*>(fTop))
        DrawTree(view, update);
    fHost->EndUpdate();
    // The whole region is pushed, including parts where views erased but drew nothing.
    fDirty.Include(&update);
    PushToServer(false);
}

// Draws a view, then its children in order, so that later ones lie on top, and last what the view
// puts over them. The recursion goes on even if the view's own visible part is empty, as its
// children may still need drawing.
void YWindow::DrawTree(YView* view, const YRegion& update)
{
    if (view->fHideLevel > 0)
        return;
    YRegion visible = view->VisibleInHost();
    visible.IntersectWith(&update);
    if (!visible.IsEmpty()) {
        // The background is filled here, before Draw and clipped to what is both visible and
        // invalid. A transparent view is not erased and shows what was drawn under it.
        if (view->fViewColor != Y_TRANSPARENT_32_BIT) {
            // The bitmap context below draws straight into the buffer without a call to
            // HostWillDraw, so the server's newer pixels have to be fetched by hand.
            TakeServerPixels(visible.Frame());
            YDrawingContext eraser(fBuffer.get());
            eraser.SetDeviceClipping(&visible);
            eraser.SetHighColor(view->fViewColor);
            eraser.FillRegion(&visible);
        }
        if (view->fFlags & Y_WILL_DRAW) {
            view->PrepareContext(&update);
            YPoint offset = view->HostOffset();
            // From host to view coordinates: with an offset of (20, 10), a visible part from x 20
            // to 59 is passed to Draw as 0 to 39.
            YRect local = visible.Frame().OffsetByCopy(-offset.x, -offset.y);
            view->fInDraw = true;
            view->Draw(local);
            view->fInDraw = false;
        }
    }
    for (YView* child : std::vector<YView*>(view->fChildren))
        DrawTree(child, update);
    // Both flags are required. The part is taken from the view's whole frame instead of its
    // visible region, because this drawing is meant to cover the children.
    if ((view->fFlags & (Y_WILL_DRAW | Y_DRAW_ON_CHILDREN)) == (Y_WILL_DRAW | Y_DRAW_ON_CHILDREN)) {
        YRegion all = update;
        YRegion frame(view->FrameInHost());
        all.IntersectWith(&frame);
        if (!all.IsEmpty()) {
            view->PrepareContext(&update);
            YPoint offset = view->HostOffset();
            view->fInDraw = true;
            view->DrawAfterChildren(all.Frame().OffsetByCopy(-offset.x, -offset.y));
            view->fInDraw = false;
        }
    }
}

void YWindow::UpdateIfNeeded()
{
    // Drawing belongs to the window's thread, and a call from another one does nothing. Before the
    // looper runs there is no such thread, and the caller may draw.
    if (find_thread(nullptr) != Thread() && Thread() >= 0)
        return;
    DoUpdate();
}

void YWindow::DisableUpdates()
{
    fUpdatesDisabled++;
}

// Calls nest: after two DisableUpdates the second EnableUpdates brings the updates back, and one
// call too many is ignored. An update is posted if anything became invalid meanwhile.
void YWindow::EnableUpdates()
{
    if (fUpdatesDisabled > 0 && --fUpdatesDisabled == 0 && !fHost->fInvalid.IsEmpty())
        PostUpdate();
}

bool YWindow::NeedsUpdate() const
{
    return !fHost->fInvalid.IsEmpty();
}

void YWindow::Flush() const
{
    const_cast<YWindow*>(this)->PushToServer(false);
}

void YWindow::Sync() const
{
    // Unlike Flush, waits for the server's answer and for the bitmap drawings handed to it.
    const_cast<YWindow*>(this)->PushToServer(true);
}

// ---- input

void YWindow::HandleMouse(YMessage* message)
{
    // A position in window coordinates is preferred; a screen position is converted, and a message
    // with neither is dropped.
    YPoint where;
    if (message->FindPoint("where", &where) != Y_OK) {
        YPoint screen;
        if (message->FindPoint("screen_where", &screen) != Y_OK)
            return;
        where = ConvertFromScreen(screen);
    }
    if (message->what == Y_MOUSE_DOWN) {
        YView* view = FindView(where);
        // The pressed view is remembered so that the release goes to it, wherever the pointer is
        // by then. A press on no view clears it.
        fTrackView = view;
        if (view == nullptr)
            return;
        fInMouseDown = true;
        view->MouseDown(where - view->HostOffset());
        fInMouseDown = false;
        return;
    }
    if (message->what == Y_MOUSE_UP) {
        YView* view = fTrackView != nullptr ? fTrackView : FindView(where);
        // The press is over before MouseUp runs, and so is the event mask it asked for: a view
        // that wants every pointer event has to ask again at the next press.
        fTrackView = nullptr;
        if (view != nullptr) {
            view->fMouseEventMask = 0;
            view->MouseUp(where - view->HostOffset());
        }
        return;
    }
    YMessage drag;
    const YMessage* dragMessage = nullptr;
    if (message->FindMessage("_drag_message", &drag) == Y_OK)
        dragMessage = &drag;
    bool exited = false;
    message->FindBool("_exited", &exited);
    // A press that asked for every pointer event follows the pointer
    // outside its view and outside the window.
    if (fTrackView != nullptr && (fTrackView->fMouseEventMask & Y_POINTER_EVENTS)) {
        YView* tracker = fTrackView;
        // Inside means being the frontmost view at the point, so the tracker counts as left when a
        // child or another view covers the pointer.
        bool inside = !exited && tracker->FrameInHost().Contains(where) && FindView(where) == tracker;
        uint32 transit = inside ? Y_INSIDE_VIEW : Y_OUTSIDE_VIEW;
        // fMouseView remembers whether the pointer was inside at the last move. Entered and exited
        // are reported on a change, plain inside or outside otherwise.
        if (inside != (fMouseView == tracker)) {
            transit = inside ? Y_ENTERED_VIEW : Y_EXITED_VIEW;
            fMouseView = inside ? tracker : nullptr;
        }
        UpdateViewCursor(false);
        tracker->MouseMoved(where - tracker->HostOffset(), transit, dragMessage);
        return;
    }
    YView* view = exited ? nullptr : FindView(where);
    if (view != fMouseView) {
        YView* old = fMouseView;
        // Set before the hooks are called, so that the cursor is chosen for the new view and
        // ViewRemoved can clear the pointer if a hook takes that view away.
        fMouseView = view;
        UpdateViewCursor(false);
        if (old != nullptr)
            old->MouseMoved(where - old->HostOffset(), Y_EXITED_VIEW, dragMessage);
        // The old view's hook may have removed the new one; fMouseView is null then, and the new
        // view must not be touched.
        if (view != nullptr && fMouseView == view)
            view->MouseMoved(where - view->HostOffset(), Y_ENTERED_VIEW, dragMessage);
        return;
    }
    if (view != nullptr)
        view->MouseMoved(where - view->HostOffset(), Y_INSIDE_VIEW, dragMessage);
}

void YWindow::HandleKey(YMessage* message)
{
    // Command-Escape opens the key menu bar.
    int32 held = 0;
    int32 rawChar = 0;
    message->FindInt32("modifiers", &held);
    message->FindInt32("raw_char", &rawChar);
    if (message->what == Y_KEY_DOWN && rawChar == Y_ESCAPE && (held & Y_COMMAND_KEY) && fKeyMenuBar != nullptr
        && !fKeyMenuBar->IsHidden()) {
        fKeyMenuBar->StartMenuBar(0);
        return;
    }
    // A key is offered in turn to the shortcuts, to focus navigation, to the default button and at
    // last to the focus view. The first to take it ends the round.
    if (message->what == Y_KEY_DOWN && HandleShortcut(message))
        return;
    // Keys that produce no character have no text to hand to KeyDown, so they stop here.
    if (message->what == Y_UNMAPPED_KEY_DOWN || message->what == Y_UNMAPPED_KEY_UP)
        return;
    const char* bytes = message->GetString("bytes", "");
    int32 length = static_cast<int32>(strlen(bytes));
    int32 modifiers = 0;
    message->FindInt32("modifiers", &modifiers);
    // An editable text view types its tabs and new lines; in a text
    // control's field, and with Control or Option held, Tab still moves the
    // focus.
    auto* text = dynamic_cast<YTextView*>(fFocus);
    // A text control is recognised by being the parent of the text view that has the focus.
    bool inField = text != nullptr && dynamic_cast<YTextControl*>(text->Parent()) != nullptr;
    bool ownText = text != nullptr && text->IsEditable() && !inField;
    bool typesTab = ownText && !(modifiers & (Y_CONTROL_KEY | Y_OPTION_KEY));
    // A focus view that is not navigable itself (a program's own view that
    // took the focus) gets Tab first; the view's default KeyDown moves the
    // focus on.
    bool viewTakesTab = fFocus != nullptr && !(fFocus->Flags() & Y_NAVIGABLE);
    if (message->what == Y_KEY_DOWN && !typesTab && !viewTakesTab
        && HandleNavigation(bytes, static_cast<uint32>(modifiers)))
        return;
    // Enter belongs to the default button unless a button or an editable
    // text has the focus; a field takes it first, then the default button.
    if (message->what == Y_KEY_DOWN && length == 1 && bytes[0] == Y_ENTER
        && fDefaultButton != nullptr && fDefaultButton->IsEnabled() && !fDefaultButton->IsHidden()
        && !(modifiers & Y_COMMAND_KEY) && dynamic_cast<YButton*>(fFocus) == nullptr && !ownText) {
        if (inField)
            fFocus->KeyDown(bytes, length);
        fDefaultButton->KeyDown(bytes, length);
        return;
    }
    YView* view = fFocus;
    if (view == nullptr)
        return;
    if (message->what == Y_KEY_DOWN)
        view->KeyDown(bytes, length);
    else
        view->KeyUp(bytes, length);
}

// The window's own table comes first, then the key menu bar, then the standard editing keys. False
// lets the key go on to navigation and the focus view.
bool YWindow::HandleShortcut(YMessage* message)
{
    int32 modifiers = 0;
    message->FindInt32("modifiers", &modifiers);
    if (!(modifiers & Y_COMMAND_KEY))
        return false;
    int32 rawChar = 0;
    message->FindInt32("raw_char", &rawChar);
    uint32 key = static_cast<uint32>(rawChar);
    // Capitals are folded so that Shift or Caps Lock does not change the key: 'S' is looked up as
    // 's', with Shift judged by its modifier bit alone.
    if (key >= 'A' && key <= 'Z')
        key = key - 'A' + 'a';
    uint32 mask = Y_SHIFT_KEY | Y_CONTROL_KEY | Y_OPTION_KEY | Y_MENU_KEY_MODIFIER;
    // The key is built as in AddShortcut. Lock keys and other bits outside the mask are dropped,
    // or a shortcut would fail while one of them is set.
    auto it = fShortcuts.find({key, (uint32(modifiers) & mask) | Y_COMMAND_KEY});
    if (it == fShortcuts.end())
        return (fKeyMenuBar != nullptr && fKeyMenuBar->InvokeShortcut(key, static_cast<uint32>(modifiers)))
            || HandleStandardShortcut(key, uint32(modifiers) & mask);
    // The table keeps its message for the next press; the time goes into the copy.
    YMessage copy(*it->second.message);
    copy.AddInt64("when", system_time());
    PostMessage(&copy, it->second.target != nullptr ? it->second.target : this);
    return true;
}

bool YWindow::HandleStandardShortcut(uint32 key, uint32 modifiers)
{
    // Just plain Command counts here: with Shift, Control, Option or the menu key added these are
    // not standard shortcuts.
    if (modifiers != 0)
        return false;
    uint32 what = 0;
    switch (key) {
        case 'x': what = Y_CUT; break;
        case 'c': what = Y_COPY; break;
        case 'v': what = Y_PASTE; break;
        case 'a': what = Y_SELECT_ALL; break;
        case 'z': what = Y_UNDO; break;
        case 'q':
            // Asks the application to quit, not this window. Without an application object the key
            // is not taken.
            if (yeb_app != nullptr) {
                yeb_app->PostMessage(Y_QUIT_REQUESTED);
                return true;
            }
            return false;
        default:
            return false;
    }
    // The editing commands need a focus view as their target; without one the key is left to the
    // steps that follow.
    if (fFocus == nullptr)
        return false;
    // Carried out now, in turn with the keys: posted, the command would
    // come after keys already waiting (Command-A and then typing replaced
    // nothing and selected what was typed).
    YMessage command(what);
    command.AddInt64("when", system_time());
    DispatchMessage(&command, fFocus);
    return true;
}

// Parents come before their children and siblings follow their list order, which makes this the
// order in which Tab moves. A hidden view leaves out its whole subtree.
void YWindow::CollectNavigable(YView* view, std::vector<YView*>* out, uint32 flag) const
{
    if (view->fHideLevel > 0)
        return;
    if (view->fFlags & flag)
        out->push_back(view);
    for (YView* child : view->fChildren)
        CollectNavigable(child, out, flag);
}

bool YWindow::HandleNavigation(const char* bytes, uint32 modifiers)
{
    // The text must be exactly one Tab character. The first test fails on an empty string, so the
    // second byte is read when there is one.
    if (bytes[0] != Y_TAB || bytes[1] != '\0' || (modifiers & Y_COMMAND_KEY))
        return false;
    bool backward = (modifiers & Y_SHIFT_KEY) != 0;
    bool jump = (modifiers & Y_CONTROL_KEY) != 0;
    std::vector<YView*> views;
    for (YView* view : fTop)
        CollectNavigable(view, &views, Y_NAVIGABLE);
    if (views.empty())
        return false;
    if (jump) {
        // The groups in order; the focus moves to the first navigable view
        // of the next (or previous) group.
        std::vector<YView*> groups;
        for (YView* view : fTop)
            CollectNavigable(view, &groups, Y_NAVIGABLE_JUMP);
        // Climbs from the view to the nearest group, the view itself included; -1 means it is in
        // none.
        auto groupOf = [&](YView* view) -> int64 {
            for (YView* v = view; v != nullptr; v = v->fParent) {
                auto it = std::find(groups.begin(), groups.end(), v);
                if (it != groups.end())
                    return it - groups.begin();
            }
            return -1;
        };
        // The first view in Tab order that is the group or lies below it, or null for a group with
        // nothing navigable, which the loop below then passes over.
        auto firstIn = [&](YView* group) -> YView* {
            for (YView* view : views) {
                for (YView* v = view; v != nullptr; v = v->fParent) {
                    if (v == group)
                        return view;
                }
            }
            return nullptr;
        };
        int64 count = static_cast<int64>(groups.size());
        int64 current = fFocus != nullptr ? groupOf(fFocus) : -1;
        for (int64 step = 1; step <= count; step++) {
            // Wraps both ways. The added count is needed because C++ gives -1 % 3 as -1: back from
            // group 0 of 3 is (-1 + 3) % 3 = 2. With the focus in no group, forward starts at the
            // first and backward at the last.
            int64 index = current < 0 ? (backward ? count - step : step - 1)
                                      : ((current + (backward ? -step : step)) % count + count) % count;
            if (YView* target = firstIn(groups[index])) {
                target->MakeFocus(true);
                return true;
            }
        }
        // Taken even when no group could receive the focus, so the key does not reach a view as
        // text.
        return true;
    }
    auto it = std::find(views.begin(), views.end(), fFocus);
    YView* target;
    // A focus outside the list, or none, starts at the near end: the first view forward, the last
    // one backward.
    if (it == views.end()) {
        target = backward ? views.back() : views.front();
    } else {
        int64 index = it - views.begin();
        int64 count = static_cast<int64>(views.size());
        target = views[((index + (backward ? -1 : 1)) % count + count) % count];
    }
    target->MakeFocus(true);
    return true;
}

// The pointer changes before either button is invalidated, so both are drawn for the new state.
// The button is not owned, and ViewRemoved clears the pointer when it leaves the window.
void YWindow::SetDefaultButton(YButton* button)
{
    if (button == fDefaultButton)
        return;
    YButton* old = fDefaultButton;
    fDefaultButton = button;
    if (old != nullptr)
        old->Invalidate();
    if (button != nullptr)
        button->Invalidate();
}

void YWindow::AddShortcut(uint32 key, uint32 modifiers, YMessage* message)
{
    AddShortcut(key, modifiers, message, this);
}

// The window takes over the message and deletes it when it is replaced, removed or the window
// goes. A null target means the window itself when the shortcut is pressed.
void YWindow::AddShortcut(uint32 key, uint32 modifiers, YMessage* message, YHandler* target)
{
    if (message == nullptr)
        return;
    if (key >= 'A' && key <= 'Z')
        key = key - 'A' + 'a';
    uint32 mask = Y_SHIFT_KEY | Y_CONTROL_KEY | Y_OPTION_KEY | Y_MENU_KEY_MODIFIER;
    // Command is part of every entry whether asked for or not, so modifiers of 0 and of
    // Y_COMMAND_KEY name the same shortcut. Bits outside the mask are dropped.
    auto slot = std::make_pair(key, (modifiers & mask) | Y_COMMAND_KEY);
    auto it = fShortcuts.find(slot);
    if (it != fShortcuts.end())
        delete it->second.message;
    fShortcuts[slot] = Shortcut{message, target};
}

void YWindow::RemoveShortcut(uint32 key, uint32 modifiers)
{
    // The same folding and masking as in AddShortcut; an entry made with 'S' is stored under 's'
    // and would not be found otherwise.
    if (key >= 'A' && key <= 'Z')
        key = key - 'A' + 'a';
    uint32 mask = Y_SHIFT_KEY | Y_CONTROL_KEY | Y_OPTION_KEY | Y_MENU_KEY_MODIFIER;
    auto it = fShortcuts.find({key, (modifiers & mask) | Y_COMMAND_KEY});
    if (it == fShortcuts.end())
        return;
    delete it->second.message;
    fShortcuts.erase(it);
}

bool YWindow::HasShortcut(uint32 key, uint32 modifiers) const
{
    if (key >= 'A' && key <= 'Z')
        key = key - 'A' + 'a';
    uint32 mask = Y_SHIFT_KEY | Y_CONTROL_KEY | Y_OPTION_KEY | Y_MENU_KEY_MODIFIER;
    // Looks at the window's own table alone: shortcuts of the key menu bar and the standard ones
    // are not counted.
    return fShortcuts.count({key, (modifiers & mask) | Y_COMMAND_KEY}) != 0;
}

// Answers with the tree as a flat list in drawing order, each view with its depth. The fields are
// parallel arrays read by index; "fits" and "items" give how many of the entries that follow under
// their names belong to a view. Texts and fits are added when the request has a "text_limit".
void YWindow::HandleListViews(YMessage* message)
{
    YMessage reply(kDsReply);
    reply.AddInt32("status", Y_OK);
    struct Item {
        YView* view;
        int32 depth;
    };
    const char* only = nullptr;
    message->FindString("only", &only);
    int32 textLimit = 0;
    bool texts = message->FindInt32("text_limit", &textLimit) == Y_OK;
    // A text cut to the limit, at the start of a UTF-8 character.
    auto cut = [textLimit](std::string text, bool* wasCut) {
        // A negative limit leaves the text whole.
        if (textLimit < 0 || text.size() <= size_t(textLimit))
            return text;
        size_t end = size_t(textLimit);
        // Continuation bytes of UTF-8 have the form 10xxxxxx. With a limit of 4, "abc" followed by
        // a two-byte character is 5 bytes: byte 4 is a continuation, so the end moves back to 3
        // and "abc" is left.
        while (end > 0 && (static_cast<uint8>(text[end]) & 0xc0) == 0x80)
            end--;
        text.resize(end);
        *wasCut = true;
        return text;
    };
    std::vector<Item> stack;
    // Pushed in reverse, as the stack hands back the last one first; the views then come out first
    // to last, each followed by its children.
    for (auto it = fTop.rbegin(); it != fTop.rend(); ++it)
        stack.push_back({*it, 0});
    while (!stack.empty()) {
        Item item = stack.back();
        stack.pop_back();
        // The children are pushed before the name is compared, so "only" also finds matching views
        // below those it leaves out.
        for (auto it = item.view->fChildren.rbegin(); it != item.view->fChildren.rend(); ++it)
            stack.push_back({*it, item.depth + 1});
        const char* name = item.view->Name() != nullptr ? item.view->Name() : "";
        if (only != nullptr && strcmp(name, only) != 0)
            continue;
        reply.AddString("name", name);
        reply.AddString("class", ClassOf(item.view));
        reply.AddRect("frame", item.view->FrameInHost());
        reply.AddInt32("depth", item.depth);
        reply.AddBool("hidden", item.view->IsHidden(nullptr));
        auto* control = dynamic_cast<YControl*>(item.view);
        auto* menuField = dynamic_cast<YMenuField*>(item.view);
        // A scroll bar with no range to move in takes no click.
        auto* scrollBar = dynamic_cast<YScrollBar*>(item.view);
        float low = 0, high = 0;
        if (scrollBar != nullptr)
            scrollBar->GetRange(&low, &high);
        reply.AddBool("disabled", (control != nullptr && !control->IsEnabled())
                || (menuField != nullptr && !menuField->IsEnabled()) || (scrollBar != nullptr && high <= low));
        reply.AddBool("key_menu_bar", fKeyMenuBar != nullptr && item.view == fKeyMenuBar);
        if (texts) {
            ViewTexts report = ReportTexts(item.view);
            bool wasCut = false;
            reply.AddString("label", cut(report.label, &wasCut).c_str());
            reply.AddString("text", cut(report.text, &wasCut).c_str());
            reply.AddString("value", report.value.c_str());
            reply.AddBool("cut", wasCut);
            std::vector<LabelFit> fits = ReportLabelFits(item.view);
            reply.AddInt32("fits", static_cast<int32>(fits.size()));
            for (const LabelFit& fit : fits) {
                reply.AddString("fit_text", fit.text.c_str());
                reply.AddFloat("fit_width", fit.width);
                reply.AddFloat("fit_room", fit.room);
                reply.AddFloat("fit_height", fit.height);
                reply.AddFloat("fit_height_room", fit.heightRoom);
            }
        }
        // The frame's corner less the start of the bounds is where the view's (0, 0) lies,
        // scrolled or not. A frame at (10, 20) with bounds starting at (0, 5) gives (10, 15), and
        // an item at y 25 is reported at 40.
        std::vector<MenuItemReport> items = ReportMenuItems(
            item.view, item.view->FrameInHost().LeftTop() - item.view->Bounds().LeftTop());
        reply.AddInt32("items", static_cast<int32>(items.size()));
        for (const MenuItemReport& menuItem : items) {
            reply.AddString("item_label", menuItem.label.c_str());
            reply.AddRect("item_frame", menuItem.frame);
            reply.AddInt32("item_flags", menuItem.flags);
        }
    }
    reply.AddString("focus", fFocus != nullptr && fFocus->Name() != nullptr ? fFocus->Name() : "");
    message->SendReply(&reply);
}

// ---- showing

// Sends the first Show, unless a Hide took it back, and before it the
// first shows still queued of the windows shown earlier: the server stacks
// the team's windows in the order they were shown. Those go from this
// thread before their own loopers got to them.
void YWindow::SendQueuedShow() const
{
    SendQueuedShows(this);
}

// The queued first shows up to `last`, oldest first (all of them with
// nullptr).
void YWindow::SendQueuedShows(const YWindow* last)
{
    QueuedShows& queued = Queued();
    // Held for the whole run, so shows from several threads reach the server in list order and no
    // window can leave the list while it is read.
    std::lock_guard<std::mutex> guard(queued.lock);
    auto end = queued.windows.end();
    if (last != nullptr) {
        // A window no longer in the list was sent or withdrawn by another thread just before;
        // there is nothing left to do for it.
        end = std::find(queued.windows.begin(), queued.windows.end(), last);
        if (end == queued.windows.end())
            return;
        ++end;
    }
    // A window still queued is neither quit nor gone: both take it out
    // under the lock first, unless they find it sent, so it is marked sent
    // only once nothing more of it is read.
    for (auto window = queued.windows.begin(); window != end; ++window) {
        const YWindow* shown = *window;
        // A window hidden before its turn is not shown, though it leaves the list like the others.
        if (shown->fShowLevel > 0 && shown->fServerWindow >= 0) {
            YMessage request(kDsSetWindow);
            request.AddBool("hidden", false);
            request.AddInt32("window", shown->fServerWindow);
            // Sent with Tell directly: SendToServer would see the show still queued and come back
            // for the lock this thread already holds.
            Tell(&request);
        }
        shown->fShowQueued = false;
    }
    queued.windows.erase(queued.windows.begin(), end);
}

// Takes the first show out of the queue if it was not sent yet.
bool YWindow::TakeBackQueuedShow()
{
    // Only this window's Show queues it: once seen sent it stays so.
    if (!fShowQueued.load())
        return false;
    QueuedShows& queued = Queued();
    std::lock_guard<std::mutex> guard(queued.lock);
    // Asked again under the lock, as another thread may have sent the show since the first look.
    // True means the server has not heard of it, so nothing has to be undone there.
    if (!fShowQueued.load())
        return false;
    fShowQueued = false;
    std::erase(queued.windows, this);
    return true;
}

// Shows and hides are counted, and the step from 0 to 1 is the one that matters to the server. The
// first show is queued for the window's own thread, so a Hide that follows soon can withdraw it;
// later ones are sent at once.
void YWindow::Show()
{
    bool first = Thread() < 0;
    if (++fShowLevel == 1) {
        bool queued = false;
        if (first && fServerWindow >= 0) {
            QueuedShows& shows = Queued();
            // Posting, marking and listing form one step under the lock, so nobody finds the
            // window half queued. If posting fails, the show is sent directly below.
            std::lock_guard<std::mutex> guard(shows.lock);
            queued = PostMessage(kShowQueuedMessage, this) == Y_OK;
            if (queued) {
                fShowQueued = true;
                shows.windows.push_back(this);
            }
        }
        if (!queued) {
            // Behind the windows shown before whose shows are still queued.
            SendQueuedShows(nullptr);
            YMessage request(kDsSetWindow);
            request.AddBool("hidden", false);
            SendToServer(&request, false);
        }
        // With no server to activate the window it tells itself that it is active, unless it is
        // meant to stay without focus.
        if (fServerWindow < 0 && !(fFlags & Y_AVOID_FOCUS)) {
            YMessage notice(Y_WINDOW_ACTIVATED);
            notice.AddBool("active", true);
            PostMessage(&notice, this);
        }
        // A window shown late (after the program's start) with no display
        // server ends the program as one shown at its start does.
        if (yeb_app != nullptr && yeb_app->fWatchesDisplay)
            EndWithoutDisplay();
    }
    // The looper starts last, when its first messages are already waiting for it.
    if (first)
        Run();
}

void YWindow::EndWithoutDisplay()
{
    if (fServerWindow < 0 && yeb_app != nullptr)
        yeb_app->EndWithoutDisplay();
}

void YWindow::Hide()
{
    // Just the step from 1 to 0 hides the window. If the first show was still queued, withdrawing
    // it is enough, and the server sees neither request.
    if (--fShowLevel == 0) {
        if (TakeBackQueuedShow())
            return;
        YMessage request(kDsSetWindow);
        request.AddBool("hidden", true);
        SendToServer(&request, false);
    }
}

void YWindow::Activate(bool active)
{
    // A hidden window cannot be activated, and the call is not remembered for its next show.
    if (IsHidden())
        return;
    if (fServerWindow < 0) {
        YMessage notice(Y_WINDOW_ACTIVATED);
        notice.AddBool("active", active);
        PostMessage(&notice, this);
        return;
    }
    // Behind every first show still queued: a window shown before this
    // call must not take the focus after it.
    SendQueuedShows(nullptr);
    YMessage request(kDsActivateWindow);
    request.AddBool("active", active);
    SendToServer(&request, false);
}

bool YWindow::IsFront() const
{
    if (fShowQueued.load())
        SendQueuedShow();
    YMessage request(kDsListWindows);
    YMessage reply;
    if (Ask(&request, &reply) != Y_OK)
        return fActive;
    // Relies on the server listing its windows front to back: the first one not hidden decides. A
    // list without a visible window gives false; without an answer the last known active state is
    // used.
    for (int32 i = 0;; i++) {
        int32 id = -1, hidden = 0;
        if (reply.FindInt32("id", i, &id) != Y_OK)
            return false;
        reply.FindInt32("hidden", i, &hidden);
        if (!hidden)
            return id == fServerWindow;
    }
}

// All queued shows go first, as the order is settled among windows the server already shows. A
// null window is sent as -1.
void YWindow::SendBehind(const YWindow* window)
{
    SendQueuedShows(nullptr);
    YMessage request(kDsSendBehind);
    request.AddInt32("behind", window != nullptr ? window->fServerWindow : -1);
    SendToServer(&request, false);
}

void YWindow::Minimize(bool minimize)
{
    // The flag forbids minimizing but not coming back.
    if (minimize && (fFlags & Y_NOT_MINIMIZABLE))
        return;
    fMinimized = minimize;
    YMessage request(kDsSetWindow);
    request.AddBool("minimized", minimize);
    SendToServer(&request, false);
}

// ---- geometry

YRect YWindow::Bounds() const
{
    return YRect(0, 0, fFrame.Width(), fFrame.Height());
}

// The common end of moves and resizes, whether asked for here or reported by the server.
// FrameMoved and FrameResized are called later through the posted notice, not before this returns.
void YWindow::HandleFrameChange(YRect frame, bool tellServer)
{
    bool moved = frame.LeftTop() != fFrame.LeftTop();
    // The change in size, which is what the children need: from width 99 to 149 gives dx 50. An
    // unchanged frame ends here, so no message circles between window and server.
    float dx = frame.Width() - fFrame.Width();
    float dy = frame.Height() - fFrame.Height();
    bool resized = dx != 0 || dy != 0;
    if (!moved && !resized)
        return;
    fFrame = frame;
    if (resized) {
        // The buffer comes first, because the views laid out next may ask for it. Everything is
        // then invalidated, since the new pixels are blank; older invalid parts are covered by
        // that.
        AllocateBuffer();
        for (YView* view : fTop)
            view->ParentResized(dx, dy);
        fHost->BumpGeneration();
        fHost->fInvalid.MakeEmpty();
        fHost->HostInvalidate(YRegion(Bounds()));
    }
    if (tellServer) {
        YMessage request(kDsSetWindow);
        request.AddRect("frame", fFrame);
        if (resized) {
            // A resize has made a new area, so its number and row length travel in the same
            // request as the frame.
            request.AddInt32("area", fArea);
            request.AddInt32("bpr", fAreaBytesPerRow);
        }
        SendToServer(&request, false);
    }
    YMessage notice(kFrameChanged);
    notice.AddBool("moved", moved);
    notice.AddBool("resized", resized);
    PostMessage(&notice, this);
}

void YWindow::MoveTo(YPoint where)
{
    HandleFrameChange(fFrame.OffsetToCopy(where.x, where.y), true);
}

void YWindow::MoveBy(float dx, float dy)
{
    MoveTo(YPoint(fFrame.left + dx, fFrame.top + dy));
}

void YWindow::ResizeTo(float width, float height)
{
    // The upper limit is raised to the lower one first, because std::clamp needs its bounds in
    // order.
    width = std::clamp(width, fMinWidth, std::max(fMinWidth, fMaxWidth));
    height = std::clamp(height, fMinHeight, std::max(fMinHeight, fMaxHeight));
    YRect frame(fFrame.left, fFrame.top, fFrame.left + width, fFrame.top + height);
    HandleFrameChange(frame, true);
}

void YWindow::ResizeBy(float dx, float dy)
{
    ResizeTo(fFrame.Width() + dx, fFrame.Height() + dy);
}

void YWindow::SetSizeLimits(float minWidth, float maxWidth, float minHeight, float maxHeight)
{
    // A maximum below its minimum is raised to it: limits of 200 and 100 become 200 and 200. A
    // window now outside its limits is resized at once.
    fMinWidth = std::max(0.0f, minWidth);
    fMaxWidth = std::max(fMinWidth, maxWidth);
    fMinHeight = std::max(0.0f, minHeight);
    fMaxHeight = std::max(fMinHeight, maxHeight);
    float width = std::clamp(fFrame.Width(), fMinWidth, fMaxWidth);
    float height = std::clamp(fFrame.Height(), fMinHeight, fMaxHeight);
    if (width != fFrame.Width() || height != fFrame.Height())
        ResizeTo(width, height);
}

void YWindow::GetSizeLimits(float* minWidth, float* maxWidth, float* minHeight, float* maxHeight) const
{
    if (minWidth != nullptr)
        *minWidth = fMinWidth;
    if (maxWidth != nullptr)
        *maxWidth = fMaxWidth;
    if (minHeight != nullptr)
        *minHeight = fMinHeight;
    if (maxHeight != nullptr)
        *maxHeight = fMaxHeight;
}

void YWindow::SetZoomLimits(float maxWidth, float maxHeight)
{
    fMaxZoomWidth = maxWidth;
    fMaxZoomHeight = maxHeight;
}

// Works as a switch: the first call fills the screen and notes the old frame, the next one returns
// to it. fZoomed is not cleared by a move or resize in between, so the noted frame is still the
// one restored.
void YWindow::Zoom()
{
    if (fFlags & Y_NOT_ZOOMABLE)
        return;
    if (fZoomed) {
        fZoomed = false;
        Zoom(fPreZoomFrame.LeftTop(), fPreZoomFrame.Width(), fPreZoomFrame.Height());
        return;
    }
    // Stands in for the screen when the server does not answer: 640 by 480 pixels.
    YRect screen(0, 0, 639, 479);
    YMessage request(kDsScreenInfo);
    YMessage reply;
    if (Ask(&request, &reply) == Y_OK)
        reply.FindRect("frame", &screen);
    fPreZoomFrame = fFrame;
    fZoomed = true;
    // The whole screen inside the decoration, within the zoom limits.
    float left = screen.left + kBorderWidth;
    float top = screen.top + kTabHeight + kBorderWidth;
    // With a screen from 0 to 639 and a border of 5, say, left is 5 and the width at most 639 - 5
    // - 5 = 629, less if a zoom or size limit is smaller.
    float width = std::min(screen.right - kBorderWidth - left, std::min(fMaxZoomWidth, fMaxWidth));
    float height = std::min(screen.bottom - kBorderWidth - top, std::min(fMaxZoomHeight, fMaxHeight));
    Zoom(YPoint(left, top), width, height);
}

void YWindow::Zoom(YPoint origin, float width, float height)
{
    MoveTo(origin);
    // The size still passes through the limits in ResizeTo. Moving and resizing each send their
    // own request and notice.
    ResizeTo(width, height);
}

YPoint YWindow::ConvertToScreen(YPoint point) const
{
    // The frame's corner is the window's (0, 0) on the screen: in a window at (100, 50) the point
    // (10, 10) lies at (110, 60). The other conversions add or subtract the same corner.
    return point + fFrame.LeftTop();
}

void YWindow::ConvertToScreen(YPoint* point) const
{
    *point = ConvertToScreen(*point);
}

YRect YWindow::ConvertToScreen(YRect rect) const
{
    return rect.OffsetByCopy(fFrame.left, fFrame.top);
}

void YWindow::ConvertToScreen(YRect* rect) const
{
    *rect = ConvertToScreen(*rect);
}

YPoint YWindow::ConvertFromScreen(YPoint point) const
{
    return point - fFrame.LeftTop();
}

void YWindow::ConvertFromScreen(YPoint* point) const
{
    *point = ConvertFromScreen(*point);
}

YRect YWindow::ConvertFromScreen(YRect rect) const
{
    return rect.OffsetByCopy(-fFrame.left, -fFrame.top);
}

void YWindow::ConvertFromScreen(YRect* rect) const
{
    *rect = ConvertFromScreen(*rect);
}

// ---- title, kind, workspaces

void YWindow::SetTitle(const char* title)
{
    // A std::string must not be built from null, so a missing title becomes an empty one. The
    // looper's name follows the title.
    fTitle = title != nullptr ? title : "";
    SetName(fTitle.c_str());
    YMessage request(kDsSetWindow);
    request.AddString("title", fTitle.c_str());
    SendToServer(&request, false);
}

status_t YWindow::SetType(window_type type)
{
    window_look look;
    window_feel feel;
    LookAndFeelOf(type, &look, &feel);
    SetLook(look);
    return SetFeel(feel);
}

// The type is not stored but worked out from look and feel. A pair that LookAndFeelOf would not
// produce, such as a titled look with a floating feel, is reported as untyped.
window_type YWindow::Type() const
{
    switch (fLook) {
        case Y_TITLED_WINDOW_LOOK:
            return fFeel == Y_NORMAL_WINDOW_FEEL ? Y_TITLED_WINDOW : Y_UNTYPED_WINDOW;
        case Y_MODAL_WINDOW_LOOK:
            return fFeel == Y_MODAL_APP_WINDOW_FEEL ? Y_MODAL_WINDOW : Y_UNTYPED_WINDOW;
        case Y_DOCUMENT_WINDOW_LOOK:
            return fFeel == Y_NORMAL_WINDOW_FEEL ? Y_DOCUMENT_WINDOW : Y_UNTYPED_WINDOW;
        case Y_BORDERED_WINDOW_LOOK:
            return fFeel == Y_NORMAL_WINDOW_FEEL ? Y_BORDERED_WINDOW : Y_UNTYPED_WINDOW;
        case Y_FLOATING_WINDOW_LOOK:
            return fFeel == Y_FLOATING_APP_WINDOW_FEEL ? Y_FLOATING_WINDOW : Y_UNTYPED_WINDOW;
        case Y_NO_BORDER_WINDOW_LOOK:
            break;
    }
    return Y_UNTYPED_WINDOW;
}

status_t YWindow::SetLook(window_look look)
{
    fLook = look;
    YMessage request(kDsSetWindow);
    request.AddInt32("look", look);
    SendToServer(&request, false);
    return Y_OK;
}

status_t YWindow::SetFeel(window_feel feel)
{
    // The check relies on the feels being numbered in one run between these two; on a bad value
    // nothing changes.
    if (feel < Y_NORMAL_WINDOW_FEEL || feel > Y_FLOATING_ALL_WINDOW_FEEL)
        return Y_BAD_VALUE;
    fFeel = feel;
    YMessage request(kDsSetWindow);
    request.AddInt32("feel", feel);
    SendToServer(&request, false);
    return Y_OK;
}

status_t YWindow::SetFlags(uint32 flags)
{
    fFlags = flags;
    YMessage request(kDsSetWindow);
    request.AddUInt32("flags", flags);
    SendToServer(&request, false);
    return Y_OK;
}

void YWindow::SetWorkspaces(uint32 workspaces)
{
    uint32 old = fWorkspaces;
    if (workspaces == old)
        return;
    fWorkspaces = workspaces;
    YMessage request(kDsSetWindow);
    request.AddUInt32("workspaces", workspaces);
    SendToServer(&request, false);
    // Without a server the window posts the change to itself, so WorkspacesChanged still runs,
    // from DispatchMessage as usual.
    if (fServerWindow < 0) {
        YMessage notice(Y_WORKSPACES_CHANGED);
        notice.AddUInt32("old", old);
        notice.AddUInt32("new", workspaces);
        PostMessage(&notice, this);
    }
}

// ---- default hooks

void YWindow::FrameMoved(YPoint) {}
// Called after the new buffer is in place and the views have been resized. Like the other hooks
// here it does nothing, so an override need not call it.
void YWindow::FrameResized(float, float) {}
void YWindow::WindowActivated(bool) {}
void YWindow::ScreenChanged(YRect, color_space) {}
void YWindow::WorkspacesChanged(uint32, uint32) {}
void YWindow::WorkspaceActivated(int32, bool) {}
void YWindow::MenusBeginning() {}
void YWindow::MenusEnded() {}
