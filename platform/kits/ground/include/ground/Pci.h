#pragma once
// The simulated machine's PCI bus and ISA I/O ports, and register access to
// the cards on it.
//
// The cards are the machine description's "card" lines (card NAME
// model=imagine|twinfire device=HEX variant=N memory=KB ...), modelled by
// the pci driver module. Each base register is an aperture of shared memory
// mapped below 4 GiB, so that the 32-bit address fields of the drivers'
// records hold real addresses. The frame buffer aperture is plain memory;
// register apertures are reached through card_read / card_write, which
// hand an access that falls in a register aperture to the card's model (a
// write to a command register draws) and treat any other address as plain
// memory. Every register access is recorded in the card's trace.

#include "ground/Status.h"
#include "ground/Types.h"

#include <string>
#include <vector>

// The PCI record of get_nth_pci_info (little-endian, the offsets drivers
// read: ids at 0 and 2, the board variant at 20, processor-side base
// addresses from 36, bus-side ones from 60, sizes from 84).
#pragma pack(push, 1)
struct pci_info {
    uint16 vendor_id;
    uint16 device_id;
    uint8 bus;
    uint8 device;
    uint8 function;
    uint8 revision;
    uint8 class_api;
    uint8 class_sub;
    uint8 class_base;
    uint8 line_size;
    uint8 latency;
    uint8 header_type;
    uint8 bist;
    uint8 reserved;
    uint32 cardbus_cis;
    uint16 subsystem_id;          // the board variant
    uint16 subsystem_vendor_id;
    uint32 rom_base;
    uint32 rom_base_pci;
    uint32 rom_size;
    uint32 base_registers[6];      // processor side
    uint32 base_registers_pci[6];  // bus side
    uint32 base_register_sizes[6];
    uint8 base_register_flags[6];
    uint8 interrupt_line;
    uint8 interrupt_pin;
    uint8 min_grant;
    uint8 max_latency;
    uint16 _pad;
};
#pragma pack(pop)
static_assert(sizeof(pci_info) == 120, "the PCI record is 120 bytes");

// Y_OK with the record of the index-th card, Y_ERROR past the last.
status_t get_nth_pci_info(int32 index, pci_info* info);
// ISA I/O port access (size 1, 2 or 4 bytes) at a port number (a card's
// I/O base register plus an offset). Ports no card decodes read as all ones.
uint32 read_isa_io(int pciBus, void* port, int size);
void write_isa_io(int pciBus, void* port, int size, uint32 value);

// ---- register access

// One recorded register access.
struct card_access {
    bool write;
    int32 bar;        // base register, or -1 for an I/O port
    uint32 offset;    // in the aperture (or the port offset)
    int32 size;
    uint32 value;
};

// Register read and write of `size` bytes (1, 2 or 4) at a processor-side
// address: a card's register aperture goes to its model, anything else is
// plain memory.
uint32 card_register_read(const volatile void* address, int size);
void card_register_write(volatile void* address, int size, uint32 value);
// Whether the address lies in a register aperture (the fast test of the
// accessors below).
bool card_register_address(const volatile void* address);

inline uint32 card_read32(const volatile void* address)
{
    return card_register_read(address, 4);
}
inline void card_write32(volatile void* address, uint32 value)
{
    card_register_write(address, 4, value);
}
inline uint8 card_read8(const volatile void* address)
{
    return uint8(card_register_read(address, 1));
}
inline void card_write8(volatile void* address, uint8 value)
{
    card_register_write(address, 1, value);
}

// The trace of a card (by PCI index): every register and port access since
// the last clear, in order.
std::vector<card_access> card_trace(int32 index);
void clear_card_trace(int32 index);

// Injects a fault into a card's model; Y_BAD_VALUE for one it lacks.
status_t set_card_fault(int32 index, const char* name, int32 value);
// What a card's model holds, for tests and tools: a number ("pixel_clock",
// "cursor_x", ...; "space_mask" and "refuse_mode" from its hwctl settings) or bytes ("palette", "cursor", "scanout": the picture
// the display registers select); Y_BAD_VALUE for one it lacks.
status_t card_model_value(int32 index, const char* name, int64* value);
status_t card_model_bytes(int32 index, const char* name, std::vector<uint8>* bytes);
// Whether register accesses are recorded (on at start); off, an access
// costs only its dispatch to the model.
void set_card_tracing(bool on);

// ---- the bus module's side

// A card model of the pci driver module.
class PciCardModel {
public:
    virtual ~PciCardModel() = default;
    virtual const pci_info& Info() const = 0;
    // Whether an offset of a base register is a register (the model's) or
    // plain memory.
    virtual bool IsRegister(int bar, uint32 offset) const = 0;
    virtual uint32 ReadRegister(int bar, uint32 offset, int size) = 0;
    virtual void WriteRegister(int bar, uint32 offset, int size, uint32 value) = 0;
    virtual uint32 ReadPort(uint32 offset, int size) = 0;
    virtual void WritePort(uint32 offset, int size, uint32 value) = 0;
    // A fault for tests ("engine_stuck": the engine never goes idle).
    virtual status_t SetFault(const std::string&, int32) { return Y_BAD_VALUE; }
    virtual status_t Value(const std::string&, int64*) { return Y_BAD_VALUE; }
    virtual status_t Bytes(const std::string&, std::vector<uint8>*) { return Y_BAD_VALUE; }
    std::vector<card_access> trace;
};

// The bus: the pci driver module registers it once it has built the cards.
class PciBus {
public:
    virtual ~PciBus() = default;
    virtual int32 CountCards() = 0;
    virtual PciCardModel* Card(int32 index) = 0;
};
void register_pci_bus(PciBus* bus);
