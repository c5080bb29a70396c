// The printer selection and creation windows.

#include "SelectWindows.h"

#include "Server.h"

#include "AppDefs.h"
#include "Button.h"
#include "Font.h"
#include "ScrollView.h"
#include "StringItem.h"
#include "StringView.h"
#include "YApplication.h"
#include "YMessage.h"

#include <ground/Kernel.h>

#include <cmath>

TListView::TListView(YRect frame)
    : YListView(frame, "list", Y_SINGLE_SELECTION_LIST, Y_FOLLOW_ALL_SIDES)
{
}

TBoxView::TBoxView(YRect frame, TListView* list)
    : YBox(frame, "box", Y_FOLLOW_ALL_SIDES, Y_WILL_DRAW | Y_FRAME_EVENTS | Y_PULSE_NEEDED), fList(list)
{
}

// Runs ten times a second at the rate the dialog sets, and catches selection changes that did not
// come through DispatchMessage.
void TBoxView::Pulse()
{
    if (auto* window = dynamic_cast<TDialogBase*>(Window()))
        window->UpdateDefaultButton();
}

TSelectView::TSelectView(YRect frame, const char* name, int16 value)
    : YView(frame, name, Y_FOLLOW_ALL_SIDES, Y_WILL_DRAW), fValue(value)
{
}

void TSelectView::AttachedToWindow()
{
    SetViewColor(216, 216, 216);
}

void TSelectView::Draw(YRect)
{
    // Frame() is in the parent's coordinates; it serves for drawing here because the view starts
    // at the window's 0,0, where both systems agree.
    YRect r = Frame();
    SetHighColor(255, 255, 255);
    StrokeLine(YPoint(r.left, r.top), YPoint(r.right, r.top));
    StrokeLine(YPoint(r.left, r.top), YPoint(r.left, r.bottom));
    SetHighColor(136, 136, 136);
    StrokeLine(YPoint(r.right, r.top + 1), YPoint(r.right, r.bottom));
    StrokeLine(YPoint(r.left + 1, r.bottom), YPoint(r.right, r.bottom));
}

TDialogBase::TDialogBase(YRect frame, const char* title, const char* viewName, int16 value, sem_id semaphore,
    float boxTop, float boxBottom, const char* label, const char* defaultLabel)
    : YWindow(frame, title, Y_TITLED_WINDOW,
          Y_NOT_MINIMIZABLE | Y_NOT_ZOOMABLE | Y_NOT_CLOSABLE | Y_NOT_RESIZABLE),
      fSemaphore(semaphore)
{
    Lock();
    YRect bounds = Bounds();
    float w = bounds.Width(), h = bounds.Height();
    fView = new TSelectView(bounds, viewName, value);
    AddChild(fView);
    auto* text = new YStringView(YRect(10, 13, w - 10, 31), "label", label);
    text->SetFont(yeb_bold_font);
    fView->AddChild(text);
    YRect boxFrame(10, boxTop, w - 10, boxBottom);
    // Moved to 0,0 because the scroll view is a child of the box. For the selection window (225
    // wide) the box is 10,33 to 215,132; inside starts as 0,0 to 205,99 and ends as 4,4 to 185,93.
    // The 16 taken off the right leave room for the scroll bar.
    YRect inside = boxFrame.OffsetToCopy(0, 0);
    inside.InsetBy(4, 4);
    inside.right -= 16;
    inside.bottom -= 2;
    fList = new TListView(inside);
    auto* box = new TBoxView(boxFrame, fList);
    auto* scroll = new YScrollView("scroll", fList, Y_FOLLOW_ALL_SIDES, 0, false, true);
    box->AddChild(scroll);
    fView->AddChild(box);
    // With a width of 225 and a height of 202, m is 112 and y is 170: Cancel spans 32 to 92, the
    // default button 132 to 192.
    float m = std::floor(w / 2), y = std::floor(h - 32);
    fView->AddChild(new YButton(YRect(m - 80, y - 4, m - 20, y + 20), "cancel", "Cancel", new YMessage(kSelectCancel)));
    fDefault = new YButton(YRect(m + 20, y - 4, m + 80, y + 20), "default", defaultLabel, new YMessage(kSelectDefault));
    fView->AddChild(fDefault);
    SetDefaultButton(fDefault);
    SetPulseRate(100000);
    UpdateDefaultButton();
    Unlock();
}

void TDialogBase::AddRow(const char* name)
{
    // Called from a server thread, so the list is touched only under the window's lock; when the
    // lock fails, the row is dropped.
    if (!Lock())
        return;
    fList->AddItem(new YStringItem(name));
    Unlock();
}

int32 TDialogBase::CurrentSelection()
{
    if (!Lock())
        return -1;
    int32 index = fList->CurrentSelection();
    Unlock();
    return index;
}

std::string TDialogBase::SelectedName()
{
    std::string name;
    if (!Lock())
        return name;
    int32 index = fList->CurrentSelection();
    if (auto* item = dynamic_cast<YStringItem*>(fList->ItemAt(index)))
        name = item->Text();
    Unlock();
    return name;
}

void TDialogBase::UpdateDefaultButton()
{
    bool selected = fList->CurrentSelection() >= 0;
    // Runs after each dispatched message, so the button is touched only when its state changes.
    if (fDefault->IsEnabled() != selected)
        fDefault->SetEnabled(selected);
}

void TDialogBase::DispatchMessage(YMessage* message, YHandler* handler)
{
    // The list handles the message first; checking before it would see the old selection.
    YWindow::DispatchMessage(message, handler);
    UpdateDefaultButton();
}

bool TDialogBase::QuitRequested()
{
    // The server refuses this; only the buttons end the dialog.
    yeb_app_messenger.SendMessage(Y_QUIT_REQUESTED);
    return true;
}

TSelectWindow::TSelectWindow(YRect frame, const char* title, int16 value, sem_id semaphore)
    : TDialogBase(frame, title, "SelectView", value, semaphore, 33, 132, "Please select a printer:", "Select")
{
}

void TSelectWindow::MessageReceived(YMessage* message)
{
    switch (message->what) {
    case kSelectDefault:
    case kSelectCancel:
        // Stored before the release, because the waiting server thread reads it as soon as it
        // wakes. The window stays until that thread quits it.
        fLastButton = message->what;
        release_sem(fSemaphore);
        return;
    default:
        YWindow::MessageReceived(message);
        return;
    }
}

TCreateWindow::TCreateWindow(YRect frame, const char* title, int16 value, sem_id semaphore)
    : TDialogBase(frame, title, "CreateView", value, semaphore, 35, 119,
          "Select the type of printer you wish to add:", "Add...")
{
}

void TCreateWindow::MessageReceived(YMessage* message)
{
    switch (message->what) {
    case kSelectCancel:
        release_sem(fSemaphore);
        return;
    case kSelectDefault: {
        std::string driver = SelectedName();
        // RunAddPrinter runs on this window's thread and gives 1 only when the new printer was
        // made the default. On 0 or -1 the semaphore is not released, so the dialog stays up for
        // another try or Cancel.
        if (!driver.empty() && gServer->RunAddPrinter(driver.c_str()) > 0)
            release_sem(fSemaphore);
        return;
    }
    default:
        YWindow::MessageReceived(message);
        return;
    }
}
