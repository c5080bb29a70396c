// The shared settings file.

#include <filesystem>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <testing/TestRoot.h>

#include "File.h"
#include "Point.h"
#include "Resources.h"
#include "TestSupport.h"
#include "installer/Settings.h"

using namespace installer;
using installer_test::AlertRecorder;

namespace {

// The tests share this one path, so each test that uses the file first removes it or writes it
// anew.
std::string SettingsPath()
{
    return verdan_test::system_path("/boot/home/config/settings/Glenvar/Pellam_settings");
}

// A missing file is fine, as the result of unlink is ignored. unlink does not remove a folder, and
// the lock file beside the settings is left alone.
void RemoveFile()
{
    unlink(SettingsPath().c_str());
}

// Writes a resource file holding only the given resources.
void WriteFile(const std::vector<YResources::Item>& items)
{
    std::string folder = verdan_test::system_path("/boot/home/config/settings/Glenvar");
    ASSERT_EQ(system(("mkdir -p '" + folder + "'").c_str()), 0);
    std::string block = build_resource_block(items);
    // Mode "wb" truncates, so nothing from an earlier case survives in the file.
    FILE* f = fopen(SettingsPath().c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fwrite(block.data(), 1, block.size(), f);
    fclose(f);
}

// The string serves as a byte buffer and may hold zero bytes. It is sized from FlattenedSize
// before Flatten fills it.
std::string Flat(const YMessage& m)
{
    std::string data((size_t)m.FlattenedSize(), '\0');
    m.Flatten(data.data(), (ssize_t)data.size());
    return data;
}

}   // namespace

TEST(SettingsFile, FirstStartMakesTheFileWithTheDefaultsEvenReadOnly)
{
    RemoveFile();
    AlertRecorder alerts;
    // true makes the instance read-only, which stops Save from writing; the constructor still
    // creates a file that is absent.
    SettingsFile settings(true);
    EXPECT_TRUE(alerts.texts.empty());
    ASSERT_TRUE(settings.HasFile());
    struct stat st;
    ASSERT_EQ(stat(SettingsPath().c_str(), &st), 0);
    // The mask drops the file type bits from st_mode and leaves the permissions.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    YMessage saved;
    ASSERT_EQ(settings.ReadMessage('Sett', 0, &saved), Y_OK);
    int32 value = 0;
    EXPECT_EQ(saved.FindInt32("comm/proxyport", &value), Y_OK);
    EXPECT_EQ(value, 8080);
    // Starts outside the accepted range, so a failed lookup cannot pass the check for 0 to 6
    // below.
    int16 day = -1;
    EXPECT_EQ(saved.FindInt16("comm/checkday", &day), Y_OK);
    EXPECT_TRUE(day >= 0 && day <= 6);
    YPoint where;
    EXPECT_EQ(saved.FindPoint("general/setwindow", &where), Y_OK);
    EXPECT_EQ(where, YPoint(-1, -1));
    YMessage data;
    EXPECT_EQ(saved.FindMessage("register/data", &data), Y_OK);
    EXPECT_EQ(data.what, (uint32)'RegD');
    YMessage registration;
    // Id 0 of 'Sett' holds the settings and id 1 the registration; both must exist after the first
    // start.
    EXPECT_EQ(settings.ReadMessage('Sett', 1, &registration), Y_OK);
}

TEST(SettingsFile, LoadingKeepsDefaultsForFieldsTheFileLacks)
{
    struct Case {
        const char* name;
        bool withRegistration;
        std::vector<std::string> expectedAlerts;
    } cases[] = {
        {"both resources", true, {}},
        {"no registration resource", false,
            {"Could not read registration settings from disk: "}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        YMessage only;
        only.AddString("comm/servername", "store.example:81");
        only.AddInt16("comm/checkday", 3);
        only.AddString("extra/field", "kept");
        // The file holds just three settings, one of them a name without a default. Others, such
        // as install/log, have to come from the defaults.
        std::vector<YResources::Item> items{{'Sett', 0, "", Flat(only)}};
        if (c.withRegistration) {
            YMessage reg;
            reg.AddString("name", "Ada");
            items.push_back({'Sett', 1, "", Flat(reg)});
        }
        WriteFile(items);
        // Must exist before the SettingsFile, because the alerts expected here are raised while
        // its constructor loads the file.
        AlertRecorder alerts;
        SettingsFile settings(false);
        std::string server, extra;
        EXPECT_EQ(settings.settings.FindString("comm/servername", &server), Y_OK);
        EXPECT_EQ(server, "store.example:81");
        int16 day = 0;
        EXPECT_EQ(settings.settings.FindInt16("comm/checkday", &day), Y_OK);
        EXPECT_EQ(day, 3);
        EXPECT_EQ(settings.settings.FindString("extra/field", &extra), Y_OK);
        bool log = false;
        EXPECT_EQ(settings.settings.FindBool("install/log", &log), Y_OK);
        EXPECT_TRUE(log);
        // Exactly one value each after the merge.
        type_code type;
        int32 count = 0;
        // FindString would still succeed with a duplicate. The count shows that the file's value
        // took the place of the default; plain adding would give 2.
        settings.settings.GetInfo("comm/servername", &type, &count);
        EXPECT_EQ(count, 1);
        // This has to be an ASSERT: the loop below indexes expectedAlerts by the number of alerts
        // recorded.
        ASSERT_EQ(alerts.texts.size(), c.expectedAlerts.size());
        for (size_t i = 0; i < alerts.texts.size(); i++)
            EXPECT_EQ(alerts.texts[i].substr(0, c.expectedAlerts[i].size()), c.expectedAlerts[i]);
        if (c.withRegistration) {
            std::string name;
            EXPECT_EQ(settings.registration.FindString("name", &name), Y_OK);
            EXPECT_EQ(name, "Ada");
        }
    }
}

TEST(SettingsFile, SavingReplacesTheFileWholeAndKeepsOtherResources)
{
    RemoveFile();
    YMessage report('Rept');
    report.AddString("text", "two updates");
    {
        // Loaded before the 'Tran' resource is written, so this instance knows nothing of it. Its
        // Save can keep that resource only by taking it from the file as it is at that moment.
        SettingsFile first(false);
        // The transceiver keeps its resource in the same file meanwhile.
        SettingsFile other(true);
        // Succeeds on a read-only instance: the flag holds back Save, not WriteMessage.
        ASSERT_EQ(other.WriteMessage('Tran', 0, report), Y_OK);
        first.settings.ReplaceString("comm/proxy", "proxy.local");
        first.registration.AddString("serial", "1234");
        AlertRecorder alerts;
        first.Save();
        EXPECT_TRUE(alerts.texts.empty());
    }
    struct stat st;
    ASSERT_EQ(stat(SettingsPath().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    SettingsFile again(true);
    std::string proxy, serial;
    EXPECT_EQ(again.settings.FindString("comm/proxy", &proxy), Y_OK);
    EXPECT_EQ(proxy, "proxy.local");
    EXPECT_EQ(again.registration.FindString("serial", &serial), Y_OK);
    YMessage kept;
    ASSERT_EQ(again.ReadMessage('Tran', 0, &kept), Y_OK);
    EXPECT_EQ(kept.what, (uint32)'Rept');
    // No temporary files are left beside it.
    std::string listing = installer_test::Shell(
        "ls -A '" + verdan_test::system_path("/boot/home/config/settings/Glenvar") + "'");
    EXPECT_EQ(listing, ".Pellam_settings.lock\nPellam_settings\n");
}

TEST(SettingsFile, AReadOnlyInstanceNeverWrites)
{
    RemoveFile();
    { SettingsFile make(false); }
    struct stat before;
    ASSERT_EQ(stat(SettingsPath().c_str(), &before), 0);
    SettingsFile settings(true);
    settings.settings.ReplaceString("comm/proxy", "changed");
    AlertRecorder alerts;
    settings.Save();
    EXPECT_TRUE(alerts.texts.empty());
    struct stat after;
    ASSERT_EQ(stat(SettingsPath().c_str(), &after), 0);
    // Saving replaces the file, which would show as a new inode even if the contents came out
    // equal.
    EXPECT_EQ(before.st_ino, after.st_ino);
    SettingsFile reread(true);
    std::string proxy;
    reread.settings.FindString("comm/proxy", &proxy);
    EXPECT_EQ(proxy, "");
}

TEST(SettingsFile, TwoProcessesSavingAtOnceLoseNeitherResource)
{
    RemoveFile();
    { SettingsFile make(false); }
    constexpr int kRounds = 40;
    // The file is made before the fork, so both processes start from an existing one. Each then
    // builds its own SettingsFile and shares no object with the other.
    pid_t child = fork();
    if (child == 0) {
        SettingsFile transceiver(true);
        for (int i = 0; i < kRounds; i++) {
            YMessage m('Tran');
            m.AddInt32("round", i);
            if (transceiver.WriteMessage('Tran', 0, m) != Y_OK)
                _exit(1);
        }
        // _exit ends the child without running the parent's gtest code or exit handlers. Failures
        // reach the parent through the exit status alone.
        _exit(0);
    }
    SettingsFile pellam(false);
    for (int i = 0; i < kRounds; i++) {
        pellam.settings.ReplaceString("comm/proxy", std::to_string(i));
        pellam.Save();
        // Every reader sees a whole file.
        YMessage m;
        ASSERT_EQ(pellam.ReadMessage('Sett', 0, &m), Y_OK);
    }
    int status = 0;
    // Waiting comes before the final check, so the child's last write is surely in the file.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    SettingsFile check(true);
    YMessage tran;
    ASSERT_EQ(check.ReadMessage('Tran', 0, &tran), Y_OK);
    int32 round = -1;
    tran.FindInt32("round", &round);
    // Rounds run from 0 to 39, so 39 must remain. A save that put back an older copy of 'Tran'
    // would leave a smaller round or no resource.
    EXPECT_EQ(round, kRounds - 1);
    std::string proxy;
    check.settings.FindString("comm/proxy", &proxy);
    EXPECT_EQ(proxy, std::to_string(kRounds - 1));
}

TEST(SettingsFile, MergeReplacesTheFirstValueAndAppendsTheRest)
{
    YMessage target;
    target.AddInt32("one", 1);
    target.AddInt32("many", 1);
    target.AddInt32("many", 2);
    target.AddString("text", "old");
    YMessage source;
    source.AddInt32("one", 10);
    source.AddInt32("many", 30);
    source.AddString("text", "new");
    source.AddString("added", "yes");
    YPoint p(3, 4);
    source.AddPoint("where", p);
    // For a name in both messages, the target's first value is dropped and the source's value goes
    // to the end: many turns from {1, 2} with {30} into {2, 30}, not {30, 2}. A single value, as
    // in one, is simply exchanged, and names found only in the source are added.
    ASSERT_EQ(SettingsFile::Merge(&target, &source), Y_OK);
    int32 v = 0;
    target.FindInt32("one", &v);
    EXPECT_EQ(v, 10);
    type_code type;
    int32 count = 0;
    target.GetInfo("many", &type, &count);
    ASSERT_EQ(count, 2);
    target.FindInt32("many", 0, &v);
    EXPECT_EQ(v, 2);
    target.FindInt32("many", 1, &v);
    EXPECT_EQ(v, 30);
    std::string text;
    target.FindString("text", &text);
    EXPECT_EQ(text, "new");
    YPoint where;
    EXPECT_EQ(target.FindPoint("where", &where), Y_OK);
    EXPECT_EQ(where, p);
    // A value of another type under a name that keeps a value fails.
    YMessage clash;
    // many now holds {2, 30}. Dropping the 2 still leaves an int32, and a name holds values of one
    // type, so the string cannot join it.
    clash.AddString("many", "text");
    EXPECT_NE(SettingsFile::Merge(&target, &clash), Y_OK);
}

TEST(SettingsFile, AnUnusableFileShowsItsAlerts)
{
    RemoveFile();
    std::string path = SettingsPath();
    // RemoveFile has to come first, since a folder cannot be made where a file still stands.
    std::filesystem::create_directories(path);   // a folder where the file belongs
    // Declared outside the inner block, so it also catches alerts raised while the SettingsFile is
    // destroyed; the total must still be one.
    AlertRecorder alerts;
    {
        SettingsFile settings(false);
        EXPECT_FALSE(settings.HasFile());
        std::string server;
        settings.settings.FindString("comm/servername", &server);
        EXPECT_EQ(server, kDefaultStoreServer);
    }
    ASSERT_EQ(alerts.texts.size(), 1u);
    EXPECT_EQ(alerts.texts[0], "Error finding settings file.");
    // RemoveFile could not clear this folder, and it would block the settings file for tests that
    // run later.
    rmdir(path.c_str());
}
