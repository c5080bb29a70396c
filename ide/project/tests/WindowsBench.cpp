// The project and message windows' speed against what a user would compare
// them with: 5,000 warnings about one 2 MB source shown in the message
// window (each quoting its source line) against `grep -n` printing those
// lines; a 5,000-line project list scrolled by a page (copied from its
// offscreen image onto the view) against a memcpy of the view's pixels; and
// a full Make of libxml2 chosen in the project window (shown by the host
// program in the headless display server, 4 concurrent compiles) against
// make -j4 running the same gcc command lines.

#include "BuildTestSupport.h"
#include "ProjectWindowControls.h"

#include "VMessageItem.h"
#include "VMessageView.h"
#include "VProjectLine.h"
#include "VProjectListView.h"
#include "VProjectView.h"
#include "ProjectTestSupport.h"

#include "Bitmap.h"
#include "Entry.h"
#include "Gallery.h"

#include "DisplayControl.h"
#include "YMessage.h"
#include "YMessenger.h"

#include <testing/BenchRatio.h>
#include <testing/BenchRoot.h>
#include <testing/TestRoot.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kWarnings = 5000;
constexpr int kProjectLines = 5000;

std::string Folder()
{
    // Outside the system root: the host's own files, as a user's project is.
    static const std::string folder = [] {
        char pattern[] = "/tmp/verdan-windowsbench-files-XXXXXX";
        return std::string(::mkdtemp(pattern));
    }();
    return folder;
}

// A 2 MB C source; every ~8th line holds "unused_value" (5,000 of them).
struct Source {
    std::string path;
    std::vector<int32> lines;     // the warnings' lines, from 1
    std::vector<int32> offsets;   // and their tokens' offsets
};

const Source& TheSource()
{
    static const Source source = [] {
        Source s;
        s.path = Folder() + "/big.c";
        std::string text;
        int32 line = 1;
        while (text.size() < 2 * 1024 * 1024 || int(s.lines.size()) < kWarnings) {
            if (line % 8 == 0 && int(s.lines.size()) < kWarnings) {
                s.lines.push_back(line);
                s.offsets.push_back(int32(text.size() + 8));
                text += "\tint    unused_value = compute_something(argument_number_" + std::to_string(line) + ");\n";
            } else {
                text += "\t/* filler text to make the source as large as a real generated one */ x += " + std::to_string(line) + ";\n";
            }
            line++;
        }
        std::ofstream(s.path, std::ios::binary) << text;
        return s;
    }();
    return source;
}

void MessageWindowOurs(benchmark::State& state)
{
    const Source& source = TheSource();
    std::vector<ErrorRec> records(static_cast<size_t>(kWarnings));
    for (int i = 0; i < kWarnings; i++) {
        const char text[] = "unused variable 'unused_value' [-Wunused-variable]";
        tool_protocol::BuildErrorRec(&records[size_t(i)], text, sizeof text - 1, true, source.path.c_str(),
            source.lines[size_t(i)]);
        records[size_t(i)].tokenOffset = source.offsets[size_t(i)];
        records[size_t(i)].tokenLength = 12;
    }
    for (auto _ : state) {
        YBitmap bitmap(YRect(0, 0, 629, 399), Y_BITMAP_ACCEPTS_VIEWS, Y_RGB32);
        auto* view = new VMessageView(bitmap.Bounds());
        bitmap.AddChild(view);
        bitmap.Lock();
        for (const ErrorRec& record : records)
            view->AddErrorRec(record);
        view->EndBatch();   // as the window does when its queue has no more
        bitmap.Unlock();
        gallery::DrawOffscreen(&bitmap);
        benchmark::DoNotOptimize(view->CountWarnings());
    }
}
BENCHMARK(MessageWindowOurs)->Name("Warnings/ours")->Unit(benchmark::kMillisecond)->UseRealTime();

void MessageWindowGrep(benchmark::State& state)
{
    // Into a file: GNU grep stops at the first match when it writes to
    // /dev/null, which would not print the lines at all.
    const std::string command
        = "grep -n unused_value '" + TheSource().path + "' > '" + Folder() + "/grep.out'";
    for (auto _ : state)
        benchmark::DoNotOptimize(std::system(command.c_str()));
}
BENCHMARK(MessageWindowGrep)->Name("Warnings/baseline_grep_n")->Unit(benchmark::kMillisecond)->UseRealTime();

// A project of 5,000 file lines in one group.
VProjectView* TheProject()
{
    static VProjectView* model = [] {
        auto* view = new VProjectView;
        projecttest::TakeExtensionsWithoutTools(view, {"c"});
        VSectionLine* group = view->AddGroup("Sources");
        const std::string folder = Folder() + "/project";
        std::system(("mkdir -p '" + folder + "'").c_str());
        for (int i = 0; i < kProjectLines; i++) {
            const std::string path = folder + "/file" + std::to_string(i) + ".c";
            std::ofstream(path) << "int x;\n";
            if (VSourceFileLine* line = view->AddFile(YEntry(path.c_str()), group, false))
                line->SetSizes(i * 13, i * 7);
        }
        return view;
    }();
    return model;
}

constexpr float kViewWidth = 300, kViewHeight = 400;

void ProjectScrollOurs(benchmark::State& state)
{
    VProjectView* model = TheProject();
    YBitmap bitmap(YRect(0, 0, kViewWidth - 1, kViewHeight - 1), Y_BITMAP_ACCEPTS_VIEWS, Y_RGB32);
    auto* view = new VProjectListView(bitmap.Bounds(), model);
    bitmap.AddChild(view);
    bitmap.Lock();
    view->AttachedToWindow();
    bitmap.Unlock();
    const float page = kViewHeight;
    const float bottom = view->ListHeight() - kViewHeight;
    float y = 0;
    for (auto _ : state) {
        y = y + page > bottom ? 0 : y + page;
        bitmap.Lock();
        view->ScrollTo(0, y);
        view->Draw(view->Bounds());
        view->Sync();
        bitmap.Unlock();
    }
    bitmap.RemoveChild(view);
    delete view;
}
BENCHMARK(ProjectScrollOurs)->Name("ProjectPage/ours")->Unit(benchmark::kMicrosecond)->UseRealTime();

void ProjectScrollMemcpy(benchmark::State& state)
{
    const size_t bytes = size_t(kViewWidth * kViewHeight * 4);
    std::vector<uint8> from(bytes, 1), to(bytes);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(ProjectScrollMemcpy)->Name("ProjectPage/baseline_memcpy")->Unit(benchmark::kMicrosecond)->UseRealTime();

// libxml2's tree as a project, shown in a project window.
struct LibxmlWindow {
    std::string dir;
    std::string makeObjects;
    verdan_test::Services services;
    yeb::display::DisplayControl control;
    yeb::display::WindowInfo window;
    team_id host = -1;
    bool ready = false;
    std::string why;

    ~LibxmlWindow()
    {
        if (host >= 0)
            verdan_test::stop_team(host);
    }
    std::string Status() { return projecttest::ProjectStatus(control, window); }
};

constexpr bigtime_t kWindowWait = 600000000;

LibxmlWindow& TheLibxmlWindow()
{
    static LibxmlWindow* shown = [] {
        auto* w = new LibxmlWindow;
        const std::string home = std::string(getenv("VERDAN_ROOT")) + "/boot/home";
        w->dir = home + "/libxml";
        buildtest::Run("mkdir -p " + buildtest::Quote(home));
        w->why = buildtest::UnpackLibxml(w->dir);
        if (!w->why.empty())
            return w;
        std::string files;
        for (const std::string& stem : buildtest::LibxmlSources())
            files += " " + stem + ".c";
        buildtest::TavikIn(w->dir, "new lx.proj --jobs 4 --cflags " + buildtest::Quote(buildtest::LibxmlBenchFlags(w->dir))
                + " --ldflags '-lm -ldl'" + files);
        w->makeObjects = Folder() + "/make-objects";
        buildtest::Run("mkdir -p " + buildtest::Quote(w->makeObjects));
        buildtest::WriteLibxmlMakefile(w->dir, w->makeObjects);
        for (const char* folder : {"/boot/develop/headers/yeb", "/boot/develop/headers/cpp",
                 "/boot/develop/headers/posix", "/boot/develop/lib", "/boot/verdan/system/lib"})
            buildtest::Run("mkdir -p " + buildtest::Quote(std::string(getenv("VERDAN_ROOT")) + folder));
        if (w->services.StartDisplay("800x600") != Y_OK) {
            w->why = "the display server did not start";
            return w;
        }
        w->host = verdan_test::start_team(verdan_test::bin_path("projectwindow_host"), {w->dir + "/lx.proj"});
        if (w->host < 0 || w->control.WaitForWindow("lx.proj", kWindowWait, &w->window) != Y_OK
            || !verdan_test::wait_until([&] { return w->Status() == "46 files"; }, kWindowWait)) {
            w->why = "the project window did not show the project";
            return w;
        }
        w->ready = true;
        return w;
    }();
    return *shown;
}

// The shown project, or none when it could not be shown (the benchmark
// then says why).
LibxmlWindow* ShownLibxml(benchmark::State& state)
{
    LibxmlWindow& w = TheLibxmlWindow();
    if (w.ready)
        return &w;
    state.SkipWithError(w.why.c_str());
    return nullptr;
}

// Remove Objects and Compact, then Make from the Project menu until the
// program is linked and the status line shows the files again.
void LibxmlMakeOurs(benchmark::State& state)
{
    LibxmlWindow* shown = ShownLibxml(state);
    if (shown == nullptr)
        return;
    LibxmlWindow& w = *shown;
    for (auto _ : state) {
        state.PauseTiming();
        YMessage remove(1408);
        YMessenger(w.window.team, w.window.port, w.window.token).SendMessage(&remove);
        verdan_test::wait_until([&] {
            return buildtest::ModifiedNanoseconds(w.dir + "/(Objects)/xmllint.o") < 0 && w.Status() == "46 files";
        }, kWindowWait);
        const long long linked = buildtest::ModifiedNanoseconds(w.dir + "/Application");
        state.ResumeTiming();
        std::string error;
        if (w.control.ChooseMenu(w.window, {"Project", "Make"}, &error) != Y_OK) {
            state.SkipWithError(("Make: " + error).c_str());
            return;
        }
        const bool done = verdan_test::wait_until([&] {
            return buildtest::ModifiedNanoseconds(w.dir + "/Application") != linked && w.Status() == "46 files";
        }, kWindowWait);
        if (!done) {
            state.SkipWithError("the Make did not end");
            return;
        }
    }
}
BENCHMARK(LibxmlMakeOurs)->Name("LibxmlMake/ours_project_window")->Iterations(2)->Unit(benchmark::kSecond)->UseRealTime();

void LibxmlMakeBaseline(benchmark::State& state)
{
    LibxmlWindow* shown = ShownLibxml(state);
    if (shown == nullptr)
        return;
    LibxmlWindow& w = *shown;
    for (auto _ : state) {
        state.PauseTiming();
        buildtest::Run("rm -f " + buildtest::Quote(w.makeObjects) + "/*.o " + buildtest::Quote(w.makeObjects) + "/Application");
        state.ResumeTiming();
        buildtest::Run("make -s -j4 -f " + buildtest::Quote(w.makeObjects + "/Makefile"));
    }
}
BENCHMARK(LibxmlMakeBaseline)->Name("LibxmlMake/baseline_make_j4")->Iterations(2)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    // A system root of the program's own, removed once it has ended.
    char pattern[] = "/tmp/verdan-windowsbench-XXXXXX";
    if (::mkdtemp(pattern) == nullptr)
        return 1;
    ::setenv("VERDAN_ROOT", pattern, 1);
    ::setenv("VERDAN_KERNEL_SERVICE", (std::string(VERDAN_BINARY_DIR) + "/bin/verdan_kernel").c_str(), 1);
    verdan_test::remove_root_after_exit(pattern);
    verdan_test::remove_root_after_exit(Folder());
    benchmark::Initialize(&argc, argv);
    verdan_test::BenchTimes times;
    benchmark::RunSpecifiedBenchmarks(&times);
    times.PrintRatio("5,000 warnings of a 2 MB source shown", "Warnings/ours", "Warnings/baseline_grep_n",
        "goal: within 2x");
    times.PrintRatio("A 5,000-line project scrolled by a page", "ProjectPage/ours", "ProjectPage/baseline_memcpy",
        "goal: within 3x");
    times.PrintRatio("libxml2 (46 files, gcc -O2) made from the project window at 4 concurrent compiles",
        "LibxmlMake/ours_project_window", "LibxmlMake/baseline_make_j4", "goal: within 1.1x");
    return 0;
}
