// verdan_mount_server: serves one mounted volume of the machine.
//
//   verdan_mount_server ADD-ON DEVICE FOLDER FLAGS REPLY-PORT
//
// Started as a team by mount (so it runs in the machine's own mount
// namespace, which the kernel service made): ADD-ON is the host path of a
// "kernel/file_systems" add-on, DEVICE the disk node (a system path), FOLDER
// the mount point's host path in the root, FLAGS mount's flags. It serves a
// byte-range view of the partition, read and written through the disk
// driver, as the one file of a small FUSE file system of its own, runs the
// file system's FUSE server on that file with the mount point as its folder
// (a Debian one, or its own for FAT: this program run as
// "verdan_mount_server --serve-fat IMAGE FOLDER"), and enters the volume in
// the volume table. The answer to mount (a status as the message code) goes
// to REPLY-PORT.
//
// Then it waits on its own port for 'UMNT' (the body: the reply port), and
// for the machine's stop (SIGTERM): either way the attribute store goes
// back into a yfs volume, the FUSE server is unmounted and ends (writing
// what it holds through the view), and the volume leaves the table. A FUSE
// server that ends by itself takes the volume with it, and so does a medium
// that goes or is replaced by another: the volume is detached whatever is
// open on it.

#define FUSE_USE_VERSION 31

#include "FatServer.h"
#include "file_systems/FileSystemAddOn.h"

#include "DriveSetup.h"
#include "FsInfo.h"
#include "StoragePrivate.h"

#include <ground/FileCalls.h>
#include <ground/Kernel.h>
#include <ground/SystemRoot.h>

#include <fuse.h>
#include <sqlite3.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <filesystem>
#include <pthread.h>
#include <string>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int32 kUnmountRequest = 'UMNT';
constexpr const char* kViewFile = "partition";

std::atomic<bool> gStop {false};

// ---- the partition's byte-range view

struct View {
    int device = -1;     // the disk node, through the driver
    off_t size = 0;
    bool readOnly = false;
    bool geometry = false;   // the node answered the geometry control
    bool identified = false; // the node answered the medium identity control:
    uint64 medium = 0;       // with this
    // The medium is gone or another is in: nothing more reaches the drive.
    std::atomic<bool> gone {false};
};
View gView;

// Whether the medium in the drive is the one mounted, as far as the node
// tells (one without the identity control is judged by its size alone).
bool same_medium()
{
    if (!gView.identified)
        return true;
    uint64 medium = 0;
    return sys_ioctl(gView.device, DISK_GET_MEDIUM_ID, &medium, sizeof medium) == Y_OK
        && medium == gView.medium;
}

int view_getattr(const char* path, struct stat* st, fuse_file_info*)
{
    memset(st, 0, sizeof *st);
    st->st_uid = getuid();
    st->st_gid = getgid();
    if (strcmp(path, "/") == 0) {
        st->st_mode = S_IFDIR | 0700;
        st->st_nlink = 2;
        return 0;
    }
    if (strcmp(path + 1, kViewFile) != 0)
        return -ENOENT;
    st->st_mode = S_IFREG | (gView.readOnly ? 0400 : 0600);
    st->st_nlink = 1;
    st->st_size = gView.size;
    st->st_blksize = 4096;
    st->st_blocks = (gView.size + 511) / 512;
    return 0;
}

int view_readdir(const char* path, void* buffer, fuse_fill_dir_t fill, off_t, fuse_file_info*,
    fuse_readdir_flags)
{
    if (strcmp(path, "/") != 0)
        return -ENOENT;
    fill(buffer, ".", nullptr, 0, fuse_fill_dir_flags(0));
    fill(buffer, "..", nullptr, 0, fuse_fill_dir_flags(0));
    fill(buffer, kViewFile, nullptr, 0, fuse_fill_dir_flags(0));
    return 0;
}

int view_open(const char* path, fuse_file_info* info)
{
    if (strcmp(path + 1, kViewFile) != 0)
        return -ENOENT;
    if (gView.readOnly && (info->flags & O_ACCMODE) != O_RDONLY)
        return -EROFS;
    return 0;
}

// A platform status as the negative errno FUSE wants.
int fuse_error(ssize_t status)
{
    if (status == Y_READ_ONLY_DEVICE)
        return -EROFS;
    if (status == Y_DEVICE_FULL)
        return -ENOSPC;
    return -EIO;
}

int view_read(const char*, char* buffer, size_t size, off_t offset, fuse_file_info*)
{
    if (gView.gone)
        return -EIO;
    size_t done = 0;
    while (done < size && offset + off_t(done) < gView.size) {
        ssize_t n = sys_read_at(gView.device, offset + off_t(done), buffer + done, size - done);
        if (n < 0)
            return done > 0 ? int(done) : fuse_error(errno);
        if (n == 0)
            break;
        done += size_t(n);
    }
    return int(done);
}

int view_write(const char*, const char* buffer, size_t size, off_t offset, fuse_file_info*)
{
    if (gView.readOnly)
        return -EROFS;
    // What the volume holds never goes onto another medium put in since.
    if (gView.gone || !same_medium())
        return -EIO;
    if (offset >= gView.size)
        return -ENOSPC;
    size_t done = 0;
    while (done < size) {
        ssize_t n = sys_write_at(gView.device, offset + off_t(done), buffer + done, size - done);
        if (n < 0)
            return done > 0 ? int(done) : fuse_error(errno);
        if (n == 0)
            return done > 0 ? int(done) : -ENOSPC;
        done += size_t(n);
    }
    return int(done);
}

int view_truncate(const char*, off_t size, fuse_file_info*)
{
    // The partition's size is the partition's; only its own size "fits".
    return size == gView.size ? 0 : -EPERM;
}

int view_fsync(const char*, int, fuse_file_info*)
{
    return 0;
}

struct fuse* gViewFuse = nullptr;
std::string gViewFolder;

void* view_loop(void*)
{
    fuse_loop(gViewFuse);
    return nullptr;
}

bool start_view(pthread_t* thread)
{
    static fuse_operations ops {};
    ops.getattr = view_getattr;
    ops.readdir = view_readdir;
    ops.open = view_open;
    ops.read = view_read;
    ops.write = view_write;
    ops.truncate = view_truncate;
    ops.fsync = view_fsync;
    std::vector<const char*> arguments = {"verdan_mount_server", "-o", "noatime"};
    if (gView.readOnly) {
        arguments.push_back("-o");
        arguments.push_back("ro");
    }
    fuse_args args = FUSE_ARGS_INIT(int(arguments.size()), const_cast<char**>(arguments.data()));
    gViewFuse = fuse_new(&args, &ops, sizeof ops, nullptr);
    if (gViewFuse == nullptr)
        return false;
    if (fuse_mount(gViewFuse, gViewFolder.c_str()) != 0) {
        fuse_destroy(gViewFuse);
        gViewFuse = nullptr;
        return false;
    }
    if (pthread_create(thread, nullptr, view_loop, nullptr) != 0) {
        fuse_unmount(gViewFuse);
        fuse_destroy(gViewFuse);
        gViewFuse = nullptr;
        return false;
    }
    return true;
}

void stop_view(pthread_t thread)
{
    if (gViewFuse == nullptr)
        return;
    fuse_exit(gViewFuse);
    fuse_unmount(gViewFuse);
    pthread_join(thread, nullptr);
    fuse_destroy(gViewFuse);
    gViewFuse = nullptr;
    rmdir(gViewFolder.c_str());
}

// ---- the FUSE server of the file system

// Starts the server in the foreground. It ignores the machine's stop
// (SIGTERM, SIGHUP): this server unmounts it first, so that it writes what
// it holds while the view still serves; it ends (SIGINT) when this server
// does.
pid_t start_file_server(const file_system_add_on& fs, const std::string& image, const std::string& folder,
    bool readOnly)
{
    std::vector<std::string> arguments;
    std::string program;
    std::string server = fs.server;
    if (server == "fuse2fs") {
        // One request at a time: the kernel sends a file's release without
        // waiting, and the threaded library, meeting it beside a removal of
        // the same file (closed and removed at once, or replaced by a
        // rename), takes the file for open and keeps it under a hidden
        // name that nothing removes again. In order, the release comes
        // first. (Removal at once of files still open is no choice: the
        // server would free what they still use.)
        arguments = {"fuse2fs", image, folder, "-f", "-s"};
        if (readOnly)
            arguments.insert(arguments.end(), {"-o", "ro"});
    } else if (server == "fat") {
        // This program's own server, always read-only.
        program = "/proc/self/exe";
        arguments = {"verdan_mount_server", "--serve-fat", image, folder};
    } else if (server == "fuseiso") {
        arguments = {"fuseiso", "-n", image, folder, "-f"};
    } else {
        return -1;
    }
    pid_t parent = getpid();
    pid_t pid = fork();
    if (pid != 0)
        return pid;
    prctl(PR_SET_PDEATHSIG, SIGINT);
    if (getppid() != parent)
        _exit(127);
    signal(SIGTERM, SIG_IGN);
    signal(SIGHUP, SIG_IGN);
    signal(SIGINT, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    std::vector<char*> argv;
    for (std::string& a : arguments)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    if (!program.empty()) {
        execv(program.c_str(), argv.data());
        fprintf(stderr, "verdan_mount_server: cannot run itself: %s\n", strerror(errno));
        _exit(127);
    }
    execvp(argv[0], argv.data());
    fprintf(stderr, "verdan_mount_server: cannot run %s: %s (Debian package %s)\n", argv[0], strerror(errno),
        argv[0]);
    _exit(127);
}

bool is_mounted(const std::string& folder)
{
    struct stat here, above;
    std::string parent = folder.substr(0, folder.rfind('/'));
    if (parent.empty())
        parent = "/";
    return stat(folder.c_str(), &here) == 0 && stat(parent.c_str(), &above) == 0 && here.st_dev != above.st_dev;
}

// ---- the yfs attribute store

// A yfs volume carries its attribute store at its top; while it is mounted
// the machine's store of it is a copy in the storage folder, so that no
// team's open store keeps the volume from being unmounted.
bool copy_file(const std::string& from, const std::string& to)
{
    std::error_code ec;
    std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, ec);
    return !ec;
}

void copy_values(const std::string& from, const std::string& to)
{
    std::error_code ec;
    if (!std::filesystem::is_directory(from, ec))
        return;
    std::filesystem::create_directories(to, ec);
    for (const auto& entry : std::filesystem::directory_iterator(from, ec))
        if (entry.is_regular_file(ec))
            copy_file(entry.path().string(), to + "/" + entry.path().filename().string());
}

void store_in(const std::string& folder, const std::string& database)
{
    std::string inside = folder + "/" + kYfsStoreName;
    struct stat st;
    if (stat(inside.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0)
        copy_file(inside, database);
    copy_values(folder + "/" + kYfsValuesName, database + ".values");
}

// Writes the store's current state (a consistent snapshot, whatever teams
// still hold it open) back into the volume.
bool store_out(const std::string& folder, const std::string& database)
{
    struct stat st;
    if (stat(database.c_str(), &st) != 0)
        return true;   // no attribute was ever written
    std::string inside = folder + "/" + kYfsStoreName;
    std::string tmp = folder + "/" + kYfsStoreTemporaryName;
    unlink(tmp.c_str());
    sqlite3* db = nullptr;
    bool ok = sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK;
    if (ok) {
        sqlite3_busy_timeout(db, 10000);
        char* sql = sqlite3_mprintf("VACUUM INTO %Q", tmp.c_str());
        ok = sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
        if (!ok)
            fprintf(stderr, "verdan_mount_server: cannot write the attribute store: %s\n", sqlite3_errmsg(db));
        sqlite3_free(sql);
    }
    sqlite3_close(db);
    if (ok)
        ok = rename(tmp.c_str(), inside.c_str()) == 0;
    else
        unlink(tmp.c_str());
    std::string values = database + ".values";
    std::error_code ec;
    if (ok && std::filesystem::is_directory(values, ec)) {
        std::string target = folder + "/" + kYfsValuesName;
        std::filesystem::remove_all(target, ec);
        copy_values(values, target);
    }
    return ok;
}

void remove_store(const std::string& database)
{
    std::error_code ec;
    for (const char* suffix : {"", "-wal", "-shm", "-journal"})
        std::filesystem::remove(database + suffix, ec);
    std::filesystem::remove_all(database + ".values", ec);
}

// ---- the medium

// How often the server looks whether its medium is still there.
constexpr bigtime_t kMediumCheckInterval = 500000;

// Whether the partition is still there as it was mounted: its drive in the
// machine, its medium in the drive (the geometry control answers, where it
// did at the mount), the same medium (not another of the same size), the
// same size.
bool medium_in_place()
{
    uint8 geometry[20] = {};
    if (gView.geometry && sys_ioctl(gView.device, 7, geometry, sizeof geometry) != Y_OK)
        return false;
    return same_medium() && sys_lseek(gView.device, 0, SEEK_END) == gView.size;
}

// ---- answering

void answer(port_id port, status_t status)
{
    if (port >= 0)
        write_port_etc(port, status, nullptr, 0, Y_RELATIVE_TIMEOUT, 5000000);
}

void* watch_signals(void* set)
{
    int signal = 0;
    while (sigwait(static_cast<sigset_t*>(set), &signal) == 0)
        gStop = true;
    return nullptr;
}

// Whether this process runs in the machine's own mount namespace: the one
// the kernel service noted. Nothing is ever mounted elsewhere.
bool in_machine_namespace()
{
    std::string note = system_root() + "/.kernel/namespace";
    FILE* f = fopen(note.c_str(), "re");
    if (f == nullptr)
        return false;
    unsigned long long recorded = 0;
    bool read = fscanf(f, "%llu", &recorded) == 1;
    fclose(f);
    struct stat st;
    return read && stat("/proc/self/ns/mnt", &st) == 0 && st.st_ino == recorded;
}

}   // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && strcmp(argv[1], "--serve-fat") == 0)
        return serve_fat(argv[2], argv[3]);
    if (argc != 6) {
        fprintf(stderr, "usage: verdan_mount_server ADD-ON DEVICE FOLDER FLAGS REPLY-PORT\n");
        return 2;
    }
    const std::string addOnPath = argv[1];
    const std::string device = argv[2];
    const std::string folder = argv[3];
    const uint32 flags = uint32(strtoul(argv[4], nullptr, 10));
    port_id reply = port_id(strtol(argv[5], nullptr, 10));

    // Signals are taken by one thread; the FUSE threads never see them.
    static sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGHUP);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    pthread_t signalThread;
    pthread_create(&signalThread, nullptr, watch_signals, &stopSignals);

    if (!in_machine_namespace()) {
        fprintf(stderr, "verdan_mount_server: the machine has no mount namespace of its own "
            "(its kernel service runs without root); not mounting %s\n", device.c_str());
        answer(reply, Y_NOT_ALLOWED);
        return 1;
    }
    void* image = dlopen(addOnPath.c_str(), RTLD_NOW | RTLD_LOCAL);
    auto entry = image != nullptr
        ? reinterpret_cast<file_system_add_on_func>(dlsym(image, FILE_SYSTEM_ADD_ON_ENTRY)) : nullptr;
    const file_system_add_on* fs = entry != nullptr ? entry() : nullptr;
    if (fs == nullptr) {
        fprintf(stderr, "verdan_mount_server: %s is no file-system add-on\n", addOnPath.c_str());
        answer(reply, Y_BAD_VALUE);
        return 1;
    }

    // The partition, through the disk driver.
    bool readOnly = (flags & Y_MOUNT_READ_ONLY) != 0 || fs->readOnly;
    gView.device = sys_open(device.c_str(), readOnly ? O_RDONLY : O_RDWR);
    if (gView.device < 0 && !readOnly && errno == Y_READ_ONLY_DEVICE) {
        readOnly = true;
        gView.device = sys_open(device.c_str(), O_RDONLY);
    }
    if (gView.device < 0 || !sys_is_device(gView.device)) {
        status_t error = gView.device < 0 ? status_t(errno) : Y_BAD_VALUE;
        fprintf(stderr, "verdan_mount_server: cannot open %s: %s\n", device.c_str(), strerror(error));
        answer(reply, error);
        return 1;
    }
    uint8 geometry[20] = {};
    bool removable = false;
    if (sys_ioctl(gView.device, 7, geometry, sizeof geometry) == Y_OK) {
        gView.geometry = true;
        removable = geometry[17] != 0;
        if (geometry[18] != 0)
            readOnly = true;
    }
    gView.readOnly = readOnly;
    gView.identified = sys_ioctl(gView.device, DISK_GET_MEDIUM_ID, &gView.medium, sizeof gView.medium) == Y_OK;
    gView.size = sys_lseek(gView.device, 0, SEEK_END);
    if (gView.size <= 0) {
        answer(reply, Y_DEV_UNREADABLE);
        return 1;
    }
    std::string label;
    VolumeReader read = [](uint64 offset, void* buffer, size_t size) {
        return offset + size <= uint64(gView.size)
            && sys_read_at(gView.device, off_t(offset), buffer, size) == ssize_t(size);
    };
    if (!fs->identify(read, &label)) {
        fprintf(stderr, "verdan_mount_server: %s holds no %s file system\n", device.c_str(), fs->name);
        answer(reply, Y_BAD_DATA);
        return 1;
    }
    if (is_mounted(folder)) {
        answer(reply, Y_BUSY);
        return 1;
    }

    port_id own = create_port(4, "mount server");
    if (own < 0) {
        answer(reply, own);
        return 1;
    }
    std::string views = storage::storage_dir() + "/views";
    storage::ensure_storage_dir();
    mkdir(views.c_str(), 0700);
    gViewFolder = views + "/" + std::to_string(getpid());
    mkdir(gViewFolder.c_str(), 0700);
    pthread_t viewThread;
    if (!start_view(&viewThread)) {
        fprintf(stderr, "verdan_mount_server: cannot serve the view of %s (FUSE: is /dev/fuse there?)\n",
            device.c_str());
        rmdir(gViewFolder.c_str());
        answer(reply, Y_NOT_ALLOWED);
        return 1;
    }

    pid_t server = start_file_server(*fs, gViewFolder + "/" + kViewFile, folder, readOnly);
    bool mounted = false;
    int serverStatus = 0;
    bool serverEnded = server < 0;
    for (bigtime_t until = system_time() + 30000000; !serverEnded && !mounted && system_time() < until;) {
        mounted = is_mounted(folder);
        if (!mounted && waitpid(server, &serverStatus, WNOHANG) == server)
            serverEnded = true;
        else if (!mounted)
            snooze(5000);
    }
    if (!mounted) {
        fprintf(stderr, "verdan_mount_server: %s did not mount %s\n", fs->server, device.c_str());
        if (!serverEnded) {
            kill(server, SIGKILL);
            waitpid(server, nullptr, 0);
        }
        stop_view(viewThread);
        answer(reply, Y_IO_ERROR);
        return 1;
    }

    storage::VolumeInfo info;
    info.root = folder;
    info.name = label.empty() ? folder.substr(folder.rfind('/') + 1) : label;
    info.fsName = fs->name;
    info.devicePath = normalize_path(device);
    info.flags = storage::kVolumePersistent;
    if (readOnly)
        info.flags |= storage::kVolumeReadOnly;
    if (removable)
        info.flags |= storage::kVolumeRemovable;
    if (fs->attributeStore)
        info.flags |= storage::kVolumeAttributes | storage::kVolumeMime | storage::kVolumeQueries;
    info.serverPort = own;
    info.serverPid = getpid();
    info.serverStart = storage::process_start_time(getpid());
    info.database = storage::storage_dir() + "/served-" + std::to_string(getpid()) + "-"
        + std::to_string((unsigned long long)info.serverStart) + ".db";
    remove_store(info.database);
    if (fs->attributeStore)
        store_in(folder, info.database);
    dev_t volume = -1;
    status_t status = storage::register_served_volume(info, &volume);
    if (status != Y_OK) {
        umount2(folder.c_str(), MNT_DETACH);
        waitpid(server, nullptr, 0);
        stop_view(viewThread);
        remove_store(info.database);
        answer(reply, status);
        return 1;
    }
    answer(reply, Y_OK);
    reply = -1;

    // Serving until asked to unmount, stopped, the server ends, or the
    // medium goes (its drive removed, or it ejected).
    port_id asker = -1;
    bool mediumGone = false;
    bigtime_t nextMediumCheck = system_time() + kMediumCheckInterval;
    for (;;) {
        if (gStop)
            break;
        if (waitpid(server, &serverStatus, WNOHANG) == server) {
            serverEnded = true;
            fprintf(stderr, "verdan_mount_server: %s of %s ended by itself\n", fs->server, device.c_str());
            break;
        }
        if (system_time() >= nextMediumCheck) {
            nextMediumCheck = system_time() + kMediumCheckInterval;
            if (!medium_in_place()) {
                mediumGone = true;
                fprintf(stderr, "verdan_mount_server: the medium of %s is gone or another is in; %s is unmounted\n",
                    device.c_str(), info.name.c_str());
                break;
            }
        }
        int32 code = 0;
        int32 body = -1;
        ssize_t got = read_port_etc(own, &code, &body, sizeof body, Y_RELATIVE_TIMEOUT, 200000);
        if (got < 0 || code != kUnmountRequest)
            continue;
        asker = got == ssize_t(sizeof body) ? body : -1;
        if (fs->attributeStore && !readOnly)
            store_out(folder, info.database);
        // The node monitors of every team let go of the volume's nodes
        // (a watch is no reason to refuse the unmount). Writing the
        // attributes out wakes the volume's watchers, whose looks hold the
        // mount for a moment: a busy volume is tried again for a while
        // before it is called busy.
        storage::mark_volume_leaving(volume, true);
        int unmounted = umount2(folder.c_str(), 0);
        for (bigtime_t until = system_time() + 3000000; unmounted != 0 && errno == EBUSY && system_time() < until;) {
            snooze(20000);
            unmounted = umount2(folder.c_str(), 0);
        }
        if (unmounted != 0) {
            int error = errno;
            storage::mark_volume_leaving(volume, false);
            answer(asker, error == EBUSY ? Y_BUSY : status_from_errno(error));
            asker = -1;
            continue;
        }
        break;
    }
    if (mediumGone) {
        // Nothing can be written to it any more, and what teams hold open
        // of it cannot keep it: the volume is detached at once, and its
        // server told to end with the rest (its files then fail to read,
        // and what it still holds reaches no medium put in since).
        gView.gone = true;
        storage::mark_volume_leaving(volume, true);
        umount2(folder.c_str(), MNT_DETACH);
        if (!serverEnded && waitpid(server, &serverStatus, WNOHANG) != server) {
            kill(server, SIGINT);
            waitpid(server, &serverStatus, 0);
        }
        serverEnded = true;
    }
    if (!serverEnded) {
        if (gStop) {
            // The machine stops: its teams are ending too, and may still
            // hold files of the volume open.
            if (fs->attributeStore && !readOnly)
                store_out(folder, info.database);
            if (umount2(folder.c_str(), 0) != 0)
                umount2(folder.c_str(), MNT_DETACH);
        }
        // The server writes what it holds through the view, then ends.
        bigtime_t until = system_time() + (gStop ? 4000000 : 60000000);
        while (waitpid(server, &serverStatus, WNOHANG) != server) {
            if (system_time() >= until) {
                kill(server, SIGINT);
                waitpid(server, &serverStatus, 0);
                break;
            }
            snooze(5000);
        }
    }
    if (is_mounted(folder))
        umount2(folder.c_str(), MNT_DETACH);
    stop_view(viewThread);
    sys_close(gView.device);
    fs_unmount_volume(volume);
    remove_store(info.database);
    answer(asker, Y_OK);
    return 0;
}
