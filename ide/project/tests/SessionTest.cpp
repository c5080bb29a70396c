// A small project through the headless session in this process: the editor's
// unsaved text reaches the compiler through the file cache, Find Definition
// opens one place or lists several.

#include "BuildTestSupport.h"
#include "TavikSession.h"
#include "ToolLink.h"

#include "FindInBrowseData.h"
#include "MessageRecords.h"
#include "VFindDefinitionTask.h"
#include "VMessageWindow.h"
#include "VProjectView.h"
#include "ProjectTestSupport.h"

#include "PrefsRecords.h"
#include "ScriptHandler.h"
#include "YLooper.h"

#include <atomic>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <mutex>

namespace fs = std::filesystem;
using namespace buildtest;

namespace {

// Guards the two strings below, which the test fills in and the hook reads from wherever the
// project calls it.
std::mutex sEditedLock;
std::string sEditedPath;
std::string sEditedText;

// Stands in for an editor with one open file. For any other file it returns false and leaves the
// text untouched. The paths are compared as strings, so sEditedPath has to be the host's path.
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
    // The saved and the edited text define functions of different names, so the object's symbols
    // tell which of them was compiled.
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
    // nm -P prints a symbol's name and then its type, and T is a global one in the code section.
    // "edited T" therefore means that the function is defined here and not just mentioned.
    const std::string symbols = buildtest::Run("nm -P " + Quote(dir + "/(Objects)/main.o")).out;
    EXPECT_NE(symbols.find("edited T"), std::string::npos) << symbols;
    EXPECT_EQ(symbols.find("saved_version"), std::string::npos) << symbols;
    // The hook is set on the class and not on this session's view, so it would otherwise outlive
    // the test.
    VProjectView::SetOpenTextHook(nullptr);

    // Find Definition: two files define twice (one of them file-local).
    std::vector<InfoStruct> results;
    std::vector<entry_ref> refs;
    // With no file named, two.c's external twice is the one result; the static one in three.c is
    // left out.
    session.view->FindDefinition("twice", nullptr, nullptr, &results, &refs);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_STREQ(results[0].title, "two.c");
    results.clear();
    refs.clear();
    // Naming three.c as the front file brings in its static function as well. The capitals show
    // that case is ignored.
    session.view->FindDefinition("TWICE", "three.c", nullptr, &results, &refs);
    ASSERT_EQ(results.size(), 2u);   // the front file's own first
    EXPECT_STREQ(results[0].title, "three.c");
    EXPECT_EQ(results[0].line, 1);
    // Scripting: a file's dependencies, by the file's name.
    auto specifier = [](const char* property, int32 form, const char* name) {
        // The braces zero the whole record, and the copies stop one byte short of the fields, so
        // both strings stay terminated.
        PropertySpecifier item{};
        std::strncpy(item.property, property, sizeof item.property - 1);
        item.form = form;
        if (name != nullptr)
            std::strncpy(item.value.name, name, sizeof item.value.name - 1);
        return item;
    };
    {
        // The specifiers go from the inside out: the dependencies, then the file they belong to.
        // Both are added under "target", which keeps them in that order.
        YMessage get('get?');
        for (const PropertySpecifier& item :
            {specifier("dependencies", kSpecifierDirect, nullptr), specifier("file", kSpecifierName, "three.c")})
            get.AddData("target", kPropertyType, &item, sizeof item, true);
        YMessage answer = tavik::Send(&session, &get);
        entry_ref dependency;
        ASSERT_EQ(answer.FindRef("data", 0, &dependency), Y_OK);
        // three.c includes nothing, so the first dependency reported is the file itself.
        EXPECT_STREQ(dependency.name, "three.c");
        YMessage folder('get?');
        const PropertySpecifier file = specifier("file", kSpecifierName, "three.c");
        folder.AddData("target", kPropertyType, &file, sizeof file, true);
        // Asking for the file itself needs data to go with it. A folder's path is answered with
        // kScriptBadData, and a request without any data with kScriptNoData.
        folder.AddString("data", dir.c_str());
        answer = tavik::Send(&session, &folder);
        int32 status = 0;
        answer.FindInt32("error", &status);
        EXPECT_EQ(status, int32(kScriptBadData));
        YMessage none('get?');
        none.AddData("target", kPropertyType, &file, sizeof file, true);
        answer = tavik::Send(&session, &none);
        answer.FindInt32("error", &status);
        EXPECT_EQ(status, int32(kScriptNoData));
    }
    // The task lists several places in the message window.
    session.messages->Lock();
    // Other messages may already be in the window, so the new ones are counted from here.
    const int32 before = session.messages->CountInfos();
    session.messages->Unlock();
    VFindDefinitionTask* task = new VFindDefinitionTask("twice", session.view, "three.c");
    ASSERT_EQ(task->Resume(), Y_OK);
    // The results arrive some time after Resume() has returned, hence the polling. Two more are
    // expected, one for the twice in two.c and one for that in three.c.
    EXPECT_TRUE(verdan_test::wait_until([&] { return session.messages->CountInfos() >= before + 2; }, 20'000'000));
}

// Make compiles and links: the file's line then holds its object's code and
// data sizes, the ones the project window shows.
TEST(Session, AMadeFileHoldsItsObjectsSizes)
{
    const std::string dir = verdan_test::system_path("/boot/home/sizes");
    fs::create_directories(dir);
    // counter starts at 3 because a variable with a nonzero initial value takes up space in the
    // object's data section. That keeps the data size above zero.
    std::ofstream(dir + "/hello.c") << "#include <stdio.h>\nint counter = 3;\n"
                                       "int main(void) { printf(\"Hello %d\\n\", counter); return 0; }\n";
    ASSERT_EQ(TavikIn(dir, "new h.proj hello.c").exitCode, 0);
    tavik::Session session;
    tavik::StartServices(&session, std::string(VERDAN_BINARY_DIR) + "/Tavik");
    ASSERT_TRUE(tavik::OpenProject(&session, dir + "/h.proj"));
    YMessage make('VMak');
    tavik::Send(&session, &make);
    ASSERT_TRUE(fs::exists(dir + "/Application"));
    int32 code = -1, data = -1;
    // The sizes are read straight from the object file, so the project's figures are checked
    // against a separate source.
    ASSERT_TRUE(gcctool::ElfSizes(dir + "/(Objects)/hello.o", &code, &data));
    ASSERT_GT(code, 0);
    ASSERT_GT(data, 0);
    ASSERT_EQ(session.view->CountFileLines(), 1);
    const VSourceFileLine* line = session.view->FileLineAt(0);
    EXPECT_EQ(line->CodeSize(), code);
    EXPECT_EQ(line->DataSize(), data);
}

// The project's folder renamed while the project is open: the next Make
// builds into the folder under its new name. The objects and the program
// went to a new folder made under the old name, and the renamed folder's
// program stayed the old one.
TEST(Session, AFolderRenamedWhileOpenIsWhereTheNextMakeBuilds)
{
    const std::string home = verdan_test::system_path("/boot/home/renamed");
    const std::string before = home + "/before", after = home + "/after";
    fs::create_directories(before);
    std::ofstream(before + "/main.c") << "int main(void) { return 0; }\n";
    ASSERT_EQ(TavikIn(before, "new m.proj main.c").exitCode, 0);
    tavik::Session session;
    tavik::StartServices(&session, std::string(VERDAN_BINARY_DIR) + "/Tavik");
    ASSERT_TRUE(tavik::OpenProject(&session, before + "/m.proj"));
    YMessage make('VMak');
    tavik::Send(&session, &make);
    ASSERT_TRUE(fs::exists(before + "/Application"));

    // The session keeps the project open through the rename and isn't told of it by the test.
    fs::rename(before, after);
    // renamed_main exists in the second version alone, so it marks a program that was built after
    // the rename.
    std::ofstream(after + "/main.c") << "int renamed_main = 1;\nint main(void) { return 0; }\n";
    YMessage again('VMak');
    YMessage reply = tavik::Send(&session, &again);
    int32 error = 0;
    reply.FindInt32("error", &error);
    EXPECT_EQ(error, 0);
    EXPECT_FALSE(fs::exists(before)) << "a folder was made under the old name";
    // The first program moved along with its folder, so finding a file here would prove nothing;
    // its symbols show whether it is the new one.
    const std::string symbols = buildtest::Run("nm -P " + Quote(after + "/Application")).out;
    EXPECT_NE(symbols.find("renamed_main"), std::string::npos) << symbols;
}

TEST(BrowseData, DamagedOrForeignDataGivesNoMatch)
{
    // Starts as 76 zero bytes, with the magic number then put at offset 0 and the version at
    // offset 4. The magic number is right in both rounds, so the first one turns on version 1.
    std::string data(76, '\0');
    const uint32 magic = 0x7EABBAE7;
    int32 version = 1;
    std::memcpy(data.data(), &magic, 4);
    std::memcpy(data.data() + 4, &version, 4);
    // Left unset, as the searches below are all expected to fail and the values aren't looked at.
    int32 offset;
    bool definition;
    EXPECT_FALSE(FindInBrowseData(data.data(), data.size(), "f", true, &offset, &definition));
    version = 2;
    std::memcpy(data.data() + 4, &version, 4);
    // A record whose name claims more bytes than there are.
    data += std::string("\0\0\0\1\0\0\0\0\0\0\0\0\0\0\0\xff\x7f", 17);
    // The data is now 76 + 17 = 93 bytes long, and the name's claimed length runs past that end.
    // The search has to stop at the size it is given.
    EXPECT_FALSE(FindInBrowseData(data.data(), data.size(), "f", true, &offset, &definition));
    EXPECT_FALSE(FindInBrowseData(nullptr, 0, "f", true, &offset, &definition));
}

TEST(Session, SettingsGoBackAndForthWithThePreferences)
{
    const std::string dir = verdan_test::system_path("/boot/home/settings");
    fs::create_directories(dir);
    std::ofstream(dir + "/a.c") << "int a;\n";
    VProjectView view;
    entry_ref ref;
    ASSERT_EQ(get_ref_for_path((dir + "/s.proj").c_str(), &ref), Y_OK);
    view.SetProjectRef(ref);
    view.UseProjectFolder();
    projecttest::TakeExtensionsWithoutTools(&view, {"c"});
    VSourceFileLine* line = view.AddFile(YEntry((dir + "/a.c").c_str()), view.AddGroup("g"), false);
    // Cleared so that the flag found set near the end must come from the new settings.
    line->ClearNeedsCompile();
    view.Font().fontSize = 15;
    YMessage request;
    // Zeroed on purpose: the 15 read back below can't be the request's own value and must have
    // been filled in from the view.
    FontPrefs font{};
    request.AddData("FontPrefs", kPrefsType, &font, sizeof font, true);
    request.AddData("AccessPathsPrefs", kPrefsType, &view.AccessPaths(), sizeof(AccessPathsPrefs), true);
    request.AddData("Target", kPrefsType, &view.Target(), sizeof(TargetPrefs), true);
    view.GetSettingsMessage(&request);
    const void* data;
    ssize_t size;
    ASSERT_EQ(request.FindData("FontPrefs", kPrefsType, &data, &size), Y_OK);
    EXPECT_EQ(static_cast<const FontPrefs*>(data)->fontSize, 15);
    // The request named "Target" but not "TargetBlock": the rows come along with the record they
    // belong to, as the access paths' data does further down.
    ASSERT_EQ(request.FindData("TargetBlock", kPrefsType, &data, &size), Y_OK);
    EXPECT_EQ(size, 27 * 140);   // the 26 rows and the one taking C files
    EXPECT_TRUE(request.HasData("AccessPathsData", kPrefsType));
    EXPECT_FALSE(request.HasData("EditorPrefs"));   // only what was asked

    YMessage edited;
    BuildExtrasPrefs extras;
    DefaultBuildExtrasPrefs(&extras);
    extras.concurrentCompiles = 3;
    edited.AddData("BuildExtrasPrefs", kPrefsType, &extras, sizeof extras, true);
    TargetPrefs target = view.Target();
    // The count alone makes no rows. With three announced and no "TargetBlock" in the message, the
    // view ends up with an empty list.
    target.rowCount = 3;   // but no rows sent
    edited.AddData("Target", kPrefsType, &target, sizeof target, true);
    edited.AddInt32("UpdateProj", 0);
    // The view doesn't need to know this record's type; it is kept among the project's records,
    // where it is looked up below. Its 2 bytes are the letter and the terminating zero.
    edited.AddData("PlugInRecord", 'ZQgc', "x", 2, true);
    view.SetSettingsFromMessage(&edited);
    EXPECT_EQ(view.Commander().Concurrency(), 3);
    EXPECT_TRUE(view.TargetRows().empty());
    EXPECT_TRUE(line->NeedsCompileFlag());
    EXPECT_TRUE(view.Commander().Prefs().Records().HasData("PlugInRecord", 'ZQgc'));
    // Taking the settings also removes the record from the message, so the sender can't go on
    // using it as a complete set.
    EXPECT_FALSE(edited.HasData("Target"));
    VSourceFileList sources(10, false);
    view.GetFiles(0, &sources);
    ASSERT_EQ(sources.CountItems(), 1);
    EXPECT_STREQ(sources.ItemAt(0)->Name(), "a.c");
    // The list was made by the test and the item in it is the test's to delete, once its name has
    // been read.
    delete sources.ItemAt(0);
}
