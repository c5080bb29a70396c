// The Imagine 128 card model.
//
//   card NAME model=imagine device=0x2339 variant=8 memory=4096 [dac=4|9|10|11]
//        [config18=HEX config1c=HEX config20=HEX config30=HEX] [narrow=1]
//        [busy_reads=N]
//
// Base register 0 is the card memory (the frame buffer, a file of the root),
// 1 the 64 KB aperture of memory window 1, 2 the memory again, 4 the
// register aperture, 5 the I/O ports (the configuration words at their port
// offsets). In the register aperture:
//   0x0000 display block: the DAC's eight byte ports at 4 n (and the
//          indexed-data byte at 0x98 of the kind-11 DAC), the display
//          registers 0x20-0x5C, from which the card scans out its picture;
//   0x2000 window block: window 1 shows card memory from the base in window
//          register 0x38; card addresses at or above the memory size alias
//          back into it, and with bit 2 of configuration word 0x1C set on a
//          board that lacks the second bank (narrow=1) address bit 3 is not
//          decoded;
//   0x4000 drawing engine: fills, copies and clipped lines into card memory;
//          a write of the second point (0x8C) starts a command;
//   0x8080 the configuration words mirrored (0x8080 + port offset).
// The DAC kind follows the board unless dac= names it: device 0x2309 has
// kind 9 with bit 10 of word 0x18 set, else 4; device 0x2339 kind 11 on
// variants 1-3, 9 on 10 and 11, else 10; the others kind 10.

#include "CardModels.h"

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <mutex>
#include <sys/mman.h>
#include <unistd.h>

namespace pci_models {

namespace {

static_assert(sizeof(wchar_t) == 4, "32-bit fills use wmemset");

const uint32 kDisplay = 0x0000, kWindow = 0x2000, kEngine = 0x4000;

uint32 power_of_two_at_least(uint64 value, uint64 minimum)
{
    uint64 size = minimum;
    while (size < value)
        size <<= 1;
    return uint32(size);
}

int16 high16(uint32 word)
{
    return int16(word >> 16);
}
int16 low16(uint32 word)
{
    return int16(word & 0xFFFF);
}

class Imagine128 : public PciCardModel {
public:
    Imagine128(const MachineDevice& device, int32 index)
    {
        memset(&fInfo, 0, sizeof(fInfo));
        fInfo.vendor_id = 0x105D;
        fInfo.device_id = uint16(device.GetNumber("device", 0x2339));
        fInfo.subsystem_id = uint16(device.GetNumber("variant", 0));
        fInfo.bus = 0;
        fInfo.device = uint8(index + 1);
        fInfo.class_base = 3;   // display controller
        fSettings = std::make_unique<CardSettings>(fInfo);
        fMemory = uint32(device.GetNumber("memory", 4096)) * 1024;
        if (fMemory == 0 || fMemory > 32u * 1024 * 1024)
            fMemory = 4u * 1024 * 1024;
        fNarrow = device.GetNumber("narrow", 0) != 0;
        fBusyReads = int(device.GetNumber("busy_reads", 2));
        uint32 aperture = power_of_two_at_least(fMemory, 4u * 1024 * 1024);
        fMemoryFd = card_memory_file(index, aperture);
        if (fMemoryFd >= 0) {
            void* memory = mmap(nullptr, aperture, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_32BIT, fMemoryFd, 0);
            fCardMemory = memory != MAP_FAILED ? static_cast<uint8*>(memory) : nullptr;
        }
        fWindow = static_cast<uint8*>(low_memory(0x10000, &fWindowFd));
        fRegisters = static_cast<uint8*>(low_memory(0x10000, &fRegisterFd));
        fOk = fCardMemory != nullptr && fWindow != nullptr && fRegisters != nullptr;
        if (!fOk)
            return;
        // The second mapping of the card memory for base register 2.
        void* again = mmap(nullptr, aperture, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_32BIT, fMemoryFd, 0);
        fInfo.base_registers[0] = address32(fCardMemory);
        fInfo.base_registers[1] = address32(fWindow);
        fInfo.base_registers[2] = again != MAP_FAILED ? address32(again) : 0;
        fInfo.base_registers[4] = address32(fRegisters);
        fInfo.base_registers[5] = 0xD000 + 0x100 * uint32(index);
        const uint32 busBase = 0xE0000000u + 0x04000000u * uint32(index);
        fInfo.base_registers_pci[0] = busBase;
        fInfo.base_registers_pci[1] = busBase + 0x02000000u;
        fInfo.base_registers_pci[2] = busBase;
        fInfo.base_registers_pci[4] = busBase + 0x03000000u;
        fInfo.base_register_sizes[0] = aperture;
        fInfo.base_register_sizes[1] = 0x10000;
        fInfo.base_register_sizes[2] = aperture;
        fInfo.base_register_sizes[4] = 0x10000;
        fInfo.base_register_sizes[5] = 0x100;
        // Configuration words: by default the memory bits follow the amount.
        uint32 kb = fMemory / 1024;
        fConfig[0x18] = uint32(device.GetNumber("config18", kb >= 8192 ? 0x400 : 0));
        fConfig[0x1C] = uint32(device.GetNumber("config1c", kb >= 4096 ? 0x4 : 0));
        fConfig[0x20] = uint32(device.GetNumber("config20", 0));
        fConfig[0x30] = uint32(device.GetNumber("config30", 0));
        fDacKind = int(device.GetNumber("dac", BoardDacKind()));
        if (fDacKind != 4 && fDacKind != 9 && fDacKind != 10 && fDacKind != 11)
            fDacKind = BoardDacKind();
    }

    bool Ok() const { return fOk; }
    const pci_info& Info() const override { return fInfo; }

    bool IsRegister(int bar, uint32) const override { return bar == 1 || bar == 4; }

    uint32 ReadRegister(int bar, uint32 offset, int size) override
    {
        std::lock_guard<ModelLock> locked(fLock);
        if (bar == 1)
            return WindowRead(offset, size);
        if (offset >= 0x8080 && offset < 0x8100)
            return ConfigRead(offset - 0x8080, size);
        if (offset < 0x20 && offset % 4 == 0)
            return DacRead(offset / 4);
        if (offset == 0x98)
            return DacRead(kDataPort11);
        if ((offset & ~3u) == kWindow + 0x28)   // window 1 status: the transfer is done
            return fFile.Read(offset, size) | (offset == 0x2028 || offset == 0x2029 ? 0x100 >> ((offset & 3) * 8) : 0);
        if (offset == kEngine + 0x08)
            return EngineStatus();
        if (offset == kEngine + 0x0C)
            return fStuck ? 1 : 0;   // the command queue is full while the engine hangs
        return fFile.Read(offset, size);
    }

    void WriteRegister(int bar, uint32 offset, int size, uint32 value) override
    {
        std::lock_guard<ModelLock> locked(fLock);
        if (bar == 1) {
            WindowWrite(offset, size, value);
            return;
        }
        if (offset >= 0x8080 && offset < 0x8100) {
            ConfigWrite(offset - 0x8080, size, value);
            return;
        }
        if (offset < 0x20 && offset % 4 == 0) {
            DacWrite(offset / 4, uint8(value));
            return;
        }
        if (offset == 0x98) {
            DacWrite(kDataPort11, uint8(value));
            return;
        }
        fFile.Write(offset, size, value);
        if (offset == kEngine + 0x8C)
            Execute();
    }

    uint32 ReadPort(uint32 offset, int size) override
    {
        std::lock_guard<ModelLock> locked(fLock);
        return ConfigRead(offset, size);
    }

    void WritePort(uint32 offset, int size, uint32 value) override
    {
        std::lock_guard<ModelLock> locked(fLock);
        ConfigWrite(offset, size, value);
    }

    status_t SetFault(const std::string& name, int32 value) override
    {
        std::lock_guard<ModelLock> locked(fLock);
        if (name == "engine_stuck")
            fStuck = value != 0;   // the engine never goes idle
        else if (name == "clock_unlocked")
            fClockUnlocked = value != 0;   // the kind-11 synthesiser never locks
        else
            return Y_BAD_VALUE;
        return Y_OK;
    }

    status_t Value(const std::string& name, int64* value) override
    {
        if (fSettings->Value(name, value))
            return Y_OK;
        std::lock_guard<ModelLock> locked(fLock);
        int32 n = 0, m = 0, p = 0;
        uint32 word = ClockWord(&n, &m, &p);
        if (name == "dac_kind")
            *value = fDacKind;
        else if (name == "clock_word")
            *value = word;
        else if (name == "pixel_clock")
            *value = ClockFrequency(n, m, p);
        else if (name == "clock_n")
            *value = n;
        else if (name == "clock_m")
            *value = m;
        else if (name == "clock_p")
            *value = p;
        else if (name == "cursor_shown")
            *value = CursorShown() ? 1 : 0;
        else if (name == "cursor_x")
            *value = CursorPosition(0);
        else if (name == "cursor_y")
            *value = CursorPosition(2);
        else if (name == "scanout_width")
            *value = ScanoutWidth();
        else if (name == "scanout_height")
            *value = fFile.Read(kDisplay + 0x40, 4);
        else if (name == "scanout_bits")
            *value = ScanoutBits();
        else if (name == "bad_blocks")
            *value = fBadBlocks;
        else
            return Y_BAD_VALUE;
        return Y_OK;
    }

    status_t Bytes(const std::string& name, std::vector<uint8>* bytes) override
    {
        std::lock_guard<ModelLock> locked(fLock);
        if (name == "palette") {
            bytes->assign(fPalette, fPalette + sizeof(fPalette));
        } else if (name == "cursor") {
            if (fDacKind == 4)
                bytes->assign(fCursor4, fCursor4 + sizeof(fCursor4));
            else if (fDacKind == 11)
                bytes->clear();
            else
                bytes->assign(fIndexed + 0x100, fIndexed + 0x200);
        } else if (name == "scanout") {
            // The visible picture: rows of the display width from the
            // display start, as the display registers select them.
            Scanout scan;
            scan.width = ScanoutWidth();
            scan.height = int32(fFile.Read(kDisplay + 0x40, 4));
            scan.bits = ScanoutBits();
            scan.start = fFile.Read(kDisplay + 0x28, 4);
            scan.pitch = fFile.Read(kDisplay + 0x2C, 4);
            scanout_bytes(scan, [this](uint64 offset) { return fCardMemory[offset % fMemory]; }, bytes);
        } else {
            return Y_BAD_VALUE;
        }
        return Y_OK;
    }

private:
    static const uint32 kDataPort11 = 100;   // the kind-11 data byte at 0x98

    int BoardDacKind() const
    {
        uint32 variant = fInfo.subsystem_id;
        switch (fInfo.device_id) {
        case 0x2309:
            return (fConfig.at(0x18) & 0x400) ? 9 : 4;
        case 0x2339:
            if (variant >= 1 && variant <= 3)
                return 11;
            return variant == 10 || variant == 11 ? 9 : 10;
        default:
            return 10;
        }
    }

    // ---- configuration words and window 1

    uint32 ConfigRead(uint32 offset, int size)
    {
        auto found = fConfig.find(offset & ~3u);
        uint32 word = found != fConfig.end() ? found->second : 0;
        uint32 shift = (offset & 3) * 8;
        return size == 4 ? word : (word >> shift) & (size == 2 ? 0xFFFF : 0xFF);
    }

    void ConfigWrite(uint32 offset, int size, uint32 value)
    {
        uint32& word = fConfig[offset & ~3u];
        uint32 shift = (offset & 3) * 8;
        uint32 mask = (size == 4 ? 0xFFFFFFFF : size == 2 ? 0xFFFFu : 0xFFu) << shift;
        word = (word & ~mask) | ((value << shift) & mask);
    }

    // The card memory byte that window 1 shows at an aperture offset.
    uint8* WindowByte(uint32 offset)
    {
        uint32 base = fFile.Read(kWindow + 0x38, 4) & ~0xFFFFu;
        uint64 address = uint64(base) + offset;
        if (fNarrow && (fConfig[0x1C] & 0x4))
            address &= ~uint64(8);   // the missing bank: address bit 3 is not decoded
        return fCardMemory + (address % fMemory);
    }

    uint32 WindowRead(uint32 offset, int size)
    {
        uint32 value = 0;
        for (int i = 0; i < size; i++)
            value |= uint32(*WindowByte(offset + uint32(i))) << (8 * i);
        return value;
    }

    void WindowWrite(uint32 offset, int size, uint32 value)
    {
        for (int i = 0; i < size; i++)
            *WindowByte(offset + uint32(i)) = uint8(value >> (8 * i));
    }

    // ---- the DAC

    // Kinds 9 and 10: indexed registers through ports 4 (index low), 5
    // (index high), 6 (data) and 7 (bit 0: the index advances), the cursor
    // image at 0x100-0x1FF. Kind 4: index at port 6, data at port 7, the
    // cursor image a stream at index 0x0A, the clock bytes a stream at
    // 0x2D after 0x2C selects the bank. Kind 11: the index at byte 0x00,
    // the data at 0x98, the clock as kind 4's. Every kind: palette write
    // index at port 0, red, green and blue in turn at port 1, pixel mask 2.
    uint8 DacRead(uint32 port)
    {
        if (fDacKind == 9 || fDacKind == 10) {
            if (port == 6) {
                uint32 index = (fPorts[4] | uint32(fPorts[5]) << 8) & 0x1FF;
                uint8 value = fIndexed[index];
                if (fPorts[7] & 1)
                    AdvanceIndex();
                return value;
            }
        } else if (fDacKind == 4) {
            if (port == 7)
                return fRegs[fPorts[6]];
        } else if (port == kDataPort11) {
            uint8 value = fRegs[fIndex11];
            if (fIndex11 == 0x2D && fRegs[0x2C] == 3 && !fClockUnlocked)
                value |= 0x40;   // the synthesiser has locked
            return value;
        }
        return port < 8 ? fPorts[port] : 0;
    }

    void AdvanceIndex()
    {
        uint32 index = (fPorts[4] | uint32(fPorts[5]) << 8) + 1;
        fPorts[4] = uint8(index);
        fPorts[5] = uint8(index >> 8);
    }

    void DacWrite(uint32 port, uint8 value)
    {
        if (port == 1) {
            fPalette[(fPaletteIndex * 3 + fPaletteStep) % 768] = value;
            if (++fPaletteStep == 3) {
                fPaletteStep = 0;
                fPaletteIndex = (fPaletteIndex + 1) & 0xFF;
            }
            return;
        }
        if (port == 0) {
            fPaletteIndex = value;
            fPaletteStep = 0;
            if (fDacKind == 11)
                fIndex11 = value;
        }
        if (fDacKind == 11 && port == kDataPort11) {
            StreamWrite(fIndex11, value);
            return;
        }
        if (port >= 8)
            return;
        fPorts[port] = value;
        if ((fDacKind == 9 || fDacKind == 10) && port == 6) {
            uint32 index = (fPorts[4] | uint32(fPorts[5]) << 8) & 0x1FF;
            fIndexed[index] = value;
            if (fPorts[7] & 1)
                AdvanceIndex();
        } else if (fDacKind == 4 && port == 6) {
            if (value == 0x0A)
                fCursorAt = 0;
        } else if (fDacKind == 4 && port == 7) {
            if (fPorts[6] == 0x0A)
                fCursor4[fCursorAt++ % sizeof(fCursor4)] = value;
            else
                StreamWrite(fPorts[6], value);
        }
    }

    // A register write of kinds 4 and 11: the clock bank's bytes arrive one
    // after the other at 0x2D.
    void StreamWrite(uint8 index, uint8 value)
    {
        if (index == 0x2C)
            fClockAt = 0;
        if (index == 0x2D) {
            fClockBank[fRegs[0x2C] & 3][fClockAt % 3] = value;
            fClockAt++;
        }
        fRegs[index] = value;
    }

    // The pixel clock word as the driver's search forms it, and its N, M, P.
    uint32 ClockWord(int32* n, int32* m, int32* p) const
    {
        if (fDacKind == 9 || fDacKind == 10) {
            uint8 low = fIndexed[0x20], high = fIndexed[0x21];
            *p = low >> 6;
            *m = (low & 0x3F) + 65;
            *n = high;
            return uint32(high) << 8 | low;
        }
        const uint8* bytes = fClockBank[0];
        uint32 word = uint32(bytes[1]) << 16 | uint32(bytes[0]) << 8 | bytes[2];
        if (fDacKind == 4) {
            *n = bytes[0] + 2;
            *m = bytes[1] + 2;
            *p = bytes[2] & 3;
        } else {
            *n = 65 - (bytes[0] & 0x7F);
            *m = 65 - bytes[1];
            *p = bytes[2] & 3;
        }
        return word;
    }

    int64 ClockFrequency(int32 n, int32 m, int32 p) const
    {
        if (n <= 0)
            return 0;
        if (fDacKind == 9 || fDacKind == 10) {
            int64 cf = 25175000 / n;
            if (p < 3)
                cf >>= 1;
            int64 v = cf * m;
            return p < 2 ? v >> (2 - p) : v;
        }
        if (fDacKind == 4)
            return ((int64(14318180) / n) * m * 8) >> p;
        return (((int64(14318180) * m) / n) * 8) >> p;
    }

    bool CursorShown() const
    {
        if (fDacKind == 9 || fDacKind == 10)
            return (fIndexed[0x30] & 3) == 2;
        if (fDacKind == 4)
            return (fRegs[0x06] & 0x40) != 0;
        return false;
    }

    int32 CursorPosition(int first) const
    {
        if (fDacKind == 9 || fDacKind == 10)
            return int16(fIndexed[0x31 + first] | fIndexed[0x32 + first] << 8);
        if (fDacKind == 4)
            return int16(fRegs[first] | fRegs[first + 1] << 8);
        return 0;
    }

    // Bits per pixel the DAC is set to take.
    int32 ScanoutBits() const
    {
        if (fDacKind == 9 || fDacKind == 10) {
            switch (fIndexed[0x0A]) {
            case 4: return fIndexed[0x0C] == 0xC5 ? 15 : 16;
            case 6: return 32;
            default: return 8;
            }
        }
        switch (fRegs[0x18]) {
        case 0x0C: return 15;
        case 0x0D: case 0x05: return 16;
        case 0x0E: case 0x06: return 32;
        default: return 8;
        }
    }

    // The display width from the horizontal active register: kind 4 counts
    // groups of 4 pixels (or pixels), the others groups of a number of bits of pixel
    // data (128 on kind 9, 64 on kind 10, 32 with bit 29 of display
    // control 0x5C and on kind 11).
    int32 ScanoutWidth() const
    {
        uint32 active = fFile.Read(kDisplay + 0x30, 4);
        if (fDacKind == 4)   // register 0x1B in its 0x4x mode counts single pixels
            return int32((fRegs[0x1B] & 0xF0) == 0x40 ? active : active * 4);
        int32 bits = ScanoutBits() == 15 ? 16 : ScanoutBits();
        uint32 unit = 32;
        if (fDacKind != 11 && !(fFile.Read(kDisplay + 0x5C, 4) & 0x20000000))
            unit = fDacKind == 9 ? 128 : 64;
        return int32(active * (unit / uint32(bits)));
    }

    // ---- the drawing engine

    uint32 EngineStatus()
    {
        if (fStuck)
            return 0x3;
        if (fBusy > 0) {
            fBusy--;
            return 0x3;
        }
        return 0;
    }

    uint32 Engine(uint32 offset) const { return fFile.Read(kEngine + offset, 4); }

    int32 EngineBytesPerPixel() const
    {
        switch ((Engine(0x20) >> 24) & 7) {
        case 1: case 5: return 2;
        case 2: return 4;
        default: return 1;
        }
    }

    // The clip rectangle of the command being drawn (all of it when off).
    void LoadClip()
    {
        if (Engine(0x60) != 2) {
            fClip[0] = fClip[1] = -(1 << 30);   // far beyond any 16-bit coordinate, with room to subtract
            fClip[2] = fClip[3] = 1 << 30;
            return;
        }
        uint32 topLeft = Engine(0x80), bottomRight = Engine(0x84);
        fClip[0] = high16(topLeft), fClip[1] = low16(topLeft);
        fClip[2] = high16(bottomRight), fClip[3] = low16(bottomRight);
    }

    bool Clipped(int32 x, int32 y) const
    {
        return x < fClip[0] || y < fClip[1] || x > fClip[2] || y > fClip[3];
    }

    uint8* Pixel(uint32 origin, uint32 pitch, int32 x, int32 y, int32 bytes)
    {
        if (x < 0 || y < 0)
            return nullptr;
        uint64 at = uint64(origin) + uint64(y) * pitch + uint64(x) * uint64(bytes);
        return at + uint64(bytes) <= fMemory ? fCardMemory + at : nullptr;
    }

    void Plot(int32 x, int32 y, int32 bytes, uint32 color)
    {
        if (Clipped(x, y))
            return;
        if (uint8* pixel = Pixel(Engine(0x2C), Engine(0x44), x, y, bytes))
            memcpy(pixel, &color, size_t(bytes));
    }

    void Execute()
    {
        fBusy = fBusyReads;
        LoadClip();
        int32 bytes = EngineBytesPerPixel();
        uint32 color = Engine(0x68);
        uint32 first = Engine(0x88), second = Engine(0x8C);
        if (Engine(0x50) == 2) {
            Line(high16(first), low16(first), high16(second), low16(second), bytes, color);
            return;
        }
        if (Engine(0x50) != 1)
            return;
        uint32 size = Engine(0x90);
        int32 width = int32(size >> 16), height = int32(size & 0xFFFF);
        if (width == 0 || height == 0)
            return;
        // The 0x2309 chip's flaw that the driver works around: blocks of
        // some widths come out wrong (here: not at all).
        if (fInfo.device_id == 0x2309) {
            static const int32 kLow[4] = {98, 50, 26, 0}, kHigh[4] = {128, 64, 32, 0};
            uint32 index = (Engine(0x20) >> 24) & 3;
            if (width >= kLow[index] && width <= kHigh[index]) {
                fBadBlocks++;
                return;
            }
        }
        uint32 direction = Engine(0x94);
        bool upwards = (direction & 1) != 0, leftwards = (direction & 2) != 0;
        if (fInfo.device_id == 0x493D)
            leftwards = false;   // this chip copies a row through a buffer, only left to right
        if (Engine(0x58) == 1) {
            Fill(high16(second), low16(second), width, height, upwards, leftwards, bytes, color);
            return;
        }
        Copy(high16(first), low16(first), high16(second), low16(second), width, height, upwards, leftwards, bytes);
    }

    void Fill(int32 x, int32 y, int32 width, int32 height, bool upwards, bool leftwards, int32 bytes, uint32 color)
    {
        int32 left = leftwards ? x - width + 1 : x, top = upwards ? y - height + 1 : y;
        int32 right = left + width - 1, bottom = top + height - 1;
        left = std::max({left, fClip[0], 0});
        top = std::max({top, fClip[1], 0});
        right = std::min(right, fClip[2]);
        bottom = std::min(bottom, fClip[3]);
        uint32 origin = Engine(0x2C), pitch = Engine(0x44);
        for (int32 row = top; row <= bottom; row++) {
            uint8* first = Pixel(origin, pitch, left, row, bytes);
            uint8* last = Pixel(origin, pitch, right, row, bytes);
            if (first == nullptr || last == nullptr) {   // the row leaves the card memory
                for (int32 column = left; column <= right; column++)
                    Plot(column, row, bytes, color);
                continue;
            }
            int32 count = right - left + 1;
            if (bytes == 1)
                memset(first, int(color & 0xFF), size_t(count));
            else if (bytes == 2)
                std::fill_n(reinterpret_cast<uint16*>(first), count, uint16(color));
            else   // wchar_t is 32 bits here: the C library's fast word fill
                wmemset(reinterpret_cast<wchar_t*>(first), wchar_t(color), size_t(count));
        }
    }

    // Row by row in the engine's order; within a row pixel by pixel in its
    // direction (so a copy in the wrong direction smears), except on the
    // chip that buffers each row.
    void Copy(int32 sx, int32 sy, int32 dx, int32 dy, int32 width, int32 height, bool upwards, bool leftwards,
        int32 bytes)
    {
        uint32 source = Engine(0x28), sourcePitch = Engine(0x40);
        uint32 target = Engine(0x2C), targetPitch = Engine(0x44);
        bool buffered = fInfo.device_id == 0x493D;
        // The columns of the row, left to right, as source and target x.
        int32 fromLeft = leftwards ? sx - width + 1 : sx, toLeft = leftwards ? dx - width + 1 : dx;
        int32 skip = std::max({0, fClip[0] - toLeft, -toLeft, -fromLeft});
        int32 keep = std::min(width, fClip[2] - toLeft + 1) - skip;
        if (keep <= 0)
            return;
        fromLeft += skip, toLeft += skip;
        size_t length = size_t(keep) * size_t(bytes);
        // When every row lies inside the card memory, the rows are stepped
        // through by their pitch.
        int32 lastFromY = upwards ? sy - height + 1 : sy + height - 1, lastToY = upwards ? dy - height + 1 : dy + height - 1;
        bool inside = Pixel(source, sourcePitch, fromLeft, sy, bytes) != nullptr
            && Pixel(source, sourcePitch, fromLeft + keep - 1, sy, bytes) != nullptr
            && Pixel(source, sourcePitch, fromLeft, lastFromY, bytes) != nullptr
            && Pixel(source, sourcePitch, fromLeft + keep - 1, lastFromY, bytes) != nullptr
            && Pixel(target, targetPitch, toLeft, dy, bytes) != nullptr
            && Pixel(target, targetPitch, toLeft + keep - 1, dy, bytes) != nullptr
            && Pixel(target, targetPitch, toLeft, lastToY, bytes) != nullptr
            && Pixel(target, targetPitch, toLeft + keep - 1, lastToY, bytes) != nullptr;
        for (int32 r = 0; r < height; r++) {
            int32 fromY = upwards ? sy - r : sy + r, toY = upwards ? dy - r : dy + r;
            if (toY < fClip[1] || toY > fClip[3])
                continue;
            uint8* from;
            uint8* to;
            if (inside) {
                from = fCardMemory + source + int64(fromY) * sourcePitch + int64(fromLeft) * bytes;
                to = fCardMemory + target + int64(toY) * targetPitch + int64(toLeft) * bytes;
            } else {
                from = Pixel(source, sourcePitch, fromLeft, fromY, bytes);
                to = Pixel(target, targetPitch, toLeft, toY, bytes);
                if (from == nullptr || to == nullptr || Pixel(source, sourcePitch, fromLeft + keep - 1, fromY, bytes) == nullptr
                    || Pixel(target, targetPitch, toLeft + keep - 1, toY, bytes) == nullptr)
                    continue;   // outside the card memory
            }
            // A row the engine reads while it writes it smears in the
            // direction it runs, unless the chip buffers the row.
            bool smears = !buffered && to != from && to < from + length && from < to + length
                && (leftwards ? to < from : to > from);
            if (!smears) {
                memmove(to, from, length);
            } else if (leftwards) {
                for (size_t k = length; k-- > 0;)
                    to[k] = from[k];
            } else {
                for (size_t k = 0; k < length; k++)
                    to[k] = from[k];
            }
        }
    }

    // The line from one point to the other, both included, as the
    // renderer's Bresenham steps it, pixels outside the clip left out.
    void Line(int32 x0, int32 y0, int32 x1, int32 y1, int32 bytes, uint32 color)
    {
        int32 dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
        int32 sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
        int32 err = dx + dy;
        while (true) {
            Plot(x0, y0, bytes, color);
            if (x0 == x1 && y0 == y1)
                return;
            int32 e2 = 2 * err;
            if (e2 >= dy) {
                err += dy;
                x0 += sx;
            }
            if (e2 <= dx) {
                err += dx;
                y0 += sy;
            }
        }
    }

    ModelLock fLock;
    pci_info fInfo;
    std::unique_ptr<CardSettings> fSettings;
    bool fOk = false;
    bool fNarrow = false;
    bool fStuck = false;
    bool fClockUnlocked = false;
    int fDacKind = 10;
    int fBusyReads = 2;
    int fBusy = 0;
    int64 fBadBlocks = 0;
    uint32 fMemory = 0;
    uint8* fCardMemory = nullptr;
    uint8* fWindow = nullptr;
    uint8* fRegisters = nullptr;
    int fMemoryFd = -1, fWindowFd = -1, fRegisterFd = -1;
    RegisterFile fFile{0, 0x10000};
    std::map<uint32, uint32> fConfig;
    uint8 fPorts[8] = {};
    uint8 fIndexed[0x200] = {};
    uint8 fRegs[256] = {};
    uint8 fIndex11 = 0;
    uint8 fClockBank[4][3] = {};
    uint32 fClockAt = 0;
    int32 fClip[4] = {};
    uint8 fCursor4[1024] = {};
    uint32 fCursorAt = 0;
    uint8 fPalette[768] = {};
    uint32 fPaletteIndex = 0, fPaletteStep = 0;
};

}   // namespace

std::unique_ptr<PciCardModel> make_imagine128(const MachineDevice& device, int32 index)
{
    auto card = std::make_unique<Imagine128>(device, index);
    if (!card->Ok())
        return nullptr;
    return card;
}

}   // namespace pci_models
