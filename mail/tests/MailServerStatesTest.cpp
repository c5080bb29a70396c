// YMServer in this process against dovecot and aiosmtpd in a network
// namespace of the test's own: the states a check or a send leaves in the
// status window's model with ALERT on and off, the fetched count, the
// answer of a check with a request, and the window's place clamped to the
// screen at start-up.

#include "MailServer.h"
#include "RunningServer.h"

#include "MailPeers.h"
#include "SoundSink.h"

#include "Screen.h"
#include "YMessage.h"
#include "YMessenger.h"
#include "ground/DeviceDriver.h"
#include "ground/FindDirectory.h"
#include "post/MailDefs.h"
#include "post/MailMessage.h"
#include "post/MailSettings.h"
#include "sockit/NetSettings.h"
#include "stream/AudioProtocol.h"

#include <testing/NetNamespace.h>
#include <testing/TestRoot.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <thread>

using namespace verdan_test;

namespace {

// Posts a request that has no answer, then waits until the server has
// handled it: an empty notification request is answered after it.
void handle(const YMessenger& server, uint32 what, bool alert)
{
    ASSERT_EQ(server.SendMessage(what), Y_OK);
    YMessage notify(kMailNotifyRequest), reply;
    notify.AddBool(Y_MAIL_FIELD_ALERT, alert);
    notify.AddBool(Y_MAIL_FIELD_SAVE, false);
    ASSERT_EQ(ask(server, &notify, &reply), 0);
}

void write_settings(const std::string& text)
{
    FILE* f = fopen(_netconfig_path(), "w");
    ASSERT_NE(f, nullptr);
    fputs(text.c_str(), f);
    fclose(f);
}

class MailStates : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(require_peers({"dovecot", "aiosmtpd"}));
        ASSERT_NO_FATAL_FAILURE(start_net_server(fNs, fServices));
        std::string home;
        ASSERT_EQ(find_directory(Y_USER_DIRECTORY, &home, true), Y_OK);
        fMail = home + "/mail";
        run_command("rm -rf '" + fMail + "'");   // what earlier tests fetched or queued
    }

    void TearDown() override
    {
        if (fDovecot > 0)
            fNs.Stop(fDovecot, 15);
        if (fRecorder > 0)
            fNs.Stop(fRecorder);
    }

    NetNamespace fNs;
    Services fServices;
    std::string fMail;
    pid_t fDovecot = -1, fRecorder = -1;
};

}   // namespace

TEST_F(MailStates, ChecksAndSendsLeaveTheirStates)
{
    std::string dir = root_path() + "/dovecot-states";
    make_dovecot_folder(dir);
    add_dovecot_message(dir, 0, "From: a@example.org\r\nSubject: one\r\n\r\nfirst\r\n");
    add_dovecot_message(dir, 1, "From: b@example.org\r\nSubject: two\r\n\r\nsecond\r\n");
    fDovecot = start_dovecot(fNs, dir);
    ASSERT_GT(fDovecot, 0) << read_file(dir + "/dovecot.log");
    std::string records = start_smtp_recorder(fNs, &fRecorder);
    ASSERT_FALSE(records.empty()) << "aiosmtpd did not start";
    write_settings("mail:\n\tALERT = 1\n\tLOG = 1\n\tUSERNAME = alice\n\tPASSWORD = secret\n\tPOPHOSTNAME = 127.0.0.1\n"
                   "\tSMTPHOSTNAME = nohost.invalid\n");

    RunningServer running;
    YMessenger server(running.Get());
    YMessage started(kMailNotifyRequest), answer;
    started.AddBool(Y_MAIL_FIELD_SAVE, false);
    ASSERT_EQ(ask(server, &started, &answer), 0);   // after ReadyToRun
    StatusModel* model = running.Get()->StatusWindow();
    ASSERT_NE(model, nullptr);
    EXPECT_FALSE(model->IsHidden());
    EXPECT_EQ(model->State(), 8);
    EXPECT_EQ(model->NextCheck(), -1);   // DAYS 0: no schedule

    // A check that fetches shows the count and goes back to the next check.
    handle(server, kMailCheckNow, true);
    EXPECT_EQ(model->FetchedCount(), 2);
    EXPECT_EQ(model->State(), 8);

    // A message waits; the SMTP host cannot be resolved: state 5, and the
    // message stays queued.
    // Its sender is refused too, so the failure notice that the failed
    // send queues (and sends at once) fails as well and leaves state 6.
    YMailMessage message;
    message.AddHeaderField("From: ", "refused-sender@example.org");
    message.AddHeaderField("To: ", "refused@example.org");
    message.AddContent("hello\n", 6);
    ASSERT_EQ(message.Send(false, false), Y_OK);
    handle(server, kMailSendNow, true);
    EXPECT_EQ(model->State(), 5);
    std::vector<StatusModel::LogLine> log = model->Log();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back().text, "<<unknown host>>");
    EXPECT_EQ(log.back().colour, 2);

    // The server refuses the only recipient: the message failed, state 6.
    YMessage smtp(kMailSmtpRequest), reply;
    smtp.AddString(Y_MAIL_FIELD_SMTP_HOST, "127.0.0.1");
    smtp.AddBool(Y_MAIL_FIELD_SAVE, false);
    ASSERT_EQ(ask(server, &smtp, &reply), 0);
    handle(server, kMailSendNow, true);
    // The notice's send was posted while the first send ran: a second
    // request is answered only after it.
    YMessage settled(kMailNotifyRequest);
    settled.AddBool(Y_MAIL_FIELD_SAVE, false);
    ASSERT_EQ(ask(server, &settled, &reply), 0);
    EXPECT_EQ(model->State(), 6);

    // No POP3 server at that address: state 7; one that cannot be resolved:
    // state 4. With a request the result and count are answered instead.
    YMessage account(kMailAccountRequest);
    account.AddString(Y_MAIL_FIELD_POP_HOST, "127.0.0.2");
    account.AddBool(Y_MAIL_FIELD_SAVE, false);
    ASSERT_EQ(ask(server, &account, &reply), 0);
    fNs.Stop(fDovecot, 15);
    fDovecot = -1;
    handle(server, kMailCheckNow, true);
    EXPECT_EQ(model->State(), 7);
    YMessage check(kMailCheckSync);
    EXPECT_EQ(ask(server, &check, &reply), (int32)kMailCannotConnect);
    int32 count = -1;
    EXPECT_EQ(reply.FindInt32(Y_MAIL_FIELD_COUNT, &count), Y_OK);
    EXPECT_EQ(count, 0);

    // ALERT off: the window hides and failures leave its state alone.
    handle(server, kMailCheckNow, false);
    EXPECT_TRUE(model->IsHidden());
    model->SetState(8);
    handle(server, kMailCheckNow, false);
    handle(server, kMailSendNow, false);
    EXPECT_TRUE(model->IsHidden());
    EXPECT_EQ(model->State(), 8);
}

// "Check Now" checks, then sends: with nothing queued the send leaves the
// check's error shown.
TEST_F(MailStates, AnEmptySendKeepsTheCheckError)
{
    write_settings("mail:\n\tALERT = 1\n\tUSERNAME = alice\n\tPASSWORD = secret\n\tPOPHOSTNAME = 127.0.0.1\n"
                   "\tSMTPHOSTNAME = 127.0.0.1\n");
    RunningServer running;
    YMessenger server(running.Get());
    YMessage started(kMailNotifyRequest), answer;
    started.AddBool(Y_MAIL_FIELD_SAVE, false);
    ASSERT_EQ(ask(server, &started, &answer), 0);
    StatusModel* model = running.Get()->StatusWindow();
    ASSERT_NE(model, nullptr);
    handle(server, kMailCheckNow, true);
    EXPECT_EQ(model->State(), 7);
    handle(server, kMailSendNow, true);
    EXPECT_EQ(model->State(), 7);
    EXPECT_FALSE(model->IsHidden());
}

TEST_F(MailStates, WindowPlaceIsClampedToTheScreen)
{
    ASSERT_EQ(fServices.StartDisplay("640x480"), Y_OK);
    YRect screen;
    ASSERT_TRUE(wait_until([&] {
        YScreen s;
        if (!s.IsValid())
            return false;
        screen = s.Frame();
        return true;
    }, 20000000));
    struct Case {
        const char* settings;
        float left, top;
    } cases[] = {
        {"mail:\n\tWIN_X = 5000\n\tWIN_Y = 3000\n", screen.right - 229, screen.bottom - 98},
        {"mail:\n\tWIN_X = -40\n\tWIN_Y = -7.5\n", screen.left + 5, screen.top + 5},
        {"mail:\n\tWIN_X = 120.5\n\tWIN_Y = 60\n", 120.5f, 60},
        {"", 82, 25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.settings);
        write_settings(c.settings);
        RunningServer running;
        // ReadyToRun has made the window once the server answers.
        YMessage notify(kMailNotifyRequest), reply;
        notify.AddBool(Y_MAIL_FIELD_SAVE, false);
        ASSERT_EQ(ask(YMessenger(running.Get()), &notify, &reply), 0);
        float left, top, right, bottom;
        running.Get()->StatusWindow()->GetFrame(&left, &top, &right, &bottom);
        EXPECT_EQ(left, c.left);
        EXPECT_EQ(top, c.top);
        EXPECT_EQ(right - left, 224);
        EXPECT_EQ(bottom - top, 93);
    }
}

TEST_F(MailStates, NewMailBeepsThroughTheAudioServer)
{
    ASSERT_EQ(fServices.StartRegistrar(), Y_OK);
    ASSERT_EQ(set_device_setting("/dev/old/sound", "clock", "fast"), Y_OK);
    ASSERT_EQ(fServices.StartSoundhub(), Y_OK);
    ASSERT_TRUE(wait_until([] { return YMessenger(AUDIO_SERVER_SIGNATURE).IsValid(); }, 20000000))
        << "the audio server did not start";
    std::string dir = root_path() + "/dovecot-beep";
    make_dovecot_folder(dir);
    const std::string news = "From: a@example.org\r\nSubject: news\r\n\r\nnew\r\n";
    add_dovecot_message(dir, 0, news);
    fDovecot = start_dovecot(fNs, dir);
    ASSERT_GT(fDovecot, 0) << read_file(dir + "/dovecot.log");
    // BEEP is on by default.
    write_settings("mail:\n\tUSERNAME = alice\n\tPASSWORD = secret\n\tPOPHOSTNAME = 127.0.0.1\n");
    EXPECT_FALSE(sink_sounded());
    RunningServer running;
    // The mail kit's check without a count: 'mnow' to the daemon by its
    // signature, answered at once.
    ASSERT_TRUE(wait_until([] { return YMessenger(Y_MAIL_DAEMON_SIGNATURE).IsValid(); }, 20000000));
    EXPECT_EQ(check_for_mail(), Y_OK);
    YMessage notify(kMailNotifyRequest), reply;
    notify.AddBool(Y_MAIL_FIELD_SAVE, false);
    ASSERT_EQ(ask(YMessenger(running.Get()), &notify, &reply), 0);   // handled after the check
    EXPECT_EQ(read_file(fMail + "/in/a@example.org:1"), news);
    EXPECT_EQ(running.Get()->StatusWindow()->FetchedCount(), 0);   // ALERT off: the count is not shown
    EXPECT_TRUE(wait_until(sink_sounded, 30000000)) << "no beep for the new message";
}
