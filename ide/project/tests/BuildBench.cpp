// The build road's speed: libxml2 (46 files) built through the IDE at four
// concurrent compiles against make -j4 and ninja -j4 running the very gcc
// command lines zqccx86 runs, and a no-change Make with the project open
// against make's no-change run. Prints each baseline by name.

#define BUILDTEST_WITHOUT_ROOT
#include "BuildTestSupport.h"
#include "TavikSession.h"

#include "VProjectView.h"
#include "Window.h"
#include "YLooper.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

using namespace buildtest;

namespace {

// Prepares one source tree under a temporary root, makes an IDE project from it with the
// command-line tool, and writes a Makefile and a ninja file with object folders of their own. It
// then opens that project in this process and times the three builders. The IDE is driven by
// messages whose replies mark the end of a build, the other two by shell commands. The full builds
// must come first, since the no-change runs rely on the finished objects they leave.
double Seconds(const std::chrono::steady_clock::time_point& start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void WriteNinja(const std::string& dir, const std::string& objects)
{
    std::ofstream ninja(objects + "/build.ninja");
    // The rule's command is a variable, so each build edge brings its complete compiler line. For
    // a stem x the edge names x.o and x.d in the objects folder, and the link edge takes all the
    // objects gathered in the loop.
    ninja << "rule cc\n  command = $line\n  depfile = $dep\n  deps = gcc\n";
    ninja << "rule link\n  command = g++ -o $out $in -lm -ldl\n";
    std::string all;
    for (const std::string& stem : LibxmlSources()) {
        const std::string object = objects + "/" + stem + ".o";
        all += " " + object;
        ninja << "build " << object << ": cc " << dir << "/" << stem << ".c\n  line = " << LibxmlCompileLine(dir, objects, stem)
              << "\n  dep = " << objects << "/" << stem << ".d\n";
    }
    ninja << "build " << objects << "/Application: link" << all << "\n";
}

// Takes its own copy, so sorting leaves the caller's order alone. The list must not be empty. Nine
// values give index 4, the true middle; four give index 2, the upper of the middle pair.
double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main()
{
    char pattern[] = "/tmp/verdan-idebench-XXXXXX";
    if (::mkdtemp(pattern) == nullptr)
        return 1;
    const std::string root = pattern;
    ::setenv("VERDAN_ROOT", root.c_str(), 1);
    ::setenv("VERDAN_KERNEL_SERVICE", (std::string(VERDAN_BINARY_DIR) + "/bin/verdan_kernel").c_str(), 1);
    const std::string dir = root + "/boot/home/libxml";
    Run("mkdir -p " + Quote(root + "/boot/home"));
    const std::string why = UnpackLibxml(dir);
    if (!why.empty()) {
        std::fprintf(stderr, "ideproject_bench: %s\n", why.c_str());
        return 1;
    }
    std::string files;
    for (const std::string& stem : LibxmlSources())
        files += " " + stem + ".c";
    // The file names are relative, so the tool has to start in the source folder. Each name in the
    // list brings its own leading space. The tool saves the project before it exits, and
    // OpenProject below reads that file.
    Run("cd " + Quote(dir) + " && " + Quote(Tavik()) + " new lx.proj --jobs 4 --cflags " + Quote(LibxmlBenchFlags(dir))
        + " --ldflags '-lm -ldl'" + files);

    const std::string makeObjects = root + "/make-objects";
    const std::string ninjaObjects = root + "/ninja-objects";
    Run("mkdir -p " + Quote(makeObjects) + " " + Quote(ninjaObjects));
    WriteLibxmlMakefile(dir, makeObjects);
    WriteNinja(dir, ninjaObjects);

    // Two rounds, the three builders taking turns (the machine is shared):
    // the better time of each counts.
    double ideFull = 1e9, makeFull = 1e9, ninjaFull = 1e9, ideNoChange = 0, makeNoChange = 0;
    tavik::Session session;
    // The folder is given because the default would be that of the benchmark's own binary.
    tavik::StartServices(&session, std::string(VERDAN_BINARY_DIR) + "/Tavik");
    if (!tavik::OpenProject(&session, dir + "/lx.proj"))
        return 1;
    for (int round = 0; round < 2; round++) {
        // Clearing old objects happens before the clock starts, here and for make and ninja below,
        // so only building is timed.
        if (round > 0) {
            YMessage remove(1408);   // Remove Objects and Compact: a full build again
            tavik::Send(&session, &remove);
        }
        YMessage make('VMak');
        auto start = std::chrono::steady_clock::now();
        tavik::Send(&session, &make);
        // The start value of 1e9 seconds gives way to the first round; after that 6.2 and 5.9
        // leave 5.9.
        ideFull = std::min(ideFull, Seconds(start));
        Run("rm -f " + Quote(makeObjects) + "/*.o");
        start = std::chrono::steady_clock::now();
        Run("make -s -j4 -f " + Quote(makeObjects + "/Makefile"));
        makeFull = std::min(makeFull, Seconds(start));
        Run("ninja -C " + Quote(ninjaObjects) + " -t clean");
        start = std::chrono::steady_clock::now();
        Run("ninja -j4 -C " + Quote(ninjaObjects));
        ninjaFull = std::min(ninjaFull, Seconds(start));
    }
    {
        // Everything is built by now, so each run only finds that out. Make's time includes
        // starting its process, while the IDE side is one message to an open session.
        std::vector<double> ide, make;
        for (int i = 0; i < 9; i++) {
            YMessage again('VMak');
            auto start = std::chrono::steady_clock::now();
            tavik::Send(&session, &again);
            ide.push_back(Seconds(start));
            start = std::chrono::steady_clock::now();
            Run("make -s -j4 -f " + Quote(makeObjects + "/Makefile"));
            make.push_back(Seconds(start));
        }
        ideNoChange = Median(ide);
        makeNoChange = Median(make);
    }

    std::printf("libxml2 2.9.9, 46 files, gcc -O2, 4 concurrent compiles\n");
    std::printf("full build:  tavikproject (IDE road) %.2f s; baseline make -j4 %.2f s (ratio %.2f, goal: within "
                "1.1x); baseline ninja -j4 %.2f s (ratio %.2f, goal: none set)\n",
        ideFull, makeFull, ideFull / makeFull, ninjaFull, ideFull / ninjaFull);
    std::printf("no-change:   Make with the project open %.1f ms; baseline make -j4 no-change %.1f ms (ratio %.2f, "
                "goal: none set)\n",
        ideNoChange * 1000, makeNoChange * 1000, ideNoChange / makeNoChange);
    Run("rm -rf " + Quote(root));
    return 0;
}
