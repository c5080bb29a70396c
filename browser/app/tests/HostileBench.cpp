// lbrender on hostile pages against `lynx -dump` of the same file: one tag of
// 100,000 attributes, 2,000 nested tables left open, 2 MB of random bytes and
// one 5 MB word, each as a text dump and as a PNG, and each at half its size
// too: the time of the whole against the half shows whether the work grows
// with the input (2x) or faster. Times are the median of three runs; the goal
// is at most 5x lynx's time.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <random>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

double Now()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + t.tv_nsec / 1e9;
}

// Runs the program with its output to /dev/null: its wall time, or -1.
double Run(const std::vector<std::string>& args)
{
    double start = Now();
    pid_t pid = fork();
    if (pid == 0) {
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        std::vector<char*> argv;
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    return Now() - start;
}

double Median(const std::vector<std::string>& args)
{
    std::vector<double> times;
    for (int i = 0; i < 3; i++) {
        double t = Run(args);
        if (t < 0) {
            fprintf(stderr, "failed: %s ... %s\n", args[0].c_str(), args[args.size() - 1].c_str());
            exit(1);
        }
        times.push_back(t);
    }
    std::sort(times.begin(), times.end());
    return times[1];
}

std::string Attributes(int count)
{
    std::string html = "<html><body><p";
    for (int i = 0; i < count; i++)
        html += " a" + std::to_string(i) + "=\"v" + std::to_string(i) + "\"";
    return html + ">hello</p></body></html>";
}

std::string OpenTables(int count)
{
    std::string html = "<html><body>";
    for (int i = 0; i < count; i++)
        html += "<table><tr><td>x";
    return html + "</body></html>";
}

std::string RandomBytes(int count)
{
    std::mt19937 random(1);
    std::string bytes(size_t(count), 0);
    for (char& c : bytes)
        c = char(random() & 0xFF);
    return bytes;
}

std::string Word(int count)
{
    return std::string(size_t(count), 'x');
}

struct Input {
    const char* name;
    std::string (*make)(int);
    int size;
};

} // namespace

int main()
{
    std::string lbrender = std::string(VERDAN_BINARY_DIR) + "/bin/lbrender";
    if (access(lbrender.c_str(), X_OK) != 0 || access("/usr/bin/lynx", X_OK) != 0) {
        fprintf(stderr, "needs %s and /usr/bin/lynx (lynx)\n", lbrender.c_str());
        return 1;
    }
    char folder[] = "/tmp/lbrender-bench-XXXXXX";
    if (!mkdtemp(folder)) {
        perror("mkdtemp");
        return 1;
    }
    const Input inputs[] = {
        {"one tag of 100,000 attributes", Attributes, 100000},
        {"2,000 nested tables left open", OpenTables, 2000},
        {"2 MB of random bytes", RandomBytes, 2000000},
        {"one word of 5 MB", Word, 5000000},
    };
    printf("lbrender against lynx -dump (median of 3; goal: at most 5x lynx; whole/half 2x is linear)\n");
    bool met = true;
    for (const Input& input : inputs) {
        double full[2], half[2], lynx = 0;
        for (int h = 0; h < 2; h++) {
            std::string path = std::string(folder) + "/page.html";
            std::string html = input.make(h == 0 ? input.size : input.size / 2);
            FILE* f = fopen(path.c_str(), "wb");
            fwrite(html.data(), 1, html.size(), f);
            fclose(f);
            double* out = h == 0 ? full : half;
            out[0] = Median({lbrender, "--text", "80", path});
            out[1] = Median({lbrender, path, "-o", std::string(folder) + "/page.png"});
            if (h == 0)
                lynx = Median({"/usr/bin/lynx", "-dump", path});
        }
        printf("%s:\n", input.name);
        printf("  baseline lynx -dump:  %8.1f ms\n", lynx * 1000);
        const char* kinds[2] = {"text dump, 80 columns:", "PNG, 800 pixels:     "};
        for (int k = 0; k < 2; k++) {
            double ratio = full[k] / lynx;
            met = met && ratio <= 5;
            printf("  %s %8.1f ms  %5.2fx lynx (goal 5x)  whole/half %.2fx\n", kinds[k], full[k] * 1000, ratio,
                full[k] / half[k]);
        }
    }
    unlink((std::string(folder) + "/page.html").c_str());
    unlink((std::string(folder) + "/page.png").c_str());
    rmdir(folder);
    printf("goal %s\n", met ? "met" : "not met");
    return 0;
}
