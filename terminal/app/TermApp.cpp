// The Terminal application object.

#include "TermApp.h"

#include "TermCommands.h"
#include "TermData.h"
#include "TermSettings.h"
#include "TermWindow.h"

#include "Alert.h"
#include "Path.h"
#include "YMessage.h"
#include "YRoster.h"
#include "ground/Kernel.h"

#include <cstdio>

using namespace term;

A::A(bool meta, const std::string& title)
    : YApplication(kSignature), fMeta(meta), fTitle(title)
{
    fWindowNumber = TakeWindowNumber();
}

void A::ShowError(const std::string& text)
{
    (new YAlert("", text.c_str(), "Okay"))->Go(nullptr);
}

// Checks resources, then builds the window and its node link, and only then posts settings. If
// get_system_info fails, the check is skipped and startup goes on.
void A::ReadyToRun()
{
    system_info info;
    if (get_system_info(&info) == Y_OK
        && (info.used_sems + 250 >= info.max_sems || info.used_ports + 21 >= info.max_ports
            || info.used_threads + 12 >= info.max_threads || info.used_teams + 3 >= info.max_teams)) {
        (new YAlert("", "There are insufficient system resources to run this copy of Terminal.", "Oh, well."))->Go();
        YApplication::PostMessage(Y_QUIT_REQUESTED);
        return;
    }
    float n = float(fWindowNumber);
    // Staggers windows by 16 pixels each way: number 1 starts at (6, 25), number 2 at (22, 41).
    YRect frame = W::Obj::FrameFor(YPoint(16 * n - 10, 16 * n + 9), kViewWidth, kViewHeight);
    std::string title = fTitle;
    if (title.empty()) {
        char text[32];
        if (fWindowNumber != 0)
            snprintf(text, sizeof(text), "Terminal %d", int(fWindowNumber));
        else
            snprintf(text, sizeof(text), "Terminal");
        title = text;
    }
    RNode windowNode;
    // Both ends are joined before the window is made, because the window is handed its node in the
    // constructor.
    windowNode.Connect(*this);
    Connect(windowNode);
    fWindow = new W::Obj(frame, title.c_str(), windowNode, fMeta);
    Bind(this, this, "A");
    std::string defaults = DefaultSettingsPath(false);
    // The result is ignored, so a missing defaults file raises no alert. If a settings file was
    // already read, this call does nothing.
    if (!defaults.empty())
        ReadSettings(defaults.c_str());
    // Posted after any preferences, so it follows them on the node.
    RNode::PostMessage(kSync);
}

bool A::ReadSettings(const char* path)
{
    if (fSettingsRead)
        return true;
    SettingsRecord record;
    RecordStatus status = ReadRecordFile(path, &record);
    if (status == RecordStatus::kCannotOpen)
        return false;
    // Set even when the content turns out bad, so the first file that opens is the only one used.
    // Returning true after a bad record also keeps RefsReceived from showing a second alert.
    fSettingsRead = true;
    if (status != RecordStatus::kGood) {
        ShowError(RecordError(status, path));
        return true;
    }
    uint8 bytes[kTermRecordSize];
    EncodeRecord(record, bytes);
    YMessage* pref = new YMessage(kPreferences);
    add_term_data(pref, bytes, kTermRecordSize);
    RNode::PostMessage(pref);
    return true;
}

void A::RefsReceived(YMessage* message)
{
    entry_ref ref;
    // Once one file has opened, ReadSettings returns true for the remaining refs without reading
    // them.
    for (int32 i = 0; message->FindRef("refs", i, &ref) == Y_OK; i++) {
        YPath path(&ref);
        const char* name = path.InitCheck() == Y_OK ? path.Path() : ref.name;
        if (!ReadSettings(name))
            ShowError(RecordError(RecordStatus::kCannotOpen, name));
    }
}

void A::MessageReceived(YMessage* message)
{
    switch (message->what) {
    case kActivate:
        RNode::PostMessage(new YMessage(*message));
        return;
    case kNew:
        // Another terminal is another launch of the application, not a second window in this one.
        yeb_roster->Launch(kSignature);
        return;
    case kEndOfInput:
        YApplication::PostMessage(Y_QUIT_REQUESTED);
        return;
    default:
        YApplication::MessageReceived(message);
        return;
    }
}
