// Lumbra's page window against lbrender, on sqlite3-doc's requirements.html
// served by nginx on loopback, in one run: the URL given to the location
// field (the message Enter sends) until the page is complete and drawn,
// against lbrender fetching and rendering the same URL (goal: within
// 1.2x); and the window resized from 800 to 600 wide until the page is laid
// out again at that width and drawn, against lbrender at 600 (goal: within
// 1.2x). The browser
// window runs in this process on the headless display server; the
// benchmark makes a system root, net server, display server and nginx of
// its own and stops them at the end.

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <pwd.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <ground/Kernel.h>
#include <DisplayLaunch.h>
#include <Window.h>
#include <YApplication.h>
#include <YMessage.h>

#include "HTMLView.h"
#include "HTMLWindow.h"
#include "LumbraCommands.h"
#include "YebDrawPort.h"
#include "YebPlatform.h"
#include "document/Document.h"
#include "document/DocumentGlyph.h"
#include "resource/UResource.h"

#include <testing/BenchRoot.h>

namespace {

double Now()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + t.tv_nsec / 1e9;
}

pid_t Spawn(const std::vector<std::string>& argv)
{
    pid_t pid = fork();
    if (pid == 0) {
        std::vector<char*> args;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        execv(args[0], args.data());
        _exit(127);
    }
    return pid;
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The page view shows `url` complete, laid out and drawn.
bool Shown(HTMLWindow* window, const std::string& url)
{
    if (!window->Lock())
        return false;
    HTMLView* view = window->PageView();
    Document* doc = view->GetDocument();
    int32 done = 0, expected = 0;
    bool shown = doc && doc->GetResource() && url == doc->GetResource()->GetURL() && !doc->IsParsing()
        && doc->GetStatus(&done, &expected) == kStoreComplete && !window->NeedsUpdate();
    window->Unlock();
    return shown;
}

// The page view is `width` wide, its page laid out again and drawn.
bool Relaid(HTMLWindow* window, float width)
{
    if (!window->Lock())
        return false;
    HTMLView* view = window->PageView();
    Document* doc = view->GetDocument();
    bool relaid = doc && view->Bounds().Width() == width && doc->GetPageGlyph()->IsLayoutComplete()
        && !window->NeedsUpdate();
    window->Unlock();
    return relaid;
}

} // namespace

int main()
{
    if (access("/usr/sbin/nginx", X_OK) != 0 || access("/usr/share/doc/sqlite3/requirements.html", R_OK) != 0) {
        fprintf(stderr, "needs the Debian packages nginx and sqlite3-doc\n");
        return 1;
    }
    char pattern[] = "/tmp/lumbra-window-XXXXXX";
    std::string dir = mkdtemp(pattern);
    setenv("VERDAN_ROOT", (dir + "/root").c_str(), 1);
    const std::string bin = std::string(VERDAN_BINARY_DIR) + "/bin/";
    pid_t net = Spawn({bin + "net_server"});
    for (int i = 0; i < 3000 && find_thread("socket server") < 0; i++)
        usleep(10000);
    team_id display = -1;
    const char* size[] = {"--size", "1024x768", nullptr};
    if (find_thread("socket server") < 0
        || start_display_server((bin + "display_server").c_str(), DisplayBackend::Headless, &display, size) != Y_OK) {
        fprintf(stderr, "the net server or the display server did not start\n");
        kill(net, SIGTERM);
        return 1;
    }
    int port = 20000 + getpid() % 20000;
    system(("mkdir -p " + dir + "/tmp").c_str());
    std::ofstream(dir + "/nginx.conf") << "user " << getpwuid(getuid())->pw_name << "; worker_processes 1; pid "
                                       << dir << "/nginx.pid; error_log " << dir << "/error.log;\n"
                                       << "events { worker_connections 64; }\n"
                                       << "http { access_log off; client_body_temp_path " << dir << "/tmp;\n"
                                       << " types { text/html html; }\n"
                                       << " server { listen 127.0.0.1:" << port
                                       << "; root /usr/share/doc/sqlite3; }\n}\n";
    system(("/usr/sbin/nginx -c " + dir + "/nginx.conf -p " + dir).c_str());
    usleep(300000);
    const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/requirements.html";
    // Shown before each run, so that each run loads the page anew.
    const std::string other = "http://127.0.0.1:" + std::to_string(port) + "/about.html";

    std::vector<double> enter, lbrender800, resize, lbrender600;
    bool failed = false;
    {
        YApplication app("application/x-vnd.Yeb-LMBR-bench");
        YebPlatform platform;
        SetFontsForEncoding(0, "DejaVu Serif", 12, "DejaVu Sans Mono", 12);
        SetFontsForEncoding(1, "DejaVu Sans", 12, "DejaVu Sans Mono", 12);
        auto* window = new HTMLWindow(YRect(10, 30, 810, 630), nullptr, false, 0);
        window->Show();
        auto lbrender = [&](int width) {
            double start = Now();
            pid_t pid = Spawn({bin + "lbrender", "--width", std::to_string(width), url, "-o", dir + "/page.png"});
            int status = 0;
            waitpid(pid, &status, 0);
            if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
                failed = true;
            return Now() - start;
        };
        for (int i = 0; i < 7 && !failed; i++) {
            // Each run loads the page again, as a different page was shown.
            window->Lock();
            window->ResizeTo(800, 600);
            window->PageView()->NewHTMLDocFromURL(other.c_str(), false, nullptr, false, true);
            window->Unlock();
            while (!Shown(window, other))
                usleep(1000);
            double start = Now();
            YMessage go(HM_ANCHOR);
            go.AddString("url", url.c_str());
            window->PostMessage(&go, window->FindView("LBBaseView"));
            double deadline = start + 60;
            while (!Shown(window, url) && Now() < deadline)
                usleep(500);
            enter.push_back(Now() - start);
            if (Now() >= deadline)
                failed = true;
            lbrender800.push_back(lbrender(800 - 16));
            // The same page, laid out again at 600.
            window->Lock();
            const float narrower = window->PageView()->Bounds().Width() - 200;
            start = Now();
            window->ResizeTo(600, 600);
            window->Unlock();
            deadline = start + 60;
            while (!Relaid(window, narrower) && Now() < deadline)
                usleep(500);
            resize.push_back(Now() - start);
            if (Now() >= deadline)
                failed = true;
            lbrender600.push_back(lbrender(600 - 16));
        }
        window->Lock();
        window->Quit();
    }
    if (FILE* f = fopen((dir + "/nginx.pid").c_str(), "r")) {
        char text[32] = "";
        if (fgets(text, sizeof(text), f))
            kill(atoi(text), SIGTERM);
        fclose(f);
    }
    stop_display_server(display);
    kill(net, SIGTERM);
    waitpid(net, nullptr, 0);
    verdan_test::remove_root_after_exit(dir);
    if (failed) {
        fprintf(stderr, "a page did not load or lbrender failed\n");
        return 1;
    }
    double e = Median(enter), l8 = Median(lbrender800), r = Median(resize), l6 = Median(lbrender600);
    printf("sqlite3-doc requirements.html from nginx on loopback, medians of %zu runs\n", enter.size());
    printf("  baseline lbrender URL at 784 (a new process: fetch, layout, drawing, PNG): %8.1f ms\n", l8 * 1000);
    printf("  Lumbra, URL to page complete and drawn:            %8.1f ms  (%.2fx lbrender; goal: within 1.2x)\n",
        e * 1000, e / l8);
    printf("  baseline lbrender URL at 584:                                               %8.1f ms\n", l6 * 1000);
    printf("  Lumbra, resized 800 to 600 until laid out and drawn: %8.1f ms  (%.2fx lbrender; goal: within 1.2x)\n",
        r * 1000, r / l6);
    return 0;
}
