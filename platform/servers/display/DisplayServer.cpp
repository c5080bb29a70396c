#include "DisplayServer.h"

#include <ground/Idle.h>

#include "Bitmap.h"
#include "DisplayProtocol.h"
#include "Cursor.h"
#include "DrawingContext.h"
#include "Font.h"
#include "InterfaceDefs.h"
#include "PixelFormats.h"
#include "RegistrarDefs.h"
#include "RegistrarLink.h"
#include "Screen.h"
#include "WorkspaceGrid.h"
#include "YMessage.h"
#include "YMessageRunner.h"

#include <ground/FindDirectory.h>
#include <ground/Kernel.h>

#include <algorithm>
#include <array>
#include <utility>
#include <vector>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>
#include <cctype>
#include <cmath>
#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace yeb::display {

namespace {

const rgb_color kActiveTab = {255, 203, 0, 255};
const rgb_color kInactiveTab = {232, 232, 232, 255};
const rgb_color kBorder = {96, 96, 96, 255};
const rgb_color kTitleText = {0, 0, 0, 255};
const rgb_color kButtonFace = {250, 250, 250, 255};

// The tab's buttons: squares of kButtonSize pixels, kButtonInset from the
// tab's top and from its left (close) or right (zoom) end.
const float kButtonSize = 10;
const float kButtonInset = 4;
const float kButtonRoom = kButtonSize + kButtonInset;
enum : int32 { kCloseButton = 1, kZoomButton = 2 };

// The part of the border that resizes: the right and bottom edges, and both
// at once within kCornerLength pixels of the bottom-right corner.
enum : uint32 { kResizeRight = 1, kResizeBottom = 2 };
const float kCornerLength = 8;

// Feels. Modal and floating windows of the application (and of its subset:
// the subsets are the application's windows) stay in front of that
// application's windows; those of all windows, in front of every window.
bool IsModal(int32 feel)
{
    return feel == Y_MODAL_APP_WINDOW_FEEL || feel == Y_MODAL_SUBSET_WINDOW_FEEL
        || feel == Y_MODAL_ALL_WINDOW_FEEL;
}

bool IsFloating(int32 feel)
{
    return feel == Y_FLOATING_APP_WINDOW_FEEL || feel == Y_FLOATING_SUBSET_WINDOW_FEEL
        || feel == Y_FLOATING_ALL_WINDOW_FEEL;
}

bool OverAll(int32 feel)
{
    return feel == Y_MODAL_ALL_WINDOW_FEEL || feel == Y_FLOATING_ALL_WINDOW_FEEL || feel == kMenuWindowFeel;
}

// Floating windows of an application show only while it is active.
bool FloatsOverTeam(int32 feel)
{
    return feel == Y_FLOATING_APP_WINDOW_FEEL || feel == Y_FLOATING_SUBSET_WINDOW_FEEL;
}

}   // namespace

DisplayServer::DisplayServer(const Options& options, std::unique_ptr<Backend> backend)
    : YLooper(kDisplayPortName, Y_DISPLAY_PRIORITY, 500),
      fBackend(std::move(backend)),
      fSpace(options.space),
      fWorkspaceCount(std::clamp<int32>(options.workspaces, 1, kMaxWorkspaces))
{
    LoadKeyMap();
    LoadMenuInfo();
    LoadInputSettings();
    fBackend->SetSink(this);
    fBackend->SetKeyRepeat(fRepeatDelay, fRepeatRate);
    read_screen_settings(screen_settings_path(false), &fSaved);
    fSession = fSaved;
    if (options.modeGiven) {
        for (ScreenMode& mode : fSession.modes) {
            mode.width = options.width;
            mode.height = options.height;
            mode.space = options.space;
        }
    }
    // The first workspace's mode; a backend that cannot show it (a card
    // without that mode) starts in the first it can of the usual ones.
    const ScreenMode& first = fSession.modes[0];
    fInitStatus = SetScreen(first.width, first.height, first.space, false);
    const ScreenMode kFallbacks[] = {{1024, 768, Y_RGB32}, {640, 480, Y_RGB32}, {640, 480, Y_CMAP8}};
    for (const ScreenMode& fallback : kFallbacks) {
        if (fComposite != nullptr || options.modeGiven)
            break;
        if (SetScreen(fallback.width, fallback.height, fallback.space, false) == Y_OK)
            fSession.modes[0] = fallback, fSession.modes[0].refresh = first.refresh;
    }
    fCursor.assign(Y_HAND_CURSOR, Y_HAND_CURSOR + 68);
    UpdateCursor();
    fLastInput = system_time();
    note_user_input();
}

DisplayServer::~DisplayServer()
{
    // The backend's thread ends before the windows go; its input is no
    // longer taken.
    fEnding = true;
    fBackend.reset();
    for (ServerWindow* window : fWindows) {
        DeleteBuffers(window);
        delete window;
    }
}

// ---- backend input: on the backend's thread

// Input is handled on the backend's thread when the looper is free and
// nothing the host sent before still waits in its queue, so a key or click
// reaches its window without a wait for the looper's thread to wake. Else
// it is posted behind the rest, in order; the backend's thread never waits
// for the looper (it reads the host's key map as the events come).
bool DisplayServer::LockForInput()
{
    if (fEnding.load() || fHostInputQueued.load() > 0 || LockWithTimeout(0) != Y_OK)
        return false;
    if (fHostInputQueued.load() == 0 && !fEnding.load())
        return true;
    Unlock();
    return false;
}

void DisplayServer::PostHostInput(YMessage* message)
{
    if (fEnding.load())
        return;
    message->AddBool("yeb:host", true);
    fHostInputQueued++;
    if (PostMessage(message) != Y_OK)
        fHostInputQueued--;
}

// A posted host event is being handled (with the lock held).
void DisplayServer::TookHostInput(YMessage* message)
{
    bool host = false;
    if (!message->IsSourceRemote() && message->FindBool("yeb:host", &host) == Y_OK && host)
        fHostInputQueued--;
}

void DisplayServer::PointerMoved(YPoint where)
{
    if (LockForInput()) {
        MovePointer(where);
        Unlock();
        return;
    }
    YMessage message(kDsInjectMouse);
    message.AddPoint("where", where);
    PostHostInput(&message);
}

void DisplayServer::ButtonsChanged(YPoint where, uint32 buttons)
{
    if (LockForInput()) {
        MovePointer(where);
        SetButtons(buttons & 7);
        Unlock();
        return;
    }
    YMessage message(kDsInjectMouse);
    message.AddPoint("where", where);
    message.AddInt32("buttons", static_cast<int32>(buttons));
    PostHostInput(&message);
}

void DisplayServer::RawKey(uint32 key, bool down, const std::string& text, int32 deadKey, char hostChar)
{
    if (deadKey >= 0 && deadKey <= 5 && LockForInput()) {
        KeyEvent(key, down, text, deadKey, false, hostChar);
        Unlock();
        return;
    }
    YMessage message(kDsInjectKey);
    message.AddInt32("key", static_cast<int32>(key));
    message.AddBool("down", down);
    if (!text.empty())
        message.AddString("yeb:text", text.c_str());
    if (deadKey != 0)
        message.AddInt32("yeb:dead_key", deadKey);
    if (hostChar != 0)
        message.AddInt32("yeb:host_char", static_cast<uint8>(hostChar));
    PostHostInput(&message);
}

void DisplayServer::WheelMoved(float dx, float dy)
{
    if (std::isfinite(dx) && std::isfinite(dy) && LockForInput()) {
        Wheel(dx, dy);
        Unlock();
        return;
    }
    YMessage message(kDsInjectWheel);
    message.AddFloat("dx", dx);
    message.AddFloat("dy", dy);
    PostHostInput(&message);
}

void DisplayServer::HostClosed()
{
    PostMessage(kDsQuitServer);
}

// ---- helpers

void DisplayServer::Reply(YMessage* request, status_t status, YMessage* fields)
{
    if (!request->IsSourceWaiting())
        return;
    YMessage reply(kDsReply);
    if (fields != nullptr)
        reply = *fields;
    reply.what = kDsReply;
    reply.RemoveName("status");
    reply.AddInt32("status", status);
    request->SendReply(&reply);
}

ServerWindow* DisplayServer::Find(int32 id) const
{
    for (ServerWindow* window : fWindows) {
        if (window->id == id)
            return window;
    }
    return nullptr;
}

// The window a request names; it must belong to the team that sent it.
ServerWindow* DisplayServer::FindFromRequest(YMessage* request)
{
    int32 id = -1;
    if (request->FindInt32("window", &id) != Y_OK)
        return nullptr;
    ServerWindow* window = Find(id);
    if (window == nullptr)
        return nullptr;
    YMessenger sender = request->ReturnAddress();
    if (sender.Team() >= 0 && sender.Team() != window->team)
        return nullptr;
    return window;
}

// Shown, not minimised and on the current workspace.
bool DisplayServer::Shown(const ServerWindow* window) const
{
    return !window->hidden && !window->minimized && (window->workspaces & (1u << fWorkspace)) != 0;
}

// On screen: shown, and for a floating window of an application, while a
// window of that application is active.
bool DisplayServer::Visible(const ServerWindow* window) const
{
    if (!Shown(window))
        return false;
    if (FloatsOverTeam(window->feel))
        return fActive != nullptr && fActive->team == window->team;
    // A floating window of all windows (the task bar) gives way to another
    // application that fills the screen while it is active: a game in full
    // screen (also with its settings window in front), a window zoomed to
    // the whole screen.
    if (window->feel == Y_FLOATING_ALL_WINDOW_FEEL && fActive != nullptr && fActive->team != window->team
        && ActiveTeamFillsScreen())
        return false;
    return true;
}

// Whether a plain window of the active application, shown, covers the
// screen with its decoration.
bool DisplayServer::ActiveTeamFillsScreen() const
{
    if (fActive == nullptr || fComposite == nullptr)
        return false;
    YRect screen = fComposite->Bounds();
    for (const ServerWindow* window : fWindows) {
        if (window->team == fActive->team && Shown(window) && !OverAll(window->feel) && !IsFloating(window->feel)
            && !IsModal(window->feel) && OuterFrame(window).Contains(screen))
            return true;
    }
    return false;
}

bool DisplayServer::Decorated(const ServerWindow* window) const
{
    return window->look != Y_NO_BORDER_WINDOW_LOOK;
}

bool DisplayServer::Tabbed(const ServerWindow* window) const
{
    return window->look == Y_TITLED_WINDOW_LOOK || window->look == Y_DOCUMENT_WINDOW_LOOK
        || window->look == Y_FLOATING_WINDOW_LOOK;
}

YRect DisplayServer::TabFrame(const ServerWindow* window) const
{
    if (!Tabbed(window))
        return YRect();
    float textWidth = yeb_bold_font->StringWidth(window->title.c_str());
    float buttons = (window->flags & Y_NOT_CLOSABLE ? 0 : kButtonRoom)
        + (window->flags & Y_NOT_ZOOMABLE ? 0 : kButtonRoom);
    float width = std::min(window->frame.Width() + 2 * kBorderWidth, std::ceil(textWidth) + 24 + buttons);
    float left = window->frame.left - kBorderWidth;
    float bottom = window->frame.top - kBorderWidth - 1;
    return YRect(left, bottom - kTabHeight + 1, left + width, bottom);
}

YRect DisplayServer::CloseButton(const ServerWindow* window) const
{
    if (!Tabbed(window) || (window->flags & Y_NOT_CLOSABLE))
        return YRect();
    YRect tab = TabFrame(window);
    float left = tab.left + kButtonInset;
    return YRect(left, tab.top + kButtonInset, left + kButtonSize - 1, tab.top + kButtonInset + kButtonSize - 1);
}

YRect DisplayServer::ZoomButton(const ServerWindow* window) const
{
    if (!Tabbed(window) || (window->flags & Y_NOT_ZOOMABLE))
        return YRect();
    YRect tab = TabFrame(window);
    float right = tab.right - kButtonInset;
    YRect button(right - kButtonSize + 1, tab.top + kButtonInset, right, tab.top + kButtonInset + kButtonSize - 1);
    // A tab too narrow for both buttons shows the close button only.
    return button.left > CloseButton(window).right ? button : YRect();
}

// Which edges a press on the border at `where` drags, within the flags.
uint32 DisplayServer::ResizeEdges(const ServerWindow* window, YPoint where) const
{
    if (!Decorated(window) || (window->flags & Y_NOT_RESIZABLE))
        return 0;
    const YRect& frame = window->frame;
    uint32 edges = 0;
    if (where.x > frame.right)
        edges |= kResizeRight | (where.y >= frame.bottom - kCornerLength + 1 ? uint32(kResizeBottom) : 0u);
    if (where.y > frame.bottom)
        edges |= kResizeBottom | (where.x >= frame.right - kCornerLength + 1 ? uint32(kResizeRight) : 0u);
    if (window->flags & Y_NOT_H_RESIZABLE)
        edges &= ~uint32(kResizeRight);
    if (window->flags & Y_NOT_V_RESIZABLE)
        edges &= ~uint32(kResizeBottom);
    return edges;
}

YRect DisplayServer::BorderFrame(const ServerWindow* window) const
{
    YRect border = window->frame;
    if (Decorated(window))
        border.InsetBy(-kBorderWidth, -kBorderWidth);
    return border;
}

YRect DisplayServer::OuterFrame(const ServerWindow* window) const
{
    YRect outer = BorderFrame(window);
    if (Tabbed(window))
        outer = outer | TabFrame(window);
    return outer;
}

ServerWindow* DisplayServer::WindowAt(YPoint where) const
{
    for (ServerWindow* window : fWindows) {
        if (!Visible(window))
            continue;
        if (BorderFrame(window).Contains(where) || (Tabbed(window) && TabFrame(window).Contains(where)))
            return window;
    }
    return nullptr;
}

namespace {

// Has the server send what waits for busy windows.
constexpr uint32 kSendPending = 'dsSP';
constexpr bigtime_t kPendingInterval = 2000;
// A window that takes nothing for this many messages is stuck for good:
// later ones are dropped rather than held without end.
constexpr size_t kMaxPending = 20000;
// Has the server look for windows whose team ended without deleting them
// (killed, crashed): nothing else tells it, and each such window would keep
// showing and hold its buffer's area.
constexpr uint32 kPruneDead = 'dsPD';
constexpr bigtime_t kPruneInterval = 500000;

status_t SendNow(const YMessenger& target, YMessage* message, const YMessenger& replyTo, bigtime_t timeout)
{
    return replyTo.IsValid() ? target.SendMessage(message, replyTo, timeout)
                             : target.SendMessage(message, static_cast<YHandler*>(nullptr), timeout);
}

bool PortIsFull(status_t status)
{
    return status == Y_WOULD_BLOCK || status == Y_TIMED_OUT || status == Y_INTERRUPTED;
}

bool PlainMove(const YMessage& message)
{
    return message.what == Y_MOUSE_MOVED && !message.HasData("_exited");
}

}   // namespace

void DisplayServer::Send(ServerWindow* window, YMessage* message, const YMessenger* replyTo)
{
    if (window == nullptr || !window->target.IsValid())
        return;
    YMessenger none;
    const YMessenger& reply = replyTo != nullptr ? *replyTo : none;
    // The server never waits for a window: a looper that is busy (or a
    // port whose lock a thread the host put aside holds) would hold every
    // other window's input too. What its port cannot take waits here, and
    // later messages queue behind it, so the window sees all in order.
    if (window->pending.empty()) {
        status_t status = SendNow(window->target, message, reply, 0);
        if (!PortIsFull(status))
            return;
    }
    auto& pending = window->pending;
    // Of pointer moves that wait, only the latest place counts.
    uint32 buttons = 0, lastButtons = 1;
    if (!pending.empty() && pending.back().answerWhenSent == nullptr && PlainMove(*message)
        && PlainMove(pending.back().message)
        && message->FindInt32("buttons", reinterpret_cast<int32*>(&buttons)) == Y_OK
        && pending.back().message.FindInt32("buttons", reinterpret_cast<int32*>(&lastButtons)) == Y_OK
        && buttons == lastButtons) {
        pending.back().message = *message;
        pending.back().replyTo = reply;
    } else if (pending.size() < kMaxPending) {
        pending.push_back({*message, reply, nullptr});
    } else if (!window->refusing) {
        window->refusing = true;
        fprintf(stderr, "display server: window \"%s\" takes no messages; dropping its events\n",
            window->title.c_str());
    }
    if (fPendingTicker == nullptr) {
        YMessage tick(kSendPending);
        fPendingTicker = std::make_unique<YMessageRunner>(YMessenger(this), &tick, kPendingInterval);
    }
}

void DisplayServer::SendPending(bigtime_t timeout)
{
    bool waiting = false;
    for (ServerWindow* window : fWindows) {
        auto& pending = window->pending;
        while (!pending.empty()) {
            ServerWindow::Pending& front = pending.front();
            if (front.answerWhenSent != nullptr) {
                Reply(front.answerWhenSent.get(), Y_OK);
            } else {
                status_t status = SendNow(window->target, &front.message, front.replyTo, timeout);
                if (PortIsFull(status))
                    break;
            }
            // Sent, or the window's port is gone with its team.
            pending.pop_front();
        }
        if (pending.size() < kMaxPending)
            window->refusing = false;
        waiting = waiting || !pending.empty();
    }
    if (!waiting)
        fPendingTicker.reset();
}

// ---- screen

status_t DisplayServer::SetScreen(int32 width, int32 height, color_space space, bool notify)
{
    if (!valid_screen_mode(width, height, space))
        return Y_BAD_VALUE;
    YRect bounds(0, 0, width - 1, height - 1);
    auto composite = std::make_unique<YBitmap>(bounds, Y_RGB32);
    if (!composite->IsValid())
        return Y_NO_MEMORY;
    std::unique_ptr<YBitmap> screen;
    if (space != Y_RGB32) {
        screen = std::make_unique<YBitmap>(bounds, space);
        if (!screen->IsValid())
            return Y_NO_MEMORY;
    }
    status_t status = fBackend->OpenSpace(width, height, space);
    if (status != Y_OK)
        return status;
    for (ServerWindow* window : fWindows)
        FillFromBitmap(window);   // into the composed screen going now
    bool changed = fComposite != nullptr;
    fComposite = std::move(composite);
    fScreen = std::move(screen);
    fSpace = space;
    fPointer.x = std::min<float>(fPointer.x, width - 1);
    fPointer.y = std::min<float>(fPointer.y, height - 1);
    if (changed)
        BringBackLostWindows();
    ComposeAll();
    if (changed && notify)
        NotifyScreenChanged();
    return Y_OK;
}

void DisplayServer::BringBackLostWindows()
{
    // A window of this workspace that a smaller screen leaves wholly
    // outside comes back to its right or bottom edge, so that nothing is
    // lost; the others stay where they are. The windows floating over all
    // (the task bar) come back first: a window is lost too when what is
    // left of it on the screen lies under one of them, and a window
    // brought back goes left of them rather than under them.
    YRect bounds = fComposite->Bounds();
    auto here = [&](const ServerWindow* window) { return (window->workspaces & (1u << fWorkspace)) != 0; };
    auto over = [&](const ServerWindow* window, const ServerWindow* floater) {
        return floater != window && floater->feel == Y_FLOATING_ALL_WINDOW_FEEL && Shown(floater);
    };
    auto bringBack = [&](ServerWindow* window, float dx, float dy) {
        if (dx == 0 && dy == 0)
            return;
        window->frame.OffsetBy(dx, dy);
        YMessage notice(Y_WINDOW_MOVED);
        notice.AddRect("frame", window->frame);
        Send(window, &notice);
    };
    auto toEdge = [&](ServerWindow* window, float* dx, float* dy) {
        YRect outer = OuterFrame(window);
        *dx = std::max(std::min(0.0f, bounds.right - outer.right), -outer.left);
        *dy = std::max(std::min(0.0f, bounds.bottom - outer.bottom), -outer.top);
    };
    for (ServerWindow* window : fWindows) {
        if (!here(window) || window->feel != Y_FLOATING_ALL_WINDOW_FEEL || OuterFrame(window).Intersects(bounds))
            continue;
        float dx, dy;
        toEdge(window, &dx, &dy);
        bringBack(window, dx, dy);
    }
    for (ServerWindow* window : fWindows) {
        if (!here(window) || window->feel == Y_FLOATING_ALL_WINDOW_FEEL)
            continue;
        YRect left = OuterFrame(window) & bounds;
        bool lost = !left.IsValid();
        for (const ServerWindow* floater : fWindows) {
            if (!lost && over(window, floater) && OuterFrame(floater).Contains(left))
                lost = true;
        }
        if (!lost)
            continue;
        float dx, dy;
        toEdge(window, &dx, &dy);
        YRect outer = OuterFrame(window).OffsetByCopy(dx, dy);
        for (const ServerWindow* floater : fWindows) {
            YRect floating = OuterFrame(floater);
            if (over(window, floater) && outer.Intersects(floating)) {
                float shift = std::max(outer.right - floating.left + 1, 0.0f);
                shift = std::min(shift, outer.left - bounds.left);
                outer.OffsetBy(-shift, 0);
                dx -= shift;
            }
        }
        bringBack(window, dx, dy);
    }
}

void DisplayServer::NotifyScreenChanged()
{
    for (ServerWindow* window : std::vector<ServerWindow*>(fWindows)) {
        if ((window->workspaces & (1u << fWorkspace)) == 0)
            continue;
        YMessage notice(Y_SCREEN_CHANGED);
        notice.AddRect("frame", fComposite->Bounds());
        notice.AddInt32("mode", fSpace);
        Send(window, &notice);
    }
}

ScreenMode DisplayServer::ShownMode() const
{
    ScreenMode mode = fSession.modes[fWorkspace];
    mode.width = fComposite->Width();
    mode.height = fComposite->Height();
    mode.space = fSpace;
    return mode;
}

namespace {

// A row of window pixels onto the screen: the buffer's fourth byte is
// unused and the screen is opaque.
void copy_opaque(uint8* __restrict target, const uint8* __restrict source, int32 count)
{
    int32 x = 0;
#ifdef __SSE2__
    const __m128i alpha = _mm_set1_epi32(int(0xff000000u));
    for (; x + 4 <= count; x += 4) {
        __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + size_t(x) * 4));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(target + size_t(x) * 4), _mm_or_si128(pixels, alpha));
    }
#endif
    for (; x < count; x++) {
        uint32 pixel;
        memcpy(&pixel, source + size_t(x) * 4, 4);
        pixel |= 0xff000000u;
        memcpy(target + size_t(x) * 4, &pixel, 4);
    }
}

// A row of 32-bit bitmap pixels, opaque, into the composed screen and
// (unless null) a 32-bit screen: the row read once.
void copy_opaque_twice(uint8* __restrict composed, uint8* __restrict shown, const uint8* __restrict source,
    int32 count)
{
    int32 x = 0;
#ifdef __SSE2__
    const __m128i alpha = _mm_set1_epi32(int(0xff000000u));
    for (; x + 4 <= count; x += 4) {
        __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + size_t(x) * 4));
        __m128i opaque = _mm_or_si128(pixels, alpha);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(composed + size_t(x) * 4), opaque);
        if (shown != nullptr)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(shown + size_t(x) * 4), opaque);
    }
#endif
    for (; x < count; x++) {
        uint32 pixel;
        memcpy(&pixel, source + size_t(x) * 4, 4);
        pixel |= 0xff000000u;
        memcpy(composed + size_t(x) * 4, &pixel, 4);
        if (shown != nullptr)
            memcpy(shown + size_t(x) * 4, &pixel, 4);
    }
}

// A row of 8-bit bitmap indices into the composed screen: their opaque
// palette colours.
void palette_opaque(uint8* __restrict composed, const uint8* __restrict source, int32 count)
{
    static const std::array<uint32, 256> words = [] {
        std::array<uint32, 256> made;
        const uint32* palette = yeb::pixel::PaletteWords();
        for (int32 i = 0; i < 256; i++)
            made[i] = palette[i] | 0xff000000u;
        return made;
    }();
    auto* target = reinterpret_cast<uint32*>(composed);
    for (int32 x = 0; x < count; x++)
        target[x] = words[source[x]];
}

// The screen's 8-bit index for each index of an 8-bit bitmap: what the
// screen's conversion makes of the composed (opaque) palette colour. Nearly
// every index stays itself; the few that do not are kept apart.
struct ScreenIndices {
    std::array<uint8, 256> table;
    std::vector<std::pair<uint8, uint8>> changed;
};

const ScreenIndices& screen_index_table()
{
    static const ScreenIndices indices = [] {
        ScreenIndices made;
        std::array<uint32, 256> words;
        const uint32* palette = yeb::pixel::PaletteWords();
        for (int32 i = 0; i < 256; i++)
            words[i] = palette[i] | 0xff000000u;
        yeb::pixel::ConvertRow(Y_RGB32, reinterpret_cast<const uint8*>(words.data()), 0, Y_CMAP8, made.table.data(),
            0, 256);
        for (int32 i = 0; i < 256; i++) {
            if (made.table[i] != i)
                made.changed.push_back({uint8(i), made.table[i]});
        }
        return made;
    }();
    return indices;
}

#ifdef __SSE2__
// Sixteen indices at a time: each one of the `N` changed indices flipped
// to what it becomes (the flips known in registers, the tests of one
// group independent of each other); returns how many were done.
template <size_t N>
int32 replace_indices(uint8* __restrict target, const uint8* __restrict source, int32 count,
    const std::pair<uint8, uint8>* changed)
{
    __m128i from[N > 0 ? N : 1], flip[N > 0 ? N : 1];
    for (size_t i = 0; i < N; i++) {
        from[i] = _mm_set1_epi8(char(changed[i].first));
        flip[i] = _mm_set1_epi8(char(changed[i].first ^ changed[i].second));
    }
    int32 x = 0;
    for (; x + 16 <= count; x += 16) {
        __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + x));
        __m128i change = _mm_setzero_si128();
        for (size_t i = 0; i < N; i++)
            change = _mm_or_si128(change, _mm_and_si128(_mm_cmpeq_epi8(bytes, from[i]), flip[i]));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(target + x), _mm_xor_si128(bytes, change));
    }
    return x;
}

#if defined(__x86_64__) && defined(__GNUC__)
// The same, 32 at a time.
template <size_t N>
__attribute__((target("avx2"))) int32 replace_indices_avx2(uint8* __restrict target, const uint8* __restrict source,
    int32 count, const std::pair<uint8, uint8>* changed)
{
    __m256i from[N > 0 ? N : 1], flip[N > 0 ? N : 1];
    for (size_t i = 0; i < N; i++) {
        from[i] = _mm256_set1_epi8(char(changed[i].first));
        flip[i] = _mm256_set1_epi8(char(changed[i].first ^ changed[i].second));
    }
    int32 x = 0;
    for (; x + 32 <= count; x += 32) {
        __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(source + x));
        __m256i change = _mm256_setzero_si256();
        for (size_t i = 0; i < N; i++)
            change = _mm256_or_si256(change, _mm256_and_si256(_mm256_cmpeq_epi8(bytes, from[i]), flip[i]));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(target + x), _mm256_xor_si256(bytes, change));
    }
    return x;
}
#endif

// As many of the row as the widest step takes.
template <size_t N>
int32 replace_row(uint8* __restrict target, const uint8* __restrict source, int32 count,
    const std::pair<uint8, uint8>* changed)
{
    int32 x = 0;
#if defined(__x86_64__) && defined(__GNUC__)
    static const bool wide = __builtin_cpu_supports("avx2");
    if (wide)
        x = replace_indices_avx2<N>(target, source, count, changed);
#endif
    return x + replace_indices<N>(target + x, source + x, count - x, changed);
}
#endif

// A row of 8-bit bitmap indices as the 8-bit screen shows them once composed.
void screen_indices(uint8* __restrict target, const uint8* __restrict source, int32 count)
{
    const ScreenIndices& indices = screen_index_table();
    int32 x = 0;
#ifdef __SSE2__
    // Copied, the few changed indices replaced.
    const std::pair<uint8, uint8>* changed = indices.changed.data();
    switch (indices.changed.size()) {
        case 0: x = replace_row<0>(target, source, count, changed); break;
        case 1: x = replace_row<1>(target, source, count, changed); break;
        case 2: x = replace_row<2>(target, source, count, changed); break;
        case 3: x = replace_row<3>(target, source, count, changed); break;
        case 4: x = replace_row<4>(target, source, count, changed); break;
        default: break;
    }
#endif
    for (; x < count; x++)
        target[x] = indices.table[source[x]];
}

}   // namespace

void DisplayServer::ComposeAll()
{
    Compose(fComposite->Bounds());
}

void DisplayServer::Compose(YRect rect, bool present)
{
    rect = rect & fComposite->Bounds();
    if (!rect.IsValid())
        return;
    int32 left = static_cast<int32>(std::floor(rect.left));
    int32 top = static_cast<int32>(std::floor(rect.top));
    int32 right = static_cast<int32>(std::ceil(rect.right));
    int32 bottom = static_cast<int32>(std::ceil(rect.bottom));
    rect.Set(left, top, right, bottom);
    FillWhereComposed(rect);
    // Window contents are opaque: when one covers the whole rectangle,
    // neither the desktop nor the windows behind it show there, and
    // composing starts at that window.
    auto first = fWindows.rbegin();
    bool covered = false;
    for (auto it = fWindows.begin(); it != fWindows.end(); ++it) {
        ServerWindow* window = *it;
        if (!Visible(window) || window->bits == nullptr)
            continue;
        int32 wl = static_cast<int32>(window->frame.left);
        int32 wt = static_cast<int32>(window->frame.top);
        YRect content(std::max<float>(window->frame.left, wl), std::max<float>(window->frame.top, wt),
            std::min<float>(window->frame.right, wl + window->width - 1),
            std::min<float>(window->frame.bottom, wt + window->height - 1));
        if (content.Contains(rect)) {
            first = std::make_reverse_iterator(std::next(it));
            covered = true;
            break;
        }
    }
    // The desktop, then every visible window from the back.
    if (!covered) {
        rgb_color desktop = fSession.desktop[fWorkspace];
        uint32 pixel = uint32(desktop.blue) | uint32(desktop.green) << 8 | uint32(desktop.red) << 16
            | 0xff000000u;
        for (int32 y = top; y <= bottom; y++) {
            uint32* row = reinterpret_cast<uint32*>(fComposite->RowAt(y));
            std::fill(row + left, row + right + 1, pixel);
        }
        // Desktop alone: the backend may fill it itself.
        bool desktopOnly = fDragImage.empty() || !fDragImageRect.Intersects(rect);
        for (ServerWindow* window : fWindows)
            if (Visible(window) && OuterFrame(window).Intersects(rect))
                desktopOnly = false;
        if (desktopOnly && present) {
            Present(rect, fBackend->Fill(rect, desktop));
            return;
        }
    }
    for (auto it = first; it != fWindows.rend(); ++it) {
        ServerWindow* window = *it;
        if (!Visible(window) || !OuterFrame(window).Intersects(rect))
            continue;
        // The decoration only where the rectangle reaches beyond the content.
        if (!window->frame.Contains(rect))
            DrawDecoration(window, rect);
        if (IsWorkspaceGrid(window)) {
            DrawWorkspaceGrid(window, window->frame & rect);
            continue;
        }
        if (window->bits == nullptr)
            continue;
        YRect content = window->frame & rect;
        if (!content.IsValid())
            continue;
        int32 wl = static_cast<int32>(window->frame.left);
        int32 wt = static_cast<int32>(window->frame.top);
        int32 cl = std::max<int32>(static_cast<int32>(content.left), wl);
        int32 cr = std::min<int32>(static_cast<int32>(content.right), wl + window->width - 1);
        int32 ct = std::max<int32>(static_cast<int32>(content.top), wt);
        int32 cb = std::min<int32>(static_cast<int32>(content.bottom), wt + window->height - 1);
        if (cl > cr || ct > cb)
            continue;
        for (int32 y = ct; y <= cb; y++) {
            const uint8* source = window->bits + size_t(y - wt) * window->bytesPerRow + (cl - wl) * 4;
            uint8* target = fComposite->RowAt(y) + size_t(cl) * 4;
            copy_opaque(target, source, cr - cl + 1);
        }
    }
    // The dragged image over everything, half see-through.
    YRect image = fDragImageRect & rect;
    if (!fDragImage.empty() && image.IsValid()) {
        int32 il = static_cast<int32>(fDragImageRect.left), it = static_cast<int32>(fDragImageRect.top);
        int32 height = static_cast<int32>(fDragImage.size()) / fDragImageWidth;
        for (int32 y = std::max<int32>(int32(image.top), it); y <= std::min<int32>(int32(image.bottom), it + height - 1);
             y++) {
            uint32* row = reinterpret_cast<uint32*>(fComposite->RowAt(y));
            for (int32 x = std::max<int32>(int32(image.left), il);
                 x <= std::min<int32>(int32(image.right), il + fDragImageWidth - 1); x++) {
                uint32 source = fDragImage[size_t(y - it) * fDragImageWidth + (x - il)];
                if (fDragImageAlpha && (source >> 24) == 0)
                    continue;
                row[x] = (((source >> 1) & 0x7f7f7fu) + ((row[x] >> 1) & 0x7f7f7fu)) | 0xff000000u;
            }
        }
    }
    if (present)
        Present(rect);
    RefreshWorkspaceGrids();
}

bool DisplayServer::IsWorkspaceGrid(const ServerWindow* window) const
{
    return (window->flags & Y_WORKSPACES_WINDOW_FLAGS) == Y_WORKSPACES_WINDOW_FLAGS;
}

// What a workspace grid shows: the workspaces, their colours and every
// window's place; when it changes, the grids are drawn again.
std::vector<int32> DisplayServer::WorkspaceGridState() const
{
    std::vector<int32> state = {fWorkspace, fWorkspaceCount};
    for (int32 i = 0; i < fWorkspaceCount; i++) {
        rgb_color c = fSession.desktop[i];
        state.push_back(int32(c.red) << 16 | int32(c.green) << 8 | c.blue);
    }
    for (const ServerWindow* window : fWindows) {
        if (window->hidden || window->minimized)
            continue;
        YRect outer = OuterFrame(window);
        state.insert(state.end(), {window->id, int32(window->workspaces), int32(outer.left), int32(outer.top),
            int32(outer.right), int32(outer.bottom), window == fActive});
    }
    return state;
}

void DisplayServer::RefreshWorkspaceGrids()
{
    if (fRefreshingGrids)
        return;
    bool any = false;
    for (const ServerWindow* window : fWindows)
        any = any || (IsWorkspaceGrid(window) && Visible(window));
    if (!any) {
        fGridState.clear();
        return;
    }
    std::vector<int32> state = WorkspaceGridState();
    if (state == fGridState)
        return;
    fGridState = std::move(state);
    fRefreshingGrids = true;
    for (ServerWindow* window : std::vector<ServerWindow*>(fWindows))
        if (IsWorkspaceGrid(window) && Visible(window))
            Compose(window->frame);
    fRefreshingGrids = false;
}

void DisplayServer::DrawWorkspaceGrid(ServerWindow* window, YRect clip)
{
    if (!clip.IsValid())
        return;
    YDrawingContext context(fComposite.get());
    YRegion region(clip);
    context.SetDeviceClipping(&region);
    YRect frame = window->frame;
    int32 columns, rows;
    workspace_grid(fWorkspaceCount, &columns, &rows);
    int32 cellWidth = std::max<int32>(1, int32(frame.Width()) / columns);
    int32 cellHeight = std::max<int32>(1, int32(frame.Height()) / rows);
    context.SetHighColor(make_color(0, 0, 0));
    context.FillRect(frame);
    for (int32 cell = 0; cell < fWorkspaceCount; cell++) {
        // Each workspace at the scale of its own mode, the one shown at the
        // screen's.
        const ScreenMode& mode = fSession.modes[cell];
        float scaleX = float(cellWidth) / float(cell == fWorkspace ? fComposite->Width() : mode.width);
        float scaleY = float(cellHeight) / float(cell == fWorkspace ? fComposite->Height() : mode.height);
        int32 column = cell % columns, row = cell / columns;
        // The last column and row reach the window's edges.
        float left = frame.left + column * cellWidth;
        float top = frame.top + row * cellHeight;
        float right = column == columns - 1 ? frame.right : left + cellWidth - 1;
        float bottom = row == rows - 1 ? frame.bottom : top + cellHeight - 1;
        YRect inside(left + 1, top + 1, right - 1, bottom - 1);
        context.SetHighColor(fSession.desktop[cell]);
        context.FillRect(inside);
        // The windows of the workspace, back to front, as small boxes.
        for (auto it = fWindows.rbegin(); it != fWindows.rend(); ++it) {
            const ServerWindow* other = *it;
            if (other == window || other->hidden || other->minimized || (other->workspaces & (1u << cell)) == 0)
                continue;
            YRect outer = OuterFrame(other);
            YRect mini(inside.left + std::floor(outer.left * scaleX), inside.top + std::floor(outer.top * scaleY),
                inside.left + std::floor(outer.right * scaleX), inside.top + std::floor(outer.bottom * scaleY));
            mini = mini & inside;
            if (!mini.IsValid())
                continue;
            context.SetHighColor(other == fActive ? kActiveTab : make_color(255, 255, 255));
            context.FillRect(mini);
            context.SetHighColor(kBorder);
            context.StrokeRect(mini);
        }
        if (cell == fWorkspace) {
            // The workspace shown: a double frame.
            context.SetHighColor(make_color(255, 255, 255));
            context.StrokeRect(inside);
            context.SetHighColor(make_color(0, 0, 0));
            context.StrokeRect(inside.InsetByCopy(1, 1));
        }
    }
}

void DisplayServer::EndDragImage()
{
    if (fDragImage.empty())
        return;
    fDragImage.clear();
    Compose(fDragImageRect);
}

void DisplayServer::DrawDecoration(ServerWindow* window, YRect clip)
{
    if (!Decorated(window))
        return;
    YDrawingContext context(fComposite.get());
    YRegion region(clip);
    context.SetDeviceClipping(&region);
    YRect border = window->frame.InsetByCopy(-kBorderWidth, -kBorderWidth);
    context.SetHighColor(kBorder);
    context.StrokeRect(border);
    if (!Tabbed(window))
        return;
    YRect tab = TabFrame(window);
    context.SetHighColor(window == fActive ? kActiveTab : kInactiveTab);
    context.FillRect(tab);
    context.SetHighColor(kBorder);
    context.StrokeRect(tab);
    YRect close = CloseButton(window);
    YRect zoom = ZoomButton(window);
    for (const YRect& button : {close, zoom}) {
        if (!button.IsValid())
            continue;
        context.SetHighColor(kButtonFace);
        context.FillRect(button);
        context.SetHighColor(kBorder);
        context.StrokeRect(button);
    }
    if (zoom.IsValid()) {
        // The zoom button shows a small frame in its top-left corner.
        context.StrokeRect(YRect(zoom.left + 2, zoom.top + 2, zoom.left + 5, zoom.top + 5));
    }
    context.SetFont(yeb_bold_font);
    context.SetHighColor(kTitleText);
    context.SetDrawingMode(Y_OP_OVER);
    font_height height;
    yeb_bold_font->GetHeight(&height);
    float baseline = tab.top + std::floor((tab.Height() + height.ascent - height.descent) / 2) + 1;
    float titleLeft = tab.left + 8 + (close.IsValid() ? kButtonRoom : 0);
    // A title wider than the room before the zoom button (or the tab's end)
    // is cut with an ellipsis rather than drawn over them.
    float titleRight = (zoom.IsValid() ? zoom.left : tab.right) - 3;
    std::string title = window->title;
    yeb_bold_font->TruncateString(&title, Y_TRUNCATE_END, std::max(0.0f, titleRight - titleLeft));
    context.DrawString(title.c_str(), YPoint(titleLeft, baseline));
}

void DisplayServer::Present(YRect rect, bool drawn)
{
    FillWhereComposed(rect);
    if (fScreen != nullptr) {
        YPoint at(rect.left, rect.top);
        fScreen->ImportBits(fComposite.get(), at, at, rect.IntegerWidth() + 1, rect.IntegerHeight() + 1);
    }
    if (!drawn)
        fBackend->PresentSpace(*fComposite, fScreen.get(), rect);
}

bool DisplayServer::CopyMovedWindow(ServerWindow* window, YRect before, YRect after)
{
    // Only a front window wholly on the screen before and after looks the
    // same at its new place.
    YRect bounds = fComposite->Bounds();
    if (fWindows.empty() || fWindows.front() != window || !Visible(window) || !fDragImage.empty()
        || !bounds.Contains(before) || !bounds.Contains(after) || before.Width() != after.Width()
        || before.Height() != after.Height())
        return false;
    Compose(before, false);
    Compose(after, false);
    if (!fBackend->Copy(before, after.LeftTop())) {
        Present(before);
        Present(after);
        return true;
    }
    Present(after, true);
    // What the window uncovered: the parts of the old frame outside the new.
    YRect rest[4] = {
        YRect(before.left, before.top, before.right, std::min(before.bottom, after.top - 1)),
        YRect(before.left, std::max(before.top, after.bottom + 1), before.right, before.bottom),
        YRect(before.left, std::max(before.top, after.top), std::min(before.right, after.left - 1),
            std::min(before.bottom, after.bottom)),
        YRect(std::max(before.left, after.right + 1), std::max(before.top, after.top), before.right,
            std::min(before.bottom, after.bottom)),
    };
    for (const YRect& part : rest)
        if (part.IsValid())
            Present(part);
    return true;
}

// ---- windows

bool DisplayServer::MapBuffer(ServerWindow* window, area_id source, int32 bytesPerRow)
{
    FillFromBitmap(window);
    if (window->area >= 0) {
        delete_area(window->area);
        window->area = -1;
        window->bits = nullptr;
    }
    int32 width = static_cast<int32>(window->frame.Width()) + 1;
    int32 height = static_cast<int32>(window->frame.Height()) + 1;
    if (source < 0 || bytesPerRow < width * 4)
        return false;
    area_info info;
    if (get_area_info(source, &info) != Y_OK || info.team != window->team
        || info.size < size_t(bytesPerRow) * height)
        return false;
    void* address = nullptr;
    // Writable: bitmaps the window hands us are copied into it here.
    area_id clone = clone_area("window buffer clone", &address, Y_ANY_ADDRESS, Y_READ_AREA | Y_WRITE_AREA, source);
    if (clone < 0)
        return false;
    window->area = clone;
    window->bits = static_cast<uint8*>(address);
    window->bytesPerRow = bytesPerRow;
    window->width = width;
    window->height = height;
    return true;
}

void DisplayServer::HandleCreate(YMessage* request)
{
    YRect frame;
    int32 team = -1, port = -1, token = -1, area = -1, bpr = 0;
    if (request->FindRect("frame", &frame) != Y_OK || !frame.IsValid()
        || request->FindInt32("team", &team) != Y_OK || request->FindInt32("port", &port) != Y_OK
        || request->FindInt32("token", &token) != Y_OK || frame.Width() > 16384
        || frame.Height() > 16384) {
        Reply(request, Y_BAD_VALUE);
        return;
    }
    YMessenger sender = request->ReturnAddress();
    if (sender.Team() >= 0 && sender.Team() != team) {
        Reply(request, Y_NOT_ALLOWED);
        return;
    }
    auto window = new ServerWindow;
    window->id = fNextId++;
    // Untitled without one (a failed find leaves no string).
    const char* title = nullptr;
    if (request->FindString("title", &title) == Y_OK)
        window->title = title;
    window->frame = frame;
    request->FindInt32("look", &window->look);
    request->FindInt32("feel", &window->feel);
    request->FindUInt32("flags", &window->flags);
    uint32 workspaces = Y_CURRENT_WORKSPACE;
    request->FindUInt32("workspaces", &workspaces);
    window->workspaces = workspaces == Y_CURRENT_WORKSPACE ? 1u << fWorkspace : workspaces;
    window->team = team;
    window->target = YMessenger(team, port, token);
    request->FindInt32("area", &area);
    request->FindInt32("bpr", &bpr);
    MapBuffer(window, area, bpr);
    fWindows.insert(fWindows.begin(), window);
    if (fPruneTicker == nullptr) {
        YMessage tick(kPruneDead);
        fPruneTicker = std::make_unique<YMessageRunner>(YMessenger(this), &tick, kPruneInterval);
    }
    YMessage fields;
    fields.AddInt32("window", window->id);
    fields.AddUInt32("workspaces", window->workspaces);
    Reply(request, Y_OK, &fields);
}

void DisplayServer::RemoveWindow(ServerWindow* window)
{
    YRect outer = OuterFrame(window);
    bool visible = Visible(window);
    fWindows.erase(std::remove(fWindows.begin(), fWindows.end(), window), fWindows.end());
    if (fMouseWindow == window)
        fMouseWindow = nullptr;
    if (fCapture == window) {
        fCapture = nullptr;
        fMovingWindow = false;
        fResizing = 0;
        fPressedButton = 0;
    }
    if (fLastClickWindow == window)
        fLastClickWindow = nullptr;
    bool wasActive = fActive == window;
    if (wasActive)
        fActive = nullptr;
    DeleteBuffers(window);
    delete window;
    if (wasActive)
        ActivateFront();
    if (visible)
        Compose(outer);
    UpdateCursor();
}

void DisplayServer::BringToFront(ServerWindow* window)
{
    fWindows.erase(std::remove(fWindows.begin(), fWindows.end(), window), fWindows.end());
    fWindows.insert(fWindows.begin(), window);
    if (Restack())
        ComposeAll();
    else
        Compose(OuterFrame(window));
}

// Puts the windows in the order their feels ask, keeping the order within
// each kind: modal windows of all, then floating ones of all, then each
// application's windows, led by its modal and floating ones, where its
// frontmost window was. True when any window moved.
bool DisplayServer::Restack()
{
    std::vector<ServerWindow*> order;
    order.reserve(fWindows.size());
    for (int32 pass = 0; pass < 3; pass++) {
        int32 feel = pass == 0 ? kMenuWindowFeel : pass == 1 ? Y_MODAL_ALL_WINDOW_FEEL : Y_FLOATING_ALL_WINDOW_FEEL;
        for (ServerWindow* window : fWindows) {
            if (window->feel == feel)
                order.push_back(window);
        }
    }
    std::vector<team_id> placed;
    for (ServerWindow* window : fWindows) {
        if (OverAll(window->feel))
            continue;
        if (std::find(placed.begin(), placed.end(), window->team) != placed.end()) {
            if (!IsModal(window->feel) && !IsFloating(window->feel))
                order.push_back(window);
            continue;
        }
        placed.push_back(window->team);
        for (int32 pass = 0; pass < 2; pass++) {
            for (ServerWindow* other : fWindows) {
                if (other->team == window->team && !OverAll(other->feel)
                    && (pass == 0 ? IsModal(other->feel) : IsFloating(other->feel)))
                    order.push_back(other);
            }
        }
        if (!IsModal(window->feel) && !IsFloating(window->feel))
            order.push_back(window);
    }
    bool moved = order != fWindows;
    fWindows = std::move(order);
    return moved;
}

// The modal window that keeps `window` from the focus: the frontmost shown
// modal window of all windows, or of its application; null when none.
ServerWindow* DisplayServer::ModalBlocking(const ServerWindow* window) const
{
    if (window == nullptr || window->feel == Y_MODAL_ALL_WINDOW_FEEL)
        return nullptr;
    for (ServerWindow* other : fWindows) {
        if (other == window || !Visible(other) || !IsModal(other->feel))
            continue;
        if (other->feel == Y_MODAL_ALL_WINDOW_FEEL)
            return other;
        if (other->team == window->team && !IsModal(window->feel))
            return other;
    }
    return nullptr;
}

void DisplayServer::Activate(ServerWindow* window)
{
    // Menu windows never take the focus.
    if (window != nullptr && window->feel == kMenuWindowFeel)
        return;
    // A modal window in the way takes the focus instead.
    ServerWindow* asked = window;
    if (ServerWindow* modal = ModalBlocking(window))
        window = modal;
    if (window == fActive) {
        // A window its application shows while its modal window has the
        // focus goes behind that window, not in front of it.
        if (window != asked)
            BringToFront(window);
        return;
    }
    ServerWindow* old = fActive;
    bool filledBefore = ActiveTeamFillsScreen();
    fActive = window;
    team_id oldTeam = old != nullptr ? old->team : -1;
    team_id newTeam = window != nullptr ? window->team : -1;
    if (oldTeam != newTeam && filledBefore != ActiveTeamFillsScreen()) {
        // The floating windows of all windows go or come back.
        ComposeAll();
    } else if (oldTeam != newTeam) {
        // The floating windows of both applications appear or go.
        for (ServerWindow* other : fWindows) {
            if (FloatsOverTeam(other->feel) && Shown(other) && (other->team == oldTeam || other->team == newTeam)) {
                ComposeAll();
                break;
            }
        }
    }
    if (old != nullptr) {
        YMessage notice(Y_WINDOW_ACTIVATED);
        notice.AddBool("active", false);
        Send(old, &notice);
        if (Visible(old))
            Compose(OuterFrame(old));
    }
    if (window != nullptr) {
        YMessage notice(Y_WINDOW_ACTIVATED);
        notice.AddBool("active", true);
        Send(window, &notice);
        BringToFront(window);
    }
    // The registrar keeps the active application and tells the applications
    // and the task bar; it learns here when the focus passes to another
    // team's window (a click, the front window closing, a workspace change).
    // It is only told, never waited for: its own activation of a team brings
    // the team's window forward through this server, which must not come
    // back into that activation.
    if (window != nullptr && newTeam != oldTeam)
        TellRegistrarActive(newTeam);
    UpdateCursor();
}

void DisplayServer::TellRegistrarActive(team_id team)
{
    YMessenger registrar = registrar_link::registrar();
    if (!registrar.IsValid())
        return;
    YMessage notice(ROSTER_ACTIVATE);
    notice.AddInt32("team", team);
    registrar.SendMessage(&notice, static_cast<YHandler*>(nullptr), 0);
}

void DisplayServer::ActivateFront()
{
    for (ServerWindow* window : fWindows) {
        if (Visible(window) && !(window->flags & Y_AVOID_FOCUS)) {
            Activate(window);
            return;
        }
    }
    Activate(nullptr);
}

void DisplayServer::HandleSet(YMessage* request)
{
    ServerWindow* window = FindFromRequest(request);
    if (window == nullptr) {
        Reply(request, Y_BAD_VALUE);
        return;
    }
    YRect before = OuterFrame(window);
    bool wasShown = Shown(window);
    const char* title;
    if (request->FindString("title", &title) == Y_OK)
        window->title = title;
    YRect frame;
    if (request->FindRect("frame", &frame) == Y_OK && frame.IsValid() && frame.Width() <= 16384
        && frame.Height() <= 16384) {
        window->frame = frame;
        int32 area = -1, bpr = 0;
        if (request->FindInt32("area", &area) == Y_OK && request->FindInt32("bpr", &bpr) == Y_OK)
            MapBuffer(window, area, bpr);
        else if (int32(frame.Width()) + 1 != window->width || int32(frame.Height()) + 1 != window->height) {
            FillFromBitmap(window);
            window->bits = nullptr;   // a resize always brings its new buffer
        }
    }
    request->FindInt32("look", &window->look);
    int32 feel = window->feel;
    request->FindInt32("feel", &window->feel);
    bool restack = feel != window->feel;
    request->FindUInt32("flags", &window->flags);
    uint32 workspaces;
    if (request->FindUInt32("workspaces", &workspaces) == Y_OK) {
        uint32 old = window->workspaces;
        window->workspaces = workspaces == Y_CURRENT_WORKSPACE ? 1u << fWorkspace : workspaces;
        YMessage notice(Y_WORKSPACES_CHANGED);
        notice.AddUInt32("old", old);
        notice.AddUInt32("new", window->workspaces);
        Send(window, &notice);
    }
    request->FindBool("minimized", &window->minimized);
    bool hidden;
    bool shown = false;
    if (request->FindBool("hidden", &hidden) == Y_OK) {
        shown = window->hidden && !hidden;
        window->hidden = hidden;
    }
    Compose(before);
    Compose(OuterFrame(window));
    if (restack && Restack())
        ComposeAll();
    if (shown && Shown(window)) {
        if (!(window->flags & Y_AVOID_FOCUS))
            Activate(window);
        else
            BringToFront(window);
    }
    if (wasShown && !Shown(window) && fActive == window) {
        fActive = nullptr;
        YMessage notice(Y_WINDOW_ACTIVATED);
        notice.AddBool("active", false);
        Send(window, &notice);
        ActivateFront();
    }
    UpdateCursor();
    Reply(request, Y_OK);
}

void DisplayServer::HandleUpdate(YMessage* request)
{
    ServerWindow* window = FindFromRequest(request);
    if (window == nullptr) {
        Reply(request, Y_BAD_VALUE);
        return;
    }
    YRect rect;
    if (!request->HasData("rect"))
        FillFromBitmap(window);   // the team waits for all its drawings
    for (int32 i = 0; request->FindRect("rect", i, &rect) == Y_OK; i++)
        ComposeContent(window, rect);
    Reply(request, Y_OK);
}

void DisplayServer::ComposeContent(ServerWindow* window, YRect rect)
{
    if (!Visible(window))
        return;
    rect = rect & YRect(0, 0, window->width - 1, window->height - 1);
    if (!rect.IsValid())
        return;
    // Where composing puts the window's pixels: at the whole pixel of its
    // left top corner. A frame at a half pixel would make the region below
    // drop the first column or row of the update.
    rect.OffsetBy(static_cast<int32>(window->frame.left), static_cast<int32>(window->frame.top));
    // Only the parts not covered by windows in front change: by their
    // frames and tabs, not the band beside a tab, where this one shows.
    YRegion region(rect);
    for (ServerWindow* other : fWindows) {
        if (other == window)
            break;
        if (!Visible(other))
            continue;
        region.Exclude(BorderFrame(other));
        if (Tabbed(other))
            region.Exclude(TabFrame(other));
    }
    for (int32 j = 0; j < region.CountRects(); j++)
        Compose(region.RectAt(j));
}

void DisplayServer::HandleDrawBitmap(YMessage* request)
{
    ServerWindow* window = FindFromRequest(request);
    if (window == nullptr)
        return;
    // The window's team waits for this whatever became of the drawing; only
    // a semaphore of that team is released.
    int32 done = -1;
    sem_info info;
    if (request->FindInt32("done", &done) != Y_OK || get_sem_info(done, &info) != Y_OK || info.team != window->team)
        done = -1;
    if (!DrawBitmap(window, request, done)) {
        // A window without a buffer is between two of a resize (the first
        // one gone before it was mapped): the drawing was for the old size
        // and is dropped, which is no bad request.
        if (window->bits != nullptr)
            fprintf(stderr, "display server: a bitmap for window %d was not drawn (bad request)\n", int(window->id));
        FillFromBitmap(window);   // drawings are done in the order asked
        if (done >= 0)
            release_sem_etc(done, 1, Y_DO_NOT_RESCHEDULE);
    }
}

// Copies the pieces of the bitmap the request names into the window's
// buffer, converted as a copy-mode DrawBitmap converts them, and shows them;
// `done` is released once the bitmap is no longer read. Where the window
// shows on the screen uncovered, the pixels go straight from the bitmap to
// the screen, and into the buffer only once that is needed.
bool DisplayServer::DrawBitmap(ServerWindow* window, YMessage* request, sem_id done)
{
    int32 source = -1, bytesPerRow = 0, width = 0, height = 0, space = 0;
    if (window->bits == nullptr || request->FindInt32("bitmap", &source) != Y_OK
        || request->FindInt32("bpr", &bytesPerRow) != Y_OK || request->FindInt32("width", &width) != Y_OK
        || request->FindInt32("height", &height) != Y_OK || request->FindInt32("space", &space) != Y_OK)
        return false;
    int32 pixelBytes = space == Y_CMAP8 ? 1 : space == Y_RGB32 || space == Y_RGBA32 ? 4 : 0;
    if (pixelBytes == 0 || width <= 0 || height <= 0 || width > 65536 || height > 65536
        || bytesPerRow < width * pixelBytes)
        return false;
    // Whole pixels, within the window's buffer and the bitmap.
    std::vector<std::pair<YRect, YPoint>> pieces;
    YRect rect;
    YPoint from;
    for (int32 i = 0; request->FindRect("rect", i, &rect) == Y_OK && request->FindPoint("from", i, &from) == Y_OK;
         i++) {
        int32 left = int32(std::floor(rect.left)), top = int32(std::floor(rect.top));
        int32 right = int32(std::floor(rect.right)), bottom = int32(std::floor(rect.bottom));
        int32 fromX = int32(std::floor(from.x)), fromY = int32(std::floor(from.y));
        int32 shiftX = std::max({0, -left, -fromX}), shiftY = std::max({0, -top, -fromY});
        left += shiftX, fromX += shiftX, top += shiftY, fromY += shiftY;
        right = std::min({right, window->width - 1, left + (width - 1 - fromX)});
        bottom = std::min({bottom, window->height - 1, top + (height - 1 - fromY)});
        if (left <= right && top <= bottom)
            pieces.push_back({YRect(left, top, right, bottom), YPoint(fromX, fromY)});
    }
    const ServerWindow::BitmapClone* bitmap = CloneBitmap(window, source);
    if (bitmap == nullptr || bitmap->size < size_t(bytesPerRow) * size_t(height))
        return false;
    bool direct = !pieces.empty();
    for (const auto& [r, corner] : pieces)
        direct = direct && ShowsDirectly(window, r);
    // The drawing before, still unfilled: not needed where this one covers
    // it (on the screen at the same place), so only the rest of it is
    // filled first; all of it where its composed screen is elsewhere.
    if (!window->unfilled.pieces.empty()) {
        const ServerWindow::Unfilled& unfilled = window->unfilled;
        YRegion left;
        for (const auto& [r, corner] : unfilled.pieces)
            left.Include(r);
        for (const auto& [r, corner] : pieces)
            left.Exclude(r);
        bool samePlace = direct && unfilled.shownLeft == static_cast<int32>(window->frame.left)
            && unfilled.shownTop == static_cast<int32>(window->frame.top);
        if (!unfilled.composite || samePlace)
            FillFromBitmap(window, &left);
        else
            FillFromBitmap(window);
    }
    bool composite = false;
    for (const auto& [r, corner] : pieces) {
        const uint8* first = bitmap->bits + size_t(corner.y) * bytesPerRow;
        int32 fromX = int32(corner.x);
        if (direct) {
            composite = ShowBitmapRows(window, r, color_space(space), first, bytesPerRow, fromX);
            continue;
        }
        int32 left = int32(r.left), right = int32(r.right);
        for (int32 y = int32(r.top); y <= int32(r.bottom); y++) {
            const uint8* row = first + size_t(y - int32(r.top)) * bytesPerRow;
            yeb::pixel::ConvertRow(color_space(space), row, fromX, Y_RGB32,
                window->bits + size_t(y) * window->bytesPerRow, left, right - left + 1);
        }
        ComposeContent(window, r);
    }
    if (direct) {
        ServerWindow::Unfilled& unfilled = window->unfilled;
        unfilled.clone = bitmap->clone;
        unfilled.bits = bitmap->bits;
        unfilled.bytesPerRow = bytesPerRow;
        unfilled.space = color_space(space);
        unfilled.bounds = pieces.front().first;
        for (const auto& [r, corner] : pieces)
            unfilled.bounds = unfilled.bounds | r;
        unfilled.pieces = std::move(pieces);
        unfilled.done = done;
        unfilled.composite = composite;
        unfilled.shownLeft = static_cast<int32>(window->frame.left);
        unfilled.shownTop = static_cast<int32>(window->frame.top);
    } else if (done >= 0) {
        release_sem_etc(done, 1, Y_DO_NOT_RESCHEDULE);
    }
    return true;
}

void DisplayServer::FillFromBitmap(ServerWindow* window, const YRegion* within)
{
    ServerWindow::Unfilled& unfilled = window->unfilled;
    auto fill = [&](const YRect& r, YPoint corner) {
        int32 left = int32(r.left), count = int32(r.right) - left + 1;
        YRect composed = r.OffsetByCopy(unfilled.shownLeft, unfilled.shownTop);
        bool toComposite = unfilled.composite && fComposite->Bounds().Contains(composed);
        for (int32 y = int32(r.top); y <= int32(r.bottom); y++) {
            const uint8* from = unfilled.bits + size_t(int32(corner.y) + y - int32(r.top)) * unfilled.bytesPerRow;
            if (window->bits != nullptr) {
                yeb::pixel::ConvertRow(unfilled.space, from, int32(corner.x), Y_RGB32,
                    window->bits + size_t(y) * window->bytesPerRow, left, count);
            }
            if (toComposite) {
                palette_opaque(fComposite->RowAt(y + unfilled.shownTop) + size_t(left + unfilled.shownLeft) * 4,
                    from + int32(corner.x), count);
            }
        }
    };
    for (const auto& [r, corner] : unfilled.pieces) {
        if (within == nullptr) {
            fill(r, corner);
            continue;
        }
        // Each part of the piece within the region, from its own corner
        // of the bitmap.
        for (const clipping_rect& c : within->Rects()) {
            YRect part = r & YRect(c.left, c.top, c.right, c.bottom);
            if (part.IsValid())
                fill(part, YPoint(corner.x + (part.left - r.left), corner.y + (part.top - r.top)));
        }
    }
    DropUnfilled(window);
}

void DisplayServer::FillWhereComposed(const YRect& rect)
{
    for (ServerWindow* window : fWindows) {
        const ServerWindow::Unfilled& unfilled = window->unfilled;
        if (unfilled.pieces.empty())
            continue;
        YRect buffer = unfilled.bounds.OffsetByCopy(static_cast<int32>(window->frame.left),
            static_cast<int32>(window->frame.top));
        YRect composed = unfilled.bounds.OffsetByCopy(unfilled.shownLeft, unfilled.shownTop);
        if (buffer.Intersects(rect) || (unfilled.composite && composed.Intersects(rect)))
            FillFromBitmap(window);
    }
}

void DisplayServer::DropUnfilled(ServerWindow* window)
{
    ServerWindow::Unfilled& unfilled = window->unfilled;
    sem_info info;
    if (unfilled.done >= 0 && get_sem_info(unfilled.done, &info) == Y_OK && info.team == window->team)
        release_sem_etc(unfilled.done, 1, Y_DO_NOT_RESCHEDULE);
    unfilled = ServerWindow::Unfilled();
}

// Whether nothing covers the window's pixels at `rect` (content
// coordinates) and they lie wholly on the screen, so that a bitmap's rows
// may go straight onto the screen as composing would put them there.
bool DisplayServer::ShowsDirectly(const ServerWindow* window, const YRect& rect) const
{
    if (!Visible(window) || IsWorkspaceGrid(window))
        return false;
    int32 wl = static_cast<int32>(window->frame.left), wt = static_cast<int32>(window->frame.top);
    YRect screen = rect.OffsetByCopy(wl, wt);
    if (!fComposite->Bounds().Contains(screen) || !window->frame.Contains(screen)
        || (!fDragImage.empty() && fDragImageRect.Intersects(screen)))
        return false;
    for (ServerWindow* other : fWindows) {
        if (other == window)
            break;
        if (Visible(other) && OuterFrame(other).Intersects(screen))
            return false;
    }
    return true;
}

// Each row of the bitmap at `rect` (content coordinates, where the window
// shows directly) onto the composed screen and the screen in its own space,
// not into the window's buffer. An 8-bit bitmap on an 8-bit screen goes
// onto the screen alone (its composed screen filled when needed).
bool DisplayServer::ShowBitmapRows(ServerWindow* window, YRect rect, color_space space, const uint8* source,
    int32 bytesPerRow, int32 sourceX)
{
    int32 left = int32(rect.left), top = int32(rect.top), right = int32(rect.right), bottom = int32(rect.bottom);
    int32 wl = static_cast<int32>(window->frame.left), wt = static_cast<int32>(window->frame.top);
    YRect screen(left + wl, top + wt, right + wl, bottom + wt);
    int32 count = right - left + 1;
    bool screen8 = fScreen != nullptr && fScreen->ColorSpace() == Y_CMAP8;
    bool screen32 = fScreen != nullptr && (fScreen->ColorSpace() == Y_RGB32 || fScreen->ColorSpace() == Y_RGBA32);
    size_t pixelBytes = space == Y_CMAP8 ? 1 : 4;
    for (int32 y = top; y <= bottom; y++) {
        const uint8* from = source + size_t(y - top) * bytesPerRow + size_t(sourceX) * pixelBytes;
        uint8* composed = fComposite->RowAt(y + wt) + size_t(left + wl) * 4;
        if (space != Y_CMAP8 && (fScreen == nullptr || screen32)) {
            // 32 bits all through: one pass reads the row once.
            copy_opaque_twice(composed, fScreen != nullptr ? fScreen->RowAt(y + wt) + size_t(left + wl) * 4 : nullptr,
                from, count);
        } else if (space == Y_CMAP8 && screen8) {
            screen_indices(fScreen->RowAt(y + wt) + left + wl, from, count);
        } else {
            // Each pass a plain run over one row (far quicker than one
            // pass writing both a pixel at a time).
            if (space == Y_CMAP8)
                palette_opaque(composed, from, count);
            else
                copy_opaque(composed, from, count);
            if (fScreen != nullptr)
                yeb::pixel::ConvertRow(Y_RGB32, composed, 0, fScreen->ColorSpace(), fScreen->RowAt(y + wt), left + wl,
                    count);
        }
    }
    fBackend->PresentSpace(*fComposite, fScreen.get(), screen);
    RefreshWorkspaceGrids();
    return space == Y_CMAP8 && screen8;
}

// Our clone of a bitmap area of the window's team; kept for the next
// frames (a few per window), dropped once the team deletes its area.
const ServerWindow::BitmapClone* DisplayServer::CloneBitmap(ServerWindow* window, area_id source)
{
    auto& clones = window->bitmaps;
    area_info info;
    bool exists = source >= 0 && get_area_info(source, &info) == Y_OK && info.team == window->team;
    for (auto it = clones.begin(); it != clones.end(); ++it) {
        if (it->source != source)
            continue;
        if (!exists) {
            if (window->unfilled.clone == it->clone)
                FillFromBitmap(window);
            delete_area(it->clone);
            clones.erase(it);
            return nullptr;
        }
        std::rotate(clones.begin(), it, std::next(it));
        return &clones.front();
    }
    if (!exists)
        return nullptr;
    void* address = nullptr;
    area_id clone = clone_area("bitmap clone", &address, Y_ANY_ADDRESS, Y_READ_AREA, source);
    if (clone < 0)
        return nullptr;
    constexpr size_t kKept = 4;
    if (clones.size() >= kKept) {
        if (window->unfilled.clone == clones.back().clone)
            FillFromBitmap(window);
        delete_area(clones.back().clone);
        clones.pop_back();
    }
    clones.insert(clones.begin(), {source, clone, static_cast<const uint8*>(address), info.size});
    return &clones.front();
}

void DisplayServer::DeleteBuffers(ServerWindow* window)
{
    DropUnfilled(window);
    if (window->area >= 0)
        delete_area(window->area);
    window->area = -1;
    window->bits = nullptr;
    for (const ServerWindow::BitmapClone& clone : window->bitmaps)
        delete_area(clone.clone);
    window->bitmaps.clear();
}

// ---- screen requests

void DisplayServer::HandleScreenInfo(YMessage* request)
{
    YMessage fields;
    fields.AddRect("frame", fComposite->Bounds());
    fields.AddInt32("space", fSpace);
    fields.AddInt32("workspaces", fWorkspaceCount);
    fields.AddInt32("workspace", fWorkspace);
    int32 workspace = fWorkspace;
    if (request->FindInt32("workspace", &workspace) != Y_OK || workspace < 0 || workspace >= kMaxWorkspaces)
        workspace = fWorkspace;
    fields.AddColor("desktop", fSession.desktop[workspace]);
    fields.AddFloat("refresh", fSession.modes[fWorkspace].refresh);
    fields.AddFloat("min_refresh", kMinRefresh);
    fields.AddFloat("max_refresh", kMaxRefresh);
    fields.AddUInt32("spaces", fBackend->Spaces());
    fields.AddData("crt", Y_RAW_TYPE, fSession.crt, 4);
    uint32 modeSpace = 0;
    for (uint32 bit = 1; bit <= 0x20000; bit <<= 1) {
        int32 w, h;
        color_space s;
        if (screen_space_mode(bit, &w, &h, &s) && w == fComposite->Width() && h == fComposite->Height()
            && s == (fSpace == Y_RGB15 ? Y_RGB16 : fSpace == Y_RGB24 ? Y_RGB32 : fSpace))
            modeSpace = bit;
    }
    fields.AddUInt32("mode_space", modeSpace);
    Reply(request, Y_OK, &fields);
}

void DisplayServer::SaveScreenSettings(status_t* status)
{
    status_t written = write_screen_settings(screen_settings_path(true), fSaved);
    if (written != Y_OK) {
        fprintf(stderr, "display_server: cannot keep the screen settings: %s\n", status_string(written));
        if (*status == Y_OK)
            *status = written;
    }
}

void DisplayServer::HandleSetScreen(YMessage* request)
{
    // Every field is checked before anything changes: a bad request
    // changes nothing.
    bool commit = false;
    request->FindBool("commit", &commit);
    status_t status = Y_OK;
    ScreenMode wanted = ShownMode();
    bool modeGiven = false;
    uint32 space;
    if (request->FindUInt32("space", &space) == Y_OK) {
        modeGiven = screen_space_mode(space, &wanted.width, &wanted.height, &wanted.space);
        if (!modeGiven || (fBackend->Spaces() & space) == 0)
            status = Y_BAD_VALUE;
    }
    int32 width, height, colorSpace;
    if (request->FindInt32("width", &width) == Y_OK && request->FindInt32("height", &height) == Y_OK
        && request->FindInt32("color_space", &colorSpace) == Y_OK) {
        wanted.width = width;
        wanted.height = height;
        wanted.space = static_cast<color_space>(colorSpace);
        modeGiven = true;
        if (!valid_screen_mode(width, height, wanted.space))
            status = Y_BAD_VALUE;
    }
    float refresh;
    bool refreshGiven = request->FindFloat("refresh", &refresh) == Y_OK;
    if (refreshGiven) {
        if (refresh >= kMinRefresh && refresh <= kMaxRefresh)
            wanted.refresh = refresh;
        else
            status = Y_BAD_VALUE;
    }
    const void* crt = nullptr;
    ssize_t size = 0;
    bool crtGiven = request->FindData("crt", Y_RAW_TYPE, &crt, &size) == Y_OK;
    if (crtGiven) {
        const uint8* values = static_cast<const uint8*>(crt);
        if (size != 4 || values[0] > 100 || values[1] > 100 || values[2] > 100 || values[3] > 100)
            status = Y_BAD_VALUE;
    }
    rgb_color desktop;
    bool desktopGiven = request->FindColor("desktop", &desktop) == Y_OK;
    int32 desktopWorkspace = fWorkspace;
    if (request->FindInt32("workspace", &desktopWorkspace) != Y_OK || desktopWorkspace < 0
        || desktopWorkspace >= kMaxWorkspaces)
        desktopWorkspace = fWorkspace;
    int32 count;
    bool countGiven = request->FindInt32("workspace_count", &count) == Y_OK;
    if (countGiven && (count < 1 || count > kMaxWorkspaces))
        status = Y_BAD_VALUE;
    int32 workspace;
    bool activateGiven = request->FindInt32("activate_workspace", &workspace) == Y_OK;
    if (activateGiven && (workspace < 0 || workspace >= (countGiven ? count : fWorkspaceCount)))
        status = Y_BAD_VALUE;
    if (status != Y_OK) {
        Reply(request, status);
        return;
    }

    bool save = false;
    if (modeGiven) {
        if (!wanted.SameShape(ShownMode()))
            status = SetScreen(wanted.width, wanted.height, wanted.space);
        if (status == Y_OK) {
            fSession.modes[fWorkspace] = wanted;
            if (commit) {
                ScreenMode& kept = fSaved.modes[fWorkspace];
                kept.width = wanted.width;
                kept.height = wanted.height;
                kept.space = wanted.space;
                save = true;
            }
        }
    }
    if (status == Y_OK && refreshGiven) {
        fSession.modes[fWorkspace].refresh = refresh;
        if (commit)
            fSaved.modes[fWorkspace].refresh = refresh, save = true;
    }
    if (status == Y_OK && crtGiven) {
        memcpy(fSession.crt, crt, 4);
        if (commit)
            memcpy(fSaved.crt, crt, 4), save = true;
    }
    if (status == Y_OK && desktopGiven) {
        desktop.alpha = 255;
        fSession.desktop[desktopWorkspace] = desktop;
        if (commit)
            fSaved.desktop[desktopWorkspace] = desktop, save = true;
        if (desktopWorkspace == fWorkspace)
            ComposeAll();
    }
    bool moved = false;
    if (status == Y_OK && countGiven) {
        fWorkspaceCount = count;
        // The windows that lived only on workspaces that go live on in the
        // last one left; they were on no workspace any more and never
        // shown again.
        uint32 kept = count >= 32 ? 0xFFFFFFFFu : (1u << count) - 1;
        for (ServerWindow* window : fWindows) {
            if (window->workspaces == 0 || (window->workspaces & kept) != 0)
                continue;
            YMessage notice(Y_WORKSPACES_CHANGED);
            notice.AddUInt32("old", window->workspaces);
            window->workspaces = 1u << (count - 1);
            notice.AddUInt32("new", window->workspaces);
            Send(window, &notice);
            moved = true;
        }
        if (fWorkspace >= count && !activateGiven)
            activateGiven = true, workspace = count - 1;
    }
    if (status == Y_OK && activateGiven && workspace != fWorkspace)
        ActivateWorkspace(workspace);
    else if (moved)
        ComposeAll();
    if (save)
        SaveScreenSettings(&status);
    Reply(request, status);
}

void DisplayServer::ActivateWorkspace(int32 workspace)
{
    int32 old = fWorkspace;
    fWorkspace = workspace;
    // The workspace's own mode first, so that a window told of the new
    // workspace finds the screen already in it.
    ScreenMode mode = fSession.modes[workspace];
    bool switched = false;
    if (!mode.SameShape(ShownMode())) {
        switched = SetScreen(mode.width, mode.height, mode.space, false) == Y_OK;
        if (!switched) {
            // It cannot be shown any more (another backend): the workspace
            // keeps the mode it is shown in.
            fSession.modes[workspace] = ShownMode();
            fSession.modes[workspace].refresh = mode.refresh;
        }
    }
    for (ServerWindow* window : std::vector<ServerWindow*>(fWindows)) {
        bool inOld = window->workspaces & (1u << old);
        bool inNew = window->workspaces & (1u << workspace);
        if (inOld != inNew || inOld) {
            YMessage notice(Y_WORKSPACE_ACTIVATED);
            notice.AddInt32("workspace", inNew ? workspace : old);
            notice.AddBool("active", inNew);
            Send(window, &notice);
        }
    }
    if (switched)
        NotifyScreenChanged();
    if (fActive != nullptr && !Visible(fActive))
        ActivateFront();
    ComposeAll();
}

// ---- input

void DisplayServer::LoadKeyMap()
{
    fKeyMap = DefaultKeyMap();
    char folder[Y_PATH_NAME_LENGTH];
    if (find_directory(Y_USER_SETTINGS_DIRECTORY, folder, sizeof(folder), false) != Y_OK)
        return;
    KeyMapData loaded;
    std::string path = std::string(folder) + "/Key_map";
    if (ReadKeyMapFile(path.c_str(), &loaded))
        fKeyMap = std::move(loaded);
    // The map says which locks are on once it is loaded.
    const uint32 locks = Y_CAPS_LOCK | Y_SCROLL_LOCK | Y_NUM_LOCK;
    fModifiers = (fModifiers & ~locks) | (fKeyMap.map.lock_settings & locks);
    LocksChanged();
}

void DisplayServer::LocksChanged()
{
    if (fBackend != nullptr)
        fBackend->SetLocks(fModifiers & (Y_CAPS_LOCK | Y_SCROLL_LOCK | Y_NUM_LOCK));
}

void DisplayServer::HandleGetInput(YMessage* request)
{
    YMessage fields;
    fields.AddUInt32("modifiers", fModifiers);
    fields.AddData("states", Y_RAW_TYPE, fKeyStates, 16);
    AddInputSettings(&fields);
    fields.AddInt64("idle", system_time() - fLastInput);
    Reply(request, Y_OK, &fields);
}

// The settings a preference program sets, as it sets them.
void DisplayServer::AddInputSettings(YMessage* fields) const
{
    fields->AddInt64("click_speed", fClickSpeed);
    fields->AddInt32("mouse_speed", fMouseSpeed);
    fields->AddInt32("mouse_accel", fMouseAccel);
    fields->AddInt32("mouse_type", fMouseType);
    fields->AddData("mouse_map", Y_RAW_TYPE, fMouseMap, sizeof(fMouseMap));
    fields->AddInt32("repeat_rate", fRepeatRate);
    fields->AddInt64("repeat_delay", fRepeatDelay);
    fields->AddBool("ffm", fFocusFollowsMouse);
    fields->AddData("scroll_bar", Y_RAW_TYPE, fScrollBarInfo, sizeof(fScrollBarInfo));
}

bool DisplayServer::SetInputSettings(const YMessage& fields, status_t* status)
{
    const YMessage* request = &fields;
    bool any = false;
    int64 value64;
    int32 value;
    if (request->FindInt64("click_speed", &value64) == Y_OK) {
        any = true;
        if (value64 >= 0)
            fClickSpeed = value64;
        else
            *status = Y_BAD_VALUE;
    }
    if (request->FindInt32("mouse_speed", &value) == Y_OK) {
        any = true;
        fMouseSpeed = value;
    }
    if (request->FindInt32("mouse_accel", &value) == Y_OK) {
        any = true;
        fMouseAccel = value;
    }
    if (request->FindInt32("mouse_type", &value) == Y_OK) {
        any = true;
        if (value >= 1 && value <= 3)
            fMouseType = value;
        else
            *status = Y_BAD_VALUE;
    }
    const void* data;
    ssize_t size;
    if (request->FindData("scroll_bar", Y_RAW_TYPE, &data, &size) == Y_OK) {
        any = true;
        // Checked as the kit checks it: knob style 0-2, minimum 4-256.
        int32 knob = 0, minimum = 0;
        if (size == sizeof(fScrollBarInfo)) {
            memcpy(&knob, static_cast<const uint8*>(data) + 4, 4);
            memcpy(&minimum, static_cast<const uint8*>(data) + 8, 4);
        }
        if (size == sizeof(fScrollBarInfo) && knob >= 0 && knob <= 2 && minimum >= 4 && minimum <= 256) {
            memcpy(fScrollBarInfo, data, sizeof(fScrollBarInfo));
            fScrollBarInfo[0] = fScrollBarInfo[0] != 0;
            fScrollBarInfo[1] = fScrollBarInfo[1] != 0;
            fScrollBarInfo[2] = fScrollBarInfo[3] = 0;
            // Every window's bars draw by the new settings at once.
            for (ServerWindow* window : fWindows) {
                YMessage notice(kDsScrollBarsChanged);
                Send(window, &notice);
            }
        } else {
            *status = Y_BAD_VALUE;
        }
    }
    if (request->FindData("mouse_map", Y_RAW_TYPE, &data, &size) == Y_OK) {
        any = true;
        if (size == sizeof(fMouseMap))
            memcpy(fMouseMap, data, sizeof(fMouseMap));
        else
            *status = Y_BAD_VALUE;
    }
    if (request->FindInt32("repeat_rate", &value) == Y_OK) {
        any = true;
        fRepeatRate = value;
    }
    if (request->FindInt64("repeat_delay", &value64) == Y_OK) {
        any = true;
        if (value64 >= 0)
            fRepeatDelay = value64;
    }
    fBackend->SetKeyRepeat(fRepeatDelay, fRepeatRate);
    if (request->FindBool("ffm", &fFocusFollowsMouse) == Y_OK)
        any = true;
    return any;
}

// The input settings are kept across boots as the menu and screen
// settings are: read once at start, written after each change.
void DisplayServer::LoadInputSettings()
{
    char folder[Y_PATH_NAME_LENGTH];
    if (find_directory(Y_USER_SETTINGS_DIRECTORY, folder, sizeof(folder), false) != Y_OK)
        return;
    std::string path = std::string(folder) + "/" + kInputSettingsName;
    FILE* file = fopen(path.c_str(), "rb");
    if (file == nullptr)
        return;
    std::vector<char> bytes(4096);
    size_t got = fread(bytes.data(), 1, bytes.size(), file);
    fclose(file);
    YMessage fields;
    if (got == 0 || got == bytes.size() || fields.Unflatten(bytes.data(), ssize_t(got)) != Y_OK
        || fields.what != kDsSetInput)
        return;
    status_t status = Y_OK;
    SetInputSettings(fields, &status);
}

void DisplayServer::SaveInputSettings()
{
    YMessage fields(kDsSetInput);
    AddInputSettings(&fields);
    char folder[Y_PATH_NAME_LENGTH];
    ssize_t size = fields.FlattenedSize();
    if (size <= 0 || find_directory(Y_USER_SETTINGS_DIRECTORY, folder, sizeof(folder), true) != Y_OK)
        return;
    std::vector<char> bytes(static_cast<size_t>(size));
    if (fields.Flatten(bytes.data(), size) != Y_OK)
        return;
    write_settings_file(std::string(folder) + "/" + kInputSettingsName, bytes.data(), bytes.size());
}

void DisplayServer::HandleSetInput(YMessage* request)
{
    status_t status = Y_OK;
    if (SetInputSettings(*request, &status))
        SaveInputSettings();
    uint32 locks;
    if (request->FindUInt32("locks", &locks) == Y_OK) {
        uint32 mask = Y_CAPS_LOCK | Y_SCROLL_LOCK | Y_NUM_LOCK;
        fModifiers = (fModifiers & ~mask) | (locks & mask);
        LocksChanged();
    }
    uint32 modifier, key;
    if (request->FindUInt32("modifier_key", &modifier) == Y_OK
        && request->FindUInt32("key", &key) == Y_OK) {
        key_map& map = fKeyMap.map;
        switch (modifier) {
            case Y_CAPS_LOCK: map.caps_key = key; break;
            case Y_SCROLL_LOCK: map.scroll_key = key; break;
            case Y_NUM_LOCK: map.num_key = key; break;
            case Y_LEFT_SHIFT_KEY: map.left_shift_key = key; break;
            case Y_RIGHT_SHIFT_KEY: map.right_shift_key = key; break;
            case Y_LEFT_COMMAND_KEY: map.left_command_key = key; break;
            case Y_RIGHT_COMMAND_KEY: map.right_command_key = key; break;
            case Y_LEFT_CONTROL_KEY: map.left_control_key = key; break;
            case Y_RIGHT_CONTROL_KEY: map.right_control_key = key; break;
            case Y_LEFT_OPTION_KEY: map.left_option_key = key; break;
            case Y_RIGHT_OPTION_KEY: map.right_option_key = key; break;
            case Y_MENU_KEY_MODIFIER: map.menu_key = key; break;
            default: status = Y_BAD_VALUE; break;
        }
    }
    bool restore = false;
    if (request->FindBool("restore_key_map", &restore) == Y_OK && restore)
        LoadKeyMap();
    Reply(request, status);
}

void DisplayServer::AddMouseFields(YMessage* message, ServerWindow* window, uint32 buttons)
{
    message->AddInt64("when", system_time());
    message->AddPoint("screen_where", fPointer);
    message->AddPoint("where", fPointer - window->frame.LeftTop());
    message->AddInt32("buttons", static_cast<int32>(buttons));
    message->AddInt32("modifiers", static_cast<int32>(fModifiers));
}

const std::vector<uint8>& DisplayServer::CursorInForce() const
{
    if (fActive != nullptr && !fActive->viewCursor.empty() && fActive->frame.Contains(fPointer)
        && WindowAt(fPointer) == fActive)
        return fActive->viewCursor;
    return fCursor;
}

void DisplayServer::UpdateCursor()
{
    const std::vector<uint8>& cursor = CursorInForce();
    bool visible = fCursorHidden == 0 && !fCursorObscured;
    if (!fShownCursor.empty() && cursor == fShownCursor && visible == fShownCursorVisible)
        return;
    fShownCursor = cursor;
    fShownCursorVisible = visible;
    fBackend->SetCursor(fShownCursor.data(), visible);
}

void DisplayServer::MovePointer(YPoint where)
{
    YRect bounds = fComposite->Bounds();
    where.x = std::clamp(std::floor(where.x), bounds.left, bounds.right);
    where.y = std::clamp(std::floor(where.y), bounds.top, bounds.bottom);
    fLastInput = system_time();
    note_user_input();
    if (fCursorObscured) {
        fCursorObscured = false;
        UpdateCursor();
    }
    if (where == fPointer)
        return;
    fPointer = where;
    fBackend->MoveCursor(where);
    UpdateCursor();
    if (fResizing != 0 && fCapture != nullptr) {
        // The window resizes itself (within its limits) and sends its new
        // frame and buffer.
        float width = fResizeWidth + (fResizing & kResizeRight ? where.x - fResizeStart.x : 0);
        float height = fResizeHeight + (fResizing & kResizeBottom ? where.y - fResizeStart.y : 0);
        YMessage request(kDsResizeWindow);
        request.AddFloat("width", std::max(0.0f, width));
        request.AddFloat("height", std::max(0.0f, height));
        Send(fCapture, &request);
        return;
    }
    if (ServerWindow* grab = MenuGrab()) {
        YMessage moved(Y_MOUSE_MOVED);
        AddMouseFields(&moved, grab, fButtons);
        Send(grab, &moved);
        return;
    }
    if (fPressedButton != 0)
        return;
    if (fMovingWindow && fCapture != nullptr) {
        ServerWindow* window = fCapture;
        YRect before = OuterFrame(window);
        window->frame.OffsetTo(where - fMoveOffset);
        if (!CopyMovedWindow(window, before, OuterFrame(window))) {
            Compose(before);
            Compose(OuterFrame(window));
        }
        YMessage notice(Y_WINDOW_MOVED);
        notice.AddRect("frame", window->frame);
        Send(window, &notice);
        return;
    }
    if (fDrag != nullptr && !fDragImage.empty()) {
        YRect before = fDragImageRect;
        fDragImageRect.OffsetTo(where - fDragOffset);
        Compose(before);
        Compose(fDragImageRect);
    }
    // A drag goes to the window under the pointer, not to the one pressed.
    ServerWindow* under = fCapture != nullptr && fDrag == nullptr ? fCapture : WindowAt(where);
    if (under != fMouseWindow && fMouseWindow != nullptr) {
        YMessage exited(Y_MOUSE_MOVED);
        AddMouseFields(&exited, fMouseWindow, fButtons);
        exited.AddBool("_exited", true);
        Send(fMouseWindow, &exited);
    }
    fMouseWindow = under;
    if (under == nullptr)
        return;
    if (fFocusFollowsMouse && under != fActive && !(under->flags & Y_AVOID_FOCUS))
        Activate(under);
    YMessage moved(Y_MOUSE_MOVED);
    AddMouseFields(&moved, under, fButtons);
    if (fDrag != nullptr)
        moved.AddMessage("_drag_message", fDrag.get());
    Send(under, &moved);
}

void DisplayServer::SetButtons(uint32 physical)
{
    // The mouse map says which logical button each physical one (left,
    // right, middle) produces.
    uint32 buttons = 0;
    for (int i = 0; i < 3; i++) {
        if (physical & (1u << i))
            buttons |= fMouseMap[i];
    }
    buttons &= 7;
    if (buttons == fButtons)
        return;
    uint32 old = fButtons;
    fButtons = buttons;
    fLastInput = system_time();
    note_user_input();
    if (ServerWindow* grab = MenuGrab()) {
        // Open menus take every press and release, wherever it is.
        fCapture = nullptr;
        fMovingWindow = false;
        fResizing = 0;
        fPressedButton = 0;
        YMessage message(old == 0 && buttons != 0 ? Y_MOUSE_DOWN
                : buttons == 0 ? Y_MOUSE_UP : Y_MOUSE_MOVED);
        AddMouseFields(&message, grab, buttons);
        if (message.what == Y_MOUSE_DOWN)
            message.AddInt32("clicks", 1);
        Send(grab, &message);
        return;
    }
    if (old == 0 && buttons != 0) {
        ServerWindow* window = WindowAt(fPointer);
        if (window == nullptr)
            return;
        if (ServerWindow* modal = ModalBlocking(window)) {
            // The window waits for its modal window: the click goes there
            // as the focus, not to the window.
            Activate(modal);
            return;
        }
        bool firstClick = window != fActive;
        if (firstClick && !(window->flags & Y_AVOID_FOCUS))
            Activate(window);
        else if (firstClick)
            BringToFront(window);
        fCapture = window;
        if (!window->frame.Contains(fPointer)) {
            if (CloseButton(window).Contains(fPointer) || ZoomButton(window).Contains(fPointer)) {
                // Acts when released over the same button.
                fPressedButton = CloseButton(window).Contains(fPointer) ? kCloseButton : kZoomButton;
                return;
            }
            if (uint32 edges = ResizeEdges(window, fPointer)) {
                fResizing = edges;
                fResizeStart = fPointer;
                fResizeWidth = window->frame.Width();
                fResizeHeight = window->frame.Height();
                return;
            }
            // The tab or the rest of the border: the window follows the pointer.
            fMovingWindow = !(window->flags & Y_NOT_MOVABLE);
            fMoveOffset = fPointer - window->frame.LeftTop();
            return;
        }
        if (IsWorkspaceGrid(window)) {
            // The server's own grid: a click shows the workspace of its cell.
            fCapture = nullptr;
            int32 cell = workspace_cell(fWorkspaceCount, window->frame.OffsetToCopy(0, 0),
                fPointer - window->frame.LeftTop());
            if (cell != fWorkspace && cell < fWorkspaceCount)
                ActivateWorkspace(cell);
            return;
        }
        if (firstClick && !(window->flags & (Y_WILL_ACCEPT_FIRST_CLICK | Y_AVOID_FOCUS))) {
            // The click that activates a window goes no further, and
            // counts as no click.
            fCapture = nullptr;
            fLastClickWindow = nullptr;
            return;
        }
        bigtime_t now = system_time();
        YPoint d = fPointer - fLastClickWhere;
        if (window == fLastClickWindow && buttons == fLastClickButtons && now - fLastClick <= fClickSpeed
            && std::fabs(d.x) <= 4 && std::fabs(d.y) <= 4)
            fClicks++;
        else
            fClicks = 1;
        fLastClick = now;
        fLastClickButtons = buttons;
        fLastClickWhere = fPointer;
        fLastClickWindow = window;
        YMessage down(Y_MOUSE_DOWN);
        AddMouseFields(&down, window, buttons);
        down.AddInt32("clicks", fClicks);
        Send(window, &down);
        return;
    }
    if (buttons == 0) {
        ServerWindow* window = fCapture;
        bool moving = fMovingWindow || fResizing != 0;
        int32 pressed = fPressedButton;
        fCapture = nullptr;
        fMovingWindow = false;
        fResizing = 0;
        fPressedButton = 0;
        if (window != nullptr && pressed != 0) {
            if (pressed == kCloseButton && CloseButton(window).Contains(fPointer)) {
                YMessage quit(Y_QUIT_REQUESTED);
                Send(window, &quit);
            } else if (pressed == kZoomButton && ZoomButton(window).Contains(fPointer)) {
                YMessage zoom(Y_ZOOM);
                Send(window, &zoom);
            }
            return;
        }
        if (fDrag != nullptr) {
            std::unique_ptr<YMessage> drag = std::move(fDrag);
            EndDragImage();
            ServerWindow* target = WindowAt(fPointer);
            if (target != nullptr && target->frame.Contains(fPointer)) {
                drag->SetDropPoint(fPointer.x, fPointer.y, fDragOffset.x, fDragOffset.y);
                YMessenger replyTo;
                drag->FindMessenger("_reply_to", &replyTo);
                drag->RemoveName("_reply_to");
                Send(target, drag.get(), &replyTo);
            }
        }
        if (window == nullptr || moving)
            return;
        YMessage up(Y_MOUSE_UP);
        AddMouseFields(&up, window, 0);
        Send(window, &up);
        return;
    }
    // Buttons added or released while others stay down: a moved message.
    ServerWindow* window = fCapture != nullptr ? fCapture : WindowAt(fPointer);
    if (window != nullptr) {
        YMessage moved(Y_MOUSE_MOVED);
        AddMouseFields(&moved, window, buttons);
        Send(window, &moved);
    }
}

void DisplayServer::KeyEvent(uint32 key, bool down, const std::string& text, int32 deadKey, bool exact,
    char hostChar)
{
    // Text without a raw code (a character the host or the control tool
    // typed through no key of the keyboard) still types.
    if (key >= 128 || (key == 0 && text.empty() && deadKey == 0))
        return;
    fLastInput = system_time();
    note_user_input();
    uint8 bit = static_cast<uint8>(1u << (7 - key % 8));
    bool wasDown = key != 0 && (fKeyStates[key / 8] & bit);
    if (key != 0) {
        if (down)
            fKeyStates[key / 8] |= bit;
        else
            fKeyStates[key / 8] &= static_cast<uint8>(~bit);
    }
    bool lock = false;
    uint32 modifier = ModifierForKey(fKeyMap.map, key, &lock);
    if (modifier != 0) {
        uint32 old = fModifiers;
        if (lock) {
            if (down && !wasDown) {
                fModifiers ^= modifier;
                LocksChanged();
            }
        } else if (down) {
            fModifiers |= modifier;
        } else {
            fModifiers &= ~(modifier & ~(Y_SHIFT_KEY | Y_COMMAND_KEY | Y_CONTROL_KEY | Y_OPTION_KEY));
            // The general bit goes when neither side is held any more.
            const uint32 pairs[][3] = {
                {Y_SHIFT_KEY, Y_LEFT_SHIFT_KEY, Y_RIGHT_SHIFT_KEY},
                {Y_COMMAND_KEY, Y_LEFT_COMMAND_KEY, Y_RIGHT_COMMAND_KEY},
                {Y_CONTROL_KEY, Y_LEFT_CONTROL_KEY, Y_RIGHT_CONTROL_KEY},
                {Y_OPTION_KEY, Y_LEFT_OPTION_KEY, Y_RIGHT_OPTION_KEY},
            };
            for (const auto& pair : pairs) {
                if ((modifier & pair[0]) && !(fModifiers & (pair[1] | pair[2])))
                    fModifiers &= ~pair[0];
            }
        }
        ServerWindow* keyTarget = MenuGrab() != nullptr ? MenuGrab() : fActive;
        if (old != fModifiers && keyTarget != nullptr) {
            YMessage notice(Y_MODIFIERS_CHANGED);
            notice.AddInt64("when", system_time());
            notice.AddInt32("modifiers", static_cast<int32>(fModifiers));
            notice.AddInt32("yeb:old_modifiers", static_cast<int32>(old));
            notice.AddData("states", Y_RAW_TYPE, fKeyStates, 16);
            Send(keyTarget, &notice);
        }
        return;
    }
    ServerWindow* keyTarget = MenuGrab() != nullptr ? MenuGrab() : fActive;
    // The host layout types a key the map in force leaves as the built-in
    // map has it; a key the map in force changed (a map edited in Keymap,
    // another layout put in force) types the map's string, dead keys
    // included, whatever the host layout gives it.
    const KeyMapData& builtIn = DefaultKeyMap();
    bool remapped = !exact && key != 0 && KeyString(fKeyMap, key, fModifiers) != KeyString(builtIn, key, fModifiers);
    std::string hostText = remapped ? std::string() : text;
    if (remapped)
        deadKey = 0;
    // The host layout's text is taken unless it is a control character:
    // those (Return, Backspace, arrows, Control with a letter) are the key
    // map's, so every layout gives the system's codes for them.
    std::string bytes = !hostText.empty() && (exact || (uint8(hostText[0]) >= 0x20 && hostText[0] != 0x7f))
        ? hostText
        : KeyString(fKeyMap, key, fModifiers);
    // Control types by the host layout's character on the key: Control-Z
    // is the key marked Z, and a key that is no letter types its own
    // character, as the control table has it for such keys.
    if (hostChar != 0 && key != 0 && !remapped && (fModifiers & Y_CONTROL_KEY)) {
        bytes = isalpha(static_cast<uint8>(hostChar))
            ? std::string(1, static_cast<char>(tolower(static_cast<uint8>(hostChar)) - 'a' + 1))
            : std::string(1, hostChar);
    }
    // A dead key types nothing; the next key that has a string types the
    // composed one when the dead key pairs it, else its own.
    int32 dead = deadKey != 0 ? deadKey : hostText.empty() ? DeadKeyFor(fKeyMap, key, fModifiers) : 0;
    if (dead != 0) {
        if (down && !wasDown)
            fPendingDeadKey = dead;
        return;
    }
    if (down && !wasDown && fPendingDeadKey != 0 && !bytes.empty()) {
        bytes = ComposeDeadKey(fKeyMap, fPendingDeadKey, bytes);
        fPendingDeadKey = 0;
    }
    if (keyTarget == nullptr)
        return;
    YMessage message(bytes.empty() ? (down ? Y_UNMAPPED_KEY_DOWN : Y_UNMAPPED_KEY_UP)
                                   : (down ? Y_KEY_DOWN : Y_KEY_UP));
    message.AddInt64("when", system_time());
    message.AddInt32("key", static_cast<int32>(key));
    message.AddInt32("modifiers", static_cast<int32>(fModifiers));
    message.AddData("states", Y_RAW_TYPE, fKeyStates, 16);
    if (!bytes.empty()) {
        for (char c : bytes)
            message.AddInt8("byte", static_cast<int8>(c));
        message.AddString("bytes", bytes.c_str());
        std::string raw = key != 0 ? KeyString(fKeyMap, key, 0) : std::string();
        // Shortcuts go by the letter on the key: where the host layout or the
        // built-in map has a letter there and the map in force leaves the key
        // as built in, the host layout's character is the raw one.
        if (hostChar != 0 && !raw.empty() && raw == KeyString(builtIn, key, 0)
            && (isalpha(static_cast<uint8>(hostChar)) || (raw.size() == 1 && isalpha(static_cast<uint8>(raw[0])))))
            raw = std::string(1, hostChar);
        message.AddInt32("raw_char", raw.empty() ? 0 : static_cast<uint8>(raw[0]));
    }
    if (down && wasDown)
        message.AddInt32("yeb:key_repeat", 1);
    Send(keyTarget, &message);
}

void DisplayServer::Wheel(float dx, float dy)
{
    fLastInput = system_time();
    note_user_input();
    ServerWindow* window = fCapture != nullptr ? fCapture : WindowAt(fPointer);
    if (window == nullptr || (dx == 0 && dy == 0))
        return;
    YMessage message(Y_MOUSE_WHEEL_CHANGED);
    AddMouseFields(&message, window, fButtons);
    message.AddFloat("yeb:wheel_delta_x", dx);
    message.AddFloat("yeb:wheel_delta_y", dy);
    Send(window, &message);
}

// The frontmost shown menu window, which takes all input while it shows.
ServerWindow* DisplayServer::MenuGrab() const
{
    for (ServerWindow* window : fWindows) {
        if (window->feel == kMenuWindowFeel && Visible(window))
            return window;
    }
    return nullptr;
}

// ---- menu settings

void DisplayServer::LoadMenuInfo()
{
    get_default_menu_info(&fMenuInfo);
    char folder[Y_PATH_NAME_LENGTH];
    if (find_directory(Y_USER_SETTINGS_DIRECTORY, folder, sizeof(folder), false) != Y_OK)
        return;
    std::string path = std::string(folder) + "/" + kMenuSettingsName;
    FILE* file = fopen(path.c_str(), "rb");
    if (file == nullptr)
        return;
    menu_info info;
    // Only a file of exactly one record is taken.
    bool whole = fread(&info, 1, sizeof(info), file) == sizeof(info) && fgetc(file) == EOF;
    fclose(file);
    if (!whole)
        return;
    info.font_family[sizeof(info.font_family) - 1] = '\0';
    info.font_style[sizeof(info.font_style) - 1] = '\0';
    fMenuInfo = info;
}

void DisplayServer::SaveMenuInfo()
{
    char folder[Y_PATH_NAME_LENGTH];
    if (find_directory(Y_USER_SETTINGS_DIRECTORY, folder, sizeof(folder), true) != Y_OK)
        return;
    write_settings_file(std::string(folder) + "/" + kMenuSettingsName, &fMenuInfo, sizeof(fMenuInfo));
}

void DisplayServer::HandleMenuInfo(YMessage* request)
{
    if (request->what == kDsGetMenuInfo) {
        YMessage fields;
        fields.AddData("info", Y_RAW_TYPE, &fMenuInfo, sizeof(fMenuInfo));
        Reply(request, Y_OK, &fields);
        return;
    }
    const void* data = nullptr;
    ssize_t size = 0;
    if (request->FindData("info", Y_RAW_TYPE, &data, &size) != Y_OK || size != sizeof(menu_info)) {
        Reply(request, Y_BAD_VALUE);
        return;
    }
    memcpy(&fMenuInfo, data, sizeof(fMenuInfo));
    fMenuInfo.font_family[sizeof(fMenuInfo.font_family) - 1] = '\0';
    fMenuInfo.font_style[sizeof(fMenuInfo.font_style) - 1] = '\0';
    SaveMenuInfo();
    Reply(request, Y_OK);
    // Every window's menus draw by the new settings at once.
    for (ServerWindow* window : fWindows) {
        YMessage notice(kDsMenusChanged);
        Send(window, &notice);
    }
}

// ---- control

// Windows of teams that died without deleting them go.
void DisplayServer::PruneDeadWindows()
{
    std::vector<ServerWindow*> dead;
    for (ServerWindow* window : fWindows) {
        team_info info;
        if (window->team >= 0 && get_team_info(window->team, &info) == Y_BAD_TEAM_ID)
            dead.push_back(window);
    }
    for (ServerWindow* window : dead)
        RemoveWindow(window);
}

void DisplayServer::HandleListWindows(YMessage* request)
{
    PruneDeadWindows();
    YMessage fields;
    for (ServerWindow* window : fWindows) {
        fields.AddInt32("id", window->id);
        fields.AddString("title", window->title.c_str());
        fields.AddRect("frame", window->frame);
        fields.AddInt32("team", window->team);
        fields.AddInt32("port", window->target.Port());
        fields.AddInt32("token", window->target.Token());
        fields.AddInt32("look", window->look);
        fields.AddInt32("feel", window->feel);
        fields.AddUInt32("flags", window->flags);
        fields.AddUInt32("workspaces", window->workspaces);
        fields.AddInt32("hidden", !Visible(window));
        fields.AddInt32("team_hidden", window->hidden);
        fields.AddInt32("minimized", window->minimized);
        fields.AddInt32("active", window == fActive);
        fields.AddRect("close", CloseButton(window));
        fields.AddRect("zoom", ZoomButton(window));
    }
    Reply(request, Y_OK, &fields);
}

void DisplayServer::HandleScreenshot(YMessage* request)
{
    int32 source = -1;
    if (request->FindInt32("area", &source) != Y_OK) {
        Reply(request, Y_BAD_VALUE);
        return;
    }
    YRect rect = fComposite->Bounds();
    int32 id;
    if (request->FindInt32("window", &id) == Y_OK) {
        ServerWindow* window = Find(id);
        if (window == nullptr) {
            Reply(request, Y_BAD_VALUE);
            return;
        }
        rect = OuterFrame(window) & rect;
    }
    if (!rect.IsValid()) {
        Reply(request, Y_BAD_VALUE);
        return;
    }
    int32 width = rect.IntegerWidth() + 1;
    int32 height = rect.IntegerHeight() + 1;
    // Only into an area of the team that asks.
    area_info info;
    YMessenger sender = request->ReturnAddress();
    if (get_area_info(source, &info) != Y_OK || info.size < size_t(width) * height * 4
        || (sender.Team() >= 0 && info.team != sender.Team())) {
        Reply(request, Y_BAD_VALUE);
        return;
    }
    void* address = nullptr;
    area_id clone = clone_area("screenshot", &address, Y_ANY_ADDRESS, Y_READ_AREA | Y_WRITE_AREA, source);
    if (clone < 0) {
        Reply(request, clone);
        return;
    }
    uint8* out = static_cast<uint8*>(address);
    int32 left = static_cast<int32>(rect.left);
    int32 top = static_cast<int32>(rect.top);
    // What the screen shows: what a card scans out, else the composed
    // screen through its own colour space when not 32-bit.
    bool scanned = fBackend->ScanOut(rect, out);
    for (int32 y = 0; y < height && !scanned; y++) {
        uint8* row = out + size_t(y) * width * 4;
        if (fScreen == nullptr) {
            memcpy(row, fComposite->RowAt(top + y) + left * 4, size_t(width) * 4);
            for (int32 x = 0; x < width; x++)
                row[x * 4 + 3] = 255;
            continue;
        }
        for (int32 x = 0; x < width; x++) {
            rgb_color color = fScreen->ColorAt(left + x, top + y);
            row[x * 4] = color.blue;
            row[x * 4 + 1] = color.green;
            row[x * 4 + 2] = color.red;
            row[x * 4 + 3] = 255;
        }
    }
    delete_area(clone);
    YMessage fields;
    fields.AddInt32("width", width);
    fields.AddInt32("height", height);
    fields.AddRect("frame", rect);
    Reply(request, Y_OK, &fields);
}

// ---- dispatch

void DisplayServer::MessageReceived(YMessage* message)
{
    switch (message->what) {
        case kDsScreenInfo:
            HandleScreenInfo(message);
            return;
        case kDsCreateWindow:
            HandleCreate(message);
            return;
        case kDsDeleteWindow: {
            ServerWindow* window = FindFromRequest(message);
            if (window != nullptr)
                RemoveWindow(window);
            Reply(message, window != nullptr ? Y_OK : Y_BAD_VALUE);
            return;
        }
        case kDsSetWindow:
            HandleSet(message);
            return;
        case kDsActivateWindow: {
            bool active = true;
            message->FindBool("active", &active);
            // Any team may bring a window forward (the roster does it for
            // the task bar and for a second launch of a running
            // application); only the window's own team gives its focus away.
            int32 id = -1;
            ServerWindow* window = !active ? FindFromRequest(message)
                : message->FindInt32("window", &id) == Y_OK ? Find(id) : nullptr;
            if (window != nullptr && active && !window->hidden && !window->minimized && !Shown(window)) {
                // Shown on other workspaces only: the first of them comes
                // forward with it.
                for (int32 workspace = 0; workspace < fWorkspaceCount; workspace++) {
                    if (window->workspaces & (1u << workspace)) {
                        ActivateWorkspace(workspace);
                        break;
                    }
                }
            }
            if (window != nullptr && Shown(window)) {
                if (active)
                    Activate(window);
                else if (fActive == window) {
                    // Passes the focus to the next window.
                    fWindows.erase(std::remove(fWindows.begin(), fWindows.end(), window), fWindows.end());
                    fWindows.push_back(window);
                    ActivateFront();
                    ComposeAll();
                }
            }
            Reply(message, window != nullptr ? Y_OK : Y_BAD_VALUE);
            return;
        }
        case kDsSendBehind: {
            ServerWindow* window = FindFromRequest(message);
            int32 behind = -1;
            message->FindInt32("behind", &behind);
            if (window != nullptr) {
                fWindows.erase(std::remove(fWindows.begin(), fWindows.end(), window), fWindows.end());
                auto at = std::find(fWindows.begin(), fWindows.end(), Find(behind));
                fWindows.insert(at == fWindows.end() ? fWindows.end() : at + 1, window);
                Restack();
                if (fActive == window)
                    ActivateFront();
                ComposeAll();
            }
            Reply(message, window != nullptr ? Y_OK : Y_BAD_VALUE);
            return;
        }
        case kDsUpdate:
            HandleUpdate(message);
            return;
        case kDsDrawBitmap:
            HandleDrawBitmap(message);
            return;
        case kDsGetMouse: {
            YMessage fields;
            fields.AddPoint("where", fPointer);
            fields.AddInt32("buttons", static_cast<int32>(fButtons));
            fields.AddBool("dragging", fDrag != nullptr);
            Reply(message, Y_OK, &fields);
            return;
        }
        case kDsGetInput:
            HandleGetInput(message);
            return;
        case kDsSetInput:
            HandleSetInput(message);
            return;
        case kDsGetKeyMap: {
            YMessage fields;
            fields.AddData("map", Y_RAW_TYPE, &fKeyMap.map, sizeof(key_map));
            fields.AddData("keys", Y_RAW_TYPE, fKeyMap.keys.data(), fKeyMap.keys.size());
            Reply(message, Y_OK, &fields);
            return;
        }
        case kDsCursor: {
            int32 op = -1;
            message->FindInt32("op", &op);
            status_t status = Y_OK;
            const void* data;
            ssize_t size;
            switch (op) {
                case kCursorSet:
                    if (message->FindData("data", Y_RAW_TYPE, &data, &size) == Y_OK && size == 68)
                        fCursor.assign(static_cast<const uint8*>(data), static_cast<const uint8*>(data) + 68);
                    else
                        status = Y_BAD_VALUE;
                    break;
                case kCursorHide:
                    fCursorHidden++;
                    break;
                case kCursorShow:
                    if (fCursorHidden > 0)
                        fCursorHidden--;
                    break;
                case kCursorObscure:
                    fCursorObscured = true;
                    break;
                case kCursorSetView: {
                    ServerWindow* window = FindFromRequest(message);
                    if (window == nullptr)
                        status = Y_BAD_VALUE;
                    else if (message->FindData("data", Y_RAW_TYPE, &data, &size) != Y_OK)
                        window->viewCursor.clear();
                    else if (size == 68)
                        window->viewCursor.assign(static_cast<const uint8*>(data),
                            static_cast<const uint8*>(data) + 68);
                    else
                        status = Y_BAD_VALUE;
                    break;
                }
                case kCursorGet: {
                    const std::vector<uint8>& cursor = CursorInForce();
                    YMessage fields;
                    fields.AddData("data", Y_RAW_TYPE, cursor.data(), ssize_t(cursor.size()));
                    fields.AddBool("shown", fCursorHidden == 0 && !fCursorObscured);
                    Reply(message, Y_OK, &fields);
                    return;
                }
                default:
                    status = Y_BAD_VALUE;
            }
            UpdateCursor();
            Reply(message, status);
            return;
        }
        case kDsSetScreen:
            HandleSetScreen(message);
            return;
        case kDsListWindows:
            HandleListWindows(message);
            return;
        case kDsInjectMouse: {
            TookHostInput(message);
            YPoint where;
            if (message->FindPoint("where", &where) != Y_OK) {
                Reply(message, Y_BAD_VALUE);
                return;
            }
            MovePointer(where);
            int32 buttons;
            if (message->FindInt32("buttons", &buttons) == Y_OK)
                SetButtons(static_cast<uint32>(buttons) & 7);
            Reply(message, Y_OK);
            return;
        }
        case kDsInjectKey: {
            TookHostInput(message);
            int32 key = 0;
            bool down = true;
            const char* bytes = nullptr;
            const char* text = nullptr;
            int32 deadKey = 0;
            message->FindString("bytes", &bytes);
            message->FindString("yeb:text", &text);
            message->FindInt32("yeb:dead_key", &deadKey);
            bool lock = false;
            bool typesSomething = (text != nullptr && text[0] != '\0') || deadKey != 0 || bytes != nullptr;
            if (message->FindInt32("key", &key) != Y_OK || key < (typesSomething ? 0 : 1) || key >= 128
                || deadKey < 0 || deadKey > 5
                || (bytes != nullptr && (bytes[0] == '\0' || ModifierForKey(fKeyMap.map, uint32(key), &lock)))) {
                Reply(message, Y_BAD_VALUE);
                return;
            }
            message->FindBool("down", &down);
            int32 hostChar = 0;
            message->FindInt32("yeb:host_char", &hostChar);
            if (hostChar <= 0x20 || hostChar >= 0x7f)
                hostChar = 0;
            if (bytes != nullptr)
                KeyEvent(static_cast<uint32>(key), down, bytes, 0, true);
            else
                KeyEvent(static_cast<uint32>(key), down, text != nullptr ? std::string(text) : std::string(), deadKey,
                    false, static_cast<char>(hostChar));
            Reply(message, Y_OK);
            return;
        }
        case kDsControlActivate: {
            // As a click on the window's tab: to the front, and the focus
            // unless the window avoids it (or a modal window takes it).
            int32 id = -1;
            message->FindInt32("window", &id);
            ServerWindow* window = Find(id);
            if (window == nullptr || !Shown(window) || window->feel == kMenuWindowFeel) {
                Reply(message, Y_BAD_VALUE);
                return;
            }
            ServerWindow* modal = (window->flags & Y_AVOID_FOCUS) ? nullptr : ModalBlocking(window);
            if (window->flags & Y_AVOID_FOCUS)
                BringToFront(window);
            else
                Activate(window);
            // The window waiting for a modal window says which one.
            YMessage fields;
            if (modal != nullptr)
                fields.AddInt32("modal", modal->id);
            Reply(message, Y_OK, &fields);
            return;
        }
        case kDsInjectWheel: {
            TookHostInput(message);
            float dx = 0, dy = 0;
            if (message->FindFloat("dx", &dx) != Y_OK || message->FindFloat("dy", &dy) != Y_OK
                || !std::isfinite(dx) || !std::isfinite(dy)) {
                Reply(message, Y_BAD_VALUE);
                return;
            }
            Wheel(dx, dy);
            Reply(message, Y_OK);
            return;
        }
        case kDsScreenshot:
            HandleScreenshot(message);
            return;
        case kDsInputSent: {
            int32 id = -1;
            message->FindInt32("window", &id);
            ServerWindow* window = Find(id);
            if (window == nullptr || window->pending.empty()) {
                Reply(message, window != nullptr ? Y_OK : Y_BAD_VALUE);
                return;
            }
            window->pending.push_back({YMessage(), YMessenger(), std::unique_ptr<YMessage>(DetachCurrentMessage())});
            return;
        }
        case kSendPending:
            if (!message->IsSourceRemote())
                SendPending();
            return;
        case kPruneDead:
            if (message->IsSourceRemote())
                return;
            PruneDeadWindows();
            if (fWindows.empty())
                fPruneTicker.reset();
            return;
        case kDsDragMessage: {
            YMessage drag;
            YRect rect;
            if (message->FindMessage("message", &drag) == Y_OK && fButtons != 0) {
                fDrag = std::make_unique<YMessage>(drag);
                // Where the pointer holds the dragged rectangle (or image).
                fDragOffset = message->FindRect("rect", &rect) == Y_OK ? fPointer - rect.LeftTop() : YPoint();
                EndDragImage();
                const void* pixels = nullptr;
                ssize_t size = 0;
                int32 width = 0, height = 0;
                if (message->FindData("image", Y_RAW_TYPE, &pixels, &size) == Y_OK
                    && message->FindInt32("image_width", &width) == Y_OK
                    && message->FindInt32("image_height", &height) == Y_OK && width > 0 && height > 0
                    && width <= 256 && height <= 256 && size == ssize_t(width) * height * 4) {
                    fDragImage.resize(size_t(width) * height);
                    memcpy(fDragImage.data(), pixels, size_t(size));
                    fDragImageWidth = width;
                    fDragImageAlpha = message->GetBool("image_alpha", false);
                    YPoint at = fPointer - fDragOffset;
                    fDragImageRect.Set(at.x, at.y, at.x + width - 1, at.y + height - 1);
                    Compose(fDragImageRect);
                }
            }
            Reply(message, Y_OK);
            return;
        }
        case kDsGetMenuInfo:
        case kDsSetMenuInfo:
            HandleMenuInfo(message);
            return;
        case kDsQuitServer:
            Reply(message, Y_OK);
            // The windows' connections end with the server: each window is
            // asked to quit, as by its close button, so that no application
            // waits for ever on a screen that is gone (its later calls to the
            // server fail at once).
            for (ServerWindow* window : std::vector<ServerWindow*>(fWindows)) {
                YMessage quit(Y_QUIT_REQUESTED);
                Send(window, &quit);
            }
            // A busy window is waited for a little, as the server ends.
            SendPending(100000);
            Quit();
            return;
        default:
            break;
    }
    if (message->IsSourceWaiting())
        Reply(message, Y_BAD_VALUE);
    else
        YLooper::MessageReceived(message);
}

}   // namespace yeb::display
