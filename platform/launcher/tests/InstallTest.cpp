// The build's programs installed into a fresh root by the launcher: every
// program of the manifest in its folder, typed, found by name and launched
// by its signature; a rebuilt program seen through its link at once; the
// link of a target the build no longer has removed at the next boot.

#include "Install.h"

#include "Entry.h"
#include "MimeType.h"
#include "Node.h"
#include "NodeInfo.h"
#include "StorageDefs.h"
#include "testing/TestRoot.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using verdan_test::root_path;
using verdan_test::run_command;

namespace {

const std::string kBuild = VERDAN_BINARY_DIR;

std::string Quote(const std::string& text)
{
    std::string quoted = "'";
    for (char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// Boots the fresh root with `launcher` (and its `options`) and runs the
// shell script in it; its output goes through a file, so that a program
// left running cannot hold the reading end.
std::string Boot(const std::string& script, int* status, const std::string& launcher = kBuild + "/bin/verdan",
    const std::string& options = "")
{
    std::string log = root_path() + "/../" + fs::path(root_path()).filename().string() + ".boot.log";
    run_command(Quote(launcher) + " --root " + Quote(root_path()) + " " + options + " /bin/sh -c " + Quote(script)
            + " > " + Quote(log) + " 2>&1",
        status);
    std::string output = verdan_test::read_file(log);
    fs::remove(log);
    return output;
}

std::string TypeOf(const std::string& path)
{
    YNode node(path.c_str());
    char type[Y_MIME_TYPE_LENGTH] = "";
    ssize_t length = node.ReadAttr(Y_MIME_TYPE_ATTR, Y_MIME_STRING_TYPE, 0, type, sizeof(type) - 1);
    return length > 0 ? std::string(type, strnlen(type, (size_t)length)) : std::string();
}

bool HintIs(const std::string& signature, const std::string& path)
{
    YMimeType mime(signature.c_str());
    entry_ref hint, ref;
    return mime.IsInstalled() && mime.GetAppHint(&hint) == Y_OK && get_ref_for_path(path.c_str(), &ref) == Y_OK
        && hint == ref;
}

// The first line of the output that starts with `start`; empty when none.
std::string LineOf(const std::string& output, const std::string& start)
{
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line))
        if (line.compare(0, start.size(), start) == 0)
            return line;
    return std::string();
}

std::string LinkOf(const std::string& path)
{
    std::error_code error;
    fs::path target = fs::read_symlink(path, error);
    return error ? std::string() : target.string();
}

TEST(InstallTest, EveryProgramOfTheManifestIsInstalledTypedFoundAndLaunched)
{
    std::vector<InstallEntry> entries = read_install_manifest(kBuild + "/install-manifest.txt");
    ASSERT_GT(entries.size(), 30u) << "the build's manifest is missing or nearly empty";

    // Launch each signature in the machine; what was not running yet is
    // asked to quit again.
    std::string script = "export PATH=\"$VERDAN_ROOT/boot/verdan/bin:$PATH\"\n";
    std::set<std::string> signatures;
    for (const InstallEntry& entry : entries)
        if (!entry.signature.empty() && signatures.insert(entry.signature).second)
            script += "s=" + Quote(entry.signature) + "\n"
                // Into a file: the application inherits the output.
                "rosterctl launch \"$s\" > \"$VERDAN_ROOT/launched\" 2>&1; rc=$?; out=$(cat \"$VERDAN_ROOT/launched\")\n"
                "echo \"launch $s $rc $out\"\n"
                "case \"$out\" in *already*) ;; *) rosterctl quit \"$s\" >/dev/null 2>&1 || echo \"stuck $out\" ;; esac\n";
    int status = -1;
    std::string output = Boot(script, &status);
    // An application that does not quit when asked (an alert open) is
    // stopped here.
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);)
        if (line.compare(0, 6, "stuck ") == 0)
            verdan_test::stop_team(atoi(line.c_str() + 6));
    ASSERT_EQ(status, 0) << output;

    std::string menu = verdan_test::system_path("/boot/home/config/menu");
    for (const InstallEntry& entry : entries) {
        SCOPED_TRACE(entry.SystemPath());
        std::string link = entry.HostPath();
        char source[PATH_MAX];
        ASSERT_NE(realpath(entry.source.c_str(), source), nullptr) << "not built: " << entry.source;
        if (entry.IsSignedLibrary()) {
            // A copy, signed but not an application.
            EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(link)));
            EXPECT_EQ(verdan_test::read_file(link), verdan_test::read_file(source));
            EXPECT_EQ(TypeOf(link), kLibraryMimeType);
            EXPECT_EQ(fs::status(link).permissions() & fs::perms::owner_exec, fs::perms::none);
            continue;
        }
        EXPECT_EQ(LinkOf(link), source);
        // Programs and add-ons are ELF files: the registrar types them as
        // applications.
        if (entry.kind != "file") {
            EXPECT_EQ(TypeOf(link), Y_APP_MIME_TYPE);
        }
        if (entry.IsProgram()) {
            EXPECT_EQ(find_installed_program(entries, entry.name), link);
        }
        if (!entry.signature.empty()) {
            EXPECT_TRUE(HintIs(entry.signature, link));
            // Started (and asked to quit again), or running already.
            std::string launched = LineOf(output, "launch " + entry.signature + " ");
            EXPECT_EQ(launched.compare(0, entry.signature.size() + 10, "launch " + entry.signature + " 0 "), 0)
                << output;
        }
        std::string menuLink = menu + "/" + menu_folder_of(entry) + "/" + entry.MenuName();
        // An add-on may share its name with a program in the menu; a
        // program listed in an application's place takes its entry.
        bool namesake = false;
        const InstallEntry* listed = entry.InMenu() ? &entry : nullptr;
        for (const InstallEntry& other : entries) {
            bool same = other.InMenu() && menu_folder_of(other) == std::string(menu_folder_of(entry))
                && other.MenuName() == entry.MenuName();
            namesake = namesake || same;
            if (same && !other.menuName.empty())
                listed = &other;
        }
        EXPECT_EQ(fs::exists(menuLink), entry.InMenu() || namesake);
        if (listed != nullptr) {
            EXPECT_TRUE(fs::equivalent(menuLink, listed->HostPath()));
        }
        // Servers carry the background flag and stay out of the menu.
        if (entry.kind == "server") {
            EXPECT_NE(entry.flags & 4, 0u);
        }
    }
    // The folders the system's programs are known by.
    std::map<std::string, std::string> places = {
        {"tavikproject", "/boot/apps/Quenwick"}, {"zqccx86", "/boot/apps/Quenwick/tools"},
        {"registrar", "/boot/verdan/system/servers"}, {"Spoolard", "/boot/verdan/system/servers"},
        {"Kaleidoscope", "/boot/apps/Kaleidoscope"}, {"rosterctl", "/boot/verdan/bin"},
        {"ppp", "/boot/verdan/system/add-ons/Wirehold"}, {"Tonerly", "/boot/verdan/system/add-ons/Print"},
        {"big_synth.sy", "/boot/verdan/etc/synth"}};
    for (const auto& [name, folder] : places)
        EXPECT_TRUE(fs::is_symlink(verdan_test::system_path(folder + "/" + name))) << folder << "/" << name;
    // The windowed programs a person starts from the task bar's menu, those
    // of the system's own applications folder among them.
    const struct {
        const char* menuName;
        const char* program;
    } menuEntries[] = {
        {"Terminal", "/boot/verdan/apps/Terminal"},
        {"Quillpad", "/boot/apps/Quillpad/Quillpad"},
        {"Lumbra", "/boot/apps/Lumbra/Lumbra"},
    };
    for (const auto& listed : menuEntries) {
        SCOPED_TRACE(listed.menuName);
        std::string link = menu + "/Applications/" + listed.menuName;
        ASSERT_TRUE(fs::exists(link));
        EXPECT_TRUE(fs::equivalent(link, verdan_test::system_path(listed.program)));
    }
    // A new project's system access paths are there, the kits' headers in
    // the first of them.
    for (const char* folder : {"/boot/develop/headers/yeb", "/boot/develop/headers/cpp", "/boot/develop/headers/posix",
             "/boot/develop/lib", "/boot/verdan/system/lib"})
        EXPECT_TRUE(fs::is_directory(verdan_test::system_path(folder))) << folder;
    EXPECT_TRUE(fs::is_regular_file(verdan_test::system_path("/boot/develop/headers/yeb/interface/Window.h")));
    EXPECT_TRUE(fs::is_regular_file(verdan_test::system_path("/boot/develop/headers/yeb/ground/ground/Kernel.h")));
    // The supported types give the preferred application: a document
    // opens in the program made for it.
    const struct {
        const char* type;
        const char* app;
    } preferredApps[] = {
        {"application/x-zq-xsym", "application/x-zq-debugger"},
        {"text/plain", "application/x-vnd.Yeb-QLPD"},
        {"text/x-source-code", "application/x-zq-Tavik"},
        {"image/x-bmp", "application/x-vnd.Yeb-Picview"},
        {"text/html", "application/x-vnd.Yeb-LMBR"},
        {"image/gif", "application/x-vnd.Yeb-LMBR"},
        {"image/jpeg", "application/x-vnd.Yeb-LMBR"},
        {"audio/x-midi", "application/x-vnd.Yeb-SGMP"},
        {"application/x-gvar-UPkg", "application/x-gvar-Pellam"},
        {"application/x-gvar-IPkg", "application/x-gvar-Pellam"},
        {"application/x-gvar-VDwn", "application/x-gvar-Pellam"},
        {"application/x-gvar-VPart", "application/x-gvar-Pellam"},
    };
    for (const auto& expected : preferredApps) {
        SCOPED_TRACE(expected.type);
        char preferred[Y_MIME_TYPE_LENGTH] = "";
        EXPECT_EQ(YMimeType(expected.type).GetPreferredApp(preferred), Y_OK);
        EXPECT_STREQ(preferred, expected.app);
    }

    // A program that lives outside the launcher's folder, run by its name.
    output = run_command(Quote(kBuild + "/bin/verdan") + " --root " + Quote(root_path()) + " tavikproject 2>&1",
        &status);
    EXPECT_EQ(output.find("program not found"), std::string::npos) << output;
    EXPECT_NE(status, 127) << output;
}

// The installed machine opens a folder launched by the roster in the file
// manager: the folder type (described as typing describes it) has it as its
// preferred application.
TEST(InstallTest, AFolderLaunchedByTheRosterOpensInTheFileManager)
{
    int status = -1;
    std::string output = Boot("export PATH=\"$VERDAN_ROOT/boot/verdan/bin:$PATH\"\n"
                              "mkdir -p \"$VERDAN_ROOT/boot/home/letters\"\n"
                              "rosterctl launch /boot/home/letters && displayctl wait /boot/home/letters 20\n",
        &status, kBuild + "/bin/verdan", "--headless");
    EXPECT_EQ(status, 0) << output;
    YMimeType folder(Y_DIRECTORY_MIME_TYPE);
    char preferred[Y_MIME_TYPE_LENGTH] = "";
    EXPECT_EQ(folder.GetPreferredApp(preferred), Y_OK);
    EXPECT_STREQ(preferred, "application/x-vnd.Yeb-NAVR");
    char description[Y_MIME_TYPE_LENGTH] = "";
    EXPECT_EQ(folder.GetShortDescription(description), Y_OK);
    EXPECT_STREQ(description, "Yeb folder");
}

// A package file made on the machine opens, double-clicked or launched by
// the roster, in Pellam's installer: the package type has Pellam as its
// preferred application from the first boot on, before Pellam ever ran.
TEST(InstallTest, APackageFileLaunchedByTheRosterOpensInPellamsInstaller)
{
    int status = -1;
    std::string output = Boot("export PATH=\"$VERDAN_ROOT/boot/verdan/bin:$PATH\"\n"
                              "mkdir -p \"$VERDAN_ROOT/boot/home/tool/Tool\"\n"
                              "echo 'read me' > \"$VERDAN_ROOT/boot/home/tool/Tool/ReadMe\"\n"
                              "pkgmaker --name Tool --version 1.0 /boot/home/tool /boot/home/Tool.pkg\n"
                              "rosterctl launch /boot/home/Tool.pkg && displayctl wait Tool 20 && displayctl list\n",
        &status, kBuild + "/bin/verdan", "--headless");
    EXPECT_EQ(status, 0) << output;
    // The install window, titled with the package's name.
    EXPECT_NE(output.find("\tTool\t"), std::string::npos) << output;
}

// The task bar's "calah" starts the game with its engine: calah alone
// would end at once, its standard input at its end.
TEST(InstallTest, TheMenusCalahStartsTheGameWithItsEngine)
{
    int status = -1;
    std::string output = Boot("export PATH=\"$VERDAN_ROOT/boot/verdan/bin:$PATH\"\n"
                              "rosterctl launch /boot/home/config/menu/Applications/calah >/dev/null\n"
                              "displayctl wait Zezov 20 && sleep 1 && displayctl list\n",
        &status, kBuild + "/bin/verdan", "--headless");
    EXPECT_EQ(status, 0) << output;
    // Still shown a second later: the engine is there to talk to.
    EXPECT_NE(output.find("\tZezov\t"), std::string::npos) << output;
}

// A build tree of the test's own: the launcher (copied, so that it finds
// this tree's manifest beside it), the build's other programs linked in, and
// two applications of its own.
class OwnTreeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/verdan-tree-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        fTree = pattern;
        fs::create_directories(fTree / "bin");
        fs::create_directories(fTree / "out");
        std::ofstream(fTree / "CMakeCache.txt") << "# a build tree\n";
        for (const fs::directory_entry& file : fs::directory_iterator(kBuild + "/bin")) {
            if (file.path().filename() == "verdan")
                fs::copy_file(file.path(), fTree / "bin/verdan");
            else
                fs::create_symlink(file.path(), fTree / "bin" / file.path().filename());
        }
        Build("Alpha", "roster_app_multiple");
        Build("Beta", "roster_app_single");
        fLog = fTree / "log";
        fs::create_directories(fLog);
        setenv("REGISTRAR_TEST_LOG", fLog.c_str(), 1);
    }
    void TearDown() override
    {
        unsetenv("REGISTRAR_TEST_LOG");
        std::error_code error;
        fs::remove_all(fTree, error);
    }
    // "Builds" a program: a new file in place of the old one.
    void Build(const std::string& name, const std::string& app)
    {
        fs::remove(fTree / "out" / name);
        fs::copy_file(kBuild + "/tests/" + app, fTree / "out" / name);
    }
    void WriteManifest(const std::vector<std::string>& names)
    {
        std::ofstream manifest(fTree / "install-manifest.txt");
        manifest << "# KIND\tFOLDER\tNAME\tSOURCE\tSIGNATURE\tFLAGS\n";
        for (const std::string& name : names)
            manifest << "app\t/boot/apps/" << name << "\t" << name << "\t" << (fTree / "out" / name).string() << "\t"
                     << Signature(name) << "\t" << (name == "Alpha" ? 1 : 0) << "\n";
    }
    static std::string Signature(const std::string& name)
    {
        return name == "Alpha" ? "application/x-vnd.verdan-test-multiple" : "application/x-vnd.verdan-test-single";
    }
    std::string BootTree(const std::string& script, int* status)
    {
        return Boot(script, status, (fTree / "bin/verdan").string());
    }
    static std::string Installed(const std::string& name)
    {
        return verdan_test::system_path("/boot/apps/" + name + "/" + name);
    }
    static std::string MenuLink(const std::string& name)
    {
        return verdan_test::system_path("/boot/home/config/menu/Applications/" + name);
    }

    fs::path fTree;
    fs::path fLog;
};

TEST_F(OwnTreeTest, ARebuiltProgramIsSeenWithoutANewRoot)
{
    WriteManifest({"Alpha", "Beta"});
    int status = -1;
    std::string output = BootTree("true", &status);
    ASSERT_EQ(status, 0) << output;
    ASSERT_EQ(LinkOf(Installed("Alpha")), (fTree / "out/Alpha").string());
    std::string firstType = TypeOf(Installed("Alpha"));
    EXPECT_EQ(firstType, Y_APP_MIME_TYPE);

    // The new file is what the link shows, before any boot.
    Build("Alpha", "roster_app_multiple");
    struct stat link, built;
    ASSERT_EQ(stat(Installed("Alpha").c_str(), &link), 0);
    ASSERT_EQ(stat((fTree / "out/Alpha").c_str(), &built), 0);
    EXPECT_EQ(link.st_ino, built.st_ino);

    // The next boot types the new file and launches it by its signature.
    output = BootTree("rosterctl launch " + Signature("Alpha") + " && rosterctl quit " + Signature("Alpha"), &status);
    EXPECT_EQ(status, 0) << output;
    EXPECT_EQ(TypeOf(Installed("Alpha")), Y_APP_MIME_TYPE);
    EXPECT_TRUE(HintIs(Signature("Alpha"), Installed("Alpha")));

    // A program rewritten in place (the same file, now with the other
    // signature) is typed again at the next boot.
    {
        std::ifstream in(kBuild + "/tests/roster_app_single", std::ios::binary);
        std::ofstream out(fTree / "out/Alpha", std::ios::binary | std::ios::trunc);
        out << in.rdbuf();
    }
    ASSERT_EQ(stat((fTree / "out/Alpha").c_str(), &link), 0);
    EXPECT_EQ(link.st_ino, built.st_ino);
    {
        std::ofstream manifest(fTree / "install-manifest.txt");
        manifest << "app\t/boot/apps/Alpha\tAlpha\t" << (fTree / "out/Alpha").string() << "\t"
                 << Signature("Beta") << "\t0\n";
    }
    output = BootTree("true", &status);
    EXPECT_EQ(status, 0) << output;
    YNode node(Installed("Alpha").c_str());
    char signature[Y_MIME_TYPE_LENGTH] = "";
    EXPECT_GT(node.ReadAttr(Y_APP_SIGNATURE_ATTR, Y_MIME_STRING_TYPE, 0, signature, sizeof(signature)), 0);
    EXPECT_STREQ(signature, Signature("Beta").c_str());
    EXPECT_TRUE(HintIs(Signature("Beta"), Installed("Alpha")));
}

// A boot after the kernel of the earlier one has left installs what the
// build has now: the earlier launcher's record, which names the team number
// the new launcher gets from a fresh kernel, does not pass for a machine
// that runs. (A root of its own, whose kernel this test never calls, so
// that it leaves between the boots.)
TEST_F(OwnTreeTest, ABootAfterTheKernelLeftInstallsTheBuildsNewPrograms)
{
    const std::string root = root_path() + "/machine";
    const std::string kernelLog = root + "/.kernel/log";
    auto leavings = [&] {
        std::istringstream lines(verdan_test::read_file(kernelLog));
        int count = 0;
        for (std::string line; std::getline(lines, line);)
            count += line.find("no team left; leaving") != std::string::npos;
        return count;
    };
    auto boot = [&] {
        int status = -1;
        std::string output = run_command(Quote((fTree / "bin/verdan").string()) + " --root " + Quote(root)
                + " --headless true 2>&1",
            &status);
        EXPECT_EQ(status, 0) << output;
    };
    const std::string beta = root + "/boot/apps/Beta/Beta";
    const std::string betaMenu = root + "/boot/home/config/menu/Applications/Beta";
    WriteManifest({"Alpha"});
    boot();
    ASSERT_TRUE(verdan_test::wait_until([&] { return leavings() >= 1; }, 30000000))
        << verdan_test::read_file(kernelLog);
    ASSERT_TRUE(fs::is_symlink(root + "/boot/apps/Alpha/Alpha"));
    ASSERT_FALSE(fs::exists(fs::symlink_status(beta)));

    WriteManifest({"Alpha", "Beta"});
    boot();
    EXPECT_TRUE(fs::is_symlink(beta));
    EXPECT_TRUE(fs::is_symlink(betaMenu));
    // Its kernel leaves too, before the test's root is removed.
    EXPECT_TRUE(verdan_test::wait_until([&] { return leavings() >= 2; }, 30000000));
}

TEST_F(OwnTreeTest, ARemovedTargetsLinkIsGoneAndTheRootsOwnFilesStay)
{
    WriteManifest({"Alpha", "Beta"});
    int status = -1;
    std::string output = BootTree("true", &status);
    ASSERT_EQ(status, 0) << output;
    ASSERT_TRUE(fs::is_symlink(Installed("Beta")));
    ASSERT_TRUE(fs::is_symlink(MenuLink("Beta")));
    EXPECT_TRUE(fs::equivalent(MenuLink("Beta"), Installed("Beta")));

    // The root's own files beside them: a link of its own, a file, a menu
    // entry to a program outside any build.
    std::string own = verdan_test::system_path("/boot/apps/Mine");
    fs::create_symlink("/bin/true", own);
    std::string notes = verdan_test::system_path("/boot/apps/Beta/notes.txt");
    std::ofstream(notes) << "mine\n";
    std::string ownMenu = verdan_test::system_path("/boot/home/config/menu/Applications/Shell");
    fs::create_symlink("/bin/sh", ownMenu);

    // Beta leaves the build (its old file is still in the tree).
    WriteManifest({"Alpha"});
    output = BootTree("true", &status);
    ASSERT_EQ(status, 0) << output;
    EXPECT_FALSE(fs::exists(fs::symlink_status(Installed("Beta"))));
    EXPECT_FALSE(fs::exists(fs::symlink_status(MenuLink("Beta"))));
    EXPECT_TRUE(fs::is_symlink(Installed("Alpha")));
    EXPECT_TRUE(fs::is_symlink(MenuLink("Alpha")));
    EXPECT_EQ(LinkOf(own), "/bin/true");
    EXPECT_TRUE(fs::exists(notes));
    EXPECT_EQ(LinkOf(ownMenu), "/bin/sh");
}

TEST_F(OwnTreeTest, AFileOfTheRootsOwnIsLeftAndALinkOfAnOlderLayoutReplaced)
{
    // A different file where Alpha goes stays; an identical one (an earlier
    // copy of the build's) becomes the link. A folder link into a build
    // tree (an older layout) is replaced by the folder.
    std::string alpha = Installed("Alpha");
    fs::create_directories(fs::path(alpha).parent_path());
    std::ofstream(alpha) << "not a program\n";
    std::string beta = Installed("Beta");
    fs::create_directories(verdan_test::system_path("/boot/apps/Beta"));
    fs::copy_file(fTree / "out/Beta", beta);
    fs::create_directories(fTree / "old/Gamma");
    fs::create_symlink(fTree / "old/Gamma", verdan_test::system_path("/boot/apps/Gamma"));
    fs::copy_file(fTree / "out/Alpha", fTree / "out/Gamma");
    {
        WriteManifest({"Alpha", "Beta"});
        std::ofstream(fTree / "install-manifest.txt", std::ios::app)
            << "app\t/boot/apps/Gamma\tGamma\t" << (fTree / "out/Gamma").string() << "\t-\t0\n"
            << "app\t/boot/../../outside\tEscape\t" << (fTree / "out/Gamma").string() << "\t-\t0\n";
    }
    int status = -1;
    std::string output = BootTree("true", &status);
    ASSERT_EQ(status, 0) << output;
    EXPECT_FALSE(fs::is_symlink(alpha));
    EXPECT_EQ(verdan_test::read_file(alpha), "not a program\n");
    EXPECT_EQ(LinkOf(beta), (fTree / "out/Beta").string());
    EXPECT_TRUE(fs::is_directory(fs::symlink_status(verdan_test::system_path("/boot/apps/Gamma"))));
    EXPECT_EQ(LinkOf(Installed("Gamma")), (fTree / "out/Gamma").string());
    // A line whose folder climbs out stays inside the root.
    EXPECT_FALSE(fs::exists(fs::path(root_path()).parent_path() / "outside"));
}

TEST(InstallManifestTest, LinesThatAreNotWellFormedAreLeftOut)
{
    char pattern[] = "/tmp/verdan-manifest-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    std::string path = std::string(pattern) + "/install-manifest.txt";
    std::ofstream(path) << "# comment\n"
                           "app\t/boot/apps/A\tA\t/b/A\tapplication/x-vnd.a\t2\n"
                           "server\t/boot/verdan/system/servers\tS\t/b/S\t-\t6\n"
                           "app\t/boot/apps/A\t../A\t/b/A\t-\t0\n"           // a name with a slash
                           "app\t/home/A\tA\t/b/A\t-\t0\n"                   // outside /boot
                           "thing\t/boot/apps/A\tA\t/b/A\t-\t0\n"            // unknown kind
                           "app\t/boot/apps/A\tA\tb/A\t-\t0\n"               // relative source
                           "app\t/boot/apps/A\tA\t/b/A\tnot a type\t0\n"     // bad signature
                           "app\t/boot/apps/A\tA\t/b/A\t-\tx\n"              // bad flags
                           "app\t/boot/apps/A\tA\t/b/A\t-\n"                // a field short
                           "program\t/boot/verdan/bin\tP\t/b/P\t-\t0\tA\n"  // listed as A
                           "program\t/boot/verdan/bin\tP\t/b/P\t-\t0\t-\n"  // not listed
                           "program\t/boot/verdan/bin\tP\t/b/P\t-\t0\t../A\n"  // a menu path
                           "app\t/boot/apps/A\tA\t/b/A\t-\t0\tB\n";      // an application renamed
    std::vector<InstallEntry> entries = read_install_manifest(path);
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0].signature, "application/x-vnd.a");
    EXPECT_EQ(entries[0].flags, 2u);
    EXPECT_TRUE(entries[0].InMenu());
    EXPECT_EQ(entries[1].kind, "server");
    EXPECT_TRUE(entries[1].signature.empty());
    EXPECT_FALSE(entries[1].InMenu());
    EXPECT_TRUE(entries[2].InMenu());
    EXPECT_EQ(entries[2].MenuName(), "A");
    EXPECT_FALSE(entries[3].InMenu());
    EXPECT_EQ(entries[3].MenuName(), "P");
    fs::remove_all(pattern);
}

}   // namespace
