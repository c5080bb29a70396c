// Postwick's "E-mail Status" window on its model.

#include "TStatusWindow.h"

#include "post/MailDefs.h"

#include "MailboxIcons.h"

#include "Bitmap.h"
#include "Button.h"
#include "CheckBox.h"
#include "Font.h"
#include "ScrollView.h"
#include "TextView.h"
#include "YApplication.h"
#include "YMessage.h"
#include "YMessenger.h"

#include <algorithm>
#include <ctime>
#include <string>

namespace {

enum : uint32 {
    kLogBox = 9,
    kCheckNow = 100,
    kHide = 101,
};

const rgb_color kGrey = {216, 216, 216, 255};
const rgb_color kShadow = {136, 136, 136, 255};
const rgb_color kWhite = {255, 255, 255, 255};
const rgb_color kBlack = {0, 0, 0, 255};
constexpr float kLogHeight = 101;
constexpr int32 kMaxLogLines = 5000;
// The width of kCountArea, 219 - 30.
constexpr float kCountWidth = 189;

const YRect kIconFrame(5, 5, 20, 20);
const YRect kCountArea(30, 3, 219, 31);
const YRect kStatusArea(30, 32, 219, 59);
const YRect kBarFrame(30, 48, 214, 58);
// kBarFrame less one pixel on each side. It spans nine pixel rows, 49 to 57, and kEdge has one
// entry for each, so a change of height needs new tables.
const YRect kBarFill(31, 49, 213, 57);

// The fill's leading edge, one palette index per row of the fill area,
// from the edge's foremost column back.
const uint8 kEdge[4][9] = {
    {134, 96, 30, 30, 30, 96, 134, 173, 212},
    {173, 134, 96, 30, 96, 134, 173, 212, 36},
    {173, 134, 96, 96, 96, 134, 173, 212, 36},
    {173, 212, 212, 212, 212, 212, 212, 212, 36},
};

}   // namespace

TStatusView::TStatusView(YRect frame, StatusModel* model)
    : YView(frame, "", Y_FOLLOW_ALL_SIDES, Y_WILL_DRAW),
      fModel(model),
      fIcon(new YBitmap(YRect(0, 0, 15, 15), Y_CMAP8))
{
    SetViewColor(kGrey);
    fCheckNow = new YButton(YRect(63, 64, 161, 84), "Check Now", "Check Now", new YMessage(kCheckNow));
    AddChild(fCheckNow);
    fLogBox = new YCheckBox(YRect(5, 71, 58, 91), "Log", "Log", new YMessage(kLogBox));
    fLogBox->SetValue(model->LogBox() ? 1 : 0);
    AddChild(fLogBox);
    YRect text(7, 100, 203, 185);
    fLog = new YTextView(text, "log", YRect(1, 1, 195, 84), Y_FOLLOW_LEFT | Y_FOLLOW_TOP, Y_WILL_DRAW);
    fLog->MakeEditable(false);
    fLog->SetStylable(true);
    fScroll = new YScrollView("log scroll", fLog, Y_FOLLOW_LEFT | Y_FOLLOW_TOP, 0, false, true, Y_PLAIN_BORDER);
    AddChild(fScroll);
}

TStatusView::~TStatusView()
{
    delete fIcon;
}

void TStatusView::AttachedToWindow()
{
    YView::AttachedToWindow();
    // The targets are set here because the view has no window yet while its constructor runs.
    fCheckNow->SetTarget(Window());
    fLogBox->SetTarget(Window());
}

void TStatusView::DrawIcon()
{
    fIcon->SetBits(fModel->UnreadCount() > 0 ? kMailboxFullMiniIcon : kMailboxMiniIcon, fIcon->BitsLength(), 0,
        Y_CMAP8);
    // Y_OP_OVER leaves the icon's transparent pixels undrawn. The copy mode is put back afterwards
    // for the drawing that follows.
    SetDrawingMode(Y_OP_OVER);
    DrawBitmap(fIcon, kIconFrame.LeftTop());
    SetDrawingMode(Y_OP_COPY);
}

void TStatusView::Draw(YRect)
{
    YRect bounds = Bounds();
    SetHighColor(kWhite);
    StrokeLine(bounds.LeftTop(), bounds.RightTop());
    StrokeLine(bounds.LeftTop(), bounds.LeftBottom());
    SetHighColor(kShadow);
    StrokeLine(bounds.LeftBottom(), bounds.RightBottom());
    StrokeLine(bounds.RightTop(), bounds.RightBottom());
    DrawIcon();
    DrawCounts();
    DrawStatus();
}

std::string TStatusView::ReportedText() const
{
    return fModel->CountText() + "\n" + fModel->StatusText(time(nullptr));
}

void TStatusView::DrawCounts()
{
    SetHighColor(kGrey);
    FillRect(kCountArea);
    SetHighColor(kBlack);
    SetLowColor(kGrey);
    std::string text = fModel->CountText();
    std::string rest;
    // Moves words from the end of the text to the second line until the first fits: "a b c"
    // becomes "a b" and "c", then "a" and "b c". Each round shortens the text, so the loop ends. A
    // single word that is too wide stays whole, and the second line isn't wrapped again.
    while (StringWidth(text.c_str()) > kCountWidth) {
        size_t blank = text.rfind(' ');
        if (blank == std::string::npos || blank == 0)
            break;
        rest = text.substr(blank + 1) + (rest.empty() ? "" : " " + rest);
        text.resize(blank);
    }
    DrawString(text.c_str(), YPoint(30, 15));
    if (!rest.empty())
        DrawString(rest.c_str(), YPoint(30, 27));
}

void TStatusView::DrawStatus()
{
    SetHighColor(kGrey);
    FillRect(kStatusArea);
    SetHighColor(kBlack);
    SetLowColor(kGrey);
    DrawString(fModel->StatusText(time(nullptr)).c_str(), YPoint(30, 43));
    int32 state = fModel->State();
    // Only receiving (2) and sending (3) have a bar.
    if (state != 2 && state != 3)
        return;
    YRect frame = kBarFrame;
    SetHighColor(kBlack);
    StrokeRect(frame);
    frame.InsetBy(1, 1);
    SetHighColor(kShadow);
    StrokeLine(frame.LeftTop(), frame.RightTop());
    StrokeLine(frame.LeftTop(), frame.LeftBottom());
    SetHighColor(kWhite);
    StrokeLine(frame.LeftBottom(), frame.RightBottom());
    StrokeLine(frame.RightTop(), frame.RightBottom());
    DrawBarFill();
}

int32 TStatusView::BarColumn() const
{
    // The cast drops the fraction of a column. The fill area's width is 182, so 0.5 gives column
    // 91 and 0.999 gives 181; only 1 reaches the end.
    return (int32)(kBarFill.Width() * fModel->BarFraction());
}

bool TStatusView::BarChanged() const
{
    int32 state = fModel->State();
    int32 column = BarColumn();
    // Spares a redraw when the progress is too small to see: 0.500 and 0.502 both give column 91.
    // fLastColumn starts at -1, so column 0 counts as a change the first time.
    return (state == 2 || state == 3) && column >= 0 && column != fLastColumn;
}

void TStatusView::DrawBarFill()
{
    YRect area = kBarFill;
    int32 column = BarColumn();
    if (column < 0)
        return;
    // Noted before the return for column 0 below, or BarChanged would go on reporting an empty bar
    // as changed.
    fLastColumn = column;
    // The empty part: (200, 200, 200) inside grey (120, 120, 120) inner edges.
    SetHighColor(200, 200, 200);
    FillRect(area.InsetByCopy(1, 1));
    SetHighColor(120, 120, 120);
    StrokeRect(area);
    if (column == 0)
        return;
    // The filled part in the palette's colours, one per row: the first
    // table's, with the three others shading the leading edge's columns.
    const color_map* map = system_colors();
    int32 last = std::min(column, (int32)area.Width());
    for (int32 y = 0; y < 9; y++) {
        float row = area.top + y;
        // The solid part stops three columns short of the edge. At column 91 it runs from x = 31
        // to 119, and the loop below shades 120, 121 and 122.
        if (last >= 3) {
            SetHighColor(map->color_list[kEdge[0][y]]);
            StrokeLine(YPoint(area.left, row), YPoint(area.left + last - 3, row));
        }
        // Goes from the foremost column back, taking table 3 first, then 2, then 1. The test
        // against last keeps a short bar inside the area: at column 1 only two edge columns are
        // drawn, x = 32 and 31.
        for (int32 back = 0; back < 3 && back <= last; back++) {
            SetHighColor(map->color_list[kEdge[3 - back][y]]);
            YPoint at(area.left + last - back, row);
            StrokeLine(at, at);
        }
    }
}

void TStatusView::EmptyLog()
{
    fLog->SetText("");
}

void TStatusView::AppendLog(const char* prefix, int32 colour, const char* text, int32 length, bool lineEnd)
{
    if (fLogBox->Value() == 0)
        return;
    // Offset 1 here is a line number: OffsetAt(1) is where the second line starts, so the deletion
    // takes the first line with its line end.
    if (lineEnd && fLog->CountLines() > kMaxLogLines)
        fLog->Delete(0, fLog->OffsetAt(1));
    fLog->MakeSelectable(false);
    int32 end = fLog->TextLength();
    // Insert works at the selection, so it is moved to the end first; otherwise text that the user
    // has selected would decide where the new piece goes.
    fLog->Select(end, end);
    YFont small(*yeb_plain_font);
    small.SetSize(9);
    text_run_array runs;
    runs.count = 1;
    // The one run is used for each insertion in turn. Its offset counts from the start of the
    // inserted text, so it stays 0.
    runs.runs[0].offset = 0;
    runs.runs[0].font = small;
    if (prefix && *prefix) {
        runs.runs[0].color = colour == 1 ? make_color(0, 255, 0) : kBlack;
        fLog->Insert(prefix, &runs);
    }
    // Back to the plain font and black, so that the prefix's size and colour don't carry over to
    // the text and the line end.
    runs.runs[0].font = *yeb_plain_font;
    runs.runs[0].color = kBlack;
    if (text && length > 0)
        fLog->Insert(text, length, &runs);
    if (lineEnd)
        fLog->Insert("\n", &runs);
    fLog->MakeSelectable(true);
    fLog->ScrollToSelection();
}

namespace {

// A free function on the model, because the window's constructor needs the frame for its base
// class, before its own members are set.
YRect ModelFrame(const StatusModel* model)
{
    float left, top, right, bottom;
    model->GetFrame(&left, &top, &right, &bottom);
    return YRect(left, top, right, bottom);
}

}   // namespace

TStatusWindow::TStatusWindow(StatusModel* model)
    : YWindow(ModelFrame(model), "E-mail Status", Y_MODAL_WINDOW_LOOK, Y_NORMAL_WINDOW_FEEL,
          Y_NOT_RESIZABLE | Y_NOT_CLOSABLE | Y_NOT_ZOOMABLE | Y_NOT_MINIMIZABLE),
      fModel(model)
{
    // The log lies below the window's short height until it grows.
    fView = new TStatusView(Bounds(), model);
    Lock();
    AddChild(fView);
    AddShortcut('w', Y_COMMAND_KEY, new YMessage(kHide));
    Unlock();
    // Comes after fView is made and added, since the callbacks use it, and before the hidden state
    // is read below, so that a change is either told or seen there.
    model->SetListener(this);
    // Its thread starts with the first Show; a hidden model hides it at once.
    Show();
    if (model->IsHidden())
        Hide();
}

TStatusWindow::~TStatusWindow()
{
    // The model keeps a bare pointer and would otherwise go on calling a destroyed window.
    fModel->SetListener(nullptr);
}

void TStatusWindow::MessageReceived(YMessage* message)
{
    switch (message->what) {
    case kCheckNow: {
        YMessenger daemon(Y_MAIL_DAEMON_SIGNATURE);
        // One press asks for both: fetching new mail and sending what waits.
        daemon.SendMessage(kMailCheckNow);
        daemon.SendMessage(kMailSendNow);
        break;
    }
    case kLogBox: {
        int32 value = 0;
        message->FindInt32("be:value", &value);
        // The check box's own value, when the box is found, takes precedence over the one in the
        // message.
        if (auto* box = dynamic_cast<YControl*>(fView->FindView("Log")))
            value = box->Value();
        fModel->SetLogBox(value != 0);
        break;
    }
    case kHide:
        fModel->Hide();
        break;
    default:
        YWindow::MessageReceived(message);
        break;
    }
}

bool TStatusWindow::QuitRequested()
{
    // The server quits and takes the window with it; a window without an
    // application (the server run inside a test) just goes.
    if (yeb_app == nullptr)
        return true;
    yeb_app->PostMessage(Y_QUIT_REQUESTED);
    return false;
}

void TStatusWindow::FrameMoved(YPoint where)
{
    YWindow::FrameMoved(where);
    // The model answers with kFrame, and StatusChanged then finds the window already in place and
    // doesn't move it again.
    fModel->MoveTo(where.x, where.y);
}

void TStatusWindow::StatusChanged(StatusModel::Change change)
{
    // The window's own handlers also get here through the model, so this relies on Lock being able
    // to nest. The cases below leave the switch with break so that the Unlock at the end is
    // reached.
    if (!Lock())
        return;
    switch (change) {
    case StatusModel::kShown:
        // The notice carries no value, so the current one is read back; a late notice still ends
        // in the newest state. Show and Hide are called only when window and model differ.
        if (fModel->IsHidden() && !IsHidden())
            Hide();
        else if (!fModel->IsHidden() && IsHidden())
            Show();
        break;
    case StatusModel::kFrame: {
        float left, top, right, bottom;
        fModel->GetFrame(&left, &top, &right, &bottom);
        YRect frame = Frame();
        if (frame.left != left || frame.top != top)
            MoveTo(left, top);
        // The height differs only after the Log box changed: 93 without the log, 194 with it. On
        // growth the view is emptied, as the model has emptied its own lines.
        if (frame.Height() != bottom - top) {
            bool on = fModel->LogBox();
            if (on)
                fView->EmptyLog();
            ResizeTo(right - left, bottom - top);
        }
        break;
    }
    case StatusModel::kCounts:
        // Starts at 5 rather than at kCountArea's 30 to take in the mailbox icon, which depends on
        // the unread count.
        fView->Invalidate(YRect(5, 3, 219, 31));
        break;
    case StatusModel::kStatus:
        // This area contains the bar as well, so a change of state also draws or removes it.
        fView->Invalidate(kStatusArea);
        break;
    case StatusModel::kBar:
        if (fView->BarChanged())
            fView->Invalidate(kBarFill);
        break;
    }
    Unlock();
}

void TStatusWindow::LogAppended(const char* prefix, int32 colour, const char* text, int32 length, bool lineEnd)
{
    if (!Lock())
        return;
    // The pieces are used within this call, so the pointers need to last no longer than it.
    fView->AppendLog(prefix, colour, text, length, lineEnd);
    Unlock();
}
