#include "manager/UpdateDialog.h"

#include "Button.h"
#include "Entry.h"
#include "StatusBar.h"
#include "YApplication.h"
#include "YMessenger.h"
#include "installer/Alerts.h"
#include "installer/PackageRoster.h"
#include "installer/VThread.h"
#include "manager/HTConnection.h"
#include "manager/ManagerListView.h"
#include "manager/PellamWindow.h"
#include "manager/StoreProtocol.h"
#include "manager/UpdateCheck.h"

using installer::PackageItem;

namespace pellam {

namespace {

enum : uint32 {
    kMsgStartUpdate = 'PUpd',
};

// A worker of a dialog: its request, the dialog it reports to and the
// connection the dialog may interrupt.
class DialogWorker : public installer::VThread {
public:
    DialogWorker(const char* name, const YMessenger& dialog, const YMessage& request,
        std::shared_ptr<PwHTConnection> connection)
        :
        VThread(name, 10),
        fConnection(std::move(connection)),
        fDialog(dialog),
        fRequest(request)
    {
    }

protected:
    std::shared_ptr<PwHTConnection> fConnection;
    YMessenger fDialog;
    YMessage fRequest;
};

// Checks every package of the request, one form each; each answer goes
// into the package's record and the progress to the dialog.
class UpdateThread : public DialogWorker {
public:
    using DialogWorker::DialogWorker;

protected:
    int32 Execute() override
    {
        installer::PackageRoster roster;
        fConnection->ResolveURL(kUpdatePath);
        entry_ref ref;
        for (int32 i = 0; fRequest.FindRef("refs", i, &ref) == Y_OK; i++) {
            PackageItem item;
            YEntry entry(&ref);
            if (roster.ReadRecord(&item, &entry, installer::kRecordInfo) != Y_OK)
                continue;
            YMessage form;
            for (const char* field : {"pid", "vid", "sid"}) {
                const char* value = "";
                if (fRequest.FindString(field, i, &value) != Y_OK)
                    value = "";
                form.AddString(field, value);
            }
            QueryPackageUpdates(&form, &item, &roster, fConnection.get(), &fDialog, nullptr);
        }
        YMessage done(kMsgStatusUpdate);
        done.AddBool("quit", true);
        fDialog.SendMessage(&done);
        return 0;
    }
};

// One get-update request: progress and errors to the dialog, the answer to
// the download manager or the web browser.
class GetUpdateThread : public DialogWorker {
public:
    using DialogWorker::DialogWorker;

protected:
    int32 Execute() override
    {
        Progress(0.5f, "Connecting to server...");
        fConnection->ResolveURL(kGetUpdatePath);
        status_t connected = fConnection->Connect();
        if (connected < 0)
            return Error(std::string("Could not connect. Error: ") + status_string(connected));
        int32 status = fConnection->Post(&fRequest);
        if (!IsHTTPSuccess(status)) {
            fConnection->Close();
            if (status < 0)
                return Error(std::string("Error posting data. Error: ") + status_string(status));
            return Error("Error posting data. HTTP Error " + std::to_string(status));
        }
        Progress(1.0f, "Requesting update...");
        YMessage reply;
        ReadReply(fConnection.get(), &reply);
        fConnection->Close();
        int32 replyStatus = -1;
        reply.FindInt32("status", &replyStatus);
        if (replyStatus < 0) {
            reply.what = kMsgStatusError;
            fDialog.SendMessage(&reply);
            return -1;
        }
        YMessage finished(kMsgStatusUpdate);
        finished.AddFloat("amount", 2.0f);
        finished.AddString("message", "Finished");
        finished.AddBool("quit", true);
        fDialog.SendMessage(&finished);

        const char* url = nullptr;
        if (reply.FindString("url", &url) != Y_OK || url == nullptr || url[0] == '\0') {
            std::string text = std::string("Error, the server did not specify the URL where the file "
                "can be obtained. Please email ") + kSupportAddress + " so the problem can be fixed.";
            installer::ShowAlert(text.c_str());
            return 0;
        }
        const char* free = nullptr;
        if (reply.FindString("free", &free) == Y_OK && free != nullptr && free[0] == '1') {
            reply.what = 'Url ';
            yeb_app_messenger.SendMessage(&reply);
        } else {
            OpenURL(url);
        }
        return 0;
    }

private:
    void Progress(float amount, const char* text)
    {
        YMessage update(kMsgStatusUpdate);
        update.AddFloat("amount", amount);
        update.AddString("message", text);
        fDialog.SendMessage(&update);
    }

    int32 Error(const std::string& text)
    {
        YMessage error(kMsgStatusError);
        error.AddString("message", text.c_str());
        fDialog.SendMessage(&error);
        return -1;
    }
};

void SetAllEnabled(YView* view, bool enabled)
{
    for (int32 i = 0; YView* child = view->ChildAt(i); i++) {
        if (auto* control = dynamic_cast<YControl*>(child))
            control->SetEnabled(enabled);
        SetAllEnabled(child, enabled);
    }
}

}   // namespace

// #pragma mark - UpdateDialog

UpdateDialog::UpdateDialog(ManagerListView* list)
    :
    StatusDialog("Checking the server for updates to the selected packages...")
{
    Lock();
    bool single = list->FirstSelected() >= 0 && list->FirstSelected() == list->LastSelected();
    for (int32 i = list->FirstSelected(); i >= 0 && i <= list->LastSelected(); i++) {
        PackageItem* item = list->PackageAt(i);
        if (item == nullptr || !item->selected)
            continue;
        std::string name = item->String("package");
        bool service = false;
        if (item->record.FindBool("upservice", &service) != Y_OK || !service) {
            if (single) {
                installer::ShowFormattedAlert("Updating is not supported for the package \"%s\".",
                    name.c_str());
                fCount = 0;
                break;
            }
            continue;
        }
        std::string sid = item->String("sid"), pid = item->String("pid"), vid = item->String("vid");
        if (!sid.empty()) {
            vid.clear();
            if (pid.empty()) {
                if (single)
                    installer::ShowFormattedAlert("The package %s does not contain the necessary "
                        "information for updating.  Either the package developer did not enter the "
                        "information or there was an error when the package  was installed or "
                        "downloaded. Most likely the former...", name.c_str());
                continue;
            }
        } else if (!vid.empty()) {
            pid.clear();
        } else {
            if (single)
                installer::ShowFormattedAlert("The package %s does not contain the necessary "
                    "information for updating.  Either the package developer did not enter the "
                    "information or there was an error when the package  was installed. Most "
                    "likely the former...", name.c_str());
            continue;
        }
        fRequest.AddRef("refs", &item->recordRef);
        fRequest.AddString("sid", sid.c_str());
        fRequest.AddString("pid", pid.c_str());
        fRequest.AddString("vid", vid.c_str());
        fCount++;
    }
    if (fCount > 0) {
        PostMessage(kMsgStartUpdate);
        Unlock();
        Show();
        return;
    }
    // Nothing to check: the dialog goes without being shown.
    Quit();
}

UpdateDialog::~UpdateDialog() = default;

void UpdateDialog::Start()
{
    if (fCount <= 0) {
        PostMessage(Y_QUIT_REQUESTED);
        return;
    }
    if (YView* view = FindView("sdview"))
        SetAllEnabled(view, false);
    if (auto* cancel = dynamic_cast<YButton*>(FindView("cancel")))
        cancel->SetEnabled(true);
    if (auto* bar = dynamic_cast<YStatusBar*>(FindView("status")))
        bar->SetMaxValue(3.0f * fCount);
    fConnection = std::make_shared<PwHTConnection>();
    auto* worker = new UpdateThread("register net", YMessenger(this), fRequest, fConnection);
    worker->Resume();
}

void UpdateDialog::MessageReceived(YMessage* message)
{
    switch (message->what) {
        case kMsgStartUpdate:
            Start();
            return;
        case (uint32)Y_CANCELED:
            if (fConnection != nullptr) {
                // The worker's request fails at once; its error closes us.
                fConnection->Interrupt();
                fConnection.reset();
                return;
            }
            PostMessage(Y_QUIT_REQUESTED);
            return;
        case kMsgStatusError:
            fConnection.reset();
            StatusDialog::MessageReceived(message);
            return;
        default: {
            bool quit = false;
            if (message->FindBool("quit", &quit) == Y_OK && quit)
                fConnection.reset();
            StatusDialog::MessageReceived(message);
            return;
        }
    }
}

// #pragma mark - GetUpdateDialog

GetUpdateDialog::GetUpdateDialog(const YMessage& request)
    :
    StatusDialog("Getting information for this update...")
{
    Lock();
    if (auto* bar = dynamic_cast<YStatusBar*>(FindView("status")))
        bar->SetMaxValue(3.0f);
    fConnection = std::make_shared<PwHTConnection>();
    auto* worker = new GetUpdateThread("vthread", YMessenger(this), request, fConnection);
    Unlock();
    Show();
    worker->Resume();
}

GetUpdateDialog::~GetUpdateDialog() = default;

void GetUpdateDialog::MessageReceived(YMessage* message)
{
    switch (message->what) {
        case (uint32)Y_CANCELED:
            if (fConnection == nullptr)
                return;
            fConnection->Interrupt();
            fConnection.reset();
            PostMessage(Y_QUIT_REQUESTED);
            return;
        case kMsgStatusError:
        case kMsgStatusUpdate:
            // A canceled worker's failure (the interrupted request) is
            // what the user asked for: no alert, the dialog just closes.
            if (fConnection == nullptr)
                return;
            if (message->what == kMsgStatusError)
                fConnection.reset();
            [[fallthrough]];
        default: {
            bool quit = false;
            if (message->FindBool("quit", &quit) == Y_OK && quit)
                fConnection.reset();
            StatusDialog::MessageReceived(message);
            return;
        }
    }
}

}   // namespace pellam
