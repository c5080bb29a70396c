// A test application of the registrar's tests. Its signature and launch
// flags come from its own resources (each variant is built with others).
// It writes what it receives, one line each, to $REGISTRAR_TEST_LOG/<team>.log:
//   ready | argv A B ... | refs PATH | active 0|1 | quit-requested 0|1 |
//   notice CODE team=N | visible 0|1 | message CODE
// and appends its team to $REGISTRAR_TEST_LOG/order when asked to quit.
// It refuses to quit while the file $REGISTRAR_TEST_LOG/refuse exists.
// Started with "--window TITLE X Y" it shows a titled window there.

#include "Entry.h"
#include "Path.h"
#include "RegistrarDefs.h"
#include "Resources.h"
#include "YApplication.h"
#include "YMessage.h"
#include "Window.h"
#include "ground/Kernel.h"
#include "ground/SystemRoot.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

// Started without the test's folder (by a launcher that does not pass it
// on), it writes into the system root, never outside it.
std::string log_dir()
{
    const char* dir = getenv("REGISTRAR_TEST_LOG");
    return dir != nullptr ? dir : system_root();
}

void log_line(const std::string& line)
{
    std::string path = log_dir() + "/" + std::to_string(current_team()) + ".log";
    FILE* file = fopen(path.c_str(), "a");
    if (file == nullptr)
        return;
    fprintf(file, "%s\n", line.c_str());
    fclose(file);
}

std::string code_text(uint32 code)
{
    char text[5] = {(char)(code >> 24), (char)(code >> 16), (char)(code >> 8), (char)code, 0};
    return text;
}

class TestApp : public YApplication {
public:
    explicit TestApp(const char* signature) : YApplication(signature) {}

    void ReadyToRun() override { log_line("ready"); }
    void ArgvReceived(int32 argc, char** argv) override
    {
        std::string line = "argv";
        for (int32 i = 1; i < argc; i++)
            line += std::string(" ") + argv[i];
        log_line(line);
        if (argc == 5 && std::strcmp(argv[1], "--window") == 0) {
            float left = std::strtof(argv[3], nullptr), top = std::strtof(argv[4], nullptr);
            YWindow* window = new YWindow(YRect(left, top, left + 199, top + 99), argv[2], Y_TITLED_WINDOW, 0);
            window->Show();
        }
    }
    void RefsReceived(YMessage* message) override
    {
        entry_ref ref;
        for (int32 i = 0; message->FindRef("refs", i, &ref) == Y_OK; i++) {
            YPath path(&ref);
            log_line(std::string("refs ") + (path.Path() != nullptr ? path.Path() : "?"));
        }
    }
    void AppActivated(bool active) override { log_line(active ? "active 1" : "active 0"); }
    bool QuitRequested() override
    {
        bool shutdown = false;
        if (CurrentMessage() != nullptr)
            CurrentMessage()->FindBool("_shutdown_", &shutdown);
        log_line(std::string("quit-requested ") + (shutdown ? "1" : "0"));
        // The order in which the applications were asked, across teams.
        if (FILE* order = fopen((log_dir() + "/order").c_str(), "a")) {
            fprintf(order, "%d\n", (int)current_team());
            fclose(order);
        }
        return access((log_dir() + "/refuse").c_str(), F_OK) != 0;
    }
    void MessageReceived(YMessage* message) override
    {
        switch (message->what) {
            case TASK_BAR_APP_ADDED:
            case TASK_BAR_APP_REMOVED:
            case TASK_BAR_APP_ACTIVATED: {
                int32 team = -1;
                message->FindInt32("team", &team);
                const char* signature = "";
                if (message->FindString("mime_sig", &signature) != Y_OK || signature == nullptr)
                    signature = "";
                log_line("notice " + code_text(message->what) + " team=" + std::to_string(team)
                    + (signature[0] != '\0' ? std::string(" sig=") + signature : std::string()));
                return;
            }
            case Y_SHOW_HIDE_NOTICE:
                log_line(std::string("visible ") + (message->GetBool("visible", false) ? "1" : "0"));
                return;
            default:
                log_line("message " + code_text(message->what));
                return;
        }
    }
};

}   // namespace

int main()
{
    // The launch benchmark's baseline: how soon main runs when spawned.
    if (const char* mark = getenv("ROSTER_BENCH_MAIN")) {
        if (FILE* file = fopen(mark, "a")) {
            fputs("main\n", file);
            fclose(file);
        }
        return 0;
    }
    YResources resources;
    std::string signature = "application/x-vnd.verdan-roster-test";
    size_t size;
    if (resources.SetToImage() == Y_OK) {
        if (const void* data = resources.LoadResource('MIMS', "VERDAN:APP_SIG", &size))
            signature.assign((const char*)data, strnlen((const char*)data, size));
    }
    TestApp* app = new TestApp(signature.c_str());
    if (app->InitCheck() == Y_ALREADY_RUNNING) {
        log_line("already-running");
        delete app;
        return 3;
    }
    if (app->InitCheck() != Y_OK) {
        log_line("init-failed");
        delete app;
        return 1;
    }
    app->Run();
    log_line("quit");
    delete app;
    return 0;
}
