// libxml2 2.9.9 built by a person in Tavik's windows: the tree opened as a
// project in Tavik, Make chosen in the project window, an injected error
// and warning shown in the message window at gcc's file and line, the
// error double-clicked open in a text window, the fix typed and saved, and
// the next Make compiling only that file; the xmllint built formats and
// canonicalises like Debian's.

#include "BuildTestSupport.h"
#include "ProjectWindowControls.h"
#include "TavikTest.h"

#include <map>

using namespace verdan_test;

namespace {

using buildtest::Quote;

std::string Flags(const std::string& dir)
{
    return "-DHAVE_CONFIG_H -I" + dir + " -I" + dir + "/include -O0 -g";
}

int LineOf(const std::string& path, const std::string& text)
{
    const std::vector<std::string> lines = lines_of(read_file(path));
    for (size_t i = 0; i < lines.size(); i++)
        if (lines[i].find(text) != std::string::npos)
            return int(i) + 1;
    return -1;
}

class LibxmlWindows : public TavikTest {
protected:
    std::string Status(const WindowInfo& project) { return projecttest::ProjectStatus(fControl, project); }
    std::string Messages(const WindowInfo& messages)
    {
        fControl.Sync(messages);
        std::vector<ViewInfo> views;
        fControl.ListViews(messages, &views, nullptr, DisplayControl::kWholeTexts, "Message View");
        return views.empty() ? "" : views[0].text;
    }
    std::map<std::string, long long> ObjectTimes(const std::string& dir)
    {
        std::map<std::string, long long> times;
        for (const std::string& stem : buildtest::LibxmlSources())
            times[stem] = buildtest::ModifiedNanoseconds(dir + "/(Objects)/" + stem + ".o");
        return times;
    }
};

TEST_F(LibxmlWindows, BuiltFixedAndRebuiltThroughTheWindows)
{
    for (const char* tool : {"gcc", "g++", "xmllint"})
        ASSERT_TRUE(buildtest::HaveProgram(tool)) << tool << " is missing (Debian packages gcc, g++, libxml2-utils)";
    const std::string dir = system_path("/boot/home/libxml");
    const std::string why = buildtest::UnpackLibxml(dir);
    ASSERT_EQ(why, "") << why;
    std::string files;
    for (const std::string& stem : buildtest::LibxmlSources())
        files += " " + stem + ".c";
    const buildtest::Result made = buildtest::TavikIn(
        dir, "new lx.proj --jobs 4 --cflags " + Quote(Flags(dir)) + " --ldflags '-lm -ldl'" + files);
    ASSERT_EQ(made.exitCode, 0) << made.out;
    // An error and, below it, a warning in xmlstring.c.
    const std::string source = dir + "/xmlstring.c";
    std::string text = read_file(source);
    const std::string anchor = "#include <libxml/xmlstring.h>\n";
    const size_t at = text.find(anchor);
    ASSERT_NE(at, std::string::npos);
    text.insert(at + anchor.size(), "int injected_error = ;\n#warning injected warning\n");
    std::ofstream(source, std::ios::binary | std::ios::trunc) << text;
    const int errorLine = LineOf(source, "int injected_error = ;");
    const int warningLine = LineOf(source, "#warning injected warning");

    Start({dir + "/lx.proj"}, "lx.proj");
    const WindowInfo project = fWindow;
    ASSERT_TRUE(wait_until([&] { return Status(project) == "46 files"; }, kWait)) << Status(project);
    Menu(project, {"Project", "Make"});
    WindowInfo messages;
    ASSERT_TRUE(Window("Message Window", &messages));
    // The build goes on with the other files (the status line may still
    // show the file count before the build has begun: the objects tell);
    // then the list shows both.
    ASSERT_TRUE(wait_until([&] {
        for (const auto& [stem, time] : ObjectTimes(dir))
            if (stem != "xmlstring" && time < 0)
                return false;
        return true;
    }, 10 * kWait));
    ASSERT_TRUE(wait_until([&] { return Status(project) == "46 files"; }, 10 * kWait)) << Status(project);
    std::string shown;
    ASSERT_TRUE(wait_until([&] {
        shown = Messages(messages);
        return shown.find("xmlstring.c line " + std::to_string(warningLine)) != std::string::npos;
    }, kWait)) << shown;
    EXPECT_EQ(shown.find("Error"), 0u) << shown;
    EXPECT_NE(shown.find("xmlstring.c line " + std::to_string(errorLine) + "   int injected_error = ;"),
        std::string::npos) << shown;
    EXPECT_NE(shown.find("Warning : #warning injected warning"), std::string::npos) << shown;
    const auto before = ObjectTimes(dir);
    EXPECT_EQ(before.at("xmlstring"), -1);
    for (const auto& [stem, time] : before)
        if (stem != "xmlstring")
            EXPECT_GE(time, 0) << stem;

    // The error, double-clicked, opens xmlstring.c with the caret at the
    // token gcc names (its column).
    const ViewInfo list = ViewOf(messages, "Message View");
    ASSERT_EQ(fControl.Click(messages.frame.LeftTop() + list.frame.LeftTop() + YPoint(60, 8), 1, 2), Y_OK);
    WindowInfo editor;
    ASSERT_TRUE(Window("xmlstring.c", &editor));
    const std::string opened = Text(editor);
    ASSERT_EQ(opened, text);
    const size_t token = opened.find("= ;") + 2;
    ASSERT_TRUE(wait_until([&] { return Selection(editor) == std::to_string(token) + "," + std::to_string(token); },
        kWait)) << Selection(editor);
    // The fix typed there, and saved.
    ASSERT_EQ(fControl.Type("0"), Y_OK);
    std::string fixed = text;
    fixed.insert(token, "0");
    ASSERT_TRUE(WaitForText(editor, fixed));
    Menu(editor, {"File", "Save"});
    ASSERT_TRUE(wait_until([&] { return read_file(source) == fixed; }, kWait));

    // Make compiles that file alone and links.
    ASSERT_TRUE(InFront(project));
    Menu(project, {"Project", "Make"});
    ASSERT_TRUE(wait_until([&] { return buildtest::ModifiedNanoseconds(dir + "/Application") >= 0; }, 10 * kWait));
    ASSERT_TRUE(wait_until([&] { return Status(project) == "46 files"; }, kWait)) << Status(project);
    const auto after = ObjectTimes(dir);
    for (const auto& [stem, time] : after) {
        if (stem == "xmlstring")
            EXPECT_GE(time, 0);
        else
            EXPECT_EQ(time, before.at(stem)) << stem;
    }
    for (const char* name : {"catalog.xml", "feed.xml"}) {
        const std::string input = std::string(TEST_DATA_DIR) + "/" + name;
        for (const char* option : {"--format", "--c14n"}) {
            const buildtest::Result ours = buildtest::Run(Quote(dir + "/Application") + " " + option + " " + Quote(input));
            const buildtest::Result theirs = buildtest::Run(std::string("xmllint ") + option + " " + Quote(input));
            EXPECT_EQ(ours.exitCode, 0) << name << " " << option;
            EXPECT_FALSE(ours.out.empty()) << name << " " << option;
            EXPECT_EQ(ours.out, theirs.out) << name << " " << option;
        }
    }
}

}  // namespace
