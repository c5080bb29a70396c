/*
 * Makes the decisions a copy run needs from the user or from fixed rules: whether to go on after
 * an error, whether to stop, what becomes of an item that already exists, and which items are left
 * out. Alerts, the status line and the run's state all go through the engine. "Replace All" and
 * "Replace All Older" are remembered in the object, so they hold for later conflicts only while
 * the same object is asked.
 */
#include "InstallerCopyLoopControl.h"

#include "InstallerWindow.h"
#include "TEngine.h"

#include <Alert.h>
#include <Directory.h>
#include <Entry.h>
#include <Path.h>

#include <ground/SystemRoot.h>

#include <cstdio>
#include <cstring>
#include <sys/stat.h>

namespace {

// Marker names that LeaveOut looks for inside a folder. The first excludes the folder in every
// case, the second only while optional items are not wanted.
const char* const kDoNotInstall = "_do_not_install_";
const char* const kOptionalInstall = "_optional_install_";

// Any kind of entry with that name counts. A folder whose path cannot be had counts as not holding
// it, so it is not left out on that ground.
bool Holds(const YEntry* folder, const char* name)
{
    YPath path;
    if (folder->GetPath(&path) != Y_OK)
        return false;
    YEntry inside((std::string(path.Path()) + "/" + name).c_str());
    return inside.Exists();
}

// Runs a stop alert with buttons as wide as their labels.
int32 Ask(TEngine* engine, const char* text, const char* b0, const char* b1, const char* b2)
{
    // The result is the index of the button clicked, b0 being 0; the switches in ResolveConflict
    // depend on the order of the labels.
    return engine->PlaceAlert(new YAlert("", text, b0, b1, b2, Y_WIDTH_FROM_LABEL, Y_STOP_ALERT))->Go();
}

}   // namespace

InstallerCopyLoopControl::InstallerCopyLoopControl(TEngine* engine, bool optionalItems, bool cleanInstall)
    : fEngine(engine), fOptionalItems(optionalItems), fCleanInstall(cleanInstall)
{
}

InstallerCopyLoopControl::~InstallerCopyLoopControl() = default;

// The format may use one %s at most, for the name; a null name becomes empty text. Without
// mayContinue the alert only informs and the answer is false.
bool InstallerCopyLoopControl::AskAfterError(const char* messageFormat, const char* name, bool mayContinue)
{
    char message[500];
    snprintf(message, sizeof(message), messageFormat, name != nullptr ? name : "");
    fEngine->SetStatus(message);
    if (!mayContinue) {
        fEngine->PlaceAlert(new YAlert("", message, "Cancel"))->Go();
        return false;
    }
    // "OK" is button 1; any other answer ends the copy.
    return fEngine->PlaceAlert(new YAlert("", message, "Cancel", "OK"))->Go() == 1;
}

void InstallerCopyLoopControl::ShowProgress(const char* name)
{
    if (name == nullptr)
        return;
    char line[255];
    snprintf(line, sizeof(line), "Installing %s", name);
    fEngine->SetStatus(line);
}

bool InstallerCopyLoopControl::StopRequested()
{
    // After "Stop" the state stays kStopRequested. After "Continue" it must go back to
    // kInstalling, or the next call would ask again.
    if (fEngine->State() != kStopRequested)
        return false;
    int32 answer = fEngine->PlaceAlert(new YAlert("",
        "Are you sure you want to stop the installation? If you do, you may not be able to start up from or use "
        "all the software on the disk you were installing onto.",
        "Continue", "Stop", nullptr, Y_WIDTH_AS_USUAL, Y_WARNING_ALERT))->Go();
    if (answer == 1)
        return true;
    fEngine->SetState(kInstalling);
    return false;
}

// The order of the tests sets their priority: merging, then protected paths, then remembered
// answers, and a question only when none of these decides.
int32 InstallerCopyLoopControl::ResolveConflict(const YEntry* source, const char* existingName,
    const YDirectory* destination, bool sourceIsFolder, bool existingIsFolder)
{
    if (sourceIsFolder && existingIsFolder && !fCleanInstall)
        return kMergeFolders;
    // The item's system path ("/boot/var/..."), not where the root lies.
    const std::string systemPath = unmap_system_path(source->HostPath());
    const char* path = systemPath.c_str();
    // The lengths 26 and 9 cover the literals without their final null, so paths below these
    // folders match too. Standing before the fReplaceAll test, this keeps existing settings even
    // after "Replace All".
    if (!fCleanInstall
        && (strncmp(path, "/boot/home/config/settings", 26) == 0 || strncmp(path, "/boot/var", 9) == 0))
        return kKeepExisting;
    if (fReplaceAll)
        return kReplaceExisting;
    char question[500];
    if (!sourceIsFolder && !existingIsFolder) {
        struct stat sourceStat = {}, existingStat = {};
        YEntry existing(destination, existingName);
        source->GetStat(&sourceStat);
        existing.GetStat(&existingStat);
        const bool newer = sourceStat.st_mtime < existingStat.st_mtime;
        const bool older = sourceStat.st_mtime > existingStat.st_mtime;
        // Equal times count as replaceable here, not just older ones; a newer existing file still
        // leads to a question.
        if (fReplaceAllOlder && !newer)
            return kReplaceExisting;
        fEngine->SetConflictSeen();
        snprintf(question, sizeof(question),
            "%s copy of \"%s\" already exists on the destination volume. Do you want to replace it?",
            newer ? "A newer" : older ? "An older" : "A ", existingName);
        // Button 0 means "Replace All" here but "Keep" in the alert further down, so the two
        // switches cannot be shared. Unexpected answers keep the existing file in both.
        if (newer) {
            switch (Ask(fEngine, question, "Replace All", "Replace", "Keep New")) {
                case 0:
                    fReplaceAll = true;
                    return kReplaceExisting;
                case 1:
                    return kReplaceExisting;
                default:
                    return kKeepExisting;
            }
        }
        switch (Ask(fEngine, question, "Keep", "Replace", "Replace All Older")) {
            case 1:
                return kReplaceExisting;
            case 2:
                fReplaceAllOlder = true;
                return kReplaceExisting;
            default:
                return kKeepExisting;
        }
    }
    // Reached when at least one side is a folder: a file meets a folder, or two folders meet in a
    // clean install.
    snprintf(question, sizeof(question),
        "\"%s\" already exists on the destination volume. Do you want to replace it?%s", existingName,
        existingIsFolder ? " If you choose to replace a folder, you will cause all it's contents to get destroyed"
                         : "");
    switch (Ask(fEngine, question, "Keep New", "Replace", "Replace All")) {
        case 1:
            return kReplaceExisting;
        case 2:
            // The same flag serves files, so this answer also silences later questions about newer
            // files.
            fReplaceAll = true;
            return kReplaceExisting;
        default:
            return kKeepExisting;
    }
}

bool InstallerCopyLoopControl::LeaveOut(const YEntry* entry, bool flag)
{
    // Starts empty so that a failed GetName matches none of the names below.
    char name[Y_FILE_NAME_LENGTH] = "";
    entry->GetName(name);
    if (entry->IsDirectory()) {
        if (Holds(entry, kDoNotInstall))
            return true;
        if (!fOptionalItems && Holds(entry, kOptionalInstall))
            return true;
        if (strcmp(name, kOptionalInstall) == 0 || strcmp(name, kDoNotInstall) == 0)
            return true;
    }
    // Only the swap entry directly in /boot/var is skipped. Comparing device and inode recognises
    // that folder whatever path led to it; if a lookup fails, the entry is copied.
    if (flag && strcmp(name, "swap") == 0) {
        YEntry parent, var("/boot/var");
        struct stat parentStat, varStat;
        if (entry->GetParent(&parent) == Y_OK && parent.GetStat(&parentStat) == Y_OK
            && var.GetStat(&varStat) == Y_OK && parentStat.st_dev == varStat.st_dev
            && parentStat.st_ino == varStat.st_ino)
            return true;
    }
    return false;
}
