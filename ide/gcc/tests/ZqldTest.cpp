// zqldx86 run as a linker: each complaint of the linker that names a source
// place is told with that file, whole, and its line.

#include <testing/TestRoot.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

std::string Quote(const std::string& text)
{
    std::string quoted = "'";
    for (char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

}   // namespace

// A source in a folder whose names hold blanks and a colon: the place the
// linker names for an undefined function is the whole path.
TEST(Zqld, AnUndefinedReferenceNamesItsWholeSourcePath)
{
    const std::string folder = verdan_test::root_path() + "/my project/src: one";
    std::filesystem::create_directories(folder);
    std::ofstream(folder + "/main.c") << "int missing(void);\nint main(void) { return missing(); }\n";
    verdan_test::CommandRun compiled = verdan_test::run_shell(
        "gcc -g -c " + Quote(folder + "/main.c") + " -o " + Quote(folder + "/main.o"));
    ASSERT_EQ(compiled.status, 0) << compiled.output;
    verdan_test::CommandRun linked = verdan_test::run_shell(std::string(ZQLD_PATH) + " --output "
        + Quote(folder + "/app") + " -- " + Quote(folder + "/main.o") + " 2>&1");
    EXPECT_EQ(linked.status, 1) << linked.output;
    const std::string real = std::filesystem::canonical(folder + "/main.c").string();
    EXPECT_NE(linked.output.find(real + ":2: error: undefined reference to `missing'"), std::string::npos)
        << linked.output;
}
