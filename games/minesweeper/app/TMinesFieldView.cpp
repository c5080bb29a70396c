/*
 * Paints the field, face and counters from pictures and turns mouse and key input into calls on
 * the game in TMinesView. The pictures are made once on attaching, and the Redraw hooks and Draw
 * do nothing before that. The hooks repaint single parts as the game changes, while Draw paints
 * the frame and the cells its update rectangle touches. A press is followed by a polling loop
 * inside MouseDown, so the window's thread stays there until the buttons are up and the loop must
 * flush the drawing itself.
 */
#include "TMinesFieldView.h"

#include "MinesCommands.h"
#include "MinesMenu.h"

#include "Bitmap.h"
#include "PopUpMenu.h"
#include "Window.h"
#include "YMessage.h"
#include "ground/Kernel.h"

using namespace mines;

namespace {

const rgb_color kWhiteLine = {255, 255, 255, 255};
const rgb_color kGreyLine = {80, 80, 80, 255};
const rgb_color kViewGrey = {184, 184, 184, 255};
// The press tracking polls the mouse this often.
const bigtime_t kPollInterval = 10000;

}   // namespace

TMinesFieldView::TMinesFieldView(YRect frame) : TMinesView(frame)
{
    SetFlags(Y_FULL_UPDATE_ON_RESIZE | Y_WILL_DRAW | Y_PULSE_NEEDED | Y_FRAME_EVENTS);
}

TMinesFieldView::~TMinesFieldView() = default;

void TMinesFieldView::MakePictures()
{
    if (fPictures)
        return;
    for (int i = 0; i < kCellPictures; i++)
        fCells[i] = MakePicture(PictureSet::Cell, i);
    for (int i = 0; i < kDigitPictures; i++)
        fDigits[i] = MakePicture(PictureSet::Digit, i);
    for (int i = 0; i < kFacePictures; i++)
        fFaces[i] = MakePicture(PictureSet::Face, i);
    // Set last: the drawing methods test this flag before they use the picture arrays, whose
    // pointers are null until filled.
    fPictures = true;
}

void TMinesFieldView::AttachedToWindow()
{
    SetViewColor(kViewGrey);
    MakePictures();
    MakeFocus(true);
}

int TMinesFieldView::Width() const
{
    return ViewWidth(Columns());
}

int TMinesFieldView::Height() const
{
    return ViewHeight(Rows());
}

YRect TMinesFieldView::FaceRect() const
{
    // The halving is done in integers, so the face starts on a whole pixel.
    float left = float((Width() - kFaceSize) / 2);
    return YRect(left, kFaceTop, left + kFaceSize - 1, kFaceTop + kFaceSize - 1);
}

bool TMinesFieldView::CellAt(YPoint point, int* column, int* row) const
{
    // Tested before the division, because int() cuts towards zero: a point half a cell left of the
    // field would give -0.5 and pass as column 0.
    if (point.x < kFieldLeft || point.y < kFieldTop)
        return false;
    int c = int((point.x - kFieldLeft) / kCell), r = int((point.y - kFieldTop) / kCell);
    if (c >= Columns() || r >= Rows())
        return false;
    *column = c;
    *row = r;
    return true;
}

// Draws nested one-pixel frames, each a pixel further in, grey at the top and left and white at
// the right and bottom. The line ends are staggered so that the top right corner is white and the
// bottom left one grey.
void TMinesFieldView::Sunken(YRect rect, int frames)
{
    for (int i = 0; i < frames; i++) {
        YRect r = rect.InsetByCopy(float(i), float(i));
        SetHighColor(kGreyLine);
        StrokeLine(YPoint(r.left, r.top), YPoint(r.right - 1, r.top));
        StrokeLine(YPoint(r.left, r.top), YPoint(r.left, r.bottom));
        SetHighColor(kWhiteLine);
        StrokeLine(YPoint(r.right, r.top), YPoint(r.right, r.bottom));
        StrokeLine(YPoint(r.left + 1, r.bottom), YPoint(r.right, r.bottom));
    }
}

void TMinesFieldView::Draw(YRect update)
{
    if (!fPictures)
        return;
    float w = float(Width()), h = float(Height());
    // The outer edge swaps the two colours of Sunken, so the view looks raised around its sunken
    // panels.
    for (int i = 0; i < 3; i++) {
        float l = float(i), t = float(i), r = w - 1 - float(i), b = h - 1 - float(i);
        SetHighColor(kWhiteLine);
        StrokeLine(YPoint(l, t), YPoint(r - 1, t));
        StrokeLine(YPoint(l, t), YPoint(l, b));
        SetHighColor(kGreyLine);
        StrokeLine(YPoint(r, t), YPoint(r, b));
        StrokeLine(YPoint(l + 1, b), YPoint(r, b));
    }
    Sunken(YRect(8, 8, w - 9, 44), 2);
    RedrawFace();
    SetHighColor(kGreyLine);
    StrokeRect(YRect(14, 14, 54, 38));
    RedrawCounter();
    SetHighColor(kGreyLine);
    StrokeRect(YRect(w - 55, 14, w - 15, 38));
    RedrawTimer();
    Sunken(YRect(8, 50, w - 9, h - 9), 3);

    // Only cells touching the update rectangle are drawn. The clamps keep the indices on the
    // board; an update ending a full cell or more above the field makes bottom negative, and the
    // loop runs over no rows.
    int first = int((update.left - kFieldLeft) / kCell), last = int((update.right - kFieldLeft) / kCell);
    int top = int((update.top - kFieldTop) / kCell), bottom = int((update.bottom - kFieldTop) / kCell);
    first = std::max(first, 0);
    top = std::max(top, 0);
    last = std::min(last, Columns() - 1);
    bottom = std::min(bottom, Rows() - 1);
    for (int row = top; row <= bottom; row++)
        for (int column = first; column <= last; column++)
            DrawCell(column, row);
}

void TMinesFieldView::DrawCell(int column, int row)
{
    // A paused game shows each cell as covered, so the board can't be studied while the clock
    // display reads as paused.
    int image = GameState() == kPaused ? int(kCovered) : ImageAt(column, row);
    float x = float(kFieldLeft + kCell * column), y = float(kFieldTop + kCell * row);
    DrawBitmapAsync(fCells[image].get(), YRect(0, 0, kCell - 1, kCell - 1), YRect(x, y, x + kCell - 1, y + kCell - 1));
}

void TMinesFieldView::DrawDigit(int picture, float left, float top)
{
    DrawBitmapAsync(fDigits[picture].get(), YRect(0, 0, kDigitWidth - 1, kDigitHeight - 1),
        YRect(left, top, left + kDigitWidth - 1, top + kDigitHeight - 1));
}

void TMinesFieldView::RedrawCell(int index)
{
    // Indices run row by row: on a board of 8 columns, index 19 is column 3, row 2.
    if (fPictures)
        DrawCell(index % Columns(), index / Columns());
}

void TMinesFieldView::RedrawFace()
{
    if (!fPictures)
        return;
    YRect face = FaceRect();
    DrawBitmapAsync(fFaces[FaceShown()].get(), YRect(0, 0, kFaceSize - 1, kFaceSize - 1), face);
}

void TMinesFieldView::RedrawCounter()
{
    if (!fPictures)
        return;
    int pictures[3];
    // While paused, the counter and the timer together spell PAUSED, three letters each.
    if (GameState() == kPaused) {
        pictures[0] = kLetterP;
        pictures[1] = kLetterA;
        pictures[2] = kLetterU;
    } else {
        // A negative count gives its hundreds place to the minus sign: -5 shows as minus, 0, 5,
        // and -123 would show as minus, 2, 3.
        int left = MinesLeft(), v = std::abs(left);
        pictures[0] = left < 0 ? int(kMinus) : v / 100 % 10;
        pictures[1] = v % 100 / 10;
        pictures[2] = v % 10;
    }
    for (int i = 0; i < 3; i++)
        DrawDigit(pictures[i], float(15 + kDigitWidth * i), 15);
}

void TMinesFieldView::RedrawTimer()
{
    if (!fPictures)
        return;
    int pictures[3];
    if (GameState() == kPaused) {
        pictures[0] = kLetterS;
        pictures[1] = kLetterE;
        pictures[2] = kLetterD;
    } else {
        // Three digits are shown, so a value of 1005 would read 005.
        int t = Elapsed();
        pictures[0] = t / 100 % 10;
        pictures[1] = t % 100 / 10;
        pictures[2] = t % 10;
    }
    float w = float(Width());
    for (int i = 0; i < 3; i++)
        DrawDigit(pictures[i], w - 54 + float(kDigitWidth * i), 15);
}

void TMinesFieldView::SetPauseItem(bool enabled, bool marked)
{
    // The mines:: prefix picks the free function; without it this method would call itself without
    // end.
    mines::SetPauseItem(enabled, marked);
}

void TMinesFieldView::FlushWindow()
{
    if (Window() != nullptr)
        Window()->Flush();
}

void TMinesFieldView::Pulse()
{
    Tick();
    FlushWindow();
}

void TMinesFieldView::KeyDown(const char* bytes, int32 numBytes)
{
    // Space starts a new game only when the last one is over, so it can't throw away a game in
    // progress.
    if (numBytes == 1 && bytes[0] == ' ' && GameState() == kOver) {
        SetPauseItem(false, false);
        NewGame();
        FlushWindow();
    }
}

void TMinesFieldView::MouseDown(YPoint where)
{
    // Stays 0 when there is no current message or it has no "buttons" field.
    int32 buttons = 0;
    if (Window() != nullptr && Window()->CurrentMessage() != nullptr)
        Window()->CurrentMessage()->FindInt32("buttons", &buttons);
    if (FaceRect().Contains(where) && buttons == 1) {
        FacePress();
        return;
    }
    int column, row;
    // A ready or running game takes presses of any button on its cells. In other states they fall
    // through, and a press beyond the primary button opens the menu.
    if (CellAt(where, &column, &row) && (GameState() == kReady || GameState() == kPlaying)) {
        CellPress(column, row, uint32(buttons));
        return;
    }
    if (buttons > 1 && Menu() != nullptr)
        Menu()->Go(ConvertToScreen(where), true);
}

// Follows the pointer until release, showing the pressed face while it is over the button and the
// remembered one elsewhere. A new game starts only if the release is over the button.
void TMinesFieldView::FacePress()
{
    int16 remembered = FaceShown();
    SetFace(kSmilingPressed);
    FlushWindow();
    YPoint where;
    uint32 buttons;
    bool inside = true;
    do {
        GetMouse(&where, &buttons, true);
        inside = FaceRect().Contains(where);
        SetFace(inside ? int16(kSmilingPressed) : remembered);
        FlushWindow();
        // No sleep on the pass that sees the release, so it is acted on at once.
        if (buttons != 0)
            snooze(kPollInterval);
    } while (buttons != 0);
    if (!inside)
        return;
    if (GameState() != kReady)
        SetPauseItem(false, false);
    NewGame();
    FlushWindow();
}

void TMinesFieldView::PressLook(int column, int row, bool chord, const uint8 prior[9])
{
    for (int i = 0; i < 9; i++) {
        // Entry i of the block lies at column offset i % 3 - 1 and row offset i / 3 - 1: 4 is the
        // cell itself, 5 its right neighbour.
        int c = column + i % 3 - 1, r = row + i / 3 - 1;
        if (!IsOnBoard(c, r))
            continue;
        // A chord presses only plain covered cells, leaving flags and question marks as they are;
        // a single press also takes a question mark.
        bool press = chord ? prior[i] == kCovered : i == 4 && (prior[i] == kCovered || prior[i] == kQuestion);
        if (press)
            ShowImage(c, r, kOpenedEmpty);
    }
}

// Needs the same cell, chord and prior as the PressLook it undoes, or cells are left looking
// pressed.
void TMinesFieldView::ReleaseLook(int column, int row, bool chord, const uint8 prior[9])
{
    for (int i = 0; i < 9; i++) {
        int c = column + i % 3 - 1, r = row + i / 3 - 1;
        if ((chord || i == 4) && IsOnBoard(c, r))
            ShowImage(c, r, prior[i]);
    }
}

void TMinesFieldView::CellPress(int column, int row, uint32 buttons)
{
    // The secondary button alone changes the mark at once, without tracking; larger values, such
    // as 3 for both buttons, start a chord.
    if (buttons == 2) {
        MarkCycle(column, row);
        FlushWindow();
        return;
    }
    bool chord = buttons > 2;
    uint8 prior[9];
    // Read before PressLook draws, since prior must hold the images from before the press.
    BlockImages(column, row, prior);
    PressLook(column, row, chord, prior);
    SetFace(kSurprised);
    FlushWindow();

    // The pressed cell and whether the pointer was on the field on the last
    // pass; the pointer starts on the target.
    int lastColumn = column, lastRow = row;
    bool wasOn = true;
    YPoint where;
    for (;;) {
        // Pulse can't run while this loop holds the window's thread, so the clock is advanced
        // here.
        Tick();
        FlushWindow();
        snooze(kPollInterval);
        GetMouse(&where, &buttons, true);
        // Once a chord, the press stays one, even if one of the buttons is let go before the
        // other.
        if (!chord && buttons > 2) {
            // The secondary button joined: the press becomes a chord.
            chord = true;
            if (wasOn) {
                // The single look is taken off before the block is read again; otherwise the
                // pressed cell would enter prior as opened.
                ReleaseLook(lastColumn, lastRow, false, prior);
                BlockImages(lastColumn, lastRow, prior);
                PressLook(lastColumn, lastRow, true, prior);
            }
        }
        int c, r;
        bool on = CellAt(where, &c, &r);
        if (!on && wasOn)
            ReleaseLook(lastColumn, lastRow, chord, prior);
        if (on && (!wasOn || c != lastColumn || r != lastRow)) {
            // The old block is restored before the new one is read, because neighbouring blocks
            // overlap and prior would pick up pressed images.
            if (wasOn)
                ReleaseLook(lastColumn, lastRow, chord, prior);
            BlockImages(c, r, prior);
            PressLook(c, r, chord, prior);
            lastColumn = c;
            lastRow = r;
        }
        wasOn = on;
        // Tested after the move is handled, so the cell under the pointer at release is the one
        // resolved.
        if (buttons == 0)
            break;
    }
    // Released off the field, the press is dropped: the cells were already put back in the loop,
    // and only the face remains.
    if (wasOn)
        ResolvePress(lastColumn, lastRow, chord ? Press::Chord : Press::Single, prior);
    else
        SetFace(kSmiling);
    FlushWindow();
}
