/*
 * Shows a caller's items in a modal list and hands the chosen index to a callback. Add, a double
 * click, Cancel and Escape all end in Report, which lets only the first of them through. The view
 * holds the caller's own item objects, so these must live until the callback is called.
 */
#include "LMWindow.h"

#include "NKeyFilter.h"
#include "NWidgets.h"
#include "NetCallbacks.h"
#include "NetCommands.h"

#include "Button.h"
#include "ScrollView.h"
#include "YMessage.h"

namespace {

const YRect kFrame(150, 100, 470, 250);
const YRect kListFrame(10, 10, 300, 100);
const YRect kCancelFrame(110, 120, 190, 140);
const YRect kAddFrame(220, 120, 300, 140);

}   // namespace

LMWindow::LMWindow(StringList* items, ListModalCallback* callback)
    : YWindow(kFrame, "", Y_MODAL_WINDOW, NET_DIALOG_FLAGS),
      fCallback(callback)
{
    Lock();
    AddCommonFilter(new NKeyFilter([this](YMessage* message) {
        if (KeyByte(message) == kEscapeByte)
            Report(-1);
        return Y_DISPATCH_MESSAGE;
    }));
    YView* background = new YView(Bounds(), "", Y_FOLLOW_ALL_SIDES, Y_WILL_DRAW);
    background->SetViewColor(kNetBackgroundColor);
    AddChild(background);

    fList = new YListView(kListFrame, "", Y_SINGLE_SELECTION_LIST, Y_FOLLOW_LEFT | Y_FOLLOW_TOP,
        Y_WILL_DRAW | Y_NAVIGABLE | Y_FRAME_EVENTS);
    // The row index equals the item's index in the caller's list, which is what gives the reported
    // number its meaning.
    for (int32 i = 0; i < items->CountItems(); i++)
        fList->AddItem(static_cast<YListItem*>(items->ItemAt(i)));
    fList->SetInvocationMessage(new YMessage(kChooserInvoked));
    fList->SetTarget(this);
    auto* scroll = new YScrollView("scroll", fList, Y_FOLLOW_ALL_SIDES, 0, false, true, Y_FANCY_BORDER);
    auto* cancel = new YButton(kCancelFrame, "Cancel", "Cancel", new YMessage(kChooserCancel),
        Y_FOLLOW_LEFT | Y_FOLLOW_TOP, Y_WILL_DRAW | Y_NAVIGABLE);
    auto* add = new YButton(kAddFrame, "Add", "Add", new YMessage(kChooserAdd), Y_FOLLOW_LEFT | Y_FOLLOW_TOP,
        Y_WILL_DRAW | Y_NAVIGABLE);
    background->AddChild(scroll);
    background->AddChild(cancel);
    background->AddChild(add);
    SetDefaultButton(add);
    fList->Select(0);
    fList->MakeFocus(true);
    Unlock();
}

// The order matters: the view is emptied before Done, because the callback may delete the items,
// and the quit is posted last.
void LMWindow::Report(int index)
{
    // Two quick Escapes, or a double click followed by Add, would otherwise call the callback
    // twice.
    if (fReported)
        return;
    fReported = true;
    // The items belong to the caller: the list lets them go before it dies.
    fList->MakeEmpty();
    fCallback->Done(index);
    PostMessage(Y_QUIT_REQUESTED);
}

void LMWindow::MessageReceived(YMessage* message)
{
    switch (message->what) {
    case kChooserInvoked:
    case kChooserAdd:
        // The selection is read before Report empties the list. With nothing selected it is -1,
        // the same as a cancel.
        Report(fList->CurrentSelection());
        break;
    case kChooserCancel:
        Report(-1);
        break;
    default:
        YWindow::MessageReceived(message);
    }
}

void ShowListChooser(StringList* items, ListModalCallback* callback)
{
    (new LMWindow(items, callback))->Show();
}
