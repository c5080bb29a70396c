#pragma once
// Attribute indexes of a volume. Every volume that knows queries has the
// built-in indexes name, size and last_modified; others are made with
// fs_create_index and listed with the index-folder calls.

#include "StorageDefs.h"

#include <dirent.h>
#include <ctime>

struct index_info {
    uint32 type;
    off_t size;   // entries in the index
    time_t modification_time;
    time_t creation_time;
    uid_t uid;
    gid_t gid;
};

struct index_dir;

status_t fs_create_index(dev_t device, const char* name, uint32 type, uint32 flags);
status_t fs_remove_index(dev_t device, const char* name);
status_t fs_stat_index(dev_t device, const char* name, index_info* info);

index_dir* fs_open_index_dir(dev_t device);
struct dirent* fs_read_index_dir(index_dir* dir);
void fs_rewind_index_dir(index_dir* dir);
status_t fs_close_index_dir(index_dir* dir);
