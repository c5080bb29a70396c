// hwctl: the simulated machine's hardware from the command line.

#include "ground/DeviceDriver.h"
#include "ground/FileCalls.h"
#include "ground/Machine.h"
#include "ground/Pci.h"
#include "ground/SystemRoot.h"

#include "Directory.h"
#include "Entry.h"
#include "FsInfo.h"
#include "Path.h"
#include "Volume.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

// The usage text: on standard output when asked for (--help), else on
// standard error for a command line that is wrong.
int usage(FILE* out = stderr)
{
    fputs("usage: hwctl list\n"
          "       hwctl info NODE\n"
          "       hwctl machine\n"
          "       hwctl add-disk IMAGE FOLDER [KEY=VALUE ...]\n"
          "       hwctl add-cd CUE-SHEET FOLDER [KEY=VALUE ...]\n"
          "       hwctl remove FOLDER\n"
          "       hwctl insert NODE MEDIUM\n"
          "       hwctl eject NODE\n"
          "       hwctl read-error NODE BLOCKS      (BLOCKS: a-b,c,...; \"\" clears)\n"
          "       hwctl slow NODE MICROSECONDS      (0 clears)\n"
          "       hwctl carrier PORT on|off\n"
          "       hwctl set NODE KEY VALUE          (a fault or setting of any driver)\n"
          "                                         (/dev/net/ether: drop_rx, drop_tx, corrupt_rx,\n"
          "                                          read_error, write_error, init_fail, open_fail N|on;\n"
          "                                          /dev/ports/serialN: read_error N|on;\n"
          "                                          a port below /dev/midi: open_fail on;\n"
          "                                          pci/B/D/F (a card, as listed): spaces MASK (the\n"
          "                                          screen spaces it offers), refuse_mode N|on)\n"
          "       hwctl get NODE KEY\n"
          "       hwctl mounts                      (DEVICE, MOUNT POINT, FS, NAME, FLAGS a volume a line)\n",
        out);
    // The stream tells the two cases apart. Status 2 marks a wrong command line, while fail()
    // gives 1 for a command that was understood but could not be done.
    return out == stdout ? 0 : 2;
}

// Returns the exit status, so that callers can report and leave in one statement.
int fail(const std::string& text)
{
    fprintf(stderr, "hwctl: %s\n", text.c_str());
    return 1;
}

// "/dev/disk/ide/0/master" and ".../raw" both name the drive's raw node.
std::string raw_node(const std::string& node)
{
    std::string path = normalize_path(node);
    struct stat info;
    // What is on the disk decides, not the spelling: a folder gets "/raw" appended, while the raw
    // node itself, or a path that does not exist, comes back merely normalized.
    if (sys_stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
        return path + "/raw";
    return path;
}

// Makes a path independent of the folder hwctl was started in. Media paths are kept in the machine
// description and in device settings, which are read after this process has ended, so a relative
// one would lose its meaning.
std::string absolute(const std::string& path)
{
    if (path.empty() || path[0] == '/')
        return path;
    // With a null buffer getcwd allocates the string itself, hence the free below, which also
    // accepts the null of a failed call.
    char* cwd = getcwd(nullptr, 0);
    std::string result = std::string(cwd != nullptr ? cwd : ".") + "/" + path;
    free(cwd);
    return result;
}

// Returns the problem as text, or an empty string when there is none. A path without a driver
// counts as a problem too.
std::string check_device(const std::string& path, const std::string& kind, const std::string& host)
{
    DeviceDriver* driver = device_driver_for(path);
    if (driver == nullptr)
        return path + ": no driver serves it";
    return driver->CheckDevice(path, kind, host);
}

// Makes a changed description or medium show in the device tree. The request comes first; opening
// /dev then gives the drivers the occasion to publish, so the folder is closed again unread.
void republish()
{
    request_device_republish();
    DIR* dev = sys_opendir("/dev");
    if (dev != nullptr)
        sys_closedir(dev);
}

int list()
{
    DIR* dev = sys_opendir("/dev");   // lets every driver publish
    if (dev != nullptr)
        sys_closedir(dev);
    for (const char* top : {"/dev", "/pnp"}) {
        for (const std::string& node : published_device_nodes(top)) {
            DeviceDriver* driver = device_driver_for(node);
            printf("%s\t%s\n", node.c_str(), driver != nullptr ? driver->Name() : "-");
        }
    }
    // The PCI bus has no nodes: its cards are the description's card lines.
    pci_info card;
    int32 cards = 0;
    // The counter is both the index asked for and the number of cards found, so it is still 0
    // after the loop when the very first call fails.
    for (; get_nth_pci_info(cards, &card) == Y_OK; cards++) {
        printf("pci/%u/%u/%u\tcard vendor=0x%04X device=0x%04X variant=%u\n", card.bus,
            card.device, card.function, card.vendor_id, card.device_id, card.subsystem_id);
    }
    if (cards == 0)
        printf("pci\tno cards (a \"card NAME model=imagine|twinfire\" line of /etc/machine adds one)\n");
    return 0;
}

// The mounted volumes, tab-separated: the device ("-" for a volume of
// folders), the mount point, the file system, the volume name and its
// flags.
int mounts()
{
    int32 cookie = 0;
    dev_t device;
    // The cookie keeps the place in the list between calls. The end is reported as an error code,
    // cast to dev_t so that both sides of the comparison have the same type.
    while ((device = next_dev(&cookie)) != dev_t(Y_BAD_VALUE)) {
        fs_info info;
        // A volume that cannot be examined is left out and the listing goes on, here and below.
        if (fs_stat_dev(device, &info) != Y_OK)
            continue;
        // The mount point is found by way of the volume's root directory: its entry gives the
        // path.
        YVolume volume(device);
        YDirectory root;
        YEntry entry;
        YPath path;
        if (volume.GetRootDirectory(&root) != Y_OK || root.GetEntry(&entry) != Y_OK
            || entry.GetPath(&path) != Y_OK)
            continue;
        // The first word is either ro or rw, and the others follow in a fixed order, as in
        // "rw,persistent,attributes".
        std::string flags = (info.flags & Y_FS_IS_READONLY) != 0 ? "ro" : "rw";
        if ((info.flags & Y_FS_IS_REMOVABLE) != 0)
            flags += ",removable";
        if ((info.flags & Y_FS_IS_PERSISTENT) != 0)
            flags += ",persistent";
        if ((info.flags & Y_FS_HAS_ATTR) != 0)
            flags += ",attributes";
        if ((info.flags & Y_FS_HAS_MIME) != 0)
            flags += ",mime";
        if ((info.flags & Y_FS_HAS_QUERY) != 0)
            flags += ",queries";
        printf("%s\t%s\t%s\t%s\t%s\n", info.device_name[0] != '\0' ? info.device_name : "-",
            unmap_system_path(path.Path()).c_str(),
            info.fsh_name, info.volume_name, flags.c_str());
    }
    return 0;
}

// A missing node and a node without a driver are told apart by their messages. The output is one
// KEY=VALUE a line, with node and driver ahead of what the driver itself describes.
int info(const std::string& node)
{
    std::string path = normalize_path(node);
    struct stat entry;
    if (sys_stat(path.c_str(), &entry) != 0)
        return fail(path + ": no such device");
    DeviceDriver* driver = device_driver_for(path);
    if (driver == nullptr)
        return fail(path + ": no driver publishes it");
    printf("node=%s\ndriver=%s\n", path.c_str(), driver->Name());
    for (const auto& [key, value] : driver->Describe(path))
        printf("%s=%s\n", key.c_str(), value.c_str());
    return 0;
}

// Everything is checked before anything is changed: the folder, the medium, the driver's opinion,
// the other drives and the settings. A refusal at any of these steps leaves the stored description
// as it was. The argc and argv passed in cover only the KEY=VALUE words.
int add_drive(const char* kind, const std::string& medium, const std::string& folder, int argc, char** argv)
{
    std::string path = normalize_path(folder);
    // The prefix is 10 characters long, so a path must be longer than that to name something below
    // it.
    if (path.compare(0, 10, "/dev/disk/") != 0 || path.size() <= 10)
        return fail("the folder must lie under /dev/disk");
    // Checked where the driver reads it: the links on the way lead where the
    // system means them.
    std::string host;
    struct stat info;
    if (map_path_in_root(absolute(medium), LeafLink::Followed, &host) != Y_OK
        || stat(host.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return fail(medium + ": no such file");
    // The driver refuses positions its buses lack and media it cannot read.
    if (std::string problem = check_device(path, kind, host); !problem.empty())
        return fail(problem);
    MachineDescription machine;
    status_t status = load_machine_description(&machine);
    if (status != Y_OK)
        return fail(std::string("cannot read the machine description: ") + status_string(status));
    // A folder holds a disk or a CD drive, not both. Only the other kind is refused here; a drive
    // of the same kind goes on to Put.
    for (const char* other : {"disk", "cd"})
        if (strcmp(other, kind) != 0 && machine.Find(other, path) != nullptr)
            return fail(path + " already holds another drive");
    // The description keeps the absolute path within the system, not the host path used for the
    // checks above.
    MachineDevice device{kind, path, {{strcmp(kind, "cd") == 0 ? "cue" : "image", absolute(medium)}}};
    for (int i = 0; i < argc; i++) {
        // The first equals sign splits the word, so "a=b=c" sets a to "b=c". A word that starts
        // with the sign has no key and is refused.
        const char* equals = strchr(argv[i], '=');
        if (equals == nullptr || equals == argv[i])
            return fail(std::string("not a KEY=VALUE setting: ") + argv[i]);
        device.Set(std::string(argv[i], size_t(equals - argv[i])), equals + 1);
    }
    machine.Put(device);
    status = save_machine_description(machine);
    if (status != Y_OK)
        return fail(std::string("cannot write the machine description: ") + status_string(status));
    // The medium setting belongs to the raw node, not to the drive's folder. The insert and eject
    // commands write the same one.
    set_device_setting(path + "/raw", "medium", "");
    republish();
    return 0;
}

int remove_drive(const std::string& folder)
{
    std::string path = normalize_path(folder);
    MachineDescription machine;
    if (load_machine_description(&machine) != Y_OK)
        return fail("cannot read the machine description");
    // The single bar is deliberate: both erasures run, where || would skip the second once the
    // first had succeeded.
    bool removed = machine.Erase("disk", path) | machine.Erase("cd", path);
    if (!removed)
        return fail(path + ": no such drive");
    if (save_machine_description(machine) != Y_OK)
        return fail("cannot write the machine description");
    republish();
    return 0;
}

// Turns the status of a setting into a message and an exit status. The commands that change a
// node's setting end here; those for drives pass the raw node.
int set(const std::string& node, const std::string& key, const std::string& value)
{
    status_t status = set_device_setting(normalize_path(node), key, value);
    if (status != Y_OK)
        return fail(std::string("cannot set ") + key + ": " + status_string(status));
    return 0;
}

}   // namespace

// Picks the command by its name and its number of words together. The program's name counts as
// well, so "info NODE" has an argc of 3. A known command with the wrong number of words matches
// nothing and falls through to the usage text at the end, with status 2.
int main(int argc, char** argv)
{
    if (argc == 2 && strcmp(argv[1], "--help") == 0)
        return usage(stdout);
    if (argc < 2)
        return usage();
    std::string command = argv[1];
    if (command == "list" && argc == 2)
        return list();
    if (command == "mounts" && argc == 2)
        return mounts();
    if (command == "info" && argc == 3)
        return info(argv[2]);
    if (command == "machine" && argc == 2) {
        MachineDescription machine;
        if (load_machine_description(&machine) != Y_OK)
            return fail("cannot read the machine description");
        fputs(machine.Format().c_str(), stdout);
        return 0;
    }
    // Words 0 to 3 are the program, the command, the medium and the folder; whatever follows is
    // passed on as settings, possibly none.
    if (command == "add-disk" && argc >= 4)
        return add_drive("disk", argv[2], argv[3], argc - 4, argv + 4);
    if (command == "add-cd" && argc >= 4)
        return add_drive("cd", argv[2], argv[3], argc - 4, argv + 4);
    if (command == "remove" && argc == 3)
        return remove_drive(argv[2]);
    if (command == "insert" && argc == 4) {
        std::string host;
        struct stat info;
        if (map_path_in_root(absolute(argv[3]), LeafLink::Followed, &host) != Y_OK
            || stat(host.c_str(), &info) != 0)
            return fail(std::string(argv[3]) + ": no such file");
        std::string raw = raw_node(argv[2]);
        // The description lists a drive by its folder, the parent of the raw node:
        // "/dev/disk/ide/0/master/raw" gives "/dev/disk/ide/0/master".
        std::string folder = raw.substr(0, raw.rfind('/'));
        MachineDescription machine;
        if (load_machine_description(&machine) != Y_OK)
            return fail("cannot read the machine description");
        // The kind is needed for the driver's check of the new medium. As add_drive keeps the two
        // kinds out of one folder, the order of the lookups does not matter for drives added by
        // it.
        const char* kind = machine.Find("cd", folder) != nullptr ? "cd"
            : machine.Find("disk", folder) != nullptr ? "disk" : nullptr;
        if (kind == nullptr)
            return fail(folder + ": no such drive");
        if (std::string problem = check_device(folder, kind, host); !problem.empty())
            return fail(problem);
        // Only the device setting changes; the description loaded above is not saved. The result
        // is kept so that the republish cannot hide a failure.
        int result = set(raw_node(argv[2]), "medium", absolute(argv[3]));
        republish();
        return result;
    }
    if (command == "eject" && argc == 3) {
        // An ejected drive has the word "none" as its medium.
        int result = set(raw_node(argv[2]), "medium", "none");
        republish();
        return result;
    }
    if (command == "read-error" && argc == 4)
        return set(raw_node(argv[2]), "bad_sectors", argv[3]);
    if (command == "slow" && argc == 4)
        return set(raw_node(argv[2]), "slow", strcmp(argv[3], "0") == 0 ? "" : argv[3]);
    if (command == "carrier" && argc == 4) {
        std::string port = argv[2];
        // A bare name is taken as a port: "serial1" becomes "/dev/ports/serial1". Anything with a
        // slash is used as given.
        if (port.find('/') == std::string::npos)
            port = "/dev/ports/" + port;
        // Any other word is a wrong command line, refused before the port is touched.
        if (strcmp(argv[3], "on") != 0 && strcmp(argv[3], "off") != 0)
            return usage();
        return set(port, "carrier", strcmp(argv[3], "on") == 0 ? "1" : "0");
    }
    // The node is not passed through raw_node here, as this command also reaches ports, network
    // devices and cards.
    if (command == "set" && argc == 5)
        return set(argv[2], argv[3], argv[4]);
    if (command == "get" && argc == 4) {
        printf("%s\n", device_setting(normalize_path(argv[2]), argv[3]).c_str());
        return 0;
    }
    return usage();
}
