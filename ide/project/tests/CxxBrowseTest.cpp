// Browse data of C++ sources: g++'s call graph of each file gives the
// functions it defines, so Find Definition lands on them: functions in
// namespaces, members defined in or out of their class, constructors,
// operators, template instances; file-local ones only from their own file.
// With debugging information the data comes from a pass of its own and the
// object stays the one g++ alone makes.

#include "BuildTestSupport.h"
#include "TavikSession.h"

#include "MessageRecords.h"
#include "VProjectView.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace buildtest;

namespace {

// Each test builds these two sources with its own flags through CheckDefinitions, which then looks
// names up in the opened project and compares file and line. The numbers at the right are the
// lines the expected results refer to, so a line added here moves every definition below it. The
// text covers a namespace, members defined inside and outside their class, an operator, a template
// that main instantiates and a static function.
const char* kShapes =
    "#include <string>\n"                                              // 1
    "namespace geometry {\n"                                           // 2
    "int area(int w, int h) { return w * h; }\n"                       // 3
    "static int helper(int x) { return x + 1; }\n"                     // 4
    "struct Shape {\n"                                                 // 5
    "    explicit Shape(int sides);\n"                                 // 6
    "    int perimeter(int side) const;\n"                             // 7
    "    int corners() const { return fSides; }\n"                     // 8
    "    bool operator==(const Shape& other) const;\n"                 // 9
    "    int fSides;\n"                                                // 10
    "};\n"                                                             // 11
    "Shape::Shape(int sides) : fSides(helper(sides) - 1) {}\n"         // 12
    "int Shape::perimeter(int side) const { return fSides * side; }\n" // 13
    "bool Shape::operator==(const Shape& other) const\n"               // 14
    "{\n"                                                              // 15
    "    return fSides == other.fSides;\n"                             // 16
    "}\n"                                                              // 17
    "template <typename T> T twice(T value) { return value + value; }\n" // 18
    "}  // namespace geometry\n"                                       // 19
    "int elsewhere(int);\n"                                            // 20
    "int main()\n"                                                     // 21
    "{\n"                                                              // 22
    "    geometry::Shape s(4);\n"                                      // 23
    "    std::string name = \"square\";\n"                            // 24
    "    return geometry::area(2, 3) + s.perimeter(1) + s.corners() + (s == s) + geometry::twice(2)\n"
    "        + elsewhere(0) + int(name.size());\n"
    "}\n";

// Its static helper has the same name as the one in shapes.cpp but subtracts, so a lookup has to
// tell the two apart by the file asked from, and a mix-up in the linked program would change its
// printed result.
const char* kOther =
    "static int helper(int x) { return x - 1; }\n"                    // 1
    "int elsewhere(int x) { return helper(x); }\n";                   // 2

// One lookup and its expected answer. Names are given without their namespace or class, as in
// "perimeter" for geometry::Shape::perimeter.
struct Case {
    const char* name;
    const char* frontFile;   // the file asked from (file-local names)
    const char* file;        // where the definition is; nullptr: none found
    int32 line;              // from 1
};

// Builds the two sources with cflags, runs the program and checks each lookup. The folder is left
// in place, so a caller can examine the objects afterwards. A failed ASSERT returns from this
// function only; the calling test goes on.
void CheckDefinitions(const std::string& cflags)
{
    const std::string dir = verdan_test::system_path("/boot/home/cxx");
    // The tests share this folder, so objects made with another test's flags have to go before the
    // new build.
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::ofstream(dir + "/shapes.cpp") << kShapes;
    std::ofstream(dir + "/other.cpp") << kOther;
    // Quoting keeps several flags, such as "-O0 -g", one argument to --cflags.
    ASSERT_EQ(TavikIn(dir, "new c.proj --cflags " + Quote(cflags) + " shapes.cpp other.cpp").exitCode, 0);
    tavik::Session session;
    tavik::StartServices(&session, std::string(VERDAN_BINARY_DIR) + "/Tavik");
    ASSERT_TRUE(tavik::OpenProject(&session, dir + "/c.proj"));
    YMessage make('VMak');
    YMessage reply = tavik::Send(&session, &make);
    int32 error = 0;
    reply.FindInt32("error", &error);
    // The command-line make runs only when the assertion fails, to put its output into the failure
    // message.
    ASSERT_EQ(error, 0) << TavikIn(dir, "make c.proj").out;
    // The shell prints main's exit code: area 6, perimeter 4, corners 4, equality 1, twice 4,
    // elsewhere -1 and the name's length 6 add up to 24.
    EXPECT_EQ(buildtest::Run("cd " + Quote(dir) + " && ./Application; echo $?").out, "24\n");

    const Case cases[] = {
        {"area", nullptr, "shapes.cpp", 3},
        {"Shape", nullptr, "shapes.cpp", 12},
        {"perimeter", nullptr, "shapes.cpp", 13},
        {"corners", nullptr, "shapes.cpp", 8},
        {"operator==", nullptr, "shapes.cpp", 14},
        {"twice", nullptr, "shapes.cpp", 18},
        {"main", nullptr, "shapes.cpp", 21},
        {"elsewhere", nullptr, "other.cpp", 2},
        {"helper", "shapes.cpp", "shapes.cpp", 4},
        {"helper", "other.cpp", "other.cpp", 1},
        {"helper", nullptr, nullptr, 0},          // file-local: not from elsewhere
        {"fSides", nullptr, nullptr, 0},          // no function
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " from " + (c.frontFile ? c.frontFile : "no file"));
        std::vector<InfoStruct> results;
        std::vector<entry_ref> refs;
        // A null front file means the question comes from no particular source, which is why the
        // third helper case expects nothing although two files define one.
        session.view->FindDefinition(c.name, c.frontFile, nullptr, &results, &refs);
        if (c.file == nullptr) {
            EXPECT_TRUE(results.empty());
            continue;
        }
        // Has to stop here on an empty list, since the first result is read next. Further results
        // are allowed and not looked at.
        ASSERT_GE(results.size(), 1u);
        EXPECT_STREQ(results[0].title, c.file);
        EXPECT_EQ(results[0].line + 1, c.line);
    }
}

}  // namespace

TEST(CxxBrowse, FindDefinitionLandsOnGccsFunctions)
{
    ASSERT_TRUE(HaveProgram("g++")) << "needs g++ (Debian package g++)";
    CheckDefinitions("-O0");
}

TEST(CxxBrowse, WithDebugInformationTheObjectIsGccsOwn)
{
    ASSERT_TRUE(HaveProgram("g++")) << "needs g++ (Debian package g++)";
    CheckDefinitions("-O0 -g");
    const std::string dir = verdan_test::system_path("/boot/home/cxx");
    const std::string reference = dir + "/reference.o";
    // The flags must match those given to CheckDefinitions above, or the two objects would differ
    // for that reason alone.
    ASSERT_EQ(buildtest::Run("g++ -O0 -g -c " + Quote(dir + "/shapes.cpp") + " -o " + Quote(reference)).exitCode, 0);
    // size -A's sections after its first line, which names the file.
    auto sections = [](const std::string& path) {
        const std::string out = buildtest::Run("size -A " + Quote(path)).out;
        // With no newline in the output, find gives npos, and adding 1 wraps to 0, so the whole
        // text is returned.
        return out.substr(out.find('\n') + 1);
    };
    EXPECT_EQ(sections(dir + "/(Objects)/shapes.o"), sections(reference));
    EXPECT_EQ(buildtest::Run("nm -P " + Quote(dir + "/(Objects)/shapes.o")).out,
        buildtest::Run("nm -P " + Quote(reference)).out);
}

// A -g0 after -g leaves no debugging information: the browse data comes from
// the compile itself, one g++ run a file. -g0 counted as debugging
// information and g++ ran a second pass for each.
TEST(CxxBrowse, WithDebugInformationTurnedOffOneRunAFile)
{
    ASSERT_TRUE(HaveProgram("g++")) << "needs g++ (Debian package g++)";
    // Looked up before PATH changes; afterwards the name would lead to the script below, which
    // would then run itself.
    const std::string real = buildtest::Run("command -v g++").out;
    ASSERT_FALSE(real.empty());
    const std::string bin = verdan_test::system_path("/boot/home/gxx-log");
    fs::create_directories(bin);
    const std::string log = bin + "/runs";
    // The script logs its arguments as one line per run, then hands them unchanged to the real
    // g++. The path's trailing newline from the shell is cut off.
    std::ofstream(bin + "/g++") << "#!/bin/sh\necho \"$*\" >> " << Quote(log) << "\nexec "
                               << Quote(real.substr(0, real.find('\n'))) << " \"$@\"\n";
    fs::permissions(bin + "/g++", fs::perms::owner_all);
    const char* path = std::getenv("PATH");
    // Copied because setenv may invalidate the pointer getenv returned.
    const std::string oldPath = path != nullptr ? path : "";
    ::setenv("PATH", (bin + ":" + oldPath).c_str(), 1);
    CheckDefinitions("-O0 -g -g0");
    ::setenv("PATH", oldPath.c_str(), 1);
    int compiles = 0;
    std::ifstream runs(log);
    for (std::string line; std::getline(runs, line);) {
        // Runs that don't name shapes.cpp, such as the compile of other.cpp, are not counted.
        if (line.find("shapes.cpp") != std::string::npos)
            compiles++;
    }
    EXPECT_EQ(compiles, 1);
}
