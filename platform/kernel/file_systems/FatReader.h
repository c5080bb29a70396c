#pragma once
// A read-only reader of FAT12, FAT16 and FAT32 volumes: their folders (8.3
// and long names), files and dates, as the mount server's FAT server serves
// them. Whatever the image holds, it never reads outside it nor loops: a
// broken chain or folder is an I/O error for that file or folder.

#include "VolumeNames.h"

#include <ctime>
#include <map>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <vector>

namespace fat {

enum : uint8 {
    kReadOnly = 0x01,
    kHidden = 0x02,
    kSystem = 0x04,
    kLabel = 0x08,
    kFolder = 0x10,
    kArchive = 0x20,
    kLongName = 0x0F,
};

// One entry of a folder, as its short entry keeps it.
struct Entry {
    std::string name;          // the long name, else the 8.3 name; UTF-8
    std::string alias;         // the 8.3 name as stored (upper case); UTF-8
    uint8 attributes = 0;
    uint32 firstCluster = 0;
    uint32 size = 0;
    uint16 modifiedDate = 0;
    uint16 modifiedTime = 0;
    uint16 createdDate = 0;
    uint16 createdTime = 0;
    uint8 createdHundredths = 0;   // 0-199: ten-millisecond steps
    uint16 accessedDate = 0;
    bool root = false;

    bool IsFolder() const { return root || (attributes & kFolder) != 0; }
};

// A FAT date and time (local time, two-second steps) as seconds since
// 1970; false when the date is none (0) or no date at all.
bool fat_time(uint16 date, uint16 time, time_t* when);

class Volume {
public:
    // Reads the boot sector; false when the partition holds no FAT volume
    // this reader can walk.
    bool Open(const VolumeReader& read);

    int Bits() const { return fBits; }
    uint32 ClusterSize() const { return fClusterSize; }
    uint32 ClusterCount() const { return fClusterCount; }
    const Entry& Root() const { return fRoot; }

    // The entries of a folder (without "." and ".."), or -errno.
    int ReadFolder(const Entry& folder, std::vector<Entry>* entries);
    // The entry of an absolute path ("/" is the root), or -errno. Names are
    // matched as FAT matches them: regardless of case, by the long name or
    // the 8.3 alias; a name in its exact case is preferred.
    int Find(const std::string& path, Entry* entry);
    // Up to `size` bytes of a file at `offset`: the count, or -errno.
    long Read(const Entry& file, uint64 offset, void* buffer, size_t size);
    // The volume's free clusters, or -errno.
    long FreeClusters();

    // The entry as a node: its type, modes, size and times: modified,
    // accessed (a day) where kept, and, as FAT keeps no change time, the
    // creation time as that where kept.
    void Stat(const Entry& entry, struct stat* st) const;

private:
    // A folder's entries, read once.
    int Folder(const Entry& folder, const std::vector<Entry>** entries);
    // A folder as its entries keep it.
    int ReadEntries(const Entry& folder, std::vector<Entry>* entries);
    // The clusters of a chain, or -errno when it loops, leaves the volume
    // or cannot be read.
    int Chain(uint32 first, std::vector<uint32>** chain);
    // The FAT's entry of a cluster; false when it cannot be read.
    bool Next(uint32 cluster, uint32* next);
    bool ReadFat(uint64 offset, uint8* bytes, size_t size);
    uint64 ClusterOffset(uint32 cluster) const;

    VolumeReader fRead;
    int fBits = 0;
    uint32 fSectorSize = 0;
    uint32 fClusterSize = 0;
    uint32 fClusterCount = 0;
    uint64 fFatOffset = 0;
    uint64 fFatBytes = 0;
    uint64 fRootOffset = 0;      // FAT12/16: the fixed root folder
    uint32 fRootEntries = 0;
    uint64 fDataOffset = 0;
    Entry fRoot;
    long fFree = -1;

    static constexpr uint32 kFatBlock = 65536;
    std::map<uint64, std::vector<uint8>> fFatBlocks;
    std::map<uint32, std::vector<uint32>> fChains;
    // Folders read, by first cluster (the fixed root as 0): the volume does
    // not change, and every path looked up reads the folders on its way.
    std::map<uint32, std::vector<Entry>> fFolders;
    size_t fFolderEntries = 0;
};

}   // namespace fat
