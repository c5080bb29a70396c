// The engine as a view: its layout's edge cases, incremental layout against
// a full one after random edits, the width cache, and goldens of a styled C
// file drawn into 8-bit and 32-bit bitmaps (active fill, inactive outline,
// the caret after a final line feed, wrapping, tabs), and a line typed
// through the offscreen bitmap against the same line drawn directly.

#include "STEngine.h"
#include "STWidthCache.h"
#include "VIDETextView.h"

#include "Bitmap.h"
#include "Gallery.h"
#include "testing/PngGolden.h"

#include <testing/TestRoot.h>

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>

namespace {

const char kSource[] = "/* A small file. */\n"
                       "#include <stdio.h>\n"
                       "\n"
                       "int main(void)\n"
                       "{\n"
                       "\tprintf(\"Hello\\n\");\n"
                       "\treturn 0;\t// done\n"
                       "}\n";

STEngine::TextRect Rect(float width)
{
    return STEngine::TextRect{5, 3, 5 + width, 3};
}

float CharWidth(STEngine& engine)
{
    return STWidthCache::Shared()->StringWidth("M", 1, engine.StyleAt(0).font);
}

// The lines' first bytes.
std::vector<int32> LineStarts(STEngine& engine)
{
    std::vector<int32> starts;
    for (int32 i = 0; i < engine.LineBuffer().CountItems(); ++i)
        starts.push_back(engine.LineBuffer().OffsetAt(i));
    return starts;
}

TEST(EngineLayout, TabsStepToTheNextStop)
{
    STEngine engine;
    engine.SetTabWidth(28);
    EXPECT_FLOAT_EQ(engine.ActualTabWidth(0), 28);
    EXPECT_FLOAT_EQ(engine.ActualTabWidth(10), 18);
    EXPECT_FLOAT_EQ(engine.ActualTabWidth(28), 28);
    engine.SetText("\t\tx", 3);
    EXPECT_FLOAT_EQ(engine.PointAt(2).x, engine.GetTextRect().left - 1 + 56);
    engine.SetText("ab\t\tx", 5);
    float w = CharWidth(engine);
    float afterTwo = 2 * w + engine.ActualTabWidth(2 * w) + 28;
    EXPECT_FLOAT_EQ(engine.PointAt(4).x, engine.GetTextRect().left - 1 + afterTwo);
}

struct BreakCase {
    const char* name;
    const char* text;
    float widthInChars;
    std::vector<int32> starts;   // line starts, the sentinel (text length) last
};

class EngineBreakTest : public testing::TestWithParam<BreakCase> {};

TEST_P(EngineBreakTest, LinesBreakWhereTheRulesSay)
{
    const BreakCase& c = GetParam();
    STEngine probe;
    float w = CharWidth(probe);
    STEngine engine(STStyle(), Rect(c.widthInChars * w));
    engine.SetText(c.text, int32(strlen(c.text)));
    EXPECT_EQ(LineStarts(engine), c.starts);
}

INSTANTIATE_TEST_SUITE_P(Cases, EngineBreakTest,
    testing::Values(
        // One word longer than the line is cut at the last byte that fits.
        BreakCase{"LongWord", "abcdefghij", 4.5f, {0, 4, 8, 10}},
        // Break bytes and the spaces after them stay on the first line.
        BreakCase{"AfterEquals", "a = b", 4.5f, {0, 4, 5}},
        // Spaces that overflow stay on their line; the next word starts the next.
        BreakCase{"TrailingSpaces", "ab      cd", 4.5f, {0, 8, 10}},
        // Line feeds end lines; an empty line holds its line feed.
        BreakCase{"LineFeeds", "ab\n\ncd", 40, {0, 3, 4, 6}},
        // Wide enough: nothing wraps.
        BreakCase{"Fits", "a = b", 40, {0, 5}}),
    [](const testing::TestParamInfo<BreakCase>& info) { return std::string(info.param.name); });

TEST(EngineLayout, CaretAfterFinalLineFeedSitsOnAnEmptyLine)
{
    STEngine engine;
    engine.SetText("ab\n", 3);
    float height = 0;
    YPoint end = engine.PointAt(3, &height);
    float lineHeight = engine.TextHeight(0, 0) / 2;
    EXPECT_FLOAT_EQ(end.x, engine.GetTextRect().left - 1);
    EXPECT_FLOAT_EQ(end.y, engine.GetTextRect().top + lineHeight);
    EXPECT_GT(height, 0);
}

TEST(EngineLayout, ClicksPastALineEndLandBeforeItsLineFeed)
{
    STEngine engine;
    engine.SetText("abc\ndef", 7);
    float top = engine.GetTextRect().top;
    EXPECT_EQ(engine.OffsetAt(YPoint(500, top + 2)), 3);
    EXPECT_EQ(engine.OffsetAt(YPoint(500, top + 200)), 7);
    EXPECT_EQ(engine.OffsetAt(YPoint(0, top - 5)), 0);
    float w = CharWidth(engine);
    // Nearest boundary: past half a character goes on.
    EXPECT_EQ(engine.OffsetAt(YPoint(engine.GetTextRect().left + w * 1.4f, top + 2)), 1);
    EXPECT_EQ(engine.OffsetAt(YPoint(engine.GetTextRect().left + w * 1.6f, top + 2)), 2);
}

TEST(EngineLayout, WidthCacheDoublesAtSevenTenths)
{
    STFont font = STFont::Fixed(17.0f);
    int32 size = 0, entries = 0;
    std::string text;
    for (int32 c = 0; c < 89; ++c)
        text += char(0x21 + c);
    STWidthCache::Shared()->StringWidth(text.data(), int32(text.size()), font);
    STWidthCache::Shared()->GetTableInfo(font, &size, &entries);
    EXPECT_EQ(size, 128);
    EXPECT_EQ(entries, 89);
    STWidthCache::Shared()->StringWidth("\xc3\xa9", 2, font);
    STWidthCache::Shared()->GetTableInfo(font, &size, &entries);
    EXPECT_EQ(size, 256);
    EXPECT_EQ(entries, 90);
    // A known character is not measured again.
    STWidthCache::Shared()->StringWidth(text.data(), int32(text.size()), font);
    STWidthCache::Shared()->GetTableInfo(font, &size, &entries);
    EXPECT_EQ(entries, 90);
}

// After every random edit the incremental layout equals a fresh one.
TEST(EngineLayout, IncrementalLayoutEqualsAFullOne)
{
    std::mt19937 random(20261227);
    STEngine probe;
    float w = CharWidth(probe);
    STEngine engine(STStyle(), Rect(11.5f * w));
    const char pieces[][8] = {"a", " ", "\n", "\t", "bb ", "=", "ccc", "x y", "  "};
    for (int32 step = 0; step < 1500; ++step) {
        int32 length = engine.TextLength();
        std::string before(engine.Text(), size_t(length));
        std::string edit;
        if (length > 0 && random() % 3 == 0) {
            int32 a = int32(random() % uint32(length));
            int32 b = std::min(length, a + 1 + int32(random() % 6));
            engine.Select(a, b);
            engine.Delete();
            edit = "delete " + std::to_string(a) + ".." + std::to_string(b);
        } else {
            const char* piece = pieces[random() % (sizeof pieces / sizeof pieces[0])];
            int32 at = length > 0 ? int32(random() % uint32(length + 1)) : 0;
            engine.Select(at, at);
            engine.Insert(piece, int32(strlen(piece)));
            edit = "insert \"" + std::string(piece) + "\" at " + std::to_string(at);
        }
        STEngine fresh(STStyle(), Rect(11.5f * w));
        std::string text(engine.Text(), size_t(engine.TextLength()));
        fresh.SetText(text.data(), int32(text.size()));
        ASSERT_EQ(LineStarts(engine), LineStarts(fresh)) << "step " << step << " text \"" << text << "\" from \"" << before << "\" by " << edit;
        for (int32 i = 0; i < fresh.LineBuffer().CountItems(); ++i)
            ASSERT_FLOAT_EQ(engine.LineBuffer().OriginAt(i), fresh.LineBuffer().OriginAt(i)) << "step " << step;
    }
}

// ---- Goldens ----

struct Depth {
    color_space space;
    const char* suffix;
};
const Depth kDepths[] = {{Y_CMAP8, "8"}, {Y_RGB32, "32"}};

void Draw(YBitmap* bitmap, YView* view, const std::function<void(VIDETextView*)>& state)
{
    bitmap->AddChild(view);
    bitmap->Lock();
    view->AttachedToWindow();
    if (state)
        state(static_cast<VIDETextView*>(view));
    bitmap->Unlock();
    gallery::DrawOffscreen(bitmap);
}

VIDETextView* NewView(YRect frame, const char* text)
{
    auto* view = new VIDETextView(frame, 2);
    view->SetText(text, int32(strlen(text)));
    view->RestyleAll();
    return view;
}

void ExpectGolden(const std::string& name, const char* text, const std::function<void(VIDETextView*)>& state,
    YRect frame = YRect(0, 0, 259, 139))
{
    for (const Depth& depth : kDepths) {
        SCOPED_TRACE(name + " " + depth.suffix);
        YBitmap bitmap(frame, Y_BITMAP_ACCEPTS_VIEWS, depth.space);
        ASSERT_TRUE(bitmap.IsValid());
        Draw(&bitmap, NewView(frame, text), state);
        EXPECT_TRUE(CompareWithGolden(bitmap, std::string("tavik_") + name + "_" + depth.suffix));
    }
}

TEST(EngineGolden, ActiveSelectionIsFilled)
{
    ExpectGolden("active_fill", kSource, [](VIDETextView* view) {
        view->Select(24, 70);
        view->Activate();
        view->Invalidate();
    });
}

TEST(EngineGolden, InactiveSelectionIsOutlined)
{
    ExpectGolden("inactive_outline", kSource, [](VIDETextView* view) { view->Select(24, 70); });
}

TEST(EngineGolden, CaretAfterAFinalLineFeed)
{
    ExpectGolden("final_caret", kSource, [](VIDETextView* view) {
        view->Select(view->TextLength(), view->TextLength());
        view->Activate();
    });
}

TEST(EngineGolden, LongLinesWrapAtTheTextRectangle)
{
    const char text[] = "int sum = first + second + third + fourth; /* wrapped at the break set */\n";
    ExpectGolden("wrapped", text, [](VIDETextView* view) {
        view->SetTextRect(STEngine::TextRect{5, 3, 150, 3});
        view->Invalidate();
    });
}

TEST(EngineGolden, TabsAlignOnStops)
{
    const char text[] = "a\tb\tc\n\tone\n\t\ttwo\nabcdef\tx\n";
    ExpectGolden("tabs", text, nullptr);
}

// Typing a line through the offscreen bitmap shows what drawing it
// directly shows.
TEST(EngineGolden, TypedLineThroughTheOffscreenEqualsADirectDraw)
{
    const char typed[] = "\treturn sum(a, b);";
    for (const Depth& depth : kDepths) {
        SCOPED_TRACE(depth.suffix);
        YRect frame(0, 0, 259, 139);
        YBitmap typedBitmap(frame, Y_BITMAP_ACCEPTS_VIEWS, depth.space);
        YBitmap directBitmap(frame, Y_BITMAP_ACCEPTS_VIEWS, depth.space);
        std::string start = std::string(kSource) + "\n";
        VIDETextView* typedView = NewView(frame, start.c_str());
        Draw(&typedBitmap, typedView, [&](VIDETextView* view) {
            view->UseOffscreen(depth.space);
            view->Select(view->TextLength(), view->TextLength());
        });
        ASSERT_TRUE(typedView->HasOffscreen());
        // Typing draws as it goes, with no redraw of the whole view after.
        typedBitmap.Lock();
        for (const char* c = typed; *c != '\0'; ++c)
            typedView->KeyDown(c, 1);
        typedView->Sync();
        typedBitmap.Unlock();
        std::string whole = start + typed;
        EXPECT_EQ(std::string(typedView->Text()), whole);
        Draw(&directBitmap, NewView(frame, whole.c_str()), [&](VIDETextView* view) {
            view->Select(view->TextLength(), view->TextLength());
        });
        EXPECT_TRUE(SameBits(typedBitmap, directBitmap));
    }
}

// Typing, deleting and then moving the caret leaves one caret, where it
// now is: the view shows what a view drawn afresh with the caret there
// shows.
TEST(EngineGolden, EditedThenMovedCaretLeavesNoCaretBehind)
{
    const char left = char(Y_LEFT_ARROW), right = char(Y_RIGHT_ARROW), back = char(Y_BACKSPACE),
               del = char(Y_DELETE);
    const struct {
        const char* name;
        std::string keys;
        const char* text;
        int32 caret;
    } cases[] = {
        {"typed", std::string("abc") + left, "abc", 2},
        {"backspace", std::string("abcd") + back + left, "abc", 2},
        {"delete", std::string("abcd") + left + del + left, "abc", 2},
        {"typed inside", std::string("ac") + left + "b" + right, "abc", 3},
    };
    for (const auto& c : cases) {
        for (const Depth& depth : kDepths) {
            SCOPED_TRACE(std::string(c.name) + " " + depth.suffix);
            YRect frame(0, 0, 259, 139);
            YBitmap typedBitmap(frame, Y_BITMAP_ACCEPTS_VIEWS, depth.space);
            YBitmap directBitmap(frame, Y_BITMAP_ACCEPTS_VIEWS, depth.space);
            VIDETextView* typedView = NewView(frame, "");
            Draw(&typedBitmap, typedView, [&](VIDETextView* view) {
                view->UseOffscreen(depth.space);
                view->Activate();
            });
            typedBitmap.Lock();
            for (char key : c.keys)
                typedView->KeyDown(&key, 1);
            bool visible = typedView->IsCaretVisible();
            typedView->Sync();
            typedBitmap.Unlock();
            EXPECT_EQ(std::string(typedView->Text()), c.text);
            Draw(&directBitmap, NewView(frame, c.text), [&](VIDETextView* view) {
                view->Select(c.caret, c.caret);
                view->Activate();
                if (view->IsCaretVisible() != visible)
                    view->InvertCaret();
            });
            EXPECT_TRUE(SameBits(typedBitmap, directBitmap));
        }
    }
}

// Keys typed with the caret at the end of `text`, and the text and caret
// they leave, in a drawn view.
struct KeyCase {
    const char* name;
    std::string keys;
    std::string text;
    int32 caret;
};

template <size_t N>
void TypeFromTheEnd(const std::string& text, const KeyCase (&cases)[N])
{
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        YRect frame(0, 0, 259, 139);
        YBitmap bitmap(frame, Y_BITMAP_ACCEPTS_VIEWS, Y_RGB32);
        VIDETextView* view = NewView(frame, text.c_str());
        Draw(&bitmap, view, [&](VIDETextView* v) {
            v->Select(v->TextLength(), v->TextLength());
            v->Activate();
        });
        bitmap.Lock();
        for (char key : c.keys)
            view->KeyDown(&key, 1);
        int32 start = -1, end = -1;
        view->GetSelection(&start, &end);
        bitmap.Unlock();
        EXPECT_EQ(std::string(view->Text()), c.text);
        EXPECT_EQ(start, c.caret);
        EXPECT_EQ(end, c.caret);
    }
}

// The caret steps over a character of two, three or four bytes whole, and
// Backspace and Delete take it whole: no part of a letter, a CJK character
// or an emoji is left in the text.
TEST(EngineKeys, CaretAndDeletionTakeWholeCharacters)
{
    const char left = char(Y_LEFT_ARROW), right = char(Y_RIGHT_ARROW), back = char(Y_BACKSPACE),
               del = char(Y_DELETE);
    const std::string text = "a\xC3\xA9\xE6\xBC\xA2\xF0\x9F\x98\x80z";   // a, e acute, a CJK, an emoji, z
    const KeyCase cases[] = {
        {"left over the emoji", std::string(1, left) + left, text, 6},
        {"left to the start", std::string(5, left), text, 0},
        {"backspace the emoji", std::string(1, left) + back, "a\xC3\xA9\xE6\xBC\xA2z", 6},
        {"backspace all", std::string(5, back), "", 0},
        {"delete the emoji", std::string(2, left) + del, "a\xC3\xA9\xE6\xBC\xA2z", 6},
        {"delete the CJK", std::string(3, left) + del, "a\xC3\xA9\xF0\x9F\x98\x80z", 3},
        {"right again", std::string(5, left) + right + right + right, text, 6},
    };
    TypeFromTheEnd(text, cases);
}

// In a text of another encoding (a Latin-1 file) a byte that starts no
// whole UTF-8 character is a character of its own: the caret steps over it
// alone and Backspace and Delete take only it. Such a byte counted as the
// lead of three, so Backspace after a Latin-1 letter took the two bytes
// before it too and Delete the two after it.
TEST(EngineKeys, AByteOfAnotherEncodingIsOneCharacter)
{
    const char left = char(Y_LEFT_ARROW), right = char(Y_RIGHT_ARROW), back = char(Y_BACKSPACE),
               del = char(Y_DELETE);
    const std::string text = "x\xE9yz\xC3\xA9\xE9";   // x, a Latin-1 e acute, y, z, a UTF-8 one, a Latin-1 one
    const KeyCase cases[] = {
        {"backspace the last byte", std::string(1, back), "x\xE9yz\xC3\xA9", 6},
        {"left over the last byte", std::string(1, left), text, 6},
        {"left over the UTF-8 letter", std::string(2, left), text, 4},
        {"left onto the first byte", std::string(5, left), text, 1},
        {"backspace the first byte", std::string(4, left) + back, "xyz\xC3\xA9\xE9", 1},
        {"delete the first byte", std::string(6, left) + right + del, "xyz\xC3\xA9\xE9", 1},
        {"right over each", std::string(6, left) + std::string(6, right), text, 7},
    };
    TypeFromTheEnd(text, cases);
}

// Such a byte is measured as one character, as it is drawn: a Latin-1 letter
// before a quote and a semicolon was measured with them as one character,
// so the two were drawn under the letters after them.
TEST(EngineLayout, AByteOfAnotherEncodingIsMeasuredAlone)
{
    const STFont font = STFont::Fixed(12.0f);
    STWidthCache* cache = STWidthCache::Shared();
    const float letter = cache->StringWidth("\xE9", 1, font);
    const float rest = cache->StringWidth("\";", 2, font);
    EXPECT_GT(rest, 0);
    EXPECT_FLOAT_EQ(cache->StringWidth("\xE9\";", 3, font), letter + rest);
    // A two-byte character cut by the end of the range is a byte and a byte.
    EXPECT_FLOAT_EQ(cache->StringWidth("\xC3" "a", 2, font), letter + cache->StringWidth("a", 1, font));
}

} // namespace

namespace {

// Dropped "style" run arrays: only this team's, with counts and offsets in
// range; fonts are rebuilt from family, style and size.
TEST(EngineDrop, RunArraysFromOutsideAreCheckedAndRebuilt)
{
    STRunArray* runs = STRunArray::Allocate(2);
    runs->runs[0].offset = 0;
    runs->runs[0].font = STFont::Fixed(12);
    runs->runs[1].offset = 3;
    runs->runs[1].font = STFont::Fixed(20);
    runs->runs[1].font.ascent = 1e9f;   // metrics do not come from outside
    size_t size = STRunArray::SizeFor(2);
    STRunArray* copy = STRunArray::CopyChecked(runs, ssize_t(size), 6, false);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->runs[1].offset, 3);
    EXPECT_EQ(copy->runs[1].font.ascent, STFont::Fixed(20).ascent);
    std::free(copy);
    // Another team's, a short or long buffer, a count out of range,
    // offsets out of order or past the text: the null style.
    EXPECT_EQ(STRunArray::CopyChecked(runs, ssize_t(size), 6, true), nullptr);
    EXPECT_EQ(STRunArray::CopyChecked(runs, ssize_t(size) - 1, 6, false), nullptr);
    EXPECT_EQ(STRunArray::CopyChecked(runs, ssize_t(size) + 60, 6, false), nullptr);
    EXPECT_EQ(STRunArray::CopyChecked(runs, ssize_t(size), 3, false), nullptr);
    runs->count = 1000000;
    EXPECT_EQ(STRunArray::CopyChecked(runs, ssize_t(size), 6, false), nullptr);
    runs->count = 2;
    runs->runs[1].offset = 0;
    EXPECT_EQ(STRunArray::CopyChecked(runs, ssize_t(size), 6, false), nullptr);
    std::free(runs);
}

} // namespace
