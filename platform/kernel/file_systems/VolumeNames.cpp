// Labels of ext2, FAT and ISO 9660 volumes from their first blocks.

#include "VolumeNames.h"

#include <cstring>

namespace {

uint16 le16(const uint8* p)
{
    return uint16(p[0] | p[1] << 8);
}

uint32 le32(const uint8* p)
{
    return uint32(p[0]) | uint32(p[1]) << 8 | uint32(p[2]) << 16 | uint32(p[3]) << 24;
}

// A fixed-width text field, NUL-ended or padded with blanks, as a string
// without the padding.
std::string field_text(const uint8* p, size_t size)
{
    size_t length = strnlen(reinterpret_cast<const char*>(p), size);
    while (length > 0 && p[length - 1] == ' ')
        length--;
    return std::string(reinterpret_cast<const char*>(p), length);
}

}   // namespace

bool ext2_volume(const VolumeReader& read, std::string* label)
{
    uint8 super[1024];
    if (!read(1024, super, sizeof super))
        return false;
    if (le16(super + 56) != 0xEF53)
        return false;
    uint32 logBlock = le32(super + 24);
    if (logBlock > 6 || le32(super + 32) == 0 || le32(super + 40) == 0)
        return false;
    if (label != nullptr)
        *label = field_text(super + 120, 16);
    return true;
}

bool fat_volume(const VolumeReader& read, std::string* label)
{
    uint8 boot[512];
    if (!read(0, boot, sizeof boot))
        return false;
    if (boot[510] != 0x55 || boot[511] != 0xAA)
        return false;
    uint16 bytesPerSector = le16(boot + 11);
    uint8 sectorsPerCluster = boot[13];
    uint16 reserved = le16(boot + 14);
    uint8 fats = boot[16];
    if ((bytesPerSector != 512 && bytesPerSector != 1024 && bytesPerSector != 2048 && bytesPerSector != 4096)
        || sectorsPerCluster == 0 || (sectorsPerCluster & (sectorsPerCluster - 1)) != 0 || reserved == 0
        || fats == 0 || fats > 4)
        return false;
    // FAT32 keeps its sectors per FAT (16-bit field 0) and its extended
    // boot record further on.
    bool fat32 = le16(boot + 22) == 0 && le32(boot + 36) != 0;
    const uint8* ebr = boot + (fat32 ? 64 : 36);
    std::string name;
    if (ebr[2] == 0x29)
        name = field_text(ebr + 7, 11);
    if (name == "NO NAME")
        name.clear();
    if (label != nullptr)
        *label = name;
    return true;
}

bool iso9660_volume(const VolumeReader& read, std::string* label)
{
    uint8 descriptor[2048];
    // The primary volume descriptor is the first of the set, at block 16.
    for (uint64 block = 16; block < 32; block++) {
        if (!read(block * 2048, descriptor, sizeof descriptor))
            return false;
        if (memcmp(descriptor + 1, "CD001", 5) != 0)
            return false;
        if (descriptor[0] == 255)
            return false;
        if (descriptor[0] == 1) {
            if (label != nullptr)
                *label = field_text(descriptor + 40, 32);
            return true;
        }
    }
    return false;
}
