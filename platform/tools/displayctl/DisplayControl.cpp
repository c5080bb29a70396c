/*
 * Controls and inspects a running display server through messages, so that a tool or a test can
 * list windows and views, move the pointer, type, take screenshots and choose menu items. The
 * simple calls send one request to the server and unpack the reply; ListViews() and Sync() also
 * speak to the window itself, once the server has handed over the input it held for it. Gestures
 * such as Click(), Drag() and ChooseMenu() are built from these calls, and modifiers held for a
 * gesture are let go even when a step of it fails. A WindowInfo is a snapshot, so code that
 * activates a window lists the windows again before it uses a position.
 */
#include "DisplayControl.h"

#include "DisplayLink.h"
#include "DisplayProtocol.h"
#include "InterfaceDefs.h"
#include "KeyMapping.h"
#include "YMessage.h"
#include "YMessenger.h"

#include <ground/Kernel.h>

#include "PngFile.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace yeb::display {

namespace {

// Times here are in microseconds, so the server gets ten seconds to answer. Callers that need only
// the status leave `reply` null.
status_t Request(YMessage* request, YMessage* reply = nullptr)
{
    return Ask(request, reply, 10000000);
}

// Returns once the events the server still holds for a busy window have
// reached its port, so that what is asked of the window next comes after
// them (Y_TIMED_OUT while it stays busy).
status_t WaitForHeldInput(const WindowInfo& window, bigtime_t timeout)
{
    YMessage sent(kDsInputSent);
    sent.AddInt32("window", window.id);
    // (A server without the request answers at once.)
    status_t status = Ask(&sent, nullptr, timeout);
    // Both ways of running out of time become Y_TIMED_OUT, so that callers have one value to test.
    // Any other failure counts as nothing left to wait for and has to surface in the caller's next
    // message.
    if (status == Y_TIMED_OUT || status == Y_WOULD_BLOCK)
        return Y_TIMED_OUT;
    return Y_OK;
}

}   // namespace

// Looks only at the messenger and sends no request, which makes it cheap enough to poll:
// bootdesktop does so every 200 ms to notice the end of the display.
status_t DisplayControl::Check() const
{
    return ServerMessenger().IsValid() ? Y_OK : Y_NO_INIT;
}

// The reply holds parallel arrays: index i of every field belongs to the same window. The server's
// order is kept, and code that looks for the front window at a point takes the first match. When
// the request fails, `*windows` is left as it was.
status_t DisplayControl::ListWindows(std::vector<WindowInfo>* windows) const
{
    YMessage request(kDsListWindows);
    YMessage reply;
    status_t status = Request(&request, &reply);
    if (status != Y_OK)
        return status;
    windows->clear();
    for (int32 i = 0;; i++) {
        WindowInfo info;
        // The id is the one field a window must have; the first index without one ends the list.
        if (reply.FindInt32("id", i, &info.id) != Y_OK)
            break;
        reply.FindString("title", i, &info.title);
        reply.FindRect("frame", i, &info.frame);
        reply.FindInt32("team", i, &info.team);
        reply.FindInt32("port", i, &info.port);
        reply.FindInt32("token", i, &info.token);
        reply.FindInt32("look", i, &info.look);
        reply.FindInt32("feel", i, &info.feel);
        reply.FindUInt32("flags", i, &info.flags);
        reply.FindUInt32("workspaces", i, &info.workspaces);
        // The three states travel as integers, and anything but 0 is true.
        int32 value = 0;
        reply.FindInt32("hidden", i, &value);
        info.hidden = value != 0;
        reply.FindInt32("minimized", i, &value);
        info.minimized = value != 0;
        reply.FindInt32("active", i, &value);
        info.active = value != 0;
        reply.FindRect("close", i, &info.closeButton);
        reply.FindRect("zoom", i, &info.zoomButton);
        windows->push_back(info);
    }
    return Y_OK;
}

// Asks the window rather than the server, since the views live in its application. `only` and
// `textLimit` go along just when given, and `focus` may be null.
status_t DisplayControl::ListViews(const WindowInfo& window, std::vector<ViewInfo>* views,
    std::string* focus, int32 textLimit, const char* only) const
{
    // The window answers with what it shows after the keys and clicks sent
    // to it before, however busy it was when they came.
    status_t status = WaitForHeldInput(window, 5000000);
    if (status != Y_OK)
        return status;
    YMessenger target(window.team, window.port, window.token);
    YMessage request(kDsListViews);
    if (textLimit != kNoTexts)
        request.AddInt32("text_limit", textLimit);
    if (only != nullptr)
        request.AddString("only", only);
    YMessage reply;
    status = target.SendMessage(&request, &reply, 5000000, 5000000);
    if (status != Y_OK)
        return status;
    if (reply.what != kDsReply)
        return Y_ERROR;
    views->clear();
    // Labels that must fit and menu items come as flat arrays over all views, with a count per
    // view to split them. These two indexes therefore run on across views and are not reset: with
    // item counts 2, 0 and 3 the first view takes entries 0 and 1, the second none, the third 2 to
    // 4.
    int32 item = 0;
    int32 fit = 0;
    for (int32 i = 0;; i++) {
        ViewInfo info;
        const char* name;
        if (reply.FindString("name", i, &name) != Y_OK)
            break;
        info.name = name;
        reply.FindString("class", i, &info.className);
        reply.FindRect("frame", i, &info.frame);
        reply.FindInt32("depth", i, &info.depth);
        reply.FindBool("hidden", i, &info.hidden);
        reply.FindBool("disabled", i, &info.disabled);
        reply.FindBool("key_menu_bar", i, &info.keyMenuBar);
        // Shared by the three optional texts below; each is copied only when its field was found,
        // so a missing one leaves the string in `info` empty instead of repeating the one before.
        const char* text = "";
        if (reply.FindString("label", i, &text) == Y_OK)
            info.label = text;
        if (reply.FindString("text", i, &text) == Y_OK)
            info.text = text;
        if (reply.FindString("value", i, &text) == Y_OK)
            info.value = text;
        reply.FindBool("cut", i, &info.cut);
        int32 fits = 0;
        reply.FindInt32("fits", i, &fits);
        for (int32 j = 0; j < fits; j++, fit++) {
            LabelFitInfo labelFit;
            const char* label = "";
            // The count promised this entry, so a missing field means the reply does not hold
            // together. `*views` then keeps the views read before this one, and a caller must not
            // use it after an error.
            if (reply.FindString("fit_text", fit, &label) != Y_OK
                || reply.FindFloat("fit_width", fit, &labelFit.width) != Y_OK
                || reply.FindFloat("fit_room", fit, &labelFit.room) != Y_OK
                || reply.FindFloat("fit_height", fit, &labelFit.height) != Y_OK
                || reply.FindFloat("fit_height_room", fit, &labelFit.heightRoom) != Y_OK)
                return Y_ERROR;
            labelFit.text = label;
            info.fits.push_back(labelFit);
        }
        int32 items = 0;
        reply.FindInt32("items", i, &items);
        for (int32 j = 0; j < items; j++, item++) {
            MenuItemInfo menuItem;
            const char* label = "";
            int32 flags = 0;
            // As with the fits, a count larger than the entries sent fails the whole call.
            if (reply.FindString("item_label", item, &label) != Y_OK
                || reply.FindRect("item_frame", item, &menuItem.frame) != Y_OK
                || reply.FindInt32("item_flags", item, &flags) != Y_OK)
                return Y_ERROR;
            menuItem.label = label;
            menuItem.enabled = flags & kItemEnabled;
            menuItem.marked = flags & kItemMarked;
            menuItem.submenu = flags & kItemSubmenu;
            menuItem.separator = flags & kItemSeparator;
            info.items.push_back(menuItem);
        }
        views->push_back(info);
    }
    if (focus != nullptr) {
        const char* name = reply.GetString("focus", "");
        *focus = name;
    }
    return Y_OK;
}

// Returns the first window that is not hidden and whose title matches exactly. It looks at least
// once, even with a timeout of 0, and a listing that fails only counts as not there yet. The
// deadline is checked between listings, so one slow answer can carry the call past it.
status_t DisplayControl::WaitForWindow(const char* title, bigtime_t timeout, WindowInfo* window) const
{
    bigtime_t deadline = system_time() + timeout;
    do {
        std::vector<WindowInfo> windows;
        if (ListWindows(&windows) == Y_OK) {
            for (const WindowInfo& info : windows) {
                if (info.title == title && !info.hidden) {
                    if (window != nullptr)
                        *window = info;
                    return Y_OK;
                }
            }
        }
        snooze(10000);
    } while (system_time() < deadline);
    return Y_TIMED_OUT;
}

// Leaves "buttons" out of the request, unlike SetButtons(). Drag() and ChooseMenu() move with a
// button down through this call and count on the press lasting.
status_t DisplayControl::MovePointer(YPoint where) const
{
    YMessage request(kDsInjectMouse);
    request.AddPoint("where", where);
    return Request(&request);
}

status_t DisplayControl::GetCursor(std::vector<uint8>* data, bool* shown) const
{
    YMessage request(kDsCursor);
    request.AddInt32("op", kCursorGet);
    YMessage reply;
    status_t status = Request(&request, &reply);
    if (status != Y_OK)
        return status;
    const void* bytes = nullptr;
    ssize_t size = 0;
    if (reply.FindData("data", Y_RAW_TYPE, &bytes, &size) != Y_OK)
        return Y_BAD_REPLY;
    // Copied, because `bytes` points into `reply`, which ends with this method.
    data->assign(static_cast<const uint8*>(bytes), static_cast<const uint8*>(bytes) + size);
    *shown = reply.GetBool("shown", false);
    return Y_OK;
}

status_t DisplayControl::GetPointer(YPoint* where, uint32* buttons, bool* dragging) const
{
    YMessage request(kDsGetMouse);
    YMessage reply;
    status_t status = Request(&request, &reply);
    if (status != Y_OK)
        return status;
    int32 held = 0;
    // A reply without buttons fails only after `*where` has been written, so the results count
    // only with Y_OK.
    if (reply.FindPoint("where", where) != Y_OK || reply.FindInt32("buttons", &held) != Y_OK)
        return Y_BAD_REPLY;
    *buttons = uint32(held);
    *dragging = reply.GetBool("dragging", false);
    return Y_OK;
}

// A server that does not answer reads as no drag.
bool DisplayControl::Dragging() const
{
    YPoint where;
    uint32 buttons = 0;
    bool dragging = false;
    return GetPointer(&where, &buttons, &dragging) == Y_OK && dragging;
}

// `buttons` is the mask for a press and 0 for the release; the position goes along, so that both
// happen at a known point.
status_t DisplayControl::SetButtons(YPoint where, uint32 buttons) const
{
    YMessage request(kDsInjectMouse);
    request.AddPoint("where", where);
    request.AddInt32("buttons", static_cast<int32>(buttons));
    return Request(&request);
}

// The pointer is moved first and then stays put, and the press and release pairs follow each other
// without a pause, so that `clicks` of 2 can count as a double click. The first error is the one
// returned, even if letting go of the modifiers fails too.
status_t DisplayControl::Click(YPoint where, uint32 buttons, int32 clicks, uint32 modifiers) const
{
    status_t status = HoldModifiers(modifiers, true);
    if (status == Y_OK)
        status = MovePointer(where);
    for (int32 i = 0; status == Y_OK && i < clicks; i++) {
        status = SetButtons(where, buttons);
        if (status == Y_OK)
            status = SetButtons(where, 0);
    }
    status_t released = HoldModifiers(modifiers, false);
    return status != Y_OK ? status : released;
}

status_t DisplayControl::Drag(YPoint from, YPoint to, uint32 buttons, uint32 modifiers) const
{
    // The window that gets the press, to be kept in step with.
    std::vector<WindowInfo> windows;
    status_t status = ListWindows(&windows);
    if (status != Y_OK)
        return status;
    // Points into `windows`, which must stay unchanged until the drag is over. It stays null when
    // the press lands on no listed content frame, such as on a tab, and then nothing is waited
    // for.
    const WindowInfo* pressed = nullptr;
    for (const WindowInfo& window : windows) {
        if (!window.hidden && window.frame.Contains(from)) {
            pressed = &window;
            break;
        }
    }
    status = HoldModifiers(modifiers, true);
    if (status == Y_OK)
        status = MovePointer(from);
    if (status == Y_OK)
        status = SetButtons(from, buttons);
    // Steps of at most 8 pixels; a window busy tracking the pointer by
    // itself is not waited for again.
    bool sync = pressed != nullptr;
    // Waits until the pressed window has handled the events so far, so that it sees the
    // intermediate positions. A single timeout ends this for the rest of the drag; otherwise every
    // step would cost the full wait again.
    auto step = [&]() {
        if (sync && Sync(*pressed) == Y_TIMED_OUT)
            sync = false;
    };
    if (status == Y_OK)
        step();
    YPoint d = to - from;
    // The longer axis decides the number of steps. From (0, 0) to (20, 6) it is 20 / 8 = 2.5,
    // rounded up to 3, and the pointer goes to (7, 2), (13, 4) and (20, 6). A drag to its own
    // starting point still makes one move.
    int32 steps = std::max(1, int32(std::ceil(std::max(std::fabs(d.x), std::fabs(d.y)) / 8)));
    for (int32 i = 1; status == Y_OK && i <= steps; i++) {
        YPoint at(std::round(from.x + d.x * i / steps), std::round(from.y + d.y * i / steps));
        status = MovePointer(at);
        if (status == Y_OK)
            step();
    }
    if (status == Y_OK)
        status = SetButtons(to, 0);
    if (status == Y_OK)
        step();
    // Done whatever came before, so that a failed drag leaves no modifier down for later input.
    status_t released = HoldModifiers(modifiers, false);
    return status != Y_OK ? status : released;
}

status_t DisplayControl::Wheel(float dx, float dy) const
{
    YMessage request(kDsInjectWheel);
    request.AddFloat("dx", dx);
    request.AddFloat("dy", dy);
    return Request(&request);
}

// Sends one edge, down or up; the caller owes the other. Raw key 0 is no key: Type() sends it with
// the bytes of a character no key produces.
status_t DisplayControl::Key(uint32 rawKey, bool down) const
{
    YMessage request(kDsInjectKey);
    request.AddInt32("key", static_cast<int32>(rawKey));
    request.AddBool("down", down);
    return Request(&request);
}

// Presses or releases the keys behind a modifier mask, found in the current key map, since which
// key is Shift or Command depends on it. A call with `down` false must get the same mask as the
// one that pressed them.
status_t DisplayControl::HoldModifiers(uint32 modifiers, bool down) const
{
    if (modifiers == 0)
        return Y_OK;
    key_map* map = nullptr;
    char* keys = nullptr;
    // Both blocks are allocated for the caller, who frees them; `keys` is freed even when there is
    // no map.
    get_key_map(&map, &keys);
    if (map == nullptr) {
        free(keys);
        return Y_NO_MEMORY;
    }
    std::vector<uint32> held;
    // The left-hand key stands for each modifier. The order here is the order of pressing: Shift
    // with Control goes down as Shift, Control and comes up as Control, Shift.
    if (modifiers & Y_SHIFT_KEY)
        held.push_back(map->left_shift_key);
    if (modifiers & Y_COMMAND_KEY)
        held.push_back(map->left_command_key);
    if (modifiers & Y_CONTROL_KEY)
        held.push_back(map->left_control_key);
    if (modifiers & Y_OPTION_KEY)
        held.push_back(map->left_option_key);
    if (modifiers & Y_MENU_KEY_MODIFIER)
        held.push_back(map->menu_key);
    // The key codes needed are in `held` by now, so both blocks can go before the returns below.
    free(map);
    free(keys);
    // A modifier the key map has no key for cannot be held.
    if (std::find(held.begin(), held.end(), 0u) != held.end())
        return Y_NAME_NOT_FOUND;
    // Let go in the reverse order, and every key even after a failure.
    if (!down)
        std::reverse(held.begin(), held.end());
    status_t status = Y_OK;
    for (uint32 key : held) {
        status_t result = Key(key, down);
        if (status == Y_OK)
            status = result;
        // Pressing stops at the first failure, while releasing goes on through all keys. Either
        // way the first error is what is returned.
        if (status != Y_OK && down)
            break;
    }
    return status;
}

// The key goes down and up while the modifiers are held. They are let go even if pressing them
// failed halfway, since some may be down already.
status_t DisplayControl::PressKey(uint32 rawKey, uint32 modifiers) const
{
    status_t status = HoldModifiers(modifiers, true);
    if (status == Y_OK)
        status = Key(rawKey, true);
    if (status == Y_OK)
        status = Key(rawKey, false);
    status_t released = HoldModifiers(modifiers, false);
    return status != Y_OK ? status : released;
}

namespace {

// The length of the UTF-8 character at `p`, or 0 when the bytes are none.
size_t CharacterLength(const char* p)
{
    // The high bits of the first byte give the length: 0xC3 & 0xE0 is 0xC0, so two bytes. A
    // continuation byte (0x80 to 0xBF) matches no case and gives 0.
    uint8 first = static_cast<uint8>(p[0]);
    size_t length = first < 0x80 ? 1 : (first & 0xe0) == 0xc0 ? 2 : (first & 0xf0) == 0xe0 ? 3
        : (first & 0xf8) == 0xf0 ? 4 : 0;
    // 0xC0 and 0xC1 could only start overlong forms of ASCII, and a first byte above 0xF4 would
    // lie beyond U+10FFFF.
    if (length == 0 || (length == 2 && first < 0xc2) || (length == 4 && first > 0xf4))
        return 0;
    // A text cut off within a character ends here too: its closing NUL is no continuation byte, so
    // nothing after it is read.
    for (size_t i = 1; i < length; i++) {
        if ((static_cast<uint8>(p[i]) & 0xc0) != 0x80)
            return 0;
    }
    return length;
}

}   // namespace

// Types through the server's key map: for each character it looks for a key and modifiers that
// produce it, and sends the bytes themselves when there are none.
status_t DisplayControl::Type(const char* text) const
{
    if (text == nullptr)
        return Y_BAD_VALUE;
    // The whole text is checked before the first key is sent, so that a bad byte near the end does
    // not leave half of it typed. The second loop relies on this and does not test for a length of
    // 0.
    for (const char* p = text; *p != '\0';) {
        size_t n = CharacterLength(p);
        if (n == 0)
            return Y_BAD_VALUE;
        p += n;
    }
    KeyMapData data;
    YMessage request(kDsGetKeyMap);
    YMessage reply;
    status_t status = Request(&request, &reply);
    if (status != Y_OK)
        return status;
    const void* map = nullptr;
    const void* keys = nullptr;
    ssize_t mapSize = 0, keysSize = 0;
    // The map is copied byte for byte into a key_map below, so any other size is refused.
    if (reply.FindData("map", Y_RAW_TYPE, &map, &mapSize) != Y_OK || mapSize != sizeof(key_map)
        || reply.FindData("keys", Y_RAW_TYPE, &keys, &keysSize) != Y_OK)
        return Y_ERROR;
    memcpy(&data.map, map, sizeof(key_map));
    data.keys.assign(static_cast<const char*>(keys), static_cast<const char*>(keys) + keysSize);
    // One UTF-8 character at a time.
    for (const char* p = text; *p != '\0';) {
        size_t n = CharacterLength(p);
        std::string character(p, n);
        p += n;
        uint32 found = 0, modifiers = 0;
        // Plainest combination first, so that a character is typed with as few modifiers as will
        // do: "a" is usually found with none, while "A" finds no key in that round and is found
        // with Shift.
        for (uint32 mods : {0u, uint32(Y_SHIFT_KEY), uint32(Y_OPTION_KEY), uint32(Y_SHIFT_KEY | Y_OPTION_KEY)}) {
            // Without an Option key in the map, HoldModifiers() would refuse the combination, so
            // it is not tried.
            if ((mods & Y_OPTION_KEY) && data.map.left_option_key == 0)
                continue;
            // Starts at 1 because 0 means no key found, both here and in the key map's fields.
            for (uint32 key = 1; key < 128 && found == 0; key++) {
                bool lock = false;
                // Modifier keys are passed over, as pressing one would change state instead of
                // typing.
                if (ModifierForKey(data.map, key, &lock) == 0 && KeyString(data, key, mods) == character) {
                    found = key;
                    modifiers = mods;
                }
            }
            if (found != 0)
                break;
        }
        if (found != 0) {
            status = PressKey(found, modifiers);
        } else {
            // No key types it: the text comes as an input method gives it.
            for (bool down : {true, false}) {
                YMessage key(kDsInjectKey);
                key.AddInt32("key", 0);
                key.AddBool("down", down);
                key.AddString("bytes", character.c_str());
                // After a failed down the up is not sent; the error ends the typing below.
                if (status == Y_OK)
                    status = Request(&key);
            }
        }
        if (status != Y_OK)
            return status;
    }
    return Y_OK;
}

// Takes the whole screen when `window` is negative, else the window with that id. The pixels come
// through a shared memory area that the server fills, as they are too many for a message.
status_t DisplayControl::TakeScreenshot(int32 window, Screenshot* shot) const
{
    YRect frame;
    if (window < 0) {
        YMessage request(kDsScreenInfo);
        YMessage reply;
        status_t status = Request(&request, &reply);
        if (status != Y_OK)
            return status;
        reply.FindRect("frame", &frame);
    } else {
        std::vector<WindowInfo> windows;
        status_t status = ListWindows(&windows);
        if (status != Y_OK)
            return status;
        bool found = false;
        for (const WindowInfo& info : windows) {
            // The inset is the same above and below, so the tab's height is reserved at the bottom
            // as well. That is harmless: this frame only sizes the area, and the server reports
            // the real size.
            if (info.id == window) {
                // Room for the decoration around the content.
                frame = info.frame.InsetByCopy(-kBorderWidth, -(kBorderWidth + kTabHeight));
                found = true;
            }
        }
        if (!found)
            return Y_BAD_VALUE;
    }
    // Frames include their last pixel, hence the + 1: a screen from 0 to 1023 is 1024 wide. Each
    // pixel takes 4 bytes.
    size_t size = size_t(frame.IntegerWidth() + 1) * (frame.IntegerHeight() + 1) * 4;
    // An area consists of whole pages, so the size is rounded up to a multiple of 4096: 100 by 50
    // pixels make 20000 bytes, which become 20480.
    size = (size + 4095) & ~size_t(4095);
    void* address = nullptr;
    area_id area = create_area("screenshot", &address, Y_ANY_ADDRESS, size, Y_NO_LOCK,
        Y_READ_AREA | Y_WRITE_AREA);
    if (area < 0)
        return area;
    YMessage request(kDsScreenshot);
    request.AddInt32("area", area);
    if (window >= 0)
        request.AddInt32("window", window);
    YMessage reply;
    status_t status = Request(&request, &reply);
    if (status == Y_OK) {
        reply.FindInt32("width", &shot->width);
        reply.FindInt32("height", &shot->height);
        reply.FindRect("frame", &shot->frame);
        size_t bytes = size_t(shot->width) * shot->height * 4;
        // The server measures the picture itself, and a window may have grown since it was listed.
        // More bytes than the area holds must not be read.
        if (bytes > size) {
            status = Y_ERROR;
        } else {
            const uint8* pixels = static_cast<const uint8*>(address);
            shot->pixels.assign(pixels, pixels + bytes);
        }
    }
    // Reached on success and failure alike once the area exists; the pixels were copied out above,
    // because `address` ends here.
    delete_area(area);
    return status;
}

status_t DisplayControl::WritePNG(const Screenshot& shot, const char* path)
{
    // The row callback below reads width * 4 bytes for each row without checking, so a shorter
    // buffer has to be refused here.
    if (shot.width <= 0 || shot.height <= 0 || shot.pixels.size() < size_t(shot.width) * shot.height * 4)
        return Y_BAD_VALUE;
    return write_png_file(path, shot.width, shot.height, PngKind::RGB, nullptr, [&shot](int32 y, uint8* row) {
        const uint8* in = shot.pixels.data() + size_t(y) * shot.width * 4;
        for (int32 x = 0; x < shot.width; x++) {
            // Pixels are stored blue first and the file wants red first, so the outer two swap and
            // the fourth byte is dropped: 10, 20, 30, 255 becomes 30, 20, 10.
            row[x * 3] = in[x * 4 + 2];
            row[x * 3 + 1] = in[x * 4 + 1];
            row[x * 3 + 2] = in[x * 4];
        }
    });
}

status_t DisplayControl::ActivateWorkspace(int32 index) const
{
    YMessage request(kDsSetScreen);
    request.AddInt32("activate_workspace", index);
    return Request(&request);
}

// The index counts from 0, as FrontWindowAt() uses it as a bit position in a window's workspaces
// mask.
status_t DisplayControl::CurrentWorkspace(int32* index, int32* count) const
{
    YMessage request(kDsScreenInfo);
    YMessage reply;
    status_t status = Request(&request, &reply);
    if (status != Y_OK)
        return status;
    if (reply.FindInt32("workspace", index) != Y_OK || reply.FindInt32("workspaces", count) != Y_OK)
        return Y_ERROR;
    return Y_OK;
}

// Y_OK means that the window is listed as active, not just that it was asked for. Y_BUSY means
// that a modal window is in the way, and only then is its id stored in `*modal`. With `promptly` a
// modal window that stays is reported at once; without it, the call waits up to ten seconds for it
// to go.
status_t DisplayControl::Activate(const WindowInfo& window, int32* modal, bool promptly) const
{
    // Asks for the window as a click on its tab does; the modal window
    // that keeps it from the focus, when one does (-1 when none).
    auto ask = [&](status_t* status) {
        YMessage request(kDsControlActivate);
        request.AddInt32("window", window.id);
        YMessage reply;
        *status = Request(&request, &reply);
        int32 blocking = -1;
        if (*status == Y_OK && !(window.flags & Y_AVOID_FOCUS))
            reply.FindInt32("modal", &blocking);
        return blocking;
    };
    status_t status;
    int32 blocking = ask(&status);
    // A window that avoids the focus does not become the active one, so waiting for that would
    // only run into the deadline; the server's acceptance is enough.
    if (status != Y_OK || (window.flags & Y_AVOID_FOCUS))
        return status;
    if (blocking >= 0 && promptly) {
        // A modal window on its way out (an alert just answered, a dialog
        // told to quit) has gone once its application has handled what it
        // was sent; one still there then waits for the user.
        std::vector<WindowInfo> windows;
        if (ListWindows(&windows) == Y_OK) {
            for (const WindowInfo& info : windows) {
                if (info.id == blocking)
                    Sync(info, 10000000);
            }
        }
        // Asked afresh after the wait: -1 now means the modal window has gone and the loop below
        // waits for the activation, while an id skips that loop and leads to Y_BUSY.
        blocking = ask(&status);
        if (status != Y_OK)
            return status;
    }
    bigtime_t deadline = system_time() + 10000000;
    while (blocking < 0 || !promptly) {
        std::vector<WindowInfo> windows;
        if (ListWindows(&windows) == Y_OK) {
            for (const WindowInfo& info : windows) {
                if (info.id == window.id && info.active)
                    return Y_OK;
            }
        }
        if (system_time() >= deadline)
            break;
        snooze(10000);
        // Asked again while a modal window is in the way: when it goes,
        // the window comes forward.
        if (blocking >= 0) {
            blocking = ask(&status);
            if (status != Y_OK)
                return status;
        }
    }
    if (blocking >= 0) {
        if (modal != nullptr)
            *modal = blocking;
        return Y_BUSY;
    }
    return Y_TIMED_OUT;
}

// Returns once the window has answered a message sent after its earlier input, so that input has
// been handled. Both waits share one timeout: if the first takes 3 of 10 seconds, the second gets
// 7.
status_t DisplayControl::Sync(const WindowInfo& window, bigtime_t timeout) const
{
    // The events the server still holds for a busy window come first.
    bigtime_t deadline = system_time() + timeout;
    if (WaitForHeldInput(window, timeout) != Y_OK)
        return Y_TIMED_OUT;
    YMessenger target(window.team, window.port, window.token);
    YMessage request(kDsSync);
    YMessage reply;
    // Never negative, even when the first wait used up all the time.
    bigtime_t left = std::max<bigtime_t>(deadline - system_time(), 0);
    return target.SendMessage(&request, &reply, left, left);
}

// Y_OK means that the button was clicked. Whether the window then goes is up to its application,
// so a caller that needs it gone has to wait for that.
status_t DisplayControl::Close(const WindowInfo& window, int32* modal, bool promptly) const
{
    return ClickTabButton(window, &WindowInfo::closeButton, modal, promptly);
}

status_t DisplayControl::Zoom(const WindowInfo& window, int32* modal, bool promptly) const
{
    return ClickTabButton(window, &WindowInfo::zoomButton, modal, promptly);
}

// `which` picks the button's rectangle out of a WindowInfo, so that closing and zooming share one
// path.
status_t DisplayControl::ClickTabButton(const WindowInfo& window, YRect WindowInfo::*which, int32* modal,
    bool promptly) const
{
    // A window without this button has an invalid rectangle for it.
    if (!(window.*which).IsValid())
        return Y_NOT_ALLOWED;
    status_t status = Activate(window, modal, promptly);
    if (status != Y_OK)
        return status;
    // Where the button is now that the window is in front.
    std::vector<WindowInfo> windows;
    status = ListWindows(&windows);
    if (status != Y_OK)
        return status;
    for (const WindowInfo& info : windows) {
        if (info.id == window.id) {
            // Taken from the fresh listing, since the window may have moved. The middle is rounded
            // down to a whole pixel: 10 to 21 gives 15.
            YRect button = info.*which;
            return Click(YPoint(std::floor((button.left + button.right) / 2),
                std::floor((button.top + button.bottom) / 2)));
        }
    }
    // The window went away between its activation and the listing.
    return Y_BAD_VALUE;
}

bool IsMenuWindow(const WindowInfo& window)
{
    return window.feel == kMenuWindowFeel;
}

namespace {

// The menu windows shown, front first.
std::vector<WindowInfo> MenuWindows(const DisplayControl& control)
{
    // Keeps the order of the listing, which is what lets ChooseMenu() take the first entry as the
    // menu opened last.
    std::vector<WindowInfo> windows, menus;
    control.ListWindows(&windows);
    for (const WindowInfo& window : windows) {
        if (IsMenuWindow(window) && !window.hidden)
            menus.push_back(window);
    }
    return menus;
}

// Waits for exactly `count` menu windows. Each open level has a window of its own, so 1 means the
// first menu is open and 0 that all have closed.
bool WaitForMenus(const DisplayControl& control, size_t count)
{
    bigtime_t deadline = system_time() + 10000000;
    do {
        if (MenuWindows(control).size() == count)
            return true;
        snooze(5000);
    } while (system_time() < deadline);
    return false;
}

// The window in front at a point of the shown workspace, -1 when none.
int32 FrontWindowAt(const DisplayControl& control, YPoint point)
{
    int32 workspace = -1, count = 0;
    control.CurrentWorkspace(&workspace, &count);
    std::vector<WindowInfo> windows;
    control.ListWindows(&windows);
    for (const WindowInfo& window : windows) {
        if (window.hidden || window.minimized || !window.frame.Contains(point))
            continue;
        // An unknown workspace (-1) filters nothing, and the upper bound keeps the shift within
        // the 32-bit mask. On workspace 2 a window needs bit 4 to count.
        if (workspace >= 0 && workspace < 32 && !(window.workspaces & (1u << workspace)))
            continue;
        return window.id;
    }
    return -1;
}

YPoint Middle(YRect r)
{
    return YPoint(std::floor((r.left + r.right) / 2), std::floor((r.top + r.bottom) / 2));
}

std::string Quoted(const std::string& label)
{
    return "\"" + label + "\"";
}

}   // namespace

// Walks the labels as a user would with the button held: press on the first in the menu bar, move
// onto the next in each menu that opens, release on the last. An unsuitable item or a menu that
// does not open ends the walk through `fail`, which closes what is open and explains itself in
// `*error`.
status_t DisplayControl::ChooseMenu(const WindowInfo& window, const std::vector<std::string>& labels,
    std::string* error, int32* modal, bool promptly) const
{
    std::string ignored;
    if (error == nullptr)
        error = &ignored;
    if (labels.empty()) {
        *error = "no menu item named";
        return Y_BAD_VALUE;
    }
    // WaitForMenus() counts every menu window on screen, so one already open would spoil the count
    // at each level.
    if (!MenuWindows(*this).empty()) {
        *error = "a menu is open already";
        return Y_BUSY;
    }
    std::vector<ViewInfo> views;
    status_t status = ListViews(window, &views);
    if (status != Y_OK) {
        *error = std::string("the window does not answer: ") + status_string(status);
        return status;
    }
    // Points into `views`, which therefore must not change while the bar is in use.
    const ViewInfo* bar = nullptr;
    for (const ViewInfo& view : views) {
        if (view.keyMenuBar && !view.hidden)
            bar = &view;
    }
    if (bar == nullptr) {
        *error = "the window has no menu bar";
        return Y_NAME_NOT_FOUND;
    }
    status = Activate(window, modal, promptly);
    if (status != Y_OK) {
        *error = status == Y_BAD_VALUE ? std::string("the window is not shown on this workspace")
            : status == Y_BUSY         ? std::string("the window waits for its modal window")
                                       : std::string("the window cannot be activated: ") + status_string(status);
        return status;
    }
    // Where the window is now that it is in front.
    std::vector<WindowInfo> windows;
    ListWindows(&windows);
    YRect frame = window.frame;
    for (const WindowInfo& info : windows) {
        if (info.id == window.id)
            frame = info.frame;
    }
    // Stays invalid when the server does not say; the check for items off the screen is then left
    // out.
    YRect screen;
    {
        YMessage request(kDsScreenInfo);
        YMessage reply;
        if (Request(&request, &reply) == Y_OK)
            reply.FindRect("frame", &screen);
    }

    std::vector<MenuItemInfo> items = bar->items;
    // Item frames are relative to the window that shows them, and adding this corner gives screen
    // positions. It moves on to each submenu's window along with `items`.
    YPoint origin = frame.LeftTop();
    YRect barRect = bar->frame.OffsetByCopy(origin.x, origin.y);
    std::string where = "the menu bar";
    // True while this call holds the button down, which tells `fail` whether there is anything to
    // let go.
    bool pressed = false;
    // On a failure with the menus open, the button goes up outside every
    // menu, which closes them all.
    auto fail = [&](status_t result, const std::string& message) {
        *error = message;
        if (pressed) {
            std::vector<WindowInfo> menus = MenuWindows(*this);
            YPoint outside = screen.RightBottom();
            // Takes the first corner of the screen that neither the menu bar nor an open menu
            // covers, because letting go over an item would choose it.
            for (YPoint corner : {screen.RightBottom(), screen.LeftBottom(), screen.RightTop(), screen.LeftTop()}) {
                bool inside = barRect.Contains(corner);
                for (const WindowInfo& menu : menus)
                    inside = inside || menu.frame.Contains(corner);
                if (!inside) {
                    outside = corner;
                    break;
                }
            }
            MovePointer(outside);
            SetButtons(outside, 0);
            if (!WaitForMenus(*this, 0))
                *error += " (and the menus did not close)";
        }
        return result;
    };
    for (size_t level = 0; level < labels.size(); level++) {
        const std::string& label = labels[level];
        bool last = level + 1 == labels.size();
        const MenuItemInfo* item = nullptr;
        std::string known;
        // Goes through all the items even after a match, to collect the labels for the error
        // message. Separators are skipped, and the first of several equal labels wins.
        for (const MenuItemInfo& candidate : items) {
            if (candidate.separator)
                continue;
            if (candidate.label == label && item == nullptr)
                item = &candidate;
            known += (known.empty() ? "" : ", ") + Quoted(candidate.label);
        }
        if (item == nullptr)
            return fail(Y_NAME_NOT_FOUND, "no item " + Quoted(label) + " in " + where + "; there are "
                + (known.empty() ? "none" : known));
        if (!item->enabled)
            return fail(Y_NOT_ALLOWED, Quoted(label) + " in " + where + " is disabled");
        // Only the last label may be a plain item, and every one before it must open a submenu:
        // for {"File", "New"}, "File" needs one and "New" must have none.
        if (last && item->submenu)
            return fail(Y_BAD_VALUE, Quoted(label) + " in " + where + " opens a submenu; name an item of it");
        if (!last && !item->submenu)
            return fail(Y_BAD_VALUE, Quoted(label) + " in " + where + " has no submenu");
        YPoint point = Middle(item->frame.OffsetByCopy(origin.x, origin.y));
        if (screen.IsValid() && !screen.Contains(point))
            return fail(Y_BAD_VALUE, Quoted(label) + " in " + where + " is off the screen");
        if (!pressed) {
            // A window that came forward after the activation (a panel
            // activating itself late) would take the press.
            bigtime_t deadline = system_time() + 10000000;
            while (FrontWindowAt(*this, point) != window.id && system_time() < deadline) {
                Activate(window);
                snooze(10000);
            }
        }
        status = MovePointer(point);
        // Only the first item is pressed on; at deeper levels the button is still down and moving
        // the pointer is enough.
        if (status == Y_OK && !pressed) {
            status = SetButtons(point, Y_PRIMARY_MOUSE_BUTTON);
            pressed = status == Y_OK;
        }
        if (status == Y_OK && last) {
            status = SetButtons(point, 0);
            // The button is up now, so a failure from here on must not move the pointer away and
            // release again.
            pressed = false;
            if (status == Y_OK && !WaitForMenus(*this, 0))
                return fail(Y_TIMED_OUT, "the menus did not close");
        }
        if (status != Y_OK)
            return fail(status, std::string("the display server failed: ") + status_string(status));
        if (last)
            return Y_OK;
        // The submenu opens in a window of its own, in front.
        if (!WaitForMenus(*this, level + 1))
            return fail(Y_TIMED_OUT, "the menu " + Quoted(label) + " did not open");
        std::vector<WindowInfo> menus = MenuWindows(*this);
        std::vector<ViewInfo> menuViews;
        if (menus.empty() || ListViews(menus.front(), &menuViews) != Y_OK)
            return fail(Y_ERROR, "the menu " + Quoted(label) + " closed");
        // `item` points into this list and is invalid from here on; the next level looks up its
        // own.
        items.clear();
        for (const ViewInfo& view : menuViews) {
            if (!view.items.empty() && items.empty())
                items = view.items;
        }
        origin = menus.front().frame.LeftTop();
        where = "the menu " + Quoted(label);
    }
    return Y_OK;
}

status_t DisplayControl::QuitServer() const
{
    YMessage request(kDsQuitServer);
    return Request(&request);
}

}   // namespace yeb::display
