#pragma once
// A file-system add-on of the system's "kernel/file_systems" folder: what
// the mount server needs to mount one kind of volume. The add-on's file
// name is the file system's short name ("yfs", "dos", "iso9660", "ext2"),
// the one given to mount.

#include "VolumeNames.h"

struct file_system_add_on {
    const char* name;
    // The FUSE server that serves it ("fuse2fs", "fuseiso", or "fat": the
    // mount server's own).
    const char* server;
    // Mounted read-only whatever is asked.
    bool readOnly;
    // The volume keeps the machine's attribute store inside (yfs).
    bool attributeStore;
    // Whether the partition holds this file system; its label.
    bool (*identify)(const VolumeReader& read, std::string* label);
};

#define FILE_SYSTEM_ADD_ON_ENTRY "file_system_add_on"
extern "C" {
typedef const file_system_add_on* (*file_system_add_on_func)();
}
