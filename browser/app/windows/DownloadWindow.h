#pragma once
// The download window: the progress of a link being saved straight into a
// file. It closes itself when the fetch ends and then, when asked, opens
// the file with its preferred application or shows its folder. Closing it
// early asks first; the partial file stays.

#include <View.h>

#include "LBWindow.h"

#include "base/CString.h"

class ProgressView;
class UResource;

class DownloadPanel : public YView {
public:
    DownloadPanel(YRect frame, UResource* resource, const char* name);
    ~DownloadPanel() override;

    void AttachedToWindow() override;
    void Draw(YRect update) override;
    void Pulse() override;

private:
    UResource* fResource;
    ProgressView* fProgress = nullptr;
    CString fName;
    bool fFinished = false;
};

class DownloadWindow : public LBWindow {
public:
    DownloadWindow(YRect frame, UResource* resource, const char* name, const char* path, bool openWhenDone);
    ~DownloadWindow() override;

    bool CanClose() override;
    // The download of `url` ended with `status`; a failed one is said.
    void Finished(int32 status, const char* url);

    // What opening a downloaded file does.
    enum class OpenAction { ShowFolder, OpenInBrowser, Launch, Nothing };
    // Our own executables (ELF, typed as an application, or executable) are
    // never launched, nor a foreign executable header: their folder shows.
    static OpenAction ChooseOpenAction(const char* path, bool hasPreferredApp, bool preferredIsBrowser);

private:
    static void TypeSavedFile(const char* path);
    void OpenDownloaded();

    DownloadPanel* fPanel;
    bool fDone = false;
    bool fOpenWhenDone;
    CString fName;
    CString fPath;
};
