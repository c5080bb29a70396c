#pragma once
// The registration window: a form of the user's name, e-mail and postal
// address that is posted once per package to the store (through the
// registration worker), with its progress in a status bar. It opens for one
// package (after an installation, or the application's 'IReg') or for the
// packages selected in the manager's list.

#include <memory>

#include "View.h"
#include "Window.h"
#include "YMessage.h"
#include "YMessenger.h"

class PwHTConnection;

namespace installer {
class PackageItem;
}

namespace pellam {

// Registration windows open on the manager's packages; the manager window
// does not close while there are any.
int32 CountManagerRegistrations();

class RegInfoView : public YView {
public:
    // Edits the ten fields of the registration data: read from source,
    // written into destination (both borrowed, often the same).
    RegInfoView(YRect frame, YMessage* source, YMessage* destination);

    void AttachedToWindow() override;
    void MessageReceived(YMessage* message) override;

private:
    YMessage* fSource;
    YMessage* fDestination;
};

class RegisterView : public YView {
public:
    RegisterView(YRect frame, YMessage* packages, const YMessenger& target);
    ~RegisterView() override;

    void AttachedToWindow() override;
    void MessageReceived(YMessage* message) override;

private:
    void SetIdle(bool idle);
    void Register(YMessage* message);

    YMessage* fPackages;
    YMessage fData;
    int32 fCount;
    bool fSave = false;
    YMessenger fTarget;
    std::shared_ptr<PwHTConnection> fConnection;   // the running worker's
};

class RegisterWindow : public YWindow {
public:
    // One package (adopted when `adopt`: freed with the window, or at once
    // when no window opens) or, with none, the selected rows of the list
    // that `target` names. The new window, shown, or an empty messenger
    // when no package can be registered.
    static YMessenger Open(installer::PackageItem* package, const YMessenger& target, bool adopt);
    ~RegisterWindow() override;

private:
    RegisterWindow(const YMessage& packages, installer::PackageItem* adopted,
        const YMessenger& target);

    installer::PackageItem* fAdopted;
    YMessage fPackages;
};

}   // namespace pellam
