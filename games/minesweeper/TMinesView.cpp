/*
 * Plays the game on fBoard, where each cell holds a mine flag and an image; images 0 to 8 mean
 * opened with that count. PrepareGame lays the mines, ResolvePress opens cells through OpenCell
 * and decides win or loss, and MarkCycle sets flags and question marks. fState goes from kReady
 * through kPlaying to kOver, with kPaused as a side step, and decides whether presses, marks and
 * ticks have an effect. Changes are reported through virtual hooks that are empty here and left to
 * a derived class.
 */
#include "TMinesView.h"

#include "MinesSettings.h"
#include "ground/Kernel.h"

#include <cstdlib>

int16 gLevelColumns = 8;
int16 gLevelRows = 8;
int16 gLevelMines = 10;
int (*mines_rand)() = rand;

TMinesView::TMinesView(YRect frame)
    : YView(frame, "MinesView", Y_FOLLOW_ALL_SIDES, Y_WILL_DRAW | Y_PULSE_NEEDED),
      fColumns(gLevelColumns),
      fRows(gLevelRows),
      fMines(gLevelMines),
      fFace(kSmiling),
      fElapsed(0),
      fMinesLeft(0),
      fStartTime(0),
      fPauseStart(0),
      fState(kReady),
      fDrawing(false)
{
    // Nothing can be drawn yet: virtual calls made in a constructor reach this class's empty
    // hooks, not those of a derived view.
    PrepareGame(false);
    fDrawing = true;
}

TMinesView::~TMinesView() = default;

void TMinesView::RedrawCell(int) {}
void TMinesView::RedrawFace() {}
void TMinesView::RedrawCounter() {}
void TMinesView::RedrawTimer() {}
void TMinesView::SetPauseItem(bool, bool) {}

void TMinesView::RecordCheck()
{
    check_for_record(fElapsed);
}

double TMinesView::Now()
{
    return double(system_time());
}

void TMinesView::SetImage(int index, uint8 image)
{
    if (fBoard[size_t(index)].image == image)
        return;
    fBoard[size_t(index)].image = image;
    if (fDrawing)
        RedrawCell(index);
}

int TMinesView::RandomCell()
{
    // Values of rand() in the top partial range are drawn again; the rest
    // are reduced to a cell, so every cell is equally likely.
    unsigned cells = unsigned(fColumns * fRows);
    unsigned range = unsigned(RAND_MAX) + 1u;
    // With 480 cells and a RAND_MAX of 2147483647, limit is 2147483520: the last 128 values are
    // drawn again, since they would favour cells 0 to 127.
    unsigned limit = range - range % cells;
    for (;;) {
        unsigned r = unsigned(mines_rand());
        if (r < limit)
            return int(r % cells);
    }
}

void TMinesView::PrepareGame(bool draw)
{
    fState = kReady;
    fFace = kSmiling;
    if (draw)
        RedrawFace();
    if (fBoard.empty())
        fBoard.assign(size_t(fColumns * fRows), Cell {0, kCovered});
    for (size_t i = 0; i < fBoard.size(); i++) {
        if (fBoard[i].image != kCovered) {
            fBoard[i].image = kCovered;
            if (draw)
                RedrawCell(int(i));
        }
        fBoard[i].mine = 0;
    }
    // Each mine needs a free cell or the inner loop never ends, so fMines must not exceed the
    // number of cells.
    for (int placed = 0; placed < fMines; placed++) {
        for (;;) {
            int cell = RandomCell();
            if (fBoard[size_t(cell)].mine == 0) {
                fBoard[size_t(cell)].mine = 1;
                break;
            }
        }
    }
    fElapsed = 0;
    if (draw)
        RedrawTimer();
    fMinesLeft = int16(fMines);
    if (draw)
        RedrawCounter();
}

void TMinesView::NewGame()
{
    PrepareGame(true);
}

// A short list leaves the remaining cells without mines, and entries past the board are ignored.
// fMinesLeft is not recounted.
void TMinesView::SetMines(const std::vector<bool>& mines)
{
    for (size_t i = 0; i < fBoard.size(); i++)
        fBoard[i].mine = i < mines.size() && mines[i] ? 1 : 0;
}

int TMinesView::MineCount() const
{
    int n = 0;
    for (const Cell& c : fBoard)
        n += c.mine;
    return n;
}

int TMinesView::NeighbourMines(int column, int row) const
{
    int n = 0;
    for (int dy = -1; dy <= 1; dy++) {
        for (int dx = -1; dx <= 1; dx++) {
            if ((dx != 0 || dy != 0) && OnBoard(column + dx, row + dy))
                n += fBoard[size_t(Index(column + dx, row + dy))].mine;
        }
    }
    return n;
}

// The caller must have ruled out a mine on the starting cell. The flood itself cannot reach one:
// it spreads only from cells with a count of 0, whose neighbours are all free.
void TMinesView::OpenCell(int column, int row)
{
    // The flood is depth-first, as the game has always opened it; an explicit
    // stack keeps the order without deep recursion.
    struct Step {
        int column;
        int row;
    };
    std::vector<Step> pending {{column, row}};
    while (!pending.empty()) {
        Step s = pending.back();
        pending.pop_back();
        int index = Index(s.column, s.row);
        // A cell can be pushed by several neighbours, and the later entries end here. So do flags
        // and question marks, which the flood leaves closed.
        if (fBoard[size_t(index)].image != kCovered)
            continue;
        int count = NeighbourMines(s.column, s.row);
        SetImage(index, uint8(count));
        if (count != 0)
            continue;
        // Neighbours in the order above-left ... below-right, pushed in
        // reverse so that the first is opened first.
        static const int order[8][2] = {{-1, -1}, {0, -1}, {1, -1}, {-1, 0}, {1, 0}, {-1, 1}, {0, 1}, {1, 1}};
        for (int i = 7; i >= 0; i--) {
            int c = s.column + order[i][0];
            int r = s.row + order[i][1];
            if (OnBoard(c, r))
                pending.push_back({c, r});
        }
    }
}

void TMinesView::BlockImages(int column, int row, uint8 images[9]) const
{
    for (int i = 0; i < 9; i++) {
        int c = column + i % 3 - 1;
        int r = row + i / 3 - 1;
        images[i] = OnBoard(c, r) ? fBoard[size_t(Index(c, r))].image : uint8(kCovered);
    }
}

bool TMinesView::Won() const
{
    for (const Cell& c : fBoard) {
        // Flags on mines play no part: the game is won when the last mine-free cell is open.
        if (c.mine == 0 && (c.image == kCovered || c.image == kFlag || c.image == kQuestion))
            return false;
    }
    return true;
}

void TMinesView::RevealLoss()
{
    for (size_t i = 0; i < fBoard.size(); i++) {
        Cell& c = fBoard[i];
        // The mine that was hit keeps kMineExploded, and a correctly flagged one keeps its flag.
        if (c.mine && (c.image == kCovered || c.image == kQuestion))
            SetImage(int(i), kMineShown);
        else if (!c.mine && c.image == kFlag)
            SetImage(int(i), kWrongFlag);
    }
}

// Works from `prior`, because the pressed look may have changed the images on the board. The block
// is first put back, then its covered cells are opened, and a loss is shown once the whole block
// is done.
void TMinesView::ResolvePress(int column, int row, Press kind, const uint8 prior[9])
{
    if (fState == kOver || fState == kPaused)
        return;
    bool block[9];
    for (int i = 0; i < 9; i++)
        block[i] = (kind == Press::Chord || i == 4) && OnBoard(column + i % 3 - 1, row + i / 3 - 1);
    auto cellOf = [&](int i) { return Index(column + i % 3 - 1, row + i / 3 - 1); };

    bool proceed = true;
    if (kind == Press::Chord) {
        int flags = 0;
        for (int i = 0; i < 9; i++) {
            if (block[i] && prior[i] == kFlag)
                flags++;
        }
        // An opened 2 needs exactly two flags around it; otherwise the chord only puts the block
        // back.
        proceed = prior[4] >= 1 && prior[4] <= 8 && prior[4] == flags;
        if (!proceed) {
            for (int i = 0; i < 9; i++) {
                if (block[i])
                    SetImage(cellOf(i), prior[i]);
            }
        }
    }
    if (proceed) {
        for (int i = 0; i < 9; i++) {
            // A question mark becomes covered here, since OpenCell opens nothing else. Flags stay
            // and are skipped below.
            if (block[i])
                SetImage(cellOf(i), prior[i] == kQuestion ? uint8(kCovered) : prior[i]);
        }
        for (int i = 0; i < 9; i++) {
            if (!block[i] || !(prior[i] == kCovered || prior[i] == kQuestion))
                continue;
            int index = cellOf(i);
            Cell& cell = fBoard[size_t(index)];
            // This applies only while the state is still kReady, before any cell is open. One mine
            // is added and one removed, so the total stays the same; the search needs a mine-free
            // cell to end.
            if (fState == kReady && cell.mine) {
                // The first opened cell never holds a mine: move it to a
                // free cell elsewhere.
                for (;;) {
                    int other = RandomCell();
                    if (other != index && fBoard[size_t(other)].mine == 0) {
                        fBoard[size_t(other)].mine = 1;
                        break;
                    }
                }
                cell.mine = 0;
            }
            if (cell.mine) {
                SetImage(index, kMineExploded);
                fState = kOver;
                fFace = kLost;
                // The other cells of a chord are still handled, so one chord can set off several
                // mines. kOver keeps the win check below from running.
                continue;
            }
            // An earlier cell of this chord may have flooded over this one.
            if (cell.image != kCovered)
                continue;
            if (fState == kReady) {
                fState = kPlaying;
                SetPauseItem(true, false);
                fStartTime = Now();
            }
            OpenCell(column + i % 3 - 1, row + i / 3 - 1);
            if (fState != kOver && Won()) {
                fState = kOver;
                fFace = kWon;
                RedrawFace();
                SetPauseItem(false, false);
                for (size_t m = 0; m < fBoard.size(); m++) {
                    if (fBoard[m].mine && fBoard[m].image != kFlag)
                        SetImage(int(m), kFlag);
                }
                if (fMinesLeft != 0) {
                    fMinesLeft = 0;
                    RedrawCounter();
                }
            }
        }
        if (fFace == kLost) {
            RedrawFace();
            SetPauseItem(false, false);
            RevealLoss();
        } else if (fFace == kWon) {
            // Runs once per win, since kOver turns away later presses at the top.
            RecordCheck();
        }
    }
    // A win or a loss has already replaced the surprised face and keeps its own.
    if (fFace == kSurprised) {
        fFace = kSmiling;
        RedrawFace();
    }
}

void TMinesView::MarkCycle(int column, int row)
{
    if (fState != kReady && fState != kPlaying)
        return;
    int index = Index(column, row);
    switch (fBoard[size_t(index)].image) {
        case kCovered:
            SetImage(index, kFlag);
            // May go below zero: an eleventh flag with 10 mines gives -1.
            fMinesLeft--;
            RedrawCounter();
            break;
        case kFlag:
            SetImage(index, kQuestion);
            fMinesLeft++;
            RedrawCounter();
            break;
        case kQuestion:
            SetImage(index, kCovered);
            break;
        default:
            break;
    }
}

void TMinesView::Tick()
{
    if (fState != kPlaying || fElapsed >= 999)
        return;
    // Taken from the clock rather than by counting pulses, so a late pulse loses no time. 12.7
    // seconds show as 12.
    double seconds = (Now() - fStartTime) / 1000000.0;
    long whole = long(seconds);
    if (whole != fElapsed) {
        fElapsed = int16(whole > 999 ? 999 : whole);
        RedrawTimer();
    }
}

void TMinesView::SetFace(int16 face)
{
    if (fFace == face)
        return;
    fFace = face;
    RedrawFace();
}

void TMinesView::Pulse()
{
    Tick();
}

void TMinesView::TogglePause()
{
    if (fState == kPaused) {
        SetPauseItem(true, false);
        // Set before the cells are redrawn, so that the hook can tell from the state whether the
        // game is paused.
        fState = kPlaying;
        for (size_t i = 0; i < fBoard.size(); i++) {
            if (fBoard[i].image != kCovered)
                RedrawCell(int(i));
        }
        // Moves the start by the length of the pause: started at 10 s, paused at 25 and resumed at
        // 40, it becomes 25 and the timer goes on from 15.
        fStartTime += Now() - fPauseStart;
        RedrawCounter();
        RedrawTimer();
    } else if (fState == kPlaying) {
        SetPauseItem(true, true);
        fState = kPaused;
        fPauseStart = Now();
        for (size_t i = 0; i < fBoard.size(); i++) {
            if (fBoard[i].image != kCovered)
                RedrawCell(int(i));
        }
        RedrawCounter();
        RedrawTimer();
    }
}
