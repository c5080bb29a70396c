// imagine: the display driver of Imagine 128 cards (PCI vendor 0x105D).
//
// One source for three builds, chosen by IMAGINE_BUILD: 3 is the newest
// (devices 0x2309, 0x2339, 0x493D and 0x5348, 15-bit spaces, sync_engine
// and the 16-bit hooks), 2 the second (as the newest, but no hardware
// cursor on the kind-4 DAC and that DAC programmed in pixels), 1 the
// earliest (devices 0x2309 and 0x2339, 8 and 32 bits per pixel for frame
// buffers, hooks 0-9 that wait for the engine themselves, a 100-byte state).
//
// The card's registers lie in base register 4: the display block (DAC ports
// and display registers) at 0, the memory windows at 0x2000, the drawing
// engine at 0x4000 and the configuration words mirrored at 0x8080. Two
// benaphores guard the engine and the DAC; when both are taken the engine
// lock comes first.

#include "graphics/CardLock.h"
#include "graphics/GraphicsCard.h"

#include "ground/Kernel.h"
#include "ground/Pci.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#ifndef IMAGINE_BUILD
#define IMAGINE_BUILD 3
#endif

namespace {

// Plain constants, not preprocessor switches: the branches chosen by kNewest and kEarliest are
// ordinary ifs, so the code of each build must compile in all of them.
const bool kNewest = IMAGINE_BUILD == 3;
const bool kEarliest = IMAGINE_BUILD == 1;

// ---- driver state (the clone information)

#pragma pack(push, 1)
struct State {
    // The fields are packed and their order is an interface: get_card_info's neighbours
    // GET_CLONE_INFO and SET_CLONED_CARD move this block as raw bytes. The fields up to port32
    // fill exactly 100 bytes (23 of four bytes, four of two), so a new field may not go among them
    // without shifting the earliest build's layout.
    uint32 device_id;
    // 4, 9, 10 or 11 once detect_dac_kind has recognised the card, and 0 before that. It selects
    // the clock search, the DAC programming and the cursor code.
    int32 dac_kind;
    // Stays 0 until size_memory has run, which close_card uses to tell whether set-up got far
    // enough for the card to be switched off.
    int32 memory_kb;
    // A byte offset into card memory, with the result of row_boundary_offset already added.
    int32 display_start;
    int32 bytes_per_row;
    int32 display_width;
    int32 display_height;
    int32 fb_width;
    int32 fb_height;
    int32 display_x;
    int32 display_y;
    // Keeps 15 apart from 16 because the DAC and the engine format differ, although both take two
    // bytes a pixel. Memory arithmetic therefore needs bytes_per_pixel or a rounded-up depth.
    int32 bits_per_pixel;
    uint32 fb_address;
    float refresh;
    // Position and size are percentages with 50 as the middle; horizontal_timing turns the
    // horizontal pair into blanking and front porch.
    int16 h_position;
    int16 h_size;
    int16 v_position;
    int16 v_size;
    int32 h_blank;
    int32 v_blank;
    uint32 current_space;
    // The mode table row whose vertical timing and flags are programmed. It is -1 until the first
    // CONFIGURE_CARD succeeds, and mode_set tests just that.
    int32 current_row;
    // The result of the latest search in configure_card, reset to -1 when a search starts.
    // refresh_range reads its vertical blanking, so it must be set before clamp_refresh is called.
    int32 found_row;
    uint32 space_mask;
    int32 cursor_shown;
    // Lets set_cloned_card find the same card again by its place in the PCI enumeration.
    int32 pci_index;
    int32 port32;
    // Not in the earliest build's 100 bytes:
    int32 align128;
    // Bytes to which the newer builds round each row and the horizontal start of the display: 16,
    // or 128 when align128 is set.
    int32 row_alignment;
    int32 bytes_per_pixel;
};
#pragma pack(pop)
// Fails the build when a field is added or resized without a matching change to the sizes used for
// cloning.
static_assert(sizeof(State) == 112, "the state block is 112 bytes");
const uint32 kCloneSize = kEarliest ? 100 : 112;

// The values follow the field order. The current space of all ones equals no single space bit, so
// the first configure_card takes the full path that sets the geometry and clears the screen.
const State kInitialState = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 8, 0, 60.1f, 50, 50, 50, 50, 0, 0, 0xFFFFFFFF, -1,
    -1, 0, 0, -1, 0, 0, 16, 0};

State gState = kInitialState;

pci_info gPci;
uint32 gIoBase = 0;
// Null until map_blocks has run; opened() uses this pointer as the sign that a card is present.
uint8* gDisplay = nullptr;   // the five register blocks
uint8* gWindow = nullptr;
uint8* gEngine = nullptr;
uint8* gEngine2 = nullptr;
uint8* gMirror = nullptr;
graphics_card::CardLock gEngineLock, gDacLock;

// How long a wait for the engine or the clock may last before it gives up.
const bigtime_t kWaitTimeout = 1000000;

// ---- mode table

struct ModeRow {
    // One row for each pairing of space and refresh rate. vblank, vfront and vsync are counted in
    // lines and go to display registers 0x44, 0x48 and 0x4C; the flag bits steer the DAC
    // programming.
    uint32 space, width, height, bits, hz, vblank, vfront, vsync, spare, flags;
};

// Expands the compact size list into rows, size by size, then depth by depth, then rate by rate.
// The rates of a size must stay in falling order, because configure_card keeps the last row that
// is still fast enough.
std::vector<ModeRow> build_mode_table()
{
    struct Timing {
        uint32 hz, words[5];
    };
    struct Size {
        uint32 width, height;
        std::vector<Timing> timings;
    };
    const Size sizes[] = {
        {640, 480, {{85, {29, 1, 3, 0, 0}}, {75, {20, 1, 3, 0, 0}}, {72, {40, 9, 3, 8, 0}}, {60, {45, 10, 2, 8, 0}}}},
        {800, 600,
            {{85, {31, 1, 3, 0, 0x600}}, {75, {25, 1, 3, 0, 0x600}}, {72, {66, 37, 6, 0, 0x600}},
                {60, {28, 1, 4, 0, 0x600}}}},
        {1024, 768, {{85, {40, 1, 3, 0, 0}}, {75, {32, 1, 3, 0, 0}}, {70, {38, 3, 6, 0, 0}}, {60, {38, 3, 6, 0, 0}}}},
        {1152, 900,
            {{85, {47, 1, 3, 0, 0x600}}, {75, {36, 1, 3, 0, 0x600}}, {70, {50, 1, 3, 0, 0x600}},
                {60, {36, 1, 3, 0, 0x600}}}},
        {1280, 1024, {{85, {48, 1, 3, 0, 0x600}}, {75, {42, 1, 3, 0, 0x600}}, {60, {42, 1, 3, 0, 0x600}}}},
        {1600, 1200,
            {{85, {59, 1, 3, 0, 0x600}}, {80, {50, 1, 3, 0, 0x600}}, {75, {50, 1, 3, 0, 0x600}},
                {70, {50, 1, 3, 0, 0x600}}, {65, {50, 1, 3, 0, 0x600}}, {60, {50, 1, 3, 0, 0x600}}}},
    };
    std::vector<ModeRow> rows;
    for (const Size& size : sizes) {
        for (uint32 bits : {8u, 15u, 16u, 32u}) {
            if (kEarliest && bits == 15)
                continue;
            // A size and depth with no entry in kScreenSpaces keeps 0 here, so its rows add
            // nothing to the space mask and cannot be chosen by configure_card.
            uint32 space = 0;
            for (const screen_space_entry& entry : kScreenSpaces)
                if (uint32(entry.width) == size.width && uint32(entry.height) == size.height
                    && uint32(entry.bits_per_pixel) == bits)
                    space = entry.bit;
            for (const Timing& t : size.timings)
                rows.push_back({space, size.width, size.height, bits, t.hz, t.words[0], t.words[1], t.words[2],
                    t.words[3], t.words[4]});
        }
    }
    return rows;
}

const std::vector<ModeRow>& mode_table()
{
    // Built on first use and never changed afterwards, so references to its rows, such as the one
    // set_mode holds, stay valid.
    static const std::vector<ModeRow> table = build_mode_table();
    return table;
}

// ---- register access

uint32 rd(uint8* block, uint32 offset)
{
    return card_read32(block + offset);
}
void wr(uint8* block, uint32 offset, uint32 value)
{
    card_write32(block + offset, value);
}
uint8 dac_in(int port)
{
    // DAC ports are one byte wide but lie four bytes apart: port 6 is at offset 0x18 of the
    // display block.
    return card_read8(gDisplay + 4 * port);
}
void dac_out(int port, uint32 value)
{
    card_write8(gDisplay + 4 * port, uint8(value));
}

// The configuration words, through the I/O ports or their mirror.
bool config_through_ports()
{
    // Depends on gState.device_id, so open_card stores the device before its first config_read or
    // config_write.
    return kEarliest || gState.device_id == 0x2309;
}
uint32 config_read(uint32 port)
{
    if (config_through_ports())
        return read_isa_io(0, reinterpret_cast<void*>(uintptr_t(gIoBase + port)), 4);
    // The mirror block starts at 0x8000 of the register space, so port 0x1C is read at 0x809C.
    return rd(gMirror, 0x80 + port);
}
void config_write(uint32 port, uint32 value)
{
    if (config_through_ports())
        write_isa_io(0, reinterpret_cast<void*>(uintptr_t(gIoBase + port)), 4, value);
    else
        wr(gMirror, 0x80 + port, value);
}
// Uses the I/O ports whatever the device is. open_card needs this for its first writes, which come
// before any access to the memory-mapped blocks.
void port_write(uint32 port, uint32 value)
{
    write_isa_io(0, reinterpret_cast<void*>(uintptr_t(gIoBase + port)), 4, value);
}
uint32 port_read(uint32 port)
{
    return read_isa_io(0, reinterpret_cast<void*>(uintptr_t(gIoBase + port)), 4);
}

// ---- locks

void lock_engine() { gEngineLock.Lock(); }
void unlock_engine() { gEngineLock.Unlock(); }
void lock_dac() { gDacLock.Lock(); }
void unlock_dac() { gDacLock.Unlock(); }

void create_card_sems()
{
    gEngineLock.Create("I128 ge sem");
    gDacLock.Create("I128 dac sem");
}

void delete_card_sems()
{
    // Deleted in the reverse of the order in which they are created and taken.
    gDacLock.Delete();
    gEngineLock.Delete();
}

// ---- the drawing engine

// Waits until the command queue takes a command: false when it never does.
bool engine_wait_queue()
{
    // An empty queue is answered with one register read; the clock is consulted only when there is
    // something to wait for.
    if (rd(gEngine, 0x0C) == 0)
        return true;
    bigtime_t end = system_time() + kWaitTimeout;
    while (rd(gEngine, 0x0C) != 0)
        if (system_time() > end)
            return false;
    return true;
}

bool wait_status_clear(uint32 bits)
{
    // Returns once all the given bits are clear; one bit still set keeps it waiting.
    if ((rd(gEngine, 0x08) & bits) == 0)
        return true;
    bigtime_t end = system_time() + kWaitTimeout;
    while (rd(gEngine, 0x08) & bits)
        if (system_time() > end)
            return false;
    return true;
}

bool engine_wait_idle()
{
    // Two waits in a fixed order, bits 0 and 1 first and bit 3 after them. Each has its own time
    // limit, so a stuck engine can hold the caller for about two seconds, while a failure of the
    // first wait skips the second.
    return wait_status_clear(0x3) && wait_status_clear(0x8);
}

void set_engine_origin(uint32 offset)
{
    engine_wait_queue();
    wr(gEngine, 0x30, offset);
}

void set_source_buffer(uint32 origin, uint32 pitch, uint32 format)
{
    engine_wait_queue();
    wr(gEngine, 0x28, origin);
    wr(gEngine, 0x40, pitch);
    // The two masks are complements, so only the source's own bits of register 0x20 change and the
    // destination's settings survive. Bits 24 to 26, the pixel format, belong to both this mask
    // and the one in set_dest_buffer; the two calls must therefore be given the same format.
    wr(gEngine, 0x20, (rd(gEngine, 0x20) & 0xB8FF7CFF) | (format & 0x47008300));
}

void set_dest_buffer(uint32 origin, uint32 pitch, uint32 format)
{
    engine_wait_queue();
    wr(gEngine, 0x2C, origin);
    wr(gEngine, 0x44, pitch);
    wr(gEngine, 0x20, (rd(gEngine, 0x20) & 0xF88003E1) | (format & 0x077FFC1E));
    // Setting a destination also turns clipping off. A caller that wants a clip rectangle has to
    // call set_clip afterwards.
    wr(gEngine, 0x60, 0);
}

void set_masks_and_rop(uint32 a, uint32 b, uint32 rop, uint32 c)
{
    engine_wait_queue();
    wr(gEngine, 0x70, a);
    wr(gEngine, 0x74, b);
    wr(gEngine, 0x48, rop);
    wr(gEngine, 0x24, c);
}

void set_colors(uint32 foreground, uint32 background, uint32 c, uint32 d)
{
    engine_wait_queue();
    // The colours are byte-swapped here, whereas the drawing hooks write register 0x68 directly
    // with colours as they are. The values passed in this code, 0 and 0xFFFFFFFF, read the same in
    // both orders.
    wr(gEngine, 0x68, __builtin_bswap32(foreground));
    wr(gEngine, 0x6C, __builtin_bswap32(background));
    wr(gEngine, 0x38, c);
    wr(gEngine, 0x3C, d);
}

void set_engine_words(uint32 a, uint32 b)
{
    engine_wait_queue();
    wr(gEngine, 0x78, a);
    wr(gEngine, 0x7C, b);
}

uint32 point(int32 x, int32 y)
{
    // x takes the upper half and y the lower. Without the mask a negative y would spill into x:
    // point(5, -1) must give 0x0005FFFF.
    return (uint32(x) << 16) | (uint32(y) & 0xFFFF);
}

void set_clip(int16 left, int16 top, int16 right, int16 bottom)
{
    engine_wait_queue();
    // Each value sign-extended before the OR, as the chip wants it.
    wr(gEngine, 0x80, (uint32(int32(left)) << 16) | uint32(int32(top)));
    wr(gEngine, 0x84, (uint32(int32(right)) << 16) | uint32(int32(bottom)));
    // Clipping is switched on last, when both corners are in place. It stays on for later
    // commands, which is why each drawing hook without a clip writes 0 to 0x60 itself.
    wr(gEngine, 0x60, 2);
}

void engine_line(int32 x1, int32 y1, int32 x2, int32 y2)
{
    engine_wait_queue();
    // Register 0x50 selects the command: 2 for a line here, 1 for a block in engine_block. The end
    // point at 0x8C is written last, as it is for blocks.
    wr(gEngine, 0x50, 2);
    wr(gEngine, 0x58, 1);
    wr(gEngine, 0x88, point(x1, y1));
    wr(gEngine, 0x8C, point(x2, y2));
}

// The chip constants of the 0x2309 block split, by pixel format.
const struct {
    // A block whose width lies from lowest to highest is cut by piece pixels. What remains always
    // falls below lowest, so one cut is enough: at 8 bits a width of 128 leaves 96, below 98. A
    // piece of 0 means no cutting.
    uint32 lowest, highest, piece;
} kSplit[4] = {{98, 128, 32}, {50, 64, 16}, {26, 32, 8}, {0, 0, 0}};

void issue_block(int32 x0, int32 y0, int32 x1, int32 y1, uint32 width, uint32 height)
{
    // The size goes out before the two corners. Width is in the upper half: 100 by 20 is
    // 0x00640014.
    wr(gEngine, 0x90, (width << 16) | height);
    wr(gEngine, 0x88, point(x0, y0));
    wr(gEngine, 0x8C, point(x1, y1));
}

// A block command; on device 0x2309 a block of a width the chip gets wrong
// goes out in two parts. For a copy the part whose source the other part
// overwrites goes first, so an overlapping copy stays whole.
void engine_block(int32 x0, int32 y0, int32 x1, int32 y1, uint32 width, uint32 height, uint32 direction,
    bool copy = false)
{
    // The caller must have set register 0x58 (1 for a fill, 0 for a copy), the colour and the
    // clipping. x0, y0 is the source and x1, y1 the destination, each given at the corner where
    // the copy starts.
    engine_wait_queue();
    wr(gEngine, 0x50, 1);
    wr(gEngine, 0x94, direction);
    width &= 0xFFFF;
    height &= 0xFFFF;
    if (gState.device_id == 0x2309) {
        // Reads the depth back from the bits that pixel_format put in register 0x20: 0 for 8 bits,
        // 1 for 15 and 16, 2 for 32. The 16-bit format's extra bit 26 is masked off, so it shares
        // the row of 15 bits.
        uint32 index = (rd(gEngine, 0x20) >> 24) & 3;
        uint32 piece = kSplit[index].piece;
        if (piece != 0 && width >= kSplit[index].lowest && width <= kSplit[index].highest) {
            // Direction bit 1 means the copy runs from right to left and x0 is the right edge, so
            // the second part then starts to the left of the first.
            int32 step = (direction & 2) ? -int32(piece) : int32(piece);
            // Example at 8 bits, 100 pixels wide, from x 10 to x 20, left to right: the piece
            // would write columns 20 to 51 and destroy source columns 42 to 51 of the rest. So
            // columns 42 to 109 go first, and then 10 to 41.
            bool restFirst = copy && ((step > 0 && x1 > x0) || (step < 0 && x1 < x0));
            if (restFirst) {
                issue_block(x0 + step, y0, x1 + step, y1, width - piece, height);
                engine_wait_queue();
                issue_block(x0, y0, x1, y1, piece, height);
                return;
            }
            issue_block(x0, y0, x1, y1, piece, height);
            x0 += step;
            x1 += step;
            width -= piece;
            // The second part is another command, so the queue must have taken the first before
            // its registers are written again.
            engine_wait_queue();
        }
    }
    issue_block(x0, y0, x1, y1, width, height);
}

void engine_rect(int32 left, int32 top, int32 right, int32 bottom)
{
    engine_wait_queue();
    wr(gEngine, 0x58, 1);
    // The edges are inclusive, so left 10 and right 19 make a width of 10. A fill has no source,
    // hence the zero coordinates, and the copy flag keeps its default because the order of the two
    // parts does not matter.
    engine_block(0, 0, left, top, uint32(right - left + 1) & 0xFFFF, uint32(bottom - top + 1) & 0xFFFF, 0);
}

// ---- geometry helpers

int32 bytes_per_pixel()
{
    // The earliest build accepts only 8 and 32 bits, so the division is exact there. In the newer
    // ones the stored field already has 15 bits rounded up to two bytes.
    return kEarliest ? gState.bits_per_pixel / 8 : gState.bytes_per_pixel;
}

int32 round_up(int32 value, int32 alignment)
{
    // Rounds to a multiple of the alignment, which need not be a power of two: 1281 with 16 gives
    // 1296. The value must not be negative.
    return (value + alignment - 1) / alignment * alignment;
}

uint32 row_boundary_offset()
{
    // Frame buffers of four megabytes or more are shifted so that a row starts exactly on the
    // four-megabyte boundary and none straddles it. At 1280 by 1024 with 5120 bytes a row the
    // shift is 4194304 % 5120 = 1024, and row 819 then begins at the boundary. The display start,
    // the engine buffers and the address given to the system must all include the same shift.
    const uint32 fourMegabytes = 4194304;
    if (kEarliest) {
        // The row length is computed from the width here because this build leaves no padding
        // between rows in the modes it configures.
        uint32 row = uint32(gState.bits_per_pixel / 8 * gState.fb_width);
        if (uint64(gState.fb_width) * uint64(gState.fb_height) * uint64(gState.bits_per_pixel) / 8 < fourMegabytes
            || row == 0)
            return 0;
        return fourMegabytes % row;
    }
    // Before a mode is set the row length is 0, and this test also keeps it from becoming a
    // divisor.
    if (uint64(uint32(gState.bytes_per_row)) * uint64(uint32(gState.fb_height)) < fourMegabytes
        || gState.bytes_per_row <= 0)
        return 0;
    return fourMegabytes % uint32(gState.bytes_per_row);
}

struct HTiming {
    int32 blank, front, sync;
};

HTiming horizontal_timing(int32 width, int32 size, int32 position)
{
    // Blanking runs from half the width at size 0 down to a fifth at size 100. For width 640 with
    // size and position 50: base 128, sync 64, blank 192 * 50 / 100 + 128 = 224, front 96 * 50 /
    // 100 = 48. A higher position shortens the front porch and so moves the picture.
    int32 base = (width * 2) / 10, half = width / 2;
    HTiming t;
    t.sync = base / 2;
    t.blank = ((half - base) * (100 - size)) / 100 + base;
    t.front = ((t.blank - base) * (100 - position)) / 100;
    return t;
}

// The display width rounded up to whole 16 bytes, in pixels (earliest build).
int32 width16()
{
    int32 bits = gState.bits_per_pixel;
    // The order of the integer divisions does the rounding: 1001 pixels at 8 bits become 1016 / 16
    // = 63 units and so 1008 pixels.
    return (gState.display_width * bits / 8 + 15) / 16 * 128 / bits;
}

int32 timing_width()
{
    // Both the display registers and the pixel clock must be computed from this same width, or the
    // refresh rate would come out different from the one asked for.
    return kEarliest ? width16() : gState.display_width;
}

uint32 pixel_format()
{
    // The value is merged into engine register 0x20. In the newer builds 15 and 16 bits differ
    // only in bit 26, which the block split ignores.
    switch (gState.bits_per_pixel) {
    case 15: return 0x1000000;
    case 16: return kEarliest ? 0x1000000 : 0x5000000;
    case 32: return 0x2000000;
    default: return 0;
    }
}

// ---- pixel clocks

struct ClockSetting {
    // The divider bytes as the matching program_dac function sends them; each search packs them in
    // its own layout.
    uint32 word;
    int64 frequency;   // -1 when no setting lies in the synthesiser's range
};

// The rule every search keeps its best by: errors within 400 Hz count as
// equal, and then the higher comparison frequency wins.
struct Best {
    int64 frequency = -1, comparison = -1;
    uint32 word = 0;
    bool Take(int64 f, int64 cf, int64 target)
    {
        // Suppose the held setting is 300 Hz off with a comparison frequency of 600 kHz. A
        // candidate 600 Hz off at 700 kHz replaces it, as 600 < 700 and 700 kHz is higher; one 200
        // Hz off at 500 kHz does not, since 200 + 400 is not below 300.
        int64 e = std::llabs(f - target), E = std::llabs(frequency - target);
        if (e < E + 400 && (cf > comparison || e + 400 < E)) {
            frequency = f;
            comparison = cf;
            return true;
        }
        return false;
    }
};

ClockSetting clock_search_4(int64 target)
{
    Best best;
    for (int64 n = 3; n <= 28; n++) {
        // The reference divided by n is the comparison frequency, and the limits below leave n
        // from 5 to 28 in play.
        int64 cf = 14318180 / n;
        if (cf <= 500000 || cf >= 3380000)
            continue;
        for (int64 m = 3; m <= 128; m++) {
            int64 v = cf * m * 8;
            if (v < 100000000 || v > 220000000)
                continue;
            // p halves the oscillator frequency p times. With n = 5, m = 5 and p = 2 the
            // oscillator runs at 114545440 Hz and the output at 28636360 Hz; the word is 0x030302,
            // holding m - 2, n - 2 and p.
            for (int64 p = 0; p <= 3; p++)
                if (best.Take(v >> p, cf, target))
                    best.word = uint32(((m - 2) << 16) + ((n - 2) << 8) + p);
        }
    }
    return {best.word, best.frequency};
}

ClockSetting clock_search_11(int64 target)
{
    Best best;
    for (int64 n = 2; n <= 25; n++) {
        int64 cf = 14318180 / n;
        if (cf <= 500000 || cf >= 3380000)
            continue;
        // Bounds m by the 220 MHz limit of the oscillator instead of trying all 64 values. The 2
        // added is slack that the range test below trims: for n = 5 the loop ends at 11.
        int64 mMax = std::min<int64>((27500000 * n) / 14318180 + 2, 64);
        for (int64 m = 2; m <= mMax; m++) {
            // Multiplies before dividing, so v is slightly more exact than a multiple of the
            // truncated cf would be. m and n are stored as 65 minus their value.
            int64 v = ((14318180 * m) / n) * 8;
            if (v < 100000000 || v > 220000000)
                continue;
            for (int64 p = 0; p <= 3; p++)
                if (best.Take(v >> p, cf, target))
                    best.word = uint32((((65 - m) << 16) + ((65 - n) << 8) + p) | 0x80BC);
        }
    }
    return {best.word, best.frequency};
}

ClockSetting clock_search_9_10(int64 target)
{
    int64 top = 220000000;
    // Only this variant of the newer builds may run its oscillator up to 250 MHz; refresh_range
    // raises its upper limit under the same condition.
    if (!kEarliest && gState.device_id != 0x2309 && gPci.subsystem_id == 11)
        top = 250000000;
    Best best;
    for (int64 p = 0; p <= 3; p++) {
        for (int64 n = 2; n <= 31; n++) {
            int64 cf = 25175000 / n;
            // Halving the comparison frequency for p below 3, together with the shift further
            // down, makes the output the reference times m / n divided by 8, 4, 2 or 1 for p = 0
            // to 3.
            if (p < 3)
                cf >>= 1;
            if (cf <= 1000000 || cf >= 3380000)
                continue;
            // m - 65 fits in six bits, with p in the two bits above. For p = 3, n = 10, m = 65 the
            // word is 0x0AC0 and the clock 163637500 Hz.
            for (int64 m = 65; m <= 128; m++) {
                int64 v = cf * m;
                if (v < 65000000 || v > top)
                    continue;
                if (best.Take(p < 2 ? v >> (2 - p) : v, cf, target))
                    best.word = uint32((p << 6) + (n << 8) + (m - 65));
            }
        }
    }
    return {best.word, best.frequency};
}

// ---- the DAC

// Kinds 9 and 10: index X then values landing in X, X+1, ...
void indexed_9(uint32 index, std::initializer_list<uint32> values)
{
    // The index is written once and advances with each value, which relies on port 7 having been
    // set to 1 and port 5 to 0 by the caller.
    dac_out(4, index);
    for (uint32 value : values)
        dac_out(6, value);
}
// Kind 4: port 6 the index, port 7 the data.
void indexed_4(uint32 index, std::initializer_list<uint32> values)
{
    // Here the index is not advanced, so a list of several values goes to one and the same index,
    // as the clock bytes at 0x2D do.
    dac_out(6, index);
    for (uint32 value : values)
        dac_out(7, value);
}
// Kind 11: the byte at 0x00 the index, the byte at 0x98 the data.
void indexed_11(uint32 index, std::initializer_list<uint32> values)
{
    card_write8(gDisplay + 0x00, uint8(index));
    for (uint32 value : values)
        card_write8(gDisplay + 0x98, uint8(value));
}

// The pixel clock target of the current geometry, mode row and refresh.
int64 clock_target(int32 width, int32 height, int32 vblank, int32 hblank, float refresh)
{
    // Lines times pixels, blanking included, times the refresh rate: 640 by 480 with 45 blank
    // lines and 224 blank pixels at 60 Hz gives 525 * 864 * 60 = 27216000. Float rounding costs at
    // most a few hertz at these clocks, far below the 400 the searches treat as equal.
    float total = float(int64(height + vblank) * int64(width + hblank));
    return int64(total * refresh);
}

void program_dac_9_10(const ModeRow& row, int64 target, bool clear)
{
    uint32 w = clock_search_9_10(target).word;
    // The row's flags 0x400, 0x200 and 0x100 are moved to the bits this DAC uses, so flags of
    // 0x600 make s equal 0x30.
    uint32 s = ((row.flags & 0x400) ? 0x10 : 0) + ((row.flags & 0x200) ? 0x20 : 0);
    uint32 o = 2 + ((row.flags & 0x100) ? 8 : 0);
    int32 bits = gState.bits_per_pixel;
    // Port 5 may still hold 1 from the last cursor shape upload, so it is put back to 0 before any
    // indexed write.
    dac_out(5, 0);
    dac_out(7, 1);
    indexed_9(0x20, {w & 0xFF, (w >> 8) & 0xFF});
    indexed_9(0x10, {3, 0});
    indexed_9(0x70, {gState.port32 ? 0u : gState.dac_kind == 10 ? 1u : 3u,
                        gState.port32 && bits == 32 ? 5u : 0x45u, 0, 0});
    indexed_9(0x02, {0x81, s, kEarliest ? 8u : 1u, 0, o, 0, 1});
    // 15 and 16 bits share depth code 4; the value written to index 0x0C, 0xC5 or 0xC7, tells them
    // apart.
    uint32 depth = bits == 8 ? 3 : bits == 32 ? 6 : 4;
    indexed_9(0x0A, {depth, 0, (!kEarliest && bits == 15) ? 0xC5u : 0xC7u, 0, 3});
    indexed_9(0x20, {w & 0xFF, (w >> 8) & 0xFF});
    indexed_9(0x10, {3, 0});
    if (kEarliest)
        indexed_9(0x15, {7, 0x47});
    else
        indexed_9(0x15, {8, 0x41});
    if (clear) {
        // A new mode starts with the cursor hidden and at 0, 0. A change that keeps the screen
        // contents skips this and leaves the cursor alone.
        indexed_9(0x30, {0x20});
        indexed_9(0x31, {0, 0, 0, 0});
    }
}

void program_dac_4(const ModeRow& row, int64 target)
{
    // The search is finished before the first register is touched, so the DAC is not left half
    // programmed while it runs.
    uint32 w = clock_search_4(target).word;
    struct {
        uint32 r18, r19, r1B, r29, r38;
    } v;
    switch (gState.bits_per_pixel) {
    case 15: v = {0x0C, 0x04, 0x52, 0, 0}; break;
    case 16: v = {0x0D, 0x04, 0x52, 0, 0}; break;
    case 32: v = {0x0E, 0x1C, 0x51, 0, 0}; break;
    default: v = {0x80, 0x1C, 0x53, 8, 0x10}; break;
    }
    // The older builds force the upper half of this value to 4, turning 0x53 into 0x43, and use 8
    // at index 0x29 for every depth. This goes with their programming the display registers in
    // pixels.
    if (!kNewest) {
        v.r1B = (v.r1B & 0x0F) | 0x40;
        v.r29 = 8;
    }
    uint32 d = 4 + ((row.flags & 0x400) ? 1 : 0) + ((row.flags & 0x200) ? 2 : 0) + ((row.flags & 0x100) ? 0x20 : 0);
    if (kNewest) {
        indexed_4(0x0E, {0});
        indexed_4(0x0F, {0});
    }
    indexed_4(0x18, {v.r18});
    indexed_4(0x19, {v.r19});
    indexed_4(0x1B, {v.r1B});
    indexed_4(0x1D, {d});
    indexed_4(0x29, {v.r29});
    indexed_4(0x1E, {0x0C});
    indexed_4(0x38, {v.r38});
    indexed_4(0x2C, {2});
    indexed_4(0x2D, {2});
    // Going back to 0 at index 0x2C makes the three writes that follow at 0x2D land in order: the
    // middle, high and low byte of the word, which are n - 2, m - 2 and p.
    indexed_4(0x2C, {0});
    indexed_4(0x2D, {(w >> 8) & 0xFF, (w >> 16) & 0xFF, w & 0xFF});
    indexed_4(0x1A, {5});
    // Indexes 0 to 3 hold the cursor position and 6 its visibility, as in move_cursor and
    // show_cursor, so programming this DAC always hides the cursor.
    for (uint32 index : {0x00u, 0x01u, 0x02u, 0x03u, 0x06u})
        indexed_4(index, {0});
}

void program_dac_11(const ModeRow& row, int64 target)
{
    // The whole setting is kept, not just the word, since the second clock below is derived from
    // the frequency really reached.
    ClockSetting clock = clock_search_11(target);
    uint32 w = clock.word;
    indexed_11(0x2C, {0});
    indexed_11(0x1A, {0});
    indexed_11(0x2F, {0x80, 0x3F, 0x70});
    uint32 r18, r19, r38;
    switch (gState.bits_per_pixel) {
    case 8: r18 = 0x80, r19 = 0x4B, r38 = 0x10; break;
    case 32: r18 = 0x06, r19 = 0x5B, r38 = 0; break;
    default: r18 = 0x05, r19 = 0x53, r38 = 0; break;
    }
    uint32 d = ((row.flags & 0x400) ? 1 : 0) + ((row.flags & 0x200) ? 2 : 0) + ((row.flags & 0x100) ? 0x20 : 0);
    indexed_11(0x18, {r18});
    indexed_11(0x19, {r19});
    indexed_11(0x1D, {d});
    indexed_11(0x1E, {0x3C});
    indexed_11(0x38, {r38});
    indexed_11(0x06, {0});
    indexed_11(0x2C, {2});
    indexed_11(0x2D, {2});
    indexed_11(0x2C, {0});
    indexed_11(0x2D, {(w >> 8) & 0xFF, (w >> 16) & 0xFF, w & 0xFF});
    // Wait (at most a second) for the synthesiser to lock.
    bigtime_t end = system_time() + kWaitTimeout;
    while (true) {
        // The index is selected afresh on every pass before the status is read. After the time
        // limit the programming simply goes on, so a synthesiser that never reports its lock
        // cannot hang the caller.
        indexed_11(0x2C, {3});
        card_write8(gDisplay + 0x00, 0x2D);
        if ((card_read8(gDisplay + 0x98) & 0x40) || system_time() > end)
            break;
    }
    indexed_11(0x2C, {0});
    // The second clock, from the frequency the first one gives.
    if (clock.frequency > 0) {
        // At least 1, so that the division below has a valid divisor.
        int32 bytes = bytes_per_pixel() > 0 ? bytes_per_pixel() : 1;
        int64 n = 65 - 4 * (32 / (bytes * 8));
        // Shows how far the first clock must be multiplied to keep the second oscillator fast
        // enough. At one byte a pixel n is 49 and the dividend 440000000, so 100 MHz gives q = 4.
        int64 q = ((65 - n) * 110000000 / 4) / clock.frequency;
        int64 p, r;
        // Up to 16, p alone covers the factor: q = 4 gives p = 2, q = 16 gives p = 3. Beyond that
        // p stays at 3 and r takes the rest, so 25 MHz at one byte a pixel has q = 17 and r = 1.
        if (q > 16) {
            p = 3;
            r = q / 16;
        } else {
            r = 0;
            p = (q >= 2) + (q >= 4) + (q >= 8);
        }
        indexed_11(0x2F, {uint32(n) | 0xC0, 0x3D, uint32(p) | 0xF0});
        indexed_11(0x39, {uint32(r) | 0x38});
    }
    indexed_11(0x1A, {5});
    dac_out(6, 6);
    dac_out(7, 0);
}

// ---- mode programming

const ModeRow& row_at(int32 index)
{
    // No bounds check: -1 would become a huge index. Callers make sure a mode is set first, or
    // pass found_row only after testing it.
    return mode_table()[size_t(index)];
}

void set_display_start()
{
    if (kEarliest) {
        // The caller holds the engine lock. The start is written in bytes, with no rounding in
        // this build.
        gState.display_start = int32(row_boundary_offset()) + gState.display_x * gState.bits_per_pixel / 8
            + gState.display_y * gState.bytes_per_row;
        wr(gDisplay, 0x28, uint32(gState.display_start));
        return;
    }
    // The horizontal part is rounded up to the row alignment, so panning moves in steps: at 8 bits
    // and alignment 16, x = 5 starts at byte 16.
    gState.display_start = int32(row_boundary_offset()) + gState.display_y * gState.bytes_per_row
        + round_up(gState.display_x * gState.bytes_per_pixel, gState.row_alignment);
    engine_wait_idle();
    wr(gDisplay, 0x28, uint32(gState.display_start));
}

// Pixels per horizontal unit of the display registers.
uint32 horizontal_unit()
{
    // With 15 bits a pixel the integer divisions still give the 16-bit result: 64 / 15 and 64 / 16
    // are both 4, 128 / 15 and 128 / 16 both 8. Kind 11 gets there through whole bytes instead.
    int32 bits = gState.bits_per_pixel;
    switch (gState.dac_kind) {
    case 4: return 4;
    case 11: return kEarliest ? uint32(32 / bits) : uint32(32 / (gState.bytes_per_pixel * 8));
    default: {
        uint32 w = gState.port32 ? 32 : gState.dac_kind == 10 ? 64 : 128;
        return w / uint32(bits);
    }
    }
}

void program_crtc()
{
    // Both locks must be held by the caller, and current_row must be valid.
    const ModeRow& row = row_at(gState.current_row);
    engine_wait_idle();
    set_display_start();
    wr(gDisplay, 0x20, 0);
    wr(gDisplay, 0x24, 0);
    wr(gDisplay, 0x2C, uint32(gState.bytes_per_row));
    wr(gDisplay, 0x50, kNewest ? 0 : row.spare);
    wr(gDisplay, 0x54, 0);
    wr(gDisplay, 0x40, uint32(gState.display_height));
    // The blanking values kept here and below feed clock_target in set_mode, which is why the
    // display registers are programmed before the clock is computed.
    gState.v_blank = int32(row.vblank);
    wr(gDisplay, 0x44, row.vblank);
    wr(gDisplay, 0x48, row.vfront);
    wr(gDisplay, 0x4C, row.vsync);
    int32 width = timing_width();
    HTiming t = horizontal_timing(width, gState.h_size, gState.h_position);
    gState.h_blank = t.blank;
    if (gState.dac_kind == 4 && !kNewest) {
        // The older builds program this DAC in pixels.
        wr(gDisplay, 0x30, uint32(width));
        wr(gDisplay, 0x34, uint32(t.blank));
        wr(gDisplay, 0x38, uint32(t.front));
        wr(gDisplay, 0x3C, uint32(t.sync));
    } else if (gState.dac_kind == 4) {
        wr(gDisplay, 0x30, uint32(width / 4));
        // The horizontal unit is four pixels and the blanking must be an even number of them: a
        // blank of 262 pixels gives 65, stored as 64.
        wr(gDisplay, 0x34, uint32(t.blank / 4) & ~1u);
        wr(gDisplay, 0x38, uint32(t.front / 4));
        wr(gDisplay, 0x3C, uint32(t.sync / 4));
    } else {
        uint32 unit = horizontal_unit();
        // Keeps the four divisions below from ever dividing by zero.
        if (unit == 0)
            unit = 1;
        wr(gDisplay, 0x30, uint32(width) / unit);
        wr(gDisplay, 0x34, uint32(t.blank) / unit);
        wr(gDisplay, 0x38, uint32(t.front) / unit);
        wr(gDisplay, 0x3C, uint32(t.sync) / unit);
    }
    // The engine follows every change of row length or depth here, so that drawing lands where the
    // display reads.
    set_source_buffer(row_boundary_offset(), uint32(gState.bytes_per_row), pixel_format());
    set_dest_buffer(row_boundary_offset(), uint32(gState.bytes_per_row), pixel_format());
}

void set_mode(bool clear)
{
    const ModeRow& row = row_at(gState.current_row);
    // Engine before DAC, as everywhere both are needed; the other order in one place could
    // deadlock with a caller in this one.
    lock_engine();
    lock_dac();
    if (!kEarliest) {
        engine_wait_idle();
        if (gState.dac_kind == 9 || gState.dac_kind == 10)
            config_write(0x30, 0x82);
    }
    // Both values are worked out before either register is written. port32 takes precedence, so
    // align128 matters only without it.
    uint32 r58 = 0x70 + ((row.flags & 0x900) ? 4 : 0), r5C = 0x01040101;
    if (gState.port32) {
        r5C |= 0x20000000;
    } else if (!kEarliest && gState.align128) {
        r58 |= 0x100;
        r5C &= 0xFEFFFFFE;
    }
    wr(gDisplay, 0x58, r58);
    wr(gDisplay, 0x5C, r5C);
    program_crtc();
    if (kEarliest)
        wait_status_clear(0x3);
    // From here the engine is brought to a known state: clipping off, full masks, white
    // foreground. The hooks rely on the masks and the raster operation, which they never set
    // themselves.
    engine_wait_queue();
    wr(gEngine, 0x64, 0);
    wr(gEngine, 0x18, 0);
    wr(gEngine, 0x98, 0);
    set_engine_origin(kEarliest ? 0 : row_boundary_offset());
    set_source_buffer(row_boundary_offset(), uint32(gState.bytes_per_row), pixel_format());
    set_dest_buffer(row_boundary_offset(), uint32(gState.bytes_per_row), pixel_format());
    set_masks_and_rop(0xFFFFFFFF, 0, 0x410C00, 0);
    set_colors(0xFFFFFFFF, 0, 0, 0);
    set_engine_words(0xFFFFFFFF, 0);
    if (clear) {
        set_colors(0, 0, 0, 0);
        // The rectangle covers whole rows, padding included: 800 pixels at 8 bits with alignment
        // 128 take 896 bytes, so 896 pixels are cleared.
        int32 perRow = kEarliest ? gState.bytes_per_row * 8 / gState.bits_per_pixel
                                 : gState.bytes_per_row / gState.bytes_per_pixel;
        engine_rect(0, 0, perRow - 1, gState.fb_height - 1);
        // The old contents are gone before the DAC switches to the new mode.
        engine_wait_idle();
    }
    // Must follow program_crtc, which has just stored the blanking for this geometry.
    int64 target = clock_target(timing_width(), gState.display_height, gState.v_blank, gState.h_blank, gState.refresh);
    dac_out(2, 0xFF);
    switch (gState.dac_kind) {
    case 4: program_dac_4(row, target); break;
    case 11: program_dac_11(row, target); break;
    default: program_dac_9_10(row, target, clear); break;
    }
    unlock_dac();
    unlock_engine();
    engine_wait_idle();
}

// Whether the kind-11 synthesiser has a setting for this geometry (a very
// small display area asks for a clock below its range).
bool clock_reachable(int32 width, int32 height, int32 vblank, float refresh)
{
    if (gState.dac_kind != 11)
        return true;
    int32 w = width;
    // The same rounding as width16, but applied to the proposed width, because the state still
    // describes the old geometry when this check is made.
    if (kEarliest)
        w = (width * gState.bits_per_pixel / 8 + 15) / 16 * 128 / gState.bits_per_pixel;
    HTiming t = horizontal_timing(w, gState.h_size, gState.h_position);
    // The slowest output is 100 MHz / 8 = 12.5 MHz. For a target of 6 MHz that is 6.5 MHz off,
    // worse than the starting error of Best, so nothing is taken and the frequency stays -1.
    return clock_search_11(clock_target(w, height, vblank, t.blank, refresh)).frequency > 0;
}

void refresh_range(float* low, float* high)
{
    int32 width = timing_width();
    // The newer builds compute the blanking afresh, because configure_card calls this before
    // set_mode has stored the values of the new geometry.
    int32 blank = kEarliest ? gState.h_blank : horizontal_timing(width, gState.h_size, gState.h_position).blank;
    int32 vblank = kEarliest ? gState.v_blank : gState.found_row >= 0 ? int32(row_at(gState.found_row).vblank) : 100;
    int64 total = int64(gState.display_height + vblank) * int64(width + blank);
    engine_wait_idle();
    int64 minimum, maximum;
    // The limits are pixel clocks in hertz; dividing them by the pixels of a whole frame, blanking
    // included, turns them into refresh rates.
    switch (gState.dac_kind) {
    case 4: minimum = 12528390, maximum = 219927168; break;
    case 9:
        minimum = 17045567;
        maximum = kEarliest || (gState.device_id != 0x2309 && gPci.subsystem_id == 11) ? 249709056 : 219709056;
        break;
    case 11: minimum = 12528407, maximum = 219927240; break;
    default: minimum = 17045567, maximum = 219709056; break;
    }
    if (config_read(0x20) & 0x80000000)
        maximum = std::min<int64>(maximum, 175000000);
    if (!kEarliest) {
        // The next two limits are on bytes per second, so deeper pixels lower the clock. On device
        // 0x493D at 32 bits the limit is 76875000; 1024 by 768 with 38 blank lines has 806 * 1382
        // = 1113892 pixels a frame and so reaches about 69 Hz. The 1 protects the division before
        // a mode is set.
        int64 bytes = std::max(1, gState.bytes_per_pixel);
        if (gState.device_id == 0x493D && (config_read(0x20) & 6) == 2)
            maximum = std::min<int64>(maximum, 307500000 / bytes);
        else if (gState.device_id != 0x493D && gPci.subsystem_id == 8)
            maximum = std::min<int64>(maximum, 265000000 / bytes);
    }
    if (total <= 0)
        total = 1;
    if (kEarliest) {
        *low = float(minimum / total);
        *high = float(maximum / total);
    } else {
        *low = float(minimum) / float(total);
        *high = float(maximum) / float(total);
    }
    // Whatever the clock could do, the reported range stays within 50 to 150 Hz.
    if (*low < 50.0f)
        *low = 50.0f;
    if (*high > 150.0f)
        *high = 150.0f;
}

void clamp_refresh()
{
    if (kEarliest) {
        gState.refresh = std::min(std::max(gState.refresh, 50.0f), 150.0f);
        return;
    }
    float low, high;
    // The upper limit is applied last and wins when the mode cannot even reach 50 Hz, where low
    // would exceed high.
    refresh_range(&low, &high);
    if (gState.refresh < low)
        gState.refresh = low;
    if (gState.refresh > high)
        gState.refresh = high;
}

bool mode_set()
{
    return gState.current_row >= 0;
}

int32 configure_card(const card_config_record* config)
{
    // Refuses spaces that size_memory left out of the mask, and 0 as well.
    if ((config->space & gState.space_mask) == 0)
        return -1;
    int16 hp = std::min<int16>(config->h_position, 100), hs = std::min<int16>(config->h_size, 100);
    // The vertical settings of the request are not used: the values are always 50, so the vertical
    // comparison further down only notices a state that held something else.
    int16 vp = 50, vs = 50;
    gState.found_row = -1;
    const std::vector<ModeRow>& table = mode_table();
    uint64 memory = uint64(gState.memory_kb) * 1024;
    for (size_t i = 0; i < table.size(); i++) {
        const ModeRow& row = table[i];
        if (row.space != config->space)
            continue;
        // The newer builds count 15 bits as 16 here, since that is what a pixel takes in memory.
        uint64 needed = kEarliest ? uint64(row.width) * row.height * row.bits / 8
                                  : uint64((row.bits + 7) & ~7u) * row.width / 8 * row.height;
        if (needed > memory)
            continue;
        // The first row that fits is taken as a fallback, then each later one that is still fast
        // enough replaces it. For 640 by 480 a request of 73 Hz ends at the 75 row, and one of 90
        // stays at the 85 row. The row supplies vertical timing and flags only; the refresh rate
        // itself comes from the request.
        if (gState.found_row == -1 || float(row.hz) >= config->refresh_rate)
            gState.found_row = int32(i);
    }
    if (gState.found_row == -1)
        return -1;
    const ModeRow& row = table[size_t(gState.found_row)];
    // Same space: the frame buffer keeps its geometry and contents, so neither path below clears
    // it.
    if (config->space == gState.current_space) {
        gState.current_row = gState.found_row;
        if (std::fabs(gState.refresh - config->refresh_rate) > 0.01f || hs != gState.h_size || vs != gState.v_size) {
            gState.h_position = hp, gState.h_size = hs, gState.v_position = vp, gState.v_size = vs;
            gState.refresh = config->refresh_rate;
            clamp_refresh();
            set_mode(false);
        } else {
            gState.h_position = hp, gState.h_size = hs, gState.v_position = vp, gState.v_size = vs;
            // Only the position differs, so the display registers are enough and the clock need
            // not be set again.
            lock_engine();
            lock_dac();
            program_crtc();
            unlock_dac();
            unlock_engine();
        }
        return 0;
    }
    // A new space resets the frame buffer to the size of the mode and any panning to 0, 0.
    gState.current_space = config->space;
    gState.bits_per_pixel = int32(row.bits);
    gState.display_width = gState.fb_width = int32(row.width);
    gState.display_height = gState.fb_height = int32(row.height);
    gState.display_x = gState.display_y = 0;
    gState.current_row = gState.found_row;
    if (kEarliest) {
        gState.bytes_per_row = gState.fb_width * gState.bits_per_pixel / 8;
    } else {
        gState.bytes_per_pixel = ((gState.bits_per_pixel + 7) & ~7) / 8;
        gState.bytes_per_row = round_up(gState.fb_width * gState.bytes_per_pixel, gState.row_alignment);
    }
    gState.h_position = hp, gState.h_size = hs, gState.v_position = vp, gState.v_size = vs;
    gState.refresh = config->refresh_rate;
    // Needs the new width, depth, blanking settings and found_row already in the state, and must
    // come before set_mode, which computes the clock from the refresh rate.
    clamp_refresh();
    set_mode(true);
    return 0;
}

bool depth_accepted(int32 bits)
{
    if (kEarliest)
        return bits == 8 || bits == 32;
    return bits == 8 || bits == 15 || bits == 16 || bits == 32;
}

int32 propose_frame_buffer(frame_buffer_record* fb)
{
    // Both results start at -1, so a refused proposal leaves the record marked as such.
    fb->bytes_per_row = -1;
    fb->height = -1;
    if (!depth_accepted(fb->bits_per_pixel))
        return -1;
    int32 b = fb->bits_per_pixel == 15 ? 16 : fb->bits_per_pixel;
    int16 bpr = int16(round_up(fb->width * b / 8, kEarliest ? 16 : gState.row_alignment));
    if (bpr <= 0)
        return -1;   // no width, or one too wide for the record
    fb->bytes_per_row = bpr;
    // As many rows as memory holds, but at most 2048: with 4096 KB, 1024 bytes a row would allow
    // 4096 rows and is cut to 2048, while 5120 bytes a row gives 819.
    fb->height = int16(std::min<int64>(int64(gState.memory_kb) * 1024 / bpr, 2048));
    return 0;
}

// Whether a display area of dw x dh at (dx, dy) lies inside a frame buffer
// of w x h, and the pixel clock reaches it at the current refresh rate.
bool display_area_fits(int32 dw, int32 dh, int32 dx, int32 dy, int32 w, int32 h)
{
    if (dw > w || dh > h || dx < 0 || dy < 0 || dy + dh > h || dx + dw > w || dw <= 0 || dh <= 0)
        return false;
    // Reads the current row, so callers check mode_set first.
    return clock_reachable(dw, dh, int32(row_at(gState.current_row).vblank), gState.refresh);
}

void keep_display_area(int32 dw, int32 dh, int32 dx, int32 dy)
{
    gState.display_width = dw;
    gState.display_height = dh;
    gState.display_x = dx;
    gState.display_y = dy;
}

int32 set_frame_buffer(const frame_buffer_record* fb)
{
    if (!mode_set() || !depth_accepted(fb->bits_per_pixel))
        return -1;   // before any mode there is no vertical timing to program
    int32 bits = fb->bits_per_pixel, b = bits == 15 ? 16 : bits;
    int32 bpr = fb->bytes_per_row, w = fb->width, h = fb->height;
    int32 dw = fb->display_width, dh = fb->display_height, dx = fb->display_x, dy = fb->display_y;
    // All checks, the table search below included, come before the first change to the state, so a
    // refused request leaves the running mode as it was.
    if (w * b / 8 > bpr || int64(bpr) * h > int64(gState.memory_kb) * 1024
        || !display_area_fits(dw, dh, dx, dy, w, h))
        return -1;
    int32 found = -1;
    const std::vector<ModeRow>& table = mode_table();
    for (size_t i = 0; i < table.size(); i++)
        if ((kEarliest || int32(table[i].bits) == bits) && int32(table[i].width) > dw)
            found = int32(i);
    if (found == -1)
        return -1;
    gState.current_space = uint32(found);
    gState.bits_per_pixel = bits;
    // current_row is not changed: the vertical timing remains that of the last configured mode,
    // with the new display height on top.
    if (!kEarliest)
        gState.bytes_per_pixel = ((bits + 7) & ~7) / 8;
    gState.bytes_per_row = bpr;
    gState.fb_width = w;
    gState.fb_height = h;
    keep_display_area(dw, dh, dx, dy);
    set_mode(true);
    return 0;
}

int32 set_display_area(const frame_buffer_record* fb)
{
    if (!mode_set())
        return -1;
    int32 dw = fb->display_width, dh = fb->display_height, dx = fb->display_x, dy = fb->display_y;
    // Checked against the existing frame buffer, whose size, depth and contents remain.
    if (!display_area_fits(dw, dh, dx, dy, gState.fb_width, gState.fb_height))
        return -1;
    keep_display_area(dw, dh, dx, dy);
    set_mode(false);
    return 0;
}

int32 move_display_area(const frame_buffer_record* fb)
{
    if (!mode_set())
        return -1;
    int32 dx = fb->display_x, dy = fb->display_y;
    // The display size is unchanged, so the clock needs no check; only the area must stay inside
    // the frame buffer.
    if (dx + gState.display_width > gState.fb_width || dx < 0 || dy + gState.display_height > gState.fb_height
        || dy < 0)
        return -1;
    gState.display_x = dx;
    gState.display_y = dy;
    // Only the start register is written, so the DAC lock is not needed.
    lock_engine();
    set_display_start();
    unlock_engine();
    return 0;
}

// ---- set-up

int32 find_pci_card(uint16 vendor, uint16 device, uint32 address)
{
    // Matching the frame buffer address as well tells two cards of the same device apart. The
    // enumeration runs to its end and the last match counts; -1 means none.
    int32 found = -1;
    pci_info info;
    for (int32 i = 0; get_nth_pci_info(i, &info) == Y_OK; i++)
        if (info.vendor_id == vendor && info.device_id == device && info.base_registers[0] == address)
            found = i;
    return found;
}

void map_blocks()
{
    uint8* registers = reinterpret_cast<uint8*>(uintptr_t(gPci.base_registers[4]));
    // Used by open_card and set_cloned_card alike, and needs gPci filled in. From this line on
    // opened() answers true.
    gDisplay = registers;
    gWindow = registers + 0x2000;
    gEngine = registers + 0x4000;
    gEngine2 = registers + 0x6000;
    gMirror = registers + 0x8000;
    gIoBase = gPci.base_registers[5];
}

bool detect_dac_kind()
{
    // Reads configuration words, so the device and the register blocks must already be set up. The
    // fields below are reset first because most devices leave them at these defaults.
    uint32 word18 = config_read(0x18), word20 = config_read(0x20);
    gState.dac_kind = 0;
    gState.port32 = 0;
    gState.align128 = 0;
    gState.row_alignment = 16;
    uint32 variant = gPci.subsystem_id;
    switch (gState.device_id) {
    case 0x2309:
        gState.dac_kind = (word18 & 0x400) ? 9 : 4;
        break;
    case 0x2339:
        if (kEarliest) {
            // The builds group the subsystem numbers differently: one unknown to this list becomes
            // kind 9 here but kind 10 in the newer builds.
            if (variant == 0 || variant == 4 || variant == 6 || variant == 8)
                gState.dac_kind = 10;
            else if (variant >= 1 && variant <= 3)
                gState.dac_kind = 11;
            else
                gState.dac_kind = 9;
        } else if (variant >= 1 && variant <= 3) {
            gState.dac_kind = 11;
        } else if (variant == 10 || variant == 11) {
            gState.dac_kind = 9;
        } else {
            gState.dac_kind = 10;
        }
        if (variant == 8 && gState.dac_kind == 10)
            gState.port32 = 1;
        break;
    case 0x493D: {
        gState.dac_kind = 10;
        // Two bits of the configuration word choose the data path of this device; values other
        // than 2 and 0 keep the defaults.
        uint32 m = word20 & 6;
        if (m == 2) {
            gState.port32 = 1;
        } else if (m == 0) {
            gState.align128 = 1;
            gState.row_alignment = 128;
        }
        break;
    }
    case 0x5348:
        gState.dac_kind = 10;
        break;
    }
    // A device without a case above keeps kind 0, which makes open_card fail.
    return gState.dac_kind != 0;
}

bool wait_window()
{
    bigtime_t end = system_time() + kWaitTimeout;
    // The opposite sense of the engine waits: this one waits for a bit to become set.
    while (!(rd(gWindow, 0x28) & 0x100))
        if (system_time() > end)
            return false;
    return true;
}

// Whether card addresses a and b hold distinct memory, through window 1.
bool probe_memory(uint32 a, uint32 b, uint32 mode)
{
    // The test overwrites card memory without restoring it, so it belongs in set-up only, before
    // anything is on the screen. The window registers and configuration words it changes are put
    // back at the end.
    volatile uint32* aperture = reinterpret_cast<volatile uint32*>(uintptr_t(gPci.base_registers[1]));
    // The index wraps within 0x4000 words, a window of 64 KB, while register 0x38 chooses the card
    // address. far gives a word 0x1000 words away in the same window.
    auto word = [&](uint32 address) { return aperture + ((address / 4) & 0x3FFF); };
    auto far = [&](uint32 address) { return aperture + (((address / 4) ^ 0x1000) & 0x3FFF); };
    uint32 saved1C = config_read(0x1C);
    // Bit 0x20000 is cleared while the window registers change, set for the test itself, and
    // cleared again while they are restored.
    config_write(0x1C, saved1C & ~0x20000u);
    uint32 saved2C = rd(gWindow, 0x2C), saved30 = rd(gWindow, 0x30);
    wr(gWindow, 0x28, mode);
    wr(gWindow, 0x30, 4);
    wr(gWindow, 0x34, 0);
    wr(gWindow, 0x38, 0);
    wr(gWindow, 0x40, 0);
    wr(gWindow, 0x44, 0);
    wr(gWindow, 0x48, 0);
    wr(gWindow, 0x4C, 0xFFFFFFFF);
    // The window takes the address as the PCI bus sees it, whereas the aperture above uses the
    // address the processor sees.
    wr(gWindow, 0x2C, gPci.base_registers_pci[1]);
    uint32 saved30Config = config_read(0x30);
    config_write(0x30, saved30Config & 0xFFFFFFF6);
    config_write(0x1C, saved1C | 0x20000);
    wr(gWindow, 0x38, a);
    card_write32(word(a), 0x65A9A965);
    wait_window();
    wr(gWindow, 0x38, b);
    card_write32(word(b), 0xA956569A);
    // Writing 0 elsewhere means the pattern is not the last value sent when it is read back, so
    // the answer has to come from memory.
    card_write32(far(b), 0);
    wait_window();
    bool distinct = card_read32(word(b)) == 0xA956569A;
    wr(gWindow, 0x38, a);
    card_write32(far(a), 0);
    wait_window();
    // This is what catches two addresses sharing one cell: b reads back correctly, but a then
    // holds b's pattern instead of its own.
    if (card_read32(word(a)) != 0x65A9A965)
        distinct = false;
    wait_window();
    config_write(0x1C, saved1C & ~0x20000u);
    wr(gWindow, 0x2C, saved2C);
    wr(gWindow, 0x30, saved30);
    config_write(0x30, saved30Config);
    config_write(0x1C, saved1C);
    return distinct;
}

void size_memory()
{
    uint32 word18 = config_read(0x18), word1C = config_read(0x1C);
    config_read(0x20);
    // Each of the two configuration bits doubles the base, giving 2048, 4096 or 8192 KB. Kind 11
    // and device 0x493D replace the result below.
    int32 kb = 2048;
    if (word1C & 0x4)
        kb *= 2;
    if (word18 & 0x400)
        kb *= 2;
    if (gState.dac_kind == 11) {
        kb = (word18 & 0x400) ? 2048 : 1024;
        bool bit2 = (word1C & 0x4) != 0;
        // With the bit clear, the larger setting is tried and kept only if two addresses 8 bytes
        // apart prove distinct; otherwise the old word is written back.
        if (!bit2) {
            config_write(0x1C, word1C | 0x4);
            if (probe_memory(0, 8, 0))
                bit2 = true;
            else
                config_write(0x1C, word1C);
        }
        if (bit2) {
            kb *= 2;
            // Asks whether the memory goes on past what has been counted. With a base of 1024 and
            // the bit set, the count is 2048 KB, and a distinct cell at 0x200000 raises it to
            // 4096.
            if (probe_memory(0, 0x200000, 0))
                kb *= 2;
        } else if (probe_memory(0, 0x100000, 0)) {
            kb *= 2;
        }
    }
    if (!kEarliest && gState.device_id == 0x493D) {
        // Bit 3 of the subsystem number is ignored, so 9 counts as 1. An unlisted number keeps the
        // size worked out above.
        switch (gPci.subsystem_id & 0xFFF7) {
        case 0: kb = 4096; break;
        case 1: case 4: kb = 8192; break;
        case 2: case 5: kb = 12288; break;
        case 6: kb = 16384; break;
        case 3: kb = 20480; break;
        case 7: kb = 24576; break;
        default: break;
        }
    }
    gState.memory_kb = kb;
    uint32 mask = 0;
    uint32 memory = uint32(kb) * 1024;
    // A space is offered as soon as one of its rows fits.
    for (const ModeRow& row : mode_table()) {
        uint32 bits = (row.bits + 7) & ~7u;
        if (kEarliest) {
            if (uint64(row.width) * row.height * row.bits / 8 <= memory)
                mask |= row.space;
            continue;
        }
        // Uses the padded row length, so detect_dac_kind must have chosen the alignment by now.
        uint32 needed = uint32(round_up(int32(bits * row.width / 8), gState.row_alignment)) * row.height;
        if (needed > memory)
            continue;
        if (gState.device_id == 0x2339 && gState.port32 && gState.dac_kind == 10) {
            uint32 blank = uint32(horizontal_timing(int32(row.width), 50, 50).blank);
            // Bytes per second at 50 Hz, the lowest rate the driver offers. 1152 by 900 at 32 bits
            // with 36 blank lines needs 936 * 6220 * 50 = 291096000 and is left out; 1024 by 768
            // with 38 needs 222778400 and stays.
            uint32 rate = (row.height + row.vblank) * (bits * (blank + row.width) / 8) * 50;   // 32-bit, as the card's
            if (rate >= 280000000)
                continue;
        }
        mask |= row.space;
    }
    // Takes bits 18 to 23 out of the mask for these two DACs, whatever memory was found.
    if (gState.dac_kind == 4 || gState.dac_kind == 11)
        mask &= 0xFF03FFFF;
    gState.space_mask = mask;
}

int32 open_card(const card_spec_record* cardRecord)
{
    // Set before the search because the address picks the card among several of the same device.
    gState.fb_address = cardRecord->frame_buffer;
    static const uint32 kNewerDevices[] = {0x2309, 0x2339, 0x493D, 0x5348};
    static const uint32 kEarliestDevices[] = {0x2339, 0x2309};
    bool known = cardRecord->vendor_id == 0x105D
        && (cardRecord->device_id == 0x2309 || cardRecord->device_id == 0x2339
            || (!kEarliest && (cardRecord->device_id == 0x493D || cardRecord->device_id == 0x5348)));
    if (!known)
        return -1;
    int32 index = -1;
    if (kEarliest) {
        for (uint32 device : kEarliestDevices)
            if ((index = find_pci_card(0x105D, uint16(device), gState.fb_address)) != -1)
                break;
    } else {
        for (uint32 device : kNewerDevices)
            if ((index = find_pci_card(0x105D, uint16(device), gState.fb_address)) != -1)
                break;
    }
    if (index == -1 || get_nth_pci_info(index, &gPci) != Y_OK)
        return -1;
    // The device number must be stored before the first config_read, which chooses between ports
    // and mirror by it.
    gState.pci_index = index;
    gState.device_id = gPci.device_id;
    map_blocks();
    port_write(0x30, 0);
    // Keeps the bits in the mask and adds the rest in two steps, a first write without 0x130000
    // and a second with it. Both go through the I/O ports, ahead of any access to the register
    // blocks.
    uint32 v = (port_read(0x1C) & 0xF300201D) | 0x1F00;
    port_write(0x1C, v);
    port_write(0x1C, v | 0x130000);
    // Turns an aperture size into its code, counting up from first for 4, 8, 16 and 32 MB; another
    // size gives 0. An 8 MB register 2 yields 0xB, which is shifted to 0xB00.
    auto code = [](uint32 size, uint32 first) {
        switch (size) {
        case 4u << 20: return first;
        case 8u << 20: return first + 1;
        case 16u << 20: return first + 2;
        case 32u << 20: return first + 3;
        default: return 0u;
        }
    };
    wr(gEngine, 0x10, gPci.base_registers_pci[2] + (code(gPci.base_register_sizes[2], 0xA) << 8));
    wr(gWindow, 0x54, 0);
    // The two memory windows have register sets 0x28 bytes apart, fed from base registers 0 and 1.
    // The second set starts at 0x28 and is the one probe_memory borrows.
    for (int i = 0; i < 2; i++) {
        uint32 base = 0x28 * uint32(i);
        wr(gWindow, base + 0x04, gPci.base_registers_pci[i]);
        wr(gWindow, base + 0x08, code(gPci.base_register_sizes[i], 10));
        wr(gWindow, base + 0x24, 0xFFFFFFFF);
        wr(gWindow, base + 0x0C, 0);
        wr(gWindow, base + 0x10, 0);
    }
    config_write(0x20, (config_read(0x20) & 0xFF000F00) | 0x500000);
    // The order matters: size_memory needs the DAC kind and the row alignment found here, and an
    // unknown card is refused before any lock is created.
    if (!detect_dac_kind())
        return -1;
    create_card_sems();
    size_memory();
    return 0;
}

// ---- hooks

uint32 replicate8(uint32 color)
{
    // The engine takes a 32-bit pattern, so a narrow colour has to fill it: 0x12 becomes
    // 0x12121212. Upper bits of the argument are dropped.
    return (color & 0xFF) * 0x01010101u;
}
uint32 replicate16(uint32 color)
{
    return (color & 0xFFFF) * 0x00010001u;
}

// Ends a drawing hook; the earliest build has no sync_engine and waits.
int32 finish_hook()
{
    // The caller must hold the engine lock. It is released before the wait, so others can queue
    // work meanwhile.
    unlock_engine();
    if (kEarliest && !engine_wait_idle())
        return -1;
    return 0;
}

int32 line_with(int32 x1, int32 x2, int32 y1, int32 y2, uint32 foreground, bool clip, int16 clipLeft, int16 clipTop,
    int16 clipRight, int16 clipBottom)
{
    // The colour must already be replicated to 32 bits. Note the argument order, both x before
    // both y, which differs from that of engine_line.
    lock_engine();
    if (!engine_wait_queue()) {
        unlock_engine();
        return -1;
    }
    if (clip)
        set_clip(clipLeft, clipTop, clipRight, clipBottom);
    else
        wr(gEngine, 0x60, 0);
    wr(gEngine, 0x68, foreground);
    // A horizontal line goes out as a rectangle one row high. engine_rect needs its left edge
    // first, hence the min and max; a single point becomes 1 by 1.
    if (y1 == y2)
        engine_rect(std::min(x1, x2), y1, std::max(x1, x2), y1);
    else
        engine_line(x1, y1, x2, y2);
    return finish_hook();
}

int32 draw_line_8(int32 x1, int32 x2, int32 y1, int32 y2, uint32 color, bool clip, int16 l, int16 t, int16 r, int16 b)
{
    return line_with(x1, x2, y1, y2, replicate8(color), clip, l, t, r, b);
}
int32 draw_line_16(int32 x1, int32 x2, int32 y1, int32 y2, uint32 color, bool clip, int16 l, int16 t, int16 r, int16 b)
{
    return line_with(x1, x2, y1, y2, replicate16(color), clip, l, t, r, b);
}
int32 draw_line_32(int32 x1, int32 x2, int32 y1, int32 y2, uint32 color, bool clip, int16 l, int16 t, int16 r, int16 b)
{
    return line_with(x1, x2, y1, y2, color, clip, l, t, r, b);
}

template <bool Eight>
int32 draw_line_array(void* lines, int32 count, bool clip, int16 clipLeft, int16 clipTop, int16 clipRight,
    int16 clipBottom)
{
    lock_engine();
    if (!engine_wait_queue()) {
        unlock_engine();
        return -1;
    }
    if (clip)
        set_clip(clipLeft, clipTop, clipRight, clipBottom);
    else
        wr(gEngine, 0x60, 0);
    const uint8* record = static_cast<const uint8*>(lines);
    // A record is four 16-bit coordinates, x1, y1, x2, y2, followed at byte 8 by the colour: one
    // byte in the 8-bit form, four in the other.
    const size_t size = Eight ? 10 : 12;
    for (int32 i = 0; i < count; i++, record += size) {
        int16 p[4];
        // Copied because records of 10 bytes, reached through a byte pointer, need not be aligned
        // for wider reads.
        memcpy(p, record, sizeof(p));
        uint32 color;
        if (Eight) {
            color = replicate8(record[8]);
        } else {
            memcpy(&color, record + 8, 4);
        }
        // Needed for every line: the colour register belongs to the next command and may not
        // change before the queue has taken the previous one.
        engine_wait_queue();
        wr(gEngine, 0x68, color);
        if (p[1] == p[3])
            engine_rect(std::min(p[0], p[2]), p[1], std::max(p[0], p[2]), p[1]);
        else
            engine_line(p[0], p[1], p[2], p[3]);
    }
    return finish_hook();
}

int32 fill_with(int32 left, int32 top, int32 right, int32 bottom, uint32 foreground)
{
    // The edges are inclusive and clipping is off, so the caller passes coordinates that already
    // lie inside the frame buffer.
    lock_engine();
    if (!engine_wait_queue()) {
        unlock_engine();
        return -1;
    }
    wr(gEngine, 0x68, foreground);
    wr(gEngine, 0x60, 0);
    engine_rect(left, top, right, bottom);
    return finish_hook();
}

int32 fill_rect_8(int32 left, int32 top, int32 right, int32 bottom, uint32 color)
{
    return fill_with(left, top, right, bottom, replicate8(color));
}
int32 fill_rect_16(int32 left, int32 top, int32 right, int32 bottom, uint32 color)
{
    return fill_with(left, top, right, bottom, replicate16(color));
}
int32 fill_rect_32(int32 left, int32 top, int32 right, int32 bottom, uint32 color)
{
    return fill_with(left, top, right, bottom, color);
}

int32 blit_rect(int32 sx, int32 sy, int32 dx, int32 dy, int32 w, int32 h)
{
    if (sx == dx && sy == dy)
        return 0;
    lock_engine();
    uint32 direction = 0;
    // Moving down, or right on the same row, has to start at the far corner so that source pixels
    // are read before they are overwritten. With sx 0, dx 10 and w 99 the copy begins at source
    // column 99 and destination column 109.
    if (sy < dy || (sy == dy && sx < dx)) {
        sx += w, dx += w, sy += h, dy += h;
        direction = 3;
    }
    if (!engine_wait_queue()) {
        unlock_engine();
        return -1;
    }
    wr(gEngine, 0x60, 0);
    wr(gEngine, 0x58, 0);
    // w and h are one less than the number of pixels, hence the 1 added. The copy flag lets
    // engine_block order its two parts for overlap.
    engine_block(sx, sy, dx, dy, uint32(w + 1), uint32(h + 1), direction, true);
    return finish_hook();
}

// Device 0x493D copies only left to right: a copy to the right on the same
// row goes in strips from the right.
int32 blit_rect_alt(int32 sx, int32 sy, int32 dx, int32 dy, int32 w, int32 h)
{
    if (sx == dx && sy == dy)
        return 0;
    lock_engine();
    if (!engine_wait_queue()) {
        unlock_engine();
        return -1;
    }
    wr(gEngine, 0x60, 0);
    wr(gEngine, 0x58, 0);
    if (sy == dy && sx < dx) {
        // About 100 bytes a strip. At 32 bits the strip is 25: with w = 60, source columns 35 to
        // 60 go first, then 10 to 35, then 0 to 10. Neighbouring strips share one column, which is
        // copied twice with the same data, as the destination lies to its right.
        int32 strip = 100 / std::max(1, gState.bytes_per_pixel);
        while (strip < w) {
            engine_block(sx + w - strip, sy, dx + w - strip, dy, uint32(strip + 1), uint32(h + 1), 0);
            w -= strip;
            engine_wait_queue();
        }
        if (w > 0)
            engine_block(sx, sy, dx, dy, uint32(w + 1), uint32(h + 1), 0);
    } else {
        uint32 direction = 0;
        // Only the vertical order is reversed, with direction bit 0; bit 1, right to left, is
        // never used on this device.
        if (sy < dy) {
            sy += h, dy += h;
            direction = 1;
        }
        engine_block(sx, sy, dx, dy, uint32(w + 1), uint32(h + 1), direction);
    }
    return finish_hook();
}

int32 sync_engine()
{
    // Takes no lock: it only reads the engine's status, so it also waits for work queued by
    // others.
    return engine_wait_idle() ? 0 : -1;
}

// ---- cursor

bool cursor_kind()
{
    if (gState.dac_kind == 9 || gState.dac_kind == 10)
        return true;
    return kNewest && gState.dac_kind == 4;
}

// The two masks' bytes packed into two-bit codes: the first mask gives the
// low bit, the second the high bit; the high byte goes out first.
uint16 pack(uint8 first, uint8 second)
{
    // Bit i of each mask goes to bits 2i and 2i + 1. A first mask of 0x80 alone gives 0x4000, and
    // a second mask of 0xFF alone gives 0xAAAA.
    uint16 v = 0;
    for (int i = 0; i < 8; i++)
        v |= uint16(((first >> i) & 1) << (2 * i)) | uint16(((second >> i) & 1) << (2 * i + 1));
    return v;
}

int32 set_cursor_shape(uint8* first, uint8* second, int32 width, int32 height, int32 hotX, int32 hotY)
{
    lock_dac();
    // A DAC without a usable cursor and unusable arguments are both ignored with 0. Null masks are
    // accepted for width 0, where no mask byte is read.
    if (!cursor_kind() || width < 0 || height < 0 || (width > 0 && (first == nullptr || second == nullptr))) {
        unlock_dac();
        return 0;
    }
    bool four = gState.dac_kind == 4;
    const int32 side = four ? 64 : 32, pairsPerRow = side / 8;
    // A shape larger than the cursor is cut to it.
    int32 maskRow = (width + 7) / 8;
    // Only the copied part is cut; maskRow stays the stride of the caller's masks. A shape 40 wide
    // on a 32-pixel cursor has 5 bytes a row, of which 4 are used.
    int32 rows = std::min(height, side), pairs = std::min(maskRow, pairsPerRow);
    auto put = [&](uint32 value) { dac_out(four ? 7 : 6, value); };
    if (four) {
        indexed_4(0x23, {0xFF});
        indexed_4(0x24, {0xFF});
        indexed_4(0x25, {0xFF});
        indexed_4(0x26, {0});
        indexed_4(0x27, {0});
        indexed_4(0x28, {0});
        indexed_4(0x04, {uint32(hotX) & 0xFF});
        indexed_4(0x05, {uint32(hotY) & 0xFF});
        indexed_4(0x08, {0});
        indexed_4(0x09, {0});
        // Leaves the index on the shape data, so all later bytes go to port 7. The address
        // registers 8 and 9 were cleared just before, so the upload starts at the beginning.
        dac_out(6, 0x0A);
    } else {
        dac_out(5, 0);
        dac_out(7, 0);
        dac_out(4, 0x30);
        uint8 control = dac_in(6);
        dac_out(4, 0x30);
        // Keeps the two low bits, one of which show_cursor sets, so a visible cursor stays visible
        // while its shape changes.
        dac_out(6, (control & 3) | 0x20);
        dac_out(7, 1);
        indexed_9(0x40, {0xFF, 0xFF, 0xFF, 0, 0, 0});
        indexed_9(0x35, {uint32(hotX) & 0xFF, uint32(hotY) & 0xFF});
        // With 1 in port 5 the index starts at 0x100, where the shape data begins. Every other
        // user of this DAC writes 0 there first.
        dac_out(5, 1);
        dac_out(4, 0);
    }
    for (int32 y = 0; y < rows; y++) {
        for (int32 i = 0; i < pairs; i++) {
            uint16 v = pack(first[y * maskRow + i], second[y * maskRow + i]);
            put(v >> 8);
            put(v & 0xFF);
        }
        // 0xAA is code 2 in four pixels, first mask clear and second set. It fills the cells the
        // shape does not cover.
        for (int32 i = pairs; i < pairsPerRow; i++) {
            put(0xAA);
            put(0xAA);
        }
    }
    // Fills the rows below the shape, so nothing of an earlier, taller one remains. A 32-pixel
    // cursor takes 256 bytes; after 10 rows 80 are sent and 176 follow.
    for (int32 i = rows * pairsPerRow * 2; i < side * pairsPerRow * 2; i++)
        put(0xAA);
    unlock_dac();
    return 0;
}

int32 move_cursor(int32 x, int32 y)
{
    lock_dac();
    if (gState.dac_kind == 9 || gState.dac_kind == 10) {
        dac_out(5, 0);
        dac_out(7, 1);
        // Low byte, then high byte, of x and of y. A negative coordinate keeps its sign across the
        // pair: -1 goes out as 0xFF, 0xFF.
        indexed_9(0x31, {uint32(x) & 0xFF, uint32(x >> 8) & 0xFF, uint32(y) & 0xFF, uint32(y >> 8) & 0xFF});
    } else if (cursor_kind()) {
        indexed_4(0x00, {uint32(x) & 0xFF});
        indexed_4(0x01, {uint32(x >> 8) & 0xFF});
        indexed_4(0x02, {uint32(y) & 0xFF});
        indexed_4(0x03, {uint32(y >> 8) & 0xFF});
    }
    unlock_dac();
    return 0;
}

int32 show_cursor(bool on)
{
    lock_dac();
    if (gState.dac_kind == 9 || gState.dac_kind == 10) {
        dac_out(5, 0);
        dac_out(7, 1);
        indexed_9(0x30, {on ? 0x22u : 0x20u});
    } else if (cursor_kind()) {
        indexed_4(0x06, {on ? 0x40u : 0u});
    }
    // The flag follows the request only where the hardware cursor exists.
    if (cursor_kind())
        gState.cursor_shown = on ? 1 : 0;
    unlock_dac();
    return 0;
}

int32 get_card_hooks(card_hook_table* table)
{
    // Success without touching the table: the caller's entries stay as they were.
    if (gState.device_id == 0x5348)
        return 0;
    card_hook_table hooks;
    // Slots not filled in below stay null.
    memset(&hooks, 0, sizeof(hooks));
    hooks.hooks[HOOK_SET_CURSOR_SHAPE] = reinterpret_cast<void*>(&set_cursor_shape);
    hooks.hooks[HOOK_MOVE_CURSOR] = reinterpret_cast<void*>(&move_cursor);
    hooks.hooks[HOOK_SHOW_CURSOR] = reinterpret_cast<void*>(&show_cursor);
    hooks.hooks[HOOK_DRAW_LINE_8] = reinterpret_cast<void*>(&draw_line_8);
    hooks.hooks[HOOK_DRAW_LINE_32] = reinterpret_cast<void*>(&draw_line_32);
    hooks.hooks[HOOK_FILL_RECT_8] = reinterpret_cast<void*>(&fill_rect_8);
    hooks.hooks[HOOK_FILL_RECT_32] = reinterpret_cast<void*>(&fill_rect_32);
    hooks.hooks[HOOK_BLIT_RECT] = reinterpret_cast<void*>(&blit_rect);
    hooks.hooks[HOOK_DRAW_LINE_ARRAY_8] = reinterpret_cast<void*>(&draw_line_array<true>);
    hooks.hooks[HOOK_DRAW_LINE_ARRAY_32] = reinterpret_cast<void*>(&draw_line_array<false>);
    if (!kEarliest) {
        hooks.hooks[HOOK_SYNC_ENGINE] = reinterpret_cast<void*>(&sync_engine);
        hooks.hooks[HOOK_DRAW_LINE_16] = reinterpret_cast<void*>(&draw_line_16);
        hooks.hooks[HOOK_FILL_RECT_16] = reinterpret_cast<void*>(&fill_rect_16);
    }
    // Replaces the entry set above, so it has to come after it; the same holds for the cursor
    // slots cleared below.
    if (gState.device_id == 0x493D)
        hooks.hooks[HOOK_BLIT_RECT] = reinterpret_cast<void*>(&blit_rect_alt);
    if (gState.dac_kind == 11 || (!kNewest && gState.dac_kind == 4))
        for (int slot : {HOOK_SET_CURSOR_SHAPE, HOOK_MOVE_CURSOR, HOOK_SHOW_CURSOR})
            hooks.hooks[slot] = nullptr;
    *table = hooks;
    return 0;
}

// ---- messages that report or hand over state

bool opened()
{
    return gDisplay != nullptr;
}

int32 close_card()
{
    // A nonzero memory size means open_card got past creating the locks, or that a cloned state
    // was taken over, so the engine lock can be taken.
    if (opened() && gState.memory_kb > 0) {
        lock_engine();
        wr(gDisplay, 0x58, 0);
        wr(gDisplay, 0x5C, 0);
        unlock_engine();
    }
    delete_card_sems();
    return 0;
}

int32 get_card_info(card_info_record* info)
{
    info->version = 2;
    info->id = 0;
    // Shifted like the display start and the engine buffers, so the first pixel of the caller's
    // frame buffer is the first one shown and drawn.
    info->frame_buffer = gState.fb_address + row_boundary_offset();
    memcpy(info->rgba_order, "bgra", 4);
    info->flags = 5;
    info->bits_per_pixel = int16(gState.bits_per_pixel);
    info->bytes_per_row = int16(gState.bytes_per_row);
    info->width = int16(gState.fb_width);
    info->height = int16(gState.fb_height);
    return 0;
}

int32 set_indexed_color(const indexed_color_record* color)
{
    // The index and the three colour bytes form one sequence on shared ports; the lock keeps
    // another thread from breaking into it.
    lock_dac();
    dac_out(2, 0xFF);
    dac_out(0, uint32(color->index) & 0xFF);
    dac_out(1, color->red);
    dac_out(1, color->green);
    dac_out(1, color->blue);
    unlock_dac();
    return 0;
}

int32 set_cloned_card(const void* block)
{
    // Starts from the present state, because the earliest build's block covers just the first 100
    // bytes and the fields after them must keep valid values.
    State state = gState;
    memcpy(&state, block, kCloneSize);
    pci_info info;
    // Checked before any global changes, so a refused block leaves the driver as it was. The card
    // itself is not programmed: the state describes a mode that is already running.
    if (get_nth_pci_info(state.pci_index, &info) != Y_OK)
        return -1;   // the block names no card of this bus
    gState = state;
    gPci = info;
    map_blocks();
    create_card_sems();
    return 0;
}

int32 get_refresh_rates(refresh_rate_record* rates)
{
    if (!mode_set())
        return -1;   // no geometry yet: the rates have no meaning
    rates->current = gState.refresh;
    refresh_range(&rates->min, &rates->max);
    return 0;
}

}   // namespace

extern "C" int32 control_graphics_card(uint32 message, void* record)
{
    // The two close messages carry no data, so they alone may come with a null record.
    if (record == nullptr && message != CLOSE_CARD && message != CLOSE_CLONED_CARD)
        return -1;
    // Opening and cloning are handled ahead of the opened() test, since they are what makes it
    // true.
    if (message == OPEN_CARD)
        return open_card(static_cast<const card_spec_record*>(record));
    if (message == SET_CLONED_CARD)
        return set_cloned_card(record);
    if (message > MOVE_DISPLAY_AREA || message == SET_SCREEN_GAMMA)
        return -1;
    if (!opened())
        return -1;   // no card yet: nothing to report or program
    switch (message) {
    case CLOSE_CARD: return close_card();
    case GET_CARD_INFO: return get_card_info(static_cast<card_info_record*>(record));
    case GET_CARD_HOOKS: return get_card_hooks(static_cast<card_hook_table*>(record));
    case SET_INDEXED_COLOR: return set_indexed_color(static_cast<const indexed_color_record*>(record));
    case GET_SCREEN_SPACES: *static_cast<uint32*>(record) = gState.space_mask; return 0;
    case CONFIGURE_CARD: return configure_card(static_cast<const card_config_record*>(record));
    case GET_REFRESH_RATES: return get_refresh_rates(static_cast<refresh_rate_record*>(record));
    // The caller asks for this size first and must then provide a buffer at least that large for
    // GET_CLONE_INFO.
    case GET_CLONE_INFO_SIZE: *static_cast<uint32*>(record) = kCloneSize; return 0;
    case GET_CLONE_INFO: memcpy(record, &gState, kCloneSize); return 0;
    // A clone gives up its locks only; the display registers are left alone, so the picture stays
    // up for the driver that opened the card.
    case CLOSE_CLONED_CARD: delete_card_sems(); return 0;
    case PROPOSE_FRAME_BUFFER: return propose_frame_buffer(static_cast<frame_buffer_record*>(record));
    case SET_FRAME_BUFFER: return set_frame_buffer(static_cast<const frame_buffer_record*>(record));
    case SET_DISPLAY_AREA: return set_display_area(static_cast<const frame_buffer_record*>(record));
    case MOVE_DISPLAY_AREA: return move_display_area(static_cast<const frame_buffer_record*>(record));
    default: return -1;
    }
}
