#pragma once
// Pieces the card models of the pci module share.

#include "ground/Machine.h"
#include "ground/Pci.h"

#include <map>
#include <memory>
#include <string>

namespace pci_models {

// Registers kept as words, with reads that give back what was written.
class RegisterFile {
public:
    uint32 Read(uint32 offset, int size) const
    {
        auto found = fWords.find(offset & ~3u);
        uint32 word = found != fWords.end() ? found->second : 0;
        uint32 shift = (offset & 3) * 8;
        uint32 mask = size == 4 ? 0xFFFFFFFF : size == 2 ? 0xFFFF : 0xFF;
        return (word >> shift) & mask;
    }
    void Write(uint32 offset, int size, uint32 value)
    {
        uint32& word = fWords[offset & ~3u];
        uint32 shift = (offset & 3) * 8;
        uint32 mask = (size == 4 ? 0xFFFFFFFF : size == 2 ? 0xFFFFu : 0xFFu) << shift;
        word = (word & ~mask) | ((value << shift) & mask);
    }

private:
    std::map<uint32, uint32> fWords;
};

// Shared memory of `size` bytes mapped below 4 GiB; null on failure.
void* low_memory(size_t size, int* fdOut);
// The card memory kept in the root (<root>/.hw/cards/INDEX.memory, so that
// every team that looks at the card sees the same pixels), `size` bytes;
// -1 on failure.
int card_memory_file(int32 index, size_t size);
uint32 address32(void* address);

// The Imagine 128 model, or null when its memory cannot be mapped.
std::unique_ptr<PciCardModel> make_imagine128(const MachineDevice& device, int32 index);

}   // namespace pci_models
