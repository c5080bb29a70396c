// A key typed on the X display (Xvfb) until its glyph shows in the display
// server's X window: the X event reaches the server, becomes a key message
// to the window, the view draws the glyph into the window's back buffer,
// the server composes it and puts the rectangle into its X window. The
// baseline does the last part alone, in this process: the glyph drawn
// straight into a bitmap and that rectangle put into an X window.
// Each reads the rectangle back once the X server has drawn into the
// window: the baseline right behind its own put (the X server takes one
// client's requests in order), the key only on the X server's word that
// the display server drew into its window (a Damage event), again on each
// such word until it shows the glyph. Reading it back before the word, or
// in a busy loop, would keep the one-threaded X server busy with this
// program's requests, and the display server's would wait behind them:
// the wait would measure itself. Starts its own Xvfb and display server.
//
// Each pair runs twice: /1 with the read-back timed, /0 without it. The
// baseline's read-back is also its word that the put is done, one round
// trip to the X server; the key's comes after the Damage word, a round
// trip more. Untimed, each is timed up to the X server's word that the
// glyph is in (the Damage event; the reply to a sync behind the put) and
// the read-back only checks it.
//
// A bare X round trip (a sync) is timed too: two hand-offs between this
// program and the X server, as the baseline has. The key passes six (here
// to the X server, to the display server, to this program's window, back
// to the display server, to the X server, here), so three round trips are
// what the hand-offs alone cost it, before any work of its own.

#include "Bitmap.h"
#include "DisplayLaunch.h"
#include "InterfaceDefs.h"
#include "View.h"
#include "Window.h"

#include <ground/Kernel.h>

#include <benchmark/benchmark.h>
#include <testing/BenchRatio.h>
#include <testing/BenchRoot.h>
#include <testing/TestRoot.h>
#include <testing/XWindows.h>

#include <X11/extensions/Xdamage.h>
#include <X11/keysym.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <poll.h>
#include <string>
#include <vector>

namespace {

// The glyph's box, in the view and in the baseline's bitmap.
const YRect kGlyph(0, 0, 23, 23);
const YPoint kBaseline(4, 18);
const YPoint kWindowAt(20, 30);

void DrawGlyph(YView* view, char c)
{
    view->SetHighColor(make_color(255, 255, 255));
    view->FillRect(kGlyph);
    view->SetHighColor(make_color(0, 0, 0));
    char text[2] = {c, '\0'};
    view->DrawString(text, kBaseline);
}

// Shows the last key typed.
class GlyphView : public YView {
public:
    GlyphView() : YView(kGlyph, "glyph", Y_FOLLOW_NONE, Y_WILL_DRAW) {}
    void Draw(YRect) override { DrawGlyph(this, fTyped); }
    void KeyDown(const char* bytes, int32 numBytes) override
    {
        if (numBytes != 1)
            return;
        fTyped = bytes[0];
        Invalidate(kGlyph);
    }
    char fTyped = ' ';
};

struct Shared {
    Display* x = nullptr;
    Window server = 0;   // the display server's X window
    Window own = 0;      // the baseline's
    GC gc = nullptr;
    int damageEvent = 0;   // the Damage extension's first event code
    Damage serverDamage = 0, ownDamage = 0;
    std::vector<uint8> shown[2];   // the glyph box as it shows, per key
};
Shared sShared;
const char kKeys[2] = {'x', 'o'};

// The box at (x, y) of an X window, B, G, R rows.
std::vector<uint8> Read(Window window, int x, int y)
{
    int width = kGlyph.IntegerWidth() + 1, height = kGlyph.IntegerHeight() + 1;
    std::vector<uint8> pixels(size_t(width) * height * 3);
    XImage* image = XGetImage(sShared.x, window, x, y, width, height, AllPlanes, ZPixmap);
    if (image == nullptr)
        return pixels;
    for (int row = 0; row < height; row++) {
        for (int column = 0; column < width; column++) {
            unsigned long pixel = XGetPixel(image, column, row);
            uint8* out = &pixels[(size_t(row) * width + column) * 3];
            out[0] = pixel & 0xff;
            out[1] = (pixel >> 8) & 0xff;
            out[2] = (pixel >> 16) & 0xff;
        }
    }
    XDestroyImage(image);
    return pixels;
}

// Waits until the X server reports a drawing into the window of `damage`,
// then takes the report back. False at the deadline.
bool WaitForDamage(Damage damage, bigtime_t deadline)
{
    for (;;) {
        while (XPending(sShared.x) > 0) {
            XEvent event;
            XNextEvent(sShared.x, &event);
            if (event.type == sShared.damageEvent + XDamageNotify
                && reinterpret_cast<XDamageNotifyEvent*>(&event)->damage == damage) {
                XDamageSubtract(sShared.x, damage, None, None);
                return true;
            }
        }
        bigtime_t left = deadline - system_time();
        if (left <= 0)
            return false;
        pollfd pfd = {ConnectionNumber(sShared.x), POLLIN, 0};
        poll(&pfd, 1, int(std::min<bigtime_t>(left / 1000 + 1, 100)));
    }
}

void SendKey(KeySym sym)
{
    for (bool press : {true, false}) {
        XKeyEvent event = {};
        event.type = press ? KeyPress : KeyRelease;
        event.display = sShared.x;
        event.window = sShared.server;
        event.root = DefaultRootWindow(sShared.x);
        event.keycode = XKeysymToKeycode(sShared.x, sym);
        event.same_screen = True;
        XSendEvent(sShared.x, sShared.server, True, press ? KeyPressMask : KeyReleaseMask,
            reinterpret_cast<XEvent*>(&event));
    }
    XFlush(sShared.x);
}

// Reads the box back until it is `expected`, waiting for a Damage word
// between reads; with `timed` false the reads themselves are not timed.
bool ReadUntilShown(benchmark::State& state, Window window, Damage damage, int x, int y,
    const std::vector<uint8>& expected, bool timed, bigtime_t deadline)
{
    for (;;) {
        if (!timed)
            state.PauseTiming();
        bool shown = Read(window, x, y) == expected;
        if (!timed)
            state.ResumeTiming();
        if (shown)
            return true;
        if (!WaitForDamage(damage, deadline))
            return false;
    }
}

void BM_KeyToGlyphInTheXWindow(benchmark::State& state)
{
    if (sShared.server == 0) {
        state.SkipWithError("no display server on Xvfb");
        return;
    }
    bool timedRead = state.range(0) != 0;
    int i = 0;
    for (auto _ : state) {
        int which = i++ % 2;
        SendKey(kKeys[which] == 'x' ? XK_x : XK_o);
        bigtime_t deadline = system_time() + 5000000;
        if (!WaitForDamage(sShared.serverDamage, deadline)
            || !ReadUntilShown(state, sShared.server, sShared.serverDamage, int(kWindowAt.x), int(kWindowAt.y),
                sShared.shown[which], timedRead, deadline)) {
            state.SkipWithError("the glyph did not show");
            return;
        }
    }
}
BENCHMARK(BM_KeyToGlyphInTheXWindow)->Arg(1)->Arg(0)->UseRealTime()->MinTime(2);

void BM_GlyphIntoTheBackBufferAndToX(benchmark::State& state)
{
    if (sShared.own == 0) {
        state.SkipWithError("no X window");
        return;
    }
    YBitmap bitmap(kGlyph, Y_RGB32, true);
    auto* view = new YView(kGlyph, "glyph", Y_FOLLOW_NONE, Y_WILL_DRAW);
    bitmap.Lock();
    bitmap.AddChild(view);
    bitmap.Unlock();
    int depth = DefaultDepth(sShared.x, DefaultScreen(sShared.x));
    XImage* image = XCreateImage(sShared.x, DefaultVisual(sShared.x, DefaultScreen(sShared.x)), depth, ZPixmap, 0,
        static_cast<char*>(bitmap.Bits()), kGlyph.IntegerWidth() + 1, kGlyph.IntegerHeight() + 1, 32,
        bitmap.BytesPerRow());
    // What each glyph looks like once drawn.
    std::vector<uint8> expected[2];
    for (int which = 0; which < 2; which++) {
        bitmap.Lock();
        DrawGlyph(view, kKeys[which]);
        view->Sync();
        bitmap.Unlock();
        XPutImage(sShared.x, sShared.own, sShared.gc, image, 0, 0, 0, 0, image->width, image->height);
        XSync(sShared.x, False);
        expected[which] = Read(sShared.own, 0, 0);
    }
    bool timedRead = state.range(0) != 0;
    int i = 0;
    for (auto _ : state) {
        int which = i++ % 2;
        bitmap.Lock();
        DrawGlyph(view, kKeys[which]);
        view->Sync();
        bitmap.Unlock();
        XPutImage(sShared.x, sShared.own, sShared.gc, image, 0, 0, 0, 0, image->width, image->height);
        bigtime_t deadline = system_time() + 5000000;
        if (timedRead) {
            XFlush(sShared.x);
        } else {
            // The reply to a request behind the put: the put is done.
            XSync(sShared.x, False);
        }
        if (!ReadUntilShown(state, sShared.own, sShared.ownDamage, 0, 0, expected[which], timedRead, deadline)) {
            state.SkipWithError("the glyph did not show");
            break;
        }
    }
    image->data = nullptr;
    XDestroyImage(image);
}
BENCHMARK(BM_GlyphIntoTheBackBufferAndToX)->Arg(1)->Arg(0)->UseRealTime()->MinTime(2);

// Two hand-offs and nothing else.
void BM_XRoundTrip(benchmark::State& state)
{
    if (sShared.x == nullptr) {
        state.SkipWithError("no X display");
        return;
    }
    for (auto _ : state)
        XSync(sShared.x, False);
}
BENCHMARK(BM_XRoundTrip)->UseRealTime()->MinTime(2);

}   // namespace

int main(int argc, char** argv)
{
    char root[] = "/tmp/verdan-bench-XXXXXX";
    if (mkdtemp(root) == nullptr)
        return 1;
    setenv("VERDAN_ROOT", root, 1);
    setenv("VERDAN_KERNEL_SERVICE", (std::string(VERDAN_BINARY_DIR) + "/bin/verdan_kernel").c_str(), 1);
    YWindow* window = nullptr;
    {
        verdan_test::Services services;
        std::string display;
        if (services.StartXvfb("640x480x24", &display) != Y_OK
            || services.StartDisplay("320x240", DisplayBackend::X11, {"--x11", display}) != Y_OK) {
            fprintf(stderr, "cannot start Xvfb and the display server on it\n");
            return 1;
        }
        sShared.x = XOpenDisplay(display.c_str());
        if (sShared.x != nullptr) {
            verdan_test::wait_until([&] {
                return (sShared.server = verdan_test::find_x_window(sShared.x, DefaultRootWindow(sShared.x), "Verdan")) != 0;
            }, 10000000);
            sShared.own = XCreateSimpleWindow(sShared.x, DefaultRootWindow(sShared.x), 400, 0, 64, 64, 0, 0, 0);
            XMapWindow(sShared.x, sShared.own);
            sShared.gc = XCreateGC(sShared.x, sShared.own, 0, nullptr);
            int damageError = 0;
            if (XDamageQueryExtension(sShared.x, &sShared.damageEvent, &damageError)) {
                sShared.ownDamage = XDamageCreate(sShared.x, sShared.own, XDamageReportNonEmpty);
                if (sShared.server != 0)
                    sShared.serverDamage = XDamageCreate(sShared.x, sShared.server, XDamageReportNonEmpty);
            } else {
                fprintf(stderr, "the X server has no Damage extension\n");
                sShared.server = sShared.own = 0;
            }
            XSync(sShared.x, False);
        }
        if (sShared.server != 0) {
            window = new YWindow(YRect(kWindowAt.x, kWindowAt.y, kWindowAt.x + 99, kWindowAt.y + 59), "Glyph",
                Y_TITLED_WINDOW, 0);
            auto* view = new GlyphView;
            window->AddChild(view);
            window->Show();
            window->Lock();
            view->MakeFocus(true);
            window->Activate();
            window->Unlock();
            verdan_test::wait_until([&] { return window->IsActive(); }, 10000000);
            // The glyph box as each key leaves it, once the screen settles.
            for (int which = 0; which < 2; which++) {
                SendKey(kKeys[which] == 'x' ? XK_x : XK_o);
                std::vector<uint8> before, now;
                verdan_test::wait_until([&] {
                    before = Read(sShared.server, int(kWindowAt.x), int(kWindowAt.y));
                    snooze(200000);
                    now = Read(sShared.server, int(kWindowAt.x), int(kWindowAt.y));
                    return before == now && now != (which == 1 ? sShared.shown[0] : std::vector<uint8>());
                }, 10000000);
                sShared.shown[which] = now;
            }
            if (sShared.shown[0] == sShared.shown[1]) {
                fprintf(stderr, "the typed keys do not show in the X window\n");
                sShared.server = 0;
            }
        }
        benchmark::Initialize(&argc, argv);
        verdan_test::BenchTimes reporter;
        benchmark::RunSpecifiedBenchmarks(&reporter);
        benchmark::Shutdown();
        std::printf("\nbaseline: the glyph drawn straight into a bitmap and the rectangle put into an X window\n");
        reporter.PrintRatio("Key typed under Xvfb to its glyph in the X window, read-backs timed",
            "BM_KeyToGlyphInTheXWindow/1", "BM_GlyphIntoTheBackBufferAndToX/1", "goal: within 3x");
        reporter.PrintRatio("Key typed under Xvfb to its glyph in the X window, up to the X server's word",
            "BM_KeyToGlyphInTheXWindow/0", "BM_GlyphIntoTheBackBufferAndToX/0", "goal: within 3x");
        double trip = reporter.Time("BM_XRoundTrip"), key = reporter.Time("BM_KeyToGlyphInTheXWindow/0"),
               base = reporter.Time("BM_GlyphIntoTheBackBufferAndToX/0");
        if (trip > 0 && key > 0 && base > 0)
            std::printf("The hand-offs alone: a bare X round trip (two) takes %.1f us; the key's six at that cost "
                        "are %.1f us, %.2fx the baseline; the key takes %.2fx that\n",
                trip / 1000, 3 * trip / 1000, 3 * trip / base, key / (3 * trip));
        if (window != nullptr && window->Lock())
            window->Quit();
        if (sShared.x != nullptr)
            XCloseDisplay(sShared.x);
    }
    // The root goes once this program has ended: removed now, its kernel
    // service would end this program with the root's teams.
    verdan_test::remove_root_after_exit(root);
    return 0;
}
