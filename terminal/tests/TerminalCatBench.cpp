// `cat` of 50 MB of text and escapes in an 80 x 24 Terminal until the shell
// is back (the command after `cat` has run), against xterm under Xvfb at the
// same grid and font size, and against tmux (a detached session of 80 x 24,
// which keeps the screen but draws nothing). Each terminal runs the same
// shell script: it waits for a start file, runs `cat`, then writes a done
// file; the time is from the start file to the done file. Terminal runs in
// a headless display server in a root of its own.

#include "Font.h"
#include "ground/Kernel.h"

#include <testing/BenchRoot.h>
#include <testing/TestRoot.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

const int kRuns = 3;
const size_t kBytes = 50u * 1024 * 1024;

// 50 MB of lines as programs print them: words in colours and styles,
// tabs, erased line ends and now and then a cursor move and a scroll
// region, every line ended by CR LF.
std::string Corpus()
{
    const char* words[] = {"the", "quick", "brown", "fox", "jumps", "over", "lazy", "dog", "0123456789", "build"};
    std::string text;
    text.reserve(kBytes + 256);
    unsigned line = 0;
    while (text.size() < kBytes) {
        line++;
        text += "\x1b[0m" + std::to_string(line) + "\t";
        for (unsigned w = 0; w < 9; w++) {
            const unsigned pick = (line * 7 + w * 3) % 10;
            if (pick % 3 == 0)
                text += "\x1b[3" + std::to_string(pick % 8) + "m";
            if (pick == 4)
                text += "\x1b[1m";
            if (pick == 8)
                text += "\x1b[4;7m";
            text += words[pick];
            text += ' ';
        }
        text += "\x1b[0m\x1b[K";
        if (line % 97 == 0)
            text += "\x1b[12;30Hmoved\x1b[24;1H";
        if (line % 499 == 0)
            text += "\x1b[5;20r\x1b[20;1H\r\n\r\n\x1b[1;24r\x1b[24;1H";
        text += "\r\n";
    }
    return text;
}

bool Exists(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

// The shell script every terminal runs: `cat` once the start file is there.
std::string Script(const std::string& folder, const std::string& corpus)
{
    return ": > " + folder + "/ready; while [ ! -e " + folder + "/go ]; do sleep 0.01; done; cat " + corpus
        + "; : > " + folder + "/done; exec sleep 600";
}

// Seconds from the start file to the done file, once `ready` is there; -1
// when the terminal never got ready or never finished.
double Time(const std::string& folder)
{
    if (!verdan_test::wait_until([&] { return Exists(folder + "/ready"); }, 60000000))
        return -1;
    // Let the terminal finish drawing its first screen.
    snooze(500000);
    const bigtime_t start = system_time();
    std::ofstream(folder + "/go").close();
    if (!verdan_test::wait_until([&] { return Exists(folder + "/done"); }, 600000000))
        return -1;
    return double(system_time() - start) / 1e6;
}

std::string Fresh(const std::string& root, const std::string& name, int run)
{
    const std::string folder = root + "/" + name + std::to_string(run);
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder;
}

pid_t Spawn(const std::vector<std::string>& args)
{
    const pid_t pid = fork();
    if (pid != 0)
        return pid;
    setpgid(0, 0);
    std::vector<char*> argv;
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    freopen("/dev/null", "w", stdout);
    freopen("/dev/null", "w", stderr);
    execvp(argv[0], argv.data());
    _exit(127);
}

void EndGroup(pid_t pid)
{
    if (pid <= 0)
        return;
    kill(-pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

double Median(std::vector<double> times)
{
    if (times.empty() || std::count(times.begin(), times.end(), -1.0) > 0)
        return -1;
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

void Print(const char* name, const std::vector<double>& times)
{
    printf("%-44s", name);
    for (double t : times)
        printf(" %8.3f s", t);
    printf("   median %8.3f s\n", Median(times));
}

int Fail(const char* what)
{
    fprintf(stderr, "%s\n", what);
    return 1;
}

int Run(const std::string& root)
{
    for (const char* tool : {"xterm", "tmux", "Xvfb"}) {
        if (system(("command -v " + std::string(tool) + " > /dev/null").c_str()) != 0) {
            fprintf(stderr, "needs %s (tools/setup.sh installs it)\n", tool);
            return 1;
        }
    }
    const std::string corpus = root + "/corpus.txt";
    std::ofstream(corpus, std::ios::binary) << Corpus();

    verdan_test::Services services;
    // The terminal type where the system installs it.
    const std::string terminfo = verdan_test::system_path("/boot/verdan/etc/terminfo/y");
    std::filesystem::create_directories(terminfo);
    std::filesystem::copy_file(std::string(VERDAN_BINARY_DIR) + "/terminal/terminfo/y/yebterm", terminfo + "/yebterm",
        std::filesystem::copy_options::overwrite_existing);
    if (services.StartDisplay("1024x768") != Y_OK)
        return Fail("cannot start the display server");
    std::string display;
    if (services.StartXvfb("1024x768x24", &display) != Y_OK)
        return Fail("cannot start Xvfb");

    // The Terminal's font (its view uses the fixed font by default), the
    // one xterm is given at the same size.
    font_family family;
    font_style style;
    yeb_fixed_font->GetFamilyAndStyle(&family, &style);
    const float size = yeb_fixed_font->Size();
    // xterm takes its face size in points of the X screen's resolution
    // (Xvfb's is 100 dots an inch unless told): the same size in pixels.
    double dpi = 100;
    if (FILE* info = popen(("xdpyinfo -display " + display + " 2>/dev/null").c_str(), "r")) {
        char line[256];
        while (fgets(line, sizeof(line), info) != nullptr)
            sscanf(line, " resolution: %lfx", &dpi);
        pclose(info);
    }
    char points[32];
    snprintf(points, sizeof(points), "%.2f", size * 72.0 / dpi);

    std::vector<double> ours, xterm, tmux;
    for (int run = 0; run < kRuns; run++) {
        const std::string folder = Fresh(root, "terminal", run);
        team_id team = verdan_test::start_team(verdan_test::bin_path("Terminal"),
            {"/bin/sh", "-c", Script(folder, corpus)});
        if (team < 0)
            return Fail("cannot start Terminal");
        ours.push_back(Time(folder));
        verdan_test::stop_team(team);
    }
    for (int run = 0; run < kRuns; run++) {
        const std::string folder = Fresh(root, "xterm", run);
        const pid_t pid = Spawn({"xterm", "-display", display, "-geometry", "80x24", "-fa", family, "-fs", points,
            "-e", "/bin/sh", "-c", Script(folder, corpus)});
        xterm.push_back(Time(folder));
        EndGroup(pid);
    }
    for (int run = 0; run < kRuns; run++) {
        const std::string folder = Fresh(root, "tmux", run);
        const std::string socket = folder + "/socket";
        const std::string start = "tmux -S " + socket + " -f /dev/null new-session -d -x 80 -y 24 \"/bin/sh -c '"
            + Script(folder, corpus) + "'\"";
        if (system(start.c_str()) != 0)
            return Fail("cannot start tmux");
        tmux.push_back(Time(folder));
        (void)system(("tmux -S " + socket + " kill-server 2>/dev/null").c_str());
    }

    printf("cat of %zu MB of text and escapes in 80 x 24 until the shell is back (%s %s, %.0f pixels; xterm %s "
           "points at %.0f dpi)\n",
        kBytes / (1024 * 1024), family, style, size, points, dpi);
    Print("Terminal (headless display server)", ours);
    Print("baseline: xterm under Xvfb, same grid and font", xterm);
    Print("baseline: tmux, detached session of 80 x 24", tmux);
    const double a = Median(ours), x = Median(xterm), t = Median(tmux);
    if (a < 0 || x < 0 || t < 0)
        return Fail("a terminal did not finish");
    printf("Terminal's time: %.2fx xterm's (goal: at least as fast, at most 1.0x), %.2fx tmux's\n", a / x, a / t);
    return 0;
}

}   // namespace

int main()
{
    return verdan_test::run_in_own_root(std::string(VERDAN_BINARY_DIR) + "/bin/verdan_kernel", Run);
}
