// The machine description file.

#include "ground/Kernel.h"
#include "ground/Machine.h"

#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <testing/TestRoot.h>

using namespace verdan_test;

// These tests cover the text file that describes the simulated machine and the system calls that
// answer from it. Some parse text directly into a MachineDescription; others change the file with
// add_machine_devices and then ask get_system_info or the processor state calls, which must follow
// the new contents. The last one boots the machine and compares its local time with that of the
// date command. The file is the shared state, so a test that depends on a setting writes it before
// asking.
TEST(MachineDescription, DefaultsAreWrittenAtFirstUseAndKept)
{
    MachineDescription first;
    ASSERT_EQ(load_machine_description(&first), Y_OK);
    EXPECT_FALSE(read_file(system_path("/etc/machine")).empty());
    // Entries are found by kind and name together. The pointer is asserted because the next lines
    // dereference it.
    const MachineDevice* machine = first.Find("machine", "verdan");
    ASSERT_NE(machine, nullptr);
    EXPECT_EQ(machine->GetNumber("platform"), 2);
    // The unit is KB: 131072 KB is 128 MB.
    EXPECT_EQ(machine->GetNumber("memory"), 131072);
    const MachineDevice* cpus = first.Find("processors", "cpus");
    ASSERT_NE(cpus, nullptr);
    EXPECT_GE(cpus->GetNumber("count"), 1);
    EXPECT_LE(cpus->GetNumber("count"), 8);
    EXPECT_EQ(first.OfKind("port").size(), 2u);
    MachineDescription second;
    ASSERT_EQ(load_machine_description(&second), Y_OK);
    // The second load has to read back the id that the first one wrote, not make up another.
    EXPECT_EQ(second.Find("machine", "verdan")->Get("id"), machine->Get("id"));
}

TEST(MachineDescription, ParsesQuotedValuesAndFormatsThemBack)
{
    MachineDescription description;
    // The comment and the blank line yield no device. In the quoted vendor a backslash keeps the
    // inner quotes, and type=0x5 shows that hex numbers are accepted.
    ASSERT_EQ(description.Parse("# comment\n\nscsi disk0 bus=0 id=3 vendor=\"ACME \\\"Co\\\"\" type=0x5\n"), Y_OK);
    ASSERT_EQ(description.devices.size(), 1u);
    const MachineDevice& device = description.devices[0];
    EXPECT_EQ(device.kind, "scsi");
    EXPECT_EQ(device.name, "disk0");
    EXPECT_EQ(device.Get("vendor"), "ACME \"Co\"");
    EXPECT_EQ(device.GetNumber("type"), 5);
    // A text that is no number gives the caller's default, here -1.
    EXPECT_EQ(device.GetNumber("vendor", -1), -1);
    MachineDescription again;
    // Format must escape the inner quotes again, or this second parse would fail or give other
    // settings.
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

TEST(MachineDescription, SystemInformationFollowsTheDescription)
{
    // The id list is split at the comma into the two id words.
    add_machine_devices("processors cpus count=3 clock=123000000 bus=33000000\n"
                        "machine verdan id=0x11,0x22 platform=1\n");
    system_info info;
    ASSERT_EQ(get_system_info(&info), Y_OK);
    EXPECT_EQ(info.cpu_count, 3);
    EXPECT_EQ(info.cpu_clock_speed, 123000000);
    EXPECT_EQ(info.bus_clock_speed, 33000000);
    EXPECT_EQ(info.platform_type, 1);
    EXPECT_EQ(info.id[0], 0x11);
    EXPECT_EQ(info.id[1], 0x22);
    // Processors count from 0, so count=3 allows 0 to 2. Number 3 reads as off and cannot be set.
    EXPECT_TRUE(_kget_cpu_state_(2));
    EXPECT_FALSE(_kget_cpu_state_(3));
    EXPECT_EQ(_kset_cpu_state_(3, false), Y_BAD_VALUE);
    add_machine_devices("processors cpus count=12\n");
    ASSERT_EQ(get_system_info(&info), Y_OK);
    // The count is capped at 8, and the changed file takes effect on the next call without a
    // restart.
    EXPECT_EQ(info.cpu_count, 8);
}

// The memory is the description's, in KB (128 MB when it names none),
// whatever the host has.
TEST(MachineDescription, MemoryPagesFollowTheDescription)
{
    // A page is 4 KB, so 98304 KB gives 24576 pages and 8096 KB gives 2024. A missing or negative
    // size falls back to 131072 KB, which is 32768 pages.
    const struct {
        const char* line;
        int32 pages;
    } cases[] = {
        {"machine verdan platform=2 memory=98304\n", 24576},
        {"machine verdan platform=2 memory=8096\n", 2024},
        {"machine verdan platform=2 memory=4194304\n", 1048576},
        {"machine verdan platform=2\n", 32768},
        {"machine verdan platform=2 memory=-5\n", 32768},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        add_machine_devices(c.line);
        system_info info;
        ASSERT_EQ(get_system_info(&info), Y_OK);
        EXPECT_EQ(info.max_pages, c.pages);
        EXPECT_GE(info.used_pages, 0);
        EXPECT_LE(info.used_pages, info.max_pages);
    }
}

TEST(MachineDescription, ASwitchedOffProcessorKeepsTheTeamsOffIt)
{
    long host = sysconf(_SC_NPROCESSORS_ONLN);
    if (host < 2)
        GTEST_SKIP() << "the host has one processor";
    // The count is limited to what the host really has, and to the cap of 8, so that processor 1
    // exists on both sides.
    add_machine_devices("processors cpus count=" + std::to_string(std::min<long>(host, 8)) + "\n");
    ASSERT_EQ(_kset_cpu_state_(1, false), Y_OK);
    EXPECT_FALSE(_kget_cpu_state_(1));
    cpu_set_t mask;
    // Process id 0 means the calling thread, so this reads the mask that the state call left on
    // the test itself.
    ASSERT_EQ(sched_getaffinity(0, sizeof(mask), &mask), 0);
    EXPECT_FALSE(CPU_ISSET(1, &mask));
    EXPECT_TRUE(CPU_ISSET(0, &mask));
    // Switching it on again tests the way back and also returns processor 1 to this process for
    // later tests.
    ASSERT_EQ(_kset_cpu_state_(1, true), Y_OK);
    ASSERT_EQ(sched_getaffinity(0, sizeof(mask), &mask), 0);
    EXPECT_TRUE(CPU_ISSET(1, &mask));
}

TEST(MachineDescription, TimeZonesFolderAndDateAgree)
{
    ASSERT_EQ(boot_machine(), Y_OK);
    struct stat info;
    ASSERT_EQ(stat(system_path("/etc/timezones/Europe").c_str(), &info), 0)
        << "the time zones come from the package tzdata";
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    std::string zone = system_path("/etc/timezones/Europe/Berlin");
    ASSERT_EQ(stat(zone.c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    ASSERT_EQ(set_timezone(zone.c_str()), Y_OK);
    // One moment is taken and handed to both sides, so a second that passes before date runs makes
    // no difference.
    time_t now = time_t(real_time_clock());
    char mine[64];
    struct tm local;
    localtime_r(&now, &local);
    strftime(mine, sizeof(mine), "%Y-%m-%d %H:%M:%S %z", &local);
    std::string command = "TZ=" + zone + " date -d @" + std::to_string((long long)now) + " '+%Y-%m-%d %H:%M:%S %z'";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char theirs[64] = {};
    ASSERT_NE(fgets(theirs, sizeof(theirs), pipe), nullptr);
    pclose(pipe);
    // fgets keeps the newline that date prints, so one is added to the text made here.
    EXPECT_EQ(std::string(mine) + "\n", theirs);
}
