// The whole road of a message, across processes: the account typed into
// E-mail preferences and saved, which starts Postwick; a message queued
// through the mail kit as a client program queues it; E-mail's "Check Now"
// sending it through OpenSMTPD, which delivers it into dovecot's maildir;
// "Check Now" again fetching it from dovecot into the mailbox, shown by the
// status window (with its log) and by the indicator in the task bar, which
// opens the mailbox in the file manager and turns back once the message is
// read. All peers run in the test's own network namespace.

#include "MailDesktop.h"
#include "MailPeers.h"
#include "MailTestFiles.h"

#include "DisplayControl.h"
#include "Node.h"
#include "YMessenger.h"
#include "post/MailDefs.h"
#include "post/MailMessage.h"
#include "post/MailSettings.h"
#include "sockit/NetSettings.h"
#include "ground/FindDirectory.h"
#include "ground/TypeCodes.h"

#include <testing/Alerts.h>
#include <testing/ProgramTest.h>
#include <testing/TestRoot.h>
#include <testing/ViewClicks.h>

#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

using namespace verdan_test;
using namespace yeb::display;
namespace fs = std::filesystem;

namespace {

constexpr bigtime_t kWait = 30000000;

class MailRoad : public ProgramTest<> {
protected:
    void TearDown() override
    {
        StopPrograms();
        if (fSmtpd > 0)
            fNs.Stop(fSmtpd, 15);
        if (fDovecot > 0)
            fNs.Stop(fDovecot, 15);
        ProgramTest::TearDown();
    }
    void Start(const std::string& program) { ASSERT_GE(ProgramTest::Start(bin_path(program)), 0) << program; }
    // Clicks into the text field of a labelled text control and types.
    void TypeInto(const WindowInfo& window, const std::string& field, const std::string& text)
    {
        std::vector<ViewInfo> views;
        ASSERT_EQ(fControl.ListViews(window, &views, nullptr, DisplayControl::kWholeTexts), Y_OK);
        for (size_t i = 0; i + 1 < views.size(); i++)
            if (views[i].name == field && views[i + 1].name == "_input_") {
                const YRect& frame = views[i + 1].frame;
                ASSERT_EQ(fControl.Click(window.frame.LeftTop()
                              + YPoint((frame.left + frame.right) / 2, (frame.top + frame.bottom) / 2)),
                    Y_OK);
                ASSERT_EQ(fControl.Type(text.c_str()), Y_OK);
                EXPECT_TRUE(wait_until([&] {
                    ViewInfo view;
                    return find_view(fControl, window, field.c_str(), &view) && view.text.size() >= text.size();
                }, kWait)) << field;
                return;
            }
        FAIL() << "no field " << field;
    }
    // The text of the status window's view whose text starts so, or of the
    // view named so.
    std::string StatusText(const std::string& start)
    {
        std::vector<ViewInfo> views;
        fControl.ListViews(fStatus, &views, nullptr, DisplayControl::kWholeTexts);
        for (const ViewInfo& v : views)
            if (v.text.compare(0, start.size(), start) == 0 || v.name == start)
                return v.text;
        return "";
    }
    WindowInfo Current(const WindowInfo& window)
    {
        std::vector<WindowInfo> windows;
        fControl.ListWindows(&windows);
        for (const WindowInfo& w : windows)
            if (w.id == window.id)
                return w;
        return WindowInfo();
    }
    // The indicator's value in the task bar ("0" empty, "1" full), or "none".
    std::string Indicator(YPoint* where = nullptr)
    {
        std::vector<ViewInfo> views;
        fControl.ListViews(fBar, &views, nullptr, DisplayControl::kWholeTexts);
        for (const ViewInfo& v : views)
            if (v.className == "QwertyView") {
                if (where)
                    *where = fBar.frame.LeftTop()
                        + YPoint((v.frame.left + v.frame.right) / 2, (v.frame.top + v.frame.bottom) / 2);
                return v.value;
            }
        return "none";
    }

    // dovecot and OpenSMTPD in the namespace, with the net server; the
    // display and registrar servers, the task bar and the file manager.
    void StartPeersAndDesktop()
    {
        ASSERT_NO_FATAL_FAILURE(require_peers({"dovecot", "smtpd"}));
        ASSERT_NO_FATAL_FAILURE(start_net_server(fNs, fServices));
        fDir = root_path() + "/dovecot";
        make_dovecot_folder(fDir);
        fDovecot = start_dovecot(fNs, fDir);
        ASSERT_GT(fDovecot, 0) << read_file(fDir + "/dovecot.log");
        fSmtpd = start_opensmtpd(fNs, fDir);
        ASSERT_GT(fSmtpd, 0) << read_file(fDir + "/smtpd.log");

        ASSERT_EQ(fServices.StartDisplay("640x480"), Y_OK);
        ASSERT_NO_FATAL_FAILURE(install_mail_desktop(fServices));
        ASSERT_EQ(find_directory(Y_USER_DIRECTORY, &fHome, true), Y_OK);
        ASSERT_NO_FATAL_FAILURE(Start("TaskBar"));
        ASSERT_EQ(fControl.WaitForWindow("Task Bar", kWait, &fBar), Y_OK);
        ASSERT_NO_FATAL_FAILURE(Start("Navora"));
    }
    // A message queued through the mail kit, as a client program queues it;
    // its queued file.
    std::string Queue(const char* to, const char* subject, const std::string& body)
    {
        YMailMessage message;
        EXPECT_EQ(message.AddHeaderField("From", "Bob Sender <bob@sender.test>"), Y_OK);
        EXPECT_EQ(message.AddHeaderField("To", to), Y_OK);
        EXPECT_EQ(message.AddHeaderField("Subject", subject), Y_OK);
        EXPECT_EQ(message.AddContent(body.c_str(), (int32)body.size()), Y_OK);
        EXPECT_EQ(message.Send(false), Y_OK);
        return message.QueuedPath();
    }

    std::string fDir, fHome;
    NetNamespace fNs;
    pid_t fDovecot = -1, fSmtpd = -1;
    WindowInfo fBar, fStatus;
};

}   // namespace

TEST_F(MailRoad, SentThroughOpenSmtpdFetchedFromDovecotAndShown)
{
    ASSERT_NO_FATAL_FAILURE(StartPeersAndDesktop());
    const std::string& dir = fDir;
    const std::string& home = fHome;

    // The account typed into E-mail preferences, checked only on request,
    // with the status window; Save offers to start Postwick.
    ASSERT_NO_FATAL_FAILURE(Start("E-mail"));
    WindowInfo prefs;
    ASSERT_EQ(fControl.WaitForWindow("E-mail", kWait, &prefs), Y_OK);
    ASSERT_NO_FATAL_FAILURE(TypeInto(prefs, "POP user name", "alice"));
    ASSERT_NO_FATAL_FAILURE(TypeInto(prefs, "POP password", "secret"));
    ASSERT_NO_FATAL_FAILURE(TypeInto(prefs, "POP host", "127.0.0.1"));
    ASSERT_NO_FATAL_FAILURE(TypeInto(prefs, "SMTP host", "127.0.0.1"));
    std::vector<MenuItemInfo> days;
    ASSERT_TRUE(menu_field_items(fControl, prefs, "Check mail", &days, "Never"));
    ViewInfo box;
    ASSERT_TRUE(find_view(fControl, prefs, "Show status window", &box));
    if (box.value != "1") {
        ASSERT_NO_FATAL_FAILURE(click_view(fControl, prefs, "Show status window"));
    }
    EXPECT_FALSE(YMessenger(Y_MAIL_DAEMON_SIGNATURE).IsValid());
    ASSERT_NO_FATAL_FAILURE(click_view(fControl, prefs, "Save"));
    ASSERT_TRUE(answer_alert(fControl, "The Postwick is not running.  Shall I start it?", "Start", kWait));
    ASSERT_TRUE(wait_until([] { return YMessenger(Y_MAIL_DAEMON_SIGNATURE).IsValid(); }, kWait))
        << "Postwick did not start";
    ASSERT_TRUE(wait_until([&] {
        ViewInfo save;
        return find_view(fControl, prefs, "Save", &save) && save.disabled;
    }, kWait));
    // What was saved is in the mail section (the password scrambled).
    char value[256];
    ASSERT_NE(_netconfig_find(Y_MAIL_SECTION, Y_MAIL_KEY_USER, value, sizeof value), nullptr);
    EXPECT_STREQ(value, "alice");
    ASSERT_NE(_netconfig_find(Y_MAIL_SECTION, Y_MAIL_KEY_POP_HOST, value, sizeof value), nullptr);
    EXPECT_STREQ(value, "127.0.0.1");
    ASSERT_NE(_netconfig_find(Y_MAIL_SECTION, Y_MAIL_KEY_SMTP_HOST, value, sizeof value), nullptr);
    EXPECT_STREQ(value, "127.0.0.1");
    ASSERT_NE(_netconfig_find(Y_MAIL_SECTION, Y_MAIL_KEY_PASSWORD, value, sizeof value), nullptr);
    EXPECT_STRNE(value, "secret");
    ASSERT_NE(_netconfig_find(Y_MAIL_SECTION, Y_MAIL_KEY_DAYS, value, sizeof value), nullptr);
    EXPECT_STREQ(value, "0");

    // The status window, with its log shown; the indicator, empty.
    ASSERT_EQ(fControl.WaitForWindow("E-mail Status", kWait, &fStatus), Y_OK);
    ASSERT_TRUE(wait_until([&] { return !Current(fStatus).hidden; }, kWait));
    fStatus = Current(fStatus);
    ASSERT_EQ(fControl.Activate(fStatus), Y_OK);
    ASSERT_TRUE(wait_until([&] { return Current(fStatus).active; }, kWait));
    ASSERT_EQ(fControl.Click(fStatus.frame.LeftTop() + YPoint(15, 81)), Y_OK);   // the Log box
    ASSERT_TRUE(wait_until([&] { return Current(fStatus).frame.Height() == 93 + 101; }, kWait));
    ASSERT_TRUE(wait_until([&] { return Indicator() == "0"; }, kWait)) << Indicator();

    const std::string queued
        = Queue("alice@example.org", "Over the road", "Sent through OpenSMTPD, fetched from dovecot.\n");
    EXPECT_EQ(attr_string(queued, "MAIL:status"), "Pending");

    // "Check Now": nothing to fetch yet; the queued message goes out, and
    // OpenSMTPD delivers it into dovecot's maildir.
    ASSERT_NO_FATAL_FAILURE(click_view(fControl, prefs, "Check Now"));
    EXPECT_TRUE(wait_until([&] { return attr_string(queued, "MAIL:status") == "Sent"; }, kWait))
        << attr_string(queued, "MAIL:status") << "\n" << StatusText("log");
    ASSERT_TRUE(wait_until([&] { return list_folder(dir + "/Maildir/new").size() == 1; }, kWait))
        << read_file(dir + "/smtpd.log");
    EXPECT_TRUE(list_folder(home + "/mail/in").empty());

    // "Check Now" again: fetched into the mailbox.
    ASSERT_NO_FATAL_FAILURE(click_view(fControl, prefs, "Check Now"));
    ASSERT_TRUE(wait_until([&] { return list_folder(home + "/mail/in").size() == 1; }, kWait))
        << read_file(dir + "/dovecot.log");
    std::string name = list_folder(home + "/mail/in")[0];
    std::string fetched = home + "/mail/mailbox/" + name;
    EXPECT_TRUE(wait_until([&] { return attr_string(fetched, "MAIL:status") == "New"; }, kWait));
    EXPECT_EQ(attr_string(fetched, "MAIL:subject"), "Over the road");
    EXPECT_EQ(attr_string(fetched, "MAIL:from"), "Bob Sender <bob@sender.test>");
    std::string text = read_file(fetched);
    EXPECT_NE(text.find("Received: from "), std::string::npos) << text;   // OpenSMTPD's
    EXPECT_NE(text.find("Subject: Over the road\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\r\n\r\nSent through OpenSMTPD, fetched from dovecot.\r\n"), std::string::npos) << text;
    EXPECT_TRUE(wait_until([&] {
        return list_folder(dir + "/Maildir/new").empty() && list_folder(dir + "/Maildir/cur").empty();
    }, kWait)) << "the fetched message stayed on the server";

    // The status window's count and its log of both exchanges (the
    // password as bullets), and the indicator full.
    EXPECT_TRUE(wait_until([&] {
        return StatusText("You have").rfind("You have 1 new message (there is 1 unread message).\n", 0) == 0;
    }, kWait)) << StatusText("You have");
    std::string log;
    EXPECT_TRUE(wait_until([&] {
        log = StatusText("log");
        return log.find("RETR 1") != std::string::npos && log.rfind("QUIT") > log.find("RETR 1");
    }, kWait)) << log;
    for (const char* line : {"MAIL FROM:<bob@sender.test>", "RCPT TO:<alice@example.org>", "USER alice\n",
             "PASS \xe2\x80\xa2\xe2\x80\xa2\xe2\x80\xa2\xe2\x80\xa2\xe2\x80\xa2\xe2\x80\xa2\n"})
        EXPECT_NE(log.find(line), std::string::npos) << line << " not in\n" << log;
    EXPECT_EQ(log.find("secret"), std::string::npos);
    YPoint indicator;
    EXPECT_TRUE(wait_until([&] { return Indicator(&indicator) == "1"; }, kWait)) << Indicator();

    // A double click on the indicator opens the mailbox in the file manager:
    // the folder Postwick's mailbox link leads to.
    ASSERT_EQ(fControl.Click(indicator, 1, 2), Y_OK);
    std::string titles;
    EXPECT_TRUE(wait_until([&] {
        std::vector<WindowInfo> windows;
        fControl.ListWindows(&windows);
        titles.clear();
        for (const WindowInfo& w : windows) {
            titles += "\"" + w.title + "\" ";
            if (!w.hidden && w.title.size() > 8 && w.title.compare(w.title.size() - 8, 8, "/mail/in") == 0)
                return true;
        }
        return false;
    }, kWait)) << titles;

    // Read, the message leaves the indicator empty again.
    YNode(fetched.c_str()).WriteAttr("MAIL:status", Y_STRING_TYPE, 0, "Read", 5);
    EXPECT_TRUE(wait_until([&] { return Indicator() == "0"; }, kWait)) << Indicator();

    EXPECT_EQ(YMessenger(Y_MAIL_DAEMON_SIGNATURE).SendMessage(Y_QUIT_REQUESTED), Y_OK);
}

// Recipients OpenSMTPD refuses: a message to one it takes and one it
// refuses goes to the one (marked "Sent"); a message only to a refused one
// is marked "Error", and its failure notice, with the server's refusal, goes
// back to the sender, whose domain this server does not relay to: the
// notice fails too, and gets no notice of its own. The status window tells
// that some messages failed, and its log holds the exchange, which no
// longer goes to Postwick's standard output; what was sent arrives.
TEST_F(MailRoad, RefusedRecipientsOfTheRealServer)
{
    ASSERT_NO_FATAL_FAILURE(StartPeersAndDesktop());
    mail_pop_account account = dovecot_account();
    ASSERT_EQ(set_pop_account(&account), Y_OK);   // no daemon yet: written to the file
    ASSERT_EQ(set_smtp_host("127.0.0.1"), Y_OK);
    mail_notification notification {true, false};
    ASSERT_EQ(set_mail_notification(&notification), Y_OK);
    ASSERT_EQ(_netconfig_set(Y_MAIL_SECTION, Y_MAIL_KEY_LOG, "1"), Y_OK);
    // Postwick's standard output, kept: with the status window there, the
    // log goes there only.
    std::string output = root_path() + "/postwick.out";
    fflush(stdout);
    int kept = dup(1), file = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(file, 0);
    dup2(file, 1);
    close(file);
    Start("Postwick");
    dup2(kept, 1);
    close(kept);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(wait_until([] { return YMessenger(Y_MAIL_DAEMON_SIGNATURE).IsValid(); }, kWait));
    ASSERT_EQ(fControl.WaitForWindow("E-mail Status", kWait, &fStatus), Y_OK);

    std::string partly = Queue("alice@example.org, nobody@example.org", "Partly", "For alice only.\n");
    std::string refused = Queue("nobody@example.org", "Nobody", "For nobody.\n");
    ASSERT_EQ(send_queued_mail(), Y_OK);
    EXPECT_TRUE(wait_until([&] { return attr_string(partly, "MAIL:status") == "Sent"; }, kWait))
        << attr_string(partly, "MAIL:status") << "\n" << StatusText("log");
    EXPECT_TRUE(wait_until([&] { return attr_string(refused, "MAIL:status") == "Error"; }, kWait))
        << attr_string(refused, "MAIL:status") << "\n" << StatusText("log");
    // The status goes on before the flags are cleared.
    EXPECT_TRUE(wait_until([&] { return attr_int(refused, "MAIL:flags", Y_INT32_TYPE) == 0; }, kWait))
        << attr_int(refused, "MAIL:flags", Y_INT32_TYPE);

    // The notice: queued, tried, refused, and alone.
    std::string notice;
    EXPECT_TRUE(wait_until([&] {
        for (const std::string& name : list_folder(fHome + "/mail/out")) {
            std::string path = fHome + "/mail/out/" + name;
            if (path != partly && path != refused && attr_string(path, "MAIL:subject") == "ERROR"
                && attr_string(path, "MAIL:status") == "Error")
                notice = path;
        }
        return !notice.empty();
    }, kWait)) << StatusText("log");
    std::string text = read_file(notice);
    EXPECT_NE(text.find("To: Bob Sender <bob@sender.test>\r\n"), std::string::npos) << text;
    size_t told = text.find("The following message failed to be sent...\r\n\r\n5");   // the refusal, a 5xx line
    EXPECT_NE(told, std::string::npos) << text;
    EXPECT_NE(text.find("<nobody@example.org>\r\n", told), std::string::npos) << text;
    EXPECT_TRUE(wait_until([&] {
        return StatusText("You have").find("\nSome messages failed to be sent.") != std::string::npos;
    }, kWait)) << StatusText("You have");
    // The message to alice arrived, once.
    EXPECT_TRUE(wait_until([&] { return list_folder(fDir + "/Maildir/new").size() == 1; }, kWait))
        << read_file(fDir + "/smtpd.log");
    std::vector<std::string> arrived = list_folder(fDir + "/Maildir/new");
    ASSERT_EQ(arrived.size(), 1u);
    std::string delivered = read_file(fDir + "/Maildir/new/" + arrived[0]);
    EXPECT_NE(delivered.find("Subject: Partly"), std::string::npos) << delivered;
    EXPECT_NE(delivered.find("For alice only."), std::string::npos) << delivered;

    // Another send finds nothing to send: the failed notice got no notice.
    // A check waited for comes after it, and fetches alice's message.
    ASSERT_EQ(send_queued_mail(), Y_OK);
    int32 count = -1;
    EXPECT_EQ(check_for_mail(&count), Y_OK);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(list_folder(fHome + "/mail/out").size(), 3u);
    EXPECT_EQ(list_folder(fHome + "/mail/in").size(), 1u);
    EXPECT_NE(StatusText("log").find("RCPT TO:<nobody@example.org>"), std::string::npos);
    EXPECT_EQ(read_file(output).find("RCPT TO:"), std::string::npos) << read_file(output);
    EXPECT_EQ(YMessenger(Y_MAIL_DAEMON_SIGNATURE).SendMessage(Y_QUIT_REQUESTED), Y_OK);
}
