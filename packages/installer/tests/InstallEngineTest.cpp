// The install engine's choices: replacement options, groups and platforms,
// destinations, rollback, patches, scripts and the preview.

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <mutex>
#include <set>
#include <random>
#include <sstream>

#include <gtest/gtest.h>
#include <testing/TestRoot.h>

#include "AppFileInfo.h"
#include "Resources.h"
#include "File.h"
#include "FsInfo.h"
#include "Node.h"
#include "TestSupport.h"
#include "ground/Kernel.h"
#include "ground/SystemRoot.h"
#include "installer/Install.h"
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

// Gives the file an application version; the other fields of the record stay zero. A failed ASSERT
// leaves this helper, not the calling test, so the test goes on with the failure recorded.
void SetVersion(const std::string& path, uint32 major, uint32 middle, uint32 minor)
{
    YFile file(path.c_str(), Y_READ_WRITE);
    YAppFileInfo info(&file);
    version_info v = {};
    v.major = major;
    v.middle = middle;
    v.minor = minor;
    ASSERT_EQ(info.SetVersionInfo(&v, Y_APP_VERSION_KIND), Y_OK) << path;
}

// Moves on by one character after a match, so overlapping matches count: "aa" occurs twice in
// "aaa".
int Count(const std::string& text, const std::string& what)
{
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        n++;
    return n;
}

// Fixture for the engine tests. Some of them run the pkginstall program through Install() and look
// at its exit status and output; others build an Engine in this process to reach the context, the
// handlers and the looper.
class EngineCase : public PackageCase {
protected:
    EngineCase() : PackageCase("engine-case") {}

    void SetUp() override
    {
        // gSettings outlives a single test, and the preview test switches both options on.
        // Removing a name before adding it leaves one value, false, whatever an earlier test left
        // there.
        PackageCase::SetUp();
        if (gSettings == nullptr)
            gSettings = new SettingsFile(true);
        gSettings->settings.RemoveName("install/preview");
        gSettings->settings.AddBool("install/preview", false);
        gSettings->settings.RemoveName("install/log");
        gSettings->settings.AddBool("install/log", false);
    }

    // Puts the package name in front of the test's own lines. The log is therefore called "Engine
    // Install Log", and a test can still override the name with a later "name:" line.
    void PackManifest(const std::string& lines) { PackageCase::PackManifest("name: Engine\n" + lines); }
};

// One install in this process, with the dialogs' stand-ins in reach.
class Engine {
public:
    explicit Engine(const std::string& path, bool readPrefix = false)
        :
        package(path.c_str(), readPrefix),
        context(&catalog)
    {
        // The catalog is read once here and the package closed again; valid is true only if both
        // opening and reading worked. Tests of damaged packages check it before installing.
        valid = package.IsValid() && package.ReadCatalog(&catalog) == Y_OK;
        package.Close();
        context.catalog = &catalog;
        context.createTopFolder = catalog.createTopFolder;
    }

    // Runs a whole install on the calling thread and returns what Extract reports. The default
    // mask has every bit set and so chooses all groups. A failed Prepare gives Y_ERROR before a
    // looper exists.
    status_t Install(const std::string& folder, uint32 groups = 0xFFFFFFFFu)
    {
        int32 device = (int32)dev_for_path(folder.c_str());
        if (!context.Prepare(folder.c_str(), nullptr, device, false))
            return Y_ERROR;
        // Kept in the Engine so that a test can check after the install that the folder is gone.
        tempFolder = context.tempFolder;
        int32 items = 0;
        int64 bytes = 0;
        uint32 installGroups = 0;
        InstallLooper::CountSelection(&package, groups, &items, &bytes, &installGroups);
        // The looper is ended with Quit() and not deleted here. Its Run() is not called either:
        // Extract is an ordinary call, so handlers set by a test run on the test's own thread and
        // may touch its locals.
        InstallLooper* looper = new InstallLooper(&package);
        looper->previewHandler = previewHandler;
        YMessage extract('Extr');
        extract.AddInt32("groups", (int32)groups);
        extract.AddInt64("bytes", bytes);
        extract.AddInt32("item count", items);
        // The message carries the bare address of the context, so the context must outlive the
        // call to Extract.
        extract.AddPointer("destinations", &context);
        status_t status = looper->Extract(&extract);
        looper->Quit();
        return status;
    }

    // The order matters: members are built as declared, and context is given the address of
    // catalog.
    PackageFile package;
    PackageCatalog catalog;
    InstallContext context;
    bool valid = false;
    std::string tempFolder;
    std::function<bool(PTreeItem*)> previewHandler;
};

}   // namespace

// Each case starts from an installed file "old" and a package holding "new" with one replacement
// option. As the table shows, 0 and 6 ask, 1 keeps, 2 renames the existing file to ".old", and 5
// and 7 replace it here. 9 stands for an option the engine does not know.
TEST_F(EngineCase, ReplacementOptionsOverExistingEntries)
{
    struct Case {
        int32 option;
        const char* answer;     // for the options that ask
        const char* expected;   // content of the file afterwards
        bool old;               // a ".old" copy of the existing file
    } cases[] = {
        {0, "keep", "old", false}, {0, "rename", "new", true}, {0, "replace", "new", false},
        {1, nullptr, "old", false}, {2, nullptr, "new", true}, {5, nullptr, "new", false},
        {6, "keep", "old", false}, {6, "replace", "new", false}, {7, nullptr, "new", false},
        {9, nullptr, "old", false},
    };
    WriteFile(fSource + "/file", "new");
    // The packed file is dated later than the installed one (2000000000 against 1000000000), which
    // is what makes option 5 replace it in the table.
    SetMtime(fSource + "/file", 2000000000);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.option) + (c.answer ? std::string(" ") + c.answer : ""));
        PackManifest("replace: " + std::to_string(c.option) + "\n");
        fs::remove_all(fInstall + "/App");
        WriteFile(fInstall + "/App/file", "old");
        SetMtime(fInstall + "/App/file", 1000000000);
        CommandRun run = Install(std::string("--no-log") + (c.answer ? std::string(" --answer ") + c.answer : ""));
        // An unknown option skips the item: the run fails.
        EXPECT_EQ(run.status, c.option == 9 ? 1 : 0) << run.output;
        EXPECT_EQ(ReadFile(fInstall + "/App/file"), c.expected);
        EXPECT_EQ(fs::exists(fInstall + "/App/file.old"), c.old);
        if (c.old) {
            EXPECT_EQ(ReadFile(fInstall + "/App/file.old"), "old");
        }
        // A question must appear exactly once for the options that ask, and not at all for the
        // others, even though an existing file is met in every case.
        EXPECT_EQ(Count(run.output, "already exists in"), c.answer != nullptr ? 1 : 0) << run.output;
        EXPECT_EQ(Count(run.output, "Unrecognized replacement option encountered."),
            c.option == 9 ? 1 : 0);
    }

    // Option 2 twice: ".old", then ".old" again followed by 1.
    PackManifest("replace: 2\n");
    // The first install moves "old" to file.old. The second finds that name taken, so "second"
    // goes to file.old.old1 and the earlier copy stays intact.
    fs::remove_all(fInstall + "/App");
    WriteFile(fInstall + "/App/file", "old");
    ASSERT_EQ(Install().status, 0);
    WriteFile(fInstall + "/App/file", "second");
    ASSERT_EQ(Install().status, 0);
    EXPECT_EQ(ReadFile(fInstall + "/App/file.old"), "old");
    EXPECT_EQ(ReadFile(fInstall + "/App/file.old.old1"), "second");

    // Option 5 with an existing file as new as the item's: kept.
    PackManifest("replace: 5\n");
    WriteFile(fInstall + "/App/file", "old");
    // Equal times: the packed file must be strictly newer to replace the existing one.
    SetMtime(fInstall + "/App/file", 2000000000);
    ASSERT_EQ(Install().status, 0);
    EXPECT_EQ(ReadFile(fInstall + "/App/file"), "old");

    // Option 7 installs nothing where nothing exists.
    PackManifest("replace: 7\n");
    fs::remove_all(fInstall + "/App");
    // The folder is there but the file is not, so the missing file alone makes the engine skip the
    // item. The skip counts as success, with status 0.
    fs::create_directories(fInstall + "/App");
    ASSERT_EQ(Install().status, 0);
    EXPECT_FALSE(fs::exists(fInstall + "/App/file"));
}

// The packed files all carry version 1.9.9. An installed 2.0.0 stays because the major number
// decides before the 9s are looked at; an installed 1.0.0 is replaced, and so is a file without
// any version.
TEST_F(EngineCase, OptionThreeComparesApplicationVersions)
{
    for (const char* name : {"newer", "older", "plain"}) {
        WriteFile(fSource + "/" + name, std::string("new ") + name);
        SetVersion(fSource + "/" + name, 1, 9, 9);
    }
    PackManifest("replace: 3\n");
    struct Case {
        const char* name;
        int version[3];   // -1: no version information
        const char* expected;
    } cases[] = {
        {"newer", {2, 0, 0}, "old newer"},
        {"older", {1, 0, 0}, "new older"},
        {"plain", {-1, 0, 0}, "new plain"},
    };
    for (const Case& c : cases) {
        WriteFile(fInstall + "/App/" + c.name, std::string("old ") + c.name);
        // A major number of -1 marks the file that gets no version record at all, which is a
        // different case from version 0.0.0.
        if (c.version[0] >= 0)
            SetVersion(fInstall + "/App/" + c.name, c.version[0], c.version[1], c.version[2]);
    }
    CommandRun run = Install();
    ASSERT_EQ(run.status, 0) << run.output;
    for (const Case& c : cases)
        EXPECT_EQ(ReadFile(fInstall + "/App/" + c.name), c.expected) << c.name;
}

// Option 4 goes by creation time, which cannot be set like a modification time, so the test has to
// create its files in the right order.
TEST_F(EngineCase, OptionFourComparesCreationTimes)
{
    // The existing file is made first, so the packed one is younger.
    WriteFile(fInstall + "/App/younger", "old");
    WriteFile(fSource + "/older", "new");
    time_t existing = 0, packed = 0;
    YNode(( fInstall + "/App/younger").c_str()).GetCreationTime(&existing);
    // GetCreationTime gives whole seconds, so a file made right after the existing one may carry
    // the same value. The file is removed and made anew until its time is really later; merely
    // rewriting it would not give it a new creation time.
    ASSERT_TRUE(verdan_test::wait_until([&] {
        WriteFile(fSource + "/younger", "new");
        unlink((fSource + "/younger").c_str());
        WriteFile(fSource + "/younger", "new");
        YNode((fSource + "/younger").c_str()).GetCreationTime(&packed);
        return packed > existing;
    }, 5000000));
    // This one is made last, so its creation time is no earlier than that of the packed file, and
    // it must stay.
    WriteFile(fInstall + "/App/older", "old");   // made after the packed one
    PackManifest("replace: 4\n");
    ASSERT_EQ(Install().status, 0);
    EXPECT_EQ(ReadFile(fInstall + "/App/younger"), "new");
    EXPECT_EQ(ReadFile(fInstall + "/App/older"), "old");
}

// An item is installed when its group mask shares a bit with the chosen groups. With groups 1,
// "one" (1) and "both" (3) pass, while "two" (1 & 2 = 0) does not. "elsewhere" is in no expected
// list, because its platform mask leaves it out whatever groups are chosen.
TEST_F(EngineCase, GroupAndPlatformMasksChooseTheItems)
{
    WriteFile(fSource + "/one", "1");
    WriteFile(fSource + "/two", "2");
    WriteFile(fSource + "/both", "3");
    WriteFile(fSource + "/elsewhere", "4");
    WriteFile(fSource + "/sub/two-only", "5");
    PackManifest("group: One\ngroup: Two\nitem: one groups=1\nitem: two groups=2\n"
                 "item: both groups=3\nitem: elsewhere platform=1\nitem: . groups=3\n"
                 "item: sub groups=2\nitem: sub/two-only groups=2\n");
    struct Case {
        const char* groups;
        std::vector<std::string> present;
        int status;   // a mask of none of the package's groups is refused
    } cases[] = {
        {"1", {"both", "one"}, 0},
        {"2", {"both", "sub", "sub/two-only", "two"}, 0},
        {"3", {"both", "one", "sub", "sub/two-only", "two"}, 0},
        {"4", {}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.groups);
        fs::remove_all(fInstall + "/App");
        CommandRun run = Install(std::string("--no-log --groups ") + c.groups);
        EXPECT_EQ(run.status, c.status) << run.output;
        std::vector<std::string> present;
        // When the run is refused, the App folder does not exist and the list stays empty, as the
        // case for mask 4 expects.
        if (fs::exists(fInstall + "/App")) {
            for (const auto& e : fs::recursive_directory_iterator(fInstall + "/App"))
                present.push_back(fs::relative(e.path(), fInstall + "/App").string());
        }
        // Directory iteration has no fixed order, so the names are sorted before they are compared
        // with the list.
        std::sort(present.begin(), present.end());
        EXPECT_EQ(present, c.present);
    }
}

// Sends items to destinations of two lists: dest is an index into the first, or into the second
// when second=1 is given, and -1 means the install folder. Paths are taken from the root of the
// target volume, so "apps/Relative" becomes /boot/apps/Relative, and paths that climb out of it or
// name a host folder are refused.
TEST_F(EngineCase, DestinationsResolveOnTheTargetVolumeOnly)
{
    // Each file holds its own name, so reading the expected place shows both that something
    // arrived and that it is the right item.
    for (const char* name : {"parent", "install", "code", "relative", "absolute", "volume",
             "escape", "outside", "second", "found"})
        WriteFile(fSource + "/" + name, name);
    PackManifest(
        "folder-dest: ignored|3000\n"             // 0: the user's home folder
        "folder-dest: apps/Relative|-1000\n"      // 1
        "folder-dest: /boot/home/Absolute|-1000\n"   // 2
        "folder-dest: /Verdan/ByVolume|-1000\n"   // 3: the volume's name
        "folder-dest: ../../../Escape|-1000\n"    // 4
        "folder-dest: /verdan-no-such-host-folder/Outside|-1000\n"   // 5: the host's
        "dest: home/Second\n"                     // second list 0
        "find: Marker|123457|\n"                  // second list 1
        "item: install dest=-1\nitem: code dest=0\nitem: relative dest=1\n"
        "item: absolute dest=2\nitem: volume dest=3\nitem: escape dest=4\n"
        "item: outside dest=5\nitem: second dest=0 second=1\nitem: found dest=1 second=1\n");
    struct Case {
        const char* name;
        std::string where;   // empty: not installed
    } cases[] = {
        {"parent", fInstall + "/App/parent"},
        // The top folder becomes the install folder once it is made.
        {"install", fInstall + "/App/install"},
        {"code", Sys("/boot/home/code")},
        {"relative", Sys("/boot/apps/Relative/relative")},
        {"absolute", Sys("/boot/home/Absolute/absolute")},
        {"volume", Sys("/boot/ByVolume/volume")},
        {"second", Sys("/boot/home/Second/second")},
    };

    // Found nowhere, then once, then twice.
    for (int matches = 0; matches <= 2; matches++) {
        SCOPED_TRACE(matches);
        // The search asks for a name and a size, so the marker files are made exactly 123457 bytes
        // long.
        for (int i = 0; i < matches; i++)
            WriteFile(Sys("/boot/home/place" + std::to_string(i) + "/marker"), std::string(123457, 'm'));
        // The second and third rounds meet the files installed by the first one; the fixed answer
        // lets them be replaced.
        CommandRun run = Install("--no-log --answer replace");
        // "escape", "outside" and, unless it is found, "found" stay out.
        EXPECT_EQ(run.status, 1) << run.output;
        // With no marker, "escape", "outside" and "found" fail, which makes 3. With one or two
        // markers "found" is installed and 2 remain. The exit status is 1 in all three rounds.
        EXPECT_EQ(Count(run.output, matches == 0 ? "pkginstall: 3 items were not installed"
            : "pkginstall: 2 items were not installed"), 1) << run.output;
        for (const Case& c : cases)
            EXPECT_EQ(ReadFile(c.where), c.name) << c.name;
        // The climbing path is looked for in two places: the root of the mapped system and the
        // real folder that the test root lies in.
        EXPECT_FALSE(fs::exists(Sys("/Escape")));
        EXPECT_FALSE(fs::exists(verdan_test::root_path() + "/Escape"));
        EXPECT_FALSE(fs::exists("/verdan-no-such-host-folder"));
        EXPECT_GE(Count(run.output, "Destination directory for \"escape\" could not be found."), 1);
        EXPECT_GE(Count(run.output, "Destination directory for \"outside\" could not be found."), 1);
        // The first of the matches (in the query's order) is taken.
        int found = fs::exists(Sys("/boot/home/place0/found")) + fs::exists(Sys("/boot/home/place1/found"));
        // The two existence checks are added up, so 1 also shows that two matches do not produce
        // two copies.
        EXPECT_EQ(found, matches >= 1 ? 1 : 0);
        EXPECT_EQ(Count(run.output, "Destination directory for \"found\" could not be found."),
            matches == 0 ? 1 : 0) << run.output;
        EXPECT_EQ(Count(run.output, "Marker returned multiple search results."), matches == 2 ? 1 : 0);
        // Clears the item from both places so that the next round's count starts at zero. The
        // markers themselves stay.
        fs::remove(Sys("/boot/home/place0/found"));
        fs::remove(Sys("/boot/home/place1/found"));
    }
}

// The script is what fails here: it exits with 3, and flag 8 makes that fail the whole install
// after files have been written. The replaced file must return with contents and attribute, while
// added files and folders disappear.
TEST_F(EngineCase, AFailingItemRollsEverythingBack)
{
    WriteFile(fSource + "/replaced", "new contents");
    WriteFile(fSource + "/added", "brand new");
    WriteFile(fSource + "/sub/deep", "deep new");
    WriteFile(fBase + "/fail.sh", "echo failing\nexit 3\n");
    WriteFile(fInstall + "/App/replaced", "original contents");
    {
        // The inner block closes the node before the install runs. The 3 bytes written are "me"
        // and its terminating null.
        YNode node((fInstall + "/App/replaced").c_str());
        ASSERT_GT(node.WriteAttr("keep", 'CSTR', 0, "me", 3), 0);
    }
    PackManifest("replace: 2\nflags: 8\nscript: fail.sh|" + fBase + "/fail.sh\n");
    CommandRun run = Install("--no-log --answer replace");
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_EQ(ReadFile(fInstall + "/App/replaced"), "original contents");
    std::string value;
    EXPECT_EQ(YNode((fInstall + "/App/replaced").c_str()).ReadAttrString("keep", &value), Y_OK);
    EXPECT_EQ(value, "me");
    // The existing file had been renamed to ".old" for option 2. A rollback has to undo that
    // rename too, not leave a second copy behind.
    EXPECT_FALSE(fs::exists(fInstall + "/App/replaced.old"));
    EXPECT_FALSE(fs::exists(fInstall + "/App/added"));
    EXPECT_FALSE(fs::exists(fInstall + "/App/sub"));
    EXPECT_TRUE(fs::is_empty(Sys("/boot/var/tmp")));

    // Without the script-failure flag the same package installs.
    PackManifest("replace: 2\nscript: fail.sh|" + fBase + "/fail.sh\n");
    // The same failing script no longer matters without the flag, so the ordinary result of option
    // 2 remains: the new file beside the ".old" one.
    run = Install("--no-log");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(ReadFile(fInstall + "/App/replaced"), "new contents");
    EXPECT_EQ(ReadFile(fInstall + "/App/replaced.old"), "original contents");
}

// Five of the six packed files already exist, so there are five questions; "c" has no counterpart
// and raises none. Four answers move an original aside before the fifth cancels.
TEST_F(EngineCase, ACancelPutsReplacedEntriesBack)
{
    WriteFile(fSource + "/a", "new a");
    WriteFile(fSource + "/b", "new b");
    WriteFile(fSource + "/c", "new c");
    WriteFile(fSource + "/x/same", "new x");
    WriteFile(fSource + "/y/same", "new y");
    WriteFile(fSource + "/z", "new z");
    PackManifest("replace: 0\n");
    std::string app = fInstall + "/App";
    for (const char* name : {"a", "b", "x/same", "y/same", "z"})
        WriteFile(app + "/" + name, std::string("old ") + name);

    AlertRecorder alerts;
    Engine engine(fPackage);
    ASSERT_TRUE(engine.valid);
    int asked = 0;
    size_t movedBeforeCancel = 0;
    std::string clash;
    engine.context.replaceHandler = [&](const std::string&, int16, bool*) -> int32 {
        // Replace a, b, x/same and y/same, then cancel at z.
        asked++;
        // The list of moved entries is read inside the handler, at the moment of cancelling,
        // because the state after the install is the restored one.
        if (asked == 5) {
            movedBeforeCancel = engine.context.movedAside.size();
            for (const DeleteItem& item : engine.context.movedAside) {
                if (item.moved.find("Temp0") != std::string::npos)
                    clash = item.moved;
            }
            return Y_CANCELED;
        }
        return kReplaceReplace;
    };
    EXPECT_EQ(engine.Install(fInstall), Y_CANCELED);
    EXPECT_EQ(asked, 5);
    // a, b, x/same and y/same have been moved by now; z has not, since its question is the one
    // being answered.
    EXPECT_EQ(movedBeforeCancel, 4u);
    EXPECT_NE(clash, "");   // the second "same" went into a folder of its own
    // Both files called "same" must return to their own folders, which shows that the entries are
    // matched by full path and not by name.
    for (const char* name : {"a", "b", "x/same", "y/same", "z"})
        EXPECT_EQ(ReadFile(app + "/" + name), std::string("old ") + name) << name;
    EXPECT_FALSE(fs::exists(app + "/c"));
    EXPECT_TRUE(fs::is_empty(Sys("/boot/var/tmp")));
}

// Deletes the folder an original came from while the install is still asking, then cancels. The
// original has no place to return to, so it must survive in a rescue folder instead of vanishing
// with the temporary one.
TEST_F(EngineCase, AnEntryThatCannotGoBackIsRescued)
{
    WriteFile(fSource + "/sub/a", "new a");
    WriteFile(fSource + "/z", "new z");
    PackManifest("replace: 0\n");
    std::string app = fInstall + "/App";
    WriteFile(app + "/sub/a", "old a");
    WriteFile(app + "/z", "old z");
    AlertRecorder alerts;
    Engine engine(fPackage);
    int asked = 0;
    engine.context.replaceHandler = [&](const std::string&, int16, bool*) -> int32 {
        // The first question is for sub/a, which is replaced and thereby moved aside. The second
        // is for z, so "old z" is still in its place when the cancel comes.
        if (++asked == 2) {
            // The folder that a's original goes back to is gone.
            fs::remove_all(app + "/sub");
            return Y_CANCELED;
        }
        return kReplaceReplace;
    };
    EXPECT_EQ(engine.Install(fInstall), Y_CANCELED);
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(Sys("/boot/var/tmp")))
        left.push_back(e.path().filename());
    ASSERT_EQ(left.size(), 1u) << Shell("ls -laR " + Sys("/boot/var/tmp"));
    SCOPED_TRACE(Shell("ls -laR " + Sys("/boot/var/tmp") + " " + app));
    // rfind with position 0 is a test for a prefix. The rest of the folder name is left open.
    EXPECT_EQ(left[0].rfind("Installer Rescued Items ", 0), 0u) << left[0];
    EXPECT_EQ(ReadFile(Sys("/boot/var/tmp") + "/" + left[0] + "/a"), "old a");
    EXPECT_EQ(ReadFile(app + "/z"), "old z");
    EXPECT_EQ(Count(alerts.texts.empty() ? "" : alerts.texts[0],
        "Error restoring item \"a\" to original location after cancelled install."), 1);
    // Other tests expect /boot/var/tmp to be empty, so the rescued folder has to be removed here.
    fs::remove_all(Sys("/boot/var/tmp") + "/" + left[0]);
}

TEST_F(EngineCase, ALeftoverTemporaryFolderDoesNotBlockAnInstall)
{
    WriteFile(fSource + "/file", "x");
    PackManifest("");
    // A leftover still holding an entry an install moved aside stays for
    // the user; an empty one nobody holds goes.
    std::string leftover = Sys("/boot/var/tmp/PackageInstaller") + std::to_string(find_thread(nullptr));
    std::string empty = Sys("/boot/var/tmp/PackageInstaller1-AbCdEf");
    // The first folder is named after the calling thread, which is also the thread the install
    // runs on. It has contents and must stay, even though its name looks like that of an
    // installer's own folder.
    WriteFile(leftover + "/moved aside", "kept");
    fs::create_directories(empty);
    AlertRecorder alerts;
    Engine engine(fPackage);
    EXPECT_EQ(engine.Install(fInstall), Y_OK);
    EXPECT_EQ(ReadFile(fInstall + "/App/file"), "x");
    EXPECT_EQ(ReadFile(leftover + "/moved aside"), "kept");
    EXPECT_FALSE(fs::exists(empty));
    // The engine is still alive at this point, so the folder was removed by the install itself and
    // not by a destructor.
    EXPECT_FALSE(fs::exists(engine.tempFolder));
    fs::remove_all(leftover);
}

// Installs a patch over the right file, over nothing and over a wrong file, and last with a rename
// that is made to fail. In every failing case the folder must look as it did before.
TEST_F(EngineCase, PatchesRebuildTheInstalledFile)
{
    std::string oldData = Random(50000, 7, 5, 4);
    // Replaces bytes 20000 to 20999 by 3000 others: 20000 + 3000 + 29000 gives 52000 bytes, so the
    // patch has to handle changed contents as well as a changed length.
    std::string newData = oldData.substr(0, 20000) + Random(3000, 8, 5, 4) + oldData.substr(21000);
    WriteFile(fBase + "/old.bin", oldData);
    WriteFile(fBase + "/new.bin", newData);
    WriteFile(fSource + "/readme", "r");
    PackManifest("patch: data.bin|" + fBase + "/old.bin|" + fBase + "/new.bin\nreplace: 2\n");

    // The wrong original has the same 50000 bytes in length as the right one, so a check of the
    // size would not notice it; the checksum of the result does. A missing file gives status 2,
    // other failures 1.
    struct Case {
        const char* name;
        std::string installed;   // empty: no file to patch
        int status;
        const char* message;
        bool patched;
    } cases[] = {
        {"right original", oldData, 0, nullptr, true},
        {"missing original", "", 2, "Cannot install because files to be patched were not found.", false},
        {"wrong original", Random(50000, 9, 5, 4), 1, "Patched file checksum does not match.", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(fInstall + "/App");
        fs::create_directories(fInstall + "/App");
        if (!c.installed.empty())
            WriteFile(fInstall + "/App/data.bin", c.installed);
        CommandRun run = Install("");
        EXPECT_EQ(run.status, c.status) << run.output;
        if (c.message != nullptr) {
            EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
        }
        if (c.patched) {
            EXPECT_EQ(ReadFile(fInstall + "/App/data.bin"), newData);
            EXPECT_EQ(ReadFile(fInstall + "/App/data.bin.old"), oldData);
            std::string log = ReadFile(Sys("/boot/home/config/Engine Install Log"));
            EXPECT_NE(log.find("\tPatched from original: "
                + unmap_system_path(fInstall + "/App/data.bin.old") + "\n"), std::string::npos) << log;
        } else if (!c.installed.empty()) {
            // After a refused patch the installed file keeps its name and contents, and no ".old"
            // copy shows that it was touched.
            EXPECT_EQ(ReadFile(fInstall + "/App/data.bin"), c.installed);
            EXPECT_FALSE(fs::exists(fInstall + "/App/data.bin.old"));
        }
        EXPECT_TRUE(fs::is_empty(Sys("/boot/var/tmp"))) << Shell("ls -laR " + Sys("/boot/var/tmp"));
    }

    // The patched file cannot take the item's name after the original went
    // aside as ".old": the original comes back and the install fails.
    fs::remove_all(fInstall + "/App");
    fs::create_directories(fInstall + "/App");
    WriteFile(fInstall + "/App/data.bin", oldData);
    // The preloaded library makes the rename fail. The sanitizer normally insists on being the
    // first library loaded, so that check is switched off for this run.
    CommandRun run = run_shell("ASAN_OPTIONS=verify_asan_link_order=0 LD_PRELOAD="
        + Quote(verdan_test::test_bin_path("installer_rename_fault.so")) + " " + verdan_test::bin_path("pkginstall")
        + " --folder " + Quote(fInstall) + " " + Quote(fPackage));
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(run.output.find("Error renaming newly patched file."), std::string::npos) << run.output;
    EXPECT_EQ(ReadFile(fInstall + "/App/data.bin"), oldData);
    EXPECT_FALSE(fs::exists(fInstall + "/App/data.bin.old"));
    // The patched data is built under a working name that starts with "patchedfile_0"; a failed
    // install must not leave it in the user's folder.
    for (const auto& entry : fs::directory_iterator(fInstall + "/App"))
        EXPECT_EQ(entry.path().filename().string().rfind("patchedfile_0", 0), std::string::npos) << entry.path();
}

// The script reads data.txt by its bare name, which works only if it runs in the folder the
// package was installed to. Neither the data file nor the printf ends its line, so the echo
// accounts for the first line break in the expected log.
TEST_F(EngineCase, ScriptsRunInTheirFolderWithTheirOutputLogged)
{
    WriteFile(fSource + "/data.txt", "next to the script");
    std::string output(3000, 'o');
    WriteFile(fBase + "/run.sh", "cat data.txt; echo; printf '" + output + "'\n");
    PackManifest("script: run.sh|" + fBase + "/run.sh\n");
    CommandRun run = Install("");
    ASSERT_EQ(run.status, 0) << run.output;
    std::string log = ReadFile(Sys("/boot/home/config/Engine Install Log"));
    EXPECT_NE(log.find("Executing shell script run.sh\nnext to the script\n" + output + "\n\nCompleted: "),
        std::string::npos) << log;
    // The script file itself is removed once it has run; just its output stays, in the log.
    EXPECT_FALSE(fs::exists(fInstall + "/App/run.sh"));
}

// Compares the printed tree for the install folder and for a second destination.
// "home/Deep//Down/" must give the rows home, Deep and Down, without an empty row for the doubled
// or the last slash.
TEST_F(EngineCase, ThePreviewShowsWhereItemsGo)
{
    WriteFile(fSource + "/a.txt", "a");
    WriteFile(fSource + "/sub/b.txt", "b");
    WriteFile(fSource + "/elsewhere", "e");
    PackManifest("folder-dest: home/Deep//Down/|-1000\nitem: elsewhere dest=0\n");
    CommandRun run = Install("--no-log --preview");
    ASSERT_EQ(run.status, 0) << run.output;
    std::string folder = unmap_system_path(fInstall);
    std::string tree;
    std::string indent;
    // Builds one row for each part of the install path, two spaces deeper each time. "/boot/home"
    // gives "boot/" from position 1, then "  home/" from position 6. The break comes before the
    // step, since find() without a match, plus 1, would start again at 0.
    for (size_t at = 1; at <= folder.size(); at = folder.find('/', at) + 1) {
        size_t end = folder.find('/', at);
        tree += indent + folder.substr(at, end - at) + "/\n";
        indent += "  ";
        if (end == std::string::npos)
            break;
    }
    std::string expected = tree + indent + "App/\n" + indent + "  a.txt\n" + indent + "  sub/\n"
        + indent + "    b.txt\n";
    EXPECT_NE(run.output.find(expected), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("boot/\n"), std::string::npos);
    EXPECT_NE(run.output.find("  home/\n    Deep/\n      Down/\n        elsewhere\n"),
        std::string::npos) << run.output;

    // Cancelling the preview installs nothing and writes no log.
    AlertRecorder alerts;
    // Both options were set to false by the fixture. The log is switched on as well, so that its
    // absence afterwards is caused by the cancel.
    gSettings->settings.ReplaceBool("install/preview", true);
    gSettings->settings.ReplaceBool("install/log", true);
    fs::remove_all(fInstall + "/App");
    // A log of an earlier install would make the last check meaningless, so it is removed first.
    fs::remove(Sys("/boot/home/config/Engine Install Log"));
    Engine engine(fPackage);
    // Returning false from the handler cancels the preview.
    engine.previewHandler = [](PTreeItem*) { return false; };
    EXPECT_EQ(engine.Install(fInstall), Y_CANCELED);
    EXPECT_FALSE(fs::exists(fInstall + "/App"));
    EXPECT_FALSE(fs::exists(Sys("/boot/home/config/Engine Install Log")));
}

// Missing, doubled and trailing slashes make no difference, so b's first three parts reuse a's
// rows and just "sub" is added below them. A part of 300 characters is cut to 255, and a path
// without any parts adds nothing and returns null.
TEST(PreviewRows, PathsShareTheirCommonRows)
{
    PTreeItem root("", PTreeItem::kPath, nullptr);
    PTreeItem* a = AddPathRows("/boot/apps/Tool", &root);
    PTreeItem* b = AddPathRows("boot//apps/Tool/sub/", &root);
    PTreeItem* c = AddPathRows(std::string(300, 'x') + "/y", &root);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->parent, a);
    EXPECT_EQ(a->label, "Tool");
    EXPECT_EQ(c->parent->label.size(), 255u);
    EXPECT_EQ(AddPathRows("///", &root), nullptr);
    EXPECT_EQ(root.Text(), "boot/\n  apps/\n    Tool/\n      sub/\n" + std::string(255, 'x')
        + "/\n  y/\n");
}

// The lists hold n0 to n3 and n1, n3, other, so the intersection leaves n1 and n3. Device and
// directory are the same for all entries; the names alone tell them apart.
TEST(REntryList, CursorRemovalAndIntersection)
{
    REntryList a, b;
    for (int i = 0; i < 4; i++)
        a.AddRef(entry_ref(1, 10, ("n" + std::to_string(i)).c_str()));
    b.AddRef(entry_ref(1, 10, "n1"));
    b.AddRef(entry_ref(1, 10, "n3"));
    b.AddRef(entry_ref(1, 10, "other"));
    a.Intersect(&b);
    ASSERT_EQ(a.CountEntries(), 2);
    a.Rewind();
    entry_ref ref;
    ASSERT_EQ(a.GetNextRef(&ref), Y_OK);
    EXPECT_STREQ(ref.name, "n1");
    // Removes the entry returned last, n1. The cursor must then give n3: it may neither skip it
    // nor return the removed one.
    a.RemoveCurrent();
    ASSERT_EQ(a.GetNextRef(&ref), Y_OK);
    EXPECT_STREQ(ref.name, "n3");
    EXPECT_NE(a.GetNextRef(&ref), Y_OK);
    EXPECT_NE(a.GetNextRef(&ref), Y_OK);   // stays at the end
    EXPECT_EQ(a.CountEntries(), 1);
    struct dirent d;
    // At the end of the list the dirent form reports 0 entries instead of an error.
    EXPECT_EQ(a.GetNextDirents(&d, sizeof(d)), 0);
}

// Blocks are 1024 bytes: 1500 lacks 548 to reach 2048, and full blocks lack nothing. 5000000000
// leaves a remainder of 512 and does not fit in 32 bits, so the calculation has to be done in 64.
TEST(InstallHelpers, SizesRoundUpToBlocks)
{
    PackageCatalog catalog;
    InstallContext context(&catalog);
    struct Case {
        int64 bytes, shortfall;
    } cases[] = {{0, 0}, {1, 1023}, {1024, 0}, {1500, 548}, {5000000000LL, 512}};
    for (const Case& c : cases) {
        EXPECT_EQ(context.BlockShortfall(c.bytes), c.shortfall) << c.bytes;
        EXPECT_EQ(context.RoundUp(c.bytes), c.bytes + c.shortfall);
    }
    // The first number that differs decides, so 1.9.9 is below 2.0.0. The array c differs from a
    // in the fifth number alone, which shows that all five are compared.
    int32 a[5] = {1, 9, 9, 0, 0}, b[5] = {2, 0, 0, 0, 0}, c[5] = {1, 9, 9, 0, 1};
    EXPECT_EQ(CompareVersions(a, b), -1);
    EXPECT_EQ(CompareVersions(b, a), 1);
    EXPECT_EQ(CompareVersions(a, a), 0);
    EXPECT_EQ(CompareVersions(c, a), 1);
    EXPECT_TRUE(IsItemEnabled(-1));
    EXPECT_TRUE(IsItemEnabled(2));
    EXPECT_FALSE(IsItemEnabled(1));
    EXPECT_FALSE(IsItemEnabled(0x100));
}

// Builds a file of resources followed by a package. The 'INsz' resource holds the offset at which
// the package starts; the reader needs it, and the flag that asks for it, to find the package.
TEST_F(EngineCase, APackageBehindItsInstallerIsFoundByItsSizeResource)
{
    WriteFile(fSource + "/inside", "carried by the installer");
    PackManifest("");
    std::string package = ReadFile(fPackage);
    struct Case {
        const char* name;
        int32 offsetChange;   // added to the true offset
        bool valid;
    } cases[] = {{"true offset", 0, true}, {"past the end", 1 << 30, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string combined = fBase + "/installer";
        unlink(combined.c_str());
        int32 prefix = 0;
        // The resource has to contain the size of the block it is part of. The first round writes
        // a provisional offset and measures the file; the second writes that size. The value stays
        // four bytes long, so the block does not grow in between.
        for (int round = 0; round < 2; round++) {
            // The resource block first; its size is known after one round.
            YFile file(combined.c_str(), Y_READ_WRITE | Y_CREATE_FILE);
            YResources resources(&file, true);
            int32 offset = prefix + c.offsetChange;
            // Stored with the highest byte first: an offset of 0x1234 becomes 00 00 12 34.
            unsigned char bytes[4] = {(unsigned char)(offset >> 24), (unsigned char)(offset >> 16),
                (unsigned char)(offset >> 8), (unsigned char)offset};
            ASSERT_EQ(resources.AddResource('INsz', 0, bytes, 4), Y_OK);
            ASSERT_EQ(resources.Sync(), Y_OK);
            off_t size = 0;
            file.GetSize(&size);
            prefix = (int32)size;
        }
        {
            // The inner block closes the stream, so the package is completely written before it is
            // opened below.
            std::ofstream out(combined, std::ios::binary | std::ios::app);
            out << package;
        }
        AlertRecorder alerts;
        PackageFile file(combined.c_str(), true);
        EXPECT_EQ(file.IsValid(), c.valid);
        if (!c.valid) {
            ASSERT_EQ(alerts.texts.size(), 1u);
            EXPECT_EQ(alerts.texts[0], "Could not read the size resource.");
            continue;
        }
        EXPECT_EQ(file.DataOffset(), prefix);
        Engine engine(combined, true);
        ASSERT_TRUE(engine.valid);
        EXPECT_EQ(engine.Install(fInstall), Y_OK);
        EXPECT_EQ(ReadFile(fInstall + "/App/inside"), "carried by the installer");
        PackageFile plain(combined.c_str());
        EXPECT_FALSE(plain.IsValid());   // without the flag it is no package
    }
}

// Changes names inside a finished package to ones that contain ".." or a slash, and expects the
// item to be refused by name while "fine" is still installed.
TEST_F(EngineCase, UnsafeItemNamesAreRefusedByTheirAlert)
{
    fs::create_directories(fSource + "/zz");
    WriteFile(fSource + "/zz/inner", "inner");
    WriteFile(fSource + "/a_b", "slash");
    WriteFile(fSource + "/fine", "fine");
    PackManifest("");
    std::string good = ReadFile(fPackage);
    // Builds the bytes of a name record: the tag, six fixed bytes, one length byte and the name.
    // The strings with null bytes need an explicit length, or they would end at the first null.
    auto nameRecord = [](const std::string& name) {
        return std::string("Name") + std::string("\0\0\2", 3) + std::string("\0\0\0", 3)
            + (char)name.size() + name;
    };
    // Each pair has the same length, so the replacement moves nothing else in the package and the
    // offsets stored there still hold.
    struct Case {
        std::string from, to;
    } cases[] = {{"zz", ".."}, {"a_b", "a/b"}, {"a_b", "../"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.to);
        std::string bad = good;
        size_t at = bad.find(nameRecord(c.from));
        ASSERT_NE(at, std::string::npos);
        bad.replace(at, nameRecord(c.from).size(), nameRecord(c.to));
        WriteFile(fPackage, bad);
        fs::remove_all(fInstall);
        // The folder "keep" stands for the user's own data. Listing the install folder must then
        // show it and App and nothing else, so that no item has landed one level too high.
        fs::create_directories(fInstall + "/keep");
        CommandRun run = Install();
        // "Continue" goes on with the other items; the refusal fails the run.
        EXPECT_EQ(run.status, 1) << run.output;
        EXPECT_NE(run.output.find("pkginstall: 1 item was not installed"), std::string::npos)
            << run.output;
        EXPECT_NE(run.output.find("The item name \"" + c.to + "\" leaves its folder"),
            std::string::npos) << run.output;
        EXPECT_EQ(ReadFile(fInstall + "/App/fine"), "fine");
        std::vector<std::string> top;
        for (const auto& e : fs::directory_iterator(fInstall))
            top.push_back(e.path().filename());
        std::sort(top.begin(), top.end());
        EXPECT_EQ(top, (std::vector<std::string>{"App", "keep"}));
        EXPECT_FALSE(fs::exists(fInstall + "/inner"));
        EXPECT_FALSE(fs::exists(fInstall + "/App/a"));
    }
}

namespace {

// Adds up what an install reports to its status window.
class StatusRecorder : public YLooper {
public:
    // Messages arrive on the looper's own thread while the test polls from another, so the handler
    // and the two getters take fLock. total and items come from the 'Extr' message, progress adds
    // up the 'Uprg' messages, and names keeps the files in the order they were announced.
    StatusRecorder() : YLooper("status recorder") {}
    void MessageReceived(YMessage* message) override
    {
        std::lock_guard<std::mutex> lock(fLock);
        int64 bytes = 0;
        std::string name;
        switch (message->what) {
            case 'Extr':
                message->FindInt64("bytes", &total);
                message->FindInt32("item count", &items);
                break;
            case 'Uprg':
                message->FindInt64("bytes", &bytes);
                progress += bytes;
                break;
            case 'CFln':
                message->FindString("filename", &name);
                names.push_back(name);
                break;
            case 'Done':
                done++;
                break;
        }
    }
    int64 Progress()
    {
        std::lock_guard<std::mutex> lock(fLock);
        return progress;
    }
    // Used for polling until the install's last messages have arrived.
    int32 Done()
    {
        std::lock_guard<std::mutex> lock(fLock);
        return done;
    }

    std::mutex fLock;
    int64 total = 0;
    int32 items = 0;
    int64 progress = 0;
    int32 done = 0;
    std::vector<std::string> names;
};

}   // namespace

// Progress counts whole blocks, while the total announced is the plain sum: 1500 + 3072 + 10 =
// 4582 bytes. The recorder has to be running before the install so that it can handle the
// messages.
TEST_F(EngineCase, ProgressAdvancesBySizesRoundedToBlocks)
{
    WriteFile(fSource + "/a", std::string(1500, 'a'));
    WriteFile(fSource + "/b", std::string(3072, 'b'));
    WriteFile(fSource + "/only-update", std::string(10, 'c'));
    PackManifest("item: only-update replace=7\n");
    StatusRecorder* recorder = new StatusRecorder();
    recorder->Run();
    AlertRecorder alerts;
    Engine engine(fPackage);
    int32 device = (int32)dev_for_path(fInstall.c_str());
    ASSERT_TRUE(engine.context.Prepare(fInstall.c_str(), nullptr, device, false));
    InstallLooper* looper = new InstallLooper(&engine.package);
    looper->statusMessenger = YMessenger(recorder);
    YMessage extract('Extr');
    extract.AddInt32("groups", 1);
    extract.AddInt64("bytes", 4582);
    extract.AddInt32("item count", 3);
    extract.AddPointer("destinations", &engine.context);
    // Extract returns when the install is finished, but its messages may still be waiting in the
    // recorder's queue. This is why the test waits for the second 'Done' before reading any
    // numbers.
    EXPECT_EQ(looper->Extract(&extract), Y_OK);
    looper->Quit();
    // 1500 -> 2048, 3072, and the skipped update-only file 10 -> 1024.
    // Both 'Done' messages come after the last progress.
    EXPECT_TRUE(verdan_test::wait_until([&] { return recorder->Done() == 2; }, 10000000));
    EXPECT_EQ(recorder->Progress(), 2048 + 3072 + 1024);
    // The other fields have no getter, so the looper is locked while they are read. Quit() needs
    // that lock and ends the recorder, which must not be used afterwards.
    ASSERT_TRUE(recorder->Lock());
    EXPECT_EQ(recorder->total, 4582);
    EXPECT_EQ(recorder->items, 3);
    EXPECT_EQ(recorder->names, (std::vector<std::string>{"a", "b", "only-update"}));
    EXPECT_EQ(recorder->done, 2);
    recorder->Quit();
    // The skipped file still appears in the progress and among the names, so the bar can reach its
    // end although nothing was written for it.
    EXPECT_FALSE(fs::exists(fInstall + "/App/only-update"));
}

// Option 7 would replace both files, but each must first be moved to the temporary folder, and
// that folder is gone. Without a way to keep the original, the engine has to leave it alone.
TEST_F(EngineCase, AnEntryThatCannotBeKeptIsNotOverwritten)
{
    WriteFile(fSource + "/a", "new a");
    WriteFile(fSource + "/b", "new b");
    PackManifest("replace: 7\n");
    WriteFile(fInstall + "/App/a", "old a");
    WriteFile(fInstall + "/App/b", "old b");
    AlertRecorder alerts;
    Engine engine(fPackage);
    int32 device = (int32)dev_for_path(fInstall.c_str());
    // The temporary folder vanishes before anything is moved aside.
    engine.context.replaceHandler = nullptr;
    ASSERT_TRUE(engine.context.Prepare(fInstall.c_str(), nullptr, device, false));
    // This has to come after Prepare, which sets tempFolder, and before Extract, which uses it.
    fs::remove_all(engine.context.tempFolder);
    InstallLooper* looper = new InstallLooper(&engine.package);
    YMessage extract('Extr');
    extract.AddInt32("groups", 1);
    extract.AddPointer("destinations", &engine.context);
    // The result is Y_OK although neither file was replaced: items that fail are reported by
    // alert, not by this status.
    EXPECT_EQ(looper->Extract(&extract), Y_OK);
    looper->Quit();
    EXPECT_EQ(ReadFile(fInstall + "/App/a"), "old a");
    EXPECT_EQ(ReadFile(fInstall + "/App/b"), "old b");
    EXPECT_EQ(Count(alerts.texts.empty() ? "" : alerts.texts[0],
        "Error moving item \"a\" to temporary directory."), 1);
}

// Two installed files have the 4000 bytes of the original. The one called data.bin must be
// patched, not the first one found with the right size.
TEST_F(EngineCase, ThePatchTargetIsTheFileOfTheItemsName)
{
    std::string oldData = Random(4000, 11, 5, 4);
    std::string newData = oldData + "appended";
    WriteFile(fBase + "/old.bin", oldData);
    WriteFile(fBase + "/new.bin", newData);
    WriteFile(fSource + "/readme", "r");
    PackManifest("patch: data.bin|" + fBase + "/old.bin|" + fBase + "/new.bin\n");
    // Another file of the same size sorts first.
    WriteFile(fInstall + "/App/aaa.bin", Random(4000, 12, 5, 4));
    WriteFile(fInstall + "/App/data.bin", oldData);
    CommandRun run = Install("--no-log");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(ReadFile(fInstall + "/App/data.bin"), newData);
    EXPECT_EQ(ReadFile(fInstall + "/App/data.bin.old"), oldData);
    // Random gives the same bytes for the same arguments, so this rebuilds the contents to compare
    // with.
    EXPECT_EQ(ReadFile(fInstall + "/App/aaa.bin"), Random(4000, 12, 5, 4));
}

// The handler presses button 0 and then button 1 on the question at the end. Just the second one,
// Close, may set closeRequested.
TEST_F(EngineCase, TheLastQuestionClosesOrContinues)
{
    WriteFile(fSource + "/file", "x");
    PackManifest("");
    for (int32 button : {0, 1}) {
        SCOPED_TRACE(button);
        std::vector<std::string> asked;
        // Replaces the alert handler for one round. It refers to the local list asked, so the old
        // handler is put back before that list goes out of scope.
        AlertHandler old = SetAlertHandler(
            [&](const std::string& text, const std::vector<std::string>& buttons) {
                asked.push_back(text + " [" + buttons[0] + "|" + buttons[1] + "]");
                return button;
            });
        Engine engine(fPackage);
        // In the second round the file from the first is already there; this answer settles the
        // replacement so that the final question is the one alert recorded.
        engine.context.replaceHandler = [](const std::string&, int16, bool*) { return 2; };
        int32 device = (int32)dev_for_path(fInstall.c_str());
        ASSERT_TRUE(engine.context.Prepare(fInstall.c_str(), nullptr, device, false));
        InstallLooper* looper = new InstallLooper(&engine.package);
        YMessage extract('Extr');
        extract.AddInt32("groups", 1);
        extract.AddPointer("destinations", &engine.context);
        EXPECT_EQ(looper->Extract(&extract), Y_OK);
        // Read before Quit(), after which the looper must not be touched.
        EXPECT_EQ(looper->closeRequested, button == 1);
        looper->Quit();
        SetAlertHandler(old);
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0], "Installation is finished. Would you like to continue performing "
            "installations or close the installer? [Continue|Close]");
    }
}

// The empty "name:" line comes after the one the fixture adds and overrides it, so the first
// package has no name and must not create the event file.
TEST_F(EngineCase, OnlyNamedPackagesAreLoggedAsEvents)
{
    WriteFile(fSource + "/file", "x");
    std::string events = Sys("/boot/home/config/settings/Glenvar/Pellam_log");
    unlink(events.c_str());
    PackManifest("name:\n");
    ASSERT_EQ(Install().status, 0);
    EXPECT_FALSE(fs::exists(events));
    // A cancelled install of a named package is logged as aborted.
    PackManifest("replace: 0\n");
    AlertRecorder alerts;
    Engine engine(fPackage);
    // The file left by the first install causes the replacement question, and the answer cancels
    // the second install.
    engine.context.replaceHandler = [](const std::string&, int16, bool*) { return (int32)Y_CANCELED; };
    EXPECT_EQ(engine.Install(fInstall), Y_CANCELED);
    LogFile log;
    auto entry = log.NextEntry();
    ASSERT_NE(entry, nullptr);
    std::string name, line;
    entry->FindString("pkgname", &name);
    entry->FindString("strings", &line);
    // An aborted install carries the same code as a finished one; the text in "strings" tells them
    // apart. The null at the end shows that a single entry was written.
    EXPECT_EQ(entry->what, (uint32)kLogInstalled);
    EXPECT_EQ(name, "Engine");
    EXPECT_EQ(line, "Installation aborted!");
    EXPECT_EQ(log.NextEntry(), nullptr);
}

// Mounts a second volume and installs into it. The files, the package record and the temporary
// folder must all be on that volume, and the boot volume must get no record.
TEST_F(EngineCase, InstallsGoToTheFoldersVolume)
{
    WriteFile(fSource + "/file", "on the disk");
    PackManifest("version: 3\n");
    std::string disk = verdan_test::root_path() + "/engine-disk";
    fs::create_directories(disk + "/apps");
    dev_t device = 0;
    ASSERT_EQ(fs_mount_volume(disk.c_str(), "EngineDisk",
        Y_FS_IS_PERSISTENT | Y_FS_HAS_ATTR | Y_FS_HAS_MIME | Y_FS_HAS_QUERY, &device), Y_OK);
    CommandRun run = run_shell(verdan_test::bin_path("pkginstall") + " --no-log --folder "
        + Quote(disk + "/apps") + " " + Quote(fPackage));
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(ReadFile(disk + "/apps/App/file"), "on the disk");
    EXPECT_TRUE(fs::exists(disk + "/home/config/settings/Glenvar/packages/Engine3.db"));
    EXPECT_TRUE(fs::is_empty(disk + "/var/tmp"));
    EXPECT_FALSE(fs::exists(Sys("/boot/home/config/settings/Glenvar/packages/Engine3.db")));
    PackageRoster roster;
    PackageItem item;
    // The roster is asked by device: the package is found on the mounted volume and not on device
    // 1.
    EXPECT_EQ(roster.FindPackage(&item, "Engine", "3", nullptr, (int32)device), Y_OK);
    EXPECT_NE(roster.FindPackage(&item, "Engine", "3", nullptr, 1), Y_OK);
    // The volume is unmounted before the folder it was mounted on is deleted.
    fs_unmount_volume(device);
    fs::remove_all(disk);

    // Without --folder the install goes to the setting "install/path".
    std::string apps;
    gSettings->settings.FindString("install/path", &apps);
    // The setting holds the system's path of the folder.
    EXPECT_EQ(apps, "/boot/apps");
    // The setting holds a path as the system sees it. It has to be mapped to the real folder
    // before the test can read files there.
    apps = map_system_path(apps);
    run = run_shell(verdan_test::bin_path("pkginstall") + " --no-log " + Quote(fPackage));
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(ReadFile(apps + "/App/file"), "on the disk");
    fs::remove_all(apps + "/App");
}

// Flips one bit in a good package, 120 times at positions from a fixed seed, so a failing round
// can be repeated. Whatever the damage does, new files may appear just in the install folder, the
// named destination and the installer's own records.
TEST_F(EngineCase, DamagedPackagesNeverInstallOutsideTheirFolders)
{
    WriteFile(fSource + "/a.txt", "alpha");
    WriteFile(fSource + "/sub/b.bin", Random(30000, 21, 5, 4));
    WriteFile(fBase + "/s.sh", "true\n");
    PackManifest("folder-dest: apps/Dest|-1000\nitem: a.txt dest=0\nscript: s.sh|" + fBase
        + "/s.sh\n");
    std::string good = ReadFile(fPackage);
    std::string b = Random(30000, 21, 5, 4);
    std::mt19937 random(7);
    // Everything of the boot volume that exists before, by path.
    auto listing = [&] {
        std::set<std::string> paths;
        for (const auto& e : fs::recursive_directory_iterator(Sys("/boot")))
            paths.insert(e.path().string());
        return paths;
    };
    std::string inside = fs::path(fInstall).string();
    std::string dest = Sys("/boot/apps/Dest");
    for (int round = 0; round < 120; round++) {
        std::string bad = good;
        // Picks a byte and inverts one of its eight bits, so the damaged copy differs from the
        // good one in exactly that bit.
        size_t at = random() % bad.size();
        bad[at] = (char)(bad[at] ^ (1 << (random() % 8)));
        std::string path = fBase + "/flip.pkg";
        WriteFile(path, bad);
        fs::remove_all(fInstall);
        fs::remove_all(dest);
        fs::create_directories(fInstall);
        // Taken after the folders have been cleared and made again, so that what is new afterwards
        // comes from the install.
        std::set<std::string> before = listing();
        AlertRecorder alerts;
        Engine engine(path);
        engine.context.replaceHandler = [](const std::string&, int16, bool*) { return 2; };
        if (!engine.valid)
            continue;
        status_t status = engine.Install(fInstall);
        for (const std::string& p : listing()) {
            // Skips what was there before, what lies below the install folder or the destination,
            // and the records kept under Glenvar. The checks with rfind at 0 compare the start of
            // the path.
            if (before.count(p) != 0 || p.rfind(inside, 0) == 0 || p.rfind(dest, 0) == 0
                || p.find("/Glenvar/") != std::string::npos)
                continue;
            ADD_FAILURE() << "round " << round << " byte " << at << " made " << p;
        }
        if (status == Y_OK && fs::exists(fInstall + "/App/sub/b.bin")) {
            std::string got = ReadFile(fInstall + "/App/sub/b.bin");
            // A file that arrives in an install reported as successful has the right contents or
            // is empty; half decoded data would fail here.
            EXPECT_TRUE(got == b || got.empty()) << at;
        }
        EXPECT_TRUE(fs::is_empty(Sys("/boot/var/tmp"))) << at;
    }
}

// Damages the contents of b.bin but not its entry, so the fault shows up only while decoding. The
// installed file must still have its own name then, with no ".old" copy, although option 2 would
// have renamed it. The other item is installed as usual.
TEST_F(EngineCase, AFileThatCannotBeDecodedLeavesTheOneItReplaces)
{
    WriteFile(fSource + "/a.txt", "alpha");
    WriteFile(fSource + "/b.bin", Random(30000, 21, 5, 4));
    PackManifest("replace: 2\n");
    std::string bad = ReadFile(fPackage);
    // The last file's coded contents fill the end of the package.
    bad[bad.size() - 2000] ^= 0x10;
    WriteFile(fPackage, bad);
    WriteFile(fInstall + "/App/b.bin", "the original");
    CommandRun run = Install("--no-log");
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(run.output.find("pkginstall: 1 item was not installed"), std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("Encountered an error when decompressing the file \"b.bin\"."),
        std::string::npos) << run.output;
    EXPECT_EQ(ReadFile(fInstall + "/App/b.bin"), "the original");
    EXPECT_FALSE(fs::exists(fInstall + "/App/b.bin.old"));
    EXPECT_EQ(ReadFile(fInstall + "/App/a.txt"), "alpha");
}

// The custom path starts at the root of the volume and its folders are made when needed. "." is
// the root itself, and a path that climbs above it is refused.
TEST_F(EngineCase, ACustomInstallPathStaysOnTheVolume)
{
    WriteFile(fSource + "/file", "custom");
    PackManifest("");
    struct Case {
        const char* custom;
        std::string installed;   // empty: refused
    } cases[] = {
        {"apps/Custom/Place", Sys("/boot/apps/Custom/Place/App/file")},
        {".", Sys("/boot/App/file")},
        {"../../escaped", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.custom);
        AlertRecorder alerts;
        Engine engine(fPackage);
        int32 device = (int32)dev_for_path(fInstall.c_str());
        ASSERT_TRUE(engine.context.Prepare(nullptr, c.custom, device, false));
        InstallLooper* looper = new InstallLooper(&engine.package);
        YMessage extract('Extr');
        extract.AddInt32("groups", 1);
        extract.AddPointer("destinations", &engine.context);
        // The result is Y_OK for the refused path too; there the alerts and the missing folder
        // show what happened.
        EXPECT_EQ(looper->Extract(&extract), Y_OK);
        looper->Quit();
        if (!c.installed.empty()) {
            EXPECT_EQ(ReadFile(c.installed), "custom");
        } else {
            ASSERT_GE(alerts.texts.size(), 2u);
            // The order matters: first the reason, that the folder could not be made, then its
            // effect on the top folder "App".
            EXPECT_EQ(alerts.texts[0],
                "The selected installation directory \"../../escaped\" could not be created.");
            EXPECT_EQ(alerts.texts[1], "Destination directory for \"App\" could not be found.");
            EXPECT_FALSE(fs::exists(verdan_test::root_path() + "/escaped"));
            EXPECT_FALSE(fs::exists(fs::path(verdan_test::root_path()).parent_path() / "escaped"));
        }
    }
    fs::remove_all(Sys("/boot/App"));
}

// Damages one chosen record at a time and checks the message. Damage to the structure must stop
// the install before anything is written; damage to one file's data costs that file alone.
TEST_F(EngineCase, DamagedRecordsFailWithTheirReason)
{
    WriteFile(fSource + "/a.txt", "alpha");
    WriteFile(fSource + "/sub/b.bin", Random(3000, 5, 5, 4));
    WriteFile(fSource + "/sub/deep/c.txt", "charlie");
    WriteFile(fSource + "/z.txt", std::string(700, 'z'));
    PackManifest("");
    const std::string good = ReadFile(fPackage);
    // A record head is 7 bytes: a 4 byte tag, two zero bytes and a type. The offsets in the table
    // below count from such heads.
    auto head = [](const char* tag, char type) {
        return std::string(tag, 4) + std::string("\0\0", 2) + type;
    };
    auto name = [](const std::string& n) {
        return std::string("Name") + std::string("\0\0\2\0\0\0", 6) + (char)n.size() + n;
    };
    // The position of an item's 'OffT' value.
    auto offsetOf = [&](const std::string& item) {
        // Looks for the item's name first and then for the next 'OffT' head, so the value belongs
        // to that item. Adding 7 steps over the head to the 8 byte value.
        size_t at = good.find(name(item));
        at = good.find(std::string("OffT\0\2\1", 7), at);
        return at + 7;
    };
    // Counts from zero: 1 finds the second match and 3 the fourth. The data records follow a.txt,
    // b.bin, c.txt and z.txt, so these are b.bin and z.txt.
    auto nth = [&](const std::string& what, int n) {
        size_t at = good.find(what);
        while (n-- > 0 && at != std::string::npos)
            at = good.find(what, at + 1);
        return at;
    };
    const std::string subFolder = head("FldI", 4) + head("FDat", 4) + name("sub");
    // Position 6 of a head is its type and position 3 the last letter of its tag. For the codec
    // case, 14 skips two heads and 19 is the last byte of a 20 byte block head, where the codec
    // number ends. Position 10 is the last letter of the second tag, 7 + 3.
    struct Case {
        const char* what;
        std::function<void(std::string&)> damage;
        const char* message;
        bool installs;   // the other items are installed
    } cases[] = {
        {"a folder head that is not a group re-nests its children",
            [&](std::string& p) { p[good.find(subFolder) + 6] = 0; },
            "the archive is damaged", false},
        {"an unknown group in place of a folder loses its children",
            [&](std::string& p) { p[good.find(subFolder) + 3] = 'X'; },
            "the archive is damaged", false},
        {"an end mark in place of a file ends the walk early",
            [&](std::string& p) { p.replace(good.find(head("FilI", 4) + name("a.txt")), 4,
                std::string(4, '\0')); },
            "the archive is damaged", false},
        {"a data offset of another file's data",
            [&](std::string& p) { p.replace(offsetOf("a.txt"), 8, good.substr(offsetOf("z.txt"), 8)); },
            "Encountered an error when decompressing the file \"a.txt\".", true},
        {"a data block of another codec writes nothing",
            [&](std::string& p) { p[nth(head("FiDa", 4) + head("FiMF", 3), 1) + 14 + 19] ^= 0x40; },
            "Encountered an error when decompressing the file \"b.bin\".", true},
        {"a file whose contents record is not there",
            [&](std::string& p) { p[nth(head("FiDa", 4) + head("FiMF", 3), 3) + 10] = 'X'; },
            "Encountered an error when decompressing the file \"z.txt\".", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string bad = good;
        c.damage(bad);
        // Makes sure that the damage really changed the package; otherwise the case would run on a
        // good one.
        ASSERT_NE(bad, good);
        WriteFile(fPackage, bad);
        fs::remove_all(fInstall);
        fs::create_directories(fInstall);
        CommandRun run = Install();
        EXPECT_EQ(run.status, 1) << run.output;
        EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
        if (c.installs) {
            EXPECT_NE(run.output.find("pkginstall: 1 item was not installed"), std::string::npos)
                << run.output;
            EXPECT_EQ(ReadFile(fInstall + "/App/sub/deep/c.txt"), "charlie");
        } else {
            // Not even the top folder may exist, so the damage was noticed before the first item
            // was installed.
            EXPECT_FALSE(fs::exists(fInstall + "/App")) << run.output;
        }
    }
    // The undamaged package installs completely, so the failures above come from the damage and
    // not from the way the package was built.
    WriteFile(fPackage, good);
    fs::remove_all(fInstall);
    fs::create_directories(fInstall);
    CommandRun run = Install();
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(ReadFile(fInstall + "/App/sub/b.bin"), Random(3000, 5, 5, 4));
}

// A long name set aside is shortened between characters, for the first
// ".old" and for the numbered ones after it: never half a letter left.
TEST(RenameAsideTest, ALongNameIsShortenedBetweenCharacters)
{
    const std::string folder = verdan_test::scratch_path("aside");
    fs::create_directories(folder);
    // One byte for "x" and two for each of 126 letters. Because of the leading "x", letters end at
    // odd lengths: a cut at 251 falls between two letters, a cut at 250 splits one.
    std::string name = "x";
    for (int i = 0; i < 126; i++)
        name += "\xC3\xA9";   // 253 bytes: 251 (room before ".old") ends a letter
    auto letters = [&](size_t bytes) { return name.substr(0, bytes); };
    // The stream is a temporary and closes at the end of the statement, so the text is in the file
    // before it is renamed.
    std::ofstream(folder + "/" + name) << "first";
    std::string taken;
    ASSERT_EQ(RenameAside(folder, name, ".old", &taken), Y_OK);
    EXPECT_EQ(taken, letters(251) + ".old");
    // The name is free again after the first rename. This time ".old" is taken, and the longer
    // ending ".old1" leaves 255 - 5 = 250 bytes for the name.
    std::ofstream(folder + "/" + name) << "second";
    ASSERT_EQ(RenameAside(folder, name, ".old", &taken), Y_OK);
    // 250 bytes before ".old1" fall inside a letter: 249 are kept.
    EXPECT_EQ(taken, letters(249) + ".old1");
    // Both files are read back, since the second rename must not overwrite the first one.
    EXPECT_EQ(ReadFile(folder + "/" + letters(251) + ".old"), "first");
    EXPECT_EQ(ReadFile(folder + "/" + letters(249) + ".old1"), "second");
}
