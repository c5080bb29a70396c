// The other team of the kernel kit's cross-process tests. Each command does
// one side of a test and reports through ports given on the command line.

#include "ground/Kernel.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

static int32 to_int(const char* s)
{
    return (int32)strtol(s, nullptr, 10);
}

static int32 echo_thread(void* data)
{
    // Gives up when the test's port goes away before any data comes.
    port_id report = *(port_id*)data;
    while (!has_data(find_thread(nullptr))) {
        if (port_count(report) < 0)
            return 5;
        snooze(5000);
    }
    thread_id sender;
    char buf[64] = {};
    int32 code = receive_data(&sender, buf, sizeof buf);
    strcat(buf, " back");
    send_data(sender, code + 1, buf, strlen(buf) + 1);
    return 0;
}

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    std::string cmd = argv[1];
    if (cmd == "pong" && argc == 5) {
        // Answers each message on one port with the same message on the other.
        port_id in = to_int(argv[2]), out = to_int(argv[3]);
        int32 count = to_int(argv[4]);
        char buf[4096];
        for (int32 i = 0; count < 0 || i < count; i++) {
            int32 code;
            ssize_t n = read_port(in, &code, buf, sizeof buf);
            if (n < 0)
                return 3;
            if (code == -1) {
                // Asked to stop: answers with the processor time it used, in µs.
                rusage usage {};
                getrusage(RUSAGE_SELF, &usage);
                int64 used = (int64)(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000000
                    + usage.ru_utime.tv_usec + usage.ru_stime.tv_usec;
                write_port(out, code, &used, sizeof used);
                return 0;
            }
            if (write_port(out, code, buf, n) != Y_OK)
                return 4;
        }
        return 0;
    }
    if (cmd == "objects" && argc == 3) {
        // Makes one object of each kind, reports their ids, and waits to be killed.
        port_id report = to_int(argv[2]);
        int32 ids[3];
        ids[0] = create_port(5, "peer port");
        ids[1] = create_sem(0, "peer sem");
        void* address;
        ids[2] = create_area("peer area", &address, Y_ANY_ADDRESS, 8192, Y_NO_LOCK, Y_READ_AREA | Y_WRITE_AREA);
        write_port(report, 1, ids, sizeof ids);
        // Until killed; or until the test's port is gone, should the test end first.
        while (port_count(report) >= 0)
            snooze(100000);
        return 5;
    }
    if (cmd == "serve-objects" && argc == 4) {
        // Makes a port, a semaphore, an area holding the text and a named
        // thread, reports their ids, then answers each message on its port
        // on the report port until killed or sent code 999. The thread keeps the semaphore's
        // counts: each it takes, it gives back twice.
        port_id report = to_int(argv[2]);
        static sem_id sem = create_sem(0, "served sem");
        int32 ids[5];
        ids[0] = create_port(5, "served port");
        ids[1] = sem;
        void* address;
        ids[2] = create_area("served area", &address, Y_ANY_ADDRESS, 4096, Y_NO_LOCK, Y_READ_AREA | Y_WRITE_AREA);
        strcpy((char*)address, argv[3]);
        ids[3] = spawn_thread([](void*) -> int32 {
            if (acquire_sem(sem) == Y_OK)
                release_sem_etc(sem, 2, 0);
            sem_id never = create_sem(0, "served never");
            return acquire_sem(never);
        }, "served worker", Y_NORMAL_PRIORITY, nullptr);
        resume_thread(ids[3]);
        ids[4] = getpid();
        write_port(report, 1, ids, sizeof ids);
        char buf[256];
        for (;;) {
            int32 code;
            ssize_t n = read_port_etc(ids[0], &code, buf, sizeof buf, Y_RELATIVE_TIMEOUT, 100000);
            if (n == Y_TIMED_OUT) {
                if (port_count(report) < 0)
                    return 5;   // the test ended first
                continue;
            }
            if (n >= 0 && code == 999)
                return 0;   // asked to leave
            if (n < 0 || write_port(report, code + 1, buf, n) != Y_OK)
                return 3;
        }
    }
    if (cmd == "area-write" && argc == 4) {
        area_id source = to_int(argv[2]);
        void* address;
        area_id clone = clone_area("peer clone", &address, Y_ANY_ADDRESS, Y_READ_AREA | Y_WRITE_AREA, source);
        if (clone < 0)
            return 3;
        strcpy((char*)address, argv[3]);
        return 0;
    }
    if (cmd == "area-create" && argc == 4) {
        // Creates an area with text in it, reports it, and waits for a code to leave.
        port_id report = to_int(argv[2]);
        void* address;
        area_id a = create_area("peer text", &address, Y_ANY_ADDRESS, 4096, Y_NO_LOCK, Y_READ_AREA | Y_WRITE_AREA);
        strcpy((char*)address, argv[3]);
        write_port(report, a, nullptr, 0);
        port_id wait = create_port(1, "peer wait");
        write_port(report, wait, nullptr, 0);
        int32 code;
        while (read_port_etc(wait, &code, nullptr, 0, Y_RELATIVE_TIMEOUT, 100000) == Y_TIMED_OUT) {
            if (port_count(report) < 0)
                return 5;
        }
        return 0;
    }
    if (cmd == "sem-release" && argc == 4) {
        return release_sem_etc(to_int(argv[2]), to_int(argv[3]), 0) == Y_OK ? 0 : 3;
    }
    if (cmd == "sem-acquire" && argc == 3) {
        status_t r = acquire_sem(to_int(argv[2]));
        return r == Y_OK ? 0 : r == Y_BAD_SEM_ID ? 10 : 3;
    }
    if (cmd == "named-thread" && argc == 4) {
        // A thread of the given name answers one block of thread data.
        static port_id report = to_int(argv[3]);
        thread_id t = spawn_thread(echo_thread, argv[2], Y_NORMAL_PRIORITY, &report);
        resume_thread(t);
        write_port(report, t, nullptr, 0);
        status_t v;
        wait_for_thread(t, &v);
        return 0;
    }
    if (cmd == "fill" && argc == 4) {
        // Writes messages until one write fails; exits with how many went in.
        port_id p = to_int(argv[2]);
        int32 n = 0;
        while (write_port(p, n, "x", 1) == Y_OK)
            n++;
        write_port(to_int(argv[3]), n, nullptr, 0);
        return n;
    }
    if (cmd == "read-one" && argc == 3) {
        int32 code;
        ssize_t n = read_port(to_int(argv[2]), &code, nullptr, 0);
        return n == Y_BAD_PORT_ID ? 10 : n < 0 ? 3 : 0;
    }
    if (cmd == "exit" && argc == 3)
        return to_int(argv[2]);
    if (cmd == "env" && argc == 3) {
        const char* v = getenv(argv[2]);
        return v && strcmp(v, "yes") == 0 ? 0 : 3;
    }
    if (cmd == "cwd" && argc == 3) {
        // Writes the folder it started in into the file.
        char cwd[4096];
        FILE* f = fopen(argv[2], "w");
        if (!f || !getcwd(cwd, sizeof cwd))
            return 3;
        fputs(cwd, f);
        return fclose(f) == 0 ? 0 : 3;
    }
    if (cmd == "tz" && argc == 3) {
        // The zone this team reads local time in, after its first kernel call.
        find_thread(nullptr);
        const char* v = getenv("TZ");
        return v && strcmp(v, argv[2]) == 0 ? 0 : 3;
    }
    if (cmd == "load-and-leave" && argc == 4) {
        // Loads a team, never resumes it, reports it and ends.
        const char* args[] = {argv[0], "exit", "0", nullptr};
        thread_id team = load_image(3, args, nullptr);
        write_port(to_int(argv[2]), team, nullptr, 0);
        return team > 0 ? 0 : 3;
    }
    if (cmd == "start-waiter" && argc == 3) {
        // Starts a team that writes its process id to the file and then
        // waits on a port no one writes; ends without waiting for it.
        const char* args[] = {argv[0], "wait-forever", argv[2], nullptr};
        thread_id team = load_image(3, args, nullptr);
        return team > 0 && resume_thread(team) == Y_OK ? 0 : 3;
    }
    if (cmd == "start-leaver" && argc == 3) {
        // Starts a shell team that leaves a child running, its process id
        // in the file, and ends; ends without waiting for it.
        const std::string script = "sleep 300 & echo $! > '" + std::string(argv[2]) + "'";
        const char* args[] = {"/bin/sh", "-c", script.c_str(), nullptr};
        thread_id team = load_image(3, args, nullptr);
        return team > 0 && resume_thread(team) == Y_OK ? 0 : 3;
    }
    if (cmd == "wait-forever" && argc == 3) {
        port_id p = create_port(1, "never written");
        FILE* f = fopen(argv[2], "w");
        if (!f)
            return 3;
        fprintf(f, "%d\n", (int)getpid());
        fclose(f);
        int32 code;
        read_port(p, &code, nullptr, 0);
        return 0;
    }
    if (cmd == "team-and-wait" && argc == 3) {
        // Writes its team's number to the file and waits on a port no one
        // writes.
        port_id p = create_port(1, "never written");
        FILE* f = fopen(argv[2], "w");
        if (!f)
            return 3;
        fprintf(f, "%d\n", (int)current_team());
        fclose(f);
        int32 code;
        read_port(p, &code, nullptr, 0);
        return 0;
    }
    if (cmd == "session") {
        // Leads a session of its own; 0 when it also has a terminal.
        if (getsid(0) != getpid())
            return 3;
        int tty = open("/dev/tty", O_RDWR);
        if (tty < 0)
            return 4;
        close(tty);
        return 0;
    }
    if (cmd == "keep-port") {
        // A port given to the system team outlives this team.
        port_id p = create_port(1, "kept port");
        return set_port_owner(p, Y_SYSTEM_TEAM) == Y_OK ? 0 : 3;
    }
    if (cmd == "self-check") {
        // A few calls in a team of its own.
        port_id p = create_port(1, "self check");
        int32 code = 0;
        if (write_port(p, 5, "x", 1) != Y_OK || read_port(p, &code, nullptr, 0) != 0 || code != 5)
            return 3;
        if (find_thread(nullptr) != current_team() || find_port("self check") != p)
            return 4;
        return 0;
    }
    if (cmd == "hammer" && argc == 4) {
        // Takes and leaves the port's and the semaphore's locks all the
        // time, until killed: stopped at any moment, it may hold one.
        port_id p = to_int(argv[2]);
        sem_id s = to_int(argv[3]);
        char byte = 'h';
        for (;;) {
            int32 code;
            write_port_etc(p, 1, &byte, 1, Y_RELATIVE_TIMEOUT, 0);
            read_port_etc(p, &code, &byte, 1, Y_RELATIVE_TIMEOUT, 0);
            if (acquire_sem_etc(s, 1, Y_RELATIVE_TIMEOUT, 0) == Y_OK)
                release_sem(s);
            int32 count;
            get_sem_count(s, &count);
        }
    }
    if (cmd == "alloc-churn" && argc == 4) {
        // Fills the semaphore table to N, says so on the port, then creates
        // and deletes semaphores and ports until killed: stopped at any
        // moment, it is most likely inside an allocation.
        const int32 fill = to_int(argv[2]);
        for (int32 i = 0; i < fill; i++)
            if (create_sem(0, "filler") < 0)
                return 3;
        write_port(to_int(argv[3]), 1, nullptr, 0);
        for (;;) {
            sem_id sem = create_sem(0, "churn");
            if (sem >= 0)
                delete_sem(sem);
            port_id port = create_port(1, "churn");
            if (port >= 0)
                delete_port(port);
        }
    }
    if (cmd == "sem-take" && argc == 5) {
        // Takes a count of another team's semaphore, says so, and waits to be killed.
        sem_id s = to_int(argv[2]);
        if (acquire_sem_etc(s, to_int(argv[3]), Y_RELATIVE_TIMEOUT, 10000000) != Y_OK)
            return 3;
        write_port(to_int(argv[4]), 1, nullptr, 0);
        snooze(60000000);
        return 0;
    }
    if (cmd == "crash" && argc == 3) {
        // Ends by a fault or an abort, leaving no core file behind.
        rlimit none = {0, 0};
        setrlimit(RLIMIT_CORE, &none);
        if (strcmp(argv[2], "segv") == 0) {
            // The host's own end of a fault, not a sanitizer's report and exit.
            signal(SIGSEGV, SIG_DFL);
            volatile int* nowhere = reinterpret_cast<volatile int*>(getenv("VERDAN_PEER_NO_SUCH_VARIABLE"));
            *nowhere = 1;
        }
        if (strcmp(argv[2], "abort") == 0)
            abort();
        return 2;
    }
    if (cmd == "debugger") {
        debugger("peer stops here");
    }
    return 2;
}
