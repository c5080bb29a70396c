/*
 * Checks how system paths such as /boot/home are placed in a host folder, the system root, and how
 * they are found again. The root comes from VERDAN_ROOT and is filled with its basic folders when
 * asked for. On it build the path functions: normalising, mapping in, resolving links and mapping
 * back, and then find_directory, which turns a folder code into a path in the root. The tests of
 * one process share that root, so folders and files made by one can be met by the next.
 */
#include "KernelTestSupport.h"

#include "ground/FindDirectory.h"
#include "ground/Machine.h"
#include "ground/SystemRoot.h"

#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>

namespace {

// stat follows links, so a link to a folder counts as one, while a missing path or a dangling link
// gives false.
bool is_dir(const std::string& p)
{
    struct stat st;
    return stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}   // namespace

TEST(SystemRoot, ComesFromTheEnvironmentAndIsCreated)
{
    const std::string& root = system_root();
    ASSERT_FALSE(root.empty());
    EXPECT_EQ(root, verdan_test::root_path());
    EXPECT_TRUE(is_dir(root + "/boot/home"));
    EXPECT_TRUE(is_dir(root + "/boot/var/tmp"));
}

TEST(SystemRoot, FoldersAreMadeWithTheirParents)
{
    const std::string& root = system_root();
    // The mode asked for goes to the last folder only. Parents made on the way get 0755, so a
    // private folder does not shut off the path above it.
    EXPECT_EQ(make_folders(root + "/boot/var/made/a/b", 0700), Y_OK);
    struct stat info;
    ASSERT_EQ(stat((root + "/boot/var/made/a/b").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_EQ(stat((root + "/boot/var/made/a").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0755u);
    // Outside the root, every missing parent is made too.
    std::string outside = verdan_test::scratch_path("outside") + "/x/y";
    EXPECT_EQ(make_folders(outside), Y_OK);
    EXPECT_TRUE(is_dir(outside));
    // A file in the way is reported, not replaced.
    FILE* file = fopen((root + "/boot/var/plain").c_str(), "w");
    ASSERT_NE(file, nullptr);
    fclose(file);
    // The file as the last part gives an exact status; for a folder below it only failure is
    // demanded.
    EXPECT_EQ(make_folders(root + "/boot/var/plain"), Y_NOT_A_DIRECTORY);
    EXPECT_NE(make_folders(root + "/boot/var/plain/under"), Y_OK);
}

// A writer that comes late, after its machine's root was removed, must not
// bring back an empty root in its place.
TEST(SystemRoot, ARemovedRootIsNotMadeAgainByALateWriter)
{
    // Copied into a string at once, because the pointer getenv gives may not survive the setenv
    // below.
    std::string saved = getenv("VERDAN_ROOT");
    std::string gone = verdan_test::scratch_path("gone-root");
    setenv("VERDAN_ROOT", gone.c_str(), 1);
    // A copy, not a reference as in the other tests, since this root is switched away again before
    // the test ends. The call also makes the folders, which the removal below needs as its
    // starting point.
    std::string root = system_root();
    ASSERT_EQ(root, gone);
    ASSERT_TRUE(is_dir(root + "/boot/home"));
    std::filesystem::remove_all(root);

    // Three kinds of writer are tried against the missing root: a plain folder, a saved
    // description and a folder looked up with creation on. None may succeed, and the root itself
    // must still be absent afterwards.
    EXPECT_EQ(make_folders(root + "/boot/var/log"), Y_ENTRY_NOT_FOUND);
    EXPECT_NE(save_machine_description(default_machine_description()), Y_OK);
    std::string path;
    EXPECT_NE(find_directory(Y_USER_SETTINGS_DIRECTORY, &path, true), Y_OK);
    EXPECT_FALSE(is_dir(root));

    // The other tests of the process need the shared root back. The next call must already follow
    // the changed variable.
    setenv("VERDAN_ROOT", saved.c_str(), 1);
    EXPECT_EQ(system_root(), saved);
}

TEST(SystemRoot, NormalisesPathsLexically)
{
    // Only the text counts, so no folder here has to exist. In "/a/./b/../c/" the dot goes, ".."
    // takes away b and the end slash is dropped. In "/a/b/../../../c" the third ".." finds nothing
    // left to remove and stays at "/". "..b" is an ordinary name, and a relative path is taken
    // from "/".
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"/", "/"},
        {"", "/"},
        {"/a/./b/../c/", "/a/c"},
        {"//boot///home//", "/boot/home"},
        {"/../..", "/"},
        {"/a/b/../../../c", "/c"},
        {"/a/..b/.c", "/a/..b/.c"},
        {"rel/./x", "/rel/x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(normalize_path(c.in), c.out);
    }
}

TEST(SystemRoot, MapsTheSystemsPathsOnly)
{
    const std::string& root = system_root();
    // Paths are judged after normalising: "/boot/home/../../../etc/passwd" climbs to "/" and so
    // counts as "/etc/passwd". A prefix must match a whole name, which keeps "/bootleg" out. Paths
    // that are not the system's come back exactly as given.
    struct Case {
        const char* in;
        std::string out;
    } cases[] = {
        {"/boot/home/config/settings", root + "/boot/home/config/settings"},
        {"/boot", root + "/boot"},
        {"/dev/ports/serial1", root + "/dev/ports/serial1"},
        {"/etc/serialconf", root + "/boot/verdan/etc/serialconf"},
        {"/var/log", root + "/boot/var/log"},
        {"/tmp/zqtmp1", "/tmp/zqtmp1"},   // the host's temporary folder
        {"/system/lib", root + "/boot/verdan/system/lib"},
        {"/boot/home/../../../etc/passwd", root + "/boot/verdan/etc/passwd"},
        {"/boot/../../..", root + "/boot/verdan/etc/.."},   // replaced below
        {"/bootleg/file", "/bootleg/file"},
        {"/home/someone/notes.txt", "/home/someone/notes.txt"},
        {"/bin/sh", "/bin/sh"},
        {"relative/path", "relative/path"},
        {"", ""},
    };
    // The index is the row's place in the table, counted from 0, so a row added above it must move
    // this number too.
    cases[8].out = "/boot/../../..";   // climbs to "/", which is no system path
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(map_system_path(std::string(c.in)), c.out);
    }
    EXPECT_TRUE(is_system_path("/boot/home"));
    EXPECT_FALSE(is_system_path("/usr/bin"));
    EXPECT_FALSE(is_system_path("/tmp/x"));
    // A host path already inside the root is left as it is.
    EXPECT_EQ(map_system_path(root + "/boot/home/x"), root + "/boot/home/x");
}

TEST(SystemRoot, MappedPathsNeverLeaveTheRoot)
{
    const std::string& root = system_root();
    for (const char* p : {"/boot/../boot/../../x", "/dev/../../../../etc/shadow", "/var/./../../../../y"}) {
        SCOPED_TRACE(p);
        std::string m = map_system_path(std::string(p));
        // A path that came back unchanged was not mapped, so it has no root to stay in.
        // "/dev/../../../../etc/shadow" normalises to "/etc/shadow", which is mapped and must
        // begin with the root and a slash.
        if (m != p) {
            EXPECT_EQ(m.rfind(root + "/", 0), 0u) << m;
        }
    }
}

// Links along a path in the root resolve as the system means them: absolute
// targets are system paths, relative ones climb no higher than the system's
// "/", and the root's own links to host files lead there.
TEST(SystemRoot, LinksResolveInsideTheRoot)
{
    const std::string& root = system_root();
    std::string folder = root + "/boot/home/resolve";
    std::filesystem::create_directories(folder + "/docs");
    // The links lie in /boot/home/resolve, three levels below "/". So "up" with three ".." just
    // reaches the system's "/" and goes on from there, while "top" with four climbs past it and
    // must fail.
    const std::pair<const char*, const char*> links[] = {
        {"rel", "docs"},
        {"abs", "/boot/home/resolve/docs"},
        {"chain", "rel"},
        {"up", "../../../boot/home/resolve/docs"},
        {"etc", "/etc"},
        {"dangling", "/boot/home/resolve/none"},
        {"loop", "loop"},
        {"top", "../../../.."},
        {"out", "../../../../../../../../../../tmp"},
        {"host", "/usr/share"},
    };
    for (const auto& [name, target] : links)
        std::filesystem::create_symlink(target, folder + "/" + name);
    struct Case {
        const char* path;   // below the folder
        // Decides only about a link in the last place: Kept gives the link's own path, Followed
        // its target, as the two "rel" rows show. Links earlier in the path are followed either
        // way. A followed target need not exist, as "dangling" shows.
        LeafLink leaf;
        status_t status;
        const char* resolved;   // as a system path
    } cases[] = {
        {"docs/file", LeafLink::Kept, Y_OK, "/boot/home/resolve/docs/file"},
        {"rel/file", LeafLink::Kept, Y_OK, "/boot/home/resolve/docs/file"},
        {"abs/file", LeafLink::Kept, Y_OK, "/boot/home/resolve/docs/file"},
        {"chain/file", LeafLink::Kept, Y_OK, "/boot/home/resolve/docs/file"},
        {"up/file", LeafLink::Kept, Y_OK, "/boot/home/resolve/docs/file"},
        {"etc/x", LeafLink::Kept, Y_OK, "/etc/x"},
        {"rel", LeafLink::Kept, Y_OK, "/boot/home/resolve/rel"},
        {"rel", LeafLink::Followed, Y_OK, "/boot/home/resolve/docs"},
        {"dangling", LeafLink::Followed, Y_OK, "/boot/home/resolve/none"},
        {"loop/x", LeafLink::Kept, Y_LINK_LIMIT, nullptr},
        {"top/x", LeafLink::Kept, Y_ENTRY_NOT_FOUND, nullptr},
        {"top", LeafLink::Followed, Y_ENTRY_NOT_FOUND, nullptr},
        {"out/x", LeafLink::Kept, Y_ENTRY_NOT_FOUND, nullptr},
        {"host/x", LeafLink::Kept, Y_OK, "/usr/share/x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        std::string resolved;
        ASSERT_EQ(resolve_in_root(folder + "/" + c.path, c.leaf, &resolved), c.status);
        // The result is a host path and is mapped back before comparing. Rows that fail have a
        // null expected path, so it is used only after Y_OK.
        if (c.status == Y_OK)
            EXPECT_EQ(unmap_system_path(resolved), c.resolved);
    }
    // A path without links, and one outside the root, stay as they are.
    std::string same;
    ASSERT_EQ(resolve_in_root(folder + "/docs", LeafLink::Followed, &same), Y_OK);
    EXPECT_EQ(same, folder + "/docs");
    ASSERT_EQ(resolve_in_root("/usr/share", LeafLink::Followed, &same), Y_OK);
    EXPECT_EQ(same, "/usr/share");
}

TEST(SystemRoot, UnmapsBack)
{
    const std::string& root = system_root();
    EXPECT_EQ(unmap_system_path(root + "/boot/home/x"), "/boot/home/x");
    // Mapping back prefers the short name: what lies in /boot/var is given as /var, and
    // /boot/verdan/etc as /etc, while /boot/home keeps its full form.
    EXPECT_EQ(unmap_system_path(root + "/boot/var/tmp/f"), "/var/tmp/f");
    EXPECT_EQ(unmap_system_path(root + "/boot/verdan/etc"), "/etc");
    EXPECT_EQ(unmap_system_path(root + "/dev"), "/dev");
    EXPECT_EQ(unmap_system_path("/usr/lib"), "/usr/lib");
    // Without a slash after it, the root's text is only the start of another folder's name, so the
    // path is left alone.
    EXPECT_EQ(unmap_system_path(root + "extra/boot"), root + "extra/boot");
}

TEST(SystemRoot, CFormReportsShortBuffers)
{
    // Eight bytes cannot hold even "/boot/home", which needs eleven with its end zero, before the
    // root is put in front.
    char small[8];
    EXPECT_EQ(map_system_path("/boot/home", small, sizeof small), Y_NAME_TOO_LONG);
    char big[Y_PATH_NAME_LENGTH];
    EXPECT_EQ(map_system_path("/boot/home", big, sizeof big), Y_OK);
    EXPECT_EQ(std::string(big), system_root() + "/boot/home");
    EXPECT_EQ(map_system_path(nullptr, big, sizeof big), Y_BAD_VALUE);
}

TEST(FindDirectory, EveryCodeTheSystemUsesResolvesInTheRoot)
{
    // The codes are written as numbers to hold them fixed for programs that carry them. Two codes
    // may share a folder: 2010 and 3006 both give the settings folder.
    struct Case {
        int32 which;
        const char* systemPath;
    } cases[] = {
        {0, "/boot/home/Desktop"},
        {1, "/boot/home/Desktop/Trash"},
        {1002, "/boot/verdan/system/add-ons"},
        {1003, "/boot/verdan/system/boot"},
        {1005, "/boot/verdan/system/lib"},
        {1006, "/boot/verdan/system/servers"},
        {1007, "/boot/verdan/apps"},
        {1008, "/boot/verdan/bin"},
        {1009, "/boot/verdan/etc"},
        {1011, "/boot/verdan/preferences"},
        {2000, "/boot/home/config"},
        {2008, "/boot/home/config/etc"},
        {2010, "/boot/home/config/settings"},
        {2012, "/boot/var/log"},
        {2013, "/boot/var/spool"},
        {2014, "/boot/var/tmp"},
        {2015, "/boot/var"},
        {3000, "/boot/home"},
        {3003, "/boot/home/config/boot"},
        {3006, "/boot/home/config/settings"},
        {3007, "/boot/home/config/menu"},
        {4000, "/boot/apps"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.which);
        char path[Y_PATH_NAME_LENGTH];
        ASSERT_EQ(find_directory(c.which, path, sizeof path, true), Y_OK);
        EXPECT_EQ(std::string(path), system_root() + c.systemPath);
        EXPECT_TRUE(is_dir(path));
        // The same lookup without the root, so the two forms must differ by just that prefix.
        EXPECT_EQ(find_directory_system_path((directory_which)c.which), c.systemPath);
    }
}

TEST(FindDirectory, CreatesOnlyWhenAsked)
{
    std::string path;
    ASSERT_EQ(find_directory(Y_COMMON_SPOOL_DIRECTORY, &path, false), Y_OK);
    // The root is shared by the tests of one process: an earlier one may
    // have made the folder.
    std::filesystem::remove_all(path);
    EXPECT_FALSE(is_dir(path));
    ASSERT_EQ(find_directory(Y_COMMON_SPOOL_DIRECTORY, &path, true), Y_OK);
    EXPECT_TRUE(is_dir(path));
}

TEST(FindDirectory, Errors)
{
    char path[Y_PATH_NAME_LENGTH];
    EXPECT_EQ(find_directory(12345, path, sizeof path, false), Y_BAD_VALUE);
    EXPECT_EQ(find_directory(Y_USER_DIRECTORY, nullptr, 10, false), Y_BAD_VALUE);
    char tiny[4];
    EXPECT_EQ(find_directory(Y_USER_DIRECTORY, tiny, sizeof tiny, false), Y_NAME_TOO_LONG);
    // A file where a folder should be.
    std::string settings = system_root() + "/boot/home/config";
    // The result is not checked, because an earlier test in this process may have made the folder
    // already.
    mkdir(settings.c_str(), 0755);
    FILE* f = fopen((settings + "/log").c_str(), "w");
    ASSERT_NE(f, nullptr);
    fclose(f);
    EXPECT_EQ(find_directory(Y_COMMON_LOG_DIRECTORY, path, sizeof path, true), Y_OK);   // that is /boot/var/log
    std::string blocker = system_root() + "/boot/home/config/fonts";
    f = fopen(blocker.c_str(), "w");
    fclose(f);
    // With creation on, a plain file in the folder's place is reported, as make_folders does, and
    // is not taken for the folder.
    EXPECT_EQ(find_directory(Y_USER_FONTS_DIRECTORY, path, sizeof path, true), Y_NOT_A_DIRECTORY);
}
