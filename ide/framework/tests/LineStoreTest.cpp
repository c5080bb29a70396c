/*
 * Checks the line list's arithmetic and selection rules without a window. Positions follow from
 * each line's bottom, which inserting, resizing and removing must keep in step. Selection calls
 * also record which lines changed, and a caller collects these with TakeChangedLines.
 */
#include "VLineStore.h"

#include "PrefsRecords.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace {

std::vector<void*> Items(int count)
{
    std::vector<void*> items;
    for (int i = 0; i < count; i++)
        items.push_back(strdup("line"));
    return items;
}

}  // namespace

TEST(LineStore, GeometryOfSetAndInsertedLines)
{
    VLineStore lines;
    EXPECT_EQ(lines.ListHeight(), 0);
    EXPECT_EQ(lines.LineAt(100), 0);
    lines.SetList(Items(3), true);
    EXPECT_EQ(lines.LineBottom(0), 16);
    EXPECT_EQ(lines.LineBottom(2), 48);
    EXPECT_EQ(lines.ListHeight(), 49);
    EXPECT_EQ(lines.LineHeight(0), 17);   // the first line of a set list spans one row more
    EXPECT_EQ(lines.LineHeight(1), 16);
    EXPECT_EQ(lines.LineHeight(9), 0);
    EXPECT_EQ(lines.LineAt(16), 0);
    EXPECT_EQ(lines.LineAt(17), 1);
    EXPECT_EQ(lines.LineAt(1000), 2);
    VLineStore empty;
    empty.InsertLine(0, strdup("x"), 16);
    EXPECT_EQ(empty.LineBottom(0), 15);
    empty.InsertLine(9, strdup("y"), 10);   // clamped to the end
    EXPECT_EQ(empty.LineBottom(1), 25);
    empty.ResizeLine(0, 20);
    // The bottom goes from 15 to 20, and the line below moves by the same 5, from 25 to 30.
    EXPECT_EQ(empty.LineBottom(0), 20);   // top + height
    EXPECT_EQ(empty.LineBottom(1), 30);
    empty.RemoveLines(0, 5, true);
    EXPECT_EQ(empty.CountLines(), 0);
    EXPECT_EQ(empty.ListHeight(), 0);
}

TEST(LineStore, SelectionRulesAndArrows)
{
    VLineStore lines;
    lines.SetList(Items(5), true);
    // With nothing selected, the down arrow starts at the first line and the up arrow at the last.
    // At either end of the list they give -1.
    EXPECT_EQ(lines.NextLineToSelect(), 0);
    EXPECT_EQ(lines.PreviousLineToSelect(), 4);
    lines.SelectLines(1, 3, false, true);
    int32 first = -7;
    // Returns how many lines are selected and puts the first one's index in the argument.
    EXPECT_EQ(lines.FirstSelected(&first), 3);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(lines.LastSelected(), 3);
    int32 at = 1;
    EXPECT_TRUE(lines.NextSelected(&at));
    EXPECT_EQ(at, 2);
    lines.SelectLine(4, false, true);
    EXPECT_FALSE(lines.IsSelected(1));
    EXPECT_TRUE(lines.IsSelected(4));
    EXPECT_EQ(lines.NextLineToSelect(), -1);
    lines.SelectLine(0, true, true);   // extend keeps line 4
    EXPECT_TRUE(lines.IsSelected(4));
    EXPECT_EQ(lines.PreviousLineToSelect(), -1);
    lines.SetMultipleSelection(false);
    lines.SelectLine(2, true, true);   // a single-selection list never extends
    EXPECT_FALSE(lines.IsSelected(0));
    EXPECT_FALSE(lines.IsSelected(4));
    lines.TakeChangedLines();
    lines.SelectAll(false);
    EXPECT_EQ(lines.TakeChangedLines(), std::vector<int32>{2});
    lines.SelectLine(9, false, true);   // outside: ignored
    // A range that runs backwards selects nothing.
    lines.SelectLines(3, 1, false, true);
    EXPECT_EQ(lines.LastSelected(), -1);
}

TEST(LineStore, HighlightColourIsProcessWide)
{
    PrefsColor colour = HighlightColor();
    EXPECT_EQ(colour.red, 216);
    SetHighlightColor({1, 2, 3, 255});
    EXPECT_EQ(HighlightColor().blue, 3);
    // Puts the starting colour back, since later tests in the process would otherwise see the
    // changed one.
    SetHighlightColor({216, 216, 216, 255});
}
