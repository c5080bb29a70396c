// Twinfire: the display driver of Twin Turbo cards (PCI 0x10E0:0x9128).
//
// Every register is reached at a fixed offset from the card address in the
// record OPEN_CARD gives: the drawing engine at 0x800000, the display controller
// from 0x800030, the DAC at 0x840000 + 4 n. One engine lock (a benaphore)
// serialises all access of an instance.

#include "graphics/CardLock.h"
#include "graphics/GraphicsCard.h"

#include "ground/Kernel.h"
#include "ground/Pci.h"

#include <cmath>
#include <cstring>

namespace {

// ---- state (also the 228-byte clone information)

struct State {
    // Card address from OPEN_CARD, kept in 32 bits; reg() adds register offsets to it. The numbers
    // beside these fields count 32-bit words. GET_CLONE_INFO and SET_CLONED_CARD copy the
    // structure byte for byte, so moving or resizing a field changes that record.
    uint32 frameBuffer;        // 0
    uint32 sizingAddress;      // 1
    uint32 engine;             // 2
    uint32 dacKind;            // 3
    // The mode in use. The hooks take depth and pitch from here, so it is replaced only once
    // set_mode has succeeded; a bits_per_pixel of 0 means that no mode has been set.
    frame_buffer_record current;   // 4-7
    // Written by CONFIGURE_CARD but not by SET_FRAME_BUFFER, which is why the tests for "no mode
    // yet" also look at current.bits_per_pixel.
    uint32 space;              // 8: 0 = none yet
    uint32 memory;             // 9: bytes
    // The wanted rate in Hz. set_mode reads it both to pick the timing row and to compute the
    // pixel clock, so it must be stored before that call.
    float refresh;             // 10
    uint8 cursorColorsPending; // 11, byte 0
    uint8 cursorShown;         // byte 1
    uint8 spare11[2];
    // Addresses of the registers from 0x800030 to 0x800094, not their contents.
    uint32 display[26];        // 12-37: display controller registers
    uint8 revision;            // 38
    // The config fields are named after their bit in register 0x800094; config9 is bit 9.
    uint8 config9, config7, config6;
    uint8 config8, machineFlag; // 39
    uint8 spare39[2];
    // Pixels in a whole frame, blanking included. It stays 0 until the first set_mode, and two
    // messages use that as their test for a mode.
    uint32 pixelsPerFrame;     // 40
    // Register addresses. DAC kind 0 gets only entries 0 to 7 and the rest stay 0, so ports 8 to
    // 15 may be used only on paths for kind 1.
    uint32 dac[16];            // 41-56
};
// Words 0 to 56 make 57 words of 4 bytes.
static_assert(sizeof(State) == 228, "the clone information is 228 bytes");

State gState;
graphics_card::CardLock gLock;
// Cursor hot spot of DAC kind 1, kept by the driver.
int32 gHotX = 0, gHotY = 0;

// How long a hook waits for the engine before it gives up.
const bigtime_t kEngineTimeout = 1000000;

// Meaningful only after OPEN_CARD or SET_CLONED_CARD has filled in the card address.
volatile void* reg(uint32 offset)
{
    return reinterpret_cast<volatile void*>(uintptr_t(gState.frameBuffer) + offset);
}
uint32 rd(uint32 offset)
{
    return card_read32(reg(offset));
}
void wr(uint32 offset, uint32 value)
{
    card_write32(reg(offset), value);
}
// The DAC ports are 8 bits wide but are reached as 32-bit words, so the upper 24 bits are dropped
// here and in dac_write.
uint32 dac_read(int n)
{
    return card_read32(reinterpret_cast<volatile void*>(uintptr_t(gState.dac[n]))) & 0xFF;
}
void dac_write(int n, uint32 value)
{
    card_write32(reinterpret_cast<volatile void*>(uintptr_t(gState.dac[n])), value & 0xFF);
}

// The lock does not nest: a thread that takes it twice raises the count above 1 and then waits on
// the semaphore it should release itself. Functions that lock, such as move_display and
// show_cursor, must therefore be called with the lock free.
void lock_engine() { gLock.Lock(); }
void unlock_engine() { gLock.Unlock(); }
// Does nothing while a semaphore exists, so opening again without closing keeps the old one and
// its count.
void create_sem_once() { gLock.Create("Twinfire ge sem"); }
void delete_sem_if_valid() { gLock.Delete(); }

// Indexed DAC access.
void indexed_write(uint32 index, uint32 value)
{
    // Kind 0 takes a 16-bit index in two halves and its data through port 6; kind 1 takes an 8-bit
    // index through port 0 and its data through port 10. Selecting and writing are separate
    // accesses, so the caller holds the engine lock to keep another thread from changing the index
    // in between.
    if (gState.dacKind == 0) {
        dac_write(5, index >> 8);
        dac_write(4, index & 0xFF);
        dac_write(6, value);
    } else {
        dac_write(0, index);
        dac_write(10, value);
    }
}
uint32 indexed_read(uint32 index)
{
    if (gState.dacKind == 0) {
        dac_write(5, index >> 8);
        dac_write(4, index & 0xFF);
        return dac_read(6);
    }
    dac_write(0, index);
    return dac_read(10);
}

// Waits for the engine to go idle, at most kEngineTimeout: false when it
// never does.
bool wait_idle()
{
    // The caller holds the lock for the whole wait, so a stuck engine can hold up other hooks for
    // about a second as well.
    bigtime_t end = system_time() + kEngineTimeout;
    while (rd(0x800090) & 0x40) {
        // A short pause between register reads; the empty asm statement keeps the compiler from
        // removing the loop.
        for (int i = 0; i < 100; i++) {
            asm volatile("" ::: "memory");
        }
        if (system_time() > end)
            return false;
    }
    return true;
}

// True only for DAC kind 0; a 4 MiB card of kind 1 gives false. Where this or memory8() holds, the
// display start and pitch are programmed in units of 8 bytes instead of 4. The two can't both be
// true, as they need different DAC kinds.
bool memory4()
{
    return gState.dacKind == 0 && gState.memory == 4u * 1024 * 1024;
}
bool memory8()
{
    return gState.dacKind == 1 && gState.memory == 8u * 1024 * 1024;
}

// ---- mode table

struct ModeRow {
    // The h values count 8 pixels and the v values count lines, the last of each being the total.
    // In the first row 98 - 18 = 80 units are the 640 visible pixels, 515 - 35 = 480 the visible
    // lines, and the frame is 800 by 525.
    int16 width, height, hz;
    int16 h[4];
    int16 v[4];
};
// The row of zeros ends the search in set_mode and also stops its walk over rows of equal size, so
// it must stay last.
const ModeRow kModes[] = {
    {640, 480, 60, {12, 18, 98, 100}, {2, 35, 515, 525}},
    {640, 480, 67, {8, 18, 98, 108}, {3, 42, 522, 524}},
    {800, 600, 60, {16, 27, 127, 132}, {4, 27, 627, 628}},
    {800, 600, 72, {6, 21, 121, 125}, {3, 47, 647, 668}},
    {1024, 768, 72, {12, 32, 160, 162}, {6, 35, 803, 806}},
    {1024, 768, 75, {10, 28, 156, 166}, {3, 32, 800, 803}},
    {1024, 768, 100, {12, 34, 162, 166}, {3, 33, 801, 804}},
    {1152, 900, 75, {18, 34, 178, 182}, {3, 49, 949, 952}},
    {1152, 900, 100, {16, 44, 188, 194}, {3, 41, 941, 942}},
    {1280, 1024, 60, {20, 50, 210, 214}, {7, 36, 1060, 1066}},
    {1024, 1280, 71, {20, 44, 172, 180}, {3, 47, 1326, 1327}},
    {1280, 1024, 75, {18, 49, 209, 211}, {3, 41, 1065, 1066}},
    {1600, 1200, 60, {16, 52, 252, 254}, {3, 31, 1231, 1234}},
    {1600, 1200, 67, {16, 60, 260, 270}, {3, 41, 1241, 1244}},
    {1600, 1200, 75, {25, 47, 247, 268}, {3, 42, 1242, 1245}},
    {0, 0, 0, {0, 0, 0, 0}, {0, 0, 0, 0}},
};

// ---- pixel clocks

void clock_kind0(uint32 f)
{
    // Takes f in kHz and tries the dividers for the nearest output: (n + 1) * 20000 / (r + 1) is
    // the oscillator, held to 65000..220000, and it is divided by 1 for p = 0 or by 2p otherwise.
    // Registers are written only after the search.
    uint32 best = 250000;
    int bestN = 0, bestR = 0, bestP = 0, bestRange = 1;
    uint32 memoryClock = gState.config7 ? 57000 : 50000;
    for (int r = 19; r >= 0; r--) {
        for (int n = 127; n >= 2; n--) {
            uint32 vco = uint32((n + 1) * 20000 / (r + 1));
            if (vco < 65000 || vco > 220000)
                continue;
            for (int p = 4; p >= 0; p--) {
                uint32 d = p == 0 ? 1 : 2 * uint32(p);
                uint32 output = vco / d;
                uint32 error = output > f ? output - f : f - output;
                // An equal error passes and replaces the earlier find, so the direction of the
                // loops decides ties: the later, smaller r, n or p wins.
                if (error > best)
                    continue;
                uint32 a = std::max(output, memoryClock), b = std::min(output, memoryClock);
                if (b == 0)
                    continue;
                while (a > b)
                    a -= b;
                if (a <= 2000)
                    continue;   // too close to a multiple of the memory clock
                best = error;
                bestN = n;
                bestR = r;
                bestP = p;
                bestRange = vco > 128000 ? 2 : 1;
            }
        }
    }
    indexed_write(0x10, 5);
    indexed_write(0x11, 0);
    indexed_write(0x20, uint32(bestN));
    indexed_write(0x21, uint32(bestR));
    indexed_write(0x22, uint32(bestP));
    indexed_write(0x23, uint32(bestRange));
}

// Loads one clock register set of DAC kind 1. The value p goes out first with bit 7 clear, then n,
// m and the full p follow through the same data port after a single index write, so their order
// matters.
void synth_write(uint32 r, uint32 n, uint32 m, uint32 p, uint32 q = 0)
{
    indexed_write(0x2C, 0x2A);
    dac_write(0, r);
    dac_write(10, p & 0x7F);
    if (r == 0x2F)
        indexed_write(0x39, q | 0x38);
    indexed_write(0x2C, 0);
    dac_write(0, r);
    dac_write(10, n);
    dac_write(10, m);
    dac_write(10, p);
    // Waits for bit 0x40 to read back as set, for at most kEngineTimeout. A timeout is not
    // reported, and set 0x2F is not waited for.
    if (r != 0x2F) {
        bigtime_t end = system_time() + kEngineTimeout;
        while (!(dac_read(10) & 0x40) && system_time() < end) {
        }
    }
}

void clock_kind1(uint32 f, int depth)
{
    uint32 best = 250000;
    int bestN = 40, bestM = 1, bestS = 0;
    uint32 bestVco = 0;
    // The shift s must bring f strictly between 110000 and 220000, a span of one doubling, so at
    // most one s fits. For 25200 kHz that is s = 3, giving 201600.
    for (int s = 0; s <= 3; s++) {
        uint64 t = uint64(f) << s;
        if (t <= 110000 || t >= 220000)
            continue;
        for (int n = 40; n <= 62; n++) {
            for (int m = 1; m <= 62; m++) {
                // For a target of 201600 the nearest is n = 40, m = 21: 44 * 114544 / 25 = 201597,
                // which shifted down by 3 gives an output of 25199 kHz.
                uint32 vco = uint32((65 - m) * 114544 / (65 - n));
                uint32 error = uint32(vco > t ? vco - t : t - vco);
                if (error <= best) {
                    best = error;
                    bestN = n;
                    bestM = m;
                    bestS = s;
                    bestVco = vco;
                }
            }
        }
    }
    uint32 output = bestVco >> bestS;
    synth_write(0x2D, uint32(bestN) | 0xC0, uint32(bestM), uint32(bestS) | 0xB0);
    // Gives 1, 33 or 49 for 8, 16 or 32 bits, so that 65 - n2 is 64, 32 or 16.
    uint32 n2 = uint32(65 - 512 / depth);
    // The test on output also keeps the divisor from being 0. At 25199 kHz and 8 bits k is 64 *
    // 2750 / 25 = 7040, which is past the last limit below, so p2 = 3 and q = 7040 / 1600 = 4.
    uint32 k = output >= 1000 ? (65 - n2) * 2750 / (output / 1000) : 0;
    uint32 p2, q = 0;
    if (k <= 200)
        p2 = 0;
    else if (k <= 400)
        p2 = 1;
    else if (k <= 800)
        p2 = 2;
    else if (k <= 1600)
        p2 = 3;
    else {
        p2 = 3;
        q = k / 1600;
    }
    // The flag bits go in only now because k above needs the plain n2.
    n2 |= (depth == 32 && f > 130000) ? 0x80 : 0xC0;
    synth_write(0x2F, n2, 61, p2 | 0xF0, q);
}

// ---- messages

int32 propose(frame_buffer_record* record)
{
    // Set first, so a refused record comes back with a pitch of -1.
    record->bytes_per_row = -1;
    int depth = record->bits_per_pixel;
    if ((depth != 8 && depth != 16 && depth != 32) || record->width < 640)
        return -1;
    // Rounds the row up to 8 bytes: 801 pixels at 8 bits take 808. As a result the pitch divides
    // evenly by 4 or 8 when set_mode programs it.
    int32 bytes = (depth / 8 * record->width + 7) & ~7;
    // The pitch is returned in an int16, so at 32 bits 8190 pixels pass, while 8191 round up to
    // 32768 bytes and are refused.
    if (bytes > 32767)
        return -1;
    record->bytes_per_row = int16(bytes);
    // The height offered is what card memory can hold, not a screen height: 2 MiB at 640 bytes a
    // row gives 3276 rows.
    int32 height = int32(gState.memory / uint32(bytes));
    record->height = int16(std::min<int32>(height, 32767));
    return 0;
}

// Takes only the position from the record; size, depth and pitch come from gState.current. That is
// why set_mode installs its new record there before it calls this.
int32 move_display(const frame_buffer_record& record)
{
    const frame_buffer_record& now = gState.current;
    if (gState.space == 0 && now.bits_per_pixel == 0)
        return -1;   // no mode yet
    if (record.display_x < 0 || record.display_y < 0)
        return -1;
    // Both edges are checked: the area stays inside the frame buffer.
    if (record.display_y + now.display_height > now.height || record.display_x + now.display_width > now.width)
        return -1;
    // Start in 4-byte units. At 16 bits with a pitch of 2048, position (100, 10) is byte 200 +
    // 20480 = 20680, so 5170, or 2585 where units are 8 bytes. The division rounds down: x = 5 at
    // 8 bits starts at pixel 4.
    uint32 start = uint32(now.bits_per_pixel * record.display_x / 8 + record.display_y * now.bytes_per_row) / 4;
    if (memory4() || memory8())
        start /= 2;
    lock_engine();
    wr(0x800064, start);
    unlock_engine();
    return 0;
}

int32 set_mode(const frame_buffer_record& record)
{
    const ModeRow* row = nullptr;
    for (const ModeRow* r = kModes; r->width != 0; r++) {
        if (r->width == record.display_width && r->height == record.display_height) {
            row = r;
            break;
        }
    }
    if (row == nullptr)
        return -1;
    // Goes through the neighbouring rows of this size and takes the first whose rate is at least
    // the wanted one, or the last if none is. For 640x480 a wish of 65 Hz takes the 67 Hz row, and
    // so does 90 Hz.
    const ModeRow* chosen = row;
    for (const ModeRow* r = row; r->width == row->width && r->height == row->height; r++) {
        chosen = r;
        if (r->hz >= gState.refresh)
            break;
    }
    lock_engine();
    gState.pixelsPerFrame = uint32(chosen->h[3]) * 8 * uint32(chosen->v[3]);
    // The pixel clock in kHz, from the wanted rate and not the row's own: 60 Hz with 800 * 525 =
    // 420000 pixels gives 25200. The product needs 64 bits, as 7500 * 2669280 for 1600x1200 at 75
    // Hz is beyond 32.
    uint32 f = uint32(int64(gState.refresh * 100) * gState.pixelsPerFrame / 100000);
    bigtime_t end = system_time() + kEngineTimeout;
    // Waits for both bits 0x80 and 0x40 to clear, but goes on after the timeout either way.
    while ((rd(0x800090) & 0xC0) && system_time() < end) {
    }
    wr(0x80008C, 0x80);
    // The low bits of these three registers are cleared before clock and timings change, and set
    // again by the full values written once the new timings are in.
    wr(0x800060, rd(0x800060) & ~1u);
    wr(0x800074, rd(0x800074) & ~3u);
    wr(0x800088, rd(0x800088) & ~1u);
    if (gState.dacKind == 0)
        clock_kind0(f);
    else
        clock_kind1(f, record.bits_per_pixel);
    // DAC kind 1 takes the horizontal timings in units of 16 pixels, so they are halved and odd
    // ones round down: 18 and 98 become 9 and 49.
    for (int i = 0; i < 4; i++)
        wr(0x800030 + 4 * uint32(i), uint32(gState.dacKind == 1 ? chosen->h[i] / 2 : chosen->h[i]));
    for (int i = 0; i < 4; i++)
        wr(0x800040 + 4 * uint32(i), uint32(chosen->v[i]));
    wr(0x800050, 1);
    wr(0x800054, 1);
    wr(0x800058, 4);
    // Reads back v[2], which the loop above has just written to 0x800048, so it must come after
    // that loop.
    wr(0x80005C, rd(0x800048));
    wr(0x800068, gState.config9 ? 0x100 : 0x200);
    wr(0x800070, gState.config9 ? 0xFF : 0x1FF);
    uint32 mode;
    if (gState.revision == 2)
        mode = 3 | (memory4() ? 0x10 : 0) | (gState.config9 ? 0x40 : 0);
    else if (gState.config9)
        mode = gState.memory == 4u * 1024 * 1024 ? 0x73 : 0x63;
    else
        mode = gState.memory == 4u * 1024 * 1024 ? 0x33 : 0x63;
    wr(0x800074, mode);
    wr(0x800078, 1);
    wr(0x80007C, 0x980);
    // Converts the pitch to the unit of the display start: 640 bytes become 160, or 80 with 8-byte
    // units.
    uint32 shift = 2 + (memory8() ? 1 : 0) + (memory4() ? 1 : 0);
    wr(0x80006C, uint32(record.bytes_per_row) >> shift);
    // move_display takes the lock itself, so it is released around the call. The new record stands
    // in gState.current meanwhile, because the limits and pitch are read from there, and the old
    // one is put back since the caller decides what to keep.
    unlock_engine();
    frame_buffer_record saved = gState.current;
    gState.current = record;
    move_display(record);
    gState.current = saved;
    lock_engine();
    int depth = record.bits_per_pixel;
    uint32 format = depth == 8 ? 0x13B1 : depth == 16 ? 0x13B3 : 0x13B5;
    uint32 output = depth == 8 ? 0xD098 : depth == 16 ? 0xD198 : 0xD398;
    if (gState.dacKind == 1)
        format &= ~0x30u;
    if (memory4() || memory8())
        output |= 0x40;
    if (gState.config6)
        output |= 0x4;
    if (gState.config8)
        output |= 0x1;
    if (gState.machineFlag)
        output &= ~0x1000u;
    wr(0x800060, format);
    wr(0x80008C, output);
    wr(0x800088, 0x11);
    // Gives palette entry i the level i in all three components. The index is set once and the DAC
    // moves on by itself after three writes. It is used at 16 and 32 bits; at 8 bits the palette
    // is left to SET_INDEXED_COLOR.
    auto grey_ramp = [] {
        dac_write(0, 0);
        for (uint32 i = 0; i < 256; i++)
            for (int c = 0; c < 3; c++)
                dac_write(1, i);
    };
    if (gState.dacKind == 0) {
        wr(0x800080, 0xC0);
        dac_write(2, 0xFF);
        dac_write(7, 1);
        indexed_write(0x70, 1);
        indexed_write(0x71, 0x45);
        indexed_write(0x72, 0);
        indexed_write(0x02, 0x21);
        // Keeps bit 0x8 as the DAC has it and sets the rest to fixed values.
        indexed_write(0x06, (indexed_read(0x06) & 0x8) ? 0x0B : 0x03);
        if (depth == 8) {
            indexed_write(0x0A, 3);
            indexed_write(0x0B, 0);
        } else if (depth == 16) {
            indexed_write(0x0A, 4);
            indexed_write(0x0C, 0);
            grey_ramp();
        } else {
            indexed_write(0x0A, 6);
            indexed_write(0x0E, 0);
            grey_ramp();
        }
        wr(0x800084, rd(0x800084) | 0x40);
    } else {
        wr(0x800080, 0);
        dac_write(2, 0xFF);
        if (depth == 8) {
            indexed_write(0x18, 0x80);
            indexed_write(0x19, 0x4D);
        } else if (depth == 16) {
            grey_ramp();
            indexed_write(0x18, 0x44);
            indexed_write(0x19, 0x55);
        } else {
            grey_ramp();
            indexed_write(0x18, 0x46);
            indexed_write(0x19, 0x5D);
        }
    }
    unlock_engine();
    return 0;
}

// The 16-bit modes are reported as 15 bits; the depth of a space bit.
int depth_of_space(uint32 space, int16* width, int16* height)
{
    // Needs exactly one bit: a mask of several, or the bit of a 15-bit entry, gives 0. Width and
    // height are left unset then, so the caller must check the result before using them.
    for (const screen_space_entry& entry : kScreenSpaces) {
        if (entry.bit == space && entry.bits_per_pixel != 15) {
            *width = entry.width;
            *height = entry.height;
            return entry.bits_per_pixel;
        }
    }
    return 0;
}

uint32 screen_spaces()
{
    // The bits are those of kScreenSpaces. This first set fits in 2 MiB; its largest picture is
    // 1152x900 at 16 bits, 2073600 bytes.
    uint32 mask = 0x18CFF;
    if (gState.memory > 2u * 1024 * 1024)
        mask |= 0x21300;
    if (gState.memory > 4u * 1024 * 1024 && gState.dacKind == 1)
        mask |= 0x6000;
    return mask;
}

// A null record or another card's ids are refused before the state is cleared, so a failed open
// leaves a running instance as it was.
int32 open_card(const card_spec_record* opened)
{
    if (opened == nullptr || opened->vendor_id != 0x10E0 || opened->device_id != 0x9128)
        return -1;
    memset(&gState, 0, sizeof(gState));
    // The address has to be in place before the first rd or wr, and the semaphore must exist
    // before the lock is taken.
    gState.frameBuffer = opened->frame_buffer;
    gState.sizingAddress = opened->frame_buffer;
    gState.engine = opened->frame_buffer + 0x800000;
    gState.cursorColorsPending = 1;
    gState.cursorShown = 0;
    gState.refresh = 60.0f;
    create_sem_once();
    lock_engine();
    for (int i = 0; i < 26; i++)
        gState.display[i] = gState.frameBuffer + 0x800030 + 4 * uint32(i);
    uint32 config = rd(0x800094);
    gState.config9 = (config >> 9) & 1;
    gState.config7 = (config >> 7) & 1;
    gState.config6 = (config >> 6) & 1;
    gState.config8 = (config >> 8) & 1;
    gState.revision = uint8((rd(0x800090) >> 8) & 0xF);
    system_info info;
    // Stays 1 when the system information can't be had or when either id differs. The flag later
    // selects "argb" order and clears bit 0x1000 of the display output value.
    gState.machineFlag = 1;
    const int32 ownMachine = int32('OSTR');
    if (get_system_info(&info) == Y_OK && info.id[0] == ownMachine && info.id[1] == ownMachine)
        gState.machineFlag = 0;
    for (int n = 0; n < 8; n++)
        gState.dac[n] = gState.frameBuffer + 0x840000 + 4 * uint32(n);
    // The probe has to read by the method of kind 0, so that kind is assumed first; register 1
    // answering 0x30 confirms it. Ports 4 to 6 are all it uses, so the eight addresses set so far
    // are enough.
    gState.dacKind = 0;
    gState.dacKind = indexed_read(1) == 0x30 ? 0 : 1;
    if (gState.dacKind == 0) {
        indexed_write(0x16, 0x4F);
        indexed_write(0x10, 5);
        indexed_write(0x11, 0);
        // The same registers clock_kind0 writes: n = 67, r = 8 and p = 3 make 68 * 20000 / 9 =
        // 151111, divided by 6 is 25185 kHz, near the 25200 of 640x480 at 60 Hz.
        indexed_write(0x20, 0x43);
        indexed_write(0x21, 8);
        indexed_write(0x22, 3);
        indexed_write(0x23, 2);
        dac_write(2, 0xFF);
        dac_write(7, 1);
        indexed_write(0x70, 1);
        indexed_write(0x71, 0x45);
        indexed_write(0x72, 0);
        indexed_write(0x02, 0x21);
        indexed_write(0x06, (indexed_read(0x06) & 0x8) ? 0x0B : 0x03);
        indexed_write(0x0A, 3);
        indexed_write(0x0B, 0);
        indexed_write(0x30, 0x22);
        indexed_write(0x37, 0);
        indexed_write(0x35, 0);
        indexed_write(0x36, 0);
        // Clears the two bits show_cursor works with, so the DAC agrees with cursorShown = 0.
        // Register 6 plays this part for kind 1.
        indexed_write(0x30, indexed_read(0x30) & ~3u);
    } else {
        for (int n = 0; n < 16; n++)
            gState.dac[n] = gState.frameBuffer + 0x840000 + 4 * uint32(n);
        indexed_write(0x1A, 5);
        indexed_write(0x39, 0x38);
        indexed_write(0x07, 0xE4);
        indexed_write(0x1E, (indexed_read(0x1E) & ~0x28u) | 8);
        indexed_write(0x1D, indexed_read(0x1D) & ~0x20u);
        indexed_write(0x1C, 0);
        indexed_write(0x10, 0);
        indexed_write(0x18, 0xFF);
        indexed_write(6, indexed_read(6) & ~3u);
    }
    if (gState.dacKind == 1) {
        wr(0x800074, 3 | (gState.config9 ? 0x40 : 0));
        wr(0x80008C, 0x150DC | (gState.config8 ? 1 : 0));
        wr(0x800060, 0x1031);
        wr(0x800080, 3);
        wr(0x800084, rd(0x800084) | 3);
        wr(0x800080, 0);
    } else {
        uint32 mode = gState.revision == 2 ? (0x13 | (gState.config9 ? 0x40 : 0)) : gState.config9 ? 0x73 : 0x33;
        wr(0x800074, mode);
        wr(0x80008C, 0xD0DC | (gState.config8 ? 1 : 0));
        wr(0x800060, 0x1031);
        wr(0x800080, 0xC0);
    }
    // clock_kind0 relies on the same bit: it reckons with a memory clock of 57000 when it is set
    // and 50000 otherwise.
    if (gState.config7) {
        if (gState.dacKind == 0)
            indexed_write(0x16, 0x5C);
        else
            synth_write(0x2E, 0xFE, 0x3E, 0xB1);
    }
    if (gState.dacKind == 1) {
        gState.memory = (rd(0x800094) & 0x800) ? 8u * 1024 * 1024 : 4u * 1024 * 1024;
    } else {
        // With DAC kind 0 the size is found by writing to card memory, 16 words at the start and
        // 16 words 2 MiB higher. The pointers are volatile so that the values compared really come
        // from the card.
        volatile uint32* low = reinterpret_cast<volatile uint32*>(uintptr_t(gState.sizingAddress));
        volatile uint32* high = low + (2u * 1024 * 1024) / 4;
        for (int pass = 0; pass < 2; pass++) {
            uint32 savedLow[16], savedHigh[16];
            for (int i = 0; i < 16; i++) {
                savedLow[i] = low[i];
                savedHigh[i] = high[i];
            }
            // The patterns are opposites. If the upper address leads back to the lower memory,
            // low[i] reads ~i instead of i; if nothing is there, high[i] fails. Either way the
            // card counts as 2 MiB.
            for (uint32 i = 0; i < 16; i++) {
                low[i] = i;
                high[i] = ~i;
            }
            bool four = true;
            for (uint32 i = 0; i < 16; i++)
                four = four && high[i] == ~i && low[i] == i;
            // Puts the old contents back, so the test leaves the frame buffer's pixels as they
            // were.
            for (int i = 15; i >= 0; i--) {
                high[i] = savedHigh[i];
                low[i] = savedLow[i];
            }
            gState.memory = four ? 4u * 1024 * 1024 : 2u * 1024 * 1024;
        }
    }
    gState.space = 0;
    unlock_engine();
    return 0;
}

}   // namespace

// ---- hooks

namespace {

// Gives 1 for 8 bits and also before any mode is set.
int32 bytes_per_pixel()
{
    return gState.current.bits_per_pixel == 16 ? 2 : gState.current.bits_per_pixel == 32 ? 4 : 1;
}

// Both edges are inclusive and nothing is clipped to the frame buffer, so the caller must pass a
// rectangle inside it. An empty one returns -1.
int32 fill(int32 left, int32 top, int32 right, int32 bottom, uint32 pattern)
{
    if (right < left || bottom < top)
        return -1;
    int32 b = bytes_per_pixel();
    int32 pitch = gState.current.bytes_per_row;
    lock_engine();
    // Everything is in bytes. At 8 bits with a pitch of 640, the rectangle (10, 20) to (109, 69)
    // starts at 12810 and has the size word 49 << 16 | 99, height and width each less one.
    wr(0x80000C, uint32(left * b + top * pitch));
    wr(0x800010, uint32(bottom - top) << 16 | uint32((right - left + 1) * b - 1));
    wr(0x800014, uint32(pitch));
    wr(0x800018, pattern);
    // The command register 0x800028 is written after all operands. Revision 2 takes a different
    // fill command and doesn't get the two all-ones words.
    if (gState.revision == 2) {
        wr(0x800028, 0x200000);
    } else {
        wr(0x800020, 0xFFFFFFFF);
        wr(0x800024, 0xFFFFFFFF);
        wr(0x800028, 0x840);
    }
    // The hook returns only when the engine is done or has timed out, so callers can touch the
    // pixels at once and the hook table offers no sync_engine.
    bool idle = wait_idle();
    unlock_engine();
    return idle ? 0 : -1;
}

int32 fill_rect_8(int32 left, int32 top, int32 right, int32 bottom, uint32 color)
{
    // Repeats the pixel over the 32-bit pattern: 0x5A becomes 0x5A5A5A5A. The mask comes first,
    // since higher bits of the color would spoil the product.
    return fill(left, top, right, bottom, (color & 0xFF) * 0x01010101u);
}

int32 fill_rect_16(int32 left, int32 top, int32 right, int32 bottom, uint32 color)
{
    return fill(left, top, right, bottom, (color & 0xFFFF) * 0x00010001u);
}

int32 fill_rect_32(int32 left, int32 top, int32 right, int32 bottom, uint32 color)
{
    return fill(left, top, right, bottom, color);
}

int32 invert_rect(int32 left, int32 top, int32 right, int32 bottom)
{
    if (right < left || bottom < top)
        return -1;
    int32 b = bytes_per_pixel();
    int32 pitch = gState.current.bytes_per_row;
    // Source and destination are the same address: the engine reads each pixel and writes it back
    // inverted in place.
    uint32 at = uint32(left * b + top * pitch);
    lock_engine();
    wr(0x80000C, at);
    wr(0x800000, at);
    wr(0x800010, uint32(bottom - top) << 16 | uint32((right - left + 1) * b - 1));
    wr(0x800008, uint32(pitch));
    wr(0x800014, uint32(pitch));
    wr(0x800028, 0x40005);
    bool idle = wait_idle();
    unlock_engine();
    return idle ? 0 : -1;
}

int32 blit_rect(int32 sourceX, int32 sourceY, int32 destinationX, int32 destinationY, int32 widthMinusOne,
    int32 heightMinusOne)
{
    int32 w = widthMinusOne + 1;
    int32 h = heightMinusOne + 1;
    // An empty copy counts as done, while an empty fill or inversion is refused.
    if (w <= 0 || h <= 0)
        return 0;
    int32 b = bytes_per_pixel();
    int32 pitch = gState.current.bytes_per_row;
    uint32 direction = 0;
    int32 signedPitch = pitch;
    // With overlapping areas the copy must read pixels before it overwrites them, so a move to the
    // right runs from the right edge. Copying 60 pixels from x 100 to 110 starts at 159 and 169.
    if (sourceX < destinationX) {
        direction = 0x80;
        sourceX += w - 1;
        destinationX += w - 1;
    }
    // Likewise a move down starts with the bottom row and steps upwards by a negative pitch. The
    // two choices are independent, so diagonal moves combine them.
    if (sourceY < destinationY) {
        signedPitch = -pitch;
        sourceY += h - 1;
        destinationY += h - 1;
    }
    int32 source = sourceX * b + sourceY * pitch;
    int32 destination = destinationX * b + destinationY * pitch;
    int32 length = b == 1 ? w : w * b;
    // Running backwards, the engine starts at the last byte of the last pixel, not its first: 3
    // bytes further on at 32 bits.
    if (direction && b > 1) {
        source += b - 1;
        destination += b - 1;
    }
    // A negative width means right to left. For 60 pixels at 8 bits it is -59, stored as 0xFFC5;
    // the mask below keeps the sign bits out of the height.
    int32 field = direction ? -(length - 1) : length - 1;
    lock_engine();
    wr(0x800000, uint32(source));
    wr(0x80000C, uint32(destination));
    wr(0x800010, uint32(h - 1) << 16 | (uint32(field) & 0xFFFF));
    wr(0x800008, uint32(signedPitch));
    wr(0x800014, uint32(signedPitch) & 0xFFFF);
    wr(0x800028, direction | 5);
    bool idle = wait_idle();
    unlock_engine();
    return idle ? 0 : -1;
}

// Returns without touching the DAC when the state is already right. Otherwise it changes only the
// two lowest bits, because the register has other uses: set_cursor_shape selects the mask plane in
// register 6.
int32 show_cursor(bool on)
{
    uint8 wanted = on ? 1 : 0;
    if (gState.cursorShown == wanted)
        return 0;
    gState.cursorShown = wanted;
    lock_engine();
    uint32 control = gState.dacKind == 0 ? 0x30 : 6;
    indexed_write(control, (indexed_read(control) & ~3u) | (on ? 2 : 0));
    unlock_engine();
    return 0;
}

int32 set_cursor_shape(uint8* first, uint8* second, int32 width, int32 height, int32 hotX, int32 hotY)
{
    // The two cursor colours are sent once after an open, ahead of the checks on the shape, so a
    // refused shape still leaves them set.
    if (gState.cursorColorsPending) {
        lock_engine();
        if (gState.dacKind == 0) {
            for (uint32 i = 0; i < 3; i++)
                indexed_write(0x40 + i, 255);
            for (uint32 i = 0; i < 3; i++)
                indexed_write(0x43 + i, 0);
        } else {
            dac_write(4, 1);
            for (int i = 0; i < 3; i++)
                dac_write(5, 255);
            dac_write(4, 2);
            for (int i = 0; i < 3; i++)
                dac_write(5, 0);
        }
        unlock_engine();
        gState.cursorColorsPending = 0;
    }
    if (width > 32 || height > 32 || width < 0 || height < 0 || first == nullptr || second == nullptr)
        return -1;
    // The cursor is hidden while its image is replaced and shown again afterwards if it was on.
    // Both calls stay outside the locked part because show_cursor locks too.
    bool shown = gState.cursorShown != 0;
    if (shown)
        show_cursor(false);
    int32 rowBytes = (width + 7) / 8;
    lock_engine();
    if (gState.dacKind == 0) {
        // Kind 0 takes 32 rows of 8 bytes, two bits a pixel. The filler 0xAA gives each pixel the
        // value 2, which is what a second mask bit of 1 and a first of 0 produce.
        uint8 image[256];
        memset(image, 0xAA, sizeof(image));
        for (int32 y = 0; y < height; y++) {
            for (int32 x = 0; x < width; x++) {
                int bit = 7 - x % 8;
                uint8 value = uint8(((second[y * rowBytes + x / 8] >> bit) & 1) << 1
                    | ((first[y * rowBytes + x / 8] >> bit) & 1));
                uint8& out = image[y * 8 + x / 4];
                if (x % 4 == 0)
                    out = 0;
                // The leftmost of four pixels sits in the top two bits; pixel 1 is shifted by 4
                // and pixel 3 by 0.
                out |= uint8(value << (6 - 2 * (x % 4)));
            }
        }
        dac_write(7, 1);
        dac_write(5, 0x100 >> 8);
        dac_write(4, 0x100 & 0xFF);
        for (int i = 0; i < 256; i++)
            dac_write(6, image[i]);
        indexed_write(0x35, uint32(hotX));
        indexed_write(0x36, uint32(hotY));
    } else {
        for (int plane = 0; plane < 2; plane++) {
            const uint8* mask = plane == 0 ? first : second;
            uint8 pad = plane == 0 ? 0 : 0xFF;
            // Bit 0x8 of register 6 selects the plane to load, and port 0 is then set to 0 so that
            // the plane is written from its beginning.
            indexed_write(6, (indexed_read(6) & ~0xCu) | (plane == 0 ? 0 : 0x8));
            dac_write(0, 0);
            for (int32 y = 0; y < 16 || y < height; y++) {
                for (int32 i = 0; i < 8; i++)
                    dac_write(11, y < height && i < rowBytes ? mask[y * rowBytes + i] : pad);
            }
        }
        // This DAC is not given the hot spot, so the driver keeps it and move_cursor subtracts it.
        gHotX = hotX;
        gHotY = hotY;
    }
    unlock_engine();
    if (shown)
        show_cursor(true);
    return 0;
}

int32 move_cursor(int32 x, int32 y)
{
    lock_engine();
    if (gState.dacKind == 0) {
        indexed_write(0x31, uint32(x) & 0xFF);
        indexed_write(0x32, (uint32(x) >> 8) & 0xFF);
        indexed_write(0x33, uint32(y) & 0xFF);
        indexed_write(0x34, (uint32(y) >> 8) & 0xFF);
    } else {
        // Positions are offset by 64 so that a cursor partly off the left or top edge still gives
        // a positive number: x = -10 with a hot spot of 5 is sent as 49.
        uint32 px = uint32(x + 64 - gHotX), py = uint32(y + 64 - gHotY);
        dac_write(12, px & 0xFF);
        dac_write(13, (px >> 8) & 0xFF);
        dac_write(14, py & 0xFF);
        dac_write(15, (py >> 8) & 0xFF);
    }
    unlock_engine();
    return 0;
}

}   // namespace

extern "C" int32 control_graphics_card(uint32 message, void* record)
{
    switch (message) {
    case OPEN_CARD:
        return open_card(static_cast<const card_spec_record*>(record));
    case CLOSE_CARD:
    case CLOSE_CLONED_CARD:
        // Only the semaphore goes. The state and the picture on screen remain, and the hooks must
        // not be used again until the card is reopened.
        delete_sem_if_valid();
        return 0;
    case GET_CARD_INFO: {
        card_info_record* info = static_cast<card_info_record*>(record);
        memset(info, 0, sizeof(*info));
        info->version = 2;
        info->id = 0;
        // The space is 0 after SET_FRAME_BUFFER alone, so the depth is checked too. Before any
        // mode the call still succeeds and fills these fields with 2.
        if (gState.space != 0 || gState.current.bits_per_pixel != 0) {
            info->frame_buffer = gState.frameBuffer;
            info->bits_per_pixel = gState.current.bits_per_pixel == 16 ? 15 : gState.current.bits_per_pixel;
            info->bytes_per_row = gState.current.bytes_per_row;
            info->width = gState.current.display_width;
            info->height = gState.current.display_height;
        } else {
            info->frame_buffer = 2;
            info->bits_per_pixel = 2;
            info->bytes_per_row = 2;
            info->width = 2;
            info->height = 2;
        }
        memcpy(info->rgba_order, gState.machineFlag ? "argb" : "bgra", 4);
        info->flags = 12;
        return 0;
    }
    case GET_CARD_HOOKS: {
        card_hook_table* table = static_cast<card_hook_table*>(record);
        // Slots not filled below stay null, which tells the caller to do without: this driver has
        // no line or sync hooks.
        memset(table, 0, sizeof(*table));
        table->hooks[HOOK_SET_CURSOR_SHAPE] = reinterpret_cast<void*>(&set_cursor_shape);
        table->hooks[HOOK_MOVE_CURSOR] = reinterpret_cast<void*>(&move_cursor);
        table->hooks[HOOK_SHOW_CURSOR] = reinterpret_cast<void*>(&show_cursor);
        table->hooks[HOOK_FILL_RECT_8] = reinterpret_cast<void*>(&fill_rect_8);
        table->hooks[HOOK_FILL_RECT_32] = reinterpret_cast<void*>(&fill_rect_32);
        table->hooks[HOOK_BLIT_RECT] = reinterpret_cast<void*>(&blit_rect);
        table->hooks[HOOK_INVERT_RECT] = reinterpret_cast<void*>(&invert_rect);
        table->hooks[HOOK_FILL_RECT_16] = reinterpret_cast<void*>(&fill_rect_16);
        return 0;
    }
    case SET_INDEXED_COLOR: {
        // Outside 8 bits this reports success and changes nothing, which keeps the grey ramp of
        // the deeper modes intact.
        if (gState.current.bits_per_pixel != 8)
            return 0;
        const indexed_color_record* color = static_cast<const indexed_color_record*>(record);
        lock_engine();
        dac_write(0, uint32(color->index) & 0xFF);
        dac_write(1, color->red);
        dac_write(1, color->green);
        dac_write(1, color->blue);
        unlock_engine();
        return 0;
    }
    case GET_SCREEN_SPACES:
        *static_cast<uint32*>(record) = screen_spaces();
        return 0;
    case CONFIGURE_CARD: {
        const card_config_record* config = static_cast<const card_config_record*>(record);
        int16 width, height;
        int depth = depth_of_space(config->space, &width, &height);
        if (depth == 0 || !(screen_spaces() & config->space))
            return -1;
        frame_buffer_record fb = {};
        fb.bits_per_pixel = int16(depth);
        fb.width = width;
        // propose supplies the pitch and as many rows as fit, so the frame buffer is usually
        // taller than the display: 640x480 at 8 bits on 4 MiB gets 6553 rows.
        if (propose(&fb) != 0 || fb.height < height)
            return -1;
        fb.display_width = width;
        fb.display_height = height;
        fb.display_x = 0;
        fb.display_y = 0;
        // Holds the previous rate, which is put back if set_mode fails, so a refused request
        // leaves the state unchanged.
        float wanted = gState.refresh;
        gState.refresh = config->refresh_rate;
        if (set_mode(fb) != 0) {
            gState.refresh = wanted;
            return -1;
        }
        gState.space = config->space;
        gState.current = fb;
        return 0;
    }
    case GET_REFRESH_RATES: {
        // Before any mode there is no row to divide by.
        if (gState.pixelsPerFrame == 0)
            return -1;
        refresh_rate_record* rates = static_cast<refresh_rate_record*>(record);
        rates->min = 55.0f;
        // The highest rate is a 220 MHz pixel clock divided by the frame: 420000 pixels allow
        // about 523.8 Hz.
        rates->max = float(220000000.0 / double(gState.pixelsPerFrame));
        rates->current = gState.refresh;
        return 0;
    }
    case SET_SCREEN_GAMMA:
        return -1;
    case GET_CLONE_INFO_SIZE:
        *static_cast<uint32*>(record) = sizeof(State);
        return 0;
    case GET_CLONE_INFO:
        memcpy(record, &gState, sizeof(State));
        return 0;
    case SET_CLONED_CARD:
        // Takes over addresses, mode and DAC kind without touching the card. The lock is not part
        // of the state, so the clone needs a semaphore of its own.
        memcpy(&gState, record, sizeof(State));
        create_sem_once();
        return 0;
    case PROPOSE_FRAME_BUFFER:
        return propose(static_cast<frame_buffer_record*>(record));
    case SET_FRAME_BUFFER: {
        frame_buffer_record fb = *static_cast<const frame_buffer_record*>(record);
        int depth = fb.bits_per_pixel;
        if ((depth != 8 && depth != 16 && depth != 32) || fb.width < 640 || fb.display_width % 8 != 0
            || fb.display_width > fb.width || fb.display_width <= 0 || fb.display_height <= 0
            || fb.display_height > fb.height)
            return -1;
        // The caller's pitch must be exactly the one propose computes for this width and depth,
        // and the rows asked for must fit in memory; asking for fewer is fine.
        frame_buffer_record proposed = fb;
        if (propose(&proposed) != 0 || proposed.bytes_per_row != fb.bytes_per_row
            || int32(gState.memory / uint32(fb.bytes_per_row)) < fb.height)
            return -1;
        // The record is kept only when the mode is set.
        if (set_mode(fb) != 0)
            return -1;
        gState.current = fb;
        return 0;
    }
    case SET_DISPLAY_AREA: {
        if (gState.pixelsPerFrame == 0)
            return -1;
        frame_buffer_record fb = gState.current;
        const frame_buffer_record* wanted = static_cast<const frame_buffer_record*>(record);
        fb.display_width = wanted->display_width;
        fb.display_height = wanted->display_height;
        fb.display_x = wanted->display_x;
        fb.display_y = wanted->display_y;
        // The sums are computed as int, so large int16 values can't wrap round and pass.
        if (fb.display_x < 0 || fb.display_y < 0 || fb.display_x + fb.display_width > fb.width
            || fb.display_y + fb.display_height > fb.height)
            return -1;
        return set_mode(fb);
    }
    case MOVE_DISPLAY_AREA:
        return move_display(*static_cast<const frame_buffer_record*>(record));
    default:
        return -1;
    }
}
