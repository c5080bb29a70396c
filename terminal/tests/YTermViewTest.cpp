/*
 * Feeds output bytes to a terminal view and checks the screen, cursor, cell attributes and
 * messages that result. A table of inputs runs twice, once against expected screens and once cut
 * into single bytes, because a sequence may be split anywhere between messages. Further tests look
 * at packed cells, colours, the shift of the line store and the limit on pending input. The last
 * group connects the view to recorders through nodes; there the cells can be read at once, but
 * anything the view sends has to be waited for.
 */
#include <testing/TestRoot.h>
#include "TermTestSupport.h"

#include <gtest/gtest.h>

#include <random>

using namespace termtest;

namespace {

// Kept apart from the text that follows, because a hex escape in a literal takes in every hex
// digit after it: an 8 written straight after \x1b would become part of the escape. Both strings
// must stay defined above kScreenCases, which is built from them during initialization in order of
// definition.
const std::string E = "\x1b";
const std::string CSI = "\x1b[";

// One row of the table: input for a fresh view and the state it must leave. An empty screen list
// means that nothing visible is left. The cursor column can equal the number of columns, when a
// full line has not wrapped yet.
struct ScreenCase {
    const char* name;
    int32 columns;
    int32 rows;
    std::string input;
    std::vector<std::string> screen;   // rows, trailing spaces and empty rows removed
    int32 cursorRow;                   // relative to the top line
    int32 cursorColumn;
};

std::string Repeat(const std::string& text, int count)
{
    std::string out;
    for (int i = 0; i < count; i++)
        out += text;
    return out;
}

std::string NumberedLines(int from, int to)
{
    std::string out;
    for (int i = from; i <= to; i++)
        out += "line" + std::to_string(i) + (i < to ? "\r\n" : "");
    return out;
}

// Names must be unique, as they become test names. Wrapping is delayed: five characters on five
// columns leave the cursor at column 5, and only the sixth moves to the next line. Parameters
// count from 1 and the cursor from 0, so CSI 3;4 H followed by x ends at row 2, column 4. In
// HugeParameterClamped the parameter is 2^32 + 1; reduced to 32 bits it would be 1 and give "ac",
// while the clamped value moves back to column 0 and gives "cb".
const ScreenCase kScreenCases[] = {
    {"PlainTextAndCrLf", 10, 4, "ab\r\nc", {"ab", "c"}, 1, 1},
    {"LineFeedKeepsColumn", 10, 4, "ab\ncd", {"ab", "  cd"}, 1, 4},
    {"WidthCharactersLeaveColumnAtWidth", 5, 3, "abcde", {"abcde"}, 0, 5},
    {"NextCharacterWraps", 5, 3, "abcdef", {"abcde", "f"}, 1, 1},
    {"CrBeforeWrapStaysOnLine", 5, 3, "abcde\rX", {"Xbcde"}, 0, 1},
    {"BackspaceNotBelowZero", 10, 3, "ab\b\b\bX", {"Xb"}, 0, 1},
    {"BackspaceFromPendingWrap", 5, 3, "abcde\bX", {"abcdX"}, 0, 5},
    {"TabStops", 20, 3, "a\tb\tc", {"a       b       c"}, 0, 17},
    {"TabStopsAtLastColumn", 10, 3, "a\t\t\tb", {"a        b"}, 0, 10},
    {"BellAndOtherControlsDropped", 10, 3, "a\x07\x01\x0e\x7f\x85" "b", {"a\x7f" "b"}, 0, 3},
    {"HighBytesPrinted", 10, 3, "\xe9\xa0", {"\xe9\xa0"}, 0, 2},
    {"ScrollIntoHistory", 10, 3, "1\r\n2\r\n3\r\n4", {"2", "3", "4"}, 2, 1},
    {"CursorUpDownClamped", 10, 5, "\r\n\r\n" + CSI + "9A" "a" + CSI + "9B" "b", {"a", "", "", "", " b"}, 4, 2},
    {"CursorUpZeroMeansOne", 10, 5, "\r\n\r\n" + CSI + "0A" "x", {"", "x"}, 1, 1},
    {"CursorForwardBack", 10, 3, CSI + "3C" "a" + CSI + "20C" "b" + CSI + "2D" "c" + CSI + "99D" "d",
        {"d  a    cb"}, 0, 1},
    {"CursorPosition", 10, 5, CSI + "3;4Hx" + CSI + "H" "y", {"y", "", "   x"}, 0, 1},
    {"CursorPositionClamped", 10, 5, CSI + "99;99Hx", {"", "", "", "", "         x"}, 4, 10},
    {"CursorPositionZeroIsOne", 10, 5, CSI + "0;0Hx", {"x"}, 0, 1},
    {"HvpHasNoEffect", 10, 5, "ab" + CSI + "3;3fc", {"abc"}, 0, 3},
    {"VerticalPositionResetsColumn", 10, 5, "abc" + CSI + "3dx", {"abc", "", "x"}, 2, 1},
    {"ColumnAbsolute", 10, 3, "abcdef" + CSI + "2GX" + CSI + "0GY", {"YXcdef"}, 0, 1},
    {"EraseDisplayBelow", 10, 4, "aaaa\r\nbbbb\r\ncccc" + CSI + "2;3H" + CSI + "J", {"aaaa", "bb"}, 1, 2},
    {"EraseDisplayAbove", 10, 4, "aaaa\r\nbbbb\r\ncccc" + CSI + "2;3H" + CSI + "1J", {"", "   b", "cccc"}, 1, 2},
    {"EraseDisplayAllKeepsCursor", 10, 4, "aaaa\r\nbbbb" + CSI + "2J", {}, 1, 4},
    {"EraseDisplayThenHome", 10, 4, "aaaa\r\nbbbb" + CSI + "2J" + CSI + "Hz", {"z"}, 0, 1},
    {"EraseDisplayOtherModeNothing", 10, 4, "aaaa" + CSI + "3J", {"aaaa"}, 0, 4},
    {"EraseLineToEnd", 10, 3, "abcdef" + CSI + "3G" + CSI + "K", {"ab"}, 0, 2},
    {"EraseLineToCursor", 10, 3, "abcdef" + CSI + "3G" + CSI + "1K", {"   def"}, 0, 2},
    {"EraseLineAll", 10, 3, "abcdef" + CSI + "2K", {}, 0, 6},
    {"EraseCharacters", 10, 3, "abcdef\r" + CSI + "C" + CSI + "3X", {"a   ef"}, 0, 1},
    {"EraseCharactersPastEnd", 10, 3, "abc\r" + CSI + "C" + CSI + "9X" "\r" + CSI + "9C" "Z", {"a        Z"}, 0, 10},
    {"InsertCells", 10, 3, "abcdef\r" + CSI + "C" + CSI + "2@", {"a  bcdef"}, 0, 1},
    {"InsertCellsPushOut", 6, 3, "abcdef\r" + CSI + "3@", {"   abc"}, 0, 0},
    {"DeleteCells", 10, 3, "abcdef\r" + CSI + "C" + CSI + "2P", {"adef"}, 0, 1},
    {"DeleteCellsMany", 10, 3, "abcdef\r" + CSI + "C" + CSI + "99P", {"a"}, 0, 1},
    {"InsertMode", 10, 3, "abc\r" + CSI + "4hXY" + CSI + "4lZ", {"XYZbc"}, 0, 3},
    {"PrivateFourIsNotInsert", 10, 3, "abc\r" + CSI + "?4hX", {"Xbc"}, 0, 1},
    {"InsertLines", 10, 4, "1\r\n2\r\n3\r\n4" + CSI + "2H" + CSI + "L" "x", {"1", "x", "2", "3"}, 1, 1},
    {"DeleteLines", 10, 4, "1\r\n2\r\n3\r\n4" + CSI + "2;3H" + CSI + "2M" "x", {"1", "x"}, 1, 1},
    {"ScrollUpIgnoresRegion", 10, 4, "1\r\n2\r\n3\r\n4" + CSI + "2;3r" + CSI + "S", {"2", "3", "4"}, 0, 0},
    {"ScrollDown", 10, 4, "1\r\n2\r\n3\r\n4" + CSI + "2T", {"", "", "1", "2"}, 3, 1},
    {"RegionScrollsOnlyItself", 10, 6, "1\r\n2\r\n3\r\n4\r\n5\r\n6" + CSI + "2;4r" + CSI + "4H\nx",
        {"1", "3", "4", "x", "5", "6"}, 3, 1},
    {"RegionLinesOutsideRegion", 10, 6, "1\r\n2\r\n3\r\n4\r\n5\r\n6" + CSI + "2;4r" + CSI + "6H" + CSI + "L",
        {"1", "2", "3", "4", "5", "6"}, 5, 0},
    {"RegionInsertLinesInside", 10, 6, "1\r\n2\r\n3\r\n4\r\n5\r\n6" + CSI + "2;4r" + CSI + "3H" + CSI + "L",
        {"1", "2", "", "3", "5", "6"}, 2, 0},
    {"RegionMovesCursorHome", 10, 6, "abc\r\ndef" + CSI + "2;4r" "x", {"xbc", "def"}, 0, 1},
    {"RegionFullHeightRemoves", 10, 4, CSI + "2;3r" + CSI + "1;4r" + CSI + "4H\n\n" "x", {"", "", "", "x"}, 3, 1},
    {"RegionTooSmallIgnored", 10, 4, "ab" + CSI + "2;2r" "c", {"abc"}, 0, 3},
    {"RegionBottomBeyondScreenClamped", 10, 4, "1\r\n2\r\n3\r\n4" + CSI + "2;30r" + CSI + "4H\nx",
        {"1", "3", "4", "x"}, 3, 1},
    {"PrivateRegionIgnored", 10, 4, "ab" + CSI + "?2;3r" "c", {"abc"}, 0, 3},
    {"IndexAndReverseIndex", 10, 4, "a" + E + "Db" + E + "M" + E + "Mc", {"  c", "a", " b"}, 0, 3},
    {"ReverseIndexAtTopInsertsLine", 10, 3, "1\r\n2\r\n3" + CSI + "H" + E + "Mx", {"x", "1", "2"}, 0, 1},
    {"ReverseIndexRegionTop", 10, 5, "1\r\n2\r\n3\r\n4\r\n5" + CSI + "2;4r" + CSI + "2H" + E + "Mx",
        {"1", "x", "2", "3", "5"}, 1, 1},
    {"SaveRestoreCursor", 10, 4, "ab" + E + "7" "\r\ncd" + E + "8" "X", {"abX", "cd"}, 0, 3},
    {"RestoreWithoutSave", 10, 4, "ab\r\ncd" + E + "8" "X", {"Xb", "cd"}, 0, 1},
    {"UnknownEscapeDroppedWithByte", 10, 3, "a" + E + "(Bb" + E + "=c", {"aBbc"}, 0, 4},
    {"CrInsideCsiEndsIt", 10, 3, "abc" + CSI + "1\rX", {"abcX"}, 0, 4},
    {"IntermediateEndsCsi", 10, 3, "ab" + CSI + "1 qc", {"abqc"}, 0, 4},
    {"ManyParametersIgnored", 10, 3, CSI + "1;1;1;1;1;1;1;1;1;1;1;1;1;1;3;4Hx", {"x"}, 0, 1},
    {"HugeParameterClamped", 10, 3, "ab" + CSI + "4294967297D" "c", {"cb"}, 0, 1},
    {"PrivateBraceUnknownFinal", 10, 3, "a" + E + "{1;2;3zb", {"ab"}, 0, 2},
    {"StoreShiftKeepsText", 10, 5, NumberedLines(1, 2003), {"line1999", "line2000", "line2001", "line2002", "line2003"}, 4, 8},
};

class ScreenTableTest : public testing::TestWithParam<ScreenCase> {};

TEST_P(ScreenTableTest, GivesScreenAndCursor)
{
    const ScreenCase& c = GetParam();
    auto view = MakeView(c.columns, c.rows);
    Feed(*view, c.input);
    EXPECT_EQ(ScreenText(*view), c.screen);
    // CursorRow counts from the oldest line in the store, so history has to be taken off to get a
    // screen row. With 4 lines on 3 rows the cursor is on row 3, the top line is 1 and the table
    // says 2.
    EXPECT_EQ(view->CursorRow() - view->TopLine(), c.cursorRow);
    EXPECT_EQ(view->CursorColumn(), c.cursorColumn);
    // Each input in the table ends outside a sequence, so bytes still pending would mean that the
    // interpreter missed an end.
    EXPECT_EQ(view->PendingInput(), 0u);
}

// Compares two views with each other instead of with the table, so it covers state the table does
// not list. An error that both views share passes here and is left to the test above.
TEST_P(ScreenTableTest, ByteAtATimeGivesTheSameState)
{
    const ScreenCase& c = GetParam();
    auto whole = MakeView(c.columns, c.rows);
    auto bytewise = MakeView(c.columns, c.rows);
    Feed(*whole, c.input);
    FeedBytewise(*bytewise, c.input);
    EXPECT_EQ(FullState(*whole), FullState(*bytewise));
}

// The suffix function puts the case name into the test name, as in
// Sequences/ScreenTableTest.GivesScreenAndCursor/TabStops. GoogleTest accepts only letters, digits
// and underscores there.
INSTANTIATE_TEST_SUITE_P(Sequences, ScreenTableTest, testing::ValuesIn(kScreenCases),
    [](const testing::TestParamInfo<ScreenCase>& info) { return std::string(info.param.name); });

// A cell packs four bytes: the character in bits 0 to 7, then flags, foreground and background.
// The casts drop what lies above the wanted byte, so 0x04020161 gives foreground 2, background 4,
// flags 1 and the character 'a'.
uint8 Fg(uint32 cell) { return uint8(cell >> 16); }
uint8 Bg(uint32 cell) { return uint8(cell >> 24); }
uint8 Flags(uint32 cell) { return uint8(cell >> 8); }

}   // namespace

TEST(YTermViewTest, SgrSplitAcrossMessagesColoursText)
{
    auto view = MakeView(20, 4);
    // The cut falls inside the number 31. The digit 3 has to wait for the rest; otherwise the
    // second message would print "1mred" as text.
    Feed(*view, CSI + "3");
    EXPECT_GT(view->PendingInput(), 0u);
    Feed(*view, "1mred");
    EXPECT_EQ(view->PendingInput(), 0u);
    uint32 cell = view->ReadCell(0, 0);
    EXPECT_EQ(char(cell & 0xFF), 'r');
    EXPECT_EQ(Fg(cell), YTermView::IndexForColor(255, 0, 0));
    EXPECT_EQ(Bg(cell), view->TextBackground());
}

TEST(YTermViewTest, SgrAttributes)
{
    // The whole flag byte is compared, so a stray flag fails as well. Of the codes that switch an
    // attribute off, 24 clears underline, while 22, 25 and 27 leave bold, blink and inverse set.
    struct Case {
        const char* sgr;
        uint8 flags;
    } cases[] = {
        {"1", kTermBold}, {"4", kTermUnderline}, {"5", kTermBlink}, {"7", kTermInverse},
        {"1;4;5;7", kTermBold | kTermUnderline | kTermBlink | kTermInverse},
        {"4;24", 0}, {"7;0", 0}, {"1;22", kTermBold}, {"5;25", kTermBlink}, {"7;27", kTermInverse},
        {"1;", 0},   // an empty last parameter counts as 0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sgr);
        auto view = MakeView(20, 4);
        Feed(*view, CSI + c.sgr + "mx");
        EXPECT_EQ(Flags(view->ReadCell(0, 0)), c.flags);
    }
}

TEST(YTermViewTest, SgrColours)
{
    // Row i belongs to the codes 30 + i and 40 + i. The bits of i choose the parts, 1 for red, 2
    // for green and 4 for blue, so 3 is red and green, which is yellow.
    const uint8 rgb[8][3] = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {255, 255, 0}, {0, 0, 255},
        {255, 0, 255}, {0, 255, 255}, {255, 255, 255}};
    for (int i = 0; i < 8; i++) {
        SCOPED_TRACE(i);
        auto view = MakeView(20, 4);
        // Pairing i with 7 - i always gives two different colours, so swapped foreground and
        // background would show. For i = 1 the sequence is 31;46, red on cyan. The empty CSI m
        // before Y must then undo both.
        Feed(*view, CSI + std::to_string(30 + i) + ";" + std::to_string(40 + (7 - i)) + "mx" + CSI + "mY");
        uint32 cell = view->ReadCell(0, 0);
        EXPECT_EQ(Fg(cell), YTermView::IndexForColor(rgb[i][0], rgb[i][1], rgb[i][2]));
        EXPECT_EQ(Bg(cell), YTermView::IndexForColor(rgb[7 - i][0], rgb[7 - i][1], rgb[7 - i][2]));
        // The mask removes the character byte and leaves flags and both colours to compare with
        // the blank attribute.
        EXPECT_EQ(view->ReadCell(0, 1) & 0xFFFFFF00u, view->BlankAttribute());
    }
}

TEST(YTermViewTest, RestoreBeforeSaveGivesAttributeZero)
{
    auto view = MakeView(20, 4);
    // The red text moves the cursor and changes the attribute first, so the restore has something
    // to undo in both.
    Feed(*view, CSI + "31mab" + E + "8");
    EXPECT_EQ(view->CurrentAttribute(), 0u);
    EXPECT_EQ(view->CursorColumn(), 0);
}

TEST(YTermViewTest, ApplicationCursorKeysMode)
{
    auto view = MakeView(20, 4);
    Feed(*view, CSI + "?1h");
    EXPECT_TRUE(view->ApplicationCursorKeys());
    Feed(*view, CSI + "?1l");
    EXPECT_FALSE(view->ApplicationCursorKeys());
    // The mode has to be off at this point, as the line above leaves it; otherwise the check could
    // not tell that the sequence without '?' changes nothing.
    Feed(*view, CSI + "1h");   // mode 1, not 1001
    EXPECT_FALSE(view->ApplicationCursorKeys());
}

TEST(YTermViewTest, PrivateColourAndBlinkSequences)
{
    auto view = MakeView(20, 4);
    // The parameter is scaled by 100000 here: 5 is read back as 500000.
    Feed(*view, E + "{5b");
    EXPECT_EQ(view->BlinkInterval(), 500000);
    // Six parameters make two colours, red, green and blue of the foreground first and then of the
    // background. The final byte selects the pair: c for the cursor, s for the selection.
    Feed(*view, E + "{255;0;0;0;0;255c");
    EXPECT_EQ(view->CursorForeground(), YTermView::IndexForColor(255, 0, 0));
    EXPECT_EQ(view->CursorBackground(), YTermView::IndexForColor(0, 0, 255));
    Feed(*view, E + "{0;255;0;255;255;0s");
    EXPECT_EQ(view->SelectionForeground(), YTermView::IndexForColor(0, 255, 0));
    EXPECT_EQ(view->SelectionBackground(), YTermView::IndexForColor(255, 255, 0));
}

TEST(YTermViewTest, TextColoursRecolourStoredRuns)
{
    auto view = MakeView(20, 4);
    // Row 0 holds "plain" in columns 0 to 4 and "red" in columns 5 to 7. The reset before "next"
    // puts the current attribute back to the text colours, so it has to follow the change below
    // too.
    Feed(*view, "plain" + CSI + "31mred" + CSI + "m\r\nnext");
    uint8 red = YTermView::IndexForColor(255, 0, 0);
    Feed(*view, E + "{255;255;255;0;0;255d");
    uint8 white = YTermView::IndexForColor(255, 255, 255);
    uint8 blue = YTermView::IndexForColor(0, 0, 255);
    EXPECT_EQ(view->TextForeground(), white);
    EXPECT_EQ(view->TextBackground(), blue);
    EXPECT_EQ(view->BlankAttribute(), (uint32(blue) << 24) | (uint32(white) << 16));
    EXPECT_EQ(view->CurrentAttribute(), view->BlankAttribute());
    // Runs in the old text colours follow; the red run keeps its red.
    EXPECT_EQ(Fg(view->ReadCell(0, 0)), white);
    EXPECT_EQ(Bg(view->ReadCell(0, 0)), blue);
    EXPECT_EQ(Fg(view->ReadCell(0, 5)), red);
    // Foreground and background are matched separately: the red run was written on the old text
    // background, so that half of its attribute changes while the red stays.
    EXPECT_EQ(Bg(view->ReadCell(0, 5)), blue);
    EXPECT_EQ(Fg(view->ReadCell(1, 0)), white);
}

TEST(YTermViewTest, StoreShiftAtTwoThousandLines)
{
    auto view = MakeView(10, 5);
    // Fills rows 0 to 1999 without going further, so line1 is still in the store and the next line
    // break is the one that shifts it.
    Feed(*view, NumberedLines(1, 2000));
    EXPECT_EQ(view->CursorRow(), 1999);
    EXPECT_EQ(LineText(*view, 0, 10), "line1");
    Feed(*view, "\r\nline2001");
    // The cursor reaching row 2000 shifted the store: the first 1000 lines
    // are gone and the cursor is on the same text.
    EXPECT_EQ(view->CursorRow(), 1000);
    EXPECT_EQ(LineText(*view, 0, 10), "line1001");
    EXPECT_EQ(LineText(*view, 999, 10), "line2000");
    EXPECT_EQ(LineText(*view, 1000, 10), "line2001");
    // Row 1001 held line1002 before the shift. It must be empty now, or old text would turn up
    // below the cursor.
    EXPECT_EQ(view->LineLength(1001), 0);
    // With 5 rows and the cursor on the last of them, the top line is 1000 - 4 = 996.
    EXPECT_EQ(view->TopLine(), 996);
}

TEST(YTermViewTest, EndlessSequencesStayBounded)
{
    // Each input is about a million bytes with no final byte: digits, empty parameters, parameters
    // of the private brace form, and repeated prefix characters. None of them may make the pending
    // input grow with its length.
    const std::string endless[] = {
        CSI + Repeat("1234567890", 100000),
        CSI + Repeat(";", 1000000),
        E + "{" + Repeat("9;", 500000),
        CSI + Repeat("?", 1000000),
    };
    for (const std::string& input : endless) {
        auto view = MakeView(20, 4);
        // The limit is checked after every piece, since a look at the end alone would miss a
        // buffer that grew and was dropped in between.
        for (size_t at = 0; at < input.size(); at += 1024) {
            Feed(*view, input.substr(at, 1024));
            ASSERT_LT(view->PendingInput(), uint32(kTermMaxSequence));
        }
        // The overlong sequence ends at its final byte, which is dropped
        // with it; what follows is ordinary output.
        Feed(*view, "mok");
        EXPECT_EQ(ScreenText(*view), std::vector<std::string>{"ok"});
        // Had the m been carried out with whatever parameters were kept, the attribute could
        // differ from the blank one.
        EXPECT_EQ(view->CurrentAttribute(), view->BlankAttribute());
    }
}

TEST(YTermViewTest, CutSequenceWaitsForTheRest)
{
    const std::string input = "a" + CSI + "12;3";
    auto view = MakeView(20, 4);
    Feed(*view, input);
    // The 'a' before the sequence is printed at once and does not count as pending.
    EXPECT_EQ(view->PendingInput(), 6u);   // ESC [ 1 2 ; 3
    Feed(*view, "Hb");
    EXPECT_EQ(view->PendingInput(), 0u);
    // Row 12 is clamped to the last of the 4 rows, index 3. Column 3 is index 2, where b is
    // printed, which leaves the cursor at 3.
    EXPECT_EQ(view->CursorRow(), 3);
    EXPECT_EQ(view->CursorColumn(), 3);
    EXPECT_EQ(LineText(*view, 3, 20), "  b");
}

// Random bytes, weighted towards the sequence alphabet, fed whole and in
// random pieces must give the same state and never leave more pending than
// a sequence may hold.
TEST(YTermViewTest, RandomInputFedInPiecesEqualsWhole)
{
    // One byte in eight is fully random, including zero and high bytes; the others come from this
    // list. The sizeof - 1 leaves out the terminating zero of the array.
    const char alphabet[] = "\x1b[{;?0123456789ABCDGHJKLMPSTXdfhlmnr@78\r\n\b\t abcxyz";
    std::mt19937 random(99);
    for (int round = 0; round < 40; round++) {
        std::string input;
        for (int i = 0; i < 3000; i++)
            input += random() % 8 == 0 ? char(random()) : alphabet[random() % (sizeof(alphabet) - 1)];
        auto whole = MakeView(int32(random() % 90), int32(random() % 30));
        // Takes its size from the first view instead of drawing again, so both have the same
        // dimensions, even where the random numbers asked for 0 columns or rows.
        auto pieces = MakeView(whole->Width(), whole->Height());
        Feed(*whole, input);
        for (size_t at = 0; at < input.size();) {
            // Pieces are 1 to 17 bytes long. The last may reach past the end, where substr
            // shortens it and the loop stops.
            size_t length = 1 + random() % 17;
            Feed(*pieces, input.substr(at, length));
            at += length;
            ASSERT_LT(pieces->PendingInput(), uint32(kTermMaxSequence));
        }
        ASSERT_EQ(FullState(*whole), FullState(*pieces)) << "round " << round;
    }
}

// ---- the view's messages

#include "NodeRecorder.h"

namespace {

// A view whose outgoing nodes each lead to a sink with a recorder; control stays unconnected. The
// order of the members matters: recorders need their sinks and the view needs its nodes, so these
// are built first. The view comes last and is therefore destroyed first, while the nodes still
// exist.
struct ViewWithNodes {
    RNode data, ack, scroller, boss, control;
    RNode dataSink, ackSink, scrollerSink, bossSink;
    NodeRecorder dataRecorder{dataSink}, ackRecorder{ackSink}, scrollerRecorder{scrollerSink},
        bossRecorder{bossSink};
    YTermView view{data, ack, scroller, boss, control};
    ViewWithNodes()
    {
        data.Connect(dataSink);
        ack.Connect(ackSink);
        scroller.Connect(scrollerSink);
        boss.Connect(bossSink);
        view.SetSize(20, 6);
    }
    // Calls the view directly on the test's thread, with no looper in between. The message still
    // belongs to the caller and is deleted as soon as the call returns.
    void Data(const std::string& bytes)
    {
        YMessage* message = make_term_data(bytes.data(), bytes.size());
        view.MessageReceived(message);
        delete message;
    }
};

}   // namespace

TEST(YTermViewMessagesTest, CursorPositionReportGoesOutAsInput)
{
    ViewWithNodes v;
    v.Data(CSI + "3;5H" + CSI + "6n" + CSI + "5n");
    auto replies = v.dataRecorder.WaitFor(1);
    // Stops the test here if nothing arrived, because the next lines index the vector.
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].what, 0u);
    EXPECT_EQ(replies[0].bytes, "\x1b[3;5R");
    // A second reply would arrive late, if at all, so the test waits before it counts again.
    // Without the pause the check could pass too early.
    snooze(50000);
    EXPECT_EQ(v.dataRecorder.Now().size(), 1u);   // CSI 5 n asks nothing
}

TEST(YTermViewMessagesTest, EveryDataMessageIsAcknowledgedAndReportsScrollState)
{
    ViewWithNodes v;
    v.Data("one\r\n");
    v.Data(CSI + "3");   // a cut sequence is acknowledged too
    v.Data("1mtwo");
    auto acks = v.ackRecorder.WaitFor(3);
    ASSERT_EQ(acks.size(), 3u);
    for (const Received& ack : acks)
        EXPECT_EQ(ack.what, 0u);
    // Three messages give three scroll states, although the second one only holds the start of a
    // sequence and changes no text.
    auto states = v.scrollerRecorder.WaitFor(3);
    ASSERT_EQ(states.size(), 3u);
    EXPECT_EQ(states[2].what, uint32('v&r'));
    EXPECT_TRUE(states[2].copy.HasData("v"));
    EXPECT_TRUE(states[2].copy.HasData("r"));
    EXPECT_TRUE(states[2].copy.HasData(""));
    // The cursor flag marks the cell under the cursor between messages.
    EXPECT_TRUE((v.view.ReadCell(1, 3) >> 8) & kTermCursor);
    // "two" fills columns 0 to 2 of row 1 and leaves the cursor at column 3, so the cell of its
    // last letter must not carry the flag.
    EXPECT_FALSE((v.view.ReadCell(1, 2) >> 8) & kTermCursor);
}

TEST(YTermViewMessagesTest, EndOfInputClosesTheBossNode)
{
    ViewWithNodes v;
    // The message lives on the stack, so MessageReceived must not delete it.
    YMessage end(RNODE_END_OF_INPUT);
    v.view.MessageReceived(&end);
    auto boss = v.bossRecorder.WaitFor(1);
    ASSERT_EQ(boss.size(), 1u);
    EXPECT_EQ(boss[0].what, RNODE_END_OF_INPUT);
}

TEST(YTermViewMessagesTest, TextColoursTellTheBossTheBackground)
{
    ViewWithNodes v;
    v.Data(E + "{0;0;0;0;0;255d");
    auto boss = v.bossRecorder.WaitFor(1);
    ASSERT_EQ(boss.size(), 1u);
    // The index of the background travels as the message code itself. It comes from the last three
    // parameters, 0;0;255; the first three set the foreground.
    EXPECT_EQ(boss[0].what, uint32(YTermView::IndexForColor(0, 0, 255)));
}

TEST(YTermViewMessagesTest, HeldOutputIsInterpretedWhenTheHoldEnds)
{
    ViewWithNodes v;
    v.view.SetOutputHold(true);
    // Data deletes its message on return, so the view has to keep the held bytes itself until the
    // hold ends.
    v.Data("held ");
    v.Data("twice");
    EXPECT_EQ(LineText(v.view, 0, 20), "");
    // Held output is not acknowledged, so the sender waits.
    snooze(50000);
    EXPECT_TRUE(v.ackRecorder.Now().empty());
    v.view.SetOutputHold(false);
    // The text is checked without waiting, so ending the hold must interpret both messages, in
    // order, before SetOutputHold returns. Only the acknowledgement needs a wait, as it travels
    // through a node.
    EXPECT_EQ(LineText(v.view, 0, 20), "held twice");
    EXPECT_EQ(v.ackRecorder.WaitFor(1).size(), 1u);
}
