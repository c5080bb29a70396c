#include "manager/TabView.h"

#include <algorithm>

#include "Window.h"
#include "ground/Kernel.h"

namespace pellam {

namespace {

const rgb_color kWhite = {255, 255, 255, 255};
const rgb_color kGrey = {153, 153, 153, 255};
const rgb_color kBlack = {0, 0, 0, 255};

constexpr bigtime_t kTrackPause = 20000;

}   // namespace

TTabView::TTabView(YRect frame, const char* name, uint32 resizingMode, uint32 flags)
    :
    YView(frame, name, resizingMode, flags)
{
}

TTabView::~TTabView() = default;

void TTabView::AttachedToWindow()
{
    // Nothing: the panels are placed as they are added.
}

float TTabView::LabelWidth(int32 index) const
{
    return StringWidth(fLabels[(size_t)index].c_str());
}

float TTabView::TabLeft(int32 index) const
{
    float x = 0;
    for (int32 i = 0; i < index; i++)
        x += LabelWidth(i) + 15;
    return x;
}

void TTabView::AddTab(YView* view, const char* label)
{
    fViews.push_back(view);
    fLabels.push_back(label != nullptr ? label : "");
    YRect b = Bounds();
    view->ResizeTo(b.Width() - 3, b.Height() - 21);
    view->MoveTo(1, 19);
    AddChild(view);
    if (fViews.size() > 1)
        view->Hide();
}

void TTabView::AddTab(YView* view)
{
    AddTab(view, view->Name());
}

void TTabView::Select(int32 index)
{
    if (index < 0 || index >= CountTabs() || index == fCurrent)
        return;
    fViews[(size_t)fCurrent]->Hide();
    fCurrent = index;
    Invalidate(YRect(Bounds().left, 0, Bounds().right, 19));
    fViews[(size_t)fCurrent]->Show();
    fViews[(size_t)fCurrent]->MakeFocus(true);
}

int32 TTabView::TabAt(YPoint where) const
{
    for (int32 i = 0; i < CountTabs(); i++) {
        float x = TabLeft(i);
        YRect hit(x + 1, 2, x + LabelWidth(i) + 15, 18);
        if (hit.Contains(where))
            return i;
    }
    return -1;
}

std::string TTabView::ReportedText() const
{
    std::string text;
    for (size_t i = 0; i < fLabels.size(); i++)
        text += (i > 0 ? "\n" : "") + fLabels[i];
    return text;
}

void TTabView::Draw(YRect)
{
    YRect b = Bounds();
    float previousRight = 0;
    for (int32 i = 0; i < CountTabs(); i++) {
        float x = TabLeft(i);
        float r = std::min(x + LabelWidth(i) + 14, b.right);
        SetDrawingMode(Y_OP_COPY);
        SetHighColor(ViewColor());
        FillRect(YRect(x, 0, r, 18));
        SetDrawingMode(Y_OP_OVER);
        SetHighColor(kBlack);
        DrawString(fLabels[(size_t)i].c_str(), YPoint(x + 6, 14));
        BeginLineArray(6);
        if (i == fCurrent) {
            AddLine(YPoint(previousRight, 18), YPoint(x, 18), kWhite);
            AddLine(YPoint(x, 18), YPoint(x, 0), kWhite);
            AddLine(YPoint(x, 0), YPoint(r - 1, 0), kWhite);
            AddLine(YPoint(r, 1), YPoint(r, 18), kBlack);
            AddLine(YPoint(r - 1, 1), YPoint(r - 1, 18), kGrey);
        } else {
            AddLine(YPoint(previousRight, 18), YPoint(x, 18), kWhite);
            AddLine(YPoint(x, 18), YPoint(x, 2), kWhite);
            AddLine(YPoint(x, 2), YPoint(r - 1, 2), kWhite);
            AddLine(YPoint(r, 3), YPoint(r, 17), kBlack);
            AddLine(YPoint(r - 1, 3), YPoint(r - 1, 17), kGrey);
            AddLine(YPoint(x, 18), YPoint(r, 18), kWhite);
        }
        EndLineArray();
        previousRight = r;
    }
    SetDrawingMode(Y_OP_COPY);
    BeginLineArray(6);
    AddLine(YPoint(previousRight, 18), YPoint(b.right, 18), kWhite);
    float t = b.top + 18;
    AddLine(YPoint(b.left, t), YPoint(b.left, b.bottom), kWhite);
    AddLine(YPoint(b.left + 1, b.bottom), YPoint(b.right, b.bottom), kBlack);
    AddLine(YPoint(b.right, t + 1), YPoint(b.right, b.bottom), kBlack);
    AddLine(YPoint(b.left + 1, b.bottom - 1), YPoint(b.right - 1, b.bottom - 1), kGrey);
    AddLine(YPoint(b.right - 1, t + 1), YPoint(b.right - 1, b.bottom - 1), kGrey);
    EndLineArray();
}

void TTabView::MouseDown(YPoint where)
{
    int32 pressed = fCurrent;
    uint32 buttons = 0;
    GetMouse(&where, &buttons, false);
    while (true) {
        int32 hit = TabAt(where);
        if (hit >= 0 && hit != fCurrent) {
            Select(hit);
            Window()->UpdateIfNeeded();
        } else if (hit < 0 && fCurrent != pressed) {
            Select(pressed);
            Window()->UpdateIfNeeded();
        }
        if (buttons == 0)
            break;
        snooze(kTrackPause);
        GetMouse(&where, &buttons, false);
    }
}

}   // namespace pellam
