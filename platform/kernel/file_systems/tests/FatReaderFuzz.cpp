// Fuzzes the FAT reader: any bytes as a volume, its whole tree walked and
// every file read. It must neither crash, read outside the bytes, nor hang.

#include "FatReader.h"

#include <cstring>
#include <vector>

namespace {

void walk(fat::Volume& volume, const fat::Entry& folder, int depth, int* budget)
{
    std::vector<fat::Entry> entries;
    if (depth > 8 || volume.ReadFolder(folder, &entries) != 0)
        return;
    for (const fat::Entry& entry : entries) {
        if (--*budget < 0)
            return;
        struct stat st;
        volume.Stat(entry, &st);
        if (entry.IsFolder()) {
            walk(volume, entry, depth + 1, budget);
        } else {
            char buffer[4096];
            for (uint64 offset = 0; offset < entry.size && offset < 65536; offset += sizeof buffer)
                if (volume.Read(entry, offset, buffer, sizeof buffer) < 0)
                    break;
        }
    }
}

}   // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    VolumeReader read = [data, size](uint64 offset, void* buffer, size_t length) {
        if (offset > size || length > size - offset)
            return false;
        if (length != 0)   // an empty read may come with no buffer at all
            memcpy(buffer, data + offset, length);
        return true;
    };
    fat::Volume volume;
    if (!volume.Open(read))
        return 0;
    int budget = 256;
    walk(volume, volume.Root(), 0, &budget);
    fat::Entry entry;
    volume.Find("/a/b", &entry);
    volume.FreeClusters();
    return 0;
}
