// mount and unmount: partitions of the simulated disks become volumes
// served by a mount server team (verdan_mount_server) in the machine's
// own mount namespace.

#include "FsInfo.h"
#include "RootMapping.h"
#include "StoragePrivate.h"

#include <ground/FindDirectory.h>
#include <ground/Kernel.h>
#include <ground/SystemTeams.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <dlfcn.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using namespace storage;

namespace {

// Message code that asks a mount server to unmount. The message body is one int32, the id of the
// port the server answers on.
constexpr int32 kUnmountRequest = 'UMNT';
// Mounting reads the file system's first blocks and starts two FUSE
// servers; a loaded machine may take a while.
constexpr bigtime_t kMountTimeout = 60000000;
// In microseconds, so 90 seconds, half as long again as a mount may take.
constexpr bigtime_t kUnmountTimeout = 90000000;

// Leaves the kit's own status code in errno, not a host errno value, and returns the same code, so
// a caller may look at either.
status_t fail(status_t status)
{
    errno = status;
    return status;
}

// An environment setting wins and is returned as given, without a test here. Otherwise the server
// is looked for relative to the file this code was loaded from: a library at /a/lib/x.so gives
// /a/lib/../bin/verdan_mount_server. An empty string means none was found, which mount() reports
// as Y_NAME_NOT_FOUND.
std::string server_binary()
{
    if (const char* e = getenv("VERDAN_MOUNT_SERVER"); e != nullptr && *e != '\0')
        return e;
    Dl_info info;
    // dladdr needs an address inside this very library, and the function's own address is one.
    if (dladdr((void*)&server_binary, &info) != 0 && info.dli_fname != nullptr) {
        std::string lib = info.dli_fname;
        size_t slash = lib.rfind('/');
        if (slash != std::string::npos) {
            std::string candidate = lib.substr(0, slash) + "/../bin/verdan_mount_server";
            if (access(candidate.c_str(), X_OK) == 0)
                return candidate;
        }
    }
    return {};
}

// The machine's own folders at its top, which never hold a volume.
bool is_machine_folder(const std::string& name)
{
    return name == "boot" || name == "dev" || name == "pnp" || name.empty() || name[0] == '.';
}

// A folder that can't be opened counts as not empty, so mount() refuses it with
// Y_DIRECTORY_NOT_EMPTY.
bool is_empty_folder(const std::string& hostPath)
{
    DIR* folder = opendir(hostPath.c_str());
    if (folder == nullptr)
        return false;
    bool empty = true;
    while (dirent* entry = readdir(folder)) {
        if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0) {
            empty = false;
            break;
        }
    }
    closedir(folder);
    return empty;
}

// Waits for the one-code answer on `port` while `team` lives.
status_t wait_answer(port_id port, team_id team, bigtime_t timeout)
{
    bigtime_t until = system_time() + timeout;
    for (;;) {
        int32 code = 0;
        // Waiting in slices of 200 ms lets the loop notice a dead team soon instead of sitting out
        // the whole timeout. The deadline is tested after a slice, so the wait can run over by
        // about one slice.
        ssize_t got = read_port_etc(port, &code, nullptr, 0, Y_RELATIVE_TIMEOUT, 200000);
        if (got >= 0)
            return code;
        if (got != Y_TIMED_OUT && got != Y_WOULD_BLOCK)
            return status_t(got);
        team_info info;
        if (team >= 0 && get_team_info(team, &info) != Y_OK) {
            // It may have answered just before it ended.
            got = read_port_etc(port, &code, nullptr, 0, Y_RELATIVE_TIMEOUT, 0);
            return got >= 0 ? code : Y_IO_ERROR;
        }
        if (system_time() >= until)
            return Y_TIMED_OUT;
    }
}

}   // namespace

status_t mount(const char* fileSystem, const char* where, const char* device, uint32 flags,
    void* /*parameters*/, int32 /*length*/)
{
    // The name becomes the last part of the add-on's path below, so it must be a single plain file
    // name that cannot lead to another folder.
    if (fileSystem == nullptr || where == nullptr || device == nullptr || fileSystem[0] == '\0'
        || strchr(fileSystem, '/') != nullptr || strcmp(fileSystem, ".") == 0 || strcmp(fileSystem, "..") == 0)
        return fail(Y_BAD_VALUE);
    // The mount point: an empty folder at the top of the machine.
    std::string point = normalize_path(where);
    // Only "/name" passes: "/" is too short, "/a/b" has a second slash, and a relative path fails
    // on its first character.
    if (where[0] != '/' || point.size() < 2 || point.find('/', 1) != std::string::npos
        || is_machine_folder(point.substr(1)))
        return fail(Y_BAD_VALUE);
    std::string folder = root_mapping::root() + point;
    VolumeInfo mounted;
    // Asked before the folder's contents are looked at, so a place already in use answers Y_BUSY
    // and not Y_DIRECTORY_NOT_EMPTY.
    if (volume_at_folder(folder, &mounted) == Y_OK)
        return fail(Y_BUSY);
    struct stat st;
    // lstat does not follow a link, so a link to a folder is refused as Y_NOT_A_DIRECTORY.
    if (lstat(folder.c_str(), &st) != 0)
        return fail(status_from_errno(errno));
    if (!S_ISDIR(st.st_mode))
        return fail(Y_NOT_A_DIRECTORY);
    if (!is_empty_folder(folder))
        return fail(Y_DIRECTORY_NOT_EMPTY);
    // The device: a disk node.
    std::string node = normalize_path(device);
    if (device[0] != '/' || node.compare(0, 10, "/dev/disk/") != 0)
        return fail(Y_BAD_VALUE);
    // The file system's add-on.
    std::string addOns;
    if (find_directory(Y_SYSTEM_ADDONS_DIRECTORY, &addOns, false) != Y_OK)
        return fail(Y_NAME_NOT_FOUND);
    std::string addOn = addOns + "/kernel/file_systems/" + fileSystem;
    if (stat(addOn.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return fail(Y_NAME_NOT_FOUND);
    std::string binary = server_binary();
    if (binary.empty())
        return fail(Y_NAME_NOT_FOUND);

    // The port must exist before the server starts, because its id is handed over as an argument.
    // One slot is enough for the single answer.
    port_id reply = create_port(1, "mount reply");
    if (reply < 0)
        return fail(reply);
    std::string flagText = std::to_string(flags);
    std::string replyText = std::to_string(reply);
    // The array only borrows the strings' memory, so they must stay alive and unchanged until the
    // server image is loaded. The count passed below is 6 and leaves out the closing null.
    const char* argv[] = {binary.c_str(), addOn.c_str(), node.c_str(), folder.c_str(), flagText.c_str(),
        replyText.c_str(), nullptr};
    thread_id team = load_server_image(6, argv, "mount_server");
    if (team < 0) {
        delete_port(reply);
        return fail(team);
    }
    // The loaded team does not run until its thread is resumed; without this the wait below could
    // get no answer.
    resume_thread(team);
    status_t status = wait_answer(reply, team, kMountTimeout);
    delete_port(reply);
    if (status != Y_OK)
        return fail(status);
    return Y_OK;
}

status_t unmount(const char* where)
{
    if (where == nullptr || where[0] == '\0')
        return fail(Y_BAD_VALUE);
    VolumeInfo volume;
    if (volume_at_folder(host_path(where), &volume) != Y_OK)
        return fail(Y_BAD_VALUE);
    // No server port means no team to ask, so the volume is unmounted by a direct call.
    if (volume.serverPort < 0) {
        status_t status = fs_unmount_volume(volume.device);
        return status == Y_OK ? Y_OK : fail(status);
    }
    port_id reply = create_port(1, "unmount reply");
    if (reply < 0)
        return fail(reply);
    int32 body = reply;
    // Waits at most 5 seconds for room in the server's queue. If the request can't be delivered,
    // the answer is not waited for and the write's error is returned.
    status_t status = write_port_etc(volume.serverPort, kUnmountRequest, &body, sizeof body,
        Y_RELATIVE_TIMEOUT, 5000000);
    if (status == Y_OK) {
        port_info info;
        // The port's owner is the team to watch. If the port has already gone, -1 turns that watch
        // off in wait_answer.
        team_id server = get_port_info(volume.serverPort, &info) == Y_OK ? info.team : -1;
        status = wait_answer(reply, server, kUnmountTimeout);
    }
    delete_port(reply);
    return status == Y_OK ? Y_OK : fail(status);
}
