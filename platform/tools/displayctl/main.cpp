// displayctl: drives the display server from the command line, as a person
// at the screen would: windows and views listed with their texts, the
// pointer, clicks, drags, keys and typed text, menus chosen by label, close
// buttons, workspaces, the screen mode and screenshots. The commands are in
// the table below.

#include "DisplayControl.h"
#include "DisplayLaunch.h"

#include "InterfaceDefs.h"
#include "Screen.h"

#include <ground/Kernel.h>
#include <ground/Status.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace yeb::display;

namespace {

// What a command returns when its arguments are wrong: the usage is shown
// and displayctl exits with 2.
constexpr int kUsage = -2;

// Reports a failed call as one line on standard error, the command's name and the system's text
// for the status. It returns 1 so that a command can hand the result straight back as its exit
// code.
int Fail(const char* what, status_t status)
{
    fprintf(stderr, "displayctl: %s: %s\n", what, status_string(status));
    return 1;
}

// Like Fail, for failures better told in words than by a status; also returns 1, the exit code for
// a command that was understood but could not be carried out.
int Error(const std::string& message)
{
    fprintf(stderr, "displayctl: %s\n", message.c_str());
    return 1;
}

// Parses the whole of `text` as an integer. Base 0 lets strtol take the prefix into account: "16",
// "0x10" and "020" all give 16. `*value` is written even when the result is false, so callers must
// test the result before using it.
bool Number(const char* text, long* value)
{
    char* end = nullptr;
    // strtol sets errno on overflow but never clears it, so a value left by an earlier call would
    // make a good number look out of range.
    errno = 0;
    *value = strtol(text, &end, 0);
    // The three tests refuse text without digits (such as an empty argument), text with something
    // after the number ("12px"), and numbers that do not fit a long.
    return end != text && *end == '\0' && errno == 0;
}

// Whole numbers only. Negative ones are allowed, and within the limit of 100000 either way each
// integer converts to float exactly.
bool Coordinate(const char* text, float* value)
{
    long number;
    if (!Number(text, &number) || number < -100000 || number > 100000)
        return false;
    *value = static_cast<float>(number);
    return true;
}

// Parses x before y and stops at the first bad one, so `point` may be half written when this
// returns false.
bool Point(const char* x, const char* y, YPoint* point)
{
    return Coordinate(x, &point->x) && Coordinate(y, &point->y);
}

// The buttons are a bit mask of the three lowest bits: 1 to 7 covers each combination with at
// least one button, for example 5 for bits 1 and 4. Zero is refused here; Release passes its 0 to
// SetButtons directly.
bool Buttons(const char* text, uint32* buttons)
{
    long value;
    if (!Number(text, &value) || value < 1 || value > 7)
        return false;
    *buttons = static_cast<uint32>(value);
    return true;
}

// Names joined by '+' ("shift+command"), or the modifier bits as a number.
bool Modifiers(const char* text, uint32* modifiers)
{
    long value;
    // A number is tried first, so "0" means no modifiers. A negative number is refused, although
    // `*modifiers` has been written by then.
    if (Number(text, &value)) {
        *modifiers = static_cast<uint32>(value);
        return value >= 0;
    }
    static const struct {
        const char* name;
        uint32 bit;
    } names[] = {{"shift", Y_SHIFT_KEY}, {"command", Y_COMMAND_KEY}, {"control", Y_CONTROL_KEY},
        {"option", Y_OPTION_KEY}, {"menu", Y_MENU_KEY_MODIFIER}};
    *modifiers = 0;
    std::string rest = text;
    // Each turn takes one name off the front. For "shift+command", find gives 5, the name is
    // "shift" and erasing 6 characters leaves "command"; there find gives npos, substr takes all
    // that is left and the loop ends. A repeated name just sets the same bit again.
    while (true) {
        size_t plus = rest.find('+');
        std::string name = rest.substr(0, plus);
        bool known = false;
        for (const auto& entry : names) {
            if (name == entry.name) {
                *modifiers |= entry.bit;
                known = true;
            }
        }
        // An empty name is unknown too, so "", "shift+" and "+shift" end here. The bad name is
        // printed at once; the callers then return kUsage, which adds the usage text below it.
        if (!known) {
            fprintf(
                stderr, "displayctl: unknown modifier \"%s\" (shift, command, control, option, menu)\n", name.c_str());
            return false;
        }
        // This must come before the erase: npos + 1 wraps to 0, so nothing would be erased and the
        // loop would read the last name forever.
        if (plus == std::string::npos)
            return true;
        rest.erase(0, plus + 1);
    }
}

// Raw key codes run from 1 to 127 here; 0 is refused.
bool RawKey(const char* text, uint32* key)
{
    long value;
    if (!Number(text, &value) || value < 1 || value > 127)
        return false;
    *key = static_cast<uint32>(value);
    return true;
}

// The window of that title: the first shown one, else the first.
bool FindWindow(const DisplayControl& control, const char* title, WindowInfo* window)
{
    std::vector<WindowInfo> windows;
    if (control.ListWindows(&windows) != Y_OK)
        return false;
    // Points into `windows`, so the entry is copied out before the vector goes away. `*window`
    // stays untouched when nothing matches.
    const WindowInfo* found = nullptr;
    for (const WindowInfo& info : windows) {
        // A match replaces an earlier one only if that one is hidden and the new one is not. With
        // a hidden, a shown and another shown window of the same title, in that order, the second
        // is taken and then kept.
        if (info.title == title && (found == nullptr || (found->hidden && !info.hidden)))
            found = &info;
    }
    if (found != nullptr)
        *window = *found;
    return found != nullptr;
}

// The window of that id, by its title in quotes (an alert has none).
std::string WindowName(const DisplayControl& control, int32 id)
{
    std::vector<WindowInfo> windows;
    // The status is not needed: with an empty list the loop finds nothing and the answer is
    // "(gone)", as for a window that closed in the meantime.
    control.ListWindows(&windows);
    for (const WindowInfo& info : windows) {
        if (info.id == id)
            return info.title.empty() ? std::string("(untitled)") : "\"" + info.title + "\"";
    }
    return "(gone)";
}

int NoWindow(const char* title)
{
    fprintf(stderr, "displayctl: no window \"%s\"\n", title);
    return 1;
}

// A text as a quoted line: escapes for quotes, backslashes, control and
// broken bytes; at most `characters` characters, "..." after the quote
// when there was more.
std::string Escaped(const std::string& text, size_t characters, bool cut)
{
    std::string out = "\"";
    size_t count = 0;
    for (size_t i = 0; i < text.size();) {
        // Tested before a character is taken, so a text of exactly `characters` characters is
        // shown whole without "...", and one more character is enough to bring the dots.
        if (count == characters) {
            cut = true;
            break;
        }
        uint8 c = static_cast<uint8>(text[i]);
        // The length of the UTF-8 sequence as its first byte announces it: 0x41 gives 1, 0xc3
        // gives 2, 0xe2 gives 3. A byte that cannot start a sequence, such as a stray 0x80, gives
        // 0.
        size_t length = c < 0x80 ? 1 : (c & 0xe0) == 0xc0 ? 2 : (c & 0xf0) == 0xe0 ? 3 : (c & 0xf8) == 0xf0 ? 4 : 0;
        // The length is checked against the end of the text first, so the loop below does not read
        // past it; then each following byte must have the form 10xxxxxx. A text ending in the
        // bytes e2 82 is not whole, as three bytes were announced.
        bool whole = length > 0 && i + length <= text.size();
        for (size_t j = 1; whole && j < length; j++)
            whole = (static_cast<uint8>(text[i + j]) & 0xc0) == 0x80;
        char escape[8];
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c < 0x20 || c == 0x7f || !whole) {
            // `c` is a single byte, so the escape is four characters and the terminator, which
            // fits the buffer.
            snprintf(escape, sizeof escape, "\\x%02x", c);
            out += escape;
        } else {
            out.append(text, i, length);
        }
        // After a broken sequence only its first byte is skipped, and reading resumes at the next
        // one: e2 82 at the end comes out as \xe2\x82. Each escaped byte counts as one character
        // towards the limit, however long its escape.
        i += whole ? length : 1;
        count++;
    }
    out += "\"";
    if (cut)
        out += "...";
    return out;
}

// ---- the commands; `args` are the command's own arguments

using Args = std::vector<const char*>;

int List(const DisplayControl& control, const Args&)
{
    std::vector<WindowInfo> windows;
    status_t status = control.ListWindows(&windows);
    if (status != Y_OK)
        return Fail("list", status);
    for (const WindowInfo& w : windows) {
        // Fields are separated by tabs, as titles may contain spaces. The title is printed as it
        // is, and the state words at the end appear only where they apply.
        printf("%d\t%s\t%g,%g,%g,%g\tteam %d%s%s%s\n", w.id, w.title.c_str(), w.frame.left, w.frame.top, w.frame.right,
            w.frame.bottom, w.team, w.hidden ? "\thidden" : "", w.minimized ? "\tminimized" : "",
            w.active ? "\tactive" : "");
    }
    return 0;
}

int Views(const DisplayControl& control, const Args& args)
{
    WindowInfo window;
    if (!FindWindow(control, args[0], &window))
        return NoWindow(args[0]);
    // 200 characters are at most 800 bytes.
    constexpr size_t kShown = 200;
    std::vector<ViewInfo> views;
    std::string focus;
    // The limit is in bytes while Escaped counts characters, hence the factor 4, the longest UTF-8
    // sequence.
    status_t status = control.ListViews(window, &views, &focus, 4 * kShown);
    if (status != Y_OK)
        return Fail("views", status);
    for (const ViewInfo& v : views) {
        std::string line;
        if (!v.label.empty())
            line += " label " + Escaped(v.label, kShown, false);
        if (!v.value.empty())
            line += " value " + v.value;
        // For a view with menu items the items are listed below it instead of its text. `cut` is
        // passed on so that "..." also appears when the text was shortened before it got here.
        if (!v.text.empty() && v.items.empty())
            line += " text " + Escaped(v.text, kShown, v.cut);
        // Only texts that do not fit are reported, as needed size against room. The width is
        // rounded up and the room down, so that a text 50.2 wide in a room of 50 reads as 51 in 50
        // and not as two equal numbers.
        for (const LabelFitInfo& fit : v.fits) {
            if (!fit.Fits())
                line += " cut-off " + Escaped(fit.text, kShown, false) + " ("
                    + std::to_string(int(std::ceil(fit.width))) + "x" + std::to_string(int(fit.height)) + " in "
                    + std::to_string(int(fit.room)) + "x" + std::to_string(int(fit.heightRoom)) + ")";
        }
        // The "%*s" with an empty string prints just the indentation, two spaces a level: a view
        // at depth 3 starts after 6 spaces, its items after 8.
        printf("%*s%s (%s) %g,%g,%g,%g%s%s%s\n", v.depth * 2, "", v.name.c_str(), v.className.c_str(), v.frame.left,
            v.frame.top, v.frame.right, v.frame.bottom, v.hidden ? " hidden" : "", v.disabled ? " disabled" : "",
            line.c_str());
        for (const MenuItemInfo& item : v.items) {
            if (item.separator) {
                printf("%*s- separator\n", v.depth * 2 + 2, "");
                continue;
            }
            printf("%*s- %s %g,%g,%g,%g%s%s%s\n", v.depth * 2 + 2, "", Escaped(item.label, kShown, false).c_str(),
                item.frame.left, item.frame.top, item.frame.right, item.frame.bottom, item.submenu ? " submenu" : "",
                item.marked ? " marked" : "", item.enabled ? "" : " disabled");
        }
    }
    if (!focus.empty())
        printf("focus: %s\n", focus.c_str());
    return 0;
}

int Text(const DisplayControl& control, const Args& args)
{
    WindowInfo window;
    if (!FindWindow(control, args[0], &window))
        return NoWindow(args[0]);
    std::vector<ViewInfo> views;
    // ListViews does the filtering by name, so the list holds only views called args[1]. If
    // several share the name, the first in tree order is used.
    status_t status = control.ListViews(window, &views, nullptr, DisplayControl::kWholeTexts, args[1]);
    if (status != Y_OK)
        return Fail("text", status);
    if (views.empty())
        return Error(std::string("no view \"") + args[1] + "\" in \"" + args[0] + "\"");
    // The contents, else the label; byte for byte, and a newline.
    const std::string& text = !views[0].text.empty() ? views[0].text : views[0].label;
    // fwrite with the length rather than printf, so that a zero byte in the text does not end the
    // output early.
    fwrite(text.data(), 1, text.size(), stdout);
    fputc('\n', stdout);
    return 0;
}

int Move(const DisplayControl& control, const Args& args)
{
    YPoint where;
    if (!Point(args[0], args[1], &where))
        return kUsage;
    status_t status = control.MovePointer(where);
    return status == Y_OK ? 0 : Fail("move", status);
}

int Click(const DisplayControl& control, const Args& args)
{
    YPoint where;
    uint32 buttons = 1, modifiers = 0;
    long clicks = 1;
    // Optional arguments are positional: to give modifiers, the buttons and clicks must be given
    // as well. The size tests come first in each pair, so an argument is read only if it is there,
    // and the defaults stand otherwise.
    if (!Point(args[0], args[1], &where) || (args.size() > 2 && !Buttons(args[2], &buttons))
        || (args.size() > 3 && (!Number(args[3], &clicks) || clicks < 1 || clicks > 100))
        || (args.size() > 4 && !Modifiers(args[4], &modifiers)))
        return kUsage;
    status_t status = control.Click(where, buttons, int32(clicks), modifiers);
    return status == Y_OK ? 0 : Fail("click", status);
}

int Press(const DisplayControl& control, const Args& args)
{
    YPoint where;
    uint32 buttons = 1;
    if (!Point(args[0], args[1], &where) || (args.size() > 2 && !Buttons(args[2], &buttons)))
        return kUsage;
    // The pointer goes there first, so the press happens with the pointer already in place; if the
    // move fails, no button is pressed. The buttons are not released here, which lets move and
    // release commands follow.
    status_t status = control.MovePointer(where);
    if (status == Y_OK)
        status = control.SetButtons(where, buttons);
    return status == Y_OK ? 0 : Fail("press", status);
}

int Release(const DisplayControl& control, const Args& args)
{
    YPoint where;
    if (!Point(args[0], args[1], &where))
        return kUsage;
    status_t status = control.MovePointer(where);
    // An empty mask lets go of all buttons at once, whichever ones the press command set.
    if (status == Y_OK)
        status = control.SetButtons(where, 0);
    return status == Y_OK ? 0 : Fail("release", status);
}

int Drag(const DisplayControl& control, const Args& args)
{
    YPoint from, to;
    uint32 buttons = 1, modifiers = 0;
    if (!Point(args[0], args[1], &from) || !Point(args[2], args[3], &to)
        || (args.size() > 4 && !Buttons(args[4], &buttons)) || (args.size() > 5 && !Modifiers(args[5], &modifiers)))
        return kUsage;
    status_t status = control.Drag(from, to, buttons, modifiers);
    return status == Y_OK ? 0 : Fail("drag", status);
}

int Wheel(const DisplayControl& control, const Args& args)
{
    char* endX = nullptr;
    char* endY = nullptr;
    double dx = strtod(args[0], &endX);
    double dy = strtod(args[1], &endY);
    // Fractions and negative amounts are allowed. strtod also accepts "inf" and "nan", so these
    // need a refusal of their own.
    if (endX == args[0] || *endX != '\0' || endY == args[1] || *endY != '\0' || !std::isfinite(dx)
        || !std::isfinite(dy))
        return kUsage;
    status_t status = control.Wheel(static_cast<float>(dx), static_cast<float>(dy));
    return status == Y_OK ? 0 : Fail("wheel", status);
}

int Type(const DisplayControl& control, const Args& args)
{
    status_t status = control.Type(args[0]);
    // Told apart from the other failures because here the argument is at fault, not the server;
    // the result is still 1, without the usage text.
    if (status == Y_BAD_VALUE)
        return Error("type: the text is not UTF-8");
    return status == Y_OK ? 0 : Fail("type", status);
}

int Key(const DisplayControl& control, const Args& args)
{
    uint32 key, modifiers = 0;
    if (!RawKey(args[0], &key) || (args.size() > 1 && !Modifiers(args[1], &modifiers)))
        return kUsage;
    status_t status = control.PressKey(key, modifiers);
    return status == Y_OK ? 0 : Fail("key", status);
}

// A key pressed or released alone, for holds that span other commands.
int KeyChange(const DisplayControl& control, const Args& args, bool down)
{
    uint32 key;
    if (!RawKey(args[0], &key))
        return kUsage;
    status_t status = control.Key(key, down);
    return status == Y_OK ? 0 : Fail(down ? "keydown" : "keyup", status);
}

int KeyDown(const DisplayControl& control, const Args& args) { return KeyChange(control, args, true); }
int KeyUp(const DisplayControl& control, const Args& args) { return KeyChange(control, args, false); }

int Menu(const DisplayControl& control, const Args& args)
{
    WindowInfo window;
    if (!FindWindow(control, args[0], &window))
        return NoWindow(args[0]);
    if (window.hidden)
        return Error(
            std::string("the window \"") + args[0] + "\" is not shown (hidden, minimized or on another workspace)");
    // Everything after the title is the path through the menus, from the menu bar's title to the
    // item. The table asks for at least two arguments, so there is at least one label.
    std::vector<std::string> labels(args.begin() + 1, args.end());
    std::string error;
    int32 modal = -1;
    // At once when a modal window is in the way: the press on the menu bar
    // would only bring that one forward.
    status_t status = control.ChooseMenu(window, labels, &error, &modal, true);
    // `modal` starts at -1, so this message is given only if ChooseMenu named a modal window.
    // Other failures are explained by the text it left in `error`.
    if (status == Y_BUSY && modal >= 0)
        return Error(std::string("menu: the window \"") + args[0] + "\" waits for its modal window "
            + WindowName(control, modal) + ", which takes the click: close that one first");
    return status == Y_OK ? 0 : Error("menu: " + error);
}

int Close(const DisplayControl& control, const Args& args)
{
    WindowInfo window;
    if (!FindWindow(control, args[0], &window))
        return NoWindow(args[0]);
    if (window.hidden)
        return Error(
            std::string("the window \"") + args[0] + "\" is not shown (hidden, minimized or on another workspace)");
    int32 modal = -1;
    // At once: a person's click would only bring the modal window forward.
    status_t status = control.Close(window, &modal, true);
    // These two statuses have a meaning of their own for a close and get a sentence each; the rest
    // go through Fail.
    if (status == Y_NOT_ALLOWED)
        return Error(std::string("the window \"") + args[0] + "\" has no close button");
    if (status == Y_BUSY)
        return Error(std::string("the window \"") + args[0] + "\" waits for its modal window "
            + WindowName(control, modal) + ", which takes the click: close that one first");
    return status == Y_OK ? 0 : Fail("close", status);
}

int Workspace(const DisplayControl& control, const Args& args)
{
    int32 current = 0, count = 0;
    // Asked for first because both uses need it: the current number is what is printed without an
    // argument, and the count bounds the one given.
    status_t status = control.CurrentWorkspace(&current, &count);
    if (status != Y_OK)
        return Fail("workspace", status);
    if (args.empty()) {
        printf("%d\n", current);
        return 0;
    }
    long index;
    if (!Number(args[0], &index) || index < 0)
        return kUsage;
    // Workspaces count from 0, so with 4 of them 3 is the last. Compared while still a long, so a
    // huge number is refused before the cast to int32 could change it.
    if (index >= count)
        return Error("no workspace " + std::to_string(index) + " (there are " + std::to_string(count) + ")");
    status = control.ActivateWorkspace(static_cast<int32>(index));
    return status == Y_OK ? 0 : Fail("workspace", status);
}

int ScreenMode(const DisplayControl&, const Args& args)
{
    YScreen screen;
    display_mode mode;
    // The mode in force is read first and then altered, so the fields the argument does not
    // mention go back to SetMode as they were.
    status_t status = screen.GetMode(&mode);
    if (status != Y_OK)
        return Fail("screen", status);
    if (args.empty()) {
        printf("%s\n", screen_mode_text(mode.virtual_width, mode.virtual_height, color_space(mode.space)).c_str());
        return 0;
    }
    int32 width, height;
    color_space space;
    bool bitsGiven = false;
    if (!parse_screen_mode(args[0], &width, &height, &space, &bitsGiven)) {
        fprintf(stderr, "displayctl: %s: not a mode (WIDTHxHEIGHT or WIDTHxHEIGHTxBITS)\n", args[0]);
        // Exits with 2 like a usage error, but returns it directly and not as kUsage, so that only
        // this one line is shown and not the whole list of commands.
        return 2;
    }
    // Without bits, the depth stays.
    mode.virtual_width = uint16(width);
    mode.virtual_height = uint16(height);
    if (bitsGiven)
        mode.space = space;
    status = screen.SetMode(&mode, false);
    return status == Y_OK ? 0 : Fail("screen", status);
}

int Wait(const DisplayControl& control, const Args& args)
{
    long seconds = 10;
    if (args.size() > 1 && (!Number(args[1], &seconds) || seconds < 0 || seconds > 100000))
        return kUsage;
    // The conversion comes before the multiplication so that it is done in bigtime_t: the longest
    // wait, 100000 seconds, is 100000000000 microseconds, too much for 32 bits. No window details
    // are wanted, hence the null pointer.
    status_t status = control.WaitForWindow(args[0], bigtime_t(seconds) * 1000000, nullptr);
    return status == Y_OK ? 0 : Fail("wait", status);
}

int TakeShot(const DisplayControl& control, const Args& args)
{
    // -1 asks for the whole screen; a title replaces it with that window's id.
    int32 id = -1;
    if (args.size() > 1) {
        WindowInfo window;
        if (!FindWindow(control, args[1], &window))
            return NoWindow(args[1]);
        id = window.id;
    }
    Screenshot shot;
    status_t status = control.TakeScreenshot(id, &shot);
    // The file is written only after a screenshot was taken, so a failed one does not touch an
    // existing file. Either failure is reported as "screenshot".
    if (status == Y_OK)
        status = DisplayControl::WritePNG(shot, args[0]);
    return status == Y_OK ? 0 : Fail("screenshot", status);
}

// The cursor in force: "shown" or "hidden", its size, hot spot and the
// 68 bytes in hex.
int Cursor(const DisplayControl& control, const Args&)
{
    std::vector<uint8> data;
    bool shown = false;
    status_t status = control.GetCursor(&data, &shown);
    if (status != Y_OK)
        return Fail("cursor", status);
    // Bytes up to index 3 are read below, so anything shorter counts as no cursor.
    if (data.size() < 4)
        return Error("the display server keeps no cursor");
    // The hot spot is printed x first, but the data holds y before x, hence byte 3 before byte 2.
    printf("%s %d hot %d,%d ", shown ? "shown" : "hidden", data[0], data[3], data[2]);
    for (uint8 byte : data)
        printf("%02x", byte);
    printf("\n");
    return 0;
}

// The pointer: x, y, the buttons held and "dragging" while a window's drag
// is under way.
int Pointer(const DisplayControl& control, const Args&)
{
    YPoint where;
    uint32 buttons = 0;
    bool dragging = false;
    status_t status = control.GetPointer(&where, &buttons, &dragging);
    if (status != Y_OK)
        return Fail("pointer", status);
    printf("%g %g %u%s\n", where.x, where.y, buttons, dragging ? " dragging" : "");
    return 0;
}

int Quit(const DisplayControl& control, const Args&)
{
    status_t status = control.QuitServer();
    return status == Y_OK ? 0 : Fail("quit", status);
}

// One row of the command table. `least` and `most` count the arguments after the command's name,
// and main checks them before `run`. The commands rely on that when they index `args`: raising an
// index means raising `least` or testing args.size().
struct Command {
    const char* name;
    const char* arguments;
    size_t least;
    size_t most;   // SIZE_MAX: any number
    int (*run)(const DisplayControl&, const Args&);
    const char* what;
};

// Both the dispatch in main and the usage text are built from this table, so a new command needs
// only its function and a row here. The rows are printed in this order.
const Command kCommands[] = {
    {"list", "", 0, 0, List, "windows, front to back"},
    {"views", "TITLE", 1, 1, Views, "a window's views with their texts"},
    {"text", "TITLE VIEW", 2, 2, Text, "the whole text of a view"},
    {"move", "X Y", 2, 2, Move, "moves the pointer"},
    {"click", "X Y [BUTTONS [CLICKS [MODIFIERS]]]", 2, 5, Click, "presses and releases"},
    {"press", "X Y [BUTTONS]", 2, 3, Press, "presses and holds"},
    {"release", "X Y", 2, 2, Release, "lets the buttons go there"},
    {"drag", "X1 Y1 X2 Y2 [BUTTONS [MODIFIERS]]", 4, 6, Drag, "presses, moves in steps, releases"},
    {"wheel", "DX DY", 2, 2, Wheel, "turns the wheel under the pointer"},
    {"type", "TEXT", 1, 1, Type, "types UTF-8 text"},
    {"key", "CODE [MODIFIERS]", 1, 2, Key, "presses a raw key code"},
    {"keydown", "CODE", 1, 1, KeyDown, "holds a raw key down"},
    {"keyup", "CODE", 1, 1, KeyUp, "lets a held key go"},
    {"menu", "TITLE LABEL [LABEL...]", 2, SIZE_MAX, Menu, "chooses a menu item by its labels"},
    {"close", "TITLE", 1, 1, Close, "clicks the window's close button"},
    {"workspace", "[N]", 0, 1, Workspace, "shows workspace N (from 0), or prints the shown one"},
    {"screen", "[WxH[xBITS]]", 0, 1, ScreenMode, "sets (for this session) or prints the screen mode"},
    {"wait", "TITLE [SECONDS]", 1, 2, Wait, "waits until the window is shown"},
    {"screenshot", "FILE.png [TITLE]", 1, 2, TakeShot, "the screen or a window, as PNG"},
    {"cursor", "", 0, 0, Cursor, "the cursor in force: shown or hidden, size, hot spot x,y, its bytes"},
    {"pointer", "", 0, 0, Pointer, "the pointer: x y buttons, and \"dragging\" while a drag is under way"},
    {"quit", "", 0, 0, Quit, "stops the display server"},
};

// The usage text: on standard output when asked for (--help), else on
// standard error for a command line that is wrong.
int Usage(FILE* out = stderr)
{
    fprintf(out, "usage: displayctl COMMAND [ARGUMENTS]\n");
    for (const Command& command : kCommands) {
        // Name and arguments are joined first so that they are padded as one column, which lines
        // up the descriptions.
        std::string line = std::string(command.name) + " " + command.arguments;
        fprintf(out, "  %-46s %s\n", line.c_str(), command.what);
    }
    fprintf(out, "MODIFIERS are names joined by '+': shift, command, control, option, menu.\n");
    // The exit code follows from the stream: help that was asked for is a success, a wrong command
    // line gives 2.
    return out == stdout ? 0 : 2;
}

}   // namespace

// Finds the command in the table, checks the number of its arguments and that a server runs, then
// runs it. The exit code is 0 for success, 1 for a failure and 2 for a wrong command line.
int main(int argc, char** argv)
{
    if (argc == 2 && strcmp(argv[1], "--help") == 0)
        return Usage(stdout);
    if (argc < 2)
        return Usage();
    const Command* command = nullptr;
    for (const Command& candidate : kCommands) {
        if (strcmp(candidate.name, argv[1]) == 0)
            command = &candidate;
    }
    // With argc at least 2 this range is valid, and it is empty when the command stands alone.
    Args args(argv + 2, argv + argc);
    // Checked before the server is asked, so an unknown command or a wrong number of arguments
    // gets the usage text even with no server running. Bad values inside the arguments are found
    // only later, by the command itself.
    if (command == nullptr || args.size() < command->least || args.size() > command->most)
        return Usage();
    DisplayControl control;
    if (control.Check() != Y_OK) {
        fprintf(stderr, "displayctl: no display server is running\n");
        return 1;
    }
    int result = command->run(control, args);
    // kUsage is negative and so cannot be mistaken for an exit code; here it turns into the usage
    // text and 2.
    return result == kUsage ? Usage() : result;
}
