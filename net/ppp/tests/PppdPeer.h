#pragma once
// A real pppd as the far end of a serial line. This machine's kernel has
// no PPP, so pppd runs inside user-mode Linux: the host's root read-only
// through hostfs, tmpfs over /run and /etc/ppp (where the PAP secret is
// written), the test's folder writable, and the guest's ssl1 on the pty
// given. The guest has no network device but the PPP link itself; a socat
// echo listens on its side of the link, and a socat that sends a file.

#include "ground/DeviceDriver.h"

#include <testing/TestRoot.h>

#include <climits>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <string>
#include <cerrno>
#include <cstring>
#include <vector>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace verdan_test {

// The host pty at the far end of a port that is open (empty when the port
// is not opened within 30 s).
inline std::string far_end(const std::string& port)
{
    std::string link = hardware_state_folder() + "/ports/" + port;
    std::string path;
    wait_until(
        [&] {
            char resolved[PATH_MAX];
            if (!realpath(link.c_str(), resolved))
                return false;
            path = resolved;
            return true;
        },
        30000000);
    return path;
}

class PppdPeer {
public:
    static constexpr const char* kKernel = "/usr/bin/linux.uml";
    static constexpr const char* kGuestAddress = "10.9.0.1";
    static constexpr const char* kOurAddress = "10.9.0.2";
    static constexpr int kEchoPort = 7000;
    // Sends the file "send-file" of the folder to whoever connects, then closes.
    static constexpr int kSendPort = 7002;

    // Empty when everything the peer needs is installed, else what is
    // missing and which package brings it.
    static std::string Missing()
    {
        struct stat st;
        if (stat(kKernel, &st) != 0)
            return "linux.uml is missing: install the package user-mode-linux";
        if (stat(ModulesFolder().c_str(), &st) != 0)
            return "the ppp modules of user-mode Linux are missing: install the package user-mode-linux";
        if (stat("/usr/sbin/pppd", &st) != 0)
            return "pppd is missing: install the package ppp";
        if (stat("/usr/sbin/insmod", &st) != 0 && stat("/sbin/insmod", &st) != 0)
            return "insmod is missing: install the package kmod";
        if (stat("/usr/bin/socat", &st) != 0)
            return "socat is missing: install the package socat";
        return "";
    }

    static std::string ModulesFolder()
    {
        std::string kernel = run_command(std::string(kKernel) + " --version 2>/dev/null");
        while (!kernel.empty() && (kernel.back() == '\n' || kernel.back() == ' '))
            kernel.pop_back();
        return "/usr/lib/uml/modules/" + kernel + "/kernel";
    }

    // `folder`: a fresh folder of the test (pppd's log and the guest's
    // files go there). `tty`: the host pty the guest's ssl1 opens.
    // `pppdOptions` are added to pppd's command line.
    PppdPeer(const std::string& folder, const std::string& tty, const std::string& user,
        const std::string& password, const std::string& pppdOptions = "")
        : fFolder(folder)
    {
        mkdir(folder.c_str(), 0700);
        std::string m = ModulesFolder();
        std::ofstream init(folder + "/init.sh");
        init << "#!/bin/sh\n"
                "export PATH=/usr/sbin:/usr/bin:/sbin:/bin\n"
                "mount -t proc proc /proc\n"
                "mount -t sysfs sys /sys\n"
                "mount -t tmpfs tmpfs /run\n"
                "mount -t tmpfs tmpfs /etc/ppp\n"
                "mount -t devtmpfs none /dev 2>/dev/null\n"
                "mount -t hostfs -o " << folder << " none " << folder << "\n"
                "for k in lib/crc-ccitt drivers/net/slip/slhc drivers/net/ppp/ppp_generic drivers/net/ppp/ppp_async; do\n"
                "  insmod " << m << "/$k.ko\n"
                "done\n"
                "ip link set lo up 2>/dev/null\n"
                "printf '\"%s\" * \"%s\" *\\n' '" << Quoted(user) << "' '" << Quoted(password) << "' > /etc/ppp/pap-secrets\n"
                "chmod 600 /etc/ppp/pap-secrets\n"
                "touch /etc/ppp/options\n"
                "socat TCP-LISTEN:" << kEchoPort << ",reuseaddr,fork EXEC:cat &\n"
                "socat -U TCP-LISTEN:" << kSendPort << ",reuseaddr,fork OPEN:" << folder << "/send-file &\n"
                "pppd /dev/ttyS1 115200 local nodetach require-pap name verdanpeer "
                << kGuestAddress << ":" << kOurAddress
                << " passive lcp-echo-interval 0 nodefaultroute noccp noipv6 debug logfile " << folder << "/pppd.log "
                << pppdOptions << " &\n"
                "echo guest-ready > " << folder << "/guest-ready\n"
                "while [ ! -e " << folder << "/stop-pppd ]; do sleep 0.2; done\n"
                "kill -TERM $(pidof pppd) 2>/dev/null\n"
                "sleep 2\n"
                "echo pppd-stopped > " << folder << "/pppd-stopped\n"
                "while :; do sleep 10; done\n";
        init.close();
        chmod((folder + "/init.sh").c_str(), 0755);
        mkdir((folder + "/uml").c_str(), 0700);
        // A keeper watches the test: when the test stops the guest or dies
        // (its end of the pipe closes), the keeper kills the kernel's process
        // group, the kernel's helper processes with it.
        // Everything the kernel's start needs is made before forking.
        std::vector<std::string> args = {kKernel, "mem=128M", "rootfstype=hostfs", "rootflags=/", "ro",
            "init=" + folder + "/init.sh", "uml_dir=" + folder + "/uml", "con0=null,fd:1", "con=null", "ssl=null",
            "ssl1=tty:" + tty};
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        std::string tmp = "TMPDIR=" + folder;
        std::vector<char*> envp;
        for (char** e = environ; *e; e++)
            if (strncmp(*e, "TMPDIR=", 7) != 0)
                envp.push_back(*e);
        envp.push_back(tmp.data());
        envp.push_back(nullptr);
        std::string log = folder + "/uml.log";
        int in = open("/dev/null", O_RDONLY | O_CLOEXEC);
        int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        int alive[2];
        if (in < 0 || out < 0 || pipe2(alive, O_CLOEXEC) != 0)
            return;
        fPid = fork();
        if (fPid == 0) {
            setsid();
            close(alive[1]);
            pid_t kernel = fork();
            if (kernel == 0) {
                // The kernel leads a group of its own (it would make a
                // session of its own otherwise), which holds its helpers.
                setsid();
                dup2(in, 0);
                dup2(out, 1);
                dup2(out, 2);
                execve(kKernel, argv.data(), envp.data());
                _exit(127);
            }
            char byte;
            while (read(alive[0], &byte, 1) < 0 && errno == EINTR) {
            }
            kill(-kernel, SIGKILL);
            kill(kernel, SIGKILL);
            int status;
            waitpid(kernel, &status, 0);
            _exit(0);
        }
        close(alive[0]);
        close(in);
        close(out);
        fAlive = alive[1];
    }

    ~PppdPeer() { Stop(); }

    // Waits until the guest has started pppd.
    bool WaitReady(bigtime_t timeout)
    {
        return wait_until([&] { return !read_file(fFolder + "/guest-ready").empty(); }, timeout);
    }

    // Waits until pppd's log holds `text`.
    bool WaitForLog(const std::string& text, bigtime_t timeout)
    {
        return wait_until([&] { return Log().find(text) != std::string::npos; }, timeout);
    }
    std::string Log() const { return read_file(fFolder + "/pppd.log"); }
    std::string Console() const { return read_file(fFolder + "/uml.log"); }

    // pppd ends the link (Terminate-Request) and quits.
    bool StopPppd(bigtime_t timeout)
    {
        std::ofstream(fFolder + "/stop-pppd") << "stop\n";
        return wait_until([&] { return !read_file(fFolder + "/pppd-stopped").empty(); }, timeout);
    }

    void Stop()
    {
        if (fPid <= 0)
            return;
        close(fAlive);
        int status;
        waitpid(fPid, &status, 0);
        fPid = -1;
    }

private:
    static std::string Quoted(const std::string& text)
    {
        std::string out;
        for (char c : text)
            out += c == '\'' ? std::string("'\\''") : std::string(1, c);
        return out;
    }

    std::string fFolder;
    pid_t fPid = -1;   // the keeper
    int fAlive = -1;
};

}   // namespace verdan_test
