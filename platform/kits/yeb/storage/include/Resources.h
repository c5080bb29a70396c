#pragma once
// YResources: typed resources (type code, id, optional name, bytes) kept in
// a file: a resource file of its own, or an executable or library that
// carries them in its ".verdan_rsrc" ELF section (read-only there).
//
// The resource block, little-endian; every offset is from the block's start:
//
//   header, 40 bytes
//     0  char[8]  magic "VRDNRSRC"
//     8  uint32   version (1)
//    12  uint32   count of resources
//    16  uint64   offset of the index
//    24  uint64   size of the index in bytes
//    32  uint32   CRC-32 (zlib) of the index
//    36  uint32   reserved, 0
//   data: the resources' bytes, anywhere after the header
//   index: `count` records of
//     uint32 type, int32 id, uint64 data offset, uint64 data size,
//     uint16 name length (0 to 255), then the name's bytes (no NUL)
//
// A reader checks every offset and size against the block, the index CRC,
// the name lengths and a record count of at most 1,000,000, so a damaged or
// hostile file gives Y_BAD_DATA and never an over-read. Writing back (Sync)
// writes the whole new set (data, then index) where it does not overlap the
// live set (right after the header when there is room, else after the live
// set), flushes it, and only then rewrites the header and trims the file,
// so a crash leaves the old or the new set, never a mix. The live set is
// the one in the file when the write starts, under a lock of the whole
// file that readers share, so two writers at once (two programs, or two
// objects of one) leave one whole set, the last one written.

#include "StorageDefs.h"

#include <memory>
#include <string>
#include <vector>

class YFile;

#define Y_RESOURCE_SECTION ".verdan_rsrc"

class YResources {
public:
    YResources();
    // Reads the file's resources; with clobber the file starts with none.
    explicit YResources(YFile* file, bool clobber = false);
    ~YResources();

    YResources(const YResources&) = delete;
    YResources& operator=(const YResources&) = delete;

    status_t SetTo(YFile* file, bool clobber = false);
    // The resources of the executable or library holding `address` (the
    // program itself for nullptr), read-only.
    status_t SetToImage(const void* address = nullptr);
    void Unset();
    status_t InitCheck() const { return fStatus; }

    // The resource's bytes, owned by this object (valid until it changes).
    const void* LoadResource(type_code type, int32 id, size_t* size);
    const void* LoadResource(type_code type, const char* name, size_t* size);
    status_t PreloadResourceType(type_code type = 0);

    status_t AddResource(type_code type, int32 id, const void* data, size_t size,
        const char* name = nullptr);
    bool HasResource(type_code type, int32 id);
    bool HasResource(type_code type, const char* name);
    status_t RemoveResource(type_code type, int32 id);
    status_t RemoveResource(const void* resource);
    status_t WriteResource(type_code type, int32 id, const void* data, off_t offset, size_t size);
    status_t ReadResource(type_code type, int32 id, void* data, off_t offset, size_t size);

    // By index over all resources, or over those of one type.
    bool GetResourceInfo(int32 byIndex, type_code* type, int32* id, const char** name,
        size_t* size);
    bool GetResourceInfo(type_code type, int32 byIndex, int32* id, const char** name, size_t* size);
    bool GetResourceInfo(type_code type, int32 id, const char** name, size_t* size);
    bool GetResourceInfo(type_code type, const char* name, int32* id, size_t* size);
    int32 CountResources() const { return (int32)fItems.size(); }

    // Writes changes back to the file.
    status_t Sync();
    // Writes all resources into another file (replacing its contents).
    status_t WriteTo(YFile* file);
    // Adds every resource of another file (replacing same type and id).
    status_t MergeFrom(YFile* file);

    // Parses a resource block in memory; used by the tool and the tests.
    status_t SetToData(const void* data, size_t size);

    struct Item {
        type_code type;
        int32 id;
        std::string name;
        std::string data;
    };

private:
    Item* find(type_code type, int32 id);
    Item* find(type_code type, const char* name);
    status_t load_block(const std::string& block);

    status_t fStatus;
    YFile* fFile;
    bool fReadOnly;
    bool fDirty;
    std::vector<std::unique_ptr<Item>> fItems;
};

// Builds a resource block from items (used by Sync, WriteTo and the tool).
std::string build_resource_block(const std::vector<YResources::Item>& items);
