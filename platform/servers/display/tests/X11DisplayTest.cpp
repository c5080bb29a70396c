// The display server on a live X display (Xvfb, started on a free display
// number): the screen appears in one X window, the same pixels as the
// server's own screenshot, and host keys and clicks reach the windows as
// raw key codes and mouse downs; a held key repeats at the system's rate.

#include "DisplayControl.h"
#include "DisplayLaunch.h"
#include "InterfaceDefs.h"
#include "KeyMapping.h"

#include <ground/FindDirectory.h>
#include <ground/Kernel.h>

#include <testing/TestRoot.h>
#include <testing/XWindows.h>

#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <arpa/inet.h>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

using namespace yeb::display;
using verdan_test::read_file;

namespace {

bool WaitForLine(const std::string& path, const std::string& line)
{
    return verdan_test::wait_for_line(path, line, 5000000);
}

// The same for a line written after the first `from` bytes of the log.
bool WaitForLineAfter(const std::string& path, size_t from, const std::string& line)
{
    return verdan_test::wait_until([&] {
        std::string text = read_file(path);
        return from <= text.size() && ("\n" + text.substr(from)).find("\n" + line + "\n") != std::string::npos;
    }, 5000000);
}

class X11DisplayTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(fServices.StartXvfb("800x600x24", &fDisplayName), Y_OK);
        ASSERT_TRUE(verdan_test::wait_until(
            [&] { return (fX = XOpenDisplay(fDisplayName.c_str())) != nullptr; }, 10000000))
            << "Xvfb did not start on " << fDisplayName;
        ASSERT_EQ(fServices.StartDisplay("320x240", DisplayBackend::X11, {"--x11", fDisplayName}), Y_OK);
    }

    void TearDown() override
    {
        for (team_id team : fApps)
            verdan_test::stop_team(team);
        if (fX != nullptr)
            XCloseDisplay(fX);
        fServices.StopAll();
    }

    // Starts the event program with a window `title` at 30, 40 that logs to
    // *log, and waits until the window has drawn.
    void StartApp(const char* title, std::string* log)
    {
        *log = verdan_test::root_path() + "/" + title + ".log";
        team_id team = verdan_test::start_team(verdan_test::bin_path("display_event_app"), {*log, title, "30", "40"});
        ASSERT_GE(team, 0);
        fApps.push_back(team);
        ASSERT_EQ(fControl.WaitForWindow(title, 5000000, nullptr), Y_OK);
        ASSERT_TRUE(WaitForLine(*log, "Draw right 0,0,99,99"));
    }

    // The host tools the keyboard tests drive X with: xdotool, and
    // setxkbmap for those that change the host layout.
    void RequireTools(bool layouts)
    {
        if (system("command -v xdotool > /dev/null 2>&1") != 0)
            GTEST_FAIL() << "xdotool is missing: install the Debian package xdotool";
        if (layouts && system("command -v setxkbmap > /dev/null 2>&1") != 0)
            GTEST_FAIL() << "setxkbmap is missing: install the Debian package x11-xkb-utils";
    }

    // Puts the host layout `layout` in force on the X display, unless it is
    // *current already.
    void UseLayout(const std::string& layout, std::string* current)
    {
        if (*current == layout)
            return;
        std::string set = "setxkbmap -display " + fDisplayName + " " + layout;
        ASSERT_EQ(system(set.c_str()), 0);
        *current = layout;
    }

    // StartApp, and the window made active by a click from the host through
    // the server's X window, *window.
    void StartActiveApp(const char* title, std::string* log, Window* window)
    {
        ASSERT_NO_FATAL_FAILURE(StartApp(title, log));
        *window = XWindow();
        ASSERT_NE(*window, 0u) << "no X window named Verdan";
        SendButton(*window, 40, 50, true);
        SendButton(*window, 40, 50, false);
        ASSERT_TRUE(WaitForLine(*log, "MouseDown left clicks=1 buttons=1 where=10,10"));
    }

    // The server's X window.
    Window XWindow()
    {
        Window window = 0;
        verdan_test::wait_until(
            [&] { return (window = verdan_test::find_x_window(fX, DefaultRootWindow(fX), "Verdan")) != 0; }, 5000000);
        return window;
    }

    void SendKey(Window window, KeySym sym, bool press)
    {
        XKeyEvent event = {};
        event.type = press ? KeyPress : KeyRelease;
        event.display = fX;
        event.window = window;
        event.root = DefaultRootWindow(fX);
        event.keycode = XKeysymToKeycode(fX, sym);
        event.same_screen = True;
        XSendEvent(fX, window, True, press ? KeyPressMask : KeyReleaseMask, reinterpret_cast<XEvent*>(&event));
        XFlush(fX);
    }

    void SendButton(Window window, int x, int y, bool press, unsigned int button = Button1)
    {
        XButtonEvent event = {};
        event.type = press ? ButtonPress : ButtonRelease;
        event.display = fX;
        event.window = window;
        event.root = DefaultRootWindow(fX);
        event.x = x;
        event.y = y;
        event.button = button;
        event.same_screen = True;
        XSendEvent(fX, window, True, press ? ButtonPressMask : ButtonReleaseMask,
            reinterpret_cast<XEvent*>(&event));
        XFlush(fX);
    }

    verdan_test::Services fServices;
    std::string fDisplayName;
    Display* fX = nullptr;
    std::vector<team_id> fApps;
    DisplayControl fControl;
};

TEST_F(X11DisplayTest, ProgramAppearsInTheXWindowAndTakesHostInput)
{
    std::string log;
    ASSERT_NO_FATAL_FAILURE(StartApp("Gamma", &log));

    Window window = XWindow();
    ASSERT_NE(window, 0u) << "no X window named Verdan";

    // A click and a key from the host.
    SendButton(window, 40, 50, true);
    SendButton(window, 40, 50, false);
    EXPECT_TRUE(WaitForLine(log, "MouseDown left clicks=1 buttons=1 where=10,10"));
    SendKey(window, XK_Shift_L, true);
    SendKey(window, XK_q, true);
    SendKey(window, XK_q, false);
    SendKey(window, XK_Shift_L, false);
    EXPECT_TRUE(WaitForLine(log, "KeyDown left bytes=51 key=0x27 modifiers=0x101"));
    // Buttons 4 to 7 turn the wheel: up, down, left, right.
    const struct {
        unsigned int button;
        const char* line;
    } wheel[] = {{4, "Wheel left dx=0 dy=-1"}, {5, "Wheel left dx=0 dy=1"}, {6, "Wheel left dx=-1 dy=0"},
        {7, "Wheel left dx=1 dy=0"}};
    for (const auto& turn : wheel) {
        SendButton(window, 40, 50, true, turn.button);
        SendButton(window, 40, 50, false, turn.button);
        EXPECT_TRUE(WaitForLine(log, turn.line)) << turn.button;
    }

    // The X window shows what the server composed.
    Screenshot shot;
    bool same = false;
    bigtime_t deadline = system_time() + 3000000;
    while (!same && system_time() < deadline) {
        snooze(20000);
        ASSERT_EQ(fControl.TakeScreenshot(-1, &shot), Y_OK);
        ASSERT_EQ(shot.width, 320);
        Screenshot photo;
        ASSERT_TRUE(verdan_test::photograph_x_window(fX, window, &photo));
        same = verdan_test::shows_screen(photo, shot);
    }
    EXPECT_TRUE(same) << "the X window does not show the composed screen";
}

TEST_F(X11DisplayTest, HostKeysThroughTheKeyMapGiveBytesCodesAndModifiers)
{
    ASSERT_NO_FATAL_FAILURE(RequireTools(false));
    std::string log;
    Window window = 0;
    ASSERT_NO_FATAL_FAILURE(StartActiveApp("Keys", &log, &window));

    // xdotool keys (X key names) and what the view must get: the bytes the
    // key map gives, the raw code of the 101-key table and the modifiers
    // (left and right bits with the general one). Alt is Command, the
    // Windows key Option.
    const struct {
        const char* keys;
        const char* line;
    } table[] = {
        {"a", "KeyDown left bytes=61 key=0x3c modifiers=0x0"},
        {"shift+a", "KeyDown left bytes=41 key=0x3c modifiers=0x101"},
        {"ctrl+a", "KeyDown left bytes=01 key=0x3c modifiers=0x1004"},
        {"1", "KeyDown left bytes=31 key=0x12 modifiers=0x0"},
        {"shift+1", "KeyDown left bytes=21 key=0x12 modifiers=0x101"},
        {"Return", "KeyDown left bytes=0a key=0x47 modifiers=0x0"},
        {"KP_Enter", "KeyDown left bytes=0a key=0x5b modifiers=0x0"},
        {"Escape", "KeyDown left bytes=1b key=0x01 modifiers=0x0"},
        {"BackSpace", "KeyDown left bytes=08 key=0x1e modifiers=0x0"},
        {"Left", "KeyDown left bytes=1c key=0x61 modifiers=0x0"},
        {"Delete", "KeyDown left bytes=7f key=0x34 modifiers=0x0"},
        {"F1", "KeyDown left bytes=10 key=0x02 modifiers=0x0"},
        {"shift+Right", "KeyDown left bytes=1d key=0x63 modifiers=0x101"},
    };
    std::string id = std::to_string(window);
    for (const auto& row : table) {
        SCOPED_TRACE(row.keys);
        std::string command = "DISPLAY=" + fDisplayName + " xdotool key --window " + id + " " + row.keys;
        ASSERT_EQ(system(command.c_str()), 0);
        EXPECT_TRUE(WaitForLine(log, row.line)) << read_file(log);
    }
    // Caps Lock turns on its lock bit and the capitals.
    std::string caps = "DISPLAY=" + fDisplayName + " xdotool key --window " + id + " Caps_Lock b";
    ASSERT_EQ(system(caps.c_str()), 0);
    EXPECT_TRUE(WaitForLine(log, "KeyDown left bytes=42 key=0x50 modifiers=0x8")) << read_file(log);
}

TEST_F(X11DisplayTest, HeldKeyRepeatsAtTheSystemRateAndHostRepeatsAreLeftOut)
{
    std::string log;
    Window window = 0;
    ASSERT_NO_FATAL_FAILURE(StartActiveApp("Repeat", &log, &window));
    auto count = [&](const std::string& line) {
        std::string text = "\n" + read_file(log);
        size_t n = 0;
        for (size_t at = text.find("\n" + line + "\n"); at != std::string::npos;
             at = text.find("\n" + line + "\n", at + 1))
            n++;
        return n;
    };

    // A press of a key already held is the host's repeat: left out. With a
    // long delay nothing repeats before the release.
    ASSERT_EQ(set_key_repeat_delay(5000000), Y_OK);
    ASSERT_EQ(set_key_repeat_rate(20), Y_OK);
    SendKey(window, XK_c, true);
    SendKey(window, XK_c, true);
    SendKey(window, XK_c, false);
    ASSERT_TRUE(WaitForLine(log, "KeyUp left key=0x4e"));
    EXPECT_EQ(count("KeyDown left bytes=63 key=0x4e modifiers=0x0"), 1u) << read_file(log);

    // Held past the delay, the key repeats as downs marked as repeats.
    ASSERT_EQ(set_key_repeat_delay(100000), Y_OK);
    SendKey(window, XK_a, true);
    EXPECT_TRUE(verdan_test::wait_until([&] { return count("KeyRepeat left bytes=61") >= 3; }, 10000000)) << read_file(log);
    SendKey(window, XK_a, false);
    ASSERT_TRUE(WaitForLine(log, "KeyUp left key=0x3c"));
    // The release ends it: nothing of "a" after its KeyUp (four periods on).
    snooze(200000);
    SendKey(window, XK_b, true);
    SendKey(window, XK_b, false);
    ASSERT_TRUE(WaitForLine(log, "KeyUp left key=0x50"));
    std::string text = read_file(log);
    std::string after = text.substr(text.find("KeyUp left key=0x3c"));
    EXPECT_EQ(after.find("bytes=61"), std::string::npos) << text;
}

// The text of the KeyDown lines of the event program's log from `from`
// on (printable bytes only), and the raw code of the last one.
std::string TypedText(const std::string& log, size_t from, std::string* lastKey = nullptr)
{
    std::string text = read_file(log);
    std::string typed;
    for (size_t at = text.find("KeyDown left bytes=", from); at != std::string::npos;
         at = text.find("KeyDown left bytes=", at + 1)) {
        size_t hex = at + strlen("KeyDown left bytes=");
        size_t end = text.find(' ', hex);
        for (size_t i = hex; i + 1 < end; i += 2) {
            char byte = static_cast<char>(std::stoi(text.substr(i, 2), nullptr, 16));
            if (static_cast<uint8>(byte) >= 0x20)
                typed += byte;
        }
        if (lastKey != nullptr) {
            size_t key = text.find("key=", end);
            *lastKey = text.substr(key + 4, 4);
        }
    }
    return typed;
}

// Binds each character of `text` beyond ASCII to a key of its own among
// the keys the layout leaves empty, as a keyboard with those keys would
// have them. xdotool would otherwise bind a missing character for the one
// press and unbind it at once, and a server reading the key map after that
// (under load it may) finds the key empty: a race of the tool, not of a
// person's keyboard. Returns the keys bound, for UnbindKeys.
std::vector<int> BindCharacters(Display* x, const std::string& text)
{
    int first = 0, last = 0;
    XDisplayKeycodes(x, &first, &last);
    int perCode = 0;
    KeySym* map = XGetKeyboardMapping(x, KeyCode(first), last - first + 1, &perCode);
    std::vector<int> free;
    for (int code = first; code <= last; code++) {
        bool empty = true;
        for (int i = 0; i < perCode; i++)
            empty = empty && map[(code - first) * perCode + i] == NoSymbol;
        if (empty)
            free.push_back(code);
    }
    XFree(map);
    std::vector<int> bound;
    for (size_t at = 0; at < text.size();) {
        const auto byte = static_cast<unsigned char>(text[at]);
        const int length = byte < 0x80 ? 1 : byte < 0xE0 ? 2 : byte < 0xF0 ? 3 : 4;
        uint32 point = length == 1 ? byte : byte & (0x3F >> (length - 1));
        for (int i = 1; i < length; i++)
            point = point << 6 | (static_cast<unsigned char>(text[at + i]) & 0x3F);
        at += length;
        if (point < 0x80 || bound.size() >= free.size())
            continue;
        // Latin-1 characters are their own keysyms; others are Unicode ones.
        KeySym sym = point < 0x100 ? point : 0x1000000 | point;
        KeySym syms[2] = {sym, sym};
        bound.push_back(free[bound.size()]);
        XChangeKeyboardMapping(x, bound.back(), 2, syms, 1);
    }
    XSync(x, False);
    return bound;
}

// Empties the keys again, so later rows type with the layout's own keys.
void UnbindKeys(Display* x, const std::vector<int>& keys)
{
    for (int code : keys) {
        KeySym none[2] = {NoSymbol, NoSymbol};
        XChangeKeyboardMapping(x, code, 2, none, 1);
    }
    XSync(x, False);
}

TEST_F(X11DisplayTest, TextTypedInAnyHostLayoutArrivesAsUtf8)
{
    ASSERT_NO_FATAL_FAILURE(RequireTools(true));
    std::string log;
    Window window = 0;
    ASSERT_NO_FATAL_FAILURE(StartActiveApp("Layouts", &log, &window));
    std::string id = std::to_string(window);

    // Each row: the host layout, what xdotool does (type TEXT, or key
    // NAMES), the text that must arrive and, for keys, the raw code of the
    // last key (its place on the keyboard, the same in every layout).
    // Characters the layout lacks come through keys bound for them; the
    // host's dead keys that the system has compose with its dead-key
    // tables, the others with the host's compose table; with the Windows
    // key (Option) the system's own key map types.
    const struct {
        const char* layout;
        const char* action;
        const char* input;
        const char* typed;
        const char* lastKey;
    } table[] = {
        {"us", "type", "héllo wörld ✓", "héllo wörld ✓", nullptr},
        {"us", "key", "super+e e", "é", "0x29"},
        {"us", "key", "super+u shift+o", "Ö", "0x2f"},
        {"us", "key", "super+s", "ß", "0x3d"},
        {"us", "key", "super+e x", "x", "0x4d"},
        {"de", "type", "héllo wörld ✓ ß@€", "héllo wörld ✓ ß@€", nullptr},
        {"de", "key", "z", "z", "0x2c"},
        {"de", "key", "odiaeresis", "ö", "0x45"},
        {"de", "key", "dead_acute e", "é", "0x29"},
        {"de", "key", "dead_circumflex a", "â", "0x3c"},
        {"fr", "type", "héllo wörld ✓ àç", "héllo wörld ✓ àç", nullptr},
        {"fr", "key", "a", "a", "0x27"},
        {"fr", "key", "eacute", "é", "0x13"},
        {"fr", "key", "dead_circumflex e", "ê", "0x29"},
        // The host's dead keys the system has no table for compose by the
        // host's table, and type no character of their own.
        {"cz", "key", "dead_caron c", "č", "0x4e"},
        {"cz", "key", "dead_abovering u", "ů", "0x2d"},
        {"cz", "key", "dead_caron space", "ˇ", "0x5e"},
        {"cz", "key", "dead_caron x", "x", "0x4d"},
    };
    std::string layout;
    for (const auto& row : table) {
        SCOPED_TRACE(std::string(row.layout) + " " + row.action + " " + row.input);
        ASSERT_NO_FATAL_FAILURE(UseLayout(row.layout, &layout));
        std::vector<int> bound;
        if (std::string(row.action) == "type")
            bound = BindCharacters(fX, row.input);
        size_t from = read_file(log).size();
        // xdotool reads its text in the locale's encoding: UTF-8 whatever the caller's.
        std::string command = "LC_ALL=C.UTF-8 DISPLAY=" + fDisplayName + " xdotool " + row.action + " --window " + id
            + (std::string(row.action) == "type" ? " --delay 30 '" + std::string(row.input) + "'"
                                                 : " " + std::string(row.input));
        ASSERT_EQ(system(command.c_str()), 0);
        std::string lastKey;
        EXPECT_TRUE(verdan_test::wait_until([&] { return TypedText(log, from, &lastKey) == row.typed; }, 10000000))
            << TypedText(log, from) << "\n" << read_file(log).substr(from);
        if (row.lastKey != nullptr) {
            EXPECT_EQ(lastKey, row.lastKey);
        }
        // Everything is released: the next row starts from no keys held.
        ASSERT_TRUE(verdan_test::wait_until([&] {
            std::string text = read_file(log);
            return text.rfind("KeyDown") < text.rfind("KeyUp") || text.rfind("KeyDown") == std::string::npos;
        }, 5000000));
        UnbindKeys(fX, bound);
    }
}

// Shortcuts and Control keys go by the letter the host layout puts on the
// key, not by the key's place: on a French keyboard Command-A (the key
// where the 101-key table has Q) selects all rather than quitting, and
// Control-Z on a German one (where the table has Y) is Control-Z. A key
// that is no letter in the host layout types its own character with
// Control (the French comma, where the table has M, is no Return).
TEST_F(X11DisplayTest, ShortcutsAndControlKeysGoByTheHostLayoutsLetters)
{
    ASSERT_NO_FATAL_FAILURE(RequireTools(true));
    std::string log;
    Window window = 0;
    ASSERT_NO_FATAL_FAILURE(StartActiveApp("Letters", &log, &window));
    std::string id = std::to_string(window);

    const struct {
        const char* layout;
        const char* keys;
        const char* line;
    } table[] = {
        {"us", "alt+a", "Command left select-all"},
        {"us", "ctrl+a", "KeyDown left bytes=01 key=0x3c modifiers=0x1004"},
        {"fr", "alt+a", "Command left select-all"},
        {"fr", "alt+q", "KeyDown left bytes=71 key=0x3c modifiers=0x402"},
        {"fr", "alt+z", "Command left undo"},
        {"fr", "alt+w", "KeyDown left bytes=77 key=0x4c modifiers=0x402"},
        {"fr", "ctrl+a", "KeyDown left bytes=01 key=0x27 modifiers=0x1004"},
        {"fr", "ctrl+comma", "KeyDown left bytes=2c key=0x52 modifiers=0x1004"},
        {"de", "alt+z", "Command left undo"},
        {"de", "ctrl+z", "KeyDown left bytes=1a key=0x2c modifiers=0x1004"},
        {"de", "ctrl+y", "KeyDown left bytes=19 key=0x4c modifiers=0x1004"},
    };
    std::string layout;
    for (const auto& row : table) {
        SCOPED_TRACE(std::string(row.layout) + " " + row.keys);
        ASSERT_NO_FATAL_FAILURE(UseLayout(row.layout, &layout));
        size_t from = read_file(log).size();
        std::string command = "DISPLAY=" + fDisplayName + " xdotool key --window " + id + " " + row.keys;
        ASSERT_EQ(system(command.c_str()), 0);
        EXPECT_TRUE(WaitForLineAfter(log, from, row.line)) << read_file(log).substr(from);
    }
}

// A key that the map in force types otherwise than the built-in map (a
// map edited in Keymap and put in force with Use) types the map's
// string, dead keys included, in any host layout; the keys it leaves as
// built in type the host layout's text. Its letter names its shortcuts.
TEST_F(X11DisplayTest, KeysTheMapInForceChangedTypeItsStrings)
{
    ASSERT_NO_FATAL_FAILURE(RequireTools(true));
    // The key of A takes all nine strings of the key of Q (a key dragged
    // onto another), and the key of \ types the acute accent, a dead key
    // in the normal table.
    const KeyMapData& builtIn = DefaultKeyMap();
    key_map map = builtIn.map;
    int32* tables[] = {map.control_map, map.option_caps_shift_map, map.option_caps_map, map.option_shift_map,
        map.option_map, map.caps_shift_map, map.caps_map, map.shift_map, map.normal_map};
    for (int32* table : tables)
        table[0x3c] = table[0x27];
    map.normal_map[0x33] = map.option_map[0x29];
    map.acute_tables |= 256;
    uint32* fields = reinterpret_cast<uint32*>(&map);
    for (size_t i = 0; i < sizeof(map) / 4; i++)
        fields[i] = htonl(fields[i]);
    std::string settings;
    ASSERT_EQ(find_directory(Y_USER_SETTINGS_DIRECTORY, &settings, true), Y_OK);
    std::string path = settings + "/Key_map";
    {
        uint32 length = htonl(static_cast<uint32>(builtIn.keys.size()));
        std::ofstream file(path, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(&map), sizeof(map));
        file.write(reinterpret_cast<const char*>(&length), 4);
        file.write(builtIn.keys.data(), static_cast<std::streamsize>(builtIn.keys.size()));
    }
    _restore_key_map_();

    std::string log;
    Window window = 0;
    ASSERT_NO_FATAL_FAILURE(StartActiveApp("Edited", &log, &window));
    std::string id = std::to_string(window);

    const struct {
        const char* layout;
        const char* keys;
        const char* typed;   // the printable text that arrives, or null
        const char* line;    // a line that must come, or null
    } table[] = {
        {"us", "a", "q", "KeyDown left bytes=71 key=0x3c modifiers=0x0"},
        {"us", "shift+a", "Q", "KeyDown left bytes=51 key=0x3c modifiers=0x101"},
        {"us", "q", "q", "KeyDown left bytes=71 key=0x27 modifiers=0x0"},
        {"us", "backslash e", "é", nullptr},
        {"us", "backslash space", "´", nullptr},
        {"us", "alt+a", nullptr, "KeyDown left bytes=71 key=0x3c modifiers=0x402"},
        {"de", "a", "q", "KeyDown left bytes=71 key=0x3c modifiers=0x0"},
        {"de", "z", "z", "KeyDown left bytes=7a key=0x2c modifiers=0x0"},
    };
    std::string layout;
    for (const auto& row : table) {
        SCOPED_TRACE(std::string(row.layout) + " " + row.keys);
        ASSERT_NO_FATAL_FAILURE(UseLayout(row.layout, &layout));
        size_t from = read_file(log).size();
        std::string command = "DISPLAY=" + fDisplayName + " xdotool key --window " + id + " " + row.keys;
        ASSERT_EQ(system(command.c_str()), 0);
        if (row.line != nullptr) {
            EXPECT_TRUE(WaitForLineAfter(log, from, row.line)) << read_file(log).substr(from);
        }
        if (row.typed != nullptr) {
            EXPECT_TRUE(verdan_test::wait_until([&] { return TypedText(log, from) == row.typed; }, 10000000))
                << TypedText(log, from) << "\n" << read_file(log).substr(from);
        }
        ASSERT_TRUE(verdan_test::wait_until([&] {
            std::string text = read_file(log);
            return text.rfind("KeyDown") < text.rfind("KeyUp") || text.rfind("KeyDown") == std::string::npos;
        }, 5000000));
    }
    unlink(path.c_str());
    _restore_key_map_();
}

// The system's locks decide what the host keys type, also when they part
// from the host's: a lock set by the system (Keymap's picture of the
// keyboard, a key map's lock settings) gives the capitals or the keypad's
// digits, and the host's Caps Lock then turns it off again, not on.
TEST_F(X11DisplayTest, TheSystemsLocksDecideWhatHostKeysType)
{
    ASSERT_NO_FATAL_FAILURE(RequireTools(false));
    std::string log;
    Window window = 0;
    ASSERT_NO_FATAL_FAILURE(StartActiveApp("Locks", &log, &window));
    std::string id = std::to_string(window);

    const struct {
        int32 locks;   // set by the system first, or -1
        const char* keys;
        const char* line;
    } table[] = {
        {Y_CAPS_LOCK, "a", "KeyDown left bytes=41 key=0x3c modifiers=0x8"},
        {Y_CAPS_LOCK, "1", "KeyDown left bytes=31 key=0x12 modifiers=0x8"},
        {-1, "Caps_Lock a", "KeyDown left bytes=61 key=0x3c modifiers=0x0"},
        {-1, "Caps_Lock a", "KeyDown left bytes=41 key=0x3c modifiers=0x8"},
        {0, "a", "KeyDown left bytes=61 key=0x3c modifiers=0x0"},
        {Y_NUM_LOCK, "KP_Home", "KeyDown left bytes=37 key=0x37 modifiers=0x20"},
        {0, "KP_Home", "KeyDown left bytes=01 key=0x37 modifiers=0x0"},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(std::string(row.keys) + " with locks " + std::to_string(row.locks));
        if (row.locks >= 0)
            set_keyboard_locks(static_cast<uint32>(row.locks));
        size_t from = read_file(log).size();
        std::string command = "DISPLAY=" + fDisplayName + " xdotool key --window " + id + " " + row.keys;
        ASSERT_EQ(system(command.c_str()), 0);
        EXPECT_TRUE(WaitForLineAfter(log, from, row.line)) << read_file(log).substr(from);
    }
}

}   // namespace
