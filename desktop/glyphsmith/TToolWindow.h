#pragma once
// The tool palette "Tools": eighteen tools in two rows of nine, shared by
// every icon window, with the round rectangle's corner radii and the arc's
// angles. A double-click on the current round-rectangle or arc cell opens
// their parameter window.

#include "Bitmap.h"
#include "View.h"
#include "Window.h"
#include "YMessenger.h"

#include <memory>

class TToolView : public YView {
public:
    explicit TToolView(YRect frame);
    ~TToolView() override;

    void AttachedToWindow() override;
    void Draw(YRect updateRect) override;
    void MouseDown(YPoint where) override;

    int16 CurrentCell() const { return fCurrentCell; }
    int16 CurrentTool() const;
    void SelectCell(int16 cell);
    const YBitmap* ToolBitmap(int16 cell) const;
    // Opens the parameters of the arc (15) or the round rectangle (11).
    void OpenParams(int16 tool);

    float arcAngle = 90;
    float startAngle = 45;
    float xRadius = 8;
    float yRadius = 8;

private:
    YRect CellRect(int16 cell) const;

    int16 fCurrentCell = 1;
    YMessenger fParams;   // the parameter window while it is open
    std::unique_ptr<YBitmap> fPictures[18];
};

class TToolWindow : public YWindow {
public:
    explicit TToolWindow(YPoint leftTop);
    TToolView* View() const { return fView; }

private:
    TToolView* fView;
};
