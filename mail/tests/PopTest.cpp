// Postwick's POP3 fetch against dovecot in a network namespace of the
// test's own (its own configuration, a passwd-file user and a maildir made
// here), and against scripted servers.

#include "DisplayControl.h"
#include "InterfaceDefs.h"
#include "PopSession.h"

#include "MailPeers.h"
#include "MailTestFiles.h"
#include "YMessenger.h"
#include "post/MailMessage.h"
#include "post/MailSettings.h"
#include "sockit/NetSettings.h"

#include "Node.h"
#include "ground/FindDirectory.h"
#include "ground/TypeCodes.h"

#include <testing/Alerts.h>
#include <testing/NetNamespace.h>
#include <testing/TestRoot.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <dirent.h>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <csignal>
#include <cstring>
#include <ctime>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <vector>

using namespace verdan_test;

namespace {

// Runs Postwick's mail fetch end to end and checks what ends up on disk, in file attributes, in
// the session log and on the server. The fixture gives each test a network namespace, a mail
// folder and a log. A test then either fills the maildir and starts dovecot on it, or puts a shell
// script behind socat on port 110 to misbehave in a fixed way. Early tests drive PopSession
// directly, in the test process or a forked child; the later ones start Postwick and steer it
// through the mail kit or its windows. Messages normally go into the maildir before the server
// starts, and some tests empty the incoming folder first, because tests in one process share it.
class PopPeer : public ::testing::Test {
protected:
    // A fatal assertion inside a helper only leaves that helper, so each call that can fail this
    // way is wrapped to stop SetUp as well. No mail server is started here: the scripted tests
    // need port 110 for themselves, and the dovecot tests first want their messages in place.
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(require_peers({"dovecot", "socat"}));
        ASSERT_NO_FATAL_FAILURE(start_net_server(fNs, fServices));
        fDir = root_path() + "/dovecot";
        make_dovecot_folder(fDir);
        std::string home;
        ASSERT_EQ(find_directory(Y_USER_DIRECTORY, &home, true), Y_OK);
        fIn = home + "/mail/in";
    }

    // Called by a test once its messages are in the maildir. On failure the assertion prints
    // dovecot's own log, which tells more than the pid does.
    void StartDovecot()
    {
        fDovecot = start_dovecot(fNs, fDir);
        ASSERT_GT(fDovecot, 0) << read_file(fDir + "/dovecot.log");
    }

    // gtest runs this even after a failed SetUp, and tests with scripted servers never start
    // dovecot. The pid is still -1 in both cases, so nothing is stopped.
    void TearDown() override
    {
        if (fDovecot > 0)
            fNs.Stop(fDovecot, 15);
    }

    // One check as alice while no file may grow past `limit` bytes.
    void CheckWithFileLimit(rlim_t limit, status_t* result)
    {
        // The result goes out through a pointer because gtest's fatal assertions need a function
        // returning void. It stays unset if one of them fails, so callers wrap the call in
        // ASSERT_NO_FATAL_FAILURE before they read it.
        struct rlimit old;
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
        struct rlimit small = old;
        // Only the soft limit is lowered. The hard limit keeps its value, so the process may raise
        // the soft one again afterwards without privileges.
        small.rlim_cur = limit;
        // By default a write past the limit raises SIGXFSZ and kills the process. With the signal
        // ignored the write fails with an error instead, and that error is what the session has to
        // handle.
        signal(SIGXFSZ, SIG_IGN);
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
        int32 count = -1;
        {
            // The session lives in a scope of its own, so its destructor also runs while the limit
            // holds.
            PopSession session(fLog, fStatus);
            char password[32] = "secret";
            *result = session.CheckMail("alice", password, "127.0.0.1", &count);
        }
        // The limit applies to the whole test process, including gtest's output files and the
        // later tests, so it has to be put back before returning.
        setrlimit(RLIMIT_FSIZE, &old);
    }

    // The index tells the messages apart in the maildir. Tests that need a message the server has
    // not seen before pick numbers of their own, such as 600 or 700.
    void AddMessage(int index, const std::string& text)
    {
        add_dovecot_message(fDir, index, text);
    }

    NetNamespace fNs;
    Services fServices;
    std::string fDir, fIn;
    pid_t fDovecot = -1;
    // Sessions get references to the log and the status, so both outlive every session of a test.
    // The text adds up over several checks; a test that searches it for a missing command clears
    // it first.
    TextLog fLog;
    MailStatus fStatus;
};

}   // namespace

// The sender's name from a From field: quotes go, the address after a
// blank goes, and so does a NUL (it would cut the file name made of it).
TEST(PopSenderName, QuotesAddressesAndNuls)
{
    // Builds a text of two-byte UTF-8 letters, so that a cut at an odd byte count would split one
    // of them.
    auto letters = [](int count) {
        std::string text;
        for (int i = 0; i < count; i++)
            text += "\xC3\xBC";
        return text;
    };
    // The fields are std::string with explicit lengths because two of them contain NUL bytes, at
    // which a plain C string would end. In the length cut, 150 letters take 300 bytes; 127 letters
    // are 254 bytes, and a 128th would need byte 256, one past the limit of 255, so byte 255 stays
    // unused.
    const struct {
        std::string field;
        std::string name;
    } cases[] = {
        {" \"Ann Lee\" <ann@example.org>", "Ann Lee"},
        {"<angle@example.org>", "<angle@example.org>"},
        {std::string("nul\0name <n@example.org>", 24), "nulname"},
        {std::string("\0\0", 2), ""},
        // Cut to 255 bytes between characters: 127 two-byte letters.
        {" \"" + letters(150) + "\" <u@example.org>", letters(127)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PopSession::SenderName(c.field.data(), c.field.size()), c.name) << c.name;
}

TEST_F(PopPeer, FortyMessagesByteEqualWithAttributes)
{
    // File names come from the sender, and only seven senders share the forty messages, so a name
    // does not tell which message a file holds. The whole text is the key instead. It is unique
    // because each body has its own number, and looking it up is also the byte-for-byte
    // comparison.
    std::map<std::string, int> originals;   // text -> index
    // The remainders mix the variants independently: every fifth message has no Date, every fourth
    // writes SUBJECT in capitals, every third has a folded field. The seconds run from 10 to 49,
    // so they keep two digits without padding.
    for (int i = 0; i < 40; i++) {
        std::string m;
        m += "From: \"Sender " + std::to_string(i % 7) + "\" <s" + std::to_string(i % 7) + "@example.org>\r\n";
        m += "To: alice@example.org\r\n";
        if (i % 5 != 0)
            m += "Date: Tue, 15 Nov 1994 08:12:" + std::to_string(10 + i) + " +0000\r\n";
        m += i % 4 == 0 ? "SUBJECT: caps " + std::to_string(i) + "\r\n" : "Subject: message " + std::to_string(i) + "\r\n";
        if (i % 3 == 0)
            m += "X-Folded: first part\r\n\tsecond part\r\n";
        m += "\r\n";
        m += "Body of " + std::to_string(i) + "\r\n";
        // Lines that begin with a dot are the delicate part of POP3: the server puts an extra dot
        // before each, and the client has to take exactly one away. The line with a single dot
        // would otherwise look like the end of the message.
        if (i % 6 == 1)
            m += ".\r\n..\r\n.leading dot\r\n...three\r\n";
        // 2100 lines of 998 letters plus the line end make 2,100,000 bytes, so this message
        // arrives in many reads and cannot pass through in one small buffer.
        if (i == 17) {
            std::string line(998, 'z');
            for (int k = 0; k < 2100; k++)
                m += line + "\r\n";
        }
        m += "end\r\n";
        originals[m] = i;
        AddMessage(i, m);
    }
    StartDovecot();
    PopSession session(fLog, fStatus);
    char password[32] = "secret";
    int32 count = -1;
    ASSERT_EQ(session.CheckMail("alice", password, "127.0.0.1", &count), Y_OK) << fLog.fText;
    EXPECT_EQ(count, 40);
    std::vector<std::string> names = list_folder(fIn);
    ASSERT_EQ(names.size(), 40u);
    std::set<int> seen;
    // Each file is matched to its original first, and the index found there then predicts every
    // attribute.
    for (const std::string& name : names) {
        std::string path = fIn + "/" + name;
        std::string text = read_file(path);
        auto found = originals.find(text);
        ASSERT_NE(found, originals.end()) << name << " differs from every original (" << text.size() << " bytes)";
        int i = found->second;
        seen.insert(i);
        std::string sender = "Sender " + std::to_string(i % 7);
        EXPECT_EQ(attr_string(path, "MAIL:name"), sender);
        EXPECT_EQ(attr_string(path, "MAIL:from"), sender.insert(0, "\"") + "\" <s" + std::to_string(i % 7) + "@example.org>");
        EXPECT_EQ(attr_string(path, "MAIL:to"), "alice@example.org");
        EXPECT_EQ(attr_string(path, "MAIL:subject"),
            i % 4 == 0 ? "caps " + std::to_string(i) : "message " + std::to_string(i));
        EXPECT_EQ(attr_string(path, "MAIL:status"), "New");
        // The header length includes the empty line that ends the header, hence the 4 for both
        // line ends. Header and content lengths together give the size of the file.
        size_t blank = text.find("\r\n\r\n") + 4;
        EXPECT_EQ(attr_int(path, "MAIL:header_length", Y_INT32_TYPE), (int32)blank);
        EXPECT_EQ(attr_int(path, "MAIL:content_length", Y_INT32_TYPE), (int32)(text.size() - blank));
        YNode node(path.c_str());
        // The buffer is zeroed and the read leaves its last byte alone, so the type ends with a
        // NUL whether or not the attribute stores one.
        char type[256] = {};
        node.ReadAttr("VERDAN:TYPE", Y_MIME_STRING_TYPE, 0, type, sizeof type - 1);
        EXPECT_STREQ(type, "text/x-email");
        if (i % 5 == 0) {
            EXPECT_EQ(attr_int(path, "MAIL:when", Y_TIME_TYPE), -1);   // no Date: no attribute
            // Without a Date the name has no time stamp: the colon and the counter follow the
            // sender directly. With one, an underscore and the date in month, day, year order come
            // between them, so 15 November starts with 1115.
            EXPECT_EQ(name.rfind("Sender " + std::to_string(i % 7) + ":", 0), 0u) << name;
        } else {
            // 784887130 is 08:12:10 UTC on that day, the second that index 0 would carry; message
            // i was sent i seconds later.
            EXPECT_EQ(attr_int(path, "MAIL:when", Y_TIME_TYPE), 784887130 + i);
            EXPECT_NE(name.find("_1115"), std::string::npos) << name;
        }
    }
    // Forty files with forty different indices: no message is missing and none is stored twice.
    EXPECT_EQ(seen.size(), 40u);
    // Maildir keeps mail in new until a server has looked at it and then in cur. Both have to be
    // empty to show that the fetched messages were deleted on the server.
    EXPECT_TRUE(list_folder(fDir + "/Maildir/new").empty());
    EXPECT_TRUE(list_folder(fDir + "/Maildir/cur").empty());
    EXPECT_EQ(fLog.fText.find("secret"), std::string::npos);
    // One bullet for each of the six letters of the password, so the log shows its length but not
    // its text.
    EXPECT_NE(fLog.fText.find("Verdan: PASS \xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2\n"),
        std::string::npos);
}

// A header too long to hold before the file is named, a field given twice
// (the last one counts, whole), and a message that cannot be written: the
// fetch stops, no partial file stays and the server keeps its messages.
TEST_F(PopPeer, LongHeadersRepeatedFieldsAndAFailedWrite)
{
    run_command("rm -rf '" + fIn + "'");
    // Each padding line is 80 bytes plus the digits of its number, so the thousand lines come to
    // 82,890 bytes. The To fields and the end of the header lie behind all of it.
    std::string pad;
    for (int k = 0; k < 1000; k++)
        pad += "X-Pad-" + std::to_string(k) + ": " + std::string(70, 'p') + "\r\n";
    const std::string head = "From: Long <l@example.org>\r\nDate: Tue, 15 Nov 1994 08:12:31 +0000\r\n";
    const std::string longOne = head + pad + "To: a-rather-long-first-address@example.org\r\nTo: b@x\r\n\r\nbody\r\n";
    const std::string shortOne = head + "Subject: short\r\n\r\nsecond\r\n";
    AddMessage(600, longOne);   // names no other test gives
    AddMessage(601, shortOne);
    StartDovecot();
    {
        PopSession session(fLog, fStatus);
        char password[32] = "secret";
        int32 count = -1;
        ASSERT_EQ(session.CheckMail("alice", password, "127.0.0.1", &count), Y_OK) << fLog.fText;
        EXPECT_EQ(count, 2);
    }
    // This is 08:12:31 UTC, the Date of both messages. File names use local time, so the expected
    // stamp is worked out with the zone of the machine running the test.
    time_t when = 784887151;
    struct tm local;
    localtime_r(&when, &local);
    char stamp[32];
    strftime(stamp, sizeof stamp, "%m%d%y%H%M%S", &local);
    // Both messages have the same sender and the same second, so their names differ only in the
    // counter after the colon, given in the order of arrival.
    const std::string base = fIn + "/Long_" + stamp;
    EXPECT_EQ(read_file(base + ":1"), longOne);
    EXPECT_EQ(read_file(base + ":2"), shortOne);
    EXPECT_EQ(attr_string(base + ":1", "MAIL:to"), "b@x");
    // The 6 bytes taken off are the body with its line end; everything before them, the empty line
    // included, is header.
    EXPECT_EQ(attr_int(base + ":1", "MAIL:header_length", Y_INT32_TYPE), (int32)(longOne.size() - 6));
    EXPECT_EQ(attr_string(base + ":2", "MAIL:subject"), "short");
    EXPECT_EQ(list_folder(fIn).size(), 2u);

    // Files may not grow past 128 KiB: the 300 KB message cannot be stored.
    AddMessage(602, "From: Big <b@example.org>\r\n\r\n" + std::string(300000, 'b') + "\r\n");
    // The test made the new message file itself while dovecot was already running, so the maildir
    // is handed to the server's user again before the next check.
    fNs.Run("chown -R dovenull:dovenull " + fDir + "/Maildir");
    // The first check deleted its messages and logged that. Without clearing, the search for DELE
    // below would find the old commands.
    fLog.fText.clear();
    status_t result;
    ASSERT_NO_FATAL_FAILURE(CheckWithFileLimit(128 * 1024, &result));
    // A failure to write on this side gives the same result code as a broken connection, so the
    // log text is needed to tell which of them happened.
    EXPECT_EQ(result, kMailCannotConnect);
    EXPECT_NE(fLog.fText.find("Cannot write the message file"), std::string::npos) << fLog.fText;
    EXPECT_EQ(fLog.fText.find("DELE"), std::string::npos);
    EXPECT_EQ(list_folder(fIn).size(), 2u) << "the partial file is removed";
    // The server may already have moved the message from new to cur when it opened the mailbox, so
    // the two folders are counted together.
    EXPECT_EQ(list_folder(fDir + "/Maildir/new").size() + list_folder(fDir + "/Maildir/cur").size(), 1u);
    // The quotes end before the wildcards, because the shell would not expand them inside quotes.
    run_command("rm -f '" + fDir + "'/Maildir/new/* '" + fDir + "'/Maildir/cur/*");   // for the next test
}

// Headers of other mail programs: encoded words and a header written in 8
// bits without encoding. The attributes and the file named after the
// sender read as text; the file keeps the message as it came.
TEST_F(PopPeer, EncodedWordsAndEightBitHeadersReadAsText)
{
    // The subject is two encoded words with a blank between them. That blank only separates them
    // and is dropped, while the underscore in the second word stands for a real one; so the
    // expected text has "und mehr" directly after the first word's last character.
    const std::string encoded = "From: =?ISO-8859-1?Q?J=F6rg_M=FCller?= <j@example.org>\r\n"
                                "To: =?UTF-8?B?w4RsaWNl?= <alice@example.org>\r\n"
                                "Subject: =?UTF-8?B?R3LDvMOfZSDinJM=?= =?utf-8?q?und_mehr?=\r\n\r\nbody\r\n";
    // These bytes are not valid UTF-8 and are read as Latin-1: E9 becomes the pair C3 A9. The
    // literal is split after DF because a hex escape takes every hex digit that follows, and the
    // letter e is one.
    const std::string eightBit = "From: Ren\xE9 <r@example.org>\r\nSubject: Gr\xFC\xDF" "e aus K\xF6ln\r\n\r\nK\xF6ln\r\n";
    AddMessage(610, encoded);
    AddMessage(611, eightBit);
    StartDovecot();
    PopSession session(fLog, fStatus);
    char password[32] = "secret";
    int32 count = -1;
    ASSERT_EQ(session.CheckMail("alice", password, "127.0.0.1", &count), Y_OK) << fLog.fText;
    EXPECT_EQ(count, 2);
    // Neither message has a Date, so the name is just the decoded sender and the counter.
    const std::string first = fIn + "/J\xC3\xB6rg M\xC3\xBCller:1";
    // Decoding touches only the attributes and the name; the file still holds the encoded header,
    // and the second one its 8-bit bytes.
    EXPECT_EQ(read_file(first), encoded);
    EXPECT_EQ(attr_string(first, "MAIL:name"), "J\xC3\xB6rg M\xC3\xBCller");
    EXPECT_EQ(attr_string(first, "MAIL:from"), "J\xC3\xB6rg M\xC3\xBCller <j@example.org>");
    EXPECT_EQ(attr_string(first, "MAIL:to"), "\xC3\x84lice <alice@example.org>");
    EXPECT_EQ(attr_string(first, "MAIL:subject"), "Gr\xC3\xBC\xC3\x9F" "e \xE2\x9C\x93und mehr");
    const std::string second = fIn + "/Ren\xC3\xA9:1";
    EXPECT_EQ(read_file(second), eightBit);
    EXPECT_EQ(attr_string(second, "MAIL:name"), "Ren\xC3\xA9");
    EXPECT_EQ(attr_string(second, "MAIL:subject"), "Gr\xC3\xBC\xC3\x9F" "e aus K\xC3\xB6ln");
    EXPECT_EQ(list_folder(fIn).size(), 2u);
    run_command("rm -rf '" + fIn + "'");   // for the next test
}

TEST_F(PopPeer, EmptyMailboxAndWrongLogins)
{
    StartDovecot();
    PopSession session(fLog, fStatus);
    int32 count = -1;
    char password[32] = "secret";
    EXPECT_EQ(session.CheckMail("alice", password, "127.0.0.1", &count), Y_OK) << fLog.fText;
    EXPECT_EQ(count, 0);
    // With no messages reported, the session must not ask for one.
    EXPECT_EQ(fLog.fText.find("RETR"), std::string::npos);
    char wrong[32] = "guess";
    EXPECT_EQ(session.CheckMail("alice", wrong, "127.0.0.1", &count), kMailPasswordRejected);
    // An unknown user and a wrong password give the same result.
    EXPECT_EQ(session.CheckMail("mallory", password, "127.0.0.1", &count), kMailPasswordRejected);
    // No stored password and the prompt cancelled: nothing is fetched.
    char none[32] = "";
    EXPECT_EQ(session.CheckMail("alice", none, "127.0.0.1", &count), Y_OK);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(session.CheckMail("alice", password, "", &count), kMailUnknownHost);
}

TEST_F(PopPeer, ScriptedServers)
{
    // Each "read a" in a script takes one command line from the client. The replies answer, in
    // turn, the user name, the password, the question for the message count and size, the
    // retrieval, the deletion and the goodbye, with the greeting sent before them all. A change in
    // the order of the session's commands would put every script out of step.
    struct Case {
        const char* name;
        // The first script announces 9 bytes but sends 11, and is still expected to succeed: the
        // line with the single dot ends a message, not the announced size. The third sends 3000
        // lines of 44 bytes, 132,000 of the 200,000 announced, and closes. The endless ones never
        // close, so the session has to give up by itself or the test would hang.
        std::string script;
        status_t result;
        std::string stored;   // the one file's content ("" when none expected)
    } cases[] = {
        {"no octets",
            "printf '+OK hi\\r\\n'; read a; printf '+OK\\r\\n'; read a; printf '+OK\\r\\n'; read a; "
            "printf '+OK 1 9\\r\\n'; read a; printf '+OK here it comes\\r\\nA: b\\r\\n\\r\\nx\\r\\n.\\r\\n'; "
            "read a; printf '+OK\\r\\n'; read a; printf '+OK bye\\r\\n'",
            Y_OK, "A: b\r\n\r\nx\r\n"},
        {"closing mid-message",
            "printf '+OK hi\\r\\n'; read a; printf '+OK\\r\\n'; read a; printf '+OK\\r\\n'; read a; "
            "printf '+OK 1 999\\r\\n'; read a; printf '+OK 999 octets\\r\\nA: b\\r\\n\\r\\npartial'",
            kMailCannotConnect, "<none>"},   // no end mark: nothing is stored
        {"closing mid-message past the first piece written",
            "printf '+OK hi\\r\\n'; read a; printf '+OK\\r\\n'; read a; printf '+OK\\r\\n'; read a; "
            "printf '+OK 1 200000\\r\\n'; read a; printf '+OK 200000 octets\\r\\nA: b\\r\\n\\r\\n'; "
            "i=0; while [ $i -lt 3000 ]; do printf 'line of a long message, cut before its end\\r\\n'; "
            "i=$((i+1)); done",
            kMailCannotConnect, "<none>"},
        {"endless message",
            "printf '+OK hi\\r\\n'; read a; printf '+OK\\r\\n'; read a; printf '+OK\\r\\n'; read a; "
            "printf '+OK 1 500\\r\\n'; read a; printf '+OK 500 octets\\r\\nA: b\\r\\n\\r\\n'; "
            "while :; do printf 'more and more and more and more and more\\r\\n'; done",
            kMailCannotConnect, "<none>"},
        {"endless chatter instead of a greeting", "while :; do printf 'noise\\r\\n'; done", kMailCannotConnect,
            "<none>"},
        {"endless message without octets",
            "printf '+OK hi\\r\\n'; read a; printf '+OK\\r\\n'; read a; printf '+OK\\r\\n'; read a; "
            "printf '+OK 1 500\\r\\n'; read a; printf '+OK\\r\\n'; "
            "while :; do printf 'more and more and more and more and more\\r\\n'; done",
            kMailCannotConnect, "<none>"},
    };
    // Only a counter that gives each script its own file name, pop0.sh, pop1.sh and so on; the
    // servers all listen on port 110.
    int port = 0;
    for (const Case& c : cases) {
        std::string script = root_path() + "/pop" + std::to_string(port) + ".sh";
        std::ofstream(script) << c.script << "\n";
        std::string folder = fIn;
        // Files of earlier cases stay in the folder, so each case compares the listing before and
        // after instead of expecting an absolute count.
        std::vector<std::string> before = list_folder(folder);
        // Without its fork option socat serves a single connection and then ends, so every case
        // needs a new one. reuseaddr lets it take port 110 again although connections of the
        // previous case may still be winding down.
        pid_t peer = fNs.Spawn("exec socat TCP-LISTEN:110,reuseaddr EXEC:'sh " + script + "'");
        // The listening sockets are looked up rather than tried with a connection, because a trial
        // connection would use up the only one socat accepts.
        ASSERT_TRUE(wait_until([&] { return fNs.Run("ss -ltn | grep -q ':110 '") == 0; }, 20000000));
        PopSession session(fLog, fStatus);
        char password[32] = "pw";
        int32 count = -1;
        EXPECT_EQ(session.CheckMail("u", password, "127.0.0.1", &count), c.result) << c.name << "\n" << fLog.fText;
        std::vector<std::string> after = list_folder(folder);
        if (c.result != Y_OK) {
            EXPECT_EQ(fLog.fText.find("DELE"), std::string::npos) << c.name;   // the server keeps its messages
        }
        // Cleared after the DELE check above and before the next case, so that each case searches
        // only its own exchange.
        fLog.fText.clear();
        // The marker stands for a case that must leave nothing behind; any other text is the exact
        // content of the one new file.
        if (c.stored == "<none>") {
            EXPECT_EQ(after.size(), before.size()) << c.name;
            fNs.Stop(peer);
            // The next case waits for a listener on port 110. If the old one were still there,
            // that wait would end at once and the session could reach the wrong server.
            wait_until([&] { return fNs.Run("ss -ltn | grep -q ':110 '") != 0; }, 20000000);
            port++;
            continue;
        }
        ASSERT_EQ(after.size(), before.size() + 1) << c.name;
        for (const std::string& name : after) {
            if (std::find(before.begin(), before.end(), name) == before.end()) {
                EXPECT_EQ(read_file(folder + "/" + name), c.stored) << c.name;
            }
        }
        fNs.Stop(peer);
        wait_until([&] { return fNs.Run("ss -ltn | grep -q ':110 '") != 0; }, 20000000);
        port++;
    }
}

// Postwick killed while a long message comes in (the machine stops): the
// mailbox shows no part of it, and the next fetch stores it once, whole,
// and clears what the killed one left.
TEST_F(PopPeer, AFetchKilledInsideAMessageLeavesNoPartOfIt)
{
    run_command("rm -rf '" + fIn + "'");
    std::string body;
    // The lines add up to 85,890 bytes. That is more than the 65,536 the test waits for below, so
    // a piece can reach the disk before the message is complete. No line starts with a dot, so the
    // scripts can send the file as it is.
    for (int i = 0; i < 3000; i++)
        body += "line " + std::to_string(i) + " of a long message\r\n";
    const std::string message = "From: Long <l@x>\r\n\r\n" + body;
    std::ofstream(root_path() + "/long.txt") << message;
    const std::string size = std::to_string(message.size());
    const std::string login = "printf '+OK hi\\r\\n'; read a; printf '+OK\\r\\n'; read a; printf '+OK\\r\\n'; read a; "
                              "printf '+OK 1 " + size + "\\r\\n'; read a; printf '+OK " + size + " octets\\r\\n'; ";
    // The first server stops before the message's end and waits; the
    // second sends it whole.
    std::ofstream(root_path() + "/stall.sh") << login << "cat " << root_path() << "/long.txt; sleep 600\n";
    // Differs from the stalling script in the end mark and the replies to the deletion and the
    // goodbye. The first server sends every line of the message but not that mark, so the session
    // cannot take the message as complete.
    std::ofstream(root_path() + "/whole.sh")
        << login << "cat " << root_path() << "/long.txt; printf '.\\r\\n'; read a; printf '+OK\\r\\n'; "
        << "read a; printf '+OK bye\\r\\n'\n";
    // The fetch runs in a process of its own, so that SIGKILL ends it without taking the test
    // along. _exit leaves without running the exit handlers and flushing the buffers copied from
    // the test program. The child's log is a copy too, so only the exit status comes back: 0 for
    // one message fetched.
    auto fetchInChild = [&] {
        pid_t child = fork();
        if (child == 0) {
            PopSession session(fLog, fStatus);
            char password[32] = "pw";
            int32 count = -1;
            _exit(session.CheckMail("u", password, "127.0.0.1", &count) == Y_OK && count == 1 ? 0 : 1);
        }
        return child;
    };
    // Any file of the folder, hidden or not, with its size.
    auto entries = [&] {
        std::map<std::string, off_t> found;
        if (DIR* dir = opendir(fIn.c_str())) {
            while (dirent* e = readdir(dir)) {
                struct stat st;
                if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0
                    && stat((fIn + "/" + e->d_name).c_str(), &st) == 0)
                    found[e->d_name] = st.st_size;
            }
            closedir(dir);
        }
        return found;
    };

    pid_t peer = fNs.Spawn("exec socat TCP-LISTEN:110,reuseaddr EXEC:'sh " + root_path() + "/stall.sh'");
    ASSERT_TRUE(wait_until([&] { return fNs.Run("ss -ltn | grep -q ':110 '") == 0; }, 20000000));
    pid_t child = fetchInChild();
    ASSERT_GT(child, 0);
    // Killed once a piece of the message is on the disk.
    bool written = wait_until([&] {
        for (const auto& [name, bytes] : entries())
            if (bytes >= 65536)
                return true;
        return false;
    }, 30000000);
    // The child is killed and collected and the server stopped before the result of the wait is
    // checked, so a failure leaves neither of them running.
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    fNs.Stop(peer);
    wait_until([&] { return fNs.Run("ss -ltn | grep -q ':110 '") != 0; }, 20000000);
    ASSERT_TRUE(written) << "no piece of the message was written";
    // At this point entries() has a file of at least 65,536 bytes while the mailbox listing is
    // empty: the unfinished message lies in the same folder under a name the listing skips.
    EXPECT_TRUE(list_folder(fIn).empty()) << "a part of the message is in the mailbox";
    // What the killed fetch left was written before the next Postwick
    // started (this test program started before it).
    for (const auto& [name, bytes] : entries()) {
        // The two values are the access and the modification time, both set an hour back.
        struct timeval old[2] = {{time(nullptr) - 3600, 0}, {time(nullptr) - 3600, 0}};
        utimes((fIn + "/" + name).c_str(), old);
    }

    peer = fNs.Spawn("exec socat TCP-LISTEN:110,reuseaddr EXEC:'sh " + root_path() + "/whole.sh'");
    ASSERT_TRUE(wait_until([&] { return fNs.Run("ss -ltn | grep -q ':110 '") == 0; }, 20000000));
    child = fetchInChild();
    ASSERT_GT(child, 0);
    int wstatus = 0;
    waitpid(child, &wstatus, 0);
    fNs.Stop(peer);
    EXPECT_TRUE(WIFEXITED(wstatus) && WEXITSTATUS(wstatus) == 0);
    std::map<std::string, off_t> left = entries();
    // Counted with entries(), so a leftover of the killed fetch would show up here even if the
    // mailbox listing hid it.
    ASSERT_EQ(left.size(), 1u) << "the folder holds more than the one message";
    EXPECT_EQ(left.begin()->first, "Long:1");
    EXPECT_EQ(read_file(fIn + "/Long:1"), message);
    EXPECT_EQ(attr_string(fIn + "/Long:1", "MAIL:status"), "New");
}

// Attributes that cannot be committed (the store may not grow): the fetch
// stops, the files of the messages go, and the server keeps every message;
// the next fetch stores them.
TEST_F(PopPeer, AttributesThatCannotBeStoredDeleteNothing)
{
    run_command("rm -rf '" + fIn + "'");
    // Names no other test gives: the server remembers the ones it deleted.
    for (int i = 0; i < 3; i++)
        AddMessage(700 + i, "From: S" + std::to_string(i) + " <s@x>\r\n\r\nbody " + std::to_string(i) + "\r\n");
    StartDovecot();
    // The store has its log file, at a size the limit below is set from.
    std::string scratch = system_path("/boot/home") + "/scratch";
    std::ofstream(scratch) << "s";
    // Writing any attribute makes the store create its log file, so the stat below has a size to
    // work from.
    YNode(scratch.c_str()).WriteAttr("TEST:warm", Y_STRING_TYPE, 0, "w", 2);
    struct stat wal;
    ASSERT_EQ(stat((root_path() + "/.storage/boot.db-wal").c_str(), &wal), 0);
    status_t result;
    // The limit holds for each file separately. The message files are 26 bytes each and fit
    // easily, while the store's log may grow by no more than 512 bytes. So the messages themselves
    // can be written, and the commit of their attributes is what fails.
    ASSERT_NO_FATAL_FAILURE(CheckWithFileLimit((rlim_t)wal.st_size + 512, &result));
    EXPECT_EQ(result, kMailCannotConnect);
    EXPECT_NE(fLog.fText.find("Cannot write the message's attributes"), std::string::npos) << fLog.fText;
    EXPECT_EQ(fLog.fText.find("DELE"), std::string::npos);
    // The message files had been written without error, yet they have to go: with the mail still
    // on the server, keeping them would store each message twice after the next fetch.
    EXPECT_TRUE(list_folder(fIn).empty());
    EXPECT_EQ(list_folder(fDir + "/Maildir/new").size() + list_folder(fDir + "/Maildir/cur").size(), 3u);

    fLog.fText.clear();
    // The limit is lifted again by now, so the same messages go through with a new session.
    PopSession session(fLog, fStatus);
    char password[32] = "secret";
    int32 count = -1;
    ASSERT_EQ(session.CheckMail("alice", password, "127.0.0.1", &count), Y_OK) << fLog.fText;
    EXPECT_EQ(count, 3);
    EXPECT_EQ(list_folder(fIn).size(), 3u);
    EXPECT_EQ(attr_string(fIn + "/S1:1", "MAIL:status"), "New");
}

// Messages that come in a row share an attribute commit, but it is made
// before the session waits for the server: while the server holds back the
// second message, other programs already see the first one's attributes.
TEST_F(PopPeer, WhatIsStoredIsCommittedBeforeWaiting)
{
    // The script sends the first message, takes the request for the second and then waits for this
    // file to appear. After the second message come two plain replies and the goodbye, so the
    // session is expected to delete both messages only once both are retrieved.
    std::string marker = root_path() + "/go-on";
    std::string script = root_path() + "/stall.sh";
    std::ofstream(script)
        << "printf '+OK hi\\r\\n'; read a; printf '+OK\\r\\n'; read a; printf '+OK\\r\\n'; read a; "
           "printf '+OK 2 60\\r\\n'; read a; printf '+OK 22 octets\\r\\nFrom: One <o@x>\\r\\n\\r\\none\\r\\n.\\r\\n'; "
           "read a; while [ ! -e " << marker << " ]; do sleep 0.05; done; "
           "printf '+OK 22 octets\\r\\nFrom: Two <t@x>\\r\\n\\r\\ntwo\\r\\n.\\r\\n'; "
           "read a; printf '+OK\\r\\n'; read a; printf '+OK\\r\\n'; read a; printf '+OK bye\\r\\n'\n";
    pid_t peer = fNs.Spawn("exec socat TCP-LISTEN:110,reuseaddr EXEC:'sh " + script + "'");
    ASSERT_TRUE(wait_until([&] { return fNs.Run("ss -ltn | grep -q ':110 '") == 0; }, 20000000));
    status_t result = Y_ERROR;
    int32 count = -1;
    // CheckMail blocks while the server holds back, so it runs in a thread and the test looks at
    // the disk meanwhile. The thread writes result, count and the log; they are read only after
    // join().
    std::thread fetch([&] {
        PopSession session(fLog, fStatus);
        char password[32] = "pw";
        result = session.CheckMail("u", password, "127.0.0.1", &count);
    });
    std::string first = fIn + "/One:1";
    // The attribute is read by a separate program, which can see only what has been committed.
    // Reading it within this process would prove less.
    std::string read = bin_path("attrtool") + " read '" + first + "' MAIL:status";
    bool seen = wait_until([&] { return run_command(read).find("New") != std::string::npos; }, 30000000);
    // Written whether or not the attribute was seen. Without it the server would wait on and
    // join() might not return, and leaving the test with the thread unjoined would end the whole
    // program. For that reason no fatal assertion stands between the thread's start and join().
    std::ofstream(marker) << "go";
    fetch.join();
    fNs.Stop(peer);
    EXPECT_TRUE(seen) << "another program did not see the first message's attributes while the session waited";
    EXPECT_EQ(result, Y_OK) << fLog.fText;
    EXPECT_EQ(count, 2);
    EXPECT_EQ(read_file(fIn + "/Two:1"), "From: Two <t@x>\r\n\r\ntwo\r\n");
    EXPECT_EQ(attr_string(fIn + "/Two:1", "MAIL:status"), "New");
}

// Postwick itself, asked through the mail kit as the E-mail preferences
// do: an account kept in memory only, a check that answers its count, and
// the queue sent to aiosmtpd.
TEST_F(PopPeer, PostwickChecksAndSendsOnRequest)
{
    run_command("rm -rf '" + fIn + "'");   // what earlier tests of this process fetched
    ASSERT_EQ(run_command("/usr/bin/python3 -c 'import aiosmtpd' && echo ok"), "ok\n")
        << "aiosmtpd is missing: install the package python3-aiosmtpd";
    AddMessage(0, "From: a@example.org\r\nSubject: one\r\n\r\nfirst\r\n");
    AddMessage(1, "From: b@example.org\r\nSubject: two\r\n\r\nsecond\r\n");
    StartDovecot();
    pid_t recorder = -1;
    std::string records = start_smtp_recorder(fNs, &recorder);
    ASSERT_FALSE(records.empty()) << "aiosmtpd did not start";
    // The registrar has to run before Postwick starts, since the messenger finds a program by its
    // signature through it.
    ASSERT_EQ(fServices.StartRegistrar(), Y_OK);
    team_id postwick = start_team(bin_path("Postwick"));
    ASSERT_GE(postwick, 0);
    ASSERT_TRUE(wait_until([] { return YMessenger(Y_MAIL_DAEMON_SIGNATURE).IsValid(); }, 30000000));

    mail_pop_account account = dovecot_account();
    // The last argument keeps the account out of the settings file. Postwick holds it in memory
    // alone, which is why it has to be running before this call.
    ASSERT_EQ(set_pop_account(&account, 0, false), Y_OK);
    ASSERT_EQ(set_smtp_host("127.0.0.1", false), Y_OK);
    int32 count = -1;
    // With a place for the count the call returns once the check is done, so the folder can be
    // looked at right away without waiting.
    EXPECT_EQ(check_for_mail(&count), Y_OK);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(list_folder(fIn).size(), 2u);
    char value[64];
    EXPECT_EQ(_netconfig_find("mail", "USERNAME", value, sizeof value), nullptr);   // not saved

    YMailMessage message;
    message.AddHeaderField("From: ", "alice@example.org");
    message.AddHeaderField("To: ", "bob@example.org");
    message.AddContent("hello\n", 6);
    ASSERT_EQ(message.Send(true), Y_OK);   // send now: 'msnd' to Postwick
    std::string queued = read_file(message.QueuedPath());
    struct stat info;
    ASSERT_TRUE(wait_until([&] { return stat((records + "/0.from").c_str(), &info) == 0; }, 30000000))
        << "nothing reached aiosmtpd";
    // The recorder numbers what it receives from 0. The data must equal the queued file byte for
    // byte, so sending may not alter the message on its way.
    EXPECT_EQ(read_file(records + "/0.data"), queued);
    EXPECT_EQ(read_file(records + "/0.rcpt"), "bob@example.org\n");

    // Postwick is asked to quit and waited for before the recorder and the fixture's servers go
    // away, so it does not lose them in the middle of its work.
    EXPECT_EQ(YMessenger(Y_MAIL_DAEMON_SIGNATURE).SendMessage(Y_QUIT_REQUESTED), Y_OK);
    EXPECT_EQ(wait_team(postwick, 30000000), Y_OK);
    fNs.Stop(recorder);
}

// The schedule: with DAYS 3 (continuously) the first pulse after start-up
// checks, with the account read from the settings file (the password in
// its scrambled form).
TEST_F(PopPeer, PostwickChecksOnItsSchedule)
{
    run_command("rm -rf '" + fIn + "'");   // what earlier tests of this process fetched
    AddMessage(0, "From: a@example.org\r\nSubject: one\r\n\r\nfirst\r\n");
    AddMessage(1, "From: b@example.org\r\nSubject: two\r\n\r\nsecond\r\n");
    StartDovecot();
    mail_pop_account account = dovecot_account();
    // Nothing in this test asks for a check, so files appearing in the folder can only come from
    // the schedule.
    account.days = 3;
    ASSERT_EQ(set_pop_account(&account), Y_OK);   // no daemon yet: written to the file
    char stored[64] = {};
    ASSERT_NE(_netconfig_find("mail", "PASSWORD", stored, sizeof stored), nullptr);
    // The cast matters: where char is signed, the byte FF reads as -1 and would not equal 255.
    EXPECT_EQ((unsigned char)stored[0], 0xFF);
    ASSERT_EQ(fServices.StartRegistrar(), Y_OK);
    team_id postwick = start_team(bin_path("Postwick"));
    ASSERT_GE(postwick, 0);
    EXPECT_TRUE(wait_until([&] { return list_folder(fIn).size() == 2; }, 60000000));
    // Waited for separately, because POP3 servers remove deleted messages only when the session
    // says goodbye, which comes after the files are stored.
    EXPECT_TRUE(wait_until([&] { return list_folder(fDir + "/Maildir/new").empty()
        && list_folder(fDir + "/Maildir/cur").empty(); }, 30000000));
    ASSERT_TRUE(wait_until([] { return YMessenger(Y_MAIL_DAEMON_SIGNATURE).IsValid(); }, 30000000));
    EXPECT_EQ(YMessenger(Y_MAIL_DAEMON_SIGNATURE).SendMessage(Y_QUIT_REQUESTED), Y_OK);
    EXPECT_EQ(wait_team(postwick, 30000000), Y_OK);
}

// No stored password: Postwick asks in its password window; a refused one
// asks again, and the right one fetches.
TEST_F(PopPeer, ThePasswordWindowAsksWhenNoneIsStoredAndAfterARefusal)
{
    run_command("rm -rf '" + fIn + "'");   // what earlier tests of this process fetched
    AddMessage(0, "From: a@example.org\r\nSubject: one\r\n\r\nfirst\r\n");
    StartDovecot();
    ASSERT_EQ(fServices.StartDisplay("640x480"), Y_OK);
    ASSERT_EQ(fServices.StartRegistrar(), Y_OK);
    team_id postwick = start_team(bin_path("Postwick"));
    ASSERT_GE(postwick, 0);
    ASSERT_TRUE(wait_until([] { return YMessenger(Y_MAIL_DAEMON_SIGNATURE).IsValid(); }, 30000000));
    // The braces zero every field, so the password stays empty and Postwick has to ask for one.
    mail_pop_account account {};
    strcpy(account.pop_name, "alice");
    strcpy(account.pop_host, "127.0.0.1");
    ASSERT_EQ(set_pop_account(&account, 0, false), Y_OK);
    // No count is requested, and the call has to return while the password is still missing: this
    // same thread types it further down.
    ASSERT_EQ(check_for_mail(nullptr), Y_OK);

    yeb::display::DisplayControl control;
    // Waits for the password window, types into it and confirms. The window has no title, so it is
    // recognised as a visible one that contains a view named "Password:".
    auto answer = [&](const char* password) {
        yeb::display::WindowInfo window;
        std::vector<yeb::display::ViewInfo> views;
        ASSERT_TRUE(wait_until([&] {
            std::vector<yeb::display::WindowInfo> windows;
            control.ListWindows(&windows);
            for (const auto& w : windows) {
                if (w.hidden || w.title != "" || control.ListViews(w, &views, nullptr, 1000) != Y_OK)
                    continue;
                for (const auto& v : views)
                    if (v.name == "Password:") {
                        window = w;
                        return true;
                    }
            }
            return false;
        }, 30000000));
        // Keys go to the active window, so typing earlier could send the password elsewhere.
        ASSERT_TRUE(window_active(control, window, 30000000));
        ASSERT_EQ(control.Type(password), Y_OK);
        // The field shows bullets only.
        std::string bullets;
        // One bullet per byte, which equals one per letter for the plain ASCII passwords used
        // here. Waiting for the full row makes sure that every key has arrived before Enter is
        // pressed.
        for (size_t i = 0; i < strlen(password); i++)
            bullets += "\xe2\x80\xa2";
        ASSERT_TRUE(wait_until([&] {
            control.ListViews(window, &views, nullptr, 1000);
            for (const auto& v : views)
                if (v.name == "Password:")
                    return v.text == bullets;
            return false;
        }, 30000000));
        ASSERT_EQ(control.PressKey(0x47), Y_OK);   // Enter: OK
        // The second call searches for the same kind of window. If the first were still showing,
        // that call would find it and type into a window about to close.
        ASSERT_TRUE(window_hidden(control, window, 30000000));
    };
    // The server refuses this one, and the second call can succeed only if Postwick then opens its
    // window again.
    answer("wrong");
    answer("secret");
    EXPECT_TRUE(wait_until([&] { return list_folder(fIn).size() == 1; }, 60000000));
    EXPECT_EQ(YMessenger(Y_MAIL_DAEMON_SIGNATURE).SendMessage(Y_QUIT_REQUESTED), Y_OK);
    EXPECT_EQ(wait_team(postwick, 30000000), Y_OK);
}

// The "E-mail Status" window shown with ALERT on: its count text before and
// after "Check Now" fetches, the Log box growing the window by 101 and
// showing the exchange (the password as bullets), then shrinking it back,
// and Command+W hiding it.
TEST_F(PopPeer, TheStatusWindowShowsAFetchItsLogAndHides)
{
    run_command("rm -rf '" + fIn + "'");   // what earlier tests of this process fetched
    AddMessage(0, "From: a@example.org\r\nSubject: one\r\n\r\nfirst\r\n");
    StartDovecot();
    mail_notification notification {true, false};
    ASSERT_EQ(set_mail_notification(&notification), Y_OK);   // no daemon yet: written to the file
    ASSERT_EQ(fServices.StartDisplay("640x480"), Y_OK);
    ASSERT_EQ(fServices.StartRegistrar(), Y_OK);
    team_id postwick = start_team(bin_path("Postwick"));
    ASSERT_GE(postwick, 0);
    ASSERT_TRUE(wait_until([] { return YMessenger(Y_MAIL_DAEMON_SIGNATURE).IsValid(); }, 30000000));
    mail_pop_account account = dovecot_account();
    ASSERT_EQ(set_pop_account(&account, 0, false), Y_OK);

    yeb::display::DisplayControl control;
    yeb::display::WindowInfo window;
    if (control.WaitForWindow("E-mail Status", 30000000, &window) != Y_OK) {
        std::vector<yeb::display::WindowInfo> windows;
        control.ListWindows(&windows);
        std::string seen;
        for (const auto& w : windows)
            seen += "\"" + w.title + "\"" + (w.hidden ? " hidden" : "") + "; ";
        // Names the windows that did appear and prints the settings file, to tell a window that
        // was not shown from a setting that was not read.
        FAIL() << "no status window; windows: " << seen << " ALERT " << read_file(root_path() + "/boot/verdan/home/config/settings/network");
    }
    // A WindowInfo is a snapshot, so size, hidden and active state are fetched anew by the
    // window's id on each call. If the window is gone, a default one comes back.
    auto current = [&] {
        std::vector<yeb::display::WindowInfo> windows;
        control.ListWindows(&windows);
        for (const auto& w : windows)
            if (w.id == window.id)
                return w;
        return yeb::display::WindowInfo();
    };
    // The first view whose text starts so, or the one named so.
    auto viewText = [&](const std::string& start) {
        std::vector<yeb::display::ViewInfo> views;
        control.ListViews(window, &views, nullptr, 100000);
        for (const auto& v : views)
            if (v.text.compare(0, start.size(), start) == 0 || v.name == start)
                return v.text;
        return std::string();
    };
    ASSERT_TRUE(wait_until([&] { return !current().hidden; }, 30000000));
    EXPECT_EQ(current().frame.Height(), 93);
    EXPECT_TRUE(wait_until([&] {
        // rfind with position 0 tests only the start of the text, so whatever follows the count
        // lines does not matter.
        return viewText("You have").rfind("You have no new messages (there are no unread messages).\n", 0) == 0;
    }, 30000000)) << viewText("You have");

    // Points are counted from the window's top left corner, which is read again for each click in
    // case the window has moved.
    auto click = [&](YPoint where) { ASSERT_EQ(control.Click(current().frame.LeftTop() + where), Y_OK); };
    click(YPoint(15, 81));   // Log on
    EXPECT_TRUE(wait_until([&] { return current().frame.Height() == 93 + 101; }, 30000000));
    // The window is 101 taller by now, but the buttons keep their distance from the top: the Log
    // box is clicked at the same point before and after.
    click(YPoint(112, 74));   // Check Now
    EXPECT_TRUE(wait_until([&] { return list_folder(fIn).size() == 1; }, 60000000));
    EXPECT_TRUE(wait_until([&] {
        return viewText("You have").rfind("You have 1 new message (there is 1 unread message).\n", 0) == 0;
    }, 30000000)) << viewText("You have");
    // Kept outside the lambda so that the text of the last look remains for the checks below. QUIT
    // ends the exchange, so once it shows, the password line must be there too.
    std::string log;
    EXPECT_TRUE(wait_until([&] {
        log = viewText("log");
        return log.find("USER alice\n") != std::string::npos && log.find("QUIT") != std::string::npos;
    }, 30000000)) << log;
    EXPECT_NE(log.find("PASS \xe2\x80\xa2\xe2\x80\xa2\xe2\x80\xa2\xe2\x80\xa2\xe2\x80\xa2\xe2\x80\xa2\n"),
        std::string::npos) << log;
    EXPECT_EQ(log.find("secret"), std::string::npos);

    click(YPoint(15, 81));   // Log off
    EXPECT_TRUE(wait_until([&] { return current().frame.Height() == 93; }, 30000000));
    // Command+W goes to the active window, so the status window is brought to the front and
    // confirmed active first.
    ASSERT_EQ(control.Activate(window), Y_OK);
    ASSERT_TRUE(wait_until([&] { return current().active; }, 30000000));
    ASSERT_EQ(control.PressKey(0x28, Y_COMMAND_KEY), Y_OK);   // Command+W
    EXPECT_TRUE(wait_until([&] { return current().hidden; }, 30000000));

    EXPECT_EQ(YMessenger(Y_MAIL_DAEMON_SIGNATURE).SendMessage(Y_QUIT_REQUESTED), Y_OK);
    EXPECT_EQ(wait_team(postwick, 30000000), Y_OK);
}
