// tavikproject: a headless driver of the IDE's project and build road, kept
// in Tavik's folder until the application and its windows exist. It answers
// as the application ('OpFi', 'Raww', "SemID"), opens the settings store,
// loads the plug-ins as the preferences window does, and gives the project
// view a hidden window that routes what the view and the build post.
//
//   tavikproject new PROJECT [--jobs N] [--cflags T] [--ldflags T] [FILE...]
//   tavikproject make PROJECT
//   tavikproject finddef PROJECT NAME
//
// new prints the access paths it adds for files outside every access path,
// and refuses a file whose name the project holds already. make prints each
// message as "PATH:LINE: error|warning: TEXT" ("error: TEXT" without a
// place) and exits 0, 2 (errors) or 3 (warnings only); SIGINT or SIGTERM
// cancels the build, which then exits 1 with "build cancelled".

#include "TavikSession.h"

#include "AccessPaths.h"
#include "MessageRecords.h"
#include "ScriptHandler.h"
#include "VBlockFile.h"
#include "VMessageWindow.h"
#include "VPlugInKeeper.h"
#include "VProjectView.h"
#include "VSettingsStore.h"

#include "Directory.h"
#include "Entry.h"
#include "File.h"
#include "Path.h"
#include "Window.h"
#include "YLooper.h"
#include "YMessage.h"
#include "YMessenger.h"
#include "ground/Kernel.h"
#include "ground/SystemRoot.h"

#include <atomic>
#include <mutex>
#include <climits>
#include <csignal>
#include <thread>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace tavik {

// Runs each command in stages: start the services, open or create a project, send messages to its
// window, then turn the replies and the collected messages into text and an exit code. Session
// holds what lives across these stages, and its destructor takes it down. The application, the
// message window and the project window each have a message loop of their own, so a command's
// thread reaches the project either through Send, which waits for the answer, or directly under
// the window's lock. StartServices has to come before a project is opened or made.
std::atomic<bool> sInterrupted{false};

// A signal can arrive in the middle of a library call, where locking or allocating could hang, so
// the handler just sets the flag. The watcher thread in Make does the posting.
void OnInterrupt(int)
{
    sInterrupted.store(true);
}


std::string ProgramFolder()
{
    char buffer[PATH_MAX];
    // readlink writes no terminating NUL, so one byte of the buffer is held back for it.
    const ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (length <= 0)
        return ".";
    buffer[length] = '\0';
    std::string path(buffer);
    return path.substr(0, path.find_last_of('/'));
}

// realpath needs an existing file, and the project named to "new" usually doesn't exist yet. Such
// a path stays as it is when absolute, or goes behind the working folder: lx.proj in /tmp/a
// becomes /tmp/a/lx.proj, with links and dots unresolved.
std::string Absolute(const std::string& given)
{
    // One of the system's own paths ("/boot/home/project") or the host's.
    const std::string path = map_system_path(given);
    char resolved[PATH_MAX];
    if (::realpath(path.c_str(), resolved) != nullptr)
        return resolved;
    if (!path.empty() && path[0] == '/')
        return path;
    char cwd[PATH_MAX];
    return std::string(::getcwd(cwd, sizeof cwd) != nullptr ? cwd : ".") + "/" + path;
}

// The application's part: without text windows the texts a tool hands
// over (preprocessed sources, disassemblies) are kept, by their titles; a
// waiting search is released.
class TavikApp : public YLooper {
public:
    TavikApp() : YLooper("Tavik") {}
    // Hands out a copy made under the lock, because the looper's thread may append while a caller
    // in another thread reads.
    std::vector<std::pair<std::string, std::string>> Texts()
    {
        std::lock_guard lock(fTextsLock);
        return fTexts;
    }
    void MessageReceived(YMessage* message) override
    {
        switch (message->what) {
        case 'Raww': {
            const void* address = nullptr;
            int32 size = 0;
            const char* title = nullptr;
            if (message->FindPointer("Address", const_cast<void**>(&address)) == Y_OK
                && message->FindInt32("Size", &size) == Y_OK && message->FindString("File", &title) == Y_OK
                && address != nullptr && size >= 0) {
                // The bytes are copied by length, so a NUL inside the text survives, and before
                // the reply, which lets a waiting sender go on with its buffer.
                std::lock_guard lock(fTextsLock);
                fTexts.emplace_back(title, std::string(static_cast<const char*>(address), size_t(size)));
            }
            if (message->IsSourceWaiting())
                message->SendReply('done');
            return;
        }
        case 'OpFi': {
            int32 semaphore;
            if (message->FindInt32("SemID", &semaphore) == Y_OK)
                release_sem(semaphore);
            if (message->IsSourceWaiting())
                message->SendReply('done');
            return;
        }
        default:
            YLooper::MessageReceived(message);
        }
    }

private:
    std::mutex fTextsLock;
    std::vector<std::pair<std::string, std::string>> fTexts;
};

// The hidden project window.
class ProjectWindow : public YWindow {
public:
    ProjectWindow(VProjectView* view, const entry_ref& ref)
        : YWindow(YRect(0, 0, 300, 400), ref.name, Y_DOCUMENT_WINDOW, 0), fView(view), fRef(ref)
    {
        // The view becomes a handler and learns its window before messages can flow. The window
        // gets no Run call as TavikApp does: Show starts its loop, and Hide takes it off the
        // screen again.
        AddHandler(view);
        view->Commander().SetWindow(this);
        Show();
        Hide();
    }

    // Runs in the window's thread. Reports from the build go on to the Commander, which moves the
    // build forward. 'VMak' and 'cre+' have no case here and reach the script handler through the
    // default branch; what that turns down goes to YWindow.
    void MessageReceived(YMessage* message) override
    {
        switch (message->what) {
        case 'CoDn':
            fView->Commander().StageDone();
            return;
        case 'OCDn':
            fView->Commander().LineDone();
            return;
        case 'UpLn':
            return;
        case 'FLCt':   // the last message of a finished build
            fBuildsFinished++;
            return;
        case 'Drty':
            fDirty = true;
            return;
        case 5: {
            // A clean project answers Y_OK without touching the disk, which is why SaveProject
            // sets the dirty flag before it asks.
            const status_t status = fDirty ? Save() : Y_OK;
            if (message->IsSourceWaiting()) {
                YMessage reply('done');
                reply.AddInt32("error", status);
                message->SendReply(&reply);
            }
            return;
        }
        case 'SCap': {
            const char* text;
            if (getenv("TAVIK_VERBOSE") != nullptr && message->FindString("Text", &text) == Y_OK)
                std::fprintf(stderr, "%s\n", text);
            return;
        }
        case 4005:   // Stop operation
            fView->Commander().CancelBuild();
            return;
        case 1406:
            fView->Commander().Make();
            return;
        case kRunCommand:
            fView->Commander().Run();
            return;
        case kDebugCommand:
            fView->Commander().Debug();
            return;
        case 1407:
        case 1408:
        case 1409:
        case 'LkDn':
            fView->MessageReceived(message);
            return;
        default:
            if (!HandleScriptingMessage(message, fView, kProjectScriptVerbs, -1))
                YWindow::MessageReceived(message);
        }
    }

    // The safe save: a new file beside the project, moved over it.
    status_t Save()
    {
        // lx.proj is first written as lx.proj.saving in the same folder. Both names then lie on
        // one file system, where rename swaps them in one step and a reader finds either the old
        // project or the new one.
        YEntry project(&fRef);
        const std::string path = project.HostPath();
        const std::string temp = path + ".saving";
        {
            // The file has to exist before a ref can be taken from its path. The inner block
            // closes this handle before the block file opens its own.
            YFile file(temp.c_str(), Y_CREATE_FILE | Y_ERASE_FILE | Y_READ_WRITE);
            if (file.InitCheck() != Y_OK)
                return file.InitCheck();
        }
        entry_ref tempRef;
        get_ref_for_path(temp.c_str(), &tempRef);
        VBlockFile file(&tempRef);
        status_t status = file.OpenFile();
        if (status == Y_OK)
            status = file.OpenForWrite(0, 0);
        if (status == Y_OK)
            status = fView->WriteProject(&file);
        // The file is closed whatever happened before, and closing can fail too. The first error
        // wins: a failed write followed by a good close still reports the write.
        const status_t closed = file.CloseFile();
        if (status == Y_OK)
            status = closed;
        // On failure the project on disk stays as it was and fDirty stays set, so a later save
        // tries again.
        if (status != Y_OK) {
            std::fprintf(stderr, "An error occurred while saving the project file.\n%d\n", int(status));
            ::unlink(temp.c_str());
            return status;
        }
        if (::rename(temp.c_str(), path.c_str()) != 0)
            return Y_ERROR;
        get_ref_for_path(path.c_str(), &fRef);
        fDirty = false;
        return Y_OK;
    }

    void SetDirty() { fDirty = true; }
    int32 BuildsFinished() const { return fBuildsFinished.load(); }

private:
    VProjectView* fView;
    entry_ref fRef;
    bool fDirty = false;
    std::atomic<int32> fBuildsFinished{0};
};

// The usage text: on standard output when asked for (--help), else on
// standard error for a command line that is wrong.
int Usage(FILE* out = stderr)
{
    std::fprintf(out,
        "usage: tavikproject new PROJECT [--jobs N] [--cflags T] [--ldflags T] [FILE...]\n"
        "       tavikproject make PROJECT\n"
        "       tavikproject finddef PROJECT NAME\n");
    return out == stdout ? 0 : 1;
}





// Pointers still null, as after a failed open, are passed over. The view leaves the window before
// the window quits, because it is deleted here and the window must not keep a handler that is
// gone. Plug-ins are unloaded and the settings closed last, when the view and the loops that may
// use them have been ended.
Session::~Session()
{
    {
        if (window != nullptr && window->Lock()) {
            window->RemoveHandler(view);
            window->Quit();
        }
        delete view;
        if (messages != nullptr && messages->Lock())
            messages->Quit();
        if (app != nullptr && app->Lock())
            app->Quit();
        VPlugInKeeper::UnloadPlugIns();
        VSettingsStore::Close();
    }
}

// Settings are opened before the loopers exist, and plug-ins are loaded last, when the application
// looper is already registered. Call it once per session: a second call would overwrite the
// pointers the destructor needs.
void StartServices(Session* session, std::string folder)
{
    if (folder.empty())
        folder = ProgramFolder();
    LocateIDEFolders(folder.c_str());
    VSettingsStore::Open("Tavik_Prefs");
    session->app = new TavikApp;
    session->app->Run();
    SetIDEApplicationLooper(session->app);
    session->messages = new VMessageWindow;
    VPlugInKeeper::LoadPlugIns(folder.c_str());
}

// Returns once the message is queued, without waiting for the command. To notice the end of a
// build, read BuildsFinished first and wait for it to grow, say from 2 to 3.
void PostCommand(Session* session, uint32 what)
{
    if (session->window != nullptr)
        session->window->PostMessage(what);
}

// The work runs in the calling thread while that holds the window's lock, so the window's loop
// handles no message meanwhile. Without a window, or when locking fails, the work is skipped and
// the caller isn't told.
void InWindow(Session* session, const std::function<void()>& work)
{
    if (session->window == nullptr || !session->window->Lock())
        return;
    work();
    session->window->Unlock();
}

std::vector<std::pair<std::string, std::string>> HandedTexts(Session* session)
{
    return session->app != nullptr ? session->app->Texts() : std::vector<std::pair<std::string, std::string>>();
}

int32 BuildsFinished(Session* session)
{
    return session->window != nullptr ? session->window->BuildsFinished() : 0;
}

bool OpenProject(Session* session, const std::string& path)
{
    session->window = nullptr;
    if (get_ref_for_path(path.c_str(), &session->ref) != Y_OK || !YEntry(&session->ref).Exists()) {
        std::fprintf(stderr, "tavikproject: no project %s\n", path.c_str());
        return false;
    }
    session->view = new VProjectView;
    session->view->SetProjectRef(session->ref);
    session->window = new ProjectWindow(session->view, session->ref);
    VBlockFile file(&session->ref);
    status_t status = file.OpenFile();
    if (status == Y_OK)
        status = file.OpenForRead(0);
    // The window's loop is already running, so the view is filled under its lock. If reading
    // fails, the view and window stay in the session for the destructor.
    if (status == Y_OK) {
        session->window->Lock();
        status = session->view->ReadProject(&file);
        session->window->Unlock();
    }
    file.CloseFile();
    if (status != Y_OK) {
        std::fprintf(stderr, "tavikproject: %s: This project may be corrupt.\n", path.c_str());
        return false;
    }
    return true;
}

// Don't call this with the window's lock held: the loop needs that lock to handle the message, and
// both sides would wait for good. New and SaveProject unlock first for this reason.
YMessage Send(Session* session, YMessage* message)
{
    YMessage reply;
    YMessenger(nullptr, session->window).SendMessage(message, &reply);
    return reply;
}

// The message window works through its queue in order, so when this request is answered the
// messages posted before it are stored and AllItems is complete up to here.
void SyncMessages(Session* session)
{
    YMessage sync('MsHd');
    sync.AddInt32("MessKind", -1);
    YMessage reply;
    YMessenger(nullptr, session->messages).SendMessage(&sync, &reply);
}

status_t SaveProject(Session* session)
{
    session->window->Lock();
    session->window->SetDirty();
    session->window->Unlock();
    YMessage save(5);
    YMessage reply = Send(session, &save);
    int32 status = Y_OK;
    reply.FindInt32("error", &status);
    return status;
}

}  // namespace tavik

namespace {

using namespace tavik;

int New(int argc, char** argv)
{
    if (argc < 3)
        return Usage();
    const std::string path = Absolute(argv[2]);
    int32 jobs = 1;
    std::string cflags, ldflags;
    std::vector<std::string> files;
    for (int i = 3; i < argc; i++) {
        const std::string arg = argv[i];
        if (arg == "--jobs" && i + 1 < argc)
            jobs = std::atoi(argv[++i]);
        else if (arg == "--cflags" && i + 1 < argc)
            cflags = argv[++i];
        else if (arg == "--ldflags" && i + 1 < argc)
            ldflags = argv[++i];
        else
            files.push_back(Absolute(arg));
    }
    // atoi gives 0 for text that isn't a number, so "--jobs x" is refused like 0 or 5. Checking
    // before the file is created means a wrong count leaves nothing behind.
    if (jobs < 1 || jobs > 4) {
        std::fprintf(stderr, "tavikproject: --jobs takes 1 to 4\n");
        return 1;
    }
    {
        // The view needs a ref to an existing file, so the project starts out empty and gets its
        // contents from SaveProject at the end.
        YFile file(path.c_str(), Y_CREATE_FILE | Y_ERASE_FILE | Y_READ_WRITE);
        if (file.InitCheck() != Y_OK) {
            std::fprintf(stderr, "tavikproject: cannot create %s\n", path.c_str());
            return 1;
        }
    }
    Session session;
    StartServices(&session);
    get_ref_for_path(path.c_str(), &session.ref);
    session.view = new VProjectView;
    session.view->SetProjectRef(session.ref);
    session.window = new ProjectWindow(session.view, session.ref);
    session.window->Lock();
    VProjectView* view = session.view;
    view->BuildExtras().concurrentCompiles = jobs;
    view->UseProjectFolder();
    view->ApplyTargets();
    VPlugInKeeper::NotifyPlugIns(0, view->Project());
    YMessage records;
    // One --cflags text serves both C and C++. The sizes count the closing NUL: "-O2" is 4 bytes,
    // and an option not given is a 1-byte empty string.
    records.AddData("CFlags", 'ZQgc', cflags.c_str(), ssize_t(cflags.size() + 1), false);
    records.AddData("CXXFlags", 'ZQgc', cflags.c_str(), ssize_t(cflags.size() + 1), false);
    records.AddData("LDFlags", 'ZQgc', ldflags.c_str(), ssize_t(ldflags.size() + 1), false);
    view->Commander().SetPrefs(records, true);
    view->AddGroup("Sources");
    session.window->Unlock();
    // The files join the project the way scripts add them: 'cre+'. A
    // project without files (an empty stationery) needs no request.
    YMessage create('cre+');
    for (const std::string& file : files)
        create.AddString("data", file.c_str());
    YMessage reply = files.empty() ? YMessage() : Send(&session, &create);
    int32 error = 0;
    // With no files the reply is an empty message, so no error is found and the command goes on.
    // When adding fails, the project file made above is removed again.
    if (reply.FindInt32("error", &error) == Y_OK && error != 0) {
        const char* text = nullptr;
        if (reply.FindString("message", &text) == Y_OK)
            std::fprintf(stderr, "tavikproject: %s\n", text);
        else
            std::fprintf(stderr, "tavikproject: cannot add the files (error %d)\n", int(error));
        ::unlink(path.c_str());
        return 1;
    }
    // What adding the files said (an access path added for a folder).
    SyncMessages(&session);
    for (const VMessageWindow::Item& item : session.messages->AllItems()) {
        if (item.kind == kInfoMessages)
            std::fprintf(stderr, "%s\n", item.text.c_str());
    }
    if (SaveProject(&session) != Y_OK)
        return 1;
    return 0;
}

int Make(int argc, char** argv)
{
    if (argc != 3)
        return Usage();
    Session session;
    StartServices(&session);
    if (!OpenProject(&session, Absolute(argv[2])))
        return 1;
    if (getenv("TAVIK_VERBOSE") != nullptr) {
        for (VSourceFileLine* line : session.view->FileLines()) {
            std::fprintf(stderr, "%s: compiled %d, needs %d, modified %d, %d dependencies\n", line->Name(),
                int(line->LastCompileTime()), int(line->NeedsCompileFlag()),
                int(line->SourceFile()->ModificationTime()), int(line->Dependencies().CountItems()));
        }
    }
    // An interrupt cancels the build: its tools are stopped, and the build
    // ends as a cancelled one.
    signal(SIGINT, OnInterrupt);
    signal(SIGTERM, OnInterrupt);
    std::atomic<bool> finished{false};
    // This thread sits in Send for the whole build, so a second one looks at the flag every 20 ms.
    // exchange clears the flag as it reads it, so one interrupt posts one cancel.
    std::thread watcher([&] {
        while (!finished.load()) {
            if (sInterrupted.exchange(false))
                session.window->PostMessage(4005);
            snooze(20000);
        }
    });
    YMessage make('VMak');
    YMessage reply = Send(&session, &make);
    finished.store(true);
    // The watcher holds references to session and finished, so it must end before they go out of
    // scope.
    watcher.join();
    SyncMessages(&session);
    int exitCode = 0;
    for (const VMessageWindow::Item& item : session.messages->AllItems()) {
        if (item.kind != kErrorMessages && item.kind != kWarningMessages)
            continue;
        const char* kind = item.kind == kWarningMessages ? "warning" : "error";
        if (item.hasLocation && !item.path.empty())
            std::printf("%s:%d: %s: %s\n", item.path.c_str(), int(item.line), kind, item.text.c_str());
        else
            std::printf("%s: %s\n", kind, item.text.c_str());
        // An error outranks a warning in any order: warning, error, warning gives 3, then 2, and
        // stays 2.
        if (item.kind == kErrorMessages)
            exitCode = 2;
        else if (exitCode == 0)
            exitCode = 3;
    }
    std::fflush(stdout);
    int32 error = 0;
    reply.FindInt32("error", &error);
    // A build that failed without a listed error or warning still exits 2, by the code in the
    // reply.
    if (exitCode == 0 && error == kBuildHadErrors)
        exitCode = 2;
    SaveProject(&session);
    if (error == Y_CANCELED) {
        std::fprintf(stderr, "tavikproject: build cancelled\n");
        return 1;
    }
    return exitCode;
}

int FindDef(int argc, char** argv)
{
    if (argc != 4)
        return Usage();
    Session session;
    StartServices(&session);
    if (!OpenProject(&session, Absolute(argv[2])))
        return 1;
    std::vector<InfoStruct> results;
    std::vector<entry_ref> refs;
    session.view->FindDefinition(argv[3], nullptr, nullptr, &results, &refs);
    for (size_t i = 0; i < results.size(); i++) {
        YPath path(&refs[i]);
        // results and refs run in parallel, entry by entry. Stored lines count from zero, so 41
        // prints as 42; a ref without a path falls back to the title.
        std::printf("%s:%d\n", path.Path() != nullptr ? path.Path() : results[i].title,
            int(results[i].line) + 1);
    }
    return results.empty() ? 1 : 0;
}

}  // namespace

// Subcommands get the whole argv, so the project is argv[2] in each. --help counts only as the
// sole argument; otherwise it is an unknown command and exits 1.
int tavik::Main(int argc, char** argv)
{
    if (argc == 2 && strcmp(argv[1], "--help") == 0)
        return Usage(stdout);
    if (argc < 2)
        return Usage();
    const std::string command = argv[1];
    if (command == "new")
        return New(argc, argv);
    if (command == "make")
        return Make(argc, argv);
    if (command == "finddef")
        return FindDef(argc, argv);
    return Usage();
}
