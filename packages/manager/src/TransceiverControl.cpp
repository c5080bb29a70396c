/*
 * Starts, stops and looks for the transceiver, found by its application signature through
 * yeb_roster, and switches its launch at boot on or off. The boot part uses shell scripts kept as
 * resources in this program's image: RunSetupScript copies one to a temporary file, runs it with
 * two arguments, waits for it and removes the file. Without a roster, launching, stopping and the
 * boot switch give Y_ERROR.
 */
#include "manager/TransceiverControl.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "AppFileInfo.h"
#include "Entry.h"
#include "File.h"
#include "Path.h"
#include "Resources.h"
#include "YMessenger.h"
#include "YRoster.h"
#include "ground/FindDirectory.h"
#include "ground/Kernel.h"
#include "ground/Status.h"
#include "installer/Alerts.h"

const char* const kTransceiverSignature = "application/x-gvar-PwList";
const char* const kPellamSignature = "application/x-gvar-Pellam";

// The first part that differs decides: 1.1.9 against 1.2.0 gives -1 at the middle part, though 9
// is above 0.
int32 CompareVersions(uint32 major, uint32 middle, uint32 minor, uint32 major2, uint32 middle2, uint32 minor2)
{
    if (major != major2)
        return major < major2 ? -1 : 1;
    if (middle != middle2)
        return middle < middle2 ? -1 : 1;
    if (minor != minor2)
        return minor < minor2 ? -1 : 1;
    return 0;
}

bool IsTransceiverRunning()
{
    return yeb_roster && yeb_roster->IsRunning(kTransceiverSignature);
}

// Without force, a running transceiver is enough. Y_ALREADY_RUNNING from Launch is passed back as
// it is, so callers must be ready for it as well as Y_OK. The version check afterwards may show an
// alert but does not change the result.
status_t LaunchTransceiver(bool force)
{
    if (!yeb_roster)
        return Y_ERROR;
    if (!force && IsTransceiverRunning())
        return Y_OK;
    team_id team = -1;
    status_t launched = yeb_roster->Launch(kTransceiverSignature, (YMessage*)nullptr, &team);
    if (launched != Y_OK && launched != Y_ALREADY_RUNNING) {
        installer::ShowAlert("Could not launch the Pellam Transceiver. Make sure the Transceiver is installed.");
        return launched;
    }
    app_info info;
    if (team < 0)
        team = yeb_roster->TeamFor(kTransceiverSignature);
    if (yeb_roster->GetRunningAppInfo(team, &info) != Y_OK)
        return launched;
    YFile file(&info.ref, Y_READ_ONLY);
    if (file.InitCheck() != Y_OK)
        return launched;
    YAppFileInfo appInfo(&file);
    version_info version {};
    // With no version info the version counts as 0.0.0, so the alert below appears.
    if (appInfo.GetVersionInfo(&version, Y_APP_VERSION_KIND) != Y_OK)
        version = version_info {};
    if (CompareVersions(version.major, version.middle, version.minor, 1, 2, 0) < 0) {
        installer::ShowFormattedAlert("The version of Pellam Transceiver found is too old. Please be sure you have "
                                      "installed at least version %s.", "1.2");
    }
    return launched;
}

// With force the team is killed; otherwise the program is asked to quit, and success then means
// the request was sent, not that the program has ended.
status_t StopTransceiver(bool force)
{
    if (!yeb_roster)
        return Y_ERROR;
    if (force) {
        team_id team = yeb_roster->TeamFor(kTransceiverSignature);
        return team < 0 ? team : kill_team(team);
    }
    YMessenger transceiver(kTransceiverSignature);
    if (!transceiver.IsValid())
        return Y_BAD_VALUE;
    return transceiver.SendMessage(Y_QUIT_REQUESTED);
}

status_t SetBootLaunch(bool on)
{
    if (!yeb_roster)
        return Y_ERROR;
    entry_ref app;
    status_t r = yeb_roster->FindApp(kTransceiverSignature, &app);
    if (r != Y_OK)
        return r;   // the scripts need the transceiver's file
    YPath appPath(&app);
    std::string boot;
    if (appPath.InitCheck() != Y_OK || find_directory(Y_USER_BOOT_DIRECTORY, &boot, true) != Y_OK)
        return Y_ERROR;
    // clean.sh runs whether launch is being turned on or off, and ahead of setup.sh.
    RunSetupScript("clean.sh", appPath.Path(), boot.c_str());
    if (on)
        return RunSetupScript("setup.sh", appPath.Path(), boot.c_str());
    return Y_OK;
}

status_t RunSetupScript(const char* name, const char* first, const char* second)
{
    std::string temp;
    status_t r = find_directory(Y_COMMON_TEMP_DIRECTORY, &temp, true);
    if (r != Y_OK)
        return r;
    // A new file of our own: never one that someone placed at a name we
    // would have predicted.
    std::string path = temp + "/setupscript" + std::to_string(find_thread(nullptr)) + "-XXXXXX";
    int fd = mkstemp(path.data());
    if (fd < 0)
        return status_from_errno(errno);
    fchmod(fd, 0700);
    YResources resources;
    size_t size = 0;
    const void* data = nullptr;
    if (resources.SetToImage() == Y_OK)
        data = resources.LoadResource('Scpt', name, &size);
    if (!data) {
        close(fd);
        unlink(path.c_str());
        return -1;
    }
    // A short write counts as a failure, so a script that was cut off is not run.
    bool written = write(fd, data, size) == (ssize_t)size;
    close(fd);
    if (!written) {
        unlink(path.c_str());
        return Y_ERROR;
    }
    pid_t child = fork();
    if (child < 0) {
        r = status_from_errno(errno);
        unlink(path.c_str());
        return r;
    }
    if (child == 0) {
        const char* shell = "/bin/sh";
        // A null ends the argument list of execl, so a null first would hide second; empty strings
        // keep both in place as $1 and $2. execl returns only on failure, and _exit then leaves
        // without running the exit handlers copied from the parent.
        execl(shell, shell, path.c_str(), first ? first : "", second ? second : "", (char*)nullptr);
        _exit(127);
    }
    int status = 0;
    // A signal can interrupt the wait, so it is repeated. The file has to stay until the child has
    // ended, because the shell reads the script from it.
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    unlink(path.c_str());
    return Y_OK;
}
