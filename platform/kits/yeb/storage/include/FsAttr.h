#pragma once
// Attribute calls on open Linux descriptors and paths, and the platform's
// copy calls, which carry a node's attributes along with its data.

#include "StorageDefs.h"

ssize_t fs_read_attr(int fd, const char* name, uint32 type, off_t pos, void* buffer, size_t size);
ssize_t fs_write_attr(int fd, const char* name, uint32 type, off_t pos, const void* buffer,
    size_t size);
status_t fs_remove_attr(int fd, const char* name);
status_t fs_stat_attr(int fd, const char* name, attr_info* info);

// Copies every attribute of one node onto another (same names replaced).
status_t fs_copy_attrs(int fromFd, int toFd);
status_t fs_copy_attrs(const char* fromPath, const char* toPath);

enum class Overwrite { No, Yes };
// Copies a file's data, permissions, modification time and attributes; a
// link is copied as a link. The target must not exist unless overwrite.
status_t copy_file(const char* fromPath, const char* toPath, Overwrite overwrite = Overwrite::No);
