// The mail kit's settings calls without a running daemon: the "mail"
// section of the network settings file, the scrambled password, the
// field cut-offs and the answers when no daemon runs.

#include "post/MailSettings.h"

#include "sockit/NetSettings.h"

#include <testing/TestRoot.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

using namespace verdan_test;

namespace {

// Reads the stored text of a key directly from the file, past the calls under test, so the tests
// can check what was written and not just that it reads back.
std::string setting(const char* key)
{
    char buffer[512];
    return _netconfig_find(Y_MAIL_SECTION, key, buffer, sizeof buffer) ? buffer : "<none>";
}

class MailSettings : public ::testing::Test {
protected:
    // Each test of the fixture starts without a settings file. The result is ignored because the
    // file may not exist.
    void SetUp() override { remove(_netconfig_path()); }
};

}   // namespace

TEST_F(MailSettings, DefaultsWithoutFile)
{
    mail_pop_account account;
    // Fills the account with a pattern so that a field the call does not set cannot pass for an
    // empty string or a zero by chance.
    memset(&account, 0x55, sizeof account);
    ASSERT_EQ(get_pop_account(&account), Y_OK);
    EXPECT_STREQ(account.pop_name, "");
    EXPECT_STREQ(account.pop_password, "");
    EXPECT_STREQ(account.pop_host, "");
    EXPECT_EQ(account.days, 0);
    EXPECT_EQ(account.interval, 900);
    // Times are seconds of the day: 32400 is 9 * 3600, nine o'clock, and 61200 is 17 * 3600.
    EXPECT_EQ(account.begin_time, 32400);
    EXPECT_EQ(account.end_time, 61200);
    mail_notification notification;
    ASSERT_EQ(get_mail_notification(&notification), Y_OK);
    EXPECT_FALSE(notification.alert);
    EXPECT_TRUE(notification.beep);
    // Starts non-empty, so the empty result shows that the call wrote a terminator.
    char host[64] = "x";
    ASSERT_EQ(get_smtp_host(host), Y_OK);
    EXPECT_STREQ(host, "");
    EXPECT_EQ(get_pop_account(&account, 1), Y_BAD_INDEX);
}

TEST_F(MailSettings, WrittenWithoutDaemonAndReadBack)
{
    mail_pop_account account {};
    strcpy(account.pop_name, "alice");
    // Blanks, a '#' and quotes would be awkward in a text file of settings; the scrambled form has
    // to carry them through unchanged.
    strcpy(account.pop_password, "open sesame #1 \"quoted\"");
    strcpy(account.pop_host, "pop.example.org");
    strcpy(account.real_name, "Alice Liddell");
    strcpy(account.reply_to, "alice@example.org");
    account.days = 2;
    account.interval = 600;
    account.begin_time = 3600;
    account.end_time = 7200;
    ASSERT_EQ(set_pop_account(&account), Y_OK);
    ASSERT_EQ(set_smtp_host("smtp.example.org"), Y_OK);
    // The opposite of both defaults, so falling back to the defaults on reading would be noticed.
    mail_notification notification {true, false};
    ASSERT_EQ(set_mail_notification(&notification), Y_OK);

    EXPECT_EQ(setting("USERNAME"), "alice");
    EXPECT_EQ(setting("POPHOSTNAME"), "pop.example.org");
    EXPECT_EQ(setting("SMTPHOSTNAME"), "smtp.example.org");
    EXPECT_EQ(setting("DAYS"), "2");
    EXPECT_EQ(setting("INTERVAL"), "600");
    EXPECT_EQ(setting("ALERT"), "1");
    EXPECT_EQ(setting("BEEP"), "0");
    std::string stored = setting("PASSWORD");
    ASSERT_FALSE(stored.empty());
    // The byte 0xFF in front marks a scrambled password. The cast is needed because a signed char
    // would compare as -1.
    EXPECT_EQ((unsigned char)stored[0], 0xFF);
    EXPECT_EQ(stored.find("sesame"), std::string::npos);

    mail_pop_account back;
    ASSERT_EQ(get_pop_account(&back), Y_OK);
    EXPECT_STREQ(back.pop_name, "alice");
    EXPECT_STREQ(back.pop_password, account.pop_password);
    EXPECT_STREQ(back.real_name, "Alice Liddell");
    EXPECT_STREQ(back.reply_to, "alice@example.org");
    EXPECT_EQ(back.days, 2);
    EXPECT_EQ(back.interval, 600);
    EXPECT_EQ(back.begin_time, 3600);
    EXPECT_EQ(back.end_time, 7200);
    char host[64];
    get_smtp_host(host);
    EXPECT_STREQ(host, "smtp.example.org");
    mail_notification read;
    get_mail_notification(&read);
    EXPECT_TRUE(read.alert);
    EXPECT_FALSE(read.beep);

    // Not saving without a daemon leaves the file as it was.
    strcpy(account.pop_name, "bob");
    // With false as the last argument the call still answers Y_OK although nothing is kept, so the
    // result alone does not tell a caller that the account was saved.
    ASSERT_EQ(set_pop_account(&account, 0, false), Y_OK);
    EXPECT_EQ(setting("USERNAME"), "alice");
}

TEST_F(MailSettings, NumbersReadWithAutomaticBase)
{
    FILE* f = fopen(_netconfig_path(), "w");
    ASSERT_NE(f, nullptr);
    // 0x3 is read as hexadecimal and 010 as octal, which gives 8 and not 10. The user name is 47
    // bytes, more than its field holds.
    fputs("mail:\n\tDAYS = 0x3\n\tINTERVAL = 010\n\tSTART = 60\n\tBEEP = 0\n\tUSERNAME = \"" 
          "a-name-that-is-far-longer-than-thirty-one-bytes\"\n\tPASSWORD = plain\n", f);
    // Closing writes out the buffered text; the call below opens the file on its own.
    fclose(f);
    mail_pop_account account;
    ASSERT_EQ(get_pop_account(&account), Y_OK);
    EXPECT_EQ(account.days, 3);
    EXPECT_EQ(account.interval, 8);
    EXPECT_EQ(account.begin_time, 60);
    EXPECT_STREQ(account.pop_name, "");   // too long for its field: the default
    EXPECT_STREQ(account.pop_password, "plain");   // not scrambled: taken as it stands
    mail_notification notification;
    get_mail_notification(&notification);
    EXPECT_FALSE(notification.beep);
}

// Schedule values out of their range read as the defaults: a day choice
// beyond Continuously, an interval of 0 or less, times outside the day.
TEST_F(MailSettings, ScheduleValuesOutOfRangeReadAsDefaults)
{
    // The first two rows lie outside the ranges and the last one on their edges: 86399 is the last
    // second of a day and is kept, 86400 is not. An interval of 1 is the smallest kept.
    const struct {
        const char* lines;
        int32 days, interval, begin, end;
    } cases[] = {
        {"\tDAYS = 99\n\tINTERVAL = -5\n\tSTART = 999999\n\tEND = -7200\n", 0, 900, 32400, 61200},
        {"\tDAYS = -1\n\tINTERVAL = 0\n\tSTART = 86400\n\tEND = 86400\n", 0, 900, 32400, 61200},
        {"\tDAYS = 3\n\tINTERVAL = 1\n\tSTART = 0\n\tEND = 86399\n", 3, 1, 0, 86399},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lines);
        // Opening with "w" empties the file, so no row sees values from the one before.
        FILE* f = fopen(_netconfig_path(), "w");
        ASSERT_NE(f, nullptr);
        fprintf(f, "mail:\n%s", c.lines);
        fclose(f);
        mail_pop_account account;
        ASSERT_EQ(get_pop_account(&account), Y_OK);
        EXPECT_EQ(account.days, c.days);
        EXPECT_EQ(account.interval, c.interval);
        EXPECT_EQ(account.begin_time, c.begin);
        EXPECT_EQ(account.end_time, c.end);
    }
}

TEST(MailScramble, RoundTripAndStoredFormStaysPlainText)
{
    char key[256];
    ASSERT_EQ(get_encryption(key), Y_OK);
    ASSERT_GT(strlen(key), 0u);
    std::string all;
    // Collects the 95 printable ASCII characters, so each is scrambled and restored once.
    for (int c = 32; c < 127; c++)
        all += (char)c;
    for (const std::string& password : {std::string("secret"), all, std::string(31, '~'), std::string()}) {
        SCOPED_TRACE(password);
        char stored[256], back[256];
        scramble_mail_password(password.c_str(), stored, sizeof stored);
        EXPECT_EQ((unsigned char)stored[0], 0xFF);
        // One stored byte for each character and one for the mark: "secret" takes 7, an empty
        // password 1. As strlen counts them, a zero byte inside the stored form would fail here
        // too.
        EXPECT_EQ(strlen(stored), password.size() + 1);
        for (size_t i = 1; stored[i]; i++) {
            unsigned char c = (unsigned char)stored[i];
            EXPECT_TRUE(c > 0x80 && c != 0xFF) << i;   // never a control, blank, '#' or quote
        }
        unscramble_mail_password(stored, back, sizeof back);
        EXPECT_EQ(back, password);
    }
    // The key starts over at its end.
    std::string longer(strlen(key) + 5, 'a');
    char stored[512], back[512];
    scramble_mail_password(longer.c_str(), stored, sizeof stored);
    EXPECT_EQ(stored[1], stored[1 + strlen(key)]);
    unscramble_mail_password(stored, back, sizeof back);
    EXPECT_EQ(back, longer);
}

// The size counts the terminator, so 32 leaves 31 bytes of text. In the row with the two-byte
// letter, 30 are taken and only one is free; the letter is left out whole, and the "b" behind it
// as well.
TEST(MailFields, CutAtFieldSize)
{
    struct Case {
        std::string text;
        size_t size;
        std::string expected;
    } cases[] = {
        {"short", 32, "short"},
        {std::string(31, 'a'), 32, std::string(31, 'a')},
        {std::string(40, 'a'), 32, std::string(31, 'a')},
        {std::string(30, 'a') + "\xC3\xA9" + "b", 32, std::string(30, 'a')},   // not inside a character
        {"", 32, ""},
    };
    for (const Case& c : cases) {
        // Larger than any size in the table and not cleared, so the copy must write its own
        // terminator.
        char field[128];
        copy_mail_field(field, c.size, c.text.c_str());
        EXPECT_EQ(field, c.expected) << c.text;
    }

    remove(_netconfig_path());
    mail_pop_account account {};
    // Every byte of the field is set, so the call has to stop at the field's size by itself. The
    // name comes back with 31 letters, the last byte giving way to the terminator.
    memset(account.pop_name, 'u', sizeof account.pop_name);   // unterminated
    strcpy(account.pop_password, std::string(31, 'p').c_str());
    ASSERT_EQ(set_pop_account(&account), Y_OK);
    mail_pop_account back;
    get_pop_account(&back);
    EXPECT_EQ(std::string(back.pop_name), std::string(31, 'u'));
    EXPECT_EQ(std::string(back.pop_password), std::string(31, 'p'));   // its stored form is 32 bytes
    // The call that reads the host takes no size. Cutting to 63 characters is what lets the value
    // and its terminator fit the 64 bytes used below.
    ASSERT_EQ(set_smtp_host(std::string(100, 'h').c_str()), Y_OK);
    char host[64];
    get_smtp_host(host);
    EXPECT_EQ(std::string(host), std::string(63, 'h'));
}

TEST(MailDaemonCalls, NoDaemonAnswersThatNothingStarted)
{
    EXPECT_EQ(check_for_mail(), Y_MAIL_NO_DAEMON);
    int32 count = -1;
    EXPECT_EQ(check_for_mail(&count), Y_MAIL_NO_DAEMON);
    // Without a daemon the count is left untouched, so a caller must look at the returned status
    // before using it.
    EXPECT_EQ(count, -1);
    EXPECT_EQ(send_queued_mail(), Y_MAIL_NO_DAEMON);
}
