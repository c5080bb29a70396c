// Glyphsmith's tools and editing commands on the icon buffers, without a
// window: each tool's shape as a table of pixel results, the flood fill
// against an independent fill in Python for every pattern and mode, the
// colour pick and restore, selections made, moved and stamped, and undo,
// cut, copy, paste, clear, select all, delete and the arrow keys.

#include "IconEditor.h"
#include "TestPalettes.h"
#include "TPatWindow.h"

#include "InterfaceDefs.h"
#include "View.h"

#include <testing/TestRoot.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <set>
#include <sstream>

using namespace verdan_test;

namespace {


// Cells of the tool palette.
enum : int16 { kSelectCell = 0, kPencilCell = 1, kFillCell = 2, kLineCell = 3, kFilledRectCell = 4,
    kFilledRoundCell = 5, kFilledEllipseCell = 6, kFilledArcCell = 7, kFilledTriangleCell = 8, kEraserCell = 10,
    kDropperCell = 11, kRectCell = 13, kRoundCell = 14, kEllipseCell = 15, kArcCell = 16, kTriangleCell = 17 };

// Indexes into the colour palette, one byte a pixel. The counts below rely on the two differing
// from each other and from 255, the value the tests use for a transparent pixel.
constexpr uint8 kRed = 42, kBlue = 100;

// One editor with palettes and a clipboard of its own, so a test can set the chosen tool and
// colours directly as fields and read the result straight from the icon's bytes.
struct Fixture {
    Fixture()
    {
        editor = std::make_unique<IconEditor>(&palettes, &clipboard);
        // Both sizes start out transparent, so a later search for a colour finds just what the
        // tool or command put there.
        Fill(32, 255);
        Fill(16, 255);
    }
    // An icon of `size` has rows of exactly `size` bytes without padding; At and the direct writes
    // in the tests index it as y * size + x.
    void Fill(int16 size, uint8 value) { memset(editor->Current()->Bits(size), value, size_t(size * size)); }
    // There is no range check: x and y must lie in 0 to size - 1.
    uint8 At(int x, int y, int16 size = 32) { return editor->Current()->Bits(size)[y * size + x]; }
    // A press at `from`, the pointer through `path`, then released.
    void Drag(YPoint from, std::vector<YPoint> path, uint32 modifiers = 0, int16 size = 32)
    {
        // The press names the icon size; the passes and the release then follow that choice. An
        // empty `path` makes this a plain click, with no pass between press and release.
        editor->ToolPress(size, modifiers, from);
        for (const YPoint& p : path)
            editor->ToolPass(p, modifiers);
        editor->ToolRelease();
    }
    // Returns coordinates as an ordered set, so comparing two results does not depend on the order
    // in which pixels were drawn, and a failure lists the pixels.
    std::set<std::pair<int, int>> Pixels(uint8 value, int16 size = 32)
    {
        std::set<std::pair<int, int>> found;
        for (int y = 0; y < size; y++)
            for (int x = 0; x < size; x++)
                if (At(x, y, size) == value)
                    found.insert({x, y});
        return found;
    }
    // Declared ahead of the editor, as the clipboard is, because the editor is given pointers to
    // both. Members are destroyed in reverse order, so the editor goes first, while they still
    // exist.
    FixedPalettes palettes;
    IconClipboard clipboard;
    std::unique_ptr<IconEditor> editor;
};

using PixelSet = std::set<std::pair<int, int>>;

// All four edges are inclusive: 20, 20, 30, 25 filled is 11 by 6, or 66 pixels. With `outline`,
// only points on one of the edges are kept.
PixelSet RectPixels(int l, int t, int r, int b, bool outline)
{
    PixelSet set;
    for (int y = t; y <= b; y++)
        for (int x = l; x <= r; x++)
            if (!outline || x == l || x == r || y == t || y == b)
                set.insert({x, y});
    return set;
}

// The expected pixels of a line, both ends included. The tests use it for flat, upright and 45
// degree lines, where the division is exact; a line at another slope would be rounded here by
// truncation, which need not match what the editor draws.
PixelSet LinePixels(int x0, int y0, int x1, int y1)
{
    PixelSet set;
    // One step for each pixel along the longer axis. A single point gives 0 steps, and the max
    // with 1 in the loop then keeps the division from being by zero.
    int steps = std::max(std::abs(x1 - x0), std::abs(y1 - y0));
    for (int i = 0; i <= steps; i++)
        set.insert({x0 + (x1 - x0) * i / std::max(steps, 1), y0 + (y1 - y0) * i / std::max(steps, 1)});
    return set;
}

}   // namespace

TEST(GlyphsmithTools, EveryToolsShapeAsPixels)
{
    // One row of the table: a tool, a drag and a judgement on the pixels that ended up in the
    // front colour.
    struct Case {
        const char* name;
        int16 cell;
        YPoint from;
        std::vector<YPoint> path;
        uint32 modifiers;
        int32 penSize;
        std::function<void(const PixelSet& front, const char* name)> check;
    };
    // Builds a check for shapes whose every pixel is known. The set is captured by value, because
    // the returned function is run long after the argument is gone.
    auto exactly = [](PixelSet expected) {
        return [expected](const PixelSet& got, const char* name) { EXPECT_EQ(got, expected) << name; };
    };
    // Builds a check for curved shapes, where the exact edge pixels are left open: nothing outside
    // the box, the middle of each side reached, and the top left corner and the centre as the
    // flags say.
    auto insideWithCorners = [](int l, int t, int r, int b, bool cornersSet, bool filled) {
        return [=](const PixelSet& got, const char* name) {
            for (auto [x, y] : got)
                EXPECT_TRUE(x >= l && x <= r && y >= t && y <= b) << name << " " << x << "," << y;
            // The middle of every side is drawn; the corners only for a rectangle.
            int mx = (l + r) / 2, my = (t + b) / 2;
            // For the ellipse in 4, 4, 24, 16 the middle is 14, 10, so the points tested are (14,
            // 4), (14, 16), (4, 10) and (24, 10).
            for (auto p : {std::pair{mx, t}, std::pair{mx, b}, std::pair{l, my}, std::pair{r, my}})
                EXPECT_TRUE(got.count(p)) << name << " side " << p.first << "," << p.second;
            EXPECT_EQ(got.count({l, t}) == 1, cornersSet) << name;
            EXPECT_EQ(got.count({mx, my}) == 1, filled) << name;
        };
    };
    // Coordinates end in .5 to point at the middle of a pixel: 3.5 is pixel 3. Paths with two
    // points also show what an intermediate position leaves behind: the line's pass through (9.5,
    // 9.5) must leave no trace. Shift takes the shorter distance for a square or a 45 degree line:
    // 15 across and 13 down from (5, 5) ends at (18, 18).
    const Case cases[] = {
        {"pencil", kPencilCell, {3.5, 3.5}, {{6.5, 3.5}, {10.5, 3.5}}, 0, 1, exactly(LinePixels(3, 3, 10, 3))},
        {"pencil diagonal", kPencilCell, {1.5, 1.5}, {{5.5, 5.5}}, 0, 1, exactly(LinePixels(1, 1, 5, 5))},
        {"pencil with shift keeps the first axis", kPencilCell, {4.5, 4.5}, {{4.5, 9.5}, {7.5, 12.5}}, Y_SHIFT_KEY, 1,
            exactly(LinePixels(4, 4, 4, 12))},
        {"line", kLineCell, {2.5, 2.5}, {{9.5, 9.5}, {12.5, 2.5}}, 0, 1, exactly(LinePixels(2, 2, 12, 2))},
        {"line with shift, nearly flat", kLineCell, {5.5, 5.5}, {{20.5, 8.5}}, Y_SHIFT_KEY, 1,
            exactly(LinePixels(5, 5, 20, 5))},
        {"line with shift at 45 degrees", kLineCell, {5.5, 5.5}, {{20.5, 18.5}}, Y_SHIFT_KEY, 1,
            exactly(LinePixels(5, 5, 18, 18))},
        {"line with shift, nearly upright", kLineCell, {5.5, 5.5}, {{7.5, 20.5}}, Y_SHIFT_KEY, 1,
            exactly(LinePixels(5, 5, 5, 20))},
        {"rectangle", kRectCell, {2.5, 3.5}, {{12.5, 9.5}}, 0, 1, exactly(RectPixels(2, 3, 12, 9, true))},
        {"rectangle, backwards", kRectCell, {12.5, 9.5}, {{2.5, 3.5}}, 0, 1, exactly(RectPixels(2, 3, 12, 9, true))},
        {"rectangle with the thinnest pen", kRectCell, {2.5, 3.5}, {{12.5, 9.5}}, 0, 0,
            exactly(RectPixels(2, 3, 12, 9, true))},
        {"square with shift", kRectCell, {2.5, 2.5}, {{12.5, 6.5}}, Y_SHIFT_KEY, 1,
            exactly(RectPixels(2, 2, 6, 6, true))},
        {"filled rectangle", kFilledRectCell, {20.5, 20.5}, {{30.5, 25.5}}, 0, 1,
            exactly(RectPixels(20, 20, 30, 25, false))},
        {"rectangle with Command draws nothing", kRectCell, {2.5, 3.5}, {{12.5, 9.5}}, Y_COMMAND_KEY, 1,
            exactly(PixelSet())},
        {"ellipse", kEllipseCell, {4.5, 4.5}, {{24.5, 16.5}}, 0, 1, insideWithCorners(4, 4, 24, 16, false, false)},
        {"filled ellipse", kFilledEllipseCell, {4.5, 4.5}, {{24.5, 16.5}}, 0, 1,
            insideWithCorners(4, 4, 24, 16, false, true)},
        {"round rectangle", kRoundCell, {2.5, 2.5}, {{28.5, 20.5}}, 0, 1, insideWithCorners(2, 2, 28, 20, false, false)},
        {"filled round rectangle", kFilledRoundCell, {2.5, 2.5}, {{28.5, 20.5}}, 0, 1,
            insideWithCorners(2, 2, 28, 20, false, true)},
        {"triangle", kTriangleCell, {2.5, 20.5}, {{22.5, 4.5}}, 0, 1,
            [](const PixelSet& got, const char* name) {
                // The box of the drag spans 2 to 22 and 4 to 20. The base lies on its bottom row,
                // and the tip is at the top, halfway across: (2 + 22) / 2 = 12.
                for (auto p : {std::pair{2, 20}, std::pair{22, 20}, std::pair{12, 4}})
                    EXPECT_TRUE(got.count(p)) << name << " corner " << p.first << "," << p.second;
                EXPECT_FALSE(got.count({12, 14})) << name;
                for (auto [x, y] : got)
                    EXPECT_TRUE(x >= 2 && x <= 22 && y >= 4 && y <= 20) << name;
            }},
        {"filled triangle", kFilledTriangleCell, {2.5, 20.5}, {{22.5, 4.5}}, 0, 1,
            [](const PixelSet& got, const char* name) {
                EXPECT_TRUE(got.count({12, 14})) << name;
                // Inside the box, but left of the slanted side, so a filled box would fail here.
                EXPECT_FALSE(got.count({3, 5})) << name;
            }},
        {"arc", kArcCell, {4.5, 4.5}, {{24.5, 24.5}}, 0, 1,
            [](const PixelSet& got, const char* name) {
                // From 45 degrees over 90: the top of the ellipse, not its bottom.
                EXPECT_TRUE(got.count({14, 4})) << name;
                // The ellipse's centre is (14, 14). The bottom (14, 24) and the leftmost point (4,
                // 14) lie outside the quarter from 45 to 135 degrees.
                EXPECT_FALSE(got.count({14, 24})) << name;
                EXPECT_FALSE(got.count({4, 14})) << name;
            }},
        {"filled arc", kFilledArcCell, {4.5, 4.5}, {{24.5, 24.5}}, 0, 1,
            [](const PixelSet& got, const char* name) {
                // Between the centre (14, 14) and the top, so inside the wedge; (14, 20) is on the
                // opposite side of the centre.
                EXPECT_TRUE(got.count({14, 8})) << name;
                EXPECT_FALSE(got.count({14, 20})) << name;
            }},
    };
    for (const Case& c : cases) {
        // A new editor for each row, so that neither pixels nor undo state carry over from the
        // previous tool.
        Fixture f;
        f.palettes.cell = c.cell;
        f.palettes.front = kRed;
        f.editor->SetLineSize(c.penSize);
        f.Drag(c.from, c.path, c.modifiers);
        c.check(f.Pixels(kRed), c.name);
        // Red and transparent together make up the whole 32 by 32 icon, so no tool leaves a third
        // value such as a blended edge.
        EXPECT_EQ(f.Pixels(kRed).size() + f.Pixels(255).size(), 1024u) << c.name;
        // This holds for the Command row too: a drag that draws nothing still marks the document
        // changed and leaves an undo snapshot.
        EXPECT_EQ(f.editor->Dirty(), true) << c.name;
        EXPECT_TRUE(f.editor->HasUndo(32)) << c.name;
    }
}

TEST(GlyphsmithTools, PencilOnItsOwnColourDrawsTransparentUntilRelease)
{
    Fixture f;
    // The pixel under the press must already have the front colour, since that is what turns the
    // stroke transparent.
    f.Fill(32, kRed);
    f.palettes.front = kRed;
    f.palettes.cell = kPencilCell;
    f.editor->ToolPress(32, 0, YPoint(3.5, 3.5));
    // The editor changes the palette's own front colour for the length of the stroke, so the
    // release has to put it back.
    EXPECT_EQ(f.palettes.front, 255);
    f.editor->ToolPass(YPoint(6.5, 3.5), 0);
    f.editor->ToolRelease();
    EXPECT_EQ(f.palettes.front, kRed);
    EXPECT_EQ(f.Pixels(255), LinePixels(3, 3, 6, 3));
}

TEST(GlyphsmithTools, EraserClearsATwoPixelStroke)
{
    Fixture f;
    f.Fill(32, kBlue);
    f.palettes.cell = kEraserCell;
    f.Drag(YPoint(10.5, 10.5), {{20.5, 10.5}});
    PixelSet cleared = f.Pixels(255);
    for (auto p : LinePixels(10, 10, 20, 10))
        EXPECT_TRUE(cleared.count(p)) << p.first;
    // One pixel of slack on either side of the row and at the ends: the exact placing of the
    // two-pixel pen is left open, while the size test below rules out a pen one pixel wide.
    for (auto [x, y] : cleared)
        EXPECT_TRUE(y >= 9 && y <= 11 && x >= 9 && x <= 21) << x << "," << y;
    EXPECT_GT(cleared.size(), LinePixels(10, 10, 20, 10).size());
}

TEST(GlyphsmithTools, EyedropperPicksAndRestoresOutsideTheIcon)
{
    Fixture f;
    f.editor->Current()->Bits(32)[5 * 32 + 5] = kBlue;
    f.palettes.cell = kDropperCell;
    f.palettes.front = kRed;
    f.editor->ToolPress(32, 0, YPoint(5.5, 5.5));
    EXPECT_EQ(f.palettes.front, kBlue);
    // Column 40 is past the last column, 31. The front colour returns to what it was before the
    // press, not to the last colour picked.
    f.editor->ToolPass(YPoint(40, 5.5), 0);
    EXPECT_EQ(f.palettes.front, kRed);
    f.editor->ToolRelease();
    // With Command the back colour is picked; Control makes any tool the eyedropper.
    f.palettes.cell = kLineCell;
    f.Drag(YPoint(5.5, 5.5), {}, Y_COMMAND_KEY | Y_CONTROL_KEY);
    EXPECT_EQ(f.palettes.back, kBlue);
    // The one pixel missing from 1024 is the blue one set above: the line tool, though selected,
    // painted nothing.
    EXPECT_EQ(f.Pixels(255).size(), 1023u);
}

TEST(GlyphsmithTools, SelectionIsLiftedMovedAndStamped)
{
    Fixture f;
    for (int y = 4; y <= 8; y++)
        for (int x = 4; x <= 8; x++)
            f.editor->Current()->Bits(32)[y * 32 + x] = kBlue;
    f.palettes.cell = kSelectCell;
    f.Drag(YPoint(4.5, 4.5), {{6.5, 6.5}, {8.5, 8.5}});
    ASSERT_TRUE(f.editor->HasSelection());
    EXPECT_EQ(f.editor->SelectionDest(), YRect(4, 4, 8, 8));
    EXPECT_EQ(f.Pixels(kBlue).size(), 0u);   // lifted out of the icon
    // Dragged from inside, it moves; the icon keeps nothing of it yet.
    f.Drag(YPoint(6.5, 6.5), {{10.5, 7.5}, {16.5, 9.5}});
    // The move is the pointer's distance from the press: 16 - 6 = 10 across and 9 - 6 = 3 down,
    // added to 4, 4, 8, 8.
    EXPECT_EQ(f.editor->SelectionDest(), YRect(14, 7, 18, 11));
    EXPECT_EQ(f.Pixels(kBlue).size(), 0u);
    // Dragging far out leaves one column and row over the icon: the pointer
    // is held at the icon's edge, and so is the selection's.
    f.Drag(YPoint(15.5, 8.5), {{60, 60}});
    // With the pointer held at pixel 31, the move is 31 - 15 = 16 across and 31 - 8 = 23 down: 14
    // + 16 and 7 + 23 both give 30.
    EXPECT_EQ(f.editor->SelectionDest(), YRect(30, 30, 34, 34));
    f.Drag(YPoint(31.5, 31.5), {{-40, -40}});
    // Held at pixel 0, the pointer moves by -31, and 30 - 31 = -1. Coordinates outside the icon
    // are valid for a selection.
    EXPECT_EQ(f.editor->SelectionDest(), YRect(-1, -1, 3, 3));
    f.Drag(YPoint(0.5, 0.5), {{10.5, 10.5}});
    EXPECT_EQ(f.editor->SelectionDest(), YRect(9, 9, 13, 13));
    // Command-drag leaves a copy behind.
    f.Drag(YPoint(10.5, 10.5), {{22.5, 10.5}}, Y_COMMAND_KEY);
    // The copy stays where the selection was before this drag; the floating one moves on by 22 -
    // 10 = 12 columns.
    EXPECT_EQ(f.Pixels(kBlue), RectPixels(9, 9, 13, 13, false));
    EXPECT_EQ(f.editor->SelectionDest(), YRect(21, 9, 25, 13));
    // A click outside stamps it and leaves no selection.
    f.Drag(YPoint(1.5, 28.5), {});
    EXPECT_FALSE(f.editor->HasSelection());
    PixelSet both = RectPixels(9, 9, 13, 13, false);
    for (auto p : RectPixels(21, 9, 25, 13, false))
        both.insert(p);
    EXPECT_EQ(f.Pixels(kBlue), both);
}

TEST(GlyphsmithTools, FloodFillOfAOneColourIconPaintsEveryPixelWithThePattern)
{
    Fixture f;
    f.Fill(32, kBlue);
    f.palettes.cell = kFillCell;
    f.palettes.front = kRed;
    // A back colour different from both the front and the icon's old blue, so the two halves of
    // the pattern can be counted apart.
    f.palettes.back = 0;
    f.palettes.fill = TPatView::PatternAt(1);   // aa 55: a checkerboard
    f.Drag(YPoint(3.5, 3.5), {});
    EXPECT_EQ(f.Pixels(kRed).size(), 512u);
    EXPECT_EQ(f.Pixels(0).size(), 512u);
    // A set bit takes the front colour, the high bit being the leftmost pixel: aa starts row 0
    // with front, 55 starts row 1 with back.
    EXPECT_EQ(f.At(0, 0), kRed);
    EXPECT_EQ(f.At(1, 0), 0);
    EXPECT_EQ(f.At(0, 1), 0);
}

// The fill against an independent one: Python finds the four-way connected
// region; the test paints that region pixel by pixel in the same pattern and
// mode, and the fill must give the same icon.
TEST(GlyphsmithTools, FloodFillMatchesAnIndependentFillForEveryPatternAndMode)
{
    ASSERT_TRUE(have_tool("python3", "python3"));
    // A fixed seed gives the same icons and start points on every run, so a failure can be
    // repeated.
    std::mt19937 random(7);
    const uint8 kColors[3] = {kRed, kBlue, 255};
    for (int round = 0; round < 3; round++) {
        std::string icon(1024, '\0');
        // The first round mixes two colours, which tends to give larger connected regions; the
        // later rounds use three and give smaller ones.
        for (char& pixel : icon)
            pixel = char(kColors[random() % (round == 0 ? 2 : 3)]);
        int sx = int(random() % 32), sy = int(random() % 32);
        std::string hex;
        for (char pixel : icon) {
            char two[3];
            // The cast matters where char is signed: 255 would otherwise be passed as -1 and print
            // as more than two digits.
            snprintf(two, sizeof two, "%02x", uint8(pixel));
            hex += two;
        }
        // The script stands in double quotes on the shell's command line, so it must keep to
        // single quotes and avoid characters the shell expands. It prints one digit for each pixel
        // in row order, so digit i is pixel (i % 32, i / 32).
        std::string script = "import sys\n"
            "b = bytes.fromhex(sys.argv[1]); sx, sy = int(sys.argv[2]), int(sys.argv[3])\n"
            "t = b[sy * 32 + sx]; seen = set(); todo = [(sx, sy)]\n"
            "while todo:\n"
            "    x, y = todo.pop()\n"
            "    if (x, y) in seen or not (0 <= x < 32 and 0 <= y < 32) or b[y * 32 + x] != t: continue\n"
            "    seen.add((x, y)); todo += [(x + 1, y), (x - 1, y), (x, y + 1), (x, y - 1)]\n"
            "print(''.join('1' if (i % 32, i // 32) in seen else '0' for i in range(1024)))\n";
        std::string mask = run_command("python3 -c \"" + script + "\" " + hex + " " + std::to_string(sx) + " "
            + std::to_string(sy));
        // At least, not exactly, 1024, as print adds a newline. If Python fails, its output is
        // shown here instead of a mask.
        ASSERT_GE(mask.size(), 1024u) << mask;
        // 24 patterns by 9 modes (0x10D to 0x115 inclusive) in 3 rounds make 648 fills.
        for (int16 p = 0; p < 24; p++)
            for (int32 mode = 0x10D; mode <= 0x115; mode++) {
                Fixture f;
                // Restored for every combination, because the fill before it changed its own copy.
                // The start pixel may already be the front or back colour, so those cases are
                // covered as well.
                memcpy(f.editor->Current()->Bits(32), icon.data(), 1024);
                f.palettes.cell = kFillCell;
                f.palettes.front = kRed;
                f.palettes.back = kBlue;
                f.palettes.fill = TPatView::PatternAt(p);
                f.editor->SetMode(mode);
                f.Drag(YPoint(sx + 0.5, sy + 0.5), {});

                auto expected = make_icon_bitmap(32, true);
                auto* view = new YView(expected->Bounds(), "", Y_FOLLOW_NONE, 0);
                expected->AddChild(view);
                memcpy(expected->Bits(), icon.data(), 1024);
                expected->Lock();
                view->SetHighColor(icon_color(kRed));
                view->SetLowColor(icon_color(kBlue));
                drawing_mode drawMode;
                // The same code given to SetMode is translated for the view here, so both sides
                // draw in the same mode.
                mode_for_code(mode, &drawMode);
                view->SetDrawingMode(drawMode);
                // A line from a pixel to itself paints that pixel alone, in the pattern's bit for
                // its position. Each pixel of the region is painted once, which matters in modes
                // whose result depends on what is already there.
                for (int i = 0; i < 1024; i++)
                    if (mask[size_t(i)] == '1')
                        view->StrokeLine(YPoint(i % 32, i / 32), YPoint(i % 32, i / 32), TPatView::PatternAt(p));
                // The drawing has to be finished before the bitmap's bytes are compared.
                view->Sync();
                expected->Unlock();
                ASSERT_EQ(memcmp(expected->Bits(), f.editor->Current()->Bits(32), 1024), 0)
                    << "round " << round << " pattern " << p << " mode " << mode;
            }
    }
}

TEST(GlyphsmithCommands, UndoTwiceRedoes)
{
    Fixture f;
    f.palettes.cell = kLineCell;
    f.palettes.front = kRed;
    f.Drag(YPoint(0.5, 0.5), {{31.5, 0.5}});
    ASSERT_EQ(f.Pixels(kRed).size(), 32u);
    EXPECT_TRUE(f.editor->UndoLast());
    EXPECT_EQ(f.Pixels(kRed).size(), 0u);
    // Undo exchanges the icon with its snapshot, so a second call brings the line back.
    EXPECT_TRUE(f.editor->UndoLast());
    EXPECT_EQ(f.Pixels(kRed).size(), 32u);
    // Without a snapshot of the mini icon, Undo there does nothing.
    f.editor->SetIconSize(16);
    // Snapshots are kept by icon size: the stroke was made in the large icon, so it cannot be
    // undone while the mini icon is chosen.
    EXPECT_FALSE(f.editor->UndoLast());
}

TEST(GlyphsmithCommands, UndoAfterSelectAllPutsThePixelsBackAndAgainLifts)
{
    Fixture f;
    f.Fill(32, kBlue);
    // Any tool but the selection tool would do: the test needs to see it change and come back.
    f.palettes.cell = kPencilCell;
    f.editor->SelectWholeIcon();
    EXPECT_EQ(f.palettes.cell, kSelectCell);
    EXPECT_TRUE(f.editor->HasSelection());
    EXPECT_EQ(f.Pixels(255).size(), 1024u);
    // The pixels float above the icon, but lifting them alone does not count as a change to the
    // document.
    EXPECT_FALSE(f.editor->Dirty());
    EXPECT_TRUE(f.editor->UndoLast());
    EXPECT_FALSE(f.editor->HasSelection());
    EXPECT_EQ(f.Pixels(kBlue).size(), 1024u);
    // Undo restores the tool along with the pixels.
    EXPECT_EQ(f.palettes.cell, kPencilCell);
    EXPECT_TRUE(f.editor->UndoLast());
    EXPECT_TRUE(f.editor->HasSelection());
    EXPECT_EQ(f.Pixels(255).size(), 1024u);
}

TEST(GlyphsmithCommands, CutLeavesTheLiftedAreaTransparentAndFillsTheClipboard)
{
    Fixture f;
    f.Fill(32, kBlue);
    f.palettes.cell = kSelectCell;
    f.Drag(YPoint(2.5, 2.5), {{5.5, 5.5}});
    f.editor->CutIcon();
    EXPECT_FALSE(f.editor->HasSelection());
    EXPECT_EQ(f.Pixels(255), RectPixels(2, 2, 5, 5, false));
    EXPECT_TRUE(f.clipboard.hasData);
    // The clipboard remembers the area in the icon's coordinates; its bitmap has rows of 32 bytes
    // whatever the size of the area.
    EXPECT_EQ(f.clipboard.rect, YRect(2, 2, 5, 5));
    EXPECT_EQ(static_cast<uint8*>(f.clipboard.bitmap->Bits())[3 * 32 + 3], kBlue);
}

TEST(GlyphsmithCommands, PastingABlockCentresItAndALargeCopyScalesIntoTheMini)
{
    Fixture f;
    f.Fill(32, kRed);
    f.palettes.cell = kSelectCell;
    f.Drag(YPoint(5.5, 5.5), {{7.5, 7.5}});
    f.editor->CopyIcon();
    EXPECT_EQ(f.clipboard.rect, YRect(5, 5, 7, 7));

    // A second editor with its own clipboard, filled by hand, so the paste depends on nothing but
    // the clipboard's contents.
    Fixture g;
    g.clipboard.hasData = true;
    g.clipboard.rect = f.clipboard.rect;
    memcpy(g.clipboard.bitmap->Bits(), f.clipboard.bitmap->Bits(), 1024);
    g.palettes.cell = kPencilCell;
    ASSERT_TRUE(g.editor->PasteIcon());
    EXPECT_EQ(g.editor->SelectionSource(), YRect(0, 0, 2, 2));
    // A block 3 pixels wide in 32 leaves (32 - 3) / 2 = 14.5 on each side. The half pixels must
    // not cost a row or column when it is stamped: 9 pixels are expected below.
    EXPECT_EQ(g.editor->SelectionDest(), YRect(14.5, 14.5, 16.5, 16.5));
    EXPECT_EQ(g.palettes.cell, kSelectCell);
    g.editor->StampBoth();
    EXPECT_EQ(g.Pixels(kRed).size(), 9u);

    // The whole 32x32 icon pasted into the mini icon fills it, scaled.
    Fixture h;
    h.Fill(32, kBlue);
    // With no selection, the whole icon is copied.
    h.editor->CopyIcon();
    EXPECT_EQ(h.clipboard.rect, YRect(0, 0, 31, 31));
    h.editor->SetIconSize(16);
    ASSERT_TRUE(h.editor->PasteIcon());
    EXPECT_EQ(h.editor->SelectionDest(), YRect(0, 0, 15, 15));
    h.editor->StampBoth();
    EXPECT_EQ(h.Pixels(kBlue, 16).size(), 256u);
}

TEST(GlyphsmithCommands, PasteWithAnEmptyClipboardDoesNothing)
{
    Fixture f;
    EXPECT_FALSE(f.editor->PasteIcon());
    EXPECT_FALSE(f.editor->Dirty());
}

TEST(GlyphsmithCommands, ClearFillsWithTheBackColour)
{
    Fixture f;
    f.Fill(32, kBlue);
    f.palettes.back = 255;
    f.editor->ClearIcon();
    EXPECT_EQ(f.Pixels(255).size(), 1024u);
    // The second round shows that the back colour is read at the time of the command.
    f.palettes.back = kRed;
    f.editor->ClearIcon();
    EXPECT_EQ(f.Pixels(kRed).size(), 1024u);
    EXPECT_TRUE(f.editor->Dirty());
}

TEST(GlyphsmithCommands, DeletingRecordTwoOfFourMakesRecordOneCurrent)
{
    Fixture f;
    // The document starts with one record, so three more make four, numbered from 0.
    for (int i = 0; i < 3; i++)
        ASSERT_TRUE(f.editor->CreateIcon());
    ASSERT_TRUE(f.editor->SelectIcon(2));
    snprintf(f.editor->Current()->name, 256, "gone");
    EXPECT_TRUE(f.editor->DeleteIcon());
    EXPECT_EQ(f.editor->IconCount(), 3);
    // The record before the deleted one becomes current, not the one that moves up into its place.
    EXPECT_EQ(f.editor->CurrentIcon(), 1);
    for (int16 i = 0; i < 3; i++)
        EXPECT_STRNE(f.editor->Document().RecordAt(i)->name, "gone");
    ASSERT_TRUE(f.editor->SelectIcon(0));
    // Record 0 cannot be deleted, even while others exist.
    EXPECT_FALSE(f.editor->DeleteIcon());
    EXPECT_EQ(f.editor->IconCount(), 3);
}

TEST(GlyphsmithCommands, ArrowsScrollRoundAndNudgeTheSelectionToTheEdge)
{
    Fixture f;
    for (int y = 0; y < 32; y++)
        f.editor->Current()->Bits(32)[y * 32 + 31] = kRed;
    f.editor->Arrow(Y_RIGHT_ARROW);
    // Without a selection the arrows scroll the picture, and what leaves on one side returns on
    // the other: column 31 moves to column 0.
    EXPECT_EQ(f.Pixels(kRed), RectPixels(0, 0, 0, 31, false));
    f.editor->Arrow(Y_UP_ARROW);
    // Scrolling up maps a full column onto itself, so the picture looks the same.
    EXPECT_EQ(f.Pixels(kRed), RectPixels(0, 0, 0, 31, false));
    f.editor->Arrow(Y_LEFT_ARROW);
    EXPECT_EQ(f.Pixels(kRed), RectPixels(31, 0, 31, 31, false));

    f.palettes.cell = kSelectCell;
    f.Drag(YPoint(2.5, 2.5), {{4.5, 4.5}});
    for (int i = 0; i < 40; i++)
        f.editor->Arrow(Y_LEFT_ARROW);
    // With a selection, the arrows move it instead and stop once it is just outside: from 2 to -3
    // takes 5 of the 40 steps, leaving its right edge at -1. A drag with the pointer stops
    // earlier, with part of it still over the icon.
    EXPECT_EQ(f.editor->SelectionDest(), YRect(-3, 2, -1, 4));
    for (int i = 0; i < 80; i++)
        f.editor->Arrow(Y_DOWN_ARROW);
    // Going down, it stops after 30 of the 80 steps, with its top on row 32, the first below the
    // icon.
    EXPECT_EQ(f.editor->SelectionDest(), YRect(-3, 32, -1, 34));
}

TEST(GlyphsmithCommands, ChoosingAnotherRecordDropsTheUndoSnapshots)
{
    Fixture f;
    ASSERT_TRUE(f.editor->CreateIcon());
    f.palettes.cell = kPencilCell;
    f.Drag(YPoint(1.5, 1.5), {});
    EXPECT_TRUE(f.editor->HasUndo(32));
    ASSERT_TRUE(f.editor->SelectIcon(0));
    // A snapshot belongs to the record it was taken from. If it survived the change, Undo would
    // put that record's pixels into this one.
    EXPECT_FALSE(f.editor->HasUndo(32));
    EXPECT_FALSE(f.editor->UndoLast());
}

TEST(GlyphsmithCommands, PressingTheMiniAreaStampsTheLargeSelection)
{
    Fixture f;
    f.Fill(32, kBlue);
    f.editor->SelectWholeIcon();
    ASSERT_TRUE(f.editor->HasSelection());
    f.palettes.cell = kPencilCell;
    f.palettes.front = kRed;
    // The last argument makes this a press in the mini icon. The order matters: the large
    // selection goes back into the large icon before the pencil starts on the mini one, so neither
    // the lifted pixels nor the stroke is lost.
    f.Drag(YPoint(1.5, 1.5), {}, 0, 16);
    EXPECT_EQ(f.editor->IconSize(), 16);
    EXPECT_FALSE(f.editor->HasSelection());
    EXPECT_EQ(f.Pixels(kBlue).size(), 1024u);
    EXPECT_EQ(f.At(1, 1, 16), kRed);
}
