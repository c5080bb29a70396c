// The configuration window and its dialog handlers.

#include "ListingWindow.h"

#include "BitmapButton.h"
#include "SerialDialogs.h"

#include "Alert.h"
#include "Button.h"
#include "Font.h"
#include "ListView.h"
#include "ScrollView.h"
#include "StringItem.h"
#include "StringView.h"
#include "YMessage.h"

#include <cstdio>
#include <cstring>
#include <string>

using namespace Serial;

namespace Listing {

namespace {

// Builds the window that lists the serial devices and turns clicks into requests posted through
// its node. A click reaches W::MessageReceived, which posts a request, with the row index where
// one is needed; the application answers a change with kConfiguration, from which
// ShowConfiguration sets the rows and buttons. The dialogs are opened through handlers that hold
// one end of a node pair, and a dialog's kAdd returns through its handler to Forward, which
// renames it and passes it on. Object joins the window and the handlers, which call each other
// through the shared V interface.
constexpr YRect kFrame(0, 0, 560, 270);
constexpr YPoint kPlace(40, 40);
constexpr YPoint kDialogOffset(50, 50);

struct ButtonRow {
    YRect frame;
    const char* label;
    uint32 what;
};

std::string RowText(const serial::Device& device, int32 index)
{
    char name[24];
    snprintf(name, sizeof(name), "serial%d", int(index + 1));
    // The part before the description usually takes 20 characters, as in "serial1  0x3F8   4  ",
    // so 40 extra leave room for longer names and numbers.
    std::string text(device.description.size() + 40, '\0');
    int length;
    if (device.pnp)
        length = snprintf(text.data(), text.size(), "%-8s ---PnP---  %s", name, device.description.c_str());
    else
        length = snprintf(text.data(), text.size(), "%-8s 0x%03X  %2d  %s", name, unsigned(device.port),
            int(device.irq), device.description.c_str());
    // Cutting the string to the reported length removes the padding nulls, without which
    // ShowConfiguration would find no row equal to its old text. A negative length, a formatting
    // failure, gives an empty row.
    text.resize(size_t(std::max(length, 0)));
    return text;
}

}   // namespace

W::W(const RNode& node)
    : YWindow(kFrame, "Serial Configuration", Y_TITLED_WINDOW, Y_NOT_RESIZABLE | Y_NOT_ZOOMABLE),
      RNode(node)
{
    // Calls through this pointer reach the overrides in Object, so W opens the dialogs without
    // knowing their handlers.
    fInterface = this;
    MoveTo(kPlace);
    auto* background = new YView(Bounds(), "background", Y_FOLLOW_LEFT | Y_FOLLOW_TOP, Y_WILL_DRAW);
    background->SetViewColor(218, 218, 218);
    AddChild(background);

    auto* header = new YStringView(YRect(25, 10, 400, 30), "header",
        "Device        I/O Port    IRQ    Description");
    YFont font(yeb_plain_font);
    font.SetSize(11);
    header->SetFont(&font);
    background->AddChild(header);

    fList = new YListView(YRect(20, 35, 466, 185), "devices");
    fList->SetFont(yeb_fixed_font);
    fList->SetSelectionMessage(new YMessage(kSelection));
    background->AddChild(new YScrollView("devices frame", fList, Y_FOLLOW_LEFT | Y_FOLLOW_TOP, 0, false, true));

    fUp = new ArrowButton(YPoint(495, 73), false, kMoveUp);
    fUp->SetEnabled(false);
    background->AddChild(fUp);
    fDown = new ArrowButton(YPoint(495, 115), true, kMoveDown);
    fDown->SetEnabled(false);
    background->AddChild(fDown);
    background->AddChild(new InfoButton(YPoint(30, 200), kOpenInfo));

    const ButtonRow buttons[] = {
        {YRect(95, 200, 260, 220), "Add Plug-and-Play Device...", kListCards},
        {YRect(95, 235, 260, 255), "Add Jumpered Device...", kOpenJumpered},
        {YRect(270, 200, 435, 220), "Use Default Configuration", kUseDefaults},
        {YRect(270, 235, 435, 255), "Delete Device", kDelete},
        {YRect(460, 225, 520, 255), "Save", kSave},
    };
    for (const ButtonRow& row : buttons) {
        auto* button = new YButton(row.frame, row.label, row.label, new YMessage(row.what));
        background->AddChild(button);
        // Delete and Save are remembered because their enabled state changes later, with the
        // selection and with unsaved changes.
        if (row.what == kDelete)
            fDelete = button;
        if (row.what == kSave)
            fSave = button;
    }
    fDelete->SetEnabled(false);
    fSave->SetEnabled(false);
    SetDefaultButton(fSave);
}

void W::PostIndex(uint32 what, int32 index)
{
    auto* message = new YMessage(what);
    message->AddInt32(kUnnamed, index);
    // RNode:: picks the link to the application; the window is also a looper with a PostMessage of
    // its own.
    RNode::PostMessage(message);
}

void W::ShowConfiguration(YMessage* message)
{
    void* pointer = nullptr;
    if (message->FindPointer(kUnnamed, &pointer) != Y_OK || pointer == nullptr)
        return;
    const auto* devices = static_cast<const serial::DeviceList*>(pointer);
    // Read before any row is replaced, since removing the selected item can lose the selection.
    int32 selection = fList->CurrentSelection();
    for (size_t i = 0; i < devices->size(); i++) {
        int32 row = int32(i);
        std::string text = RowText((*devices)[i], row);
        auto* item = static_cast<YStringItem*>(fList->ItemAt(row));
        if (item != nullptr && text == item->Text())
            continue;
        // The new item goes in first and pushes the old one to row + 1, where it is removed.
        // Beyond the old rows item is null and the new one is simply appended.
        fList->AddItem(new YStringItem(text.c_str()), row);
        if (item != nullptr)
            delete fList->RemoveItem(row + 1);
    }
    while (fList->CountItems() > int32(devices->size()))
        delete fList->RemoveItem(fList->CountItems() - 1);
    // The message carries a bare pointer to the copy that SendConfiguration made for this window,
    // so it is freed here.
    delete devices;

    bool add = false;
    if (message->FindBool(kAddMark, &add) == Y_OK && add)
        selection = fList->CountItems() - 1;
    // An index beyond a shortened list is not restored: with three rows left, 3 selects nothing.
    if (selection >= 0 && selection < fList->CountItems()) {
        fList->Select(selection);
        fList->ScrollToSelection();
    }
    bool savable = false;
    // The application adds the savable field only when there are changes, so a missing field means
    // false.
    fSave->SetEnabled(message->FindBool(kSavable, &savable) == Y_OK && savable);
    bool selected = fList->CurrentSelection() >= 0;
    fDelete->SetEnabled(selected);
    fUp->SetEnabled(selected);
    fDown->SetEnabled(selected);
}

void W::MessageReceived(YMessage* message)
{
    int32 selection = fList->CurrentSelection();
    switch (message->what) {
    case kConfiguration:
        ShowConfiguration(message);
        break;
    case kSelection: {
        bool selected = selection >= 0;
        fDelete->SetEnabled(selected);
        fUp->SetEnabled(selected);
        fDown->SetEnabled(selected);
        break;
    }
    case kMoveUp:
        if (selection > 0) {
            // The selection moves first, and the old index is posted. For row 2, row 1 is selected
            // and 2 is sent; the application moves the device to 1, and ShowConfiguration keeps
            // row 1 selected, so the selection follows the device.
            fList->Select(selection - 1);
            PostIndex(kMoveUp, selection);
        }
        break;
    case kMoveDown:
        if (selection >= 0 && selection + 1 < fList->CountItems()) {
            fList->Select(selection + 1);
            PostIndex(kMoveDown, selection);
        }
        break;
    case kDelete:
        if (selection >= 0) {
            // The row goes at once, but the rows below keep their old serial names until the
            // application's answer renumbers them.
            delete fList->RemoveItem(selection);
            PostIndex(kDelete, selection);
        }
        break;
    case kListCards:
    case kUseDefaults:
        RNode::PostMessage(message->what);
        break;
    case kCards: {
        void* cards = nullptr;
        // This points at the application's own card list, not at a copy, so it is not deleted
        // here.
        if (message->FindPointer(kUnnamed, &cards) == Y_OK)
            fInterface->OpenPNP(this, static_cast<const CardList*>(cards));
        break;
    }
    case kOpenJumpered:
        fInterface->OpenJMP(this);
        break;
    case kOpenInfo:
        fInterface->OpenI(this);
        break;
    case kSave:
        // Posted before Quit, because the node it travels through is part of this window.
        RNode::PostMessage(kSave);
        Quit();
        break;
    default:
        YWindow::MessageReceived(message);
    }
}

void W::Forward(YMessage* message, uint32 what)
{
    if (message->what != kAdd)
        return;
    // DetachCurrentMessage takes whatever message the looper is handling, so it must be this very
    // one.
    if (Looper() == nullptr || CurrentMessage() != message)
        return;
    // Detaching makes the message ours to post again with its fields intact: a kAdd with card
    // index 2 leaves as kAddCard with index 2.
    YMessage* detached = DetachCurrentMessage();
    detached->what = what;
    RNode::PostMessage(detached);
}

void W::ForwardPnpAdd(YMessage* message)
{
    Forward(message, kAddCard);
}

void W::ForwardJmpAdd(YMessage* message)
{
    Forward(message, kAddJumpered);
}

// ---- the dialog handlers

void DialogHandler::MessageReceived(YMessage* message)
{
    if (message->what == RNODE_END_OF_INPUT)
        fOpen = false;
    else
        Forward(message);
}

void DialogHandler::OpenDialog(YWindow* window, const std::function<void(const RNode&, YPoint)>& make)
{
    if (fOpen) {
        fNode.PostMessage(kActivate);
        return;
    }
    fNode = RNode();
    RNode dialog;
    if (fNode.Id() == 0 || dialog.Id() == 0) {
        // The process's node table is used up (its ids are never reused):
        // a dialog could not answer, so none is opened.
        (new YAlert("", "Out of memory.", "Sorry", nullptr, nullptr, Y_WIDTH_AS_USUAL, Y_STOP_ALERT))->Go(nullptr);
        return;
    }
    // Both ends are connected before the dialog is built, so it can post through its node as soon
    // as it runs.
    dialog.Connect(fNode);
    fNode.Connect(dialog);
    YPoint corner = window->Frame().LeftTop();
    make(dialog, YPoint(corner.x + kDialogOffset.x, corner.y + kDialogOffset.y));
    // Set before Bind, so an end of input that arrives through the node finds the flag set and
    // clears it.
    fOpen = true;
    fNode.Bind(this, window, fLabel);
}

void PNP::Open(YWindow* window, const CardList* cards)
{
    OpenDialog(window, [cards](const RNode& node, YPoint where) { new PNPSelector(node, where, cards); });
}

void JMP::Open(YWindow* window)
{
    OpenDialog(window, [](const RNode& node, YPoint where) { new JMPSelector(node, where); });
}

void I::Open(YWindow* window)
{
    OpenDialog(window, [](const RNode& node, YPoint where) { new Info(node, where); });
}

Object::Object(const RNode& node)
    : W(node), PNP(this), JMP(this), I(this)
{
    // Shown and bound once every part of the object is built: the window's
    // thread may reach the dialog handlers at once.
    Show();
    Bind(nullptr, this, "Listing");
}

}   // namespace Listing
