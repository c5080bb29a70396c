// Key strokes drawn as key caps: the widths and glyphs of strokes as a
// table, and the drawn strokes (Command+Option+S, Shift+Up, F1, a stroke
// after its prefix key) and the whole glyph set against the goldens in 8
// and 32 bits.

#include "KeyCaps.h"

#include "Bitmap.h"
#include "Font.h"
#include "Gallery.h"
#include "testing/PngGolden.h"
#include "testing/TestRoot.h"
#include "View.h"
#include "YMallocIO.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// Builds a binding for the tables and drawings below. The `prefix` argument is a slot number in a
// key binding manager, not a key, and 0 is what strokes without a prefix pass.
KeyBinding Stroke(int16 key, int16 modifiers, bool isKeyCode = false, int16 prefix = 0)
{
    // The empty braces zero the whole record, so a field not set below never holds a stray value.
    KeyBinding stroke{};
    stroke.key = key;
    stroke.modifiers = modifiers;
    stroke.isKeyCode = isKeyCode ? 1 : 0;
    stroke.prefix = prefix;
    return stroke;
}

// Flattens the default bindings into memory and builds the manager from that copy, so the test
// reads no settings file.
std::unique_ptr<VKeyBindingManager> Factory()
{
    YMallocIO defaults;
    VKeyBindingManager::FlattenDefaults(&defaults);
    return std::make_unique<VKeyBindingManager>(&defaults, 1, false);
}

TEST(KeyCaps, WidthsAndGlyphs)
{
    // Measured rather than written as a number, because a letter's width depends on the font; the
    // glyph widths are fixed.
    const float s = yeb_bold_font->StringWidth("S");
    // A glyph takes its width plus one pixel: Shift+Up is 12 + 1 for Shift and 7 + 1 for the
    // arrow, 21. A letter adds just its string width, so Command+Option+S is 13 + 13 + s. The
    // unknown key code has no glyph (-1) yet still takes 16, and an empty stroke takes 1.
    const struct {
        const char* name;
        KeyBinding stroke;
        float width;
        int32 glyph;
    } cases[] = {
        {"Command+Option+S", Stroke('S', kCommandKeyBit | kOptionKeyBit), 26 + s, -1},
        {"Shift+Up", Stroke(0x1E, kShiftKeyBit), 21, 4},
        {"F1 by key code", Stroke(2, 0, true), 16, 8},
        {"Pause by key code", Stroke(16, 0, true), 16, 22},
        {"an unknown key code", Stroke(40, 0, true), 16, -1},
        {"nothing", Stroke(0, 0), 1, -1},
        {"Home", Stroke(0x01, 0), 22, 26},
        {"Control+Page Down", Stroke(0x0C, kControlKeyBit), 13 + 31, 29},
        {"Delete", Stroke(0x7F, 0), 16, 24},
        {"Escape", Stroke(0x1B, 0), 16, 32},
        {"all four and Enter", Stroke(0x0A, 0x47), 52 + 24, 30},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(KeyCapsWidth(c.stroke, *yeb_bold_font), c.width);
        EXPECT_EQ(KeyCapGlyphFor(c.stroke), c.glyph);
    }
    // Indexed by glyph number, the same numbers as `glyph` in the table above: Page Down is 29, 30
    // pixels wide, hence its 31 there.
    const int widths[kKeyCapGlyphs] = {12, 12, 12, 12, 7, 7, 7, 7, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15,
        15, 15, 15, 15, 15, 15, 21, 15, 20, 30, 23, 25, 15};
    for (int32 i = 0; i < kKeyCapGlyphs; i++) {
        SCOPED_TRACE(i);
        // Stops the test here on a null glyph, since the next lines dereference it.
        ASSERT_NE(KeyCapGlyph(i), nullptr);
        EXPECT_EQ(KeyCapGlyph(i)->Width(), widths[i]);
        EXPECT_EQ(KeyCapGlyph(i)->Height(), i < 4 ? 10 : i < 8 ? 7 : 11);
    }
    EXPECT_EQ(KeyCapGlyph(kKeyCapGlyphs), nullptr);
}

// A white view that draws what `draw` says in the bold font.
class CapsView : public YView {
public:
    CapsView(YRect frame, std::function<void(YView*)> draw)
        : YView(frame, "caps", 0, Y_WILL_DRAW), fDraw(std::move(draw))
    {
        SetViewColor(255, 255, 255);
    }
    void Draw(YRect) override
    {
        SetFont(yeb_bold_font);
        SetHighColor(0, 0, 0);
        fDraw(this);
    }

private:
    std::function<void(YView*)> fDraw;
};

// Runs `draw` once for each depth on a fresh bitmap, so the callback must draw the same thing each
// time. The goldens are named by depth, such as key_caps_8 and key_caps_32.
void ExpectGolden(const std::string& name, YRect frame, const std::function<void(YView*)>& draw)
{
    const struct {
        color_space space;
        const char* suffix;
    } depths[] = {{Y_CMAP8, "8"}, {Y_RGB32, "32"}};
    for (const auto& depth : depths) {
        SCOPED_TRACE(name + depth.suffix);
        YBitmap bitmap(frame, Y_BITMAP_ACCEPTS_VIEWS, depth.space);
        ASSERT_TRUE(bitmap.IsValid());
        bitmap.AddChild(new CapsView(frame, draw));
        gallery::DrawOffscreen(&bitmap);
        EXPECT_TRUE(CompareWithGolden(bitmap, name + "_" + depth.suffix));
    }
}

TEST(KeyCaps, StrokesAsTheyAreDrawn)
{
    auto manager = Factory();
    KeyBinding controlX = Stroke('X', kControlKeyBit);
    // Slot 2 must be filled before the drawing below, whose last stroke names its prefix only by
    // that number.
    manager->SetPrefixKey(2, controlX);
    ExpectGolden("key_caps", YRect(0, 0, 119, 79), [&](YView* view) {
        // Right-aligned in a 50-pixel column, as the Key Bindings list does.
        DrawKeyCaps(view, YRect(60, 0, 110, 15), Stroke('S', kCommandKeyBit | kOptionKeyBit),
            KeyCapAlignment::Right);
        DrawKeyCaps(view, YRect(0, 20, 119, 35), Stroke(0x1E, kShiftKeyBit), KeyCapAlignment::Left);
        DrawKeyCaps(view, YRect(0, 40, 119, 55), Stroke(2, 0, true), KeyCapAlignment::Centred);
        YRect rect(0, 60, 119, 75);
        DrawKey(view, &rect, Stroke('S', kCommandKeyBit, false, 2), *manager, KeyCapAlignment::Left);
    });
}

TEST(KeyCaps, EveryGlyph)
{
    ExpectGolden("key_cap_glyphs", YRect(0, 0, 159, 59), [](YView* view) {
        view->SetDrawingMode(Y_OP_OVER);
        float x = 2, y = 2;
        for (int32 i = 0; i < kKeyCapGlyphs; i++) {
            const YBitmap* glyph = KeyCapGlyph(i);
            // Starts a new row when the glyph would pass x = 158. Glyph 10 starts at 138 and ends
            // at 153, but glyph 11 would start at 156 and reach 171, so it wraps. The 33 glyphs
            // fill four rows, the last at y = 44, which fits the 60-pixel height.
            if (x + float(glyph->Width()) > 158) {
                x = 2;
                y += 14;
            }
            view->DrawBitmap(glyph, YPoint(x, y));
            x += float(glyph->Width()) + 3;
        }
    });
}

}  // namespace
