// The PCI bus of the simulated machine: the description's graphics cards
// with their base registers in shared memory below 4 GiB.
//
//   card NAME model=imagine ...   (Imagine128.cpp)
//   card NAME model=twinfire memory=4096
//
// Both models take the settings of CardSettings (CardModels.h).
//
// Twin Turbo: one 16 MB base register: the frame buffer from 0, the engine
// and display registers from 0x800000, the DAC registers at 0x840000.

#include "CardModels.h"

#include "ground/DeviceDriver.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pci_models {

// Builds the PCI bus from the description's "card" lines and models the Twin Turbo card in
// software. Bus makes one model for each accepted line and hands it out by index. Pixels are plain
// memory in a low mapping backed by a per-card file, while register accesses enter through
// ReadRegister and WriteRegister under the card's lock. A write to 0x800028 runs the drawing
// engine at once, on the parameters stored earlier in the register file. Scan works out the
// visible picture from that same register file, and CardSettings looks up settings kept outside
// the model under the card's node path.
void* low_memory(size_t size, int* fdOut)
{
    int fd = memfd_create("card aperture", MFD_CLOEXEC);
    if (fd < 0)
        return nullptr;
    // A new memfd is empty, and touching a mapped page beyond a file's end raises SIGBUS, so the
    // file gets its size before it is mapped.
    if (ftruncate(fd, off_t(size)) != 0) {
        close(fd);
        return nullptr;
    }
    // MAP_32BIT places the mapping in the first 2 GB of the address space, so its address fits a
    // 32-bit base register. MAP_SHARED ties the pages to the file, so a second mapping of fd shows
    // the same bytes.
    void* address = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_32BIT, fd, 0);
    if (address == MAP_FAILED) {
        close(fd);
        return nullptr;
    }
    *fdOut = fd;
    // On success the caller holds both the mapping and the descriptor. On each failure path the
    // descriptor is closed and fdOut stays untouched.
    return address;
}

int card_memory_file(int32 index, size_t size)
{
    std::string folder = hardware_state_folder() + "/cards";
    // The result is ignored because the folder normally exists already; if it can't be made, the
    // open below fails and -1 goes back to the caller.
    mkdir(folder.c_str(), 0700);
    std::string file = folder + "/" + std::to_string(index) + ".memory";
    int fd = open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    struct stat info;
    // The file is resized only when its length differs, so pixels left by an earlier user survive.
    // A new file has length 0 and grows to size with zero bytes.
    if (fd >= 0 && fstat(fd, &info) == 0 && uint64(info.st_size) != size && ftruncate(fd, off_t(size)) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Bus, device and function must already be set in info, since the node path is fixed here: bus 0,
// device 2, function 0 gives "/pci/0/2/0".
CardSettings::CardSettings(const pci_info& info)
    : fNode("/pci/" + std::to_string(info.bus) + "/" + std::to_string(info.device) + "/" + std::to_string(info.function))
{
}

// False means the name is no setting and value is untouched, so the caller can go on to its own
// names.
bool CardSettings::Value(const std::string& name, int64* value)
{
    if (name == "space_mask") {
        std::string mask = device_setting(fNode, "spaces");
        char* end = nullptr;
        // Base 0 accepts decimal, 0x hexadecimal and octal text, and the whole text must parse:
        // "0x7" gives 7, while "bad" or an empty setting gives all ones. Going through uint32
        // makes that 4294967295 and not -1.
        unsigned long bits = strtoul(mask.c_str(), &end, 0);
        *value = !mask.empty() && *end == '\0' ? int64(uint32(bits)) : int64(0xFFFFFFFFu);
        return true;
    }
    if (name != "refuse_mode")
        return false;
    // Another team may take the same count: one writer at a time.
    static std::mutex countLock;
    std::lock_guard<std::mutex> locked(countLock);
    std::string refuse = device_setting(fNode, "refuse_mode");
    *value = 0;
    // Asking uses up a count. With "2" the first call answers 1 and stores "1", the second answers
    // 1 and clears the setting, the third answers 0. "on" is never used up, and other text such as
    // "off" counts as 0.
    if (refuse == "on") {
        *value = 1;
    } else if (long count = atol(refuse.c_str()); count > 0) {
        set_device_setting(fNode, "refuse_mode", count > 1 ? std::to_string(count - 1) : "");
        *value = 1;
    }
    return true;
}

// The upper half of the pointer is dropped, so this holds only for memory mapped below 4 GiB.
uint32 address32(void* address)
{
    return uint32(reinterpret_cast<uintptr_t>(address));
}

}   // namespace pci_models

namespace {

using namespace pci_models;

// Twin Turbo: card memory repeats through the first 8 MB of the window (so
// memory sizing sees it alias), registers from 0x800000.
class TwinTurbo : public PciCardModel {
public:
    // A failure leaves fBase null, which Ok reports and Bus answers by dropping the card.
    TwinTurbo(const MachineDevice& device, int32 index)
    {
        memset(&fInfo, 0, sizeof(fInfo));
        fInfo.vendor_id = 0x10E0;
        fInfo.device_id = uint16(device.GetNumber("device", 0x9128));
        fInfo.subsystem_id = uint16(device.GetNumber("variant", 0));
        // Device numbers start at 1, so card 0 is pci/0/1/0. This has to be set before
        // CardSettings builds its node path from fInfo.
        fInfo.device = uint8(index + 1);
        fInfo.class_base = 3;
        fSettings = std::make_unique<CardSettings>(fInfo);
        fDacKind = device.GetNumber("dac", 0) != 0 ? 1 : 0;
        uint32 kb = uint32(device.GetNumber("memory", 4096));
        // Other sizes, and 8192 on DAC kind 0, fall back to 4 MB; hence fDacKind is read first.
        // All the accepted sizes divide 8 MB evenly, which the mapping loop below relies on, and
        // are powers of two, which Byte relies on.
        fMemory = (kb == 2048 || kb == 4096 || (kb == 8192 && fDacKind == 1)) ? kb * 1024 : 4u * 1024 * 1024;
        fBusyReads = int(device.GetNumber("busy_reads", 2));
        const size_t window = 16u * 1024 * 1024;
        // The whole 16 MB is reserved first so that the MAP_FIXED mappings below replace pages of
        // this range and nothing else.
        fBase = static_cast<uint8*>(mmap(nullptr, window, PROT_READ | PROT_WRITE,
            MAP_PRIVATE | MAP_ANONYMOUS | MAP_32BIT, -1, 0));
        if (fBase == MAP_FAILED) {
            fBase = nullptr;
            return;
        }
        // The card memory is a file of the root, so every team that looks
        // at the card (a test, a screenshot tool) sees the same pixels.
        fFd = card_memory_file(index, fMemory);
        if (fFd < 0) {
            munmap(fBase, window);
            fBase = nullptr;
            return;
        }
        // The same file is mapped again and again: 2 MB of memory appears at 0, 2, 4 and 6 MB, so
        // a write at 0x200000 also changes address 0.
        for (size_t at = 0; at < 8u * 1024 * 1024; at += fMemory)
            mmap(fBase + at, fMemory, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_FIXED, fFd, 0);
        fInfo.base_registers[0] = address32(fBase);
        // Bus-side addresses are 16 MB apart, matching the window: index 1 gets 0xC1000000.
        fInfo.base_registers_pci[0] = 0xC0000000u + 0x01000000u * uint32(index);
        fInfo.base_register_sizes[0] = uint32(window);
        // Only bits 6 to 9 can come from the description; bit 11 is added for 8 MB on DAC kind 1.
        uint32 config = uint32(device.GetNumber("config", 0)) & 0x3C0;
        if (fDacKind == 1 && fMemory == 8u * 1024 * 1024)
            config |= 0x800;
        fFile.Write(0x800094, 4, config);
        fRevision = uint32(device.GetNumber("revision", 1)) & 0xF;
    }

    bool Ok() const { return fBase != nullptr; }
    const pci_info& Info() const override { return fInfo; }
    // Everything from 0x800000 to the window's end counts as registers; lower offsets are plain
    // memory and bypass the model.
    bool IsRegister(int bar, uint32 offset) const override { return bar == 0 && offset >= 0x800000; }
    uint8* Memory() const { return fBase; }
    uint32 MemorySize() const { return fMemory; }
    const uint8* Palette() const { return fPalette; }

    uint32 ReadRegister(int, uint32 offset, int size) override
    {
        std::lock_guard<ModelLock> locked(fLock);
        if (offset == 0x800090) {
            uint32 status = fRevision << 8;
            // The drawing is already finished; busy is only counted down by status reads. With
            // busy_reads=2 and revision 1, a command is followed by 0x140, 0x140, then 0x100.
            // While fStuck is set, bit 6 stays on whatever the count.
            if (fBusy > 0 || fStuck) {
                status |= 0x40;
                if (fBusy > 0)
                    fBusy--;
            }
            // Reads narrower than 4 bytes get the low byte only, without the revision in bits 8 to
            // 11.
            return size == 4 ? status : status & 0xFF;
        }
        // The sixteen DAC registers sit four bytes apart: 0x84000C is register 3.
        if (offset >= 0x840000 && offset < 0x840040)
            return DacRead((offset - 0x840000) / 4);
        return fFile.Read(offset, size);
    }

    void WriteRegister(int, uint32 offset, int size, uint32 value) override
    {
        std::lock_guard<ModelLock> locked(fLock);
        if (offset >= 0x840000 && offset < 0x840040) {
            DacWrite((offset - 0x840000) / 4, uint8(value));
            return;
        }
        fFile.Write(offset, size, value);
        // The command register starts the engine, so the parameters at 0x800000 to 0x800018 must
        // be written before it. They stay in fFile and can serve the next command too.
        if (offset == 0x800028)
            Execute(value);
    }

    // There are no ports here, so reads give all ones in the width of the access and writes are
    // dropped.
    uint32 ReadPort(uint32, int size) override { return size == 1 ? 0xFF : size == 2 ? 0xFFFF : 0xFFFFFFFF; }
    void WritePort(uint32, int, uint32) override {}

    status_t SetFault(const std::string& name, int32 value) override
    {
        if (name != "engine_stuck")
            return Y_BAD_VALUE;
        std::lock_guard<ModelLock> locked(fLock);
        fStuck = value != 0;   // the engine never goes idle
        return Y_OK;
    }

    status_t Value(const std::string& name, int64* value) override
    {
        // Settings come first and without fLock. Asking for "refuse_mode" is not a plain read, as
        // it may use up one refusal.
        if (fSettings != nullptr && fSettings->Value(name, value))
            return Y_OK;
        std::lock_guard<ModelLock> locked(fLock);
        Scanout scan = Scan();
        if (name == "scanout_width")
            *value = scan.width;
        else if (name == "scanout_height")
            *value = scan.height;
        else if (name == "scanout_bits")
            *value = scan.bits;
        else if (name == "dac_kind")
            *value = fDacKind;
        else
            return Y_BAD_VALUE;
        return Y_OK;
    }

    status_t Bytes(const std::string& name, std::vector<uint8>* bytes) override
    {
        std::lock_guard<ModelLock> locked(fLock);
        if (name == "palette") {
            bytes->assign(fPalette, fPalette + sizeof(fPalette));
            return Y_OK;
        }
        if (name != "scanout")
            return Y_BAD_VALUE;
        // The lock is held while the bytes are collected, so no register write can change the mode
        // or draw halfway through.
        scanout_bytes(Scan(), [this](uint64 offset) { return Byte(offset); }, bytes);
        return Y_OK;
    }

private:
    // Offsets wrap at the memory size. A negative position cast to uint64 wraps correctly too,
    // because fMemory is a power of two: -1 becomes the last byte.
    uint8& Byte(uint64 offset) { return fBase[offset % fMemory]; }

    // The picture the display controller shows: the start (0x64) and row
    // length (0x6C) count 4-byte words, 8-byte ones when the output
    // register (0x8C) interleaves the two banks (bit 6); the active width
    // lies between horizontal registers 1 and 2, in 8 pixels (16 on DAC
    // kind 1), the height between vertical registers 1 and 2; the depth is
    // the low nibble of the format register (0x60): 1, 3, 5 for 8, 16, 32.
    Scanout Scan() const
    {
        Scanout scan;
        // A start register of 0x100 means byte 0x400, or 0x800 when the banks are interleaved.
        uint32 unit = (fFile.Read(0x80008C, 4) & 0x40) ? 8 : 4;
        scan.start = fFile.Read(0x800064, 4) * unit;
        scan.pitch = fFile.Read(0x80006C, 4) * unit;
        int32 h1 = int32(fFile.Read(0x800034, 4)), h2 = int32(fFile.Read(0x800038, 4));
        int32 v1 = int32(fFile.Read(0x800044, 4)), v2 = int32(fFile.Read(0x800048, 4));
        // Horizontal registers 10 and 90 give 80 units: 640 pixels on DAC kind 0, 1280 on kind 1.
        scan.width = (h2 - h1) * (fDacKind == 1 ? 16 : 8);
        scan.height = v2 - v1;
        switch (fFile.Read(0x800060, 4) & 0xF) {
        case 3: scan.bits = 16; break;
        case 5: scan.bits = 32; break;
        default: scan.bits = 8; break;
        }
        return scan;
    }

    // The drawing engine: fills, inversions and copies into card memory.
    void Execute(uint32 command)
    {
        uint32 source = fFile.Read(0x800000, 4);
        int32 sourcePitch = int32(fFile.Read(0x800008, 4));
        uint32 destination = fFile.Read(0x80000C, 4);
        uint32 size = fFile.Read(0x800010, 4);
        // The pitch is signed 16-bit, so 0xFC00 is -1024 and the rows run upwards.
        int32 destinationPitch = int16(fFile.Read(0x800014, 4) & 0xFFFF);
        uint32 pattern = fFile.Read(0x800018, 4);
        // Both halves of size hold one less than the count: 0x001D0063 is 30 rows of 100 bytes.
        // Copies read the low half as signed, so 0xFF9D is -99, a row of 100 bytes taken right to
        // left.
        uint32 rows = (size >> 16) + 1;
        int32 rowField = int16(size & 0xFFFF);
        fBusy = fBusyReads;
        // FastPath refuses before it has changed a byte, so the loops below can start the whole
        // operation afresh with wrapping addresses.
        if (FastPath(command, source, sourcePitch, destination, destinationPitch, rows, rowField, pattern))
            return;
        if (command == 0x200000 || command == 0x840) {
            uint32 length = uint32(size & 0xFFFF) + 1;
            // The pattern is laid down low byte first and restarts on each row: 0x44332211 gives
            // 11 22 33 44.
            for (uint32 r = 0; r < rows; r++)
                for (uint32 k = 0; k < length; k++)
                    Byte(uint64(destination) + uint64(int64(r) * destinationPitch) + k) = uint8(pattern >> (8 * (k % 4)));
        } else if (command == 0x40005) {
            uint32 length = uint32(size & 0xFFFF) + 1;
            for (uint32 r = 0; r < rows; r++)
                for (uint32 k = 0; k < length; k++)
                    Byte(uint64(destination) + uint64(int64(r) * destinationPitch) + k) ^= 0xFF;
        } else if ((command & 0x7F) == 5) {
            // With bit 7 set the addresses name the last byte of the row and the copy steps down.
            // Moving bytes 100-103 to 102-105 starts with 103 to 105, so no source byte is
            // overwritten before it is read.
            bool rightToLeft = (command & 0x80) != 0;
            uint32 length = uint32((rightToLeft ? -rowField : rowField) + 1);
            for (uint32 r = 0; r < rows; r++) {
                int64 from = int64(source) + int64(r) * sourcePitch;
                int64 to = int64(destination) + int64(r) * destinationPitch;
                for (uint32 k = 0; k < length; k++) {
                    int64 step = rightToLeft ? -int64(k) : int64(k);
                    Byte(uint64(to + step)) = Byte(uint64(from + step));
                }
            }
        }
    }

    // The same operations with whole rows at a time, when every row lies
    // inside the card memory (no wrap-around).
    bool FastPath(uint32 command, uint32 source, int32 sourcePitch, uint32 destination, int32 destinationPitch,
        uint32 rows, int32 rowField, uint32 pattern)
    {
        // With a constant pitch the first and last rows hold the extremes, whatever the pitch's
        // sign. Three rows of 100 bytes from 4096 at pitch 1024 reach from 4096 to 6243. The sums
        // are 64-bit, so they can't wrap.
        auto inside = [&](int64 first, int64 pitch, int64 length, bool backwards) {
            int64 lastRow = first + pitch * int64(rows - 1);
            int64 low = std::min(first, lastRow) - (backwards ? length - 1 : 0);
            int64 high = std::max(first, lastRow) + (backwards ? 0 : length - 1);
            return low >= 0 && high < int64(fMemory);
        };
        // 0x40005 also has 5 in its low seven bits, so the inversion must be tested before the
        // copy.
        if (command == 0x200000 || command == 0x840 || command == 0x40005) {
            // Fills and inversions take the row field as unsigned, so the sign extension is masked
            // off again: -1 becomes 65535, a length of 65536.
            int64 length = int64(uint32(rowField) & 0xFFFF) + 1;
            if (!inside(destination, destinationPitch, length, false))
                return false;
            for (uint32 r = 0; r < rows; r++) {
                uint8* row = fBase + destination + int64(r) * destinationPitch;
                if (command == 0x40005) {
                    for (int64 k = 0; k < length; k++)
                        row[k] ^= 0xFF;
                } else if ((pattern & 0xFF) * 0x01010101u == pattern) {
                    // Four equal bytes, as in 0x07070707, make the position within the pattern
                    // irrelevant.
                    memset(row, int(pattern & 0xFF), size_t(length));
                } else {
                    for (int64 k = 0; k < length; k++)
                        row[k] = uint8(pattern >> (8 * (k % 4)));
                }
            }
            return true;
        }
        if ((command & 0x7F) != 5)
            return false;
        bool rightToLeft = (command & 0x80) != 0;
        int64 length = int64(rightToLeft ? -rowField : rowField) + 1;
        if (length <= 0 || !inside(source, sourcePitch, length, rightToLeft)
            || !inside(destination, destinationPitch, length, rightToLeft))
            return false;
        for (uint32 r = 0; r < rows; r++) {
            int64 from = int64(source) + int64(r) * sourcePitch;
            int64 to = int64(destination) + int64(r) * destinationPitch;
            // memmove wants the lowest address: a row of 4 bytes ending at 103 starts at 100.
            if (rightToLeft) {
                from -= length - 1;
                to -= length - 1;
            }
            // Within a row the engine's direction gives what memmove gives.
            memmove(fBase + to, fBase + from, size_t(length));
        }
        return true;
    }

    // Reading never moves an index or the palette position. Palette bytes aren't kept in fDac, so
    // they are seen through Palette and Bytes, not here.
    uint8 DacRead(uint32 reg)
    {
        if (fDacKind == 0) {
            if (reg == 6) {
                // Registers 4 and 5 are the low and high byte of the index: 0x34 and 0x01 select
                // 0x134.
                uint32 index = fDac[4] | fDac[5] << 8;
                if (index == 1)
                    return 0x30;   // the identification of this DAC
                return fIndexed[index & 0x3FF];
            }
            return fDac[reg & 15];
        }
        if (reg == 10) {
            uint8 value = fIndexed[fDac[0]];
            if (fDac[0] == 0x2D || fDac[0] == 0x2E)
                value |= 0x40;   // the synthesiser has locked
            return value;
        }
        if (reg == 6)
            return 0;   // the kind-0 path reads nothing useful here
        return fDac[reg & 15];
    }

    void DacWrite(uint32 reg, uint8 value)
    {
        reg &= 15;
        bool paletteData = reg == 1;
        if (paletteData) {
            // Each entry takes three writes: the second byte of entry 5 lands at 16. After the
            // third the position moves on, from entry 255 back to 0.
            fPalette[(fPaletteIndex * 3 + fPaletteStep) % 768] = value;
            if (++fPaletteStep == 3) {
                fPaletteStep = 0;
                fPaletteIndex = (fPaletteIndex + 1) & 0xFF;
            }
            return;
        }
        fDac[reg] = value;
        // Choosing an entry also restarts the triple, so an unfinished colour can't shift the ones
        // after it. On kind 1 this register is also the index for register 10.
        if (reg == 0) {
            fPaletteIndex = value;
            fPaletteStep = 0;
        }
        if (fDacKind == 0 && reg == 6) {
            uint32 index = fDac[4] | fDac[5] << 8;
            fIndexed[index & 0x3FF] = value;
            if (fDac[7] & 1) {   // auto-increment
                // The carry goes into register 5, so 0x0FF is followed by 0x100.
                index++;
                fDac[4] = uint8(index);
                fDac[5] = uint8(index >> 8);
            }
        } else if (fDacKind == 1 && reg == 10) {
            fIndexed[fDac[0]] = value;
        } else if (fDacKind == 1 && reg == 11) {
            fCursorImage[fCursorAt++ % sizeof(fCursorImage)] = value;
        }
    }

    // Guards the registers, DAC state and busy count; accesses to the frame buffer window don't
    // take it.
    ModelLock fLock;
    pci_info fInfo;
    std::unique_ptr<CardSettings> fSettings;
    int fDacKind = 0;
    uint32 fMemory = 0;
    uint32 fRevision = 1;
    int fBusyReads = 2;
    // Status reads that will still report busy; each command sets it back to fBusyReads.
    int fBusy = 0;
    bool fStuck = false;
    uint8* fBase = nullptr;
    int fFd = -1;
    RegisterFile fFile{0x800000, 0x100};
    uint8 fDac[16] = {};
    uint8 fIndexed[1024] = {};
    uint8 fPalette[768] = {};
    uint32 fPaletteIndex = 0, fPaletteStep = 0;
    uint8 fCursorImage[256] = {};
    uint32 fCursorAt = 0;
};

class Bus : public PciBus {
public:
    Bus()
    {
        MachineDescription machine;
        load_machine_description(&machine);
        for (const MachineDevice* device : machine.OfKind("card")) {
            // The index counts accepted cards only. A line that yields no card or names another
            // model leaves no gap, and the next card takes its index, device number and memory
            // file.
            int32 index = int32(fCards.size());
            std::string model = device->Get("model");
            if (model == "imagine") {
                if (auto card = make_imagine128(*device, index))
                    fCards.push_back(std::move(card));
            } else if (model == "twinfire") {
                auto card = std::make_unique<TwinTurbo>(*device, index);
                if (card->Ok())
                    fCards.push_back(std::move(card));
            }
        }
    }
    int32 CountCards() override { return int32(fCards.size()); }
    PciCardModel* Card(int32 index) override
    {
        // The model stays owned by the bus. fCards is filled only in the constructor, so the
        // pointer is good as long as the bus is.
        return index >= 0 && index < int32(fCards.size()) ? fCards[size_t(index)].get() : nullptr;
    }

private:
    std::vector<std::unique_ptr<PciCardModel>> fCards;
};

// The module's driver entry: no device nodes, only the bus.
class PciDriver : public DeviceDriver {
public:
    const char* Name() const override { return "pci"; }
    std::vector<std::string> Paths() const override { return {}; }
    void Publish() override {}
    status_t Open(const std::string&, int, std::unique_ptr<DeviceHandle>*) override { return Y_ENTRY_NOT_FOUND; }
};

}   // namespace

extern "C" DeviceDriver* verdan_device_driver()
{
    // The description is read on the first call only; later calls register the same bus again.
    static Bus* bus = new Bus;   // lives as long as the team: drivers keep addresses into it
    register_pci_bus(bus);
    static PciDriver driver;
    return &driver;
}
