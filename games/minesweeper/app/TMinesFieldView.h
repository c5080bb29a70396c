#pragma once
// The mine field view as the game window shows it: the game of TMinesView
// drawn with the 37 pictures (bevels, the face button, the mines-left
// counter, the timer and the cells), and mouse and key events turned into
// game operations. Lives in the game window and runs in its thread; the
// application calls into it only with the window locked.

#include "TMinesView.h"

#include "MinesPictures.h"

#include <memory>

class YBitmap;

class TMinesFieldView : public TMinesView {
public:
    explicit TMinesFieldView(YRect frame);
    ~TMinesFieldView() override;

    void AttachedToWindow() override;
    void Draw(YRect updateRect) override;
    void MouseDown(YPoint where) override;
    void KeyDown(const char* bytes, int32 numBytes) override;
    void Pulse() override;

    // The pressed look of a held button on the block around a cell (a
    // chord) or on the cell alone, from the images the block showed before
    // (`prior`, as BlockImages gives them); Release puts them back.
    void PressLook(int column, int row, bool chord, const uint8 prior[9]);
    void ReleaseLook(int column, int row, bool chord, const uint8 prior[9]);
    // The pictures drawn from here on (AttachedToWindow makes them; a view
    // drawn into a bitmap makes them itself).
    void MakePictures();

protected:
    void RedrawCell(int index) override;
    void RedrawFace() override;
    void RedrawCounter() override;
    void RedrawTimer() override;
    void SetPauseItem(bool enabled, bool marked) override;

private:
    int Width() const;
    int Height() const;
    YRect FaceRect() const;
    // The cell under a point; false off the field.
    bool CellAt(YPoint point, int* column, int* row) const;
    void DrawCell(int column, int row);
    void DrawDigit(int picture, float left, float top);
    void Sunken(YRect rect, int frames);
    void FacePress();
    void CellPress(int column, int row, uint32 buttons);
    void FlushWindow();

    std::unique_ptr<YBitmap> fCells[mines::kCellPictures];
    std::unique_ptr<YBitmap> fDigits[mines::kDigitPictures];
    std::unique_ptr<YBitmap> fFaces[mines::kFacePictures];
    bool fPictures = false;
};
