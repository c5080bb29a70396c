// porterly-host: Porterly's server without its window.
//
//   porterly-host [-d FOLDER] [-l LOGFILE]
//
// Serves the web folder ("-d", else "startdir" of the settings, else
// /boot/home/public_html) on port 80 with a backlog of 32; the console log
// goes to standard output, "-l" also logs to that file. SIGINT or SIGTERM
// stops the server and writes the settings.

#include "PTLog.h"
#include "PTServer.h"
#include "PTStartup.h"
#include "ground/Kernel.h"
#include "sockit/Transacter.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

using namespace porterly;

namespace {

// The usage text: on standard output when asked for (--help), else on
// standard error for a command line that is wrong.
int Usage(FILE* out)
{
    fprintf(out, "usage: porterly-host [-d FOLDER] [-l LOGFILE]\n"
                 "  -d FOLDER   serves FOLDER (else the settings' start folder, else /boot/home/public_html)\n"
                 "  -l LOGFILE  logs to LOGFILE too\n");
    return out == stdout ? 0 : 2;
}

}   // namespace

int main(int argc, char** argv)
{
    const char* logFile = nullptr;
    std::vector<const char*> options = {argv[0]};
    for (int i = 1; i < argc; i++) {
        if (strcmp(argv[i], "--help") == 0)
            return Usage(stdout);
        const bool valued = i + 1 < argc;
        if (valued && strcmp(argv[i], "-l") == 0) {
            logFile = argv[++i];
        } else if (valued && strcmp(argv[i], "-d") == 0) {
            options.push_back(argv[i]);
            options.push_back(argv[++i]);
        } else {
            return Usage(stderr);
        }
    }
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    // The stop signals are taken by sigwait below and no socket call here
    // is ended by a signal (Stop interrupts the listener itself), so the
    // socket library need not hold signals back around each exchange with
    // the net server: that costs two dozen handler swaps per accept.
    _socket_signals = 0;

    PTLog log;
    gPTLog = &log;
    if (logFile) {
        log.SetLogFile(logFile);
        if (!log.LogFile()) {
            fprintf(stderr, "porterly-host: cannot open the log file %s\n", logFile);
            return 1;
        }
        log.SetToFile(true);
    }
    // Tests shorten the request-head time-out (seconds) through the
    // environment.
    if (const char* seconds = getenv("PORTERLY_HEAD_SECONDS"))
        PTServer::SetHeadTimeout((bigtime_t)atoi(seconds) * 1000000);
    // Its sockets are the net server's: outside the system there is none.
    if (find_thread("socket server") < 0) {
        fprintf(stderr, "porterly-host: no net server runs; run porterly-host in the system (verdan porterly-host ...)\n");
        gPTLog = nullptr;
        return 1;
    }
    PTServer server;
    bool running = server.Start(kBacklog);
    FolderSource source;
    bool exists;
    std::string folder = choose_web_folder(scan_options((int)options.size(), options.data()), &source, &exists);
    if (!exists) {
        fprintf(stderr, "porterly-host: Porterly was unable to locate the Web directory %s.\n", folder.c_str());
        server.Stop();
        server.SetWebFolder(nullptr);
        gPTLog = nullptr;
        return 1;
    }
    server.SetWebFolder(folder.c_str());
    if (!running)
        return 1;

    int signal = 0;
    sigwait(&stopSignals, &signal);
    save_server_settings(server);
    log.SaveSettings();
    server.Stop();
    gPTLog = nullptr;
    return 0;
}
