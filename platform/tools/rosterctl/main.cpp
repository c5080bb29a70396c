// rosterctl: asks the registrar, for tests and people.
//
//   rosterctl list                       team TAB signature TAB flags TAB path
//   rosterctl type PATH...               path TAB type
//   rosterctl update [-r] [-f] PATH...   types the files (recursively, forced)
//   rosterctl launch WHAT [ARG...]       WHAT: a signature, a MIME type or a file
//   rosterctl quit SIGNATURE             asks the application to quit, waits
//                                        until it has (at most 20 seconds)
//   rosterctl clip get NAME              the clipboard's text
//   rosterctl clip set NAME TEXT
//   rosterctl shutdown | restart
//
// Exit status 0 on success, 1 when the registrar refused or failed, 2 for
// a wrong command line.

#include "AppDefs.h"
#include "Entry.h"
#include "Mime.h"
#include "MimeType.h"
#include "Path.h"
#include "RegistrarDefs.h"
#include "YClipboard.h"
#include "YList.h"
#include "YMessage.h"
#include "YMessenger.h"
#include "YRoster.h"
#include "ground/Kernel.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The usage text: on standard output when asked for (--help), else on
// standard error for a command line that is wrong.
int usage(FILE* out = stderr)
{
    std::fprintf(out,
        "usage: rosterctl list\n"
        "       rosterctl type PATH...\n"
        "       rosterctl update [-r] [-f] PATH...\n"
        "       rosterctl launch WHAT [ARG...]\n"
        "       rosterctl quit SIGNATURE\n"
        "       rosterctl clip get NAME | clip set NAME TEXT\n"
        "       rosterctl shutdown | restart\n");
    return out == stdout ? 0 : 2;
}

int fail(const char* what, status_t status)
{
    std::fprintf(stderr, "rosterctl: %s: %s\n", what, status_string(status));
    return 1;
}

int list()
{
    YList teams;
    yeb_roster->GetAppList(&teams);
    for (int32 i = 0; i < teams.CountItems(); i++) {
        team_id team = (team_id)(intptr_t)teams.ItemAt(i);
        app_info info;
        if (yeb_roster->GetRunningAppInfo(team, &info) != Y_OK)
            continue;
        YPath path(&info.ref);
        std::printf("%d\t%s\t%u\t%s\n", (int)info.team, info.signature, (unsigned)info.flags,
            path.InitCheck() == Y_OK ? path.Path() : "");
    }
    return 0;
}

int type(int argc, char** argv)
{
    if (argc < 1)
        return usage();
    int result = 0;
    for (int i = 0; i < argc; i++) {
        YMimeType type;
        status_t status = YMimeType::GuessMimeType(argv[i], &type);
        if (status != Y_OK) {
            std::fprintf(stderr, "rosterctl: %s: %s\n", argv[i], status_string(status));
            result = 1;
            continue;
        }
        std::printf("%s\t%s\n", argv[i], type.Type());
    }
    return result;
}

int update(int argc, char** argv)
{
    bool recursive = false, force = false;
    int first = 0;
    for (; first < argc && argv[first][0] == '-'; first++) {
        if (std::strcmp(argv[first], "-r") == 0)
            recursive = true;
        else if (std::strcmp(argv[first], "-f") == 0)
            force = true;
        else
            return usage();
    }
    if (first >= argc)
        return usage();
    int result = 0;
    for (int i = first; i < argc; i++) {
        status_t status = update_mime_info(argv[i], recursive, true, force);
        if (status != Y_OK) {
            std::fprintf(stderr, "rosterctl: %s: %s\n", argv[i], status_string(status));
            result = 1;
        }
    }
    return result;
}

int launch(int argc, char** argv)
{
    if (argc < 1)
        return usage();
    const char* what = argv[0];
    team_id team = -1;
    status_t status;
    if (std::strchr(what, '/') != nullptr && !YMimeType::IsValid(what)) {
        entry_ref ref;
        status = get_ref_for_path(what, &ref);
        if (status != Y_OK)
            return fail(what, status);
        // Without arguments the file goes as a document ('_RRC'), as when
        // it is opened from the file manager.
        status = argc > 1 ? yeb_roster->Launch(&ref, argc - 1, argv + 1, &team)
                          : yeb_roster->Launch(&ref, static_cast<const YMessage*>(nullptr), &team);
    } else {
        status = yeb_roster->Launch(what, argc - 1, argv + 1, &team);
    }
    if (status == Y_ALREADY_RUNNING) {
        std::printf("%d\talready running\n", (int)team);
        return 0;
    }
    if (status != Y_OK)
        return fail(what, status);
    std::printf("%d\n", (int)team);
    return 0;
}

int clip(int argc, char** argv)
{
    if (argc < 2)
        return usage();
    bool get = std::strcmp(argv[0], "get") == 0;
    if ((!get && std::strcmp(argv[0], "set") != 0) || (get && argc != 2) || (!get && argc != 3))
        return usage();
    YClipboard clipboard(argv[1]);
    if (!clipboard.Lock())
        return fail(argv[1], Y_ERROR);
    status_t status = Y_OK;
    if (get) {
        const void* data;
        ssize_t size;
        if (clipboard.Data()->FindData("text/plain", Y_MIME_TYPE, &data, &size) == Y_OK)
            std::fwrite(data, 1, size, stdout);
        std::printf("\n");
    } else {
        clipboard.Clear();
        clipboard.Data()->AddData("text/plain", Y_MIME_TYPE, argv[2], (ssize_t)std::strlen(argv[2]));
        status = clipboard.Commit();
    }
    clipboard.Unlock();
    return status == Y_OK ? 0 : fail(argv[1], status);
}

}   // namespace

int quit(const char* signature)
{
    if (!YMimeType::IsValid(signature))
        return fail(signature, Y_BAD_VALUE);
    YMessenger app(signature);
    if (!app.IsValid())
        return fail(signature, Y_BAD_TEAM_ID);
    status_t status = app.SendMessage(Y_QUIT_REQUESTED);
    if (status != Y_OK)
        return fail(signature, status);
    const bigtime_t deadline = system_time() + 20000000;
    while (yeb_roster->IsRunning(signature)) {
        if (system_time() > deadline)
            return fail(signature, Y_TIMED_OUT);
        snooze(20000);
    }
    return 0;
}

int main(int argc, char** argv)
{
    if (argc == 2 && strcmp(argv[1], "--help") == 0)
        return usage(stdout);
    if (argc < 2)
        return usage();
    std::string command = argv[1];
    // Every command asks the registrar.
    const bool known = command == "list" || command == "type" || command == "update" || command == "launch" || command == "clip" ||
                       command == "shutdown" || command == "restart";
    if (known && find_port(ROSTER_PORT_NAME) < 0) {
        std::fprintf(stderr, "rosterctl: the registrar is not running; run rosterctl in the system (verdan rosterctl "
                             "...)\n");
        return 1;
    }
    if (command == "list")
        return argc == 2 ? list() : usage();
    if (command == "type")
        return type(argc - 2, argv + 2);
    if (command == "update")
        return update(argc - 2, argv + 2);
    if (command == "launch")
        return launch(argc - 2, argv + 2);
    if (command == "clip")
        return clip(argc - 2, argv + 2);
    if (command == "quit")
        return argc == 3 ? quit(argv[2]) : usage();
    if (command == "shutdown" || command == "restart") {
        if (argc != 2)
            return usage();
        status_t status = yeb_roster->Shutdown(command == "restart");
        return status == Y_OK ? 0 : fail(command.c_str(), status);
    }
    return usage();
}
