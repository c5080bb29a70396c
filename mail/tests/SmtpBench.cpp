// Sending 1,000 queued messages of 10 KB to aiosmtpd: Postwick's SMTP
// session against Python's smtplib (the baseline) sending the same files
// over one connection and removing each once sent, in one network
// namespace.

#include "SmtpSession.h"

#include "ground/FindDirectory.h"
#include "ground/Kernel.h"
#include "post/MailMessage.h"
#include <testing/BenchRatio.h>
#include <testing/BenchRoot.h>
#include <testing/NetNamespace.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

// Points at the namespace that main holds on its stack, so it is valid only while main runs. The
// baseline needs it to start Python where the sink listens.
verdan_test::NetNamespace* gNs;
std::string gDir, gOut;

// Drops every line, so that storing log text is no part of the measured time.
class NoLog : public MailLog {
public:
    void Append(const char*, int32, const char*, int32, bool) override {}
};

// Names starting with a dot are left out, which also covers "." and "..". A folder that cannot be
// opened counts as 0, the same as an empty one.
int count_files(const std::string& folder)
{
    int n = 0;
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* e = readdir(dir))
            n += e->d_name[0] != '.';
        closedir(dir);
    }
    return n;
}

// Rebuilds the queue from nothing, as a run uses it up. The body is 128 lines of 78 letters and a
// newline: 128 * 79 = 10,112 bytes, the 10 KB of the title.
void fill_queue()
{
    (void)!system(("rm -rf '" + gOut + "'").c_str());
    std::string body;
    for (int k = 0; k < 128; k++)
        body += std::string(78, (char)('a' + k % 26)) + "\n";
    for (int i = 0; i < 1000; i++) {
        YMailMessage message;
        message.AddHeaderField("From: ", "Bench <alice@example.org>");
        message.AddHeaderField("To: ", "bob@example.org");
        message.AddHeaderField("Subject: ", ("message " + std::to_string(i)).c_str());
        message.AddContent(body.data(), (int32)body.size());
        // The first argument leaves the message queued instead of sending it now; the second asks
        // for its removal once sent, which the check for an empty folder in Send depends on.
        message.Send(false, true);
    }
}

void Send(benchmark::State& state, bool postwick)
{
    for (auto _ : state) {
        // Writing 1,000 files is kept out of the measurement; the clock runs again only when the
        // queue is full.
        state.PauseTiming();
        fill_queue();
        state.ResumeTiming();
        if (postwick) {
            NoLog log;
            MailStatus status;
            SmtpSession session(log, status);
            if (session.SendMail("127.0.0.1") != Y_OK)
                state.SkipWithError("the send failed");
        } else if (gNs->Run("/usr/bin/python3 " + gDir + "/send.py '" + gOut + "'") != 0) {
            state.SkipWithError("smtplib failed");
        }
        // A time counts only if the whole queue went out, so files left behind turn the run into
        // an error even when the sender reported success.
        if (count_files(gOut) != 0)
            state.SkipWithError("messages were left in the queue");
    }
}

}   // namespace

// Both sides wait mostly for the same Python server, whose pace drifts with
// the machine's load: five runs each, interleaved, and their means compared.
BENCHMARK_CAPTURE(Send, baseline_python_smtplib, false)
    ->Iterations(1)->Repetitions(5)->Unit(benchmark::kMillisecond)->UseRealTime();
// The captured names become "Send/postwick" and "Send/baseline_python_smtplib". PrintRatio in main
// looks them up by that text, so both places have to change together. Real time is used because
// CPU time would leave out the waiting for the server.
BENCHMARK_CAPTURE(Send, postwick, true)->Iterations(1)->Repetitions(5)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
    // A writable array, since mkdtemp replaces the X characters in place.
    char root[] = "/tmp/verdan-bench-XXXXXX";
    if (!mkdtemp(root))
        return 1;
    // mkdtemp gives access to the owner alone; 0755 lets processes of other users enter the root
    // too.
    chmod(root, 0755);
    gDir = root;
    // Both variables have to be set before find_directory and load_image, and the programs started
    // later inherit them.
    setenv("VERDAN_ROOT", root, 1);
    std::string bin = VERDAN_BINARY_DIR;
    setenv("VERDAN_KERNEL_SERVICE", (bin + "/bin/verdan_kernel").c_str(), 1);
    if (system("/usr/bin/python3 -c 'import aiosmtpd' 2>/dev/null") != 0) {
        fprintf(stderr, "aiosmtpd is missing: install the package python3-aiosmtpd\n");
        return 1;
    }
    verdan_test::NetNamespace ns;
    if (!ns.Ok()) {
        fprintf(stderr, "cannot make a network namespace (needs root and iproute2)\n");
        return 1;
    }
    gNs = &ns;
    std::string home;
    find_directory(Y_USER_DIRECTORY, &home, true);
    gOut = home + "/mail/out";
    // The temporary stream is closed at the end of this statement, so the script is complete on
    // disk before a run starts it.
    std::ofstream(gDir + "/send.py") << "import os, smtplib, sys\n"
                                        "folder = sys.argv[1]\n"
                                        "s = smtplib.SMTP('127.0.0.1', 25)\n"
                                        "s.helo('bench')\n"
                                        "for name in os.listdir(folder):\n"
                                        "    path = os.path.join(folder, name)\n"
                                        "    with open(path, 'rb') as f:\n"
                                        "        data = f.read()\n"
                                        "    s.sendmail('<alice@example.org>', ['<bob@example.org>'], data)\n"
                                        "    os.remove(path)\n"
                                        "s.quit()\n";
    std::string server = bin + "/bin/net_server";
    const char* netArgs[] = {server.c_str(), "--netns", ns.Name().c_str(), nullptr};
    // The count of 3 leaves out the closing null. The new team's main thread does not run until
    // resume_thread.
    thread_id net = load_image(3, netArgs, nullptr);
    if (net < 0)
        return 1;
    resume_thread(net);
    // At most 3,000 naps of 10 ms, about 30 s, for the socket server's thread to appear.
    for (int i = 0; i < 3000 && find_thread("socket server") < 0; i++)
        snooze(10000);
    mkdir((gDir + "/sink").c_str(), 0755);
    // "exec" puts Python in the place of the shell, so the pid kept here is the sink itself and
    // Stop reaches it.
    pid_t sink = ns.Spawn(std::string("exec /usr/bin/python3 ") + VERDAN_SOURCE_DIR
        + "/mail/tests/data/smtp_recorder.py " + gDir + "/sink 25 --sink");
    struct stat info;
    // Waits for the sink's "ready" file, up to 300 * 100 ms = 30 s, so that the first run does not
    // meet a closed port.
    for (int i = 0; i < 300 && stat((gDir + "/sink/ready").c_str(), &info) != 0; i++)
        snooze(100000);
    printf("baseline: Python's smtplib sending the same 1,000 queued files of 10 KB over one connection to the "
           "same aiosmtpd and removing each once sent\n");
    // A copy of the arguments with room for one more flag. Initialize takes out the flags it knows
    // and lowers count to match.
    std::vector<char*> args(argv, argv + argc);
    char interleave[] = "--benchmark_enable_random_interleaving=true";
    args.push_back(interleave);
    int count = (int)args.size();
    benchmark::Initialize(&count, args.data());
    verdan_test::BenchTimes times;
    benchmark::RunSpecifiedBenchmarks(&times);
    // Has to follow the run, which is what fills in the times.
    times.PrintRatio("Sending 1,000 messages with Postwick", "Send/postwick", "Send/baseline_python_smtplib",
        "goal: as fast or faster");
    benchmark::Shutdown();
    ns.Stop(sink);
    kill_team(net);
    status_t exitValue;
    wait_for_thread(net, &exitValue);
    // The root goes once this program has ended: removed now, its kernel
    // service would end this program with the root's teams.
    verdan_test::remove_root_after_exit(root);
    return 0;
}
