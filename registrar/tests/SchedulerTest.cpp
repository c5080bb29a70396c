// The main MIME worker's idle-time scheduling in one process: while the
// machine is idle the three tasks run one after the other on an idle worker,
// and a finished cycle is recorded; a busy machine sends the idle worker
// away and nothing runs.

#include "MimeTable.h"
#include "MimeWorker.h"
#include "RegistrarRecord.h"
#include "Tasks.h"

#include "MimeType.h"
#include "YAutolock.h"
#include "YMessage.h"
#include "ground/Kernel.h"

#include <testing/TestRoot.h>

#include <gtest/gtest.h>

#include <atomic>
#include <ctime>

using namespace registrar;

namespace {

std::atomic<bool> sIdle{false};

IdleSample sample()
{
    // Idle: a cycle long ago (the record says 0), no input for an hour, no
    // load, and quiet since long before.
    static bigtime_t now = 10000000000LL;
    now += 5000000;
    return IdleSample{0, now, (int32)time(nullptr), sIdle ? 3600LL * 1000000 : 0};
}

}   // namespace

TEST(Scheduler, IdleTimeTasksRunInTurnAndACycleIsRecorded)
{
    RegistrarRecord record = decode_record(nullptr, -1, (int32)time(nullptr));
    set_record(&record);
    YMimeType type("text/x-two-extensions");
    ASSERT_EQ(type.Install(), Y_OK);
    YMessage extensions;
    extensions.AddString(Y_FILE_EXTENSIONS_ENTRY, "twoa");
    extensions.AddString(Y_FILE_EXTENSIONS_ENTRY, "twob");
    ASSERT_EQ(type.SetFileExtensions(&extensions), Y_OK);

    TMainMimeWorker::SetSampleSource(sample);
    TMimeWorker* worker = new_worker("main_mime", Y_NORMAL_PRIORITY);
    TMainMimeWorker* main = main_worker();
    ASSERT_EQ(worker, main);
    main->Run();
    ASSERT_EQ(main->Tasks().size(), 3u);
    EXPECT_STREQ(main->Tasks()[0]->Name(), "update_apps");
    EXPECT_STREQ(main->Tasks()[1]->Name(), "mime_set");
    EXPECT_STREQ(main->Tasks()[2]->Name(), "update_suffix");

    // Busy: the pulses start nothing.
    sIdle = false;
    for (int i = 0; i < 3; i++)
        main->PostMessage(Y_PULSE);
    snooze(200000);
    EXPECT_EQ(record.lastCycle, 0);

    // Idle (after the quiet time has passed): pulse until a cycle ends.
    sIdle = true;
    bool cycled = verdan_test::wait_until([&] {
        main->PostMessage(Y_PULSE);
        snooze(20000);
        return record.lastCycle != 0;
    }, 60000000);
    ASSERT_TRUE(cycled);
    EXPECT_NE(record.passStart, 0);
    EXPECT_EQ(record.modifiedBound, record.passStart);   // the query pass completed
    YMessage types;
    ASSERT_NE(mime_table(), nullptr);
    EXPECT_EQ(mime_table()->TypesOfExtension("twoa", &types), Y_OK);
    EXPECT_EQ(mime_table()->TypesOfExtension("twob", &types), Y_OK);

    stop_all_workers();
    EXPECT_EQ(main_worker(), nullptr);
    set_record(nullptr);
}
