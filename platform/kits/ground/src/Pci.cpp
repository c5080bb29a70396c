// The PCI bus calls, dispatched to the pci driver module's card models.

#include "ground/DeviceDriver.h"
#include "ground/Pci.h"

#include <atomic>
#include <cstring>
#include <mutex>

namespace {

// Passes driver accesses to simulated PCI cards and notes them in the card's trace. The first call
// that needs the bus loads the drivers, which register it. Memory accesses go through card_at,
// which finds the card and base register for an address: registers reach the card model, and other
// addresses are read or written as ordinary memory. Port accesses search base register 5 of the
// cards instead. The calls that take a card's index check it before they touch the card.
std::atomic<PciBus*> gBus{nullptr};
std::mutex gTraceLock;
std::atomic<bool> gTracing{true};

// Still returns null when loading registered no bus. Callers check for that, and the next call
// tries again.
PciBus* bus()
{
    if (gBus.load() == nullptr)
        load_device_drivers();   // the pci module registers the bus when it loads
    return gBus.load();
}

// The card and base register holding an address, or null. The last range
// found is kept per thread: drivers touch one card's registers in a row.
PciCardModel* card_at(uintptr_t address, int* barOut, uint32* offsetOut)
{
    struct Range {
        uintptr_t base = 0, size = 0;
        PciCardModel* card = nullptr;
        int bar = 0;
    };
    thread_local Range last;
    // One unsigned comparison covers both ends: with base 0x1000 and size 0x100, 0x1010 gives 0x10
    // and hits, while 0xFF0 wraps to a huge number and misses. Nothing clears the range, so cards
    // and their base registers must stay put once used.
    if (last.card != nullptr && address - last.base < last.size) {
        *barOut = last.bar;
        *offsetOut = uint32(address - last.base);
        return last.card;
    }
    PciBus* b = bus();
    if (b == nullptr)
        return nullptr;
    int32 count = b->CountCards();
    for (int32 i = 0; i < count; i++) {
        PciCardModel* card = b->Card(i);
        const pci_info& info = card->Info();
        // Base register 5 is left out because it holds the port range, which read_isa_io and
        // write_isa_io search.
        for (int bar = 0; bar < 5; bar++) {
            uintptr_t base = info.base_registers[bar];
            uintptr_t size = info.base_register_sizes[bar];
            if (size != 0 && address >= base && address - base < size) {
                last = {base, size, card, bar};
                *barOut = bar;
                *offsetOut = uint32(address - base);
                return card;
            }
        }
    }
    return nullptr;
}

// The access is made in the width asked for, with narrow values extended by zeroes; a size other
// than 1 or 2 means 4 bytes.
uint32 plain_read(const volatile void* address, int size)
{
    switch (size) {
    case 1: return *static_cast<const volatile uint8*>(address);
    case 2: return *static_cast<const volatile uint16*>(address);
    default: return *static_cast<const volatile uint32*>(address);
    }
}

void plain_write(volatile void* address, int size, uint32 value)
{
    switch (size) {
    case 1: *static_cast<volatile uint8*>(address) = uint8(value); break;
    case 2: *static_cast<volatile uint16*>(address) = uint16(value); break;
    default: *static_cast<volatile uint32*>(address) = value; break;
    }
}

// A bar of -1 marks a port access. Once the trace is full, later accesses are dropped and the
// earliest are kept.
void record(PciCardModel* card, bool write, int bar, uint32 offset, int size, uint32 value)
{
    if (!gTracing.load(std::memory_order_relaxed))
        return;
    std::lock_guard<std::mutex> locked(gTraceLock);
    if (card->trace.size() < 4000000)   // bounded: a runaway loop cannot eat the memory
        card->trace.push_back({write, bar, offset, size, value});
}

}   // namespace

// Keeps the bare pointer, so the bus must outlive its use here.
void register_pci_bus(PciBus* pciBus)
{
    gBus.store(pciBus);
}

// An index past the last card gives Y_ERROR, so a caller can count up from 0 until the call fails.
status_t get_nth_pci_info(int32 index, pci_info* info)
{
    PciBus* b = bus();
    if (b == nullptr || info == nullptr || index < 0 || index >= b->CountCards())
        return Y_ERROR;
    *info = b->Card(index)->Info();
    return Y_OK;
}

// The port is a number carried in a pointer and is never dereferenced. With base 0xC000 and size
// 0x40, port 0xC010 reaches the card at offset 0x10. A port no card holds reads as all ones in the
// width asked for.
uint32 read_isa_io(int, void* port, int size)
{
    uintptr_t number = reinterpret_cast<uintptr_t>(port);
    PciBus* b = bus();
    int32 count = b != nullptr ? b->CountCards() : 0;
    for (int32 i = 0; i < count; i++) {
        PciCardModel* card = b->Card(i);
        const pci_info& info = card->Info();
        uintptr_t base = info.base_registers[5];
        if (info.base_register_sizes[5] != 0 && number >= base && number - base < info.base_register_sizes[5]) {
            uint32 value = card->ReadPort(uint32(number - base), size);
            record(card, false, -1, uint32(number - base), size, value);
            return value;
        }
    }
    return size == 1 ? 0xFF : size == 2 ? 0xFFFF : 0xFFFFFFFF;
}

void write_isa_io(int, void* port, int size, uint32 value)
{
    uintptr_t number = reinterpret_cast<uintptr_t>(port);
    PciBus* b = bus();
    int32 count = b != nullptr ? b->CountCards() : 0;
    for (int32 i = 0; i < count; i++) {
        PciCardModel* card = b->Card(i);
        const pci_info& info = card->Info();
        uintptr_t base = info.base_registers[5];
        if (info.base_register_sizes[5] != 0 && number >= base && number - base < info.base_register_sizes[5]) {
            // Recorded before the model acts, so that accesses made while it handles the write
            // come later in the trace.
            record(card, true, -1, uint32(number - base), size, value);
            card->WritePort(uint32(number - base), size, value);
            return;
        }
    }
}

bool card_register_address(const volatile void* address)
{
    int bar;
    uint32 offset;
    PciCardModel* card = card_at(reinterpret_cast<uintptr_t>(address), &bar, &offset);
    // bar and offset are set only when a card is found, so the null test must come first.
    return card != nullptr && card->IsRegister(bar, offset);
}

uint32 card_register_read(const volatile void* address, int size)
{
    int bar;
    uint32 offset;
    PciCardModel* card = card_at(reinterpret_cast<uintptr_t>(address), &bar, &offset);
    // A card's range can hold plain memory beside its registers; such accesses go straight through
    // and are not traced.
    if (card == nullptr || !card->IsRegister(bar, offset))
        return plain_read(address, size);
    uint32 value = card->ReadRegister(bar, offset, size);
    record(card, false, bar, offset, size, value);
    return value;
}

void card_register_write(volatile void* address, int size, uint32 value)
{
    int bar;
    uint32 offset;
    PciCardModel* card = card_at(reinterpret_cast<uintptr_t>(address), &bar, &offset);
    if (card == nullptr || !card->IsRegister(bar, offset)) {
        plain_write(address, size, value);
        return;
    }
    record(card, true, bar, offset, size, value);
    card->WriteRegister(bar, offset, size, value);
}

// Returns a copy made under the lock, so later accesses do not change it.
std::vector<card_access> card_trace(int32 index)
{
    PciBus* b = bus();
    if (b == nullptr || index < 0 || index >= b->CountCards())
        return {};
    std::lock_guard<std::mutex> locked(gTraceLock);
    return b->Card(index)->trace;
}

void clear_card_trace(int32 index)
{
    PciBus* b = bus();
    if (b == nullptr || index < 0 || index >= b->CountCards())
        return;
    std::lock_guard<std::mutex> locked(gTraceLock);
    b->Card(index)->trace.clear();
}

// What the name means is left to the card model; just the bus, the name and the index are checked
// here.
status_t set_card_fault(int32 index, const char* name, int32 value)
{
    PciBus* b = bus();
    if (b == nullptr || name == nullptr || index < 0 || index >= b->CountCards())
        return Y_BAD_VALUE;
    return b->Card(index)->SetFault(name, value);
}

status_t card_model_value(int32 index, const char* name, int64* value)
{
    PciBus* b = bus();
    if (b == nullptr || name == nullptr || value == nullptr || index < 0 || index >= b->CountCards())
        return Y_BAD_VALUE;
    return b->Card(index)->Value(name, value);
}

status_t card_model_bytes(int32 index, const char* name, std::vector<uint8>* bytes)
{
    PciBus* b = bus();
    if (b == nullptr || name == nullptr || bytes == nullptr || index < 0 || index >= b->CountCards())
        return Y_BAD_VALUE;
    return b->Card(index)->Bytes(name, bytes);
}

// Traces already gathered stay when tracing is turned off; clear_card_trace empties them.
void set_card_tracing(bool on)
{
    gTracing.store(on);
}
