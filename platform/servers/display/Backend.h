#pragma once
// Where the display server's screen goes: an in-memory screen (headless)
// or a live X window. A backend shows the composed screen and feeds host
// input back as raw key codes and pointer events.

#include "GraphicsDefs.h"
#include "Rect.h"

#include <ground/Status.h>
#include <ground/Types.h>

#include <memory>
#include <string>

class YBitmap;

namespace yeb::display {

class InputSink {
public:
    virtual ~InputSink() = default;
    virtual void PointerMoved(YPoint where) = 0;
    virtual void ButtonsChanged(YPoint where, uint32 buttons) = 0;
    // A key went down or up: its raw code (0 for a key the 101-key
    // keyboard lacks) and, from a host keyboard, the UTF-8 text its layout
    // typed (empty: the key map's string) or the dead key it is (1 acute,
    // 2 grave, 3 circumflex, 4 diaeresis, 5 tilde; 0 none). `hostChar` is
    // the printable ASCII character the host layout puts on the key without
    // modifiers (the letter printed on it), 0 when it has none.
    virtual void RawKey(uint32 key, bool down, const std::string& text, int32 deadKey, char hostChar) = 0;
    // Wheel steps, positive to the right and down.
    virtual void WheelMoved(float dx, float dy) = 0;
    virtual void HostClosed() = 0;
};

class Backend {
public:
    virtual ~Backend() = default;
    virtual const char* Name() const = 0;
    // Opens (or reopens, on a mode change) a screen of this size.
    virtual status_t Open(int32 width, int32 height) = 0;
    // Opens a screen of that size and colour space (the others show every
    // space from the 32-bit composed screen).
    virtual status_t OpenSpace(int32 width, int32 height, color_space) { return Open(width, height); }
    // The screen spaces (one bit each, as set_screen_space takes them) it
    // can show; a virtual screen shows every one.
    virtual uint32 Spaces() { return 0x0003ffff; }
    // Shows `rect` of the screen (32-bit B, G, R, A pixels in `screen`).
    virtual void Present(const YBitmap& screen, const YRect& rect) = 0;
    // The same, with the screen also in its own colour space (null when
    // that is the 32-bit one).
    virtual void PresentSpace(const YBitmap& screen, const YBitmap*, const YRect& rect) { Present(screen, rect); }
    // Drawing the backend does itself (a card's engine): a solid fill and a
    // copy of screen pixels; false when it cannot, and the composed pixels
    // are presented instead.
    virtual bool Fill(const YRect& rect, rgb_color color) { (void)rect, (void)color; return false; }
    virtual bool Copy(const YRect& from, YPoint to) { (void)from, (void)to; return false; }
    // The cursor's hot spot moved to `where`.
    virtual void MoveCursor(YPoint where) { (void)where; }
    // What the screen shows of `rect`, as 32-bit B, G, R, A rows without
    // padding, when the backend can tell (false: the composed screen is it).
    virtual bool ScanOut(const YRect& rect, uint8* pixels) { (void)rect, (void)pixels; return false; }
    virtual void SetSink(InputSink* sink) { fSink = sink; }
    // The cursor to show (68-byte platform form), or none while hidden.
    virtual void SetCursor(const uint8* data, bool visible) { (void)data, (void)visible; }
    // A backend with a keyboard of its own repeats the key held last:
    // after `delay`, `rate` times a second (none when rate <= 0), as more
    // downs of the same key.
    virtual void SetKeyRepeat(bigtime_t delay, int32 rate) { (void)delay, (void)rate; }
    // The system's locks now on (Caps Lock, Scroll Lock and Num Lock bits
    // of the modifiers): a host keyboard types by them, not by its own.
    virtual void SetLocks(uint32 locks) { (void)locks; }

protected:
    InputSink* fSink = nullptr;
};

// The in-memory screen: nothing leaves the server; input comes from the
// control tool only.
class HeadlessBackend : public Backend {
public:
    const char* Name() const override { return "headless"; }
    status_t Open(int32, int32) override { return Y_OK; }
    void Present(const YBitmap&, const YRect&) override {}
};

// The virtual screen in one X window on `display` (null: $DISPLAY).
std::unique_ptr<Backend> MakeX11Backend(const char* display, std::string* error);

// The screen on a graphics card of the machine, through a driver add-on;
// a monitor backend (an X window), when given, shows what the card scans
// out and brings the input.
std::unique_ptr<Backend> MakeCardBackend(const char* driverPath, std::string* error,
    std::unique_ptr<Backend> monitor = nullptr);

}   // namespace yeb::display
