// Postwick's sessions against scripted servers that fall silent: the
// session gives up once a receive has waited its time (shortened here to
// 2 s), reports the connection as failed and deletes or sends nothing.

#include "MailConnection.h"
#include "MailPeers.h"
#include "MailTestFiles.h"
#include "PopSession.h"
#include "SmtpSession.h"

#include "Node.h"
#include "ground/FindDirectory.h"
#include "ground/Kernel.h"
#include "ground/TypeCodes.h"
#include "post/MailMessage.h"

#include <testing/NetNamespace.h>
#include <testing/TestRoot.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unistd.h>

using namespace verdan_test;

namespace {

class SilentServers : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(require_peers({"socat"}));
        ASSERT_NO_FATAL_FAILURE(start_net_server(fNs, fServices));
        ASSERT_EQ(find_directory(Y_USER_DIRECTORY, &fHome, true), Y_OK);
        run_command("rm -rf '" + fHome + "/mail'");
        MailConnection::SetReceiveTimeout(2000000);
    }

    void TearDown() override { MailConnection::SetReceiveTimeout(60000000); }

    // Serves one scripted connection on the port; stopped with Stop().
    void Serve(int port, const std::string& text)
    {
        std::string script = root_path() + "/silent" + std::to_string(fScripts++) + ".sh";
        FILE* f = fopen(script.c_str(), "w");
        ASSERT_NE(f, nullptr);
        fprintf(f, "%s\n", text.c_str());
        fclose(f);
        fPort = port;
        fPeer = fNs.Spawn("exec socat TCP-LISTEN:" + std::to_string(port) + ",reuseaddr EXEC:'sh " + script + "'");
        ASSERT_TRUE(wait_until([&] { return fNs.Run("ss -ltn | grep -q ':" + std::to_string(port) + " '") == 0; },
            20000000));
    }

    void Stop()
    {
        fNs.Stop(fPeer);
        wait_until([&] { return fNs.Run("ss -ltn | grep -q ':" + std::to_string(fPort) + " '") != 0; }, 20000000);
    }

    NetNamespace fNs;
    Services fServices;
    std::string fHome;
    pid_t fPeer = -1;
    int fPort = 0, fScripts = 0;
};

}   // namespace

TEST_F(SilentServers, PopSessionGivesUp)
{
    const std::string login = "printf '+OK hi\\r\\n'; read a; printf '+OK\\r\\n'; read a; printf '+OK\\r\\n'; ";
    struct Case {
        const char* name;
        std::string script;
        status_t result;
    } cases[] = {
        {"no greeting", "sleep 40", kMailCannotConnect},
        // An unanswered PASS counts as a refused one.
        {"silent after the password", "printf '+OK hi\\r\\n'; read a; printf '+OK\\r\\n'; read a; sleep 40",
            kMailPasswordRejected},
        {"silent inside a message",
            login + "read a; printf '+OK 1 500\\r\\n'; read a; printf '+OK 500 octets\\r\\nA: b\\r\\n\\r\\nx'; sleep 40",
            kMailCannotConnect},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Serve(110, c.script);
        TextLog log;
        MailStatus status;
        PopSession session(log, status);
        char password[32] = "pw";
        int32 count = -1;
        bigtime_t start = system_time();
        EXPECT_EQ(session.CheckMail("u", password, "127.0.0.1", &count), c.result) << log.fText;
        EXPECT_LT(system_time() - start, 30000000);
        EXPECT_EQ(count, 0);
        EXPECT_EQ(log.fText.find("DELE"), std::string::npos) << log.fText;
        Stop();
    }
}

TEST_F(SilentServers, SmtpSessionGivesUpAndKeepsTheMessage)
{
    struct Case {
        const char* name;
        std::string script;
    } cases[] = {
        {"no greeting", "sleep 40"},
        {"silent after HELO", "printf '220 hi\\r\\n'; read a; sleep 40"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        YMailMessage message;
        message.AddHeaderField("From: ", "alice@example.org");
        message.AddHeaderField("To: ", "bob@example.org");
        message.AddContent("waiting\n", 8);
        ASSERT_EQ(message.Send(false, true), Y_OK);
        Serve(25, c.script);
        TextLog log;
        MailStatus status;
        SmtpSession session(log, status);
        bigtime_t start = system_time();
        EXPECT_EQ(session.SendMail("127.0.0.1"), kMailCannotConnect) << log.fText;
        EXPECT_LT(system_time() - start, 30000000);
        EXPECT_NE(log.fText.find("SMTP: <<timed out>>\n"), std::string::npos) << log.fText;
        // Still queued for the next run.
        YNode node(message.QueuedPath().c_str());
        int32 flags = 0;
        EXPECT_EQ(node.ReadAttr("MAIL:flags", Y_INT32_TYPE, 0, &flags, sizeof flags), (ssize_t)sizeof flags);
        EXPECT_EQ(flags, 1);
        Stop();
        run_command("rm -rf '" + fHome + "/mail'");
    }
}

// A server may take its time to answer a message's final "." (it checks
// the message first): the session waits for the answer longer than for any
// other, so a message the server took is not left queued to go again.
TEST_F(SilentServers, ASlowAnswerToTheMessageEndIsWaitedFor)
{
    YMailMessage message;
    message.AddHeaderField("From: ", "alice@example.org");
    message.AddHeaderField("To: ", "bob@example.org");
    message.AddContent("checked slowly\n", 15);
    ASSERT_EQ(message.Send(false, true), Y_OK);
    // Every answer comes at once but the one to the final ".", which comes
    // after more than the 2 s a receive waits here.
    Serve(25, "printf '220 hi\\r\\n'; for c in HELO MAIL RCPT; do read a; printf '250 ok\\r\\n'; done; "
              "read a; printf '354 go\\r\\n'; "
              "while read l; do [ \"$(printf %s \"$l\" | tr -d '\\r')\" = . ] && break; done; "
              "sleep 5; printf '250 taken\\r\\n'; read a; printf '221 bye\\r\\n'");
    TextLog log;
    MailStatus status;
    SmtpSession session(log, status);
    EXPECT_EQ(session.SendMail("127.0.0.1"), Y_OK) << log.fText;
    EXPECT_NE(log.fText.find("SMTP: 250 taken\n"), std::string::npos) << log.fText;
    EXPECT_EQ(access(message.QueuedPath().c_str(), F_OK), -1) << "sent, and removed as asked";
    Stop();
}
