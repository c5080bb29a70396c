/*
 * Keeps the tool palette: a picture for each of 18 cells, the selected cell, and the arc and round
 * rectangle values. The pictures are drawn once into bitmaps in the constructor, and Draw copies
 * them, lays the grid over them and inverts the selected cell. SelectCell moves the selection by
 * inverting the old and the new cell, which works only because Draw leaves exactly the current one
 * inverted. MouseDown selects while the button is held, or opens the parameter window on a
 * double-click; that window writes straight into this view's public floats.
 */
#include "TToolWindow.h"

#include "IconTools.h"
#include "PaletteGrid.h"
#include "TParamWindow.h"

#include "GlyphsmithDefs.h"

#include "YMessage.h"

#include <ground/Kernel.h>

#include <cstring>

namespace {

constexpr float kWidth = 295, kHeight = 71;
constexpr rgb_color kBlack = {0, 0, 0, 255}, kWhite = {255, 255, 255, 255}, kGrey = {152, 152, 152, 255};

// The picture of a cell: its tool drawn in black on white, shapes filled
// in grey where the tool fills.
std::unique_ptr<YBitmap> make_picture(int16 cell)
{
    // The last argument lets the bitmap take a child view, through which the picture is drawn off
    // screen.
    auto picture = std::make_unique<YBitmap>(YRect(0, 0, 31, 31), Y_CMAP8, true);
    auto* view = new YView(picture->Bounds(), "", Y_FOLLOW_NONE, 0);
    picture->AddChild(view);
    // A bitmap's view may draw only while the bitmap is locked.
    picture->Lock();
    view->SetHighColor(kWhite);
    view->FillRect(picture->Bounds());
    view->SetHighColor(kBlack);
    view->SetLowColor(kWhite);
    const YRect box(7, 9, 24, 22);
    int16 tool = tool_for_cell(cell);
    bool filled = tool == kToolFilledRect || tool == kToolFilledRoundRect || tool == kToolFilledEllipse
        || tool == kToolFilledArc || tool == kToolFilledTriangle;
    // A filled tool gets its grey body first; the switch below then adds the same black outline as
    // for the unfilled tool.
    if (filled) {
        view->SetHighColor(kGrey);
        switch (tool) {
            case kToolFilledRect: view->FillRect(box); break;
            case kToolFilledRoundRect: view->FillRoundRect(box, 4, 4); break;
            case kToolFilledEllipse: view->FillEllipse(box); break;
            case kToolFilledArc: view->FillArc(box, 45, 90); break;
            // Of the filled tools tested above only the triangle is left here.
            default: view->FillTriangle(YPoint(7, 22), YPoint(24, 22), YPoint(15, 8)); break;
        }
        view->SetHighColor(kBlack);
    }
    switch (tool) {
        case kToolSelect:
            view->StrokeRect(box, Y_MIXED_COLORS);
            break;
        case kToolOvalSelect:
            view->StrokeEllipse(box, Y_MIXED_COLORS);
            break;
        case kToolPencil:
            view->SetPenSize(3);
            view->StrokeLine(YPoint(22, 7), YPoint(11, 20));
            view->SetPenSize(1);
            view->StrokeLine(YPoint(10, 21), YPoint(8, 24));
            break;
        case kToolEraser:
            view->StrokeRect(YRect(8, 12, 23, 20));
            view->FillRect(YRect(8, 12, 13, 20));
            break;
        case kToolEyedropper:
            view->SetPenSize(2);
            view->StrokeLine(YPoint(9, 23), YPoint(19, 13));
            view->SetPenSize(1);
            view->FillEllipse(YRect(18, 6, 25, 13));
            break;
        case kToolFill:
            view->StrokeRect(YRect(9, 12, 20, 23));
            view->StrokeLine(YPoint(9, 12), YPoint(14, 7));
            view->StrokeLine(YPoint(14, 7), YPoint(20, 12));
            view->FillRect(YRect(22, 14, 23, 20));
            break;
        case kToolMagnifier:
            view->StrokeEllipse(YRect(7, 7, 19, 19));
            view->SetPenSize(3);
            view->StrokeLine(YPoint(18, 18), YPoint(24, 24));
            view->SetPenSize(1);
            break;
        case kToolLine:
            view->StrokeLine(YPoint(7, 23), YPoint(24, 8));
            break;
        case kToolFilledRect:
        case kToolRect:
            view->StrokeRect(box);
            break;
        case kToolFilledRoundRect:
        case kToolRoundRect:
            view->StrokeRoundRect(box, 4, 4);
            break;
        case kToolFilledEllipse:
        case kToolEllipse:
            view->StrokeEllipse(box);
            break;
        case kToolFilledArc:
        case kToolArc:
            view->StrokeArc(box, 45, 90);
            break;
        // A tool without a case of its own, the filled triangle included, gets the triangle
        // outline.
        default:
            view->StrokeTriangle(YPoint(7, 22), YPoint(24, 22), YPoint(15, 8));
            break;
    }
    // Waits until the drawing has been carried out, so the bitmap is complete when it is handed
    // back.
    view->Sync();
    picture->Unlock();
    return picture;
}

}   // namespace

TToolView::TToolView(YRect frame) : YView(frame, "", Y_FOLLOW_ALL_SIDES, Y_WILL_DRAW)
{
    // The count must match the size of fPictures and the 9 by 2 grid that CellRect and Draw work
    // with.
    for (int16 cell = 0; cell < 18; cell++)
        fPictures[cell] = make_picture(cell);
}

TToolView::~TToolView() = default;

// Attaching the view puts the selection back to cell 1.
void TToolView::AttachedToWindow()
{
    fCurrentCell = 1;
}

// Cells and tools are numbered separately; the value kept is the cell, and the tool is looked up
// from it.
int16 TToolView::CurrentTool() const
{
    return tool_for_cell(fCurrentCell);
}

// The palette keeps ownership of the bitmap; a cell outside 0 to 17 gives null.
const YBitmap* TToolView::ToolBitmap(int16 cell) const
{
    return cell >= 0 && cell < 18 ? fPictures[cell].get() : nullptr;
}

// Cell 10 is column 1, row 1 and gives (36, 36)-(66, 66), inside the grid lines at 35 and 67.
YRect TToolView::CellRect(int16 cell) const
{
    int32 col = cell % 9, row = cell / 9;
    return YRect(float(32 * col + 4), float(32 * row + 4), float(32 * col + 34), float(32 * row + 34));
}

void TToolView::Draw(YRect updateRect)
{
    SetDrawingMode(Y_OP_COPY);
    for (int16 cell = 0; cell < 18; cell++) {
        int32 col = cell % 9, row = cell / 9;
        if (CellRect(cell).Intersects(updateRect))
            DrawBitmap(fPictures[cell].get(), YPoint(float(32 * col + 3), float(32 * row + 3)));
    }
    // The grid comes after the pictures because each one starts on a grid line, 3 + 32 * col, and
    // would cover it.
    BeginLineArray(10 + 3);
    for (int32 i = 0; i < 10; i++)
        AddLine(YPoint(float(3 + 32 * i), 3), YPoint(float(3 + 32 * i), 67), kBlack);
    for (int32 i = 0; i < 3; i++)
        AddLine(YPoint(3, float(3 + 32 * i)), YPoint(291, float(3 + 32 * i)), kBlack);
    EndLineArray();
    // Comes last, over the fresh picture; inverted once more by SelectCell, the cell looks normal
    // again.
    InvertRect(CellRect(fCurrentCell));
}

// The cell must be 0 to 17, as it is not checked here and Draw uses it as it is.
void TToolView::SelectCell(int16 cell)
{
    if (cell == fCurrentCell)
        return;
    // Without a window, or when the lock fails, only the index changes and the next Draw shows it.
    bool shown = Window() != nullptr && LockLooper();
    if (shown) {
        InvertRect(CellRect(fCurrentCell));
        InvertRect(CellRect(cell));
        Flush();
    }
    // Stored before the lock is released, so no Draw can come between the inverted cells and the
    // index they stand for.
    fCurrentCell = cell;
    if (shown)
        UnlockLooper();
}

void TToolView::OpenParams(int16 tool)
{
    // One parameter window at a time: a third click of a quick series
    // brings the open one forward instead of making another.
    if (fParams.IsValid()) {
        if (fParams.LockTarget()) {
            YLooper* looper = nullptr;
            fParams.Target(&looper);
            if (auto* window = dynamic_cast<YWindow*>(looper))
                window->Activate(true);
            // Gives back the lock that LockTarget took on the window.
            looper->Unlock();
        }
        return;
    }
    YRect palette = Window() != nullptr ? Window()->Frame() : YRect(0, 0, 294, 70);
    // Centres the window on the palette. With a palette 295 by 71 it starts 31.5 to the right of
    // the palette's left edge and 24.5 above its top.
    float left = (palette.Width() - 232) / 2 + palette.left, top = (palette.Height() - 120) / 2 + palette.top;
    // The window gets the addresses of this view's own floats, so a change takes effect as soon as
    // OK is handled.
    auto* window = new TParamWindow(YRect(left, top, left + 232, top + 120), tool,
        tool == kToolArc ? &startAngle : &xRadius, tool == kToolArc ? &arcAngle : &yRadius);
    // A messenger can be asked whether its window still exists, which a plain pointer could not
    // tell.
    fParams = YMessenger(window);
    window->Show();
}

void TToolView::MouseDown(YPoint where)
{
    int32 clicks = 1;
    if (Window()->CurrentMessage() != nullptr)
        Window()->CurrentMessage()->FindInt32("clicks", &clicks);
    // Dragging off the cells brings back the cell that was current at the press.
    const int16 atPress = fCurrentCell;
    YPoint point = where;
    uint32 buttons = 1;
    for (bool first = true; buttons != 0; first = false) {
        int32 under = palette_cell(point, 32, 9, 2);
        int16 cell = under >= 0 ? int16(under) : atPress;
        // Only the press itself can open the parameters, and only on the cell already current,
        // normally the one the first click chose. Dragging onto an arc cell merely selects it.
        if (first && clicks > 1 && cell == fCurrentCell) {
            int16 tool = CurrentTool();
            // The filled and the outlined tool share one pair of values, so both open the same
            // window.
            if (tool == kToolFilledArc || tool == kToolArc) {
                OpenParams(kToolArc);
                return;
            }
            if (tool == kToolFilledRoundRect || tool == kToolRoundRect) {
                OpenParams(kToolRoundRect);
                return;
            }
        }
        // The selection follows the mouse during the drag, unlike the pattern palette, which
        // stores its choice at release.
        SelectCell(cell);
        snooze(50000);
        GetMouse(&point, &buttons, true);
    }
}

TToolWindow::TToolWindow(YPoint leftTop)
    : YWindow(YRect(leftTop.x, leftTop.y, leftTop.x + kWidth, leftTop.y + kHeight), "Tools",
          Y_FLOATING_WINDOW_LOOK, Y_FLOATING_APP_WINDOW_FEEL,
          kPaletteFlags)
{
    fView = new TToolView(Bounds());
    AddChild(fView);
}
