/*
 * Puts questions and orders about running applications to the registrar and finds and starts
 * applications for a signature, a MIME type or a file. The queries build a ROSTER_ request, pass
 * it through ask_roster and unpack the reply into an app_info, a team id or a list. A launch first
 * narrows its input down to one executable's entry_ref (ResolveSignature, ResolveType,
 * ResolveRef), and LaunchApp then pre-registers it, loads it suspended, reports its team and
 * resumes it. In the new process register_app finds that pending entry and completes it with the
 * looper port, which wait_for_registration on the launching side looks for before any message is
 * handed over. The list of applications is the registrar's, so each answer holds for the moment it
 * was given.
 */
#include "YRoster.h"

#include "AppFileInfo.h"
#include "AppInternal.h"
#include "DisplayLink.h"
#include "DisplayProtocol.h"
#include "Entry.h"
#include "File.h"
#include "InterfaceDefs.h"
#include "MimeType.h"
#include "Path.h"
#include "Query.h"
#include "RegistrarDefs.h"
#include "RegistrarLink.h"
#include "Resources.h"
#include "RosterClient.h"
#include "Volume.h"
#include "VolumeRoster.h"
#include "YApplication.h"
#include "YList.h"
#include "YMessage.h"
#include "ground/Kernel.h"

#include <climits>
#include <cstring>
#include <fstream>
#include <iterator>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// The one roster object of this file: yeb_roster points to it, and register_app calls it directly.
const YRoster sRoster;

// How long Launch waits for a new application to register before it hands
// it a message, and how often it looks.
constexpr bigtime_t kRegistrationWait = 10000000;
// Both values are in microseconds: a look every half millisecond, for ten seconds at the longest.
constexpr bigtime_t kRegistrationPoll = 500;

// Sends a request and waits for the answer. There are three ways to fail: the exchange itself, an
// answer that is not a ROSTER_REPLY (Y_BAD_REPLY), and an error carried inside a proper reply,
// which answer_error takes out. Callers read fields from the reply after Y_OK and not before.
status_t ask_roster(YMessage* request, YMessage* reply)
{
    status_t status = registrar_link::ask(request, reply);
    if (status != Y_OK)
        return status;
    if (reply->what != ROSTER_REPLY)
        return Y_BAD_REPLY;
    return registrar_link::answer_error(*reply, Y_OK);
}

// Sets the ids to -1, the mark for "not known"; users of an app_info test team and port with >= 0
// before they use them.
void clear_info(app_info* info)
{
    info->thread = -1;
    info->team = -1;
    info->port = -1;
    info->flags = 0;
    info->ref = entry_ref();
    info->signature[0] = '\0';
}

// Starts from a cleared info, so a number or signature that the reply lacks keeps its "not known"
// value instead of one left from an earlier call.
void info_from_reply(const YMessage& reply, app_info* info)
{
    clear_info(info);
    int32 value;
    if (reply.FindInt32("thread", &value) == Y_OK)
        info->thread = value;
    if (reply.FindInt32("team", &value) == Y_OK)
        info->team = value;
    if (reply.FindInt32("port", &value) == Y_OK)
        info->port = value;
    if (reply.FindInt32("flags", &value) == Y_OK)
        info->flags = (uint32)value;
    reply.FindRef("ref", &info->ref);
    const char* signature;
    if (reply.FindString("mime_sig", &signature) == Y_OK) {
        // strncpy writes no terminator when the text fills the space, so the last byte is set by
        // hand; a longer signature is cut.
        strncpy(info->signature, signature, sizeof(info->signature) - 1);
        info->signature[sizeof(info->signature) - 1] = '\0';
    }
}

// Shared end of the app_info queries: the caller chooses the application through the fields of the
// request. On a failed request the info is cleared, so no old team or port can be taken for an
// answer.
status_t app_info_request(YMessage* request, app_info* info)
{
    if (info == nullptr)
        return Y_BAD_VALUE;
    YMessage reply;
    status_t status = ask_roster(request, &reply);
    if (status != Y_OK) {
        clear_info(info);
        return status;
    }
    info_from_reply(reply, info);
    return Y_OK;
}

// Gives -1 both when the roster cannot be asked and when it names no team; callers cannot tell the
// two apart.
team_id team_request(YMessage* request)
{
    YMessage reply;
    if (ask_roster(request, &reply) != Y_OK)
        return -1;
    int32 team;
    return reply.FindInt32("result", &team) == Y_OK ? team : -1;
}

// An entry without a path gives an empty string, which executable_file turns down, so callers can
// chain the two without a check between them.
std::string path_of(const entry_ref* ref)
{
    YPath path(ref);
    return path.InitCheck() == Y_OK && path.Path() != nullptr ? std::string(path.Path()) : std::string();
}

// The query text that finds the applications with a signature; the value
// is quoted and the query language's wildcards made plain.
std::string signature_query(const char* signature)
{
    std::string value;
    for (const char* c = signature; *c != '\0'; c++) {
        // Each special character gets a backslash before it: a signature ending in a*b enters the
        // query as a\*b and matches a literal star. The loop stops before the terminating zero,
        // which strchr would otherwise find in any set.
        if (std::strchr("*?[]\\\"'", *c) != nullptr)
            value += '\\';
        value += *c;
    }
    return std::string(Y_APP_SIGNATURE_ATTR) + " == \"" + value + "\"";
}

// stat follows links, so a link to a program counts as one. A single execute bit, for owner, group
// or others, is enough; whether this user may run the file is not asked.
bool executable_file(const std::string& path)
{
    struct stat st;
    return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 0111) != 0;
}

// The command line of this process.
std::vector<std::string> own_command_line()
{
    std::ifstream file("/proc/self/cmdline", std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::vector<std::string> args;
    size_t start = 0;
    // Every argument in the file ends with a zero byte: "prog\0-v\0" becomes "prog" and "-v", and
    // an empty argument is kept as an empty string. An unreadable file gives an empty list, so
    // callers check the size before they use the first element.
    for (size_t i = 0; i < all.size(); i++) {
        if (all[i] == '\0') {
            args.push_back(all.substr(start, i - start));
            start = i + 1;
        }
    }
    return args;
}

std::string own_executable()
{
    char buffer[PATH_MAX];
    // readlink does not terminate its result; one byte of the buffer is held back for the zero
    // added below.
    ssize_t length = readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
    if (length <= 0)
        return std::string();
    buffer[length] = '\0';
    return buffer;
}

// Waits until the roster lists the team with its looper port (the
// application finished its registration); its port, or a negative status.
port_id wait_for_registration(team_id team)
{
    bigtime_t deadline = system_time() + kRegistrationWait;
    for (;;) {
        YMessage request(ROSTER_APP_INFO);
        request.AddInt32("team", team);
        YMessage reply;
        status_t status = ask_roster(&request, &reply);
        int32 port;
        // Being listed is not enough: LaunchApp pre-registers with port -1, and the real port
        // arrives when the application completes its registration.
        if (status == Y_OK && reply.FindInt32("port", &port) == Y_OK && port >= 0)
            return port;
        // An application that quit or crashed while starting will not register any more; this ends
        // the wait at once instead of at the deadline.
        team_info info;
        if (get_team_info(team, &info) != Y_OK)
            return Y_BAD_TEAM_ID;
        // Checked after the question, so the roster is asked at least once even when time is
        // short.
        if (system_time() > deadline)
            return Y_TIMED_OUT;
        snooze(kRegistrationPoll);
    }
}

// Brings the team's front window forward on the display server, when one
// runs and the team has a visible window; else its front window shown on
// another workspace, whose workspace the server then shows.
void activate_team_windows(team_id team)
{
    using namespace yeb::display;
    if (ServerMessenger().Port() < 0)
        return;
    YMessage list(kDsListWindows);
    YMessage windows;
    if (Ask(&list, &windows) != Y_OK)
        return;
    // The bit of the current workspace: on workspace 2 it is 4, so a window with the mask 3
    // (workspaces 0 and 1) is not here, while one with the mask 6 is.
    const uint32 here = 1u << current_workspace();
    int32 chosen = -1, elsewhere = -1;
    int32 windowTeam;
    // The first visible window of the team ends the loop, so the order of the server's list
    // decides which one it is.
    for (int32 i = 0; windows.FindInt32("team", i, &windowTeam) == Y_OK && chosen < 0; i++) {
        // Declared inside the loop so that a field missing for one window does not take over the
        // value of the window before.
        int32 hidden = 0, teamHidden = 0, minimized = 0, id;
        uint32 workspaces = 0;
        windows.FindInt32("hidden", i, &hidden);
        windows.FindInt32("team_hidden", i, &teamHidden);
        windows.FindInt32("minimized", i, &minimized);
        windows.FindUInt32("workspaces", i, &workspaces);
        if (windowTeam != team || windows.FindInt32("id", i, &id) != Y_OK)
            continue;
        // A hidden window is no more than a fallback, and just when its workspace explains the
        // hiding: the team is not hidden, the window is not minimized, and its mask names some
        // workspace but not this one. The first such window is kept while the search for a visible
        // one goes on.
        if (hidden == 0)
            chosen = id;
        else if (elsewhere < 0 && teamHidden == 0 && minimized == 0 && (workspaces & here) == 0 && workspaces != 0)
            elsewhere = id;
    }
    if (chosen < 0)
        chosen = elsewhere;
    if (chosen < 0)
        return;
    YMessage activate(kDsActivateWindow);
    activate.AddInt32("window", chosen);
    activate.AddBool("active", true);
    YMessage reply;
    Ask(&activate, &reply);
}

// The '_ARG' message of a command line.
YMessage argv_message(int argc, const char* const* args, const std::string& program)
{
    // The program goes in as argument 0 and is counted: the arguments "-v" and "a.txt" give argc 3
    // and argv program, "-v", "a.txt". Those who read the message, such as LaunchApp, take the
    // real arguments from index 1. Without a current directory "cwd" is left out.
    YMessage message(Y_ARGV_RECEIVED);
    message.AddInt32("argc", argc + 1);
    message.AddString("argv", program.c_str());
    for (int i = 0; i < argc; i++)
        message.AddString("argv", args[i]);
    char cwd[PATH_MAX];
    if (getcwd(cwd, sizeof(cwd)) != nullptr)
        message.AddString("cwd", cwd);
    return message;
}

}   // namespace

const YRoster* yeb_roster = &sRoster;

// Starts in the same "not known" state that clear_info sets, so a fresh info does not look like a
// running team.
app_info::app_info()
    : thread(-1), team(-1), port(-1), flags(0), signature{}
{
}

app_info::~app_info() = default;

// #pragma mark - the application's registration

namespace roster_client {

// Reads signature and launch flags from the file's attributes and fills in what is missing from
// its resources. Nothing is reported on failure: an unreadable file or absent data leaves an empty
// signature and Y_MULTIPLE_LAUNCH, which callers take as the answer.
void read_app_data(const char* path, std::string* signature, uint32* flags)
{
    signature->clear();
    *flags = Y_MULTIPLE_LAUNCH;
    bool haveSignature = false;
    bool haveFlags = false;
    YFile file(path, Y_READ_ONLY);
    if (file.InitCheck() == Y_OK) {
        YAppFileInfo appInfo(&file);
        char buffer[Y_MIME_TYPE_LENGTH];
        if (appInfo.GetSignature(buffer) == Y_OK) {
            *signature = buffer;
            haveSignature = true;
        }
        uint32 value;
        if (appInfo.GetAppFlags(&value) == Y_OK) {
            *flags = value;
            haveFlags = true;
        }
        if (!haveSignature || !haveFlags) {
            YFile reader(path, Y_READ_ONLY);
            YResources resources(&reader);
            size_t size;
            if (resources.InitCheck() == Y_OK) {
                const void* data = haveSignature ? nullptr
                    : resources.LoadResource(Y_MIME_STRING_TYPE, Y_APP_SIGNATURE_ATTR, &size);
                if (data != nullptr) {
                    // The resource may lack a terminating zero, so the length is bounded by its
                    // size; text that is no valid MIME type leaves the signature empty.
                    std::string text((const char*)data, strnlen((const char*)data, size));
                    if (YMimeType::IsValid(text.c_str()))
                        *signature = text;
                }
                data = haveFlags ? nullptr : resources.LoadResource(Y_APP_FLAGS_TYPE, Y_APP_FLAGS_ATTR, &size);
                // The flags are stored with the lowest byte first and put together byte by byte,
                // whatever the order of the machine: 02 01 00 00 gives 0x102. Data of another size
                // is ignored.
                if (data != nullptr && size == 4) {
                    const uint8* b = (const uint8*)data;
                    *flags = (uint32)b[0] | (uint32)b[1] << 8 | (uint32)b[2] << 16 | (uint32)b[3] << 24;
                }
            }
        }
    }
}

// Enters the calling application in the roster. Y_OK alone does not mean that it is listed:
// without a signature, for the registrar itself or with no registrar running, it returns Y_OK and
// leaves *registered false. Y_ALREADY_RUNNING means that another instance holds the place and has
// been brought forward where possible.
status_t register_app(const char* signature, team_id team, thread_id thread, port_id port,
    bool* registered)
{
    *registered = false;
    // The registrar enters itself in its roster.
    if (signature == nullptr || strcasecmp(signature, ROSTER_MIME_SIG) == 0)
        return Y_OK;
    if (!registrar_link::registrar_running())
        return Y_OK;
    std::string executable = own_executable();
    entry_ref ref;
    get_ref_for_path(executable.c_str(), &ref);

    // Launched by the roster: a pending entry waits for this team.
    {
        YMessage request(ROSTER_PENDING_ENTRY);
        request.AddInt32("team", team);
        request.AddRef("ref", &ref);
        YMessage reply;
        if (ask_roster(&request, &reply) == Y_OK && reply.HasData("team")) {
            // The entry already has signature, flags and file from LaunchApp's pre-registration;
            // thread and port are what completes it.
            YMessage complete(ROSTER_COMPLETE_REG);
            complete.AddInt32("team", team);
            complete.AddInt32("thread", thread);
            complete.AddInt32("port", port);
            YMessage answer;
            status_t status = ask_roster(&complete, &answer);
            *registered = status == Y_OK;
            return status;
        }
    }

    // Not started through the roster, for instance from a shell: the whole entry is made here,
    // with the flags read from the executable.
    std::string fileSignature;
    uint32 flags;
    read_app_data(executable.c_str(), &fileSignature, &flags);
    YMessage request(ROSTER_ADD_APP);
    request.AddString("mime_sig", signature);
    request.AddInt32("flags", (int32)flags);
    request.AddInt32("team", team);
    request.AddInt32("thread", thread);
    request.AddInt32("port", port);
    // A full registration, since team, thread and port are all known by now, unlike in the
    // pre-registration of LaunchApp.
    request.AddBool("full_reg", true);
    request.AddRef("ref", &ref);
    YMessage reply;
    status_t status = ask_roster(&request, &reply);
    if (status != Y_OK)
        return status;
    // Zero stands for refusal, and a reply without a token counts as one too.
    int32 token = 0;
    reply.FindInt32("token", &token);
    if (token != 0) {
        *registered = true;
        return Y_OK;
    }

    // Refused: the running instance gets this one's command line.
    YMessage info(ROSTER_APP_INFO);
    // With exclusive launch the running instance may come from another file with the same
    // signature, so it is looked up by signature; otherwise it is the same file that already runs.
    if ((flags & Y_LAUNCH_MASK) == Y_EXCLUSIVE_LAUNCH)
        info.AddString("mime_sig", signature);
    else
        info.AddRef("ref", &ref);
    YMessage infoReply;
    if (ask_roster(&info, &infoReply) == Y_OK) {
        app_info running;
        info_from_reply(infoReply, &running);
        // Comes forward, as when the roster launches it again: first, so
        // that the window the command line brings forward or opens stays
        // in front.
        if (running.team >= 0 && (running.flags & Y_BACKGROUND_APP) == 0)
            sRoster.ActivateApp(running.team);
        std::vector<std::string> args = own_command_line();
        // The first element is the program's own name; with nothing after it there is nothing to
        // hand over.
        if (args.size() > 1 && running.port >= 0) {
            std::vector<const char*> rest;
            for (size_t i = 1; i < args.size(); i++)
                rest.push_back(args[i].c_str());
            YMessage message = argv_message((int)rest.size(), rest.data(), args[0]);
            // The limit of one second keeps this process from hanging on an instance that does not
            // take its messages.
            YMessenger(running.team, running.port).SendMessage(&message, (YHandler*)nullptr, 1000000);
        }
    }
    return Y_ALREADY_RUNNING;
}

// The answer is waited for but not looked at, so a failed removal goes unreported.
void unregister_app(team_id team)
{
    YMessage request(ROSTER_REMOVE_APP);
    request.AddInt32("team", team);
    YMessage reply;
    ask_roster(&request, &reply);
}

// Finds the team and port to send messages to. With a team of 0 or more that team is looked up and
// its signature must match, letter case aside; with a negative one the signature alone decides.
// The two results are written on success and left alone otherwise.
status_t find_app(const char* signature, team_id team, team_id* foundTeam, port_id* port)
{
    if (!registrar_link::registrar_running())
        return Y_NO_INIT;
    YMessage request(ROSTER_APP_INFO);
    if (team >= 0)
        request.AddInt32("team", team);
    else
        request.AddString("mime_sig", signature);
    app_info info;
    status_t status = app_info_request(&request, &info);
    // A bare -1 says nothing about the cause and is passed on as Y_BAD_VALUE.
    if (status != Y_OK)
        return status == -1 ? Y_BAD_VALUE : status;
    if (team >= 0 && strcasecmp(info.signature, signature) != 0)
        return Y_MISMATCHED_VALUES;
    // An application still starting is listed without a port and cannot be sent anything yet.
    if (info.port < 0)
        return Y_BAD_PORT_ID;
    *foundTeam = info.team;
    *port = info.port;
    return Y_OK;
}

}   // namespace roster_client

// #pragma mark - YRoster

YRoster::YRoster() = default;
YRoster::~YRoster() = default;

bool YRoster::IsRunning(const char* signature) const
{
    return TeamFor(signature) >= 0;
}

bool YRoster::IsRunning(const entry_ref* ref) const
{
    return TeamFor(ref) >= 0;
}

team_id YRoster::TeamFor(const char* signature) const
{
    if (signature == nullptr)
        return -1;
    YMessage request(ROSTER_TEAM_FOR);
    request.AddString("mime_sig", signature);
    return team_request(&request);
}

team_id YRoster::TeamFor(const entry_ref* ref) const
{
    if (ref == nullptr)
        return -1;
    YMessage request(ROSTER_TEAM_FOR);
    request.AddRef("ref", ref);
    return team_request(&request);
}

void YRoster::GetAppList(YList* teams) const
{
    GetAppList(nullptr, teams);
}

// Appends to the list without emptying it; on a failed request the list stays as it was. A null
// signature leaves the filter out and asks for all teams.
void YRoster::GetAppList(const char* signature, YList* teams) const
{
    if (teams == nullptr)
        return;
    YMessage request(ROSTER_APP_LIST);
    if (signature != nullptr)
        request.AddString("mime_sig", signature);
    YMessage reply;
    if (ask_roster(&request, &reply) != Y_OK)
        return;
    const void* data;
    ssize_t size;
    if (reply.FindData("items", Y_RAW_TYPE, &data, &size) != Y_OK)
        return;
    const uint8* bytes = (const uint8*)data;
    // The reply packs the ids as 4 byte values. A rest shorter than that is skipped: 10 bytes give
    // two ids. memcpy is used because the data need not be aligned for an int32.
    for (ssize_t i = 0; i + 4 <= size; i += 4) {
        int32 team;
        std::memcpy(&team, bytes + i, 4);
        // The id itself is stored in the pointer, so callers cast the item back to a number and
        // have nothing to free.
        teams->AddItem((void*)(intptr_t)team);
    }
}

status_t YRoster::GetAppInfo(const char* signature, app_info* info) const
{
    if (signature == nullptr)
        return Y_BAD_VALUE;
    YMessage request(ROSTER_APP_INFO);
    request.AddString("mime_sig", signature);
    return app_info_request(&request, info);
}

status_t YRoster::GetAppInfo(const entry_ref* ref, app_info* info) const
{
    if (ref == nullptr)
        return Y_BAD_VALUE;
    YMessage request(ROSTER_APP_INFO);
    request.AddRef("ref", ref);
    return app_info_request(&request, info);
}

status_t YRoster::GetRunningAppInfo(team_id team, app_info* info) const
{
    YMessage request(ROSTER_APP_INFO);
    request.AddInt32("team", team);
    return app_info_request(&request, info);
}

status_t YRoster::GetActiveAppInfo(app_info* info) const
{
    YMessage request(ROSTER_APP_INFO);
    request.AddBool("active", true);
    return app_info_request(&request, info);
}

// Hands the message to the registrar for distribution and does not wait: Y_OK says that the
// request was sent, not that any application received the message.
status_t YRoster::Broadcast(YMessage* message) const
{
    if (message == nullptr)
        return Y_BAD_VALUE;
    YMessenger registrar = registrar_link::registrar();
    if (registrar.Port() < 0)
        return Y_NO_INIT;
    YMessage request(ROSTER_BROADCAST);
    request.AddMessage("message", message);
    // Answered only when the request is malformed.
    return registrar.SendMessage(&request, (YHandler*)nullptr);
}

// Brings a window forward first and then tells the roster. The windows are therefore moved even if
// the roster turns out not to know the team.
status_t YRoster::ActivateApp(team_id team) const
{
    YMessenger registrar = registrar_link::registrar();
    if (registrar.Port() < 0)
        return Y_NO_INIT;
    activate_team_windows(team);
    YMessage request(ROSTER_ACTIVATE);
    request.AddInt32("team", team);
    // Inside the registrar this may run on its own looper, where a
    // synchronous request to itself would wait for ever: it is posted.
    if (registrar.Team() == current_team())
        return registrar.SendMessage(&request, (YHandler*)nullptr);
    // Asked just for its status: an unknown team ends here with the roster's error, before any
    // activation request goes out.
    app_info info;
    status_t status = GetRunningAppInfo(team, &info);
    if (status != Y_OK)
        return status;
    YMessage reply;
    return ask_roster(&request, &reply);
}

// Returns once the request is sent; the shutdown itself goes on in the registrar.
status_t YRoster::Shutdown(bool restart) const
{
    YMessenger registrar = registrar_link::registrar();
    if (registrar.Port() < 0)
        return Y_NO_INIT;
    return registrar.SendMessage(restart ? ROSTER_RESTART : ROSTER_SHUTDOWN, (YHandler*)nullptr);
}

// Reports false as well when the roster cannot be asked.
bool YRoster::IsVisible() const
{
    YMessage request(ROSTER_GET_VISIBLE);
    YMessage reply;
    if (ask_roster(&request, &reply) != Y_OK)
        return false;
    return reply.GetBool("visible", false);
}

void YRoster::SetVisible(bool visible) const
{
    YMessenger registrar = registrar_link::registrar();
    YMessage request(ROSTER_SET_VISIBLE);
    request.AddBool("visible", visible);
    registrar.SendMessage(&request, (YHandler*)nullptr);
}

// #pragma mark - finding applications

status_t YRoster::ResolveSignature(const char* signature, entry_ref* app) const
{
    if (signature == nullptr || !YMimeType::IsValid(signature))
        return Y_BAD_VALUE;
    YMimeType type(signature);
    entry_ref hint;
    // The hint is a remembered location and may be out of date, so the file must still be
    // executable and still carry this signature; otherwise the volumes are searched.
    if (type.GetAppHint(&hint) == Y_OK && executable_file(path_of(&hint))) {
        std::string found;
        uint32 flags;
        roster_client::read_app_data(path_of(&hint).c_str(), &found, &flags);
        if (strcasecmp(found.c_str(), signature) == 0) {
            *app = hint;
            return Y_OK;
        }
    }
    std::string predicate = signature_query(signature);
    YVolumeRoster volumes;
    YVolume volume;
    while (volumes.GetNextVolume(&volume) == Y_OK) {
        // A volume without queries is skipped rather than ending the search, as is one whose query
        // fails below.
        if (!volume.KnowsQuery())
            continue;
        YQuery query;
        if (query.SetVolume(&volume) != Y_OK || query.SetPredicate(predicate.c_str()) != Y_OK
            || query.Fetch() != Y_OK)
            continue;
        entry_ref ref;
        while (query.GetNextRef(&ref) == Y_OK) {
            // The attribute can also sit on files that cannot be run, such as a copy without
            // execute permission; those are passed over and the first executable match is taken.
            if (executable_file(path_of(&ref))) {
                *app = ref;
                return Y_OK;
            }
        }
    }
    return Y_LAUNCH_FAILED_APP_NOT_FOUND;
}

// Tries the candidates from the most specific to the least: the type's preferred application, that
// of its supertype (text for text/x-source), then each application that says it supports the type.
// A candidate counts once ResolveSignature finds its executable, so a preferred application that
// has been removed does not block the others. The signature is set on success.
status_t YRoster::ResolveType(const char* mimeType, entry_ref* app, std::string* signature) const
{
    if (mimeType == nullptr || !YMimeType::IsValid(mimeType))
        return Y_BAD_VALUE;
    YMimeType type(mimeType);
    char preferred[Y_MIME_TYPE_LENGTH];
    if (type.GetPreferredApp(preferred) == Y_OK && ResolveSignature(preferred, app) == Y_OK) {
        *signature = preferred;
        return Y_OK;
    }
    YMimeType super;
    if (!type.IsSupertypeOnly() && type.GetSupertype(&super) == Y_OK
        && super.GetPreferredApp(preferred) == Y_OK && ResolveSignature(preferred, app) == Y_OK) {
        *signature = preferred;
        return Y_OK;
    }
    YMessage supporting;
    if (type.GetSupportingApps(&supporting) == Y_OK) {
        const char* candidate;
        for (int32 i = 0; supporting.FindString("applications", i, &candidate) == Y_OK; i++) {
            if (ResolveSignature(candidate, app) == Y_OK) {
                *signature = candidate;
                return Y_OK;
            }
        }
    }
    return Y_LAUNCH_FAILED_NO_PREFERRED_APP;
}

// Decides what opens an entry. An application is its own answer, with *isApp true. For a document
// the file's own preferred application comes first, then the one for its type, then the one for
// the type guessed from the file. A link to a missing file counts as not found, because the entry
// is followed to its target.
status_t YRoster::ResolveRef(const entry_ref* ref, entry_ref* app, bool* isApp) const
{
    *isApp = false;
    std::string path = path_of(ref);
    YEntry entry(ref, true);
    if (path.empty() || !entry.Exists())
        return Y_ENTRY_NOT_FOUND;
    YFile file(ref, Y_READ_ONLY);
    if (file.InitCheck() != Y_OK)
        return file.InitCheck();
    YNodeInfo nodeInfo(&file);
    char type[Y_MIME_TYPE_LENGTH] = "";
    bool typed = nodeInfo.GetType(type) == Y_OK;
    std::string signature;
    uint32 flags;
    roster_client::read_app_data(path.c_str(), &signature, &flags);
    // Either mark makes it an application: the application type, or a signature on an executable
    // file. A file typed as an application but without execute permission is an error, not a
    // document for some other program.
    if ((typed && strcasecmp(type, Y_APP_MIME_TYPE) == 0) || (!signature.empty() && executable_file(path))) {
        if (!executable_file(path))
            return Y_LAUNCH_FAILED_EXECUTABLE;
        *app = *ref;
        *isApp = true;
        return Y_OK;
    }
    char preferred[Y_MIME_TYPE_LENGTH];
    // The choice stored on this one file goes before that for its type; if its application cannot
    // be found, the search goes on with the type.
    if (nodeInfo.GetPreferredApp(preferred) == Y_OK && ResolveSignature(preferred, app) == Y_OK)
        return Y_OK;
    if (!typed) {
        // An untyped file: the registrar decides its type.
        YMimeType guessed;
        if (YMimeType::GuessMimeType(path.c_str(), &guessed) != Y_OK)
            return Y_LAUNCH_FAILED_NO_PREFERRED_APP;
        strncpy(type, guessed.Type(), sizeof(type) - 1);
    }
    std::string appSignature;
    if (ResolveType(type, app, &appSignature) == Y_OK)
        return Y_OK;
    // A type the MIME database does not know (a web server's name for a
    // format, given to a download) names no program; the type of the
    // file's contents may.
    YMimeType guessed;
    // The guess is reserved for types that are not installed: a known type without a usable
    // application fails as it is. When the guess gives the same type again, the lookup that just
    // failed is not repeated.
    if (typed && !YMimeType(type).IsInstalled() && YMimeType::GuessMimeType(path.c_str(), &guessed) == Y_OK
        && strcasecmp(guessed.Type(), type) != 0 && ResolveType(guessed.Type(), app, &appSignature) == Y_OK)
        return Y_OK;
    return Y_LAUNCH_FAILED_NO_PREFERRED_APP;
}

// Reads the text as an application signature first and as a document type second, so the same call
// serves both.
status_t YRoster::FindApp(const char* mimeType, entry_ref* app) const
{
    if (mimeType == nullptr || app == nullptr)
        return Y_BAD_VALUE;
    if (ResolveSignature(mimeType, app) == Y_OK)
        return Y_OK;
    std::string signature;
    return ResolveType(mimeType, app, &signature);
}

status_t YRoster::FindApp(const entry_ref* ref, entry_ref* app) const
{
    if (ref == nullptr || app == nullptr)
        return Y_BAD_VALUE;
    bool isApp;
    return ResolveRef(ref, app, &isApp);
}

// #pragma mark - launching

status_t YRoster::Launch(const char* mimeType, YMessage* initialMessage, team_id* appTeam) const
{
    // The list holds a pointer to the caller's message, which LaunchApp copies before sending; it
    // stays the caller's property.
    YList messages;
    if (initialMessage != nullptr)
        messages.AddItem(initialMessage);
    return Launch(mimeType, &messages, appTeam);
}

status_t YRoster::Launch(const char* mimeType, YList* messageList, team_id* appTeam) const
{
    if (mimeType == nullptr)
        return Y_BAD_VALUE;
    entry_ref app;
    status_t status = FindApp(mimeType, &app);
    if (status != Y_OK)
        return status;
    // The message list may be null here; LaunchApp then has nothing to send.
    return LaunchApp(&app, nullptr, messageList, nullptr, 0, nullptr, appTeam);
}

status_t YRoster::Launch(const char* mimeType, int argc, const char* const* args, team_id* appTeam) const
{
    if (mimeType == nullptr || argc < 0 || (argc > 0 && args == nullptr))
        return Y_BAD_VALUE;
    entry_ref app;
    status_t status = FindApp(mimeType, &app);
    if (status != Y_OK)
        return status;
    return LaunchApp(&app, nullptr, nullptr, nullptr, argc, args, appTeam);
}

status_t YRoster::Launch(const entry_ref* ref, const YMessage* initialMessage, team_id* appTeam) const
{
    if (ref == nullptr)
        return Y_BAD_VALUE;
    entry_ref app;
    bool isApp;
    status_t status = ResolveRef(ref, &app, &isApp);
    if (status != Y_OK)
        return status;
    YList messages;
    // The cast merely gets the pointer into the list; LaunchApp reads the message through a const
    // pointer and sends a copy.
    if (initialMessage != nullptr)
        messages.AddItem(const_cast<YMessage*>(initialMessage));
    // When the entry is the application itself there is no document to pass on; otherwise the file
    // follows the messages as a refs message.
    return LaunchApp(&app, nullptr, &messages, isApp ? nullptr : ref, 0, nullptr, appTeam);
}

status_t YRoster::Launch(const entry_ref* ref, int argc, const char* const* args, team_id* appTeam) const
{
    if (ref == nullptr || argc < 0 || (argc > 0 && args == nullptr))
        return Y_BAD_VALUE;
    entry_ref app;
    bool isApp;
    status_t status = ResolveRef(ref, &app, &isApp);
    if (status != Y_OK)
        return status;
    if (isApp)
        return LaunchApp(&app, nullptr, nullptr, nullptr, argc, args, appTeam);
    // A document with arguments: the application gets both.
    std::string document = path_of(ref);
    std::vector<const char*> all(args, args + argc);
    // The document comes last: with the argument "-r" the new team gets its path, "-r" and the
    // document's path. The vector points into the string `document`, which lives until the call
    // returns.
    all.push_back(document.c_str());
    return LaunchApp(&app, nullptr, nullptr, nullptr, (int)all.size(), all.data(), appTeam);
}

// Starts the executable `app` as the roster does: pre-registered (110), the
// team made suspended, its team and thread told (119), resumed; then the
// messages, and the document as '_RRC', go to the new application. An
// '_ARG' message becomes the new team's command line.
status_t YRoster::LaunchApp(const entry_ref* app, const char*, const YList* messages,
    const entry_ref* document, int argc, const char* const* args, team_id* appTeam) const
{
    // Set first, so that a launch failing early leaves -1 and not an old team id.
    if (appTeam != nullptr)
        *appTeam = -1;
    if (!registrar_link::registrar_running())
        return Y_NO_INIT;
    // An application reached through a link (an installed program) runs as
    // the file the link leads to, the entry it registers with.
    entry_ref resolved;
    // If the link cannot be followed, the entry is used as given. `resolved` stays in scope for
    // the whole function because `app` may point to it from here on.
    YEntry linked(app, true);
    if (linked.InitCheck() == Y_OK && linked.GetRef(&resolved) == Y_OK)
        app = &resolved;
    std::string path = path_of(app);
    // Checked before the roster hears of the launch, so there is no entry to take back.
    if (!executable_file(path))
        return Y_LAUNCH_FAILED_EXECUTABLE;
    std::string signature;
    uint32 flags;
    roster_client::read_app_data(path.c_str(), &signature, &flags);

    // The command line, and the messages to hand over after the start.
    std::vector<std::string> commandLine = {path};
    for (int i = 0; i < argc; i++)
        commandLine.push_back(args[i]);
    std::vector<const YMessage*> toSend;
    for (int32 i = 0; messages != nullptr && i < messages->CountItems(); i++) {
        const YMessage* message = (const YMessage*)messages->ItemAt(i);
        if (message == nullptr)
            continue;
        // The arguments are taken from index 1, since the command line already begins with the
        // path. When the caller gave arguments of its own, they win, and such a message is
        // delivered like the others instead.
        if (message->what == Y_ARGV_RECEIVED && argc == 0) {
            const char* arg;
            for (int32 a = 1; message->FindString("argv", a, &arg) == Y_OK; a++)
                commandLine.push_back(arg);
            continue;
        }
        toSend.push_back(message);
    }
    // Declared outside the block below because toSend keeps its address until the messages go out.
    YMessage refs(Y_REFS_RECEIVED);
    if (document != nullptr) {
        refs.AddRef("refs", document);
        toSend.push_back(&refs);
    }

    YMessage pre(ROSTER_PRE_REGISTER);
    pre.AddString("mime_sig", signature.c_str());
    pre.AddInt32("flags", (int32)flags);
    pre.AddRef("ref", app);
    // No looper port exists yet; register_app in the new process supplies it.
    pre.AddInt32("port", -1);
    YMessage preReply;
    status_t status = ask_roster(&pre, &preReply);
    if (status != Y_OK)
        return status;
    if (preReply.GetBool("running", false)) {
        // A single or exclusive launch application that already runs.
        YMessage info(ROSTER_APP_INFO);
        if ((flags & Y_LAUNCH_MASK) == Y_EXCLUSIVE_LAUNCH)
            info.AddString("mime_sig", signature.c_str());
        else
            info.AddRef("ref", app);
        app_info running;
        // Without a port nothing can be delivered, and *appTeam stays -1; the result is
        // Y_ALREADY_RUNNING either way.
        if (app_info_request(&info, &running) == Y_OK && running.port >= 0) {
            // Forward first: the window that the messages bring forward or
            // open then stays in front.
            if ((running.flags & Y_BACKGROUND_APP) == 0)
                ActivateApp(running.team);
            YMessenger target(running.team, running.port);
            // A running instance cannot be given a command line any more, so the arguments go to
            // it as a message, before the others.
            if (commandLine.size() > 1) {
                std::vector<const char*> rest;
                for (size_t i = 1; i < commandLine.size(); i++)
                    rest.push_back(commandLine[i].c_str());
                YMessage argvMessage = argv_message((int)rest.size(), rest.data(), path);
                target.SendMessage(&argvMessage, (YHandler*)nullptr);
            }
            for (const YMessage* message : toSend) {
                YMessage copy(*message);
                target.SendMessage(&copy, (YHandler*)nullptr);
            }
            if (appTeam != nullptr)
                *appTeam = running.team;
        }
        return Y_ALREADY_RUNNING;
    }
    // The token names the pre-registered entry until a team is known: it is used below to attach
    // the team, or to remove the entry if loading fails.
    int32 token = -1;
    preReply.FindInt32("token", &token);

    // These pointers lead into the strings of commandLine, which must not change until load_image
    // has returned. The closing null pointer ends the array and is not part of the count passed.
    std::vector<const char*> argv;
    for (const std::string& arg : commandLine)
        argv.push_back(arg.c_str());
    argv.push_back(nullptr);
    // The messages handed over once it has registered come before its
    // ReadyToRun: it is told how many to wait for.
    std::vector<std::string> environment;
    const std::string launchPrefix = std::string(app_internal::kLaunchMessagesVariable) + "=";
    // A count this process got from its own launch is dropped. Passed on, it would make the new
    // application wait for messages that nobody sends.
    for (char** e = environ; e != nullptr && *e != nullptr; e++) {
        if (std::strncmp(*e, launchPrefix.c_str(), launchPrefix.size()) != 0)
            environment.push_back(*e);
    }
    // With two messages and a document the value is 3. Without messages the variable is absent.
    if (!toSend.empty())
        environment.push_back(launchPrefix + std::to_string(toSend.size()));
    std::vector<const char*> envp;
    for (const std::string& variable : environment)
        envp.push_back(variable.c_str());
    envp.push_back(nullptr);
    thread_id thread = load_image((int32)commandLine.size(), argv.data(), envp.data());
    // Nothing was started, so the pre-registered entry is withdrawn; otherwise the roster would go
    // on listing an application that never ran.
    if (thread < 0) {
        YMessage remove(ROSTER_REMOVE_TOKEN);
        remove.AddInt32("token", token);
        YMessage reply;
        ask_roster(&remove, &reply);
        return Y_LAUNCH_FAILED_EXECUTABLE;
    }
    team_id team = thread;   // a team's main thread carries the team's id
    // Done while the team is still suspended: register_app looks for a pending entry by its team
    // id. If the team ran before this, it could ask too early, find none and try to add itself a
    // second time.
    YMessage set(ROSTER_SET_APP);
    set.AddInt32("token", token);
    set.AddInt32("team", team);
    set.AddInt32("thread", thread);
    YMessage setReply;
    ask_roster(&set, &setReply);
    status = resume_thread(thread);
    // A team that cannot be resumed would stay suspended for ever, so it is ended here.
    if (status != Y_OK) {
        kill_team(team);
        return Y_LAUNCH_FAILED;
    }
    if (appTeam != nullptr)
        *appTeam = team;
    // The new application registers by itself; only messages for it wait
    // until it has. It becomes active with its first window.
    if (toSend.empty())
        return Y_OK;
    port_id port = wait_for_registration(team);
    // An application that quit and one that took too long both end as Y_LAUNCH_FAILED. *appTeam
    // already holds the team, which in the second case may still be running.
    if (port < 0)
        return Y_LAUNCH_FAILED;
    YMessenger target(team, port);
    // Sent in the order of the caller's list, with the document last. Each goes out as a copy,
    // which leaves the caller's message untouched.
    for (const YMessage* message : toSend) {
        YMessage copy(*message);
        target.SendMessage(&copy, (YHandler*)nullptr);
    }
    // Reached when messages were sent; a background application is not brought forward.
    if ((flags & Y_BACKGROUND_APP) == 0)
        ActivateApp(team);
    return Y_OK;
}
