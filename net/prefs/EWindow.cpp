/*
 * Edits the address and netmask of one settings section in a modal window and reports a single
 * status to a callback. Set leads to Finish, Cancel and Escape lead to Cancel, and both clear
 * fCallback before calling it, so a second close reports nothing. The add-on's device window
 * reports to the editor's own Done, whose count tells Finish whether the card still needs its
 * quiet configuration. EditInterface is the way in: it makes the add-on's configuration object and
 * picks that add-on's own window or this editor.
 */
#include "EWindow.h"

#include "NKeyFilter.h"
#include "NWidgets.h"
#include "NetAddOns.h"
#include "NetCommands.h"
#include "NetSettings.h"

#include "sockit/NetSettings.h"

#include "Alert.h"
#include "Button.h"
#include "Font.h"
#include "TextControl.h"
#include "TextView.h"
#include "YMessage.h"

#include <cstring>

namespace {

const YRect kFrame(140, 140, 380, 300);
const YRect kTitleFrame(10, 10, 200, 25);
const YRect kAddressFrame(10, 30, 200, 55);
const YRect kNetmaskFrame(10, 60, 200, 75);
const YRect kDeviceFrame(10, 85, 200, 90);
const YRect kCancelFrame(10, 115, 90, 133);
const YRect kSetFrame(120, 115, 200, 133);
const uint32 kControlFlags = Y_WILL_DRAW | Y_NAVIGABLE;

// A value shorter than 16 characters, else the default.
std::string Setting(net_settings* settings, const char* section, const char* key, const char* fallback)
{
    char buffer[16];
    const char* value = find_net_setting(settings, section, key, buffer, sizeof buffer);
    return value != nullptr ? value : fallback;
}

YButton* Button(YRect frame, const char* label, uint32 what)
{
    return new YButton(frame, label, label, new YMessage(what), Y_FOLLOW_LEFT | Y_FOLLOW_TOP, kControlFlags);
}

}   // namespace

// The section name is copied, but config, settings and callback are only pointed to and must stay
// valid while the editor is open.
EWindow::EWindow(const char* name, YNetConfig* config, const char* section, net_settings* settings,
    YCallbackHandler* callback)
    : YWindow(kFrame, name, Y_MODAL_WINDOW, NET_DIALOG_FLAGS),
      fCallback(callback),
      fConfig(config),
      fSection(section),
      fSettings(settings)
{
    std::string address = Setting(settings, section, "IPADDRESS", "192.168.0.1");
    std::string netmask = Setting(settings, section, "NETMASK", "255.255.255.0");

    auto* background = new YView(Bounds(), "", Y_FOLLOW_ALL_SIDES, Y_WILL_DRAW);
    background->SetViewColor(kNetBackgroundColor);

    // A text rectangle counts from the view's own corner: the frame (10, 10, 200, 25) moves to (0,
    // 0, 190, 15) and shrinks to (2, 2, 188, 13).
    YRect textRect = kTitleFrame.OffsetToCopy(0, 0).InsetByCopy(2, 2);
    auto* title = new YTextView(kTitleFrame, "title", textRect, Y_FOLLOW_LEFT | Y_FOLLOW_TOP, Y_WILL_DRAW);
    title->SetText(name);
    title->MakeEditable(false);
    title->MakeSelectable(false);
    title->SetViewColor(kNetBackgroundColor);
    title->SetLowColor(kNetBackgroundColor);
    title->SetHighColor(0, 0, 0);

    fAddressControl = new YTextControl(kAddressFrame, "IP address", "IP address", address.c_str(),
        new YMessage(kEditorAddress), Y_FOLLOW_LEFT | Y_FOLLOW_TOP, kControlFlags);
    fAddressControl->SetFont(yeb_plain_font);
    fNetmaskControl = new YTextControl(kNetmaskFrame, "Netmask", "Netmask", netmask.c_str(),
        new YMessage(kEditorNetmask), Y_FOLLOW_LEFT | Y_FOLLOW_TOP, kControlFlags);
    fNetmaskControl->SetFont(yeb_plain_font);
    YButton* device = Button(kDeviceFrame, "Device Configuration...", kEditorDevice);
    // Its frame is shorter than the font: it takes the height its label needs.
    float width, height;
    device->GetPreferredSize(&width, &height);
    // The frame runs from 85 to 90, only 5 high. The height grows to the preferred one while the
    // width stays 190.
    if (height > kDeviceFrame.Height())
        device->ResizeTo(kDeviceFrame.Width(), height);
    YButton* cancel = Button(kCancelFrame, "Cancel", kEditorCancel);
    YButton* set = Button(kSetFrame, "Set", kEditorSet);

    Lock();
    AddChild(background);
    background->AddChild(title);
    background->AddChild(fAddressControl);
    background->AddChild(fNetmaskControl);
    background->AddChild(device);
    background->AddChild(cancel);
    background->AddChild(set);
    SetDefaultButton(set);
    // Escape takes the same path as the Cancel button, whichever view has the focus.
    AddCommonFilter(new NKeyFilter([this](YMessage* message) {
        if (KeyByte(message) == kEscapeByte)
            Cancel();
        return Y_DISPATCH_MESSAGE;
    }));
    fAddressControl->MakeFocus(true);
    Unlock();
}

// The call comes from another window and so perhaps from another thread, hence the lock around the
// count. A negative status is not counted, so Finish will still configure the card quietly.
void EWindow::Done(status_t status)
{
    if (status >= 0 && Lock()) {
        fConfigured++;
        Unlock();
    }
}

// Checks both fields before storing either, so a bad netmask cannot leave a new address behind. On
// a refusal nothing is reported and the callback stays in place for the next try.
void EWindow::Finish()
{
    // A malformed or empty address is refused here, and the editor stays
    // open for it to be mended; a good one is stored in its dotted form.
    struct {
        YTextControl* field;
        const char* what;
        std::string dotted;
    } fields[] = {{fAddressControl, "IP address", ""}, {fNetmaskControl, "netmask", ""}};
    for (auto& entry : fields) {
        const char* typed = entry.field->Text();
        uint32 address;
        // Blank text is refused whatever ParseAddress makes of it: strspn counts the leading
        // spaces and tabs, which equals the whole length only if nothing else was typed (0 and 0
        // for an empty field, 2 and 2 for two spaces).
        if (!ParseAddress(typed, &address) || strspn(typed, " \t") == strlen(typed)) {
            std::string text = AddressRefusal(entry.what, typed);
            (new YAlert("Network", text.c_str(), "OK", nullptr, nullptr, Y_WIDTH_AS_USUAL, Y_WARNING_ALERT))->Go();
            entry.field->MakeFocus(true);
            return;
        }
        entry.dotted = DottedAddress(address);
    }
    // A card never configured in its own window writes its settings quietly.
    if (fConfigured == 0)
        fStatus = fConfig->Config(fSection.c_str(), fSettings, this, true);
    // After a finished device window fStatus is still its initial 0, so the values are stored. If
    // the quiet configuration failed, they are not, and the callback gets that negative status.
    if (fStatus >= 0) {
        set_net_setting(fSettings, fSection.c_str(), "IPADDRESS", fields[0].dotted.c_str());
        set_net_setting(fSettings, fSection.c_str(), "NETMASK", fields[1].dotted.c_str());
    }
    // Cleared before the call, so that an Escape or Cancel still to come finds no callback.
    YCallbackHandler* callback = fCallback;
    fCallback = nullptr;
    if (callback != nullptr)
        callback->Done(fStatus);
    PostMessage(Y_QUIT_REQUESTED);
}

// Reports -1 and stores neither field. After an earlier report only the quit message is posted.
void EWindow::Cancel()
{
    YCallbackHandler* callback = fCallback;
    fCallback = nullptr;
    if (callback != nullptr)
        callback->Done(-1);
    PostMessage(Y_QUIT_REQUESTED);
}

void EWindow::MessageReceived(YMessage* message)
{
    switch (message->what) {
    case kEditorSet:
        Finish();
        break;
    case kEditorCancel:
        Cancel();
        break;
    case kEditorDevice:
        // Passes the editor as the callback, so the outcome arrives in Done and not at the main
        // window.
        fConfig->Config(fSection.c_str(), fSettings, this, false);
        break;
    case kEditorAddress:
    // Enter in a field needs no work here, as Finish reads the text of both.
    case kEditorNetmask:
        break;
    default:
        YWindow::MessageReceived(message);
    }
}

status_t OpenInterfaceEditor(YNetConfig* config, const char* section, net_settings* settings,
    YCallbackHandler* callback)
{
    char name[80] = "";
    // An add-on that gives no name gets an editor with an empty title instead of an error.
    if (config->GetName(name, sizeof name) < 0)
        name[0] = '\0';
    (new EWindow(name, config, section, settings, callback))->Show();
    return 0;
}

// *config is written only on success, and the object is then the caller's. The window just opened
// goes on using it, so it must not be deleted before that window is done.
status_t EditInterface(YCallbackHandler* owner, const char* addOnName, const char* section,
    net_settings* settings, YNetConfig** config)
{
    YNetConfig* made = OpenAddOnConfig(addOnName, section);
    if (made == nullptr)
        return -1;
    status_t status = made->IsFullConfig() ? made->Config(section, settings, owner, false)
                                           : OpenInterfaceEditor(made, section, settings, owner);
    // OpenInterfaceEditor returns 0 in every case, so only an add-on's own Config can lead here.
    if (status < 0) {
        delete made;
        return status;
    }
    *config = made;
    return 0;
}
