// YTextView: random edits against a plain model (bytes, a style per byte,
// line starts), incremental layout against a full one, the run-array
// format and the corrupt arrays it refuses, and editing through keys, the
// mouse, the clipboard and undo in a window.

#include "TextView.h"

#include "Bitmap.h"
#include "testing/PngGolden.h"
#include "ScrollBar.h"
#include "ScrollView.h"

#include "AppDefs.h"
#include "ControlTestSupport.h"
#include "YClipboard.h"
#include "YMessage.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// The frame starts at 0,0, so in a window the view's own points are also the window's points while
// it is unscrolled. The drag in KeysMouseAndEditCommands counts on this and passes them
// unconverted.
const YRect kFrame(0, 0, 299, 199);
// Four pixels in from the frame on all sides. The tab test measures from this left edge, so
// positions in the view are not tab positions until 4 is taken off.
const YRect kTextRect(4, 4, 295, 195);

// A style per byte, as the index of its colour's red value.
std::vector<int> StylesOf(const YTextView& view)
{
    // -1 is a red value no run can give, so a byte that no run covers, or a null run array, shows
    // up as a difference from the model instead of passing for black.
    std::vector<int> styles(size_t(view.TextLength()), -1);
    text_run_array* runs = view.RunArray(0, view.TextLength());
    for (int32 i = 0; runs != nullptr && i < runs->count; i++) {
        // A run stores only where it begins. It reaches to the next run's offset, and the last one
        // to the end of the text: runs at 0 and 6 in 10 bytes cover 0 to 5 and 6 to 9.
        int32 end = i + 1 < runs->count ? runs->runs[i + 1].offset : view.TextLength();
        for (int32 at = runs->runs[i].offset; at < end; at++)
            styles[size_t(at)] = runs->runs[i].color.red;
    }
    // RunArray hands over an array that the caller must free, and it has to go back through
    // FreeRunArray, not free or delete.
    YTextView::FreeRunArray(runs);
    return styles;
}

// Tells whether an offset may stand between two characters. Bytes of the form 10xxxxxx continue a
// UTF-8 character, so in "é" (c3 a9) offset 1 gives a9 & c0 = 80 and is refused. Both ends of the
// text count as starts, and are tested first so that the byte at text.size() is not read.
bool IsCharStart(const std::string& text, int32 offset)
{
    return offset <= 0 || offset >= int32(text.size()) || (uint8(text[size_t(offset)]) & 0xc0) != 0x80;
}

// The line starts an unwrapped view should have: 0, and the place after each break. "ab\ncd" gives
// 0 and 3, an empty text gives one line, and a text ending in a break gives a last, empty line
// starting at the text's length.
std::vector<int32> ModelLineStarts(const std::string& text)
{
    std::vector<int32> starts{0};
    for (size_t i = 0; i < text.size(); i++) {
        if (text[i] == '\n')
            starts.push_back(int32(i + 1));
    }
    return starts;
}

// Here OffsetAt is given a line number and returns its first byte. The overload that takes a
// YPoint answers a different question, so the argument's type matters.
std::vector<int32> LineStartsOf(const YTextView& view)
{
    std::vector<int32> starts;
    for (int32 i = 0; i < view.CountLines(); i++)
        starts.push_back(view.OffsetAt(i));
    return starts;
}

// Lays the same text and runs out from nothing in a view of the same size.
void ExpectSameLayoutAsFresh(YTextView& view)
{
    // The frame and text rect are copied from the view under test, since the wrapping width comes
    // from them. Any other size would give different lines for a correct layout.
    YTextView fresh(view.Frame(), "fresh", view.TextRect(), Y_FOLLOW_NONE, Y_WILL_DRAW);
    // This has to come before SetText: a view that is not stylable keeps one style for its whole
    // text, and the runs passed below would not give the same line heights.
    fresh.SetStylable(true);
    fresh.SetWordWrap(view.DoesWordWrap());
    text_run_array* runs = view.RunArray(0, view.TextLength());
    fresh.SetText(view.Text(), view.TextLength(), runs);
    YTextView::FreeRunArray(runs);
    // The counts are compared first because the loop asks the fresh view for the same line
    // numbers. A failed ASSERT leaves this helper only; the calling test goes on to its next step.
    ASSERT_EQ(fresh.CountLines(), view.CountLines()) << "[" << view.Text() << "]";
    for (int32 i = 0; i < view.CountLines(); i++) {
        ASSERT_EQ(fresh.OffsetAt(i), view.OffsetAt(i)) << "line " << i;
        ASSERT_EQ(fresh.LineHeight(i), view.LineHeight(i)) << "line " << i << " [" << view.Text() << "]";
        // Heights and widths are compared exactly, without a tolerance: an edit must arrive at the
        // very floats that a layout from nothing gives.
        ASSERT_EQ(fresh.LineWidth(i), view.LineWidth(i)) << "line " << i;
    }
}

// The mix covers characters of one to four bytes, blanks where a line may wrap, tabs whose width
// depends on what is before them, and a piece with a break inside, which splits the line it lands
// in.
const char* const kPieces[] = {"a", "word ", "\n", "é", "日本", "😀", " ", "\t", "ab\ncd", "x y z "};

}   // namespace

// The parameter is whether the view wraps words.
class TextViewModel : public testing::TestWithParam<bool> {};

// Applies the same random edit to the view and to a plain string with a style per byte, then
// compares the two. Of ten draws, five insert, three delete, one restyles and one moves the
// selection, so the text tends to grow while deletions still cut large parts out of it.
TEST_P(TextViewModel, RandomEditsMatchAStringModel)
{
    bool wrap = GetParam();
    // The wrapped case has a text rect only 80 pixels wide, so that a few words fill a line and
    // edits often move a wrap from one line into the next.
    YTextView view(kFrame, "text", YRect(0, 0, wrap ? 80 : 290, 195), Y_FOLLOW_NONE, Y_WILL_DRAW);
    view.SetStylable(true);
    view.SetWordWrap(wrap);
    std::string text;
    std::vector<int> styles;
    // The seeds are fixed and the C++ standard fixes mt19937's sequence, so a failing step number
    // from the trace can be reached again by running the test again.
    std::mt19937 random(wrap ? 7 : 11);
    // The limit itself can be drawn: pick(3) gives 0 to 3. That lets an edit land at the very end
    // of the text, and keeps the modulus at 1 or more when the text is empty.
    auto pick = [&](int32 limit) { return int32(random() % uint32(limit + 1)); };
    // Steps back from a random offset to the start of its character. The view moves offsets inside
    // a character by itself, but the string model would cut there, so both must be given a
    // boundary. Offset 0 counts as a start and ends the loop.
    auto boundary = [&] {
        int32 at = pick(int32(text.size()));
        while (!IsCharStart(text, at))
            at--;
        return at;
    };
    for (int step = 0; step < 1500; step++) {
        SCOPED_TRACE(step);
        int op = int(random() % 10);
        if (op < 5) {
            std::string piece = kPieces[random() % std::size(kPieces)];
            int32 at = boundary();
            // Inserted text gets red 0, 40 or 80, while restyled text gets 200 or 220. The sets do
            // not overlap, so a red value also tells which font size the byte has, and one number
            // per byte can stand for the whole style.
            int style = int(random() % 3) * 40;
            text_run_array* runs = YTextView::AllocRunArray(1);
            runs->runs[0].color = make_color(uint8(style), 0, 0);
            // The array remains the test's own and is freed right after the insert, so nothing may
            // depend on it once the call is over.
            view.Insert(at, piece.data(), int32(piece.size()), runs);
            YTextView::FreeRunArray(runs);
            text.insert(size_t(at), piece);
            // One entry per byte, not per character: "日本" adds six. The list must stay as long as
            // the text for the later index by offset to hold.
            styles.insert(styles.begin() + at, piece.size(), style);
        } else if (op < 8) {
            // The two offsets may come out equal, and do so whenever the text is empty. Deleting
            // such an empty range must leave the view as it was, as it does the model.
            int32 a = boundary(), b = boundary();
            if (a > b)
                std::swap(a, b);
            view.Delete(a, b);
            text.erase(size_t(a), size_t(b - a));
            styles.erase(styles.begin() + a, styles.begin() + b);
        } else if (op < 9) {
            int32 a = boundary(), b = boundary();
            if (a > b)
                std::swap(a, b);
            int style = 200 + int(random() % 2) * 20;
            rgb_color color = make_color(uint8(style), 0, 0);
            // Sizes change the line heights and the wrapping too.
            YFont font(*yeb_plain_font);
            font.SetSize(style == 200 ? 10 : 17);
            // Y_FONT_SIZE limits the change to the font's size, and the colour is set in the same
            // call. Size 10 goes with red 200 and size 17 with red 220, which keeps red a full
            // description of the style.
            view.SetFontAndColor(a, b, &font, Y_FONT_SIZE, &color);
            for (int32 i = a; i < b; i++)
                styles[size_t(i)] = style;
        } else {
            // A selection inside a character is moved to its start.
            int32 a = pick(int32(text.size()));
            // This offset is deliberately not passed through boundary(), so it can fall inside a
            // character. The model is not touched: selecting must not change the text or its
            // styles.
            view.Select(a, a);
            int32 start, end;
            view.GetSelection(&start, &end);
            ASSERT_TRUE(IsCharStart(text, start));
            ASSERT_LE(start, a);
        }
        // The string is built from pointer and length, so the length the view reports is checked
        // too. Stopping at the first difference matters, as later steps would use offsets that no
        // longer fit the view's text.
        ASSERT_EQ(std::string(view.Text(), size_t(view.TextLength())), text);
        // One run per stretch of one style: an edit leaves no empty run and
        // no two alike side by side. Not at every step: reading the runs
        // settles the moves that typing leaves owed, which several edits in
        // a row must carry on right.
        if (step % 7 == 0) {
            text_run_array* runs = view.RunArray(0, view.TextLength());
            // Starts at 1, so an empty text is expected to have one run as well. Otherwise the
            // count grows at each change of style: 0 0 40 40 0 has two changes and so three runs.
            int32 stretches = 1;
            for (size_t i = 1; i < styles.size(); i++)
                stretches += styles[i] != styles[i - 1];
            ASSERT_NE(runs, nullptr);
            EXPECT_EQ(runs->count, stretches);
            YTextView::FreeRunArray(runs);
        }
        // Comparing styles and building a second view is costly, so it is done at every 25th step
        // and at the last 19, where the text has been through the most edits.
        if (step % 25 == 0 || step > 1480) {
            ASSERT_EQ(StylesOf(view), styles);
            // The model knows nothing of character widths, so it can predict line starts only
            // where breaks alone end a line. Wrapped lines are checked by the fresh layout below.
            if (!wrap) {
                ASSERT_EQ(LineStartsOf(view), ModelLineStarts(text));
            }
            ExpectSameLayoutAsFresh(view);
        }
    }
}

// Runs the test once per wrapping mode and names the two runs by mode, so that a failure says
// which of them broke.
INSTANTIATE_TEST_SUITE_P(Wrapping, TextViewModel, testing::Values(false, true),
    [](const testing::TestParamInfo<bool>& info) { return info.param ? "Wrapped" : "Unwrapped"; });

// Bytes that are not UTF-8 become U+FFFD (ef bf bd) when the text is set, so the stored text can
// be longer than what was given. Offsets inside a character are moved back to its start by both
// Select and Delete.
TEST(TextView, InvalidUTF8IsRepairedAndTheCaretStaysOutsideCharacters)
{
    YTextView view(kFrame, "text", kTextRect, Y_FOLLOW_NONE, Y_WILL_DRAW);
    // The literal is split because a hex escape takes in as many hex digits as follow: "\xffb"
    // would be read as one escape. The bad pieces are a byte that UTF-8 does not use, a lead byte
    // without its second byte, and an encoded surrogate, whose three bytes turn into one
    // replacement.
    view.SetText("a\xff" "b\xc3" "c\xed\xa0\x80" "d");
    EXPECT_STREQ(view.Text(), "a\xef\xbf\xbd" "b\xef\xbf\xbd" "c\xef\xbf\xbd" "d");
    view.SetText("x\xe6\x97\xa5y");
    // The text is x at 0, a three-byte character at 1 to 3 and y at 4. Offsets 2 and 3 are both
    // inside that character, so the two ends move to 1 and the selection is empty.
    view.Select(2, 3);
    int32 start, end;
    view.GetSelection(&start, &end);
    EXPECT_EQ(start, 1);
    EXPECT_EQ(end, 1);
    // The start moves from 2 back to 1 and the end, 4, is already a boundary, so the whole
    // character goes and no stray bytes remain.
    view.Delete(2, 4);   // inside the character: from its start
    EXPECT_STREQ(view.Text(), "xy");
}

// A letter written with combining accents after it ("re" U+0301 "sume"
// U+0301, as names from some systems are), an emoji with its variation
// selector, a Hebrew letter with its vowel point: each is one character to
// the arrows, Backspace, Delete, a click and a double click.
TEST(TextView, ALetterAndItsCombiningMarksAreOneCharacter)
{
    // r0 e1 U+0301 2 s4 u5 m6 e7 U+0301 8 blank10 U+1F44D 11 U+FE0F 15
    // blank18 U+05D0 19 U+05B4 21 blank23 U+0301 U+0301 24 x28
    const std::string text = "re\xcc\x81sume\xcc\x81 \xf0\x9f\x91\x8d\xef\xb8\x8f \xd7\x90\xd6\xb4 \xcc\x81\xcc\x81x";
    YTextView view(kFrame, "text", kTextRect, Y_FOLLOW_NONE, Y_WILL_DRAW);
    view.SetWordWrap(false);
    view.SetText(text.c_str());
    int32 start, end;
    // Refreshes the shared start and end and returns them as a pair, so that one expectation
    // checks both ends and shows both when it fails.
    auto selection = [&] {
        view.GetSelection(&start, &end);
        return std::make_pair(start, end);
    };
    // Caret before, key, caret after; \x1d is the right arrow and \x1c the left. From 1, right
    // passes e (one byte) and its accent (two) to 4. From 11 it passes a four-byte emoji and a
    // three-byte selector to 18. From 23 it passes the blank and two marks of two bytes to 28.
    const struct {
        int32 from;
        const char* key;
        int32 to;
    } steps[] = {
        {1, "\x1d", 4}, {4, "\x1c", 1}, {7, "\x1d", 10}, {10, "\x1c", 7}, {11, "\x1d", 18},
        {18, "\x1c", 11}, {19, "\x1d", 23}, {23, "\x1c", 19},
        // Marks after a blank are the blank's.
        {23, "\x1d", 28}, {28, "\x1c", 23},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.from);
        // The caret is placed afresh for each row, so a wrong move in one does not spoil the next.
        view.Select(step.from, step.from);
        view.KeyDown(step.key, 1);
        EXPECT_EQ(selection(), std::make_pair(step.to, step.to));
    }
    // Marks at the very start stand for a character of their own.
    view.SetText("\xcc\x81\xcc\x81x");
    // With no letter before them the two marks, two bytes each, are passed in one move from 0 to
    // 4, and back in one move.
    view.Select(0, 0);
    view.KeyDown("\x1d", 1);
    EXPECT_EQ(selection(), std::make_pair(4, 4));
    view.KeyDown("\x1c", 1);
    EXPECT_EQ(selection(), std::make_pair(0, 0));
    view.SetText(text.c_str());
    // A double click on the accent or on its letter takes the whole word.
    for (int32 at : {1, 2, 8}) {
        // Offsets 2 and 8 are the first bytes of the two accents. If a mark counted as a word
        // boundary, the word would end at 2 instead of running from 0 to 10.
        view.FindWord(at, &start, &end);
        EXPECT_EQ(std::make_pair(start, end), std::make_pair(0, 10)) << at;
    }
    // A click on the right half of the accented letter puts the caret after
    // its accent, never between them.
    float height = 0;
    YPoint letter = view.PointAt(1, &height);
    YPoint after = view.PointAt(4);
    // The letter must be wider than two pixels, or the points one pixel inside its right and left
    // edges would not lie in different halves and the two checks below would mean nothing.
    ASSERT_GT(after.x, letter.x + 2);
    EXPECT_EQ(view.OffsetAt(YPoint(after.x - 1, letter.y + height / 2)), 4);
    EXPECT_EQ(view.OffsetAt(YPoint(letter.x + 1, letter.y + height / 2)), 1);
    // Backspace and Delete take the letter with its accent.
    view.MakeEditable(true);
    view.Select(4, 4);
    view.KeyDown("\x08", 1);
    // Backspace at 4 removes bytes 1 to 3, the e and its accent, so "r" is followed by what was at
    // 4.
    EXPECT_EQ(std::string(view.Text()), "r" + text.substr(4));
    view.SetText(text.c_str());
    view.Select(7, 7);
    view.KeyDown("\x7f", 1);
    // Delete at 7 works the other way and takes bytes 7 to 9, the last e with its accent, leaving
    // the blank that was at 10.
    EXPECT_EQ(std::string(view.Text()), text.substr(0, 7) + text.substr(10));
}

TEST(TextView, WrapsAtTheTextRectAndAlignsLines)
{
    YTextView view(kFrame, "text", YRect(0, 0, 60, 100), Y_FOLLOW_NONE, Y_WILL_DRAW);
    view.SetText("one two three four five six");
    EXPECT_GT(view.CountLines(), 2);
    // The text rect is 60 pixels wide; the limit leaves one pixel of tolerance.
    for (int32 i = 0; i < view.CountLines(); i++)
        EXPECT_LE(view.LineWidth(i), 61) << i;
    view.SetWordWrap(false);
    EXPECT_EQ(view.CountLines(), 1);
    view.SetWordWrap(true);
    view.SetAlignment(Y_ALIGN_RIGHT);
    // Taken once and used again after the alignment changes, which holds because aligning shifts
    // lines sideways without wrapping them anew.
    int32 last = view.CountLines() - 1;
    YPoint end = view.PointAt(view.TextLength());
    // With right alignment the end of the last line, and so the caret after the last character,
    // lies at the rect's right edge.
    EXPECT_NEAR(end.x, 60, 1.5);
    view.SetAlignment(Y_ALIGN_CENTER);
    YPoint start = view.PointAt(view.OffsetAt(last));
    EXPECT_NEAR(start.x, std::floor((60 - view.LineWidth(last)) / 2), 0.01);
}

TEST(TextView, OffsetsAndPointsAgree)
{
    YTextView view(kFrame, "text", kTextRect, Y_FOLLOW_NONE, Y_WILL_DRAW);
    view.SetText("first line\nsecond\tline é\n\nlast");
    // Goes through the end offset too, where the caret stands after the last character. Offsets
    // inside "é" are skipped, since no caret place belongs to them.
    for (int32 offset = 0; offset <= view.TextLength(); offset++) {
        if ((view.ByteAt(offset) & 0xc0) == 0x80)
            continue;
        float height = 0;
        YPoint point = view.PointAt(offset, &height);
        SCOPED_TRACE(offset);
        // Line by offset and line by point are two separate lookups; they must name the same line
        // for a caret's own place.
        EXPECT_EQ(view.LineAt(offset), view.LineAt(point));
        // A point a hair right of the caret position finds the offset again,
        // except after a line's break where the caret cannot stand.
        if (view.ByteAt(offset) != '\n' || offset == view.TextLength()) {
            EXPECT_EQ(view.OffsetAt(YPoint(point.x + 0.5f, point.y + height / 2)), offset);
        }
    }
    EXPECT_EQ(view.CountLines(), 4);
    // "first line" and its break take 11 bytes, "second", the tab, "line é" and its break 15 more,
    // so the empty third line starts at 26.
    EXPECT_EQ(view.OffsetAt(2), 26);
    // A point above the text gives its start and one below it the end, so a click outside the
    // lines still has an offset.
    EXPECT_EQ(view.OffsetAt(YPoint(0, -5)), 0);
    EXPECT_EQ(view.OffsetAt(YPoint(0, 10000)), view.TextLength());
    float tab = view.TabWidth();
    EXPECT_GT(tab, 0);
    // The tab is the byte at 17, so 18 is the place just after it. Tab stops are multiples of the
    // tab width from the text rect's left edge, not from the view's, which is why the left edge is
    // subtracted.
    YPoint afterTab = view.PointAt(18);
    EXPECT_EQ(std::fmod(afterTab.x - kTextRect.left, tab), 0);
}

TEST(TextView, MaxBytesAndDisallowedCharacters)
{
    YTextView view(kFrame, "text", kTextRect, Y_FOLLOW_NONE, Y_WILL_DRAW);
    // The limit counts bytes, not characters. After "abc" two bytes are free but the next
    // character needs three, so the insertion stops before it and leaves them unused; a cut inside
    // it would break the UTF-8.
    view.SetMaxBytes(5);
    view.Insert("abc日本");   // 9 bytes; the second character does not fit
    EXPECT_STREQ(view.Text(), "abc");
    view.SetMaxBytes(6);
    // With a limit of 6 and three bytes in use, exactly one of the two characters fits.
    view.Insert(3, "日本", 6);
    EXPECT_STREQ(view.Text(), "abc日");
    view.SetMaxBytes(100);
    view.SetText("");
    view.DisallowChar('x');
    // Given as a Unicode code point, while the key below delivers the same character as three
    // UTF-8 bytes. The view has to decode the key's bytes to match them.
    view.DisallowChar(0x65e5);   // 日
    view.KeyDown("x", 1);
    view.KeyDown("a", 1);
    view.KeyDown("日", 3);
    EXPECT_STREQ(view.Text(), "a");
    // Lifts the ban on this one character; the "a" typed before shows that others were not
    // affected.
    view.AllowChar('x');
    view.KeyDown("x", 1);
    EXPECT_STREQ(view.Text(), "ax");
}

TEST(TextView, TypingUndoRedoAndAutoindent)
{
    YTextView view(kFrame, "text", kTextRect, Y_FOLLOW_NONE, Y_WILL_DRAW);
    view.SetText("hello");
    view.Select(5, 5);
    // Six separate key events, which nonetheless form one step for Undo.
    for (const char* key : {" ", "w", "o", "r", "l", "d"})
        view.KeyDown(key, 1);
    // Set to true beforehand, so that the check for false proves that UndoState wrote it.
    bool redo = true;
    EXPECT_EQ(view.UndoState(&redo), Y_UNDO_TYPING);
    EXPECT_FALSE(redo);
    view.KeyDown("\x08", 1);
    view.KeyDown("\x08", 1);
    EXPECT_STREQ(view.Text(), "hello wor");
    // The two Backspaces joined the typing, so one Undo takes back everything since "hello", not
    // just the last key.
    view.Undo(nullptr);
    EXPECT_STREQ(view.Text(), "hello");
    EXPECT_EQ(view.UndoState(&redo), Y_UNDO_TYPING);
    EXPECT_TRUE(redo);
    // There is one undo record, and Undo switches between its two states: the second call does the
    // typing again, including its Backspaces.
    view.Undo(nullptr);
    EXPECT_STREQ(view.Text(), "hello wor");
    // Backspacing over older text is part of the same typing.
    view.Select(9, 9);
    // Six Backspaces from offset 9 leave "hel", then p makes "help". The record must keep the six
    // erased bytes as well as the typed one, since Undo puts back "lo wor" and removes the p.
    for (int i = 0; i < 6; i++)
        view.KeyDown("\x08", 1);
    view.KeyDown("p", 1);
    EXPECT_STREQ(view.Text(), "help");
    view.Undo(nullptr);
    EXPECT_STREQ(view.Text(), "hello wor");

    view.SetText("    indented");
    view.SetAutoindent(true);
    view.Select(12, 12);
    // Typing a break copies the four blanks at the start of the current line, so x lands in the
    // same column as the text above.
    view.KeyDown("\n", 1);
    view.KeyDown("x", 1);
    EXPECT_STREQ(view.Text(), "    indented\n    x");
}

TEST(TextView, CutCopyPasteClearAndTheirUndo)
{
    YClipboard clipboard("text_view_test");
    YTextView view(kFrame, "text", kTextRect, Y_FOLLOW_NONE, Y_WILL_DRAW);
    view.SetStylable(true);
    view.SetText("alpha beta gamma");
    rgb_color red = make_color(255, 0, 0);
    // A null font with mode 0 changes the colour alone. Bytes 6 to 9 are "beta".
    view.SetFontAndColor(6, 10, nullptr, 0, &red);
    view.Select(6, 10);
    // Cut takes exactly the selected bytes, so the blanks on both sides remain and two stand
    // together in the result.
    view.Cut(&clipboard);
    EXPECT_STREQ(view.Text(), "alpha  gamma");
    bool redo;
    EXPECT_EQ(view.UndoState(&redo), Y_UNDO_CUT);
    // The clipboard's message is read under its lock, and the bytes are copied into a string
    // before the lock is let go.
    ASSERT_TRUE(clipboard.Lock());
    const void* data = nullptr;
    ssize_t size = 0;
    ASSERT_EQ(clipboard.Data()->FindData("text/plain", Y_MIME_TYPE, &data, &size), Y_OK);
    EXPECT_EQ(std::string(static_cast<const char*>(data), size_t(size)), "beta");
    clipboard.Unlock();
    EXPECT_TRUE(view.AcceptsPaste(&clipboard));
    view.Select(view.TextLength(), view.TextLength());
    view.Paste(&clipboard);
    EXPECT_STREQ(view.Text(), "alpha  gammabeta");
    rgb_color color;
    // The text was 12 bytes long, so the pasted "beta" takes 12 to 15 and offset 13 is inside it.
    view.GetFontAndColor(13, nullptr, &color);
    EXPECT_EQ(color, red);   // the runs came along
    EXPECT_EQ(view.UndoState(&redo), Y_UNDO_PASTE);
    view.Undo(&clipboard);
    EXPECT_STREQ(view.Text(), "alpha  gamma");
    view.Select(0, 5);
    view.Copy(&clipboard);
    view.Clear();
    EXPECT_STREQ(view.Text(), "  gamma");
    EXPECT_EQ(view.UndoState(&redo), Y_UNDO_CLEAR);
    view.Undo(&clipboard);
    EXPECT_STREQ(view.Text(), "alpha  gamma");
    view.MakeEditable(false);
    // With editing switched off the text can still be selected, but Cut must leave it alone.
    view.Select(0, 5);
    view.Cut(&clipboard);
    EXPECT_STREQ(view.Text(), "alpha  gamma");
    EXPECT_FALSE(view.AcceptsPaste(&clipboard));

    // Pasted bytes that are not UTF-8 are repaired.
    view.MakeEditable(true);
    ASSERT_TRUE(clipboard.Lock());
    // The old contents are cleared first, so that the text and runs of the earlier copy are not
    // left beside the new data; Commit then publishes it.
    clipboard.Clear();
    clipboard.Data()->AddData("text/plain", Y_MIME_TYPE, "q\xfe", 2);
    clipboard.Commit();
    clipboard.Unlock();
    view.Select(0, 0);
    view.Paste(&clipboard);
    // The bad byte grew to three, so the q and its replacement are the first four bytes; the rest
    // is the text from before.
    EXPECT_EQ(std::string(view.Text(), 4), "q\xef\xbf\xbd");
}

TEST(TextView, StylesPerRunAndTheNullStyle)
{
    YTextView view(kFrame, "text", kTextRect, Y_FOLLOW_NONE, Y_WILL_DRAW);
    view.SetStylable(true);
    view.SetText("plain bold");
    YFont bold(*yeb_bold_font);
    bold.SetSize(20);
    view.SetFontAndColor(6, 10, &bold, Y_FONT_ALL);
    // A line is as tall as its tallest style needs, so the 20 point word raises the line it shares
    // with smaller text.
    EXPECT_GT(view.LineHeight(0), 20);
    view.Select(6, 10);
    YFont font;
    uint32 same = 0;
    bool sameColor = false;
    // For a selection, the mask gets the bits of the font attributes that are the same throughout
    // it, so a caller can tell a shared size from a mixed one. Over "bold" alone every attribute
    // is shared.
    view.GetFontAndColor(&font, &same, nullptr, &sameColor);
    EXPECT_EQ(font.Size(), 20);
    EXPECT_EQ(same, uint32(Y_FONT_ALL));
    view.Select(0, 10);
    view.GetFontAndColor(&font, &same, nullptr, &sameColor);
    // Across both words the sizes differ and the size bit must be clear. The colour was not
    // changed, so it is still reported as shared.
    EXPECT_FALSE(same & Y_FONT_SIZE);
    EXPECT_TRUE(sameColor);
    // With nothing selected, the style applies to what is typed next.
    view.Select(5, 5);
    rgb_color blue = make_color(0, 0, 255);
    view.SetFontAndColor(nullptr, 0, &blue);
    // Goes in at 5, right after "plain". It takes the waiting blue instead of the style of the n
    // before it, and that n at offset 4 keeps its black.
    view.KeyDown("!", 1);
    rgb_color color;
    view.GetFontAndColor(5, nullptr, &color);
    EXPECT_EQ(color, blue);
    view.GetFontAndColor(4, nullptr, &color);
    EXPECT_EQ(color, make_color(0, 0, 0));
    // Emptied, the text keeps the style of its first byte for what comes.
    view.SetFontAndColor(0, 1, nullptr, 0, &blue);
    view.SelectAll();
    view.KeyDown("\x08", 1);
    EXPECT_EQ(view.TextLength(), 0);
    view.KeyDown("n", 1);
    view.GetFontAndColor(0, nullptr, &color);
    EXPECT_EQ(color, blue);
    // Not stylable: one style for the whole text.
    YTextView plain(kFrame, "plain", kTextRect, Y_FOLLOW_NONE, Y_WILL_DRAW);
    plain.SetText("one two");
    plain.Select(0, 3);
    // Bytes 0 to 2 are selected, yet the colour reaches the whole text. A run boundary at 3 would
    // mean that the view had kept two styles.
    plain.SetFontAndColor(nullptr, 0, &blue);
    text_run_array* runs = plain.RunArray(0, plain.TextLength());
    ASSERT_EQ(runs->count, 1);
    EXPECT_EQ(runs->runs[0].color, blue);
    YTextView::FreeRunArray(runs);
}

TEST(TextView, RunArraysRoundTripThroughTheFlatForm)
{
    YTextView view(kFrame, "text", kTextRect, Y_FOLLOW_NONE, Y_WILL_DRAW);
    view.SetStylable(true);
    view.SetText("one two three");
    YFont big(*yeb_bold_font);
    // A size with a fraction and a colour with an alpha of 200 would show a flat form that rounds
    // sizes or drops the alpha.
    big.SetSize(17.5f);
    rgb_color green = make_color(0, 128, 0, 200);
    view.SetFontAndColor(4, 7, &big, Y_FONT_ALL, &green);
    YFont fixed(*yeb_fixed_font);
    view.SetFontAndColor(8, 13, &fixed, Y_FONT_FAMILY_AND_STYLE);
    text_run_array* runs = view.RunArray(0, view.TextLength());
    // "one " at 0, "two" at 4, the blank at 7 and "three" at 8. The blank needs a run of its own
    // because it still has the style the text started with.
    ASSERT_EQ(runs->count, 4);
    int32 size = 0;
    // The flat buffer comes with its size in the second argument and is released with std::free,
    // while run arrays go through FreeRunArray. The two must not be mixed up.
    void* flat = YTextView::FlattenRunArray(runs, &size);
    ASSERT_NE(flat, nullptr);
    text_run_array* back = YTextView::UnflattenRunArray(flat, size_t(size));
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(back->count, runs->count);
    for (int32 i = 0; i < runs->count; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(back->runs[i].offset, runs->runs[i].offset);
        EXPECT_EQ(back->runs[i].font, runs->runs[i].font);
        EXPECT_EQ(back->runs[i].color, runs->runs[i].color);
    }
    // Applying them again changes nothing, and a second view gets the same.
    YTextView other(kFrame, "other", kTextRect, Y_FOLLOW_NONE, Y_WILL_DRAW);
    other.SetStylable(true);
    other.SetText(view.Text(), back);
    text_run_array* again = other.RunArray(0, other.TextLength());
    int32 againSize = 0;
    void* flatAgain = YTextView::FlattenRunArray(again, &againSize);
    ASSERT_EQ(againSize, size);
    // Comparing raw bytes also demands that the flat form holds nothing that varies between two
    // equal arrays.
    EXPECT_EQ(std::memcmp(flat, flatAgain, size_t(size)), 0);
    std::free(flat);
    std::free(flatAgain);
    YTextView::FreeRunArray(runs);
    YTextView::FreeRunArray(back);
    YTextView::FreeRunArray(again);
}

namespace {

// Gives a valid flat array to damage, with runs at offsets 0, 3, 6 and so on; they rise, so the
// order is not a reason for refusal. The bytes are copied into a vector, which frees the callers
// from the flat buffer's ownership.
std::vector<uint8> FlatOf(int32 count)
{
    text_run_array* runs = YTextView::AllocRunArray(count);
    for (int32 i = 0; i < count; i++)
        runs->runs[i].offset = i * 3;
    int32 size = 0;
    void* flat = YTextView::FlattenRunArray(runs, &size);
    std::vector<uint8> bytes(static_cast<uint8*>(flat), static_cast<uint8*>(flat) + size);
    std::free(flat);
    YTextView::FreeRunArray(runs);
    return bytes;
}

// Overwrites four bytes in place, lowest first, as the flat form stores its numbers: 0x43480000
// becomes 00 00 48 43. It does not grow the vector, so the field must already exist.
void Put32(std::vector<uint8>* bytes, size_t at, uint32 value)
{
    for (int i = 0; i < 4; i++)
        (*bytes)[at + size_t(i)] = uint8(value >> (8 * i));
}

}   // namespace

TEST(TextView, CorruptRunArraysAreRefused)
{
    std::vector<uint8> good = FlatOf(2);
    // The undamaged bytes must be accepted first; otherwise the refusals below could come from
    // something all the cases share.
    text_run_array* read = YTextView::UnflattenRunArray(good.data(), good.size());
    ASSERT_NE(read, nullptr);
    YTextView::FreeRunArray(read);
    // The first run follows a 16-byte header, in which the cases below change the magic at 0, the
    // version at 4, the run count at 8 and the total length at 12.
    size_t run0 = 16;
    // A run has 28 fixed bytes, then two names, each after a byte with its length. The first
    // length is at run0 + 28 and the second right after the first name. With names of 4 and 7
    // bytes the next run would start at 16 + 28 + 2 + 4 + 7 = 57. The names depend on the font, so
    // the place has to be computed.
    size_t run1 = run0 + 28 + 2 + good[run0 + 28] + good[run0 + 29 + good[run0 + 28]];
    struct Case {
        const char* name;
        std::function<void(std::vector<uint8>*)> corrupt;
    };
    // Each case spoils one thing. "truncated" and "trailing bytes" also rewrite the length field
    // to match the new size, so that the length check passes and the reading of the runs itself
    // has to notice.
    const Case cases[] = {
        {"empty", [](auto* b) { b->clear(); }},
        {"short header", [](auto* b) { b->resize(10); }},
        {"bad magic", [](auto* b) { (*b)[0] ^= 0xff; }},
        {"future version", [](auto* b) { (*b)[4] = 2; }},
        {"zero count", [](auto* b) { Put32(b, 8, 0); }},
        {"count beyond the bytes", [](auto* b) { Put32(b, 8, 0x7fffffff); }},
        {"one run more than present", [](auto* b) { Put32(b, 8, 3); }},
        {"length not the bytes", [](auto* b) { Put32(b, 12, uint32(b->size()) + 1); }},
        {"truncated", [](auto* b) { b->pop_back(); Put32(b, 12, uint32(b->size())); }},
        {"trailing bytes", [](auto* b) { b->push_back(0); Put32(b, 12, uint32(b->size())); }},
        {"first offset not 0", [&](auto* b) { Put32(b, run0, 1); }},
        {"negative offset", [&](auto* b) { Put32(b, run1, 0xffffffff); }},
        {"descending offsets", [&](auto* b) { Put32(b, run0, 0); Put32(b, run1, 0); (*b)[run1] = 0;
             Put32(b, run1, uint32(-2)); }},
        {"size NaN", [&](auto* b) { Put32(b, run0 + 4, 0x7fc00000); }},
        {"size zero", [&](auto* b) { Put32(b, run0 + 4, 0); }},
        {"shear out of range", [&](auto* b) { Put32(b, run0 + 8, 0x43480000); }},   // 200
        {"bad spacing", [&](auto* b) { (*b)[run0 + 16] = 9; }},
        {"family too long", [&](auto* b) { (*b)[run0 + 28] = 200; }},
        {"family not UTF-8", [&](auto* b) { (*b)[run0 + 29] = 0xff; }},
        {"family with a NUL", [&](auto* b) { (*b)[run0 + 29] = 0; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts again from the good bytes, so damage does not add up.
        std::vector<uint8> bytes = good;
        c.corrupt(&bytes);
        // An exact-size copy, so that a read past the end is caught by the
        // sanitizers.
        std::unique_ptr<uint8[]> exact(new uint8[bytes.size() + 1]);
        std::memcpy(exact.get(), bytes.data(), bytes.size());
        // Not 0 beforehand, so that the check below proves that a refusal sets the size to 0.
        int32 size = -1;
        EXPECT_EQ(YTextView::UnflattenRunArray(exact.get(), bytes.size(), &size), nullptr);
        EXPECT_EQ(size, 0);
    }
    // Every prefix of a good array is refused without reading past it.
    for (size_t length = 0; length < good.size(); length++) {
        std::unique_ptr<uint8[]> prefix(new uint8[length + 1]);
        std::memcpy(prefix.get(), good.data(), length);
        EXPECT_EQ(YTextView::UnflattenRunArray(prefix.get(), length), nullptr) << length;
    }
}

TEST(TextView, ArchivesAreCheckedFieldByField)
{
    YTextView view(kFrame, "text", kTextRect, Y_FOLLOW_ALL, Y_WILL_DRAW);
    view.SetStylable(true);
    view.SetText("archived é text");
    rgb_color red = make_color(255, 0, 0);
    view.SetFontAndColor(0, 8, nullptr, 0, &red);
    view.SetAlignment(Y_ALIGN_CENTER);
    view.SetWordWrap(false);
    view.SetTabWidth(40);
    view.MakeEditable(false);
    view.SetMaxBytes(100);
    view.Select(2, 5);
    YMessage archive;
    ASSERT_EQ(view.Archive(&archive), Y_OK);
    // The object is made from the message alone, by the class recorded in it, and belongs to the
    // caller.
    std::unique_ptr<YArchivable> object(instantiate_object(&archive));
    auto* copy = dynamic_cast<YTextView*>(object.get());
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy->Text(), "archived é text");
    // Alignment, wrapping, tab width, editing and the byte limit were given particular values
    // above, so that a field left out of the archive would show in the copy.
    EXPECT_EQ(copy->Alignment(), Y_ALIGN_CENTER);
    EXPECT_FALSE(copy->DoesWordWrap());
    EXPECT_EQ(copy->TabWidth(), 40);
    EXPECT_FALSE(copy->IsEditable());
    EXPECT_EQ(copy->MaxBytes(), 100);
    EXPECT_EQ(copy->TextRect(), kTextRect);
    int32 start, end;
    copy->GetSelection(&start, &end);
    EXPECT_EQ(start, 2);
    EXPECT_EQ(end, 5);
    rgb_color color;
    // Byte 1 lies in the red stretch 0 to 7, which shows that the runs travelled with the text.
    copy->GetFontAndColor(1, nullptr, &color);
    EXPECT_EQ(color, red);

    // Bad fields from outside are refused one by one.
    YMessage bad(archive);
    // Five bytes, because a string field counts its closing NUL: b, a, d, the bad byte and the
    // NUL.
    bad.ReplaceData("_text", Y_STRING_TYPE, "bad\xff", 5);
    bad.ReplaceInt32("_align", 7);
    bad.ReplaceFloat("_tab", -3);
    bad.ReplaceData("_runs", Y_RAW_TYPE, "junk", 4);
    // An offset of 1000 is far past the repaired text, which has six bytes.
    bad.ReplaceInt32("_sel", 0, 1000);
    std::unique_ptr<YArchivable> badObject(instantiate_object(&bad));
    auto* checked = dynamic_cast<YTextView*>(badObject.get());
    // The view is still made. A bad field is repaired or replaced by a usable value on its own and
    // does not make the whole archive fail.
    ASSERT_NE(checked, nullptr);
    EXPECT_STREQ(checked->Text(), "bad\xef\xbf\xbd");
    EXPECT_EQ(checked->Alignment(), Y_ALIGN_LEFT);
    EXPECT_GT(checked->TabWidth(), 0);
    checked->GetSelection(&start, &end);
    EXPECT_LE(end, checked->TextLength());
}

// ---- in a window

class TextViewWindowTest : public ControlTestBase {
protected:
    // A command key posts its edit command to the window: settle again so
    // that it has run too.
    void CommandKey(YWindow* window, const char* key)
    {
        Key(window, key, Y_COMMAND_KEY);
        Settle(window);
    }
};

TEST_F(TextViewWindowTest, KeysMouseAndEditCommands)
{
    YWindow* window = MakeWindow(300, 200, "Text");
    auto* view = new YTextView(kFrame, "text", kTextRect, Y_FOLLOW_ALL, Y_WILL_DRAW | Y_NAVIGABLE);
    window->AddChild(view);
    window->Show();
    ASSERT_TRUE(window->Lock());
    // Keys go to the window's focused view, so without this the typing below would not reach the
    // text.
    view->MakeFocus(true);
    // The lock is let go before each call that sends input, so that the window can take it to
    // handle the event; it is taken again to read the view.
    window->Unlock();
    for (const char* key : {"H", "i", " ", "t", "h", "e", "r", "e"})
        Key(window, key);
    Key(window, "\n");
    Key(window, "é");
    ASSERT_TRUE(window->Lock());
    EXPECT_STREQ(view->Text(), "Hi there\né");
    // Offset 4 is the h of "there". Two pixels to its right and halfway down the line is a point
    // on the word, not at its edge.
    YPoint there = view->PointAt(4);
    float height = view->LineHeight(0);
    window->Unlock();

    // A double click selects the word, a triple click the line.
    YPoint where(there.x + 2, there.y + height / 2);
    // The last argument is the number of clicks in the press: 2 asks for the word and 3, further
    // down, for the line.
    Mouse(window, Y_MOUSE_DOWN, view->ConvertToParent(where), 1, 2);
    Mouse(window, Y_MOUSE_UP, view->ConvertToParent(where));
    int32 start, end;
    ASSERT_TRUE(window->Lock());
    view->GetSelection(&start, &end);
    window->Unlock();
    EXPECT_EQ(start, 3);
    EXPECT_EQ(end, 8);
    Mouse(window, Y_MOUSE_DOWN, view->ConvertToParent(where), 1, 3);
    Mouse(window, Y_MOUSE_UP, view->ConvertToParent(where));
    ASSERT_TRUE(window->Lock());
    view->GetSelection(&start, &end);
    window->Unlock();
    EXPECT_EQ(start, 0);
    // The line's break belongs to the line, so the triple click ends at 9, after it, not at 8.
    EXPECT_EQ(end, 9);

    // Dragging selects from the press to the pointer (a press inside the
    // selection would drag it, so a click clears it first).
    ASSERT_TRUE(window->Lock());
    YPoint from = view->PointAt(1);
    YPoint to = view->PointAt(6);
    YPoint below = view->PointAt(view->TextLength());
    window->Unlock();
    // A single click just past the last character puts the caret there and leaves nothing
    // selected.
    Click(window, YPoint(below.x + 1, below.y + 3));
    Mouse(window, Y_MOUSE_DOWN, YPoint(from.x + 1, from.y + 3));
    Mouse(window, Y_MOUSE_MOVED, YPoint(to.x + 1, to.y + 3));
    Mouse(window, Y_MOUSE_UP, YPoint(to.x + 1, to.y + 3));
    ASSERT_TRUE(window->Lock());
    view->GetSelection(&start, &end);
    window->Unlock();
    EXPECT_EQ(start, 1);
    // The drag covers "i the", so the cut below leaves "H" and "re" on the first line.
    EXPECT_EQ(end, 6);

    // Command-X, Command-V and Command-Z reach the view as edit commands.
    CommandKey(window, "x");
    ASSERT_TRUE(window->Lock());
    EXPECT_STREQ(view->Text(), "Hre\né");
    window->Unlock();
    // Moves the caret from 1 to 2, so the paste goes to another place than the cut: "Hr", "i the",
    // "e".
    Key(window, "\x1d");   // right arrow
    CommandKey(window, "v");
    ASSERT_TRUE(window->Lock());
    EXPECT_STREQ(view->Text(), "Hri thee\né");
    window->Unlock();
    CommandKey(window, "z");
    ASSERT_TRUE(window->Lock());
    EXPECT_STREQ(view->Text(), "Hre\né");
    window->Unlock();
    CommandKey(window, "a");
    ASSERT_TRUE(window->Lock());
    view->GetSelection(&start, &end);
    EXPECT_EQ(end - start, view->TextLength());
    window->Unlock();
}

TEST_F(TextViewWindowTest, DroppedTextIsInsertedAtTheDropPoint)
{
    YWindow* window = MakeWindow(300, 200, "Drop");
    auto* view = new YTextView(kFrame, "text", kTextRect, Y_FOLLOW_ALL, Y_WILL_DRAW);
    window->AddChild(view);
    window->Show();
    ASSERT_TRUE(window->Lock());
    view->SetText("left right");
    // The place before the r of "right". The half pixel added below keeps the drop nearest to this
    // offset.
    YPoint point = view->PointAt(5);
    YPoint screen = view->ConvertToScreen(YPoint(point.x + 0.5f, point.y + 3));
    window->Unlock();
    YMessage drop(Y_SIMPLE_DATA);
    // Five bytes counted by hand, with no NUL. The \xc0 cannot occur in UTF-8 and becomes the
    // three bytes of U+FFFD, as with pasted text.
    drop.AddData("text/plain", Y_MIME_TYPE, "mid\xc0 ", 5);
    drop.SetDropPoint(screen.x, screen.y, 0, 0);
    window->PostMessage(&drop);
    Settle(window);
    ASSERT_TRUE(window->Lock());
    EXPECT_STREQ(view->Text(), "left mid\xef\xbf\xbd right");
    bool redo;
    EXPECT_EQ(view->UndoState(&redo), Y_UNDO_DROP);
    // The repair was part of the drop, so one Undo removes the text together with its replacement
    // character.
    view->Undo(nullptr);
    EXPECT_STREQ(view->Text(), "left right");
    window->Unlock();
}

TEST(TextView, StyledTextWithASelectionLooksAsBefore)
{
    struct Case {
        color_space space;
        const char* golden;
    } cases[] = {{Y_CMAP8, "text_view_8"}, {Y_RGB32, "text_view_32"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.golden);
        // The last argument lets the bitmap take child views, so the text view can draw without a
        // window. It draws between Lock and Unlock.
        YBitmap bitmap(YRect(0, 0, 199, 99), c.space, true);
        auto* view = new YTextView(bitmap.Bounds(), "text", bitmap.Bounds().InsetByCopy(4, 4),
            Y_FOLLOW_NONE, Y_WILL_DRAW);
        bitmap.AddChild(view);
        view->SetStylable(true);
        view->SetText("Plain, bold and red text\nwraps at the text rect's edge.\n\tTabbed é");
        YFont bold(*yeb_bold_font);
        view->SetFontAndColor(7, 11, &bold, Y_FONT_ALL);
        rgb_color red = make_color(220, 0, 0);
        YFont big(*yeb_plain_font);
        big.SetSize(16);
        // Bytes 16 to 18 are "red": larger and coloured, but with the plain face, since the mode
        // names only the size.
        view->SetFontAndColor(16, 19, &big, Y_FONT_SIZE, &red);
        view->SetAlignment(Y_ALIGN_LEFT);
        // Runs from "and" over the large red word and the line break to the end of "wraps", so the
        // highlight crosses styles of different heights and more than one line.
        view->Select(12, 30);
        ASSERT_TRUE(bitmap.Lock());
        view->Draw(view->Bounds());
        bitmap.Unlock();
        EXPECT_TRUE(CompareWithGolden(bitmap, c.golden));
    }
}

TEST_F(TextViewWindowTest, ScrollsWithItsScrollViewToKeepTheCaretInView)
{
    YWindow* window = MakeWindow(300, 200, "Scrolled");
    auto* view = new YTextView(YRect(0, 0, 285, 185), "text", YRect(2, 2, 283, 183), Y_FOLLOW_ALL,
        Y_WILL_DRAW | Y_NAVIGABLE);
    auto* scroller = new YScrollView("scroller", view, Y_FOLLOW_ALL, 0, false, true, Y_PLAIN_BORDER);
    window->AddChild(scroller);
    window->Show();
    ASSERT_TRUE(window->Lock());
    YScrollBar* bar = view->ScrollBar(Y_VERTICAL);
    ASSERT_NE(bar, nullptr);
    float low = -1, high = -1;
    bar->GetRange(&low, &high);
    // The range is how far the text exceeds the view, so it is 0 here and must grow as lines are
    // typed.
    EXPECT_EQ(high, 0);   // an empty text fits
    view->MakeFocus(true);
    window->Unlock();
    for (int i = 0; i < 40; i++) {
        Key(window, "a");
        Key(window, "\n");
    }
    ASSERT_TRUE(window->Lock());
    bar->GetRange(&low, &high);
    // What can be scrolled over: the 2 pixel margin above the text, the lines, and the margin
    // below, which is the distance from the text rect's bottom at 183 to the frame's.
    float extent = 2 + view->TextHeight(0, view->CountLines() - 1) + (view->Frame().Height() - 183);
    // The bar's highest value is that extent less what the view shows. The 1 is added because a
    // rect's height is the difference of its edges, both of which hold pixels: 0 to 185 is 186
    // rows.
    EXPECT_NEAR(high, extent - (view->Bounds().Height() + 1), 1);
    // The caret's line is in view, and the bar shows where the view is.
    float height = 0;
    YPoint caret = view->PointAt(view->TextLength(), &height);
    EXPECT_GE(caret.y, view->Bounds().top);
    EXPECT_LE(caret.y + height - 1, view->Bounds().bottom);
    EXPECT_EQ(bar->Value(), view->Bounds().top);
    EXPECT_GT(bar->Value(), 0);
    // Moving the bar scrolls the view.
    bar->SetValue(0);
    // The link works both ways: typing scrolled the view and moved the bar, and setting the bar
    // moves the view.
    EXPECT_EQ(view->Bounds().top, 0);
    window->Unlock();
}

TEST_F(TextViewWindowTest, DoubleClickSelectsTheWordUnderThePointer)
{
    YWindow* window = MakeWindow(300, 200, "Words");
    auto* view = new YTextView(kFrame, "text", kTextRect, Y_FOLLOW_ALL, Y_WILL_DRAW | Y_NAVIGABLE);
    window->AddChild(view);
    window->Show();
    ASSERT_TRUE(window->Lock());
    view->SetText("hello world, café señor \u201cquoted\u201d\u2014dash");
    view->MakeFocus(true);
    window->Unlock();
    // Each press is on one half of one character; the word is that
    // character's, even where the nearest caret place is past it.
    struct Case {
        // The byte offset at which the character starts, not its number: "é" and "ñ" take two
        // bytes, and the quotes and the dash three.
        int32 character;
        bool rightHalf;
        // The expected selection, from its first byte to the one after its last. For 38 it is 35
        // to 41: the closing quote and the dash, three bytes each, stand side by side and are
        // selected together.
        int32 start, end;
    } cases[] = {
        {4, true, 0, 5},      // the right half of hello's last letter
        {0, false, 0, 5},     // the left half of its first
        {6, false, 6, 11},    // world's first letter
        {10, true, 6, 11},    // world's last letter
        {11, true, 11, 12},   // the comma is a word of its own
        {5, true, 5, 6},      // as is the space after hello
        {16, true, 13, 18},   // the two bytes of café's last letter
        {21, true, 19, 25},   // señor's ñ
        {24, true, 19, 25},   // señor's last letter
        {29, false, 29, 35},  // a word in curly quotes is the word alone
        {34, true, 29, 35},
        {26, true, 26, 29},   // the opening quote
        {38, true, 35, 41},   // the closing quote and the dash after it
        {41, false, 41, 45},  // the word after the dash
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.character);
        ASSERT_TRUE(window->Lock());
        float height = 0;
        YPoint left = view->PointAt(c.character, &height);
        // The first byte tells the character's length: e2 for a quote gives 3, c3 for "é" gives 2,
        // and ASCII gives 1. Four-byte characters are not handled, and the text has none; adding
        // an emoji would need another case.
        uint8 lead = view->ByteAt(c.character);
        YPoint right = view->PointAt(c.character + (lead >= 0xe0 ? 3 : lead >= 0x80 ? 2 : 1));
        window->Unlock();
        // One pixel inside the character's own edge. On the right half the nearest caret place is
        // the one after the character, so a word search from there would take the neighbour.
        float x = c.rightHalf ? right.x - 1 : left.x + 1;
        YPoint where = view->ConvertToParent(YPoint(x, left.y + height / 2));
        Mouse(window, Y_MOUSE_DOWN, where, 1, 2);
        Mouse(window, Y_MOUSE_UP, where);
        int32 start, end;
        ASSERT_TRUE(window->Lock());
        view->GetSelection(&start, &end);
        window->Unlock();
        EXPECT_EQ(start, c.start);
        EXPECT_EQ(end, c.end);
    }
}

TEST_F(TextViewWindowTest, WordStepsStopAtPunctuationOfAnyScript)
{
    YWindow* window = MakeWindow(300, 200, "Word steps");
    auto* view = new YTextView(kFrame, "text", kTextRect, Y_FOLLOW_ALL, Y_WILL_DRAW | Y_NAVIGABLE);
    window->AddChild(view);
    window->Show();
    ASSERT_TRUE(window->Lock());
    // "été" is a word; the dash (three bytes) and the quotes are not.
    view->SetText("été\u2014two \u00abthree\u00bb");
    view->MakeFocus(true);
    view->Select(0, 0);
    window->Unlock();
    // Checks that nothing is selected and returns the caret. It uses EXPECT because ASSERT returns
    // without a value and cannot be used in a function that returns one.
    auto caret = [&] {
        int32 start = -1, end = -1;
        EXPECT_TRUE(window->Lock());
        view->GetSelection(&start, &end);
        window->Unlock();
        EXPECT_EQ(start, end);
        return start;
    };
    // The zero ends the string, as the helper takes the key as text like "H" or "\n".
    const char right[] = {Y_RIGHT_ARROW, 0};
    const char left[] = {Y_LEFT_ARROW, 0};
    Key(window, right, Y_OPTION_KEY);
    EXPECT_EQ(caret(), 5);   // the end of "été"
    Key(window, right, Y_OPTION_KEY);
    EXPECT_EQ(caret(), 11);   // over the dash, to the end of "two"
    Key(window, right, Y_OPTION_KEY);
    // From 11 the next word is "three", but the step ends at 12, after the space and before the
    // opening quote.
    EXPECT_EQ(caret(), 12);   // the space
    Key(window, right, Y_OPTION_KEY);
    EXPECT_EQ(caret(), 19);   // over the quote, to the end of "three"
    Key(window, left, Y_OPTION_KEY);
    EXPECT_EQ(caret(), 14);   // its start, after the quote
    Key(window, left, Y_OPTION_KEY);
    EXPECT_EQ(caret(), 8);   // the start of "two", after the dash
    Key(window, left, Y_OPTION_KEY);
    // From 8 the step goes back over the dash's three bytes and the whole of "été", whose accented
    // letters do not stop it.
    EXPECT_EQ(caret(), 0);
}

TEST_F(TextViewWindowTest, ADragThatRestsBelowTheViewScrollsOnToTheEnd)
{
    YWindow* window = MakeWindow(300, 200, "Drag past the edge");
    auto* view = new YTextView(YRect(0, 0, 285, 185), "text", YRect(2, 2, 283, 183), Y_FOLLOW_ALL,
        Y_WILL_DRAW | Y_NAVIGABLE);
    auto* scroller = new YScrollView("scroller", view, Y_FOLLOW_ALL, 0, false, true, Y_PLAIN_BORDER);
    window->AddChild(scroller);
    window->Show();
    std::string text;
    for (int i = 0; i < 80; i++)
        text += "line " + std::to_string(i) + "\n";
    ASSERT_TRUE(window->Lock());
    view->SetText(text.c_str());
    view->MakeFocus(true);
    YScrollBar* bar = view->ScrollBar(Y_VERTICAL);
    ASSERT_NE(bar, nullptr);
    float low = 0, high = 0;
    bar->GetRange(&low, &high);
    // Makes sure that the text is much taller than the view, so that a few scrolled lines cannot
    // pass for reaching the end.
    ASSERT_GT(high, 500);
    // Both points are converted now, while the view is unscrolled. The conversion depends on the
    // scroll position, so the same view point would give another place once the drag has moved the
    // text.
    YPoint first = view->ConvertToParent(YPoint(3, 8));
    // A little below the view: one move there reveals a line or two.
    YPoint below = view->ConvertToParent(YPoint(10, view->Bounds().bottom + 10));
    window->Unlock();
    Mouse(window, Y_MOUSE_DOWN, first);
    // The one move of this drag. With no further events, the scrolling after it must come from the
    // view itself.
    Mouse(window, Y_MOUSE_MOVED, below);
    // The pointer rests there: the text goes on scrolling, the selection
    // with it, until the last line is in view.
    EXPECT_TRUE(WaitFor([&] {
        // WaitFor repeats this until it gives true. The lock is taken for one look and given back,
        // so that the window can go on scrolling between looks.
        if (!window->Lock())
            return false;
        int32 start, end;
        view->GetSelection(&start, &end);
        float height = 0;
        YPoint last = view->PointAt(view->TextLength(), &height);
        // Reaching the end means three things at once: the selection covers the whole text, the
        // bottom row of the last line is inside the view, and the bar agrees with the scroll
        // position.
        bool done = start == 0 && end == view->TextLength() && last.y + height - 1 <= view->Bounds().bottom
            && bar->Value() == view->Bounds().top;
        window->Unlock();
        return done;
    }));
    // Ends the drag, so that the view is not still scrolling when the window goes away.
    Mouse(window, Y_MOUSE_UP, below);
}

TEST(TextView, ProgramEditsMoveOrDropTheUndoRecord)
{
    YTextView view(kFrame, "text", kTextRect, Y_FOLLOW_NONE, Y_WILL_DRAW);
    view.SetText("one two three");
    view.Select(4, 7);
    // Takes out "two", bytes 4 to 6, and leaves the blanks on both sides. The record now says to
    // put it back at 4.
    view.Clear();
    EXPECT_STREQ(view.Text(), "one  three");
    // Text inserted before the cleared place moves it.
    view.Insert(0, ">> ", 3);
    // Three bytes went in before that place, so the record must have moved from 4 to 7; at 4 the
    // word would land inside "one".
    view.Undo(nullptr);
    EXPECT_STREQ(view.Text(), ">> one two three");
    // A change inside what undo would take back leaves nothing to undo.
    view.Undo(nullptr);
    EXPECT_STREQ(view.Text(), ">> one  three");
    // This insertion is behind the recorded place and leaves it unmoved, so the next Undo still
    // restores "two" at 7.
    view.Insert(view.TextLength(), " <<", 3);
    view.Undo(nullptr);
    EXPECT_STREQ(view.Text(), ">> one two three <<");
    // Deletes "tw" out of the restored word. The record would now describe text that is not there,
    // so it is dropped and the following Undo changes nothing.
    view.Delete(7, 9);
    bool redo;
    EXPECT_EQ(view.UndoState(&redo), Y_UNDO_UNAVAILABLE);
    view.Undo(nullptr);
    EXPECT_STREQ(view.Text(), ">> one o three <<");
}

TEST_F(TextViewWindowTest, DraggedSelectionCarriesItsRunsAndMovesWhenDroppedOnItsView)
{
    YWindow* window = MakeWindow(300, 200, "Drag");
    auto* view = new YTextView(kFrame, "text", kTextRect, Y_FOLLOW_ALL, Y_WILL_DRAW);
    window->AddChild(view);
    window->Show();
    ASSERT_TRUE(window->Lock());
    view->SetStylable(true);
    view->SetText("drag me here");
    rgb_color red = make_color(255, 0, 0);
    view->SetFontAndColor(0, 4, nullptr, 0, &red);
    view->Select(0, 4);
    YMessage drag;
    YBitmap* image = nullptr;
    YPoint offset;
    YHandler* replyTo = nullptr;
    // Fills in what a drag of the selection would carry, so the drop can be tested without moving
    // a mouse. The handler it names for replies is the view itself.
    view->GetDragParameters(&drag, &image, &offset, &replyTo);
    EXPECT_EQ(drag.what, uint32(Y_SIMPLE_DATA));
    EXPECT_EQ(replyTo, view);
    const void* data = nullptr;
    ssize_t size = 0;
    ASSERT_EQ(drag.FindData("text/plain", Y_MIME_TYPE, &data, &size), Y_OK);
    EXPECT_EQ(std::string(static_cast<const char*>(data), size_t(size)), "drag");
    ASSERT_EQ(drag.FindData("application/x-vnd.Yeb-text_run_array", Y_MIME_TYPE, &data, &size), Y_OK);
    // The styles travel beside the text in the flat form and have to be unflattened. The array is
    // then the test's to free.
    text_run_array* runs = YTextView::UnflattenRunArray(data, size_t(size));
    ASSERT_NE(runs, nullptr);
    EXPECT_EQ(runs->runs[0].color, red);
    YTextView::FreeRunArray(runs);
    YPoint end = view->PointAt(view->TextLength());
    // Five pixels right of the last character, so the nearest caret place is the end of the text.
    YPoint screen = view->ConvertToScreen(YPoint(end.x + 5, end.y + 3));
    window->Unlock();

    drag.SetDropPoint(screen.x, screen.y, 0, 0);
    window->PostMessage(&drag);
    Settle(window);
    ASSERT_TRUE(window->Lock());
    EXPECT_STREQ(view->Text(), " me heredrag");
    rgb_color color;
    // Removing "drag" leaves 8 bytes, so the moved word lies at 8 to 11 and stays selected; offset
    // 9 is inside it.
    view->GetFontAndColor(9, nullptr, &color);
    EXPECT_EQ(color, red);
    int32 start, stop;
    view->GetSelection(&start, &stop);
    EXPECT_EQ(start, 8);
    EXPECT_EQ(stop, 12);
    // The move is a removal and an insertion, but one Undo takes back both, and the styles with
    // them.
    view->Undo(nullptr);
    EXPECT_STREQ(view->Text(), "drag me here");
    view->GetFontAndColor(1, nullptr, &color);
    EXPECT_EQ(color, red);
    window->Unlock();
}

TEST(TextView, ArrowKeysMoveAndExtendByCharacterWordAndLine)
{
    YTextView view(kFrame, "text", kTextRect, Y_FOLLOW_NONE, Y_WILL_DRAW);
    view.SetWordWrap(false);
    view.SetText("first line é\nsecond\nthird line here");
    int32 start, end;
    auto selection = [&] {
        view.GetSelection(&start, &end);
        return std::make_pair(start, end);
    };
    // Just before "é", whose two bytes are 11 and 12; the break is at 13, and the second line
    // starts at 14.
    view.Select(11, 11);
    view.KeyDown("\x1d", 1);   // right, over the two bytes of é
    EXPECT_EQ(selection(), std::make_pair(13, 13));
    view.KeyDown("\x1c", 1);   // left
    EXPECT_EQ(selection(), std::make_pair(11, 11));
    // Down keeps the column it started from across a shorter line.
    view.KeyDown("\x1f", 1);
    EXPECT_EQ(selection(), std::make_pair(20, 20));   // end of "second"
    view.KeyDown("\x1f", 1);
    int32 third = view.OffsetAt(2);
    // "second" has six characters. Landing beyond the sixth here shows that the column kept is the
    // one from the first line, not the end of the short line on the way.
    EXPECT_GT(selection().first, third + 6);
    view.KeyDown("\x1e", 1);   // up
    view.KeyDown("\x1e", 1);
    // The way back passes the short line again and still finds the first column.
    EXPECT_EQ(selection(), std::make_pair(11, 11));
    // Home and End go to the line's ends; the end is before the break.
    view.KeyDown("\x01", 1);
    EXPECT_EQ(selection(), std::make_pair(0, 0));
    view.KeyDown("\x04", 1);
    EXPECT_EQ(selection(), std::make_pair(13, 13));
}

TEST_F(TextViewWindowTest, FocusedSelectionAndCaretInAnActiveWindowLookAsBefore)
{
    YWindow* window = MakeWindow(200, 60, "Active");
    auto* view = new YTextView(YRect(0, 0, 199, 59), "text", YRect(4, 4, 195, 55), Y_FOLLOW_ALL,
        Y_WILL_DRAW | Y_NAVIGABLE);
    auto* caret = new YTextView(YRect(0, 40, 199, 59), "caret", YRect(4, 2, 195, 17), Y_FOLLOW_NONE,
        Y_WILL_DRAW);
    window->AddChild(view);
    window->AddChild(caret);
    window->Show();
    ASSERT_TRUE(window->Lock());
    view->SetStylable(true);
    view->SetText("Selected while focused\nin an active window");
    YFont bold(*yeb_bold_font);
    view->SetFontAndColor(0, 8, &bold, Y_FONT_ALL);
    // From "while" to the end of "an" on the second line, so the highlight crosses the line break.
    // The bold word before it stays outside.
    view->Select(9, 28);
    caret->SetText("caret");
    window->Unlock();
    // The test posts the activation itself, so the result does not depend on which window the
    // system has made active.
    YMessage activated(Y_WINDOW_ACTIVATED);
    activated.AddBool("active", true);
    window->PostMessage(&activated);
    Settle(window);
    ASSERT_TRUE(window->Lock());
    view->MakeFocus(true);
    window->Unlock();
    // The window draws what was invalidated when it gets to its queue.
    Settle(window);
    Settle(window);
    ASSERT_TRUE(window->Lock());
    EXPECT_TRUE(CompareWithGolden(*window->BackBuffer(), "text_view_active_32"));
    // The caret shows where the focus is.
    caret->MakeFocus(true);
    caret->Select(3, 3);
    window->Unlock();
    Settle(window);
    Settle(window);
    ASSERT_TRUE(window->Lock());
    // The bitmap uses the window's coordinates and this view sits 40 pixels down, so the caret's
    // place must be converted. Four rows below its top is a point inside the caret, which is drawn
    // black.
    YPoint at = caret->ConvertToParent(caret->PointAt(3));
    EXPECT_EQ(window->BackBuffer()->ColorAt(int32(at.x), int32(at.y) + 4), make_color(0, 0, 0));
    window->Unlock();
}

TEST_F(TextViewWindowTest, UnwrappedLinesWidenTheHorizontalScrollRange)
{
    YWindow* window = MakeWindow(200, 100, "Wide");
    auto* view = new YTextView(YRect(0, 0, 185, 85), "text", YRect(2, 2, 183, 83), Y_FOLLOW_ALL,
        Y_WILL_DRAW | Y_NAVIGABLE);
    // Set before typing, so that the line goes on growing instead of wrapping; a wrapped line
    // would not need horizontal scrolling.
    view->SetWordWrap(false);
    auto* scroller = new YScrollView("scroller", view, Y_FOLLOW_ALL, 0, true, true, Y_PLAIN_BORDER);
    window->AddChild(scroller);
    window->Show();
    ASSERT_TRUE(window->Lock());
    YScrollBar* bar = view->ScrollBar(Y_HORIZONTAL);
    ASSERT_NE(bar, nullptr);
    float low, high;
    bar->GetRange(&low, &high);
    EXPECT_EQ(high, 0);
    view->MakeFocus(true);
    window->Unlock();
    for (int i = 0; i < 60; i++)
        Key(window, "w");
    ASSERT_TRUE(window->Lock());
    bar->GetRange(&low, &high);
    // The same sum as for height: the left margin of 2, the line's width and one more pixel, less
    // the pixels the view shows, which are its width plus 1.
    EXPECT_NEAR(high, 2 + view->LineWidth(0) + 1 - (view->Bounds().Width() + 1), 1);
    EXPECT_GT(high, 0);
    // The caret at the line's end is in view.
    YPoint caret = view->PointAt(view->TextLength());
    EXPECT_LE(caret.x, view->Bounds().right);
    EXPECT_GE(caret.x, view->Bounds().left);
    // The caret was brought into view by scrolling, so the bar must show that position and not the
    // 0 it started from.
    EXPECT_EQ(bar->Value(), view->Bounds().left);
    window->Unlock();
}
