// The virtual screen in one X window. A thread of ours reads the X events
// and hands them to the server as pointer moves, button states and keys;
// Present copies the changed part of the screen into the window. A key's
// raw code is its place on the keyboard (the XKB key name), so it is the
// same in every host layout; the text it types is the host layout's, in
// UTF-8 (unless the system's map in force changed the key), and the
// host's dead keys become the system's.
// The host's dead keys that the system has no table for (caron, ring,
// cedilla, ...) compose by the host's compose table with the key typed
// next, and type nothing themselves.
// The system's locks, not the host's, decide what Caps Lock and Num Lock
// make of a key. The host's own key repeats are left out: the key held
// last is repeated here, at the system's repeat delay and rate.

#include "Backend.h"

#include "Bitmap.h"
#include "InterfaceDefs.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <xkbcommon/xkbcommon-compose.h>
#include <xkbcommon/xkbcommon.h>

#include <ground/Kernel.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <thread>

namespace yeb::display {

namespace {

// Host key symbols to the raw key codes of the 101-key keyboard.
uint32 RawKeyFor(KeySym sym)
{
    if (sym >= XK_a && sym <= XK_z)
        sym = sym - XK_a + XK_A;
    static const struct {
        KeySym sym;
        uint8 key;
    } kTable[] = {
        {XK_Escape, 0x01}, {XK_F1, 0x02}, {XK_F2, 0x03}, {XK_F3, 0x04}, {XK_F4, 0x05},
        {XK_F5, 0x06}, {XK_F6, 0x07}, {XK_F7, 0x08}, {XK_F8, 0x09}, {XK_F9, 0x0a},
        {XK_F10, 0x0b}, {XK_F11, 0x0c}, {XK_F12, 0x0d}, {XK_Print, 0x0e},
        {XK_Scroll_Lock, 0x0f}, {XK_Pause, 0x10}, {XK_grave, 0x11}, {XK_1, 0x12},
        {XK_2, 0x13}, {XK_3, 0x14}, {XK_4, 0x15}, {XK_5, 0x16}, {XK_6, 0x17},
        {XK_7, 0x18}, {XK_8, 0x19}, {XK_9, 0x1a}, {XK_0, 0x1b}, {XK_minus, 0x1c},
        {XK_equal, 0x1d}, {XK_BackSpace, 0x1e}, {XK_Insert, 0x1f}, {XK_Home, 0x20},
        {XK_Prior, 0x21}, {XK_Num_Lock, 0x22}, {XK_KP_Divide, 0x23},
        {XK_KP_Multiply, 0x24}, {XK_KP_Subtract, 0x25}, {XK_Tab, 0x26}, {XK_Q, 0x27},
        {XK_W, 0x28}, {XK_E, 0x29}, {XK_R, 0x2a}, {XK_T, 0x2b}, {XK_Y, 0x2c},
        {XK_U, 0x2d}, {XK_I, 0x2e}, {XK_O, 0x2f}, {XK_P, 0x30}, {XK_bracketleft, 0x31},
        {XK_bracketright, 0x32}, {XK_backslash, 0x33}, {XK_Delete, 0x34}, {XK_End, 0x35},
        {XK_Next, 0x36}, {XK_KP_7, 0x37}, {XK_KP_Home, 0x37}, {XK_KP_8, 0x38},
        {XK_KP_Up, 0x38}, {XK_KP_9, 0x39}, {XK_KP_Prior, 0x39}, {XK_KP_Add, 0x3a},
        {XK_Caps_Lock, 0x3b}, {XK_A, 0x3c}, {XK_S, 0x3d}, {XK_D, 0x3e}, {XK_F, 0x3f},
        {XK_G, 0x40}, {XK_H, 0x41}, {XK_J, 0x42}, {XK_K, 0x43}, {XK_L, 0x44},
        {XK_semicolon, 0x45}, {XK_apostrophe, 0x46}, {XK_Return, 0x47}, {XK_KP_4, 0x48},
        {XK_KP_Left, 0x48}, {XK_KP_5, 0x49}, {XK_KP_Begin, 0x49}, {XK_KP_6, 0x4a},
        {XK_KP_Right, 0x4a}, {XK_Shift_L, 0x4b}, {XK_Z, 0x4c}, {XK_X, 0x4d}, {XK_C, 0x4e},
        {XK_V, 0x4f}, {XK_B, 0x50}, {XK_N, 0x51}, {XK_M, 0x52}, {XK_comma, 0x53},
        {XK_period, 0x54}, {XK_slash, 0x55}, {XK_Shift_R, 0x56}, {XK_Up, 0x57},
        {XK_KP_1, 0x58}, {XK_KP_End, 0x58}, {XK_KP_2, 0x59}, {XK_KP_Down, 0x59},
        {XK_KP_3, 0x5a}, {XK_KP_Next, 0x5a}, {XK_KP_Enter, 0x5b}, {XK_Control_L, 0x5c},
        {XK_Alt_L, 0x5d}, {XK_space, 0x5e}, {XK_Alt_R, 0x5f}, {XK_ISO_Level3_Shift, 0x5f},
        {XK_Control_R, 0x60}, {XK_Left, 0x61}, {XK_Down, 0x62}, {XK_Right, 0x63},
        {XK_KP_0, 0x64}, {XK_KP_Insert, 0x64}, {XK_KP_Decimal, 0x65}, {XK_KP_Delete, 0x65},
        {XK_Super_L, 0x66}, {XK_Super_R, 0x67}, {XK_Menu, 0x68}, {XK_KP_Equal, 0x6a},
        {XK_Sys_Req, 0x7e}, {XK_Break, 0x7f},
    };
    for (const auto& entry : kTable) {
        if (entry.sym == sym)
            return entry.key;
    }
    return 0;
}

// XKB key names (the places of a PC keyboard) to the raw key codes of the
// 101-key keyboard. The ISO keyboard's extra key beside the left Shift has
// no code there.
uint32 RawKeyForName(const char* name)
{
    static const struct {
        const char* name;
        uint8 key;
    } kNames[] = {
        {"ESC", 0x01}, {"FK01", 0x02}, {"FK02", 0x03}, {"FK03", 0x04}, {"FK04", 0x05}, {"FK05", 0x06},
        {"FK06", 0x07}, {"FK07", 0x08}, {"FK08", 0x09}, {"FK09", 0x0a}, {"FK10", 0x0b}, {"FK11", 0x0c},
        {"FK12", 0x0d}, {"PRSC", 0x0e}, {"SCLK", 0x0f}, {"PAUS", 0x10}, {"TLDE", 0x11}, {"AE01", 0x12},
        {"AE02", 0x13}, {"AE03", 0x14}, {"AE04", 0x15}, {"AE05", 0x16}, {"AE06", 0x17}, {"AE07", 0x18},
        {"AE08", 0x19}, {"AE09", 0x1a}, {"AE10", 0x1b}, {"AE11", 0x1c}, {"AE12", 0x1d}, {"BKSP", 0x1e},
        {"INS", 0x1f}, {"HOME", 0x20}, {"PGUP", 0x21}, {"NMLK", 0x22}, {"KPDV", 0x23}, {"KPMU", 0x24},
        {"KPSU", 0x25}, {"TAB", 0x26}, {"AD01", 0x27}, {"AD02", 0x28}, {"AD03", 0x29}, {"AD04", 0x2a},
        {"AD05", 0x2b}, {"AD06", 0x2c}, {"AD07", 0x2d}, {"AD08", 0x2e}, {"AD09", 0x2f}, {"AD10", 0x30},
        {"AD11", 0x31}, {"AD12", 0x32}, {"BKSL", 0x33}, {"AC12", 0x33}, {"DELE", 0x34}, {"END", 0x35},
        {"PGDN", 0x36}, {"KP7", 0x37}, {"KP8", 0x38}, {"KP9", 0x39}, {"KPAD", 0x3a}, {"CAPS", 0x3b},
        {"AC01", 0x3c}, {"AC02", 0x3d}, {"AC03", 0x3e}, {"AC04", 0x3f}, {"AC05", 0x40}, {"AC06", 0x41},
        {"AC07", 0x42}, {"AC08", 0x43}, {"AC09", 0x44}, {"AC10", 0x45}, {"AC11", 0x46}, {"RTRN", 0x47},
        {"KP4", 0x48}, {"KP5", 0x49}, {"KP6", 0x4a}, {"LFSH", 0x4b}, {"AB01", 0x4c}, {"AB02", 0x4d},
        {"AB03", 0x4e}, {"AB04", 0x4f}, {"AB05", 0x50}, {"AB06", 0x51}, {"AB07", 0x52}, {"AB08", 0x53},
        {"AB09", 0x54}, {"AB10", 0x55}, {"RTSH", 0x56}, {"UP", 0x57}, {"KP1", 0x58}, {"KP2", 0x59},
        {"KP3", 0x5a}, {"KPEN", 0x5b}, {"LCTL", 0x5c}, {"LALT", 0x5d}, {"SPCE", 0x5e}, {"RALT", 0x5f},
        {"RCTL", 0x60}, {"LEFT", 0x61}, {"DOWN", 0x62}, {"RGHT", 0x63}, {"KP0", 0x64}, {"KPDL", 0x65},
        {"LWIN", 0x66}, {"RWIN", 0x67}, {"COMP", 0x68}, {"MENU", 0x68}, {"KPEQ", 0x6a}, {"SYRQ", 0x7e},
        {"BRK", 0x7f},
    };
    for (const auto& entry : kNames) {
        if (strncmp(entry.name, name, XkbKeyNameLength) == 0 && strlen(entry.name) <= XkbKeyNameLength)
            return entry.key;
    }
    return 0;
}

// Modifier keys go by what the host layout makes of them, wherever they
// are: Alt is Command, the Windows keys and AltGr (the host's third
// level, which types characters) Option.
uint32 RawKeyForModifier(KeySym sym)
{
    switch (sym) {
        case XK_Shift_L: return 0x4b;
        case XK_Shift_R: return 0x56;
        case XK_Control_L: return 0x5c;
        case XK_Control_R: return 0x60;
        case XK_Alt_L:
        case XK_Meta_L: return 0x5d;
        case XK_Alt_R:
        case XK_Meta_R: return 0x5f;
        case XK_Super_L: return 0x66;
        case XK_Super_R:
        case XK_ISO_Level3_Shift:
        case XK_Mode_switch: return 0x67;
        case XK_Caps_Lock: return 0x3b;
        case XK_Num_Lock: return 0x22;
        case XK_Scroll_Lock: return 0x0f;
        default: return 0;
    }
}

// The X state bit a modifier key sets (locks: none; they toggle).
unsigned int ModifierMask(KeySym sym)
{
    switch (sym) {
        case XK_Shift_L:
        case XK_Shift_R: return ShiftMask;
        case XK_Control_L:
        case XK_Control_R: return ControlMask;
        case XK_Alt_L:
        case XK_Alt_R:
        case XK_Meta_L:
        case XK_Meta_R: return Mod1Mask;
        case XK_Super_L:
        case XK_Super_R: return Mod4Mask;
        case XK_ISO_Level3_Shift:
        case XK_Mode_switch: return Mod5Mask;
        default: return 0;
    }
}

// The host's dead keys that the system has: 1 acute to 5 tilde.
int32 DeadKeyForSym(KeySym sym)
{
    switch (sym) {
        case XK_dead_acute: return 1;
        case XK_dead_grave: return 2;
        case XK_dead_circumflex: return 3;
        case XK_dead_diaeresis: return 4;
        case XK_dead_tilde: return 5;
        default: return 0;
    }
}

// Any of the host's dead keys.
bool IsDeadSym(KeySym sym)
{
    return sym >= XK_dead_grave && sym <= XK_dead_longsolidusoverlay;
}

class X11Backend : public Backend {
public:
    ~X11Backend() override
    {
        fStop = true;
        if (fThread.joinable())
            fThread.join();
        if (fCompose != nullptr)
            xkb_compose_state_unref(fCompose);
        if (fComposeTable != nullptr)
            xkb_compose_table_unref(fComposeTable);
        if (fComposeContext != nullptr)
            xkb_context_unref(fComposeContext);
        if (fImage != nullptr) {
            fImage->data = nullptr;
            XDestroyImage(fImage);
        }
        if (fKeyboard != nullptr)
            XkbFreeKeyboard(fKeyboard, 0, True);
        if (fWake >= 0)
            close(fWake);
        if (fDisplay != nullptr)
            XCloseDisplay(fDisplay);
    }

    status_t Connect(const char* name, std::string* error)
    {
        XInitThreads();
        fDisplay = XOpenDisplay(name);
        if (fDisplay == nullptr) {
            *error = std::string("cannot open X display ") + (name != nullptr ? name : "(DISPLAY)");
            return Y_ERROR;
        }
        int screen = DefaultScreen(fDisplay);
        XVisualInfo info;
        if (!XMatchVisualInfo(fDisplay, screen, 24, TrueColor, &info)) {
            *error = "the X display has no 24-bit true-colour visual";
            return Y_ERROR;
        }
        fVisual = info.visual;
        fDepth = info.depth;
        // Held keys then come as more presses without releases between,
        // which are told apart from new presses.
        Bool detectable = False;
        XkbSetDetectableAutoRepeat(fDisplay, True, &detectable);
        fWake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        fNumLockMask = XkbKeysymToModifiers(fDisplay, XK_Num_Lock);
        fKeyboard = XkbGetMap(fDisplay, 0, XkbUseCoreKbd);
        if (fKeyboard != nullptr)
            XkbGetNames(fDisplay, XkbKeyNamesMask, fKeyboard);
        return Y_OK;
    }

    void SetLocks(uint32 locks) override { fLocks = locks; }

    void SetKeyRepeat(bigtime_t delay, int32 rate) override
    {
        fRepeatDelay = std::max<bigtime_t>(delay, 0);
        fRepeatRate = rate;
    }

    const char* Name() const override { return "x11"; }

    status_t Open(int32 width, int32 height) override
    {
        std::lock_guard<std::mutex> guard(fLock);
        if (fWindow == 0) {
            int screen = DefaultScreen(fDisplay);
            XSetWindowAttributes attributes = {};
            attributes.colormap = XCreateColormap(fDisplay, RootWindow(fDisplay, screen), fVisual, AllocNone);
            attributes.event_mask = ExposureMask | KeyPressMask | KeyReleaseMask | ButtonPressMask
                | ButtonReleaseMask | PointerMotionMask | StructureNotifyMask | FocusChangeMask;
            fWindow = XCreateWindow(fDisplay, RootWindow(fDisplay, screen), 0, 0, width, height, 0,
                fDepth, InputOutput, fVisual, CWColormap | CWEventMask | CWBackPixel, &attributes);
            XStoreName(fDisplay, fWindow, "Verdan");
            fDeleteAtom = XInternAtom(fDisplay, "WM_DELETE_WINDOW", False);
            XSetWMProtocols(fDisplay, fWindow, &fDeleteAtom, 1);
            fGC = XCreateGC(fDisplay, fWindow, 0, nullptr);
            XMapWindow(fDisplay, fWindow);
            fThread = std::thread([this] { EventLoop(); });
        } else {
            XResizeWindow(fDisplay, fWindow, width, height);
        }
        XSizeHints hints = {};
        hints.flags = PMinSize | PMaxSize;
        hints.min_width = hints.max_width = width;
        hints.min_height = hints.max_height = height;
        XSetWMNormalHints(fDisplay, fWindow, &hints);
        if (fImage != nullptr) {
            fImage->data = nullptr;
            XDestroyImage(fImage);
            fImage = nullptr;
        }
        fShown.reset();
        fWidth = width;
        fHeight = height;
        Flush();
        return Y_OK;
    }

    void Present(const YBitmap& screen, const YRect& rect) override
    {
        std::lock_guard<std::mutex> guard(fLock);
        if (fImage == nullptr || fImageBits != screen.Bits()) {
            if (fImage != nullptr) {
                fImage->data = nullptr;
                XDestroyImage(fImage);
            }
            fImageBits = const_cast<void*>(screen.Bits());
            fImage = XCreateImage(fDisplay, fVisual, fDepth, ZPixmap, 0, static_cast<char*>(fImageBits),
                screen.Width(), screen.Height(), 32, screen.BytesPerRow());
            if (fImage == nullptr)
                return;
        }
        XPutImage(fDisplay, fWindow, fGC, fImage, int(rect.left), int(rect.top), int(rect.left),
            int(rect.top), rect.IntegerWidth() + 1, rect.IntegerHeight() + 1);
        Flush();
        fLastScreen = &screen;
    }

    // A screen in a space of its own (8, 15 or 16 bits) shows its own
    // pixels, widened to the X window's.
    void PresentSpace(const YBitmap& composite, const YBitmap* screen, const YRect& rect) override
    {
        if (screen == nullptr) {
            Present(composite, rect);
            return;
        }
        if (fShown == nullptr || fShown->Bounds() != screen->Bounds())
            fShown = std::make_unique<YBitmap>(screen->Bounds(), Y_RGB32);
        YPoint at(rect.left, rect.top);
        fShown->ImportBits(screen, at, at, rect.IntegerWidth() + 1, rect.IntegerHeight() + 1);
        Present(*fShown, rect);
    }

    void SetCursor(const uint8* data, bool visible) override
    {
        std::lock_guard<std::mutex> guard(fLock);
        if (fWindow == 0)
            return;
        // X bitmaps hold the leftmost pixel in the low bit; ours in the high.
        char image[32], mask[32];
        for (int i = 0; i < 32; i++) {
            uint8 in = data != nullptr ? data[4 + i] : 0;
            uint8 m = data != nullptr && visible ? data[36 + i] : 0;
            uint8 a = 0, b = 0;
            for (int bit = 0; bit < 8; bit++) {
                a |= ((in >> bit) & 1) << (7 - bit);
                b |= ((m >> bit) & 1) << (7 - bit);
            }
            image[i] = static_cast<char>(a);
            mask[i] = static_cast<char>(b);
        }
        Pixmap source = XCreateBitmapFromData(fDisplay, fWindow, image, 16, 16);
        Pixmap shape = XCreateBitmapFromData(fDisplay, fWindow, mask, 16, 16);
        XColor black = {}, white = {};
        white.red = white.green = white.blue = 0xffff;
        unsigned int hotX = data != nullptr ? std::min<uint8>(data[3], 15) : 0;
        unsigned int hotY = data != nullptr ? std::min<uint8>(data[2], 15) : 0;
        Cursor cursor = XCreatePixmapCursor(fDisplay, source, shape, &black, &white, hotX, hotY);
        XDefineCursor(fDisplay, fWindow, cursor);
        if (fCursor != 0)
            XFreeCursor(fDisplay, fCursor);
        fCursor = cursor;
        XFreePixmap(fDisplay, source);
        XFreePixmap(fDisplay, shape);
        Flush();
    }

private:
    // Sends what is buffered, with fLock held. Xlib may read events while it
    // writes; those would wait in its queue while the event thread sleeps
    // on an empty socket, so the thread is woken for them.
    void Flush()
    {
        XFlush(fDisplay);
        if (XEventsQueued(fDisplay, QueuedAlready) > 0 && fWake >= 0) {
            uint64_t one = 1;
            (void)!write(fWake, &one, sizeof one);
        }
    }

    struct HeldKey {
        uint32 key = 0;
        std::string text;
        int32 deadKey = 0;
        char hostChar = 0;           // the key's unshifted ASCII character in the host layout
        unsigned int modifier = 0;   // the X modifier bit a modifier key sets
    };

    // What the modifier keys seen down make of the X state.
    unsigned int HeldState() const
    {
        unsigned int state = 0;
        for (const auto& [code, key] : fHeld)
            state |= key.modifier;
        return state;
    }

    // The raw code, text and dead key of a host key press.
    HeldKey Translate(XKeyEvent& event)
    {
        HeldKey held;
        // An event another client sent (xdotool to a window) carries no
        // modifier state of its own: the modifier keys it sent before say.
        if (event.send_event)
            event.state |= HeldState();
        // The system's Caps Lock and Num Lock say what the host layout types,
        // not the host's own (they part when a key map's lock settings or
        // Keymap's picture set them, or the host had one on before).
        uint32 locks = fLocks;
        event.state &= ~(LockMask | fNumLockMask);
        if (locks & Y_CAPS_LOCK)
            event.state |= LockMask;
        if (locks & Y_NUM_LOCK)
            event.state |= fNumLockMask;
        char latin[32];
        KeySym sym = NoSymbol;
        XLookupString(&event, latin, sizeof(latin), &sym, nullptr);
        held.key = RawKeyForModifier(sym);
        if (held.key != 0) {
            held.modifier = ModifierMask(sym);
            // The server toggles the lock as it takes the key; until it says
            // so, the keys that follow already type by the new state.
            if (sym == XK_Caps_Lock)
                fLocks ^= Y_CAPS_LOCK;
            else if (sym == XK_Num_Lock)
                fLocks ^= Y_NUM_LOCK;
            return held;
        }
        if (fKeyboard != nullptr && fKeyboard->names != nullptr && fKeyboard->names->keys != nullptr
            && event.keycode >= fKeyboard->min_key_code && event.keycode <= fKeyboard->max_key_code)
            held.key = RawKeyForName(fKeyboard->names->keys[event.keycode].name);
        if (held.key == 0)
            held.key = RawKeyFor(XLookupKeysym(&event, 0));
        // ASCII keysyms are their characters.
        KeySym base = XkbKeycodeToKeysym(fDisplay, KeyCode(event.keycode), XkbGroupForCoreState(event.state), 0);
        if (base > 0x20 && base < 0x7f)
            held.hostChar = static_cast<char>(base);
        held.deadKey = DeadKeyForSym(sym);
        // With Control or the Windows key (Option) held the system's own
        // key map says what a key types, as it does for keys the host gives
        // no text.
        if (held.deadKey != 0 || (event.state & (ControlMask | Mod4Mask)) != 0) {
            if (fCompose != nullptr)
                xkb_compose_state_reset(fCompose);
            return held;
        }
        bool composing = fCompose != nullptr && xkb_compose_state_get_status(fCompose) == XKB_COMPOSE_COMPOSING;
        if (IsDeadSym(sym) || composing) {
            switch (Compose(sym, &held.text)) {
                case XKB_COMPOSE_COMPOSING:
                    // Waits for the next key; a key 0 without text is left out.
                    return HeldKey();
                case XKB_COMPOSE_COMPOSED:
                    return held;
                default:
                    // No sequence: the key types its own text (a dead key
                    // with no table of its own, nothing), as the system's
                    // dead keys do.
                    if (IsDeadSym(sym))
                        return HeldKey();
                    break;
            }
        }
        char text[16];
        int length = xkb_keysym_to_utf8(static_cast<xkb_keysym_t>(sym), text, sizeof(text));
        if (length > 1)
            held.text.assign(text, length - 1);
        return held;
    }

    // Feeds a key to the host's compose table (made when a dead key first
    // needs it, from the locale's UTF-8 table); *text is the composed text.
    xkb_compose_status Compose(KeySym sym, std::string* text)
    {
        if (fCompose == nullptr && !fComposeTried) {
            fComposeTried = true;
            fComposeContext = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
            const char* locale = getenv("LC_ALL");
            if (locale == nullptr || *locale == '\0')
                locale = getenv("LC_CTYPE");
            if (locale == nullptr || *locale == '\0')
                locale = getenv("LANG");
            // The system's text is UTF-8 whatever the host's locale.
            bool utf8 = locale != nullptr
                && (strcasestr(locale, "utf-8") != nullptr || strcasestr(locale, "utf8") != nullptr);
            if (fComposeContext != nullptr && utf8)
                fComposeTable = xkb_compose_table_new_from_locale(fComposeContext, locale,
                    XKB_COMPOSE_COMPILE_NO_FLAGS);
            if (fComposeContext != nullptr && fComposeTable == nullptr)
                fComposeTable = xkb_compose_table_new_from_locale(fComposeContext, "en_US.UTF-8",
                    XKB_COMPOSE_COMPILE_NO_FLAGS);
            if (fComposeTable != nullptr)
                fCompose = xkb_compose_state_new(fComposeTable, XKB_COMPOSE_STATE_NO_FLAGS);
        }
        if (fCompose == nullptr)
            return XKB_COMPOSE_NOTHING;
        xkb_compose_state_feed(fCompose, static_cast<xkb_keysym_t>(sym));
        xkb_compose_status status = xkb_compose_state_get_status(fCompose);
        if (status == XKB_COMPOSE_COMPOSED) {
            char composed[64];
            int length = xkb_compose_state_get_utf8(fCompose, composed, sizeof(composed));
            if (length > 0 && size_t(length) < sizeof(composed))
                text->assign(composed, size_t(length));
        }
        if (status != XKB_COMPOSE_COMPOSING)
            xkb_compose_state_reset(fCompose);
        return status;
    }

    void EventLoop()
    {
        int fd = ConnectionNumber(fDisplay);
        while (!fStop) {
            // Each event is handled as it comes (a key's text is looked up
            // in the host's key map of that moment), without fLock: the
            // sink takes the server's lock, which is held around Present.
            for (;;) {
                XEvent event;
                {
                    std::lock_guard<std::mutex> guard(fLock);
                    if (XPending(fDisplay) <= 0)
                        break;
                    XNextEvent(fDisplay, &event);
                }
                Handle(event);
            }
            int wait = 50;
            if (fRepeatKey != 0) {
                bigtime_t now = system_time();
                int32 rate = fRepeatRate;
                if (rate <= 0) {
                    fRepeatKey = 0;
                } else if (now >= fNextRepeat) {
                    auto held = fHeld.find(fRepeatKey);
                    if (fSink != nullptr && held != fHeld.end())
                        fSink->RawKey(held->second.key, true, held->second.text, 0, held->second.hostChar);
                    // A late loop does not make up for the repeats it missed.
                    fNextRepeat = std::max(fNextRepeat + 1000000 / rate, now + 1000);
                }
                if (fRepeatKey != 0)
                    wait = static_cast<int>(std::clamp<bigtime_t>((fNextRepeat - now + 999) / 1000, 0, 50));
            }
            pollfd pfd[2] = {{fd, POLLIN, 0}, {fWake, POLLIN, 0}};
            if (poll(pfd, fWake >= 0 ? 2 : 1, wait) > 0 && (pfd[1].revents & POLLIN)) {
                uint64_t count;
                (void)!read(fWake, &count, sizeof count);
            }
        }
    }

    // On the event thread, without fLock.
    void Handle(XEvent& event)
    {
        switch (event.type) {
            case Expose: {
                std::lock_guard<std::mutex> guard(fLock);
                if (fImage != nullptr) {
                    XPutImage(fDisplay, fWindow, fGC, fImage, event.xexpose.x, event.xexpose.y,
                        event.xexpose.x, event.xexpose.y, event.xexpose.width, event.xexpose.height);
                    Flush();
                }
                break;
            }
            case MotionNotify:
                if (fSink != nullptr)
                    fSink->PointerMoved(YPoint(event.xmotion.x, event.xmotion.y));
                break;
            case ButtonPress:
            case ButtonRelease: {
                // Buttons 4 to 7 are the wheel: up, down, left, right.
                if (event.xbutton.button >= 4 && event.xbutton.button <= 7) {
                    if (event.type == ButtonPress && fSink != nullptr) {
                        static const float kSteps[4][2] = {{0, -1}, {0, 1}, {-1, 0}, {1, 0}};
                        const float* step = kSteps[event.xbutton.button - 4];
                        fSink->WheelMoved(step[0], step[1]);
                    }
                    break;
                }
                uint32 bit = event.xbutton.button == 1 ? Y_PRIMARY_MOUSE_BUTTON
                    : event.xbutton.button == 3        ? Y_SECONDARY_MOUSE_BUTTON
                    : event.xbutton.button == 2        ? Y_TERTIARY_MOUSE_BUTTON
                                                       : 0;
                if (bit == 0)
                    break;
                if (event.type == ButtonPress)
                    fButtons |= bit;
                else
                    fButtons &= ~bit;
                if (fSink != nullptr)
                    fSink->ButtonsChanged(YPoint(event.xbutton.x, event.xbutton.y), fButtons);
                break;
            }
            case KeyPress:
            case KeyRelease: {
                if (fSink == nullptr)
                    break;
                uint32 code = event.xkey.keycode;
                bool down = event.type == KeyPress;
                if (!down) {
                    // The release types what the press did (a key the host
                    // bound for one character may be unbound by now).
                    auto held = fHeld.find(code);
                    if (held == fHeld.end())
                        break;
                    HeldKey key = held->second;
                    fHeld.erase(held);
                    fSink->RawKey(key.key, false, key.text, key.deadKey, key.hostChar);
                    if (code == fRepeatKey)
                        fRepeatKey = 0;
                    break;
                }
                // A press of a held key is the host repeating it.
                if (fHeld.count(code) != 0)
                    break;
                HeldKey key = Translate(event.xkey);
                if (key.key == 0 && key.text.empty() && key.deadKey == 0)
                    break;
                fHeld[code] = key;
                fSink->RawKey(key.key, true, key.text, key.deadKey, key.hostChar);
                if (key.deadKey == 0) {
                    fRepeatKey = code;
                    fNextRepeat = system_time() + fRepeatDelay;
                }
                break;
            }
            case MappingNotify:
                XRefreshKeyboardMapping(&event.xmapping);
                if (fKeyboard != nullptr)
                    XkbGetNames(fDisplay, XkbKeyNamesMask, fKeyboard);
                break;
            case FocusOut:
                // The releases go elsewhere now: the held keys are let go.
                if (fSink != nullptr) {
                    for (const auto& [code, key] : fHeld)
                        fSink->RawKey(key.key, false, key.text, key.deadKey, key.hostChar);
                }
                fHeld.clear();
                fRepeatKey = 0;
                break;
            case ClientMessage:
                if (static_cast<Atom>(event.xclient.data.l[0]) == fDeleteAtom && fSink != nullptr)
                    fSink->HostClosed();
                break;
            default:
                break;
        }
    }

    Display* fDisplay = nullptr;
    Visual* fVisual = nullptr;
    int fDepth = 24;
    Window fWindow = 0;
    GC fGC = nullptr;
    Atom fDeleteAtom = 0;
    Cursor fCursor = 0;
    XImage* fImage = nullptr;
    void* fImageBits = nullptr;
    const YBitmap* fLastScreen = nullptr;
    std::unique_ptr<YBitmap> fShown;   // a screen of another space, in 32 bits
    int32 fWidth = 0;
    int32 fHeight = 0;
    uint32 fButtons = 0;
    // Keys down by X key code, the one that repeats (0: none) and when it
    // next does; the event thread's own. The repeat settings come from the
    // server.
    std::map<uint32, HeldKey> fHeld;
    uint32 fRepeatKey = 0;
    XkbDescPtr fKeyboard = nullptr;
    // The host's compose table, for its dead keys the system lacks; the
    // event thread's own.
    xkb_context* fComposeContext = nullptr;
    xkb_compose_table* fComposeTable = nullptr;
    xkb_compose_state* fCompose = nullptr;
    bool fComposeTried = false;
    int fWake = -1;   // eventfd: events wait in Xlib's queue
    std::atomic<uint32> fLocks{0};    // the system's locks, as the server tells them
    unsigned int fNumLockMask = 0;    // the X modifier bit of Num Lock
    bigtime_t fNextRepeat = 0;
    std::atomic<bigtime_t> fRepeatDelay{250000};
    std::atomic<int32> fRepeatRate{10};
    std::mutex fLock;
    std::thread fThread;
    std::atomic<bool> fStop{false};
};

}   // namespace

std::unique_ptr<Backend> MakeX11Backend(const char* display, std::string* error)
{
    auto backend = std::make_unique<X11Backend>();
    if (backend->Connect(display, error) != Y_OK)
        return nullptr;
    return backend;
}

}   // namespace yeb::display
