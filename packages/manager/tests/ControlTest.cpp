// Transceiver control: the boot-launch scripts run from the program's
// resources with paths taken literally, and version comparison.

#include "manager/TransceiverControl.h"

#include <filesystem>
#include <unistd.h>

#include "Mime.h"
#include "YRoster.h"
#include "ground/FindDirectory.h"
#include "installer/Alerts.h"
#include "ground/Status.h"
#include <testing/TestRoot.h>

using namespace verdan_test;
namespace fs = std::filesystem;

namespace {

std::string sh_quote(const std::string& text)
{
    std::string quoted = "'";
    for (char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

TEST(ControlTest, BootScriptsTakeTheirPathsLiterally)
{
    std::string work = root_path() + "/work";
    fs::create_directories(work);
    ASSERT_EQ(chdir(work.c_str()), 0);
    std::string boot = root_path() + "/boot folder '$(touch y)'";
    std::string app = work + "/apps/'$(touch x)'; touch z/Pellam Transceiver";
    // clean.sh always runs first and succeeds with nothing to undo.
    EXPECT_EQ(RunSetupScript("clean.sh", app.c_str(), boot.c_str()), Y_OK);
    EXPECT_EQ(RunSetupScript("setup.sh", app.c_str(), boot.c_str()), Y_OK);
    std::string script = read_file(boot + "/UserBootscript");
    EXPECT_EQ(script, "'" + work + "/apps/'\\''$(touch x)'\\''; touch z/Pellam Transceiver' & # Pellam Transceiver\n");
    // The line runs the program by its literal path (here: a missing file).
    int status = -1;
    run_command("cd " + sh_quote(work) + " && sh " + sh_quote(boot + "/UserBootscript"), &status);
    for (const char* made : {"x", "y", "z"}) {
        EXPECT_FALSE(fs::exists(work + "/" + made)) << made;
        EXPECT_FALSE(fs::exists(root_path() + "/" + made)) << made;
    }
    EXPECT_EQ(RunSetupScript("clean.sh", app.c_str(), boot.c_str()), Y_OK);
    EXPECT_EQ(read_file(boot + "/UserBootscript"), "");
    EXPECT_EQ(RunSetupScript("missing.sh", app.c_str(), boot.c_str()), -1);
    // No script file is left in the temporary folder.
    std::string temp;
    ASSERT_EQ(find_directory(Y_COMMON_TEMP_DIRECTORY, &temp, false), Y_OK);
    for (const auto& entry : fs::directory_iterator(temp))
        EXPECT_EQ(entry.path().filename().string().rfind("setupscript", 0), std::string::npos) << entry.path();
}

TEST(ControlTest, VersionsCompareByPart)
{
    EXPECT_LT(CompareVersions(1, 1, 9, 1, 2, 0), 0);
    EXPECT_EQ(CompareVersions(1, 2, 0, 1, 2, 0), 0);
    EXPECT_GT(CompareVersions(2, 0, 0, 1, 2, 0), 0);
    EXPECT_LT(CompareVersions(0, 0, 0, 1, 2, 0), 0);
}

}   // namespace

namespace {

class TransceiverControlTest : public NetServerSuite {
protected:
    static void SetUpTestSuite()
    {
        NetServerSuite::SetUpTestSuite();
        ASSERT_EQ(sServices->StartRegistrar(), Y_OK);
        // The transceiver runs where its notice can be shown.
        ASSERT_EQ(sServices->StartDisplay(), Y_OK);
    }
    // The transceiver copied into the system and typed, so the registrar
    // finds it by its signature.
    std::string Install()
    {
        std::string folder = system_path("/boot/home/apps");
        fs::create_directories(folder);
        std::string path = folder + "/Pellam Transceiver";
        fs::copy_file(bin_path("PellamTransceiver"), path, fs::copy_options::overwrite_existing);
        EXPECT_EQ(update_mime_info(path.c_str(), false, true, false), Y_OK);
        return path;
    }
};

TEST_F(TransceiverControlTest, StartStopAndBootLaunch)
{
    std::vector<std::string> alerts;
    installer::SetAlertHandler([&](const std::string& text, const std::vector<std::string>&) {
        alerts.push_back(text);
        return 0;
    });
    std::string app = Install();
    EXPECT_FALSE(IsTransceiverRunning());
    EXPECT_EQ(LaunchTransceiver(true), Y_OK);
    ASSERT_TRUE(wait_until([] { return IsTransceiverRunning(); }, 20000000));
    EXPECT_TRUE(alerts.empty());   // version 1.5.0 is new enough
    EXPECT_EQ(LaunchTransceiver(false), Y_OK);
    team_id team = yeb_roster->TeamFor(kTransceiverSignature);
    // A quit request ends it; with force its team is killed.
    EXPECT_EQ(StopTransceiver(false), Y_OK);
    EXPECT_EQ(wait_team(team, 20000000), Y_OK);
    EXPECT_TRUE(wait_until([] { return !IsTransceiverRunning(); }, 20000000));
    EXPECT_EQ(LaunchTransceiver(true), Y_OK);
    ASSERT_TRUE(wait_until([] { return IsTransceiverRunning(); }, 20000000));
    team = yeb_roster->TeamFor(kTransceiverSignature);
    EXPECT_EQ(StopTransceiver(true), Y_OK);
    EXPECT_EQ(wait_team(team, 20000000), Y_OK);

    // The boot launch names the installed file in the user's boot script.
    std::string boot;
    ASSERT_EQ(find_directory(Y_USER_BOOT_DIRECTORY, &boot, true), Y_OK);
    EXPECT_EQ(SetBootLaunch(true), Y_OK);
    EXPECT_EQ(read_file(boot + "/UserBootscript"), "'" + app + "' & # Pellam Transceiver\n");
    EXPECT_EQ(SetBootLaunch(true), Y_OK);   // once, however often
    EXPECT_EQ(read_file(boot + "/UserBootscript"), "'" + app + "' & # Pellam Transceiver\n");
    EXPECT_EQ(SetBootLaunch(false), Y_OK);
    EXPECT_EQ(read_file(boot + "/UserBootscript"), "");
    installer::SetAlertHandler(nullptr);
}

}   // namespace
