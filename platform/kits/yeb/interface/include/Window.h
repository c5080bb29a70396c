#pragma once
// YWindow: a window on the screen, with a looper thread of its own that
// takes the display server's input and notices and runs the hooks of the
// window and its views. The window's views draw into its back buffer (a
// 32-bit bitmap of the window's size); after each update, and on Flush or
// Sync, the changed pixels are copied into the shared-memory area the
// display server composes the screen from. A bitmap in an area that a view
// draws with DrawBitmapAsync is copied into that area by the server itself,
// from the bitmap's pixels; Sync waits until it has been.
//
// The window deletes its views. Quit() (with the window locked) hides it,
// ends its thread and deletes it. Without a display server a window still
// works (it draws into its buffer and runs its hooks); only the screen
// does not show it.

#include "DrawingContext.h"
#include "GraphicsDefs.h"
#include "InterfaceDefs.h"
#include "Point.h"
#include "Rect.h"
#include "Region.h"
#include "YLooper.h"
#include "YMessenger.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class YBitmap;
class YButton;
class YMessage;
class YMenuBar;
class YMessageRunner;
class YView;
class YCursor;

namespace yeb::display {
class ViewHost;
class WindowHost;
}

class YWindow : public YLooper {
public:
    YWindow(YRect frame, const char* title, window_type type, uint32 flags,
        uint32 workspaces = Y_CURRENT_WORKSPACE);
    YWindow(YRect frame, const char* title, window_look look, window_feel feel, uint32 flags,
        uint32 workspaces = Y_CURRENT_WORKSPACE);
    explicit YWindow(YMessage* archive);
    ~YWindow() override;

    status_t Archive(YMessage* into, bool deep = true) const override;
    static YArchivable* Instantiate(YMessage* from);

    // Hooks.
    virtual void FrameMoved(YPoint newPosition);
    virtual void FrameResized(float newWidth, float newHeight);
    virtual void WindowActivated(bool active);
    virtual void ScreenChanged(YRect screenFrame, color_space space);
    virtual void WorkspacesChanged(uint32 oldWorkspaces, uint32 newWorkspaces);
    virtual void WorkspaceActivated(int32 workspace, bool active);
    virtual void MenusBeginning();
    virtual void MenusEnded();
    virtual void Minimize(bool minimize);
    virtual void Zoom(YPoint origin, float width, float height);
    bool QuitRequested() override;
    void Quit() override;
    void MessageReceived(YMessage* message) override;
    void DispatchMessage(YMessage* message, YHandler* handler) override;
    thread_id Run() override;

    // Views.
    void AddChild(YView* child, YView* before = nullptr);
    bool RemoveChild(YView* child);
    int32 CountChildren() const;
    YView* ChildAt(int32 index) const;
    YView* FindView(const char* name) const;
    YView* FindView(YPoint point) const;
    YView* CurrentFocus() const { return fFocus; }
    YView* LastMouseMovedView() const { return fMouseView; }

    // Showing.
    void Show();
    void Hide();
    bool IsHidden() const { return fShowLevel <= 0; }
    bool IsMinimized() const { return fMinimized; }
    void Activate(bool active = true);
    bool IsActive() const { return fActive; }
    bool IsFront() const;
    void SendBehind(const YWindow* window);

    // Geometry (screen coordinates of the content area).
    YRect Frame() const { return fFrame; }
    YRect Bounds() const;
    void MoveTo(YPoint where);
    void MoveTo(float x, float y) { MoveTo(YPoint(x, y)); }
    void MoveBy(float dx, float dy);
    void ResizeTo(float width, float height);
    void ResizeBy(float dx, float dy);
    void SetSizeLimits(float minWidth, float maxWidth, float minHeight, float maxHeight);
    void GetSizeLimits(float* minWidth, float* maxWidth, float* minHeight, float* maxHeight) const;
    void SetZoomLimits(float maxWidth, float maxHeight);
    void Zoom();
    void ConvertToScreen(YPoint* point) const;
    YPoint ConvertToScreen(YPoint point) const;
    void ConvertToScreen(YRect* rect) const;
    YRect ConvertToScreen(YRect rect) const;
    void ConvertFromScreen(YPoint* point) const;
    YPoint ConvertFromScreen(YPoint point) const;
    void ConvertFromScreen(YRect* rect) const;
    YRect ConvertFromScreen(YRect rect) const;

    // Title, kind and placement.
    void SetTitle(const char* title);
    const char* Title() const { return fTitle.c_str(); }
    status_t SetType(window_type type);
    window_type Type() const;
    status_t SetLook(window_look look);
    window_look Look() const { return fLook; }
    status_t SetFeel(window_feel feel);
    window_feel Feel() const { return fFeel; }
    status_t SetFlags(uint32 flags);
    uint32 Flags() const { return fFlags; }
    uint32 Workspaces() const { return fWorkspaces; }
    void SetWorkspaces(uint32 workspaces);

    // Pulse.
    void SetPulseRate(bigtime_t rate);
    bigtime_t PulseRate() const { return fPulseRate; }

    // The button that Enter invokes (drawn with the default mark); nullptr
    // for none.
    void SetDefaultButton(YButton* button);
    YButton* DefaultButton() const { return fDefaultButton; }

    // Shortcuts: Command plus `key` (and `modifiers`) posts the message to
    // the target (the window when none). Without a shortcut of their own,
    // Command-X, C, V, A and Z send Y_CUT, Y_COPY, Y_PASTE, Y_SELECT_ALL and
    // Y_UNDO to the focus view, and Command-Q asks the application to quit.
    void AddShortcut(uint32 key, uint32 modifiers, YMessage* message);
    void AddShortcut(uint32 key, uint32 modifiers, YMessage* message, YHandler* target);
    void RemoveShortcut(uint32 key, uint32 modifiers);
    bool HasShortcut(uint32 key, uint32 modifiers) const;

    // The menu bar whose items' shortcuts the window's Command keys reach
    // (the first bar added, unless set otherwise).
    void SetKeyMenuBar(YMenuBar* bar) { fKeyMenuBar = bar; }
    YMenuBar* KeyMenuBar() const { return fKeyMenuBar; }

    // Updates.
    void UpdateIfNeeded();
    // Tab moves the focus to the next navigable view (Shift: the previous);
    // with Control it jumps to the next group (a Y_NAVIGABLE_JUMP view). A
    // focused text view that edits text of its own keeps plain Tab (and
    // Enter); Option-Tab moves on from it. Public so that such a view can
    // hand a Tab it does not type on.
    bool HandleNavigation(const char* bytes, uint32 modifiers);
    void DisableUpdates();
    void EnableUpdates();
    bool NeedsUpdate() const;
    void Flush() const;
    void Sync() const;
    // Waits (with the window locked) until the display server has done
    // every drawing of `bitmap` that DrawBitmapAsync handed it from this
    // window, and no longer: after it the bitmap's pixels may change while
    // the server still draws others. Sync waits for all of them.
    void SyncBitmap(const YBitmap* bitmap);
    // How many drawings DrawBitmapAsync has handed the server from this
    // window so far (with the window locked); and, from any thread without
    // the window's lock and without waiting, whether the server has done
    // the first `count` of them (it does them in order). One being waited
    // for at that moment may count as not done yet.
    int64 BitmapDrawingsAsked() const { return fServerDrawsAsked; }
    bool BitmapDrawingsDone(int64 count) const;

    // The back buffer the views draw into (for tests and screenshots).
    const YBitmap* BackBuffer() const;
    // The display server's id of the window, or -1 without a server.
    int32 ServerWindow() const { return fServerWindow; }

protected:
    // What a handler drew outside an update reaches the screen as soon as
    // its message is done, not at the next update.
    void MessageDispatched() override;
    YHandler* MessageTarget(YMessage* message, YHandler* handler) override;
    // Ends an application, saying why, when this shown window has no
    // display server to show it on: no one could ever answer it.
    void EndWithoutDisplay();

private:
    friend class YView;
    friend class YMenuBar;   // sets fTrackingBar
    friend class yeb::display::WindowHost;

    void Init(YRect frame, const char* title, window_look look, window_feel feel, uint32 flags,
        uint32 workspaces);
    void Connect();
    void SendToServer(YMessage* message, bool sync) const;
    void SendQueuedShow() const;
    static void SendQueuedShows(const YWindow* last);
    bool TakeBackQueuedShow();
    void AllocateBuffer();
    void PushToServer(bool sync);
    bool DrawBitmapByServer(const YBitmap* bitmap, const std::vector<YDrawingContext::BitmapBlit>& blits);
    // Waits for the oldest `count` drawings asked of the server (all of them by default).
    void WaitForServerDrawing(size_t count = SIZE_MAX);
    void TakeServerPixels(const YRect& within);
    void DoUpdate();
    void DrawTree(YView* view, const YRegion& update);
    void HandleMouse(YMessage* message);
    void HandleKey(YMessage* message);
    bool HandleShortcut(YMessage* message);
    bool HandleStandardShortcut(uint32 key, uint32 modifiers);
    void CollectNavigable(YView* view, std::vector<YView*>* out, uint32 flag) const;
    void HandleFrameChange(YRect frame, bool tellServer);
    void HandleListViews(YMessage* message);
    YView* ViewAt(YView* view, YPoint hostPoint) const;
    YView* SiblingOf(const YView* view, int32 step) const;
    void ViewFlagsChanged();
    void ViewCursorChanged(YView* view, bool sync);
    void UpdateViewCursor(bool sync);
    void StartDrag(YMessage* message, YRect screenRect, YHandler* replyTo, const YBitmap* image = nullptr);
    void SetFocusView(YView* view, bool focus);
    void ViewRemoved(YView* view);
    void PostUpdate();
    void UpdatePulse();

    std::string fTitle;
    YRect fFrame;
    window_look fLook;
    window_feel fFeel;
    uint32 fFlags;
    uint32 fWorkspaces;
    std::atomic<int32> fShowLevel = 0;
    // The first Show reaches the server once the looper runs: a Hide that
    // comes before takes it back, and the server never shows (or
    // activates) a window nobody could see. Any other request to the
    // server sends it first, so the server sees them in order; so does
    // the show of a window shown later, which the server puts in front.
    mutable std::atomic<bool> fShowQueued = false;
    bool fMinimized = false;
    bool fActive = false;
    bool fQuitting = false;
    float fMinWidth = 0;
    float fMaxWidth = 32768;
    float fMinHeight = 0;
    float fMaxHeight = 32768;
    float fMaxZoomWidth = 32768;
    float fMaxZoomHeight = 32768;
    YRect fPreZoomFrame;
    bool fZoomed = false;
    bigtime_t fPulseRate = 500000;
    YMessageRunner* fPulseRunner = nullptr;
    std::vector<YView*> fTop;   // top-level views
    YView* fFocus = nullptr;
    // The bar whose menus are open, which takes the window's pointer and
    // key events while none of its menus is (a title without one).
    YMenuBar* fTrackingBar = nullptr;
    YButton* fDefaultButton = nullptr;
    YView* fMouseView = nullptr;
    YView* fTrackView = nullptr;   // the view that got the last MouseDown
    std::vector<YView*>* fPulsing = nullptr;   // the views of the pulse being dispatched
    bool fInMouseDown = false;
    int32 fUpdatesDisabled = 0;
    bool fUpdatePending = false;
    std::unique_ptr<yeb::display::WindowHost> fHost;
    std::unique_ptr<YBitmap> fBuffer;
    // The shared copy of the back buffer the server reads.
    int32 fArea = -1;
    void* fAreaBits = nullptr;
    int32 fAreaBytesPerRow = 0;
    int32 fAreaWidth = 0;
    int32 fAreaHeight = 0;
    int32 fServerWindow = -1;
    YMessenger fServer;
    YRegion fDirty;   // drawn but not yet pushed
    // What the server drew into the shared area that the back buffer does
    // not have yet, the semaphore it releases once per bitmap it drew, and
    // the bitmaps (their areas) asked of it not yet waited for, oldest first.
    YRegion fServerDrawn;
    std::atomic<sem_id> fServerDrew {-1};
    std::deque<area_id> fServerDraws;
    int64 fServerDrawsAsked = 0;
    std::atomic<int64> fServerDrawsDone {0};   // those acquired from fServerDrew
    struct Shortcut {
        YMessage* message;
        YHandler* target;
    };
    std::map<std::pair<uint32, uint32>, Shortcut> fShortcuts;
    const YCursor* fCursor = nullptr;
    std::vector<uint8> fViewCursor;   // the view cursor the server was last given
    YMenuBar* fKeyMenuBar = nullptr;
};
