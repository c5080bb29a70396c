#include "YApplication.h"

#include "Cursor.h"
#include "Window.h"
#include "YMessageQueue.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <mutex>
#include <pthread.h>
#include <strings.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "SupportInternal.h"
#include "AppInternal.h"
#include "DisplayLink.h"
#include "DisplayProtocol.h"
#include "RegistrarDefs.h"
#include "RosterClient.h"
#include "YMessage.h"
#include "YMessageRunner.h"

YApplication* yeb_app = nullptr;
YMessenger yeb_app_messenger;

namespace {

// The command line of this process.
std::vector<std::string> command_line()
{
    std::ifstream file("/proc/self/cmdline", std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::vector<std::string> args;
    size_t start = 0;
    for (size_t i = 0; i < all.size(); i++) {
        if (all[i] == '\0') {
            args.push_back(all.substr(start, i - start));
            start = i + 1;
        }
    }
    if (start < all.size())
        args.push_back(all.substr(start));
    return args;
}

// The registrar's application port carries the name its clients look for.
const char* looper_name(const char* signature)
{
    if (signature != nullptr && strcasecmp(signature, ROSTER_MIME_SIG) == 0)
        return ROSTER_PORT_NAME;
    return "app";
}

// The machine's stop asks every process of the root to end with SIGTERM.
// A running application takes that as the system's shutdown asks it, as a
// quit request, so that it keeps what it saves at its end; one that
// refuses ends as the signal ends it. The handler only wakes a thread of
// its own, which asks.
int gTermPipe[2] = {-1, -1};
std::atomic<bool> gQuitting {false};

void term_received(int)
{
    char byte = 0;
    ssize_t written = write(gTermPipe[1], &byte, 1);
    (void)written;
}

void end_by_signal()
{
    signal(SIGTERM, SIG_DFL);
    raise(SIGTERM);
}

void watch_termination()
{
    struct sigaction old {};
    if (sigaction(SIGTERM, nullptr, &old) != 0 || (old.sa_flags & SA_SIGINFO) || old.sa_handler != SIG_DFL)
        return;   // the program handles the signal itself
    if (gTermPipe[0] < 0 && pipe2(gTermPipe, O_CLOEXEC) != 0)
        return;
    struct sigaction action {};
    action.sa_handler = term_received;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    if (sigaction(SIGTERM, &action, nullptr) != 0)
        return;
    // A child forked without a new program gets the plain signal back.
    static std::once_flag forks;
    std::call_once(forks, [] { pthread_atfork(nullptr, nullptr, [] { signal(SIGTERM, SIG_DFL); }); });
    YMessenger app = yeb_app_messenger;
    std::thread([app] {
        char byte;
        while (read(gTermPipe[0], &byte, 1) < 0 && errno == EINTR) {
        }
        if (gQuitting)
            return;
        YMessage quit(Y_QUIT_REQUESTED);
        quit.AddBool("_shutdown_", true);
        YMessage reply;
        // The answer comes when the request has been handled.
        if (app.SendMessage(&quit, &reply) != Y_OK || !gQuitting)
            end_by_signal();
    }).detach();
}

}   // namespace

YApplication::YApplication(const char* signature)
    : YLooper(looper_name(signature), Y_NORMAL_PRIORITY, Y_LOOPER_PORT_DEFAULT_CAPACITY)
{
    Init(signature, nullptr);
}

YApplication::YApplication(const char* signature, status_t* error)
    : YLooper(looper_name(signature), Y_NORMAL_PRIORITY, Y_LOOPER_PORT_DEFAULT_CAPACITY)
{
    Init(signature, error);
}

void YApplication::Init(const char* signature, status_t* error)
{
    status_t status = Y_OK;
    if (yeb_app != nullptr)
        status = Y_ALREADY_RUNNING;
    else if (signature == nullptr || strncasecmp(signature, "application/", 12) != 0
        || signature[12] == '\0' || std::strlen(signature) >= Y_FILE_NAME_LENGTH)
        status = Y_BAD_VALUE;
    else if (Port() < 0)
        status = Port();
    if (signature != nullptr)
        fSignature = signature;
    // Taken out at once, so that no program this one starts inherits it.
    if (const char* value = getenv(app_internal::kLaunchMessagesVariable)) {
        long count = strtol(value, nullptr, 10);
        fLaunchMessages = count > 0 && count <= 64 ? (size_t)count : 0;
        unsetenv(app_internal::kLaunchMessagesVariable);
    }
    fInitStatus = status;
    if (error != nullptr)
        *error = status;
    if (status != Y_OK) {
        if (error == nullptr)
            std::fprintf(stderr, "YApplication: cannot start with signature \"%s\": %s\n",
                signature != nullptr ? signature : "", status_string(status));
        return;
    }
    yeb_app = this;
    yeb_app_messenger = YMessenger(current_team(), Port(), Y_PREFERRED_TOKEN);
    status = roster_client::register_app(fSignature.c_str(), current_team(), find_thread(nullptr),
        Port(), &fRegistered);
    if (status == Y_ALREADY_RUNNING) {
        fInitStatus = status;
        if (error != nullptr)
            *error = status;
    }
}

YApplication::~YApplication()
{
    delete fPulseRunner;
    fPulseRunner = nullptr;
    if (fRegistered)
        roster_client::unregister_app(current_team());
    if (yeb_app == this) {
        yeb_app = nullptr;
        yeb_app_messenger = YMessenger();
    }
}

YMessage* YApplication::ArgvMessage()
{
    std::vector<std::string> args = command_line();
    if (args.size() <= 1)
        return nullptr;
    YMessage* message = new YMessage(Y_ARGV_RECEIVED);
    message->AddInt32("argc", (int32)args.size());
    for (const std::string& arg : args)
        message->AddString("argv", arg);
    char cwd[Y_PATH_NAME_LENGTH];
    if (getcwd(cwd, sizeof(cwd)) != nullptr)
        message->AddString("cwd", cwd);
    message->DeliveryInfo().target = Token();
    message->DeliveryInfo().replyTeam = current_team();
    return message;
}

thread_id YApplication::Run()
{
    if (fInitStatus != Y_OK)
        return fInitStatus;
    if (fRunCalled)
        return Y_ALREADY_RUNNING;
    fRunCalled = true;
    fThread = yeb_internal::current_thread();
    watch_termination();
    app_internal::LooperTable::Default().AddThread(fThread, this);
    while (IsLocked())
        Unlock();
    // The command line, the roster's launch messages (a document's refs)
    // and ReadyToRun come first, before anything else that was sent to the
    // application while it started.
    if (YMessage* argv = ArgvMessage())
        DispatchOne(argv);
    DispatchLaunchMessages();
    YMessage* ready = new YMessage(Y_READY_TO_RUN);
    ready->DeliveryInfo().target = Token();
    ready->DeliveryInfo().replyTeam = current_team();
    DispatchOne(ready);
    fWatchesDisplay = true;
    EndWithoutDisplay();
    Loop();
    delete fPulseRunner;
    fPulseRunner = nullptr;
    // The windows that are left quit now, and their threads end, before
    // the program can go on to exit.
    QuitWindows(false);
    // Run returns with the application locked, as the constructor left it.
    Lock();
    return fThread;
}

// The roster hands its launch messages over once the application has
// registered; they are waited for (a while at the most: a roster that
// fails to send them holds nothing up for long) and handled in the order
// they came, ahead of what the program posted to itself.
void YApplication::DispatchLaunchMessages()
{
    const size_t expected = fLaunchMessages;
    if (expected == 0)
        return;
    // Taken from the port as they come, each out of the queue again at
    // once: what the program posted to itself stays behind them.
    std::vector<YMessage*> launch;
    const bigtime_t deadline = system_time() + 5000000;
    while (launch.size() < expected) {
        bigtime_t left = deadline - system_time();
        if (left <= 0)
            break;
        ssize_t size = port_buffer_size_etc(fPort, Y_RELATIVE_TIMEOUT, left);
        if (size == Y_INTERRUPTED)
            continue;
        if (size < 0)
            break;
        // A record is there: waiting is only for a writer still holding
        // the port's lock.
        std::lock_guard lock(fPortLock);
        int32 before = fQueue->CountMessages();
        ReadPortRecord(left);
        if (fQueue->CountMessages() > before) {
            YMessage* message = fQueue->FindMessage(fQueue->CountMessages() - 1);
            if (message != nullptr && fQueue->RemoveMessage(message))
                launch.push_back(message);
        }
    }
    for (YMessage* message : launch) {
        if (IsTerminating())
            delete message;
        else
            DispatchOne(message);
    }
}

void YApplication::Quit()
{
    gQuitting = true;
    if (!fRunCalled || yeb_internal::current_thread() == fThread) {
        StopLoop();
        return;
    }
    YMessage* quit = new YMessage(app_internal::kQuitLooper);
    quit->DeliveryInfo().target = Y_NULL_TOKEN;
    quit->DeliveryInfo().replyTeam = current_team();
    Enqueue(quit);
}

bool YApplication::QuitRequested()
{
    return QuitWindows(true);
}

namespace {

// The window may be gone by the time it is locked: it is reached only
// through its looper's lock, which checks first.
struct RunningWindow {
    YLooper* looper;
    YWindow* window;
    thread_id thread;
};

// The windows whose thread runs, in the order they were made.
std::vector<RunningWindow> running_windows()
{
    auto& table = app_internal::LooperTable::Default();
    std::lock_guard lock(table.Lock());
    std::vector<RunningWindow> windows;
    for (YLooper* looper : table.InOrder()) {
        if (auto* window = dynamic_cast<YWindow*>(looper)) {
            thread_id thread = table.ThreadOf(looper);
            if (thread >= 0)
                windows.push_back({looper, window, thread});
        }
    }
    return windows;
}

}   // namespace

// Quits every running window, each asked first when `ask` is set; false at
// the first that refuses, which stays with those after it. A window that is
// already quitting is waited for. Windows made while others quit are seen
// too.
bool YApplication::QuitWindows(bool ask)
{
    // The application is not held while a window is locked, asked and
    // waited for: a window whose quit locks the application (in its
    // destructor, say) holds its own lock meanwhile, and would be stuck.
    thread_id self = yeb_internal::current_thread();
    int32 depth = 0;
    auto release = [&] {
        depth = LockingThread() == self ? CountLocks() : 0;
        for (int32 i = 0; i < depth; i++)
            Unlock();
    };
    auto retake = [&] {
        for (int32 i = 0; i < depth; i++)
            Lock();
        depth = 0;
    };
    auto waitFor = [&](thread_id thread) {
        if (thread == self)
            return;
        status_t exitValue;
        wait_for_thread(thread, &exitValue);
    };
    std::vector<thread_id> done;
    for (;;) {
        std::vector<RunningWindow> windows = running_windows();
        bool quitOne = false;
        for (const RunningWindow& entry : windows) {
            if (std::find(done.begin(), done.end(), entry.thread) != done.end())
                continue;
            done.push_back(entry.thread);
            quitOne = true;
            release();
            // Lock checks that the window still exists before touching it;
            // it fails for a window that is already quitting.
            if (LockLooper(entry.looper, Y_INFINITE_TIMEOUT) == Y_OK) {
                if (ask && !entry.window->QuitRequested()) {
                    entry.window->Unlock();
                    retake();
                    return false;
                }
                // The window quits in its own thread, as from its close
                // box: a Quit that lets go of the lock meanwhile cannot meet
                // a second quit from here.
                YMessage* quit = new YMessage(app_internal::kQuitFromOwnThread);
                quit->DeliveryInfo().target = Y_NULL_TOKEN;
                quit->DeliveryInfo().replyTeam = current_team();
                entry.window->Enqueue(quit);
                entry.window->Unlock();
            }
            waitFor(entry.thread);
            retake();
        }
        if (!quitOne)
            break;
    }
    // Windows that quit by themselves may still be in their last steps.
    std::vector<thread_id> ending = app_internal::LooperTable::Default().TakeEndingThreads();
    release();
    for (thread_id thread : ending)
        waitFor(thread);
    retake();
    return true;
}

void YApplication::ReadyToRun()
{
}

std::string YApplication::ArgumentPath(const char* argument) const
{
    const char* cwd = nullptr;
    if (argument[0] == '/' || CurrentMessage() == nullptr || CurrentMessage()->FindString("cwd", &cwd) != Y_OK)
        return argument;
    return std::string(cwd) + "/" + argument;
}

void YApplication::ArgvReceived(int32, char**)
{
}

void YApplication::RefsReceived(YMessage*)
{
}

void YApplication::AboutRequested()
{
}

void YApplication::AppActivated(bool)
{
}

void YApplication::Pulse()
{
}

void YApplication::SetCursor(const void* cursorData)
{
    set_cursor(cursorData);
}

void YApplication::HideCursor()
{
    hide_cursor();
}

void YApplication::ShowCursor()
{
    show_cursor();
}

void YApplication::ObscureCursor()
{
    obscure_cursor();
}

bool YApplication::IsCursorHidden() const
{
    return is_cursor_hidden();
}

void YApplication::SetPulseRate(bigtime_t rate)
{
    if (rate < 0)
        rate = 0;
    if (rate == fPulseRate && (rate == 0 || fPulseRunner != nullptr))
        return;
    delete fPulseRunner;
    fPulseRunner = nullptr;
    fPulseRate = rate;
    if (rate == 0)
        return;
    YMessage pulse(Y_PULSE);
    fPulseRunner = new YMessageRunner(YMessenger(current_team(), Port(), Token()), &pulse, rate);
}

void YApplication::DispatchMessage(YMessage* message, YHandler* handler)
{
    if (handler != this) {
        YLooper::DispatchMessage(message, handler);
        return;
    }
    switch (message->what) {
        case Y_ARGV_RECEIVED: {
            int32 count = 0;
            type_code type;
            if (message->GetInfo("argv", &type, &count) != Y_OK || type != Y_STRING_TYPE)
                count = 0;
            std::vector<char*> argv;
            for (int32 i = 0; i < count; i++) {
                const char* arg;
                if (message->FindString("argv", i, &arg) == Y_OK)
                    argv.push_back(const_cast<char*>(arg));
            }
            argv.push_back(nullptr);
            ArgvReceived((int32)argv.size() - 1, argv.data());
            break;
        }
        case Y_REFS_RECEIVED:
            RefsReceived(message);
            break;
        case Y_READY_TO_RUN:
            if (!fReadyToRunCalled) {
                fReadyToRunCalled = true;
                ReadyToRun();
            }
            break;
        case Y_ABOUT_REQUESTED:
            AboutRequested();
            break;
        case Y_APP_ACTIVATED: {
            bool active = true;
            message->FindBool("active", &active);
            AppActivated(active);
            break;
        }
        case Y_PULSE:
            Pulse();
            break;
        case Y_QUIT_REQUESTED:
            if (QuitRequested())
                Quit();
            break;
        default:
            YLooper::DispatchMessage(message, handler);
            break;
    }
}

// #pragma mark - windows

namespace {

// The application's own windows: the windows a menu is shown in come and go
// with the menu and are none of them (a program that quits with its last
// window would otherwise stay running when a menu had not yet gone).
YWindow* application_window(YLooper* looper)
{
    auto* window = dynamic_cast<YWindow*>(looper);
    return window != nullptr && window->Feel() != static_cast<window_feel>(yeb::display::kMenuWindowFeel) ? window : nullptr;
}

}   // namespace

int32 YApplication::CountWindows() const
{
    auto& table = app_internal::LooperTable::Default();
    std::lock_guard lock(table.Lock());
    int32 count = 0;
    for (YLooper* looper : table.InOrder())
        count += application_window(looper) != nullptr;
    return count;
}

YWindow* YApplication::WindowAt(int32 index) const
{
    auto& table = app_internal::LooperTable::Default();
    std::lock_guard lock(table.Lock());
    for (YLooper* looper : table.InOrder())
        if (YWindow* window = application_window(looper))
            if (index-- == 0)
                return window;
    return nullptr;
}

// A program that has shown its windows by the time it runs (or that needs
// the display for the windows it shows when asked), with no display server
// to show them on, would sit there with nothing on the screen: it says so
// and ends, as one started outside the system.
void YApplication::EndWithoutDisplay()
{
    bool shown = fRequiresDisplay;
    {
        // A window in the table is not deleted meanwhile.
        auto& table = app_internal::LooperTable::Default();
        std::lock_guard lock(table.Lock());
        for (YLooper* looper : table.InOrder()) {
            YWindow* window = application_window(looper);
            shown = shown || (window != nullptr && !window->IsHidden());
        }
    }
    if (!shown)
        return;
    yeb::display::ForgetServerAbsence();
    if (yeb::display::ServerMessenger().IsValid())
        return;
    const char* name = program_invocation_short_name;
    std::fprintf(stderr, "%s: no display server is running; run it in the system (verdan %s)\n", name, name);
    if (fRegistered)
        roster_client::unregister_app(current_team());
    // The windows' threads still run: the process ends without the
    // destructors of its statics, which they may be using.
    std::fflush(nullptr);
    _exit(1);
}
