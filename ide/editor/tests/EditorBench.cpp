// Benchmarks of the editor core, each against its baseline in the same run:
// literal search against memmem, regular expressions against PCRE2's
// interpreter, single-character inserts against a rope and std::string,
// styling a 2 MB C file, and scanning it for functions against ctags. Each reports the
// baseline's time and the ratio ours / baseline ("ratio" below 1 is faster).
// The drawn engine: a keystroke in that file (key-down until the page in
// the bitmap standing for the window's back buffer shows it) against a full
// redraw of the page, and opening the file to its first drawn page against
// source-highlight styling it.

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include "LiteralFind.h"
#include "RegexMatcher.h"
#include "STEngine.h"
#include "VFunctionScanner.h"
#include "VIDETextView.h"

#include "Bitmap.h"

#include <testing/BenchRatio.h>

#include <benchmark/benchmark.h>
#include <ext/rope>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// Fractional seconds from a to b; b is the later point.
double Seconds(Clock::time_point a, Clock::time_point b)
{
    return std::chrono::duration<double>(b - a).count();
}

// A file that cannot be opened gives an empty string, not an error; CText counts on that when a
// header is not installed.
std::string ReadFile(const char* path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream data;
    data << in.rdbuf();
    return data.str();
}

// Real C text, repeated up to size bytes.
std::string CText(size_t size)
{
    std::string seed;
    for (const char* path : {"/usr/include/zlib.h", "/usr/include/sqlite3.h", "/usr/include/stdio.h"})
        seed += ReadFile(path);
    // With none of the headers present, a one-line program is repeated instead, so the benchmark
    // still has text to work on.
    if (seed.empty())
        seed = "int main(void) { return 0; }\n";
    std::string text;
    // The loop can overshoot size by up to one seed, so the extra room spares a reallocation.
    text.reserve(size + seed.size());
    while (text.size() < size)
        text += seed;
    // Cuts to the exact size, which may fall in the middle of a line.
    text.resize(size);
    return text;
}

// Built on first use and returned by reference, so the literal searches share one text of
// 104,857,600 bytes and do not copy it.
const std::string& Text100MB()
{
    static std::string text = CText(100u << 20);
    return text;
}

// Times come in as seconds and are shown in milliseconds: 0.002 against 0.004 gives 2 ms, 4 ms and
// a ratio of 0.5. A baseline of zero stores 0, which main does not print.
void ReportRatio(benchmark::State& state, double ours, double baseline)
{
    state.counters["baseline_ms"] = baseline * 1000.0;
    state.counters["ours_ms"] = ours * 1000.0;
    state.counters["ratio"] = baseline > 0 ? ours / baseline : 0;
}

// Literal search over 100 MB: every occurrence, against memmem.
void BM_LiteralSearch100MB(benchmark::State& state, const char* needle)
{
    // Fetched before the loop, so building the text is not timed.
    const std::string& text = Text100MB();
    size_t m = std::strlen(needle);
    for (auto _ : state) {
        auto t0 = Clock::now();
        int64 ours = 0;
        for (int32 from = 0;;) {
            // Each call gets a fresh copy of the needle with its NUL, so a needle may have at most
            // 255 bytes.
            char pattern[256];
            std::memcpy(pattern, needle, m + 1);
            int32 r = LiteralFind(pattern, int32(m), text.c_str(), int32(text.size()), from, true, false, true);
            if (r < 0)
                break;
            ++ours;
            // Goes on after the whole match, as the memmem loop does, so both count matches that
            // do not overlap: "aa" in "aaaa" counts 2, at 0 and 2.
            from = r + int32(m);
        }
        auto t1 = Clock::now();
        int64 base = 0;
        const char* p = text.data();
        const char* end = p + text.size();
        while (const void* hit = memmem(p, size_t(end - p), needle, m)) {
            ++base;
            p = static_cast<const char*>(hit) + m;
        }
        auto t2 = Clock::now();
        // The times can only be compared if both searches found the same number of matches;
        // otherwise the run is marked as failed.
        if (ours != base)
            state.SkipWithError("literal search and memmem disagree");
        // With manual time only our search counts as the iteration's time; the memmem pass goes
        // into the counters.
        state.SetIterationTime(Seconds(t0, t1));
        ReportRatio(state, Seconds(t0, t1), Seconds(t1, t2));
        state.counters["matches"] = double(ours);
    }
}
// The second argument becomes part of the run's name, by which main looks up the ratio. One
// iteration is enough, as it already searches the whole text.
BENCHMARK_CAPTURE(BM_LiteralSearch100MB, rare, "deflateSetDictionary")->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LiteralSearch100MB, word, "return")->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LiteralSearch100MB, absent, "no such text here")->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// Regular expressions: all matches of simple patterns in 10 MB, against
// PCRE2's interpreter (no JIT) with the same per-line anchors ("ratio"),
// and PCRE2 with its JIT compiler on ("jit_ratio", when the JIT is there).
void BM_RegexSearch(benchmark::State& state, const char* pattern)
{
    // Static, so the runs with different patterns search the same text and it is built once.
    static std::string text = CText(10u << 20);
    for (auto _ : state) {
        RegexMatcher rx;
        // Compiling stays outside the timed part, here and for PCRE2 below.
        if (!rx.CompilePattern(true, pattern)) {
            state.SkipWithError("pattern does not compile");
            return;
        }
        auto t0 = Clock::now();
        int64 ours = 0;
        int32 length = int32(text.size());
        // The end itself is a valid start, since a pattern may match the empty string there.
        for (int32 from = 0; from <= length;) {
            int32 s, e;
            if (!rx.RegexSearch(false, false, text.c_str(), from, length, &s, &e))
                break;
            ++ours;
            // After an empty match the search moves on by one byte, or it would find the same
            // place forever: a match at 10 to 10 goes on from 11.
            from = e > s ? e : s + 1;
        }
        auto t1 = Clock::now();
        int error;
        PCRE2_SIZE offset;
        // PCRE2_MULTILINE lets ^ and $ match at every line, which "^#define" and "Z_.*;$" need to
        // give the same counts as our matcher.
        pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern), PCRE2_ZERO_TERMINATED,
            PCRE2_MULTILINE, &error, &offset, nullptr);
        pcre2_match_data* data = pcre2_match_data_create_from_pattern(code, nullptr);
        int64 base = 0;
        auto t2 = Clock::now();
        for (PCRE2_SIZE from = 0; from <= text.size();) {
            int rc = pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), from, 0, data, nullptr);
            // Negative covers both no match and an error; an error would end the loop early and
            // show up as a different count.
            if (rc < 0)
                break;
            // The first pair of the vector holds the start and end of the whole match.
            PCRE2_SIZE* v = pcre2_get_ovector_pointer(data);
            ++base;
            from = v[1] > v[0] ? v[1] : v[0] + 1;
        }
        auto t3 = Clock::now();
        // -1 means there was no JIT run; the comparison of counts and the JIT counters both test
        // for it.
        int64 jitMatches = -1;
        double jitSeconds = 0;
        // This must come after the interpreter's loop: once the pattern is JIT compiled,
        // pcre2_match uses the machine code by itself, and the baseline would no longer be the
        // interpreter.
        if (pcre2_jit_compile(code, PCRE2_JIT_COMPLETE) == 0) {
            jitMatches = 0;
            // Started after the JIT compilation, so only matching is timed, as in the other two
            // loops.
            auto j0 = Clock::now();
            for (PCRE2_SIZE from = 0; from <= text.size();) {
                int rc = pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), from, 0, data,
                    nullptr);
                if (rc < 0)
                    break;
                PCRE2_SIZE* v = pcre2_get_ovector_pointer(data);
                ++jitMatches;
                from = v[1] > v[0] ? v[1] : v[0] + 1;
            }
            jitSeconds = Seconds(j0, Clock::now());
        }
        pcre2_match_data_free(data);
        pcre2_code_free(code);
        // The JIT count is compared only when the JIT ran.
        if (ours != base || (jitMatches >= 0 && jitMatches != base))
            state.SkipWithError("matcher and PCRE2 disagree");
        state.SetIterationTime(Seconds(t0, t1));
        ReportRatio(state, Seconds(t0, t1), Seconds(t2, t3));
        if (jitMatches >= 0) {
            state.counters["jit_ms"] = jitSeconds * 1000.0;
            state.counters["jit_ratio"] = jitSeconds > 0 ? Seconds(t0, t1) / jitSeconds : 0;
        }
        state.counters["matches"] = double(ours);
    }
}
BENCHMARK_CAPTURE(BM_RegexSearch, literal, "return")->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RegexSearch, class, "re[a-z]+n")->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RegexSearch, line_start, "^#define")->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RegexSearch, alternatives, "(deflate|inflate)Init")->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RegexSearch, dot, "Z_.*;$")->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// 100,000 single-character inserts at random places in 10 MB of text, by
// the engine, by a rope (libstdc++'s __gnu_cxx::crope, what an editor picks
// for cheap inserts) and by std::string. std::string moves the tail on every
// insert: it is timed over 3,000 inserts and scaled to 100,000. Each run's
// time is that of 100,000 inserts, so the ratios printed at the end compare
// the cost per insert.
constexpr int kInserts = 100000;

void BM_RandomInserts10MB(benchmark::State& state)
{
    std::string text = CText(10u << 20);
    for (auto _ : state) {
        // Each iteration starts from a fresh engine holding the original text, set up before the
        // clock starts.
        STEngine engine;
        engine.SetText(text.data(), int32(text.size()));
        // The rope and std::string runs use the same seed and grow by one byte per insert too, so
        // insert number i lands at the same offset in all three.
        std::mt19937 rng(5);
        auto t0 = Clock::now();
        for (int i = 0; i < kInserts; ++i) {
            // The + 1 lets an insert land at the very end of the text as well.
            int32 at = int32(rng() % uint32(engine.TextLength() + 1));
            // An empty selection, so Insert adds a byte and replaces nothing.
            engine.Select(at, at);
            engine.Insert("x", 1);
        }
        auto t1 = Clock::now();
        state.SetIterationTime(Seconds(t0, t1));
        state.counters["us_per_insert"] = Seconds(t0, t1) / kInserts * 1e6;
        // Every insert must have lengthened the text by one byte, or the time is not that of
        // 100,000 inserts.
        if (engine.TextLength() != int32(text.size()) + kInserts)
            state.SkipWithError("inserts lost");
    }
}
BENCHMARK(BM_RandomInserts10MB)->Name("Inserts/ours")->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_RopeInserts10MB(benchmark::State& state)
{
    std::string text = CText(10u << 20);
    for (auto _ : state) {
        __gnu_cxx::crope rope(text.data(), text.size());
        std::mt19937 rng(5);
        auto t0 = Clock::now();
        for (int i = 0; i < kInserts; ++i)
            rope.insert(size_t(rng() % (rope.size() + 1)), 'x');
        auto t1 = Clock::now();
        state.SetIterationTime(Seconds(t0, t1));
        state.counters["us_per_insert"] = Seconds(t0, t1) / kInserts * 1e6;
        if (rope.size() != text.size() + kInserts)
            state.SkipWithError("inserts lost");
    }
}
BENCHMARK(BM_RopeInserts10MB)->Name("Inserts/baseline_gnu_crope")->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_StringInserts10MB(benchmark::State& state)
{
    std::string text = CText(10u << 20);
    for (auto _ : state) {
        std::string copy = text;
        std::mt19937 rng(5);
        const int kBaseInserts = 3000;
        auto t0 = Clock::now();
        for (int i = 0; i < kBaseInserts; ++i)
            copy.insert(size_t(rng() % (copy.size() + 1)), 1, 'x');
        auto t1 = Clock::now();
        // Keeps the compiler from dropping inserts whose result is not used otherwise.
        benchmark::DoNotOptimize(copy.data());
        // Scaled by 100,000 / 3,000, so 0.3 s measured is reported as 10 s. The counter below
        // divides the unscaled time by the 3,000 inserts really made.
        state.SetIterationTime(Seconds(t0, t1) * kInserts / kBaseInserts);
        state.counters["us_per_insert"] = Seconds(t0, t1) / kBaseInserts * 1e6;
    }
}
BENCHMARK(BM_StringInserts10MB)->Name("Inserts/baseline_std_string")->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// A 2 MB C file of real C sources (zlib's examples), whole files repeated.
std::string TwoMegabyteCFile()
{
    static std::string text = [] {
        std::string seed;
        for (const char* path : {"/usr/share/doc/zlib1g-dev/examples/gun.c",
                 "/usr/share/doc/zlib1g-dev/examples/gzlog.c", "/usr/share/doc/zlib1g-dev/examples/enough.c",
                 "/usr/share/doc/zlib1g-dev/examples/infcover.c", "/usr/share/doc/zlib1g-dev/examples/gzjoin.c",
                 "/usr/share/doc/zlib1g-dev/examples/zran.c"})
            seed += ReadFile(path) + "\n";
        if (seed.size() < 2)
            seed = "int f(void)\n{\n    return 0;\n}\n";
        std::string out;
        // Adds a copy only while it still fits, so the text stays within 2,097,152 bytes and ends
        // with a complete file.
        while (out.size() + seed.size() <= (2u << 20))
            out += seed;
        return out;
    }();
    return text;
}

void BM_StyleCFile2MB(benchmark::State& state)
{
    std::string text = TwoMegabyteCFile();
    for (auto _ : state) {
        VIDETextView view(2);
        // Styling is off while the text is set and on again before the clock starts; the timed
        // part is RestyleAll alone.
        view.SetSyntaxStyling(false);
        view.SetText(text.data(), int32(text.size()));
        view.SetSyntaxStyling(true);
        auto t0 = Clock::now();
        view.RestyleAll();
        auto t1 = Clock::now();
        state.SetIterationTime(Seconds(t0, t1));
        state.counters["runs"] = double(view.StyleBuffer().runs.CountItems());
    }
}
BENCHMARK(BM_StyleCFile2MB)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_ScanCFile2MB(benchmark::State& state)
{
    std::string text = TwoMegabyteCFile();
    char path[] = "/tmp/editorbench-XXXXXX.c";
    // The 2 is the length of the ".c" suffix to keep. mkstemps writes the chosen name into path,
    // which is why path is an array and not a literal.
    int fd = mkstemps(path, 2);
    if (fd < 0 || write(fd, text.data(), text.size()) != ssize_t(text.size())) {
        state.SkipWithError("cannot write the temporary file");
        return;
    }
    close(fd);
    for (auto _ : state) {
        auto t0 = Clock::now();
        // Only the constructor is timed, and it gets the text from memory. The ctags time also
        // includes starting a shell and the program, and reading the file.
        VFunctionScanner scanner(text.c_str(), 0, kCFileKind, true);
        auto t1 = Clock::now();
        std::string command = std::string("/usr/bin/ctags -x --language-force=C --kinds-C=f ") + path + " >/dev/null 2>&1";
        auto t2 = Clock::now();
        // All output is discarded, so the exit status is the only sign that ctags is missing or
        // failed.
        int rc = std::system(command.c_str());
        auto t3 = Clock::now();
        if (rc != 0)
            state.SkipWithError("ctags failed: install universal-ctags");
        state.SetIterationTime(Seconds(t0, t1));
        ReportRatio(state, Seconds(t0, t1), Seconds(t2, t3));
        state.counters["functions"] = scanner.CountEntries();
    }
    unlink(path);
}
BENCHMARK(BM_ScanCFile2MB)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// A text window's page: the view in a 32-bit bitmap, the file styled, the
// caret in the middle of the page.
struct DrawnPage {
    YBitmap bitmap{YRect(0, 0, 555, 411), Y_BITMAP_ACCEPTS_VIEWS, Y_RGB32};
    VIDETextView* view;

    // The text is set and styled before the view joins the bitmap; the calls that attach it, give
    // it an offscreen and place the caret run under the bitmap's lock.
    explicit DrawnPage(const std::string& text)
    {
        view = new VIDETextView(bitmap.Bounds(), 2);
        view->SetText(text.data(), int32(text.size()));
        view->RestyleAll();
        bitmap.AddChild(view);
        bitmap.Lock();
        view->AttachedToWindow();
        view->UseOffscreen(Y_RGB32);
        view->Activate();
        // Six bytes past the start of the line with index 12, so the text needs at least 13 lines.
        int32 middle = view->LineBuffer().OffsetAt(12) + 6;
        view->Select(middle, middle);
        bitmap.Unlock();
    }
};

void BM_Keystroke2MB(benchmark::State& state)
{
    DrawnPage page(TwoMegabyteCFile());
    bool redraw = state.range(0) == 1;
    // Held for the whole loop, so locking is not part of the time measured.
    page.bitmap.Lock();
    for (auto _ : state) {
        // A pair of strokes (a letter, then backspace) so the text stays the same.
        if (redraw) {
            // Two redraws stand against the two keystrokes of the other branch, so an iteration
            // means two updates of the page in both.
            for (int i = 0; i < 2; ++i)
                page.view->DrawLines(0, page.view->LineAtHeight(page.view->Bounds().bottom), -1, true);
        } else {
            page.view->KeyDown("x", 1);
            page.view->KeyDown("\b", 1);
        }
        // Inside the timed loop for both branches, so both pay for it once per iteration.
        page.view->Sync();
    }
    page.bitmap.Unlock();
}
// The argument's name and value end up in the run names "full_redraw:0" and "full_redraw:1", which
// main compares.
BENCHMARK(BM_Keystroke2MB)->Arg(0)->Arg(1)->ArgName("full_redraw")->Unit(benchmark::kMicrosecond);

void BM_Open2MB(benchmark::State& state)
{
    std::string text = TwoMegabyteCFile();
    char path[] = "/tmp/editorbench-XXXXXX.c";
    int fd = mkstemps(path, 2);
    if (fd < 0 || write(fd, text.data(), text.size()) != ssize_t(text.size())) {
        state.SkipWithError("cannot write the temporary file");
        return;
    }
    close(fd);
    for (auto _ : state) {
        auto t0 = Clock::now();
        {
            // The clock covers this whole block: reading the file, building and styling the view,
            // drawing, and destroying the page and the string at the closing brace.
            std::string read = ReadFile(path);
            DrawnPage page(read);
            page.bitmap.Lock();
            page.view->Sync();
            page.bitmap.Unlock();
        }
        auto t1 = Clock::now();
        std::string command = std::string("/usr/bin/source-highlight --src-lang=c --out-format=html -i ") + path
            + " -o /dev/null >/dev/null 2>&1";
        auto t2 = Clock::now();
        // As with ctags, this time includes starting the shell and the program.
        int rc = std::system(command.c_str());
        auto t3 = Clock::now();
        if (rc != 0)
            state.SkipWithError("source-highlight failed: install source-highlight");
        state.SetIterationTime(Seconds(t0, t1));
        ReportRatio(state, Seconds(t0, t1), Seconds(t2, t3));
    }
    unlink(path);
}
// The reported time is the mean of the three iterations, while the counters, ratio included, are
// overwritten each time and so come from the last one.
BENCHMARK(BM_Open2MB)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    printf("baselines: memmem (literal search), PCRE2 interpreter and JIT (regular expressions), "
           "__gnu_cxx::crope and std::string (inserts), ctags (function scan), a full redraw of the "
           "page (keystroke), source-highlight (opening)\n");
    // Takes the benchmark library's own flags out of the arguments before anything runs.
    benchmark::Initialize(&argc, argv);
    // Handed to the run as its reporter; the lookups below read from it, so they must come after
    // the benchmarks.
    verdan_test::BenchTimes times;
    benchmark::RunSpecifiedBenchmarks(&times);
    // The searches and the scan time their baselines themselves: their
    // ratio is ours / baseline.
    const struct {
        const char* label;
        const char* run;
        const char* baseline;
        // Used by the rows that give only three values.
        const char* goal = "goal: none set";
    } kMeasured[] = {
        {"Literal search in 100 MB, a rare word", "BM_LiteralSearch100MB/rare", "memmem"},
        {"Literal search in 100 MB, a common word", "BM_LiteralSearch100MB/word", "memmem"},
        {"Literal search in 100 MB, absent text", "BM_LiteralSearch100MB/absent", "memmem"},
        {"Regular expression, a literal", "BM_RegexSearch/literal", "PCRE2's interpreter"},
        {"Regular expression, a class", "BM_RegexSearch/class", "PCRE2's interpreter"},
        {"Regular expression, a line start", "BM_RegexSearch/line_start", "PCRE2's interpreter"},
        {"Regular expression, alternatives", "BM_RegexSearch/alternatives", "PCRE2's interpreter"},
        {"Regular expression, a dot", "BM_RegexSearch/dot", "PCRE2's interpreter"},
        {"Function scan of a 2 MB C file", "BM_ScanCFile2MB", "ctags"},
        {"Opening a 2 MB C file to its first drawn page", "BM_Open2MB", "source-highlight", "goal: faster"},
    };
    // Each run name here must match the name its benchmark was registered with, so renaming a
    // benchmark means changing its row too.
    for (const auto& m : kMeasured) {
        double ratio = times.Counter(m.run, "ratio");
        if (ratio > 0)
            printf("%s: %.2fx %s's time (%s)\n", m.label, ratio, m.baseline, m.goal);
    }
    // The insert runs store no ratio of their own, so this one is formed from two separate runs,
    // found by the names given with Name().
    times.PrintRatio("Random inserts in 10 MB", "Inserts/ours", "Inserts/baseline_gnu_crope",
        "goal: none set");
    // The std::string time is already scaled to 100,000 inserts, so it can be set directly against
    // ours.
    times.PrintRatio("Random inserts in 10 MB", "Inserts/ours", "Inserts/baseline_std_string",
        "goal: none set");
    times.PrintRatio("A keystroke in a 2 MB styled C file", "BM_Keystroke2MB/full_redraw:0",
        "BM_Keystroke2MB/full_redraw:1", "goal: at most 0.2x a full redraw of the page");
    benchmark::Shutdown();
    return 0;
}
