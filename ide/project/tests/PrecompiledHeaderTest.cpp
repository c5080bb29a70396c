// Precompiled headers through tavikproject: a NAME.pch line precompiles to
// gcc's NAME.gch before the compiles, sources that include "NAME" compile
// against it (no NAME exists, so only the precompiled header can serve),
// and a changed header rebuilds the precompiled header and what uses it.

#include "BuildTestSupport.h"

#include <ctime>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace fs = std::filesystem;
using namespace buildtest;

namespace {

struct timespec ModifiedAt(const std::string& path)
{
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st.st_mtim;
}

bool Same(const struct timespec& a, const struct timespec& b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// Files written in the second of a build count as changed: wait it out.
void NextSecond()
{
    const std::time_t start = std::time(nullptr);
    ASSERT_TRUE(verdan_test::wait_until([&] { return std::time(nullptr) > start; }, 5'000'000));
}

}  // namespace

TEST(PrecompiledHeader, BuildsUsesAndRebuildsGccsPrecompiledHeader)
{
    ASSERT_TRUE(HaveProgram("gcc")) << "needs gcc (Debian package gcc)";
    const std::string dir = verdan_test::system_path("/boot/home/pch");
    fs::create_directories(dir);
    std::ofstream(dir + "/config.h") << "#define CONFIG_VALUE 42\n";
    std::ofstream(dir + "/common.h.pch") << "#include <stdio.h>\n#include \"config.h\"\n"
                                            "static inline int value(void) { return CONFIG_VALUE; }\n";
    std::ofstream(dir + "/main.c") << "#include \"common.h\"\nint other(void);\n"
                                      "int main(void) { printf(\"%d\\n\", value() + other()); return 0; }\n";
    std::ofstream(dir + "/other.c") << "int other(void) { return 0; }\n";
    ASSERT_EQ(TavikIn(dir, "new p.proj common.h.pch main.c other.c").exitCode, 0);
    NextSecond();

    Result make = TavikIn(dir, "make p.proj");
    ASSERT_EQ(make.exitCode, 0) << make.out;
    const std::string gch = dir + "/common.h.gch";
    ASSERT_TRUE(fs::exists(gch));
    EXPECT_FALSE(fs::exists(dir + "/common.h"));
    EXPECT_EQ(buildtest::Run(Quote(dir + "/Application")).out, "42\n");
    const std::string mainObject = dir + "/(Objects)/main.o";
    const std::string otherObject = dir + "/(Objects)/other.o";

    // Builds again; says which of the precompiled header and the two
    // objects are to be made anew.
    struct timespec gchTime = ModifiedAt(gch), mainTime = ModifiedAt(mainObject), otherTime = ModifiedAt(otherObject);
    auto makeAgain = [&](bool gchAnew, bool mainAnew, bool otherAnew) {
        make = TavikIn(dir, "make p.proj");
        EXPECT_EQ(make.exitCode, 0) << make.out;
        EXPECT_EQ(!Same(ModifiedAt(gch), gchTime), gchAnew) << gch;
        EXPECT_EQ(!Same(ModifiedAt(mainObject), mainTime), mainAnew) << mainObject;
        EXPECT_EQ(!Same(ModifiedAt(otherObject), otherTime), otherAnew) << otherObject;
        gchTime = ModifiedAt(gch);
        mainTime = ModifiedAt(mainObject);
        otherTime = ModifiedAt(otherObject);
    };

    // Nothing changed: nothing is precompiled or compiled.
    makeAgain(false, false, false);

    // A header the precompiled header includes changes: it is precompiled
    // again and the source using it recompiled; the other source is not.
    std::ofstream(dir + "/config.h") << "#define CONFIG_VALUE 43\n";
    NextSecond();
    makeAgain(true, true, false);
    EXPECT_EQ(buildtest::Run(Quote(dir + "/Application")).out, "43\n");

    // The precompiled header's own source changes.
    std::ofstream(dir + "/common.h.pch") << "#include <stdio.h>\n#include \"config.h\"\n"
                                            "static inline int value(void) { return CONFIG_VALUE + 100; }\n";
    NextSecond();
    makeAgain(true, true, false);
    EXPECT_EQ(buildtest::Run(Quote(dir + "/Application")).out, "143\n");

    // An error in it is reported at its place and stops the build.
    std::ofstream(dir + "/common.h.pch") << "#include <stdio.h>\nint broken = ;\n";
    NextSecond();
    make = TavikIn(dir, "make p.proj");
    EXPECT_EQ(make.exitCode, 2) << make.out;
    EXPECT_NE(make.out.find(dir + "/common.h.pch:2: error: "), std::string::npos) << make.out;
}
