// YMServer in this process, with a clock of the test's own: the requests'
// answers, the schedule shown in the status window's model, the states a
// failed check leaves, and a quit request from inside refused.

#include "MailServer.h"
#include "RunningServer.h"

#include "MailSchedule.h"
#include "YMessage.h"
#include "YMessenger.h"
#include "post/MailDefs.h"
#include "ground/DeviceDriver.h"
#include "sockit/NetSettings.h"
#include "stream/AudioProtocol.h"

#include <testing/TestRoot.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <atomic>
#include <future>
#include <optional>
#include <thread>

using namespace verdan_test;

namespace {

// 2026-12-23 10:05 UTC, a Wednesday; the next check (10:15) stays ahead, so
// no pulse checks during the test.
constexpr time_t kWednesday = 1797984000;
constexpr time_t kNow = kWednesday + 10 * 3600 + 300;
std::atomic<time_t> gClock {kNow};

}   // namespace

TEST(MailServer, RequestsScheduleStatesAndQuitFromInside)
{
    setenv("TZ", "UTC", 1);
    tzset();
    FILE* f = fopen(_netconfig_path(), "w");
    ASSERT_NE(f, nullptr);
    fputs("mail:\n\tALERT = 1\n\tLOG = 1\n\tWIN_X = 100\n", f);
    fclose(f);

    RunningServer running([] { return gClock.load(); });
    YMServer* server = running.Get();
    YMessenger messenger(server);

    YMessage account(kMailAccountRequest), reply;
    account.AddInt32(Y_MAIL_FIELD_DAYS, 2);
    account.AddInt32(Y_MAIL_FIELD_INTERVAL, 0);   // counts as 900
    account.AddInt32(Y_MAIL_FIELD_START, 9 * 3600);
    account.AddInt32(Y_MAIL_FIELD_END, 17 * 3600);
    account.AddString(Y_MAIL_FIELD_USER, "a-user-name-longer-than-its-field-of-32");
    account.AddString(Y_MAIL_FIELD_PASSWORD, "pw");
    account.AddString(Y_MAIL_FIELD_POP_HOST, "nohost.invalid");
    account.AddBool(Y_MAIL_FIELD_SAVE, false);
    EXPECT_EQ(ask(messenger, &account, &reply), 0);
    EXPECT_EQ(reply.what, (uint32)kMailResultReply);
    StatusModel* model = server->StatusWindow();
    ASSERT_NE(model, nullptr);
    EXPECT_FALSE(model->IsHidden());   // ALERT shows the window
    float left, top, right, bottom;
    model->GetFrame(&left, &top, &right, &bottom);
    EXPECT_EQ(left, 100);
    EXPECT_EQ(top, 25);
    EXPECT_EQ(bottom - top, 194);   // with the log
    EXPECT_EQ(model->NextCheck(), next_check_time({2, 900, 9 * 3600, 17 * 3600}, kNow));
    EXPECT_EQ(model->NextCheck(), (int32)kNow + 600);
    EXPECT_EQ(model->State(), 8);
    EXPECT_EQ(model->StatusText(kNow), "Next check: 10:15 AM");
    char value[64];
    EXPECT_EQ(_netconfig_find("mail", "DAYS", value, sizeof value), nullptr);   // not saved

    // A check with a request answers its result; without one the window
    // shows the error state.
    YMessage check(kMailCheckSync);
    EXPECT_EQ(ask(messenger, &check, &reply), (int32)kMailUnknownHost);
    int32 count = -1;
    EXPECT_EQ(reply.FindInt32(Y_MAIL_FIELD_COUNT, &count), Y_OK);
    EXPECT_EQ(count, 0);
    messenger.SendMessage(kMailCheckNow);
    YMessage smtp(kMailSmtpRequest);
    smtp.AddString(Y_MAIL_FIELD_SMTP_HOST, "");
    smtp.AddBool(Y_MAIL_FIELD_SAVE, false);
    EXPECT_EQ(ask(messenger, &smtp, &reply), 0);   // answered after the check
    EXPECT_EQ(model->State(), 4);
    std::vector<StatusModel::LogLine> log = model->Log();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back().prefix, "Verdan: ");
    EXPECT_EQ(log.back().text, "<<unknown host>>");
    EXPECT_EQ(log[log.size() - 2].text, "Connecting to \"nohost.invalid\"");

    // Turning ALERT off hides the window.
    YMessage notify(kMailNotifyRequest);
    notify.AddBool(Y_MAIL_FIELD_ALERT, false);
    notify.AddBool(Y_MAIL_FIELD_SAVE, false);
    EXPECT_EQ(ask(messenger, &notify, &reply), 0);
    EXPECT_TRUE(model->IsHidden());

    // The pulse: a check that is due runs both sessions; the first pulse of
    // a new day shows the schedule again.
    size_t lines = model->Log().size();
    gClock = kWednesday + 23 * 3600;
    ASSERT_TRUE(wait_until([&] { return model->Log().size() >= lines + 2; }, 30000000)) << "no scheduled check";
    model->SetNextCheck(123);
    gClock = kWednesday + 86400 + 3600;
    EXPECT_TRUE(wait_until([&] { return model->NextCheck() == (int32)(kWednesday + 86400 + 9 * 3600); }, 30000000))
        << model->NextCheck();

    // Quitting writes the window's place and the Log box only when they
    // changed (the looper locked, so nothing else runs meanwhile).
    std::string before = read_file(_netconfig_path());
    ASSERT_TRUE(server->Lock());
    EXPECT_TRUE(server->QuitRequested());
    server->Unlock();
    EXPECT_EQ(read_file(_netconfig_path()), before);
    model->SetLogBox(false);
    model->MoveTo(120, 40);
    ASSERT_TRUE(server->Lock());
    EXPECT_TRUE(server->QuitRequested());
    server->Unlock();
    EXPECT_NE(_netconfig_find("mail", "LOG", value, sizeof value), nullptr);
    EXPECT_STREQ(value, "0");
    EXPECT_NE(_netconfig_find("mail", "WIN_X", value, sizeof value), nullptr);
    EXPECT_STREQ(value, "120.000000");
    EXPECT_NE(_netconfig_find("mail", "WIN_Y", value, sizeof value), nullptr);
    EXPECT_STREQ(value, "40.000000");

    // A quit request from this team is refused: the server still answers.
    server->PostMessage(Y_QUIT_REQUESTED);
    EXPECT_EQ(ask(messenger, &smtp, &reply), 0);

}

// A scheduled check that ends within the second it was due: the next check
// comes an interval later, not at once again. The clock stands still at
// 10:10:00, when a check every minute is due.
TEST(MailServer, AQuickScheduledCheckIsNotDueAgainAtOnce)
{
    setenv("TZ", "UTC", 1);
    tzset();
    FILE* f = fopen(_netconfig_path(), "w");   // the log kept, to count the checks
    ASSERT_NE(f, nullptr);
    fputs("mail:\n\tLOG = 1\n", f);
    fclose(f);
    constexpr time_t kDue = kWednesday + 10 * 3600 + 600;
    RunningServer running([] { return kDue; });
    YMServer* server = running.Get();
    YMessenger messenger(server);
    YMessage account(kMailAccountRequest), reply;
    account.AddInt32(Y_MAIL_FIELD_DAYS, 3);
    account.AddInt32(Y_MAIL_FIELD_INTERVAL, 60);
    account.AddInt32(Y_MAIL_FIELD_START, 0);
    account.AddInt32(Y_MAIL_FIELD_END, 0);
    account.AddString(Y_MAIL_FIELD_PASSWORD, "pw");
    account.AddString(Y_MAIL_FIELD_POP_HOST, "nohost.invalid");
    account.AddBool(Y_MAIL_FIELD_SAVE, false);
    EXPECT_EQ(ask(messenger, &account, &reply), 0);
    StatusModel* model = server->StatusWindow();
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->NextCheck(), (int32)kDue);
    auto connects = [&] {
        int n = 0;
        for (const StatusModel::LogLine& line : model->Log())
            n += line.text == "Connecting to \"nohost.invalid\"";
        return n;
    };
    ASSERT_TRUE(wait_until([&] { return connects() > 0; }, 30000000)) << "no scheduled check";
    auto next = [&] {
        if (!server->Lock())
            return -2;
        int32 time = server->NextCheck();
        server->Unlock();
        return time;
    };
    EXPECT_TRUE(wait_until([&] { return next() == (int32)kDue + 60; }, 30000000)) << next();
    // Asked after the pulse: any check due again would have run first.
    YMessage smtp(kMailSmtpRequest);
    smtp.AddString(Y_MAIL_FIELD_SMTP_HOST, "");
    smtp.AddBool(Y_MAIL_FIELD_SAVE, false);
    EXPECT_EQ(ask(messenger, &smtp, &reply), 0);
    EXPECT_EQ(connects(), 1);
}

// The samples of the sound device's WAV sink so far.
static std::vector<int16> sink_samples()
{
    std::string bytes = read_file(system_path("/var/sound/output.wav"));
    std::vector<int16> samples;
    if (bytes.size() < 44 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(36, 4, "data") != 0)
        return samples;
    samples.resize((bytes.size() - 44) / 2);
    memcpy(samples.data(), bytes.data() + 44, samples.size() * 2);
    return samples;
}

TEST(MailServer, AFailedScheduledCheckBeepsThroughTheAudioServer)
{
    Services services;
    ASSERT_EQ(services.StartRegistrar(), Y_OK);
    ASSERT_EQ(set_device_setting("/dev/old/sound", "clock", "fast"), Y_OK);
    ASSERT_EQ(services.StartSoundhub(), Y_OK);
    ASSERT_TRUE(wait_until([] { return YMessenger(AUDIO_SERVER_SIGNATURE).IsValid(); }, 20000000))
        << "the audio server did not start";
    FILE* f = fopen(_netconfig_path(), "w");
    ASSERT_NE(f, nullptr);
    fputs("mail:\n\tBEEP = 1\n", f);
    fclose(f);

    std::optional<RunningServer> running(std::in_place, [] { return gClock.load(); });
    YMServer* server = running->Get();
    YMessenger messenger(server);
    YMessage account(kMailAccountRequest), reply;
    account.AddString(Y_MAIL_FIELD_USER, "user");
    account.AddString(Y_MAIL_FIELD_PASSWORD, "pw");
    account.AddString(Y_MAIL_FIELD_POP_HOST, "nohost.invalid");
    account.AddBool(Y_MAIL_FIELD_SAVE, false);
    EXPECT_EQ(ask(messenger, &account, &reply), 0);
    // Without a request the failure is only heard and shown.
    messenger.SendMessage(kMailCheckNow);
    std::vector<int16> samples;
    bool sounded = wait_until(
        [&] {
            samples = sink_samples();
            for (int16 s : samples)
                if (std::abs(s) > 1000)
                    return true;
            return false;
        },
        30000000);
    std::string log;
    for (const StatusModel::LogLine& line : server->StatusWindow()->Log())
        log += line.prefix + line.text + "\n";
    running.reset();
    EXPECT_TRUE(sounded) << samples.size() << " samples and no beep in them; log:\n" << log;
}
