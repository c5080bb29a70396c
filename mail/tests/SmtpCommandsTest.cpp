// Postwick's SMTP session against scripted servers that write down every
// line they receive: the exact command stream (the envelope sender as
// stored, recipients with their blanks), the log lines that go with it,
// and the reset after a refused sender.

#include "SmtpSession.h"
#include "MailPeers.h"
#include "MailTestFiles.h"

#include "Node.h"
#include "ground/FindDirectory.h"
#include "ground/TypeCodes.h"

#include <testing/NetNamespace.h>
#include <testing/TestRoot.h>

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <sys/stat.h>

using namespace verdan_test;

namespace {

}   // namespace

// Each case queues one message, runs a session against a shell script that plays the server, and
// then compares three things: the bytes the script recorded, the session's log, and what became of
// the queued file.
TEST(SmtpCommands, StreamAndLogAsSentAndAResetAfterARefusedSender)
{
    ASSERT_NO_FATAL_FAILURE(require_peers({"socat"}));
    NetNamespace ns;
    // Declared after the namespace, so it is destroyed first, while the namespace still exists.
    Services services;
    ASSERT_NO_FATAL_FAILURE(start_net_server(ns, services));
    std::string home;
    ASSERT_EQ(find_directory(Y_USER_DIRECTORY, &home, true), Y_OK);

    // Each line the server reads goes to the record, then the next reply.
    auto step = [](const char* reply) {
        // An empty IFS and "-r" keep blanks and backslashes, and read removes only the newline, so
        // the record shows the carriage return of each line. The reply becomes part of a quoted
        // printf format and must hold no percent sign or single quote.
        return std::string("IFS= read -r l; printf '%s\\n' \"$l\" >> \"$REC\"; printf '") + reply + "\\r\\n'; ";
    };
    // Records the message up to the line that is just a dot and a carriage return. The test comes
    // after the write, so the dot is in the record too. Command substitution strips trailing
    // newlines but keeps the carriage return.
    const std::string data = "while IFS= read -r l; do printf '%s\\n' \"$l\" >> \"$REC\"; "
                             "[ \"$l\" = \"$(printf '.\\r')\" ] && break; done; printf '250 queued\\r\\n'; ";
    struct Case {
        const char* name;
        std::string script;
        std::string from, recipients;
        status_t result;
        std::string stream;   // what the server read, {host} for the HELO name
        // Each of these has to occur somewhere in the log; the order of the commands is checked by
        // the stream alone.
        std::vector<std::string> logged;
        const char* status;   // MAIL:status after, or none when the file is gone
    } cases[] = {
        {"a bare sender is sent whole, recipients as stored",
            "printf '220 hi\\r\\n'; " + step("250 hello") + step("250 sender ok") + step("250 ok") + step("250 ok")
                + step("354 go") + data + step("221 bye"),
            "alice@example.org", "<bob@example.org>, <carol@example.org>", Y_OK,
            "HELO {host}\r\nMAIL FROM:alice@example.org\r\nRCPT TO:<bob@example.org>\r\n"
            "RCPT TO: <carol@example.org>\r\nDATA\r\nSubject: s\r\n\r\nbody\r\n.\r\nQUIT\r\n",
            {"SMTP: 220 hi\n", "Verdan: HELO {host}\n", "SMTP: 250 hello\n", "Verdan: MAIL FROM:alice@example.org\n",
                "Verdan: RCPT TO: <carol@example.org>\n", "Verdan: DATA\n", "SMTP: 354 go\n",
                "Verdan: sending 20 bytes\n", "Verdan: .\n", "SMTP: 250 queued\n", "Verdan: QUIT\n", "SMTP: 221 bye\n"},
            nullptr},
        {"a refused sender is reset and the run goes on to QUIT",
            "printf '220 hi\\r\\n'; " + step("250 hello") + step("550 no such sender") + step("250 reset")
                + step("221 bye"),
            "Name <alice@example.org>", "<bob@example.org>", kMailSendFailed,
            "HELO {host}\r\nMAIL FROM:<alice@example.org>\r\nRSET\r\nQUIT\r\n",
            {"Verdan: MAIL FROM:<alice@example.org>\n", "SMTP: 550 no such sender\n", "Verdan: RSET\n",
                "SMTP: 250 reset\n", "Verdan: QUIT\n"},
            "Error"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        run_command("rm -rf '" + home + "/mail'");
        // The text is 12 + 2 + 6 = 20 bytes with its line ends, the number in the expected
        // "sending 20 bytes". Sender and recipients are passed separately, as the envelope is
        // built from them and this text has no such headers.
        std::string path = queue_raw("message", "Subject: s\r\n\r\nbody\r\n", c.from, c.recipients);
        std::string record = root_path() + "/smtp-record" + std::to_string(n);
        std::string script = root_path() + "/smtp-commands" + std::to_string(n++) + ".sh";
        // REC has to be set on the first line, since each step appends to it. The number in the
        // file names gives each case a fresh record, so appending starts from nothing.
        std::ofstream(script) << "REC='" << record << "'\n" << c.script << "\n";
        pid_t peer = ns.Spawn("exec socat TCP-LISTEN:25,reuseaddr EXEC:'sh " + script + "'");
        // Looks for the listener with ss instead of connecting: socat without "fork" serves a
        // single connection, and a trial one would use it up. The blank after 25 keeps ports such
        // as 250 from matching.
        ASSERT_TRUE(wait_until([&] { return ns.Run("ss -ltn | grep -q ':25 '") == 0; }, 20000000));
        TextLog log;
        MailStatus status;
        SmtpSession session(log, status);
        EXPECT_EQ(session.SendMail("127.0.0.1"), c.result) << log.fText;
        size_t helo = log.fText.find("Verdan: HELO ");
        ASSERT_NE(helo, std::string::npos) << log.fText;
        // "Verdan: HELO " is 13 characters long; the name runs from there to the end of the line.
        // It depends on the machine, so it is taken from the log and put into the expected texts.
        std::string host = log.fText.substr(helo + 13, log.fText.find('\n', helo) - helo - 13);
        EXPECT_FALSE(host.empty());
        auto with_host = [&](std::string text) {
            size_t at = text.find("{host}");
            return at == std::string::npos ? text : text.replace(at, 6, host);
        };
        // The script writes the record in its own process and may still be behind when SendMail
        // returns, hence the wait rather than a single comparison.
        ASSERT_TRUE(wait_until([&] { return read_file(record) == with_host(c.stream); }, 20000000))
            << read_file(record);
        for (const std::string& line : c.logged)
            EXPECT_NE(log.fText.find(with_host(line)), std::string::npos) << line << "\n" << log.fText;
        EXPECT_EQ(log.fColours.find_first_not_of('2'), std::string::npos);   // every SMTP line in colour 2
        struct stat info;
        if (c.status) {
            // A message whose sender was refused stays in the queue and carries its new status.
            EXPECT_EQ(attr_string(path, "MAIL:status"), c.status);
        } else {
            EXPECT_NE(lstat(path.c_str(), &info), 0);   // sent, flags 1: deleted
        }
        ns.Stop(peer);
        // The next case listens on the same port, so this one must have let go of it first.
        wait_until([&] { return ns.Run("ss -ltn | grep -q ':25 '") != 0; }, 20000000);
    }
}
