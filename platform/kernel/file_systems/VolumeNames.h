#pragma once
// The file systems the machine mounts, as their first blocks tell them: one
// reader of each format's label, shared by the kernel's file-system add-ons
// (which name a mounted volume) and the drive-setup add-ons (which name a
// partition in the disk tools).

#include <ground/Types.h>

#include <cstddef>
#include <functional>
#include <string>

// Reads `size` bytes at `offset` of the partition; false when it cannot.
using VolumeReader = std::function<bool(uint64 offset, void* buffer, size_t size)>;

// An ext2 file system (the superblock's magic, a sane block size); its
// label (empty when it has none). The machine's yfs is an ext2 file system
// that keeps the attribute store in its root folder, under kYfsStoreName.
bool ext2_volume(const VolumeReader& read, std::string* label);
// A FAT12/16/32 file system; its label ("NO NAME" and blanks give "").
bool fat_volume(const VolumeReader& read, std::string* label);
// An ISO 9660 file system (2048-byte blocks); its volume identifier.
bool iso9660_volume(const VolumeReader& read, std::string* label);

// The yfs attribute store at the top of the volume, and the folder of its
// large values beside it; the store is written whole under the temporary
// name first.
inline constexpr const char* kYfsStoreName = ".yfs_attributes";
inline constexpr const char* kYfsValuesName = ".yfs_attributes.values";
inline constexpr const char* kYfsStoreTemporaryName = ".yfs_attributes.tmp";
