// Packages written by pkgmaker, read back by the package reader.

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <sstream>

#include <gtest/gtest.h>
#include <testing/KillAtWrite.h>
#include <testing/TestRoot.h>

#include "Node.h"
#include "NodeInfo.h"
#include "installer/Archive.h"
#include "installer/Catalog.h"
#include "installer/Extract.h"
#include "installer/PackageFile.h"
#include "installer/Patch.h"
#include "TestSupport.h"

using namespace installer;
using namespace installer_test;

namespace {

// Path of the packing tool in the test root. The tests run pkgmaker as a program through a shell,
// so its options and exit status are covered along with the bytes it writes.
std::string Pkgmaker()
{
    return verdan_test::bin_path("pkgmaker");
}

// Sets both times of a file or folder through the storage kit. An ASSERT in here leaves only this
// helper: the test is marked as failed, but the caller goes on.
void SetTimes(const std::string& path, time_t mtime, time_t ctime)
{
    YNode node(path.c_str());
    ASSERT_EQ(node.InitCheck(), Y_OK) << path;
    ASSERT_EQ(node.SetModificationTime(mtime), Y_OK);
    // The storage kit keeps the birth time of the host's file system, which
    // cannot be set; a platform that can set it takes the package's value.
    node.SetCreationTime(ctime);
}

// A nested tree with modes, times, a MIME type and attributes.
class PackageRoundTrip : public ::testing::Test {
protected:
    // Builds a new tree for each test: the counter gives every case its own folder, so one test's
    // packages and output never meet another's. The tree mixes an empty folder, an empty file,
    // nested folders and large files. fSource is what gets packed, fPackage the package's path,
    // and fBase/out the usual place to install to.
    void SetUp() override
    {
        static int counter = 0;
        fBase = Home("case" + std::to_string(++counter));
        fSource = fBase + "/App";
        ASSERT_EQ(verdan_test::run_shell("mkdir -p " + fSource + "/lib/deep/er " + fSource + "/empty "
            + fBase + "/out").status, 0);
        WriteFile(fSource + "/readme.txt", "hello package\n");
        WriteFile(fSource + "/empty.dat", "");
        // The contents depend only on the size and seed given to Random, so a later test can make
        // the same 200000 bytes again to compare with.
        WriteFile(fSource + "/lib/big.bin", Random(200000, 1));
        WriteFile(fSource + "/lib/edge.bin", Random(16384, 2));
        WriteFile(fSource + "/lib/deep/er/tool", "#!/bin/sh\necho hi\n");
        // Modes are set after the contents are written, because a write to a file can clear its
        // setuid bit.
        chmod((fSource + "/lib/deep/er/tool").c_str(), 0755);
        chmod((fSource + "/readme.txt").c_str(), 0640);
        WriteFile(fSource + "/suid", "x");
        chmod((fSource + "/suid").c_str(), 04755);
        {
            YNode node((fSource + "/readme.txt").c_str());
            ASSERT_EQ(node.InitCheck(), Y_OK);
            // The length of 11 counts the closing zero byte of the ten letters in "first note", as
            // a string attribute stores it.
            ASSERT_GT(node.WriteAttr("note", 'CSTR', 0, "first note", 11), 0);
            std::string large = Random(70000, 3);
            ASSERT_GT(node.WriteAttr("large", 'RAWT', 0, large.data(), large.size()), 0);
            YNodeInfo info(&node);
            ASSERT_EQ(info.SetType("text/x-readme"), Y_OK);
        }
        // The times come last: making an entry in a folder changes that folder's modification
        // time, so an earlier value for lib or lib/deep would be lost to the files written there.
        SetTimes(fSource + "/readme.txt", 1000000000, 900000000);
        SetTimes(fSource + "/lib/big.bin", 1100000000, 1000000000);
        SetTimes(fSource + "/lib/deep", 1200000000, 1000000000);
        SetTimes(fSource + "/lib", 1300000000, 1000000000);
        fPackage = fBase + "/app.pkg";
    }

    // Packs the whole source tree into fPackage, with any further options in front of the two
    // paths. A failing packing ends only this helper, so the caller then goes on to a package that
    // may be missing.
    void Pack(const std::string& extra = "")
    {
        ASSERT_EQ(verdan_test::run_shell(Pkgmaker() + " " + extra + " " + fSource + " " + fPackage).status, 0);
    }

    std::string fBase, fSource, fPackage;
};

// One attribute as compared by the tests: its type code and its raw bytes, with any closing zero
// included.
struct Attr {
    uint32 type;
    std::string value;
};

// Reads all attributes of a file into a map by name, so two files compare equal whatever order
// their attributes are listed in. The walk ends when GetNextAttrName no longer returns Y_OK, which
// gives an empty map for a file without attributes.
std::map<std::string, Attr> Attributes(const std::string& path)
{
    std::map<std::string, Attr> out;
    YNode node(path.c_str());
    char name[Y_ATTR_NAME_LENGTH];
    while (node.GetNextAttrName(name) == Y_OK) {
        attr_info info;
        node.GetAttrInfo(name, &info);
        // The string is given its full size before the read, since ReadAttr fills the memory it is
        // handed and does not grow it.
        std::string value((size_t)info.size, '\0');
        node.ReadAttr(name, info.type, 0, value.data(), value.size());
        out[name] = {info.type, value};
    }
    return out;
}

}   // namespace

TEST_F(PackageRoundTrip, TreeComesBackEqual)
{
    Pack("--name App --version 1.2 --developer Verdan");
    // The recorder is made before the package is opened, because the constructor already checks
    // the header and can raise alerts.
    AlertRecorder alerts;
    PackageFile package(fPackage.c_str());
    ASSERT_TRUE(package.IsValid());
    ASSERT_EQ(ExtractArchive(&package, (fBase + "/out").c_str()), Y_OK);
    EXPECT_TRUE(alerts.texts.empty());
    std::string out = fBase + "/out/App";
    // diff -r compares names and contents only, so times, modes and attributes need the separate
    // checks that follow.
    EXPECT_EQ(verdan_test::run_shell("diff -r " + fSource + " " + out).status, 0);

    struct stat a, b;
    for (const char* name : {"readme.txt", "lib/deep/er/tool", "lib/big.bin", "empty.dat",
             "lib", "lib/deep"}) {
        ASSERT_EQ(stat((fSource + "/" + name).c_str(), &a), 0);
        ASSERT_EQ(stat((out + "/" + name).c_str(), &b), 0);
        // A folder's time survives only if it is set after its entries are installed, which is
        // what lib and lib/deep test here.
        EXPECT_EQ(a.st_mtime, b.st_mtime) << name;
        // Modes are compared for regular files only; a folder's mode is not part of what this test
        // expects.
        if (S_ISREG(a.st_mode)) {
            EXPECT_EQ(a.st_mode & 07777, b.st_mode & 07777) << name;
        }
    }
    // Setuid, setgid and sticky bits are not installed.
    ASSERT_EQ(stat((out + "/suid").c_str(), &b), 0);
    // The source has mode 04755, and with the 07000 bits dropped 0755 is left.
    EXPECT_EQ(b.st_mode & 07777, 0755u);

    auto source = Attributes(fSource + "/readme.txt");
    auto installed = Attributes(out + "/readme.txt");
    // Equal counts together with finding each source attribute below show that the installed file
    // has no attribute too many.
    ASSERT_EQ(source.size(), installed.size());
    for (const auto& [name, attr] : source) {
        ASSERT_EQ(installed.count(name), 1u) << name;
        EXPECT_EQ(installed[name].type, attr.type) << name;
        EXPECT_EQ(installed[name].value, attr.value) << name;
    }
    YNode node((out + "/readme.txt").c_str());
    char type[Y_MIME_TYPE_LENGTH];
    ASSERT_EQ(YNodeInfo(&node).GetType(type), Y_OK);
    EXPECT_STREQ(type, "text/x-readme");
}

TEST_F(PackageRoundTrip, APackageMadeInsideItsTreeLeavesItselfOut)
{
    // The package file lies in the folder it packs, and also under a second
    // name there: it is left out both times, with a word each.
    const std::string inside = fSource + "/lib/app.pkg";
    // The first run puts the package into the tree, ln gives that file a second name, and the
    // second run meets both names while it writes to the first. The commands are joined with &&,
    // so a status of 0 means that all three worked.
    verdan_test::CommandRun run = verdan_test::run_shell(Pkgmaker() + " --name App " + fSource
        + " " + inside + " && ln " + inside + " " + fSource + "/again.pkg && " + Pkgmaker()
        + " --name App " + fSource + " " + inside);
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("lib/app.pkg: the package being made, left out"), std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("again.pkg: the package being made, left out"), std::string::npos)
        << run.output;
    // Both names must leave the source tree before the comparison, or diff would report them as
    // missing from the installed tree.
    ASSERT_EQ(rename(inside.c_str(), fPackage.c_str()), 0);
    ASSERT_EQ(unlink((fSource + "/again.pkg").c_str()), 0);
    AlertRecorder alerts;
    PackageFile package(fPackage.c_str());
    ASSERT_TRUE(package.IsValid());
    ASSERT_EQ(ExtractArchive(&package, (fBase + "/out").c_str()), Y_OK);
    // The text after << is evaluated only when the check fails. The list then has at least one
    // entry, so front() has something to return.
    EXPECT_TRUE(alerts.texts.empty()) << alerts.texts.front();
    verdan_test::CommandRun diff = verdan_test::run_shell("diff -r " + fSource + " " + fBase + "/out/App");
    EXPECT_EQ(diff.status, 0) << diff.output;
}

TEST_F(PackageRoundTrip, APackingThatFailsLeavesTheEarlierPackage)
{
    Pack("--name App --version 1");
    // A mode of its own for the package, so that the check further down can tell a kept mode from
    // a newly chosen one.
    chmod(fPackage.c_str(), 0640);
    const std::string earlier = ReadFile(fPackage);
    // A script the manifest names is missing: the packing fails part way.
    WriteFile(fBase + "/manifest", "folder: " + fSource + "\nscript: setup.sh|" + fBase
        + "/missing.sh\n");
    // Only the script is missing. The folder named in the manifest exists, so the failure comes
    // from the script and the output has to name it.
    verdan_test::CommandRun run = verdan_test::run_shell(Pkgmaker() + " --manifest " + fBase
        + "/manifest " + fPackage);
    EXPECT_NE(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("missing.sh"), std::string::npos) << run.output;
    // The old package must be the same byte for byte, not merely still present.
    EXPECT_EQ(ReadFile(fPackage), earlier);
    // A packing that works replaces it, keeping its mode; a link in its
    // place is written through. Nothing is left beside it.
    ASSERT_EQ(symlink(fPackage.c_str(), (fBase + "/link.pkg").c_str()), 0);
    run = verdan_test::run_shell(Pkgmaker() + " --name App --version 2 " + fSource + " " + fBase
        + "/link.pkg");
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(ReadFile(fPackage), earlier);
    struct stat st;
    // lstat looks at the link itself, so this fails if the packing put a plain file in its place.
    // The stat below looks at the package by its own name.
    ASSERT_EQ(lstat((fBase + "/link.pkg").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_EQ(stat(fPackage.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    PackageFile package(fPackage.c_str());
    PackageCatalog catalog;
    ASSERT_TRUE(package.IsValid());
    ASSERT_EQ(package.ReadCatalog(&catalog), Y_OK);
    EXPECT_EQ(catalog.version, "2");
    // ls -A also lists names that start with a dot, so a temporary file left beside the package
    // would show up here.
    EXPECT_EQ(Shell("ls -A " + fBase), "App\napp.pkg\nlink.pkg\nmanifest\nout\n");
}

TEST_F(PackageRoundTrip, APackingKilledPartWayLeavesTheEarlierPackageAndTheNextClearsItsPart)
{
    Pack("--name App --version 1");
    const std::string earlier = ReadFile(fPackage);
    // Killed at its second write into the file beside the package: part way.
    WriteFile(fSource + "/lib/large.bin", Random(3 << 20, 5, 1));
    // Declared outside the block because the result is checked after the kill object is gone.
    verdan_test::CommandRun killed;
    {
        // The kill is meant for this one run. The block ends its life before the next packing,
        // which has to run through to its end.
        verdan_test::KillAtWrite kill(".pkgmaker-", 2);
        killed = verdan_test::run_shell(Pkgmaker() + " --name App --version 2 " + fSource + " " + fPackage);
    }
    ASSERT_NE(killed.status, 0) << killed.output;
    // The new contents go to a file beside the package first, so a packing that dies half way has
    // not touched the package itself.
    EXPECT_EQ(ReadFile(fPackage), earlier);

    // What the killed packing left is from before the next one began; that
    // one clears it away.
    Shell("find " + fBase + " -maxdepth 1 -type f -exec touch -d '1 minute ago' {} +");
    verdan_test::CommandRun again = verdan_test::run_shell(Pkgmaker() + " --name App --version 3 " + fSource
        + " " + fPackage);
    ASSERT_EQ(again.status, 0) << again.output;
    // The earlier package is replaced and the killed run's hidden file is gone; ls -A would have
    // listed it.
    EXPECT_EQ(Shell("ls -A " + fBase), "App\napp.pkg\nout\n");
    PackageFile package(fPackage.c_str());
    PackageCatalog catalog;
    ASSERT_TRUE(package.IsValid());
    ASSERT_EQ(package.ReadCatalog(&catalog), Y_OK);
    EXPECT_EQ(catalog.version, "3");
}

TEST_F(PackageRoundTrip, WalkerSeesTheTreeAndItsFields)
{
    // The value 3 given here comes back unchanged on the files, while the folders, the top one
    // included, carry 6.
    Pack("--replace 3");
    PackageFile package(fPackage.c_str());
    ASSERT_TRUE(package.IsValid());
    PackageCatalog catalog;
    ASSERT_EQ(package.ReadCatalog(&catalog), Y_OK);
    EXPECT_EQ(catalog.name, "App");
    // A package made without a manifest gets one group, named like the package, and a single row
    // that points to it by index 0.
    ASSERT_EQ(catalog.groups.groups.size(), 1u);
    EXPECT_EQ(catalog.groups.groups[0].name, "App");
    ASSERT_EQ(catalog.groups.rows.size(), 1u);
    EXPECT_EQ(catalog.groups.rows[0].groupId, 0);

    ArchiveWalker walker;
    // The order of calls matters: set the package, rewind, read the top folder, and only then ask
    // for the kinds of the items inside it.
    ASSERT_EQ(walker.SetPackage(&package), Y_OK);
    ASSERT_EQ(walker.Rewind(), Y_OK);
    ArchiveFolderItem* root = walker.ReadFolder();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->name, "App");
    // The top folder has destination -1 and the folders below it have -2, as the walk checks.
    EXPECT_EQ(root->destination, -1);
    EXPECT_EQ(root->replace, 6);
    std::vector<std::string> seen;
    // Recurses once for each folder, so the walker's position and the call depth move together. It
    // is held in a std::function because a lambda has no name by which to call itself. The prefix
    // collects the path: inside lib/ and then deep/, the folder er is noted as "lib/deep/er/".
    std::function<void(const std::string&)> walk = [&](const std::string& prefix) {
        // A kind of 0 ends the current folder, not the whole walk: the inner call returns and the
        // outer loop goes on with the parent's next item.
        while (int32 kind = walker.NextItemKind()) {
            if (kind == kItemFolder) {
                // The item has to be read before the next kind is asked for, since reading it is
                // what moves the walker on to the folder's contents.
                ArchiveFolderItem* f = walker.ReadFolder();
                ASSERT_NE(f, nullptr);
                EXPECT_EQ(f->destination, -2);
                EXPECT_EQ(f->replace, 6);
                std::string name = prefix + f->name + "/";
                seen.push_back(name);
                walk(name);
            } else {
                ASSERT_EQ(kind, kItemFile);
                ArchiveFileItem* f = walker.ReadFile();
                ASSERT_NE(f, nullptr);
                EXPECT_EQ(f->replace, 3);
                seen.push_back(prefix + f->name);
                if (f->name == "big.bin") {
                    EXPECT_EQ(f->size, 200000);
                }
                if (f->name == "readme.txt") {
                    EXPECT_EQ(f->mime, "text/x-readme");
                    EXPECT_EQ(f->modificationTime, 1000000000);
                    // The creation time is read back from the source file instead of being
                    // expected as 900000000, since the host may not have taken the value that
                    // SetUp gave.
                    time_t created = 0;
                    YNode(( fSource + "/readme.txt").c_str()).GetCreationTime(&created);
                    EXPECT_EQ(f->creationTime, (int32)created);
                    EXPECT_EQ(f->mode, 0640);
                }
            }
        }
    };
    walk("");
    // The loops also end on 0 if the walker gives up, so this check tells a finished walk from a
    // broken one.
    EXPECT_FALSE(walker.Failed());
    std::vector<std::string> expected = {"empty/", "empty.dat", "lib/", "lib/big.bin",
        "lib/deep/", "lib/deep/er/", "lib/deep/er/tool", "lib/edge.bin", "readme.txt", "suid"};
    // Also fixes the order: entries are sorted by name with files and folders mixed, and a
    // folder's contents follow it directly. "empty" comes before "empty.dat" because it is the
    // beginning of it.
    EXPECT_EQ(seen, expected);
}

TEST_F(PackageRoundTrip, ManifestFillsTheCatalog)
{
    // The manifest names this file and the help file, and the catalog must carry their contents,
    // not their names.
    WriteFile(fBase + "/licence.txt", "You may use this.\n");
    WriteFile(fBase + "/help.txt", "Some help.");
    WriteFile(fBase + "/manifest",
        "# test manifest\n"
        "folder: App\n"
        "name: Thing\nversion: 2.0\ndeveloper: Someone\ndescription: A thing\n"
        "message: Pick one\nlicence: licence.txt\nhelp: help.txt\n"
        "release-date: 123456\ntop-folder: 0\nchoose-folder: 0\nflags: 12\n"
        "softtype: 3\npid: P-1\nvid: V-2\n"
        "group: Core|The core|core help\ngroup: Extras|More\n"
        "trailer: SID: store-7\ntrailer: PID:   from-store\n");
    // No source folder is given on the command line here; the manifest's folder line says what to
    // pack.
    ASSERT_EQ(verdan_test::run_shell(Pkgmaker() + " --manifest " + fBase + "/manifest " + fPackage).status, 0);
    PackageFile package(fPackage.c_str());
    ASSERT_TRUE(package.IsValid());
    PackageCatalog c;
    ASSERT_EQ(package.ReadCatalog(&c), Y_OK);
    EXPECT_EQ(c.name, "Thing");
    EXPECT_EQ(c.version, "2.0");
    EXPECT_EQ(c.developer, "Someone");
    EXPECT_EQ(c.description, "A thing");
    EXPECT_EQ(c.installMessage, "Pick one");
    EXPECT_EQ(c.licence, "You may use this.\n");
    EXPECT_EQ(c.help, "Some help.");
    EXPECT_EQ(c.releaseDate, 123456);
    EXPECT_FALSE(c.createTopFolder);
    EXPECT_FALSE(c.chooseFolder);
    // The flags value 12 is 8 + 4, two bits set, and both of these switches have to come out as
    // true.
    EXPECT_TRUE(c.updateService);
    EXPECT_TRUE(c.scriptFailure);
    EXPECT_EQ(c.softType, 3);
    // No trailer line gives a vid, so the value from the catalog stays.
    EXPECT_EQ(c.identification["vid"], "V-2");
    // The trailer's keys are lowercased and replace the catalog's.
    EXPECT_EQ(c.identification["pid"], "from-store");
    // The blanks between a trailer's key and its value are not part of the value, however many
    // there are.
    EXPECT_EQ(c.identification["sid"], "store-7");
    ASSERT_EQ(c.groups.groups.size(), 2u);
    // A group line is split at the bars into name, description and help; the second group leaves
    // the help out.
    EXPECT_EQ(c.groups.groups[0].help, "core help");
    EXPECT_EQ(c.groups.groups[1].description, "More");
    EXPECT_EQ(c.groups.rows.size(), 2u);

    // Without the top folder the tree lands in the folder itself.
    ASSERT_EQ(ExtractArchive(&package, (fBase + "/out").c_str()), Y_OK);
    // out is compared with the source tree directly. With a top folder the installed tree would be
    // found in out/App.
    EXPECT_EQ(verdan_test::run_shell("diff -r " + fSource + " " + fBase + "/out").status, 0);
}

TEST_F(PackageRoundTrip, SignatureAndHeaderAlerts)
{
    Pack();
    std::string good = ReadFile(fPackage);
    // Each case changes one of the package's first eight bytes the way a careless transfer would,
    // and expects the alert for that kind of damage.
    struct Case {
        size_t at;
        char byte;
        std::string alert;
    } cases[] = {
        {0, 'X', "Invalid package file."},
        {3, 0x1B, "The package file is corrupt (control character stripping)"},
        {4, 0x7F, "The package file is corrupt (high-bit strippping)"},
        {5, 0x0D, "The package file is corrupt (newline conversion)"},
        {6, 0x0A, "The package file is corrupt (carriage return converstion"},
        {7, 0x0A, "The package file is corrupt (newline insertion)"},
        {7, 0x01, "The package file is corrupt (null stripping)"},
    };
    for (const Case& c : cases) {
        // Starts from the good bytes each time, so the damage of one case does not add to the
        // next.
        std::string bad = good;
        bad[c.at] = c.byte;
        WriteFile(fBase + "/bad.pkg", bad);
        AlertRecorder alerts;
        PackageFile package((fBase + "/bad.pkg").c_str());
        EXPECT_FALSE(package.IsValid());
        // Exactly one alert: the first check that fails ends the opening, and no second message
        // follows.
        ASSERT_EQ(alerts.texts.size(), 1u);
        EXPECT_EQ(alerts.texts[0], c.alert);
    }
    // One byte short: the data size alert with both numbers.
    WriteFile(fBase + "/short.pkg", good.substr(0, good.size() - 1));
    AlertRecorder alerts;
    PackageFile shortPackage((fBase + "/short.pkg").c_str());
    EXPECT_FALSE(shortPackage.IsValid());
    ASSERT_EQ(alerts.texts.size(), 1u);
    // The expected size comes from the package itself and the current one from the file, so
    // cutting off one byte makes them differ by one.
    EXPECT_EQ(alerts.texts[0], "The archive data size is incorrect.\n("
        + std::to_string(good.size()) + " expected, " + std::to_string(good.size() - 1)
        + " current)");
    // Format version 2.
    std::string v2 = good;
    size_t at = v2.find("FVer");
    ASSERT_NE(at, std::string::npos);
    // Four letters of tag and three more bytes come before the value, which is 7. The value is
    // four bytes with the highest first, so 3 further on is its lowest byte.
    v2[at + 7 + 3] = 2;
    WriteFile(fBase + "/v2.pkg", v2);
    // This recorder is used for several packages, so the texts of the one before must be cleared
    // before counting again.
    alerts.texts.clear();
    PackageFile v2Package((fBase + "/v2.pkg").c_str());
    EXPECT_FALSE(v2Package.IsValid());
    ASSERT_EQ(alerts.texts.size(), 1u);
    EXPECT_EQ(alerts.texts[0], "Format version number is incorrect.");
    // A pipe or a folder is no package: refused at once, never waited on.
    ASSERT_EQ(mkfifo((fBase + "/pipe.pkg").c_str(), 0644), 0);
    // Opening a pipe for reading normally waits until someone writes to it. Nobody does here, so a
    // reader that does not check the kind of file first would hang the test.
    for (const std::string& name : {"/pipe.pkg", "/out"}) {
        alerts.texts.clear();
        PackageFile notAFile((fBase + name).c_str());
        EXPECT_FALSE(notAFile.IsValid()) << name;
        ASSERT_EQ(alerts.texts.size(), 1u) << name;
        EXPECT_EQ(alerts.texts[0], "Could not read complete file header (Invalid argument).")
            << name;
    }
}

TEST_F(PackageRoundTrip, UnsafeNamesAreRefused)
{
    // Names of the right length are rewritten in the package's bytes.
    ASSERT_EQ(verdan_test::run_shell("mkdir -p " + fSource + "/zz").status, 0);
    WriteFile(fSource + "/zz/inner", "inner");
    WriteFile(fSource + "/a_b", "slash");
    Pack();
    std::string good = ReadFile(fPackage);
    // Builds the bytes of a name field: tag, three bytes, a length of four bytes with the highest
    // first, then the name. "zz" gives 4 + 3 + 4 + 2 = 13 bytes. The lengths passed to std::string
    // are needed because the literals contain zero bytes, and the single length byte suits only
    // short names.
    auto nameRecord = [](const std::string& name) {
        std::string r = "Name";
        r += std::string("\0\0\2", 3);
        r += std::string("\0\0\0", 3) + (char)name.size() + name;
        return r;
    };
    // Both names of a pair have the same length, so no size or offset elsewhere in the package
    // changes.
    struct Case {
        std::string from, to;
    } cases[] = {{"zz", ".."}, {"a_b", "a/b"}, {"a_b", "../"}};
    for (const Case& c : cases) {
        std::string bad = good;
        // Searches for the whole field and not just the name, so that the same letters in other
        // data are not hit.
        size_t at = bad.find(nameRecord(c.from));
        ASSERT_NE(at, std::string::npos) << c.from;
        bad.replace(at, nameRecord(c.from).size(), nameRecord(c.to));
        WriteFile(fBase + "/bad.pkg", bad);
        // The target lies one level below out, so that anything that climbs out of it lands in
        // out, where the listing shows it.
        ASSERT_EQ(verdan_test::run_shell("rm -rf " + fBase + "/out && mkdir -p " + fBase + "/out/sub").status, 0);
        AlertRecorder alerts;
        PackageFile package((fBase + "/bad.pkg").c_str());
        // The package still opens, because its header and size are unchanged; it is the extraction
        // that has to refuse the name.
        ASSERT_TRUE(package.IsValid());
        EXPECT_NE(ExtractArchive(&package, (fBase + "/out/sub").c_str()), Y_OK) << c.to;
        EXPECT_FALSE(alerts.texts.empty());
        // Nothing was written beside the target folder.
        EXPECT_EQ(Shell("ls -A " + fBase + "/out"), "sub\n") << c.to;
        // inner belongs in App/zz. Finding it in App would mean that the bad folder name was
        // skipped and its contents installed one level higher.
        EXPECT_NE(access((fBase + "/out/sub/App/inner").c_str(), F_OK), 0);
    }
}

TEST_F(PackageRoundTrip, TruncatedPackagesAreRefused)
{
    Pack();
    std::string good = ReadFile(fPackage);
    // Every length short of the whole file, in steps that hit each region.
    for (size_t length = 0; length < good.size(); length += length < 600 ? 1 : 997) {
        // The lengths tried are 0, 1, 2 and so on up to 600, then 1597, 2594 and onwards in steps
        // of 997.
        WriteFile(fBase + "/cut.pkg", good.substr(0, length));
        AlertRecorder alerts;
        PackageFile package((fBase + "/cut.pkg").c_str());
        // A cut may be noticed on opening or only while extracting. Both are accepted, as long as
        // the package is not installed with success and the user is told.
        if (package.IsValid()) {
            ASSERT_EQ(verdan_test::run_shell("rm -rf " + fBase + "/out && mkdir -p " + fBase + "/out").status, 0);
            EXPECT_NE(ExtractArchive(&package, (fBase + "/out").c_str()), Y_OK) << length;
        }
        EXPECT_FALSE(alerts.texts.empty()) << length;
    }
}

TEST_F(PackageRoundTrip, FlippedBytesNeverEscapeOrCrash)
{
    Pack();
    std::string good = ReadFile(fPackage);
    std::string big = Random(200000, 1);
    // A fixed seed makes the same flips in every run over the same package, so a failure can be
    // repeated; the offset printed with it says where the flip was.
    std::mt19937 random(42);
    int refused = 0;
    for (int round = 0; round < 300; round++) {
        std::string bad = good;
        size_t at = random() % bad.size();
        // Changes exactly one bit: with bit 1 chosen, a byte of 0x41 becomes 0x43.
        bad[at] = (char)(bad[at] ^ (1 << (random() % 8)));
        WriteFile(fBase + "/flip.pkg", bad);
        ASSERT_EQ(verdan_test::run_shell("rm -rf " + fBase + "/out && mkdir -p " + fBase + "/out/sub").status, 0);
        AlertRecorder alerts;
        PackageFile package((fBase + "/flip.pkg").c_str());
        // A package that does not open counts as refused, just like one whose extraction fails.
        status_t status = package.IsValid()
            ? ExtractArchive(&package, (fBase + "/out/sub").c_str()) : Y_ERROR;
        if (status != Y_OK)
            refused++;
        EXPECT_EQ(Shell("ls -A " + fBase + "/out"), "sub\n") << at;
        // A flipped bit in the coded contents never installs wrong contents.
        if (status == Y_OK) {
            std::string got = ReadFile(fBase + "/out/sub/App/lib/big.bin");
            // The install can succeed without big.bin under its own name, for instance when the
            // flip hit a name. Then there are no contents to compare.
            if (!got.empty()) {
                EXPECT_TRUE(got == big) << at;
            }
        }
    }
    // Some flips fall in fields where any value is acceptable, so not every round is refused; but
    // if none were, the checks would not be working.
    EXPECT_GT(refused, 0);
}

TEST_F(PackageRoundTrip, PatchItemsCarryAPatchThatRebuildsTheFile)
{
    std::string oldData = Random(100000, 21);
    // Keeps the first 40000 bytes, replaces the next 20000 with 8 new ones and keeps the last
    // 40000, which makes 80008 bytes.
    std::string newData = oldData.substr(0, 40000) + "new part" + oldData.substr(60000);
    WriteFile(fBase + "/v1", oldData);
    WriteFile(fBase + "/v2", newData);
    // A patch line gives the item's name, the old file and the new file, separated by bars.
    WriteFile(fBase + "/manifest", "folder: App\nname: Upd\npatch: data.bin|v1|v2\n");
    ASSERT_EQ(verdan_test::run_shell(Pkgmaker() + " --manifest " + fBase + "/manifest " + fPackage).status, 0);
    PackageFile package(fPackage.c_str());
    ASSERT_TRUE(package.IsValid());
    PackageCatalog catalog;
    ASSERT_EQ(package.ReadCatalog(&catalog), Y_OK);
    ArchiveWalker walker;
    ASSERT_EQ(walker.SetPackage(&package), Y_OK);
    ASSERT_EQ(walker.Rewind(), Y_OK);
    ASSERT_NE(walker.ReadFolder(), nullptr);
    ArchivePatchItem found;
    int patches = 0;
    // The same recursive walk as for a plain tree, but it has to read items of every kind to get
    // past them, even though only the patch is of interest.
    std::function<void()> walk = [&]() {
        while (int32 kind = walker.NextItemKind()) {
            if (kind == kItemFolder) {
                ASSERT_NE(walker.ReadFolder(), nullptr);
                walk();
            } else if (kind == kItemFile) {
                ASSERT_NE(walker.ReadFile(), nullptr);
            } else {
                ASSERT_EQ(kind, kItemPatch);
                ArchivePatchItem* p = walker.ReadPatch();
                ASSERT_NE(p, nullptr);
                // Copied out, since the walker goes on reading after this and the pointer belongs
                // to the walker.
                found = *p;
                patches++;
            }
        }
    };
    walk();
    ASSERT_EQ(patches, 1);
    EXPECT_EQ(found.name, "data.bin");
    EXPECT_EQ(found.oldSize, (int64)oldData.size());
    EXPECT_EQ(found.size, (int64)newData.size());

    std::string patchPath = fBase + "/patch.scpt";
    {
        // The inner block closes the file before it is read by name below and handed to
        // ApplyPatch.
        YFile patch(patchPath.c_str(), Y_READ_WRITE | Y_CREATE_FILE | Y_ERASE_FILE);
        ASSERT_EQ(package.ExtractFileData(&patch, found.dataOffset), Y_OK);
    }
    // The new file has 80008 bytes, so a patch below 30000 shows that the unchanged parts are
    // copied from the old file and not stored again.
    EXPECT_LT(ReadFile(patchPath).size(), 30000u);
    AlertRecorder alerts;
    ASSERT_EQ(ApplyPatch((fBase + "/v1").c_str(), (fBase + "/v1.new").c_str(), patchPath.c_str(), 0),
        Y_OK);
    EXPECT_TRUE(alerts.texts.empty());
    // Compared inside EXPECT_TRUE so that a failure does not print both files in full.
    EXPECT_TRUE(ReadFile(fBase + "/v1.new") == newData);
    package.Close();
}
