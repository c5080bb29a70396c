// Fetching 1,000 messages of 10 KB from dovecot: Postwick's POP3 session,
// and Postwick the program with its status window and log shown, against
// Python's poplib writing the same files, and against fetchmail delivering
// each message through an MDA (a shell writing it to a file), in one network
// namespace.

#include "PopSession.h"

#include "MailPeers.h"

#include "DisplayControl.h"
#include "YMessenger.h"
#include "post/MailDefs.h"
#include "post/MailSettings.h"
#include "sockit/NetSettings.h"
#include <testing/TestRoot.h>

#include "ground/FindDirectory.h"
#include "ground/Kernel.h"
#include <testing/BenchRatio.h>
#include <testing/BenchRoot.h>
#include <testing/NetNamespace.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <map>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/stat.h>

namespace {

// Fetches the same 1,000 messages four ways, times each way, and compares the files that the
// poplib script and Postwick leave behind. main prepares a temporary root, dovecot and the socket
// server in one network namespace, fills in these globals, and then runs the registered
// benchmarks, which take their paths and namespace from here. Each benchmark refills the mailbox
// with the clock paused, because a fetch empties it on the server. The ratios and the file
// comparison come after all the runs, and the processes are stopped last.
verdan_test::NetNamespace* gNs;
std::string gDir;
std::string gIn;   // Postwick's mail/in folder
bool gShown = false;   // Postwick runs with its status window and log shown

// The names and bytes of every file in a folder.
std::map<std::string, std::string> folder_files(const std::string& folder)
{
    // Sorted by name, so two folders with the same files compare equal whatever order readdir
    // gives them in.
    std::map<std::string, std::string> files;
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* e = readdir(dir)) {
            // Leaves out "." and ".." as well as hidden files.
            if (e->d_name[0] == '.')
                continue;
            std::ifstream in(folder + "/" + e->d_name, std::ios::binary);
            // The empty braces are the end-of-stream iterator, so the file is read whole, CR LF
            // included. A file that cannot be opened counts as an empty one.
            files[e->d_name] = std::string(std::istreambuf_iterator<char>(in), {});
        }
        closedir(dir);
    }
    return files;
}

// Keeps the session's last log text, told when a fetch fails.
class NoLog : public MailLog {
public:
    void Append(const char* prefix, int32, const char* text, int32 length, bool endLine) override
    {
        // A null prefix has to become "" here, since building a std::string from a null pointer is
        // undefined. The text is taken by its length and needs no terminator.
        fTail += std::string(prefix ? prefix : "") + std::string(text, length) + (endLine ? "\n" : "");
        // Cutting to 1,024 bytes only once 2,048 are passed bounds the memory without moving the
        // text at every append. At 2,100 bytes, the first 1,076 go.
        if (fTail.size() > 2048)
            fTail.erase(0, fTail.size() - 1024);
    }
    std::string fTail;
};

// Called with the clock paused, since the half second of sleep and the 1,000 file writes belong to
// no contender.
void fill_mailbox()
{
    // The last session's dovecot may still sync the mailbox as it ends; if
    // it saw the first new files, its index would hide the rest from the
    // next session (both sides met that now and then). Let it end, and drop
    // the index so that the next session reads the folder whole.
    snooze(500000);
    // 78 letters and CR LF make 80 bytes a line, and 128 such lines make a body of 10,240 bytes.
    // The letter starts again at 'a' after 26 lines.
    std::string body;
    for (int k = 0; k < 128; k++)
        body += std::string(78, 'a' + k % 26) + "\r\n";
    // Sender and date are the same in every message, so the stored names differ only in their
    // number. This makes the search for a free number part of what is measured.
    for (int i = 0; i < 1000; i++) {
        std::ofstream(gDir + "/Maildir/new/" + std::to_string(i) + ".bench:2,", std::ios::binary)
            << "From: Bench <b@example.org>\r\nSubject: message " << i
            << "\r\nDate: Tue, 15 Nov 1994 08:12:31 +0000\r\n\r\n"
            << body;
    }
    // The files were just written by this program's user, while dovecot opens the mailbox as
    // dovenull and must be able to delete from it.
    gNs->Run("rm -f " + gDir + "/Maildir/dovecot* && chown -R dovenull:dovenull " + gDir + "/Maildir");
}

// fetchmail, one poll, each message handed to its MDA.
void FetchmailFetch(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        fill_mailbox();
        (void)!system(("rm -rf " + gDir + "/mda; mkdir -p " + gDir + "/mda").c_str());
        state.ResumeTiming();
        // The measured time includes starting fetchmail and one shell for each message.
        if (gNs->Run("fetchmail -f " + gDir + "/fetchmailrc --pidfile " + gDir + "/fetchmail.pid -s") != 0) {
            state.SkipWithError("fetchmail failed");
            continue;
        }
        state.PauseTiming();
        // The MDA names each file after its shell's process number. A number used twice would
        // overwrite a file, so the count shows lost messages that the exit status does not.
        size_t delivered = folder_files(gDir + "/mda").size();
        if (delivered != 1000) {
            std::string why = "fetchmail delivered " + std::to_string(delivered) + " messages";
            state.SkipWithError(why.c_str());
        }
        // The clock must run again before the iteration ends, because the library stops it there
        // itself.
        state.ResumeTiming();
    }
}

// With `postwick` true the session runs inside this process; with false a Python script does the
// same work, and starting its interpreter is part of the time.
void Fetch(benchmark::State& state, bool postwick)
{
    for (auto _ : state) {
        state.PauseTiming();
        fill_mailbox();
        // Each keeps its files until the end, where they are compared.
        if (postwick)
            (void)!system(("rm -rf " + gIn).c_str());
        else
            (void)!system(("rm -rf " + gDir + "/out; mkdir -p " + gDir + "/out").c_str());
        state.ResumeTiming();
        // The session makes its mail folder again after the removal above. The script only opens
        // files in an existing folder, which is why its folder was made beforehand.
        if (postwick) {
            NoLog log;
            MailStatus status;
            PopSession session(log, status);
            // A writable buffer of 32 bytes, because the session may put a prompted password into
            // it.
            char password[32] = "secret";
            int32 count = 0;
            status_t result = session.CheckMail("alice", password, "127.0.0.1", &count);
            // Y_OK alone does not prove a fetch: a session cancelled at its password prompt also
            // returns Y_OK, with a count of 0. Hence both are checked.
            if (result != Y_OK || count != 1000) {
                std::string why = "the fetch failed: status " + std::to_string(result) + ", "
                    + std::to_string(count) + " messages";
                // The benchmark report carries only the short reason, so the end of the exchange
                // with the server goes to stderr.
                fprintf(stderr, "%s\n%s", why.c_str(), log.fTail.c_str());
                state.SkipWithError(why.c_str());
            }
        } else if (gNs->Run("python3 " + gDir + "/fetch.py " + gDir + "/out") != 0) {
            state.SkipWithError("poplib failed");
        }
    }
}

// Postwick the program, its status window and log on the screen: each
// check asked as a client asks it, answered once the fetch is done.
void FetchShown(benchmark::State& state)
{
    // Decided by main before the benchmarks run. Without the window there is nothing comparable to
    // time, so the run is marked as failed and the loop is not entered.
    if (!gShown) {
        state.SkipWithError("Postwick with its status window did not start");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        fill_mailbox();
        (void)!system(("rm -rf " + gIn).c_str());
        state.ResumeTiming();
        // Starts at 0, so a reply that leaves the count alone fails the check below.
        int32 count = 0;
        status_t result = check_for_mail(&count);
        if (result != Y_OK || count != 1000) {
            std::string why = "the fetch failed: status " + std::to_string(result) + ", " + std::to_string(count)
                + " messages";
            state.SkipWithError(why.c_str());
        }
    }
}

// The status window of the running Postwick; false when it is not shown.
bool status_window(const yeb::display::DisplayControl& control, yeb::display::WindowInfo* found)
{
    // Listed afresh at each call, since main polls this until the window appears. `found` is
    // written only when the result is true.
    std::vector<yeb::display::WindowInfo> windows;
    control.ListWindows(&windows);
    for (const yeb::display::WindowInfo& w : windows)
        if (w.title == "E-mail Status" && !w.hidden) {
            *found = w;
            return true;
        }
    return false;
}

}   // namespace

// Real time is used in all four, because much of the work happens in other processes whose CPU
// time this one would not show. One iteration is enough, as it already covers 1,000 messages.
BENCHMARK_CAPTURE(Fetch, baseline_python_poplib, false)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
// Named by hand to stand under "Fetch/" with the others; main looks the results up by these names.
BENCHMARK(FetchmailFetch)->Name("Fetch/baseline_fetchmail_mda")->Iterations(1)->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(Fetch, postwick, true)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
// Registered last, and it empties mail/in before fetching. In a full run with the window shown,
// the files main compares with the baseline are therefore the ones this benchmark stored.
BENCHMARK(FetchShown)->Name("Fetch/postwick_status_window_log")->Iterations(1)->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The order matters: environment first, then namespace, folders, socket server and dovecot, and
// Postwick after these. Stopping starts with Postwick, so that its servers are still there while
// it quits.
int main(int argc, char** argv)
{
    char root[] = "/tmp/verdan-bench-XXXXXX";
    if (!mkdtemp(root))
        return 1;
    // mkdtemp makes the folder for its owner alone, but dovecot's processes running as dovenull
    // must pass through it to the mailbox.
    chmod(root, 0755);
    gDir = std::string(root) + "/dovecot";
    // Set ahead of find_directory and of every program started below, since a later change would
    // not reach what had already read it.
    setenv("VERDAN_ROOT", root, 1);
    std::string bin = VERDAN_BINARY_DIR;
    setenv("VERDAN_KERNEL_SERVICE", (bin + "/bin/verdan_kernel").c_str(), 1);
    if (!verdan_test::NetNamespace::HaveProgram("dovecot")) {
        fprintf(stderr, "dovecot is missing: install the package dovecot-pop3d\n");
        return 1;
    }
    verdan_test::NetNamespace ns;
    if (!ns.Ok()) {
        fprintf(stderr, "cannot make a network namespace (needs root and iproute2)\n");
        return 1;
    }
    // Points at a local of main, which is enough because the benchmarks run only inside main's
    // call below.
    gNs = &ns;
    std::string home;
    if (find_directory(Y_USER_DIRECTORY, &home, true) != Y_OK)
        return 1;
    gIn = home + "/mail/in";
    // mkdir makes one level at a time, so the empty entry creates the dovecot folder itself first,
    // and Maildir comes before its subfolders.
    for (const char* d : {"", "/run", "/state", "/home", "/Maildir", "/Maildir/new", "/Maildir/cur", "/Maildir/tmp"})
        mkdir((gDir + d).c_str(), 0755);
    // The temporary stream closes at the end of the statement, so the file is complete on disk
    // before dovecot starts. The same holds for the other files written this way.
    std::ofstream(gDir + "/passwd") << "alice:{PLAIN}secret\n";
    std::ofstream(gDir + "/dovecot.conf")
        << "protocols = pop3\nlisten = 127.0.0.1\nbase_dir = " << gDir << "/run\nstate_dir = " << gDir
        << "/state\nlog_path = " << gDir << "/dovecot.log\nssl = no\ndisable_plaintext_auth = no\n"
        << "mail_location = maildir:" << gDir << "/Maildir\ndefault_internal_user = root\n"
        << "default_internal_group = root\ndefault_login_user = dovenull\nfirst_valid_uid = 0\n"
        << "passdb {\n driver = passwd-file\n args = scheme=PLAIN username_format=%u " << gDir << "/passwd\n}\n"
        << "userdb {\n driver = static\n args = uid=dovenull gid=dovenull home=" << gDir << "/home\n}\n"
        << "service anvil {\n chroot =\n}\nservice pop3-login {\n chroot =\n}\n"
        << "service imap-urlauth-login {\n chroot =\n}\n";
    // The baseline stores what Postwick stores: the same bytes under the same
    // names (sender name and date stamp, then the smallest free number),
    // each file made once, and syncs before deleting on the server.
    std::ofstream(gDir + "/fetch.py")
        << "import email.utils, os, poplib, sys, time\n"
           "def sender_name(value):\n"
           "    value = value.lstrip(' \\t')\n"
           "    name = ''\n"
           "    for i, c in enumerate(value[:255]):\n"
           "        if c in '\"\\'':\n"
           "            continue\n"
           "        if c == '<' and i > 0 and value[i - 1] == ' ':\n"
           "            name = name[:-1] if name.endswith(' ') else name\n"
           "            break\n"
           "        name += c\n"
           "    return name\n"
           "def base_name(lines):\n"
           "    sender, when = '', 0\n"
           "    for line in lines:\n"
           "        if not line:\n"
           "            break\n"
           "        text = line.decode('latin-1')\n"
           "        key = text[:5].lower()\n"
           "        if key == 'from:':\n"
           "            sender = sender_name(text[6:])\n"
           "        elif key == 'date:':\n"
           "            parsed = email.utils.parsedate_tz(text[6:])\n"
           "            when = email.utils.mktime_tz(parsed) if parsed else 0\n"
           "    if not sender:\n"
           "        return None\n"
           "    base = sender.replace('/', '_')\n"
           "    if when:\n"
           "        base += '_' + time.strftime('%m%d%y%H%M%S', time.localtime(when))\n"
           "    return base\n"
           "p = poplib.POP3('127.0.0.1', 110)\np.user('alice')\np.pass_('secret')\n"
           "count = p.stat()[0]\n"
           "numbers = {}\n"
           "for i in range(1, count + 1):\n"
           "    lines = p.retr(i)[1]\n"
           "    base = base_name(lines) or 'email_'\n"
           "    number = numbers.get(base, 0 if base == 'email_' else 1)\n"
           "    while True:\n"
           "        name = base + ('' if base == 'email_' else ':') + str(number)\n"
           "        try:\n"
           "            f = open(os.path.join(sys.argv[1], name), 'xb')\n"
           "            break\n"
           "        except FileExistsError:\n"
           "            number += 1\n"
           "    numbers[base] = number + 1\n"
           "    with f:\n"
           "        f.write(b''.join(l + b'\\r\\n' for l in lines))\n"
           "os.sync()\n"
           "for i in range(1, count + 1):\n    p.dele(i)\n"
           "p.quit()\n";
    // fetchmail's MDA writes each message to a file of its own.
    {
        // "fetchall" with "no keep" takes every message and deletes it on the server, as the other
        // contenders do. The inner quotes keep the outer shell from expanding $$, so each
        // message's own shell puts in its process number.
        std::ofstream(gDir + "/fetchmailrc") << "set no syslog\nset no bouncemail\n"
            << "poll 127.0.0.1 protocol pop3 port 110 timeout 60\n"
            << "  user alice password secret fetchall no keep no rewrite\n"
            << "  sslproto '' no sslcertck\n"
            << "  mda \"/bin/sh -c 'cat > " << gDir << "/mda/$$'\"\n";
        // fetchmail refuses a control file that other users may read, and this one holds a
        // password.
        chmod((gDir + "/fetchmailrc").c_str(), 0600);
    }
    std::string server = bin + "/bin/net_server";
    const char* netArgs[] = {server.c_str(), "--netns", ns.Name().c_str(), nullptr};
    // The count is 3 because the closing nullptr is not an argument. The new program's first
    // thread stays suspended until resume_thread.
    thread_id net = load_image(3, netArgs, nullptr);
    if (net < 0)
        return 1;
    resume_thread(net);
    // Looks every 10 ms, for at most 30 seconds, for the thread that shows the server is up.
    for (int i = 0; i < 3000 && find_thread("socket server") < 0; i++)
        snooze(10000);
    ns.Run("chown -R dovenull:dovenull " + gDir + "/home");
    // exec puts dovecot in place of the shell, so the process number kept here is dovecot's own
    // and the signal at the end reaches it.
    pid_t dovecot = ns.Spawn("exec dovecot -F -c " + gDir + "/dovecot.conf");
    // The space after 110 in the pattern keeps a port such as 1100 from matching. 300 tries with
    // pauses of 100 ms give at least 30 seconds.
    for (int i = 0; i < 300 && ns.Run("ss -ltn | grep -q '127.0.0.1:110 '") != 0; i++)
        snooze(100000);
    // Postwick the program, checking only when asked, with its status
    // window and the log shown (the 5,000-line log scrolling on).
    verdan_test::Services services;
    yeb::display::DisplayControl control;
    team_id postwick = -1;
    {
        mail_pop_account account = dovecot_account();
        mail_notification notification {true, false};
        yeb::display::WindowInfo window;
        // Each step runs only if the one before it worked. The settings are stored before Postwick
        // starts and reads them, and display and registrar are up by then. `postwick` keeps its
        // team even when a later wait fails, so the end of main can still stop it.
        if (set_pop_account(&account) == Y_OK && set_mail_notification(&notification) == Y_OK
            && _netconfig_set(Y_MAIL_SECTION, Y_MAIL_KEY_LOG, "1") == Y_OK && services.StartDisplay("640x480") == Y_OK
            && services.StartRegistrar() == Y_OK
            && (postwick = verdan_test::start_team(bin + "/bin/Postwick")) >= 0
            && verdan_test::wait_until([] { return YMessenger(Y_MAIL_DAEMON_SIGNATURE).IsValid(); }, 30000000)
            && verdan_test::wait_until([&] { return status_window(control, &window); }, 30000000))
            gShown = window.frame.Height() == 93 + 101;
        // Reached also when an earlier step of the chain failed. The other three benchmarks do not
        // need the window and still run.
        if (!gShown)
            fprintf(stderr, "Postwick did not show its status window with the log\n");
    }
    printf("baselines: Python's poplib fetching the same 1,000 messages of 10 KB from the same dovecot "
           "and storing the same files (names and bytes); fetchmail delivering them through an MDA\n");
    if (!verdan_test::NetNamespace::HaveProgram("fetchmail"))
        printf("fetchmail is missing: install the package fetchmail\n");
    benchmark::Initialize(&argc, argv);
    verdan_test::BenchTimes times;
    benchmark::RunSpecifiedBenchmarks(&times);
    auto mine = folder_files(gIn), theirs = folder_files(gDir + "/out");
    // The size is tested too, because two empty folders would also compare equal.
    if (mine.size() != 1000 || mine != theirs)
        printf("the baseline did not store the same files as Postwick (%zu and %zu files)\n", theirs.size(),
            mine.size());
    else
        printf("both stored the same 1,000 files (names and bytes)\n");
    times.PrintRatio("Fetching 1,000 messages with Postwick", "Fetch/postwick", "Fetch/baseline_python_poplib",
        "goal: as fast or faster");
    times.PrintRatio("Fetching 1,000 messages with Postwick, against fetchmail through an MDA", "Fetch/postwick",
        "Fetch/baseline_fetchmail_mda", "goal: as fast or faster");
    yeb::display::WindowInfo window;
    // Looked up again, as the earlier WindowInfo went out of scope and the window may have closed
    // during the runs.
    if (gShown && status_window(control, &window)) {
        std::vector<yeb::display::ViewInfo> views;
        control.ListViews(window, &views, nullptr, yeb::display::DisplayControl::kWholeTexts, "log");
        // Counts line ends in the log's text; without a matching view the count is 0.
        size_t lines = views.empty() ? 0 : (size_t)std::count(views[0].text.begin(), views[0].text.end(), '\n');
        printf("Postwick's status window was shown, %.0f x %.0f, with its log of %zu lines\n",
            window.frame.Width(), window.frame.Height(), lines);
    }
    times.PrintRatio("Fetching 1,000 messages with Postwick's status window and log shown, against fetchmail "
                     "through an MDA",
        "Fetch/postwick_status_window_log", "Fetch/baseline_fetchmail_mda", "goal: as fast or faster");
    benchmark::Shutdown();
    // Asks Postwick to quit and gives it 30 seconds before stopping it by force. The team is -1
    // when it was not started.
    if (postwick >= 0) {
        YMessenger(Y_MAIL_DAEMON_SIGNATURE).SendMessage(Y_QUIT_REQUESTED);
        if (verdan_test::wait_team(postwick, 30000000) != Y_OK)
            verdan_test::stop_team(postwick);
    }
    services.StopAll();
    ns.Stop(dovecot, 15);
    kill_team(net);
    status_t exitValue;
    // Waits until the socket server is really gone before the root is given up for removal.
    wait_for_thread(net, &exitValue);
    // The root goes once this program has ended: removed now, its kernel
    // service would end this program with the root's teams.
    verdan_test::remove_root_after_exit(root);
    return 0;
}
