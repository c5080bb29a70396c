// Postwick's SMTP send session against aiosmtpd (recording every
// envelope) in a network namespace of the test's own, and against
// scripted servers.

#include "SmtpSession.h"

#include "MailPeers.h"
#include "MailTestFiles.h"

#include "Node.h"
#include "NodeInfo.h"
#include "ground/FindDirectory.h"
#include "ground/TypeCodes.h"
#include "post/MailMessage.h"

#include <testing/NetNamespace.h>
#include <testing/TestRoot.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <dlfcn.h>
#include <fstream>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace verdan_test;

// A disk fault for the tests: while armed, a file whose name begins with
// "cutme" reads once, then fails with EIO, as a bad sector in the middle of
// a message would.
static std::atomic<bool> gCutReads{false};

// This definition in the test program takes the place of the C library's read for calls bound
// through the dynamic symbol, so the mail code under test meets the fault without knowing of it.
// Calls that meet no armed "cutme" file go straight on to the library.
extern "C" ssize_t read(int fd, void* buffer, size_t size)
{
    using Read = ssize_t (*)(int, void*, size_t);
    // RTLD_NEXT finds the next definition after this one. Calling read by name here would recurse.
    // The static keeps the result, so the lookup runs once.
    static Read real = reinterpret_cast<Read>(dlsym(RTLD_NEXT, "read"));
    if (gCutReads.load(std::memory_order_relaxed)) {
        char link[64], target[4096];
        snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
        // readlink writes no terminator, so one byte of the buffer is held back for the one set
        // below.
        ssize_t n = readlink(link, target, sizeof target - 1);
        if (n > 0) {
            target[n] = '\0';
            const char* leaf = strrchr(target, '/');
            // A seek by 0 from the current place moves nothing and returns the offset. At offset 0
            // the first read passes; once it has moved the offset, the next one fails. Pipes and
            // sockets cannot seek and give -1, so they are left alone.
            if (leaf != nullptr && strncmp(leaf + 1, "cutme", 5) == 0 && lseek(fd, 0, SEEK_CUR) > 0) {
                errno = EIO;
                return -1;
            }
        }
    }
    return real(fd, buffer, size);
}

namespace {

// Keeps the calls in the order they came, so a test can compare the whole sequence and notice a
// call too many as well as a missing one.
class RecordingStatus : public MailStatus {
public:
    void SetViewState(int32 state) override { fStates.push_back(state); }
    void SetProgress(int32 count, int32 index) override { fProgress.push_back({count, index}); }
    std::vector<int32> fStates;
    std::vector<std::pair<int32, int32>> fProgress;
};

int32 attr_flags(const std::string& path)
{
    // The result of the read is not checked: when nothing is stored the value stays -1, which
    // cannot be mistaken for the 0 of a message that is done with.
    YNode node(path.c_str());
    int32 value = -1;
    node.ReadAttr("MAIL:flags", Y_INT32_TYPE, 0, &value, sizeof value);
    return value;
}

bool exists(const std::string& path)
{
    // lstat looks at the entry itself, so a symbolic link counts as existing even when its target
    // is gone.
    struct stat info;
    return lstat(path.c_str(), &info) == 0;
}

// The paths of the files in a folder, without the dot files.
std::vector<std::string> list_paths(const std::string& folder)
{
    // The order is whatever readdir gives, so callers must not rely on it. A folder that cannot be
    // opened gives an empty list, the same as an empty folder.
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* e = readdir(dir)) {
            if (e->d_name[0] != '.')
                names.push_back(folder + "/" + e->d_name);
        }
        closedir(dir);
    }
    return names;
}

// A queued message through the mail kit.
std::string queue(const std::string& from, const std::string& to, const std::string& body, bool keep = false)
{
    YMailMessage message;
    message.AddHeaderField("From: ", from.c_str());
    message.AddHeaderField("To: ", to.c_str());
    message.AddHeaderField("Subject: ", "test");
    message.AddContent(body.data(), (int32)body.size());
    // The second argument is the reverse of keep: true has the file deleted once it is sent, false
    // leaves it in place to be marked. EXPECT is used because the fatal ASSERT macros work only in
    // functions that return void.
    EXPECT_EQ(message.Send(false, !keep), Y_OK);
    return message.QueuedPath();
}

// gtest builds a new fixture object for each test, so log, status and namespace start fresh. The
// files below the home folder outlive the object, which is why SetUp clears them.
class SmtpPeer : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal assertion inside a helper only leaves that helper. The wrapper makes SetUp
        // return too, and gtest then skips the test body.
        ASSERT_NO_FATAL_FAILURE(require_peers({"socat", "aiosmtpd"}));
        ASSERT_NO_FATAL_FAILURE(start_net_server(fNs, fServices));
        std::string home;
        ASSERT_EQ(find_directory(Y_USER_DIRECTORY, &home, true), Y_OK);
        fOut = home + "/mail/out";
        // Nothing of an earlier test stays queued.
        run_command("rm -rf '" + home + "/mail'");
    }

    // Kept out of SetUp because the scripted servers and opensmtpd listen on port 25 of the same
    // namespace themselves.
    void StartRecorder()
    {
        fRecords = start_smtp_recorder(fNs, &fRecorder);
        ASSERT_FALSE(fRecords.empty()) << "aiosmtpd did not start";
    }

    void TearDown() override
    {
        // The id is still -1 in tests that started no recorder, and TearDown also runs after a
        // SetUp that failed.
        if (fRecorder > 0)
            fNs.Stop(fRecorder);
    }

    // The transactions the recorder saw, in order: (from, recipients, data).
    struct Record {
        std::string from, rcpt, data;
    };
    std::vector<Record> Records()
    {
        std::vector<Record> records;
        // Transactions are numbered from 0 without gaps, and the first missing ".from" file ends
        // the loop. Each call reads them all again, so a second run within one test adds to the
        // count instead of starting over.
        for (int n = 0; exists(fRecords + "/" + std::to_string(n) + ".from"); n++) {
            std::string base = fRecords + "/" + std::to_string(n);
            records.push_back({read_file(base + ".from"), read_file(base + ".rcpt"), read_file(base + ".data")});
        }
        return records;
    }

    // Members are destroyed in reverse order, so the services go before the namespace that was
    // handed to start_net_server with them.
    NetNamespace fNs;
    Services fServices;
    // Every session of a test appends to this one log. Tests that check a later run on its own
    // must clear fText first.
    TextLog fLog;
    RecordingStatus fStatus;
    std::string fOut, fRecords;
    pid_t fRecorder = -1;
};

}   // namespace

// Two messages go out in one run, one to be deleted and one to be kept, so both ends of a queued
// file are checked along with the envelope, the log and the progress calls.
TEST_F(SmtpPeer, SendsQueuedMessagesByteEqualAndSkipsRefusedRecipient)
{
    StartRecorder();
    // The body has each case of SMTP dot doubling. A lone "." sent as it is would end the message
    // early, and "..two dots" would lose a dot at the server. Doubled, "." travels as ".." and
    // arrives as "." again. The last line has no line end.
    std::string body = "First line\n.\n..two dots\n.leading\nlast line";
    std::string first = queue("Alice <alice@example.org>", "bob@example.org, refused@example.org, carol@example.org", body);
    // The bytes must be taken before the session runs, because it deletes this file after sending.
    std::string queued = read_file(first);
    std::string kept = queue("alice@example.org", "dave@example.org", "keep me", true);
    SmtpSession session(fLog, fStatus);
    ASSERT_EQ(session.SendMail("127.0.0.1"), Y_OK) << fLog.fText;
    std::vector<Record> records = Records();
    ASSERT_EQ(records.size(), 2u) << fLog.fText;
    // The query gives no order: match by recipients.
    const Record& a = records[0].rcpt.find("bob") != std::string::npos ? records[0] : records[1];
    // Comparing addresses picks whichever record the line above did not, so the two references
    // cannot name the same one.
    const Record& b = &a == &records[0] ? records[1] : records[0];
    EXPECT_EQ(a.from, "alice@example.org");
    EXPECT_EQ(a.rcpt, "bob@example.org\ncarol@example.org\n");
    EXPECT_EQ(a.data, queued);   // dots doubled on the way, undone by the server
    EXPECT_EQ(b.rcpt, "dave@example.org\n");
    EXPECT_FALSE(exists(first));   // sent and not to be kept: deleted
    EXPECT_TRUE(exists(kept));
    EXPECT_EQ(attr_string(kept, "MAIL:status"), "Sent");
    EXPECT_EQ(attr_flags(kept), 0);
    EXPECT_NE(fLog.fText.find("Verdan: MAIL FROM:<alice@example.org>\n"), std::string::npos) << fLog.fText;
    EXPECT_NE(fLog.fText.find("SMTP: 550 5.1.1 no such user\n"), std::string::npos);
    EXPECT_EQ(fStatus.fStates, std::vector<int32>({3}));
    // The index counts from 1 up to the number of messages: {2, 1}, then {2, 2}. The refused
    // recipient in the first message adds no step.
    EXPECT_EQ(fStatus.fProgress, (std::vector<std::pair<int32, int32>>({{2, 1}, {2, 2}})));
    // Nothing is left to send: no connection at all.
    fLog.fText.clear();
    EXPECT_EQ(session.SendMail("127.0.0.1"), Y_OK);
    EXPECT_EQ(fLog.fText, "");
    // The queue is empty here, and yet the result is not Y_OK as above: a missing server name is
    // reported even with nothing to send.
    EXPECT_EQ(session.SendMail(""), kMailUnknownHost);
}

// A reader that waits for a message's status (the mail windows, the tests)
// and then reads its flags finds the flags of that status, never the queued
// ones: the daemon marks a message as one change.
TEST_F(SmtpPeer, AMarkedMessageNeverShowsItsStatusBesideItsOldFlags)
{
    StartRecorder();
    std::vector<std::string> paths;
    for (int i = 0; i < 12; i++) {
        // Every third one is refused whole and marked "Error"; the others "Sent".
        const char* to = i % 3 == 2 ? "refused@example.org" : "bob@example.org";
        // The messages are kept, since a sent one would otherwise be deleted and leave no marks to
        // read.
        paths.push_back(queue("<alice@example.org>", to, "message " + std::to_string(i), true));
    }
    std::atomic<bool> done{false};
    std::atomic<int> torn{0}, marked{0};
    // A plain string is enough although two threads use it: fetch_add returns 0 to one call only,
    // so it is written once, and the main thread reads it after the join.
    std::string seen;
    std::thread reader([&] {
        std::vector<std::unique_ptr<YNode>> nodes;
        for (const std::string& path : paths)
            nodes.push_back(std::make_unique<YNode>(path.c_str()));
        std::vector<bool> counted(paths.size(), false);
        // A last whole pass after the session has ended: every mark is seen.
        for (bool last = false; !last;) {
            // The flag is read before the pass, not after it. A pass that starts with done set
            // sees the final marks of all messages, whereas a check at the end could stop after a
            // pass that had run too early.
            last = done.load();
            for (size_t i = 0; i < nodes.size(); i++) {
                char status[16] = {};
                // One byte less than the buffer is read, so the zeroed array keeps its terminator
                // whatever the attribute holds.
                if (nodes[i]->ReadAttr("MAIL:status", Y_STRING_TYPE, 0, status, sizeof status - 1) <= 0)
                    continue;
                if (strcmp(status, "Sent") != 0 && strcmp(status, "Error") != 0)
                    continue;
                // The flags must be read after the status. The other way round, a mark made
                // between the two reads would pair old flags with a new status and be counted as
                // torn though the daemon had done it in one change.
                int32 flags = -1;
                ssize_t got = nodes[i]->ReadAttr("MAIL:flags", Y_INT32_TYPE, 0, &flags, sizeof flags);
                if (got != (ssize_t)sizeof flags || flags != 0) {
                    if (torn.fetch_add(1) == 0)
                        seen = std::string(status) + " with flags " + (got == (ssize_t)sizeof flags ? std::to_string(flags) : "missing");
                }
                if (!counted[i]) {
                    counted[i] = true;
                    marked++;
                }
            }
        }
    });
    SmtpSession session(fLog, fStatus);
    // Messages 2, 5, 8 and 11 are refused, so the run reports failure although the other eight
    // were sent. This must not be an ASSERT: returning here would destroy a thread that was not
    // joined, which ends the program.
    EXPECT_EQ(session.SendMail("127.0.0.1"), kMailSendFailed) << fLog.fText;
    // The reader loops until it sees this, so it has to be set before the join.
    done = true;
    reader.join();
    EXPECT_EQ(marked.load(), (int)paths.size());
    EXPECT_EQ(torn.load(), 0) << "seen: " << seen;
    for (size_t i = 0; i < paths.size(); i++) {
        EXPECT_EQ(attr_string(paths[i], "MAIL:status"), i % 3 == 2 ? "Error" : "Sent");
        EXPECT_EQ(attr_flags(paths[i]), 0);
    }
}

TEST_F(SmtpPeer, RecipientListsLongerThanAKilobyteGoOutWhole)
{
    StartRecorder();
    std::string list, expected;
    for (int i = 0; i < 80; i++) {
        std::string address = "person" + std::to_string(i) + "@example.org";
        // The 80 entries with their brackets and commas come to 1829 characters, well over the
        // 1024 checked below.
        list += (i ? ",<" : "<") + address + ">";
        expected += address + "\n";
    }
    // The envelope's list is longer than the first read of an attribute.
    ASSERT_GT(list.size(), 1024u);
    // The content has no To field, so the recipients can only come from the envelope list given
    // here.
    std::string path = queue_raw("many", "Subject: many\r\n\r\nto many\r\n", "<alice@example.org>", list);
    SmtpSession session(fLog, fStatus);
    ASSERT_EQ(session.SendMail("127.0.0.1"), Y_OK) << fLog.fText;
    std::vector<Record> records = Records();
    ASSERT_EQ(records.size(), 1u) << fLog.fText;
    EXPECT_EQ(records[0].rcpt, expected);
    EXPECT_FALSE(exists(path));

    // Queued by the kit, the same list in the To field: its header line is
    // folded, so the server takes it whole.
    std::string to;
    for (int i = 0; i < 80; i++)
        to += (i ? ", person" : "person") + std::to_string(i) + "@example.org";
    std::string second = queue("alice@example.org", to, "to many again");
    std::string queued = read_file(second);
    ASSERT_EQ(session.SendMail("127.0.0.1"), Y_OK) << fLog.fText;
    records = Records();
    ASSERT_EQ(records.size(), 2u) << fLog.fText;
    // Index 1, as the transaction of the first half is still on record at index 0.
    EXPECT_EQ(records[1].rcpt, expected);
    EXPECT_EQ(records[1].data, queued);
}

// With a lone dot followed by QUIT, a dot sent undoubled would end the message there, and the
// server would take the next line of the text as a command.
TEST_F(SmtpPeer, BareLinesAndLoneDotsGoOutAsSmtpText)
{
    StartRecorder();
    // Bare LF and CRLF ends are mixed and the last line has none. What arrives has CRLF after
    // every line: LF gains a CR, the existing CRLF does not gain a second one, and "after" is
    // given its line end.
    std::string path = queue_raw("raw", "Subject: raw\n\nbefore\n.\nQUIT\n.\r\nafter", "<alice@example.org>",
        "<bob@example.org>");
    // An entry that cannot be opened as a message is passed over.
    std::string folder = fOut + "/folder";
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    int32 flags = 1;
    // The attribute makes the folder look like a queued message, so the session gets as far as
    // trying to open it. Passing it over does not spoil the result, which stays Y_OK.
    YNode(folder.c_str()).WriteAttr("MAIL:flags", Y_INT32_TYPE, 0, &flags, sizeof flags);
    SmtpSession session(fLog, fStatus);
    ASSERT_EQ(session.SendMail("127.0.0.1"), Y_OK) << fLog.fText;
    EXPECT_NE(fLog.fText.find("Verdan: Error opening message\n"), std::string::npos) << fLog.fText;
    std::vector<Record> records = Records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].data, "Subject: raw\r\n\r\nbefore\r\n.\r\nQUIT\r\n.\r\nafter\r\n");
    EXPECT_FALSE(exists(path));
}

TEST_F(SmtpPeer, AllRecipientsRefusedMarksErrorAndNoticeNeverLoops)
{
    StartRecorder();
    // The sender's own address is one the recorder refuses too. The failure notice goes to that
    // address, so the second run below can make the notice fail in turn.
    std::string failed = queue("<refused-sender@example.org>", "refused1@example.org, refused2@example.org", "x");
    std::string trash;
    ASSERT_EQ(find_directory(Y_TRASH_DIRECTORY, &trash, true), Y_OK);
    std::string trashed = queue("alice@example.org", "bob@example.org", "in the trash");
    std::string moved = trash + "/" + trashed.substr(trashed.rfind('/') + 1);
    // A rename keeps the file's attributes, so the message is still flagged as pending and only
    // its place tells the session to leave it.
    ASSERT_EQ(rename(trashed.c_str(), moved.c_str()), 0);

    SmtpSession session(fLog, fStatus);
    EXPECT_EQ(session.SendMail("127.0.0.1"), kMailSendFailed) << fLog.fText;
    EXPECT_TRUE(Records().empty());
    EXPECT_EQ(attr_string(failed, "MAIL:status"), "Error");
    EXPECT_EQ(attr_flags(failed), 0);
    // No recipient was accepted, so the transaction is dropped with RSET before any data is sent.
    EXPECT_NE(fLog.fText.find("Verdan: RSET\n"), std::string::npos);
    EXPECT_EQ(attr_flags(moved), Y_MAIL_PENDING);   // never sent from the trash
    // The notice waits in the queue, to the sender, the message enclosed.
    std::vector<std::string> queued = list_paths(fOut);
    // The failed message itself and the notice. The failed one stays even though it was queued to
    // be deleted after sending.
    ASSERT_EQ(queued.size(), 2u);
    std::string notice = queued[0] == failed ? queued[1] : queued[0];
    EXPECT_EQ(attr_string(notice, "MAIL:from"), "<Postwick>");
    EXPECT_EQ(attr_string(notice, "MAIL:recipients"), "<refused-sender@example.org>");
    EXPECT_EQ(attr_flags(notice), Y_MAIL_PENDING | Y_MAIL_SAVE);
    std::string text = read_file(notice);
    EXPECT_NE(text.find("Subject: ERROR\r\n"), std::string::npos);
    EXPECT_NE(text.find("The following message failed to be sent...\r\n\r\n550 5.1.1 no such user\r\n"),
        std::string::npos) << text;

    // The notice itself fails (its recipient is refused): no notice of the
    // notice, and nothing is queued again.
    fLog.fText.clear();
    // Only the notice is tried in this run: the first message lost its pending flag when it was
    // marked.
    EXPECT_EQ(session.SendMail("127.0.0.1"), kMailSendFailed) << fLog.fText;
    EXPECT_EQ(attr_string(notice, "MAIL:status"), "Error");
    EXPECT_EQ(list_paths(fOut).size(), 2u);
    fLog.fText.clear();
    // Both files now have their flags cleared, so nothing is picked up, and the empty log shows
    // that no server was spoken to.
    EXPECT_EQ(session.SendMail("127.0.0.1"), Y_OK);
    EXPECT_EQ(fLog.fText, "");
}

// A line break copied into a command would end it there, and the rest of the address would be read
// by the server as a command of its own. The break is tried in the recipient and in the sender.
TEST_F(SmtpPeer, AddressesWithLineBreaksNeverReachTheServer)
{
    StartRecorder();
    std::string injected = queue_raw("inject", "Subject: x\r\n\r\nbody\r\n", "<alice@example.org>",
        "<bob@example.org>\r\nRCPT TO:<mallory@example.org>");
    std::string sender = queue_raw("sender", "Subject: y\r\n\r\nbody\r\n",
        "<alice@example.org>\r\nRCPT TO:<mallory@example.org>", "<bob@example.org>");
    // A good message in the same run shows that the bad ones fail alone and do not stop the rest.
    std::string fine = queue_raw("fine", "Subject: z\r\n\r\nbody\r\n", "<alice@example.org>", "<carol@example.org>");
    // Without a sender nothing is sent either.
    std::string anonymous = queue_raw("anonymous", "Subject: w\r\n\r\nbody\r\n", "", "<dave@example.org>");
    // The attribute is to be missing altogether, not just empty.
    YNode(anonymous.c_str()).RemoveAttr("MAIL:from");
    SmtpSession session(fLog, fStatus);
    EXPECT_EQ(session.SendMail("127.0.0.1"), kMailSendFailed);
    EXPECT_EQ(attr_string(anonymous, "MAIL:status"), "Error");
    // The recipient is not even in the log, so this message was given up before its RCPT command.
    EXPECT_EQ(fLog.fText.find("dave"), std::string::npos);
    std::vector<Record> records = Records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].rcpt, "carol@example.org\n");
    EXPECT_EQ(fLog.fText.find("mallory"), std::string::npos) << fLog.fText;
    EXPECT_EQ(attr_string(injected, "MAIL:status"), "Error");
    EXPECT_EQ(attr_string(sender, "MAIL:status"), "Error");
    EXPECT_FALSE(exists(fine));
}

// The body cannot be read to its end: the server must not get a cut
// message, and the message must not be lost.
TEST_F(SmtpPeer, AMessageUnreadablePartWayStaysQueuedAndIsNotDelivered)
{
    StartRecorder();
    std::string bytes = "Subject: long\r\n\r\n";
    // The fault lets the first read through, so the message has to be larger than one read returns
    // for a part of it to be sent before the error.
    for (int i = 0; bytes.size() < 200000; i++)
        bytes += "line " + std::to_string(i) + " of a long message\r\n";
    std::string path = queue_raw("cutme", bytes, "<alice@example.org>", "<bob@example.org>");
    SmtpSession session(fLog, fStatus);
    // Armed only around the run. The result goes into a variable and the flag is cleared first,
    // because read_file below reads the same file and would meet the fault as well.
    gCutReads = true;
    status_t result = session.SendMail("127.0.0.1");
    gCutReads = false;
    EXPECT_EQ(result, kMailSendFailed) << fLog.fText;
    EXPECT_NE(fLog.fText.find("Verdan: Error reading message\n"), std::string::npos) << fLog.fText;
    // The lone dot is what completes a message in SMTP. Without it the server has to discard what
    // it was sent so far.
    EXPECT_EQ(fLog.fText.find("Verdan: .\n"), std::string::npos) << fLog.fText;
    EXPECT_TRUE(Records().empty());
    ASSERT_TRUE(exists(path));
    EXPECT_EQ(read_file(path), bytes);
    // Nothing was marked: a message refused for good would have flags 0 and the status "Error".
    EXPECT_EQ(attr_flags(path), 1);
    EXPECT_EQ(attr_string(path, "MAIL:status"), "<none>");

    // Readable again, it goes out whole on the next run.
    fLog.fText.clear();
    EXPECT_EQ(session.SendMail("127.0.0.1"), Y_OK) << fLog.fText;
    std::vector<Record> records = Records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].data, bytes);
    EXPECT_FALSE(exists(path));
}

TEST_F(SmtpPeer, ScriptedServers)
{
    // Swallows the message up to the closing dot. The shell's read strips the LF but leaves the
    // CR, so the line is compared with a dot and a CR.
    const std::string data = "while read l; do [ \"$l\" = \"$(printf '.\\r')\" ] && break; done; ";
    // A script plays the server's side of one connection: it greets first, then each "read a"
    // takes one command line (hello, sender, recipient, DATA) and the printf after it is the
    // reply. The reads must match the commands one for one, or both sides wait for each other.
    struct Case {
        const char* name;
        std::string script;
        status_t result;
        bool sent;
    } cases[] = {
        {"multi-line greeting and replies",
            "printf '220-first line\\r\\n220-second\\r\\n220 ready\\r\\n'; read a; printf '250-hello\\r\\n250 ok\\r\\n'; "
            "read a; printf '250-sender\\r\\n250 ok\\r\\n'; read a; printf '250 ok\\r\\n'; read a; printf '354 go\\r\\n'; "
                + data + "printf '250 queued\\r\\n'; read a; printf '221 bye\\r\\n'",
            Y_OK, true},
        {"greeting without a code", "printf 'hello there\\r\\n'; read a", kMailCannotConnect, false},
        {"endless continuation", "printf '220 hi\\r\\n'; read a; while :; do printf '250-more\\r\\n'; done",
            kMailCannotConnect, false},
        {"closing after DATA",
            "printf '220 hi\\r\\n'; read a; printf '250 ok\\r\\n'; read a; printf '250 ok\\r\\n'; read a; "
            "printf '250 ok\\r\\n'; read a; printf '354 go\\r\\n'; " + data,
            kMailCannotConnect, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        run_command("rm -rf '" + fOut + "'");
        std::string path = queue("<alice@example.org>", "bob@example.org", "hello", true);
        std::string script = root_path() + "/smtp" + std::to_string(n++) + ".sh";
        // The temporary stream is destroyed at the end of the statement, so the script is written
        // out and closed before socat is started.
        std::ofstream(script) << c.script << "\n";
        // Without the fork option socat serves a single connection and exits. The exec makes the
        // returned pid that of socat and not of a shell around it.
        pid_t peer = fNs.Spawn("exec socat TCP-LISTEN:25,reuseaddr EXEC:'sh " + script + "'");
        // The list of listening sockets is searched instead of trying to connect, since a trial
        // connection would use up the only one socat accepts.
        ASSERT_TRUE(wait_until([&] { return fNs.Run("ss -ltn | grep -q ':25 '") == 0; }, 20000000));
        SmtpSession session(fLog, fStatus);
        EXPECT_EQ(session.SendMail("127.0.0.1"), c.result) << fLog.fText;
        // A connection that broke leaves the message "Pending" for a later run; "Error" is kept
        // for kMailSendFailed, which none of these cases expects.
        EXPECT_EQ(attr_string(path, "MAIL:status"), c.sent ? "Sent" : c.result == kMailSendFailed ? "Error" : "Pending");
        fNs.Stop(peer);
        // The port must be free again, or the next case could take this listener for its own.
        wait_until([&] { return fNs.Run("ss -ltn | grep -q ':25 '") != 0; }, 20000000);
        fLog.fText.clear();
    }
}

TEST_F(SmtpPeer, AMessageTheServerTookIsRemovedWhenTheNextOneFails)
{
    // The server takes one message, then ends the connection at the next
    // sender.
    const std::string data = "while read l; do [ \"$l\" = \"$(printf '.\\r')\" ] && break; done; ";
    // The last "read a" takes the second message's MAIL command. Then the script ends and the
    // connection closes without a reply.
    std::string script = root_path() + "/smtp-one.sh";
    std::ofstream(script) << "printf '220 hi\\r\\n'; read a; printf '250 ok\\r\\n'; read a; printf '250 ok\\r\\n'; "
                          << "read a; printf '250 ok\\r\\n'; read a; printf '354 go\\r\\n'; " << data
                          << "printf '250 queued\\r\\n'; read a\n";
    std::string first = queue("<alice@example.org>", "bob@example.org", "one");
    std::string second = queue("<alice@example.org>", "carol@example.org", "two");
    pid_t peer = fNs.Spawn("exec socat TCP-LISTEN:25,reuseaddr EXEC:'sh " + script + "'");
    ASSERT_TRUE(wait_until([&] { return fNs.Run("ss -ltn | grep -q ':25 '") == 0; }, 20000000));
    SmtpSession session(fLog, fStatus);
    EXPECT_EQ(session.SendMail("127.0.0.1"), kMailCannotConnect) << fLog.fText;
    // One was taken and is gone; the other was never tried and stays
    // queued as it was.
    ASSERT_NE(exists(first), exists(second)) << fLog.fText;
    // The session may take either message first, so the test finds out from the files which one is
    // left.
    std::string left = exists(first) ? first : second;
    EXPECT_EQ(attr_string(left, "MAIL:status"), "Pending");
    EXPECT_EQ(attr_flags(left), Y_MAIL_PENDING);
    fNs.Stop(peer);
}

TEST_F(SmtpPeer, OnlyAPermanentAnswerFailsAMessageAndALostSessionLeavesTheRestQueued)
{
    const std::string data = "while read l; do [ \"$l\" = \"$(printf '.\\r')\" ] && break; done; ";
    // The pieces are put together into whole dialogues: greet covers the greeting and the hello,
    // and take is one complete transaction from the sender to the "250 queued".
    const std::string greet = "printf '220 hi\\r\\n'; read a; printf '250 ok\\r\\n'; ";
    const std::string take = "read a; printf '250 ok\\r\\n'; read a; printf '250 ok\\r\\n'; read a; "
                             "printf '354 go\\r\\n'; " + data + "printf '250 queued\\r\\n'; ";
    // The three counts add up to 3 in each case, and kMailSendFailed is expected just where one
    // message failed for good. A 4xx reply gives kMailCannotConnect even when the connection
    // lasts. A failed message stays beside its notice: with 2 sent and 1 failed, 3 - 2 + 1 = 2
    // files remain.
    struct Case {
        const char* name;
        std::string script;
        status_t result;
        int sent, failed, queued;   // of the three messages
    } cases[] = {
        {"connection dropped at the second sender", greet + take + "read a", kMailCannotConnect, 1, 0, 2},
        {"421 at the first sender", greet + "read a; printf '421 closing\\r\\n'", kMailCannotConnect, 0, 0, 3},
        {"500 to the first sender, then the server hangs up",
            greet + "read a; printf '500 what\\r\\n'", kMailSendFailed, 0, 1, 2},
        {"550 to the first sender, the others taken",
            greet + "read a; printf '550 no\\r\\n'; read a; printf '250 reset\\r\\n'; " + take + take
                + "read a; printf '221 bye\\r\\n'",
            kMailSendFailed, 2, 1, 0},
        {"451 after the first message's data, the others taken",
            greet + "read a; printf '250 ok\\r\\n'; read a; printf '250 ok\\r\\n'; read a; "
                "printf '354 go\\r\\n'; " + data + "printf '451 later\\r\\n'; " + take + take
                + "read a; printf '221 bye\\r\\n'",
            kMailCannotConnect, 2, 0, 1},
        {"a refused recipient for now keeps it queued",
            greet + "read a; printf '250 ok\\r\\n'; read a; printf '452 full\\r\\n'; read a; "
                "printf '250 reset\\r\\n'; " + take + take + "read a; printf '221 bye\\r\\n'",
            kMailCannotConnect, 2, 0, 1},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        run_command("rm -rf '" + fOut + "'");
        std::vector<std::string> paths;
        for (const char* to : {"bob@example.org", "carol@example.org", "dave@example.org"})
            paths.push_back(queue("<alice@example.org>", to, "hello"));
        std::string script = root_path() + "/smtp-session" + std::to_string(n++) + ".sh";
        std::ofstream(script) << c.script << "\n";
        pid_t peer = fNs.Spawn("exec socat TCP-LISTEN:25,reuseaddr EXEC:'sh " + script + "'");
        ASSERT_TRUE(wait_until([&] { return fNs.Run("ss -ltn | grep -q ':25 '") == 0; }, 20000000));
        SmtpSession session(fLog, fStatus);
        EXPECT_EQ(session.SendMail("127.0.0.1"), c.result) << fLog.fText;
        // Only counts are compared, as the order in which the session takes the messages is open.
        // A message in some unexpected state is counted nowhere, so the sums below come out short.
        int sent = 0, failed = 0, queued = 0;
        for (const std::string& path : paths) {
            if (!exists(path))
                sent++;
            else if (attr_string(path, "MAIL:status") == "Error")
                failed++;
            else if (attr_string(path, "MAIL:status") == "Pending" && attr_flags(path) == Y_MAIL_PENDING)
                queued++;
        }
        EXPECT_EQ(sent, c.sent) << fLog.fText;
        EXPECT_EQ(failed, c.failed) << fLog.fText;
        EXPECT_EQ(queued, c.queued) << fLog.fText;
        // A failure notice only for the message that failed.
        EXPECT_EQ(list_paths(fOut).size(), (size_t)(3 - c.sent + c.failed));
        fNs.Stop(peer);
        wait_until([&] { return fNs.Run("ss -ltn | grep -q ':25 '") != 0; }, 20000000);
        fLog.fText.clear();
    }
}

// opensmtpd delivers into a maildir: the delivered file is the queued
// message behind the trace fields the server puts in front (a maildir
// holds LF line ends).
TEST_F(SmtpPeer, OpensmtpdDeliversTheQueuedBytes)
{
    // SetUp asks only for socat and aiosmtpd, so this further program is checked here.
    ASSERT_TRUE(NetNamespace::HaveProgram("smtpd")) << "smtpd is missing: install the package opensmtpd";
    std::string dir = root_path() + "/opensmtpd";
    // Delivery runs as the user opensmtpd, who must be able to pass through the test's root folder
    // to reach the maildir.
    chmod(root_path().c_str(), 0755);
    mkdir(dir.c_str(), 0755);
    for (const char* d : {"/Maildir", "/Maildir/new", "/Maildir/cur", "/Maildir/tmp"})
        mkdir((dir + d).c_str(), 0755);
    run_command("chown -R opensmtpd '" + dir + "/Maildir'");
    std::ofstream(dir + "/virtuals") << "@ opensmtpd\n";
    std::ofstream(dir + "/smtpd.conf") << "table virtuals file:" << dir << "/virtuals\n"
                                       << "listen on 127.0.0.1 port 25\n"
                                       << "action \"deliver\" maildir \"" << dir << "/Maildir\" virtual <virtuals>\n"
                                       << "match from any for any action \"deliver\"\n";
    // Its queue lives under /var/spool and its control socket under /run:
    // tmpfs folders of its own mount namespace, so nothing reaches the
    // host's and servers of parallel tests never meet.
    pid_t smtpd = fNs.Spawn("exec unshare -m --propagation private sh -c 'mount -t tmpfs none /var/spool && "
                            "mount -t tmpfs none /run && "
                            "exec smtpd -d -f " + dir + "/smtpd.conf' > " + dir + "/smtpd.log 2>&1");
    ASSERT_TRUE(wait_until([&] { return fNs.Run("ss -ltn | grep -q '127.0.0.1:25 '") == 0; }, 30000000))
        << read_file(dir + "/smtpd.log");

    YMailMessage message;
    message.AddHeaderField("From: ", "Alice <alice@example.org>");
    message.AddHeaderField("To: ", "bob@example.org");
    // Date and Message-ID are given because a mail server may add them when they are missing, and
    // the comparison of the bytes would then fail.
    message.AddHeaderField("Date: ", "Tue, 15 Nov 1994 08:12:31 +0000");
    message.AddHeaderField("Message-ID: ", "<one@example.org>");
    message.AddHeaderField("Subject: ", "through opensmtpd");
    std::string body = "line\n.\n..\n.x\n";
    // Adds 2000 lines of 71 bytes, 142000 in all, after the dot cases. The letter changes from
    // line to line, so a lost or repeated stretch shows up in the comparison.
    for (int i = 0; i < 2000; i++)
        body += std::string(70, (char)('a' + i % 26)) + "\n";
    message.AddContent(body.data(), (int32)body.size());
    ASSERT_EQ(message.Send(false, true), Y_OK);
    std::string queued = read_file(message.QueuedPath());

    SmtpSession session(fLog, fStatus);
    ASSERT_EQ(session.SendMail("127.0.0.1"), Y_OK) << fLog.fText << read_file(dir + "/smtpd.log");
    std::vector<std::string> delivered;
    // SendMail returns once the server has accepted the message, and delivery follows later. A
    // maildir file is written in tmp and then moved to new, so one that appears here is complete.
    ASSERT_TRUE(wait_until([&] { return !(delivered = list_paths(dir + "/Maildir/new")).empty(); }, 30000000))
        << read_file(dir + "/smtpd.log");
    ASSERT_EQ(delivered.size(), 1u);
    std::string text = read_file(delivered[0]);
    // Drop the trace fields (and their folded lines).
    size_t at = 0;
    // Stops at the first line that is neither a trace field nor a folded continuation, and at is
    // then the start of the message's own header. Trace names further down are not touched.
    for (;;) {
        size_t end = text.find('\n', at);
        ASSERT_NE(end, std::string::npos);
        std::string line = text.substr(at, end - at);
        if (line.rfind("Return-Path:", 0) != 0 && line.rfind("Delivered-To:", 0) != 0
            && line.rfind("Received:", 0) != 0 && line[0] != '\t' && line[0] != ' ')
            break;
        at = end + 1;
    }
    std::string expected;
    // The queued file has CRLF line ends and the delivered one LF, so the CRs are dropped before
    // comparing.
    for (char c : queued) {
        if (c != '\r')
            expected += c;
    }
    EXPECT_EQ(text.substr(at), expected);
    EXPECT_FALSE(exists(message.QueuedPath()));
    // Each stage of the spawn line hands over with exec, so this pid belongs to smtpd itself.
    fNs.Stop(smtpd, 15);
}
