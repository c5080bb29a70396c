/*
 * Exercises the kit's calls for loaded images, system information, processor state and signal
 * numbers, comparing results and error codes with fixed expectations. The image tests load a real
 * add-on, look its symbols up by name and by index, then unload it and check that its id has gone
 * stale. The system tests read one record both through its fields and as raw bytes, then change a
 * semaphore or a processor and read again. Asserts guard the values that later steps depend on,
 * while expects let a test go on and report more.
 */
#include "KernelTestSupport.h"

#include "ground/Image.h"
#include "ground/SystemRoot.h"

#include <csignal>

#include <cstring>

namespace {
const char* kAddOn = VERDAN_BINARY_DIR "/add-ons/ground_test_addon.so";
}

TEST(Image, LoadsAnAddOnAndFindsItsSymbols)
{
    image_id image = load_add_on(kAddOn);
    ASSERT_GT(image, 0) << status_string(image);
    void* fn = nullptr;
    ASSERT_EQ(get_image_symbol(image, "test_addon_twice", Y_SYMBOL_TYPE_TEXT, &fn), Y_OK);
    // The cast must match the export's real signature, since the lookup yields only an untyped
    // address; 21 doubled gives 42.
    EXPECT_EQ(((int32(*)(int32))fn)(21), 42);
    void* data = nullptr;
    ASSERT_EQ(get_image_symbol(image, "test_addon_value", Y_SYMBOL_TYPE_DATA, &data), Y_OK);
    EXPECT_EQ(*(int32*)data, 1234);
    // A name that exists under another type counts as not found: this one was just found as data,
    // but not as text.
    EXPECT_EQ(get_image_symbol(image, "test_addon_value", Y_SYMBOL_TYPE_TEXT, &data), Y_ENTRY_NOT_FOUND);
    EXPECT_EQ(get_image_symbol(image, "test_addon_twice", Y_SYMBOL_TYPE_ANY, &fn), Y_OK);
    EXPECT_EQ(get_image_symbol(image, "no_such_symbol", Y_SYMBOL_TYPE_ANY, &fn), Y_ENTRY_NOT_FOUND);
    image_info info;
    ASSERT_EQ(get_image_info(image, &info), Y_OK);
    EXPECT_EQ(info.type, Y_ADD_ON_IMAGE);
    EXPECT_NE(std::string(info.name).find("ground_test_addon.so"), std::string::npos);
    EXPECT_NE(info.text, nullptr);
    // The symbol walk finds both exports.
    bool sawValue = false, sawTwice = false;
    for (int32 n = 0;; n++) {
        char name[256];
        // Passed by address along with the buffer, so it is set to the full 256 again for each
        // symbol.
        int32 length = sizeof name, type;
        void* location;
        if (get_nth_image_symbol(image, n, name, &length, &type, &location) != Y_OK)
            break;
        sawValue |= strcmp(name, "test_addon_value") == 0 && type == Y_SYMBOL_TYPE_DATA;
        sawTwice |= strcmp(name, "test_addon_twice") == 0 && type == Y_SYMBOL_TYPE_TEXT;
    }
    EXPECT_TRUE(sawValue);
    EXPECT_TRUE(sawTwice);
    // The addresses in fn and data point into the image, so they must not be used from here on.
    EXPECT_EQ(unload_add_on(image), Y_OK);
    EXPECT_EQ(unload_add_on(image), Y_BAD_IMAGE_ID);
    EXPECT_EQ(get_image_symbol(image, "test_addon_twice", Y_SYMBOL_TYPE_ANY, &fn), Y_BAD_IMAGE_ID);
}

TEST(Image, LoadErrors)
{
    EXPECT_EQ(load_add_on("/no/such/add-on.so"), Y_ENTRY_NOT_FOUND);
    EXPECT_EQ(load_add_on(nullptr), Y_BAD_VALUE);
    std::string notElf = system_root() + "/boot/home/not-an-add-on";
    FILE* f = fopen(notElf.c_str(), "w");
    ASSERT_NE(f, nullptr);
    fputs("plain text", f);
    // Closing flushes the buffered text, so the loader finds "plain text" in the file and not an
    // empty one.
    fclose(f);
    EXPECT_EQ(load_add_on(notElf.c_str()), Y_NOT_AN_EXECUTABLE);
}

TEST(Image, ListsTheTeamsImagesAppFirst)
{
    // The cookie carries the position between calls and must start at 0 for the listing to begin
    // with the app.
    int32 cookie = 0;
    image_info info;
    std::vector<image_info> images;
    while (get_next_image_info(0, &cookie, &info) == Y_OK)
        images.push_back(info);
    ASSERT_GE(images.size(), 2u);
    EXPECT_EQ(images[0].type, Y_APP_IMAGE);
    EXPECT_NE(std::string(images[0].name).find("ground_tests"), std::string::npos);
    bool sawGround = false;
    for (const image_info& i : images)
        sawGround |= std::string(i.name).find("libground.so") != std::string::npos;
    EXPECT_TRUE(sawGround);
    EXPECT_EQ(get_next_image_info(999999, &cookie, &info), Y_BAD_TEAM_ID);
}

TEST(SystemInfo, TheRecordProgramsRead)
{
    system_info info;
    ASSERT_EQ(get_system_info(&info), Y_OK);
    EXPECT_EQ(sizeof info, 508u);
    int32 platform;
    // Reads four bytes at offset 108 without naming a field, so a shifted layout fails even if the
    // total stays 508.
    memcpy(&platform, (char*)&info + 108, 4);
    EXPECT_EQ(platform, Y_AT_CLONE_PLATFORM);
    EXPECT_GE(info.cpu_count, 1);
    EXPECT_LE(info.cpu_count, Y_MAX_CPU_COUNT);
    bigtime_t active = 0;
    for (int32 i = 0; i < info.cpu_count; i++)
        active += info.cpu_infos[i].active_time;
    EXPECT_GT(active, 0);
    // Integer division: any version from 1000000 to 1999999 passes.
    EXPECT_EQ(info.kernel_version / 1000000, 1);
    EXPECT_GT(info.max_pages, 0);
    EXPECT_GE(info.used_teams, 2);   // the kernel and us
    EXPECT_GE(info.used_threads, 2);
    EXPECT_EQ(info.max_sems, 65536);
    sem_id s = create_sem(0, "counted");
    system_info after;
    get_system_info(&after);
    // Exact only while nothing else creates or deletes a semaphore between the two readings.
    EXPECT_EQ(after.used_sems, info.used_sems + 1);
    delete_sem(s);
    // A size of 100 is short of the 508-byte record and is refused.
    EXPECT_EQ(_get_system_info(&info, 100), Y_BAD_VALUE);
}

TEST(SystemInfo, ProcessorsSwitchOffOnlyInTheSimulation)
{
    system_info info;
    get_system_info(&info);
    EXPECT_TRUE(_kget_cpu_state_(0));
    if (info.cpu_count > 1) {
        EXPECT_EQ(_kset_cpu_state_(1, false), Y_OK);
        EXPECT_FALSE(_kget_cpu_state_(1));
        // Switched back on so that later tests find the processor running.
        EXPECT_EQ(_kset_cpu_state_(1, true), Y_OK);
        EXPECT_TRUE(_kget_cpu_state_(1));
    } else {
        EXPECT_EQ(_kset_cpu_state_(0, false), Y_NOT_ALLOWED);   // the last one stays on
    }
    EXPECT_EQ(_kset_cpu_state_(99, true), Y_BAD_VALUE);
}

TEST(Signals, PlatformNumbersMapToLinux)
{
    struct Case {
        int32 platform;
        int host;
    } cases[] = {{Y_SIGHUP, SIGHUP}, {Y_SIGKILL, SIGKILL}, {Y_SIGSTOP, SIGSTOP}, {Y_SIGCONT, SIGCONT},
        {Y_SIGUSR1, SIGUSR1}, {Y_SIGCHLD, SIGCHLD}, {Y_SIGPIPE, SIGPIPE}, {Y_SIGWINCH, SIGWINCH}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.platform);
        EXPECT_EQ(signal_to_linux(c.platform), c.host);
        // Checks the way back too, so two platform signals sharing one host number would fail
        // here.
        EXPECT_EQ(signal_from_linux(c.host), c.platform);
    }
    // 0 means there is no host signal to send for this one.
    EXPECT_EQ(signal_to_linux(Y_SIGKILLTHR), 0);
    EXPECT_EQ(send_signal(424242, Y_SIGHUP), Y_BAD_THREAD_ID);
}
