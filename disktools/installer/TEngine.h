#pragma once
// The install engine: a looper of its own that owns the disks, the two
// install options and the installer's state. It fills the installer
// window's volume lists and carries out an installation on its thread: the
// checks on the destination, the install medium's two scripts around the
// copy of the source volume, the startup-disk marker and, after installing
// onto the running system's volume, the restart request.

#include "InstallerDisks.h"

#include <YLocker.h>
#include <YLooper.h>

#include <string>
#include <vector>

class YAlert;
class YDirectory;
class YMenu;
class YMessage;
class TIWindow;

enum engine_state : int32 {
    kReady = 2,
    kStarting = 4,
    kStopRequested = 5,
    kQuitting = 8,
    kInstalling = 9,
    kFormatting = 10,
    kPartitioning = 22,
};

enum : uint32 {
    kStartEngine = 1,
    kRescan = 12,
    kSourceChosen = 13,
    kDestinationChosen = 14,
    kInitializeAnswer = 20,
    kRunPartwright = 22,
    kMainButton = 'BUTN',
    kOptionsButton = 'OPTI',
    kOpenTerminal = 'trmn',
};

// The result of a copy that the user stopped.
constexpr status_t kInstallStopped = status_t(0x80010000);

class TEngine : public YLooper {
public:
    TEngine();
    ~TEngine() override;

    void MessageReceived(YMessage* message) override;
    bool QuitRequested() override;

    int32 State();
    void SetState(int32 state);
    bool CleanInstall() const { return fCleanInstall; }
    void SetCleanInstall(bool on) { fCleanInstall = on; }
    bool OptionalItems() const { return fOptionalItems; }
    void SetOptionalItems(bool on) { fOptionalItems = on; }
    bool ConflictSeen() const { return fConflictSeen; }
    void SetConflictSeen() { fConflictSeen = true; }
    TIWindow* Window() const { return fWindow; }

    void SetControls(bool beginEnabled, bool othersEnabled);
    void ResetControls(bool quitMode);
    YAlert* PlaceAlert(YAlert* alert);
    void SetStatus(const char* text);

    // The argument list a script gets: its path, the destination's name as
    // it stands, the extra argument when there is one, then "-clean",
    // "-merge" and "-nobootmenu" as they apply.
    static std::vector<std::string> ScriptArguments(const std::string& script, const std::string& name,
        const std::string& extra, bool clean, bool conflictSeen, bool noBootMenu);
    // Runs a program with those arguments, no shell between, and waits:
    // its exit status, or a negative status when it could not start.
    static status_t RunProgram(const std::vector<std::string>& arguments);
    // Whether `free` bytes pass the free-space check.
    static bool EnoughSpace(off_t free, bool optionalItems);
    // Copies what the source root holds into the destination folder, with
    // the install rules and questions; kInstallStopped when stopped.
    status_t CopyVolume(YDirectory* source, YDirectory* destination);

private:
    void Start();
    void ScanDisks();
    void BuildVolumeLists();
    void SelectDefaults();
    void Install();
    bool PrepareDestination(const installer::Target& target);
    bool CheckSpace(dev_t destination);
    status_t RunScript(dev_t destination, const char* script, const std::string& extra, bool noBootMenu);
    status_t RunInitScript(dev_t destination);
    status_t RunFinishScript(dev_t destination);
    status_t SetStartupDisk(dev_t destination);
    void LaunchPartwright();
    void ShowOptions();
    void ShowSourceLine();

    bool IsProtected(const installer::Target& target) const;
    bool IsOstrel() const;
    int32 OwnVolume() const;
    // The menu item's target, when it names one.
    const installer::Target* TargetOf(const YMessage* message) const;

    YLocker fStateLock;
    TIWindow* fWindow = nullptr;
    int32 fState = kReady;
    installer::Disks fDisks;
    bool fCleanInstall = false;
    bool fOptionalItems = false;
    bool fQuitMode = false;
    bool fConflictSeen = false;
    int32 fLastDestination = -1;
};
