// The merge stage puts a project's resource files into the program gcc
// linked, where the storage kit reads an executable's resources; the
// program still runs, a relink merges again, a duplicate in an unchanged
// file warns and keeps the old one, a changed file replaces it.

#include "BuildTestSupport.h"
#include "TavikSession.h"

#include "MessageRecords.h"
#include "VMessageWindow.h"

#include "File.h"
#include "Node.h"
#include "NodeInfo.h"
#include "Resources.h"

#include <ctime>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>

namespace fs = std::filesystem;
using namespace buildtest;

namespace {

struct Resource {
    type_code type;
    int32 id;
    std::string name;
    std::string data;
};

void WriteResourceFile(const std::string& path, const std::vector<Resource>& resources)
{
    YFile file(path.c_str(), Y_READ_WRITE | Y_CREATE_FILE | Y_ERASE_FILE);
    ASSERT_EQ(file.InitCheck(), Y_OK) << path;
    YResources out(&file, true);
    ASSERT_EQ(out.InitCheck(), Y_OK);
    for (const Resource& r : resources)
        ASSERT_EQ(out.AddResource(r.type, r.id, r.data.data(), r.data.size(), r.name.c_str()), Y_OK);
    ASSERT_EQ(out.Sync(), Y_OK);
}

// type/id -> "name=data", read back through the kit.
std::map<std::string, std::string> ReadResources(const std::string& path)
{
    std::map<std::string, std::string> found;
    YFile file(path.c_str(), Y_READ_ONLY);
    YResources resources(&file);
    EXPECT_EQ(resources.InitCheck(), Y_OK) << path;
    type_code type;
    int32 id;
    const char* name;
    size_t size;
    for (int32 i = 0; resources.GetResourceInfo(i, &type, &id, &name, &size); i++) {
        const void* data = resources.LoadResource(type, id, &size);
        const char code[5] = {char(type >> 24), char(type >> 16), char(type >> 8), char(type), 0};
        found[std::string(code) + "/" + std::to_string(id)]
            = std::string(name != nullptr ? name : "") + "=" + std::string(static_cast<const char*>(data), size);
    }
    return found;
}

// Waits for the clock's next second, so a file written now is newer, to the
// second, than the build that just ended.
void NextSecond()
{
    const std::time_t start = std::time(nullptr);
    ASSERT_TRUE(verdan_test::wait_until([&] { return std::time(nullptr) > start; }, 5'000'000));
}

}  // namespace

// Make with the project kept open; the reply's error (0, or the warnings' code).
int32 Make(tavik::Session* session, std::string* warnings)
{
    YMessage make('VMak');
    YMessage reply = tavik::Send(session, &make);
    int32 error = 0;
    reply.FindInt32("error", &error);
    tavik::SyncMessages(session);
    warnings->clear();
    session->messages->Lock();
    for (const VMessageWindow::Item& item : session->messages->AllItems()) {
        if (item.kind == kWarningMessages)
            *warnings += item.text + "\n";
    }
    session->messages->Unlock();
    return error;
}

TEST(ResourceMerge, ResourceFilesGoIntoTheLinkedProgram)
{
    ASSERT_TRUE(HaveProgram("gcc")) << "needs gcc (Debian package gcc)";
    ASSERT_TRUE(HaveProgram("objcopy")) << "needs objcopy (Debian package binutils)";
    const std::string dir = verdan_test::system_path("/boot/home/resources");
    fs::create_directories(dir);
    std::ofstream(dir + "/main.c") << "#include <stdio.h>\nint main(void) { puts(\"resourceful\"); return 0; }\n";
    WriteResourceFile(dir + "/a.rsrc", {{'TEST', 1, "alpha", "first"}, {'ICON', 2, "icon", std::string("\0\1\2\3", 4)}});
    WriteResourceFile(dir + "/b.rsrc", {{'TEST', 1, "beta", "second"}, {'MISC', 5, "", "misc"}});
    ASSERT_EQ(TavikIn(dir, "new r.proj main.c a.rsrc b.rsrc").exitCode, 0);
    tavik::Session session;
    tavik::StartServices(&session, std::string(VERDAN_BINARY_DIR) + "/Tavik");
    ASSERT_TRUE(tavik::OpenProject(&session, dir + "/r.proj"));
    std::string warnings;
    // A source compiled in the second it was written counts as changed.
    NextSecond();

    // A first Make: both files are new, so the later one's TEST/1 wins.
    ASSERT_EQ(Make(&session, &warnings), 0) << warnings;
    const std::string program = dir + "/Application";
    std::map<std::string, std::string> expected = {
        {"TEST/1", "beta=second"}, {"ICON/2", std::string("icon=\0\1\2\3", 9)}, {"MISC/5", "=misc"}};
    EXPECT_EQ(ReadResources(program), expected);
    EXPECT_EQ(buildtest::Run(Quote(program)).out, "resourceful\n");
    struct stat st;
    ASSERT_EQ(::stat(program.c_str(), &st), 0);
    EXPECT_TRUE(st.st_mode & S_IXUSR);

    // Nothing changed: neither a link nor a merge touches the program.
    EXPECT_EQ(Make(&session, &warnings), 0) << warnings;
    struct stat again;
    ASSERT_EQ(::stat(program.c_str(), &again), 0);
    EXPECT_EQ(again.st_mtim.tv_sec, st.st_mtim.tv_sec);
    EXPECT_EQ(again.st_mtim.tv_nsec, st.st_mtim.tv_nsec);

    // A changed resource file replaces what it holds, without a relink.
    NextSecond();
    WriteResourceFile(dir + "/b.rsrc", {{'TEST', 1, "beta", "third"}, {'MISC', 5, "", "more"}});
    EXPECT_EQ(Make(&session, &warnings), 0) << warnings;
    expected["TEST/1"] = "beta=third";
    expected["MISC/5"] = "=more";
    EXPECT_EQ(ReadResources(program), expected);
    // The rewritten program kept its attributes: the linker's type.
    {
        YNode node(program.c_str());
        YNodeInfo info(&node);
        char type[Y_MIME_TYPE_LENGTH] = "";
        EXPECT_EQ(info.GetType(type), Y_OK);
        EXPECT_STREQ(type, Y_APP_MIME_TYPE);
    }
    EXPECT_EQ(buildtest::Run(Quote(program)).out, "resourceful\n");

    // A relink merges every resource file again; b.rsrc is unchanged since,
    // so its duplicate is a warning and a.rsrc's TEST/1 stays.
    NextSecond();
    std::ofstream(dir + "/main.c") << "#include <stdio.h>\nint main(void) { puts(\"relinked\"); return 0; }\n";
    NextSecond();
    EXPECT_EQ(uint32(Make(&session, &warnings)), 0xE1239003u);
    EXPECT_EQ(warnings, "Ignoring duplicate resource in \u201cb.rsrc\u201d.\nTEST/1/\u201cbeta\u201d\n");
    expected["TEST/1"] = "alpha=first";
    EXPECT_EQ(ReadResources(program), expected);
    EXPECT_EQ(buildtest::Run(Quote(program)).out, "relinked\n");

    // A damaged resource file is reported, the program left as it was.
    NextSecond();
    std::ofstream(dir + "/b.rsrc", std::ios::trunc) << "not a resource file";
    EXPECT_EQ(uint32(Make(&session, &warnings)), 0xE1239002u);
    EXPECT_EQ(ReadResources(program), expected);
}
