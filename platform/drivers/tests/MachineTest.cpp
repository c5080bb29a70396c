// The machine description file.

#include "ground/Machine.h"

#include <testing/TestRoot.h>

using namespace verdan_test;

TEST(MachineDescription, DefaultsAreWrittenAtFirstUseAndKept)
{
    MachineDescription first;
    ASSERT_EQ(load_machine_description(&first), Y_OK);
    EXPECT_FALSE(read_file(system_path("/etc/machine")).empty());
    const MachineDevice* machine = first.Find("machine", "verdan");
    ASSERT_NE(machine, nullptr);
    EXPECT_EQ(machine->GetNumber("platform"), 2);
    const MachineDevice* cpus = first.Find("processors", "cpus");
    ASSERT_NE(cpus, nullptr);
    EXPECT_GE(cpus->GetNumber("count"), 1);
    EXPECT_LE(cpus->GetNumber("count"), 8);
    EXPECT_EQ(first.OfKind("port").size(), 2u);
    MachineDescription second;
    ASSERT_EQ(load_machine_description(&second), Y_OK);
    EXPECT_EQ(second.Find("machine", "verdan")->Get("id"), machine->Get("id"));
}

TEST(MachineDescription, ParsesQuotedValuesAndFormatsThemBack)
{
    MachineDescription description;
    ASSERT_EQ(description.Parse("# comment\n\nscsi disk0 bus=0 id=3 vendor=\"ACME \\\"Co\\\"\" type=0x5\n"), Y_OK);
    ASSERT_EQ(description.devices.size(), 1u);
    const MachineDevice& device = description.devices[0];
    EXPECT_EQ(device.kind, "scsi");
    EXPECT_EQ(device.name, "disk0");
    EXPECT_EQ(device.Get("vendor"), "ACME \"Co\"");
    EXPECT_EQ(device.GetNumber("type"), 5);
    EXPECT_EQ(device.GetNumber("vendor", -1), -1);
    MachineDescription again;
    ASSERT_EQ(again.Parse(description.Format()), Y_OK);
    EXPECT_EQ(again.devices[0].settings, device.settings);
}

TEST(MachineDescription, MalformedLinesAreRefusedWithTheirNumber)
{
    const struct {
        const char* text;
        int line;
    } cases[] = {
        {"port\n", 1},
        {"port serial1 io=0x3F8\nport serial2 io\n", 2},
        {"\n\ncard x vendor=\"open\n", 3},
        {"disk d =1\n", 1},
    };
    for (const auto& c : cases) {
        MachineDescription description;
        int line = 0;
        EXPECT_EQ(description.Parse(c.text, &line), Y_BAD_DATA) << c.text;
        EXPECT_EQ(line, c.line) << c.text;
    }
}
