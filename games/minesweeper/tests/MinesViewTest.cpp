// The mine field's rules on fixed boards: flood fill against an independent
// fill, presses and chords, the first-open rule, the loss reveal, marks, the
// timer and pausing.

#include "TMinesView.h"

#include <gtest/gtest.h>
#include <testing/TestRoot.h>

#include <deque>
#include <set>
#include <string>
#include <vector>

namespace {

// Records what the game asks to be drawn, on a clock the test sets.
class TestField : public TMinesView {
public:
    TestField() : TMinesView(YRect(0, 0, 127, 127)) {}

    std::vector<int> cells;
    int faces = 0, counters = 0, timers = 0, records = 0;
    std::vector<std::pair<bool, bool>> pauseItem;
    double clock = 0;

    // A ready game on the board drawn as text: '*' a mine, '.' none.
    void Lay(const std::vector<std::string>& rows)
    {
        std::vector<bool> mines;
        for (const std::string& r : rows) {
            for (char c : r)
                mines.push_back(c == '*');
        }
        SetMines(mines);
    }
    void Press(int column, int row, Press kind = Press::Single)
    {
        uint8 prior[9];
        BlockImages(column, row, prior);
        ResolvePress(column, row, kind, prior);
    }
    std::string Picture() const
    {
        std::string s;
        for (int r = 0; r < Rows(); r++) {
            for (int c = 0; c < Columns(); c++)
                s += "0123456789FQmXw"[ImageAt(c, r)];
            s += '\n';
        }
        return s;
    }

protected:
    void RedrawCell(int index) override { cells.push_back(index); }
    void RedrawFace() override { faces++; }
    void RedrawCounter() override { counters++; }
    void RedrawTimer() override { timers++; }
    void SetPauseItem(bool enabled, bool marked) override { pauseItem.push_back({enabled, marked}); }
    void RecordCheck() override { records++; }
    double Now() override { return clock; }
};

const std::vector<std::string> kBoard = {
    "*.......",
    "........",
    "...*....",
    "........",
    "......**",
    "........",
    ".*......",
    "........",
};

// An independent flood: breadth first, stopping at numbered cells.
std::set<int> flood(const std::vector<std::string>& board, int column, int row)
{
    int w = int(board[0].size()), h = int(board.size());
    auto mine = [&](int c, int r) { return c >= 0 && r >= 0 && c < w && r < h && board[size_t(r)][size_t(c)] == '*'; };
    auto count = [&](int c, int r) {
        int n = 0;
        for (int dy = -1; dy <= 1; dy++)
            for (int dx = -1; dx <= 1; dx++)
                n += (dx || dy) && mine(c + dx, r + dy);
        return n;
    };
    std::set<int> opened;
    std::deque<std::pair<int, int>> queue {{column, row}};
    while (!queue.empty()) {
        auto [c, r] = queue.front();
        queue.pop_front();
        if (c < 0 || r < 0 || c >= w || r >= h || opened.count(r * w + c))
            continue;
        opened.insert(r * w + c);
        if (count(c, r) == 0) {
            for (int dy = -1; dy <= 1; dy++)
                for (int dx = -1; dx <= 1; dx++)
                    queue.push_back({c + dx, r + dy});
        }
    }
    return opened;
}

}   // namespace

class MinesViewTest : public testing::Test {
protected:
    void SetUp() override
    {
        gLevelColumns = 8;
        gLevelRows = 8;
        gLevelMines = 10;
    }
};

TEST_F(MinesViewTest, NewGamePlacesTheLevelsMines)
{
    TestField field;
    EXPECT_EQ(field.MineCount(), 10);
    EXPECT_EQ(field.GameState(), TMinesView::kReady);
    EXPECT_EQ(field.MinesLeft(), 10);
    EXPECT_TRUE(field.cells.empty());   // prepared without drawing
    for (int seed = 1; seed < 20; seed++) {
        srand(unsigned(seed));
        field.NewGame();
        EXPECT_EQ(field.MineCount(), 10);
    }
}

TEST_F(MinesViewTest, RandomCellsAreEquallyLikely)
{
    // A source whose range is RAND_MAX: every cell of a 3 x 3 board must come
    // up equally often when the values are taken in order.
    gLevelColumns = 3;
    gLevelRows = 3;
    gLevelMines = 1;
    static int next = 0;
    mines_rand = [] { return next++ % (RAND_MAX / 1000); };
    TestField field;
    std::vector<int> seen(9);
    for (int i = 0; i < 900; i++) {
        field.NewGame();
        for (int c = 0; c < 9; c++)
            seen[size_t(c)] += field.MineAt(c % 3, c / 3);
    }
    mines_rand = rand;
    for (int n : seen)
        EXPECT_EQ(n, 100);
}

TEST_F(MinesViewTest, FloodMatchesAnIndependentFillAndStopsAtMarks)
{
    TestField field;
    field.Lay(kBoard);
    field.Press(7, 0);
    std::set<int> expected = flood(kBoard, 7, 0);
    std::set<int> opened;
    for (int i = 0; i < 64; i++) {
        if (field.ImageAt(i % 8, i / 8) <= 8)
            opened.insert(i);
    }
    EXPECT_EQ(opened, expected);
    EXPECT_EQ(field.GameState(), TMinesView::kPlaying);

    TestField marked;
    marked.Lay(kBoard);
    marked.MarkCycle(4, 0);   // a flag
    marked.MarkCycle(5, 1);
    marked.MarkCycle(5, 1);   // a question mark
    marked.Press(7, 0);
    EXPECT_EQ(marked.ImageAt(4, 0), TMinesView::kFlag);
    EXPECT_EQ(marked.ImageAt(5, 1), TMinesView::kQuestion);
    EXPECT_EQ(marked.MinesLeft(), 9);
}

TEST_F(MinesViewTest, FirstOpenNeverExplodes)
{
    for (int seed = 0; seed < 50; seed++) {
        srand(unsigned(seed));
        TestField field;
        field.Lay(kBoard);
        field.Press(0, 0);   // a mine lies there
        EXPECT_NE(field.ImageAt(0, 0), TMinesView::kMineExploded);
        EXPECT_FALSE(field.MineAt(0, 0));
        EXPECT_EQ(field.MineCount(), 5);
        EXPECT_EQ(field.GameState(), TMinesView::kPlaying);
    }
}

TEST_F(MinesViewTest, PressesOnMarks)
{
    TestField field;
    field.Lay(kBoard);
    field.MarkCycle(1, 0);
    field.Press(1, 0);   // a flag: nothing
    EXPECT_EQ(field.ImageAt(1, 0), TMinesView::kFlag);
    EXPECT_EQ(field.GameState(), TMinesView::kReady);
    field.MarkCycle(1, 0);   // now a question mark: the press removes it and opens
    field.Press(1, 0);
    EXPECT_EQ(field.ImageAt(1, 0), 1);
    // The mark cycle ignores opened cells.
    field.MarkCycle(1, 0);
    EXPECT_EQ(field.ImageAt(1, 0), 1);
}

TEST_F(MinesViewTest, ChordsAndTheLossReveal)
{
    TestField field;
    field.Lay(kBoard);
    field.Press(1, 1);   // the 1 next to the corner mine
    ASSERT_EQ(field.ImageAt(1, 1), 1);
    // No flag around it: the chord opens nothing.
    std::string before = field.Picture();
    field.Press(1, 1, TMinesView::Press::Chord);
    EXPECT_EQ(field.Picture(), before);
    // A flag on a wrong cell: the chord opens the real mine and loses.
    field.MarkCycle(2, 0);
    field.MarkCycle(7, 7);   // another wrong flag elsewhere
    field.MarkCycle(6, 4);   // a right one
    field.Press(1, 1, TMinesView::Press::Chord);
    EXPECT_EQ(field.GameState(), TMinesView::kOver);
    EXPECT_EQ(field.FaceShown(), TMinesView::kLost);
    EXPECT_EQ(field.ImageAt(0, 0), TMinesView::kMineExploded);
    EXPECT_EQ(field.ImageAt(2, 0), TMinesView::kWrongFlag);
    EXPECT_EQ(field.ImageAt(7, 7), TMinesView::kWrongFlag);
    EXPECT_EQ(field.ImageAt(6, 4), TMinesView::kFlag);
    EXPECT_EQ(field.ImageAt(3, 2), TMinesView::kMineShown);
    EXPECT_EQ(field.pauseItem.back(), std::make_pair(false, false));
    // Presses after the game are ignored.
    field.Press(7, 0);
    EXPECT_EQ(field.ImageAt(7, 0), TMinesView::kCovered);

    // A chord on a covered or zero cell opens nothing.
    TestField other;
    other.Lay(kBoard);
    other.Press(5, 6, TMinesView::Press::Chord);
    EXPECT_EQ(other.GameState(), TMinesView::kReady);
}

TEST_F(MinesViewTest, WinningFlagsEveryMineAndZeroesTheCounter)
{
    gLevelColumns = 3;
    gLevelRows = 1;
    gLevelMines = 1;
    TestField field;
    field.Lay({"*.."});
    field.MarkCycle(2, 0);
    field.MarkCycle(1, 0);   // two flags: the counter goes below zero
    EXPECT_EQ(field.MinesLeft(), -1);
    field.MarkCycle(1, 0);
    field.MarkCycle(1, 0);   // back to covered (through the question mark)
    field.Press(1, 0);
    EXPECT_EQ(field.GameState(), TMinesView::kPlaying);   // a flag on a free cell is not opened
    field.MarkCycle(2, 0);
    field.MarkCycle(2, 0);   // question mark: still not opened
    field.Press(2, 0);
    EXPECT_EQ(field.GameState(), TMinesView::kOver);
    EXPECT_EQ(field.FaceShown(), TMinesView::kWon);
    EXPECT_EQ(field.ImageAt(0, 0), TMinesView::kFlag);
    EXPECT_EQ(field.MinesLeft(), 0);
    EXPECT_EQ(field.records, 1);
}

TEST_F(MinesViewTest, TimerStopsAt999AndPausesDoNotCount)
{
    TestField field;
    field.Lay(kBoard);
    field.clock = 5e6;
    field.Press(7, 0);
    field.clock = 7.5e6;
    field.Tick();
    EXPECT_EQ(field.Elapsed(), 2);
    field.TogglePause();
    EXPECT_EQ(field.GameState(), TMinesView::kPaused);
    EXPECT_EQ(field.pauseItem.back(), std::make_pair(true, true));
    field.clock = 500e6;
    field.Tick();
    EXPECT_EQ(field.Elapsed(), 2);
    std::string paused = field.Picture();
    field.Press(0, 7);   // ignored while paused
    EXPECT_EQ(field.Picture(), paused);
    field.TogglePause();
    field.clock += 1e6;
    field.Tick();
    EXPECT_EQ(field.Elapsed(), 3);
    field.clock += 5000e6;
    field.Tick();
    EXPECT_EQ(field.Elapsed(), 999);
    field.clock += 10e6;
    int timers = field.timers;
    field.Tick();
    EXPECT_EQ(field.Elapsed(), 999);
    EXPECT_EQ(field.timers, timers);
}

TEST_F(MinesViewTest, SurprisedFaceBecomesSmilingAfterThePress)
{
    TestField field;
    field.Lay(kBoard);
    field.SetFace(TMinesView::kSurprised);
    field.Press(7, 0);
    EXPECT_EQ(field.FaceShown(), TMinesView::kSmiling);
}
