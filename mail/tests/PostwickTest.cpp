// Postwick as a program: "-E", the mail kit's settings requests answered
// by the running daemon, and quitting.

#include "post/MailSettings.h"

#include "FsIndex.h"
#include "MimeType.h"
#include "Volume.h"
#include "VolumeRoster.h"
#include "YMessage.h"
#include "ground/TypeCodes.h"
#include "YMessenger.h"
#include "sockit/NetSettings.h"

#include <testing/TestRoot.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

using namespace verdan_test;

namespace {

std::string setting(const char* key)
{
    char buffer[512];
    return _netconfig_find(Y_MAIL_SECTION, key, buffer, sizeof buffer) ? buffer : "<none>";
}

// Mode "w" empties the file first, so nothing from an earlier case is left over. It returns void
// because ASSERT_NE leaves its function with a plain return.
void write_settings(const char* text)
{
    FILE* f = fopen(_netconfig_path(), "w");
    ASSERT_NE(f, nullptr);
    fputs(text, f);
    fclose(f);
}

class PostwickProgram : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(fServices.StartRegistrar(), Y_OK); }

    void TearDown() override
    {
        // A wait with no time allowed tells whether the team has already ended; only one that does
        // not report Y_OK is stopped. The last test relies on this, as it leaves its second
        // Postwick running.
        if (fTeam >= 0 && wait_team(fTeam, 0) != Y_OK)
            stop_team(fTeam);
    }

    // Starts Postwick and waits until it answers by its signature.
    void Start(const std::vector<std::string>& args = {})
    {
        // Having a team id only means the program was launched. Requests need the signature to
        // answer, hence the second wait, which makes a new messenger at each poll so that a late
        // registration is still noticed.
        fTeam = start_team(bin_path("Postwick"), args);
        ASSERT_GE(fTeam, 0);
        ASSERT_TRUE(wait_until([] { return YMessenger(Y_MAIL_DAEMON_SIGNATURE).IsValid(); }, 30000000))
            << "Postwick did not start";
    }

    Services fServices;
    // The team TearDown has to deal with. It is -1 before a start, and a test sets it back to -1
    // once it has waited for the team's end itself, so that a finished team is not waited for
    // again.
    team_id fTeam = -1;
};

}   // namespace

// An empty file must act like MAIL_ENABLED = 0: in both cases the program has to end by itself.
// With 1 it has to stay, register its signature and end only when asked.
TEST_F(PostwickProgram, DashEQuitsUnlessMailIsEnabled)
{
    struct Case {
        const char* settings;
        bool runs;
    } cases[] = {
        {"", false},
        {"mail:\n\tMAIL_ENABLED = 0\n", false},
        {"mail:\n\tMAIL_ENABLED = 1\n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.settings);
        write_settings(c.settings);
        // The argument is longer than "-E", so these cases hold only if the daemon goes by how the
        // argument starts. Were it ignored, the first two cases would wait for an exit that does
        // not come.
        fTeam = start_team(bin_path("Postwick"), {"-Enabled-check"});
        ASSERT_GE(fTeam, 0);
        if (!c.runs) {
            status_t exitValue;
            EXPECT_EQ(wait_team(fTeam, 30000000, &exitValue), Y_OK);
            fTeam = -1;
            continue;
        }
        ASSERT_TRUE(wait_until([] { return YMessenger(Y_MAIL_DAEMON_SIGNATURE).IsValid(); }, 30000000));
        // A quit request from another team is accepted.
        EXPECT_EQ(YMessenger(Y_MAIL_DAEMON_SIGNATURE).SendMessage(Y_QUIT_REQUESTED), Y_OK);
        EXPECT_EQ(wait_team(fTeam, 30000000), Y_OK);
        fTeam = -1;
    }
}

TEST_F(PostwickProgram, SettingsRequestsSaveUnlessToldNot)
{
    write_settings("");
    Start();
    // The braces zero the whole structure, so fields not filled in below are not sent as stray
    // bytes.
    mail_pop_account account {};
    strcpy(account.pop_name, "alice");
    strcpy(account.pop_password, "secret");
    strcpy(account.pop_host, std::string(80, 'p').c_str() + 10);   // 69 bytes: cut at 63
    strcpy(account.real_name, "Alice");
    account.days = 2;
    account.interval = -5;
    account.begin_time = 3600;
    account.end_time = 7200;
    ASSERT_EQ(set_pop_account(&account), Y_OK);
    EXPECT_EQ(setting("USERNAME"), "alice");
    // 80 characters less the 10 skipped make 70 passed in, of which 63 come back. The stored name
    // is therefore a prefix, and no longer one that resolves.
    EXPECT_EQ(setting("POPHOSTNAME"), std::string(63, 'p'));
    EXPECT_EQ(setting("REALNAME"), "Alice");
    EXPECT_EQ(setting("DAYS"), "2");
    // A negative interval is stored as given; the file does not show the value the schedule uses
    // in its place.
    EXPECT_EQ(setting("INTERVAL"), "-5");
    std::string stored = setting("PASSWORD");
    ASSERT_FALSE(stored.empty());
    // The password is not stored as plain text: its first byte is a 0xFF mark. The cast is needed
    // because a signed char would hold -1 and never equal 0xFF. Reading the account back must
    // still give the plain "secret".
    EXPECT_EQ((unsigned char)stored[0], 0xFF);
    mail_pop_account back;
    get_pop_account(&back);
    EXPECT_STREQ(back.pop_password, "secret");

    // With "save" false the file keeps its values.
    strcpy(account.pop_name, "bob");
    // The first call left out the last argument and was saved, so saving is the default. Here the
    // name differs from the stored one, and "alice" in the file proves that nothing was written.
    ASSERT_EQ(set_pop_account(&account, 0, false), Y_OK);
    EXPECT_EQ(setting("USERNAME"), "alice");

    ASSERT_EQ(set_smtp_host("smtp.example.org"), Y_OK);
    EXPECT_EQ(setting("SMTPHOSTNAME"), "smtp.example.org");
    // The two flags differ, so ALERT and BEEP stored the wrong way round would show up.
    mail_notification notification {true, false};
    ASSERT_EQ(set_mail_notification(&notification), Y_OK);
    EXPECT_EQ(setting("ALERT"), "1");
    EXPECT_EQ(setting("BEEP"), "0");
    notification.alert = false;
    ASSERT_EQ(set_mail_notification(&notification, false), Y_OK);
    EXPECT_EQ(setting("ALERT"), "1");

    // The interval of -5 counts as 900, so the schedule answered; a quit sent from here
    // (another team) is accepted.
    EXPECT_EQ(send_queued_mail(), Y_OK);
    // Starts at -1 so that the expected 0 can only come from the call, which has to set the count
    // even when it fails.
    int32 count = -1;
    EXPECT_EQ(check_for_mail(&count), (status_t)kMailUnknownHost);   // the cut host name resolves to nothing
    EXPECT_EQ(count, 0);
    EXPECT_EQ(YMessenger(Y_MAIL_DAEMON_SIGNATURE).SendMessage(Y_QUIT_REQUESTED), Y_OK);
    EXPECT_EQ(wait_team(fTeam, 30000000), Y_OK);
    fTeam = -1;
}

TEST_F(PostwickProgram, InstallsTheMailIndicesAndType)
{
    write_settings("");
    Start();
    // The type is installed while the application object is made.
    ASSERT_TRUE(wait_until(
        [] {
            // Waits for the first column name and not merely for the type, because the checks
            // below read the columns straight away.
            YMessage info;
            return YMimeType("text/x-email").GetAttrInfo(&info) == Y_OK && info.HasData("attr:public_name");
        },
        30000000));
    YVolume boot;
    ASSERT_EQ(YVolumeRoster().GetBootVolume(&boot), Y_OK);
    struct {
        const char* name;
        uint32 type;
    } indices[] = {
        {"MAIL:name", Y_STRING_TYPE}, {"MAIL:status", Y_STRING_TYPE}, {"MAIL:priority", Y_STRING_TYPE},
        {"MAIL:to", Y_STRING_TYPE}, {"MAIL:from", Y_STRING_TYPE}, {"MAIL:subject", Y_STRING_TYPE},
        {"MAIL:reply", Y_STRING_TYPE}, {"MAIL:when", Y_TIME_TYPE}, {"MAIL:flags", Y_INT32_TYPE},
    };
    for (const auto& index : indices) {
        index_info info;
        ASSERT_EQ(fs_stat_index(boot.Device(), index.name, &info), Y_OK) << index.name;
        EXPECT_EQ(info.type, index.type) << index.name;
    }
    YMimeType type("text/x-email");
    ASSERT_TRUE(type.IsInstalled());
    char description[256] = {};
    ASSERT_EQ(type.GetShortDescription(description), Y_OK);
    EXPECT_STREQ(description, "E-mail");
    YMessage info;
    ASSERT_EQ(type.GetAttrInfo(&info), Y_OK);
    const char* expected[] = {"Name", "Subject", "To", "From", "Reply To", "Status", "Priority", "When"};
    // The position matters as well as the name: entry i of each "attr:" field describes the same
    // column, so a changed order would pair names with the wrong widths.
    for (int32 i = 0; i < 8; i++) {
        const char* name = nullptr;
        ASSERT_EQ(info.FindString("attr:public_name", i, &name), Y_OK);
        EXPECT_STREQ(name, expected[i]);
    }
    // Index 5 is the "Status" column in the list above. The starting values 0, -1 and false all
    // differ from the expected ones, so a field that is not found fails the test.
    int32 width = 0, alignment = -1;
    bool editable = false;
    info.FindInt32("attr:width", 5, &width);
    info.FindInt32("attr:alignment", 5, &alignment);
    info.FindBool("attr:editable", 5, &editable);
    EXPECT_EQ(width, 50);
    EXPECT_EQ(alignment, 1);
    EXPECT_TRUE(editable);

    // Attribute information already there is kept on the next start.
    EXPECT_EQ(YMessenger(Y_MAIL_DAEMON_SIGNATURE).SendMessage(Y_QUIT_REQUESTED), Y_OK);
    // The first daemon has to be gone before the columns are replaced; otherwise Start could find
    // the old one still answering and no second start would be tested.
    ASSERT_EQ(wait_team(fTeam, 30000000), Y_OK);
    YMessage mine;
    mine.AddString("attr:public_name", "Mine");
    mine.AddString("attr:name", "MAIL:mine");
    ASSERT_EQ(type.SetAttrInfo(&mine), Y_OK);
    Start();
    YMessage kept;
    ASSERT_EQ(YMimeType("text/x-email").GetAttrInfo(&kept), Y_OK);
    const char* name = nullptr;
    // Without an index this reads the first entry, which would be "Name" had the second start put
    // the standard columns back.
    kept.FindString("attr:public_name", &name);
    EXPECT_STREQ(name, "Mine");
}
