// The main window's frame: construction and layout, resizing, zooming,
// minimising, closing, and the table of its messages.
#include "TDriveWindow.h"

#include "PartwrightDefs.h"
#include "TDriveApp.h"
#include "TListItem.h"
#include "TListView.h"

#include "Alert.h"
#include "Font.h"
#include "MenuBar.h"
#include "Screen.h"
#include "ScrollBar.h"
#include "ScrollView.h"
#include "YMessage.h"
#include "YRoster.h"

#include <NodeMonitor.h>

#include <algorithm>
#include <cmath>

using namespace partwright;

// The layout runs from top to bottom, each part starting where the last one ended: menus, header,
// list. UpdateScrollBars reads the list, the scroll view and the header, so all three must exist
// before it is called.
TDriveWindow::TDriveWindow(YRect frame, const char* title)
    : YWindow(frame, title, Y_DOCUMENT_WINDOW, 0)
    , fZoomFrame(frame)
{
    FindFileSystems();
    BuildPartitionMenu();
    const float menuBottom = BuildMenus();
    const float listTop = BuildHeader(menuBottom) - 2;

    YRect listFrame = Bounds();
    listFrame.top = listTop;
    listFrame.right -= kScrollBarSpace;
    listFrame.bottom -= 13;
    fList = new TListView(listFrame);
    fList->SetInvocationMessage(new YMessage(M_LIST_INVOKED));
    fList->SetSelectionMessage(new YMessage(M_LIST_SELECTED));
    fScrollView = new YScrollView("", fList, Y_FOLLOW_ALL_SIDES, Y_WILL_DRAW, true, true, Y_PLAIN_BORDER);
    AddChild(fScrollView);

    const float width = fList->Bounds().Width();
    if (YScrollBar* bar = fScrollView->ScrollBar(Y_HORIZONTAL)) {
        // The range is the part of the content that doesn't fit: a list 586 wide leaves 701 - 586
        // = 115 to scroll.
        bar->SetRange(0, std::max(0.0f, kContentWidth - width));
        bar->SetProportion(width / kContentWidth);
    }
    UpdateScrollBars();

    // Registers four shortcuts, both letter cases with and without Shift, each with a message of
    // its own.
    for (uint32 modifiers : {uint32(Y_COMMAND_KEY), uint32(Y_COMMAND_KEY | Y_SHIFT_KEY)})
        for (char key : {'a', 'A'})
            AddShortcut(uint32(key), modifiers, new YMessage(M_ABOUT));

    BuildDeviceList();
    UpdateMountPoints();
    // From here on, mounts and unmounts arrive as Y_NODE_MONITOR in MessageReceived, which
    // refreshes the mount points.
    watch_node(nullptr, Y_WATCH_MOUNT, this);
}

TDriveWindow::~TDriveWindow()
{
    // Notices are stopped before the rows go. The list view still exists here, since the base
    // class destructor runs after this body.
    stop_watching(this);
    EmptyList();
}

// Sizes the heading strip from the font's line height and returns the y position from which the
// constructor places the list. The strip is as wide as all the columns, even in a narrower window,
// so that it can be scrolled sideways along with the list.
float TDriveWindow::BuildHeader(float top)
{
    YFont font(*yeb_plain_font);
    font.SetSize(9);
    font_height fh;
    font.GetHeight(&fh);
    const float h = fh.ascent + fh.descent + fh.leading;
    fHeader = new YView(YRect(Bounds().left, top, kHeaderRight, top + h + 5), "", 0, Y_WILL_DRAW);
    AddChild(fHeader);
    const float height = fHeader->Bounds().Height();
    for (const Heading& heading : kHeadings) {
        auto* view = new THeaderView(YRect(heading.left, 0, heading.right, height), heading.title, heading.offset,
            heading.rightAligned ? 1 : 0);
        view->SetViewColor(216, 216, 216);
        view->SetLowColor(216, 216, 216);
        view->SetFont(&font);
        fHeader->AddChild(view);
    }
    return top + h + 9;
}

// Has to run again whenever the rows or the window height change, because the bar's range and the
// window's largest height both depend on the sum of the row heights. Each row counts one pixel
// more than its height. With a total of 360 and 200 visible, the range is 0 to 160 and the
// proportion about 0.56.
void TDriveWindow::UpdateScrollBars()
{
    float total = 0;
    for (int32 i = 0; i < fList->CountItems(); i++)
        total += fList->ItemAt(i)->Height() + 1;
    const float visible = fScrollView->Bounds().Height() - 16;
    if (YScrollBar* bar = fScrollView->ScrollBar(Y_VERTICAL)) {
        bar->SetRange(0, std::max(0.0f, total - visible));
        // An empty list would divide by zero, so it gets a full-size knob instead.
        bar->SetProportion(total > 0 ? std::min(1.0f, visible / total) : 1.0f);
        // A page step is one small step short of the visible height, which keeps a strip of the
        // old view on screen.
        bar->SetSteps(18, visible - 18);
    }
    // The largest width, 715, is the content width of 701 plus 14 for the scroll bar.
    SetSizeLimits(124, 715, 87, fHeader->Frame().bottom + 1 + total + 14 + 5000);
}

void TDriveWindow::FrameResized(float width, float height)
{
    YWindow::FrameResized(width, height);
    YRect area = Bounds();
    area.top = fScrollView->Frame().top;
    area.right -= kScrollBarSpace;
    area.bottom -= kScrollBarSpace;
    if (YScrollBar* bar = fScrollView->ScrollBar(Y_HORIZONTAL)) {
        bar->SetRange(0, std::max(0.0f, kContentWidth - area.Width()));
        // Capped at 1 for a window wide enough to show every column; the range above is then 0.
        bar->SetProportion(std::min(1.0f, area.Width() / kContentWidth));
    }
    UpdateScrollBars();
}

// Ignores the proposed position and size and works out its own: the full column width and the
// height of all rows. It switches between that fitted frame and the one the user had before.
void TDriveWindow::Zoom(YPoint, float, float)
{
    float rows = 0;
    for (int32 i = 0; i < fList->CountItems(); i++)
        rows += fList->ItemAt(i)->Height() + 1;
    YRect current = Frame();
    YRect target(current.left, current.top, current.left + kContentWidth + kScrollBarSpace,
        current.top + fHeader->Frame().bottom + 1 + kScrollBarSpace + rows);
    // Less than 5 pixels of difference in both directions counts as already fitted, and the zoom
    // then goes back.
    if (std::fabs(std::trunc(target.Width()) - std::trunc(current.Width())) < 5
        && std::fabs(std::trunc(target.Height()) - std::trunc(current.Height())) < 5) {
        // Until a fitting zoom has stored another, this is the frame the window was opened with.
        target = fZoomFrame;
    } else {
        fZoomFrame = current;
        YRect screen = YScreen(this).Frame();
        screen.InsetBy(6, 6);
        if (target.Width() > screen.Width())
            target.right = target.left + screen.Width();
        if (target.Height() > screen.Height())
            target.bottom = target.top + screen.Height();
        // Size was limited first, so moving the frame is now enough to bring it in. On a screen
        // area from 6 to 1017, a target from 400 to 1115 moves by -98 and ends up at 302 to 1017.
        if (target.right > screen.right)
            target.OffsetBy(screen.right - target.right, 0);
        if (target.bottom > screen.bottom)
            target.OffsetBy(0, screen.bottom - target.bottom);
        if (target.left < screen.left)
            target.OffsetBy(screen.left - target.left, 0);
        if (target.top < screen.top)
            target.OffsetBy(0, screen.top - target.top);
    }
    ResizeTo(target.Width(), target.Height());
    MoveTo(target.LeftTop());
}

void TDriveWindow::Minimize(bool minimize)
{
    // While the task bar isn't running, the request is dropped and the window stays as it is.
    if (YRoster().IsRunning(kTaskBarSignature))
        YWindow::Minimize(minimize);
}

bool TDriveWindow::QuitRequested()
{
    // The frame is saved while the window still exists; under another application class this step
    // is skipped.
    if (auto* app = dynamic_cast<TDriveApp*>(yeb_app))
        app->SaveFrame(Frame());
    // Closing this window ends the whole program.
    yeb_app->PostMessage(Y_QUIT_REQUESTED);
    return true;
}

void TDriveWindow::MessageReceived(YMessage* message)
{
    switch (message->what) {
    // Taken here without any action, so that it doesn't go on to the base class.
    case M_LIST_INVOKED:
        break;
    case M_LIST_SELECTED:
        SelectionChanged();
        break;
    case M_ABOUT:
        (new YAlert("", "Partwright, the disk set-up program of the Verdan system.", "Big Deal", nullptr, nullptr,
             Y_WIDTH_AS_USUAL, Y_INFO_ALERT))
            ->Go(nullptr);
        break;
    case M_MOUNT:
        Mount(message);
        break;
    case M_UNMOUNT:
        Unmount(message);
        break;
    case M_FORMAT:
        Format();
        break;
    case M_INITIALIZE:
        InitializeVolume(message);
        break;
    case M_PARTITION:
        EditPartitionMap(message);
        break;
    case M_EJECT:
        Eject();
        break;
    case M_SURFACE_TEST:
        SurfaceTest();
        break;
    case M_FORMAT_DONE:
        FormatDone(message);
        break;
    case M_FS_INITIALIZE:
    case M_PARTITION_EDIT:
        AddOnAnswered(message);
        break;
    case M_LIST_SCROLLED: {
        YPoint where;
        if (message->FindPoint("where", &where) == Y_OK)
            fHeader->ScrollTo(YPoint(where.x, 0));
        break;
    }
    case M_LIST_POPUP: {
        YPoint where;
        if (message->FindPoint("where", &where) == Y_OK)
            PopUp(where);
        break;
    }
    case M_RESCAN_IDE:
        RescanBus("Scanning IDE devices. This will take a few seconds...", "/dev/disk/ide/rescan", 4);
        break;
    case M_RESCAN_SCSI:
        RescanBus("Scanning SCSI devices. This will take a few seconds...", "/dev/disk/scsi/rescan", 1);
        break;
    case Y_NODE_MONITOR:
        // The notice's contents aren't examined; any mount change refreshes all the mount points.
        UpdateMountPoints();
        break;
    default:
        // Messages not listed above must reach the base class, or the window would lose its
        // standard behaviour.
        YWindow::MessageReceived(message);
    }
}

// Returns null when nothing is selected, and *row is then negative, so callers must check one of
// them before use. The cast relies on the list holding nothing but TListItem rows.
TListItem* TDriveWindow::SelectedItem(int32* row) const
{
    int32 index = fList->CurrentSelection();
    if (row != nullptr)
        *row = index;
    return index >= 0 ? static_cast<TListItem*>(fList->ItemAt(index)) : nullptr;
}

int32 TDriveWindow::RowOf(const TListItem* item) const
{
    // Looks the row up afresh, since an item's index shifts when rows before it come or go.
    return fList->IndexOf(item);
}
