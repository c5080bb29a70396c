// Twinfire on modelled Twin Turbo cards: opening, screen spaces, modes and
// refresh rows, frame buffer messages, the drawing hooks against a plain
// reference on the same frame buffer, the cursor and the bounded waits.

#include "graphics/GraphicsCard.h"

#include "ground/Kernel.h"
#include "ground/Pci.h"

#include <testing/TestRoot.h>

#include <algorithm>
#include <cstring>
#include <dlfcn.h>
#include <filesystem>
#include <vector>

using namespace verdan_test;

namespace {

// Fixture for the tests below. Nothing is opened in SetUp, because each test picks its own card
// settings; a test therefore calls Open first, and until then fControl and the hook table are null
// and must not be used.
class Twinfire : public ::testing::Test {
protected:
    // Adds one modelled card, loads the add-on and opens the card through its control entry,
    // leaving the entry, the frame buffer address and the hooks in the members. It returns void
    // because the ASSERT macros can only be used in a function that returns nothing.
    void Open(const std::string& settings)
    {
        add_machine_devices("card tt model=twinfire " + settings + "\n");
        void* image = dlopen(add_on_path("Twinfire.so").c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(image, nullptr) << dlerror();
        fControl = reinterpret_cast<control_graphics_card_entry>(dlsym(image, CONTROL_GRAPHICS_CARD));
        ASSERT_NE(fControl, nullptr);
        pci_info info;
        ASSERT_EQ(get_nth_pci_info(0, &info), Y_OK);
        // The first base register is both the address handed to OPEN_CARD and the one Pixels reads
        // from.
        fCard = info.base_registers[0];
        card_spec_record opened = {fCard, 0, 0x10E0, 0x9128};
        ASSERT_EQ(fControl(OPEN_CARD, &opened), 0);
        card_hook_table table;
        ASSERT_EQ(fControl(GET_CARD_HOOKS, &table), 0);
        // The hooks are copied out because the table is a local. They are fetched once, before any
        // mode is set, and the tests go on using them after every Configure.
        memcpy(fHooks, table.hooks, sizeof(fHooks));
    }

    // Returns the add-on's own answer, 0 or -1, without checking it, so that tests can also ask
    // for spaces that must be refused. Only the space and the rate vary between calls.
    int32 Configure(uint32 space, float rate)
    {
        card_config_record config = {space, rate, 50, 0, 50, 0};
        return fControl(CONFIGURE_CARD, &config);
    }

    // Uses EXPECT, not ASSERT, because the function returns a value; a failed call is recorded and
    // the record is returned all the same.
    card_info_record Info()
    {
        card_info_record info;
        EXPECT_EQ(fControl(GET_CARD_INFO, &info), 0);
        return info;
    }

    // The table holds untyped pointers, so nothing checks that Hook fits the slot: the caller has
    // to name the matching hook type. An empty slot comes back as null.
    template <typename Hook>
    Hook hook(int slot)
    {
        return reinterpret_cast<Hook>(fHooks[slot]);
    }

    // The card's bus address serves directly as a pointer in this process, so tests read and write
    // the frame buffer without going through the add-on.
    uint8* Pixels() { return reinterpret_cast<uint8*>(uintptr_t(fCard)); }

    // Picks the writes to one register out of the card's trace, in trace order, so back() is the
    // latest one. Tests clear the trace first when earlier writes must not count, and back() needs
    // at least one match.
    std::vector<card_access> Writes(uint32 offset)
    {
        std::vector<card_access> found;
        for (const card_access& access : card_trace(0))
            if (access.write && access.offset == offset)
                found.push_back(access);
        return found;
    }

    control_graphics_card_entry fControl = nullptr;
    uint32 fCard = 0;
    void* fHooks[CARD_HOOK_COUNT] = {};
};

}   // namespace

// Opens the card by hand instead of through Open, since the refusal of a wrong device number has
// to be seen before the card is opened properly.
TEST_F(Twinfire, OpensOnlyItsCardAndReportsNoModeYet)
{
    add_machine_devices("card tt model=twinfire memory=2048\n");
    void* image = dlopen(add_on_path("Twinfire.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(image, nullptr) << dlerror();
    auto control = reinterpret_cast<control_graphics_card_entry>(dlsym(image, CONTROL_GRAPHICS_CARD));
    pci_info pci;
    ASSERT_EQ(get_nth_pci_info(0, &pci), Y_OK);
    // Cleared here so that the trace checked below holds nothing but what the refused open did.
    clear_card_trace(0);
    card_spec_record wrong = {pci.base_registers[0], 0, 0x10E0, 0x9129};
    EXPECT_EQ(control(OPEN_CARD, &wrong), -1);
    EXPECT_TRUE(card_trace(0).empty());   // the card was not touched
    card_spec_record opened = {pci.base_registers[0], 0, 0x10E0, 0x9128};
    ASSERT_EQ(control(OPEN_CARD, &opened), 0);
    card_info_record info;
    ASSERT_EQ(control(GET_CARD_INFO, &info), 0);
    // With no mode set, the record carries small fixed numbers instead of a real picture size.
    EXPECT_EQ(info.version, 2);
    EXPECT_EQ(info.bits_per_pixel, 2);
    EXPECT_EQ(info.width, 2);
    EXPECT_EQ(info.flags, 12);
    uint32 spaces = 0;
    ASSERT_EQ(control(GET_SCREEN_SPACES, &spaces), 0);
    EXPECT_EQ(spaces, 0x18CFFu);   // 2 MB found by the memory test
    uint32 size = 0;
    ASSERT_EQ(control(GET_CLONE_INFO_SIZE, &size), 0);
    EXPECT_EQ(size, 228u);
    // The gamma message and the message number 17 are answered with -1 even though the card is
    // open.
    EXPECT_EQ(control(SET_SCREEN_GAMMA, nullptr), -1);
    EXPECT_EQ(control(17, nullptr), -1);
    // Refresh rates, display areas and panning before any mode are refused.
    refresh_rate_record rates;
    EXPECT_EQ(control(GET_REFRESH_RATES, &rates), -1);
    frame_buffer_record area = {8, 640, 640, 480, 640, 480, 0, 0};
    EXPECT_EQ(control(MOVE_DISPLAY_AREA, &area), -1);
    EXPECT_EQ(control(SET_DISPLAY_AREA, &area), -1);
    // 1024 x 768 x 4 is 3145728 bytes, more than the 2097152 of this card.
    card_config_record config = {0x1000, 60, 50, 0, 50, 0};   // 1024x768x32 does not fit 2 MB
    EXPECT_EQ(control(CONFIGURE_CARD, &config), -1);
    EXPECT_EQ(control(CLOSE_CARD, nullptr), 0);
    // Opened again, it has a lock again.
    ASSERT_EQ(control(OPEN_CARD, &opened), 0);
    // The same record with only the space changed: 640 x 480 at one byte is 307200 bytes, which
    // fits.
    config.space = 0x1;
    EXPECT_EQ(control(CONFIGURE_CARD, &config), 0);
    EXPECT_EQ(control(CLOSE_CLONED_CARD, nullptr), 0);
}

TEST_F(Twinfire, ScreenSpacesAndRefreshRows)
{
    Open("memory=4096");
    uint32 spaces = 0;
    ASSERT_EQ(fControl(GET_SCREEN_SPACES, &spaces), 0);
    // Twice the memory adds spaces to those of the 2 MB card. One of the added bits is 0x1000, the
    // 1024x768x32 space that the 2 MB card refuses.
    EXPECT_EQ(spaces, 0x18CFFu | 0x21300u);
    // The row chosen cannot be read back, but the highest rate reported is 220000000 divided by
    // the row's total, and the three rows here have different totals. So 60 and 70 must give the
    // same maximum, about 210.6, while 75 gives about 206.3 and 120 about 206.0.
    const struct {
        float wanted;
        uint32 total;   // horizontal total x 8 x vertical total of the row taken
    } cases[] = {
        {70, 162 * 8 * 806},   // the 72 Hz row
        {120, 166 * 8 * 804},  // none fast enough: the last, 100 Hz
        {60, 162 * 8 * 806},
        {75, 166 * 8 * 803},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.wanted);
        ASSERT_EQ(Configure(0x4, c.wanted), 0);
        refresh_rate_record rates;
        ASSERT_EQ(fControl(GET_REFRESH_RATES, &rates), 0);
        EXPECT_FLOAT_EQ(rates.min, 55.0f);
        EXPECT_FLOAT_EQ(rates.max, float(220000000.0 / c.total));
        // The current rate is the one asked for, not that of the row: 70 stays 70 on the 72 Hz
        // row, and 120 stays 120 on the 100 Hz row.
        EXPECT_FLOAT_EQ(rates.current, c.wanted);
    }
    EXPECT_EQ(Configure(0x40000, 60), -1);   // no 15-bit spaces
    EXPECT_EQ(Configure(0x3, 60), -1);       // two bits
    ASSERT_EQ(Configure(0x80, 60), 0);       // 1024x768x16
    card_info_record info = Info();
    // This space reports 15 bits per pixel although its pixels take two bytes, as the row of 1024
    // x 2 = 2048 bytes shows.
    EXPECT_EQ(info.bits_per_pixel, 15);
    EXPECT_EQ(info.bytes_per_row, 2048);
    EXPECT_EQ(info.width, 1024);
    EXPECT_EQ(info.height, 768);
    EXPECT_EQ(info.frame_buffer, fCard);
}

TEST_F(Twinfire, FrameBufferMessages)
{
    Open("memory=4096");
    // A proposal fills in the row length and the height: 1000 pixels of two bytes make 2000 bytes,
    // and 4194304 / 2000 gives 2097 rows in place of the 77 passed in.
    frame_buffer_record fb = {16, 0, 1000, 77, 0, 0, 0, 0};
    ASSERT_EQ(fControl(PROPOSE_FRAME_BUFFER, &fb), 0);
    EXPECT_EQ(fb.bytes_per_row, 2000);
    EXPECT_EQ(fb.height, int16(4 * 1024 * 1024 / 2000));
    // A width that is refused is marked with -1 in bytes_per_row, and the height keeps the
    // caller's 77.
    fb = {16, 0, 600, 77, 0, 0, 0, 0};
    EXPECT_EQ(fControl(PROPOSE_FRAME_BUFFER, &fb), -1);
    EXPECT_EQ(fb.bytes_per_row, -1);
    EXPECT_EQ(fb.height, 77);

    ASSERT_EQ(Configure(0x2, 60), 0);   // 800x600x8
    card_info_record before = Info();
    // A frame buffer whose display size has no mode row is refused and
    // leaves the card info as it was.
    frame_buffer_record odd = {8, 1024, 1024, 1000, 1016, 700, 0, 0};
    EXPECT_EQ(fControl(SET_FRAME_BUFFER, &odd), -1);
    card_info_record after = Info();
    EXPECT_EQ(memcmp(&before, &after, sizeof(before)), 0);
    // Larger than the 800 x 600 display on both axes, to leave room for panning: 1024 - 800 = 224
    // columns and 2048 - 600 = 1448 rows.
    frame_buffer_record big = {8, 1024, 1024, 2048, 800, 600, 0, 0};
    ASSERT_EQ(fControl(SET_FRAME_BUFFER, &big), 0);
    EXPECT_EQ(Info().bytes_per_row, 1024);
    // Panning: inside, below the bottom, beyond the right edge.
    frame_buffer_record pan = big;
    // The furthest position still allowed. One row more, 1449, or eight columns more, 232, would
    // show memory outside the frame buffer and is refused below.
    pan.display_x = 224;
    pan.display_y = 1448;
    EXPECT_EQ(fControl(MOVE_DISPLAY_AREA, &pan), 0);
    // The start is byte 224 + 1448 x 1024 = 1482976. Divided by 4 that is 370744, and the register
    // gets half of it, 185372.
    EXPECT_EQ(Writes(0x800064).back().value, (224u + 1448u * 1024u) / 4 / 2);   // 4 MB on this DAC halves it
    pan.display_y = 1449;
    EXPECT_EQ(fControl(MOVE_DISPLAY_AREA, &pan), -1);
    pan.display_y = 0;
    pan.display_x = 232;
    EXPECT_EQ(fControl(MOVE_DISPLAY_AREA, &pan), -1);
    frame_buffer_record bad = {8, 1008, 1000, 600, 800, 600, 0, 0};   // bytes per row not as proposed
    EXPECT_EQ(fControl(SET_FRAME_BUFFER, &bad), -1);
}

TEST_F(Twinfire, PaletteOnlyAtEightBits)
{
    Open("memory=4096");
    ASSERT_EQ(Configure(0x400, 60), 0);   // 640x480x32
    // Configure itself touches the card, so the trace is cleared after it. At 32 bits the message
    // succeeds without a single access, not even a read.
    clear_card_trace(0);
    indexed_color_record color = {7, 10, 20, 30, 0};
    EXPECT_EQ(fControl(SET_INDEXED_COLOR, &color), 0);
    EXPECT_TRUE(card_trace(0).empty());
    ASSERT_EQ(Configure(0x1, 60), 0);
    clear_card_trace(0);
    EXPECT_EQ(fControl(SET_INDEXED_COLOR, &color), 0);
    std::vector<uint32> written;
    for (const card_access& access : card_trace(0))
        if (access.write)
            written.push_back(access.value);
    // At 8 bits the index goes first and then red, green and blue. The comparison covers every
    // write in the trace, so one extra write or another order fails; reads are ignored.
    EXPECT_EQ(written, (std::vector<uint32>{7, 10, 20, 30}));
}

namespace {

// The reference: the same operations done plainly on a copy of the memory.
void reference_fill(std::vector<uint8>& memory, int pitch, int b, int l, int t, int r, int bottom, uint32 color)
{
    // Right and bottom are inside the rectangle, as with the hooks. The first b bytes of color are
    // copied, which on a little-endian machine are its low ones: 0x1234 at two bytes is stored as
    // 34 12.
    for (int y = t; y <= bottom; y++)
        for (int x = l; x <= r; x++)
            memcpy(&memory[size_t(y * pitch + x * b)], &color, size_t(b));
}

void reference_invert(std::vector<uint8>& memory, int pitch, int b, int l, int t, int r, int bottom)
{
    // Works on bytes, not pixels, so at four bytes per pixel the top byte is inverted too. Columns
    // 50 to 149 at that depth are the bytes 200 to 599 of a row.
    for (int y = t; y <= bottom; y++)
        for (int k = l * b; k < (r + 1) * b; k++)
            memory[size_t(y * pitch + k)] ^= 0xFF;
}

void reference_copy(std::vector<uint8>& memory, int pitch, int b, int sx, int sy, int dx, int dy, int w, int h)
{
    // The whole source is read before anything is written, so overlapping rectangles come out
    // right whatever the direction. Here w and h are counts, while the blit hook takes them less
    // one.
    std::vector<uint8> rows(size_t(w * b * h));
    for (int y = 0; y < h; y++)
        memcpy(&rows[size_t(y * w * b)], &memory[size_t((sy + y) * pitch + sx * b)], size_t(w * b));
    for (int y = 0; y < h; y++)
        memcpy(&memory[size_t((dy + y) * pitch + dx * b)], &rows[size_t(y * w * b)], size_t(w * b));
}

}   // namespace

TEST_F(Twinfire, DrawingHooksEqualThePlainOperationsAtEachDepth)
{
    Open("memory=4096");
    const struct {
        uint32 space;
        int bytes;
    } depths[] = {{0x1, 1}, {0x20, 2}, {0x400, 4}};
    for (const auto& depth : depths) {
        SCOPED_TRACE(depth.bytes);
        ASSERT_EQ(Configure(depth.space, 60), 0);
        int pitch = Info().bytes_per_row;
        size_t size = size_t(pitch) * 480;
        // A pattern in which misplaced pixels show up: neighbouring bytes differ by 7, and bytes
        // 640 apart by 4481, which is 129 modulo 256.
        for (size_t i = 0; i < size; i++)
            Pixels()[i] = uint8(i * 7 + i / 640);
        // Taken before the first drawing call. From here on each hook call is followed by the same
        // operation on this copy, and the two are compared once at the end.
        std::vector<uint8> expected(Pixels(), Pixels() + size);
        uint32 color = depth.bytes == 1 ? 0x5A : depth.bytes == 2 ? 0x1234 : 0x11223344;
        auto fillHook = hook<fill_rect_hook>(depth.bytes == 1 ? HOOK_FILL_RECT_8
                : depth.bytes == 2                             ? HOOK_FILL_RECT_16
                                                               : HOOK_FILL_RECT_32);
        ASSERT_NE(fillHook, nullptr);
        auto blit = hook<blit_rect_hook>(HOOK_BLIT_RECT);
        auto invert = hook<invert_rect_hook>(HOOK_INVERT_RECT);

        EXPECT_EQ(fillHook(10, 20, 109, 69, color), 0);
        reference_fill(expected, pitch, depth.bytes, 10, 20, 109, 69, color);
        EXPECT_EQ(fillHook(5, 5, 5, 5, color), 0);   // one pixel
        reference_fill(expected, pitch, depth.bytes, 5, 5, 5, 5, color);
        EXPECT_EQ(invert(50, 40, 149, 99), 0);
        reference_invert(expected, pitch, depth.bytes, 50, 40, 149, 99);
        // Overlapping copies in every direction.
        const int copies[][4] = {{100, 100, 110, 100}, {100, 100, 90, 100}, {100, 100, 100, 110},
            {100, 100, 100, 90}, {100, 100, 107, 93}, {100, 100, 93, 107}};
        // Each copy starts from the result of the one before, so the order of hook and reference
        // calls must stay the same. The hook gets 59 and 39 for a block of 60 x 40.
        for (const auto& c : copies) {
            EXPECT_EQ(blit(c[0], c[1], c[2], c[3], 59, 39), 0);
            reference_copy(expected, pitch, depth.bytes, c[0], c[1], c[2], c[3], 60, 40);
        }
        // All 480 rows are compared, so a pixel drawn outside a rectangle fails as well as a
        // missing one.
        EXPECT_TRUE(memcmp(Pixels(), expected.data(), size) == 0);
        // Bad rectangles draw nothing.
        clear_card_trace(0);
        EXPECT_EQ(fillHook(10, 10, 9, 10, color), -1);
        EXPECT_EQ(invert(10, 10, 10, 9), -1);
        // 0x800028 is the register that receives the copy commands in
        // CopyDirectionsAsTheEngineSeesThem; without a write to it no operation was started.
        EXPECT_TRUE(Writes(0x800028).empty());
    }
    // The add-on leaves these slots empty.
    EXPECT_EQ(fHooks[HOOK_DRAW_LINE_8], nullptr);
    EXPECT_EQ(fHooks[HOOK_SYNC_ENGINE], nullptr);
}

TEST_F(Twinfire, CopyDirectionsAsTheEngineSeesThem)
{
    Open("memory=4096");
    ASSERT_EQ(Configure(0x1, 60), 0);
    auto blit = hook<blit_rect_hook>(HOOK_BLIT_RECT);
    // A copy to the right adds 0x80 to the command, and a copy downwards keeps 0x5 but turns the
    // pitch negative. The direction follows from the positions alone: a 10 x 10 block moved by 10
    // does not overlap its source, yet the expected values still differ.
    const struct {
        int dx, dy;
        uint32 command;
        bool negativePitch;
    } cases[] = {
        {110, 100, 0x85, false},
        {90, 100, 0x5, false},
        {100, 110, 0x5, true},
    };
    for (const auto& c : cases) {
        clear_card_trace(0);
        ASSERT_EQ(blit(100, 100, c.dx, c.dy, 9, 9), 0);
        EXPECT_EQ(Writes(0x800028).back().value, c.command);
        EXPECT_EQ(int32(Writes(0x800008).back().value) < 0, c.negativePitch);
    }
}

TEST_F(Twinfire, CursorOnBothDacKinds)
{
    Open("memory=4096");
    auto shape = hook<set_cursor_shape_hook>(HOOK_SET_CURSOR_SHAPE);
    auto show = hook<show_cursor_hook>(HOOK_SHOW_CURSOR);
    // Room for the largest shape, 32 rows of 32 one-bit pixels, or 4 bytes a row. A width of 33 is
    // refused.
    uint8 first[32 * 4] = {}, second[32 * 4] = {};
    EXPECT_EQ(shape(first, second, 33, 16, 0, 0), -1);
    clear_card_trace(0);
    ASSERT_EQ(shape(first, second, 16, 16, 3, 4), 0);
    std::vector<card_access> data = Writes(0x840000 + 4 * 6);
    ASSERT_GE(data.size(), 256u);
    // The last 256 data writes are the image: rows 16-31 are all 0xAA.
    size_t start = data.size() - 2 - 256;
    // The image is 32 rows of 8 bytes, two bits per pixel, so byte 128 is the start of row 16, the
    // first row below the 16-row shape.
    for (size_t i = 16 * 8; i < 256; i++)
        EXPECT_EQ(data[start + i].value, 0xAAu) << i;
    clear_card_trace(0);
    EXPECT_EQ(show(true), 0);
    size_t once = card_trace(0).size();
    EXPECT_EQ(show(true), 0);
    EXPECT_EQ(card_trace(0).size(), once);   // already shown: nothing written
}

TEST_F(Twinfire, CursorPositionOnDacKindOne)
{
    Open("memory=8192 dac=1");
    uint32 spaces = 0;
    ASSERT_EQ(fControl(GET_SCREEN_SPACES, &spaces), 0);
    // The added bits include 0x2000, the 1280x1024x32 space configured at the end: it needs
    // 5242880 bytes, more than 4 MB holds.
    EXPECT_EQ(spaces, 0x18CFFu | 0x21300u | 0x6000u);
    uint8 first[32 * 4] = {}, second[32 * 4] = {};
    ASSERT_EQ(hook<set_cursor_shape_hook>(HOOK_SET_CURSOR_SHAPE)(first, second, 32, 32, 5, 9), 0);
    clear_card_trace(0);
    ASSERT_EQ(hook<move_cursor_hook>(HOOK_MOVE_CURSOR)(5, 9), 0);
    std::vector<uint32> position;
    for (const card_access& access : card_trace(0))
        if (access.write)
            position.push_back(access.value);
    // The hot spot is (5, 9) and so is the target, which leaves the same result on both axes
    // although 5 and 9 differ: 64, then 0.
    EXPECT_EQ(position, (std::vector<uint32>{64, 0, 64, 0}));
    ASSERT_EQ(Configure(0x2000, 60), 0);   // 1280x1024x32 fits 8 MB
}

TEST_F(Twinfire, AStuckEngineEndsTheHookWithAFailure)
{
    Open("memory=4096");
    ASSERT_EQ(Configure(0x1, 60), 0);
    ASSERT_EQ(set_card_fault(0, "engine_stuck", 1), Y_OK);
    bigtime_t start = system_time();
    EXPECT_EQ(hook<fill_rect_hook>(HOOK_FILL_RECT_8)(0, 0, 9, 9, 1), -1);
    // Times are in microseconds, so the hook has to give up within 30 seconds instead of waiting
    // for the engine forever.
    EXPECT_LT(system_time() - start, 30000000);
    ASSERT_EQ(set_card_fault(0, "engine_stuck", 0), Y_OK);
    // Once the fault is lifted the same fill works again, with no new open or Configure.
    EXPECT_EQ(hook<fill_rect_hook>(HOOK_FILL_RECT_8)(0, 0, 9, 9, 1), 0);
}

// One run of the scan-out test: the settings passed to Open, the space to configure, and the
// picture size and depth the card must then show.
struct ScanCase {
    const char* card;
    uint32 space;
    int32 width, height, bits;
};

class TwinfireScanOut : public Twinfire, public ::testing::WithParamInterface<ScanCase> {};

// The card shows what its display registers select: the display area of
// the frame buffer, at the depth of the mode, wherever it is panned to.
TEST_P(TwinfireScanOut, ThePictureIsTheDisplayArea)
{
    const ScanCase& c = GetParam();
    Open(c.card);
    ASSERT_EQ(Configure(c.space, 60), 0);
    int64 width = 0, height = 0, bits = 0;
    ASSERT_EQ(card_model_value(0, "scanout_width", &width), Y_OK);
    ASSERT_EQ(card_model_value(0, "scanout_height", &height), Y_OK);
    ASSERT_EQ(card_model_value(0, "scanout_bits", &bits), Y_OK);
    EXPECT_EQ(width, c.width);
    EXPECT_EQ(height, c.height);
    EXPECT_EQ(bits, c.bits);
    int32 bytes = c.bits / 8;
    // Asks for 64 columns more than the display shows, so that there is something to pan to: 704
    // for a 640-wide mode. The add-on answers with the row length it wants, which SET_FRAME_BUFFER
    // must be given unchanged.
    frame_buffer_record fb = {int16(c.bits), 0, int16(c.width + 64), 0, 0, 0, 0, 0};
    ASSERT_EQ(fControl(PROPOSE_FRAME_BUFFER, &fb), 0);
    // Caps the rows at 4000 when the memory would hold more, which also limits the fill below.
    int32 pitch = fb.bytes_per_row, rows = std::min<int32>(fb.height, 4000);
    fb = {int16(c.bits), int16(pitch), int16(c.width + 64), int16(rows), int16(c.width), int16(c.height), 0, 0};
    ASSERT_EQ(fControl(SET_FRAME_BUFFER, &fb), 0);
    // Every byte of a pixel holds y * 3 + x modulo 256, so a picture one column or one row off
    // does not match.
    for (int32 y = 0; y < rows; y++)
        for (int32 k = 0; k < pitch; k++)
            Pixels()[size_t(y) * size_t(pitch) + size_t(k)] = uint8(y * 3 + k / bytes);
    frame_buffer_record pan = fb;
    // The bottom right corner, the furthest the display area can go.
    pan.display_x = 64;
    pan.display_y = int16(rows - c.height);
    ASSERT_EQ(fControl(MOVE_DISPLAY_AREA, &pan), 0);
    std::vector<uint8> shown;
    ASSERT_EQ(card_model_bytes(0, "scanout", &shown), Y_OK);
    // The model returns the picture packed, without the unused end of each frame buffer row, so
    // the two sides below step by different row lengths.
    ASSERT_EQ(shown.size(), size_t(c.width) * size_t(c.height) * size_t(bytes));
    // Every 37th row is a sample: for 480 rows these are 0, 37 and so on up to 444.
    for (int32 y = 0; y < c.height; y += 37) {
        const uint8* expected = Pixels() + size_t(pan.display_y + y) * size_t(pitch) + size_t(64 * bytes);
        ASSERT_EQ(memcmp(&shown[size_t(y) * size_t(c.width * bytes)], expected, size_t(c.width * bytes)), 0) << y;
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, TwinfireScanOut,
    ::testing::Values(ScanCase{"memory=4096", 0x1, 640, 480, 8}, ScanCase{"memory=4096", 0x40, 800, 600, 16},
        ScanCase{"memory=4096", 0x1000, 1024, 768, 32}, ScanCase{"memory=2048", 0x2, 800, 600, 8},
        ScanCase{"memory=8192 dac=1", 0x800, 800, 600, 32}, ScanCase{"memory=8192 dac=1", 0x4, 1024, 768, 8}),
    [](const auto& info) { return std::to_string(info.index); });

TEST_F(Twinfire, ACloneSharesTheCardWithALockOfItsOwn)
{
    Open("memory=4096");
    ASSERT_EQ(Configure(0x400, 60), 0);   // 640x480x32
    uint32 size = 0;
    ASSERT_EQ(fControl(GET_CLONE_INFO_SIZE, &size), 0);
    std::vector<uint8> block(size);
    ASSERT_EQ(fControl(GET_CLONE_INFO, block.data()), 0);
    // A second instance: a copy of the add-on, so its state is its own.
    std::string copy = root_path() + "/Twinfire-clone.so";
    // Loading the same file again would return the image already in memory, along with the owner's
    // state; a separate file is loaded as a new image.
    std::filesystem::copy_file(add_on_path("Twinfire.so"), copy);
    void* image = dlopen(copy.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(image, nullptr) << dlerror();
    auto clone = reinterpret_cast<control_graphics_card_entry>(dlsym(image, CONTROL_GRAPHICS_CARD));
    ASSERT_NE(clone, nullptr);
    clear_card_trace(0);
    ASSERT_EQ(clone(SET_CLONED_CARD, block.data()), 0);
    // The clone may read registers while it attaches, but a write could disturb the mode its owner
    // has set.
    for (const card_access& access : card_trace(0))
        EXPECT_FALSE(access.write) << "the clone wrote register " << std::hex << access.offset;
    std::vector<uint8> copied(size);
    ASSERT_EQ(clone(GET_CLONE_INFO, copied.data()), 0);
    // The block handed back equals the one taken in, so a clone could itself be cloned from.
    EXPECT_EQ(copied, block);
    card_info_record info;
    ASSERT_EQ(clone(GET_CARD_INFO, &info), 0);
    EXPECT_EQ(info.width, 640);
    EXPECT_EQ(info.bits_per_pixel, 32);
    card_hook_table hooks;
    ASSERT_EQ(clone(GET_CARD_HOOKS, &hooks), 0);
    ASSERT_EQ(reinterpret_cast<fill_rect_hook>(hooks.hooks[HOOK_FILL_RECT_32])(0, 1, 9, 1, 0x01020304), 0);
    uint32 pixel;
    // Row 1, byte 36 is pixel 9, the last one of a fill whose right edge is included.
    memcpy(&pixel, Pixels() + info.bytes_per_row + 36, 4);
    EXPECT_EQ(pixel, 0x01020304u);
    EXPECT_EQ(clone(CLOSE_CLONED_CARD, nullptr), 0);
    // The owner still draws after the clone is gone.
    EXPECT_EQ(hook<fill_rect_hook>(HOOK_FILL_RECT_32)(0, 2, 9, 2, 7), 0);
}
