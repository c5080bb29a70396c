// The install engine through pkgmaker and pkginstall, and in the process.

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <regex>
#include <set>
#include <sstream>

#include <gtest/gtest.h>
#include <testing/TestRoot.h>
#include <testing/SmallVolume.h>
#include <testing/VolumeLinks.h>

#include "Node.h"
#include "NodeInfo.h"
#include "Query.h"
#include "Volume.h"
#include "FsInfo.h"
#include "TestSupport.h"
#include "ground/SystemRoot.h"
#include "installer/InstallContext.h"
#include "installer/InstallLooper.h"
#include "installer/LogFile.h"
#include "installer/PackageRoster.h"
#include "installer/Settings.h"

using namespace installer;
using namespace installer_test;
using verdan_test::CommandRun;
using verdan_test::run_shell;

namespace {

namespace fs = std::filesystem;

// A folder of the test root for one case, with no package list from an
// earlier one.
class InstallCase : public PackageCase {
protected:
    InstallCase() : PackageCase("install-case") {}

    // The package records live under the system root rather than in the case's own folder, so they
    // would outlast a case. ASecondInstallUpdatesTheRecord expects exactly one record file and
    // ANamelessPackageLeavesNoRecord expects no records folder at all, so both depend on this
    // removal.
    void SetUp() override
    {
        PackageCase::SetUp();
        fs::remove_all(Sys("/boot/home/config/settings/Glenvar/packages"));
    }

    // The options go into the shell command unquoted so that one string can carry several words,
    // such as "--name App --version 1.2"; a value with spaces needs its own quoting. The two paths
    // are quoted here. A failed assertion returns from Pack alone: the failure is recorded, but
    // the calling test runs on.
    void Pack(const std::string& options = "")
    {
        CommandRun run = run_shell(verdan_test::bin_path("pkgmaker") + " " + options + " " + Quote(fSource)
            + " " + Quote(fPackage));
        ASSERT_EQ(run.status, 0) << run.output;
    }
};

// Returns whatever the tool printed without looking at its exit status, so it suits comparing the
// listings of two files. A test that relies on equal listings should also look for a name it
// expects in them.
std::string AttrList(const std::string& path)
{
    CommandRun run = run_shell(verdan_test::bin_path("attrtool") + " list " + Quote(path));
    return run.output;
}

}   // namespace

TEST_F(InstallCase, ATreeInstallsEqualToItsSource)
{
    WriteFile(fSource + "/readme.txt", "hello package\n");
    WriteFile(fSource + "/empty.dat", "");
    WriteFile(fSource + "/lib/big.bin", Random(300000, 1));
    WriteFile(fSource + "/lib/deep/er/tool", "#!/bin/sh\necho hi\n");
    fs::create_directories(fSource + "/empty");
    chmod((fSource + "/lib/deep/er/tool").c_str(), 0755);
    chmod((fSource + "/readme.txt").c_str(), 0640);
    WriteFile(fSource + "/suid", "x");
    // The set-user-ID bit is packed on purpose: the install is expected to drop it and keep the
    // rest, so 04755 becomes 0755. That is why this file is checked apart from the loop that
    // demands equal modes.
    chmod((fSource + "/suid").c_str(), 04755);
    {
        // The node lives in a block of its own so that it is gone before the times are set and the
        // tree is packed.
        YNode node((fSource + "/readme.txt").c_str());
        // The length counts the terminating null: ten characters and one more make 11.
        ASSERT_GT(node.WriteAttr("note", 'CSTR', 0, "first note", 11), 0);
        // At 70000 bytes the value is larger than 65536, so a length kept in 16 bits or a single
        // 64 KiB buffer would not carry it whole.
        std::string large = Random(70000, 3);
        ASSERT_GT(node.WriteAttr("large", 'RAWT', 0, large.data(), large.size()), 0);
        YNodeInfo info(&node);
        ASSERT_EQ(info.SetType("text/x-readme"), Y_OK);
    }
    // Times are set after everything is written, because creating an entry changes its folder's
    // modification time. The installer faces the same problem: a folder's time must be restored
    // after its contents are in place, or the comparison of "/lib" and "/lib/deep" below fails.
    SetMtime(fSource + "/readme.txt", 1000000000);
    SetMtime(fSource + "/lib/big.bin", 1100000000);
    SetMtime(fSource + "/lib/deep", 1200000000);
    SetMtime(fSource + "/lib", 1300000000);
    SetMtime(fSource, 1250000000);
    Pack("--name App --version 1.2 --developer Verdan");

    CommandRun run = Install();
    ASSERT_EQ(run.status, 0) << run.output;
    // The top folder does not follow the package name: packages named Logged or Recorded further
    // down land in App as well.
    std::string out = fInstall + "/App";
    // diff compares names and contents but not modes, times or attributes, which is why those are
    // checked one by one below.
    CommandRun diff = run_shell("diff -r " + Quote(fSource) + " " + Quote(out));
    EXPECT_EQ(diff.status, 0) << diff.output;
    // The empty name stands for the top folder itself.
    for (const char* name : {"", "/readme.txt", "/lib/deep/er/tool", "/lib/big.bin", "/empty.dat",
             "/lib", "/lib/deep", "/empty"}) {
        struct stat a, b;
        ASSERT_EQ(stat((fSource + name).c_str(), &a), 0);
        ASSERT_EQ(stat((out + name).c_str(), &b), 0) << name;
        EXPECT_EQ(a.st_mtime, b.st_mtime) << name;
        // Modes are compared for regular files; for folders the loop asks just for equal times.
        if (S_ISREG(a.st_mode)) {
            EXPECT_EQ(a.st_mode & 07777, b.st_mode & 07777) << name;
        }
    }
    struct stat st;
    ASSERT_EQ(stat((out + "/suid").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0755u);
    EXPECT_EQ(AttrList(out + "/readme.txt"), AttrList(fSource + "/readme.txt"));
    // Two empty listings would also be equal, so an attribute known to be there is looked for too.
    EXPECT_NE(AttrList(out + "/readme.txt").find("note"), std::string::npos);
    YNode node((out + "/readme.txt").c_str());
    char type[Y_MIME_TYPE_LENGTH];
    ASSERT_EQ(YNodeInfo(&node).GetType(type), Y_OK);
    EXPECT_STREQ(type, "text/x-readme");
    // Nothing is left in the volume's temporary folder.
    EXPECT_TRUE(fs::is_empty(Sys("/boot/var/tmp")));
}

TEST_F(InstallCase, TheLogIsLaidOutAsTheInstallerWritesIt)
{
    WriteFile(fSource + "/a.txt", "12345");
    WriteFile(fSource + "/sub/b.dat", std::string(2000, 'b'));
    {
        // Only a.txt is given a type, so the log shows both forms: "text/plain" for it and "N/A"
        // for b.dat.
        YNode node((fSource + "/a.txt").c_str());
        YNodeInfo(&node).SetType("text/plain");
    }
    Pack("--name Logged");
    CommandRun run = Install("");
    ASSERT_EQ(run.status, 0) << run.output;
    std::string log = ReadFile(Sys("/boot/home/config/Logged Install Log"));
    // The install folder is a host path here, while the log names paths as the system sees them,
    // so it is mapped back before it goes into the expected text.
    std::string folder = unmap_system_path(fInstall);
    // Matches a time such as "Mon Jan  5 12:34:56 2015" with the day padded by a space. The
    // pattern includes the line's own newline, so the "\n\n" added after "Started:" yields two
    // blank lines.
    std::string time = "[A-Z][a-z][a-z] [A-Z][a-z][a-z] [ 0-9][0-9] [0-9:]{8} [0-9]{4}\n";
    std::string expected = "Installation: Logged\nStarted: " + time + "\n\n"
        + folder + "/App/\n\tType: Folder\n"
        + folder + "/App/a.txt\n\tSize: 5 bytes\t\tType: text/plain\n"
        + folder + "/App/sub/\n\tType: Folder\n"
        + folder + "/App/sub/b.dat\n\tSize: 2000 bytes\t\tType: N/A\n"
        + "\n\nCompleted: " + time + "\n";
    // regex_match needs the whole log to fit the pattern, so an extra, missing or reordered line
    // fails.
    EXPECT_TRUE(std::regex_match(log, std::regex(expected))) << log;
    // The same name is emptied and written again by the next install.
    run = Install("--answer replace");
    ASSERT_EQ(run.status, 0) << run.output;
    // The folders were merged this time: only the files are logged.
    std::string merged = "Installation: Logged\nStarted: " + time + "\n\n"
        + folder + "/App/a.txt\n\tSize: 5 bytes\t\tType: text/plain\n"
        + folder + "/App/sub/b.dat\n\tSize: 2000 bytes\t\tType: N/A\n"
        + "\n\nCompleted: " + time + "\n";
    std::string again = ReadFile(Sys("/boot/home/config/Logged Install Log"));
    EXPECT_TRUE(std::regex_match(again, std::regex(merged))) << again;
}

TEST_F(InstallCase, ASecondInstallUpdatesTheRecord)
{
    WriteFile(fSource + "/one", std::string(3000, '1'));
    PackManifest("name: Recorded\nversion: 2.0\ndeveloper: Maker\ndescription: A test\n"
                 "release-date: 1500000000\nsofttype: 7\npid: P-1\nvid: V-1\nflags: 4\n");
    CommandRun run = Install();
    ASSERT_EQ(run.status, 0) << run.output;
    PackageRoster roster;
    PackageItem item;
    // The lookup is given lower-case names while the manifest has "Recorded" and "Maker": name and
    // developer are found regardless of case.
    ASSERT_EQ(roster.FindPackage(&item, "recorded", "2.0", "maker"), Y_OK);
    struct Field {
        const char* name;
        std::string value;
    } strings[] = {{"package", "Recorded"}, {"version", "2.0"}, {"developer", "Maker"},
        {"description", "A test"}, {"platforms", ""}, {"languages", ""}, {"pid", "P-1"},
        {"vid", "V-1"}, {"sid", ""}};
    // Fields the manifest does not set, here platforms, languages and sid, are expected to read as
    // empty strings.
    for (const Field& f : strings)
        EXPECT_EQ(item.String(f.name), f.value) << f.name;
    EXPECT_EQ(item.Int32("softtype"), 7);
    EXPECT_EQ(item.Int32("releasedate"), 1500000000);
    EXPECT_EQ(item.Int32("mediatype"), 0);
    // The install date is taken from the clock during the run, so a minute of difference is
    // allowed.
    EXPECT_LE(std::abs(item.Int32("installdate") - (int32)time(nullptr)), 60);
    // Starts at a value the check rejects, so a missing field fails instead of passing by
    // accident. The expected 3000 is the length of the one packed file.
    int64 size = 0;
    item.record.FindInt64("installsize", &size);
    EXPECT_EQ(size, 3000);
    bool up = false;
    item.record.FindBool("upservice", &up);
    EXPECT_TRUE(up);

    // Reinstalling rewrites the same record file.
    item.record.ReplaceInt32("registered", 1);
    ASSERT_EQ(roster.WriteRecord(&item, kRecordInfo), Y_OK);
    run = Install("--no-log --answer replace");
    ASSERT_EQ(run.status, 0) << run.output;
    std::string folder = Sys("/boot/home/config/settings/Glenvar/packages");
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder))
        names.push_back(e.path().filename());
    // The file name is the package name, the version and ".db" run together: "Recorded" and "2.0"
    // give "Recorded2.0.db". A second file would mean that the reinstall added a record instead of
    // rewriting the first.
    EXPECT_EQ(names, std::vector<std::string>{"Recorded2.0.db"});
    PackageItem again;
    ASSERT_EQ(roster.FindPackage(&again, "Recorded", nullptr, nullptr), Y_OK);
    EXPECT_EQ(again.Int32("registered"), 1);

    // Both installs were logged as events.
    LogFile events;
    int installed = 0;
    while (auto entry = events.NextEntry()) {
        std::string name, first, second;
        entry->FindString("pkgname", &name);
        entry->FindString("strings", 0, &first);
        entry->FindString("strings", 1, &second);
        // Events are filtered by kind and package name, so entries about other packages do not
        // disturb the count.
        if (entry->what == (uint32)kLogInstalled && name == "Recorded") {
            EXPECT_EQ(first, "Version: 2.0");
            EXPECT_EQ(second, "Installation successful");
            installed++;
        }
    }
    // The second install ran with --no-log and is counted all the same: that option turns off the
    // text log, not these events.
    EXPECT_EQ(installed, 2);
}

TEST_F(InstallCase, ANamelessPackageLeavesNoRecord)
{
    WriteFile(fSource + "/file", "x");
    PackManifest("name:\n");
    CommandRun run = Install();
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(fs::exists(fInstall + "/App/file"));
    // SetUp removed this folder, so finding it here would mean that the install had created it.
    EXPECT_FALSE(fs::exists(Sys("/boot/home/config/settings/Glenvar/packages")));
}

TEST_F(InstallCase, PkginstallRefusesFoldersOutsideTheSystem)
{
    WriteFile(fSource + "/file", "x");
    Pack("--name Outside");
    // mkdtemp replaces the X characters in place, so the template has to be a writable array and
    // not a string literal.
    char host[] = "/tmp/pkginstall-outside-XXXXXX";
    ASSERT_NE(mkdtemp(host), nullptr);
    CommandRun run = run_shell(verdan_test::bin_path("pkginstall") + " --folder " + host + " --no-log "
        + Quote(fPackage));
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.output.find("not on a writable volume of the system"), std::string::npos);
    EXPECT_TRUE(fs::is_empty(host));
    fs::remove_all(host);
    struct Case {
        std::string arguments;
        const char* message;
    } cases[] = {
        {"--answer maybe " + Quote(fPackage), "--answer takes keep, rename or replace"},
        {"--groups lots " + Quote(fPackage), "--groups takes a number"},
        {"--folder " + Quote(fInstall) + " " + Quote(fBase + "/missing.pkg"),
            "Could not find specified package file."},
        {"--folder " + Quote(fInstall + "/nothing") + " " + Quote(fPackage), "not a folder"},
        {"", "usage: pkginstall"},
        {"--bogus " + Quote(fPackage), "usage: pkginstall"},
        // The package has one group: a mask without its bit selects nothing.
        {"--folder " + Quote(fInstall) + " --groups 0 " + Quote(fPackage),
            "--groups 0 selects none of the package's 1 groups"},
        {"--folder " + Quote(fInstall) + " --groups 0x6 " + Quote(fPackage),
            "--groups 0x6 selects none of the package's 1 groups"},
    };
    // Each row must end with status 1 and its own message, so a command refused for a different
    // reason than the intended one does not pass.
    for (const Case& c : cases) {
        CommandRun bad = run_shell(verdan_test::bin_path("pkginstall") + " " + c.arguments);
        EXPECT_EQ(bad.status, 1) << c.arguments;
        EXPECT_NE(bad.output.find(c.message), std::string::npos) << bad.output;
    }
    // None of them installed or recorded anything.
    EXPECT_TRUE(fs::is_empty(fInstall));
    PackageRoster roster;
    PackageItem item;
    EXPECT_NE(roster.FindPackage(&item, "Outside", nullptr, nullptr), Y_OK);
    // A mask that has the group's bit installs it.
    CommandRun good = Install("--no-log --groups 3");
    EXPECT_EQ(good.status, 0) << good.output;
    EXPECT_EQ(ReadFile(fInstall + "/App/file"), "x");
}

// A folder given through a volume's links is taken as the system means them:
// one leading out of the root to a host folder is not found, and nothing is
// installed (or packed) there; one to the system's own folder installs there.
TEST_F(InstallCase, PackagesThroughAVolumesLinksStayInTheRoot)
{
    // The file system add-on has to be in place before the ext2 image can be mounted.
    ASSERT_TRUE(verdan_test::install_system_add_ons("kernel/file_systems", "file_systems/", {"ext2"}));
    verdan_test::OutsideFolder outside;
    ASSERT_FALSE(outside.path.empty());
    const std::string point
        = verdan_test::mount_image_with_links("Linked", verdan_test::volume_links(outside.path), "/dev/disk/scsi/074");
    // The mount helper returns a path, so a failure recorded inside it would not end this test by
    // itself.
    ASSERT_FALSE(HasFailure());
    WriteFile(fSource + "/file", "x");
    Pack("--name Linked");
    // The second value is the system folder where the install should land; an empty one means that
    // the folder must be refused.
    const std::pair<std::string, std::string> cases[] = {
        {point + "/out", ""},
        {point + "/climb", ""},
        {point + "/home", "/boot/home/docs"},
        {point + "/home-up", "/boot/home/docs"},
    };
    for (const auto& [folder, landsAt] : cases) {
        SCOPED_TRACE(folder);
        CommandRun run = run_shell(verdan_test::bin_path("pkginstall") + " --folder " + Quote(folder)
            + " --no-log --answer replace " + Quote(fPackage));
        // A link out of the root is reported as "not a folder", the same answer a missing folder
        // gets, and not as a folder that exists but is forbidden.
        if (landsAt.empty()) {
            EXPECT_EQ(run.status, 1) << run.output;
            EXPECT_NE(run.output.find("not a folder"), std::string::npos) << run.output;
            continue;
        }
        EXPECT_EQ(run.status, 0) << run.output;
        EXPECT_EQ(ReadFile(map_system_path(landsAt + "/App/file")), "x");
    }
    // The links are also tried as the place to write a package, which goes through pkgmaker's
    // output path and not through the installer.
    for (const char* link : {"/out", "/climb"}) {
        CommandRun packed = run_shell(verdan_test::bin_path("pkgmaker") + " " + Quote(fSource) + " "
            + Quote(point + link + "/app.pkg"));
        EXPECT_EQ(packed.status, 1) << link << ": " << packed.output;
    }
    // Nor is a host folder packed through them: the folder is not found.
    WriteFile(outside.path + "/secret", "host");
    for (const char* link : {"/out", "/climb"}) {
        CommandRun packed = run_shell(verdan_test::bin_path("pkgmaker") + " --name Out " + Quote(point + link)
            + " " + Quote(fPackage + ".out"));
        EXPECT_EQ(packed.status, 1) << link << ": " << packed.output;
        EXPECT_NE(packed.output.find("not a folder"), std::string::npos) << packed.output;
        EXPECT_FALSE(fs::exists(fPackage + ".out"));
    }
    // The system's own folder is packed where a link names it.
    WriteFile(map_system_path("/boot/home/docs/App/note"), "docs");
    // The link is in the middle of this path: "/home" is resolved first and "App" is then looked
    // up in the folder it leads to.
    CommandRun home = run_shell(verdan_test::bin_path("pkgmaker") + " --name Home " + Quote(point + "/home/App")
        + " " + Quote(fPackage + ".home"));
    EXPECT_EQ(home.status, 0) << home.output;
    EXPECT_TRUE(fs::exists(fPackage + ".home"));
    // Lists the host folder after all the attempts. The one entry allowed is the file the test
    // itself wrote there.
    EXPECT_EQ(std::vector<fs::path>(fs::directory_iterator(outside.path), fs::directory_iterator()),
        std::vector<fs::path>{outside.path + "/secret"})
        << "written outside the root";
    EXPECT_EQ(unmount(point.c_str()), Y_OK);
}

// A plain folder of a mounted ext2 volume, and the volume's top, take the
// install: the files land on the volume byte for byte, nothing on the bare
// mount point that a test outside the machine sees beside the volume, and a
// second install replaces them (the volume's file system renames without
// its "no replace" flag).
TEST_F(InstallCase, APlainFolderOnAMountedVolumeTakesTheInstall)
{
    verdan_test::SmallVolume volume;
    ASSERT_NO_FATAL_FAILURE(volume.Mount("/Plain", "/dev/disk/scsi/075", {}));
    const std::string top = volume.Folder();
    fs::create_directories(top + "/docs");
    for (const char* folder : {"/Plain/docs", "/Plain"}) {
        SCOPED_TRACE(folder);
        // Two rounds with different seeds give big.bin the same size but other bytes, so a file
        // left over from the first round shows up in the diff of the second.
        for (unsigned seed : {5u, 6u}) {
            WriteFile(fSource + "/big.bin", Random(300000, seed, 251, 26));
            WriteFile(fSource + "/sub/note.txt", "note " + std::to_string(seed) + "\n");
            Pack("--name Mounted");
            CommandRun run = run_shell(verdan_test::bin_path("pkginstall") + " --folder " + Quote(folder)
                + " --no-log --answer replace " + Quote(fPackage));
            ASSERT_EQ(run.status, 0) << run.output;
            const std::string out = map_system_path(std::string(folder) + "/App");
            // The mapped path must begin with the volume's own folder; otherwise the diff below
            // could succeed on files that lie beside the volume.
            EXPECT_EQ(out.compare(0, top.size(), top), 0) << out;
            CommandRun diff = run_shell("diff -r " + Quote(fSource) + " " + Quote(out));
            EXPECT_EQ(diff.status, 0) << diff.output;
        }
        // Temporary files are expected in the var/tmp of the volume being installed to. The call
        // throws if that folder is absent, so it must exist as well as be empty.
        EXPECT_TRUE(fs::is_empty(top + "/var/tmp")) << Shell("ls -A " + Quote(top + "/var/tmp"));
    }
    const std::string bare = verdan_test::root_path() + "/Plain";
    // When both paths are the same, the folder rightly holds the volume's files and there is
    // nothing separate to check.
    if (bare != top) {
        EXPECT_TRUE(fs::is_empty(bare)) << "written beside the volume";
    }
    volume.Unmount();
}

namespace {

// The names in the folder and below it, with "/" after folders.
std::set<std::string> TreeNames(const std::string& folder)
{
    std::set<std::string> names;
    // The walk includes names that begin with a dot, so a leftover such as ".file.installing"
    // appears in the result. The set sorts the names, which makes the order of the walk
    // irrelevant.
    for (const auto& e : fs::recursive_directory_iterator(folder))
        names.insert(fs::relative(e.path(), folder).string() + (e.is_directory() ? "/" : ""));
    return names;
}

}   // namespace

TEST_F(InstallCase, AnInstallKilledPartWayLeavesNoHalfFileAndARerunMakesItWhole)
{
    const std::string data = Random(400000, 41, 251, 26);
    // The three names show how far the install got: a.txt is finished before the kill,
    // stop-here.bin is being written, and z has not been started.
    WriteFile(fSource + "/a.txt", "before");
    WriteFile(fSource + "/stop-here.bin", data);
    WriteFile(fSource + "/z/after.txt", "after");
    chmod((fSource + "/stop-here.bin").c_str(), 0640);
    {
        YNode node((fSource + "/stop-here.bin").c_str());
        ASSERT_GT(node.WriteAttr("note", 'CSTR', 0, "whole", 6), 0);
    }
    PackManifest("name: Stopped\nversion: 1.0\n");

    // Killed while the file's data is being written.
    CommandRun killed = run_shell("ASAN_OPTIONS=verify_asan_link_order=0 LD_PRELOAD="
        + Quote(verdan_test::test_bin_path("installer_kill_fault.so")) + " "
        + verdan_test::bin_path("pkginstall") + " --folder " + Quote(fInstall) + " --no-log "
        + Quote(fPackage));
    ASSERT_NE(killed.status, 0) << killed.output;
    const std::string out = fInstall + "/App";
    // What was whole stays; nothing stands half written under the file's name.
    EXPECT_EQ(ReadFile(out + "/a.txt"), "before");
    EXPECT_FALSE(fs::exists(out + "/stop-here.bin"));
    EXPECT_FALSE(fs::exists(out + "/z"));
    PackageRoster roster;
    PackageItem item;
    // No record may exist yet: a package counts as installed once its files are complete, not when
    // the install begins.
    EXPECT_NE(roster.FindPackage(&item, "Stopped", nullptr, nullptr), Y_OK);

    // The next install replaces what there is and clears the part away.
    CommandRun again = Install("--no-log --answer replace");
    ASSERT_EQ(again.status, 0) << again.output;
    CommandRun diff = run_shell("diff -r " + Quote(fSource) + " " + Quote(out));
    EXPECT_EQ(diff.status, 0) << diff.output;
    // An exact set of names also proves that no part file was left beside the finished ones.
    EXPECT_EQ(TreeNames(out), (std::set<std::string>{"a.txt", "stop-here.bin", "z/", "z/after.txt"}));
    struct stat st;
    ASSERT_EQ(stat((out + "/stop-here.bin").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    // Mode and attributes are checked again because diff would not notice a file that has the
    // right bytes but lost these in the interrupted install.
    EXPECT_EQ(AttrList(out + "/stop-here.bin"), AttrList(fSource + "/stop-here.bin"));
    EXPECT_EQ(roster.FindPackage(&item, "Stopped", nullptr, nullptr), Y_OK);
    // The killed install's temporary folder, empty, went with it.
    EXPECT_TRUE(fs::is_empty(Sys("/boot/var/tmp"))) << Shell("ls -A " + Sys("/boot/var/tmp"));
}

TEST_F(InstallCase, AFileWithAttributesIsFoundByQueriesUnderItsName)
{
    WriteFile(fSource + "/noted.txt", "text");
    {
        YNode node((fSource + "/noted.txt").c_str());
        // Eight bytes are the seven letters of "queried" and the terminating null.
        ASSERT_GT(node.WriteAttr("Install:Mark", 'CSTR', 0, "queried", 8), 0);
    }
    Pack("--name Queried");
    CommandRun run = Install();
    ASSERT_EQ(run.status, 0) << run.output;
    YVolume volume((dev_t)dev_for_path(fInstall.c_str()));
    YQuery query;
    // The volume and the predicate both have to be set before Fetch starts the query.
    ASSERT_EQ(query.SetVolume(&volume), Y_OK);
    ASSERT_EQ(query.SetPredicate("Install:Mark == queried"), Y_OK);
    ASSERT_EQ(query.Fetch(), Y_OK);
    std::set<std::string> found;
    YEntry entry;
    while (query.GetNextEntry(&entry) == Y_OK) {
        // The query covers the volume and not one folder, and the packed source file carries the
        // same attribute, so results outside the install folder are dropped. Comparing one
        // character more than the folder's length takes in the "/", which keeps out a sibling
        // whose name merely starts the same way.
        if (entry.HostPath().compare(0, fInstall.size() + 1, fInstall + "/") == 0)
            found.insert(entry.HostPath());
    }
    // The file must be found under its final name, not under the name it had while it was being
    // written.
    EXPECT_EQ(found, std::set<std::string>{fInstall + "/App/noted.txt"});
}

TEST_F(InstallCase, APartAnotherInstallIsWritingIsLeftToIt)
{
    WriteFile(fSource + "/file", "contents");
    Pack("--name Busy");
    // Another install holds its part of the same file.
    const std::string part = fInstall + "/App/.file.installing";
    WriteFile(part, "half");
    // The lock belongs to the open file, and a child that inherited the descriptor would share it;
    // O_CLOEXEC keeps it out of the programs started below. Reading access is enough for flock.
    int held = open(part.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);
    CommandRun run = Install();
    // The lock must be held until the install has ended, since closing the descriptor releases it.
    close(held);
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(ReadFile(fInstall + "/App/file"), "contents");
    // The installer had to finish the file by way of some other name: the locked part keeps its
    // old contents, and the listing below shows that nothing else stayed behind.
    EXPECT_EQ(ReadFile(part), "half");
    EXPECT_EQ(TreeNames(fInstall + "/App"), (std::set<std::string>{".file.installing", "file"}));
}
