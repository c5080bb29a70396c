// Parse, build and full layout of sqlite3-doc's requirements.html at 800
// pixels with the platform port's font metrics, and through the text port,
// against `lynx -dump` of the same file; the layout's peak memory against
// lynx's maximum resident size. Each case runs in a child process, so that
// wait4 reports its peak resident size; times are the median of five runs.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "YebDrawPort.h"
#include "YebPlatform.h"
#include "document/Document.h"
#include "resource/UResource.h"
#include "selection/TextDrawPort.h"

namespace {

// The page is read once, then laid out through two draw ports and dumped by lynx, each run in a
// forked child of its own. The child's exit status tells the parent whether the run counts, and
// wait4 gives its peak memory. One failed run ends the whole benchmark, so the printed medians
// rest on complete sets of runs.
const char kPage[] = "/usr/share/doc/sqlite3/requirements.html";

double Now()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + t.tv_nsec / 1e9;
}

std::string ReadAll(const char* path)
{
    std::string data;
    FILE* f = fopen(path, "rb");
    // A file that cannot be opened gives the same empty string as an empty one; main checks access
    // first.
    if (!f)
        return data;
    char buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof(buffer), f)) > 0)
        data.append(buffer, n);
    fclose(f);
    return data;
}

void LayOut(const std::string& html, bool text)
{
    YebPlatform platform;
    SetFontsForEncoding(0, "DejaVu Serif", 12, "DejaVu Sans Mono", 12);
    UResource* resource = NewUResourceFromData(html.data(), int32_t(html.size()), "file:///bench.html", "text/html");
    DrawPort* port = text ? static_cast<DrawPort*>(new TextDrawPort(0, 1, 100)) : new YebDrawPort;
    Document* doc = NewDocument(resource, port, nullptr, false, 0, false, nullptr);
    // The text width is 100 columns of 8 pixels plus 16, so 816, the same as the 800 + 16 of the
    // platform port.
    doc->SetWidth(text ? 100 * 8 + 16 : 800 + 16);
    OrdRect visible(0, 0, 816, 0x3FFFFFFF);
    // Parsing advances in Idle calls, and one more follows once it has ended, before the height is
    // read.
    while (doc->IsParsing())
        doc->Idle(visible);
    doc->Idle(visible);
    // A page under 1000 high fails the run, so that a layout that came to little is not timed as a
    // fast one.
    if (doc->GetHeight() < 1000)
        _exit(4);
    delete doc;
}

struct Run {
    double seconds;
    long peakKB;
};

// Runs `work` in a child: its wall time and peak resident size.
template <typename Work>
Run InChild(Work work)
{
    double start = Now();
    pid_t pid = fork();
    if (pid == 0) {
        work();
        // _exit skips the exit handlers and stdio buffers inherited from the parent.
        _exit(0);
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    // The time spans fork, work, exit and the wait.
    double seconds = Now() - start;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        fprintf(stderr, "a run failed (status %d)\n", status);
        exit(1);
    }
    return Run{seconds, usage.ru_maxrss};
}

Run Median(std::vector<Run> runs)
{
    std::sort(runs.begin(), runs.end(), [](const Run& a, const Run& b) { return a.seconds < b.seconds; });
    // The list must not be empty. Of five runs this takes index 2 by time; the peak is that same
    // run's, not the median of the peaks.
    return runs[runs.size() / 2];
}

} // namespace

int main()
{
    if (access(kPage, R_OK) != 0 || access("/usr/bin/lynx", X_OK) != 0) {
        fprintf(stderr, "needs %s (sqlite3-doc) and /usr/bin/lynx (lynx)\n", kPage);
        return 1;
    }
    // Reading happens before the forks, so the port times leave it out, while lynx's include its
    // own start and reading.
    std::string html = ReadAll(kPage);
    std::vector<Run> port, text, lynx;
    for (int i = 0; i < 5; i++) {
        port.push_back(InChild([&] { LayOut(html, false); }));
        text.push_back(InChild([&] { LayOut(html, true); }));
        lynx.push_back(InChild([] {
            int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            execl("/usr/bin/lynx", "lynx", "-dump", kPage, static_cast<char*>(nullptr));
            // Reached only if execl fails; 127 then makes InChild stop the benchmark.
            _exit(127);
        }));
    }
    Run p = Median(port), t = Median(text), l = Median(lynx);
    printf("requirements.html (%zu bytes): parse, build and full layout\n", html.size());
    printf("  baseline lynx -dump:                %8.1f ms  peak %6ld KB\n", l.seconds * 1000, l.peakKB);
    printf("  platform port, 800 pixels:          %8.1f ms  peak %6ld KB  (%.2fx lynx's time, %.2fx its memory; "
           "goal: none set)\n",
        p.seconds * 1000, p.peakKB, p.seconds / l.seconds, double(p.peakKB) / double(l.peakKB));
    printf("  text port, 100 columns:             %8.1f ms  peak %6ld KB  (%.2fx lynx's time, %.2fx its memory; "
           "goal: none set)\n",
        t.seconds * 1000, t.peakKB, t.seconds / l.seconds, double(t.peakKB) / double(l.peakKB));
    return 0;
}
