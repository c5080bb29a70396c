// libxml2 2.9.9 (with xmllint) built through tavikproject, against gcc's
// own objects, Debian's xmllint, gcc -MM, make's idea of what a touched
// header rebuilds, and universal-ctags's list of functions.

#include "BuildTestSupport.h"

#include "MessageRecords.h"
#include "VBlockFile.h"
#include "VProjectView.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <dirent.h>
#include <map>
#include <thread>

using namespace buildtest;

namespace {

// The project, the reference objects and the dependency lists all use these flags, so a difference
// between Tavik and gcc cannot come from the options.
std::string Flags(const std::string& dir)
{
    return "-DHAVE_CONFIG_H -I" + dir + " -I" + dir + "/include -O0 -g";
}

// gcc's own object for a source, with the command line zqccx86 uses.
std::string ReferenceObject(const std::string& dir, const std::string& stem, const std::string& out)
{
    // The source is given by its full path because -g records file names in the object, and their
    // spelling can change the section sizes compared later.
    buildtest::Run("cd " + Quote(dir) + " && gcc " + Flags(dir) + " -iquote " + Quote(dir) + " -c " + Quote(dir + "/" + stem + ".c")
        + " -o " + Quote(out));
    return out;
}

// Reduces an object to its symbol table and its section sizes. Two objects can then be compared
// without requiring equal bytes.
std::string SymbolsAndSections(const std::string& object)
{
    const std::string symbols = buildtest::Run("nm -P " + Quote(object)).out;
    std::string sections = buildtest::Run("size -A " + Quote(object)).out;
    // Without a newline, find returns npos and adding 1 wraps to 0, so the text is kept whole; min
    // keeps the start within the string.
    sections = sections.substr(std::min(sections.size(), sections.find('\n') + 1));   // its header names the file
    return symbols + "\n" + sections;
}

// Turns gcc's make rule into a set of resolved paths. The rule lists the source itself first, so
// the set holds the .c file as well as its headers; -MM leaves out headers from system
// directories.
std::set<std::string> MakeDependencies(const std::string& dir, const std::string& stem)
{
    const std::string text = buildtest::Run("cd " + Quote(dir) + " && gcc -MM " + Flags(dir) + " " + Quote(dir + "/" + stem + ".c")).out;
    std::set<std::string> names;
    std::string word;
    // Starts after the colon that ends the target name. The loop runs one step past the end, where
    // a made-up space flushes a last word that has no separator after it.
    for (size_t i = text.find(':') + 1; i <= text.size(); i++) {
        const char c = i < text.size() ? text[i] : ' ';
        if (c == '\\' || c == ' ' || c == '\n') {
            if (!word.empty()) {
                char resolved[PATH_MAX];
                // Resolving removes links and ".." parts, so one header reached by two spellings
                // counts once. A word that cannot be resolved is kept as written.
                names.insert(::realpath(word.c_str(), resolved) != nullptr ? resolved : word);
            }
            word.clear();
            continue;
        }
        word += c;
    }
    return names;
}

std::map<std::string, long long> ObjectTimes(const std::string& dir)
{
    std::map<std::string, long long> times;
    for (const std::string& stem : LibxmlSources())
        times[stem] = ModifiedNanoseconds(dir + "/(Objects)/" + stem + ".o");
    return times;
}

// Tells whether a cc1 process, the compiler proper that gcc starts, has the text in its command
// line. Requiring cc1 keeps Tavik itself and the shells around it from counting.
bool ProcessMentions(const std::string& text)
{
    DIR* proc = ::opendir("/proc");
    bool found = false;
    while (struct dirent* entry = ::readdir(proc)) {
        if (entry->d_name[0] < '0' || entry->d_name[0] > '9')
            continue;
        // read_file: a process that ends while it is read is no error.
        std::string cmdline = verdan_test::read_file(std::string("/proc/") + entry->d_name + "/cmdline");
        // The arguments in cmdline are separated by zero bytes; as spaces they let the text match
        // across several arguments.
        std::replace(cmdline.begin(), cmdline.end(), '\0', ' ');
        if (cmdline.find(text) != std::string::npos && cmdline.find("cc1") != std::string::npos)
            found = true;
    }
    ::closedir(proc);
    return found;
}

// Changes the first occurrence only. A missing text fails the test, but the assertion leaves just
// this function, so the caller goes on with the file unchanged.
void Replace(const std::string& path, const std::string& from, const std::string& to)
{
    std::ifstream in(path);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
    std::ofstream(path) << text;
}

// Gives the first line containing the text, counted from 1 as gcc counts, or -1 when there is
// none.
int LineOf(const std::string& path, const std::string& text)
{
    const std::vector<std::string> lines = verdan_test::lines_of(verdan_test::read_file(path));
    for (size_t i = 0; i < lines.size(); i++) {
        if (lines[i].find(text) != std::string::npos)
            return int(i) + 1;
    }
    return -1;
}

}  // namespace

// The steps share one project folder and depend on their order: the first make supplies the
// objects and the xmllint that later steps use, and each step that edits a source puts it back
// before the next begins.
TEST(LibxmlThroughTavik, BuildsLikeGcc)
{
    for (const char* tool : {"gcc", "g++", "nm", "size", "xmllint", "ctags"})
        ASSERT_TRUE(HaveProgram(tool)) << tool << " is missing (Debian packages gcc, g++, binutils, libxml2-utils, "
                                          "universal-ctags)";
    const std::string dir = verdan_test::system_path("/boot/home/libxml");
    const std::string why = UnpackLibxml(dir);
    ASSERT_EQ(why, "") << why;
    std::string files;
    for (const std::string& stem : LibxmlSources())
        files += " " + stem + ".c";

    // A full build at four concurrent compiles.
    Result r = TavikIn(dir, "new lx.proj --jobs 4 --cflags " + Quote(Flags(dir)) + " --ldflags '-lm -ldl'" + files);
    ASSERT_EQ(r.exitCode, 0);
    r = TavikIn(dir, "make lx.proj");
    ASSERT_EQ(r.exitCode, 0) << r.out;
    const std::string xmllint = dir + "/Application";
    ASSERT_GE(ModifiedNanoseconds(xmllint), 0);

    {
        SCOPED_TRACE("objects with gcc's own symbols and sections");
        for (const char* stem : {"parser", "tree", "xpath", "SAX2", "xmllint"}) {
            const std::string reference = ReferenceObject(dir, stem, dir + "/reference.o");
            EXPECT_EQ(SymbolsAndSections(dir + "/(Objects)/" + stem + ".o"), SymbolsAndSections(reference)) << stem;
        }
    }
    {
        SCOPED_TRACE("xmllint formats and canonicalises like Debian's");
        for (const char* name : {"catalog.xml", "feed.xml"}) {
            const std::string input = std::string(TEST_DATA_DIR) + "/" + name;
            for (const char* option : {"--format", "--c14n"}) {
                const Result ours = buildtest::Run(Quote(xmllint) + " " + option + " " + Quote(input));
                const Result theirs = buildtest::Run(std::string("xmllint ") + option + " " + Quote(input));
                EXPECT_EQ(ours.exitCode, 0) << name << option;
                EXPECT_EQ(ours.out, theirs.out) << name << " " << option;
                // Two programs that both print nothing would compare equal, so the output must
                // also hold something.
                EXPECT_FALSE(ours.out.empty());
            }
        }
    }
    {
        SCOPED_TRACE("dependencies are gcc's");
        // Reads the project file that the command line wrote into a view of this process, to look
        // at the stored dependencies directly.
        VProjectView view;
        entry_ref ref;
        ASSERT_EQ(get_ref_for_path((dir + "/lx.proj").c_str(), &ref), Y_OK);
        view.SetProjectRef(ref);
        VBlockFile file(&ref);
        ASSERT_EQ(file.OpenFile(), Y_OK);
        ASSERT_EQ(file.OpenForRead(0), Y_OK);
        ASSERT_EQ(view.ReadProject(&file), Y_OK);
        for (const char* stem : {"c14n", "xmlstring", "parser"}) {
            VSourceFileLine* line = nullptr;
            ASSERT_TRUE(view.FindLineByName((std::string(stem) + ".c").c_str(), &line));
            std::set<std::string> ours;
            for (int32 i = 0; i < line->Dependencies().CountItems(); i++)
                ours.insert(line->Dependencies().ItemAt(i)->Name());
            EXPECT_EQ(ours, MakeDependencies(dir, stem)) << stem;
        }
        // Statics are found from their own file only.
        std::vector<InfoStruct> results;
        std::vector<entry_ref> refs;
        view.FindDefinition("xmlC11NNormalizeString", "c14n.c", nullptr, &results, &refs);
        ASSERT_EQ(results.size(), 1u);
        // Results count lines from 0 and LineOf from 1. The searched text includes the parameter,
        // so that a plain call does not match.
        EXPECT_EQ(results[0].line + 1, LineOf(dir + "/c14n.c", "xmlC11NNormalizeString(const xmlChar * input,"));
        results.clear();
        refs.clear();
        view.FindDefinition("xmlC11NNormalizeString", "tree.c", nullptr, &results, &refs);
        EXPECT_TRUE(results.empty());
    }
    {
        SCOPED_TRACE("Find Definition lands on ctags's lines");
        for (const char* stem : {"c14n", "xmlstring", "list", "chvalid", "xmlmodule"}) {
            const std::string path = dir + "/" + stem + ".c";
            const Result tags = buildtest::Run("cd " + Quote(dir) + " && ctags -f - --fields=+nf --c-kinds=f " + Quote(path));
            int checked = 0;
            for (const std::string& tag : verdan_test::lines_of(tags.out)) {
                const std::string name = tag.substr(0, tag.find('\t'));
                const size_t at = tag.find("\tline:");
                if (at == std::string::npos || tag.find("\tfile:") != std::string::npos)
                    continue;   // statics are asked from their own file above
                // Skips the 6 characters of the tab and "line:", so "\tline:120" yields 120.
                const int line = std::atoi(tag.c_str() + at + 6);
                const Result found = TavikIn(dir, "finddef lx.proj " + name);
                EXPECT_NE(found.out.find(path + ":" + std::to_string(line) + "\n"), std::string::npos)
                    << name << " -> " << found.out;
                if (++checked == 6)
                    break;
            }
            // Tags may all be skipped as statics, or ctags may print none; the loop would then
            // pass without testing anything.
            EXPECT_GT(checked, 0) << stem;
        }
    }
    {
        SCOPED_TRACE("a no-change Make compiles nothing");
        const auto before = ObjectTimes(dir);
        r = TavikIn(dir, "make lx.proj");
        EXPECT_EQ(r.exitCode, 0) << r.out;
        EXPECT_EQ(ObjectTimes(dir), before);
    }
    {
        SCOPED_TRACE("a touched header rebuilds what make rebuilds");
        const std::string header = dir + "/include/libxml/xmlregexp.h";
        std::set<std::string> expected;
        for (const std::string& stem : LibxmlSources()) {
            if (MakeDependencies(dir, stem).count(header) != 0)
                expected.insert(stem);
        }
        ASSERT_FALSE(expected.empty());
        // With the check above, this makes the header a real test: a make that rebuilt nothing or
        // everything could not match the expected set.
        ASSERT_LT(expected.size(), LibxmlSources().size());
        std::this_thread::sleep_for(std::chrono::milliseconds(1100));   // a newer second
        buildtest::Run("touch " + Quote(header));
        const auto before = ObjectTimes(dir);
        r = TavikIn(dir, "make lx.proj");
        EXPECT_EQ(r.exitCode, 0) << r.out;
        const auto after = ObjectTimes(dir);
        std::set<std::string> rebuilt;
        for (const auto& [stem, time] : after) {
            if (time != before.at(stem))
                rebuilt.insert(stem);
        }
        EXPECT_EQ(rebuilt, expected);
    }
    {
        SCOPED_TRACE("an error, a warning and an undefined reference at gcc's places");
        const std::string list = dir + "/list.c";
        const std::string original = verdan_test::read_file(list);
        Replace(list, "#include <libxml/list.h>", "#include <libxml/list.h>\n#warning injected warning");
        r = TavikIn(dir, "make lx.proj");
        // The exit code tells the outcomes apart: 0 for a clean make, 3 for one with a warning, 2
        // for a compile or link error.
        EXPECT_EQ(r.exitCode, 3) << r.out;
        EXPECT_NE(r.out.find(list + ":" + std::to_string(LineOf(list, "#warning injected")) + ": warning: #warning injected warning"),
            std::string::npos) << r.out;
        std::ofstream(list) << original;
        Replace(list, "#include <libxml/list.h>", "#include <libxml/list.h>\nint injected_error = ;");
        r = TavikIn(dir, "make lx.proj");
        EXPECT_EQ(r.exitCode, 2) << r.out;
        EXPECT_NE(r.out.find(list + ":" + std::to_string(LineOf(list, "injected_error")) + ": error: "), std::string::npos)
            << r.out;
        std::ofstream(list) << original;
        const std::string lint = dir + "/xmllint.c";
        const std::string lintOriginal = verdan_test::read_file(lint);
        Replace(lint, "    xmlMemSetup(", "    zq_injected_undefined();\n    xmlMemSetup(");
        Replace(lint, "#include \"libxml.h\"", "#include \"libxml.h\"\nvoid zq_injected_undefined(void);");
        r = TavikIn(dir, "make lx.proj");
        EXPECT_EQ(r.exitCode, 2) << r.out;
        // The text with "();" finds the call and not the declaration added above it, which reads
        // "(void);". The line is looked up after both insertions, since the declaration moves the
        // call down by one.
        EXPECT_NE(r.out.find(lint + ":" + std::to_string(LineOf(lint, "zq_injected_undefined();"))
                      + ": error: undefined reference to `zq_injected_undefined'"),
            std::string::npos) << r.out;
        std::ofstream(lint) << lintOriginal;
        r = TavikIn(dir, "make lx.proj");
        // A clean make here restores the objects and the program, so the cancel step starts from a
        // finished build.
        EXPECT_EQ(r.exitCode, 0) << r.out;
    }
    {
        SCOPED_TRACE("Cancel leaves no gcc");
        std::this_thread::sleep_for(std::chrono::milliseconds(1100));
        buildtest::Run("touch " + Quote(dir + "/include/libxml/xmlversion.h"));
        const std::string pidFile = dir + "/make.pid";
        // Make runs in the background so that Run can return while it builds; the shell leaves its
        // process id in make.pid.
        buildtest::Run("cd " + Quote(dir) + " && { " + Quote(Tavik()) + " make lx.proj > make.out 2>&1 & echo $! > make.pid; }");
        const int pid = std::atoi(verdan_test::read_file(pidFile).c_str());
        // atoi gives 0 for an empty or missing file, and kill with 0 would signal the test's own
        // process group.
        ASSERT_GT(pid, 0);
        // Waits for a running compile, so that the interrupt arrives in the middle of the build
        // and there is a gcc to stop.
        ASSERT_TRUE(verdan_test::wait_until([&] { return ProcessMentions(dir); }, 60'000'000));
        ::kill(pid, SIGINT);
        // An ended process that nobody has reaped still accepts signal 0, so the state Z from ps
        // counts as ended too.
        EXPECT_TRUE(verdan_test::wait_until([&] { return ::kill(pid, 0) != 0 || buildtest::Run("ps -o stat= -p " + std::to_string(pid)).out.find('Z') != std::string::npos; }, 60'000'000));
        EXPECT_TRUE(verdan_test::wait_until([&] { return !ProcessMentions(dir); }, 10'000'000));
        buildtest::Run("wait " + std::to_string(pid));
    }
}
