#pragma once
// Pieces the card models of the pci module share.

#include "ground/Machine.h"
#include "ground/Pci.h"

#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace pci_models {

// Registers kept as words, with reads that give back what was written: a
// flat block for the range given (the common case, cheap), a map beyond.
class RegisterFile {
public:
    explicit RegisterFile(uint32 base = 0, uint32 size = 0) : fBase(base), fFlat(size / 4, 0) {}

    uint32 Read(uint32 offset, int size) const
    {
        uint32 word = 0;
        if (offset - fBase < fFlat.size() * 4) {
            word = fFlat[(offset - fBase) / 4];
        } else {
            auto found = fWords.find(offset & ~3u);
            word = found != fWords.end() ? found->second : 0;
        }
        if (size == 4 && (offset & 3) == 0)
            return word;
        uint32 shift = (offset & 3) * 8;
        uint32 mask = size == 4 ? 0xFFFFFFFF : size == 2 ? 0xFFFF : 0xFF;
        return (word >> shift) & mask;
    }
    void Write(uint32 offset, int size, uint32 value)
    {
        uint32& word = offset - fBase < fFlat.size() * 4 ? fFlat[(offset - fBase) / 4] : fWords[offset & ~3u];
        if (size == 4 && (offset & 3) == 0) {
            word = value;
            return;
        }
        uint32 shift = (offset & 3) * 8;
        uint32 mask = (size == 4 ? 0xFFFFFFFF : size == 2 ? 0xFFFFu : 0xFFu) << shift;
        word = (word & ~mask) | ((value << shift) & mask);
    }

private:
    uint32 fBase;
    std::vector<uint32> fFlat;
    std::map<uint32, uint32> fWords;
};

// The lock of a card model's state: held for one register access, so a
// spin on a flag costs less than a mutex.
class ModelLock {
public:
    void lock()
    {
        while (fFlag.test_and_set(std::memory_order_acquire))
            while (fFlag.test(std::memory_order_relaxed)) {
            }
    }
    void unlock() { fFlag.clear(std::memory_order_release); }

private:
    std::atomic_flag fFlag = ATOMIC_FLAG_INIT;
};

// The picture a card's display controller shows: `width` x `height`
// pixels of `bits` each from byte `start` of its memory, rows `pitch`
// bytes apart.
struct Scanout {
    int32 width = 0, height = 0, bits = 8;
    uint32 start = 0, pitch = 0;
};

// The visible picture as rows of its width's bytes, each byte read through
// `byteAt(offset)`; empty for a size no monitor shows.
template <typename ByteAt>
void scanout_bytes(const Scanout& scan, ByteAt byteAt, std::vector<uint8>* bytes)
{
    bytes->clear();
    if (scan.width <= 0 || scan.height <= 0 || scan.width > 4096 || scan.height > 4096)
        return;
    size_t row = size_t(scan.width) * size_t((scan.bits + 7) / 8);
    bytes->resize(row * size_t(scan.height));
    for (int32 y = 0; y < scan.height; y++)
        for (size_t k = 0; k < row; k++)
            (*bytes)[size_t(y) * row + k] = byteAt(uint64(scan.start) + uint64(y) * scan.pitch + k);
}

// Settings a test gives a card with hwctl on the name `hwctl list` shows
// for it ("hwctl set pci/0/1/0 KEY VALUE"): "spaces", a mask (0x... or
// decimal) on the screen spaces the card offers, and "refuse_mode", N or
// "on": the card refuses the next N mode sets (every one). The display
// server reads them as the model values "space_mask" and "refuse_mode" (1
// when this mode set is refused; a count goes down by one at each refusal).
class CardSettings {
public:
    explicit CardSettings(const pci_info& info);
    // False for a name that is not one of these settings.
    bool Value(const std::string& name, int64* value);

private:
    std::string fNode;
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
