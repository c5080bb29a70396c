/*
 * Builds the card's window around pop-up menus marked from the port, interrupt and memory numbers
 * passed in, then turns the marked items back into numbers for the settings. The buttons and the
 * Escape filter post messages that MessageReceived maps to a status, and Finish acts on that
 * status. WriteCardSettings needs no window, so the quiet configuration can use the same text
 * formats. The window keeps the settings pointer and a reference to the card model, so both must
 * stay valid while it is open.
 */
#include "CWindow.h"

#include "iface/NetDevice.h"
#include "sockit/NetSettings.h"

#include "Button.h"
#include "Font.h"
#include "MenuBar.h"
#include "MenuField.h"
#include "MenuItem.h"
#include "PopUpMenu.h"
#include "TextView.h"
#include "YMessage.h"
#include "YMessageFilter.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

enum : uint32 {
    kSet = 0x1000,
    kCancel = 0x1001,
};

const YRect kTitleFrame(10, 10, 200, 25);
const YRect kPortFrame(10, 30, 200, 55);
const YRect kIrqFrame(10, 60, 200, 75);
const YRect kMemFrame(10, 90, 200, 105);
const rgb_color kGrey = {216, 216, 216, 255};
// Menu walks an item list until it meets the closing nullptr, so a list must end with one.
const char* const kMemoryItems[] = {"c8000", "cc000", "d8000", "dc000", nullptr};
const uint32 kControlFlags = Y_WILL_DRAW | Y_NAVIGABLE;

// A radio pop-up of the items, the one that reads as `value` marked.
YPopUpMenu* Menu(const char* name, const char* const* items, const char* format, long value)
{
    auto* menu = new YPopUpMenu(name, true, true);
    for (const char* const* item = items; *item != nullptr; item++) {
        auto* entry = new YMenuItem(*item, nullptr);
        // The format only picks the number base. Items are compared as numbers, so letter case
        // does not matter: "2A0" read in base 16 is 672 and matches a port stored as "2a0".
        long parsed = strtol(*item, nullptr, strcmp(format, "%x") == 0 ? 16 : 10);
        menu->AddItem(entry);
        if (parsed == value)
            entry->SetMarked(true);
    }
    menu->SetFont(yeb_plain_font);
    return menu;
}

YMenuField* Field(YRect frame, const char* label, YPopUpMenu* menu)
{
    auto* field = new YMenuField(frame, label, label, menu, Y_FOLLOW_LEFT | Y_FOLLOW_TOP, kControlFlags);
    field->SetFont(yeb_plain_font);
    if (field->MenuBar() != nullptr)
        field->MenuBar()->SetFont(yeb_plain_font);
    return field;
}

// The marked item's value; `kept` when none is marked (a stored value the
// menu does not offer stays as it was).
long Marked(YPopUpMenu* menu, int base, long kept)
{
    // Without card memory fMemMenu stays null, and a null menu also yields `kept`.
    YMenuItem* item = menu != nullptr ? menu->FindMarked() : nullptr;
    // The base has to agree with the format given to Menu: the label "300" means 768 for a port
    // but 300 in decimal.
    return item != nullptr ? strtol(item->Label(), nullptr, base) : kept;
}

class EscapeFilter : public YMessageFilter {
public:
    explicit EscapeFilter(CWindow* window) : YMessageFilter(Y_KEY_DOWN), fWindow(window) {}
    filter_result Filter(YMessage* message, YHandler**) override
    {
        int8 byte = 0;
        // 27 is the Escape character. Posting kCancel sends the key down the same path as the
        // Cancel button, and the key itself is still dispatched afterwards.
        if (message->FindInt8("byte", &byte) == Y_OK && byte == 27)
            fWindow->PostMessage(kCancel);
        return Y_DISPATCH_MESSAGE;
    }

private:
    CWindow* fWindow;
};

}   // namespace

void WriteCardSettings(const CardModel& card, const char* section, net_settings* settings, unsigned port, int irq,
    unsigned memory)
{
    char value[32];
    set_net_setting(settings, section, nullptr, nullptr);
    // Written without a 0x prefix, the form the "%x" scans in Config and Setup read back: 0x300
    // becomes "300".
    snprintf(value, sizeof value, "%x", port);
    set_net_setting(settings, section, "DEVICEPORT", value);
    snprintf(value, sizeof value, "%d", irq);
    set_net_setting(settings, section, "DEVICEIRQ", value);
    // For a card without shared memory, a DEVICEMEM entry is neither written nor removed here.
    if (card.hasMemory) {
        snprintf(value, sizeof value, "%x", memory);
        set_net_setting(settings, section, "DEVICEMEM", value);
    }
    set_net_setting(settings, section, "DEVICECONFIG", card.addOn);
    set_net_setting(settings, section, "DEVICELINK", "/dev/net/ether");
    set_net_setting(settings, section, "DEVICETYPE", "ETHERNET");
}

CWindow::CWindow(const CardModel& card, const char* section, net_settings* settings, YCallbackHandler* callback,
    unsigned port, int irq, unsigned memory)
    : YWindow(card.frame, card.name, Y_MODAL_WINDOW, Y_NOT_RESIZABLE | Y_NOT_CLOSABLE | Y_NOT_ZOOMABLE),
      fCard(card),
      fSection(section),
      fSettings(settings),
      fCallback(callback),
      fPort(port),
      fIrq(irq),
      fMemory(memory)
{
    Lock();
    // A common filter sees key presses for the whole window, so Escape works whichever control has
    // the focus.
    AddCommonFilter(new EscapeFilter(this));
    auto* background = new YView(Bounds(), "", Y_FOLLOW_ALL_SIDES, Y_WILL_DRAW);
    background->SetViewColor(kGrey);
    AddChild(background);

    // The text rectangle is in the view's own coordinates: the frame (10, 10, 200, 25) moves to
    // (0, 0, 190, 15) and shrinks to (2, 2, 188, 13).
    YRect textRect = kTitleFrame.OffsetToCopy(0, 0).InsetByCopy(2, 2);
    auto* title = new YTextView(kTitleFrame, "title", textRect, 0, Y_WILL_DRAW);
    title->SetText(card.name);
    title->MakeEditable(false);
    title->MakeSelectable(false);
    title->SetViewColor(kGrey);
    title->SetLowColor(kGrey);
    title->SetHighColor(0, 0, 0);
    background->AddChild(title);

    fPortMenu = Menu("port", card.ports, "%x", (long)port);
    background->AddChild(Field(kPortFrame, "Port", fPortMenu));
    fIrqMenu = Menu("irq", card.irqs, "%d", irq);
    background->AddChild(Field(kIrqFrame, "IRQ", fIrqMenu));
    if (card.hasMemory) {
        fMemMenu = Menu("mem", kMemoryItems, "%x", (long)memory);
        background->AddChild(Field(kMemFrame, "Address", fMemMenu));
    }
    auto* cancel = new YButton(card.cancelFrame, "Cancel", "Cancel", new YMessage(kCancel),
        Y_FOLLOW_LEFT | Y_FOLLOW_TOP, kControlFlags);
    auto* set = new YButton(card.setFrame, "Set", "Set", new YMessage(kSet), Y_FOLLOW_LEFT | Y_FOLLOW_TOP,
        kControlFlags);
    background->AddChild(cancel);
    background->AddChild(set);
    SetDefaultButton(set);
    Unlock();
}

void CWindow::Finish(int32 status)
{
    // Another Set or Escape may already be queued before the quit request is handled. This flag
    // stops it from writing or calling back a second time.
    if (fFinished)
        return;
    fFinished = true;
    if (status >= 0) {
        // If the stored port was 0x360, no item is marked and 0x360 is written back unchanged.
        unsigned port = (unsigned)Marked(fPortMenu, 16, (long)fPort);
        int irq = (int)Marked(fIrqMenu, 10, fIrq);
        unsigned memory = fCard.hasMemory ? (unsigned)Marked(fMemMenu, 16, (long)fMemory) : fMemory;
        WriteCardSettings(fCard, fSection.c_str(), fSettings, port, irq, memory);
    }
    // The callback runs after the settings are written, so on Set it finds the new values in
    // place.
    if (fCallback != nullptr)
        fCallback->Done(status);
    PostMessage(Y_QUIT_REQUESTED);
}

void CWindow::MessageReceived(YMessage* message)
{
    switch (message->what) {
    case kSet:
        Finish(0);
        break;
    case kCancel:
        // A negative status skips the write, so the settings stay as they were.
        Finish(-1);
        break;
    default:
        YWindow::MessageReceived(message);
    }
}
