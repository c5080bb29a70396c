// The network settings file: format, rewrites, the model, refused values,
// the file's mode and writers in two processes at once.

#include "sockit/NetSettings.h"
#include "sockit/netdb.h"

#include <testing/TestRoot.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace verdan_test;

namespace {

// Every case puts the one shared settings file into a known state, changes it through direct key
// calls or through a model, and compares the resulting text or looks keys up again. Direct calls
// rewrite the file at once, while a model keeps its edits in memory until it is saved. Because the
// cases share the file, each has to write or remove it before its first check.
std::string path() { return _netconfig_path(); }

// The ASSERT needs a void function, and its failure leaves only this helper: the calling test goes
// on.
void write_file(const std::string& text)
{
    FILE* f = fopen(path().c_str(), "w");
    ASSERT_NE(f, nullptr);
    fputs(text.c_str(), f);
    fclose(f);
}

// Null becomes "<null>", which keeps a missing key apart from an empty value and avoids building a
// string from a null pointer. A value that does not fit the buffer with its terminator also shows
// as "<null>".
std::string find(const char* section, const char* key)
{
    char buffer[256];
    const char* r = _netconfig_find(section, key, buffer, sizeof buffer);
    return r ? r : "<null>";
}

}   // namespace

TEST(SettingsTest, ValuesQuotesAndComments)
{
    write_file("GLOBAL:\n"
               "\tHOSTNAME = mybox\n"
               "\tQUOTED = \"a \\\"b\\\" #c\" # a comment\n"
               "\tPLAIN = one two   # trailing\n"
               "\tEMPTY =\n"
               "interface0: more words\n"
               "\tDEVICECONFIG = ether2000\n");
    // An unquoted value ends before the spaces that precede its comment, while quotes protect a #
    // and allow escaped quotes. A null key asks for the section itself and yields its name,
    // without the words after the colon.
    struct Case {
        const char* section;
        const char* key;
        const char* value;
    } cases[] = {
        {"GLOBAL", "HOSTNAME", "mybox"}, {"GLOBAL", "QUOTED", "a \"b\" #c"}, {"GLOBAL", "PLAIN", "one two"},
        {"GLOBAL", "EMPTY", ""}, {"interface0", "DEVICECONFIG", "ether2000"}, {"GLOBAL", "DEVICECONFIG", "<null>"},
        {"interface0", nullptr, "interface0"}, {"missing", nullptr, "<null>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.section) + "/" + (c.key ? c.key : "-"));
        EXPECT_EQ(find(c.section, c.key), c.value);
    }
    // "mybox" takes five characters and a terminator: size 5 gives null rather than a shortened
    // value, size 6 is just enough.
    char exact[6];
    EXPECT_EQ(_netconfig_find("GLOBAL", "HOSTNAME", exact, 5), nullptr);   // no room for the end
    EXPECT_NE(_netconfig_find("GLOBAL", "HOSTNAME", exact, 6), nullptr);
}

TEST(SettingsTest, ColonLineEndsSection)
{
    write_file("GLOBAL:\n\tA = 1\nnot a header: really\n\tB = 2\n");
    EXPECT_EQ(find("GLOBAL", "A"), "1");
    // B stands below a line with a colon, so it no longer belongs to GLOBAL. The model, checked
    // next, must split the file the same way as the direct lookup.
    EXPECT_EQ(find("GLOBAL", "B"), "<null>");
    net_settings* m = _net_settings_open(nullptr);
    char buffer[16];
    EXPECT_EQ(find_net_setting(m, "GLOBAL", "B", buffer, sizeof buffer), nullptr);
    _net_settings_close(m);
}

TEST(SettingsTest, RewritesKeepOtherLines)
{
    write_file("# head comment\nGLOBAL:\n\tA = 1\n\t# inner comment\ninterface0:\n\tX = y\n");
    // A new key goes after the last line of its section, here behind the inner comment and before
    // interface0.
    EXPECT_EQ(_netconfig_set("GLOBAL", "B", "2"), 0);
    EXPECT_EQ(read_file(path()),
        "# head comment\nGLOBAL:\n\tA = 1\n\t# inner comment\n\tB = 2\ninterface0:\n\tX = y\n");
    // A null value removes the key's line and leaves the comments around it.
    EXPECT_EQ(_netconfig_set("GLOBAL", "A", nullptr), 0);
    EXPECT_EQ(read_file(path()), "# head comment\nGLOBAL:\n\t# inner comment\n\tB = 2\ninterface0:\n\tX = y\n");
    // The leading space has to survive the trip through the file, although plain values lose the
    // spaces around them.
    EXPECT_EQ(_netconfig_set("GLOBAL", "B", " lead"), 0);
    EXPECT_EQ(find("GLOBAL", "B"), " lead");
    // A direct set does not create a section for a key. The section is made by a call of its own
    // with a null key and value.
    EXPECT_EQ(_netconfig_set("missing", "K", "v"), -1);
    EXPECT_EQ(_netconfig_set("newsection", nullptr, nullptr), 0);
    EXPECT_EQ(find("newsection", nullptr), "newsection");
    EXPECT_EQ(_netconfig_set("interface0", "X", "z"), 0);
    EXPECT_EQ(find("interface0", "X"), "z");
}

TEST(SettingsTest, FileIsPrivateAndControlCharactersAreRefused)
{
    // With the file gone, the next call has to create it, so the mode checked below is the one
    // given at creation.
    unlink(path().c_str());
    EXPECT_EQ(_netconfig_set("GLOBAL", nullptr, nullptr), 0);
    EXPECT_EQ(_netconfig_set("GLOBAL", "PASSWORD", "secret"), 0);
    struct stat st;
    ASSERT_EQ(stat(path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // A line break inside a value would start a new line of the file: the third entry would add a
    // section named interface9.
    const char* bad[] = {"a\nb", "a\rb", "x\ninterface9:", "tab\tinside", "bell\a"};
    for (const char* value : bad) {
        SCOPED_TRACE(value);
        EXPECT_EQ(_netconfig_set("GLOBAL", "DNS_DOMAIN", value), -1);
        EXPECT_EQ(set_net_setting(nullptr, "GLOBAL", "DNS_DOMAIN", value), -1);
    }
    EXPECT_EQ(_netconfig_set("GLOBAL", "BAD KEY", "v"), -1);
    EXPECT_EQ(_netconfig_set("x\ny", nullptr, nullptr), -1);
    // The exact text shows that none of the refused calls left anything behind.
    EXPECT_EQ(read_file(path()), "GLOBAL:\n\tPASSWORD = secret\n");
}

TEST(SettingsTest, ModelEditsAndSaves)
{
    write_file("GLOBAL:\n\tA = 1\n# dropped on save\ninterface0:\n\tB = 2\n");
    net_settings* m = _net_settings_open(nullptr);
    // In a model, set returns 0 for a key that exists or a section made, 1 for a key added and -1
    // for a refusal. Setting the value already held counts as no change.
    EXPECT_EQ(set_net_setting(m, "GLOBAL", "A", "1"), 0);
    EXPECT_EQ(_net_settings_changes(m), 0);
    EXPECT_EQ(set_net_setting(m, "GLOBAL", "A", "one"), 0);
    EXPECT_EQ(set_net_setting(m, "GLOBAL", "C", "three"), 1);
    EXPECT_EQ(set_net_setting(m, "nosuch", "C", "three"), -1);
    EXPECT_EQ(set_net_setting(m, "nosuch", nullptr, nullptr), 0);
    EXPECT_EQ(set_net_setting(m, "GLOBAL", "D", "line\nbreak"), -1);
    // The three are A changed, C added and the section nosuch made; the two refused calls add
    // nothing.
    EXPECT_EQ(_net_settings_changes(m), 3);
    EXPECT_EQ(_net_settings_save(m), 1);
    EXPECT_EQ(_net_settings_changes(m), 0);
    EXPECT_EQ(read_file(path()), "GLOBAL:\n\tA = one\n\tC = three\ninterface0:\n\tB = 2\nnosuch:\n");
    std::string backup = root_path() + "/backups/one";
    // The test does not make the backups directory itself, so saving has to create it.
    EXPECT_EQ(_net_settings_save_as(m, backup.c_str()), 1);
    EXPECT_EQ(read_file(backup), read_file(path()));
    std::string blocked = root_path() + "/plainfile";
    write_file("");
    FILE* f = fopen(blocked.c_str(), "w");
    fclose(f);
    // A plain file stands where a directory is needed, so this save must fail, and it reports that
    // with 0.
    EXPECT_EQ(_net_settings_save_as(m, (blocked + "/x").c_str()), 0);
    _net_settings_close(m);
    // A null model writes through and makes a missing section.
    EXPECT_EQ(set_net_setting(nullptr, "mail", "SMTP", "host"), 0);
    EXPECT_EQ(find("mail", "SMTP"), "host");
}

TEST(SettingsTest, ModelSaveKeepsWhatOthersSavedMeanwhile)
{
    write_file("GLOBAL:\n\tHOSTNAME = old\n\tROUTER = 0.0.0.0\nmail:\n\tSMTPHOSTNAME = old.smtp\n");
    // Two programs hold models of the file; others rewrite it key by key.
    net_settings* network = _net_settings_open(nullptr);
    // Both models are loaded before the edits below, so each holds values that are out of date by
    // the time it is saved.
    net_settings* lease = _net_settings_open(nullptr);
    EXPECT_EQ(_netconfig_set("mail", "SMTPHOSTNAME", "new.smtp"), 0);
    EXPECT_EQ(set_net_setting(nullptr, "ppp", "DIAL", "555"), 0);
    EXPECT_EQ(set_net_setting(lease, "GLOBAL", "ROUTER", "10.0.0.1"), 0);
    EXPECT_EQ(_net_settings_save(lease), 1);
    // A value written back as it was loaded is no change of the model's.
    EXPECT_EQ(set_net_setting(network, "GLOBAL", "ROUTER", "0.0.0.0"), 0);
    EXPECT_EQ(set_net_setting(network, "GLOBAL", "HOSTNAME", "new"), 0);
    EXPECT_EQ(set_net_setting(network, "extra", nullptr, nullptr), 0);
    EXPECT_EQ(set_net_setting(network, "extra", "K", "v"), 1);
    EXPECT_EQ(_net_settings_save(network), 1);
    EXPECT_EQ(read_file(path()), "GLOBAL:\n\tHOSTNAME = new\n\tROUTER = 10.0.0.1\nmail:\n\tSMTPHOSTNAME = new.smtp\n"
                                 "ppp:\n\tDIAL = 555\nextra:\n\tK = v\n");
    // The saved model holds what the file holds, and a second save loses nothing.
    char buffer[64];
    EXPECT_STREQ(find_net_setting(network, "mail", "SMTPHOSTNAME", buffer, sizeof buffer), "new.smtp");
    EXPECT_EQ(_net_settings_changes(network), 0);
    EXPECT_EQ(set_net_setting(network, "GLOBAL", "HOSTNAME", "newer"), 0);
    EXPECT_EQ(_net_settings_save(network), 1);
    EXPECT_EQ(find("GLOBAL", "ROUTER"), "10.0.0.1");
    EXPECT_EQ(find("GLOBAL", "HOSTNAME"), "newer");
    _net_settings_close(network);
    _net_settings_close(lease);
}

TEST(SettingsTest, RestoredBackupAndVanishedFileAreWrittenWhole)
{
    std::string backup = path() + ".saved";
    FILE* f = fopen(backup.c_str(), "w");
    ASSERT_NE(f, nullptr);
    fputs("GLOBAL:\n\tHOSTNAME = saved\n", f);
    fclose(f);
    write_file("GLOBAL:\n\tHOSTNAME = current\n\tROUTER = 1.2.3.4\n");
    // A backup made the current file replaces it, keys it lacks included.
    net_settings* restored = _net_settings_open(backup.c_str());
    // From here on, saving goes to the current file instead of the backup the model was read from.
    _net_settings_makedefault(restored);
    EXPECT_EQ(_net_settings_save(restored), 1);
    EXPECT_EQ(read_file(path()), "GLOBAL:\n\tHOSTNAME = saved\n");
    _net_settings_close(restored);
    // A model whose file went away writes all it holds.
    net_settings* m = _net_settings_open(nullptr);
    ASSERT_EQ(unlink(path().c_str()), 0);
    // The result is 1 because ROUTER is new to the model: its file held only HOSTNAME. The save
    // must bring back that unedited key too.
    EXPECT_EQ(set_net_setting(m, "GLOBAL", "ROUTER", "5.6.7.8"), 1);
    EXPECT_EQ(_net_settings_save(m), 1);
    EXPECT_EQ(read_file(path()), "GLOBAL:\n\tHOSTNAME = saved\n\tROUTER = 5.6.7.8\n");
    _net_settings_close(m);
}

TEST(SettingsTest, WritersInTwoProcessesKeepEachOthersChanges)
{
    // Each set rewrites the file as a whole, so two writers that read the same state would lose
    // one of the keys. The section must exist before the fork, since a direct set of a key does
    // not make it.
    write_file("GLOBAL:\n");
    const int kKeys = 60;
    pid_t child = fork();
    if (child == 0) {
        int failures = 0;
        for (int i = 0; i < kKeys; i++)
            failures += _netconfig_set("GLOBAL", ("CHILD" + std::to_string(i)).c_str(), "c") != 0;
        // The count of failures is the exit status; at most 60, it fits the eight bits that
        // waitpid reports. _exit keeps the child from running the rest of the test program.
        _exit(failures);
    }
    for (int i = 0; i < kKeys; i++)
        EXPECT_EQ(_netconfig_set("GLOBAL", ("PARENT" + std::to_string(i)).c_str(), "p"), 0);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    for (int i = 0; i < kKeys; i++) {
        EXPECT_EQ(find("GLOBAL", ("CHILD" + std::to_string(i)).c_str()), "c");
        EXPECT_EQ(find("GLOBAL", ("PARENT" + std::to_string(i)).c_str()), "p");
    }
}

TEST(SettingsTest, HostUserPasswordAndUtilities)
{
    write_file("GLOBAL:\n\tHOSTNAME = abcde\n\tUSERNAME = me\n");
    char small[4];
    // The five-letter name fills all four bytes and leaves no terminator, hence memcmp instead of
    // a string comparison.
    EXPECT_EQ(gethostname(small, 4), 4);
    EXPECT_EQ(memcmp(small, "abcd", 4), 0);
    char buffer[64];
    EXPECT_EQ(getusername(buffer, sizeof buffer), 2);
    EXPECT_STREQ(buffer, "me");
    // With no password in the file the call fails, yet still puts "*" in the buffer.
    EXPECT_EQ(getpassword(buffer, sizeof buffer), -1);
    EXPECT_STREQ(buffer, "*");
    utsname u;
    EXPECT_EQ(uname(&u), 0);
    EXPECT_STREQ(u.sysname, "Verdan");
    EXPECT_STREQ(u.nodename, "abcde");
    write_file("GLOBAL:\n\tHOSTNAME = " + std::string(40, 'h') + "\n");
    uname(&u);
    // Of the 40 letters nodename keeps 31 and is still terminated.
    EXPECT_EQ(std::string(u.nodename), std::string(31, 'h'));
    write_file("GLOBAL:\n");
    uname(&u);
    // Without HOSTNAME, uname still supplies some name, while gethostname below gives an empty one
    // and the length 0.
    EXPECT_STRNE(u.nodename, "");
    EXPECT_EQ(gethostname(buffer, sizeof buffer), 0);
    EXPECT_STREQ(buffer, "");

    // With two parts, the last one fills the remaining three bytes: 10.1 is 10.0.0.1.
    EXPECT_EQ(inet_addr("10.1"), htonl((10u << 24) + 1));
    // A part above 255 wraps instead of being refused: 300 - 256 = 44, and 65793 is 0x010101, so
    // the result is 44.1.1.1.
    EXPECT_EQ(inet_addr("300.1.1.1"), htonl((uint32)(300u << 24) + 65793u));
    EXPECT_EQ(inet_addr("x.1.1.1"), 0xFFFFFFFFu);
    EXPECT_EQ(inet_addr("192.168.0.1"), htonl(0xC0A80001));
    in_addr a {htonl(0xC0A80001)};
    EXPECT_STREQ(inet_ntoa(a), "192.168.0.1");
    ASSERT_NE(getservbyname("ftp", "tcp"), nullptr);
    EXPECT_EQ(getservbyname("ftp", "tcp")->s_port, htons(21));
    // The protocol must match as well as the name.
    EXPECT_EQ(getservbyname("ftp", "udp"), nullptr);
    EXPECT_EQ(getservbyname("telnet", "tcp")->s_port, htons(23));
}
