// The build engine's parts on their own: the file cache and its pool, the
// plug-in keeper, tool jobs on both roads, and the message window's model.

#include "MessageRecords.h"
#include "PoolAlloc.h"
#include "VCompile.h"
#include "VFileCache.h"
#include "VMessageWindow.h"
#include "VPlugInKeeper.h"

#include "YMessage.h"
#include "ground/Kernel.h"

#include <testing/FileSizeCap.h>
#include <testing/TestRoot.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <gtest/gtest.h>
#include <map>
#include <random>

namespace fs = std::filesystem;

namespace {

class FakeFiles : public VFileGetter {
public:
    int64 GetFileSize(const char* name, bool system) override
    {
        auto at = fFiles.find(Key(name, system));
        return at == fFiles.end() ? -1 : int64(at->second.size());
    }
    status_t GetFileText(char* buffer, int64* capacity, const char* name, bool system) override
    {
        fReads[Key(name, system)]++;
        auto at = fFiles.find(Key(name, system));
        if (at == fFiles.end())
            return Y_ERROR;
        // An editor's text may have grown past the saved size.
        const std::string& text = fEdited.count(Key(name, system)) ? fEdited[Key(name, system)] : at->second;
        if (int64(text.size()) >= *capacity)
            return Y_ERROR;
        std::memcpy(buffer, text.c_str(), text.size() + 1);
        *capacity = int64(text.size());
        return Y_OK;
    }
    static std::string Key(const char* name, bool system) { return std::string(system ? "<>" : "\"\"") + name; }
    std::map<std::string, std::string> fFiles;
    std::map<std::string, std::string> fEdited;
    std::map<std::string, int> fReads;
};

std::string CachedText(VFileCache& cache, int32 offset)
{
    const uint8* block = cache.Base() + offset;
    tool_protocol::CachedFileHeader header;
    std::memcpy(&header, block, sizeof header);
    return std::string(reinterpret_cast<const char*>(block + sizeof header));
}

}  // namespace

TEST(FileCache, OneCopyPerFileAndTreeWithTheEditorsText)
{
    FakeFiles files;
    files.fFiles[FakeFiles::Key("a.h", false)] = "int a;\n";
    files.fFiles[FakeFiles::Key("a.h", true)] = "int system_a;\n";
    files.fFiles[FakeFiles::Key("open.h", false)] = "int saved;\n";
    files.fEdited[FakeFiles::Key("open.h", false)] = "int edited;\n";
    files.fFiles[FakeFiles::Key("grown.h", false)] = "x";
    files.fEdited[FakeFiles::Key("grown.h", false)] = std::string(100, 'y');
    VFileCache cache(tool_protocol::kFileCacheSize, &files);
    ASSERT_GE(cache.Area(), 0);
    area_id area;
    int32 first, second, system;
    ASSERT_EQ(cache.GetFile(&area, &first, "a.h", false), Y_OK);
    ASSERT_EQ(cache.GetFile(&area, &second, "a.h", false), Y_OK);
    EXPECT_EQ(first, second);
    EXPECT_EQ(files.fReads[FakeFiles::Key("a.h", false)], 1);
    ASSERT_EQ(cache.GetFile(&area, &system, "a.h", true), Y_OK);
    EXPECT_NE(system, first);
    EXPECT_EQ(CachedText(cache, system), "int system_a;\n");
    int32 open;
    ASSERT_EQ(cache.GetFile(&area, &open, "open.h", false), Y_OK);
    EXPECT_EQ(CachedText(cache, open), "int edited;\n");
    int32 grown;
    EXPECT_EQ(cache.GetFile(&area, &grown, "grown.h", false), Y_ERROR);
    EXPECT_EQ(area, -1);
    EXPECT_EQ(cache.GetFile(&area, &grown, "missing.h", false), tool_protocol::kFileNotFound);
    EXPECT_TRUE(cache.CheckPool());
    // The block header as a tool reads it.
    tool_protocol::CachedFileHeader header;
    std::memcpy(&header, cache.Base() + first, sizeof header);
    EXPECT_EQ(header.capacity, 7 + 24);
    EXPECT_STREQ(header.name, "a.h");
}

TEST(FileCache, AFullAreaEvictsTheOldestFileNoJobHolds)
{
    FakeFiles files;
    const std::string big(300000, 'b');
    for (const char* name : {"one.h", "two.h", "three.h", "four.h"})
        files.fFiles[FakeFiles::Key(name, false)] = big;
    VFileCache cache(tool_protocol::kFileCacheSize, &files);
    area_id area;
    int32 one, two, three, four;
    ASSERT_EQ(cache.GetFile(&area, &one, "one.h", false), Y_OK);
    ASSERT_EQ(cache.GetFile(&area, &two, "two.h", false), Y_OK);
    ASSERT_EQ(cache.GetFile(&area, &three, "three.h", false), Y_OK);
    cache.ReleaseFile(area, two);   // only two.h is held by no job
    ASSERT_EQ(cache.GetFile(&area, &four, "four.h", false), Y_OK);
    EXPECT_EQ(four, two);
    EXPECT_EQ(cache.CountFiles(), 3);
    EXPECT_EQ(CachedText(cache, one).size(), big.size());   // held files stay
    int32 again;
    EXPECT_EQ(cache.GetFile(&area, &again, "two.h", false), Y_ERROR);   // nothing can go now
    EXPECT_TRUE(cache.CheckPool());
}

TEST(PoolAlloc, BlocksStayConsistentUnderRandomUse)
{
    std::vector<uint8> region(1 << 16);
    PoolAlloc pool;
    EXPECT_FALSE(pool.AddRegion(region.data(), 23));
    ASSERT_TRUE(pool.AddRegion(region.data(), region.size()));
    const size_t all = pool.FreeBytes();
    std::mt19937 random(7);
    std::vector<void*> held;
    for (int step = 0; step < 4000; step++) {
        if (held.empty() || random() % 3 != 0) {
            void* block = pool.Allocate(1 + random() % 2000);
            if (block != nullptr)
                held.push_back(block);
        } else {
            const size_t at = random() % held.size();
            pool.Free(held[at]);
            held.erase(held.begin() + ptrdiff_t(at));
        }
        ASSERT_TRUE(pool.Check()) << step;
    }
    for (void* block : held)
        pool.Free(block);
    EXPECT_TRUE(pool.Check());
    EXPECT_EQ(pool.FreeBytes(), all);   // everything merged back
    EXPECT_EQ(pool.Allocate(0), nullptr);
    EXPECT_EQ(pool.Allocate(size_t(1) << 20), nullptr);
}

TEST(PlugInKeeper, AtMostOneHundredBuildersAndOneChainPerTool)
{
    VPlugInKeeper::LoadPlugIns((std::string(VERDAN_BINARY_DIR) + "/tests/ide_plugin_app").c_str());
    EXPECT_EQ(VPlugInKeeper::CountBuilders(), 100);
    EXPECT_EQ(VPlugInKeeper::CountLinkers(), 1);
    BuilderRec* chain = VPlugInKeeper::FindBuilderRec("many");
    ASSERT_NE(chain, nullptr);
    int32 length = 0;
    for (BuilderRec* record = chain; record != nullptr; record = record->next)
        length++;
    EXPECT_EQ(length, 100);
    EXPECT_NE(VPlugInKeeper::FindLinker("/opt/test/linktool"), nullptr);
    YMessage records;
    EXPECT_TRUE(VPlugInKeeper::GetPlugInDefaults(&records));
    EXPECT_TRUE(records.HasData("TestDefaults", 'TEST'));
    VPlugInKeeper::UnloadPlugIns();
    EXPECT_EQ(VPlugInKeeper::CountBuilders(), 0);
    EXPECT_EQ(VPlugInKeeper::CountLinkers(), 0);
    EXPECT_EQ(VPlugInKeeper::FindBuilderRec("many"), nullptr);
}

namespace {

bool ServeThreadsGone()
{
    return find_thread("CompileServe") < 0 && find_thread("CompileWait") < 0;
}

}  // namespace

TEST(ToolJobs, ThePlainRoadNeverLetsTheShellReadItsArguments)
{
    const std::string dir = verdan_test::system_path("/boot/home/plain");
    fs::create_directories(dir);
    const std::string source = dir + "/a b\"$(touch PWN)\".c";
    std::ofstream(source) << "int plain_road(void) { return 3; }\n";
    const std::string object = dir + "/out `touch PWN2`.o";
    VCompile* job = new VCompile("/usr/bin/gcc", {"-c", source, "-o", object}, false);
    ASSERT_EQ(job->GetStatus(), Y_OK);
    ASSERT_EQ(job->Argv().size(), 10u);
    EXPECT_EQ(job->Argv()[1], "-c");
    ASSERT_EQ(job->Start(), Y_OK);
    ASSERT_TRUE(verdan_test::wait_until([&] { return fs::exists(object) && ServeThreadsGone(); }, 60'000'000));
    EXPECT_FALSE(fs::exists(dir + "/PWN"));
    EXPECT_FALSE(fs::exists(dir + "/PWN2"));
    EXPECT_FALSE(fs::exists("PWN"));
}

TEST(ToolJobs, AProtocolToolThatDiesWithoutEndingEndsItsJob)
{
    VCompile* job = new VCompile("/bin/true", {}, true);
    ASSERT_EQ(job->GetStatus(), Y_OK);
    ASSERT_EQ(job->Start(), Y_OK);
    EXPECT_TRUE(verdan_test::wait_until(ServeThreadsGone, 30'000'000));
    VCompile* missing = new VCompile("/no/such/tool", {}, true);
    EXPECT_NE(missing->GetStatus(), Y_OK);
    delete missing;
}

namespace {

// A plain tool's job held in its wait thread after the tool has ended, while
// it reads the tool's output: the moment a Stop can come in.
class HeldJob : public VCompile {
public:
    HeldJob(std::promise<void>* reading, std::shared_future<void> release, std::atomic<int>* ends,
        std::atomic<bool>* deleted)
        : VCompile("/bin/echo", {"output"}, false), fReading(reading), fRelease(release), fEnds(ends),
          fDeleted(deleted)
    {
    }
    ~HeldJob() override { *fDeleted = true; }
    status_t ParseOutput(const char*) override
    {
        fReading->set_value();
        fRelease.wait();
        return Y_OK;
    }
    void Done(bool ok, status_t status) override
    {
        ++*fEnds;
        VCompile::Done(ok, status);
    }

private:
    std::promise<void>* fReading;
    std::shared_future<void> fRelease;
    std::atomic<int>* fEnds;
    std::atomic<bool>* fDeleted;
};

}  // namespace

// A Stop after the tool has gone leaves the job to its wait thread: it ends
// once, and the thread deletes it only then. Kill ended it as well, in the
// caller's thread, while the wait thread ended and deleted it.
TEST(ToolJobs, AKillAfterTheToolHasGoneLeavesTheEndToTheJobsThread)
{
    std::promise<void> reading;
    std::promise<void> release;
    std::atomic<int> ends{0};
    std::atomic<bool> deleted{false};
    VCompile* job = new HeldJob(&reading, release.get_future().share(), &ends, &deleted);
    ASSERT_EQ(job->GetStatus(), Y_OK);
    ASSERT_EQ(job->Start(), Y_OK);
    reading.get_future().wait();
    EXPECT_EQ(job->Kill(), Y_OK);
    EXPECT_EQ(ends, 0);
    EXPECT_FALSE(deleted);
    release.set_value();
    ASSERT_TRUE(verdan_test::wait_until(ServeThreadsGone, 30'000'000));
    EXPECT_TRUE(deleted);
    EXPECT_EQ(ends, 1);
}

// A message longer than the record holds is cut between characters.
TEST(ToolProtocol, ALongMessageIsCutBetweenCharacters)
{
    std::string text = "xy";
    for (int i = 0; i < 1000; i++)
        text += "\xE6\x97\xA5";   // three bytes each: the 2048th is inside one
    ErrorRec record;
    const size_t size = tool_protocol::BuildErrorRec(&record, text.data(), text.size(), false, "/x/a.c", 3);
    EXPECT_EQ(std::string(record.text), text.substr(0, 2045));
    EXPECT_EQ(size, tool_protocol::kErrorRecHeader + 2045 + 1);
    // A plain text is cut at the record's end.
    const std::string plain(3000, 'q');
    tool_protocol::BuildErrorRec(&record, plain.data(), plain.size(), false);
    EXPECT_EQ(std::string(record.text), plain.substr(0, tool_protocol::kErrorTextMax));
}

// A copy of the messages cut short (here by the largest file the test may
// write, as a full disk cuts it) fails, and the file it was to replace stays
// as it was: it was emptied first, then written as far as it went.
TEST(MessageWindow, ACopyCutShortKeepsTheOldFile)
{
    const std::string folder = verdan_test::root_path() + "/copies";
    std::filesystem::create_directories(folder);
    std::ofstream(folder + "/Messages", std::ios::binary) << "old messages\n";
    VMessageWindow* window = new VMessageWindow;
    const std::string text(2000, 'm');
    for (int i = 0; i < 8; i++) {
        ErrorRec error;
        tool_protocol::BuildErrorRec(&error, text.data(), text.size(), false, "/x/a.c", i + 1);
        VMessageWindow::PostErrorMessage(error, false);
    }
    VMessageWindow::ClearMessages(kAllMessages + 100, true);   // no such kind: a round trip
    ASSERT_EQ(window->CountErrors(), 8);
    entry_ref directory;
    ASSERT_EQ(get_ref_for_path(folder.c_str(), &directory), Y_OK);
    // No file may grow past 4 KB.
    status_t status;
    {
        verdan_test::FileSizeCap cap(4096);
        ASSERT_TRUE(cap.Held());
        status = window->WriteCopy(directory, "Messages");
    }
    EXPECT_NE(status, Y_OK);
    EXPECT_EQ(verdan_test::read_file(folder + "/Messages"), "old messages\n");
    // With room the same copy goes through.
    EXPECT_EQ(window->WriteCopy(directory, "Messages"), Y_OK);
    EXPECT_GT(std::filesystem::file_size(folder + "/Messages"), 8u * 2000);
    window->Lock();
    window->Quit();
}

TEST(MessageWindow, CountsKindsClearsAndHides)
{
    VMessageWindow* window = new VMessageWindow;
    ErrorRec error, warning;
    tool_protocol::BuildErrorRec(&error, "bad", 3, false, "/x/a.c", 12);
    tool_protocol::BuildErrorRec(&warning, "odd", 3, true);
    VMessageWindow::PostErrorMessage(error, false);
    VMessageWindow::PostErrorMessage(warning, true);
    InfoStruct info{};
    std::strcpy(info.text, "note");
    info.textOnly = 1;
    VMessageWindow::PostInfo(info, nullptr, false);
    YMessage plugIn('AddE');
    PlugInErrorRec record{};
    record.line = 4;
    std::strcpy(record.path, "/x/b.c");
    std::strcpy(record.text, "from the builder");
    plugIn.AddData("PlugInError", kErrorRecType, &record, sizeof record, true);
    window->PostMessage(&plugIn);
    VMessageWindow::ClearMessages(kAllMessages + 100, true);   // no such kind: a round trip
    EXPECT_EQ(window->CountErrors(), 2);
    EXPECT_EQ(window->CountWarnings(), 1);
    EXPECT_EQ(window->CountInfos(), 1);
    EXPECT_TRUE(window->IsShowRequested());
    const auto items = window->AllItems();
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(items[0].path, "/x/a.c");
    EXPECT_EQ(items[0].line, 12);
    EXPECT_FALSE(items[1].hasLocation);
    EXPECT_EQ(items[3].path, "/x/b.c");
    EXPECT_EQ(window->ShownKind(), kInfoMessages);   // the information box came on with its first record
    VMessageWindow::ClearMessages(kErrorsAndWarnings, true);
    EXPECT_EQ(window->CountErrors(), 0);
    EXPECT_EQ(window->CountInfos(), 1);
    EXPECT_EQ(window->ShownKind(), kErrorsAndWarnings);
    // Hiding takes the lines off the list and keeps the counts.
    VMessageWindow::HideMessages(kInfoMessages, true);
    EXPECT_EQ(window->CountInfos(), 1);
    window->Lock();
    window->Quit();
}
