/*
 * Exercises the text engine's three linked tables: the text in gapped chunks, the line offsets and
 * heights, and the style runs with their reference-counted records. The first tests pin single
 * behaviours with small texts whose offsets can be followed by hand. The later ones make the same
 * edits in the engine and in a plain model (a string with one colour per byte, or a vector), then
 * compare the two and check the rules the tables must keep. Edits act on the current selection, so
 * a test selects a place before it inserts or deletes there.
 */
#include "STEngine.h"

#include <testing/TestRoot.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// The colour is always opaque and the font stays the default, so two styles made here differ only
// in colour and tag.
STStyle Colored(uint8 r, uint8 g, uint8 b, int32 tag = 0)
{
    STStyle style;
    style.color = {r, g, b, 255};
    style.tag = tag;
    return style;
}

// Inserts at the current selection without style information, the way typed text arrives.
void InsertText(STEngine& engine, const std::string& text)
{
    engine.Insert(text.data(), int32(text.size()));
}

TEST(STEngine, EmptyEngine)
{
    STEngine engine;
    // Even an empty text has one line, and the line table adds a closing entry behind the last
    // one, hence 2.
    EXPECT_EQ(engine.LineBuffer().CountItems(), 2);
    EXPECT_EQ(engine.CountLines(), 1);
    EXPECT_EQ(engine.CurrentLine(), 0);
    EXPECT_STREQ(engine.Text(), "");
    // Reading at the end or before the start gives 0 instead of failing.
    EXPECT_EQ(engine.ByteAt(0), 0);
    EXPECT_EQ(engine.ByteAt(-1), 0);
}

TEST(STEngine, LinesAndCurrentLine)
{
    STEngine engine;
    engine.SetText("abc", 3);
    EXPECT_EQ(engine.CountLines(), 1);
    engine.SetText("abc\n", 4);
    // A final line feed opens one more, empty line, and an offset at the end of the text belongs
    // to it.
    EXPECT_EQ(engine.CountLines(), 2);
    engine.Select(4, 4);
    EXPECT_EQ(engine.CurrentLine(), 1);
    engine.SetText("a\nbb\nccc", 8);
    EXPECT_EQ(engine.CountLines(), 3);
    EXPECT_EQ(engine.LineAt(0), 0);
    EXPECT_EQ(engine.LineAt(2), 1);
    EXPECT_EQ(engine.LineAt(5), 2);
    // Offsets outside the text are clamped to the last or first line.
    EXPECT_EQ(engine.LineAt(100), 2);
    EXPECT_EQ(engine.LineAt(-4), 0);
    engine.GoToLine(2);
    int32 s, e;
    engine.GetSelection(&s, &e);
    EXPECT_EQ(s, 5);
    // A line number past the end goes to the start of the last line, at 5 here.
    engine.GoToLine(99);
    engine.GetSelection(&s, &e);
    EXPECT_EQ(s, 5);
    float lineHeight = engine.TextHeight(0, 0);
    EXPECT_GT(lineHeight, 0);
    // Both line numbers are inclusive, so 0 to 2 covers three lines and 0 to 0 covers one.
    EXPECT_FLOAT_EQ(engine.TextHeight(0, 2), 3 * lineHeight);
    // One and a half line heights down lies in the second line, index 1. Heights above or below
    // the text are clamped like offsets.
    EXPECT_EQ(engine.LineAtHeight(lineHeight * 1.5f), 1);
    EXPECT_EQ(engine.LineAtHeight(-5), 0);
    EXPECT_EQ(engine.LineAtHeight(1e6f), 2);
}

TEST(STEngine, TextHeightCountsEmptyLastLine)
{
    STEngine engine;
    engine.SetText("a\n", 2);
    float one = engine.TextHeight(0, 0);
    engine.SetText("a\nb", 3);
    float line = engine.TextHeight(0, 0);
    engine.SetText("a\n", 2);
    EXPECT_FLOAT_EQ(one, 2 * line);
}

TEST(STEngine, GapHoldsTerminatorWhenFilledExactly)
{
    STEngine engine;
    // An insertion of exactly the spare size is the edge case: if it used up the whole gap, there
    // would be no byte left for the terminating zero of Text().
    std::string text(STTextBuffer::kExtraCount, 'x');
    engine.InsertAt(text.data(), int32(text.size()), 0, nullptr);
    EXPECT_GE(engine.TextBuffer().GapCountAt(0), 1);
    EXPECT_EQ(std::strlen(engine.Text()), text.size());
}

TEST(STEngine, GapShrinksOnlyAfterLargeRemovals)
{
    STEngine engine;
    std::string text(10000, 'y');
    engine.InsertAt(text.data(), int32(text.size()), 0, nullptr);
    // Fill the gap down to 8 bytes.
    std::string more(size_t(engine.TextBuffer().GapCountAt(0) - 8), 'z');
    // This fits in the existing gap, so the buffer doesn't grow and exactly 8 bytes stay free.
    engine.InsertAt(more.data(), int32(more.size()), 10000, nullptr);
    ASSERT_EQ(engine.TextBuffer().GapCountAt(0), 8);
    engine.RemoveRange(0, 100);
    // Removed bytes simply join the gap, 8 + 100, and nothing is reallocated.
    EXPECT_EQ(engine.TextBuffer().GapCountAt(0), 108);
    engine.RemoveRange(0, 2100);
    // The gap would now be 108 + 2100 = 2208 bytes. That is large enough to be cut, and it goes
    // down to 1024, not to nothing.
    EXPECT_EQ(engine.TextBuffer().GapCountAt(0), 1024);
}

TEST(STEngine, StraddlingStringEqualsText)
{
    STEngine engine;
    engine.SetText("hello world", 11);
    engine.InsertAt("XX", 2, 5, nullptr);   // gap now sits after "helloXX"
    std::string whole = engine.Text();
    engine.InsertAt("Y", 1, 3, nullptr);   // and now at 4
    whole = engine.Text();
    // The text goes from "helloXX world" through "helYloXX world" to "helYloZXX world", and the
    // last insertion leaves its edge at 7.
    engine.InsertAt("Z", 1, 6, nullptr);
    std::string expected = "helYloZXX world";
    // The ten bytes from 2 lie on both sides of that edge. They are read before the next Text()
    // call, so that GetString meets the text just as the insertion left it.
    EXPECT_EQ(std::string(engine.GetString(2, 10), 10), expected.substr(2, 10));
    EXPECT_EQ(std::string(engine.Text()), expected);
}

TEST(STEngine, CharSizeAt)
{
    STEngine engine;
    const char text[] = "a\xC3\xA9\xE2\x82\xAC";
    // The characters take one, two and three bytes, at offsets 0, 1 and 3. An offset inside a
    // character gives the size of the whole character, not of what is left of it.
    engine.SetText(text, 6);
    EXPECT_EQ(engine.CharSizeAt(0), 1);
    EXPECT_EQ(engine.CharSizeAt(1), 2);
    EXPECT_EQ(engine.CharSizeAt(2), 2);
    EXPECT_EQ(engine.CharSizeAt(3), 3);
    EXPECT_EQ(engine.CharSizeAt(4), 3);
    EXPECT_EQ(engine.CharSizeAt(5), 3);

    // A four-byte character, from its lead and from each of its other bytes.
    const char emoji[] = "a\xF0\x9F\x98\x80\xE2\x82\xACz";
    engine.SetText(emoji, 9);
    for (int32 offset : {1, 2, 3, 4}) {
        SCOPED_TRACE(offset);
        EXPECT_EQ(engine.CharSizeAt(offset), 4);
    }
    // Offset 7 is the last byte of the three-byte character at 5. Looking back from it must stop
    // at that lead and not reach the four-byte one before.
    EXPECT_EQ(engine.CharSizeAt(7), 3);
    EXPECT_EQ(engine.CharSizeAt(8), 1);

    // Bytes that start no whole character are one byte each: a Latin-1
    // letter, a lead without its continuation bytes, a lone continuation.
    const struct {
        const char* text;
        int32 offset;
        int32 size;
    } strays[] = {
        {"caf\xE9", 3, 1},
        {"\xE9t\xE9\";", 0, 1},
        {"\xE9t\xE9\";", 2, 1},
        {"\xC3" "a", 0, 1},
        {"\xE2\x82z", 0, 1},
        {"\xE2\x82z", 1, 1},
        {"\xA9" "a", 0, 1},
        {"a\xF0\x9F\x98", 1, 1},
        {"a\xF0\x9F\x98", 3, 1},
        {"\xC3\xA9\xA9", 2, 1},
    };
    // In "\xE2\x82z" the lead asks for three bytes but a z comes third, so the lead and the byte
    // after it count as one each. In "\xC3\xA9\xA9" the first two form a character, which leaves
    // the last byte on its own.
    for (const auto& stray : strays) {
        SCOPED_TRACE(std::string(stray.text) + " at " + std::to_string(stray.offset));
        engine.SetText(stray.text, int32(std::strlen(stray.text)));
        EXPECT_EQ(engine.CharSizeAt(stray.offset), stray.size);
    }
}

TEST(STEngine, FindWord)
{
    STEngine engine;
    engine.SetText("foo bar(baz)", 12);
    int32 s, e;
    engine.FindWord(5, &s, &e);
    EXPECT_EQ(s, 4);
    EXPECT_EQ(e, 7);
    // Offset 3 is the space right behind "foo". A place at the end of a word belongs to that word,
    // so the result is 0 to 3.
    engine.FindWord(3, &s, &e);
    EXPECT_EQ(s, 0);
    EXPECT_EQ(e, 3);
}

TEST(STEngine, TypingContinuesStyleOfTextBefore)
{
    STEngine engine;
    InsertText(engine, "plain ");
    STStyle red = Colored(255, 0, 0);
    engine.SetStyleRange(0, 6, engine.TextLength(), ST_FONT_COLOR, &red);
    engine.Select(6, 6);
    InsertText(engine, "more");
    EXPECT_EQ(engine.StyleAt(8).color, red.color);
    // The new text has the same style as the run before it, so it extends that run instead of
    // starting another.
    EXPECT_EQ(engine.StyleBuffer().runs.CountItems(), 1);

    // After a deletion the next text takes the style of the text before it.
    STEngine two;
    InsertText(two, "aaabbb");
    STStyle blue = Colored(0, 0, 255);
    two.SetStyleRange(3, 6, two.TextLength(), ST_FONT_COLOR, &blue);
    // The deletion leaves "aaab" with the insertion point at 3. The x must take the default colour
    // of the a before it, not the blue of the deleted text or of the b behind it.
    two.Select(3, 5);
    two.Delete();
    InsertText(two, "x");
    EXPECT_EQ(two.StyleAt(3).color, STStyle().color);
}

TEST(STEngine, SameStyleOnNeighboursGivesOneRun)
{
    STEngine engine;
    InsertText(engine, "abcdefgh");
    STStyle red = Colored(255, 0, 0);
    engine.SetStyleRange(2, 4, engine.TextLength(), ST_FONT_ALL, &red);
    engine.SetStyleRange(4, 6, engine.TextLength(), ST_FONT_ALL, &red);
    // The two red ranges touch at 4 and become one run from 2 to 6, between two default runs that
    // start at 0 and 6.
    ASSERT_EQ(engine.StyleBuffer().runs.CountItems(), 3);
    EXPECT_EQ(engine.StyleBuffer().runs[1].offset, 2);
    EXPECT_EQ(engine.StyleBuffer().runs[2].offset, 6);
}

TEST(STEngine, EmptyRangeStylesOnlyNextTyping)
{
    STEngine engine;
    InsertText(engine, "abc");
    STStyle red = Colored(255, 0, 0);
    engine.SetStyleRange(1, 1, engine.TextLength(), ST_FONT_COLOR, &red);
    // An empty range has no byte to colour, so no run may appear.
    EXPECT_EQ(engine.StyleBuffer().runs.CountItems(), 1);
    engine.Select(1, 1);
    // The style is set again after the insertion point has moved to 1, and the text typed there
    // takes it up. In "aZbc" only the Z turns red; both neighbours keep their colour.
    engine.SetStyleRange(1, 1, engine.TextLength(), ST_FONT_COLOR, &red);
    InsertText(engine, "Z");
    EXPECT_EQ(engine.StyleAt(1).color, red.color);
    EXPECT_EQ(engine.StyleAt(0).color, STStyle().color);
    EXPECT_EQ(engine.StyleAt(2).color, STStyle().color);
}

TEST(STEngine, RunArrayRoundTripLeavesRunsUnchanged)
{
    STEngine engine;
    InsertText(engine, "0123456789");
    STStyle red = Colored(255, 0, 0, 4), green = Colored(0, 255, 0, 7);
    engine.SetStyleRange(2, 5, engine.TextLength(), ST_FONT_ALL, &red);
    engine.SetStyleRange(7, 9, engine.TextLength(), ST_FONT_ALL, &green);
    // A copy, so that it still shows the old runs after the engine has changed its own.
    std::vector<STRun> before = engine.StyleBuffer().runs.Items();
    int32 size = 0;
    STRunArray* array = engine.RunArray(1, 8, &size);
    // The array is a 4-byte count followed by 60 bytes a run. Four runs cross the range from 1 to
    // 8 (default, red, default, green), which makes 244 bytes.
    EXPECT_EQ(size, 4 + 60 * array->count);
    // Offsets in the array count from the start of the range, so the first is 0 although the range
    // starts at 1 in the text.
    EXPECT_EQ(array->runs[0].offset, 0);
    engine.SetRunArray(1, 8, array, false);
    // The array is the caller's to free, also after it was handed to SetRunArray.
    std::free(array);
    ASSERT_EQ(engine.StyleBuffer().runs.CountItems(), int32(before.size()));
    for (size_t i = 0; i < before.size(); ++i) {
        EXPECT_EQ(engine.StyleBuffer().runs[int32(i)].offset, before[i].offset);
        // Equal indexes show that the styles were matched to their existing records and not stored
        // a second time.
        EXPECT_EQ(engine.StyleBuffer().runs[int32(i)].styleIndex, before[i].styleIndex);
    }
}

TEST(STEngine, InsertKeepsSelectionAroundSameBytes)
{
    STEngine engine;
    InsertText(engine, "hello world");
    engine.Select(6, 11);
    // Insert doesn't replace the selection. The new bytes go in front of it and the selection
    // moves along with "world", from 6..11 to 8..13.
    InsertText(engine, ">>");
    int32 s, e;
    engine.GetSelection(&s, &e);
    EXPECT_EQ(std::string(engine.Text()), "hello >>world");
    EXPECT_EQ(std::string(engine.GetString(s, e - s), size_t(e - s)), "world");
}

TEST(STEngine, RunArrayCarriesStylesIntoInsertion)
{
    STEngine source;
    InsertText(source, "abcd");
    STStyle red = Colored(255, 0, 0, 2);
    source.SetStyleRange(2, 4, 4, ST_FONT_ALL, &red);
    STRunArray* array = source.RunArray(0, 4);
    STEngine target;
    InsertText(target, "XY");
    target.Select(1, 1);
    // The result is "XabcdY". The run offset 2 in the array lands on the c at 3, while the Y at 5
    // keeps its own style.
    target.Insert("abcd", 4, array);
    // Freed before the styles are read back, so the target may not depend on the array after the
    // insertion.
    std::free(array);
    EXPECT_EQ(target.StyleAt(3).color, red.color);
    EXPECT_EQ(target.StyleAt(4).tag, 2);
    EXPECT_EQ(target.StyleAt(2).color, STStyle().color);
    EXPECT_EQ(target.StyleAt(5).color, STStyle().color);
}

// Randomized model test: the engine against a plain string and a per-byte
// style array, with the line table and run invariants checked every step.
class EngineModel {
public:
    // Must have the same length as the colour list; an edit of one without the other shifts the
    // colours of all the bytes behind it.
    std::string text;
    std::vector<int> colors;   // one per byte: the red component of its style

    // A failed assertion here leaves only this method, so callers have to look at HasFatalFailure
    // before they go on.
    void CheckAgainst(STEngine& engine, bool joinText)
    {
        // Comes first because the comparisons below read as many bytes from the engine as the
        // model has.
        ASSERT_EQ(engine.TextLength(), int32(text.size()));
        // GetString reads across the chunks without joining them; Text()
        // joins them into one block.
        if (joinText) {
            ASSERT_EQ(std::string(engine.Text(), text.size()), text);
        } else {
            ASSERT_EQ(std::string(engine.GetString(0, int32(text.size())), text.size()), text);
        }
        // Runs: sorted, first at 0, no two neighbours with one record, no
        // empty runs, and every byte's style as the model says.
        const STStyleBuffer& styles = engine.StyleBuffer();
        int32 count = styles.runs.CountItems();
        if (!text.empty()) {
            ASSERT_GT(count, 0);
            ASSERT_EQ(styles.runs[0].offset, 0);
        }
        for (int32 i = 1; i < count; ++i) {
            ASSERT_LT(styles.runs[i - 1].offset, styles.runs[i].offset) << "run " << i;
            // Neighbours with one record would mean that an edit forgot to merge them. The styles
            // would still read correctly, so only this check notices.
            ASSERT_NE(styles.runs[i - 1].styleIndex, styles.runs[i].styleIndex) << "run " << i;
        }
        if (count > 0) {
            // With an empty text the limit is 1, which lets a single run at 0 remain to hold the
            // style.
            ASSERT_LT(styles.runs[count - 1].offset, std::max<int32>(int32(text.size()), 1));
        }
        for (size_t i = 0; i < text.size(); ++i)
            ASSERT_EQ(engine.StyleAt(int32(i)).color.red, colors[i]) << "byte " << i;
        // Reference counts match the runs.
        std::vector<int32> refs(size_t(styles.records.CountItems()), 0);
        for (int32 i = 0; i < count; ++i)
            ++refs[size_t(styles.runs[i].styleIndex)];
        // Records that no run uses are checked too and must have a count of 0. A higher count
        // would be a leak, a lower one could let a style go while runs still point to it.
        for (size_t r = 0; r < refs.size(); ++r)
            ASSERT_EQ(styles.records[int32(r)].refCount, refs[r]) << "record " << r;
        // Lines: one per line feed plus one, offsets right after each line
        // feed, origins increasing, sentinel at the length.
        const STLineBuffer& lines = engine.LineBuffer();
        std::vector<int32> starts{0};
        for (size_t i = 0; i < text.size(); ++i) {
            // A line feed at the very end adds no entry. For "a\nb\n" the starts are 0 and 2, the
            // table has 3 entries with the closing one, and CountLines gives 3 because it adds the
            // empty last line.
            if (text[i] == '\n' && i + 1 < text.size())
                starts.push_back(int32(i + 1));
        }
        ASSERT_EQ(lines.CountItems(), int32(starts.size()) + 1);
        for (size_t i = 0; i < starts.size(); ++i) {
            ASSERT_EQ(lines.OffsetAt(int32(i)), starts[i]) << "line " << i;
            // An empty text has no line height to rely on, so its origins aren't compared.
            if (!text.empty()) {
                ASSERT_LT(lines.OriginAt(int32(i)), lines.OriginAt(int32(i) + 1)) << "line " << i;
            }
        }
        ASSERT_EQ(lines.OffsetAt(lines.CountItems() - 1), int32(text.size()));
        int32 expectedLines = int32(starts.size()) + (!text.empty() && text.back() == '\n' ? 1 : 0);
        ASSERT_EQ(engine.CountLines(), expectedLines);
    }
};

TEST(STEngineModel, RandomEditsKeepInvariants)
{
    // A fixed seed makes a failing step come back at the same number on the next run.
    std::mt19937 rng(424242);
    STEngine engine;
    EngineModel model;
    const char alphabet[] = "ab \ncd\n";
    int currentColor = 0;   // the model's idea of the style of the next insertion
    for (int step = 0; step < 4000; ++step) {
        SCOPED_TRACE("step " + std::to_string(step));
        // Half of the steps insert, three in ten delete and two in ten restyle. On an empty text
        // only the insertions do anything.
        int action = int(rng() % 10);
        int32 length = int32(model.text.size());
        if (action < 5) {
            int32 at = length > 0 ? int32(rng() % uint32(length + 1)) : 0;
            int32 n = 1 + int32(rng() % 6);
            if (rng() % 60 == 0)
                n = 10000 + int32(rng() % 20000);   // grows the text past one chunk
            std::string piece;
            for (int32 k = 0; k < n; ++k)
                piece += alphabet[rng() % 7];
            engine.Select(at, at);
            // Inserted text takes the style of the byte before it.
            currentColor = at > 0 ? model.colors[size_t(at - 1)] : (length > 0 ? model.colors[0] : currentColor);
            // With no byte to copy from, the engine itself is asked which style it kept, and this
            // has to happen before the insertion.
            if (length == 0)
                currentColor = engine.StyleAt(0).color.red;
            engine.Insert(piece.data(), n);
            model.text.insert(size_t(at), piece);
            model.colors.insert(model.colors.begin() + at, size_t(n), currentColor);
        } else if (action < 8 && length > 0) {
            int32 a = int32(rng() % uint32(length));
            // The end is always at least one byte past the start, so neither the deletion here nor
            // the restyling below gets an empty range.
            int32 b = std::min(length, a + 1 + int32(rng() % 40));
            if (rng() % 100 == 0)
                b = std::min(length, a + 20000);
            engine.Select(a, b);
            engine.Delete();
            model.text.erase(size_t(a), size_t(b - a));
            model.colors.erase(model.colors.begin() + a, model.colors.begin() + b);
        } else if (length > 0) {
            int32 a = int32(rng() % uint32(length));
            int32 b = std::min(length, a + 1 + int32(rng() % 50));
            // Only four values, so that neighbouring ranges often end up with the same style and
            // have to be merged.
            int red = int(rng() % 4) * 60;
            STStyle style = Colored(uint8(red), 0, 0);
            engine.SetRunArray(a, b, nullptr, false);
            STRunArray* array = STRunArray::Allocate(1);
            // A single run at offset 0 styles the whole range from a to b.
            array->runs[0].offset = 0;
            array->runs[0].font = style.font;
            array->runs[0].color = style.color;
            array->runs[0].tag = 0;
            engine.SetRunArray(a, b, array, true);
            std::free(array);
            for (int32 i = a; i < b; ++i)
                model.colors[size_t(i)] = red;
        }
        // Comparing everything is slow, so it is done every tenth step and at the end. A failure
        // may therefore come from one of the steps since the last check.
        if (step % 10 == 0 || step == 3999) {
            if (step == 3990) {
                // Makes sure the run really covered a text spread over several chunks; otherwise
                // the chunk handling would go untested without anyone noticing.
                EXPECT_GT(engine.TextBuffer().CountChunks(), 1);
            }
            // Text() joins the chunks, so it is used only every 500 steps. Using it at each check
            // would keep undoing the splits this test is after.
            model.CheckAgainst(engine, step % 500 == 0);
        }
        if (HasFatalFailure())
            return;
    }
}

// The blocked array against a plain vector: inserts, removals and shifts
// over enough entries to split blocks and join them again.
TEST(STEngineBlockedArray, RandomEditsMatchAPlainVector)
{
    std::mt19937 rng(1357);
    STBlockedArray<STRun> runs;
    std::vector<STRun> reference;
    // Reads the array in three ways: as a whole, by index and by offset. A wrong block boundary
    // can spoil one of them and leave the others intact.
    auto check = [&](int step) {
        ASSERT_EQ(runs.CountItems(), int32(reference.size())) << "step " << step;
        std::vector<STRun> all = runs.Items();
        for (size_t i = 0; i < reference.size(); ++i) {
            ASSERT_EQ(all[i].offset, reference[i].offset) << "step " << step << " entry " << i;
            ASSERT_EQ(all[i].styleIndex, reference[i].styleIndex) << "step " << step << " entry " << i;
            ASSERT_EQ(runs[int32(i)].offset, reference[i].offset) << "step " << step << " entry " << i;
        }
        for (int probe = 0; probe < 20 && !reference.empty(); ++probe) {
            // The probes run from -5 to 14 past the last offset, so they also fall before the
            // first entry and behind the last.
            int32 offset = int32(rng() % uint32(reference.back().offset + 20)) - 5;
            auto it = std::upper_bound(reference.begin(), reference.end(), offset,
                [](int32 value, const STRun& run) { return value < run.offset; });
            // The wanted entry is the last one that starts at or before the offset. With 0, 3 and
            // 6, a probe at 4 gives index 1; a probe at -5 would give -1 and is clamped to 0.
            int32 expected = std::max(int32(it - reference.begin()) - 1, 0);
            ASSERT_EQ(runs.IndexOfOffset(offset), expected) << "step " << step << " offset " << offset;
        }
    };
    // Offsets 0, 3, 6, ... so that a shift by less than 3 keeps them sorted.
    for (int32 i = 0; i < 3000; ++i) {
        runs.InsertItem(i, STRun{3 * i, i % 7});
        reference.push_back(STRun{3 * i, i % 7});
    }
    check(-1);
    for (int step = 0; step < 3000 && !HasFatalFailure(); ++step) {
        int action = int(rng() % 4);
        int32 count = int32(reference.size());
        // Below 1500 entries each step inserts, which keeps the array large enough to need several
        // blocks.
        if (action == 0 || count < 1500) {
            // One entry, or (when few are left) a batch big enough to split a block.
            int32 at = int32(rng() % uint32(count + 1));
            int32 n = count < 1500 ? 1 + int32(rng() % 1200) : 1;
            // Starting from -1 at the front makes the first new offset 0.
            int32 before = at > 0 ? reference[size_t(at - 1)].offset : -1;
            // Room between the neighbours: the entries from at on move by 2n.
            runs.ShiftOffsets(at, 2 * n);
            for (size_t k = size_t(at); k < reference.size(); ++k)
                reference[k].offset += 2 * n;
            for (int32 k = 0; k < n; ++k) {
                STRun run{before + 1 + 2 * k, int32(rng() % 9)};
                runs.InsertItem(at + k, run);
                reference.insert(reference.begin() + at + k, run);
            }
        } else if (action == 1) {
            int32 at = int32(rng() % uint32(count));
            int32 n = 1 + int32(rng() % (rng() % 10 == 0 ? 1500 : 5));
            // Cuts the count at the end of the array, since removing past it isn't part of this
            // test.
            n = std::min(n, count - at);
            runs.RemoveItems(at, n);
            reference.erase(reference.begin() + at, reference.begin() + at + n);
        } else if (action == 2) {
            int32 at = int32(rng() % uint32(count));
            // Never negative, so the entries from here on can't slide below the one in front and
            // the order holds.
            int32 delta = int32(rng() % 7);
            runs.ShiftOffsets(at, delta);
            for (size_t k = size_t(at); k < reference.size(); ++k)
                reference[k].offset += delta;
        } else {
            int32 at = int32(rng() % uint32(count));
            // Keeps the offset and changes only the style index, because a new offset could break
            // the order that the search by offset relies on.
            STRun run{reference[size_t(at)].offset, int32(rng() % 9)};
            runs.SetItem(at, run);
            reference[size_t(at)] = run;
        }
        if (step % 7 == 0)
            check(step);
    }
    check(3000);
    EXPECT_GT(runs.CountItems(), 1500);
    runs.RemoveItems(0, runs.CountItems());
    EXPECT_EQ(runs.CountItems(), 0);
    // An empty array also answers 0, so a caller must check CountItems before it uses the index.
    EXPECT_EQ(runs.IndexOfOffset(10), 0);
    // Removing everything has to leave the array ready for new entries.
    runs.InsertItem(0, STRun{0, 1});
    EXPECT_EQ(runs[0].styleIndex, 1);
}

// A file of many runs (more than a block holds) edited at its start, middle
// and end, inside runs, at their edges and across them: every byte keeps the
// style it had, and the runs stay sorted, merged and counted.
TEST(STEngineModel, EditsOverManyRunsMatchAPerByteReference)
{
    EngineModel model;
    STEngine engine;
    // Five words make 19 bytes, so the text has 15200 bytes, a line feed closing each group of
    // five.
    for (int i = 0; i < 4000; ++i)
        model.text += (i % 5 == 4) ? "ab\n" : "abc ";
    engine.SetText(model.text.data(), int32(model.text.size()));
    // The default colour goes in first because the three-byte steps below leave the last two bytes
    // unstyled.
    model.colors.assign(model.text.size(), STStyle().color.red);
    // Token-sized runs: every third byte in one of three colours.
    for (int32 i = 0; i + 3 <= int32(model.text.size()); i += 3) {
        // The reds go 60, 120, 180 and round again, so no two neighbours are equal and none of the
        // runs merge.
        int red = 60 * ((i / 3) % 3 + 1);
        STStyle style = Colored(uint8(red), 0, 0);
        engine.SetStyleRange(i, i + 3, engine.TextLength(), ST_FONT_ALL, &style);
        for (int32 k = i; k < i + 3; ++k)
            model.colors[size_t(k)] = red;
    }
    model.CheckAgainst(engine, false);
    // Proves that the styling really built a long run table, without which the edits below would
    // test little.
    ASSERT_GT(engine.StyleBuffer().runs.CountItems(), 3000);

    const int32 length = int32(model.text.size());
    const int32 middle = length / 2 / 3 * 3;   // a run's first byte
    // The edits build on one another: each row works on the text that the rows before it have
    // left, so their order is part of the test.
    const struct {
        const char* name;
        // A negative start counts from the end of the text.
        int32 start;
        // A negative count removes everything from the start position to the end.
        int32 removed;        // bytes removed from start first
        const char* inserted;  // then inserted there
    } kEdits[] = {
        {"insert at the start", 0, 0, "xy"},
        {"insert in the middle of a run", middle + 1, 0, "q"},
        {"insert at a run's start", middle, 0, "zz"},
        {"insert at the end", -1, 0, "tail\n"},
        {"remove at the start", 0, 2, ""},
        {"remove inside a run", middle + 1, 1, ""},
        {"remove one whole run", middle, 3, ""},
        {"remove across two runs", middle + 2, 2, ""},
        {"remove across many runs (blocks)", 300, 5000, ""},
        {"remove at the end", -4, 4, ""},
        {"replace across runs", middle - 5, 11, "new text"},
        {"remove everything but a byte", 1, -1, ""},
    };
    for (const auto& edit : kEdits) {
        SCOPED_TRACE(edit.name);
        int32 size = int32(model.text.size());
        // For a pure insertion -1 means the very end, so one is added: size - 1 + 1. For a
        // removal, -4 stays size - 4 and takes the last four bytes.
        int32 start = edit.start < 0 ? size + edit.start + (edit.removed > 0 ? 0 : 1) : edit.start;
        start = std::clamp(start, 0, size);
        // In the last row this gives size - 1, which leaves the single byte at 0.
        int32 removed = edit.removed < 0 ? size - start : std::min(edit.removed, size - start);
        if (removed > 0) {
            engine.Select(start, start + removed);
            engine.Delete();
            model.text.erase(size_t(start), size_t(removed));
            model.colors.erase(model.colors.begin() + start, model.colors.begin() + start + removed);
        }
        // Measured again for each row, and an empty string skips the insertion. In the replacement
        // row this runs after the removal, so the new text takes its style from the byte that now
        // stands before it.
        int32 n = int32(strlen(edit.inserted));
        if (n > 0) {
            // Typed text takes the style of the byte before it (the first
            // byte's at the start).
            int color = start > 0 ? model.colors[size_t(start - 1)]
                                  : (model.colors.empty() ? engine.StyleAt(0).color.red : model.colors[0]);
            // The colour was looked up before this point on purpose: after the insertion the same
            // index in the model could name a different byte.
            engine.Select(start, start);
            engine.Insert(edit.inserted, n);
            model.text.insert(size_t(start), edit.inserted);
            model.colors.insert(model.colors.begin() + start, size_t(n), color);
        }
        // Checked after each row and without joining the chunks, so a failure names the edit that
        // caused it and the next row meets the tables as this one left them.
        model.CheckAgainst(engine, false);
        if (HasFatalFailure())
            return;
    }
}

} // namespace
