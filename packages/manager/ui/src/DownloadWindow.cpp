/*
 * Shows downloads as list rows with a progress bar and remaining time, and turns button presses
 * into requests. The window sends kMsgGetAll to the manager when it opens; kMsgStatus reports then
 * create or update rows, which are matched by download id. A change of selection or of a row's
 * status goes through the list's selection message, which sets the buttons. Cancel, Defer and
 * Activate go to the manager with the row's id, while Install hands the file to the application.
 */
#include "manager/DownloadWindow.h"

#include <cstdio>

#include "Bitmap.h"
#include "Button.h"
#include "ListView.h"
#include "ScrollBar.h"
#include "ScrollView.h"
#include "YApplication.h"
#include "YMessage.h"
#include "installer/InterfaceBitmaps.h"
#include "installer/Settings.h"
#include "installer/WindowUtils.h"
#include "manager/DownloadManager.h"
#include "manager/ManagerListView.h"
#include "manager/PellamDefs.h"
#include "manager/ProgressBar.h"

namespace pellam {

namespace {

constexpr float kRowHeight = 32;
// The rows are this wide for scrolling.
constexpr float kRowWidth = 400;

const rgb_color kDarken = {60, 60, 60, 255};

// Shared by every row and kept for the life of the program.
const ProgressBar& Bar()
{
    static const ProgressBar* bar = new ProgressBar;
    return *bar;
}

// Takes 60 off each colour channel, so a background of 230 becomes 170 while black stays black. It
// leaves copy mode and a black high colour behind, which the drawing after it relies on.
void Darken(YView* owner, YRect rect)
{
    owner->SetDrawingMode(Y_OP_SUBTRACT);
    owner->SetHighColor(kDarken);
    owner->FillRect(rect);
    owner->SetDrawingMode(Y_OP_COPY);
    owner->SetHighColor(0, 0, 0);
}

struct ButtonLayout {
    const char* label;
    const char* name;
    uint32 what;
};

// The names are also the keys by which UpdateButtons finds the buttons, so a name changed here
// must change there too; the codes are the cases of DownloadWindow::MessageReceived.
const ButtonLayout kButtons[] = {
    {"Cancel", "cancel", (uint32)Y_CANCELED},
    {"Defer", "defer", kMsgDefer},
    {"Activate", "activate", kMsgActivate},
    {"Install", "install", kMsgInstall},
};

}   // namespace

// Rounds down to whole minutes: 5400 seconds gives "ETA: 1 hr 30 min", 3630 gives "ETA: 1 hr" and
// 150 gives "ETA: 2 min". Exactly 3600 still takes the minutes form, "ETA: 60 min".
std::string EtaText(int64 seconds)
{
    char text[64];
    if (seconds > 3600) {
        int64 hours = seconds / 3600;
        int64 minutes = (seconds - hours * 3600) / 60;
        if (minutes == 0)
            snprintf(text, sizeof(text), "ETA: %d hr", (int)hours);
        else
            snprintf(text, sizeof(text), "ETA: %d hr %d min", (int)hours, (int)minutes);
        return text;
    }
    int64 minutes = seconds / 60;
    if (minutes < 1)
        return "ETA: < 1 min";
    snprintf(text, sizeof(text), "ETA: %d min", (int)minutes);
    return text;
}

// #pragma mark - DlListItem

DlListItem::DlListItem(int32 id) : YListItem(0, true), fId(id) {}

DlListItem::~DlListItem() = default;

// The report holds parallel arrays, and index picks one download's entry from each. The "name"
// string is read just when the entry has a ref whose own name is empty.
void DlListItem::SetFrom(const YMessage* report, int32 index)
{
    entry_ref ref;
    if (report->FindRef("refs", index, &ref) == Y_OK) {
        fRef = ref;
        fName = ref.name != nullptr ? ref.name : "";
        const char* name = nullptr;
        if (fName.empty() && report->FindString("name", index, &name) == Y_OK && name != nullptr)
            fName = name;
    }
    report->FindInt32("status", index, &fStatus);
    report->FindInt64("totalbytes", index, &fTotalBytes);
    report->FindInt64("bytesdone", index, &fBytesDone);
    report->FindInt64("bytesdown", index, &fBytesDown);
    report->FindFloat("time", index, &fTime);
}

std::string DlListItem::StateText() const
{
    return DownloadStateName(fStatus < 0 || fStatus > kDownloadError ? kDownloadError : fStatus);
}

// Must be true before TimeText is called, because that divides by fBytesDown.
bool DlListItem::ShowsTime() const
{
    return fBytesDown > 0 && fStatus == kDownloadActive;
}

std::string DlListItem::TimeText() const
{
    // Bytes left, divided by the bytes counted in fBytesDown, times the time those took. With
    // 8000000 in total, 2000000 done and 1000000 down in 20 seconds, this is 6 * 20 = 120 seconds,
    // shown as "ETA: 2 min".
    double left = (double)(fTotalBytes - fBytesDone) / (double)fBytesDown * fTime;
    return EtaText((int64)left);
}

std::string DlListItem::ReportedText() const
{
    std::string text = fName + "  " + StateText();
    if (ShowsTime())
        text += "  " + TimeText();
    return text;
}

void DlListItem::Update(YView*, const YFont*)
{
    // The height is fixed whatever the font, since the drawing code places icon, text and bar by
    // pixel offsets within the row.
    SetHeight(kRowHeight);
}

void DlListItem::DrawItem(YView* owner, YRect frame, bool complete)
{
    // A state outside the table is shown and kept as an error.
    if (fStatus < 0 || fStatus > kDownloadError)
        fStatus = kDownloadError;
    if (complete) {
        owner->SetHighColor(owner->LowColor());
        owner->FillRect(frame);
        owner->SetHighColor(0, 0, 0);
    }
    if (installer::gPackageIcon != nullptr) {
        owner->SetDrawingMode(Y_OP_OVER);
        owner->DrawBitmapAsync(installer::gPackageIcon, YPoint(2, frame.top + 1));
        owner->SetDrawingMode(Y_OP_COPY);
    }
    float baseline = frame.bottom - 12;
    if (!fName.empty())
        DrawTruncatedString(owner, fName.c_str(), YPoint(42, baseline), 115);
    owner->DrawString(StateText().c_str(), YPoint(165, baseline));
    // The selection is darkened before the line and the progress bar are drawn, so the bar keeps
    // its own colours.
    if (IsSelected())
        Darken(owner, frame);
    owner->StrokeLine(frame.LeftBottom(), frame.RightBottom());
    DrawProgress(owner, frame);
}

// Spans both the bar (253 to 373) and the time text (381 to 501), so a report that changes just
// the progress can repaint this part alone. Keep it in step with the rectangles in DrawProgress.
YRect DlListItem::ProgressFrame(YRect frame)
{
    return YRect(253, frame.top + 8, 501, frame.bottom - 10);
}

void DlListItem::DrawProgress(YView* owner, YRect frame)
{
    YRect bar(253, frame.bottom - 22, 373, frame.bottom - 10);
    // A total of zero gives an empty bar instead of a division by zero. The division is done in
    // double because a float cannot hold large byte counts exactly.
    float fraction = fTotalBytes > 0 ? (float)((double)fBytesDone / (double)fTotalBytes) : 0.0f;
    Bar().Draw(owner, bar, fraction);
    if (!ShowsTime())
        return;
    YRect clear(381, frame.top + 8, 501, frame.bottom - 10);
    owner->SetHighColor(owner->LowColor());
    owner->FillRect(clear);
    owner->SetHighColor(0, 0, 0);
    owner->DrawString(TimeText().c_str(), YPoint(381, frame.bottom - 12));
    // The clearing above also wiped the selection's shade here, so it is put back.
    if (IsSelected())
        Darken(owner, clear);
}

// #pragma mark - DownloadView

DownloadView::DownloadView(YRect frame)
    :
    YView(frame, "dlview", Y_FOLLOW_ALL, Y_WILL_DRAW | Y_FRAME_EVENTS)
{
}

DownloadView::~DownloadView() = default;

// The layout is built here and not in the constructor because the targets and the default button
// need Window().
void DownloadView::AttachedToWindow()
{
    YView::AttachedToWindow();
    SetViewColor(230, 230, 230);
    YRect b = Bounds();
    YRect listFrame = b;
    listFrame.right -= 14;
    listFrame.bottom -= 59;
    auto* list = new YListView(listFrame, "listview", Y_MULTIPLE_SELECTION_LIST, Y_FOLLOW_ALL,
        Y_WILL_DRAW | Y_FRAME_EVENTS | Y_NAVIGABLE);
    list->SetSelectionMessage(new YMessage(kMsgSelection));
    list->SetTarget(Window());
    AddChild(new YScrollView("", list, Y_FOLLOW_ALL, 0, true, true, Y_PLAIN_BORDER));

    // In a view 160 high the list ends at 101, so the buttons run from 127 to 147. The left-hand
    // ones start at 8, 86 and 164; Install is placed from the right edge and follows it.
    float top = listFrame.bottom + 26;
    float left = 8;
    for (const ButtonLayout& layout : kButtons) {
        bool install = layout.what == kMsgInstall;
        YRect frame(left, top, left + 74, top + 20);
        if (install)
            frame = YRect(b.right - 86, top, b.right - 12, top + 20);
        auto* button = new YButton(frame, layout.name, layout.label, new YMessage(layout.what),
            (install ? Y_FOLLOW_RIGHT : Y_FOLLOW_LEFT) | Y_FOLLOW_BOTTOM,
            Y_WILL_DRAW | Y_NAVIGABLE);
        // Buttons start disabled, as no row is selected yet; UpdateButtons enables them.
        button->SetEnabled(false);
        button->SetTarget(Window());
        AddChild(button);
        if (install)
            Window()->SetDefaultButton(button);
        left += 78;
    }
    // Called by hand to give the horizontal scroll bar its first range.
    FrameResized(listFrame.Width(), listFrame.Height());
}

void DownloadView::FrameResized(float width, float height)
{
    YView::FrameResized(width, height);
    auto* list = dynamic_cast<YListView*>(FindView("listview"));
    if (list == nullptr)
        return;
    YScrollBar* bar = list->ScrollBar(Y_HORIZONTAL);
    if (bar == nullptr)
        return;
    float listWidth = list->Bounds().Width();
    // A list 300 wide gets a range of 100 and a proportion of 0.75; from 400 up the range is 0 and
    // the proportion 1.
    bar->SetRange(0, std::max(0.0f, kRowWidth - listWidth));
    bar->SetProportion(std::min(1.0f, listWidth / kRowWidth));
}

// #pragma mark - DownloadWindow

DownloadWindow::DownloadWindow(const YMessenger& manager)
    :
    YWindow(YRect(0, 0, 470, 160), "Download Manager", Y_TITLED_WINDOW, 0),
    fManager(manager)
{
    Lock();
    YPoint where(0, 0);
    if (installer::gSettings != nullptr)
        installer::gSettings->settings.FindPoint("general/dlwindow", &where);
    installer::PlaceWindowAt(this, where, 0.4f, 0.4f);
    auto* view = new DownloadView(Bounds());
    AddChild(view);
    SetPreferredHandler(view);
    SetSizeLimits(360, 490, 120, 8192);
    Unlock();
    Show();
    YMessage all(kMsgGetAll);
    fManager.SendMessage(&all);
}

DownloadWindow::~DownloadWindow() = default;

YListView* DownloadWindow::List() const
{
    return dynamic_cast<YListView*>(FindView("listview"));
}

// The list allows several selected rows, but this gives the first of them, so the requests act on
// that one. Null when nothing is selected.
DlListItem* DownloadWindow::Selected() const
{
    YListView* list = List();
    if (list == nullptr)
        return nullptr;
    return dynamic_cast<DlListItem*>(list->ItemAt(list->CurrentSelection(0)));
}

void DownloadWindow::UpdateButtons(YMessage* selection)
{
    int32 index = -1;
    bool any = selection->FindInt32("index", &index) == Y_OK;
    DlListItem* row = Selected();
    // Without a row, -1 stands for no state, which keeps Defer, Activate and Install disabled.
    int32 status = row != nullptr ? row->Status() : -1;
    const struct {
        const char* name;
        bool enabled;
    } states[] = {
        {"cancel", any},
        {"defer", status == kDownloadActive || status == kDownloadQueued},
        {"activate", status == kDownloadDeferred || status == kDownloadError},
        {"install", status == kDownloadCompleted},
    };
    for (const auto& state : states)
        if (auto* button = dynamic_cast<YButton*>(FindView(state.name)))
            button->SetEnabled(state.enabled);
}

// One report can cover several downloads. An id already in the list updates its row; an unknown
// one adds a row at the end, selects it and scrolls to it.
void DownloadWindow::TakeReport(YMessage* report)
{
    YListView* list = List();
    if (list == nullptr)
        return;
    int32 id = 0;
    for (int32 i = 0; report->FindInt32("id", i, &id) == Y_OK; i++) {
        DlListItem* row = nullptr;
        int32 index = 0;
        for (; index < list->CountItems(); index++) {
            auto* item = dynamic_cast<DlListItem*>(list->ItemAt(index));
            if (item != nullptr && item->Id() == id) {
                row = item;
                break;
            }
        }
        if (row != nullptr) {
            int32 before = row->Status();
            row->SetFrom(report, i);
            if (row->Status() != before) {
                list->InvalidateItem(index);
                // Sends the selection message again although the selection is unchanged, so that
                // the buttons follow the new status.
                list->Invoke(list->SelectionMessage());
            } else {
                list->Invalidate(DlListItem::ProgressFrame(list->ItemFrame(index)));
            }
            continue;
        }
        row = new DlListItem(id);
        list->AddItem(row);
        // The row is filled before it is selected, because the selection message leads to
        // UpdateButtons, which reads its status.
        row->SetFrom(report, i);
        list->Select(list->CountItems() - 1);
        list->ScrollToSelection();
    }
}

void DownloadWindow::MessageReceived(YMessage* message)
{
    switch (message->what) {
        case kMsgSelection:
            UpdateButtons(message);
            return;
        case kMsgActivate:
        case kMsgDefer:
        case (uint32)Y_CANCELED: {
            DlListItem* row = Selected();
            if (row == nullptr)
                return;
            // The button's own code is passed on unchanged, so the manager receives the same what
            // with the download's id added.
            YMessage request(message->what);
            request.AddInt32("id", row->Id());
            fManager.SendMessage(&request);
            return;
        }
        case kMsgInstall: {
            DlListItem* row = Selected();
            if (row == nullptr || row->Ref().name == nullptr || row->Ref().name[0] == '\0')
                return;
            // Sent as an ordinary refs message, so the application gets the file as it would any
            // opened file; a row without a file name sends nothing.
            YMessage refs(Y_REFS_RECEIVED);
            refs.AddRef("refs", &row->Ref());
            yeb_app_messenger.SendMessage(&refs);
            return;
        }
        case kMsgStatus:
            TakeReport(message);
            return;
        default:
            YWindow::MessageReceived(message);
            return;
    }
}

}   // namespace pellam
