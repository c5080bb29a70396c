// pkginstall: installs a package file from the command line, the way the
// install window does, with every question answered from the options.
//
//   pkginstall [--folder PATH] [--groups MASK] [--answer keep|rename|replace]
//              [--preview] [--no-log] PACKAGE
//
//   --folder   the install folder (default: the setting "install/path"); the
//              install goes to that folder's volume
//   --groups   the groups to install as a bit mask (default: every group)
//   --answer   what to do with existing entries the package asks about
//              (default: replace them)
//   --preview  print what will be installed before installing
//   --no-log   write no install log
//
// Progress goes to a recording looper in the status window's place; alerts
// are printed to standard error and answered with their first button.
// Exit status: 0 installed, 1 failed (or any item refused or not installed),
// 2 cancelled.

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "FsInfo.h"
#include "Volume.h"
#include "VolumeRoster.h"
#include "YLooper.h"
#include "YMessenger.h"
#include "installer/Catalog.h"
#include "installer/InstallContext.h"
#include "installer/InstallLooper.h"
#include "installer/Settings.h"
#include "ground/SystemRoot.h"

using namespace installer;

namespace {

// The usage text: on standard output when asked for (--help), else on
// standard error for a command line that is wrong.
int Usage(FILE* out = stderr)
{
    fprintf(out, "usage: pkginstall [--folder PATH] [--groups MASK] "
        "[--answer keep|rename|replace] [--preview] [--no-log] PACKAGE\n");
    return out == stdout ? 0 : 1;
}

// Keeps what the install sends and wakes the waiter at 'Done'.
class Recorder : public YLooper {
public:
    Recorder() : YLooper("pkginstall recorder") {}

    void MessageReceived(YMessage* message) override
    {
        std::lock_guard<std::mutex> lock(fLock);
        switch (message->what) {
            case 'Extr':
                message->FindInt32("item count", &items);
                break;
            case 'CFln':
                files++;
                break;
            case 'Uprg': {
                int64 bytes = 0;
                message->FindInt64("bytes", &bytes);
                progress += bytes;
                break;
            }
            case 'Done':
                fDone = true;
                fChanged.notify_all();
                break;
            default:
                YLooper::MessageReceived(message);
                return;
        }
    }

    void WaitForDone()
    {
        std::unique_lock<std::mutex> lock(fLock);
        fChanged.wait(lock, [this] { return fDone; });
    }

    int32 items = 0;
    int32 files = 0;
    int64 progress = 0;

private:
    std::mutex fLock;
    std::condition_variable fChanged;
    bool fDone = false;
};

bool OnSystemVolume(int32 device)
{
    YVolumeRoster roster;
    YVolume volume;
    while (roster.GetNextVolume(&volume) == Y_OK) {
        if ((int32)volume.Device() == device)
            return !volume.IsReadOnly();
    }
    return false;
}

}   // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && strcmp(argv[1], "--help") == 0)
        return Usage(stdout);
    std::string folder;
    std::string packagePath;
    bool haveGroups = false;
    std::string groupsText;
    uint32 groups = 0;
    int32 answer = -1;
    bool preview = false;
    bool noLog = false;
    for (int i = 1; i < argc; i++) {
        std::string option = argv[i];
        if (option == "--folder" && i + 1 < argc) {
            folder = argv[++i];
        } else if (option == "--groups" && i + 1 < argc) {
            char* end;
            unsigned long value = strtoul(argv[++i], &end, 0);
            if (*end != '\0' || argv[i][0] == '\0' || value > 0xFFFFFFFFul) {
                fprintf(stderr, "pkginstall: --groups takes a number\n");
                return 1;
            }
            groups = (uint32)value;
            groupsText = argv[i];
            haveGroups = true;
        } else if (option == "--answer" && i + 1 < argc) {
            std::string value = argv[++i];
            answer = value == "keep" ? kReplaceKeep : value == "rename" ? kReplaceRename
                : value == "replace" ? kReplaceReplace : -2;
            if (answer == -2) {
                fprintf(stderr, "pkginstall: --answer takes keep, rename or replace\n");
                return 1;
            }
        } else if (option == "--preview") {
            preview = true;
        } else if (option == "--no-log") {
            noLog = true;
        } else if (option.size() > 1 && option[0] == '-') {
            return Usage();
        } else if (packagePath.empty()) {
            packagePath = option;
        } else {
            return Usage();
        }
    }
    if (packagePath.empty())
        return Usage();

    // The shared settings, read only: the options change them in memory.
    gSettings = new SettingsFile(true);
    gSettings->settings.RemoveName("install/preview");
    gSettings->settings.AddBool("install/preview", preview);
    if (noLog) {
        gSettings->settings.RemoveName("install/log");
        gSettings->settings.AddBool("install/log", false);
    }
    if (folder.empty())
        gSettings->settings.FindString("install/path", &folder);
    // The folder may be one of the system's own ("/boot/apps"), or relative
    // to the current one; its links lead where the system means them, never
    // out of the root from a volume. The path stays in the view through
    // which a program outside the machine reaches a mounted volume
    // ("/proc/<pid>/root/..."), which the host's realpath would leave for
    // the bare mount point.
    std::string mapped = map_system_path(folder);
    char here[PATH_MAX];
    if (!mapped.empty() && mapped[0] != '/' && getcwd(here, sizeof here) != nullptr)
        mapped = std::string(here) + "/" + mapped;
    std::string hostFolder;
    struct stat st;
    if (resolve_in_root(mapped, LeafLink::Followed, &hostFolder) != Y_OK
        || stat(hostFolder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        fprintf(stderr, "pkginstall: %s: not a folder\n", folder.c_str());
        return 1;
    }
    folder = hostFolder;
    int32 device = (int32)dev_for_path(folder.c_str());
    if (!OnSystemVolume(device)) {
        fprintf(stderr, "pkginstall: %s: not on a writable volume of the system\n",
            folder.c_str());
        return 1;
    }

    PackageFile package(packagePath.c_str());
    if (!package.IsValid()) {
        fprintf(stderr, "pkginstall: %s: not a valid package\n", packagePath.c_str());
        return 1;
    }
    PackageCatalog catalog;
    if (package.ReadCatalog(&catalog) != Y_OK) {
        package.Close();
        fprintf(stderr, "pkginstall: %s: the catalog cannot be read\n", packagePath.c_str());
        return 1;
    }
    package.Close();
    uint32 known = 0;
    for (size_t i = 0; i < catalog.groups.groups.size() && i < 32; i++)
        known |= 1u << i;
    if (!haveGroups) {
        groups = known;
    } else if ((groups & known) == 0) {
        // As the install window's "Begin" with no group chosen: nothing to
        // install is no install.
        fprintf(stderr, "pkginstall: --groups %s selects none of the package's %d groups\n",
            groupsText.c_str(), (int)catalog.groups.groups.size());
        return 1;
    }

    int32 items = 0;
    int64 bytes = 0;
    uint32 installFolderGroups = 0;
    if (InstallLooper::CountSelection(&package, groups, &items, &bytes, &installFolderGroups)
        != Y_OK) {
        fprintf(stderr, "pkginstall: %s: the archive is damaged or cannot be read\n",
            packagePath.c_str());
        return 1;
    }

    InstallContext context(&catalog);
    context.replaceHandler = [answer](const std::string& message, int16 initial, bool*) {
        int32 chosen = answer >= 0 ? answer : initial;
        static const char* const kNames[] = {"keep", "rename", "replace"};
        fprintf(stderr, "%s [%s]\n", message.c_str(), kNames[chosen]);
        return chosen;
    };
    context.choiceHandler = [](REntryList& found, const FindItem& item, entry_ref* choice) {
        fprintf(stderr, "%s returned multiple search results.\n", item.path.c_str());
        *choice = found.RefAt(0);
        return true;
    };
    if (!context.Prepare(folder.c_str(), nullptr, device, true)) {
        fprintf(stderr, "pkginstall: %s: cannot prepare the install\n", folder.c_str());
        return 1;
    }

    Recorder* status = new Recorder();
    Recorder* window = new Recorder();
    status->Run();
    window->Run();
    InstallLooper* looper = new InstallLooper(&package);
    looper->statusMessenger = YMessenger(status);
    looper->windowMessenger = YMessenger(window);
    looper->previewHandler = [](PTreeItem* tree) {
        printf("%s", tree->Text().c_str());
        fflush(stdout);
        return true;
    };
    looper->Run();

    YMessage extract('Extr');
    extract.AddPointer("archive item", nullptr);
    extract.AddInt32("groups", (int32)groups);
    extract.AddInt64("bytes", bytes);
    extract.AddInt32("item count", items);
    extract.AddPointer("destinations", &context);
    looper->PostMessage(&extract);
    window->WaitForDone();
    status_t result = looper->lastStatus;

    for (YLooper* l : {(YLooper*)looper, (YLooper*)status, (YLooper*)window}) {
        if (l->Lock())
            l->Quit();
    }
    if (result == Y_CANCELED) {
        fprintf(stderr, "pkginstall: the installation was cancelled\n");
        return 2;
    }
    if (result < 0) {
        fprintf(stderr, "pkginstall: %s: the installation failed (%s); nothing was installed\n",
            packagePath.c_str(), status_string(result));
        return 1;
    }
    if (context.failedItems > 0) {
        if (context.failedItems == 1)
            fprintf(stderr, "pkginstall: 1 item was not installed\n");
        else
            fprintf(stderr, "pkginstall: %d items were not installed\n", (int)context.failedItems);
        return 1;
    }
    return 0;
}
