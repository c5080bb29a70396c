// The PCI bus: records, apertures below 4 GiB, I/O ports, memory window 1
// with its aliasing, and the register trace.

#include "ground/Pci.h"

#include <testing/TestRoot.h>

#include <cstring>

using namespace verdan_test;

namespace {

// The cards are read from the description when the bus first loads, so
// every test program describes its machine before its first PCI call.
class PciBusTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        add_machine_devices("card first model=imagine device=0x2339 variant=8 memory=2048\n"
                            "card second model=twinfire memory=4096\n"
                            "card third model=imagine device=0x2309 memory=4096 narrow=1 config1c=0x4\n");
    }

    static uint32 word(const pci_info& info, size_t offset)
    {
        uint32 value;
        memcpy(&value, reinterpret_cast<const char*>(&info) + offset, 4);
        return value;
    }
    static uint16 half(const pci_info& info, size_t offset)
    {
        uint16 value;
        memcpy(&value, reinterpret_cast<const char*>(&info) + offset, 2);
        return value;
    }
    static volatile uint32* at(uint32 address, uint32 offset)
    {
        return reinterpret_cast<volatile uint32*>(uintptr_t(address) + offset);
    }
};

}   // namespace

TEST_F(PciBusTest, RecordsAndAperturesBelowFourGigabytes)
{
    pci_info info;
    ASSERT_EQ(get_nth_pci_info(0, &info), Y_OK);
    EXPECT_EQ(half(info, 0), 0x105D);
    EXPECT_EQ(half(info, 2), 0x2339);
    EXPECT_EQ(half(info, 20), 8);   // the board variant
    for (size_t bar : {0u, 1u, 4u}) {
        uint32 base = word(info, 36 + 4 * bar);
        uint32 size = word(info, 84 + 4 * bar);
        EXPECT_NE(base, 0u) << bar;
        EXPECT_LE(uint64(base) + size, 1ull << 32) << bar;
    }
    EXPECT_EQ(word(info, 84), 4u * 1024 * 1024);   // base register 0 is 4 MB for 2 MB of memory
    EXPECT_NE(word(info, 60), 0u);                   // bus-side addresses
    EXPECT_NE(word(info, 56), 0u);                   // the I/O port base
    ASSERT_EQ(get_nth_pci_info(1, &info), Y_OK);
    EXPECT_EQ(info.vendor_id, 0x10E0);
    EXPECT_EQ(info.device_id, 0x9128);
    ASSERT_EQ(get_nth_pci_info(2, &info), Y_OK);
    EXPECT_EQ(info.device_id, 0x2309);
    EXPECT_EQ(get_nth_pci_info(3, &info), Y_ERROR);
    EXPECT_EQ(get_nth_pci_info(-1, &info), Y_ERROR);
}

TEST_F(PciBusTest, ConfigurationWordsThroughPortsAndTheMirror)
{
    pci_info info;
    ASSERT_EQ(get_nth_pci_info(0, &info), Y_OK);
    uintptr_t ports = info.base_registers[5];
    uint32 registers = info.base_registers[4];
    write_isa_io(0, reinterpret_cast<void*>(ports + 0x1C), 4, 0x1F00);
    EXPECT_EQ(read_isa_io(0, reinterpret_cast<void*>(ports + 0x1C), 4), 0x1F00u);
    EXPECT_EQ(card_read32(at(registers, 0x809C)), 0x1F00u);
    card_write32(at(registers, 0x80A0), 0x500000);
    EXPECT_EQ(read_isa_io(0, reinterpret_cast<void*>(ports + 0x20), 4), 0x500000u);
    EXPECT_EQ(read_isa_io(0, reinterpret_cast<void*>(ports + 0x22), 1), 0x50u);
    // No card decodes this port.
    EXPECT_EQ(read_isa_io(0, reinterpret_cast<void*>(uintptr_t(0x80)), 4), 0xFFFFFFFFu);
    // The window's busy bit reads as done.
    EXPECT_NE(card_read32(at(registers, 0x2028)) & 0x100, 0u);
}

TEST_F(PciBusTest, WindowOneShowsCardMemoryWithAliasingAboveItsSize)
{
    pci_info info;
    ASSERT_EQ(get_nth_pci_info(0, &info), Y_OK);
    uint32 registers = info.base_registers[4];
    uint32 window = info.base_registers[1];
    volatile uint32* frameBuffer = reinterpret_cast<volatile uint32*>(uintptr_t(info.base_registers[0]));
    EXPECT_FALSE(card_register_address(frameBuffer));   // the frame buffer is plain memory
    frameBuffer[0] = 0x12345678;
    card_write32(at(registers, 0x2038), 0);
    EXPECT_EQ(card_read32(at(window, 0)), 0x12345678u);
    // 2 MB of memory: card address 0x200000 is address 0 again.
    card_write32(at(registers, 0x2038), 0x200000);
    card_write32(at(window, 0), 0xA956569A);
    EXPECT_EQ(frameBuffer[0], 0xA956569Au);
    card_write32(at(registers, 0x2038), 0x100000);
    card_write32(at(window, 0), 0x65A9A965);
    EXPECT_EQ(frameBuffer[0x100000 / 4], 0x65A9A965u);
    EXPECT_EQ(frameBuffer[0], 0xA956569Au);

    // The narrow board with the second bank switched on: address 8 is 0.
    ASSERT_EQ(get_nth_pci_info(2, &info), Y_OK);
    registers = info.base_registers[4];
    window = info.base_registers[1];
    card_write32(at(registers, 0x2038), 0);
    card_write32(at(window, 0), 1);
    card_write32(at(window, 8), 2);
    EXPECT_EQ(card_read32(at(window, 0)), 2u);
    uintptr_t ports = info.base_registers[5];
    write_isa_io(0, reinterpret_cast<void*>(ports + 0x1C), 4, 0);
    card_write32(at(window, 0), 1);
    card_write32(at(window, 8), 2);
    EXPECT_EQ(card_read32(at(window, 0)), 1u);
}

TEST_F(PciBusTest, TheTraceRecordsEveryRegisterAccessInOrder)
{
    pci_info info;
    ASSERT_EQ(get_nth_pci_info(1, &info), Y_OK);
    uint32 card = info.base_registers[0];
    clear_card_trace(1);
    volatile uint32* pixels = at(card, 0);
    card_write32(pixels, 0xFF);   // frame buffer: plain memory, not traced
    card_write32(at(card, 0x800064), 0x1234);
    EXPECT_EQ(card_read32(at(card, 0x800064)), 0x1234u);
    card_write8(at(card, 0x840000 + 4 * 3), 0x7F);
    std::vector<card_access> trace = card_trace(1);
    ASSERT_EQ(trace.size(), 3u);
    EXPECT_TRUE(trace[0].write);
    EXPECT_EQ(trace[0].offset, 0x800064u);
    EXPECT_EQ(trace[0].value, 0x1234u);
    EXPECT_FALSE(trace[1].write);
    EXPECT_EQ(trace[1].value, 0x1234u);
    EXPECT_EQ(trace[2].offset, 0x84000Cu);
    EXPECT_EQ(trace[2].size, 1);
    EXPECT_EQ(pixels[0], 0xFFu);
    EXPECT_TRUE(card_trace(0).empty() || card_trace(0).front().bar != 0);
}

TEST_F(PciBusTest, HwctlListsTheCardsOnTheBus)
{
    FILE* pipe = popen((bin_path("hwctl") + " list 2>&1").c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0)
        output.append(buffer, n);
    EXPECT_EQ(pclose(pipe), 0) << output;
    EXPECT_NE(output.find("pci/0/1/0\tcard vendor=0x105D device=0x2339 variant=8\n"), std::string::npos)
        << output;
    EXPECT_NE(output.find("pci/0/2/0\tcard vendor=0x10E0 device=0x9128"), std::string::npos) << output;
    EXPECT_NE(output.find("pci/0/3/0\tcard vendor=0x105D device=0x2309"), std::string::npos) << output;
    EXPECT_EQ(output.find("no cards"), std::string::npos) << output;
}

// The settings a test gives a card with hwctl, named as hwctl lists it,
// reach the card's model in every team: a mask on the screen spaces it
// offers, and refusals of the next mode sets (a count or "on").
TEST_F(PciBusTest, HwctlSettingsNarrowTheSpacesAndRefuseModes)
{
    auto hwctl = [](const std::string& args) {
        int status = -1;
        run_command(bin_path("hwctl") + " " + args, &status);
        return status;
    };
    auto value = [](int32 card, const char* name) {
        int64 v = -1;
        EXPECT_EQ(card_model_value(card, name, &v), Y_OK) << name;
        return v;
    };
    for (int32 card : {0, 1}) {   // both models
        std::string node = "pci/0/" + std::to_string(card + 1) + "/0";
        EXPECT_EQ(value(card, "space_mask"), int64(0xFFFFFFFFu));
        EXPECT_EQ(value(card, "refuse_mode"), 0);
        ASSERT_EQ(hwctl("set " + node + " spaces 0x7"), 0);
        EXPECT_EQ(value(card, "space_mask"), 0x7);
        ASSERT_EQ(hwctl("set " + node + " spaces 1024"), 0);
        EXPECT_EQ(value(card, "space_mask"), 1024);
        ASSERT_EQ(hwctl("set " + node + " spaces bad"), 0);
        EXPECT_EQ(value(card, "space_mask"), int64(0xFFFFFFFFu)) << "a mask that is no number narrows nothing";
        ASSERT_EQ(hwctl("set " + node + " spaces ''"), 0);
        EXPECT_EQ(value(card, "space_mask"), int64(0xFFFFFFFFu));
        // A count is used up, one refusal a mode set.
        ASSERT_EQ(hwctl("set " + node + " refuse_mode 2"), 0);
        EXPECT_EQ(value(card, "refuse_mode"), 1);
        EXPECT_EQ(run_command(bin_path("hwctl") + " get " + node + " refuse_mode"), "1\n");
        EXPECT_EQ(value(card, "refuse_mode"), 1);
        EXPECT_EQ(value(card, "refuse_mode"), 0);
        EXPECT_EQ(run_command(bin_path("hwctl") + " get " + node + " refuse_mode"), "\n");
        ASSERT_EQ(hwctl("set " + node + " refuse_mode on"), 0);
        EXPECT_EQ(value(card, "refuse_mode"), 1);
        EXPECT_EQ(value(card, "refuse_mode"), 1);
        ASSERT_EQ(hwctl("set " + node + " refuse_mode off"), 0);
        EXPECT_EQ(value(card, "refuse_mode"), 0);
    }
    // The settings are the card's own: the third card is untouched.
    ASSERT_EQ(hwctl("set pci/0/2/0 spaces 0x1"), 0);
    EXPECT_EQ(value(2, "space_mask"), int64(0xFFFFFFFFu));
    ASSERT_EQ(hwctl("set pci/0/2/0 spaces ''"), 0);
}
