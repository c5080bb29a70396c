// ravev_spinner CPU [PIDFILE]: a team of the system that keeps the machine's
// processor CPU (0-based) busy until it is stopped. The processor runs on
// host processor CPU modulo the host's count, as the kernel maps it.

#include <ground/Kernel.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sched.h>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc != 2 && argc != 3) {
        fprintf(stderr, "usage: ravev_spinner CPU [PIDFILE]\n");
        return 2;
    }
    int cpu = atoi(argv[1]);
    long host = sysconf(_SC_NPROCESSORS_ONLN);
    find_thread(nullptr);   // a team of the system, so the kernel can move it
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(int(cpu % (host < 1 ? 1 : host)), &set);
    if (sched_setaffinity(0, sizeof set, &set) != 0) {
        perror("ravev_spinner");
        return 1;
    }
    if (argc == 3) {
        // Written whole, then renamed: a reader never sees half of it.
        std::string fresh = std::string(argv[2]) + ".new";
        FILE* file = fopen(fresh.c_str(), "w");
        if (file == nullptr || fprintf(file, "%d\n", int(getpid())) < 0 || fclose(file) != 0
            || rename(fresh.c_str(), argv[2]) != 0) {
            perror("ravev_spinner");
            return 1;
        }
    }
    volatile unsigned long n = 0;
    for (;;)
        n = n + 1;
}
