/*
 * Keeps the controls and one settings model in step: BuildControls and RefreshWindow copy the
 * model into the controls, and key, mouse and command handling copies the controls back. After
 * each of those, the result of Store decides which of Save, Revert and Restart Networking are
 * enabled. An interface edit runs in stages: AddInterface or ModifyInterface fills fPending and
 * fPendingIndex, and Done(status_t) later commits them. Model entries, fLines and list rows share
 * one index, so they have to be changed together. Methods reached from other threads take the
 * window's lock first.
 */
#include "NWindow.h"

#include "BackupWindows.h"
#include "EWindow.h"
#include "LMWindow.h"
#include "NKeyFilter.h"
#include "NetAddOns.h"
#include "NetCommands.h"
#include "PWWindow.h"

#include "sockit/NetSettings.h"
#include "sockit/netdb.h"

#include "ground/FindDirectory.h"
#include "ground/Kernel.h"

#include "Alert.h"
#include "ScrollView.h"
#include "StringItem.h"
#include "YApplication.h"
#include "YMessage.h"
#include "YMessenger.h"
#include "YRoster.h"

#include <cstdio>
#include <cstring>
#include <unistd.h>

// Handed to load_image in RestartNetworking, so the script runs with this program's environment.
extern char** environ;

namespace {

// Frames in window coordinates; a control lies in its section at its frame
// minus the section's left-top corner.
const YRect kInterfacesBox(10, 10, 490, 130);
const YRect kInterfaceList(15, 30, 470, 90);
const YRect kAddFrame(15, 100, 125, 120);
const YRect kModifyFrame(130, 100, 240, 120);
const YRect kDeleteFrame(245, 100, 355, 120);
const YRect kForwardingFrame(360, 100, 480, 120);
const YRect kDnsBox(10, 140, 240, 250);
const YRect kDomainFrame(15, 155, 235, 170);
const YRect kPrimaryFrame(15, 180, 235, 195);
const YRect kSecondaryFrame(15, 205, 235, 220);
const YRect kDisableDnsFrame(105, 227, 235, 237);
const YRect kServicesBox(260, 140, 490, 250);
const YRect kFtpFrame(265, 155, 485, 170);
const YRect kTelnetFrame(265, 175, 485, 190);
const YRect kUserNameFrame(265, 200, 485, 215);
const YRect kPasswordFrame(265, 220, 400, 240);
const YRect kMiscBox(10, 260, 490, 300);
const YRect kHostNameFrame(15, 275, 165, 290);
const YRect kRouterFrame(170, 275, 320, 290);
const YRect kAppleTalkFrame(360, 275, 485, 290);
const YRect kConfigurationsBox(10, 310, 490, 355);
const YRect kBackupFrame(15, 325, 165, 345);
const YRect kRestoreFrame(170, 325, 320, 345);
const YRect kDeleteConfigFrame(325, 325, 485, 345);
// This frame and the three below belong to no section: their buttons go straight onto the
// background, so the frames are used without InBox.
const YRect kRestartFrame(10, 365, 150, 385);
const YRect kCancelFrame(200, 365, 290, 385);
const YRect kRevertFrame(300, 365, 390, 385);
const YRect kSaveFrame(400, 365, 490, 385);

// Moves the frame and keeps its size: kPrimaryFrame (15, 180, 235, 195) in kDnsBox, whose corner
// is (10, 140), becomes (5, 40, 225, 55).
YRect InBox(YRect frame, YRect box)
{
    return frame.OffsetByCopy(-box.left, -box.top);
}

// What the address fields hold, for their alerts.
const char kNameServerAddress[] = "name server address";
const char kRouterAddress[] = "router address";

YMessage* Command(uint32 what)
{
    return new YMessage(what);
}

// An alert's answer (the alert deletes itself).
int32 Ask(const char* title, const char* text, const char* b0, const char* b1 = nullptr, const char* b2 = nullptr,
    button_width width = Y_WIDTH_AS_USUAL, alert_type type = Y_INFO_ALERT)
{
    // Go holds the calling thread until a button is pressed and gives its index, counted from 0
    // for b0. Callers compare against that index, so reordering the labels changes what an answer
    // means.
    return (new YAlert(title, text, b0, b1, b2, width, type))->Go();
}

}   // namespace

NWindow::NWindow(YRect frame, const char* title)
    : YWindow(frame, title, Y_TITLED_WINDOW, Y_NOT_RESIZABLE | Y_NOT_ZOOMABLE)
{
    // Fills the add-on list that AddInterface later goes through; the window loads it just this
    // once.
    LoadNetAddOns();
    fModel = std::make_unique<NetSettings>();
    if (fModel->Load(nullptr) != 0) {
        // No model: empty fields, nothing stored or saved.
    } else {
        // What the window shows at first is what it starts from: the
        // defaults of keys a new file lacks do not count as the user's
        // changes, so a click that changes nothing leaves Save disabled.
        fModel->Store();
        fModel->SetChangeCount(0);
    }
    Lock();
    BuildControls();
    // Has to come before any field can be refused: until then the accepted addresses are 0, and a
    // refused text would be replaced by that.
    AcceptAddresses();
    // With no interface there is nothing to modify or delete.
    UpdateListButtons();
    // The starting state is nothing to save: Save and Revert are grey and Restart Networking can
    // be pressed.
    SetModified(false);
    fQuitConfirmed = 0;
    if (fInterfaceList->CountItems() > 0)
        fInterfaceList->Select(0);
    fInterfaceList->MakeFocus(true);
    // Forwarding needs two interfaces to pass packets between: with one the box is grey, with two
    // it can be clicked. Each change to the number of interfaces repeats this line.
    fIpForwarding->SetEnabled(fModel->InterfaceCount() > 1);
    // QuitRequested compares against this corner and writes the position only when the window has
    // moved.
    fStartPosition = Frame().LeftTop();
    // Escape acts like Cancel: the count is raised before the quit is posted, so QuitRequested
    // finds it above 0 and does not offer to save. The key is still passed on to the focused
    // control.
    AddCommonFilter(new NKeyFilter([this](YMessage* message) {
        if (KeyByte(message) == kEscapeByte) {
            fQuitConfirmed++;
            PostMessage(Y_QUIT_REQUESTED);
        }
        return Y_DISPATCH_MESSAGE;
    }));
    Unlock();
}

// fLines is a member and is destroyed before the YWindow base takes down its views, so without
// this the list would still point at deleted items.
NWindow::~NWindow()
{
    // The list's items are fLines': the list lets them go first.
    if (fInterfaceList != nullptr)
        fInterfaceList->MakeEmpty();
}

// Creates each control, gives it the model's value and adds it to its section. It reads fModel
// throughout, so the model must exist first, and it runs once; later changes of the model reach
// the controls through RefreshWindow.
void NWindow::BuildControls()
{
    auto* background = new NBackground(Bounds());
    AddChild(background);

    auto* interfaces = new NBox(kInterfacesBox, "Network Interfaces");
    background->AddChild(interfaces);
    fInterfaceList = new NListView(InBox(kInterfaceList, kInterfacesBox), "interfaces");
    // Invoking a row sends the same command as the Modify button, so both end in ModifyInterface.
    fInterfaceList->SetInvocationMessage(Command(kModifyInterface));
    fInterfaceList->SetTarget(this);
    FillInterfaceList();
    interfaces->AddChild(
        new YScrollView("scroll", fInterfaceList, Y_FOLLOW_ALL_SIDES, 0, false, true, Y_FANCY_BORDER));
    fAddButton = new NButton(InBox(kAddFrame, kInterfacesBox), "Add Interface...", Command(kAddInterface));
    fModifyButton = new NButton(InBox(kModifyFrame, kInterfacesBox), "Modify...", Command(kModifyInterface));
    fDeleteButton = new NButton(InBox(kDeleteFrame, kInterfacesBox), "Delete", Command(kDeleteInterface));
    fIpForwarding = new NCheckBox(InBox(kForwardingFrame, kInterfacesBox), "Enable IP forwarding",
        Command(kEnableIpForwarding));
    fIpForwarding->SetValue(fModel->IpForward() ? 1 : 0);
    interfaces->AddChild(fAddButton);
    interfaces->AddChild(fModifyButton);
    interfaces->AddChild(fDeleteButton);
    interfaces->AddChild(fIpForwarding);

    auto* dns = new NBox(kDnsBox, "Domain Name Service");
    background->AddChild(dns);
    fDomain = new NTextControl(InBox(kDomainFrame, kDnsBox), "Domain name", Command(kDomainName), 0.4f);
    fDomain->SetText(fModel->Domain());
    fPrimary = new NTextControl(InBox(kPrimaryFrame, kDnsBox), "Primary server", Command(kPrimaryServer), 0.4f);
    fPrimary->SetText(DottedAddress(fModel->DnsPrimary()).c_str());
    fSecondary
        = new NTextControl(InBox(kSecondaryFrame, kDnsBox), "Secondary server", Command(kSecondaryServer), 0.4f);
    fSecondary->SetText(DottedAddress(fModel->DnsSecondary()).c_str());
    fDisableDns = new NCheckBox(InBox(kDisableDnsFrame, kDnsBox), "Disable DNS", Command(kDisableDns));
    // The box says Disable while the model stores enabled, so the value is turned round here, in
    // RefreshWindow and in the kDisableDns case.
    fDisableDns->SetValue(fModel->DnsEnabled() ? 0 : 1);
    {
        // The layout's 10 pixels are less than the label's height in this
        // system's font: the box grows down, within its section.
        float width = 0, height = 0;
        fDisableDns->GetPreferredSize(&width, &height);
        if (height > fDisableDns->Bounds().Height())
            fDisableDns->ResizeTo(fDisableDns->Bounds().Width(), height);
    }
    dns->AddChild(fDomain);
    dns->AddChild(fPrimary);
    dns->AddChild(fSecondary);
    dns->AddChild(fDisableDns);
    // Uses all three text fields without a null check, so it can run only once they have been
    // created.
    UpdateDnsFields();

    auto* services = new NBox(kServicesBox, "Network Services");
    background->AddChild(services);
    fFtp = new NCheckBox(InBox(kFtpFrame, kServicesBox), "Enable FTP server", Command(kEnableFtp));
    fFtp->SetValue(fModel->FtpEnabled() ? 1 : 0);
    fTelnet = new NCheckBox(InBox(kTelnetFrame, kServicesBox), "Enable TELNET server", Command(kEnableTelnet));
    fTelnet->SetValue(fModel->TelnetEnabled() ? 1 : 0);
    fUserName = new NTextControl(InBox(kUserNameFrame, kServicesBox), "User name", Command(kUserName), 0.5f);
    fUserName->SetText(fModel->UserName());
    fPasswordButton = new NButton(InBox(kPasswordFrame, kServicesBox), "Password...", Command(kPasswordCommand));
    services->AddChild(fFtp);
    services->AddChild(fTelnet);
    services->AddChild(fUserName);
    services->AddChild(fPasswordButton);

    auto* misc = new NBox(kMiscBox, "Miscellaneous");
    background->AddChild(misc);
    fHostName = new NTextControl(InBox(kHostNameFrame, kMiscBox), "Hostname", Command(kHostName), 0.5f);
    fHostName->SetText(fModel->HostName());
    fRouter = new NTextControl(InBox(kRouterFrame, kMiscBox), "Router", Command(kRouter), 0.4f);
    fRouter->SetText(DottedAddress(fModel->Router()).c_str());
    fAppleTalk = new NCheckBox(InBox(kAppleTalkFrame, kMiscBox), "Enable AppleTalk", Command(kEnableAppleTalk));
    fAppleTalk->SetValue(fModel->AppleTalk() ? 1 : 0);
    misc->AddChild(fHostName);
    misc->AddChild(fRouter);
    misc->AddChild(fAppleTalk);

    auto* configurations = new NBox(kConfigurationsBox, "Configurations");
    background->AddChild(configurations);
    configurations->AddChild(
        new NButton(InBox(kBackupFrame, kConfigurationsBox), "Backup...", Command(kBackupCommand)));
    configurations->AddChild(
        new NButton(InBox(kRestoreFrame, kConfigurationsBox), "Restore...", Command(kRestoreCommand)));
    configurations->AddChild(
        new NButton(InBox(kDeleteConfigFrame, kConfigurationsBox), "Delete...", Command(kDeleteConfigurations)));

    fRestartButton = new NButton(kRestartFrame, "Restart Networking", Command(kRestartNetworking));
    fRestartButton->SetFlags(fRestartButton->Flags() | Y_NAVIGABLE_JUMP);
    fCancelButton = new NButton(kCancelFrame, "Cancel", Command(kCancelCommand));
    fRevertButton = new NButton(kRevertFrame, "Revert", Command(kRevertCommand));
    fSaveButton = new NButton(kSaveFrame, "Save", Command(kSaveCommand));
    background->AddChild(fRestartButton);
    background->AddChild(fCancelButton);
    background->AddChild(fRevertButton);
    background->AddChild(fSaveButton);
    SetDefaultButton(fSaveButton);
}

std::string NWindow::InterfaceLabel(YNetConfig* config, uint32 address) const
{
    char name[100] = "";
    if (config == nullptr || config->GetName(name, sizeof name) < 0)
        name[0] = '\0';
    // The line holds 99 bytes at most; a long name is cut there.
    char line[100];
    snprintf(line, sizeof line, "%s -> %s", DottedAddress(address).c_str(), name);
    return line;
}

void NWindow::FillInterfaceList()
{
    // The rows are the very items fLines owns, so the list drops them before fLines.Clear deletes
    // them.
    fInterfaceList->MakeEmpty();
    fLines.Clear();
    for (int32 i = 0; i < fModel->InterfaceCount(); i++) {
        NetInterface entry;
        fModel->GetInterface(i, &entry);
        fLines.Add(InterfaceLabel(entry.config, entry.address).c_str());
        // Row i, line i and model entry i now stand for the same interface; modifying and deleting
        // use the selected row as the model's index.
        fInterfaceList->AddItem(static_cast<YListItem*>(fLines.ItemAt(i)));
    }
    if (fInterfaceList->CountItems() > 0)
        fInterfaceList->Select(0);
}

// Only the value 1 counts as enabled; with any other the three fields are grey but keep their
// texts.
void NWindow::UpdateDnsFields()
{
    bool enabled = fModel->DnsEnabled() == 1;
    fDomain->SetEnabled(enabled);
    fPrimary->SetEnabled(enabled);
    fSecondary->SetEnabled(enabled);
}

void NWindow::UpdateListButtons()
{
    if (fInterfaceList == nullptr || fDeleteButton == nullptr)
        return;
    // The row count is enough, without asking for the selection, because NListView selects a row
    // again after a click that would leave none.
    bool any = fInterfaceList->CountItems() > 0;
    fDeleteButton->SetEnabled(any);
    fModifyButton->SetEnabled(any);
}

// A result of 0 from Store means that nothing is waiting to be saved. The call also stores the
// model's values, so it is more than a query.
void NWindow::RefreshModified()
{
    SetModified(fModel->Store() != 0);
}

void NWindow::SetModified(bool modified)
{
    if (fSaveButton != nullptr)
        fSaveButton->SetEnabled(modified);
    if (fRevertButton != nullptr)
        fRevertButton->SetEnabled(modified);
    // Restart is the opposite of the other two: networking would start from the saved file,
    // without the changes still in the window.
    if (fRestartButton != nullptr)
        fRestartButton->SetEnabled(!modified);
}

// Covers only the text fields. The check boxes reach the model through their own commands in
// MessageReceived. The address variable is shared, but it is read only after a parse that has just
// succeeded.
void NWindow::CopyFieldsToModel()
{
    // An address being typed is taken once it is whole; until then (and
    // for a malformed text) the model keeps the last good one.
    uint32 address;
    fModel->SetDomain(fDomain->Text());
    if (ParseAddress(fPrimary->Text(), &address))
        fModel->SetDnsPrimary(address);
    if (ParseAddress(fSecondary->Text(), &address))
        fModel->SetDnsSecondary(address);
    fModel->SetHostName(fHostName->Text());
    fModel->SetUserName(fUserName->Text());
    if (ParseAddress(fRouter->Text(), &address))
        fModel->SetRouter(address);
}

bool NWindow::FieldAddress(YTextControl* field, const char* what, uint32* accepted, void (NetSettings::*set)(uint32))
{
    uint32 address;
    if (ParseAddress(field->Text(), &address)) {
        *accepted = address;
        (fModel.get()->*set)(address);
        return true;
    }
    // The model may hold a shorter address taken on the way (1.2.3.25 of
    // 1.2.3.256): both go back to the one the field held before.
    std::string text = AddressRefusal(what, field->Text());
    field->SetText(DottedAddress(*accepted).c_str());
    (fModel.get()->*set)(*accepted);
    // Ask waits for the user, so the buttons are brought in line with the restored address before
    // the alert opens.
    RefreshModified();
    Ask("Network", text.c_str(), "OK", nullptr, nullptr, Y_WIDTH_AS_USUAL, Y_WARNING_ALERT);
    return false;
}

// Called where the model holds addresses worth going back to: after the first load, after a
// successful save and when the window is refreshed from a model.
void NWindow::AcceptAddresses()
{
    fAcceptedPrimary = fModel->DnsPrimary();
    fAcceptedSecondary = fModel->DnsSecondary();
    fAcceptedRouter = fModel->Router();
}

bool NWindow::AddressFieldsValid()
{
    // The && stops at the first refusal, so one attempt shows at most one alert; a second
    // malformed field is reported at the next attempt.
    return FieldAddress(fPrimary, kNameServerAddress, &fAcceptedPrimary, &NetSettings::SetDnsPrimary)
        && FieldAddress(fSecondary, kNameServerAddress, &fAcceptedSecondary, &NetSettings::SetDnsSecondary)
        && FieldAddress(fRouter, kRouterAddress, &fAcceptedRouter, &NetSettings::SetRouter);
}

void NWindow::DispatchMessage(YMessage* message, YHandler* handler)
{
    // The kit handles the event first, so the focused field already holds the new character when
    // it is read below. The other way round, the model would lag one key behind the window.
    YWindow::DispatchMessage(message, handler);
    switch (message->what) {
    case Y_KEY_DOWN:
    case Y_KEY_UP:
    case Y_MOUSE_DOWN:
    case Y_MOUSE_UP:
        CopyFieldsToModel();
        UpdateListButtons();
        RefreshModified();
        break;
    default:
        break;
    }
}

void NWindow::MessageReceived(YMessage* message)
{
    // Cases leave with break, not return, so that the two calls after the switch run for every
    // message. A case therefore only has to change the model and need not touch the Save, Revert
    // or Restart buttons.
    switch (message->what) {
    case kAddInterface:
        AddInterface();
        break;
    case kDeleteInterface:
        DeleteInterface();
        break;
    case kModifyInterface:
        ModifyInterface();
        break;
    case kSaveCommand:
        SaveChanges(false);
        break;
    case kRestartNetworking:
        RestartNetworking(true);
        break;
    case kCancelCommand:
        // Raised before the message is posted, so the quit goes through without the save question
        // and the changes are dropped.
        fQuitConfirmed++;
        PostMessage(Y_QUIT_REQUESTED);
        break;
    case kDomainName:
        fModel->SetDomain(fDomain->Text());
        break;
    case kPrimaryServer:
        // Here a malformed text brings an alert and is put back, while CopyFieldsToModel passes
        // over it silently during typing.
        FieldAddress(fPrimary, kNameServerAddress, &fAcceptedPrimary, &NetSettings::SetDnsPrimary);
        break;
    case kSecondaryServer:
        FieldAddress(fSecondary, kNameServerAddress, &fAcceptedSecondary, &NetSettings::SetDnsSecondary);
        break;
    case kEnableFtp:
        fModel->SetFtpEnabled(fFtp->Value());
        break;
    case kUserName:
        fModel->SetUserName(fUserName->Text());
        break;
    case kPasswordCommand:
        AskPassword(this);
        break;
    case kEnableTelnet:
        fModel->SetTelnetEnabled(fTelnet->Value());
        break;
    case kHostName:
        fModel->SetHostName(fHostName->Text());
        break;
    case kRouter:
        // When the text is accepted, the field is rewritten from the model in plain dotted form;
        // when it is refused, FieldAddress has already put the old address back.
        if (FieldAddress(fRouter, kRouterAddress, &fAcceptedRouter, &NetSettings::SetRouter))
            fRouter->SetText(DottedAddress(fModel->Router()).c_str());
        break;
    case kEnableAppleTalk:
        fModel->SetAppleTalk(fAppleTalk->Value());
        break;
    case kBackupCommand:
        OpenBackupWindow(fModel.get(), this);
        break;
    case kRestoreCommand:
        OpenRestoreWindow(this);
        break;
    case kDeleteConfigurations:
        OpenDeleteWindow();
        break;
    case kRevertCommand:
        RestoreConfiguration(nullptr);
        // RestoreConfiguration sets the count to 1, as suits a backup that still has to be saved.
        // The current file just reloaded has nothing to save, so the count goes back to 0 before
        // RefreshModified runs below.
        fModel->SetChangeCount(0);
        break;
    case kEnableIpForwarding:
        fModel->SetIpForward(fIpForwarding->Value());
        break;
    case kDisableDns:
        fModel->SetDnsEnabled(fDisableDns->Value() ? 0 : 1);
        UpdateDnsFields();
        break;
    default:
        YWindow::MessageReceived(message);
        break;
    }
    UpdateListButtons();
    RefreshModified();
}

bool NWindow::QuitRequested()
{
    // Cancel and Escape have raised the count already, so the question is skipped for them. A
    // false result from SaveChanges keeps the window open.
    if (fQuitConfirmed == 0 && !SaveChanges(true))
        return false;
    // Asked once: the application's own quit does not ask again.
    fQuitConfirmed++;
    // The position is written before the application is asked to quit,
    // which may end the team before this thread goes on.
    YPoint where = Frame().LeftTop();
    if (where != fStartPosition) {
        char value[64];
        _netconfig_set("window", nullptr, nullptr);
        snprintf(value, sizeof value, "%f", where.x);
        _netconfig_set("window", "WIN_X", value);
        snprintf(value, sizeof value, "%f", where.y);
        _netconfig_set("window", "WIN_Y", value);
    }
    yeb_app->PostMessage(Y_QUIT_REQUESTED);
    return true;
}

// True means the caller may go on: there was nothing to save, the user gave the changes up, or
// they were written. False means stop: the user cancelled, an address was refused or the file
// could not be written.
bool NWindow::SaveChanges(bool ask)
{
    CopyFieldsToModel();
    if (fModel->Store() == 0)
        return true;
    if (ask) {
        int32 answer = Ask("Save", "Save changes before quitting?", "Don't Save", "Cancel", "Save",
            Y_WIDTH_FROM_WIDEST, Y_INFO_ALERT);
        // The answers are 0 for Don't Save, 1 for Cancel and 2 for Save. An alert that ends
        // without a button gives a negative number and counts as Cancel, so nothing is lost.
        if (answer == 1 || answer < 0)
            return false;
        if (answer == 0) {
            SetModified(false);
            return true;
        }
    }
    // What is saved is what the fields show: a malformed address stops the
    // save rather than leaving the last good one in its place unseen.
    if (!AddressFieldsValid())
        return false;
    if (!fModel->Save()) {
        Ask("Save failed", "Unable to save file", "OK", nullptr, nullptr, Y_WIDTH_AS_USUAL, Y_WARNING_ALERT);
        return false;
    }
    // From now on a refused text goes back to the addresses just saved.
    AcceptAddresses();
    int32 answer = Ask("Save ok", "Saved. Restart networking?", "Don't Restart", "Restart", nullptr,
        Y_WIDTH_FROM_WIDEST, Y_INFO_ALERT);
    if (answer == 1)
        RestartNetworking(false);
    SetModified(false);
    return true;
}

void NWindow::RestartNetworking(bool confirm)
{
    if (confirm) {
        // Takes in the fields' latest texts before asking Store, so an edit not yet in the model
        // also blocks the restart.
        CopyFieldsToModel();
        if (fModel->Store() != 0) {
            Ask("", "Please save your changes before restarting", "OK");
            return;
        }
        if (Ask("restart", "Really restart networking?", "Don't Restart", "Restart", nullptr, Y_WIDTH_FROM_WIDEST,
                Y_INFO_ALERT) != 1)
            return;
    }
    // Draws what the closed alert uncovered now, because the wait below can hold this window's
    // thread for up to ten seconds.
    UpdateIfNeeded();
    char folder[1024];
    std::string script;
    if (find_directory(Y_SYSTEM_BOOT_DIRECTORY, folder, sizeof folder, false) == Y_OK)
        script = std::string(folder) + "/Rizazudur";

    bool stopped = true;
    if (yeb_roster->IsRunning(kNetServerSignature)) {
        YMessenger(kNetServerSignature).SendMessage(Y_QUIT_REQUESTED);
        stopped = false;
        // Looks up to ten times, one second (1000000 microseconds) apart: a server found gone at
        // the third look costs about two seconds. A server that was not running skips the wait.
        for (int i = 0; i < 10; i++) {
            if (!yeb_roster->IsRunning(kNetServerSignature)) {
                stopped = true;
                break;
            }
            snooze(1000000);
        }
    }
    if (stopped && !script.empty()) {
        // The count passed to load_image is 2: the shell and the script. The null only ends the
        // array.
        const char* args[] = {"/bin/sh", script.c_str(), nullptr};
        thread_id thread = load_image(2, args, const_cast<const char**>(environ));
        if (thread >= 0) {
            // load_image leaves the new thread suspended, so the script does not start until it is
            // resumed. Success returns here; every other outcome reaches the alert below.
            resume_thread(thread);
            return;
        }
    }
    Ask("done", "Can't restart networking", "OK", nullptr, nullptr, Y_WIDTH_AS_USUAL, Y_WARNING_ALERT);
}

void NWindow::RestoreConfiguration(const char* suffix)
{
    if (!Lock())
        return;
    // Loaded beside the model in use and swapped in only on success, so a failed load leaves the
    // shown configuration as it was.
    auto loaded = std::make_unique<NetSettings>();
    if (loaded->Load(suffix) != 0) {
        Ask("restore", "Can't restore configuration", "OK", nullptr, nullptr, Y_WIDTH_AS_USUAL, Y_WARNING_ALERT);
        Unlock();
        return;
    }
    fModel = std::move(loaded);
    fModel->MakeDefault();
    // Set before RefreshWindow, whose RefreshModified reads the state: a restored backup counts as
    // a change, so that it can be saved.
    fModel->SetChangeCount(1);
    RefreshWindow();
    Unlock();
}

void NWindow::RefreshWindow()
{
    // RestoreConfiguration already holds the lock when it calls this. The locks nest, and each
    // successful Lock needs its own Unlock.
    if (!Lock())
        return;
    FillInterfaceList();
    fIpForwarding->SetValue(fModel->IpForward() ? 1 : 0);
    fDomain->SetText(fModel->Domain());
    fPrimary->SetText(DottedAddress(fModel->DnsPrimary()).c_str());
    fSecondary->SetText(DottedAddress(fModel->DnsSecondary()).c_str());
    fDisableDns->SetValue(fModel->DnsEnabled() ? 0 : 1);
    fFtp->SetValue(fModel->FtpEnabled() ? 1 : 0);
    fTelnet->SetValue(fModel->TelnetEnabled() ? 1 : 0);
    fUserName->SetText(fModel->UserName());
    fHostName->SetText(fModel->HostName());
    fRouter->SetText(DottedAddress(fModel->Router()).c_str());
    fAppleTalk->SetValue(fModel->AppleTalk() ? 1 : 0);
    // Follows the new texts, so a later refusal goes back to this configuration's addresses and
    // not to those of the one it replaced.
    AcceptAddresses();
    UpdateDnsFields();
    fIpForwarding->SetEnabled(fModel->InterfaceCount() > 1);
    RefreshModified();
    Unlock();
}

void NWindow::Done(const char* password)
{
    if (!Lock())
        return;
    // A null password leaves the stored one unchanged.
    if (password != nullptr)
        fModel->SetPassword(password);
    RefreshModified();
    Unlock();
}

// ---- the interface list

void NWindow::AddInterface()
{
    fPending = NetInterface();
    // These two defaults stand unless the edited section has an IPADDRESS or NETMASK of its own,
    // which Done(status_t) then takes instead.
    fPending.address = inet_addr("192.168.0.1");
    fPending.netmask = inet_addr("255.255.255.0");
    fModel->NextSectionName(fPending.section);
    // An index of -1 makes CommitInterface append a new row instead of replacing one.
    fPendingIndex = -1;
    fAddOnNames.Clear();
    fAddOnFiles.Clear();
    image_id image;
    const char* file;
    for (int32 i = 0; GetNetAddOn(i, &image, &file); i++) {
        char name[80];
        if (GetAddOnDisplayName(image, name, sizeof name) != 0)
            continue;
        // Finds the sorted place by byte order, with an equal name going after the earlier one.
        // Both lists insert at the same index, so the chooser's answer also picks the file: with A
        // and C present, B and its file both go to 1.
        int32 at = 0;
        while (at < fAddOnNames.CountItems() && strcmp(fAddOnNames.TextAt(at), name) <= 0)
            at++;
        fAddOnNames.Insert(name, at);
        fAddOnFiles.Insert(file, at);
    }
    if (fAddOnNames.CountItems() == 0)
        return;
    ShowListChooser(&fAddOnNames, &fChooserAnswer);
}

void NWindow::ChooserDone(int index)
{
    // A negative index means that nothing was chosen.
    if (index < 0 || !Lock())
        return;
    const char* file = fAddOnFiles.TextAt(index);
    if (file != nullptr) {
        std::string name = file;
        // The add-on's name is recorded only when EditInterface returns 0. The interface itself
        // joins the list in Done(status_t), not here.
        if (EditInterface(this, name.c_str(), fPending.section, fModel->Settings(), &fPending.config) == 0)
            snprintf(fPending.addOn, sizeof fPending.addOn, "%s", name.c_str());
    }
    Unlock();
}

void NWindow::ModifyInterface()
{
    // Remembered until Done(status_t), so that the edited entry replaces this row.
    fPendingIndex = fInterfaceList->CurrentSelection();
    if (fPendingIndex < 0)
        return;
    fModel->GetInterface(fPendingIndex, &fPending);
    EditInterface(this, fPending.addOn, fPending.section, fModel->Settings(), &fPending.config);
}

void NWindow::Done(status_t status)
{
    // A negative status leaves the model and the list as they were.
    if (status < 0 || !Lock())
        return;
    char buffer[256];
    // The edited values are read back from the model's settings under the pending section; a key
    // that is absent leaves the address fPending already had.
    if (find_net_setting(fModel->Settings(), fPending.section, "IPADDRESS", buffer, sizeof buffer))
        fPending.address = inet_addr(buffer);
    if (find_net_setting(fModel->Settings(), fPending.section, "NETMASK", buffer, sizeof buffer))
        fPending.netmask = inet_addr(buffer);
    CommitInterface(fPendingIndex, fPending);
    Unlock();
}

void NWindow::CommitInterface(int32 index, const NetInterface& entry)
{
    if (!Lock())
        return;
    if (index != -1) {
        // The row leaves the list before RemoveAt deletes the item behind it. The new line then
        // goes in at the same index, so the other rows keep matching their model entries.
        fInterfaceList->RemoveItem(index);
        fLines.RemoveAt(index);
    }
    fModel->SetInterface(index, entry);
    std::string line = InterfaceLabel(entry.config, entry.address);
    if (index == -1) {
        fLines.Add(line.c_str());
        fInterfaceList->AddItem(static_cast<YListItem*>(fLines.ItemAt(fLines.CountItems() - 1)));
        fInterfaceList->Select(fInterfaceList->CountItems() - 1);
    } else {
        fLines.Insert(line.c_str(), index);
        fInterfaceList->AddItem(static_cast<YListItem*>(fLines.ItemAt(index)), index);
        fInterfaceList->Select(index);
    }
    fIpForwarding->SetEnabled(fModel->InterfaceCount() > 1);
    UpdateListButtons();
    RefreshModified();
    Unlock();
}

void NWindow::DeleteInterface()
{
    int32 selected = fInterfaceList->CurrentSelection();
    if (selected < 0)
        return;
    int32 count = fModel->InterfaceCount();
    fModel->RemoveInterface(selected);
    fIpForwarding->SetEnabled(fModel->InterfaceCount() > 1);
    fInterfaceList->RemoveItem(selected);
    fLines.RemoveAt(selected);
    if (count == 1)
        return;
    // Selects the row that moved up into the gap, or the new last one: of 3 rows, deleting row 0
    // selects 0 and deleting row 2 selects 1.
    fInterfaceList->Select(selected == count - 1 ? count - 2 : selected);
}
