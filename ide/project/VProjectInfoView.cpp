/*
 * Paints a one-line status text in a bevelled grey frame and, on a click, pops up a menu of the
 * project file's path and passes the chosen item on with the window.
 */
#include "VProjectInfoView.h"

#include "VPathMenu.h"
#include "VProjectWindow.h"

#include "Font.h"
#include "PopUpMenu.h"
#include "Window.h"

VProjectInfoView::VProjectInfoView(YRect frame, const char* text, uint32 resizingMode)
    : YStringView(frame, "infoview", text, resizingMode)
{
    SetViewColor(216, 216, 216);
    SetLowColor(216, 216, 216);
    SetFont(yeb_bold_font);
}

void VProjectInfoView::Draw(YRect)
{
    const YRect b = Bounds();
    SetHighColor(152, 152, 152);
    StrokeLine(YPoint(b.left, b.top), YPoint(b.right, b.top));
    SetHighColor(255, 255, 255);
    StrokeLine(YPoint(b.left, b.top + 1), YPoint(b.right, b.top + 1));
    StrokeLine(YPoint(b.left, b.top + 1), YPoint(b.left, b.bottom));
    SetHighColor(176, 176, 176);
    StrokeLine(YPoint(b.left + 1, b.bottom), YPoint(b.right, b.bottom));
    SetHighColor(216, 216, 216);
    // The white left edge runs into this corner, so the single point is painted grey again
    // afterwards.
    StrokeLine(YPoint(b.left, b.bottom), YPoint(b.left, b.bottom));
    SetHighColor(0, 0, 0);
    if (Text() != nullptr)
        DrawString(Text(), YPoint(4, b.bottom - 2));
}

void VProjectInfoView::MouseDown(YPoint)
{
    auto* window = dynamic_cast<VProjectWindow*>(Window());
    entry_ref ref;
    if (window == nullptr || window->GetRef(&ref) != Y_OK)
        return;
    // Below the window's left edge.
    YPopUpMenu menu("", false, false);
    BuildPathMenu(ref, &menu);
    // Bounds are in the window's own coordinates and the menu needs screen ones: frame top 100 and
    // bounds bottom 300 give 403.
    const YRect bounds = window->Bounds();
    const YPoint where(window->Frame().left, window->Frame().top + bounds.bottom + 3);
    if (YMenuItem* chosen = menu.Go(where, false, true))
        HandlePathItem(chosen, window);
}
