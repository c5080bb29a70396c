#pragma once
// The display server: one looper that owns the screen, the windows of every
// team (their stacking, focus and workspaces), the cursor and the input
// state (key map, key states, modifiers, click counting, mouse settings).
// Windows draw into back buffers in shared areas that the server clones;
// it composes them with their decorations into the screen bitmap and hands
// the changed part to the backend. Input from the backend or the control
// tool goes to the looper of the window it concerns.
//
// Everything runs on the looper's thread; backends post their input to it.

#include "Backend.h"
#include "GraphicsDefs.h"
#include "KeyMapping.h"
#include "Menu.h"
#include "Rect.h"
#include "Region.h"
#include "ScreenSettings.h"
#include "YLooper.h"
#include "YMessage.h"
#include "YMessenger.h"

#include <atomic>
#include <deque>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class YBitmap;
class YMessageRunner;

namespace yeb::display {

struct ServerWindow {
    int32 id = -1;
    std::string title;
    YRect frame;   // content, screen coordinates
    int32 look = 1;
    int32 feel = 0;
    uint32 flags = 0;
    uint32 workspaces = 1;
    team_id team = -1;
    YMessenger target;
    area_id area = -1;   // our clone of the window's buffer
    uint8* bits = nullptr;
    int32 bytesPerRow = 0;
    int32 width = 0;    // of the buffer, in pixels
    int32 height = 0;
    bool hidden = true;
    bool minimized = false;
    // The cursor of the view under the pointer (68 bytes), empty for none.
    std::vector<uint8> viewCursor;
    // What the window's port could not take yet (its looper is busy), in
    // the order sent: each message with the messenger a reply goes to
    // (invalid: none), or a request answered once what came before it went.
    struct Pending {
        YMessage message;
        YMessenger replyTo;
        std::unique_ptr<YMessage> answerWhenSent;
    };
    std::deque<Pending> pending;
    bool refusing = false;   // pending is full: later messages are dropped
    // Our clones of the team's bitmap areas the window was drawn from,
    // the last used first.
    struct BitmapClone {
        area_id source = -1;
        area_id clone = -1;
        const uint8* bits = nullptr;
        size_t size = 0;
    };
    std::vector<BitmapClone> bitmaps;
    // The last bitmap drawing shown from the bitmap itself: on the screen at
    // once, in the buffer (and, on an 8-bit screen, in the composed screen)
    // only when something reads them there or the team asks (an update).
    // The team learns it was done (`done` released) then, or once a later
    // drawing covers all its pixels: until then the bitmap is still read.
    struct Unfilled {
        area_id clone = -1;   // one of `bitmaps`
        const uint8* bits = nullptr;
        int32 bytesPerRow = 0;
        color_space space = Y_RGB32;
        std::vector<std::pair<YRect, YPoint>> pieces;   // content rectangle, bitmap corner
        YRect bounds;                                   // of the pieces
        sem_id done = -1;
        bool composite = false;   // the composed screen left for later too
        int32 shownLeft = 0;      // where the content's corner was then
        int32 shownTop = 0;
    };
    Unfilled unfilled;
};

class DisplayServer : public YLooper, private InputSink {
public:
    struct Options {
        // The mode every workspace starts in for this session; without
        // one, each starts in the mode its screen settings keep (1024 x
        // 768, 32 bits a pixel, when none is kept).
        bool modeGiven = false;
        int32 width = 1024;
        int32 height = 768;
        color_space space = Y_RGB32;
        int32 workspaces = 4;
    };
    DisplayServer(const Options& options, std::unique_ptr<Backend> backend);
    ~DisplayServer() override;

    // Y_OK once the screen shows; the backend's failure otherwise.
    status_t InitCheck() const { return fComposite != nullptr ? Y_OK : fInitStatus; }

    void MessageReceived(YMessage* message) override;
    // Quits when the last reference to the screen goes (the host window is
    // closed, or a quit request).
    bool QuitRequested() override { return true; }

private:
    // InputSink: called from a backend's thread, which handles the input
    // itself when it can take the looper's lock at once, else posts it.
    bool LockForInput();
    void PostHostInput(YMessage* message);
    void TookHostInput(YMessage* message);
    void PointerMoved(YPoint where) override;
    void ButtonsChanged(YPoint where, uint32 buttons) override;
    void RawKey(uint32 key, bool down, const std::string& text, int32 deadKey, char hostChar) override;
    void WheelMoved(float dx, float dy) override;
    void HostClosed() override;

    void Reply(YMessage* request, status_t status, YMessage* fields = nullptr);
    ServerWindow* Find(int32 id) const;
    ServerWindow* FindFromRequest(YMessage* request);
    bool Shown(const ServerWindow* window) const;
    bool Visible(const ServerWindow* window) const;
    bool ActiveTeamFillsScreen() const;
    bool Decorated(const ServerWindow* window) const;
    bool Tabbed(const ServerWindow* window) const;
    // The window's shape is its frame with the border (BorderFrame) and
    // its tab; OuterFrame is the rectangle around both.
    YRect BorderFrame(const ServerWindow* window) const;
    YRect OuterFrame(const ServerWindow* window) const;
    YRect TabFrame(const ServerWindow* window) const;
    YRect CloseButton(const ServerWindow* window) const;
    YRect ZoomButton(const ServerWindow* window) const;
    uint32 ResizeEdges(const ServerWindow* window, YPoint where) const;
    ServerWindow* WindowAt(YPoint where) const;

    // Shows a screen of that size and space; `notify`: the windows of the
    // current workspace get Y_SCREEN_CHANGED.
    status_t SetScreen(int32 width, int32 height, color_space space, bool notify = true);
    void NotifyScreenChanged();
    void BringBackLostWindows();
    ScreenMode ShownMode() const;
    void SaveScreenSettings(status_t* status);
    // Composes `rect`, and shows it unless `present` is false.
    void Compose(YRect rect, bool present = true);
    void ComposeAll();
    void DrawDecoration(ServerWindow* window, YRect clip);
    // Windows whose content the server draws: the workspace grid.
    bool IsWorkspaceGrid(const ServerWindow* window) const;
    void DrawWorkspaceGrid(ServerWindow* window, YRect clip);
    std::vector<int32> WorkspaceGridState() const;
    void RefreshWorkspaceGrids();
    // Shows `rect`; `drawn`: the backend already shows it (only the screen
    // in its own space follows).
    void Present(YRect rect, bool drawn = false);
    // Moves a window on the screen by copying its pixels where the backend
    // can; false when it must be composed instead.
    bool CopyMovedWindow(ServerWindow* window, YRect before, YRect after);
    // Sends to the window without waiting; what its full port cannot take
    // now waits in the server, in order, and goes as the window reads.
    void Send(ServerWindow* window, YMessage* message, const YMessenger* replyTo = nullptr);
    // Sends what waits for each window, as far as its port takes it;
    // `timeout`: how long each window may be waited for.
    void SendPending(bigtime_t timeout = 0);
    void Activate(ServerWindow* window);
    void ActivateFront();
    // Posts the registrar that the team's window took the focus.
    void TellRegistrarActive(team_id team);
    void BringToFront(ServerWindow* window);
    bool Restack();
    ServerWindow* ModalBlocking(const ServerWindow* window) const;
    bool MapBuffer(ServerWindow* window, area_id source, int32 bytesPerRow);
    void RemoveWindow(ServerWindow* window);

    void HandleCreate(YMessage* request);
    void HandleSet(YMessage* request);
    void HandleUpdate(YMessage* request);
    // Composes `rect` (content coordinates) of a visible window where no
    // window in front covers it.
    void ComposeContent(ServerWindow* window, YRect rect);
    void HandleDrawBitmap(YMessage* request);
    bool DrawBitmap(ServerWindow* window, YMessage* request, sem_id done);
    bool ShowsDirectly(const ServerWindow* window, const YRect& rect) const;
    // Returns whether the composed screen was left for later.
    bool ShowBitmapRows(ServerWindow* window, YRect rect, color_space space, const uint8* source, int32 bytesPerRow,
        int32 sourceX);
    // The unfilled drawing into the buffer (only its part within `within`
    // when given: a later drawing takes the rest), then done.
    void FillFromBitmap(ServerWindow* window, const YRegion* within = nullptr);
    // The unfilled drawing done without filling (covered, or gone).
    void DropUnfilled(ServerWindow* window);
    // Fills what composing `rect` (screen coordinates) reads or keeps.
    void FillWhereComposed(const YRect& rect);
    const ServerWindow::BitmapClone* CloneBitmap(ServerWindow* window, area_id source);
    void DeleteBuffers(ServerWindow* window);
    void HandleScreenInfo(YMessage* request);
    void HandleSetScreen(YMessage* request);
    // Shows workspace `workspace` in its own mode.
    void ActivateWorkspace(int32 workspace);
    void HandleGetInput(YMessage* request);
    void HandleSetInput(YMessage* request);
    // The kept input settings of `fields` taken (each checked as a request's
    // is); true when it had any.
    bool SetInputSettings(const YMessage& fields, status_t* status);
    void AddInputSettings(YMessage* fields) const;
    void LoadInputSettings();
    void SaveInputSettings();
    void HandleListWindows(YMessage* request);
    void HandleScreenshot(YMessage* request);
    void MovePointer(YPoint where);
    void SetButtons(uint32 buttons);
    // `text`: what the key types instead of the key map's string; from a
    // host layout (`exact` false) a control character is left to the key
    // map, and so is a key the map in force types otherwise than the
    // built-in map. `deadKey`: the host's dead key it is (0: none).
    // `hostChar`: the key's unshifted ASCII character in the host layout
    // (0: none), which names the letter of shortcuts and Control keys.
    void KeyEvent(uint32 key, bool down, const std::string& text = std::string(), int32 deadKey = 0,
        bool exact = false, char hostChar = 0);
    void Wheel(float dx, float dy);
    void LoadKeyMap();
    // Tells the backend the locks of fModifiers.
    void LocksChanged();
    void AddMouseFields(YMessage* message, ServerWindow* window, uint32 buttons);
    // Shows the cursor in force, when it changed: the active window's view
    // cursor while the pointer is over that window, else the screen's.
    void UpdateCursor();
    const std::vector<uint8>& CursorInForce() const;
    ServerWindow* MenuGrab() const;
    void PruneDeadWindows();
    void LoadMenuInfo();
    void SaveMenuInfo();
    void HandleMenuInfo(YMessage* request);

    std::unique_ptr<Backend> fBackend;
    std::atomic<bool> fEnding{false};   // input from the backend is no longer taken
    std::atomic<int32> fHostInputQueued{0};   // host input posted and not yet handled
    std::unique_ptr<YBitmap> fComposite;   // 32-bit, what is composed
    std::unique_ptr<YBitmap> fScreen;      // in the screen's own space when not 32-bit
    color_space fSpace;
    status_t fInitStatus = Y_NO_INIT;
    // Each workspace's mode and desktop colour and the monitor picture: as
    // they are in this session, and as the screen settings keep them.
    ScreenSettings fSession;
    ScreenSettings fSaved;
    int32 fWorkspaceCount;
    int32 fWorkspace = 0;
    std::vector<ServerWindow*> fWindows;   // front first
    int32 fNextId = 1;
    ServerWindow* fActive = nullptr;

    // Input state.
    KeyMapData fKeyMap;
    YPoint fPointer;
    uint32 fButtons = 0;
    uint32 fModifiers = 0;
    // The dead key waiting for the next key (1 acute to 5 tilde; 0 none).
    int32 fPendingDeadKey = 0;
    uint8 fKeyStates[16] = {};
    ServerWindow* fMouseWindow = nullptr;   // under the pointer, last time
    ServerWindow* fCapture = nullptr;       // holds the pointer while buttons are down
    bool fMovingWindow = false;
    YPoint fMoveOffset;
    int32 fPressedButton = 0;   // a tab button held down (kCloseButton, kZoomButton)
    uint32 fResizing = 0;       // the edges being dragged (kResizeRight, kResizeBottom)
    YPoint fResizeStart;        // pointer and size when the drag began
    float fResizeWidth = 0;
    float fResizeHeight = 0;
    bigtime_t fLastClick = 0;
    uint32 fLastClickButtons = 0;
    YPoint fLastClickWhere;
    ServerWindow* fLastClickWindow = nullptr;
    int32 fClicks = 0;
    bigtime_t fClickSpeed = 500000;
    int32 fMouseSpeed = 65536;
    int32 fMouseAccel = 65536;
    int32 fMouseType = 3;
    uint32 fMouseMap[3] = {Y_PRIMARY_MOUSE_BUTTON, Y_SECONDARY_MOUSE_BUTTON, Y_TERTIARY_MOUSE_BUTTON};
    int32 fRepeatRate = 10;
    bigtime_t fRepeatDelay = 250000;
    bool fFocusFollowsMouse = false;
    // The scroll bar settings record (12 bytes, host order) every bar of
    // the system draws by: proportional, double arrows, knob style 1,
    // minimum knob size 15 until set.
    uint8 fScrollBarInfo[12] = {1, 1, 0, 0, 1, 0, 0, 0, 15, 0, 0, 0};
    bigtime_t fLastInput = 0;
    std::unique_ptr<YMessage> fDrag;   // a message being dragged
    YPoint fDragOffset;                // of the pointer in the dragged rectangle
    // The dragged image (B, G, R, A pixels) drawn half see-through where the
    // pointer holds it; empty for a rectangle.
    std::vector<uint32> fDragImage;
    int32 fDragImageWidth = 0;
    bool fDragImageAlpha = false;
    YRect fDragImageRect;
    void EndDragImage();
    std::vector<uint8> fCursor;
    int32 fCursorHidden = 0;
    bool fCursorObscured = false;
    std::vector<uint8> fShownCursor;   // what the backend was last given
    bool fShownCursorVisible = false;
    menu_info fMenuInfo;
    std::vector<int32> fGridState;   // what the workspace grids show
    bool fRefreshingGrids = false;
    // Ticks while messages wait for a busy window.
    std::unique_ptr<YMessageRunner> fPendingTicker;
    // Ticks while there are windows, for those of teams that ended.
    std::unique_ptr<YMessageRunner> fPruneTicker;
};

}   // namespace yeb::display
