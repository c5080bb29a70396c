// A small project through the headless session in this process: the editor's
// unsaved text reaches the compiler through the file cache, Find Definition
// opens one place or lists several.

#include "BuildTestSupport.h"
#include "TavikSession.h"

#include "FindInBrowseData.h"
#include "MessageRecords.h"
#include "VFindDefinitionTask.h"
#include "VMessageWindow.h"
#include "VProjectView.h"

#include "YLooper.h"

#include <atomic>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <mutex>

namespace fs = std::filesystem;
using namespace buildtest;

namespace {

std::mutex sEditedLock;
std::string sEditedPath;
std::string sEditedText;

bool EditedText(const entry_ref& ref, std::string* text)
{
    std::lock_guard lock(sEditedLock);
    YEntry entry(&ref);
    if (entry.HostPath() != sEditedPath)
        return false;
    *text = sEditedText;
    return true;
}

}  // namespace

TEST(Session, AnEditorsUnsavedTextIsWhatCompiles)
{
    const std::string dir = verdan_test::system_path("/boot/home/session");
    fs::create_directories(dir);
    std::ofstream(dir + "/main.c") << "int saved_version(void) { return 1; }\nint main(void) { return saved_version() - 1; }\n";
    std::ofstream(dir + "/two.c") << "int twice(int x) { return 2 * x; }\n";
    std::ofstream(dir + "/three.c") << "int twice_more(int x) { return 3 * x; }\nstatic int twice(int x) { return x; }\n"
                                       "int use(void) { return twice(1); }\n";
    ASSERT_EQ(TavikIn(dir, "new s.proj --jobs 2 main.c two.c three.c").exitCode, 0);
    {
        std::lock_guard lock(sEditedLock);
        sEditedPath = dir + "/main.c";
        // Longer than the saved file would not fit its cache block: shorter.
        sEditedText = "int edited(void){return 0;}\nint main(void){return edited();}\n";
    }
    VProjectView::SetOpenTextHook(EditedText);
    tavik::Session session;
    tavik::StartServices(&session, std::string(VERDAN_BINARY_DIR) + "/Tavik");
    ASSERT_TRUE(tavik::OpenProject(&session, dir + "/s.proj"));
    YMessage make('VMak');
    YMessage reply = tavik::Send(&session, &make);
    int32 error = 0;
    reply.FindInt32("error", &error);
    EXPECT_EQ(error, 0);
    const std::string symbols = buildtest::Run("nm -P " + Quote(dir + "/(Objects)/main.o")).out;
    EXPECT_NE(symbols.find("edited T"), std::string::npos) << symbols;
    EXPECT_EQ(symbols.find("saved_version"), std::string::npos) << symbols;
    VProjectView::SetOpenTextHook(nullptr);

    // Find Definition: two files define twice (one of them file-local).
    std::vector<InfoStruct> results;
    std::vector<entry_ref> refs;
    session.view->FindDefinition("twice", nullptr, nullptr, &results, &refs);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_STREQ(results[0].title, "two.c");
    results.clear();
    refs.clear();
    session.view->FindDefinition("TWICE", "three.c", nullptr, &results, &refs);
    ASSERT_EQ(results.size(), 2u);   // the front file's own first
    EXPECT_STREQ(results[0].title, "three.c");
    EXPECT_EQ(results[0].line, 1);
    // The task lists several places in the message window.
    session.messages->Lock();
    const int32 before = session.messages->CountInfos();
    session.messages->Unlock();
    VFindDefinitionTask* task = new VFindDefinitionTask("twice", session.view, "three.c");
    ASSERT_EQ(task->Resume(), Y_OK);
    EXPECT_TRUE(verdan_test::wait_until([&] { return session.messages->CountInfos() >= before + 2; }, 20'000'000));
}

TEST(BrowseData, DamagedOrForeignDataGivesNoMatch)
{
    std::string data(76, '\0');
    const uint32 magic = 0x7EABBAE7;
    int32 version = 1;
    std::memcpy(data.data(), &magic, 4);
    std::memcpy(data.data() + 4, &version, 4);
    int32 offset;
    bool definition;
    EXPECT_FALSE(FindInBrowseData(data.data(), data.size(), "f", true, &offset, &definition));
    version = 2;
    std::memcpy(data.data() + 4, &version, 4);
    // A record whose name claims more bytes than there are.
    data += std::string("\0\0\0\1\0\0\0\0\0\0\0\0\0\0\0\xff\x7f", 17);
    EXPECT_FALSE(FindInBrowseData(data.data(), data.size(), "f", true, &offset, &definition));
    EXPECT_FALSE(FindInBrowseData(nullptr, 0, "f", true, &offset, &definition));
}
