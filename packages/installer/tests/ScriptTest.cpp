// Script items: extracted, run in their folder, output into the log.

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>

#include <gtest/gtest.h>
#include <testing/TestRoot.h>

#include "installer/Archive.h"
#include "installer/Catalog.h"
#include "installer/Script.h"
#include "TestSupport.h"

using namespace installer;
using namespace installer_test;

namespace {

// Packs one script into a package and answers its item.
class ScriptPackage : public ::testing::Test {
protected:
    // Builds a package around the given script with pkgmaker, then walks it until fPackage and
    // fItem are ready for InstallScript. It returns void because the gtest ASSERT macros leave by
    // a bare return; a failure ends Make, but not the test that called it.
    void Make(const std::string& script)
    {
        // Counts across the whole process, so each call works in a folder of its own: script1,
        // script2 and so on.
        static int counter = 0;
        fBase = Home("script" + std::to_string(++counter));
        ASSERT_EQ(system(("mkdir -p " + fBase + "/App " + fBase + "/tmp " + fBase + "/dest")
                      .c_str()), 0);
        WriteFile(fBase + "/App/here.txt", "x");
        WriteFile(fBase + "/setup.sh", script);
        WriteFile(fBase + "/manifest", "folder: App\nscript: setup.sh|setup.sh\n");
        ASSERT_EQ(system((verdan_test::bin_path("pkgmaker") + " --manifest " + fBase
                      + "/manifest " + fBase + "/p.pkg").c_str()), 0);
        fPackage = std::make_unique<PackageFile>((fBase + "/p.pkg").c_str());
        ASSERT_TRUE(fPackage->IsValid());
        PackageCatalog catalog;
        ASSERT_EQ(fPackage->ReadCatalog(&catalog), Y_OK);
        ArchiveWalker walker;
        ASSERT_EQ(walker.SetPackage(fPackage.get()), Y_OK);
        ASSERT_EQ(walker.Rewind(), Y_OK);
        ASSERT_NE(walker.ReadFolder(), nullptr);
        int32 kind;
        while ((kind = walker.NextItemKind()) != kItemEnd) {
            if (kind == kItemScript) {
                ArchiveScriptItem* item = walker.ReadScript();
                ASSERT_NE(item, nullptr);
                // Copied by value because the walker ends with Make, while the tests use the item
                // afterwards.
                fItem = *item;
            } else {
                ASSERT_EQ(kind, kItemFile);
                ASSERT_NE(walker.ReadFile(), nullptr);
            }
        }
        ASSERT_EQ(fItem.name, "setup.sh");
        ASSERT_EQ(fItem.size, (int64)script.size());
    }

    std::string TempEntries() { return Shell("ls -A " + fBase + "/tmp"); }

    std::string fBase;
    std::unique_ptr<PackageFile> fPackage;
    ArchiveScriptItem fItem;
};

}   // namespace

TEST_F(ScriptPackage, OutputGoesToTheLogAndRunsInTheFolder)
{
    // pwd checks the working folder, the first echo that stderr joins the log, and head with tr
    // that 3000 bytes arrive uncut. read fails at end of input, so a log without got-input shows
    // that the script is given none. The last echo succeeds, which makes the exit status 0 despite
    // the failed read.
    Make("pwd\necho to-stderr >&2\nhead -c 3000 /dev/zero | tr '\\0' 'y'\n"
         "read line && echo got-input\necho created > made.txt\n");
    std::string log;
    AlertRecorder alerts;
    EXPECT_EQ(InstallScript(fPackage.get(), fItem, (fBase + "/tmp").c_str(),
                  (fBase + "/dest").c_str(), true, &log),
        Y_OK);
    EXPECT_TRUE(alerts.texts.empty());
    // Symlinks in the test root are resolved, so that the expected folder matches what pwd prints.
    char real[PATH_MAX];
    ASSERT_NE(realpath((fBase + "/dest").c_str(), real), nullptr);
    std::string expected = "Executing shell script setup.sh\n" + std::string(real) + "\n"
        + "to-stderr\n" + std::string(3000, 'y');
    EXPECT_EQ(log, expected);
    EXPECT_EQ(Shell("cat " + fBase + "/dest/made.txt"), "created\n");
    // The temporary script is gone.
    EXPECT_EQ(TempEntries(), "");
}

TEST_F(ScriptPackage, ExitStatusCountsOnlyWithTheFailureFlag)
{
    // The same item is installed twice and only the flag changes: exit 1 gives Y_ERROR with true
    // and Y_OK with false.
    Make("exit 1\n");
    std::string log;
    EXPECT_EQ(InstallScript(fPackage.get(), fItem, (fBase + "/tmp").c_str(),
                  (fBase + "/dest").c_str(), true, &log),
        Y_ERROR);
    EXPECT_EQ(InstallScript(fPackage.get(), fItem, (fBase + "/tmp").c_str(),
                  (fBase + "/dest").c_str(), false, &log),
        Y_OK);
    EXPECT_EQ(TempEntries(), "");
}

TEST_F(ScriptPackage, ScriptThatCannotStartIsAFailure)
{
    Make("echo never\n");
    std::string log;
    // A destination that does not exist: the script never runs.
    EXPECT_EQ(InstallScript(fPackage.get(), fItem, (fBase + "/tmp").c_str(),
                  (fBase + "/missing").c_str(), true, &log),
        Y_ERROR);
    // The heading is logged before the start is tried, so it stands alone here.
    EXPECT_EQ(log, "Executing shell script setup.sh\n");
}

TEST_F(ScriptPackage, TemporaryScriptIsPrivate)
{
    // $0 is the path of the temporary script itself, and %a prints its mode in octal: 700 leaves
    // group and others no access.
    Make("stat -c %a \"$0\"\n");
    std::string log;
    ASSERT_EQ(InstallScript(fPackage.get(), fItem, (fBase + "/tmp").c_str(),
                  (fBase + "/dest").c_str(), true, &log),
        Y_OK);
    EXPECT_EQ(log, "Executing shell script setup.sh\n700\n");
}

TEST(Script, RunScriptReportsTheWaitStatus)
{
    std::string path = Home("plain.sh");
    WriteFile(path, "exit 3\n");
    int status = 0;
    // Y_OK only says that the script ran. Its exit code comes back in status in waitpid's
    // encoding, so WIFEXITED has to hold before WEXITSTATUS can give the 3.
    ASSERT_EQ(RunScript(path.c_str(), "/", nullptr, &status), Y_OK);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 3);
}
