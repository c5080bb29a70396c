/*
 * Turns a key stroke into a row of small bitmaps and, for a printable key, one character. Glyphs()
 * builds the bitmaps from the '#' and '.' tables in a fixed order: modifiers, arrows, labelled
 * caps. KeyCapGlyphFor() maps a key to a place in that order and KeyCapGlyph() hands out the
 * bitmap. KeyCapsWidth() adds up the room a stroke takes, and DrawKeyCaps() places the stroke by
 * that width. DrawKey() sets a prefix stroke beside the main one. Measuring and drawing walk the
 * same modifiers separately, so a change to one belongs in the other.
 */
#include "KeyCaps.h"

#include "Bitmap.h"
#include "Font.h"
#include "GraphicsDefs.h"
#include "View.h"

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace {

// The modifier art is 12 wide; the thirteenth pixel is the gap before what follows.
constexpr float kModifierWidth = 13;
// The caps for key codes, glyphs 8 to 22, are all 15 wide, so one constant with a pixel of gap
// serves them.
constexpr float kKeyCodeWidth = 16;

// The modifiers, 12 x 10: '#' ink, '.' transparent.
const char* const kModifierArt[4][10] = {
    {   // command: the looped square
        "..##....##..", ".#..#..#..#.", ".#..####..#.", "..########..", "....#..#....",
        "....#..#....", "..########..", ".#..####..#.", ".#..#..#..#.", "..##....##..",
    },
    {   // option: the switch
        "............", "#####...####", "....#.......", ".....#......", ".....#......",
        "......#.....", "......#.....", ".......#....", ".......#####", "............",
    },
    {   // control: the caret
        "............", ".....##.....", "....#..#....", "...#....#...", "..#......#..",
        ".#........#.", "............", "............", "............", "............",
    },
    {   // shift: the hollow arrow
        ".....##.....", "....#..#....", "...#....#...", "..#......#..", ".###....###.",
        "...#....#...", "...#....#...", "...#....#...", "...######...", "............",
    },
};

// The arrows, 7 x 7: Up, Down, Left, Right.
const char* const kArrowArt[4][7] = {
    {"...#...", "..###..", ".#####.", "#######", "..###..", "..###..", "..###.."},
    {"..###..", "..###..", "..###..", "#######", ".#####.", "..###..", "...#..."},
    {"...#...", "..##...", ".######", "#######", ".######", "..##...", "...#..."},
    {"...#...", "...##..", "######.", "#######", "######.", "...##..", "...#..."},
};

// A 3 x 5 font for the caps' labels.
struct Letter {
    char c;
    const char* rows[5];
};
// Holds the letters that kCaps uses: J, Q, V, X, Y and Z are absent, and a new label that needs
// one must bring its shape here.
const Letter kLetters[] = {
    {'0', {"###", "#.#", "#.#", "#.#", "###"}}, {'1', {".#.", "##.", ".#.", ".#.", "###"}},
    {'2', {"##.", "..#", ".#.", "#..", "###"}}, {'3', {"##.", "..#", ".#.", "..#", "##."}},
    {'4', {"#.#", "#.#", "###", "..#", "..#"}}, {'5', {"###", "#..", "##.", "..#", "##."}},
    {'6', {".##", "#..", "###", "#.#", "###"}}, {'7', {"###", "..#", ".#.", ".#.", ".#."}},
    {'8', {"###", "#.#", "###", "#.#", "###"}}, {'9', {"###", "#.#", "###", "..#", "##."}},
    {'A', {".#.", "#.#", "###", "#.#", "#.#"}}, {'B', {"##.", "#.#", "##.", "#.#", "##."}},
    {'C', {".##", "#..", "#..", "#..", ".##"}}, {'D', {"##.", "#.#", "#.#", "#.#", "##."}},
    {'E', {"###", "#..", "##.", "#..", "###"}}, {'F', {"###", "#..", "##.", "#..", "#.."}},
    {'G', {".##", "#..", "#.#", "#.#", ".##"}}, {'H', {"#.#", "#.#", "###", "#.#", "#.#"}},
    {'I', {"###", ".#.", ".#.", ".#.", "###"}}, {'K', {"#.#", "#.#", "##.", "#.#", "#.#"}},
    {'L', {"#..", "#..", "#..", "#..", "###"}}, {'M', {"#.#", "###", "###", "#.#", "#.#"}},
    {'N', {"##.", "#.#", "#.#", "#.#", "#.#"}}, {'O', {".#.", "#.#", "#.#", "#.#", ".#."}},
    {'P', {"##.", "#.#", "##.", "#..", "#.."}}, {'R', {"##.", "#.#", "##.", "#.#", "#.#"}},
    {'S', {".##", "#..", ".#.", "..#", "##."}}, {'T', {"###", ".#.", ".#.", ".#.", ".#."}},
    {'U', {"#.#", "#.#", "#.#", "#.#", "###"}}, {'W', {"#.#", "#.#", "###", "###", "#.#"}},
};

// The labelled caps, from glyph 8 on, with their widths (all 11 high).
struct Cap {
    const char* label;
    // A label takes four pixels a letter less one, plus the two border columns: INSERT needs 23,
    // so 25 just holds it.
    int width;
};
// The position is the glyph number less 8, and KeyCapGlyphFor() has those numbers written out.
// Inserting in the middle shifts them, and a change in the count must go into kKeyCapGlyphs: 4
// modifiers + 4 arrows + 25 caps = 33.
const Cap kCaps[] = {
    {"F1", 15}, {"F2", 15}, {"F3", 15}, {"F4", 15}, {"F5", 15}, {"F6", 15}, {"F7", 15}, {"F8", 15},
    {"F9", 15}, {"F10", 15}, {"F11", 15}, {"F12", 15}, {"PRT", 15}, {"SCR", 15}, {"PAU", 15},
    {"BKS", 15}, {"DEL", 15}, {"TAB", 15}, {"HOME", 21}, {"END", 15}, {"PGUP", 20}, {"PGDOWN", 30},
    {"ENTER", 23}, {"INSERT", 25}, {"ESC", 15},
};

const Letter* FindLetter(char c)
{
    for (const Letter& letter : kLetters)
        if (letter.c == c)
            return &letter;
    return nullptr;
}

// A drawing surface of colour indices, one byte a pixel with no row padding. It starts fully
// transparent, so whatever is not set lets the background through.
struct Canvas {
    int width, height;
    std::vector<uint8> pixels;
    Canvas(int w, int h) : width(w), height(h), pixels(size_t(w * h), Y_TRANSPARENT_MAGIC_CMAP8) {}
    void Set(int x, int y, uint8 index)
    {
        // Points outside are dropped, so a label too wide for its cap is clipped instead of
        // writing past the vector.
        if (x >= 0 && y >= 0 && x < width && y < height)
            pixels[size_t(y * width + x)] = index;
    }
};

YBitmap* ToBitmap(const Canvas& canvas)
{
    // The rectangle's edges are inclusive, hence the minus one: 12 pixels run from 0 to 11.
    auto* bitmap = new YBitmap(YRect(0, 0, float(canvas.width - 1), float(canvas.height - 1)), Y_CMAP8);
    const int32 stride = bitmap->BytesPerRow();
    // A bitmap row can be longer than the canvas row, so the rows are copied one at a time to
    // multiples of the stride; the padding stays transparent.
    std::vector<uint8> rows(size_t(stride * canvas.height), Y_TRANSPARENT_MAGIC_CMAP8);
    for (int y = 0; y < canvas.height; y++)
        std::memcpy(&rows[size_t(y * stride)], &canvas.pixels[size_t(y * canvas.width)], size_t(canvas.width));
    bitmap->SetBits(rows.data(), int32(rows.size()), 0, Y_CMAP8);
    return bitmap;
}

YBitmap* FromArt(const char* const* rows, int width, int height)
{
    Canvas canvas(width, height);
    const uint8 ink = index_for_color(0, 0, 0);
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++)
            if (rows[y][x] == '#')
                canvas.Set(x, y, ink);
    return ToBitmap(canvas);
}

// A cap: a rounded outline, a light face, the label centred in the 3 x 5
// font.
YBitmap* MakeCap(const Cap& cap)
{
    Canvas canvas(cap.width, 11);
    const uint8 edge = index_for_color(96, 96, 96);
    const uint8 face = index_for_color(240, 240, 240);
    const uint8 ink = index_for_color(0, 0, 0);
    for (int y = 0; y < 11; y++)
        for (int x = 0; x < cap.width; x++) {
            // The four corner pixels stay transparent, which rounds the outline.
            const bool corner = (x == 0 || x == cap.width - 1) && (y == 0 || y == 10);
            if (corner)
                continue;
            const bool border = x == 0 || y == 0 || x == cap.width - 1 || y == 10;
            canvas.Set(x, y, border ? edge : face);
        }
    const int length = int(std::strlen(cap.label));
    // Each letter is 3 wide plus a gap, and the last has no gap. F10 gives 3 * 4 - 1 = 11, so on a
    // 15 wide cap it starts at x = 2.
    const int textWidth = length * 4 - 1;
    int x = (cap.width - textWidth) / 2;
    for (int i = 0; i < length; i++, x += 4) {
        const Letter* letter = FindLetter(cap.label[i]);
        // An unknown character leaves a blank, since the loop still moves on by 4.
        if (letter == nullptr)
            continue;
        for (int row = 0; row < 5; row++)
            for (int col = 0; col < 3; col++)
                if (letter->rows[row][col] == '#')
                    canvas.Set(x + col, 3 + row, ink);
    }
    return ToBitmap(canvas);
}

// The bitmaps are shared by all callers and are not freed here; callers get const pointers and
// must not delete them.
const std::vector<YBitmap*>& Glyphs()
{
    static std::once_flag once;
    static std::vector<YBitmap*> glyphs;
    std::call_once(once, [] {
        // The order of these three loops defines the glyph numbers: 0 to 3, 4 to 7, then 8 to 32.
        for (const auto& art : kModifierArt)
            glyphs.push_back(FromArt(art, 12, 10));
        for (const auto& art : kArrowArt)
            glyphs.push_back(FromArt(art, 7, 7));
        for (const Cap& cap : kCaps)
            glyphs.push_back(MakeCap(cap));
    });
    return glyphs;
}

enum : int32 { kCommandGlyph = 0, kOptionGlyph = 1, kControlGlyph = 2, kShiftGlyph = 3 };

// Space (0x20) and 0x7F fall outside the range; 0x7F has a cap of its own.
bool IsPrintable(const KeyBinding& stroke)
{
    return stroke.isKeyCode == 0 && stroke.key >= 0x21 && stroke.key <= 0x7E;
}

}  // namespace

const YBitmap* KeyCapGlyph(int32 index)
{
    if (index < 0 || index >= kKeyCapGlyphs)
        return nullptr;
    return Glyphs()[size_t(index)];
}

int32 KeyCapGlyphFor(const KeyBinding& stroke)
{
    // Key codes 2 to 16 are the function keys and the three after them, in the order of kCaps: 2 +
    // 6 = 8 is F1 and 16 + 6 = 22 is PAU.
    if (stroke.isKeyCode != 0)
        return stroke.key >= 2 && stroke.key <= 16 ? stroke.key + 6 : -1;
    // Here the key is a character code. These are the control characters that keys such as Home or
    // the arrows send, and printable characters end in -1.
    switch (stroke.key) {
    case 0x01:
        return 26;
    case 0x04:
        return 27;
    case 0x05:
        return 31;
    case 0x08:
        return 23;
    case 0x09:
        return 25;
    case 0x0A:
        return 30;
    case 0x0B:
        return 28;
    case 0x0C:
        return 29;
    case 0x1B:
        return 32;
    case 0x1C:
        return 6;
    case 0x1D:
        return 7;
    case 0x1E:
        return 4;
    case 0x1F:
        return 5;
    case 0x7F:
        return 24;
    default:
        return -1;
    }
}

float KeyCapsWidth(const KeyBinding& stroke, const YFont& bold)
{
    float width = 0;
    for (int16 bit : {kControlKeyBit, kOptionKeyBit, kShiftKeyBit, kCommandKeyBit})
        if (stroke.modifiers & bit)
            width += kModifierWidth;
    // The tests run in the order printable, key code, glyph, because KeyCapGlyphFor() gives -1 for
    // printable keys and their width comes from the font.
    if (IsPrintable(stroke)) {
        const char text[2] = {char(stroke.key), '\0'};
        return width + bold.StringWidth(text);
    }
    if (stroke.isKeyCode != 0)
        return width + kKeyCodeWidth;
    const int32 glyph = KeyCapGlyphFor(stroke);
    return width + (glyph >= 0 ? float(KeyCapGlyph(glyph)->Width()) : 0) + 1;
}

float DrawKeyCaps(YView* view, YRect rect, const KeyBinding& stroke, KeyCapAlignment alignment)
{
    const float width = KeyCapsWidth(stroke, *yeb_bold_font);
    // Both kinds of glyph end on the same row: with a bottom of 20 the baseline is 18, modifiers
    // cover rows 8 to 17 and the 11 high caps rows 7 to 17.
    const float baseline = rect.bottom - 2;
    float x = rect.left + 2;
    if (alignment == KeyCapAlignment::Right)
        x = rect.right - width;
    else if (alignment == KeyCapAlignment::Centred)
        x = (rect.left + rect.right) / 2 - width / 2;
    const drawing_mode mode = view->DrawingMode();
    // This mode skips the transparent pixels, so the background shows round the glyphs.
    view->SetDrawingMode(Y_OP_OVER);
    // Left to right order on screen, which differs from the glyph order, so each bit is paired
    // with its glyph.
    const struct {
        int16 bit;
        int32 glyph;
    } modifiers[] = {{kControlKeyBit, kControlGlyph}, {kOptionKeyBit, kOptionGlyph}, {kShiftKeyBit, kShiftGlyph},
        {kCommandKeyBit, kCommandGlyph}};
    for (const auto& m : modifiers) {
        if ((stroke.modifiers & m.bit) == 0)
            continue;
        view->DrawBitmap(KeyCapGlyph(m.glyph), YPoint(x, baseline - 10));
        x += kModifierWidth;
    }
    if (IsPrintable(stroke)) {
        view->SetDrawingMode(mode);
        // The character is drawn in the view's own font while the width was measured in
        // yeb_bold_font, so the caller should have set the bold font on the view.
        view->DrawChar(char(stroke.key), YPoint(x + 1, baseline - 1));
    } else if (const int32 glyph = KeyCapGlyphFor(stroke); glyph >= 0) {
        view->DrawBitmap(KeyCapGlyph(glyph), YPoint(x, baseline - 11));
    }
    view->SetDrawingMode(mode);
    return width;
}

void DrawKey(YView* view, YRect* rect, const KeyBinding& stroke, const VKeyBindingManager& manager,
    KeyCapAlignment alignment)
{
    KeyBinding prefix{};
    // The prefix is read after this only when the manager found it; otherwise the stroke is drawn
    // alone.
    const bool hasPrefix = stroke.prefix != 0 && manager.GetPrefixKey(stroke.prefix, &prefix);
    KeyBinding bare = stroke;
    bare.prefix = 0;
    if (alignment == KeyCapAlignment::Left) {
        if (hasPrefix)
            rect->left += DrawKeyCaps(view, *rect, prefix, KeyCapAlignment::Left);
        DrawKeyCaps(view, *rect, bare, KeyCapAlignment::Left);
    } else if (alignment == KeyCapAlignment::Right) {
        // From the right edge the main key goes first and the prefix then ends where it began, so
        // both alignments read prefix, then key.
        const float width = DrawKeyCaps(view, *rect, bare, KeyCapAlignment::Right);
        if (hasPrefix) {
            rect->right -= width;
            DrawKeyCaps(view, *rect, prefix, KeyCapAlignment::Right);
        }
    }
}
