// Postwick's POP3 fetch against dovecot: header forms and the file names
// they give, lines longer than a receive piece, a message without a blank
// line or without a sender, and the password prompt.

#include "PopSession.h"

#include "MailPeers.h"
#include "MailTestFiles.h"

#include "Node.h"
#include "ground/FindDirectory.h"
#include "ground/TypeCodes.h"

#include <testing/NetNamespace.h>
#include <testing/TestRoot.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <dirent.h>
#include <map>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

using namespace verdan_test;

namespace {

// Answers the password prompts from a list (Cancel when it runs out) and
// records what the session told the status window.
class PromptStatus : public MailStatus {
public:
    // Used from the front, one answer for each prompt.
    std::vector<std::string> fAnswers;
    // Both keep the order of the calls, so a test can compare the whole sequence and not just its
    // last value.
    std::vector<int32> fPrompts, fStates;
    // Pairs of (count, index), in the order SetProgress takes them.
    std::vector<std::pair<int32, int32>> fProgress;

    bool AskPassword(int32 kind, char* buffer) override
    {
        // Recorded before the answers are looked at, so a prompt that ends in Cancel is counted
        // too.
        fPrompts.push_back(kind);
        if (fAnswers.empty())
            return false;
        // 32 is the size of the password arrays the tests pass in; a longer answer would be cut to
        // 31 characters.
        snprintf(buffer, 32, "%s", fAnswers.front().c_str());
        fAnswers.erase(fAnswers.begin());
        return true;
    }
    void SetStatus(int32 state) override { fStates.push_back(state); }
    void SetProgress(int32 count, int32 index) override { fProgress.push_back({count, index}); }
};

// Gives each test its own namespace, socket server and dovecot folder. A test first adds its
// messages and then calls Start(), so that dovecot finds the mailbox complete when it opens it.
class PopForms : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure inside a helper returns only from that helper. The macro makes SetUp
        // return as well, instead of going on without the server.
        ASSERT_NO_FATAL_FAILURE(require_peers({"dovecot"}));
        ASSERT_NO_FATAL_FAILURE(start_net_server(fNs, fServices));
        // File names carry the Date in local time.
        setenv("TZ", "UTC", 1);
        // Makes the C library take over the changed TZ now; localtime_r, for one, need not look at
        // it by itself.
        tzset();
        fDir = root_path() + "/dovecot-forms";
        make_dovecot_folder(fDir);
        std::string home;
        ASSERT_EQ(find_directory(Y_USER_DIRECTORY, &home, true), Y_OK);
        fMail = home + "/mail";
        // Mail left by an earlier test would hold names such as "x:1" and push the new files on to
        // ":2", and the file counts would be wrong as well.
        run_command("rm -rf '" + fMail + "'");
    }

    void TearDown() override
    {
        // Still -1 when the test ended before Start() or dovecot did not come up.
        if (fDovecot > 0)
            fNs.Stop(fDovecot, 15);
    }

    void Start()
    {
        fDovecot = start_dovecot(fNs, fDir);
        ASSERT_GT(fDovecot, 0) << read_file(fDir + "/dovecot.log");
    }

    // Declared before fServices and so destroyed after it: the services go first, then the
    // namespace they were started with.
    NetNamespace fNs;
    Services fServices;
    std::string fDir, fMail;
    pid_t fDovecot = -1;
};

}   // namespace

TEST_F(PopForms, HeaderFormsLongLinesAndFileNames)
{
    const std::string date = "Date: Tue, 15 Nov 1994 08:12:31 +0000\r\n";
    // The date above as month, day, two-digit year and time: 11 15 94 08 12 31.
    const std::string stamp = "_111594081231";
    // A header line of exactly one receive piece, whose CR LF arrives as a
    // piece of its own; body lines whose second piece is "..x" or ".".
    std::string longHeader = "X-Long: " + std::string(1016, 'h') + "\r\n";
    // "X-Long: " and 1,016 letters make 1,024 bytes, one piece. In the body, "..x" and "." open a
    // second piece but not a line, so they must be neither unstuffed nor taken for the end of the
    // message. The 1,023 'c' and their dot fill a piece exactly. Only "..dotted" really starts a
    // line with dots: it travels with one more, which must come off again.
    std::string longLines = "From: \"Long Lines\" <long@example.org>\r\n" + longHeader
        + "Subject: after the long header\r\nReply-To: back@example.org\r\nPriority: 3 (High)\r\n"
          "MIME-Version: 1.0\r\n"
        + date + "\r\n" + std::string(1024, 'a') + "..x\r\n" + std::string(1024, 'b') + ".\r\n"
        + std::string(1023, 'c') + ".\r\n..dotted\r\nend\r\n";
    // A name ending in ":" leaves the number open, as either twin may be stored first.
    struct Message {
        std::string text;
        std::string name;      // the file name ("email_" for a kept first name)
        std::string sender;    // MAIL:name
        std::string subject;   // MAIL:subject
    } messages[] = {
        {longLines, "Long Lines" + stamp + ":1", "Long Lines", "after the long header"},
        {"From: nob@example.org\r\nSubject: no body\r\n", "nob@example.org:1", "nob@example.org", "no body"},
        {"Subject: anonymous\r\n\r\nbody\r\n", "email_", "<none>", "anonymous"},
        {"From: twin@example.org\r\n" + date + "Subject: twin one\r\n\r\none\r\n", "twin@example.org" + stamp + ":",
            "twin@example.org", "twin one"},
        {"From: twin@example.org\r\n" + date + "Subject: twin two\r\n\r\ntwo\r\n", "twin@example.org" + stamp + ":",
            "twin@example.org", "twin two"},
        {"From: <angle@example.org>\r\nSubject:tight\r\n\r\nx\r\n", "<angle@example.org>:1", "<angle@example.org>",
            "ight"},
        {"From: 'a/b' <ab@example.org>\r\nSubject: slash\r\n\r\ny\r\n", "a_b:1", "a/b", "slash"},
        {"From:  \tSpaced <s@example.org>\r\nsubject: lower\r\n\r\nz\r\n", "Spaced:1", "Spaced", "lower"},
        // Folded fields are unfolded: the line break goes, the blanks stay.
        {"From: \"Very, Long\"\r\n <fold@example.net>\r\nSubject: a subject\r\n\tfolded twice\r\n  over"
         " three lines\r\nX-Other: y\r\n\r\nfolded\r\n",
            "Very, Long:1", "Very, Long", "a subject\tfolded twice  over three lines"},
        // A name longer than a file name may be: the "email_" name stays.
        {"From: " + std::string(300, 'n') + " <n@example.org>\r\n" + date + "Subject: long name\r\n\r\nn\r\n",
            "email_", std::string(255, 'n'), "long name"},
    };
    for (size_t i = 0; i < std::size(messages); i++)
        add_dovecot_message(fDir, (int)i, messages[i].text);
    // Only now, with every message already in the folder.
    Start();

    TextLog log;
    PromptStatus status;
    PopSession session(log, status);
    char password[32] = "secret";
    // Starts at -1, so a count the session never wrote cannot pass for a result.
    int32 count = -1;
    ASSERT_EQ(session.CheckMail("alice", password, "127.0.0.1", &count), Y_OK) << log.fText;
    EXPECT_EQ(count, (int32)std::size(messages));
    std::string in = fMail + "/in";
    std::vector<std::string> names = list_folder(in);
    // Fatal, since the loop below pairs files with originals. Two messages stored under one name
    // would show here as a missing file.
    ASSERT_EQ(names.size(), std::size(messages)) << log.fText;

    std::set<std::string> twins;
    std::set<size_t> seen;
    for (const std::string& name : names) {
        std::string path = in + "/" + name;
        std::string text = read_file(path);
        // Files are matched by their full bytes, because names cannot tell the twins or the two
        // "email_" messages apart. It also proves that each message arrived unchanged.
        size_t i = 0;
        while (i < std::size(messages) && messages[i].text != text)
            i++;
        ASSERT_LT(i, std::size(messages)) << name << " equals no original (" << text.size() << " bytes)";
        seen.insert(i);
        const Message& m = messages[i];
        SCOPED_TRACE(m.name);
        if (m.name.back() == ':')
            twins.insert(name);
        // rfind from position 0 tests for a prefix: what follows "email_" or a twin's colon is not
        // fixed.
        EXPECT_EQ(name.rfind(m.name, 0), 0u) << name;
        if (m.name != "email_" && m.name.back() != ':') {
            EXPECT_EQ(name, m.name);
        }
        EXPECT_EQ(attr_string(path, "MAIL:name"), m.sender);
        // "Subject:tight" is expected to give "ight": one character after the colon is dropped,
        // even when it is not a blank.
        EXPECT_EQ(attr_string(path, "MAIL:subject"), m.subject);
        EXPECT_EQ(attr_string(path, "MAIL:status"), "New");
        // The blank line counts as header. "Subject: anonymous" is 18 bytes, so its header is 22
        // and its content, "body" and CR LF, is 6. Without a blank line the whole text is header
        // and the content length is 0.
        size_t blank = text.find("\r\n\r\n");
        int32 header = blank == std::string::npos ? (int32)text.size() : (int32)(blank + 4);
        EXPECT_EQ(attr_int(path, "MAIL:header_length", Y_INT32_TYPE), header);
        EXPECT_EQ(attr_int(path, "MAIL:content_length", Y_INT32_TYPE), (int32)text.size() - header);
    }
    // With as many files as originals, this shows that no original was stored twice in place of
    // another.
    EXPECT_EQ(seen.size(), std::size(messages));
    // Both numbers must be in use, whichever twin got which.
    EXPECT_EQ(twins, (std::set<std::string>{"twin@example.org" + stamp + ":1", "twin@example.org" + stamp + ":2"}));

    // Every header attribute of the long-lined message, read past the
    // header line of one piece.
    std::string path = in + "/Long Lines" + stamp + ":1";
    EXPECT_EQ(attr_string(path, "MAIL:from"), "\"Long Lines\" <long@example.org>");
    EXPECT_EQ(attr_string(path, "MAIL:reply"), "back@example.org");
    EXPECT_EQ(attr_string(path, "MAIL:priority"), "3 (High)");
    EXPECT_EQ(attr_string(path, "MAIL:mime"), "1.0");
    // The message has no To line, and the attribute is then left out, not written empty.
    EXPECT_EQ(attr_string(path, "MAIL:to"), "<none>");
    EXPECT_EQ(attr_int(path, "MAIL:when", Y_TIME_TYPE), 784887151);
    // Found by its bytes again, since its name is not fully known. Without a Date line there is no
    // MAIL:when at all, so attr_int returns its own -1; a Date that cannot be read gives 0
    // instead, as the next test shows.
    for (const std::string& name : names) {
        if (read_file(in + "/" + name) == messages[2].text) {
            EXPECT_EQ(attr_string(in + "/" + name, "MAIL:from"), "<none>");
            EXPECT_EQ(attr_int(in + "/" + name, "MAIL:when", Y_TIME_TYPE), -1);
        }
    }
    // Only the first blank after the colon is dropped here. MAIL:name, checked above, loses the
    // leading blanks altogether.
    EXPECT_EQ(attr_string(in + "/Spaced:1", "MAIL:from"), " \tSpaced <s@example.org>");
    EXPECT_EQ(attr_string(in + "/Very, Long:1", "MAIL:from"), "\"Very, Long\" <fold@example.net>");

    // readlink adds no terminator, so the array is zeroed and one byte held back. A result of 2 is
    // the length of "in", a relative link.
    char target[16] = {};
    EXPECT_EQ(readlink((fMail + "/mailbox").c_str(), target, sizeof target - 1), 2);
    EXPECT_STREQ(target, "in");
    // dovecot moves messages from "new" to "cur" once it has seen them, so both must be empty to
    // prove the deletion.
    EXPECT_TRUE(list_folder(fDir + "/Maildir/new").empty());
    EXPECT_TRUE(list_folder(fDir + "/Maildir/cur").empty());

    // The exchange as the log tells it, and what the window was told.
    for (const char* line : {"Verdan: Connecting to \"127.0.0.1\"\n", "Verdan: USER alice\n", "Verdan: STAT\n",
             "Verdan: RETR 1\n", "Verdan: RETR 9\n", "Verdan: DELE 9\n", "Verdan: QUIT\n", "POP: +OK"})
        EXPECT_NE(log.fText.find(line), std::string::npos) << line << "\n" << log.fText;
    // The announced size is that of the message itself, without the extra dot that "..dotted"
    // carries on the wire.
    char receiving[64];
    snprintf(receiving, sizeof receiving, "Verdan: receiving %d bytes\n", (int)messages[0].text.size());
    EXPECT_NE(log.fText.find(receiving), std::string::npos) << log.fText;
    EXPECT_EQ(status.fStates, (std::vector<int32>{1, 2}));
    // One call for each message, the last with index equal to count. The size is checked fatally
    // because back() needs an entry.
    ASSERT_EQ(status.fProgress.size(), std::size(messages));
    EXPECT_EQ(status.fProgress.back(), std::make_pair((int32)std::size(messages), (int32)std::size(messages)));
    EXPECT_TRUE(status.fPrompts.empty());
}

// Date headers of other zones and forms: the attribute is the moment in
// UTC, the file name's stamp the same moment in local time; a date past
// what the 32-bit attribute holds is kept as the last second it holds.
TEST_F(PopForms, DatesOfEveryFormAndZone)
{
    // Worked through for the first case: 12:00 at +0530 is 06:30 UTC, and with TZ set to UTC the
    // stamp reads 040225 063000. In the "(GMT)" case the numeric offset counts and the remark in
    // brackets does not.
    const struct {
        const char* sender;
        const char* date;
        // Negative before 1970, and 0 for a date that cannot be read.
        int32 when;        // MAIL:when
        // The stamp comes from the full date even where the attribute is capped: the year 2100
        // gives "00", not the year of the last 32-bit second. An unreadable date leaves the stamp
        // out.
        const char* name;  // the file name
    } cases[] = {
        {"india@example.org", "Wed, 2 Apr 2025 12:00:00 +0530", 1743575400, "india@example.org_040225063000:1"},
        {"commented@example.org", "Thu, 13 Feb 2025 10:00:00 +0000 (Coordinated Universal Time)", 1739440800,
            "commented@example.org_021325100000:1"},
        {"offset@example.org", "Thu, 13 Feb 2025 11:00:00 +0100 (GMT)", 1739440800,
            "offset@example.org_021325100000:1"},
        {"sixties@example.org", "Mon, 1 Jun 1964 12:00:00 +0000", -176212800, "sixties@example.org_060164120000:1"},
        {"later@example.org", "Fri, 1 Jan 2100 00:00:00 +0000", INT32_MAX, "later@example.org_010100000000:1"},
        {"unreadable@example.org", "sometime soon", 0, "unreadable@example.org:1"},
    };
    for (size_t i = 0; i < std::size(cases); i++)
        add_dovecot_message(fDir, (int)i,
            std::string("From: ") + cases[i].sender + "\r\nDate: " + cases[i].date + "\r\nSubject: when\r\n\r\nx\r\n");
    Start();
    TextLog log;
    PromptStatus status;
    PopSession session(log, status);
    char password[32] = "secret";
    int32 count = -1;
    ASSERT_EQ(session.CheckMail("alice", password, "127.0.0.1", &count), Y_OK) << log.fText;
    EXPECT_EQ(count, (int32)std::size(cases));
    std::string in = fMail + "/in";
    std::vector<std::string> names = list_folder(in);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.date);
        // Not fatal, so one wrong name does not hide the other cases. For a missing file the
        // attribute check then sees -1.
        EXPECT_NE(std::find(names.begin(), names.end(), c.name), names.end());
        EXPECT_EQ(attr_int(in + "/" + c.name, "MAIL:when", Y_TIME_TYPE), c.when);
    }
}

TEST_F(PopForms, PasswordPromptAndItsRetry)
{
    // One message serves all the cases. Only the last one logs in and takes it, so that case has
    // to stay last.
    add_dovecot_message(fDir, 0, "From: a@example.org\r\nSubject: one\r\n\r\nfirst\r\n");
    Start();
    TextLog log;
    // A stored password that is refused stays in the field, while a refused answer to a prompt is
    // wiped. Cancelling counts as success only at the first prompt; after a refusal the result
    // stays the refusal.
    struct Case {
        const char* name;
        std::string stored;                 // the password field before
        std::vector<std::string> answers;   // what the prompts are answered
        status_t result;
        std::vector<int32> prompts;
        std::string after;                  // the password field after
    } cases[] = {
        {"a stored password that is refused asks nothing", "wrong", {}, kMailPasswordRejected, {}, "wrong"},
        {"cancelled at first: nothing fetched", "", {}, Y_OK, {1}, ""},
        {"refused, then cancelled", "", {"wrong"}, kMailPasswordRejected, {1, 2}, ""},
        {"refused, then right on the same connection", "", {"wrong", "secret"}, Y_OK, {1, 2}, "secret"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PromptStatus status;
        status.fAnswers = c.answers;
        PopSession session(log, status);
        char password[32] = {};
        snprintf(password, sizeof password, "%s", c.stored.c_str());
        // The session must set this to 0 even when it fails or is cancelled.
        int32 count = -1;
        EXPECT_EQ(session.CheckMail("alice", password, "127.0.0.1", &count), c.result) << log.fText;
        EXPECT_EQ(status.fPrompts, c.prompts);
        EXPECT_STREQ(password, c.after.c_str());
        // The exchange is logged, but the password must not appear in it. The last case is the one
        // that really sends "secret".
        EXPECT_EQ(log.fText.find("secret"), std::string::npos);
        bool fetched = c.after == "secret";
        EXPECT_EQ(count, fetched ? 1 : 0);
        // list_folder gives an empty list for a folder that does not exist, so this holds whether
        // or not mail/in was made.
        EXPECT_EQ(list_folder(fMail + "/in").size(), fetched ? 1u : 0u);
        // One connection: the retry logs in again without connecting anew.
        size_t connects = 0;
        for (size_t at = 0; (at = log.fText.find("Connecting to", at)) != std::string::npos; at++)
            connects++;
        // The first prompt comes before connecting, so with no stored password and no answer there
        // is no connection at all.
        EXPECT_EQ(connects, c.stored.empty() && c.answers.empty() ? 0u : 1u);
        // The log is shared by the cases, and the connection count must start afresh for each.
        log.fText.clear();
    }
}

// Scripted servers that refuse a step: the code each refusal gives, and
// that nothing is deleted unless every message was stored.
TEST(PopRefusals, EachRefusedStepGivesItsCode)
{
    ASSERT_NO_FATAL_FAILURE(require_peers({"socat"}));
    NetNamespace ns;
    Services services;
    ASSERT_NO_FATAL_FAILURE(start_net_server(ns, services));
    std::string home;
    ASSERT_EQ(find_directory(Y_USER_DIRECTORY, &home, true), Y_OK);
    // Greets, then accepts the user and the password. Each `read a` waits for one line from the
    // client, which keeps the answers in step with the commands.
    const std::string login = "printf '+OK hi\\r\\n'; read a; printf '+OK\\r\\n'; read a; printf '+OK\\r\\n'; ";
    // Answers STAT and RETR. The message is really 11 bytes although 20 are announced, and the
    // last case expects it to be stored all the same.
    const std::string one = "read a; printf '+OK 1 20\\r\\n'; read a; printf '+OK 20 octets\\r\\nA: b\\r\\n\\r\\nx\\r\\n.\\r\\n'; ";
    // The scripts print refusals through '%s', since printf would take a format beginning with
    // "-ERR" for an option. A closing `read a` holds the connection open until the client sends
    // more or hangs up. In the QUIT case the message is stored and its DELE sent, yet the result
    // is still an error.
    struct Case {
        const char* name;
        std::string script;
        status_t result;
        size_t stored;   // files in mail/in afterwards
        bool deleted;    // a DELE was sent
    } cases[] = {
        {"greeting refused", "printf '%s\\r\\n' '-ERR busy'; read a", kMailCannotConnect, 0, false},
        {"closed before a greeting", "exit 0", kMailCannotConnect, 0, false},
        {"user refused", "printf '+OK hi\\r\\n'; read a; printf '%s\\r\\n' '-ERR who'; read a", kMailUserRejected, 0, false},
        {"STAT refused", login + "read a; printf '%s\\r\\n' '-ERR no'; read a", kMailCannotConnect, 0, false},
        {"RETR refused", login + "read a; printf '+OK 1 20\\r\\n'; read a; printf '%s\\r\\n' '-ERR gone'; read a",
            kMailCannotConnect, 0, false},
        {"QUIT refused after the messages", login + one + "read a; printf '+OK\\r\\n'; read a; printf '%s\\r\\n' '-ERR no'",
            kMailCannotConnect, 1, true},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Takes away what the case before stored, so `stored` counts this case's files alone.
        run_command("rm -rf '" + home + "/mail'");
        std::string script = root_path() + "/pop-refusal" + std::to_string(n++) + ".sh";
        FILE* f = fopen(script.c_str(), "w");
        ASSERT_NE(f, nullptr);
        fprintf(f, "%s\n", c.script.c_str());
        // Writes out the buffered script before a shell can read it.
        fclose(f);
        // Without the fork option socat serves one connection and ends. reuseaddr lets the next
        // case listen on port 110 while the old connection is still being wound up.
        pid_t peer = ns.Spawn("exec socat TCP-LISTEN:110,reuseaddr EXEC:'sh " + script + "'");
        // Asks ss and does not connect, as a trial connection would use up the only one socat
        // accepts.
        ASSERT_TRUE(wait_until([&] { return ns.Run("ss -ltn | grep -q ':110 '") == 0; }, 20000000));
        TextLog log;
        MailStatus status;
        PopSession session(log, status);
        char password[32] = "pw";
        int32 count = -1;
        EXPECT_EQ(session.CheckMail("u", password, "127.0.0.1", &count), c.result) << log.fText;
        EXPECT_EQ(list_folder(home + "/mail/in").size(), c.stored);
        // Read from the session's own log, where each command it sends is written.
        EXPECT_EQ(log.fText.find("Verdan: DELE 1\n") != std::string::npos, c.deleted) << log.fText;
        ns.Stop(peer);
        // Waits for the port to be free; otherwise the next case could take the old listener for
        // its own.
        wait_until([&] { return ns.Run("ss -ltn | grep -q ':110 '") != 0; }, 20000000);
    }
}
