#pragma once
// Key strokes drawn as key caps: one glyph per held modifier (control,
// option, shift, command), then the key itself as a bold character or as a
// glyph for a special key. The Key Bindings list draws its columns this way
// and the Change Binding window the stroke being typed. The 33 glyphs are
// 8-bit bitmaps made once on first use.

#include "VKeyBindingManager.h"

#include "Rect.h"

class YBitmap;
class YFont;
class YView;

constexpr int32 kKeyCapGlyphs = 33;

enum class KeyCapAlignment : int32 { Left = 0, Right = 1, Centred = 2 };

// The glyph of index 0 to 32 (command, option, control, shift, the four
// arrows, F1 to F12, Print, Scroll Lock, Pause, Backspace, Delete, Tab,
// Home, End, Page Up, Page Down, Enter, Insert, Escape).
const YBitmap* KeyCapGlyph(int32 index);
// The glyph that shows the stroke's key, or -1.
int32 KeyCapGlyphFor(const KeyBinding& stroke);
// The width a stroke takes without its prefix; `bold` is the font that
// draws printable keys.
float KeyCapsWidth(const KeyBinding& stroke, const YFont& bold);

// Draws one stroke without its prefix; its width.
float DrawKeyCaps(YView* view, YRect rect, const KeyBinding& stroke, KeyCapAlignment alignment);
// Draws a stroke after its prefix key (from the manager) when it has one;
// narrows `rect` by the width of the part drawn first. Only left and right
// alignments draw.
void DrawKey(YView* view, YRect* rect, const KeyBinding& stroke, const VKeyBindingManager& manager,
    KeyCapAlignment alignment);
