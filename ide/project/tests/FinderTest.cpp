// The file finder over real folder trees: parenthesised folders, link
// loops, both trees, folder parts, and a copy of a system header tree
// against find(1).

#include "BuildTestSupport.h"

#include "AccessPaths.h"
#include "VProjectView.h"

#include "ground/Kernel.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

void Touch(const std::string& path)
{
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path) << "x";
}

// The braces zero the record and strncpy stops one byte short of the array, so the path ends in a
// zero even when a long one is cut. The record is allocated here and passes to the list it is
// added to.
AccessPathData* Path(int32 kind, bool recursive, const std::string& path)
{
    AccessPathData* record = new AccessPathData{};
    record->kind = kind;
    record->recursive = recursive;
    std::strncpy(record->path, path.c_str(), sizeof record->path - 1);
    return record;
}

// Looks for a thread by name, so it is also true before a finder has started; wait on it only
// after RestartFinder.
bool FinderDone()
{
    return find_thread("finder") < 0;
}

}  // namespace

TEST(FileFinder, FindsRecordsInTheirTreesAndSkipsWhatItMust)
{
    const std::string project = verdan_test::system_path("/boot/home/finder/project");
    const std::string system = verdan_test::system_path("/boot/home/finder/system");
    Touch(project + "/src/own.h");
    Touch(project + "/(Old Headers)/hidden.h");
    Touch(project + "/both.h");
    Touch(system + "/both.h");
    Touch(system + "/sys/only.h");
    Touch(system + "/deep/sub/part.h");
    fs::create_symlink(project, project + "/src/loop");   // a link to a parent folder
    VProjectView view;
    entry_ref ref;
    // Nothing here creates p.proj: a ref can be had for a missing name as long as its folder
    // exists, which the Touch calls above ensure.
    ASSERT_EQ(get_ref_for_path((project + "/p.proj").c_str(), &ref), Y_OK);
    view.SetProjectRef(ref);
    // Both lists are emptied first so that only the two paths added below can supply a match.
    EmptyAccessPathList(&view.ProjectPaths());
    EmptyAccessPathList(&view.SystemPaths());
    view.ProjectPaths().AddItem(Path(kProjectFolderPath, true, "{project}"));
    view.SystemPaths().AddItem(Path(kAbsolutePath, true, system));
    view.UseProjectFolder();
    // The records are requested before the finder starts, and their paths are read only once its
    // thread is gone. The second argument picks the tree that wins when both hold the name, as
    // both.h shows.
    VSourceFile* own = view.GetRecord("own.h", false, true);
    VSourceFile* hidden = view.GetRecord("hidden.h", false, true);
    VSourceFile* userBoth = view.GetRecord("both.h", false, true);
    VSourceFile* systemBoth = view.GetRecord("both.h", true, true);
    VSourceFile* only = view.GetRecord("only.h", true, true);
    // A name with a folder part has to match the end of a path: sub/part.h is found below deep,
    // although the search path is the system folder itself.
    VSourceFile* part = view.GetRecord("sub/part.h", true, true);
    view.RestartFinder();
    ASSERT_TRUE(verdan_test::wait_until(FinderDone, 30'000'000));
    EXPECT_EQ(own->LastPath(), project + "/src/own.h");
    EXPECT_EQ(hidden->LastPath(), "");
    EXPECT_EQ(userBoth->LastPath(), project + "/both.h");
    EXPECT_EQ(systemBoth->LastPath(), system + "/both.h");
    EXPECT_EQ(only->LastPath(), system + "/sys/only.h");
    EXPECT_EQ(part->LastPath(), system + "/deep/sub/part.h");
}

TEST(FileFinder, AgreesWithFindOverACopyOfSystemHeaders)
{
    ASSERT_TRUE(fs::is_directory("/usr/include/linux")) << "the kernel headers are missing (Debian package linux-libc-dev)";
    const std::string system = verdan_test::system_path("/boot/home/headers");
    fs::create_directories(system);
    fs::copy("/usr/include/linux", system + "/linux", fs::copy_options::recursive);
    // Names only, each once, since a header such as types.h may lie in several folders.
    const std::vector<std::string> all = verdan_test::lines_of(buildtest::Run("cd " + buildtest::Quote(system)
        + " && find . -type f -printf '%f\\n' | sort -u").out);
    ASSERT_GT(all.size(), 100u);
    VProjectView view;
    entry_ref ref;
    ASSERT_EQ(get_ref_for_path((system + "/p.proj").c_str(), &ref), Y_OK);
    view.SetProjectRef(ref);
    EmptyAccessPathList(&view.ProjectPaths());
    EmptyAccessPathList(&view.SystemPaths());
    view.SystemPaths().AddItem(Path(kAbsolutePath, true, system));
    view.UseProjectFolder();
    std::vector<std::pair<std::string, VSourceFile*>> records;
    // Takes every third name, so 100 names would give 34 records.
    for (size_t i = 0; i < all.size(); i += 3)
        records.emplace_back(all[i], view.GetRecord(all[i].c_str(), true, true));
    view.RestartFinder();
    ASSERT_TRUE(verdan_test::wait_until(FinderDone, 60'000'000));
    for (const auto& [name, record] : records) {
        SCOPED_TRACE(name);
        // find(1) walks the tree the same way: its first match is ours.
        const std::string first = buildtest::Run("find " + buildtest::Quote(system) + " -name "
            + buildtest::Quote(name) + " -type f -print -quit").out;
        // find prints a newline after its match, hence the one added here. A record the finder
        // missed has an empty path and fails the comparison.
        EXPECT_EQ(record->LastPath() + "\n", first);
    }
}
