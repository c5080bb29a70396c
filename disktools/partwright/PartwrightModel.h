#pragma once
// What Partwright computes without a window: size texts, row summaries,
// menu labels, mount-point folders and the virtual device of a partition.
// The window code calls these; the model tests check them directly.

#include <DriveSetup.h>
#include <ground/Types.h>

#include <string>

namespace partwright {

// "%.1f %cB" of blocks x block size, in K, M or G (one step up only past
// 1024 of the smaller unit).
std::string SizeText(uint64 blocks, uint32 blockSize);

// Appends a name to a row summary of at most 255 characters: ", " between
// names, and ", ..." once when the next name would not fit (the summary
// then takes no more names).
void AppendSummary(std::string* summary, const char* name);

// A partition in the menus: "type (volume)", "type", and the same with the
// long file-system name when the map gives no type.
std::string PartitionLabel(const PartitionRecord& record);

// The mount folder's base name: "/disk" without a volume name, else "/"
// and the volume name with every "/" as ":".
std::string MountBaseName(const char* volumeName);

// The machine's own path of a system path as a host path: the system's
// prefixes map as usual, and any other absolute path (a mount folder such
// as "/disk") lies at the top of the system root, never on the host.
std::string MachinePath(const std::string& path);

// Makes (or reuses, when it is an empty folder that is no mount point) the
// mount folder for `base`; when the name is taken, tries base1, base2, ...
// with *counter growing by one each try. The folder's system path, or an
// error status when none could be made.
status_t MakeMountFolder(const std::string& base, int32* counter, std::string* folder);

// The virtual device node of (session, partition) beside a raw node:
// "<raw without /raw>/<session>_<partition>".
std::string VirtualDevicePath(const char* rawPath, int32 session, int32 partition);

// Makes that node and gives it the partition's byte range; an alert text
// (empty on success) says what failed.
status_t AddVirtualDevice(const char* rawPath, uint32 deviceBlockSize, int64 sessionOffset, int32 session,
    int32 partitionIndex, const PartitionRecord& partition, std::string* path, std::string* failure);

}   // namespace partwright
