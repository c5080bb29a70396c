#pragma once
// The two progress dialogs of the store's update requests, each running its
// request in a worker thread while the status bar follows: UpdateDialog
// checks the packages selected in the manager's list for newer versions;
// GetUpdateDialog asks where one chosen update is fetched and hands a free
// one to the download manager (through the application) or opens the
// store page of one to buy.
//
// A dialog and its worker share the worker's connection, so "Cancel" can
// interrupt it even when the worker has just ended; the worker deletes
// itself and reports by message only.

#include <memory>

#include "YMessage.h"
#include "manager/StatusDialog.h"

class PwHTConnection;

namespace installer {
class SimpleListView;
}

namespace pellam {

class ManagerListView;

// The maker's address in the alert about a reply without a URL.
inline constexpr const char* kSupportAddress = "support@glenvar.com";

class UpdateDialog : public StatusDialog {
public:
    // Builds the request from the selection; shows itself and starts the
    // check, or quits without showing when nothing can be checked.
    explicit UpdateDialog(ManagerListView* list);
    ~UpdateDialog() override;

    void MessageReceived(YMessage* message) override;

private:
    void Start();

    YMessage fRequest;
    int32 fCount = 0;
    std::shared_ptr<PwHTConnection> fConnection;   // the running worker's, or null
};

class GetUpdateDialog : public StatusDialog {
public:
    // The request holds "pid", "sid" and "vid".
    explicit GetUpdateDialog(const YMessage& request);
    ~GetUpdateDialog() override;

    void MessageReceived(YMessage* message) override;

private:
    std::shared_ptr<PwHTConnection> fConnection;
};

}   // namespace pellam
