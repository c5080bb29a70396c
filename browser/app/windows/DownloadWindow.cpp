/*
 * Follows one download to its end by polling. DownloadPanel owns the resource and asks it for
 * progress on each pulse; at the final status it calls DownloadWindow::Finished(), which types the
 * saved file or reports the failure and then quits the window. Opening the file is left to the
 * window's destructor, where ChooseOpenAction() decides how.
 */
#include "DownloadWindow.h"

#include <cstdio>
#include <cstring>
#include <strings.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include <Alert.h>
#include <Entry.h>
#include <Mime.h>
#include <MimeType.h>
#include <Node.h>
#include <StorageDefs.h>
#include <NodeInfo.h>
#include <TextView.h>
#include <YMessage.h>
#include <YRoster.h>

#include "Bookmarks.h"
#include "LumbraGlobals.h"
#include "ProgressView.h"
#include "YebPlatform.h"
#include "resource/UResource.h"

DownloadPanel::DownloadPanel(YRect frame, UResource* resource, const char* name)
    : YView(frame, "DownloadPanel", Y_FOLLOW_ALL_SIDES, Y_WILL_DRAW | Y_PULSE_NEEDED)
    , fResource(resource)
    , fName(name)
{
}

DownloadPanel::~DownloadPanel()
{
    // The panel owns the resource passed to the window's constructor, so the caller must not
    // delete it.
    delete fResource;
}

void DownloadPanel::AttachedToWindow()
{
    YView::AttachedToWindow();
    SetViewColor(203, 203, 255);
    YRect frame = Frame();
    // Keeps 15 pixels free at the bottom for the progress bar and the line above it.
    frame.bottom -= 15;
    frame.InsetBy(8, 8);
    // The text rectangle is in the text view's own coordinates, hence the move to the origin.
    YRect textRect = frame.OffsetToCopy(0, 0);
    auto* text = new YTextView(frame, "Text", textRect, Y_FOLLOW_ALL_SIDES, Y_WILL_DRAW);
    AddChild(text);
    text->MakeEditable(false);
    text->MakeSelectable(false);
    text->SetWordWrap(true);
    text->SetViewColor(ViewColor());
    text->SetLowColor(ViewColor());
    std::string shown = "Saving '" + DisplayURL(fResource->GetURL()) + "' as '" + (fName.mStr ? fName.mStr : "")
        + "'...";
    text->SetText(shown.c_str());
    YRect b = Bounds();
    fProgress = new ProgressView(YRect(b.left, b.bottom - 13, b.right, b.bottom), "ProgressView",
        Y_FOLLOW_LEFT_RIGHT | Y_FOLLOW_BOTTOM);
    AddChild(fProgress);
}

void DownloadPanel::Draw(YRect)
{
    YRect b = Bounds();
    SetHighColor(128, 128, 255);
    StrokeLine(YPoint(b.left, b.bottom - 14), YPoint(b.right, b.bottom - 14));
    SetHighColor(0, 0, 0);
    StrokeLine(YPoint(b.left, b.bottom - 13), YPoint(b.right, b.bottom - 13));
}

void DownloadPanel::Pulse()
{
    // Pulses go on until the window is gone; this check lets Finished() be called once. There is
    // no progress view before the panel is attached.
    if (fFinished || !fProgress)
        return;
    int32 received = 0, expected = 0;
    // The lock covers just the read, so status and counts belong together and the drawing below
    // does not hold up other users of the resource.
    fResource->Lock();
    StoreStatus status = fResource->GetProgress(&received, &expected);
    fResource->Unlock();
    fProgress->SetStatus(status, received, expected);
    if (status == kStoreComplete || status == kStoreFailed) {
        fProgress->SetStr("Complete");
        // Set before the call, because Finished() can quit the window and destroy this panel with
        // it. Nothing after the call may touch a member.
        fFinished = true;
        if (auto* window = dynamic_cast<DownloadWindow*>(Window()))
            window->Finished(status, fResource->GetURL());
    }
}

DownloadWindow::DownloadWindow(YRect frame, UResource* resource, const char* name, const char* path,
    bool openWhenDone)
    : LBWindow(frame, name, Y_TITLED_WINDOW, Y_NOT_RESIZABLE | Y_NOT_ZOOMABLE)
    , fOpenWhenDone(openWhenDone)
    , fName(name)
    , fPath(path)
{
    fPanel = new DownloadPanel(frame.OffsetToCopy(0, 0), resource, name);
    AddChild(fPanel);
    // In microseconds: ten progress updates a second.
    SetPulseRate(100000);
}

DownloadWindow::~DownloadWindow()
{
    // Finished() has typed the file by the time it quits the window, and it clears the flag when
    // the fetch failed.
    if (fOpenWhenDone && fPath.Length())
        OpenDownloaded();
}

bool DownloadWindow::CanClose()
{
    if (fDone)
        return true;
    std::string text = std::string("Are you sure you want to stop downloading '") + (fName.mStr ? fName.mStr : "")
        + "'?";
    auto* alert = new YAlert("", text.c_str(), "Cancel", "Stop Download", nullptr, Y_WIDTH_FROM_LABEL,
        Y_WARNING_ALERT);
    // Go() without an argument waits for the answer and returns the button's index: 0 for Cancel,
    // 1 for Stop Download.
    return alert->Go() == 1;
}

void DownloadWindow::Finished(int32 status, const char* url)
{
    // Must come before QuitRequested(), so that CanClose() no longer asks about stopping the
    // download.
    fDone = true;
    fOpenWhenDone = fOpenWhenDone && status == kStoreComplete;
    if (status == kStoreComplete && fPath.Length())
        TypeSavedFile(fPath.mStr);
    if (status == kStoreFailed) {
        // The window goes as it does for a whole file: without a word, a
        // failed download (the server's error, a cut connection) was taken
        // for one. Not waited for: the window quits at once.
        auto* alert = new YAlert("Error", FormatWithURL("There was an error saving '%s'", url ? url : "").c_str(),
            "OK", nullptr, nullptr, Y_WIDTH_AS_USUAL, Y_INFO_ALERT);
        alert->Go(nullptr);
    }
    if (QuitRequested())
        Quit();
}

// A server that sent no type or only the generic one says nothing of the
// file: it is typed from its name and contents as the system types files,
// so that it opens with its own application. Waited for, as opening the
// file right after looks at its type.
void DownloadWindow::TypeSavedFile(const char* path)
{
    YNode node(path);
    YNodeInfo info(&node);
    char type[Y_MIME_TYPE_LENGTH] = {};
    if (info.InitCheck() != Y_OK)
        return;
    // A specific type already on the file is kept. Case is ignored, as MIME types do not depend on
    // it.
    if (info.GetType(type) == Y_OK && type[0] != '\0' && strcasecmp(type, Y_FILE_MIME_TYPE) != 0)
        return;
    update_mime_info(path, false, true, true);
}

// The order of the tests matters: the preferred application is considered first, so a file meant
// for the browser goes there whatever its contents are. The checks for executables come after that
// and stand before Launch.
DownloadWindow::OpenAction DownloadWindow::ChooseOpenAction(const char* path, bool hasPreferredApp,
    bool preferredIsBrowser)
{
    if (!hasPreferredApp)
        return OpenAction::ShowFolder;
    if (preferredIsBrowser)
        return OpenAction::OpenInBrowser;
    char head[12] = {};
    FILE* file = fopen(path, "rb");
    // OpenDownloaded() tells an unreadable file from the other Nothing case and shows an alert for
    // it.
    if (!file)
        return OpenAction::Nothing;
    size_t got = fread(head, 1, sizeof(head), file);
    fclose(file);
    // The tags that open a PowerPC PEF executable. All twelve bytes must have been read, so a
    // shorter file cannot match.
    if (got == sizeof(head) && memcmp(head, "Joy!peffpwpc", 12) == 0)
        return OpenAction::Nothing;
    // The literal is split because the E would otherwise be read as another hex digit of the
    // escape.
    if (got >= 4 && memcmp(head, "\x7F" "ELF", 4) == 0)
        return OpenAction::ShowFolder;
    struct stat st;
    // One execute bit, for owner, group or others, is enough. If stat() fails, the type check
    // below still runs.
    if (stat(path, &st) == 0 && (st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)))
        return OpenAction::ShowFolder;
    YNode node(path);
    YNodeInfo info(&node);
    char type[Y_MIME_TYPE_LENGTH] = {};
    if (info.InitCheck() == Y_OK && info.GetType(type) == Y_OK && strcmp(type, "application/x-vnd.Yeb-app") == 0)
        return OpenAction::ShowFolder;
    return OpenAction::Launch;
}

void DownloadWindow::OpenDownloaded()
{
    entry_ref ref, app;
    if (get_ref_for_path(fPath.mStr, &ref) != Y_OK)
        return;
    bool hasApp = yeb_roster->FindApp(&ref, &app) == Y_OK;
    bool isBrowser = false;
    if (hasApp) {
        YNode node(&app);
        std::string signature;
        // The browser is recognised by the signature stored on the application file, not by its
        // path or name.
        isBrowser = node.ReadAttrString(Y_APP_SIGNATURE_ATTR, &signature) == Y_OK && signature == kBrowserSignature;
    }
    std::string folder = fPath.mStr;
    // "/home/user/a.zip" gives "/home/user"; a path without a slash gives an empty string.
    folder.erase(folder.rfind('/') == std::string::npos ? 0 : folder.rfind('/'));
    switch (ChooseOpenAction(fPath.mStr, hasApp, isBrowser)) {
    case OpenAction::ShowFolder:
        ShowFolderInFileManager(folder.c_str());
        return;
    case OpenAction::OpenInBrowser: {
        CString url;
        if (RefToURL(ref, url))
            OpenURL(url, 0);
        return;
    }
    case OpenAction::Nothing:
        if (access(fPath.mStr, R_OK) != 0) {
            auto* alert = new YAlert("Error downloading file!", "Error downloading file!", "OK");
            alert->Go();
        }
        return;
    case OpenAction::Launch:
        // If the launch fails, the user at least gets to see where the file is.
        if (yeb_roster->Launch(&ref) != Y_OK)
            ShowFolderInFileManager(folder.c_str());
        return;
    }
}
