// The project file: written and read back, older versions upgraded, damaged
// files refused; source file records and their sorted list.

#include "MessageRecords.h"
#include "VBlockFile.h"
#include "VMessageWindow.h"
#include "VProjectView.h"
#include "ProjectTestSupport.h"

#include "File.h"
#include "YByteOrder.h"

#include <testing/TestRoot.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

std::string Folder(const std::string& name)
{
    const std::string path = verdan_test::system_path("/boot/home/" + name);
    fs::create_directories(path);
    return path;
}

void Write(const std::string& path, const std::string& text)
{
    std::ofstream(path) << text;
}

// A failed lookup is only recorded as a test failure, and the ref comes back anyway. Several
// callers pass a project path before that file has been made, so a missing last name must still
// give Y_OK.
entry_ref RefOf(const std::string& path)
{
    entry_ref ref;
    EXPECT_EQ(get_ref_for_path(path.c_str(), &ref), Y_OK);
    return ref;
}

// Empties or creates the file first, so nothing of an earlier save is left behind. The braces end
// the YFile before the block file opens the same path. Only WriteProject's status is returned;
// trouble in opening or closing shows up as a failed expectation instead.
status_t Save(VProjectView* view, const std::string& path)
{
    { YFile make(path.c_str(), Y_CREATE_FILE | Y_ERASE_FILE | Y_READ_WRITE); }
    entry_ref ref = RefOf(path);
    VBlockFile file(&ref);
    EXPECT_EQ(file.OpenFile(), Y_OK);
    EXPECT_EQ(file.OpenForWrite(0, 0), Y_OK);
    const status_t status = view->WriteProject(&file);
    EXPECT_EQ(file.CloseFile(), Y_OK);
    return status;
}

// The steps run until one fails, and `status` receives the first error. The view is returned even
// then, so that callers can look at what a refused file left in it, such as IsCorrupt() or the
// number of file lines.
std::unique_ptr<VProjectView> Load(const std::string& path, status_t* status = nullptr)
{
    auto view = std::make_unique<VProjectView>();
    entry_ref ref = RefOf(path);
    view->SetProjectRef(ref);
    VBlockFile file(&ref);
    status_t result = file.OpenFile();
    if (result == Y_OK)
        result = file.OpenForRead(0);
    if (result == Y_OK)
        result = view->ReadProject(&file);
    if (status != nullptr)
        *status = result;
    return view;
}

// Hand-made project files of older versions.
class Blocks {
public:
    // Starts from an empty file and leaves it open for writing. A test then adds its blocks in
    // file order and calls Close() before loading the path.
    explicit Blocks(const std::string& path) : fPath(path)
    {
        { YFile make(path.c_str(), Y_CREATE_FILE | Y_ERASE_FILE | Y_READ_WRITE); }
        fRef = RefOf(path);
        fFile = std::make_unique<VBlockFile>(&fRef);
        EXPECT_EQ(fFile->OpenFile(), Y_OK);
        EXPECT_EQ(fFile->OpenForWrite(0, 0), Y_OK);
    }
    // Gives direct access to the block file, for blocks that hold other blocks or are written in
    // several pieces: StartBlock, the contents, then EndBlock with the same tag.
    VBlockFile* operator->() { return fFile.get(); }
    // Writes one whole block from a single buffer. Called between StartBlock and EndBlock of
    // another tag, it nests inside that block, as 'PrVr' does in 'DPrf'.
    void Block(uint32 tag, const void* data, uint32 size)
    {
        fFile->StartBlock(tag);
        fFile->WriteData(size, data);
        fFile->EndBlock(tag);
    }
    void Close() { EXPECT_EQ(fFile->CloseFile(), Y_OK); }

private:
    std::string fPath;
    // fFile is built with this member's address, so it is declared first and therefore destroyed
    // after fFile.
    entry_ref fRef;
    std::unique_ptr<VBlockFile> fFile;
};

// Numbers in the project file are big-endian: 2 becomes the bytes 0, 0, 0, 2 on any host.
void Put32(uint8* p, uint32 v)
{
    write_be32(p, v);
}

}  // namespace

TEST(ProjectFile, ProjectsRoundTrip)
{
    const std::string dir = Folder("round");
    Write(dir + "/a.c", "int a;\n");
    Write(dir + "/b.c", "int b;\n");
    auto view = std::make_unique<VProjectView>();
    // The ref is set before UseProjectFolder and the first AddFile, while p.proj itself does not
    // exist until Save makes it.
    view->SetProjectRef(RefOf(dir + "/p.proj"));
    view->UseProjectFolder();
    // Adds one compile row for "c" ahead of the factory's, so that a.c and b.c can join; it is
    // also the extra row in the count checked after loading.
    projecttest::TakeExtensionsWithoutTools(view.get(), {"c"});
    view->BuildExtras().concurrentCompiles = 3;
    // 9.5 has an exact binary form, so the value read back can be compared with plain equality.
    view->Font().fontSize = 9.5f;
    VSectionLine* first = view->AddGroup("A group name of exactly sixty-three characters, not one more!!");
    view->AddFile(YEntry((dir + "/a.c").c_str()), first, false);
    VSectionLine* second = view->AddGroup("Second");
    // The second file goes into the second group, so the checks below can tell whether each line
    // returns under its own group and not merely in the right order.
    view->AddFile(YEntry((dir + "/b.c").c_str()), second, false);
    YMessage records;
    // The size of 4 covers the three characters of "-O2" and the terminating zero.
    records.AddData("CFlags", 'ZQgc', "-O2", 4, true);
    view->Commander().SetPrefs(records, false);
    ASSERT_EQ(Save(view.get(), dir + "/p.proj"), Y_OK);

    status_t status;
    auto back = Load(dir + "/p.proj", &status);
    EXPECT_EQ(status, Y_OK);
    ASSERT_EQ(back->Groups().size(), 2u);
    EXPECT_STREQ(back->Groups()[0]->Name(), "A group name of exactly sixty-three characters, not one more!!");
    EXPECT_STREQ(back->Groups()[1]->Name(), "Second");
    ASSERT_EQ(back->CountFileLines(), 2);
    EXPECT_STREQ(back->FileLineAt(0)->Name(), "a.c");
    EXPECT_EQ(back->FileLineAt(0)->Group(), back->Groups()[0]);
    EXPECT_EQ(back->FileLineAt(1)->Group(), back->Groups()[1]);
    EXPECT_EQ(back->BuildExtras().concurrentCompiles, 3);
    EXPECT_EQ(back->Font().fontSize, 9.5f);
    EXPECT_EQ(back->TargetRows().size(), 27u);   // the factory's 26 and the test's own
    EXPECT_EQ(back->SystemPaths().CountItems(), view->SystemPaths().CountItems());
    EXPECT_TRUE(back->Commander().Prefs().Records().HasData("CFlags", 'ZQgc'));
    EXPECT_TRUE(back->FileLineAt(0)->SourceFile()->Exists());
    // Saved again, the file is the same bytes.
    ASSERT_EQ(Save(back.get(), dir + "/again.proj"), Y_OK);
    EXPECT_EQ(verdan_test::read_file(dir + "/again.proj"), verdan_test::read_file(dir + "/p.proj"));
}

TEST(ProjectFile, AProjectWithoutGroupsHoldsOnlyItsSettings)
{
    const std::string dir = Folder("empty");
    VProjectView view;
    view.SetProjectRef(RefOf(dir + "/e.proj"));
    ASSERT_EQ(Save(&view, dir + "/e.proj"), Y_OK);
    const std::string bytes = verdan_test::read_file(dir + "/e.proj");
    // Guards the reads below, which reach up to byte 15.
    ASSERT_GE(bytes.size(), 16u);
    EXPECT_EQ(bytes.substr(0, 4), "VIDE");
    EXPECT_EQ(bytes.substr(8, 4), "DPrf");
    // The block's tag is at offset 8, its length at 12 and its contents from 16. The length leaves
    // out those first 16 bytes, so contents of 100 bytes would make a file of 116; equality means
    // no other block follows.
    EXPECT_EQ(read_be32(bytes.data() + 12) + 16, bytes.size());   // DPrf fills the file
}

// Both old files are built byte by byte, because Save writes the present form. Each block holds
// only what the checks need and leaves the other bytes zero.
TEST(ProjectFile, VersionTwoLinesAndVersionZeroFilesAreUpgraded)
{
    const std::string dir = Folder("old");
    Write(dir + "/old.c", "int old;\n");
    Write(dir + "/dep.h", "int dep;\n");
    {
        Blocks file(dir + "/v2.proj");
        file->StartBlock('DPrf');
        uint8 version[4];
        Put32(version, 2);
        file.Block('PrVr', version, 4);
        // The record is a number in the first four bytes, one byte at offset 4, and the path text
        // from offset 5.
        uint8 projectPath[264] = {};
        Put32(projectPath, 3);   // the project folder
        projectPath[4] = 1;
        std::strcpy(reinterpret_cast<char*>(projectPath + 5), "{project}");
        file.Block('PPth', projectPath, 264);
        file->EndBlock('DPrf');
        uint8 group[80] = {};
        Put32(group, 1);
        group[12] = 1;
        std::strcpy(reinterpret_cast<char*>(group + 13), "Old group");
        file.Block('Sect', group, 80);
        // An old 'File' line: 12-byte record, then 80-byte file records.
        file->StartBlock('File');
        uint8 record[12] = {};
        // This first number of the record is the one that comes back as CodeSize() below.
        Put32(record, 100);
        Put32(record + 4, 20);
        Put32(record + 8, 1);
        file->WriteData(12, record);
        uint8 self[80] = {};
        // A file record keeps its name from offset 16. The first record after the 12 bytes is the
        // line's own file; the next one, dep.h, becomes its dependency.
        std::strcpy(reinterpret_cast<char*>(self + 16), "old.c");
        file->WriteData(80, self);
        uint8 dep[80] = {};
        std::strcpy(reinterpret_cast<char*>(dep + 16), "dep.h");
        file->WriteData(80, dep);
        file->EndBlock('File');
        file.Close();
    }
    status_t status;
    auto view = Load(dir + "/v2.proj", &status);
    EXPECT_EQ(status, Y_OK);
    ASSERT_EQ(view->CountFileLines(), 1);
    VSourceFileLine* line = view->FileLineAt(0);
    // The line was stored as 'File' but reports the newer tag once read, so the upgrade happens
    // while loading.
    EXPECT_EQ(line->Tag(), uint32('Fil1'));
    EXPECT_STREQ(line->Name(), "old.c");
    EXPECT_EQ(line->CodeSize(), 100);
    ASSERT_EQ(line->Dependencies().CountItems(), 1);
    EXPECT_STREQ(line->Dependencies().ItemAt(0)->Name(), "dep.h");
    EXPECT_TRUE(line->SourceFile()->Exists());   // found again in the project folder
    // Version 2 gets the built-in system paths.
    EXPECT_EQ(view->AccessPaths().version, 6);
    EXPECT_GE(view->SystemPaths().CountItems(), 5);

    {
        // Version 0: no 'PrVr'; a short 'DLan' keeps the defaults it lacks.
        Blocks file(dir + "/v0.proj");
        file->StartBlock('DPrf');
        // Ten bytes are written: the number 7, the text "XY" with its terminator, and three more
        // zeros that the initializer fills in.
        uint8 language[10] = {0, 0, 0, 7, 'X', 'Y', 0};
        file.Block('DLan', language, sizeof language);
        file->EndBlock('DPrf');
        uint8 group[80] = {};
        std::strcpy(reinterpret_cast<char*>(group + 13), "G");
        file.Block('Sect', group, 80);
        file.Close();
    }
    // The window has to exist before the load, since the upgrade reports what it turned on there.
    // The text may arrive after Load has returned, hence the wait below.
    VMessageWindow* messages = new VMessageWindow;
    auto old = Load(dir + "/v0.proj", &status);
    EXPECT_EQ(status, Y_OK);
    auto upgraded = [&] {
        for (const auto& item : messages->AllItems()) {
            if (item.text.find("Turning on RTTI\nTurning on Exceptions\n") != std::string::npos)
                return true;
        }
        return false;
    };
    EXPECT_TRUE(verdan_test::wait_until(upgraded, 10'000'000));
    messages->Lock();
    messages->Quit();
}

TEST(ProjectFile, DamagedFilesAreRefused)
{
    const std::string dir = Folder("bad");
    {
        Blocks file(dir + "/unknown.proj");
        // A group with an empty name, in the same 80-byte size as the groups above. The tag that
        // follows it is what makes the reader refuse the file.
        uint8 group[80] = {};
        file.Block('Sect', group, 80);
        file.Block('XXXX', group, 4);
        file.Close();
    }
    status_t status;
    auto view = Load(dir + "/unknown.proj", &status);
    EXPECT_NE(status, Y_OK);
    EXPECT_TRUE(view->IsCorrupt());
    {
        // A file line before any group.
        Blocks file(dir + "/nogroup.proj");
        uint8 record[24] = {};
        file.Block('Fil1', record, 24);
        file.Close();
    }
    view = Load(dir + "/nogroup.proj", &status);
    EXPECT_NE(status, Y_OK);
    // The refused line must not stay behind in the view, where it would have no group.
    EXPECT_EQ(view->CountFileLines(), 0);
    {
        // 'Trgg' rows asked beyond the block are not taken.
        Blocks file(dir + "/rows.proj");
        file->StartBlock('DPrf');
        uint8 target[76] = {};
        Put32(target, 7);
        // The second number asks for 5000 rows while the whole block is 76 bytes. The view must
        // keep the 26 factory rows and not read past the block's end.
        Put32(target + 4, 5000);
        file.Block('Trgg', target, 76);
        file->EndBlock('DPrf');
        file.Close();
    }
    view = Load(dir + "/rows.proj", &status);
    EXPECT_EQ(view->TargetRows().size(), 26u);
    // Every cut of a real project reads without harm.
    Write(dir + "/a.c", "int a;\n");
    VProjectView full;
    full.SetProjectRef(RefOf(dir + "/full.proj"));
    full.UseProjectFolder();
    projecttest::TakeExtensionsWithoutTools(&full, {"c"});
    full.AddFile(YEntry((dir + "/a.c").c_str()), full.AddGroup("g"), false);
    ASSERT_EQ(Save(&full, dir + "/full.proj"), Y_OK);
    const std::string bytes = verdan_test::read_file(dir + "/full.proj");
    // Tries the lengths 0, 97, 194 and so on, below the full size; a project of 1000 bytes would
    // be loaded 11 times. The first cut is an empty file. No status is checked, because a cut may
    // fall anywhere: getting through each load is the result.
    for (size_t cut = 0; cut < bytes.size(); cut += 97) {
        Write(dir + "/cut.proj", bytes.substr(0, cut));
        auto partial = Load(dir + "/cut.proj");
        SUCCEED();
    }
}

TEST(SourceFileList, EqualNamesInBothTreesAreEachFound)
{
    VSourceFileList list(20, true);
    uint8 user[8] = {}, system[8] = {};
    // Byte 4 of the record puts a file in the system tree, which is what IsSystem() reports below.
    system[4] = 1;
    // These are local objects and the list is given their addresses, so the test relies on the
    // list not deleting its files.
    VSourceFile a("stdio.h", user, nullptr), b("stdio.h", system, nullptr), c("alpha.h", user, nullptr),
        d("zeta.h", user, nullptr);
    // Added out of order on purpose of the index checks: sorted, alpha.h is at 0, the two stdio.h
    // entries at 1 and 2, and zeta.h at 3.
    for (VSourceFile* file : {&d, &a, &c, &b})
        list.AddFile(file);
    int32 index;
    // The flag chooses between the equal names, so a search that stopped at the first stdio.h
    // would fail one of these two lookups.
    ASSERT_TRUE(list.FindFile("stdio.h", true, &index));
    EXPECT_TRUE(list.ItemAt(index)->IsSystem());
    ASSERT_TRUE(list.FindFile("stdio.h", false, &index));
    EXPECT_FALSE(list.ItemAt(index)->IsSystem());
    EXPECT_FALSE(list.FindFile("beta.h", false, &index));
    // After a miss, the index is where the name would be inserted: beta.h sorts after alpha.h at 0
    // and before stdio.h at 1.
    EXPECT_EQ(index, 1);
    EXPECT_STREQ(list.ItemAt(0)->Name(), "alpha.h");
    EXPECT_STREQ(list.ItemAt(3)->Name(), "zeta.h");
}

TEST(SourceFile, ContentsNeverOverrunTheBufferAndTimesAreCached)
{
    const std::string dir = Folder("records");
    Write(dir + "/ten.txt", "0123456789");
    VSourceFile file((dir + "/ten.txt").c_str(), false, true, "ten.txt", nullptr);
    char buffer[16];
    // The capacity must leave room for a terminating zero: ten bytes of text need 11. The array
    // itself has 16, and the variable is set afresh for the second call because it is passed by
    // pointer.
    int64 capacity = 10;
    EXPECT_NE(file.ReadContents(buffer, &capacity), Y_OK);   // exactly the capacity: refused
    capacity = 11;
    EXPECT_EQ(file.ReadContents(buffer, &capacity), Y_OK);
    EXPECT_STREQ(buffer, "0123456789");
    const int32 now = int32(time(nullptr));
    EXPECT_TRUE(file.IsOlderThan(now + 100));
    // Moves the file's time 36000 seconds ahead, far past now + 100. The earlier answer therefore
    // holds only while the old time is remembered, and turns false once ForgetTime() makes the
    // object read the disk again.
    fs::last_write_time(dir + "/ten.txt", fs::file_time_type::clock::now() + std::chrono::hours(10));
    EXPECT_TRUE(file.IsOlderThan(now + 100));   // cached
    file.ForgetTime();
    EXPECT_FALSE(file.IsOlderThan(now + 100));
    // Through a link: the ref is the target's, the link ref the link's.
    fs::create_symlink(dir + "/ten.txt", dir + "/link.txt");
    VSourceFile linked(YEntry((dir + "/link.txt").c_str()), false, nullptr);
    entry_ref ref, link;
    ASSERT_EQ(linked.GetRef(&ref), Y_OK);
    ASSERT_EQ(linked.GetRefOrLink(&link), Y_OK);
    EXPECT_STREQ(ref.name, "ten.txt");
    EXPECT_STREQ(link.name, "link.txt");
}
