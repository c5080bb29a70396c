// The three imagine builds on modelled Imagine 128 cards: opening, DAC
// kinds, memory and screen spaces, hooks, the clock words (against an
// independent search in Python), mode programming as the display registers
// and the DAC see it, the frame buffer messages, drawing through the hooks
// against a plain reference, the cursor, cloning and the bounded waits.

#include "graphics/GraphicsCard.h"

#include "ground/Kernel.h"
#include "ground/Pci.h"

#include <testing/TestRoot.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <filesystem>
#include <sstream>
#include <vector>

using namespace verdan_test;

namespace {

// TheNewestBuildClampsToTheDacTheEarliestTo150 compares these pointers with ==, which compares
// addresses and not text, so pass the constants themselves and not an equal string literal.
const char* const kNewest = "imagine.so";
const char* const kSecond = "imagine-second/imagine.so";
const char* const kEarliest = "imagine-earliest/imagine.so";

// A loaded instance of a build. Instances of one file share their state,
// so a second instance loads a copy of the file.
control_graphics_card_entry load(const std::string& build, bool copy = false)
{
    std::string path = add_on_path(build);
    if (copy) {
        // The counter outlives the call so that each copy gets a path of its own. Overwriting a
        // path that is already loaded would change the code under a live instance, and dlopen
        // would hand back an image it already holds.
        static int copies = 0;
        std::string to = root_path() + "/imagine-copy-" + std::to_string(++copies) + ".so";
        std::filesystem::copy_file(path, to, std::filesystem::copy_options::overwrite_existing);
        path = to;
    }
    // All builds export the same entry name. RTLD_LOCAL keeps their symbols apart, and RTLD_NOW
    // makes an unresolved symbol fail here rather than in the middle of a test. The handle is
    // never closed, so entry points and hooks stay callable until the process ends.
    void* image = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    EXPECT_NE(image, nullptr) << dlerror();
    // EXPECT_NE only records the failure and goes on, so this return keeps dlsym from searching
    // with a null handle. Callers assert that the result is not null before they use it.
    if (image == nullptr)
        return nullptr;
    return reinterpret_cast<control_graphics_card_entry>(dlsym(image, CONTROL_GRAPHICS_CARD));
}

// Describes card "a" with `settings`, loads a build and opens the card as
// the bus reports it; call through ASSERT_NO_FATAL_FAILURE.
void open_board(const char* build, const std::string& settings, control_graphics_card_entry* control,
    pci_info* info)
{
    // The device has to exist on the modelled bus before the build opens it, because the bus
    // lookup below and OPEN_CARD both look for it there.
    add_machine_devices("card a model=imagine " + settings + "\n");
    *control = load(build);
    // The assertions return from this helper alone, not from the test that called it. A caller
    // that ignored a failure would go on with a null entry point.
    ASSERT_NE(*control, nullptr);
    ASSERT_EQ(get_nth_pci_info(0, info), Y_OK);
    // The record names the card by its first base register, the vendor id and the device id. The
    // id is read back from the bus, so one helper serves cards with any device setting.
    card_spec_record cardRecord = {info->base_registers[0], 0, 0x105D, info->device_id};
    ASSERT_EQ((*control)(OPEN_CARD, &cardRecord), 0);
}

// The first base register does two jobs in these tests: it is the address OPEN_CARD looks a card
// up by, and the base the frame buffer address is measured from.
uint32 card_address(int32 index)
{
    pci_info info;
    EXPECT_EQ(get_nth_pci_info(index, &info), Y_OK);
    return info.base_registers[0];
}

// Asks the card model and not the driver, so a test sees what the programmed hardware would do,
// whatever the driver's own record says. An unknown name fails the test and yields 0.
int64 model(const char* name, int32 card = 0)
{
    int64 value = 0;
    EXPECT_EQ(card_model_value(card, name, &value), Y_OK) << name;
    return value;
}

// A register of the display block (the card's fifth base register).
uint32 display_register(const pci_info& info, uint32 offset)
{
    // Card registers are reached through their 32-bit bus address used directly as a pointer, so
    // the offset can be added before the cast.
    return card_read32(reinterpret_cast<void*>(uintptr_t(info.base_registers[4]) + offset));
}

// The display block, window and engine register accesses of the trace.
std::vector<card_access> writes_at(uint32 offset, int32 card = 0)
{
    // Entries keep the order of the trace, so back() is the last value written to the register.
    // The trace keeps growing until clear_card_trace, so clear it just before the step under test
    // or earlier writes are counted too.
    std::vector<card_access> found;
    for (const card_access& access : card_trace(card))
        if (access.write && access.bar == 4 && access.offset == offset)
            found.push_back(access);
    return found;
}

// The expected horizontal blanking in pixels for a picture size from 0 to 100. It runs from half
// the width at size 0 down to a fifth of the width at size 100, in integer steps. For width 640
// and size 50: base 128, half 320, (320 - 128) * 50 / 100 + 128 = 224.
int32 horizontal_blank(int32 width, int32 size)
{
    int32 base = width * 2 / 10, half = width / 2;
    return (half - base) * (100 - size) / 100 + base;
}

// Open has to run first, since the other methods call through fControl, which is null until then.
// Most tests then call Configure, because the drawing hooks, refresh rates and frame buffer
// messages are exercised on a card with a mode set.
class Imagine : public ::testing::Test {
protected:
    // Describes one card, loads a build and opens the card.
    void Open(const std::string& build, const std::string& card, uint32 device = 0x2339)
    {
        add_machine_devices("card i128 model=imagine " + card + "\n");
        fControl = load(build);
        ASSERT_NE(fControl, nullptr);
        fCard = card_address(0);
        // The device defaults to 0x2339 even where the card is described as another one. That
        // still opens, because the build only checks that the id is one it knows and takes the
        // real device from the bus.
        card_spec_record opened = {fCard, 0, 0x105D, device};
        ASSERT_EQ(fControl(OPEN_CARD, &opened), 0);
        // A build may leave the table untouched, as ImagineHooks shows for device 0x5348. Zeroing
        // it first makes such a slot read as null instead of as a stray pointer.
        memset(&fHooks, 0, sizeof(fHooks));
        ASSERT_EQ(fControl(GET_CARD_HOOKS, &fHooks), 0);
    }

    // Returns the driver's answer unchecked, 0 for accepted and -1 for refused, so that tests can
    // expect either. Position and size default to the middle of their range, which gives 640
    // pixels a blanking of 224.
    int32 Configure(uint32 space, float rate, uint8 position = 50, uint8 size = 50)
    {
        card_config_record config = {space, rate, position, 0, size, 0};
        return fControl(CONFIGURE_CARD, &config);
    }

    card_info_record Info()
    {
        card_info_record info;
        EXPECT_EQ(fControl(GET_CARD_INFO, &info), 0);
        return info;
    }

    // The size is asked for first because it depends on the build: 112 bytes for the newest, 100
    // for the earliest. A buffer of fixed size would make comparisons of whole blocks wrong for
    // one of them.
    std::vector<uint8> State()
    {
        uint32 size = 0;
        EXPECT_EQ(fControl(GET_CLONE_INFO_SIZE, &size), 0);
        std::vector<uint8> block(size);
        EXPECT_EQ(fControl(GET_CLONE_INFO, block.data()), 0);
        return block;
    }
    // The offset counts bytes, not words, and four bytes from it must lie inside the block. memcpy
    // avoids reading an int32 through a pointer into a byte array.
    int32 StateWord(size_t offset)
    {
        std::vector<uint8> block = State();
        int32 value;
        memcpy(&value, &block[offset], 4);
        return value;
    }

    // The rate the driver settled on, which differs from the one asked for when it was clamped:
    // after a request for 200 Hz at 640x480 this gives 150.
    float CurrentRate()
    {
        refresh_rate_record rates;
        EXPECT_EQ(fControl(GET_REFRESH_RATES, &rates), 0);
        return rates.current;
    }

    // The cast is unchecked, so the hook type must match the slot's signature. An unfilled slot
    // comes back as null, and tests on builds that may not fill a slot have to look before they
    // call.
    template <typename Hook>
    Hook hook(int slot)
    {
        return reinterpret_cast<Hook>(fHooks.hooks[slot]);
    }

    // Asks anew each time because SET_FRAME_BUFFER can move the start of the frame buffer. A
    // pointer taken before such a message may be off by part of a row.
    uint8* Pixels() { return reinterpret_cast<uint8*>(uintptr_t(Info().frame_buffer)); }

    control_graphics_card_entry fControl = nullptr;
    uint32 fCard = 0;
    // Filled once by Open and not refreshed afterwards. The pointers outlast CLOSE_CARD because
    // the library stays loaded.
    card_hook_table fHooks;
};

}   // namespace

// ---- opening, DAC kinds, memory, spaces

TEST_F(Imagine, RefusesOtherCardsBeforeTouchingTheHardware)
{
    add_machine_devices("card a model=imagine device=0x2339 memory=4096\n");
    auto control = load(kNewest);
    ASSERT_NE(control, nullptr);
    uint32 address = card_address(0);
    clear_card_trace(0);
    // One record with a wrong vendor and one with a wrong device, both at the address of a real
    // card. The empty trace shows that the ids are judged before any register is read or written.
    for (card_spec_record cardRecord : {card_spec_record{address, 0, 0x105E, 0x2339}, card_spec_record{address, 0, 0x105D, 0x2340}}) {
        EXPECT_EQ(control(OPEN_CARD, &cardRecord), -1);
        EXPECT_TRUE(card_trace(0).empty());
    }
    // A card record at an address where no card lies.
    card_spec_record elsewhere = {address + 0x1000, 0, 0x105D, 0x2339};
    EXPECT_EQ(control(OPEN_CARD, &elsewhere), -1);
    // Nothing is answered before a card is opened.
    card_info_record info;
    EXPECT_EQ(control(GET_CARD_INFO, &info), -1);
    // The record's device only has to be one of the four: the bus decides.
    card_spec_record named493D = {address, 0, 0x105D, 0x493D};
    // The board is a 0x2339 and the record says 0x493D, both ids this build knows, so the card
    // opens.
    ASSERT_EQ(control(OPEN_CARD, &named493D), 0);
    ASSERT_EQ(control(GET_CARD_INFO, &info), 0);
    EXPECT_EQ(info.version, 2);
    EXPECT_EQ(info.id, 0);
    EXPECT_EQ(memcmp(info.rgba_order, "bgra", 4), 0);
    EXPECT_EQ(info.flags, 5);
    EXPECT_EQ(info.bits_per_pixel, 8);
    // Row length, width and height stay zero until the first mode is set, while the frame buffer
    // address is already the card's base.
    EXPECT_EQ(info.bytes_per_row, 0);
    EXPECT_EQ(info.width, 0);
    EXPECT_EQ(info.height, 0);
    EXPECT_EQ(info.frame_buffer, address);
    // Two messages that are refused even with a card open. The info record is only a valid pointer
    // to pass along.
    EXPECT_EQ(control(SET_SCREEN_GAMMA, &info), -1);
    EXPECT_EQ(control(17, &info), -1);
    uint32 size = 0;
    ASSERT_EQ(control(GET_CLONE_INFO_SIZE, &size), 0);
    EXPECT_EQ(size, 112u);
}

TEST_F(Imagine, TheEarliestBuildKnowsTwoDevices)
{
    add_machine_devices("card a model=imagine device=0x493D memory=4096\ncard b model=imagine device=0x2309 memory=4096\n");
    auto control = load(kEarliest);
    ASSERT_NE(control, nullptr);
    card_spec_record cardRecord = {card_address(0), 0, 0x105D, 0x493D};
    // The id in the record matches the board here, so the refusal comes from this build not
    // knowing 0x493D at all.
    EXPECT_EQ(control(OPEN_CARD, &cardRecord), -1);
    cardRecord = {card_address(1), 0, 0x105D, 0x2309};
    ASSERT_EQ(control(OPEN_CARD, &cardRecord), 0);
    uint32 size = 0;
    ASSERT_EQ(control(GET_CLONE_INFO_SIZE, &size), 0);
    EXPECT_EQ(size, 100u);
    uint32 spaces = 0;
    ASSERT_EQ(control(GET_SCREEN_SPACES, &spaces), 0);
    EXPECT_EQ(spaces & 0xFC0000u, 0u);   // no 15-bit spaces
    // The fields are bits per pixel, bytes per row, width, height, display width and height, then
    // display x and y. A refusal also writes -1 into the row length, so a caller that ignores the
    // return value cannot mistake it for a pitch.
    frame_buffer_record fb = {16, 0, 640, 0, 0, 0, 0, 0};
    EXPECT_EQ(control(PROPOSE_FRAME_BUFFER, &fb), -1);
    EXPECT_EQ(fb.bytes_per_row, -1);
    fb = {32, 0, 641, 0, 0, 0, 0, 0};
    ASSERT_EQ(control(PROPOSE_FRAME_BUFFER, &fb), 0);
    EXPECT_EQ(fb.bytes_per_row, 2576);   // 2564 rounded up to 16
}

// One board and what the driver should find out about it. The spaces are bit masks with one bit
// per mode; a bit named in neither mask is not checked.
struct BoardCase {
    const char* build;
    const char* card;
    int32 kind;
    int32 memoryKb;
    uint32 spacesSet;     // bits that must be reported
    uint32 spacesClear;   // bits that must not
};

class ImagineBoards : public ::testing::TestWithParam<BoardCase> {};

TEST_P(ImagineBoards, DacKindMemoryAndSpaces)
{
    const BoardCase& c = GetParam();
    control_graphics_card_entry control = nullptr;
    pci_info info;
    ASSERT_NO_FATAL_FAILURE(open_board(c.build, c.card, &control, &info));
    // Sized for the largest state block; the earliest build fills only the first 100 bytes. The
    // two words read below lie at byte offsets 4 and 8 in both layouts.
    std::vector<uint8> block(112);
    ASSERT_EQ(control(GET_CLONE_INFO, block.data()), 0);
    int32 kind, memory;
    memcpy(&kind, &block[4], 4);
    memcpy(&memory, &block[8], 4);
    EXPECT_EQ(kind, c.kind);
    EXPECT_EQ(memory, c.memoryKb);
    // The masks are tested separately, so a failure tells whether a mode was dropped or wrongly
    // offered. The full set is printed in hex to compare with the mode bits.
    uint32 spaces = 0;
    ASSERT_EQ(control(GET_SCREEN_SPACES, &spaces), 0);
    EXPECT_EQ(spaces & c.spacesSet, c.spacesSet) << std::hex << spaces;
    EXPECT_EQ(spaces & c.spacesClear, 0u) << std::hex << spaces;
}

// The masks follow from frame buffer size against memory. With 1 MB, 800x600x8 (bit 0x2) takes
// 480,000 bytes and fits, while 1280x1024x8 (bit 0x8) takes 1,310,720 and does not fit into
// 1,048,576. The last argument names cases by index, so inserting one renumbers those after it.
INSTANTIATE_TEST_SUITE_P(Boards, ImagineBoards,
    ::testing::Values(
        // 2 MB: 1600x1200x8 fits (1,920,000 bytes), 1280x1024x16 does not.
        BoardCase{kNewest, "device=0x2339 variant=0 memory=2048", 10, 2048, 0x10 | 0x20, 0x100 | 0x1000},
        BoardCase{kNewest, "device=0x2339 variant=0 memory=8192", 10, 8192, 0x4000 | 0x400000, 0},
        BoardCase{kNewest, "device=0x2339 variant=10 memory=4096", 9, 4096, 0x40000, 0x4000},
        // Kinds 4 and 11 never show 15-bit spaces.
        BoardCase{kNewest, "device=0x2309 memory=4096", 4, 4096, 0x1, 0xFC0000},
        BoardCase{kNewest, "device=0x2309 memory=8192", 9, 8192, 0x40000, 0},
        // Kind 11 measures its memory through window 1.
        BoardCase{kNewest, "device=0x2339 variant=2 memory=4096 config1c=0", 11, 4096, 0x1000, 0xFC0000},
        BoardCase{kNewest, "device=0x2339 variant=2 memory=2048 config1c=0", 11, 2048, 0x10, 0x1000},
        BoardCase{kNewest, "device=0x2339 variant=2 memory=2048 config1c=0 narrow=1", 11, 2048, 0x10, 0x1000},
        BoardCase{kNewest, "device=0x2339 variant=2 memory=1024 config1c=0 narrow=1", 11, 1024, 0x2, 0x8},
        // Device 0x493D: the variant (bit 3 masked off) gives the memory.
        BoardCase{kNewest, "device=0x493D variant=9 memory=8192 config20=0x2", 10, 8192, 0x4000, 0},
        BoardCase{kNewest, "device=0x493D variant=6 memory=16384 config20=0x4", 10, 16384, 0x4000, 0},
        // Port32 boards drop spaces whose data rate at 50 Hz is too high.
        BoardCase{kNewest, "device=0x2339 variant=8 memory=8192", 10, 8192, 0x1000 | 0x10, 0x4000},
        BoardCase{kEarliest, "device=0x2339 variant=5 memory=4096", 9, 4096, 0x1, 0xFC0000},
        BoardCase{kEarliest, "device=0x2339 variant=4 memory=4096", 10, 4096, 0x1, 0}),
    [](const auto& info) { return std::to_string(info.index); });

// ---- hooks per build and device

struct HookCase {
    const char* build;
    const char* card;
    // The slots that must be non-null; all others must be null. The list is not consulted for
    // device 0x5348, whose table must come back unchanged.
    std::vector<int> filled;
};

class ImagineHooks : public ::testing::TestWithParam<HookCase> {};

TEST_P(ImagineHooks, SlotsOfTheBuild)
{
    const HookCase& c = GetParam();
    control_graphics_card_entry control = nullptr;
    pci_info info;
    ASSERT_NO_FATAL_FAILURE(open_board(c.build, c.card, &control, &info));
    card_hook_table table;
    // Filled with a pattern and not zeros, so that a slot the driver merely skips reads as
    // non-null and fails where an empty slot is expected. The driver has to store the nulls
    // itself.
    memset(&table, 0xAB, sizeof(table));
    ASSERT_EQ(control(GET_CARD_HOOKS, &table), 0);
    if (info.device_id == 0x5348) {
        card_hook_table untouched;
        memset(&untouched, 0xAB, sizeof(untouched));
        EXPECT_EQ(memcmp(&table, &untouched, sizeof(table)), 0);
        return;
    }
    // Goes over the whole table and not just the expected slots, so a hook that turns up in a slot
    // where none belongs fails as well.
    for (int slot = 0; slot < CARD_HOOK_COUNT; slot++) {
        bool expected = std::find(c.filled.begin(), c.filled.end(), slot) != c.filled.end();
        EXPECT_EQ(table.hooks[slot] != nullptr, expected) << "slot " << slot;
    }
}

// What is filled depends on build and device together. Device 0x2309 has slots 0 to 2 in the
// newest build but not in the second, the newest leaves them empty for variant 1, and the earliest
// fills nothing above slot 9.
INSTANTIATE_TEST_SUITE_P(Builds, ImagineHooks,
    ::testing::Values(HookCase{kNewest, "device=0x2339 variant=0", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12, 13}},
        HookCase{kNewest, "device=0x2309", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12, 13}},
        HookCase{kNewest, "device=0x2339 variant=1", {3, 4, 5, 6, 7, 8, 9, 10, 12, 13}},
        HookCase{kNewest, "device=0x5348", {}},
        HookCase{kSecond, "device=0x2309", {3, 4, 5, 6, 7, 8, 9, 10, 12, 13}},
        HookCase{kSecond, "device=0x2339 variant=0", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12, 13}},
        HookCase{kEarliest, "device=0x2339 variant=0", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
        HookCase{kEarliest, "device=0x2309", {3, 4, 5, 6, 7, 8, 9}}),
    [](const auto& info) { return std::to_string(info.index); });

// ---- clock words against an independent search

namespace {

// Runs the Python search over the targets: (word, frequency) per target.
std::vector<std::pair<uint32, int64>> python_search(const std::string& kind, int64 top,
    const std::vector<int64>& targets)
{
    // All targets go on one command line, so a whole test costs a single Python start. The script
    // answers with one line per target, in the order given.
    std::string command = "python3 " + std::string(VERDAN_SOURCE_DIR) + "/graphics/imagine/tests/clock_search.py "
        + kind + " " + std::to_string(top);
    for (int64 target : targets)
        command += " " + std::to_string(target);
    std::vector<std::pair<uint32, int64>> results;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        ADD_FAILURE() << "cannot run python3 (package python3)";
        return results;
    }
    char line[200];
    // Lines that do not parse as two numbers are skipped, so the result can be shorter than the
    // list of targets. Callers assert the size before they pair results with targets by index.
    while (fgets(line, sizeof(line), pipe) != nullptr) {
        unsigned long word;
        long long frequency;
        if (sscanf(line, "%lu %lld", &word, &frequency) == 2)
            results.push_back({uint32(word), frequency});
    }
    // popen starts only a shell, so an absent python3 is noticed here, as the shell's non-zero
    // exit status. The check also catches a script that failed after printing part of its answer.
    EXPECT_EQ(pclose(pipe), 0) << "python3 (package python3) failed: " << command;
    return results;
}

}   // namespace

// Checks the reference itself against worked words, because the clock tests rely on it. If this
// one fails, the results of ImagineClocks say nothing about the driver.
TEST(ImagineClockSearch, ThePythonSearchGivesTheWorkedExamples)
{
    auto four = python_search("4", 0, {31500000, 108000000});
    ASSERT_EQ(four.size(), 2u);
    // The word packs both factors less 2 and a power-of-two divider: 9 << 16, 8 << 8 and 2 give
    // 0x90802. The frequency found is 4 Hz under the target.
    EXPECT_EQ(four[0].first, ((11u - 2) << 16) + ((10u - 2) << 8) + 2);
    EXPECT_EQ(four[0].second, 31499996);
    EXPECT_EQ(four[1].first, ((49u - 2) << 16) + ((26u - 2) << 8) + 1);
    EXPECT_EQ(four[1].second, 107937004);
    auto eleven = python_search("11", 0, {31500000});
    ASSERT_EQ(eleven.size(), 1u);
    // The same 11, 10 and 2 as for kind 4, but the factors are stored as 65 minus the value, and
    // fixed bits are ORed in: 0x363702 | 0x80BC = 0x36B7BE. The frequency is therefore the same
    // too.
    EXPECT_EQ(eleven[0].first, (((65u - 11) << 16) + ((65u - 10) << 8) + 2) | 0x80BC);
    EXPECT_EQ(eleven[0].second, 31499996);
    auto nine = python_search("9_10", 220000000, {31500000, 108000000});
    ASSERT_EQ(nine.size(), 2u);
    // Here the low six bits hold the multiplier less 65, bits 6 and 7 the range, and the divider
    // starts at bit 8. This gives 0x705 for the first target and 0x40 + 0x600 + 0x26 = 0x666 for
    // the second, whose frequency lies above the target.
    EXPECT_EQ(nine[0].first, (0u << 6) + (7u << 8) + (70 - 65));
    EXPECT_EQ(nine[0].second, 31468745);
    EXPECT_EQ(nine[1].first, (1u << 6) + (6u << 8) + (103 - 65));
    EXPECT_EQ(nine[1].second, 108042674);
}

// The kind and top are handed to the Python search as they stand. Top differs between boards of
// the "9_10" kind, 220 or 250 MHz by variant, and is passed as 0 for the kinds 4 and 11.
struct ClockCase {
    const char* card;
    const char* kind;
    int64 top;
};

class ImagineClocks : public ::testing::TestWithParam<ClockCase> {};

// Modes across the 8-bit sizes, refresh rates and picture sizes ask for
// pixel clocks from about 20 to 230 MHz; each programmed word is the one the
// Python search finds for the target the geometry gives.
TEST_P(ImagineClocks, ProgrammedWordsEqualTheIndependentSearch)
{
    const ClockCase& c = GetParam();
    control_graphics_card_entry control = nullptr;
    pci_info info;
    ASSERT_NO_FATAL_FAILURE(open_board(kNewest, c.card, &control, &info));
    // All modes are programmed first and the search runs once afterwards, so each mode's target,
    // word and frequency have to be kept until then.
    struct Sample {
        int64 target;
        uint32 word;
        int64 frequency;
    };
    std::vector<Sample> samples;
    const struct {
        uint32 space;
        int32 width, height;
    } sizes[] = {{0x1, 640, 480}, {0x2, 800, 600}, {0x4, 1024, 768}, {0x8000, 1152, 900}, {0x8, 1280, 1024},
        {0x10, 1600, 1200}};
    for (const auto& size : sizes) {
        for (float rate : {50.0f, 60.0f, 72.5f, 85.0f, 100.0f, 120.0f, 150.0f}) {
            for (uint8 hsize : {0, 50, 100}) {
                card_config_record config = {size.space, rate, 50, 0, hsize, 0};
                ASSERT_EQ(control(CONFIGURE_CARD, &config), 0);
                // The target must use the rate the driver really programmed. At the larger sizes
                // the high rates asked for here can be lowered, and a target from the requested
                // rate would then ask the search for another clock.
                refresh_rate_record rates;
                ASSERT_EQ(control(GET_REFRESH_RATES, &rates), 0);
                // The vertical blanking belongs to the timing row the driver picked, which depends
                // on the rate, so it is read back from the card and not computed.
                uint32 vblank = display_register(info, 0x44);
                // The product is formed in single precision and then cut to an integer. Above
                // 16,777,216 a float cannot hold every integer, so the same sum in double could
                // give a target a few Hz away and with it another word.
                float total = float(int64(size.height + int32(vblank)) * (size.width + horizontal_blank(size.width, hsize)));
                samples.push_back({int64(total * rates.current), uint32(model("clock_word")), model("pixel_clock")});
            }
        }
    }
    std::vector<int64> targets;
    for (const Sample& s : samples)
        targets.push_back(s.target);
    // Guards the sample itself: if clamping or a changed table narrowed the clocks, the comparison
    // below could pass while covering only a small part of the range.
    EXPECT_LE(*std::min_element(targets.begin(), targets.end()), 25000000);
    EXPECT_GE(*std::max_element(targets.begin(), targets.end()), 200000000);
    auto expected = python_search(c.kind, c.top, targets);
    // Has to be an ASSERT, because the loop below indexes both vectors with the same counter.
    ASSERT_EQ(expected.size(), samples.size());
    for (size_t i = 0; i < samples.size(); i++) {
        SCOPED_TRACE(samples[i].target);
        EXPECT_EQ(samples[i].word, expected[i].first);
        EXPECT_EQ(samples[i].frequency, expected[i].second);   // the card's synthesiser gives what the search says
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, ImagineClocks,
    ::testing::Values(ClockCase{"device=0x2309 memory=4096", "4", 0},
        ClockCase{"device=0x2339 variant=10 memory=4096", "9_10", 220000000},
        ClockCase{"device=0x2339 variant=11 memory=4096", "9_10", 250000000},
        ClockCase{"device=0x2339 variant=0 memory=4096", "9_10", 220000000},
        ClockCase{"device=0x2339 variant=1 memory=4096", "11", 0}),
    [](const auto& info) { return std::to_string(info.index); });

// ---- mode programming

TEST_F(Imagine, ConfigureChoosesRowsAndClampsTheRate)
{
    Open(kNewest, "device=0x2339 variant=0 memory=4096");
    uint8* display = reinterpret_cast<uint8*>(uintptr_t(card_address(0)));
    (void)display;
    pci_info info;
    ASSERT_EQ(get_nth_pci_info(0, &info), Y_OK);
    // Reads the card at each call, so one lambda serves every case in the loop after its own mode
    // switch.
    auto reg = [&](uint32 offset) { return display_register(info, offset); };
    const struct {
        float wanted;
        uint32 vblank;   // of the row taken
        float programmed;
    } cases[] = {
        {70, 40, 70},      // the 72 Hz row, 70 Hz programmed
        {90, 29, 90},      // above every row: the 85 Hz row
        {60, 45, 60},
        {200, 29, 150},    // lowered to 150 (the DAC reaches further)
        {30, 45, 50},      // raised to 50
    };
    // The vertical blanking serves as the fingerprint of the timing row: 45, 40 and 29 lines
    // belong to different rows at 640x480. Row and rate are checked separately because a row can
    // be run at a rate other than its own.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.wanted);
        ASSERT_EQ(Configure(0x1, c.wanted), 0);
        EXPECT_EQ(reg(0x44), c.vblank);
        EXPECT_FLOAT_EQ(CurrentRate(), c.programmed);
    }
    // Several bits, or one not reported, are refused.
    EXPECT_EQ(Configure(0x3, 60), -1);
    // A single bit this time, but one that GET_SCREEN_SPACES does not offer.
    EXPECT_EQ(Configure(0x1000000, 60), -1);
}

TEST_F(Imagine, TheFirstModeProgramsDisplayRegistersEngineAndDac)
{
    Open(kNewest, "device=0x2339 variant=0 memory=4096");
    pci_info info;
    ASSERT_EQ(get_nth_pci_info(0, &info), Y_OK);
    auto reg = [&](uint32 offset) { return display_register(info, offset); };
    // Dirties the picture so that the check for zeros further down proves the mode switch cleared
    // it. This works before any mode because the frame buffer address is known from opening.
    memset(Pixels(), 0x77, 640 * 480);
    clear_card_trace(0);
    ASSERT_EQ(Configure(0x1, 60.0f), 0);   // 640x480x8, position and size 50
    // Kind 10 counts 64 bits of pixel data: 8 pixels at 8 bits.
    EXPECT_EQ(reg(0x30), 640u / 8);
    // The blanking of 224 pixels comes from horizontal_blank(640, 50). In units of 8 pixels the
    // register holds 28.
    EXPECT_EQ(reg(0x34), 224u / 8);
    // The part of the blanking ahead of the sync follows the position: (224 - 128) * (100 - 50) /
    // 100 = 48 pixels, or 6 units.
    EXPECT_EQ(reg(0x38), 48u / 8);
    EXPECT_EQ(reg(0x3C), 64u / 8);
    EXPECT_EQ(reg(0x40), 480u);
    EXPECT_EQ(reg(0x44), 45u);
    EXPECT_EQ(reg(0x48), 10u);
    EXPECT_EQ(reg(0x4C), 2u);
    EXPECT_EQ(reg(0x2C), 640u);
    EXPECT_EQ(reg(0x28), 0u);
    EXPECT_EQ(reg(0x58), 0x70u);
    EXPECT_EQ(reg(0x5C), 0x01040101u);
    // Only the top byte of this engine register carries the pixel format, so the rest is shifted
    // away before comparing.
    EXPECT_EQ(reg(0x4020) >> 24, 0u);   // 8-bit pixel format
    EXPECT_EQ(reg(0x4044), 640u);
    // (480 + 45) x (640 + 224) x 60 = 27,216,000 Hz asked of the synthesiser.
    auto words = python_search("9_10", 220000000, {27216000});
    ASSERT_EQ(words.size(), 1u);
    EXPECT_EQ(uint32(model("clock_word")), words[0].first);
    // The frame buffer was cleared; the cursor is off at 0, 0.
    std::vector<uint8> zero(640 * 480, 0);
    EXPECT_EQ(memcmp(Pixels(), zero.data(), zero.size()), 0);
    EXPECT_EQ(model("cursor_shown"), 0);
    // The card scans out what the display registers select.
    EXPECT_EQ(model("scanout_width"), 640);
    EXPECT_EQ(model("scanout_height"), 480);
    EXPECT_EQ(model("scanout_bits"), 8);
    // A change of position alone reprograms only the display registers.
    clear_card_trace(0);
    ASSERT_EQ(Configure(0x1, 60.0f, 80, 50), 0);
    // The DAC ports are the first 0x20 bytes of the display block, four bytes apart. Reads count
    // too, so moving the picture may not touch the DAC in any way.
    for (const card_access& access : card_trace(0))
        EXPECT_FALSE(access.bar == 4 && access.offset < 0x20) << "DAC port " << access.offset;
    // Position 80 leaves 20 of 100 parts: 96 * 20 / 100 = 19 pixels, and 19 / 8 = 2 units. Both
    // divisions round down, in this order.
    EXPECT_EQ(reg(0x38), uint32((224 - 128) * 20 / 100) / 8);
    // Another size reprograms the clock.
    clear_card_trace(0);
    ASSERT_EQ(Configure(0x1, 60.0f, 80, 90), 0);
    EXPECT_FALSE(writes_at(0x18).empty());   // DAC port 6
    // Size 90 narrows the blanking to 192 * 10 / 100 + 128 = 147 pixels, 18 units. A shorter line
    // at the same refresh rate needs another pixel clock, which is why the DAC is written this
    // time.
    EXPECT_EQ(reg(0x34), uint32(horizontal_blank(640, 90)) / 8);
}

struct DepthCase {
    const char* build;
    const char* card;
    uint32 space;
    int32 bits;
    // Both are in the units the DAC counts in, so the same 640 pixels read 80, 160, 320 or 640.
    // Kind 10 takes 64 bits a unit: at 32 bits that is 2 pixels, giving 640 / 2 = 320 and 224 / 2
    // = 112.
    uint32 active, blank;   // registers 0x30 and 0x34
    uint32 format;          // engine pixel format
};

class ImagineDepths : public ::testing::TestWithParam<DepthCase> {};

TEST_P(ImagineDepths, DisplayRegistersAndScanOutPerDacAndDepth)
{
    const DepthCase& c = GetParam();
    control_graphics_card_entry control = nullptr;
    pci_info info;
    ASSERT_NO_FATAL_FAILURE(open_board(c.build, c.card, &control, &info));
    // Rate, position and size are the same in every case, so differences between the expected
    // registers come from build, DAC and depth alone.
    card_config_record config = {c.space, 60, 50, 0, 50, 0};
    ASSERT_EQ(control(CONFIGURE_CARD, &config), 0);
    auto reg = [&](uint32 offset) { return display_register(info, offset); };
    EXPECT_EQ(reg(0x30), c.active);
    EXPECT_EQ(reg(0x34), c.blank);
    EXPECT_EQ(reg(0x4020) >> 24, c.format >> 24);
    EXPECT_EQ(model("scanout_width"), 640);
    EXPECT_EQ(model("scanout_bits"), c.bits);
    card_info_record card;
    ASSERT_EQ(control(GET_CARD_INFO, &card), 0);
    EXPECT_EQ(card.bits_per_pixel, c.bits);
    EXPECT_EQ(card.width, 640);
}

// Formats differ between builds as well as depths: the earliest build gives 16-bit modes the
// format 0x1000000, which the newest uses for 15 bits, while the newest has 0x5000000 for 16.
INSTANTIATE_TEST_SUITE_P(Depths, ImagineDepths,
    ::testing::Values(DepthCase{kNewest, "device=0x2339 variant=0", 0x1, 8, 80, 28, 0},
        DepthCase{kNewest, "device=0x2339 variant=0", 0x40000, 15, 160, 56, 0x1000000},
        DepthCase{kNewest, "device=0x2339 variant=0", 0x20, 16, 160, 56, 0x5000000},
        DepthCase{kNewest, "device=0x2339 variant=0", 0x400, 32, 320, 112, 0x2000000},
        DepthCase{kNewest, "device=0x2339 variant=10", 0x400, 32, 160, 56, 0x2000000},   // kind 9: 128 bits
        DepthCase{kNewest, "device=0x2339 variant=8", 0x1, 8, 160, 56, 0},               // port32
        DepthCase{kNewest, "device=0x2309", 0x1, 8, 160, 56, 0},                          // kind 4: 4 pixels, even
        DepthCase{kSecond, "device=0x2309", 0x1, 8, 640, 224, 0},                         // in pixels
        DepthCase{kNewest, "device=0x2339 variant=1", 0x400, 32, 640, 224, 0x2000000},    // kind 11: 1 pixel
        DepthCase{kEarliest, "device=0x2339 variant=0", 0x20, 16, 160, 56, 0x1000000}),
    [](const auto& info) { return std::to_string(info.index); });

TEST_F(Imagine, FrameBufferMessages)
{
    Open(kNewest, "device=0x2339 variant=0 memory=8192");
    frame_buffer_record fb = {16, 0, 1000, 0, 0, 0, 0, 0};
    ASSERT_EQ(fControl(PROPOSE_FRAME_BUFFER, &fb), 0);
    EXPECT_EQ(fb.bytes_per_row, 2000);
    EXPECT_EQ(fb.height, 2048);   // 8 MB / 2000 = 4194, limited
    // The height goes in as 7 so that the -1 afterwards is seen to be written by the refusal.
    fb = {24, 0, 1000, 7, 0, 0, 0, 0};
    EXPECT_EQ(fControl(PROPOSE_FRAME_BUFFER, &fb), -1);
    EXPECT_EQ(fb.bytes_per_row, -1);
    EXPECT_EQ(fb.height, -1);
    fb = {8, 0, 0, 7, 0, 0, 0, 0};
    EXPECT_EQ(fControl(PROPOSE_FRAME_BUFFER, &fb), -1);   // no width
    // Before any mode the frame buffer, area and panning messages and the
    // rates are refused.
    frame_buffer_record big = {8, 1600, 1600, 2700, 640, 480, 0, 0};
    EXPECT_EQ(fControl(SET_FRAME_BUFFER, &big), -1);
    EXPECT_EQ(fControl(SET_DISPLAY_AREA, &big), -1);
    EXPECT_EQ(fControl(MOVE_DISPLAY_AREA, &big), -1);
    refresh_rate_record rates;
    EXPECT_EQ(fControl(GET_REFRESH_RATES, &rates), -1);

    ASSERT_EQ(Configure(0x1, 60), 0);
    // Taken before the refused message and compared afterwards: a refusal must leave the current
    // frame buffer as it was.
    card_info_record before = Info();
    frame_buffer_record narrow = {8, 1000, 1600, 2700, 640, 480, 0, 0};   // bytes per row below the width
    EXPECT_EQ(fControl(SET_FRAME_BUFFER, &narrow), -1);
    card_info_record after = Info();
    EXPECT_EQ(memcmp(&before, &after, sizeof(before)), 0);
    // Above 4 MB the frame buffer starts where the 4 MB boundary begins a row.
    ASSERT_EQ(fControl(SET_FRAME_BUFFER, &big), 0);
    card_info_record info = Info();
    // 4,194,304 % 1600 = 704, and 704 + 2621 * 1600 = 4,194,304, so row 2621 begins exactly on the
    // boundary and no row straddles it.
    EXPECT_EQ(info.frame_buffer, card_address(0) + 4194304 % 1600);
    EXPECT_EQ(info.bytes_per_row, 1600);
    EXPECT_EQ(info.height, 2700);
    // 1024 * 4096 is exactly 4 MB and the boundary is a multiple of the row length, so the
    // remainder is 0 and the frame buffer starts at the card's base.
    frame_buffer_record exact = {8, 1024, 1024, 4096, 640, 480, 0, 0};
    ASSERT_EQ(fControl(SET_FRAME_BUFFER, &exact), 0);
    EXPECT_EQ(Info().frame_buffer, card_address(0) + 4194304 % 1024);
    // Panning: the scan-out follows the display start.
    uint8* pixels = Pixels();
    // Each row is painted with its own number modulo 256, so a scanned-out byte tells which row it
    // came from. The pointer was fetched after the last SET_FRAME_BUFFER and so matches the
    // current start.
    for (int32 y = 0; y < 4096; y++)
        memset(pixels + size_t(y) * 1024, y & 0xFF, 1024);
    frame_buffer_record pan = exact;
    pan.display_x = 32;
    pan.display_y = 1000;
    ASSERT_EQ(fControl(MOVE_DISPLAY_AREA, &pan), 0);
    std::vector<uint8> shown;
    ASSERT_EQ(card_model_bytes(0, "scanout", &shown), Y_OK);
    ASSERT_EQ(shown.size(), 640u * 480);
    // Sampled every 97 rows. For y = 97 the row shown is 1097, whose low byte is 73.
    for (int32 y = 0; y < 480; y += 97)
        EXPECT_EQ(shown[size_t(y) * 640], uint8((1000 + y) & 0xFF)) << y;
    pan.display_x = -1;
    EXPECT_EQ(fControl(MOVE_DISPLAY_AREA, &pan), -1);
    pan.display_x = 0;
    // The first start that is one row too low: 3617 + 480 = 4097 rows, in a frame buffer of 4096.
    pan.display_y = 4096 - 479;
    EXPECT_EQ(fControl(MOVE_DISPLAY_AREA, &pan), -1);
    // Another display area of the same frame buffer.
    frame_buffer_record area = exact;
    area.display_width = 800;
    area.display_height = 600;
    ASSERT_EQ(fControl(SET_DISPLAY_AREA, &area), 0);
    EXPECT_EQ(model("scanout_width"), 800);
    EXPECT_EQ(model("scanout_height"), 600);
    // One pixel wider than the 1024 of the frame buffer.
    area.display_width = 1025;
    EXPECT_EQ(fControl(SET_DISPLAY_AREA, &area), -1);
}

TEST_F(Imagine, KindElevenRefusesAnAreaItCannotClock)
{
    Open(kNewest, "device=0x2339 variant=1 memory=4096");
    ASSERT_EQ(Configure(0x1, 60), 0);
    // A display of 16 by 16 needs a pixel clock far below that of a normal mode. The refusal has
    // to leave the old mode in force, which the width of 640 confirms.
    frame_buffer_record area = {8, 640, 640, 480, 16, 16, 0, 0};
    EXPECT_EQ(fControl(SET_DISPLAY_AREA, &area), -1);
    EXPECT_EQ(Info().width, 640);
    area.display_width = 320;
    area.display_height = 240;
    EXPECT_EQ(fControl(SET_DISPLAY_AREA, &area), 0);
    // A synthesiser that never locks does not hang the mode switch.
    ASSERT_EQ(set_card_fault(0, "clock_unlocked", 1), Y_OK);
    bigtime_t start = system_time();
    EXPECT_EQ(Configure(0x400, 60), 0);
    // system_time counts microseconds, so the limit is 30 seconds. It is generous on purpose: the
    // point is that the wait ends, not how long it takes.
    EXPECT_LT(system_time() - start, 30000000);
}

// ---- drawing

namespace {

// The plain reference: the same operations on a copy of the frame buffer.
struct Reference {
    std::vector<uint8> memory;
    // Pitch is the length of a row in bytes and bytes the size of a pixel, so an offset is y *
    // pitch + x * bytes. The drawing test sets these members by position, so their order matters.
    int32 pitch, bytes;
    // Stores the low bytes of the colour, as a little-endian machine lays them out. Coordinates
    // are not checked, so shapes have to stay inside the copied rows.
    void Put(int32 x, int32 y, uint32 color)
    {
        memcpy(&memory[size_t(y) * size_t(pitch) + size_t(x) * size_t(bytes)], &color, size_t(bytes));
    }
    // The right and bottom edges are included, as with the fill hooks: 10 to 109 is 100 pixels.
    void Fill(int32 l, int32 t, int32 r, int32 b, uint32 color)
    {
        for (int32 y = t; y <= b; y++)
            for (int32 x = l; x <= r; x++)
                Put(x, y, color);
    }
    // Goes through a temporary, so the result is that of reading the whole source before writing
    // anything, whichever way the two overlap. Width and height are counts here, while the blit
    // hook takes them less one.
    void Copy(int32 sx, int32 sy, int32 dx, int32 dy, int32 w, int32 h)
    {
        std::vector<uint8> rows(size_t(w * bytes * h));
        for (int32 y = 0; y < h; y++)
            memcpy(&rows[size_t(y * w * bytes)], &memory[size_t((sy + y) * pitch + sx * bytes)], size_t(w * bytes));
        for (int32 y = 0; y < h; y++)
            memcpy(&memory[size_t((dy + y) * pitch + dx * bytes)], &rows[size_t(y * w * bytes)], size_t(w * bytes));
    }
    // A one-pixel line as the renderer steps it, pixels outside the clip
    // rectangle left out.
    void Line(int32 x0, int32 y0, int32 x1, int32 y1, uint32 color, const int16* clip)
    {
        // dy is kept negative so that one error term serves both axes. From 600, 300 to 450, 350:
        // dx = 150, dy = -50, err = 100. The first step moves x only and leaves err at 50; the
        // second has e2 = 100, which passes both tests, so x and y move together.
        int32 dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
        int32 sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1, err = dx + dy;
        while (true) {
            // The clip only suppresses the write and leaves the stepping alone, so a clipped line
            // hits the same pixels as the whole line would inside the rectangle. All four clip
            // edges are included.
            if (clip == nullptr || (x0 >= clip[0] && y0 >= clip[1] && x0 <= clip[2] && y0 <= clip[3]))
                Put(x0, y0, color);
            if (x0 == x1 && y0 == y1)
                return;
            // Fixed before either test. Using the updated err in the second test would change
            // which steps move both axes and so bend the line.
            int32 e2 = 2 * err;
            if (e2 >= dy)
                err += dy, x0 += sx;
            if (e2 <= dx)
                err += dx, y0 += sy;
        }
    }
};

}   // namespace

struct DrawCase {
    const char* build;
    const char* card;
    uint32 space;
    int32 bytes;
};

// Adds only the parameter interface, since Imagine is already a gtest fixture. TestWithParam would
// bring in a second Test base.
class ImagineDrawing : public Imagine, public ::testing::WithParamInterface<DrawCase> {};

TEST_P(ImagineDrawing, HooksEqualThePlainOperations)
{
    const DrawCase& c = GetParam();
    Open(c.build, c.card, 0x2339);
    ASSERT_EQ(Configure(c.space, 60), 0);
    card_info_record info = Info();
    int32 pitch = info.bytes_per_row;
    size_t size = size_t(pitch) * 480;
    uint8* pixels = Pixels();
    // With 640 bytes to a row, i * 7 alone repeats every second row, as 1280 * 7 is a multiple of
    // 256. Adding i / 640 makes those rows differ, so a copy from the wrong row shows up.
    for (size_t i = 0; i < size; i++)
        pixels[i] = uint8(i * 7 + i / 640);
    // The snapshot is taken before any drawing, and from here on every hook call is mirrored in
    // it, in the same order. A call added on one side only shifts the blame to a pixel far from
    // its cause.
    Reference expected{std::vector<uint8>(pixels, pixels + size), pitch, c.bytes};
    // The bytes within the 16-bit and 32-bit colours differ from each other, so swapped or
    // repeated bytes are noticed.
    uint32 color = c.bytes == 1 ? 0x5A : c.bytes == 2 ? 0x1234 : 0x11223344;
    int fillSlot = c.bytes == 1 ? HOOK_FILL_RECT_8 : c.bytes == 2 ? HOOK_FILL_RECT_16 : HOOK_FILL_RECT_32;
    int lineSlot = c.bytes == 1 ? HOOK_DRAW_LINE_8 : c.bytes == 2 ? HOOK_DRAW_LINE_16 : HOOK_DRAW_LINE_32;
    auto fill = hook<fill_rect_hook>(fillSlot);
    auto line = hook<draw_line_hook>(lineSlot);
    auto blit = hook<blit_rect_hook>(HOOK_BLIT_RECT);
    // Not asserted like the others, because a build may leave this slot empty; it is tested again
    // before the call.
    auto sync = hook<sync_engine_hook>(HOOK_SYNC_ENGINE);
    ASSERT_NE(fill, nullptr);
    ASSERT_NE(line, nullptr);
    ASSERT_NE(blit, nullptr);

    // Fills of widths the 0x2309 chip splits and of others.
    const int32 fills[][4] = {{10, 20, 109, 69}, {5, 5, 5, 5}, {200, 10, 296, 12}, {200, 30, 328, 33}, {300, 300, 349, 310},
        {400, 300, 425, 301}};
    for (const auto& f : fills) {
        EXPECT_EQ(fill(f[0], f[1], f[2], f[3], color), 0);
        expected.Fill(f[0], f[1], f[2], f[3], color);
    }
    // Overlapping copies in every direction, and a wide one to the right
    // (the strips of device 0x493D).
    const int32 copies[][6] = {{100, 100, 110, 100, 60, 40}, {100, 100, 90, 100, 60, 40}, {100, 100, 100, 110, 60, 40},
        {100, 100, 100, 90, 60, 40}, {100, 100, 107, 93, 60, 40}, {100, 100, 93, 107, 60, 40},
        {20, 200, 21, 200, 250, 30}, {50, 250, 50, 250, 10, 10}};
    for (const auto& k : copies) {
        // The hook wants the distance to the last column and row, hence the - 1 on both sizes; the
        // reference takes the sizes themselves.
        EXPECT_EQ(blit(k[0], k[1], k[2], k[3], k[4] - 1, k[5] - 1), 0);
        expected.Copy(k[0], k[1], k[2], k[3], k[4], k[5]);
    }
    // Lines: horizontal either way, steep, shallow, and clipped.
    const int16 clip[4] = {300, 150, 400, 220};
    const struct {
        int32 x1, y1, x2, y2;
        bool clipped;
    } lines[] = {{10, 400, 5, 400, false}, {20, 300, 60, 450, false}, {600, 300, 450, 350, false},
        {280, 140, 420, 240, true}, {350, 100, 350, 300, true}, {250, 200, 450, 200, true}};
    for (const auto& l : lines) {
        // The hook takes both x coordinates first and then both y, unlike the table and the
        // reference, which go point by point. Mixing the two up would still compile.
        EXPECT_EQ(line(l.x1, l.x2, l.y1, l.y2, color, l.clipped, clip[0], clip[1], clip[2], clip[3]), 0);
        expected.Line(l.x1, l.y1, l.x2, l.y2, color, l.clipped ? clip : nullptr);
    }
    // A line array with a colour per line, one clip for all.
    if (c.bytes != 2) {
        std::vector<uint8> records;
        const int16 points[][4] = {{500, 10, 630, 90}, {630, 10, 500, 90}, {500, 50, 630, 50}};
        for (int i = 0; i < 3; i++) {
            uint32 lineColor = c.bytes == 1 ? uint32(0x10 + i) : 0x00A0B0C0u + uint32(i);
            size_t at = records.size();
            // A record is four 16-bit coordinates, point by point, and then the colour. With one
            // colour byte it takes 10 bytes, the last left at zero; with four it takes 12.
            records.resize(at + (c.bytes == 1 ? 10 : 12));
            memcpy(&records[at], points[i], 8);
            if (c.bytes == 1)
                records[at + 8] = uint8(lineColor);
            else
                memcpy(&records[at + 8], &lineColor, 4);
            const int16 arrayClip[4] = {510, 0, 620, 80};
            // The lines cross, so the reference draws them in array order too; at a shared pixel
            // the later colour has to win on both sides.
            expected.Line(points[i][0], points[i][1], points[i][2], points[i][3], lineColor, arrayClip);
        }
        auto array = hook<draw_line_array_hook>(c.bytes == 1 ? HOOK_DRAW_LINE_ARRAY_8 : HOOK_DRAW_LINE_ARRAY_32);
        ASSERT_NE(array, nullptr);
        EXPECT_EQ(array(records.data(), 3, true, 510, 0, 620, 80), 0);
    }
    if (sync != nullptr) {
        EXPECT_EQ(sync(), 0);
    }
    EXPECT_EQ(model("bad_blocks"), 0);   // the 0x2309 split kept every block clear of the chip's flaw
    // The engine draws on its own, so memory is compared only after the sync. Stopping at the
    // first difference keeps one wrong shape from flooding the log.
    for (size_t i = 0; i < size; i++)
        if (pixels[i] != expected.memory[i]) {
            ADD_FAILURE() << "first difference at row " << i / size_t(pitch) << ", byte " << i % size_t(pitch);
            break;
        }
}

INSTANTIATE_TEST_SUITE_P(Depths, ImagineDrawing,
    ::testing::Values(DrawCase{kNewest, "device=0x2339 variant=0", 0x1, 1},
        DrawCase{kNewest, "device=0x2339 variant=0", 0x20, 2}, DrawCase{kNewest, "device=0x2339 variant=0", 0x400, 4},
        DrawCase{kNewest, "device=0x2339 variant=0", 0x40000, 2},
        DrawCase{kNewest, "device=0x2309 memory=8192", 0x1, 1},
        DrawCase{kNewest, "device=0x2309 memory=8192", 0x20, 2},
        DrawCase{kNewest, "device=0x2309 memory=8192", 0x400, 4},
        DrawCase{kNewest, "device=0x493D variant=0 config20=0x2", 0x1, 1},
        DrawCase{kNewest, "device=0x493D variant=0 config20=0x2", 0x400, 4},
        DrawCase{kSecond, "device=0x2339 variant=0", 0x20, 2},
        DrawCase{kEarliest, "device=0x2339 variant=0", 0x1, 1},
        DrawCase{kEarliest, "device=0x2339 variant=0", 0x400, 4}),
    [](const auto& info) { return std::to_string(info.index); });

TEST_F(Imagine, EngineCommandsAsTheHooksIssueThem)
{
    Open(kNewest, "device=0x2309 memory=8192");
    ASSERT_EQ(Configure(0x1, 60), 0);
    auto fill = hook<fill_rect_hook>(HOOK_FILL_RECT_8);
    auto blit = hook<blit_rect_hook>(HOOK_BLIT_RECT);
    // Widths 97 and 129 go out in one block, 100 as 32 + 68.
    const struct {
        int32 width;
        std::vector<uint32> sizes;
    } splits[] = {{97, {97}}, {100, {32, 68}}, {129, {129}}};
    for (const auto& s : splits) {
        clear_card_trace(0);
        // The right edge is inclusive, so a width of 97 means columns 0 to 96. The mode has 8
        // bits, which makes pixels and bytes the same here.
        ASSERT_EQ(fill(0, 0, s.width - 1, 9, 1), 0);
        std::vector<uint32> sizes;
        // Each write of this register is one block with the width in its upper half, so the list
        // gives both the number of blocks and how the width was cut.
        for (const card_access& access : writes_at(0x4090))
            sizes.push_back(access.value >> 16);
        EXPECT_EQ(sizes, s.sizes) << s.width;
    }
    // The same source and destination: nothing written.
    clear_card_trace(0);
    EXPECT_EQ(blit(5, 5, 5, 5, 9, 9), 0);
    EXPECT_TRUE(card_trace(0).empty());
    // One pixel to the right on one row: backwards from the far corner.
    clear_card_trace(0);
    ASSERT_EQ(blit(10, 20, 11, 20, 9, 4), 0);
    ASSERT_FALSE(writes_at(0x4094).empty());
    EXPECT_EQ(writes_at(0x4094).back().value, 3u);
    // The far corner of the source: x = 10 + 9 = 19 in the upper half, y = 20 + 4 = 24 in the
    // lower. The destination below is one further right, at 20. Starting from there, no source
    // pixel is overwritten before it is read.
    EXPECT_EQ(writes_at(0x4088).back().value, (19u << 16) | 24u);
    EXPECT_EQ(writes_at(0x408C).back().value, (20u << 16) | 24u);
    // A line array of none takes the lock and draws nothing.
    clear_card_trace(0);
    // With a count of zero the null record pointer must not be followed.
    EXPECT_EQ(hook<draw_line_array_hook>(HOOK_DRAW_LINE_ARRAY_8)(nullptr, 0, false, 0, 0, 0, 0), 0);
    EXPECT_TRUE(writes_at(0x408C).empty());
    // The 16-bit line colour uses the low 16 bits in both halves.
    clear_card_trace(0);
    // The mode is still an 8-bit one; only the colour register is looked at, not the pixels. Of
    // 0x12345678 the low half 0x5678 is repeated.
    EXPECT_EQ(hook<draw_line_hook>(HOOK_DRAW_LINE_16)(0, 5, 0, 9, 0x12345678, false, 0, 0, 0, 0), 0);
    EXPECT_EQ(writes_at(0x4068).back().value, 0x56785678u);
}

TEST_F(Imagine, StripsOfTheLeftToRightChip)
{
    Open(kNewest, "device=0x493D variant=0 config20=0x2");
    ASSERT_EQ(Configure(0x1, 60), 0);
    clear_card_trace(0);
    // 250 pixels on one row, moved one to the right, so each strip's destination reaches into the
    // source of the strip to its right.
    ASSERT_EQ(hook<blit_rect_hook>(HOOK_BLIT_RECT)(0, 0, 1, 0, 249, 0), 0);
    std::vector<std::pair<uint32, uint32>> blocks;   // (source x, width)
    std::vector<card_access> sources = writes_at(0x4088), sizes = writes_at(0x4090);
    // The widths are paired with the sources by index, which holds only if every block writes both
    // registers once.
    ASSERT_EQ(sources.size(), sizes.size());
    for (size_t i = 0; i < sources.size(); i++)
        blocks.push_back({sources[i].value >> 16, sizes[i].value >> 16});
    // The rightmost strip goes first, so its source is read before its left neighbour writes into
    // it. Neighbours share a column: 149 to 249, 49 to 149, 0 to 49. Source column 149 is still
    // intact the second time, since only columns from 150 on have been written by then.
    EXPECT_EQ(blocks, (std::vector<std::pair<uint32, uint32>>{{149, 101}, {49, 101}, {0, 50}}));
}

TEST_F(Imagine, AStuckEngineEndsTheHookWithAFailure)
{
    Open(kNewest, "device=0x2339 variant=0");
    ASSERT_EQ(Configure(0x1, 60), 0);
    ASSERT_EQ(set_card_fault(0, "engine_stuck", 1), Y_OK);
    bigtime_t start = system_time();
    EXPECT_EQ(hook<fill_rect_hook>(HOOK_FILL_RECT_8)(0, 0, 9, 9, 1), -1);
    EXPECT_EQ(hook<sync_engine_hook>(HOOK_SYNC_ENGINE)(), -1);
    EXPECT_LT(system_time() - start, 30000000);
    ASSERT_EQ(set_card_fault(0, "engine_stuck", 0), Y_OK);
    // The same hook works once the engine runs again, so the earlier failures cannot have left the
    // hook's lock taken.
    EXPECT_EQ(hook<fill_rect_hook>(HOOK_FILL_RECT_8)(0, 0, 9, 9, 1), 0);
}

// ---- palette, cursor, cloning

TEST_F(Imagine, PaletteAtEveryDepth)
{
    Open(kNewest, "device=0x2339 variant=0");
    for (uint32 space : {0x1u, 0x400u}) {
        ASSERT_EQ(Configure(space, 60), 0);
        // Index 0x107 has to land on entry 7. The third colour byte comes from the space, 1 for
        // 0x1 and 0 for 0x400, so a value left over from the first pass would fail the second.
        indexed_color_record color = {0x107, 10, 20, uint8(space & 0xFF), 0};   // only the low byte of the index
        ASSERT_EQ(fControl(SET_INDEXED_COLOR, &color), 0);
        std::vector<uint8> palette;
        ASSERT_EQ(card_model_bytes(0, "palette", &palette), Y_OK);
        EXPECT_EQ(palette[7 * 3], 10);
        EXPECT_EQ(palette[7 * 3 + 1], 20);
        EXPECT_EQ(palette[7 * 3 + 2], uint8(space & 0xFF));
    }
}

struct CursorCase {
    // The width and height in pixels of the cursor the DAC holds. It also tells the DAC types
    // apart below: 32 means data on port 6, 64 means data on port 7.
    const char* card;
    int32 side;
};

class ImagineCursor : public Imagine, public ::testing::WithParamInterface<CursorCase> {};

TEST_P(ImagineCursor, ShapePositionAndVisibility)
{
    const CursorCase& c = GetParam();
    Open(kNewest, c.card);
    ASSERT_EQ(Configure(0x1, 60), 0);
    auto shape = hook<set_cursor_shape_hook>(HOOK_SET_CURSOR_SHAPE);
    auto move = hook<move_cursor_hook>(HOOK_MOVE_CURSOR);
    auto show = hook<show_cursor_hook>(HOOK_SHOW_CURSOR);
    ASSERT_NE(shape, nullptr);
    // 16 x 16: the first pixel in the first mask only, the second in the
    // second only.
    uint8 first[32] = {}, second[32] = {};
    // Masks have one bit per pixel with the leftmost in the top bit, two bytes to a row of 16.
    // Rows 1 to 15 set the left eight pixels in the first mask and the right eight in the second.
    first[0] = 0x80;
    second[0] = 0x40;
    for (int y = 1; y < 16; y++)
        first[2 * y] = second[2 * y + 1] = 0xFF;
    ASSERT_EQ(shape(first, second, 16, 16, 3, 4), 0);
    std::vector<uint8> image;
    ASSERT_EQ(card_model_bytes(0, "cursor", &image), Y_OK);
    // The card's image takes two bits a pixel, four pixels to a byte: 8 bytes a row for a side of
    // 32, 16 for a side of 64.
    size_t row = size_t(c.side / 4);
    ASSERT_EQ(image.size(), row * size_t(c.side));
    EXPECT_EQ(image[0], 0x40 | 0x20);   // 0x80 / 0x40 give codes 1 then 2
    EXPECT_EQ(image[1], 0x00);
    // The 16 pixels of the shape end after 4 bytes. The rest of the row, like the rows below the
    // shape, must hold code 2 in every pixel, which makes 0xAA.
    for (size_t k = 4; k < row; k++)
        EXPECT_EQ(image[k], 0xAA) << k;
    EXPECT_EQ(image[row], 0x55);   // row 1: the first mask's byte
    EXPECT_EQ(image[row + 2], 0xAA);   // the second mask's byte
    for (size_t k = 16 * row; k < image.size(); k++)
        ASSERT_EQ(image[k], 0xAA) << k;
    // A shape larger than the cursor is cut to it: nothing beyond the image.
    std::vector<uint8> big(size_t(c.side + 8) / 8 * size_t(c.side + 8), 0xFF);
    clear_card_trace(0);
    ASSERT_EQ(shape(big.data(), big.data(), c.side + 8, c.side + 8, 0, 0), 0);
    ASSERT_EQ(card_model_bytes(0, "cursor", &image), Y_OK);
    for (uint8 byte : image)
        ASSERT_EQ(byte, 0xFF);
    size_t dataWrites = writes_at(c.side == 32 ? 0x18 : 0x1C).size();
    // The image itself plus room for a few other registers written through the same data port.
    // Sending the uncut shape would go well beyond it.
    EXPECT_LE(dataWrites, image.size() + 16);
    // Position and visibility.
    clear_card_trace(0);
    ASSERT_EQ(move(-1, 5), 0);
    EXPECT_EQ(model("cursor_x"), -1);
    EXPECT_EQ(model("cursor_y"), 5);
    if (c.side == 32) {
        std::vector<uint32> data;
        for (const card_access& access : writes_at(0x18))
            data.push_back(access.value);
        // Each coordinate goes out as 16 bits, low byte first: -1 as 0xFF, 0xFF and 5 as 0x05,
        // 0x00. The sign has to survive, as the cursor may hang over the left edge.
        EXPECT_EQ(data, (std::vector<uint32>{0xFF, 0xFF, 0x05, 0x00}));
    }
    ASSERT_EQ(show(true), 0);
    EXPECT_EQ(model("cursor_shown"), 1);
    ASSERT_EQ(show(false), 0);
    EXPECT_EQ(model("cursor_shown"), 0);
    ASSERT_EQ(show(true), 0);
    if (c.side == 32) {
        // A mode switch that clears turns the cursor off at 0, 0.
        ASSERT_EQ(Configure(0x400, 60), 0);
        EXPECT_EQ(model("cursor_shown"), 0);
        EXPECT_EQ(model("cursor_x"), 0);
        // The word at byte 88 of the state is the driver's own note of visibility. It still says
        // shown while the card says hidden, so the two must not be assumed equal after a mode
        // switch.
        EXPECT_EQ(StateWord(88), 1);   // the driver's record stays
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, ImagineCursor,
    ::testing::Values(CursorCase{"device=0x2339 variant=0", 32}, CursorCase{"device=0x2339 variant=10", 32},
        CursorCase{"device=0x2309", 64}),
    [](const auto& info) { return std::to_string(info.index); });

TEST_F(Imagine, ACloneSharesTheCardWithLocksOfItsOwn)
{
    Open(kNewest, "device=0x2339 variant=0 memory=4096");
    ASSERT_EQ(Configure(0x400, 75), 0);
    std::vector<uint8> block = State();
    ASSERT_EQ(block.size(), 112u);
    // A separate copy is needed: loading the same path again would share the owner's state, and
    // the clone would look set up before SET_CLONED_CARD.
    auto clone = load(kNewest, true);
    ASSERT_NE(clone, nullptr);
    clear_card_trace(0);
    ASSERT_EQ(clone(SET_CLONED_CARD, block.data()), 0);
    for (const card_access& access : card_trace(0))
        EXPECT_FALSE(access.write) << "the clone wrote register " << access.offset;
    std::vector<uint8> copied(112);
    ASSERT_EQ(clone(GET_CLONE_INFO, copied.data()), 0);
    EXPECT_EQ(copied, block);
    card_hook_table hooks;
    ASSERT_EQ(clone(GET_CARD_HOOKS, &hooks), 0);
    auto fill = reinterpret_cast<fill_rect_hook>(hooks.hooks[HOOK_FILL_RECT_32]);
    // Filled through the clone's hook and read back through the owner's frame buffer, which shows
    // that both work on one card.
    ASSERT_EQ(fill(0, 0, 9, 0, 0x01020304), 0);
    ASSERT_EQ(reinterpret_cast<sync_engine_hook>(hooks.hooks[HOOK_SYNC_ENGINE])(), 0);
    uint32 pixel;
    // Ten pixels of four bytes: byte 36 is pixel 9, the last one of the fill. The read comes after
    // the sync, because the engine may still be drawing when the fill returns.
    memcpy(&pixel, Pixels() + 36, 4);
    EXPECT_EQ(pixel, 0x01020304u);
    EXPECT_EQ(clone(CLOSE_CLONED_CARD, nullptr), 0);
    // The owner, closed and opened again, has locks again.
    EXPECT_EQ(fControl(CLOSE_CARD, nullptr), 0);
    pci_info info;
    ASSERT_EQ(get_nth_pci_info(0, &info), Y_OK);
    card_spec_record cardRecord = {fCard, 0, 0x105D, 0x2339};
    ASSERT_EQ(fControl(OPEN_CARD, &cardRecord), 0);
    ASSERT_EQ(Configure(0x1, 60), 0);
    // The hook pointers are those fetched at the first opening. They still work because the
    // library was never unloaded, and the fill succeeds only if reopening set up what closing took
    // down.
    EXPECT_EQ(hook<fill_rect_hook>(HOOK_FILL_RECT_8)(0, 0, 3, 3, 9), 0);
}

TEST_F(Imagine, TheEarliestBuildClonesOneHundredBytes)
{
    Open(kEarliest, "device=0x2339 variant=0 memory=4096");
    ASSERT_EQ(Configure(0x1, 60), 0);
    std::vector<uint8> block = State();
    ASSERT_EQ(block.size(), 100u);
    auto clone = load(kEarliest, true);
    ASSERT_NE(clone, nullptr);
    // The clone has to be of the same build, since the state block's size and layout belong to the
    // build: 100 bytes here against 112 in the newest.
    ASSERT_EQ(clone(SET_CLONED_CARD, block.data()), 0);
    std::vector<uint8> copied(100);
    ASSERT_EQ(clone(GET_CLONE_INFO, copied.data()), 0);
    EXPECT_EQ(copied, block);
}

// ---- what the builds do differently in mode programming

namespace {

// The data written after an index of the kind-4 DAC (port 6 the index,
// port 7 the data), in the trace; -1 when the index was not written.
int32 kind4_value(uint32 index)
{
    std::vector<card_access> trace = card_trace(0);
    // Starts at -1 so that an index never written can be told from one written with 0. Later
    // matches replace earlier ones, so the result is the last value the DAC was left with.
    int32 value = -1;
    // Written as i + 1 < size because size() - 1 would wrap around on an empty trace. The data
    // must be the very next access after the index to count.
    for (size_t i = 0; i + 1 < trace.size(); i++)
        if (trace[i].write && trace[i].bar == 4 && trace[i].offset == 0x18 && trace[i].value == index
            && trace[i + 1].write && trace[i + 1].offset == 0x1C)
            value = int32(trace[i + 1].value);
    return value;
}

// The values written from an index of the kind-9/10 DAC on (port 4 the
// index, port 6 the data, auto-increment on).
std::vector<uint32> kind9_values(uint32 index)
{
    std::vector<card_access> trace = card_trace(0);
    std::vector<uint32> values;
    for (size_t i = 0; i < trace.size(); i++) {
        if (!(trace[i].write && trace[i].bar == 4 && trace[i].offset == 0x10 && trace[i].value == index))
            continue;
        // Only the run after the last write of the index is kept, so several mode switches do not
        // pile up.
        values.clear();
        // The run ends at the first access that is not a data write. With auto-increment, value k
        // belongs to register index + k. The result is empty if the index was not written or had
        // no data after it.
        for (size_t k = i + 1; k < trace.size() && trace[k].write && trace[k].offset == 0x18; k++)
            values.push_back(trace[k].value);
    }
    return values;
}

}   // namespace

TEST_F(Imagine, TheKindFourDacByBuild)
{
    Open(kNewest, "device=0x2309 memory=4096");
    clear_card_trace(0);
    ASSERT_EQ(Configure(0x1, 60), 0);
    EXPECT_EQ(kind4_value(0x1B), 0x53);
    EXPECT_EQ(kind4_value(0x29), 8);
    EXPECT_EQ(kind4_value(0x0E), 0);
    // Without this, kind4_value could answer with a value from the 8-bit mode for an index that
    // the 32-bit mode does not write.
    clear_card_trace(0);
    ASSERT_EQ(Configure(0x400, 60), 0);
    EXPECT_EQ(kind4_value(0x1B), 0x51);
    EXPECT_EQ(kind4_value(0x29), 0);
    EXPECT_EQ(kind4_value(0x18), 0x0E);
}

TEST_F(Imagine, TheSecondBuildsKindFourDac)
{
    Open(kSecond, "device=0x2309 memory=4096");
    clear_card_trace(0);
    ASSERT_EQ(Configure(0x400, 60), 0);
    EXPECT_EQ(kind4_value(0x1B), 0x41);
    EXPECT_EQ(kind4_value(0x29), 8);
    // -1 means no write at all, whereas the newest build writes 0 to this index in
    // TheKindFourDacByBuild.
    EXPECT_EQ(kind4_value(0x0E), -1);   // not written
    EXPECT_EQ(kind4_value(0x0F), -1);
    // Display register 0x50 takes word 8 of the row: 8 for 640 x 480 at 60 Hz.
    pci_info info;
    ASSERT_EQ(get_nth_pci_info(0, &info), Y_OK);
    EXPECT_EQ(display_register(info, 0x50), 8u);
    // The 85 Hz row has 0 in that word, so the register follows the row and is not a constant of
    // the build.
    ASSERT_EQ(Configure(0x400, 85), 0);
    EXPECT_EQ(display_register(info, 0x50), 0u);
}

TEST_F(Imagine, TheNewestBuildClampsToTheDacTheEarliestTo150)
{
    // 1600 x 1200: the kind-10 DAC reaches 219,709,056 Hz, about 81 Hz here.
    for (const char* build : {kNewest, kEarliest}) {
        SCOPED_TRACE(build);
        // The second pass opens the same board with the other build. Calling Open again would add
        // another device to the bus, so only the load and OPEN_CARD are repeated; fCard comes from
        // the first pass, which therefore has to run first.
        if (build == kEarliest) {
            fControl = load(kEarliest);
            ASSERT_NE(fControl, nullptr);
            card_spec_record cardRecord = {fCard, 0, 0x105D, 0x2339};
            ASSERT_EQ(fControl(OPEN_CARD, &cardRecord), 0);
        } else {
            Open(kNewest, "device=0x2339 variant=0 memory=4096");
        }
        // Drops the accesses from opening and from the previous pass, so the DAC values below are
        // those of this build's mode switch.
        clear_card_trace(0);
        ASSERT_EQ(Configure(0x10, 200), 0);   // 1600 x 1200 x 8 (row flags 0x600: sync byte 0x30)
        refresh_rate_record rates;
        ASSERT_EQ(fControl(GET_REFRESH_RATES, &rates), 0);
        // The blanking is 480 * 50 / 100 + 320 = 560 pixels, so a frame is 1259 * 2160 = 2,719,440
        // clocks. 219,709,056 divided by that is about 80.79 Hz.
        int32 total = (1200 + 59) * (1600 + horizontal_blank(1600, 50));
        if (build == kNewest) {
            // The 200 Hz asked for is lowered to what the DAC reaches, so the current rate and the
            // maximum are the same fraction.
            EXPECT_FLOAT_EQ(rates.current, 219709056.0f / float(total));
            EXPECT_FLOAT_EQ(rates.max, 219709056.0f / float(total));
            EXPECT_EQ(kind9_values(0x02), (std::vector<uint32>{0x81, 0x30, 1, 0, 2, 0, 1}));
            EXPECT_EQ(kind9_values(0x15), (std::vector<uint32>{8, 0x41}));
        } else {
            // This build stops at a flat 150 Hz whatever the size, so the current rate lies above
            // the maximum it reports, which is the quotient cut to 80.
            EXPECT_FLOAT_EQ(rates.current, 150.0f);
            EXPECT_FLOAT_EQ(rates.max, float(219709056 / total));   // an integer quotient
            // The values belong to registers 0x02 to 0x08. Against the newest build only the third
            // one, register 0x04, differs: 8 instead of 1.
            EXPECT_EQ(kind9_values(0x02), (std::vector<uint32>{0x81, 0x30, 8, 0, 2, 0, 1}));
            EXPECT_EQ(kind9_values(0x15), (std::vector<uint32>{7, 0x47}));
        }
        EXPECT_FLOAT_EQ(rates.min, 50.0f);
    }
}
