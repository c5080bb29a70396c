/*
 * Runs the installation in a looper thread of its own, so that the windows stay usable while it
 * scans, formats and copies. Messages are handled one after another; other threads follow and
 * influence the work through the locked state. An installation reads the marked menu entries, asks
 * its questions, prepares and mounts the destination, then runs the init script, the copy, the
 * finish script and the startup disk step, each only if the one before succeeded. Views are
 * touched only under the window's lock, and targets are looked up again by id after the disk list
 * was rebuilt.
 */
#include "TEngine.h"

#include "InstallerCopyLoopControl.h"
#include "InstallerWindow.h"
#include "LegalMessage.h"

#include <Alert.h>
#include <Button.h>
#include <Directory.h>
#include <Entry.h>
#include <FSUtils.h>
#include <FsInfo.h>
#include <MenuField.h>
#include <MenuItem.h>
#include <PopUpMenu.h>
#include <StringView.h>
#include <Volume.h>
#include <YAutolock.h>
#include <YMessage.h>
#include <YRoster.h>

#include <VolumeNames.h>

#include <ground/FindDirectory.h>
#include <ground/Kernel.h>

#include <cerrno>
#include <dirent.h>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using installer::Target;

namespace {

// These are 300 and 80 times 1048576 bytes.
constexpr off_t kSpaceWithOptional = 314572800;
constexpr off_t kSpaceWithoutOptional = 83886080;

const char* const kChooseText = "Choose the disk you want to install onto from the pop-up menu. Then click \"Begin\".";

// The platform's text for a result: a status code, or a script's exit status.
std::string ResultText(status_t result)
{
    // Negative values are system status codes. Others are read as errno numbers, so a script that
    // exits with 2 shows the text for errno 2.
    return result < 0 ? status_string(result) : strerror(result);
}

int32 Go(TEngine* engine, YAlert* alert)
{
    // The answer is the index of the button, counted from 0 in the order of the labels.
    return engine->PlaceAlert(alert)->Go();
}

}   // namespace

TEngine::TEngine()
    : YLooper("InstallerCopyEngine", 10, 100), fStateLock("installer state")
{
}

TEngine::~TEngine() = default;

int32 TEngine::State()
{
    // The window and the application read the state from their own threads, and the window also
    // sets it to request a stop.
    YAutolock lock(fStateLock);
    return fState;
}

void TEngine::SetState(int32 state)
{
    YAutolock lock(fStateLock);
    fState = state;
}

bool TEngine::QuitRequested()
{
    // Lets TIWindow::QuitRequested() agree to close from here on.
    SetState(kQuitting);
    return YLooper::QuitRequested();
}

void TEngine::SetStatus(const char* text)
{
    if (fWindow != nullptr)
        fWindow->SetStatus(text);
}

void TEngine::MessageReceived(YMessage* message)
{
    switch (message->what) {
        case kStartEngine:
            Start();
            break;
        case kRescan:
            BuildVolumeLists();
            break;
        case kSourceChosen:
            // ShowSourceLine() touches views and expects its caller to hold the window's lock.
            if (fWindow->Lock()) {
                ShowSourceLine();
                fWindow->Unlock();
            }
            ResetControls(false);
            break;
        case kDestinationChosen:
            ResetControls(false);
            break;
        case kRunPartwright:
            // Checked here as well, since the options box posts this message without asking for
            // the state and it may have waited in the queue.
            if (State() != kReady)
                break;
            SetState(kPartitioning);
            SetStatus("Running Partwright... \nClose Partwright to continue with the installation.");
            SetControls(false, false);
            LaunchPartwright();
            // After a normal run the scan has already set kReady. This covers a Partwright that
            // couldn't be launched, and leaves another state, such as kQuitting, alone.
            if (State() == kPartitioning)
                SetState(kReady);
            BuildVolumeLists();
            ResetControls(false);
            break;
        case kMainButton:
            Install();
            break;
        case kOptionsButton:
            ShowOptions();
            ResetControls(false);
            break;
        default:
            YLooper::MessageReceived(message);
    }
}

void TEngine::Start()
{
    // The window shows itself in its constructor and the agreement comes on top of it. The scan
    // starts right away, while the user is still reading.
    SetState(kStarting);
    fWindow = new TIWindow(this);
    (new LegalMessage())->Show();
    ScanDisks();
}

void TEngine::ScanDisks()
{
    // Begin and the other controls are off during the scan; BuildVolumeLists() turns them on again
    // through ResetControls(). The state becomes kReady last, when the lists and the status text
    // are in place.
    SetStatus("Scanning for disks...");
    SetControls(false, false);
    fDisks.Rescan(true);
    BuildVolumeLists();
    SetStatus(kChooseText);
    SetState(kReady);
}

static TIView* MainView(TIWindow* window)
{
    // Call with the window locked. Gives null when the view isn't there.
    return dynamic_cast<TIView*>(window->FindView("IView"));
}

void TEngine::BuildVolumeLists()
{
    if (fWindow == nullptr || !fWindow->Lock())
        return;
    TIView* view = MainView(fWindow);
    if (view == nullptr) {
        fWindow->Unlock();
        return;
    }
    // A removed item belongs to the caller, so each one is deleted. The old marks go with the
    // items, and SelectDefaults() sets new ones.
    YMenu* source = view->SourceMenu();
    while (source->CountItems() > 0)
        delete source->RemoveItem(int32(0));
    for (const Target* t : fDisks.Mounted()) {
        if (!t->IsSystemFS())
            continue;
        YMessage* message = new YMessage(kSourceChosen);
        message->AddInt32("volume_id", int32(t->volume));
        YMenuItem* item = new YMenuItem(t->volumeName.c_str(), message);
        // Sent to the engine directly, because the source field hangs in no window or in the
        // options box. The destination items below go to the installer window, which forwards
        // them.
        item->SetTarget(this);
        source->AddItem(item);
    }
    // The placeholder has no message, which is how the code that reads the menus tells it from a
    // real volume.
    if (source->CountItems() == 0)
        source->AddItem(new YMenuItem("no mounted volumes", nullptr));

    YMenu* destination = view->DestinationMenu();
    while (destination->CountItems() > 0)
        delete destination->RemoveItem(int32(0));
    // Mounted targets come first, then mountable, then initializable ones; SelectDefaults()
    // prefers the earlier of two equally good entries.
    std::vector<const Target*> all = fDisks.Mounted();
    for (const Target* t : fDisks.Mountable())
        all.push_back(t);
    for (const Target* t : fDisks.Initializable())
        all.push_back(t);
    for (const Target* t : all) {
        // Nothing can be installed on a read-only device or a session without a partition map.
        if (t->deviceReadOnly || t->virtualOnly)
            continue;
        // A volume mounted with a foreign file system is left out. The same one unmounted stays,
        // as it can still be initialized.
        if (t->Mounted() && !t->IsSystemFS())
            continue;
        std::string name = t->volumeName;
        // A DOS name that starts with five spaces is taken as blank.
        if (t->fsShort == "dos" && name.compare(0, 5, "     ") == 0)
            name.clear();
        char label[256];
        snprintf(label, sizeof(label), "%s (%s partition: %d) [%s]", name.c_str(), t->deviceDisplay.c_str(),
            int(t->index), t->fsLong.c_str());
        YMessage* message = new YMessage(kDestinationChosen);
        // This is -1 for an unmounted target. "partition_id" is the target's id, so for a volume
        // without partition it is kVolumeTargetBase plus the volume, and WithID() finds both
        // kinds.
        message->AddInt32("volume_id", int32(t->volume));
        message->AddInt32("partition_id", t->id);
        YMenuItem* item = new YMenuItem(label, message);
        item->SetTarget(fWindow);
        destination->AddItem(item);
    }
    if (destination->CountItems() == 0)
        destination->AddItem(new YMenuItem("no volumes", nullptr));
    SelectDefaults();
    // Released before ResetControls(), which takes the lock on its own.
    fWindow->Unlock();
    ResetControls(false);
}

int32 TEngine::OwnVolume() const
{
    // The volume this program was started from, or -1 if the link can't be read. readlink() writes
    // no end mark, so one byte is kept free for it.
    char executable[PATH_MAX];
    ssize_t length = readlink("/proc/self/exe", executable, sizeof(executable) - 1);
    if (length <= 0)
        return -1;
    executable[length] = '\0';
    return int32(dev_for_path(executable));
}

bool TEngine::IsProtected(const Target& target) const
{
    // True for the first partition of the first IDE master disk unless it holds "yfs". Index 0
    // with "dos" under "/dev/disk/ide/0/master/" is protected; index 1 there, or index 0 with
    // "yfs", is not.
    return target.index <= 0 && target.fsShort != "yfs"
        && target.deviceName.rfind("/dev/disk/ide/0/master/", 0) == 0;
}

bool TEngine::IsOstrel() const
{
    system_info info;
    // A failed query counts as another platform.
    return get_system_info(&info) == Y_OK && info.platform_type == Y_OSTREL_PLATFORM;
}

const Target* TEngine::TargetOf(const YMessage* message) const
{
    // Null for a placeholder's missing message and for an id that has left the list. The result
    // holds until the list is rebuilt.
    int32 id;
    if (message == nullptr || message->FindInt32("partition_id", &id) != Y_OK)
        return nullptr;
    return fDisks.WithID(id);
}

void TEngine::ShowSourceLine()
{
    TIView* view = MainView(fWindow);
    if (view == nullptr)
        return;
    YMenuItem* marked = view->SourceMenu()->FindMarked();
    // Longer names are cut to fit the line, which always ends properly.
    char line[255];
    snprintf(line, sizeof(line), "Install from: %s", marked != nullptr ? marked->Label() : "");
    view->SourceLine()->SetText(line);
}

// Called with the window locked.
void TEngine::SelectDefaults()
{
    TIView* view = MainView(fWindow);
    const int32 own = OwnVolume();
    YMenu* source = view->SourceMenu();
    YMenuItem* mark = nullptr;
    // The volume the program runs from is the natural source, so it is marked when listed.
    for (int32 i = 0; i < source->CountItems() && mark == nullptr; i++) {
        YMessage* message = source->ItemAt(i)->Message();
        int32 volume;
        if (message != nullptr && message->FindInt32("volume_id", &volume) == Y_OK && volume == own)
            mark = source->ItemAt(i);
    }
    // Without its own volume among them, the first one.
    if (mark == nullptr)
        mark = source->ItemAt(0);
    if (mark != nullptr)
        mark->SetMarked(true);
    ShowSourceLine();

    YMenu* destination = view->DestinationMenu();
    // The tests go from strict to loose. 0 is the destination mounted last time, 1 a system file
    // system that is neither the program's own volume nor "/boot" nor protected, 2 the same with
    // any file system, 3 anything but the own volume, 4 any real entry.
    auto passes = [&](YMenuItem* item, int test) {
        YMessage* message = item->Message();
        int32 volume;
        if (message == nullptr || message->FindInt32("volume_id", &volume) != Y_OK)
            return false;
        const Target* t = TargetOf(message);
        switch (test) {
            case 0:
                // The check against 0 keeps unmounted entries, whose volume is -1, from matching
                // when there was no earlier destination.
                return fLastDestination >= 0 && volume == fLastDestination;
            case 1:
            case 2:
                return t != nullptr && (test == 2 || t->fsShort == "yfs" || t->fsShort == "vfs")
                    && !(t->Mounted() && t->volume == own) && t->mountedAt != "/boot" && !IsProtected(*t);
            case 3:
                return volume != own;
            default:
                return true;
        }
    };
    YMenuItem* chosen = nullptr;
    // The tests form the outer loop, so a later entry that passes a stricter test wins: with an
    // unmounted "dos" partition first and an unmounted "yfs" one second, both unprotected, test 1
    // picks the second.
    for (int test = 0; test < 5 && chosen == nullptr; test++)
        for (int32 i = 0; i < destination->CountItems() && chosen == nullptr; i++)
            if (passes(destination->ItemAt(i), test))
                chosen = destination->ItemAt(i);
    // Reached when the menu holds only its placeholder.
    if (chosen == nullptr)
        chosen = destination->ItemAt(0);
    if (chosen != nullptr)
        chosen->SetMarked(true);
}

void TEngine::SetControls(bool beginEnabled, bool othersEnabled)
{
    if (fWindow == nullptr || !fWindow->Lock())
        return;
    // The names are those given in TIView::AttachedToWindow(); a control that isn't found is
    // skipped. The source field needs no handling, as it is reached through "Options" only.
    if (YControl* button = dynamic_cast<YControl*>(fWindow->FindView("Button")))
        button->SetEnabled(beginEnabled);
    if (YControl* options = dynamic_cast<YControl*>(fWindow->FindView("options")))
        options->SetEnabled(othersEnabled);
    if (YMenuField* field = dynamic_cast<YMenuField*>(fWindow->FindView("destination")))
        field->SetEnabled(othersEnabled);
    fWindow->Unlock();
}

void TEngine::ResetControls(bool quitMode)
{
    SetControls(true, true);
    // Install() reads this flag at the next click. After a success the button says "Quit", but
    // choosing another destination calls this with false and brings "Begin" back.
    fQuitMode = quitMode;
    if (fWindow != nullptr)
        fWindow->SetButtonLabel(quitMode ? "Quit" : "Begin");
}

YAlert* TEngine::PlaceAlert(YAlert* alert)
{
    // The alert goes 20 pixels above the window's top left corner. The lock is held just long
    // enough to read the frame.
    if (fWindow != nullptr && fWindow->Lock()) {
        YRect frame = fWindow->Frame();
        fWindow->Unlock();
        alert->MoveTo(frame.left, frame.top - 20);
    }
    return alert;
}

bool TEngine::EnoughSpace(off_t free, bool optionalItems)
{
    // Exactly the needed size is enough: 83886080 free bytes pass without optional items, one byte
    // less doesn't.
    return int64(free) >= int64(optionalItems ? kSpaceWithOptional : kSpaceWithoutOptional);
}

void TEngine::Install()
{
    // After a finished installation the same button means "Quit".
    if (fQuitMode) {
        yeb_app->PostMessage(Y_QUIT_REQUESTED);
        return;
    }
    // The main button stays on because it becomes "Stop"; the choices are frozen.
    SetControls(true, false);

    // The marked entries, read under the window's lock.
    int32 partitionID = -1, sourceVolume = -1;
    // Ids are copied, not item or target pointers, since the steps below may rebuild the menus and
    // the disk list.
    bool haveDestination = false, haveSource = false;
    std::vector<int32> entries;
    if (fWindow->Lock()) {
        TIView* view = MainView(fWindow);
        YMenuItem* marked = view->DestinationMenu()->FindMarked();
        haveDestination = marked != nullptr && marked->Message() != nullptr
            && marked->Message()->FindInt32("partition_id", &partitionID) == Y_OK;
        // All destinations offered, for the count of possible disks below.
        for (int32 i = 0; i < view->DestinationMenu()->CountItems(); i++) {
            YMessage* message = view->DestinationMenu()->ItemAt(i)->Message();
            int32 id;
            if (message != nullptr && message->FindInt32("partition_id", &id) == Y_OK)
                entries.push_back(id);
        }
        YMenuItem* source = view->SourceMenu()->FindMarked();
        haveSource = source != nullptr && source->Message() != nullptr
            && source->Message()->FindInt32("volume_id", &sourceVolume) == Y_OK;
        fWindow->Unlock();
    }

    if (!haveDestination) {
        if (IsOstrel()) {
            // Button 1 is "OK". LaunchPartwright() scans again afterwards, but the user has to
            // click "Begin" anew.
            if (Go(this, new YAlert("", "There are no disks to install onto. Would you like to launch Partwright to "
                    "format a disk?", "Cancel", "OK")) == 1)
                LaunchPartwright();
        } else {
            Go(this, new YAlert("", "There are no disks  to install onto. You need to install a new disk and/or use a "
                "formatting utility to create a suitable partition for installing the Verdan.", "OK"));
        }
        ResetControls(false);
        return;
    }
    const Target* target = fDisks.WithID(partitionID);
    if (target != nullptr && IsProtected(*target)) {
        // Here button 1 is "Cancel"; the destination stays as it is.
        if (Go(this, new YAlert("", "You have choosen the first partition on a primary disk to install onto. "
                "Installing onto this disk would erase your existing Windows, DOS or other system  software.\n"
                "It is most likely that you do not want to do this. Are you sure you would like to proceed with the "
                "installation?", "Go ahead", "Cancel", nullptr, Y_WIDTH_FROM_LABEL, Y_STOP_ALERT)) == 1) {
            ResetControls(false);
            return;
        }
    }
    // Finds out whether a lone foreign disk is all there is. One "dos" entry gives 1 and the
    // installation is refused, two give 2, and a single "yfs" or "vfs" entry counts as 2 at once.
    // IsOstrel() machines are exempt.
    int count = 0;
    for (int32 id : entries) {
        const Target* t = fDisks.WithID(id);
        if (t == nullptr)
            continue;
        if (t->IsSystemFS()) {
            count = 2;
            break;
        }
        count++;
    }
    if (count == 1 && !IsOstrel()) {
        Go(this, new YAlert("", "There is only a single disk available for installing a Verdan. Installing onto this "
            "disk would erase your existing system software. You need to install a new disk and/or use a formatting "
            "utility to create a suitable partition for installing the Verdan.", "OK"));
        ResetControls(false);
        return;
    }
    if (target == nullptr || !PrepareDestination(*target)) {
        ResetControls(false);
        return;
    }
    // Mounting may have changed the list: the target again, by its id.
    target = fDisks.WithID(partitionID);
    const int32 destination = target != nullptr ? target->volume : -1;
    bool success = false;
    // Runs once; each break leads to the common end, which makes the engine ready and resets the
    // controls.
    do {
        if (!haveSource || destination == sourceVolume) {
            SetStatus("You can't install the contents of a disk onto itself. Please choose a different disk.");
            break;
        }
        // Kept for the end, when a successful installation onto the running system is followed by
        // a restart at once.
        const bool boot = target->mountedAt == "/boot";
        if (boot && Go(this, new YAlert("", "Are you sure you want to install onto the current boot disk? The "
                "installer will have to reboot your machine if you proceed.", "OK", "Cancel")) == 1)
            break;
        YVolume destinationVolume(destination), sourceVolumeObject(sourceVolume);
        if (destinationVolume.IsReadOnly()) {
            SetStatus("You can't install onto the selected disk because it is read-only. Please choose a different "
                "disk.");
            break;
        }
        if (!CheckSpace(destination))
            break;
        YDirectory sourceRoot, destinationRoot;
        status_t result = sourceVolumeObject.GetRootDirectory(&sourceRoot);
        if (result == Y_OK)
            result = destinationVolume.GetRootDirectory(&destinationRoot);
        // Set before the button reads "Stop", so that a click on it finds kInstalling and is taken
        // as a stop request.
        SetState(kInstalling);
        fWindow->SetButtonLabel("Stop");
        if (result == Y_OK)
            result = RunInitScript(destination);
        // From here on a result other than Y_OK, a stop included, skips the remaining steps.
        if (result == Y_OK)
            result = CopyVolume(&sourceRoot, &destinationRoot);
        // Done after a failed or stopped copy too, so that what was written reaches the disk.
        sync();
        if (result == Y_OK) {
            result = RunFinishScript(destination);
            if (result == Y_OK)
                result = SetStartupDisk(destination);
        }
        // A stop by the user is told apart from an error and gets its own text.
        if (result == kInstallStopped) {
            SetStatus("Installation stopped.");
        } else if (result == Y_OK) {
            SetStatus("Installation was successful. Your machine will reboot after you quit.");
            success = true;
            if (boot) {
                Go(this, new YAlert("", "Installation was successful. The installer will now reboot.", "OK"));
                yeb_roster->Shutdown(true);
            }
        } else {
            char line[300];
            snprintf(line, sizeof(line), "Error [%s] during installation.", ResultText(result).c_str());
            SetStatus(line);
        }
    } while (false);
    // Ready before the button says so: a click on it is then no stop request.
    SetState(kReady);
    // Only a success turns the button into "Quit".
    ResetControls(success);
}

bool TEngine::PrepareDestination(const Target& target)
{
    // A mounted destination is used as it is, without the offer to initialize it.
    if (target.Mounted())
        return true;
    char text[600];
    // Copied because "target" points into the disk list, which Initialize() and Mount() rebuild;
    // both values are needed after that.
    const std::string name = target.volumeName;
    const int32 id = target.id;
    int32 answer;
    // Only "yfs" can be kept: button 0 initializes, 1 installs as is. Another file system has to
    // be initialized, so there 0 is the only answer that goes on.
    if (target.fsShort == "yfs") {
        snprintf(text, sizeof(text), "Would you like to initialize disk \"%s\" prior to installation?\n"
            "Initializing erases all the data on this disk.", name.c_str());
        answer = Go(this, new YAlert("", text, "Initialize", "Install as is", "Stop installation",
            Y_WIDTH_FROM_LABEL, Y_WARNING_ALERT));
        if (answer != 0 && answer != 1)
            return false;
    } else {
        snprintf(text, sizeof(text), "The disk \"%s\" you have selected needs to be initialized prior to "
            "installation. Initializing the disk will erase all the Macintosh or DOS files you may have on the disk.\n"
            "Do you want to initialize this disk?", name.c_str());
        answer = Go(this, new YAlert("", text, "Initialize", "Stop installation", nullptr, Y_WIDTH_FROM_LABEL,
            Y_STOP_ALERT));
        if (answer != 0)
            return false;
    }
    if (answer == 0) {
        // While this state lasts, TIWindow::QuitRequested() refuses to close the window.
        SetState(kFormatting);
        InitializeControlBlock* block = fWindow->ControlBlock();
        // The answer is sent to this window as kInitializeAnswer; the window stores it in the
        // block and releases the block's semaphore. The flag is cleared first, as the block is
        // reused and may hold the last answer.
        block->window = fWindow;
        block->what = kInitializeAnswer;
        block->cancelled = false;
        status_t result = fDisks.Initialize(id, block, "yfs");
        SetState(kReady);
        if (result != Y_OK) {
            snprintf(text, sizeof(text), "There was an error (%s) while initializing volume %s.",
                status_string(result), name.c_str());
            Go(this, new YAlert("", text, "Sorry"));
            return false;
        }
        // Cancelling is the user's own choice, so no alert follows.
        if (block->cancelled)
            return false;
    }
    int32 volume = -1;
    // Looks the partition up by the id it had before initializing; if the new scan doesn't list
    // that id, the mount fails and is reported.
    status_t result = fDisks.Mount(id, &volume);
    if (result != Y_OK) {
        snprintf(text, sizeof(text), "There was an error (%s) while mounting volume %s.", status_string(result),
            name.c_str());
        Go(this, new YAlert("", text, "Sorry"));
        return false;
    }
    fDisks.UpdateMountingInfo();
    // SelectDefaults() marks this volume first when the lists are built again.
    fLastDestination = volume;
    return true;
}

bool TEngine::CheckSpace(dev_t destination)
{
    // With optional items 200 MB free leads to the question, without them it passes. Button 0 goes
    // on regardless of the shortage.
    if (EnoughSpace(YVolume(destination).FreeBytes(), fOptionalItems))
        return true;
    char text[300];
    snprintf(text, sizeof(text), "The destination disk may not have enough space. Try choosing a different disk%s.",
        fOptionalItems ? " or choose to not install optional items." : "");
    return Go(this, new YAlert("", text, "Try installing anyway", "Cancel", nullptr, Y_WIDTH_FROM_LABEL,
        Y_WARNING_ALERT)) == 0;
}

std::vector<std::string> TEngine::ScriptArguments(const std::string& script, const std::string& name,
    const std::string& extra, bool clean, bool conflictSeen, bool noBootMenu)
{
    // The order is fixed: script, volume name, extra, then options. A merge with extra "x" and no
    // boot menu gives script, name, "x", "-merge", "-nobootmenu". An empty extra is left out, and
    // "-clean" rules out "-merge".
    std::vector<std::string> arguments = {script, name};
    if (!extra.empty())
        arguments.push_back(extra);
    if (clean)
        arguments.push_back("-clean");
    if (conflictSeen && !clean)
        arguments.push_back("-merge");
    if (noBootMenu)
        arguments.push_back("-nobootmenu");
    return arguments;
}

status_t TEngine::RunProgram(const std::vector<std::string>& arguments)
{
    // The pointers borrow from "arguments", and the list must end with a null.
    std::vector<const char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(argument.c_str());
    argv.push_back(nullptr);
    thread_id team = load_image(int32(arguments.size()), argv.data(), nullptr);
    if (team < 0)
        return team;
    status_t exitValue = 0;
    // Blocks the engine until the program has ended; no resume_thread() is called, so this wait
    // must also set it going. The result is a load error, a wait error or the program's exit
    // value.
    status_t status = wait_for_thread(team, &exitValue);
    return status != Y_OK ? status : exitValue;
}

status_t TEngine::RunScript(dev_t destination, const char* script, const std::string& extra, bool noBootMenu)
{
    std::string folder;
    // The scripts are optional: without the folder or the file the step counts as done.
    if (find_directory(Y_SYSTEM_BOOT_DIRECTORY, &folder) != Y_OK)
        return Y_OK;
    std::string path = folder + "/" + script;
    struct stat st;
    if (stat(path.c_str(), &st) != 0)
        return Y_OK;
    // Stays empty if the name can't be read. It is passed as one argument of its own, so spaces in
    // it need no quoting.
    char name[Y_FILE_NAME_LENGTH] = "";
    YVolume(destination).GetName(name);
    return RunProgram(ScriptArguments(path, name, extra, fCleanInstall, fConflictSeen, noBootMenu));
}

status_t TEngine::RunInitScript(dev_t destination)
{
    SetStatus("Starting Installation.");
    status_t result = RunScript(destination, "InstallerInitScript", "", false);
    // Only "Continue", button 1, clears the error. Otherwise the script's result goes back and
    // Install() ends with an error line before anything is copied.
    if (result != Y_OK
        && Go(this, new YAlert("", "There was an error while old items were being moved out of the way. Would you "
            "like to continue with the installation?", "Stop", "Continue")) == 1)
        result = Y_OK;
    return result;
}

status_t TEngine::RunFinishScript(dev_t destination)
{
    SetStatus("Finishing Installation.");
    std::string device;
    int32 cookie = 0;
    fs_info info;
    // Looks for the destination's device name among the mounted volumes. If it isn't found, the
    // script runs without that argument.
    while (_kstatfs_(-1, &cookie, -1, nullptr, &info) == Y_OK) {
        if (info.dev == destination) {
            device = info.device_name;
            break;
        }
    }
    return RunScript(destination, "InstallerFinishScript", device, true);
}

status_t TEngine::CopyVolume(YDirectory* source, YDirectory* destination)
{
    // Made anew for each copy, so its "for all" answers end with it.
    InstallerCopyLoopControl loop(this, fOptionalItems, fCleanInstall);
    // The entries by their paths under the root's own place: an entry of a
    // folder volume found by its folder's node is not always found again
    // on that volume.
    const std::string root = source->HostPath();
    struct stat rootStat;
    if (lstat(root.c_str(), &rootStat) != 0)
        return status_from_errno(errno);
    const dev_t rootVolume = dev_for_path(root.c_str());
    DIR* folder = opendir(root.c_str());
    if (folder == nullptr)
        return status_from_errno(errno);
    // All names are read before the first copy, so the folder is closed and copying can't disturb
    // the reading.
    std::vector<std::string> names;
    while (dirent* item = readdir(folder)) {
        // A yfs volume's attribute store and its values folder are the
        // volume's own: the destination keeps its own ones.
        if (strcmp(item->d_name, ".") != 0 && strcmp(item->d_name, "..") != 0
            && strcmp(item->d_name, kYfsStoreName) != 0 && strcmp(item->d_name, kYfsValuesName) != 0)
            names.push_back(item->d_name);
    }
    closedir(folder);
    for (const std::string& name : names) {
        // Asked between the top entries; a stop inside a folder comes back as Y_CANCELED. Both
        // become kInstallStopped.
        if (loop.StopRequested())
            return kInstallStopped;
        const std::string path = root + "/" + name;
        struct stat st;
        // An entry that has vanished since the folder was read is skipped. lstat() doesn't follow
        // links, so a link to a folder goes to FSCopyFile() instead of having the folder's
        // contents copied.
        if (lstat(path.c_str(), &st) != 0)
            continue;
        YEntry entry(path.c_str());
        status_t result;
        // Both the host's device number and the system's volume id must match the root's; a
        // difference in either one marks a mounted volume.
        if (S_ISDIR(st.st_mode)) {
            // A volume mounted on a folder of the source is not part of it.
            if (st.st_dev != rootStat.st_dev || dev_for_path(path.c_str()) != rootVolume)
                continue;
            result = FSCopyFolder(&entry, destination, &loop, nullptr, false);
        } else {
            result = FSCopyFile(&entry, &st, destination, &loop, nullptr, false);
        }
        if (result == Y_CANCELED)
            return kInstallStopped;
        if (result != Y_OK)
            return result;
    }
    return Y_OK;
}

status_t TEngine::SetStartupDisk(dev_t destination)
{
    // If exactly one visible, writable system volume exists, it becomes the startup disk without a
    // question; with two or more the user is asked.
    int count = 0;
    for (const Target& t : fDisks.Targets())
        if (!t.hidden && !t.deviceReadOnly && !(t.virtualOnly && t.partition != nullptr) && t.IsSystemFS())
            count++;
    char name[Y_FILE_NAME_LENGTH] = "";
    YVolume volume(destination);
    volume.GetName(name);
    if (count != 1) {
        char question[300];
        snprintf(question, sizeof(question), "Do you want to make \"%s\" the startup disk?", name);
        // Button 1 is "OK". "No" still returns Y_OK, since the installation itself is complete.
        if (Go(this, new YAlert("", question, "No", "OK")) != 1)
            return Y_OK;
    }
    // Under the destination's own root, whatever its name.
    YDirectory root;
    YEntry rootEntry;
    if (volume.GetRootDirectory(&root) != Y_OK || root.GetEntry(&rootEntry) != Y_OK)
        return Y_OK;
    std::string folder = rootEntry.HostPath();
    // Creates "/home", "/home/config" and "/home/config/settings" in turn, parents first. Folders
    // that exist already make mkdir() fail, which does no harm.
    for (const char* part : {"/home", "/config", "/settings"}) {
        folder += part;
        mkdir(folder.c_str(), 0755);
    }
    // The file is only a marker: it is created empty, and one already there keeps its contents. A
    // failure doesn't turn the installation into an error.
    int fd = open((folder + "/Is_Default_Volume").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd >= 0)
        close(fd);
    return Y_OK;
}

void TEngine::LaunchPartwright()
{
    std::string folder;
    if (find_directory(Y_SYSTEM_PREFERENCES_DIRECTORY, &folder) != Y_OK) {
        Go(this, new YAlert("", "There was a problem launching Partwright", "OK"));
        return;
    }
    // Returns when Partwright is closed; its exit value doesn't matter. The partitions may have
    // changed by then, so the disks are scanned again, which makes earlier target pointers stale
    // and sets the state to kReady.
    RunProgram({folder + "/Partwright"});
    ScanDisks();
}

void TEngine::ShowOptions()
{
    if (fWindow == nullptr || !fWindow->Lock())
        return;
    TIView* view = MainView(fWindow);
    YRect frame = fWindow->Frame();
    YRect box(0, 0, 200, 160);
    // Half the size, rounded to a whole pixel. For a window from 100 to 433 the middle is 100 +
    // 167 = 267 and the box's own is 100, so the box moves by 167 and spans 167 to 367.
    auto centre = [](float low, float size) { return low + float(int((size + 1) / 2)); };
    float dx = centre(frame.left, frame.Width()) - centre(box.left, box.Width());
    float dy = centre(frame.top, frame.Height()) - centre(box.top, box.Height());
    box.OffsetBy(dx, dy);
    YWindow* options = new YWindow(box, "", Y_MODAL_WINDOW, Y_NOT_RESIZABLE);
    // Moves the source field from the main view into the box, under the installer window's lock.
    options->AddChild(new OptionView(options->Bounds(), this, view->SourceField()));
    fWindow->Unlock();
    // Doesn't wait for the box to close; the box later stores its settings in the engine from its
    // own thread.
    options->Show();
}
