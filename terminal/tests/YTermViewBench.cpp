// Throughput of the screen interpreter on 100 MB of mixed text and escape
// sequences, against a plain copy of the same bytes, against libvterm's
// parser driving its screen (libvterm-dev, the C library terminal emulators
// embed) and against pyte's stream parser driving its screen (Debian's
// python3-pyte) on the same input, in one run.
//
//   terminal_bench [megabytes] [pyte-megabytes]
// pyte-megabytes limits pyte to a prefix of the input (default: all of it).

#include "TermTestSupport.h"

#include "ground/Kernel.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#ifdef TERMINAL_BENCH_VTERM
#include <vterm.h>
#endif

using namespace termtest;

namespace {

double Now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Text of shell sessions, editors and colourful listings: words, line ends,
// tabs, colour and style changes, cursor moves, erases, insert and delete,
// scroll regions, saved cursors.
std::string MakeInput(size_t size)
{
    static const char* words[] = {"the", "terminal", "draws", "every", "byte", "of", "output",
        "drwxr-xr-x", "root", "4096", "Makefile", "src/", "main.cpp", "-rw-r--r--", "12:34",
        "quick", "brown", "fox", "lazy", "dog", "$", "ls", "-l", "|", "grep", "foo"};
    std::mt19937 random(2026);
    std::string out;
    out.reserve(size + 256);
    char buffer[64];
    while (out.size() < size) {
        unsigned pick = random() % 100;
        if (pick < 62) {
            out += words[random() % (sizeof(words) / sizeof(words[0]))];
            out += ' ';
        } else if (pick < 72) {
            out += "\r\n";
        } else if (pick < 82) {
            static const char* sgr[] = {"\x1b[0m", "\x1b[1;31m", "\x1b[32m", "\x1b[01;34m",
                "\x1b[4m", "\x1b[7m", "\x1b[33;44m", "\x1b[m", "\x1b[24m"};
            out += sgr[random() % 9];
        } else if (pick < 88) {
            snprintf(buffer, sizeof(buffer), "\x1b[%u;%uH", unsigned(random() % 24 + 1),
                unsigned(random() % 80 + 1));
            out += buffer;
        } else if (pick < 92) {
            static const char* edit[] = {"\x1b[K", "\x1b[1K", "\x1b[2K", "\x1b[J", "\x1b[3P",
                "\x1b[2@", "\x1b[L", "\x1b[M", "\x1b[5X"};
            out += edit[random() % 9];
        } else if (pick < 95) {
            static const char* moves[] = {"\x1b[A", "\x1b[3B", "\x1b[10C", "\x1b[2D", "\x1bM",
                "\x1b" "7", "\x1b" "8", "\x1b[12G", "\b\b"};
            out += moves[random() % 9];
        } else if (pick < 97) {
            out += '\t';
        } else if (pick < 99) {
            out += random() % 2 ? "\x1b[5;20r" : "\x1b[r";
        } else {
            out += "\x1b[2J\x1b[H";
        }
    }
    out.resize(size);
    return out;
}

}   // namespace

int main(int argc, char** argv)
{
    // Whole numbers of megabytes only: anything else would run on no input.
    auto number = [](const char* text, long* value) {
        char* end = nullptr;
        *value = strtol(text, &end, 10);
        return end != text && *end == '\0' && *value > 0;
    };
    long megabytesArg = 100, pyteMegabytes = -1;
    if (argc > 3 || (argc > 1 && !number(argv[1], &megabytesArg)) || (argc > 2 && !number(argv[2], &pyteMegabytes))) {
        fprintf(stderr, "usage: terminal_bench [megabytes] [pyte-megabytes] (whole numbers above 0)\n");
        return 2;
    }
    const size_t megabytes = size_t(megabytesArg);
    const size_t size = megabytes * 1000 * 1000;
    const uint32 chunk = 1024;   // the shell reader's largest data message
    std::string input = MakeInput(size);
    printf("input: %zu bytes of mixed text and escape sequences, fed in %u-byte pieces\n", size, chunk);

    // Baseline: a plain copy of the same bytes, piece by piece.
    std::vector<char> target(chunk);
    double start = Now();
    for (int round = 0; round < 5; round++) {
        for (size_t at = 0; at < size; at += chunk) {
            size_t length = std::min<size_t>(chunk, size - at);
            memcpy(target.data(), input.data() + at, length);
            asm volatile("" : : "r"(target.data()) : "memory");
        }
    }
    double copySeconds = (Now() - start) / 5;

    // The interpreter on an 80x24 screen.
    auto view = MakeView(80, 24);
    start = Now();
    for (size_t at = 0; at < size; at += chunk) {
        uint32 length = uint32(std::min<size_t>(chunk, size - at));
        view->Interpret(reinterpret_cast<const uint8*>(input.data() + at), length);
    }
    view->FlushLineCache();
    double interpretSeconds = Now() - start;

    double mb = double(size) / 1e6;
    printf("plain copy:      %9.1f MB/s\n", mb / copySeconds);
    printf("interpreter:     %9.1f MB/s  (%.2f s; %.1fx the time of the copy; goal: none set)\n",
        mb / interpretSeconds, interpretSeconds, interpretSeconds / copySeconds);

#ifdef TERMINAL_BENCH_VTERM
    // libvterm: the same pieces into an 80x24 screen.
    VTerm* vt = vterm_new(24, 80);
    vterm_set_utf8(vt, 1);
    VTermScreen* screen = vterm_obtain_screen(vt);
    vterm_screen_reset(screen, 1);
    start = Now();
    for (size_t at = 0; at < size; at += chunk) {
        size_t length = std::min<size_t>(chunk, size - at);
        vterm_input_write(vt, input.data() + at, length);
    }
    vterm_screen_flush_damage(screen);
    double vtermSeconds = Now() - start;
    vterm_free(vt);
    printf("libvterm:        %9.1f MB/s  (%.2f s)\n", mb / vtermSeconds, vtermSeconds);
    printf("interpreter vs libvterm: %.2fx libvterm's time (baseline: libvterm, same input and pieces; "
           "goal: none set)\n",
        interpretSeconds / vtermSeconds);
#else
    printf("libvterm did not run (needs the Debian package libvterm-dev)\n");
#endif

    char path[] = "/tmp/terminal-bench-XXXXXX";
    int fd = mkstemp(path);
    if (fd < 0 || write(fd, input.data(), input.size()) != ssize_t(input.size())) {
        fprintf(stderr, "cannot write %s\n", path);
        return 1;
    }
    close(fd);
    std::string command = std::string("/usr/bin/python3 ") + VERDAN_SOURCE_DIR
        + "/terminal/tests/pyte_bench.py " + path + " 80 24 "
        + std::to_string(pyteMegabytes < 0 ? -1L : pyteMegabytes * 1000 * 1000);
    FILE* pipe = popen(command.c_str(), "r");
    double pyteBytes = 0, pyteSeconds = 0;
    if (pipe == nullptr || fscanf(pipe, "%lf %lf", &pyteBytes, &pyteSeconds) != 2) {
        fprintf(stderr, "pyte did not run (needs the Debian package python3-pyte)\n");
        unlink(path);
        return 1;
    }
    pclose(pipe);
    unlink(path);
    double pyteRate = pyteBytes / 1e6 / pyteSeconds;
    printf("pyte stream:     %9.1f MB/s  (%.0f bytes in %.2f s)\n", pyteRate, pyteBytes, pyteSeconds);
    printf("interpreter vs pyte: %.1fx faster (goal: at least 20x)\n", (mb / interpretSeconds) / pyteRate);
    return 0;
}
