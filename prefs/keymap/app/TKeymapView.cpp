/*
 * Draws a keyboard from a fixed table of key places and lets the edited map be tried out and
 * changed. Presses come in from a sampling thread that calls Pulse under the window's lock, and
 * from key messages in KeyDown; both go through KeyEvent, which keeps the shown state, handles
 * dead keys and types into the test area. Mouse clicks type too, and dropped messages go through
 * HandleDrop, which rewrites strings of fMap and saves the old ones for Undo. TableFor and
 * KeyString turn a key, the shown modifiers and a pending dead key into text, for the labels as
 * well as the typing.
 */
#include "TKeymapView.h"

#include "TKeymapWindow.h"

#include "Alert.h"
#include "Bitmap.h"
#include "Font.h"
#include "InterfaceDefs.h"
#include "Window.h"
#include "YMessage.h"
#include "ground/Kernel.h"
#include "YUTF8.h"

#include <cstring>

using namespace keymap;

namespace {

// The picture index is odd for a pressed cap, and the next even one is its released twin of the
// same size. A fixed key is refused as a drop target, so its strings cannot be changed by
// dropping.
struct KeyPlace {
    int8 picture;   // pressed picture; the released one follows
    int16 x, y;
    bool fixed;
};

// The picture sizes, by pressed index.
const int16 kPictureSizes[14][2] = {{452, 180}, {16, 16}, {16, 16}, {25, 16}, {25, 16}, {34, 16}, {34, 16},
    {43, 16}, {43, 16}, {117, 16}, {117, 16}, {16, 34}, {16, 34}, {16, 16}};

// Indexed by key code and shared by every view. Entry 0 stands for no key, so searches start at 1,
// and codes from 0x66 up must be turned away before they index this table.
KeyPlace gKeys[0x66];

void Place(int32 code, int16 x, int16 y, int8 picture = 1, bool fixed = false)
{
    gKeys[code] = {picture, x, y, fixed};
}

void BuildKeyTable()
{
    // The table belongs to the file rather than to a view, so later views find it filled and leave
    // it as it is.
    static bool built = false;
    if (built)
        return;
    built = true;
    Place(0x00, 0, 0, 1, true);
    Place(0x01, 15, 54);
    // The gaps between groups make this row uneven: 18 pixels from key to key, 27 or 35 between
    // groups, so the positions are listed instead of computed.
    const int16 fRow[] = {51, 69, 87, 105, 132, 150, 168, 186, 213, 231, 249, 267, 302, 320, 338};
    for (int i = 0; i < 15; i++)
        Place(0x02 + i, fRow[i], 54, 1, true);
    // Codes follow the row from left to right, 18 pixels for a 16-pixel cap and its gap. The last,
    // n = 12, is code 0x1d at x = 231, and the wide key after it starts at 249.
    for (int n = 0; n <= 12; n++)
        Place(0x11 + n, int16(15 + 18 * n), 82);
    Place(0x1e, 249, 82, 5);
    Place(0x1f, 302, 82);
    Place(0x20, 320, 82);
    Place(0x21, 338, 82);
    Place(0x22, 373, 82, 1, true);
    Place(0x23, 391, 82);
    Place(0x24, 409, 82);
    Place(0x25, 427, 82);
    Place(0x26, 15, 100, 3);
    for (int n = 0; n <= 11; n++)
        Place(0x27 + n, int16(42 + 18 * n), 100);
    Place(0x33, 258, 100, 3);
    Place(0x34, 302, 100);
    Place(0x35, 320, 100);
    Place(0x36, 338, 100);
    Place(0x37, 373, 100);
    Place(0x38, 391, 100);
    Place(0x39, 409, 100);
    // Picture 11 is 34 pixels high, so this key reaches from 100 to 134 and fills the place beside
    // the next row, which therefore has three keypad keys.
    Place(0x3a, 427, 100, 11);
    Place(0x3b, 15, 118, 5, true);
    for (int n = 0; n <= 10; n++)
        Place(0x3c + n, int16(51 + 18 * n), 118);
    Place(0x47, 249, 118, 5);
    Place(0x48, 373, 118);
    Place(0x49, 391, 118);
    Place(0x4a, 409, 118);
    Place(0x4b, 15, 136, 7, true);
    for (int n = 0; n <= 9; n++)
        Place(0x4c + n, int16(60 + 18 * n), 136);
    Place(0x56, 240, 136, 7, true);
    Place(0x57, 320, 136);
    Place(0x58, 373, 136);
    Place(0x59, 391, 136);
    Place(0x5a, 409, 136);
    Place(0x5b, 427, 136, 11);
    Place(0x5c, 15, 154, 3, true);
    Place(0x5d, 68, 154, 3, true);
    Place(0x5e, 95, 154, 9);
    Place(0x5f, 214, 154, 3, true);
    Place(0x60, 258, 154, 3, true);
    Place(0x61, 302, 154);
    Place(0x62, 320, 154);
    Place(0x63, 338, 154);
    Place(0x64, 373, 154, 5);
    Place(0x65, 409, 154);
}

// Our keyboard pictures, 8-bit rows of system palette indices: a grey case
// for the background, keys as raised (released) or sunken (pressed) caps.
std::unique_ptr<YBitmap> MakePicture(int index)
{
    int16 w = kPictureSizes[index][0], h = kPictureSizes[index][1];
    auto bitmap = std::make_unique<YBitmap>(YRect(0, 0, w - 1, h - 1), Y_CMAP8);
    for (int y = 0; y < h; y++) {
        // Rows are stepped by BytesPerRow and not by the width, since a bitmap may pad its rows.
        uint8* row = static_cast<uint8*>(bitmap->Bits()) + y * bitmap->BytesPerRow();
        for (int x = 0; x < w; x++) {
            uint8 color;
            if (index == 0) {
                bool edge = x == 0 || y == 0 || x == w - 1 || y == h - 1;
                bool well = x >= 12 && x <= 442 && y >= 48 && y <= 174;
                color = edge ? 0x0b : well ? 0x15 : 0x1b;
            } else {
                // Swapping the light and dark edges is what makes a cap look sunken. The tests run
                // in order, so the border wins over the edges, and the light edge wins where it
                // meets the dark one.
                bool pressed = index % 2 == 1;
                bool border = x == 0 || y == 0 || x == w - 1 || y == h - 1;
                bool light = x == 1 || y == 1;
                bool dark = x == w - 2 || y == h - 2;
                color = border ? 0x00 : light ? (pressed ? 0x10 : 0x3f) : dark ? (pressed ? 0x1d : 0x13)
                    : (pressed ? 0x16 : 0x1d);
            }
            row[x] = color;
        }
    }
    return bitmap;
}

const int kModifierBits[11] = {8, 16, 32, 1, 1, 2, 2, 4, 4, 64, 64};
// Indexed by the dead key's number less one. DrawKey shows these in place of the key's own string
// while no dead key is pending.
const char* const kDeadLabels[5] = {"\xc2\xb4", "`", "^", "\"", "~"};
const YRect kLights[3] = {YRect(376, 57, 388, 58), YRect(402, 57, 414, 58), YRect(428, 57, 440, 58)};
const uint32 kLightBits[3] = {Y_NUM_LOCK, Y_CAPS_LOCK, Y_SCROLL_LOCK};
// On these keys num lock reverses the effect of shift; see TableFor.
const int32 kKeypad[] = {0x37, 0x38, 0x39, 0x48, 0x49, 0x4a, 0x58, 0x59, 0x5a, 0x64, 0x65};
// The order must match the KeyTable indexes, because a table index picks its name. The names are
// also the fields of a dragged key, written in MouseDown and read in HandleDrop.
const char* const kTableNames[kTableCount] = {"control", "option_caps_shift", "option_caps", "option_shift",
    "option", "caps_shift", "caps", "shift", "normal"};

}   // namespace

// ---- TEditTextView

TEditTextView::TEditTextView(YRect frame, const char* name, YRect textRect, TKeymapView* keyboard)
    : YTextView(frame, name, textRect, Y_FOLLOW_LEFT | Y_FOLLOW_TOP, Y_WILL_DRAW), fKeyboard(keyboard)
{
}

void TEditTextView::AttachedToWindow()
{
    YTextView::AttachedToWindow();
    SetLowColor(168, 168, 168);
    SetWordWrap(true);
}

void TEditTextView::KeyDown(const char* bytes, int32 numBytes)
{
    // Not inserted as the map in force types them: the keyboard view types
    // what the edited map gives the key. Its sampling alone would miss a
    // key let go before the next sample.
    fKeyboard->KeyDown(bytes, numBytes);
}

void TEditTextView::TypeText(const char* bytes, int32 length)
{
    // Calls the base class directly: this class's own KeyDown would hand the key back to the
    // keyboard view, and the text would not be inserted.
    YTextView::KeyDown(bytes, length);
}

// ---- TKeymapView

TKeymapView::TKeymapView(YRect frame, const char* name)
    : YView(frame, name, Y_FOLLOW_NONE, Y_WILL_DRAW | Y_NAVIGABLE)
{
    BuildKeyTable();
    SetViewColor(200, 200, 200);
}

TKeymapView::~TKeymapView()
{
    // A std::thread that is still joinable when destroyed ends the program, so a thread that is
    // left running is stopped and joined here.
    fStopping = true;
    if (fPulseThread.joinable())
        fPulseThread.join();
}

void TKeymapView::AttachedToWindow()
{
    fModified = fUndoAvailable = fWholeKeyUndo = fReadOnly = false;
    // Zero means no dead key is pending; 1 to 5 is the index in deadKeys plus one.
    fPendingDeadKey = 0;
    fTestArea = new TEditTextView(YRect(17, 19, 444, 33), "tview", YRect(1, 1, 426, 15), this);
    AddChild(fTestArea);
    MakeFocus(true);
    YFont font;
    if (gKeymapWindow != nullptr)
        font.SetFamilyAndStyle(gKeymapWindow->FontFamily(), nullptr);
    font.SetSize(12);
    SetFont(&font);
    SetDrawingMode(Y_OP_OVER);
    for (int i = 0; i < 14; i++)
        fPictures[i] = MakePicture(i);
    // Cleared before the thread starts, or a view attached a second time would stop sampling at
    // once.
    fStopping = false;
    fPulseThread = std::thread([this] {
        rename_thread(find_thread(nullptr), "pulseThread");
        while (!fStopping) {
            YWindow* window = Window();
            if (window == nullptr)
                break;
            // The wait is limited to 100 ms so that the thread comes back to look at fStopping
            // while another thread holds the window.
            if (window->LockWithTimeout(100000) == Y_OK) {
                // Tested again because the view may have begun to detach while this thread waited
                // for the lock.
                if (!fStopping)
                    Pulse();
                window->Unlock();
            }
            snooze(20000);
        }
    });
}

void TKeymapView::DetachedFromWindow()
{
    // The pulse thread takes the window's lock: let it go while it ends.
    YWindow* window = Window();
    // The window lock nests, so every level held by this thread is given up and counted, and the
    // same number is taken again after the join. The caller then finds its lock as it was, though
    // other threads may have held the window in between.
    int32 locks = 0;
    while (window != nullptr && window->IsLocked() && window->LockingThread() == find_thread(nullptr)) {
        window->Unlock();
        locks++;
    }
    fStopping = true;
    if (fPulseThread.joinable())
        fPulseThread.join();
    for (int32 i = 0; i < locks; i++)
        window->Lock();
}

// The key must be within the table, as nothing is checked here. Right and bottom are the place
// plus the full size, one past the picture's last pixel: key 0x01 gives (15, 54, 31, 70). The next
// key starts at 33, so neighbours do not overlap. Both pictures of a pair have one size, so
// pressing a key leaves its rectangle unchanged.
YRect TKeymapView::KeyRect(int32 key) const
{
    const KeyPlace& place = gKeys[key];
    int index = place.picture + (fShownDown[key] ? 0 : 1);
    return YRect(place.x, place.y, place.x + kPictureSizes[index][0], place.y + kPictureSizes[index][1]);
}

int32 TKeymapView::KeyAt(YPoint where) const
{
    for (int32 key = 1; key < 0x66; key++) {
        if (KeyRect(key).Contains(where))
            return key;
    }
    return -1;
}

bool TKeymapView::IsModifierKey(int32 key) const
{
    if (fMap == nullptr)
        return false;
    // Field 0 is the version, so the search starts at 1. Fields 1, 2 and 3 are the caps, scroll
    // and num lock keys, as MouseDown reads them.
    for (int i = 1; i <= 11; i++) {
        if (fMap->fields[i] == uint32(key))
            return true;
    }
    return false;
}

// Picks the table by the modifiers last shown, not by the live ones, so the labels and the typed
// text agree. Control without command wins over everything else.
int TKeymapView::TableFor(int32 key) const
{
    uint32 m = fShownModifiers;
    if ((m & Y_CONTROL_KEY) && !(m & Y_COMMAND_KEY))
        return kControlTable;
    bool option = m & Y_OPTION_KEY, caps = m & Y_CAPS_LOCK, shift = m & Y_SHIFT_KEY;
    bool keypad = false;
    for (int32 k : kKeypad)
        keypad = keypad || k == key;
    // Num lock alone sends key 0x37 to the shift table, and num lock with shift sends it back to
    // the normal one.
    if (keypad && (m & Y_NUM_LOCK))
        shift = !shift;
    if (option && caps)
        return shift ? kOptionCapsShiftTable : kOptionCapsTable;
    if (option)
        return shift ? kOptionShiftTable : kOptionTable;
    if (caps)
        return shift ? kCapsShiftTable : kCapsTable;
    return shift ? kShiftTable : kNormalTable;
}

// Gives the text of a key under the shown modifiers, empty without a map or for a code outside the
// tables. `composed` is set when a pending dead key changed the text; when no pair matches, the
// plain text is returned.
std::string TKeymapView::KeyString(int32 key, bool* composed) const
{
    *composed = false;
    if (fMap == nullptr || key < 0 || key >= 128)
        return std::string();
    std::string text = fMap->tables[TableFor(key)][key];
    if (fPendingDeadKey != 0 && !text.empty()) {
        // The 32 strings are 16 pairs, the typed string at the even index and its replacement
        // after it: a match with string 2 returns string 3.
        const std::string* pairs = fMap->deadKeys[fPendingDeadKey - 1];
        for (int i = 0; i < 16; i++) {
            if (pairs[2 * i] == text) {
                *composed = true;
                return pairs[2 * i + 1];
            }
        }
    }
    return text;
}

int32 TKeymapView::DeadKeyOf(int32 key) const
{
    if (fMap == nullptr)
        return 0;
    int table = TableFor(key);
    const std::string& text = fMap->tables[table][key];
    for (int d = 0; d < kDeadKeyCount; d++) {
        // Bit n of a mask lets the dead key work in table n, so the normal table, index 8, needs
        // bit 0x100. The key counts as dead when its text equals the second string of the first
        // pair. The result is one-based to leave 0 for none.
        if ((fMap->masks[d] & (1u << table)) && !text.empty() && text == fMap->deadKeys[d][1])
            return d + 1;
    }
    return 0;
}

void TKeymapView::DrawKey(int32 key)
{
    // The pictures are made on attaching; before that there is nothing to draw with.
    if (key < 1 || key >= 0x66 || fPictures[0] == nullptr)
        return;
    const KeyPlace& place = gKeys[key];
    bool down = fShownDown[key];
    YRect rect = KeyRect(key);
    DrawBitmap(fPictures[place.picture + (down ? 0 : 1)].get(), rect.LeftTop());
    bool composed = false;
    std::string label = KeyString(key, &composed);
    // A double red outline marks the keys that would combine with the pending dead key.
    if (composed) {
        SetHighColor(255, 0, 0);
        StrokeRect(rect);
        StrokeRect(rect.InsetByCopy(1, 1));
    }
    int32 dead = fPendingDeadKey == 0 ? DeadKeyOf(key) : 0;
    if (dead != 0)
        label = kDeadLabels[dead - 1];
    // Space, control characters and delete have no visible label. The cast matters where char is
    // signed: the first byte of a multibyte UTF-8 character would be negative and its label would
    // be skipped.
    if (!label.empty() && uint8(label[0]) > 0x20 && label[0] != 0x7f) {
        SetHighColor(0, 0, 0);
        SetDrawingMode(Y_OP_OVER);
        YPoint at = down ? YPoint(rect.left + 4, rect.bottom - 5) : YPoint(rect.left + 3, rect.bottom - 4);
        DrawString(label.c_str(), at);
    }
    if (dead != 0) {
        SetHighColor(255, 255, 0);
        StrokeRect(rect);
        StrokeRect(rect.InsetByCopy(1, 1));
    }
    if (key == fDropTarget) {
        SetHighColor(0, 0, 255);
        StrokeRect(rect);
    }
    SetHighColor(0, 0, 0);
}

void TKeymapView::DrawLights()
{
    for (int i = 0; i < 3; i++) {
        bool lit = (fShownModifiers & kLightBits[i]) != 0;
        // fLit remembers what was painted last, so a light is filled again just when it changes.
        if (lit != fLit[i]) {
            SetHighColor(lit ? make_color(0, 178, 0) : make_color(0, 55, 0));
            FillRect(kLights[i]);
            fLit[i] = lit;
        }
    }
}

void TKeymapView::Draw(YRect update)
{
    if (fPictures[0] != nullptr)
        DrawBitmap(fPictures[0].get(), YPoint(3, 3));
    // The lights are painted afresh.
    for (int i = 0; i < 3; i++)
        fLit[i] = !((fShownModifiers & kLightBits[i]) != 0);
    // Each fLit was just set to the opposite of its wanted state, so DrawLights repaints all three
    // over the new background.
    DrawLights();
    for (int32 key = 1; key < 0x66; key++) {
        if (KeyRect(key).Intersects(update))
            DrawKey(key);
    }
}

void TKeymapView::Refresh()
{
    YFont font;
    if (gKeymapWindow != nullptr)
        font.SetFamilyAndStyle(gKeymapWindow->FontFamily(), nullptr);
    font.SetSize(12);
    SetFont(&font);
    if (fTestArea != nullptr)
        fTestArea->SetFontAndColor(&font);
    // The whole view is redrawn, since the font, the modifiers and a pending dead key can each
    // alter many labels at once.
    Invalidate();
}

void TKeymapView::TypeKey(int32 key)
{
    bool composed = false;
    std::string text = KeyString(key, &composed);
    // The sampling reads the keyboard whichever window is in front, so without the active test,
    // text typed elsewhere would land in the test area too.
    if (Window() != nullptr && Window()->IsActive() && !text.empty() && fTestArea != nullptr)
        fTestArea->TypeText(text.data(), int32(text.size()));
}

// Takes one change of a key's state; key 0 instead means that the modifiers changed. A state
// already shown is ignored, so a press reported by both the message and the sampling is handled
// once.
void TKeymapView::KeyEvent(int32 key, bool down)
{
    if (key != 0 && fShownDown[key] == down)
        return;
    if (!IsFocus())
        MakeFocus(true);
    if (key == 0) {
        key_info info;
        // Both sides keep just the low seven bits. An unmasked higher bit would look like a change
        // at every sample.
        if (get_key_info(&info) == Y_OK && (info.modifiers & 0x7f) != fShownModifiers) {
            fShownModifiers = info.modifiers & 0x7f;
            DrawLights();
            Refresh();
        }
        return;
    }
    fShownDown[key] = down;
    // The lowest code of a byte is its highest bit. Key 0x1e is 30, so byte 3 and bit 1, and Pulse
    // turns that back with 8 * 3 + 7 - 1 = 30. Keeping fKeyDown in step stops the next sample from
    // reporting a press that came by message.
    uint8 bit = uint8(1u << (7 - key % 8));
    fKeyDown[key / 8] = down ? (fKeyDown[key / 8] | bit) : (fKeyDown[key / 8] & ~bit);
    Invalidate(KeyRect(key));
    // Releases and modifier keys type nothing; the effect of a modifier arrives through the key 0
    // case.
    if (!down || IsModifierKey(key))
        return;
    if (fPendingDeadKey == 0) {
        if (int32 dead = DeadKeyOf(key)) {
            // The dead key itself is held back, and the labels change to show what it would
            // combine with.
            fPendingDeadKey = dead;
            Refresh();
        } else {
            TypeKey(key);
        }
        return;
    }
    // Typed while the dead key is still pending, because KeyString needs it to compose; clearing
    // it first would type the plain text.
    TypeKey(key);
    fPendingDeadKey = 0;
    Refresh();
}

void TKeymapView::Pulse()
{
    key_info info;
    if (get_key_info(&info) != Y_OK)
        return;
    // Taken after the state was read, so a press contained in the sample is not later than this
    // time. KeyDown relies on that to recognise it.
    bigtime_t sampled = system_time();
    // Modifiers go first, so keys pressed in the same sample are looked up in the right table.
    if ((info.modifiers & 0x7f) != fShownModifiers)
        KeyEvent(0, false);
    for (int byte = 0; byte < 16; byte++) {
        uint8 changed = info.key_states[byte] ^ fKeyDown[byte];
        if (changed == 0)
            continue;
        for (int bit = 0; bit < 8; bit++) {
            if (!(changed & (1u << bit)))
                continue;
            int32 key = 8 * byte + 7 - bit;
            if (key >= 0x66)
                continue;
            bool down = (info.key_states[byte] & (1u << bit)) != 0;
            // Recorded just when the sampling is the first to see the press; one already shown by
            // its message keeps the older time.
            if (down && !fShownDown[key])
                fSampledDownAt[key] = sampled;
            KeyEvent(key, down);
        }
        // The whole byte is copied, including codes from 0x66 up that were skipped, or these would
        // count as changed at every sample.
        fKeyDown[byte] = info.key_states[byte];
    }
}

void TKeymapView::KeyDown(const char*, int32)
{
    int32 key = 0;
    bigtime_t when = 0;
    bool repeat = false;
    if (YMessage* message = Window()->CurrentMessage()) {
        message->FindInt32("key", &key);
        message->FindInt64("when", &when);
        repeat = message->HasData("yeb:key_repeat", Y_INT32_TYPE);
    }
    // A message without a key code leaves 0 here and types nothing.
    if (key <= 0 || key >= 0x66)
        return;
    // The sampling can see a press before its message comes: the press is
    // typed once, and only the repeats that follow type again.
    if (!repeat && when != 0 && when <= fSampledDownAt[key])
        return;
    // KeyEvent ignores a key already shown down, so a repeat is typed directly. So is a key let go
    // and pressed again between two samples.
    if (!fShownDown[key])
        KeyEvent(key, true);
    else
        TypeKey(key);
}

void TKeymapView::MouseDown(YPoint where)
{
    int32 buttons = Y_PRIMARY_MOUSE_BUTTON;
    if (Window()->CurrentMessage() != nullptr)
        Window()->CurrentMessage()->FindInt32("buttons", &buttons);
    int32 key = KeyAt(where);
    if (buttons & (Y_TERTIARY_MOUSE_BUTTON | Y_SECONDARY_MOUSE_BUTTON)) {
        if (key < 0 || fMap == nullptr)
            return;
        YMessage drag('CHKY');
        bool composed = false;
        // Strings travel as a length byte and then the bytes, as in the block: "ab" becomes 2,
        // 'a', 'b'.
        std::string text = KeyString(key, &composed);
        std::string raw(1, char(text.size()));
        raw += text;
        drag.AddData("string", Y_RAW_TYPE, raw.data(), raw.size());
        drag.AddInt32("key", key);
        drag.AddInt32("modifiers", int32(modifiers()));
        // Without the tertiary button the drag also carries the nine strings of the key, which
        // HandleDrop takes as a copy of the whole key.
        if (!(buttons & Y_TERTIARY_MOUSE_BUTTON)) {
            for (int t = 0; t < kTableCount; t++) {
                const std::string& s = fMap->tables[t][key];
                std::string bytes(1, char(s.size()));
                bytes += s;
                drag.AddData(kTableNames[t], Y_RAW_TYPE, bytes.data(), bytes.size());
            }
        }
        DragMessage(&drag, KeyRect(key));
        return;
    }
    // A click: the key under the pointer shows pressed until the release.
    int32 shown = -1;
    YPoint point = where;
    // Starts as held so that the loop runs at least once, and even a very short click shows the
    // key pressed.
    uint32 held = 1;
    while (held != 0) {
        int32 under = KeyAt(point);
        bool lockKey = under >= 0 && fMap != nullptr
            && (uint32(under) == fMap->fields[1] || uint32(under) == fMap->fields[2] || uint32(under) == fMap->fields[3]);
        if (under != shown) {
            if (shown >= 0) {
                fShownDown[shown] = false;
                DrawKey(shown);
            }
            // A lock key whose lock is already on is not drawn pressed.
            if (under >= 0 && !(lockKey && (fShownModifiers & (under == int32(fMap->fields[1]) ? Y_CAPS_LOCK
                    : under == int32(fMap->fields[2]) ? Y_SCROLL_LOCK : Y_NUM_LOCK)))) {
                // Set directly and not through KeyEvent: nothing is typed during the hold, and the
                // pointer can still slide to another key.
                fShownDown[under] = true;
                DrawKey(under);
            }
            shown = under;
        }
        Flush();
        snooze(50000);
        GetMouse(&point, &held, true);
    }
    // The key under the pointer at the release counts, so letting go between keys types nothing.
    int32 key2 = KeyAt(point);
    if (shown >= 0) {
        fShownDown[shown] = false;
        DrawKey(shown);
    }
    if (key2 < 0 || fMap == nullptr)
        return;
    uint32 lockBit = uint32(key2) == fMap->fields[1] ? Y_CAPS_LOCK : uint32(key2) == fMap->fields[2] ? Y_SCROLL_LOCK
        : uint32(key2) == fMap->fields[3] ? Y_NUM_LOCK : 0;
    if (lockBit != 0) {
        uint32 now = modifiers();
        // The lock is switched just when the shown state agrees with the live one. The exclusive
        // or turns this one lock over and keeps the others, and Pulse then brings the lights and
        // labels up to date without waiting for the thread.
        if ((fShownModifiers & lockBit) == (now & lockBit)) {
            fShownModifiers = now & 0x7f;
            set_keyboard_locks(fShownModifiers ^ lockBit);
            Pulse();
        }
    }
    bool composed = false;
    std::string text = KeyString(key2, &composed);
    if (!text.empty() && fTestArea != nullptr)
        fTestArea->TypeText(text.data(), int32(text.size()));
}

void TKeymapView::MouseMoved(YPoint where, uint32 transit, const YMessage* dragMessage)
{
    if (dragMessage == nullptr)
        return;
    int32 target = -1;
    if (transit != Y_EXITED_VIEW) {
        int32 key = KeyAt(where);
        if (key >= 1 && !gKeys[key].fixed)
            target = key;
    }
    // Most moves stay on one key; returning here avoids a redraw for each of them.
    if (target == fDropTarget)
        return;
    int32 old = fDropTarget;
    fDropTarget = target;
    // The outline lies on the key's edge: the redraw covers it with the background.
    if (old >= 0)
        Invalidate(KeyRect(old).InsetByCopy(-1, -1));
    if (target >= 0)
        Invalidate(KeyRect(target).InsetByCopy(-1, -1));
}

void TKeymapView::Changed()
{
    // Repaints the key in fRemembered, so the caller must set that first. The extra pixel on each
    // side takes in the outlines.
    Invalidate(KeyRect(fRemembered).InsetByCopy(-1, -1));
    fModified = true;
    fUndoAvailable = true;
    if (gKeymapWindow != nullptr)
        gKeymapWindow->EditsChanged();
}

void TKeymapView::HandleDrop(YMessage* message)
{
    if (fReadOnly) {
        (new YAlert("Map is read only",
             "The sytem keymap files are read-only. To edit, save a copy in the user area and edit the copy.\n", "OK"))
            ->Go();
        fDropTarget = -1;
        Invalidate();
        return;
    }
    int32 target = fDropTarget;
    if (target < 0 || fMap == nullptr)
        return;
    const void* data = nullptr;
    ssize_t size = 0;
    // A "control" field marks a key dragged with all its tables; otherwise plain text is looked
    // for.
    if (message->FindData("control", Y_RAW_TYPE, &data, &size) == Y_OK) {
        for (int t = 0; t < kTableCount; t++) {
            // Saved even when the message lacks this table, so that Undo can swap all nine without
            // knowing which were replaced.
            fSavedStrings[t] = fMap->tables[t][target];
            if (message->FindData(kTableNames[t], Y_RAW_TYPE, &data, &size) == Y_OK && size >= 1) {
                // The length byte is limited by the data that came: a length of 5 in 4 bytes of
                // data gives 3. An empty field is skipped and leaves the string as it was.
                size_t length = std::min<size_t>(uint8(static_cast<const char*>(data)[0]), size_t(size - 1));
                fMap->tables[t][target].assign(static_cast<const char*>(data) + 1, length);
            }
        }
        fWholeKeyUndo = true;
    } else if (message->FindData("text/plain", 'MIME', &data, &size) == Y_OK) {
        // Plain text changes one string, in the table that the shown modifiers select. The table
        // is remembered because the modifiers may differ by the time of an Undo.
        int table = TableFor(target);
        fSavedTable = table;
        fSavedString = fMap->tables[table][target];
        std::string text(static_cast<const char*>(data), size_t(size));
        // A text longer than a string holds is cut at 255 bytes, on a
        // character boundary.
        text.resize(utf8_cut_length(text.data(), text.size(), 255));
        fMap->tables[table][target] = text;
        fWholeKeyUndo = false;
    } else {
        return;
    }
    fRemembered = target;
    // Cleared before the repaint, so the key is redrawn without its drop outline.
    fDropTarget = -1;
    Changed();
}

void TKeymapView::Undo()
{
    if (!fUndoAvailable || fRemembered < 0 || fMap == nullptr)
        return;
    // Swapping instead of copying keeps the replaced strings, so a second Undo brings the edit
    // back. The map counts as modified either way.
    if (fWholeKeyUndo) {
        for (int t = 0; t < kTableCount; t++)
            std::swap(fSavedStrings[t], fMap->tables[t][fRemembered]);
    } else {
        std::swap(fSavedString, fMap->tables[fSavedTable][fRemembered]);
    }
    DrawKey(fRemembered);
    fModified = true;
    if (gKeymapWindow != nullptr)
        gKeymapWindow->EditsChanged();
}

void TKeymapView::MessageReceived(YMessage* message)
{
    if (message->WasDropped()) {
        YPoint where = message->DropPoint();
        ConvertFromScreen(&where);
        int32 key = KeyAt(where);
        // The target is worked out again from the drop point, so HandleDrop does not depend on the
        // last mouse move. A gap or a fixed key gives -1, which leaves the map unchanged.
        fDropTarget = key >= 1 && !gKeys[key].fixed ? key : -1;
        HandleDrop(message);
        return;
    }
    YView::MessageReceived(message);
}
