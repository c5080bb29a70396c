#pragma once
// Internals of the storage kit shared by its classes: path mapping into the
// system root, node identity, the volume table and each volume's store.

#include "StorageDefs.h"

#include <ground/SystemRoot.h>

#include <dirent.h>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct statx;
class YNode;

namespace storage {

// ---- Paths -----------------------------------------------------------------

// Lexically normalised absolute path ("." and ".." and repeated slashes
// gone): ground's, so the kits agree on what a path means.
using ::normalize_path;
// The host path for a path as programs write it: the system's own absolute
// paths land in the system root, relative paths are taken from the current
// folder. The result is normalised, and the links along its folders are
// resolved inside the root (ground's resolve_in_root), so that the host
// follows none of them out of it; its last part stays as it is. Empty when a
// link leads where the system cannot go; the second form tells why.
std::string host_path(std::string_view path);
status_t host_path(std::string_view path, std::string* hostPath);
// The same mapping with the path's links left standing: the path as it is
// written, which a YPath keeps.
std::string mapped_path(std::string_view path);
// Resolves the links of a host path (a folder's path joined with a relative
// one, say) inside the root, in place; with LeafLink::Followed its last part
// too, as the host's open and stat would.
using ::LeafLink;
status_t contain_path(std::string* hostPath, LeafLink leaf = LeafLink::Kept);
// The path as programs see it: host paths inside the system root's mapped
// folders become system paths again; others stay as they are.
std::string system_path(std::string_view hostPath);
// Host folder of the storage kit's own databases and tables; made by
// ensure_storage_dir before the first store or table is written.
std::string storage_dir();
status_t ensure_storage_dir();
std::string join_path(std::string_view dir, std::string_view leaf);
std::string parent_of(std::string_view path);
std::string leaf_of(std::string_view path);
// Checks a leaf name: not empty, no '/', no NUL, at most 255 bytes.
status_t check_leaf_name(const char* name);

// ---- Whole attributes --------------------------------------------------------

// Writes an attribute whole: a longer old value is removed first, so no stale
// tail survives a shorter one.
status_t replace_attr(YNode* node, const char* name, type_code type, const void* data, size_t size);
// Reads a MIME string attribute (a type or a signature) into a buffer of
// Y_MIME_TYPE_LENGTH bytes and ends it with a NUL.
status_t read_mime_string_attr(const YNode* node, const char* name, char* value);
// Stores a valid MIME string attribute whole; a null value removes it.
status_t write_mime_string_attr(YNode* node, const char* name, const char* value);
// Reads an attribute that must hold exactly `size` bytes (an icon's bits):
// Y_BAD_DATA when it holds any other number.
status_t read_exact_attr(const YNode* node, const char* name, void* data, size_t size);
// The bytes of an icon of that size (32 or 16 pixels square, 8 bits a pixel).
inline size_t icon_bytes(int32 pixels)
{
    return size_t(pixels) * size_t(pixels);
}

// ---- Stat ------------------------------------------------------------------

// Sets the access and modification times among `which` to those of st (the
// other one is left as it is); flags as utimensat takes them.
status_t set_stat_times(const std::string& hostPath, const struct stat& st, uint32 which, int flags);

// ---- Node identity -----------------------------------------------------------

// Inode plus birth time tells a node from a later one that reuses its inode.
// Where the file system keeps no birth time, a random id kept in an extended
// attribute of the node takes its place; without either, the inode alone.
struct NodeKey {
    uint64 linuxDev = 0;
    uint64 ino = 0;
    int64 birth = 0;
    bool isDir = false;
};
status_t node_key_for_fd(int fd, NodeKey* key);
status_t node_key_for_path(const std::string& hostPath, NodeKey* key, bool follow);
// Gives a node on a file system without birth times its stored identity
// (before its first attribute is written); path may be /proc/self/fd/N.
void ensure_node_identity(const std::string& hostPath, bool follow, NodeKey* key);

// ---- Volumes ---------------------------------------------------------------

enum : uint32 {
    kVolumeReadOnly = 0x01,
    kVolumeAttributes = 0x02,
    kVolumeMime = 0x04,
    kVolumeQueries = 0x08,
    kVolumeRemovable = 0x10,
    kVolumePersistent = 0x20,
    // Its server is unmounting it: node monitors let go of its nodes, which
    // would keep it busy.
    kVolumeLeaving = 0x40,
};

#define Y_BOOT_DEVICE ((dev_t)1)
// Devices of host file systems outside every volume: this bit plus the
// Linux device's major (10 bits) and minor (20 bits).
#define Y_HOST_DEVICE_BIT 0x40000000

struct VolumeInfo {
    dev_t device = -1;
    std::string root;       // host path of the volume's root folder
    std::string name;
    std::string fsName;     // file system kind shown to programs
    std::string devicePath; // for volumes made from images; empty otherwise
    std::string database;   // host path of its attribute store
    uint32 flags = 0;
    uint64 linuxDev = 0;
    bool host = false;
    // The port of the mount server that serves the volume (a FUSE server
    // in the machine's mount namespace); -1 for folder volumes.
    int32 serverPort = -1;
    // Its process: pid and start time (clock ticks after boot), so a pid
    // used again by another process is not taken for it.
    int32 serverPid = -1;
    uint64 serverStart = 0;
};

// The start time of a process in clock ticks after boot; 0 when it is gone.
uint64 process_start_time(int32 pid);

status_t volume_for_host_path(const std::string& hostPath, uint64 linuxDev, VolumeInfo* info);
status_t volume_for_device(dev_t device, VolumeInfo* info);
// Boot volume first, then mounted volumes in the order they were mounted.
std::vector<VolumeInfo> mounted_volumes();
// Host path of the volume table; watchers follow it with inotify.
std::string volume_table_path();
// Adds a volume that a mount server serves (info.root is the folder's host
// path in the root; device is chosen here). Y_BUSY when the folder holds a
// volume already. Mount watchers get the 'NDMN' mounted notice.
status_t register_served_volume(VolumeInfo info, dev_t* device);
// Marks a served volume as being unmounted (or no longer, when the unmount
// failed); every node monitor hears of it through the table.
status_t mark_volume_leaving(dev_t device, bool leaving);
// The volume mounted at a folder (a host path), or Y_BAD_VALUE.
status_t volume_at_folder(const std::string& hostFolder, VolumeInfo* info);
// A yfs volume keeps its attribute store, and the folder of the store's
// large values, at its top (and the store's next state while it is written
// back): the volume's own, which the kit's listings
// never show and its lookups never find. is_volume_store_name tells the
// names alone (cheap, for a first look), is_volume_store a host path of
// them at the top of a mounted volume that keeps its store inside.
bool is_volume_store_name(std::string_view leaf);
bool is_volume_store(const std::string& hostPath);

// ---- Per-volume store ------------------------------------------------------

class VolumeStore;
// The store of a volume, opened on first use and kept for the process.
std::shared_ptr<VolumeStore> store_for(const VolumeInfo& info);
std::shared_ptr<VolumeStore> store_for_device(dev_t device);

// The node number of an entry read from the listing open at `dirFd`: the
// listing's own number where it is the node's, else the entry's lstat (a
// FUSE server numbers its listings apart from its nodes, or not at all);
// 0 when the entry is gone. `listingNumbers` is listing_numbers_are_nodes
// of the folder.
bool listing_numbers_are_nodes(int dirFd);
ino_t entry_node(int dirFd, const struct dirent& entry, bool listingNumbers);
// Resolves (device, folder inode) to the folder's current host path.
status_t resolve_directory(dev_t device, ino_t dir, std::string* hostPath);
// Resolves a node of any kind (device, inode) to a current host path.
status_t resolve_node(dev_t device, ino_t node, std::string* hostPath);
// Tells node monitors (in any process) that an attribute of the node at the
// descriptor changed: a small extended attribute is rewritten, which inotify
// reports. Best effort.
// Whether the caller may read (R_OK) or write (W_OK) the open node's
// attributes: the rights that reading or writing the node itself needs.
// Y_OK, or Y_PERMISSION_DENIED.
status_t node_access(int fd, int mode);

void signal_attr_change(dev_t device, int fd, const char* name);
// The same for several attributes at once: one stamp names them all. In an
// attribute group open on the node's device the stamp waits for the
// group's commit.
void signal_attr_changes(dev_t device, int fd, const char* const* names, size_t count);
// Writes the stamp now (names NUL-separated).
void write_attr_stamp(int fd, const std::string& names);
// The calling thread's attribute group: opened on a device's store (and
// kept open on the stores it was opened on before), committed on every one
// of them by end_attr_group, which answers whether all of it was.
status_t begin_attr_group(dev_t device);
status_t end_attr_group();
bool attr_group_open();
// Keeps a stamp for the commit of the calling thread's group open on the
// device; false when it has none there.
bool defer_attr_stamp(dev_t device, int fd, const std::string& names);
// Notes the folder chain above hostPath (inclusive) so that refs into it can
// be resolved by any process; answers the folder's device and inode.
status_t note_directory(const std::string& hostDir, dev_t* device, ino_t* ino);
// Device id and key of the node at an open descriptor (path for volume lookup).
status_t node_for_fd(int fd, const std::string& hostPath, dev_t* device, NodeKey* key);

// Attribute calls on a node identified by its device and key.
ssize_t attr_write(dev_t device, const NodeKey& key, const char* name, type_code type,
    off_t offset, const void* buffer, size_t size);
// Several attributes, each written whole, in one step (all or none).
status_t attr_write_all(dev_t device, const NodeKey& key, const attr_value* attrs, size_t count);
ssize_t attr_read(dev_t device, const NodeKey& key, const char* name, off_t offset,
    void* buffer, size_t size);
status_t attr_stat(dev_t device, const NodeKey& key, const char* name, attr_info* info);
status_t attr_remove(dev_t device, const NodeKey& key, const char* name);
status_t attr_rename(dev_t device, const NodeKey& key, const char* from, const char* to);
status_t attr_list(dev_t device, const NodeKey& key, std::vector<std::string>* names);
// Drops every attribute of a node that is gone.
status_t attr_forget_node(dev_t device, const NodeKey& key);
// Copies every attribute of one node onto another (replacing same names).
status_t attr_copy_all(dev_t fromDevice, const NodeKey& from, dev_t toDevice, const NodeKey& to);
// Checks an attribute name: not empty, shorter than Y_ATTR_NAME_LENGTH.
status_t check_attr_name(const char* name);

// Tells the name index of the volume that an entry changed through the kit.
void note_entry_removed(dev_t device, ino_t dir, const char* name, const NodeKey& key);
void note_entry_moved(dev_t fromDevice, ino_t fromDir, const char* fromName,
    const std::string& newHostPath);

} // namespace storage
