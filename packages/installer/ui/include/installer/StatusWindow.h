#pragma once
// StatusWindow: the install's progress bar, the file being written with
// its number out of the total, and a Cancel button that raises the package
// file's cancel flag. The install looper drives the view by messages only
// ('Extr', 'GeTs', 'CFln', 'Uprg', 'Done'); the window shows itself when an
// install begins and hides one second after it ends.

#include "View.h"
#include "Window.h"
#include "YMessenger.h"

class YButton;
class YStatusBar;

namespace installer {

class PackageFile;

enum : uint32 {
    kMsgStatusStart = 'GeTs',
    kMsgStatusFile = 'CFln',
    kMsgStatusProgress = 'Uprg',
    kMsgStatusCancel = 'Canc',
};

class StatusWindow : public YWindow {
public:
    StatusWindow(YRect frame, const char* title);

    void SetPackage(PackageFile* package) { fPackage = package; }
    PackageFile* Package() const { return fPackage; }
    // Where the install looper sends its progress: the status view.
    YMessenger ViewMessenger() const;

    // Act only when hidden or shown (the platform's calls nest).
    void ShowOnce();
    void HideOnce();

private:
    PackageFile* fPackage = nullptr;
};

class StatusView : public YView {
public:
    StatusView(YRect frame, const char* name);
    void AttachedToWindow() override;
    void MessageReceived(YMessage* message) override;

private:
    YStatusBar* fBar;
    YButton* fCancel;
    int32 fItemCount = 0;
    int32 fCurrentItem = 0;
    char fTrailing[40] = "";
};

}   // namespace installer
