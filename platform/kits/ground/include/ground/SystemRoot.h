#pragma once
// The system root: the folder that holds the simulated machine's whole file
// tree. It is chosen by the environment variable VERDAN_ROOT (default
// $XDG_DATA_HOME/verdan, or ~/.local/share/verdan) and created on first use.
// Tests set VERDAN_ROOT to a fresh temporary folder before their first kernel
// call.

#include "ground/Status.h"
#include "ground/Types.h"

#include <string>
#include <string_view>
#include <vector>

// The root folder (absolute, no trailing slash), created when missing. Empty
// when it cannot be created.
const std::string& system_root();

// Lexically normalised absolute path: "." and "..", doubled slashes and a
// trailing slash removed, never climbing above "/" ("/a/./b/../c/" -> "/a/c").
// A relative path is taken as if it began with "/".
std::string normalize_path(std::string_view path);

// Maps one of the system's own absolute paths into the root: "/boot/...",
// "/dev/...", "/etc/...", "/var/...", "/system/...", "/pnp/..."
// and the bare folders themselves. "." and ".." are resolved first, so a
// mapped path never leaves the root. Other paths (relative ones and the
// host's own files, such as "/home/user/notes.txt") come back unchanged.
std::string map_system_path(const std::string& path);
// Whether the path is one of the system's own (it would be mapped).
bool is_system_path(const std::string& path);
// The reverse: a host path inside the root becomes the system's path
// ("<root>/boot/home" -> "/boot/home"); other paths come back unchanged.
std::string unmap_system_path(const std::string& hostPath);
// How the last part of a path is taken when it is a link: as the link itself
// (lstat, unlink, rename) or as what it leads to (open, stat).
enum class LeafLink { Kept, Followed };
// Resolves the links along a host path inside the root as the system means
// them, so that the host never follows one out of the root on its own: an
// absolute target is one of the system's paths, mapped into the root; a
// relative one is taken from the link's folder, and ".." stops at the
// root's top, the system's "/", which holds only the system's own folders
// and the mount points (anything else there is not found). A link on a
// mounted volume (a disk or CD image, which comes from outside) that leads
// anywhere else on the host is not found (Y_ENTRY_NOT_FOUND); the root's own
// links to host files (the build tree's programs and add-ons, the host's
// time zones) lead there as before. Y_LINK_LIMIT for a loop. The result is
// normalised; a path without links comes back as it is, as does a path
// outside the root.
status_t resolve_in_root(const std::string& hostPath, LeafLink leaf, std::string* resolved);
// A path as a program gives it, mapped (map_system_path) and its links then
// resolved inside the root (resolve_in_root): the host path to hand to libc.
status_t map_path_in_root(const std::string& path, LeafLink leaf, std::string* hostPath);
// Mount points: folders at the top of the root where the machine's volumes
// are mounted ("/disk", "/a:b"). A path whose first part is a mount point
// maps into the root like the system's own paths. The list is kept in the
// root (written by the storage kit with its volume table) so that every
// team maps alike.
bool is_mount_point_name(const std::string& name);
status_t write_mount_point_names(const std::vector<std::string>& names);
// Where a team reaches the root's mounted volumes: the root itself inside
// the machine's mount namespace; from a process outside it (a test, a tool
// run from the host's shell), the same folders through the kernel service's
// view, "/proc/<pid>/root<root>". Empty when the machine runs no such
// namespace.
std::string machine_view_of(const std::string& hostPathInRoot);

// Makes this process one of its root's servers: once the root folder it
// connected to is removed (or another folder stands in its place), the
// process is asked to end (SIGTERM, as the machine's stop asks), rather than
// live on with no machine around it. Checked every second or so; call it
// before the first kernel call. Other programs run on when their root goes.
void end_with_system_root();

// Makes a host folder and whichever of its parents are missing; the folder
// itself gets `mode`. The links on the way resolve as resolve_in_root takes
// them (its errors are returned, and nothing is made). Inside the root only
// the folders below the root are made: once the root is removed, a late
// writer gets Y_ENTRY_NOT_FOUND rather than bringing back an empty machine
// in its place.
status_t make_folders(const std::string& hostPath, unsigned mode = 0755);

// C form: writes the mapped path into buffer; Y_NAME_TOO_LONG when it does
// not fit, Y_BAD_VALUE for a null path.
status_t map_system_path(const char* path, char* buffer, size_t bufferSize);
