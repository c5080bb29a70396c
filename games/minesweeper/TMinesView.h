#pragma once
// The mine field's game: the board and what each cell shows, new games and the
// placing of the mines, opening with flood fill, marks, chords, winning and
// losing, the timer, the mines-left counter and pausing.
//
// The state lives in the mine field view. Everything that changes what is
// shown calls one of the Redraw hooks, which the game window's drawing
// implements; the view's own drawing is not part of this class. All calls run
// in the game window's thread.

#include "View.h"

#include <cstdint>
#include <vector>

// The current level, process-wide: Beginner 8 x 8 with 10 mines to start.
extern int16 gLevelColumns;
extern int16 gLevelRows;
extern int16 gLevelMines;

// The random source of mine placement: the platform's rand unless a test
// sets another with the same range (0 to RAND_MAX).
extern int (*mines_rand)();

class TMinesView : public YView {
public:
    enum Image : uint8 {
        kOpenedEmpty = 0,   // 1 to 8: opened with that many neighbouring mines
        kCovered = 9,
        kFlag = 10,
        kQuestion = 11,
        kMineShown = 12,
        kMineExploded = 13,
        kWrongFlag = 14,
    };
    enum Face : int16 { kSmiling = 0, kSmilingPressed = 1, kSurprised = 2, kWon = 3, kLost = 4 };
    enum State : int16 { kReady = 0, kPlaying = 1, kOver = 2, kPaused = 3 };
    enum class Press { Single, Chord };

    // Prepares the first game on the current level without drawing.
    explicit TMinesView(YRect frame);
    ~TMinesView() override;

    void NewGame();
    void OpenCell(int column, int row);
    // A press on the field ended over (column, row). `prior` holds the images
    // the 3 x 3 block around it showed before it was pressed, row by row from
    // the top left (entries off the board are ignored); a single press uses
    // only the middle one.
    void ResolvePress(int column, int row, Press kind, const uint8 prior[9]);
    // A secondary-button press landed on the cell.
    void MarkCycle(int column, int row);
    void TogglePause();
    // The face button's picture, as the press tracking shows it.
    void SetFace(int16 face);
    // Brings the timer up to date (the view's pulse, every 100 ms).
    void Tick();
    void Pulse() override;

    // The images of the block around a cell, as ResolvePress takes them.
    void BlockImages(int column, int row, uint8 images[9]) const;

    int Columns() const { return fColumns; }
    int Rows() const { return fRows; }
    uint8 ImageAt(int column, int row) const { return fBoard[Index(column, row)].image; }
    bool MineAt(int column, int row) const { return fBoard[Index(column, row)].mine != 0; }
    int MineCount() const;
    int NeighbourMines(int column, int row) const;
    int16 FaceShown() const { return fFace; }
    int16 Elapsed() const { return fElapsed; }
    int16 MinesLeft() const { return fMinesLeft; }
    int16 GameState() const { return fState; }

    // Lays out the mines of a ready game by hand (one flag per cell, row by
    // row), for replaying a known board.
    void SetMines(const std::vector<bool>& mines);

protected:
    // What the game window draws and enables; nothing by default.
    virtual void RedrawCell(int index);
    virtual void RedrawFace();
    virtual void RedrawCounter();
    virtual void RedrawTimer();
    virtual void SetPauseItem(bool enabled, bool marked);
    // Called when a game has been won (the best-times check).
    virtual void RecordCheck();
    // Microseconds since boot.
    virtual double Now();
    // Shows `image` on a cell without any game rule (the pressed look of a
    // held button, and putting the prior image back).
    void ShowImage(int column, int row, uint8 image) { SetImage(Index(column, row), image); }
    bool IsOnBoard(int column, int row) const { return OnBoard(column, row); }

private:
    struct Cell {
        uint8 mine;
        uint8 image;
    };

    int Index(int column, int row) const { return row * fColumns + column; }
    bool OnBoard(int column, int row) const
    {
        return column >= 0 && row >= 0 && column < fColumns && row < fRows;
    }
    void SetImage(int index, uint8 image);
    int RandomCell();
    void PrepareGame(bool draw);
    bool Won() const;
    void RevealLoss();

    int fColumns;
    int fRows;
    int fMines;
    std::vector<Cell> fBoard;
    int16 fFace;
    int16 fElapsed;
    int16 fMinesLeft;
    double fStartTime;
    double fPauseStart;
    int16 fState;
    bool fDrawing;
};
