// The one-file commands with gcc: Check Syntax, Preprocess, Precompile and
// Disassemble, on the selected files of a project and as a text window's
// request for one file (of the project or not). Their results are message
// records and the texts the tool hands to the application.

#include "BuildTestSupport.h"
#include "TavikSession.h"

#include "IDEWindowHooks.h"
#include "MessageRecords.h"
#include "VBuildCommander.h"
#include "VMessageWindow.h"
#include "VProjectView.h"

#include "Entry.h"
#include "Node.h"
#include "NodeInfo.h"
#include "Window.h"
#include "YMessage.h"

#include <ctime>
#include <filesystem>
#include <fstream>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace buildtest;

namespace {

struct Message {
    std::string text;
    std::string path;
    int32 line;
};

class FileCommands : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(HaveProgram("gcc")) << "needs gcc (Debian package gcc)";
        ASSERT_TRUE(HaveProgram("objdump")) << "needs objdump (Debian package binutils)";
        fDir = verdan_test::system_path("/boot/home/onefile");
        fs::create_directories(fDir);
        Write("good.c", "#define TWICE(x) ((x) * 2)\nint twice_of_21(void) { return TWICE(21); }\n");
        Write("bad.c", "int main(void)\n{\n    return undeclared_name;\n}\n");
        Write("common.h.pch", "#define COMMON_VALUE 7\nstatic inline int common(void) { return COMMON_VALUE; }\n");
        ASSERT_EQ(TavikIn(fDir, "new f.proj good.c bad.c common.h.pch").exitCode, 0);
        // Sources written in the second of their compile count as changed.
        const std::time_t start = std::time(nullptr);
        ASSERT_TRUE(verdan_test::wait_until([&] { return std::time(nullptr) > start; }, 5'000'000));
        tavik::StartServices(&fSession, std::string(VERDAN_BINARY_DIR) + "/Tavik");
        ASSERT_TRUE(tavik::OpenProject(&fSession, fDir + "/f.proj"));
    }

    void Write(const std::string& name, const std::string& text) { std::ofstream(fDir + "/" + name) << text; }

    VSourceFileLine* Line(const std::string& name)
    {
        for (VSourceFileLine* line : fSession.view->FileLines()) {
            if (name == line->Name())
                return line;
        }
        ADD_FAILURE() << "no line " << name;
        return nullptr;
    }

    // Runs a command of the build commander in the project window's thread
    // and waits until it has finished.
    void Run(const std::function<void(VBuildCommander&)>& command)
    {
        const int32 before = tavik::BuildsFinished(&fSession);
        tavik::InWindow(&fSession, [&] { command(fSession.view->Commander()); });
        ASSERT_TRUE(verdan_test::wait_until([&] { return tavik::BuildsFinished(&fSession) > before; }, 60'000'000));
    }

    // A text window's request for one file.
    void Request(uint32 code, const std::string& path)
    {
        entry_ref ref;
        ASSERT_EQ(get_ref_for_path(path.c_str(), &ref), Y_OK);
        YMessage request(code);
        request.AddString("File", path.substr(path.find_last_of('/') + 1).c_str());
        request.AddRef("TextRef", &ref);
        Run([&](VBuildCommander& commander) { commander.FileCommand(request); });
    }

    std::vector<Message> Errors()
    {
        tavik::SyncMessages(&fSession);
        std::vector<Message> errors;
        fSession.messages->Lock();
        for (const VMessageWindow::Item& item : fSession.messages->AllItems()) {
            if (item.kind == kErrorMessages)
                errors.push_back({item.text, item.path, item.line});
        }
        fSession.messages->Unlock();
        return errors;
    }

    std::string Joined(const std::vector<Message>& messages)
    {
        std::string text;
        for (const Message& m : messages)
            text += m.path + ":" + std::to_string(m.line) + ": " + m.text + "\n";
        return text;
    }

    // The texts handed to the application since `from`.
    std::vector<std::pair<std::string, std::string>> TextsSince(size_t from)
    {
        const auto texts = tavik::HandedTexts(&fSession);
        return std::vector<std::pair<std::string, std::string>>(texts.begin() + long(std::min(from, texts.size())),
            texts.end());
    }

    std::string Object(const std::string& stem) { return fDir + "/(Objects)/" + stem + ".o"; }

    tavik::Session fSession;
    std::string fDir;
};

TEST_F(FileCommands, CheckSyntaxReportsErrorsAndWritesNothing)
{
    Run([&](VBuildCommander& c) { c.CheckSyntax({Line("bad.c")}); });
    const std::vector<Message> errors = Errors();
    ASSERT_EQ(errors.size(), 1u) << Joined(errors);
    EXPECT_NE(errors[0].text.find("undeclared_name"), std::string::npos) << errors[0].text;
    EXPECT_EQ(errors[0].path, fs::canonical(fDir + "/bad.c").string());
    EXPECT_EQ(errors[0].line, 3);
    EXPECT_FALSE(fs::exists(Object("bad")));

    // A good file: no message, still no object, and the line still needs
    // its compile.
    Run([&](VBuildCommander& c) { c.CheckSyntax({Line("good.c")}); });
    EXPECT_TRUE(Errors().empty()) << Joined(Errors());
    EXPECT_FALSE(fs::exists(Object("good")));
    EXPECT_TRUE(Line("good.c")->NeedsCompile());
    EXPECT_EQ(fSession.view->Commander().Stage(), 0);
    // The tool's own files are gone.
    for (const auto& entry : fs::directory_iterator(fDir + "/(Objects)"))
        ADD_FAILURE() << "left behind: " << entry.path();
}

TEST_F(FileCommands, PreprocessHandsTheTextOverTitledWithAHash)
{
    const size_t before = tavik::HandedTexts(&fSession).size();
    Run([&](VBuildCommander& c) { c.Preprocess({Line("good.c")}); });
    EXPECT_TRUE(Errors().empty()) << Joined(Errors());
    const auto texts = TextsSince(before);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].first, "#good.c");
    EXPECT_NE(texts[0].second.find("return ((21) * 2);"), std::string::npos) << texts[0].second;
    EXPECT_EQ(texts[0].second.find("TWICE"), std::string::npos) << texts[0].second;
    // Compiled with debug info, yet the text names no folder the IDE runs in.
    EXPECT_EQ(texts[0].second.find(fs::current_path().string() + "//"), std::string::npos) << texts[0].second;
    EXPECT_FALSE(fs::exists(Object("good")));

    // A file that fails hands nothing over and says why.
    Run([&](VBuildCommander& c) { c.Preprocess({Line("bad.c")}); });
    EXPECT_TRUE(Errors().empty());
    Write("bad.c", "#include \"no_such_header.h\"\nint x;\n");
    Run([&](VBuildCommander& c) { c.Preprocess({Line("bad.c")}); });
    const std::vector<Message> errors = Errors();
    ASSERT_EQ(errors.size(), 1u) << Joined(errors);
    EXPECT_NE(errors[0].text.find("no_such_header.h"), std::string::npos);
    // bad.c's first text preprocessed fine (an undeclared name is no
    // preprocessor error): two texts in all.
    EXPECT_EQ(TextsSince(before).size(), 2u);
}

TEST_F(FileCommands, PrecompileMakesThePrecompiledHeaderOfAPchFileOnly)
{
    Run([&](VBuildCommander& c) { c.Precompile({Line("common.h.pch")}); });
    EXPECT_TRUE(Errors().empty()) << Joined(Errors());
    EXPECT_TRUE(fs::exists(fDir + "/common.h.gch"));

    // Only the first selected file; a source is no header's source.
    fs::remove(fDir + "/common.h.gch");
    Run([&](VBuildCommander& c) { c.Precompile({Line("good.c"), Line("common.h.pch")}); });
    const std::vector<Message> errors = Errors();
    ASSERT_EQ(errors.size(), 1u) << Joined(errors);
    EXPECT_NE(errors[0].text.find("\u201cgood.c\u201d is no precompiled header's source"), std::string::npos)
        << errors[0].text;
    EXPECT_FALSE(fs::exists(fDir + "/common.h.gch"));
    EXPECT_FALSE(fs::exists(fDir + "/good.gch"));
}

TEST_F(FileCommands, DisassembleCompilesFirstAndHandsTheDumpOver)
{
    const size_t before = tavik::HandedTexts(&fSession).size();
    ASSERT_FALSE(fs::exists(Object("good")));
    Run([&](VBuildCommander& c) { c.Disassemble({Line("good.c")}); });
    EXPECT_TRUE(Errors().empty()) << Joined(Errors());
    EXPECT_TRUE(fs::exists(Object("good")));
    EXPECT_FALSE(Line("good.c")->NeedsCompile());
    auto texts = TextsSince(before);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].first, "good.c.dump");
    EXPECT_NE(texts[0].second.find("<twice_of_21>:"), std::string::npos) << texts[0].second;

    // Up to date: disassembled at once, from the same object.
    const long long built = ModifiedNanoseconds(Object("good"));
    Run([&](VBuildCommander& c) { c.Disassemble({Line("good.c")}); });
    EXPECT_EQ(ModifiedNanoseconds(Object("good")), built);
    EXPECT_EQ(TextsSince(before).size(), 2u);

    // A file that does not compile is not disassembled.
    Run([&](VBuildCommander& c) { c.Disassemble({Line("bad.c")}); });
    EXPECT_EQ(Errors().size(), 1u) << Joined(Errors());
    EXPECT_EQ(TextsSince(before).size(), 2u);
    EXPECT_EQ(fSession.view->Commander().Stage(), 0);
}

TEST_F(FileCommands, ATextWindowsRequestForOneFile)
{
    const size_t before = tavik::HandedTexts(&fSession).size();
    // A project line.
    Request('ChSn', fDir + "/bad.c");
    EXPECT_EQ(Errors().size(), 1u) << Joined(Errors());
    Request('DsOn', fDir + "/good.c");
    auto texts = TextsSince(before);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].first, "good.c.dump");
    Request('PCMp', fDir + "/common.h.pch");
    EXPECT_TRUE(Errors().empty()) << Joined(Errors());
    EXPECT_TRUE(fs::exists(fDir + "/common.h.gch"));
    // Compile: the line's object is made anew (the disassembly above made
    // one); a file that does not compile makes none and says why.
    ASSERT_TRUE(fs::remove(Object("good")));
    Request('CMPo', fDir + "/good.c");
    EXPECT_TRUE(Errors().empty()) << Joined(Errors());
    EXPECT_TRUE(fs::exists(Object("good")));
    EXPECT_FALSE(Line("good.c")->NeedsCompile());
    Request('CMPo', fDir + "/bad.c");
    EXPECT_EQ(Errors().size(), 1u) << Joined(Errors());
    EXPECT_FALSE(fs::exists(Object("bad")));

    // A file outside the project is built by its target's builder.
    const std::string loose = verdan_test::system_path("/boot/home/elsewhere");
    fs::create_directories(loose);
    std::ofstream(loose + "/loose.c") << "#define NAME loose_value\nint NAME = 1;\nint broken(void) { return }\n";
    // Typed as a text window saves it: the target rows match by type too.
    {
        YNode node((loose + "/loose.c").c_str());
        YNodeInfo info(&node);
        ASSERT_EQ(info.SetType("text/x-source-code"), Y_OK);
    }
    Request('PPss', loose + "/loose.c");
    texts = TextsSince(before);
    ASSERT_EQ(texts.size(), 2u) << Joined(Errors());
    EXPECT_EQ(texts[1].first, "#loose.c");
    EXPECT_NE(texts[1].second.find("int loose_value = 1;"), std::string::npos) << texts[1].second;
    Request('ChSn', loose + "/loose.c");
    std::vector<Message> errors = Errors();
    ASSERT_EQ(errors.size(), 1u) << Joined(errors);
    EXPECT_EQ(errors[0].path, fs::canonical(loose + "/loose.c").string());
    EXPECT_EQ(errors[0].line, 3);

    // Compile and Disassemble take project lines only: nothing starts.
    entry_ref ref;
    ASSERT_EQ(get_ref_for_path((loose + "/loose.c").c_str(), &ref), Y_OK);
    for (const uint32 code : {uint32('CMPo'), uint32('DsOn')}) {
        YMessage request(code);
        request.AddRef("TextRef", &ref);
        int32 stage = -1;
        tavik::InWindow(&fSession, [&] {
            fSession.view->Commander().FileCommand(request);
            stage = fSession.view->Commander().Stage();
        });
        EXPECT_EQ(stage, 0);
    }
    EXPECT_FALSE(fs::exists(Object("loose")));
    // A file no target takes: the command ends at once.
    std::ofstream(loose + "/notes.txt") << "text\n";
    Request('ChSn', loose + "/notes.txt");
    EXPECT_EQ(TextsSince(before).size(), 2u);
}

}  // namespace

namespace {

// Stop (4005) ends a one-file command whose tool is still at work: the
// loose file's job and a project line's.
TEST_F(FileCommands, StopEndsACommandWhoseToolWaits)
{
    const std::string fifo = fDir + "/waits.h";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    Write("good.c", "#include \"waits.h\"\nint x;\n");
    const std::string loose = verdan_test::system_path("/boot/home/elsewhere");
    fs::create_directories(loose);
    std::ofstream(loose + "/loose.c") << "#include \"" << fifo << "\"\nint y;\n";
    {
        YNode node((loose + "/loose.c").c_str());
        YNodeInfo info(&node);
        ASSERT_EQ(info.SetType("text/x-source-code"), Y_OK);
    }
    const auto stopWhileWaiting = [&](const std::function<void(VBuildCommander&)>& command) {
        const int32 before = tavik::BuildsFinished(&fSession);
        tavik::InWindow(&fSession, [&] { command(fSession.view->Commander()); });
        // gcc has opened the FIFO: a writer could open it now.
        int writer = -1;
        ASSERT_TRUE(verdan_test::wait_until([&] {
            writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
            return writer >= 0;
        }, 30'000'000));
        tavik::PostCommand(&fSession, 4005);
        EXPECT_TRUE(verdan_test::wait_until([&] { return tavik::BuildsFinished(&fSession) > before; }, 30'000'000));
        ::close(writer);
        int32 stage = -1;
        tavik::InWindow(&fSession, [&] { stage = fSession.view->Commander().Stage(); });
        EXPECT_EQ(stage, 0);
    };
    entry_ref ref;
    ASSERT_EQ(get_ref_for_path((loose + "/loose.c").c_str(), &ref), Y_OK);
    YMessage request('ChSn');
    request.AddRef("TextRef", &ref);
    stopWhileWaiting([&](VBuildCommander& c) { c.FileCommand(request); });
    stopWhileWaiting([&](VBuildCommander& c) { c.CheckSyntax({Line("good.c")}); });
    EXPECT_EQ(tavik::HandedTexts(&fSession).size(), 0u);
}

}  // namespace

namespace {

// The text a changed window holds for good.c; the save hook writes it.
std::string gUnsavedPath;
int gSaves = 0;

void SaveTheChangedWindow()
{
    gSaves++;
    std::ofstream(gUnsavedPath) << "int twice_of_21(void) { return still_undeclared; }\n";
}

// Compile saves every changed window before it starts, as Check Syntax
// does: the edit is compiled, not the file as it was. It compiled the old
// text and reported no error.
TEST_F(FileCommands, CompileSavesTheChangedWindowsFirst)
{
    const IDEWindowHooks before = TheIDEWindowHooks();
    IDEWindowHooks hooks = before;
    hooks.saveChangedWindows = &SaveTheChangedWindow;
    gUnsavedPath = fDir + "/good.c";
    gSaves = 0;
    SetIDEWindowHooks(hooks);
    Run([&](VBuildCommander& c) { c.Compile({Line("good.c")}); });
    SetIDEWindowHooks(before);
    EXPECT_EQ(gSaves, 1);
    const std::vector<Message> errors = Errors();
    ASSERT_EQ(errors.size(), 1u) << Joined(errors);
    EXPECT_NE(errors[0].text.find("still_undeclared"), std::string::npos) << errors[0].text;
    EXPECT_EQ(fSession.view->Commander().Stage(), 0);
}

}  // namespace
