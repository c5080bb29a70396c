// The application thread of Serial: the command line, the start-up run,
// the requests of the configuration window and the reporting.

#include "SerialApp.h"

#include "ListingWindow.h"

#include "YMessage.h"
#include "YTimer.h"

#include "ground/FileCalls.h"
#include "ground/Kernel.h"
#include "ground/SystemRoot.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>

using namespace serial;

namespace Serial {

namespace {

// Runs the application side of the serial configuration: it reads the arguments, then either
// configures the devices without a window or opens the window and serves its requests. W receives
// what the window posts on the application's looper and hands it to A::HandleWindowMessage, which
// edits fDevices and answers with SendConfiguration. fSaved holds the list that counts as saved,
// and its difference from fDevices decides whether Save is offered and whether a closing question
// is asked. Problems found on the way go through a Reporter to alerts or, with -a, to stderr.
constexpr int32 kPCPlatform = 2;
constexpr bigtime_t kAlertLife = 15000000;
constexpr bigtime_t kStartQuestion = 2000000;
constexpr const char* kUsage = "usage: Serial [ -l ] [ -a ]";

// The device list at an index of a window request, or -1.
int32 RequestIndex(YMessage* message, size_t count)
{
    int32 index = -1;
    // The window picks the index on its own thread, and the list may have changed before the
    // request is handled. With three devices, 0 to 2 pass and 3 gives -1.
    if (message->FindInt32(kUnnamed, &index) != Y_OK || index < 0 || size_t(index) >= count)
        return -1;
    return index;
}

// Binds a node to itself on a looper and has the timer post `what`
// through it after `delay`.
void PostLater(RNode* node, YLooper* looper, uint32 what, bigtime_t delay)
{
    // Connected to itself, the node delivers what the timer posts through it back to the looper it
    // is bound to.
    node->Connect(*node);
    node->Bind(nullptr, looper, nullptr);
    YTimer::Post(*node, new YMessage(what), delay);
}

}   // namespace

// ---- alerts

Alert::Alert(const char* text, const char* button, alert_type type, bool autoClose)
    : YAlert("", text, button, nullptr, nullptr, Y_WIDTH_AS_USUAL, type), fAutoClose(autoClose)
{
    // The timer is started before Go, which does not return until the alert is closed.
    if (fAutoClose)
        PostLater(this, this, kShoo, kAlertLife);
    Go();
}

void Alert::MessageReceived(YMessage* message)
{
    if (message->what == kShoo)
        QuitRequested();   // as if closed without a button: Go ends
    else
        YAlert::MessageReceived(message);
}

LQuery::LQuery(const char* text, bool* answer)
    : YAlert("", text, "Cancel", nullptr, nullptr, Y_WIDTH_AS_USUAL, Y_WARNING_ALERT)
{
    // When the time is up, kLoad closes the alert without a button; Go then gives a negative
    // number and the answer is true. Cancel is button 0 and gives false.
    PostLater(this, this, kLoad, kStartQuestion);
    *answer = Go() < 0;
}

void LQuery::MessageReceived(YMessage* message)
{
    if (message->what == kLoad)
        QuitRequested();
    else
        YAlert::MessageReceived(message);
}

// ---- the application

A::A()
    : YApplication("application/x-vnd.Yeb-Serial")
{
    // In Object, V is one shared base of A and W, so PostToWindow called here reaches W, and
    // HandleWindowMessage called in W reaches A.
    fInterface = this;
}

void A::MessageReceived(YMessage*)
{
    // Messages addressed to the application itself are dropped.
}

void A::ArgvReceived(int32 argc, char** argv)
{
    for (int32 i = 1; i < argc; i++) {
        const char* arg = argv[i];
        if (arg[0] != '-') {
            fUsage = true;
            continue;
        }
        // Letters can be combined: "-la" sets both flags. A lone "-" sets nothing.
        for (const char* c = arg + 1; *c != '\0'; c++) {
            if (*c == 'l')
                fLoad = true;
            else if (*c == 'a')
                fAuto = true;
            else
                fUsage = true;
        }
    }
}

serial::Reporter A::Reporter()
{
    serial::Reporter reporter;
    // The callbacks hold this, so a Reporter must not outlive the application object.
    reporter.error = [this](const std::string& text) { ReportError(text); };
    reporter.warning = [this](const std::string& text) { WarnUser(text); };
    reporter.query = [this](const std::string& text) { return QueryUser(text); };
    return reporter;
}

void A::ReadyToRun()
{
    Connect(*this);
    Bind(nullptr, this, "Serial::A");
    // A wrong argument wins over -l: nothing is configured and no window opens.
    if (fUsage) {
        PrintUsage();
        return;
    }
    if (fLoad) {
        // With -a the question is skipped. If the user cancels, nothing is configured and fResult
        // stays true.
        if (fAuto || QueryInitialization("Initializing Serial Devices..."))
            fResult = configure_at_boot(Reporter());
        YLooper::PostMessage(Y_QUIT_REQUESTED);
        return;
    }
    // The window comes first, because LoadConfiguration ends by posting the list to it.
    fInterface->OpenWindow(this);
    if (!LoadConfiguration())
        YLooper::PostMessage(Y_QUIT_REQUESTED);
}

bool A::LoadConfiguration()
{
    fAuto = false;   // the window's run always reports in alerts
    fDevices.clear();
    fSaved.clear();
    std::error_code error;
    // If the check itself fails, the file counts as present: the read is still tried, and defaults
    // used after a failed read do not count as saved.
    bool missing = !std::filesystem::exists(map_system_path(kSerialconfPath), error) && !error;
    if (!missing && read_serialconf(&fDevices, Reporter())) {
        fSaved = fDevices;
    } else {
        // A syntax error leaves the snapshot empty, so the defaults can be
        // saved at once; without a file they count as saved.
        use_default_configuration(&fDevices);
        if (missing)
            fSaved = fDevices;
    }
    SendConfiguration(false);
    return true;
}

void A::SendConfiguration(bool add)
{
    auto* message = new YMessage(kConfiguration);
    // The window's thread gets its own copy and frees it in ShowConfiguration, so fDevices is
    // never shared.
    message->AddPointer(kUnnamed, new DeviceList(fDevices));
    if (add)
        message->AddBool(kAddMark, true);
    if (!same_device_list(fDevices, fSaved))
        message->AddBool(kSavable, true);
    fInterface->PostToWindow(message);
}

void A::HandleWindowMessage(YMessage* message)
{
    serial::Reporter reporter = Reporter();
    switch (message->what) {
    case kMoveUp: {
        int32 index = RequestIndex(message, fDevices.size());
        if (index > 0) {
            // The target index counts in the list after the device is taken out: moving index 2 of
            // A B C up leaves A B, and inserting at 1 gives A C B.
            insert_device(&fDevices, unlink_device(&fDevices, index), index - 1);
            SendConfiguration(false);
        }
        break;
    }
    case kMoveDown: {
        int32 index = RequestIndex(message, fDevices.size());
        if (index >= 0) {
            // Again counted after the removal: moving index 0 of A B C down leaves B C, and
            // inserting at 1 gives B A C.
            insert_device(&fDevices, unlink_device(&fDevices, index), index + 1);
            SendConfiguration(false);
        }
        break;
    }
    case kDelete: {
        int32 index = RequestIndex(message, fDevices.size());
        if (index >= 0) {
            unlink_device(&fDevices, index);
            SendConfiguration(false);
        }
        break;
    }
    case kListCards: {
        int manager = sys_open(kConfigManagerPath, O_RDONLY);
        if (manager < 0) {
            ReportError(std::string("Cannot open ") + kConfigManagerPath + " (" + strerror(errno) + ").");
            break;
        }
        // The selector matches cards and records by index, so records left without cards are
        // dropped before listing again.
        if (fCards.cards.empty())
            fCards.records.clear();
        if (list_pnp_cards(manager, &fCards.cards, &fCards.records, reporter)) {
            auto* cards = new YMessage(kCards);
            // The address of a member is sent, not a copy, so the receiver must not free it.
            cards->AddPointer(kUnnamed, &fCards);
            fInterface->PostToWindow(cards);
        }
        sys_close(manager);
        break;
    }
    case kAddCard: {
        int32 index = -1;
        // This index counts cards, not devices, so it is not checked against fDevices by
        // RequestIndex.
        if (message->FindInt32(kUnnamed, &index) == Y_OK
            && add_pnp_device(&fDevices, fCards.cards, index, reporter))
            SendConfiguration(true);
        break;
    }
    case kAddJumpered: {
        const char* intr = nullptr;
        const char* base = nullptr;
        const char* desc = nullptr;
        // A missing field becomes an empty string, so add_jumpered_device gets no null pointer.
        if (message->FindString("intr", &intr) != Y_OK)
            intr = "";
        if (message->FindString("base", &base) != Y_OK)
            base = "";
        if (message->FindString("desc", &desc) != Y_OK)
            desc = "";
        if (add_jumpered_device(&fDevices, intr, base, desc, reporter))
            SendConfiguration(true);
        break;
    }
    case kUseDefaults:
        use_default_configuration(&fDevices);
        SendConfiguration(false);
        break;
    case kSave:
        // No configuration is sent back, since the window quits right after posting this request.
        write_serialconf(fDevices, &fSaved, &fCards.cards, reporter);
        break;
    case RNODE_END_OF_INPUT:
        // The window is gone, through Save or by being closed. If the lists still differ, the user
        // may save now; Cancel drops the changes, and the application quits either way.
        if (!same_device_list(fDevices, fSaved) && QueryUser("Your configuration will now be saved."))
            write_serialconf(fDevices, &fSaved, &fCards.cards, reporter);
        YLooper::PostMessage(Y_QUIT_REQUESTED);
        break;
    default:
        break;
    }
}

// ---- reporting

bool A::ReportError(const std::string& text)
{
    if (fAuto) {
        fprintf(stderr, "Serial: %s\n", text.c_str());
        return false;
    }
    // The alert closes by itself only in the -l run, where fLoad is true; otherwise it waits for
    // the user.
    new Alert(text.c_str(), fLoad ? "Exit" : "Sorry", Y_STOP_ALERT, fLoad);
    return false;
}

void A::WarnUser(const std::string& text)
{
    if (fAuto) {
        fprintf(stderr, "Serial (warning): %s\n", text.c_str());
        return;
    }
    new Alert(text.c_str(), "Continue", Y_WARNING_ALERT, fLoad);
}

bool A::QueryUser(const std::string& text)
{
    auto* query = new YAlert("Serial Query", text.c_str(), "Cancel", "Proceed", nullptr, Y_WIDTH_AS_USUAL,
        Y_WARNING_ALERT);
    query->SetShortcut(0, Y_ESCAPE);
    // Buttons count from 0, so only Proceed gives true; Escape presses Cancel.
    return query->Go() == 1;
}

bool A::QueryInitialization(const char* text)
{
    bool answer = true;
    new LQuery(text, &answer);
    return answer;
}

void A::PrintUsage()
{
    if (fAuto)
        fprintf(stderr, "%s\n", kUsage);
    else
        new Alert(kUsage, "Exit", Y_STOP_ALERT, fLoad);
    YLooper::PostMessage(Y_QUIT_REQUESTED);
}

// ---- the application's end of the window link

W::W()
{
    fInterface = this;
}

void W::MessageReceived(YMessage* message)
{
    fInterface->HandleWindowMessage(message);
}

void W::OpenWindow(YLooper* looper)
{
    RNode window;
    window.Connect(fNode);
    // The two nodes are joined before the window exists, so its constructor receives a working
    // link.
    fNode.Connect(window);
    new Listing::Object(window);
    // Binding to the application's looper makes the requests run on its thread, the one that owns
    // the device lists.
    fNode.Bind(this, looper, "W");
}

void W::PostToWindow(YMessage* message)
{
    fNode.PostMessage(message);
}

Object::Object()
{
    system_info info;
    // If the system information cannot be read, the application runs anyway.
    if (get_system_info(&info) == Y_OK && info.platform_type != kPCPlatform)
        return;   // only the PC platform has these ports
    // Run returns when the application quits, so Result() is meaningful once this constructor is
    // done.
    Run();
}

}   // namespace Serial
